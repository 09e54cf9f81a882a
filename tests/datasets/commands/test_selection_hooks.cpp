// The data-selection dialog running the data-set commands through its hooks:
// in the mode that only saves or restores the chosen row, a data set goes out
// into a backup folder and comes back into an empty row.

#include "datasets/commands/z5DataSentakuCommands.h"

#include "CommandsFixture.h"
#include "CrashHarness.h"
#include "datasets/commands/z5DataCommands.h"
#include "database/DataModule.h"
#include "datasets/commands/z5DataSyosaiInfo.h"
#include "datasets/commands/z5FileOperationDlg.h"
#include "datasets/selection/z5DataSentaku.h"
#include "datasets/uAccBackupRestore.h"
#include "MessageRecorder.h"
#include "platform/db/IBSQL.h"
#include "platform/ini/IniFile.h"
#include "TempDatabase.h"
#include "ui/xEdit.h"
#include "ui/xPlButton.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QApplication>
#include <gtest/gtest.h>

using nvtest::TempDatabase;
using platform::DbKind;

namespace {

class SelectionHooks : public ::testing::Test {
protected:
    void SetUp() override
    {
        cmdtest::standAloneAdministrator(sys, root);
        makeDataSet(slot(1));
        cmdtest::addNakamuraAndAnEmptyArea(sys, slot(1), slot(2));
        QDir().mkpath(slot(2));
        sys.Disconnect();
        dm = std::make_unique<TDM>();
        ASSERT_TRUE(dm->fnAccDefConnected());
        pcInstallDataSentakuCommands();
    }
    void TearDown() override
    {
        DataSentakuCommands() = TDataSentakuCommands{};
        dm.reset();
        SystemDef = TSystemDef{};
    }
    QString slot(int n) const { return root.filePath(QStringLiteral("DATA/%1").arg(n, 4, 10, QLatin1Char('0'))); }
    void makeDataSet(const QString& folder)
    {
        nvtest::CopyPreparedDataSet(QDir(folder).filePath(DataFileName),
                                    {QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='中村商店', NENDO=2024, DATATYPE=2, CODETYPE=1, "
                                                    "KISHU='2024-04-01', KIMATU='2025-03-31' WHERE REC=1"),
                                     QStringLiteral("INSERT INTO KAMOKUMST(KCODE,KNAME) VALUES('1110','現金')")});
    }
    std::unique_ptr<TDataSentakuBox> open(const QString& syori)
    {
        auto box = std::make_unique<TDataSentakuBox>();
        box->ManualFree = true;
        box->SetOptions({QStringLiteral("SyoriType=5"), QStringLiteral("OnlySA_Syori=") + syori,
                         QStringLiteral("OnlySA_BackupPath=") + backups});
        box->SetPrepare(true);
        box->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        return box;
    }
    // The details of catalogue row 1, its state recovered and confirmed (with
    // a list name typed in, when one is given).
    void recoverStateOfRow1(const QString& typed = QString())
    {
        auto box = open(QStringLiteral("Backup"));
        const int row = rowOf(*box, 1);
        ASSERT_GE(row, 0);
        box->FocusRow(row);
        QTimer::singleShot(0, box.get(), [typed] {
            auto* d = qobject_cast<TDataSyosaiInfoBox*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            ASSERT_TRUE(d->StatusClearShown());
            if (!typed.isEmpty())
                d->txtListName()->setText(typed);
            d->cboxStatusClear()->setChecked(true);
            d->btnOKClick();
        });
        DataSentakuCommands().DataInfo(*box);
    }
    // A column of a catalogue row, read through the program's own connection.
    QString catalogueText(const char* column, int rec = 1)
    {
        TIBSQL q(&dm->IBDatabaseDEF, &dm->IBTransactionDEF);
        dm->IBTransactionDEF.StartTransaction();
        q.SQL.Add(QStringLiteral("SELECT %1 FROM DATALIST WHERE REC=%2 AND GROUPID=1").arg(QLatin1String(column)).arg(rec));
        q.ExecQuery();
        const QString s = q.Fields(0).AsString();
        q.Close();
        dm->IBTransactionDEF.Commit();
        return s;
    }
    int rowOf(TDataSentakuBox& box, int rec)
    {
        for (int r = 0; r < 50; ++r) {
            int32_t e = -1, c = -1;
            const TDataListRec* d = box.FindRowDataRec(r, e, c);
            if (d && d->Rec == rec)
                return r;
        }
        return -1;
    }

    QTemporaryDir root;
    TempDatabase sys{DbKind::System, QString(), nvtest::PageWrites::Cached};
    std::unique_ptr<TDM> dm;
    MessageRecorder messages;
    const QString backups = root.filePath(QStringLiteral("backup"));
};

} // namespace

TEST_F(SelectionHooks, TheDialogSavesTheChosenRowAndRestoresIntoAnEmptyOne)
{
    const TDataSentakuCommands& c = DataSentakuCommands();
    for (bool set : {bool(c.Copy), bool(c.Paste), bool(c.Mochidashi), bool(c.Backup), bool(c.Restore), bool(c.DataInfo),
                     bool(c.DataConvert), bool(c.DataPlaceSettings), bool(c.OnlySABackup), bool(c.OnlySARestore)})
        EXPECT_TRUE(set);
    {
        auto box = open(QStringLiteral("Backup"));
        const int r = rowOf(*box, 1);
        ASSERT_GE(r, 0);
        box->FocusRow(r);
        box->F12Click();
        EXPECT_EQ(box->result(), mrOk) << (messages.count() ? messages.last().Text.toStdString() : "");
    }
    TBackupRestoreThread probe;
    ASSERT_EQ(probe.GetZaimuInfFromBackupFile(QDir(backups).filePath(DataBackupFileName)), 1);
    EXPECT_EQ(probe.Inf_Shougou, QStringLiteral("中村商店"));
    {
        auto box = open(QStringLiteral("Restore"));
        const int r = rowOf(*box, 2);
        ASSERT_GE(r, 0);
        box->FocusRow(r);
        box->F12Click();
        EXPECT_EQ(box->result(), mrOk) << (messages.count() ? messages.last().Text.toStdString() : "");
    }
    EXPECT_TRUE(QFile::exists(QDir(slot(2)).filePath(DataFileName)));
    EXPECT_EQ(catalogueText("SHOUGOU", 2), QStringLiteral("中村商店"));
}

TEST_F(SelectionHooks, DetailsReachTheCatalogueOnlyOnceTheDataSetTookThem)
{
    const QString file = QDir(slot(1)).filePath(DataFileName);
    cmdtest::exec(file, QStringLiteral("CREATE EXCEPTION NV_REFUSED 'refused'"));
    cmdtest::exec(file, QStringLiteral("CREATE TRIGGER NV_REFUSE FOR ACCDEF1 BEFORE UPDATE AS BEGIN EXCEPTION NV_REFUSED; END"));
    auto rename = [this](const QString& name) {
        auto box = open(QStringLiteral("Backup"));
        const int r = rowOf(*box, 1);
        ASSERT_GE(r, 0);
        box->FocusRow(r);
        QTimer::singleShot(0, box.get(), [name] {
            auto* d = qobject_cast<TDataSyosaiInfoBox*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            d->txtListName()->setText(name);
            d->btnOKClick();
        });
        DataSentakuCommands().DataInfo(*box);
    };

    // The data set refuses the update: its failure is reported and the
    // catalogue keeps the name it had.
    rename(QStringLiteral("新しい名前"));
    ASSERT_GE(messages.count(), 1);
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("データ情報の更新に失敗しました。")))
        << messages.last().Text.toStdString();
    EXPECT_EQ(catalogueText("ENTTEXT"), QStringLiteral("中村商店"));
    EXPECT_NE(cmdtest::firstText(file, QStringLiteral("SELECT ENTTEXT FROM ACCDEF1 WHERE REC=1")), QStringLiteral("新しい名前"));

    // Once the data set takes it, the catalogue follows.
    cmdtest::exec(file, QStringLiteral("DROP TRIGGER NV_REFUSE"));
    rename(QStringLiteral("新しい名前"));
    EXPECT_EQ(cmdtest::firstText(file, QStringLiteral("SELECT ENTTEXT FROM ACCDEF1 WHERE REC=1")), QStringLiteral("新しい名前"));
    EXPECT_EQ(catalogueText("ENTTEXT"), QStringLiteral("新しい名前"));
}

// A paste into the row was killed: before every new entry was in place, or
// just after, before the catalogue heard of it; the row is still marked as
// being pasted into. Recovering its state in the details leaves a whole data
// set (the old one, or the pasted one) and a catalogue row that names it.
// Where the old data set came back, the client code typed only into the
// catalogue (the data set holds none) and the list name are still there;
// where another company's data set stands, the row and the information file
// keep nothing of the client it replaced.
TEST_F(SelectionHooks, RecoveringTheStateAfterAKilledPasteLeavesOneWholeDataSet)
{
    if (nvtest::isCrashChild()) {
        fnCopyFolderContent(nvtest::crashArg(QStringLiteral("SRC")), nvtest::crashArg(QStringLiteral("DST")));
        return;
    }
    const QString file = QDir(slot(1)).filePath(DataFileName);
    const QString pristine = root.filePath(QStringLiteral("pristine"));
    QDir().mkpath(pristine);
    ASSERT_TRUE(QFile::copy(file, QDir(pristine).filePath(DataFileName)));
    makeDataSet(slot(3));
    cmdtest::exec(QDir(slot(3)).filePath(DataFileName), QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='別会社'"));
    ASSERT_EQ(cmdtest::firstText(file, QStringLiteral("SELECT COALESCE(SCODE1,'') FROM ACCDEF1 WHERE REC=1")), QString());
    const struct {
        const char* point;
        QString shougou;
        bool sameDataSet;
        QString typed;  // the list name the operator types into the details
    } cases[] = {{"paste.placed", QStringLiteral("中村商店"), true, QString()},
                 {"paste.committed", QStringLiteral("別会社"), false, QString()},
                 {"paste.committed", QStringLiteral("別会社"), false, QStringLiteral("別会社 令和6年分")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.point) + " " + c.typed.toStdString());
        QDir(slot(1)).removeRecursively();
        QDir().mkpath(slot(1));
        ASSERT_TRUE(QFile::copy(QDir(pristine).filePath(DataFileName), file));
        TDataInfomation info;
        info.WriteIniFileDataStatus(slot(1), nvdsPaste);
        {
            platform::IniFile ini(fnDataInfoIniFileName(slot(1)), platform::TextEncoding::Utf16LE);
            ini.WriteString(QStringLiteral("DATAINFO"), QStringLiteral("DATALISTNAME"), QStringLiteral("中村商店本社"));
            ini.WriteString(QStringLiteral("DATAINFO"), QStringLiteral("CODE"), QStringLiteral("N-01"));
            ini.WriteString(QStringLiteral("DATAINFO"), QStringLiteral("SHOUGOU"), QStringLiteral("中村商店"));
            ini.UpdateFile();
        }
        cmdtest::exec(sys.Path(), QStringLiteral("UPDATE DATALIST SET DATACODE='N-01', ENTTEXT='中村商店本社', SHOUGOU='中村商店' "
                                                 "WHERE REC=1 AND GROUPID=1"));
        nvtest::CrashPlan plan;
        plan.atPoint = QString::fromLatin1(c.point);
        plan.args = {{QStringLiteral("SRC"), slot(3)}, {QStringLiteral("DST"), slot(1)}};
        const nvtest::CrashOutcome r = nvtest::runCrashChild(plan);
        ASSERT_TRUE(r.killed) << r.describe().toStdString();
        info.WriteIniFileDataStatus(slot(1), nvdsPaste);

        recoverStateOfRow1(c.typed);
        EXPECT_EQ(cmdtest::firstText(file, QStringLiteral("SELECT SHOUGOU FROM ACCDEF1 WHERE REC=1")), c.shougou);
        EXPECT_EQ(QDir(slot(1)).entryList({QStringLiteral(".nvpaste*")}, QDir::AllEntries | QDir::Hidden), QStringList());
        TDataInfomationRec rec;
        info.ReadIniFile(slot(1), rec);
        EXPECT_EQ(rec.Status, nvdsNone);
        EXPECT_EQ(catalogueText("SHOUGOU"), c.shougou);
        EXPECT_EQ(rec.Shougou, c.shougou);
        if (c.sameDataSet) {
            EXPECT_EQ(catalogueText("DATACODE"), QStringLiteral("N-01"));
            EXPECT_EQ(catalogueText("ENTTEXT"), QStringLiteral("中村商店本社"));
        } else {
            const QString name = c.typed.isEmpty() ? QStringLiteral("別会社") : c.typed;
            EXPECT_EQ(catalogueText("DATACODE"), QString());
            EXPECT_EQ(catalogueText("ENTTEXT"), name);
            EXPECT_EQ(rec.Code, QString());
            EXPECT_EQ(rec.DataListName, name);
        }
    }
}

// A restore over the row killed once the restored database took the old one's
// place, before the catalogue heard of it: the next look at the list puts its
// mark right and gives the row the restored data set's company. The client's
// own backup keeps the code typed only into the catalogue; another company's
// backup leaves nothing of the client it replaced.
TEST_F(SelectionHooks, TheListAfterAKilledRestoreNamesTheRestoredDataSet)
{
    if (nvtest::isCrashChild()) {
        TDataSentakuListCtl catalogue;
        catalogue.FAppType = nvatSA;
        TDataCommandCtl cmd;
        cmd.Catalogue = &catalogue;
        cmd.Hooks.Kengen = [](const QString&) { return true; };
        cmd.Hooks.MessageBox = [](TMessage2InfoRec&) { return static_cast<int>(mrOk); };
        const QString folder = nvtest::crashArg(QStringLiteral("DST"));
        TDataCmdTarget t;
        t.Entry.Data.Rec = 1;
        t.Entry.Data.Group = 1;
        t.Entry.Data.DataPath = folder;
        t.Entry.Data.LocalPath = folder;
        t.Entry.Data.Shougou = QStringLiteral("中村商店");
        t.Folder = folder;
        cmd.DataRestore(t, nvtest::crashArg(QStringLiteral("SRC")));
        return;
    }
    const QString file = QDir(slot(1)).filePath(DataFileName);
    const QString pristine = root.filePath(QStringLiteral("pristine"));
    QDir().mkpath(pristine);
    ASSERT_TRUE(QFile::copy(file, QDir(pristine).filePath(DataFileName)));
    makeDataSet(slot(3));
    cmdtest::exec(QDir(slot(3)).filePath(DataFileName), QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='別会社'"));
    const struct {
        const char* what;
        QString from;
        QString shougou;
    } cases[] = {{"another company's backup", slot(3), QStringLiteral("別会社")},
                 {"its own backup", pristine, QStringLiteral("中村商店")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(slot(1)).removeRecursively();
        QDir().mkpath(slot(1));
        ASSERT_TRUE(QFile::copy(QDir(pristine).filePath(DataFileName), file));
        cmdtest::exec(sys.Path(), QStringLiteral("UPDATE DATALIST SET DATACODE='N-01', ENTTEXT='中村商店本社', SHOUGOU='中村商店' "
                                                 "WHERE REC=1 AND GROUPID=1"));
        const QString saved = root.filePath(QStringLiteral("saved/") + QString::fromLatin1(c.what).left(3));
        QDir().mkpath(saved);
        TBackupRestoreThread save;
        save.ProcType = 0;
        save.DataBaseName = QDir(c.from).filePath(DataFileName);
        save.FileName = QDir(saved).filePath(DataBackupFileName);
        save.AddZaimuInf = true;
        save.Inf_Shougou = c.shougou;
        save.Inf_Kishu = QStringLiteral("2024/04/01");
        save.Inf_Kimatu = QStringLiteral("2025/03/31");
        save.Inf_DataVersion = QStringLiteral("17.0.0");
        save.Execute();
        ASSERT_TRUE(save.Result());
        nvtest::CrashPlan plan;
        plan.atPoint = QStringLiteral("restore.placed");
        plan.args = {{QStringLiteral("SRC"), saved}, {QStringLiteral("DST"), slot(1)}};
        const nvtest::CrashOutcome r = nvtest::runCrashChild(plan);
        ASSERT_TRUE(r.killed) << r.describe().toStdString();
        ASSERT_EQ(cmdtest::firstText(file, QStringLiteral("SELECT SHOUGOU FROM ACCDEF1 WHERE REC=1")), c.shougou);
        ASSERT_EQ(catalogueText("SHOUGOU"), QStringLiteral("中村商店"));

        const auto box = open(QStringLiteral("Backup"));
        ASSERT_NE(box, nullptr);
        TDataInfomation info;
        TDataInfomationRec rec;
        info.ReadIniFile(slot(1), rec);
        EXPECT_EQ(rec.Status, nvdsNone);
        EXPECT_EQ(catalogueText("SHOUGOU"), c.shougou);
        if (c.shougou == QStringLiteral("中村商店")) {
            EXPECT_EQ(catalogueText("DATACODE"), QStringLiteral("N-01"));
        } else {
            EXPECT_EQ(catalogueText("DATACODE"), QString());
            EXPECT_EQ(catalogueText("ENTTEXT"), QStringLiteral("別会社"));
            EXPECT_EQ(rec.Shougou, QStringLiteral("別会社"));
            EXPECT_EQ(rec.DataListName, QStringLiteral("別会社"));
        }
    }
}

// A restore between a copy and its paste, through the dialog's keys: F2 on
// 中村商店 (its update lock and read-only flag set), F7 into an empty area
// from the backup kept there, F2 on another empty area. The paste still
// writes the copy's name and the source's flags.
TEST_F(SelectionHooks, ARestoreBetweenACopyAndItsPasteLeavesThePendingCopyWhole)
{
    cmdtest::exec(sys.Path(), QStringLiteral("UPDATE DATALIST SET UPDATE_LOCK=1, READ_ONLY=1 WHERE REC=1 AND GROUPID=1"));
    cmdtest::exec(sys.Path(), QStringLiteral("INSERT INTO DATALIST(REC,GROUPID,PASNAME) VALUES(3,1,'%1')").arg(slot(3)));
    // The backup the restore finds at the area's own place.
    {
        TDataSentakuListCtl catalogue;
        catalogue.FAppType = nvatSA;
        TDataCommandCtl save;
        save.Catalogue = &catalogue;
        TDataCmdTarget t;
        t.Entry.Data.Rec = 1;
        t.Entry.Data.Group = 1;
        t.Entry.Data.DataPath = slot(1);
        t.Folder = slot(1);
        ASSERT_EQ(save.DataBackup(t, slot(3)), 1) << (messages.count() ? messages.last().Text.toStdString() : "");
    }
    auto box = std::make_unique<TDataSentakuBox>();
    box->ManualFree = true;
    box->SetOptions({QStringLiteral("SyoriType=1")});
    box->SetPrepare(true);
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    const auto press = [&box, this](int rec, TFuncKey key, const QString& caption) {
        const int r = rowOf(*box, rec);
        ASSERT_GE(r, 0);
        box->FocusRow(r);
        box->cxGrid1->setFocus();
        box->SetFuncKeys();
        ASSERT_EQ(box->FuncButtons[key]->text(), caption);
        box->FKeyClick(key);
    };
    ASSERT_NO_FATAL_FAILURE(press(1, fkF2, QStringLiteral("F2:コピー")));
    // The restore reads the backup kept at the area's own place.
    QTimer::singleShot(0, box.get(), [] {
        auto* d = qobject_cast<TFileOperationBoxEx1*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        d->SetCheckedBtn(2);
        d->btnOKClick();
    });
    ASSERT_NO_FATAL_FAILURE(press(3, fkF7, QStringLiteral("F7:復元")));
    ASSERT_EQ(catalogueText("SHOUGOU", 3), QStringLiteral("中村商店")) << (messages.count() ? messages.last().Text.toStdString() : "");
    ASSERT_NO_FATAL_FAILURE(press(2, fkF2, QStringLiteral("F2:貼り付け")));
    EXPECT_EQ(catalogueText("ENTTEXT", 2), QStringLiteral("中村商店～コピー")) << (messages.count() ? messages.last().Text.toStdString() : "");
    EXPECT_EQ(catalogueText("UPDATE_LOCK", 2), QStringLiteral("1"));
    EXPECT_EQ(catalogueText("READ_ONLY", 2), QStringLiteral("1"));
    EXPECT_EQ(catalogueText("SHOUGOU", 2), QStringLiteral("中村商店"));
    TDataInfomationRec rec;
    TDataInfomation().ReadIniFile(slot(1), rec);
    EXPECT_EQ(rec.Status, nvdsNone);
}

// A data set the catalogue knows as damaged (a look found its file damaged:
// the mark stays across program starts) is rebuilt by F7 in its details,
// which then show it sound (no damage, its OK button back). The
// rebuilt data set is chosen again, after the details close and in a dialog
// opened afresh: neither the list row nor the catalogue keeps the old damage.
TEST_F(SelectionHooks, ARebuiltDamagedDataSetCanBeChosenAgain)
{
    cmdtest::exec(sys.Path(), QStringLiteral("UPDATE DATALIST SET DATA_STATUS=1 WHERE REC=1 AND GROUPID=1"));
    {
        auto box = open(QStringLiteral("Backup"));
        const int row = rowOf(*box, 1);
        ASSERT_GE(row, 0);
        box->FocusRow(row);
        box->F12Click();
        ASSERT_EQ(messages.count(), 1);
        EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("データ検証の結果、このデータは破損している恐れがあります。")));
        messages.clear();
        bool rebuilt = false;
        QTimer::singleShot(0, box.get(), [this, &rebuilt] {
            auto* d = qobject_cast<TDataSyosaiInfoBox*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->FuncCaption(7), QStringLiteral("F7:再構築"));
            EXPECT_EQ(d->lblStatus()->text(), QStringLiteral("破損"));
            EXPECT_TRUE(d->btnOK()->isHidden());
            messages.answer(mrOk);
            d->F7Click();
            rebuilt = d->SaikotikuZumi;
            // The details show the rebuilt data set as it now is.
            EXPECT_EQ(d->lblStatus()->text(), QStringLiteral("－"));
            EXPECT_FALSE(d->btnOK()->isHidden());
            d->done(mrCancel);
        });
        DataSentakuCommands().DataInfo(*box);
        ASSERT_TRUE(rebuilt) << (messages.count() ? messages.last().Text.toStdString() : "");
        EXPECT_EQ(messages.last().Text, QStringLiteral("データの再構築は適正に行われました。"));
        const TDataListRec* r = box->GetRowDataRec(rowOf(*box, 1));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->Data_Status, nvdbOK);
    }
    EXPECT_EQ(catalogueText("DATA_STATUS"), QStringLiteral("0"));
    messages.clear();
    auto box = open(QStringLiteral("Backup"));
    const int row = rowOf(*box, 1);
    ASSERT_GE(row, 0);
    box->FocusRow(row);
    box->F12Click();
    EXPECT_EQ(box->result(), mrOk) << (messages.count() ? messages.last().Text.toStdString() : "");
    TBackupRestoreThread probe;
    ASSERT_EQ(probe.GetZaimuInfFromBackupFile(QDir(backups).filePath(DataBackupFileName)), 1);
    EXPECT_EQ(probe.Inf_Shougou, QStringLiteral("中村商店"));
}

// A data set whose file was damaged on disk (its page inventory: the engine
// opens it and reads its tables, not its procedures) is looked at again by
// the list's refresh. Nothing says it keeps an earlier program's procedures,
// which its file cannot tell: the damage is left to the damage check where
// the data set is chosen or its details are opened.
TEST_F(SelectionHooks, ARefreshOverADamagedDataSetDoesNotCallItsProceduresOld)
{
    auto box = open(QStringLiteral("Backup"));
    ASSERT_GE(rowOf(*box, 1), 0);
    ASSERT_TRUE(cmdtest::damageDataSet(QDir(slot(1)).filePath(DataFileName), 64));
    messages.answer(mrYes);
    box->btnListUpdateClick();
    QStringList said;
    for (const MessageRecorder::Entry& m : messages.messages())
        said << m.Text;
    EXPECT_EQ(said, QStringList{QStringLiteral("データリストの更新を行います。\rよろしいですか？")}) << said.join(u'|').toStdString();
}
