/*
 * Fills the account rows of a trial balance from the data set and, when allocation is asked for,
 * spreads the amounts of department "00" over the other departments by ratio.
 * fnSettingSisanhyo_Calcu runs a first pass that creates the rows, sub-account entries and sort
 * keys; in allocation mode it then empties the figures and gathers them again with one pass for
 * each facility and department, plus a last pass for what those left out. A pass settles its
 * restrictions, builds its statements from them, and walks the account list, handling one account
 * at a time in shared working members, so the order of the steps matters. Figures are added to the
 * caller's arrays, which are not enlarged here.
 */
#include "balance/uAccSettingSisanhyo.h"

#include "balance/core/uAccBalance.h"
#include "common/uAccDbLink.h"
#include "common/uAccError.h"
#include "common/uAccFunction.h"
#include "common/uAccQuery.h"
#include "common/uAccTaxCmp.h"

#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"

#include <QStringList>

#include <array>
#include <memory>
#include <stdexcept>

namespace {

// First account row of a medical-corporation balance array.
constexpr int32_t MedicalFirstAccountRow = 61;

using Periods = platform::OffsetArray<Currency, 1, 16>;
using Ratios = platform::OffsetArray<double, 1, 16>;

// The department whose amounts are shared out by ratio. It is compared with BCODE as text, so the
// code must match exactly.
const QString CommonBumon = QStringLiteral("00");

// For codes 1 and 4 a balance is debits minus credits, for other codes credits minus debits. This
// is not the same split as the line side in lineSign, where 2 and 4 stand against 1 and 3.
bool isDebitSide(int32_t dac) { return dac == 1 || dac == 4; }

// amount × ratio kept to four decimals (nearest), then cut to whole units.
Currency ratioPart(Currency amount, double ratio)
{
    // The step through four decimals matters because a double product can fall just under a whole
    // number: 100 × 0.29 comes out as 28.999999999999996, and cutting that directly would give 28
    // instead of 29. Each share is cut on its own, so three shares of 100 at 0.3333 give 33 each
    // and the remaining 1 is not handed out.
    return fnRoundTax(0, Currency::fromDouble(amount.toDouble() * ratio));
}

// One statement of a pass: its text is fixed when it is made, so it is
// prepared once and only re-executed with new parameter values.
class PassSql {
public:
    PassSql() = default;
    // Must run before sql(), -> or open(), which dereference the statement without a check. The
    // lines are added in the order given, so a caller has to pass WHERE, AND, GROUP BY and ORDER
    // BY lines in valid SQL order.
    void make(const QStringList& lines)
    {
        m_sql = fnCreateSQL(AccDatName, true);
        if (!m_sql)
            throw ENotConnectedError(QStringLiteral("fnSettingSisanhyo_Calcu"), QStringLiteral("the data set is not connected"));
        for (const QString& l : lines)
            m_sql->SQL.Add(l);
    }
    bool made() const { return static_cast<bool>(m_sql); }
    TIBSQL& sql() { return *m_sql; }
    TIBSQL* operator->() { return m_sql.get(); }
    // Runs the statement (preparing it the first time).
    TIBSQL& open()
    {
        // A cursor still open from the previous account is closed first, so the statement can be
        // executed again with the parameter values just set.
        if (m_sql->Open())
            m_sql->Close();
        if (!m_sql->Prepared())
            m_sql->Prepare();
        // The caller gets the cursor on its first row, or at Eof when there is none, and closes it
        // after reading.
        m_sql->ExecQuery();
        return *m_sql;
    }

private:
    // Null until make() has run. Statements that a layout or mode doesn't need stay null.
    std::unique_ptr<TIBSQL> m_sql;
};

// The pass: its copy of the settings, its restrictions and statements and the
// working values of the current account.
class Pass {
public:
    // exactFacility: SCODE with SGROUP <> 0 names the one facility to read
    // even when it is the blank one (the allocation passes); otherwise a
    // blank SCODE restricts nothing. outside: the pass reads only what the
    // allocation passes leave out (fnSettingHaifuOutside_Clause).
    Pass(std::vector<TBALANCE>& bal, std::vector<TQSORT>& sort, const TCalcSisanhyoSettingRec& s, bool first,
         bool exactFacility = false, bool outside = false)
        : m_bal(bal), m_sort(sort), m_set(s), m_first(first), m_exactFacility(exactFacility), m_outside(outside)
    {
    }

    int32_t run();

private:
    // Restrictions, as clauses on an optional table alias, with bound values.
    void makeFilters();
    QString facilityClause(const QString& alias) const;
    QString departmentClause(const QString& alias) const;
    QString filter(const QString& alias) const;
    void bindFilter(TIBSQL& q, bool facility, bool department);

    void makeStatements();
    void readTotals(TIBSQL& q, Periods& d, Periods& c) const;
    Currency readOpening(TIBSQL& q) const;
    void addTax(int kkubun, const QString& dept, bool useRatio);
    void subAccounts(TBALANCE& row, const QString& kcode, int32_t q, bool a);
    void writeEntry(TBALANCE& row, THOJOUTIWAKE& e, const QString& code, const QString& name);

    // The steps of one account.
    bool hasFigures(const QString& k);
    int32_t accountRow(TIBSQL& list, const QString& k, const QString& g1, int32_t f, int32_t& row, int32_t& lineCount);
    void readRatios(const QString& k);
    void lineSign(TIBSQL& list, TBALANCE& b);
    void readFigures(const QString& k, bool allocate);
    void post(TBALANCE& b);
    void sortEntry(int32_t r, TBALANCE& b);

    TBALANCE& rowAt(int32_t r)
    {
        // A negative index is caught before the cast to an unsigned type would turn it into a huge
        // one. The upper end is checked by at(): an array too short for the accounts throws
        // std::out_of_range rather than growing.
        if (r < 0)
            throw std::out_of_range("balance row below 0");
        return m_bal.at(static_cast<size_t>(r));
    }

    // The caller's arrays, changed in place. They must outlive the pass, and a later pass finds
    // here the rows that the first one made.
    std::vector<TBALANCE>& m_bal;
    std::vector<TQSORT>& m_sort;
    // A copy, so the caller can change its own record between passes without affecting one already
    // constructed.
    TCalcSisanhyoSettingRec m_set;
    // True lets accountRow create rows and subAccounts create entries; false only adds into what
    // already exists.
    bool m_first;
    bool m_exactFacility;
    bool m_outside;

    // Restrictions: 0 none, 1 one code, 2 group members, 3 facilities of a
    // business category (medical data).
    int m_sMode = 0;
    // Only 0, 1 and 2 occur for departments; the business category exists for facilities alone.
    int m_bMode = 0;

    // m_count is made for layouts 1 to 4, m_moves and m_n1 for 3 and 4, and m_ratio only when
    // BumonHaifu is 1. Using one outside its case would dereference a null statement. The ones
    // ending in Common name their department through a parameter of their own.
    PassSql m_list, m_count, m_moves, m_ratio, m_n1, m_open, m_openCommon, m_totals, m_totalsCommon;
    // m_tax follows the whole restriction of the pass, m_taxDept one department given at each
    // call. The m_sub statements exist for layout 0 only.
    PassSql m_tax, m_taxDept, m_subCount, m_subList, m_subOpen, m_subOpenCommon, m_subTotals,
        m_subTotalsCommon;

    // Working values of the current account.
    Ratios m_r;
    // Debits and credits by period. subAccounts overwrites them for each sub-account, so the
    // account's own totals must have been posted before it runs.
    Periods m_d, m_c;
    // Opening balance after allocation, also reused by subAccounts.
    Currency m_p;
    // The "00" part of the account's opening balance before its ratio is applied.
    Currency m_co;
    // Applied to opening balances only. Period movements turn through DAC, because they are kept
    // as separate debit and credit sums.
    int m_sign = 1;
};

// Sets m_sMode and m_bMode, from which the clauses and their parameter bindings are both derived.
// It has to run before makeStatements, since the statement texts are fixed there.
void Pass::makeFilters()
{
    const TACCINF& a = AccInf;
    // Branches.
    if (m_set.SGROUP != 0) {
        // With m_exactFacility a blank code still gives mode 1, so the clause compares SCODE with
        // the blank code. Without it the pass for the blank facility would read all facilities.
        m_sMode = m_exactFacility || !fnTrimSpace(m_set.SCODE).isEmpty() ? 1 : 0;
    } else {
        PassSql members;
        // The business category counts only for DATATYPE 3 with BalanceType 1 and one of the four
        // listed values. In other cases SCODE is taken as a facility group code.
        const bool jigyou = a.DATATYPE == 3 && m_set.BalanceType == 1
                            && (m_set.JigyoKbn == 1 || m_set.JigyoKbn == 2 || m_set.JigyoKbn == 4 || m_set.JigyoKbn == 8);
        if (jigyou) {
            // One row is enough, as the query only finds out whether the selection has a member.
            // The members themselves are picked by the subquery in facilityClause.
            members.make({QStringLiteral("SELECT FIRST 1 SCODE FROM SISETUMST"),
                          QStringLiteral("WHERE (TL_JIGYOU=:TL_JIGYOU) AND (SCODE<>'')")});
            members->ParamByName(QStringLiteral("TL_JIGYOU")).SetAsInteger(m_set.JigyoKbn);
        } else {
            members.make({QStringLiteral("SELECT FIRST 1 SCODE FROM SISETUGROUPLIST"),
                          QStringLiteral("WHERE (GCODE=:GCODE) AND (SCODE<>'')")});
            members->ParamByName(QStringLiteral("GCODE")).SetAsString(m_set.SCODE);
        }
        // A group without members restricts nothing.
        m_sMode = members.open().Eof() ? 0 : (jigyou ? 3 : 2);
        members->Close();
    }
    // Departments.
    if (m_set.BGROUP != 0) {
        // There is no exact form for a blank department: it lifts the restriction even in the
        // allocation passes, which is why their department list must not hold a blank code.
        m_bMode = fnTrimSpace(m_set.BCODE).isEmpty() ? 0 : 1;
    } else {
        PassSql members;
        members.make({QStringLiteral("SELECT FIRST 1 BCODE FROM GROUPLIST"),
                      QStringLiteral("WHERE (GCODE=:GCODE) AND (BCODE<>'')")});
        members->ParamByName(QStringLiteral("GCODE")).SetAsString(m_set.BCODE);
        // A department group without members also ends in mode 0, so all departments are read.
        m_bMode = members.open().Eof() ? 0 : 2;
        members->Close();
    }
}

// The alias carries its own dot: "MAIN." in mode 1 gives "(MAIN.SCODE=:F_SCODE)", an empty alias
// "(SCODE=:F_SCODE)". The text holds parameter names only; a statement that uses it must have its
// values set by bindFilter before it is opened.
QString Pass::facilityClause(const QString& alias) const
{
    const QString col = alias + QStringLiteral("SCODE");
    switch (m_sMode) {
    case 1:
        return QStringLiteral("(%1=:F_SCODE)").arg(col);
    case 2:
        return QStringLiteral("(%1 IN (SELECT FG.SCODE FROM SISETUGROUPLIST FG WHERE (FG.GCODE=:F_SGROUP) AND (FG.SCODE<>'')))")
            .arg(col);
    case 3:
        return QStringLiteral("(%1 IN (SELECT FJ.SCODE FROM SISETUMST FJ WHERE (FJ.TL_JIGYOU=:F_JIGYOU) AND (FJ.SCODE<>'')))")
            .arg(col);
    default:
        return {};
    }
}

// The parameters are named F_BCODE and F_BGROUP so that they don't collide with the plain :BCODE
// by which the statements for "00" name their department.
QString Pass::departmentClause(const QString& alias) const
{
    const QString col = alias + QStringLiteral("BCODE");
    switch (m_bMode) {
    case 1:
        return QStringLiteral("(%1=:F_BCODE)").arg(col);
    case 2:
        return QStringLiteral("(%1 IN (SELECT FB.BCODE FROM GROUPLIST FB WHERE (FB.GCODE=:F_BGROUP) AND (FB.BCODE<>'')))")
            .arg(col);
    default:
        return {};
    }
}

// Joins whichever clauses apply, and is empty when nothing is restricted, a case andLine turns
// into no line at all.
QString Pass::filter(const QString& alias) const
{
    QStringList parts;
    const QString fs = facilityClause(alias);
    const QString fb = departmentClause(alias);
    if (!fs.isEmpty())
        parts << fs;
    if (!fb.isEmpty())
        parts << fb;
    // This clause holds no parameters, so bindFilter needs no case for it.
    if (m_outside)
        parts << fnSettingHaifuOutside_Clause(alias, m_bMode != 0);
    return parts.join(QStringLiteral(" AND "));
}

// The two flags must match how the statement was built: both true for one made with filter(),
// department false for one made with facilityClause() alone. Setting a parameter that the text
// doesn't contain, or leaving one out, breaks the statement.
void Pass::bindFilter(TIBSQL& q, bool facility, bool department)
{
    if (facility) {
        if (m_sMode == 1)
            q.ParamByName(QStringLiteral("F_SCODE")).SetAsString(m_set.SCODE);
        else if (m_sMode == 2)
            q.ParamByName(QStringLiteral("F_SGROUP")).SetAsString(m_set.SCODE);
        else if (m_sMode == 3)
            q.ParamByName(QStringLiteral("F_JIGYOU")).SetAsInteger(m_set.JigyoKbn);
    }
    if (department) {
        if (m_bMode == 1)
            q.ParamByName(QStringLiteral("F_BCODE")).SetAsString(m_set.BCODE);
        else if (m_bMode == 2)
            q.ParamByName(QStringLiteral("F_BGROUP")).SetAsString(m_set.BCODE);
    }
}

// "AND " + clause as one more line, when the clause is not empty.
QStringList andLine(const QString& clause)
{
    // Works only after a line that already has a WHERE, since the clause is always attached with
    // AND.
    if (clause.isEmpty())
        return {};
    return {QStringLiteral("AND ") + clause};
}

// Ends in a comma because TotalsSelect2 has to follow as the next line. The statement selects the
// net, tax and lump-sum columns whatever the setting; readTotals picks by ZeiKbn.
const QString TotalsSelect = QStringLiteral(
    "SELECT MNUM,SUM(KAR_NUK) AS SUM_KARI_NUKI,SUM(KAR_TAX) AS SUM_KARI_TAX,SUM(KAS_NUK) AS SUM_KASI_NUKI,"
    "SUM(KAS_TAX) AS SUM_KASI_TAX,");
const QString TotalsSelect2 = QStringLiteral("SUM(KAR_IKKATSU) AS SUM_KARI_IKKATSU,SUM(KAS_IKKATSU) AS SUM_KASI_IKKATSU");
// Both opening sums are fetched and readOpening takes the one that ZeiKbn asks for.
const QString OpeningSelect = QStringLiteral("SELECT SUM(KISHU_KOMI) AS SUM_KOMI,SUM(KISHU_NUKI) AS SUM_NUKI");
// A movement row with an amount.
const QString MovesNotZero = QStringLiteral("KAR_NUK<>0 OR KAS_NUK<>0 OR KAR_TAX<>0 OR KAS_TAX<>0");
// The account %1 has a figure: a non-zero opening balance or movement.
const QString HasFigures = QStringLiteral(
    "EXISTS(SELECT 1 FROM KAMOKU_SZ Z WHERE Z.KCODE=%1 AND (Z.KISHU_KOMI<>0 OR Z.KISHU_NUKI<>0))"
    " OR EXISTS(SELECT 1 FROM KAMOKU_MS X WHERE X.KCODE=%1 AND (X.KAR_NUK<>0 OR X.KAS_NUK<>0 OR X.KAR_TAX<>0 OR X.KAS_TAX<>0))");

// Builds the statements that this layout and mode use, once per pass. Account, sub-account and
// department codes stay parameters, so the account loop only sets new values.
void Pass::makeStatements()
{
    // Holds the facility and the department restriction, and the outside clause if the pass has
    // one.
    const QString f = filter(QString());
    // Only the facility restriction, for statements that name their department themselves. Adding
    // a restriction to, say, department "10" would leave no row of "00" to share out.
    const QString fs = facilityClause(QString());
    const int layout = m_set.LayoutKbn;
    const bool tl = AccInf.DATATYPE == 3;

    // The account list.
    QStringList list;
    // The plain layout lists accounts that have a KAMOKU_SZ row. The inner joins drop a row whose
    // facility, department, account or sub-account is missing from its master table, and DISTINCT
    // folds the many rows of one account into one.
    if (layout == 0) {
        // For other data the GROUPR and GROUPM3 names are filled from the GROUPM columns, so the
        // result has the same column names whatever the kind of data.
        list << QStringLiteral("SELECT DISTINCT KM.GROUPM1,KM.GROUPM2")
             << (tl ? QStringLiteral(",KM.GROUPR1,KM.GROUPR2,KM.GROUPM3")
                    : QStringLiteral(",GROUPM1 AS GROUPR1,GROUPM2 AS GROUPR2,GROUPM1 AS GROUPM3"))
             << QStringLiteral(",KM.KCODE,KM.USERCODE,KM.KNAME,KM.BPFLG,KM.DAC")
             << QStringLiteral("FROM  KAMOKU_SZ MAIN")
             << QStringLiteral("INNER JOIN SISETUMST SM ON(MAIN.SCODE=SM.SCODE)")
             << QStringLiteral("INNER JOIN BUMONMST  BM ON(MAIN.BCODE=BM.BCODE)")
             << QStringLiteral("INNER JOIN KAMOKUMST KM ON(MAIN.KCODE=KM.KCODE)")
             << QStringLiteral("INNER JOIN HOJOMST   HM ON(MAIN.KCODE=HM.KCODE AND MAIN.HCODE=HM.HCODE)");
        // Departments are not restricted here, so an account of the facility gets a row even if
        // the chosen department has no amounts in it.
        const QString mainFs = facilityClause(QStringLiteral("MAIN."));
        if (!mainFs.isEmpty())
            list << QStringLiteral("WHERE ") + mainFs;
        list << QStringLiteral("ORDER BY KM.GROUPM1,KM.USERCODE");
    } else if (layout >= 1 && layout <= 4) {
        // Layouts 3 and 4 share the same tables and differ from 1 and 2 only in what they count as
        // an account with figures and in sign and sort key.
        const QString t = layout == 1 ? QStringLiteral("A4") : layout == 2 ? QStringLiteral("A3") : QStringLiteral("KS");
        const QString table = layout == 1 ? QStringLiteral("EXTERA4") : layout == 2 ? QStringLiteral("EXTERA3") : QStringLiteral("EXTERKS");
        const QString ext = layout == 1 ? QStringLiteral("EXT1_A4") : layout == 2 ? QStringLiteral("EXT1_A3") : QStringLiteral("EXT1_KS");
        // Several accounts can point to the same REC through their EXT1 column. Each comes out as
        // its own record and accountRow gathers them into one balance row.
        list << QStringLiteral("SELECT %1.REC,%1.KGROUP,%1.SUBREC,%1.KNAME1,KM.GROUPM1,KM.GROUPM2").arg(t)
             << (tl ? QStringLiteral(",KM.GROUPR1,KM.GROUPR2,KM.GROUPM3")
                    : QStringLiteral(",KM.GROUPM1 AS GROUPR1,KM.GROUPM2 AS GROUPR2,KM.GROUPM1 AS GROUPM3"))
             << QStringLiteral(",KM.KCODE,KM.USERCODE,KM.KNAME,KM.BPFLG,KM.DAC,KM.BLDAC")
             << QStringLiteral("FROM %1 %2").arg(table, t)
             << QStringLiteral("INNER JOIN KAMOKUMST KM ON (%1.REC=KM.%2)").arg(t, ext);
        // The statements take an account not in use too when it has a
        // figure, so no amount drops out of them unseen.
        if (layout >= 3)
            list << QStringLiteral("WHERE (KM.USE>0 OR ") + HasFigures.arg(QStringLiteral("KM.KCODE")) +
                        QStringLiteral(")");
        // Keeps the accounts of a line next to each other. accountRow counts them in a single
        // running counter that restarts with each new line, so another order would give wrong
        // counts.
        list << QStringLiteral("ORDER BY %1.KGROUP,%1.SUBREC,KM.USERCODE").arg(t);
    } else {
        // Keeps an unknown layout from reaching the statements below with an empty list text.
        throw std::invalid_argument("trial balance layout outside 0..4");
    }
    m_list.make(list);

    // The list of a line layout has no facility or department restriction, so hasFigures uses this
    // count to apply it account by account.
    if (layout >= 1)
        m_count.make(QStringList{QStringLiteral("SELECT COUNT(*) AS RECCNT FROM KAMOKU_SZ"),
                                 QStringLiteral("WHERE (KCODE=:KCODE)")}
                     + andLine(f));
    // Ratios are stored as percentages and come back as factors: for period 3 the column text is
    // "HAIBUN03*0.01 AS HAIBUN03", and a stored 35 is read as 0.35.
    if (m_set.BumonHaifu == 1) {
        QStringList cols;
        for (int p = 1; p <= 16; ++p)
            cols << QStringLiteral("HAIBUN%1*0.01 AS HAIBUN%1").arg(p, 2, 10, QLatin1Char('0'));
        m_ratio.make(QStringList{QStringLiteral("SELECT ") + cols.join(QLatin1Char(',')),
                                 QStringLiteral("FROM KAMOKU_SZ"),
                                 QStringLiteral("WHERE (KCODE=:KCODE) AND (HCODE=:HCODE)")}
                     + andLine(f));
    }
    // Counts the accounts of a line with DAC 1 or 3. The USE and figures condition repeats that of
    // the account list, so only accounts that can appear on the line decide its side.
    if (layout >= 3) {
        m_n1.make({QStringLiteral("SELECT COUNT(KM2.KCODE) AS RECCNT FROM KAMOKUMST KM2"),
                   QStringLiteral("WHERE (KM2.EXT1_KS=:MSTREC) AND (KM2.DAC=1 OR KM2.DAC=3)"),
                   QStringLiteral("AND (KM2.USE>0 OR ") + HasFigures.arg(QStringLiteral("KM2.KCODE")) +
                       QStringLiteral(")")});
        // An account without an opening-balance row still counts on the
        // statements when it has a movement.
        m_moves.make(QStringList{QStringLiteral("SELECT COUNT(*) AS RECCNT FROM KAMOKU_MS"),
                                 QStringLiteral("WHERE (KCODE=:KCODE) AND (") + MovesNotZero + QStringLiteral(")")}
                     + andLine(f));
    }
    m_open.make(QStringList{OpeningSelect, QStringLiteral("FROM KAMOKU_SZ"), QStringLiteral("WHERE (KCODE=:KCODE)")}
                + andLine(f));
    // The opening balance of one named department under the facility restriction, used to fetch
    // the "00" amount that a department receives a share of.
    m_openCommon.make(QStringList{OpeningSelect, QStringLiteral("FROM KAMOKU_SZ"),
                                  QStringLiteral("WHERE (BCODE=:BCODE) AND (KCODE=:KCODE)")}
                      + andLine(fs));
    m_totals.make(QStringList{TotalsSelect, TotalsSelect2, QStringLiteral("FROM KAMOKU_MS"), QStringLiteral("WHERE (KCODE=:KCODE)")}
                  + andLine(f) + QStringList{QStringLiteral("GROUP BY MNUM"), QStringLiteral("ORDER BY MNUM")});
    m_totalsCommon.make(QStringList{TotalsSelect, TotalsSelect2, QStringLiteral("FROM KAMOKU_MS"),
                                    QStringLiteral("WHERE (BCODE=:BCODE) AND (KCODE=:KCODE)")}
                        + andLine(fs) + QStringList{QStringLiteral("GROUP BY MNUM"), QStringLiteral("ORDER BY MNUM")});
    // KAMOKU_TAX is selected by KKUBUN instead of an account code; readFigures asks for 1 for the
    // KARIUKEZ account and 2 for the KARIHARAIZ account.
    const QStringList taxHead{QStringLiteral("SELECT MNUM,SUM(KAR) AS SUM_KARI_TAX,SUM(KAS) AS SUM_KASI_TAX"),
                              QStringLiteral("FROM KAMOKU_TAX"), QStringLiteral("WHERE (KKUBUN=:KKUBUN)")};
    const QStringList taxTail{QStringLiteral("GROUP BY MNUM"), QStringLiteral("ORDER BY MNUM")};
    m_tax.make(taxHead + andLine(f) + taxTail);
    m_taxDept.make(taxHead + QStringList{QStringLiteral("AND (BCODE=:BCODE)")} + andLine(fs) + taxTail);

    if (layout == 0) {
        // Counts the sub-accounts other than the blank one. subAccounts relies on this count for
        // the size of the breakdown, so the restriction here must stay the same as in m_subList.
        m_subCount.make(QStringList{QStringLiteral("SELECT COUNT(DISTINCT HCODE) AS RECCNT FROM KAMOKU_SZ"),
                                    QStringLiteral("WHERE (KCODE=:KCODE) AND (HCODE<>:HCODE)")}
                        + andLine(f));
        // The MAIN alias is needed because the joined HOJOMST has KCODE and HCODE columns too.
        const QString mainF = filter(QStringLiteral("MAIN."));
        // A left join keeps a sub-account that has no HOJOMST record. With an inner join the list
        // could be shorter than the count above and leave empty entries at the end of the
        // breakdown.
        m_subList.make(QStringList{QStringLiteral("SELECT DISTINCT MAIN.HCODE,HM.HNAME FROM KAMOKU_SZ MAIN"),
                                   QStringLiteral("LEFT JOIN HOJOMST HM ON (MAIN.KCODE=HM.KCODE AND MAIN.HCODE=HM.HCODE)"),
                                   QStringLiteral("WHERE (MAIN.KCODE=:KCODE) AND (MAIN.HCODE<>:HCODE)")}
                       + andLine(mainF) + QStringList{QStringLiteral("ORDER BY MAIN.HCODE")});
        m_subOpen.make(QStringList{OpeningSelect, QStringLiteral("FROM KAMOKU_SZ"),
                                   QStringLiteral("WHERE (KCODE=:KCODE) AND (HCODE=:HCODE)")}
                       + andLine(f));
        m_subOpenCommon.make(QStringList{OpeningSelect, QStringLiteral("FROM KAMOKU_SZ"),
                                         QStringLiteral("WHERE (BCODE=:BCODE) AND (KCODE=:KCODE) AND (HCODE=:HCODE)")}
                             + andLine(fs));
        m_subTotals.make(QStringList{TotalsSelect, TotalsSelect2, QStringLiteral("FROM KAMOKU_MS"),
                                     QStringLiteral("WHERE (KCODE=:KCODE) AND (HCODE=:HCODE)")}
                         + andLine(f) + QStringList{QStringLiteral("GROUP BY MNUM"), QStringLiteral("ORDER BY MNUM")});
        m_subTotalsCommon.make(QStringList{TotalsSelect, TotalsSelect2, QStringLiteral("FROM KAMOKU_MS"),
                                           QStringLiteral("WHERE (BCODE=:BCODE) AND (KCODE=:KCODE) AND (HCODE=:HCODE)")}
                               + andLine(fs)
                               + QStringList{QStringLiteral("GROUP BY MNUM"), QStringLiteral("ORDER BY MNUM")});
    }
}

// Takes an executed statement and closes it. A ZeiKbn other than 0 or 1 gives zero.
Currency Pass::readOpening(TIBSQL& q) const
{
    Currency o;
    if (!q.Eof()) {
        if (m_set.ZeiKbn == 0)
            o = q.FieldByName(QStringLiteral("SUM_KOMI")).AsCurrency();
        else if (m_set.ZeiKbn == 1)
            o = q.FieldByName(QStringLiteral("SUM_NUKI")).AsCurrency();
    }
    q.Close();
    return o;
}

// Reads the period totals of an open totals statement: with ZeiKbn 0 the
// amounts with their tax, with 1 without the lump-sum tax; other values none.
void Pass::readTotals(TIBSQL& q, Periods& d, Periods& c) const
{
    // Assigns instead of adding, and touches only periods that have a row, so the caller must pass
    // cleared arrays. With 1000 net, 100 tax and 30 lump-sum tax, ZeiKbn 0 gives 1100 and ZeiKbn 1
    // gives 970.
    for (; !q.Eof(); q.Next()) {
        const int p = q.FieldByName(QStringLiteral("MNUM")).AsInteger();
        if (!Periods::inRange(p))
            continue;  // slots 17..19 are no period of the trial balance
        if (m_set.ZeiKbn == 0) {
            d[p] = q.FieldByName(QStringLiteral("SUM_KARI_NUKI")).AsCurrency()
                   + q.FieldByName(QStringLiteral("SUM_KARI_TAX")).AsCurrency();
            c[p] = q.FieldByName(QStringLiteral("SUM_KASI_NUKI")).AsCurrency()
                   + q.FieldByName(QStringLiteral("SUM_KASI_TAX")).AsCurrency();
        } else if (m_set.ZeiKbn == 1) {
            d[p] = q.FieldByName(QStringLiteral("SUM_KARI_NUKI")).AsCurrency()
                   - q.FieldByName(QStringLiteral("SUM_KARI_IKKATSU")).AsCurrency();
            c[p] = q.FieldByName(QStringLiteral("SUM_KASI_NUKI")).AsCurrency()
                   - q.FieldByName(QStringLiteral("SUM_KASI_IKKATSU")).AsCurrency();
        }
    }
    q.Close();
}

// Adds tax on top of the period totals already in m_d and m_c, so it must come after readTotals
// and after any scaling of those totals; otherwise the tax would be overwritten or reduced twice.
void Pass::addTax(int kkubun, const QString& dept, bool useRatio)
{
    // When the department is the one in the settings, m_tax is used with the full restriction,
    // which also covers a group or no restriction at all. Any other department goes to m_taxDept
    // by its code.
    const bool own = dept == m_set.BCODE;
    PassSql& st = own ? m_tax : m_taxDept;
    st->ParamByName(QStringLiteral("KKUBUN")).SetAsInteger(kkubun);
    if (own) {
        bindFilter(st.sql(), true, true);
    } else {
        st->ParamByName(QStringLiteral("BCODE")).SetAsString(dept);
        bindFilter(st.sql(), true, false);
    }
    TIBSQL& q = st.open();
    for (; !q.Eof(); q.Next()) {
        const int p = q.FieldByName(QStringLiteral("MNUM")).AsInteger();
        if (!Periods::inRange(p))
            continue;
        // Without a ratio the factor is 1, but the amount still passes through ratioPart and is
        // cut to whole units.
        const double ratio = useRatio ? m_r[p] : 1.0;
        m_d[p] += ratioPart(q.FieldByName(QStringLiteral("SUM_KARI_TAX")).AsCurrency(), ratio);
        m_c[p] += ratioPart(q.FieldByName(QStringLiteral("SUM_KASI_TAX")).AsCurrency(), ratio);
    }
    q.Close();
}

// Adds the working values of a sub-account into entry e of the row.
void Pass::writeEntry(TBALANCE& row, THOJOUTIWAKE& e, const QString& code, const QString& name)
{
    e.HCODE = code;
    e.HNAME = name;
    // Added, not assigned, because several passes contribute to the same entry. Sub-accounts occur
    // only on layout 0, where lineSign leaves the sign at 1.
    e.KAISIZAN += m_p * m_sign;
    e.TOUKI_KISHU = e.KAISIZAN;
    e.KAISIZAN_A[0] = e.KAISIZAN;
    for (int p = 1; p <= 16; ++p) {
        e.KARSUM[p] += m_d[p];
        e.KASSUM[p] += m_c[p];
    }
    e.EZANDAKA[0] = e.KAISIZAN;
    e.TZANDAKA[0] = e.KAISIZAN;
    // Balances are worked out anew from the accumulated sums, so the result is right after each
    // pass. On the debit side an opening 1000 with 300 debit and 100 credit in period 1 gives
    // EZANDAKA 200 and TZANDAKA 1200; on the credit side -200 and 800.
    for (int p = 1; p <= 16; ++p) {
        e.EZANDAKA[p] = isDebitSide(row.KAMOKU.DAC) ? e.KARSUM[p] - e.KASSUM[p] : e.KASSUM[p] - e.KARSUM[p];
        e.TZANDAKA[p] = e.TZANDAKA[p - 1] + e.EZANDAKA[p];
    }
}

// The sub-account breakdown of the plain layout. Each sub-account is
// computed on its own (nothing carries over from the one before); the
// amounts kept without a sub-account (code " ") come first and get an entry
// only when one of them is not zero. A later pass adds into the entry of the
// same code and skips a code the first pass did not create.
void Pass::subAccounts(TBALANCE& row, const QString& kcode, int32_t q, bool a)
{
    const QString blank = QStringLiteral(" ");
    // Codes and names run in parallel. The blank code is put first under the account's own name.
    QStringList codes{blank};
    QStringList names{row.KAMOKU.KNAME};
    m_subList->ParamByName(QStringLiteral("KCODE")).SetAsString(kcode);
    m_subList->ParamByName(QStringLiteral("HCODE")).SetAsString(blank);
    bindFilter(m_subList.sql(), true, true);
    for (TIBSQL& l = m_subList.open(); !l.Eof(); l.Next()) {
        QString code = l.FieldByName(QStringLiteral("HCODE")).AsString();
        // A blank code is already at the front of the list; taking it again would count its
        // amounts twice.
        if (fnTrimSpace(code).isEmpty())
            continue;
        codes << code;
        names << l.FieldByName(QStringLiteral("HNAME")).AsString();
    }
    m_subList->Close();

    // Moves on only when an entry has been written, so that when the blank code is skipped the
    // first real sub-account lands in entry 0.
    int32_t index = 0;
    for (int i = 0; i < codes.size(); ++i) {
        const QString& code = codes[i];
        // readTotals leaves periods without rows untouched, so amounts of the previous sub-account
        // would otherwise remain.
        m_d.fill(Currency());
        m_c.fill(Currency());

        m_subOpen->ParamByName(QStringLiteral("KCODE")).SetAsString(kcode);
        m_subOpen->ParamByName(QStringLiteral("HCODE")).SetAsString(code);
        bindFilter(m_subOpen.sql(), true, true);
        const Currency o = readOpening(m_subOpen.open());
        m_subTotals->ParamByName(QStringLiteral("KCODE")).SetAsString(kcode);
        m_subTotals->ParamByName(QStringLiteral("HCODE")).SetAsString(code);
        bindFilter(m_subTotals.sql(), true, true);
        readTotals(m_subTotals.open(), m_d, m_c);

        // The same three cases as in readFigures. Here the pass reads "00" itself, so all its
        // amounts are cut down to the share of "00".
        if (a && m_set.BCODE == CommonBumon) {
            // The opening balance uses the ratio of period KAISINO. The ratios were read for the
            // account as a whole, so its sub-accounts share them.
            m_p = ratioPart(o, m_r[AccInf.KAISINO]);
            for (int p = 1; p <= 16; ++p) {
                m_d[p] = ratioPart(m_d[p], m_r[p]);
                m_c[p] = ratioPart(m_c[p], m_r[p]);
            }
        } else if (a) {
            // Another department keeps its own amounts in full and receives its share of the same
            // sub-account in "00".
            m_subOpenCommon->ParamByName(QStringLiteral("BCODE")).SetAsString(CommonBumon);
            m_subOpenCommon->ParamByName(QStringLiteral("KCODE")).SetAsString(kcode);
            m_subOpenCommon->ParamByName(QStringLiteral("HCODE")).SetAsString(code);
            bindFilter(m_subOpenCommon.sql(), true, false);
            const Currency co = readOpening(m_subOpenCommon.open());
            m_p = o + ratioPart(co, m_r[AccInf.KAISINO]);
            Periods cd, cc;
            m_subTotalsCommon->ParamByName(QStringLiteral("BCODE")).SetAsString(CommonBumon);
            m_subTotalsCommon->ParamByName(QStringLiteral("KCODE")).SetAsString(kcode);
            m_subTotalsCommon->ParamByName(QStringLiteral("HCODE")).SetAsString(code);
            bindFilter(m_subTotalsCommon.sql(), true, false);
            readTotals(m_subTotalsCommon.open(), cd, cc);
            for (int p = 1; p <= 16; ++p) {
                m_d[p] += ratioPart(cd[p], m_r[p]);
                m_c[p] += ratioPart(cc[p], m_r[p]);
            }
        } else {
            m_p = o;
        }

        if (i == 0) {
            // The amounts without a sub-account: kept whenever one of them
            // is not zero (figures that add up to zero are still figures).
            bool any = !m_p.isZero();
            for (int p = 1; p <= 16 && !any; ++p)
                any = !m_d[p].isZero() || !m_c[p].isZero();
            if (!any)
                continue;
            // Makes room for one entry more than was counted: with three sub-accounts and a blank
            // amount, HOJONUM becomes 4, entry 0 is the blank code and entries 1 to 3 the others.
            // Without a blank amount it stays 3.
            if (m_first) {
                row.HOJONUM = q + 1;
                row.HOJOUTIWAKE.resize(static_cast<size_t>(row.HOJONUM));
            }
        }
        THOJOUTIWAKE* entry = nullptr;
        if (m_first) {
            entry = &row.HOJOUTIWAKE.at(static_cast<size_t>(index));
        } else {
            // Later passes look entries up by code, since a pass restricted to one department may
            // list fewer sub-accounts and positions would no longer agree.
            for (int32_t j = 0; j < row.HOJONUM && j < static_cast<int32_t>(row.HOJOUTIWAKE.size()); ++j) {
                if (row.HOJOUTIWAKE[static_cast<size_t>(j)].HCODE == code) {
                    entry = &row.HOJOUTIWAKE[static_cast<size_t>(j)];
                    break;
                }
            }
            if (!entry)
                continue;  // a sub-account the first pass did not list
        }
        writeEntry(row, *entry, code, names[i]);
        ++index;
    }
}

// Renumbers GROUPM1 of an individual's account on the statements layout.
QString moveIndividualGroup(int32_t codeType, QString g, int32_t mstrec)
{
    // The group depends on which side of a boundary record the line lies: for types 1 and 3,
    // "4100" at record 98 becomes "7100", and "7100" at record 97 becomes "4100". The conditions
    // of a pair exclude each other, so a renamed group isn't turned back by a later line, and
    // running it again for the same record changes nothing.
    if (codeType == 1 || codeType == 3) {
        if (g == u"4100" && mstrec >= 98) g = QStringLiteral("7100");
        if (g == u"6100" && mstrec >= 98) g = QStringLiteral("7200");
        if (g == u"7100" && mstrec <= 97) g = QStringLiteral("4100");
        if (g == u"7200" && mstrec <= 97) g = QStringLiteral("6100");
    } else if (codeType == 2) {
        // Type 2 has its boundary between 63 and 64 and moves only the "6100" and "7200" pair.
        if (g == u"6100" && mstrec >= 64) g = QStringLiteral("7200");
        if (g == u"7200" && mstrec <= 63) g = QStringLiteral("6100");
    } else if (codeType == 4) {
        // Type 4 works as types 1 and 3 do, with the boundary between 78 and 79.
        if (g == u"4100" && mstrec >= 79) g = QStringLiteral("7100");
        if (g == u"6100" && mstrec >= 79) g = QStringLiteral("7200");
        if (g == u"7100" && mstrec <= 78) g = QStringLiteral("4100");
        if (g == u"7200" && mstrec <= 78) g = QStringLiteral("6100");
    }
    // Other code types and groups come back unchanged.
    return g;
}

// True when an account of a line layout has rows or movements to show.
bool Pass::hasFigures(const QString& k)
{
    // Looks for KAMOKU_SZ rows first, within the restrictions of the pass. A row counts even when
    // its amounts are zero.
    m_count->ParamByName(QStringLiteral("KCODE")).SetAsString(k);
    bindFilter(m_count.sql(), true, true);
    TIBSQL& c = m_count.open();
    int n = c.FieldByName(QStringLiteral("RECCNT")).AsInteger();
    c.Close();
    // Only layouts 3 and 4 look for movements as well; m_moves has not been made for the others.
    if (n == 0 && m_set.LayoutKbn >= 3) {
        m_moves->ParamByName(QStringLiteral("KCODE")).SetAsString(k);
        bindFilter(m_moves.sql(), true, true);
        TIBSQL& m = m_moves.open();
        n = m.FieldByName(QStringLiteral("RECCNT")).AsInteger();
        m.Close();
    }
    return n != 0;
}

// The row of the account: on the first pass a new row (or, on a line layout,
// the row of its line), on a later pass the row the first pass made; -1 when
// there is none.
int32_t Pass::accountRow(TIBSQL& list, const QString& k, const QString& g1, int32_t f, int32_t& row, int32_t& lineCount)
{
    int32_t r = -1;
    const QString accName = list.FieldByName(QStringLiteral("KNAME")).AsString();
    if (m_first) {
        if (m_set.LayoutKbn == 0) {
            // row holds the last row in use, so it is raised before use. On the plain layout each
            // listed account takes a new row.
            r = ++row;
            TBALANCE& b = rowAt(r);
            b.KAMOKU.GROUPM1 = g1;
            b.KAMOKU.GROUPM2 = list.FieldByName(QStringLiteral("GROUPM2")).AsString();
            b.KAMOKU.GROUPR1 = b.KAMOKU.GROUPM1;
            b.KAMOKU.GROUPR2 = b.KAMOKU.GROUPM2;
            // For DATATYPE 3 with JigyoKbn 2 or 4 the GROUPR columns replace the GROUPM ones in
            // both pairs of fields, which also changes the sort key built from GROUPM1.
            if (AccInf.DATATYPE == 3 && (m_set.JigyoKbn == 2 || m_set.JigyoKbn == 4)) {
                b.KAMOKU.GROUPM1 = b.KAMOKU.GROUPR1 = list.FieldByName(QStringLiteral("GROUPR1")).AsString();
                b.KAMOKU.GROUPM2 = b.KAMOKU.GROUPR2 = list.FieldByName(QStringLiteral("GROUPR2")).AsString();
            }
            b.KAMOKU.USERCODE = list.FieldByName(QStringLiteral("USERCODE")).AsString();
            b.KAMOKU.KCODE = k;
            b.KAMOKU.KNAME = accName;
        } else {
            const QString kgroup = list.FieldByName(QStringLiteral("KGROUP")).AsString();
            const int32_t subrec = list.FieldByName(QStringLiteral("SUBREC")).AsInteger();
            const QString kname1 = list.FieldByName(QStringLiteral("KNAME1")).AsString();
            // The line is found by GROUPM2 and not GROUPM1, because sortEntry may renumber
            // GROUPM1. WSUBREC alone would not do either: clearing a row keeps its old WSUBREC but
            // empties its group.
            for (int32_t i = f; i < static_cast<int32_t>(m_bal.size()); ++i) {
                if (m_bal[static_cast<size_t>(i)].KAMOKU.GROUPM2 == kgroup
                    && m_bal[static_cast<size_t>(i)].WSUBREC == subrec) {
                    r = i;
                    break;
                }
            }
            if (r >= 0) {
                ++lineCount;
            } else {
                r = ++row;
                // The count starts again with the first account of a new line.
                lineCount = 1;
            }
            TBALANCE& b = rowAt(r);
            b.WMSTREC = list.FieldByName(QStringLiteral("REC")).AsInteger();
            b.WSUBREC = subrec;
            b.KAMOKU.GROUPM1 = kgroup;
            b.KAMOKU.GROUPM2 = kgroup;
            // Only the first account of a line gives it code and name. The line's own caption is
            // preferred, with the account's name used if the caption is blank.
            if (b.KAMOKU.KCODE.isEmpty()) {
                b.KAMOKU.USERCODE = list.FieldByName(QStringLiteral("USERCODE")).AsString();
                b.KAMOKU.KCODE = k;
                b.KAMOKU.KNAME = kname1;
                if (fnTrimSpace(b.KAMOKU.KNAME).isEmpty())
                    b.KAMOKU.KNAME = accName;
            }
            // A line of several accounts, or one whose caption differs from the account name,
            // can't stand for a single account, so its codes become "-". Not being empty, that
            // mark also keeps the next account from filling them in again.
            if (lineCount > 1 || (!kname1.isEmpty() && kname1 != accName)) {
                b.KAMOKU.USERCODE = QStringLiteral("-");
                b.KAMOKU.KCODE = QStringLiteral("-");
            }
        }
        TBALANCE& b = rowAt(r);
        // On a shared line the last account listed decides these two values; lineSign may still
        // replace DAC afterwards.
        b.KAMOKU.BPFLG = list.FieldByName(QStringLiteral("BPFLG")).AsString();
        b.KAMOKU.DAC = list.FieldByName(QStringLiteral("DAC")).AsInteger();
    } else {
        if (m_set.LayoutKbn == 0) {
            // Rows of the plain layout each hold one account, so its code identifies the row.
            for (int32_t i = f; i < static_cast<int32_t>(m_bal.size()); ++i) {
                if (m_bal[static_cast<size_t>(i)].KAMOKU.KCODE == k) {
                    r = i;
                    break;
                }
            }
        } else {
            // Line rows may carry "-" as their code, so they are found by group and SUBREC, as on
            // the first pass.
            const QString kgroup = list.FieldByName(QStringLiteral("KGROUP")).AsString();
            const int32_t subrec = list.FieldByName(QStringLiteral("SUBREC")).AsInteger();
            for (int32_t i = f; i < static_cast<int32_t>(m_bal.size()); ++i) {
                if (m_bal[static_cast<size_t>(i)].KAMOKU.GROUPM2 == kgroup
                    && m_bal[static_cast<size_t>(i)].WSUBREC == subrec) {
                    r = i;
                    break;
                }
            }
        }
    }
    return r;
}

// The allocation ratios of the account, per period.
void Pass::readRatios(const QString& k)
{
    // Besides reading the ratios, this clears the period sums for the new account. It must
    // therefore run before readFigures, whose readTotals fills only periods that have rows.
    m_d.fill(Currency());
    m_c.fill(Currency());
    // An account without a ratio record keeps 0 and so receives no share of "00".
    m_r.fill(0.0);
    if (m_set.BumonHaifu == 1) {
        m_ratio->ParamByName(QStringLiteral("KCODE")).SetAsString(k);
        // Ratios are kept on the record with the blank sub-account. Only the first record found is
        // used, which is why the allocation passes each name one facility and one department.
        m_ratio->ParamByName(QStringLiteral("HCODE")).SetAsString(QStringLiteral(" "));
        bindFilter(m_ratio.sql(), true, true);
        TIBSQL& q = m_ratio.open();
        if (!q.Eof())
            for (int p = 1; p <= 16; ++p)
                m_r[p] = q.FieldByName(QStringLiteral("HAIBUN%1").arg(p, 2, 10, QLatin1Char('0'))).AsDouble();
        q.Close();
    }
}

// The line sign of the statements layouts: a credit-side account on a line
// of the other side counts with its sign turned.
void Pass::lineSign(TIBSQL& list, TBALANCE& b)
{
    // Reset for each account, since the previous one may have turned it. Must run after
    // accountRow, which sets WMSTREC and would overwrite the DAC chosen here.
    m_sign = 1;
    if (m_set.LayoutKbn >= 3) {
        m_n1->ParamByName(QStringLiteral("MSTREC")).SetAsInteger(b.WMSTREC);
        TIBSQL& q = m_n1.open();
        const int n1 = q.FieldByName(QStringLiteral("RECCNT")).AsInteger();
        q.Close();
        const int dac = list.FieldByName(QStringLiteral("DAC")).AsInteger();
        // A credit-side account with opening 500 on a line with DAC 1 or 3 accounts posts -500. If
        // BLDAC is 1, a credit of 200 in period 1 gives EZANDAKA -200, and TZANDAKA becomes -700.
        if ((dac == 2 || dac == 4) && n1 > 0) {
            b.KAMOKU.DAC = list.FieldByName(QStringLiteral("BLDAC")).AsInteger();
            m_sign = -1;
        }
    }
}

// The opening balance, the period totals with the common department's share
// and the tax totals of the suspense tax accounts.
void Pass::readFigures(const QString& k, bool allocate)
{
    // Leaves the account's amounts in m_p, m_d and m_c for post. It needs the ratios from
    // readRatios and must run before subAccounts, which uses the same members.
    const QString kariuke = AccInf.KARIUKEZ;
    const QString karibarai = AccInf.KARIHARAIZ;
    m_open->ParamByName(QStringLiteral("KCODE")).SetAsString(k);
    bindFilter(m_open.sql(), true, true);
    Currency o = readOpening(m_open.open());
    m_co = Currency();
    if (allocate) {
        // For "00" itself the whole opening balance is common, so it moves to m_co and only its
        // share is kept.
        if (m_set.BCODE == CommonBumon) {
            m_co = o;
            o = Currency();
        } else {
            m_openCommon->ParamByName(QStringLiteral("BCODE")).SetAsString(CommonBumon);
            m_openCommon->ParamByName(QStringLiteral("KCODE")).SetAsString(k);
            bindFilter(m_openCommon.sql(), true, false);
            m_co = readOpening(m_openCommon.open());
        }
    }
    // With an own balance of 1000, a common one of 500 and a ratio of 0.4 the result is 1200.
    // Without allocation KAISINO is not used as an index, so a value outside the ratio periods
    // does no harm there.
    m_p = o + ratioPart(m_co, allocate ? m_r[AccInf.KAISINO] : 0.0);

    // Period totals, allocation and the tax totals.
    m_totals->ParamByName(QStringLiteral("KCODE")).SetAsString(k);
    bindFilter(m_totals.sql(), true, true);
    readTotals(m_totals.open(), m_d, m_c);
    // An account code that is not set must not match, hence the test for empty. If both settings
    // name the same account, it is treated as KARIUKEZ.
    const bool isUke = !kariuke.isEmpty() && k == kariuke;
    const bool isHarai = !isUke && !karibarai.isEmpty() && k == karibarai;
    if (allocate && m_set.BCODE == CommonBumon) {
        // The totals just read are those of "00", so they are replaced by their shares before the
        // tax is added with the same ratio.
        for (int p = 1; p <= 16; ++p) {
            m_d[p] = ratioPart(m_d[p], m_r[p]);
            m_c[p] = ratioPart(m_c[p], m_r[p]);
        }
        if (m_set.ZeiKbn == 1 && (isUke || isHarai))
            addTax(isUke ? 1 : 2, m_set.BCODE, true);
    } else if (allocate) {
        // Fresh arrays, because readTotals assigns and would overwrite the department's own totals
        // in m_d and m_c.
        Periods cd, cc;
        m_totalsCommon->ParamByName(QStringLiteral("BCODE")).SetAsString(CommonBumon);
        m_totalsCommon->ParamByName(QStringLiteral("KCODE")).SetAsString(k);
        bindFilter(m_totalsCommon.sql(), true, false);
        readTotals(m_totalsCommon.open(), cd, cc);
        for (int p = 1; p <= 16; ++p) {
            m_d[p] += ratioPart(cd[p], m_r[p]);
            m_c[p] += ratioPart(cc[p], m_r[p]);
        }
        // The tax follows the amounts: the part of "00" by ratio, the department's own part in
        // full.
        if (m_set.ZeiKbn == 1 && (isUke || isHarai)) {
            addTax(isUke ? 1 : 2, CommonBumon, true);
            addTax(isUke ? 1 : 2, m_set.BCODE, false);
        }
    } else if (m_set.ZeiKbn == 1 && (isUke || isHarai)) {
        addTax(isUke ? 1 : 2, m_set.BCODE, false);
    }
}

// Adds the account's figures to its row and recomputes the row's balances.
void Pass::post(TBALANCE& b)
{
    // Adds up over the accounts of a line and over passes, so the row must hold zero figures
    // before the first of them. Only the opening balance takes the sign, as it is a single signed
    // amount.
    b.KAISIZAN += m_p * m_sign;
    b.TOUKI_KISHU = b.KAISIZAN;
    b.KAISIZAN_A[0] = b.KAISIZAN;
    for (int p = 1; p <= 16; ++p) {
        b.KARSUM[p] += m_d[p];
        b.KASSUM[p] += m_c[p];
    }
    b.EZANDAKA[0] = b.KAISIZAN;
    b.TZANDAKA[0] = b.KAISIZAN;
    // Recomputed from the accumulated sums with the row's present DAC, so that a DAC changed by a
    // later account of the line applies to the whole line.
    for (int p = 1; p <= 16; ++p) {
        b.EZANDAKA[p] = isDebitSide(b.KAMOKU.DAC) ? b.KARSUM[p] - b.KASSUM[p] : b.KASSUM[p] - b.KARSUM[p];
        b.TZANDAKA[p] = b.TZANDAKA[p - 1] + b.EZANDAKA[p];
    }
}

// The row's entry in the sort index.
void Pass::sortEntry(int32_t r, TBALANCE& b)
{
    // The entry has the same index as the row, so the sort array must reach at least as far as the
    // last row used; at() throws otherwise.
    TQSORT& s = m_sort.at(static_cast<size_t>(r));
    s.Rec = r;
    if (m_set.LayoutKbn == 0) {
        const QString code4 = fnLeftStr(b.KAMOKU.USERCODE, 4, false);
        // Orders by group first and by the first four characters of the user code within it.
        s.Key = (AccInf.DATATYPE == 3 ? b.KAMOKU.GROUPM1 : b.KAMOKU.GROUPM2) + code4;
        // Group "5300" is sorted under "5881" without changing the group in the row.
        if (b.KAMOKU.GROUPM1 == u"5300")
            s.Key = QStringLiteral("5881") + code4;
    } else if (m_set.LayoutKbn >= 3) {
        // Renumbered before the key is built, so that the key follows the new group. GROUPM2 keeps
        // the original for the search in accountRow.
        if (AccInf.DATATYPE == 2)
            b.KAMOKU.GROUPM1 = moveIndividualGroup(AccInf.CODETYPE, b.KAMOKU.GROUPM1, b.WMSTREC);
        // SUBREC is padded to two digits so that text order equals number order: "05" comes before
        // "10", whereas "5" would come after it.
        s.Key = b.KAMOKU.GROUPM1 + QStringLiteral("%1").arg(b.WSUBREC, 2, 10, QLatin1Char('0'));
    } else {
        s.Key = b.KAMOKU.GROUPM2 + QStringLiteral("%1").arg(b.WSUBREC, 2, 10, QLatin1Char('0'));
    }
}

// Carries out the pass and returns the last row used. An empty account list gives the index just
// before the first account row.
int32_t Pass::run()
{
    TIBTransaction* tr = AccDbLink().IBTransactionDATSS;
    if (!tr)
        throw ENotConnectedError(QStringLiteral("fnSettingSisanhyo_Calcu"), QStringLiteral("the data set is not connected"));
    platform::OwnTransaction own(*tr);

    const int32_t f = AccInf.DATATYPE == 3 ? MedicalFirstAccountRow : fnFirstAccountRow();
    // One below the first account row, because accountRow raises it before use: 60 for medical
    // data, where the first row is 61.
    int32_t row = f - 1;
    int32_t lineCount = 0;
    const int layout = m_set.LayoutKbn;

    // The statements take over the restriction modes as text, so the modes must be settled first.
    makeFilters();
    makeStatements();

    // Asking for allocation is not enough: KAISINO must be above 1, or be 1 with BUMON_KANRI 2.
    // This also keeps KAISINO from indexing the ratios below their first period. When the
    // condition fails, amounts are read as they stand.
    const bool allocate = m_set.BumonHaifu == 1
                          && (AccInf.KAISINO > 1 || (AccInf.KAISINO == 1 && AccInf.BUMON_KANRI == 2));

    // Only the list of the plain layout contains a restriction; the others have no parameter to
    // set.
    if (layout == 0)
        bindFilter(m_list.sql(), true, false);
    for (TIBSQL& list = m_list.open(); !list.Eof(); list.Next()) {
        const QString k = list.FieldByName(QStringLiteral("KCODE")).AsString();
        const QString g1 = list.FieldByName(QStringLiteral("GROUPM1")).AsString();
        // Accounts of group "9900" get no row, whatever the layout.
        if (g1 == u"9900")
            continue;
        if (layout >= 1 && !hasFigures(k))
            continue;
        const int32_t r = accountRow(list, k, g1, f, row, lineCount);
        if (r < 0)
            continue;
        TBALANCE& b = rowAt(r);
        // The order is fixed: ratios are read and sums cleared, the sign and DAC are settled, the
        // figures are read and then posted. sortEntry comes last as it works on the finished row.
        readRatios(k);
        lineSign(list, b);
        readFigures(k, allocate);
        post(b);
        sortEntry(r, b);

        // Sub-accounts of the plain layout.
        if (layout == 0) {
            m_subCount->ParamByName(QStringLiteral("KCODE")).SetAsString(k);
            m_subCount->ParamByName(QStringLiteral("HCODE")).SetAsString(QStringLiteral(" "));
            bindFilter(m_subCount.sql(), true, true);
            TIBSQL& qc = m_subCount.open();
            const int32_t q = qc.FieldByName(QStringLiteral("RECCNT")).AsInteger();
            qc.Close();
            if (m_first) {
                // Sized for the sub-accounts counted; subAccounts adds one entry if amounts
                // without a sub-account exist.
                b.HOJONUM = q;
                b.HOJOUTIWAKE.assign(static_cast<size_t>(q), THOJOUTIWAKE{});
            }
            // An account with no real sub-account gets no breakdown, even if it has amounts under
            // the blank code. Posting is already done here, so the working members can be
            // overwritten.
            if (q > 0)
                subAccounts(b, k, q, allocate);
        }
    }
    m_list->Close();
    own.Commit();
    // A later pass makes no rows and so returns just the index before the first account row; only
    // the result of a first pass is useful.
    return row;
}

} // namespace

// Runs a single pass. Because figures are added, a first pass needs cleared rows, and a pass with
// FirstPass false needs the rows a first pass made with the same layout.
int32_t fnSettingSisanhyo_Read(std::vector<TBALANCE>& Bal, std::vector<TQSORT>& Sort,
                               const TCalcSisanhyoSettingRec& Setting, bool FirstPass)
{
    Pass pass(Bal, Sort, Setting, FirstPass);
    return pass.run();
}

namespace {

// True when a restriction names one code (SGROUP or BGROUP not 0 and a code
// that is not blank); a blank one restricts nothing.
bool namesOne(int32_t group, const QString& code) { return group != 0 && !fnTrimSpace(code).isEmpty(); }

// True when the group has members (a group without members restricts
// nothing, as in a single pass).
bool hasMembers(const QString& table, const QString& column, const QString& gcode)
{
    // Table and column go into the text directly, as SQL takes no parameters for names, so callers
    // must pass fixed identifiers. The group code is bound as a value.
    auto q = fnCreateSQL(AccDatName, true);
    q->SQL.Add(QStringLiteral("SELECT FIRST 1 %1 FROM %2").arg(column, table));
    q->SQL.Add(QStringLiteral("WHERE (GCODE=:GCODE) AND (%1<>'')").arg(column));
    q->ParamByName(QStringLiteral("GCODE")).SetAsString(gcode);
    q->ExecQuery();
    const bool found = !q->Eof();
    q->Close();
    return found;
}

} // namespace

// Lists the facilities the allocation runs through: those with BUMEX 1, and the blank one only
// while SITEN_KANRI is 0. The selection must stay in step with fnSettingHaifuOutside_Clause; if
// they differ, amounts are counted twice or lost.
QStringList fnSettingHaifuSisetu_List(const TCalcSisanhyoSettingRec& Setting)
{
    auto q = fnCreateSQL(AccDatName, true);
    if (!q)
        throw ENotConnectedError(QStringLiteral("fnSettingHaifuSisetu_List"), QStringLiteral("the data set is not connected"));
    // The record's own facility restriction: its one facility or the
    // members of its facility group.
    const bool one = namesOne(Setting.SGROUP, Setting.SCODE);
    // A group without members leaves the list unrestricted, the same rule that makeFilters
    // applies.
    const bool group = Setting.SGROUP == 0 && hasMembers(QStringLiteral("SISETUGROUPLIST"), QStringLiteral("SCODE"), Setting.SCODE);
    q->SQL.Add(QStringLiteral("SELECT SCODE FROM SISETUMST"));
    q->SQL.Add(QStringLiteral("WHERE (((SCODE<>'') AND (BUMEX=1)) OR ((SCODE='') AND (:NO_BRANCHES=1)))"));
    if (one)
        q->SQL.Add(QStringLiteral("AND (SCODE=:F_SCODE)"));
    else if (group)
        q->SQL.Add(QStringLiteral("AND (SCODE IN (SELECT FG.SCODE FROM SISETUGROUPLIST FG WHERE (FG.GCODE=:F_SGROUP) AND (FG.SCODE<>'')))"));
    q->SQL.Add(QStringLiteral("ORDER BY SCODE"));
    // Turns the blank facility on or off through a parameter, so the statement text is the same in
    // both cases.
    q->ParamByName(QStringLiteral("NO_BRANCHES")).SetAsInteger(AccInf.SITEN_KANRI == 0 ? 1 : 0);
    if (one)
        q->ParamByName(QStringLiteral("F_SCODE")).SetAsString(Setting.SCODE);
    else if (group)
        q->ParamByName(QStringLiteral("F_SGROUP")).SetAsString(Setting.SCODE);
    QStringList facilities;
    for (q->ExecQuery(); !q->Eof(); q->Next())
        facilities << q->FieldByName(QStringLiteral("SCODE")).AsString();
    q->Close();
    return facilities;
}

// A single named department is returned without looking it up. Otherwise the members of the group
// are taken, or all departments of BUMONMST if the group has none. Blank codes are left out, and
// "00" is an ordinary member that gets a pass of its own.
QStringList fnSettingHaifuBumon_List(const TCalcSisanhyoSettingRec& Setting)
{
    if (namesOne(Setting.BGROUP, Setting.BCODE))
        return {Setting.BCODE};
    auto q = fnCreateSQL(AccDatName, true);
    if (!q)
        throw ENotConnectedError(QStringLiteral("fnSettingHaifuBumon_List"), QStringLiteral("the data set is not connected"));
    if (Setting.BGROUP == 0 && hasMembers(QStringLiteral("GROUPLIST"), QStringLiteral("BCODE"), Setting.BCODE)) {
        q->SQL.Add(QStringLiteral("SELECT BCODE FROM GROUPLIST"));
        q->SQL.Add(QStringLiteral("WHERE (GCODE=:GCODE) AND (BCODE<>'')"));
        q->SQL.Add(QStringLiteral("ORDER BY BCODE"));
        q->ParamByName(QStringLiteral("GCODE")).SetAsString(Setting.BCODE);
    } else {
        q->SQL.Add(QStringLiteral("SELECT BCODE FROM BUMONMST"));
        q->SQL.Add(QStringLiteral("WHERE (BCODE<>'')"));
        q->SQL.Add(QStringLiteral("ORDER BY BCODE"));
    }
    QStringList departments;
    for (q->ExecQuery(); !q->Eof(); q->Next())
        departments << q->FieldByName(QStringLiteral("BCODE")).AsString();
    q->Close();
    return departments;
}

// Selects exactly what the allocation passes don't read. The text contains no parameters and can
// be added to any statement whose table has SCODE and, when departments are unrestricted, BCODE.
QString fnSettingHaifuOutside_Clause(const QString& Alias, bool DepartmentsRestricted)
{
    // The branches of fnSettingHaifuSisetu_List before the record's own
    // restriction, which the pass adds itself.
    const QString branches =
        (AccInf.SITEN_KANRI == 0
             ? QStringLiteral("(%1SCODE IN (SELECT HS.SCODE FROM SISETUMST HS WHERE ((HS.SCODE<>'') AND (HS.BUMEX=1)) OR (HS.SCODE='')))")
             : QStringLiteral("(%1SCODE IN (SELECT HS.SCODE FROM SISETUMST HS WHERE (HS.SCODE<>'') AND (HS.BUMEX=1)))"))
            .arg(Alias);
    // The pass already limits the departments itself, and in the listed facilities those were
    // read, so only other facilities remain.
    if (DepartmentsRestricted)
        return QStringLiteral("(NOT ") + branches + QStringLiteral(")");
    // Without a department restriction a row is left out only if both its facility and its
    // department were covered. A blank department in a listed facility is therefore still read
    // here.
    return QStringLiteral("(NOT (") + branches
           + QStringLiteral(" AND (%1BCODE IN (SELECT HB.BCODE FROM BUMONMST HB WHERE HB.BCODE<>''))))").arg(Alias);
}

// Returns the last row used. The arrays must be cleared and large enough beforehand, since the
// first pass adds to the figures it finds.
int32_t fnSettingSisanhyo_Calcu(std::vector<TBALANCE>& Bal, std::vector<TQSORT>& Sort,
                                const TCalcSisanhyoSettingRec& Setting)
{
    TCalcSisanhyoSettingRec s = Setting;
    // Runs over the whole selection in both modes. In allocation mode only its rows, names,
    // entries and sort keys are kept, because the narrower passes that follow can't create any.
    const int32_t result = fnSettingSisanhyo_Read(Bal, Sort, s, true);
    if (s.BumonHaifu != 1)
        return result;

    // Allocation mode, whatever kind of trial balance the record names: the
    // figures are gathered again branch by branch and department by
    // department, each pass reading one combination only, so that every
    // branch allocates its own "00" by its own ratios and a department
    // group's "00" is not counted whole besides its shares.
    for (TBALANCE& b : Bal) {
        // Only amounts go back to zero. Codes, DAC and HOJONUM must stay, as the later passes find
        // their rows and entries by them.
        b.KAISIZAN = b.TOUKI_KISHU = b.KAISIZAN_A[0] = Currency();
        b.KARSUM.fill(Currency());
        b.KASSUM.fill(Currency());
        for (int p = 0; p <= 16; ++p)
            b.EZANDAKA[p] = b.TZANDAKA[p] = Currency();
        for (THOJOUTIWAKE& e : b.HOJOUTIWAKE) {
            e.KAISIZAN = e.TOUKI_KISHU = e.KAISIZAN_A[0] = Currency();
            e.KARSUM.fill(Currency());
            e.KASSUM.fill(Currency());
            for (int p = 0; p <= 16; ++p)
                e.EZANDAKA[p] = e.TZANDAKA[p] = Currency();
        }
    }
    TIBTransaction* tr = AccDbLink().IBTransactionDATSS;
    if (!tr)
        throw ENotConnectedError(QStringLiteral("fnSettingSisanhyo_Calcu"), QStringLiteral("the data set is not connected"));
    platform::OwnTransaction own(*tr);

    // Both lists are built from the caller's record and not from s, whose codes are overwritten in
    // the loop.
    const QStringList facilities = fnSettingHaifuSisetu_List(Setting);
    const QStringList departments = fnSettingHaifuBumon_List(Setting);
    for (const QString& sc : facilities) {
        for (const QString& bc : departments) {
            s.SCODE = sc;
            // A value other than 0 makes SCODE and BCODE count as single codes and not as groups.
            s.SGROUP = 1;
            s.BCODE = bc;
            s.BGROUP = 1;
            // Adds to existing rows only, and takes the facility code literally even when it is
            // blank.
            Pass(Bal, Sort, s, false, true).run();
        }
    }
    // What no department pass read (the blank department, branches without
    // departments) is added as it stands, within the record's own
    // restrictions.
    TCalcSisanhyoSettingRec outside = Setting;
    // Switches the ratios off. The record is a fresh copy of the caller's settings, as s now holds
    // the last facility and department of the loop.
    outside.BumonHaifu = 0;
    Pass(Bal, Sort, outside, false, false, true).run();
    own.Commit();
    // The row count of the first pass still holds, since the later passes added no rows.
    return result;
}
