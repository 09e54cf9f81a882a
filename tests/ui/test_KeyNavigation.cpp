/*
 * Tests the keyboard and text behaviour of the edit, check box, radio button and combo box
 * controls. Most tests put one of each, plus a second edit, on a shown form, send key or
 * input-method events and look at the focus, text or selected item. KeyStyles decides which keys
 * move the focus, and keys it leaves out stay with the control. Other tests cover the byte limit
 * on text, the reading collected while kana is composed, and the combo box search by typed code;
 * the search and the kana conversion are also called directly as functions.
 */
#include "ui/xCheckBox.h"
#include "ui/xComboBox.h"
#include "ui/xEdit.h"
#include "ui/xRadioButton.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QTest>
#include <QVBoxLayout>

#include "UiTestUtil.h"
#include <gtest/gtest.h>

#include <memory>

namespace {

// Creation order gives the focus chain e1, cb, rb, combo, e2, which wraps round to e1. The
// expected focus moves depend on it, so a new control must be created at the right place.
struct Form {
    std::unique_ptr<QWidget> w = std::make_unique<QWidget>();
    TxEdit* e1 = new TxEdit(w.get());
    TxCheckBox* cb = new TxCheckBox(QStringLiteral("確認"), w.get());
    TxRadioButton* rb = new TxRadioButton(QStringLiteral("選択"), w.get());
    TxComboBox* combo = new TxComboBox(w.get());
    TxEdit* e2 = new TxEdit(w.get());

    Form()
    {
        auto* l = new QVBoxLayout(w.get());
        for (QWidget* c : std::initializer_list<QWidget*>{e1, cb, rb, combo, e2})
            l->addWidget(c);
        combo->addItems({QStringLiteral("001:現金"), QStringLiteral("002:預金"), QStringLiteral("100:売上")});
        w->show();
        w->activateWindow();
        // A fatal assertion cannot be used in a constructor, so a failure here is recorded and the
        // test carries on.
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
    }
    QWidget* focus() const { return QApplication::focusWidget(); }
};

} // namespace

TEST(KeyStyles, SetterKeepsOnlyDefinedBits)
{
    // Undefined bits are dropped: five styles are defined, so 0xFF becomes 0x1F.
    EXPECT_EQ(TKeyStyles::fromBits(0xFF).bits(), 0x1F);
    TxEdit e;
    // Enter and Up are the defaults; the navigation tests rely on Down being absent.
    EXPECT_EQ(e.KeyStyles(), (TKeyStyles{ksEnter, ksUp}));
    EXPECT_EQ(TAutoNextCtls::fromBits(0xFF).bits(), 0x0F);
}

TEST(KeyNavigation, EnterAndArrowsMoveTheFocusByKeyStyles)
{
    Form f;
    f.e1->setFocus();
    QTest::keyClick(f.e1, Qt::Key_Return);
    EXPECT_EQ(f.focus(), f.cb);
    QTest::keyClick(f.cb, Qt::Key_Down);       // not in the default styles
    EXPECT_EQ(f.focus(), f.cb);
    QTest::keyClick(f.cb, Qt::Key_Up);
    EXPECT_EQ(f.focus(), f.e1);
    f.cb->setFocus();
    // The setter replaces the whole set, so the defaults have to be listed again beside ksDown.
    f.cb->setKeyStyles({ksEnter, ksUp, ksDown});
    QTest::keyClick(f.cb, Qt::Key_Down);
    EXPECT_EQ(f.focus(), f.rb);
    QTest::keyClick(f.rb, Qt::Key_Return);
    EXPECT_EQ(f.focus(), f.combo);
    // The Enter and arrow keys sent to the check box moved the focus without ticking it.
    EXPECT_FALSE(f.cb->isChecked());
    // A modifier turns an arrow back into an ordinary key.
    f.e2->setFocus();
    f.e2->setText(QStringLiteral("abc"));
    f.e2->setCursorPosition(3);
    QTest::keyClick(f.e2, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(f.focus(), f.e2);
    QTest::keyClick(f.e2, Qt::Key_Up);
    EXPECT_EQ(f.focus(), f.combo);
}

TEST(KeyNavigation, EditLeftAndRightLeaveOnlyAtTheEnds)
{
    Form f;
    f.e2->setKeyStyles({ksEnter, ksLeft, ksRight, ksUp});
    f.e2->setText(QStringLiteral("abcd"));
    f.e2->setFocus();
    f.e2->setSelection(0, 2);                  // caret at 0? part of the text selected
    f.e2->setCursorPosition(0);
    // A negative length puts the caret at the start of the selection. This is the state under
    // test: the caret is at 0, yet Left must not leave while part of the text is selected.
    f.e2->setSelection(2, -2);                 // selection 0..2 with the caret at 0
    QTest::keyClick(f.e2, Qt::Key_Left);
    EXPECT_EQ(f.focus(), f.e2);                 // caret moves, focus stays
    f.e2->setCursorPosition(2);
    QTest::keyClick(f.e2, Qt::Key_Right);
    EXPECT_EQ(f.focus(), f.e2);
    EXPECT_EQ(f.e2->cursorPosition(), 3);
    // Unlike a partial selection, a fully selected text lets Right leave the field.
    f.e2->selectAll();
    QTest::keyClick(f.e2, Qt::Key_Right);
    EXPECT_EQ(f.focus(), f.e1);                // next in the chain wraps to the first field
    f.e2->setFocus();
    f.e2->setCursorPosition(0);
    QTest::keyClick(f.e2, Qt::Key_Left);
    EXPECT_EQ(f.focus(), f.combo);
}

TEST(TxEdit, CursorPosOnEntryAndTypedAccessors)
{
    Form f;
    f.e2->setText(QStringLiteral("12345"));
    // The caret rule takes effect when the field gains the focus, so it is set beforehand; e1
    // takes the focus in between to make the second visit a new entry.
    f.e2->setCursorPos(cpRight);
    f.e2->setFocus();
    EXPECT_EQ(f.e2->cursorPosition(), 5);
    EXPECT_FALSE(f.e2->hasSelectedText());
    f.e1->setFocus();
    f.e2->setCursorPos(cpAllSel);
    f.e2->setFocus();
    EXPECT_EQ(f.e2->selectedText(), QStringLiteral("12345"));

    TxEdit e;
    e.setText(QStringLiteral("1,234.5"));
    // The separator is ignored on reading. The raw value is scaled by 10,000, so 1,234.5 becomes
    // 12345000.
    EXPECT_EQ(e.Curr(), Currency::fromRaw(12345000));
    // Writing zero leaves the existing text alone, and setLong(0) below behaves the same way.
    e.setCurr(Currency());
    EXPECT_EQ(e.text(), QStringLiteral("1,234.5"));
    e.setCurr(Currency::fromInt(-7));
    EXPECT_EQ(e.text(), QStringLiteral("-7"));
    EXPECT_EQ(e.Long(), -7);
    e.setLong(0);
    EXPECT_EQ(e.text(), QStringLiteral("-7"));
    // The text has to be a number as a whole: "12x" reads as 0, not as 12.
    e.setText(QStringLiteral("12x"));
    EXPECT_EQ(e.Long(), 0);
    EXPECT_EQ(e.Curr(), Currency());
}

TEST(TxEdit, ByteLimitAppliesToTypingCommitsAndPaste)
{
    Form f;
    TxEdit* e = f.e1;
    // Half-width characters count one byte and full-width ones two, so "ab漢" is 1 + 1 + 2 = 4 and
    // fills the limit exactly.
    e->setMaxLengthB(4);
    e->setText(QStringLiteral("ab"));
    e->setFocus();
    e->setCursorPosition(2);
    typeText(e, QStringLiteral("漢"));
    EXPECT_EQ(e->text(), QStringLiteral("ab漢"));
    typeText(e, QStringLiteral("c "));
    EXPECT_EQ(e->text(), QStringLiteral("ab漢"));  // neither a letter nor a space fits
    // Typing over a selection removes it even when the character then does not fit.
    e->setText(QStringLiteral("漢字"));
    e->setSelection(0, 1);
    // Removing 漢 frees two of the four bytes and the half-width ｱ needs one, so the result takes
    // three.
    typeText(e, QStringLiteral("ｱ"));
    EXPECT_EQ(e->text(), QStringLiteral("ｱ字"));
    // An input-method commit is cut on a character boundary.
    e->setText(QStringLiteral("a"));
    e->setCursorPosition(1);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("山田太"));
    // "a" and 山 take three bytes; 田 would make five, so the rest is dropped and one byte stays
    // unused.
    QApplication::sendEvent(e, &commit);
    EXPECT_EQ(e->text(), QStringLiteral("a山"));
    // Pasting passes through the same limit.
    e->setImeMode(imOpen);
    e->setText(QString());
    QApplication::clipboard()->setText(QStringLiteral("xy山田"));
    QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(e->text(), QStringLiteral("xy山"));
    // With the input method disabled and KillPaste on, pasting is refused.
    e->setText(QString());
    e->setImeMode(imDisable);
    // Both paste shortcuts are tried, and the clipboard still holds the text that was pasted
    // successfully above.
    QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(e, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(e->text(), QString());
    // MaxLengthB off: the character limit comes back.
    e->setMaxLengthB(0);
    // 32767 is the default maximum length of QLineEdit.
    EXPECT_EQ(e->maxLength(), 32767);
}

TEST(TxEdit, ReadingFromComposedKana)
{
    Form f;
    TxEdit* e = f.e1;
    e->setKanaSw(true);
    e->setFocus();
    // The reading comes from the kana shown before conversion; the later preedit and commit with
    // 山田 change the text but add nothing to it. Kana committed without a preedit, as below,
    // supplies its own reading.
    QInputMethodEvent pre(QStringLiteral("やまだ"), {});
    QApplication::sendEvent(e, &pre);
    QInputMethodEvent conv(QStringLiteral("山田"), {});
    QApplication::sendEvent(e, &conv);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("山田"));
    QApplication::sendEvent(e, &commit);
    QInputMethodEvent kanaCommit;
    kanaCommit.setCommitString(QStringLiteral("がっこう"));
    QApplication::sendEvent(e, &kanaCommit);
    EXPECT_EQ(e->text(), QStringLiteral("山田がっこう"));
    EXPECT_EQ(e->kana(), QStringLiteral("ﾔﾏﾀﾞｶﾞｯｺｳ"));
    f.e2->setFocus();                          // the reading outlives the visit
    EXPECT_EQ(e->kana(), QStringLiteral("ﾔﾏﾀﾞｶﾞｯｺｳ"));
    e->setFocus();                             // and starts anew on the next one
    typeText(e, QStringLiteral("ab"));
    EXPECT_EQ(e->kana(), QStringLiteral("ab"));
    // Setting an empty reading does not erase the collected one.
    e->setKana(QString());
    EXPECT_EQ(e->kana(), QStringLiteral("ab"));
}

TEST(KanaMapping, KatakanaAndHalfWidth)
{
    EXPECT_EQ(fnToKatakana(QStringLiteral("ぱぴぷゔ山")), QStringLiteral("パピプヴ山"));
    // A voiced kana becomes two half-width characters, the base and its mark, so the result can be
    // longer than the input.
    EXPECT_EQ(fnToHankaku(QStringLiteral("ガパヴーＡ１　。")), QStringLiteral("ｶﾞﾊﾟｳﾞｰA1 ｡"));
    // The small ヵ has no half-width form and stays as it is, like kanji.
    EXPECT_EQ(fnToHankaku(QStringLiteral("ヵ漢")), QStringLiteral("ヵ漢"));
}

TEST(TxComboBox, KeySearchRule)
{
    const QStringList items{QStringLiteral("001:現金"), QStringLiteral("002:預金"), QStringLiteral("A01:売掛")};
    // current is the item selected before the search, and found is the matching index or a
    // negative code: -1 for a key that matches no item, -2 for blank text, -3 for the full-width
    // text 現金.
    struct Case { QString text; int current; int found; QString key; };
    const Case cases[] = {
        {QStringLiteral("002"), -1, 1, QStringLiteral("002")},
        {QStringLiteral("00"), 1, 1, QStringLiteral("00")},    // the current item counts
        {QStringLiteral("001"), 2, 0, QStringLiteral("001")},  // wraps to the top
        {QStringLiteral("a0"), -1, 2, QStringLiteral("a0")},   // case ignored
        {QStringLiteral("009"), 0, -1, QStringLiteral("009")},
        {QStringLiteral("01:現金"), -1, -1, QStringLiteral("01")},  // key ends at the terminator
        {QStringLiteral("現金"), 0, -3, QStringLiteral("現金")},
        {QStringLiteral("  "), 0, -2, QString()},
    };
    for (const auto& c : cases) {
        QString key;
        // The key is at most 3 characters long and ends early at ":". The search begins at the
        // current item, so "00" with item 1 selected finds item 1 although item 0 matches too.
        EXPECT_EQ(fnComboKeySearch(items, c.text, 3, QStringLiteral(":"), c.current, key), c.found) << c.text.toStdString();
        EXPECT_EQ(key, c.key);
    }
}

TEST(TxComboBox, TypedCodeSettlesOnLeavingAndDeleteSelectsFirst)
{
    Form f;
    TxComboBox* c = f.combo;
    // This style provides the line edit that the typing below goes into.
    c->setStyle(csDropDown);
    c->setKeyLen(3);
    c->setCurrentIndex(-1);
    c->setFocus();
    typeText(c->lineEdit(), QStringLiteral("002"));
    // The match is noted while typing, but the index and the full item text are checked after the
    // focus has left.
    EXPECT_EQ(c->St_ItemNum, 1);
    f.e2->setFocus();
    EXPECT_EQ(c->currentIndex(), 1);
    EXPECT_EQ(c->currentText(), QStringLiteral("002:預金"));
    c->setFocus();
    c->lineEdit()->clear();
    typeText(c->lineEdit(), QStringLiteral("009"));
    // An unknown code selects nothing and stays as typed, with the caret at its end.
    EXPECT_EQ(c->currentIndex(), -1);
    EXPECT_EQ(c->lineEdit()->text(), QStringLiteral("009"));
    EXPECT_EQ(c->lineEdit()->cursorPosition(), 3);
    // With the caret at the start, Delete selects the first item instead of removing a character.
    c->lineEdit()->setCursorPosition(0);
    QTest::keyClick(c, Qt::Key_Delete);
    EXPECT_EQ(c->currentIndex(), 0);
    EXPECT_EQ(c->St_ItemNum, 0);

    TxComboBox list;                           // no edit part: Delete always selects item 0
    list.addItems({QStringLiteral("a"), QStringLiteral("b")});
    list.setCurrentIndex(1);
    QTest::keyClick(&list, Qt::Key_Delete);
    EXPECT_EQ(list.currentIndex(), 0);
}

TEST(TxComboBox, ArrowsMoveOnlyByStylesAndDownChangesTheItem)
{
    Form f;
    f.combo->setCurrentIndex(0);
    f.combo->setFocus();
    // Down is not among the default styles, so it stays with the combo box and steps from item 0
    // to item 1, while Enter still moves on.
    QTest::keyClick(f.combo, Qt::Key_Down);
    EXPECT_EQ(f.focus(), f.combo);
    EXPECT_EQ(f.combo->currentIndex(), 1);
    QTest::keyClick(f.combo, Qt::Key_Return);
    EXPECT_EQ(f.focus(), f.e2);
}
