#pragma once
// The depreciation calculator: computes the depreciation of one fixed asset of
// the open data set for its fiscal year, from the fixed-asset register
// KS_SISAN and the data set's definition.
//
// Use: create it (it copies AccInf and reads the transitional-measure settings
// from ACCREG, inserting a missing key with "0" unless the data set is marked
// read-only, where the default is used without a write), bind it to the
// caller's transaction with SetTransaction, give it the data set's definition
// with SetAccInfRec, then call GetSyokyakuSisan once per asset.
//
// Arithmetic is exact: amounts are Currency, rates TRitu (scaled integers),
// and a formula such as amount x rate x months / 12 is evaluated on 128-bit
// integers and rounded once, by the mode the data set's settings name. Each
// calculator reads the rate table of the asset's regime through its own
// pointer, so calculators never share working state.

#include "statements/z5ComGenkaSyokyakuTables.h"

#include "common/uAccRecord.h"
#include "platform/core/Currency.h"
#include "platform/core/TDateTime.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <stdexcept>

class TIBSQL;
class TIBTransaction;

// The depreciation regime of an asset.
enum TKSSyokyakuSeido : uint8_t {
    ssOld = 0,      // rules before 2007-04-01
    ss190401 = 1,   // rules from 2007-04-01, 250 % declining balance
    ss240401 = 2,   // rules from 2012-04-01, 200 % declining balance
};

// Depreciation methods (SyokyakuHouhou, register column GSHOUHOU).
enum : int32_t {
    SyokyakuTeigaku = 1,      // straight line
    SyokyakuTeiritu = 2,      // declining balance
    SyokyakuKintou = 3,       // equal amounts over the useful life
    SyokyakuIkkatu = 4,       // lump sum over three years
    SyokyakuSyogaku = 5,      // small amount written off at once
    SyokyakuLease = 6,        // straight line over a lease period in months
};

// One asset under calculation.
struct TKoteiSisanCalcRec {
    TKSSyokyakuSeido Seido = ss240401;
    bool KonkiFlg = false;                 // acquired within the fiscal year
    int32_t JyokyoKbn = 0;                 // state 0..6 (GetSisanState)
    TDateTime SyutokuHizuke;               // acquisition date
    Currency SyutokuKingaku;               // acquisition cost
    Currency Kishumisyokyakugaku;          // book value at the fiscal start
    int32_t SyokyakuHouhou = 0;            // method 1..6
    Currency ZankaHosyougaku;              // guaranteed residual value (method 6)
    Currency KisoKingaku;                  // base amount
    int32_t TaiyoNensu = 0;                // useful life; months for method 6
    bool KaiteiTaiyoYY100Over = false;     // old declining balance, converted life above 100
    Currency SyokyakuRitu;                 // rate, four decimals (0.2500 = 25 %)
    int32_t JyokyakuBaikyakuKbn = 0;       // disposal kind 0 none, 1, 2
    TDateTime GensyoHizuke;                // disposal date
    int32_t SyoukyakuKikanStartMnum = 0;   // first month used, 0..11 of the fiscal year
    int32_t SyoukyakuKikanEndMnum = 0;     // last month used
    Currency FutuuSyokyakugaku;            // ordinary depreciation
    Currency WarimasiSyokyakugaku;         // extra depreciation
    Currency SyokyakugakuGokei;            // total depreciation of the year
    Currency Kimatumisyoukyakugaku;        // book value at the fiscal end
    Currency HanbaihiWariai = Currency::fromRaw(100 * Currency::Scale);  // percent
    Currency SeizouWariai;                 // percent
    Currency JigyouWariai = Currency::fromRaw(100 * Currency::Scale);    // business share, percent
    Currency KeihiSannyugaku;              // part taken into expenses
    TRitu HosyouRitu;                      // guarantee rate
    TRitu KaiteiSyokyakuRitu;              // revised rate
    Currency SyokyakuHosyougaku;           // guarantee amount, whole yen
    Currency KaiteiSyutokuKagaku;          // revised acquisition value
    bool HosyouGakuUnder = false;          // the year's amount fell below the guarantee amount
    bool KaiseiSyokyakuZumi = false;       // old regime, in the five-year equal depreciation
    bool DaichoRecSaiSakusei = false;
    int32_t Teiritu250 = 0;                // 1 = keeps the 250 % rates
    int32_t Teiritu200 = 0;                // 1 = moved to the 200 % rates
    int32_t TaiyoNensu200 = 0;
    Currency SyutokukagakuChosei;          // adjusted acquisition value for the 200 % move

    bool operator==(const TKoteiSisanCalcRec&) const = default;
};

// The transitional-measure settings of the data set.
struct TGenkaSyokyakuSetteiRec {
    int32_t Keikasoti250TaisyoKbn = 0;  // 1 concerned, -1 no longer, 0 not determined
    int32_t Keikasoti250Kbn = 0;        // the data set's choice (ACCREG)
    int32_t Keikasoti200TaisyoKbn = 0;
    int32_t Keikasoti200Kbn = 0;

    bool operator==(const TGenkaSyokyakuSetteiRec&) const = default;
};

// The ACCREG keys of the transitional-measure settings.
inline const QString GenkaSyokyakuSetteiGroup = QStringLiteral("減価償却設定");
inline const QString GenkaSyokyakuKeikasoti250Key = QStringLiteral("250%定率法で償却する経過措置");
inline const QString GenkaSyokyakuKeikasoti200Key = QStringLiteral("200%定率法で償却する経過措置");

// Raised when the data set's definition gives no usable fiscal year (the
// fiscal end does not lie within twelve months of the fiscal start), so no
// month count exists to compute with.
class EGenkaSyokyakuError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TGenkaSyokyakuSisanCalc {
public:
    // Copies AccInf, binds the register statement to the open data set and its
    // default transaction (the shared connection link), and reads the settings.
    // Database errors propagate.
    TGenkaSyokyakuSisanCalc();
    ~TGenkaSyokyakuSisanCalc();
    TGenkaSyokyakuSisanCalc(const TGenkaSyokyakuSisanCalc&) = delete;
    TGenkaSyokyakuSisanCalc& operator=(const TGenkaSyokyakuSisanCalc&) = delete;

    // Runs the register reads in the caller's transaction.
    void SetTransaction(TIBTransaction* transaction);

    const TGenkaSyokyakuSetteiRec& SetteiRec() const { return FSetteiRec; }
    void SetSetteiRec(const TGenkaSyokyakuSetteiRec& rec) { FSetteiRec = rec; }
    const TKoteiSisanCalcRec& KoteiSisanCalcRec() const { return FKoteiSisanCalcRec; }
    // Copies the record in and determines its regime.
    void SetKoteiSisanCalcRec(const TKoteiSisanCalcRec& rec);
    const TACCINF& AccInfRec() const { return FACCINF; }
    void SetAccInfRec(const TACCINF& accInf) { FACCINF = accInf; }
    const QString& SCODE() const { return FSCODE; }
    void SetSCODE(const QString& scode) { FSCODE = scode; }

    // Clears a record (regime ss240401, shares 100 %, everything else 0).
    void InitSyokyakuInfo(TKoteiSisanCalcRec& record);
    // Fills the settings from the global AccInf and ACCREG; returns 0. A
    // missing key is inserted with "0", but not when AccInf.Read_Only is 1.
    int32_t ReadGenkaSyokyakuSetteiRec();
    // Stores the two choices in ACCREG and takes the record; returns 0.
    int32_t WriteGenkaSyokyakuSetteiRec(const TGenkaSyokyakuSetteiRec& record);
    // Number of assets in the register.
    int32_t GetSisanCnt();

    // An asset acquired after the fiscal end is not owned in this year:
    // nothing of it is depreciated or taken into expenses.
    bool AcquiredAfterTheYear(const TDateTime& acquired) const { return acquired > FACCINF.KIMATU; }

    // Computes the asset whose REC is `rec` into `sisanRec`; always 1. A REC
    // without a row gives the cleared record.
    int32_t GetSyokyakuSisan(int32_t rec, TKoteiSisanCalcRec& sisanRec);

    // The getters work on the calculator's own record and store what they
    // return in it; each determines the asset's regime first.
    int32_t GetSisanState();
    Currency GetFutuuSyokyaku();
    Currency GetSyokyakuRitu();
    Currency GetKaiteiSyokyakuRitu();
    Currency GetKisoKingaku();
    Currency GetSyokyakuHosyougaku();
    Currency GetSyokyakuGokei();
    int32_t GetSyokyakuEndMNum();

private:
    void SetSyokyakuSeido();
    void SetSyokyakuTable(TKSSyokyakuSeido seido);
    const TSyokyakuRituRec& TableRow() const;
    Currency GetTableRituNew() const;
    Currency GetTableRituOld() const;
    Currency GetTableKaiteiRitu() const;
    void SetHosyouRitu();
    Currency CalcFutuuSyokyakuNew();
    Currency CalcFutuuSyokyakuOld();

    // Terms shared by the computations.
    int32_t MonthsOfYear() const;        // M
    int32_t MonthsUsed() const;          // U
    Currency ReferenceBookValue() const; // B
    Currency RoundSyokyaku(Currency amount) const;
    Currency GoPercent() const;          // the five-percent amount
    bool OldTeirituOver100(int32_t months) const;

    TGenkaSyokyakuSetteiRec FSetteiRec;
    TKoteiSisanCalcRec FKoteiSisanCalcRec;
    TACCINF FACCINF;
    QString FSCODE;
    std::unique_ptr<TIBSQL> FIBSisan;
    const TSyokyakuRituTable* FTable = &SyokyakuRituTable200;
};
