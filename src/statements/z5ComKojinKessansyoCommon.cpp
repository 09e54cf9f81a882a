// The core the three statement kinds share.

#include "common/uAccDbError.h"
#include "statements/z5ComKojinKessansyoCommon.h"

#include "balance/uAccSisanhyou.h"
#include "common/uAccError.h"
#include "common/uAccFunction.h"
#include "common/uAccQuery.h"

#include "platform/db/IBError.h"
#include "platform/db/IBSQL.h"

#include <QVariant>

#include <algorithm>

namespace KessansyoSql {

// Runs a statement from its text lines in one step. The old cursor is closed before the text is
// replaced, and the result is left on its first row, which is why the read loops in this unit test
// Eof before they call Next. The DELETE statements of the pcUpdate functions go through here as
// well.
void Open(TIBSQL& sql, const QStringList& lines)
{
    sql.Close();
    sql.SQL.Clear();
    for (const QString& line : lines)
        sql.SQL.Add(line);
    sql.ExecQuery();
}

// Counterpart of Open for statements with parameters: the text is prepared but not executed. The
// caller binds values through P and calls ExecQuery itself, as often as there are rows to write.
void Prepare(TIBSQL& sql, const QStringList& lines)
{
    sql.Close();
    sql.SQL.Clear();
    for (const QString& line : lines)
        sql.SQL.Add(line);
    sql.Prepare();
}

// Both shorthands return a reference into the statement, so it is good only while the statement
// keeps its present text. Names are plain Latin-1 column names.
TIBXSQLVAR& F(TIBSQL& sql, const char* name) { return sql.FieldByName(QString::fromLatin1(name)); }
TIBXSQLVAR& P(TIBSQL& sql, const char* name) { return sql.ParamByName(QString::fromLatin1(name)); }

// A null date is stored as SQL NULL, not as day zero of the date type.
void SetDate(TIBXSQLVAR& param, TDateTime date)
{
    if (date.isNull())
        param.Clear();
    else
        param.SetAsDate(date);
}

// Checks a row number read from a table against the inclusive range lo to hi and hands it back
// unchanged, so the call can stand inside an index expression. With a range of 1 to 5, 5 passes
// while 0 and 6 throw std::out_of_range with the table name in the message.
int32_t TableRow(const char* table, int32_t value, int32_t lo, int32_t hi)
{
    if (value < lo || value > hi)
        throw std::out_of_range(QStringLiteral("%1: 行番号%2は%3～%4の範囲外です。")
                                    .arg(QString::fromLatin1(table))
                                    .arg(value)
                                    .arg(lo)
                                    .arg(hi)
                                    .toStdString());
    return value;
}

// Takes the next one-based row number. With capacity 2 and count 0, two calls return 1 and 2 and
// the third throws. The test comes before the increment, so count still holds the number of rows
// in use after a failure.
int32_t NextRow(const char* table, int32_t& count, int32_t capacity)
{
    if (count >= capacity)
        throw std::out_of_range(QStringLiteral("%1: 行数が%2行を超えています。")
                                    .arg(QString::fromLatin1(table))
                                    .arg(capacity)
                                    .toStdString());
    return ++count;
}

} // namespace KessansyoSql

using namespace KessansyoSql;

// Copies the columns that belong to the head record from the row q stands on; it does not move the
// cursor.
void pcReadSinkokuHead(TIBSQL& q, TKessansyoHeadRec& head)
{
    using namespace KessansyoSql;
    head.Tegaki = F(q, "TEGAKI").AsInteger();
    head.Zeirisi_ADD1 = F(q, "ZEIRISI_ADD1").AsString();
    head.Zeirisi_ADD2 = F(q, "ZEIRISI_ADD2").AsString();
    head.Zeirisi_SIMEI1 = F(q, "ZEIRISI_SIMEI1").AsString();
    head.Zeirisi_SIMEI2 = F(q, "ZEIRISI_SIMEI2").AsString();
    head.Zeirisi_TEL = F(q, "ZEIRISI_TEL").AsString();
    const TDateTime hizuke = F(q, "HIZUKE").AsDateTime();
    // A stored date of zero or less means that no date was chosen. The current time then serves as
    // a working value and the flag stays 0, which keeps pcUpdateSinkokuHead from writing that
    // value back.
    if (hizuke.value() > 0) {
        head.SakuseiHizukeOut = 1;
        head.SakuseiHizuke = hizuke;
    } else {
        head.SakuseiHizukeOut = 0;
        head.SakuseiHizuke = TDateTime::now();
    }
}

// The head is filled before row() is called, and q still stands on the same record, so the
// callback can fetch the selected columns that pcReadSinkokuHead leaves alone, such as KURIIRE1 or
// HASUU. It must not reopen or close q. K8_KISAI can be read only when withK8 is set. If there are
// several records the one with the highest REC stays in head; with none, head is unchanged and
// row() is not called.
void pcSelectSinkokuHead(TIBSQL& q, TKessansyoHeadRec& head, bool withK8, const std::function<void()>& row)
{
    Open(q, {QStringLiteral("SELECT REC,TEGAKI,ZEIRISI_ADD1,ZEIRISI_ADD2,ZEIRISI_SIMEI1,ZEIRISI_SIMEI2,ZEIRISI_TEL,"),
             QStringLiteral("GYOUSHUKUBUN,KURIIRE1,KURIIRE2,KURIIRE3,KURIIRE4,KURIIRE5,HASUU,"),
             QStringLiteral("KOUJOKUBUN,KOUJO6,KOUJO7,KOUJO8,KOUJO9,FUSAIRISI,"),
             QStringLiteral("HIZUKE,KISHU,KIMATU,YOUSI,COLOR,WAKU") + (withK8 ? QStringLiteral(",K8_KISAI") : QString()),
             QStringLiteral("FROM AO_SINKOKU"), QStringLiteral("ORDER BY REC")});
    for (; !q.Eof(); q.Next()) {
        pcReadSinkokuHead(q, head);
        row();
    }
    q.Close();
}

// Writes the one record REC=1, inserting it if it is absent. The two optional columns enter the
// statement only when there is a value for them; when an existing record is updated, a column left
// out keeps what it had.
void pcUpdateSinkokuHead(TIBSQL& q, const TKessansyoHeadRec& head, const TSinkokuHeadValues& v)
{
    const bool withDate = head.SakuseiHizukeOut == 1;
    const bool withK8 = v.K8Kisai.has_value();
    // The optional names here and the parameters in moreParams must keep the same order, because
    // VALUES is matched to the column list by position.
    const QString more = (withK8 ? QStringLiteral(",K8_KISAI") : QString()) + (withDate ? QStringLiteral(",HIZUKE") : QString());
    const QString moreParams =
        (withK8 ? QStringLiteral(",:K8_KISAI") : QString()) + (withDate ? QStringLiteral(",:HIZUKE") : QString());
    Prepare(q, {QStringLiteral("UPDATE OR INSERT INTO AO_SINKOKU (REC,TEGAKI,"),
                QStringLiteral("ZEIRISI_ADD1,ZEIRISI_ADD2,ZEIRISI_SIMEI1,ZEIRISI_SIMEI2,ZEIRISI_TEL,"),
                QStringLiteral("GYOUSHUKUBUN,KURIIRE1,KURIIRE2,KURIIRE3,KURIIRE4,KURIIRE5,HASUU,"),
                QStringLiteral("KOUJOKUBUN,KOUJO6,KOUJO7,KOUJO8,KOUJO9,FUSAIRISI,"),
                QStringLiteral("KISHU,KIMATU,YOUSI,COLOR,WAKU") + more, QStringLiteral(") VALUES (1,:TEGAKI,"),
                QStringLiteral(":ZEIRISI_ADD1,:ZEIRISI_ADD2,:ZEIRISI_SIMEI1,:ZEIRISI_SIMEI2,:ZEIRISI_TEL,"),
                QStringLiteral(":GYOUSHUKUBUN,:KURIIRE1,:KURIIRE2,:KURIIRE3,:KURIIRE4,:KURIIRE5,:HASUU,"),
                QStringLiteral(":KOUJOKUBUN,:KOUJO6,:KOUJO7,:KOUJO8,:KOUJO9,:FUSAIRISI,"),
                QStringLiteral(":KISHU,:KIMATU,:YOUSI,:COLOR,:WAKU") + moreParams, QStringLiteral(") MATCHING (REC)")});
    P(q, "TEGAKI").SetAsInteger(head.Tegaki);
    P(q, "ZEIRISI_ADD1").SetAsString(head.Zeirisi_ADD1);
    P(q, "ZEIRISI_ADD2").SetAsString(head.Zeirisi_ADD2);
    P(q, "ZEIRISI_SIMEI1").SetAsString(head.Zeirisi_SIMEI1);
    P(q, "ZEIRISI_SIMEI2").SetAsString(head.Zeirisi_SIMEI2);
    P(q, "ZEIRISI_TEL").SetAsString(head.Zeirisi_TEL);
    P(q, "GYOUSHUKUBUN").SetAsInteger(v.Gyousyukubun);
    // The name table counts from 0 while v.Kuriire counts from 1, hence the i - 1.
    const char* kuriire[] = {"KURIIRE1", "KURIIRE2", "KURIIRE3", "KURIIRE4", "KURIIRE5"};
    for (int32_t i = 1; i <= 5; ++i)
        P(q, kuriire[i - 1]).SetAsCurrency(v.Kuriire[i]);
    P(q, "HASUU").SetAsInteger(v.Hasuu);
    P(q, "KOUJOKUBUN").SetAsInteger(v.Koujokubun);
    P(q, "KOUJO6").SetAsCurrency(v.Koujo6);
    P(q, "KOUJO7").SetAsCurrency(v.Koujo7);
    P(q, "KOUJO8").SetAsCurrency(v.Koujo8);
    P(q, "KOUJO9").SetAsCurrency(v.Koujo9);
    P(q, "FUSAIRISI").SetAsCurrency(v.Fusairisi);
    SetDate(P(q, "KISHU"), head.Kishu);
    SetDate(P(q, "KIMATU"), head.Kimatu);
    P(q, "YOUSI").SetAsInteger(0);
    P(q, "COLOR").SetAsInteger(0);
    P(q, "WAKU").SetAsInteger(0);
    // These two parameters exist only if the column was added to the text above, so the conditions
    // must be the same ones.
    if (withK8)
        P(q, "K8_KISAI").SetAsInteger(*v.K8Kisai);
    if (withDate)
        SetDate(P(q, "HIZUKE"), head.SakuseiHizuke);
    q.ExecQuery();
}

// Passes each line to visit in group and sub-number order, with a fresh record every time so that
// nothing carries over from the line before. The cursor is open during the call, so visit must not
// run another statement on q.
void pcSelectExterksLines(TIBSQL& q, const std::function<void(const TExterksLine&)>& visit)
{
    Open(q, {QStringLiteral("SELECT REC,KGROUP,SUBREC,KNAME1,KNAMELOCK,AO_KISHUZAN,AO_KIMATUZAN FROM EXTERKS"),
             QStringLiteral("ORDER BY KGROUP,SUBREC")});
    for (; !q.Eof(); q.Next()) {
        TExterksLine line;
        line.Rec = F(q, "REC").AsInteger();
        line.Group = F(q, "KGROUP").AsString();
        line.Sub = F(q, "SUBREC").AsInteger();
        line.Kishu = F(q, "AO_KISHUZAN").AsCurrency();
        line.Kimatu = F(q, "AO_KIMATUZAN").AsCurrency();
        visit(line);
    }
    q.Close();
}

// The record number is kept in every case, because pcPutTegakiLines needs it to find the line
// again when saving. The stored amounts are taken over only for hand entry; otherwise the amounts
// already in the row remain.
void pcSetExterksLine(TTaisyakuTaisyouhyoRec& row, const TExterksLine& line, bool hand)
{
    row.Rec = line.Rec;
    if (hand) {
        row.Kingaku1 = line.Kishu;
        row.Kingaku2 = line.Kimatu;
    }
}

namespace {

// For rows with a single amount, which take the closing figure; the opening figure of the line is
// ignored. Shared by the two overloads below.
template <typename Row>
void setExterksAmountLine(Row& row, const TExterksLine& line, bool hand)
{
    row.Rec = line.Rec;
    if (hand)
        row.Kingaku = line.Kimatu;
}

} // namespace

void pcSetExterksLine(TSonekiKeisansyoRec& row, const TExterksLine& line, bool hand)
{
    setExterksAmountLine(row, line, hand);
}

void pcSetExterksLine(TSeizoGenkaRec& row, const TExterksLine& line, bool hand)
{
    setExterksAmountLine(row, line, hand);
}

// Routes a line by its group: 1100 to the first array, 2100 to the second. Sub is used directly as
// the one-based row index. False means that the line belongs to neither and nothing was changed,
// so the caller can try its other tables.
bool pcSetExterksBalanceSheetLine(TOneBased<TTaisyakuTaisyouhyoRec, 25>& sisan,
                                  TOneBased<TTaisyakuTaisyouhyoRec, 25>& fusai, const TExterksLine& line, bool hand)
{
    if (line.Group == u"1100")
        pcSetExterksLine(sisan[line.Sub], line, hand);
    else if (line.Group == u"2100")
        pcSetExterksLine(fusai[line.Sub], line, hand);
    else
        return false;
    return true;
}

// Places one account balance on its balance sheet row and returns false if the account has no
// place there.
bool pcSetBalanceSheetLine(const TBALANCE& b, TKessansyoLineSlots& filled, TOneBased<TTaisyakuTaisyouhyoRec, 25>& sisan,
                           TOneBased<TTaisyakuTaisyouhyoRec, 25>& fusai)
{
    const QString& g = b.KAMOKU.GROUPM1;
    const int32_t line = b.WSUBREC;
    TTaisyakuTaisyouhyoRec* row = nullptr;
    // The group codes are compared as text, which gives numeric order as long as they all have
    // four digits. The first range includes 1900, the second stops short of 4100. A line number of
    // zero or less means that the account is not shown on the sheet.
    if (g >= u"1100" && g <= u"1900" && line > 0)
        row = &sisan[fnKessansyoLineIndex(g, line, 24, 0)];
    else if (g >= u"2100" && g < u"4100" && line > 0)
        row = &fusai[fnKessansyoLineIndex(g, line, 24, 0)];
    else
        return false;
    // The slot is claimed before anything is written, so the row is still untouched if the claim
    // throws.
    filled.Claim(row, g, line);
    row->Kamoku = b.KAMOKU.KNAME;
    // Kingaku1 is the opening and Kingaku2 the closing amount, the same pairing as in
    // pcSetExterksLine.
    row->Kingaku1 = fnTaisyakuKingaku(0, b.KAMOKU.DAC, b.WNUM1);
    row->Kingaku2 = fnTaisyakuKingaku(0, b.KAMOKU.DAC, b.WNUM4);
    return true;
}

// Blanks the opening amount of three fixed rows and leaves their closing amounts alone. It has to
// run before pcTaisyakuGokei, or the opening totals will still contain the removed amounts.
void pcClearOpeningOnlyLines(TOneBased<TTaisyakuTaisyouhyoRec, 25>& sisan, TOneBased<TTaisyakuTaisyouhyoRec, 25>& fusai)
{
    sisan[24].Kingaku1 = Currency();
    fusai[22].Kingaku1 = Currency();
    fusai[24].Kingaku1 = Currency();
}

// Computes base * perMille / 1000 on the raw integer of the currency, without floating point, and
// then rounds the result by the given mode.
Currency fnHikiateGendo(Currency base, int32_t perMille, int32_t mode)
{
    // The product is formed in 128 bits because a large raw amount times the rate can exceed 64
    // bits.
    const __int128 n = static_cast<__int128>(base.raw()) * perMille;
    __int128 q = n / 1000;
    const __int128 r = n % 1000;
    const __int128 twice = (r < 0 ? -r : r) * 2;
    // The division cut toward zero, so the remainder decides on one more raw unit, and an exact
    // half goes to the even neighbour. With perMille 1, a raw 2500 gives 2 with remainder 500 and
    // stays 2, while 3500 gives 3 and becomes 4. The step follows the sign of n, so -3500 becomes
    // -4.
    if (twice > 1000 || (twice == 1000 && (q % 2) != 0))
        q += n < 0 ? -1 : 1;
    return fnRoundCurr(Currency::fromRaw(static_cast<int64_t>(q)), mode);
}

// Spreads the deduction limit over real-estate income first and then over business income. Koujyo6
// must be set beforehand; the fields from Koujyo7 to Koujyo11 are worked out here. For kind 0 with
// Koujyo6 at 200,000 and income at 1,000,000, Koujyo8 takes 200,000 of the 550,000 and Koujyo9 the
// remaining 350,000, which is also the deduction returned.
void pcTokubetuKoujyo(TTokubetuKoujyoRec& k, Currency income, int32_t kind, Currency& deduction)
{
    // A business loss counts as zero, so the deduction can never turn negative.
    k.Koujyo7 = income < Currency() ? Currency() : income;
    // Both pairs are cleared first because only one of them is filled below; figures from an
    // earlier kind would otherwise stay on the form.
    k.Koujyo8 = k.Koujyo9 = k.Koujyo10 = k.Koujyo11 = Currency();
    // A real-estate loss takes nothing of the limit: it must not widen it.
    const Currency fudosan = std::max(k.Koujyo6, Currency());
    if (kind == 0 || kind == 2) {
        const Currency limit = Currency::fromInt(kind == 0 ? 550000 : 650000);
        k.Koujyo8 = std::min(fudosan, limit);
        k.Koujyo9 = std::min(limit - k.Koujyo8, k.Koujyo7);
        deduction = k.Koujyo9;
    } else if (kind == 1) {
        const Currency limit = Currency::fromInt(100000);
        k.Koujyo10 = std::min(fudosan, limit);
        k.Koujyo11 = std::min(limit - k.Koujyo10, k.Koujyo7);
        deduction = k.Koujyo11;
    }
}

// Chooses between the print period and the fiscal period. fnPrintKikan sets Use to 1 or 2 for a
// differing period, so aboveUse 0 accepts both, while aboveUse 1 accepts only 2.
void pcSetStatementPeriod(TKessansyoHeadRec& head, int32_t aboveUse)
{
    if (AccInf.PrintKikanUse > aboveUse) {
        head.Kishu = AccInf.PrintKISHU;
        head.Kimatu = AccInf.PrintKIMATU;
    } else {
        head.Kishu = AccInf.KISHU;
        head.Kimatu = AccInf.KIMATU;
    }
}

// Row 25 of each side is the total of rows 1 to 24. It is cleared before adding, so the function
// can be called again after any change to the rows.
void pcTaisyakuGokei(TOneBased<TTaisyakuTaisyouhyoRec, 25>& sisan, TOneBased<TTaisyakuTaisyouhyoRec, 25>& fusai)
{
    for (auto* side : {&sisan, &fusai}) {
        TTaisyakuTaisyouhyoRec& t = (*side)[25];
        t.Kingaku1 = t.Kingaku2 = Currency();
        for (int32_t i = 1; i <= 24; ++i) {
            t.Kingaku1 += (*side)[i].Kingaku1;
            t.Kingaku2 += (*side)[i].Kingaku2;
        }
    }
}

// A line error carries its own message for the user, which is passed on as it is; other exceptions
// go through the general text conversion.
QString fnKessansyoExceptionText(const std::exception& e)
{
    if (const auto* line = dynamic_cast<const EKessansyoLineError*>(&e))
        return line->Message();
    return fnUserErrorText(e);
}

// Turns whatever standard exception the balance read throws into one EKessansyoIOError under the
// caller's message. The last argument is true for the two database-related types and false for the
// rest.
void pcKessansyoSelectBalance(TKojinKessansyoIO& io, const QString& message)
{
    try {
        io.SelectBalance();
    } catch (const ESisanhyoReadError& e) {
        throw EKessansyoIOError(message, e.Message(), true);
    } catch (const EIBError& e) {
        throw EKessansyoIOError(message, e.Message(), true);
    } catch (const std::exception& e) {
        throw EKessansyoIOError(message, fnKessansyoExceptionText(e), false);
    }
}

// ---------------------------------------------------------------------------
// Breakdown tables

namespace {

// Converts a span size to the signed type that the row numbers and their range checks use.
int32_t rowCount(std::size_t n) { return static_cast<int32_t>(n); }

} // namespace

namespace {

// The columns that both kinds of salary row share. The record types differ but use the same field
// names, which is why this is a template.
template <typename Row>
void readKyuyoAmounts(TIBSQL& q, Row& r)
{
    r.Simei = F(q, "SIMEI").AsString();
    r.Age = F(q, "NENREI").AsInteger();
    r.JyujiTuki = F(q, "TUKISUU").AsInteger();
    r.Kyuyo = F(q, "KYUUYO").AsCurrency();
    r.Syoyo = F(q, "SHOUYO").AsCurrency();
    r.Gokei = F(q, "GOUKEI").AsCurrency();
    r.Gensen = F(q, "GENSEN").AsCurrency();
}

// One column list for both queries, so a row from either can be read by the same code. SENJYU then
// tells the two kinds apart: 0 for pcOpenChingin, 1 for pcSelectSenjyusya.
const QString KyuyoSelect =
    QStringLiteral("SELECT REC,NUMBER,SENJYU,SIMEI,TUZUKIGARA,NENREI,TUKISUU,KYUUYO,SHOUYO,GOUKEI,GENSEN FROM AO_KYUUYO");

} // namespace

void pcReadKyuyoRow(TIBSQL& q, TKyuyoChinginRec& row) { readKyuyoAmounts(q, row); }

void pcReadKyuyoRow(TIBSQL& q, TSenjyusyaKyuyoRec& row)
{
    readKyuyoAmounts(q, row);
    row.Zokugara = F(q, "TUZUKIGARA").AsString();
}

// Only opens the query. The caller steps through it and reads each row with pcReadKyuyoRow.
void pcOpenChingin(TIBSQL& q)
{
    Open(q, {KyuyoSelect, QStringLiteral("WHERE SENJYU=0"), QStringLiteral("ORDER BY NUMBER")});
}

// NUMBER decides the slot, not the order of arrival, so a gap in the numbers leaves that slot as
// the caller had it.
void pcSelectSenjyusya(TIBSQL& q, std::span<TSenjyusyaKyuyoRec> rows,
                       const std::function<void(const TSenjyusyaKyuyoRec&)>& storedTotal)
{
    Open(q, {KyuyoSelect, QStringLiteral("WHERE SENJYU=1"), QStringLiteral("ORDER BY NUMBER")});
    const int32_t count = rowCount(rows.size());
    for (; !q.Eof(); q.Next()) {
        const int32_t number = F(q, "NUMBER").AsInteger();
        TSenjyusyaKyuyoRec totalRow;
        // The number just past the span is a stored total row, but only for a caller that passed a
        // callback. With five slots, NUMBER 6 goes to storedTotal; without a callback the same
        // record fails the range check below.
        const bool isTotal = storedTotal && number == count + 1;
        TSenjyusyaKyuyoRec& s = isTotal ? totalRow : rows[TableRow("AO_KYUUYO", number, 1, count) - 1];
        pcReadKyuyoRow(q, s);
        if (isTotal)
            storedTotal(totalRow);
    }
}

// Pairs the total row found in the database with the one computed from the details so that they
// can be compared later. The stored figures are copied at once, but computed is held by reference
// and read only when the returned function is called. It may therefore be filled in afterwards,
// and it must outlive the result.
TKessansyoStoredTotal fnSenjyusyaStoredTotal(const TSenjyusyaKyuyoRec& stored, const TSenjyusyaKyuyoRec& computed,
                                             int32_t number)
{
    auto figures = [](const TSenjyusyaKyuyoRec& r) {
        // The month count is turned into a currency value so that all the figures fit one list.
        // Both sides use the same lambda, which keeps their order equal.
        return std::vector<Currency>{Currency::fromInt(r.JyujiTuki), r.Kyuyo, r.Syoyo, r.Gensen};
    };
    return {QStringLiteral("専従者給与の内訳の合計行（番号%1）").arg(number), figures(stored),
            [&computed, figures] { return figures(computed); }};
}

// Works like fnSenjyusyaStoredTotal, for the wages table; here too computed is captured by
// reference and must stay alive.
TKessansyoStoredTotal fnChinginStoredTotal(const TKyuyoChinginRec& stored, const TKyuyoChinginRec& computed,
                                           int32_t number)
{
    auto figures = [](const TKyuyoChinginRec& r) {
        return std::vector<Currency>{Currency::fromInt(r.JyujiTuki), r.Kyuyo, r.Syoyo, r.Gensen};
    };
    return {QStringLiteral("給料賃金の内訳の合計行（番号%1）").arg(number), figures(stored),
            [&computed, figures] { return figures(computed); }};
}

// REC is the one-based slot, and a number outside the span throws. Slots without a record are not
// cleared, so the caller should pass empty rows. The two readers that follow work the same way.
void pcSelectRisi(TIBSQL& q, std::span<TRisiWaribikiRec> rows)
{
    Open(q, {QStringLiteral("SELECT REC,SIHARAISAKI1,SIHARAISAKI2,KIMATU,RISI,KEIHI FROM AO_RISI"),
             QStringLiteral("ORDER BY REC")});
    for (; !q.Eof(); q.Next()) {
        TRisiWaribikiRec& r = rows[TableRow("AO_RISI", F(q, "REC").AsInteger(), 1, rowCount(rows.size())) - 1];
        r.Jyusyo1 = F(q, "SIHARAISAKI1").AsString();
        r.Jyusyo2 = F(q, "SIHARAISAKI2").AsString();
        // In this table KIMATU is an amount; in AO_SINKOKU the column of that name holds a date.
        r.Kariiregaku = F(q, "KIMATU").AsCurrency();
        r.RisiWaribikigaku = F(q, "RISI").AsCurrency();
        r.KeihiSannyugaku = F(q, "KEIHI").AsCurrency();
    }
}

void pcSelectJidaiYachin(TIBSQL& q, std::span<TJidaiYachinRec> rows)
{
    Open(q, {QStringLiteral("SELECT REC,SIHARAISAKI1,SIHARAISAKI2,BUKKEN1,BUKKEN2,KENRI,KOUSIN,TINRYOU,KEIHI FROM AO_TIDAI"),
             QStringLiteral("ORDER BY REC")});
    for (; !q.Eof(); q.Next()) {
        TJidaiYachinRec& j = rows[TableRow("AO_TIDAI", F(q, "REC").AsInteger(), 1, rowCount(rows.size())) - 1];
        j.Jyusyo1 = F(q, "SIHARAISAKI1").AsString();
        j.Jyusyo2 = F(q, "SIHARAISAKI2").AsString();
        j.Bukken1 = F(q, "BUKKEN1").AsString();
        j.Bukken2 = F(q, "BUKKEN2").AsString();
        j.Kenrikin = F(q, "KENRI").AsCurrency();
        j.Kousinryo = F(q, "KOUSIN").AsCurrency();
        j.Taisyakuryo = F(q, "TINRYOU").AsCurrency();
        j.KeihiSannyugaku = F(q, "KEIHI").AsCurrency();
    }
}

void pcSelectZeirisi(TIBSQL& q, std::span<TZeirisiHousyuuRec> rows)
{
    Open(q, {QStringLiteral("SELECT REC,SIHARAISAKI1,SIHARAISAKI2,HOUSHU,KEIHI,GENSEN FROM AO_HOUSHU"),
             QStringLiteral("ORDER BY REC")});
    for (; !q.Eof(); q.Next()) {
        TZeirisiHousyuuRec& z = rows[TableRow("AO_HOUSHU", F(q, "REC").AsInteger(), 1, rowCount(rows.size())) - 1];
        z.Jyusyo1 = F(q, "SIHARAISAKI1").AsString();
        z.Jyusyo2 = F(q, "SIHARAISAKI2").AsString();
        z.Housyugaku = F(q, "HOUSHU").AsCurrency();
        z.KeihiSannyugaku = F(q, "KEIHI").AsCurrency();
        z.Gensen = F(q, "GENSEN").AsCurrency();
    }
}

// Reads at most as many notes as the span holds. Unlike the other readers it does not treat a
// higher REC as an error.
void pcSelectNotes(TIBSQL& q, std::span<QString> rows)
{
    const int32_t last = rowCount(rows.size());
    Open(q, {QStringLiteral("SELECT REC,NOTE FROM AO_NOTE"), QStringLiteral("ORDER BY REC")});
    for (; !q.Eof(); q.Next()) {
        const int32_t rec = F(q, "REC").AsInteger();
        // The query is sorted by REC, so every later record is beyond the span too and the loop
        // can end. A REC below 1 still throws in TableRow.
        if (rec > last)
            break;
        rows[TableRow("AO_NOTE", rec, 1, last) - 1] = F(q, "NOTE").AsString();
    }
}

// Must be called on q before pcInsertKyuyo. GOUKEI is read by readKyuyoAmounts but is not among
// the columns written here.
void pcPrepareKyuyoInsert(TIBSQL& q)
{
    Prepare(q, {QStringLiteral("INSERT INTO AO_KYUUYO(REC,NUMBER,SENJYU,SIMEI,TUZUKIGARA,NENREI,TUKISUU,KYUUYO,SHOUYO,GENSEN)"),
                QStringLiteral("VALUES(:REC,:NUMBER,:SENJYU,:SIMEI,:TUZUKIGARA,:NENREI,:TUKISUU,:KYUUYO,:SHOUYO,:GENSEN)")});
}

// Binds every parameter of the prepared insert on each call, so no value is left over from the row
// before.
void pcInsertKyuyo(TIBSQL& q, int32_t rec, int32_t number, int32_t senjyu, const QString& simei,
                   const QString& zokugara, int32_t age, int32_t tuki, Currency kyuyo, Currency syoyo, Currency gensen)
{
    P(q, "REC").SetAsInteger(rec);
    P(q, "NUMBER").SetAsInteger(number);
    P(q, "SENJYU").SetAsInteger(senjyu);
    P(q, "SIMEI").SetAsString(simei);
    P(q, "TUZUKIGARA").SetAsString(zokugara);
    P(q, "NENREI").SetAsInteger(age);
    P(q, "TUKISUU").SetAsInteger(tuki);
    P(q, "KYUUYO").SetAsCurrency(kyuyo);
    P(q, "SHOUYO").SetAsCurrency(syoyo);
    P(q, "GENSEN").SetAsCurrency(gensen);
    q.ExecQuery();
}

// Needs pcPrepareKyuyoInsert on the same q first, and deletes no existing rows itself. REC is 100
// plus the row number while NUMBER is the plain one, so row 3 is stored with REC 103 and NUMBER 3,
// and pcSelectSenjyusya returns it to slot 3.
void pcInsertSenjyusya(TIBSQL& q, std::span<const TSenjyusyaKyuyoRec> rows)
{
    for (int32_t i = 1; i <= rowCount(rows.size()); ++i) {
        const TSenjyusyaKyuyoRec& s = rows[static_cast<std::size_t>(i - 1)];
        pcInsertKyuyo(q, 100 + i, i, 1, s.Simei, s.Zokugara, s.Age, s.JyujiTuki, s.Kyuyo, s.Syoyo, s.Gensen);
    }
}

// Replaces the whole table: all rows are deleted, then each element of the span is inserted, blank
// ones included, with its position as REC. That is the numbering pcSelectRisi expects. Nothing is
// committed here, so the delete and the inserts stand or fall with the caller's transaction.
void pcUpdateRisi(TIBSQL& q, std::span<const TRisiWaribikiRec> rows)
{
    Open(q, {QStringLiteral("DELETE FROM AO_RISI")});
    // The same statement object served the DELETE, so the insert can be prepared only after that
    // has run. It is then executed once per row.
    Prepare(q, {QStringLiteral("INSERT INTO AO_RISI(REC,SIHARAISAKI1,SIHARAISAKI2,KIMATU,RISI,KEIHI)"),
                QStringLiteral("VALUES(:REC,:SIHARAISAKI1,:SIHARAISAKI2,:KIMATU,:RISI,:KEIHI)")});
    for (int32_t i = 1; i <= rowCount(rows.size()); ++i) {
        const TRisiWaribikiRec& r = rows[static_cast<std::size_t>(i - 1)];
        P(q, "REC").SetAsInteger(i);
        P(q, "SIHARAISAKI1").SetAsString(r.Jyusyo1);
        P(q, "SIHARAISAKI2").SetAsString(r.Jyusyo2);
        P(q, "KIMATU").SetAsCurrency(r.Kariiregaku);
        P(q, "RISI").SetAsCurrency(r.RisiWaribikigaku);
        P(q, "KEIHI").SetAsCurrency(r.KeihiSannyugaku);
        q.ExecQuery();
    }
}

// Replaces AO_TIDAI in the same way as pcUpdateRisi; REC is again the position that
// pcSelectJidaiYachin uses as its slot.
void pcUpdateJidaiYachin(TIBSQL& q, std::span<const TJidaiYachinRec> rows)
{
    Open(q, {QStringLiteral("DELETE FROM AO_TIDAI")});
    Prepare(q, {QStringLiteral("INSERT INTO AO_TIDAI(REC,SIHARAISAKI1,SIHARAISAKI2,BUKKEN1,BUKKEN2,KENRI,KOUSIN,TINRYOU,KEIHI)"),
                QStringLiteral("VALUES(:REC,:SIHARAISAKI1,:SIHARAISAKI2,:BUKKEN1,:BUKKEN2,:KENRI,:KOUSIN,:TINRYOU,:KEIHI)")});
    for (int32_t i = 1; i <= rowCount(rows.size()); ++i) {
        const TJidaiYachinRec& j = rows[static_cast<std::size_t>(i - 1)];
        P(q, "REC").SetAsInteger(i);
        P(q, "SIHARAISAKI1").SetAsString(j.Jyusyo1);
        P(q, "SIHARAISAKI2").SetAsString(j.Jyusyo2);
        P(q, "BUKKEN1").SetAsString(j.Bukken1);
        P(q, "BUKKEN2").SetAsString(j.Bukken2);
        P(q, "KENRI").SetAsCurrency(j.Kenrikin);
        P(q, "KOUSIN").SetAsCurrency(j.Kousinryo);
        P(q, "TINRYOU").SetAsCurrency(j.Taisyakuryo);
        P(q, "KEIHI").SetAsCurrency(j.KeihiSannyugaku);
        q.ExecQuery();
    }
}

// Same delete and reinsert scheme for AO_HOUSHU, matching pcSelectZeirisi.
void pcUpdateZeirisi(TIBSQL& q, std::span<const TZeirisiHousyuuRec> rows)
{
    Open(q, {QStringLiteral("DELETE FROM AO_HOUSHU")});
    Prepare(q, {QStringLiteral("INSERT INTO AO_HOUSHU(REC,SIHARAISAKI1,SIHARAISAKI2,HOUSHU,KEIHI,GENSEN)"),
                QStringLiteral("VALUES(:REC,:SIHARAISAKI1,:SIHARAISAKI2,:HOUSHU,:KEIHI,:GENSEN)")});
    for (int32_t i = 1; i <= rowCount(rows.size()); ++i) {
        const TZeirisiHousyuuRec& z = rows[static_cast<std::size_t>(i - 1)];
        P(q, "REC").SetAsInteger(i);
        P(q, "SIHARAISAKI1").SetAsString(z.Jyusyo1);
        P(q, "SIHARAISAKI2").SetAsString(z.Jyusyo2);
        P(q, "HOUSHU").SetAsCurrency(z.Housyugaku);
        P(q, "KEIHI").SetAsCurrency(z.KeihiSannyugaku);
        P(q, "GENSEN").SetAsCurrency(z.Gensen);
        q.ExecQuery();
    }
}

// The table afterwards holds exactly one row per span element, numbered from 1.
void pcUpdateNotes(TIBSQL& q, std::span<const QString> rows)
{
    Open(q, {QStringLiteral("DELETE FROM AO_NOTE")});
    Prepare(q, {QStringLiteral("INSERT INTO AO_NOTE(REC,NOTE)"), QStringLiteral("VALUES(:REC,:NOTE)")});
    for (int32_t i = 1; i <= rowCount(rows.size()); ++i) {
        P(q, "REC").SetAsInteger(i);
        P(q, "NOTE").SetAsString(rows[static_cast<std::size_t>(i - 1)]);
        q.ExecQuery();
    }
}

// Saves the head fields to the single definition row. Only the trade column picked by the caller
// is updated; the other one keeps its value.
void pcUpdateAccDef1(TIBSQL& q, const TKessansyoHeadRec& h, TGyousyuColumn column)
{
    const bool gyousyu = column == TGyousyuColumn::Gyousyu;
    const char* trade = gyousyu ? "AO_GYOUSHU" : "AO_SHOKUGYO1";
    // Both %1 marks receive the same name, giving for example AO_GYOUSHU=:AO_GYOUSHU, and the
    // parameter is bound below under that name. The name comes from the two constants above, never
    // from user input.
    Prepare(q, {QStringLiteral("UPDATE ACCDEF1 SET SCODE2=:SCODE2,ADD1=:ADD1,ADD2=:ADD2,TEL=:TEL,"),
                QStringLiteral("AO_ADD1=:AO_ADD1,AO_ADD2=:AO_ADD2,AO_KANA=:AO_KANA,AO_SIMEI=:AO_SIMEI,"
                               "%1=:%1,AO_YAGO=:AO_YAGO,AO_KANYU=:AO_KANYU,AO_TEL=:AO_TEL")
                    .arg(QLatin1String(trade)),
                QStringLiteral("WHERE REC=1")});
    P(q, "SCODE2").SetAsString(h.NouzeisyaNo);
    P(q, "ADD1").SetAsString(h.ADD1);
    P(q, "ADD2").SetAsString(h.ADD2);
    P(q, "TEL").SetAsString(h.TEL);
    P(q, "AO_ADD1").SetAsString(h.AO_ADD1);
    P(q, "AO_ADD2").SetAsString(h.AO_ADD2);
    P(q, "AO_KANA").SetAsString(h.AO_KANA);
    P(q, "AO_SIMEI").SetAsString(h.AO_SIMEI);
    P(q, trade).SetAsString(gyousyu ? h.AO_GYOUSHU : h.AO_SHOKUGYO1);
    P(q, "AO_YAGO").SetAsString(h.AO_YAGO);
    P(q, "AO_KANYU").SetAsString(h.AO_KANYU);
    P(q, "AO_TEL").SetAsString(h.AO_TEL);
    q.ExecQuery();
    // An UPDATE that matches no row is not an error to the database, so the count is checked to
    // keep the entries from being lost silently.
    if (q.RowsAffected() != 1)
        throw EDataFormError(QStringLiteral("pcUpdateAccDef1"), QStringLiteral("ACCDEF1: the definition row REC=1 is missing"));
}

// Brings the global AccInf in line with what pcUpdateAccDef1 stores, using the same choice of
// trade column. It does not touch the database, so both are needed for the screen state and the
// table to agree.
void pcSetAccInfHead(const TKessansyoHeadRec& h, TGyousyuColumn column)
{
    AccInf.ADD1 = h.ADD1;
    AccInf.ADD2 = h.ADD2;
    AccInf.TEL = h.TEL;
    AccInf.AO_ADD1 = h.AO_ADD1;
    AccInf.AO_ADD2 = h.AO_ADD2;
    AccInf.AO_KANA = h.AO_KANA;
    AccInf.AO_SIMEI = h.AO_SIMEI;
    if (column == TGyousyuColumn::Gyousyu)
        AccInf.AO_GYOUSHU = h.AO_GYOUSHU;
    else
        AccInf.AO_SHOKUGYO1 = h.AO_SHOKUGYO1;
    AccInf.AO_YAGO = h.AO_YAGO;
    AccInf.AO_KANYU = h.AO_KANYU;
    AccInf.AO_TEL = h.AO_TEL;
    AccInf.SCODE2 = h.NouzeisyaNo;
}

// Writes hand-entered amounts back to the EXTERKS lines they came from, using the Rec that
// pcSetExterksLine put into each row.
void pcPutTegakiLines(TIBSQL& q, std::span<const TTaisyakuTaisyouhyoRec> sisan,
                      std::span<const TTaisyakuTaisyouhyoRec> fusai, std::span<const TSonekiKeisansyoRec> pl,
                      std::span<const TSeizoGenkaRec> seizo)
{
    Prepare(q, {QStringLiteral("UPDATE EXTERKS SET AO_KISHUZAN=:AO_KISHUZAN,AO_KIMATUZAN=:AO_KIMATUZAN"),
                QStringLiteral("WHERE REC=:REC")});
    auto line = [&](int32_t rec, Currency kishu, Currency kimatu) {
        // A Rec of 0 marks a row with no EXTERKS line behind it, so there is nothing to update.
        if (rec == 0)
            return;
        P(q, "REC").SetAsInteger(rec);
        P(q, "AO_KISHUZAN").SetAsCurrency(kishu);
        P(q, "AO_KIMATUZAN").SetAsCurrency(kimatu);
        q.ExecQuery();
        // A line that has vanished since it was read stops the save. Lines before it have already
        // been updated in the transaction, so the caller must not commit after this exception.
        if (q.RowsAffected() != 1)
            throw EDataFormError(QStringLiteral("pcPutTegakiLines"), QStringLiteral("EXTERKS: 決算書の行(REC=%1)がありません。").arg(rec));
    };
    for (const TTaisyakuTaisyouhyoRec& r : sisan)
        line(r.Rec, r.Kingaku1, r.Kingaku2);
    for (const TTaisyakuTaisyouhyoRec& r : fusai)
        line(r.Rec, r.Kingaku1, r.Kingaku2);
    for (const TSonekiKeisansyoRec& r : pl)
        line(r.Rec, Currency(), r.Kingaku);
    for (const TSeizoGenkaRec& r : seizo)
        line(r.Rec, Currency(), r.Kingaku);
}

// ---------------------------------------------------------------------------
// Depreciation

void pcSelectSyokyakuList(TIBSQL& q, TSyokyakuTeiritu teiritu, bool gokeiFromRegister, TSyokyakuList& list)
{
    // Starting from an empty list also resets the sums, which are only added to below.
    list = TSyokyakuList{};

    TGenkaSyokyakuSisanCalc calc;
    // The calculator works in the transaction of q, so it sees the same register data as the
    // query.
    calc.SetTransaction(q.Transaction());
    calc.SetAccInfRec(AccInf);

    // SYOUKINKEI is selected only on request, and the expression that reads it below tests the
    // same flag first.
    Open(q, {QStringLiteral("SELECT REC,MEISYOU,SURYO,") + (gokeiFromRegister ? QStringLiteral("SYOUKINKEI,") : QString())
                 + QStringLiteral("TEKIYO,SYUTODATE FROM KS_SISAN"),
             QStringLiteral("ORDER BY KANRI,REC")});
    for (; !q.Eof(); q.Next()) {
        TKoteiSisanCalcRec c;
        calc.GetSyokyakuSisan(F(q, "REC").AsInteger(), c);

        TGenkaSyokyakuRec r;
        r.Seido = static_cast<int32_t>(c.Seido);
        r.Meisyo = F(q, "MEISYOU").AsString();
        r.Suryo = F(q, "SURYO").AsDouble();
        r.SyutokuHizuke = c.SyutokuHizuke;
        r.Syutokugaku = c.SyutokuKingaku;
        r.SyokyakuHosyougaku = c.SyokyakuHosyougaku;
        r.KisoKingaku = c.KisoKingaku;
        r.SyokyakuHouhou = c.SyokyakuHouhou;
        r.Nensu = c.TaiyoNensu;
        r.SyokyakuRitu = c.SyokyakuRitu.toDouble();
        // Both end months count, hence the + 1: month numbers 4 to 12 give 9 months.
        r.SyokyakuKikan = c.SyoukyakuKikanEndMnum - c.SyoukyakuKikanStartMnum + 1;
        r.FutuSyokyakuhi = c.FutuuSyokyakugaku;
        r.WarimasiSyokyakuhi = c.WarimasiSyokyakugaku;
        // The register's own total, except for an asset acquired after the
        // fiscal end: the calculator depreciates nothing of it in this year,
        // and its row adds up to nothing whatever the register stored.
        const TDateTime acquired = F(q, "SYUTODATE").AsDateTime();
        r.SyokyakuhiGokei =
            gokeiFromRegister && !calc.AcquiredAfterTheYear(acquired) ? F(q, "SYOUKINKEI").AsCurrency() : c.SyokyakugakuGokei;
        r.SenyuWariai = c.JigyouWariai.toDouble();
        r.KeihiSannyugaku = c.KeihiSannyugaku;
        r.Kimatumisyokyakugaku = c.Kimatumisyoukyakugaku;
        r.Tekiyo = F(q, "TEKIYO").AsString();
        r.Kisyumisyokyakugaku = c.Kishumisyokyakugaku;
        r.KaiteiSyutokukagaku = c.KaiteiSyutokuKagaku;
        r.KaiteiSyokyakuRitu = c.KaiteiSyokyakuRitu.toCurrency();
        r.SyogakuTotalRow = 0;
        // The figures of the declining-balance method are copied for all assets, or for all but
        // small-amount ones; in any other mode the fields keep their initial values.
        if (teiritu == TSyokyakuTeiritu::All
            || (teiritu == TSyokyakuTeiritu::FullOnly && c.SyokyakuHouhou != SyokyakuSyogaku)) {
            r.Teiritu250 = c.Teiritu250;
            r.Teiritu200 = c.Teiritu200;
            r.SyutokukagakuChosei = c.SyutokukagakuChosei;
        }

        // Ordinary assets are listed without a date test. The row is moved away here, so the loop
        // must continue before r is used again.
        if (c.SyokyakuHouhou != SyokyakuSyogaku) {
            list.Full.push_back(std::move(r));
            continue;
        }
        // A small-amount asset belongs to the statement when the register's
        // own acquisition date lies in the fiscal year (the calculator moves
        // an earlier date to the fiscal start); others are left out.
        if (c.KonkiFlg && !acquired.isNull() && AccInf.KISHU <= acquired && acquired <= AccInf.KIMATU) {
            // The sums are taken before the move below, since r may be empty after it.
            list.SyogakuSyutokugaku += r.Syutokugaku;
            list.SyogakuKeihiSannyugaku += r.KeihiSannyugaku;
            list.Syogaku.push_back(std::move(r));
        }
    }
    q.Close();
}

// Makes the one row that stands for all small-amount assets on the statement. The sums are passed
// in, not recomputed from the array, which only supplies the name of its first asset or an empty
// name if there is none. The date shown is the fiscal end, and SyogakuTotalRow = 1 tells this row
// from a real asset.
TGenkaSyokyakuRec fnSyogakuTotalRow(const TGenkaSyokyakuRecArray& syogaku, Currency syutokugaku, Currency keihi)
{
    TGenkaSyokyakuRec row;
    row.Meisyo = syogaku.empty() ? QString() : syogaku.front().Meisyo;
    row.SyutokuHizuke = AccInf.KIMATU;
    row.Syutokugaku = syutokugaku;
    row.SyokyakuHouhou = SyokyakuSyogaku;
    row.KeihiSannyugaku = keihi;
    row.Tekiyo = SyogakuTotalRowTekiyo;
    row.SyogakuTotalRow = 1;
    return row;
}

// Sets the five amount fields of the total row and leaves its other fields as they are.
// Small-amount assets add only to KeihiSannyugaku.
void pcSyokyakuTotalRow(TGenkaSyokyakuRec& t, const TGenkaSyokyakuRecArray& full,
                        const TGenkaSyokyakuRecArray& syogaku)
{
    t.FutuSyokyakuhi = t.WarimasiSyokyakuhi = t.SyokyakuhiGokei = t.KeihiSannyugaku = t.Kimatumisyokyakugaku =
        Currency();
    for (const TGenkaSyokyakuRec& r : full) {
        // The list may contain the summary row from fnSyogakuTotalRow, whose assets are added one
        // by one in the second loop. With an ordinary asset of 100,000 and small ones of 100,000
        // and 200,000, the total is 400,000; counting the 300,000 summary row too would make it
        // 700,000.
        if (r.SyokyakuHouhou == SyokyakuSyogaku)
            continue;
        t.FutuSyokyakuhi += r.FutuSyokyakuhi;
        t.WarimasiSyokyakuhi += r.WarimasiSyokyakuhi;
        t.SyokyakuhiGokei += r.SyokyakuhiGokei;
        t.KeihiSannyugaku += r.KeihiSannyugaku;
        t.Kimatumisyokyakugaku += r.Kimatumisyokyakugaku;
    }
    for (const TGenkaSyokyakuRec& r : syogaku)
        t.KeihiSannyugaku += r.KeihiSannyugaku;
}

// ---------------------------------------------------------------------------
// Print period

TPrintKikan fnPrintKikan(TDateTime kishu, TDateTime kimatu)
{
    TPrintKikan p;
    if (kishu != AccInf.KISHU || kimatu != AccInf.KIMATU) {
        p.Use = (OemKind == 1 || OemKind == 2) ? 2 : 1;
        p.Kishu = kishu;
        p.Kimatu = kimatu;
    }
    return p;
}

// Stores the period in the settings under three fixed keys. The key and type strings are part of
// the stored data, so changing one would cut off values already saved. The running program does
// not see the change until pcSetPrintKikan is called.
void pcPutPrintKikan(const TPrintKikan& p)
{
    const QString group = QStringLiteral("基本設定");
    PutAccRegValue(group, QStringLiteral("印刷用期間使用区分"), QStringLiteral("整数"), QVariant(p.Use));
    PutAccRegValue(group, QStringLiteral("印刷用期間（期首）"), QStringLiteral("日付"), QVariant::fromValue(p.Kishu));
    PutAccRegValue(group, QStringLiteral("印刷用期間（期末）"), QStringLiteral("日付"), QVariant::fromValue(p.Kimatu));
}

// In-memory counterpart of pcPutPrintKikan: from here on pcSetStatementPeriod works with the new
// period.
void pcSetPrintKikan(const TPrintKikan& p)
{
    AccInf.PrintKikanUse = p.Use;
    AccInf.PrintKISHU = p.Kishu;
    AccInf.PrintKIMATU = p.Kimatu;
}
