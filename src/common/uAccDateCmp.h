#pragma once
// Date arithmetic on closing days, the mapping of dates to the 16 period
// numbers of a fiscal year, and the era table with the conversions between
// Gregorian and era dates.
//
// Period numbers: months 1-3 of the fiscal year are periods 1-3, months 4-6
// are 5-7, 7-9 are 9-11 and 10-12 are 13-15; 4, 8, 12 and 16 hold the
// settlement entries of each quarter (16 the year-end settlement).
// A closing day is 1..28 (months end on that day) or 99 (months end on the
// calendar month's last day).

#include "common/FenmorWarekiLib.h"
#include "common/uAccRecord.h"
#include "platform/core/TDateTime.h"

#include <QString>
#include <cstdint>

// The era table, newest era first. Filled with the built-in eras at start;
// the data module replaces it with the system database's rows.
extern TGengoArray GengoTable;

// Month index 0..11 -> ordinary period number (1-3, 5-7, 9-11, 13-15); else -1.
int32_t fnTukiIdxToKikanNo(int32_t monthIndex);
// Month ordinal 1..12 -> zero-based period slot (0-2, 4-6, 8-10, 12-14); else 0.
int32_t fnTukiToKikanIdx(int32_t monthOrdinal);
// Leap-year test; a year outside 1..9999 gives false.
bool fnIsLeapYear(int32_t year);
TDateTime fnIncDay(int32_t n, TDateTime date);
// Months from the closing month of a to the closing month of b.
int32_t fnGetTukisu(int32_t closingDay, TDateTime a, TDateTime b);
// Period number 1..16 of a date in the fiscal year start..end; settlement = 1
// books settlement entries into the quarter slots; -1 before the fiscal start.
int32_t fnGetKikanNo(int32_t closingDay, int32_t settlement, TDateTime fiscalStart,
                     TDateTime fiscalEnd, TDateTime date);
// date + n months; the day of month is clamped to the target month's length.
TDateTime fnIncMonth(int32_t n, TDateTime date);
// The closing date of the month holding the date, shifted by n months. A
// closing day other than 1..28 or 99 returns the date unchanged.
TDateTime fnGetSimeDate(int32_t n, int32_t closingDay, TDateTime date);
int32_t fnGetDay(TDateTime date);
// Month 1..12 of the fiscal year holding the date; -1 outside.
int32_t fnGetTukiNo(int32_t closingDay, TDateTime fiscalStart, TDateTime date);
// Ordinary period number of the date (never a settlement slot); -1 outside.
int32_t fnGetKikanNoOfDate(int32_t closingDay, TDateTime fiscalStart, TDateTime date);

// Loads the five built-in eras (令和, 平成, 昭和, 大正, 明治).
void SetGengoTable();
// Replaces the era table with rows read elsewhere (the system database). Rows
// are kept newest era first; a row without YearOffSet takes its start year.
// An empty list keeps the current table.
void SetGengoTableRows(const TGengoArray& rows);
// Lets the date formatter's era tokens (g, gg, e, ee) use GengoTable.
void InstallGengoEraResolver();

TWarekiRec DateToWareki(TDateTime date);
// 0 (no date) when the era is unknown, the era year is 0 or the day is invalid.
TDateTime WarekiToDate(const TWarekiRec& w);

// Era names (kind 0) or signs (kind 1), newest first down to the era holding
// the date, each followed by "\r"; other kinds give empty text.
QString GetGengoList(int32_t kind);
QString GetGengoListOfDate(int32_t kind, TDateTime date);

// The date formatted by the format text under the given settings: "/" and
// ":" write the record's separators, "ddddd"/"dddddd" its short/long date,
// "t"/"tt" its short/long time and "c" its short date and long time.
QString FormatDateTimeFS(const QString& format, TFormatSettings settings, TDateTime date);
