/*
 * Writes, deletes, restores and reads journal entries through stored procedures and direct SQL,
 * and keeps the sticky notes, memos and work rows attached to them. Methods that reach the
 * database open a TTransGuard, run a statement, close it and then commit, so one call can be its
 * own transaction or part of the caller's. SetIBTransaction has to come first, because every
 * statement takes its database and transaction from there. PutSiwake and the note updates use two
 * long-lived statements, while the other queries come from a cache keyed by SQL text. In most
 * methods a database error is reported once and then thrown on to the caller.
 */
#include "maintenance/z5SiwakeWrite.h"

#include "common/uAccDbError.h"
#include "common/uAccTaxCmp.h"
#include "maintenance/z5SiwakeMessages.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBError.h"

#include <QThread>

#include <algorithm>
#include <stdexcept>

// Inserts have a statement of their own, so that updates and note changes, which put other texts
// into FIBSQL1, do not disturb the insert text during a long run of new entries.
TSiwakeWrite::TSiwakeWrite() : FIBSQL1(std::make_unique<TIBSQL>()), FInsSQL(std::make_unique<TIBSQL>()) {}

TSiwakeWrite::~TSiwakeWrite() = default;

// Moves the writer to another transaction, or detaches it when given null, in which case the
// database is null as well. Both fixed statements are closed before they are rebound, and the
// cached ones are dropped, so a reference obtained earlier from sql() must not be used after this
// call.
void TSiwakeWrite::SetIBTransaction(TIBTransaction* transaction)
{
    FIBTransaction = transaction;
    TIBDatabase* db = transaction ? transaction->DefaultDatabase() : nullptr;
    for (TIBSQL* q : {FIBSQL1.get(), FInsSQL.get()}) {
        q->Close();
        q->SetDatabase(db);
        q->SetTransaction(transaction);
    }
    // Statements prepared on another connection are of no use on this one.
    FStatements.clear();
}

// Returns the statement for a text, creating it on first use. The lines are joined with line feeds
// and compared exactly, so the same query with different spacing counts as another entry. Asking
// for a text again closes the cursor of its previous user, so two result sets of one query cannot
// be open together.
TIBSQL& TSiwakeWrite::sql(const QStringList& lines)
{
    const QString text = lines.join(QLatin1Char('\n'));
    for (auto& [known, q] : FStatements) {
        if (known == text) {
            q->Close();
            // Every use binds its own values; none is left from the last one.
            for (int i = 0; i < q->ParamCount(); ++i)
                q->Params(i).Clear();
            return *q;
        }
    }
    // The texts come from a fixed set; the bound only guards against a caller
    // that builds them from data.
    constexpr size_t kMaxStatements = 32;
    // At 32 entries the one created first goes, however recently it was used. Its TIBSQL is
    // destroyed with it, so callers use the returned reference at once and do not keep it.
    if (FStatements.size() >= kMaxStatements)
        FStatements.erase(FStatements.begin());
    // The connection is copied from FIBSQL1 when the statement is created, which is why
    // SetIBTransaction clears the cache.
    auto q = std::make_unique<TIBSQL>(FIBSQL1->Database(), FIBSQL1->Transaction());
    q->SQL.SetText(text);
    // The vector holds pointers, so its growth does not move the statements: RestoreSiwake can
    // hold several references while it asks for more.
    FStatements.emplace_back(text, std::move(q));
    return *FStatements.back().second;
}

// Reports the error and passes on the very exception being handled. The bare throw needs an active
// exception, so call this only from inside a catch block; elsewhere it would end the program.
// Callers with a return value rely on it not coming back.
void TSiwakeWrite::reportAndThrow(const EIBError& e, const QString& tag)
{
    pcErrFbAccess(e, tag, QString(), true);
    throw;
}

// Resets the whole record and fills in the defaults of a new entry for the given date. GetSiwake
// also starts from here, so whatever a query does not deliver keeps these values.
void TSiwakeWrite::InitSiwakeRec(TSWKREC& r, int32_t AKessan, TDateTime ADt)
{
    r = TSWKREC{};
    r.PCNAME = SystemDef.PCNAME;
    r.TAISHAKU = 1;
    r.HIZUKE = ADt;
    r.KESSAN = AKessan;
    r.LK.TAXCODE = 910;
    r.RK.TAXCODE = 910;
    r.RTIME = TDateTime::now();
    r.OPCODE = SystemDef.OPCODE;
    // The rate kind is looked up by entry date, so HIZUKE must already be set. Both sides then
    // start with the same kind as the entry itself.
    r.OLDRATE = fnGetZeirituKbn(0, r.HIZUKE);
    r.LK.ZEIRITUKBN = r.OLDRATE;
    r.RK.ZEIRITUKBN = r.OLDRATE;
}

namespace {

// The arguments shared by the insert and update procedures. Procedure arguments go by position, so
// the order here must match the procedures' declarations, while bindEntry binds by name and may
// use any order. A new parameter has to be added in both places. The text ends without a comma
// because PutSiwake adds either the closing bracket or one more argument.
const QString EntryParams = QStringLiteral(
    ":HIZUKE,:MNUM,:KESSAN,:SDAYNUM,:MDAYNUM,:DNUM,:SNUM,:SCODE,:L_KGROUP,:L_KCODE,:L_HCODE,:L_BCODE,"
    ":L_KNAME,:L_HNAME,:L_BNAME,:L_TAXCODE,:L_TAXUH,:L_TAXDC,:L_NUK,:L_ZEI,:L_RIT,:L_SIKIN,:R_KGROUP,"
    ":R_KCODE,:R_HCODE,:R_BCODE,:R_KNAME,:R_HNAME,:R_BNAME,:R_TAXCODE,:R_TAXUH,:R_TAXDC,:R_NUK,:R_ZEI,"
    ":R_RIT,:R_SIKIN,:KINGAKU,:ZEIGAKU,:ZEIRITUNO,:AUTCALCU,:TAXCALCU,:OLDRATE,:TEKCODE,:TEKTEXT,:TORCODE,"
    ":TORTEXT, :FUSEN1,:FUSEN2,:FUSEN3,:FUSEN4,:FUSEN5,:CTIME,:COMMENT,:AO_COMMENT,:LINKKEY,:LINKKUB,"
    ":LINKREC,:LOCALFLG,:Reserve1,:Reserve2,:OPNCODE ");

// Stores a null time as SQL NULL instead of converting it to some date value.
void setTime(TIBXSQLVAR& p, TDateTime t)
{
    if (t.isNull())
        p.SetIsNull(true);
    else
        p.SetAsDateTime(t);
}

// Binds one side of the entry; prefix "L_" with KGROUP gives the parameter L_KGROUP. ZEIRITUKBN is
// not bound, since the rate kind travels once per entry as OLDRATE.
void bindSide(TIBSQL& q, const QString& prefix, const TSwkBalance& s)
{
    q.ParamByName(prefix + QStringLiteral("KGROUP")).SetAsString(s.KGROUP);
    q.ParamByName(prefix + QStringLiteral("KCODE")).SetAsString(s.KCODE);
    q.ParamByName(prefix + QStringLiteral("HCODE")).SetAsString(s.HCODE);
    q.ParamByName(prefix + QStringLiteral("BCODE")).SetAsString(s.BCODE);
    q.ParamByName(prefix + QStringLiteral("KNAME")).SetAsString(s.KNAME);
    q.ParamByName(prefix + QStringLiteral("HNAME")).SetAsString(s.HNAME);
    q.ParamByName(prefix + QStringLiteral("BNAME")).SetAsString(s.BNAME);
    q.ParamByName(prefix + QStringLiteral("TAXCODE")).SetAsInteger(s.TAXCODE);
    q.ParamByName(prefix + QStringLiteral("TAXUH")).SetAsInteger(s.TAXUH);
    q.ParamByName(prefix + QStringLiteral("TAXDC")).SetAsInteger(s.TAXDC);
    q.ParamByName(prefix + QStringLiteral("NUK")).SetAsCurrency(s.NUK);
    q.ParamByName(prefix + QStringLiteral("ZEI")).SetAsCurrency(s.ZEI);
    q.ParamByName(prefix + QStringLiteral("RIT")).SetAsCurrency(s.RIT);
    q.ParamByName(prefix + QStringLiteral("SIKIN")).SetAsInteger(s.SIKIN);
}

// Reads one side from the current row. The debit columns carry no prefix in the tables, unlike the
// "L_" of the procedure parameters, so GetSiwake passes an empty prefix for that side. KCODE is
// left out on purpose of the caller, which fills it from the USERCODE columns. The columns are
// read without a check, so the caller must know that they exist.
void readSide(TIBSQL& q, const QString& prefix, TSwkBalance& s)
{
    s.KGROUP = q.FieldByName(prefix + QStringLiteral("KGROUP")).AsString();
    s.HCODE = q.FieldByName(prefix + QStringLiteral("HCODE")).AsString();
    s.BCODE = q.FieldByName(prefix + QStringLiteral("BCODE")).AsString();
    s.KNAME = q.FieldByName(prefix + QStringLiteral("KNAME")).AsString();
    s.HNAME = q.FieldByName(prefix + QStringLiteral("HNAME")).AsString();
    s.BNAME = q.FieldByName(prefix + QStringLiteral("BNAME")).AsString();
    s.TAXCODE = q.FieldByName(prefix + QStringLiteral("TAXCODE")).AsInteger();
    s.TAXUH = q.FieldByName(prefix + QStringLiteral("TAXUH")).AsInteger();
    s.TAXDC = q.FieldByName(prefix + QStringLiteral("TAXDC")).AsInteger();
    s.NUK = q.FieldByName(prefix + QStringLiteral("NUK")).AsCurrency();
    s.ZEI = q.FieldByName(prefix + QStringLiteral("ZEI")).AsCurrency();
    s.RIT = q.FieldByName(prefix + QStringLiteral("RIT")).AsCurrency();
    s.SIKIN = q.FieldByName(prefix + QStringLiteral("SIKIN")).AsInteger();
}

// True up to and including 6.0: 5.9 and 6.0 give true, 6.1 gives false. PutSiwake uses it to
// choose the columns it asks the insert procedure for.
bool dataVersionBelow61()
{
    return AccInf.DataVerMajor < 6 || (AccInf.DataVerMajor == 6 && AccInf.DataVerMinor == 0);
}

} // namespace

// Binds every parameter named in EntryParams, so the statement's text must already contain them
// all. The record's key fields and the edit time are bound by PutSiwake, because not every variant
// of the text has them.
void TSiwakeWrite::bindEntry(TIBSQL& q, const TSWKREC& r)
{
    q.ParamByName(QStringLiteral("HIZUKE")).SetAsDateTime(r.HIZUKE);
    q.ParamByName(QStringLiteral("MNUM")).SetAsInteger(r.MNUM);
    q.ParamByName(QStringLiteral("KESSAN")).SetAsInteger(r.KESSAN);
    q.ParamByName(QStringLiteral("SDAYNUM")).SetAsInteger(r.SDAYNUM);
    q.ParamByName(QStringLiteral("MDAYNUM")).SetAsInteger(r.MDAYNUM);
    q.ParamByName(QStringLiteral("DNUM")).SetAsInteger(r.DNUM);
    q.ParamByName(QStringLiteral("SNUM")).SetAsInteger(r.SNUM);
    q.ParamByName(QStringLiteral("SCODE")).SetAsString(r.SCODE);
    bindSide(q, QStringLiteral("L_"), r.LK);
    bindSide(q, QStringLiteral("R_"), r.RK);
    q.ParamByName(QStringLiteral("KINGAKU")).SetAsCurrency(r.KINGAKU);
    q.ParamByName(QStringLiteral("ZEIGAKU")).SetAsCurrency(r.ZEIGAKU);
    q.ParamByName(QStringLiteral("ZEIRITUNO")).SetAsInteger(r.ZEIRITUNO);
    q.ParamByName(QStringLiteral("AUTCALCU")).SetAsInteger(r.AUTCALCU);
    q.ParamByName(QStringLiteral("TAXCALCU")).SetAsInteger(r.TAXCALCU);
    q.ParamByName(QStringLiteral("OLDRATE")).SetAsInteger(r.OLDRATE);
    q.ParamByName(QStringLiteral("TEKCODE")).SetAsInteger(r.TEKCODE);
    q.ParamByName(QStringLiteral("TEKTEXT")).SetAsString(r.TEKTEXT);
    q.ParamByName(QStringLiteral("TORCODE")).SetAsInteger(r.TORCODE);
    q.ParamByName(QStringLiteral("TORTEXT")).SetAsString(r.TORTEXT);
    q.ParamByName(QStringLiteral("FUSEN1")).SetAsInteger(r.FUSEN1);
    q.ParamByName(QStringLiteral("FUSEN2")).SetAsInteger(r.FUSEN2);
    q.ParamByName(QStringLiteral("FUSEN3")).SetAsInteger(r.FUSEN3);
    q.ParamByName(QStringLiteral("FUSEN4")).SetAsInteger(r.FUSEN4);
    q.ParamByName(QStringLiteral("FUSEN5")).SetAsInteger(r.FUSEN5);
    setTime(q.ParamByName(QStringLiteral("CTIME")), r.CTIME);
    q.ParamByName(QStringLiteral("COMMENT")).SetAsString(r.COMMENT);
    q.ParamByName(QStringLiteral("AO_COMMENT")).SetAsString(r.AO_COMMENT);
    q.ParamByName(QStringLiteral("LINKKEY")).SetAsString(r.LINKKEY);
    q.ParamByName(QStringLiteral("LINKKUB")).SetAsInteger(r.LINKKUB);
    q.ParamByName(QStringLiteral("LINKREC")).SetAsInteger(r.LINKREC);
    q.ParamByName(QStringLiteral("LOCALFLG")).SetAsInteger(r.LOCALFLG);
    q.ParamByName(QStringLiteral("Reserve1")).SetAsInteger(r.RESERVE1);
    q.ParamByName(QStringLiteral("Reserve2")).SetAsInteger(r.RESERVE2);
    // The operator is the one now logged in, not r.OPCODE, so saving an entry that was read
    // earlier passes the current operator.
    q.ParamByName(QStringLiteral("OPNCODE")).SetAsInteger(SystemDef.OPCODE);
}

// Inserts the entry when r.REC is 0 and updates it otherwise, then writes the keys from the
// procedure back into r. An insert returns the new REC. An update returns 0 when it went through,
// or -1 or -2 as the procedure answered in UPREC.
int32_t TSiwakeWrite::PutSiwake(TSWKREC& r)
{
    // Decided once, before the loop: the insert path overwrites r.REC, so testing it again on a
    // retry could turn an insert into an update.
    const bool insert = r.REC == 0;
    TIBSQL& q = insert ? *FInsSQL : *FIBSQL1;
    int attempt = 0;
    for (;;) {
        // Each attempt gets a guard of its own, since the previous attempt's transaction has been
        // rolled back.
        TTransGuard t(*this);
        try {
            q.Close();
            QString text;
            if (insert) {
                // For data below 6.1 a constant 0 takes the place of NEWSITREC, so the code that
                // reads the result is the same for both versions. With TotalsLater the other
                // procedure is called, which takes one more argument, EDITTIME, and PutTotalsLater
                // is the call that brings the totals up to date afterwards.
                text = (dataVersionBelow61() ? QStringLiteral("SELECT NEWREC,NEWSWKREC,NEWSDAYNUM,0 AS NEWSITREC FROM ")
                                             : QStringLiteral("SELECT NEWREC,NEWSWKREC,NEWSDAYNUM,NEWSITREC FROM ")) +
                       (TotalsLater ? QStringLiteral("SP_SIWAKE_INS_LATER(") : QStringLiteral("SP_SIWAKE_INS(")) +
                       EntryParams + (TotalsLater ? QStringLiteral(",:EDITTIME)") : QStringLiteral(")"));
            } else {
                text = QStringLiteral("SELECT NEWREC,NEWSWKREC,NEWSWKNO,UPREC,NEWSDAYNUM FROM SP_SIWAKE_UPD(") +
                       QStringLiteral(":REC,:SWKREC,:SWKNO,:DELFLG,") + EntryParams + QStringLiteral(")");
            }
            // The text is set only when it differs, so a run of entries of the same kind goes on
            // using the prepared statement. The comparison is also needed because putNote leaves
            // its own text in FIBSQL1.
            if (q.SQL.Text() != text)
                q.SQL.SetText(text);
            // These four parameters stand only in the update text; binding them for an insert
            // would address names that are not there.
            if (!insert) {
                q.ParamByName(QStringLiteral("REC")).SetAsInteger(r.REC);
                q.ParamByName(QStringLiteral("SWKREC")).SetAsInteger(r.SWKREC);
                q.ParamByName(QStringLiteral("SWKNO")).SetAsInteger(r.SWKNO);
                q.ParamByName(QStringLiteral("DELFLG")).SetAsInteger(r.DELFLG);
            }
            bindEntry(q, r);
            // Only the SP_SIWAKE_INS_LATER text has EDITTIME. With KeepEditTime the record's own
            // RTIME is passed on, otherwise NULL. It must be bound before the result is read,
            // because r.RTIME is then replaced by the current time.
            if (insert && TotalsLater) {
                if (KeepEditTime)
                    setTime(q.ParamByName(QStringLiteral("EDITTIME")), r.RTIME);
                else
                    q.ParamByName(QStringLiteral("EDITTIME")).SetIsNull(true);
            }
            if (!q.Prepared())
                q.Prepare();
            q.ExecQuery();
            int32_t result = 0;
            if (insert) {
                r.REC = q.FieldByName(QStringLiteral("NEWREC")).AsInteger();
                r.SWKREC = q.FieldByName(QStringLiteral("NEWSWKREC")).AsInteger();
                r.SDAYNUM = q.FieldByName(QStringLiteral("NEWSDAYNUM")).AsInteger();
                // A new entry's number equals its record key; an update takes NEWSWKNO from the
                // procedure instead.
                r.SWKNO = r.SWKREC;
                r.SITREC = q.FieldByName(QStringLiteral("NEWSITREC")).AsInteger();
                r.RTIME = TDateTime::now();
                result = r.REC;
            } else {
                const int32_t up = q.FieldByName(QStringLiteral("UPREC")).AsInteger();
                // For -2 only REC is taken over, and for -1 the record stays as the caller passed
                // it. The remaining keys are copied only for other values, for which the method
                // returns 0.
                if (up == -2) {
                    r.REC = q.FieldByName(QStringLiteral("NEWREC")).AsInteger();
                    result = -2;
                } else if (up == -1) {
                    result = -1;
                } else {
                    r.REC = q.FieldByName(QStringLiteral("NEWREC")).AsInteger();
                    r.SWKREC = q.FieldByName(QStringLiteral("NEWSWKREC")).AsInteger();
                    r.SWKNO = q.FieldByName(QStringLiteral("NEWSWKNO")).AsInteger();
                    r.SDAYNUM = q.FieldByName(QStringLiteral("NEWSDAYNUM")).AsInteger();
                    r.RTIME = TDateTime::now();
                }
            }
            q.Close();
            t.commit();
            return result;
        } catch (const EIBError& e) {
            q.Close();
            const bool conflict = e.HasGDSCode(FbErrLockConflict);
            // A retry needs a transaction that belongs to this call. Inside a caller's
            // transaction, starting over would also undo the entries written before this one, so
            // there the conflict is reported at once.
            const bool retry = conflict && t.Owns() && attempt < LockRetryCount;
            if (retry) {
                // Another transaction holds the row: try again after a pause,
                // a bounded number of times, then report the conflict.
                const bool keepTrans = t.Owns();
                // The rollback comes before the pause, so that this transaction holds no locks
                // while it waits. TransStart is set again afterwards so that the next guard starts
                // its own transaction as this one did.
                t.rollback();
                TransStart = keepTrans;
                // The wait doubles with each attempt: attempts 0, 1 and 2 wait one, two and four
                // times LockRetryWaitMs. With LockRetryCount retries the statement runs at most
                // LockRetryCount + 1 times.
                QThread::msleep(static_cast<unsigned long>(LockRetryWaitMs) << attempt);
                ++attempt;
                continue;
            }
            t.rollback();
            reportAndThrow(e, QStringLiteral("TSiwakeWrite.PutSiwake"));
        } catch (...) {
            q.Close();
            t.rollback();
            throw;
        }
    }
}

// Tells whether the database has both procedures needed for leaving totals until later. One alone
// is not enough: inserting without the closing call would leave the totals undone, so the count
// must be exactly 2.
bool TSiwakeWrite::TotalsLaterKept()
{
    TTransGuard t(*this);
    TIBSQL& q = sql({QStringLiteral("SELECT COUNT(*) AS N FROM RDB$PROCEDURES"),
                     QStringLiteral("WHERE RDB$PROCEDURE_NAME IN ('SP_SIWAKE_INS_LATER','SP_SIWAKE_TOTALS_LATER')")});
    q.ExecQuery();
    const bool kept = q.FieldByName(QStringLiteral("N")).AsInteger() == 2;
    q.Close();
    t.commit();
    return kept;
}

// Brings the period totals up to date for entries inserted with TotalsLater. It neither commits
// nor rolls back, and errors go to the caller unreported, so entries and totals succeed or fail
// together in the caller's transaction. An empty list does nothing, which also keeps the
// dereferencing below away from an end iterator.
void TSiwakeWrite::PutTotalsLater(const std::vector<int32_t>& AEntries)
{
    if (AEntries.empty())
        return;
    // The totals belong to the entries' own transaction: a run whose writer
    // commits entry by entry has nothing to leave for later.
    if (TransStart || !FIBTransaction || !FIBTransaction->Active())
        throw std::logic_error("journal totals left for later outside the transaction of their entries");
    // The procedure gets the lowest and highest number and the count, not the list itself: 7, 5, 9
    // is sent as 5, 9 and 3. The order of the list does not matter, but a number listed twice
    // would be counted twice.
    const auto [first, last] = std::minmax_element(AEntries.begin(), AEntries.end());
    TIBSQL& q = sql({QStringLiteral("EXECUTE PROCEDURE SP_SIWAKE_TOTALS_LATER(:FIRSTREC,:LASTREC,:ENTRIES)")});
    q.ParamByName(QStringLiteral("FIRSTREC")).SetAsInteger(*first);
    q.ParamByName(QStringLiteral("LASTREC")).SetAsInteger(*last);
    q.ParamByName(QStringLiteral("ENTRIES")).SetAsInteger(static_cast<int32_t>(AEntries.size()));
    q.ExecQuery();
    q.Close();
}

// Deletes an entry through the procedure and returns its RESULT plus one: a RESULT of 0 comes back
// as 1 and -1 as 0. No result row also gives 0, so 0 covers both cases.
int32_t TSiwakeWrite::DeleteSiwake(int32_t ASwkRec)
{
    TTransGuard t(*this);
    try {
        TIBSQL& q = sql({QStringLiteral("SELECT RESULT+1 AS RES FROM SP_SIWAKE_DEL(:SWKREC,:OPCODE)")});
        q.ParamByName(QStringLiteral("SWKREC")).SetAsInteger(ASwkRec);
        q.ParamByName(QStringLiteral("OPCODE")).SetAsInteger(SystemDef.OPCODE);
        q.ExecQuery();
        const int32_t res = q.Eof() ? 0 : q.FieldByName(QStringLiteral("RES")).AsInteger();
        q.Close();
        t.commit();
        return res;
    } catch (const EIBError& e) {
        FIBSQL1->Close();
        t.rollback();
        reportAndThrow(e, QStringLiteral("TSiwakeWrite.DeleteSiwake"));
    } catch (...) {
        FIBSQL1->Close();
        t.rollback();
        throw;
    }
}

// Takes back the deletion of an entry: reads its date and state, gives it a new day number, clears
// the flag and returns its amounts to the totals. It returns 1 whenever the statements ran without
// an error.
int32_t TSiwakeWrite::RestoreSiwake(int32_t ASwkRec)
{
    TTransGuard t(*this);
    try {
        TIBSQL& q = sql({QStringLiteral("SELECT HIZUKE,SDAYNUM,DELFLG FROM SIWAKE"),
                         QStringLiteral("WHERE (SWKREC=:SWKREC) AND (TAISHAKU=1)")});
        q.ParamByName(QStringLiteral("SWKREC")).SetAsInteger(ASwkRec);
        q.ExecQuery();
        TDateTime hizuke;
        bool wasDeleted = false;
        for (; !q.Eof(); q.Next()) {
            hizuke = q.FieldByName(QStringLiteral("HIZUKE")).AsDateTime();
            // Must be read before the update below, which clears DELFLG. Without it, an entry that
            // was never deleted would be added to the totals a second time.
            wasDeleted = q.FieldByName(QStringLiteral("DELFLG")).AsInteger() > 0;
        }
        q.Close();
        // Only live entries of that date count. The entry being restored still has its flag here,
        // so its own old day number has no influence.
        TIBSQL& m = sql({QStringLiteral("SELECT MAX(SDAYNUM) AS MAX_SDAYNUM FROM SIWAKE"),
                         QStringLiteral("WHERE (HIZUKE=:HIZUKE) AND (DELFLG=0)")});
        m.ParamByName(QStringLiteral("HIZUKE")).SetAsDateTime(hizuke);
        m.ExecQuery();
        const int32_t maxDay = m.Eof() ? 0 : m.FieldByName(QStringLiteral("MAX_SDAYNUM")).AsInteger();
        m.Close();
        // The entry goes to the end of its day: with 12 as the highest number it gets 13. When the
        // highest is 0 it gets 0, not 1.
        const int32_t day = maxDay == 0 ? 0 : maxDay + 1;
        // The update goes by SWKREC alone, so it reaches all rows of the entry, while the first
        // query looked only at those with TAISHAKU=1.
        TIBSQL& u = sql({QStringLiteral("UPDATE SIWAKE SET DELFLG=0,OPCODE=:OPCODE,RTIME=:RTIME,SDAYNUM=:SDAYNUM"),
                         QStringLiteral("WHERE SWKREC=:SWKREC")});
        u.ParamByName(QStringLiteral("OPCODE")).SetAsInteger(SystemDef.OPCODE);
        u.ParamByName(QStringLiteral("RTIME")).SetAsDateTime(TDateTime::now());
        u.ParamByName(QStringLiteral("SDAYNUM")).SetAsInteger(day);
        u.ParamByName(QStringLiteral("SWKREC")).SetAsInteger(ASwkRec);
        u.ExecQuery();
        u.Close();
        // A deleted entry left the period totals; it comes back into them.
        if (wasDeleted) {
            TIBSQL& p = sql({QStringLiteral("EXECUTE PROCEDURE SP_SIWAKE_TOTALS(:SWKREC, 1)")});
            p.ParamByName(QStringLiteral("SWKREC")).SetAsInteger(ASwkRec);
            p.ExecQuery();
            p.Close();
        }
        t.commit();
        return 1;
    } catch (const EIBError& e) {
        FIBSQL1->Close();
        t.rollback();
        reportAndThrow(e, QStringLiteral("TSiwakeWrite.RestoreSiwake"));
    } catch (...) {
        FIBSQL1->Close();
        t.rollback();
        throw;
    }
}

// Reads one entry by REC into r. The member Nendo selects the source: 0 is the current journal, 1
// and 2 are the KAKOSIWAKE views. When no row is found nothing is thrown and r keeps the values
// from InitSiwakeRec with today's date, so the caller has to check the record.
void TSiwakeWrite::GetSiwake(TSWKREC& r, int32_t ARec, int32_t AReadSiwakeView)
{
    InitSiwakeRec(r, 0, TDateTime::today());
    QStringList lines;
    switch (Nendo) {
    case 1: lines << QStringLiteral("SELECT * FROM KAKOSIWAKE1_VIEW WHERE REC=:REC"); break;
    case 2: lines << QStringLiteral("SELECT * FROM KAKOSIWAKE2_VIEW WHERE REC=:REC"); break;
    case 0:
        if (AReadSiwakeView != 0) {
            lines << QStringLiteral("SELECT * FROM SIWAKE_VIEW WHERE REC=:REC");
        } else {
            // Used when the caller does not ask for the view. The approver columns are constants
            // here, so this way of reading yields no approver. Both joins are inner joins: an
            // entry appears only if the account codes of both sides exist in KAMOKUMST.
            lines << QStringLiteral("SELECT S.REC,S.SWKREC,S.SWKNO,S.DELFLG,S.TAISHAKU,S.HIZUKE,S.MNUM,S.KESSAN,S.DNUM,S.SNUM,S.SDAYNUM,S.MDAYNUM,S.SCODE,S.SITREC,")
                  << QStringLiteral("S.KGROUP,S.KCODE,K1.USERCODE,S.HCODE,S.BCODE,S.KNAME,S.HNAME,S.BNAME,S.TAXCODE,S.TAXUH,S.TAXDC,S.NUK,S.ZEI,S.RIT,S.SIKIN,")
                  << QStringLiteral("S.R_KGROUP,S.R_KCODE,K2.USERCODE AS R_USERCODE,S.R_HCODE,S.R_BCODE,S.R_KNAME,S.R_HNAME,S.R_BNAME,S.R_TAXCODE,S.R_TAXUH,S.R_TAXDC,S.R_NUK,S.R_ZEI,S.R_RIT,S.R_SIKIN,")
                  << QStringLiteral("S.KINGAKU,S.ZEIGAKU,S.ZEIRITUNO,S.AUTCALCU,S.TAXCALCU,S.OLDRATE,S.TEKCODE,S.TEKTEXT,S.TORCODE,S.TORTEXT,S.FUSEN1,S.FUSEN2,S.FUSEN3,S.FUSEN4,S.FUSEN5,S.CTIME,S.COMMENT,S.AO_COMMENT,")
                  << QStringLiteral("S.LINKKEY,S.LINKKUB,S.LINKREC,S.LOCALFLG,S.RESERVE1,S.RESERVE2,S.RTIME,S.OPCODE,")
                  << QStringLiteral("NULL AS SHONIN_HIZUKE,0 AS SHONIN_OPCODE, '' AS SHONIN_NAME")
                  << QStringLiteral("FROM SIWAKE S") << QStringLiteral("INNER JOIN KAMOKUMST K1 ON (S.KCODE = K1.KCODE)")
                  << QStringLiteral("INNER JOIN KAMOKUMST K2 ON (S.R_KCODE = K2.KCODE)")
                  << QStringLiteral("WHERE S.REC=:REC");
        }
        break;
    default:
        // No journal of that year: the record stays initialised.
        return;
    }
    TTransGuard t(*this);
    try {
        TIBSQL& q = sql(lines);
        q.ParamByName(QStringLiteral("REC")).SetAsInteger(ARec);
        if (!q.Prepared())
            q.Prepare();
        q.ExecQuery();
        if (!q.Eof()) {
            // The sources need not have the same columns, so each field is looked up by its exact
            // name first, and a missing one leaves the record's default in place.
            auto has = [&](const char* name) {
                for (int i = 0; i < q.FieldCount(); ++i)
                    if (q.Fields(i).Name() == QLatin1String(name))
                        return true;
                return false;
            };
            auto i32 = [&](const char* n, int32_t& v) { if (has(n)) v = q.FieldByName(QLatin1String(n)).AsInteger(); };
            auto str = [&](const char* n, QString& v) { if (has(n)) v = q.FieldByName(QLatin1String(n)).AsString(); };
            auto cur = [&](const char* n, Currency& v) { if (has(n)) v = q.FieldByName(QLatin1String(n)).AsCurrency(); };
            auto tim = [&](const char* n, TDateTime& v) { if (has(n)) v = q.FieldByName(QLatin1String(n)).AsDateTime(); };
            i32("REC", r.REC);
            i32("SWKREC", r.SWKREC);
            i32("SWKNO", r.SWKNO);
            i32("DELFLG", r.DELFLG);
            i32("TAISHAKU", r.TAISHAKU);
            tim("HIZUKE", r.HIZUKE);
            i32("MNUM", r.MNUM);
            i32("KESSAN", r.KESSAN);
            i32("DNUM", r.DNUM);
            i32("SNUM", r.SNUM);
            i32("SDAYNUM", r.SDAYNUM);
            i32("MDAYNUM", r.MDAYNUM);
            str("SCODE", r.SCODE);
            i32("SITREC", r.SITREC);
            // NUK and R_NUK stand for the whole set of side columns: if both are present, readSide
            // reads the others without asking.
            if (has("NUK") && has("R_NUK")) {
                readSide(q, QString(), r.LK);
                readSide(q, QStringLiteral("R_"), r.RK);
            }
            // KCODE receives the user's account code, not the KCODE column of the row. Code that
            // takes the record further must expect that code here.
            str("USERCODE", r.LK.KCODE);
            str("R_USERCODE", r.RK.KCODE);
            cur("KINGAKU", r.KINGAKU);
            cur("ZEIGAKU", r.ZEIGAKU);
            i32("ZEIRITUNO", r.ZEIRITUNO);
            i32("AUTCALCU", r.AUTCALCU);
            i32("TAXCALCU", r.TAXCALCU);
            i32("OLDRATE", r.OLDRATE);
            i32("TEKCODE", r.TEKCODE);
            str("TEKTEXT", r.TEKTEXT);
            i32("TORCODE", r.TORCODE);
            str("TORTEXT", r.TORTEXT);
            i32("FUSEN1", r.FUSEN1);
            i32("FUSEN2", r.FUSEN2);
            i32("FUSEN3", r.FUSEN3);
            i32("FUSEN4", r.FUSEN4);
            i32("FUSEN5", r.FUSEN5);
            tim("CTIME", r.CTIME);
            str("COMMENT", r.COMMENT);
            str("AO_COMMENT", r.AO_COMMENT);
            str("LINKKEY", r.LINKKEY);
            i32("LINKKUB", r.LINKKUB);
            i32("LINKREC", r.LINKREC);
            i32("LOCALFLG", r.LOCALFLG);
            i32("RESERVE1", r.RESERVE1);
            i32("RESERVE2", r.RESERVE2);
            tim("RTIME", r.RTIME);
            i32("OPCODE", r.OPCODE);
            tim("SHONIN_HIZUKE", r.SYOUNIN_HIZUKE);
            i32("SHONIN_OPCODE", r.SYOUNIN_OPCODE);
            str("SHONIN_NAME", r.SYOUNIN_OPNAME);
            // The sides' rate kind is not read from a column but follows OLDRATE. This replaces
            // the kind that InitSiwakeRec derived from today's date, which could differ from the
            // one stored with the entry.
            r.LK.ZEIRITUKBN = r.OLDRATE;
            r.RK.ZEIRITUKBN = r.OLDRATE;
        }
        q.Close();
        t.commit();
    } catch (const EIBError& e) {
        FIBSQL1->Close();
        t.commit();
        reportAndThrow(e, QStringLiteral("TSiwakeWrite.GetSiwake"));
    }
}

// Returns the link kind of the row with this REC, or 0 when there is none, so 0 does not tell an
// unlinked entry from a missing one.
int32_t TSiwakeWrite::GetSiwakeLinkKubun(int32_t ARec)
{
    TTransGuard t(*this);
    try {
        TIBSQL& q = sql({QStringLiteral("SELECT LINKKUB FROM SIWAKE2"), QStringLiteral("WHERE REC=:REC")});
        q.ParamByName(QStringLiteral("REC")).SetAsInteger(ARec);
        q.ExecQuery();
        int32_t kub = 0;
        for (; !q.Eof(); q.Next())
            kub = q.FieldByName(QStringLiteral("LINKKUB")).AsInteger();
        q.Close();
        t.commit();
        return kub;
    } catch (const EIBError& e) {
        FIBSQL1->Close();
        t.rollback();
        reportAndThrow(e, QStringLiteral("TSiwakeWrite.GetSiwakeLinkKubun"));
    }
}

// Returns 1 for a live entry, -1 for a deleted one and 0 when none is found. Errors are swallowed,
// not reported, so 0 can also mean that the read failed.
int32_t TSiwakeWrite::IsYuukouSiwake(int32_t ARec)
{
    int32_t result = 0;
    try {
        // The guard lives inside the try block, so it is already gone when the handler runs.
        TTransGuard t(*this);
        TIBSQL& q = sql({QStringLiteral("SELECT REC,DELFLG FROM SIWAKE"), QStringLiteral("WHERE (REC=:REC)")});
        q.ParamByName(QStringLiteral("REC")).SetAsInteger(ARec);
        q.ExecQuery();
        if (!q.Eof())
            result = q.FieldByName(QStringLiteral("DELFLG")).AsInteger() > 0 ? -1 : 1;
        q.Close();
        t.commit();
    } catch (const std::exception&) {
        // Answers what it had found so far.
        FIBSQL1->Close();
    }
    return result;
}

// Finds an item of a comma-separated link key by name and returns it whole: "ROW" in
// "ROW=3,LRKBN=1" gives "ROW=3". The first match wins, and case and blanks count. An item without
// "=" is compared by its full text. Empty items, such as the one after a final comma, never match,
// not even an empty name.
QString TSiwakeWrite::GetLinkKeyOfKeyName(const QString& ALinkKey, const QString& AKeyName)
{
    const QStringList items = ALinkKey.split(QLatin1Char(','));
    for (const QString& item : items) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? item : item.left(eq);
        if (!item.isEmpty() && name == AKeyName)
            return item;
    }
    return QString();
}

// Returns what follows the first "=", so an item "A=b=c" gives "b=c". A missing name, an item
// without "=" and an empty value all give an empty string.
QString TSiwakeWrite::GetLinkKeyOfValue(const QString& ALinkKey, const QString& AKeyName)
{
    const QString item = GetLinkKeyOfKeyName(ALinkKey, AKeyName);
    const qsizetype eq = item.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : item.mid(eq + 1);
}

namespace {

// Shared update behind the sticky note and memo methods. The caller supplies the SET line and a
// function binding its parameter, and the two must use the same name. The result tells which way
// was taken, not how many rows changed: 0 for no entry number, 1 for the single entry, 2 for all
// entries of the same slip row.
int32_t putNote(TSiwakeWrite& w, TIBSQL& q, int32_t ASwkRec,
                int32_t ALinkKbn, int32_t ALinkRec, const QString& ALinkKey, const QString& columnLine,
                const std::function<void(TIBSQL&)>& bindValue, bool fusen, const QString& tag)
{
    if (ASwkRec == 0)
        return 0;
    // Only link kinds 12, 13 and 14 spread a note over the slip row. A key containing "LRKBN=-" is
    // treated as unlinked, so only the entry itself changes.
    const bool linked = (ALinkKbn == 12 || ALinkKbn == 13 || ALinkKbn == 14) &&
                        !ALinkKey.contains(QStringLiteral("LRKBN=-"));
    TSiwakeWrite::TTransGuard t(w);
    int32_t result = 0;
    try {
        q.Close();
        QStringList lines{QStringLiteral("UPDATE SIWAKE"), columnLine};
        if (!linked) {
            lines << QStringLiteral("WHERE SWKREC=:SWKREC");
        } else {
            // Finds the entries through SIWAKE2 by slip and row; ASwkRec plays no part in this
            // condition. The two WHERE texts differ in brackets only and select the same rows.
            lines << QStringLiteral("WHERE SWKREC IN") << QStringLiteral("(")
                  << QStringLiteral("SELECT DISTINCT SWKREC FROM SIWAKE2");
            // The row key is matched as a whole item of the comma-separated
            // link key, so "ROW=3" never matches "ROW=13".
            lines << (fusen ? QStringLiteral("WHERE (LINKKUB=:LINKKUB) AND (LINKREC=:LINKREC) AND (','||LINKKEY LIKE :LINKKEY)")
                            : QStringLiteral("WHERE LINKKUB=:LINKKUB AND LINKREC=:LINKREC AND ','||LINKKEY LIKE :LINKKEY"))
                  << QStringLiteral(")");
        }
        q.SQL.SetText(lines.join(QLatin1Char('\n')));
        bindValue(q);
        if (!linked) {
            q.ParamByName(QStringLiteral("SWKREC")).SetAsInteger(ASwkRec);
            result = 1;
        } else {
            // The link key must contain a ROW item. "ROW=3" becomes the pattern "%,ROW=3,%"; the
            // query puts a comma before the stored key, but the one after the item must be in the
            // key itself, as in "ROW=3,LRKBN=1".
            const QString rowKey = TSiwakeWrite::GetLinkKeyOfKeyName(ALinkKey, QStringLiteral("ROW"));
            q.ParamByName(QStringLiteral("LINKKUB")).SetAsInteger(ALinkKbn);
            q.ParamByName(QStringLiteral("LINKREC")).SetAsInteger(ALinkRec);
            q.ParamByName(QStringLiteral("LINKKEY")).SetAsString(QStringLiteral("%,") + rowKey + QStringLiteral(",%"));
            result = 2;
        }
        q.ExecQuery();
        q.Close();
        t.commit();
        return result;
    } catch (const EIBError& e) {
        q.Close();
        t.rollback();
        pcErrFbAccess(e, tag, QString(), true);
        throw;
    }
}

} // namespace

// Sets a sticky note: FUSEN1 when AKbn is 0, FUSEN2 for any other value. The result is that of
// putNote.
int32_t TSiwakeWrite::PutSiwakeFusenInfo(int32_t ASwkRec, int32_t ALinkKbn, int32_t ALinkRec, const QString& ALinkKey,
                                         int32_t AKbn, int32_t AFusen)
{
    return putNote(*this, *FIBSQL1, ASwkRec, ALinkKbn, ALinkRec, ALinkKey,
                   AKbn != 0 ? QStringLiteral("SET FUSEN2=:FUSEN") : QStringLiteral("SET FUSEN1=:FUSEN"),
                   [&](TIBSQL& q) { q.ParamByName(QStringLiteral("FUSEN")).SetAsInteger(AFusen); }, true,
                   QStringLiteral("TSiwakeWrite.PutSiwakeFusenInfo"));
}

// Sets a memo: COMMENT when AKbn is 0, AO_COMMENT for any other value. The parameter is called
// :COMMENT in both cases, so one binding serves both columns.
int32_t TSiwakeWrite::PutSiwakeMemoInfo(int32_t ASwkRec, int32_t ALinkKbn, int32_t ALinkRec, const QString& ALinkKey,
                                        int32_t AKbn, const QString& AMemo)
{
    return putNote(*this, *FIBSQL1, ASwkRec, ALinkKbn, ALinkRec, ALinkKey,
                   AKbn != 0 ? QStringLiteral("SET AO_COMMENT=:COMMENT") : QStringLiteral("SET COMMENT=:COMMENT"),
                   [&](TIBSQL& q) { q.ParamByName(QStringLiteral("COMMENT")).SetAsString(AMemo); }, false,
                   QStringLiteral("TSiwakeWrite.PutSiwakeMemoInfo"));
}

// Returns the highest DNUM plus one, so 41 gives 42. Deleted entries count too, so their numbers
// are not handed out again while the rows exist. Nothing is reserved: until an entry with the
// number is written, the next call gives the same answer.
int32_t TSiwakeWrite::GetNextGroupNumber()
{
    TTransGuard t(*this, true);
    try {
        TIBSQL& q = sql({QStringLiteral("SELECT MAX(DNUM) AS MAXNUM FROM SIWAKE")});
        q.ExecQuery();
        const int32_t n = q.FieldByName(QStringLiteral("MAXNUM")).AsInteger() + 1;
        q.Close();
        t.commit();
        return n;
    } catch (const EIBError& e) {
        FIBSQL1->Close();
        t.commit();
        reportAndThrow(e, QStringLiteral("TSiwakeWrite.GetNextGroupNumber"));
    }
}

// Like GetNextGroupNumber, but counted separately for each link kind, so slips of different kinds
// can have the same number. Here too the number is not reserved.
int32_t TSiwakeWrite::GetNextDenpyouNumber(int32_t ADataLinkKbn)
{
    TTransGuard t(*this, true);
    try {
        TIBSQL& q = sql({QStringLiteral("SELECT MAX(LINKREC) AS MAXNUM FROM SIWAKE2"),
                         QStringLiteral("WHERE LINKKUB=:LINKKUB")});
        q.ParamByName(QStringLiteral("LINKKUB")).SetAsInteger(ADataLinkKbn);
        q.ExecQuery();
        const int32_t n = q.FieldByName(QStringLiteral("MAXNUM")).AsInteger() + 1;
        q.Close();
        t.commit();
        return n;
    } catch (const EIBError& e) {
        FIBSQL1->Close();
        t.commit();
        reportAndThrow(e, QStringLiteral("TSiwakeWrite.GetNextFurikaeDenpyouNumber"));
    }
}

// Adds one row to the work table; w must not be null. Errors are passed on without being reported
// here, so the caller has to tell the user.
int32_t TSiwakeWrite::AddSiwakeChushutuWork(const TSiwakeChushutuWorkRec* w)
{
    TTransGuard t(*this);
    try {
        TIBSQL& q = sql({QStringLiteral("INSERT INTO WK_SIWAKE_CHUSHUTU(RECTYPE,OPCODE,SWKREC,MEMO)"),
                         QStringLiteral("VALUES(:RECTYPE,:OPCODE,:SWKREC,:MEMO)")});
        q.ParamByName(QStringLiteral("RECTYPE")).SetAsInteger(w->RecType);
        q.ParamByName(QStringLiteral("OPCODE")).SetAsInteger(w->OPCODE);
        q.ParamByName(QStringLiteral("SWKREC")).SetAsInteger(w->SwkRec);
        q.ParamByName(QStringLiteral("MEMO")).SetAsString(w->Memo);
        q.ExecQuery();
        q.Close();
        t.commit();
        return 1;
    } catch (...) {
        FIBSQL1->Close();
        t.rollback();
        throw;
    }
}

// Removes all work rows of one RecType and operator; SwkRec and Memo of the record are ignored.
// The result is 1 even when there was nothing to delete.
int32_t TSiwakeWrite::DeleteSiwakeChushutuWork(const TSiwakeChushutuWorkRec* w)
{
    TTransGuard t(*this);
    try {
        TIBSQL& q = sql({QStringLiteral("DELETE FROM WK_SIWAKE_CHUSHUTU"),
                         QStringLiteral("WHERE (RECTYPE=:RECTYPE AND OPCODE=:OPCODE)")});
        q.ParamByName(QStringLiteral("RECTYPE")).SetAsInteger(w->RecType);
        q.ParamByName(QStringLiteral("OPCODE")).SetAsInteger(w->OPCODE);
        q.ExecQuery();
        q.Close();
        t.commit();
        return 1;
    } catch (...) {
        FIBSQL1->Close();
        t.rollback();
        throw;
    }
}
