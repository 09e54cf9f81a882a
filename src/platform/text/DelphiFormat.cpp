/*
 * Expands two kinds of pattern: percent specifiers filled from a list of variants, and date
 * patterns filled from one point in time. Floating and currency arguments first become a string of
 * decimal digits with an exponent, and rounding and layout then work on that string instead of on
 * binary values. Date patterns are walked once by a writer that calls itself for the specifiers
 * standing for a whole date or time format. Era specifiers depend on a process-wide resolver
 * behind a mutex, which has to be installed before such a pattern is used. Bad specifiers, missing
 * arguments and failed era lookups raise FormatError.
 */
#include "platform/text/DelphiFormat.h"

#include "platform/core/Currency.h"

#include <QDate>
#include <QTime>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>

namespace platform {

namespace {

// ---------------------------------------------------------------------------------
// Decimal digits of a number: value = 0.d1d2d3... x 10^exponent, as the run-time
// library's float record holds it. No digits means zero.

struct Decimal {
    bool negative = false;
    std::string digits;
    // Places the point relative to the first digit: 123.45 is "12345" with 3, and 0.05 is "5" with
    // -1.
    int exponent = 0;
};

// Significant digits kept from a double. This hides binary noise: 0.1 + 0.2 becomes the single
// digit 3. Currency values skip this limit.
constexpr int FloatPrecision = 15;

// Trailing zeros can go because digitAt supplies '0' past the end. Once they are gone, an empty
// string is the one form of zero, which the sign checks rely on.
void stripTrailingZeros(Decimal& d)
{
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    if (d.digits.empty())
        d.exponent = 0;
}

// Keeps `keep` significant digits, rounding half away from zero.
void roundDigits(Decimal& d, int keep)
{
    if (keep >= static_cast<int>(d.digits.size()))
        return;
    // The cut lies at least one place before the first digit, so the value is under half a unit
    // and becomes zero: 0.001 to one decimal gives keep = -1.
    if (keep < 0) {
        d.digits.clear();
        d.exponent = 0;
        return;
    }
    // With keep = 0 the first digit alone decides. For 0.006 to two decimals the '6' rounds up, no
    // digits remain, and the branch below inserts a '1', giving 0.01.
    const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
    d.digits.resize(static_cast<std::size_t>(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9') {
            d.digits[static_cast<std::size_t>(i)] = '0';
            --i;
        }
        if (i >= 0) {
            ++d.digits[static_cast<std::size_t>(i)];
        } else {
            // Every kept digit was a 9, so the carry makes a new leading digit: 9.96 to two digits
            // turns "99" into "100" and the exponent from 1 to 2, which is 10.
            d.digits.insert(d.digits.begin(), '1');
            ++d.exponent;
        }
    }
    stripTrailingZeros(d);
}

Decimal decimalOf(double v)
{
    // NaN and the infinities have no digits to lay out.
    if (!std::isfinite(v))
        throw FormatError("Invalid floating point value for format");
    Decimal d;
    d.negative = std::signbit(v);
    // Negative zero keeps its flag but has no digits, and the layout functions write a minus only
    // when digits remain.
    if (v == 0)
        return d;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17e", std::fabs(v));   // 18 digits, d.ddd...e+XX
    const std::string s(buf);
    const auto e = s.find('e');
    d.digits = s.substr(0, 1) + s.substr(2, e - 2);
    // The printed form is d.ddd while Decimal counts from 0.ddd, hence the added one: 123.45
    // prints with e+02 and gets exponent 3.
    d.exponent = std::stoi(s.substr(e + 1)) + 1;
    // Rounding here comes before the caller's own rounding, and this affects ties. 1.005 is stored
    // slightly below its decimal value, becomes exactly "1005" here, and so prints as 1.01 with
    // two decimals.
    roundDigits(d, FloatPrecision);
    stripTrailingZeros(d);
    return d;
}

Decimal decimalOf(Currency c)
{
    Decimal d;
    const int64_t raw = c.raw();
    d.negative = raw < 0;
    // Negated as unsigned, because the lowest int64 value has no positive counterpart.
    uint64_t mag = raw < 0 ? 0 - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw);
    if (mag == 0)
        return d;
    d.digits = std::to_string(mag);
    // The raw integer counts ten-thousandths, so the last four digits are decimals: raw 12345
    // gives exponent 1, or 1.2345, and raw 5 gives -3, or 0.0005.
    d.exponent = static_cast<int>(d.digits.size()) - 4;
    stripTrailingZeros(d);
    return d;
}

// Positions outside the stored digits read as '0', which covers both zeros after the point and
// stripped trailing ones.
char digitAt(const Decimal& d, int index)
{
    return index >= 0 && index < static_cast<int>(d.digits.size()) ? d.digits[static_cast<std::size_t>(index)]
                                                                    : '0';
}

// Fixed notation with `decimals` decimals, optionally grouping the integer digits.
QString fixedText(Decimal d, int decimals, bool thousands)
{
    // Integer digits plus decimals is the count to keep: 123.456 with two decimals keeps 3 + 2,
    // giving "12346". A carry can raise the exponent, so it is read again only after this call.
    roundDigits(d, d.exponent + decimals);
    std::string intPart;
    if (d.exponent <= 0) {
        intPart = "0";
    } else {
        for (int i = 0; i < d.exponent; ++i)
            intPart += digitAt(d, i);
    }
    if (thousands) {
        // Works from the right, so an inserted comma never shifts a position still to come:
        // "1234567" takes commas at 4 and then 1.
        for (int pos = static_cast<int>(intPart.size()) - 3; pos > 0; pos -= 3)
            intPart.insert(static_cast<std::size_t>(pos), 1, ',');
    }
    // A value that rounded to zero loses its sign: -0.001 with two decimals is "0.00".
    std::string out = (d.negative && !d.digits.empty()) ? "-" : "";
    out += intPart;
    if (decimals > 0) {
        out += '.';
        for (int k = 0; k < decimals; ++k)
            out += digitAt(d, d.exponent + k);
    }
    return QString::fromLatin1(out);
}

// Precision counts all significant digits, the one before the point included: 1234.5 with
// precision 3 gives "1.23E+003".
QString exponentText(Decimal d, int precision)
{
    roundDigits(d, precision);
    const int exp = d.digits.empty() ? 0 : d.exponent - 1;
    std::string out = (d.negative && !d.digits.empty()) ? "-" : "";
    out += digitAt(d, 0);
    if (precision > 1) {
        out += '.';
        for (int k = 1; k < precision; ++k)
            out += digitAt(d, k);
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "E%c%03d", exp < 0 ? '-' : '+', std::abs(exp));
    return QString::fromLatin1(out + buf);
}

// Picks the shorter style by magnitude and writes no padding zeros after the last significant
// digit.
QString generalText(Decimal d, int precision)
{
    roundDigits(d, precision);
    if (d.digits.empty())
        return QStringLiteral("0");
    std::string out = d.negative ? "-" : "";
    const int n = static_cast<int>(d.digits.size());
    // Scientific form is used when the integer part needs more digits than the precision, or below
    // 0.0001. 0.0001 has exponent -3 and stays fixed, 0.00001 has -4 and becomes "1E-5", and
    // 1234567 with precision 3 becomes "1.23E6".
    if (d.exponent > precision || d.exponent < -3) {
        out += d.digits[0];
        if (n > 1)
            out += '.' + d.digits.substr(1);
        out += 'E' + std::to_string(d.exponent - 1);
    } else if (d.exponent <= 0) {
        // The negated exponent is the number of zeros after the point: 0.0012 has -2, so "00"
        // precedes "12".
        out += "0." + std::string(static_cast<std::size_t>(-d.exponent), '0') + d.digits;
    } else {
        for (int i = 0; i < d.exponent; ++i)
            out += digitAt(d, i);
        if (n > d.exponent)
            out += '.' + d.digits.substr(static_cast<std::size_t>(d.exponent));
    }
    return QString::fromLatin1(out);
}

// ---------------------------------------------------------------------------------
// Arguments.

QString specText(QStringView fmt, qsizetype start, qsizetype end)
{
    return fmt.sliced(start, end - start).toString();
}

[[noreturn]] void invalidFormat(const QString& spec)
{
    throw FormatError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(spec).toStdString());
}

[[noreturn]] void missingArgument(const QString& spec)
{
    throw FormatError(QStringLiteral("No argument for format '%1'").arg(spec).toStdString());
}

bool isSignedInt(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::SChar:
        return true;
    default:
        return false;
    }
}

bool isUnsignedInt(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isInteger(const QVariant& v)
{
    return isSignedInt(v) || isUnsignedInt(v);
}

// Width in bits of the integer as the run-time library treats it: 64 for the 64-bit
// types, 32 for everything shorter.
int integerBits(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return 64;
    case QMetaType::Long:
    case QMetaType::ULong:
        // The size of long differs between platforms, so it is measured.
        return sizeof(long) * 8;
    default:
        return 32;
    }
}

// The integer's two's-complement bits at its own width (for u and x).
quint64 unsignedBits(const QVariant& v)
{
    if (isUnsignedInt(v))
        return v.toULongLong();
    const qint64 s = v.toLongLong();
    if (integerBits(v) == 64)
        return static_cast<quint64>(s);
    // Narrowed to 32 bits before widening, so that the sign does not spread: an int of -1 gives
    // 4294967295, or FFFFFFFF in hex.
    return static_cast<quint64>(static_cast<quint32>(static_cast<qint32>(s)));
}

bool isCurrency(const QVariant& v)
{
    // Currency is a custom type without a fixed built-in id, so the meta types themselves are
    // compared.
    return v.metaType() == QMetaType::fromType<Currency>();
}

bool isFloat(const QVariant& v)
{
    const int id = v.metaType().id();
    // Integers are left out on purpose of this test: the floating specifiers reject them instead
    // of converting.
    return id == QMetaType::Double || id == QMetaType::Float || isCurrency(v);
}

Decimal decimalOfArg(const QVariant& v)
{
    // Currency goes through its raw integer, because a detour over double would cut it to 15
    // digits.
    if (isCurrency(v))
        return decimalOf(v.value<Currency>());
    return decimalOf(v.toDouble());
}

// Precision is a minimum number of digits and the minus is not counted: -5 with precision 3 gives
// "-005". The value -1, for no precision given, adds nothing.
QString zeroPadded(const QString& digits, bool negative, int precision)
{
    QString body = digits;
    if (precision > body.size())
        body.prepend(QString(precision - body.size(), u'0'));
    return negative ? u'-' + body : body;
}

} // namespace

// Each specifier is read in the order index, '-', width, precision, type. The lambdas share i and
// argIndex by reference, so every read moves the position for the next step.
QString Format(QStringView fmt, const QVariantList& args)
{
    QString out;
    out.reserve(fmt.size() + 16);
    qsizetype argIndex = 0;
    qsizetype i = 0;
    const qsizetype n = fmt.size();

    while (i < n) {
        const QChar c = fmt[i];
        if (c != u'%') {
            out += c;
            ++i;
            continue;
        }
        const qsizetype start = i;
        ++i;
        if (i < n && fmt[i] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        // Evaluated only when an error is raised; it quotes the specifier up to the current
        // position, clamped to the end of the format.
        auto spec = [&] { return specText(fmt, start, std::min(i + 1, n)); };
        auto nextArg = [&]() -> const QVariant& {
            if (argIndex < 0 || argIndex >= args.size())
                missingArgument(spec());
            // Returns a reference into args and steps on, so specifiers without an index take
            // arguments in sequence.
            return args[argIndex++];
        };
        // A number written in the format, or "*" for one taken from the arguments.
        auto number = [&](int& value) -> bool {
            if (i < n && fmt[i] == u'*') {
                ++i;
                const QVariant& a = nextArg();
                if (!isInteger(a))
                    invalidFormat(spec());
                value = a.toInt();
                return true;
            }
            if (i < n && fmt[i].isDigit() && fmt[i].unicode() < 0x80) {
                qint64 v = 0;
                while (i < n && fmt[i].unicode() >= u'0' && fmt[i].unicode() <= u'9') {
                    v = v * 10 + (fmt[i].unicode() - u'0');
                    // Checked after each digit, so the 64-bit accumulator cannot overflow however
                    // many digits follow.
                    if (v > 0x7FFFFFFF)
                        invalidFormat(spec());
                    ++i;
                }
                value = static_cast<int>(v);
                return true;
            }
            return false;
        };

        // [index ":"]
        {
            // Leading digits may be an index or a width, and only a following colon tells. For
            // "%10d" there is none, so the position goes back and the 10 is read again as a width.
            const qsizetype save = i;
            int index = 0;
            if (i < n && fmt[i].unicode() >= u'0' && fmt[i].unicode() <= u'9') {
                number(index);
                if (i < n && fmt[i] == u':') {
                    ++i;
                    // Indexes count from zero, and later specifiers carry on from here: "%1:s %s"
                    // takes arguments 1 and 2.
                    argIndex = index;
                } else {
                    i = save;
                }
            } else if (i + 1 < n && fmt[i] == u'*' && fmt[i + 1] == u':') {
                // Reading the "*" steps argIndex past the index argument, and the assignment below
                // then replaces it. A negative index is caught by nextArg.
                number(index);
                ++i;
                argIndex = index;
            }
        }
        bool left = false;
        if (i < n && fmt[i] == u'-') {
            left = true;
            ++i;
        }
        int width = 0;
        number(width);
        // A '-' in the format was consumed above, so a negative width can only come from "*": -8
        // means left-aligned in 8 columns.
        if (width < 0) {
            left = true;
            width = -width;
        }
        int precision = -1;
        if (i < n && fmt[i] == u'.') {
            ++i;
            // A point without digits means precision 0, while a negative value from "*" counts as
            // no precision at all.
            precision = 0;
            number(precision);
            if (precision < 0)
                precision = -1;
        }
        if (i >= n)
            invalidFormat(spec());
        const char16_t type = fmt[i].toUpper().unicode();
        // Fetched after width and precision, so "%*.*f" takes its arguments in the order width,
        // precision, value. It also precedes the type check, so a missing argument is reported
        // before an unknown type.
        const QVariant& arg = nextArg();
        QString text;
        switch (type) {
        case u'D': {
            if (!isInteger(arg))
                invalidFormat(spec());
            if (isUnsignedInt(arg)) {
                text = zeroPadded(QString::number(arg.toULongLong()), false, precision);
            } else {
                const qint64 v = arg.toLongLong();
                // The magnitude is taken as unsigned so that the lowest 64-bit value survives; the
                // sign is passed on separately.
                const quint64 mag = v < 0 ? 0 - static_cast<quint64>(v) : static_cast<quint64>(v);
                text = zeroPadded(QString::number(mag), v < 0, precision);
            }
            break;
        }
        case u'U':
            if (!isInteger(arg))
                invalidFormat(spec());
            text = zeroPadded(QString::number(unsignedBits(arg)), false, precision);
            break;
        case u'X':
            if (!isInteger(arg))
                invalidFormat(spec());
            text = zeroPadded(QString::number(unsignedBits(arg), 16).toUpper(), false, precision);
            break;
        case u'S':
            if (arg.metaType().id() == QMetaType::QString) {
                text = arg.toString();
            } else if (arg.metaType().id() == QMetaType::QChar) {
                text = QString(arg.toChar());
            } else {
                invalidFormat(spec());
            }
            // For strings, precision is a maximum length in UTF-16 units.
            if (precision >= 0 && precision < text.size()) {
                qsizetype cut = precision;
                if (cut > 0 && text[cut - 1].isHighSurrogate() && text[cut].isLowSurrogate())
                    --cut;   // never leave half a surrogate pair
                text.truncate(cut);
            }
            break;
        case u'F':
        case u'N':
        case u'M':
            if (!isFloat(arg))
                invalidFormat(spec());
            // Here -1 still means that none was given: m then shows no decimals, f and n show two.
            // The n and m types group thousands, and neither adds a currency symbol.
            if (precision < 0)
                precision = type == u'M' ? 0 : 2;
            if (precision > 18)
                precision = 18;
            text = fixedText(decimalOfArg(arg), precision, type != u'F');
            break;
        case u'E':
            if (!isFloat(arg))
                invalidFormat(spec());
            // Zero also falls back to 15, as at least one significant digit is needed.
            if (precision < 1 || precision > 18)
                precision = 15;
            text = exponentText(decimalOfArg(arg), precision);
            break;
        case u'G':
            if (!isFloat(arg))
                invalidFormat(spec());
            if (precision < 1 || precision > 18)
                precision = 15;
            text = generalText(decimalOfArg(arg), precision);
            break;
        case u'P': {
            quint64 bits = 0;
            if (arg.metaType().id() == QMetaType::VoidStar)
                bits = reinterpret_cast<quintptr>(arg.value<void*>());
            else if (isInteger(arg))
                bits = unsignedBits(arg);
            else
                invalidFormat(spec());
            // Padded to the pointer size of the platform, 16 digits on a 64-bit one; a given
            // precision has no effect.
            text = QStringLiteral("%1").arg(bits, int(sizeof(void*) * 2), 16, QChar(u'0')).toUpper();
            break;
        }
        default:
            invalidFormat(spec());
        }
        ++i;
        // Width is a minimum, so longer text is never cut: 42 with width 5 gets three spaces, in
        // front unless left-aligned.
        if (width > text.size()) {
            const QString pad(width - text.size(), u' ');
            text = left ? text + pad : pad + text;
        }
        out += text;
    }
    return out;
}

// -------------------------------------------------------------------------------------
// FormatDateTime

namespace {

// Guards eraResolver, which can be replaced while other threads are formatting.
std::mutex eraMutex;
EraResolver eraResolver;

const char16_t* const ShortDayNames[] = {u"日", u"月", u"火", u"水", u"木", u"金", u"土"};
const char16_t* const LongDayNames[] = {u"日曜日", u"月曜日", u"火曜日", u"水曜日",
                                        u"木曜日", u"金曜日", u"土曜日"};

// Fixed patterns that the c, t and long d specifiers expand to, independent of the system's locale
// settings.
const QStringView ShortDateFormat = u"yyyy/mm/dd";
const QStringView LongDateFormat = u"yyyy年mm月dd日";
const QStringView ShortTimeFormat = u"hh:nn";
const QStringView LongTimeFormat = u"hh:nn:ss";
const QStringView TimeAMString = u"午前";
const QStringView TimePMString = u"午後";

// Writes one date and time. Nested calls of append add to the same m_out and share the era found,
// but each call tracks its own position and last token.
class DateTimeWriter {
public:
    explicit DateTimeWriter(TDateTime dt) : m_dt(dt), m_date(dt.toQDate()), m_time(dt.toQTime()) {}

    QString result() const { return m_out; }

    void append(QStringView fmt, int level = 0)
    {
        if (level >= 2)
            return;   // nested formats go no deeper than the run-time library does
        // Remembers the last specifier letter, and separators leave it alone. That lets the m in
        // "hh:mm" see the h across the colon.
        char16_t lastToken = u' ';
        qsizetype i = 0;
        const qsizetype n = fmt.size();
        while (i < n) {
            const QChar starter = fmt[i];
            ++i;
            char16_t token = starter.unicode();
            // Specifiers ignore case, but count() compares with the starter exactly, so "Mm" is
            // read as two single letters.
            if (token >= u'a' && token <= u'z')
                token = token - u'a' + u'A';
            if (token >= u'A' && token <= u'Z') {
                // An m right after an hour means minutes. The token is then stored as N, so
                // another m further on means the month again.
                if (token == u'M' && lastToken == u'H')
                    token = u'N';
                lastToken = token;
            }
            auto count = [&] {
                // Starts at one because the starter itself is already consumed.
                int c = 1;
                while (i < n && fmt[i] == starter) {
                    ++c;
                    ++i;
                }
                return c;
            };
            switch (token) {
            case u'Y': {
                const int c = count();
                if (c <= 2)
                    number(m_date.year() % 100, 2);
                else
                    number(m_date.year(), 4);
                break;
            }
            case u'G': {
                const int c = count();
                const EraInfo era = eraOf();
                // A single g writes just the first character of the era name, longer runs the
                // whole name.
                m_out += c == 1 ? firstCodePoint(era.name) : era.name;
                break;
            }
            case u'E': {
                const int c = count();
                number(eraOf().year, c == 1 ? 1 : 2);
                break;
            }
            case u'M': {
                const int c = count();
                // One or two letters give the number, padded for two; three give it unpadded, and
                // four or more append 月.
                if (c <= 2)
                    number(m_date.month(), c);
                else if (c == 3)
                    m_out += QString::number(m_date.month());
                else
                    m_out += QString::number(m_date.month()) + u'月';
                break;
            }
            case u'D': {
                const int c = count();
                // Qt numbers Monday 1 to Sunday 7, and the remainder moves Sunday to 0, where the
                // name tables start.
                const int dow = m_date.dayOfWeek() % 7;   // Sunday first
                switch (c) {
                case 1:
                case 2: number(m_date.day(), c); break;
                case 3: m_out += QStringView(ShortDayNames[dow]); break;
                case 4: m_out += QStringView(LongDayNames[dow]); break;
                case 5: append(ShortDateFormat, level + 1); break;
                default: append(LongDateFormat, level + 1); break;
                }
                break;
            }
            case u'H': {
                const int c = count();
                int h = m_time.hour();
                // The run is already consumed, so the search starts behind it. On the 12-hour
                // clock 0 becomes 12, 12 stays and 13 becomes 1.
                if (twelveHourAhead(fmt, i)) {
                    if (h == 0)
                        h = 12;
                    else if (h > 12)
                        h -= 12;
                }
                number(h, std::min(c, 2));
                break;
            }
            case u'N':
                number(m_time.minute(), std::min(count(), 2));
                break;
            case u'S':
                number(m_time.second(), std::min(count(), 2));
                break;
            case u'T':
                append(count() == 1 ? ShortTimeFormat : LongTimeFormat, level + 1);
                break;
            case u'Z':
                // Seven milliseconds give "7" for a single z and "007" for a longer run.
                number(m_time.msec(), count() == 1 ? 1 : 3);
                break;
            case u'A': {
                // Steps back one, since the starter is part of the words compared here.
                const QStringView rest = fmt.sliced(i - 1);
                const bool pm = m_time.hour() >= 12;
                if (rest.startsWith(u"am/pm", Qt::CaseInsensitive)) {
                    // Copied from the pattern itself, so its letter case is kept: "AM/PM" gives
                    // "PM", "am/pm" gives "pm". Each branch then skips the word's length less the
                    // starter, here 5 - 1.
                    m_out += rest.sliced(pm ? 3 : 0, 2);
                    i += 4;
                } else if (rest.startsWith(u"a/p", Qt::CaseInsensitive)) {
                    m_out += rest.sliced(pm ? 2 : 0, 1);
                    i += 2;
                } else if (rest.startsWith(u"ampm", Qt::CaseInsensitive)) {
                    m_out += pm ? TimePMString : TimeAMString;
                    i += 3;
                } else {
                    m_out += starter;
                }
                break;
            }
            case u'C':
                count();
                append(ShortDateFormat, level + 1);
                // The time is left out at exactly midnight; milliseconds alone do not bring it
                // back.
                if (m_time.hour() != 0 || m_time.minute() != 0 || m_time.second() != 0) {
                    m_out += u' ';
                    append(LongTimeFormat, level + 1);
                }
                break;
            case u'/':
                m_out += u'/';
                break;
            case u':':
                m_out += u':';
                break;
            case u'\'':
            case u'"': {
                // Only the same kind of quote closes the literal, so the other kind can appear
                // inside it. Without a closing quote the rest of the pattern is literal.
                const qsizetype close = fmt.indexOf(starter, i);
                const qsizetype end = close < 0 ? n : close;
                m_out += fmt.sliced(i, end - i);
                i = close < 0 ? n : close + 1;
                break;
            }
            default:
                m_out += starter;
                break;
            }
        }
    }

private:
    // Pads to a minimum number of digits and never shortens; the minus goes in front of the
    // padding.
    void number(int value, int digits)
    {
        QString s = QString::number(std::abs(value));
        if (s.size() < digits)
            s.prepend(QString(digits - s.size(), u'0'));
        if (value < 0)
            s.prepend(u'-');
        m_out += s;
    }

    static QString firstCodePoint(const QString& s)
    {
        if (s.isEmpty())
            return {};
        // Takes two units when the name starts with a surrogate pair, so that the character is not
        // split.
        return s.left(s.size() > 1 && s[0].isHighSurrogate() && s[1].isLowSurrogate() ? 2 : 1);
    }

    // An hour is written on the 12-hour clock when the next letter that matters after it
    // (outside quotes) starts an am/pm specifier; another hour specifier ends the search.
    static bool twelveHourAhead(QStringView fmt, qsizetype from)
    {
        bool quoted = false;
        for (qsizetype p = from; p < fmt.size(); ++p) {
            const QChar ch = fmt[p];
            if (ch == u'\'' || ch == u'"') {
                quoted = !quoted;
            } else if (!quoted && (ch == u'a' || ch == u'A')) {
                // The first unquoted a settles the answer, even when it starts no am/pm word.
                const QStringView rest = fmt.sliced(p);
                return rest.startsWith(u"am/pm", Qt::CaseInsensitive)
                    || rest.startsWith(u"a/p", Qt::CaseInsensitive)
                    || rest.startsWith(u"ampm", Qt::CaseInsensitive);
            } else if (!quoted && (ch == u'h' || ch == u'H')) {
                // In "hh:nn hh am/pm" the first hour therefore stays on the 24-hour clock and only
                // the second uses 12 hours.
                return false;
            }
        }
        return false;
    }

    // Looks the era up on first use and keeps it for this writer, so a pattern with both g and e
    // asks the resolver once. Patterns without them need no resolver.
    EraInfo eraOf()
    {
        if (!m_eraKnown) {
            EraResolver resolver;
            {
                // Only the copy is made under the lock. The resolver runs after it is released, so
                // a slow one does not block other threads and one that calls setEraResolver does
                // not deadlock.
                std::lock_guard lock(eraMutex);
                resolver = eraResolver;
            }
            if (!resolver)
                throw FormatError("No era table for the era specifiers of a date format");
            if (!resolver(m_dt, m_era))
                throw FormatError(QStringLiteral("No era holds the date %1")
                                      .arg(m_date.toString(Qt::ISODate))
                                      .toStdString());
            // Set only after success, so a failed lookup is never taken for a known era.
            m_eraKnown = true;
        }
        return m_era;
    }

    TDateTime m_dt;
    QDate m_date;
    QTime m_time;
    QString m_out;
    EraInfo m_era;
    bool m_eraKnown = false;
};

} // namespace

QString FormatDateTime(QStringView fmt, TDateTime dt)
{
    DateTimeWriter writer(dt);
    writer.append(fmt);
    return writer.result();
}

// Replaces the resolver for the whole process. A writer that has already copied the previous one
// finishes with it, and an empty function makes later era lookups throw.
void setEraResolver(EraResolver r)
{
    std::lock_guard lock(eraMutex);
    eraResolver = std::move(r);
}

} // namespace platform
