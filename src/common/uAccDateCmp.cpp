/*
 * Places dates in closing months and fiscal periods, and converts between Gregorian and era dates.
 * Period numbers come in three steps: fnGetSimeDate moves a date to its closing date, fnGetTukisu
 * counts the months between two of these, and periodOfMonthOffset turns the count into a number.
 * The era functions share the global GengoTable and walk it from the top, so it must stay newest
 * first; SetGengoTable and SetGengoTableRows replace it and install the formatter's era resolver.
 * FormatDateTimeFS rewrites the format text by the settings before the platform's formatter sees
 * it.
 */
#include "common/uAccDateCmp.h"

#include "platform/text/DelphiFormat.h"

#include <QDate>
#include <algorithm>
#include <cmath>

namespace {

TGengoArray builtInGengoRows()
{
    return {
        MakeGengoRec(QStringLiteral("令和"), QStringLiteral("R"), TDateTime::encodeDate(2019, 5, 1)),
        MakeGengoRec(QStringLiteral("平成"), QStringLiteral("H"), TDateTime::encodeDate(1989, 1, 8)),
        MakeGengoRec(QStringLiteral("昭和"), QStringLiteral("S"), TDateTime::encodeDate(1926, 12, 25)),
        MakeGengoRec(QStringLiteral("大正"), QStringLiteral("T"), TDateTime::encodeDate(1912, 7, 30)),
        MakeGengoRec(QStringLiteral("明治"), QStringLiteral("M"), TDateTime::encodeDate(1868, 9, 8)),
    };
}

// A new calendar date that keeps the time of day of the original value.
TDateTime withTimeOf(TDateTime original, const QDate& date)
{
    const TDateTime d = TDateTime::fromQDate(date);
    if (d.isNull() && !date.isValid())
        return TDateTime();
    const double frac = original.timePart().value();
    // In a negative date value the time counts away from zero: day -1 at 06:00 is -1.25, not
    // -0.75.
    return TDateTime(d.value() >= 0 ? d.value() + frac : d.value() - frac);
}

bool isClosingDay(int32_t c)
{
    return (c >= 1 && c <= 28) || c == 99;
}

// Months 0..11 of the fiscal year -> period number with k extra slots.
int32_t periodOfMonthOffset(int32_t g, int32_t k)
{
    // Each finished quarter adds one for its settlement slot: offset 4 with k = 0 gives 6, offset
    // 5 gives 7, and offset 5 with k = 1 gives 8, the settlement slot itself.
    if (g >= 0 && g <= 2)
        return g + k + 1;
    if (g >= 3 && g <= 5)
        return g + k + 2;
    if (g >= 6 && g <= 8)
        return g + k + 3;
    if (g >= 9 && g <= 11)
        return g + k + 4;
    return -1;
}

} // namespace

// Filled during static initialisation, so static initialisers in other source files may still find
// it empty.
TGengoArray GengoTable = builtInGengoRows();

int32_t fnTukiIdxToKikanNo(int32_t monthIndex)
{
    return periodOfMonthOffset(monthIndex, 0);
}

int32_t fnTukiToKikanIdx(int32_t monthOrdinal)
{
    // The slot is the period number less one: month 4 is slot 4, period 5. An ordinal out of range
    // gives 0, the same as month 1, so callers must check the range themselves.
    if (monthOrdinal >= 1 && monthOrdinal <= 3)
        return monthOrdinal - 1;
    if (monthOrdinal >= 4 && monthOrdinal <= 6)
        return monthOrdinal;
    if (monthOrdinal >= 7 && monthOrdinal <= 9)
        return monthOrdinal + 1;
    if (monthOrdinal >= 10 && monthOrdinal <= 12)
        return monthOrdinal + 2;
    return 0;
}

bool fnIsLeapYear(int32_t year)
{
    if (year < 1 || year > 9999)
        return false;
    return QDate::isLeapYear(year);
}

TDateTime fnIncDay(int32_t n, TDateTime date)
{
    return date.addDays(n);
}

int32_t fnGetTukisu(int32_t closingDay, TDateTime a, TDateTime b)
{
    // Both dates move to their closing dates first. With closing day 20, 21 March counts as April,
    // so from there to 20 May is 1 month. The result is negative when b lies in an earlier closing
    // month.
    const QDate da = fnGetSimeDate(0, closingDay, a).toQDate();
    const QDate db = fnGetSimeDate(0, closingDay, b).toQDate();
    return (db.year() - da.year()) * 12 + (db.month() - da.month());
}

int32_t fnGetKikanNo(int32_t closingDay, int32_t settlement, TDateTime fiscalStart,
                     TDateTime fiscalEnd, TDateTime date)
{
    // The cap puts dates after the fiscal end into the year's last month; a date before the start
    // stays negative and ends as -1.
    const int32_t g = std::min(fnGetTukisu(closingDay, fiscalStart, date),
                               fnGetTukisu(closingDay, fiscalStart, fiscalEnd));
    const bool s = settlement == 1;
    // A settlement entry on the last day goes to 16 even in a shortened year, whose last month may
    // lie in an earlier quarter.
    if (s && date.datePart() == fiscalEnd.datePart())
        return 16;
    // Other settlement entries reach a quarter's slot only in its third month: offset 2 gives 4,
    // while offset 1 stays in ordinary period 2.
    const int32_t k = (s && (g == 2 || g == 5 || g == 8 || g == 11)) ? 1 : 0;
    return periodOfMonthOffset(g, k);
}

TDateTime fnIncMonth(int32_t n, TDateTime date)
{
    // QDate::addMonths clamps the day to the target month's length.
    return withTimeOf(date, date.toQDate().addMonths(n));
}

TDateTime fnGetSimeDate(int32_t n, int32_t closingDay, TDateTime date)
{
    if (!isClosingDay(closingDay))
        return date;
    // With closing day 20, 25 December belongs to the month closing on 20 January of the next
    // year.
    if (closingDay != 99 && date.day() > closingDay)
        ++n;  // the date already lies in the next closing month
    // Only year and month of y are used, so the clamping of the day by fnIncMonth does no harm: 31
    // January plus one month is still February.
    const QDate y = fnIncMonth(n, date).toQDate();
    const int day = closingDay == 99 ? y.daysInMonth() : closingDay;
    return TDateTime::encodeDate(y.year(), y.month(), day);
}

int32_t fnGetDay(TDateTime date)
{
    return date.day();
}

int32_t fnGetTukiNo(int32_t closingDay, TDateTime fiscalStart, TDateTime date)
{
    const int32_t m = fnGetTukisu(closingDay, fiscalStart, date);
    // Dates past the twelfth month give -1 here, whereas fnGetKikanNo draws them into the last
    // month.
    return (m >= 0 && m <= 11) ? m + 1 : -1;
}

int32_t fnGetKikanNoOfDate(int32_t closingDay, TDateTime fiscalStart, TDateTime date)
{
    return periodOfMonthOffset(fnGetTukisu(closingDay, fiscalStart, date), 0);
}

void SetGengoTable()
{
    GengoTable = builtInGengoRows();
    InstallGengoEraResolver();
}

void SetGengoTableRows(const TGengoArray& rows)
{
    // An empty list also leaves the resolver as it was.
    if (rows.isEmpty())
        return;
    TGengoArray sorted = rows;
    for (TGengoRec& r : sorted) {
        if (r.YearOffSet == 0 && !r.StartDate.isNull())
            r.YearOffSet = r.StartDate.year();
    }
    // The conversions walk the table from the newest era down.
    std::stable_sort(sorted.begin(), sorted.end(), [](const TGengoRec& a, const TGengoRec& b) {
        return a.StartDate > b.StartDate;
    });
    GengoTable = std::move(sorted);
    InstallGengoEraResolver();
}

void InstallGengoEraResolver()
{
    // The lambda reads GengoTable at each call, so a later change of the table shows without
    // installing it again.
    platform::setEraResolver([](TDateTime dt, platform::EraInfo& info) {
        const TWarekiRec w = DateToWareki(dt);
        if (w.Gengo.isEmpty())
            return false;
        info.name = w.Gengo;
        info.sign = w.GengoSign;
        info.year = w.ee;
        return true;
    });
}

TWarekiRec DateToWareki(TDateTime date)
{
    TWarekiRec w;
    const QDate d = date.toQDate();
    const int year = d.year();
    bool found = false;
    // Every real date converts, those before 1899-12-30 (negative values,
    // the early years of 明治) included; only the null date has no era.
    if (!date.isNull()) {
        for (const TGengoRec& row : GengoTable) {
            if (row.Name.isEmpty())
                break;
            // A row is taken on trial by its year and kept only if no older row fits better. For
            // 2019-04-30 the 令和 row first gives year 1, but the date lies before its start, so the
            // walk goes on and 平成 overwrites it with year 31. A date of 1868 before the first day
            // of 明治 finds no older row and stays 明治 1.
            if (year >= row.YearOffSet - 1) {
                w.Gengo = row.Name;
                w.GengoSign = row.Sign;
                w.ee = static_cast<uint16_t>(year - row.YearOffSet + 1);
                found = true;
                if (date >= row.StartDate)
                    break;
            }
        }
    }
    // Without an era the names stay empty and ee carries the Gregorian year.
    if (!found)
        w.ee = static_cast<uint16_t>(year);
    w.mm = static_cast<uint16_t>(d.month());
    w.dd = static_cast<uint16_t>(d.day());
    return w;
}

TDateTime WarekiToDate(const TWarekiRec& w)
{
    if ((w.Gengo.isEmpty() && w.GengoSign.isEmpty()) || w.ee == 0)
        return TDateTime();
    for (const TGengoRec& row : GengoTable) {
        // The name or the sign alone is enough, and the first match decides. 令和 6 gives 2019 + 6 -
        // 1 = 2024; the end of an era is not checked, so 平成 32 gives 2020.
        const bool byName = !w.Gengo.isEmpty() && row.Name == w.Gengo;
        const bool bySign = !w.GengoSign.isEmpty() && row.Sign == w.GengoSign;
        if (byName || bySign)
            return TDateTime::encodeDate(row.YearOffSet + w.ee - 1, w.mm, w.dd);
    }
    // An unknown era gives no date rather than a date in a made-up year.
    return TDateTime();
}

QString GetGengoList(int32_t kind)
{
    // The null date never stops the walk, so the whole table is listed.
    return GetGengoListOfDate(kind, TDateTime());
}

QString GetGengoListOfDate(int32_t kind, TDateTime date)
{
    if (kind != 0 && kind != 1)
        return QString();
    QString list;
    for (const TGengoRec& row : GengoTable) {
        // The row is added before the test, so the era holding the date is still part of the list.
        list += (kind == 0 ? row.Name : row.Sign) + QChar(u'\r');
        if (!date.isNull() && date >= row.StartDate)
            break;
    }
    return list;
}

namespace {

QString quotedLiteral(QChar c)
{
    // A double quote would end a literal in double quotes, so it is put in single ones.
    return c == u'"' ? QStringLiteral("'\"'") : QStringLiteral("\"") + c + QStringLiteral("\"");
}

// Rewrites a format so that the fixed-setting formatter writes it as the
// settings ask: separators become literals, the named formats are expanded.
QString applySettings(const QString& format, const TFormatSettings& fs, int depth)
{
    QString out;
    const qsizetype n = format.size();
    auto startsWithCI = [&](qsizetype i, QLatin1StringView word) {
        return format.mid(i, word.size()).compare(word, Qt::CaseInsensitive) == 0;
    };
    // A named format may itself contain named formats. From depth 2 on it is inserted as it
    // stands, so one that refers to itself cannot recurse without end.
    auto expand = [&](const QString& sub) { return depth < 2 ? applySettings(sub, fs, depth + 1) : sub; };
    for (qsizetype i = 0; i < n;) {
        const QChar c = format.at(i);
        if (c == u'\'' || c == u'"') {
            qsizetype j = format.indexOf(c, i + 1);
            // A quote that is not closed takes the rest of the text as literal.
            if (j < 0)
                j = n - 1;
            out += format.mid(i, j - i + 1);
            i = j + 1;
        } else if (startsWithCI(i, QLatin1StringView("am/pm"))) {
            // Copied as a whole, before the test for "/", because its slash would otherwise become
            // a date separator.
            out += format.mid(i, 5);
            i += 5;
        } else if (startsWithCI(i, QLatin1StringView("a/p"))) {
            out += format.mid(i, 3);
            i += 3;
        } else if (startsWithCI(i, QLatin1StringView("ampm"))) {
            out += format.mid(i, 4);
            i += 4;
        } else if (c == u'/') {
            // Written as a literal, so that the formatter does not put its own separator in; an
            // unset one falls back to "/".
            out += quotedLiteral(fs.DateSeparator.isNull() ? QChar(u'/') : fs.DateSeparator);
            ++i;
        } else if (c == u':') {
            out += quotedLiteral(fs.TimeSeparator.isNull() ? QChar(u':') : fs.TimeSeparator);
            ++i;
        } else if (c.toLower() == u'd') {
            qsizetype j = i;
            // The whole run is measured first, as only lengths 5 and 6 name a format; "dddd" or a
            // run of 7 passes unchanged.
            while (j < n && format.at(j).toLower() == u'd')
                ++j;
            const qsizetype len = j - i;
            if (len == 5 && !fs.ShortDateFormat.isEmpty())
                out += expand(fs.ShortDateFormat);
            else if (len == 6 && !fs.LongDateFormat.isEmpty())
                out += expand(fs.LongDateFormat);
            else
                out += format.mid(i, len);
            i = j;
        } else if (c.toLower() == u't') {
            // Taken in pairs from the left: "ttt" is the long time followed by the short time.
            const bool two = i + 1 < n && format.at(i + 1).toLower() == u't';
            const QString& sub = two ? fs.LongTimeFormat : fs.ShortTimeFormat;
            out += sub.isEmpty() ? format.mid(i, two ? 2 : 1) : expand(sub);
            i += two ? 2 : 1;
        } else if (c.toLower() == u'c' && !fs.ShortDateFormat.isEmpty() && !fs.LongTimeFormat.isEmpty()) {
            // Both formats must be set; otherwise "c" is copied by the last branch and left to the
            // formatter.
            out += expand(fs.ShortDateFormat) + QStringLiteral(" ") + expand(fs.LongTimeFormat);
            ++i;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

} // namespace

QString FormatDateTimeFS(const QString& format, TFormatSettings settings, TDateTime date)
{
    return platform::FormatDateTime(applySettings(format, settings, 0), date);
}
