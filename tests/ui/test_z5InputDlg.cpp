// The input dialog: character filter rules, each kind of field, the OK checks,
// prohibited words across showings and pasting through the filter.

#include "common/uAccDateCmp.h"
#include "DialogTestUtil.h"
#include "MessageRecorder.h"
#include "ui/FenmorEdit.h"
#include "ui/FenmorExDateEdit.h"
#include "ui/xCheckBox.h"
#include "ui/xComboBox.h"
#include "ui/xEdit.h"
#include "ui/xPlButton.h"
#include "ui/z5InputDlg.h"
#include "UiTestUtil.h"

#include <QClipboard>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Expected when a required text is missing or consists of blanks.
const QString kBlank = QStringLiteral("入力してから[OK]ボタンを押して下さい。");

TDateTime d(int y, int m, int day) { return TDateTime::encodeDate(y, m, day); }

// messages is declared before dlg and so is destroyed after it, which keeps the recorder in place
// for the dialog's whole life.
struct InputDlg : ::testing::Test {
    MessageRecorder messages;
    std::unique_ptr<TInputDlgBox> dlg = std::make_unique<TInputDlgBox>();

    void SetUp() override
    {
        // The era table is global, so it is filled once and reused by later tests. The date fields
        // need it to offer era names.
        if (GengoTable.isEmpty())
            SetGengoTable();
    }
    // Shows the prepared dialog without a modal loop; OK and Cancel end it with
    // their result (result() reads it).
    void show()
    {
        dlg->SetPrepare(true);
        // A dialog shown a second time would otherwise still carry the mrOk of its first showing.
        dlg->setResult(mrNone);
        dlg->show();
        dlg->activateWindow();
        // The focus checks and simulated keys need an active window. A failed ASSERT leaves only
        // this method, not the test that called it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    }
    // Presses OK and returns mrNone if the dialog refused the input and stayed open, otherwise its
    // result.
    int ok()
    {
        dlg->btnOK()->Click();
        return dlg->isVisible() ? mrNone : dlg->result();
    }
};

} // namespace

TEST(InputDlgRules, KeyFilterTable)
{
    // The control character that Ctrl+V produces as key text.
    const QChar ctrlV(0x16);
    struct Case {
        int type;
        QString pass;
        QString refuse;
    };
    // Types 10, 20 and 30 list what they accept: digits with minus and point, letters, or both
    // letters and digits. Full-width forms are refused, Enter and Backspace pass, Ctrl+V does not.
    // Type 40 works the other way round and refuses a set of punctuation characters. Type 0 has no
    // filter, and the unknown type 55 takes the same characters.
    const Case cases[] = {
        {10, QStringLiteral("0189-.\r\b"), QString(ctrlV) + QStringLiteral("aZ /+１あ")},
        {20, QStringLiteral("azAZ\r\b"), QString(ctrlV) + QStringLiteral("09-. ａ")},
        {30, QStringLiteral("09azAZ\r\b"), QString(ctrlV) + QStringLiteral("-. _漢")},
        {40, QString(ctrlV) + QStringLiteral(".aZ09 -_漢あ\x01\r"), QStringLiteral("\"*,/:;<>?\\|")},
        {0, QString(ctrlV) + QStringLiteral("/:*a漢"), QString()},
        {55, QStringLiteral("/:*a漢"), QString()},
    };
    for (const Case& c : cases) {
        for (QChar ch : c.pass)
            EXPECT_TRUE(fnInputDlgKeyAccepted(c.type, ch)) << c.type << " " << int(ch.unicode());
        for (QChar ch : c.refuse)
            EXPECT_FALSE(fnInputDlgKeyAccepted(c.type, ch)) << c.type << " " << int(ch.unicode());
    }
    // The text filter drops refused characters one by one and keeps the rest in order: the slash,
    // colon and question mark go, the point stays.
    EXPECT_EQ(fnInputDlgFilterText(40, QStringLiteral("経理/2024:決算?.txt")), QStringLiteral("経理2024決算.txt"));
    EXPECT_EQ(fnInputDlgFilterText(10, QStringLiteral("-1,234.5円")), QStringLiteral("-1234.5"));
    EXPECT_EQ(fnInputDlgFilterText(30, QStringLiteral("ab-12 Ｃ")), QStringLiteral("ab12"));
    EXPECT_EQ(fnInputDlgFilterText(0, QStringLiteral("a/b")), QStringLiteral("a/b"));
}

TEST(InputDlgRules, SplitLines)
{
    // CR LF counts as one line end, and a line end after the last word adds no empty entry. An
    // empty line in the middle is kept, as the next check shows.
    EXPECT_EQ(fnInputDlgSplitLines(QStringLiteral("CON\r\nPRN\nAUX\rNUL\r\n")),
              (QStringList{"CON", "PRN", "AUX", "NUL"}));
    EXPECT_EQ(fnInputDlgSplitLines(QStringLiteral("a\n\nb")), (QStringList{"a", "", "b"}));
    EXPECT_TRUE(fnInputDlgSplitLines(QString()).isEmpty());
}

TEST_F(InputDlg, PasswordIsMaskedAndBlankRefused)
{
    dlg->ProcType = 1;
    dlg->WindowTitle = QStringLiteral("データパスワード");
    dlg->MainCaption = QStringLiteral("データパスワードを入力して下さい。");
    show();
    // The test never sets InputCheck; the password kind turns it on by itself.
    EXPECT_TRUE(dlg->InputCheck);
    EXPECT_TRUE(dlg->btnFuseji()->isVisible());
    EXPECT_EQ(dlg->txtInput()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(QApplication::focusWidget(), dlg->txtInput());
    // Only blanks, half- and full-width: refused, the dialog stays.
    typeText(dlg->txtInput(), QStringLiteral(" 　 "));
    EXPECT_EQ(ok(), mrNone);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().Text, kBlank);
    EXPECT_EQ(messages.last().DlgType, mtInformation);
    EXPECT_TRUE(dlg->isVisible());

    savePicture(dlg.get(), QStringLiteral("inputdlg-password"));
    dlg->btnFuseji()->click();
    EXPECT_EQ(dlg->txtInput()->echoMode(), QLineEdit::Normal);
    // The refused blanks are still in the field and would otherwise become part of the password.
    dlg->txtInput()->clear();
    typeText(dlg->txtInput(), QStringLiteral("s3cret"));
    EXPECT_EQ(ok(), mrOk);
    EXPECT_EQ(dlg->InputText, QStringLiteral("s3cret"));

    // A second showing keeps the box ticked, so the text stays unmasked.
    dlg->MainCaption = QStringLiteral("正しいパスワードを入力して下さい。");
    dlg->MainCaptionColor = Qt::red;
    show();
    EXPECT_EQ(dlg->txtInput()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(dlg->lblMain()->palette().color(QPalette::WindowText), QColor(Qt::red));
}

TEST_F(InputDlg, ProhibitedWordsStayAcrossShowings)
{
    dlg->InputText = QStringLiteral("新しいフォルダ");
    dlg->SetKinsiWords(QStringLiteral("CON\r\nPRN\r\n"));
    dlg->KinsiWordsMessage = QStringLiteral("その名前は使用できません。");
    show();
    EXPECT_FALSE(dlg->btnFuseji()->isVisible());
    EXPECT_EQ(dlg->txtInput()->echoMode(), QLineEdit::Normal);
    // Blanks in front do not hide a prohibited word: "  CON" is compared as "CON".
    dlg->txtInput()->setText(QStringLiteral("  CON"));
    EXPECT_EQ(ok(), mrNone);
    EXPECT_EQ(messages.last().Text, QStringLiteral("その名前は使用できません。"));
    // Case counts: "con" is no prohibited word; the accepted text keeps its blanks.
    dlg->txtInput()->setText(QStringLiteral("  con "));
    EXPECT_EQ(ok(), mrOk);
    EXPECT_EQ(dlg->InputText, QStringLiteral("  con "));

    // Shown again after the close: the words are still refused.
    messages.clear();
    show();
    dlg->txtInput()->setText(QStringLiteral("PRN"));
    EXPECT_EQ(ok(), mrNone);
    EXPECT_EQ(messages.count(), 1);
}

TEST_F(InputDlg, FilterCoversTypingPastingAndInputMethod)
{
    dlg->SetInputType(40);
    show();
    TxEdit* e = dlg->txtInput();
    // The slash and the colon are dropped as they are typed, and the characters after them still
    // arrive.
    typeText(e, QStringLiteral("ab/c:d.e"));
    EXPECT_EQ(e->text(), QStringLiteral("abcd.e"));

    // Ctrl+V passes for 40, and what it pastes goes through the filter.
    e->clear();
    QApplication::clipboard()->setText(QStringLiteral("経理/決算|2024"));
    QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(e->text(), QStringLiteral("経理決算2024"));

    // An input-method commit as well.
    e->clear();
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("期末<仮>"));
    QApplication::sendEvent(e, &commit);
    EXPECT_EQ(e->text(), QStringLiteral("期末仮"));
    // The cursor stands behind the three characters that were kept, not at 5, the length of the
    // committed text.
    EXPECT_EQ(e->cursorPosition(), 3);
    EXPECT_EQ(ok(), mrOk);
    EXPECT_EQ(dlg->InputText, QStringLiteral("期末仮"));
}

TEST_F(InputDlg, AlphanumericFilterRefusesCtrlVButFiltersShiftInsert)
{
    dlg->SetInputType(30);
    dlg->InputImeMode = imDisable;
    show();
    TxEdit* e = dlg->txtInput();
    QApplication::clipboard()->setText(QStringLiteral("ab-12"));
    // Type 30 refuses the Ctrl+V character itself, so nothing is pasted and the filter has no text
    // to work on.
    QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(e->text(), QString());
    // Pasting is blocked with the input method off.
    QTest::keyClick(e, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(e->text(), QString());

    // With the input method mode no longer imDisable, Shift+Insert pastes, and the filter turns
    // "ab-12" into "ab12". The mode is changed before the dialog is shown again.
    dlg->InputImeMode = imDontCare;
    show();
    e->clear();
    QTest::keyClick(e, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(e->text(), QStringLiteral("ab12"));
    typeText(e, QStringLiteral("x y"));
    EXPECT_EQ(e->text(), QStringLiteral("ab12xy"));
}

TEST_F(InputDlg, FilterIsCheckedAgainAtOk)
{
    // The caller's initial text reaches the field without the filter.
    dlg->SetInputType(40);
    dlg->InputText = QStringLiteral("2024/03");
    show();
    EXPECT_EQ(dlg->txtInput()->text(), QStringLiteral("2024/03"));
    // OK runs the text through the type's rule once more: the slash is refused and InputText keeps
    // the caller's value.
    EXPECT_EQ(ok(), mrNone);
    EXPECT_EQ(messages.last().Text, QStringLiteral("入力できない文字が含まれています。"));
    EXPECT_EQ(dlg->InputText, QStringLiteral("2024/03"));
    dlg->txtInput()->end(false);
    // Ordinary editing still works while the text holds a refused character: Backspace takes the
    // last digit and the slash stays until the user removes it.
    QTest::keyClick(dlg->txtInput(), Qt::Key_Backspace);
    EXPECT_EQ(dlg->txtInput()->text(), QStringLiteral("2024/0"));
    // Type 40 accepts the minus, so the same date written with it passes.
    dlg->txtInput()->setText(QStringLiteral("2024-03"));
    EXPECT_EQ(ok(), mrOk);
}

TEST_F(InputDlg, EmptyTextAcceptedWithoutCheckAndUnknownTypeIsText)
{
    // No panel belongs to 7, so the text field is used. InputCheck is left off, which lets the
    // empty text through without a message.
    dlg->ProcType = 7;
    show();
    EXPECT_TRUE(dlg->pnlText()->isVisible());
    EXPECT_FALSE(dlg->pnlCombo()->isVisible());
    EXPECT_EQ(ok(), mrOk);
    EXPECT_EQ(dlg->InputText, QString());
    EXPECT_EQ(messages.count(), 0);
}

TEST_F(InputDlg, CancelKeepsInputText)
{
    dlg->InputText = QStringLiteral("元の値");
    show();
    // The field's text is copied to InputText on OK; Cancel drops it, so the caller finds its own
    // value again.
    dlg->txtInput()->setText(QStringLiteral("変更"));
    dlg->btnCancel()->Click();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), mrCancel);
    EXPECT_EQ(dlg->InputText, QStringLiteral("元の値"));
}

TEST_F(InputDlg, ComboRequiresAChoiceWhenChecked)
{
    dlg->ProcType = 2;
    dlg->MainCaption = QStringLiteral("拠点を選択して下さい。");
    dlg->InputCheck = true;
    dlg->SetComboItems({QStringLiteral("001:本店"), QStringLiteral("002:支店")});
    // The part after the bar is what the hint area shows.
    dlg->InputHint = QStringLiteral("拠点|拠点を選択します。");
    show();
    EXPECT_TRUE(dlg->pnlCombo()->isVisible());
    // The kinds of field share one place in the dialog: the shown panel sits where the text panel
    // would be.
    EXPECT_EQ(dlg->pnlCombo()->pos(), dlg->pnlText()->pos());
    EXPECT_FALSE(dlg->pnlText()->isVisible());
    EXPECT_TRUE(dlg->cmbInput()->isEditable());
    EXPECT_EQ(dlg->cmbInput()->count(), 2);
    EXPECT_EQ(dlg->HintArea()->toPlainText(), QStringLiteral("拠点を選択します。"));
    dlg->cmbInput()->setCurrentIndex(0);
    savePicture(dlg.get(), QStringLiteral("inputdlg-combo"));
    // The box is editable, so it can hold text that is no item. A single full-width blank counts
    // as no choice.
    dlg->cmbInput()->setEditText(QStringLiteral("　"));
    EXPECT_EQ(ok(), mrNone);
    EXPECT_EQ(messages.last().Text, QStringLiteral("入力または選択してから[OK]ボタンを押して下さい。"));
    dlg->cmbInput()->setCurrentIndex(1);
    EXPECT_EQ(ok(), mrOk);
    EXPECT_EQ(dlg->InputText, QStringLiteral("002:支店"));
    // The items stay for the next showing.
    show();
    EXPECT_EQ(dlg->cmbInput()->count(), 2);
}

TEST_F(InputDlg, EmptyAmountBecomesZero)
{
    dlg->ProcType = 3;
    dlg->MainCaption = QStringLiteral("予算額を入力して下さい。");
    dlg->InputHint = QStringLiteral("予算額|千円単位で入力します。");
    dlg->InputText = QStringLiteral("1500");
    // The unit index picks the label beside the amount: 1 gives 千円, 0 gives 円. The last lines show
    // it changing while the dialog is already prepared.
    dlg->SetKingakuTani(1);
    show();
    EXPECT_EQ(dlg->lblKingakuTani()->text(), QStringLiteral("千円"));
    EXPECT_TRUE(dlg->pnlKingaku()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), dlg->txtKingaku());
    savePicture(dlg.get(), QStringLiteral("inputdlg-amount"));
    dlg->txtKingaku()->clear();
    EXPECT_EQ(ok(), mrOk);
    EXPECT_EQ(dlg->InputText, QStringLiteral("0"));
    // The zero is written back to the field too, so the display and the returned text agree.
    EXPECT_EQ(dlg->txtKingaku()->text(), QStringLiteral("0"));
    dlg->SetKingakuTani(0);
    EXPECT_EQ(dlg->lblKingakuTani()->text(), QStringLiteral("円"));
}

TEST_F(InputDlg, DateRangeReadsBothDates)
{
    dlg->ProcType = 4;
    dlg->WindowTitle = QStringLiteral("期間指定");
    dlg->MainCaption = QStringLiteral("集計する期間を指定して下さい。");
    dlg->InputDate1 = d(2024, 4, 1);
    dlg->InputDate2 = d(2025, 3, 31);
    show();
    EXPECT_TRUE(dlg->pnlDate()->isVisible());
    EXPECT_EQ(dlg->txtHizuke1()->Gengo(), rsWareki);
    EXPECT_TRUE(dlg->txtHizuke1()->EditGengo());
    // 1 April 2024 falls in the Reiwa era, so the era box must show 令和.
    EXPECT_EQ(dlg->txtHizuke1()->GengoCombo()->currentText(), QStringLiteral("令和"));
    // A date field is made of several editors, so the focus is on one of its children rather than
    // on the field itself.
    EXPECT_TRUE(dlg->txtHizuke1()->isAncestorOf(QApplication::focusWidget()));
    savePicture(dlg.get(), QStringLiteral("inputdlg-dates"));
    // After this line the field reads 31 February for a moment; the date is judged at OK, when the
    // day is 28 as well. The year stays 2025.
    dlg->txtHizuke2()->MonthEdit()->setText(QStringLiteral("2"));
    dlg->txtHizuke2()->DayEdit()->setText(QStringLiteral("28"));
    EXPECT_EQ(ok(), mrOk);
    EXPECT_EQ(dlg->InputDate1, d(2024, 4, 1));
    EXPECT_EQ(dlg->InputDate2, d(2025, 2, 28));

    // A wrong entry keeps the dialog open with its message.
    show();
    dlg->txtHizuke1()->DayEdit()->setText(QStringLiteral("31"));
    dlg->txtHizuke1()->MonthEdit()->setText(QStringLiteral("2"));
    // 31 February does not exist, so OK refuses it and InputDate1 keeps the value of the earlier
    // showing.
    EXPECT_EQ(ok(), mrNone);
    EXPECT_GE(messages.count(), 1);
    EXPECT_EQ(dlg->InputDate1, d(2024, 4, 1));
}

TEST_F(InputDlg, ModalRunWithF12AndScreenshot)
{
    dlg->ProcType = 0;
    dlg->SetInputType(40);
    dlg->WindowTitle = QStringLiteral("フォルダ名の入力");
    dlg->MainCaption = QStringLiteral("新しいフォルダの名前を入力して下さい。\n次の文字は使えません：\" * , / : ; < > ? \\ |");
    dlg->InputText = QStringLiteral("令和6年度　決算資料");
    dlg->InputHint = QStringLiteral("フォルダ名|作成するフォルダの名前を入力します。");
    dlg->SetPrepare(true);
    // Has to be registered before exec(), which blocks until the dialog ends; the steps run while
    // it is open.
    onModal([](QWidget* w) {
        auto* box = qobject_cast<TInputDlgBox*>(w);
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(box));
        savePicture(box, QStringLiteral("inputdlg-text"));
        QTest::keyClick(box->txtInput(), Qt::Key_End);
        // Type 40 drops the slash, so only the 2 is added to the name.
        typeText(box->txtInput(), QStringLiteral("/2"));
        // F12 acts as OK, and it does so on release of the key, so no press is sent.
        QTest::keyRelease(box->txtInput(), Qt::Key_F12);
    });
    EXPECT_EQ(dlg->exec(), mrOk);
    EXPECT_EQ(dlg->InputText, QStringLiteral("令和6年度　決算資料2"));
}

TEST_F(InputDlg, FailedSetUpIsReportedAndCloses)
{
    // Makes the set-up fail. The dialog then reports the error once and ends with mrCancel, so
    // exec() returns without any input.
    dlg->InitFlg = false;
    dlg->WindowTitle = QStringLiteral("入力");
    dlg->SetPrepare(true);
    EXPECT_EQ(dlg->exec(), mrCancel);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().Text, QStringLiteral("入力画面の初期化に失敗しました。\r処理を終了します。"));
    EXPECT_EQ(messages.last().DlgType, mtError);
}

TEST_F(InputDlg, AmountReturnsTheFigureTypedAndNoMoreDigitsThanAnAmountHolds)
{
    dlg->ProcType = 3;
    dlg->InputText = QStringLiteral("0");
    show();
    // Without a limit from the caller the field still stops where an amount stops
    // being exact; what it shows is what OK returns.
    dlg->txtKingaku()->selectAll();
    // Seventeen digits are typed and fourteen stay; the last three are refused, not rounded in.
    // InputText returns the figure with its separators, so a caller must expect commas.
    typeText(dlg->txtKingaku(), QStringLiteral("98765432109876543"));
    EXPECT_EQ(dlg->txtKingaku()->text(), QStringLiteral("98,765,432,109,876"));
    EXPECT_EQ(ok(), mrOk);
    EXPECT_EQ(dlg->InputText, QStringLiteral("98,765,432,109,876"));
    // A pasted figure with decimals is refused whole.
    show();
    // The whole figure is selected, so an accepted paste would replace it. Finding the old amount
    // unchanged shows that "12.5" became neither 12 nor 125.
    dlg->txtKingaku()->selectAll();
    QApplication::clipboard()->setText(QStringLiteral("12.5"));
    QTest::keyClick(dlg->txtKingaku(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(ok(), mrOk);
    EXPECT_EQ(dlg->InputText, QStringLiteral("98,765,432,109,876"));
}
