#pragma once
// Balance engines for medical-corporation data (data type 3, code type 1):
// the trial balance over the data set's medical procedures, the period
// balances with the summary rows of the medical chart, and the monthly
// balances and budgets. The layout rows 0..60 are the medical chart's lines
// (ACCTOTALNAME ARRAYNUM); account rows start at row 61.
//
// The period engine reads the captions of the seven sign-dependent totals
// from ACCTOTALNAME on IBTransactionDAT, which it starts and commits only
// when it was not active; a database error there is reported ("合計名称読込")
// and ends the computation.

#include "common/uAccRecord.h"

#include <QString>
#include <QStringList>

#include <vector>

// The period figures of every row (WNUM1 opening, WNUM2 debits, WNUM3
// credits, WNUM4 closing, WNUM5 ratio, ZENKI the previous year): SyuukeiKbn
// 1 movements only; Kikan 1..6 preset ranges (1-4, 5-8, 9-12, 13-16, 1-8,
// 9-16), 7 as given with the brought-forward step, other values StartNo..
// EndNo as given; JigyoKbn the business category of the chart.
void pcTlBalanceSheet_Calcu(std::vector<TBALANCE>& Bal, int32_t SyuukeiKbn, int32_t Kikan, int32_t StartNo,
                            int32_t EndNo, int32_t JigyoKbn);

// The medical trial balance: clears Bal and Sort, lays out the chart's lines
// of the business category, reads the procedure of the scope and layout into
// account rows from row 61 on and sorts the index from entry 1. BalanceType
// 0 whole corporation (a department total when BCODE is not blank), 1
// business category JigyoKbn, 2 facility SCODE, 3 department BCODE of
// facility SCODE, 4 every department of group BCODE in facility SCODE, 5
// facility group SCODE, 6 settings record. PaperKbn 0 accounts, 1 A4, 2 A3,
// 3 facility comparison, 4 facility-comparison statements. Errors as the
// standard trial balance: reported ("試算表読込"), rolled back, then
// ESisanhyoReadError.
void pcTlSisanhyo_Read(std::vector<TBALANCE>& Bal, std::vector<TQSORT>& Sort, const QString& SCODE,
                       const QString& BCODE, int32_t ZeiKbn, int32_t BalanceType, int32_t PaperKbn,
                       int32_t YousikiKbn, int32_t Haifu, int32_t JigyoKbn);

// The layout rows 0..60 of the medical chart from ACCTOTALNAME: the lines of
// business category Kind (1, 2, 4, 8; any other value the whole
// corporation's lines, bit 16), their sort keys where KESKUBUN is 0 or Form,
// the whole corporation's wording and the legal form's captions. Bumon hides
// the lines a department trial balance does not show.
void pcTlSisanhyoGokei_Read(std::vector<TBALANCE>& Bal, std::vector<TQSORT>& Sort, int32_t Kind, int32_t Form,
                            bool Bumon);

class TIBQuery;

// Reads the open result of a medical trial-balance procedure into account
// rows from row 61 on and returns the last row filled (60 when none). With
// AddToRows (a department group's later department) a record adds into the
// row of the same account or line among rows 61..LastRow; a new account or
// line gets a row of its own.
int32_t fnTlSisanhyoKamoku_Read(std::vector<TBALANCE>& Bal, std::vector<TQSORT>& Sort, TIBQuery& Query,
                                int32_t PaperKbn, int32_t JigyoKbn, bool AddToRows = false, int32_t LastRow = 0);

// The departments of group GCODE that belong to facility SCODE, in the
// order the database returns them.
QStringList fnGroupBumonList_Read(const QString& SCODE, const QString& GCODE);

// Monthly balances and budgets of medical data: the medical trial balance,
// then the past two years, the months before the bookkeeping start and the
// budgets from the data set's medical procedures (or, for BalanceType 6, by
// settings record), then the summary rows of every slot. The arguments are
// those of the medical trial balance plus ZenkiZeiAtukai (1: the past years
// are read with the previous year's treatment as the data set stores it).
// Errors end the run as in the standard monthly engine.
void pcTlTukiBalanceSheet_Calcu(std::vector<TBALANCE>& Bal, std::vector<TQSORT>& Sort, const QString& SCODE,
                                const QString& BCODE, int32_t ZeiKbn, int32_t BalanceType, int32_t PaperKbn,
                                int32_t Haifu, int32_t JigyoKbn, int32_t YousikiKbn, int32_t ZenkiZeiAtukai);

// The seven total lines whose caption follows the sign of their amount.
extern const char* const TlGokeiMeisyoCodes[7];
