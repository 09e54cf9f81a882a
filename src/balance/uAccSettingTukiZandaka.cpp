/*
 * Adds earlier years' balances (NENDO 0 to 2 of KAKOZAN) and the budgets and results of
 * profit-and-loss accounts to balance rows that already exist in Bal; it creates no rows and
 * leaves Sort alone. A Pass turns the settings record into filter modes, builds its statements
 * from them, then walks the account list and adds each account to its row and, in layout 0, to its
 * sub-account entry. All passes add into the same rows, so figures must be cleared before accounts
 * are gathered again. In allocation mode the first pass's figures are dropped and rebuilt by one
 * pass per facility and department, plus one for the rest.
 */
#include "balance/uAccSettingTukiZandaka.h"

#include "balance/core/uAccBalance.h"
#include "balance/uAccSettingSisanhyo.h"
#include "balance/uAccTukiSisanhyou.h"
#include "common/uAccDateCmp.h"
#include "common/uAccDbLink.h"
#include "common/uAccError.h"
#include "common/uAccFunction.h"
#include "common/uAccQuery.h"
#include "common/uAccTaxCmp.h"

#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>

namespace {

// With DATATYPE 3 findRow starts at this index, so the rows before it can never be matched.
constexpr int32_t MedicalFirstAccountRow = 61;
// shareYear tests for this code: a pass on "00" scales its own figures, a pass on another
// department adds a share of the "00" figures.
const QString CommonBumon = QStringLiteral("00");

// Pads to two digits, 7 giving "07". The column aliases ZAN07 and HAIBUN07 are written and read
// back through this, so both sides must keep using it.
QString two(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// The ratio is a fraction (0.25, not 25). Each amount is multiplied as a double and then rounded
// on its own, so the opening balance and each period are rounded separately.
Currency ratioPart(Currency amount, double ratio)
{
    return fnRoundTax(0, Currency::fromDouble(amount.toDouble() * ratio));
}

// Owns one statement that is built once and executed many times. The order is make, bind through
// operator->, then open; before make the pointer is null and neither operator-> nor open may be
// used.
class Sql {
public:
    void make(const QStringList& lines)
    {
        m_sql = fnCreateSQL(AccDatName, true);
        if (!m_sql)
            throw ENotConnectedError(QStringLiteral("pcSettingTukiZandaka_Calcu"), QStringLiteral("the data set is not connected"));
        for (const QString& l : lines)
            m_sql->SQL.Add(l);
    }
    TIBSQL* operator->() { return m_sql.get(); }
    TIBSQL& open()
    {
        // A cursor left open by the previous execution is closed first, so a caller that stopped
        // reading early can still execute again.
        if (m_sql->Open())
            m_sql->Close();
        // Prepares on the first execution only; later accounts change just the bound parameters.
        if (!m_sql->Prepared())
            m_sql->Prepare();
        m_sql->ExecQuery();
        return *m_sql;
    }

private:
    std::unique_ptr<TIBSQL> m_sql;
};

// An empty clause yields no line at all, so a missing restriction leaves no dangling AND. The
// statement must already have its WHERE.
QStringList andLine(const QString& clause)
{
    if (clause.isEmpty())
        return {};
    return {QStringLiteral("AND ") + clause};
}

// One year's figures: n is NENDO, o the opening balance and m the 16 periods under their own
// numbers, with m[0] unused.
struct Year {
    int32_t n = 0;
    Currency o;
    std::array<Currency, 17> m{};
};

// One run over the account list under one set of filters. The settings are copied, but the balance
// rows are held by reference, so the caller's vector must outlive the pass and must not be resized
// during it.
class Pass {
public:
    // exactFacility: SCODE with SGROUP <> 0 names the one facility to read
    // even when it is the blank one (the allocation passes). outside: the
    // pass reads only what the allocation passes leave out
    // (fnSettingHaifuOutside_Clause).
    Pass(std::vector<TBALANCE>& bal, const TCalcSisanhyoSettingRec& s, bool exactFacility = false, bool outside = false)
        : m_bal(bal), m_set(s), m_exactFacility(exactFacility), m_outside(outside)
    {
    }
    void run();

private:
    void makeFilters();
    QString facilityClause(const QString& alias) const;
    QString departmentClause(const QString& alias) const;
    void bindFilter(TIBSQL& q, bool facility, bool department);
    void makeStatements();
    Year readYear(TIBSQL& q) const;
    template <typename R>
    void addYear(R& b, const Year& y, int32_t first, int32_t count) const;
    template <typename R>
    void addBudgets(R& b) const;
    bool hasFilteredRows(const QString& k);
    int32_t findRow(TIBSQL& list, const QString& k, const QString& h, THOJOUTIWAKE*& entry) const;
    int lineSign(TIBSQL& list, TBALANCE& b);
    void shareYear(Year& y, const QString& k, const QString& h);
    void addEarlierYears(TBALANCE& b, THOJOUTIWAKE* entry, const QString& k, const QString& h, int sign);
    void addAccountBudgets(TBALANCE& b, THOJOUTIWAKE* entry, const QString& k, const QString& h);
    void addListed(TIBSQL& list);

    std::vector<TBALANCE>& m_bal;
    TCalcSisanhyoSettingRec m_set;
    bool m_exactFacility;
    bool m_outside;
    // Filter modes set by makeFilters. 0 is no restriction, 1 a single code and 2 a group's
    // members; m_sMode 3 selects facilities by TL_JIGYOU. The SQL text and bindFilter both depend
    // on them, so they must not change once the statements are built.
    int m_sMode = 0, m_bMode = 0;
    // Tax kind: 0 reads the KOMIZAN_ columns, 1 the NUKIZAN_ columns, and the budget results
    // follow the same choice.
    int m_z = 0;
    // First and last balance row searched, and the periods of this year before the bookkeeping start.
    int32_t m_first = 0, m_high = -1, m_kaisiCount = 0;
    // Not all are made in every pass: m_count needs layouts 1 to 4, m_n1 layouts 3 and 4, m_ratio
    // and m_common BumonHaifu 1. Using one outside its case dereferences a null pointer.
    Sql m_list, m_count, m_n1, m_years, m_ratio, m_common, m_budget;
    // Budgets of the current account by period number.
    std::array<Currency, 17> m_b1{}, m_b2{}, m_b3{}, m_j{};
    std::array<int32_t, 17> m_jk{};
};

// Finds out whether each restriction really restricts. A group is probed for one member with a
// non-blank code; without any, the mode becomes 0 and everything is read, instead of an empty IN
// list that would match nothing.
void Pass::makeFilters()
{
    if (m_set.SGROUP != 0) {
        // A blank code normally means no restriction, but an allocation pass for the blank
        // facility has to read that facility alone, so m_exactFacility forces mode 1.
        m_sMode = m_exactFacility || !fnTrimSpace(m_set.SCODE).isEmpty() ? 1 : 0;
    } else {
        Sql members;
        // Only the values 1, 2, 4 and 8 select by TL_JIGYOU; another value, such as 3, falls back
        // to the facility group in SCODE.
        const bool jigyou = AccInf.DATATYPE == 3 && m_set.BalanceType == 1
                            && (m_set.JigyoKbn == 1 || m_set.JigyoKbn == 2 || m_set.JigyoKbn == 4 || m_set.JigyoKbn == 8);
        if (jigyou) {
            members.make({QStringLiteral("SELECT FIRST 1 SCODE FROM SISETUMST"),
                          QStringLiteral("WHERE (TL_JIGYOU=:TL_JIGYOU) AND (SCODE<>'')")});
            members->ParamByName(QStringLiteral("TL_JIGYOU")).SetAsInteger(m_set.JigyoKbn);
        } else {
            members.make({QStringLiteral("SELECT FIRST 1 SCODE FROM SISETUGROUPLIST"),
                          QStringLiteral("WHERE (GCODE=:GCODE) AND (SCODE<>'')")});
            members->ParamByName(QStringLiteral("GCODE")).SetAsString(m_set.SCODE);
        }
        m_sMode = members.open().Eof() ? 0 : (jigyou ? 3 : 2);
        members->Close();
    }
    if (m_set.BGROUP != 0) {
        m_bMode = fnTrimSpace(m_set.BCODE).isEmpty() ? 0 : 1;
    } else {
        Sql members;
        members.make({QStringLiteral("SELECT FIRST 1 BCODE FROM GROUPLIST"),
                      QStringLiteral("WHERE (GCODE=:GCODE) AND (BCODE<>'')")});
        members->ParamByName(QStringLiteral("GCODE")).SetAsString(m_set.BCODE);
        m_bMode = members.open().Eof() ? 0 : 2;
        members->Close();
    }
}

// The alias must bring its own dot, as in "MS.". The parameter names here have to match those in
// bindFilter, and an empty result means no restriction.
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

// The flags must say which clauses the statement's text contains: m_list and m_common carry the
// facility clause but no department clause. The clause for what lies outside the allocation gets
// no parameter here.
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

// Must run after makeFilters, since the modes are written into the SQL text.
void Pass::makeStatements()
{
    const int layout = m_set.LayoutKbn;
    const QString fs = facilityClause(QString());
    const QString fb = departmentClause(QString());
    QStringList both;
    if (!fs.isEmpty())
        both << fs;
    if (!fb.isEmpty())
        both << fb;
    // Joined to the record's own restrictions with AND, so the outside pass never reads beyond
    // them.
    if (m_outside)
        both << fnSettingHaifuOutside_Clause(QString(), m_bMode != 0);
    const QString filter = both.join(QStringLiteral(" AND "));

    QStringList list;
    if (layout == 0) {
        // The grouping gives one row per account and sub-account however many branches or
        // departments hold it; a repeated row would add the same sums twice.
        list << QStringLiteral("SELECT KCODE,HCODE,BPFLG") << QStringLiteral("FROM KAMOKU_VIEW");
        if (!fs.isEmpty())
            list << QStringLiteral("WHERE ") + fs;
        list << QStringLiteral("GROUP BY KCODE,HCODE,BPFLG") << QStringLiteral("ORDER BY KCODE,HCODE");
    } else if (layout >= 1 && layout <= 4) {
        // Layouts 3 and 4 share the EXTERKS chart. The inner join drops accounts not assigned to a
        // chart line, and since this list carries no filter, m_count checks each account
        // afterwards.
        const QString t = layout == 1 ? QStringLiteral("A4") : layout == 2 ? QStringLiteral("A3") : QStringLiteral("KS");
        const QString table = layout == 1   ? QStringLiteral("EXTERA4")
                              : layout == 2 ? QStringLiteral("EXTERA3")
                                            : QStringLiteral("EXTERKS");
        const QString ext = layout == 1 ? QStringLiteral("EXT1_A4") : layout == 2 ? QStringLiteral("EXT1_A3") : QStringLiteral("EXT1_KS");
        list << QStringLiteral("SELECT %1.REC,%1.KGROUP,%1.SUBREC,%1.KNAME1,KM.GROUPM1,KM.GROUPM2,KM.KCODE,KM.USERCODE,"
                               "KM.KNAME,KM.BPFLG,KM.DAC,KM.BLDAC")
                    .arg(t)
             << QStringLiteral("FROM %1 %2").arg(table, t)
             << QStringLiteral("INNER JOIN KAMOKUMST KM ON (%1.REC=KM.%2)").arg(t, ext)
             << QStringLiteral("ORDER BY %1.KGROUP,%1.SUBREC,KM.USERCODE").arg(t);
        m_count.make(QStringList{QStringLiteral("SELECT COUNT(*) AS RECCNT FROM KAMOKU_SZ"),
                                 QStringLiteral("WHERE (KCODE=:KCODE)")}
                     + andLine(filter));
        // Counts the accounts in use on a chart line with DAC 1 or 3, which lineSign needs to
        // decide the sign.
        if (layout >= 3)
            m_n1.make({QStringLiteral("SELECT COUNT(KCODE) AS RECCNT FROM KAMOKUMST"),
                       QStringLiteral("WHERE (EXT1_KS=:MSTREC) AND (USE>0) AND (DAC=1 OR DAC=3)")});
    } else {
        throw std::invalid_argument("monthly balance layout outside 0..4");
    }
    m_list.make(list);

    // The table's columns are numbered without padding (KOMIZAN_7) while the aliases have two
    // digits (ZAN07).
    const QString col = m_z == 0 ? QStringLiteral("KOMIZAN_") : QStringLiteral("NUKIZAN_");
    QStringList sums;
    for (int p = 1; p <= 16; ++p)
        sums << QStringLiteral("SUM(%1%2) AS ZAN%3").arg(col).arg(p).arg(two(p));
    const QString head = QStringLiteral("SELECT NENDO,SUM(KISHU) AS KAISIZAN,") + sums.join(QLatin1Char(','));
    QStringList years{head, QStringLiteral("FROM KAKOZAN"), QStringLiteral("WHERE (KCODE=:KCODE)")};
    if (layout == 0)
        years << QStringLiteral("AND (HCODE=:HCODE)");
    // One row per NENDO, summed over everything the filter admits. Layouts 1 to 4 have no HCODE
    // condition, so they sum across sub-accounts too.
    m_years.make(years + andLine(filter)
                 + QStringList{QStringLiteral("GROUP BY NENDO"), QStringLiteral("ORDER BY NENDO")});

    if (m_set.BumonHaifu == 1) {
        QStringList r;
        // The stored ratio is a percentage: 25 is read back as 0.25.
        for (int p = 1; p <= 16; ++p)
            r << QStringLiteral("HAIBUN_%1*0.01 AS HAIBUN%2").arg(p).arg(two(p));
        m_ratio.make(QStringList{QStringLiteral("SELECT NENDO,") + r.join(QLatin1Char(',')), QStringLiteral("FROM KAKOZAN"),
                                 QStringLiteral("WHERE (NENDO=:NENDO) AND (KCODE=:KCODE) AND (HCODE=:HCODE)")}
                     + andLine(filter) + QStringList{QStringLiteral("ORDER BY NENDO")});
        QStringList c{head, QStringLiteral("FROM KAKOZAN"), QStringLiteral("WHERE (NENDO=:NENDO) AND (KCODE=:KCODE)")};
        if (layout == 0)
            c << QStringLiteral("AND (HCODE=:HCODE)");
        // Takes the facility clause only. The department is fixed by :BCODE, and adding the pass's
        // own department clause would exclude the common department's rows.
        m_common.make(c + andLine(fs) + QStringList{QStringLiteral("AND (BCODE=:BCODE)"), QStringLiteral("GROUP BY NENDO")});
    }

    // With tax kind 0 the tax is added to the net amount, so 1000 and 100 give 1100; with 1 the
    // IKKATSU amount is taken off instead.
    const QString kar = m_z == 0 ? QStringLiteral("(MS.KAR_NUK+MS.KAR_TAX)") : QStringLiteral("(MS.KAR_NUK-MS.KAR_IKKATSU)");
    const QString kas = m_z == 0 ? QStringLiteral("(MS.KAS_NUK+MS.KAS_TAX)") : QStringLiteral("(MS.KAS_NUK-MS.KAS_IKKATSU)");
    // Results are signed to the account's own side: DAC 1 and 4 take debit less credit, DAC 2 and
    // 3 credit less debit, so DAC 2 with 500 credit and 120 debit gives 380. RW_JISSEKI_KBN 1
    // takes the stored RW_JISSEKI in place of the computed figure.
    QStringList budget{
        QStringLiteral("SELECT MS.MNUM,SUM(MS.BYOSAN) AS YOSAN1,SUM(MS.BYOSAN2) AS YOSAN2,SUM(MS.BYOSAN3) AS YOSAN3,"),
        QStringLiteral("SUM(CASE MS.RW_JISSEKI_KBN"),
        QStringLiteral("    WHEN 0 THEN"),
        QStringLiteral("      (CASE KM.DAC"),
        QStringLiteral("       WHEN 1 THEN %1-%2").arg(kar, kas),
        QStringLiteral("       WHEN 2 THEN %1-%2").arg(kas, kar),
        QStringLiteral("       WHEN 3 THEN %1-%2").arg(kas, kar),
        QStringLiteral("       WHEN 4 THEN %1-%2").arg(kar, kas),
        QStringLiteral("       ELSE 0"),
        QStringLiteral("      END)"),
        QStringLiteral("    WHEN 1 THEN MS.RW_JISSEKI"),
        QStringLiteral("    ELSE 0"),
        QStringLiteral("   END) AS JISSEKI,"),
        QStringLiteral("SUM(MS.RW_JISSEKI_KBN) AS JISSEKI_KBN"),
        QStringLiteral("FROM KAMOKU_MS MS"),
        QStringLiteral("INNER JOIN KAMOKUMST KM ON (MS.KCODE=KM.KCODE)"),
        QStringLiteral("WHERE (MS.KCODE=:KCODE)")};
    if (layout == 0)
        budget << QStringLiteral("AND (MS.HCODE=:HCODE)");
    m_budget.make(budget + andLine(facilityClause(QStringLiteral("MS."))) + andLine(departmentClause(QStringLiteral("MS.")))
                  + andLine(m_outside ? fnSettingHaifuOutside_Clause(QStringLiteral("MS."), m_bMode != 0) : QString())
                  + QStringList{QStringLiteral("GROUP BY MS.MNUM")});
}

// Works for m_years and m_common alike because both start with the same select list.
Year Pass::readYear(TIBSQL& q) const
{
    Year y;
    y.n = q.FieldByName(QStringLiteral("NENDO")).AsInteger();
    y.o = q.FieldByName(QStringLiteral("KAISIZAN")).AsCurrency();
    for (int p = 1; p <= 16; ++p)
        y.m[static_cast<size_t>(p)] = q.FieldByName(QStringLiteral("ZAN") + two(p)).AsCurrency();
    return y;
}

// Adds one year to a row or a sub-account entry. count may be 0, and then only the opening balance
// is added. y.n is used as an index, so addEarlierYears checks its range beforehand.
template <typename R>
void Pass::addYear(R& b, const Year& y, int32_t first, int32_t count) const
{
    b.KAISIZAN_A[y.n] += y.o;
    if (y.n == 0)
        b.TOUKI_KISHU += y.o;
    if (y.n == 2)
        b.TZANDAKA[-32] += y.o;
    for (int32_t j = 1; j <= count; ++j) {
        const int32_t t = first + j - 1;
        b.EZANDAKA[t] += y.m[static_cast<size_t>(j)];
        // Movements accumulate over accounts, while the running balance is rebuilt from them.
        // Opening 100 with movements 10 and 20 gives 110 and 130; a second account with opening 50
        // and movements 5 and 0 makes the movements 15 and 20 and the balances 165 and 185. Adding
        // y.m instead of the accumulated EZANDAKA after the first slot would lose the earlier
        // account.
        if (j == 1)
            b.TZANDAKA[t] += y.o + y.m[1];
        else
            b.TZANDAKA[t] = b.TZANDAKA[t - 1] + b.EZANDAKA[t];
    }
}

template <typename R>
void Pass::addBudgets(R& b) const
{
    for (int m = 1; m <= 16; ++m)
        b.YOSAN[m] += m_b1[static_cast<size_t>(m)];
    if (m_set.LayoutKbn != 0)
        return;
    for (int t = 1; t <= 15; ++t) {
        b.PROYOSAN[0][t] += m_b1[static_cast<size_t>(t)];
        b.PROYOSAN[1][t] += m_b2[static_cast<size_t>(t)];
        b.PROYOSAN[2][t] += m_b3[static_cast<size_t>(t)];
    }
    for (int v = 1; v <= 16; ++v) {
        // Results of periods 4, 8, 12 and 16 go into the slot before them: 300 in period 3 and 25
        // in period 4 add 325 to slot 3, and nothing is added to slot 4.
        const int t = (v == 4 || v == 8 || v == 12 || v == 16) ? v - 1 : v;
        b.PROJISSEKI[t] += m_j[static_cast<size_t>(v)];
        b.PROJISSEKIKBN[t] += m_jk[static_cast<size_t>(v)];
    }
}

// Whether the settings filter leaves any balance row of the account (chart layouts only).
bool Pass::hasFilteredRows(const QString& k)
{
    m_count->ParamByName(QStringLiteral("KCODE")).SetAsString(k);
    bindFilter(*m_count.operator->(), true, true);
    TIBSQL& c = m_count.open();
    // A COUNT without grouping returns one row even when nothing matches, so no end-of-data test
    // is needed.
    const int n = c.FieldByName(QStringLiteral("RECCNT")).AsInteger();
    c.Close();
    return n != 0;
}

// Finds the balance row of the listed account (and its sub-account entry); -1 when it has none.
int32_t Pass::findRow(TIBSQL& list, const QString& k, const QString& h, THOJOUTIWAKE*& entry) const
{
    const int layout = m_set.LayoutKbn;
    int32_t r = -1;
    if (layout == 0) {
        for (int32_t i = m_first; i <= m_high; ++i)
            if (m_bal[static_cast<size_t>(i)].KAMOKU.KCODE == k) {
                r = i;
                break;
            }
        // HOJONUM is capped by the vector's real size. The loop stops once entry is set, so the
        // caller must pass it in as null; if no sub-account matches, it stays null and only the
        // row receives the figures.
        if (r >= 0) {
            TBALANCE& row = m_bal[static_cast<size_t>(r)];
            const int32_t n = std::min<int32_t>(row.HOJONUM, static_cast<int32_t>(row.HOJOUTIWAKE.size()));
            for (int32_t i = 0; i < n && !entry; ++i)
                if (row.HOJOUTIWAKE[static_cast<size_t>(i)].HCODE == h)
                    entry = &row.HOJOUTIWAKE[static_cast<size_t>(i)];
        }
    } else {
        // Accounts on the same chart line find the same row, which is how their figures add up
        // there. No sub-account entry is set in these layouts.
        const QString kgroup = list.FieldByName(QStringLiteral("KGROUP")).AsString();
        const int32_t subrec = list.FieldByName(QStringLiteral("SUBREC")).AsInteger();
        for (int32_t i = m_first; i <= m_high; ++i)
            if (m_bal[static_cast<size_t>(i)].KAMOKU.GROUPM2 == kgroup && m_bal[static_cast<size_t>(i)].WSUBREC == subrec) {
                r = i;
                break;
            }
    }
    return r;
}

// Sign of the account's earlier years (layouts 3 and 4): a credit-side account on a line that also
// holds debit-side accounts counts negative and takes the line's debit/credit kind (BLDAC).
int Pass::lineSign(TIBSQL& list, TBALANCE& b)
{
    int sign = 1;
    if (m_set.LayoutKbn >= 3) {
        m_n1->ParamByName(QStringLiteral("MSTREC")).SetAsInteger(b.WMSTREC);
        TIBSQL& c = m_n1.open();
        const int n1 = c.FieldByName(QStringLiteral("RECCNT")).AsInteger();
        c.Close();
        const int dac = list.FieldByName(QStringLiteral("DAC")).AsInteger();
        // With DAC 2 and one debit-side account on the line the result is -1; with none it stays 1
        // and the row's DAC is left alone.
        if ((dac == 2 || dac == 4) && n1 > 0) {
            b.KAMOKU.DAC = list.FieldByName(QStringLiteral("BLDAC")).AsInteger();
            sign = -1;
        }
    }
    return sign;
}

// Applies the department share ratios of the year to its figures (department allocation).
void Pass::shareYear(Year& y, const QString& k, const QString& h)
{
    // Ratios start at zero, so without a ratio row the common department keeps nothing and another
    // department receives nothing.
    std::array<double, 17> ratio{};
    m_ratio->ParamByName(QStringLiteral("NENDO")).SetAsInteger(y.n);
    m_ratio->ParamByName(QStringLiteral("KCODE")).SetAsString(k);
    // The ratio is looked up under a blank sub-account code whatever h is, so all sub-accounts of
    // an account share the same ratios.
    m_ratio->ParamByName(QStringLiteral("HCODE")).SetAsString(QStringLiteral(" "));
    bindFilter(*m_ratio.operator->(), true, true);
    for (TIBSQL& q = m_ratio.open(); !q.Eof(); q.Next())
        for (int p = 1; p <= 16; ++p)
            ratio[static_cast<size_t>(p)] = q.FieldByName(QStringLiteral("HAIBUN") + two(p)).AsDouble();
    m_ratio->Close();
    // With 1000 in "00", a ratio of 10 leaves "00" with 100, and a department with 200 of its own
    // and a ratio of 30 ends with 500. The opening balance has no ratio of its own and uses that
    // of period 1.
    if (m_set.BCODE == CommonBumon) {
        y.o = ratioPart(y.o, ratio[1]);
        for (int p = 1; p <= 16; ++p)
            y.m[static_cast<size_t>(p)] = ratioPart(y.m[static_cast<size_t>(p)], ratio[static_cast<size_t>(p)]);
    } else {
        m_common->ParamByName(QStringLiteral("NENDO")).SetAsInteger(y.n);
        m_common->ParamByName(QStringLiteral("KCODE")).SetAsString(k);
        if (m_set.LayoutKbn == 0)
            m_common->ParamByName(QStringLiteral("HCODE")).SetAsString(h);
        m_common->ParamByName(QStringLiteral("BCODE")).SetAsString(CommonBumon);
        bindFilter(*m_common.operator->(), true, false);
        for (TIBSQL& q = m_common.open(); !q.Eof(); q.Next()) {
            const Year c = readYear(q);
            y.o += ratioPart(c.o, ratio[1]);
            for (int p = 1; p <= 16; ++p)
                y.m[static_cast<size_t>(p)] += ratioPart(c.m[static_cast<size_t>(p)], ratio[static_cast<size_t>(p)]);
        }
        m_common->Close();
    }
}

// Adds the earlier years' balances of the account to its row and sub-account entry.
void Pass::addEarlierYears(TBALANCE& b, THOJOUTIWAKE* entry, const QString& k, const QString& h, int sign)
{
    m_years->ParamByName(QStringLiteral("KCODE")).SetAsString(k);
    if (m_set.LayoutKbn == 0)
        m_years->ParamByName(QStringLiteral("HCODE")).SetAsString(h);
    bindFilter(*m_years.operator->(), true, true);
    // The years are collected and the cursor closed before shareYear runs its own queries for each
    // of them.
    std::vector<Year> years;
    for (TIBSQL& y = m_years.open(); !y.Eof(); y.Next())
        years.push_back(readYear(y));
    m_years->Close();
    for (Year& y : years) {
        if (y.n < 0 || y.n > 2)
            throw std::out_of_range("earlier-year row of a year outside 0..2");
        if (m_set.BumonHaifu == 1)
            shareYear(y, k, h);
        // Year 0 starts at slot 1 and fills only the periods before the bookkeeping start; year 1
        // fills -15 to 0 and year 2 -31 to -16. The slots adjoin, and -32 takes year 2's opening
        // balance.
        const int32_t first = y.n == 0 ? 1 : y.n == 1 ? -15 : -31;
        const int32_t count = y.n == 0 ? m_kaisiCount : 16;
        Year s = y;
        // The sign is turned after the allocation, so ratioPart rounds the amounts as they are
        // stored.
        if (sign < 0) {
            s.o = -s.o;
            for (Currency& v : s.m)
                v = -v;
        }
        addYear(b, s, first, count);
        if (entry)
            addYear(*entry, s, first, count);
    }
}

// Reads the budgets and results of the account by period and adds them to its row and entry.
void Pass::addAccountBudgets(TBALANCE& b, THOJOUTIWAKE* entry, const QString& k, const QString& h)
{
    // Only periods with a row are assigned below; without this reset the others would still hold
    // the previous account's figures.
    m_b1.fill(Currency());
    m_b2.fill(Currency());
    m_b3.fill(Currency());
    m_j.fill(Currency());
    m_jk.fill(0);
    m_budget->ParamByName(QStringLiteral("KCODE")).SetAsString(k);
    if (m_set.LayoutKbn == 0)
        m_budget->ParamByName(QStringLiteral("HCODE")).SetAsString(h);
    bindFilter(*m_budget.operator->(), true, true);
    for (TIBSQL& q = m_budget.open(); !q.Eof(); q.Next()) {
        const int32_t m = q.FieldByName(QStringLiteral("MNUM")).AsInteger();
        // MNUM comes from the database and indexes the arrays, so it is checked first.
        if (m < 1 || m > 16)
            throw std::out_of_range("budget of a period number outside 1..16");
        const size_t i = static_cast<size_t>(m);
        m_b1[i] = q.FieldByName(QStringLiteral("YOSAN1")).AsCurrency();
        m_b2[i] = q.FieldByName(QStringLiteral("YOSAN2")).AsCurrency();
        m_b3[i] = q.FieldByName(QStringLiteral("YOSAN3")).AsCurrency();
        m_j[i] = q.FieldByName(QStringLiteral("JISSEKI")).AsCurrency();
        m_jk[i] = q.FieldByName(QStringLiteral("JISSEKI_KBN")).AsInteger();
    }
    m_budget->Close();
    addBudgets(b);
    if (entry)
        addBudgets(*entry);
}

// Adds one listed account (or chart line) to its balance row.
void Pass::addListed(TIBSQL& list)
{
    const int layout = m_set.LayoutKbn;
    const QString k = list.FieldByName(QStringLiteral("KCODE")).AsString();
    // Skipping here, before lineSign, also keeps an account outside the filter from changing the
    // DAC of its chart line.
    if (layout >= 1 && !hasFilteredRows(k))
        return;
    const QString h = layout == 0 ? list.FieldByName(QStringLiteral("HCODE")).AsString() : QString();
    const QString bp = list.FieldByName(QStringLiteral("BPFLG")).AsString();

    THOJOUTIWAKE* entry = nullptr;
    const int32_t r = findRow(list, k, h, entry);
    // An account without a row is passed over and is not an error.
    if (r < 0)
        return;
    TBALANCE& b = m_bal.at(static_cast<size_t>(r));

    const int sign = lineSign(list, b);

    // Earlier years.
    addEarlierYears(b, entry, k, h, sign);

    // Budgets of profit-and-loss accounts.
    if (bp == u"P")
        addAccountBudgets(b, entry, k, h);
}

void Pass::run()
{
    TIBTransaction* tr = AccDbLink().IBTransactionDATSS;
    if (!tr)
        throw ENotConnectedError(QStringLiteral("pcSettingTukiZandaka_Calcu"), QStringLiteral("the data set is not connected"));
    platform::OwnTransaction own(*tr);

    const int layout = m_set.LayoutKbn;
    // Layouts 3 and 4 with ZenkiZeiAtukai 0 take the tax kind from TAXDEFUH_A[1] instead of the
    // record. It is checked because makeStatements would treat any other non-zero value as 1.
    m_z = m_set.ZeiKbn;
    if ((layout == 3 || layout == 4) && m_set.ZenkiZeiAtukai == 0)
        m_z = AccInf.TAXDEFUH_A[1];
    if (m_z != 0 && m_z != 1)
        throw std::invalid_argument("tax kind of the earlier years outside 0 and 1");
    m_first = AccInf.DATATYPE == 3 ? MedicalFirstAccountRow : fnFirstAccountRow();
    // An empty Bal gives -1, so findRow's loops do not run and nothing is added.
    m_high = static_cast<int32_t>(m_bal.size()) - 1;
    // If the period number found is 5, the count is 4 and year 0 fills slots 1 to 4. With KAISINO
    // 1 or less it is 0.
    m_kaisiCount = AccInf.KAISINO > 1 ? fnTukiIdxToKikanNo(AccInf.KAISINO - 1) - 1 : 0;

    makeFilters();
    makeStatements();

    // Only layout 0 writes the facility clause into the list, so only there are its parameters
    // bound.
    if (layout == 0)
        bindFilter(*m_list.operator->(), true, false);
    // The list cursor stays open while addListed executes the other statements, which is why each
    // has its own Sql object.
    for (TIBSQL& list = m_list.open(); !list.Eof(); list.Next())
        addListed(list);
    m_list->Close();
    own.Commit();
}

// Zeroes what addYear and addBudgets accumulate, so the allocation passes do not add on top of the
// first pass. Slots after preStart keep their values, as do TOUKI_KISHU and KAISIZAN_A[0] when
// KAISINO is 1 or less. A new figure accumulated by a pass must be cleared here too.
template <typename R>
void clearForPasses(R& b, int32_t preStart)
{
    b.KAISIZAN_A[1] = b.KAISIZAN_A[2] = Currency();
    b.YOSAN.fill(Currency());
    for (int k = 0; k <= 2; ++k)
        b.PROYOSAN[k].fill(Currency());
    b.PROJISSEKI.fill(Currency());
    b.PROJISSEKIKBN.fill(0);
    if (AccInf.KAISINO > 1) {
        b.TOUKI_KISHU = Currency();
        b.KAISIZAN_A[0] = Currency();
    }
    // The earlier years' slots and the months before the bookkeeping start
    // are written again by every pass.
    for (int32_t t = -32; t <= preStart; ++t)
        b.EZANDAKA[t] = b.TZANDAKA[t] = Currency();
}

} // namespace

// Bal must already hold its account rows and sub-account entries, since figures are only added to
// what is found. Errors leave as exceptions and may leave Bal partly filled.
void pcSettingTukiZandaka_Calcu(std::vector<TBALANCE>& Bal, std::vector<TQSORT>& Sort,
                                const TCalcSisanhyoSettingRec& Setting)
{
    (void)Sort;
    TCalcSisanhyoSettingRec s = Setting;
    // Year 0 opening balances are added to TOUKI_KISHU, so any value already there is removed
    // first.
    if (AccInf.KAISINO > 1) {
        for (TBALANCE& b : Bal) {
            b.TOUKI_KISHU = Currency();
            for (int32_t i = 0; i < b.HOJONUM && i < static_cast<int32_t>(b.HOJOUTIWAKE.size()); ++i)
                b.HOJOUTIWAKE[static_cast<size_t>(i)].TOUKI_KISHU = Currency();
        }
    }
    Pass(Bal, s).run();

    // Allocation mode, as in the trial balance by settings record.
    if (s.BumonHaifu == 1) {
        // Must match m_kaisiCount in Pass::run, so that exactly the year 0 slots the passes fill
        // are cleared.
        const int32_t preStart = AccInf.KAISINO > 1 ? fnTukiIdxToKikanNo(AccInf.KAISINO - 1) - 1 : 0;
        for (TBALANCE& b : Bal) {
            clearForPasses(b, preStart);
            for (THOJOUTIWAKE& e : b.HOJOUTIWAKE)
                clearForPasses(e, preStart);
        }
        TIBTransaction* tr = AccDbLink().IBTransactionDATSS;
        if (!tr)
            throw ENotConnectedError(QStringLiteral("pcSettingTukiZandaka_Calcu"), QStringLiteral("the data set is not connected"));
        // Started before the lists are read, because fnSettingHaifuSisetu_List expects its caller
        // to have the transaction running.
        platform::OwnTransaction own(*tr);
        const QStringList facilities = fnSettingHaifuSisetu_List(Setting);
        const QStringList departments = fnSettingHaifuBumon_List(Setting);
        for (const QString& sc : facilities)
            for (const QString& bc : departments) {
                s.SCODE = sc;
                // A non-zero SGROUP and BGROUP make makeFilters read the codes as single ones and
                // not as groups. Two facilities and three departments give six passes.
                s.SGROUP = 1;
                s.BCODE = bc;
                s.BGROUP = 1;
                Pass(Bal, s, true).run();
            }
        // What no department pass read (the blank department, branches
        // without departments) is added as it stands, within the record's
        // own restrictions.
        TCalcSisanhyoSettingRec outside = Setting;
        // Switches off the ratios for this pass, so its amounts are added unscaled.
        outside.BumonHaifu = 0;
        Pass(Bal, outside, false, true).run();
        own.Commit();
    }

    // Runs once, after the last pass: addYear recomputes the running balances on each call and
    // would overwrite changes made to those slots earlier.
    pcTukiShortYear_Fold(Bal, fnGetKikanNoOfDate(AccInf.SIME, AccInf.KISHU_A[2], AccInf.KISHU_A[1]),
                         fnGetKikanNoOfDate(AccInf.SIME, AccInf.KISHU_A[1], AccInf.KISHU_A[0]));
}
