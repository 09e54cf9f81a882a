// The data-selection dialog in the modes that choose a target folder (fiscal-
// year renewal, conversion) and in the stand-alone save/restore mode; the
// children of a consolidated entry rebuilt from its folders and removed with
// them; shared rows on refresh; the update mark rechecked; input ignored while
// a conversion runs.

#include "SelectionFixture.h"

#include "datasets/selection/z5DataSentaku.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>

using seltest::Row;
using seltest::SelectionOffice;

namespace {

class SelectionModes : public SelectionOffice {
protected:
    void SetUp() override
    {
        SelectionOffice::SetUp();
        add({1, "K001", "佐藤商店", 1, 1});
        add({2, "I001", "山田 太郎", 2, 1});
        add({3, "", "", 0, 0, 0, 0, false});
        saved = DataSentakuCommands();
    }
    void TearDown() override
    {
        DataSentakuCommands() = saved;
        SelectionOffice::TearDown();
    }
    static int rowOfRec(TDataSentakuBox& box, int rec)
    {
        for (int r = 0; r < box.cxGridView1->rowCount(); ++r)
            if (box.cxGridView1->intValue(r, dscol::Rec) == rec && box.cxGridView1->intValue(r, dscol::Gassan) != 10)
                return r;
        return -1;
    }
    // A consolidated entry (kind 1) with sub-folders under its folder.
    void addConsolidated(int rec, const QStringList& withData, const QStringList& without)
    {
        add({rec, "G001", "合算本社", 1, 1});
        sys.Exec(QStringLiteral("UPDATE DATALIST SET GASSAN=1 WHERE REC=%1").arg(rec));
        TDataInfomation info;
        TDataInfomationRec head;
        info.ReadIniFile(folder(rec), head);
        head.GassanDataKbn = 1;
        info.WriteIniFile(folder(rec), QString(), head);
        for (const QString& name : without)
            QDir().mkpath(folder(rec) + QLatin1Char('/') + name);
        for (const QString& name : withData) {
            const QString sub = folder(rec) + QLatin1Char('/') + name;
            QDir().mkpath(sub);
            QFile f(sub + QStringLiteral("/fmacc2.fdb"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("placeholder");
        }
    }
    TDataSentakuCommands saved;
};

} // namespace

// Modes 2 and 4 choose an empty folder: a folder with data and the data set in
// use are refused, an empty row is written to OneTimeDataPath with both paths.
TEST_F(SelectionModes, TargetFolderModesChooseOnlyAnEmptyFolder)
{
    for (const char* mode : {"SyoriType=2", "SyoriType=4"}) {
        SCOPED_TRACE(mode);
        SystemDef.IBPATHDAT = folder(2);
        SystemDef.OneTimeDataPath = QStringLiteral("left over");
        messages.clear();
        auto box = open({QString::fromLatin1(mode)});
        // The renewal starts from an empty result; the conversion leaves it to its caller.
        EXPECT_EQ(SystemDef.OneTimeDataPath.isEmpty(), box->ProcType() == dsptNendoKosinCall);
        EXPECT_TRUE(box->btnCloudShare->isHidden());
        EXPECT_TRUE(box->btnDataConvert->isHidden());
        SystemDef.OneTimeDataPath.clear();

        box->FocusRow(rowOfRec(*box, 1));
        box->SetFuncKeys();
        box->F12Click();
        EXPECT_EQ(messages.last().Text, QStringLiteral("選択したパスには既にデータが存在します。\r他の場所を選んで下さい。"));
        EXPECT_TRUE(box->isVisible());

        box->FocusRow(rowOfRec(*box, 2));
        box->SetFuncKeys();
        box->F12Click();
        EXPECT_EQ(messages.last().Text, QStringLiteral("このデータは現在選択中のデータです。\r他の場所を選んで下さい。"));
        EXPECT_TRUE(SystemDef.OneTimeDataPath.isEmpty());
        EXPECT_TRUE(box->FDataPath.isEmpty());

        box->FocusRow(rowOfRec(*box, 3));
        box->SetFuncKeys();
        box->F12Click();
        EXPECT_EQ(box->result(), 1);
        EXPECT_FALSE(box->isVisible());
        EXPECT_EQ(SystemDef.OneTimeDataPath, QStringLiteral("PATH1=%1\rPATH2=%1").arg(folder(3)));
        // The chosen data set stays the one in use.
        EXPECT_EQ(SystemDef.IBPATHDAT, folder(2));
    }
}

// The renewal's choice switches the automatic sharing off while it is open
// and puts it back on close.
TEST_F(SelectionModes, RenewalModeKeepsTheAutomaticSharingSetting)
{
    SystemDef.KyoyuDataAutoCopy = 1;
    auto box = open({"SyoriType=2"});
    EXPECT_EQ(SystemDef.KyoyuDataAutoCopy, 0);
    EXPECT_FALSE(box->cboxKyoyuDataAuto->isChecked());
    box->ESCClick();
    EXPECT_EQ(box->result(), 2);
    EXPECT_EQ(SystemDef.KyoyuDataAutoCopy, 1);
    EXPECT_TRUE(SystemDef.OneTimeDataPath.isEmpty());
}

// Mode 5 saves or restores the chosen data set through the commands; only a
// save or a restore that was done closes the dialog with OK.
TEST_F(SelectionModes, SaveAndRestoreModeClosesOnlyWhenTheWorkWasDone)
{
    struct Case {
        const char* syori;
        int rec;
        int32_t outcome;       // what the command reports
        int backups, restores;  // calls expected
        bool closed;
        const char* message;    // last message, when one is expected
    };
    const Case cases[] = {
        {"Backup", 2, 1, 1, 0, true, nullptr},
        {"Backup", 2, 0, 1, 0, false, nullptr},
        {"Backup", 3, 1, 0, 0, false, "この場所にはデータがありません。他の場所を選んで下さい。"},
        {"Restore", 2, 1, 0, 1, true, nullptr},
        // A restore that did nothing (refused, no backup found) is no success.
        {"Restore", 2, 0, 0, 1, false, nullptr},
        {"Restore", 2, -1, 0, 1, false, nullptr},
        {"Restore", 3, 1, 0, 1, true, nullptr},
        {"Other", 2, 1, 1, 0, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 on %2 gives %3").arg(QLatin1String(c.syori)).arg(c.rec).arg(c.outcome).toStdString());
        int backups = 0, restores = 0;
        QString path;
        DataSentakuCommands().OnlySABackup = [&](TDataSentakuBox&, const QString& p) {
            ++backups;
            path = p;
            return c.outcome;
        };
        DataSentakuCommands().OnlySARestore = [&](TDataSentakuBox&, const QString& p) {
            ++restores;
            path = p;
            return c.outcome;
        };
        SystemDef.IBPATHDAT.clear();
        messages.clear();
        auto box = open({"SyoriType=5", QStringLiteral("OnlySA_Syori=%1").arg(QLatin1String(c.syori)),
                         "OnlySA_BackupPath=/media/usb/save"});
        box->FocusRow(rowOfRec(*box, c.rec));
        box->SetFuncKeys();
        box->F12Click();
        EXPECT_EQ(backups, c.backups);
        EXPECT_EQ(restores, c.restores);
        if (c.backups + c.restores > 0) {
            EXPECT_EQ(path, QStringLiteral("/media/usb/save"));
        }
        EXPECT_EQ(box->result() == 1, c.closed);
        EXPECT_EQ(box->isVisible(), !c.closed);
        if (!c.closed) {
            EXPECT_TRUE(box->FDataPath.isEmpty());
        }
        if (c.message) {
            EXPECT_EQ(messages.last().Text, QString::fromUtf8(c.message));
        }
        if (c.closed) {
            EXPECT_EQ(SystemDef.IBPATHDAT, folder(c.rec));
        }
        box->ESCClick();
    }
}

// A consolidated entry's children come from the sub-folders that hold a data
// set, numbered by their position; unreadable ones are listed as damaged and
// then kept as they are.
TEST_F(SelectionModes, ChildrenAreRebuiltFromTheDataSetFolders)
{
    addConsolidated(4, {"002"}, {"001"});
    auto box = open({"SyoriType=0"});
    const int row = rowOfRec(*box, 4);
    ASSERT_GE(row, 0);
    box->ReloadChildData(row);
    box->FSelRow = row;
    box->DataListDisplay(box->GetOutputIndex(row));
    const TDataSentakuRec& e = box->FDataList[static_cast<size_t>(box->cxGridView1->intValue(row, dscol::Parent))];
    ASSERT_EQ(e.ChildDataCnt, 1);
    ASSERT_EQ(e.ChildData.size(), 1u);
    const TDataListRec& child = e.ChildData[0];
    EXPECT_EQ(child.RowNo, 2);
    EXPECT_EQ(child.GassanDataKbn, 10);
    EXPECT_EQ(child.Data_Status, nvdbHason);  // a placeholder cannot be read
    EXPECT_EQ(child.DataListName, QStringLiteral("破損データ"));
    EXPECT_EQ(child.Shougou, QStringLiteral("合算本社"));
    EXPECT_EQ(sys.ScalarInt(QStringLiteral("SELECT COUNT(*) FROM CHILD_DATALIST WHERE REC=4")), 1);
    EXPECT_EQ(sys.ScalarInt(QStringLiteral("SELECT ROWNO FROM CHILD_DATALIST WHERE REC=4")), 2);
    // The child's row follows its entry's.
    ASSERT_GT(box->cxGridView1->rowCount(), row + 1);
    EXPECT_EQ(box->cxGridView1->intValue(row + 1, dscol::Gassan), 10);
    EXPECT_EQ(box->cxGridView1->intValue(row + 1, dscol::Status), 1);

    // A damaged child is kept: a new data-set folder does not rebuild the list.
    QDir().mkpath(folder(4) + QStringLiteral("/003"));
    QFile f(folder(4) + QStringLiteral("/003/fmacc2.fdb"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    box->ReloadChildData(row);
    EXPECT_EQ(box->FDataList[static_cast<size_t>(box->cxGridView1->intValue(row, dscol::Parent))].ChildDataCnt, 1);
}

// Removing all children deletes the data-set folders only, with their
// catalogue rows and grid rows; a single child leaves the catalogue alone.
TEST_F(SelectionModes, ClearingChildrenDeletesOnlyDataSetFolders)
{
    addConsolidated(4, {"001", "002"}, {"notes"});
    auto box = open({"SyoriType=0"});
    const int row = rowOfRec(*box, 4);
    box->ReloadChildData(row);
    box->FSelRow = row;
    box->DataListDisplay(box->GetOutputIndex(row));
    ASSERT_EQ(box->cxGridView1->intValue(row + 2, dscol::Gassan), 10);
    const int entry = box->cxGridView1->intValue(row, dscol::Parent);

    // One child: memory only.
    EXPECT_TRUE(box->ClearChildData(row + 2, 0));
    EXPECT_EQ(box->FDataList[static_cast<size_t>(entry)].ChildDataCnt, 1);
    EXPECT_EQ(sys.ScalarInt(QStringLiteral("SELECT COUNT(*) FROM CHILD_DATALIST WHERE REC=4")), 2);
    EXPECT_TRUE(QFileInfo::exists(folder(4) + QStringLiteral("/002")));

    const int rowsBefore = box->cxGridView1->rowCount();
    EXPECT_TRUE(box->ClearChildData(row, 1));
    EXPECT_EQ(box->FDataList[static_cast<size_t>(entry)].ChildDataCnt, 0);
    EXPECT_EQ(sys.ScalarInt(QStringLiteral("SELECT COUNT(*) FROM CHILD_DATALIST WHERE REC=4")), 0);
    EXPECT_FALSE(QFileInfo::exists(folder(4) + QStringLiteral("/001")));
    EXPECT_FALSE(QFileInfo::exists(folder(4) + QStringLiteral("/002")));
    // A folder that holds no data set is not the catalogue's to delete.
    EXPECT_TRUE(QFileInfo::exists(folder(4) + QStringLiteral("/notes")));
    EXPECT_TRUE(QFileInfo::exists(folder(4) + QStringLiteral("/fmacc2.fdb")));
    EXPECT_EQ(box->cxGridView1->rowCount(), rowsBefore - 2);
    EXPECT_EQ(box->cxGridView1->intValue(row, dscol::Rec), 4);
}

// A child folder that cannot be deleted keeps the children in the catalogue
// and is reported.
TEST_F(SelectionModes, AChildFolderThatCannotBeDeletedKeepsTheCatalogueRows)
{
    addConsolidated(4, {"001"}, {});
    auto box = open({"SyoriType=0"});
    const int row = rowOfRec(*box, 4);
    box->ReloadChildData(row);
    box->FSelRow = row;
    box->DataListDisplay(box->GetOutputIndex(row));
    // The entry's folder, bound read-only onto itself: nothing in it can be
    // deleted, not even by root.
    const QByteArray target = QFile::encodeName(folder(4));
    ASSERT_EQ(::mount(target.constData(), target.constData(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
    const int remount = ::mount(nullptr, target.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr);
    messages.clear();
    const bool cleared = remount == 0 ? box->ClearChildData(row, 1) : true;
    ::umount2(target.constData(), MNT_DETACH);
    ASSERT_EQ(remount, 0) << std::strerror(errno);
    EXPECT_FALSE(cleared);
    EXPECT_TRUE(QFileInfo::exists(folder(4) + QStringLiteral("/001/fmacc2.fdb")));
    ASSERT_GE(messages.count(), 1);
    EXPECT_TRUE(messages.last().Text.contains(QStringLiteral("分散データのフォルダを削除できませんでした。")));
    EXPECT_EQ(sys.ScalarInt(QStringLiteral("SELECT COUNT(*) FROM CHILD_DATALIST WHERE REC=4")), 1);
    EXPECT_EQ(box->cxGridView1->intValue(row + 1, dscol::Gassan), 10);
}

// A shared row that is not fetched is judged by the share folder, not by the
// missing local working copy; an unreachable share changes nothing.
TEST_F(SelectionModes, RefreshDescribesASharedRowFromTheShare)
{
    QTemporaryDir shareRoot;
    const QString share = shareRoot.path() + QStringLiteral("/0001");
    QDir().mkpath(share);
    {
        QFile f(share + QStringLiteral("/fmacc2.fdb"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("placeholder");
        TDataInfomation info;
        TDataInfomationRec rec;
        rec.Shougou = QStringLiteral("共有商事");
        rec.DataListName = QStringLiteral("共有商事");
        rec.Code = QStringLiteral("S001");
        rec.DataKbn = 1;
        rec.VerMajor = 17;
        info.WriteIniFile(share, QString(), rec);
    }
    sys.Insert(QStringLiteral("DATALIST"), {{QStringLiteral("REC"), 9},
                                            {QStringLiteral("GROUPID"), 1},
                                            {QStringLiteral("PASNAME"), share},
                                            {QStringLiteral("ENTTEXT"), QStringLiteral("共有商事")},
                                            {QStringLiteral("SHOUGOU"), QStringLiteral("共有商事")},
                                            {QStringLiteral("DATACODE"), QStringLiteral("S001")},
                                            {QStringLiteral("DATATYPE"), 1},
                                            {QStringLiteral("NETDRIVE"), 1},
                                            {QStringLiteral("KYOYULOCK"), 0},
                                            {QStringLiteral("VER_MAJOR"), 17}});
    auto box = open({"SyoriType=0"});
    const int row = rowOfRec(*box, 9);
    ASSERT_GE(row, 0);
    EXPECT_EQ(box->GetKyoyuState(0, row), 1);
    EXPECT_EQ(box->cxGridView1->intValue(row, dscol::Kyoyu), 0);  // the shared icon
    // No local working copy exists: the row keeps its data set.
    ASSERT_FALSE(QFileInfo::exists(folder(9) + QStringLiteral("/fmacc2.fdb")));
    box->DataListRefresh(row);
    EXPECT_EQ(box->cxGridView1->textValue(row, dscol::Name), QStringLiteral("共有商事"));
    EXPECT_EQ(sys.ScalarText(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=9")), QStringLiteral("共有商事"));

    // The share cannot be reached: nothing changes.
    QDir(shareRoot.path()).removeRecursively();
    box->DataListRefresh(row);
    EXPECT_EQ(box->cxGridView1->textValue(row, dscol::Name), QStringLiteral("共有商事"));
    EXPECT_EQ(sys.ScalarText(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=9")), QStringLiteral("共有商事"));

    // The share is there but its folder holds no data set any more.
    QDir().mkpath(share);
    box->DataListRefresh(row);
    EXPECT_EQ(box->cxGridView1->textValue(row, dscol::Name), AkiRyouiki);
}

// The update mark of a row is rechecked against the version check; a row
// without the mark is answered from the grid.
TEST_F(SelectionModes, CheckDbUpdateRechecksAMarkedRow)
{
    auto box = open({"SyoriType=0"});
    const int row = rowOfRec(*box, 2);
    box->cxGridView1->setValue(row, dscol::UpdateKinsi, 1);
    EXPECT_TRUE(box->CheckDbUpdate(row, false));
    // Version 17.0.0 has no pending step: the mark goes.
    EXPECT_FALSE(box->CheckDbUpdate(row, true));
    EXPECT_EQ(box->cxGridView1->intValue(row, dscol::UpdateKinsi), 0);
    // An unreadable version is no pending update (it is refused when chosen).
    box->cxGridView1->setValue(row, dscol::UpdateKinsi, 1);
    box->cxGridView1->setValue(row, dscol::DataVer, QStringLiteral("17.x"));
    EXPECT_FALSE(box->CheckDbUpdate(row, true));
    box->cxGridView1->setValue(row, dscol::DataVer, QString());
    EXPECT_FALSE(box->CheckDbUpdate(row, true));
    EXPECT_FALSE(box->CheckDbUpdate(-1, true));
}

// While a conversion runs, keys and clicks on the dialog are ignored.
TEST_F(SelectionModes, InputIsIgnoredWhileAConversionRuns)
{
    auto box = open({"SyoriType=0"});
    box->FocusRow(0);
    DataConvertBusy = true;
    QTest::keyClick(box->cxGrid1, Qt::Key_Down);
    EXPECT_EQ(box->FocusedRow(), 0);
    QTest::keyClick(box->cxGrid1, Qt::Key_Return);
    EXPECT_TRUE(box->isVisible());
    const QRect second = box->cxGrid1->visualRect(box->cxGridView1->index(1, dscol::Name));
    QTest::mouseClick(box->cxGrid1->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(box->FocusedRow(), 0);
    DataConvertBusy = false;
    QTest::keyClick(box->cxGrid1, Qt::Key_Down);
    EXPECT_EQ(box->FocusedRow(), 1);
}

// At start-up a catalogue whose rows carry no names is refreshed once from
// the data folders (a left-over information file of a folder without data
// goes); a catalogue with a named row is shown as it is.
class SelectionStartup : public SelectionOffice {
protected:
    // Opens the dialog at start-up; true when the stale file survived.
    bool staleFileKept(bool named)
    {
        add({1, "", "", 0, 0, 0, 0, false});
        add({2, named ? "K001" : "", named ? "佐藤商店" : "", 1, 1});
        if (!named)
            sys.Exec(QStringLiteral("UPDATE DATALIST SET ENTTEXT='', SHOUGOU='' WHERE REC=2"));
        const QString stale = folder(1) + QStringLiteral("/fmacc2.ini");
        QFile f(stale);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[DATAINFO]\r\n");
        f.close();
        TDataSentakuBox box;
        box.ManualFree = true;
        box.SetOptions({QStringLiteral("SyoriType=0")});
        box.SetPrepare(true);
        return QFileInfo::exists(stale);
    }
};

TEST_F(SelectionStartup, ACatalogueWithoutNamesIsRefreshedOnce)
{
    EXPECT_FALSE(staleFileKept(false));
}

TEST_F(SelectionStartup, ACatalogueWithANamedRowIsShownAsItIs)
{
    EXPECT_TRUE(staleFileKept(true));
}

// Client/server: the combo lists the named data places; choosing one holds
// the grid and the search until the combo is left, then shows that place's
// list; a place without entries leaves an empty grid; the place is kept for
// the next opening.
TEST_F(SelectionStartup, DataPlacesSwitchTheList)
{
    AppType = nvatCS;
    add({1, "K001", "本社データ", 1, 1});
    const QString branch = dir.path() + QStringLiteral("/branch");
    QDir().mkpath(branch);
    const QList<std::pair<int, const char*>> places{{0, "本社"}, {1, "支店"}, {2, "倉庫"}};
    for (const auto& [rec, name] : places)
        sys.Insert(QStringLiteral("DATAPLACEMAN"), {{QStringLiteral("REC"), rec},
                                                   {QStringLiteral("ORDERKBN"), rec},
                                                   {QStringLiteral("NAME"), QString::fromUtf8(name)},
                                                   {QStringLiteral("PATH"), rec == 0 ? dir.path() : branch}});
    sys.Insert(QStringLiteral("DATALIST_EX"), {{QStringLiteral("DATAPLACEREC"), 1},
                                               {QStringLiteral("REC"), 1},
                                               {QStringLiteral("GROUPID"), 1},
                                               {QStringLiteral("PASNAME"), branch + QStringLiteral("/0001")},
                                               {QStringLiteral("ENTTEXT"), QStringLiteral("支店データ")},
                                               {QStringLiteral("SHOUGOU"), QStringLiteral("支店データ")},
                                               {QStringLiteral("DATACODE"), QStringLiteral("B001")},
                                               {QStringLiteral("DATATYPE"), 1},
                                               {QStringLiteral("VER_MAJOR"), 17}});
    auto box = std::make_unique<TDataSentakuBox>();
    box->ManualFree = true;
    box->SetOptions({QStringLiteral("SyoriType=0")});
    box->SetPrepare(true);
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    ASSERT_EQ(box->cmbDataMan->count(), 3);
    EXPECT_EQ(box->cmbDataMan->currentText(), QStringLiteral("本社"));
    EXPECT_FALSE(box->pnlDataMan->isHidden());
    EXPECT_EQ(box->cxGridView1->textValue(0, dscol::Code), QStringLiteral("K001"));

    // Choosing a place holds the grid and the search until the combo is left.
    box->cmbDataMan->setFocus();
    box->cmbDataMan->setCurrentIndex(1);
    emit box->cmbDataMan->activated(1);
    EXPECT_FALSE(box->cxGrid1->isEnabled());
    EXPECT_FALSE(box->btnSearch->isEnabled());
    EXPECT_EQ(box->cxGridView1->textValue(0, dscol::Code), QStringLiteral("K001"));
    box->btnListUpdate->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(box->cxGrid1->isEnabled());
    EXPECT_TRUE(box->btnSearch->isEnabled());
    ASSERT_EQ(box->cxGridView1->rowCount(), 1);
    EXPECT_EQ(box->cxGridView1->textValue(0, dscol::Code), QStringLiteral("B001"));
    EXPECT_EQ(box->FDataPlaceRec, 1);
    EXPECT_EQ(box->FDataPlacePath, branch);

    // A place without entries: no row of the place before stays.
    box->cmbDataMan->setCurrentIndex(2);
    box->cmbDataManChange();
    box->cmbDataManExit();
    EXPECT_EQ(box->cxGridView1->rowCount(), 0);
    EXPECT_TRUE(box->cxGrid1->isEnabled());

    box->ESCClick();
    EXPECT_EQ(SystemDef.DataPlaceRec, 2);
}

// Client/server, opened by the wizard (mode 3) on an office whose data places
// were never set up: the table is seeded and the combo offers place 0, named
// after the server's data folder; the search buttons stay disabled in this
// mode.
TEST_F(SelectionStartup, WizardModeOnAServerOffersTheMainDataPlace)
{
    AppType = nvatCS;
    add({1, "K001", "本社データ", 2, 0});
    auto box = std::make_unique<TDataSentakuBox>();
    box->ManualFree = true;
    box->SetOptions({QStringLiteral("SyoriType=3"), QStringLiteral("JyokenSet=1"), QStringLiteral("DataType=2"),
                     QStringLiteral("CodeType=0"), QStringLiteral("DataVerMajor=17")});
    box->SetPrepare(true);
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    box->SetFuncKeys();
    ASSERT_GE(box->cmbDataMan->count(), 1);
    EXPECT_EQ(box->cmbDataMan->currentText(), QDir(dir.path()).path().left(box->cmbDataMan->currentText().size()));
    EXPECT_EQ(box->FDataPlaceRec, 0);
    EXPECT_FALSE(box->btnSearch->isEnabled());
    EXPECT_FALSE(box->btnSearchCancel->isEnabled());
    box->ESCClick();
}

// A data set a later program updated (its data version's major or minor is
// newer than this program knows) is refused in words from the catalogue's
// version and not chosen; a newer revision alone, and this program's version,
// are chosen.
TEST_F(SelectionModes, ALaterProgramsDataVersionIsRefusedInWords)
{
    add({4, "K004", "新版商店", 1, 1, 17, 1});
    add({5, "K005", "改訂商店", 1, 1, 17, 0});
    sys.Exec(QStringLiteral("UPDATE DATALIST SET VER_MINOR2=5 WHERE REC=5"));
    for (const auto& [rec, chosen] : {std::pair{4, false}, std::pair{5, true}, std::pair{1, true}}) {
        SCOPED_TRACE(rec);
        SystemDef.IBPATHDAT = QStringLiteral("/before");
        messages.clear();
        auto box = open({"SyoriType=0"});
        box->FocusRow(rowOfRec(*box, rec));
        box->SetFuncKeys();
        box->F12Click();
        EXPECT_EQ(box->result() == 1, chosen);
        if (chosen) {
            EXPECT_EQ(SystemDef.IBPATHDAT, folder(rec));
            continue;
        }
        ASSERT_EQ(messages.count(), 1);
        EXPECT_EQ(messages.last().Text.toStdString(),
                  QStringLiteral("このデータはお使いのプログラムより新しいプログラムでデータ更新が行われています"
                                 "（データのバージョンは 17.1.0、このプログラムのデータバージョンは 17.0.0 です）。"
                                 "\rデータを使用するにはプログラムのバージョンアップが必要となります。データは開かれません。")
                      .toStdString());
        EXPECT_TRUE(box->isVisible());
        EXPECT_TRUE(box->FDataPath.isEmpty());
        EXPECT_EQ(SystemDef.IBPATHDAT, QStringLiteral("/before"));
    }
}
