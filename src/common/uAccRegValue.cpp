/*
 * Converts settings between typed values and their stored text, steered by a Japanese type name.
 * Both directions first check the name against the types the caller has enabled, then go through
 * the types one by one. Writing is strict: the helpers reduce a QVariant to a date, money or
 * integer, and an empty result becomes an EAccRegTypeError. Reading is lenient: integer or real
 * text that does not parse gives zero, and an unknown type name gives an error text instead of an
 * exception.
 */
#include "common/uAccRegValue.h"

#include "common/uAccFunction.h"
#include "platform/core/Currency.h"
#include "platform/core/TDateTime.h"
#include "platform/text/DelphiFormat.h"

#include <QDate>
#include <QDateTime>

#include <limits>

namespace {

// Type names are compared exactly with these strings, with no trimming, so changing one makes
// settings that carry the old name unknown.
const QString TypeText = QStringLiteral("文字");
const QString TypeBool = QStringLiteral("論理");
const QString TypeDate = QStringLiteral("日付");
const QString TypeInt = QStringLiteral("整数");
const QString TypeMoney = QStringLiteral("金額");
const QString TypeReal = QStringLiteral("実数");
const QString TypeDateTime = QStringLiteral("日時");

// Being noreturn, it lets callers dereference their optional right after the check without an else
// branch.
[[noreturn]] void badValue(const QString& typeName, const QVariant& value)
{
    throw EAccRegTypeError(
        QStringLiteral("the value \"%1\" does not fit the type \"%2\"").arg(value.toString(), typeName).toStdString());
}

bool isText(const QVariant& v)
{
    return v.metaType().id() == QMetaType::QString;
}

std::optional<TDateTime> dateTimeOf(const QVariant& v)
{
    // TDateTime is a custom type whose metatype id is not a compile-time constant, so it cannot be
    // a case label and is compared before the switch.
    if (v.metaType() == QMetaType::fromType<TDateTime>())
        return v.value<TDateTime>();
    switch (v.metaType().id()) {
    case QMetaType::QDate: return TDateTime::fromQDate(v.toDate());
    case QMetaType::QDateTime: return TDateTime::fromQDateTime(v.toDateTime());
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return TDateTime(v.toDouble());
    case QMetaType::QString: return fnStrToDateTimeAcc(v.toString());
    default: return std::nullopt;
    }
}

std::optional<Currency> moneyOf(const QVariant& v)
{
    if (v.metaType() == QMetaType::fromType<Currency>())
        return v.value<Currency>();
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    // Whole numbers and booleans go through a 64-bit integer, not a double, so no digits are lost
    // on the way; true becomes 1.
    case QMetaType::Bool: return Currency::fromInt(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: return Currency::fromDouble(v.toDouble());
    case QMetaType::QString: return Currency::fromString(v.toString().trimmed());
    default: return std::nullopt;
    }
}

// An integer setting is read back as 32 bits: a wider value would read as 0.
std::optional<int32_t> integerOf(const QVariant& v)
{
    qint64 n = 0;
    bool ok = false;
    if (v.metaType() == QMetaType::fromType<Currency>()) {
        n = v.value<Currency>().toInt();  // whole units, cut towards zero
        ok = true;
    } else if (isText(v)) {
        n = v.toString().trimmed().toLongLong(&ok);
    } else if (v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::Float) {
        const double d = v.toDouble();
        // A double must be whole: 3.0 survives the round trip through qint64 and passes, while 2.5
        // comes back as 2 and is refused. A Currency of 2.5 is instead cut to 2 above.
        ok = d == static_cast<double>(static_cast<qint64>(d));
        n = static_cast<qint64>(d);
    } else {
        n = v.toLongLong(&ok);
    }
    // Working in 64 bits lets the range check see the overflow: 2147483648 is refused here instead
    // of wrapping to a negative number.
    if (!ok || n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(n);
}

// A real as the other programs of the office store it: fifteen significant
// digits, plain notation unless the exponent is 15 or more or below -4, and
// an exponent without a plus sign or leading zeros ("1E20", "1.5E-7").
QString realText(double d)
{
    QString t = QString::number(d, 'g', 15).toUpper();
    // Without an exponent the text is already in its final form, as with 0.5.
    const qsizetype e = t.indexOf(u'E');
    if (e < 0)
        return t;
    QString exponent = t.mid(e + 1);
    const bool negative = exponent.startsWith(u'-');
    if (negative || exponent.startsWith(u'+'))
        exponent.remove(0, 1);
    // The size check keeps the last digit. For 1.5E-07 the sign is taken off first, 07 becomes 7,
    // and the minus is put back to give 1.5E-7; 1E+20 loses its plus and becomes 1E20.
    while (exponent.size() > 1 && exponent.startsWith(u'0'))
        exponent.remove(0, 1);
    return t.left(e + 1) + (negative ? QStringLiteral("-") : QString()) + exponent;
}

} // namespace

bool fnRegKnownType(const QString& t, TRegTypes types)
{
    // Five types are always known; the real and date-time types count only when the caller's flags
    // enable them.
    return t == TypeText || t == TypeBool || t == TypeDate || t == TypeInt || t == TypeMoney
           || (types.Real && t == TypeReal) || (types.DateTime && t == TypeDateTime);
}

std::optional<QString> fnRegValueText(const QString& typeName, const QVariant& value, TRegTypes types)
{
    // An unknown type is reported by an empty optional, whereas a known type with an unsuitable
    // value throws.
    if (!fnRegKnownType(typeName, types))
        return std::nullopt;
    if (typeName == TypeText)
        return value.toString();
    if (typeName == TypeBool) {
        // Text is compared by hand because QVariant::toBool takes nearly any non-empty string as
        // true. Here " true " gives TRUE, but "yes" and "1" give FALSE; a number 1 gives TRUE.
        const bool b = isText(value) ? value.toString().trimmed().toUpper() == QLatin1String("TRUE") : value.toBool();
        return b ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    }
    if (typeName == TypeDate) {
        const auto d = dateTimeOf(value);
        if (!d)
            badValue(typeName, value);
        return fnDateToText(4, *d);
    }
    if (typeName == TypeInt) {
        const auto n = integerOf(value);
        if (!n)
            badValue(typeName, value);
        return QString::number(*n);
    }
    if (typeName == TypeMoney) {
        const auto c = moneyOf(value);
        if (!c)
            badValue(typeName, value);
        return c->toString();
    }
    if (typeName == TypeReal) {
        // Currency is unpacked explicitly, since QVariant has no built-in conversion from a custom
        // type to double.
        if (value.metaType() == QMetaType::fromType<Currency>())
            return realText(value.value<Currency>().toDouble());
        bool ok = false;
        const double d = isText(value) ? value.toString().trimmed().toDouble(&ok) : value.toDouble(&ok);
        if (!ok)
            badValue(typeName, value);
        return realText(d);
    }
    // Only the date-time type can get this far, because the check at the top has refused unknown
    // names; a new type needs its own branch before this point.
    const auto dt = dateTimeOf(value);
    if (!dt)
        badValue(typeName, value);
    // A null date-time is stored as empty text. In the Delphi format, nn stands for minutes, as mm
    // is the month.
    return dt->isNull() ? QString() : platform::FormatDateTime(u"yyyy/mm/dd hh:nn:ss", *dt);
}

QVariant fnRegTextValue(const QString& typeName, const QString& text, TRegTypes types, TRegBoolRule rule)
{
    // The error comes back as an ordinary string in the QVariant, so a caller cannot tell it by
    // type from a text setting.
    if (!fnRegKnownType(typeName, types))
        return QStringLiteral("Data Type Error");
    if (typeName == TypeText)
        return text;
    if (typeName == TypeBool) {
        switch (rule) {
        case TRegBoolRule::ExactTrue: return text == QLatin1String("TRUE");
        case TRegBoolRule::NotFalse: return fnStrNotFalse(text);
        // Leaves the switch for the case-insensitive comparison below, which also covers a rule
        // value outside the listed ones.
        case TRegBoolRule::TrueAnyCase: break;
        }
        return text.toUpper() == QLatin1String("TRUE");
    }
    if (typeName == TypeDate)
        return QVariant::fromValue(fnStrToDateAcc(text));
    if (typeName == TypeInt) {
        bool ok = false;
        const int32_t n = text.trimmed().toInt(&ok);
        // Text that is empty, not a number or beyond 32 bits reads as 0, so the caller cannot tell
        // it from a stored 0.
        return ok ? n : 0;
    }
    if (typeName == TypeMoney)
        return QVariant::fromValue(fnStrToCurrDef(text));
    if (typeName == TypeReal) {
        bool ok = false;
        const double d = text.trimmed().toDouble(&ok);
        return ok ? d : 0.0;
    }
    return QVariant::fromValue(fnStrToDateTimeAcc(text));
}
