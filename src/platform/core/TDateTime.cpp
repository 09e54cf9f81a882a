#include "platform/core/TDateTime.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <mutex>

namespace platform {

namespace {
constexpr double MsPerDay = 86400000.0;

// Splits a value into whole days and milliseconds of the day. Negative values
// keep the time as a positive fraction of the day they name (-1.25 is
// 1899-12-29 06:00), as the stored values use it.
void split(double v, qint64& days, qint64& ms)
{
    days = static_cast<qint64>(std::trunc(v));
    ms = std::llround(std::fabs(v - std::trunc(v)) * MsPerDay);
    if (ms >= static_cast<qint64>(MsPerDay)) {
        ms = 0;
        days += v < 0 ? -1 : 1;
    }
}
} // namespace

TDateTime TDateTime::encodeDate(int year, int month, int day)
{
    return fromQDate(QDate(year, month, day));
}

TDateTime TDateTime::encodeTime(int hour, int minute, int second, int msec)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0
        || msec > 999)
        return TDateTime();
    return TDateTime(((hour * 60.0 + minute) * 60.0 + second + msec / 1000.0) / 86400.0);
}

TDateTime TDateTime::fromQDate(const QDate& d)
{
    if (!d.isValid())
        return TDateTime();
    return TDateTime(static_cast<double>(d.toJulianDay() - DelphiEpochJulianDay));
}

TDateTime TDateTime::fromQDateTime(const QDateTime& dt)
{
    if (!dt.isValid())
        return TDateTime();
    const double days = static_cast<double>(dt.date().toJulianDay() - DelphiEpochJulianDay);
    const double frac = dt.time().msecsSinceStartOfDay() / MsPerDay;
    return TDateTime(days >= 0 ? days + frac : days - frac);
}

TDateTime TDateTime::now()
{
    // The wall clock in the local zone, read by the C library: Qt's own local
    // time re-examines the zone settings on every call (a look at the zone
    // file each time), which costs more than the rest of writing a journal
    // line. The zone settings are read once, at the first call.
    static std::once_flag zoneRead;
    std::call_once(zoneRead, [] { tzset(); });
    timespec ts{};
    std::tm tm{};
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0 || !localtime_r(&ts.tv_sec, &tm))
        return fromQDateTime(QDateTime::currentDateTime());
    const TDateTime date = encodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    // A leap second reads as the last second of its minute.
    const TDateTime time = encodeTime(tm.tm_hour, tm.tm_min, std::min(tm.tm_sec, 59),
                                      static_cast<int>(ts.tv_nsec / 1000000));
    return TDateTime(date.value() + time.value());
}

TDateTime TDateTime::today()
{
    return now().datePart();
}

TDateTime TDateTime::datePart() const
{
    return TDateTime(std::trunc(m_value));
}

TDateTime TDateTime::timePart() const
{
    return TDateTime(std::fabs(m_value - std::trunc(m_value)));
}

QDate TDateTime::toQDate() const
{
    qint64 days, ms;
    split(m_value, days, ms);
    return QDate::fromJulianDay(days + DelphiEpochJulianDay);
}

QTime TDateTime::toQTime() const
{
    qint64 days, ms;
    split(m_value, days, ms);
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms));
}

QDateTime TDateTime::toQDateTime() const
{
    return QDateTime(toQDate(), toQTime());
}

void TDateTime::decodeDate(int& year, int& month, int& day) const
{
    toQDate().getDate(&year, &month, &day);
}

} // namespace platform
