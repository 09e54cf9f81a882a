#pragma once
// The front of the balance computation as the data module and the engines
// share it: the two layout tables of the chart of accounts, set for the kind
// of data whenever a data set is opened, the capacity rule of balance arrays
// and the clearing of balance rows.
//
// The tables are process-wide. Opening a data set (the data module's
// GetZaimuDataType) sets them for that data set's kind; they stay so until
// the next data set is opened. A computation must not run while a data set is
// being opened.

#include "common/uAccRecord.h"

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

inline constexpr int KGroupCodeCount = 150;
inline constexpr int KGroupRowCount = 118;

// KGROUP codes of the summary lines, "****" where the kind has no such line.
extern std::array<QString, KGroupCodeCount> KGroupCodeTbl;
// Words 0 and 1 hold FirstAccountRow (51) as a 32-bit integer, low word
// first; words 2..117 the row of each summary line (0: no such line).
extern std::array<uint16_t, KGroupRowCount> KGroupRowTbl;

// The first account row of a standard balance array (words 0 and 1).
int32_t fnFirstAccountRow();

// Sets both tables for medical-corporation data (true) or standard data.
// Any sequence of calls leaves exactly the tables of the last kind asked for.
void pcKGroupTable_Init(bool IsTolvane);

// Empties one balance row: names and codes empty, counters, amounts and the
// per-period arrays 0. The sub-account breakdown rows, WMSTREC, WSUBREC,
// WCNT, ZENKI, ZENKI_KOUSEI, SAGAKU, ZENKIHI and REFER keep their values
// (only the count HOJONUM becomes 0).
void pcBalanceRec_Clear(TBALANCE& row);

// Clears every row of the array and marks sort entry i unused ("ﾟ", i). A
// sort index shorter than the array throws std::out_of_range at the first
// missing entry (the rows before it are cleared).
void pcBalanceArray_Clear(std::vector<TBALANCE>& bal, std::vector<TQSORT>& sort);

// Rows a balance array needs for the open data set: 700 for medical-
// corporation data (AccInf.ZaimuDataType nvztTolvane), else 500.
int32_t fnBalanceRecMax();

// Per-period differences (index 0..16) carried from the last standard trial
// balance of corporate data to the next balance test.
extern platform::OffsetArray<Currency, 0, 16> KikanSagakuTbl;

// The sum of KikanSagakuTbl over period numbers StartNo..EndNo (0 when
// EndNo < StartNo). A period outside 0..16 throws std::out_of_range.
Currency fnKikanSagakuSum(int32_t StartNo, int32_t EndNo);

// The debit/credit balance test over computed balances (WNUM1, WNUM3, WNUM4
// of the rows the period engine filled). True when they balance, or when no
// test applies (department management on and a department given; a kind of
// data without a test; corporate data without a row of group "3340"). False
// with the ten explanation lines in Msgs otherwise; Msgs is emptied first.
bool fnTaisyakuBalanceTest(int32_t StartNo, int32_t EndNo, const QString& BCODE, const std::vector<TBALANCE>& Bal,
                           TStringArry& Msgs);

// A composition ratio as a percentage with one decimal, rounded half away
// from zero in extended precision (0.12345 gives 12.3).
Currency fnKouseiRitu_Round(double x);
