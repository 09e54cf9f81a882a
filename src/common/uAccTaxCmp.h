#pragma once
// Consumption tax as the accounting data encodes it: the tax-code master of
// the open data set, the table of tax rates, the checks that a journal side's
// tax code fits its account, the codes of specified taxable purchases and of
// reduced input-tax deduction, the rounding of tax amounts and the tax of a
// journal entry.
//
// The settings come from AccInf (TAXKANNI, TAXJIGYOU, TAXU_HASUU, TAXH_HASUU,
// UC_KARIUKEZ, UC_KARIHARAIZ, UC_SHOKUTI, UseZeiritu and the data version).
//
// The tax-code master is read from the open data set on the first lookup
// through TaxMstLoadProc, which the data module installs. The list belongs to
// the data set that was open when it was read: the data module empties it
// (pcTaxKbnListClear) whenever a data set is opened or closed, so a second
// data set is never checked against the first one's master.

#include "common/uAccRecord.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

// One row of the tax-code master.
struct TTaxKbnRec {
    int32_t TCODE = 0;
    QString TNAME;
    QString GNAME;  // "仮受", "仮払", ...
    int32_t SinkokuKbn = 0;
    int32_t KariukeKaribaraiKbn = 0;  // 1 output tax, 2 input tax, 0 neither
    int32_t TaishakuKbn = 0;
    int32_t ClassKbn = 0;
};
using TTaxKbnList = std::vector<TTaxKbnRec>;

// One tax rate.
struct TZeiRituRec {
    QString Name;
    Currency Ritu;  // percent
    int32_t RateKbn = 0;
    int32_t SinkokuKbn = 0;
    QString StartDate;  // "yyyy/mm/dd"
    int32_t VerMajor = 0;
    int32_t VerMinor = 0;
    bool GenkouKbn = false;
    bool HyoujunKbn = false;
    int32_t ZeirituIdx = 0;
    bool UseKbn = false;
};
using TZeiRituList = std::vector<TZeiRituRec>;

extern TTaxKbnList TaxKbnList;
// The rate table in table order, and the same rows with UseKbn taken from
// AccInf.UseZeiritu.
extern TZeiRituList ZeirituList;
extern TZeiRituList ZeirituUseList;
extern int32_t ZeirituKbnLow;
extern int32_t ZeirituKbnHigh;

// Fills an empty list from the open data set's master; true when read.
using TTaxMstLoadProc = std::function<bool(TTaxKbnList& list)>;
extern TTaxMstLoadProc TaxMstLoadProc;

// Empties the tax-code master (a data set was opened or closed).
void pcTaxKbnListClear();

// The code for the taxation method: the simplified method adds the business
// category to 110, 310, 610, 630; the general method folds 111-116 etc. back.
int32_t fnConvTaxCode(int32_t& ATaxCode);

// Looks a code up in the master (read first when empty). Unknown: false with
// GNAME "Error", TNAME empty, SinkokuKbn 9 and the rest 0.
bool fnGetTaxKbn(int32_t ATaxCode, QString& AGName, QString& ATName, int32_t& ASinkokuKbn,
                 int32_t& AKariukeKaribaraiKbn, int32_t& ATaishakuKbn, int32_t& AClassKbn);
bool fnGetTaxInfo(int32_t ATaxCode, QString& AGName, QString& ATName, int32_t& ASinkokuKbn,
                  int32_t& AKariukeKaribaraiKbn, int32_t& ATaishakuKbn);
bool fnGetTaxKbnRec(int32_t ATaxCode, TTaxKbnRec& ARec);
int32_t fnGetKariukeKaribaraiKbn(int32_t ATaxCode);
int32_t fnGetKariukeKaribaraiKbn2(int32_t ATaxCode, bool AByName);

bool fnCheckTaxCode(QString& AMsg, const QString& AKCode, int32_t ATaxCode);
bool fnCheckAiteTaxCode(QString& AMsg, const QString& AKCode, int32_t& AAiteTaxCode);
bool fnCheckSyokutiTaxCode(QString& AMsg, const QString& AKCode, int32_t& ATaxCode);

// Rounds to whole units: 0 truncates, 2 rounds away from zero, others half up.
Currency fnRoundTax(int32_t AMode, Currency AValue);

// Builds the rate lists for the open data set (the date is not consulted).
void SetZeirituTable(TDateTime ADate);
Currency fnGetZeiritu(int32_t AKbn, TDateTime ADate = TDateTime());
int32_t fnGetZeirituKbn(int32_t AKbn, TDateTime ADate);
QString fnGetZeirituName(int32_t AKbn, Currency AValue);

bool fnIsTokuteiKazeiSiire(int32_t ATaxCode);
bool fnCheckTokuteiKazeiSiire(QString& AMsg, int32_t ATaxCode, int32_t AKbn, TDateTime ADate);
// Deduction kind 0 (100 %), 1 (80 %), 2 (50 %) or -1; ARatio the percentage.
int32_t fnGetKoujoWariai(int32_t ATaxCode, Currency& ARatio);
bool fnIsSameKoujoWariai(int32_t ATaxCodeA, int32_t ATaxCodeB);

bool fnCalcSwkSideTax(TSWKREC& ASwk, TSwkBalance& ASide);
bool fnCalcSwkTax(TSWKREC& ASwk);
