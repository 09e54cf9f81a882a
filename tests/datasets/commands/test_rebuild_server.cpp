// The details dialog's rebuild as a client of a Firebird server over TCP:
// the rebuild of a share's copy (the work-folder mode), whose copies the
// server makes, and what a rebuild killed on a client leaves for the others
// who open its row.

#include "datasets/commands/z5DataSyosaiInfo.h"

#include "CommandsFixture.h"
#include "CrashHarness.h"
#include "database/DataModule.h"
#include "FbServer.h"
#include "MessageRecorder.h"
#include "TempDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using nvtest::TempDatabase;
using platform::DbKind;

namespace {

const QString kRebuilt = QStringLiteral("データの再構築は適正に行われました。");

class RebuildOnServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedPort = FbPort;
        server = std::make_unique<testsupport::FbServer>();
        folder = server->dataDir() + QStringLiteral("/DATA/0001");
        {
            TempDatabase office(DbKind::System, QString(), nvtest::PageWrites::Cached);
            office.Exec(QStringLiteral("INSERT INTO DATALIST(REC,GROUPID,PASNAME,ENTTEXT,SHOUGOU,DATATYPE,CODETYPE,NENDO,VER_MAJOR) "
                                       "VALUES(1,1,:P,'佐藤商店','佐藤商店',2,1,1,17)"),
                        {{QStringLiteral("P"), folder}});
            office.Disconnect();
            ASSERT_TRUE(QFile::copy(office.Path(), server->dataDir() + QLatin1Char('/') + DataDefFileName));
            TempDatabase ds(DbKind::DataSet, DataFileName, nvtest::PageWrites::Cached);
            ds.Exec(QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='佐藤商店', NENDO=1, DATATYPE=2, CODETYPE=1, "
                                   "KISHU='2024-01-01', KIMATU='2024-12-31' WHERE REC=1"));
            for (int i = 0; i < 20; ++i)
                ds.Insert(QStringLiteral("KAMOKUMST"), {{QStringLiteral("KCODE"), QStringLiteral("%1").arg(2000 + i)},
                                                        {QStringLiteral("KNAME"), QStringLiteral("科目%1").arg(i)}});
            ds.Disconnect();
            QDir().mkpath(folder);
            ASSERT_TRUE(QFile::copy(ds.Path(), QDir(folder).filePath(DataFileName)));
        }
        cmdtest::serverOperator(*server);
        SystemDef.OPCODE = 10007;
        SystemDef.OPLevel = 9;
        SystemDef.SystemDBVerMajor = 17;
        SystemDef.APPTEMP = root.filePath(QStringLiteral("apptemp"));
        SystemDef.SERVER_TEMP = server->dataDir() + QStringLiteral("/temp");
        remote = server->remoteName(QStringLiteral("DATA/0001/") + DataFileName);
        dm = std::make_unique<TDM>();
        ASSERT_TRUE(dm->fnAccDefConnected());
    }
    void TearDown() override
    {
        dm.reset();
        server.reset();
        SystemDef = TSystemDef{};
        AppType = nvatSA;
        FbPort = savedPort;
    }
    QString accounts() const
    {
        return cmdtest::firstText(remote, QStringLiteral("SELECT LIST(KCODE, ',') FROM (SELECT KCODE FROM KAMOKUMST ORDER BY KCODE)"),
                                  server->params());
    }
    // Files a run leaves beside the data set or in the work folder.
    QStringList leftovers() const
    {
        QStringList out = QDir(SystemDef.APPTEMP).entryList(QDir::Files);
        for (const QString& f : QDir(folder).entryList(QDir::Files | QDir::Hidden))
            if (f != DataFileName && f != DataIniFileName)
                out << f;
        return out;
    }

    QTemporaryDir root;
    std::unique_ptr<testsupport::FbServer> server;
    std::unique_ptr<TDM> dm;
    QString folder;
    QString remote;
    int savedPort = 0;
};

} // namespace

// The rebuild of a share's copy goes through a copy that the server's file
// routine makes: on a client it lies beside the data set on the server (the
// routine cannot write into this computer's work folder), is rebuilt there
// and put in place, and nothing of it is left.
TEST_F(RebuildOnServer, AShareCopysRebuildOnAClientWorks)
{
    const QString before = accounts();
    ASSERT_FALSE(before.isEmpty());
    MessageRecorder messages;
    cmdtest::DetailsOfRow of(folder, QStringLiteral("佐藤商店"), 1);
    TDataSyosaiInfoBox& details = of.box;
    ASSERT_EQ(details.FuncCaption(7), QStringLiteral("F7:再構築"));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        messages.clear();
        messages.answer(mrOk);
        details.F7Click();
        ASSERT_GE(messages.count(), 2);
        EXPECT_EQ(messages.last().Text, kRebuilt);
        EXPECT_TRUE(details.SaikotikuZumi);
        EXPECT_EQ(accounts(), before);
        EXPECT_EQ(leftovers(), QStringList());
    }
}
