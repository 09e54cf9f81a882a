// A cloud receive with the system database open brings the received data
// set's catalogue row up to date through the form's row writer: the sample
// office's data set, packed as office A uploads it, is received into office
// B, whose stand-alone catalogue row (numbered like its folder) held older
// values; a receive declined after the data set was closed releases the area
// under the data set's communication ID.

#include "CommFixture.h"
#include "CrashHarness.h"
#include "communication/TusinTransport.h"
#include "communication/z5DataTusin.h"
#include "FtpPeer.h"
#include "RelayPeer.h"

#include "common/uAccDateCmp.h"
#include "common/uAccRecord.h"
#include "communication/CkTusinWrap.h"
#include "database/DataModule.h"
#include "datasets/uAccBackupRestore.h"
#include "MessageRecorder.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"
#include "SampleOffice.h"
#include "TempDatabase.h"
#include "ScopedRestore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace commtest;

namespace {

// Office A's upload of the data set in `folder`: its backup with the
// information block, packed with the archive password into `archive`.
bool packUpload(const QString& folder, const QString& archive)
{
    TBackupRestoreThread backup;
    backup.ProcType = 0;
    backup.DataBaseName = QDir(folder).filePath(DataFileName);
    backup.FileName = QFileInfo(archive).dir().filePath(QStringLiteral("cpacc.fbk3"));
    backup.AddZaimuInf = true;
    backup.Inf_Shougou = QStringLiteral("山田商店");
    backup.Inf_Kishu = QStringLiteral("2024/01/01");
    backup.Inf_Kimatu = QStringLiteral("2024/12/31");
    backup.Execute();
    MessageRecorder rec;
    return backup.Result() && ZipWithPassword(backup.FileName, archive, QStringLiteral("QT5817ABC123"));
}

} // namespace

TEST(TusinCatalogueRoad, CloudReceiveUpdatesTheCatalogueRowOfTheFolder)
{
    const nvtest::ScopedRestore restoreSys(SystemDef);
    const nvtest::ScopedRestore restoreAcc(AccInf);
    const nvtest::ScopedRestore restoreType(AppType);
    QTemporaryDir tmp;
    const TSampleOffice office = pcCreateSampleOffice(tmp.filePath(QStringLiteral("office")), nvtest::SqlRoot());
    AppType = nvatSA;
    relayOperator(tmp);
    RelayPeer relay;
    FtpPeer ftp{QStringLiteral("abcd12345678")};
    const nvtest::ScopedUndo resetRelay(pcResetRelayConfig);
    ASSERT_TRUE(connectRelayToFtp(relay, ftp, {"/04"}));

    const QString a = tmp.filePath(QStringLiteral("a/0001"));
    const QString b = tmp.filePath(QStringLiteral("b/0007"));
    ASSERT_TRUE(copyFolder(office.DataFolder, a));
    runOnData(a, QStringLiteral("UPDATE ACCDEF1 SET CLOUD_LINE=4, WEB_HOLDER='abcd12345678', PASWORD='ABC123', "
                          "ENTTEXT='山田商店 令和6年分', CLOUD_TIME='2026-01-05 08:00:00' WHERE REC=1"),
              false);
    ASSERT_TRUE(copyFolder(a, b));
    const QString dataName = runOnData(a, QStringLiteral("SELECT ENTTEXT FROM ACCDEF1 WHERE REC=1"), true);
    const QString nendo = runOnData(a, QStringLiteral("SELECT NENDO FROM ACCDEF1 WHERE REC=1"), true);

    // Office B's catalogue: its row 7 and another group's row 7.
    nvtest::TempDatabase sys{platform::DbKind::System};
    sys.Insert(QStringLiteral("DATALIST"), {{QStringLiteral("REC"), 7}, {QStringLiteral("GROUPID"), 0},
                                           {QStringLiteral("PASNAME"), b}, {QStringLiteral("ENTTEXT"), QStringLiteral("古い名前")}});
    sys.Insert(QStringLiteral("DATALIST"), {{QStringLiteral("REC"), 7}, {QStringLiteral("GROUPID"), 5},
                                           {QStringLiteral("PASNAME"), b}, {QStringLiteral("ENTTEXT"), QStringLiteral("他の組")}});

    {
        TDM dm;
        MessageRecorder rec;
        TfmDataTusin form;
        form.OnAgree = [](const QString&, const QStringList&, const QString&) { return true; };
        // Office A's upload, in area 4.
        ASSERT_TRUE(packUpload(a, tmp.filePath(QStringLiteral("cpacc.lzh"))));
        QFile packed(tmp.filePath(QStringLiteral("cpacc.lzh")));
        ASSERT_TRUE(packed.open(QIODevice::ReadOnly));
        ftp.Put(QStringLiteral("/04/cpacc.wen3"), packed.readAll());

        dm.IBDatabaseDEF.DatabaseName = sys.Path();
        dm.IBDatabaseDEF.Params = TDM::fnConnectParams();
        dm.IBDatabaseDEF.Open();
        // Declining the collation after the data set was closed still
        // releases the area under the data set's ID and serial, and changes nothing.
        form.OnAgree = [](const QString&, const QStringList&, const QString&) { return false; };
        relay.Push(RelayPeer::Reply(areaInfo(dataName, "2026/12/12 10:01:05", "1")));
        relay.Push(RelayPeer::Reply({"STAMP= 2026/12/12 10:05:00", "RESULT    000"}));
        relay.Push(RelayPeer::Reply({"RESULT    000"}));
        EXPECT_EQ(form.Cloud_Jyusin(b, 1, 0), 1);
        ASSERT_EQ(relay.Requests().size(), 3u);
        EXPECT_TRUE(relay.Requests().back().startsWith("GET /request.php?Scode=1731&sSno=FA17202400123456&sFName=abcd12345678&fSname=04&fShare=1&"))
            << relay.Requests().back().toStdString();
        EXPECT_EQ(rec.count(), 0);
        EXPECT_EQ(sys.ScalarText(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=7 AND GROUPID=0")), QStringLiteral("古い名前"));
        form.OnAgree = [](const QString&, const QStringList&, const QString&) { return true; };
        relay.Push(RelayPeer::Reply(areaInfo(dataName, "2026/12/12 10:01:05", "1")));
        relay.Push(RelayPeer::Reply({"STAMP= 2026/12/12 10:05:00", "RESULT    000"}));
        ASSERT_EQ(form.Cloud_Jyusin(b, 1, 0), 0) << (rec.count() ? rec.last().Text.toStdString() : "");
        EXPECT_EQ(rec.count(), 0);
        EXPECT_FALSE(dm.IBTransactionDEF.Active());
        dm.IBDatabaseDEF.Close();
    }
    EXPECT_EQ(sys.ScalarText(QStringLiteral("SELECT ENTTEXT || '|' || NENDO FROM DATALIST WHERE REC=7 AND GROUPID=0")),
              dataName + QLatin1Char('|') + nendo);
    EXPECT_EQ(sys.ScalarText(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=7 AND GROUPID=5")), QStringLiteral("他の組"));
}

// A receive killed during its restore step leaves office B with its own data
// set or the received one, each whole (the received one perhaps without the
// cloud time the run stores last); as long as it is office B's own, its
// catalogue row is untouched too.
TEST(TusinCatalogueRoad, AReceiveKilledDuringTheRestoreLeavesOneDataSetWhole)
{
    const nvtest::ScopedRestore restoreSys(SystemDef);
    const nvtest::ScopedRestore restoreAcc(AccInf);
    const nvtest::ScopedRestore restoreType(AppType);
    AppType = nvatSA;
    if (nvtest::isCrashChild()) {
        QTemporaryDir tmp;
        relayOperator(tmp);
        RelayPeer relay;
        FtpPeer ftp{QStringLiteral("abcd12345678")};
        ASSERT_TRUE(connectRelayToFtp(relay, ftp, {"/04"}));
        QFile packed(nvtest::crashArg(QStringLiteral("ARCHIVE")));
        ASSERT_TRUE(packed.open(QIODevice::ReadOnly));
        ftp.Put(QStringLiteral("/04/cpacc.wen3"), packed.readAll());
        TDM dm;
        dm.IBDatabaseDEF.DatabaseName = nvtest::crashArg(QStringLiteral("SYS"));
        dm.IBDatabaseDEF.Params = TDM::fnConnectParams();
        dm.IBDatabaseDEF.Open();
        MessageRecorder rec;
        TfmDataTusin form;
        form.OnAgree = [](const QString&, const QStringList&, const QString&) { return true; };
        relay.Push(RelayPeer::Reply(areaInfo(nvtest::crashArg(QStringLiteral("NAME")), "2026/12/12 10:01:05", "1")));
        relay.Push(RelayPeer::Reply({"STAMP= 2026/12/12 10:05:00", "RESULT    000"}));
        EXPECT_EQ(form.Cloud_Jyusin(nvtest::crashArg(QStringLiteral("B")), 1, 0), 0)
            << (rec.count() ? rec.last().Text.toStdString() : "");
        dm.IBDatabaseDEF.Close();
        return;
    }
    QTemporaryDir tmp;
    const TSampleOffice office = pcCreateSampleOffice(tmp.filePath(QStringLiteral("office")), nvtest::SqlRoot());
    relayOperator(tmp);
    // Office B holds its own copy; office A renamed the data set and went on working.
    const QString a = tmp.filePath(QStringLiteral("a/0001"));
    const QString b0 = tmp.filePath(QStringLiteral("b0/0007"));
    ASSERT_TRUE(copyFolder(office.DataFolder, a));
    exec(a, QStringLiteral("UPDATE ACCDEF1 SET CLOUD_LINE=4, WEB_HOLDER='abcd12345678', PASWORD='ABC123', "
                           "ENTTEXT='山田商店 令和6年分', CLOUD_TIME='2026-01-05 08:00:00' WHERE REC=1"));
    ASSERT_TRUE(copyFolder(a, b0));
    exec(a, QStringLiteral("UPDATE ACCDEF1 SET ENTTEXT='山田商店 令和6年分 事務所A' WHERE REC=1"));
    exec(a, QStringLiteral("UPDATE OR INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) "
                           "VALUES ('通信設定', 'テスト', '文字', '事務所Aで更新') MATCHING (AGROUP, ACODE)"));
    const QString oldName = scalar(b0, QStringLiteral("SELECT ENTTEXT FROM ACCDEF1 WHERE REC=1"));
    const QString newName = scalar(a, QStringLiteral("SELECT ENTTEXT FROM ACCDEF1 WHERE REC=1"));
    const QStringList cloudTime{QStringLiteral("ACCDEF1.CLOUD_TIME")};
    const auto oldData = tableSnapshot(b0, cloudTime);
    ASSERT_TRUE(packUpload(a, tmp.filePath(QStringLiteral("cpacc.lzh"))));

    // Office B afresh for each run: its data set and its catalogue row.
    int round = 0;
    std::unique_ptr<nvtest::TempDatabase> sys;
    nvtest::CrashPlan plan;
    auto freshOffice = [&] {
        const QString b = tmp.filePath(QStringLiteral("b%1/0007").arg(++round));
        EXPECT_TRUE(copyFolder(b0, b));
        sys = std::make_unique<nvtest::TempDatabase>(platform::DbKind::System);
        sys->Insert(QStringLiteral("DATALIST"), {{QStringLiteral("REC"), 7}, {QStringLiteral("GROUPID"), 0},
                                                {QStringLiteral("PASNAME"), b}, {QStringLiteral("ENTTEXT"), oldName}});
        sys->Disconnect();
        plan.args = {{QStringLiteral("ARCHIVE"), tmp.filePath(QStringLiteral("cpacc.lzh"))},
                     {QStringLiteral("SYS"), sys->Path()},
                     {QStringLiteral("B"), b},
                     {QStringLiteral("NAME"), newName}};
        return b;
    };
    auto catalogueName = [&] {
        sys->Connect();
        const QString row = sys->ScalarText(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=7 AND GROUPID=0"));
        sys->Disconnect();
        return row;
    };
    // Once whole: the points it passes and the received data set.
    QString b = freshOffice();
    const QStringList points = nvtest::crashPointsReached(plan).filter(QStringLiteral("restore."));
    ASSERT_FALSE(points.isEmpty());
    const auto newData = tableSnapshot(b, cloudTime);
    ASSERT_NE(newData, oldData);
    EXPECT_EQ(catalogueName(), newName);
    int leftOld = 0;
    int leftNew = 0;
    for (const QString& point : points) {
        b = freshOffice();
        plan.atPoint = point;
        const nvtest::CrashOutcome r = nvtest::runCrashChild(plan);
        EXPECT_TRUE(r.killed) << point.toStdString() << " " << r.describe().toStdString();
        const auto after = tableSnapshot(b, cloudTime);
        EXPECT_TRUE(after == oldData || after == newData)
            << point.toStdString() << ": neither office B's data set nor the received one";
        if (after == oldData) {
            ++leftOld;
            EXPECT_EQ(catalogueName(), oldName) << point.toStdString();
        } else if (after == newData) {
            ++leftNew;
        }
    }
    // The kills fell before and after the received data set took the place.
    EXPECT_GT(leftOld, 0);
    EXPECT_GT(leftNew, 0);
}
