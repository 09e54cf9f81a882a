/*
 * Keeps the two lookup tables that describe the layout of the balance array, one of group codes
 * and one of row numbers, and supplies the clearing, balance-check and ratio-rounding routines
 * that go with that array. Both tables are filled during static initialisation with a start-up
 * layout, and pcKGroupTable_Init refills them together for one of the two kinds of data. The
 * balance check finds its rows through these tables, so they must match the kind of data in the
 * array before it runs. The tables and the per-period differences are globals that these routines
 * use without locking.
 */
#include "balance/core/uAccBalance.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

std::array<QString, KGroupCodeCount> KGroupCodeTbl;
// Words 0 and 1 are the low and high halves of the first account row; the later words hold row
// numbers in the balance array, 0 where the layout assigns none.
std::array<uint16_t, KGroupRowCount> KGroupRowTbl;

namespace {

constexpr int32_t FirstAccountRow = 51;

// Entries 0..69 are the same for both kinds.
const char* const CommonCodes[70] = {
    "1100", "1130", "1180", "1200", "1280", "1300", "1310", "1380", "1390", "1400",
    "1410", "1580", "1600", "1680", "1700", "1710", "1780", "1790", "1800", "1880",
    "1900", "2100", "2180", "2200", "2280", "2300", "2380", "2800", "3100", "3150",
    "3200", "3220", "3270", "3280", "3300", "3380", "3320", "3330", "3340", "3400",
    "3410", "3480", "3500", "3580", "3600", "3680", "3800", "3900", "4100", "4110",
    "4800", "5100", "5200", "5210", "5250", "5300", "5400", "5510", "5520", "5530",
    "5580", "5600", "5680", "5700", "5780", "5790", "5810", "5820", "5880", "5900"};

// Entries 70..87.
const char* const BasicCodes70[18] = {
    "6100", "6180", "6200", "7100", "7180", "7200", "7280", "7300", "8100", "8180",
    "8200", "8280", "8290", "8300", "8400", "9900", "5685", "5688"};
// Has the same length as the basic list, so an index stays valid when the kind changes while its
// code may differ: entry 72 is "6200" there and "6950" here.
const char* const TolvaneCodes70[18] = {
    "6100", "6180", "6950", "7110", "7180", "7210", "7280", "7300", "8110", "8180",
    "8210", "8280", "8300", "8300", "9280", "9900", "5685", "5688"};

// Entries 88..141 of the medical chart ("****" in the standard one).
const char* const TolvaneCodes88[54] = {
    "3450", "3460", "3470", "4115", "4180", "4215", "4280", "4315", "4380", "4480",
    "6110", "6110", "6120", "6180", "6130", "6210", "6180", "6220", "6210", "6230",
    "6280", "6280", "6310", "6310", "6380", "6380", "6410", "6410", "6480", "6480",
    "6510", "6510", "6580", "6580", "6610", "6610", "6680", "6680", "6710", "6710",
    "6780", "6780", "6810", "6810", "6880", "6880", "6900", "6950", "8300", "9280",
    "9380", "9480", "9580", "9600"};

// Entries 142..149.
const char* const BasicCodes142[8] = {"1900", "2800", "3800", "3900", "8400", "7300", "5510", "5820"};
const char* const TolvaneCodes142[8] = {"1900", "2800", "3800", "3900", "9600", "7300", "****", "****"};

const QString NoLine = QStringLiteral("****");

// Writes entries 0..149 in four runs (70 + 18 + 54 + 8), leaving no code of the previous layout
// among them. `startUp` matters only when `tolvane` is false: it puts the medical codes instead of
// "****" into entries 88..141.
void fillCodes(bool tolvane, bool startUp)
{
    for (int i = 0; i < 70; ++i)
        KGroupCodeTbl[i] = QLatin1String(CommonCodes[i]);
    for (int i = 0; i < 18; ++i)
        KGroupCodeTbl[70 + i] = QLatin1String(tolvane ? TolvaneCodes70[i] : BasicCodes70[i]);
    for (int i = 0; i < 54; ++i)
        KGroupCodeTbl[88 + i] = (tolvane || startUp) ? QString(QLatin1String(TolvaneCodes88[i])) : NoLine;
    for (int i = 0; i < 8; ++i)
        KGroupCodeTbl[142 + i] = QLatin1String(tolvane ? TolvaneCodes142[i] : BasicCodes142[i]);
}

// Words 2..116 of each kind; word 117 is 0 for both.
std::array<uint16_t, KGroupRowCount> rowWords(bool tolvane)
{
    // The zero fill matters: the blocks below write only the words that have a row, and the gaps,
    // such as 46..48 and 59..65 of the standard layout, must read 0.
    std::array<uint16_t, KGroupRowCount> w{};
    w[0] = static_cast<uint16_t>(FirstAccountRow & 0xFFFF);
    w[1] = static_cast<uint16_t>((FirstAccountRow >> 16) & 0xFFFF);
    // Two neighbouring words share a row: k = 13 sets words 26 and 27 to 13.
    for (int k = 1; k <= 13; ++k)
        w[2 * k] = w[2 * k + 1] = static_cast<uint16_t>(k);
    if (!tolvane) {
        for (int k = 14; k <= 22; ++k)
            w[2 * k] = w[2 * k + 1] = static_cast<uint16_t>(k);
        const uint16_t w49[] = {23, 23, 24, 24, 25, 25, 26, 26, 27, 27};
        for (int i = 0; i < 10; ++i)
            w[49 + i] = w49[i];
        // The row lags the word pair by five because words 59..65 have no row: k = 33 gives words
        // 66 and 67 row 28, and k = 43 gives words 86 and 87 row 38.
        for (int k = 33; k <= 43; ++k)
            w[2 * k] = w[2 * k + 1] = static_cast<uint16_t>(k - 5);
        const uint16_t w97[] = {39, 39, 40, 40, 41, 41, 42, 42, 43, 43, 44, 44};
        for (int i = 0; i < 12; ++i)
            w[97 + i] = w97[i];
        // fnTaisyakuBalanceTest reads both words, 110 for DATATYPE 2 and 111 for DATATYPE 1, and
        // in this layout they lead to the same row.
        w[110] = 45;
        w[111] = 45;
    } else {
        // From word 46 on the pairs stop and each word has its own row: 46, 47 and 48 give 18, 19
        // and 20. Word 47 is one side of the DATATYPE 3 balance check.
        const uint16_t w28[] = {0, 0, 14, 14, 15, 15, 0, 0, 0, 0, 16, 16, 0, 0, 0, 0, 17, 17, 18, 19, 20};
        for (int i = 0; i < 21; ++i)
            w[28 + i] = w28[i];
        const uint16_t w49[] = {21, 21, 22, 22, 0, 0, 23, 23, 24, 24, 25, 26, 27, 28, 29, 30, 31, 32, 32};
        for (int i = 0; i < 19; ++i)
            w[49 + i] = w49[i];
        // Starts at word 83, so words 68..82 stay 0, and its 34 values end at word 116 with row
        // 53, the other side of the DATATYPE 3 check. Adding or dropping a value shifts the row of
        // every word after it.
        const uint16_t w83[] = {32, 33, 33, 0, 42, 34, 35, 36, 37, 38, 39, 40, 41, 42,
                                43, 43, 44, 44, 45, 45, 46, 46, 47, 47, 0, 48, 48, 0, 0,
                                49, 50, 51, 52, 53};
        for (int i = 0; i < 34; ++i)
            w[83 + i] = w83[i];
    }
    return w;
}

// Before the first data set is opened the tables hold the standard layout,
// with the medical codes in entries 88..141.
const bool TablesStarted = [] {
    // Entry 88 therefore starts as "3450" and becomes "****" once pcKGroupTable_Init(false) has
    // run. Statics of one file are initialised in order of definition, so this must stay below the
    // tables and lists it uses.
    fillCodes(false, true);
    KGroupRowTbl = rowWords(false);
    return true;
}();

} // namespace

int32_t fnFirstAccountRow()
{
    (void)TablesStarted;
    // Each half is widened to unsigned before the shift, so the upper word cannot run into a sign
    // bit. With 51 in word 0 and 0 in word 1 the result is 51.
    return static_cast<int32_t>(static_cast<uint32_t>(KGroupRowTbl[0]) | (static_cast<uint32_t>(KGroupRowTbl[1]) << 16));
}

// Refills both tables in place, so codes and rows change together; a code or row number copied out
// earlier still belongs to the previous layout.
void pcKGroupTable_Init(bool IsTolvane)
{
    fillCodes(IsTolvane, false);
    KGroupRowTbl = rowWords(IsTolvane);
}

// Resets the row field by field, so a field added to TBALANCE keeps its old value until it is also
// cleared here.
void pcBalanceRec_Clear(TBALANCE& row)
{
    row.SISETU.SCODE.clear();
    row.SISETU.SNAME.clear();
    row.SISETU.BUMEX = 0;
    row.BUMON.BCODE.clear();
    row.BUMON.BNAME.clear();
    row.BUMON.HAIBUNRITU.fill(Currency());
    TKMKREC& k = row.KAMOKU;
    for (QString* s : {&k.KCODE, &k.USERCODE, &k.GROUPM1, &k.GROUPM2, &k.GROUPR1, &k.GROUPR2, &k.KKANA,
                       &k.KNAME, &k.HOJOSW, &k.BPFLG, &k.KEIHKUBU})
        s->clear();
    for (int32_t* n : {&k.REC, &k.USE, &k.BLDAC, &k.DAC, &k.DELFLG, &k.TAX_LCODE, &k.TAX_RCODE, &k.TAX_NUM,
                       &k.FUN_LCODE, &k.FUN_RCODE, &k.EXT1_KS, &k.EXT1_A4, &k.EXT1_A3, &k.USEDEF})
        *n = 0;
    row.HOJO.KCODE.clear();
    row.HOJO.HCODE.clear();
    row.HOJO.HKANA.clear();
    row.HOJO.HNAME.clear();
    row.HOJO.REC = 0;
    row.HOJO.TAX_LCODE = 0;
    row.HOJO.TAX_RCODE = 0;
    row.HOJONUM = 0;
    row.KAISIZAN = Currency();
    row.KKousei = Currency();
    row.WFLG = 0;
    for (Currency* c : {&row.WNUM1, &row.WNUM2, &row.WNUM3, &row.WNUM4, &row.WNUM5, &row.TOUKI_KISHU})
        *c = Currency();
    row.KAISIZAN_A.fill(Currency());
    row.KARSUM.fill(Currency());
    row.KASSUM.fill(Currency());
    row.EZANDAKA.fill(Currency());
    row.TZANDAKA.fill(Currency());
    row.KOUSEI.fill(Currency());
    row.YOSAN.fill(Currency());
    row.YKOUSEI.fill(Currency());
    for (int i = 0; i <= 2; ++i)
        row.PROYOSAN[i].fill(Currency());
    row.PROJISSEKI.fill(Currency());
    row.PROJISSEKIKBN.fill(0);
}

void pcBalanceArray_Clear(std::vector<TBALANCE>& bal, std::vector<TQSORT>& sort)
{
    for (std::size_t i = 0; i < bal.size(); ++i) {
        pcBalanceRec_Clear(bal[i]);
        // `sort` needs at least as many entries as `bal`. A shorter one throws here, after the
        // balance rows up to and including this one have been cleared.
        sort.at(i).Clear(static_cast<int32_t>(i));
    }
}

int32_t fnBalanceRecMax()
{
    // Follows the data type in AccInf at the moment of the call, not the kind last given to
    // pcKGroupTable_Init.
    return AccInf.ZaimuDataType == nvztTolvane ? 700 : 500;
}

platform::OffsetArray<Currency, 0, 16> KikanSagakuTbl;

// Both ends are included, and a start after the end gives zero. The range is checked inside the
// loop, so a period outside 0..16 throws only when the loop reaches it.
Currency fnKikanSagakuSum(int32_t StartNo, int32_t EndNo)
{
    Currency sum;
    for (int32_t i = StartNo; i <= EndNo; ++i) {
        if (i < 0 || i > 16)
            throw std::out_of_range("fnKikanSagakuSum: period outside 0..16");
        sum += KikanSagakuTbl[i];
    }
    return sum;
}

namespace {

// The row a summary-line word of KGroupRowTbl names; a row beyond the array
// is a caller's fault and throws.
const TBALANCE& rowOfWord(const std::vector<TBALANCE>& bal, int word)
{
    return bal.at(KGroupRowTbl.at(static_cast<size_t>(word)));
}

} // namespace

// Returns true with `Msgs` empty when the books balance or no check applies, and false with the
// guidance text otherwise. A selected department under BUMON_KANRI 1 skips the comparison, as does
// a DATATYPE other than 1 to 3. `Bal` must reach the rows the table names, or the lookup throws.
bool fnTaisyakuBalanceTest(int32_t StartNo, int32_t EndNo, const QString& BCODE, const std::vector<TBALANCE>& Bal,
                           TStringArry& Msgs)
{
    Msgs.clear();
    if (AccInf.BUMON_KANRI == 1 && !BCODE.isEmpty())
        return true;

    bool balanced = true;
    switch (AccInf.DATATYPE) {
    case 1: {
        // The profit carried in the balance sheet's difference row against the
        // profit of the profit-and-loss statement, less the differences the
        // trial balance found per period.
        const QString& code = KGroupCodeTbl[38];
        for (const TBALANCE& b : Bal) {
            // Only the first row of this group is compared; if no row carries the code, `balanced`
            // stays true.
            if (b.KAMOKU.GROUPM2 != code)
                continue;
            // With WNUM4 = 500, WNUM1 = 200 and period differences of 10, `d` is 290, and WNUM3 of
            // the row under word 111 must equal it exactly.
            const Currency d = b.WNUM4 - b.WNUM1 - fnKikanSagakuSum(StartNo, EndNo);
            balanced = d == rowOfWord(Bal, 111).WNUM3;
            break;
        }
        break;
    }
    case 2:
        balanced = rowOfWord(Bal, 110).WNUM4 == rowOfWord(Bal, 49).WNUM4;
        break;
    case 3:
        balanced = rowOfWord(Bal, 116).WNUM4 == rowOfWord(Bal, 47).WNUM4;
        break;
    default:
        break;
    }
    if (balanced)
        return true;
    Msgs = {QStringLiteral("貸借バランスが合っていません。"),
            QStringLiteral("以下をご確認ください。"),
            QStringLiteral("１．諸口元帳の残高が０円になっているか。"),
            QStringLiteral("２．借方と貸方で部門の異なる仕訳が存在していないか。"),
            QStringLiteral("３．［初期設定－科目設定］の「印刷設定」で帳票に割り当てられていない科目はないか。"),
            QStringLiteral("４．［初期設定－科目設定］の「特定科目」の「仮払消費税」、「仮受消費税」に割り当てられている科目が「使用する」に設定されているか。"),
            QStringLiteral("５．個人データの場合は開始残高登録で貸借差額は発生していないか。"),
            QStringLiteral(" "),
            QStringLiteral("上記のいずれにも該当しない場合はデータ障害の可能性があります。"),
            QStringLiteral("［拡張機能－仕訳残高修復］を行ってください。")};
    return false;
}

// Turns a ratio into a percentage with one decimal, halves rounded away from zero: 0.12345 becomes
// 123.95 after scaling and adding the half, is cut to 123 and returned as 12.3; -0.0126 gives
// -1.3. NaN, the result of 0/0, gives zero.
Currency fnKouseiRitu_Round(double x)
{
    if (std::isnan(x))
        return Currency();
    const long double t = x >= 0 ? static_cast<long double>(x) * 1000.0L + 0.5L
                                 : static_cast<long double>(x) * 1000.0L - 0.5L;
    // n tenths of a percent. A ratio far beyond every limit a caller sets (a
    // large amount over a base of a few yen) stays far beyond it, with its
    // sign, instead of overflowing the amount.
    constexpr long double Beyond = 1e15L;
    // Flooring the magnitude cuts towards zero for both signs, since the half was already added in
    // the direction of the sign. The clamp must come before the cast, because converting a
    // floating value outside the int64_t range is undefined; an infinite ratio ends at the limit
    // too.
    const long double n = std::clamp(t < 0 ? -std::floor(-t) : std::floor(t), -Beyond, Beyond);
    return Currency::fromRaw(static_cast<int64_t>(n) * (Currency::Scale / 10));
}
