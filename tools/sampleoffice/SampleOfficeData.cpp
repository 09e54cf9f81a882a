/*
 * Holds the books of the three sample data sets and writes them into an empty database. A book is
 * a list of accounts with opening balances and a list of entries by period; fnSampleOfficeBook
 * picks it by income kind and fnSampleOfficeJournal turns its entries into dated, partly split
 * journal entries. pcFillSampleDataSet runs the whole in one transaction: definition row, accounts
 * and masters, statement tables and assets, journal, budgets. The period totals come either from
 * pcSampleMoves or from the journal procedure, and a data set uses one of the two ways. Many
 * figures occur in a book, a table and the asset register at once, and a change has to follow them
 * through all three.
 */
#include "SampleOfficeData.h"

#include "common/uAccTaxCmp.h"
#include "statements/z5ComGenkaSyokyaku.h"

#include <QDateTime>

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <stdexcept>

namespace {

// Takes whole yen. Quantities with a fraction, such as areas, are given through Currency::fromRaw
// instead.
Currency Y(int64_t yen) { return Currency::fromInt(yen); }

// The year's depreciation of each register, as its schedule totals it (the
// expense part of every asset and the small-sum assets of the year).
// Checked by hand:
//   general business  陳列棚 (old straight line, at 5 %: (25,000 - 1) / 5)  4,999
//                     レジスター (250 %, below the guarantee: to 1 yen)    19,999
//                     パソコン (200 %: 84,375 x 0.500)                       42,187
//                     プリンタ (small sum, written off)                     150,000
//   its additions     作業台 (straight line: 1,200,000 x 0.125)            150,000
//                     応接セット (lump sum: 180,000 / 3)                     60,000
//   real estate       コーポ桜 (20,000,000 x 0.022)                         440,000
//                     給湯設備 (old straight line: 810,000 x 0.066)          53,460
//                     防犯カメラ (small sum)                                250,000
//   agriculture       トラクター (200 %: 1,400,000 x 0.286)                 400,400
//                     コンバイン (250 %, revised: 100,000 x 0.500)           50,000
//                     農舎 (old straight line: 3,600,000 x 0.042)           151,200
//                     草刈機 (lump sum: 150,000 / 3)                         50,000
constexpr int64_t kIppanDepreciation = 4999 + 19999 + 42187 + 150000;
// The sum, 210,000, is the amount of the depreciation entry in ippanAdditions(). It must stay
// equal to the depreciation arguments in ippanAdditionalAssets(), or ledger and register part.
constexpr int64_t kIppanAddedDepreciation = 150000 + 60000;
// In total 743,460, booked in period 16 of the real-estate book and spread over the three assets
// of pcFudosanSampleTables.
constexpr int64_t kFudosanDepreciation = 440000 + 53460 + 250000;
// In total 651,600, booked in period 16 of the agriculture book and spread over the four assets of
// pcNougyouSampleTables.
constexpr int64_t kNougyouDepreciation = 400400 + 50000 + 151200 + 50000;
TDateTime D(int y, int m, int d) { return TDateTime::encodeDate(y, m, d); }

void bind(TIBSQL& sql, const TSampleRow& params) { platform::BindSqlValues(sql, params); }

} // namespace

// ---------------------------------------------------------------------------
// TSampleDataWriter

TSampleDataWriter::TSampleDataWriter(TIBDatabase& db, TIBTransaction& tr) : m_db(db), m_tr(tr), m_own(tr) {}

TSampleDataWriter::~TSampleDataWriter() = default;

// Builds the statement from the column names in the order given and passes the values as named
// parameters. Table and column names go into the text unquoted, so they must be plain identifiers.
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
    // Prepared statements are kept by their text, so rows with the same table and columns in the
    // same order share one. The same columns in another order make a second statement.
    std::unique_ptr<TIBSQL>& sql = m_inserts[text];
    if (!sql) {
        sql = std::make_unique<TIBSQL>(&m_db, &m_tr);
        sql->SQL.SetText(text);
        sql->Prepare();
    }
    bind(*sql, values);
    sql->ExecQuery();
}

// For single statements: nothing is cached, and the number of rows touched is returned so that a
// caller such as definition() can tell that its row was missing.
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
    // The prepared statements run in the transaction that ends here, so they are dropped first. An
    // Insert after the commit would prepare its statement again.
    m_inserts.clear();
    m_own.Commit();
}

// ---------------------------------------------------------------------------
// Lines and assets

void pcSampleMasters(TSampleDataWriter& w)
{
    // Both ways of filling a data set, pcSampleLines and pcFillSampleDataSet, write these rows
    // once, ahead of the account lines.
    w.Insert("SISETUMST", {{"SCODE", ""}, {"SNAME", "本社"}});
    w.Insert("BUMONMST", {{"BCODE", ""}});
}

// One line becomes four rows: the statement line, the account, its row without a sub-account and
// its opening balance. EXT1_KS ties the account to the statement line by rec, so rec must be
// unique within a data set.
void pcSampleLine(TSampleDataWriter& w, const TSampleLine& l)
{
    w.Insert("EXTERKS", {{"REC", l.rec}, {"KGROUP", l.group}, {"SUBREC", l.sub}, {"KNAME1", l.name}});
    w.Insert("KAMOKUMST", {{"KCODE", l.kcode}, {"USERCODE", l.kcode}, {"GROUPM1", ""}, {"GROUPM2", ""},
                           {"KNAME", l.name}, {"DAC", l.dac}, {"USE", 1}, {"EXT1_KS", l.rec}});
    // A single blank as HCODE stands for the account without a sub-account. The balance rows, the
    // totals and the journal use the same blank, so it must not become an empty text in one place.
    w.Insert("HOJOMST", {{"KCODE", l.kcode}, {"HCODE", " "}, {"HNAME", ""}});
    // The opening amount is stored alike in both columns, as no tax is split off an opening
    // balance here.
    w.Insert("KAMOKU_SZ", {{"SCODE", ""}, {"BCODE", ""}, {"KCODE", l.kcode}, {"HCODE", " "},
                           {"KISHU_KOMI", Y(l.opening)}, {"KISHU_NUKI", Y(l.opening)}});
}

// Adds the entries up and writes one row per account and period. All entries are checked before
// the first insert, so a bad one throws with no total written.
void pcSampleMoves(TSampleDataWriter& w, const std::vector<TSampleLine>& lines,
                   const std::vector<TSampleEntry>& entries)
{
    QSet<QString> known;
    for (const TSampleLine& l : lines)
        known.insert(QString::fromLatin1(l.kcode));
    // (account, period) -> debit, credit
    std::map<std::pair<QString, int>, std::pair<int64_t, int64_t>> totals;
    for (const TSampleEntry& e : entries) {
        for (const char* k : {e.debit, e.credit})
            if (!known.contains(QString::fromLatin1(k)))
                throw std::invalid_argument(std::string("a sample entry names an account without a line: ") + k);
        if (e.period < 1 || e.period > 16)
            throw std::invalid_argument("a sample entry outside periods 1 to 16");
        // An entry counts once as debit and once as credit. In the general-business book cash
        // receives 200,000 and pays 1,000 in period 7, which gives a single row for 1110 with both
        // sums.
        totals[{QString::fromLatin1(e.debit), e.period}].first += e.amount;
        totals[{QString::fromLatin1(e.credit), e.period}].second += e.amount;
    }
    // An account that moved on one side only gets 0 on the other. Accounts and periods without an
    // entry get no row.
    for (const auto& [key, sums] : totals)
        w.Insert("KAMOKU_MS", {{"SCODE", ""}, {"BCODE", ""}, {"KCODE", key.first}, {"HCODE", " "},
                               {"MNUM", key.second}, {"KAR_NUK", Y(sums.first)}, {"KAS_NUK", Y(sums.second)}});
}

// Writes the totals directly, without journal entries. A data set filled this way must not be
// given the same entries through pcSampleEntry as well, because the journal procedure books into
// the totals itself and they would count twice.
void pcSampleLines(TSampleDataWriter& w, const TSampleBook& book)
{
    pcSampleMasters(w);
    for (const TSampleLine& l : book.Lines)
        pcSampleLine(w, l);
    pcSampleMoves(w, book.Lines, book.Entries);
}

std::pair<int64_t, int64_t> fnSampleOpeningSides(const std::vector<TSampleLine>& lines)
{
    std::pair<int64_t, int64_t> sides{0, 0};
    // Only dac 1 counts as debit. The closing-stock lines with dac 2 fall on the credit side,
    // which changes nothing while their opening is 0.
    for (const TSampleLine& l : lines)
        (l.dac == 1 ? sides.first : sides.second) += l.opening;
    return sides;
}

// Nothing is calculated from method and life: the caller supplies the year's depreciation, and the
// closing value follows from it. For the mower, bought in the year for 150,000 with 50,000 written
// off, the closing value is 100,000.
void pcSampleAsset(TSampleDataWriter& w, int rec, int method, const QString& name, TDateTime acquired, int64_t cost,
                   int life, int64_t bookValue, int64_t depreciation)
{
    // An asset bought in the year has no opening book value: its cost is
    // written down from.
    const int64_t closing = (bookValue > 0 ? bookValue : cost) - depreciation;
    w.Insert("KS_SISAN", {{"REC", rec}, {"KANRI", rec}, {"MEISYOU", name}, {"GSHOUHOU", method},
                          {"SYUTODATE", acquired}, {"SYUTOKIN", Y(cost)}, {"KISYUMISYOUKIN", Y(bookValue)},
                          {"TAIYOUYY", life}, {"SURYO", 1.0}, {"SYOUKINKEI", Y(depreciation)},
                          {"MATUMISYOUKIN", Y(closing)}});
}

// ---------------------------------------------------------------------------
// General business

const TSampleBook& fnIppanSampleBook()
{
    // A line reads rec, group, sub, name, account code, dac, opening; an entry reads period,
    // debit, credit, amount. Tools and fixtures open at 129,375, gain the printer at 150,000 and
    // lose 217,185 to depreciation. The remaining 62,190 is the sum of the closing values in the
    // register: 20,001 + 1 + 42,188 + 0.
    static const TSampleBook book{
        {
            // Balance sheet. The fixtures' opening book values are those of
            // the register's assets; the capital closes the opening sides.
            {1, "1100", 1, "現金", "1110", 1, 500000},
            {2, "1100", 6, "売掛金", "1160", 1, 200000},
            {8, "1100", 8, "棚卸資産", "1180", 1, 50000},
            {3, "1100", 15, "工具器具備品", "1150", 1, 129375},
            {4, "1100", 17, "ソフトウェア　資産（無形）予備科目", "1170", 1, 0},
            {9, "1100", 24, "事業主貸", "1240", 1, 0},
            {5, "2100", 2, "買掛金", "2120", 3, 120000},
            {6, "2100", 7, "未払消費税", "2170", 3, 0},
            {19, "2100", 22, "事業主借", "2220", 3, 0},
            {7, "2100", 23, "元入金", "2310", 3, 759375},
            // Profit and loss.
            {10, "4100", 1, "売上(収入)金額", "4110", 3, 0},
            {11, "4100", 2, "家事消費", "4120", 3, 0},
            {12, "5100", 1, "期首商品棚卸高", "5110", 1, 0},
            {13, "5200", 1, "仕入金額", "5210", 1, 0},
            {14, "5300", 1, "期末商品棚卸高", "5310", 2, 0},
            {15, "6100", 1, "租税公課", "6110", 1, 0},
            {16, "6100", 11, "減価償却費", "6180", 1, 0},
            {17, "6100", 18, "消耗品費　（事務用品・備品）", "6191", 1, 0},
            {18, "6100", 24, "雑費", "6190", 1, 0},
        },
        {
            {1, "1110", "4110", 1000000},  // cash sales
            {3, "1160", "4110", 150000},   // sales on account
            {7, "1110", "4110", 200000},
            {9, "1110", "1160", 100000},   // collected
            {5, "1240", "4120", 12000},    // goods taken for the household
            {1, "5110", "1180", 50000},    // opening stock
            {2, "5210", "2120", 80000},    // bought on account
            {10, "2120", "1110", 40000},   // paid
            {16, "1180", "5310", 40000},   // closing stock
            {16, "6110", "2170", 45500},   // consumption tax due
            {3, "1150", "1110", 150000},   // the printer (a small-sum asset)
            {16, "6180", "1150", kIppanDepreciation},
            {9, "6191", "1110", 12345},
            {7, "6190", "1110", 1000},
            {5, "1170", "1110", 80000},    // software
            {6, "1240", "1110", 850000},   // the owner's drawings
        },
    };
    return book;
}

// reducedRateRows adds journal rows directly to SIWAKE, for a data set filled without the journal
// procedure. The office passes false, as its journal already contains the same reduced-rate
// amounts through refine().
void pcIppanSampleTables(TSampleDataWriter& w, bool reducedRateRows)
{
    // KURIIRE4 is 5.5 % of KURIIRE2 here, 13,750 of 250,000, and the agriculture set keeps the
    // same ratio with 11,000 of 200,000.
    w.Insert("AO_SINKOKU", {{"REC", 1}, {"TEGAKI", 0}, {"GYOUSHUKUBUN", 0}, {"KURIIRE1", Y(5000)},
                            {"KURIIRE2", Y(250000)}, {"KURIIRE4", Y(13750)}, {"HASUU", 1}, {"KOUJOKUBUN", 2},
                            {"KOUJO6", Y(0)}, {"K8_KISAI", 1}});
    w.Insert("AO_KYUUYO", {{"REC", 1}, {"NUMBER", 1}, {"SENJYU", 0}, {"SIMEI", "佐藤 花子"}, {"NENREI", 34},
                           {"TUKISUU", 12}, {"KYUUYO", Y(1800000)}, {"SHOUYO", Y(200000)}, {"GENSEN", Y(35000)}});
    // Family employees share the table with the other employees: SENJYU 1 marks them, their REC
    // starts at 101 and NUMBER starts again at 1. The real-estate and agriculture sets follow the
    // same numbering.
    w.Insert("AO_KYUUYO", {{"REC", 101}, {"NUMBER", 1}, {"SENJYU", 1}, {"SIMEI", "山田 良子"}, {"TUZUKIGARA", "妻"},
                           {"NENREI", 52}, {"TUKISUU", 10}, {"KYUUYO", Y(960000)}});
    w.Insert("AO_RISI", {{"REC", 1}, {"SIHARAISAKI1", "東京都千代田区"}, {"SIHARAISAKI2", "第一銀行"},
                         {"KIMATU", Y(2000000)}, {"RISI", Y(36000)}, {"KEIHI", Y(36000)}});
    w.Insert("AO_TIDAI", {{"REC", 1}, {"SIHARAISAKI1", "横浜市"}, {"SIHARAISAKI2", "大家 一郎"}, {"BUKKEN1", "店舗"},
                          {"BUKKEN2", "1階"}, {"KENRI", Y(0)}, {"KOUSIN", Y(50000)}, {"TINRYOU", Y(1200000)},
                          {"KEIHI", Y(1200000)}});
    w.Insert("AO_HOUSHU", {{"REC", 2}, {"SIHARAISAKI1", "川崎市"}, {"SIHARAISAKI2", "税理士 鈴木"},
                           {"HOUSHU", Y(165000)}, {"KEIHI", Y(165000)}, {"GENSEN", Y(16842)}});
    // The blanks at both ends belong to the sample text and should survive an edit of this row.
    w.Insert("AO_NOTE", {{"REC", 1}, {"NOTE", "  店舗を改装しました。  "}});
    // Forty characters followed by three more, so the last three show whether a reader cuts the
    // text at forty.
    w.Insert("AO_NOTE", {{"REC", 3},
                         {"NOTE", "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十超過分"}});
    // The ampersand here and the angle brackets in the next row are characters that XML has to
    // escape, so these names exercise an export to XML.
    w.Insert("AO_URIAGESIIREKINGAKU", {{"FRECKBN", 1}, {"FROWNO", 1}, {"FTORIHIKISAKIMEI", "株式会社A&B"},
                                       {"FSYOZAICHI", "東京都港区"}, {"FTOROKUBANGO", "T1234567890123"},
                                       {"FKINGAKU", Y(600000)}});
    w.Insert("AO_URIAGESIIREKINGAKU",
             {{"FRECKBN", 2}, {"FROWNO", 1}, {"FTORIHIKISAKIMEI", "<卸>商事"}, {"FKINGAKU", Y(50000)}});
    // The reduced-rate part of sales and purchases comes from the journal;
    // each entry has its cash side.
    if (reducedRateRows) {
        // The taxed side carries net and tax apart, 100,000 and 8,000, while its cash side below
        // carries 108,000 with no tax. SWKREC joins the two rows of an entry, and TAISHAKU is 1
        // for the debit row and 2 for the credit row.
        w.Insert("SIWAKE", {{"REC", 1}, {"SWKREC", 1}, {"KCODE", "4110"}, {"TAISHAKU", 2}, {"NUK", Y(100000)},
                            {"ZEI", Y(8000)}, {"OLDRATE", 4}, {"DELFLG", 0}});
        w.Insert("SIWAKE", {{"REC", 2}, {"SWKREC", 1}, {"KCODE", "1110"}, {"TAISHAKU", 1}, {"NUK", Y(108000)},
                            {"ZEI", Y(0)}, {"OLDRATE", 0}, {"DELFLG", 0}});
        // The purchase follows the same pattern with the sides exchanged: 20,000 net and 1,600 tax
        // as debit against 21,600 cash as credit.
        w.Insert("SIWAKE", {{"REC", 3}, {"SWKREC", 2}, {"KCODE", "5210"}, {"TAISHAKU", 1}, {"NUK", Y(20000)},
                            {"ZEI", Y(1600)}, {"OLDRATE", 4}, {"DELFLG", 0}});
        w.Insert("SIWAKE", {{"REC", 4}, {"SWKREC", 2}, {"KCODE", "1110"}, {"TAISHAKU", 2}, {"NUK", Y(21600)},
                            {"ZEI", Y(0)}, {"OLDRATE", 0}, {"DELFLG", 0}});
    }
    // Fixed assets: before April 2007 the old regime, then 250 %, then 200 %.
    pcSampleAsset(w, 1, SyokyakuTeigaku, QStringLiteral("陳列棚"), D(2005, 4, 1), 500000, 10, 25000, 4999);
    // The opening values of the first three assets, 25,000 + 20,000 + 84,375, make the 129,375
    // with which account 1150 opens in the book.
    pcSampleAsset(w, 2, SyokyakuTeiritu, QStringLiteral("レジスター"), D(2010, 6, 1), 400000, 5, 20000, 19999);
    pcSampleAsset(w, 3, SyokyakuTeiritu, QStringLiteral("パソコン"), D(2020, 7, 1), 300000, 4, 84375, 42187);
    // Bought in the year, so it has no opening book value, and it is written off whole, so it has
    // no life either. Its purchase is the entry of 150,000 in period 3.
    pcSampleAsset(w, 4, SyokyakuSyogaku, QStringLiteral("プリンタ"), D(2024, 3, 10), 150000, 0, 0, 150000);
}

// ---------------------------------------------------------------------------
// Real estate

const TSampleBook& fnFudosanSampleBook()
{
    // The building account opens at 8,150,000, gains the camera at 250,000 and loses 743,460 to
    // depreciation. The 7,656,540 left equals the closing values of the register: 7,560,000 +
    // 96,540 + 0.
    static const TSampleBook book{
        {
            {1, "1100", 1, "現金", "1110", 1, 1000000},
            {2, "1100", 6, "未収賃貸料", "1160", 1, 50000},
            {3, "1100", 11, "建物", "1131", 1, 8150000},
            {4, "1100", 19, "預託金", "1190", 1, 0},
            {8, "1100", 24, "事業主貸", "1240", 1, 0},
            {5, "2100", 3, "保証金・敷金", "2130", 3, 600000},
            {6, "2100", 4, "長期借入金", "2140", 3, 5000000},
            {9, "2100", 22, "事業主借", "2220", 3, 0},
            {7, "2100", 23, "元入金", "2310", 3, 3600000},
            {10, "4100", 1, "賃貸料", "4110", 3, 0},
            {11, "4100", 2, "礼金・権利金・更新料", "4120", 3, 0},
            {12, "4100", 3, "駐車場収入", "4130", 3, 0},
            {13, "6100", 1, "租税公課", "6110", 1, 0},
            {14, "6100", 4, "減価償却費", "6140", 1, 0},
            {15, "6100", 5, "借入金利子", "6150", 1, 0},
            {16, "6100", 7, "給料賃金", "6170", 1, 0},
            {17, "6100", 8, "管理費　（共用部分の清掃・点検）", "6180", 1, 0},
            {98, "7200", 1, "専従者給与", "7210", 1, 0},
        },
        {
            {1, "1110", "4110", 2400000},  // the year's rents
            {2, "1110", "1160", 50000},    // last year's rent collected
            {3, "1190", "2130", 100000},   // a deposit received and placed
            {4, "1110", "4120", 120000},
            {5, "1110", "4130", 60000},
            {6, "6110", "1110", 180000},
            {8, "6180", "1110", 120000},
            {12, "6150", "1110", 95000},
            {12, "2140", "1110", 500000},  // repayment
            {12, "6170", "1110", 600000},
            {13, "7210", "1110", 600000},
            {7, "1131", "2220", 250000},   // the security camera, paid privately
            {15, "1240", "1110", 300000},  // the owner's drawings
            {16, "6140", "1131", kFudosanDepreciation},
        },
    };
    return book;
}

void pcFudosanSampleTables(TSampleDataWriter& w)
{
    w.Insert("AO_SINKOKU", {{"REC", 1}, {"TEGAKI", 0}, {"KOUJOKUBUN", 2}, {"FUSAIRISI", Y(40000)}});
    // The two contracts add up to the book: yearly rents of 1,200,000 each make the 2,400,000 on
    // account 4110, 100,000 and 20,000 make the 120,000 on 4120, and the deposits of 200,000 and
    // 500,000 make the closing 700,000 on 2130.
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
    // The pay here and that of the family employee below, 600,000 each, are the entries on
    // accounts 6170 and 7210.
    w.Insert("AO_KYUUYO", {{"REC", 1}, {"NUMBER", 1}, {"SENJYU", 0}, {"SIMEI", "管理人 鈴木"}, {"NENREI", 65},
                           {"TUKISUU", 12}, {"KYUUYO", Y(600000)}});
    w.Insert("AO_KYUUYO", {{"REC", 101}, {"NUMBER", 1}, {"SENJYU", 1}, {"SIMEI", "山田 花子"}, {"TUZUKIGARA", "妻"},
                           {"NENREI", 58}, {"TUKISUU", 12}, {"KYUUYO", Y(600000)}});
    // The closing debt is the opening loan of 5,000,000 less the repayment of 500,000, and the
    // interest of 95,000 is the entry on account 6150.
    w.Insert("AO_RISI", {{"REC", 1}, {"SIHARAISAKI1", "横浜市中区"}, {"SIHARAISAKI2", "第一銀行"},
                         {"KIMATU", Y(4500000)}, {"RISI", Y(95000)}, {"KEIHI", Y(95000)}});
    w.Insert("AO_HOUSHU", {{"REC", 1}, {"SIHARAISAKI1", "川崎市"}, {"SIHARAISAKI2", "税理士 鈴木"},
                           {"HOUSHU", Y(110000)}, {"KEIHI", Y(110000)}, {"GENSEN", Y(11231)}});
    w.Insert("AO_NOTE", {{"REC", 1}, {"NOTE", "  賃貸物件の外壁を修繕しました。 "}});
    w.Insert("AO_NOTE", {{"REC", 26}, {"NOTE", "not exported"}});
    // The register of the buildings.
    pcSampleAsset(w, 1, SyokyakuTeigaku, QStringLiteral("コーポ桜"), D(2015, 4, 1), 20000000, 47, 8000000, 440000);
    // The opening values of the first two assets, 8,000,000 and 150,000, are the opening balance
    // of account 1131.
    pcSampleAsset(w, 2, SyokyakuTeigaku, QStringLiteral("給湯設備"), D(2006, 8, 1), 900000, 15, 150000, 53460);
    pcSampleAsset(w, 3, SyokyakuSyogaku, QStringLiteral("防犯カメラ"), D(2024, 6, 1), 250000, 0, 0, 250000);
}

// ---------------------------------------------------------------------------
// Agriculture

const TSampleBook& fnNougyouSampleBook()
{
    // The machinery account opens at 2,100,000, gains the mower at 150,000 and loses 651,600 to
    // depreciation. The 1,598,400 left equals the closing values of the register: 999,600 + 50,000
    // + 448,800 + 100,000.
    static const TSampleBook book{
        {
            {1, "1100", 1, "現金", "1110", 1, 800000},
            {2, "1100", 8, "農産物等", "1180", 1, 150000},
            {3, "1100", 15, "農機具等", "1150", 1, 2100000},
            {8, "1100", 24, "事業主貸", "1240", 1, 0},
            {4, "2100", 1, "買掛金", "2110", 3, 100000},
            {5, "2100", 6, "未払税金", "2160", 3, 0},
            {6, "2100", 14, "貸倒引当金", "2141", 3, 10000},
            {9, "2100", 22, "事業主借", "2220", 3, 0},
            {7, "2100", 23, "元入金", "2310", 3, 2940000},
            {10, "4100", 1, "販売金額", "4110", 3, 0},
            {11, "4100", 2, "家事消費・事業消費金額", "4120", 3, 0},
            {12, "4100", 3, "雑収入", "4130", 3, 0},
            {13, "5100", 1, "期首農産物", "5110", 1, 0},
            {14, "5300", 1, "期末農産物", "5310", 2, 0},
            {15, "6100", 1, "租税公課", "6110", 1, 0},
            {16, "6100", 4, "肥料費", "6140", 1, 0},
            {17, "6100", 13, "減価償却費", "6193", 1, 0},
            {18, "6100", 15, "雇人費", "6195", 1, 0},
            {19, "6100", 19, "出荷資材費", "6199", 1, 0},
            {98, "7200", 1, "専従者給与", "7210", 1, 0},
        },
        {
            {2, "1110", "4110", 3000000},
            {16, "1240", "4120", 50000},   // produce eaten at home
            {8, "1110", "4130", 100000},   // a subsidy
            {1, "5110", "1180", 150000},   // opening produce
            {16, "1180", "5310", 200000},  // closing produce
            {3, "2110", "1110", 100000},   // last year's purchases paid
            {5, "6110", "1110", 90000},
            {16, "6110", "2160", 30000},   // tax due
            {4, "6140", "1110", 250000},
            {6, "1150", "1110", 150000},   // the mower
            {7, "6199", "1110", 40000},
            {9, "6195", "1110", 85000},
            {13, "7210", "1110", 600000},
            {13, "1240", "1110", 1200000}, // the owner's drawings
            {16, "6193", "1150", kNougyouDepreciation},
        },
    };
    return book;
}

void pcNougyouSampleTables(TSampleDataWriter& w)
{
    w.Insert("AO_SINKOKU", {{"REC", 1}, {"TEGAKI", 0}, {"GYOUSHUKUBUN", 0}, {"HASUU", 1}, {"KURIIRE1", Y(1000)},
                            {"KURIIRE2", Y(200000)}, {"KURIIRE4", Y(11000)}, {"KOUJOKUBUN", 0}, {"KOUJO6", Y(0)},
                            {"FUSAIRISI", Y(80000)}});
    // The sales of the three produce rows, 2,400,000 + 400,000 + 200,000, make the 3,000,000
    // booked on account 4110. Opening and closing stock and the household share of this row are
    // the entries of 150,000, 200,000 and 50,000.
    w.Insert("AO_SYUNYU", {{"REC", 1}, {"ITEM", "TAHATA"}, {"KUBUN1", "米"}, {"KUBUN2", "コシヒカリ"},
                           {"MENSEKI", Currency::fromRaw(125000)}, {"SYUUKAKURYO", Currency::fromRaw(60005000)},
                           {"KISHU_SURYO", Y(500)}, {"KISHU_KINGAKU", Y(150000)}, {"HANBAIGAKU", Y(2400000)},
                           {"KAJISYOHIGAKU", Y(50000)}, {"KIMATU_SURYO", Y(600)}, {"KIMATU_KINGAKU", Y(200000)}});
    // REC runs in a separate range for each ITEM: 1 for TAHATA, 101 for KAJYU and 401 for TIKUSAN.
    w.Insert("AO_SYUNYU",
             {{"REC", 101}, {"ITEM", "KAJYU"}, {"KUBUN1", "みかん"}, {"MENSEKI", Y(3)}, {"HANBAIGAKU", Y(400000)}});
    w.Insert("AO_SYUNYU", {{"REC", 401}, {"ITEM", "TIKUSAN"}, {"KUBUN1", "鶏卵"}, {"HANBAIGAKU", Y(200000)}});
    // The same 100,000 is booked as miscellaneous income on account 4130.
    w.Insert("AO_SYUNYU_ZASHUU", {{"REC", 1}, {"KUBUN", "補助金"}, {"KINGAKU", Y(100000)}});
    w.Insert("AO_NOUSANBUTUIGAI", {{"REC", 201}, {"ITEM", "SYUBYOU"}, {"KUBUN", "種もみ"}, {"KISHU_SURYO", Y(30)},
                                   {"KISHU_TANI", "kg"}, {"KISHU_KINGAKU", Y(9000)}, {"KIMATU_SURYO", Y(25)},
                                   {"KIMATU_TANI", "kg"}, {"KIMATU_KINGAKU", Y(7500)}});
    // Cash and goods of this row plus the cash of the next, 60,000 + 5,000 + 20,000, make the
    // 85,000 of wages on account 6195.
    w.Insert("AO_YATOININHI", {{"REC", 1}, {"SIMEI", "田中 一郎"}, {"NISUU", 20}, {"SIKYU_GENKIN", Y(60000)},
                               {"SIKYU_GENBUTU", Y(5000)}});
    w.Insert("AO_YATOININHI", {{"REC", 4}, {"SIMEI", "2"}, {"NISUU", 10}, {"SIKYU_GENKIN", Y(20000)}});
    w.Insert("AO_KYUUYO", {{"REC", 101}, {"NUMBER", 1}, {"SENJYU", 1}, {"SIMEI", "山田 花子"}, {"TUZUKIGARA", "妻"},
                           {"NENREI", 55}, {"TUKISUU", 12}, {"KYUUYO", Y(600000)}});
    // The date is kept as texts, with the era letter in front of the year: R03 is Reiwa 3, 2021,
    // and H30 in the next row is Heisei 30, 2018.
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
    // Sixty equal characters, a longer text than the forty-three of the general-business note.
    w.Insert("AO_NOTE", {{"REC", 1}, {"NOTE", QString(60, u'農')}});
    w.Insert("AO_NOTE", {{"REC", 11}, {"NOTE", "not exported"}});
    // The register of the farm machinery.
    pcSampleAsset(w, 1, SyokyakuTeiritu, QStringLiteral("トラクター"), D(2021, 4, 1), 3000000, 7, 1400000, 400400);
    // The opening values of the first three assets, 1,400,000 + 100,000 + 600,000, are the
    // 2,100,000 with which account 1150 opens.
    pcSampleAsset(w, 2, SyokyakuTeiritu, QStringLiteral("コンバイン"), D(2009, 9, 1), 2500000, 7, 100000, 50000);
    pcSampleAsset(w, 3, SyokyakuTeigaku, QStringLiteral("農舎"), D(2003, 4, 1), 4000000, 24, 600000, 151200);
    // A third of the cost, 150,000 / 3, is written off in the year of purchase.
    pcSampleAsset(w, 4, SyokyakuIkkatu, QStringLiteral("草刈機"), D(2024, 5, 1), 150000, 3, 0, 50000);
}

// ---------------------------------------------------------------------------
// The sample office's data sets

const std::vector<TSampleDataSetDef>& fnSampleDataSetDefs()
{
    // General business has to stay first, because fnSampleOfficePaths takes the first data set as
    // the operator's folder. The second number is the code type and differs from the income kind:
    // real estate has code type 2 but income kind 3.
    static const std::vector<TSampleDataSetDef> defs{
        {kSampleIppan, 1, QStringLiteral("0001"), QStringLiteral("山田 太郎（サンプル）"), QStringLiteral("S-0001")},
        {kSampleFudosan, 2, QStringLiteral("0002"), QStringLiteral("山田 一郎（サンプル不動産）"), QStringLiteral("S-0002")},
        {kSampleNougyou, 4, QStringLiteral("0003"), QStringLiteral("山田 次郎（サンプル農業）"), QStringLiteral("S-0003")},
    };
    return defs;
}

namespace {

// Changes the definition row that the database already has instead of inserting one. genkaUse is 1
// for general business, whose added lines hold manufacturing costs, and 0 for the other two.
void definition(TSampleDataWriter& w, const TSampleDataSetDef& def, const char* yago, const char* simei,
                int genkaUse)
{
    // KISHU is bound once and used twice, so the opening date always equals the first day of the
    // fiscal year.
    const int rows = w.Exec(
        QStringLiteral("UPDATE ACCDEF1 SET DATATYPE=2, CODETYPE=:CODETYPE, SCODE1=:SCODE1, ENTTEXT=:ENTTEXT,"
                       " SHOUGOU=:SHOUGOU, NENDO=1, KISHU=:KISHU,"
                       " KIMATU=:KIMATU, KAISI=:KISHU, SIME=99, KAISINO=1, AO_YAGO=:AO_YAGO, AO_SIMEI=:AO_SIMEI,"
                       " AO_KANYU=:AO_KANYU, SCODE2=:SCODE2, GENKA_USE=:GENKA_USE, SERIAL=:SERIAL WHERE REC=1"),
        {{"CODETYPE", def.CodeType},
         {"SCODE1", def.Code},
         {"ENTTEXT", def.Shougou.left(40)},
         {"SHOUGOU", def.Shougou},
         {"KISHU", D(2024, 1, 1)},
         {"KIMATU", D(2024, 12, 31)},
         {"AO_YAGO", yago},
         {"AO_SIMEI", simei},
         {"AO_KANYU", "青色申告会"},
         {"SCODE2", "0123"},
         {"GENKA_USE", genkaUse},
         {"SERIAL", kSampleSerial}});
    // An UPDATE that finds no row is no error to the database, so the count is what reveals a
    // missing row with REC 1.
    if (rows != 1)
        throw std::runtime_error("the data set has no definition row");
}

// Manufacturing cost and two more regimes (straight line after 2007, the
// three-year lump sum) on top of the tested general-business book. The
// owner paid the manufacturing costs privately; materials and work in
// progress are counted into the stock.
const TSampleBook& ippanAdditions()
{
    // The numbers 30 to 37 keep clear of the base book's 1 to 19. Several entries name accounts of
    // the base book, such as 2220, 1180 and 6180, so this part works only when joined to it in
    // fnSampleOfficeBook.
    static const TSampleBook book{
        {
            {30, "5510", 1, "期首原材料棚卸高", "5511", 1, 0},
            {31, "5520", 1, "原材料仕入高", "5521", 1, 0},
            {32, "5530", 1, "期末原材料棚卸高", "5531", 2, 0},
            {33, "5600", 1, "労務費", "5601", 1, 0},
            {34, "5700", 1, "外注工賃", "5701", 1, 0},
            {35, "5810", 1, "期首半製品・仕掛品棚卸高", "5811", 1, 0},
            {36, "5820", 1, "期末半製品・仕掛品棚卸高", "5821", 2, 0},
            {37, "1100", 13, "機械装置", "1130", 1, 1020000},
        },
        {
            {1, "5511", "2220", 30000},
            {5, "5521", "2220", 120000},
            {10, "5521", "2220", 60000},
            {16, "1180", "5531", 20000},
            {12, "5601", "2220", 200000},
            {8, "5701", "2220", 50000},
            {1, "5811", "2220", 10000},
            {16, "1180", "5821", 15000},
            {16, "6180", "1130", kIppanAddedDepreciation},
        },
    };
    return book;
}

// Numbered on from the four assets of pcIppanSampleTables. The opening values, 900,000 + 120,000,
// are the 1,020,000 with which account 1130 opens in ippanAdditions().
void ippanAdditionalAssets(TSampleDataWriter& w)
{
    pcSampleAsset(w, 5, SyokyakuTeigaku, QStringLiteral("作業台"), D(2019, 10, 1), 1200000, 8, 900000, 150000);
    pcSampleAsset(w, 6, SyokyakuIkkatu, QStringLiteral("応接セット"), D(2023, 5, 20), 180000, 3, 120000, 60000);
}

// The land-rent table.
void fudosanAdditions(TSampleDataWriter& w)
{
    // Written for the office's data set on top of pcFudosanSampleTables, which leaves this table
    // empty.
    w.Insert("AO_TIDAI", {{"REC", 1}, {"SIHARAISAKI1", "東京都世田谷区"}, {"SIHARAISAKI2", "地主 高田"},
                          {"BUKKEN1", "駐車場用地"}, {"BUKKEN2", "借地"}, {"KENRI", Y(0)}, {"KOUSIN", Y(30000)},
                          {"TINRYOU", Y(240000)}, {"KEIHI", Y(240000)}});
}

// ---------------------------------------------------------------------------
// The sample office's masters and journal

QString latin(const char* s) { return QString::fromLatin1(s); }

// Sub-accounts and departments the journal's splits use, per kind.
struct TSampleHojo {
    const char* kcode;
    const char* hcode;
    // UTF-8 text, while the codes above are read as Latin-1 through latin().
    const char* name;
};
struct TSampleBumon {
    const char* bcode;
    const char* name;
};

// The codes must cover those that refine() puts on the entries of the same kind. A code missing
// here would be booked with an empty name and without a HOJOMST row.
std::vector<TSampleHojo> sampleHojo(int kind)
{
    switch (kind) {
    case kSampleIppan:
        return {{"1160", "1", "株式会社A&B"}, {"1160", "2", "<卸>商事"}};
    case kSampleFudosan:
        return {{"4110", "1", "101号室"}, {"4110", "2", "102号室"}};
    case kSampleNougyou:
        return {{"4110", "1", "米"}, {"4110", "2", "みかん"}, {"4110", "3", "鶏卵"}};
    default:
        return {};
    }
}

// Likewise the departments that refine() assigns; their names go into the journal through
// nameOf().
std::vector<TSampleBumon> sampleBumon(int kind)
{
    switch (kind) {
    case kSampleIppan:
        return {{"01", "店舗"}, {"02", "工房"}};
    case kSampleFudosan:
        return {{"01", "コーポ桜"}, {"02", "駐車場"}};
    case kSampleNougyou:
        return {{"01", "水田"}, {"02", "果樹園"}};
    default:
        return {};
    }
}

// One book entry as the journal books it: split over sub-accounts and
// departments, or into its reduced-rate part; the parts add up to the entry.
std::vector<TSampleJournalEntry> refine(int kind, const TSampleJournalEntry& e)
{
    // Copies the entry with its period, day and accounts and replaces the amount, and the text
    // when one is given.
    auto part = [&e](int64_t amount, const char* text) {
        TSampleJournalEntry p = e;
        p.Amount = amount;
        if (text)
            p.Text = QString::fromUtf8(text);
        return p;
    };
    // An entry is recognised by period and both accounts, not by its amount. The fixed parts below
    // therefore add up only while the entry has the amount written in its book.
    const auto is = [&e](int period, const char* debit, const char* credit) {
        return e.Period == period && e.Debit == latin(debit) && e.Credit == latin(credit);
    };
    std::vector<TSampleJournalEntry> out;
    if (kind == kSampleIppan) {
        if (is(1, "1110", "4110")) {
            // 892,000 at the standard rate and 108,000 at the reduced rate make the 1,000,000 of
            // cash sales.
            out = {part(892000, "店頭売上"), part(108000, "店頭売上（食料品）")};
            // Rate kind 4 makes the journal calculate with 8 % instead of 10 %, so the 108,000
            // contain exactly 8,000 of tax.
            out[1].RateKind = 4;
        } else if (is(2, "5210", "2120")) {
            // 58,400 + 21,600 = 80,000; the reduced part contains 1,600 of tax, the same purchase
            // as in the direct rows of pcIppanSampleTables.
            out = {part(58400, "商品仕入"), part(21600, "商品仕入（食料品）")};
            out[1].RateKind = 4;
        } else if (is(3, "1160", "4110")) {
            out = {part(100000, "掛売上 株式会社A&B"), part(50000, "掛売上 <卸>商事")};
            out[0].DebitHojo = QStringLiteral("1");
            out[1].DebitHojo = QStringLiteral("2");
        } else if (is(9, "1110", "1160")) {
            // The whole entry goes to sub-account 1, which owes 100,000 from period 3, so this
            // collection settles it.
            out = {part(e.Amount, "売掛金回収 株式会社A&B")};
            out[0].CreditHojo = QStringLiteral("1");
        } else if (is(9, "6191", "1110")) {
            out = {part(e.Amount, "事務用品")};
            out[0].DebitBumon = QStringLiteral("01");
        } else if (is(7, "6190", "1110")) {
            out = {part(e.Amount, "工房 清掃用品")};
            out[0].DebitBumon = QStringLiteral("02");
        }
    } else if (kind == kSampleFudosan) {
        if (is(1, "1110", "4110")) {
            out = {part(1200000, "家賃 101号室"), part(1200000, "家賃 102号室")};
            for (std::size_t i = 0; i < out.size(); ++i) {
                // The first flat gets sub-account 1 and the second 2, the codes listed in
                // sampleHojo(), and both belong to department 01.
                out[i].CreditHojo = QString::number(i + 1);
                out[i].CreditBumon = QStringLiteral("01");
            }
        } else if (is(5, "1110", "4130")) {
            out = {part(e.Amount, "駐車場 使用料")};
            out[0].CreditBumon = QStringLiteral("02");
        } else if (is(8, "6180", "1110")) {
            out = {part(e.Amount, "共用部分 清掃・点検")};
            out[0].DebitBumon = QStringLiteral("01");
        }
    } else if (kind == kSampleNougyou) {
        if (is(2, "1110", "4110")) {
            // The three parts are the sales of the produce table and make the 3,000,000 of the
            // book. The last one gets a sub-account but no department.
            out = {part(2400000, "米 出荷"), part(400000, "みかん 出荷"), part(200000, "鶏卵 出荷")};
            out[0].CreditHojo = QStringLiteral("1");
            out[0].CreditBumon = QStringLiteral("01");
            out[1].CreditHojo = QStringLiteral("2");
            out[1].CreditBumon = QStringLiteral("02");
            out[2].CreditHojo = QStringLiteral("3");
        } else if (is(4, "6140", "1110")) {
            out = {part(150000, "肥料 水田"), part(100000, "肥料 果樹園")};
            out[0].DebitBumon = QStringLiteral("01");
            out[1].DebitBumon = QStringLiteral("02");
        }
    }
    // An entry that matches no case goes through unchanged, so the result has at least one
    // element.
    if (out.empty())
        out.push_back(e);
    return out;
}

// The pointer leads into the book's own list and lasts as long as that list is neither destroyed
// nor changed. Callers have to handle nullptr for an unknown account.
const TSampleLine* lineOf(const TSampleBook& book, const QString& kcode)
{
    for (const TSampleLine& l : book.Lines)
        if (latin(l.kcode) == kcode)
            return &l;
    return nullptr;
}

// The masters a data set needs before an entry can be written: the tax
// codes, the account groups with each account's group, balance-sheet or
// profit-and-loss flag and tax codes, the sub-accounts and departments the
// journal uses with their balance rows.
void sampleOfficeMasters(TSampleDataWriter& w, int kind, const TSampleBook& book,
                         const std::vector<TSampleJournalEntry>& journal)
{
    struct Tax {
        int code;
        const char* group;
        const char* name;
        int uh;
        int dac;
    };
    // The flags agree with those sampleOfficeJournal puts on an entry side: uh 1 and dac 2 for
    // taxed sales, uh 2 and dac 1 for taxed purchases. fnSampleTaxCode returns 110, 310 or 910.
    for (const Tax& t : {Tax{110, "仮受", "課税売上", 1, 2}, Tax{310, "仮払", "課税仕入", 2, 1},
                         Tax{810, "対象外", "不課税", 0, 0}, Tax{910, "対象外", "対象外", 0, 0}})
        w.Insert("TAXMST", {{"TAX_CODE", t.code}, {"TAX_REC", t.code}, {"TAX_GNAM", t.group}, {"TAX_NAME", t.name},
                            {"TAX_UH", t.uh}, {"TAX_DAC", t.dac}});
    QSet<QString> groups;
    for (const TSampleLine& l : book.Lines) {
        const QString g = latin(l.group);
        // The group codes have four digits, so comparing them as text orders them like numbers:
        // 1100 and 2100 are balance sheet, 4100 and above profit and loss.
        const bool balanceSheet = g < QStringLiteral("4000");
        if (!groups.contains(g)) {
            groups.insert(g);
            w.Insert("GROUPMST", {{"GCODE", g}, {"GNAME", balanceSheet ? "貸借対照表" : "損益計算書"}});
        }
        const int tax = fnSampleTaxCode(kind, latin(l.kcode));
        // pcSampleLine has inserted the account with empty groups, so this update must come after
        // it. pcSampleBudgets later selects its accounts by the BPFLG set here.
        w.Exec(QStringLiteral("UPDATE KAMOKUMST SET GROUPM1=:G, GROUPM2=:G, BPFLG=:BP, TAX_LCODE=:T, TAX_RCODE=:T"
                              " WHERE KCODE=:K"),
               {{"G", g}, {"BP", balanceSheet ? "B" : "P"}, {"T", tax}, {"K", latin(l.kcode)}});
    }
    // The suspense tax accounts by their system names: the balances without
    // tax show the journal's tax totals on them.
    for (const TSampleLine& l : book.Lines)
        for (const char* name : {"仮受消費税", "仮払消費税"})
            if (qstrcmp(l.name, name) == 0)
                w.Insert("ACCDEF2", {{"KCODE", l.kcode}, {"KNAME", name}});
    for (const TSampleBumon& b : sampleBumon(kind))
        w.Insert("BUMONMST", {{"BCODE", b.bcode}, {"BNAME", b.name}});
    for (const TSampleHojo& h : sampleHojo(kind)) {
        const int tax = fnSampleTaxCode(kind, latin(h.kcode));
        w.Insert("HOJOMST", {{"KCODE", h.kcode}, {"HCODE", h.hcode}, {"HNAME", h.name}, {"TAX_LCODE", tax},
                             {"TAX_RCODE", tax}});
    }
    // A balance row for every account, sub-account and department the
    // journal books on (the account's own row is made with its line).
    QSet<QString> rows;
    // The set keeps a combination from being inserted twice when several entries share it. Both
    // sides of an entry are looked at.
    for (const TSampleJournalEntry& e : journal) {
        for (const auto& [k, h, b] : {std::tuple{e.Debit, e.DebitHojo, e.DebitBumon},
                                      std::tuple{e.Credit, e.CreditHojo, e.CreditBumon}}) {
            if (h.isEmpty() && b.isEmpty())
                continue;
            // The same blank that pcSampleLine writes, so that a booking with a department alone
            // refers to the account without a sub-account.
            const QString hcode = h.isEmpty() ? QStringLiteral(" ") : h;
            const QString key = k + u'|' + hcode + u'|' + b;
            if (rows.contains(key))
                continue;
            rows.insert(key);
            w.Insert("KAMOKU_SZ", {{"SCODE", ""}, {"BCODE", b}, {"KCODE", k}, {"HCODE", hcode}});
        }
    }
}

// An empty or unknown code gives an empty name, which is what an entry side without a sub-account
// needs.
QString nameOf(const std::vector<TSampleHojo>& list, const QString& kcode, const QString& hcode)
{
    for (const TSampleHojo& h : list)
        if (latin(h.kcode) == kcode && latin(h.hcode) == hcode)
            return QString::fromUtf8(h.name);
    return QString();
}

QString nameOf(const std::vector<TSampleBumon>& list, const QString& bcode)
{
    for (const TSampleBumon& b : list)
        if (latin(b.bcode) == bcode)
            return QString::fromUtf8(b.name);
    return QString();
}

// Writes the journal through the data set's own journal procedure, which
// books every entry into the period totals. The tax of a taxed side is the
// tax contained in its amount (tax-inclusive bookkeeping), as the entry
// writer computes it; an entry with no taxed side is marked as computing no
// tax, as the writer marks it.
void sampleOfficeJournal(TSampleDataWriter& w, int kind, const TSampleBook& book,
                         const std::vector<TSampleJournalEntry>& journal, int fiscalYear)
{
    const std::vector<TSampleHojo> hojo = sampleHojo(kind);
    const std::vector<TSampleBumon> bumon = sampleBumon(kind);
    using Side = TSampleEntrySide;
    // Vouchers are numbered in date order, as they are entered.
    std::vector<std::pair<TDateTime, std::size_t>> order;
    // The index travels with the date because the vouchers are written in date order while the
    // entries stay where they are.
    for (std::size_t i = 0; i < journal.size(); ++i)
        order.emplace_back(fnSampleEntryDate(fiscalYear, journal[i].Period, journal[i].Day), i);
    // The sort has to be stable: all settlement entries of a quarter fall on the same day and
    // should be numbered in the order of the book.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    int dnum = 0;
    for (const auto& [date, index] : order) {
        const TSampleJournalEntry& e = journal[index];
        const Currency amount = Currency::fromInt(e.Amount);
        const Currency rate = Currency::fromInt(e.RateKind == 4 ? 8 : 10);
        // Set by side() when it finds a taxed account on either side. Both sides must therefore be
        // built before the entry's head is put together.
        bool taxed = false;
        // Fills one side from the account's line and the master lists. An account that the book
        // lacks is refused here with its code in the message.
        auto side = [&](const QString& k, const QString& h, const QString& b) {
            const TSampleLine* l = lineOf(book, k);
            if (!l)
                throw std::invalid_argument("a sample journal entry names an account without a line: " + k.toStdString());
            Side s;
            s.kgroup = latin(l->group);
            s.kcode = k;
            s.hcode = h.isEmpty() ? QStringLiteral(" ") : h;
            s.bcode = b;
            s.kname = QString::fromUtf8(l->name);
            s.hname = nameOf(hojo, k, h);
            s.bname = nameOf(bumon, b);
            s.tax = fnSampleTaxCode(kind, k);
            // The tax code alone decides the flags: 110 gives uh 1 and dc 2, 310 gives uh 2 and dc
            // 1, and other codes give 0 for both.
            s.uh = s.tax == 110 ? 1 : s.tax == 310 ? 2 : 0;
            s.dc = s.tax == 110 ? 2 : s.tax == 310 ? 1 : 0;
            s.nuk = amount;
            if (s.uh != 0) {
                s.rit = rate;
                // The amount includes the tax, so the divisor is 100 plus the rate: 108,000 x 8 /
                // 108 = 8,000, leaving 100,000 net. The untaxed side keeps the full amount, so net
                // plus tax is equal on both sides.
                s.zei = fnRoundTax(0, amount * rate / (Currency::fromInt(100) + rate));
                s.nuk = amount - s.zei;
                taxed = true;
            }
            return s;
        };
        const Side L = side(e.Debit, e.DebitHojo, e.DebitBumon);
        const Side R = side(e.Credit, e.CreditHojo, e.CreditBumon);
        // Periods 4, 8, 12 and 16 are marked as settlement entries. Without a taxed side the rate
        // kind is 0 and the tax calculation mark 2.
        pcSampleEntry(w, {date, e.Period, e.Period % 4 == 0 ? 1 : 0, ++dnum, QString(), amount,
                          taxed ? e.RateKind : 0, taxed ? 0 : 2, e.Text},
                      L, R);
    }
    // Every sequence continues after the rows written here (the register
    // and the tables were written with their own numbers).
    w.Exec(QStringLiteral("EXECUTE PROCEDURE INIT_GENERATOR"));
}

} // namespace

void pcSampleEntry(TSampleDataWriter& w, const TSampleEntryHead& head, const TSampleEntrySide& L,
                   const TSampleEntrySide& R)
{
    // ZEIGAKU takes the larger tax of the two sides, which is the tax of the taxed side when the
    // other has none. CTIME is ten o'clock on the entry's own date and not the clock's time, so a
    // repeated run writes the same value.
    TSampleRow p{{"HIZUKE", head.Date}, {"MNUM", head.Period}, {"KESSAN", head.Kessan}, {"DNUM", head.Dnum},
                 {"SCODE", head.Scode}, {"KINGAKU", head.Amount}, {"ZEIGAKU", L.zei > R.zei ? L.zei : R.zei},
                 {"OLDRATE", head.OldRate}, {"TAXCALCU", head.TaxCalcu}, {"TEKTEXT", head.Text},
                 {"CTIME", TDateTime::fromQDateTime(QDateTime(head.Date.toQDate(), QTime(10, 0)))},
                 {"OPNCODE", 10000 * 10000 + 10}};
    // Thirteen parameters per side, with the names told apart by L_ and R_. They must match the
    // names in the statement below one for one.
    for (const auto& [prefix, s] : {std::pair{QStringLiteral("L_"), &L}, std::pair{QStringLiteral("R_"), &R}}) {
        p.emplace_back(prefix + QStringLiteral("KGROUP"), s->kgroup);
        p.emplace_back(prefix + QStringLiteral("KCODE"), s->kcode);
        p.emplace_back(prefix + QStringLiteral("HCODE"), s->hcode);
        p.emplace_back(prefix + QStringLiteral("BCODE"), s->bcode);
        p.emplace_back(prefix + QStringLiteral("KNAME"), s->kname);
        p.emplace_back(prefix + QStringLiteral("HNAME"), s->hname);
        p.emplace_back(prefix + QStringLiteral("BNAME"), s->bname);
        p.emplace_back(prefix + QStringLiteral("TAXCODE"), s->tax);
        p.emplace_back(prefix + QStringLiteral("TAXUH"), s->uh);
        p.emplace_back(prefix + QStringLiteral("TAXDC"), s->dc);
        p.emplace_back(prefix + QStringLiteral("NUK"), s->nuk);
        p.emplace_back(prefix + QStringLiteral("ZEI"), s->zei);
        p.emplace_back(prefix + QStringLiteral("RIT"), s->rit);
    }
    // The procedure takes its arguments by position, so the literal zeros and empty texts hold
    // places; adding or removing one would shift all that follow.
    w.Exec(QStringLiteral("EXECUTE PROCEDURE SP_SIWAKE_INS (:HIZUKE, :MNUM, :KESSAN, 0, 0, :DNUM, 0, :SCODE,"
                          " :L_KGROUP, :L_KCODE, :L_HCODE, :L_BCODE, :L_KNAME, :L_HNAME, :L_BNAME, :L_TAXCODE,"
                          " :L_TAXUH, :L_TAXDC, :L_NUK, :L_ZEI, :L_RIT, 0,"
                          " :R_KGROUP, :R_KCODE, :R_HCODE, :R_BCODE, :R_KNAME, :R_HNAME, :R_BNAME, :R_TAXCODE,"
                          " :R_TAXUH, :R_TAXDC, :R_NUK, :R_ZEI, :R_RIT, 0,"
                          " :KINGAKU, :ZEIGAKU, 0, 1, :TAXCALCU, :OLDRATE, 0, :TEKTEXT, 0, '',"
                          " 0, 0, 0, 0, 0, :CTIME, '', '', '', 0, 0, 0, 0, 0, :OPNCODE)"),
           p);
}

// Writes entries into a data set whose masters already exist. Accounts are looked up in the plain
// office book, without the two suspense tax lines that pcFillSampleDataSet adds, so an entry that
// names one of those is refused.
void pcSampleOfficeJournal(TSampleDataWriter& w, int kind, const std::vector<TSampleJournalEntry>& journal,
                           int fiscalYear)
{
    sampleOfficeJournal(w, kind, fnSampleOfficeBook(kind), journal, fiscalYear);
}

// Derives the monthly budgets from the totals already in KAMOKU_MS, so the journal has to be
// written first. Accounts whose year nets to zero get no budget.
void pcSampleBudgets(TSampleDataWriter& w)
{
    // The twelve month periods of 1 to 15; the multiples of 4 are settlement periods and get no
    // budget.
    QStringList months;
    for (int m = 1; m <= 15; ++m)
        if (m % 4 != 0)
            months << QStringLiteral("SELECT %1 AS MNUM FROM RDB$DATABASE").arg(m);
    // A twelfth of the year's net movement, tax included, is rounded up to a full 1,000: 1,350,000
    // gives 112.5, so 113,000 a month, with 118,650 and 107,350 as the variants at 105 % and 95 %.
    // The cross join repeats the yearly sum for each month, and grouping by MNUM keeps the repeats
    // apart. A month without a totals row gets a new one holding only budgets.
    w.Exec(QStringLiteral(
               "MERGE INTO KAMOKU_MS T"
               " USING (SELECT K.KCODE, P.MNUM,"
               "   CAST(CEILING(ABS(SUM(M.KAR_NUK + M.KAR_TAX - M.KAS_NUK - M.KAS_TAX)) / 12000) AS BIGINT) * 1000 AS Y"
               "   FROM KAMOKUMST K JOIN KAMOKU_MS M ON (M.KCODE = K.KCODE) CROSS JOIN (%1) P"
               "   WHERE K.BPFLG = 'P' GROUP BY K.KCODE, P.MNUM"
               "   HAVING SUM(M.KAR_NUK + M.KAR_TAX - M.KAS_NUK - M.KAS_TAX) <> 0) S"
               " ON (T.SCODE = '' AND T.BCODE = '' AND T.KCODE = S.KCODE AND T.HCODE = ' ' AND T.MNUM = S.MNUM)"
               " WHEN MATCHED THEN UPDATE SET BYOSAN = S.Y, BYOSAN2 = S.Y * 105 / 100, BYOSAN3 = S.Y * 95 / 100"
               " WHEN NOT MATCHED THEN INSERT (SCODE, BCODE, KCODE, HCODE, MNUM, BYOSAN, BYOSAN2, BYOSAN3)"
               "   VALUES ('', '', S.KCODE, ' ', S.MNUM, S.Y, S.Y * 105 / 100, S.Y * 95 / 100)")
               .arg(months.join(QStringLiteral(" UNION ALL "))));
}

// The kind is needed because the same code means different accounts: 6180 is depreciation in the
// general-business book and a taxed management fee in the real-estate one.
int fnSampleTaxCode(int kind, const QString& kcode)
{
    static const std::map<int, QStringList> sales{{kSampleIppan, {"4110", "4120"}},
                                                  {kSampleFudosan, {"4120", "4130"}},
                                                  {kSampleNougyou, {"4110", "4120"}}};
    static const std::map<int, QStringList> purchases{{kSampleIppan, {"5210", "6190", "6191", "5521", "5701"}},
                                                      {kSampleFudosan, {"6180"}},
                                                      {kSampleNougyou, {"6140", "6199"}}};
    // An unknown kind finds no list, so all its accounts end up with 910.
    const auto in = [&](const std::map<int, QStringList>& m) {
        const auto i = m.find(kind);
        return i != m.end() && i->second.contains(kcode);
    };
    return in(sales) ? 110 : in(purchases) ? 310 : 910;
}

// A quarter has four periods, three months and a settlement. Period 5 is April, period 8 is 30
// June and period 16 is 31 December; the fiscal year is taken as the calendar year.
TDateTime fnSampleEntryDate(int fiscalYear, int period, int day)
{
    if (period < 1 || period > 16)
        throw std::invalid_argument("a sample entry outside periods 1 to 16");
    const int quarter = (period - 1) / 4;
    const int inQuarter = (period - 1) % 4;
    if (inQuarter == 3) {
        // A settlement entry: the last day of the quarter's last month.
        const QDate end(fiscalYear, quarter * 3 + 3, 1);
        return TDateTime::encodeDate(fiscalYear, end.month(), end.daysInMonth());
    }
    const QDate first(fiscalYear, quarter * 3 + inQuarter + 1, 1);
    // The day is brought into the month: 31 in period 2 of 2024 becomes 29 February, and 0 becomes
    // the first.
    return TDateTime::encodeDate(fiscalYear, first.month(), std::min(std::max(day, 1), first.daysInMonth()));
}

std::vector<TSampleJournalEntry> fnSampleOfficeJournal(int kind)
{
    return fnSampleOfficeJournal(kind, fnSampleOfficeBook(kind).Entries);
}

std::vector<TSampleJournalEntry> fnSampleOfficeJournal(int kind, const std::vector<TSampleEntry>& entries)
{
    const TSampleBook book = fnSampleOfficeBook(kind);
    std::vector<TSampleJournalEntry> out;
    int n = 0;
    for (const TSampleEntry& e : entries) {
        TSampleJournalEntry j;
        j.Period = e.period;
        // Spreads the entries over the month: 3, 10, 17, 24, 6 and so on. The result lies between
        // 3 and 27, so it exists in any month. The parts of a split entry share their day, and
        // settlement periods ignore it.
        j.Day = 3 + (n++ * 7) % 25;
        j.Debit = latin(e.debit);
        j.Credit = latin(e.credit);
        j.Amount = e.amount;
        const TSampleLine* d = lineOf(book, j.Debit);
        const TSampleLine* c = lineOf(book, j.Credit);
        // The text joins both account names, each cut at its first full-width space: software
        // bought for cash reads ソフトウェア／現金. An unknown account leaves the text empty here and is
        // refused when the journal is written.
        if (d && c)
            j.Text = QString::fromUtf8(d->name).section(QChar(u'　'), 0, 0) + QChar(u'／')
                     + QString::fromUtf8(c->name).section(QChar(u'　'), 0, 0);
        for (const TSampleJournalEntry& p : refine(kind, j))
            out.push_back(p);
    }
    return out;
}

TSampleBook fnSampleOfficeBook(int kind)
{
    switch (kind) {
    case kSampleIppan: {
        // A copy on purpose: the lines added and the capital raised below must not reach the
        // static base book.
        TSampleBook book = fnIppanSampleBook();
        const TSampleBook& more = ippanAdditions();
        book.Lines.insert(book.Lines.end(), more.Lines.begin(), more.Lines.end());
        book.Entries.insert(book.Entries.end(), more.Entries.begin(), more.Entries.end());
        // The added assets' book values belong to the owner's capital.
        const auto [debit, credit] = fnSampleOpeningSides(more.Lines);
        // Raises the capital by the added opening value of 1,020,000, from 759,375 to 1,779,375,
        // so that both opening sides stand at 1,899,375.
        for (TSampleLine& l : book.Lines)
            if (QString::fromLatin1(l.kcode) == u"2310")
                l.opening += debit - credit;
        return book;
    }
    case kSampleFudosan:
        return fnFudosanSampleBook();
    case kSampleNougyou:
        return fnNougyouSampleBook();
    default:
        throw std::invalid_argument("no sample data set of income kind " + std::to_string(kind));
    }
}

// Expects a freshly created database. Everything runs in one transaction with a single commit at
// the end, so an exception on the way leaves the data set uncommitted.
void pcFillSampleDataSet(TIBDatabase& db, const TSampleDataSetDef& def)
{
    TIBTransaction tr(&db);
    TSampleDataWriter w(db, tr);
    // The office's books are kept so that they read without tax too: the
    // balance sheet has the suspense tax accounts the tax stands on then.
    TSampleBook book = fnSampleOfficeBook(def.Kind);
    // Both lines open at 0 and leave the opening balance as it is. Their names must match the two
    // that sampleOfficeMasters looks for, or their ACCDEF2 rows are not written.
    book.Lines.push_back({94, "1100", 18, "仮払消費税", "1250", 1, 0});
    book.Lines.push_back({95, "2100", 8, "仮受消費税", "2180", 3, 0});
    // Built before anything is written, because the masters need it to know which sub-accounts and
    // departments require a balance row.
    const std::vector<TSampleJournalEntry> journal = fnSampleOfficeJournal(def.Kind);
    // The lines with their opening balances; the period totals come from
    // the journal alone.
    auto lines = [&] {
        pcSampleMasters(w);
        for (const TSampleLine& l : book.Lines)
            pcSampleLine(w, l);
        // Has to follow the lines, since it updates the account rows they insert.
        sampleOfficeMasters(w, def.Kind, book, journal);
    };
    switch (def.Kind) {
    case kSampleIppan:
        definition(w, def, "山田商店", "山田 太郎", 1);
        lines();
        // No direct journal rows here: sampleOfficeJournal books the reduced-rate sales and
        // purchases, and these rows would add them a second time.
        pcIppanSampleTables(w, false);
        ippanAdditionalAssets(w);
        break;
    case kSampleFudosan:
        definition(w, def, "山田不動産", "山田 一郎", 0);
        lines();
        pcFudosanSampleTables(w);
        fudosanAdditions(w);
        break;
    case kSampleNougyou:
        definition(w, def, "やまだ農園", "山田 次郎", 0);
        lines();
        pcNougyouSampleTables(w);
        break;
    default:
        throw std::invalid_argument("no sample data set of income kind " + std::to_string(def.Kind));
    }
    // The year must be that of the first and last day set in definition(), or the entries would
    // lie outside the data set's fiscal year.
    sampleOfficeJournal(w, def.Kind, book, journal, 2024);
    pcSampleBudgets(w);
    w.Commit();
}

// live is the sum of the counters kept in SISETUMST; total adds the entries flagged as deleted, so
// it is at least as large as live.
void pcSampleJournalCounts(const QString& dataSet, int32_t& live, int32_t& total)
{
    TSampleSession c(dataSet);
    live = c.scalar(QStringLiteral("SELECT COALESCE(SUM(SIWAKECOUNT), 0) FROM SISETUMST"));
    // An entry has a debit row and a credit row; taking the debit rows alone counts it once.
    total = live + c.scalar(QStringLiteral("SELECT COUNT(REC) FROM SIWAKE WHERE DELFLG IN (1,2) AND TAISHAKU=1"));
    c.commit();
}
