// The data module's journal statistics, the tests whether data exists for a
// branch, account, sub-account or department, and the snapshot of the data
// set's master state.
//
// Each method reads in its own transaction (IBTransactionDAT is started only
// when it is not active). A database error is logged through the error
// handler and passed on to the caller: "could not read" is never answered as
// "no data", since a caller may decide from it whether master data may go.

#include "database/DataModule.h"

#include "common/uAccDbError.h"
#include "platform/db/IBError.h"

#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// Takes a distance from the current year, not a calendar year. GetSiwakeEntry passes its argument
// straight in, so a year of 3 ends in out_of_range before a transaction is started, while
// GetSiwakeCount sorts such years out first and answers 0.
QString yearTable(int32_t nendo)
{
    switch (nendo) {
    case 0: return QStringLiteral("SIWAKE");
    case 1: return QStringLiteral("KAKOSIWAKE1");
    case 2: return QStringLiteral("KAKOSIWAKE2");
    default: throw std::out_of_range("year table " + std::to_string(nendo) + " outside 0..2");
    }
}

// The business-kind condition applies only to the single kinds 1, 2, 4 and 8.
bool isSingleJigyo(int32_t jigyo)
{
    // Compares for equality and does not test bits: 3 (1 and 2 together) and 0 both answer false.
    // The callers then leave the condition out, so the statement covers every business kind
    // instead of none.
    return jigyo == 1 || jigyo == 2 || jigyo == 4 || jigyo == 8;
}

// The kind is stored per SCODE in SISETUMST, hence the subselect. The number goes into the text
// because PresenceQuery binds strings only; the callers have already limited it to 1, 2, 4 or 8.
QString jigyoCondition(int32_t jigyo)
{
    return QStringLiteral("(SCODE IN (SELECT SCODE FROM SISETUMST WHERE TL_JIGYOU=%1))").arg(jigyo);
}

// One presence statement: head lines, condition lines and bound values.
struct PresenceQuery {
    // The lines become the statement in this order. Every name in params has to appear in them as
    // :NAME, so a condition and its bind are added together.
    QStringList lines;
    std::vector<std::pair<QString, QString>> params;
    // Only styleB reads and clears this flag. A styleB call after a head that already has its
    // WHERE would write a second one, so a statement keeps to the style its head asks for.
    bool first = true;  // style B: no condition written yet

    // Style A: every condition is its own "AND" line after a WHERE head.
    void andLine(const QString& condition) { lines << QStringLiteral("AND ") + condition; }
    // Style B: the first condition opens the WHERE clause.
    void styleB(const QString& condition)
    {
        // With SCODE and KCODE given this yields "WHERE (SCODE=:SCODE)" and then "AND
        // (KCODE=:KCODE)".
        lines << (first ? QStringLiteral("WHERE ") : QStringLiteral("AND   ")) + condition;
        first = false;
    }
    void bind(const QString& name, const QString& value) { params.emplace_back(name, value); }
};

// The code conditions in their fixed order; empty arguments add nothing.
void codeConditions(PresenceQuery& p, bool styleB, const QString& scode, const QString& kcode, const QString& hcode,
                    const QString& bcode)
{
    // Holds pointers to the caller's strings, valid for the length of this call.
    const std::pair<const char*, const QString*> codes[] = {
        {"SCODE", &scode}, {"KCODE", &kcode}, {"HCODE", &hcode}, {"BCODE", &bcode}};
    for (const auto& [name, value] : codes) {
        // Not trimmed: a code made of blanks is still a condition here, whereas GetSiwakeCount
        // takes blanks as "no branch".
        if (value->isEmpty())
            continue;
        const QString column = QLatin1String(name);
        // Both %1 markers are replaced by the one arg call, so the column name is also the
        // parameter name: KCODE gives "(KCODE=:KCODE)".
        const QString condition = QStringLiteral("(%1=:%1)").arg(column);
        styleB ? p.styleB(condition) : p.andLine(condition);
        p.bind(column, *value);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Journal counts
// ---------------------------------------------------------------------------

int32_t TDM::GetSiwakeCount(const QString& ASCODE, int32_t& AYukouSiwake, int32_t& AUpDelSiwake)
{
    // Both outputs are set to zero before the first count, so a count that throws leaves 0 in its
    // output and not the caller's old figure.
    AYukouSiwake = 0;
    AUpDelSiwake = 0;
    AYukouSiwake = GetYukouSiwakeCount(ASCODE);
    AUpDelSiwake = GetUpDelSiwakeCount(ASCODE);
    return AYukouSiwake + AUpDelSiwake;
}

int32_t TDM::GetSiwakeCount(int32_t ANendo, const QString& ASCODE)
{
    if (ANendo == 0)
        return GetSiwakeCount(ASCODE);
    // Has to stand before yearTable, which throws for such a year. Here a year without a table
    // simply has no journals.
    if (ANendo != 1 && ANendo != 2)
        return 0;
    // Declared outside the try block, so it outlives the query and still exists while the handler
    // logs the error.
    platform::OwnTransaction own(IBTransactionDAT);
    try {
        TIBQuery q(&IBDatabaseDAT, &IBTransactionDAT);
        q.SQL.Add(QStringLiteral("SELECT COUNT(REC) AS SWKCNT FROM ") + yearTable(ANendo));
        // Trimming decides only whether the branch condition is written; the value bound below is
        // the untrimmed one.
        if (!ASCODE.trimmed().isEmpty()) {
            q.SQL.Add(QStringLiteral("WHERE (SCODE=:SCODE)"));
            q.ParamByName(QStringLiteral("SCODE")).SetAsString(ASCODE);
        }
        q.Open();
        // COUNT without GROUP BY delivers one row even for an empty table, so the Eof case is a
        // mere guard.
        const int32_t result = q.Eof() ? 0 : q.Fields(0).AsInteger();
        q.Close();
        own.Commit();
        return result;
    } catch (const EIBError& e) {
        pcErrFbAccess(e, QStringLiteral("TDM.GetSiwakeCount"), QString(), true);
        // Rethrows the same exception after logging, so the caller can tell a failed read from a
        // count of 0. Exceptions of other types pass by without a log entry.
        throw;
    }
}

// ---------------------------------------------------------------------------
// Data-presence tests
// ---------------------------------------------------------------------------

namespace {

// Runs the statement; true when its one measure is not zero.
bool presence(TIBDatabase& db, TIBTransaction& tr, const PresenceQuery& p, const QString& tag)
{
    // Shared last step of all the presence tests. It is declared before the query, so the query is
    // destroyed first and never outlives the transaction it reads in.
    platform::OwnTransaction own(tr);
    try {
        TIBQuery q(&db, &tr);
        for (const QString& line : p.lines)
            q.SQL.Add(line);
        // Binding waits until the whole text is in place, because the parameters come from the
        // text.
        for (const auto& [name, value] : p.params)
            q.ParamByName(name).SetAsString(value);
        q.Open();
        // Currency serves counts and sums alike: a count of 3 and a sum of 1500 are both
        // "present". Only the first column is looked at, so a head has to put its measure there.
        const bool result = !q.Eof() && q.Fields(0).AsCurrency() != Currency();
        q.Close();
        own.Commit();
        return result;
    } catch (const EIBError& e) {
        pcErrFbAccess(e, tag, QString(), true);
        throw;
    }
}

// Brings its own WHERE, so conditions after it must be written in style A. Both ends are included;
// a row with MNUM 0 or 20 does not make data "present".
const QString MonthRange = QStringLiteral("WHERE (MNUM>=1 AND MNUM<=19)");
// Absolute values are summed so that amounts of opposite sign cannot cancel out: +500 and -500
// give 1000, not 0. F_Doubleabs is no SQL built-in, so the database has to declare it.
const QString ZanHead =
    QStringLiteral("SELECT SUM(F_Doubleabs(KAR_NUK)+F_Doubleabs(KAS_NUK)) AS ITEMSUM FROM KAMOKU_MS");
// Has no WHERE, so conditions follow in style B, as with the two heads below.
const QString KanendoHead = QStringLiteral("SELECT SUM(F_Doubleabs(KAKOZAN)) AS ITEMSUM FROM KAMOKU_SZ");
const QString KaisiHead =
    QStringLiteral("SELECT SUM(F_Doubleabs(KISHU_KOMI))+SUM(F_Doubleabs(KISHU_NUKI)) AS ITEMSUM FROM KAMOKU_SZ");
// Counts rows and not amounts: one matching row is enough, whatever figures it holds.
const QString GenkaHead = QStringLiteral("SELECT COUNT(REC) AS REC_CNT FROM KS_SISAN");

// The retained-earnings account carries no past-year balance of its own in a
// corporation's data: leave it out when no account is asked for.
void retainedEarningsExclusion(PresenceQuery& p, const QString& kcode)
{
    // Called after the other conditions, and through styleB, so it opens the WHERE itself when no
    // code was given. If an account is asked for, even this one, its balance counts as usual.
    if (AccInf.DATATYPE == 1 && kcode.isEmpty()) {
        p.styleB(QStringLiteral("(KCODE<>:RIEKIJYOYOKIN)"));
        p.bind(QStringLiteral("RIEKIJYOYOKIN"), AccInf.ZENKIKURIKOSI);
    }
}

} // namespace

bool TDM::GetSiwakeEntry(int32_t ANendo, const QString& ASCODE, const QString& AKCODE, const QString& AHCODE,
                         const QString& ABCODE)
{
    PresenceQuery p;
    // For year 1 and branch "01" the statement is the count from KAKOSIWAKE1, the month range,
    // then "AND (SCODE=:SCODE)". GetSiwakeCount has no month range, so it can count rows that this
    // test ignores.
    p.lines << QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM ") + yearTable(ANendo) << MonthRange;
    codeConditions(p, false, ASCODE, AKCODE, AHCODE, ABCODE);
    return presence(IBDatabaseDAT, IBTransactionDAT, p, QStringLiteral("TDM.GetSiwakeEntry"));
}

bool TDM::GetTounendoSiwakeEntry(const QString& ASCODE, const QString& AKCODE, const QString& AHCODE,
                                 const QString& ABCODE)
{
    // Year 0 selects SIWAKE. An error is logged under the tag of GetSiwakeEntry, not under this
    // method's name.
    return GetSiwakeEntry(0, ASCODE, AKCODE, AHCODE, ABCODE);
}

bool TDM::GetTounendoZanEntry(const QString& ASCODE, const QString& AKCODE, const QString& AHCODE,
                              const QString& ABCODE)
{
    PresenceQuery p;
    // The amounts decide, not the rows: rows in KAMOKU_MS whose two columns are all zero count as
    // no data.
    p.lines << ZanHead << MonthRange;
    codeConditions(p, false, ASCODE, AKCODE, AHCODE, ABCODE);
    return presence(IBDatabaseDAT, IBTransactionDAT, p, QStringLiteral("TDM.GetTounendoZanEntry"));
}

bool TDM::GetKanendoZanEntry(const QString& ASCODE, const QString& AKCODE, const QString& AHCODE,
                             const QString& ABCODE)
{
    PresenceQuery p;
    p.lines << KanendoHead;
    codeConditions(p, true, ASCODE, AKCODE, AHCODE, ABCODE);
    // With no codes in data of DATATYPE 1 this is the only condition and becomes the WHERE; with a
    // branch given it follows as an AND.
    retainedEarningsExclusion(p, AKCODE);
    return presence(IBDatabaseDAT, IBTransactionDAT, p, QStringLiteral("TDM.GetKanendoZanEntry"));
}

bool TDM::GetKaisiZanEntry(const QString& ASCODE, const QString& AKCODE, const QString& AHCODE,
                           const QString& ABCODE)
{
    PresenceQuery p;
    p.lines << KaisiHead;
    // The retained-earnings account is not left out here, so an opening balance on it alone
    // answers true.
    codeConditions(p, true, ASCODE, AKCODE, AHCODE, ABCODE);
    return presence(IBDatabaseDAT, IBTransactionDAT, p, QStringLiteral("TDM.GetKaisiZanEntry"));
}

bool TDM::GetGenkaSyokyakuEntry(const QString& ASCODE, const QString& AKCODE)
{
    // Branch condition directly followed by "AND" and the account condition,
    // the whole after one "WHERE ".
    PresenceQuery p;
    // Written without codeConditions. With both codes the last line reads "WHERE
    // (SCODE=:SCODE)AND(KCODE=:KCODE)"; the parentheses separate the keyword, so it needs no
    // blanks.
    p.lines << GenkaHead;
    QString where;
    if (!ASCODE.isEmpty()) {
        where += QStringLiteral("(SCODE=:SCODE)");
        p.bind(QStringLiteral("SCODE"), ASCODE);
    }
    if (!AKCODE.isEmpty()) {
        where += (where.isEmpty() ? QString() : QStringLiteral("AND")) + QStringLiteral("(KCODE=:KCODE)");
        p.bind(QStringLiteral("KCODE"), AKCODE);
    }
    if (!where.isEmpty())
        p.lines << QStringLiteral("WHERE ") + where;
    return presence(IBDatabaseDAT, IBTransactionDAT, p, QStringLiteral("TDM.GetGenkaSyokyakuEntry"));
}

bool TDM::GetJigyobetuTounendoSiwakeEntry(int32_t AJigyo, const QString& AKCODE, const QString& AHCODE,
                                          const QString& ABCODE)
{
    PresenceQuery p;
    p.lines << QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM SIWAKE") << MonthRange;
    if (isSingleJigyo(AJigyo))
        p.andLine(jigyoCondition(AJigyo));
    // The empty first argument stands for the branch: in the Jigyobetu tests the business kind
    // takes its place and selects the SCODE values itself.
    codeConditions(p, false, QString(), AKCODE, AHCODE, ABCODE);
    return presence(IBDatabaseDAT, IBTransactionDAT, p, QStringLiteral("TDM.GetJigyobetuTounendoSiwakeEntry"));
}

bool TDM::GetJigyobetuTounendoZanEntry(int32_t AJigyo, const QString& AKCODE, const QString& AHCODE,
                                       const QString& ABCODE)
{
    PresenceQuery p;
    p.lines << ZanHead << MonthRange;
    if (isSingleJigyo(AJigyo))
        p.andLine(jigyoCondition(AJigyo));
    codeConditions(p, false, QString(), AKCODE, AHCODE, ABCODE);
    return presence(IBDatabaseDAT, IBTransactionDAT, p, QStringLiteral("TDM.GetJigyobetuTounendoZanEntry"));
}

bool TDM::GetJigyobetuKanendoZanEntry(int32_t AJigyo, const QString& AKCODE, const QString& AHCODE,
                                      const QString& ABCODE)
{
    PresenceQuery p;
    p.lines << KanendoHead;
    // Runs before codeConditions, so a single kind opens the WHERE and the codes follow with AND.
    // For a kind such as 3 the first code given opens it instead.
    if (isSingleJigyo(AJigyo))
        p.styleB(jigyoCondition(AJigyo));
    codeConditions(p, true, QString(), AKCODE, AHCODE, ABCODE);
    retainedEarningsExclusion(p, AKCODE);
    return presence(IBDatabaseDAT, IBTransactionDAT, p, QStringLiteral("TDM.GetJigyobetuKanendoZanEntry"));
}

bool TDM::GetJigyobetuKaisiZanEntry(int32_t AJigyo, const QString& AKCODE, const QString& AHCODE,
                                    const QString& ABCODE)
{
    PresenceQuery p;
    p.lines << KaisiHead;
    if (isSingleJigyo(AJigyo))
        p.styleB(jigyoCondition(AJigyo));
    codeConditions(p, true, QString(), AKCODE, AHCODE, ABCODE);
    return presence(IBDatabaseDAT, IBTransactionDAT, p, QStringLiteral("TDM.GetJigyobetuKaisiZanEntry"));
}

bool TDM::GetJigyobetuGenkaSyokyakuEntry(int32_t AJigyo, const QString& AKCODE)
{
    PresenceQuery p;
    p.lines << GenkaHead;
    if (isSingleJigyo(AJigyo))
        p.styleB(jigyoCondition(AJigyo));
    // Sub-account and department are passed empty, as this test takes only an account.
    codeConditions(p, true, QString(), AKCODE, QString(), QString());
    return presence(IBDatabaseDAT, IBTransactionDAT, p, QStringLiteral("TDM.GetJigyobetuGenkaSyokyakuEntry"));
}

// ---------------------------------------------------------------------------
// Master snapshot
// ---------------------------------------------------------------------------

int32_t TDM::GetNowMasterInfo(TSavedMasterInfoRec& ASavedMasterInfoRec)
{
    // Runs before the transaction below is opened. If a later query throws, the record already has
    // new counts but old master values, so it is usable only after a normal return.
    ASavedMasterInfoRec.NowSiwakeCnt = GetSiwakeCount(QString(), ASavedMasterInfoRec.NowYukouSiwakeCnt,
                                                      ASavedMasterInfoRec.NowUpDelSiwakeCnt);
    platform::OwnTransaction own(IBTransactionDAT);
    try {
        TIBQuery q(&IBDatabaseDAT, &IBTransactionDAT);
        q.SQL.Add(QStringLiteral("SELECT COUNT(SCODE) AS RECCNT,SUM(F_Doubleabs(KISHU_KOMI))+SUM(F_Doubleabs(KISHU_NUKI)) "
                                 "AS KAISISUM FROM KAMOKU_SZ"));
        q.Open();
        ASavedMasterInfoRec.NowUseKamokuCnt = q.FieldByName(QStringLiteral("RECCNT")).AsInteger();
        ASavedMasterInfoRec.NowKaisizanSum = q.FieldByName(QStringLiteral("KAISISUM")).AsCurrency();
        q.Close();
        // SQL.Add appends, so without the Clear the next SELECT would be joined to the one before.
        q.SQL.Clear();
        q.SQL.Add(QStringLiteral("SELECT MAX(RTIME) AS KTIME FROM KAMOKUMST"));
        q.Open();
        ASavedMasterInfoRec.FinalKamokuDate = q.Fields(0).AsDateTime();
        q.Close();
        q.SQL.Clear();
        q.SQL.Add(QStringLiteral("SELECT MAX(RTIME) AS HTIME FROM HOJOMST"));
        q.Open();
        ASavedMasterInfoRec.FinalHojoDate = q.Fields(0).AsDateTime();
        q.Close();
        own.Commit();
    } catch (const EIBError& e) {
        pcErrFbAccess(e, QStringLiteral("TDM.GetNowMasterInfo"), QString(), true);
        throw;
    }
    // The result carries no information: failures leave by exception.
    return 0;
}

int32_t TDM::MasterInfoHikaku(const TSavedMasterInfoRec& AMasterInfoRecA, const TSavedMasterInfoRec& AMasterInfoRecB)
{
    const auto& a = AMasterInfoRecA;
    const auto& b = AMasterInfoRecB;
    // Master data is compared first, so 2 wins when both kinds differ: a new RTIME in KAMOKUMST
    // together with one more journal gives 2, the extra journal alone gives 1.
    if (a.NowUseKamokuCnt != b.NowUseKamokuCnt || a.NowKaisizanSum != b.NowKaisizanSum
        || a.FinalKamokuDate != b.FinalKamokuDate || a.FinalHojoDate != b.FinalHojoDate)
        return 2;
    if (a.NowSiwakeCnt != b.NowSiwakeCnt || a.NowYukouSiwakeCnt != b.NowYukouSiwakeCnt
        || a.NowUpDelSiwakeCnt != b.NowUpDelSiwakeCnt)
        return 1;
    return 0;
}
