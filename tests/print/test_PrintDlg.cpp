// The report print choices: defaults, the stored key, the other settings and the
// per-operator rows of STYLECOLOR on a real system database; the print-options
// dialog, the report colour dialog and the list print dialog driven offscreen.

#include "common/uAccRecord.h"
#include "database/DataModule.h"
#include "MessageRecorder.h"
#include "ModalDriver.h"
#include "print/z5PrintDlg.h"
#include "print/z5PrnColorSet.h"
#include "TempDatabase.h"
#include "ui/xCheckBox.h"
#include "ui/xEdit.h"
#include "ui/xPlButton.h"
#include "ui/xRadioButton.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

using nvtest::TempDatabase;
using platform::DbKind;
using printtest::whenModal;

namespace {

// These helpers need neither a database nor a dialog, so each is checked on plain values: the row
// key, the settings string and the start-page text.
TEST(PrintChoices, KeySonotaAndStartPage)
{
    EXPECT_EQ(StyleColorKey(QStringLiteral("DataSentakuList")), QStringLiteral("020-DATASENTAKULIST"));
    const QString longName = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789XYZ");
    // The key holds at most 40 characters: the four of "020-" leave room for 36 of the 39 in this
    // name, so the final XYZ is cut off.
    EXPECT_EQ(StyleColorKey(longName), QStringLiteral("020-ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"));
    EXPECT_EQ(StyleColorKey(QStringLiteral("a ") + QString(40, u'b')).size(), 40);

    TDefaultPrintRec rec;
    rec.ColorKbn = 1;
    rec.Both = true;
    rec.Sonota = QStringLiteral("P010=1");
    // "Hozon" builds Sonota afresh from the record's fields. The first flag admits the colour
    // choice as C010, the third the both-sides choice as C020, so ColorKbn 1 leaves no trace here
    // while Both does.
    SaveRestoreSonota(QStringLiteral("Hozon"), rec, {false, false, true});
    EXPECT_EQ(rec.Sonota, QStringLiteral("C020=1\r\n"));   // other keys dropped; colour area off
    // The direction word is matched without regard to case, and with the first flag on ColorKbn 1
    // now appears as C010=1.
    SaveRestoreSonota(QStringLiteral("hozon"), rec, {true, false, true});
    EXPECT_EQ(SonotaValue(rec.Sonota, QStringLiteral("C010")), QStringLiteral("1"));
    TDefaultPrintRec back;
    back.Sonota = QStringLiteral("C010=1\rC020=1\r");   // lines ended by CR alone read as well
    // "Fukugen" goes the other way, from the string into the fields, under the same flags. C010=1
    // is present but its flag is off, so ColorKbn keeps its initial 0.
    SaveRestoreSonota(QStringLiteral("Fukugen"), back, {false, false, true});
    EXPECT_EQ(back.ColorKbn, 0);
    EXPECT_TRUE(back.Both);
    // An unknown direction word changes nothing: all flags are on and C010=1 is waiting in the
    // string, yet ColorKbn stays 0.
    SaveRestoreSonota(QStringLiteral("other"), back, {true, true, true});
    EXPECT_EQ(back.ColorKbn, 0);

    // Zero and text that is no number both fall back to page 1, while a negative number passes
    // through unchanged.
    EXPECT_EQ(StartPageFromText(QStringLiteral("0")), 1);
    EXPECT_EQ(StartPageFromText(QStringLiteral("-3")), -3);
    EXPECT_EQ(StartPageFromText(QStringLiteral("abc")), 1);
}

TEST(PrintChoices, StoredPerOperatorWithEnvironmentColoursAsMinusOne)
{
    TempDatabase sys{DbKind::System};
    TIBTransaction tr;
    tr.SetDefaultDatabase(&sys.Database());
    MessageRecorder messages;
    SystemDef.LineColor1 = 0x111111;
    SystemDef.LineColor2 = 0x222222;
    SystemDef.NetColor1 = 0xC0C0C0;
    SystemDef.NetColor2 = 0x808080;

    TDefaultPrintRec rec;
    // InitDefRecord copies the colours out of SystemDef, so the environment colours have to be set
    // before it runs.
    InitDefRecord(rec);
    EXPECT_EQ(rec.TitleFontSize, 16);
    EXPECT_EQ(rec.LineColor1, 0x111111);
    rec.PrintName = QStringLiteral("DataSentakuList");
    rec.NetColor1 = 0x00FFFF;
    rec.Sonota = QStringLiteral("C010=1\r\nP010=1\r\n");
    // A colour equal to the environment's is stored as -1, any other as itself. LineColor1 still
    // matches 0x111111 and becomes -1; NetColor1 was changed from 0xC0C0C0 to 0x00FFFF and is
    // stored as that.
    EXPECT_TRUE(PutStyleColorRec(sys.Database(), tr, 7, true, rec));
    rec.NetColor2 = 0x0000FF;
    EXPECT_TRUE(PutStyleColorRec(sys.Database(), tr, 7, true, rec));   // the same row, rewritten
    // No transaction was active when the calls began, so each one started its own and had to
    // finish it before returning.
    EXPECT_FALSE(tr.Active());
    EXPECT_EQ(sys.Count(QStringLiteral("STYLECOLOR")), 1);
    EXPECT_EQ(sys.ScalarInt(QStringLiteral("SELECT LINECOLOR1 FROM STYLECOLOR")), -1);
    EXPECT_EQ(sys.ScalarInt(QStringLiteral("SELECT NETCOLOR1 FROM STYLECOLOR")), 0x00FFFF);
    EXPECT_EQ(sys.ScalarText(QStringLiteral("SELECT STYLENAME FROM STYLECOLOR")), QStringLiteral("020-DATASENTAKULIST"));

    // Read back by another operator's environment: the -1 colours follow it.
    SystemDef.LineColor1 = 0x333333;
    TDefaultPrintRec again;
    InitDefRecord(again);
    // The name has to be set before reading, because the row is found by the operator and the key
    // made from PrintName.
    again.PrintName = QStringLiteral("DataSentakuList");
    GetStyleColorRec(sys.Database(), tr, 7, true, again);
    EXPECT_EQ(again.LineColor1, 0x333333);
    EXPECT_EQ(again.NetColor1, 0x00FFFF);
    EXPECT_EQ(again.NetColor2, 0x0000FF);
    EXPECT_EQ(SonotaValue(again.Sonota, QStringLiteral("P010")), QStringLiteral("1"));
    TDefaultPrintRec other;
    InitDefRecord(other);
    other.PrintName = QStringLiteral("DataSentakuList");
    GetStyleColorRec(sys.Database(), tr, 8, true, other);   // another operator has no row
    EXPECT_EQ(other.NetColor1, 0xC0C0C0);
    // Operator 7 does have a row with 0x00FFFF, but with the flag off it is not applied and the
    // record keeps the environment's 0xC0C0C0.
    GetStyleColorRec(sys.Database(), tr, 7, false, other);  // per-operator colours off
    EXPECT_EQ(other.NetColor1, 0xC0C0C0);
    EXPECT_EQ(messages.count(), 0);
    // SystemDef is shared by the whole program, so it is put back to its defaults or these colours
    // would leak into the next test.
    SystemDef = TSystemDef{};
}

TEST(PrintChoices, DatabaseFailuresAreShownAndKeepTheDefaults)
{
    TempDatabase sys{DbKind::System};
    // Without the table both the write and the read must fail, which exercises the error paths on
    // an otherwise working connection.
    sys.Exec(QStringLiteral("DROP TABLE STYLECOLOR"));
    TIBTransaction tr;
    tr.SetDefaultDatabase(&sys.Database());
    MessageRecorder messages;
    SystemDef.NetColor1 = 0xC0C0C0;

    TDefaultPrintRec rec;
    InitDefRecord(rec);
    rec.PrintName = QStringLiteral("DataSentakuList");
    rec.NetColor1 = 0x00FFFF;
    EXPECT_FALSE(PutStyleColorRec(sys.Database(), tr, 7, true, rec));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("ユーザー別帳票色情報の更新に失敗しました。")));
    EXPECT_FALSE(tr.Active());

    // A caller's transaction is neither committed nor rolled back by the failure.
    tr.StartTransaction();
    EXPECT_FALSE(PutStyleColorRec(sys.Database(), tr, 7, true, rec));
    EXPECT_TRUE(tr.Active());
    // The test ends its own transaction here, so the read below starts with none active and must
    // clean up whatever it begins itself.
    tr.Rollback();

    TDefaultPrintRec read;
    InitDefRecord(read);
    read.PrintName = QStringLiteral("DataSentakuList");
    GetStyleColorRec(sys.Database(), tr, 7, true, read);
    EXPECT_EQ(read.NetColor1, 0xC0C0C0);  // the environment's colour stays
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("ユーザー別帳票色情報の取得に失敗しました。")));
    EXPECT_FALSE(tr.Active());
    SystemDef = TSystemDef{};
}

// An operator logged on to a real system database through the data module.
class PrintDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SystemDef = TSystemDef{};
        SystemDef.IBUSER = QStringLiteral("SYSDBA");
        SystemDef.PASWORD = QStringLiteral("x");
        SystemDef.GROUPID = 1;
        SystemDef.OPCODE = 10012;
        SystemDef.IBPATHDEF = sys.Folder();
        sys.Insert(QStringLiteral("SYSDEF"), {{QStringLiteral("OPCODE"), 10012}});
        // The row is inserted over the fixture's own connection, which is closed before the data
        // module opens the same database from IBPATHDEF.
        sys.Disconnect();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no dialog runs without
        // a logged-on operator.
        ASSERT_TRUE(dm.fnAccDefConnected());
        // Setting the colours after the logon gives every test these four values, whatever the
        // logon did to SystemDef.
        SystemDef.LineColor1 = 0x000000;
        SystemDef.LineColor2 = 0x808080;
        SystemDef.NetColor1 = 0xC0C0C0;
        SystemDef.NetColor2 = 0xE0E0E0;
    }
    void TearDown() override
    {
        // The picker hook outlives a test, so it is cleared here to keep one test's lambda from
        // answering in another.
        SetColorPickProc(nullptr);
        dm.IBDatabaseDEF.Close();
        SystemDef = TSystemDef{};
    }
    qint64 sysInt(const QString& sql)
    {
        TIBSQL q(&dm.IBDatabaseDEF, &dm.IBTransactionDEF);
        platform::OwnTransaction own(dm.IBTransactionDEF);
        q.SQL.Add(sql);
        q.ExecQuery();
        // A missing row gives -999 rather than -1, since -1 is a real stored value meaning the
        // environment's colour.
        const qint64 v = q.Eof() ? -999 : q.Fields(0).AsInt64();
        q.Close();
        own.Commit();
        return v;
    }
    QString sysText(const QString& sql)
    {
        TIBSQL q(&dm.IBDatabaseDEF, &dm.IBTransactionDEF);
        platform::OwnTransaction own(dm.IBTransactionDEF);
        q.SQL.Add(sql);
        q.ExecQuery();
        // A missing row gives a null string, which Qt compares equal to an empty one, so expect
        // non-empty text when the row itself matters.
        const QString v = q.Eof() ? QString() : q.Fields(0).AsString();
        q.Close();
        own.Commit();
        return v;
    }
    // A report's dialog with every area, per-operator choices and the preview button.
    void prepare(TPrintDlgBox& dlg, TDefaultPrintRec& rec, const QString& name)
    {
        InitDefRecord(rec);
        rec.PrintName = name;
        // The dialog works on the caller's record through this pointer, so the record must outlive
        // it; the tests declare the record first for that reason.
        dlg.SetDefaultPrintRec(&rec);
        dlg.WindowTitle = QStringLiteral("科目残高一覧表の印刷");
        dlg.MainCaption = QStringLiteral("科目残高一覧表を印刷します。");
        dlg.ColorArea = dlg.StartPageArea = dlg.BothArea = true;
        dlg.PreviewButton = true;
        dlg.UserColorUse = true;
        // This comes last because it applies the captions, areas and buttons set above and loads
        // the operator's stored choices for PrintName.
        dlg.SetPrepare(true);
    }

    // Members are destroyed in reverse order, so the temporary database declared first goes last,
    // after the data module connected to it.
    nvtest::TempDatabase sys{DbKind::System};
    MessageRecorder messages;
    TDM dm;
};

TEST_F(PrintDialogTest, ChoicesComeBackForTheOperatorAndAreWrittenOnEveryClose)
{
    TDefaultPrintRec rec;
    TPrintDlgBox dlg;
    prepare(dlg, rec, QStringLiteral("KamokuZandaka"));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("科目残高一覧表の印刷"));
    EXPECT_EQ(dlg.lblMain->text(), QStringLiteral("科目残高一覧表を印刷します。"));
    EXPECT_EQ(dlg.height(), 300);
    EXPECT_TRUE(dlg.btnPreview->isVisibleTo(&dlg));
    EXPECT_FALSE(dlg.btnCopy->isVisibleTo(&dlg));
    EXPECT_TRUE(dlg.btnMono->isChecked());

    // exec() blocks until the dialog closes, so the clicks must be arranged beforehand; they run
    // once a dialog of this type is modal.
    whenModal<TPrintDlgBox>([](TPrintDlgBox& d) {
        d.btnColor->setChecked(true);
        d.txtStartPage->setText(QStringLiteral("0"));
        d.chkBoth->setChecked(true);
        d.btnPreview->Click();
    });
    EXPECT_EQ(dlg.exec(), mrOk);
    EXPECT_EQ(dlg.PrintResult(), nvprPreview);
    EXPECT_EQ(rec.ColorKbn, 1);
    EXPECT_EQ(rec.StartPage, 1);
    EXPECT_TRUE(rec.Both);
    // The start page is not part of the stored string; colour and both-sides are what the next
    // print gets back.
    EXPECT_EQ(rec.Sonota, QStringLiteral("C010=1\r\nC020=1\r\n"));
    EXPECT_EQ(sysText(QStringLiteral("SELECT STYLENAME FROM STYLECOLOR WHERE OPCODE=10012")),
              QStringLiteral("020-KAMOKUZANDAKA"));
    EXPECT_EQ(sysText(QStringLiteral("SELECT SSTR FROM STYLECOLOR WHERE OPCODE=10012")), rec.Sonota);
    EXPECT_EQ(sysInt(QStringLiteral("SELECT NETCOLOR1 FROM STYLECOLOR WHERE OPCODE=10012")), -1);

    // The next print of the same report offers the stored choices again; a
    // negative start page is kept.
    TDefaultPrintRec again;
    TPrintDlgBox second;
    prepare(second, again, QStringLiteral("KamokuZandaka"));
    EXPECT_TRUE(second.btnColor->isChecked());
    EXPECT_TRUE(second.chkBoth->isChecked());
    whenModal<TPrintDlgBox>([](TPrintDlgBox& d) {
        d.txtStartPage->setText(QStringLiteral("-3"));
        d.btnOK->Click();
    });
    EXPECT_EQ(second.exec(), mrOk);
    EXPECT_EQ(second.PrintResult(), nvprPrint);
    EXPECT_EQ(again.StartPage, -3);
    EXPECT_EQ(again.ColorKbn, 1);

    // Cancel still writes the report's row (a colour set by the caller differs
    // from the environment and is stored as it is).
    TDefaultPrintRec other;
    TPrintDlgBox third;
    prepare(third, other, QStringLiteral("Shiwakecho"));
    other.NetColor2 = 0x00FFFF;
    whenModal<TPrintDlgBox>([](TPrintDlgBox& d) { d.btnCancel->Click(); });
    EXPECT_EQ(third.exec(), mrCancel);
    EXPECT_EQ(third.PrintResult(), nvprNone);
    EXPECT_EQ(sysInt(QStringLiteral("SELECT NETCOLOR2 FROM STYLECOLOR WHERE STYLENAME='020-SHIWAKECHO'")), 0x00FFFF);
    // Three dialogs were closed but two reports were involved: the second print rewrote the
    // KamokuZandaka row.
    EXPECT_EQ(sysInt(QStringLiteral("SELECT COUNT(*) FROM STYLECOLOR")), 2);
    EXPECT_EQ(messages.count(), 0);
}

TEST_F(PrintDialogTest, ColourDialogForAReportAndForTheEnvironment)
{
    // From a report's dialog: the colour picked for the heading rows goes into the
    // record and its stored row; the picker's custom colours are kept for the operator.
    TDefaultPrintRec rec;
    TPrintDlgBox dlg;
    prepare(dlg, rec, QStringLiteral("KamokuZandaka"));
    SetColorPickProc([](QColor& colour, QStringList& custom) {
        colour = QColor(255, 0, 0);
        custom[1] = QStringLiteral("ColorB=00FF00");
        return true;
    });
    bool linkShown = false;
    whenModal<TPrintDlgBox>([&](TPrintDlgBox& d) {
        // Each level is armed before the click that opens the next dialog, because that click does
        // not return until the dialog has closed.
        whenModal<TPrnColorSetBox>([&](TPrnColorSetBox& c) {
            linkShown = c.lblKankyoColor->isVisibleTo(&c);
            c.ChangeButtons[2]->Click();
            c.btnOK->Click();
            // Armed after OK, this waits for the print dialog to become the modal one again and
            // then closes it, otherwise dlg.exec() would never return.
            whenModal<TPrintDlgBox>([](TPrintDlgBox& p) { p.btnCancel->Click(); });
        });
        d.btnColorSelect->Click();
    });
    dlg.exec();
    EXPECT_TRUE(linkShown);
    EXPECT_EQ(rec.NetColor1, 0x0000FF);                 // stored colours are 0x00BBGGRR
    EXPECT_EQ(rec.LineColor1, SystemDef.LineColor1);
    EXPECT_EQ(sysInt(QStringLiteral("SELECT NETCOLOR1 FROM STYLECOLOR WHERE STYLENAME='020-KAMOKUZANDAKA'")), 0x0000FF);
    EXPECT_EQ(sysInt(QStringLiteral("SELECT LINECOLOR1 FROM STYLECOLOR WHERE STYLENAME='020-KAMOKUZANDAKA'")), -1);
    const QString custom = dm.ZenkaiKeyValue(10012, QStringLiteral("Pallet_CustomColor"));
    EXPECT_TRUE(custom.startsWith(QStringLiteral("ColorA=FFFFFF\r\nColorB=00FF00\r\n"))) << custom.toStdString();
    EXPECT_EQ(CustomColorsFromList(custom)[1], QColor(0, 255, 0));

    // Back to the environment colours (confirmed): the report stores -1 again.
    {
        TPrnColorSetBox box;
        box.SetProcType(1);
        box.SetNetColor1(0x0000FF);
        box.SetPrepare(true);
        EXPECT_EQ(box.CustomColorList(), custom);       // the operator's stored custom colours
        // The answer is queued before the click that asks. No keeps the picked colour; Yes below
        // brings back 0xC0C0C0.
        messages.answer(mrNo);
        box.lblKankyoColorClick();
        EXPECT_EQ(box.PanelColor(2), 0x0000FF);
        messages.answer(mrYes);
        box.lblKankyoColorClick();
        EXPECT_EQ(messages.last().Text, QStringLiteral("帳票の色を環境設定の色に戻します。\r\nよろしいですか？"));
        EXPECT_EQ(box.PanelColor(2), SystemDef.NetColor1);
        whenModal<TPrnColorSetBox>([](TPrnColorSetBox& c) { c.btnOK->Click(); });
        ASSERT_EQ(box.exec(), mrOk);
        // The box does not touch the record, so the colour is copied over by hand. It now equals
        // the environment's, hence the -1 written through dlg.
        rec.NetColor1 = box.NetColor1();
        EXPECT_TRUE(dlg.PutStyleColorRec());
        EXPECT_EQ(sysInt(QStringLiteral("SELECT NETCOLOR1 FROM STYLECOLOR WHERE STYLENAME='020-KAMOKUZANDAKA'")), -1);
    }

    // Without per-operator colours the dialog edits the environment colours and
    // saves them with the operator's settings.
    TDefaultPrintRec plain;
    TPrintDlgBox noUser;
    InitDefRecord(plain);
    plain.PrintName = QStringLiteral("Shiwakecho");
    noUser.SetDefaultPrintRec(&plain);
    // UserColorUse is left unset here, which is what turns the colour button towards the
    // environment colours.
    noUser.ColorArea = true;
    noUser.SetPrepare(true);
    SetColorPickProc([](QColor& colour, QStringList&) {
        colour = QColor(0, 0, 128);
        return true;
    });
    bool linkHidden = false;
    whenModal<TPrintDlgBox>([&](TPrintDlgBox& d) {
        whenModal<TPrnColorSetBox>([&](TPrnColorSetBox& c) {
            linkHidden = !c.lblKankyoColor->isVisibleTo(&c);
            c.ChangeButtons[0]->Click();
            c.btnOK->Click();
            whenModal<TPrintDlgBox>([](TPrintDlgBox& p) { p.btnCancel->Click(); });
        });
        d.btnColorSelect->Click();
    });
    noUser.exec();
    EXPECT_TRUE(linkHidden);
    // The picked QColor(0, 0, 128) has its blue in the high byte, giving 0x800000; the open
    // report's record takes it too.
    EXPECT_EQ(SystemDef.LineColor1, 0x800000);
    EXPECT_EQ(plain.LineColor1, 0x800000);
    EXPECT_EQ(sysInt(QStringLiteral("SELECT PLINECOLOR1 FROM SYSDEF WHERE OPCODE=10012")), 0x800000);
    EXPECT_EQ(sysInt(QStringLiteral("SELECT COUNT(*) FROM STYLECOLOR WHERE STYLENAME='020-SHIWAKECHO'")), 0);
    // The two messages are the No and Yes confirmations above; saving the environment colours adds
    // none.
    EXPECT_EQ(messages.count(), 2);
}

TEST(PrintChoices, CustomColourLists)
{
    const auto white = CustomColorsFromList(DefaultCustomColorList());
    for (const QColor& c : white)
        EXPECT_EQ(c, QColor(Qt::white));
    // Sixteen entries, ColorA to ColorP, each ended by a single CR, unlike the CR LF that
    // CustomColorsToList writes.
    EXPECT_EQ(DefaultCustomColorList().count(u'\r'), 16);
    EXPECT_FALSE(DefaultCustomColorList().contains(u'\n'));
    // CR-only lines, lower-case hex, a damaged and an out-of-range entry.
    const auto read = CustomColorsFromList(QStringLiteral("ColorA=0000ff\rColorC=FF0000\rColorD=XYZ\rColorQ=000000\r"));
    // The hex digits run blue, green, red, so 0000ff is pure red. ColorD is unreadable and stays
    // white, and ColorQ would be a seventeenth entry and is ignored.
    EXPECT_EQ(read[0], QColor(255, 0, 0));
    EXPECT_EQ(read[2], QColor(0, 0, 255));
    EXPECT_EQ(read[3], QColor(Qt::white));
    EXPECT_EQ(CustomColorsFromList(CustomColorsToList(read)), read);
    EXPECT_TRUE(CustomColorsToList(read).startsWith(QStringLiteral("ColorA=0000FF\r\nColorB=FFFFFF\r\nColorC=FF0000\r\n")));
}

} // namespace
