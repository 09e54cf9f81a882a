#include "datasets/uAccBackupRestore.h"
#include "database/DataModuleBackup.h"

#include "platform/core/CrashPoint.h"
#include "platform/core/FileAccess.h"

#include "common/uAccDbError.h"
#include "common/uAccDbLink.h"
#include "common/uAccEndRequest.h"
#include "common/uAccError.h"
#include "common/uAccFunction2.h"
#include "common/uAccGassanMark.h"
#include "common/uAccMessage.h"
#include "common/z5AppInfo.h"
#include "database/DataModule.h"
#include "datasets/core/uAccClasses.h"
#include "datasets/core/z5ComMyNumber.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBError.h"
#include "platform/db/IBQuery.h"
#include "platform/db/IBServices.h"
#include "platform/db/IBSQL.h"
#include "platform/os/Process.h"
#include "ui/xBackgroundWork.h"
#include "platform/db/DatabaseHold.h"
#include "platform/db/FbServerAddress.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

Q_LOGGING_CATEGORY(lcBackup, "nv.datasets.backup")

namespace {

const QString SaveStopped = QStringLiteral("データベースの保存処理を中止しました。");
const QString RestoreStopped = QStringLiteral("データベースの復元処理を中止しました。");
const QString NotOurData = QStringLiteral("指定されたファイルはFenmor財務用のデータではありません。");
const QString ScratchSuffix = QStringLiteral(".restoring");
const QString FileManFileName = QStringLiteral("fmfileman.fdb");
const QString TransferFailed = QStringLiteral("バックアップファイルの転送処理（fmfileman.fdb）に失敗しました。");

// A path of the server's own form keeps its separator ("\" for a Windows
// server's folder, else "/").
QString joinServerPath(const QString& folder, const QString& file)
{
    const bool backslash = folder.contains(QLatin1Char('\\')) && !folder.contains(QLatin1Char('/'));
    QString f = folder;
    while (f.size() > 1 && (f.endsWith(QLatin1Char('/')) || f.endsWith(QLatin1Char('\\'))))
        f.chop(1);
    return f + (backslash ? QLatin1Char('\\') : QLatin1Char('/')) + file;
}

QString folderOf(const QString& path)
{
    const qsizetype i = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return i <= 0 ? QString() : path.left(i);
}

// The new file takes the rights and group of the one it replaces.
bool renameOver(const QString& from, const QString& to) { return platform::PlaceOver(from, to); }

// The personal-number settings and log of a data set on a connection of the
// worker's own.
struct OwnDataSet {
    TIBDatabase db;
    TIBTransaction tr;

    OwnDataSet(const QString& attachName)
    {
        db.DatabaseName = attachName;
        const QString user = SystemDef.IBUSER.isEmpty() ? QStringLiteral("SYSDBA") : SystemDef.IBUSER;
        db.Params << QStringLiteral("user_name=") + user << QStringLiteral("password=") + SystemDef.PASWORD
                  << QStringLiteral("lc_ctype=UTF8");
        tr.SetDefaultDatabase(&db);
        tr.Params = {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
    }
    ~OwnDataSet()
    {
        try {
            if (tr.Active())
                tr.Rollback();
            if (db.Connected())
                db.Close();
        } catch (const EIBError& e) {
            qCWarning(lcBackup) << "closing a worker connection failed:" << e.Message();
        }
    }
};

// Clears the personal-number settings of the data set on `conn` and records
// the take-out in its log, as the saved copy must show it.
void clearMyNumbers(OwnDataSet& d, const QString& procName)
{
    d.db.Open();
    platform::OwnTransaction own(d.tr);
    TIBQuery q(&d.db, &d.tr);
    q.SQL.SetText(QStringLiteral("UPDATE OR INSERT INTO ACCREG(AGROUP,ACODE,ATYPE,ATEXT) VALUES(:AGROUP,:ACODE,:ATYPE,:ATEXT)\nMATCHING (AGROUP,ACODE)"));
    q.ParamByName(QStringLiteral("AGROUP")).SetAsString(QStringLiteral("基本設定"));
    q.ParamByName(QStringLiteral("ACODE")).SetAsString(QStringLiteral("＃USE"));
    q.ParamByName(QStringLiteral("ATYPE")).SetAsString(QStringLiteral("整数"));
    q.ParamByName(QStringLiteral("ATEXT")).SetAsString(QStringLiteral("0"));
    q.ExecSQL();
    q.SQL.SetText(QStringLiteral("DELETE FROM ACCREG WHERE AGROUP=:AGROUP AND ACODE IN (:K1,:K2)"));
    q.ParamByName(QStringLiteral("AGROUP")).SetAsString(QStringLiteral("基本設定"));
    q.ParamByName(QStringLiteral("K1")).SetAsString(QStringLiteral("＃KEY"));
    q.ParamByName(QStringLiteral("K2")).SetAsString(QStringLiteral("＃VALUE"));
    q.ExecSQL();
    TMyNumberIO io(d.db, d.tr);
    TMyNumberLogRec rec;
    io.InitLogRecord(rec, nvlsDelete, procName);
    rec.Hizuke = TDateTime::now();
    q.SQL.SetText(QStringLiteral("INSERT INTO MYNUMBER_LOG(FHIZUKE,FSERIAL,FOPCODE,FOPNAME,FHOST,FSTATE,FPROCNAME,FCOMMENT)\n"
                                 "VALUES(:FHIZUKE,:FSERIAL,:FOPCODE,:FOPNAME,:FHOST,:FSTATE,:FPROCNAME,:FCOMMENT)"));
    q.ParamByName(QStringLiteral("FHIZUKE")).SetAsDateTime(rec.Hizuke);
    q.ParamByName(QStringLiteral("FSERIAL")).SetAsString(rec.SerialNo);
    q.ParamByName(QStringLiteral("FOPCODE")).SetAsString(rec.OpCode);
    q.ParamByName(QStringLiteral("FOPNAME")).SetAsString(rec.OpName);
    q.ParamByName(QStringLiteral("FHOST")).SetAsString(rec.HostName);
    q.ParamByName(QStringLiteral("FSTATE")).SetAsInteger(rec.State);
    q.ParamByName(QStringLiteral("FPROCNAME")).SetAsString(rec.ProcName);
    q.ParamByName(QStringLiteral("FCOMMENT")).SetAsString(rec.Comment);
    q.ExecSQL();
    own.Commit();
    d.db.Close();
}

} // namespace

TBackupRestoreThread::TBackupRestoreThread()
{
    SenderName = AppInfo.AppTitle;
}

bool TBackupRestoreThread::local() const
{
    return !fnThroughServer(AppType, ServerName);
}

// Whether the database file is there (on a server asked through the data
// module's file routine; taken as there when no data module can ask).
bool TBackupRestoreThread::databaseExists(const QString& path) const
{
    if (local())
        return QFileInfo::exists(path);
    return !DM || DM->AccFileExists(path, AppType);
}

void TBackupRestoreThread::fail(const char* proc, const char* no, const QString& m1, const QString& m2)
{
    FResult = false;
    FErrInfomation.ErrResult = true;
    FErrInfomation.ErrProc = QString::fromLatin1(proc);
    FErrInfomation.ErrNo = QString::fromLatin1(no);
    FErrInfomation.ErrMessage1 = m1;
    FErrInfomation.ErrMessage2 = m2;
}

namespace {

platform::ServiceConnection serviceConnection(bool isLocal, const QString& server)
{
    platform::ServiceConnection conn;
    if (!SystemDef.IBUSER.isEmpty())
        conn.user = SystemDef.IBUSER;
    conn.password = SystemDef.PASWORD;
    if (!isLocal) {
        const auto address = platform::FbServerAddress::parse(server, FbPort);
        conn.host = address.host;
        conn.port = address.port;
    }
    return conn;
}

QString attachName(bool isLocal, const QString& server, const QString& path)
{
    return isLocal ? path : platform::FbServerAddress::parse(server, FbPort).attachName(path);
}

bool isClientData(const QString& name)
{
    return !DataFileName.isEmpty() && name.contains(DataFileName, Qt::CaseInsensitive);
}

bool isOurDatabase(const QString& name)
{
    return isClientData(name) || (!DataDefFileName.isEmpty() && name.contains(DataDefFileName, Qt::CaseInsensitive));
}

} // namespace

// The engine work goes the data module's one road of backups and restores;
// this worker adds its own staging around it (the work file, the information
// block, the placing in Finish).
bool TBackupRestoreThread::runBackup(const QString& database, const QString& file)
{
    try {
        fnFdbBackupFile(TFdbRoad{serviceConnection(local(), ServerName), FUseGBak, {}}, database, file);
        return true;
    } catch (const std::exception& e) {
        qCWarning(lcBackup).noquote() << "backup of" << database << "failed:" << QString::fromUtf8(e.what());
        noteLoss(e);
        FCause = fnUserErrorText(e);
        return false;
    }
}

bool TBackupRestoreThread::runRestore(const QString& file, const QString& target)
{
    try {
        fnFdbRestoreFile(TFdbRoad{serviceConnection(local(), ServerName), FUseGBak, {}}, file, target, RestoreIndex);
        return true;
    } catch (const std::exception& e) {
        qCWarning(lcBackup).noquote() << "restore into" << target << "failed:" << QString::fromUtf8(e.what());
        noteLoss(e);
        FCause = fnUserErrorText(e);
        return false;
    }
}

bool TBackupRestoreThread::openFileMan()
{
    FFileMan.reset();
    if (local())
        return false;
    if (SystemDef.SERVER_TEMP.trimmed().isEmpty()) {
        // Without the server's temp folder there is no place for the file.
        qCInfo(lcBackup) << "no server temp folder set: gbak does the work";
        return false;
    }
    auto d = std::make_shared<OwnDataSet>(attachName(false, ServerName, joinServerPath(SystemDef.IBPATHDEF, FileManFileName)));
    try {
        d->db.Open();
    } catch (const std::exception& e) {
        // A server without the file-manager database: gbak does the work.
        qCInfo(lcBackup).noquote() << "no file-manager database on" << ServerName << ":" << QString::fromLocal8Bit(e.what());
        return false;
    }
    FFileMan = d;
    return true;
}

QString TBackupRestoreThread::serverTempFile() const
{
    QString name = DataBackupFileName;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    return joinServerPath(SystemDef.SERVER_TEMP, name + QLatin1Char('.') + QString::number(SystemDef.OPCODE));
}

QString TBackupRestoreThread::transferKey() const
{
    return QStringLiteral("FMZ_%1").arg(SystemDef.OPCODE);
}

namespace {

void deleteTransferRow(TIBSQL& q, const QString& key)
{
    q.SQL.SetText(QStringLiteral("DELETE FROM FILETRANS\nWHERE CONTENT_ID=:CONTENT_ID"));
    q.ParamByName(QStringLiteral("CONTENT_ID")).SetAsString(key);
    q.ExecQuery();
}

QString transferDetails(const QString& stopped, const EIBError* ib, const QString& message)
{
    QString text = stopped + QStringLiteral("\r[詳細]\r");
    if (ib)
        text += QStringLiteral("IBエラー: %1\r").arg(ib->IBErrorCode());
    return text + message;
}

} // namespace

// The server wrote the backup into `serverFile`; its bytes come over through
// a FILETRANS row into `clientFile`, which is created here (never over an
// existing file).
bool TBackupRestoreThread::fetchFromServer(const QString& serverFile, const QString& clientFile)
{
    auto* d = static_cast<OwnDataSet*>(FFileMan.get());
    const QString key = transferKey();
    try {
        platform::OwnTransaction own(d->tr);
        TIBSQL q(&d->db, &d->tr);
        deleteTransferRow(q, key);
        q.SQL.SetText(QStringLiteral("INSERT INTO FILETRANS(CONTENT_ID,CONTENT)\nVALUES(:CONTENT_ID,SP_FILETOBLOB(:FILEPATH))"));
        q.ParamByName(QStringLiteral("CONTENT_ID")).SetAsString(key);
        q.ParamByName(QStringLiteral("FILEPATH")).SetAsString(serverFile);
        q.ExecQuery();
        own.Checkpoint();
        q.SQL.SetText(QStringLiteral("SELECT CONTENT_ID,CONTENT FROM FILETRANS\nWHERE CONTENT_ID=:CONTENT_ID"));
        q.ParamByName(QStringLiteral("CONTENT_ID")).SetAsString(key);
        q.ExecQuery();
        QByteArray bytes;
        if (!q.Eof())
            bytes = q.FieldByName(QStringLiteral("CONTENT")).AsBytes();
        q.Close();
        bool ok = !bytes.isEmpty();
        if (ok) {
            QFile out(clientFile);
            if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                throw EFileAccessError(QStringLiteral("TBackupRestoreThread.fetchFromServer"), clientFile,
                                       QStringLiteral("cannot create %1: %2").arg(clientFile, out.errorString()));
            // A save brought here is nobody else's, whatever the umask.
            platform::GiveNewAccess(static_cast<int>(out.handle()));
            for (qsizetype at = 0; ok && at < bytes.size(); at += 1 << 20)
                ok = out.write(bytes.constData() + at, std::min<qsizetype>(1 << 20, bytes.size() - at)) >= 0;
            ok = out.flush() && ok;
            out.close();
            if (!ok) {
                QFile::remove(clientFile);
                throw EFileAccessError(QStringLiteral("TBackupRestoreThread.fetchFromServer"), clientFile,
                                       QStringLiteral("cannot write %1").arg(clientFile));
            }
        }
        deleteTransferRow(q, key);
        own.Commit();
        return ok;
    } catch (const EIBError& e) {
        qCWarning(lcBackup).noquote() << "fetching" << serverFile << "through FILETRANS failed:" << e.Message();
        fail("BackupDatabase", "102", TransferFailed, transferDetails(SaveStopped, &e, e.Message()));
    } catch (const std::exception& e) {
        const QString message = QString::fromLocal8Bit(e.what());
        qCWarning(lcBackup).noquote() << "fetching" << serverFile << "through FILETRANS failed:" << message;
        fail("BackupDatabase", "102", TransferFailed, transferDetails(SaveStopped, nullptr, message));
    }
    return false;
}

// The backup file goes through a FILETRANS row to the server, which writes it
// into `serverFile` (complete or not at all).
bool TBackupRestoreThread::sendToServer(const QString& clientFile, const QString& serverFile)
{
    auto* d = static_cast<OwnDataSet*>(FFileMan.get());
    const QString key = transferKey();
    try {
        QFile in(clientFile);
        if (!in.open(QIODevice::ReadOnly))
            throw EFileAccessError(QStringLiteral("TBackupRestoreThread.sendToServer"), clientFile,
                                   QStringLiteral("cannot read %1: %2").arg(clientFile, in.errorString()));
        const QByteArray bytes = in.readAll();
        in.close();
        platform::OwnTransaction own(d->tr);
        TIBSQL q(&d->db, &d->tr);
        deleteTransferRow(q, key);
        q.SQL.SetText(QStringLiteral("INSERT INTO FILETRANS(CONTENT_ID,CONTENT)\nVALUES(:CONTENT_ID,:CONTENT)"));
        q.ParamByName(QStringLiteral("CONTENT_ID")).SetAsString(key);
        q.ParamByName(QStringLiteral("CONTENT")).SetAsBlob(bytes);
        q.ExecQuery();
        own.Checkpoint();
        q.SQL.SetText(QStringLiteral("SELECT CONTENT_ID,SP_BLOBTOFILE(:FILEPATH, CONTENT) AS CONTENT FROM FILETRANS\n"
                                     "WHERE CONTENT_ID=:CONTENT_ID"));
        q.ParamByName(QStringLiteral("FILEPATH")).SetAsString(serverFile);
        q.ParamByName(QStringLiteral("CONTENT_ID")).SetAsString(key);
        q.ExecQuery();
        const bool written = !q.Eof();
        q.Close();
        deleteTransferRow(q, key);
        own.Commit();
        if (!written)
            throw EAccError(QStringLiteral("TBackupRestoreThread.sendToServer"), QStringLiteral("the transfer row was not there to write"));
        return true;
    } catch (const EIBError& e) {
        qCWarning(lcBackup).noquote() << "sending" << clientFile << "through FILETRANS failed:" << e.Message();
    } catch (const std::exception& e) {
        qCWarning(lcBackup).noquote() << "sending" << clientFile << "through FILETRANS failed:" << e.what();
    }
    fail("RestoreDatabase", "203", TransferFailed, RestoreStopped);
    return false;
}

bool TBackupRestoreThread::Prepare()
{
    FResult = false;
    FErrInfomation = TErrInfomation{};
    FMyNumberLogKbn = 0;
    FStop = false;
    FPrepared = true;
    FTerminated = false;
    const bool client = DataBaseType == 1;
    if (ProcType == 0 && client) {
        if (Inf_UseMyNumberKbn == 0) {
            MyNumberLogAdd = false;
        } else {
            FResult = true;
            if (!MyNumberKakunin) {
                FMyNumberLogKbn = nvlsHozon;
            } else if (SystemDef.OPMyNumberAdm) {
                if (fnMessageDlg(QStringLiteral("保存データにマイナンバー情報を含めますか？"), mtConfirmation, mbYesNo) == mrYes) {
                    FMyNumberLogKbn = nvlsHozon;
                    QString password;
                    // Why the password cannot be asked for, in words: the
                    // refusal says it and names the save without the numbers.
                    QString problem;
                    try {
                        OwnDataSet d(attachName(local(), ServerName, DataBaseName));
                        d.db.Open();
                        TMyNumberIO io(d.db, d.tr);
                        if (io.GetMyNumberInfo(SenderName, QString())) {
                            password = io.MyNumberPassword();
                            problem = io.MyNumberPasswordProblem();
                        } else {
                            problem = QStringLiteral("マイナンバー情報を読み取ることができませんでした。");
                        }
                    } catch (const std::exception& e) {
                        qCWarning(lcBackup) << "reading the personal-number settings failed:" << e.what();
                        problem = QStringLiteral("マイナンバー情報を読み取ることができませんでした。");
                    }
                    FResult = problem.isEmpty() && fnMyNumberPasswordCheck(password);
                    if (!FResult)
                        fail("BackupDatabase", "100", SaveStopped, problem);
                } else {
                    MyNumberClear = true;
                }
            } else {
                fnMessageDlg(QStringLiteral("保存データにマイナンバー情報は含まれません。"), mtInformation, mbOK);
                MyNumberClear = true;
            }
            if (!FResult) {
                FStop = true;
                return false;
            }
        }
        if (MyNumberLogAdd && FMyNumberLogKbn == nvlsHozon) {
            try {
                OwnDataSet d(attachName(local(), ServerName, DataBaseName));
                d.db.Open();
                TMyNumberIO io(d.db, d.tr);
                TMyNumberLogRec rec;
                io.InitLogRecord(rec, nvlsHozon, SenderName);
                io.AddLog(rec);
            } catch (const std::exception& e) {
                qCWarning(lcBackup) << "the personal-number log of the save was not written:" << e.what();
            }
        }
    }
    if (ProcType == 1 && client && databaseExists(DataBaseName)) {
        int32_t use = 0;
        try {
            auto d = std::make_shared<OwnDataSet>(attachName(local(), ServerName, DataBaseName));
            d->db.Open();
            auto io = std::make_shared<TMyNumberIO>(d->db, d->tr);
            io->GetMyNumberInfo(SenderName, QString());
            use = io->MyNumberUseKbn();
            if (Inf_UseMyNumberKbn == 1 && io->ExecuteLog(0)) {
                // The log of the data set being replaced comes back after the restore.
                d->db.Close();
                FKeptLogConnection = d;
                FKeptLog = io;
            }
        } catch (const std::exception& e) {
            qCWarning(lcBackup) << "reading the personal-number settings of the target failed:" << e.what();
        }
        if (use == 1 && Inf_UseMyNumberKbn == 0) {
            fail("RestoreDatabase", "200", QStringLiteral("マイナンバー情報を管理しているデータへの復元はおこなえません。"),
                 RestoreStopped);
            FStop = true;
            return false;
        }
        if (Inf_UseMyNumberKbn == 1)
            FMyNumberLogKbn = nvlsFukugen;
    }
    if (ToolType == nvttGBak && !local() && (ProcType == 0 || ProcType == 1) && DM && !SystemDef.SERVER_TEMP.isEmpty()) {
        // The server's temp folder receives the file of a file-manager transfer.
        if (!DM->AccDirectoryExists(SystemDef.SERVER_TEMP, AppType))
            DM->AccMakeDirectory(SystemDef.SERVER_TEMP, AppType);
    }
    if ((ProcType == 1 || ProcType == 3) && !FromHeldCopy) {
        if (DataInfoHooks.AccDatInConnection && databaseExists(DataBaseName)
            && DataInfoHooks.AccDatInConnection(isClientData(DataBaseName) ? 1 : 0, ServerName, folderOf(DataBaseName), false)) {
            fail(ProcType == 1 ? "RestoreDatabase" : "RebuildDatabase", "202",
                 QStringLiteral("このデータは他のオペレータが使用中のため復元処理を行うことが出来ません。"), RestoreStopped);
            FStop = true;
            return false;
        }
    }
    FResult = false;
    return true;
}

void TBackupRestoreThread::Work(const TBackupProgressSink& sink)
{
    if (!FPrepared)
        Prepare();
    FUseGBak = ToolType == nvttGBak;
    FFileMan.reset();
    FCause.clear();
    FLoss.reset();
    // Once the program has said it ends (a lost connection told, an end
    // request) nothing new starts against the server.
    if (!FStop && fnProgramEnding()) {
        qCWarning(lcBackup) << "the program ends: the backup worker does not start";
        FStop = true;
        FResult = false;
        FErrInfomation.ErrResult = true;
    }
    try {
        if (!FStop && !markRun())
            FStop = true;
        if (!FStop) {
            switch (ProcType) {
            case 0:
                backupDatabase(sink);
                break;
            case 1:
                restoreDatabase(sink);
                break;
            case 2:
            case 3:
                copyDatabase(sink);
                break;
            default:
                break;
            }
            if (ProcType >= 0 && ProcType <= 3 && !FErrInfomation.ErrResult)
                FErrInfomation.ErrResult = !FResult;
        }
    } catch (const std::exception& e) {
        qCWarning(lcBackup) << "the backup worker failed:" << e.what();
        noteLoss(e);
        FResult = false;
        FErrInfomation.ErrResult = true;
    }
    FFileMan.reset();
    FTerminated = true;
}

QString TBackupRestoreThread::scratchBase() const
{
    // Only a data set's own file is looked at for a stopped run's scratch
    // file (a rebuild's safety copy or a work folder goes with its run).
    const auto dataSet = [](const QString& path) {
        const QString name = path.mid(std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1);
        return name.compare(DataFileName, Qt::CaseInsensitive) == 0 ? path : QString();
    };
    if (local())
        return QString();
    switch (ProcType) {
    case 0:
        return DataBaseType == 1 && MyNumberClear ? dataSet(DataBaseName) : QString();
    case 1:
    case 3:
        return dataSet(DataBaseName);
    case 2:
        return dataSet(RecvDataBaseName);
    default:
        return QString();
    }
}

// A run that makes a scratch file beside a server's database marks itself
// there, so that the next look removes what a run stopped by a lost
// connection left, and never what a live run is making. Another run that
// marks the same database makes the same scratch file: this one stops.
bool TBackupRestoreThread::markRun()
{
    FRunMark.reset();
    const QString base = scratchBase();
    if (base.isEmpty() || RunMarked)
        return true;
    auto mark = std::make_shared<platform::RunMark>();
    const QString user = SystemDef.IBUSER.isEmpty() ? QStringLiteral("SYSDBA") : SystemDef.IBUSER;
    const platform::RunMark::Outcome outcome =
        mark->Take(attachName(false, ServerName, base), {QStringLiteral("user_name=") + user, QStringLiteral("password=") + SystemDef.PASWORD});
    if (outcome == platform::RunMark::Outcome::Busy) {
        qCWarning(lcBackup).noquote() << "another run works on" << base;
        if (ProcType == 0)
            fail("BackupDatabase", "104", QStringLiteral("このデータは他のオペレータが処理中のため保存処理を行うことが出来ません。"), SaveStopped);
        else
            fail(ProcType == 1 ? "RestoreDatabase" : "RebuildDatabase", "202",
                 QStringLiteral("このデータは他のオペレータが処理中のため復元処理を行うことが出来ません。"), RestoreStopped);
        return false;
    }
    FRunMark = std::move(mark);
    return true;
}

void TBackupRestoreThread::backupDatabase(const TBackupProgressSink& sink)
{
    if (!isOurDatabase(DataBaseName)) {
        fail("BackupDatabase", "101", NotOurData, SaveStopped);
        return;
    }
    const bool client = DataBaseType == 1 && isClientData(DataBaseName);
    const int32_t useBefore = Inf_UseMyNumberKbn;
    // On a server with the file-manager database its own service writes the
    // backup into the server's temp folder, and the bytes come over after.
    const bool viaFileMan = ToolType == nvttGBak && openFileMan();
    if (viaFileMan)
        FUseGBak = false;
    // A save that lands on this machine goes to a temporary file first, so a
    // file of the same name survives a failed save.
    const bool here = local() || FUseGBak || viaFileMan;
    const QString target = here ? FileName + QStringLiteral(".part") : FileName;
    if (here)
        QFile::remove(target);
    const QString produced = viaFileMan ? serverTempFile() : target;
    if (sink)
        sink(QStringLiteral("データベースを保存しています。"));
    bool ok = runBackup(DataBaseName, produced);
    platform::crashPoint("save.backed-up");
    if (ok && client && MyNumberClear) {
        // The numbers are taken out of a scratch copy, never the live data set.
        const QString scratch = local() ? FileName + QStringLiteral(".mynumber") + ScratchSuffix
                                        : DataBaseName + QStringLiteral(".mynumber") + ScratchSuffix;
        ok = runRestore(produced, scratch);
        if (ok) {
            try {
                OwnDataSet d(attachName(local(), ServerName, scratch));
                clearMyNumbers(d, SenderName + QStringLiteral("＞データ保存"));
                ok = runBackup(scratch, produced);
                d.db.Open();
                d.db.DropDatabase();
            } catch (const std::exception& e) {
                qCWarning(lcBackup) << "taking the personal numbers out of the copy failed:" << e.what();
                ok = false;
            }
        }
        if (local())
            QFile::remove(scratch);
        Inf_UseMyNumberKbn = 0;
    }
    if (ok && viaFileMan) {
        if (sink)
            sink(QStringLiteral("バックアップファイルを転送しています。"));
        ok = fetchFromServer(produced, target);
    }
    // The information block goes into the work file before it takes the
    // saved file's name (rename() replaces an older file in one step): a
    // save killed at any moment leaves the older file or the new one whole.
    // A block that cannot be written (a full disk) fails the save as any
    // other step does: the work file goes and the older file stays.
    const auto addBlock = [this](const QString& file) {
        try {
            AddZaimuInfToBackupFile(file);
            return true;
        } catch (const std::exception& e) {
            qCWarning(lcBackup) << "the information block cannot be added:" << e.what();
            return false;
        }
    };
    if (ok && here && AddZaimuInf)
        ok = addBlock(target);
    if (ok && here) {
        platform::crashPoint("save.before-place");
        ok = renameOver(target, FileName);
        platform::crashPoint("save.placed");
    }
    if (!ok && here)
        QFile::remove(target);
    if (ok && AddZaimuInf && !here)
        ok = addBlock(FileName);
    FResult = ok;
    if (!FResult && !FErrInfomation.ErrResult) {
        fail("BackupDatabase", "100", QStringLiteral("データベースの保存に失敗しました。"), SaveStopped);
    }
    if (client && MyNumberClear)
        Inf_UseMyNumberKbn = useBefore;
}

// A save of a distributed child that carries no identity (made before
// children carried one) gets the identity of what it holds before it takes
// its place, so that the consolidation knows it, and every copy made of it
// from here on, as the child it was saved from. One that cannot be given it
// is restored all the same: the consolidation knows it by what it holds.
static void giveRestoredChildIdentity(const QString& restored, const QString& target)
{
    try {
        OwnDataSet d(restored);
        d.db.Open();
        if (fnGiveChildIdentityIfChild(d.db, d.tr))
            qCInfo(lcBackup).noquote() << "the restored child" << target << "was given its identity";
        d.db.Close();
    } catch (const std::exception& e) {
        qCWarning(lcBackup).noquote() << "the restored child" << target << "was not given its identity:" << e.what();
    }
}

void TBackupRestoreThread::restoreDatabase(const TBackupProgressSink& sink)
{
    if (!isOurDatabase(DataBaseName)) {
        fail("RestoreDatabase", "201", NotOurData, RestoreStopped);
        return;
    }
    const bool viaFileMan = ToolType == nvttGBak && openFileMan();
    if (viaFileMan)
        FUseGBak = false;
    QString source = FileName;
    QString cutCopy;
    QTemporaryDir cutFolder(QDir::tempPath() + QStringLiteral("/nv-restore-XXXXXX"));
    if (local() || FUseGBak || viaFileMan) {
        // A file with the information block is restored from a cut copy; the
        // operator's backup file itself stays as it is.
        QString block;
        if (fnFindFileTailText(FileName, ZaimuInfMarker, block) >= 0) {
            cutCopy = local() ? DataBaseName + QStringLiteral(".fbk") + ScratchSuffix
                              : cutFolder.filePath(QStringLiteral("cut.fbk"));
            QFile::remove(cutCopy);
            // The copy is a new file: not the save's rights for others.
            if (!QFile::copy(FileName, cutCopy) || !platform::GiveNewAccess(cutCopy)
                || !fnGetFileTailText(cutCopy, ZaimuInfMarker, block, 1)) {
                QFile::remove(cutCopy);
                fail("RestoreDatabase", "200", QStringLiteral("データベースの復元に失敗しました。"), RestoreStopped);
                return;
            }
            source = cutCopy;
        }
    }
    if (viaFileMan) {
        // The server writes the file into its temp folder and restores from
        // there; without the transfer nothing is restored.
        if (sink)
            sink(QStringLiteral("バックアップファイルを転送しています。"));
        const bool sent = sendToServer(source, serverTempFile());
        if (!cutCopy.isEmpty())
            QFile::remove(cutCopy);
        if (!sent)
            return;
        cutCopy.clear();
        source = serverTempFile();
    }
    if (sink)
        sink(QStringLiteral("データベースを復元しています。"));
    const QString scratch = DataBaseName + ScratchSuffix;
    if (local())
        QFile::remove(scratch);
    FResult = runRestore(source, scratch);
    platform::crashPoint("restore.restored");
    if (!cutCopy.isEmpty())
        QFile::remove(cutCopy);
    if (FResult) {
        if (DataBaseType == 1)
            giveRestoredChildIdentity(attachName(local(), ServerName, scratch), DataBaseName);
        FPendingScratch = scratch;
        FPendingTarget = DataBaseName;
    } else {
        if (local())
            QFile::remove(scratch);
        fail("RestoreDatabase", "200", QStringLiteral("データベースの復元に失敗しました。"), RestoreStopped);
    }
}

void TBackupRestoreThread::copyDatabase(const TBackupProgressSink& sink)
{
    if (ProcType == 3)
        RecvDataBaseName = DataBaseName;
    if (FromHeldCopy) {
        // The engine refuses to bring online what is online: a copy made on
        // this computer came online when it was made.
        try {
            platform::BringDatabaseOnline(serviceConnection(local(), ServerName), DataBaseName);
        } catch (const EIBError& e) {
            if (!e.HasGDSCode(platform::fbcode::BadShutdownMode)) {
                qCWarning(lcBackup).noquote() << "the copy" << DataBaseName << "could not be brought online:" << e.Message();
                noteLoss(e);
                FCause = fnUserErrorText(e);
                FResult = false;
                return;
            }
        } catch (const std::exception& e) {
            qCWarning(lcBackup).noquote() << "the copy" << DataBaseName << "could not be brought online:" << QString::fromUtf8(e.what());
            FCause = fnUserErrorText(e);
            FResult = false;
            return;
        }
    }
    if (sink)
        sink(QStringLiteral("データベースを保存しています。"));
    FResult = runBackup(DataBaseName, FileName);
    if (!FResult)
        return;
    if (sink)
        sink(QStringLiteral("データベースを復元しています。"));
    const QString scratch = RecvDataBaseName + ScratchSuffix;
    if (local())
        QFile::remove(scratch);
    FResult = runRestore(FileName, scratch);
    platform::crashPoint("copy.restored");
    if (FResult) {
        FPendingScratch = scratch;
        FPendingTarget = RecvDataBaseName;
    } else if (local()) {
        QFile::remove(scratch);
    }
}

QString TBackupRestoreThread::ScratchOf(const QString& target) { return target + ScratchSuffix; }

void TBackupRestoreThread::Finish()
{
    // The run's mark ends once its scratch file is placed or removed.
    const auto unmark = qScopeGuard([this] { FRunMark.reset(); });
    if (FPendingScratch.isEmpty())
        return;
    const QString scratch = FPendingScratch;
    const QString target = FPendingTarget;
    FPendingScratch.clear();
    FPendingTarget.clear();
    bool placed = false;
    // Nobody may have the target attached when its file is replaced.
    const bool exists = databaseExists(target);
    if (exists && !FromHeldCopy && DataInfoHooks.AccDatInConnection
        && DataInfoHooks.AccDatInConnection(isClientData(target) ? 1 : 0, ServerName, folderOf(target), false)) {
        fail(ProcType == 1 ? "RestoreDatabase" : "RebuildDatabase", "202",
             QStringLiteral("このデータは他のオペレータが使用中のため復元処理を行うことが出来ません。"), RestoreStopped);
    } else if (BeforePlace && !BeforePlace(attachName(local(), ServerName, scratch))) {
        qCWarning(lcBackup) << "the restored file was not completed: the data set is left as it was";
    } else if (local()) {
        platform::crashPoint("restore.before-place");
        placed = renameOver(scratch, target);
        platform::crashPoint("restore.placed");
    } else if (DM) {
        platform::crashPoint("restore.before-place");
        placed = DM->ServerFileOperation(QStringLiteral("FCOPY"), scratch, target);
        platform::crashPoint("restore.placed");
    }
    if (local())
        QFile::remove(scratch);
    else if (DM)
        DM->ServerFileOperation(QStringLiteral("FDEL"), scratch, QString());
    if (!placed) {
        FResult = false;
        if (!FErrInfomation.ErrResult && ProcType == 1)
            fail("RestoreDatabase", "200", QStringLiteral("データベースの復元に失敗しました。"), RestoreStopped);
        FErrInfomation.ErrResult = true;
        return;
    }
    if (ProcType == 1 && DataBaseType == 1 && FMyNumberLogKbn == nvlsFukugen && MyNumberLogAdd) {
        if (SenderName.isEmpty())
            SenderName = AppInfo.AppTitle;
        try {
            OwnDataSet d(attachName(local(), ServerName, target));
            d.db.Open();
            TMyNumberIO io(d.db, d.tr);
            TMyNumberLogRec rec;
            io.InitLogRecord(rec, nvlsFukugen, SenderName);
            io.AddLog(rec);
        } catch (const std::exception& e) {
            qCWarning(lcBackup) << "the personal-number log of the restore was not written:" << e.what();
        }
    }
    if (FKeptLog && FMyNumberLogKbn == nvlsFukugen) {
        try {
            auto* d = static_cast<OwnDataSet*>(FKeptLogConnection.get());
            d->db.DatabaseName = attachName(local(), ServerName, target);
            d->db.Open();
            FKeptLog->MergeLog();
            d->db.Close();
        } catch (const std::exception& e) {
            qCWarning(lcBackup) << "the personal-number log of the restore was not written:" << e.what();
        }
    }
}

TProgressOptions fnDataProgress(const QString& caption, const QString& text)
{
    TProgressOptions o;
    o.Caption = caption;
    o.Text = text;
    o.AviFile = QDir(SystemDef.EXEPATH).filePath(QStringLiteral("progress.avi"));
    return o;
}

void TBackupRestoreThread::Execute(const TBackupProgressSink& sink)
{
    if (!Prepare()) {
        FTerminated = true;
        return;
    }
    // The services run on a worker thread while the progress window shows
    // each step (without an event loop they simply run here). A window the
    // caller named keeps its own line.
    const bool ownWindow = !Progress.Caption.isEmpty();
    TProgressOptions options = Progress;
    if (!ownWindow)
        options.Caption = ProcType == 1 ? QStringLiteral("データベースの復元") : QStringLiteral("データベースの保存");
    fnRunWithProgress(nullptr, options, [this, &sink, ownWindow] {
        Work([&sink, ownWindow](const QString& text) {
            if (!ownWindow)
                fnSetProgressText(text);
            if (sink)
                sink(text);
        });
    });
    // A run that failed because the server was lost says so as every lost
    // connection of the program does (the program then ends), not as a
    // failure of its own; nothing more is asked of that server.
    if (!FResult && FLoss) {
        pcErrFbAccess(*FLoss, QStringLiteral("TBackupRestoreThread.Execute"), QString());
        FPendingScratch.clear();
        FPendingTarget.clear();
        FRunMark.reset();
        return;
    }
    Finish();
}

void TBackupRestoreThread::noteLoss(const std::exception& error)
{
    if (const auto* ib = dynamic_cast<const EIBError*>(&error); ib && ib->ConnectionLost())
        FLoss = *ib;
}

void TBackupRestoreThread::ZaimuInfClear()
{
    Inf_Shougou.clear();
    Inf_Kishu.clear();
    Inf_Kimatu.clear();
    Inf_SiwakeCnt = 0;
    Inf_TotalSiwakeCnt = 0;
    Inf_DataVersion.clear();
    Inf_GassanKbn = 0;
    Inf_UseMyNumberKbn = 0;
}

void TBackupRestoreThread::AddZaimuInfToBackupFile(const QString& ABackupFile) const
{
    if (Inf_Shougou.isEmpty())
        return;
    const QString crlf = QStringLiteral("\r\n");
    QString text = ZaimuInfMarker + crlf;
    text += QStringLiteral("SHOUGOU=") + Inf_Shougou + crlf;
    text += QStringLiteral("KISHU=") + Inf_Kishu + crlf;
    text += QStringLiteral("KIMATU=") + Inf_Kimatu + crlf;
    text += QStringLiteral("SIWAKE=") + QString::number(Inf_SiwakeCnt) + crlf;
    text += QStringLiteral("TOTALSIWAKE=") + QString::number(Inf_TotalSiwakeCnt) + crlf;
    text += QStringLiteral("DATAVARSION=") + Inf_DataVersion + crlf;
    text += QStringLiteral("GASSAN=") + QString::number(Inf_GassanKbn) + crlf;
    text += QStringLiteral("USEMYNUMBER=") + QString::number(Inf_UseMyNumberKbn) + crlf;
    pcAddTextToFile(ABackupFile, text);
}

int32_t TBackupRestoreThread::GetZaimuInfFromBackupFile(const QString& ABackupFile)
{
    return GetZaimuInfFromBackupFile(ABackupFile, false);
}

int32_t TBackupRestoreThread::GetZaimuInfFromBackupFile(const QString& ABackupFile, bool AFileUpdateFlg)
{
    ZaimuInfClear();
    QString text;
    if (!fnGetFileTailText(ABackupFile, ZaimuInfMarker, text, AFileUpdateFlg ? 1 : 0))
        return 0;
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    auto value = [&lines](const QString& name) {
        for (const QString& line : lines) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq > 0 && line.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return line.mid(eq + 1);
        }
        return QString();
    };
    auto integer = [&value](const QString& name) {
        bool ok = false;
        const int v = value(name).trimmed().toInt(&ok);
        return ok ? v : 0;
    };
    Inf_Shougou = value(QStringLiteral("SHOUGOU"));
    Inf_Kishu = value(QStringLiteral("KISHU"));
    Inf_Kimatu = value(QStringLiteral("KIMATU"));
    Inf_SiwakeCnt = integer(QStringLiteral("SIWAKE"));
    Inf_TotalSiwakeCnt = integer(QStringLiteral("TOTALSIWAKE"));
    Inf_DataVersion = value(QStringLiteral("DATAVARSION"));
    Inf_GassanKbn = integer(QStringLiteral("GASSAN"));
    Inf_UseMyNumberKbn = integer(QStringLiteral("USEMYNUMBER"));
    return Inf_Shougou.isEmpty() ? 0 : 1;
}
