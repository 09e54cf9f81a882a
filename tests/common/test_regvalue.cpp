/*
 * Checks two opposite conversions that are picked by a Japanese type name: fnRegValueText turns a
 * QVariant into the text to store, and fnRegTextValue turns such text back into a QVariant. The
 * first two tests compare the text exactly and then feed it back, so a change on one side alone
 * shows up. The two directions treat bad input differently. Writing throws EAccRegTypeError for a
 * value that does not fit its type and returns no value for a type the table lacks, while reading
 * falls back to a zero or an error text.
 */
#include "common/uAccRegValue.h"

#include "platform/core/Currency.h"
#include "platform/core/TDateTime.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The default TRegTypes accepts both 実数 and 日時; the tests below switch these off one at a time
// with explicit flags.
const TRegTypes All{};

QString stored(const char* type, const QVariant& value)
{
    return fnRegValueText(QString::fromUtf8(type), value, All).value_or(QStringLiteral("<none>"));
}

} // namespace

TEST(RegValue, WrittenTextsReadBackAsTheirValues)
{
    const TDateTime day = TDateTime::encodeDate(2024, 2, 29);
    const TDateTime stamp(day.value() + TDateTime::encodeTime(23, 59, 58).value());
    // The value and readBack differ where writing normalizes: " -2147483648 " loses its blanks and
    // returns as an int32, and a Currency of raw 15000, which is 1.5, is stored under 整数 as "1"
    // and returns as 1.
    struct Case {
        const char* type;
        QVariant value;
        const char* text;
        QVariant readBack;
    } cases[] = {
        {"文字", QStringLiteral("山田 太郎"), "山田 太郎", QStringLiteral("山田 太郎")},
        {"論理", true, "TRUE", true},
        {"論理", QStringLiteral("true"), "TRUE", true},
        {"論理", QStringLiteral("no"), "FALSE", false},
        {"日付", QVariant::fromValue(day), "2024/02/29", QVariant::fromValue(day)},
        {"日付", QStringLiteral("2024/02/29"), "2024/02/29", QVariant::fromValue(day)},
        {"整数", 2147483647, "2147483647", 2147483647},
        {"整数", QStringLiteral(" -2147483648 "), "-2147483648", QVariant(int32_t(-2147483647 - 1))},
        {"整数", QVariant::fromValue(Currency::fromRaw(15000)), "1", 1},
        {"金額", QVariant::fromValue(Currency::fromRaw(-12345678)), "-1234.5678",
         QVariant::fromValue(Currency::fromRaw(-12345678))},
        {"金額", QStringLiteral("1,234"), "1234", QVariant::fromValue(Currency::fromInt(1234))},
        {"実数", 0.125, "0.125", 0.125},
        {"実数", 1e-20, "1E-20", 1e-20},
        {"日時", QVariant::fromValue(stamp), "2024/02/29 23:59:58", QVariant::fromValue(stamp)},
        {"日時", QVariant::fromValue(TDateTime()), "", QVariant::fromValue(TDateTime())},
    };
    for (const Case& c : cases) {
        const QString text = stored(c.type, c.value);
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.type << " " << c.value.toString().toStdString();
        // Reads the text just produced rather than c.text, so this is a true round trip even when
        // the comparison above has failed.
        EXPECT_EQ(fnRegTextValue(QString::fromUtf8(c.type), text, All, TRegBoolRule::TrueAnyCase), c.readBack)
            << c.type << " " << c.text;
    }
}

// Reals are stored in the form the other programs of the office write and
// read: fifteen significant digits, plain notation unless the decimal
// exponent is 15 or more or below -4, then "E" with a minus sign only when
// negative and no leading zeros.
TEST(RegValue, RealsAreWrittenInTheOfficesOwnForm)
{
    struct Case {
        QVariant value;
        const char* text;
    } cases[] = {
        {1e20, "1E20"},
        {-1e20, "-1E20"},
        {1.5, "1.5"},
        {0.1, "0.1"},
        {-2.25, "-2.25"},
        {2.0, "2"},
        {0.0, "0"},
        {1.0 / 3.0, "0.333333333333333"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},
        {1234567890123456.0, "1.23456789012346E15"},
        {1e100, "1E100"},
        {0.0001, "0.0001"},
        {0.00001, "1E-5"},
        {1.5e-7, "1.5E-7"},
        {-2.5e-10, "-2.5E-10"},
        {1e-300, "1E-300"},
        {QStringLiteral(" 1e+020 "), "1E20"},
        {QVariant::fromValue(Currency::fromRaw(125000)), "12.5"},
    };
    for (const Case& c : cases) {
        const QString text = stored("実数", c.value);
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.value.toString().toStdString();
        const double back = fnRegTextValue(QStringLiteral("実数"), text, All, TRegBoolRule::TrueAnyCase).toDouble();
        const double want = c.value.metaType() == QMetaType::fromType<Currency>()
                                ? c.value.value<Currency>().toDouble()
                                : (c.value.metaType().id() == QMetaType::QString ? 1e20 : c.value.toDouble());
        // The tolerance is relative because digits past the fifteenth are lost: 1234567890123456
        // returns as 1234567890123460, off by 4 where about 12 is allowed. For 0.0 the tolerance
        // is zero, so that row must match exactly.
        EXPECT_NEAR(back, want, std::abs(want) * 1e-14) << c.text;  // fifteen digits read back
    }
}

TEST(RegValue, ValuesThatCannotBeReadBackAreRefused)
{
    // 2147483648 is one above the int32 maximum that the first test stores. The double 1.5 is
    // refused under 整数 although a Currency of 1.5 is cut to 1 there.
    struct Case {
        const char* type;
        QVariant value;
    } cases[] = {
        {"整数", QStringLiteral("9999999999999999")},  // would read back as 0
        {"整数", qint64(2147483648LL)},
        {"整数", QStringLiteral("abc")},
        {"整数", 1.5},
        {"金額", QStringLiteral("abc")},
        {"金額", QVariant()},
        {"実数", QStringLiteral("x")},
        {"日付", QVariant()},
    };
    for (const Case& c : cases)
        EXPECT_THROW(fnRegValueText(QString::fromUtf8(c.type), c.value, All), EAccRegTypeError)
            << c.type << " " << c.value.toString().toStdString();
}

TEST(RegValue, TablesDifferInTheirTypesAndBooleanReading)
{
    // A type name missing from the table gives an empty optional, not an exception, so callers
    // have to tell this apart from a refused value.
    EXPECT_FALSE(fnRegValueText(QStringLiteral("数値"), 1, All).has_value());
    EXPECT_FALSE(fnRegValueText(QStringLiteral("実数"), 1.0, TRegTypes{false, true}).has_value());
    EXPECT_FALSE(fnRegValueText(QStringLiteral("日時"), QVariant::fromValue(TDateTime()), TRegTypes{true, false}).has_value());
    // Reading a switched-off type does not throw either: the result is a string QVariant holding
    // this message, whatever the text was meant to be.
    EXPECT_EQ(fnRegTextValue(QStringLiteral("日時"), QString(), TRegTypes{true, false}, TRegBoolRule::ExactTrue),
              QVariant(QStringLiteral("Data Type Error")));

    // The three rules part on mixed case and on unknown words. "True" fails ExactTrue but passes
    // the other two, while "" and "yes" are true under NotFalse, which rejects "FALSE" in either
    // case.
    struct Case {
        const char* text;
        bool exact, anyCase, notFalse;
    } cases[] = {
        {"TRUE", true, true, true},
        {"True", false, true, true},
        {"FALSE", false, false, false},
        {"false", false, false, false},
        {"", false, false, true},
        {"yes", false, false, true},
    };
    const QString b = QStringLiteral("論理");
    for (const Case& c : cases) {
        const QString t = QString::fromUtf8(c.text);
        EXPECT_EQ(fnRegTextValue(b, t, All, TRegBoolRule::ExactTrue).toBool(), c.exact) << c.text;
        EXPECT_EQ(fnRegTextValue(b, t, All, TRegBoolRule::TrueAnyCase).toBool(), c.anyCase) << c.text;
        EXPECT_EQ(fnRegTextValue(b, t, All, TRegBoolRule::NotFalse).toBool(), c.notFalse) << c.text;
    }
    // Reading never fails: bad texts read as their type's zero.
    EXPECT_EQ(fnRegTextValue(QStringLiteral("整数"), QStringLiteral("9999999999999999"), All, TRegBoolRule::ExactTrue),
              QVariant(0));
    EXPECT_EQ(fnRegTextValue(QStringLiteral("実数"), QStringLiteral("x"), All, TRegBoolRule::ExactTrue), QVariant(0.0));
}
