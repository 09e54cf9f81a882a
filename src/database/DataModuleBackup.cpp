// Whole-database services of the data module: backup and restore through the
// services manager or through Firebird's gbak tool, the server's installation
// folder, validation, and copying the data set's file to and from a folder.
//
// A restore is made into a new file beside the database, validated, and only
// then put in the database's place (atomically: rename() locally, the server
// routine's copy-and-rename on a server), and only while nobody is attached to
// the database. Whatever fails on the way, the old database stays as it was.

#include "database/DataModule.h"
#include "database/DataModuleBackup.h"
#include "common/uAccErrDatabase.h"
#include "common/uAccEndRequest.h"

#include "common/uAccDbError.h"
#include "common/uAccError.h"
#include "common/uAccMessage.h"
#include "database/SchemaIndexes.h"
#include "database/ValidateResult.h"
#include "platform/db/EnginePath.h"
#include "platform/core/CrashPoint.h"
#include "platform/core/FileAccess.h"
#include "platform/db/ConnectTimeout.h"
#include "platform/db/IBError.h"
#include "platform/db/IBServices.h"
#include "platform/os/FileOps.h"
#include "platform/os/Process.h"
#include "platform/db/FbServerAddress.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <algorithm>
#include <exception>
#include <memory>
#include <stdexcept>

Q_DECLARE_LOGGING_CATEGORY(lcDataModule)

namespace {

constexpr int32_t ProtocolLocal = 3;
// Stand-alone, the tool's functions take this name for the embedded engine's
// own services manager in place of the tool.
const QString LocalServices = QStringLiteral("127.0.0.1");

const QString BackupMessage = QStringLiteral("データベースのバックアップに失敗しました。");
const QString RestoreMessage = QStringLiteral("データベースのリストアに失敗しました。");

// Firebird status codes for which a validation did not look at the file at all.
constexpr int FbLoginFailed = 335544472;

[[noreturn]] void fail(const QString& text)
{
    throw EUserMessageError(QStringLiteral("TDM backup and restore"), text);
}

QString withoutTrailingDelim(QString path)
{
    while (path.size() > 1 && (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))))
        path.chop(1);
    return path;
}

// A path of the server's own form keeps its separator ("\" for a Windows
// server's folder, else "/").
QString joinPath(const QString& folder, const QString& file)
{
    const bool backslash = folder.contains(QLatin1Char('\\')) && !folder.contains(QLatin1Char('/'));
    return withoutTrailingDelim(folder) + (backslash ? QLatin1Char('\\') : QLatin1Char('/')) + file;
}

// The folder of a database path, without a trailing delimiter.
QString folderOf(const QString& path)
{
    const qsizetype i = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    if (i < 0)
        return QString();
    return i == 0 ? path.left(1) : path.left(i);
}

QString withExtension(const QString& fileName, const QString& ext)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? fileName : fileName.left(dot)) + ext;
}

// The services manager to use: the embedded engine for the local protocol
// (or when no server is named), else the named server at FbPort.
platform::ServiceConnection serviceFor(int32_t protocol, const QString& serverName)
{
    platform::ServiceConnection conn;
    if (!SystemDef.IBUSER.isEmpty())
        conn.user = SystemDef.IBUSER;
    conn.password = SystemDef.PASWORD;
    if (protocol != ProtocolLocal && !serverName.isEmpty()) {
        const auto server = platform::FbServerAddress::parse(serverName, FbPort);
        conn.host = server.host;
        conn.port = server.port;
    }
    return conn;
}

// The name a client attaches to: "host/port:path" on a server, else the path.
QString attachName(const platform::ServiceConnection& conn, const QString& path)
{
    return conn.host.isEmpty() ? path : platform::FbServerAddress{conn.host, conn.port}.attachName(path);
}

// Keeps the user interface live while a service reports its progress.
void pumpEvents(const QString&)
{
    const TEventPumpScope pump;
    QCoreApplication::processEvents();
}

bool isBlankLine(const QString& line)
{
    return std::all_of(line.begin(), line.end(), [](QChar c) {
        return c.isSpace() || c.category() == QChar::Other_Control || c == QChar(0x3000);
    });
}

// The first non-blank line a validation reported; empty when there is none.
QString firstFinding(const QStringList& lines)
{
    for (const QString& line : lines) {
        if (!isBlankLine(line))
            return line.trimmed();
    }
    return QString();
}

// Runs gbak with the credentials in its environment (never on its command
// line) and its report in a private folder of this call. It must start, end
// with exit code 0 and report no "ERROR"; a restore must reach its closing
// line. Any failure raises with startFailure or errorPrefix; gbak's own words
// go to the log.
void runGBak(const platform::ServiceConnection& conn, const QStringList& arguments, bool restore,
             const QString& startFailure, const QString& errorPrefix)
{
    const QString logHint = QStringLiteral("詳しい内容はログに記録されています。");
    QTemporaryDir logDir;
    if (!logDir.isValid()) {
        qCWarning(lcDataModule) << "no folder for the gbak report:" << logDir.errorString();
        fail(errorPrefix + logHint);
    }
    // gbak's own connection would wait for a silent server as long as the
    // system resends its connection request.
    if (!conn.host.isEmpty())
        (void)platform::EnsureServerTakesConnections(conn.serviceName(), platform::ConnectTimeoutSeconds, QStringLiteral("gbak"));
    const QString logPath = logDir.filePath(QStringLiteral("gbak.log"));
    platform::ProcessOptions options;
    options.program = TDM::fnGBakPath();
    options.arguments = QStringList{QStringLiteral("-y"), logPath} + arguments;
    options.timeoutMs = -1;  // a large data set takes as long as it takes
    options.environment = {QStringLiteral("ISC_USER=") + conn.user, QStringLiteral("ISC_PASSWORD=") + conn.password};
    // The tool's own connection to a server carries none of this program's
    // limits: a watch of the program's own asks after the server meanwhile,
    // and the tool is stopped once the server is lost, as every connection of
    // the program would be, or once the program is to end.
    std::unique_ptr<platform::ServerWatch> watch;
    if (!conn.host.isEmpty()) {
        try {
            watch = std::make_unique<platform::ServerWatch>(conn);
            platform::crashPoint("gbak.server-watched");
        } catch (const EIBError& e) {
            // The tool meets the same server and says why itself; the end of
            // the program still stops it.
            qCWarning(lcDataModule).noquote() << "the server cannot be watched while" << options.program << "runs:" << e.Message();
        }
    }
    options.keepGoing = [&watch] { return !fnProgramEnding() && !(watch && watch->Lost()); };
    const platform::ProcessResult r = platform::runProcess(options);
    if (r.stopped) {
        qCWarning(lcDataModule).noquote() << options.program << arguments.join(QLatin1Char(' ')) << "was stopped:"
                                          << (watch && watch->Lost() ? QStringLiteral("the server was lost")
                                                                     : QStringLiteral("the program ends"));
        if (watch && watch->Lost())
            throw *watch->Loss();
        fail(errorPrefix + QStringLiteral("アプリケーションの終了処理に入ったため、処理を中止しました。"));
    }
    if (!r.started) {
        qCWarning(lcDataModule).noquote() << options.program << "did not start:" << r.errorText;
        fail(startFailure);
    }
    QString log;
    QFile file(logPath);
    if (file.open(QIODevice::ReadOnly))
        log = QString::fromUtf8(file.readAll());
    QString why;
    if (log.contains(QStringLiteral("ERROR")) || !r.succeeded()) {
        why = log.trimmed().right(2000);
        if (why.isEmpty())
            why = QString::fromUtf8(r.standardError).trimmed();
        if (why.isEmpty())
            why = r.errorText.isEmpty() ? QStringLiteral("exit code %1").arg(r.exitCode) : r.errorText;
    } else if (restore && !log.contains(QStringLiteral("finishing, closing, and going home"))) {
        why = QStringLiteral("the restore ended before it was complete");
    }
    if (!why.isEmpty()) {
        qCWarning(lcDataModule).noquote() << options.program << arguments.join(QLatin1Char(' ')) << "failed:" << why;
        fail(errorPrefix + logHint);
    }
}

// The restored copy must pass a full validation before it may replace anything.
void checkRestored(const TFdbRoad& road, const QString& scratch)
{
    const QString finding =
        firstFinding(platform::ValidateDatabase(road.Connection, platform::ValidationOptions{scratch, true, true}, road.Progress));
    if (!finding.isEmpty()) {
        qCWarning(lcDataModule).noquote() << "restore into" << scratch << "is not sound:" << finding;
        fail(QStringLiteral("リストアしたデータベースの検証でエラーが見つかりました。\r") + finding);
    }
}

} // namespace

// Restore steps shared by the service and the gbak road.
namespace {

bool fileExistsThere(TDM& dm, bool remote, const QString& path)
{
    return remote ? dm.ServerFileOperation(QStringLiteral("FEXIST"), path, QString()) : QFileInfo::exists(path);
}

// Removes a restore's scratch file (also the leftover of an interrupted run).
void removeScratch(TDM& dm, bool remote, const QString& path)
{
    if (!fileExistsThere(dm, remote, path))
        return;
    const bool removed = remote ? dm.ServerFileOperation(QStringLiteral("FDEL"), path, QString()) : QFile::remove(path);
    if (!removed)
        qCWarning(lcDataModule).noquote() << "restore scratch file not removed:" << path;
}

// Raises when anyone is attached to the database: replacing the file under an
// attachment would lose that user's work. A file that is no database at all
// (or whose header is damaged) has nobody attached and may be replaced.
void ensureNotInUse(const QString& name)
{
    TIBDatabase probe;
    probe.DatabaseName = name;
    probe.SQLDialect = 3;
    probe.Params = TDM::fnConnectParams();
    try {
        probe.Open();
    } catch (const EIBError& e) {
        constexpr int BadDbFormat = 335544323;
        constexpr int DbCorrupt = 335544335;
        if (e.IBErrorCode() == BadDbFormat || e.IBErrorCode() == DbCorrupt)
            return;
        throw;
    }
    TIBTransaction tr(&probe);
    tr.Params = QStringList{QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
    int others = 0;
    {
        platform::OwnTransaction own(tr);
        TIBSQL q(&probe, &tr);
        q.SQL.Add(QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS"));
        q.SQL.Add(QStringLiteral("WHERE (MON$SYSTEM_FLAG = 0) AND (MON$ATTACHMENT_ID <> CURRENT_CONNECTION)"));
        q.ExecQuery();
        others = q.Eof() ? 0 : q.Fields(0).AsInteger();
        q.Close();
        own.Commit();
    }
    probe.Close();
    if (others > 0)
        fail(QStringLiteral("データベースが使用中のため、リストアできません。"));
}

// Puts the validated scratch file in the database's place.
void replaceWithScratch(TDM& dm, bool remote, const QString& scratch, const QString& database)
{
    if (remote) {
        // The server routine copies beside the target and renames over it.
        if (!dm.ServerFileOperation(QStringLiteral("FCOPY"), scratch, database))
            fail(QStringLiteral("リストアしたデータベースを所定の場所に置けませんでした。"));
        return;
    }
    QString error;
    platform::KeepAccessOf(database, scratch);
    if (!platform::fileops::movePath(scratch, database, true, &error)) {
        qCWarning(lcDataModule).noquote() << "restored database not moved into place:" << error;
        fail(QStringLiteral("リストアしたデータベースを所定の場所に置けませんでした。\r書き込み権限と空き容量を確認して下さい。"));
    }
}

} // namespace

void fnFdbBackupFile(const TFdbRoad& road, const QString& database, const QString& file)
{
    // A save made new on this computer holds a taxpayer's data: it is nobody
    // else's, whatever umask the engine's process writes it under.
    const bool madeHere = road.Connection.host.isEmpty() && !QFileInfo::exists(file);
    const auto keepPrivate = qScopeGuard([&] {
        if (madeHere && QFileInfo::exists(file))
            platform::GiveNewAccess(file);
    });
    if (road.UseGBak) {
        // Without garbage collection: the backup leaves the data set as it was.
        platform::CheckEngineName(attachName(road.Connection, database), QStringLiteral("gbak"), true);
        platform::CheckEngineName(file, QStringLiteral("gbak"));
        runGBak(road.Connection, {QStringLiteral("-b"), QStringLiteral("-g"), attachName(road.Connection, database), file},
                false, QStringLiteral("バックアップツール(gbak.exe)が起動出来ませんでした。\r処理を終了します。"),
                QStringLiteral("バックアップ中にエラーが発生しました。\r"));
        return;
    }
    platform::BackupOptions options;
    options.database = database;
    options.backupFile = file;
    options.ignoreLimbo = true;
    options.noGarbageCollection = true;
    options.nonTransportable = true;
    options.verbose = true;
    platform::BackupDatabase(road.Connection, options, road.Progress);
}

void fnFdbRestoreFile(const TFdbRoad& road, const QString& file, const QString& target, bool restoreIndex)
{
    // The restored copy is validated by the services: a server that cannot
    // validate says so before anything is restored.
    platform::CheckMaintenanceServices(road.Connection, QStringLiteral("RestoreDatabase"));
    if (road.UseGBak) {
        // "-k": no shadow the backup defines is made (see RestoreDatabase).
        QStringList args{QStringLiteral("-rep"), QStringLiteral("-k"), QStringLiteral("-bu"), QStringLiteral("4096"), QStringLiteral("-p"),
                         QStringLiteral("16384"), QStringLiteral("-v"), QStringLiteral("-FIX_FSS_METADATA"),
                         QStringLiteral("UTF8"), QStringLiteral("-FIX_FSS_DATA"), QStringLiteral("UTF8")};
        if (!restoreIndex)
            args << QStringLiteral("-i");
        platform::CheckEngineName(file, QStringLiteral("gbak"));
        platform::CheckEngineName(attachName(road.Connection, target), QStringLiteral("gbak"), true);
        args << file << attachName(road.Connection, target);
        runGBak(road.Connection, args, true, QStringLiteral("リストアツール(gbak.exe)が起動出来ませんでした。\r処理を終了します。"),
                QStringLiteral("リストア中にエラーが発生しました。\r"));
    } else {
        platform::RestoreOptions options;
        options.backupFile = file;
        options.database = target;
        options.replace = true;  // only ever a scratch file
        options.createNew = true;
        options.deactivateIndexes = !restoreIndex;
        options.pageBuffers = 4096;
        options.pageSize = 16384;
        options.verbose = true;
        // A damaged or cut backup can end the service without an error status:
        // its report says so.
        QString problem;
        const auto watch = [&problem, &road](const QString& line) {
            if (problem.isEmpty() && line.contains(QStringLiteral("ERROR")))
                problem = line.trimmed();
            if (road.Progress)
                road.Progress(line);
        };
        try {
            platform::RestoreDatabase(road.Connection, options, watch);
        } catch (const EIBIncompleteBackup& e) {
            qCWarning(lcDataModule).noquote() << e.Message();
            fail(QStringLiteral("バックアップファイルが途中で切れているため、リストアできません。\r"
                                "バックアップファイルを作成し直すか、別のバックアップファイルを指定して下さい。"));
        }
        if (!problem.isEmpty()) {
            qCWarning(lcDataModule).noquote() << "restore into" << target << "reported:" << problem;
            fail(QStringLiteral("リストア中にエラーが発生しました。\r詳しい内容はログに記録されています。"));
        }
    }
    checkRestored(road, target);
}

QString TDM::fnGBakPath()
{
    if (!SystemDef.EXEPATH.trimmed().isEmpty()) {
        const QString own = withoutTrailingDelim(SystemDef.EXEPATH) + QStringLiteral("/gbak");
        if (QFileInfo::exists(own))
            return own;
    }
    return QStringLiteral("/usr/bin/gbak");
}

bool TDM::BackupFDB(int32_t AProtocl, const QString& AServerName, const QString& ADataBaseName, const QString& AFile,
                    bool ADirect)
{
    // Its errors are logged with the database it works on, not the open data set.
    const TErrDatabaseScope logged(attachName(serviceFor(AProtocl, AServerName), ADataBaseName));
    const QString folder = folderOf(ADataBaseName);
    const QString target = ADirect ? AFile : joinPath(folder, withExtension(DataBackupFileName, QStringLiteral(".fb_")));
    try {
        fnFdbBackupFile(TFdbRoad{serviceFor(AProtocl, AServerName), false, pumpEvents}, ADataBaseName, target);
        if (!ADirect && target.toLower() != AFile.toLower()) {
            if (AccFileExists(AFile, AppType))
                AccDeleteFile(AFile, AppType, false);
            if (!AccMoveFile(target, AFile, AppType))
                fail(QStringLiteral("データベースバックアップファイルのMoveに失敗しました。"));
        }
        return true;
    } catch (const EIBError& e) {
        pcErrFbAccess(e, QStringLiteral("TDM.BackupFDB"), BackupMessage, true);
    } catch (const std::exception& e) {
        pcMessageDlgError(BackupMessage, e);
    }
    return false;
}

bool TDM::openRestored(const QString& serverName, const QString& file, bool remote)
{
    const QString host = serverName.isEmpty() ? SystemDef.SERVERNAME : serverName;
    if (remote || !fnThroughServer(AppType, host)) {
        if (!fnAccDatConnected(serverName, folderOf(file), false))
            return false;
    } else {
        // A file of this computer on an installation that works through a
        // server: the data set's open would look for it on the server.
        if (IBDatabaseDAT.Connected())
            IBDatabaseDAT.Close();
        if (!connect(IBDatabaseDAT, file))
            return false;
        fnRestoreSchemaIndexes(IBDatabaseDAT);
    }
    DeleteOpInf();
    return true;
}

bool TDM::RestoreFDB(int32_t AProtocl, const QString& AServerName, const QString& ADataBaseName, const QString& AFile,
                     bool ARestoreIndex)
{
    // Its errors are logged with the database it works on, not the open data set.
    const TErrDatabaseScope logged(attachName(serviceFor(AProtocl, AServerName), ADataBaseName));
    const QString folder = folderOf(ADataBaseName);
    const platform::ServiceConnection conn = serviceFor(AProtocl, AServerName);
    const bool remote = !conn.host.isEmpty();
    const QString scratch = ADataBaseName + RestoreTempSuffix;
    bool result = false;
    bool scratchLeft = false;
    try {
        removeScratch(*this, remote, scratch);
        scratchLeft = true;
        fnFdbRestoreFile(TFdbRoad{conn, false, pumpEvents}, AFile, scratch, ARestoreIndex);

        // The data set is closed before its file changes (a restore always
        // ends with it closed).
        fnAccDatDisConnected(folder);
        if (fileExistsThere(*this, remote, ADataBaseName))
            ensureNotInUse(attachName(conn, ADataBaseName));
        replaceWithScratch(*this, remote, scratch, ADataBaseName);
        scratchLeft = remote;  // the server's copy leaves the scratch file behind

        result = !ADataBaseName.contains(DataFileName) || openRestored(AServerName, ADataBaseName, remote);
    } catch (const EIBError& e) {
        pcErrFbAccess(e, QStringLiteral("TDM.RestoreFDB"), RestoreMessage, true);
    } catch (const std::exception& e) {
        pcMessageDlgError(RestoreMessage, e);
    }
    if (scratchLeft) {
        try {
            removeScratch(*this, remote, scratch);
        } catch (const std::exception& e) {
            qCWarning(lcDataModule) << "removing the restore scratch file failed:" << e.what();
        }
    }
    fnAccDatDisConnected(ADataBaseName);
    return result;
}

bool TDM::BackupFDB_GBak(int32_t AProtocl, const QString& AServerName, const QString& ADataBaseName,
                         const QString& AFile, bool ADirect)
{
    // Its errors are logged with the database it works on, not the open data set.
    const TErrDatabaseScope logged(attachName(serviceFor(AProtocl, AServerName), ADataBaseName));
    (void)AProtocl;
    // Through the server the tool reads the server's database by its name
    // there; else this computer's file, or the embedded engine's services
    // for a stand-alone "127.0.0.1".
    const bool server = fnThroughServer(AppType, AServerName);
    if (!server && AServerName == LocalServices)
        return BackupFDB(ProtocolLocal, AServerName, ADataBaseName, AFile, ADirect);
    fnFdbBackupFile(TFdbRoad{serviceFor(server ? 0 : ProtocolLocal, AServerName), true, {}}, ADataBaseName, AFile);
    return true;
}

bool TDM::RestoreFDB_GBak(int32_t AProtocl, const QString& AServerName, const QString& ADataBaseName,
                          const QString& AFile, bool ARestoreIndex)
{
    // Its errors are logged with the database it works on, not the open data set.
    const TErrDatabaseScope logged(attachName(serviceFor(AProtocl, AServerName), ADataBaseName));
    (void)AProtocl;
    const bool server = fnThroughServer(AppType, AServerName);
    if (!server && AServerName == LocalServices)
        return RestoreFDB(ProtocolLocal, AServerName, ADataBaseName, AFile, ARestoreIndex);
    const QString folder = folderOf(ADataBaseName);
    const platform::ServiceConnection conn = serviceFor(server ? 0 : ProtocolLocal, AServerName);
    const bool remote = !conn.host.isEmpty();
    const QString database = attachName(conn, ADataBaseName);
    if (!QFileInfo(AFile).isFile())
        return false;

    const QString scratch = ADataBaseName + RestoreTempSuffix;
    bool result = false;
    bool scratchLeft = false;
    try {
        removeScratch(*this, remote, scratch);
        scratchLeft = true;
        fnFdbRestoreFile(TFdbRoad{conn, true, {}}, AFile, scratch, ARestoreIndex);

        fnAccDatDisConnected(folder);
        if (fileExistsThere(*this, remote, ADataBaseName))
            ensureNotInUse(database);
        replaceWithScratch(*this, remote, scratch, ADataBaseName);
        scratchLeft = remote;

        result = !ADataBaseName.contains(DataFileName) || openRestored(AServerName, ADataBaseName, remote);
    } catch (const EIBError& e) {
        pcErrFbAccess(e, QStringLiteral("TDM.RestoreFDB"), RestoreMessage, true);
    } catch (const std::exception& e) {
        pcMessageDlgError(RestoreMessage, e);
    }
    if (scratchLeft) {
        try {
            removeScratch(*this, remote, scratch);
        } catch (const std::exception& e) {
            qCWarning(lcDataModule) << "removing the restore scratch file failed:" << e.what();
        }
    }
    fnAccDatDisConnected(database);
    return result;
}

QString TDM::InstallFDB(int32_t AProtocl, const QString& AServerName)
{
    // The configured user asks (no administrator password is built into the
    // program).
    const QString message = QStringLiteral("データベースのインストールパス取得に失敗しました。");
    try {
        return platform::GetServerProperties(serviceFor(AProtocl, AServerName)).baseLocation;
    } catch (const EIBError& e) {
        pcErrFbAccess(e, QStringLiteral("TDM.InstallFDB"), message, true);
    } catch (const std::exception& e) {
        pcMessageDlgError(message, e);
    }
    return QString();
}

int32_t TDM::ValidateFDB(int32_t AProtocl, const QString& AServerName, const QString& ADataBaseName)
{
    // Its errors are logged with the database it works on, not the open data set.
    const TErrDatabaseScope logged(attachName(serviceFor(AProtocl, AServerName), ADataBaseName));
    // The validation needs the file to itself: the open data set is closed
    // for it and opened again afterwards, whatever the outcome.
    const bool wasConnected = IBDatabaseDAT.Connected();
    int32_t result = 1;
    try {
        if (wasConnected) {
            endOpenWork(IBDatabaseDAT, "the data set is being validated");
            IBDatabaseDAT.Close();
        }
        const QStringList lines =
            platform::ValidateDatabase(serviceFor(AProtocl, AServerName),
                                       platform::ValidationOptions{ADataBaseName, true, true}, pumpEvents);
        const QString finding = firstFinding(lines);
        if (!finding.isEmpty()) {
            qCWarning(lcDataModule).noquote() << "validation found damage in" << ADataBaseName << ":" << finding;
            result = 0;
        }
    } catch (const EIBError& e) {
        // A file that could not be attached or read, a refused login, a lost
        // server or a lock held by another user were not checked; anything
        // else the engine raised on the file itself is damage.
        const int code = e.IBErrorCode();
        const bool notChecked = code == platform::fbcode::BadDpb || code == platform::fbcode::IoError
            || code == platform::fbcode::LockConflict || code == platform::fbcode::NetworkError
            || code == FbLoginFailed || code == 0;
        // A database an administrator shut down refuses every attachment,
        // the validation's as well: that says nothing about its pages.
        const bool shutDown = e.HasGDSCode(platform::fbcode::DatabaseShutdown);
        result = shutDown ? ValidateShutDown : notChecked ? ValidateNotChecked : 0;
        qCWarning(lcDataModule).noquote() << (shutDown     ? "could not validate the shut-down database"
                                              : notChecked ? "could not validate"
                                                           : "validation failed on")
                                          << ADataBaseName << ":" << e.Message();
    } catch (const std::exception& e) {
        result = ValidateNotChecked;
        qCWarning(lcDataModule).noquote() << "could not validate" << ADataBaseName << ":" << e.what();
    }
    if (wasConnected && !IBDatabaseDAT.Connected()) {
        try {
            IBDatabaseDAT.Open();
        } catch (const EIBError& e) {
            pcErrFbAccess(e, QStringLiteral("TDM.ValidateFDB"),
                          QStringLiteral("ユーザーデータベースの接続処理に失敗しました。\rDBファイルが削除、破損 または 使用中の可能性がありますので接続パスを確認して下さい。"),
                          true);
        }
    }
    return result;
}

bool TDM::BackupAccFDB(const QString& ADestPath)
{
    if (IBDatabaseDAT.Connected())
        fnAccDatDisConnected(SystemDef.IBPATHDAT);
    const QString source = joinPath(SystemDef.IBPATHDAT, DataFileName);
    const QString destination = joinPath(ADestPath, DataFileName);
    if (AccFileExists(destination, nvatSA))
        AccDeleteFile(destination, nvatSA, false);
    return AccCopyFile(source, destination, AppType);
}

bool TDM::RestoreAccFDB(const QString& ASourcePath)
{
    if (IBDatabaseDAT.Connected())
        fnAccDatDisConnected(SystemDef.IBPATHDAT);
    const QString source = joinPath(ASourcePath, DataFileName);
    const QString destination = joinPath(SystemDef.IBPATHDAT, DataFileName);
    // The copy replaces the data set's file, so nobody may be attached to it.
    const QString message = RestoreMessage;
    try {
        if (AccFileExists(destination, AppType))
            ensureNotInUse(fnDatabaseName(AppType, SystemDef.SERVERNAME, SystemDef.IBPATHDAT, DataFileName));
    } catch (const EIBError& e) {
        pcErrFbAccess(e, QStringLiteral("TDM.RestoreAccFDB"), message, true);
        return false;
    } catch (const std::exception& e) {
        pcMessageDlgError(message, e);
        return false;
    }
    if (AppType != nvatSA)
        return AccCopyFile(source, destination, AppType);  // the server copies beside the file and renames
    // Copied beside the data set first, then renamed over it: a failed copy
    // never leaves a half-written data set.
    const QString scratch = destination + RestoreTempSuffix;
    if (!AccCopyFile(source, scratch, nvatSA))
        return false;
    QString error;
    platform::KeepAccessOf(destination, scratch);
    if (!platform::fileops::movePath(scratch, destination, true, &error)) {
        QFile::remove(scratch);
        qCWarning(lcDataModule).noquote() << "copy not moved into place:" << error;
        pcMessageDlgDetail(message, QStringLiteral("複写したファイルを所定の場所に置けませんでした。書き込み権限と空き容量を確認して下さい。"),
                           mtError);
        return false;
    }
    return true;
}
