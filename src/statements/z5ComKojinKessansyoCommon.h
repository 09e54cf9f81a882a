#pragma once
// Pieces the real-estate and agricultural statements share: the statement
// helpers of their readers and writers, the depreciation list walked from the
// fixed-asset register, the schedule rows with the lump-sum row of the year's
// small-amount assets, and the print period the writers store.

#include "statements/z5ComKojinKessansyo.h"

#include <QStringList>

#include <functional>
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
// The column of the definition row that holds the taxpayer's trade: the
// general and agricultural statements keep AO_GYOUSHU, the real-estate
// statement AO_SHOKUGYO1.
enum class TGyousyuColumn { Gyousyu, Syokugyo1 };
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
// exactly the assets met. `copyTeiritu` takes the calculator's 250 % / 200 %
// switches and the cost adjustment into the rows; otherwise they stay 0.
void pcSelectSyokyakuList(TIBSQL& sql, bool copyTeiritu, TSyokyakuList& list);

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
