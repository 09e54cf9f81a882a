// "共有取得" and "共有保管" of the data-selection dialog on a stand-alone office
// with a share drive: an empty row takes an area chosen in the shared-data
// list and fetches its data set, the data set goes back to the share, and a
// save of a row still on the share makes it current first. Real data sets,
// a real system database, real information files on a mapped share folder.

#include "datasets/commands/z5DataSentakuCommands.h"

#include "common/z5AppInfo.h"
#include "datasets/commands/z5DataConvert.h"
#include "datasets/commands/z5DataSyosaiInfo.h"
#include "ui/xEdit.h"
#include "ui/xCheckBox.h"
#include "ui/z5MessageDlg.h"
#include "ui/xPlButton.h"

#include "CommandsFixture.h"
#include "database/DataModule.h"
#include "datasets/core/DataPath.h"
#include "datasets/selection/z5DataSentaku.h"
#include "datasets/shared/z5ServerSentaku.h"
#include "datasets/uAccBackupRestore.h"
#include "HeldDatabase.h"
#include "MessageRecorder.h"
#include "platform/db/IBSQL.h"
#include "TempDatabase.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTableWidget>
#include "datasets/core/uAccClasses.h"
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using nvtest::TempDatabase;
using platform::DbKind;

namespace {

class KyoyuCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppKind = 0;
        cmdtest::standAloneAdministrator(sys, root);
        TDataPathMap map;
        map.NetDrive[QStringLiteral("S")] = root.filePath(QStringLiteral("nas"));
        mapScope = std::make_unique<TDataPathMapScope>(map);
        makeDataSet(slot(1), QStringLiteral("中村商店"));
        makeDataSet(area(), QStringLiteral("佐藤商店"));
        cmdtest::addNakamuraAndAnEmptyArea(sys, slot(1), slot(2));
        QDir().mkpath(slot(2));
        sys.Disconnect();
        dm = std::make_unique<TDM>();
        ASSERT_TRUE(dm->fnAccDefConnected());
        TDataInfomation info;
        info.SetAppType(nvatSA);
        info.InitIniFile(area(), QString());
        pcInstallDataSentakuCommands();
        pcInstallServerSentaku();
    }
    void TearDown() override
    {
        cmdtest::resetSelectionHooks();
        dm.reset();
        mapScope.reset();
        SystemDef = TSystemDef{};
    }
    QString slot(int n) const { return QDir(sys.Folder()).filePath(QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'))); }
    QString area() const { return root.filePath(QStringLiteral("nas/") + ShareDirName + QStringLiteral("/sv0001")); }
    QString storedArea() const { return QStringLiteral("S:\\") + ShareDirName + QStringLiteral("\\sv0001"); }
    void makeDataSet(const QString& folder, const QString& shougou)
    {
        TempDatabase ds(DbKind::DataSet, DataFileName, nvtest::PageWrites::Cached);
        ds.Exec(QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU=:S, NENDO=2024, DATATYPE=2, CODETYPE=1, "
                               "KISHU='2024-04-01', KIMATU='2025-03-31' WHERE REC=1"),
                {{QStringLiteral("S"), shougou}});
        ds.Disconnect();
        QDir().mkpath(folder);
        QFile::copy(ds.Path(), QDir(folder).filePath(DataFileName));
    }
    std::unique_ptr<TDataSentakuBox> open()
    {
        auto box = std::make_unique<TDataSentakuBox>();
        box->ManualFree = true;
        box->SetOptions({QStringLiteral("SyoriType=1")});
        box->SetPrepare(true);
        box->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        return box;
    }
    int rowOf(TDataSentakuBox& box, int rec)
    {
        for (int r = 0; r < box.cxGridView1->rowCount(); ++r) {
            int32_t e = -1, c = -1;
            const TDataListRec* d = box.FindRowDataRec(r, e, c);
            if (d && d->Rec == rec && d == &box.FDataList[static_cast<size_t>(e)].Data)
                return r;
        }
        return -1;
    }
    QString catalogue(const QString& column, int rec)
    {
        TIBSQL q(&dm->IBDatabaseDEF, &dm->IBTransactionDEF);
        dm->IBTransactionDEF.StartTransaction();
        q.SQL.Add(QStringLiteral("SELECT %1 FROM DATALIST WHERE GROUPID=1 AND REC=:REC").arg(column));
        q.ParamByName(QStringLiteral("REC")).SetAsInteger(rec);
        q.ExecQuery();
        const QString out = q.Eof() ? QString() : q.Fields(0).AsString();
        q.Close();
        dm->IBTransactionDEF.Commit();
        return out;
    }
    TNvKyoyuStatus shareMark()
    {
        TDataInfomation info;
        TDataInfomationRec rec;
        info.ReadIniFile(area(), rec);
        return rec.KyoyuStatus;
    }
    // Chooses the area in the shared-data list once it shows (or cancels it).
    // `drawn` runs once the list is on screen, before the choice: what
    // another computer does to the share after the list was drawn. A list
    // that does not close on the choice is cancelled, and the test fails.
    void chooseInList(bool choose, std::function<void()> drawn = {})
    {
        auto* timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, timer, [timer, choose, drawn] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* list = qobject_cast<TServerSentakuBox*>(w);
                if (!list || !list->isVisible())
                    continue;
                timer->stop();
                timer->deleteLater();
                if (!choose) {
                    list->ESCClick();
                    return;
                }
                if (drawn)
                    drawn();
                for (int r = 0; r < list->Grid()->rowCount(); ++r)
                    if (list->Grid()->item(r, kycol::Path)->text().endsWith(QStringLiteral("sv0001")))
                        list->Grid()->setCurrentCell(r, kycol::No);
                list->F12Click();
                if (list->isVisible()) {
                    ADD_FAILURE() << "the shared-data list stayed open after its choice";
                    list->reject();
                }
                return;
            }
        });
        timer->start(20);
    }

    // Row 2 takes the shared data set out onto this computer ("共有取得").
    void fetchIntoRow2(TDataSentakuBox& box)
    {
        box.FocusRow(rowOf(box, 2));
        chooseInList(true);
        DataSentakuCommands().KyoyuDataDown(box);
        ASSERT_EQ(shareMark(), nvksExec);
    }
    // Row 2 puts it back ("共有保管"), the question agreed.
    void putRow2Back(TDataSentakuBox& box)
    {
        messages.clear();
        box.FocusRow(rowOf(box, 2));
        messages.answer(mrYes);
        DataSentakuCommands().KyoyuDataUp(box);
    }

    QTemporaryDir root;
    TempDatabase sys{DbKind::System};
    std::unique_ptr<TDataPathMapScope> mapScope;
    std::unique_ptr<TDM> dm;
    MessageRecorder messages;
};

} // namespace

TEST_F(KyoyuCommands, AnEmptyRowTakesTheChosenAreaAndItGoesBack)
{
    const TDataSentakuCommands& c = DataSentakuCommands();
    ASSERT_TRUE(c.KyoyuDataDown && c.KyoyuDataUp);
    auto box = open();
    // A row with a data set opens nothing.
    box->FocusRow(rowOf(*box, 1));
    c.KyoyuDataDown(*box);
    EXPECT_EQ(messages.last().Text, QStringLiteral("選択したフォルダには既にデータが登録されています。"));
    // Cancelling the list leaves the empty row as it was.
    box->FocusRow(rowOf(*box, 2));
    chooseInList(false);
    c.KyoyuDataDown(*box);
    EXPECT_EQ(catalogue(QStringLiteral("NETDRIVE"), 2), QStringLiteral("0"));
    EXPECT_FALSE(QFile::exists(QDir(slot(2)).filePath(DataFileName)));

    box->FocusRow(rowOf(*box, 2));
    chooseInList(true);
    c.KyoyuDataDown(*box);
    EXPECT_EQ(catalogue(QStringLiteral("NETDRIVE"), 2), QStringLiteral("1"));
    EXPECT_EQ(catalogue(QStringLiteral("PASNAME"), 2), storedArea());
    EXPECT_TRUE(QFile::exists(QDir(slot(2)).filePath(DataFileName)));
    EXPECT_EQ(shareMark(), nvksExec);
    EXPECT_EQ(SystemDef.ZenkaiDrive, QStringLiteral("S"));
    const int r = rowOf(*box, 2);
    ASSERT_GE(r, 0);
    EXPECT_EQ(box->FocusedRow(), r);
    EXPECT_EQ(box->GetRowDataRec(r)->KyoyuLock, 1);
    EXPECT_EQ(box->GetRowDataRec(r)->DataListName, QStringLiteral("佐藤商店"));

    // "共有保管" asks, then stores the copy back and frees the area.
    messages.answer(mrNo);
    c.KyoyuDataUp(*box);
    EXPECT_EQ(shareMark(), nvksExec);
    messages.answer(mrYes);
    c.KyoyuDataUp(*box);
    EXPECT_EQ(shareMark(), nvksNone);
    EXPECT_EQ(box->GetRowDataRec(rowOf(*box, 2))->KyoyuLock, 0);

    // Saving the row while it is on the share fetches and stores it first;
    // the backup holds the share's data set.
    const QString backups = root.filePath(QStringLiteral("backup"));
    box->FocusRow(rowOf(*box, 2));
    ASSERT_EQ(c.OnlySABackup(*box, backups), 1) << (messages.count() ? messages.last().Text.toStdString() : "");
    TBackupRestoreThread probe;
    ASSERT_EQ(probe.GetZaimuInfFromBackupFile(QDir(backups).filePath(DataBackupFileName)), 1);
    EXPECT_EQ(probe.Inf_Shougou, QStringLiteral("佐藤商店"));
    EXPECT_EQ(shareMark(), nvksNone);
}

// An area whose share copy is marked damaged after the list was drawn (the
// list itself offers no damaged area) is refused before the empty row
// changes: the row stays an empty local row, nothing is fetched, and the
// damage is said.
TEST_F(KyoyuCommands, AnEmptyRowChoosingADamagedAreaStaysAsItWas)
{
    QDir(slot(2)).removeRecursively();
    const TDataSentakuCommands& c = DataSentakuCommands();
    auto box = open();
    box->FocusRow(rowOf(*box, 2));
    chooseInList(true, [this] {
        TDataInfomation info;
        info.SetAppType(nvatSA);
        info.WriteIniFileDataStatus(area(), nvdsHason);
    });
    c.KyoyuDataDown(*box);
    ASSERT_GE(messages.count(), 1);
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("共有サーバー上のデータが破損しているため、共有データの取得を中止します。")))
        << messages.last().Text.toStdString();
    EXPECT_EQ(catalogue(QStringLiteral("NETDRIVE"), 2), QStringLiteral("0"));
    EXPECT_EQ(catalogue(QStringLiteral("PASNAME"), 2), slot(2));
    EXPECT_EQ(catalogue(QStringLiteral("ENTTEXT"), 2), QString());
    const int r = rowOf(*box, 2);
    ASSERT_GE(r, 0);
    EXPECT_EQ(box->GetRowDataRec(r)->NetDrive, 0);
    EXPECT_FALSE(QFile::exists(QDir(slot(2)).filePath(DataFileName)));
    EXPECT_EQ(shareMark(), nvksNone);
}

// A shared row whose working copy was never made here has no local folder:
// nothing is there to remove, so "F4:割当解除" frees the row all the same.
TEST_F(KyoyuCommands, ASharedRowWithoutItsLocalFolderIsUnassigned)
{
    cmdtest::exec(sys.Path(), QStringLiteral("UPDATE DATALIST SET NETDRIVE=1, PASNAME='%1', ENTTEXT='佐藤商店' WHERE GROUPID=1 AND REC=2")
                                  .arg(storedArea()));
    QDir(slot(2)).removeRecursively();
    auto box = open();
    const int r = rowOf(*box, 2);
    ASSERT_GE(r, 0);
    box->FocusRow(r);
    box->cxGrid1->setFocus();
    box->SetFuncKeys();
    ASSERT_EQ(box->FuncButtons[fkF4]->text(), QStringLiteral("F4:割当解除"));
    int asked = 0;
    QTimer agree;
    agree.setInterval(10);
    QObject::connect(&agree, &QTimer::timeout, [&agree, &asked] {
        if (auto* b = qobject_cast<TMessageBox*>(QApplication::activeModalWidget())) {
            agree.stop();
            ++asked;
            if (b->AgreeBox()->isVisible())
                b->AgreeBox()->setChecked(true);
            b->OKButton()->Click();
        }
    });
    agree.start();
    box->FKeyClick(fkF4);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(messages.count(), 0) << messages.last().Text.toStdString();
    EXPECT_EQ(catalogue(QStringLiteral("NETDRIVE"), 2), QStringLiteral("0"));
    EXPECT_EQ(catalogue(QStringLiteral("PASNAME"), 2), slot(2));
    EXPECT_TRUE(QFileInfo::exists(QDir(area()).filePath(DataFileName)));
}

TEST_F(KyoyuCommands, ACloudRowIsSavedOnlyAfterItsCloudCopyArrived)
{
    auto box = open();
    const int r = rowOf(*box, 1);
    ASSERT_GE(r, 0);
    int32_t e = -1, ch = -1;
    box->FindRowDataRec(r, e, ch)->CloudShare = nvcsUse;
    box->FocusRow(r);
    const QString backups = root.filePath(QStringLiteral("backup"));
    const TDataSentakuCommands& c = DataSentakuCommands();
    QStringList calls;
    DataCloudHooks().Jyusin = [&calls](const QString& folder, int32_t ninsyou, int32_t copy) {
        calls << QStringLiteral("Jyusin %1 %2 %3").arg(QDir(folder).dirName()).arg(ninsyou).arg(copy);
        return 1;
    };
    DataCloudHooks().Kousin = [&calls](const QString& folder) {
        calls << QStringLiteral("Kousin %1").arg(QDir(folder).dirName());
        return 0;
    };
    EXPECT_EQ(c.OnlySABackup(*box, backups), 0);
    EXPECT_FALSE(QFile::exists(QDir(backups).filePath(DataBackupFileName)));
    EXPECT_EQ(calls, QStringList{QStringLiteral("Jyusin 0001 0 2")});
    EXPECT_TRUE(box->cxGrid1->isEnabled());

    calls.clear();
    DataCloudHooks().Jyusin = [&calls](const QString& folder, int32_t, int32_t) {
        calls << QStringLiteral("Jyusin %1").arg(QDir(folder).dirName());
        return 0;
    };
    box->FindRowDataRec(rowOf(*box, 1), e, ch)->CloudShare = nvcsUse;
    box->FocusRow(rowOf(*box, 1));
    EXPECT_EQ(c.OnlySABackup(*box, backups), 1);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("Jyusin 0001"), QStringLiteral("Kousin 0001")}));
    EXPECT_TRUE(QFile::exists(QDir(backups).filePath(DataBackupFileName)));
}

// The shared-data list copies a data set of the cloud share only after its
// cloud copy arrived, and pastes that copy (not the share's older one).
TEST_F(KyoyuCommands, TheSharedListPastesTheCloudCopy)
{
    {
        TIBSQL q(&dm->IBDatabaseDEF, &dm->IBTransactionDEF);
        dm->IBTransactionDEF.StartTransaction();
        q.SQL.Add(QStringLiteral("UPDATE DATALIST SET NETDRIVE=1, PASNAME=:P WHERE GROUPID=1 AND REC=2"));
        q.ParamByName(QStringLiteral("P")).SetAsString(storedArea());
        q.ExecQuery();
        dm->IBTransactionDEF.Commit();
    }
    TDataInfomation info;
    info.WriteIniValue(area(), QStringLiteral("DATAINFO"), QStringLiteral("CLOUD_SHARE"), QStringLiteral("1"), false);
    const QString received = root.filePath(QStringLiteral("receive"));
    makeDataSet(received, QStringLiteral("佐藤商店（クラウド）"));
    QDir().mkpath(root.filePath(QStringLiteral("nas/") + ShareDirName + QStringLiteral("/sv0002")));
    TServerSentakuBox list;
    list.ManualFree = true;
    list.SetPrepare(true);
    list.DataListRefresh();
    auto rowOfArea = [&list](const QString& name) {
        for (int r = 0; r < list.Grid()->rowCount(); ++r)
            if (list.Grid()->item(r, kycol::Path)->text().endsWith(name))
                return r;
        return -1;
    };
    ASSERT_GE(rowOfArea(QStringLiteral("sv0001")), 0);
    ASSERT_EQ(list.GetRowDataRec(rowOfArea(QStringLiteral("sv0001")))->CloudShare, nvcsUse);

    // Without the communication form the copy says so and marks nothing.
    DataCloudHooks() = TDataCloudHooks{};
    list.Grid()->setCurrentCell(rowOfArea(QStringLiteral("sv0001")), kycol::No);
    list.F2Click();
    EXPECT_FALSE(list.FCopy);
    EXPECT_EQ(messages.last().Text, QStringLiteral("クラウドシェアの受信は利用できないため、コピーを中止します。"));
    // A failed fetch ends the copy with nothing marked.
    QStringList calls;
    DataCloudHooks().Jyusin2 = [&calls](const QString& folder, int32_t ninsyou, QString&) {
        calls << QStringLiteral("Jyusin2 %1 %2").arg(QDir(folder).dirName()).arg(ninsyou);
        return 1;
    };
    list.F2Click();
    EXPECT_FALSE(list.FCopy);
    EXPECT_EQ(calls, QStringList{QStringLiteral("Jyusin2 0002 0")});
    // A fetch that arrived marks the copy and pastes the received data set.
    calls.clear();
    DataCloudHooks().Jyusin2 = [&calls, received](const QString& folder, int32_t, QString& into) {
        calls << QStringLiteral("Jyusin2 %1").arg(QDir(folder).dirName());
        into = received;
        return 0;
    };
    DataCloudHooks().Kousin = [&calls](const QString& folder) {
        calls << QStringLiteral("Kousin %1").arg(QDir(folder).dirName());
        return 0;
    };
    list.F2Click();
    ASSERT_TRUE(list.FCopy);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("Jyusin2 0002"), QStringLiteral("Kousin 0002")}));
    list.Grid()->setCurrentCell(rowOfArea(QStringLiteral("sv0002")), kycol::No);
    list.F2Click();
    EXPECT_FALSE(list.FCopy);
    const QString pasted = root.filePath(QStringLiteral("nas/") + ShareDirName + QStringLiteral("/sv0002"));
    TDataInfomationRec rec;
    info.SetAppType(nvatSA);
    ASSERT_EQ(info.GetDataInfoRec(pasted, rec), 1);
    EXPECT_EQ(rec.Shougou, QStringLiteral("佐藤商店（クラウド）"));
    TDataInfomationRec source;
    info.ReadIniFile(area(), source);
    EXPECT_EQ(source.Status, nvdsNone);
}

// A restore into a shared data set this PC has taken stores the restored data
// on the share at once; the row stays taken.
TEST_F(KyoyuCommands, ARestoreOfATakenSharedRowGoesToTheShare)
{
    auto run = [](const QString& folder, const QString& sql) {
        return cmdtest::firstText(QDir(folder).filePath(DataFileName), sql).toInt();
    };
    auto accounts = [&run](const QString& folder, const char* code) {
        return run(folder, QStringLiteral("SELECT COUNT(*) FROM KAMOKUMST WHERE KCODE='%1'").arg(QLatin1String(code)));
    };
    const TDataSentakuCommands& c = DataSentakuCommands();
    auto box = open();
    box->FocusRow(rowOf(*box, 2));
    chooseInList(true);
    c.KyoyuDataDown(*box);
    ASSERT_EQ(box->GetRowDataRec(rowOf(*box, 2))->KyoyuLock, 1);
    // Work in the taken copy is saved, more work follows, the save comes back.
    run(slot(2), QStringLiteral("INSERT INTO KAMOKUMST(KCODE,KNAME) VALUES('9999','保存前')"));
    const QString backups = root.filePath(QStringLiteral("backup"));
    box->FocusRow(rowOf(*box, 2));
    ASSERT_EQ(c.OnlySABackup(*box, backups), 1);
    run(slot(2), QStringLiteral("INSERT INTO KAMOKUMST(KCODE,KNAME) VALUES('8888','保存後')"));
    box->FocusRow(rowOf(*box, 2));
    ASSERT_EQ(c.OnlySARestore(*box, backups), 1) << (messages.count() ? messages.last().Text.toStdString() : "");
    EXPECT_EQ(accounts(slot(2), "9999"), 1);
    EXPECT_EQ(accounts(slot(2), "8888"), 0);
    // The share holds the restored data set; this PC still has it taken.
    EXPECT_EQ(accounts(area(), "9999"), 1);
    EXPECT_EQ(shareMark(), nvksExec);
    EXPECT_EQ(box->GetRowDataRec(rowOf(*box, 2))->KyoyuLock, 1);
    EXPECT_EQ(catalogue(QStringLiteral("KYOYULOCK"), 2), QStringLiteral("1"));
}

// A conversion into a shared data set this PC has taken: the children the
// converter listed take their names from their information files and their
// share folders, and the converted data set is stored on the share at once;
// the row stays taken.
TEST_F(KyoyuCommands, AConversionIntoATakenSharedRowGoesToTheShare)
{
    const TDataSentakuCommands& c = DataSentakuCommands();
    auto box = open();
    box->FocusRow(rowOf(*box, 2));
    chooseInList(true);
    c.KyoyuDataDown(*box);
    ASSERT_EQ(box->GetRowDataRec(rowOf(*box, 2))->KyoyuLock, 1);

    // The converter stands in as a program that succeeds; the old generation
    // is registered.
    SystemDef.ROOT = root.filePath(QStringLiteral("program"));
    QDir().mkpath(QFileInfo(fnConverterProgram()).path());
    {
        QFile f(fnConverterProgram());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nexit 1\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile reg(root.filePath(QStringLiteral("registry.ini")));
        ASSERT_TRUE(reg.open(QIODevice::WriteOnly));
        reg.write("[HKEY_LOCAL_MACHINE\\SOFTWARE\\NORVAN\\FENMORZAIMU160]\r\nVersion=24.3.0\r\n");
    }
    qputenv("RENDO_REGISTRY_INI", root.filePath(QStringLiteral("registry.ini")).toUtf8());
    AppInfo.ComRegKey = QStringLiteral("SOFTWARE\\NORVAN");
    AppInfo.RegKey = QStringLiteral("FENMORZAIMU");
    // What the import brings: a data set with one child; the converter's
    // finishing run lists the child under the local folder.
    const QString staged = root.filePath(QStringLiteral("converted"));
    makeDataSet(staged, QStringLiteral("移行商店"));
    makeDataSet(staged + QStringLiteral("/001"), QStringLiteral("移行分散"));
    for (const auto& [folder, kind] : {std::pair{staged, 1}, std::pair{staged + QStringLiteral("/001"), 10}})
        cmdtest::exec(QDir(folder).filePath(DataFileName),
                      QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', '合算データ区分', '整数', '%1')").arg(kind));
    pcInstallDataSentakuCommands([&](const TConvertFb30Rec& rec, const TConvertTextSink&) {
        const QString into = rec.SelDataPath;
        QFile::remove(QDir(into).filePath(DataFileName));
        QDir().mkpath(into + QStringLiteral("/001"));
        bool ok = QFile::copy(QDir(staged).filePath(DataFileName), QDir(into).filePath(DataFileName))
                  && QFile::copy(QDir(staged + QStringLiteral("/001")).filePath(DataFileName), QDir(into + QStringLiteral("/001")).filePath(DataFileName));
        TDataInfomation info;
        info.SetAppType(nvatSA);
        // The converter's finishing run describes the new data set.
        TDataInfomationRec main;
        info.ReadIniFile(into, main);
        main.DataListName = main.Shougou = QStringLiteral("移行商店");
        main.Kishu = QStringLiteral("2024/04/01");
        main.Kimatu = QStringLiteral("2025/03/31");
        main.GassanDataKbn = 1;
        info.WriteIniFile(into, QString(), main);
        TDataInfomationRec child;
        child.DataListName = QStringLiteral("移行分散");
        child.Shougou = QStringLiteral("移行分散");
        child.GassanDataKbn = 10;
        info.WriteIniFile(into + QStringLiteral("/001"), QString(), child);
        cmdtest::exec(sys.Path(), QStringLiteral("UPDATE DATALIST SET GASSAN=1 WHERE GROUPID=1 AND REC=2"));
        cmdtest::exec(sys.Path(), QStringLiteral("INSERT INTO CHILD_DATALIST (REC, ROWNO, GROUPID, PASNAME, GASSAN) VALUES (2, 1, 1, '%1', 10)")
                                      .arg(into + QStringLiteral("/001")));
        return ok;
    });
    box->FocusRow(rowOf(*box, 2));
    DataSentakuCommands().DataConvert(*box);
    qunsetenv("RENDO_REGISTRY_INI");
    EXPECT_TRUE(std::any_of(messages.messages().begin(), messages.messages().end(),
                            [](const auto& m) { return m.Text == QStringLiteral("データ移行をおこないました。"); }));

    auto childColumn = [this](const char* column) {
        return cmdtest::firstText(sys.Path(), QStringLiteral("SELECT %1 FROM CHILD_DATALIST WHERE GROUPID=1 AND REC=2 AND ROWNO=1")
                                                  .arg(QLatin1String(column)));
    };
    EXPECT_EQ(childColumn("PASNAME"), storedArea() + QStringLiteral("\\001"));
    EXPECT_EQ(childColumn("NETDRIVE"), QStringLiteral("1"));
    EXPECT_EQ(childColumn("ENTTEXT"), QStringLiteral("移行分散"));
    // The share holds the converted data set; this PC still has it taken.
    EXPECT_EQ(cmdtest::firstText(QDir(area()).filePath(DataFileName), QStringLiteral("SELECT SHOUGOU FROM ACCDEF1")),
              QStringLiteral("移行商店"));
    EXPECT_EQ(cmdtest::firstText(QDir(area()).filePath(QStringLiteral("001/") + DataFileName), QStringLiteral("SELECT SHOUGOU FROM ACCDEF1")),
              QStringLiteral("移行分散"));
    EXPECT_EQ(shareMark(), nvksExec);
    EXPECT_EQ(catalogue(QStringLiteral("KYOYULOCK"), 2), QStringLiteral("1"));
}

// The details of a shared data set still on the share only show it (its local
// folder is no current copy); they refuse to open over a disabled list; a
// data set whose database fails the check is marked damaged before they open.
TEST_F(KyoyuCommands, DetailsOfADataSetOnTheShareOnlyShowIt)
{
    cmdtest::exec(sys.Path(), QStringLiteral("UPDATE DATALIST SET KISHU='2024-04-01', KIMATU='2025-03-31' WHERE GROUPID=1 AND REC=1"));
    cmdtest::exec(sys.Path(), QStringLiteral("UPDATE DATALIST SET NETDRIVE=1, KYOYULOCK=0, PASNAME='%1', ENTTEXT='佐藤商店', "
                                             "SHOUGOU='佐藤商店', DATATYPE=2, CODETYPE=1, NENDO=1, KISHU='2024-04-01', "
                                             "KIMATU='2025-03-31', VER_MAJOR=17 WHERE GROUPID=1 AND REC=2")
                                  .arg(storedArea()));
    makeDataSet(slot(2), QStringLiteral("古い写し"));
    std::vector<QString> checked;
    struct HookReset {
        ~HookReset() { DataBaseValidateProc = nullptr; }
    } hookReset;
    DataBaseValidateProc = [&](const QString&, const QString& folder, int32_t, QVariant& result) {
        checked.push_back(folder);
        result = dm->ValidateFDB(3, QString(), QDir(folder).filePath(DataFileName));
    };
    SystemDef.DataHasonCheck = 1;
    auto box = open();
    struct Seen {
        bool opened = false;
        bool editable = false;
        TNvDBStatus status = nvdbOK;
    };
    auto details = [&box](int row) {
        Seen seen;
        box->FocusRow(row);
        QTimer::singleShot(0, box.get(), [&seen, &box, row] {
            auto* d = qobject_cast<TDataSyosaiInfoBox*>(QApplication::activeModalWidget());
            if (!d)
                return;
            seen.opened = true;
            seen.editable = !d->txtListName()->isReadOnly() && d->btnOK()->isVisible();
            seen.status = box->GetRowDataRec(row)->Data_Status;
            d->done(mrCancel);
        });
        DataSentakuCommands().DataInfo(*box);
        QApplication::processEvents();
        return seen;
    };

    const Seen local = details(rowOf(*box, 1));
    EXPECT_TRUE(local.opened);
    EXPECT_TRUE(local.editable);
    EXPECT_EQ(local.status, nvdbOK);
    const Seen onShare = details(rowOf(*box, 2));
    EXPECT_TRUE(onShare.opened);
    EXPECT_FALSE(onShare.editable);

    box->cxGrid1->setEnabled(false);
    messages.clear();
    EXPECT_FALSE(details(rowOf(*box, 1)).opened);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().Text, QStringLiteral("データリストが応答状態ではないので処理は行えません。"));
    box->cxGrid1->setEnabled(true);

    QFile damaged(QDir(slot(1)).filePath(DataFileName));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write(QByteArray(32768, 'x'));
    damaged.close();
    checked.clear();
    const Seen broken = details(rowOf(*box, 1));
    EXPECT_TRUE(broken.opened);
    EXPECT_EQ(broken.status, nvdbHason);
    EXPECT_EQ(checked, std::vector<QString>{slot(1)});
}

// Another program attaches to the fetched data set after "共有保管" began and
// before its check of the data set (which needs the file to itself): the put
// stops in words, the data set is not taken for damaged and stays out on this
// computer with the share still marked taken. Once the other program has let
// go, the put goes through.
TEST_F(KyoyuCommands, AProgramAttachingBeforeThePutsCheckMarksNothingDamaged)
{
    auto box = open();
    ASSERT_NO_FATAL_FAILURE(fetchIntoRow2(*box));

    SystemDef.DataHasonCheck = 1;
    std::unique_ptr<nvtest::HeldDatabase> late;
    bool attachLate = true;
    DataBaseValidateProc = [&](const QString&, const QString& folder, int32_t, QVariant& result) {
        const QString file = QDir(fnDataPathToLocal(folder)).filePath(DataFileName);
        if (attachLate && !late)
            late = std::make_unique<nvtest::HeldDatabase>(file);
        result = dm->ValidateFDB(3, QString(), file);
    };
    const auto noValidation = qScopeGuard([] { DataBaseValidateProc = nullptr; });

    putRow2Back(*box);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("このデータは他のオペレータが使用中のため共有保管は行えません。")))
        << messages.last().Text.toStdString();
    EXPECT_NE(box->GetRowDataRec(rowOf(*box, 2))->Data_Status, nvdbHason);
    EXPECT_EQ(catalogue(QStringLiteral("COALESCE(DATA_STATUS,0)"), 2), QStringLiteral("0"));
    EXPECT_EQ(shareMark(), nvksExec);

    late.reset();
    attachLate = false;
    putRow2Back(*box);
    EXPECT_EQ(shareMark(), nvksNone);
    EXPECT_EQ(catalogue(QStringLiteral("COALESCE(DATA_STATUS,0)"), 2), QStringLiteral("0"));
}

// The put's check could not run (a lost server, a refused login): that says
// nothing of the data set's pages. The put stops in words; the row is not
// shown or marked damaged and the data set stays out on this computer. A
// later check that runs lets the put go through.
TEST_F(KyoyuCommands, APutWhoseCheckCouldNotRunStopsInWordsAndMarksNothingDamaged)
{
    auto box = open();
    ASSERT_NO_FATAL_FAILURE(fetchIntoRow2(*box));

    SystemDef.DataHasonCheck = 1;
    int32_t answer = TDM::ValidateNotChecked;
    DataBaseValidateProc = [&](const QString&, const QString&, int32_t, QVariant& result) { result = answer; };
    const auto noValidation = qScopeGuard([] { DataBaseValidateProc = nullptr; });

    putRow2Back(*box);
    EXPECT_NE(box->GetRowDataRec(rowOf(*box, 2))->Data_Status, nvdbHason);
    EXPECT_NE(box->cxGridView1->intValue(rowOf(*box, 2), dscol::Status), 1);
    EXPECT_EQ(catalogue(QStringLiteral("COALESCE(DATA_STATUS,0)"), 2), QStringLiteral("0"));
    EXPECT_EQ(shareMark(), nvksExec);
    ASSERT_GE(messages.count(), 1);
    EXPECT_EQ(messages.last().Text, QStringLiteral("データの状態を確認できなかったため、共有データの保管を中止しました。"));

    answer = 1;
    putRow2Back(*box);
    EXPECT_EQ(shareMark(), nvksNone);
}
