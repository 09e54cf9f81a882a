#pragma once
// Balance engines for standard data: the trial balance (one pass over the
// data set's trial-balance procedures, or the settings-record computation)
// and the period balances with the summary lines of the standard chart.
//
// pcSisanhyo_Read fills a caller-sized balance array and its sort index:
// the summary lines from ACCTOTALNAME on rows 0..50, one row per account
// (or statement line) from the first account row on, and the index sorted
// by key. All of its statements run on the data set's snapshot transaction
// IBTransactionDATSS: a transaction another user left active there is
// committed first, then the engine starts its own and commits it at the end.
//
// A department-group trial balance runs the department procedure once per
// department of the group and adds each record into the row of the same
// account or layout line (a line only one department has gets a row of its
// own); the bills are netted once, after the last department.
//
// A database error is reported (pcFbError with the caption "試算表読込"
// for an error of the database library, a comma dialog for an error of the
// access layer itself such as a missing column), the transaction is rolled
// back, and ESisanhyoReadError is thrown: a caller never goes on with
// half-computed figures. Any other error (range, overflow) is rethrown after
// the rollback.
//
// pcBalanceSheet_Calcu computes the figures of one period range into the
// array the trial balance laid out. It reads the captions of the profit
// lines from ACCTOTALNAME on IBTransactionDAT (started and committed only
// when it was not active); a database error there goes to pcErrFbAccess and
// is rethrown.

#include "common/uAccRecord.h"

#include <QString>

#include <stdexcept>
#include <vector>

// Raised after a trial-balance database error has been reported.
class ESisanhyoReadError : public std::runtime_error {
public:
    explicit ESisanhyoReadError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& Message() const { return m_message; }

private:
    QString m_message;
};

void pcSisanhyo_Read(std::vector<TBALANCE>& Bal, std::vector<TQSORT>& Sort, const QString& SCODE,
                     const QString& BCODE, int32_t ZeiKbn, int32_t BalanceType, int32_t PaperKbn,
                     int32_t YousikiKbn, int32_t Haifu, int32_t ZenkiZeiAtukai);

// The zero-based period slot of a month ordinal 2..12 (the quarter slots
// skipped): the number of period numbers before the start month.
int32_t fnKaisiTukiKikanIdx(int32_t Month);

// The period figures of every row: SyuukeiKbn 1 movements only; Kikan 1..6
// preset ranges (1-4, 5-8, 9-12, 13-16, 1-8, 9-16), other values use
// StartNo..EndNo as given.
void pcBalanceSheet_Calcu(std::vector<TBALANCE>& Bal, int32_t SyuukeiKbn, int32_t Kikan, int32_t StartNo,
                          int32_t EndNo);

// The caption of a summary line by the sign of its amount (ACCTOTALNAME
// PLUSNAME / MINUSNAME, "金額" appended when SystemDef.KingakuPlus is 1);
// DefaultName when the line has no row there.
void pcGokeiMeisyo_Get(const QString& Code, const QString& DefaultName, QString& Name, Currency Amount);
