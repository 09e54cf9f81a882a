/*
 * Fills an existing data set with invented bookkeeping for one of three kinds of income.
 * pcFillSampleDataSet picks the kind, updates the definition row, then writes the account lines,
 * the statement tables and some additions through one TSampleDataWriter in one transaction,
 * committed at the very end. Account lines are plain data that pcSampleLine spreads over several
 * tables, while the other tables are written row by row. Many amounts in the tables repeat or add
 * up to an account line, so the two have to be changed together. Record numbers are fixed, so the
 * filler expects a data set that does not hold these rows yet.
 */
#include "SampleOfficeData.h"

#include "z5ComGenkaSyokyaku.h"

#include <QStringList>

#include <stdexcept>

namespace {

// Takes whole yen. Quantities with a fraction go through Currency::fromRaw instead, which expects
// the type's own scaled integer, so the two calls are not interchangeable.
Currency Y(int64_t yen) { return Currency::fromInt(yen); }
TDateTime D(int y, int m, int d) { return TDateTime::encodeDate(y, m, d); }

void bind(TIBSQL& sql, const TSampleRow& params) { platform::BindSqlValues(sql, params); }

} // namespace

// ---------------------------------------------------------------------------
// TSampleDataWriter

TSampleDataWriter::TSampleDataWriter(TIBDatabase& db, TIBTransaction& tr) : m_db(db), m_tr(tr), m_own(tr) {}

TSampleDataWriter::~TSampleDataWriter() = default;

// Builds the statement from the column names and sends the values as parameters, so texts such as
// "株式会社A&B" need no quoting. Table and column names go into the SQL as they are and must be valid
// identifiers. For AO_NOTE with REC and NOTE the text is "INSERT INTO AO_NOTE (REC,NOTE) VALUES
// (:REC,:NOTE)". Columns left out get the database's default.
void TSampleDataWriter::Insert(const QString& table, const TSampleRow& values)
{
    QStringList names;
    QStringList marks;
    for (const auto& [name, value] : values) {
        names << name;
        marks << QLatin1Char(':') + name;
    }
    const QString text = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                             .arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    // The statement text is the key, so rows with the same columns in the same order share one
    // prepared statement, while another column set for the same table gets its own. A new key
    // yields an empty pointer, filled through this reference.
    std::unique_ptr<TIBSQL>& sql = m_inserts[text];
    if (!sql) {
        sql = std::make_unique<TIBSQL>(&m_db, &m_tr);
        sql->SQL.SetText(text);
        sql->Prepare();
    }
    bind(*sql, values);
    sql->ExecQuery();
}

// For one-off statements: nothing is cached, and the row count is read before the statement is
// closed, so that the caller can check whether the statement hit its row.
int TSampleDataWriter::Exec(const QString& text, const TSampleRow& params)
{
    TIBSQL sql(&m_db, &m_tr);
    sql.SQL.SetText(text);
    bind(sql, params);
    sql.ExecQuery();
    const int rows = sql.RowsAffected();
    sql.Close();
    return rows;
}

void TSampleDataWriter::Commit()
{
    // The cached statements were prepared on this transaction, so they are released before it
    // ends. A later Insert would prepare its statement again.
    m_inserts.clear();
    m_own.Commit();
}

// ---------------------------------------------------------------------------
// Lines and assets

void pcSampleMasters(TSampleDataWriter& w)
{
    // These two rows are written once per data set. Lines added afterwards must go through
    // pcSampleLine, as ippanAdditions does, because a second pcSampleLines would insert them
    // again.
    w.Insert("SISETUMST", {{"SCODE", ""}, {"SNAME", "本社"}});
    w.Insert("BUMONMST", {{"BCODE", ""}});
}

// One line becomes an EXTERKS row, an account, a sub-account, an opening balance and one KAMOKU_MS
// row per movement. EXT1_KS carries the EXTERKS record number and ties the account to its row
// there, so rec and kcode must both be unique within a data set.
void pcSampleLine(TSampleDataWriter& w, const TSampleLine& l)
{
    w.Insert("EXTERKS", {{"REC", l.rec}, {"KGROUP", l.group}, {"SUBREC", l.sub}, {"KNAME1", l.name}});
    w.Insert("KAMOKUMST", {{"KCODE", l.kcode}, {"USERCODE", l.kcode}, {"GROUPM1", ""}, {"GROUPM2", ""},
                           {"KNAME", l.name}, {"DAC", l.dac}, {"USE", 1}, {"EXT1_KS", l.rec}});
    w.Insert("HOJOMST", {{"KCODE", l.kcode}, {"HCODE", " "}, {"HNAME", ""}});
    // The same opening amount goes into both columns, so the opening figures do not differ between
    // KISHU_KOMI and KISHU_NUKI.
    w.Insert("KAMOKU_SZ", {{"SCODE", ""}, {"BCODE", ""}, {"KCODE", l.kcode}, {"HCODE", " "},
                           {"KISHU_KOMI", Y(l.opening)}, {"KISHU_NUKI", Y(l.opening)}});
    // Each movement is period, debit, credit, with periods counted from 1 and going up to 16 in
    // the sample lines. Cash in the general-business set opens with 500000 and moves by +1200000,
    // -850000 and -30000, which leaves 820000. A line without movements gets no row here and keeps
    // just its opening balance.
    for (const auto& [mnum, kar, kas] : l.moves)
        w.Insert("KAMOKU_MS", {{"SCODE", ""}, {"BCODE", ""}, {"KCODE", l.kcode}, {"HCODE", " "}, {"MNUM", mnum},
                               {"KAR_NUK", Y(kar)}, {"KAS_NUK", Y(kas)}});
}

void pcSampleLines(TSampleDataWriter& w, const std::vector<TSampleLine>& lines)
{
    pcSampleMasters(w);
    for (const TSampleLine& l : lines)
        pcSampleLine(w, l);
}

// The record number doubles as KANRI, and the quantity is fixed at 1. The last argument is the
// book value at the start of the year, so assets acquired during 2024 pass 0.
void pcSampleAsset(TSampleDataWriter& w, int rec, int method, const QString& name, TDateTime acquired, int64_t cost,
                   int life, int64_t bookValue)
{
    w.Insert("KS_SISAN", {{"REC", rec}, {"KANRI", rec}, {"MEISYOU", name}, {"GSHOUHOU", method},
                          {"SYUTODATE", acquired}, {"SYUTOKIN", Y(cost)}, {"KISYUMISYOUKIN", Y(bookValue)},
                          {"TAIYOUYY", life}, {"SURYO", 1.0}});
}

// ---------------------------------------------------------------------------
// General business

const std::vector<TSampleLine>& fnIppanSampleLines()
{
    // Each entry holds the record, group, sub-number, name, account code, DAC value, opening
    // amount and movements. DAC is 1 for assets and costs, 3 for liabilities, capital and income,
    // and 2 for closing stock. The openings must balance: 500000 + 200000 + 300000 on the asset
    // side equals 120000 + 880000 on the other.
    static const std::vector<TSampleLine> lines{
        // Balance sheet.
        {1, "1100", 1, "現金", "1110", 1, 500000, {{1, 1200000, 0}, {6, 0, 850000}, {16, 0, 30000}}},
        {2, "1100", 6, "売掛金", "1160", 1, 200000, {{3, 150000, 0}, {9, 0, 100000}}},
        {3, "1100", 15, "工具器具備品", "1150", 1, 300000, {{16, 0, 60000}}},
        {4, "1100", 17, "ソフトウェア　資産（無形）予備科目", "1170", 1, 0, {{5, 80000, 0}}},
        {5, "2100", 2, "買掛金", "2120", 3, 120000, {{2, 0, 80000}, {10, 40000, 0}}},
        {6, "2100", 7, "未払消費税", "2170", 3, 0, {{16, 0, 45500}}},
        {7, "2100", 23, "元入金", "2310", 3, 880000, {}},
        // Profit and loss.
        {10, "4100", 1, "売上(収入)金額", "4110", 3, 0, {{1, 0, 1000000}, {3, 0, 150000}, {7, 0, 200000}}},
        {11, "4100", 2, "家事消費", "4120", 3, 0, {{5, 0, 12000}}},
        {12, "5100", 1, "期首商品棚卸高", "5110", 1, 0, {{1, 50000, 0}}},
        {13, "5200", 1, "仕入金額", "5210", 1, 0, {{2, 80000, 0}}},
        {14, "5300", 1, "期末商品棚卸高", "5310", 2, 0, {{16, 0, 40000}}},
        {15, "6100", 1, "租税公課", "6110", 1, 0, {{6, 45500, 0}}},
        {16, "6100", 11, "減価償却費", "6180", 1, 0, {{16, 60000, 0}}},
        {17, "6100", 18, "消耗品費　（事務用品・備品）", "6191", 1, 0, {{9, 12345, 0}}},
        {18, "6100", 24, "雑費", "6190", 1, 0, {{7, 1000, 0}}},
    };
    return lines;
}

void pcIppanSampleTables(TSampleDataWriter& w)
{
    // KURIIRE4 is 5.5 % of KURIIRE2: 250000 x 0.055 = 13750. The agriculture set keeps the same
    // ratio with 200000 and 11000, so change both amounts together.
    w.Insert("AO_SINKOKU", {{"REC", 1}, {"TEGAKI", 0}, {"GYOUSHUKUBUN", 0}, {"KURIIRE1", Y(5000)},
                            {"KURIIRE2", Y(250000)}, {"KURIIRE4", Y(13750)}, {"HASUU", 1}, {"KOUJOKUBUN", 2},
                            {"KOUJO6", Y(0)}, {"K8_KISAI", 1}});
    w.Insert("AO_KYUUYO", {{"REC", 1}, {"NUMBER", 1}, {"SENJYU", 0}, {"SIMEI", "佐藤 花子"}, {"NENREI", 34},
                           {"TUKISUU", 12}, {"KYUUYO", Y(1800000)}, {"SHOUYO", Y(200000)}, {"GENSEN", Y(35000)}});
    // Rows with SENJYU 1 start at REC 101, while NUMBER starts again at 1, so NUMBER alone does
    // not identify a row of this table.
    w.Insert("AO_KYUUYO", {{"REC", 101}, {"NUMBER", 1}, {"SENJYU", 1}, {"SIMEI", "山田 良子"}, {"TUZUKIGARA", "妻"},
                           {"NENREI", 52}, {"TUKISUU", 10}, {"KYUUYO", Y(960000)}});
    w.Insert("AO_RISI", {{"REC", 1}, {"SIHARAISAKI1", "東京都千代田区"}, {"SIHARAISAKI2", "第一銀行"},
                         {"KIMATU", Y(2000000)}, {"RISI", Y(36000)}, {"KEIHI", Y(36000)}});
    w.Insert("AO_TIDAI", {{"REC", 1}, {"SIHARAISAKI1", "横浜市"}, {"SIHARAISAKI2", "大家 一郎"}, {"BUKKEN1", "店舗"},
                          {"BUKKEN2", "1階"}, {"KENRI", Y(0)}, {"KOUSIN", Y(50000)}, {"TINRYOU", Y(1200000)},
                          {"KEIHI", Y(1200000)}});
    // The table's single row has REC 2, so a reader has to go by the record number and not by the
    // position in the result.
    w.Insert("AO_HOUSHU", {{"REC", 2}, {"SIHARAISAKI1", "川崎市"}, {"SIHARAISAKI2", "税理士 鈴木"},
                           {"HOUSHU", Y(165000)}, {"KEIHI", Y(165000)}, {"GENSEN", Y(16842)}});
    // The blanks around the text are part of the sample: they show whether a reader of the note
    // trims it.
    w.Insert("AO_NOTE", {{"REC", 1}, {"NOTE", "  店舗を改装しました。  "}});
    // Forty counting characters followed by three more that read "excess", 43 in all. Keep the
    // length when editing, as the text exercises a note that runs past 40 characters.
    w.Insert("AO_NOTE", {{"REC", 3},
                         {"NOTE", "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十超過分"}});
    // The partner names here and in the next row contain &, < and >, which must be escaped once
    // they are written to XML. The second row also leaves out the address and the registration
    // number.
    w.Insert("AO_URIAGESIIREKINGAKU", {{"FRECKBN", 1}, {"FROWNO", 1}, {"FTORIHIKISAKIMEI", "株式会社A&B"},
                                       {"FSYOZAICHI", "東京都港区"}, {"FTOROKUBANGO", "T1234567890123"},
                                       {"FKINGAKU", Y(600000)}});
    w.Insert("AO_URIAGESIIREKINGAKU",
             {{"FRECKBN", 2}, {"FROWNO", 1}, {"FTORIHIKISAKIMEI", "<卸>商事"}, {"FKINGAKU", Y(50000)}});
    // The reduced-rate part of sales and purchases comes from the journal.
    w.Insert("SIWAKE", {{"REC", 1}, {"SWKREC", 1}, {"KCODE", "4110"}, {"TAISHAKU", 2}, {"NUK", Y(100000)},
                        {"ZEI", Y(8000)}, {"OLDRATE", 4}, {"DELFLG", 0}});
    w.Insert("SIWAKE", {{"REC", 2}, {"SWKREC", 2}, {"KCODE", "5210"}, {"TAISHAKU", 1}, {"NUK", Y(20000)},
                        {"ZEI", Y(1600)}, {"OLDRATE", 4}, {"DELFLG", 0}});
    // Fixed assets: before April 2007 the old regime, then 250 %, then 200 %.
    pcSampleAsset(w, 1, SyokyakuTeigaku, QStringLiteral("陳列棚"), D(2005, 4, 1), 500000, 10, 25000);
    pcSampleAsset(w, 2, SyokyakuTeiritu, QStringLiteral("レジスター"), D(2010, 6, 1), 400000, 5, 20000);
    pcSampleAsset(w, 3, SyokyakuTeiritu, QStringLiteral("パソコン"), D(2020, 7, 1), 300000, 4, 84375);
    // Acquired in the sample year under the small-amount method, so it has neither a useful life
    // nor an opening book value.
    pcSampleAsset(w, 4, SyokyakuSyogaku, QStringLiteral("プリンタ"), D(2024, 3, 10), 150000, 0, 0);
}

// ---------------------------------------------------------------------------
// Real estate

const std::vector<TSampleLine>& fnFudousanSampleLines()
{
    // The openings balance at 9050000: 1000000 + 50000 + 8000000 against 600000 + 5000000 +
    // 3450000. The building's credit of 400000 in period 16 is the depreciation expense of the
    // same period.
    static const std::vector<TSampleLine> lines{
        {1, "1100", 1, "現金", "1110", 1, 1000000, {{1, 2400000, 0}, {6, 0, 300000}}},
        {2, "1100", 6, "未収賃貸料", "1160", 1, 50000, {{16, 20000, 0}}},
        {3, "1100", 11, "建物", "1131", 1, 8000000, {{16, 0, 400000}}},
        {4, "1100", 19, "預託金", "1190", 1, 0, {{3, 100000, 0}}},
        {5, "2100", 3, "保証金・敷金", "2130", 3, 600000, {{3, 0, 100000}}},
        {6, "2100", 4, "長期借入金", "2140", 3, 5000000, {{12, 500000, 0}}},
        {7, "2100", 23, "元入金", "2310", 3, 3450000, {}},
        {10, "4100", 1, "賃貸料", "4110", 3, 0, {{1, 0, 2400000}}},
        {11, "4100", 2, "礼金・権利金・更新料", "4120", 3, 0, {{4, 0, 120000}}},
        {12, "4100", 3, "駐車場収入", "4130", 3, 0, {{5, 0, 60000}}},
        {13, "6100", 1, "租税公課", "6110", 1, 0, {{6, 180000, 0}}},
        {14, "6100", 4, "減価償却費", "6140", 1, 0, {{16, 400000, 0}}},
        {15, "6100", 5, "借入金利子", "6150", 1, 0, {{12, 95000, 0}}},
        {16, "6100", 7, "給料賃金", "6170", 1, 0, {{12, 600000, 0}}},
        {17, "6100", 8, "管理費　（共用部分の清掃・点検）", "6180", 1, 0, {{8, 120000, 0}}},
        {98, "7200", 1, "専従者給与", "7210", 1, 0, {{13, 600000, 0}}},
    };
    return lines;
}

void pcFudousanSampleTables(TSampleDataWriter& w)
{
    w.Insert("AO_SINKOKU", {{"REC", 1}, {"TEGAKI", 0}, {"KOUJOKUBUN", 2}, {"FUSAIRISI", Y(40000)}});
    // The two contracts add up to the account lines: 2 x 1200000 rent is the 2400000 of account
    // 4110, and REIKIN 100000 plus KENRIKIN 20000 is the 120000 of 4120. The deposits, 200000 and
    // 500000, equal the closing 700000 of account 2130.
    w.Insert("AO_FUDOUSAN",
             {{"REC", 1}, {"NUMBER", 1}, {"KUBUN", "貸家"}, {"YOUTO", "住宅"},
              {"SHOZAITI", "東京都世田谷区桜丘三丁目四番五号コーポ桜一〇一号室"},
              {"TINSYAKU", "東京都世田谷区桜丘三丁目四番五号コーポ桜一〇一号佐藤 次郎"},
              {"FTINSYAKU_KAISI", D(2022, 4, 1)}, {"FTINSYAKU_SHUURYOU", D(2026, 3, 31)},
              {"MENSEKI", Currency::fromRaw(655000)}, {"GETUGAKU", Y(100000)}, {"NENGAKU", Y(1200000)},
              {"REIKIN", Y(100000)}, {"SIKIKIN", Y(200000)}});
    // A contract kept as era year and month only: Reiwa 5/10 to Reiwa 7/9.
    w.Insert("AO_FUDOUSAN", {{"REC", 2}, {"NUMBER", 2}, {"KUBUN", "貸地"}, {"YOUTO", "駐車場"},
                             {"SHOZAITI", "横浜市青葉区"}, {"TINSYAKU", "株式会社　港商事"}, {"KAISI_YY", 5},
                             {"KAISI_MM", 10}, {"SHUURYOU_YY", 7}, {"SHUURYOU_MM", 9},
                             {"MENSEKI", Currency::fromRaw(1205000)}, {"GETUGAKU", Y(100000)},
                             {"NENGAKU", Y(1200000)}, {"KENRIKIN", Y(20000)}, {"SIKIKIN", Y(500000)}});
    // This wage is the 600000 of account 6170, and the family wage in the next row is the 600000
    // of account 7210.
    w.Insert("AO_KYUUYO", {{"REC", 1}, {"NUMBER", 1}, {"SENJYU", 0}, {"SIMEI", "管理人 鈴木"}, {"NENREI", 65},
                           {"TUKISUU", 12}, {"KYUUYO", Y(600000)}});
    w.Insert("AO_KYUUYO", {{"REC", 101}, {"NUMBER", 1}, {"SENJYU", 1}, {"SIMEI", "山田 花子"}, {"TUZUKIGARA", "妻"},
                           {"NENREI", 58}, {"TUKISUU", 12}, {"KYUUYO", Y(600000)}});
    // Follows the loan account: 5000000 less the repayment of 500000 leaves KIMATU 4500000, and
    // the interest of 95000 is the amount of account 6150.
    w.Insert("AO_RISI", {{"REC", 1}, {"SIHARAISAKI1", "横浜市中区"}, {"SIHARAISAKI2", "第一銀行"},
                         {"KIMATU", Y(4500000)}, {"RISI", Y(95000)}, {"KEIHI", Y(95000)}});
    w.Insert("AO_HOUSHU", {{"REC", 1}, {"SIHARAISAKI1", "川崎市"}, {"SIHARAISAKI2", "税理士 鈴木"},
                           {"HOUSHU", Y(110000)}, {"KEIHI", Y(110000)}, {"GENSEN", Y(11231)}});
    w.Insert("AO_NOTE", {{"REC", 1}, {"NOTE", "  賃貸物件の外壁を修繕しました。 "}});
    // A marker row: if its text turns up in the exported file, the reader has picked up a record
    // number it should have left out.
    w.Insert("AO_NOTE", {{"REC", 26}, {"NOTE", "not exported"}});
}

// ---------------------------------------------------------------------------
// Agriculture

const std::vector<TSampleLine>& fnNougyouSampleLines()
{
    // The openings balance at 2950000: 800000 + 150000 + 2000000 against 100000 + 10000 + 2840000.
    // The stock account 1180 closes at 150000 + 50000 = 200000, the same amount as the closing
    // stock in account 5310.
    static const std::vector<TSampleLine> lines{
        {1, "1100", 1, "現金", "1110", 1, 800000, {{2, 3000000, 0}, {10, 0, 1200000}}},
        {2, "1100", 8, "農産物等", "1180", 1, 150000, {{16, 50000, 0}}},
        {3, "1100", 15, "農機具等", "1150", 1, 2000000, {{16, 0, 300000}}},
        {4, "2100", 1, "買掛金", "2110", 3, 100000, {{9, 0, 80000}}},
        {5, "2100", 6, "未払税金", "2160", 3, 0, {{16, 0, 30000}}},
        {6, "2100", 14, "貸倒引当金", "2141", 3, 10000, {}},
        {7, "2100", 23, "元入金", "2310", 3, 2840000, {}},
        {10, "4100", 1, "販売金額", "4110", 3, 0, {{2, 0, 3000000}}},
        {11, "4100", 2, "家事消費・事業消費金額", "4120", 3, 0, {{16, 0, 50000}}},
        {12, "4100", 3, "雑収入", "4130", 3, 0, {{8, 0, 100000}}},
        {13, "5100", 1, "期首農産物", "5110", 1, 0, {{1, 150000, 0}}},
        {14, "5300", 1, "期末農産物", "5310", 2, 0, {{16, 0, 200000}}},
        {15, "6100", 1, "租税公課", "6110", 1, 0, {{5, 120000, 0}}},
        {16, "6100", 4, "肥料費", "6140", 1, 0, {{4, 250000, 0}}},
        {17, "6100", 13, "減価償却費", "6193", 1, 0, {{16, 300000, 0}}},
        {18, "6100", 15, "雇人費", "6195", 1, 0, {{9, 85000, 0}}},
        {19, "6100", 19, "出荷資材費", "6199", 1, 0, {{7, 40000, 0}}},
        {98, "7200", 1, "専従者給与", "7210", 1, 0, {{13, 600000, 0}}},
    };
    return lines;
}

void pcNougyouSampleTables(TSampleDataWriter& w)
{
    w.Insert("AO_SINKOKU", {{"REC", 1}, {"TEGAKI", 0}, {"GYOUSHUKUBUN", 0}, {"HASUU", 1}, {"KURIIRE1", Y(1000)},
                            {"KURIIRE2", Y(200000)}, {"KURIIRE4", Y(11000)}, {"KOUJOKUBUN", 0}, {"KOUJO6", Y(0)},
                            {"FUSAIRISI", Y(80000)}});
    // ITEM and the REC block go together: 1 for TAHATA, 101 for KAJYU and 401 for TIKUSAN. The
    // three HANBAIGAKU amounts, 2400000 + 400000 + 200000, make the 3000000 of account 4110, and
    // the stock amounts of this row are those of accounts 5110 and 5310.
    w.Insert("AO_SYUNYU", {{"REC", 1}, {"ITEM", "TAHATA"}, {"KUBUN1", "米"}, {"KUBUN2", "コシヒカリ"},
                           {"MENSEKI", Currency::fromRaw(125000)}, {"SYUUKAKURYO", Currency::fromRaw(60005000)},
                           {"KISHU_SURYO", Y(500)}, {"KISHU_KINGAKU", Y(150000)}, {"HANBAIGAKU", Y(2400000)},
                           {"KAJISYOHIGAKU", Y(50000)}, {"KIMATU_SURYO", Y(600)}, {"KIMATU_KINGAKU", Y(200000)}});
    w.Insert("AO_SYUNYU",
             {{"REC", 101}, {"ITEM", "KAJYU"}, {"KUBUN1", "みかん"}, {"MENSEKI", Y(3)}, {"HANBAIGAKU", Y(400000)}});
    w.Insert("AO_SYUNYU", {{"REC", 401}, {"ITEM", "TIKUSAN"}, {"KUBUN1", "鶏卵"}, {"HANBAIGAKU", Y(200000)}});
    // The same 100000 is booked as miscellaneous income in account 4130.
    w.Insert("AO_SYUNYU_ZASHUU", {{"REC", 1}, {"KUBUN", "補助金"}, {"KINGAKU", Y(100000)}});
    w.Insert("AO_NOUSANBUTUIGAI", {{"REC", 201}, {"ITEM", "SYUBYOU"}, {"KUBUN", "種もみ"}, {"KISHU_SURYO", Y(30)},
                                   {"KISHU_TANI", "kg"}, {"KISHU_KINGAKU", Y(9000)}, {"KIMATU_SURYO", Y(25)},
                                   {"KIMATU_TANI", "kg"}, {"KIMATU_KINGAKU", Y(7500)}});
    // The cash and in-kind pay of this row and the cash of the next, 60000 + 5000 + 20000, make
    // the 85000 of account 6195.
    w.Insert("AO_YATOININHI", {{"REC", 1}, {"SIMEI", "田中 一郎"}, {"NISUU", 20}, {"SIKYU_GENKIN", Y(60000)},
                               {"SIKYU_GENBUTU", Y(5000)}});
    // SIMEI holds the text "2" here instead of a name, so code that reads REC 4 must not take the
    // column for a person's name.
    w.Insert("AO_YATOININHI", {{"REC", 4}, {"SIMEI", "2"}, {"NISUU", 10}, {"SIKYU_GENKIN", Y(20000)}});
    w.Insert("AO_KYUUYO", {{"REC", 101}, {"NUMBER", 1}, {"SENJYU", 1}, {"SIMEI", "山田 花子"}, {"TUZUKIGARA", "妻"},
                           {"NENREI", 55}, {"TUKISUU", 12}, {"KYUUYO", Y(600000)}});
    // The acquisition date is kept as three texts, the year with its era letter: "R03", "4", "1"
    // is 1 April 2021. It can't be read as a date column, and the year needs its era to be
    // converted.
    w.Insert("AO_KAJYU", {{"REC", 1}, {"MEISHOU1", "みかん"}, {"MEISHOU2", "温州"}, {"SYUTOKUHIZUKE_YY", "R03"},
                          {"SYUTOKUHIZUKE_MM", "4"}, {"SYUTOKUHIZUKE_DD", "1"}, {"ZENNENKURIKOSIGAKU", Y(100000)},
                          {"IKUSEI_SYUBYOUHI", Y(20000)}, {"IKUSEI_HIRYOUHI", Y(10000)},
                          {"IKUSEI_SYUNYUGAKU", Y(5000)}});
    w.Insert("AO_KAJYU", {{"REC", 2}, {"MEISHOU1", "子牛"}, {"SYUTOKUHIZUKE_YY", "H30"}, {"SYUTOKUHIZUKE_MM", "3"},
                          {"SYUTOKUHIZUKE_DD", ""}, {"SYUTOKUGAKU", Y(300000)}});
    w.Insert("AO_KAJYU_KEISAN", {{"REC", 1}, {"KEISANHOUHOU", "実額による"}});
    w.Insert("AO_TIDAI_CHINSHAKU", {{"REC", 1}, {"JYUSHO1", "千葉県香取市"}, {"JYUSHO2", "地主 佐々木"},
                                    {"KOSAKURYO", "小作料"}, {"MENSEKI", Currency::fromRaw(105000)},
                                    {"SHIHARAIGAKU", Y(30000)}});
    w.Insert("AO_RISI", {{"REC", 1}, {"SIHARAISAKI1", "香取市"}, {"SIHARAISAKI2", "農業協同組合"},
                         {"KIMATU", Y(1000000)}, {"RISI", Y(20000)}, {"KEIHI", Y(20000)}});
    w.Insert("AO_HOUSHU", {{"REC", 1}, {"SIHARAISAKI1", "成田市"}, {"SIHARAISAKI2", "税理士 高橋"},
                           {"HOUSHU", Y(55000)}, {"KEIHI", Y(55000)}, {"GENSEN", Y(5615)}});
    // Sixty copies of one character without a space or line break, so any wrapping has to cut by
    // length.
    w.Insert("AO_NOTE", {{"REC", 1}, {"NOTE", QString(60, u'農')}});
    w.Insert("AO_NOTE", {{"REC", 11}, {"NOTE", "not exported"}});
}

// ---------------------------------------------------------------------------
// The sample office's data sets

const std::vector<TSampleDataSetDef>& fnSampleDataSetDefs()
{
    // The second value goes to CODETYPE and skips 3, so it must not be derived from the position
    // in this list. The third is the data set's number, stored in SHOUGOU.
    static const std::vector<TSampleDataSetDef> defs{
        {kSampleIppan, 1, QStringLiteral("0001"), QStringLiteral("山田 太郎（サンプル）")},
        {kSampleFudousan, 2, QStringLiteral("0002"), QStringLiteral("山田 一郎（サンプル不動産）")},
        {kSampleNougyou, 4, QStringLiteral("0003"), QStringLiteral("山田 次郎（サンプル農業）")},
    };
    return defs;
}

namespace {

void definition(TSampleDataWriter& w, const TSampleDataSetDef& def, const char* yago, const char* simei,
                int genkaUse)
{
    // An update, not an insert: the row with REC 1 must already exist in the new data set. KISHU
    // is used twice in the text, so the start of the year also becomes KAISI. The year is the
    // calendar year 2024, which the asset dates and opening book values are built around.
    const int rows = w.Exec(
        QStringLiteral("UPDATE ACCDEF1 SET DATATYPE=2, CODETYPE=:CODETYPE, SHOUGOU=:SHOUGOU, NENDO=1, KISHU=:KISHU,"
                       " KIMATU=:KIMATU, KAISI=:KISHU, SIME=99, KAISINO=1, AO_YAGO=:AO_YAGO, AO_SIMEI=:AO_SIMEI,"
                       " AO_KANYU=:AO_KANYU, SCODE2=:SCODE2, GENKA_USE=:GENKA_USE WHERE REC=1"),
        {{"CODETYPE", def.CodeType},
         {"SHOUGOU", def.Shougou},
         {"KISHU", D(2024, 1, 1)},
         {"KIMATU", D(2024, 12, 31)},
         {"AO_YAGO", yago},
         {"AO_SIMEI", simei},
         {"AO_KANYU", "青色申告会"},
         {"SCODE2", "0123"},
         {"GENKA_USE", genkaUse}});
    // Stops before any account line is inserted, and since the exception leaves
    // pcFillSampleDataSet ahead of its commit, nothing is kept.
    if (rows != 1)
        throw std::runtime_error("the data set has no definition row");
}

// Manufacturing cost, two more regimes (straight line after 2007, the
// three-year lump sum) on top of the tested general-business rows.
void ippanAdditions(TSampleDataWriter& w)
{
    // Records 30 to 36 and these account codes are not used by fnIppanSampleLines. Materials come
    // to 30000 + 180000 - 20000 = 190000; with labour 200000 and outside work 50000 that is
    // 440000, and the change in work in progress, +10000 - 15000, leaves a manufacturing cost of
    // 435000.
    for (const TSampleLine& l : std::vector<TSampleLine>{
             {30, "5510", 1, "期首原材料棚卸高", "5511", 1, 0, {{1, 30000, 0}}},
             {31, "5520", 1, "原材料仕入高", "5521", 1, 0, {{5, 120000, 0}, {10, 60000, 0}}},
             {32, "5530", 1, "期末原材料棚卸高", "5531", 2, 0, {{16, 0, 20000}}},
             {33, "5600", 1, "労務費", "5601", 1, 0, {{12, 200000, 0}}},
             {34, "5700", 1, "外注工賃", "5701", 1, 0, {{8, 50000, 0}}},
             {35, "5810", 1, "期首半製品・仕掛品棚卸高", "5811", 1, 0, {{1, 10000, 0}}},
             {36, "5820", 1, "期末半製品・仕掛品棚卸高", "5821", 2, 0, {{16, 0, 15000}}},
         })
        pcSampleLine(w, l);
    // Numbering goes on from the four assets that pcIppanSampleTables has already written.
    pcSampleAsset(w, 5, SyokyakuTeigaku, QStringLiteral("作業台"), D(2019, 10, 1), 1200000, 8, 900000);
    // One third of the cost was written off in 2023: 180000 - 60000 = 120000 is left at the start
    // of 2024.
    pcSampleAsset(w, 6, SyokyakuIkkatu, QStringLiteral("応接セット"), D(2023, 5, 20), 180000, 3, 120000);
}

// The land-rent table and the register of the buildings.
void fudousanAdditions(TSampleDataWriter& w)
{
    w.Insert("AO_TIDAI", {{"REC", 1}, {"SIHARAISAKI1", "東京都世田谷区"}, {"SIHARAISAKI2", "地主 高田"},
                          {"BUKKEN1", "駐車場用地"}, {"BUKKEN2", "借地"}, {"KENRI", Y(0)}, {"KOUSIN", Y(30000)},
                          {"TINRYOU", Y(240000)}, {"KEIHI", Y(240000)}});
    // Numbers start at 1 because pcFudousanSampleTables writes no assets; the agriculture
    // additions do the same for the same reason.
    pcSampleAsset(w, 1, SyokyakuTeigaku, QStringLiteral("コーポ桜"), D(2015, 4, 1), 20000000, 47, 8000000);
    pcSampleAsset(w, 2, SyokyakuTeigaku, QStringLiteral("給湯設備"), D(2006, 8, 1), 900000, 15, 150000);
    pcSampleAsset(w, 3, SyokyakuSyogaku, QStringLiteral("防犯カメラ"), D(2024, 6, 1), 250000, 0, 0);
}

// The register of the farm machinery.
void nougyouAdditions(TSampleDataWriter& w)
{
    pcSampleAsset(w, 1, SyokyakuTeiritu, QStringLiteral("トラクター"), D(2021, 4, 1), 3000000, 7, 1400000);
    pcSampleAsset(w, 2, SyokyakuTeiritu, QStringLiteral("コンバイン"), D(2009, 9, 1), 2500000, 7, 100000);
    pcSampleAsset(w, 3, SyokyakuTeigaku, QStringLiteral("農舎"), D(2003, 4, 1), 4000000, 24, 600000);
    // Unlike the small-amount assets, the lump-sum method keeps its life of 3 years; the opening
    // value is 0 because the purchase falls in the sample year.
    pcSampleAsset(w, 4, SyokyakuIkkatu, QStringLiteral("草刈機"), D(2024, 5, 1), 150000, 3, 0);
}

} // namespace

// The transaction is declared before the writer, so the writer and its prepared statements are
// destroyed first. Each case runs in the same order: definition row, lines, tables, additions.
void pcFillSampleDataSet(TIBDatabase& db, const TSampleDataSetDef& def)
{
    TIBTransaction tr(&db);
    TSampleDataWriter w(db, tr);
    switch (def.Kind) {
    case kSampleIppan:
        // The last argument sets GENKA_USE. It is 1 for this kind alone, the one whose additions
        // include manufacturing cost lines.
        definition(w, def, "山田商店", "山田 太郎", 1);
        pcSampleLines(w, fnIppanSampleLines());
        pcIppanSampleTables(w);
        ippanAdditions(w);
        break;
    case kSampleFudousan:
        definition(w, def, "山田不動産", "山田 一郎", 0);
        pcSampleLines(w, fnFudousanSampleLines());
        pcFudousanSampleTables(w);
        fudousanAdditions(w);
        break;
    case kSampleNougyou:
        definition(w, def, "やまだ農園", "山田 次郎", 0);
        pcSampleLines(w, fnNougyouSampleLines());
        pcNougyouSampleTables(w);
        nougyouAdditions(w);
        break;
    default:
        // An unknown kind is refused before anything has been written, since each case does its
        // own writing.
        throw std::invalid_argument("no sample data set of income kind " + std::to_string(def.Kind));
    }
    // The single commit of the whole fill: when an earlier step throws, control never gets here
    // and no part of the data set is committed.
    w.Commit();
}
