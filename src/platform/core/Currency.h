#pragma once
// Fixed-point money: a 64-bit integer scaled by 10,000 (four decimals).
// Every arithmetic operation is overflow-checked and throws instead of wrapping,
// so an amount is either right to the yen or the operation fails loudly.

#include <QString>
#include <QStringView>
#include <compare>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace platform {

// How an amount is rounded to a number of decimals (whole units by default).
// The numeric codes are those stored in the data sets' rounding settings:
// 0 truncates towards zero, 2 rounds away from zero when anything is cut off,
// any other code rounds half away from zero.
enum class RoundMode { Truncate, Up, HalfUp };

RoundMode roundModeFromCode(int code);

class CurrencyOverflow : public std::overflow_error {
public:
    using std::overflow_error::overflow_error;
};

class Currency {
public:
    static constexpr int64_t Scale = 10000;

    constexpr Currency() = default;

    static constexpr Currency fromRaw(int64_t raw) { Currency c; c.m_raw = raw; return c; }
    static Currency fromInt(int64_t units);
    // Nearest representable amount, half away from zero; throws on overflow or NaN.
    static Currency fromDouble(double value);
    // Parses "-1234", "1,234.5", "+0.0001"; more than four decimals round half
    // away from zero. Empty or malformed text gives nullopt.
    static std::optional<Currency> fromString(QStringView text);

    constexpr int64_t raw() const { return m_raw; }
    double toDouble() const { return static_cast<double>(m_raw) / Scale; }
    // Whole units after rounding by the mode.
    int64_t toInt(RoundMode mode = RoundMode::Truncate) const;
    // Plain text with as many decimals as needed ("1234", "-0.5", "12.3456").
    QString toString() const;

    // Rounded to `decimals` (0..4) decimals by the mode.
    Currency rounded(RoundMode mode, int decimals = 0) const;
    bool isZero() const { return m_raw == 0; }
    Currency abs() const;

    Currency operator-() const;
    Currency operator+(Currency o) const;
    Currency operator-(Currency o) const;
    Currency& operator+=(Currency o) { return *this = *this + o; }
    Currency& operator-=(Currency o) { return *this = *this - o; }
    // Products and quotients keep four decimals, rounding half away from zero.
    Currency operator*(Currency o) const;
    Currency operator*(int64_t n) const;
    Currency operator/(Currency o) const;  // throws std::domain_error on zero
    Currency operator/(int64_t n) const;   // throws std::domain_error on zero

    constexpr auto operator<=>(const Currency&) const = default;

private:
    int64_t m_raw = 0;
};

} // namespace platform

using platform::Currency;
