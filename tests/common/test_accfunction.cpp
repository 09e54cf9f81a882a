// Fitting, trimming and splitting texts, conversions, rounding amounts to
// whole units, the balance sort and the computer's name.

#include "common/uAccFunction.h"
#include "common/uAccError.h"
#include "ScopedRestore.h"

#include <QRandomGenerator>
#include <QSysInfo>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace {

const QString Pair = QStringLiteral("𠮷");           // one code point, two units
const QString Hi = QString(QChar(0xD842));           // a lone high surrogate
const QString Lo = QString(QChar(0xDFB7));           // a lone low surrogate
const QString ZSpace = QString(QChar(0x3000));       // full-width space

// The meaning of n depends on the test using it: code points in FitToCodePoints, display columns
// in FitToDisplayWidth. The trim flag is passed straight on as the third argument.
struct FitCase {
    QString text;
    int n;
    bool trim;
    QString expected;
};

TEST(AccFunction, FitToCodePoints)
{
    // Without trim the result is padded on the right up to n code points, and with trim it is left
    // short. A surrogate pair counts once, so 2 code points of "a𠮷c" are three UTF-16 units. A
    // dropped lone high surrogate uses up none of the count: "a", Hi, "b" cut to 2 still reaches
    // "b". The 600 row shows that this padding is not bound by the 510 limit of fnSpace.
    const FitCase left[] = {
        {QStringLiteral("ab"), 4, false, QStringLiteral("ab  ")},
        {QStringLiteral("ab"), 4, true, QStringLiteral("ab")},
        {QStringLiteral("a") + Pair + QStringLiteral("c"), 2, false, QStringLiteral("a") + Pair},
        {Pair + Pair, 1, false, Pair},
        {ZSpace + QStringLiteral("a") + ZSpace, 4, false, ZSpace + QStringLiteral("a") + ZSpace + QStringLiteral(" ")},
        {ZSpace + QStringLiteral("a"), 3, true, ZSpace + QStringLiteral("a")},  // trim keeps U+3000
        {QStringLiteral("abc"), 0, false, QString()},
        {QStringLiteral("abc"), -2, false, QString()},
        {QStringLiteral("a") + Hi + QStringLiteral("b"), 2, false, QStringLiteral("ab")},  // lone high dropped
        {Lo + QStringLiteral("ab"), 2, false, Lo + QStringLiteral("a")},                   // lone low stands alone
        {QStringLiteral("x"), 600, false, QStringLiteral("x") + QString(599, u' ')},
    };
    for (const FitCase& c : left)
        EXPECT_EQ(fnLeftStr(c.text, c.n, c.trim), c.expected) << c.text.toStdString() << " " << c.n;

    // Here the end of the text is kept and the padding goes in front. A lone high surrogate at the
    // end is kept and counted, unlike the one in the left table.
    const FitCase right[] = {
        {QStringLiteral("abcdef"), 3, false, QStringLiteral("def")},
        {QStringLiteral("ab"), 4, false, QStringLiteral("  ab")},
        {QStringLiteral("ab"), 4, true, QStringLiteral("ab")},
        {QStringLiteral("a") + Pair + QStringLiteral("c"), 2, false, Pair + QStringLiteral("c")},
        {Pair, 2, false, QStringLiteral(" ") + Pair},
        {QStringLiteral("ab") + Hi, 2, false, QStringLiteral("b") + Hi},  // lone high stands alone
        {QStringLiteral("abc"), 0, false, QString()},
    };
    for (const FitCase& c : right)
        EXPECT_EQ(fnRightStr(c.text, c.n, c.trim), c.expected) << c.text.toStdString() << " " << c.n;

    // Tabs and line ends go from both ends along with the spaces, while the spaces between words
    // stay.
    EXPECT_EQ(fnTrimStr(QStringLiteral("\t a b \r\n")), QStringLiteral("a b"));
    EXPECT_EQ(fnTrimStr(Pair + QStringLiteral(" ")), Pair);
}

TEST(AccFunction, FitToDisplayWidth)
{
    // A wide character that would pass the limit is left out whole: three kanji need 6 columns, so
    // a limit of 5 keeps two of them. The result is then 4 columns wide and the missing column is
    // not filled, although "ab" cut to 4 is padded.
    const FitCase left[] = {
        {QStringLiteral("漢字仮"), 5, false, QStringLiteral("漢字")},
        {QStringLiteral("ab"), 4, false, QStringLiteral("ab  ")},
        {QStringLiteral("ｱa漢"), 4, false, QStringLiteral("ｱa漢")},
        {QStringLiteral("a") + Pair + QStringLiteral("b"), 2, false, QStringLiteral("a")},
        {QStringLiteral("a") + Pair + QStringLiteral("b"), 3, false, QStringLiteral("a") + Pair},
        {QStringLiteral("漢"), 3, true, QStringLiteral("漢")},
        {QStringLiteral("ab"), 0, false, QString()},
    };
    for (const FitCase& c : left)
        EXPECT_EQ(fnLeftStrWidth(c.text, c.n, c.trim), c.expected) << c.text.toStdString() << " " << c.n;

    // Columns are counted from the end: "c漢字" is 1 + 2 + 2 = 5, and a limit of 3 has room for only
    // one kanji. Nothing is padded on this side, as the last row shows.
    const FitCase right[] = {
        {QStringLiteral("abc漢字"), 5, false, QStringLiteral("c漢字")},
        {QStringLiteral("abc漢字"), 3, false, QStringLiteral("字")},
        {QStringLiteral("a") + Pair, 2, false, Pair},
        {QStringLiteral(" ab"), 3, true, QStringLiteral("ab")},
        {QStringLiteral("ab"), 0, false, QString()},
        {QStringLiteral("ab"), 10, false, QStringLiteral("ab")},  // wider than the text: all of it
    };
    for (const FitCase& c : right)
        EXPECT_EQ(fnRightStrWidth(c.text, c.n, c.trim), c.expected) << c.text.toStdString() << " " << c.n;

    // Dropping a known width from the left, as the callers do.
    const QString line = QString(22, u'-') + QStringLiteral("合計");
    // The line is 22 + 4 = 26 columns wide, so asking for 26 - 22 = 4 columns from the right
    // leaves the two kanji.
    EXPECT_EQ(fnRightStrWidth(line, fnTextWidth(line) - 22, true), QStringLiteral("合計"));
}

TEST(AccFunction, Widths)
{
    EXPECT_EQ(fnTextWidth(QStringLiteral("ｱa漢")), 4);
    EXPECT_EQ(fnTextWidth(Pair), 2);
    EXPECT_EQ(fnTextWidth(QString()), 0);
    // The width is given per UTF-16 unit, with values on both sides of each limit. Space to tilde
    // and the half-width kana 0xFF61 to 0xFF9F take one column. A high surrogate takes 2 and a low
    // one 0, so adding up the units of a pair gives 2 and not 4.
    const std::pair<char16_t, int> units[] = {
        {u' ', 1}, {u'~', 1}, {u'\t', 2}, {0x7F, 2}, {0xA5, 2}, {0xFF61, 1},
        {0xFF9F, 1}, {0xFF60, 2}, {0xFFA0, 2}, {0x3000, 2}, {0xD842, 2}, {0xDFB7, 0},
    };
    for (const auto& [u, w] : units)
        EXPECT_EQ(fnCharWidth(QChar(u)), w) << int(u);
}

TEST(AccFunction, SpacesAndSlices)
{
    // Both the ordinary and the full-width space are stripped from the ends, but a tab is not a
    // space here and stops the trimming.
    EXPECT_EQ(fnTrimSpace(ZSpace + QStringLiteral(" \ta ") + ZSpace), QStringLiteral("\ta"));
    EXPECT_EQ(fnTrimSpace(ZSpace + ZSpace), QString());
    EXPECT_EQ(fnDelSpace(QStringLiteral(" a b") + ZSpace + QStringLiteral("c\t")), QStringLiteral("abc\t"));
    EXPECT_EQ(fnSpace(510), QString(510, u' '));
    // Above 510 the result is empty, not cut to 510, so a caller asking for more gets no padding
    // at all.
    EXPECT_TRUE(fnSpace(511).isEmpty());
    EXPECT_TRUE(fnSpace(0).isEmpty());
    EXPECT_TRUE(fnSpace(-1).isEmpty());
    const QString s = QStringLiteral("abcdef");
    // The two numbers are the first and last position, counted from 1 and both included: 3 to 4 of
    // "abcdef" is "cd". An end beyond the text is clipped, a start of 0 acts like 1, and an end
    // before the start gives an empty text.
    EXPECT_EQ(fnMidStr(s, 3, 4), QStringLiteral("cd"));
    EXPECT_EQ(fnMidStr(s, 5, 9), QStringLiteral("ef"));
    EXPECT_EQ(fnMidStr(s, 4, 3), QString());
    EXPECT_EQ(fnMidStr(s, 0, 2), QStringLiteral("ab"));
    EXPECT_EQ(fnMidStr(s, 7, 9), QString());
}

TEST(AccFunction, Splitting)
{
    QString items[5];
    // The return value is the index of the last item, not the number of items: three items give 2.
    // An empty item between two separators keeps its own slot.
    EXPECT_EQ(fnSplitText(QStringLiteral("a,,b"), QStringLiteral(","), items), 2);
    EXPECT_EQ(items[0], QStringLiteral("a"));
    EXPECT_EQ(items[1], QString());
    EXPECT_EQ(items[2], QStringLiteral("b"));

    QString one[3] = {QStringLiteral("old"), QStringLiteral("old"), QStringLiteral("old")};
    // The text ends at "//", so neither "y" nor the separator after it is seen. Slots after the
    // last item are not written and keep what they held.
    EXPECT_EQ(fnSplitText(QStringLiteral("x//y,z"), QStringLiteral(","), one), 0);
    EXPECT_EQ(one[0], QStringLiteral("x"));
    EXPECT_EQ(one[1], QStringLiteral("old"));
    // An empty text also returns 0, the same as a text with one item. The two differ only in that
    // nothing is written here.
    EXPECT_EQ(fnSplitText(QString(), QStringLiteral(","), one), 0);
    EXPECT_EQ(one[0], QStringLiteral("x"));  // untouched
    EXPECT_EQ(fnSplitText(QStringLiteral("a,"), QStringLiteral(","), one), 1);
    EXPECT_EQ(one[1], QString());
    // A longer separator leaves its remaining characters on the next item.
    EXPECT_EQ(fnSplitText(QStringLiteral("a;;b"), QStringLiteral(";;"), one), 1);
    EXPECT_EQ(one[1], QStringLiteral(";b"));
    EXPECT_EQ(fnSplitText(QStringLiteral("a,b"), QString(), one), 0);
    EXPECT_EQ(one[0], QStringLiteral("a,b"));
    // Four items do not fit into three slots, and this is reported by an exception instead of a
    // shortened result.
    EXPECT_THROW(fnSplitText(QStringLiteral("1,2,3,4"), QStringLiteral(","), one), std::out_of_range);

    QString item = QStringLiteral("stale");
    // The index counts from 0. The two leading backslashes produce two empty items, which puts the
    // server name at index 2.
    fnGetSplitItem(QStringLiteral("\\\\server\\share"), QStringLiteral("\\"), 2, item);
    EXPECT_EQ(item, QStringLiteral("server"));
    fnGetSplitItem(QStringLiteral("a, b\t,c"), QStringLiteral(","), 1, item);
    EXPECT_EQ(item, QStringLiteral("b"));
    // An index past the last item gives an empty text, so the value left from the call before
    // cannot pass for a result.
    fnGetSplitItem(QStringLiteral("a,b"), QStringLiteral(","), 2, item);
    EXPECT_EQ(item, QString());
    fnGetSplitItem(QString(), QStringLiteral(","), 0, item);
    EXPECT_EQ(item, QString());
    // 101 commas make 102 items. The call throws although only item 0 is wanted, so the limit
    // applies to the whole text and not to the index.
    EXPECT_THROW(fnGetSplitItem(QString(101, u','), QStringLiteral(","), 0, item), std::out_of_range);
}

TEST(AccFunction, LeadUnits)
{
    EXPECT_TRUE(fnIsLeadChar(QChar(0x81)));
    EXPECT_TRUE(fnIsLeadChar(QChar(0xFC)));
    EXPECT_FALSE(fnIsLeadChar(QChar(0xA0)));
    EXPECT_TRUE(fnIsLeadChar(QChar(0xD842)));
    EXPECT_FALSE(fnIsLeadChar(QChar(0xDFB7)));
    const QString t = QStringLiteral("a") + Pair + QStringLiteral("b");
    // Positions count UTF-16 units from 1. In "a𠮷b" position 2 is the high surrogate and position
    // 3 the low one, so only 2 is a lead.
    EXPECT_FALSE(fnIsLeadCharPos(t, 1));
    EXPECT_TRUE(fnIsLeadCharPos(t, 2));
    EXPECT_FALSE(fnIsLeadCharPos(t, 3));
    EXPECT_FALSE(fnIsLeadCharPos(t, 4));
    EXPECT_FALSE(fnIsLeadCharPos(QString(), 1));
    EXPECT_TRUE(fnIsLeadCharPos(QStringLiteral("a") + Hi, 99));  // whole text walked
}

TEST(AccFunction, Conversions)
{
    EXPECT_EQ(fnBoolToInt(true), 1);
    EXPECT_FALSE(fnIntToBool(0));
    EXPECT_TRUE(fnIntToBool(-3));
    EXPECT_EQ(fnBoolToStr2(false), QStringLiteral("FALSE"));
    // Just the word FALSE, in any mix of case, counts as false. An empty text and even "0" count
    // as true.
    EXPECT_FALSE(fnStrNotFalse(QStringLiteral("false")));
    EXPECT_FALSE(fnStrNotFalse(QStringLiteral("FaLsE")));
    EXPECT_TRUE(fnStrNotFalse(QString()));
    EXPECT_TRUE(fnStrNotFalse(QStringLiteral("0")));

    // Halves go to the even neighbour, so 2.5 becomes 2 but 3.5 becomes 4. Values outside the int
    // range, NaN and infinity give 0, while both ends of the range still convert. The lowest int
    // is written as a subtraction because 2147483648 does not fit an int.
    const std::pair<double, int> rounds[] = {
        {2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {2.4, 2}, {3.0e9, 0}, {-3.0e9, 0},
        {2147483647.0, 2147483647}, {-2147483648.0, -2147483647 - 1},
        {std::numeric_limits<double>::quiet_NaN(), 0}, {std::numeric_limits<double>::infinity(), 0},
    };
    for (const auto& [v, r] : rounds)
        EXPECT_EQ(fnRoundToInt(v), r) << v;

    // The raw value counts ten-thousandths, so 1234.5 is 12345000 and -0.0001 is -1. INT64_MAX is
    // therefore the largest amount, and one more ten-thousandth is in the refused list below.
    EXPECT_EQ(fnStrToCurrDef(QStringLiteral("1234.5")), Currency::fromRaw(12345000));
    EXPECT_EQ(fnStrToCurrDef(QStringLiteral("-0.0001")), Currency::fromRaw(-1));
    EXPECT_EQ(fnStrToCurrDef(QStringLiteral(" 922337203685477.5807 ")), Currency::fromRaw(INT64_MAX));
    EXPECT_EQ(fnStrToCurrDef(QString()), Currency());
    EXPECT_EQ(fnStrToCurrDef(QStringLiteral(" ")), Currency());
    // No amount and an amount too large to hold are refused, never read as 0.
    for (const char* bad : {"abc", "12円", "99999999999999999999", "922337203685477.5808", "-"})
        EXPECT_THROW(fnStrToCurrDef(QString::fromUtf8(bad)), EDataFormError) << bad;
}

TEST(AccFunction, RoundingAmountsToWholeUnits)
{
    // Mode 0 cuts toward zero, so -19999 (-1.9999) gives -1. Mode 1 goes to the nearest unit with
    // halves away from zero, so 25000 gives 3 and 24999 gives 2. Mode 2 goes away from zero, so
    // 10001 gives 2 and -12000 gives -2, but an exact 30000 stays 3.
    struct Case {
        int64_t raw;
        int mode;
        int64_t units;
    } cases[] = {
        {-19999, 0, -1}, {19999, 0, 1},   {10001, 2, 2},   {30000, 2, 3},   {-12000, 2, -2},
        {-10000, 2, -1}, {5000, 1, 1},    {-5000, 1, -1},  {25000, 1, 3},   {-25000, 1, -3},
        {24999, 1, 2},   {-24999, 5, -2}, {15000, 0, 1},   {15000, 2, 2},   {0, 2, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fnRoundCurr(Currency::fromRaw(c.raw), c.mode), Currency::fromInt(c.units))
            << c.raw << " mode " << c.mode;
}

TEST(AccFunction, DatesAsText)
{
    const TDateTime d = TDateTime::encodeDate(2024, 3, 5);
    // Month and day may have one digit and outer spaces are ignored. A time part, another
    // separator or a day missing from the calendar gives a null date, not an exception.
    EXPECT_EQ(fnStrToDateAcc(QStringLiteral("2024/03/05")), d);
    EXPECT_EQ(fnStrToDateAcc(QStringLiteral(" 2024/3/5 ")), d);
    EXPECT_TRUE(fnStrToDateAcc(QStringLiteral("2024/03/05 10:00")).isNull());
    EXPECT_TRUE(fnStrToDateAcc(QStringLiteral("2024-03-05")).isNull());
    EXPECT_TRUE(fnStrToDateAcc(QStringLiteral("2023/02/29")).isNull());
    EXPECT_TRUE(fnStrToDateAcc(QString()).isNull());
    const TDateTime dt = fnStrToDateTimeAcc(QStringLiteral("2024/03/05 18:30:15"));
    // The value counts days with the time as a fraction: 18:30:15 is 66615 of 86400 seconds. The
    // tolerance of 1e-9 days is less than a tenth of a millisecond.
    EXPECT_NEAR(dt.value(), d.value() + (18 * 3600 + 30 * 60 + 15) / 86400.0, 1e-9);
    EXPECT_TRUE(fnStrToDateTimeAcc(QStringLiteral("2024/03/05 25:00")).isNull());

    EXPECT_TRUE(fnDateToText(2, TDateTime()).isEmpty());
    EXPECT_TRUE(fnDateToText(4, TDateTime()).isEmpty());
    EXPECT_EQ(fnDateToText(2, d), QStringLiteral("24/03/05"));
    EXPECT_EQ(fnDateToText(4, d), QStringLiteral("2024/03/05"));
    EXPECT_EQ(fnDateToText(0, TDateTime(d.value() + 0.75)), QStringLiteral("2024/03/05 18:00"));
}

TEST(AccFunction, BalanceSortIsOrdinal)
{
    // Keys compare by code unit, so "B" (0x42) comes before "a" (0x61). An order that follows the
    // language would put it next to "b".
    std::vector<TQSORT> rows = {{QStringLiteral("b"), 0}, {QStringLiteral("a"), 1}, {QStringLiteral("B"), 2}};
    QuickSortQSORT(rows, 0, 2);
    EXPECT_EQ(rows[0].Key, QStringLiteral("B"));
    EXPECT_EQ(rows[1].Key, QStringLiteral("a"));
    EXPECT_EQ(rows[2].Key, QStringLiteral("b"));
    EXPECT_EQ(rows[0].Rec, 2);  // rows move whole

    // Random keys with unused rows among them, sorted only between L and R.
    QRandomGenerator rng(7);
    std::vector<TQSORT> many(500);
    for (int i = 0; i < 500; ++i) {
        many[i].Rec = i;
        if (i % 7 == 0)
            many[i].Clear(i);
        else
            many[i].Key = QString::number(rng.bounded(100000)).rightJustified(6, u'0') + QChar(u'a' + i % 26);
    }
    const std::vector<TQSORT> before = many;
    QuickSortQSORT(many, 10, 489);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(many[i].Rec, before[i].Rec);
    for (int i = 490; i < 500; ++i)
        EXPECT_EQ(many[i].Rec, before[i].Rec);
    // The first pair compared is 10 and 11, because row 9 lies outside the sorted range and need
    // not be smaller than row 10.
    for (int i = 11; i <= 489; ++i)
        ASSERT_LE(many[i - 1].Key, many[i].Key);
    // Cleared rows carry QSortEmptyKey, which sorts behind the generated keys. The range holds 68
    // of them (14, 21, up to 483), so its last row must be one.
    EXPECT_EQ(many[489].Key, QSortEmptyKey);
    std::vector<int> recs;
    for (const TQSORT& r : many)
        recs.push_back(r.Rec);
    // Sorted by themselves, the record numbers must again be 0 to 499, which proves that no row
    // was lost or doubled by the swaps.
    std::sort(recs.begin(), recs.end());
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(recs[i], i);

    // Many equal keys and an already sorted run.
    std::vector<TQSORT> same(2000, TQSORT{QStringLiteral("k"), 0});
    QuickSortQSORT(same, 0, 1999);
    EXPECT_EQ(same.front().Key, QStringLiteral("k"));
}

TEST(AccFunction, ComputerName)
{
    // The test overwrites AppType and SystemDef.SYSUSER, which live outside it, so both go under a
    // ScopedRestore before the first change.
    const nvtest::ScopedRestore appType(AppType, nvatSBC);
    const nvtest::ScopedRestore user(SystemDef.SYSUSER);
    SystemDef.SYSUSER.clear();
    EXPECT_EQ(fnGetPCName(), QStringLiteral("ANONYMOUS"));
    SystemDef.SYSUSER = QStringLiteral("taro");
    EXPECT_EQ(fnGetPCName(), QStringLiteral("taro"));
    // A name longer than the PCNAME columns is cut to 63 characters, a
    // character beyond the basic plane counted once and never split.
    const QString kept = QString(62, u'a') + QStringLiteral("𠮷");
    SystemDef.SYSUSER = kept + QStringLiteral("b");
    EXPECT_EQ(fnGetPCName(), kept);
    SystemDef.SYSUSER = QString(61, u'a') + QStringLiteral("b𠮷c");
    EXPECT_EQ(fnGetPCName(), QString(61, u'a') + QStringLiteral("b𠮷"));
    SystemDef.SYSUSER = QString(63, u'x');
    EXPECT_EQ(fnGetPCName(), QString(63, u'x'));
    // With nvatSA the name is the machine's, and the user name still set above is ignored.
    AppType = nvatSA;
    EXPECT_EQ(fnGetPCName(), QSysInfo::machineHostName());
    EXPECT_FALSE(fnGetPCName().isEmpty());
}

} // namespace
