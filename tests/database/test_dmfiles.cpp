// File services of the data module: the local branch on temporary folders,
// the server branch through the system database's file routines (the nvudr
// module, confined to a data root) of a server of the test's own, named as
// the server's own computer names it ("127.0.0.1") and by another name.

#include "database/DataModule.h"

#include "FbServer.h"
#include "MessageRecorder.h"
#include "ScopedRestore.h"
#include "TempDatabase.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using nvtest::TempDatabase;
using platform::DbKind;

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class DmFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppType = nvatSA;
        SystemDef = TSystemDef{};
        SystemDef.IBUSER = QStringLiteral("SYSDBA");
        SystemDef.PASWORD = QStringLiteral("x");
        SystemDef.IBPATHDEF = sys.Folder();
        // The embedded engine answers for "the server": file routines act
        // below the data root of this process's environment.
        SystemDef.SERVERNAME = QStringLiteral("127.0.0.1");
        dataRoot.Set(root.path().toUtf8());
        sys.Disconnect();
    }
    void TearDown() override
    {
        SystemDef = TSystemDef{};
        AppType = nvatSA;
    }
    QString at(const QString& name) const { return root.filePath(name); }

    TempDatabase sys{DbKind::System};
    QTemporaryDir root;
    nvtest::ScopedEnv dataRoot{"NV_UDR_DATA_ROOT", std::nullopt};
    MessageRecorder messages;
};

TEST_F(DmFilesTest, LocalFamilyActsOnTheFileSystem)
{
    TDM dm;
    const QString dir = at(QStringLiteral("a/b c/長いフォルダ"));
    EXPECT_FALSE(dm.AccDirectoryExists(dir, nvatSA));
    ASSERT_TRUE(dm.AccMakeDirectory(dir, nvatSA));
    EXPECT_TRUE(dm.AccDirectoryExists(dir, nvatSA));
    EXPECT_FALSE(dm.AccFileExists(dir, nvatSA));  // a folder is no file

    const QString file = dir + QStringLiteral("/fmacc2.fdb");
    writeFile(file, "data");
    EXPECT_TRUE(dm.AccFileExists(file, nvatSA));
    ASSERT_TRUE(dm.AccCopyFile(file, at(QStringLiteral("copy.fdb")), nvatSA));
    EXPECT_EQ(readFile(at(QStringLiteral("copy.fdb"))), QByteArray("data"));

    // A move never replaces an existing destination: both files stay.
    writeFile(at(QStringLiteral("other.fdb")), "other");
    EXPECT_FALSE(dm.AccMoveFile(file, at(QStringLiteral("other.fdb")), nvatSA));
    EXPECT_EQ(readFile(file), QByteArray("data"));
    EXPECT_EQ(readFile(at(QStringLiteral("other.fdb"))), QByteArray("other"));
    ASSERT_TRUE(dm.AccMoveFile(file, at(QStringLiteral("moved.fdb")), nvatSA));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(readFile(at(QStringLiteral("moved.fdb"))), QByteArray("data"));

    // A file delete never takes a folder; a folder delete takes its contents.
    EXPECT_FALSE(dm.AccDeleteFile(at(QStringLiteral("a")), nvatSA, false));
    EXPECT_TRUE(QFileInfo(dir).isDir());
    ASSERT_TRUE(dm.AccDeleteFile(at(QStringLiteral("moved.fdb")), nvatSA, false));
    EXPECT_FALSE(QFile::exists(at(QStringLiteral("moved.fdb"))));
    ASSERT_TRUE(dm.AccDeleteDirectory(at(QStringLiteral("a")), nvatSA, false));
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("a"))));
    EXPECT_EQ(messages.count(), 0);
    EXPECT_FALSE(dm.IBDatabaseDEF.Connected());  // the local branch never asks the server
}

TEST_F(DmFilesTest, LocalDeletesAndMovesRefuseProtectedFolders)
{
    TDM dm;
    EXPECT_FALSE(dm.AccDeleteDirectory(QStringLiteral("/usr"), nvatSA, false));
    EXPECT_TRUE(QFileInfo(QStringLiteral("/usr/bin")).isDir());
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messages.last().Text.contains(QStringLiteral("削除できません")));
    EXPECT_FALSE(dm.AccDeleteDirectory(QDir::homePath(), nvatSA, false));
    EXPECT_TRUE(QFileInfo(QDir::homePath()).isDir());

    writeFile(at(QStringLiteral("f.txt")), "keep");
    EXPECT_FALSE(dm.AccMoveFile(at(QStringLiteral("f.txt")), QStringLiteral("/etc/nv-test-moved.txt"), nvatSA));
    EXPECT_FALSE(dm.AccMoveFile(at(QStringLiteral("f.txt")), QStringLiteral("/"), nvatSA));
    EXPECT_EQ(readFile(at(QStringLiteral("f.txt"))), QByteArray("keep"));
    EXPECT_FALSE(QFile::exists(QStringLiteral("/etc/nv-test-moved.txt")));
}

TEST_F(DmFilesTest, UnknownModeAndShortNames)
{
    TDM dm;
    writeFile(at(QStringLiteral("f.txt")), "x");
    const auto bad = static_cast<TNvAppType>(7);
    EXPECT_FALSE(dm.AccFileExists(at(QStringLiteral("f.txt")), bad));
    EXPECT_FALSE(dm.AccDirectoryExists(root.path(), bad));
    EXPECT_FALSE(dm.AccMakeDirectory(at(QStringLiteral("n")), bad));
    EXPECT_FALSE(dm.AccDeleteFile(at(QStringLiteral("f.txt")), bad, false));
    EXPECT_FALSE(dm.AccDeleteDirectory(root.path(), bad, false));
    EXPECT_FALSE(dm.AccMoveFile(at(QStringLiteral("f.txt")), at(QStringLiteral("g.txt")), bad));
    EXPECT_FALSE(dm.AccCopyFile(at(QStringLiteral("f.txt")), at(QStringLiteral("g.txt")), bad));
    EXPECT_TRUE(QFile::exists(at(QStringLiteral("f.txt"))));
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("n"))));
    EXPECT_FALSE(dm.IBDatabaseDEF.Connected());

    const QString longName = QStringLiteral("/srv/データ 置き場/Very Long Folder Name/fmacc2.fdb");
    for (TNvAppType t : {nvatSA, nvatCS, nvatSBC, bad})
        EXPECT_EQ(TDM::AccLongToShortFileName(longName, t), longName);
    EXPECT_EQ(dm.ServerLongToShortFileName(longName), longName);  // the server's routine is the identity
    EXPECT_EQ(dm.ServerLongToShortFileName(QStringLiteral("  ")), QString());
    EXPECT_FALSE(dm.IBDatabaseDEF.Connected());  // connected for the call only
    EXPECT_EQ(messages.count(), 0);
}

TEST_F(DmFilesTest, ServerRequestsAreCheckedBeforeTheServerIsAsked)
{
    TDM dm;
    struct Case {
        const char* mode;
        QString path1;
        QString path2;
    };
    const Case rejected[] = {{"fcopy", at(QStringLiteral("a")), QStringLiteral("  ")},
                             {"FEXIST", QStringLiteral(" "), QString()},
                             {"RENAME", at(QStringLiteral("a")), at(QStringLiteral("b"))},
                             {"", at(QStringLiteral("a")), QString()}};
    for (const Case& c : rejected) {
        EXPECT_FALSE(dm.ServerFileOperation(QString::fromLatin1(c.mode), c.path1, c.path2)) << c.mode;
        EXPECT_FALSE(dm.IBDatabaseDEF.Connected()) << c.mode;
    }
    EXPECT_EQ(messages.count(), 0);
}

// The server branch: a client/server installation whose server is this
// computer, named "127.0.0.1" with the server's port as the port of every
// connection; the system database and the files live in the server's data
// folder, the routines' data root.
class DmFilesServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        {
            TempDatabase built(DbKind::System);
            built.Disconnect();
            ASSERT_TRUE(QFile::copy(built.Path(), at(DataDefFileName)));
        }
        AppType = nvatSA;
        FbPort = server.port();
        SystemDef = TSystemDef{};
        SystemDef.SERVERNAME = QStringLiteral("127.0.0.1");
        SystemDef.IBPATHDEF = server.dataDir();
        SystemDef.IBUSER = testsupport::FbServer::user();
        SystemDef.PASWORD = server.password();
    }
    void TearDown() override
    {
        SystemDef = TSystemDef{};
        FbPort = 3051;
        AppType = nvatSA;
    }
    QString at(const QString& name) const { return server.dataDir() + QLatin1Char('/') + name; }
    // A statement on the system database, through the server.
    void execOnSystem(const QString& sql)
    {
        TIBDatabase db;
        db.DatabaseName = server.remoteName(DataDefFileName);
        db.Params = server.params();
        db.Open();
        TIBTransaction tr(&db);
        tr.StartTransaction();
        TIBSQL q(&db, &tr);
        q.ParamCheck = false;
        q.SQL.SetText(sql);
        q.ExecQuery();
        q.Close();
        tr.Commit();
        db.Close();
    }

    testsupport::FbServer server;
    MessageRecorder messages;
};

TEST_F(DmFilesServerTest, ServerBranchGoesThroughTheFileRoutines)
{
    AppType = nvatCS;
    TDM dm;
    writeFile(at(QStringLiteral("src.fdb")), "payload");
    // Any letter case of the mode is accepted.
    EXPECT_TRUE(dm.ServerFileOperation(QStringLiteral("fexist"), at(QStringLiteral("src.fdb")), QString()));
    EXPECT_FALSE(dm.IBDatabaseDEF.Connected());  // opened for the call, closed after it

    // The system database stays as the caller had it, transaction included.
    ASSERT_TRUE(dm.fnAccDefConnected());
    dm.IBTransactionDEF.StartTransaction();
    for (TNvAppType t : {nvatCS, nvatSBC}) {
        const QString dir = at(QStringLiteral("d%1/e").arg(int(t)));
        EXPECT_FALSE(dm.AccDirectoryExists(dir, t));
        ASSERT_TRUE(dm.AccMakeDirectory(dir, t));
        EXPECT_TRUE(dm.AccDirectoryExists(dir, t));
        const QString copy = dir + QStringLiteral("/copy.fdb");
        ASSERT_TRUE(dm.AccCopyFile(at(QStringLiteral("src.fdb")), copy, t));
        EXPECT_TRUE(dm.AccFileExists(copy, t));
        EXPECT_EQ(readFile(copy), QByteArray("payload"));
        ASSERT_TRUE(dm.AccMoveFile(copy, dir + QStringLiteral("/moved.fdb"), t));
        EXPECT_FALSE(QFile::exists(copy));
        EXPECT_EQ(readFile(dir + QStringLiteral("/moved.fdb")), QByteArray("payload"));
        // The recycle-bin wish has no meaning on the server: deleted for good.
        ASSERT_TRUE(dm.AccDeleteFile(dir + QStringLiteral("/moved.fdb"), t, true));
        EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/moved.fdb")));
        ASSERT_TRUE(dm.AccDeleteDirectory(dir, t, true));
        EXPECT_FALSE(QFileInfo::exists(dir));
    }
    EXPECT_TRUE(dm.IBTransactionDEF.Active());
    EXPECT_TRUE(dm.IBDatabaseDEF.Connected());
    dm.IBTransactionDEF.Commit();

    // Outside the data root the server refuses, silently.
    QTemporaryDir outside;
    writeFile(outside.filePath(QStringLiteral("x.fdb")), "x");
    EXPECT_FALSE(dm.AccFileExists(outside.filePath(QStringLiteral("x.fdb")), nvatCS));
    EXPECT_FALSE(dm.AccDeleteFile(outside.filePath(QStringLiteral("x.fdb")), nvatCS, false));
    EXPECT_TRUE(QFile::exists(outside.filePath(QStringLiteral("x.fdb"))));
    EXPECT_EQ(messages.count(), 0);
}

TEST_F(DmFilesServerTest, ServerMoveWhoseDeleteFailsKeepsBothFiles)
{
    AppType = nvatCS;
    // The real copy routine, with a delete that fails (as for a file the
    // server may not remove).
    execOnSystem(QStringLiteral("CREATE PROCEDURE NV_REAL_FILEOPERATION (MODE VARCHAR(10), FILEPATH1 VARCHAR(1024), "
                                "FILEPATH2 VARCHAR(1024)) RETURNS (WBOOL INTEGER) EXTERNAL NAME 'nvudr!fileoperation' ENGINE UDR"));
    execOnSystem(QStringLiteral(
        "CREATE OR ALTER PROCEDURE FILEOPERATION (MODE VARCHAR(10), FILEPATH1 VARCHAR(1024), FILEPATH2 VARCHAR(1024)) "
        "RETURNS (WBOOL INTEGER) AS BEGIN "
        "IF (MODE = 'FDEL') THEN WBOOL = 0; "
        "ELSE SELECT WBOOL FROM NV_REAL_FILEOPERATION(:MODE, :FILEPATH1, :FILEPATH2) INTO :WBOOL; "
        "SUSPEND; END"));
    TDM dm;
    writeFile(at(QStringLiteral("src.fdb")), "payload");
    EXPECT_FALSE(dm.AccMoveFile(at(QStringLiteral("src.fdb")), at(QStringLiteral("dst.fdb")), nvatCS));
    EXPECT_EQ(readFile(at(QStringLiteral("src.fdb"))), QByteArray("payload"));
    EXPECT_EQ(readFile(at(QStringLiteral("dst.fdb"))), QByteArray("payload"));
    EXPECT_EQ(messages.count(), 0);
}

TEST_F(DmFilesServerTest, ServerErrorsAreReportedWithTheMode)
{
    AppType = nvatCS;
    execOnSystem(QStringLiteral("DROP PROCEDURE DIRECTORYTEST"));
    TDM dm;
    EXPECT_FALSE(dm.AccMakeDirectory(at(QStringLiteral("x")), nvatCS));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("サーバーへのファイル操作(MKDIR)に失敗しました。")))
        << messages.last().Text.toStdString();
    EXPECT_FALSE(dm.IBDatabaseDEF.Connected());

    // No system database to ask: its connection failure is the report.
    messages.clear();
    SystemDef.IBPATHDEF = at(QStringLiteral("elsewhere"));
    EXPECT_FALSE(dm.AccFileExists(at(QStringLiteral("x")), nvatCS));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("システムデータベースの接続処理に失敗しました。")));
}

TEST(DmFilesOverTcp, ServerRoutinesActInTheServersDataFolder)
{
    testsupport::FbServer server;
    {
        TempDatabase built(DbKind::System);
        built.Disconnect();
        ASSERT_TRUE(QFile::copy(built.Path(), server.dataDir() + QStringLiteral("/fmaccdef2.fdb")));
    }
    MessageRecorder messages;
    AppType = nvatCS;
    FbPort = server.port();
    SystemDef = TSystemDef{};
    SystemDef.SERVERNAME = QStringLiteral("localhost");
    SystemDef.IBPATHDEF = server.dataDir();
    SystemDef.IBUSER = testsupport::FbServer::user();
    SystemDef.PASWORD = server.password();

    TDM dm;
    const QString dir = server.dataDir() + QStringLiteral("/0001");
    ASSERT_TRUE(dm.AccMakeDirectory(dir, nvatCS));
    EXPECT_TRUE(QFileInfo(dir).isDir());
    EXPECT_FALSE(dm.IBDatabaseDEF.Connected());
    writeFile(dir + QStringLiteral("/a.fdb"), "abc");
    ASSERT_TRUE(dm.AccMoveFile(dir + QStringLiteral("/a.fdb"), dir + QStringLiteral("/b.fdb"), nvatCS));
    EXPECT_EQ(readFile(dir + QStringLiteral("/b.fdb")), QByteArray("abc"));
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/a.fdb")));
    // The server's data root is not this process's: a path outside it is refused.
    EXPECT_FALSE(dm.AccMakeDirectory(QDir::tempPath() + QStringLiteral("/nv-outside-root"), nvatCS));
    EXPECT_FALSE(QFileInfo::exists(QDir::tempPath() + QStringLiteral("/nv-outside-root")));
    ASSERT_TRUE(dm.AccDeleteDirectory(dir, nvatCS, false));
    EXPECT_FALSE(QFileInfo::exists(dir));
    EXPECT_EQ(messages.count(), 0);

    SystemDef = TSystemDef{};
    FbPort = 3051;
    AppType = nvatSA;
}

} // namespace
