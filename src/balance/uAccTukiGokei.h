#pragma once
// Summary lines of the monthly view of standard data: per slot, the signed
// sums of the account rows into the summary rows of the standard chart, the
// subtotals and totals, the balancing profit in the equity section and the
// composition ratios; the same balance-sheet totals applied to the opening
// balances; and the profit-and-loss summary of the budget figures.
//
// The summary rows are those the layout table KGroupRowTbl names (wN is the
// row of word N) plus row 46; the account rows start at the first account
// row. Every row and slot index is checked: a value outside the array stops
// the computation with std::out_of_range, nothing is written outside it.

#include "common/uAccRecord.h"

#include <vector>

// The working variables the monthly engine shares with the summary routine:
// the row of the profit account (group "3340", 0 when there is none) and, for
// data other than a corporation's, the equity row that takes the profit.
struct TTukiGokeiState {
    int32_t RiekiRow = 0;
    int32_t KojinRiekiRow = 0;
};

// Summary rows and ratios of slot t (-32..16). Summary rows' TOUKI_KISHU is
// summed anew in every call, KAISIZAN_A only in the call for slot 16.
void pcTukiGokei_Calcu(std::vector<TBALANCE>& Bal, int32_t t, TTukiGokeiState& State);

// The balance-sheet totals applied to TOUKI_KISHU and to KAISIZAN_A[0..2] of
// the summary rows, with the profit rows the call for slot 16 left in State.
void pcTukiKisyuGokei_Calcu(std::vector<TBALANCE>& Bal, const TTukiGokeiState& State);

// Profit-and-loss summary rows of the budget figures (YOSAN, the three
// PROYOSAN plans and PROJISSEKI) of slot t (1..15). Added onto what the
// summary rows hold: the caller starts from rows the trial balance cleared.
void pcTukiYosanGokei_Calcu(std::vector<TBALANCE>& Bal, int32_t t);

// A ratio bounded to -999.0 .. 9999.0.
Currency fnKouseiRitu_Limit(Currency x);
