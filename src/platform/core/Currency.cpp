/*
 * Does money arithmetic on 64-bit raw values by widening to 128 bits, computing there and
 * narrowing back through one range check. Where digits are cut off, a shared division helper
 * applies the rounding mode, so products, quotients and explicit rounding treat signs alike.
 * Arithmetic and numeric conversions report a result out of range by throwing, whereas parsing
 * text returns nullopt.
 */
#include "platform/core/Currency.h"

#include <cmath>
#include <limits>

namespace platform {

namespace {

using i128 = __int128;

// Callers must widen before they compute: the product of two 64-bit values fits in 128 bits, so
// the overflow is still visible here.
int64_t checked(i128 v)
{
    if (v > std::numeric_limits<int64_t>::max() || v < std::numeric_limits<int64_t>::min())
        throw CurrencyOverflow("currency overflow");
    return static_cast<int64_t>(v);
}

// Divides num by den (den > 0) and rounds by the mode.
i128 divRound(i128 num, i128 den, RoundMode mode)
{
    i128 q = num / den;
    i128 r = num % den;
    if (r == 0)
        return q;
    // The sign comes from num because q may already be 0: -1 / 2 gives q = 0, r = -1, and HalfUp
    // must reach -1.
    const bool neg = num < 0;
    const i128 ar = r < 0 ? -r : r;
    switch (mode) {
    case RoundMode::Truncate:
        return q;
    case RoundMode::Up:
        return neg ? q - 1 : q + 1;
    case RoundMode::HalfUp:
        if (ar * 2 >= den)
            return neg ? q - 1 : q + 1;
        return q;
    }
    return q;
}

i128 pow10(int n)
{
    i128 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

} // namespace

RoundMode roundModeFromCode(int code)
{
    switch (code) {
    case 0: return RoundMode::Truncate;
    case 2: return RoundMode::Up;
    default: return RoundMode::HalfUp;
    }
}

Currency Currency::fromInt(int64_t units)
{
    return fromRaw(checked(static_cast<i128>(units) * Scale));
}

Currency Currency::fromDouble(double value)
{
    if (!std::isfinite(value))
        throw CurrencyOverflow("currency from a non-finite number");
    const double scaled = std::round(value * Scale);
    // The bounds are 2^63 as a double. The upper one is excluded since the largest int64_t is 2^63
    // - 1; the lower one is itself a valid value.
    if (scaled >= 9.2233720368547758e18 || scaled < -9.2233720368547758e18)
        throw CurrencyOverflow("currency overflow");
    return fromRaw(static_cast<int64_t>(scaled));
}

std::optional<Currency> Currency::fromString(QStringView text)
{
    QStringView s = text.trimmed();
    if (s.isEmpty())
        return std::nullopt;
    bool neg = false;
    if (s.front() == u'-' || s.front() == u'+') {
        neg = s.front() == u'-';
        s = s.mid(1);
    }
    i128 whole = 0;
    i128 frac = 0;
    int fracDigits = 0;
    int extra = 0;       // decimals beyond four: only the first decides rounding
    bool roundUp = false;
    bool sawDigit = false;
    bool inFrac = false;
    for (QChar ch : s) {
        // Commas before the point are skipped without checking the grouping, so "1,2,3" reads as
        // 123. After the point a comma fails the digit test below.
        if (ch == u',' && !inFrac)
            continue;
        if (ch == u'.' && !inFrac) {
            inFrac = true;
            continue;
        }
        if (ch < u'0' || ch > u'9')
            return std::nullopt;
        sawDigit = true;
        const int d = ch.unicode() - u'0';
        if (!inFrac) {
            whole = whole * 10 + d;
            // Checked at every digit, so a very long number is refused before the 128-bit value
            // can overflow.
            if (whole > std::numeric_limits<int64_t>::max())
                return std::nullopt;
        } else if (fracDigits < 4) {
            frac = frac * 10 + d;
            ++fracDigits;
        } else {
            if (extra == 0)
                roundUp = d >= 5;
            ++extra;
        }
    }
    if (!sawDigit)
        return std::nullopt;
    // Scales the decimals read to four places: "1.5" has frac 5 and one digit, giving 5 * 1000 =
    // 5000 and a raw value of 15000.
    frac *= pow10(4 - fracDigits);
    // The rounding unit may carry into the whole part: "0.99995" gives 9999 + 1 = 10000, which is
    // 1. The sign is applied afterwards, so negatives round away from zero too.
    i128 raw = whole * Scale + frac + (roundUp ? 1 : 0);
    if (neg)
        raw = -raw;
    if (raw > std::numeric_limits<int64_t>::max() || raw < std::numeric_limits<int64_t>::min())
        return std::nullopt;
    return fromRaw(static_cast<int64_t>(raw));
}

int64_t Currency::toInt(RoundMode mode) const
{
    return checked(divRound(m_raw, Scale, mode));
}

QString Currency::toString() const
{
    const bool neg = m_raw < 0;
    // Negated as unsigned because the smallest int64_t has no positive counterpart in its own
    // type.
    const unsigned long long a = neg ? 0ULL - static_cast<unsigned long long>(m_raw)
                                     : static_cast<unsigned long long>(m_raw);
    QString s = QString::number(a / Scale);
    unsigned long long f = a % Scale;
    if (f != 0) {
        // Leading zeros must be restored before trailing ones are cut: 500 becomes "0500", then
        // "05", so 0.05 does not print as 0.5.
        QString fs = QString::number(f).rightJustified(4, u'0');
        while (fs.endsWith(u'0'))
            fs.chop(1);
        s += u'.' + fs;
    }
    return neg ? u'-' + s : s;
}

Currency Currency::rounded(RoundMode mode, int decimals) const
{
    if (decimals < 0 || decimals > 4)
        throw std::invalid_argument("currency decimals out of range");
    // The number of raw steps in one unit of the last kept decimal. For 1.2345 at two decimals it
    // is 100: 12345 / 100 rounds half up to 123, and 123 * 100 is 1.23.
    const i128 unit = pow10(4 - decimals);
    return fromRaw(checked(divRound(m_raw, unit, mode) * unit));
}

Currency Currency::abs() const
{
    return m_raw < 0 ? -*this : *this;
}

Currency Currency::operator-() const
{
    return fromRaw(checked(-static_cast<i128>(m_raw)));
}

Currency Currency::operator+(Currency o) const
{
    return fromRaw(checked(static_cast<i128>(m_raw) + o.m_raw));
}

Currency Currency::operator-(Currency o) const
{
    return fromRaw(checked(static_cast<i128>(m_raw) - o.m_raw));
}

Currency Currency::operator*(Currency o) const
{
    // The raw product carries the scale twice, so one is divided out: 1.5 * 2 is 15000 * 20000 /
    // 10000 = 30000.
    return fromRaw(checked(divRound(static_cast<i128>(m_raw) * o.m_raw, Scale, RoundMode::HalfUp)));
}

Currency Currency::operator*(int64_t n) const
{
    return fromRaw(checked(static_cast<i128>(m_raw) * n));
}

Currency Currency::operator/(Currency o) const
{
    if (o.m_raw == 0)
        throw std::domain_error("currency division by zero");
    // Dividing raw values cancels the scale, so it is multiplied in first: 1 / 3 is 10000 * 10000
    // / 30000 = 3333, or 0.3333.
    i128 num = static_cast<i128>(m_raw) * Scale;
    i128 den = o.m_raw;
    if (den < 0) {
        num = -num;
        den = -den;
    }
    return fromRaw(checked(divRound(num, den, RoundMode::HalfUp)));
}

Currency Currency::operator/(int64_t n) const
{
    if (n == 0)
        throw std::domain_error("currency division by zero");
    i128 num = m_raw;
    i128 den = n;
    // divRound needs a positive divisor, so the sign moves to the dividend. In 128 bits neither
    // negation can overflow.
    if (den < 0) {
        num = -num;
        den = -den;
    }
    return fromRaw(checked(divRound(num, den, RoundMode::HalfUp)));
}

} // namespace platform
