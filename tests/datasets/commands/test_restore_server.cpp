// A client/server restore from the program's default location: the backup in
// the data folder on the database server is read there (checked through a
// restore into the operator's server work folder, then restored over the data
// set), never copied to this computer. A Firebird server over TCP.

#include "datasets/commands/z5DataCommands.h"

#include "CommandsFixture.h"
#include "database/DataModule.h"
#include "datasets/uAccBackupRestore.h"
#include "FbServer.h"
#include "MessageRecorder.h"
#include "platform/db/IBSQL.h"
#include "TempDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using nvtest::TempDatabase;
using platform::DbKind;

// Restores a data set from a backup lying beside it in the server's data folder. The first block
// prepares the catalogue, the data set and the backup as files, and the globals are then set for
// an operator working through the server. A row added after the backup makes the restore visible
// in the row count. The test then checks that no file reached the local work folder and that the
// server's work folder was removed, and repeats the restore with the backup gone.
TEST(RestoreOnTheServer, TheDefaultLocationIsReadWhereTheDataLives)
{
    testsupport::FbServer server;
    QTemporaryDir root;
    MessageRecorder messages;
    const QString serverFolder = server.dataDir() + QStringLiteral("/DATA/0001");
    {
        TempDatabase office(DbKind::System, QString(), nvtest::PageWrites::Cached);
        office.Exec(QStringLiteral("INSERT INTO DATALIST(REC,GROUPID,PASNAME,ENTTEXT,SHOUGOU) VALUES(1,1,:P,'佐藤商店','佐藤商店')"),
                    {{QStringLiteral("P"), serverFolder}});
        // The file is copied as a whole below, so the connection has to be closed first; the same
        // holds for the data set further down.
        office.Disconnect();
        ASSERT_TRUE(QFile::copy(office.Path(), server.dataDir() + QLatin1Char('/') + DataDefFileName));
        TempDatabase ds(DbKind::DataSet, DataFileName, nvtest::PageWrites::Cached);
        ds.Exec(QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='佐藤商店', NENDO=2024, DATATYPE=2, CODETYPE=1, "
                               "KISHU='2024-01-01', KIMATU='2024-12-31' WHERE REC=1"));
        // The one account this test adds before the backup; a restored data set must therefore
        // count 1.
        ds.Insert(QStringLiteral("KAMOKUMST"), {{QStringLiteral("KCODE"), QStringLiteral("1110")}, {QStringLiteral("KNAME"), QStringLiteral("現金")}});
        ds.Disconnect();
        QDir().mkpath(serverFolder);
        ASSERT_TRUE(QFile::copy(ds.Path(), QDir(serverFolder).filePath(DataFileName)));
        // The backup the office keeps in the data folder itself.
        TBackupRestoreThread w;
        w.ProcType = 0;
        w.ToolType = nvttIBComp;
        // The backup is made from the local original, which has the same content as the copy just
        // placed on the server.
        w.DataBaseName = ds.Path();
        w.FileName = QDir(serverFolder).filePath(DataBackupFileName);
        w.Execute();
        ASSERT_TRUE(w.Result()) << w.ErrInfomation().ErrMessage1.toStdString();
    }
    cmdtest::serverOperator(server);
    SystemDef.OPCODE = 10007;
    SystemDef.SystemDBVerMajor = 17;
    SystemDef.SERVER_TEMP = server.dataDir() + QStringLiteral("/zezorozavez2/temp");
    // A folder of this test's own, so a file found in it after the restore can only have come from
    // the code under test.
    SystemDef.APPTEMP = root.filePath(QStringLiteral("apptemp"));
    const QString remoteData = server.remoteName(QStringLiteral("DATA/0001/") + DataFileName);
    const QString count = QStringLiteral("SELECT COUNT(*) FROM KAMOKUMST");
    // Added after the backup was made: the live data set now counts 2 and the backup 1, so a count
    // of 1 later proves that the data was replaced.
    cmdtest::exec(remoteData, QStringLiteral("INSERT INTO KAMOKUMST(KCODE,KNAME) VALUES('9999','後から')"), server.params());
    ASSERT_EQ(cmdtest::firstText(remoteData, count, server.params()), QStringLiteral("2"));
    {
        // This block ends the data module and the commands before the globals are reset; the
        // server, declared first, outlives them.
        TDM dm;
        ASSERT_TRUE(dm.fnAccDefConnected());
        TDataSentakuListCtl catalogue;
        catalogue.FAppType = nvatCS;
        TDataCommandCtl cmd;
        cmd.Catalogue = &catalogue;
        cmd.Hooks.Kengen = [](const QString&) { return true; };
        TDataCmdTarget row;
        row.Entry.Data.Rec = 1;
        row.Entry.Data.Group = 1;
        row.Entry.Data.DataPath = serverFolder;
        // The same company name as in the backup, so the two clients do not differ here.
        row.Entry.Data.Shougou = QStringLiteral("佐藤商店");
        row.Folder = serverFolder;
        // The work folder is the server's temp folder plus the operator code, here ending in
        // /temp/10007. The check after the restore relies on this path.
        EXPECT_EQ(fnServerWorkFolder(serverFolder), SystemDef.SERVER_TEMP + QStringLiteral("/10007"));
        ASSERT_EQ(cmd.DataRestore(row, serverFolder, false, true), 1) << (messages.count() ? messages.last().Text.toStdString() : "");
        EXPECT_EQ(cmdtest::firstText(remoteData, count, server.params()), QStringLiteral("1"));
        // Nothing came to this computer; the server's work folder is gone.
        EXPECT_TRUE(QDir(SystemDef.APPTEMP).entryList(QDir::Files).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(SystemDef.SERVER_TEMP + QStringLiteral("/10007")));
        // The restore only reads the backup, so it must still be there afterwards.
        EXPECT_TRUE(QFile::exists(QDir(serverFolder).filePath(DataBackupFileName)));
        // Without a backup there the restore says so and changes nothing.
        QFile::remove(QDir(serverFolder).filePath(DataBackupFileName));
        // A missing backup gives 0 instead of 1, and the message names the file that was looked
        // for.
        EXPECT_EQ(cmd.DataRestore(row, serverFolder, false, true), 0);
        EXPECT_EQ(messages.last().Text, QStringLiteral("この場所には、バックアップファイル(%1)がありませんでした。").arg(DataBackupFileName));
    }
    // These globals outlive the test; left alone, later tests in the same process would still be
    // set up for the server.
    SystemDef = TSystemDef{};
    AppType = nvatSA;
    FbPort = 3051;
}
