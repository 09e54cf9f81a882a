// Text helpers: alignment, rounding at a decimal position, dates as text in
// both calendars, versions, variants, mapping and the de-scrambler.

#include "common/uAccDateCmp.h"
#include "common/uAccFunction2Text.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

TDateTime D(int y, int m, int d)
{
    return TDateTime::encodeDate(y, m, d);
}

// Switches the era display of the settings record for one test.
class EraDisplay {
public:
    // The initializer copies the current switch before the body overwrites it, because the
    // destructor needs the earlier value. SetGengoTable comes last, so it runs while the switch
    // already holds the value for this test.
    explicit EraDisplay(int on) : m_saved(SystemDef.NengoSwitch)
    {
        SystemDef.NengoSwitch = on;
        SetGengoTable();
    }
    // Restoring here covers a test that leaves early through a failed ASSERT or an exception, so
    // the switch value does not leak into the next test.
    ~EraDisplay() { SystemDef.NengoSwitch = m_saved; }

private:
    int32_t m_saved;
};

TEST(AccFunction2Text, AlignAndZeroPad)
{
    const QString pair = QStringLiteral("𠮷");  // one code point, two units
    // In mode C the expected left padding is width/2 - length/2 in integer division: "ab" in 5
    // gets 2 - 1 = 1 space on the left, "abc" in 6 gets 3 - 1 = 2. C counts UTF-16 units, so the
    // pair fills 2 of 4. The cuts of L and R go by code points instead: "a" plus the pair is three
    // units yet stays whole at width 2. L and R cut a text that is too long, while C and an
    // unknown mode return it as it is.
    struct Case {
        QString text;
        int width;
        QString mode;
        QString expected;
    } cases[] = {
        {QStringLiteral("ab"), 5, QStringLiteral("C"), QStringLiteral(" ab  ")},
        {QStringLiteral("abc"), 6, QStringLiteral("C"), QStringLiteral("  abc ")},
        {QStringLiteral("abcdef"), 3, QStringLiteral("C"), QStringLiteral("abcdef")},
        {pair, 4, QStringLiteral("C"), QStringLiteral(" ") + pair + QStringLiteral(" ")},
        {QStringLiteral("ab"), 4, QStringLiteral("R"), QStringLiteral("  ab")},
        {QStringLiteral("abcdef"), 3, QStringLiteral("R"), QStringLiteral("def")},
        {QStringLiteral("a") + pair, 2, QStringLiteral("R"), QStringLiteral("a") + pair},
        {QStringLiteral("ab"), 4, QStringLiteral("L"), QStringLiteral("ab  ")},
        {pair + QStringLiteral("bc"), 2, QStringLiteral("L"), pair + QStringLiteral("b")},
        {QStringLiteral("ab"), 4, QStringLiteral("X"), QStringLiteral("ab")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fnAlignText(c.text, c.width, c.mode), c.expected)
            << c.text.toStdString() << " " << c.width << c.mode.toStdString();

    // Padding fills from the left, and a longer text keeps its rightmost characters: "123456" at
    // width 5 loses the leading 1. An empty text becomes all zeros.
    EXPECT_EQ(fnZeroPad(QStringLiteral("123"), 5), QStringLiteral("00123"));
    EXPECT_EQ(fnZeroPad(QStringLiteral("123456"), 5), QStringLiteral("23456"));
    EXPECT_EQ(fnZeroPad(QString(), 3), QStringLiteral("000"));
}

TEST(AccFunction2Text, RoundingAtADecimalPosition)
{
    // The position names the first decimal digit to drop, so the rounding unit is 10^(1 - pos): 1
    // for position 1, 0.1 for 2, 10 for 0 and 100 for -1, which takes 1234 to 1300 or 1200. Up
    // means towards plus infinity and down towards minus infinity, hence -2.1 gives -2 and -3. A
    // value within 1e-7 of a multiple counts as that multiple in both directions, so 2.0000001 is
    // not raised to 3.
    struct Case {
        int pos;
        double value;
        double up;
        double down;
    } cases[] = {
        {1, 2.0, 2, 2},         {1, 2.1, 3, 2},          {2, 1.23, 1.3, 1.2},
        {1, -2.1, -2, -3},      {1, 2.9999999, 3, 3},    {1, 2.0000001, 2, 2},
        {0, 123, 130, 120},     {0, 120, 120, 120},      {-1, 1234, 1300, 1200},
        {3, 0.125, 0.13, 0.12}, {1, -0.5, 0, -1},
    };
    for (const Case& c : cases) {
        // Results such as 0.13 have no exact binary form, so both directions are compared with a
        // tolerance far below the smallest unit in the table.
        EXPECT_NEAR(fnKiriage(c.pos, c.value), c.up, 1e-9) << c.pos << " " << c.value;
        EXPECT_NEAR(fnKirisute(c.pos, c.value), c.down, 1e-9) << c.pos << " " << c.value;
    }
    // The exponent comes first and the base second: (3, 2) is 2 to the power 3 = 8, not 9.
    EXPECT_DOUBLE_EQ(fnPower(3, 2), 8);
    EXPECT_DOUBLE_EQ(fnPower(5, 0), 0);
}

TEST(AccFunction2Text, DatesWithoutEraDisplay)
{
    EraDisplay off(0);
    const TDateTime d = D(2024, 3, 5);
    // A single m or d is padded with a blank to two places, mm and dd with a zero. With the era
    // display off, mode 2 must leave no trace in the text.
    struct Case {
        const char16_t* format;
        const char16_t* expected;
    } slash[] = {
        {u"yyyy/m/d", u"2024/ 3/ 5"}, {u"yy/m/d", u"24/ 3/ 5"}, {u"y/m/d", u"24/ 3/ 5"},
        {u"yyyy/m", u"2024/ 3"},      {u"yy/m", u"24/ 3"},      {u"yy2/mm/dd", u"24/03/05"},
        {u"yyyy/mm/dd", u"2024/03/05"}, {u"yyyy/mm", u"2024/03"},
    };
    for (const Case& c : slash)
        EXPECT_EQ(fnDateToStr(QString::fromUtf16(c.format), 2, d), QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.format).toStdString();
    // A year standing alone is written with four digits even for "y", while "y" followed by a
    // month gives two. Blanks in the format before m and d do not add to the padding: both
    // spellings give "2024年 3月 5日".
    const Case kanji[] = {
        {u"yyyy年m月d日", u"2024年 3月 5日"}, {u"yy年m月d日", u"24年 3月 5日"},
        {u"yyyy年m月", u"2024年 3月"},        {u"y年m月", u"24年 3月"},
        {u"y年", u"2024年"},                  {u"y", u"2024年"},
        {u"yyyy年 m月 d日", u"2024年 3月 5日"}, {u"yyyy年 m月", u"2024年 3月"},
        {u"yy年 m月 d日", u"24年 3月 5日"},    {u"y年 m月", u"24年 3月"},
        {u"yyyy年mm月dd日", u"2024年03月05日"},
    };
    for (const Case& c : kanji)
        EXPECT_EQ(fnDateToStrJ(QString::fromUtf16(c.format), 1, d), QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.format).toStdString();
    // A year below 10 in the two-digit forms.
    EXPECT_EQ(fnDateToStrJ(QStringLiteral("yy年m月"), 1, D(2007, 11, 1)), QStringLiteral("07年11月"));
    // The slash form pads a short year with a blank where the kanji form above uses a zero.
    EXPECT_EQ(fnDateToStr(QStringLiteral("yy/m/d"), 1, D(2007, 11, 1)), QStringLiteral(" 7/11/ 1"));
    EXPECT_EQ(fnGetKikanText(D(2024, 4, 1), D(2025, 3, 31)), QStringLiteral("2024/04/01 ～ 2025/03/31"));
}

TEST(AccFunction2Text, DatesWithEraDisplay)
{
    EraDisplay on(1);
    const TDateTime d = D(2024, 3, 5);
    // 2024 is year 6 of its era (2024 - 2018). Mode 0 shows no era, 1 the name, 2 the letter and a
    // blank, 3 the letter alone; an unknown mode such as 9 acts like 1. Mode 3 also drops the
    // blank padding of m and d, giving "R6/3/5", but keeps the zeros of mm and dd. A format
    // without a year yields an empty text.
    struct Case {
        const char16_t* format;
        int mode;
        const char16_t* expected;
    } slash[] = {
        {u"yyyy/mm/dd", 2, u"R 06/03/05"}, {u"yy/mm/dd", 1, u"令和 06/03/05"},
        {u"yyyy/mm/dd", 0, u"06/03/05"},   {u"yyyy/mm/dd", 3, u"R06/03/05"},
        {u"yyyy/mm/dd", 9, u"令和 06/03/05"}, {u"yyyy/mm", 2, u"R 06/03"},
        {u"yyyy", 1, u"令和 06"},          {u"yyyy/m/d", 2, u"R  6/ 3/ 5"},
        {u"yyyy/m/d", 3, u"R6/3/5"},       {u"yy/m", 1, u"令和  6/ 3"},
        {u"y", 2, u"R  6"},                {u"yy2/mm/dd", 2, u"R06/03/05"},
        {u"y/m/d", 0, u"6/ 3/ 5"},         {u"mm/dd", 1, u""},
    };
    for (const Case& c : slash)
        EXPECT_EQ(fnDateToStr(QString::fromUtf16(c.format), c.mode, d), QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.format).toStdString() << " " << c.mode;
    // The blanks of the format survive before mm and dd, but merge with the padding before m and
    // d. A lone "y" is not padded, and a slash format is unknown to this function while the era
    // display is on.
    const Case kanji[] = {
        {u"yyyy年mm月dd日", 1, u"令和 06年03月05日"}, {u"yy年mm月dd日", 2, u"R 06年03月05日"},
        {u"yyyy年mm月dd日", 0, u"06年03月05日"},      {u"yyyy年mm月", 1, u"令和 06年03月"},
        {u"yyyy年", 1, u"令和 06年"},                 {u"yyyy年m月d日", 1, u"令和  6年 3月 5日"},
        {u"y年m月", 2, u"R  6年 3月"},                {u"y", 1, u"令和 6年"},
        {u"yyyy年 m月 d日", 1, u"令和  6年 3月 5日"}, {u"y年 m月", 2, u"R  6年 3月"},
        {u"yyyy年 mm月 dd日", 1, u"令和 06年 03月 05日"}, {u"yy年 mm月", 1, u"令和 06年 03月"},
        {u"yyyy年mm月dd日", 3, u"令和 06年03月05日"},  // mode 3 is the name here
        {u"yyyy/mm/dd", 1, u""},
    };
    for (const Case& c : kanji)
        EXPECT_EQ(fnDateToStrJ(QString::fromUtf16(c.format), c.mode, d), QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.format).toStdString() << " " << c.mode;
    // The boundary days of the eras.
    EXPECT_EQ(fnDateToStr(QStringLiteral("yyyy/mm/dd"), 1, D(2019, 4, 30)), QStringLiteral("平成 31/04/30"));
    // The era changes overnight, so the year number falls from 31 (2019 - 1988) to 1 between these
    // two days. The check after this one takes the last day of an earlier era, year 64 = 1989 -
    // 1925.
    EXPECT_EQ(fnDateToStr(QStringLiteral("yyyy/mm/dd"), 1, D(2019, 5, 1)), QStringLiteral("令和 01/05/01"));
    EXPECT_EQ(fnDateToStr(QStringLiteral("yyyy/mm/dd"), 2, D(1989, 1, 7)), QStringLiteral("S 64/01/07"));
    EXPECT_EQ(fnGetKikanText(D(2024, 4, 1), D(2025, 3, 31)),
              QStringLiteral("令和 06/04/01 ～ 令和 07/03/31"));
}

TEST(AccFunction2Text, Versions)
{
    // Only the first three parts decide. Missing parts count as 0, so "17" equals "17.0.0", and
    // parts beyond the third change nothing. Two equal versions are therefore not newer but are
    // the same or newer.
    struct Case {
        const char* a;
        const char* b;
        bool newer;
        bool sameOrNewer;
    } cases[] = {
        {"2.0.1.0", "2.0.0.9", true, true},
        {"2.0.0.9", "2.0.0.1", false, true},  // the build takes no part
        {"1.2.3", "1.2.3.4", false, true},
        {"17.0.0", "16.9.9", true, true},
        {"17.0.0", "17.0.0", false, true},
        {"17.0.0", "17.0.1", false, false},
        {"17.0.0", "17", false, true},
        {"x.1", "0.1", false, true},        // a part that is no number reads 0
        {"1.0.0.0.9", "1.0.0", false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fnIsVersionNewer(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.newer)
            << c.a << " " << c.b;
        EXPECT_EQ(fnIsVersionSameOrNewer(QString::fromLatin1(c.a), QString::fromLatin1(c.b)),
                  c.sameOrNewer)
            << c.a << " " << c.b;
    }
    TVersionRec r;
    // Four parts go into the numeric fields; the fifth survives only in StringVersion, which keeps
    // the whole input.
    StrToVersionRec(QStringLiteral("3.4.5.6.7"), r);
    EXPECT_EQ(r.Major, 3u);
    EXPECT_EQ(r.Minor, 4u);
    EXPECT_EQ(r.Revision, 5u);
    EXPECT_EQ(r.Build, 6u);
    EXPECT_EQ(r.StringVersion, QStringLiteral("3.4.5.6.7"));
    // The revision settles the comparison, 5 against 4, although the build of the older record is
    // the larger one, 99 against 6.
    TVersionRec older;
    StrToVersionRec(QStringLiteral("3.4.4.99"), older);
    EXPECT_TRUE(fnVersionRecGreater(r, older));
    EXPECT_TRUE(fnVersionRecLess(older, r));
    // A negative part raises an error instead of reading as 0 like the "x" in the table above.
    EXPECT_THROW(StrToVersionRec(QStringLiteral("1.-2.0"), r), std::range_error);
}

TEST(AccFunction2Text, Variants)
{
    // Blank covers an unassigned variant and null or empty text. A space or the number 0 is a
    // value, so it must not be replaced by a default.
    EXPECT_TRUE(fnVarIsBlank(QVariant()));
    EXPECT_TRUE(fnVarIsBlank(QVariant(QString())));
    EXPECT_TRUE(fnVarIsBlank(QVariant(QStringLiteral(""))));
    EXPECT_FALSE(fnVarIsBlank(QVariant(QStringLiteral(" "))));
    EXPECT_FALSE(fnVarIsBlank(QVariant(0)));
    EXPECT_EQ(fnVarToStrDef(QVariant(), QStringLiteral("def")), QStringLiteral("def"));
    EXPECT_EQ(fnVarToStrDef(QVariant(12), QStringLiteral("def")), QStringLiteral("12"));
    EXPECT_EQ(fnVarToIntDef(QVariant(QStringLiteral("42")), -1), 42);
    // The whole text has to be a number; the leading 4 of "4x" is not used.
    EXPECT_EQ(fnVarToIntDef(QVariant(QStringLiteral("4x")), -1), -1);
    EXPECT_EQ(fnVarToIntDef(QVariant(), 7), 7);
    // The raw value counts ten-thousandths, so 1234.5678 is 12345678. Comparing at that scale
    // shows that no decimal is lost.
    EXPECT_EQ(fnVarToCurrDef(QVariant(QStringLiteral("1234.5678")), Currency()), Currency::fromRaw(12345678));
    EXPECT_EQ(fnVarToCurrDef(QVariant(QStringLiteral("abc")), Currency::fromInt(9)), Currency::fromInt(9));
    EXPECT_DOUBLE_EQ(fnVarToFloatDef(QVariant(QStringLiteral("2.5")), 0), 2.5);
    EXPECT_DOUBLE_EQ(fnVarToFloatDef(QVariant(QStringLiteral("")), 1.5), 1.5);
}

TEST(AccFunction2Text, SmallTextHelpers)
{
    // Only full-width letters are raised; the half-width "a" at the end stays small.
    EXPECT_EQ(fnZenkakuUpper(QStringLiteral("ａｂｚＡ1a")), QStringLiteral("ＡＢＺＡ1a"));
    EXPECT_EQ(fnFormatComma(0), QStringLiteral("0"));
    EXPECT_EQ(fnFormatComma(999), QStringLiteral("999"));
    EXPECT_EQ(fnFormatComma(1000), QStringLiteral("1,000"));
    EXPECT_EQ(fnFormatComma(-1234567), QStringLiteral("-1,234,567"));
    // The separator and the line breaks both split the text, and CR LF counts as one break. The
    // pieces a, b, c, d therefore have the numbers 1 to 4, and a number outside that range gives
    // an empty text.
    const QString t = QStringLiteral("a,b\r\nc,d\n");
    EXPECT_EQ(fnGetTextLine(t, QStringLiteral(","), 1), QStringLiteral("a"));
    EXPECT_EQ(fnGetTextLine(t, QStringLiteral(","), 3), QStringLiteral("c"));
    EXPECT_EQ(fnGetTextLine(t, QStringLiteral(","), 4), QStringLiteral("d"));
    EXPECT_EQ(fnGetTextLine(t, QStringLiteral(","), 5), QString());
    EXPECT_EQ(fnGetTextLine(t, QStringLiteral(","), 0), QString());
    EXPECT_EQ(fnDelTabCrLf(QStringLiteral("a\tb\r\nc")), QStringLiteral("abc"));
    EXPECT_EQ(fnReverseText(QStringLiteral("abc")), QStringLiteral("cba"));
    EXPECT_EQ(fnStrToDateTimeDef(QStringLiteral("2024/03/05")), D(2024, 3, 5));
    EXPECT_EQ(fnStrToDateTimeDef(QStringLiteral("2024年3月5日")), D(2024, 3, 5));
    // The value counts days, so noon adds 0.5 to the date.
    EXPECT_DOUBLE_EQ(fnStrToDateTimeDef(QStringLiteral("2024/3/5 12:00")).value(), D(2024, 3, 5).value() + 0.5);
    // A day the calendar lacks gives a null date; it is not carried over into March.
    EXPECT_TRUE(fnStrToDateTimeDef(QStringLiteral("2024/02/30")).isNull());
    EXPECT_TRUE(fnStrToDateTimeDef(QStringLiteral("tomorrow")).isNull());
}

TEST(AccFunction2Text, LocaleMapping)
{
    // A voiced kana splits into its base and a separate mark in half width, so four characters
    // become five. The next mapping joins them again and also widens the blank.
    EXPECT_EQ(fnLCMapString(LCMAP_KATAKANA | LCMAP_HALFWIDTH, QStringLiteral("がっこう")),
              QStringLiteral("ｶﾞｯｺｳ"));
    EXPECT_EQ(fnLCMapString(LCMAP_FULLWIDTH, QStringLiteral("ｶﾞｯｺｳ AB1")),
              QStringLiteral("ガッコウ　ＡＢ１"));
    EXPECT_EQ(fnLCMapString(LCMAP_FULLWIDTH | LCMAP_HIRAGANA, QStringLiteral("ｶﾞｯｺｳ")),
              QStringLiteral("がっこう"));
    EXPECT_EQ(fnLCMapString(LCMAP_HALFWIDTH, QStringLiteral("ＡＢＣ　１")), QStringLiteral("ABC 1"));
    EXPECT_EQ(fnLCMapString(LCMAP_UPPERCASE, QStringLiteral("abcｘ")), QStringLiteral("ABCＸ"));
    // The result is cut at 256 characters, so a longer input loses its tail without an error.
    EXPECT_EQ(fnLCMapString(LCMAP_LOWERCASE, QString(300, u'A')).size(), 256);
}

TEST(AccFunction2Text, Descrambler)
{
    // Decoding looks up the position of each symbol, so the positions must be unique. The size is
    // asserted first because the indices used below rely on it.
    ASSERT_EQ(EasyEncodeSymbols.size(), 62);
    EXPECT_EQ(QSet<QChar>(EasyEncodeSymbols.begin(), EasyEncodeSymbols.end()).size(), 62);

    // Key "AB" (65, 66): running sums 65, 131, 196 shift the symbols 0, 1, 2
    // of the table to 3, 8 and 12.
    const QString t = EasyEncodeSymbols;
    TEasyEncodeInfo info;
    EasyEncodeInit(info);
    info.SecretKey = QStringLiteral("AB");
    // The key repeats, so the third sum is 65 + 66 + 65 = 196. Modulo the 62 symbols, the sums
    // shift by 3, 7 and 10, which puts 0, 1 and 2 at 3, 8 and 12. Decoding must take the same
    // shifts off again.
    info.EncodeText = QString(t[3]) + t[8] + t[12];
    info.ValidLength = 3;
    ASSERT_TRUE(EasyDecode(info));
    EXPECT_EQ(info.BasicText, t.left(3));
    // ValidLength limits the decoded text: the same three symbols now yield the first two only.
    info.ValidLength = 2;
    ASSERT_TRUE(EasyDecode(info));
    EXPECT_EQ(info.BasicText, t.left(2));

    info.EncodeText = QStringLiteral("*");
    EXPECT_THROW(EasyDecode(info), std::range_error);

    // The record still holds the text and length of the earlier decoding, so this shows that
    // initializing clears a used record as well.
    EasyEncodeInit(info);
    EXPECT_TRUE(info.BasicText.isEmpty());
    EXPECT_EQ(info.ValidLength, 0);
}

} // namespace
