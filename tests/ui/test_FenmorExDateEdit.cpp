/*
 * Tests the date and time edit at two levels. The first three tests call free functions directly:
 * they fill a TExDateInput with what the fields would hold, pass it to fnExDateCheck and compare
 * errors, focus, message and value, or they exercise the era list and the age calculation. The
 * DateEditForm tests drive a real TFenmorExDateEdit placed between two plain line edits, writing
 * through setters, key events and the clipboard and reading back fields, focus and value. Messages
 * are counted through the fixture's recorder, so a test can tell a silent correction from a
 * reported error.
 */
#include "ui/FenmorExDateEdit.h"

#include "common/uAccDateCmp.h"
#include "MessageRecorder.h"
#include "WaitUntil.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Gives midnight of the day, which matters for limits: a MaxDate built with d() lies before 23:59
// of the same day.
TDateTime d(int y, int m, int day) { return TDateTime::encodeDate(y, m, day); }
TDateTime dt(int y, int m, int day, int h, int n, int s = 0)
{
    return TDateTime::fromQDateTime(QDateTime(QDate(y, m, day), QTime(h, n, s)));
}

// Builds the state of a date-only entry. Eras has to be assigned before fnExDateEraItems reads it.
// Numbers runs year, month, day, hour, minute, second, so the last three slots stay null here.
TExDateInput dateInput(TFenmorExRekiSet gengo, const QString& era, const QString& y, const QString& m,
                       const QString& day)
{
    TExDateInput in;
    in.Gengo = gengo;
    in.Eras = GengoTable;
    in.GengoItems = fnExDateEraItems(gengo, in.Eras);
    in.GengoText = era;
    in.Numbers = {y, m, day, QString(), QString(), QString()};
    // A fixed clock keeps the results independent of the day on which the tests run.
    in.Now = dt(2024, 7, 15, 9, 30);
    return in;
}

const QString kSomeEmpty = QStringLiteral(u"空白の入力欄があります．\u3000\u3000");

} // namespace

TEST(FenmorExDateEdit, CheckOfTypedDates)
{
    struct Case {
        const char* name;
        TExDateInput in;
        TFenmorExDateEditErrors errors;
        TFenmorExDatePart focus;
        QString message;      // expected message start ("" for none)
        TDateTime value;
    };
    // Takes the input by value, lets f change that copy and returns it, so a row can adjust one
    // setting inside the table's initializer.
    auto with = [](TExDateInput in, auto f) { f(in); return in; };
    // Era years count from 1, so 令和 6 is 2018 + 6 = 2024 and 平成 31 is 1988 + 31 = 2019. A blank
    // era box is reported as derYearEmpty; with the month blank too, both errors are set but the
    // focus goes to the earlier part. A date outside the limits is no error: 1 January 2024 with a
    // minimum of 1 April 2024 becomes 1 April.
    const Case cases[] = {
        {"era year 6 of 令和", dateInput(rsWareki, "令和", "6", "4", "1"), {}, dpFirst, "", d(2024, 4, 1)},
        {"era year of 平成", dateInput(rsBoth, "平成", "31", "4", "30"), {}, dpFirst, "", d(2019, 4, 30)},
        {"Western year under rsBoth", dateInput(rsBoth, "西暦", "2024", "2", "29"), {}, dpFirst, "", d(2024, 2, 29)},
        {"day left blank", dateInput(rsBoth, "西暦", "2024", "4", ""), {derDayEmpty}, dpDay, kSomeEmpty, {}},
        {"era box and month blank", dateInput(rsWareki, "", "6", "", "1"), {derYearEmpty, derMonthEmpty}, dpGengo,
         kSomeEmpty, {}},
        {"year 3000 under rsBoth", dateInput(rsBoth, "西暦", "3000", "1", "1"), {derChangeGengo}, dpYear,
         QStringLiteral("2999年以降は"), {}},
        {"year 3000 under rsSeireki", dateInput(rsSeireki, "西暦", "3000", "1", "1"), {}, dpFirst, "",
         d(3000, 1, 1)},
        {"year 1872", dateInput(rsSeireki, "西暦", "1872", "12", "31"), {derBeforeBaseDate}, dpYear,
         QStringLiteral("1873年01月01日(明治6年01月01日)より前の日付は処理できません．\u3000\u3000"), {}},
        {"31 February", dateInput(rsBoth, "西暦", "2024", "2", "31"), {derDateError}, dpYear,
         QStringLiteral("日付が正しくありません（変換できません）．\u3000\u3000"), {}},
        {"era year 0", dateInput(rsWareki, "令和", "0", "4", "1"), {derDateError}, dpYear,
         QStringLiteral("日付が正しくありません"), {}},
        {"two-digit year", with(dateInput(rsSeireki, "西暦", "24", "5", "6"),
                                [](TExDateInput& i) { i.Yeardigit = yddigit2; }),
         {}, dpFirst, "", d(2024, 5, 6)},
        {"clamped to MinDate", with(dateInput(rsSeireki, "西暦", "2024", "1", "1"),
                                    [](TExDateInput& i) { i.MinDate = d(2024, 4, 1); }),
         {}, dpFirst, "", d(2024, 4, 1)},
        {"clamped to MaxDate", with(dateInput(rsSeireki, "西暦", "2026", "1", "1"),
                                    [](TExDateInput& i) { i.MaxDate = d(2025, 3, 31); }),
         {}, dpFirst, "", d(2025, 3, 31)},
        {"all blank accepted", dateInput(rsWareki, "", "", "", ""), {}, dpFirst, "", {}},
        {"all blank refused", with(dateInput(rsWareki, "", "", "", ""), [](TExDateInput& i) { i.CanEmpty = false; }),
         {derAllEmpty}, dpFirst, QStringLiteral(u"入力欄が全て空白です．\u3000\u3000"), {}},
    };
    for (const auto& c : cases) {
        const TExDateCheck r = fnExDateCheck(c.in);
        // The masks are compared whole, so an unexpected extra error fails the row just as a
        // missing one does.
        EXPECT_EQ(r.Errors.bits(), c.errors.bits()) << c.name;
        // Any string starts with the empty string, so a row that expects no message needs its own
        // test for emptiness.
        if (c.message.isEmpty())
            EXPECT_TRUE(r.Message.isEmpty()) << c.name << " " << r.Message.toStdString();
        else
            EXPECT_TRUE(r.Message.startsWith(c.message)) << c.name << " " << r.Message.toStdString();
        // The focus counts only for rows with errors, and the value only for rows that are neither
        // wrong nor empty. In the remaining rows dpFirst and {} are fillers that nothing compares.
        if (!c.errors.isEmpty()) {
            EXPECT_EQ(r.Focus, c.focus) << c.name;
        } else if (!r.Empty) {
            EXPECT_EQ(r.Value, c.value) << c.name;
        }
    }
    // The loop skips the value of an empty result, so the flag that marks an accepted blank entry
    // is asserted here.
    EXPECT_TRUE(fnExDateCheck(dateInput(rsWareki, "", "", "", "")).Empty);
}

TEST(FenmorExDateEdit, CheckOfTypedTimes)
{
    // Leaves the date slots empty, so the date in a result has to come from Now or from a limit
    // set afterwards.
    auto timeInput = [](TFenmorExDateEditStyle style, bool ampm, int ampmIndex, const char* h, const char* n,
                        const char* s) {
        TExDateInput in;
        in.Style = style;
        in.EditAmpm = ampm;
        in.AmpmIndex = ampmIndex;
        in.Numbers = {"", "", "", h, n, s};
        in.Now = dt(2024, 7, 15, 9, 30);
        return in;
    };
    const QString msg12 = QStringLiteral(u"時刻の入力可能な値は11時59分59秒までです．\u3000\u3000");
    const QString msg24 = QStringLiteral(u"時刻の入力可能な値は23時59分59秒までです．\u3000\u3000");
    // With 午前/午後 in use the hour runs from 0 to 11, so a typed 12 is refused at the hour field.
    TExDateCheck r = fnExDateCheck(timeInput(desHourMinuteSecond, true, 0, "12", "0", "0"));
    EXPECT_EQ(r.Message, msg12);
    EXPECT_EQ(r.Focus, dpHour);
    // A minute or a second above 59: the message of the mode, at the minute field.
    struct Case { bool ampm; int ampmIndex; const char* h; const char* n; const char* s; };
    for (const Case c : {Case{false, -1, "23", "60", "0"}, Case{false, -1, "23", "59", "60"},
                         Case{true, 1, "11", "0", "75"}}) {
        r = fnExDateCheck(timeInput(desHourMinuteSecond, c.ampm, c.ampmIndex, c.h, c.n, c.s));
        EXPECT_EQ(r.Message, c.ampm ? msg12 : msg24) << c.n << ":" << c.s;
        EXPECT_EQ(r.Focus, dpMinute) << c.n << ":" << c.s;
        EXPECT_EQ(r.Errors.bits(), TFenmorExDateEditErrors({derTimeError}).bits());
    }
    // Index -1 means that neither 午前 nor 午後 is chosen. 1:02:03 is a valid time otherwise, so this
    // is the sole error.
    r = fnExDateCheck(timeInput(desHourMinuteSecond, true, -1, "1", "2", "3"));
    EXPECT_EQ(r.Errors.bits(), TFenmorExDateEditErrors({derAMPMEmpty}).bits());
    EXPECT_EQ(r.Focus, dpAmpm);
    // 午後 adds twelve hours; a time-only value takes today's date, or MaxDate's.
    r = fnExDateCheck(timeInput(desHourMinuteSecond, true, 1, "3", "4", "5"));
    EXPECT_EQ(r.Value, dt(2024, 7, 15, 15, 4, 5));
    TExDateInput in = timeInput(desHourMinute, false, -1, "23", "59", "");
    // The date is taken from MaxDate although Now, in July 2024, lies earlier. The typed 23:59
    // then exceeds the midnight limit and the value is cut back to it.
    in.MaxDate = d(2025, 3, 31);
    EXPECT_EQ(fnExDateCheck(in).Value, d(2025, 3, 31));   // 23:59 of that day lies after MaxDate
    // The limit is inclusive: a time equal to MaxDate passes unchanged.
    in.MaxDate = dt(2025, 3, 31, 23, 59);
    EXPECT_EQ(fnExDateCheck(in).Value, dt(2025, 3, 31, 23, 59));
}

TEST(FenmorExDateEdit, EraListAndAge)
{
    const TGengoArray all = GengoTable;
    // Fatal, because the expected lists below spell out all five eras.
    ASSERT_EQ(all.size(), 5);
    auto names = [](const TGengoArray& a) {
        QStringList l;
        for (const auto& r : a)
            l << r.Name;
        return l.join(',');
    };
    // Newest era first; an unset bound leaves that side of the range open.
    EXPECT_EQ(names(fnExDateEraList(all, fnExDateUnset(), fnExDateUnset())), "令和,平成,昭和,大正,明治");
    EXPECT_EQ(names(fnExDateEraList(all, d(2020, 4, 1), d(2025, 3, 31))), "令和");
    // An era stays listed if it overlaps the range. 昭和 ended in January 1989, so a minimum in 1990
    // drops it and the older ones, while 平成 remains.
    EXPECT_EQ(names(fnExDateEraList(all, d(1990, 1, 1), fnExDateUnset())), "令和,平成");
    EXPECT_EQ(names(fnExDateEraList(all, fnExDateUnset(), d(1970, 1, 1))), "昭和,大正,明治");
    // rsBoth puts the Western calendar ahead of the eras, which is why index 0 selects it in the
    // widget tests.
    EXPECT_EQ(fnExDateEraItems(rsBoth, fnExDateEraList(all, d(2020, 4, 1), d(2025, 3, 31))),
              QStringList({"西暦", "令和"}));

    // Type 1 completes a year or month one day sooner than type 0: born on 15 May 1990, a person
    // is 34 years 0 months on 14 May 2024 under type 1, but 33 years 11 months under type 0. An
    // end date before the start is refused.
    struct Age { TDateTime a, b; int type; bool ok; int years, months; };
    const Age ages[] = {
        {d(1990, 5, 15), d(2024, 5, 14), 0, true, 33, 11},
        {d(1990, 5, 15), d(2024, 5, 14), 1, true, 34, 0},
        {d(2000, 3, 1), d(2024, 2, 29), 1, true, 24, 0},
        {d(2000, 3, 1), d(2024, 2, 29), 0, true, 23, 11},
        {d(2000, 1, 31), d(2024, 12, 31), 1, true, 24, 11},
        {d(2000, 1, 31), d(2025, 1, 30), 1, true, 25, 0},
        {d(2000, 1, 31), d(2025, 1, 30), 0, true, 24, 11},
        {d(2024, 5, 2), d(2024, 5, 1), 0, false, 0, 0},
    };
    for (const auto& a : ages) {
        // Starting from -1 shows that GetAge writes both outputs even when it returns false: the
        // last row expects 0 and 0.
        int y = -1, m = -1;
        EXPECT_EQ(GetAge(a.a, a.b, a.type, y, m), a.ok);
        EXPECT_EQ(y, a.years) << a.a.toQDate().toString().toStdString() << " type " << a.type;
        EXPECT_EQ(m, a.months) << a.a.toQDate().toString().toStdString() << " type " << a.type;
    }
}

// The window owns the three edits, and w is declared first because their initializers use it.
// Their creation order is also the tab order, so leaving the date edit forwards reaches after and
// leaving it backwards reaches before.
struct DateEditForm : ::testing::Test {
    std::unique_ptr<QWidget> w = std::make_unique<QWidget>();
    QLineEdit* before = new QLineEdit(w.get());
    TFenmorExDateEdit* e = new TFenmorExDateEdit(w.get());
    QLineEdit* after = new QLineEdit(w.get());
    MessageRecorder messages;

    void SetUp() override
    {
        auto* l = new QVBoxLayout(w.get());
        l->addWidget(before);
        l->addWidget(e);
        l->addWidget(after);
        e->SetGengoRec(GengoTable);
        w->show();
        w->activateWindow();
        // Focus checks need an active window; a fatal failure here keeps the test body from
        // running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    }
};

TEST_F(DateEditForm, WrittenValueReadsBackInTheEraCalendar)
{
    EXPECT_EQ(e->Gengo(), rsWareki);
    ASSERT_TRUE(e->setDateTime(d(2024, 4, 1)));
    EXPECT_EQ(e->GengoCombo()->currentText(), "令和");
    EXPECT_EQ(e->YearEdit()->text(), "6");
    EXPECT_EQ(e->MonthEdit()->text(), "4");
    EXPECT_EQ(e->DateTime(), d(2024, 4, 1));
    EXPECT_EQ(e->Year(), 2024);
    EXPECT_EQ(e->GengoYear(), 6);
    // Switching to Western years shows the same date anew.
    e->setGengo(rsBoth);
    EXPECT_EQ(e->GengoCombo()->itemText(0), "西暦");
    // rsBoth offers Western years but keeps the date shown in its era, so the year is still 6.
    EXPECT_EQ(e->YearEdit()->text(), "6");
    // Hiding the era box forces Western years, and the shown year is converted from 令和 6 to 2024
    // without changing the date.
    e->setEditGengo(false);
    EXPECT_EQ(e->Gengo(), rsSeireki);
    EXPECT_EQ(e->YearEdit()->text(), "2024");
    EXPECT_FALSE(e->GengoCombo()->isVisible());
    EXPECT_EQ(e->DateTime(), d(2024, 4, 1));
    EXPECT_EQ(messages.count(), 0);
}

TEST_F(DateEditForm, WritingZeroClearsEvenWithAMinimum)
{
    e->setMinDate(d(2024, 4, 1));
    e->setDateTime(d(2024, 1, 1));
    EXPECT_EQ(e->DateTime(), d(2024, 4, 1));         // clamped without a message
    // The zero value means "no date" and is exempt from the minimum; clamping it would make the
    // edit impossible to clear.
    e->setDateTime(TDateTime());
    EXPECT_TRUE(e->IsEmpty());
    EXPECT_EQ(e->YearEdit()->text(), "");
    EXPECT_EQ(e->DateTime(), TDateTime());
    // The same blank fields now count as an error: the read returns no value, where before it
    // returned the zero date.
    e->setCanEmpty(false);
    EXPECT_FALSE(e->DateTime().has_value());
    EXPECT_TRUE(e->ErrorKinds().contains(derAllEmpty));
    EXPECT_EQ(messages.count(), 1);
    EXPECT_TRUE(e->GengoCombo()->hasFocus());
    // Counted again to show that asking for ErrorKinds and the focus brings up no further message.
    EXPECT_EQ(messages.count(), 1);
}

TEST_F(DateEditForm, WrongEntryIsReportedThroughTheValue)
{
    e->setDateTime(d(2024, 4, 1));
    e->DayEdit()->clear();
    // Reading the value runs the check and may show a message, so it is read once and kept; a
    // second call would raise the count.
    const std::optional<TDateTime> v = e->DateTime();
    EXPECT_FALSE(v.has_value());
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().Text, kSomeEmpty);
    EXPECT_EQ(messages.last().Title, QStringLiteral("日付時刻入力"));  // the box carries the control's caption
    EXPECT_TRUE(e->DayEdit()->hasFocus());
    EXPECT_EQ(e->ErrorKinds().bits(), TFenmorExDateEditErrors({derDayEmpty}).bits());
    e->setDialogCaption(QStringLiteral("振替日付"));
    // The month itself holds a valid 4; the read fails because the whole entry is checked and the
    // day is still blank.
    EXPECT_FALSE(e->Month().has_value());           // reading a part checks as well
    EXPECT_EQ(messages.count(), 2);
    EXPECT_EQ(messages.last().Title, QStringLiteral("振替日付"));
    // The fields stay as the user left them; without DisplayError only the focus moves.
    EXPECT_EQ(e->MonthEdit()->text(), "4");
    e->setDisplayError(false);
    // Moves the focus out first, so that finding it in the day field afterwards proves the read
    // put it there.
    before->setFocus();
    EXPECT_FALSE(e->DateTime().has_value());
    EXPECT_EQ(messages.count(), 2);
    EXPECT_TRUE(e->DayEdit()->hasFocus());
}

TEST_F(DateEditForm, KeysFilterDigitsAndMoveThroughTheParts)
{
    e->YearEdit()->setFocus();
    QTest::keyClicks(e->YearEdit(), "6a-");
    EXPECT_EQ(e->YearEdit()->text(), "6");
    // Full-width digits are refused along with the letter; they are not converted to ASCII digits.
    QApplication::clipboard()->setText(QStringLiteral("１２x"));
    e->MonthEdit()->setFocus();
    QTest::keyClick(e->MonthEdit(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(e->MonthEdit()->text(), "");          // pasting passes the same filter
    QTest::keyClicks(e->MonthEdit(), "123");
    EXPECT_EQ(e->MonthEdit()->text(), "12");        // two digits at most
    QTest::keyClick(e->MonthEdit(), Qt::Key_Return);
    EXPECT_TRUE(e->DayEdit()->hasFocus());
    QTest::keyClicks(e->DayEdit(), "1");
    QTest::keyClick(e->DayEdit(), Qt::Key_Return);
    EXPECT_TRUE(after->hasFocus());
    // Tab leaves after the last part as Enter does; the keyboard is never held in the edit.
    e->DayEdit()->setFocus();
    QTest::keyClick(e->DayEdit(), Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
    e->GengoCombo()->setFocus();
    QTest::keyClick(e->GengoCombo(), Qt::Key_Delete);
    // Delete empties the era box, which the value read at the end of this test depends on.
    EXPECT_EQ(e->GengoCombo()->currentIndex(), -1);
    // Shift+Enter goes backwards, and from the era box, the first part, it leaves the edit.
    QTest::keyClick(e->GengoCombo(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_TRUE(before->hasFocus());
    // With an empty era box the newest era listed is taken.
    EXPECT_EQ(e->DateTime(), d(2024, 12, 1));
}

TEST_F(DateEditForm, ExitCheckRefocusesTheOffendingPart)
{
    e->setExitCheck(true);
    e->setGengo(rsBoth);
    // Selects 西暦, so 1872 is read as a Western year and falls before the base date of 1 January
    // 1873.
    e->GengoCombo()->setCurrentIndex(0);
    e->YearEdit()->setFocus();
    QTest::keyClicks(e->YearEdit(), "1872");
    e->MonthEdit()->setText("1");
    e->DayEdit()->setText("1");
    after->setFocus();
    // Waits because the message need not have appeared by the time setFocus returns; the exact
    // count is checked afterwards.
    ASSERT_TRUE(nvtest::waitUntil([&] { return messages.count() > 0; }));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("1873年01月01日")));
    EXPECT_TRUE(e->YearEdit()->hasFocus());
    EXPECT_TRUE(e->ErrorKinds().contains(derBeforeBaseDate));
}

TEST_F(DateEditForm, TimesAndTheTwoRowLayout)
{
    e->setEditStyle(desYearMonthDayHM);
    e->setEditAmpm(true);
    e->setDateTime(dt(2024, 4, 1, 22, 15));
    // 22:15 is split into 午後 and 22 - 12 = 10, and reading joins them again.
    EXPECT_EQ(e->AmpmCombo()->currentText(), "午後");
    EXPECT_EQ(e->HourEdit()->text(), "10");
    EXPECT_EQ(e->DateTime(), dt(2024, 4, 1, 22, 15));
    // Midnight shows 0 o'clock rather than keeping the previous time.
    e->setDateTime(d(2024, 4, 2));
    EXPECT_EQ(e->HourEdit()->text(), "0");
    EXPECT_EQ(e->AmpmCombo()->currentText(), "午前");
    EXPECT_EQ(e->DateTime(), d(2024, 4, 2));

    const int oneRow = e->height();
    EXPECT_EQ(oneRow, e->SingleHeight());
    EXPECT_GT(e->AmpmCombo()->x(), e->DayLabel()->geometry().right());
    // A negative width moves the time parts to a second row and its absolute value becomes the gap
    // between the rows: the time row starts at x = 0, one row height plus 4 down.
    e->setSpaceWidth(-4);
    EXPECT_EQ(e->height(), 2 * e->SingleHeight() + 4);
    EXPECT_EQ(e->AmpmCombo()->x(), 0);
    EXPECT_EQ(e->AmpmCombo()->y(), e->SingleHeight() + 4);
    EXPECT_FALSE(e->SecondEdit()->isVisible());
    // The wider row decides the width. right() is the last pixel inside a rectangle, hence the +
    // 1.
    EXPECT_EQ(e->width(), std::max(e->DayLabel()->geometry().right(), e->MinuteLabel()->geometry().right()) + 1);
}
