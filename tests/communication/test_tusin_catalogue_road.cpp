// A cloud receive with the system database open brings the received data
// set's catalogue row up to date through the form's row writer: the sample
// office's data set, packed as office A uploads it, is received into office
// B, whose stand-alone catalogue row (numbered like its folder) held older
// values; a receive declined after the data set was closed releases the area
// under the data set's communication ID.

#include "CloudReceive.h"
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
    ASSERT_TRUE(copySampleData(office.DataFolder, a));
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

// The child's side of a cloud receive the parent kills: office B's operator
// receives the archive the parent packed (ARCHIVE) into data set B through a
// relay whose area is in the given state and an FTP server holding it.
void cloudReceiveChild(const char* areaTime, const char* areaState, const char* stamp, bool noMessage)
{
    QTemporaryDir tmp;
    relayOperator(tmp);
    TDM dm;
    dm.IBDatabaseDEF.DatabaseName = nvtest::crashArg(QStringLiteral("SYS"));
    dm.IBDatabaseDEF.Params = TDM::fnConnectParams();
    dm.IBDatabaseDEF.Open();
    receiveFromTheCloud(nvtest::crashArg(QStringLiteral("ARCHIVE")), nvtest::crashArg(QStringLiteral("B")),
                        nvtest::crashArg(QStringLiteral("NAME")), areaTime, areaState, stamp, noMessage);
    dm.IBDatabaseDEF.Close();
}

// A receive killed during its restore step leaves office B with its own data
// set or the received one, each whole (the received one with the cloud time of
// the run); as long as it is office B's own, its catalogue row is untouched too.
TEST(TusinCatalogueRoad, AReceiveKilledDuringTheRestoreLeavesOneDataSetWhole)
{
    const nvtest::ScopedRestore restoreSys(SystemDef);
    const nvtest::ScopedRestore restoreAcc(AccInf);
    const nvtest::ScopedRestore restoreType(AppType);
    AppType = nvatSA;
    if (nvtest::isCrashChild()) {
        cloudReceiveChild("2026/12/12 10:01:05", "1", "2026/12/12 10:05:00", false);
        return;
    }
    QTemporaryDir tmp;
    const TSampleOffice office = pcCreateSampleOffice(tmp.filePath(QStringLiteral("office")), nvtest::SqlRoot());
    relayOperator(tmp);
    // Office B holds its own copy; office A renamed the data set and went on working.
    const QString a = tmp.filePath(QStringLiteral("a/0001"));
    const QString b0 = tmp.filePath(QStringLiteral("b0/0007"));
    ASSERT_TRUE(copySampleData(office.DataFolder, a));
    exec(a, QStringLiteral("UPDATE ACCDEF1 SET CLOUD_LINE=4, WEB_HOLDER='abcd12345678', PASWORD='ABC123', "
                           "ENTTEXT='山田商店 令和6年分', CLOUD_TIME='2026-01-05 08:00:00' WHERE REC=1"));
    ASSERT_TRUE(copyFolder(a, b0));
    exec(a, QStringLiteral("UPDATE ACCDEF1 SET ENTTEXT='山田商店 令和6年分 事務所A' WHERE REC=1"));
    exec(a, QStringLiteral("UPDATE OR INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) "
                           "VALUES ('通信設定', 'テスト', '文字', '事務所Aで更新') MATCHING (AGROUP, ACODE)"));
    const QString oldName = scalar(b0, QStringLiteral("SELECT ENTTEXT FROM ACCDEF1 WHERE REC=1"));
    const QString newName = scalar(a, QStringLiteral("SELECT ENTTEXT FROM ACCDEF1 WHERE REC=1"));
    const auto oldData = tableSnapshot(b0);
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
    const auto newData = tableSnapshot(b);
    ASSERT_NE(newData, oldData);
    EXPECT_EQ(catalogueName(), newName);
    int leftOld = 0;
    int leftNew = 0;
    for (const QString& point : points) {
        b = freshOffice();
        plan.atPoint = point;
        const nvtest::CrashOutcome r = nvtest::runCrashChild(plan);
        EXPECT_TRUE(r.killed) << point.toStdString() << " " << r.describe().toStdString();
        const auto after = tableSnapshot(b);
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

// A stand-alone receive killed once the received data set took the place of
// office B's: what the receive keeps of office B's data set (a normal data
// set stays normal although office A marked its copy distributed) and the
// cloud time of the run are in place with it, and a re-run goes on from
// there (the area, in use by this run, is taken up again) instead of finding
// it in use by someone.
TEST(TusinCatalogueRoad, AReceiveKilledOncePlacedKeepsItsSettingsAndARerunGoesOn)
{
    const nvtest::ScopedRestore restoreSys(SystemDef);
    const nvtest::ScopedRestore restoreAcc(AccInf);
    const nvtest::ScopedRestore restoreType(AppType);
    AppType = nvatSA;
    if (nvtest::isCrashChild()) {
        if (nvtest::crashArg(QStringLiteral("RERUN")).isEmpty())
            cloudReceiveChild("2026/12/12 10:01:05", "1", "2026/12/12 10:05:00", true);
        else  // the area as the run left it: taken into use at 10:05:00
            cloudReceiveChild("2026/12/12 10:05:00", "2", "2026/12/12 10:20:00", true);
        return;
    }
    QTemporaryDir tmp;
    const TSampleOffice office = pcCreateSampleOffice(tmp.filePath(QStringLiteral("office")), nvtest::SqlRoot());
    relayOperator(tmp);
    const auto setGassan = [](const QString& folder, const char* kind, const char* count) {
        for (const auto& [code, value] : {std::pair{"合算データ区分", kind}, std::pair{"合算データ数", count}})
            exec(folder, QStringLiteral("UPDATE OR INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', '%1', "
                                        "'整数', '%2') MATCHING (AGROUP, ACODE)")
                             .arg(QString::fromUtf8(code), QString::fromUtf8(value)));
    };
    const auto gassan = [](const QString& folder) {
        const auto one = [&](const char* code) {
            return scalar(folder, QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP='基本設定' AND ACODE='%1'")
                                      .arg(QString::fromUtf8(code)));
        };
        return one("合算データ区分") + QLatin1Char('/') + one("合算データ数");
    };
    const QString a = tmp.filePath(QStringLiteral("a/0001"));
    const QString b = tmp.filePath(QStringLiteral("b/0007"));
    ASSERT_TRUE(copySampleData(office.DataFolder, a));
    exec(a, QStringLiteral("UPDATE ACCDEF1 SET CLOUD_LINE=4, WEB_HOLDER='abcd12345678', PASWORD='ABC123', "
                           "ENTTEXT='山田商店 令和6年分', CLOUD_TIME='2026-01-05 08:00:00' WHERE REC=1"));
    setGassan(a, "0", "0");
    ASSERT_TRUE(copyFolder(a, b));
    setGassan(a, "10", "3");
    exec(a, QStringLiteral("UPDATE ACCDEF1 SET ENTTEXT='山田商店 令和6年分 事務所A' WHERE REC=1"));
    ASSERT_EQ(gassan(a).toStdString(), "10/3");
    ASSERT_TRUE(packUpload(a, tmp.filePath(QStringLiteral("cpacc.lzh"))));

    // Office B's catalogue with the data set's row.
    nvtest::TempDatabase sys{platform::DbKind::System};
    sys.Insert(QStringLiteral("DATALIST"), {{QStringLiteral("REC"), 7}, {QStringLiteral("GROUPID"), 0},
                                           {QStringLiteral("PASNAME"), b}, {QStringLiteral("ENTTEXT"), QStringLiteral("古い名前")}});
    sys.Disconnect();
    nvtest::CrashPlan plan;
    plan.args = {{QStringLiteral("ARCHIVE"), tmp.filePath(QStringLiteral("cpacc.lzh"))},
                 {QStringLiteral("SYS"), sys.Path()},
                 {QStringLiteral("B"), b},
                 {QStringLiteral("NAME"), scalar(a, QStringLiteral("SELECT ENTTEXT FROM ACCDEF1 WHERE REC=1"))}};
    plan.atPoint = QStringLiteral("restore.placed");
    const nvtest::CrashOutcome r = nvtest::runCrashChild(plan);
    ASSERT_TRUE(r.killed) << r.describe().toStdString();
    // The received data set, with office B's settings and this run's time.
    EXPECT_EQ(scalar(b, QStringLiteral("SELECT ENTTEXT FROM ACCDEF1 WHERE REC=1")).toStdString(), "山田商店 令和6年分 事務所A");
    EXPECT_EQ(gassan(b).toStdString(), "0/0");
    EXPECT_EQ(scalar(b, QStringLiteral("SELECT CAST(CLOUD_TIME AS VARCHAR(24)) FROM ACCDEF1 WHERE REC=1")).toStdString(),
              "2026-12-12 10:05:00.0000");

    plan.atPoint.clear();
    plan.args[QStringLiteral("RERUN")] = QStringLiteral("1");
    const nvtest::CrashOutcome again = nvtest::runCrashChild(plan);
    EXPECT_EQ(again.exitCode, 0) << again.describe().toStdString();
    EXPECT_EQ(gassan(b).toStdString(), "0/0");
    EXPECT_EQ(scalar(b, QStringLiteral("SELECT CAST(CLOUD_TIME AS VARCHAR(24)) FROM ACCDEF1 WHERE REC=1")).toStdString(),
              "2026-12-12 10:20:00.0000");
}

// The same on the relay road: a receive from relay folder 2 killed once the
// received data set is in place leaves it no cloud-share copy (office A's
// area number is cleared with it) and with office B's consolidation settings;
// a re-run receives again and sends the completion request.
TEST(TusinCatalogueRoad, ARelayReceiveKilledOncePlacedIsNoCloudCopyAndARerunCompletes)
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
        ASSERT_TRUE(connectRelayToFtp(relay, ftp, {"/02"}));
        QFile packed(nvtest::crashArg(QStringLiteral("ARCHIVE")));
        ASSERT_TRUE(packed.open(QIODevice::ReadOnly));
        ftp.Put(QStringLiteral("/02/fmacc.wen3"), packed.readAll());
        TDM dm;
        dm.IBDatabaseDEF.DatabaseName = nvtest::crashArg(QStringLiteral("SYS"));
        dm.IBDatabaseDEF.Params = TDM::fnConnectParams();
        dm.IBDatabaseDEF.Open();
        SystemDef.IBPATHDAT = nvtest::crashArg(QStringLiteral("B"));
        MessageRecorder rec;
        TfmDataTusin form;
        form.OnAgree = [](const QString&, const QStringList&, const QString&) { return true; };
        form.FProcType = 2;
        form._DataBackupFile_2 = DataBackupFileName;
        ASSERT_TRUE(form.DataConnect());
        // The folder list as the form showed it: folder 2 holds office A's data.
        form.FFocusedRow = 1;
        form.Area.Data_Name[1] = nvtest::crashArg(QStringLiteral("NAME"));
        form.Area.Pas_Word[1] = QStringLiteral("ABC123");
        // The server information of the run (relay entries of nine lines),
        // then the completion reply.
        QList<QByteArray> info = {"RESULT    000", "FTPADR=127.0.0.1", "FTPPAS=" + FtpPeer::Password().toUtf8(), "x"};
        for (int i = 0; i < 10; ++i)
            info << "FOLDERNAME = folder"
                 << "DATANAME= " + (i == 1 ? nvtest::crashArg(QStringLiteral("NAME")).toUtf8().toBase64() : QByteArray())
                 << "KNENDO  = 8" << "KSTART   = 2025/01/01 00:00" << "KEND     = 2025/12/31 00:00"
                 << "UPDAY   = 2026/12/12 10:01:05" << "PASSWD  = ABC123" << "DATAVER   = 1700"
                 << "DNDAY   = 0000/00/00 00:00:00";
        relay.Push(RelayPeer::Reply(info));
        relay.Push(RelayPeer::Reply({"x", "RESULT    000"}));
        rec.answer(mrYes);
        EXPECT_EQ(form.DataJyusin(), 0) << (rec.count() ? rec.last().Text.toStdString() : "");
        ASSERT_GT(rec.count(), 0);
        EXPECT_EQ(rec.last().Text.toStdString(), "　\r\nデータ受信処理が終了しました。\r\n ");
        EXPECT_TRUE(relay.Requests().back().startsWith("GET /request.php?Scode=1831&"))
            << relay.Requests().back().toStdString();
        form.DataDisconnect();
        dm.IBDatabaseDEF.Close();
        return;
    }
    QTemporaryDir tmp;
    const TSampleOffice office = pcCreateSampleOffice(tmp.filePath(QStringLiteral("office")), nvtest::SqlRoot());
    relayOperator(tmp);
    const auto setGassan = [](const QString& folder, const char* kind) {
        exec(folder, QStringLiteral("UPDATE OR INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', "
                                    "'合算データ区分', '整数', '%1') MATCHING (AGROUP, ACODE)")
                         .arg(QString::fromUtf8(kind)));
    };
    const auto state = [](const QString& folder) {
        return (scalar(folder, QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP='基本設定' AND ACODE='合算データ区分'"))
                + QLatin1Char('/') + scalar(folder, QStringLiteral("SELECT CLOUD_LINE FROM ACCDEF1 WHERE REC=1")))
            .toStdString();
    };
    const QString a = tmp.filePath(QStringLiteral("a/0001"));
    const QString b = tmp.filePath(QStringLiteral("b/0007"));
    ASSERT_TRUE(copySampleData(office.DataFolder, a));
    exec(a, QStringLiteral("UPDATE ACCDEF1 SET CLOUD_LINE=0, WEB_HOLDER='abcd12345678', PASWORD='ABC123' WHERE REC=1"));
    setGassan(a, "0");
    ASSERT_TRUE(copyFolder(a, b));
    // Office A shares its copy in cloud area 4 and marks it distributed.
    exec(a, QStringLiteral("UPDATE ACCDEF1 SET CLOUD_LINE=4, ENTTEXT='山田商店 事務所A' WHERE REC=1"));
    setGassan(a, "10");
    ASSERT_EQ(state(a), "10/4");
    QDir().mkpath(tmp.filePath(QStringLiteral("up")));
    ASSERT_TRUE(packUpload(a, tmp.filePath(QStringLiteral("up/fmacc.lzh")), DataBackupFileName));

    nvtest::TempDatabase sys{platform::DbKind::System};
    sys.Insert(QStringLiteral("DATALIST"), {{QStringLiteral("REC"), 7}, {QStringLiteral("GROUPID"), 0},
                                           {QStringLiteral("PASNAME"), b}, {QStringLiteral("ENTTEXT"), QStringLiteral("古い名前")}});
    sys.Disconnect();
    nvtest::CrashPlan plan;
    plan.args = {{QStringLiteral("ARCHIVE"), tmp.filePath(QStringLiteral("up/fmacc.lzh"))},
                 {QStringLiteral("SYS"), sys.Path()},
                 {QStringLiteral("B"), b},
                 {QStringLiteral("NAME"), QStringLiteral("山田商店 事務所A")}};
    plan.atPoint = QStringLiteral("restore.placed");
    const nvtest::CrashOutcome r = nvtest::runCrashChild(plan);
    ASSERT_TRUE(r.killed) << r.describe().toStdString();
    EXPECT_EQ(scalar(b, QStringLiteral("SELECT ENTTEXT FROM ACCDEF1 WHERE REC=1")).toStdString(), "山田商店 事務所A");
    EXPECT_EQ(state(b), "0/0");

    plan.atPoint.clear();
    const nvtest::CrashOutcome again = nvtest::runCrashChild(plan);
    EXPECT_EQ(again.exitCode, 0) << again.describe().toStdString();
    EXPECT_EQ(state(b), "0/0");
}
