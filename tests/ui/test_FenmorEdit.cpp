/*
 * Drives the edit as a user would, by keys, paste, composition and focus changes, and compares the
 * text, caret, value and focus that result. The first tests check the plain functions for byte
 * length, cutting, formatting and limits; the later ones check the edit itself while its text
 * changes. Most tests use a form with two edits, so that moving on can be seen by the second one
 * taking the focus. Settings stay on the edit within a test, so tables of cases set style, format
 * and limit again before each entry.
 */
#include "ui/FenmorEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QInputMethodEvent>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "UiTestUtil.h"

#include <memory>

TEST(FenmorEditLib, ByteLengthPowerAndFloorDigits)
{
    // Bytes are counted as in a double-byte code page: a kanji takes two, a half-width kana one.
    EXPECT_EQ(AnsiByteLength(u"abc"), 3);
    EXPECT_EQ(AnsiByteLength(u"漢字"), 4);
    EXPECT_EQ(AnsiByteLength(u"ｱｲ"), 2);
    // The exponent comes first, the base second: 3 and 10 give 1000. A base of 0 gives 0.
    EXPECT_EQ(PowerValue(3, 10), 1000.0L);
    EXPECT_EQ(PowerValue(-2, 10), 0.01L);
    EXPECT_EQ(PowerValue(2, 0), 0.0L);
    struct Case { int digits; double value; double expected; };
    // The digit count is one more than the decimals kept: 1 cuts to a whole number, 3 to two
    // decimals. 2.99 falls to 2, but 2.9999999 counts as 3, so that binary rounding noise does not
    // cost a unit.
    const Case cases[] = {
        {1, 2.9999999, 3}, {1, 2.99, 2}, {3, 1.239, 1.23}, {3, 12.345, 12.34},
        {3, -1.231, -1.23},   // towards zero: the entered amount never grows
        {3, -12.345, -12.34}, {1, 0, 0}, {3, 0.1 + 0.2, 0.3},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(double(FloorDigits(int16_t(c.digits), c.value)), c.expected, 1e-9) << c.value;
}

TEST(FenmorEditRules, FormatFloatAndDisplay)
{
    struct Case { const char* format; double value; const char* text; };
    // "0" in a format forces a digit and "#" shows one only when needed: 1.5 in "0.0#" stays
    // "1.5", while 0 in "#" is empty.
    const Case cases[] = {
        {"#,##0", 1234567, "1,234,567"}, {"#,##0", -1234567, "-1,234,567"}, {"#,##0", 0, "0"},
        {"#,##0.00", 12.3, "12.30"}, {"0.0#", 1.5, "1.5"}, {"#,##0", 999, "999"},
        {"#", 0, ""}, {"000", 7, "007"}, {"#,##0", 1000, "1,000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fnFormatFloat(QString::fromLatin1(c.format), c.value), QString::fromLatin1(c.text)) << c.format;
    // Display cuts extra decimals towards zero instead of rounding, with either sign.
    EXPECT_EQ(fnFenmorDisplay(QStringLiteral("12.345"), QStringLiteral("#,##0.00"), false), QStringLiteral("12.34"));
    EXPECT_EQ(fnFenmorDisplay(QStringLiteral("-12.345"), QStringLiteral("#,##0.00"), false), QStringLiteral("-12.34"));
    // The last argument says whether an empty text stays blank; without it, empty is shown as
    // zero.
    EXPECT_EQ(fnFenmorDisplay(QString(), QStringLiteral("#,##0"), false), QStringLiteral("0"));
    EXPECT_EQ(fnFenmorDisplay(QString(), QStringLiteral("#,##0"), true), QString());
    // Optional decimals count too: "0#" after the point makes 2.
    EXPECT_EQ(fnFormatDecimals(QStringLiteral("#,##0.0#")), 2);
}

TEST(FenmorEditRules, Clamping)
{
    struct Case { double v, min, max; bool clamped; double result; };
    // Two zeros mean no limits, so 7 passes. With a minimum of 5 and a maximum of 0 there is no
    // upper limit: 3 rises to 5 and 50 stays. With a negative minimum a maximum of 0 does count,
    // so 10 falls to 0. The result column matters only where clamped is true.
    const Case cases[] = {
        {150, 0, 100, true, 100}, {-5, 0, 100, true, 0}, {50, 0, 100, false, 0},
        {7, 0, 0, false, 0},
        {50, 5, 0, false, 0},     // a minimum alone keeps positive values
        {3, 5, 0, true, 5},
        {-200, -100, 0, true, -100}, {10, -100, 0, true, 0},
    };
    for (const auto& c : cases) {
        double out = 0;
        EXPECT_EQ(fnClampNumeric(c.v, c.min, c.max, out), c.clamped) << c.v << " " << c.min << " " << c.max;
        if (c.clamped) {
            EXPECT_EQ(out, c.result);
        }
    }
}

// A window with two edits: e is the one under test and next is where the focus goes. The window is
// declared first because both edits are created with it as their parent, and it deletes them.
struct FenmorForm : ::testing::Test {
    std::unique_ptr<QWidget> w = std::make_unique<QWidget>();
    TFenmorEdit* e = new TFenmorEdit(w.get());
    TFenmorEdit* next = new TFenmorEdit(w.get());

    void SetUp() override
    {
        auto* l = new QVBoxLayout(w.get());
        l->addWidget(e);
        l->addWidget(next);
        w->show();
        w->activateWindow();
        // Focus and key tests need an active window, so the focus is set only after the wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        e->setFocus();
    }
    // Sets up a signed whole-number amount with separators, in which the point key enters three
    // zeros.
    void amountField()
    {
        e->setEditStyle(esNumericMinus);
        e->setOutputFormat(QStringLiteral("#,##0"));
        e->setComma(true);
        e->setZero3Key(zkDot);
    }
};

TEST_F(FenmorForm, AmountTypingKeepsSeparatorsAndCaret)
{
    amountField();
    typeText(e, QStringLiteral("1234567"));
    EXPECT_EQ(e->text(), QStringLiteral("1,234,567"));
    EXPECT_EQ(e->cursorPosition(), e->text().size());
    // The minus key works as a switch wherever the caret is: once sets the sign, a second time
    // removes it.
    typeText(e, QStringLiteral("-"));
    EXPECT_EQ(e->text(), QStringLiteral("-1,234,567"));
    typeText(e, QStringLiteral("-"));
    EXPECT_EQ(e->text(), QStringLiteral("1,234,567"));
    e->clear();
    // The point is the zero key here: 5 becomes 5000, shown with its separator.
    typeText(e, QStringLiteral("5."));
    EXPECT_EQ(e->text(), QStringLiteral("5,000"));
    EXPECT_EQ(e->cursorPosition(), e->text().size());
    typeText(e, QStringLiteral("x"));       // outside the style's characters
    EXPECT_EQ(e->text(), QStringLiteral("5,000"));
    EXPECT_DOUBLE_EQ(e->NumericValue(), 5000);
    // Typing in the middle keeps the caret after the same digit.
    e->setCursorPosition(1);
    // The caret stands behind the 5. The new digit moves the separator, and the caret must end
    // behind the 1, at position 2.
    typeText(e, QStringLiteral("1"));
    EXPECT_EQ(e->text(), QStringLiteral("51,000"));
    EXPECT_EQ(e->cursorPosition(), 2);
}

TEST_F(FenmorForm, FloatStyleCutsAndProtectsThePoint)
{
    e->setEditStyle(esFloat);
    e->setOutputFormat(QStringLiteral("#,##0.00"));
    // A point with no digit before it is refused.
    typeText(e, QStringLiteral("."));
    EXPECT_EQ(e->text(), QString());
    // The third decimal stays while the field is edited; it is cut when the focus leaves, at the
    // end of this test.
    typeText(e, QStringLiteral("12.345"));
    EXPECT_EQ(e->text(), QStringLiteral("12.345"));
    e->setCursorPosition(3);
    // Backspace right behind the point steps over it, from 3 to 2, and deletes nothing; otherwise
    // 12.345 would turn into 12345.
    QTest::keyClick(e, Qt::Key_Backspace);
    EXPECT_EQ(e->text(), QStringLiteral("12.345"));
    EXPECT_EQ(e->cursorPosition(), 2);
    typeText(e, QStringLiteral("."));        // a second point moves the caret after the first
    EXPECT_EQ(e->cursorPosition(), 3);
    next->setFocus();
    EXPECT_EQ(e->text(), QStringLiteral("12.34"));
}

TEST_F(FenmorForm, LimitsClampWhileTyping)
{
    e->setEditStyle(esNumeric);
    e->setNumericMin(0);
    e->setNumericMax(100);
    // 1 and 15 are within the limits; the last digit makes 150, which is replaced by 100 with the
    // caret at its end.
    typeText(e, QStringLiteral("150"));
    EXPECT_EQ(e->text(), QStringLiteral("100"));
    EXPECT_EQ(e->cursorPosition(), 3);
    e->clear();
    // A maximum of 0 beside a positive minimum sets no upper bound, so 70 stays.
    e->setNumericMax(0);
    e->setNumericMin(5);
    typeText(e, QStringLiteral("70"));
    EXPECT_EQ(e->text(), QStringLiteral("70"));
}

TEST_F(FenmorForm, ByteLimitAndAutoAdvance)
{
    // Two kanji use all four bytes, so the letter is refused.
    e->setMaxLengthB(4);
    typeText(e, QStringLiteral("漢字"));
    typeText(e, QStringLiteral("a"));
    EXPECT_EQ(e->text(), QStringLiteral("漢字"));
    // The letter and the first kanji take three bytes; the second would need a fifth, so it is
    // dropped whole.
    e->setText(QStringLiteral("a漢字"));
    EXPECT_EQ(e->text(), QStringLiteral("a漢"));   // never half a double-byte character
    // A plain text field takes as much of a paste as fits: two bytes are free, so "xy" goes in and
    // "z" does not. Numeric styles treat a paste differently, as a later test shows.
    QApplication::clipboard()->setText(QStringLiteral("xyz"));
    e->setText(QStringLiteral("ab"));
    e->setCursorPosition(2);
    QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(e->text(), QStringLiteral("abxy"));
    // A full field moves the focus on by itself.
    e->clear();
    e->setAutoNextCtls({acMaxLength});
    // Three of four bytes leave the focus here; the fourth moves it on.
    typeText(e, QStringLiteral("abc"));
    EXPECT_TRUE(e->hasFocus());
    typeText(e, QStringLiteral("d"));
    EXPECT_EQ(e->text(), QStringLiteral("abcd"));
    EXPECT_TRUE(next->hasFocus());
}

TEST_F(FenmorForm, BlankAndNavigation)
{
    e->setEditStyle(esNumeric);
    e->setOutputFormat(QStringLiteral("#,##0"));
    // With blank allowed, leaving the empty field keeps it empty; without it, leaving writes a
    // zero in the output format.
    e->setAllowBlank(true);
    next->setFocus();
    EXPECT_EQ(e->text(), QString());
    e->setAllowBlank(false);
    e->setFocus();
    next->setFocus();
    EXPECT_EQ(e->text(), QStringLiteral("0"));
    e->setFocus();
    QTest::keyClick(e, Qt::Key_Return);
    EXPECT_TRUE(next->hasFocus());
    next->setFocus();
    QTest::keyClick(next, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_TRUE(e->hasFocus());
    // With this rule the Down key does not move the focus by itself: the edit keeps it and reports
    // the rule together with acSendEnter.
    e->setAutoNextCtls({acDownKey});
    QTest::keyClick(e, Qt::Key_Down);
    EXPECT_TRUE(e->hasFocus());
    EXPECT_TRUE(e->AutoNextCtls_Result().contains(acDownKey));
    EXPECT_TRUE(e->AutoNextCtls_Result().contains(acSendEnter));
}

TEST_F(FenmorForm, EmptiedFieldTakesTheNextDigitInPlaceOfItsZero)
{
    struct Case { TEditStyle style; const char* format; const char* typed; const char* shown; };
    // The first digit typed takes the place of the zero left by emptying: 7 gives "7", not "07",
    // and 8 before ".00" gives "8.00".
    const Case cases[] = {
        {esNumericMinus, "#,##0", "7", "7"},
        {esNumericMinus, "#,##0", "2000", "2,000"},
        {esFloat, "#,##0.00", "8", "8.00"},
        {esFloat, "#,##0.00", "85", "85.00"},
        {esNumeric, "#,##0", "0", "0"},
    };
    for (const auto& c : cases) {
        e->setEditStyle(c.style);
        e->setOutputFormat(QString::fromLatin1(c.format));
        e->setComma(true);
        e->setText(QStringLiteral("1,234"));
        // Deleting the whole selection leaves the formatted zero rather than an empty text.
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        EXPECT_EQ(e->text(), fnFormatFloat(e->OutputFormat(), 0)) << c.typed;
        typeText(e, QString::fromLatin1(c.typed));
        EXPECT_EQ(e->text(), QString::fromLatin1(c.shown)) << c.format << " " << c.typed;
        // The caret belongs at the end of the whole part: before the point if there is one, as at
        // 2 in "85.00", otherwise at the end of the text.
        EXPECT_EQ(e->cursorPosition(), e->text().indexOf(QLatin1Char('.')) < 0 ? e->text().size()
                                                                               : e->text().indexOf(QLatin1Char('.')))
            << c.typed;
    }
    // A leading zero typed in front of a figure is dropped without moving the caret off it.
    e->setEditStyle(esNumeric);
    e->setOutputFormat(QStringLiteral("#,##0"));
    e->setText(QStringLiteral("1,234"));
    e->setCursorPosition(0);
    typeText(e, QStringLiteral("0"));
    EXPECT_EQ(e->text(), QStringLiteral("1,234"));
    EXPECT_EQ(e->cursorPosition(), 0);
}

TEST_F(FenmorForm, ByteLimitCountsTheFigureNotItsSeparators)
{
    amountField();
    // Five digits show as six characters, "12,345", and still fit, because the separator is not
    // counted. Text set by code is cut to the first five digits.
    e->setMaxLengthB(5);
    typeText(e, QStringLiteral("12345"));
    EXPECT_EQ(e->text(), QStringLiteral("12,345"));
    typeText(e, QStringLiteral("6"));
    EXPECT_EQ(e->text(), QStringLiteral("12,345"));
    e->setText(QStringLiteral("1234567"));
    EXPECT_EQ(e->text(), QStringLiteral("12,345"));
    EXPECT_DOUBLE_EQ(e->NumericValue(), 12345);
    // The character limit counts the same way.
    e->setMaxLengthB(0);
    e->setMaxLengthC(4);
    e->setText(QStringLiteral("987654"));
    EXPECT_EQ(e->text(), QStringLiteral("9,876"));
}

TEST_F(FenmorForm, ZeroKeyThatFillsTheFieldMovesOn)
{
    amountField();
    e->setMaxLengthC(5);
    e->setAutoNextCtls({acMaxLength});
    typeText(e, QStringLiteral("1"));
    typeText(e, QStringLiteral("."));       // "000": four of five
    EXPECT_EQ(e->text(), QStringLiteral("1,000"));
    EXPECT_TRUE(e->hasFocus());
    EXPECT_FALSE(e->AutoNextCtls_Result().contains(acMaxLength));
    e->clear();
    // Two digits and three zeros make exactly five, so the zero key triggers the move just as a
    // typed digit does.
    typeText(e, QStringLiteral("12."));     // "000" fills the field
    EXPECT_EQ(e->text(), QStringLiteral("12,000"));
    EXPECT_TRUE(next->hasFocus());
    // With acSendEnter the form acts: the edit keeps the focus and reports both rules.
    e->setFocus();
    e->clear();
    e->setAutoNextCtls({acMaxLength, acSendEnter});
    typeText(e, QStringLiteral("12."));
    EXPECT_TRUE(e->hasFocus());
    EXPECT_TRUE(e->AutoNextCtls_Result().contains(acMaxLength));
    EXPECT_TRUE(e->AutoNextCtls_Result().contains(acSendEnter));
}

// The default button accepts the dialog when clicked, so an Enter that got past the edit would
// close it. The test expects the edit to keep both Enter keys, with and without a numeric style.
TEST(FenmorEditDialog, EnterWithoutEnterStyleStaysWithTheEdit)
{
    struct Case { TEditStyle style; bool noBeep; };
    for (const Case c : {Case{esNone, false}, Case{esNumeric, false}, Case{esNone, true}}) {
        QDialog dlg;
        auto* l = new QVBoxLayout(&dlg);
        auto* edit = new TFenmorEdit(&dlg);
        auto* ok = new QPushButton(QStringLiteral("OK"), &dlg);
        l->addWidget(edit);
        l->addWidget(ok);
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
        edit->setEditStyle(c.style);
        edit->setEnterKeyNoBeep(c.noBeep);
        edit->setKeyStyles({});
        // Counts the edit's own returnPressed: one for each of the two keys, or none when
        // EnterKeyNoBeep is set.
        int returns = 0;
        QObject::connect(edit, &QLineEdit::returnPressed, [&returns] { ++returns; });
        dlg.show();
        dlg.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClick(edit, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_TRUE(dlg.isVisible()) << int(c.style);
        EXPECT_EQ(dlg.result(), QDialog::Rejected) << int(c.style);
        EXPECT_TRUE(edit->hasFocus());
        EXPECT_EQ(returns, c.noBeep ? 0 : 2) << int(c.style);
    }
}

namespace {

// The two ways in which a whole text reaches the edit at once, rather than key by key.
enum class Road { Paste, Composition };

// Pastes through the clipboard, replacing its content, or sends an input method event that commits
// the text as an IME does. The caret must already be where the text is to go.
void putValue(TFenmorEdit* e, Road road, const QString& s)
{
    if (road == Road::Paste) {
        QApplication::clipboard()->setText(s);
        QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
    } else {
        QInputMethodEvent commit;
        commit.setCommitString(s);
        QApplication::sendEvent(e, &commit);
    }
}

} // namespace

TEST_F(FenmorForm, PasteAndCompositionTakeOneFigureOrNothing)
{
    struct Case {
        TEditStyle style;
        const char* format;
        int maxLength;
        const char* start;
        const char* put;
        const char* shown;
    };
    // The text put in is judged together with what is there. With a limit of 5, "456" behind "123"
    // would make six digits and changes nothing, while "45" makes 12,345. Blanks around a figure,
    // full-width digits and correct separators are accepted, and "1234.00" counts as whole;
    // "1,2,3" is no valid grouping. Fourteen digits pass, fifteen do not.
    const Case cases[] = {
        // Whole-yen amount field: a figure with decimals is not a whole number.
        {esNumericMinus, "#,##0", 0, "0", "12.5", "0"},
        {esNumericMinus, "#,##0", 0, "0", "1234.00", "1,234"},
        {esNumericMinus, "#,##0", 0, "0", "1,234,567", "1,234,567"},
        {esNumericMinus, "#,##0", 0, "0", "1,2,3", "0"},
        {esNumericMinus, "#,##0", 0, "0", " 2,500\n", "2,500"},
        {esNumericMinus, "#,##0", 0, "0", "１２，３４５", "12,345"},
        {esNumericMinus, "#,##0", 0, "0", "-500", "-500"},
        {esNumericMinus, "#,##0", 0, "0", "¥100", "0"},
        {esNumericMinus, "#,##0", 0, "12", "-5", "12"},     // a sign behind digits
        {esNumeric, "#,##0", 0, "0", "-5", "0"},            // no sign in this style
        {esNumericMinus, "#,##0", 0, "0", "12345678901234", "12,345,678,901,234"},
        {esNumericMinus, "#,##0", 0, "0", "123456789012345", "0"},   // past what an amount holds
        // A limit refuses the figure whole rather than keeping its first digits.
        {esNumericMinus, "#,##0", 5, "123", "456", "123"},
        {esNumericMinus, "#,##0", 5, "123", "45", "12,345"},
        // Decimals the field cannot show are refused, not cut away.
        {esFloat, "#,##0.00", 0, "0.00", "12.5", "12.50"},
        {esFloat, "#,##0.00", 0, "0.00", "12.345", "0.00"},
    };
    for (const Road road : {Road::Paste, Road::Composition}) {
        for (const auto& c : cases) {
            e->setEditStyle(c.style);
            e->setOutputFormat(QString::fromLatin1(c.format));
            e->setComma(true);
            // The same edit serves all cases, so each sets its limit before the start text; a
            // limit left from the case before could cut that text.
            e->setMaxLengthC(c.maxLength);
            e->setText(QString::fromUtf8(c.start));
            e->setCursorPosition(int(e->text().size()));
            putValue(e, road, QString::fromUtf8(c.put));
            EXPECT_EQ(e->text(), QString::fromUtf8(c.shown))
                << (road == Road::Paste ? "paste " : "composition ") << c.put << " into " << c.start;
        }
    }
}

TEST_F(FenmorForm, MinusOnZeroStartsANegativeFigure)
{
    struct Case { const char* start; const char* typed; const char* shown; double value; };
    // A lone minus is kept as the start of a figure and has the value 0. A second one removes it
    // and leaves the field empty, not at zero, so "--5" ends as 5.
    const Case cases[] = {
        {"0", "-", "-", 0},
        {"0", "-1234", "-1,234", -1234},
        {"0", "--", "", 0},             // typed again, the sign is taken back
        {"0", "--5", "5", 5},
        {"", "-7", "-7", -7},
        {"1,234", "-", "-1,234", -1234},
    };
    amountField();
    for (const auto& c : cases) {
        e->setText(QString::fromUtf8(c.start));
        e->setCursorPosition(int(e->text().size()));
        typeText(e, QString::fromUtf8(c.typed));
        EXPECT_EQ(e->text(), QString::fromUtf8(c.shown)) << c.start << " + " << c.typed;
        EXPECT_DOUBLE_EQ(e->NumericValue(), c.value) << c.start << " + " << c.typed;
    }
    // A full field has no room for the sign: the figure stays whole, never
    // cut to a wrong negative one; with room the sign comes and goes.
    e->setMaxLengthC(11);
    for (const auto& [digits, shown] : {std::pair{"12345678901", "12,345,678,901"}, {"1234567890", "-1,234,567,890"}}) {
        e->clear();
        typeText(e, QString::fromLatin1(digits));
        typeText(e, QStringLiteral("-"));
        EXPECT_EQ(e->text(), QString::fromLatin1(shown)) << digits;
    }
    e->setMaxLengthC(0);
}

TEST_F(FenmorForm, LimitCountsWhatTheUserTypes)
{
    struct Case { TEditStyle style; const char* format; int maxLength; const char* typed; const char* shown; };
    // Typed characters count, filled-in ones do not: "123456" stops after five digits and ".00" is
    // shown in addition. Without a limit the whole part still ends at 14 digits, and two decimals
    // may follow those.
    const Case cases[] = {
        // The ".00" the field adds while typing uses none of the limit.
        {esFloat, "#,##0.00", 5, "12.5", "12.50"},
        {esFloat, "#,##0.00", 5, "12.34", "12.34"},
        {esFloat, "#,##0.00", 5, "123456", "12,345.00"},
        {esFloat, "#,##0.00", 12, "1234567890123", "123,456,789,012.00"},
        // Past what an amount holds exactly, digits are refused even without a limit.
        {esNumericMinus, "#,##0", 0, "1234567890123456", "12,345,678,901,234"},
        {esNumericMinus, "#,##0", 0, "99999999999999", "99,999,999,999,999"},
        {esFloat, "#,##0.00", 0, "12345678901234.56", "12,345,678,901,234.56"},
    };
    for (const auto& c : cases) {
        e->setEditStyle(c.style);
        e->setOutputFormat(QString::fromLatin1(c.format));
        e->setComma(true);
        e->setMaxLengthC(c.maxLength);
        // Cleared after the limit is set, so that typing starts from the same state in each case.
        e->clear();
        typeText(e, QString::fromLatin1(c.typed));
        EXPECT_EQ(e->text(), QString::fromLatin1(c.shown)) << c.typed << " in " << c.maxLength;
    }
    // A zero key that would pass the digits an amount holds does nothing.
    amountField();
    e->setMaxLengthC(0);
    e->clear();
    // Twelve digits and three zeros would make 15, one more than the 14 allowed, so the key adds
    // none of them instead of as many as fit.
    typeText(e, QStringLiteral("123456789012."));
    EXPECT_EQ(e->text(), QStringLiteral("123,456,789,012"));
}
