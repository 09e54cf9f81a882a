// The take-out question and the file and folder choice dialogs, driven
// offscreen, with the folder history in a real UTF-16 INI file.

#include "datasets/commands/z5DataMochidasi.h"
#include "datasets/commands/z5FileOperationDlg.h"

#include "common/uAccFunction2.h"
#include "MessageRecorder.h"
#include "ui/xComboBox.h"
#include "ui/xEdit.h"
#include "ui/xPlButton.h"
#include "ui/xRadioButton.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Runs the dialog modally and acts on it once it shows.
int execWith(QDialog& d, const std::function<void()>& act)
{
    // A zero-delay timer has to be queued before exec(), because exec() blocks until the dialog
    // closes. The dialog's own event loop then fires it, and passing d as context drops the call
    // if d is destroyed first.
    QTimer::singleShot(0, &d, act);
    return d.exec();
}

} // namespace

TEST(TakeOutDialog, LockAndPreselectionAndKeys)
{
    // The inputs come first, then the button states expected after SetPrepar, then the
    // DataSyoriKbn expected after OK. Case{1, 0, false, true, 1} is a locked data set: taking out
    // is disabled, bringing back is preselected, and OK turns the incoming 0 into 1.
    struct Case {
        int lock, syori;
        bool outEnabled, backChecked;
        int result;
    };
    for (const Case& c : {Case{0, 0, true, false, 0}, Case{1, 0, false, true, 1}, Case{0, 1, true, true, 1}}) {
        TDataMochidashiBox box;
        box.ManualFree = true;
        box.DataLockKbn = c.lock;
        box.DataSyoriKbn = c.syori;
        box.SetPrepar(true);
        EXPECT_EQ(box.btnMochidashi()->isEnabled(), c.outEnabled);
        EXPECT_EQ(box.btnMochikaeri()->isChecked(), c.backChecked);
        // F12 does nothing; OK answers the direction.
        const int r = execWith(box, [&box] {
            QTest::keyClick(&box, Qt::Key_F12);
            EXPECT_TRUE(box.isVisible());
            box.btnOK()->clicked();
        });
        EXPECT_EQ(r, mrOk);
        EXPECT_EQ(box.DataSyoriKbn, c.result) << c.lock << "/" << c.syori;
    }
    TDataMochidashiBox box;
    box.ManualFree = true;
    box.DataSyoriKbn = 1;
    box.SetPrepar(true);
    // Selects the direction opposite to the incoming 1, so the final check can tell a kept value
    // from one copied off the buttons.
    box.btnMochidashi()->setChecked(true);
    EXPECT_EQ(execWith(box, [&box] { QTest::keyClick(&box, Qt::Key_Escape); }), mrCancel);
    EXPECT_EQ(box.DataSyoriKbn, 1);  // cancel keeps what came in
}

TEST(FolderHistory, LatestFirstAtMostEightAndClear)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("history.ini"));
    TFileOpHistory h;
    h.Load(ini, QStringLiteral("DataBackFolder"));
    EXPECT_TRUE(h.Names().isEmpty());
    // Nine saves are one more than the list holds, so 保存1 drops out and 保存9 to 保存2 remain.
    for (int i = 1; i <= 9; ++i)
        h.Save(QStringLiteral("/home/jimusho/保存%1").arg(i));
    // Saving a name already in the list moves it to the front without adding an entry: 5, 9, 8, 7,
    // 6, 4, 3, 2.
    h.Save(QStringLiteral("/home/jimusho/保存5"));
    // A second object reads the file back, so the checks cover what was written and not what h
    // holds in memory.
    TFileOpHistory again;
    again.Load(ini, QStringLiteral("DataBackFolder"));
    // Stops the test here on a wrong size, since the lines below index up to 7.
    ASSERT_EQ(again.Names().size(), 8);
    EXPECT_EQ(again.Names()[0], QStringLiteral("/home/jimusho/保存5"));
    EXPECT_EQ(again.Names()[1], QStringLiteral("/home/jimusho/保存9"));
    EXPECT_EQ(again.Names()[7], QStringLiteral("/home/jimusho/保存2"));
    EXPECT_EQ(again.Names().count(QStringLiteral("/home/jimusho/保存5")), 1);
    // The file is UTF-16 with a byte-order mark, as the other programs read it.
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(2) == QByteArray("\xFF\xFE", 2));
    f.close();
    // The argument is the name that stays: the other seven entries go, and the file is left with
    // this one.
    again.Clear(QStringLiteral("/home/jimusho/保存2"));
    TFileOpHistory cleared;
    cleared.Load(ini, QStringLiteral("DataBackFolder"));
    EXPECT_EQ(cleared.Names(), QStringList{QStringLiteral("/home/jimusho/保存2")});
}

TEST(FileOperationDialog, FileModeNeedsANameAndFolderModeRemembers)
{
    MessageRecorder messages;
    QTemporaryDir dir;
    const QString place = dir.filePath(QStringLiteral("保存先"));
    QDir().mkpath(place);
    {
        TFileOperationBox box;
        box.ManualFree = true;
        box.ProcType = 1;
        box.DefaultFolder = place;
        box.DefaultFileFilter = QStringLiteral("仕訳ファイル");
        // The mixed-case extension comes out in the filter as a lower-case and an upper-case
        // pattern, *.txt and *.TXT.
        box.DefaultExt = QStringLiteral("Txt");
        box.SetPrepare(true);
        EXPECT_EQ(box.FileFilter(), QStringLiteral("仕訳ファイル (*.txt *.TXT);;すべてのﾌｧｲﾙ(*.*) (*)"));
        EXPECT_FALSE(box.btnHistDelete()->isVisible());
        const int r = execWith(box, [&] {
            box.btnOKClick();  // no name: stays open
            EXPECT_EQ(messages.last().Text, QStringLiteral("ファイル名を入力または[参照]ボタンより選択して下さい。\r"));
            EXPECT_TRUE(box.isVisible());
            // The blanks around the name are trimmed before it is joined to DefaultFolder.
            box.txtFileName()->setText(QStringLiteral("  仕訳.txt "));
            box.btnOKClick();
        });
        EXPECT_EQ(r, mrOk);
        EXPECT_EQ(box.ResultFilePath(), place + QStringLiteral("/仕訳.txt"));
    }
    {
        TFileOperationBoxEx1 box;
        box.ManualFree = true;
        box.ProcType = 2;
        box.IniWrite = true;
        box.IniFolder = dir.path();
        box.IniFile = QStringLiteral("history.ini");
        box.IniSection = QStringLiteral("DataBackFolder");
        box.DefaultFolder = place;
        box.SetPrepare(true);
        // No history file exists yet, so this single entry doesn't come from saved history.
        EXPECT_EQ(box.cmbFileSelect()->count(), 1);
        EXPECT_TRUE(box.txtFileName()->isHidden());
        // The default location: closes with OK without touching the result.
        box.SetCheckedBtn(2);
        EXPECT_FALSE(box.cmbFileSelect()->isEnabled());
        EXPECT_EQ(execWith(box, [&box] { box.btnOKClick(); }), mrOk);
        EXPECT_EQ(box.CheckedBtn(), 2);
        EXPECT_TRUE(box.ResultFilePath().isEmpty());
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("history.ini"))));
        // The same box runs a second time with the folder choice, which now fills ResultFilePath
        // and writes the history read back below.
        box.SetCheckedBtn(1);
        EXPECT_EQ(execWith(box, [&box] { box.btnOKClick(); }), mrOk);
        EXPECT_EQ(fnExcludeDelim(box.ResultFilePath()), place);
    }
    TFileOpHistory h;
    h.Load(dir.filePath(QStringLiteral("history.ini")), QStringLiteral("DataBackFolder"));
    EXPECT_EQ(h.Names(), QStringList{place});
}

TEST(FileOperationDialog, RootAndProgramFolderAreRefused)
{
    MessageRecorder messages;
    QTemporaryDir program;
    SystemDef.EXEPATH = program.path();
    // The last folder is never created, so the refusal of paths below the program folder is tested
    // on the path alone.
    for (const QString& folder : {QStringLiteral("/"), program.path(), program.path() + QStringLiteral("/sub")}) {
        TFileOperationBox box;
        box.ManualFree = true;
        box.ProcType = 3;
        box.DefaultFolder = folder;
        box.SetPrepare(true);
        // The reply is set before the dialog runs, because the warning comes up inside btnOKClick.
        messages.answer(mrNo);
        const int r = execWith(box, [&box] {
            box.btnOKClick();
            // A refused folder leaves the dialog open, and exec() would then never return. Had the
            // folder been accepted, the result would be mrOk and the check below would fail.
            if (box.isVisible())
                box.done(mrCancel);
        });
        EXPECT_EQ(r, mrCancel) << folder.toStdString();
        EXPECT_TRUE(box.ResultFilePath().isEmpty());
        EXPECT_EQ(messages.last().DlgType, mtWarning);
    }
    // SystemDef is global, so the program folder set above must not reach later tests. The loop
    // uses only EXPECT checks, which don't return early, so a failed one still gets here.
    SystemDef = TSystemDef{};
}
