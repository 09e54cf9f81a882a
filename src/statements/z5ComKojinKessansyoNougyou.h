#pragma once
// The agricultural blue-return statements: the statement record with its
// breakdowns, and TNougyouKessansyoIO, which reads it from the open data set
// (SelectRecord), totals it (GokeiKeisan) and writes it back (UpdateRecord).
//
// Failures follow the statements IO base: SelectRecord and UpdateRecord return
// 1 when done and throw EKessansyoIOError otherwise, whatever transaction the
// caller holds. A table with more rows than its breakdown has, a row number
// outside its breakdown, and a balance row whose line lies outside the detail
// lines of its group fail the load; only the note lines stop quietly after
// line 10.

#include "statements/z5ComKojinKessansyo.h"

#include <QString>

#include <cstdint>

// One sales row.
struct TSyunyuKingakuRec {
    QString Kubun1;
    QString Kubun2;
    Currency Menseki;      // planted area
    Currency Syuukakuryo;  // quantity harvested
    Currency Kishu_Suryo;
    Currency Kishu_Kingaku;
    Currency Hanbaigaku;     // sales amount
    Currency Kajisyohigaku;  // consumed in the household or the business
    Currency Kimatu_Suryo;
    Currency Kimatu_Kingaku;
    bool operator==(const TSyunyuKingakuRec&) const = default;
};

// One miscellaneous-income row.
struct TSyunyuKingakuZassyuRec {
    QString Kubun;
    Currency Kingaku;
    bool operator==(const TSyunyuKingakuZassyuRec&) const = default;
};

// One row of the inventories other than produce.
struct TNousanIgaiTanaorosiRec {
    QString Kubun;
    Currency Kishu_Suryo;
    QString Kishu_Tani;
    Currency Kishu_Kingaku;
    Currency Kimatu_Suryo;
    QString Kimatu_Tani;
    Currency Kimatu_Kingaku;
    bool operator==(const TNousanIgaiTanaorosiRec&) const = default;
};

// One hired-labour row.
struct TYatoininhiRec {
    QString Simei;  // name and address
    int32_t Nisuu = 0;  // days worked
    Currency Sikyu_Genkin;   // paid in cash
    Currency Sikyu_Genbutu;  // paid in kind
    Currency Sikyu_Gokei;
    Currency GensenZeigaku;
    bool operator==(const TYatoininhiRec&) const = default;
};

// One growing-cost row of fruit trees, cattle or horses.
struct TKajyuGyubaIkuseiRec {
    QString Meishou1;
    QString Meishou2;
    QString SyutokuHizuke_YY;  // acquisition date as era year, month, day texts
    QString SyutokuHizuke_MM;
    QString SyutokuHizuke_DD;
    Currency ZennenKurikosigaku;  // carried over from the previous year
    Currency Ikusei_Syubyouhi;    // seeds, seedlings, planting
    Currency Ikusei_Hiryouhi;     // fertiliser and other growing costs
    Currency Ikusei_Syokei;       // subtotal of the two
    Currency Ikusei_Syunyugaku;   // income obtained during growth
    Currency Ikusei_Kasangaku;    // added this year: subtotal less income
    Currency Syutokugaku;         // transferred to acquisition cost this year
    Currency YokunenKurikosigaku; // carried over to the next year
    bool operator==(const TKajyuGyubaIkuseiRec&) const = default;
};

// One land-rent row.
struct TJidaiChinsyakuRec {
    QString Jyusyo1;
    QString Jyusyo2;
    QString Kosakuryo;  // kind of rent or tenancy fee
    Currency Menseki;
    Currency Siharaigaku;
    bool operator==(const TJidaiChinsyakuRec&) const = default;
};

// The agricultural statement.
//
// PL: 1-3 revenues ("4100"), 4 = 1+2+3, 5 opening produce ("5100"), 6 closing
// produce ("5300"), 7 = 4-5+6, 8-30 expenses ("6100" lines 1-23), 31 their
// total, 32 opening other inventory ("6110"), 33 closing ("6120"), 34 growing
// costs deducted ("6130"), 35 = 31+32-33-34, 36 = 7-35, 37-39 reversals
// ("7100"), 40 their total, 41-44 provisions ("7200"), 45 their total, 46 =
// 36+40-45, 47 the blue-return special deduction, 48 = 46-47.
struct TNougyouKessansyoRec : TKessansyoHeadRec {
    TOneBased<TSonekiKeisansyoRec, 48> PL;
    Currency TokureiKihgaku;  // amount under the special rule for beef cattle
    TOneBased<TSyunyuKingakuRec, 6> Syunyu_Tahata;
    TOneBased<TSyunyuKingakuRec, 3> Syunyu_Kajyu;
    TOneBased<TSyunyuKingakuRec, 3> Syunyu_Tokusyu;
    TOneBased<TSyunyuKingakuRec, 1> Syunyu_NousanKei;
    TOneBased<TSyunyuKingakuRec, 3> Syunyu_Tikusan;
    TOneBased<TSyunyuKingakuRec, 1> Syunyu_Gokei;
    TOneBased<TSyunyuKingakuZassyuRec, 4> Syunyu_Zassyu;
    TOneBased<TNousanIgaiTanaorosiRec, 5> Tanaorosi_Misyukaku;
    TOneBased<TNousanIgaiTanaorosiRec, 5> Tanaorosi_Hanbai;
    TOneBased<TNousanIgaiTanaorosiRec, 8> Tanaorosi_Syubyou;
    TOneBased<TNousanIgaiTanaorosiRec, 3> Tanaorosi_Sonota;
    TOneBased<TNousanIgaiTanaorosiRec, 1> Tanaorosi_Gokei;
    TOneBased<TYatoininhiRec, 5> Yatoininhi;
    TOneBased<TSenjyusyaKyuyoRec, 5> Senjyusya;
    int32_t SyokyakuBessi = 0;
    int32_t SyogakuSisanUtiwake = 0;
    TOneBased<TGenkaSyokyakuRec, 12> Syokyaku;
    TOneBased<TKajyuGyubaIkuseiRec, 3> Kajyu;
    TOneBased<QString, 4> Kajyu_KeisanHouhou;
    TOneBased<TJidaiChinsyakuRec, 2> Jidai;
    TOneBased<TRisiWaribikiRec, 2> Risi;
    TOneBased<TZeirisiHousyuuRec, 2> Zeirisi;
    int32_t HikiatekuriireGendoGyosyu = 0;
    int32_t HikiatekuriireGendoHasuu = 0;  // 0 truncate, 2 away from zero, other half away from zero
    TOneBased<Currency, 5> KasidaoreKuriire;
    int32_t TokubetuKoujyoGakuSentaku = 0;  // 0 550,000; 1 100,000; 2 650,000
    TOneBased<TTokubetuKoujyoRec, 1> AoTokubetuKoujyo;
    TOneBased<QString, 10> TokusyuJiko;
    TOneBased<TTaisyakuTaisyouhyoRec, 25> BS_Sisan;
    TOneBased<TTaisyakuTaisyouhyoRec, 25> BS_Fusai;
    bool operator==(const TNougyouKessansyoRec&) const = default;
};
using PNougyouKessansyoRec = TNougyouKessansyoRec*;

class TNougyouKessansyoIO : public TKessansyoKindIO<TNougyouKessansyoRec> {
public:
    TNougyouKessansyoIO();

    // Clears the record, loads the balances, reads the statement tables, the
    // depreciation schedule and the totals. 1 when read; EKessansyoIOError
    // otherwise.
    int32_t SelectRecord(int32_t AKaikeiRendo);
    // Writes the record back; 1 when written, EKessansyoIOError otherwise
    // (nothing of the write then stays). After a successful write AccInf
    // takes the taxpayer's fields and the print period.
    int32_t UpdateRecord();
    // Recomputes every total of the record from its detail rows and lines.
    void GokeiKeisan();

    int32_t GyosyuKbn() const { return FKessansyoRec.HikiatekuriireGendoGyosyu; }
    void SetGyosyuKbn(int32_t v) { FKessansyoRec.HikiatekuriireGendoGyosyu = v; }
    int32_t HasuuKbn() const { return FKessansyoRec.HikiatekuriireGendoHasuu; }
    void SetHasuuKbn(int32_t v) { FKessansyoRec.HikiatekuriireGendoHasuu = v; }

    // Lays the loaded balance rows onto the statement lines of the record.
    void SetBalanceLines();

protected:
    void SelectNougyou(int32_t AKaikeiRendo);
    void SelectGenkaSyokyaku();
    void UpdateNougyou(int32_t ATegaki);

private:
    void selectHead();
    void selectSales();
    void selectInventories();
    void selectLabour();
    void selectGrowing();
    void selectPayees();
    void selectLines(int32_t AKaikeiRendo);
    void updateHead(TIBSQL& q);
    void updateSales(TIBSQL& q);
    void updateInventories(TIBSQL& q);
    void updateLabour(TIBSQL& q);
    void updateGrowing(TIBSQL& q);
    void updatePayees(TIBSQL& q);
    void updateLines(TIBSQL& q, int32_t ATegaki);
};
