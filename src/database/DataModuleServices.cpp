// The data module's housekeeping services: the era table and the system
// database's version, the per-operator key values, the operator check, the
// server's clock, the deferred-action timers, key=value extra fields, the
// cloud-share permission, the operation information of the open data set and
// the mapping of a data folder to its data-list record.

#include "database/DataModule.h"

#include "common/uAccDateCmp.h"
#include "common/uAccFunction.h"
#include "datasets/core/DataPath.h"
#include "platform/db/IBError.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <QRegularExpression>

#include <exception>

// Loads session data from the system database, runs short lookups and saves, and defers actions
// until the calling code has returned. Results mostly go into shared state: GengoTable for the
// eras, SystemDef for the version and the checked operator. A deferred action is stored in members
// by its setter, which starts a single-shot timer; the timer's method takes the request out and
// carries it out. Extra fields are split by textLines, searched by indexOfName and put together
// again by joinLines. Where a fallback exists, database failures are logged; elsewhere they reach
// the caller.
Q_DECLARE_LOGGING_CATEGORY(lcDataModule)

namespace {

// Lines as a string list takes a text: CR LF, CR or LF end a line, and a
// break at the very end adds no empty line.
QStringList textLines(const QString& text)
{
    // CR LF has to come first among the alternatives, or each such pair would count as two breaks
    // and leave an empty line between.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(breaks);
    // Splitting an empty text gives one empty entry, which is removed here, so an empty text has
    // no lines. Only one entry goes: "a" followed by two breaks keeps one empty line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Ends every line with CR LF, the last one too; textLines drops that final break again, so
// repeated edits add no empty lines.
QString joinLines(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

// Index of the first line whose name (the text before its first "=") is key.
qsizetype indexOfName(const QStringList& lines, const QString& key)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The comparison is case-sensitive and takes blanks as they are. A line without "=" has no
        // name and is never found, not even by an empty key.
        const qsizetype eq = lines[i].indexOf(QLatin1Char('='));
        if (eq >= 0 && lines[i].left(eq) == key)
            return i;
    }
    return -1;
}

} // namespace

// ---------------------------------------------------------------------------
// Era table and versions
// ---------------------------------------------------------------------------

void TDM::SetGengoRecord()
{
    // Cleared before the read, so a second call replaces the eras instead of adding to them.
    GengoTable.clear();
    try {
        platform::OwnTransaction own(IBTransactionDEF);
        TIBSQL q(&IBDatabaseDEF, &IBTransactionDEF);
        q.SQL.Add(QStringLiteral("SELECT GNAME,GSIGN,STARTDATE,YEAROFFSET FROM GENGO"));
        // The largest year offset comes first, and appending keeps that order in GengoTable.
        q.SQL.Add(QStringLiteral("ORDER BY YEAROFFSET DESC"));
        for (q.ExecQuery(); !q.Eof(); q.Next()) {
            TGengoRec rec;
            rec.Name = q.FieldByName(QStringLiteral("GNAME")).AsString();
            rec.Sign = q.FieldByName(QStringLiteral("GSIGN")).AsString();
            rec.StartDate = q.FieldByName(QStringLiteral("STARTDATE")).AsDateTime();
            rec.YearOffSet = q.FieldByName(QStringLiteral("YEAROFFSET")).AsInteger();
            GengoTable.append(rec);
        }
        q.Close();
        own.Commit();
    } catch (const std::exception& e) {
        // What was read so far stays; an empty table falls back to the built-in eras.
        qCWarning(lcDataModule) << "reading the era table stopped:" << e.what();
    }
    // The era specifiers of the date formats read the table loaded here.
    if (GengoTable.isEmpty())
        SetGengoTable();
    else
        InstallGengoEraResolver();
    // Filled last, when the table has its final content from either source.
    cxEditRepo_Combo_Gengo = textLines(GetGengoList(1));
}

// Takes the highest version: with rows 3,1,0 and 3,2,0 the descending order puts 3,2,0 first, and
// only that row is read. An empty table leaves the SystemDef fields as they were, and a database
// error goes to the caller.
void TDM::SetSystemDBVersion()
{
    platform::OwnTransaction own(IBTransactionDEF);
    TIBSQL q(&IBDatabaseDEF, &IBTransactionDEF);
    q.SQL.Add(QStringLiteral("SELECT MAJOR,MINOR1,MINOR2 FROM VERSION"));
    q.SQL.Add(QStringLiteral("ORDER BY MAJOR DESC,MINOR1 DESC,MINOR2 DESC"));
    q.ExecQuery();
    if (!q.Eof()) {
        SystemDef.SystemDBVerMajor = q.Fields(0).AsInteger();
        SystemDef.SystemDBVerMinor = q.Fields(1).AsInteger();
        SystemDef.SystemDBVerRev = q.Fields(2).AsInteger();
    }
    q.Close();
    own.Commit();
}

// ---------------------------------------------------------------------------
// Per-operator key values (STYLECOLOR), operator check, server clock
// ---------------------------------------------------------------------------

QString TDM::ZenkaiKeyValue(int32_t AOPCODE, const QString& AKey)
{
    // No row, an empty value and a failed read all give an empty string. Should several rows
    // match, the last one fetched wins.
    try {
        platform::OwnTransaction own(IBTransactionDEF);
        TIBSQL q(&IBDatabaseDEF, &IBTransactionDEF);
        q.SQL.Add(QStringLiteral("SELECT SSTR FROM STYLECOLOR"));
        q.SQL.Add(QStringLiteral("WHERE OPCODE=:OPCODE AND STYLENAME=:STYLENAME"));
        q.ParamByName(QStringLiteral("OPCODE")).SetAsInteger(AOPCODE);
        q.ParamByName(QStringLiteral("STYLENAME")).SetAsString(AKey);
        QString result;
        for (q.ExecQuery(); !q.Eof(); q.Next())
            result = q.Fields(0).AsString();
        q.Close();
        own.Commit();
        return result;
    } catch (const std::exception& e) {
        qCWarning(lcDataModule) << "reading a key value failed:" << e.what();
    }
    return QString();
}

// Writes the value of one operator's key, updating the row if the count finds one and inserting it
// otherwise. A failure is only logged, so the caller gets no sign of it.
void TDM::KeyValueHozon(int32_t AOPCODE, const QString& AKey, const QString& AValue)
{
    try {
        platform::OwnTransaction own(IBTransactionDEF);
        TIBSQL test(&IBDatabaseDEF, &IBTransactionDEF);
        test.SQL.Add(QStringLiteral("SELECT COUNT(OPCODE) AS RECCNT FROM STYLECOLOR"));
        test.SQL.Add(QStringLiteral("WHERE OPCODE=:OPCODE AND STYLENAME=:STYLENAME"));
        test.ParamByName(QStringLiteral("OPCODE")).SetAsInteger(AOPCODE);
        test.ParamByName(QStringLiteral("STYLENAME")).SetAsString(AKey);
        test.ExecQuery();
        const bool exists = !test.Eof() && test.Fields(0).AsInteger() != 0;
        test.Close();
        TIBSQL q(&IBDatabaseDEF, &IBTransactionDEF);
        if (exists) {
            // The key columns are set to the same values the WHERE clause looks for, so they do
            // not change. Naming them here gives both statements the same parameters, and the
            // binding below serves either.
            q.SQL.Add(QStringLiteral("UPDATE STYLECOLOR SET OPCODE=:OPCODE,STYLENAME=:STYLENAME,LINECOLOR1=:LINECOLOR1,"
                                     "LINECOLOR2=:LINECOLOR2,LINECOLOR3=:LINECOLOR3,LINECOLOR4=:LINECOLOR4,"
                                     "LINECOLOR5=:LINECOLOR5,NETCOLOR1=:NETCOLOR1,NETCOLOR2=:NETCOLOR2,SSTR=:SSTR"));
            q.SQL.Add(QStringLiteral("WHERE OPCODE=:OPCODE AND STYLENAME=:STYLENAME"));
        } else {
            q.SQL.Add(QStringLiteral("INSERT INTO STYLECOLOR(OPCODE,STYLENAME,LINECOLOR1,LINECOLOR2,LINECOLOR3,LINECOLOR4,"
                                     "LINECOLOR5,NETCOLOR1,NETCOLOR2,SSTR)"));
            q.SQL.Add(QStringLiteral("VALUES(:OPCODE,:STYLENAME,:LINECOLOR1,:LINECOLOR2,:LINECOLOR3,:LINECOLOR4,"
                                     ":LINECOLOR5,:NETCOLOR1,:NETCOLOR2,:SSTR)"));
        }
        q.ParamByName(QStringLiteral("OPCODE")).SetAsInteger(AOPCODE);
        q.ParamByName(QStringLiteral("STYLENAME")).SetAsString(AKey);
        // The colour columns get -1 on an update as well, so colours stored earlier in this row
        // are overwritten.
        for (const char* colour : {"LINECOLOR1", "LINECOLOR2", "LINECOLOR3", "LINECOLOR4", "LINECOLOR5", "NETCOLOR1",
                                   "NETCOLOR2"})
            q.ParamByName(QLatin1String(colour)).SetAsInteger(-1);
        q.ParamByName(QStringLiteral("SSTR")).SetAsString(AValue);
        q.ExecQuery();
        own.Commit();
    } catch (const std::exception& e) {
        qCWarning(lcDataModule) << "saving a key value failed:" << e.what();
    }
}

bool TDM::IsOpCode(int32_t AOPCODE, int32_t APassword)
{
    // The code packs the group above the last four digits: 30012 gives group 3 and number 30012 %
    // 30000 = 12, while 120005 gives group 12 and number 5.
    const int32_t group = AOPCODE / 10000;
    // A code below 10000 has no group part: the code is the operator number.
    const int32_t number = group == 0 ? AOPCODE : AOPCODE % (group * 10000);
    // The session fields are reset before the lookup. After a check that fails, OPCODE2 holds the
    // number that was tried, with level 0, no account right and no name.
    SystemDef.OPCODE2 = number;
    SystemDef.OPLevel = 0;
    SystemDef.OPAccount = false;
    SystemDef.OPNAME.clear();
    try {
        platform::OwnTransaction own(IBTransactionDEF);
        TIBSQL q(&IBDatabaseDEF, &IBTransactionDEF);
        q.SQL.Add(QStringLiteral("SELECT OPCODE,JOBLEVEL,PASWORD,JIMUSHO,OPNAME FROM OPERATOR"));
        q.SQL.Add(QStringLiteral("WHERE (GROUPID=:GROUPID) AND (OPCODE=:OPCODE)"));
        q.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(group);
        q.ParamByName(QStringLiteral("OPCODE")).SetAsInteger(number);
        q.ExecQuery();
        bool result = false;
        if (!q.Eof()) {
            bool numeric = false;
            const int32_t stored = q.FieldByName(QStringLiteral("PASWORD")).AsString().trimmed().toInt(&numeric);
            if (APassword == 0 || (numeric && stored == APassword)) {
                SystemDef.OPLevel = q.FieldByName(QStringLiteral("JOBLEVEL")).AsInteger();
                SystemDef.OPAccount = q.FieldByName(QStringLiteral("JIMUSHO")).AsInteger() == 1;
                SystemDef.OPNAME = q.FieldByName(QStringLiteral("OPNAME")).AsString();
                result = true;
            }
        }
        q.Close();
        own.Commit();
        return result;
    } catch (const std::exception& e) {
        qCWarning(lcDataModule) << "checking an operator failed:" << e.what();
    }
    return false;
}

// Only the client-server type asks the server, so that its stations share one clock. The others
// use the local time, which also stands in when the query gives no row.
TDateTime TDM::GetDBServerNow()
{
    TDateTime result = TDateTime::now();
    if (AppType != nvatCS)
        return result;
    platform::OwnTransaction own(IBTransactionDAT);
    TIBQuery q(&IBDatabaseDAT, &IBTransactionDAT);
    // The table only supplies the single row that the time is selected from; none of its own
    // columns is returned.
    q.SQL.Add(QStringLiteral("SELECT CAST('NOW' AS TIMESTAMP) SYSDATE FROM ACCDEF1"));
    q.SQL.Add(QStringLiteral("WHERE REC=1"));
    q.Open();
    if (!q.Eof())
        result = q.Fields(0).AsDateTime();
    q.Close();
    own.Commit();
    return result;
}

// ---------------------------------------------------------------------------
// Deferred actions
// ---------------------------------------------------------------------------

std::unique_ptr<QTimer> TDM::makeTimer(TDM* dm, void (TDM::*slot)())
{
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(100);
    timer->setSingleShot(true);
    // The timer owns this connection, and the lambda keeps dm as a plain pointer, so the timer
    // must not outlive the data module.
    QObject::connect(timer.get(), &QTimer::timeout, [dm, slot] { (dm->*slot)(); });
    return timer;
}

// Holds one form at a time: another call within the 100 ms replaces it and starts the wait again.
// A null form clears the target, and a timer already running then finds nothing to close.
void TDM::SetTimerFormClose(QObject* AForm)
{
    FFormCloseTarget = AForm;
    if (AForm)
        FTimerFormClose->start();
}

void TDM::TimerFormCloseTimer()
{
    FTimerFormClose->stop();
    // The target is taken out before it is used, so the member is free for the next request.
    QPointer<QObject> form = FFormCloseTarget;
    FFormCloseTarget.clear();
    // A form destroyed in the meantime is simply gone; the close itself runs
    // from the event loop, after the code that refused the show has returned.
    if (form)
        QMetaObject::invokeMethod(form.data(), "close", Qt::QueuedConnection);
}

// Keeps a single request. A second call before the timer fires replaces all three parts and
// restarts the wait, so only the later module is started.
void TDM::SetTimerSyoriKidou(const QString& AID, int32_t AFormStyle, const QString& AOption)
{
    FSyoriID = AID;
    FSyoriFormStyle = AFormStyle;
    FSyoriOption = AOption;
    if (!AID.isEmpty())
        FTimerSyoriKidou->start();
}

void TDM::TimerSyoriKidouTimer()
{
    FTimerSyoriKidou->stop();
    // The request is copied and cleared before the module runs. The module may ask for another one
    // by SetTimerSyoriKidou, and clearing afterwards would wipe that new request.
    const QString id = FSyoriID;
    const int32_t style = FSyoriFormStyle;
    const QString option = FSyoriOption;
    FSyoriID.clear();
    FSyoriFormStyle = 0;
    FSyoriOption.clear();
    if (ModuleRunProc)
        ModuleRunProc(id, style, option);
    else
        qCWarning(lcDataModule).noquote() << "no module runner installed; module" << id << "not started";
}

// ---------------------------------------------------------------------------
// key=value extra fields
// ---------------------------------------------------------------------------

QString TDM::GetExField_Value(const QString& AExField, const QString& AKey)
{
    const QStringList lines = textLines(AExField);
    const qsizetype i = indexOfName(lines, AKey);
    // Everything after the first "=" is the value, so "K=a=b" gives "a=b" for K. A missing key and
    // a key with an empty value both give an empty string.
    return i < 0 ? QString() : lines[i].mid(lines[i].indexOf(QLatin1Char('=')) + 1);
}

// Removes the first line with the key and appends the new one, so a changed key moves to the end:
// setting A to 3 in the lines A=1 and B=2 gives B=2, A=3. The key must not contain "=" and the
// value no line break, or the pair cannot be read back whole.
void TDM::SetExField_Value(QString& AExField, const QString& AKey, const QString& AValue)
{
    QStringList lines = textLines(AExField);
    const qsizetype i = indexOfName(lines, AKey);
    if (i >= 0)
        lines.removeAt(i);
    lines << AKey + QLatin1Char('=') + AValue;
    AExField = joinLines(lines);
}

// Removes only the first line with the key. The text is rebuilt even when the key is absent, which
// turns all its line ends into CR LF.
void TDM::DeleteExField_Key(QString& AExField, const QString& AKey)
{
    QStringList lines = textLines(AExField);
    const qsizetype i = indexOfName(lines, AKey);
    if (i >= 0)
        lines.removeAt(i);
    AExField = joinLines(lines);
}

// ---------------------------------------------------------------------------
// Cloud share, access kind, operation information
// ---------------------------------------------------------------------------

bool TDM::IsCloudShare(const TACCINF& AACCINF, bool ACorvik_StartControl) const
{
    // The general permission is asked first, and the data set can only narrow it: GassanDataKbn
    // must be 0 and CLOUD_LINE must not be.
    return IsCloudShare(ACorvik_StartControl) && AACCINF.GassanDataKbn == 0 && AACCINF.CLOUD_LINE != 0;
}

// A single match is enough for 1: AppKind 1 or 2, or the data set's Read_Only flag at 1. Otherwise
// the result is 0.
int32_t TDM::GetDataAccessKbn() const
{
    return (AppKind == 1 || AppKind == 2 || AccInf.Read_Only == 1) ? 1 : 0;
}

// True means the caller may go on. The database is asked only for AType 1 in the two shared
// application types.
bool TDM::IsOpenLimitDialog_ConnectData(int32_t AType)
{
    if (AType != 1 || (AppType != nvatCS && AppType != nvatSBC))
        return true;
    try {
        platform::OwnTransaction own(IBTransactionDAT);
        TIBQuery q(&IBDatabaseDAT, &IBTransactionDAT);
        q.SQL.Add(QStringLiteral("SELECT COUNT(OPCODE) AS RECCNT FROM OPINF"));
        // Rows of the session's own operator code do not count, so an operator is not held up by
        // the job they are running themselves.
        q.SQL.Add(QStringLiteral("WHERE (OPCODE<>:OPCODE) AND ((JOBNAME=:JOBNAME1)OR(JOBNAME=:JOBNAME2))"));
        q.ParamByName(QStringLiteral("OPCODE")).SetAsInteger(SystemDef.OPCODE);
        q.ParamByName(QStringLiteral("JOBNAME1")).SetAsString(QStringLiteral("翌年度更新"));
        q.ParamByName(QStringLiteral("JOBNAME2")).SetAsString(QStringLiteral("繰越残高調整"));
        q.Open();
        const int32_t count = q.Eof() ? 0 : q.Fields(0).AsInteger();
        q.Close();
        own.Commit();
        return count <= 0;
    } catch (const std::exception& e) {
        qCWarning(lcDataModule) << "reading the operation information failed:" << e.what();
    }
    // A failed read is logged and answers like an empty table.
    return true;
}

// Empties OPINF for all operators, not just the current one. The result is true whenever the
// method returns, because a failure leaves it as an exception.
bool TDM::DeleteOpInf()
{
    platform::OwnTransaction own(IBTransactionDAT);
    TIBSQL q(&IBDatabaseDAT, &IBTransactionDAT);
    q.SQL.Add(QStringLiteral("DELETE FROM OPINF"));
    q.ExecQuery();
    q.Close();
    own.Commit();
    return true;
}

// ---------------------------------------------------------------------------
// Data folder to data-list record
// ---------------------------------------------------------------------------

void TDM::LocalPathToDataDirName(const QString& ALocalPath, QString& ADirName, QString& AChildDirName)
{
    fnDataFolderNames(ALocalPath, ADirName, AChildDirName);
}

// 0 in ARec means that no record was found. The child record is only ever set for the stand-alone
// type, whose numbers come from the folder path itself; the other types look the path up in
// DATALIST and leave AChildRec at 0.
void TDM::LocalPathToDataListRecNo(const QString& ALocalPath, int32_t& ARec, int32_t& AChildRec)
{
    ARec = 0;
    AChildRec = 0;
    if (ALocalPath.trimmed().isEmpty())
        return;
    if (AppType == nvatSA) {
        ARec = fnDataFolderSlot(ALocalPath, &AChildRec);
        return;
    }
    try {
        platform::OwnTransaction own(IBTransactionDEF);
        TIBSQL q(&IBDatabaseDEF, &IBTransactionDEF);
        q.SQL.Add(QStringLiteral("SELECT REC FROM DATALIST"));
        // Both sides are put in upper case, so the path is found whatever case it was stored in.
        // The search stays within the session's group.
        q.SQL.Add(QStringLiteral("WHERE (GROUPID=:GROUPID) AND (UPPER(PASNAME)=:PASNAME)"));
        q.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(SystemDef.GROUPID);
        q.ParamByName(QStringLiteral("PASNAME")).SetAsString(ALocalPath.toUpper());
        for (q.ExecQuery(); !q.Eof(); q.Next())
            ARec = q.Fields(0).AsInteger();
        q.Close();
        own.Commit();
    } catch (const std::exception& e) {
        qCWarning(lcDataModule) << "looking up a data-list record failed:" << e.what();
    }
}
