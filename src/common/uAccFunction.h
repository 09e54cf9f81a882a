#pragma once
// Small routines the whole system shares: fitting texts to a number of code
// points or a display width, trimming and splitting, Booleans, amounts and
// dates as text, rounding amounts to whole units, the balance sort and the
// computer's name for logs.
//
// A code point is one character (a surrogate pair counts once). Display width
// counts half-width characters 1 and full-width characters 2.

#include "common/uAccRecord.h"
#include "platform/core/Currency.h"
#include "platform/core/TDateTime.h"

#include <QChar>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <utility>

// The text fitted left-aligned to n code points: padded with half-width
// spaces or cut after the nth code point (a pair is never split); trim then
// removes blanks and control characters at both ends.
QString fnLeftStr(const QString& text, int32_t n, bool trim);
// The rightmost n code points of n spaces followed by the text.
QString fnRightStr(const QString& text, int32_t n, bool trim);
// fnLeftStr(text, length of text, true).
QString fnTrimStr(const QString& text);
// n half-width spaces; empty when n <= 0 or n > 510.
QString fnSpace(int32_t n);
// Characters at the 1-based positions from..to, clipped to the text.
QString fnMidStr(const QString& text, int32_t from, int32_t to);
// Display width of one UTF-16 unit (a pair: high 2, low 0).
int32_t fnCharWidth(QChar unit);
int32_t fnTextWidth(const QString& text);
// The text fitted left-aligned to display width w (padded with spaces); a
// full-width character that would pass w is left out.
QString fnLeftStrWidth(const QString& text, int32_t w, bool trim);
// The rightmost characters of the text whose display width fits w.
QString fnRightStrWidth(const QString& text, int32_t w, bool trim);

// Without leading/trailing U+0020 and U+3000 (other blanks stay).
QString fnTrimSpace(const QString& text);
// Without any U+0020 or U+3000.
QString fnDelSpace(const QString& text);
// Splits the text at the separator into items[0..]; a "//" and everything
// after it is cut off first. Returns the index of the last item written; an
// empty text returns 0 and writes nothing. More items than the array holds
// throw std::out_of_range. An empty separator gives the whole text as one item.
int32_t fnSplitText(QString text, const QString& separator, std::span<QString> items);
// Item `index` of the text split with fnSplitText into at most 101 items,
// trimmed of blanks and control characters; empty when there is no such item.
void fnGetSplitItem(const QString& text, const QString& separator, int32_t index, QString& item);
// True for a high surrogate and for the Shift_JIS lead-byte values 0x81..0x9F
// and 0xE0..0xFC.
bool fnIsLeadChar(QChar unit);
// Whether the unit at the 1-based position begins a two-unit sequence.
bool fnIsLeadCharPos(const QString& text, int32_t pos);

int32_t fnBoolToInt(bool value);
bool fnIntToBool(int32_t value);
QString fnBoolToStr2(bool value);
// False only for "FALSE" in any letter case.
bool fnStrNotFalse(const QString& text);
// Nearest integer, ties to even; 0 when invalid or outside 32 bits.
int32_t fnRoundToInt(double value);
// The amount in the text; 0 for a blank text. A text that is no amount, or
// one outside the range of Currency, raises EDataFormError (never 0).
Currency fnStrToCurrDef(const QString& text);
// Dates read with "/" separators, year first ("2024/03/05", "24/3/5", "3/5"
// for the current year, also "2024年3月5日"); 0 when the text is no date.
TDateTime fnStrToDateAcc(const QString& text);
// The same with an optional time "hh:mm[:ss]" after the date.
TDateTime fnStrToDateTimeAcc(const QString& text);
// Parser shared by the date readers: false when the text is no date/time.
bool fnTryParseDateTimeText(QStringView text, bool allowTime, TDateTime& result);
// Empty for no date; kind 2 "yy/mm/dd", kind 4 "yyyy/mm/dd", else
// "yyyy/mm/dd hh:nn".
QString fnDateToText(int32_t kind, TDateTime date);
// Rounded to a whole unit: mode 0 truncates, 2 rounds away from zero when
// there is a fraction, any other rounds half away from zero.
Currency fnRoundCurr(Currency amount, int32_t mode);

// Sorts rows lo..hi in place by Key, comparing UTF-16 code units (ordinal,
// case-sensitive). Not stable.
template <typename Rows>
void QuickSortQSORT(Rows& rows, int32_t lo, int32_t hi)
{
    while (lo < hi) {
        int32_t i = lo;
        int32_t j = hi;
        const QString pivot = rows[lo + (hi - lo) / 2].Key;
        do {
            while (rows[i].Key < pivot)
                ++i;
            while (rows[j].Key > pivot)
                --j;
            if (i <= j) {
                std::swap(rows[i], rows[j]);
                ++i;
                --j;
            }
        } while (i <= j);
        // Recurse into the smaller part and loop over the larger one, so
        // the depth stays logarithmic whatever the keys.
        if (j - lo < hi - i) {
            if (lo < j)
                QuickSortQSORT(rows, lo, j);
            lo = i;
        } else {
            if (i < hi)
                QuickSortQSORT(rows, i, hi);
            hi = j;
        }
    }
}

// This computer's name for logs and records; in server-based mode the user
// name (SystemDef.SYSUSER) or "ANONYMOUS".
QString fnGetPCName();

// Whether a date lies in the audited (locked) range of the open data set:
// before the audit fix date, or on it unless it is a settlement entry (always
// on it when the audit covers settlement entries). Never for a zero date, a
// data set without the lock, or an accounting-office or level-9 operator
// outside the accounting office's own edition.
bool fnIsKansaZumiHizuke(TDateTime AHizuke, int32_t AKessan);
