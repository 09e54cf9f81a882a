/*
 * Builds monthly balances over three fiscal years in one balance array: slots 1..16 are this year,
 * -15..0 the previous one and -31..-16 the year before, with the oldest opening in slot -32. The
 * trial balance lays out the rows, the slots that past-year records rebuild are cleared, and
 * TTukiReader adds records and budgets with queries chosen by scope and layout; one scope leaves
 * this to pcSettingTukiZandaka_Calcu. Shortened years are then folded, and the summary rows come
 * last because they sum finished account rows. A single query object runs the statements in turn,
 * so a result must be used up before the next text is set.
 */
#include "balance/uAccTukiSisanhyou.h"

#include "balance/core/uAccBalance.h"
#include "balance/uAccSettingTukiZandaka.h"
#include "balance/uAccSisanhyou.h"
#include "balance/uAccTukiGokei.h"
#include "balance/uAccTukiReader.h"
#include "common/uAccDateCmp.h"
#include "common/uAccDbLink.h"
#include "common/uAccError.h"
#include "common/uAccFunction.h"
#include "common/uAccQuery.h"

#include "platform/db/IBDatabase.h"
#include "platform/db/IBQuery.h"

#include <QLoggingCategory>
#include <QStringList>

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>

namespace {



// Periods n..15 of the year are emptied and their movement is gathered in its settlement slot,
// whose balance stays as read. With base -16 and n = 10, slots -6..-1 become zero; if slot 0 holds
// 500 and slot -7 holds 420, the movement of slot 0 becomes 80.
template <typename R>
void foldYear(R& b, int32_t n, int32_t base)
{
    // base -16: the previous year (settlement slot 0); -32: the year before.
    for (int32_t t = n + base; t <= base + 15; ++t)
        b.TZANDAKA[t] = b.EZANDAKA[t] = Currency();
    // Period n - 1 is the last one kept. For n = 1 this reads the slot before the year: -16 for
    // the previous year, or -32, where the reader put the opening of the oldest year.
    b.EZANDAKA[base + 16] = b.TZANDAKA[base + 16] - b.TZANDAKA[n + base - 1];
}

} // namespace

// Defines the category the reader header only declares; its messages about skipped records go
// here.
Q_LOGGING_CATEGORY(lcTukiReader, "nv.balance.monthly")

static int32_t fnTukiFirstPeriod()
{
    // Periods before P come from the year-0 records: P = 4 makes addYear fill slots 1..3. With
    // KAISINO 1 the result is 1 and addYear takes no movements from year 0.
    const int32_t p = AccInf.KAISINO > 1 ? fnTukiIdxToKikanNo(AccInf.KAISINO - 1) : 1;
    // A period below 1 would let the loops of the reset and of addYear run zero times without any
    // sign of it.
    if (p < 1)
        throw std::out_of_range("bookkeeping start month outside the fiscal year");
    return p;
}

// Must run after the trial balance and before the reader, which adds onto these fields: old values
// left here would be counted twice.
void pcTukiZandaka_Reset(std::vector<TBALANCE>& Bal)
{
    const int32_t P = fnTukiFirstPeriod();
    auto reset = [&](auto& b) {
        // Slot 0 is the settlement slot of the previous year, so it is cleared even when P is 1;
        // slots from P on keep what the trial balance put there.
        for (int32_t t = 0; t <= P - 1; ++t)
            b.EZANDAKA[t] = b.TZANDAKA[t] = Currency();
        // With KAISINO 1 the opening is not rebuilt from year 0, so the present value stays. The
        // reader clears TOUKI_KISHU under the same condition.
        if (AccInf.KAISINO > 1)
            b.KAISIZAN_A[0] = Currency();
        b.KAISIZAN_A[1] = b.KAISIZAN_A[2] = Currency();
    };
    for (TBALANCE& b : Bal) {
        reset(b);
        for (THOJOUTIWAKE& e : b.HOJOUTIWAKE)
            reset(e);
    }
}

void pcTukiGokeiAll_Calcu(std::vector<TBALANCE>& Bal)
{
    TTukiGokeiState st;
    // Slot 16 has to come last: its call sums KAISIZAN_A and leaves in st the profit rows that the
    // opening totals need.
    for (int32_t t = -32; t <= 16; ++t)
        pcTukiGokei_Calcu(Bal, t, st);
    pcTukiKisyuGokei_Calcu(Bal, st);
    // Budget sums are added onto the summary rows, so a second run over the same array would
    // double them.
    for (int32_t t = 1; t <= 15; ++t)
        pcTukiYosanGokei_Calcu(Bal, t);
}

// N2 and N1 are the period numbers at which the following year starts, for the year before last
// and the previous year. A value outside 1..15 leaves that year as it is.
void pcTukiShortYear_Fold(std::vector<TBALANCE>& Bal, int32_t N2, int32_t N1)
{
    const bool two = N2 >= 1 && N2 <= 15;
    const bool one = N1 >= 1 && N1 <= 15;
    for (TBALANCE& b : Bal) {
        if (two)
            foldYear(b, N2, -32);
        if (one)
            foldYear(b, N1, -16);
        // HOJONUM can be smaller than the vector, which may still hold entries from an earlier
        // computation; those are not folded.
        const int32_t n = std::min<int32_t>(b.HOJONUM, static_cast<int32_t>(b.HOJOUTIWAKE.size()));
        for (int32_t i = 0; i < n; ++i) {
            THOJOUTIWAKE& e = b.HOJOUTIWAKE[static_cast<size_t>(i)];
            if (two)
                foldYear(e, N2, -32);
            if (one)
                foldYear(e, N1, -16);
        }
    }
}

void pcTukiBalanceSheet_Calcu(std::vector<TBALANCE>& Bal, std::vector<TQSORT>& Sort, const QString& SCODE,
                              const QString& BCODE, int32_t ZeiKbn, int32_t BalanceType, int32_t PaperKbn,
                              int32_t Haifu, int32_t KurikosiKbn)
{
    // A forward cursor: every result is read once, front to back.
    std::unique_ptr<TIBSQL> q = fnCreateSQL(AccDatName, true);
    if (!q)
        throw ENotConnectedError(QStringLiteral("pcTukiBalanceSheet_Calcu"), QStringLiteral("the data set is not connected"));

    // Everything below writes into the rows laid out here, and the reader's index is built from
    // their keys.
    pcSisanhyo_Read(Bal, Sort, SCODE, BCODE, ZeiKbn, BalanceType, PaperKbn, KurikosiKbn == 1 ? 3 : 2, Haifu, -1);

    TIBTransaction* tr = AccDbLink().IBTransactionDATSS;
    if (!tr)
        throw ENotConnectedError(QStringLiteral("pcTukiBalanceSheet_Calcu"), QStringLiteral("the data set is not connected"));
    platform::OwnTransaction own(*tr);

    TTukiReader run{Bal, PaperKbn, fnTukiFirstPeriod(), *q};
    // Has to be set before the first look-up, since the index is built once, from this row on.
    run.FirstRow = fnFirstAccountRow();

    int32_t TaxKbn = ZeiKbn;
    // For carried-forward figures the tax setting stored in ACCDEF1 replaces ZeiKbn in the
    // queries; a missing record counts as 0.
    if (KurikosiKbn == 1) {
        run.set(QStringLiteral("SELECT KURIKOSI1 FROM ACCDEF1 WHERE REC=1"));
        q->ExecQuery();
        TaxKbn = (!q->Eof() && q->Fields(0).AsInteger() == 1) ? 1 : 0;
        q->Close();
    }

    pcTukiZandaka_Reset(Bal);

    run.set(QStringLiteral("SELECT KCODE,KEIHKUBU FROM KAMOKUMST WHERE BPFLG='P' "));
    q->Prepare();
    for (q->ExecQuery(); !q->Eof(); q->Next()) {
        // Row 0 means the account has no row in this layout, so its KEIHKUBU is dropped.
        const int32_t r = run.kamokuRowOf(q->FieldByName(QStringLiteral("KCODE")).AsString());
        if (r > 0)
            run.row(r).KAMOKU.KEIHKUBU = q->FieldByName(QStringLiteral("KEIHKUBU")).AsString();
    }
    q->Close();

    // Sets only the parameters named in the current text, so scopes that write '' or 0 in place of
    // a code can share it.
    auto bind = [&](const QString& scode, const QString& bcode) {
        TIBSQL& x = *q;
        const QString text = x.SQL.Text();
        if (text.contains(QStringLiteral(":TAX")))
            x.ParamByName(QStringLiteral("TAX")).SetAsInteger(TaxKbn);
        if (text.contains(QStringLiteral(":SCODE")))
            x.ParamByName(QStringLiteral("SCODE")).SetAsString(scode);
        if (text.contains(QStringLiteral(":BCODE")))
            x.ParamByName(QStringLiteral("BCODE")).SetAsString(bcode);
        if (text.contains(QStringLiteral(":HAIFU")))
            x.ParamByName(QStringLiteral("HAIFU")).SetAsInteger(Haifu);
    };
    auto pastYears = [&](const QString& text, const QString& scode, const QString& bcode) {
        run.set(text);
        bind(scode, bcode);
        run.readPastYears();
    };
    // The past years and budgets are read from SP_KANENDO_LIST and
    // SP_YOSAN_LIST themselves, with the arguments the procedure of the scope
    // (SP_KANENDO_ZANDAKA_A4, SP_YOSAN, ...) passes them: passing each record
    // on through that procedure cost a quarter of the budgets' read.
    // SP_KANENDO_ZANDAKA of the account layout runs its own query. Arguments:
    // TAX, LAYOUT, (HAIFU,) S_MODE, SCODE, SITENGROUP, JIGYOU, B_MODE, BCODE.
    auto pastList = [](const QString& args) { return QStringLiteral("SELECT * FROM SP_KANENDO_LIST(%1)").arg(args); };
    auto budgetList = [](const QString& args) { return QStringLiteral("SELECT * FROM SP_YOSAN_LIST(%1)").arg(args); };
    // S_MODE and SCODE of the procedures of the data set or one branch: the
    // whole data set for a blank branch code (compared as SQL compares:
    // trailing blanks do not count).
    const bool noBranch = std::all_of(SCODE.begin(), SCODE.end(), [](QChar ch) { return ch == u' '; });
    // Fills two arguments at once. A blank branch turns the budget list into :TAX, 0, 0, '', '',
    // 0, 0, '', the same call as for the whole data set.
    const QString branch = noBranch ? QStringLiteral("0, ''") : QStringLiteral("1, :SCODE");
    auto budgets = [&](const QString& text, const QString& scode, const QString& bcode) {
        run.set(text);
        bind(scode, bcode);
        run.readBudgets();
    };

    const bool bcodeBlank = fnTrimSpace(BCODE).isEmpty();
    switch (BalanceType) {
    // The whole data set, or one department across it when BCODE is not blank. Layout 2 has no
    // budgets.
    case 0:
        if (bcodeBlank) {
            if (PaperKbn == 0) {
                pastYears(QStringLiteral("SELECT * FROM SP_KANENDO_ZANDAKA(:TAX, '')"), SCODE, BCODE);
                budgets(budgetList(QStringLiteral(":TAX, 0, 0, '', '', 0, 0, ''")), SCODE, BCODE);
            } else if (PaperKbn == 1) {
                pastYears(pastList(QStringLiteral(":TAX, 1, 0, 0, '', '', 0, 0, ''")), SCODE, BCODE);
                budgets(budgetList(QStringLiteral("0, 1, 0, '', '', 0, 0, ''")), SCODE, BCODE);
            } else if (PaperKbn == 2) {
                pastYears(pastList(QStringLiteral(":TAX, 2, 0, 0, '', '', 0, 0, ''")), SCODE, BCODE);
            }
        } else if (PaperKbn == 0) {
            pastYears(pastList(QStringLiteral(":TAX, 0, 0, 0, '', '', 0, 1, :BCODE")), SCODE, BCODE);
            budgets(budgetList(QStringLiteral(":TAX, 0, 0, '', '', 0, 1, :BCODE")), SCODE, BCODE);
        } else if (PaperKbn == 1) {
            pastYears(pastList(QStringLiteral(":TAX, 1, 0, 0, '', '', 0, 1, :BCODE")), SCODE, BCODE);
            budgets(budgetList(QStringLiteral("0, 1, 0, '', '', 0, 1, :BCODE")), SCODE, BCODE);
        }
        break;
    // SCODE is a branch group here: it goes into the SITENGROUP argument, with S_MODE 2.
    case 1:
        if (PaperKbn == 0) {
            pastYears(pastList(QStringLiteral(":TAX, 0, 0, 2, '', :SCODE, 0, 0, ''")), SCODE, BCODE);
            budgets(budgetList(QStringLiteral(":TAX, 0, 2, '', :SCODE, 0, 0, ''")), SCODE, BCODE);
        } else {
            pastYears(pastList(QStringLiteral(":TAX, 1, 0, 2, '', :SCODE, 0, 0, ''")), SCODE, BCODE);
            budgets(budgetList(QStringLiteral("0, 1, 2, '', :SCODE, 0, 0, ''")), SCODE, BCODE);
        }
        break;
    case 2:
        if (PaperKbn == 0) {
            pastYears(QStringLiteral("SELECT * FROM SP_KANENDO_ZANDAKA(:TAX, :SCODE)"), SCODE, BCODE);
            budgets(budgetList(QStringLiteral(":TAX, 0, %1, '', 0, 0, ''").arg(branch)), SCODE, BCODE);
        } else if (PaperKbn == 1) {
            pastYears(pastList(QStringLiteral(":TAX, 1, 0, %1, '', 0, 0, ''").arg(branch)), SCODE, BCODE);
            budgets(budgetList(QStringLiteral("0, 1, %1, '', 0, 0, ''").arg(branch)), SCODE, BCODE);
        } else if (PaperKbn == 2) {
            pastYears(pastList(QStringLiteral(":TAX, 2, 0, %1, '', 0, 0, ''").arg(branch)), SCODE, BCODE);
        }
        break;
    // One department of one branch. HAIFU applies to the past years only; the budget list has no
    // such argument.
    case 3:
        if (PaperKbn == 0) {
            pastYears(pastList(QStringLiteral(":TAX, 0, :HAIFU, 1, :SCODE, '', 0, 1, :BCODE")), SCODE, BCODE);
            budgets(budgetList(QStringLiteral(":TAX, 0, 1, :SCODE, '', 0, 1, :BCODE")), SCODE, BCODE);
        } else {
            pastYears(pastList(QStringLiteral(":TAX, 1, :HAIFU, 1, :SCODE, '', 0, 1, :BCODE")), SCODE, BCODE);
            budgets(budgetList(QStringLiteral("0, 1, 1, :SCODE, '', 0, 1, :BCODE")), SCODE, BCODE);
        }
        break;
    // BCODE is a group code. Its departments are collected first because reading their balances
    // reuses the same query object. Their results add up in the same rows: openings of 100 and 200
    // give 300.
    case 4: {
        QStringList departments;
        run.set(QStringLiteral("SELECT BCODE FROM GROUPLIST WHERE GCODE=:GCODE"));
        q->ParamByName(QStringLiteral("GCODE")).SetAsString(BCODE);
        for (q->ExecQuery(); !q->Eof(); q->Next())
            departments << q->FieldByName(QStringLiteral("BCODE")).AsString();
        q->Close();
        const bool plain = PaperKbn == 0;
        for (const QString& d : departments)
            pastYears(pastList(plain ? QStringLiteral(":TAX, 0, :HAIFU, 1, :SCODE, '', 0, 1, :BCODE")
                                     : QStringLiteral(":TAX, 1, :HAIFU, 1, :SCODE, '', 0, 1, :BCODE")),
                      SCODE, d);
        for (const QString& d : departments)
            budgets(budgetList(plain ? QStringLiteral(":TAX, 0, 1, :SCODE, '', 0, 1, :BCODE")
                                     : QStringLiteral("0, 1, 1, :SCODE, '', 0, 1, :BCODE")),
                    SCODE, d);
        break;
    }
    // The reader is not used for this scope, so pastYearsRead stays false and the fold below is
    // skipped.
    case 6: {
        TCalcSisanhyoSettingRec s;
        s.BCODE = BCODE;
        s.BalanceType = BalanceType;
        s.ZeiKbn = TaxKbn;
        s.BumonHaifu = Haifu;
        s.LayoutKbn = PaperKbn;
        s.YousikiKbn = 2;
        s.ZenkiZeiAtukai = -1;
        s.JigyoKbn = 0;
        pcSettingTukiZandaka_Calcu(Bal, Sort, s);
        break;
    }
    default:
        break;
    }

    // A shortened earlier year keeps its periods before the next year's
    // start; folded once, after every past-year record has been added.
    if (run.pastYearsRead) {
        // A year start that is not recorded is taken as 12 months before the following one; with
        // both missing, b lies 24 months before KISHU.
        const TDateTime a = !AccInf.zKISHU.isNull() ? AccInf.zKISHU : fnIncMonth(-12, AccInf.KISHU);
        const TDateTime b = !AccInf.zzKISHU.isNull() ? AccInf.zzKISHU : fnIncMonth(-12, a);
        pcTukiShortYear_Fold(Bal, fnGetKikanNoOfDate(AccInf.SIME, b, a), fnGetKikanNoOfDate(AccInf.SIME, a, AccInf.KISHU));
    }

    // Has to follow the fold, or the summary rows would still show movements in periods the
    // account rows no longer have.
    pcTukiGokeiAll_Calcu(Bal);
    own.Commit();
}
