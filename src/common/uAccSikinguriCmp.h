#pragma once
// Funds classifications: the lines of the cash-receipts-and-payments statement
// (資金繰り) to which a journal side's movement belongs (the SIKIN field of a
// journal side, FUN_LCODE/FUN_RCODE of an account). The standard chart and the
// medical-corporation chart have different lists, and the same code means
// different lines in the two, so a code is only meaningful together with the
// list built for the open data set.

#include <QString>

#include <vector>

// One classification: its code (decimal digits as text), its name and the
// section suffix of the "other" lines that close a block of the statement
// (empty for most rows). Code "0" ("－") means no classification, "99" the
// liquid cash and deposits themselves.
struct TSikinKbnRec {
    QString Code;
    QString Name;
    QString Suffix;

    bool operator==(const TSikinKbnRec&) const = default;
};

// The classifications for the kind of data that is open; empty until the
// data-set reader builds it.
extern std::vector<TSikinKbnRec> SikinKbnList;

// Empties SikinKbnList and fills it, in statement order, with the 38 rows of
// the medical-corporation chart when `medical` is true, else with the 39 rows
// of the standard chart.
void pcSikinKbnList_Init(bool medical);
