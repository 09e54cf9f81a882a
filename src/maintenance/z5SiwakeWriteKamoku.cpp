// The account, cost-unit and rate look-ups of the entry writer.

#include "maintenance/z5SiwakeWrite.h"

#include "common/uAccDbError.h"
#include "common/uAccTaxCmp.h"
#include "maintenance/z5SiwakeText.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBError.h"

#include <stdexcept>

namespace {

// Drops blanks (U+0020) from the end alone: "12  " becomes "12", " 12" stays as it is, and a text
// of blanks becomes empty. Tabs and full-width spaces count as text.
QString rtrim(const QString& s)
{
    qsizetype e = s.size();
    while (e > 0 && s.at(e - 1) == u' ')
        --e;
    return s.left(e);
}

// Codes compare as Firebird compares them: trailing blanks do not count, so
// the blank code " " equals the empty text.
bool sameCode(const QString& a, const QString& b) { return rtrim(a) == rtrim(b); }

// True for "", " " and any longer run of blanks, the forms in which a row without a sub-account or
// cost unit may carry its code.
bool blankCode(const QString& s) { return rtrim(s).isEmpty(); }

// All four are inner joins, so a KAMOKU_SZ row drops out when a master row is lacking. That holds
// for blank codes too: a row with HCODE " " is listed only if HOJOMST has a matching record for
// that account.
const QStringList JoinLines{QStringLiteral("INNER JOIN SISETUMST SI ON (SZ.SCODE = SI.SCODE)"),
                            QStringLiteral("INNER JOIN BUMONMST  BU ON (SZ.BCODE = BU.BCODE)"),
                            QStringLiteral("INNER JOIN KAMOKUMST KM ON (SZ.KCODE = KM.KCODE)"),
                            QStringLiteral("INNER JOIN HOJOMST   HM ON (SZ.KCODE = HM.KCODE AND SZ.HCODE=HM.HCODE)")};

// Copies the account part of the current row, so q must stand on a row of a query built from
// kamokuColumns. rateKinds must agree with the gate used for that query: ZEIRITUKBN is asked for
// by name only when the SELECT contains it, and is 0 otherwise.
void readKamoku(TIBSQL& q, TKMKREC& k, bool rateKinds)
{
    k.KCODE = q.FieldByName(QStringLiteral("KCODE")).AsString();
    k.USERCODE = q.FieldByName(QStringLiteral("USERCODE")).AsString();
    k.REC = q.FieldByName(QStringLiteral("REC")).AsInteger();
    k.GROUPM1 = q.FieldByName(QStringLiteral("GROUPM1")).AsString();
    k.GROUPM2 = q.FieldByName(QStringLiteral("GROUPM2")).AsString();
    k.KNAME = q.FieldByName(QStringLiteral("KNAME")).AsString();
    k.BLDAC = q.FieldByName(QStringLiteral("BLDAC")).AsInteger();
    k.DAC = q.FieldByName(QStringLiteral("DAC")).AsInteger();
    k.DELFLG = q.FieldByName(QStringLiteral("DELFLG")).AsInteger();
    k.TAX_LCODE = q.FieldByName(QStringLiteral("TAX_LCODE")).AsInteger();
    k.TAX_RCODE = q.FieldByName(QStringLiteral("TAX_RCODE")).AsInteger();
    k.FUN_LCODE = q.FieldByName(QStringLiteral("FUN_LCODE")).AsInteger();
    k.FUN_RCODE = q.FieldByName(QStringLiteral("FUN_RCODE")).AsInteger();
    // HOJOSW and KEIHKUBU are trimmed here, while KCODE and USERCODE keep their blanks as read;
    // code comparisons further down have to allow for that.
    k.HOJOSW = q.FieldByName(QStringLiteral("HOJOSW")).AsString().trimmed();
    k.BPFLG = q.FieldByName(QStringLiteral("BPFLG")).AsString();
    k.KEIHKUBU = q.FieldByName(QStringLiteral("KEIHKUBU")).AsString().trimmed();
    k.EXT1_A4 = q.FieldByName(QStringLiteral("EXT1_A4")).AsInteger();
    k.EXT1_A3 = q.FieldByName(QStringLiteral("EXT1_A3")).AsInteger();
    k.EXT1_KS = q.FieldByName(QStringLiteral("EXT1_KS")).AsInteger();
    k.ZEIRITUKBN = rateKinds ? q.FieldByName(QStringLiteral("ZEIRITUKBN")).AsInteger() : 0;
}

// Reads the sub-account part through the H_ aliases, because KAMOKUMST and HOJOMST share the
// column names REC, TAX_LCODE, TAX_RCODE and ZEIRITUKBN. Without the aliases the account's values
// could be taken for the sub-account's.
void readHojo(TIBSQL& q, THOJREC& h, bool rateKinds)
{
    h.KCODE = q.FieldByName(QStringLiteral("KCODE")).AsString();
    h.HCODE = q.FieldByName(QStringLiteral("HCODE")).AsString();
    h.HNAME = q.FieldByName(QStringLiteral("HNAME")).AsString();
    h.REC = q.FieldByName(QStringLiteral("H_REC")).AsInteger();
    h.TAX_LCODE = q.FieldByName(QStringLiteral("H_TAX_LCODE")).AsInteger();
    h.TAX_RCODE = q.FieldByName(QStringLiteral("H_TAX_RCODE")).AsInteger();
    h.ZEIRITUKBN = rateKinds ? q.FieldByName(QStringLiteral("H_ZEIRITUKBN")).AsInteger() : 0;
}

// One test decides both whether the rate kind columns are selected and whether they are read. Keep
// both on this function, or a reader may ask for a field the query did not fetch.
bool gateOpen() { return TSiwakeWrite::fnRateKindColumns(AccInf.DataVerMajor, AccInf.DataVerMinor, AccInf.DataVerRev); }

} // namespace

// Packs the version into one number in base 256 and compares it with 11.1.0. 11.1.0 gives
// (11*256+1)*256 = 721152 and passes; 11.0.255 gives 721151 and does not. The order holds only
// while minor and rev stay below 256: 11.0.256 would count as 11.1.0.
bool TSiwakeWrite::fnRateKindColumns(int32_t major, int32_t minor, int32_t rev)
{
    // Widened to 64 bits before multiplying, so that a large major number cannot overflow.
    const int64_t key = (static_cast<int64_t>(major) * 256 + minor) * 256 + rev;
    return key >= (11 * 256 + 1) * 256 + 0;
}

// Builds the SELECT, FROM and JOIN lines shared by the list read and the single look-up. Callers
// append their own WHERE and ORDER BY, so nothing may follow the joins here.
QStringList TSiwakeWrite::kamokuColumns(bool renameHojoRec) const
{
    // The list names the sub-account's record H_REC; both forms read it so.
    (void)renameHojoRec;
    QString cols = QStringLiteral(
        "SELECT SZ.SCODE,SZ.KCODE,SZ.HCODE,SZ.BCODE,SI.SNAME,KM.USERCODE,KM.REC,KM.GROUPM1,KM.GROUPM2,"
        "KM.KNAME,KM.BLDAC,KM.DAC,KM.DELFLG,KM.TAX_LCODE,KM.TAX_RCODE,KM.FUN_LCODE,KM.FUN_RCODE,KM.HOJOSW,"
        "KM.BPFLG,KM.KEIHKUBU,KM.EXT1_A4,KM.EXT1_A3,KM.EXT1_KS,HM.HNAME,HM.REC AS H_REC,"
        "HM.TAX_LCODE AS H_TAX_LCODE,HM.TAX_RCODE AS H_TAX_RCODE,BU.BNAME");
    // The rate kind columns go at the end of the SELECT list, before FROM is added. They are named
    // only for data versions that pass the gate, as the statement would fail on a table without
    // them.
    if (gateOpen())
        cols += QStringLiteral(",KM.ZEIRITUKBN,HM.ZEIRITUKBN AS H_ZEIRITUKBN");
    QStringList lines{cols, QStringLiteral("FROM KAMOKU_SZ SZ")};
    lines << JoinLines;
    return lines;
}

void TSiwakeWrite::ExecuteKamokuList(const QString& ASCODE)
{
    FSCODE = ASCODE;
    GetKamokuArray(FSCODE);
}

// Reads all account rows of one SCODE into FKAMOKUREC and indexes the first row of each user code.
// Returns true even when no row was found: an empty list still counts as loaded, and GetKamokuRec
// then answers from it without a query.
bool TSiwakeWrite::GetKamokuArray(const QString& ASCODE)
{
    FKAMOKUREC.clear();
    FKamokuIndexList.clear();
    FKamokuIndex = 0;
    // Withdrawn before the query and set again only after the last row. If the read fails half
    // way, GetKamokuRec goes to the database instead of trusting a partial list.
    FListLoaded = false;
    TTransGuard t(*this);
    try {
        QStringList lines = kamokuColumns(true);
        // The order brings rows of one account together and sorts blank sub-account and cost-unit
        // codes ahead of the others. The Find methods rely on this grouping, since they walk from
        // the first row until the user code changes.
        lines << QStringLiteral("WHERE SZ.SCODE=:SCODE") << QStringLiteral("ORDER BY SZ.SCODE,SZ.KCODE,SZ.HCODE,SZ.BCODE");
        TIBSQL& q = sql(lines);
        q.ParamByName(QStringLiteral("SCODE")).SetAsString(ASCODE);
        q.ExecQuery();
        const bool rateKinds = gateOpen();
        int32_t first = -1;
        QString current;
        FListSNAME.clear();
        // The vector grows with the rows read: no separate count that could
        // disagree with them.
        for (; !q.Eof(); q.Next()) {
            TKamokuRec e;
            readKamoku(q, e.KAMOKU, rateKinds);
            readHojo(q, e.HOJO, rateKinds);
            e.BUMON.BCODE = q.FieldByName(QStringLiteral("BCODE")).AsString();
            e.BUMON.BNAME = q.FieldByName(QStringLiteral("BNAME")).AsString();
            // Set again on each row, which is harmless because the WHERE clause admits a single
            // SCODE and so a single name.
            FListSNAME = q.FieldByName(QStringLiteral("SNAME")).AsString();
            const int32_t i = static_cast<int32_t>(FKAMOKUREC.size());
            // A change of user code starts a new group. "first" is the row that collects the
            // group's flags, and the index keeps the earliest position of each code.
            if (first < 0 || e.KAMOKU.USERCODE != current) {
                first = i;
                current = e.KAMOKU.USERCODE;
                if (!FKamokuIndexList.contains(current))
                    FKamokuIndexList.insert(current, i);
            }
            // The row is stored before the flags are set, because "first" may be this very row and
            // would otherwise point past the end of the vector.
            FKAMOKUREC.push_back(e);
            // HojoUmu and BumonUmu are gathered on the group's first row only. With sub-accounts "
            // " then "01" in rows 0 and 1, row 1 sets HojoUmu on row 0, and its own flag is left
            // alone. Read the flags through the indexed row, as NeedItem does.
            if (e.HOJO.HCODE != QStringLiteral(" ") && !e.HOJO.HCODE.isEmpty())
                FKAMOKUREC[static_cast<size_t>(first)].HojoUmu = true;
            if (e.BUMON.BCODE != QStringLiteral(" ") && !e.BUMON.BCODE.isEmpty())
                FKAMOKUREC[static_cast<size_t>(first)].BumonUmu = true;
        }
        q.Close();
        FListSCODE = ASCODE;
        FListLoaded = true;
        t.commit();
        return true;
    } catch (const EIBError& e) {
        FIBSQL1->Close();
        t.commit();
        reportAndThrow(e, QStringLiteral("TSiwakeWrite.GetKamokuArray"));
    }
}

// Returns a copy, so changes to it do not reach the list. An index outside the list throws, unlike
// KobetuGenkaRec, which returns an empty record.
TKamokuRec TSiwakeWrite::KAMOKUREC(int32_t AIndex) const
{
    if (AIndex < 0 || AIndex >= KamokuCount())
        throw std::out_of_range("TSiwakeWrite.KAMOKUREC: index outside the account list");
    return FKAMOKUREC[static_cast<size_t>(AIndex)];
}

// Linear search that takes the first row with this internal code. The comparison is exact, blanks
// included, and an unknown code gives an empty text.
QString TSiwakeWrite::KCodeToUserCode(const QString& AKCODE) const
{
    for (const TKamokuRec& e : FKAMOKUREC)
        if (e.KAMOKU.KCODE == AKCODE)
            return e.KAMOKU.USERCODE;
    return QString();
}

// Moves FKamokuIndex to the first row of the account. On a miss the index is 0, which is also a
// valid row, so callers must go by the return value and not by the index.
bool TSiwakeWrite::FindKCODE(const QString& AUC_KCODE)
{
    FKamokuIndex = 0;
    const auto it = FKamokuIndexList.constFind(AUC_KCODE);
    if (FKAMOKUREC.empty() || it == FKamokuIndexList.constEnd())
        return false;
    FKamokuIndex = it.value();
    return true;
}

bool TSiwakeWrite::FindKamokuHCODE(const QString& AUC_KCODE, const QString& AHCODE)
{
    if (!FindKCODE(AUC_KCODE))
        return false;
    const int32_t first = FKamokuIndex;
    for (int32_t i = first; i < KamokuCount() && FKAMOKUREC[static_cast<size_t>(i)].KAMOKU.USERCODE == AUC_KCODE; ++i)
        if (FKAMOKUREC[static_cast<size_t>(i)].HOJO.HCODE == AHCODE) {
            FKamokuIndex = i;
            return true;
        }
    // A miss here leaves FKamokuIndex on the account's first row, where FindKCODE put it, not on
    // 0.
    return false;
}

bool TSiwakeWrite::FindKamokuBCODE(const QString& AUC_KCODE, const QString& ABCODE)
{
    if (!FindKCODE(AUC_KCODE))
        return false;
    const int32_t first = FKamokuIndex;
    for (int32_t i = first; i < KamokuCount() && FKAMOKUREC[static_cast<size_t>(i)].KAMOKU.USERCODE == AUC_KCODE; ++i)
        if (FKAMOKUREC[static_cast<size_t>(i)].BUMON.BCODE == ABCODE) {
            FKamokuIndex = i;
            return true;
        }
    return false;
}

// The two codes are treated differently when empty: an empty cost unit accepts any row, an empty
// sub-account only a row whose sub-account is blank. With rows ("01","A") and (" ","B"), a search
// for "" and "" stops at the second.
bool TSiwakeWrite::FindKamoku(const QString& AUC_KCODE, const QString& AHCODE, const QString& ABCODE)
{
    const QString h = AHCODE.trimmed();
    const QString b = ABCODE.trimmed();
    if (!FindKCODE(AUC_KCODE))
        return false;
    const int32_t first = FKamokuIndex;
    for (int32_t i = first; i < KamokuCount() && FKAMOKUREC[static_cast<size_t>(i)].KAMOKU.USERCODE == AUC_KCODE; ++i) {
        const TKamokuRec& e = FKAMOKUREC[static_cast<size_t>(i)];
        if (e.HOJO.HCODE.trimmed() == h && (b.isEmpty() || e.BUMON.BCODE.trimmed() == b)) {
            FKamokuIndex = i;
            return true;
        }
    }
    return false;
}

// Answers from the flags on the account's first row and leaves FKamokuIndex where it is. An
// unknown account gives niNone, the same as an account that has neither kind of code.
TNeedItem TSiwakeWrite::NeedItem(const QString& AUC_KCODE) const
{
    const auto it = FKamokuIndexList.constFind(AUC_KCODE);
    if (FKAMOKUREC.empty() || it == FKamokuIndexList.constEnd())
        return niNone;
    const TKamokuRec& e = FKAMOKUREC[static_cast<size_t>(it.value())];
    if (e.HojoUmu && e.BumonUmu)
        return niHojoBumon;
    if (e.HojoUmu)
        return niHojo;
    if (e.BumonUmu)
        return niBumon;
    return niNone;
}

// Fills FKMKREC from the loaded list in place of a query. GetKamokuRec must have reset the record
// and entered the requested codes first, since only names, account data and tax fields are written
// here.
bool TSiwakeWrite::kamokuRecFromList(const QString& ASCODE, const QString& ABCODE, const QString& AUC_KCODE,
                                     const QString& AHCODE)
{
    const auto it = FKamokuIndexList.constFind(AUC_KCODE);
    if (it == FKamokuIndexList.constEnd())
        return false;
    for (int32_t i = it.value(); i < KamokuCount() && FKAMOKUREC[static_cast<size_t>(i)].KAMOKU.USERCODE == AUC_KCODE;
         ++i) {
        const TKamokuRec& e = FKAMOKUREC[static_cast<size_t>(i)];
        // Trailing blanks are ignored, so the " " that GetKamokuRec passes for an empty
        // sub-account also matches a row holding "".
        if (!sameCode(e.HOJO.HCODE, AHCODE))
            continue;
        if (!ABCODE.isEmpty() && !sameCode(e.BUMON.BCODE, ABCODE))
            continue;
        FKMKREC.SISETU.SNAME = FListSNAME;
        FKMKREC.BUMON.BNAME = e.BUMON.BNAME;
        // The account record is copied whole, so the user code as the caller wrote it is saved and
        // put back afterwards. The query path does the same through k.
        const QString uc = FKMKREC.KAMOKU.USERCODE;
        FKMKREC.KAMOKU = e.KAMOKU;
        FKMKREC.KAMOKU.USERCODE = uc;
        FKMKREC.HOJO.HNAME = e.HOJO.HNAME;
        FKMKREC.HOJO.TAX_LCODE = e.HOJO.TAX_LCODE;
        FKMKREC.HOJO.TAX_RCODE = e.HOJO.TAX_RCODE;
        FKMKREC.HOJO.ZEIRITUKBN = e.HOJO.ZEIRITUKBN;
        (void)ASCODE;
        return true;
    }
    return false;
}

// Looks up one account, from the list if it holds this SCODE, else from the database. When nothing
// matches, FKMKREC still carries the requested codes but its names and tax fields are at their
// defaults.
bool TSiwakeWrite::GetKamokuRec(const QString& ASCODE, const QString& ABCODE, const QString& AUC_KCODE,
                                const QString& AHCODE)
{
    // Codes over six characters are refused before FKMKREC is touched, so the result of the
    // previous look-up is still in it after this return.
    if (ASCODE.size() > 6 || ABCODE.size() > 6 || AUC_KCODE.size() > 6 || AHCODE.size() > 6)
        return false;
    FKMKREC.SISETU = TSISREC{};
    FKMKREC.BUMON = TBUMREC{};
    FKMKREC.KAMOKU = TKMKREC{};
    FKMKREC.HOJO = THOJREC{};
    const QString h = AHCODE.isEmpty() ? QStringLiteral(" ") : AHCODE;
    FKMKREC.SISETU.SCODE = ASCODE;
    FKMKREC.BUMON.BCODE = ABCODE;
    FKMKREC.KAMOKU.USERCODE = AUC_KCODE;
    FKMKREC.HOJO.KCODE = AUC_KCODE;
    FKMKREC.HOJO.HCODE = h;
    if (FListLoaded && FListSCODE == ASCODE)
        return kamokuRecFromList(ASCODE, ABCODE, AUC_KCODE, h);
    TTransGuard t(*this);
    try {
        QStringList lines = kamokuColumns(false);
        // An empty cost unit leaves BCODE out of the condition. Several rows may then match, and
        // only the one fetched first is read.
        lines << (ABCODE.isEmpty()
                      ? QStringLiteral("WHERE SZ.SCODE=:SCODE AND KM.USERCODE=:USERCODE AND SZ.HCODE=:HCODE")
                      : QStringLiteral("WHERE SZ.SCODE=:SCODE AND KM.USERCODE=:USERCODE AND SZ.HCODE=:HCODE AND SZ.BCODE=:BCODE"));
        TIBSQL& q = sql(lines);
        q.ParamByName(QStringLiteral("SCODE")).SetAsString(ASCODE);
        q.ParamByName(QStringLiteral("USERCODE")).SetAsString(AUC_KCODE);
        q.ParamByName(QStringLiteral("HCODE")).SetAsString(h);
        // Bound under the same condition that put :BCODE into the statement; the two tests must
        // change together.
        if (!ABCODE.isEmpty())
            q.ParamByName(QStringLiteral("BCODE")).SetAsString(ABCODE);
        q.ExecQuery();
        const bool found = !q.Eof();
        if (found) {
            const bool rateKinds = gateOpen();
            FKMKREC.SISETU.SNAME = q.FieldByName(QStringLiteral("SNAME")).AsString();
            FKMKREC.BUMON.BNAME = q.FieldByName(QStringLiteral("BNAME")).AsString();
            TKMKREC k;
            readKamoku(q, k, rateKinds);
            k.USERCODE = AUC_KCODE;
            FKMKREC.KAMOKU = k;
            FKMKREC.HOJO.HNAME = q.FieldByName(QStringLiteral("HNAME")).AsString();
            FKMKREC.HOJO.TAX_LCODE = q.FieldByName(QStringLiteral("H_TAX_LCODE")).AsInteger();
            FKMKREC.HOJO.TAX_RCODE = q.FieldByName(QStringLiteral("H_TAX_RCODE")).AsInteger();
            FKMKREC.HOJO.ZEIRITUKBN = rateKinds ? q.FieldByName(QStringLiteral("H_ZEIRITUKBN")).AsInteger() : 0;
        }
        q.Close();
        t.commit();
        return found;
    } catch (...) {
        FIBSQL1->Close();
        t.commit();
        throw;
    }
}

// Counts rows of one account in the loaded list. Take rows (sub-account, cost unit) of (" "," "),
// ("01"," "), (" ","A"), ("01","A"): with subAccounts the rows with a blank cost unit count,
// giving 2, the wholly blank one included; without it only (" ","A") counts, giving 1.
int TSiwakeWrite::needCountFromList(const QString& AUC_KCODE, bool subAccounts) const
{
    const auto it = FKamokuIndexList.constFind(AUC_KCODE);
    if (it == FKamokuIndexList.constEnd())
        return 0;
    int n = 0;
    for (int32_t i = it.value(); i < KamokuCount() && FKAMOKUREC[static_cast<size_t>(i)].KAMOKU.USERCODE == AUC_KCODE;
         ++i) {
        const TKamokuRec& e = FKAMOKUREC[static_cast<size_t>(i)];
        if (subAccounts ? blankCode(e.BUMON.BCODE) : (blankCode(e.HOJO.HCODE) && !blankCode(e.BUMON.BCODE)))
            ++n;
    }
    return n;
}

// Asks the database what NeedItem reads from the list, so no list has to be loaded. An empty
// ASCODE looks across all SCODE values. The two findings may come from different rows: one with a
// sub-account and another with a cost unit give niHojoBumon.
TNeedItem TSiwakeWrite::GetStatusHojoOrBumon(const QString& ASCODE, const QString& AUC_KCODE)
{
    TTransGuard t(*this);
    try {
        QStringList lines{QStringLiteral("SELECT SCODE,BCODE,KCODE,HCODE FROM KAMOKU_VIEW")};
        lines << (ASCODE.isEmpty() ? QStringLiteral("WHERE USERCODE=:USERCODE")
                                   : QStringLiteral("WHERE SCODE=:SCODE AND USERCODE=:USERCODE"));
        TIBSQL& q = sql(lines);
        if (!ASCODE.isEmpty())
            q.ParamByName(QStringLiteral("SCODE")).SetAsString(ASCODE);
        q.ParamByName(QStringLiteral("USERCODE")).SetAsString(AUC_KCODE);
        q.ExecQuery();
        bool hojo = false;
        bool bumon = false;
        for (; !q.Eof(); q.Next()) {
            hojo = hojo || !fnTrimBlanks(q.FieldByName(QStringLiteral("HCODE")).AsString()).isEmpty();
            bumon = bumon || !fnTrimBlanks(q.FieldByName(QStringLiteral("BCODE")).AsString()).isEmpty();
        }
        q.Close();
        t.commit();
        return hojo && bumon ? niHojoBumon : hojo ? niHojo : bumon ? niBumon : niNone;
    } catch (const EIBError& e) {
        FIBSQL1->Close();
        t.commit();
        reportAndThrow(e, QStringLiteral("TSiwakeWrite.GetStatusHojoOrBumon"));
    }
}

// Counts view rows with this sub-account and any further conditions in AWhere, all joined by AND.
// A blank AHCODE gives false, as the statement excludes blank sub-accounts.
bool TSiwakeWrite::IsHojo(const QString& ASCODE, const QString& AUC_KCODE, const QString& AHCODE,
                          const TKamokuViewWhere& AWhere)
{
    static const QStringList viewColumns = {QStringLiteral("KCODE"), QStringLiteral("HCODE"), QStringLiteral("BPFLG"),
                                            QStringLiteral("SCODE"), QStringLiteral("BCODE"), QStringLiteral("USERCODE"),
                                            QStringLiteral("GROUPM0"), QStringLiteral("KNAME")};
    QStringList lines = {QStringLiteral("SELECT COUNT(SCODE) AS RECCNT FROM KAMOKU_VIEW"),
                         QStringLiteral("WHERE (SCODE=:SCODE AND USERCODE=:USERCODE AND HCODE=:HCODE)"),
                         QStringLiteral("AND (HCODE<>' ')")};
    for (size_t i = 0; i < AWhere.size(); ++i) {
        // A column name cannot be bound as a parameter and goes into the text itself, so it must
        // be one of the listed names. The check throws before the transaction begins. A pair ("
        // bcode ", "10") becomes "AND (BCODE=:W0)", with "10" bound to W0.
        const QString column = AWhere[i].first.trimmed().toUpper();
        if (!viewColumns.contains(column))
            throw std::invalid_argument("IsHojo: not a column of the account view: " + AWhere[i].first.toStdString());
        lines << QStringLiteral("AND (%1=:W%2)").arg(column).arg(i);
    }
    TTransGuard t(*this);
    try {
        TIBSQL& q = sql(lines);
        q.ParamByName(QStringLiteral("SCODE")).SetAsString(ASCODE);
        q.ParamByName(QStringLiteral("USERCODE")).SetAsString(AUC_KCODE);
        q.ParamByName(QStringLiteral("HCODE")).SetAsString(AHCODE);
        for (size_t i = 0; i < AWhere.size(); ++i)
            q.ParamByName(QStringLiteral("W%1").arg(i)).SetAsString(AWhere[i].second);
        q.ExecQuery();
        // COUNT without GROUP BY yields exactly one row, so no Eof test is needed before reading
        // it.
        const bool r = q.FieldByName(QStringLiteral("RECCNT")).AsInteger() > 0;
        q.Close();
        t.commit();
        return r;
    } catch (...) {
        FIBSQL1->Close();
        t.commit();
        throw;
    }
}

bool TSiwakeWrite::IsBumon(const QString& ASCODE, const QString& AUC_KCODE, const QString& ABCODE)
{
    TTransGuard t(*this);
    try {
        TIBSQL& q = sql({QStringLiteral("SELECT COUNT(SCODE) AS RECCNT FROM KAMOKU_VIEW"),
                         QStringLiteral("WHERE (SCODE=:SCODE AND USERCODE=:USERCODE AND BCODE=:BCODE)"),
                         QStringLiteral("AND (BCODE<>' ')")});
        q.ParamByName(QStringLiteral("SCODE")).SetAsString(ASCODE);
        q.ParamByName(QStringLiteral("USERCODE")).SetAsString(AUC_KCODE);
        q.ParamByName(QStringLiteral("BCODE")).SetAsString(ABCODE);
        q.ExecQuery();
        const bool r = q.FieldByName(QStringLiteral("RECCNT")).AsInteger() > 0;
        q.Close();
        t.commit();
        return r;
    } catch (...) {
        FIBSQL1->Close();
        t.commit();
        throw;
    }
}

// Reloads the cost list in code order. False means the feature is switched off and the list is
// empty; true says the query ran, even if it returned no rows.
bool TSiwakeWrite::GetKobetuGenkaList()
{
    FKobetuGenkaList.clear();
    FKobetuGenkaIndex = 0;
    if (AccInf.KobetuGenka_Use == 0) {
        TransStart = false;
        return false;
    }
    TTransGuard t(*this);
    try {
        TIBSQL& q = sql({QStringLiteral("SELECT KOBETUCODESTR,KOBETUNAME FROM KOBETU"),
                         QStringLiteral("ORDER BY KOBETUCODESTR")});
        q.ExecQuery();
        for (; !q.Eof(); q.Next())
            FKobetuGenkaList.push_back({q.FieldByName(QStringLiteral("KOBETUCODESTR")).AsString(),
                                        q.FieldByName(QStringLiteral("KOBETUNAME")).AsString()});
        q.Close();
        t.commit();
        return true;
    } catch (const EIBError& e) {
        FIBSQL1->Close();
        t.commit();
        reportAndThrow(e, QStringLiteral("TSiwakeWrite.GetKobetuGenkaList"));
    }
}

// Exact comparison against the list that GetKobetuGenkaList loaded. A miss leaves the index at 0,
// the same as a hit on the first entry, so the return value decides.
bool TSiwakeWrite::IsKobetuGenkaCode(const QString& AKobetuGenkaCode)
{
    FKobetuGenkaIndex = 0;
    for (size_t i = 0; i < FKobetuGenkaList.size(); ++i)
        if (FKobetuGenkaList[i].Key == AKobetuGenkaCode) {
            FKobetuGenkaIndex = static_cast<int32_t>(i);
            return true;
        }
    return false;
}

TComListRec_s TSiwakeWrite::KobetuGenkaRec(int32_t AIndex) const
{
    if (FKobetuGenkaList.empty() || AIndex < 0 || AIndex >= KobetuGenkaCount())
        return {};
    return FKobetuGenkaList[static_cast<size_t>(AIndex)];
}

// Tells whether the entry may keep its SNUM, and sets SNUM to 0 when it may not. Passing one
// side's account group is enough. With KobetuGenka_Use at 1 an entry without SNUM passes
// unchecked; with other non-zero settings its groups are still tested.
bool TSiwakeWrite::IsYuukoKobetuGenkaSiwake(TSWKREC& r) const
{
    if (AccInf.KobetuGenka_Use == 0 || (AccInf.KobetuGenka_Use == 1 && r.SNUM == 0))
        return true;
    const QString low = (OemKind == 1 || OemKind == 2) ? QStringLiteral("5510") : QStringLiteral("4100");
    const QString high = QStringLiteral("5880");
    // Compares as text with both ends included, which matches numeric order only for codes of
    // equal length. Group "4200" is in range from "4100" but not from "5510"; "58800" sorts after
    // "5880" and falls outside.
    auto inRange = [&](const QString& g) { return g >= low && g <= high; };
    if (inRange(r.LK.KGROUP) || inRange(r.RK.KGROUP))
        return true;
    r.SNUM = 0;
    return false;
}

// Sets rate kind and rate of one side, 1 for LK and 2 for RK; other values change nothing. It
// searches the loaded list and moves FKamokuIndex, so a position found earlier is lost.
void TSiwakeWrite::SetMasterZeirituKbn(TSWKREC& r, TDateTime ABaseHizuke, int32_t ALRKbn, const QString& ASerchKbn)
{
    if (ALRKbn != 1 && ALRKbn != 2)
        return;
    TSwkBalance& side = ALRKbn == 1 ? r.LK : r.RK;
    // With "KAMOKU" the side's sub-account is left out, and FindKamoku then looks for the row with
    // a blank one. The kind is still read from that row's HOJO part.
    const QString h = ASerchKbn == QStringLiteral("KAMOKU") ? QString() : side.HCODE;
    // The kind for 0 at the base date is the fallback, kept when the account is not in the list.
    int32_t kind = fnGetZeirituKbn(0, ABaseHizuke);
    if (FindKamoku(side.KCODE, h, QString()))
        kind = fnGetZeirituKbn(FKAMOKUREC[static_cast<size_t>(FKamokuIndex)].HOJO.ZEIRITUKBN, ABaseHizuke);
    side.ZEIRITUKBN = kind;
    r.OLDRATE = kind;
    side.RIT = fnGetZeiritu(kind, ABaseHizuke);
    // Runs last because it overrides the rate just set. Only RIT is cleared for such a tax code;
    // the kind stays in ZEIRITUKBN and OLDRATE.
    if (fnGetKariukeKaribaraiKbn(side.TAXCODE) == 0)
        side.RIT = Currency();
}

// Same look-up for the input record, whose sides are array elements: 2 selects element 1, and
// every other value element 0, with no early return. The kind is kept only in OldRate, shared by
// both sides, so a second call for the other side replaces it.
void TSiwakeWrite::SetMasterZeirituKbn(TInSWKREC& r, TDateTime ABaseHizuke, int32_t ALRKbn, const QString& ASerchKbn)
{
    const int i = ALRKbn == 2 ? 1 : 0;
    const QString h = ASerchKbn == QStringLiteral("KAMOKU") ? QString() : r.HCODE[i];
    int32_t kind = fnGetZeirituKbn(0, ABaseHizuke);
    if (FindKamoku(r.KCODE[i], h, QString()))
        kind = fnGetZeirituKbn(FKAMOKUREC[static_cast<size_t>(FKamokuIndex)].HOJO.ZEIRITUKBN, ABaseHizuke);
    r.OldRate = kind;
    r.ZEIRITU[i] = fnGetKariukeKaribaraiKbn(r.TCODE[i]) == 0 ? 0.0 : fnGetZeiritu(kind, ABaseHizuke).toDouble();
}
