// The agricultural statements IO class.

#include "statements/z5ComKojinKessansyoNougyou.h"

#include "statements/z5ComKojinKessansyoCommon.h"

#include "common/uAccFunction.h"
#include "common/uAccRecord.h"

#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"

#include <algorithm>

using namespace KessansyoSql;

namespace {

const QString SelectTag = QStringLiteral("TKojinKessansyoIO.SelectNougyou");
const QString UpdateTag = QStringLiteral("TKojinKessansyoIO.UpdateNougyou");

// The sales items in the order they are read, with their REC base in the
// table (the crop total "NOUSANKEI" is row 301).
constexpr const char* ItemTahata = "TAHATA";
// These keys serve both the WHERE ITEM=:ITEM lookup in selectSales and the ITEM column written by
// updateSales. If a text changes, rows stored under the old one are not found on load, and the
// next save deletes them with the rest of AO_SYUNYU.
constexpr const char* ItemKajyu = "KAJYU";
constexpr const char* ItemTokusyu = "TOKUSYU";
constexpr const char* ItemNousanKei = "NOUSANKEI";
constexpr const char* ItemTikusan = "TIKUSAN";

// A stored total row named for the operator, with the text it carried (the
// label of a row the writer meant as a detail row, whose amount is replaced).
QString storedRowName(const QString& row, const QString& text)
{
    const QString t = text.trimmed();
    // With the text " 受取地代 " the result is the row name followed by 「受取地代」; with blank text it is
    // the row name alone. The two-argument arg() fills both places in one pass, so a "%1" typed
    // into the text is not replaced in turn.
    return t.isEmpty() ? row : QStringLiteral("%1「%2」").arg(row, t);
}

} // namespace

// ---------------------------------------------------------------------------
// Loading

TNougyouKessansyoIO::TNougyouKessansyoIO() = default;

int32_t TNougyouKessansyoIO::SelectRecord(int32_t AKaikeiRendo)
{
    // The load steps assign just the rows they find, so the record must be cleared first or rows
    // of an earlier load would show through. GokeiKeisan comes last because it needs the detail
    // lines and the depreciation lists, and because the stored totals noted while loading are
    // compared with the totals it works out.
    InitRecord(&FKessansyoRec);
    return LoadStatement(SelectTag, [&] {
        SelectNougyou(AKaikeiRendo);
        GokeiKeisan();
    });
}

// Loads the record table by table, reusing one query object. The order matters at the end:
// balances are laid on the lines first, then lines with just an opening amount are cleared, and
// the EXTERKS lines are applied last, over that result. No totals are computed here; SelectRecord
// does that afterwards.
void TNougyouKessansyoIO::SelectNougyou(int32_t AKaikeiRendo)
{
    TNougyouKessansyoRec& R = FKessansyoRec;
    selectHead();
    pcSetStatementPeriod(R, 1);
    selectSales();
    selectInventories();
    selectLabour();
    SelectGenkaSyokyaku();
    selectGrowing();
    selectPayees();
    SetBalanceLines();
    pcClearOpeningOnlyLines(R.BS_Sisan, R.BS_Fusai);
    selectLines(AKaikeiRendo);
}

void TNougyouKessansyoIO::selectHead()
{
    TNougyouKessansyoRec& R = FKessansyoRec;
    TIBSQL& q = *FIBSQL1;
    // The shared helper runs the query for the statement head and calls back for the columns that
    // belong to this statement. The lambda reads through the same q, so it depends on the helper's
    // row still being the current one.
    pcSelectSinkokuHead(q, R, false, [&] {
        // This code is loaded and written back, but it does not choose the rate in GokeiKeisan,
        // which applies one rate to every kind. HASUU, read next, does take part there: it is
        // handed to the limit calculation.
        R.HikiatekuriireGendoGyosyu = F(q, "GYOUSHUKUBUN").AsInteger();
        R.HikiatekuriireGendoHasuu = F(q, "HASUU").AsInteger();
        R.KasidaoreKuriire[1] = F(q, "KURIIRE1").AsCurrency();
        R.KasidaoreKuriire[2] = F(q, "KURIIRE2").AsCurrency();
        // Entries 3 and 5 hold their stored values just until GokeiKeisan runs: 3 is worked out
        // again from entry 2, and 5 as entry 1 plus entry 4. Entries 1, 2 and 4 are the inputs and
        // stay as read.
        R.KasidaoreKuriire[3] = F(q, "KURIIRE3").AsCurrency();
        R.KasidaoreKuriire[4] = F(q, "KURIIRE4").AsCurrency();
        R.KasidaoreKuriire[5] = F(q, "KURIIRE5").AsCurrency();
        R.TokubetuKoujyoGakuSentaku = F(q, "KOUJOKUBUN").AsInteger();
        R.AoTokubetuKoujyo[1].Koujyo6 = F(q, "KOUJO6").AsCurrency();
        R.AoTokubetuKoujyo[1].Koujyo7 = F(q, "KOUJO7").AsCurrency();
        R.TokureiKihgaku = F(q, "FUSAIRISI").AsCurrency();
    });
}

// Reads the five item groups with one prepared statement, changing the ITEM parameter between
// runs. The capacities 6, 3, 3, 1 and 3 match the row counts that updateSales writes, so the two
// have to be changed together.
void TNougyouKessansyoIO::selectSales()
{
    TNougyouKessansyoRec& R = FKessansyoRec;
    TIBSQL& q = *FIBSQL1;
    Prepare(q, {QStringLiteral("SELECT REC,ITEM,KUBUN1,KUBUN2,MENSEKI,SYUUKAKURYO,KISHU_SURYO,KISHU_KINGAKU,HANBAIGAKU,"
                               "KAJISYOHIGAKU,"),
                QStringLiteral("KIMATU_SURYO,KIMATU_KINGAKU FROM AO_SYUNYU"), QStringLiteral("WHERE ITEM=:ITEM"),
                QStringLiteral("ORDER BY REC")});
    auto read = [&](const char* item, auto& rows, int32_t capacity) {
        P(q, "ITEM").SetAsString(QString::fromLatin1(item));
        q.ExecQuery();
        const bool total = qstrcmp(item, ItemNousanKei) == 0;
        int32_t count = 0;
        for (; !q.Eof(); q.Next()) {
            // Rows are filled by their place in the result and not by REC, because REC carries a
            // base per item. For KAJYU the stored numbers 101, 102 and 103 become rows 1, 2 and 3.
            // ORDER BY REC is therefore what gives a line its place.
            TSyunyuKingakuRec& s = rows[NextRow("AO_SYUNYU", count, capacity)];
            s.Menseki = F(q, "MENSEKI").AsCurrency();
            if (total)
                continue;  // the crop total keeps only its area; the rest is computed
            s.Kubun1 = F(q, "KUBUN1").AsString();
            s.Kubun2 = F(q, "KUBUN2").AsString();
            s.Syuukakuryo = F(q, "SYUUKAKURYO").AsCurrency();
            s.Kishu_Suryo = F(q, "KISHU_SURYO").AsCurrency();
            s.Kishu_Kingaku = F(q, "KISHU_KINGAKU").AsCurrency();
            s.Hanbaigaku = F(q, "HANBAIGAKU").AsCurrency();
            s.Kajisyohigaku = F(q, "KAJISYOHIGAKU").AsCurrency();
            s.Kimatu_Suryo = F(q, "KIMATU_SURYO").AsCurrency();
            s.Kimatu_Kingaku = F(q, "KIMATU_KINGAKU").AsCurrency();
        }
        // The cursor is closed before the next item sets its parameter and runs the same statement
        // again.
        q.Close();
    };
    read(ItemTahata, R.Syunyu_Tahata, 6);
    read(ItemKajyu, R.Syunyu_Kajyu, 3);
    read(ItemTokusyu, R.Syunyu_Tokusyu, 3);
    read(ItemNousanKei, R.Syunyu_NousanKei, 1);
    read(ItemTikusan, R.Syunyu_Tikusan, 3);

    Open(q, {QStringLiteral("SELECT REC,KUBUN,KINGAKU FROM AO_SYUNYU_ZASHUU"), QStringLiteral("ORDER BY REC")});
    // Row 4 is the total of rows 1 to 3, computed again: a fourth row read is
    // kept apart (its text does not become the total's) and compared with
    // that total.
    int32_t count = 0;
    for (; !q.Eof(); q.Next()) {
        const int32_t row = NextRow("AO_SYUNYU_ZASHUU", count, 4);
        TSyunyuKingakuZassyuRec stored;
        // The reference sends a fourth row into a local that lasts for one pass of the loop, so
        // the same field assignments serve both cases without touching Syunyu_Zassyu[4]. The
        // comparison lambda captures this and not the total's value, since at this point
        // GokeiKeisan has not filled row 4 yet.
        TSyunyuKingakuZassyuRec& z = row == 4 ? stored : R.Syunyu_Zassyu[row];
        z.Kubun = F(q, "KUBUN").AsString();
        // Whole yen: the fraction is dropped, the amount keeps its 64 bits.
        z.Kingaku = F(q, "KINGAKU").AsCurrency().rounded(platform::RoundMode::Truncate);
        if (row == 4)
            AddStoredTotal({storedRowName(QStringLiteral("雑収入の内訳の合計行（4行目）"), stored.Kubun),
                            {stored.Kingaku},
                            [this] { return std::vector<Currency>{FKessansyoRec.Syunyu_Zassyu[4].Kingaku}; }});
    }
    q.Close();
}

void TNougyouKessansyoIO::selectInventories()
{
    TNougyouKessansyoRec& R = FKessansyoRec;
    TIBSQL& q = *FIBSQL1;
    Prepare(q, {QStringLiteral("SELECT REC,ITEM,KUBUN,KISHU_SURYO,KISHU_TANI,KISHU_KINGAKU,KIMATU_SURYO,KIMATU_TANI,"
                               "KIMATU_KINGAKU FROM AO_NOUSANBUTUIGAI"),
                QStringLiteral("WHERE ITEM=:ITEM"), QStringLiteral("ORDER BY REC")});
    // Works as in selectSales: rows take their place from the REC order within one ITEM, so
    // SYUBYOU rows stored as 201 and 202 become rows 1 and 2. No total is expected in this table;
    // Tanaorosi_Gokei comes from GokeiKeisan alone.
    auto read = [&](const char* item, auto& rows, int32_t capacity) {
        P(q, "ITEM").SetAsString(QString::fromLatin1(item));
        q.ExecQuery();
        int32_t count = 0;
        for (; !q.Eof(); q.Next()) {
            TNousanIgaiTanaorosiRec& t = rows[NextRow("AO_NOUSANBUTUIGAI", count, capacity)];
            t.Kubun = F(q, "KUBUN").AsString();
            t.Kishu_Suryo = F(q, "KISHU_SURYO").AsCurrency();
            t.Kishu_Tani = F(q, "KISHU_TANI").AsString();
            t.Kishu_Kingaku = F(q, "KISHU_KINGAKU").AsCurrency();
            t.Kimatu_Suryo = F(q, "KIMATU_SURYO").AsCurrency();
            t.Kimatu_Tani = F(q, "KIMATU_TANI").AsString();
            t.Kimatu_Kingaku = F(q, "KIMATU_KINGAKU").AsCurrency();
        }
        q.Close();
    };
    read("MISYUKAKU", R.Tanaorosi_Misyukaku, 5);
    read("HANBAI", R.Tanaorosi_Hanbai, 5);
    read("SYUBYOU", R.Tanaorosi_Syubyou, 8);
    read("SONOTA", R.Tanaorosi_Sonota, 3);
}

void TNougyouKessansyoIO::selectLabour()
{
    TNougyouKessansyoRec& R = FKessansyoRec;
    TIBSQL& q = *FIBSQL1;
    Open(q, {QStringLiteral("SELECT REC,SIMEI,NISUU,SIKYU_GENKIN,SIKYU_GENBUTU,SIKYU_GOKEI,GENSENZEIGAKU FROM AO_YATOININHI"),
             QStringLiteral("ORDER BY REC")});
    // Row 5 of both breakdowns is their total, computed again from rows 1 to
    // 4: a stored row 5 is compared with that total. A row beyond it fails
    // the load, as its amounts would be lost.
    for (; !q.Eof(); q.Next()) {
        // Here REC itself is the row number, unlike in the sales table. A gap therefore stays a
        // gap: with just REC 1 and 3 stored, row 2 keeps its cleared values. Should two rows carry
        // the same REC, the later one read replaces the earlier.
        const int32_t rec = TableRow("AO_YATOININHI", F(q, "REC").AsInteger(), 1, 5);
        TYatoininhiRec stored;
        TYatoininhiRec& y = rec == 5 ? stored : R.Yatoininhi[rec];
        y.Simei = F(q, "SIMEI").AsString();
        y.Nisuu = F(q, "NISUU").AsInteger();
        y.Sikyu_Genkin = F(q, "SIKYU_GENKIN").AsCurrency();
        y.Sikyu_Genbutu = F(q, "SIKYU_GENBUTU").AsCurrency();
        y.Sikyu_Gokei = F(q, "SIKYU_GOKEI").AsCurrency();
        y.GensenZeigaku = F(q, "GENSENZEIGAKU").AsCurrency();
        if (rec == 5) {
            // The total of payments is not compared: writers need not store it.
            auto figures = [](const TYatoininhiRec& r) {
                // One function builds the list for the stored row and for the computed row, so the
                // figures are compared in the same order. The day count is turned into Currency to
                // fit in the same list as the amounts.
                return std::vector<Currency>{Currency::fromInt(r.Nisuu), r.Sikyu_Genkin, r.Sikyu_Genbutu,
                                             r.GensenZeigaku};
            };
            // The lambda takes figures by value because that local ends with this pass of the
            // loop, while the comparison is made later, when row 5 has been totalled.
            AddStoredTotal({QStringLiteral("雇人費の内訳の合計行（番号5）"), figures(stored),
                            [this, figures] { return figures(FKessansyoRec.Yatoininhi[5]); }});
        }
    }
    // The helper is given rows 1 to 4 as targets. A stored total arrives through the callback
    // instead, and is set against row 5, which pcKyuyoGokei fills from those four rows.
    pcSelectSenjyusya(q, fnFormRows(R.Senjyusya, 4), [&](const TSenjyusyaKyuyoRec& stored) {
        AddStoredTotal(fnSenjyusyaStoredTotal(stored, R.Senjyusya[5], 5));
    });
    q.Close();
}

void TNougyouKessansyoIO::selectGrowing()
{
    TNougyouKessansyoRec& R = FKessansyoRec;
    TIBSQL& q = *FIBSQL1;
    Open(q, {QStringLiteral("SELECT REC,MEISHOU1,MEISHOU2,SYUTOKUHIZUKE_YY,SYUTOKUHIZUKE_MM,SYUTOKUHIZUKE_DD,"
                            "ZENNENKURIKOSIGAKU,IKUSEI_SYUBYOUHI,"),
             QStringLiteral("IKUSEI_HIRYOUHI,IKUSEI_SYOKEI,IKUSEI_SYUNYUGAKU,IKUSEI_KASANGAKU,SYUTOKUGAKU,"
                            "YOKUNENKURIKOSIGAKU FROM AO_KAJYU"),
             QStringLiteral("ORDER BY REC")});
    // Row 3 is the total of rows 1 and 2, computed again: a stored row 3 is
    // kept apart (its names and date do not become the total's) and compared
    // with that total.
    auto figures = [](const TKajyuGyubaIkuseiRec& r) {
        // The eight amounts of a growing-cost row, derived ones included. Names and date parts are
        // left out, as a total has none of its own to compare.
        return std::vector<Currency>{r.ZennenKurikosigaku, r.Ikusei_Syubyouhi,  r.Ikusei_Hiryouhi,
                                     r.Ikusei_Syokei,      r.Ikusei_Syunyugaku, r.Ikusei_Kasangaku,
                                     r.Syutokugaku,        r.YokunenKurikosigaku};
    };
    for (; !q.Eof(); q.Next()) {
        const int32_t rec = TableRow("AO_KAJYU", F(q, "REC").AsInteger(), 1, 3);
        TKajyuGyubaIkuseiRec stored;
        // Rows 1 and 2 go straight into the record. Their subtotal, added amount and carry-forward
        // are read too, but GokeiKeisan derives them again from the other columns, so a stored
        // value that disagrees does not last beyond the load.
        TKajyuGyubaIkuseiRec& k = rec == 3 ? stored : R.Kajyu[rec];
        k.Meishou1 = F(q, "MEISHOU1").AsString();
        k.Meishou2 = F(q, "MEISHOU2").AsString();
        k.SyutokuHizuke_YY = F(q, "SYUTOKUHIZUKE_YY").AsString();
        k.SyutokuHizuke_MM = F(q, "SYUTOKUHIZUKE_MM").AsString();
        k.SyutokuHizuke_DD = F(q, "SYUTOKUHIZUKE_DD").AsString();
        k.ZennenKurikosigaku = F(q, "ZENNENKURIKOSIGAKU").AsCurrency();
        k.Ikusei_Syubyouhi = F(q, "IKUSEI_SYUBYOUHI").AsCurrency();
        k.Ikusei_Hiryouhi = F(q, "IKUSEI_HIRYOUHI").AsCurrency();
        k.Ikusei_Syokei = F(q, "IKUSEI_SYOKEI").AsCurrency();
        k.Ikusei_Syunyugaku = F(q, "IKUSEI_SYUNYUGAKU").AsCurrency();
        k.Ikusei_Kasangaku = F(q, "IKUSEI_KASANGAKU").AsCurrency();
        k.Syutokugaku = F(q, "SYUTOKUGAKU").AsCurrency();
        k.YokunenKurikosigaku = F(q, "YOKUNENKURIKOSIGAKU").AsCurrency();
        if (rec == 3)
            AddStoredTotal({storedRowName(QStringLiteral("果樹・牛馬等の育成費用の合計行（番号3）"), stored.Meishou1),
                            figures(stored), [this, figures] { return figures(FKessansyoRec.Kajyu[3]); }});
    }
    Open(q, {QStringLiteral("SELECT REC,KEISANHOUHOU FROM AO_KAJYU_KEISAN"), QStringLiteral("ORDER BY REC")});
    // The four texts are placed by REC, so a number missing from the table leaves its text as
    // InitRecord set it and does not move the others up.
    for (; !q.Eof(); q.Next())
        R.Kajyu_KeisanHouhou[TableRow("AO_KAJYU_KEISAN", F(q, "REC").AsInteger(), 1, 4)] =
            F(q, "KEISANHOUHOU").AsString();
    q.Close();
}

// Reads land rent, interest, tax accountants and notes. The row counts 2, 2, 2 and 10 are repeated
// in updatePayees; a larger count on one side alone would read rows that are not written, or write
// rows that are not read.
void TNougyouKessansyoIO::selectPayees()
{
    TNougyouKessansyoRec& R = FKessansyoRec;
    TIBSQL& q = *FIBSQL1;
    Open(q, {QStringLiteral("SELECT REC,JYUSHO1,JYUSHO2,KOSAKURYO,MENSEKI,SHIHARAIGAKU FROM AO_TIDAI_CHINSHAKU"),
             QStringLiteral("ORDER BY REC")});
    for (; !q.Eof(); q.Next()) {
        TJidaiChinsyakuRec& j = R.Jidai[TableRow("AO_TIDAI_CHINSHAKU", F(q, "REC").AsInteger(), 1, 2)];
        j.Jyusyo1 = F(q, "JYUSHO1").AsString();
        j.Jyusyo2 = F(q, "JYUSHO2").AsString();
        j.Kosakuryo = F(q, "KOSAKURYO").AsString();
        j.Menseki = F(q, "MENSEKI").AsCurrency();
        j.Siharaigaku = F(q, "SHIHARAIGAKU").AsCurrency();
    }
    pcSelectRisi(q, fnFormRows(R.Risi, 2));
    pcSelectZeirisi(q, fnFormRows(R.Zeirisi, 2));
    pcSelectNotes(q, fnFormRows(R.TokusyuJiko, 10));
    q.Close();
}

void TNougyouKessansyoIO::SetBalanceLines()
{
    TNougyouKessansyoRec& R = FKessansyoRec;
    // One set of slots serves the whole pass and is shared with the balance-sheet helper, so a
    // line claimed by an earlier balance row is still known when a later one arrives.
    TKessansyoLineSlots filled;
    ForEachBalanceLine([&](const TBALANCE& b) {
        const QString& G = b.KAMOKU.GROUPM1;
        const int32_t n = b.WSUBREC;
        auto setPL = [&](int32_t i, int32_t mode) {
            // The claim comes before the assignment because name and amount are replaced, not
            // added to: a second balance row on the same PL line would otherwise wipe out the
            // first without a trace.
            filled.Claim(&R.PL[i], G, n);
            R.PL[i].Kamoku = b.KAMOKU.KNAME;
            R.PL[i].Kingaku = fnTaisyakuKingaku(mode, b.KAMOKU.DAC, b.WNUM4);
        };
        // The balance-sheet helper gets the first try at every row, and a row it takes goes no
        // further. The group codes are compared as text, which orders them like numbers because
        // they are four digits long.
        if (pcSetBalanceSheetLine(b, filled, R.BS_Sisan, R.BS_Fusai)) {
            // A balance-sheet line.
        } else if (G >= u"4100" && G <= u"8400") {
            // Group, number of its detail lines, offset onto PL and signing mode.
            static const struct {
                const char16_t* group;
                int32_t count, offset, mode;
            } rules[] = {{u"4100", 3, 0, 0},  {u"5100", 1, 4, 0},  {u"5300", 1, 5, 1},
                         {u"6100", 23, 7, 0}, {u"6110", 1, 31, 0}, {u"6120", 1, 32, 1},
                         {u"6130", 1, 33, 1}, {u"7100", 3, 36, 0}, {u"7200", 4, 40, 0}};
            for (const auto& r : rules) {
                if (G == r.group) {
                    setPL(fnKessansyoLineIndex(G, n, r.count, r.offset), r.mode);
                    break;
                }
            }
        }
    });
}

void TNougyouKessansyoIO::selectLines(int32_t AKaikeiRendo)
{
    TNougyouKessansyoRec& R = FKessansyoRec;
    TIBSQL& q = *FIBSQL1;
    // Hand entry needs both conditions: the caller passes 0 and the record itself is marked with
    // Tegaki 1. With a nonzero AKaikeiRendo the marked record is still read as a linked one.
    // Tegaki must therefore be settled before this step runs.
    const bool hand = AKaikeiRendo == 0 && R.Tegaki == 1;
    static const struct {
        const char16_t* group;
        // These offsets have to equal those in SetBalanceLines, or a group's balances and its
        // EXTERKS lines would land on different PL lines. There is no line count here, so a
        // sub-number may reach a total: group 6100 with Sub 24 gives PL 31.
        int32_t offset;
    } plGroups[] = {{u"4100", 0},  {u"5100", 4},  {u"5300", 5},  {u"6100", 7},  {u"6110", 31},
                    {u"6120", 32}, {u"6130", 33}, {u"7100", 36}, {u"7200", 40}};
    pcSelectExterksLines(q, [&](const TExterksLine& l) {
        // The arrays refuse a line outside them; a line that names a total
        // only gets its Rec (its amount is computed again).
        if (pcSetExterksBalanceSheetLine(R.BS_Sisan, R.BS_Fusai, l, hand))
            return;
        for (const auto& p : plGroups) {
            if (l.Group == p.group) {
                pcSetExterksLine(R.PL[l.Sub + p.offset], l, hand);
                break;
            }
        }
    });
}

void TNougyouKessansyoIO::SelectGenkaSyokyaku()
{
    TNougyouKessansyoRec& R = FKessansyoRec;
    TSyokyakuList list;
    pcSelectSyokyakuList(*FIBSQL1, TSyokyakuTeiritu::All, false, list);
    // Eleven rows take the assets and row 12 is kept for the total. The lists are moved into the
    // members after this call, since a list that has been moved from can no longer fill the
    // schedule. GokeiKeisan later builds row 12 from those members, not from the eleven rows.
    pcSetSyokyakuSchedule(R.Syokyaku, 11, list, R.SyokyakuBessi, R.SyogakuSisanUtiwake);
    FGenkaSyokyakuRecA = std::move(list.Full);
    FSyogakuSisanRecA = std::move(list.Syogaku);
}

// ---------------------------------------------------------------------------
// Totals

void TNougyouKessansyoIO::GokeiKeisan()
{
    // Works in place on the loaded record. The blocks that add up rows set their totals to zero or
    // to a first value beforehand, so running it again after an edit does not count amounts twice.
    // Sales, inventories, labour and growing costs are totalled on their own; the PL lines are not
    // fed from them.
    TNougyouKessansyoRec& R = FKessansyoRec;

    // Sales.
    {
        TSyunyuKingakuRec& k = R.Syunyu_NousanKei[1];
        // Menseki is left out on purpose: the area of the crop total is a stored entry, read by
        // selectSales and written by updateSales, not a sum of the rows above it.
        k.Kishu_Kingaku = k.Hanbaigaku = k.Kajisyohigaku = k.Kimatu_Kingaku = Currency();
        auto add = [&](const auto& rows, int32_t count) {
            for (int32_t i = 1; i <= count; ++i) {
                k.Kishu_Kingaku += rows[i].Kishu_Kingaku;
                k.Hanbaigaku += rows[i].Hanbaigaku;
                k.Kajisyohigaku += rows[i].Kajisyohigaku;
                k.Kimatu_Kingaku += rows[i].Kimatu_Kingaku;
            }
        };
        add(R.Syunyu_Tahata, 6);
        add(R.Syunyu_Kajyu, 3);
        add(R.Syunyu_Tokusyu, 3);
        TSyunyuKingakuRec& g = R.Syunyu_Gokei[1];
        // The grand total starts from the crop total just computed and adds the three livestock
        // rows. Crop sales of 3,000,000 and livestock sales of 500,000 give 3,500,000. Inventory
        // amounts are not carried over to it.
        g.Hanbaigaku = k.Hanbaigaku;
        g.Kajisyohigaku = k.Kajisyohigaku;
        for (int32_t i = 1; i <= 3; ++i) {
            g.Hanbaigaku += R.Syunyu_Tikusan[i].Hanbaigaku;
            g.Kajisyohigaku += R.Syunyu_Tikusan[i].Kajisyohigaku;
        }
        R.Syunyu_Zassyu[4].Kingaku = R.Syunyu_Zassyu[1].Kingaku + R.Syunyu_Zassyu[2].Kingaku + R.Syunyu_Zassyu[3].Kingaku;
    }

    // Inventories other than produce (quantities of different units are
    // added as plain numbers, as the form does).
    {
        TNousanIgaiTanaorosiRec& t = R.Tanaorosi_Gokei[1];
        t.Kishu_Suryo = t.Kishu_Kingaku = t.Kimatu_Suryo = t.Kimatu_Kingaku = Currency();
        auto add = [&](const auto& rows, int32_t count) {
            for (int32_t i = 1; i <= count; ++i) {
                t.Kishu_Suryo += rows[i].Kishu_Suryo;
                t.Kishu_Kingaku += rows[i].Kishu_Kingaku;
                t.Kimatu_Suryo += rows[i].Kimatu_Suryo;
                t.Kimatu_Kingaku += rows[i].Kimatu_Kingaku;
            }
        };
        add(R.Tanaorosi_Misyukaku, 5);
        add(R.Tanaorosi_Hanbai, 5);
        add(R.Tanaorosi_Syubyou, 8);
        add(R.Tanaorosi_Sonota, 3);
    }

    // Hired labour and family employees: row 5 is the total of rows 1 to 4.
    {
        TYatoininhiRec& t = R.Yatoininhi[5];
        t.Nisuu = 0;
        t.Sikyu_Genkin = t.Sikyu_Genbutu = t.Sikyu_Gokei = t.GensenZeigaku = Currency();
        for (int32_t i = 1; i <= 4; ++i) {
            TYatoininhiRec& y = R.Yatoininhi[i];
            // The row's own total is renewed before it is added to row 5, so a changed cash amount
            // reaches both. With 800,000 in cash and 50,000 in kind the row shows 850,000,
            // whatever the table held.
            y.Sikyu_Gokei = y.Sikyu_Genkin + y.Sikyu_Genbutu;
            t.Nisuu += y.Nisuu;
            t.Sikyu_Genkin += y.Sikyu_Genkin;
            t.Sikyu_Genbutu += y.Sikyu_Genbutu;
            t.Sikyu_Gokei += y.Sikyu_Gokei;
            t.GensenZeigaku += y.GensenZeigaku;
        }
    }
    pcKyuyoGokei(R.Senjyusya, 4);

    pcSyokyakuTotalRow(R.Syokyaku[12], FGenkaSyokyakuRecA, FSyogakuSisanRecA);

    // Growing costs: row 3 is the total of rows 1 and 2.
    {
        TKajyuGyubaIkuseiRec& t = R.Kajyu[3];
        t.ZennenKurikosigaku = t.Ikusei_Syubyouhi = t.Ikusei_Hiryouhi = t.Ikusei_Syokei = t.Ikusei_Syunyugaku =
            t.Ikusei_Kasangaku = t.Syutokugaku = t.YokunenKurikosigaku = Currency();
        for (int32_t i = 1; i <= 2; ++i) {
            TKajyuGyubaIkuseiRec& k = R.Kajyu[i];
            // The three formulas build on each other and must stay in this order. Costs of 100,000
            // and 40,000 give a subtotal of 140,000; less 20,000 of income, 120,000 is added; with
            // 300,000 brought forward and 250,000 taken out as acquired, 170,000 is carried to
            // next year.
            k.Ikusei_Syokei = k.Ikusei_Syubyouhi + k.Ikusei_Hiryouhi;
            k.Ikusei_Kasangaku = k.Ikusei_Syokei - k.Ikusei_Syunyugaku;
            k.YokunenKurikosigaku = k.ZennenKurikosigaku + k.Ikusei_Kasangaku - k.Syutokugaku;
            t.ZennenKurikosigaku += k.ZennenKurikosigaku;
            t.Ikusei_Syubyouhi += k.Ikusei_Syubyouhi;
            t.Ikusei_Hiryouhi += k.Ikusei_Hiryouhi;
            t.Ikusei_Syokei += k.Ikusei_Syokei;
            t.Ikusei_Syunyugaku += k.Ikusei_Syunyugaku;
            t.Ikusei_Kasangaku += k.Ikusei_Kasangaku;
            t.Syutokugaku += k.Syutokugaku;
            t.YokunenKurikosigaku += k.YokunenKurikosigaku;
        }
    }

    // Income statement.
    auto& PL = R.PL;
    // Both ends are included, and a fresh Currency starts at zero. The ranges used below stop
    // short of total lines, so no total is counted into another by way of this helper.
    auto sum = [&](int32_t from, int32_t to) {
        Currency s;
        for (int32_t i = from; i <= to; ++i)
            s += PL[i].Kingaku;
        return s;
    };
    PL[4].Kingaku = sum(1, 3);
    PL[7].Kingaku = PL[4].Kingaku - PL[5].Kingaku + PL[6].Kingaku;
    PL[31].Kingaku = sum(8, 30);
    PL[35].Kingaku = PL[31].Kingaku + PL[32].Kingaku - PL[33].Kingaku - PL[34].Kingaku;
    PL[36].Kingaku = PL[7].Kingaku - PL[35].Kingaku;
    PL[40].Kingaku = sum(37, 39);
    PL[45].Kingaku = sum(41, 44);
    // The income before the special deduction. Both the deduction and the balance sheet further
    // down start from this line, so it has to be final before they run.
    PL[46].Kingaku = PL[36].Kingaku + PL[40].Kingaku - PL[45].Kingaku;
    PL[48].Kingaku = PL[46].Kingaku - PL[47].Kingaku;

    // Bad-debt provision: the collective limit is 5.5 % whatever the kind of
    // business.
    R.KasidaoreKuriire[3] = fnHikiateGendo(R.KasidaoreKuriire[2], 55, R.HikiatekuriireGendoHasuu);
    // Entry 3 is a limit and is not part of this sum; the total is made of entries 1 and 4.
    R.KasidaoreKuriire[5] = R.KasidaoreKuriire[1] + R.KasidaoreKuriire[4];

    // Blue-return special deduction: the real-estate income (Koujyo6) takes
    // the limit first.
    pcTokubetuKoujyo(R.AoTokubetuKoujyo[1], PL[46].Kingaku, R.TokubetuKoujyoGakuSentaku, PL[47].Kingaku);
    PL[48].Kingaku = PL[46].Kingaku - PL[47].Kingaku;

    // Balance sheet.
    R.BS_Fusai[24].Kingaku2 = PL[46].Kingaku;
    pcTaisyakuGokei(R.BS_Sisan, R.BS_Fusai);
}

// ---------------------------------------------------------------------------
// Write-back

int32_t TNougyouKessansyoIO::UpdateRecord()
{
    const TNougyouKessansyoRec& R = FKessansyoRec;
    // The write steps take derived columns such as SIKYU_GOKEI from the record as they stand, so
    // GokeiKeisan has to run after the last edit and before this call. Tegaki decides what happens
    // to the EXTERKS amounts.
    return StoreStatement(UpdateTag, R, TGyousyuColumn::Gyousyu, [&] { UpdateNougyou(R.Tegaki); });
}

void TNougyouKessansyoIO::UpdateNougyou(int32_t ATegaki)
{
    // The steps mostly empty a table and insert its rows again from the record, sharing one query
    // object. A failure between the two would leave a table empty, so they have to succeed or be
    // undone together, inside StoreStatement.
    TIBSQL& q = *FIBSQL1;
    pcUpdateAccDef1(q, FKessansyoRec, TGyousyuColumn::Gyousyu);
    updateHead(q);
    updateSales(q);
    updateInventories(q);
    updateLabour(q);
    updateGrowing(q);
    updatePayees(q);
    updateLines(q, ATegaki);
    q.Close();
}

void TNougyouKessansyoIO::updateHead(TIBSQL& q)
{
    const TNougyouKessansyoRec& R = FKessansyoRec;
    // Mirrors selectHead column by column. The array goes over whole, so the computed entries 3
    // and 5 are stored next to the inputs. A field added on one side needs its partner on the
    // other.
    TSinkokuHeadValues v;
    v.Gyousyukubun = R.HikiatekuriireGendoGyosyu;
    v.Kuriire = R.KasidaoreKuriire;
    v.Hasuu = R.HikiatekuriireGendoHasuu;
    v.Koujokubun = R.TokubetuKoujyoGakuSentaku;
    v.Koujo6 = R.AoTokubetuKoujyo[1].Koujyo6;
    v.Koujo7 = R.AoTokubetuKoujyo[1].Koujyo7;
    v.Fusairisi = R.TokureiKihgaku;
    pcUpdateSinkokuHead(q, R, v);
}

void TNougyouKessansyoIO::updateSales(TIBSQL& q)
{
    const TNougyouKessansyoRec& R = FKessansyoRec;
    // Sales, every row slot of every item.
    Open(q, {QStringLiteral("DELETE FROM AO_SYUNYU")});
    Prepare(q, {QStringLiteral("INSERT INTO AO_SYUNYU(REC,ITEM,KUBUN1,KUBUN2,MENSEKI,SYUUKAKURYO,KISHU_SURYO,"
                               "KISHU_KINGAKU,HANBAIGAKU,KAJISYOHIGAKU,"),
                QStringLiteral("KIMATU_SURYO,KIMATU_KINGAKU)"),
                QStringLiteral("VALUES(:REC,:ITEM,:KUBUN1,:KUBUN2,:MENSEKI,:SYUUKAKURYO,:KISHU_SURYO,:KISHU_KINGAKU,"
                               ":HANBAIGAKU,:KAJISYOHIGAKU,"),
                QStringLiteral(":KIMATU_SURYO,:KIMATU_KINGAKU)")});
    auto sales = [&](const char* item, const auto& rows, int32_t count, int32_t base) {
        for (int32_t i = 1; i <= count; ++i) {
            const TSyunyuKingakuRec& s = rows[i];
            // The base keeps the numbers of the items apart within the one table: KAJYU row 2 is
            // stored as 102 and TIKUSAN row 3 as 403. Blank rows are written as well, because
            // selectSales counts rows by position; leaving out an empty row 2 would move row 3 up
            // on the next load.
            P(q, "REC").SetAsInteger(base + i);
            P(q, "ITEM").SetAsString(QString::fromLatin1(item));
            P(q, "KUBUN1").SetAsString(s.Kubun1);
            P(q, "KUBUN2").SetAsString(s.Kubun2);
            P(q, "MENSEKI").SetAsCurrency(s.Menseki);
            P(q, "SYUUKAKURYO").SetAsCurrency(s.Syuukakuryo);
            P(q, "KISHU_SURYO").SetAsCurrency(s.Kishu_Suryo);
            P(q, "KISHU_KINGAKU").SetAsCurrency(s.Kishu_Kingaku);
            P(q, "HANBAIGAKU").SetAsCurrency(s.Hanbaigaku);
            P(q, "KAJISYOHIGAKU").SetAsCurrency(s.Kajisyohigaku);
            P(q, "KIMATU_SURYO").SetAsCurrency(s.Kimatu_Suryo);
            P(q, "KIMATU_KINGAKU").SetAsCurrency(s.Kimatu_Kingaku);
            q.ExecQuery();
        }
    };
    sales(ItemTahata, R.Syunyu_Tahata, 6, 0);
    sales(ItemKajyu, R.Syunyu_Kajyu, 3, 100);
    sales(ItemTokusyu, R.Syunyu_Tokusyu, 3, 200);
    {
        // The crop total keeps only its area; its amounts are computed.
        TOneBased<TSyunyuKingakuRec, 1> total;
        total[1].Menseki = R.Syunyu_NousanKei[1].Menseki;
        sales(ItemNousanKei, total, 1, 300);
    }
    sales(ItemTikusan, R.Syunyu_Tikusan, 3, 400);

    Open(q, {QStringLiteral("DELETE FROM AO_SYUNYU_ZASHUU")});
    Prepare(q, {QStringLiteral("INSERT INTO AO_SYUNYU_ZASHUU(REC,KUBUN,KINGAKU)"),
                QStringLiteral("VALUES(:REC,:KUBUN,:KINGAKU)")});
    // Row 4, the total, is not stored. After a save by this code the next load finds three rows
    // and has no stored total to compare.
    for (int32_t i = 1; i <= 3; ++i) {
        P(q, "REC").SetAsInteger(i);
        P(q, "KUBUN").SetAsString(R.Syunyu_Zassyu[i].Kubun);
        P(q, "KINGAKU").SetAsCurrency(R.Syunyu_Zassyu[i].Kingaku);
        q.ExecQuery();
    }
}

void TNougyouKessansyoIO::updateInventories(TIBSQL& q)
{
    const TNougyouKessansyoRec& R = FKessansyoRec;
    Open(q, {QStringLiteral("DELETE FROM AO_NOUSANBUTUIGAI")});
    Prepare(q, {QStringLiteral("INSERT INTO AO_NOUSANBUTUIGAI(REC,ITEM,KUBUN,KISHU_SURYO,KISHU_TANI,KISHU_KINGAKU,"
                               "KIMATU_SURYO,KIMATU_TANI,KIMATU_KINGAKU)"),
                QStringLiteral("VALUES(:REC,:ITEM,:KUBUN,:KISHU_SURYO,:KISHU_TANI,:KISHU_KINGAKU,:KIMATU_SURYO,"
                               ":KIMATU_TANI,:KIMATU_KINGAKU)")});
    // Numbers rows as updateSales does, with a base per item: SONOTA row 1 is stored as 301. Blank
    // rows are kept for the same reason, as selectInventories also goes by position.
    auto inventory = [&](const char* item, const auto& rows, int32_t count, int32_t base) {
        for (int32_t i = 1; i <= count; ++i) {
            const TNousanIgaiTanaorosiRec& t = rows[i];
            P(q, "REC").SetAsInteger(base + i);
            P(q, "ITEM").SetAsString(QString::fromLatin1(item));
            P(q, "KUBUN").SetAsString(t.Kubun);
            P(q, "KISHU_SURYO").SetAsCurrency(t.Kishu_Suryo);
            P(q, "KISHU_TANI").SetAsString(t.Kishu_Tani);
            P(q, "KISHU_KINGAKU").SetAsCurrency(t.Kishu_Kingaku);
            P(q, "KIMATU_SURYO").SetAsCurrency(t.Kimatu_Suryo);
            P(q, "KIMATU_TANI").SetAsString(t.Kimatu_Tani);
            P(q, "KIMATU_KINGAKU").SetAsCurrency(t.Kimatu_Kingaku);
            q.ExecQuery();
        }
    };
    inventory("MISYUKAKU", R.Tanaorosi_Misyukaku, 5, 0);
    inventory("HANBAI", R.Tanaorosi_Hanbai, 5, 100);
    inventory("SYUBYOU", R.Tanaorosi_Syubyou, 8, 200);
    inventory("SONOTA", R.Tanaorosi_Sonota, 3, 300);
}

void TNougyouKessansyoIO::updateLabour(TIBSQL& q)
{
    const TNougyouKessansyoRec& R = FKessansyoRec;
    Open(q, {QStringLiteral("DELETE FROM AO_YATOININHI")});
    Prepare(q, {QStringLiteral("INSERT INTO AO_YATOININHI(REC,SIMEI,NISUU,SIKYU_GENKIN,SIKYU_GENBUTU,SIKYU_GOKEI,GENSENZEIGAKU)"),
                QStringLiteral("VALUES(:REC,:SIMEI,:NISUU,:SIKYU_GENKIN,:SIKYU_GENBUTU,:SIKYU_GOKEI,:GENSENZEIGAKU)")});
    // Stops before row 5, which the next load computes from these four. REC is the plain row
    // number here, with no base, as selectLabour expects.
    for (int32_t i = 1; i <= 4; ++i) {
        const TYatoininhiRec& y = R.Yatoininhi[i];
        P(q, "REC").SetAsInteger(i);
        P(q, "SIMEI").SetAsString(y.Simei);
        P(q, "NISUU").SetAsInteger(y.Nisuu);
        P(q, "SIKYU_GENKIN").SetAsCurrency(y.Sikyu_Genkin);
        P(q, "SIKYU_GENBUTU").SetAsCurrency(y.Sikyu_Genbutu);
        P(q, "SIKYU_GOKEI").SetAsCurrency(y.Sikyu_Gokei);
        P(q, "GENSENZEIGAKU").SetAsCurrency(y.GensenZeigaku);
        q.ExecQuery();
    }

    // Family employees only: the employee rows (SENJYU 0) are not part of
    // this statement and stay as they are.
    Open(q, {QStringLiteral("DELETE FROM AO_KYUUYO WHERE SENJYU=1")});
    // The insert statement must be prepared on q before the rows are put in, since the DELETE just
    // above used the same query object.
    pcPrepareKyuyoInsert(q);
    pcInsertSenjyusya(q, fnFormRows(R.Senjyusya, 4));
}

void TNougyouKessansyoIO::updateGrowing(TIBSQL& q)
{
    const TNougyouKessansyoRec& R = FKessansyoRec;
    Open(q, {QStringLiteral("DELETE FROM AO_KAJYU")});
    Prepare(q, {QStringLiteral("INSERT INTO AO_KAJYU(REC,MEISHOU1,MEISHOU2,SYUTOKUHIZUKE_YY,SYUTOKUHIZUKE_MM,"
                               "SYUTOKUHIZUKE_DD,ZENNENKURIKOSIGAKU,IKUSEI_SYUBYOUHI,"),
                QStringLiteral("IKUSEI_HIRYOUHI,IKUSEI_SYOKEI,IKUSEI_SYUNYUGAKU,IKUSEI_KASANGAKU,SYUTOKUGAKU,"
                               "YOKUNENKURIKOSIGAKU)"),
                QStringLiteral("VALUES(:REC,:MEISHOU1,:MEISHOU2,:SYUTOKUHIZUKE_YY,:SYUTOKUHIZUKE_MM,:SYUTOKUHIZUKE_DD,"
                               ":ZENNENKURIKOSIGAKU,:IKUSEI_SYUBYOUHI,"),
                QStringLiteral(":IKUSEI_HIRYOUHI,:IKUSEI_SYOKEI,:IKUSEI_SYUNYUGAKU,:IKUSEI_KASANGAKU,:SYUTOKUGAKU,"
                               ":YOKUNENKURIKOSIGAKU)")});
    // Unlike the other breakdowns, row 3 is stored along with its details. On the next load
    // selectGrowing keeps it apart and compares its amounts with the sum of rows 1 and 2.
    for (int32_t i = 1; i <= 3; ++i) {
        const TKajyuGyubaIkuseiRec& k = R.Kajyu[i];
        P(q, "REC").SetAsInteger(i);
        P(q, "MEISHOU1").SetAsString(k.Meishou1);
        P(q, "MEISHOU2").SetAsString(k.Meishou2);
        P(q, "SYUTOKUHIZUKE_YY").SetAsString(k.SyutokuHizuke_YY);
        P(q, "SYUTOKUHIZUKE_MM").SetAsString(k.SyutokuHizuke_MM);
        P(q, "SYUTOKUHIZUKE_DD").SetAsString(k.SyutokuHizuke_DD);
        P(q, "ZENNENKURIKOSIGAKU").SetAsCurrency(k.ZennenKurikosigaku);
        P(q, "IKUSEI_SYUBYOUHI").SetAsCurrency(k.Ikusei_Syubyouhi);
        P(q, "IKUSEI_HIRYOUHI").SetAsCurrency(k.Ikusei_Hiryouhi);
        P(q, "IKUSEI_SYOKEI").SetAsCurrency(k.Ikusei_Syokei);
        P(q, "IKUSEI_SYUNYUGAKU").SetAsCurrency(k.Ikusei_Syunyugaku);
        P(q, "IKUSEI_KASANGAKU").SetAsCurrency(k.Ikusei_Kasangaku);
        P(q, "SYUTOKUGAKU").SetAsCurrency(k.Syutokugaku);
        P(q, "YOKUNENKURIKOSIGAKU").SetAsCurrency(k.YokunenKurikosigaku);
        q.ExecQuery();
    }
    Open(q, {QStringLiteral("DELETE FROM AO_KAJYU_KEISAN")});
    Prepare(q, {QStringLiteral("INSERT INTO AO_KAJYU_KEISAN(REC,KEISANHOUHOU)"), QStringLiteral("VALUES(:REC,:KEISANHOUHOU)")});
    for (int32_t i = 1; i <= 4; ++i) {
        P(q, "REC").SetAsInteger(i);
        P(q, "KEISANHOUHOU").SetAsString(R.Kajyu_KeisanHouhou[i]);
        q.ExecQuery();
    }
}

void TNougyouKessansyoIO::updatePayees(TIBSQL& q)
{
    // Land rent, interest, tax accountants and the notes.
    const TNougyouKessansyoRec& R = FKessansyoRec;
    Open(q, {QStringLiteral("DELETE FROM AO_TIDAI_CHINSHAKU")});
    Prepare(q, {QStringLiteral("INSERT INTO AO_TIDAI_CHINSHAKU(REC,JYUSHO1,JYUSHO2,KOSAKURYO,MENSEKI,SHIHARAIGAKU)"),
                QStringLiteral("VALUES(:REC,:JYUSHO1,:JYUSHO2,:KOSAKURYO,:MENSEKI,:SHIHARAIGAKU)")});
    // Both rows are written even when blank, under their own number, so an entry in row 2 alone
    // comes back in row 2.
    for (int32_t i = 1; i <= 2; ++i) {
        const TJidaiChinsyakuRec& j = R.Jidai[i];
        P(q, "REC").SetAsInteger(i);
        P(q, "JYUSHO1").SetAsString(j.Jyusyo1);
        P(q, "JYUSHO2").SetAsString(j.Jyusyo2);
        P(q, "KOSAKURYO").SetAsString(j.Kosakuryo);
        P(q, "MENSEKI").SetAsCurrency(j.Menseki);
        P(q, "SHIHARAIGAKU").SetAsCurrency(j.Siharaigaku);
        q.ExecQuery();
    }
    pcUpdateRisi(q, fnFormRows(R.Risi, 2));
    pcUpdateZeirisi(q, fnFormRows(R.Zeirisi, 2));
    pcUpdateNotes(q, fnFormRows(R.TokusyuJiko, 10));
}

void TNougyouKessansyoIO::updateLines(TIBSQL& q, int32_t ATegaki)
{
    const TNougyouKessansyoRec& R = FKessansyoRec;
    // Hand-entered amounts of the statement lines.
    if (ATegaki == 0) {
        // There is no WHERE clause, so the opening and closing amounts of the whole table are set
        // to zero, and hand-entered figures from an earlier save do not come back once the record
        // is no longer marked.
        Open(q, {QStringLiteral("UPDATE EXTERKS SET AO_KISHUZAN=0,AO_KIMATUZAN=0")});
    } else if (ATegaki == 1) {
        pcPutTegakiLines(q, fnFormRows(R.BS_Sisan, 25), fnFormRows(R.BS_Fusai, 25), fnFormRows(R.PL, 48));
    }
}
