/*
 * Pins down the edge behaviour of three value types: fixed-point money, date-times counted in
 * days, and an array with a free lower bound. Currency cases go from text to the raw integer,
 * which counts ten-thousandths, and back, then through rounding and checked arithmetic. Date cases
 * compare day numbers with Qt's dates, and the clock test switches the process's time zone for its
 * duration.
 */
#include "platform/core/Currency.h"
#include "platform/core/OffsetArray.h"
#include "platform/core/TDateTime.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <ctime>

#include <limits>

using platform::OffsetArray;
using platform::RoundMode;

TEST(Currency, ParsesAndPrints)
{
    struct Case { const char* in; int64_t raw; const char* out; };
    const Case cases[] = {
        {"0", 0, "0"},
        {"1234", 12340000, "1234"},
        {"1,234.5", 12345000, "1234.5"},
        {"-0.0001", -1, "-0.0001"},
        {"+12.34565", 123457, "12.3457"},   // fifth decimal rounds half away
        {"-12.34565", -123457, "-12.3457"},
        {" 7 ", 70000, "7"},
    };
    for (const auto& c : cases) {
        auto v = Currency::fromString(QString::fromUtf8(c.in));
        ASSERT_TRUE(v.has_value()) << c.in;
        EXPECT_EQ(v->raw(), c.raw) << c.in;
        EXPECT_EQ(v->toString(), QString::fromUtf8(c.out)) << c.in;
    }
    // The last one is well formed but has 20 digits, more than 64 bits can hold, so it too gives
    // no value.
    for (const char* bad : {"", "-", "1.2.3", "12a", "99999999999999999999"})
        EXPECT_FALSE(Currency::fromString(QString::fromUtf8(bad)).has_value()) << bad;
}

// Code 0 drops the fraction, 1 rounds halves away from zero, and 2 moves any fraction away from
// zero: 10.0001 gives 10, 10 and 11.
TEST(Currency, RoundsToWholeUnitsByMode)
{
    struct Case { const char* in; int code; int64_t out; };
    const Case cases[] = {
        {"10.5", 0, 10}, {"10.5", 1, 11}, {"10.5", 2, 11},
        {"10.4", 1, 10}, {"10.0001", 2, 11}, {"10.0001", 0, 10},
        {"-10.5", 0, -10}, {"-10.5", 1, -11}, {"-10.0001", 2, -11},
        {"-10.4999", 1, -10}, {"10", 2, 10},
    };
    for (const auto& c : cases) {
        const Currency v = *Currency::fromString(QString::fromUtf8(c.in));
        EXPECT_EQ(v.toInt(platform::roundModeFromCode(c.code)), c.out) << c.in << " mode " << c.code;
        EXPECT_EQ(v.rounded(platform::roundModeFromCode(c.code)), Currency::fromInt(c.out));
    }
    // Stored exactly as 12550 raw, so the half really is a half. As a double, 1.255 lies slightly
    // below and would round to 1.25.
    EXPECT_EQ(Currency::fromString(u"1.255")->rounded(RoundMode::HalfUp, 2).toString(), "1.26");
}

TEST(Currency, ArithmeticIsExactAndChecked)
{
    const Currency a = *Currency::fromString(u"1000.1");
    const Currency b = *Currency::fromString(u"0.08");
    // In raw units 10001000 times 800, divided by 10000, is 800080, which is 80.008.
    EXPECT_EQ((a * b).toString(), "80.008");
    EXPECT_EQ((Currency::fromInt(100) / 3).toString(), "33.3333");
    // The quotient -66.66666... rounds at the fourth decimal instead of being cut off there.
    EXPECT_EQ((Currency::fromInt(-200) / 3).toString(), "-66.6667");
    EXPECT_EQ((Currency::fromInt(1) / Currency::fromInt(8)).toString(), "0.125");
    EXPECT_THROW(Currency::fromInt(1) / 0, std::domain_error);

    const Currency max = Currency::fromRaw(std::numeric_limits<int64_t>::max());
    EXPECT_THROW(max + Currency::fromRaw(1), platform::CurrencyOverflow);
    // The smallest 64-bit value has no positive counterpart.
    EXPECT_THROW(Currency::fromRaw(std::numeric_limits<int64_t>::min()).abs(), platform::CurrencyOverflow);
    // Fits as a whole number, but scaling by 10000 exceeds the range about tenfold.
    EXPECT_THROW(Currency::fromInt(std::numeric_limits<int64_t>::max() / 1000), platform::CurrencyOverflow);
    EXPECT_THROW(Currency::fromDouble(1e300), platform::CurrencyOverflow);
    EXPECT_EQ(Currency::fromDouble(0.1 + 0.2).toString(), "0.3");
}

TEST(TDateTime, ConvertsAtTheEdges)
{
    // Day 0 is 30 December 1899; earlier dates are negative.
    EXPECT_EQ(TDateTime::encodeDate(1899, 12, 30).value(), 0.0);
    EXPECT_EQ(TDateTime::encodeDate(2024, 4, 1).value(), 45383.0);
    EXPECT_EQ(TDateTime::encodeDate(1868, 1, 25).value(), -11662.0);
    EXPECT_TRUE(TDateTime::encodeDate(2025, 2, 29).isNull());

    // The fraction is the share of the day: 0.75 of 24 hours is 18:00.
    const TDateTime dt(45383.75);
    EXPECT_EQ(dt.toQDate(), QDate(2024, 4, 1));
    EXPECT_EQ(dt.toQTime(), QTime(18, 0));
    EXPECT_EQ(dt.datePart().value(), 45383.0);
    EXPECT_EQ(TDateTime::fromQDateTime(QDateTime(QDate(2024, 4, 1), QTime(18, 0))), dt);
    EXPECT_EQ(TDateTime::encodeTime(6, 0, 0).value(), 0.25);
    EXPECT_TRUE(TDateTime::encodeTime(24, 0, 0).isNull());
    // A time a hair before midnight must not print as the same day's 00:00.
    EXPECT_EQ(TDateTime(45383.9999999999).toQDate(), QDate(2024, 4, 2));
}

// The clock reads the local wall time: nine hours ahead of UTC in Japan's
// zone (given in the POSIX form, which needs no zone files), to the second
// of what Qt's local time says.
TEST(TDateTime, NowIsTheLocalWallClock)
{
    const QByteArray saved = qgetenv("TZ");
    // Kept apart from the value because an unset variable and an empty one both read as empty, yet
    // must be restored differently.
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    // POSIX counts westward, so -9 means nine hours ahead of UTC.
    qputenv("TZ", "JST-9");
    tzset();
    const TDateTime utc = TDateTime::fromQDateTime(QDateTime::currentDateTimeUtc());
    const TDateTime local = TDateTime::fromQDateTime(QDateTime::currentDateTime());
    const TDateTime now = TDateTime::now();
    const TDateTime today = TDateTime::today();
    // The zone is put back before the first check, and tzset makes the C library take it up again.
    if (hadZone)
        qputenv("TZ", saved);
    else
        qunsetenv("TZ");
    tzset();
    constexpr double Second = 1.0 / 86400.0;
    EXPECT_NEAR(now.value(), local.value(), 2 * Second);
    EXPECT_NEAR(now.value() - utc.value(), 9.0 / 24.0, 2 * Second);
    EXPECT_EQ(today, now.datePart());
}

TEST(OffsetArray, ChecksItsBounds)
{
    OffsetArray<int, -32, 19> a;
    // Both bounds count: 19 + 32 + 1 = 52.
    EXPECT_EQ(a.Count, 52u);
    a[-32] = 1;
    a[19] = 2;
    EXPECT_EQ(a[-32] + a[19], 3);
    EXPECT_THROW(a[20], std::out_of_range);
    EXPECT_THROW(a[-33], std::out_of_range);
}
