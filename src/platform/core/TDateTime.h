#pragma once
// Dates as the accounting data stores them: a double counting days since
// 1899-12-30, the fraction being the time of day; 0 means "no date".
// Converted to QDate/QDateTime only at the edges.

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <compare>

namespace platform {

class TDateTime {
public:
    constexpr TDateTime() = default;
    constexpr explicit TDateTime(double days) : m_value(days) {}

    // Builds a date; an invalid date (2025-02-30) gives the null value.
    static TDateTime encodeDate(int year, int month, int day);
    static TDateTime encodeTime(int hour, int minute, int second, int msec = 0);
    static TDateTime fromQDate(const QDate& d);              // invalid -> null
    static TDateTime fromQDateTime(const QDateTime& dt);     // invalid -> null
    static TDateTime now();
    static TDateTime today();

    constexpr double value() const { return m_value; }
    constexpr bool isNull() const { return m_value == 0.0; }

    // The date part (midnight) and the time part alone.
    TDateTime datePart() const;
    TDateTime timePart() const;

    // The calendar date; the null value gives 1899-12-30 (callers test isNull first).
    QDate toQDate() const;
    QTime toQTime() const;
    QDateTime toQDateTime() const;

    void decodeDate(int& year, int& month, int& day) const;
    int year() const { return toQDate().year(); }
    int month() const { return toQDate().month(); }
    int day() const { return toQDate().day(); }

    TDateTime addDays(int days) const { return TDateTime(m_value + days); }

    constexpr auto operator<=>(const TDateTime&) const = default;

private:
    double m_value = 0.0;
};

// The day number of 1899-12-30 in Qt's Julian day count.
inline constexpr qint64 DelphiEpochJulianDay = 2415019;

} // namespace platform

using platform::TDateTime;
