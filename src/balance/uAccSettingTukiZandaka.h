#pragma once
// Monthly balances by settings record: adds to the rows of a settings-record
// trial balance the two earlier fiscal years and the months before the
// bookkeeping start (KAKOZAN), the three budget series and the actual
// figures of profit-and-loss accounts (KAMOKU_MS), with the branch and
// department restrictions and the common department's allocation of the
// trial balance by settings record, and folds the periods after the end of a
// shortened earlier year into that year's settlement slot.
//
// It creates no row: a list entry without a row is skipped; one whose
// sub-account has no entry on a row with entries adds to the account row
// only (the account's own amounts kept without a sub-account stay in its
// figures). In allocation mode every figure the branch-by-department passes
// add to is cleared first, the earlier years' slots included; one more pass
// adds as they stand the figures kept outside any department (the blank
// department, branches without departments) that the record admits, and the
// short years are folded once, after the last pass.
//
// Statements use bound parameters and are prepared once per pass; they run
// on IBTransactionDATSS, started (and committed) here only when it is not
// active. Errors pass to the caller; a tax kind other than 0 and 1 is refused
// before any statement runs.

#include "common/uAccRecord.h"

#include <vector>

void pcSettingTukiZandaka_Calcu(std::vector<TBALANCE>& Bal, std::vector<TQSORT>& Sort,
                                const TCalcSisanhyoSettingRec& Setting);
