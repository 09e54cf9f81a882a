/*
 * Cuts, pads, measures and splits text, and converts text to and from dates, amounts and numbers;
 * two more functions name the workstation and tell whether a date is locked. Texts are UTF-16: the
 * left and right cuts keep a surrogate pair together, while fnMidStr counts single units. Unusable
 * input is answered differently: the date readers return a null date and fnRoundToInt returns 0,
 * but fnStrToCurrDef and fnSplitText throw. Most results depend on the arguments alone; the date
 * parser may also read the clock, and the last two functions read global settings.
 */
#include "common/uAccFunction.h"

#include "common/MECSUtils.h"
#include "common/uAccError.h"
#include "platform/text/DelphiFormat.h"

#include <QDate>
#include <QSysInfo>
#include <QTime>
#include <cmath>
#include <limits>

namespace {

// The platform's trim: every character up to U+0020 at both ends.
QString trimControl(const QString& s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 0x20)
        --e;
    return s.mid(b, e - b);
}

// Tabs and line breaks are not blank here, whereas trimControl removes them but keeps the
// ideographic space U+3000.
bool isBlank(QChar c)
{
    return c == u' ' || c == QChar(0x3000);
}

} // namespace

QString fnLeftStr(const QString& text, int32_t n, bool trim)
{
    QString out;
    if (n > 0) {
        // Padding with n spaces ensures that n characters can be taken: "ab" with n = 4 gives "ab"
        // and two spaces unless trim is set.
        const QString work = text + QString(n, u' ');
        int32_t count = 0;
        for (qsizetype i = 0; i < work.size() && count < n; ++i) {
            const QChar c = work.at(i);
            // The high half is not counted; its low half adds both units and counts them as one
            // character.
            if (fnIsHighSurrogate(c))
                continue;  // taken with its low half
            if (fnIsLowSurrogate(c)) {
                if (i > 0 && fnIsHighSurrogate(work.at(i - 1)))
                    out += work.at(i - 1);
                // A low surrogate without its high half stands alone.
                out += c;
            } else {
                out += c;
            }
            ++count;
        }
    }
    return trim ? trimControl(out) : out;
}

QString fnRightStr(const QString& text, int32_t n, bool trim)
{
    QString out;
    if (n > 0) {
        // The padding goes in front, so a short text ends up right-aligned: "a" with n = 3 gives
        // two spaces and "a".
        const QString work = QString(n, u' ') + text;
        int32_t count = 0;
        for (qsizetype i = work.size() - 1; i >= 0 && count < n; --i) {
            const QChar c = work.at(i);
            if (fnIsLowSurrogate(c))
                continue;  // taken with its high half
            if (fnIsHighSurrogate(c)) {
                QString unit(c);
                // A high surrogate without its low half stands alone.
                if (i + 1 < work.size() && fnIsLowSurrogate(work.at(i + 1)))
                    unit += work.at(i + 1);
                // The walk runs backwards, so each character is put in front of those already
                // taken.
                out.prepend(unit);
            } else {
                out.prepend(c);
            }
            ++count;
        }
    }
    return trim ? trimControl(out) : out;
}

QString fnTrimStr(const QString& text)
{
    // The length in units is never less than the number of characters, so nothing is cut for
    // length, and the padding is trimmed off again.
    return fnLeftStr(text, static_cast<int32_t>(text.size()), true);
}

QString fnSpace(int32_t n)
{
    // A count above 510 gives an empty text, not 510 spaces.
    if (n <= 0 || n > 510)
        return QString();
    return QString(n, u' ');
}

QString fnMidStr(const QString& text, int32_t from, int32_t to)
{
    if (to < from)
        return QString();
    // Both positions count from 1 and are inclusive: "abcdef" from 2 to 4 gives "bcd". A start
    // below 1 counts as 1, and an end beyond the text as its last unit.
    const qsizetype b = std::max<qsizetype>(from, 1) - 1;
    const qsizetype e = std::min<qsizetype>(to, text.size());
    if (e <= b)
        return QString();
    return text.mid(b, e - b);
}

int32_t fnCharWidth(QChar unit)
{
    const char16_t u = unit.unicode();
    // The high half carries the width of the whole pair and the low half none, so adding up single
    // units gives the right total.
    if (fnIsHighSurrogate(unit))
        return 2;
    if (fnIsLowSurrogate(unit))
        return 0;
    // Printable ASCII and half-width katakana take one column; whatever is left, control
    // characters included, counts as two.
    if ((u >= 0x20 && u <= 0x7E) || (u >= 0xFF61 && u <= 0xFF9F))
        return 1;
    return 2;
}

int32_t fnTextWidth(const QString& text)
{
    int32_t w = 0;
    for (QChar c : text)
        w += fnCharWidth(c);
    return w;
}

QString fnLeftStrWidth(const QString& text, int32_t w, bool trim)
{
    QString out;
    if (w > 0) {
        const QString work = text + QString(w, u' ');
        int32_t sum = 0;
        for (qsizetype i = 0; i < work.size() && sum < w; ++i) {
            const QChar c = work.at(i);
            if (fnIsLowSurrogate(c))
                continue;
            if (fnIsHighSurrogate(c)) {
                if (i + 1 >= work.size() || !fnIsLowSurrogate(work.at(i + 1)))
                    continue;  // a broken pair is dropped
                if (sum + 2 > w)
                    break;
                sum += 2;
                out += c;
                out += work.at(++i);
                continue;
            }
            const int32_t cw = fnCharWidth(c);
            // A wide character that would cross the limit ends the cut, so the result can be one
            // column short: "aあ" with w = 2 gives "a".
            if (sum + cw > w)
                break;
            sum += cw;
            out += c;
        }
    }
    return trim ? trimControl(out) : out;
}

QString fnRightStrWidth(const QString& text, int32_t w, bool trim)
{
    QString out;
    if (w > 0) {
        int32_t sum = 0;
        // Walks at most to the text's first unit, so a width beyond the
        // text's own gives the whole text.
        for (qsizetype i = text.size() - 1; i >= 0 && sum < w; --i) {
            const QChar c = text.at(i);
            if (fnIsLowSurrogate(c))
                continue;
            if (fnIsHighSurrogate(c)) {
                if (i + 1 >= text.size() || !fnIsLowSurrogate(text.at(i + 1)))
                    continue;  // a broken pair is dropped
                if (sum + 2 > w)
                    break;
                sum += 2;
                // The low half goes in first, so that the high half put in after it stands before
                // it.
                out.prepend(text.at(i + 1));
                out.prepend(c);
                continue;
            }
            const int32_t cw = fnCharWidth(c);
            if (sum + cw > w)
                break;
            sum += cw;
            out.prepend(c);
        }
    }
    return trim ? trimControl(out) : out;
}

QString fnTrimSpace(const QString& text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && isBlank(text.at(b)))
        ++b;
    while (e > b && isBlank(text.at(e - 1)))
        --e;
    return text.mid(b, e - b);
}

QString fnDelSpace(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (!isBlank(c))
            out += c;
    }
    return out;
}

// Returns the index of the last item, not the number of items: "a,b//c" split at "," fills "a" and
// "b" and returns 1. An empty text also returns 0, as a single item does, but leaves the array
// untouched.
int32_t fnSplitText(QString text, const QString& separator, std::span<QString> items)
{
    // The comment is cut off before splitting, so separators inside it make no items.
    const qsizetype comment = text.indexOf(QStringLiteral("//"));
    if (comment >= 0)
        text.truncate(comment);
    if (text.isEmpty())
        return 0;
    std::size_t idx = 0;
    auto put = [&](const QString& item) {
        if (idx >= items.size())
            throw std::out_of_range("fnSplitText: more items than the array holds");
        items[idx++] = item;
    };
    if (!separator.isEmpty()) {
        for (qsizetype p = text.indexOf(separator); p >= 0; p = text.indexOf(separator)) {
            put(text.left(p));
            // Only the separator's first character is removed: the rest of a
            // longer separator starts the next item.
            text.remove(0, p + 1);
        }
    }
    // The remainder is stored even when empty: "a," gives "a" and an empty item.
    put(text);
    return static_cast<int32_t>(idx - 1);
}

void fnGetSplitItem(const QString& text, const QString& separator, int32_t index, QString& item)
{
    // Room for the indexes 0 to 100; a text with more items makes fnSplitText throw, whichever
    // index was asked for.
    QString items[101];
    const int32_t last = fnSplitText(text, separator, items);
    if (index >= 0 && index <= last)
        item = trimControl(items[index]);
    else
        item.clear();
}

bool fnIsLeadChar(QChar unit)
{
    const char16_t u = unit.unicode();
    // The two ranges are those of a Shift_JIS lead byte, compared with the value of the unit
    // itself.
    return fnIsHighSurrogate(unit) || (u >= 0x81 && u <= 0x9F) || (u >= 0xE0 && u <= 0xFC);
}

bool fnIsLeadCharPos(const QString& text, int32_t pos)
{
    bool flag = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Whether a unit leads depends on the one before it, so the walk starts at the beginning:
        // of three units 0x82 the first and third lead and the second trails. A position that is
        // never met gives the state of the last unit.
        flag = flag ? false : fnIsLeadChar(text.at(i));
        if (i + 1 == pos)
            break;
    }
    return flag;
}

int32_t fnBoolToInt(bool value)
{
    return value ? 1 : 0;
}

bool fnIntToBool(int32_t value)
{
    return value != 0;
}

QString fnBoolToStr2(bool value)
{
    return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

bool fnStrNotFalse(const QString& text)
{
    // Only the word itself, in upper or lower case, counts as false; an empty text and "0" give
    // true.
    return text.toUpper() != QLatin1String("FALSE");
}

int32_t fnRoundToInt(double value)
{
    if (!std::isfinite(value))
        return 0;
    // In the default rounding mode a half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    const double r = std::nearbyint(value);
    // Tested before the cast, because converting a double outside the range of the integer is
    // undefined.
    if (r < static_cast<double>(std::numeric_limits<int32_t>::min())
        || r > static_cast<double>(std::numeric_limits<int32_t>::max()))
        return 0;
    return static_cast<int32_t>(r);
}

Currency fnStrToCurrDef(const QString& text)
{
    const QString s = text.trimmed();
    if (s.isEmpty())
        return Currency();
    // A text that is no amount, or one too large to hold, is refused: read as
    // 0 it would silently change a figure.
    const auto v = Currency::fromString(s);
    if (!v)
        throw EDataFormError(QStringLiteral("fnStrToCurrDef"),
                             QStringLiteral("\"%1\" is no amount that can be held").arg(text));
    return *v;
}

bool fnTryParseDateTimeText(QStringView text, bool allowTime, TDateTime& result)
{
    // Cleared first, so every refusal leaves a null date in result.
    result = TDateTime();
    QString s = text.trimmed().toString();
    if (s.isEmpty())
        return false;
    // The long form "2024年3月5日" reads like "2024/3/5".
    if (s.contains(u'年') || s.contains(u'月') || s.contains(u'日')) {
        // The long form must end with its day or month sign, so one followed by a time is refused.
        if (!s.endsWith(u'日') && !s.endsWith(u'月'))
            return false;
        s.replace(u'年', u'/').replace(u'月', u'/').remove(u'日');
        if (s.endsWith(u'/'))
            s.chop(1);
    }

    QString datePart = s;
    QString timePart;
    const qsizetype sp = s.indexOf(u' ');
    if (sp >= 0) {
        datePart = s.left(sp);
        timePart = s.mid(sp + 1).trimmed();
        if (!allowTime || timePart.isEmpty())
            return false;
    }

    auto number = [](const QString& t, int& out) {
        // Limits the text to one to four digits; toInt alone would also take a sign.
        if (t.isEmpty() || t.size() > 4)
            return false;
        for (QChar c : t) {
            if (c < u'0' || c > u'9')
                return false;
        }
        out = t.toInt();
        return true;
    };

    double days = 0;
    bool haveDate = false;
    const QStringList d = datePart.split(u'/');
    // "12:30" is accepted only when times are allowed, and leaves the day count at 0.
    if (d.size() == 1 && datePart.contains(u':') && allowTime && timePart.isEmpty()) {
        timePart = datePart;  // a time alone
    } else {
        if (d.size() < 2 || d.size() > 3)
            return false;
        // The clock is read only where the text leaves the year to it.
        int y = 0, m = 0, dd = 0;
        bool twoDigitYear = false;
        if (d.size() == 3) {
            if (!number(d[0], y))
                return false;
            twoDigitYear = d[0].size() <= 2;
        } else {
            y = QDate::currentDate().year();
        }
        if (!number(d[d.size() - 2], m) || !number(d[d.size() - 1], dd))
            return false;
        if (twoDigitYear) {
            // Two-digit years fall within 50 years of the current year.
            const int now = QDate::currentDate().year();
            const int pivot = now - 50;
            // Puts the year into the century of the pivot, then moves it up if it lies before the
            // pivot. With 2024 as the current year the pivot is 1974: 80 becomes 1980, and 24
            // becomes 1924 and then 2024.
            y += (pivot / 100) * 100;
            if (y < pivot)
                y += 100;
        }
        const TDateTime date = TDateTime::encodeDate(y, m, dd);
        // An invalid date comes back as null, but so does 1899/12/30, which is day 0 of this date
        // type and must pass.
        if (date.isNull() && !(y == 1899 && m == 12 && dd == 30))
            return false;
        days = date.value();
        haveDate = true;
    }

    double frac = 0;
    if (!timePart.isEmpty()) {
        const QStringList t = timePart.split(u':');
        if (t.size() < 2 || t.size() > 3)
            return false;
        int hh = 0, mi = 0, ss = 0;
        if (!number(t[0], hh) || !number(t[1], mi) || (t.size() == 3 && !number(t[2], ss)))
            return false;
        const TDateTime tm = TDateTime::encodeTime(hh, mi, ss);
        // Midnight is the fraction 0 and so also null; only a null from other figures means an
        // invalid time.
        if (tm.isNull() && (hh || mi || ss))
            return false;
        frac = tm.value();
    }
    if (!haveDate && timePart.isEmpty())
        return false;
    // Before day 0 the fraction still counts forward within the day, so it is subtracted: six
    // o'clock on 1899/12/29 is -1.25.
    result = TDateTime(days >= 0 ? days + frac : days - frac);
    return true;
}

TDateTime fnStrToDateAcc(const QString& text)
{
    TDateTime d;
    // A text with a time is refused here, not shortened to its date.
    return fnTryParseDateTimeText(text, false, d) ? d : TDateTime();
}

TDateTime fnStrToDateTimeAcc(const QString& text)
{
    TDateTime d;
    return fnTryParseDateTimeText(text, true, d) ? d : TDateTime();
}

QString fnDateToText(int32_t kind, TDateTime date)
{
    if (date.isNull())
        return QString();
    switch (kind) {
    case 2: return platform::FormatDateTime(u"yy/mm/dd", date);
    case 4: return platform::FormatDateTime(u"yyyy/mm/dd", date);
    // In this format language nn stands for minutes, since mm is the month.
    default: return platform::FormatDateTime(u"yyyy/mm/dd hh:nn", date);
    }
}

Currency fnRoundCurr(Currency amount, int32_t mode)
{
    return amount.rounded(platform::roundModeFromCode(mode), 0);
}

namespace {

// Every PCNAME column of the system and data-set databases holds this many
// characters, while a host name may have 64: the name is cut here, the one
// place every writer takes it from.
constexpr int kPCNameMaxLength = 63;

} // namespace

QString fnGetPCName()
{
    QString name = AppType == nvatSBC ? SystemDef.SYSUSER : QSysInfo::machineHostName();
    if (name.isEmpty())
        return AppType == nvatSBC ? QStringLiteral("ANONYMOUS") : QStringLiteral("PCNAME-ERROR");
    // Counted in characters as the database counts them (a pair of UTF-16
    // surrogates is one).
    qsizetype units = 0;
    // Each step passes one whole character, so 63 characters may take up to 126 units and the cut
    // never splits a pair.
    for (int n = 0; n < kPCNameMaxLength && units < name.size(); ++n)
        units += name.at(units).isHighSurrogate() && units + 1 < name.size() ? 2 : 1;
    name.truncate(units);
    return name;
}

bool fnIsKansaZumiHizuke(TDateTime AHizuke, int32_t AKessan)
{
    // KANSA_DATE only has to be set; the comparison below uses KANSA_FIXDATE alone.
    if (AHizuke.isNull() || AccInf.KANSA_DATE.isNull() || AccInf.KANSA_FIXDATE.isNull() || AccInf.KANSA_LOCK == 0)
        return false;
    // For these operators nothing is locked, except where AppKind is 3.
    if ((SystemDef.OPAccount || SystemDef.OPLevel == 9) && AppKind != 3)
        return false;
    // The time of day is dropped on both sides, so an entry late on the fixed day still counts as
    // that day.
    const TDateTime day = AHizuke.datePart();
    const TDateTime fixed = AccInf.KANSA_FIXDATE.datePart();
    if (AccInf.KANSA_FIXKessanSiwake)
        return day <= fixed;
    // Without the flag the fixed day itself is locked only for AKessan 0. With 2024/3/31 fixed,
    // 3/30 is locked for every AKessan, but 3/31 with AKessan 1 stays open.
    return day < fixed || (day == fixed && AKessan == 0);
}
