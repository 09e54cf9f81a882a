/*
 * Works out one fixed asset's depreciation for the fiscal year: regime, rate, base, ordinary
 * amount, guarantee amount, state and the part charged to expenses. The methods share one record,
 * FKoteiSisanCalcRec: a getter reads its inputs there and writes its result back, so rate and base
 * must be present before the ordinary depreciation is asked for. The regime, chosen from the
 * acquisition date, the fiscal end and two transitional flags, also selects the rate table.
 * GetSyokyakuSisan runs the whole sequence for a register row, and SetKoteiSisanCalcRec lets a
 * caller supply the record instead. Products are formed in 128-bit integers and rounded to whole
 * yen in one step.
 */
#include "statements/z5ComGenkaSyokyaku.h"

#include "common/uAccDateCmp.h"
#include "common/uAccDbLink.h"
#include "common/uAccQuery.h"
#include "common/uAccTaxCmp.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"

#include <QLoggingCategory>
#include <QVariant>

#include <algorithm>

Q_LOGGING_CATEGORY(lcGenkaSyokyaku, "nv.statements")

namespace {

using i128 = __int128;
using platform::RoundMode;

constexpr int64_t CurrencyScale = Currency::Scale;
constexpr int64_t RituScale = TRitu::Scale;

const Currency OneYen = Currency::fromRaw(CurrencyScale);

// The two dates on which the depreciation rules change; SetSyokyakuSeido compares the acquisition
// date with both, and an asset acquired on the day itself falls under the newer rules.
TDateTime D7() { return TDateTime::encodeDate(2007, 4, 1); }
TDateTime D12() { return TDateTime::encodeDate(2012, 4, 1); }

// Floor and ceiling of n / d for d > 0, whatever the sign of n.
i128 floorDiv(i128 n, i128 d)
{
    // C++ division cuts towards zero, so only a negative inexact quotient needs a correction: -7 /
    // 2 gives -3 and becomes -4.
    i128 q = n / d;
    if (n % d != 0 && n < 0)
        --q;
    return q;
}

// The counterpart for rounding up: 7 / 2 gives 3 and becomes 4, while -7 / 2 is already right at
// -3.
i128 ceilDiv(i128 n, i128 d)
{
    i128 q = n / d;
    if (n % d != 0 && n > 0)
        ++q;
    return q;
}

// The exact value num / den, counted in Currency units (1/10,000 yen),
// rounded once to whole yen by the mode of a rounding code: 0 truncates
// towards zero, 2 rounds away from zero when anything is cut off, any other
// code rounds half away from zero. den must be positive.
Currency roundYen(i128 num, i128 den, int32_t modeCode)
{
    // One yen expressed in the numerator's units. For 1,234.5678 yen with den 1, num is 12345678
    // and unit 10000, so q is 1234 and r is 5678: truncating gives 1234, rounding up 1235, and
    // rounding half up 1235 because 11356 reaches 10000.
    const i128 unit = den * CurrencyScale;
    i128 q = num / unit;
    const i128 r = num % unit;
    const i128 absR = r < 0 ? -r : r;
    // The sign comes from num, because q is already 0 for amounts below one yen and would no
    // longer show it.
    const int sign = num < 0 ? -1 : 1;
    switch (platform::roundModeFromCode(modeCode)) {
    case RoundMode::Truncate:
        break;
    case RoundMode::Up:
        if (absR != 0)
            q += sign;
        break;
    case RoundMode::HalfUp:
        if (2 * absR >= unit)
            q += sign;
        break;
    }
    // Checked before narrowing: the yen amount is multiplied by the Currency scale again and must
    // still fit into 64 bits.
    if (q > INT64_MAX / CurrencyScale || q < INT64_MIN / CurrencyScale)
        throw platform::CurrencyOverflow("depreciation amount out of range");
    return Currency::fromInt(static_cast<int64_t>(q));
}

// A rate (four decimals) times months / 12, rounded up to three decimals.
Currency kiriageRate(Currency rate, int32_t months)
{
    // A raw step of 10 is 0.001. A rate of 0.2 for 7 months is 2000 x 7 / 120 = 116.67, rounded up
    // to 117 steps, which is 0.117.
    const i128 steps = ceilDiv(static_cast<i128>(rate.raw()) * months, 12 * 10);
    return Currency::fromRaw(static_cast<int64_t>(steps * 10));
}

TRitu kiriageRate(TRitu rate, int32_t months)
{
    // TRitu carries finer raw units, so here 100 of them make the same step of 0.001.
    const i128 steps = ceilDiv(static_cast<i128>(rate.raw()) * months, 12 * 100);
    return TRitu::fromRaw(static_cast<int64_t>(steps * 100));
}

// A life outside the table yields a row of zeros instead of an error, and a zero rate then leads
// to zero depreciation. The row is static, so the returned reference stays valid.
const TSyokyakuRituRec& rowOf(const TSyokyakuRituTable& table, int32_t life)
{
    static const TSyokyakuRituRec zero{};
    if (life < 0 || life > SyokyakuRituMaxNensu)
        return zero;
    return table[static_cast<size_t>(life)];
}

bool isTeigakuOrTeiritu(int32_t method)
{
    return method == SyokyakuTeigaku || method == SyokyakuTeiritu;
}

} // namespace

// ---------------------------------------------------------------------------
// TRitu

TRitu TRitu::fromCurrency(Currency rate)
{
    constexpr int64_t factor = Scale / Currency::Scale;
    // The range is tested before multiplying, because signed overflow is undefined in C++ and
    // could not be detected afterwards.
    if (rate.raw() > INT64_MAX / factor || rate.raw() < INT64_MIN / factor)
        throw platform::CurrencyOverflow("rate out of range");
    return fromRaw(rate.raw() * factor);
}

// Rounds half away from zero for both signs and gives up precision, so calculations that need the
// full rate, such as the guarantee amount, work on the TRitu value itself.
Currency TRitu::toCurrency() const
{
    constexpr int64_t factor = Scale / Currency::Scale;
    const int64_t half = factor / 2;
    const int64_t q = m_raw >= 0 ? (m_raw + half) / factor : (m_raw - half) / factor;
    return Currency::fromRaw(q);
}

// ---------------------------------------------------------------------------
// Life cycle and settings

TGenkaSyokyakuSisanCalc::TGenkaSyokyakuSisanCalc()
    : FACCINF(AccInf)
{
    const TAccDbLink& link = AccDbLink();
    FIBSisan = std::make_unique<TIBSQL>(link.IBDatabaseDAT, link.IBTransactionDAT);
    FIBSisan->SQL.Add(QStringLiteral("SELECT REC,SCODE,KANRI,KCODE,HCODE,BCODE,MEISYOU,SURYO,JYOKYO,GSKAHI,GSHOUHOU,GSSISANZEI,"));
    FIBSisan->SQL.Add(QStringLiteral("SYUTODATE,SYUTOSWK,SIHAKCODE,SIHAHCODE,KOUNYUTAXCODE,KOUNYUKIN,KOUNYUTAX,KOUNYUTAXCALCU,ISINPKOUNYUTAX,SYUTOKIN,ISINPSYUTOKIN,"));
    FIBSisan->SQL.Add(QStringLiteral("KISYUMISYOUKIN,KISOKIN,ISINPKISOKIN,TAIYOUYY,SYOURITU,ISINPSYOURITU,"));
    FIBSisan->SQL.Add(QStringLiteral("JYOBAI,GENSYODATE,GENSYOSWK,SYUNYUKCODE,SYUNYUHCODE,BAIKYAKUTAXCODE,BAIKYAKUKIN,BAIKYAKUTAX,BAIKYAKUTAXCALCU,ISINPBAIKYAKUTAX,"));
    FIBSisan->SQL.Add(QStringLiteral("SYOUKIKANSTR,SYOUKIKANEND,ISINPSYOUKIKAN,FUTUSYOUKIN,ISINPFUTUSYOUKIN,WARISYOUKIN,SYOUKINKEI,MATUMISYOUKIN,"));
    // The alias lets the reading code ask for JIGYOUWARIAI although the column is
    // JIGYOUWARIAI_NEW.
    FIBSisan->SQL.Add(QStringLiteral("TEKIYO,TRANSKBN,ZANKAHOSYOUGAKU,JIGYOUWARIAI_NEW AS JIGYOUWARIAI,"));
    FIBSisan->SQL.Add(QStringLiteral("KAITEISYUTOKUKAGAKU,KAITEISYUTOKUKAGAKU_INPUT,ISINPKAITEISYUTOKUKAGAKU,TEIRITU250,TEIRITU200,TAIYONENSU200,SYUTOKUKAGAKUCHOSEI"));
    FIBSisan->SQL.Add(QStringLiteral("FROM KS_SISAN"));
    FIBSisan->SQL.Add(QStringLiteral("WHERE REC=:REC"));
    InitSyokyakuInfo(FKoteiSisanCalcRec);
    // AccInf and the database link must be ready before an object is constructed, since the
    // settings are read here.
    ReadGenkaSyokyakuSetteiRec();
}

TGenkaSyokyakuSisanCalc::~TGenkaSyokyakuSisanCalc() = default;

void TGenkaSyokyakuSisanCalc::SetTransaction(TIBTransaction* transaction)
{
    FIBSisan->SetTransaction(transaction);
}

// The regime and the table are worked out again from the new record, so a Seido value passed in by
// the caller does not count.
void TGenkaSyokyakuSisanCalc::SetKoteiSisanCalcRec(const TKoteiSisanCalcRec& rec)
{
    FKoteiSisanCalcRec = rec;
    SetSyokyakuSeido();
}

// Besides clearing the given record this resets the object's rate table, even when the record
// belongs to the caller.
void TGenkaSyokyakuSisanCalc::InitSyokyakuInfo(TKoteiSisanCalcRec& record)
{
    record = TKoteiSisanCalcRec{};
    record.Seido = ss240401;
    SetSyokyakuTable(ss240401);
}

int32_t TGenkaSyokyakuSisanCalc::ReadGenkaSyokyakuSetteiRec()
{
    const TDateTime d = D12();
    FSetteiRec = TGenkaSyokyakuSetteiRec{};
    // The order of the tests matters. A year that begins before 1 April 2012 and ends on or after
    // it, such as January to December 2012, sets both marks; a year starting on that day sets only
    // the second. A year that ends on the day itself is caught here and so never reaches the last
    // branch.
    if (AccInf.KISHU < d && AccInf.KIMATU >= d) {
        FSetteiRec.Keikasoti250TaisyoKbn = 1;
        FSetteiRec.Keikasoti200TaisyoKbn = 1;
    } else if (AccInf.KISHU == d) {
        FSetteiRec.Keikasoti200TaisyoKbn = 1;
    } else if (AccInf.KISHU_A[1] < d && AccInf.KIMATU_A[1] >= d) {
        FSetteiRec.Keikasoti200TaisyoKbn = 1;
    } else if (AccInf.KIMATU <= d) {
        FSetteiRec.Keikasoti250TaisyoKbn = -1;
        FSetteiRec.Keikasoti200TaisyoKbn = -1;
    }
    // A missing key is inserted with its default, except in a data set
    // marked read-only: nothing is written there, the default is only read.
    const auto read = AccInf.Read_Only == 1 ? &ReadAccRegValue : &GetAccRegValue;
    const QString type = QStringLiteral("整数");
    FSetteiRec.Keikasoti250Kbn =
        read(GenkaSyokyakuSetteiGroup, GenkaSyokyakuKeikasoti250Key, type, QStringLiteral("0")).toInt();
    FSetteiRec.Keikasoti200Kbn =
        read(GenkaSyokyakuSetteiGroup, GenkaSyokyakuKeikasoti200Key, type, QStringLiteral("0")).toInt();
    return 0;
}

// Only the two choices are stored. The TaisyoKbn marks are not written, but the whole record
// replaces the one in memory, so the caller should pass marks that ReadGenkaSyokyakuSetteiRec has
// set.
int32_t TGenkaSyokyakuSisanCalc::WriteGenkaSyokyakuSetteiRec(const TGenkaSyokyakuSetteiRec& record)
{
    const QString type = QStringLiteral("整数");
    PutAccRegValue(GenkaSyokyakuSetteiGroup, GenkaSyokyakuKeikasoti250Key, type,
                   QVariant::fromValue<qint64>(record.Keikasoti250Kbn));
    PutAccRegValue(GenkaSyokyakuSetteiGroup, GenkaSyokyakuKeikasoti200Key, type,
                   QVariant::fromValue<qint64>(record.Keikasoti200Kbn));
    FSetteiRec = record;
    return 0;
}

int32_t TGenkaSyokyakuSisanCalc::GetSisanCnt()
{
    // A statement of its own leaves the prepared query of FIBSisan alone, while it still works in
    // the same database and transaction, including one given through SetTransaction.
    TIBSQL count(FIBSisan->Database(), FIBSisan->Transaction());
    count.SQL.Add(QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM KS_SISAN"));
    if (!count.Transaction())
        throw EGenkaSyokyakuError("No transaction for the fixed-asset register");
    platform::OwnTransaction own(*count.Transaction());
    count.ExecQuery();
    const int32_t n = count.Eof() ? 0 : count.FieldByName(QStringLiteral("RECCNT")).AsInteger();
    count.Close();
    own.Commit();
    return n;
}

// ---------------------------------------------------------------------------
// Regime and rate tables

void TGenkaSyokyakuSisanCalc::SetSyokyakuSeido()
{
    TKoteiSisanCalcRec& r = FKoteiSisanCalcRec;
    const TDateTime d7 = D7();
    // Acquired on or after 1 April 2012. Teiritu250 moves the asset back to the 2007 rules, and
    // Teiritu200 on top of that returns it to the 2012 rules; Teiritu200 alone changes nothing
    // here.
    if (FACCINF.KIMATU >= d7 && r.SyutokuHizuke >= D12()) {
        r.Seido = ss240401;
        if (r.Teiritu250 == 1) {
            r.Seido = ss190401;
            if (r.Teiritu200 == 1)
                r.Seido = ss240401;
        }
    } else if (FACCINF.KIMATU >= d7 && r.SyutokuHizuke >= d7) {
        // Acquired from April 2007 to March 2012: the 2007 rules hold unless Teiritu200 moves the
        // asset to the 2012 table.
        r.Seido = r.Teiritu200 == 1 ? ss240401 : ss190401;
    } else {
        // This also covers any asset, whatever its acquisition date, when the fiscal year ends
        // before 1 April 2007.
        r.Seido = ssOld;
    }
    SetSyokyakuTable(r.Seido);
}

void TGenkaSyokyakuSisanCalc::SetSyokyakuTable(TKSSyokyakuSeido seido)
{
    // The old regime shares the table of the 2007 rules; GetTableRituOld then reads the Kyu
    // columns of its rows.
    FTable = seido == ss240401 ? &SyokyakuRituTable200 : &SyokyakuRituTable250;
}

const TSyokyakuRituRec& TGenkaSyokyakuSisanCalc::TableRow() const
{
    return rowOf(*FTable, FKoteiSisanCalcRec.TaiyoNensu);
}

// This is the full-year rate without any short-year conversion. CalcFutuuSyokyakuNew relies on
// that when it compares the yearly amount with the guarantee amount.
Currency TGenkaSyokyakuSisanCalc::GetTableRituNew() const
{
    switch (FKoteiSisanCalcRec.SyokyakuHouhou) {
    case SyokyakuTeigaku: return TableRow().TeigakuRitu.toCurrency();
    case SyokyakuTeiritu: return TableRow().TeirituRitu.toCurrency();
    default: return Currency();
    }
}

Currency TGenkaSyokyakuSisanCalc::GetTableRituOld() const
{
    switch (FKoteiSisanCalcRec.SyokyakuHouhou) {
    case SyokyakuTeigaku: return TableRow().KyuTeigakuRitu.toCurrency();
    case SyokyakuTeiritu: return TableRow().KyuTeirituRitu.toCurrency();
    default: return Currency();
    }
}

Currency TGenkaSyokyakuSisanCalc::GetTableKaiteiRitu() const
{
    if (FKoteiSisanCalcRec.SyokyakuHouhou == SyokyakuTeiritu)
        return TableRow().KaiteiRitu.toCurrency();
    return Currency();
}

// Copied as TRitu without going through Currency, so the guarantee rate keeps all its decimals.
void TGenkaSyokyakuSisanCalc::SetHosyouRitu()
{
    FKoteiSisanCalcRec.HosyouRitu = TableRow().HosyouRitu;
}

// ---------------------------------------------------------------------------
// Terms

int32_t TGenkaSyokyakuSisanCalc::MonthsOfYear() const
{
    // The result is used as a divisor, so a period without at least one month has to stop the
    // calculation here.
    const int32_t m = fnGetTukiNo(FACCINF.SIME, FACCINF.KISHU, FACCINF.KIMATU);
    if (m < 1)
        throw EGenkaSyokyakuError(
            QStringLiteral("会計期間の月数を求められません（期首 %1、期末 %2、締日 %3）")
                .arg(FACCINF.KISHU.toQDate().toString(QStringLiteral("yyyy/MM/dd")),
                     FACCINF.KIMATU.toQDate().toString(QStringLiteral("yyyy/MM/dd")))
                .arg(FACCINF.SIME)
                .toStdString());
    return m;
}

int32_t TGenkaSyokyakuSisanCalc::MonthsUsed() const
{
    // A period whose end lies before its start uses no month.
    const int32_t u = FKoteiSisanCalcRec.SyoukyakuKikanEndMnum - FKoteiSisanCalcRec.SyoukyakuKikanStartMnum + 1;
    // Both ends count: 0 to 11 is twelve months, and 0 to -1 is none. The upper bound keeps an
    // asset from using more months than the fiscal year has.
    return std::clamp(u, 0, MonthsOfYear());
}

// The amount still open for depreciation: the acquisition cost in the year of acquisition, the
// opening balance in later years. The caps in the calculations below are measured against it.
Currency TGenkaSyokyakuSisanCalc::ReferenceBookValue() const
{
    return FKoteiSisanCalcRec.KonkiFlg ? FKoteiSisanCalcRec.SyutokuKingaku : FKoteiSisanCalcRec.Kishumisyokyakugaku;
}

// Caps such as the whole book value or book value less one yen do not pass through roundYen, so
// the final amount is rounded once more here.
Currency TGenkaSyokyakuSisanCalc::RoundSyokyaku(Currency amount) const
{
    return fnRoundTax(FACCINF.SDAI_HASUU1, amount);
}

// Five percent of the cost, 50,000 for 1,000,000 yen, rounded by SDAI_HASUU2 and not by the code
// used for the depreciation amounts.
Currency TGenkaSyokyakuSisanCalc::GoPercent() const
{
    return roundYen(static_cast<i128>(FKoteiSisanCalcRec.SyutokuKingaku.raw()) * 5, 100, FACCINF.SDAI_HASUU2);
}

bool TGenkaSyokyakuSisanCalc::OldTeirituOver100(int32_t months) const
{
    const TKoteiSisanCalcRec& r = FKoteiSisanCalcRec;
    if (r.SyokyakuHouhou != SyokyakuTeiritu || months == 12)
        return false;
    // A life of 60 years in a six-month fiscal year converts to 60 x 12 / 6 = 120 years, which is
    // then compared with the longest life in the table.
    return floorDiv(static_cast<i128>(r.TaiyoNensu) * 12, months) > SyokyakuRituMaxNensu;
}

// ---------------------------------------------------------------------------
// Getters

Currency TGenkaSyokyakuSisanCalc::GetSyokyakuRitu()
{
    // The regime is settled first because it decides both the table and the column the rate comes
    // from.
    SetSyokyakuSeido();
    TKoteiSisanCalcRec& r = FKoteiSisanCalcRec;
    Currency rate = r.Seido == ssOld ? GetTableRituOld() : GetTableRituNew();
    r.KaiteiTaiyoYY100Over = false;
    if (isTeigakuOrTeiritu(r.SyokyakuHouhou)) {
        const int32_t m = MonthsOfYear();
        if (m != 12) {
            // These rates shrink with the year, for example 0.2 in a six-month year to 0.1. Old
            // declining balance cannot be scaled that way and looks up another life instead.
            if (r.Seido != ssOld || r.SyokyakuHouhou == SyokyakuTeigaku) {
                rate = kiriageRate(rate, m);
            } else {
                // Old declining balance: the rate of the life converted to the short year.
                i128 n = floorDiv(static_cast<i128>(r.TaiyoNensu) * 12, m);
                // A life of 10 years in a six-month year uses the row for 20. If the converted
                // life exceeds the table, the asset keeps its own life and full-year rate, and
                // CalcFutuuSyokyakuOld divides by 12 instead of the year's months to make up for
                // it.
                r.KaiteiTaiyoYY100Over = n > SyokyakuRituMaxNensu;
                if (r.KaiteiTaiyoYY100Over)
                    n = r.TaiyoNensu;
                // The value -1 makes rowOf return the zero row; this happens when the asset's own
                // life is already longer than the table.
                const int32_t life = n > SyokyakuRituMaxNensu ? -1 : static_cast<int32_t>(n);
                rate = rowOf(*FTable, life).KyuTeirituRitu.toCurrency();
            }
        }
    }
    // Stored as well as returned, since the depreciation formulas read the rate from the record.
    r.SyokyakuRitu = rate;
    return rate;
}

// Only declining balance under the newer regimes has a revised rate; otherwise it is zero. The
// record keeps the TRitu value, while the caller receives it rounded to Currency decimals.
Currency TGenkaSyokyakuSisanCalc::GetKaiteiSyokyakuRitu()
{
    SetSyokyakuSeido();
    TKoteiSisanCalcRec& r = FKoteiSisanCalcRec;
    TRitu rate;
    if (r.Seido != ssOld && r.SyokyakuHouhou == SyokyakuTeiritu) {
        rate = TableRow().KaiteiRitu;
        const int32_t m = MonthsOfYear();
        if (m != 12)
            rate = kiriageRate(rate, m);
    }
    r.KaiteiSyokyakuRitu = rate;
    return rate.toCurrency();
}

Currency TGenkaSyokyakuSisanCalc::GetKisoKingaku()
{
    SetSyokyakuSeido();
    TKoteiSisanCalcRec& r = FKoteiSisanCalcRec;
    Currency kiso;
    switch (r.SyokyakuHouhou) {
    case SyokyakuTeigaku:
        // Old straight-line depreciation works on 90 percent of the cost, so 1,000,000 yen gives a
        // base of 900,000; the newer regimes use the full cost.
        kiso = r.Seido == ssOld ? roundYen(static_cast<i128>(r.SyutokuKingaku.raw()) * 9, 10, 0) : r.SyutokuKingaku;
        break;
    case SyokyakuTeiritu:
        // Declining balance starts from the opening balance. For an asset acquired in the year,
        // GetSyokyakuSisan has put the acquisition cost there.
        kiso = r.Kishumisyokyakugaku;
        break;
    case SyokyakuKintou:
    case SyokyakuIkkatu:
    case SyokyakuSyogaku:
        kiso = r.SyutokuKingaku;
        break;
    case SyokyakuLease:
        // The guaranteed residual value is not depreciated, and a residual above the cost gives a
        // base of zero, not a negative one.
        kiso = std::max(r.SyutokuKingaku - r.ZankaHosyougaku, Currency());
        break;
    default:
        break;
    }
    r.KisoKingaku = kiso;
    return kiso;
}

Currency TGenkaSyokyakuSisanCalc::GetSyokyakuHosyougaku()
{
    SetSyokyakuSeido();
    TKoteiSisanCalcRec& r = FKoteiSisanCalcRec;
    r.SyokyakuHosyougaku = Currency();
    if (r.SyokyakuHouhou == SyokyakuTeiritu && r.Seido != ssOld) {
        SetHosyouRitu();
        // DATATYPE 2 rounds by the configured code; other data types truncate.
        const int32_t mode = FACCINF.DATATYPE == 2 ? FACCINF.SDAI_HASUU1 : 0;
        r.SyokyakuHosyougaku =
            roundYen(static_cast<i128>(r.SyutokuKingaku.raw()) * r.HosyouRitu.raw(), RituScale, mode);
        // With Teiritu200 the adjusted acquisition cost takes the place of the original cost, so
        // the first result is replaced.
        if (r.Teiritu200 == 1)
            r.SyokyakuHosyougaku = roundYen(
                static_cast<i128>(r.SyutokukagakuChosei.raw()) * TableRow().HosyouRitu.raw(), RituScale, mode);
    }
    return r.SyokyakuHosyougaku;
}

// Besides the amount, the calculation may set HosyouGakuUnder, KaiseiSyokyakuZumi and
// KaiteiSyutokuKagaku in the record. GetSisanState calls it for those marks, so it is more than a
// plain read.
Currency TGenkaSyokyakuSisanCalc::GetFutuuSyokyaku()
{
    SetSyokyakuSeido();
    FKoteiSisanCalcRec.FutuuSyokyakugaku =
        FKoteiSisanCalcRec.Seido == ssOld ? CalcFutuuSyokyakuOld() : CalcFutuuSyokyakuNew();
    return FKoteiSisanCalcRec.FutuuSyokyakugaku;
}

Currency TGenkaSyokyakuSisanCalc::CalcFutuuSyokyakuNew()
{
    TKoteiSisanCalcRec& r = FKoteiSisanCalcRec;
    const Currency b = ReferenceBookValue();
    const int32_t mode = FACCINF.SDAI_HASUU1;
    Currency a;
    switch (r.SyokyakuHouhou) {
    case SyokyakuTeigaku:
    case SyokyakuTeiritu: {
        // Without a rate nothing is depreciated, and the guarantee check below is skipped too.
        if (r.SyokyakuRitu.isZero())
            return Currency();
        const int32_t m = MonthsOfYear();
        const int32_t u = MonthsUsed();
        // Kiso x r x U / M; Kiso and r are both in 1/10,000 units.
        a = roundYen(static_cast<i128>(r.KisoKingaku.raw()) * r.SyokyakuRitu.raw() * u,
                     static_cast<i128>(CurrencyScale) * m, mode);
        if (r.SyokyakuHouhou == SyokyakuTeiritu) {
            // The amount before adjustment: base x the table rate of the life, exact.
            const i128 p = static_cast<i128>(r.KisoKingaku.raw()) * GetTableRituNew().raw();
            SetHosyouRitu();
            const Currency h = GetSyokyakuHosyougaku();
            // Both sides are brought to the same scale: p is a product of two raw values, h only
            // one, hence the extra factor. The test uses the full-year amount before rounding, so
            // the number of months used does not influence it.
            if (static_cast<i128>(h.raw()) * CurrencyScale > p) {
                // The first year below the guarantee fixes the current book value as the new base.
                // A value already in the record is kept, so the following years depreciate equal
                // amounts from an unchanged base.
                if (r.KaiteiSyutokuKagaku.isZero())
                    r.KaiteiSyutokuKagaku = b;
                r.HosyouGakuUnder = true;
                const Currency kaitei = GetKaiteiSyokyakuRitu();
                a = roundYen(static_cast<i128>(r.KaiteiSyutokuKagaku.raw()) * kaitei.raw() * u,
                             static_cast<i128>(CurrencyScale) * m, mode);
            } else {
                // While the yearly amount still reaches the guarantee there is no revised base, so
                // a value left in the record is cleared.
                r.KaiteiSyutokuKagaku = Currency();
            }
        }
        // One yen always stays on the books for these two methods: with a book value of 100,000
        // and a computed 120,000 the result is 99,999.
        if (b <= OneYen)
            a = Currency();
        else if (a >= b)
            a = b - OneYen;
        break;
    }
    case SyokyakuKintou:
        // The life counts in years here, hence the factor 12: 300,000 yen over 3 years with 12
        // months used gives 100,000. This method may go down to zero.
        if (r.TaiyoNensu <= 0) {
            a = Currency();
        } else {
            a = roundYen(static_cast<i128>(r.KisoKingaku.raw()) * MonthsUsed(), static_cast<i128>(r.TaiyoNensu) * 12, mode);
            if (a > b)
                a = b;
        }
        break;
    case SyokyakuIkkatu: {
        // A third is taken per full year, whatever month the asset was acquired in. DATATYPE 2
        // uses twelve months even when the fiscal year is shorter.
        const int32_t n = FACCINF.DATATYPE == 2 ? 12 : MonthsOfYear();
        a = n <= 0 ? Currency() : roundYen(static_cast<i128>(r.KisoKingaku.raw()) * n, 36, mode);
        // Clears the remainder left by rounding. For 100,000 yen two years take 33,333 each; in
        // the third, 33,334 - 33,333 leaves 1, so the whole 33,334 is taken.
        if (b - a < Currency::fromInt(3))
            a = b;
        break;
    }
    case SyokyakuSyogaku:
        // The whole cost is expensed in the year of acquisition and nothing afterwards.
        a = r.KonkiFlg ? r.SyutokuKingaku : Currency();
        break;
    case SyokyakuLease: {
        Currency monthly;
        // For leases TaiyoNensu is divided into months without a factor of 12, so it holds the
        // lease term in months.
        if (r.TaiyoNensu > 0) {
            // Kiso x (M / period) x (U / M) is Kiso x U / period.
            monthly = roundYen(r.KisoKingaku.raw(), r.TaiyoNensu, mode);
            a = roundYen(static_cast<i128>(r.KisoKingaku.raw()) * MonthsUsed(), r.TaiyoNensu, mode);
        }
        // A rest smaller than one monthly amount is taken along. With 10,000 a month, a book value
        // of 125,000 and twelve months used, 5,000 would remain, so the amount becomes 125,000.
        if (monthly > b - a)
            a = b;
        break;
    }
    default:
        return Currency();
    }
    return RoundSyokyaku(a);
}

Currency TGenkaSyokyakuSisanCalc::CalcFutuuSyokyakuOld()
{
    TKoteiSisanCalcRec& r = FKoteiSisanCalcRec;
    // Only straight-line and declining balance differ under the old regime; the other methods
    // share one calculation.
    if (!isTeigakuOrTeiritu(r.SyokyakuHouhou))
        return CalcFutuuSyokyakuNew();

    const Currency b = ReferenceBookValue();
    const int32_t mode = FACCINF.SDAI_HASUU1;
    const Currency l5 = GoPercent();
    const int32_t m = MonthsOfYear();
    r.KaiteiTaiyoYY100Over = OldTeirituOver100(m);
    // The rate is a full-year rate when the converted life ran past the table, so the months used
    // are then set against 12. Otherwise the rate already belongs to the short year.
    const int32_t den = r.KaiteiTaiyoYY100Over ? 12 : m;
    if (r.SyokyakuRitu.isZero())
        return Currency();
    const int32_t u = MonthsUsed();
    Currency a = roundYen(static_cast<i128>(r.KisoKingaku.raw()) * r.SyokyakuRitu.raw() * u,
                          static_cast<i128>(CurrencyScale) * den, mode);
    // For a cost of 1,000,000 the limit is 50,000. With a book value of 60,000 and a computed
    // 20,000 only 10,000 may be taken.
    if (b > l5) {
        // Depreciation stops at the five-percent limit.
        if (b - a < l5)
            a = b - l5;
    } else {
        const TDateTime d7 = D7();
        // Below the limit, depreciation goes on only in fiscal years that start on or after 1
        // April 2007; earlier years take nothing.
        if (FACCINF.KISHU < d7 || FACCINF.KIMATU < d7) {
            a = Currency();
        } else {
            // Five-year equal depreciation of the remainder down to one yen.
            r.KaiseiSyokyakuZumi = true;
            // The mark set above is read later: GetSisanState turns it into state 6, and
            // GetSyokyakuGokei then lets the total go down to one yen.
            if (b <= OneYen) {
                a = Currency();
            } else {
                const int32_t mode60 = AccInf.DATATYPE == 2 ? FACCINF.SDAI_HASUU1 : 0;
                // For a limit of 50,000 and twelve months this is 49,999 x 12 / 60 = 9,999.8,
                // truncated to 9,999. Five such years leave 5 yen, and in the sixth the cap below
                // takes 4 of them.
                a = roundYen(static_cast<i128>((l5 - OneYen).raw()) * u, 60, mode60);
                if (a >= b)
                    a = b - OneYen;
            }
        }
    }
    return RoundSyokyaku(a);
}

int32_t TGenkaSyokyakuSisanCalc::GetSisanState()
{
    SetSyokyakuSeido();
    TKoteiSisanCalcRec& r = FKoteiSisanCalcRec;
    r.JyokyoKbn = 0;
    const TDateTime d7 = D7();
    // The balance at which an asset counts as fully depreciated: one yen once the newer rules
    // reach it through its acquisition date or the fiscal start, otherwise five percent of the
    // cost.
    const Currency limit =
        (FACCINF.KIMATU >= d7 && (r.SyutokuHizuke >= d7 || FACCINF.KISHU >= d7)) ? OneYen : GoPercent();
    // A method code outside the known range has no state and stays at 0.
    if (r.SyokyakuHouhou < SyokyakuTeigaku || r.SyokyakuHouhou > SyokyakuLease)
        return 0;

    int32_t state = 0;
    Currency b;
    if (FACCINF.KISHU <= r.SyutokuHizuke && r.SyutokuHizuke <= FACCINF.KIMATU) {
        b = r.SyutokuKingaku;
    } else if (r.SyutokuHizuke > FACCINF.KIMATU) {
        b = r.Kishumisyokyakugaku;
    } else {
        // An asset from an earlier year has its depreciation calculated again, because that sets
        // the marks for states 5 and 6. This overwrites FutuuSyokyakugaku, so a caller holding an
        // entered amount must put it back.
        state = 1;
        b = r.Kishumisyokyakugaku;
        r.FutuuSyokyakugaku = GetFutuuSyokyaku();
        if (r.HosyouGakuUnder)
            state = 5;
        if (r.KaiseiSyokyakuZumi)
            state = 6;
    }

    // A disposal outranks whatever was found so far, but it is tested after the recalculation, so
    // the record has been updated by then.
    if (r.JyokyakuBaikyakuKbn == 1 || r.JyokyakuBaikyakuKbn == 2) {
        r.JyokyoKbn = r.JyokyakuBaikyakuKbn == 1 ? 3 : 4;
        return r.JyokyoKbn;
    }

    if (isTeigakuOrTeiritu(r.SyokyakuHouhou)) {
        // While the closing balance is still above the limit the asset is in normal depreciation,
        // and the opening balance need not be looked at.
        if (state == 1 && r.Kimatumisyoukyakugaku > limit) {
            r.JyokyoKbn = 1;
            return 1;
        }
        if (b <= limit)
            state = 2;
    } else if ((state != 1 || r.Kimatumisyoukyakugaku < Currency()) && b.isZero()) {
        state = 2;
    }
    // A low-value asset is finished after its year of acquisition, whatever balance the record
    // shows.
    if (r.SyokyakuHouhou == SyokyakuSyogaku && !r.KonkiFlg)
        state = 2;
    r.JyokyoKbn = state;
    return state;
}

Currency TGenkaSyokyakuSisanCalc::GetSyokyakuGokei()
{
    // Needs the ordinary and the additional depreciation in the record. The regime is settled only
    // when there is an amount to limit.
    TKoteiSisanCalcRec& r = FKoteiSisanCalcRec;
    r.SyokyakugakuGokei = Currency();
    Currency t = r.FutuuSyokyakugaku + r.WarimasiSyokyakugaku;
    if (t.isZero())
        return t;
    SetSyokyakuSeido();
    const Currency b = ReferenceBookValue();
    Currency cap = b;
    if (isTeigakuOrTeiritu(r.SyokyakuHouhou)) {
        // The floor follows the regime: one yen under the newer rules or during the five-year
        // depreciation, otherwise five percent of the cost. With a cost of 1,000,000 and a book
        // value of 300,000 the latter allows at most 250,000.
        if (r.Seido != ssOld || r.KaiseiSyokyakuZumi)
            cap = b - OneYen;
        else
            cap = b - roundYen(static_cast<i128>(r.SyutokuKingaku.raw()) * 5, 100, 0);
    }
    if (t > cap)
        t = cap;
    r.SyokyakugakuGokei = t;
    return t;
}

int32_t TGenkaSyokyakuSisanCalc::GetSyokyakuEndMNum()
{
    SetSyokyakuSeido();
    const TKoteiSisanCalcRec& r = FKoteiSisanCalcRec;
    // Only a lease that has not been disposed of gets a computed last month; for the rest the
    // stored one is returned.
    if (r.SyokyakuHouhou != SyokyakuLease || r.JyokyakuBaikyakuKbn != 0)
        return r.SyoukyakuKikanEndMnum;
    const int32_t n = std::max(r.TaiyoNensu, 1);
    const Currency monthly = roundYen(r.KisoKingaku.raw(), n, FACCINF.SDAI_HASUU1);
    i128 g = 0;
    // A book value of 25,000 at 10,000 a month needs three months, so the last one lies two after
    // the start. A monthly amount of zero leaves the end at the start month.
    if (monthly > Currency())
        g = ceilDiv(ReferenceBookValue().raw(), monthly.raw()) - 1;
    // Month numbers run from 0, so 11 is the last month of a full year. The 128-bit sum and the
    // lower bound keep the conversion to 32 bits within range.
    const i128 end = std::min<i128>(static_cast<i128>(r.SyoukyakuKikanStartMnum) + g, 11);
    return static_cast<int32_t>(std::max<i128>(end, INT32_MIN));
}

// ---------------------------------------------------------------------------
// One asset from the register

int32_t TGenkaSyokyakuSisanCalc::GetSyokyakuSisan(int32_t rec, TKoteiSisanCalcRec& sisanRec)
{
    // Both records are cleared first, so a number that matches no row hands back an initial
    // record; the return value is 1 in that case too.
    InitSyokyakuInfo(sisanRec);
    InitSyokyakuInfo(FKoteiSisanCalcRec);
    if (!FIBSisan->Transaction())
        throw EGenkaSyokyakuError("No transaction for the fixed-asset register");

    platform::OwnTransaction own(*FIBSisan->Transaction());
    FIBSisan->ParamByName(QStringLiteral("REC")).SetAsInteger(rec);
    FIBSisan->ExecQuery();
    TKoteiSisanCalcRec& r = FKoteiSisanCalcRec;
    auto field = [this](const char* name) -> TIBXSQLVAR& { return FIBSisan->FieldByName(QLatin1String(name)); };

    while (!FIBSisan->Eof()) {
        // 1. Acquisition date and the in-year flag.
        TDateTime d = field("SYUTODATE").AsDateTime();
        // An asset not owned in this year is listed as acquired at the
        // fiscal start, but nothing of it is depreciated.
        const bool notYetOwned = AcquiredAfterTheYear(d);
        if (notYetOwned) {
            qCInfo(lcGenkaSyokyaku).noquote()
                << QStringLiteral("fixed asset %1 was acquired on %2, after the fiscal end %3: no depreciation in this year")
                       .arg(rec)
                       .arg(d.toQDate().toString(Qt::ISODate), FACCINF.KIMATU.toQDate().toString(Qt::ISODate));
            d = FACCINF.KISHU;
        }
        // Computed from the possibly replaced date, so an asset not yet owned counts as acquired
        // in the year and its opening balance becomes the cost.
        const bool k = FACCINF.KISHU <= d && d <= FACCINF.KIMATU;
        // 2. Disposal date within the fiscal year.
        const int32_t jyobai = field("JYOBAI").AsInteger();
        TDateTime g;
        if (jyobai != 0) {
            g = field("GENSYODATE").AsDateTime();
            // A disposal dated outside the fiscal year is moved to the fiscal end. Without a
            // disposal the date stays at its default.
            if (g < FACCINF.KISHU || g > FACCINF.KIMATU)
                g = FACCINF.KIMATU;
        }
        const int32_t houhou = field("GSHOUHOU").AsInteger();
        const int32_t taiyo = field("TAIYOUYY").AsInteger();
        const Currency syutokin = field("SYUTOKIN").AsCurrency();
        const Currency kishumi = k ? syutokin : field("KISYUMISYOUKIN").AsCurrency();
        const int32_t kikanStr = field("SYOUKIKANSTR").AsInteger();
        const int32_t kikanEnd = field("SYOUKIKANEND").AsInteger();
        const bool futuuEntered = field("ISINPFUTUSYOUKIN").AsInteger() != 0;
        const Currency futuu = field("FUTUSYOUKIN").AsCurrency();

        // The three helpers are called again before each calculated step, since the step before
        // may have been skipped for an entered value and left the fields unset.
        auto setDates = [&] {
            r.KonkiFlg = k;
            r.SyutokuHizuke = d;
            r.SyokyakuHouhou = houhou;
        };
        auto setDisposal = [&] {
            r.JyokyakuBaikyakuKbn = jyobai;
            r.GensyoHizuke = g;
        };
        auto setAmounts = [&] {
            r.SyutokuKingaku = syutokin;
            r.Kishumisyokyakugaku = kishumi;
        };

        // 3. Transitional-measure fields.
        r.Teiritu250 = field("TEIRITU250").AsInteger();
        // The transitional flags have to be in the record before the first getter runs, because
        // each regime decision reads them.
        r.Teiritu200 = field("TEIRITU200").AsInteger();
        r.SyutokukagakuChosei = field("SYUTOKUKAGAKUCHOSEI").AsCurrency();
        r.TaiyoNensu200 = field("TAIYONENSU200").AsInteger();
        // 4. Rate, as entered or from the tables.
        if (field("ISINPSYOURITU").AsInteger() != 0) {
            // An entered rate is used as it stands, without conversion for a short fiscal year.
            r.SyokyakuRitu = field("SYOURITU").AsCurrency();
        } else {
            setDates();
            r.TaiyoNensu = taiyo;
            setDisposal();
            r.SyokyakuRitu = GetSyokyakuRitu();
        }
        // 5. Base amount.
        if (field("ISINPKISOKIN").AsInteger() != 0) {
            r.KisoKingaku = field("KISOKIN").AsCurrency();
        } else {
            setDates();
            setAmounts();
            // Must precede GetKisoKingaku, which subtracts it from the cost of a lease.
            r.ZankaHosyougaku = field("ZANKAHOSYOUGAKU").AsCurrency();
            setDisposal();
            r.KisoKingaku = GetKisoKingaku();
        }
        // 6. Ordinary depreciation.
        if (futuuEntered) {
            r.SyoukyakuKikanStartMnum = kikanStr;
            r.SyoukyakuKikanEndMnum = kikanEnd;
            r.FutuuSyokyakugaku = futuu;
        } else {
            setDates();
            setAmounts();
            r.TaiyoNensu = taiyo;
            setDisposal();
            r.SyoukyakuKikanStartMnum = kikanStr;
            r.SyoukyakuKikanEndMnum = kikanEnd;
            r.FutuuSyokyakugaku = GetFutuuSyokyaku();
        }
        // 7. Guarantee amount and rate.
        GetSyokyakuHosyougaku();
        // 8. Revised acquisition value.
        r.KaiteiSyutokuKagaku = field("ISINPKAITEISYUTOKUKAGAKU").AsInteger() != 0
                                    ? field("KAITEISYUTOKUKAGAKU_INPUT").AsCurrency()
                                    : field("KAITEISYUTOKUKAGAKU").AsCurrency();
        // 9. The register's totals.
        setDates();
        setAmounts();
        // These totals come from the register and are not recalculated; GetSisanState needs the
        // closing balance to tell whether the asset is still being depreciated.
        r.WarimasiSyokyakugaku = field("WARISYOUKIN").AsCurrency();
        r.SyokyakugakuGokei = field("SYOUKINKEI").AsCurrency();
        r.Kimatumisyoukyakugaku = field("MATUMISYOUKIN").AsCurrency();
        setDisposal();
        // 10., 11. State and revised rate.
        r.JyokyoKbn = GetSisanState();
        // The return value is not needed, as the rate is left in the record.
        GetKaiteiSyokyakuRitu();
        // 12. The state may have recomputed what the user entered.
        if (futuuEntered) {
            r.SyoukyakuKikanStartMnum = kikanStr;
            r.SyoukyakuKikanEndMnum = kikanEnd;
            r.FutuuSyokyakugaku = futuu;
        }
        // 13., 14. Business share and the part taken into expenses.
        r.JigyouWariai = field("JIGYOUWARIAI").AsCurrency();
        // The share is a percentage: 80 percent of a total of 100,000 gives 80,000. Dividing by
        // 100 and by the Currency scale brings the product of two raw values back to Currency
        // units.
        r.KeihiSannyugaku = roundYen(static_cast<i128>(r.JigyouWariai.raw()) * r.SyokyakugakuGokei.raw(),
                                     static_cast<i128>(100) * CurrencyScale, AccInf.SDAI_HASUU3);
        // Done after every other step, so no getter can fill the amounts again. Months 0 to -1
        // count as none, and the closing balance equals the opening one.
        if (notYetOwned) {
            r.FutuuSyokyakugaku = Currency();
            r.WarimasiSyokyakugaku = Currency();
            r.SyokyakugakuGokei = Currency();
            r.KeihiSannyugaku = Currency();
            r.SyoukyakuKikanStartMnum = 0;
            r.SyoukyakuKikanEndMnum = -1;
            r.Kimatumisyoukyakugaku = r.Kishumisyokyakugaku;
        }
        FIBSisan->Next();
    }
    FIBSisan->Close();
    own.Commit();
    // The caller gets a copy, while the object keeps the same asset loaded for further getter
    // calls.
    sisanRec = FKoteiSisanCalcRec;
    return 1;
}
