#pragma once
// The real-estate blue-return statements: the statement record with its
// rent-income breakdown, and TFudosanKessansyoIO, which reads it from the open
// data set (SelectRecord), totals it (GokeiKeisan) and writes it back
// (UpdateRecord).
//
// Failures follow the statements IO base: SelectRecord and UpdateRecord return
// 1 when done and throw EKessansyoIOError otherwise, whatever transaction the
// caller holds. A balance row whose line lies outside the detail lines of its
// group fails the load instead of landing on a total line.

#include "statements/z5ComKojinKessansyo.h"

#include <QString>

#include <cstdint>
#include <vector>

// One rental property of the rent-income breakdown (a row of AO_FUDOUSAN).
struct TFudosanSyotokuRec {
    int32_t Rec = 0;
    int32_t Number = 0;  // row number on the statement
    QString Syubetu;     // kind of property
    QString Youto;       // use
    QString Add1;        // location, first 22 characters
    QString Add2;        // location, next 22 characters
    QString ChinsyakuAdd;    // tenant, first 24 characters
    QString ChinsyakuSimei;  // tenant, next 24 characters
    int32_t KeiyakuYY1 = 0;  // contract start, era year and month
    int32_t KeiyakuMM1 = 0;
    int32_t KeiyakuYY2 = 0;  // contract end, era year and month
    int32_t KeiyakuMM2 = 0;
    TDateTime KeiyakuHizuke1;  // contract start
    TDateTime KeiyakuHizuke2;  // contract end
    Currency Menseki;          // area
    Currency ChintaiTukigaku;  // monthly rent
    Currency ChintaiNengaku;   // rent of the year
    Currency Reikin;           // key money
    Currency Kenrikin;         // premium
    Currency Kousinryo;        // renewal fee
    Currency Kakikaeryo;       // fee for rewriting the contract to a new name
    Currency Hosyokin;         // deposit
    bool operator==(const TFudosanSyotokuRec&) const = default;
};
using TFudosanSyotokuRecArray = std::vector<TFudosanSyotokuRec>;

// The real-estate statement.
//
// PL: 1-3 revenues (group "4100" lines 1-3), 4 their total, 5-17 expenses
// ("6100" lines 1-13), 18 their total, 19 = 4 - 18, 20 "7200" line 1, 21 =
// 19 - 20, 22 the blue-return special deduction, 23 = 21 - 22.
// Syotoku: rows 1-15 the properties, 16 the totals over all of them.
// Syokyaku: up to 12 asset rows (the lump-sum row included), 13 the total.
struct TFudosanKessansyoRec : TKessansyoHeadRec {
    TOneBased<TSonekiKeisansyoRec, 23> PL;
    Currency RisiGaku;  // interest on debts; kept only when the income is negative
    int32_t SyotokuBessi = 0;  // 1 = more than 15 properties, listed on a separate sheet
    TOneBased<TFudosanSyotokuRec, 16> Syotoku;
    TOneBased<TKyuyoChinginRec, 3> Chingin;  // rows 1, 2 employees, 3 the total
    TOneBased<TSenjyusyaKyuyoRec, 1> Senjyusya;
    int32_t TokubetuKoujyoGakuSentaku = 0;  // 0 550,000; 1 100,000; 2 650,000
    int32_t SyokyakuBessi = 0;
    int32_t SyogakuSisanUtiwake = 0;
    TOneBased<TGenkaSyokyakuRec, 13> Syokyaku;
    TOneBased<TRisiWaribikiRec, 3> Risi;
    TOneBased<TJidaiYachinRec, 2> Jidai;
    TOneBased<TZeirisiHousyuuRec, 2> Zeirisi;
    TOneBased<TTaisyakuTaisyouhyoRec, 25> BS_Sisan;
    TOneBased<TTaisyakuTaisyouhyoRec, 25> BS_Fusai;
    TOneBased<QString, 30> TokusyuJiko;
    bool operator==(const TFudosanKessansyoRec&) const = default;
};
using PFudosanKessansyoRec = TFudosanKessansyoRec*;

// The contract end of a property whose contract month is stored only as era
// year and month. A lease does not end before it starts, so the month is read
// in the era that holds `start` (the contract start date), or else in the
// first later era that puts it no earlier than the start's month: 平成30年3月
// after a start in 平成27年 is 2018-03-01, not 令和30年, and 令和7年3月 after a
// start in 令和5年 stays 2025. Without a start the month is read in the era
// that holds `fiscalEnd`. Year and month are then taken back from the date.
// Nothing changes when a date is stored, when year or month is out of range,
// or when no era puts the end on or after the start's month.
void pcKeiyakuShuuryouHizuke(int32_t& yy, int32_t& mm, TDateTime& hizuke, TDateTime start, TDateTime fiscalEnd);
// The contract start kept only as era year and month: day 1 of that month in
// the newest era of the era table in which the month does not fall after
// `latest` (the fiscal year's end: a contract that starts later has no place
// on the year's statement), so 平成30年4月 in the fiscal year 2024 is
// 2018-04-01, not 令和30年. Year and month are then taken back from the date.
// Nothing changes when a date is stored, when year or month is out of range,
// or when no era puts the month on or before `latest`.
void pcKeiyakuKaisiHizuke(int32_t& yy, int32_t& mm, TDateTime& hizuke, TDateTime latest);

class TFudosanKessansyoIO : public TKessansyoKindIO<TFudosanKessansyoRec> {
public:
    TFudosanKessansyoIO();

    // Clears the record, loads the balances, reads the statement tables, the
    // rent-income list, the depreciation schedule and the totals. 1 when
    // read; EKessansyoIOError otherwise.
    int32_t SelectRecord(int32_t AKaikeiRendo);
    // Writes the record back; 1 when written, EKessansyoIOError otherwise
    // (nothing of the write then stays). After a successful write AccInf
    // takes the taxpayer's fields and the print period.
    int32_t UpdateRecord();
    // Recomputes every total of the record from its detail lines.
    void GokeiKeisan();

    // The rent-income list; setting it refills Syotoku rows 1 to 15 (row 16,
    // the totals, is left to GokeiKeisan).
    const TFudosanSyotokuRecArray& SyotokuSyunyuRec() const { return FSyotokuSyunyuRecA; }
    void SetSyotokuSyunyuRec(const TFudosanSyotokuRecArray& list);

    // Lays the loaded balance rows onto the statement lines of the record.
    void SetBalanceLines();

protected:
    void SelectFudosan(int32_t AKaikeiRendo);
    void SelectSyotokuSyunyu();
    void SelectGenkaSyokyaku();
    void UpdateFudosan(int32_t ATegaki);

    TFudosanSyotokuRecArray FSyotokuSyunyuRecA;
    // The interest on debts that the totals took out of RisiGaku because the
    // income was not a loss. The write-back stores it again while RisiGaku
    // stays 0, so a save in a profitable state does not wipe the amount that
    // a later loss needs.
    Currency FRisiGakuHeld;

private:
    void fillSyotokuRows();
    void selectHead();
    void selectKyuyo();
    void selectPayees();
    void selectLines(int32_t AKaikeiRendo);
};
