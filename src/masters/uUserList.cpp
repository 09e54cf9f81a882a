/*
 * Keeps the operators of one group as a list and edits them, and reads which operators are logged
 * on. Operator records live in the system database, while the branches an operator may use live in
 * the data database under a code composed of group and operator code, so an edit spans two
 * transactions. Execute fills the rows that the index-based getters read; InsertUser, UpdateUser
 * and DeleteUser go through edit(), which commits or undoes the work and then runs Execute again.
 * BackupRecored writes the records to a comma-separated text file whose lines begin with a type
 * number, and RestoreRecored replaces the stored records from such a file.
 */
#include "masters/uUserList.h"

#include "common/uAccError.h"
#include "common/uAccRecord.h"
#include "database/DataModule.h"
#include "masters/MasterListCommon.h"
#include "platform/db/IBError.h"
#include "platform/text/Codec.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

#include <array>
#include <limits>
#include <optional>
#include <stdexcept>

using masters::RunSql;

// Shared by every TUserList. restoreJobControl2 consults it for the process identifiers to drop or
// rename, so it must be filled before a restore for those rules to take effect.
TUserList::TJobControlRules TUserList::JobControlRules;

namespace {

// Turns a missing data module into a logic_error at construction time instead of a null
// dereference inside a member initializer.
TDM& dm()
{
    if (!DM)
        throw std::logic_error("the operator lists need the data module");
    return *DM;
}

// edit() sets this save point in whichever of the two transactions the caller had already opened.
// A save-point name belongs to its transaction, so one name serves both databases.
const QString SavePoint = QStringLiteral("SAVEPOINT USERLIST_EDIT");
const QString UndoToSavePoint = QStringLiteral("ROLLBACK TO SAVEPOINT USERLIST_EDIT");

// The 35 integer columns of a settings line, in file order.
const std::array<const char*, 35> SysDefIntColumns = {
    "FontSize", "FontStyle", "FontCharSet", "ColHeaderColor", "ColHeaderGradColor1", "ColHeaderGradColor2",
    "ClientColor", "ClientColor1", "ClientColor2", "TotalColor", "ActiveColor", "NetColor1", "NetColor2",
    "PLineColor1", "PLineColor2", "ShowHint", "DicSwitch", "DicTekAuto", "DicTorAuto", "DicUsednt", "DicType",
    "DicNum1", "DicSortType", "ShowDataSentaku", "SwkLine", "KingakuPlus", "ZeroPrint", "SankakuPlus",
    "TEK_AUTOUP", "TOR_AUTOUP", "Reserve1", "Reserve2", "Reserve3", "Reserve4", "Reserve5"};

// Used by restoreSettings when a settings line ends before the row header colour or holds
// something there that is not a number.
constexpr TColor DefaultRowHeaderColor = 0xDBDBDB;

// Raises on empty or non-numeric text instead of yielding 0, so one bad number makes
// RestoreRecored roll back rather than store a wrong value. Surrounding blanks are accepted.
int32_t strictInt(const QString& field)
{
    bool ok = false;
    const int32_t v = field.trimmed().toInt(&ok);
    if (!ok)
        throw std::invalid_argument("not a number in the operator-record file: \"" + field.toStdString() + "\"");
    return v;
}

// Checks the upper bound only; callers pass constant or counted indexes from 1 up. A short line
// therefore ends the restore with an exception instead of reading past the list.
QString field(const QStringList& f, int i)
{
    if (i >= f.size())
        throw std::invalid_argument("a line of the operator-record file has too few fields");
    return f[i];
}

} // namespace

// Scans the line once with a flag for being inside quotes, where commas are plain text. For
// example 3,"a ""b"", c",5 gives the three fields 3 / a "b", c / 5. A quote that is never closed
// takes the rest of the line into its field. It undoes what QuoteRecordField does.
QStringList SplitRecordLine(const QString& line)
{
    QStringList out;
    QString cur;
    bool quoted = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // Inside quotes a doubled quote stands for one literal quote; the extra step of i
                // skips the second one, which would otherwise be taken for the closing quote.
                if (i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
                    cur += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                cur += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            out << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last field has no comma after it and is added here. An empty line thus gives one empty
    // field, which is why RestoreRecored may read f[0] without a check.
    out << cur;
    return out;
}

// The inner quotes must be doubled before the outer ones are added, or the outer ones would be
// doubled too. For example a"b becomes "a""b".
QString QuoteRecordField(const QString& text)
{
    QString t = text;
    t.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + t + QLatin1Char('"');
}

// ---------------------------------------------------------------------------
// TUserList
// ---------------------------------------------------------------------------

TUserList::TUserList()
    : FIBTransaction1(std::make_unique<TIBTransaction>(&dm().IBDatabaseDEF)),
      FIBTransaction1Dat(std::make_unique<TIBTransaction>(&dm().IBDatabaseDAT))
{
    // Read committed with rec_version reads the last committed version of a row that another
    // transaction is changing; nowait makes a lock conflict fail at once instead of blocking the
    // program.
    const QStringList params{QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
    FIBTransaction1->Params = params;
    FIBTransaction1Dat->Params = params;
    // The queries keep plain pointers to the transactions, so these have to exist first.
    FIBSQL1 = std::make_unique<TIBSQL>(&dm().IBDatabaseDEF, FIBTransaction1.get());
    FIBSQL1Dat = std::make_unique<TIBSQL>(&dm().IBDatabaseDAT, FIBTransaction1Dat.get());
}

// Rolls back only the list's own two transactions; one passed to SetTransaction stays as the
// caller left it. Exceptions are swallowed because one leaving a destructor would end the program.
TUserList::~TUserList()
{
    FIBSQL1->Close();
    FIBSQL1Dat->Close();
    for (TIBTransaction* t : {FIBTransaction1.get(), FIBTransaction1Dat.get()}) {
        if (t->Active()) {
            try {
                t->Rollback();
            } catch (...) {
            }
        }
    }
}

// ADBSpace selects the database: 0 the system database, -1 puts both queries back on the list's
// own transactions and ignores AIBTransaction, and other values mean the data database. Each call
// with 0 or 1 changes one side only, so a caller who wants both edits in its own transactions
// calls it twice.
void TUserList::SetTransaction(TIBTransaction* AIBTransaction, int32_t ADBSpace)
{
    if (ADBSpace == -1) {
        FIBSQL1->SetTransaction(FIBTransaction1.get());
        FIBSQL1Dat->SetTransaction(FIBTransaction1Dat.get());
    } else if (ADBSpace == 0) {
        FIBSQL1->SetTransaction(AIBTransaction);
    } else {
        FIBSQL1Dat->SetTransaction(AIBTransaction);
    }
}

// TopItem, the group and the filter flags survive, so Execute can call this first and still build
// the list with them. Branch lists loaded by GetSiyouSiten are part of the rows and go with them.
void TUserList::Clear()
{
    FUserListRec.clear();
    FItemString.clear();
    FItemCount = 0;
}

// The key of OPLICENSE, OPDEFSISETU and SYSDEF: group * 10000 + operator code, so group 3 and code
// 25 give 30025. Operator codes must stay below 10000 or they would run into the next group. The
// sum is formed in 64 bits and raises when it does not fit in 32, before a statement can use a
// wrapped key.
int32_t TUserList::combined(int32_t code) const
{
    const qint64 v = qint64(FGroupID) * 10000 + code;
    if (v > std::numeric_limits<int32_t>::max() || v < std::numeric_limits<int32_t>::min())
        throw std::overflow_error("the composed operator code does not fit: group " + std::to_string(FGroupID));
    return static_cast<int32_t>(v);
}

// Rebuilds rows and display strings in step, so that index i means the same operator in both.
// Errors do not leave this method; after one the item count is 0 and the getters return empty
// values.
void TUserList::Execute()
{
    Clear();
    // The optional top entry takes index 0 and shifts the operators by one. It is added before the
    // reading, so it is there even when the group has no operators.
    if (!TopItem.isEmpty()) {
        TUserListRec top;
        top.GroupID = FGroupID;
        top.NAME = TopItem;
        top.Level = 9;
        FUserListRec.push_back(top);
        FItemString << (UseFilterCombo ? masters::Quoted(TopItem) + QStringLiteral("\t\"\"") : TopItem);
    }
    TIBTransaction* tr = FIBSQL1->Transaction();
    // Must be read before OwnTransaction is created, since that may start the transaction; the
    // catch block uses it to decide whether the error is reported here.
    const bool started = tr && !tr->Active();
    std::optional<platform::OwnTransaction> own;
    try {
        if (tr)
            own.emplace(*tr);
        const platform::SqlValues params{{QStringLiteral("GROUPID"), FGroupID}};
        QStringList count{QStringLiteral("SELECT COUNT(O.GROUPID) AS RECCNT FROM OPERATOR O"),
                          QStringLiteral("INNER JOIN LEVELNAME L ON (O.JOBLEVEL=L.LEVELNO)"),
                          QStringLiteral("WHERE (O.GROUPID=:GROUPID) AND (O.OPCODE>=10)")};
        if (Syouninsya)
            count << QStringLiteral("AND (SHONIN>0)");
        RunSql(*FIBSQL1, count, params);
        // The count only decides whether the second query runs; the list grows by the rows
        // actually fetched.
        const int32_t n = FIBSQL1->Eof() ? 0 : FIBSQL1->FieldByName(QStringLiteral("RECCNT")).AsInteger();
        FIBSQL1->Close();
        if (n > 0) {
            QStringList lines{QStringLiteral("SELECT O.GROUPID,O.OPCODE,O.OPNAME,O.JOBLEVEL,L.NAME,O.PASWORD,O.DATAPAS,O.JIMUSHO,O.OKINIIRI,O.KANSA,O.MYNUMBER_ADM,O.SHONIN"),
                              QStringLiteral("FROM OPERATOR O"), QStringLiteral("INNER JOIN LEVELNAME L ON (O.JOBLEVEL=L.LEVELNO)"),
                              QStringLiteral("WHERE (O.GROUPID=:GROUPID) AND (O.OPCODE>=10)")};
            if (Syouninsya)
                lines << QStringLiteral("AND (SHONIN>0)");
            lines << QStringLiteral("ORDER BY O.OPCODE");
            // Older system databases lack the personal-number and approver columns.
            bool done = false;
            // The first database error switches the statement to the reduced form below; later
            // attempts repeat that form unchanged. If the fourth attempt fails as well,
            // EDataFormError is raised.
            for (int attempt = 0; attempt < 4 && !done; ++attempt) {
                try {
                    RunSql(*FIBSQL1, lines, params);
                    done = true;
                } catch (const EIBError&) {
                    FIBSQL1->Close();
                    // The constants keep the column names, so the reading loop works unchanged and
                    // both flags come out false for every row. The condition on SHONIN has to go
                    // too, as it names the same missing column.
                    lines[0] = QStringLiteral("SELECT O.GROUPID,O.OPCODE,O.OPNAME,O.JOBLEVEL,L.NAME,O.PASWORD,O.DATAPAS,O.JIMUSHO,O.OKINIIRI,O.KANSA,0 AS MYNUMBER_ADM,0 AS SHONIN");
                    lines.removeAll(QStringLiteral("AND (SHONIN>0)"));
                }
            }
            if (!done)
                throw EDataFormError(QStringLiteral("TUserList.Execute"), QStringLiteral("OPERATORテーブル参照クエリーの作成エラー"));
            for (; !FIBSQL1->Eof(); FIBSQL1->Next()) {
                TUserListRec r;
                r.GroupID = FIBSQL1->FieldByName(QStringLiteral("GROUPID")).AsInteger();
                r.CODE = FIBSQL1->FieldByName(QStringLiteral("OPCODE")).AsInteger();
                r.NAME = FIBSQL1->FieldByName(QStringLiteral("OPNAME")).AsString();
                r.Password = FIBSQL1->FieldByName(QStringLiteral("PASWORD")).AsString();
                r.Level = FIBSQL1->FieldByName(QStringLiteral("JOBLEVEL")).AsInteger();
                r.LevelName = FIBSQL1->FieldByName(QStringLiteral("NAME")).AsString();
                r.Accountant = FIBSQL1->FieldByName(QStringLiteral("JIMUSHO")).AsInteger() != 0;
                r.EasyMenu = FIBSQL1->FieldByName(QStringLiteral("OKINIIRI")).AsInteger() != 0;
                r.MyNumberAdm = FIBSQL1->FieldByName(QStringLiteral("MYNUMBER_ADM")).AsInteger() != 0;
                r.SyouninsyaKbn = FIBSQL1->FieldByName(QStringLiteral("SHONIN")).AsInteger() != 0;
                // The plain form shows code and name, such as 12:Sato; the combo form separates
                // the two quoted parts with a tab. The string is built before the record is moved
                // away two lines further down. The code is filled in first, so a percent sign in
                // the name is not taken for a marker.
                FItemString << (UseFilterCombo ? masters::Quoted(QString::number(r.CODE)) + QLatin1Char('\t') + masters::Quoted(r.NAME)
                                               : QStringLiteral("%1:%2").arg(r.CODE).arg(r.NAME));
                FUserListRec.push_back(std::move(r));
            }
            FIBSQL1->Close();
        }
        if (own)
            own->Commit();
        // Set only after the commit, so a failure at any earlier step, the commit included, leaves
        // no usable items.
        FItemCount = static_cast<int32_t>(FItemString.size());
    } catch (const std::exception& e) {
        // The query is closed before its transaction is finished.
        FIBSQL1->Close();
        FItemCount = 0;
        if (own)
            own->Finish();
        if (started) {
            masters::ReportListError(e, QStringLiteral("TUserList.Execute"), QStringLiteral("ユーザーリストの取得に失敗しました。"));
        }
    }
}

// The single bounds check behind the getters. FItemCount is tested separately from the vector
// because a failed Execute sets it to 0 while rows read so far may still be in the vector.
const TUserListRec* TUserList::row(int AIndex) const
{
    if (AIndex < 0 || AIndex >= FItemCount || AIndex >= static_cast<int>(FUserListRec.size()))
        return nullptr;
    return &FUserListRec[static_cast<size_t>(AIndex)];
}

// row() serves only as the bounds check here; the text comes from the parallel string list at the
// same index.
QString TUserList::Item(int AIndex) const { return row(AIndex) ? FItemString[AIndex] : QString(); }
int32_t TUserList::ItemCode(int AIndex) const { const auto* r = row(AIndex); return r ? r->CODE : 0; }
QString TUserList::ItemName(int AIndex) const { const auto* r = row(AIndex); return r ? r->NAME : QString(); }
int32_t TUserList::ItemOpCode(int AIndex) const
{
    const auto* r = row(AIndex);
    if (!r)
        return 0;
    // Same composition as combined(), but with the row's own group, and it answers 0 instead of
    // raising when the code is too large. Group 2 and code 15 give 20015; group 214748 and code
    // 9999 would give 2147489999, above the 32-bit limit, and so give 0.
    const qint64 v = qint64(r->GroupID) * 10000 + r->CODE;
    return v > std::numeric_limits<int32_t>::max() ? 0 : static_cast<int32_t>(v);
}

// Expects the code within the group, not the composed one from ItemOpCode. The top entry, if
// present, is searched as well. Returns -1 when nothing matches.
int TUserList::GetListIndex(int32_t AOpCode) const
{
    for (int i = 0; i < static_cast<int>(FUserListRec.size()); ++i)
        if (FUserListRec[static_cast<size_t>(i)].CODE == AOpCode)
            return i;
    return -1;
}

// Resets every field to its default and then sets the group, which gives a record suitable as the
// start of a new operator for InsertUser.
void TUserList::InitUserInfo(TUserListRec& AUserListRec) const
{
    AUserListRec = TUserListRec{};
    AUserListRec.GroupID = FGroupID;
}

// Returns a copy, so changes to it reach the database only through UpdateUser. An unknown code
// gives an initialized record instead of an error. The branch fields are filled only if
// GetSiyouSiten ran for that operator since the last Execute.
TUserListRec TUserList::GetUserInfo(int32_t AOpCode) const
{
    const int i = GetListIndex(AOpCode);
    if (i >= 0)
        return FUserListRec[static_cast<size_t>(i)];
    TUserListRec r;
    InitUserInfo(r);
    return r;
}

// Completes a row that Execute has already loaded with its branches from the data database; a code
// not in the list returns silently. A failure is raised again in each case, and is also reported
// when the transaction was started here.
void TUserList::GetSiyouSiten(int32_t AOpCode)
{
    const int i = GetListIndex(AOpCode);
    if (i < 0)
        return;
    // The reference into the vector stays valid because nothing below adds or removes rows.
    TUserListRec& r = FUserListRec[static_cast<size_t>(i)];
    TIBTransaction* tr = FIBSQL1Dat->Transaction();
    const bool started = tr && !tr->Active();
    std::optional<platform::OwnTransaction> own;
    try {
        if (tr)
            own.emplace(*tr);
        // Cleared first so that a second call does not append the same branches again. After a
        // failure the lists are empty or partly filled.
        r.UseSiten.clear();
        r.DefSiten.clear();
        const platform::SqlValues params{{QStringLiteral("OPCODE"), combined(AOpCode)}};
        RunSql(*FIBSQL1Dat, {QStringLiteral("SELECT SCODE FROM OPLICENSE"), QStringLiteral("WHERE (OPCODE=:OPCODE)"), QStringLiteral("ORDER BY SCODE")},
               params);
        for (; !FIBSQL1Dat->Eof(); FIBSQL1Dat->Next())
            r.UseSiten.push_back(FIBSQL1Dat->FieldByName(QStringLiteral("SCODE")).AsString());
        FIBSQL1Dat->Close();
        RunSql(*FIBSQL1Dat, {QStringLiteral("SELECT SCODE FROM OPDEFSISETU"), QStringLiteral("WHERE (OPCODE=:OPCODE)")}, params);
        // With several rows the last one wins, and with none DefSiten stays empty.
        // insertSiyouSiten writes one row for each operator.
        for (; !FIBSQL1Dat->Eof(); FIBSQL1Dat->Next())
            r.DefSiten = FIBSQL1Dat->FieldByName(QStringLiteral("SCODE")).AsString();
        FIBSQL1Dat->Close();
        if (own)
            own->Commit();
    } catch (const std::exception& e) {
        FIBSQL1Dat->Close();
        if (own)
            own->Finish();
        if (started) {
            masters::ReportListError(e, QStringLiteral("TUserList.GetSiyouSiten"), QStringLiteral("使用支店情報の取得に失敗しました。"));
        }
        throw;
    }
}

// Works in the transaction that edit() has opened and does not commit. The code is the one within
// the group; combined() turns it into the key.
void TUserList::deleteSiyouSiten(int32_t opCode)
{
    const platform::SqlValues params{{QStringLiteral("OPCODE"), combined(opCode)}};
    RunSql(*FIBSQL1Dat, {QStringLiteral("DELETE FROM OPLICENSE"), QStringLiteral("WHERE (OPCODE=:OPCODE)")}, params);
    FIBSQL1Dat->Close();
    RunSql(*FIBSQL1Dat, {QStringLiteral("DELETE FROM OPDEFSISETU"), QStringLiteral("WHERE (OPCODE=:OPCODE)")}, params);
    FIBSQL1Dat->Close();
}

// Does not remove earlier rows, so callers run deleteSiyouSiten first. An empty UseSiten adds
// nothing to OPLICENSE, but the default row in OPDEFSISETU is written even when DefSiten is empty.
void TUserList::insertSiyouSiten(int32_t opCode, const TUserListRec& rec)
{
    // Composed before the first INSERT, so a code that does not fit raises before anything is
    // written.
    const int32_t code = combined(opCode);
    for (const QString& s : rec.UseSiten) {
        RunSql(*FIBSQL1Dat, {QStringLiteral("INSERT INTO OPLICENSE(OPCODE,SCODE)"), QStringLiteral("VALUES(:OPCODE,:SCODE)")},
               {{QStringLiteral("OPCODE"), code}, {QStringLiteral("SCODE"), s}});
        FIBSQL1Dat->Close();
    }
    RunSql(*FIBSQL1Dat, {QStringLiteral("INSERT INTO OPDEFSISETU(OPCODE,SCODE)"), QStringLiteral("VALUES(:OPCODE,:SCODE)")},
           {{QStringLiteral("OPCODE"), code}, {QStringLiteral("SCODE"), rec.DefSiten}});
    FIBSQL1Dat->Close();
}

// Runs work() inside both transactions and turns exceptions into a false result. The message is
// shown only if the system transaction was started here; a caller that opened it itself learns of
// the failure from the return value and keeps its earlier work.
bool TUserList::edit(const char* method, const QString& message, const std::function<void()>& work)
{
    TIBTransaction* sys = FIBSQL1->Transaction();
    TIBTransaction* dat = FIBSQL1Dat->Transaction();
    // Both states are taken before OwnTransaction can start anything. They decide between a save
    // point and a transaction of its own, and later which kind of undo applies.
    const bool sysStarted = !sys->Active();
    const bool datStarted = !dat->Active();
    // Uses a query object of its own, so FIBSQL1 and FIBSQL1Dat keep their text and state.
    auto onSavepoint = [](TIBTransaction* t, const QString& sql) {
        TIBSQL q(t->DefaultDatabase(), t);
        q.SQL.SetText(sql);
        q.ExecQuery();
        q.Close();
    };
    // A caller's transaction is joined under a save point, so that a failed
    // edit undoes only its own part of the caller's work.
    std::optional<platform::OwnTransaction> sysOwn, datOwn;
    try {
        sysOwn.emplace(*sys);
        if (!sysStarted)
            onSavepoint(sys, SavePoint);
        datOwn.emplace(*dat);
        if (!datStarted)
            onSavepoint(dat, SavePoint);
        work();
        // The two databases commit separately. The data part goes first, so if its commit fails
        // the system part is still open and can be undone.
        datOwn->Commit();
        sysOwn->Commit();
    } catch (const std::exception& e) {
        // The cursors are closed before the transactions they belong to are ended or rolled back
        // to the save point.
        FIBSQL1->Close();
        FIBSQL1Dat->Close();
        // An empty optional means the failure came before that transaction was entered, so there
        // is nothing to finish.
        if (datOwn)
            datOwn->Finish();
        if (sysOwn)
            sysOwn->Finish();
        try {
            // Applies to joined transactions only: going back to the save point removes this edit
            // and leaves the caller's earlier statements in place and the transaction open.
            if (!datStarted && dat->Active())
                onSavepoint(dat, UndoToSavePoint);
            if (!sysStarted && sys->Active())
                onSavepoint(sys, UndoToSavePoint);
        } catch (const std::exception&) {
            // The connection is gone; nothing of the edit can be committed.
        }
        if (sysStarted)
            masters::ReportListError(e, QStringLiteral("TUserList.") + QLatin1String(method), message);
        return false;
    }
    // Rereads the list after a successful edit, so indexes and branch lists obtained before the
    // call are out of date. In a caller's transaction the reread sees the edit although it is not
    // committed yet.
    Execute();
    return true;
}

// R.GroupID must be this list's group, as InitUserInfo sets it: the operator row takes the group
// from R, whereas the branch rows are keyed through FGroupID.
bool TUserList::InsertUser(const TUserListRec& R)
{
    return edit("InsertUser", QStringLiteral("ユーザーの追加に失敗しました。"), [&] {
        RunSql(*FIBSQL1,
               {QStringLiteral("INSERT INTO OPERATOR(GROUPID,OPCODE,OPNAME,JOBLEVEL,PASWORD,DATAPAS,JIMUSHO,OKINIIRI,KANSA,MYNUMBER_ADM,SHONIN)"),
                QStringLiteral("VALUES(:GROUPID,:OPCODE,:OPNAME,:JOBLEVEL,:PASWORD,:DATAPAS,:JIMUSHO,:OKINIIRI,:KANSA,:MYNUMBER_ADM,:SHONIN)")},
               {{QStringLiteral("GROUPID"), R.GroupID}, {QStringLiteral("OPCODE"), R.CODE}, {QStringLiteral("OPNAME"), R.NAME},
                {QStringLiteral("JOBLEVEL"), R.Level}, {QStringLiteral("PASWORD"), R.Password}, {QStringLiteral("DATAPAS"), QString()},
                {QStringLiteral("JIMUSHO"), R.Accountant ? 1 : 0}, {QStringLiteral("OKINIIRI"), R.EasyMenu ? 1 : 0},
                {QStringLiteral("KANSA"), 0}, {QStringLiteral("MYNUMBER_ADM"), R.MyNumberAdm ? 1 : 0},
                {QStringLiteral("SHONIN"), R.SyouninsyaKbn ? 1 : 0}});
        FIBSQL1->Close();
        // Branch rows are written only for operators who are neither marked Accountant nor of
        // level 9. The deletion first clears rows that an earlier operator with the same code may
        // have left behind.
        if (!R.Accountant && R.Level != 9) {
            deleteSiyouSiten(R.CODE);
            insertSiyouSiten(R.CODE, R);
        }
    });
}

// AOldOpCode finds the record, so R.CODE may differ and renumber the operator. The listed columns
// are overwritten from R, the password included, so R should start from GetUserInfo after
// GetSiyouSiten; with an unfilled UseSiten the operator's branches would be replaced by none.
bool TUserList::UpdateUser(int32_t AOldOpCode, const TUserListRec& R)
{
    return edit("UpdateUser", QStringLiteral("ユーザーの更新に失敗しました。"), [&] {
        RunSql(*FIBSQL1,
               {QStringLiteral("UPDATE OPERATOR SET OPCODE=:NEWOPCODE,OPNAME=:OPNAME,JOBLEVEL=:JOBLEVEL,PASWORD=:PASWORD,DATAPAS=:DATAPAS,"),
                QStringLiteral("JIMUSHO=:JIMUSHO,OKINIIRI=:OKINIIRI,KANSA=:KANSA,MYNUMBER_ADM=:MYNUMBER_ADM,SHONIN=:SHONIN"),
                QStringLiteral("WHERE (GROUPID=:GROUPID) AND (OPCODE=:OLDOPCODE)")},
               {{QStringLiteral("NEWOPCODE"), R.CODE}, {QStringLiteral("OPNAME"), R.NAME}, {QStringLiteral("JOBLEVEL"), R.Level},
                {QStringLiteral("PASWORD"), R.Password}, {QStringLiteral("DATAPAS"), QString()},
                {QStringLiteral("JIMUSHO"), R.Accountant ? 1 : 0}, {QStringLiteral("OKINIIRI"), R.EasyMenu ? 1 : 0},
                {QStringLiteral("KANSA"), 0}, {QStringLiteral("MYNUMBER_ADM"), R.MyNumberAdm ? 1 : 0},
                {QStringLiteral("SHONIN"), R.SyouninsyaKbn ? 1 : 0}, {QStringLiteral("GROUPID"), FGroupID},
                {QStringLiteral("OLDOPCODE"), AOldOpCode}});
        FIBSQL1->Close();
        if (!R.Accountant && R.Level != 9) {
            // Removed under the old code and added under the new one. Renumbering 12 to 15 in
            // group 3 deletes the rows of 30012 and inserts those of 30015.
            deleteSiyouSiten(AOldOpCode);
            insertSiyouSiten(R.CODE, R);
        }
    });
}

// The branch rows are deleted whatever the operator's level, since the record that would tell is
// already gone. A code that does not exist deletes nothing and still counts as success.
bool TUserList::DeleteUser(int32_t AOpCode)
{
    return edit("DeleteUser", QStringLiteral("ユーザーの削除に失敗しました。"), [&] {
        RunSql(*FIBSQL1, {QStringLiteral("DELETE FROM OPERATOR"), QStringLiteral("WHERE (GROUPID=:GROUPID) AND (OPCODE=:OPCODE)")},
               {{QStringLiteral("GROUPID"), FGroupID}, {QStringLiteral("OPCODE"), AOpCode}});
        FIBSQL1->Close();
        deleteSiyouSiten(AOpCode);
    });
}

// Collects every line in memory first and opens the file only after the last query, so a database
// error does not touch an existing backup. Errors end in a report and a false result, whoever
// started the transaction.
bool TUserList::BackupRecored(const QString& AFile)
{
    platform::OwnTransaction own(*FIBSQL1->Transaction());
    try {
        QStringList lines;
        // Both helpers read the current row of FIBSQL1. Texts are quoted so that commas and quotes
        // in them survive SplitRecordLine; numbers are written bare.
        auto text = [this](const char* n) { return QuoteRecordField(FIBSQL1->FieldByName(QLatin1String(n)).AsString()); };
        auto num = [this](const char* n) { return QString::number(FIBSQL1->FieldByName(QLatin1String(n)).AsInteger()); };
        RunSql(*FIBSQL1, {QStringLiteral("SELECT LEVELNO,NAME FROM LEVELNAME"), QStringLiteral("ORDER BY LEVELNO")});
        for (; !FIBSQL1->Eof(); FIBSQL1->Next())
            lines << QStringList{QStringLiteral("1"), num("LEVELNO"), text("NAME")}.join(QLatin1Char(','));
        FIBSQL1->Close();
        RunSql(*FIBSQL1, {QStringLiteral("SELECT LEVELNO,PAGENO,MENUNO FROM JOBCONTROL"), QStringLiteral("ORDER BY LEVELNO,PAGENO,MENUNO")});
        for (; !FIBSQL1->Eof(); FIBSQL1->Next())
            lines << QStringList{QStringLiteral("2"), num("LEVELNO"), num("PAGENO"), num("MENUNO")}.join(QLatin1Char(','));
        FIBSQL1->Close();
        RunSql(*FIBSQL1, {QStringLiteral("SELECT LEVELNO,PROC_ID,PROC_OPTION FROM JOBCONTROL2"), QStringLiteral("ORDER BY LEVELNO,PROC_ID")});
        for (; !FIBSQL1->Eof(); FIBSQL1->Next())
            lines << QStringList{QStringLiteral("20"), num("LEVELNO"), text("PROC_ID"), text("PROC_OPTION")}.join(QLatin1Char(','));
        FIBSQL1->Close();
        // There is no condition on the group, so operators of other groups are written too;
        // restoreOperator filters them by the GROUPID in the line.
        RunSql(*FIBSQL1, {QStringLiteral("SELECT GROUPID,OPCODE,OPNAME,JOBLEVEL,PASWORD,DATAPAS,JIMUSHO,OKINIIRI,KANSA FROM OPERATOR"),
                          QStringLiteral("WHERE OPCODE>=10"), QStringLiteral("ORDER BY OPCODE")});
        for (; !FIBSQL1->Eof(); FIBSQL1->Next())
            lines << QStringList{QStringLiteral("3"), num("GROUPID"), num("OPCODE"), text("OPNAME"), num("JOBLEVEL"), text("PASWORD"),
                                 text("DATAPAS"), num("JIMUSHO"), num("OKINIIRI"), num("KANSA")}
                         .join(QLatin1Char(','));
        FIBSQL1->Close();
        QStringList cols;
        for (const char* c : SysDefIntColumns)
            cols << QLatin1String(c);
        // The composed codes of one group form a closed range: group 3 covers 30010 to 39999.
        // Codes below 10 are left out, as in the operator query.
        RunSql(*FIBSQL1, {QStringLiteral("SELECT OPCODE,FontName,%1,SSTR").arg(cols.join(QLatin1Char(','))), QStringLiteral(",RowHeaderColor"),
                          QStringLiteral("FROM SYSDEF"), QStringLiteral("WHERE OPCODE>=:OPCODE1 AND OPCODE<=:OPCODE2"), QStringLiteral("ORDER BY OPCODE")},
               {{QStringLiteral("OPCODE1"), combined(10)}, {QStringLiteral("OPCODE2"), combined(9999)}});
        for (; !FIBSQL1->Eof(); FIBSQL1->Next()) {
            QStringList f{QStringLiteral("4"), num("OPCODE"), text("FontName")};
            // OPCODE and FontName are result columns 0 and 1, so the integers start at 2: FontSize
            // is column 2 and Reserve5 column 36. In the file line they take fields 3 to 37,
            // followed by SSTR at 38 and the row header colour at 39, the positions
            // restoreSettings relies on.
            for (int i = 0; i < static_cast<int>(SysDefIntColumns.size()); ++i)
                f << QString::number(FIBSQL1->Fields(2 + i).AsInteger());
            f << text("SSTR") << num("RowHeaderColor");
            lines << f.join(QLatin1Char(','));
        }
        FIBSQL1->Close();
        // Reading is finished, so the transaction ends before the file work starts.
        own.Commit();

        // QSaveFile writes to a temporary file and replaces the target in commit(), so a failed
        // write leaves the previous backup intact.
        QSaveFile out(AFile);
        if (!out.open(QIODevice::WriteOnly))
            throw EFileAccessError(QStringLiteral("TUserList.BackupRecored"), AFile,
                                   QStringLiteral("cannot create %1: %2").arg(AFile, out.errorString()));
        // Restricted to the owner before any content is written, as the lines include the PASWORD
        // and DATAPAS columns.
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // The byte-order mark makes readRecordLines decode the file as UTF-8; without it the same
        // bytes would be read as CP932.
        QByteArray bytes = platform::byteOrderMark(platform::TextEncoding::Utf8);
        for (const QString& l : lines)
            bytes += l.toUtf8() + "\r\n";
        // The tests run in order: after a short write commit() is not reached, and the temporary
        // file is discarded.
        if (out.write(bytes) != bytes.size() || !out.commit())
            throw EFileAccessError(QStringLiteral("TUserList.BackupRecored"), AFile,
                                   QStringLiteral("cannot write %1: %2").arg(AFile, out.errorString()));
        return true;
    } catch (const std::exception& e) {
        FIBSQL1->Close();
        masters::ReportListError(e, QStringLiteral("TUserList.BackupRecored"), QStringLiteral("オペレータ情報の保存に失敗しました。"));
        return false;
    }
}

namespace {

// The lines of an operator-record file; raises when it cannot be read.
QStringList readRecordLines(const QString& AFile)
{
    QFile file(AFile);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileAccessError(QStringLiteral("TUserList.RestoreRecored"), AFile,
                               QStringLiteral("cannot read %1: %2").arg(AFile, file.errorString()));
    // A byte-order mark decides the encoding; without one the file is in the
    // ANSI code page (CP932).
    const QString content = platform::decodeWithBom(file.readAll(), platform::TextEncoding::ShiftJis);
    file.close();
    // The two-character line end comes first in the pattern so that it counts as one break, not
    // two. The line end after the last record leaves an empty entry, which RestoreRecored skips.
    return content.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
}

// The statement that stores one settings line in SYSDEF.
QStringList sysdefInsertStatement()
{
    // Each column name also serves as its parameter name, so FontSize is paired with :FontSize.
    // restoreSettings binds from the same array, which keeps columns, markers and values in
    // agreement.
    QStringList cols, marks;
    for (const char* c : SysDefIntColumns) {
        cols << QLatin1String(c);
        marks << QLatin1Char(':') + QLatin1String(c);
    }
    return {QStringLiteral("INSERT INTO SYSDEF(OPCODE,FontName,%1,SSTR,RowHeaderColor)").arg(cols.join(QLatin1Char(','))),
            QStringLiteral("VALUES(:OPCODE,:FontName,%1,:SSTR,:RowHeaderColor)").arg(marks.join(QLatin1Char(',')))};
}

// Puts the restoring operator's saved settings line into own.
void takeOwnSettings(TSystemDef& own, const QString& fontName, const std::array<int32_t, 35>& v, const QString& sstr,
                     TColor rowHeader)
{
    // The index into v is the position in SysDefIntColumns, so a change of order there must be
    // followed here and in existing backup files. Some names differ: columns PLineColor1 and
    // PLineColor2 (13 and 14) go to LineColor1 and LineColor2.
    own.FontName = fontName;
    own.FontSize = v[0];
    own.FontStyle = v[1];
    own.FontCharSet = v[2];
    own.ColHeaderColor = v[3];
    own.ColHeaderGradColor1 = v[4];
    own.ColHeaderGradColor2 = v[5];
    own.ClientColor = v[6];
    own.ClientColor1 = v[7];
    own.ClientColor2 = v[8];
    own.TotalColor = v[9];
    own.ActiveColor = v[10];
    own.NetColor1 = v[11];
    own.NetColor2 = v[12];
    own.LineColor1 = v[13];
    own.LineColor2 = v[14];
    own.ShowHint = v[15];
    own.DicSwitch = v[16];
    own.DicTekAuto = v[17];
    own.DicTorAuto = v[18];
    own.DicUsednt = v[19];
    own.DicType = v[20];
    own.DicNum1 = v[21];
    own.DicSortType = v[22];
    own.ShowDataSentaku = v[23];
    own.SwkLine = v[24];
    own.KingakuPlus = v[25];
    own.ZeroPrint = v[26];
    own.SankakuPlus = v[27];
    own.DicTekAutoAdd = v[28];
    own.DicTorAutoAdd = v[29];
    // The columns Reserve1 to Reserve3 (30 to 32) hold these three settings; only Reserve4 and
    // Reserve5 are passed on under their own names.
    own.ZeigakuSanko = v[30];
    own.FusainoBuKaiPage = v[31];
    own.SwkTorokuKakunin = v[32];
    own.Reserve4 = v[33];
    own.Reserve5 = v[34];
    own.SSTR = sstr;
    own.RowHeaderColor = rowHeader;
}

} // namespace

// Runs one statement of the restore and closes it.
void TUserList::execRestore(const QStringList& l, const platform::SqlValues& p)
{
    // Neither commits nor catches: a failure passes up to RestoreRecored, which undoes the whole
    // restore.
    RunSql(*FIBSQL1, l, p);
    FIBSQL1->Close();
}

// Deletes the records the file replaces: the menu controls, the group's
// operators and their settings, all but those of the restoring operator.
void TUserList::deleteRestoredRecords(int32_t AOpCode, int32_t low, int32_t high, int32_t self)
{
    // The two menu tables are emptied without a condition, so the rights of all levels are
    // replaced, not just those used by this group.
    execRestore({QStringLiteral("DELETE FROM JOBCONTROL")}, {});
    execRestore({QStringLiteral("DELETE FROM JOBCONTROL2")}, {});
    // The restoring operator's own record stays, as do codes below 10 and other groups.
    // restoreOperator must therefore skip that operator, or it would be inserted a second time.
    execRestore({QStringLiteral("DELETE FROM OPERATOR"), QStringLiteral("WHERE (GROUPID=:GROUPID) AND ((OPCODE>=10) AND (OPCODE<>:OPCODE))")},
                {{QStringLiteral("GROUPID"), FGroupID}, {QStringLiteral("OPCODE"), AOpCode}});
    // SYSDEF uses composed codes: for operator 12 of group 3 this deletes 30010 to 39999 except
    // 30012.
    execRestore({QStringLiteral("DELETE FROM SYSDEF"), QStringLiteral("WHERE (OPCODE>=:OPCODE1) AND (OPCODE<=:OPCODE2) AND (OPCODE<>:OPCODE3)")},
                {{QStringLiteral("OPCODE1"), low}, {QStringLiteral("OPCODE2"), high}, {QStringLiteral("OPCODE3"), self}});
}

// Line 1: the name of a level.
void TUserList::restoreLevelName(const QStringList& f)
{
    // An update, since level names are not deleted beforehand: a level number that LEVELNAME does
    // not hold changes nothing.
    execRestore({QStringLiteral("UPDATE LEVELNAME SET NAME=:NAME"), QStringLiteral("WHERE LEVELNO=:LEVELNO")},
                {{QStringLiteral("NAME"), field(f, 2)}, {QStringLiteral("LEVELNO"), strictInt(field(f, 1))}});
}

// Line 2: a menu entry a level may use.
void TUserList::restoreJobControl(const QStringList& f)
{
    execRestore({QStringLiteral("INSERT INTO JOBCONTROL(LEVELNO,PAGENO,MENUNO)"), QStringLiteral("VALUES(:LEVELNO,:PAGENO,:MENUNO)")},
                {{QStringLiteral("LEVELNO"), strictInt(field(f, 1))}, {QStringLiteral("PAGENO"), strictInt(field(f, 2))},
                 {QStringLiteral("MENUNO"), strictInt(field(f, 3))}});
}

// Line 20: a process a level may use; dropped processes are left out and the
// renamed one is stored under its new identifier.
void TUserList::restoreJobControl2(const QStringList& f)
{
    QString proc = field(f, 2);
    const QString option = field(f, 3);
    // Checked against the identifier as it stands in the file, before any renaming.
    if (JobControlRules.DroppedProcs.contains(proc))
        return;
    // Renamed only if identifier and option both match; the same process with another option keeps
    // its identifier. The option itself is stored unchanged.
    if (proc == JobControlRules.YosanRuleProc && option == JobControlRules.YosanRuleOption)
        proc = JobControlRules.HensaiYoteiProc;
    execRestore({QStringLiteral("INSERT INTO JOBCONTROL2(LEVELNO,PROC_ID,PROC_OPTION)"), QStringLiteral("VALUES(:LEVELNO,:PROC_ID,:PROC_OPTION)")},
                {{QStringLiteral("LEVELNO"), strictInt(field(f, 1))}, {QStringLiteral("PROC_ID"), proc},
                 {QStringLiteral("PROC_OPTION"), option}});
}

// Line 3: an operator of the group other than the restoring one.
void TUserList::restoreOperator(const QStringList& f, int32_t AOpCode)
{
    // Operators of other groups are not this group's to restore.
    if (strictInt(field(f, 1)) != FGroupID || strictInt(field(f, 2)) == AOpCode)
        return;
    // The positions follow the type 3 line of BackupRecored, from GROUPID at 1 to KANSA at 9. The
    // password texts are stored as the file holds them.
    execRestore({QStringLiteral("INSERT INTO OPERATOR(GROUPID,OPCODE,OPNAME,JOBLEVEL,PASWORD,DATAPAS,JIMUSHO,OKINIIRI,KANSA)"),
                 QStringLiteral("VALUES(:GROUPID,:OPCODE,:OPNAME,:JOBLEVEL,:PASWORD,:DATAPAS,:JIMUSHO,:OKINIIRI,:KANSA)")},
                {{QStringLiteral("GROUPID"), FGroupID}, {QStringLiteral("OPCODE"), strictInt(field(f, 2))},
                 {QStringLiteral("OPNAME"), field(f, 3)}, {QStringLiteral("JOBLEVEL"), strictInt(field(f, 4))},
                 {QStringLiteral("PASWORD"), field(f, 5)}, {QStringLiteral("DATAPAS"), field(f, 6)},
                 {QStringLiteral("JIMUSHO"), strictInt(field(f, 7))}, {QStringLiteral("OKINIIRI"), strictInt(field(f, 8))},
                 {QStringLiteral("KANSA"), strictInt(field(f, 9))}});
}

// Line 4: the personal settings of an operator of the group; those of the
// restoring operator go into own instead of the table. True when they did.
bool TUserList::restoreSettings(const QStringList& f, int32_t low, int32_t high, int32_t self,
                                const QStringList& sysdefInsert, TSystemDef& own)
{
    // A composed code, unlike the one in operator lines, so the range test alone sorts out
    // settings of other groups.
    const int32_t c = strictInt(field(f, 1));
    if (c < low || c > high)
        return false;
    std::array<int32_t, 35> v{};
    // Field 0 is the type, 1 the code and 2 the font name, so integer i stands at 3 + i. The last
    // one, index 34, is field 37, and SSTR follows at 38.
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = strictInt(field(f, 3 + static_cast<int>(i)));
    const QString fontName = field(f, 2);
    const QString sstr = field(f, 38);
    TColor rowHeader = DefaultRowHeaderColor;
    // The colour is the one optional field: a missing or unreadable value keeps the default, while
    // a bad number among the 35 integers raises.
    if (f.size() > 39) {
        bool okColor = false;
        const int32_t x = f[39].trimmed().toInt(&okColor);
        if (okColor)
            rowHeader = x;
    }
    // This operator's SYSDEF row was not deleted, so inserting here would add a second one. The
    // values go to the caller's copy instead.
    if (c == self) {
        takeOwnSettings(own, fontName, v, sstr, rowHeader);
        return true;
    }
    platform::SqlValues p{{QStringLiteral("OPCODE"), c}, {QStringLiteral("FontName"), fontName},
                          {QStringLiteral("SSTR"), sstr}, {QStringLiteral("RowHeaderColor"), static_cast<int>(rowHeader)}};
    // The names must match the markers made by sysdefInsertStatement; both come from
    // SysDefIntColumns.
    for (size_t i = 0; i < v.size(); ++i)
        p.emplace_back(QLatin1String(SysDefIntColumns[i]), v[i]);
    execRestore(sysdefInsert, p);
    return false;
}

// Replaces the records in one transaction, so either the whole file takes effect or nothing does.
// AOpCode is the operator running the restore, given as the code within the group.
bool TUserList::RestoreRecored(const QString& AFile, int32_t AOpCode)
{
    // Read outside the try block and before any deletion: an unreadable file raises to the caller
    // instead of returning false, and the database is untouched.
    const QStringList lines = readRecordLines(AFile);

    const QString failed = QStringLiteral("オペレータ情報の復元に失敗しました。");
    if (FGroupID == 0) {
        masters::ReportListError(std::invalid_argument("operator group 0 has no operator records to restore"),
                                 QStringLiteral("TUserList.RestoreRecored"), failed);
        return false;
    }
    // Starts as a copy of the running settings, so members that a settings line does not carry
    // keep their present values.
    TSystemDef own = SystemDef;
    bool ownRead = false;
    platform::OwnTransaction guard(*FIBSQL1->Transaction());
    try {
        // Composed inside the try block and before the deletion, so a group too large for the
        // composed code is reported while the old records are still in place.
        const int32_t low = combined(10), high = combined(9999), self = combined(AOpCode);
        // Must precede the loop, since the lines of types 2, 20, 3 and 4 are plain inserts and
        // would otherwise be added to the old rows.
        deleteRestoredRecords(AOpCode, low, high, self);
        const QStringList sysdefInsert = sysdefInsertStatement();

        for (const QString& line : lines) {
            if (line.trimmed().isEmpty())
                continue;
            const QStringList f = SplitRecordLine(line);
            bool ok = false;
            // Lines whose first field is not a number are skipped, and unknown type numbers fall
            // through to the default case. A known type with bad fields, by contrast, raises and
            // undoes everything.
            const int type = f[0].trimmed().toInt(&ok);
            if (!ok)
                continue;
            switch (type) {
            case 1:
                restoreLevelName(f);
                break;
            case 2:
                restoreJobControl(f);
                break;
            case 20:
                restoreJobControl2(f);
                break;
            case 3:
                restoreOperator(f, AOpCode);
                break;
            case 4:
                // The flag records that the file held settings for the restoring operator; without
                // such a line the running settings stay as they are.
                if (restoreSettings(f, low, high, self, sysdefInsert, own))
                    ownRead = true;
                break;
            default:
                break;
            }
        }
        guard.Commit();
    } catch (const std::exception& e) {
        FIBSQL1->Close();
        guard.Rollback();
        masters::ReportListError(e, QStringLiteral("TUserList.RestoreRecored"), failed);
        return false;
    }
    // The running settings change only once the records are stored.
    if (ownRead)
        SystemDef = own;
    return true;
}

// ---------------------------------------------------------------------------
// Logged-on operators
// ---------------------------------------------------------------------------

void TLoginUserList::Clear()
{
    // Also resets FOpCode, so Execute must store its new arguments after this call, not before.
    FLoginUserListRec.clear();
    FItemString.clear();
    FItemCount = 0;
    FOpCode = 0;
}

// An operator logged on at several computers has one row for each; this returns the first of them,
// or -1.
int TLoginUserList::GetListIndex(int32_t AOpCode) const
{
    for (int i = 0; i < static_cast<int>(FLoginUserListRec.size()); ++i)
        if (FLoginUserListRec[static_cast<size_t>(i)].CODE == AOpCode)
            return i;
    return -1;
}

QString TLoginUserList::Item(int AIndex) const
{
    // FItemCount is 0 after a failed reading, so this test also keeps callers from rows that were
    // only partly read.
    return AIndex >= 0 && AIndex < FItemCount ? FItemString[AIndex] : QString();
}
int32_t TLoginUserList::ItemCode(int AIndex) const
{
    return AIndex >= 0 && AIndex < FItemCount ? FLoginUserListRec[static_cast<size_t>(AIndex)].CODE : 0;
}
QString TLoginUserList::ItemName(int AIndex) const
{
    return AIndex >= 0 && AIndex < FItemCount ? FLoginUserListRec[static_cast<size_t>(AIndex)].NAME : QString();
}
QString TLoginUserList::ItemPCName(int AIndex) const
{
    return AIndex >= 0 && AIndex < FItemCount ? FLoginUserListRec[static_cast<size_t>(AIndex)].PCNAME : QString();
}

TLoginUserListOnDef::TLoginUserListOnDef()
{
    // Works in the data module's shared transaction until SetTransaction names another, whereas
    // TUserList creates its own. This class never owns the transaction.
    FIBSQL1 = std::make_unique<TIBSQL>(&dm().IBDatabaseDEF, &dm().IBTransactionDEF);
}

void TLoginUserListOnDef::SetTransaction(TIBTransaction* AIBTransaction)
{
    FIBSQL1->SetTransaction(AIBTransaction);
}

// Reads the logged-on operators of a group. With AMySelf false, rows whose L.OPCODE equals AOpCode
// are left out; that is a different column from OPERATORCODE, which supplies the codes shown.
// Unlike TUserList::Execute, a failure is raised again after cleaning up.
void TLoginUserListOnDef::Execute(int32_t AGroupID, int32_t AOpCode, bool AMySelf)
{
    Clear();
    FGroupID = AGroupID;
    FOpCode = AOpCode;
    FMySelf = AMySelf;
    TIBTransaction* tr = FIBSQL1->Transaction();
    // Taken before OwnTransaction may start the transaction, so that the catch block reports only
    // failures of a reading that began here.
    const bool started = tr && !tr->Active();
    std::optional<platform::OwnTransaction> own;
    try {
        if (tr)
            own.emplace(*tr);
        QStringList lines{QStringLiteral("SELECT L.OPERATORCODE,L.PCNAME,O.OPNAME FROM LOGONUSERLIST L"),
                          QStringLiteral("INNER JOIN OPERATOR O ON(L.GROUPID=O.GROUPID AND L.OPERATORCODE=O.OPCODE)"),
                          QStringLiteral("WHERE L.GROUPID=:GROUPID")};
        platform::SqlValues params{{QStringLiteral("GROUPID"), AGroupID}};
        // Condition and parameter are added together, so the statement never has a marker without
        // a value.
        if (!AMySelf) {
            lines << QStringLiteral("AND L.OPCODE<>:OPCODE");
            params.emplace_back(QStringLiteral("OPCODE"), AOpCode);
        }
        // Grouping merges repeated logons of one operator on the same computer into one row, while
        // different computers stay separate.
        lines << QStringLiteral("GROUP BY L.OPERATORCODE,L.PCNAME,O.OPNAME") << QStringLiteral("ORDER BY L.OPERATORCODE");
        RunSql(*FIBSQL1, lines, params);
        for (; !FIBSQL1->Eof(); FIBSQL1->Next()) {
            TLoginUserListRec r;
            r.CODE = FIBSQL1->FieldByName(QStringLiteral("OPERATORCODE")).AsInteger();
            r.NAME = FIBSQL1->FieldByName(QStringLiteral("OPNAME")).AsString();
            r.PCNAME = FIBSQL1->FieldByName(QStringLiteral("PCNAME")).AsString();
            FItemString << QStringLiteral("%1:%2").arg(r.CODE).arg(r.NAME);
            FLoginUserListRec.push_back(std::move(r));
        }
        FIBSQL1->Close();
        // Set before the commit here; if the commit fails, the catch block puts it back to 0.
        FItemCount = static_cast<int32_t>(FItemString.size());
        if (own)
            own->Commit();
    } catch (const std::exception& e) {
        FIBSQL1->Close();
        FItemCount = 0;
        if (own)
            own->Finish();
        if (started) {
            masters::ReportListError(e, QStringLiteral("TLoginUserListOnDef.Execute"),
                                     QStringLiteral("ログインユーザーリストの取得に失敗しました。"));
        }
        throw;
    }
}
