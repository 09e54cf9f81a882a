// The depreciation schedule of the statements as a DATA tree of its own: one
// SISAN row per fixed asset of the statements reader's full list (lump-sum
// rows left out), then one summary row for the small-amount assets acquired in
// the year. The income-tax export does not write it.
//
// Schedule rows are numbered by their own counter: a lump-sum row anywhere in
// the list is passed over without leaving a gap or shifting another asset
// onto the summary row.

#include "wizard/st14.h"

#include "common/uAccDateCmp.h"
#include "common/uAccFunction.h"

#include <stdexcept>

// Turns the fixed-asset records of the chosen statements reader into schedule rows and writes them
// as XML. fnSyotokuzeiGenkaXmlDataNodeSakusei drives the run: pcGenkaSyokyakuValueSet fills
// GenkaSyokyaku_VALUE, then each row becomes a SISAN element with one leaf per entry of this
// table, in table order. The two list getters pick the reader by DataKUB2, and the row builders in
// the unnamed namespace turn records into text. Products of money are rounded on integers by
// AccInf.SDAI_HASUU1, so AccInf must be set before the rows are built.
const std::array<TST14_G_ITEM2Field, 26> ST14_G_ITEM2Fields = {{
    {"SISANMEI", &TST14_G_ITEM2::SISANMEI},
    {"SUURYO", &TST14_G_ITEM2::SUURYO},
    {"SUURYOTANI", &TST14_G_ITEM2::SUURYOTANI},
    {"SYUTOKUNENGETU_GENGO", &TST14_G_ITEM2::SYUTOKUNENGETU_GENGO},
    {"SYUTOKUNENGETU_NEN", &TST14_G_ITEM2::SYUTOKUNENGETU_NEN},
    {"SYUTOKUNENGETU_TUKI", &TST14_G_ITEM2::SYUTOKUNENGETU_TUKI},
    {"SYUTOKUKINGAKU", &TST14_G_ITEM2::SYUTOKUKINGAKU},
    {"SYOUKYAKUHOSYOUGAKU", &TST14_G_ITEM2::SYOUKYAKUHOSYOUGAKU},
    {"KISYUTYOUBOKAKAKU", &TST14_G_ITEM2::KISYUTYOUBOKAKAKU},
    {"SYOUKYAKUKISOKINGAKU", &TST14_G_ITEM2::SYOUKYAKUKISOKINGAKU},
    {"SYOUKYAKUHOUHOU", &TST14_G_ITEM2::SYOUKYAKUHOUHOU},
    {"SYOUKYAKUMEI", &TST14_G_ITEM2::SYOUKYAKUMEI},
    {"KEIKASOTI", &TST14_G_ITEM2::KEIKASOTI},
    {"TAIYOUNENSU", &TST14_G_ITEM2::TAIYOUNENSU},
    {"SYOUKYAKURITU", &TST14_G_ITEM2::SYOUKYAKURITU},
    {"KAITEISYOUKYAKURITU", &TST14_G_ITEM2::KAITEISYOUKYAKURITU},
    {"KAITEISYUTOKUKAGAKU", &TST14_G_ITEM2::KAITEISYUTOKUKAGAKU},
    {"SYOUKYAKUKIKAN", &TST14_G_ITEM2::SYOUKYAKUKIKAN},
    {"CHOUSEIMAESYOUKYAKUGAKU", &TST14_G_ITEM2::CHOUSEIMAESYOUKYAKUGAKU},
    {"FUTUUSYOUKYAKUHI", &TST14_G_ITEM2::FUTUUSYOUKYAKUHI},
    {"WARIMASISYOUKYAKUHI", &TST14_G_ITEM2::WARIMASISYOUKYAKUHI},
    {"JIGYOUSENYUWARIAI", &TST14_G_ITEM2::JIGYOUSENYUWARIAI},
    {"HITUYOUKEIHISANNYUUGAKU", &TST14_G_ITEM2::HITUYOUKEIHISANNYUUGAKU},
    {"MISYOUKYAKUZANDAKA", &TST14_G_ITEM2::MISYOUKYAKUZANDAKA},
    {"TEKIYOU_JYOUDAN", &TST14_G_ITEM2::TEKIYOU_JYOUDAN},
    {"TEKIYOU_GEDAN", &TST14_G_ITEM2::TEKIYOU_GEDAN},
}};

namespace {

using i128 = __int128;

// These are the codes read from the records; the codes written to SYOUKYAKUHOUHOU are others, for
// example 1 is written as 2 and 2 as 1. Records with MethodSyogaku are filtered out before
// fnGenkaSyokyakuItem is called.
constexpr int32_t MethodTeigaku = 1;
constexpr int32_t MethodTeiritu = 2;
constexpr int32_t MethodKintou = 3;
constexpr int32_t MethodIkkatu = 4;
constexpr int32_t MethodSyogaku = 5;
constexpr int32_t MethodLease = 6;

// An amount in whole units with zero written as "0" (the format "0").
QString fnZeroStr(Currency value)
{
    return QString::number(value.toInt(platform::RoundMode::HalfUp));
}

// A Currency value with `decimals` decimals (half away from zero), right-
// aligned to at least `width` characters with leading blanks (printf "%w.df").
QString fnFixedStr(Currency value, int decimals, int width)
{
    int64_t unit = 1;
    for (int i = 0; i < decimals; ++i)
        unit *= 10;
    // Dividing the raw value by Scale / unit leaves the number counted in its last decimal: 12.5
    // with one decimal becomes 125. The unit must not exceed Currency::Scale, or this divisor
    // becomes zero.
    const int64_t scaled = value.rounded(platform::RoundMode::HalfUp, decimals).raw() / (Currency::Scale / unit);
    // The magnitude is taken in unsigned arithmetic, because negating the smallest int64_t would
    // overflow. The sign is kept apart so that -0.5 does not lose it when its whole part is 0.
    const uint64_t a = scaled < 0 ? 0ULL - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
    QString text = (scaled < 0 ? QStringLiteral("-") : QString()) + QString::number(a / static_cast<uint64_t>(unit));
    if (decimals > 0)
        text += u'.' + QStringLiteral("%1").arg(static_cast<qulonglong>(a % static_cast<uint64_t>(unit)), decimals, 10,
                                               QChar(u'0'));
    return text.rightJustified(width, u' ');
}

// A rate through the format "0.000", fitted to 5 code points.
QString fnRituStr(Currency rate)
{
    return fnLeftStr(fnFixedStr(rate, 3, 0), 5, false);
}

// A rate or share held as a double that came from a four-decimal value: back
// to that exact value, so no product of money passes through binary floating
// point.
Currency fnExact(double value)
{
    return Currency::fromDouble(value);
}

// numerator / denominator rounded to whole units by the data set's rounding
// code (0 truncate, 2 away from zero when anything is cut off, other half
// away from zero), exactly.
Currency fnRoundQuotient(i128 numerator, i128 denominator, int32_t mode)
{
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    // Rounding works on magnitudes, so 2.5 and -2.5 become 3 and -3 in the half mode. Both callers
    // pass a fixed positive denominator, so it cannot be zero.
    const bool negative = numerator < 0;
    const i128 n = negative ? -numerator : numerator;
    i128 q = n / denominator;
    const i128 rest = n % denominator;
    // 10 / 4 gives q = 2 with rest 2: mode 0 keeps 2, the others give 3. 9 / 4 has rest 1, so mode
    // 2 still gives 3 while the half mode stays at 2.
    if (rest != 0) {
        if (mode == 2)
            ++q;
        else if (mode != 0 && rest * 2 >= denominator)
            ++q;
    }
    // Currency::fromInt has to hold the whole number times Scale in 64 bits, so a larger quotient
    // ends the building of the schedule with an exception.
    if (q > static_cast<i128>(INT64_MAX / Currency::Scale))
        throw std::overflow_error("depreciation amount out of range");
    return Currency::fromInt(static_cast<int64_t>(negative ? -q : q));
}

// amount x rate, both four-decimal values, rounded to whole units by mode.
Currency fnRoundProduct(Currency amount, Currency rate, int32_t mode)
{
    // Each raw value carries one factor Scale, so the product carries two and is divided by both:
    // 100000 x 0.167 is 1000000000 x 1670 in raw values, and dividing by 100000000 gives 16700.
    // The product of two raw values can exceed 64 bits, hence i128.
    return fnRoundQuotient(static_cast<i128>(amount.raw()) * rate.raw(),
                           static_cast<i128>(Currency::Scale) * Currency::Scale, mode);
}

// cost x share / 100 (share in percent), rounded to whole units by mode.
Currency fnRoundShare(Currency cost, Currency share, int32_t mode)
{
    // The further factor 100 removes the percent: 150001 at 50 percent is 75000.5, which mode 0
    // turns into 75000 and the other modes into 75001.
    return fnRoundQuotient(static_cast<i128>(cost.raw()) * share.raw(),
                           static_cast<i128>(Currency::Scale) * Currency::Scale * 100, mode);
}

// Fills the row in stages: the common fields, the codes of the depreciation method, then the
// special cases of MethodTeiritu, which overwrite what earlier stages set. The order of the stages
// therefore matters. Fields that no stage sets stay empty strings.
TST14_G_ITEM2 fnGenkaSyokyakuItem(const TGenkaSyokyakuRec& g)
{
    // Checked first, since the era date below needs it. A single asset without an acquisition date
    // stops the whole schedule, and the message names that asset.
    if (g.SyutokuHizuke.isNull())
        throw EDataExportError(GenkaSyokyakuDateErrorMessage, QStringLiteral("資産名:%1").arg(g.Meisyo),
                               kGenkaSyokyakuDateErrorCode);
    TST14_G_ITEM2 v;
    v.SISANMEI = g.Meisyo;
    v.SUURYO = g.Suryo > 0 ? fnMensekiStr(fnExact(g.Suryo)) : QString();
    const TWarekiRec w = DateToWareki(g.SyutokuHizuke);
    v.SYUTOKUNENGETU_GENGO = w.Gengo;
    v.SYUTOKUNENGETU_NEN = QString::number(w.ee);
    v.SYUTOKUNENGETU_TUKI = QString::number(w.mm);
    v.SYUTOKUKINGAKU = fnZeroStr(g.Syutokugaku);
    v.KISYUTYOUBOKAKAKU = fnZeroStr(g.Kisyumisyokyakugaku);
    v.SYOUKYAKUKISOKINGAKU = fnZeroStr(g.KisoKingaku);

    const Currency ritu = fnExact(g.SyokyakuRitu);
    const QString rituText = fnRituStr(ritu);
    const Currency hundred = Currency::fromInt(100);
    switch (g.SyokyakuHouhou) {
    case MethodTeigaku:
        v.SYOUKYAKUHOUHOU = QStringLiteral("2");
        v.SYOUKYAKURITU = QStringLiteral("9.999");
        break;
    case MethodTeiritu:
        v.SYOUKYAKUHOUHOU = QStringLiteral("1");
        v.SYOUKYAKURITU = QStringLiteral("9.999");
        v.KAITEISYOUKYAKURITU = QStringLiteral("9.999");
        break;
    case MethodKintou:
        v.SYOUKYAKUHOUHOU = QStringLiteral("4");
        // Rates of 100 and above are all written as the fixed text 100.0; through fnFixedStr, 100
        // would become 100.000, seven characters for a field of five.
        v.SYOUKYAKURITU = ritu < hundred ? rituText : QStringLiteral("100.0");
        break;
    case MethodIkkatu:
        v.SYOUKYAKUHOUHOU = QStringLiteral("3");
        v.SYOUKYAKURITU = QStringLiteral("1/3");
        break;
    case MethodLease:
        v.SYOUKYAKUHOUHOU = QStringLiteral("6");
        v.SYOUKYAKUMEI = QStringLiteral("リース");
        v.SYOUKYAKURITU = ritu < hundred ? rituText : QStringLiteral("100.0");
        break;
    default:
        break;
    }
    v.TAIYOUNENSU = g.Nensu > 0 ? QString::number(g.Nensu) : QString();
    v.SYOUKYAKUKIKAN = g.SyokyakuKikan > 0 ? QString::number(g.SyokyakuKikan) : QString();
    v.FUTUUSYOUKYAKUHI = fnZeroStr(g.FutuSyokyakuhi);
    v.WARIMASISYOUKYAKUHI = fnZeroStr(g.WarimasiSyokyakuhi);
    v.JIGYOUSENYUWARIAI = g.SenyuWariai > 0 ? fnFixedStr(fnExact(g.SenyuWariai), 1, 3) : QString();
    v.HITUYOUKEIHISANNYUUGAKU = fnZeroStr(g.KeihiSannyugaku);
    v.MISYOUKYAKUZANDAKA = fnZeroStr(g.Kimatumisyokyakugaku);
    v.TEKIYOU_JYOUDAN = g.Tekiyo;

    // Must follow the switch, because it replaces the method code 1 and the rate texts 9.999 set
    // there. If both flags are set, Teiritu200 wins.
    if (g.SyokyakuHouhou == MethodTeiritu && g.Teiritu200 == 1) {
        v.SYOUKYAKUHOUHOU = QStringLiteral("6");
        v.SYOUKYAKUMEI = QStringLiteral("定率");
        v.SYOUKYAKURITU = rituText;
        v.KAITEISYOUKYAKURITU = fnRituStr(g.KaiteiSyokyakuRitu);
        v.TEKIYOU_JYOUDAN = QStringLiteral("200%定率法");
        v.TEKIYOU_GEDAN = g.Tekiyo;
    } else if (g.SyokyakuHouhou == MethodTeiritu && g.Teiritu250 == 1) {
        v.KEIKASOTI = QStringLiteral("1");
        v.TEKIYOU_JYOUDAN = QStringLiteral("250%定率法");
        v.TEKIYOU_GEDAN = g.Tekiyo;
    }

    if (g.SyokyakuHouhou == MethodTeiritu && g.SyokyakuHosyougaku > Currency()) {
        // The depreciation before the guarantee check: base x rate, rounded
        // as the data set rounds depreciation.
        const Currency chouseimae = fnRoundProduct(g.KisoKingaku, ritu, AccInf.SDAI_HASUU1);
        v.SYOUKYAKUHOSYOUGAKU = fnKingakuStr(g.SyokyakuHosyougaku);
        v.KAITEISYUTOKUKAGAKU = fnZeroStr(g.KaiteiSyutokukagaku);
        v.CHOUSEIMAESYOUKYAKUGAKU = fnZeroStr(chouseimae);
        // With a base of 300000 and a rate of 0.2 the computed amount is 60000; a guarantee of
        // 65000 is higher, so this label replaces a 200% or 250% label from above. At exactly
        // 60000 the earlier text stays.
        if (g.SyokyakuHosyougaku > chouseimae) {
            v.TEKIYOU_JYOUDAN = QStringLiteral("改定償却");
            v.TEKIYOU_GEDAN = g.Tekiyo;
        }
    }
    return v;
}

// Rounds the business share of each asset before adding, so the total can differ from a rounded
// sum: two assets of 100001 at 50 percent give 50000 each with mode 0, together 100000 and not
// 100001. The caller tests for an empty list first.
TST14_G_ITEM2 fnSyogakuSummaryItem(const TGenkaSyokyakuRecArray& syogaku)
{
    Currency total;
    for (const TGenkaSyokyakuRec& g : syogaku)
        total += fnRoundShare(g.Syutokugaku, fnExact(g.SenyuWariai), AccInf.SDAI_HASUU1);
    TST14_G_ITEM2 v;
    v.SISANMEI = QStringLiteral("少額減価償却資産");
    const TWarekiRec w = DateToWareki(AccInf.KISHU);
    v.SYUTOKUNENGETU_GENGO = w.Gengo;
    v.SYUTOKUNENGETU_NEN = QString::number(w.ee);
    v.SYUTOKUKINGAKU = fnKingakuStr(total);
    v.SYOUKYAKUHOUHOU = QStringLiteral("6");
    v.SYOUKYAKUMEI = QStringLiteral("少額");
    v.HITUYOUKEIHISANNYUUGAKU = fnKingakuStr(total);
    v.TEKIYOU_JYOUDAN = QStringLiteral("措法28の2");
    v.TEKIYOU_GEDAN = QStringLiteral("（明細は別途保管）");
    return v;
}

const TGenkaSyokyakuRecArray& emptyList()
{
    static const TGenkaSyokyakuRecArray empty;
    return empty;
}

} // namespace

// Needs both a matching kind and a non-null reader; otherwise the result is the static empty list,
// which outlives the call and simply yields no rows.
const TGenkaSyokyakuRecArray& TSyotokuZeiDataMake::genkaSyokyakuList() const
{
    if ((DataKUB2 == 1 || DataKUB2 == 3) && FIppanKessansyoIO)
        return FIppanKessansyoIO->GenkaSyokyakuRec();
    if (DataKUB2 == 2 && FFudosanKessansyoIO)
        return FFudosanKessansyoIO->GenkaSyokyakuRec();
    if (DataKUB2 == 4 && FNougyouKessansyoIO)
        return FNougyouKessansyoIO->GenkaSyokyakuRec();
    return emptyList();
}

// Chooses the reader just as genkaSyokyakuList does. Keep the two in step, or the asset rows and
// the summary row would come from different statements.
const TGenkaSyokyakuRecArray& TSyotokuZeiDataMake::syogakuSisanList() const
{
    if ((DataKUB2 == 1 || DataKUB2 == 3) && FIppanKessansyoIO)
        return FIppanKessansyoIO->SyogakuSisanRec();
    if (DataKUB2 == 2 && FFudosanKessansyoIO)
        return FFudosanKessansyoIO->SyogakuSisanRec();
    if (DataKUB2 == 4 && FNougyouKessansyoIO)
        return FNougyouKessansyoIO->SyogakuSisanRec();
    return emptyList();
}

// Three assets of which one is lump-sum, plus a non-empty small-amount list, give 2 + 1 = 3. The
// tests must match those in pcGenkaSyokyakuValueSet.
int32_t TSyotokuZeiDataMake::fnGenkaSyokyakuCount() const
{
    int32_t count = 0;
    for (const TGenkaSyokyakuRec& g : genkaSyokyakuList())
        if (g.SyokyakuHouhou != MethodSyogaku)
            ++count;
    if (!syogakuSisanList().empty())
        ++count;
    return count;
}

// Rows are collected in a local vector and moved over at the end, so an exception from a row
// leaves the member and prErrCode untouched.
void TSyotokuZeiDataMake::pcGenkaSyokyakuValueSet()
{
    std::vector<TST14_G_ITEM2> rows;
    rows.reserve(static_cast<size_t>(fnGenkaSyokyakuCount()));
    for (const TGenkaSyokyakuRec& g : genkaSyokyakuList())
        if (g.SyokyakuHouhou != MethodSyogaku)
            rows.push_back(fnGenkaSyokyakuItem(g));
    if (!syogakuSisanList().empty())
        rows.push_back(fnSyogakuSummaryItem(syogakuSisanList()));
    GenkaSyokyaku_VALUE = std::move(rows);
    prErrCode = 1;
}

int32_t TSyotokuZeiDataMake::fnSyotokuzeiGenkaXmlDataNodeSakusei(TXmlSaveDoc& _XmlSaveDoc)
{
    prErrCode = 3;
    GenkaSyokyaku_VALUE.assign(static_cast<size_t>(fnGenkaSyokyakuCount()), TST14_G_ITEM2{});
    try {
        pcGenkaSyokyakuValueSet();
    } catch (...) {
        // Drops the blank rows assigned above, so that a failed run does not leave them looking
        // like a schedule. prErrCode stays 3 in this case.
        GenkaSyokyaku_VALUE.clear();
        throw;
    }

    FXmlSaveDoc = &_XmlSaveDoc;
    // The document belongs to the caller; the destructor clears the borrowed pointer on every way
    // out, also when writing a node throws.
    struct Reset {
        TXmlSaveDoc*& doc;
        ~Reset() { doc = nullptr; }
    } reset{FXmlSaveDoc};
    const IXMLNode data = NewGroup(nullptr, QStringLiteral("DATA"));
    int32_t count = 0;
    for (const TST14_G_ITEM2& item : GenkaSyokyaku_VALUE) {
        const IXMLNode sisan = FXmlSaveDoc->fnXmlNewChildNode(data, QStringLiteral("SISAN"), QStringLiteral("Count"),
                                                              QString::number(++count));
        for (const TST14_G_ITEM2Field& f : ST14_G_ITEM2Fields)
            NewLeaf(sisan, QString::fromLatin1(f.name), item.*f.field);
    }
    return prErrCode;
}
