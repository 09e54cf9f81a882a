// The monthly balance and budget engine for medical-corporation data.

#include "balance/uAccTlSisanhyou.h"

#include "balance/core/uAccBalance.h"
#include "balance/uAccSettingTukiZandaka.h"
#include "balance/uAccTlGokei.h"
#include "balance/uAccTukiReader.h"
#include "balance/uAccTukiSisanhyou.h"
#include "common/uAccDateCmp.h"
#include "common/uAccDbLink.h"
#include "common/uAccError.h"
#include "common/uAccFunction.h"
#include "common/uAccQuery.h"

#include "platform/db/IBDatabase.h"
#include "platform/db/IBQuery.h"

#include <memory>
#include <stdexcept>

namespace {

// A pair of texts for one scope and layout. An empty text means that this part is not read, which
// the caller tests before it opens anything.
struct Statements {
    QString pastYears;
    QString budgets;
};

// The parameter names inside a text decide which values get bound, so a new statement may use only
// names that the caller's bind knows. A combination without a case returns two empty texts and
// nothing is read for it.
Statements tlTukiStatements(int32_t paper, int32_t type, bool bcodeBlank)
{
    switch (paper) {
    case 0:
        switch (type) {
        case 0:
            return bcodeBlank ? Statements{QStringLiteral("SELECT * FROM SP_KANENDO_ZANDAKA('', :TAX, 0)"),
                                           QStringLiteral("SELECT * FROM SP_YOSAN(:TAX, '', 0)")}
                              : Statements{QStringLiteral("SELECT * FROM SP_KANENDO_BUMONGOKEI(:TAX, :BCODE, 0)"),
                                           QStringLiteral("SELECT * FROM SP_YOSAN_BUMONGOKEI(:TAX, :BCODE, 0)")};
        // Same procedures as for type 0, with the business category bound where type 0 passes a
        // fixed 0.
        case 1:
            return bcodeBlank ? Statements{QStringLiteral("SELECT * FROM SP_KANENDO_ZANDAKA('', :TAX, :JIGYOU)"),
                                           QStringLiteral("SELECT * FROM SP_YOSAN(:TAX, '', :JIGYOU)")}
                              : Statements{QStringLiteral("SELECT * FROM SP_KANENDO_BUMONGOKEI(:TAX, :BCODE, :JIGYOU)"),
                                           QStringLiteral("SELECT * FROM SP_YOSAN_BUMONGOKEI(:TAX, :BCODE, :JIGYOU)")};
        case 2:
            return {QStringLiteral("SELECT * FROM SP_KANENDO_ZANDAK_SISETU(:SCODE, :TAX)"),
                    QStringLiteral("SELECT * FROM SP_YOSAN_SISETU(:TAX, :SCODE)")};
        // Type 4 uses the single-department statements, because the caller runs them once for each
        // department of the group.
        case 3:
        case 4:
            return {QStringLiteral("SELECT * FROM SP_KANENDO_BUMON_ZANDAKA(:SCODE, :BCODE, :TAX, :HAIBUN)"),
                    QStringLiteral("SELECT * FROM SP_YOSAN_BUMON(:TAX, :SCODE, :BCODE, :HAIBUN)")};
        case 5:
            return {QStringLiteral("SELECT * FROM SP_KANENDO_ZANDAKA_GROUP(:GCODE, :TAX)"),
                    QStringLiteral("SELECT * FROM SP_YOSAN_GROUP(:TAX, :GCODE)")};
        default:
            return {};
        }
    // The budget statements of this layout have no :TAX parameter; bind looks at the text and
    // leaves it out.
    case 1:
        switch (type) {
        case 1:
            return bcodeBlank
                       ? Statements{QStringLiteral("SELECT * FROM SP_KANENDO_ZANDAKA_A4('', :TAX, :JIGYOU)"),
                                    QStringLiteral("SELECT * FROM SP_YOSAN_A4('', :JIGYOU)")}
                       : Statements{QStringLiteral("SELECT * FROM SP_KANENDO_JIGYOBETUBUMON_A4(:TAX, :BCODE, :JIGYOU)"),
                                    QStringLiteral("SELECT * FROM SP_YOSAN_JIGYOBETUBUMON_A4(:BCODE, :JIGYOU)")};
        case 2:
            return {QStringLiteral("SELECT * FROM SP_KANENDO_ZANDAKA_A4(:SCODE, :TAX, 0)"),
                    QStringLiteral("SELECT * FROM SP_YOSAN_A4(:SCODE, 0)")};
        case 3:
        case 4:
            return {QStringLiteral("SELECT * FROM SP_KANENDO_BUMON_ZANDAKA_A4(:SCODE, :BCODE, :TAX, :HAIBUN)"),
                    QStringLiteral("SELECT * FROM SP_YOSAN_BUMON_A4(:SCODE, :BCODE, :HAIBUN)")};
        default:
            return {};
        }
    case 2:
        // Only the past years are read for this layout; the empty second text keeps readBudgets
        // from being called.
        switch (type) {
        case 0: return {QStringLiteral("SELECT * FROM SP_KANENDO_ZANDAKA_A3(:TAX, '')"), {}};
        case 1: return {QStringLiteral("SELECT * FROM SP_KANENDO_JIGYOBETU_A3(:TAX, :JIGYOU)"), {}};
        case 2: return {QStringLiteral("SELECT * FROM SP_KANENDO_ZANDAKA_A3(:TAX, :SCODE)"), {}};
        default: return {};
        }
    case 3:
    case 4:
        switch (type) {
        case 0:
            return bcodeBlank ? Statements{QStringLiteral("SELECT * FROM SP_KANENDO_ZANDAKA_KESSAN('', '', :TAX, 0)"),
                                           QStringLiteral("SELECT * FROM SP_YOSAN_KESSAN('', '', 0)")}
                              : Statements{QStringLiteral("SELECT * FROM SP_KANENDO_BUMONGOKEI_KS(:TAX, :BCODE, :JIGYOU)"),
                                           QStringLiteral("SELECT * FROM SP_YOSAN_BUMONGOKEI_KS(:BCODE)")};
        case 1:
            return {QStringLiteral("SELECT * FROM SP_KANENDO_ZANDAKA_KESSAN('', '', :TAX, :JIGYOU)"),
                    QStringLiteral("SELECT * FROM SP_YOSAN_KESSAN('', '', :JIGYOU)")};
        // The facility under the facility-comparison layouts is read in mode 2
        // (the facility's own trial balance); mode 3 reads nothing there.
        case 2:
            return {QStringLiteral("SELECT * FROM SP_KANENDO_ZANDAKA_KESSAN(:SCODE, '', :TAX, 0)"),
                    QStringLiteral("SELECT * FROM SP_YOSAN_KESSAN(:SCODE, '', 0)")};
        case 5:
            return {QStringLiteral("SELECT * FROM SP_KANENDO_ZANDAKA_KESSAN('', :GCODE, :TAX, 0)"),
                    QStringLiteral("SELECT * FROM SP_YOSAN_KESSAN('', :GCODE, 0)")};
        default:
            return {};
        }
    default:
        return {};
    }
}

} // namespace

// Works in three stages: the trial balance creates the account rows, the readers fill past years
// and budgets into them, and the total routines derive the summary rows. The totals must come
// last, as they are built from the account rows. A missing connection or a bad start month ends
// the run with an exception after the trial balance was read.
void pcTlTukiBalanceSheet_Calcu(std::vector<TBALANCE>& Bal, std::vector<TQSORT>& Sort, const QString& SCODE,
                                const QString& BCODE, int32_t ZeiKbn, int32_t BalanceType, int32_t PaperKbn,
                                int32_t Haifu, int32_t JigyoKbn, int32_t YousikiKbn, int32_t ZenkiZeiAtukai)
{
    pcTlSisanhyo_Read(Bal, Sort, SCODE, BCODE, ZeiKbn, BalanceType, PaperKbn, YousikiKbn, Haifu, JigyoKbn);

    // Account 9301 of a data set that starts with the first month shows its
    // first period's closing balance as that period's movement.
    if (AccInf.KAISINO == 1)
        for (size_t r = static_cast<size_t>(TlKamokuRowStart); r < Bal.size(); ++r)
            if (Bal[r].KAMOKU.KCODE == u"9301")
                Bal[r].EZANDAKA[1] = Bal[r].TZANDAKA[1];
    pcTukiZandaka_Reset(Bal);

    std::unique_ptr<TIBQuery> q = fnCreateQuery(AccDatName, true);
    if (!q)
        throw ENotConnectedError(QStringLiteral("pcTlTukiBalanceSheet_Calcu"), QStringLiteral("the data set is not connected"));
    TIBTransaction* tr = AccDbLink().IBTransactionDATSS;
    if (!tr)
        throw ENotConnectedError(QStringLiteral("pcTlTukiBalanceSheet_Calcu"), QStringLiteral("the data set is not connected"));
    platform::OwnTransaction own(*tr);

    // The period of the month just before the bookkeeping start: KAISINO 4 asks for month index 3.
    // A start in the first month has no earlier month and uses 1.
    const int32_t p = AccInf.KAISINO > 1 ? fnTukiIdxToKikanNo(AccInf.KAISINO - 1) : 1;
    if (p < 1)
        throw std::out_of_range("bookkeeping start month outside the fiscal year");
    // The reader works on the same query object as this function. Its set() replaces the statement
    // text, so every result is closed before the next text is set.
    TTukiReader run{Bal, PaperKbn, p, *q};
    run.FirstRow = TlKamokuRowStart;
    run.MatchGroupR2 = JigyoKbn == 2 || JigyoKbn == 4;
    run.Rule9301 = true;

    int32_t TaxKbn = ZeiKbn;
    // Only the reads below use this replaced treatment; the trial balance above was already read
    // with ZeiKbn. Without a settings record the value falls back to 0.
    if (ZenkiZeiAtukai == 1) {
        run.set(QStringLiteral("SELECT KURIKOSI1 FROM ACCDEF1 WHERE REC=1 "));
        q->Open();
        TaxKbn = q->Eof() ? 0 : q->Fields(0).AsInteger();
        q->Close();
    }

    run.set(QStringLiteral("SELECT KCODE,KEIHKUBU FROM KAMOKUMST WHERE BPFLG='P' "));
    for (q->Open(); !q->Eof(); q->Next()) {
        // An account of the master table that has no row in this balance gives no positive row
        // number and is passed over.
        const int32_t r = run.kamokuRowOf(q->FieldByName(QStringLiteral("KCODE")).AsString());
        if (r > 0)
            run.row(r).KAMOKU.KEIHKUBU = q->FieldByName(QStringLiteral("KEIHKUBU")).AsString();
    }
    q->Close();

    // Must run after set(), because it searches the current text for the names to bind. Statements
    // differ in their parameters, so each name is bound only where it occurs.
    auto bind = [&](const QString& bcode) {
        const QString text = q->SQL.Text();
        if (text.contains(QStringLiteral(":TAX")))
            q->ParamByName(QStringLiteral("TAX")).SetAsInteger(TaxKbn);
        if (text.contains(QStringLiteral(":BCODE")))
            q->ParamByName(QStringLiteral("BCODE")).SetAsString(bcode);
        if (text.contains(QStringLiteral(":SCODE")))
            q->ParamByName(QStringLiteral("SCODE")).SetAsString(SCODE);
        if (text.contains(QStringLiteral(":JIGYOU")))
            q->ParamByName(QStringLiteral("JIGYOU")).SetAsInteger(JigyoKbn);
        if (text.contains(QStringLiteral(":HAIBUN")))
            q->ParamByName(QStringLiteral("HAIBUN")).SetAsInteger(Haifu);
        // For a facility group the caller passes the group's code in SCODE, so the same argument
        // serves both names.
        if (text.contains(QStringLiteral(":GCODE")))
            q->ParamByName(QStringLiteral("GCODE")).SetAsString(SCODE);
    };
    auto read = [&](const Statements& st, const QString& bcode) {
        if (!st.pastYears.isEmpty()) {
            run.set(st.pastYears);
            bind(bcode);
            run.readPastYears();
        }
        if (!st.budgets.isEmpty()) {
            run.set(st.budgets);
            bind(bcode);
            run.readBudgets();
        }
    };

    // The settings engine does the reading here, so neither of the two readers is called. Any tax
    // treatment other than 1 is passed as 0, and ZenkiZeiAtukai is handed on only for layouts 3
    // and 4; the others pass -1.
    if (BalanceType == 6) {
        TCalcSisanhyoSettingRec s;
        s.BCODE = BCODE;
        s.BalanceType = BalanceType;
        s.ZeiKbn = TaxKbn == 1 ? 1 : 0;
        s.BumonHaifu = Haifu;
        s.LayoutKbn = PaperKbn;
        s.YousikiKbn = (PaperKbn == 3 || PaperKbn == 4) ? 1 : 2;
        s.ZenkiZeiAtukai = (PaperKbn == 3 || PaperKbn == 4) ? ZenkiZeiAtukai : -1;
        s.JigyoKbn = 0;
        pcSettingTukiZandaka_Calcu(Bal, Sort, s);
    } else if (BalanceType >= 0 && BalanceType <= 5) {
        // A department code made up of spaces only counts as blank and selects the whole-scope
        // statements.
        const Statements st = tlTukiStatements(PaperKbn, BalanceType, fnTrimSpace(BCODE).isEmpty());
        // BCODE names a group here, so each of its departments is bound in turn instead. Type 4
        // has statements for layouts 0 and 1 only, and a group without departments reads nothing.
        if (BalanceType == 4) {
            if (PaperKbn == 0 || PaperKbn == 1)
                for (const QString& d : fnGroupBumonList_Read(SCODE, BCODE))
                    read(st, d);
        } else {
            read(st, BCODE);
        }
    }

    if (run.pastYearsRead) {
        // A missing start date is taken as twelve months before the following year's start. With
        // neither date stored and a year starting in April, a is April one year back and b April
        // two years back.
        const TDateTime a = !AccInf.zKISHU.isNull() ? AccInf.zKISHU : fnIncMonth(-12, AccInf.KISHU);
        const TDateTime b = !AccInf.zzKISHU.isNull() ? AccInf.zzKISHU : fnIncMonth(-12, a);
        pcTukiShortYear_Fold(Bal, fnGetKikanNoOfDate(AccInf.SIME, b, a), fnGetKikanNoOfDate(AccInf.SIME, a, AccInf.KISHU));
    }

    // Slot t - 16 is the same period one year earlier, so the loop covers the current year's 1..16
    // and the slots of the two past years below them.
    for (int32_t t = -32; t <= 16; ++t)
        pcTlTukiGokei_Calcu(Bal, t, JigyoKbn);
    // Opening figures exist per year and not per slot, so they are totalled once, outside the
    // loop, and only with steps 1..9.
    pcTlGokei_Siki(Bal, [](TBALANCE& b) -> Currency& { return b.TOUKI_KISHU; }, 1, 9);
    for (int y = 0; y <= 2; ++y)
        pcTlGokei_Siki(Bal, [y](TBALANCE& b) -> Currency& { return b.KAISIZAN_A[y]; }, 1, 9);
    // Budgets are totalled for slots 1..15 only, and only in the current year.
    for (int32_t t = 1; t <= 15; ++t)
        pcTlTukiYosanGokei_Calcu(Bal, t);
    own.Commit();
}
