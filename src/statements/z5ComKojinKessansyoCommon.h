#pragma once
// The core the three statement kinds (general business, real estate,
// agriculture) share: the statement helpers of their readers and writers, the
// statement head of AO_SINKOKU, the employee breakdowns and their totals, the
// statement lines of EXTERKS, the balance-sheet lines, the blue-return special
// deduction, the depreciation list walked from the fixed-asset register, the
// schedule rows with the lump-sum row of the year's small-amount assets, and
// the print period the writers store. Each kind keeps beside it only what its
// own form has.

#include "statements/z5ComKojinKessansyo.h"

#include <QStringList>

#include <functional>
#include <optional>
#include <span>

class TIBSQL;
class TIBXSQLVAR;

namespace KessansyoSql {

// Replaces the statement's text and runs it (a SELECT fetches its first row).
void Open(TIBSQL& sql, const QStringList& lines);
// Replaces the statement's text and prepares it for repeated runs.
void Prepare(TIBSQL& sql, const QStringList& lines);
TIBXSQLVAR& F(TIBSQL& sql, const char* name);
TIBXSQLVAR& P(TIBSQL& sql, const char* name);
// A date parameter; no date is NULL.
void SetDate(TIBXSQLVAR& param, TDateTime date);
// A table's row number must lie within lo..hi; std::out_of_range otherwise,
// naming the table and the number.
int32_t TableRow(const char* table, int32_t value, int32_t lo, int32_t hi);
// The next row of a table filled in row order: `count` rows are taken
// already; std::out_of_range when the table has more rows than `capacity`.
int32_t NextRow(const char* table, int32_t& count, int32_t capacity);

} // namespace KessansyoSql

// ---------------------------------------------------------------------------
// Breakdown tables every statement keeps alike

// Rows 1..`count` of a one-based form table; row n is element n - 1.
template <typename T, int N>
std::span<T> fnFormRows(platform::OffsetArray<T, 1, N>& rows, int32_t count)
{
    if (count < 0 || count > N)
        throw std::out_of_range("form rows beyond the table");
    return std::span<T>(rows.begin(), static_cast<std::size_t>(count));
}
template <typename T, int N>
std::span<const T> fnFormRows(const platform::OffsetArray<T, 1, N>& rows, int32_t count)
{
    if (count < 0 || count > N)
        throw std::out_of_range("form rows beyond the table");
    return std::span<const T>(rows.begin(), static_cast<std::size_t>(count));
}

// Reads the employee columns of the current AO_KYUUYO row (name, age,
// months, wages, bonuses, their total, withheld tax; the relation too for a
// family employee).
void pcReadKyuyoRow(TIBSQL& q, TKyuyoChinginRec& row);
void pcReadKyuyoRow(TIBSQL& q, TSenjyusyaKyuyoRec& row);
// Opens the employees of AO_KYUUYO (SENJYU 0) in the order of NUMBER.
void pcOpenChingin(TIBSQL& q);

// Total row `count` + 1 of an employee breakdown (wages or family employees):
// each of rows 1..`count` gets its total of wages and bonuses, the total row
// the sums of months, wages, bonuses, totals and withheld tax.
template <typename Rows>
void pcKyuyoGokei(Rows& rows, int32_t count)
{
    auto& t = rows[count + 1];
    t.JyujiTuki = 0;
    t.Kyuyo = t.Syoyo = t.Gokei = t.Gensen = Currency();
    for (int32_t i = 1; i <= count; ++i) {
        auto& c = rows[i];
        c.Gokei = c.Kyuyo + c.Syoyo;
        t.JyujiTuki += c.JyujiTuki;
        t.Kyuyo += c.Kyuyo;
        t.Syoyo += c.Syoyo;
        t.Gokei += c.Gokei;
        t.Gensen += c.Gensen;
    }
}

// Reads the family employees (AO_KYUUYO, SENJYU 1) into rows 1..rows.size().
// With `storedTotal`, a row numbered rows.size() + 1 (the form's total row,
// computed from the others) is read and given to it; any other number outside
// the rows fails the load, as its amounts would be lost.
void pcSelectSenjyusya(TIBSQL& q, std::span<TSenjyusyaKyuyoRec> rows,
                       const std::function<void(const TSenjyusyaKyuyoRec&)>& storedTotal = {});

// The stored total rows of the employee breakdowns, compared by their months
// (days for hired labour), wages, bonuses and withheld tax (the totals of
// wages and bonuses are not stored by the writers). `computed` is the
// record's total row, read once the totals have run.
TKessansyoStoredTotal fnSenjyusyaStoredTotal(const TSenjyusyaKyuyoRec& stored, const TSenjyusyaKyuyoRec& computed,
                                             int32_t number);
TKessansyoStoredTotal fnChinginStoredTotal(const TKyuyoChinginRec& stored, const TKyuyoChinginRec& computed,
                                           int32_t number);
// Reads AO_RISI, AO_TIDAI and AO_HOUSHU; a REC outside the rows fails the load.
void pcSelectRisi(TIBSQL& q, std::span<TRisiWaribikiRec> rows);
void pcSelectJidaiYachin(TIBSQL& q, std::span<TJidaiYachinRec> rows);
void pcSelectZeirisi(TIBSQL& q, std::span<TZeirisiHousyuuRec> rows);
// Reads the remarks of AO_NOTE up to the last row of the form; rows beyond it
// are left out.
void pcSelectNotes(TIBSQL& q, std::span<QString> rows);

// Prepares the insert of AO_KYUUYO rows and inserts one.
void pcPrepareKyuyoInsert(TIBSQL& q);
void pcInsertKyuyo(TIBSQL& q, int32_t rec, int32_t number, int32_t senjyu, const QString& simei,
                   const QString& zokugara, int32_t age, int32_t tuki, Currency kyuyo, Currency syoyo, Currency gensen);
// Inserts the family employees as REC 100 + n, number n, after
// pcPrepareKyuyoInsert.
void pcInsertSenjyusya(TIBSQL& q, std::span<const TSenjyusyaKyuyoRec> rows);
// Replace AO_RISI, AO_TIDAI, AO_HOUSHU and AO_NOTE with every row of the form,
// empty rows included.
void pcUpdateRisi(TIBSQL& q, std::span<const TRisiWaribikiRec> rows);
void pcUpdateJidaiYachin(TIBSQL& q, std::span<const TJidaiYachinRec> rows);
void pcUpdateZeirisi(TIBSQL& q, std::span<const TZeirisiHousyuuRec> rows);
void pcUpdateNotes(TIBSQL& q, std::span<const QString> rows);
// Writes the taxpayer's fields of the head into ACCDEF1 (REC 1); a data set
// without that row fails the write.
void pcUpdateAccDef1(TIBSQL& q, const TKessansyoHeadRec& head, TGyousyuColumn column);
// Copies the same fields into AccInf once the write has succeeded.
void pcSetAccInfHead(const TKessansyoHeadRec& head, TGyousyuColumn column);

// Stores the hand-entered amounts of the statement lines in EXTERKS: opening
// and closing balances of the balance sheet, the closing amount of the
// profit-and-loss lines and of the manufacturing-cost lines `seizo` (only the
// general statement has them). Lines without an account (REC 0) are passed
// over; a line whose account row is missing fails the write.
void pcPutTegakiLines(TIBSQL& q, std::span<const TTaisyakuTaisyouhyoRec> sisan,
                      std::span<const TTaisyakuTaisyouhyoRec> fusai, std::span<const TSonekiKeisansyoRec> pl,
                      std::span<const TSeizoGenkaRec> seizo = {});

// Reads the statement head of AO_SINKOKU in the order of REC: for each row the
// head columns every kind reads alike (pcReadSinkokuHead), then `row` reads
// the kind's own columns from `q`. K8_KISAI is selected only `withK8`.
void pcSelectSinkokuHead(TIBSQL& q, TKessansyoHeadRec& head, bool withK8, const std::function<void()>& row);

// The kind's own columns of the statement head as a writer stores them.
struct TSinkokuHeadValues {
    int32_t Gyousyukubun = 0;
    TOneBased<Currency, 5> Kuriire;
    int32_t Hasuu = 0;
    int32_t Koujokubun = 0;
    Currency Koujo6;
    Currency Koujo7;
    Currency Koujo8;
    Currency Koujo9;
    Currency Fusairisi;
    std::optional<int32_t> K8Kisai;  // written only when set
};
// Writes the statement head (AO_SINKOKU REC 1; a data set without its row
// gets one): TEGAKI, the tax accountant, the period, the kind's `values`, and
// HIZUKE when the preparation date is to be printed.
void pcUpdateSinkokuHead(TIBSQL& q, const TKessansyoHeadRec& head, const TSinkokuHeadValues& values);

// One statement line of EXTERKS with its hand-entered amounts.
struct TExterksLine {
    int32_t Rec = 0;
    QString Group;
    int32_t Sub = 0;
    Currency Kishu;
    Currency Kimatu;
};
// Visits the statement lines of EXTERKS in the order of KGROUP, SUBREC.
void pcSelectExterksLines(TIBSQL& q, const std::function<void(const TExterksLine&)>& visit);
// Gives a statement line its EXTERKS row; with `hand` also the hand-entered
// amounts (opening and closing on the balance sheet, the closing amount on
// the other statements).
void pcSetExterksLine(TTaisyakuTaisyouhyoRec& row, const TExterksLine& line, bool hand);
void pcSetExterksLine(TSonekiKeisansyoRec& row, const TExterksLine& line, bool hand);
void pcSetExterksLine(TSeizoGenkaRec& row, const TExterksLine& line, bool hand);
// A line of group 1100 (assets) or 2100 (liabilities) onto its balance-sheet
// row; the arrays refuse a line outside them. False for other groups.
bool pcSetExterksBalanceSheetLine(TOneBased<TTaisyakuTaisyouhyoRec, 25>& sisan,
                                  TOneBased<TTaisyakuTaisyouhyoRec, 25>& fusai, const TExterksLine& line, bool hand);

// Lays a balance row of the balance-sheet groups onto its line: assets
// 1100..1900 and liabilities 2100 up to 4100 with a line number above 0, the
// opening and closing amounts signed by the side code. False for other rows.
bool pcSetBalanceSheetLine(const TBALANCE& b, TKessansyoLineSlots& filled, TOneBased<TTaisyakuTaisyouhyoRec, 25>& sisan,
                           TOneBased<TTaisyakuTaisyouhyoRec, 25>& fusai);
// Clears the opening amounts of assets line 24 and liabilities lines 22 and
// 24: the statements show those lines at the end of the year only.
void pcClearOpeningOnlyLines(TOneBased<TTaisyakuTaisyouhyoRec, 25>& sisan, TOneBased<TTaisyakuTaisyouhyoRec, 25>& fusai);

// The collective bad-debt limit: base x rate, held at four decimals with
// ties to even, then rounded to whole yen by the mode (fnRoundCurr).
// `perMille` is the rate in tenths of a percent (55 = 5.5 %).
Currency fnHikiateGendo(Currency base, int32_t perMille, int32_t mode);

// The blue-return special deduction of `income` (the income before it) by the
// deduction kind: kinds 0 and 2 share the 550,000 / 650,000 limit in Koujyo8
// and Koujyo9, kind 1 the 100,000 limit in Koujyo10 and Koujyo11; the
// real-estate income (Koujyo6, a loss counting as 0) takes the limit first.
// `deduction` takes the deduction of a kind with a limit; other kinds leave
// it as it is.
void pcTokubetuKoujyo(TTokubetuKoujyoRec& k, Currency income, int32_t kind, Currency& deduction);

// Reads the AO_SINKOKU head columns every statement kind reads alike from the
// current row of `q` (TEGAKI, the tax accountant, HIZUKE): a stored date is
// the preparation date, else today's date stands in and is not printed.
void pcReadSinkokuHead(TIBSQL& q, TKessansyoHeadRec& head);

// The statement's period: the print period when AccInf.PrintKikanUse is above
// `aboveUse`, else the fiscal year.
void pcSetStatementPeriod(TKessansyoHeadRec& head, int32_t aboveUse);

// Row 25 of each balance-sheet side: the sum of rows 1 to 24, both columns.
void pcTaisyakuGokei(TOneBased<TTaisyakuTaisyouhyoRec, 25>& sisan, TOneBased<TTaisyakuTaisyouhyoRec, 25>& fusai);

// The text of an exception as the operator should read it.
QString fnKessansyoExceptionText(const std::exception& e);

// Loads the balances of an IO object; a failure of the balance engine becomes
// EKessansyoIOError with `message` (reported when the engine showed it).
void pcKessansyoSelectBalance(TKojinKessansyoIO& io, const QString& message);

// ---------------------------------------------------------------------------
// Depreciation

// The register walked in the order of KANRI, REC: every asset of a method
// other than 5 in Full, the small-amount assets acquired in the fiscal year in
// Syogaku with the sums of their costs and of their expense amounts.
struct TSyokyakuList {
    TGenkaSyokyakuRecArray Full;
    TGenkaSyokyakuRecArray Syogaku;
    Currency SyogakuSyutokugaku;
    Currency SyogakuKeihiSannyugaku;
};

// Walks KS_SISAN through the depreciation calculator in the statement's
// transaction. Rows are appended as they are found, so the lists always hold
// exactly the assets met. `teiritu` takes the calculator's 250 % / 200 %
// switches and the cost adjustment into the rows (All), into the rows of the
// full list only (FullOnly) or leaves them 0 (None).
// `gokeiFromRegister` takes the year's depreciation total from the
// register's SYOUKINKEI instead of the calculator.
enum class TSyokyakuTeiritu { None, All, FullOnly };
void pcSelectSyokyakuList(TIBSQL& sql, TSyokyakuTeiritu teiritu, bool gokeiFromRegister, TSyokyakuList& list);

// The row that sums the year's small-amount assets `syogaku`, whose costs
// and expense amounts add up to `syutokugaku` and `keihi`.
TGenkaSyokyakuRec fnSyogakuTotalRow(const TGenkaSyokyakuRecArray& syogaku, Currency syutokugaku, Currency keihi);
inline TGenkaSyokyakuRec fnSyogakuTotalRow(const TSyokyakuList& list)
{
    return fnSyogakuTotalRow(list.Syogaku, list.SyogakuSyutokugaku, list.SyogakuKeihiSannyugaku);
}

// Lays the lists onto schedule rows 1..`capacity`. The flags follow the lists:
// SyogakuSisanUtiwake = 1 when small-amount assets were acquired in the year;
// SyokyakuBessi = 1 when the assets plus the lump-sum row exceed `capacity`,
// in which case row 1 only says "別紙参照" and the lump-sum row is appended to
// the full list; otherwise the assets fill rows 1.. in order and the lump-sum
// row follows them.
template <typename Rows>
void pcSetSyokyakuSchedule(Rows& rows, int32_t capacity, TSyokyakuList& list, int32_t& bessi, int32_t& utiwake)
{
    utiwake = list.Syogaku.empty() ? 0 : 1;
    bessi = static_cast<int64_t>(utiwake) + static_cast<int64_t>(list.Full.size()) > capacity ? 1 : 0;
    if (bessi == 1) {
        rows[1].Meisyo = SyokyakuBessiMeisyo;
        if (utiwake == 1)
            list.Full.push_back(fnSyogakuTotalRow(list));
        return;
    }
    int32_t row = 0;
    for (const TGenkaSyokyakuRec& r : list.Full)
        rows[++row] = r;
    if (utiwake == 1)
        rows[row + 1] = fnSyogakuTotalRow(list);
}

// The total row of a schedule: the year's amounts over every asset of the full
// list that is not a lump-sum row (method 5), then the expense amounts of the
// year's small-amount assets.
void pcSyokyakuTotalRow(TGenkaSyokyakuRec& total, const TGenkaSyokyakuRecArray& full,
                        const TGenkaSyokyakuRecArray& syogaku);

// ---------------------------------------------------------------------------
// Print period

// The print period a statement period stands for: none when it is the fiscal
// year of AccInf, else kind 2 for the editions with OemKind 1 or 2 and kind 1
// for the others, with the statement's dates.
struct TPrintKikan {
    int32_t Use = 0;
    TDateTime Kishu;
    TDateTime Kimatu;
};
TPrintKikan fnPrintKikan(TDateTime kishu, TDateTime kimatu);
// Stores the print period in the settings of the data set ("基本設定").
void pcPutPrintKikan(const TPrintKikan& p);
// Copies it into AccInf.
void pcSetPrintKikan(const TPrintKikan& p);
