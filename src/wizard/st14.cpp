/*
 * Writes the DATA branch of the income-tax export from one loaded financial statement. SetDataNode
 * picks a reader by DataKUB2, loads its record and hands it to a TSyotokuZeiDataMake. That builder
 * first copies the figures into vectors and then writes them as elements, matching names to
 * figures by position. The reader must be loaded before the builder runs, and the document must
 * already have its root element. Amounts and counts of zero become empty text, while their
 * elements are still written.
 */
#include "wizard/st14.h"
#include "wizard/st14Internal.h"

#include "wizard/WizardExport.h"

#include "balance/uAccSisanhyou.h"
#include "common/uAccDateCmp.h"
#include "common/uAccDbError.h"
#include "common/uAccDbLink.h"
#include "common/uAccFunction.h"

#include <exception>
#include <utility>

// ---------------------------------------------------------------------------
// Value formats

QString fnKingakuStr(Currency value)
{
    // Rounding comes before the test for zero, so 0.4 gives an empty text and 0.5 gives "1".
    const int64_t yen = value.toInt(platform::RoundMode::HalfUp);
    return yen == 0 ? QString() : QString::number(yen);
}

QString fnSuuchiStr(int32_t value)
{
    return value == 0 ? QString() : QString::number(value);
}

QString fnNengetuStr(TDateTime value)
{
    // A date value of zero or below counts as not entered. Otherwise year and month are padded
    // with zeros, so April 2019 gives "201904".
    if (!(value.value() > 0))
        return QString();
    const QDate d = value.toQDate();
    return QStringLiteral("%1%2").arg(d.year(), 4, 10, QChar(u'0')).arg(d.month(), 2, 10, QChar(u'0'));
}

// Works in whole hundredths: 12.345 is rounded to 12.35, becomes 1235 and is written as " 12.35",
// padded on the left to six characters. Longer texts are not cut. Unlike the amounts, zero is
// written out, as "  0.00".
QString fnMensekiStr(Currency value)
{
    const int64_t hundredths = value.rounded(platform::RoundMode::HalfUp, 2).raw() / (Currency::Scale / 100);
    // The sign is written separately because the whole part alone would lose it: for -0.50 that
    // part is 0, and the text has to be " -0.50". Negating in unsigned arithmetic also covers the
    // smallest 64-bit value.
    const uint64_t a = hundredths < 0 ? 0ULL - static_cast<uint64_t>(hundredths) : static_cast<uint64_t>(hundredths);
    QString text = QStringLiteral("%1%2.%3")
                       .arg(hundredths < 0 ? QStringLiteral("-") : QString())
                       .arg(a / 100)
                       .arg(static_cast<qulonglong>(a % 100), 2, 10, QChar(u'0'));
    return text.rightJustified(6, u' ');
}

QString fnKamokuStr(const QString& value)
{
    return fnLeftStr(value, 20, true);
}

QString fnGyouStr(const QString& value, int32_t length)
{
    return fnLeftStr(value, length, true);
}

QString fnKuriireRituKbn(int32_t value)
{
    return value == 1 ? QStringLiteral("2") : QStringLiteral("1");
}

// The codes run opposite to the stored choice, and a value outside 0 to 2 gives "0".
QString fnKoujoSentakuKbn(int32_t value)
{
    switch (value) {
    case 0: return QStringLiteral("3");
    case 1: return QStringLiteral("2");
    case 2: return QStringLiteral("1");
    default: return QStringLiteral("0");
    }
}

namespace {

// A number of an era date part: digits only (as a whole), at most 65535.
bool datePart(const QString& text, uint16_t& out)
{
    bool ok = false;
    const uint value = text.trimmed().toUInt(&ok);
    // The range is tested before the narrowing cast, which would turn 65536 into 0. On failure out
    // keeps its former value.
    if (!ok || value > 65535)
        return false;
    out = static_cast<uint16_t>(value);
    return true;
}

} // namespace

// YY holds the era sign and the year together: "H30" is split into the sign "H" and the year 30. A
// date with a blank, non-numeric or impossible part gives an empty text, so one bad date does not
// stop the export. The date 1 April 2018 comes out as "20180401".
QString fnWarekiNengappiStr(const QString& YY, const QString& MM, const QString& DD)
{
    if (YY.isEmpty() || MM.isEmpty() || DD.isEmpty())
        return QString();
    // Only the sign chooses the era: a date of an earlier era keeps its own
    // era even when the fiscal year starts in a later one.
    TWarekiRec w;
    w.GengoSign = YY.left(1);
    if (!datePart(YY.mid(1, 2), w.ee) || !datePart(MM, w.mm) || !datePart(DD, w.dd))
        return QString();
    TDateTime date;
    try {
        date = WarekiToDate(w);
    } catch (const std::exception&) {
        return QString();
    }
    if (date.isNull())
        return QString();
    const QDate d = date.toQDate();
    return d.toString(QStringLiteral("yyyyMMdd"));
}

// ---------------------------------------------------------------------------
// The builder

TSyotokuZeiDataMake::TSyotokuZeiDataMake() = default;

TSyotokuZeiDataMake::~TSyotokuZeiDataMake() = default;

// Takes ownership of the reader and destroys an earlier one. Its record should be loaded already,
// since the builder reads it without selecting anything; the same holds for the two setters below.
void TSyotokuZeiDataMake::SetIppanKessansyoIO(std::unique_ptr<TIppanKessansyoIO> reader)
{
    FIppanKessansyoIO = std::move(reader);
}

void TSyotokuZeiDataMake::SetFudosanKessansyoIO(std::unique_ptr<TFudosanKessansyoIO> reader)
{
    FFudosanKessansyoIO = std::move(reader);
}

void TSyotokuZeiDataMake::SetNougyouKessansyoIO(std::unique_ptr<TNougyouKessansyoIO> reader)
{
    FNougyouKessansyoIO = std::move(reader);
}

// Needs the reader to be set, as do the two accessors below. fnSyotokuzeiZaimuXmlDataNodeSakusei
// checks this for the chosen kind before it starts copying.
const TKojinKessansyoRec& TSyotokuZeiDataMake::ippanRec() const
{
    return FIppanKessansyoIO->KessansyoRec();
}

const TFudosanKessansyoRec& TSyotokuZeiDataMake::fudosanRec() const
{
    return FFudosanKessansyoIO->KessansyoRec();
}

const TNougyouKessansyoRec& TSyotokuZeiDataMake::nougyouRec() const
{
    return FNougyouKessansyoIO->KessansyoRec();
}

int32_t TSyotokuZeiDataMake::fnSyotokuzeiZaimuXmlDataNodeSakusei(TXmlSaveDoc& _XmlSaveDoc, int32_t _SYOTOKUSYURUI,
                                                                 int32_t _TAXUH)
{
    // The code stays 3 while the kind is checked and the figures are copied, and becomes 1 once
    // the copies are complete. An exception in between leaves it at 3.
    prErrCode = 3;
    SyotokuSYURUI = _SYOTOKUSYURUI;
    TaxUH = _TAXUH;

    // The statements of the kind must have been loaded: a tree written from
    // empty records would be a file of zeros reported as written.
    const bool ippan = (SyotokuSYURUI == 1 || SyotokuSYURUI == 2) && FIppanKessansyoIO;
    const bool fudosan = SyotokuSYURUI == 3 && FFudosanKessansyoIO;
    const bool nougyou = SyotokuSYURUI == 4 && FNougyouKessansyoIO;
    if (!ippan && !fudosan && !nougyou)
        throw EDataExportError(fnNoReaderMessage(SyotokuSYURUI), SyotokuzeiDataNodeContext,
                               kSyotokuzeiKindErrorCode);

    if (ippan) {
        // Assigning clears the figures of an earlier call and fixes the sizes. NewAmounts needs a
        // figure for each name it is given, so a size has to change together with its name list.
        SonekiKeisansyo_VALUE.assign(35, Currency());
        TukigetuUriageSiire_VALUE.assign(28, Currency());
        TaisyakuTaisyouHyou_VALUE.assign(93, Currency());
        SeizouGenka_VALUE.assign(20, Currency());
        pcIppanSonekiCopy();
        pcIppanTukibetuCopy();
        pcIppanTaisyakuCopy();
        pcIppanSeizoCopy();
    } else if (fudosan) {
        SonekiKeisansyo_VALUE.assign(17, Currency());
        TaisyakuTaisyouHyou_VALUE.assign(93, Currency());
        pcFudosanSonekiCopy();
        pcFudosanTaisyakuCopy();
    } else {
        SonekiKeisansyo_VALUE.assign(38, Currency());
        TaisyakuTaisyouHyou_VALUE.assign(93, Currency());
        pcNougyouSonekiCopy();
        pcNougyouTaisyakuCopy();
    }
    // The copies are finished before the first element is created, so a failure among them adds
    // nothing to the document.
    prErrCode = 1;

    FXmlSaveDoc = &_XmlSaveDoc;
    // The document belongs to the caller, so the pointer to it is dropped on return and on an
    // exception alike. The New... helpers work only while this call runs.
    struct Reset {
        TXmlSaveDoc*& doc;
        ~Reset() { doc = nullptr; }
    } reset{FXmlSaveDoc};
    // The nil parent puts DATA directly under the document element; without a root this throws.
    const IXMLNode data = NewGroup(nullptr, QStringLiteral("DATA"));
    if (ippan)
        pcIppanDataNode(data);
    else if (fudosan)
        pcFudosanDataNode(data);
    else
        pcNougyouDataNode(data);
    return prErrCode;
}

IXMLNode TSyotokuZeiDataMake::NewGroup(IXMLNode parent, const QString& name)
{
    return FXmlSaveDoc->fnXmlNewChildNode(parent, name, QString(), QString());
}

// COUNT carries the number of the row, starting at 1, and not the total of rows.
IXMLNode TSyotokuZeiDataMake::NewRow(IXMLNode parent, const QString& name, int32_t count)
{
    return FXmlSaveDoc->fnXmlNewChildNode(parent, name, QStringLiteral("COUNT"), QString::number(count));
}

// An empty text still produces the element, so a blank value shows up as an empty element and not
// as a gap.
void TSyotokuZeiDataMake::NewLeaf(IXMLNode parent, const QString& name, const QString& text)
{
    FXmlSaveDoc->fnXmlNewChildBottomNode(parent, name, text, QString(), QString());
}

// The name at position p takes the figure at position p, so both lists must follow the same order.
// A list of figures that is too short throws std::out_of_range; surplus figures are not written.
void TSyotokuZeiDataMake::NewAmounts(IXMLNode parent, const std::vector<QString>& names,
                                     const std::vector<Currency>& values)
{
    for (size_t p = 0; p < names.size(); ++p)
        NewLeaf(parent, names[p], fnKingakuStr(values.at(p)));
}

// The order of these calls is the order of the elements in the file. Age, months and amounts of
// zero are written as empty elements.
void TSyotokuZeiDataMake::NewKyuyoChinginLeaves(IXMLNode parent, const TKyuyoChinginRec& c)
{
    NewLeaf(parent, QStringLiteral("SIMEI"), c.Simei);
    NewLeaf(parent, QStringLiteral("NENREI"), fnSuuchiStr(c.Age));
    NewLeaf(parent, QStringLiteral("JUUJITUKISUU"), fnSuuchiStr(c.JyujiTuki));
    NewLeaf(parent, QStringLiteral("KYUURYOU"), fnKingakuStr(c.Kyuyo));
    NewLeaf(parent, QStringLiteral("SYOUYO"), fnKingakuStr(c.Syoyo));
    NewLeaf(parent, QStringLiteral("GENSENZEIGAKU"), fnKingakuStr(c.Gensen));
}

// Differs from the wage rows by ZOKUGARA, which has to come second, right after the name.
void TSyotokuZeiDataMake::NewSenjyusyaLeaves(IXMLNode parent, const TSenjyusyaKyuyoRec& s)
{
    NewLeaf(parent, QStringLiteral("SIMEI"), s.Simei);
    NewLeaf(parent, QStringLiteral("ZOKUGARA"), s.Zokugara);
    NewLeaf(parent, QStringLiteral("NENREI"), fnSuuchiStr(s.Age));
    NewLeaf(parent, QStringLiteral("JUUJITUKISUU"), fnSuuchiStr(s.JyujiTuki));
    NewLeaf(parent, QStringLiteral("KYUURYOU"), fnKingakuStr(s.Kyuyo));
    NewLeaf(parent, QStringLiteral("SYOUYO"), fnKingakuStr(s.Syoyo));
    NewLeaf(parent, QStringLiteral("GENSENZEIGAKU"), fnKingakuStr(s.Gensen));
}

// Rows 1 to 4 are written whether filled or not, so a blank row still appears with its number and
// empty leaves. The array holds five rows; the fifth is not part of this group.
void TSyotokuZeiDataMake::NewSenjyusyaGroup(IXMLNode kind, const TOneBased<TSenjyusyaKyuyoRec, 5>& rows)
{
    const IXMLNode senju = NewGroup(kind, QStringLiteral("SENJUUSYA"));
    for (int n = 1; n <= 4; ++n)
        NewSenjyusyaLeaves(NewRow(senju, QStringLiteral("SENJUUSYA_UTIWAKE"), n), rows[n]);
}

// Both rows are written even when blank, numbered 1 and 2.
void TSyotokuZeiDataMake::NewRisiWaribikiGroup(IXMLNode kind, const TOneBased<TRisiWaribikiRec, 2>& rows)
{
    const IXMLNode risi = NewGroup(kind, QStringLiteral("RISIWARIBIKIRYOU"));
    for (int n = 1; n <= 2; ++n) {
        const TRisiWaribikiRec& x = rows[n];
        const IXMLNode row = NewRow(risi, QStringLiteral("RISI_UTIWAKE"), n);
        NewLeaf(row, QStringLiteral("JUUSYO_SIMEI_JOUDAN"), x.Jyusyo1);
        NewLeaf(row, QStringLiteral("JUUSYO_SIMEI_GEDAN"), x.Jyusyo2);
        NewLeaf(row, QStringLiteral("KARIIREKIN_KINGAKU"), fnKingakuStr(x.Kariiregaku));
        NewLeaf(row, QStringLiteral("RISIWARIBIKIRYOU"), fnKingakuStr(x.RisiWaribikigaku));
        NewLeaf(row, QStringLiteral("HITUYOUKEIHIGAKU"), fnKingakuStr(x.KeihiSannyugaku));
    }
}

// Like the interest rows, both entries appear even when blank.
void TSyotokuZeiDataMake::NewZeirisiGroup(IXMLNode kind, const TOneBased<TZeirisiHousyuuRec, 2>& rows)
{
    const IXMLNode zeirisi = NewGroup(kind, QStringLiteral("ZEIRISIHOUSYUU"));
    for (int n = 1; n <= 2; ++n) {
        const TZeirisiHousyuuRec& x = rows[n];
        const IXMLNode row = NewRow(zeirisi, QStringLiteral("ZEIRISI_UTIWAKE"), n);
        NewLeaf(row, QStringLiteral("JUUSYO_SIMEI_JOUDAN"), x.Jyusyo1);
        NewLeaf(row, QStringLiteral("JUUSYO_SIMEI_GEDAN"), x.Jyusyo2);
        NewLeaf(row, QStringLiteral("HOUSYUU_KINGAKU"), fnKingakuStr(x.Housyugaku));
        NewLeaf(row, QStringLiteral("HITUYOUKEIHIGAKU"), fnKingakuStr(x.KeihiSannyugaku));
        NewLeaf(row, QStringLiteral("GENSENZEIGAKU"), fnKingakuStr(x.Gensen));
    }
}

void TSyotokuZeiDataMake::NewAoiroKoujoGroup(IXMLNode kind, const TTokubetuKoujyoRec& koujyo, int32_t sentaku)
{
    // The first amount of the special deduction is the real-estate income
    // that takes the deduction first; the format names it so.
    const IXMLNode aoiro = NewGroup(kind, QStringLiteral("AOIROKOUJO"));
    NewLeaf(aoiro, QStringLiteral("FUDOUSANSYOTOKU"), fnKingakuStr(koujyo.Koujyo6));
    NewLeaf(aoiro, QStringLiteral("AOIROKOUJO_SENTAKU"), fnKoujoSentakuKbn(sentaku));
}

// Lists the 93 balance-sheet names in the order of TaisyakuTaisyouHyou_VALUE: 46 for the assets (0
// to 45), one single name (46), 42 for the liabilities (47 to 88) and four closing names (89 to
// 92). URIKAKEKIN, the sixth asset, takes positions 10 and 11. Moving a name shifts each later
// figure to another element, so the copy methods must change with it.
std::vector<QString> fnTaisyakuNames(const std::array<const char*, 23>& assets,
                                     const std::function<QString(int)>& liability)
{
    std::vector<QString> n;
    n.reserve(93);
    for (const char* a : assets) {
        n.push_back(QLatin1String(a) + QLatin1String("_KISYU"));
        n.push_back(QLatin1String(a) + QLatin1String("_KIMATU"));
    }
    // This name has no _KISYU partner. From here on the first name of a pair sits at an odd
    // position: liability i starts at 47 + 2 * (i - 1), so the second one starts at 49.
    n.push_back(QStringLiteral("JIGYOUNUSIKASI_KIMATU"));
    for (int i = 1; i <= 21; ++i) {
        const QString l = liability(i);
        n.push_back(l + QLatin1String("_KISYU"));
        n.push_back(l + QLatin1String("_KIMATU"));
    }
    n.push_back(QStringLiteral("JIGYOUNUSIKARI_KIMATU"));
    n.push_back(QStringLiteral("MOTOIREKIN_KISYU"));
    n.push_back(QStringLiteral("MOTOIREKIN_KIMATU"));
    n.push_back(QStringLiteral("KOUJYOMAESYOTOKUKINNGAKU_KIMATU"));
    return n;
}

namespace {

// The balance-sheet names of the general business.
const std::vector<QString>& taisyakuNames()
{
    // Built on first use and kept for the life of the program; callers share the one list by
    // reference.
    static const std::vector<QString> names = [] {
        static constexpr std::array<const char*, 23> assets = {
            "GENKIN",      "TOUZAYOKIN",  "TEIKIYOKIN",     "SONOTANOYOKIN",  "UKETORITEGATA",  "URIKAKEKIN",
            "YUUKASYOUKEN", "TANAOROSISISAN", "MAEBARAIKIN", "KASITUKEKIN",    "TATEMONO",       "TATEMONOFUZOKUSETUBI",
            "KIKAISOUTI",  "SYARYOUUNPANGU", "KOUGUKIGUBIHIN", "TOTI",         "SISAN_YOBI1",    "SISAN_YOBI2",
            "SISAN_YOBI3", "SISAN_YOBI4", "SISAN_YOBI5",    "SISAN_YOBI6",    "SISAN_YOBI7"};
        static constexpr std::array<const char*, 21> liabilities = {
            "SIHARAITEGATA",     "KAIKAKEKIN",        "SYUKUNYUUKIN",       "MIBARAIKIN",
            "MAIUKEKIN",         "AZUKARIKIN",        "FUSAISIHON_YOBI1",   "FUSAISIHON_YOBI2",
            "FUSAISIHON_YOBI3",  "FUSAISIHON_YOBI4",  "FUSAISIHON_YOBI5",   "FUSAISIHON_YOBI6",
            "FUSAISIHON_YOBI7",  "KASIDAOREHIKIATEKIN", "FUSAISIHON_YOBI8", "FUSAISIHON_YOBI9",
            "FUSAISIHON_YOBI10", "FUSAISIHON_YOBI11", "FUSAISIHON_YOBI12",  "FUSAISIHON_YOBI13",
            "FUSAISIHON_YOBI14"};
        return fnTaisyakuNames(assets, [](int i) {
            // fnTaisyakuNames counts liabilities from 1 to 21 while the array starts at 0.
            return QString::fromLatin1(liabilities[static_cast<size_t>(i - 1)]);
        });
    }();
    return names;
}

} // namespace

// Needs the 93 figures of the balance sheet to be copied already, and uses the general-business
// names.
void TSyotokuZeiDataMake::NewTaisyakuAmounts(IXMLNode parent)
{
    NewAmounts(parent, taisyakuNames(), TaisyakuTaisyouHyou_VALUE);
}

// ---------------------------------------------------------------------------
// The export class

namespace {

// Loads the statements through `reader` in the data set's default
// transaction. Any failure becomes EDataExportError (kSyotokuzeiLoadErrorCode)
// with the reader's message and cause, so no figures are written from a
// record that was not read.
template <typename Reader>
std::unique_ptr<Reader> fnLoadKessansyo(std::unique_ptr<Reader> reader)
{
    // The transaction is set before the record is selected, because the selection is to run in it.
    reader->SetTransaction(AccDbLink().IBTransactionDAT);
    try {
        // Any result but 1 counts as a failed load. Throwing inside the try block sends it through
        // the first handler, so it is reported like a reader's own error.
        if (reader->SelectRecord(0) != 1)
            throw EKessansyoIOError(KessansyoSelectErrorMessage, QString(), false);
    } catch (const EKessansyoIOError& e) {
        QString text = e.Message();
        // The cause follows the message after a carriage return, and is left out when there is
        // none.
        if (!e.Detail().isEmpty())
            text += QStringLiteral("\r") + e.Detail();
        throw EDataExportError(text, SyotokuzeiDataNodeContext, kSyotokuzeiLoadErrorCode);
    } catch (const ESisanhyoReadError& e) {
        throw EDataExportError(KessansyoSelectErrorMessage + QStringLiteral("\r") + e.Message(),
                               SyotokuzeiDataNodeContext, kSyotokuzeiLoadErrorCode);
    } catch (const std::exception& e) {
        // This handler stands last so that it takes only what the two specific ones did not. The
        // fixed message goes in front because such an error does not say which step failed.
        throw EDataExportError(KessansyoSelectErrorMessage + QStringLiteral("\r") + fnUserErrorText(e),
                               SyotokuzeiDataNodeContext, kSyotokuzeiLoadErrorCode);
    }
    return reader;
}

} // namespace

// DataKUB2 and SYOTOKUSYURUI number the kinds differently. DataKUB2 1 and 3 load the general
// statement, for kinds 1 and 2; DataKUB2 2 loads the real-estate statement, for kind 3; and 4 is
// the agricultural one in both. If the two do not match, or DataKUB2 has another value, the
// builder finds no reader for the kind and throws EDataExportError before it touches the document.
void TSyotokuzeiDataExport::SetDataNode(TXmlSaveDoc& _XmlSaveDoc)
{
    TSyotokuZeiDataMake make;
    make.DataKUB2 = DataKUB2;
    make.UtiwakeOutFlg = UtiwakeOutFlg;
    if (DataKUB2 == 1 || DataKUB2 == 3) {
        auto reader = std::make_unique<TIppanKessansyoIO>();
        // The tax handling has to be set before fnLoadKessansyo, which selects the record.
        reader->SetZeiKbn(TaxUH);
        make.SetIppanKessansyoIO(fnLoadKessansyo(std::move(reader)));
    } else if (DataKUB2 == 2) {
        auto reader = std::make_unique<TFudosanKessansyoIO>();
        reader->SetZeiKbn(TaxUH);
        make.SetFudosanKessansyoIO(fnLoadKessansyo(std::move(reader)));
    } else if (DataKUB2 == 4) {
        // The agricultural reader keeps the tax handling its constructor set.
        make.SetNougyouKessansyoIO(fnLoadKessansyo(std::make_unique<TNougyouKessansyoIO>()));
    }
    // The builder owns the reader, so the loaded record lives until this method returns.
    make.fnSyotokuzeiZaimuXmlDataNodeSakusei(_XmlSaveDoc, SYOTOKUSYURUI, TaxUH);
}

// Has to run before an income-tax export is requested through the factory. Each call of the
// factory makes a new export object, which the caller owns.
void pcRegisterSyotokuzeiDataExport()
{
    // The two error codes are separate constants that must stay equal; changing only one stops the
    // build.
    static_assert(kSyotokuzeiKindErrorCode == kNoReaderErrorCode);
    pcSetSyotokuzeiExportFactory([](const QString& exePath, const QString& expFilePath, int32_t functionId) {
        return std::unique_ptr<TComDataExport>(
            std::make_unique<TSyotokuzeiDataExport>(exePath, expFilePath, functionId));
    });
}
