#pragma once
// Summary rows of medical-corporation data. The first 61 rows of a medical
// balance array are the lines of the medical chart (row = ACCTOTALNAME
// ARRAYNUM); rows 1..53 are summary rows with fixed roles (1..24 balance
// sheet, 25..54 profit and loss) and the account rows start at row 61. A
// summary row collects the accounts whose code lies strictly between the
// code of the previous summary row and its own; fixed formulas by row number
// then form the subtotals, and row 19 balances the balance sheet.
//
// Every routine checks its row and slot indexes: a value outside the arrays
// stops the computation with std::out_of_range.

#include "common/uAccRecord.h"

#include <functional>
#include <vector>

inline constexpr int32_t TlKamokuRowStart = 61;

// One amount of a row; the accumulation and the formulas work on any of them.
using TTlField = std::function<Currency&(TBALANCE&)>;

// Chart kind by business category: 2 (codes compared by GROUPR1) for 2 and
// 4, else 1 (GROUPM1).
int32_t fnTlChartKind(int32_t JigyoKbn);

// Adds the account rows into summary rows 1..53: each summary row with a
// code takes the accounts strictly between the previous summary row's
// GROUPM1 and its own code (GROUPM1, or GROUPR1 for chart kind 2), with the
// side of the account (1, 3 add; 2, 4 subtract); its DAC becomes that of
// the last account taken.
void pcTlGokei_Kasan(std::vector<TBALANCE>& Bal, int32_t ChartKind, const std::vector<TTlField>& Fields);

// The summary formulas, steps FirstStep..LastStep of 21 (1..9 balance sheet,
// 10..20 profit and loss, 21 the copy of row 49 into row 20).
void pcTlGokei_Siki(std::vector<TBALANCE>& Bal, const TTlField& Field, int FirstStep = 1, int LastStep = 21);

// A ratio outside -999.0 .. 9999.0 becomes 0.
Currency fnKouseiRitu_Check(Currency Value);

// The summary rows and composition ratios of one slot (-32..16).
void pcTlTukiGokei_Calcu(std::vector<TBALANCE>& Bal, int32_t Slot, int32_t JigyoKbn);

// The profit-and-loss summary of the budget figures of one slot (1..15),
// added onto what the summary rows hold.
void pcTlTukiYosanGokei_Calcu(std::vector<TBALANCE>& Bal, int32_t Slot);
