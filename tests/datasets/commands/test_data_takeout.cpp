// Take-out and bring-back between the office's catalogue and this computer's
// own: a data set goes out and comes back through the exchange file, every
// table compared, with the lock of the office's row. The office is on a
// server of the test's own on this computer, which the client names
// "127.0.0.1" as the server's own computer does.

#include "datasets/commands/z5DataTakeOut.h"

#include "CommandsFixture.h"
#include "CrashHarness.h"
#include "database/DataModule.h"
#include "FbServer.h"
#include "MessageRecorder.h"
#include "platform/db/IBSQL.h"
#include "TempDatabase.h"
#include "ui/z5MessageDlg2.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMap>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using nvtest::TempDatabase;
using platform::DbKind;

namespace {

using cmdtest::exec;
using cmdtest::tableSums;

// The statements that make the office's data set "佐藤商店": its period, a
// few accounts from `firstCode` on, and an ordinary (not consolidated) kind.
QStringList satoShoten(int accounts, int firstCode)
{
    QStringList s{QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='佐藤商店', NENDO=2024, DATATYPE=2, CODETYPE=1, "
                                 "KISHU='2024-01-01', KIMATU='2024-12-31' WHERE REC=1")};
    for (int i = 0; i < accounts; ++i)
        s << QStringLiteral("INSERT INTO KAMOKUMST(KCODE,KNAME) VALUES('%1','科目%2')").arg(firstCode + i).arg(i);
    for (const char* code : {"合算データ区分", "合算データ数"})
        s << QStringLiteral("INSERT INTO ACCREG(AGROUP,ACODE,ATYPE,ATEXT) VALUES('基本設定','%1','整数','0')")
                 .arg(QString::fromUtf8(code));
    return s;
}

class TakeOut : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A crash child that works in its parent's office and folders
        // (enterParentsWorld) fills no catalogue, starts no server and
        // connects to none of its own.
        const bool parentsWorld = nvtest::isCrashChild() && !nvtest::crashArg(QStringLiteral("OFFICE")).isEmpty();
        AppType = nvatCS;
        SystemDef = TSystemDef{};
        SystemDef.IBUSER = testsupport::FbServer::user();
        SystemDef.SERVERNAME = QStringLiteral("127.0.0.1");  // the client on the server's own computer
        SystemDef.OPCODE = 10007;
        SystemDef.OPCODE2 = 7;
        SystemDef.GROUPID = 1;
        SystemDef.SystemDBVerMajor = 17;
        if (!parentsWorld) {
            server = std::make_unique<testsupport::FbServer>();
            FbPort = server->port();
            SystemDef.PASWORD = server->password();
            officeFolder = server->dataDir();
            serverFolder = officeFolder + QStringLiteral("/DATA/0001");
            SystemDef.IBPATHDEF = officeFolder;
            // The exchange and work files lie where the server and this computer both reach them.
            SystemDef.APPTEMP = officeFolder + QStringLiteral("/apptemp");
            SystemDef.TEMP = officeFolder + QStringLiteral("/temp");
            QDir().mkpath(SystemDef.TEMP);
            makeDataSet(serverFolder);
            // The client code is typed only into the office's catalogue: the
            // data set itself holds none.
            office.Exec(QStringLiteral("INSERT INTO DATALIST(REC,GROUPID,PASNAME,DATACODE,ENTTEXT,SHOUGOU) "
                                       "VALUES(1,1,'%1','S-01','佐藤商店','佐藤商店')")
                            .arg(serverFolder));
            home.Exec(QStringLiteral("INSERT INTO DATALIST(REC,GROUPID,PASNAME) VALUES(3,1,'%1')").arg(localFolder));
            office.Disconnect();
            EXPECT_TRUE(QFile::copy(office.Path(), officeFile()));
        }
        office.Disconnect();
        home.Disconnect();
        dm = std::make_unique<TDM>();
        if (!parentsWorld) {
            ASSERT_TRUE(dm->fnAccDefConnected());
        }
        catalogue.FAppType = nvatCS;
        serverCmd.Catalogue = &catalogue;
        serverCmd.Hooks.Kengen = [](const QString&) { return true; };
        cmd.Commands = &serverCmd;
        cmd.Catalogue = &catalogue;
        cmd.LocalDataFolder = [this] { return homeFolder(); };
        cmd.AskDirection = [this](int32_t lock, int32_t& syori) {
            askedLock = lock;
            syori = direction;
            return true;
        };
        // The second selection dialog: the local catalogue must be the one
        // connected, stand-alone; its F12 restores or saves the chosen row.
        cmd.RunLocalSelection = [this](const QString& options) -> int32_t {
            EXPECT_EQ(AppType, nvatSA);
            EXPECT_EQ(SystemDef.IBPATHDEF, homeFolder());
            EXPECT_TRUE(dm->IBDatabaseDEF.DatabaseName.contains(homeFolder()));
            seenOptions << options;
            const QString exchange = options.section(QStringLiteral("OnlySA_BackupPath="), 1);
            exchangeMode = QFileInfo(exchange).permissions();
            lockWhileOut = officeLockFromFile();
            const auto after = qScopeGuard([this] {
                if (whileLocal)
                    whileLocal();
            });
            if (!localAnswer)
                return 0;
            TDataSentakuListCtl local;
            local.FAppType = nvatSA;
            TDataCommandCtl localCmd;
            localCmd.Catalogue = &local;
            localCmd.Hooks.Kengen = [](const QString&) { return true; };
            TDataCmdTarget t;
            t.Entry.Data.Rec = 3;
            t.Entry.Data.Group = 1;
            t.Entry.Data.DataPath = localFolder;
            t.Folder = localFolder;
            return options.contains(QStringLiteral("OnlySA_Syori=Restore")) ? localCmd.DataRestore(t, exchange)
                                                                              : localCmd.DataBackup(t, exchange);
        };
    }
    void TearDown() override
    {
        dm.reset();
        SystemDef = TSystemDef{};
        AppType = nvatSA;
        FbPort = 3051;
    }
    void makeDataSet(const QString& folder) { nvtest::CopyPreparedDataSet(db(folder), satoShoten(15, 1100)); }
    TDataCmdTarget serverRow()
    {
        TDataCmdTarget t;
        t.Entry.Data.Rec = 1;
        t.Entry.Data.Group = 1;
        t.Entry.Data.DataPath = serverFolder;
        t.Entry.Data.DataCode = QStringLiteral("S-01");
        t.Entry.Data.Shougou = QStringLiteral("佐藤商店");
        t.Entry.Data.DataListName = QStringLiteral("佐藤商店");
        t.Entry.Data.DataLock = lock;
        t.Folder = serverFolder;
        return t;
    }
    int32_t officeLock()
    {
        TIBSQL q(&dm->IBDatabaseDEF, &dm->IBTransactionDEF);
        dm->IBTransactionDEF.StartTransaction();
        q.SQL.Add(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=1 AND GROUPID=1"));
        q.ExecQuery();
        const int32_t v = q.Fields(0).AsInteger();
        q.Close();
        dm->IBTransactionDEF.Commit();
        return v;
    }
    QString db(const QString& folder) const { return QDir(folder).filePath(DataFileName); }
    // The office's catalogue, and a database of the office's server as a
    // client names it there (`params` the connection's).
    QString officeFile() const { return officeFolder + QLatin1Char('/') + DataDefFileName; }
    QString onServer(const QString& file) const { return QStringLiteral("127.0.0.1/%1:%2").arg(FbPort).arg(file); }
    QStringList params() const
    {
        return {QStringLiteral("user_name=") + SystemDef.IBUSER, QStringLiteral("password=") + SystemDef.PASWORD};
    }
    std::string serverSums(const QString& folder) const { return tableSums(onServer(db(folder)), params()); }
    void execOnOffice(const QString& sql) { exec(onServer(officeFile()), sql, params()); }
    QString homeFolder() const { return homeAway.isEmpty() ? home.Folder() : homeAway; }
    // The world a crash child works in: the parent's office, folders and catalogues.
    QMap<QString, QString> worldArgs() const
    {
        return {{QStringLiteral("PORT"), QString::number(FbPort)}, {QStringLiteral("OFFICE"), officeFolder},
                {QStringLiteral("PASSWORD"), SystemDef.PASWORD},  {QStringLiteral("HOME"), home.Folder()},
                {QStringLiteral("SERVER"), serverFolder},         {QStringLiteral("LOCAL"), localFolder},
                {QStringLiteral("TEMP"), SystemDef.TEMP}};
    }
    void enterParentsWorld()
    {
        FbPort = nvtest::crashArg(QStringLiteral("PORT")).toInt();
        SystemDef.PASWORD = nvtest::crashArg(QStringLiteral("PASSWORD"));
        officeFolder = nvtest::crashArg(QStringLiteral("OFFICE"));
        SystemDef.IBPATHDEF = officeFolder;
        SystemDef.APPTEMP = officeFolder + QStringLiteral("/apptemp");
        SystemDef.TEMP = nvtest::crashArg(QStringLiteral("TEMP"));
        homeAway = nvtest::crashArg(QStringLiteral("HOME"));
        serverFolder = nvtest::crashArg(QStringLiteral("SERVER"));
        localFolder = nvtest::crashArg(QStringLiteral("LOCAL"));
        ASSERT_TRUE(dm->fnAccDefConnected());
    }
    // Runs the calling test's child with the office's catalogue closed here.
    nvtest::CrashOutcome runChildKilledAt(const QString& point)
    {
        nvtest::CrashPlan plan;
        plan.atPoint = point;
        plan.args = worldArgs();
        dm->IBDatabaseDEF.Close();
        const nvtest::CrashOutcome r = nvtest::runCrashChild(plan);
        EXPECT_TRUE(dm->fnAccDefConnected());
        return r;
    }
    // The office row's lock read from the file itself (the program's own
    // connection is switched to this computer's catalogue meanwhile).
    int32_t officeLockFromFile()
    {
        const QString v = cmdtest::firstText(onServer(officeFile()), QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=1 AND GROUPID=1"),
                                             params());
        return v.toInt();
    }
    // The office's system database cannot be reached until it is given back.
    void loseOffice() { ASSERT_TRUE(QFile::rename(officeFile(), officeFile() + QStringLiteral(".away"))); }
    void regainOffice() { ASSERT_TRUE(QFile::rename(officeFile() + QStringLiteral(".away"), officeFile())); }
    // Nothing of the exchange is left in the temporary folder.
    bool temporaryFolderEmpty() const
    {
        return QDir(SystemDef.TEMP).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty();
    }

    QTemporaryDir root;
    std::unique_ptr<testsupport::FbServer> server;  // none in a crash child: its parent's
    TempDatabase office{DbKind::System, QString(), nvtest::PageWrites::Cached};  // made here, copied to the server
    TempDatabase home{DbKind::System, QString(), nvtest::PageWrites::Cached};
    QString officeFolder;
    QString serverFolder;
    QString localFolder = root.filePath(QStringLiteral("local/DATA/0003"));
    QString homeAway;  // a crash child's: the parent's catalogue of this computer
    std::unique_ptr<TDM> dm;
    MessageRecorder messages;
    TDataSentakuListCtl catalogue;
    TDataCommandCtl serverCmd;
    TDataTakeOutCmd cmd;
    int32_t direction = 0;
    int32_t askedLock = -1;
    int32_t lock = 0;
    bool localAnswer = true;
    QStringList seenOptions;
    QFileDevice::Permissions exchangeMode;
    int32_t lockWhileOut = -1;
    std::function<void()> whileLocal;
};

} // namespace

TEST_F(TakeOut, OutAndBackKeepEveryTableTheLockAndTheCataloguesClientCode)
{
    const std::string original = serverSums(serverFolder);
    TDataCmdTarget row = serverRow();
    ASSERT_TRUE(cmd.DataMochidashi(row)) << (messages.count() ? messages.last().Text.toStdString() : "");
    EXPECT_EQ(askedLock, 0);
    // The exchange lies in a folder of its own below the temporary folder,
    // open to this user only, and is gone afterwards.
    EXPECT_TRUE(seenOptions.value(0).startsWith(
        QStringLiteral("SyoriType=5\rOnlySA_Syori=Restore\rOnlySA_BackupPath=%1/").arg(SystemDef.TEMP)));
    EXPECT_EQ(exchangeMode & 0x0077, QFileDevice::Permissions());
    EXPECT_TRUE(temporaryFolderEmpty());
    // The server's row was locked before this computer's catalogue was opened.
    EXPECT_EQ(lockWhileOut, 7);
    EXPECT_EQ(tableSums(db(localFolder)), original);
    // Back on the office's catalogue, the row is locked by the operator.
    EXPECT_EQ(AppType, nvatCS);
    EXPECT_EQ(SystemDef.IBPATHDEF, officeFolder);
    EXPECT_EQ(officeLock(), 7);
    EXPECT_EQ(row.Entry.Data.DataLock, 7);
    EXPECT_FALSE(QFile::exists(QDir(SystemDef.TEMP).filePath(DataBackupFileName)));

    // Work done away from the office comes back.
    exec(db(localFolder), QStringLiteral("INSERT INTO KAMOKUMST(KCODE,KNAME) VALUES('8888','出張先で追加')"));
    const std::string changed = tableSums(db(localFolder));
    direction = 1;
    lock = 7;
    TDataCmdTarget back = serverRow();
    ASSERT_TRUE(cmd.DataMochidashi(back)) << (messages.count() ? messages.last().Text.toStdString() : "");
    EXPECT_EQ(askedLock, 1);
    EXPECT_EQ(serverSums(serverFolder), changed);
    EXPECT_EQ(officeLock(), 0);
    EXPECT_FALSE(QFile::exists(QDir(SystemDef.TEMP).filePath(DataBackupFileName)));
    // The same data set came back: the client code it leaves empty is still
    // the one typed into the catalogue, and its own description is taken.
    ASSERT_EQ(cmdtest::firstText(onServer(db(serverFolder)), QStringLiteral("SELECT COALESCE(SCODE1,'') FROM ACCDEF1 WHERE REC=1"), params()),
              QString());
    EXPECT_EQ(back.Entry.Data.DataCode, QStringLiteral("S-01"));
    EXPECT_EQ(cmdtest::firstText(onServer(officeFile()), QStringLiteral("SELECT DATACODE||'|'||SHOUGOU FROM DATALIST WHERE REC=1 AND GROUPID=1"),
                                 params()),
              QStringLiteral("S-01|佐藤商店"));
}

// Another client renumbered the rows since this one was read: the take-out
// locks the row that registers the folder now, so the office's copy is
// never left unlocked while the data set is out.
TEST_F(TakeOut, ATakeOutLocksTheRowOfItsFolderWhateverNumberItHasNow)
{
    TDataCmdTarget row = serverRow();
    execOnOffice(QStringLiteral("UPDATE DATALIST SET REC=2 WHERE REC=1 AND GROUPID=1"));
    ASSERT_TRUE(cmd.DataMochidashi(row)) << (messages.count() ? messages.last().Text.toStdString() : "");
    EXPECT_EQ(cmdtest::firstText(onServer(officeFile()), QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=2 AND GROUPID=1"),
                                 params()),
              QStringLiteral("7"));
}

TEST_F(TakeOut, NothingRestoredLocallyLeavesTheRowUnlockedAndARefusedBringBackKeepsTheLock)
{
    localAnswer = false;
    TDataCmdTarget row = serverRow();
    EXPECT_TRUE(cmd.DataMochidashi(row));
    EXPECT_EQ(officeLock(), 0);
    EXPECT_EQ(SystemDef.IBPATHDEF, officeFolder);
    EXPECT_FALSE(QFile::exists(QDir(SystemDef.TEMP).filePath(DataBackupFileName)));

    // A bring-back whose local save did not happen changes nothing.
    execOnOffice(QStringLiteral("UPDATE DATALIST SET DATALOCK=7 WHERE REC=1"));
    direction = 1;
    lock = 7;
    const std::string before = serverSums(serverFolder);
    TDataCmdTarget back = serverRow();
    EXPECT_FALSE(cmd.DataMochidashi(back));
    EXPECT_EQ(officeLock(), 7);
    EXPECT_EQ(serverSums(serverFolder), before);
    EXPECT_EQ(SystemDef.IBPATHDEF, officeFolder);
    EXPECT_EQ(AppType, nvatCS);

    // In an SBC installation the command does nothing and reports success.
    AppType = nvatSBC;
    seenOptions.clear();
    EXPECT_TRUE(cmd.DataMochidashi(back));
    EXPECT_TRUE(seenOptions.isEmpty());
}

// The server's system database cannot be reached on the way back from this
// computer's catalogue: the user is told what happened and where each copy
// stands, the server's row stays locked while a copy is out (never two
// unlocked live copies), and the server's data set is not touched.
TEST_F(TakeOut, LostServerOnTheWayBackIsReportedAndKeepsTheLock)
{
    struct Case {
        const char* what;
        int32_t direction;
        bool localDone;      // the local restore (take-out) or save (bring-back) completed
        int32_t lockBefore;
        QString text;        // a line the message must hold
    };
    const std::vector<Case> cases = {
        {"take-out restored locally", 0, true, 0, QStringLiteral("データはこのコンピュータに持ち出されました。")},
        {"take-out not restored locally", 0, false, 0, QStringLiteral("サーバーのデータには持ち出し中のロックが残っています。")},
        {"bring-back saved locally", 1, true, 7, QStringLiteral("サーバーのデータは変更されず、持ち出し中のロックも残っています。")},
        {"bring-back not saved locally", 1, false, 7, QStringLiteral("サーバーのデータは変更されていません。")},
    };
    const std::string original = serverSums(serverFolder);
    bool changedLocally = false;
    for (const Case& c : cases) {
        execOnOffice(QStringLiteral("UPDATE DATALIST SET DATALOCK=%1 WHERE REC=1").arg(c.lockBefore));
        if (c.direction == 1 && !changedLocally) {
            exec(db(localFolder), QStringLiteral("INSERT INTO KAMOKUMST(KCODE,KNAME) VALUES('8888','出張先で追加')"));
            changedLocally = true;
        }
        direction = c.direction;
        lock = c.lockBefore;
        localAnswer = c.localDone;
        messages.clear();
        whileLocal = [this] { loseOffice(); };
        TDataCmdTarget row = serverRow();
        EXPECT_FALSE(cmd.DataMochidashi(row)) << c.what;
        whileLocal = nullptr;
        ASSERT_GE(messages.count(), 2) << c.what;  // the introduction, then what happened
        EXPECT_EQ(messages.last().DlgType, mtError) << c.what;
        EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("サーバーのデータベースに接続できませんでした。")))
            << c.what << messages.last().Text.toStdString();
        EXPECT_TRUE(messages.last().Text.contains(c.text)) << c.what << messages.last().Text.toStdString();
        EXPECT_TRUE(temporaryFolderEmpty()) << c.what;
        regainOffice();
        ASSERT_TRUE(dm->fnAccDefConnected()) << c.what;
        // Once the server can be reached again, its row is locked: taken out
        // by the operator before the local catalogue was opened, or still.
        EXPECT_EQ(officeLockFromFile(), 7) << c.what;
        EXPECT_EQ(serverSums(serverFolder), original) << c.what;
        EXPECT_EQ(AppType, nvatCS) << c.what;
        EXPECT_EQ(SystemDef.IBPATHDEF, officeFolder) << c.what;
    }
    // With the server back the bring-back completes and releases the row.
    direction = 1;
    lock = 7;
    localAnswer = true;
    TDataCmdTarget back = serverRow();
    ASSERT_TRUE(cmd.DataMochidashi(back)) << (messages.count() ? messages.last().Text.toStdString() : "");
    EXPECT_EQ(officeLockFromFile(), 0);
    EXPECT_NE(serverSums(serverFolder), original);
}

// The office's catalogue and data set on a Firebird server over TCP, this
// computer's catalogue embedded: out and back, every table compared.
TEST(TakeOutOverTcp, OutAndBackThroughTheServer)
{
    testsupport::FbServer server;
    QTemporaryDir root;
    MessageRecorder messages;
    const QString serverFolder = server.dataDir() + QStringLiteral("/DATA/0001");
    const QString localFolder = root.filePath(QStringLiteral("local/DATA/0003"));
    {
        TempDatabase office(DbKind::System, QString(), nvtest::PageWrites::Cached);
        office.Exec(QStringLiteral("INSERT INTO DATALIST(REC,GROUPID,PASNAME,ENTTEXT,SHOUGOU) VALUES(1,1,:P,'佐藤商店','佐藤商店')"),
                    {{QStringLiteral("P"), serverFolder}});
        office.Disconnect();
        ASSERT_TRUE(QFile::copy(office.Path(), server.dataDir() + QLatin1Char('/') + DataDefFileName));
        nvtest::CopyPreparedDataSet(QDir(serverFolder).filePath(DataFileName), satoShoten(10, 3100));
    }
    TempDatabase home(DbKind::System, QString(), nvtest::PageWrites::Cached);
    home.Exec(QStringLiteral("INSERT INTO DATALIST(REC,GROUPID,PASNAME) VALUES(3,1,:P)"), {{QStringLiteral("P"), localFolder}});
    home.Disconnect();

    cmdtest::serverOperator(server);
    SystemDef.OPCODE = 10007;
    SystemDef.OPCODE2 = 7;
    SystemDef.SystemDBVerMajor = 17;
    // The exchange and work files lie where the server and this computer both reach them.
    SystemDef.TEMP = server.dataDir() + QStringLiteral("/exchange");
    SystemDef.APPTEMP = server.dataDir() + QStringLiteral("/work");
    QDir().mkpath(SystemDef.TEMP);
    const QString remoteData = server.remoteName(QStringLiteral("DATA/0001/") + DataFileName);
    const std::string original = tableSums(remoteData, server.params());
    {
        TDM dm;
        ASSERT_TRUE(dm.fnAccDefConnected());
        TDataSentakuListCtl catalogue;
        catalogue.FAppType = nvatCS;
        TDataCommandCtl serverCmd;
        serverCmd.Catalogue = &catalogue;
        serverCmd.Hooks.Kengen = [](const QString&) { return true; };
        TDataTakeOutCmd cmd;
        cmd.Commands = &serverCmd;
        cmd.Catalogue = &catalogue;
        cmd.LocalDataFolder = [&home] { return home.Folder(); };
        int32_t direction = 0;
        cmd.AskDirection = [&direction](int32_t, int32_t& syori) {
            syori = direction;
            return true;
        };
        cmd.RunLocalSelection = [&](const QString& options) -> int32_t {
            EXPECT_EQ(AppType, nvatSA);
            TDataSentakuListCtl local;
            local.FAppType = nvatSA;
            TDataCommandCtl localCmd;
            localCmd.Catalogue = &local;
            localCmd.Hooks.Kengen = [](const QString&) { return true; };
            TDataCmdTarget t;
            t.Entry.Data.Rec = 3;
            t.Entry.Data.Group = 1;
            t.Entry.Data.DataPath = localFolder;
            t.Folder = localFolder;
            const QString exchange = options.section(QStringLiteral("OnlySA_BackupPath="), 1);
            return options.contains(QStringLiteral("OnlySA_Syori=Restore")) ? localCmd.DataRestore(t, exchange)
                                                                              : localCmd.DataBackup(t, exchange);
        };
        TDataCmdTarget row;
        row.Entry.Data.Rec = 1;
        row.Entry.Data.Group = 1;
        row.Entry.Data.DataPath = serverFolder;
        row.Entry.Data.Shougou = QStringLiteral("佐藤商店");
        row.Folder = serverFolder;
        ASSERT_TRUE(cmd.DataMochidashi(row)) << (messages.count() ? messages.last().Text.toStdString() : "");
        EXPECT_EQ(tableSums(QDir(localFolder).filePath(DataFileName)), original);
        EXPECT_EQ(row.Entry.Data.DataLock, 7);
        EXPECT_TRUE(dm.IBDatabaseDEF.DatabaseName.startsWith(QStringLiteral("localhost/")));

        exec(QDir(localFolder).filePath(DataFileName), QStringLiteral("INSERT INTO KAMOKUMST(KCODE,KNAME) VALUES('7777','持ち出し先で追加')"));
        const std::string changed = tableSums(QDir(localFolder).filePath(DataFileName));
        direction = 1;
        ASSERT_TRUE(cmd.DataMochidashi(row)) << (messages.count() ? messages.last().Text.toStdString() : "");
        EXPECT_EQ(tableSums(remoteData, server.params()), changed);
        EXPECT_EQ(row.Entry.Data.DataLock, 0);
        EXPECT_FALSE(QFile::exists(QDir(SystemDef.TEMP).filePath(DataBackupFileName)));
    }
    SystemDef = TSystemDef{};
    AppType = nvatSA;
    FbPort = 3051;
}

// On a client/server office the paste copies the database on the server
// through the worker; the row is locked only while it runs.
TEST_F(TakeOut, ClientServerPasteCopiesTheDatabaseOnTheServer)
{
    const QString target = officeFolder + QStringLiteral("/DATA/0002");
    execOnOffice(QStringLiteral("INSERT INTO DATALIST(REC,GROUPID,PASNAME) VALUES(2,1,'%1')").arg(target));
    SystemDef.SERVER_TEMP = officeFolder + QStringLiteral("/servertemp");
    TDataCmdTarget src = serverRow();
    TDataCmdTarget dst;
    dst.Entry.Data.Rec = 2;
    dst.Entry.Data.Group = 1;
    dst.Entry.Data.DataPath = target;
    dst.Folder = target;
    ASSERT_TRUE(serverCmd.DataCopy(src));
    ASSERT_EQ(serverCmd.DataPaste(dst), 1) << (messages.count() ? messages.last().Text.toStdString() : "");
    auto accounts = [](const std::string& sums) { return sums.substr(sums.find("KAMOKUMST:"), 40); };
    EXPECT_EQ(accounts(serverSums(target)), accounts(serverSums(serverFolder)));
    EXPECT_EQ(dst.Entry.Data.DataListName, QStringLiteral("佐藤商店～コピー"));
    EXPECT_EQ(dst.Entry.Data.DataLock, 0);
    EXPECT_FALSE(serverCmd.Copying());
    // The server's temporary file is not left behind.
    EXPECT_TRUE(QDir(SystemDef.SERVER_TEMP).entryList(QDir::Files).isEmpty());
}

// A take-out killed while its exchange folder held the saved data set leaves
// that folder behind; the next take-out removes it, but never the folder of a
// take-out that still runs.
TEST_F(TakeOut, AnAbandonedExchangeFolderGoesAtTheNextTakeOut)
{
    if (nvtest::isCrashChild()) {
        enterParentsWorld();
        TDataCmdTarget row = serverRow();
        cmd.DataMochidashi(row);
        return;
    }
    nvtest::CrashPlan plan;
    plan.atPoint = QStringLiteral("save.placed");
    plan.args = worldArgs();
    const nvtest::CrashOutcome r = nvtest::runCrashChild(plan);
    ASSERT_TRUE(r.killed) << r.describe().toStdString();
    const QStringList left = QDir(SystemDef.TEMP).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(left.size(), 1);
    ASSERT_TRUE(QFile::exists(QDir(SystemDef.TEMP).filePath(left[0] + QLatin1Char('/') + DataBackupFileName)));

    // Another take-out is running in a folder of its own meanwhile.
    const QString running = QDir(SystemDef.TEMP).filePath(QStringLiteral("takeout-running"));
    QDir().mkpath(running);
    QLockFile held(QDir(running).filePath(QStringLiteral(".takeout.lock")));
    ASSERT_TRUE(held.tryLock(0));

    TDataCmdTarget row = serverRow();
    ASSERT_TRUE(cmd.DataMochidashi(row)) << (messages.count() ? messages.last().Text.toStdString() : "");
    EXPECT_EQ(QDir(SystemDef.TEMP).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("takeout-running")});
}

// A bring-back killed on its way keeps the office's row locked: the copy on
// this computer stays the live one until the restore over the office's copy
// stands. The bring-back then runs again, brings the work back and releases
// the row.
TEST_F(TakeOut, AKilledBringBackKeepsTheRowLockedUntilItsRestoreStands)
{
    if (nvtest::isCrashChild()) {
        enterParentsWorld();
        direction = 1;
        lock = 7;
        TDataCmdTarget back = serverRow();
        cmd.DataMochidashi(back);
        return;
    }
    makeDataSet(localFolder);
    exec(db(localFolder), QStringLiteral("INSERT INTO KAMOKUMST(KCODE,KNAME) VALUES('8888','出張先で追加')"));
    const std::string original = serverSums(serverFolder);
    const std::string changed = tableSums(db(localFolder));
    const QString pristine = root.filePath(QStringLiteral("pristine.fdb"));
    ASSERT_TRUE(QFile::copy(db(serverFolder), pristine));
    const auto lockedOut = [&] {
        QFile::remove(db(serverFolder));
        ASSERT_TRUE(QFile::copy(pristine, db(serverFolder)));
        execOnOffice(QStringLiteral("UPDATE DATALIST SET DATALOCK=7 WHERE REC=1"));
    };
    lockedOut();
    nvtest::CrashPlan plan;
    plan.args = worldArgs();
    dm->IBDatabaseDEF.Close();
    const QStringList points = nvtest::crashPointsReached(plan);
    ASSERT_TRUE(dm->fnAccDefConnected());
    ASSERT_TRUE(points.contains(QStringLiteral("restore.restored"))) << points.join(QLatin1Char(' ')).toStdString();
    for (const QString& point : points) {
        SCOPED_TRACE(point.toStdString());
        lockedOut();
        const nvtest::CrashOutcome r = runChildKilledAt(point);
        ASSERT_TRUE(r.killed) << r.describe().toStdString();
        const std::string now = serverSums(serverFolder);
        EXPECT_TRUE(now == original || now == changed);
        // Killed before it could release the row, the bring-back leaves it locked.
        EXPECT_EQ(officeLock(), 7);
    }
    lockedOut();
    direction = 1;
    lock = 7;
    TDataCmdTarget back = serverRow();
    ASSERT_TRUE(cmd.DataMochidashi(back)) << (messages.count() ? messages.last().Text.toStdString() : "");
    EXPECT_EQ(serverSums(serverFolder), changed);
    EXPECT_EQ(officeLock(), 0);
}

// A take-out killed while this computer restored its data set: when no data
// set arrived here, the next take-out recognises the lock it left and offers
// to undo it, then takes the data set out; when the data set arrived, the
// lock stands and the data set is brought back.
TEST_F(TakeOut, ATakeOutKilledBeforeItsDataArrivedIsOfferedForUndoing)
{
    if (nvtest::isCrashChild()) {
        enterParentsWorld();
        TDataCmdTarget row = serverRow();
        cmd.DataMochidashi(row);
        return;
    }
    const QString question = QStringLiteral("前回の持ち出しは途中で終了したため、このコンピュータにデータは持ち出されていません。\r"
                                            "サーバーのデータには持ち出し中のロックが残っています。\r"
                                            "ロックを解除しますか？");
    const std::string original = serverSums(serverFolder);
    const struct {
        const char* point;
        bool arrived;
    } cases[] = {{"restore.restored", false}, {"restore.before-place", false}, {"restore.placed", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.point);
        execOnOffice(QStringLiteral("UPDATE DATALIST SET DATALOCK=0 WHERE REC=1"));
        QDir(localFolder).removeRecursively();
        const nvtest::CrashOutcome r = runChildKilledAt(QString::fromLatin1(c.point));
        ASSERT_TRUE(r.killed) << r.describe().toStdString();
        ASSERT_EQ(officeLock(), 7);
        ASSERT_EQ(QFile::exists(db(localFolder)), c.arrived);

        if (!c.arrived) {
            // Another bring-back on this computer meanwhile (of another row,
            // stopped in the local list) clears the folders left behind.
            direction = 1;
            localAnswer = false;
            TDataCmdTarget other = serverRow();
            other.Entry.Data.Rec = 2;
            EXPECT_FALSE(cmd.DataMochidashi(other));
            localAnswer = true;
            // Until the lock is undone its refusal names the operator and the way out.
            QStringList lines;
            serverCmd.Hooks.MessageBox = [&lines](TMessage2InfoRec& rec) {
                for (const auto& line : rec.Caption)
                    lines << line.Text;
                return static_cast<int>(mrOk);
            };
            EXPECT_EQ(serverCmd.CheckDataStatus(serverFolder, true, true), nvdsLock);
            EXPECT_TRUE(lines.contains(QStringLiteral("　7"))) << lines.join(u'|').toStdString();
            EXPECT_TRUE(lines.join(u'|').contains(QStringLiteral("もう一度持ち出しを行うとロックを解除できます。")))
                << lines.join(u'|').toStdString();
        }

        messages.clear();
        serverCmd.Hooks.MessageBox = [](TMessage2InfoRec&) { return static_cast<int>(mrCancel); };
        if (!c.arrived)
            messages.answer(mrOk);
        lock = 7;
        direction = c.arrived ? 1 : 0;
        askedLock = -1;
        TDataCmdTarget row = serverRow();
        ASSERT_TRUE(cmd.DataMochidashi(row)) << (messages.count() ? messages.last().Text.toStdString() : "");
        const bool offered = std::any_of(messages.messages().begin(), messages.messages().end(),
                                         [&](const MessageRecorder::Entry& e) { return e.Text == question; });
        EXPECT_EQ(offered, !c.arrived);
        EXPECT_EQ(askedLock, c.arrived ? 1 : 0);
        // Taken out again, or brought back and released.
        EXPECT_EQ(officeLock(), c.arrived ? 0 : 7);
        EXPECT_EQ(tableSums(db(localFolder)), original);
        EXPECT_EQ(serverSums(serverFolder), original);
    }
}
