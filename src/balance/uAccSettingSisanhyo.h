#pragma once
// The trial balance computed by a settings record: the current year's figures
// of every account read straight from the balance tables of the data-set
// database (KAMOKU_SZ opening balances, KAMOKU_MS period totals, KAMOKU_TAX
// tax totals), restricted to a branch group or branch and a department group
// or department, in one of four layouts, optionally with the common
// department "00" allocated to the departments by the stored ratios (what is
// kept outside any department stays as it is).
//
// Every statement runs on the data set's snapshot transaction
// (IBTransactionDATSS), which a pass starts only when it is not active and
// commits only when it started it. Codes are always bound parameters; the
// branch and department restrictions are sub-selects on the group tables.
// Statements are prepared once per pass and re-executed per account.
//
// Errors (database, range, overflow) pass to the caller unchanged; the caller
// owns the transaction and reports them.

#include "common/uAccRecord.h"

#include <QStringList>

#include <vector>

// Computes the trial balance into Bal and Sort (in place) and returns the
// last account row written (the first account row - 1 when there is none).
// The caller has cleared both arrays and laid out the summary rows; it sorts
// the index entries 0 to the returned row afterwards. With BumonHaifu 1,
// whatever the BalanceType, the figures are gathered again by one pass per
// facility and department of the allocation (see below) and one more for
// what lies outside them.
int32_t fnSettingSisanhyo_Calcu(std::vector<TBALANCE>& Bal, std::vector<TQSORT>& Sort,
                                const TCalcSisanhyoSettingRec& Setting);

// One pass with the filters of Setting. FirstPass creates the account rows
// and adds their figures; a later pass only adds figures to rows the first
// pass created (accounts, lines or sub-accounts it cannot place are skipped).
int32_t fnSettingSisanhyo_Read(std::vector<TBALANCE>& Bal, std::vector<TQSORT>& Sort,
                               const TCalcSisanhyoSettingRec& Setting, bool FirstPass);

// The facilities the allocation passes run over, in code order: every branch
// that keeps departments (BUMEX 1) and, in a data set that keeps no branches,
// the blank facility, under which such a data set keeps all its departments;
// of those only the ones the record's own facility restriction admits (its
// one facility, or its facility group's members; a blank code or a group
// without members restricts nothing). Each pass of the allocation then reads
// that one facility alone (the blank one included). Runs on the data set's
// snapshot transaction, which the caller has started.
QStringList fnSettingHaifuSisetu_List(const TCalcSisanhyoSettingRec& Setting);

// The departments the allocation passes run over, in code order: the
// record's one department (BGROUP not 0), its department group's members, or
// every department when the record restricts none (a blank code, a group
// without members), as a single pass reads them.
QStringList fnSettingHaifuBumon_List(const TCalcSisanhyoSettingRec& Setting);

// The condition (on the balance tables' SCODE and BCODE, with the given
// table alias) that leaves out every branch and department the allocation
// passes read. What it admits is kept outside any department (the blank
// department, a branch without departments); one more pass after the
// department passes reads it as it stands, within the record's own
// restrictions, so an allocation moves only the common department's
// amounts. DepartmentsRestricted: the record names a department or a group
// with members, whose own clause already keeps the blank department out.
QString fnSettingHaifuOutside_Clause(const QString& Alias, bool DepartmentsRestricted);
