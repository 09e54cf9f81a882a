// Closing-day arithmetic and the mapping of dates to period numbers.

#include "common/uAccDateCmp.h"

#include <gtest/gtest.h>

namespace {

TDateTime D(int y, int m, int d)
{
    return TDateTime::encodeDate(y, m, d);
}

// The ISO form includes the time of day, so a failure message also shows a date that differs in
// its time alone.
QString show(TDateTime t)
{
    return t.toQDateTime().toString(Qt::ISODate);
}

// The date is first moved to the closing day that ends its month, then n months on or back. A
// closing of 99 stands for the last day of the month.
struct SimeCase {
    int n;
    int closing;
    TDateTime date;
    TDateTime expected;
};

TEST(DateCmp, ClosingDates)
{
    // For {2, 20, 2024-01-31}, the 31st is past the 20th, so the month closes on February 20, and
    // two months on is April 20. With 99, January 31 plus one month gives the end of February, 28
    // or 29.
    const SimeCase cases[] = {
        {0, 20, D(2024, 3, 21), D(2024, 4, 20)},
        {0, 20, D(2024, 3, 20), D(2024, 3, 20)},
        {0, 20, D(2024, 3, 1), D(2024, 3, 20)},
        {0, 20, D(2024, 12, 25), D(2025, 1, 20)},  // across the year end
        {-1, 20, D(2024, 3, 25), D(2024, 3, 20)},
        {2, 20, D(2024, 1, 31), D(2024, 4, 20)},
        {0, 99, D(2024, 2, 10), D(2024, 2, 29)},   // leap February
        {0, 99, D(2023, 2, 10), D(2023, 2, 28)},
        {1, 99, D(2023, 1, 31), D(2023, 2, 28)},
        {1, 99, D(2024, 1, 31), D(2024, 2, 29)},
        {-1, 99, D(2024, 3, 31), D(2024, 2, 29)},
        {0, 28, D(2024, 2, 29), D(2024, 3, 28)},
        {0, 1, D(2024, 5, 1), D(2024, 5, 1)},
        {0, 1, D(2024, 5, 2), D(2024, 6, 1)},
        // Not a closing day: the date comes back unchanged.
        {0, 30, D(2024, 3, 21), D(2024, 3, 21)},
        {3, 0, D(2024, 3, 21), D(2024, 3, 21)},
        {1, 29, D(2024, 1, 31), D(2024, 1, 31)},
    };
    for (const SimeCase& c : cases)
        EXPECT_EQ(fnGetSimeDate(c.n, c.closing, c.date), c.expected)
            << c.n << " " << c.closing << " " << show(c.date).toStdString() << " -> "
            << show(fnGetSimeDate(c.n, c.closing, c.date)).toStdString();
}

TEST(DateCmp, IncMonthClampsAndKeepsTime)
{
    // A day the target month lacks becomes that month's last day and does not run over into the
    // next month.
    EXPECT_EQ(fnIncMonth(1, D(2024, 1, 31)), D(2024, 2, 29));
    EXPECT_EQ(fnIncMonth(-1, D(2024, 3, 31)), D(2024, 2, 29));
    EXPECT_EQ(fnIncMonth(1, D(2023, 1, 31)), D(2023, 2, 28));
    EXPECT_EQ(fnIncMonth(12, D(2024, 2, 29)), D(2025, 2, 28));
    EXPECT_EQ(fnIncMonth(-13, D(2024, 1, 15)), D(2022, 12, 15));
    // The fraction of the value is the time of day, so 0.5 is noon. It must survive even when the
    // day is clamped from 31 to 29.
    const TDateTime noon(D(2024, 1, 31).value() + 0.5);
    EXPECT_DOUBLE_EQ(fnIncMonth(1, noon).value(), D(2024, 2, 29).value() + 0.5);
    EXPECT_EQ(fnIncDay(-1, D(2024, 3, 1)), D(2024, 2, 29));
    EXPECT_EQ(fnGetDay(D(2024, 2, 29)), 29);
}

TEST(DateCmp, LeapYears)
{
    EXPECT_TRUE(fnIsLeapYear(2024));
    EXPECT_TRUE(fnIsLeapYear(2000));
    EXPECT_FALSE(fnIsLeapYear(1900));
    EXPECT_FALSE(fnIsLeapYear(2023));
    // 0, -4 and 10000 would pass the divisibility rule, yet they give false, so the range of years
    // is limited as well.
    EXPECT_FALSE(fnIsLeapYear(0));
    EXPECT_FALSE(fnIsLeapYear(-4));
    EXPECT_FALSE(fnIsLeapYear(10000));
}

TEST(DateCmp, MonthIndexMappings)
{
    // After every three months one number is left out for the settlement period: 4, 8, 12 and 16.
    // The number for month index i is therefore i + i / 3 + 1, so index 3 gives 5 and index 11
    // gives 15. The second table is one lower throughout.
    const int kikanNo[] = {1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15};
    const int kikanIdx[] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(fnTukiIdxToKikanNo(i), kikanNo[i]) << i;
        EXPECT_EQ(fnTukiToKikanIdx(i + 1), kikanIdx[i]) << i + 1;
    }
    EXPECT_EQ(fnTukiIdxToKikanNo(-1), -1);
    EXPECT_EQ(fnTukiIdxToKikanNo(12), -1);
    // Here a month out of range gives 0, which is also the result for month 1, whereas the
    // function above reports -1.
    EXPECT_EQ(fnTukiToKikanIdx(0), 0);
    EXPECT_EQ(fnTukiToKikanIdx(13), 0);
}

struct KikanCase {
    int settlement;
    TDateTime date;
    int expected;
};

TEST(DateCmp, PeriodNumbersClosingDay99)
{
    // a and b are the first and last day of the fiscal year. With settlement 1, any day in the
    // last month of a quarter gets the number after its own: June 15 is in month 3 and gives 4.
    // July does not end a quarter, so it stays 5.
    const TDateTime a = D(2024, 4, 1), b = D(2025, 3, 31);
    const KikanCase cases[] = {
        {0, D(2024, 4, 1), 1},    {0, D(2024, 6, 15), 3},   {1, D(2024, 6, 30), 4},
        {1, D(2024, 6, 15), 4},   {0, D(2024, 6, 30), 3},   {0, D(2024, 7, 1), 5},
        {1, D(2024, 7, 1), 5},    {1, D(2024, 9, 30), 8},   {1, D(2024, 12, 31), 12},
        {0, D(2025, 1, 5), 13},   {0, D(2025, 3, 31), 15},  {1, D(2025, 3, 31), 16},
        {1, D(2025, 3, 30), 16},  {0, D(2024, 3, 31), -1},  {1, D(2024, 3, 31), -1},
        {0, D(2025, 5, 10), 15},  // after the fiscal end: the last month
        {2, D(2024, 6, 30), 3},   // a settlement flag other than 1 counts as 0
        {1, TDateTime(D(2025, 3, 31).value() + 0.25), 16},
    };
    for (const KikanCase& c : cases)
        EXPECT_EQ(fnGetKikanNo(99, c.settlement, a, b, c.date), c.expected)
            << c.settlement << " " << show(c.date).toStdString();
}

TEST(DateCmp, PeriodNumbersClosingDay20)
{
    // The fiscal year of months closing on the 20th: 2024-03-21 .. 2025-03-20.
    const TDateTime a = D(2024, 3, 21), b = D(2025, 3, 20);
    // June 20 still belongs to the third month, May 21 to June 20, and gives 4 with the flag set.
    // June 21 opens the fourth month and gives 5 despite the flag.
    const KikanCase cases[] = {
        {0, D(2024, 3, 21), 1},  {0, D(2024, 4, 20), 1},  {0, D(2024, 4, 21), 2},
        {1, D(2024, 6, 20), 4},  {1, D(2024, 6, 21), 5},  {0, D(2024, 12, 20), 11},
        {0, D(2024, 12, 21), 13}, {0, D(2025, 3, 20), 15}, {1, D(2025, 3, 20), 16},
        {0, D(2024, 3, 20), -1},
    };
    for (const KikanCase& c : cases)
        EXPECT_EQ(fnGetKikanNo(20, c.settlement, a, b, c.date), c.expected)
            << c.settlement << " " << show(c.date).toStdString();
    // fnGetTukisu counts from 0 and fnGetTukiNo from 1. fnGetTukiNo gets no end date, so it gives
    // -1 once twelve months from the start are over.
    EXPECT_EQ(fnGetTukisu(20, a, D(2024, 4, 20)), 0);
    EXPECT_EQ(fnGetTukisu(20, a, D(2025, 3, 20)), 11);
    EXPECT_EQ(fnGetTukiNo(20, a, D(2024, 4, 21)), 2);
    EXPECT_EQ(fnGetTukiNo(20, a, D(2025, 3, 21)), -1);
    EXPECT_EQ(fnGetKikanNoOfDate(20, a, D(2024, 9, 25)), 9);
}

TEST(DateCmp, OrdinaryPeriodsOverAWholeYear)
{
    const TDateTime a = D(2024, 4, 1);
    EXPECT_EQ(fnGetTukiNo(99, a, D(2024, 4, 1)), 1);
    EXPECT_EQ(fnGetTukiNo(99, a, D(2025, 3, 31)), 12);
    EXPECT_EQ(fnGetTukiNo(99, a, D(2025, 4, 1)), -1);
    EXPECT_EQ(fnGetTukiNo(99, a, D(2024, 3, 31)), -1);
    EXPECT_EQ(fnGetKikanNoOfDate(99, a, D(2024, 7, 1)), 5);
    EXPECT_EQ(fnGetKikanNoOfDate(99, a, D(2024, 10, 1)), 9);
    EXPECT_EQ(fnGetKikanNoOfDate(99, a, D(2025, 1, 1)), 13);
    EXPECT_EQ(fnGetKikanNoOfDate(99, a, D(2025, 4, 1)), -1);
    for (int closing : {20, 99}) {
        // Walks the year day by day: without a settlement flag no day may fall on a multiple of 4.
        // A result of -1 passes this check too, as -1 % 4 is -1.
        for (TDateTime d = a; d <= D(2025, 3, 31); d = d.addDays(1)) {
            const int k = fnGetKikanNoOfDate(closing, a, d);
            EXPECT_TRUE(k % 4 != 0) << closing << " " << show(d).toStdString() << " " << k;
            if (closing == 99) {
                // Both ways to the number must agree; the - 1 turns the month number from 1 into
                // an index from 0.
                EXPECT_EQ(k, fnTukiIdxToKikanNo(fnGetTukiNo(99, a, d) - 1));
            }
        }
    }
}

} // namespace
