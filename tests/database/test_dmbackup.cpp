// Backup, restore, validation and file copies of the data module against real
// databases: the services manager of the embedded engine and of a test server,
// and Firebird's own gbak.

#include "database/DataModule.h"
#include "database/ValidateResult.h"

#include "BuildCache.h"
#include "FbServer.h"
#include "MessageRecorder.h"
#include "TempDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include "platform/os/TerminalOutput.h"
#include "WaitUntil.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <mutex>

#include <chrono>
#include <future>
#include <stdexcept>

#include <unistd.h>

using nvtest::TempDatabase;
using platform::DbKind;

namespace {

const QString Rows = QStringLiteral(
    "SELECT LIST(R, ',') FROM (SELECT KCODE || ':' || KNAME AS R FROM KAMOKUMST ORDER BY KCODE)");

void writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions perms = {})
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
    f.close();
    if (perms)
        f.setPermissions(perms);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A data set with accounts (names carry a marker that can be found in the
// file) and an operation-history row: the same rows in every test, so the
// filled data set (without forced writes, as the fixtures take theirs) is
// made once for the build tree and copied over `ds`.
void fillDataSet(TempDatabase& ds, int accounts = 60)
{
    QStringList rows;
    for (int i = 0; i < accounts; ++i)
        rows << QStringLiteral("INSERT INTO KAMOKUMST (KCODE, KNAME) VALUES ('%1', 'NVMARKER科目%2')").arg(1000 + i).arg(i);
    rows << QStringLiteral("INSERT INTO OPINF (OPCODE, JOBNAME) VALUES (10001, '仕訳入力')");
    nvtest::FillFromCache(ds, QStringLiteral("dmbackup-%1").arg(accounts), rows, nvtest::PageWrites::Cached);
}

// Breaks the page that holds the first stored account name: its page type
// becomes one the engine does not know.
void damagePageOf(const QString& path, const QByteArray& marker)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QByteArray bytes = f.readAll();
    const int pageSize = static_cast<unsigned char>(bytes[16]) | (static_cast<unsigned char>(bytes[17]) << 8);
    ASSERT_TRUE(pageSize == 4096 || pageSize == 8192 || pageSize == 16384 || pageSize == 32768) << pageSize;
    const qsizetype at = bytes.indexOf(marker);
    ASSERT_GT(at, 0);
    const qint64 page = at / pageSize;
    ASSERT_GT(page, 0);
    ASSERT_TRUE(f.seek(page * pageSize));
    f.write(QByteArray(1, '\x3F'));  // the page type byte
}

class DmBackupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppType = nvatSA;
        SystemDef = TSystemDef{};
        SystemDef.IBUSER = QStringLiteral("SYSDBA");
        SystemDef.PASWORD = QStringLiteral("Secret pw");
        SystemDef.IBPATHDEF = sys.Folder();
        SystemDef.IBPATHDAT = ds.Folder();
        SystemDef.EXEPATH = exe.path();
        SystemDef.TEMP = temp.path();
        fillDataSet(ds);
        original = ds.ScalarText(Rows);
        ds.Disconnect();
        sys.Disconnect();
    }
    void TearDown() override
    {
        SystemDef = TSystemDef{};
        AppType = nvatSA;
        FbPort = 3051;
    }
    QString backupFile() const { return work.filePath(QStringLiteral("fmacc2.fbk")); }
    // Changes the live data set after its backup.
    void changeLiveData()
    {
        ds.Connect();
        ds.Insert(QStringLiteral("KAMOKUMST"), {{QStringLiteral("KCODE"), "9999"}, {QStringLiteral("KNAME"), "後から"}});
        ds.Disconnect();
    }
    void expectRestored()
    {
        ds.Connect();
        EXPECT_EQ(ds.ScalarText(Rows), original);
        EXPECT_EQ(ds.Count(QStringLiteral("OPINF")), 0);  // history of the old file is cleared
        ds.Disconnect();
        EXPECT_FALSE(QFileInfo::exists(ds.Path() + TDM::RestoreTempSuffix));
    }
    void expectUnchangedAfterFailure()
    {
        ds.Connect();
        EXPECT_EQ(ds.Count(QStringLiteral("KAMOKUMST"), QStringLiteral("WHERE KCODE='9999'")), 1);
        EXPECT_EQ(ds.Count(QStringLiteral("OPINF")), 1);
        ds.Disconnect();
        EXPECT_FALSE(QFileInfo::exists(ds.Path() + TDM::RestoreTempSuffix));
    }

    // Saved, restored and copied over and over: the pages go through the
    // system's cache.
    TempDatabase sys{DbKind::System, QString(), nvtest::PageWrites::Cached};
    TempDatabase ds{DbKind::DataSet, QString(), nvtest::PageWrites::Cached};
    QTemporaryDir work;
    QTemporaryDir exe;   // the program folder (gbak there replaces the system's)
    QTemporaryDir temp;
    QString original;
    MessageRecorder messages;
};

TEST_F(DmBackupTest, ServiceBackupThenRestoreGivesBackTheSameRows)
{
    TDM dm;
    writeFile(backupFile(), "an older backup");
    // Through the temporary file beside the database, moved over the old backup.
    ASSERT_TRUE(dm.BackupFDB(3, QString(), ds.Path(), backupFile(), false));
    EXPECT_NE(readFile(backupFile()), QByteArray("an older backup"));
    EXPECT_FALSE(QFileInfo::exists(ds.Folder() + QStringLiteral("/fmacc2.fb_")));
    changeLiveData();

    ASSERT_TRUE(dm.fnAccDatConnected(QString(), ds.Folder(), false));  // the open data set is closed by the restore
    ASSERT_TRUE(dm.RestoreFDB(3, QString(), ds.Path(), backupFile(), true))
        << (messages.count() ? messages.last().Text.toStdString() : "");
    EXPECT_FALSE(dm.IBDatabaseDAT.Connected());
    EXPECT_EQ(messages.count(), 0);
    expectRestored();

    // Straight into the file; without rebuilding indexes the rows are the same.
    ASSERT_TRUE(dm.BackupFDB(3, QString(), ds.Path(), work.filePath(QStringLiteral("direct.fbk")), true));
    ASSERT_TRUE(dm.RestoreFDB(0, QString(), ds.Path(), work.filePath(QStringLiteral("direct.fbk")), false));
    ds.Connect();
    EXPECT_EQ(ds.ScalarText(Rows), original);
    ds.Disconnect();
}

// On an installation that works through a server, a file of this computer
// named with no host is restored by the embedded engine and checked where it
// was restored, never looked for on the server (here one that does not
// answer).
TEST_F(DmBackupTest, ALocalFileRestoredOnAClientServerInstallationIsCheckedWhereItLies)
{
    TDM dm;
    ASSERT_TRUE(dm.BackupFDB(3, QString(), ds.Path(), backupFile(), true));
    changeLiveData();
    AppType = nvatCS;
    SystemDef.SERVERNAME = QStringLiteral("127.0.0.1/1");
    EXPECT_TRUE(dm.RestoreFDB(3, QString(), ds.Path(), backupFile(), true))
        << (messages.count() ? messages.last().Text.toStdString() : "");
    EXPECT_EQ(messages.count(), 0);
    EXPECT_FALSE(dm.IBDatabaseDAT.Connected());
    expectRestored();
}

TEST_F(DmBackupTest, FailedRestoreLeavesTheLiveDatabaseAsItWas)
{
    TDM dm;
    ASSERT_TRUE(dm.BackupFDB(3, QString(), ds.Path(), backupFile(), true));
    changeLiveData();

    // A backup file that is not one.
    writeFile(work.filePath(QStringLiteral("junk.fbk")), QByteArray(40000, 'j'));
    EXPECT_FALSE(dm.RestoreFDB(3, QString(), ds.Path(), work.filePath(QStringLiteral("junk.fbk")), true));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("データベースのリストアに失敗しました。")));
    expectUnchangedAfterFailure();

    // Someone is working in the data set: it is not replaced under them.
    messages.clear();
    ds.Connect();
    EXPECT_FALSE(dm.RestoreFDB(3, QString(), ds.Path(), backupFile(), true));
    ds.Disconnect();
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messages.last().Text.contains(QStringLiteral("使用中")));
    expectUnchangedAfterFailure();

    // A scratch file left by an interrupted restore does not stand in the way.
    writeFile(ds.Path() + TDM::RestoreTempSuffix, "left over");
    messages.clear();
    ASSERT_TRUE(dm.RestoreFDB(3, QString(), ds.Path(), backupFile(), true));
    EXPECT_EQ(messages.count(), 0);
    expectRestored();
}

// A backup that broke off half-way is refused with the restore's message,
// also while standard input is a pipe whose writer stays open (a program
// started by a parent that keeps one): the engine's question for the next
// volume of the backup never waits on it.
TEST_F(DmBackupTest, CutBackupIsRefusedWithoutWaitingOnStandardInput)
{
    TDM dm;
    ASSERT_TRUE(dm.BackupFDB(3, QString(), ds.Path(), backupFile(), true));
    changeLiveData();
    const QByteArray whole = readFile(backupFile());
    const QString cut = work.filePath(QStringLiteral("cut.fbk"));
    writeFile(cut, whole.left(whole.size() / 2));

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const int savedIn = ::dup(STDIN_FILENO);
    ::dup2(fds[0], STDIN_FILENO);
    ::close(fds[0]);
    // What the engine's tools print while the program catches its terminal
    // output reaches the program (its log), never the terminal; the terminal
    // is a file here.
    const QString errFile = work.filePath(QStringLiteral("stderr.txt"));
    const int errFd = ::open(errFile.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(errFd, 0);
    std::fflush(stdout);
    const int savedOut = ::dup(STDOUT_FILENO);
    const int savedErr = ::dup(STDERR_FILENO);
    ::dup2(errFd, STDOUT_FILENO);
    ::dup2(errFd, STDERR_FILENO);
    ::close(errFd);
    std::mutex caughtMutex;
    QList<QByteArray> caught;
    const int terminal = platform::captureTerminalOutput([&](const QByteArray& line) {
        std::lock_guard<std::mutex> lock(caughtMutex);
        caught << line;
    });
    auto restore = std::async(std::launch::async, [&] { return dm.RestoreFDB(3, QString(), ds.Path(), cut, true); });
    const bool ended = restore.wait_for(std::chrono::milliseconds(nvtest::kHangGuardMs)) == std::future_status::ready;
    ::close(fds[1]);  // a restore that waits on the pipe reads its end now
    const bool restored = restore.get();
    ::dup2(savedIn, STDIN_FILENO);
    ::close(savedIn);
    platform::releaseTerminalOutput();
    ::dup2(savedOut, STDOUT_FILENO);
    ::dup2(savedErr, STDERR_FILENO);
    ::close(savedOut);
    ::close(savedErr);
    ASSERT_GE(terminal, 0);

    EXPECT_TRUE(ended) << "the restore waited on standard input";
    EXPECT_FALSE(restored);
    EXPECT_EQ(readFile(errFile), QByteArray()) << "on the terminal: " << readFile(errFile).toStdString();
    EXPECT_TRUE(std::any_of(caught.cbegin(), caught.cend(), [](const QByteArray& l) { return l.contains("Backup incomplete"); }))
        << QByteArrayList(caught).join('|').toStdString();
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("データベースのリストアに失敗しました。")))
        << messages.last().Text.toStdString();
    expectUnchangedAfterFailure();
}

TEST_F(DmBackupTest, RestoreOfAnotherDatabaseConnectsNothingAndClosesTheDataSet)
{
    TDM dm;
    const QString fbk = work.filePath(QStringLiteral("sys.fbk"));
    ASSERT_TRUE(dm.BackupFDB(3, QString(), sys.Path(), fbk, true));
    const QString target = work.filePath(QStringLiteral("fmaccdef2.fdb"));  // a new place: nothing to replace
    ASSERT_TRUE(dm.fnAccDatConnected(QString(), ds.Folder(), false));
    ASSERT_TRUE(dm.RestoreFDB(3, QString(), target, fbk, true));
    EXPECT_FALSE(dm.IBDatabaseDAT.Connected());
    EXPECT_TRUE(QFileInfo(target).isFile());
    EXPECT_EQ(dm.ValidateFDB(3, QString(), target), 1);
}

// A sound data set an administrator shut down with the engine's own tool
// (gfix -shut full) is not taken for damage: the check answers "shut down".
// Back online, it validates sound.
TEST_F(DmBackupTest, AShutDownDataSetValidatesAsShutDownNotDamaged)
{
    TDM dm;
    const QString file = work.filePath(QStringLiteral("shut.fdb"));
    ASSERT_TRUE(QFile::copy(ds.Path(), file));
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    const auto gfix = [&file](const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral("gfix"), args + QStringList{QStringLiteral("-user"), QStringLiteral("SYSDBA"), file});
        return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    ASSERT_TRUE(gfix({QStringLiteral("-shut"), QStringLiteral("full"), QStringLiteral("-force"), QStringLiteral("0")}));
    EXPECT_EQ(dm.ValidateFDB(3, QString(), file), ValidateShutDown);
    ASSERT_TRUE(gfix({QStringLiteral("-online")}));
    EXPECT_EQ(dm.ValidateFDB(3, QString(), file), 1);
    EXPECT_EQ(messages.count(), 0);
}

TEST_F(DmBackupTest, ValidationTellsSoundDamagedAndUnchecked)
{
    TDM dm;
    const QString copy = work.filePath(QStringLiteral("damaged.fdb"));
    ASSERT_TRUE(QFile::copy(ds.Path(), copy));
    damagePageOf(copy, QByteArrayLiteral("NVMARKER"));

    // An open data set is closed for the check and open again after it,
    // also when the check fails.
    ASSERT_TRUE(dm.fnAccDatConnected(QString(), ds.Folder(), false));
    EXPECT_EQ(dm.ValidateFDB(3, QString(), ds.Path()), 1);
    EXPECT_TRUE(dm.IBDatabaseDAT.Connected());
    EXPECT_EQ(dm.ValidateFDB(3, QString(), copy), 0);
    EXPECT_TRUE(dm.IBDatabaseDAT.Connected());
    // A file that cannot be read was not checked: never "sound".
    EXPECT_EQ(dm.ValidateFDB(3, QString(), work.filePath(QStringLiteral("absent.fdb"))), TDM::ValidateNotChecked);
    EXPECT_TRUE(dm.IBDatabaseDAT.Connected());
    dm.fnAccDatDisConnected();
    EXPECT_EQ(messages.count(), 0);

    // A restore from a backup of a sound file passes its own check.
    ASSERT_TRUE(dm.BackupFDB(3, QString(), ds.Path(), backupFile(), true));
    ASSERT_TRUE(dm.RestoreFDB(3, QString(), ds.Path(), backupFile(), true));
}

TEST_F(DmBackupTest, GBakRunsWithCredentialsInItsEnvironmentOnly)
{
    const QString tool = exe.filePath(QStringLiteral("gbak"));
    const QFile::Permissions runnable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    writeFile(tool,
              "#!/bin/sh\n"
              "d=$(dirname \"$0\")\n"
              "printf '%s\\n' \"$@\" > \"$d/args.txt\"\n"
              "printf '%s|%s\\n' \"$ISC_USER\" \"$ISC_PASSWORD\" > \"$d/env.txt\"\n"
              "exit 0\n",
              runnable);
    TDM dm;
    EXPECT_EQ(TDM::fnGBakPath(), tool);
    // The report goes to a folder of the run: a file of the shared temporary
    // folder (another user's, an earlier run's) is neither read nor written.
    const QString log = temp.filePath(QStringLiteral("gbak.log"));
    writeFile(log, "ERROR from an earlier run");
    ASSERT_TRUE(dm.BackupFDB_GBak(0, QString(), ds.Path(), backupFile(), false));
    const QStringList args = QString::fromUtf8(readFile(exe.filePath(QStringLiteral("args.txt")))).split(u'\n');
    ASSERT_EQ(args.size(), 7);
    EXPECT_EQ(args[0], QStringLiteral("-y"));
    EXPECT_TRUE(args[1].endsWith(QStringLiteral("/gbak.log")));
    EXPECT_NE(args[1], log);
    EXPECT_EQ(args.mid(2), QStringList({"-b", "-g", ds.Path(), backupFile(), ""}));
    EXPECT_EQ(readFile(log), QByteArray("ERROR from an earlier run"));
    EXPECT_EQ(readFile(exe.filePath(QStringLiteral("env.txt"))), QByteArray("SYSDBA|Secret pw\n"));

    // Through a server its name goes into the database name with the port,
    // whatever the server's computer is called.
    FbPort = 3051;
    AppType = nvatCS;
    for (const QString& host : {QStringLiteral("dbhost"), QStringLiteral("127.0.0.1")}) {
        ASSERT_TRUE(dm.BackupFDB_GBak(0, host, QStringLiteral("c:\\data\\fmacc2.fdb"), backupFile(), false));
        EXPECT_TRUE(QString::fromUtf8(readFile(exe.filePath(QStringLiteral("args.txt"))))
                        .contains(QStringLiteral("\n%1/3051:c:\\data\\fmacc2.fdb\n").arg(host)));
    }
    AppType = nvatSA;

    // Stand-alone, "127.0.0.1" takes the local services manager: the tool is not run.
    QFile::remove(exe.filePath(QStringLiteral("args.txt")));
    ASSERT_TRUE(dm.BackupFDB_GBak(0, QStringLiteral("127.0.0.1"), ds.Path(), work.filePath(QStringLiteral("svc.fbk")), true));
    EXPECT_FALSE(QFile::exists(exe.filePath(QStringLiteral("args.txt"))));
    EXPECT_GT(QFileInfo(work.filePath(QStringLiteral("svc.fbk"))).size(), 0);
    EXPECT_EQ(messages.count(), 0);
}

TEST_F(DmBackupTest, GBakFailuresReachTheCaller)
{
    const QString tool = exe.filePath(QStringLiteral("gbak"));
    TDM dm;
    struct Case {
        const char* script;   // nullptr: a file that cannot be run
        const char* expected;
    };
    const Case cases[] = {
        // the log names an error ($2 is the log after "-y"); gbak's English
        // words stay in the log, the user reads a Japanese message
        {"#!/bin/sh\necho 'gbak: ERROR:cannot open' > \"$2\"\nexit 0\n",
         "バックアップ中にエラーが発生しました。\r詳しい内容はログに記録されています。"},
        // no log, but a failed exit
        {"#!/bin/sh\necho 'broken' >&2\nexit 3\n",
         "バックアップ中にエラーが発生しました。\r詳しい内容はログに記録されています。"},
        {nullptr, "バックアップツール(gbak.exe)が起動出来ませんでした。\r処理を終了します。"},
    };
    for (const Case& c : cases) {
        if (c.script)
            writeFile(tool, c.script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        else
            writeFile(tool, "not a program", QFile::ReadOwner | QFile::WriteOwner);
        try {
            dm.BackupFDB_GBak(0, QString(), ds.Path(), backupFile(), false);
            ADD_FAILURE() << "no error for " << c.expected;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), QString::fromUtf8(c.expected)) << e.what();
        }
    }
    EXPECT_EQ(messages.count(), 0);
}

TEST_F(DmBackupTest, RealGBakBackupThenRestoreGivesBackTheSameRows)
{
    ASSERT_TRUE(QFileInfo(QStringLiteral("/usr/bin/gbak")).isExecutable()) << "gbak (firebird3.0-utils) is missing";
    TDM dm;
    EXPECT_EQ(TDM::fnGBakPath(), QStringLiteral("/usr/bin/gbak"));
    ASSERT_TRUE(dm.BackupFDB_GBak(0, QString(), ds.Path(), backupFile(), false));
    EXPECT_GT(QFileInfo(backupFile()).size(), 0);
    EXPECT_FALSE(QFileInfo::exists(temp.filePath(QStringLiteral("gbak.log"))));
    changeLiveData();

    // A missing backup file ends at once, silently.
    EXPECT_FALSE(dm.RestoreFDB_GBak(0, QString(), ds.Path(), work.filePath(QStringLiteral("absent.fbk")), true));
    EXPECT_EQ(messages.count(), 0);
    // A broken one is reported with gbak's log and changes nothing.
    writeFile(work.filePath(QStringLiteral("junk.fbk")), QByteArray(40000, 'j'));
    EXPECT_FALSE(dm.RestoreFDB_GBak(0, QString(), ds.Path(), work.filePath(QStringLiteral("junk.fbk")), true));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("データベースのリストアに失敗しました。")));
    EXPECT_TRUE(messages.last().Text.contains(QStringLiteral("リストア中にエラーが発生しました。")));
    expectUnchangedAfterFailure();

    messages.clear();
    ASSERT_TRUE(dm.RestoreFDB_GBak(0, QString(), ds.Path(), backupFile(), true))
        << (messages.count() ? messages.last().Text.toStdString() : "");
    EXPECT_FALSE(dm.IBDatabaseDAT.Connected());
    expectRestored();

    // A backup of a database that does not exist fails with gbak's own words.
    try {
        dm.BackupFDB_GBak(0, QString(), work.filePath(QStringLiteral("absent.fdb")), backupFile(), false);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("バックアップ中にエラーが発生しました。\r")));
    }
}

TEST_F(DmBackupTest, InstallFolderAndDataSetFileCopies)
{
    TDM dm;
    const QString base = dm.InstallFDB(3, QString());
    EXPECT_FALSE(base.isEmpty());
    EXPECT_TRUE(QFileInfo(base).isDir()) << base.toStdString();

    // Copy out: the data set is closed, an older copy replaced.
    ASSERT_TRUE(dm.fnAccDatConnected(QString(), ds.Folder(), false));
    writeFile(work.filePath(QStringLiteral("fmacc2.fdb")), "old copy");
    ASSERT_TRUE(dm.BackupAccFDB(work.path() + QLatin1Char('/')));
    EXPECT_FALSE(dm.IBDatabaseDAT.Connected());
    // A sound database (taken under the engine's backup lock, its header is
    // not the source's byte for byte); the copy back below shows its rows.
    EXPECT_NE(readFile(work.filePath(QStringLiteral("fmacc2.fdb"))), QByteArray("old copy"));
    EXPECT_EQ(dm.ValidateFDB(3, QString(), work.filePath(QStringLiteral("fmacc2.fdb"))), 1);

    // Copy back over a changed data set.
    changeLiveData();
    ASSERT_TRUE(dm.fnAccDatConnected(QString(), ds.Folder(), false));
    ASSERT_TRUE(dm.RestoreAccFDB(work.path()));
    EXPECT_FALSE(dm.IBDatabaseDAT.Connected());
    ds.Connect();
    EXPECT_EQ(ds.ScalarText(Rows), original);
    // While someone works in the data set it is not replaced.
    EXPECT_FALSE(dm.RestoreAccFDB(work.path()));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messages.last().Text.contains(QStringLiteral("使用中")));
    ds.Disconnect();
    EXPECT_FALSE(QFileInfo::exists(ds.Path() + TDM::RestoreTempSuffix));
}

TEST(DmBackupOverTcp, ServiceAndGBakThroughTheServer)
{
    ASSERT_TRUE(QFileInfo(QStringLiteral("/usr/bin/gbak")).isExecutable()) << "gbak (firebird3.0-utils) is missing";
    testsupport::FbServer server;
    const QString dataFile = server.dataDir() + QStringLiteral("/fmacc2.fdb");
    QString original;
    for (auto [kind, file] : {std::pair{DbKind::System, QStringLiteral("fmaccdef2.fdb")},
                              std::pair{DbKind::DataSet, QStringLiteral("fmacc2.fdb")}}) {
        TempDatabase built(kind, file, nvtest::PageWrites::Cached);
        if (kind == DbKind::DataSet) {
            fillDataSet(built, 5);
            original = built.ScalarText(Rows);
        }
        built.Disconnect();
        ASSERT_TRUE(QFile::copy(built.Path(), server.dataDir() + QLatin1Char('/') + file));
    }
    MessageRecorder messages;
    QTemporaryDir local;
    AppType = nvatCS;
    FbPort = server.port();
    SystemDef = TSystemDef{};
    SystemDef.SERVERNAME = QStringLiteral("localhost");
    SystemDef.IBPATHDEF = server.dataDir();
    SystemDef.IBUSER = testsupport::FbServer::user();
    SystemDef.PASWORD = server.password();
    SystemDef.TEMP = local.path();
    auto serverRows = [&]() {
        TIBDatabase db;
        db.DatabaseName = server.remoteName(QStringLiteral("fmacc2.fdb"));
        db.Params = server.params();
        db.Open();
        TIBTransaction tr(&db);
        tr.StartTransaction();
        TIBSQL q(&db, &tr);
        q.SQL.Add(Rows);
        q.ExecQuery();
        const QString rows = q.Fields(0).AsString();
        q.Close();
        q.SQL.Clear();
        q.SQL.Add(QStringLiteral("SELECT COUNT(*) FROM OPINF"));
        q.ExecQuery();
        const int opinf = q.Fields(0).AsInteger();
        q.Close();
        tr.Commit();
        db.Close();
        return std::pair{rows, opinf};
    };

    TDM dm;
    EXPECT_FALSE(dm.InstallFDB(0, QStringLiteral("localhost")).isEmpty());

    // Services: the backup is written on the server, next to the database,
    // and moved by the server's file routines.
    const QString serverFbk = server.dataDir() + QStringLiteral("/saved.fbk");
    ASSERT_TRUE(dm.BackupFDB(0, QStringLiteral("localhost"), dataFile, serverFbk, false))
        << (messages.count() ? messages.last().Text.toStdString() : "");
    EXPECT_TRUE(QFileInfo(serverFbk).isFile());
    EXPECT_FALSE(QFileInfo::exists(server.dataDir() + QStringLiteral("/fmacc2.fb_")));
    EXPECT_EQ(dm.ValidateFDB(0, QStringLiteral("localhost"), dataFile), 1);
    ASSERT_TRUE(dm.RestoreFDB(0, QStringLiteral("localhost"), dataFile, serverFbk, true))
        << (messages.count() ? messages.last().Text.toStdString() : "");
    EXPECT_FALSE(dm.IBDatabaseDAT.Connected());
    EXPECT_EQ(serverRows(), std::pair(original, 0));
    EXPECT_FALSE(QFileInfo::exists(dataFile + TDM::RestoreTempSuffix));

    // gbak on this machine against the server; the backup file is local.
    const QString localFbk = local.filePath(QStringLiteral("fmacc2.fbk"));
    ASSERT_TRUE(dm.BackupFDB_GBak(0, QStringLiteral("localhost"), dataFile, localFbk, false));
    ASSERT_TRUE(dm.RestoreFDB_GBak(0, QStringLiteral("localhost"), dataFile, localFbk, true))
        << (messages.count() ? messages.last().Text.toStdString() : "");
    EXPECT_EQ(serverRows(), std::pair(original, 0));
    EXPECT_FALSE(QFileInfo::exists(dataFile + TDM::RestoreTempSuffix));
    EXPECT_EQ(messages.count(), 0);

    // A wrong password: reported, nothing returned.
    SystemDef.PASWORD = server.password() + QStringLiteral("x");
    EXPECT_TRUE(dm.InstallFDB(0, QStringLiteral("localhost")).isEmpty());
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("データベースのインストールパス取得に失敗しました。")));
    EXPECT_EQ(dm.ValidateFDB(0, QStringLiteral("localhost"), dataFile), TDM::ValidateNotChecked);

    SystemDef = TSystemDef{};
    FbPort = 3051;
    AppType = nvatSA;
}

} // namespace
