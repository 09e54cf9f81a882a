#pragma once
// Monthly balances and budgets of standard data: for every row of a balance
// array, slot by slot, the movement and closing balance of each period of the
// current fiscal year and the two years before it, the opening balance of
// each of these years, the budget of each period, three budget plans and the
// actual figures of each month, then the summary lines of the chart.
//
// A run lays the rows out with the standard trial balance, reads the past
// years and the budgets from the data set's procedures (or, for
// BalanceType 6, from the balance tables by settings record) and completes
// the summary lines. Every statement runs on the snapshot transaction
// IBTransactionDATSS, which the run starts after its trial balance and ends
// itself; a transaction a caller holds open elsewhere is not touched.
//
// A database error ends the run and passes to the caller (the trial balance
// reports its own errors and throws ESisanhyoReadError); figures are then
// incomplete and must not be used. A record whose account, line or
// sub-account has no row in the array is skipped and logged.

#include "common/uAccRecord.h"

#include <QString>

#include <vector>

// BalanceType 0 whole data set (a department total when BCODE is not blank),
// 1 branch group SCODE, 2 branch SCODE, 3 department BCODE of branch SCODE,
// 4 every department of group BCODE in branch SCODE, 5 none, 6 settings
// record. PaperKbn 0 accounts, 1 A4 lines, 2 A3 lines. KurikosiKbn 1: the
// past years are read with the previous year's own tax kind (ACCDEF1).
void pcTukiBalanceSheet_Calcu(std::vector<TBALANCE>& Bal, std::vector<TQSORT>& Sort, const QString& SCODE,
                              const QString& BCODE, int32_t ZeiKbn, int32_t BalanceType, int32_t PaperKbn,
                              int32_t Haifu, int32_t KurikosiKbn);

// Clears what a run's own past figures replace, on every row and
// sub-account entry: slots 0 to P - 1 (P the period number of the first
// input month), the openings of the two earlier years and, when the
// bookkeeping starts after the first month, this year's opening by year.
void pcTukiZandaka_Reset(std::vector<TBALANCE>& Bal);

// The summary lines of every slot (-32..16), the openings' balance-sheet
// totals and the budget summary of slots 1..15.
void pcTukiGokeiAll_Calcu(std::vector<TBALANCE>& Bal);

// Folds the periods after the end of a shortened earlier year into that
// year's settlement slot, on every row and every sub-account entry: for the
// year two years back when its successor started at period number N2 of it,
// and for the previous year by N1 (each only when 1 <= N <= 15).
void pcTukiShortYear_Fold(std::vector<TBALANCE>& Bal, int32_t N2, int32_t N1);
