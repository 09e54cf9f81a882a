// The era table and the conversions between Gregorian and era dates.

#include "common/uAccDateCmp.h"
#include "platform/text/DelphiFormat.h"

#include <gtest/gtest.h>

namespace {

TDateTime D(int y, int m, int d)
{
    return TDateTime::encodeDate(y, m, d);
}

// Every test starts and ends with the built-in eras.
class Wareki : public ::testing::Test {
protected:
    // The era table is global and one test below replaces it, so it is reset on both sides to keep
    // the result independent of test order.
    void SetUp() override { SetGengoTable(); }
    void TearDown() override { SetGengoTable(); }
};

struct ToWarekiCase {
    TDateTime date;
    const char16_t* gengo;
    const char16_t* sign;
    int ee;
};

TEST_F(Wareki, DatesToEraDates)
{
    // The pairs sit on both sides of an era's first day, which already belongs to the new era. An
    // era year is the calendar year minus the era's first year plus one: 2019 - 1989 + 1 = 31 for
    // 平成, and 1867 - 1868 + 1 = 0 for the date before the oldest era.
    const ToWarekiCase cases[] = {
        {D(2019, 5, 1), u"令和", u"R", 1},
        {D(2019, 4, 30), u"平成", u"H", 31},
        {D(2019, 1, 1), u"平成", u"H", 31},
        {D(1989, 1, 8), u"平成", u"H", 1},
        {D(1989, 1, 7), u"昭和", u"S", 64},
        {D(1926, 12, 25), u"昭和", u"S", 1},
        {D(1926, 12, 24), u"大正", u"T", 15},
        {D(1912, 7, 30), u"大正", u"T", 1},
        {D(1912, 7, 29), u"明治", u"M", 45},
        {D(2024, 3, 5), u"令和", u"R", 6},
        // Before the oldest era but within a year of it: era year 1 or 0.
        {D(1868, 1, 1), u"明治", u"M", 1},
        {D(1867, 10, 1), u"明治", u"M", 0},
        // Earlier still: no era, the Gregorian year.
        {D(1866, 5, 1), u"", u"", 1866},
    };
    for (const ToWarekiCase& c : cases) {
        const TWarekiRec w = DateToWareki(c.date);
        EXPECT_EQ(w.Gengo, QString::fromUtf16(c.gengo)) << c.date.toQDate().toString().toStdString();
        EXPECT_EQ(w.GengoSign, QString::fromUtf16(c.sign));
        EXPECT_EQ(w.ee, c.ee) << c.date.toQDate().toString().toStdString();
        EXPECT_EQ(w.mm, c.date.month());
        EXPECT_EQ(w.dd, c.date.day());
    }
    // A default TDateTime is 1899-12-30. That day falls within 明治 but counts as "no date", so it
    // gets no era and keeps its Gregorian year.
    const TWarekiRec none = DateToWareki(TDateTime());
    EXPECT_TRUE(none.Gengo.isEmpty());
    EXPECT_EQ(none.ee, 1899);
}

TEST_F(Wareki, EraDatesToDates)
{
    // The initializers run era name, sign, era year, month, day. Either the name or the sign is
    // enough to find the era, as this line and the next show.
    EXPECT_EQ(WarekiToDate({QStringLiteral("平成"), QString(), 31, 4, 30}), D(2019, 4, 30));
    EXPECT_EQ(WarekiToDate({QString(), QStringLiteral("H"), 31, 4, 30}), D(2019, 4, 30));
    EXPECT_EQ(WarekiToDate({QStringLiteral("令和"), QStringLiteral("R"), 1, 5, 1}), D(2019, 5, 1));
    EXPECT_EQ(WarekiToDate({QStringLiteral("昭和"), QString(), 64, 1, 7}), D(1989, 1, 7));
    EXPECT_EQ(WarekiToDate({QString(), QStringLiteral("M"), 1, 9, 8}), D(1868, 9, 8));
    // An era year past the era's end still counts on from its first year.
    EXPECT_EQ(WarekiToDate({QStringLiteral("平成"), QString(), 32, 1, 1}), D(2020, 1, 1));

    // No date for an unknown era, era year 0, no era at all or an invalid day.
    EXPECT_TRUE(WarekiToDate({QStringLiteral("光文"), QStringLiteral("K"), 1, 1, 1}).isNull());
    EXPECT_TRUE(WarekiToDate({QStringLiteral("令和"), QString(), 0, 1, 1}).isNull());
    EXPECT_TRUE(WarekiToDate({QString(), QString(), 6, 1, 1}).isNull());
    // Era year 6 is 2024, a leap year, yet February 30 still gives the null date instead of
    // rolling over into March.
    EXPECT_TRUE(WarekiToDate({QStringLiteral("令和"), QString(), 6, 2, 30}).isNull());
    EXPECT_TRUE(WarekiToDate({QStringLiteral("令和"), QString(), 6, 13, 1}).isNull());
}

TEST_F(Wareki, RoundTripOverEveryDayOfTheEras)
{
    // Walks about 61,000 consecutive days, so each change of era and each leap day in the range is
    // crossed. The assertions end the test at the first bad day rather than reporting thousands.
    for (TDateTime d = D(1868, 9, 8); d <= D(2035, 12, 31); d = d.addDays(1)) {
        if (d.isNull())
            continue;  // 1899-12-30 is the value of "no date"
        const TWarekiRec w = DateToWareki(d);
        ASSERT_FALSE(w.Gengo.isEmpty()) << d.toQDate().toString(Qt::ISODate).toStdString();
        ASSERT_EQ(WarekiToDate(w), d) << d.toQDate().toString(Qt::ISODate).toStdString();
    }
}

TEST_F(Wareki, EraLists)
{
    // Kind 0 lists names and kind 1 lists signs, each entry closed by a carriage return. The list
    // runs from the newest era back to the one that contains the date, so 2000-01-01 gives 令和 and
    // 平成.
    EXPECT_EQ(GetGengoListOfDate(0, D(2000, 1, 1)), QStringLiteral("令和\r平成\r"));
    EXPECT_EQ(GetGengoListOfDate(1, D(2019, 5, 1)), QStringLiteral("R\r"));
    EXPECT_EQ(GetGengoListOfDate(1, D(2019, 4, 30)), QStringLiteral("R\rH\r"));
    EXPECT_EQ(GetGengoList(1), QStringLiteral("R\rH\rS\rT\rM\r"));
    EXPECT_EQ(GetGengoList(0), QStringLiteral("令和\r平成\r昭和\r大正\r明治\r"));
    // A date older than all the eras cuts nothing off, so the full list is returned.
    EXPECT_EQ(GetGengoListOfDate(0, D(1800, 1, 1)), GetGengoList(0));
    EXPECT_TRUE(GetGengoList(2).isEmpty());
}

TEST_F(Wareki, ReplacedTableIsKeptNewestFirst)
{
    // Rows as a database might deliver them: oldest first, one without its
    // first year filled in.
    TGengoArray rows;
    rows.append(MakeGengoRec(QStringLiteral("平成"), QStringLiteral("H"), D(1989, 1, 8)));
    // The last field, the era's first year, is left at 0 so that SetGengoTableRows has to derive
    // 2019 from the start date.
    TGengoRec reiwa{QStringLiteral("令和"), QStringLiteral("R"), D(2019, 5, 1), 0};
    rows.append(reiwa);
    SetGengoTableRows(rows);
    ASSERT_EQ(GengoTable.size(), 2);
    // The row added last is now first: the table was reordered by start date, newest on top.
    EXPECT_EQ(GengoTable[0].Name, QStringLiteral("令和"));
    EXPECT_EQ(GengoTable[0].YearOffSet, 2019);
    EXPECT_EQ(DateToWareki(D(2019, 4, 30)).ee, 31);
    // 昭和 is a built-in era, but the replacement holds two rows without it, so the new table was
    // not merged with the old one.
    EXPECT_TRUE(WarekiToDate({QStringLiteral("昭和"), QString(), 50, 1, 1}).isNull());

    SetGengoTableRows({});  // nothing read: the table stays
    EXPECT_EQ(GengoTable.size(), 2);
}

TEST_F(Wareki, FormatterEraTokensUseTheTable)
{
    // The platform formatter is called directly here, without the era conversions tested above,
    // and has to agree with them: 2024 - 2019 + 1 = 6.
    EXPECT_EQ(platform::FormatDateTime(u"gg", D(2024, 3, 5)), QStringLiteral("令和"));
    EXPECT_EQ(platform::FormatDateTime(u"gg", D(1989, 1, 7)), QStringLiteral("昭和"));
    EXPECT_EQ(platform::FormatDateTime(u"e", D(2024, 3, 5)), QStringLiteral("6"));
}

TEST(DateCmpFormat, FormatUnderOtherSettings)
{
    // Adds 13:45 as a fraction of a day, 825 minutes out of 1440.
    const TDateTime t(D(2024, 3, 5).value() + (13 * 60 + 45) / 1440.0);
    // The separators differ from the characters used in the patterns on purpose. A "/" or ":" in a
    // pattern is a placeholder for the set separator, also inside ShortDateFormat and
    // LongTimeFormat.
    TFormatSettings fs;
    fs.DateSeparator = u'-';
    fs.TimeSeparator = u'.';
    fs.ShortDateFormat = QStringLiteral("yyyy/MM/dd");
    fs.LongTimeFormat = QStringLiteral("hh:nn:ss");
    EXPECT_EQ(FormatDateTimeFS(QStringLiteral("yyyy/mm/dd"), fs, t), QStringLiteral("2024-03-05"));
    EXPECT_EQ(FormatDateTimeFS(QStringLiteral("hh:nn"), fs, t), QStringLiteral("13.45"));
    // "ddddd" expands to ShortDateFormat, and "c" below joins that with LongTimeFormat, so the
    // slashes and colons in both settings are replaced too.
    EXPECT_EQ(FormatDateTimeFS(QStringLiteral("ddddd"), fs, t), QStringLiteral("2024-03-05"));
    EXPECT_EQ(FormatDateTimeFS(QStringLiteral("c"), fs, t), QStringLiteral("2024-03-05 13.45.00"));
    // Quoting makes the slash literal, so it stays "/" although the date separator is "-".
    EXPECT_EQ(FormatDateTimeFS(QStringLiteral("yyyy'/'mm"), fs, t), QStringLiteral("2024/03"));
    // The am/pm token switches the hour to the twelve-hour clock, turning 13 into 1.
    EXPECT_EQ(FormatDateTimeFS(QStringLiteral("h:nn am/pm"), fs, t), QStringLiteral("1.45 pm"));
}

} // namespace
