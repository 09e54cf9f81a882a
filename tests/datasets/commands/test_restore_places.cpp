// Where a backup may be restored from and saved to, as the user meets it: the
// selection dialog's restore and save open their folder dialog, the user (a
// timer here) puts a place into it and presses OK. A backup on a medium that
// cannot be written (a read-only mount) or in the home folder is read from
// there; the save still refuses to write where it may not.

#include "datasets/commands/z5DataSentakuCommands.h"

#include "CommandsFixture.h"
#include "database/DataModule.h"
#include "datasets/core/uAccClasses.h"
#include "datasets/commands/z5FileOperationDlg.h"
#include "datasets/selection/z5DataSentaku.h"
#include "MessageRecorder.h"
#include "platform/core/CrashPoint.h"
#include "ReadOnlyMount.h"
#include "TempDatabase.h"
#include "ui/xCheckBox.h"
#include "ui/xEdit.h"
#include "ui/xPlButton.h"
#include "ui/z5MessageDlg2.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <sys/mount.h>
#include <unistd.h>

using nvtest::TempDatabase;
using platform::DbKind;

namespace {

const QString kNoPermission = QStringLiteral(
    "この場所に保存するアクセス許可がありません。\r管理者に連絡してアクセス許可を取得してください。\r\r"
    "代わりに［ドキュメント］フォルダに保存しますか？\r");
const QString kCannotRead = QStringLiteral("この場所を読み込むことができません。\r他の場所を選択して下さい。");

using nvtest::ReadOnlyMount;

class RestorePlaces : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppKind = 0;
        cmdtest::standAloneAdministrator(sys, root);
        SystemDef.INI = root.filePath(QStringLiteral("ini"));
        QDir().mkpath(SystemDef.INI);
        QDir().mkpath(SystemDef.APPTEMP);
        nvtest::CopyPreparedDataSet(QDir(slot(1)).filePath(DataFileName),
                                    {QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='中村商店', NENDO=2024, DATATYPE=2, CODETYPE=1, "
                                                    "KISHU='2024-04-01', KIMATU='2025-03-31' WHERE REC=1"),
                                     QStringLiteral("INSERT INTO KAMOKUMST(KCODE,KNAME) VALUES('1110','現金')")});
        cmdtest::addNakamuraAndAnEmptyArea(sys, slot(1), slot(2));
        cmdtest::exec(sys.Path(), QStringLiteral("UPDATE DATALIST SET KISHU='2024-04-01', KIMATU='2025-03-31' WHERE REC=1"));
        sys.Disconnect();
        dm = std::make_unique<TDM>();
        ASSERT_TRUE(dm->fnAccDefConnected());
        pcInstallDataSentakuCommands();
        box = std::make_unique<TDataSentakuBox>();
        box->ManualFree = true;
        box->SetOptions({QStringLiteral("SyoriType=1")});
        box->SetPrepare(true);
        box->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        focusNakamura();
    }
    void TearDown() override
    {
        driver.reset();
        box.reset();
        cmdtest::resetSelectionHooks();
        dm.reset();
        SystemDef = TSystemDef{};
    }
    QString slot(int n) const { return QDir(sys.Folder()).filePath(QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'))); }
    void focusNakamura() { focusRec(1); }
    void focusRec(int rec)
    {
        for (int r = 0; r < box->cxGridView1->rowCount(); ++r)
            if (box->cxGridView1->intValue(r, dscol::Rec) == rec)
                box->FocusRow(r);
        box->cxGrid1->setFocus();
        box->SetFuncKeys();
    }
    QString accounts() { return cmdtest::firstText(QDir(slot(1)).filePath(DataFileName), QStringLiteral("SELECT COUNT(*) FROM KAMOKUMST")); }

    // The user: puts `place` into the folder dialog and presses OK; a dialog
    // still open after that (the place was refused and the offer declined)
    // is cancelled. A box that asks to agree is agreed to.
    void user(const QString& place)
    {
        placeShown = 0;
        driver = std::make_unique<QTimer>();
        driver->setInterval(20);
        QObject::connect(driver.get(), &QTimer::timeout, [this, place] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* d = qobject_cast<TFileOperationBox*>(modal)) {
                if (d->property("answered").toBool())
                    return;
                d->setProperty("answered", true);
                ++placeShown;
                d->AddFolderToList(place);
                d->btnOKClick();
                if (d->isVisible())
                    d->done(mrCancel);
                return;
            }
            if (auto* b = qobject_cast<TMessageBox2*>(modal)) {
                if (b->AgreeBox() && b->AgreeBox()->isVisible())
                    b->AgreeBox()->setChecked(true);
                b->Button(0)->click();
            }
        });
        driver->start();
    }

    QTemporaryDir root;
    TempDatabase sys{DbKind::System};
    MessageRecorder messages;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TDataSentakuBox> box;
    std::unique_ptr<QTimer> driver;
    int placeShown = 0;
};

} // namespace

// A backup is restored from a read-only medium and from the home folder: the
// place is only read. Saving into the same places is still refused, with the
// Documents folder offered instead.
TEST_F(RestorePlaces, ABackupIsReadWhereNothingMayBeWritten)
{
    const TDataSentakuCommands& c = DataSentakuCommands();
    const QString saved = root.filePath(QStringLiteral("saved"));
    ASSERT_EQ(c.OnlySABackup(*box, saved), 1) << (messages.count() ? messages.last().Text.toStdString() : "");
    ASSERT_TRUE(QFile::exists(QDir(saved).filePath(DataBackupFileName)));
    const QString medium = root.filePath(QStringLiteral("medium"));
    ReadOnlyMount mount(saved, medium);
    ASSERT_FALSE(QFileInfo(medium).isWritable());
    const QString home = QDir::homePath();
    ASSERT_TRUE(QFile::copy(QDir(saved).filePath(DataBackupFileName), QDir(home).filePath(DataBackupFileName)));

    for (const QString& place : {medium, home}) {
        SCOPED_TRACE(place.toStdString());
        cmdtest::exec(QDir(slot(1)).filePath(DataFileName), QStringLiteral("DELETE FROM KAMOKUMST"));
        ASSERT_EQ(accounts(), QStringLiteral("0"));
        messages.clear();
        focusNakamura();
        ASSERT_EQ(box->FuncButtons[fkF7]->text(), QStringLiteral("F7:復元"));
        user(place);
        box->FKeyClick(fkF7);
        driver.reset();
        EXPECT_EQ(placeShown, 1);
        for (const auto& m : messages.messages())
            EXPECT_NE(m.Text, kNoPermission);
        EXPECT_EQ(accounts(), QStringLiteral("1")) << (messages.count() ? messages.last().Text.toStdString() : "");
    }

    // The save writes: the same places are refused; declined, nothing is saved.
    for (const QString& place : {medium, home}) {
        SCOPED_TRACE(place.toStdString());
        messages.clear();
        messages.answer(mrNo);
        focusNakamura();
        ASSERT_EQ(box->FuncButtons[fkF7]->text(), QStringLiteral("F7:復元"));
        user(place);
        box->FKeyClick(fkF6);
        driver.reset();
        EXPECT_EQ(placeShown, 1);
        ASSERT_GE(messages.count(), 1);
        EXPECT_EQ(messages.messages().front().Text, kNoPermission);
    }
    QFile::remove(QDir(home).filePath(DataBackupFileName));
}

// A place the restore cannot read from (the system's root) is refused in the
// restore's own words, with only OK: no offer of the Documents folder, where
// the backup is not. The folder dialog stays open for another place and the
// data set is left as it was, even when the answer would have been Yes.
TEST_F(RestorePlaces, AnUnreadablePlaceIsRefusedInTheRestoresWords)
{
    cmdtest::exec(QDir(slot(1)).filePath(DataFileName), QStringLiteral("DELETE FROM KAMOKUMST"));
    messages.answer(mrYes);
    user(QStringLiteral("/"));
    box->FKeyClick(fkF7);
    driver.reset();
    EXPECT_EQ(placeShown, 1);
    ASSERT_EQ(messages.count(), 1) << messages.last().Text.toStdString();
    EXPECT_EQ(messages.last().Text, kCannotRead);
    EXPECT_EQ(messages.last().Buttons, TMsgDlgButtons(mbOK));
    EXPECT_EQ(accounts(), QStringLiteral("0"));
}

// The dialog's own modes: a file or a folder only read from is checked for
// reading, one written to for writing.
TEST(FileOperationPlaces, ReadModesReadAndWriteModesWrite)
{
    MessageRecorder messages;
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source"));
    QDir().mkpath(source);
    QFile f(QDir(source).filePath(QStringLiteral("仕訳.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString medium = dir.filePath(QStringLiteral("medium"));
    ReadOnlyMount mount(source, medium);
    struct Case {
        int procType;
        bool readOnlyPlace;
        bool accepted;
    };
    for (const Case& c : {Case{0, false, true}, Case{1, false, false}, Case{2, true, true}, Case{2, false, false},
                          Case{3, false, false}}) {
        SCOPED_TRACE(c.procType);
        messages.clear();
        messages.answer(mrNo);
        TFileOperationBox box;
        box.ManualFree = true;
        box.ProcType = c.procType;
        box.ReadOnlyPlace = c.readOnlyPlace;
        box.DefaultFolder = medium;
        box.SetPrepare(true);
        int result = -1;
        QTimer::singleShot(0, &box, [&box] {
            box.txtFileName()->setText(QStringLiteral("仕訳.txt"));
            box.btnOKClick();
            if (box.isVisible())
                box.done(mrCancel);
        });
        result = box.exec();
        EXPECT_EQ(result, c.accepted ? mrOk : mrCancel);
        EXPECT_EQ(messages.count(), c.accepted ? 0 : 1);
    }
}


namespace {

// The information file that turns read-only once a road has placed its data
// set, at the crash point that says so (the hook runs on the road's thread).
struct InfoLock {
    QString point;
    QString file;
    std::unique_ptr<ReadOnlyMount> mount;
};
InfoLock& infoLock()
{
    static InfoLock lock;
    return lock;
}
void lockInfoOncePlaced(const char* name)
{
    InfoLock& l = infoLock();
    if (QLatin1String(name) == l.point && !l.mount)
        l.mount = std::make_unique<ReadOnlyMount>(l.file, l.file);
}

} // namespace

// A restore of the row's save (F7) and a paste of the row onto the empty
// area, as the selection dialog runs them; once each has placed its data set
// the information file there can no longer be written. The data set stands
// and opens with the save's rows, the catalogue row describes it, and the
// user reads that the road is done and the information was not written;
// nothing says it failed and the row is not marked damaged.
TEST_F(RestorePlaces, AnInformationFileThatCannotBeWrittenAfterThePlacingIsSaidAsSuch)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a read-only file needs root to be made";
    const TDataSentakuCommands& c = DataSentakuCommands();
    const QString saved = root.filePath(QStringLiteral("saved"));
    ASSERT_EQ(c.OnlySABackup(*box, saved), 1) << (messages.count() ? messages.last().Text.toStdString() : "");
    // The row holds another company's data set by now.
    cmdtest::exec(QDir(slot(1)).filePath(DataFileName), QStringLiteral("DELETE FROM KAMOKUMST"));
    cmdtest::exec(QDir(slot(1)).filePath(DataFileName), QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='旧商店' WHERE REC=1"));
    cmdtest::exec(sys.Path(), QStringLiteral("UPDATE DATALIST SET SHOUGOU='旧商店', ENTTEXT='旧商店' WHERE REC=1"));
    box->DataListLoad();
    box->DataListDisplay(0);
    const struct {
        const char* road;
        const char* point;
        int rec;
        QString words;
        std::function<void()> run;
    } roads[] = {
        {"restore", "restore.placed", 1, QStringLiteral("データの復元は完了しましたが、データの情報を書き込めませんでした。\r"),
         [&] {
             focusNakamura();
             ASSERT_EQ(box->FuncButtons[fkF7]->text(), QStringLiteral("F7:復元"));
             user(saved);
             box->FKeyClick(fkF7);
         }},
        {"paste", "paste.committed", 2, QStringLiteral("データの貼り付けは完了しましたが、データの情報を書き込めませんでした。\r"),
         [&] {
             focusNakamura();
             c.Copy(*box);
             ASSERT_TRUE(box->FCopy);
             focusRec(2);
             user(QString());
             c.Paste(*box);
         }},
    };
    for (const auto& r : roads) {
        SCOPED_TRACE(r.road);
        const QString folder = slot(r.rec);
        infoLock().point = QString::fromLatin1(r.point);
        infoLock().file = fnDataInfoIniFileName(folder);
        messages.clear();
        bool placed = false;
        {
            platform::setCrashPointHook(lockInfoOncePlaced);
            // The file is writable again however the road ends.
            const auto unlock = qScopeGuard([this, &placed] {
                driver.reset();
                platform::setCrashPointHook(nullptr);
                placed = infoLock().mount != nullptr;
                infoLock().mount.reset();
            });
            r.run();
        }
        ASSERT_TRUE(placed) << "the road never placed its data set";
        EXPECT_EQ(cmdtest::firstText(QDir(folder).filePath(DataFileName), QStringLiteral("SELECT COUNT(*) FROM KAMOKUMST")),
                  QStringLiteral("1"));
        EXPECT_EQ(cmdtest::firstText(sys.Path(), QStringLiteral("SELECT TRIM(SHOUGOU) FROM DATALIST WHERE REC=%1").arg(r.rec)),
                  QStringLiteral("中村商店"));
        std::string said;
        for (const auto& m : messages.messages()) {
            said += m.Text.toStdString() + " / ";
            EXPECT_FALSE(m.Text.contains(QStringLiteral("に失敗しました。\r"))) << m.Text.toStdString();
        }
        ASSERT_GE(messages.count(), 1);
        EXPECT_EQ(messages.last().Text, r.words + QStringLiteral("設定ファイルの読み書きに失敗しました。ファイルの場所と書き込み権限を確認して下さい。"))
            << said;
        focusRec(r.rec);
        int32_t entry = -1, child = -1;
        const TDataListRec* row = box->FindRowDataRec(box->FocusedRow(), entry, child);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->Data_Status, nvdbOK);
        EXPECT_EQ(row->Shougou, QStringLiteral("中村商店"));
    }
}
