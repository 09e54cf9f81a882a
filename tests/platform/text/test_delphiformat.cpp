/*
 * Holds the formatting functions to the results of Delphi's Format and FormatDateTime, which
 * stored texts, messages and SQL depend on. Tables pair a format and its arguments with the exact
 * expected text; a second table lists input that has to throw FormatError instead of giving a
 * partial result. Era names come from a resolver that is registered for the whole process, so the
 * test that sets one also has to clear it.
 */
#include "platform/core/Currency.h"
#include "platform/text/DelphiFormat.h"
#include "PrintQt.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// raw counts ten-thousandths: 12355 stands for 1.2355, which "%.2f" shows as 1.24.
QVariant cur(int64_t raw)
{
    return QVariant::fromValue(Currency::fromRaw(raw));
}

// The table of rejected formats shares this type and leaves expected null, since no text is
// produced there.
struct FormatCase {
    const char16_t* fmt;
    QVariantList args;
    const char16_t* expected;
};

// A TDateTime holds days with the time as a fraction, so the two values can be added: noon adds
// 0.5. The dates used here lie after day zero, 1899-12-30, where such a sum is unambiguous.
TDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return TDateTime(TDateTime::encodeDate(y, mo, d).value() + TDateTime::encodeTime(h, mi, s, ms).value());
}

// Clears the resolver in a destructor, so it is gone even if the test leaves early through an
// assertion or an exception.
struct EraGuard {
    ~EraGuard() { setEraResolver({}); }
};

} // namespace

TEST(DelphiFormat, FormatsAsTheRunTimeLibrary)
{
    // For integers the precision is a minimum count of digits without the sign, so -5 with %.2d
    // gives -05, while the width pads with blanks and does not cut: 12345 with %3d stays whole. A
    // star takes its number from the arguments, ahead of the value. %x follows the size of the
    // argument, so -1 gives 8 digits as an int and 16 as a qint64. An index moves the position for
    // what follows: in "%1:s %0:s %s" the last %s continues after index 0 and prints b again.
    const FormatCase cases[] = {
        // integers as the stored texts, messages and SQL use them
        {u"SyoriType=%d", {3}, u"SyoriType=3"},
        {u"%.2d", {5}, u"05"},
        {u"%.2d", {123}, u"123"},
        {u"%.2d", {-5}, u"-05"},
        {u"ZAN%.2d", {0}, u"ZAN00"},
        {u"sv%.4d", {42}, u"sv0042"},
        {u"%2.2d/%2.2d", {3, 12}, u"03/12"},
        {u"%4.4d/%2.2d/%2.2d", {2024, 3, 5}, u"2024/03/05"},
        {u"%4d年%2d月%2d日", {2024, 3, 5}, u"2024年 3月 5日"},
        {u"%2d/%2d/%2d", {6, 3, 15}, u" 6/ 3/15"},
        {u"%s %.2d/%.2d/%.2d", {QStringLiteral("令和"), 6, 3, 5}, u"令和 06/03/05"},
        {u"PAGE %4d", {12}, u"PAGE   12"},
        {u"%3d", {12345}, u"12345"},
        {u"%-5d|", {42}, u"42   |"},
        {u"%*d", {5, 42}, u"   42"},
        {u"%.*d", {3, 7}, u"007"},
        {u"%d", {qint64(-9000000000LL)}, u"-9000000000"},
        {u"%u", {-1}, u"4294967295"},
        {u"%x", {255}, u"FF"},
        {u"%X", {-1}, u"FFFFFFFF"},
        {u"%.4x", {255}, u"00FF"},
        {u"%x", {qint64(-1)}, u"FFFFFFFFFFFFFFFF"},
        {u"ErrCode<%d>  SQLCODE<%d>", {335544721, -902}, u"ErrCode<335544721>  SQLCODE<-902>"},
        // texts
        {u"%s/%d:%s\\%s", {QStringLiteral("srv"), 3050, QStringLiteral("D:\\NV"), QStringLiteral("A.FDB")},
         u"srv/3050:D:\\NV\\A.FDB"},
        {u"%s画面の初期化に失敗しました。\r処理を終了します。", {QStringLiteral("印刷")},
         u"印刷画面の初期化に失敗しました。\r処理を終了します。"},
        {u"[ %.4d ]:  %s", {7, QStringLiteral("x")}, u"[ 0007 ]:  x"},
        {u"%5s|%-5s|", {QStringLiteral("ab"), QStringLiteral("cd")}, u"   ab|cd   |"},
        {u"%.3s", {QStringLiteral("abcdef")}, u"abc"},
        {u"%.2s", {QStringLiteral("a𠮷")}, u"a"},          // never half a surrogate pair
        {u"%s", {QChar(u'x')}, u"x"},
        {u"%1:s %0:s %s", {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, u"b a b"},
        {u"100%% %d％", {5}, u"100% 5％"},
        {u"%s", {QString()}, u""},
        // floating point and money
        {u"%6.2f", {3.14159}, u"  3.14"},
        {u"%3.1f", {2.25}, u"2.3"},                          // half away from zero
        {u"%.2f", {0.125}, u"0.13"},
        {u"%.2f", {2.675}, u"2.68"},
        {u"%.2f", {-0.001}, u"0.00"},
        {u"%.2f", {-1.005}, u"-1.01"},
        {u"%f", {1234.5}, u"1234.50"},
        {u"%.0f", {0.5}, u"1"},
        {u"%.2f", {cur(12355)}, u"1.24"},
        {u"%.2f", {cur(-50)}, u"-0.01"},
        {u"%.4f", {cur(-12345678901234LL)}, u"-1234567890.1234"},
        {u"%n", {1234567.891}, u"1,234,567.89"},
        {u"%.0n", {cur(12345000)}, u"1,235"},
        {u"%m", {-1234567.0}, u"-1,234,567"},
        {u"%n", {999.999}, u"1,000.00"},
        {u"%e", {1234.5}, u"1.23450000000000E+003"},
        {u"%.3e", {-0.000123456}, u"-1.23E-004"},
        {u"%g", {1234.5}, u"1234.5"},
        {u"%g", {0.0001}, u"0.0001"},
        {u"%g", {0.00001}, u"1E-5"},
        {u"%g", {1e20}, u"1E20"},
        {u"%g", {0.0}, u"0"},
        {u"%g", {1.0 / 3.0}, u"0.333333333333333"},
    };
    // Halves round away from zero on the decimal digits: 2.675 gives 2.68 although the nearest
    // double lies slightly below it. A result that rounds to zero loses its minus sign, as -0.001
    // does. Rounding can also lengthen the number, as when 999.999 becomes 1,000.00 and gains a
    // separator.
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.fmt).toStdString());
        EXPECT_EQ(Format(c.fmt, c.args), QString::fromUtf16(c.expected));
    }
    // The number of digits depends on the pointer size of the platform, so just the last six are
    // compared.
    EXPECT_EQ(Format(u"%p", {QVariant::fromValue(reinterpret_cast<void*>(0xABCD))}).right(6), u"00ABCD");
}

TEST(DelphiFormat, RejectsBadFormatsAndArguments)
{
    // Arguments are not converted to fit: a text holding a digit is no integer, and a bool or 1.5
    // is none either. Other rows ask for more arguments than given, directly or through an index,
    // or end before the conversion letter. The table differs from the one above in that a star
    // argument must be an integer as well.
    const FormatCase cases[] = {
        {u"%d", {QStringLiteral("1")}, nullptr},
        {u"%d", {1.5}, nullptr},
        {u"%d", {true}, nullptr},
        {u"%s", {5}, nullptr},
        {u"%f", {5}, nullptr},                 // an integer is no floating-point argument
        {u"%d %d", {1}, nullptr},
        {u"%2:d", {1, 2}, nullptr},
        {u"%d", {}, nullptr},
        {u"abc%", {1}, nullptr},
        {u"%5.2", {1}, nullptr},
        {u"%y", {1}, nullptr},
        {u"%*d", {QStringLiteral("5"), 1}, nullptr},
        {u"%f", {std::nan("")}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.fmt).toStdString());
        EXPECT_THROW(Format(c.fmt, c.args), FormatError);
    }
}

TEST(DelphiFormat, FormatsDatesAndTimes)
{
    // The milliseconds are below 100, so that "zzz" (045) and "z" (45) give different texts.
    const TDateTime afternoon = at(2024, 3, 5, 14, 7, 9, 45);   // a Tuesday
    // A time of exactly zero matters for "c", which then leaves the time out.
    const TDateTime midnight = at(2024, 3, 5);
    // Five minutes past midnight shows the 12-hour clock at its odd spot, where hour 0 is written
    // as 12 AM.
    const TDateTime morning = at(2001, 12, 31, 0, 5, 0);
    // Letters work in either case, and their meaning can depend on what stands before them: mm is
    // the month in "yyyy/mm" and the minute after hh. The am/pm mark switches an hour that stands
    // before it to the 12-hour clock. Quoted parts are copied as they are. A default TDateTime is
    // day zero and prints as 1899/12/30.
    const struct {
        const char16_t* fmt;
        TDateTime dt;
        const char16_t* expected;
    } cases[] = {
        {u"yyyy/mm/dd", afternoon, u"2024/03/05"},
        {u"YYYY/MM/DD hh:nn:ss", afternoon, u"2024/03/05 14:07:09"},
        {u"yyyy/mm/dd hh:nn:ss", morning, u"2001/12/31 00:05:00"},
        {u"yyyymmddhhnnss", afternoon, u"20240305140709"},
        {u"yyyymmdd", midnight, u"20240305"},
        {u"yyyymm", afternoon, u"202403"},
        {u"yy/mm/dd", afternoon, u"24/03/05"},
        {u"y/m/d", morning, u"01/12/31"},
        {u"yyyy/m/d", afternoon, u"2024/3/5"},
        {u"yyyy年m月d日", afternoon, u"2024年3月5日"},
        {u"yyyy年mm月dd日", afternoon, u"2024年03月05日"},
        {u"yy年m月", afternoon, u"24年3月"},
        {u"yyyy/mm/dd hh:nn", afternoon, u"2024/03/05 14:07"},
        {u"hh:mm", afternoon, u"14:07"},                   // m after an hour: minutes
        {u"h:m:s.zzz", afternoon, u"14:7:9.045"},
        {u"z", afternoon, u"45"},
        {u"h:nn am/pm", afternoon, u"2:07 pm"},
        {u"hh AM/PM", morning, u"12 AM"},
        {u"h a/p", afternoon, u"2 p"},
        {u"h ampm", morning, u"12 午前"},
        {u"ampm hh", afternoon, u"午後 14"},               // am/pm before the hour: 24-hour
        {u"c", afternoon, u"2024/03/05 14:07:09"},
        {u"c", midnight, u"2024/03/05"},
        {u"ddddd", afternoon, u"2024/03/05"},
        {u"dddddd", afternoon, u"2024年03月05日"},
        {u"t", afternoon, u"14:07"},
        {u"tt", afternoon, u"14:07:09"},
        {u"ddd dddd", afternoon, u"火 火曜日"},
        {u"mmm mmmm", afternoon, u"3 3月"},
        {u"'yyyy'yyyy\"mm\"", afternoon, u"yyyy2024mm"},
        {u"yyyy'年", afternoon, u"2024年"},                // an open quote runs to the end
        {u"yyyy-mm-dd", afternoon, u"2024-03-05"},
        {u"yyyy/mm/dd hh:nn:ss", TDateTime(), u"1899/12/30 00:00:00"},
        {u"", afternoon, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.fmt).toStdString());
        EXPECT_EQ(FormatDateTime(c.fmt, c.dt), QString::fromUtf16(c.expected));
    }
}

TEST(DelphiFormat, EraSpecifiersGoThroughTheResolver)
{
    EraGuard guard;
    const TDateTime date = at(2024, 3, 5);
    // Without a resolver an era specifier is an error; leaving the era out silently would produce
    // a wrong date text.
    EXPECT_THROW(FormatDateTime(u"ggge年", date), FormatError);
    EXPECT_EQ(FormatDateTime(u"yyyy", date), u"2024");     // no era specifier, no resolver needed

    // The resolver fills out and returns true, or returns false for a date it has no era for. This
    // one knows a single era, starting on 2019-05-01.
    setEraResolver([](TDateTime d, EraInfo& out) {
        if (d < TDateTime::encodeDate(2019, 5, 1))
            return false;
        // The first year of the era counts as 1, so 2018 is subtracted: 2019 gives 1 and 2024
        // gives 6.
        out = {QStringLiteral("令和"), QStringLiteral("R"), d.year() - 2018};
        return true;
    });
    EXPECT_EQ(FormatDateTime(u"ggge年m月d日", date), u"令和6年3月5日");
    // One g takes the short form of the name and ee pads the year to two digits, where ggge above
    // gives the full name and a plain 6.
    EXPECT_EQ(FormatDateTime(u"gee/mm/dd", date), u"令06/03/05");
    // The day before the era begins: the resolver's false has to surface as an error, not as an
    // empty name.
    EXPECT_THROW(FormatDateTime(u"gge", at(2019, 4, 30)), FormatError);

    // An empty function removes the resolver, and the next call has to notice this at once.
    setEraResolver({});
    EXPECT_THROW(FormatDateTime(u"e", date), FormatError);
}
