// Client/server behaviour against a Firebird server of the test run's own.
#include "FbServer.h"
#include "platform/db/ConnectTimeout.h"
#include "TempDatabase.h"
#include "TwoComputers.h"
#include "platform/db/DatabaseHold.h"
#include "platform/db/DbCreate.h"
#include "platform/db/EnginePath.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBServices.h"
#include "platform/db/IBSQL.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <utility>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using testsupport::FbServer;

namespace {

platform::ServiceConnection tcp(const FbServer& s)
{
    platform::ServiceConnection c;
    c.host = QStringLiteral("127.0.0.1");
    c.port = s.port();
    c.user = FbServer::user();
    c.password = s.password();
    return c;
}

} // namespace

class OverTcp : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new FbServer(); }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    static FbServer* server;
};

FbServer* OverTcp::server = nullptr;

TEST_F(OverTcp, ConnectsRoundTripsAndBacksUpAndRestores)
{
    TIBDatabase db;
    db.DatabaseName = server->remoteName(QStringLiteral("tcp.fdb"));
    db.Params = server->params();
    ASSERT_TRUE(TIBDatabase::IsRemoteName(db.DatabaseName));
    db.CreateDatabase();
    TIBTransaction tr(&db);
    tr.Params = {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
    tr.StartTransaction();
    TIBSQL q(&db, &tr);
    q.SQL.SetText(QStringLiteral("CREATE TABLE T (K CHAR(4), AMT NUMERIC(18,4), D DATE)"));
    q.ExecQuery();
    tr.Commit();
    tr.StartTransaction();
    q.SQL.SetText(QStringLiteral("INSERT INTO T VALUES (:K, :AMT, :D)"));
    q.ParamByName(QStringLiteral("K")).SetAsString(QStringLiteral("ｱ1"));
    q.ParamByName(QStringLiteral("AMT")).SetAsCurrency(Currency::fromRaw(-10001));
    q.ParamByName(QStringLiteral("D")).SetAsDateTime(TDateTime::encodeDate(2025, 3, 31));
    q.ExecQuery();
    tr.Commit();

    // Attached databases as the server sees them, then backup and restore over TCP.
    const auto attached = platform::GetAttachedDatabases(tcp(*server));
    EXPECT_GE(attached.attachments, 1);
    EXPECT_TRUE(attached.names.join(QLatin1Char('|')).contains(QStringLiteral("tcp.fdb"), Qt::CaseInsensitive));
    const auto props = platform::GetServerProperties(tcp(*server));
    EXPECT_TRUE(props.version.contains(QStringLiteral("Firebird 3"))) << props.version.toStdString();
    EXPECT_EQ(props.baseLocation.chopped(props.baseLocation.endsWith(QLatin1Char('/')) ? 1 : 0),
              QFileInfo(server->dataDir()).path());

    const QString fbk = server->dataDir() + QStringLiteral("/tcp.fbk");
    const QString restored = server->dataDir() + QStringLiteral("/restored.fdb");
    QStringList lines;
    platform::BackupDatabase(tcp(*server),
                             {server->dataDir() + QStringLiteral("/tcp.fdb"), fbk, true, true, true, true},
                             [&](const QString& l) { lines << l; });
    EXPECT_FALSE(lines.isEmpty());
    EXPECT_TRUE(QFile::exists(fbk));
    platform::RestoreOptions ro;
    ro.backupFile = fbk;
    ro.database = restored;
    ro.replace = true;
    ro.pageBuffers = 4096;
    ro.pageSize = 16384;
    platform::RestoreDatabase(tcp(*server), ro);
    EXPECT_TRUE(platform::ValidateDatabase(tcp(*server), {restored, true, true}).join(QString()).trimmed().isEmpty());

    TIBDatabase db2;
    db2.DatabaseName = QStringLiteral("127.0.0.1/%1:%2").arg(server->port()).arg(restored);
    db2.Params = server->params();
    db2.Open();
    TIBTransaction tr2(&db2);
    tr2.StartTransaction();
    TIBSQL r(&db2, &tr2);
    r.SQL.SetText(QStringLiteral("SELECT K, AMT, D FROM T"));
    r.ExecQuery();
    EXPECT_EQ(r.Fields(0).AsString(), QStringLiteral("ｱ1"));
    EXPECT_EQ(r.Fields(1).AsCurrency(), Currency::fromRaw(-10001));
    EXPECT_EQ(r.Fields(2).AsDateTime(), TDateTime::encodeDate(2025, 3, 31));
    tr2.Commit();
    db2.DropDatabase();

    // A restore onto an existing file without "replace" is refused by the server.
    ro.replace = false;
    ro.database = server->dataDir() + QStringLiteral("/tcp.fdb");
    EXPECT_THROW(platform::RestoreDatabase(tcp(*server), ro), EIBError);
    db.DropDatabase();

    // Wrong password: the server's error, not a crash.
    TIBDatabase bad;
    bad.DatabaseName = server->remoteName(QStringLiteral("nothing.fdb"));
    bad.Params = {QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=wrong")};
    try {
        bad.Open();
        FAIL() << "wrong password accepted";
    } catch (const EIBError& e) {
        EXPECT_EQ(e.IBErrorCode(), 335544472);   // user name and password are not defined
    }
}

TEST(EmbeddedServices, BackupAndRestoreOfALocalFile)
{
    QTemporaryDir dir;
    TIBDatabase db;
    db.DatabaseName = dir.filePath(QStringLiteral("local.fdb"));
    db.Params = {QStringLiteral("user_name=SYSDBA")};
    db.CreateDatabase();
    TIBTransaction tr(&db);
    tr.StartTransaction();
    TIBSQL q(&db, &tr);
    q.SQL.SetText(QStringLiteral("CREATE TABLE T (S VARCHAR(10))"));
    q.ExecQuery();
    tr.CommitRetaining();
    q.SQL.SetText(QStringLiteral("INSERT INTO T VALUES ('漢字')"));
    q.ExecQuery();
    tr.Commit();
    db.Close();

    platform::ServiceConnection local;
    const QString fbk = dir.filePath(QStringLiteral("local.fbk"));
    platform::BackupDatabase(local, {db.DatabaseName, fbk, false, false, false, false});
    platform::RestoreOptions ro;
    ro.backupFile = fbk;
    ro.database = db.DatabaseName;
    ro.replace = true;
    platform::RestoreDatabase(local, ro);
    EXPECT_TRUE(platform::ValidateDatabase(local, {db.DatabaseName, true, true}).isEmpty());

    db.Open();
    tr.StartTransaction();
    q.SQL.SetText(QStringLiteral("SELECT S FROM T"));
    q.ExecQuery();
    EXPECT_EQ(q.Fields(0).AsString(), QStringLiteral("漢字"));
    tr.Commit();
    db.DropDatabase();
    platform::BackupOptions missing{dir.filePath(QStringLiteral("absent.fdb")), fbk, false, false, false, false};
    EXPECT_THROW(platform::BackupDatabase(local, missing), EIBError);
}

// A backup that defines a shadow names a file anywhere: the restore makes no
// shadow, so nothing appears where the backup points.
TEST(EmbeddedServices, ARestoreMakesNoShadowTheBackupNames)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("data")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("beside")));
    const QString shadow = dir.filePath(QStringLiteral("beside/victim.shd"));
    TIBDatabase db;
    db.DatabaseName = dir.filePath(QStringLiteral("data/shadowed.fdb"));
    db.Params = {QStringLiteral("user_name=SYSDBA")};
    db.CreateDatabase();
    TIBTransaction tr(&db);
    tr.StartTransaction();
    TIBSQL q(&db, &tr);
    q.SQL.SetText(QStringLiteral("CREATE SHADOW 1 '%1'").arg(shadow));
    q.ExecQuery();
    tr.Commit();
    db.Close();
    ASSERT_TRUE(QFile::exists(shadow));

    platform::ServiceConnection local;
    const QString fbk = dir.filePath(QStringLiteral("data/shadowed.fbk"));
    platform::BackupDatabase(local, {db.DatabaseName, fbk, false, false, false, false});
    db.Open();
    db.DropDatabase();
    QFile::remove(shadow);
    ASSERT_FALSE(QFile::exists(shadow));

    platform::RestoreOptions ro;
    ro.backupFile = fbk;
    ro.database = dir.filePath(QStringLiteral("data/restored.fdb"));
    ro.createNew = true;
    platform::RestoreDatabase(local, ro);
    EXPECT_TRUE(QFile::exists(ro.database));
    EXPECT_FALSE(QFile::exists(shadow));
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("beside"))).isEmpty());
}

// A backup that broke off half-way is refused by the restore: the engine's
// restore ends without an error status on such a file.
TEST(EmbeddedServices, RestoreOfACutBackupFails)
{
    QTemporaryDir dir;
    TIBDatabase db;
    db.DatabaseName = dir.filePath(QStringLiteral("whole.fdb"));
    db.Params = {QStringLiteral("user_name=SYSDBA")};
    db.CreateDatabase();
    TIBTransaction tr(&db);
    tr.StartTransaction();
    TIBSQL q(&db, &tr);
    q.SQL.SetText(QStringLiteral("CREATE TABLE T (N INTEGER, S VARCHAR(200))"));
    q.ExecQuery();
    tr.CommitRetaining();
    q.SQL.SetText(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 5000) DO BEGIN "
                                 "INSERT INTO T VALUES (:I, LPAD('', 150, 'x')); I = I + 1; END END"));
    q.ParamCheck = false;
    q.ExecQuery();
    tr.Commit();
    db.Close();

    platform::ServiceConnection local;
    const QString fbk = dir.filePath(QStringLiteral("whole.fbk"));
    platform::BackupDatabase(local, {db.DatabaseName, fbk, false, false, false, false});
    QFile whole(fbk);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const QString cut = dir.filePath(QStringLiteral("cut.fbk"));
    QFile part(cut);
    ASSERT_TRUE(part.open(QIODevice::WriteOnly));
    part.write(bytes.left(bytes.size() / 2));
    part.close();

    platform::RestoreOptions ro;
    ro.backupFile = cut;
    ro.database = dir.filePath(QStringLiteral("restored.fdb"));
    ro.verbose = true;
    QStringList lines;
    EXPECT_THROW(platform::RestoreDatabase(local, ro, [&lines](const QString& l) { lines << l; }), EIBIncompleteBackup)
        << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("gbak:restoring data for table T "))) << "the lines reach the output";

    // The whole backup restores, also without verbose output asked for.
    ro.backupFile = fbk;
    ro.database = dir.filePath(QStringLiteral("whole-again.fdb"));
    ro.verbose = false;
    EXPECT_NO_THROW(platform::RestoreDatabase(local, ro));
}

// A server of its own, killed while a statement runs.
TEST(LostConnection, KillingTheServerMidQueryGivesNetworkError)
{
    FbServer server;
    TIBDatabase db;
    db.DatabaseName = server.remoteName(QStringLiteral("lost.fdb"));
    db.Params = server.params();
    db.CreateDatabase();
    TIBTransaction tr(&db);
    tr.StartTransaction();
    TIBSQL q(&db, &tr);
    q.ParamCheck = false;
    q.SQL.SetText(QStringLiteral(
        "EXECUTE BLOCK RETURNS (N BIGINT) AS DECLARE I BIGINT = 0; "
        "BEGIN WHILE (I < 2000000000) DO I = I + 1; N = I; SUSPEND; END"));
    const pid_t pid = static_cast<pid_t>(server.pid());
    std::thread killer([pid] {
        QThread::msleep(400);
        ::kill(pid, SIGKILL);
    });
    try {
        q.ExecQuery();
        FAIL() << "the statement ended although the server was killed";
    } catch (const EIBError& e) {
        // Firebird 3 reports the broken connection as isc_network_error first.
        // Firebird 3 reports it as 335544726 (error reading data from the
        // connection); the layer gives it the lost-connection code callers test.
        EXPECT_EQ(e.IBErrorCode(), 335544721) << e.Message().toStdString();
        EXPECT_TRUE(e.HasGDSCode(335544726));
    }
    killer.join();
    server.kill();
    EXPECT_FALSE(db.TestConnected());
    EXPECT_FALSE(db.Connected());
    EXPECT_FALSE(tr.Active());
    db.Close();   // closing what is already gone is no error
}

// The server-side file routines run inside the server process: over TCP they
// see the server's data folder and nothing outside it.
namespace {

// A folder below `root` whose database file "<folder>/nv.fdb" has a path of
// about `bytes` bytes, made of Japanese folder names (three bytes a letter).
QString folderOfFileBytes(const QString& root, int bytes)
{
    const QString part = QStringLiteral("会計データ保管");  // 21 bytes
    QString folder = root;
    while ((folder + QLatin1Char('/') + part + QStringLiteral("/nv.fdb")).toUtf8().size() <= bytes)
        folder += QLatin1Char('/') + part;
    while ((folder + QStringLiteral("/nv.fdb")).toUtf8().size() < bytes)
        folder += QLatin1Char('x');
    EXPECT_TRUE(QDir().mkpath(folder));
    return folder;
}

QString readOne(const QString& name, const QStringList& params)
{
    TIBDatabase db;
    db.DatabaseName = name;
    db.Params = params;
    db.Open();
    TIBTransaction tr(&db);
    tr.StartTransaction();
    TIBSQL q(&db, &tr);
    q.SQL.SetText(QStringLiteral("SELECT NAME FROM T"));
    q.ExecQuery();
    const QString value = q.Eof() ? QString() : q.Fields(0).AsString();
    q.Close();
    tr.Commit();
    return value;
}

} // namespace

// Long data folders through a server: the open, the hold (its mark database
// beside the file and the services that shut the file and bring it online),
// the backup, the restore and the validation of the restored file all take a
// file path up to what the engine keeps (255 bytes).
TEST_F(OverTcp, LongDataFolderPathsWorkThroughEveryRoad)
{
    for (int bytes : {135, 200, 240}) {
        SCOPED_TRACE(bytes);
        const QString folder = folderOfFileBytes(server->dataDir() + QStringLiteral("/long%1").arg(bytes), bytes);
        const QString file = folder + QStringLiteral("/nv.fdb");
        ASSERT_EQ(file.toUtf8().size(), bytes);
        const QString remote = QStringLiteral("127.0.0.1/%1:%2").arg(server->port()).arg(file);
        {
            TIBDatabase db;
            db.DatabaseName = remote;
            db.Params = server->params();
            db.CreateDatabase();
            TIBTransaction tr(&db);
            tr.StartTransaction();
            TIBSQL q(&db, &tr);
            q.SQL.SetText(QStringLiteral("CREATE TABLE T (NAME VARCHAR(20))"));
            q.ExecQuery();
            tr.Commit();
            tr.StartTransaction();
            q.SQL.SetText(QStringLiteral("INSERT INTO T VALUES ('佐藤商店')"));
            q.ExecQuery();
            tr.Commit();
        }
        {
            platform::DatabaseHold hold;
            ASSERT_EQ(hold.Take(remote, server->params()), platform::DatabaseHold::Outcome::Held);
            hold.Release();
        }
        platform::BackupDatabase(tcp(*server), {file, folder + QStringLiteral("/nv.fbk")});
        platform::RestoreOptions restore;
        restore.backupFile = folder + QStringLiteral("/nv.fbk");
        restore.database = folder + QStringLiteral("/nv.fd_");
        platform::RestoreDatabase(tcp(*server), restore);
        EXPECT_EQ(platform::ValidateDatabase(tcp(*server), {restore.database, true, true}).join(QString()).trimmed(), QString());
        EXPECT_EQ(readOne(QStringLiteral("127.0.0.1/%1:%2").arg(server->port()).arg(restore.database), server->params()),
                  QStringLiteral("佐藤商店"));
        EXPECT_EQ(readOne(remote, server->params()), QStringLiteral("佐藤商店"));
    }
}

// A file path beyond what the engine keeps is refused before anything is
// handed to the server, in words that name its folder: the engine would open
// it, but its backup would keep a cut name and could never be restored.
TEST_F(OverTcp, AFolderTooLongForTheEngineIsRefusedInWordsBeforeAnythingStarts)
{
    const QString shortFile = server->dataDir() + QStringLiteral("/short.fdb");
    {
        TIBDatabase db;
        db.DatabaseName = server->remoteName(QStringLiteral("short.fdb"));
        db.Params = server->params();
        db.CreateDatabase();
    }
    platform::BackupDatabase(tcp(*server), {shortFile, server->dataDir() + QStringLiteral("/short.fbk")});
    const QString folder = folderOfFileBytes(server->dataDir() + QStringLiteral("/toolong"), 300);
    const QString file = folder + QStringLiteral("/nv.fdb");
    ASSERT_TRUE(QFile::copy(shortFile, file));
    QFile original(file);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    original.close();
    const QString remote = QStringLiteral("127.0.0.1/%1:%2").arg(server->port()).arg(file);
    const auto refused = [&folder](const char* road, const std::function<void()>& run) {
        SCOPED_TRACE(road);
        try {
            run();
            ADD_FAILURE() << "not refused";
        } catch (const platform::EEnginePathTooLong& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("フォルダ「%1」のパスが長すぎる").arg(folder))) << e.Message().toStdString();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "refused by the engine instead: " << e.what();
        }
    };
    refused("open", [&] {
        TIBDatabase db;
        db.DatabaseName = remote;
        db.Params = server->params();
        db.Open();
    });
    refused("hold", [&] {
        platform::DatabaseHold hold;
        hold.Take(remote, server->params());
    });
    refused("backup", [&] { platform::BackupDatabase(tcp(*server), {file, folder + QStringLiteral("/nv.fbk")}); });
    refused("restore", [&] {
        platform::RestoreOptions restore;
        restore.backupFile = server->dataDir() + QStringLiteral("/short.fbk");
        restore.database = folder + QStringLiteral("/nv.fd_");
        platform::RestoreDatabase(tcp(*server), restore);
    });
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("nv.fdb")});
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), before);
}

// The server's maintenance services (validation, sweep, shutdown, bringing
// online) keep the path of its security database twice in an item of at most
// 255 bytes: a server whose security database lies a byte deeper than they
// can take cannot run them for any data set, however short its path. That is
// said in words before a service starts, with the bytes to take off that
// path; a server just within the limit runs them all.
TEST(ServerWithALongSecurityPath, MaintenanceItCannotRunIsRefusedInWordsBeforeItStarts)
{
    for (const qsizetype bytes : {99, 100}) {
        SCOPED_TRACE(bytes);
        FbServer server(FbServer::LongSecurityPath{bytes});
        ASSERT_EQ(server.securityDatabase().toUtf8().size(), bytes);
        {
            TIBDatabase db;
            db.DatabaseName = server.remoteName(QStringLiteral("nv.fdb"));
            db.Params = server.params();
            db.CreateDatabase();
        }
        const QString file = server.dataDir() + QStringLiteral("/nv.fdb");
        const std::pair<const char*, std::function<void()>> roads[] = {
            {"validation", [&] { platform::ValidateDatabase(tcp(server), {file, true, true}); }},
            {"sweep", [&] { platform::SweepDatabase(tcp(server), file); }},
            {"shutdown", [&] { platform::ShutdownDatabaseFull(tcp(server), file); }},
            {"online", [&] { platform::BringDatabaseOnline(tcp(server), file); }},
            {"asked first", [&] { platform::CheckMaintenanceServices(tcp(server), QStringLiteral("RestoreDatabase")); }},
        };
        for (const auto& [road, run] : roads) {
            SCOPED_TRACE(road);
            if (bytes == 99) {
                EXPECT_NO_THROW(run());
                continue;
            }
            try {
                run();
                ADD_FAILURE() << "not refused";
            } catch (const platform::EEnginePathTooLong& e) {
                EXPECT_EQ(e.Message(),
                          QStringLiteral("データベースサーバーのセキュリティデータベースのパスが長すぎるため、データベースの検査や保守を行えません。\r"
                                         "サーバーの設定（SecurityDatabase）で、このパスを1バイト以上短くして下さい（データフォルダのパスを短くしても解消しません）。\r"
                                         "【セキュリティデータベース】")
                              + server.securityDatabase());
            } catch (const std::exception& e) {
                ADD_FAILURE() << "refused by the engine instead: " << e.what();
            }
        }
        // Nothing started: the database is online and opens.
        TIBDatabase db;
        db.DatabaseName = server.remoteName(QStringLiteral("nv.fdb"));
        db.Params = server.params();
        EXPECT_NO_THROW(db.Open());
    }
}

TEST_F(OverTcp, FileRoutinesActOnTheServersDataFolderOnly)
{
    platform::DbCreateOptions o;
    o.databaseName = server->remoteName(QStringLiteral("sysfiles.fdb"));
    o.kind = platform::DbKind::System;
    o.sqlRoot = nvtest::SqlRoot();
    o.userName = FbServer::user();
    o.password = server->password();
    platform::CreateDatabaseFromScripts(o);

    TIBDatabase db;
    db.DatabaseName = o.databaseName;
    db.Params = server->params();
    db.Open();
    TIBTransaction tr(&db);
    tr.StartTransaction();
    TIBSQL q(&db, &tr);
    auto fileOp = [&](const QString& mode, const QString& p1, const QString& p2) {
        q.Close();
        q.SQL.SetText(QStringLiteral("SELECT WBOOL FROM FILEOPERATION(:MODE,:FILEPATH1,:FILEPATH2)"));
        q.ParamByName(QStringLiteral("MODE")).SetAsString(mode);
        q.ParamByName(QStringLiteral("FILEPATH1")).SetAsString(p1);
        q.ParamByName(QStringLiteral("FILEPATH2")).SetAsString(p2);
        q.ExecQuery();
        return q.FieldByName(QStringLiteral("WBOOL")).AsInteger();
    };
    const QString dir = server->dataDir();
    EXPECT_EQ(fileOp(QStringLiteral("FEXIST"), dir + QStringLiteral("/sysfiles.fdb"), QString()), 1);
    EXPECT_EQ(fileOp(QStringLiteral("FCOPY"), dir + QStringLiteral("/sysfiles.fdb"),
                     dir + QStringLiteral("/copy.fdb")), 1);
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/copy.fdb")));
    EXPECT_EQ(fileOp(QStringLiteral("FEXIST"), QStringLiteral("/etc/hostname"), QString()), 0);
    EXPECT_EQ(fileOp(QStringLiteral("FCOPY"), dir + QStringLiteral("/copy.fdb"),
                     QStringLiteral("/tmp/nv-udr-escape.fdb")), 0);
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/nv-udr-escape.fdb")));
    q.Close();
    tr.Commit();
    db.Close();
}

// A server that never answers, two ways: a peer that takes the TCP connection
// and never answers (the kernel accepts on a listening socket nobody serves),
// and a server on another computer whose packets a router drops both ways
// (the network dead, the client's link up: no reset, no unreachable, the
// client's TCP connect is never answered). Every attachment and services
// attachment gives up after its connect timeout with NetConnectError, not
// after the client library's three minutes, nor after the system's two
// minutes of resending the connection request.
TEST(SilentServer, AttachmentsGiveUpAfterTheirConnectTimeout)
{
    // The server's computer: the router drops everything between it and the
    // client's computer (nothing need listen there).
    testsupport::TwoComputers network;
    ASSERT_TRUE(network.ok()) << network.error().toStdString();
    ASSERT_TRUE(network.CutOffByDropping()) << network.error().toStdString();
    const int client = ::open(QFile::encodeName(QStringLiteral("/run/netns/") + network.otherComputer()).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(client, 0);
    // The peer that takes connections, on this thread's (the server's) network.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 16), 0);
    socklen_t len = sizeof a;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len), 0);
    const int port = ntohs(a.sin_port);

    struct Peer {
        const char* what;
        QString host;
        int port;
        int network;  // the namespace the client's thread attaches from (-1: this thread's)
    };
    const std::vector<Peer> peers{{"a peer that takes the connection and never answers", QStringLiteral("127.0.0.1"), port, -1},
                                  {"a server whose packets are dropped", testsupport::TwoComputers::ServerAddress(), 3050, client}};
    struct Case {
        const char* what;
        std::function<void(const Peer&)> attach;
        int seconds;
    };
    const std::vector<Case> cases{
        {"database, timeout in its parameters",
         [](const Peer& p) {
             TIBDatabase db;
             db.DatabaseName = QStringLiteral("%1/%2:/srv/x.fdb").arg(p.host).arg(p.port);
             db.Params = {QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=x"), QStringLiteral("connect_timeout=2")};
             db.Open();
         },
         2},
        {"database, the default timeout",
         [](const Peer& p) {
             TIBDatabase db;
             db.DatabaseName = QStringLiteral("%1/%2:/srv/x.fdb").arg(p.host).arg(p.port);
             db.Params = {QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=x")};
             db.Open();
         },
         platform::ConnectTimeoutSeconds},
        {"services",
         [](const Peer& p) {
             platform::ServiceConnection conn;
             conn.host = p.host;
             conn.port = p.port;
             conn.user = QStringLiteral("SYSDBA");
             conn.password = QStringLiteral("x");
             platform::ValidateDatabase(conn, platform::ValidationOptions{QStringLiteral("/srv/x.fdb"), true, true});
         },
         platform::ConnectTimeoutSeconds},
        {"a database created from scripts",
         [](const Peer& p) {
             platform::DbCreateOptions o;
             o.databaseName = QStringLiteral("%1/%2:/srv/x.fdb").arg(p.host).arg(p.port);
             o.kind = platform::DbKind::System;
             o.password = QStringLiteral("x");
             platform::CreateDatabaseFromScripts(o);
         },
         platform::ConnectTimeoutSeconds},
    };
    // The cases wait on the same silent peer at once, each in a thread of its
    // own with its own clock: the waits are the timeouts, not work, so they
    // need not add up.
    struct Outcome {
        bool attached = false;
        int code = 0;
        QString message;
        qint64 tookMs = 0;
    };
    for (const Peer& peer : peers) {
        SCOPED_TRACE(peer.what);
        std::vector<Outcome> outcomes(cases.size());
        std::vector<std::thread> waits;
        for (size_t i = 0; i < cases.size(); ++i)
            waits.emplace_back([&c = cases[i], &o = outcomes[i], &peer] {
                if (peer.network >= 0 && ::setns(peer.network, CLONE_NEWNET) != 0) {
                    o.message = QStringLiteral("cannot join the client's network namespace");
                    return;
                }
                const auto started = std::chrono::steady_clock::now();
                try {
                    c.attach(peer);
                    o.attached = true;
                } catch (const EIBError& e) {
                    o.code = e.IBErrorCode();
                    o.message = e.Message();
                } catch (const std::exception& e) {
                    o.message = QString::fromUtf8(e.what());
                }
                o.tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
            });
        for (std::thread& t : waits)
            t.join();
        for (size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            const Outcome& o = outcomes[i];
            SCOPED_TRACE(c.what);
            EXPECT_FALSE(o.attached) << "attached to a peer that never answers";
            if (!o.attached) {
                EXPECT_EQ(o.code, platform::fbcode::NetConnectError) << o.message.toStdString();
            }
            EXPECT_GE(o.tookMs, c.seconds * 1000 - 300);
            EXPECT_LT(o.tookMs, c.seconds * 1000 + 4000);
            std::printf("%s, %s: gave up after %lld ms\n", peer.what, c.what, static_cast<long long>(o.tookMs));
        }
    }
    ::close(client);
    ::close(listener);
}

namespace {

// A thread of its own whose computer knows names of the test's own: it runs
// in a mount namespace of its own, in which `hosts` and `services` stand for
// the system's host and service lists. Returns false when the namespace could
// not be made.
bool runWithNames(const QByteArray& hosts, const QByteArray& services, const QString& folder, const std::function<void()>& work)
{
    const QString hostsFile = folder + QStringLiteral("/hosts");
    const QString servicesFile = folder + QStringLiteral("/services");
    for (const auto& [file, text] : {std::pair{hostsFile, hosts}, std::pair{servicesFile, services}}) {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
            return false;
    }
    bool ok = false;
    std::thread t([&] {
        ok = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
             && ::mount(QFile::encodeName(hostsFile).constData(), "/etc/hosts", nullptr, MS_BIND, nullptr) == 0
             && ::mount(QFile::encodeName(servicesFile).constData(), "/etc/services", nullptr, MS_BIND, nullptr) == 0;
        if (ok)
            work();
    });
    t.join();
    return ok;
}

// A listening socket on a loopback address at `port` (0: any free one) whose
// queue is full: the system drops every further connection request without a
// reply, as for an address whose packets are dropped.
class SilentLoopbackPort {
public:
    SilentLoopbackPort(int family, int port)
    {
        sockaddr_storage storage{};
        socklen_t length = 0;
        if (family == AF_INET6) {
            auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
            a->sin6_family = AF_INET6;
            a->sin6_addr = in6addr_loopback;
            a->sin6_port = htons(static_cast<uint16_t>(port));
            length = sizeof(sockaddr_in6);
        } else {
            auto* a = reinterpret_cast<sockaddr_in*>(&storage);
            a->sin_family = AF_INET;
            a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a->sin_port = htons(static_cast<uint16_t>(port));
            length = sizeof(sockaddr_in);
        }
        auto* address = reinterpret_cast<sockaddr*>(&storage);
        m_listener = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        if (m_listener < 0 || (family == AF_INET6 && ::setsockopt(m_listener, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) != 0)
            || ::bind(m_listener, address, length) != 0 || ::listen(m_listener, 0) != 0
            || ::getsockname(m_listener, address, &length) != 0)
            return;
        m_port = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(address)->sin6_port
                                          : reinterpret_cast<sockaddr_in*>(address)->sin_port);
        // Connections nobody accepts fill the queue; the first not taken
        // at once shows it is full.
        for (int i = 0; i < 8; ++i) {
            const int s = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            m_fillers.push_back(s);
            if (s < 0 || (::connect(s, address, length) != 0 && errno != EINPROGRESS))
                return;
            pollfd p{s, POLLOUT, 0};
            if (::poll(&p, 1, 300) == 0) {
                m_silent = true;
                return;
            }
        }
    }
    ~SilentLoopbackPort()
    {
        for (const int s : m_fillers)
            if (s >= 0)
                ::close(s);
        if (m_listener >= 0)
            ::close(m_listener);
    }
    SilentLoopbackPort(const SilentLoopbackPort&) = delete;
    SilentLoopbackPort& operator=(const SilentLoopbackPort&) = delete;
    bool silent() const { return m_silent; }
    int port() const { return m_port; }

private:
    int m_listener = -1;
    int m_port = 0;
    std::vector<int> m_fillers;
    bool m_silent = false;
};

} // namespace

// A server's name with more than one address, the first silent (a stale IPv6
// address, or a network that passes IPv4 only), in each form a name may take:
// the live server is reached on the next address at once, well within the
// connect timeout; a name none of whose addresses answers is still told
// within its connect timeout.
TEST(ServerNames, ALiveServerIsReachedOnAnyAddressAndASilentOneIsToldInTime)
{
    FbServer server;
    // The server's own port answers on the IPv4 loopback address only; on
    // the IPv6 one it is silent. Another port is silent on both.
    SilentLoopbackPort silentFirst(AF_INET6, server.port());
    ASSERT_TRUE(silentFirst.silent()) << "no silent IPv6 port beside the server";
    SilentLoopbackPort silentV4(AF_INET, 0);
    SilentLoopbackPort silentV6(AF_INET6, silentV4.port());
    ASSERT_TRUE(silentV4.silent() && silentV6.silent());
    const QString path = server.dataDir() + QStringLiteral("/names.fdb");
    {
        TIBDatabase db;
        db.DatabaseName = server.remoteName(QStringLiteral("names.fdb"));
        db.Params = server.params();
        db.CreateDatabase();
        db.Close();
    }
    // Both names list the IPv6 address first, as the system orders a
    // loopback IPv6 address before an IPv4 one.
    const QByteArray hosts = "::1 nv-live nv-silent\n127.0.0.1 nv-live nv-silent\n";
    const QByteArray services = QStringLiteral("nv-live-db %1/tcp\nnv-silent-db %2/tcp\n").arg(server.port()).arg(silentV4.port()).toLatin1();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());

    struct Case {
        const char* what;
        QString name;
        bool live;
    };
    const QString port = QString::number(server.port());
    const QString silentPort = QString::number(silentV4.port());
    const std::vector<Case> cases{
        {"host/port", QStringLiteral("nv-live/%1:%2").arg(port, path), true},
        {"host/service", QStringLiteral("nv-live/nv-live-db:%1").arg(path), true},
        {"URL", QStringLiteral("inet://nv-live:%1/%2").arg(port, path), true},
        {"host/port, silent", QStringLiteral("nv-silent/%1:/srv/x.fdb").arg(silentPort), false},
        {"host/service, silent", QStringLiteral("nv-silent/nv-silent-db:/srv/x.fdb"), false},
        {"URL, silent", QStringLiteral("inet://nv-silent:%1//srv/x.fdb").arg(silentPort), false},
    };
    constexpr int Timeout = 3;
    ASSERT_TRUE(runWithNames(hosts, services, folder.path(), [&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            TIBDatabase db;
            db.DatabaseName = c.name;
            db.Params = server.params();
            db.Params << QStringLiteral("connect_timeout=%1").arg(Timeout);
            QElapsedTimer clock;
            clock.start();
            int code = 0;
            QString message;
            try {
                db.Open();
            } catch (const EIBError& e) {
                code = e.IBErrorCode();
                message = e.Message();
            }
            const qint64 took = clock.elapsed();
            std::printf("%s: %s after %lld ms\n", c.what, db.Connected() ? "attached" : "refused", static_cast<long long>(took));
            if (c.live) {
                EXPECT_TRUE(db.Connected()) << message.toStdString();
                EXPECT_LT(took, Timeout * 1000 / 2);
                if (db.Connected()) {
                    TIBTransaction tr(&db);
                    tr.StartTransaction();
                    TIBSQL q(&db, &tr);
                    q.SQL.SetText(QStringLiteral("SELECT MON$DATABASE_NAME FROM MON$DATABASE"));
                    q.ExecQuery();
                    EXPECT_EQ(q.FieldByName(QStringLiteral("MON$DATABASE_NAME")).AsString(), path);
                    q.Close();
                    tr.Commit();
                    db.Close();
                }
            } else {
                EXPECT_FALSE(db.Connected());
                EXPECT_EQ(code, platform::fbcode::NetConnectError) << message.toStdString();
                EXPECT_GE(took, Timeout * 1000 - 300);
                EXPECT_LT(took, Timeout * 1000 + 2000);
            }
        }
    })) << "no mount namespace of the test's own";
}
