/*
 * Turns values into display text and back: strings, numbers, dates, version strings, variants and
 * keyed texts. Most functions are free functions that depend only on their arguments. The
 * exceptions are the date functions, which read SystemDef.NengoSwitch at each call to choose the
 * Western or era calendar, and the width and kana mapping, which shares one locked cache of ICU
 * transforms. Version comparisons parse both texts into records and compare a single packed
 * number. The cipher functions settle the passphrase first and leave the work to
 * platform::TextCipher.
 */
#include "common/uAccFunction2Text.h"

#include "common/TextCipher.h"
#include "common/uAccDateCmp.h"
#include "common/uAccError.h"
#include "common/uAccFunction.h"
#include "platform/text/DelphiFormat.h"

#include <QMetaType>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include <unicode/translit.h>
#include <unicode/unistr.h>

namespace {

// ICU transforms are costly to create: one of each, shared and guarded.
class Transforms {
public:
    // The lock covers the conversion as well as the lookup, because callers with the same id share
    // one transliterator object.
    QString apply(const char* id, const QString& text)
    {
        std::lock_guard lock(m_mutex);
        // Looking up a new id inserts an empty pointer. If creation then fails, the entry stays
        // empty, so the next call tries again.
        std::unique_ptr<icu::Transliterator>& t = m_cache[id];
        if (!t) {
            UErrorCode status = U_ZERO_ERROR;
            t.reset(icu::Transliterator::createInstance(icu::UnicodeString::fromUTF8(id),
                                                        UTRANS_FORWARD, status));
            if (U_FAILURE(status) || !t)
                throw EAccError(QStringLiteral("Transforms.apply"),
                                QStringLiteral("ICU transform unavailable: ") + QString::fromLatin1(id));
        }
        // This constructor copies the text, so the in-place transliteration below leaves the
        // caller's string alone.
        icu::UnicodeString u(reinterpret_cast<const UChar*>(text.utf16()),
                             static_cast<int32_t>(text.size()));
        t->transliterate(u);
        return QString(reinterpret_cast<const QChar*>(u.getBuffer()), u.length());
    }

private:
    std::mutex m_mutex;
    std::map<std::string, std::unique_ptr<icu::Transliterator>> m_cache;
};

// Built on first use; the language makes that first construction thread-safe.
Transforms& transforms()
{
    static Transforms t;
    return t;
}

// Strips every unit up to U+0020, control characters included. The ideographic space U+3000 stays,
// so a text made only of those does not count as blank for the cipher functions.
QString delphiTrim(const QString& s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 0x20)
        --e;
    return s.mid(b, e - b);
}

QString fmt(const char16_t* pattern, const QVariantList& args)
{
    return platform::Format(QStringView(pattern), args);
}

bool eraDisplayOn()
{
    return SystemDef.NengoSwitch == 1;
}

// Mode 3 depends on the caller: fnDateToStr asks for the sign, fnDateToStrJ for the name. Mode 0
// gives empty text, and callers then trim the blank their pattern leaves in front.
QString eraText(const TWarekiRec& w, int32_t mode, bool signForMode3)
{
    switch (mode) {
    case 0: return QString();
    case 2: return w.GengoSign;
    case 3: return signForMode3 ? w.GengoSign : w.Gengo;
    default: return w.Gengo;
    }
}

QString removeSpaces(QString s)
{
    s.remove(u' ');
    s.remove(QChar(0x3000));
    return s;
}

// "12" gives 12, while "5b" and "3000000000" (above the int32 range) give 0. Only a negative
// number throws.
uint32_t versionPart(const QString& part)
{
    bool ok = false;
    const qlonglong v = part.toLongLong(&ok, 10);
    if (!ok)
        return 0;
    if (v < 0)
        throw std::range_error("negative part in version text");
    if (v > std::numeric_limits<int32_t>::max())
        return 0;
    return static_cast<uint32_t>(v);
}

// The length limit also applies to the default key. Key "abcdef" with length 3 gives "abc"; with
// 0, 6 or 9 it gives the whole key.
QString passphraseOf(const QString& key, int32_t keyLength)
{
    const QString k = key.isEmpty() ? quandel : key;
    if (keyLength <= 0 || keyLength >= k.size())
        return k;
    return k.left(keyLength);
}

} // namespace

// If two flags of one kind are set, hiragana, half width and lower case win. With full width and
// hiragana, ｶ becomes カ and then か; with half width and katakana, か becomes カ and then ｶ.
QString fnLCMapString(uint32_t flags, const QString& text)
{
    QString s = text;
    const bool kanaFirst = (flags & LCMAP_HALFWIDTH) != 0;
    auto kana = [&] {
        if (flags & LCMAP_HIRAGANA)
            s = transforms().apply("Katakana-Hiragana", s);
        else if (flags & LCMAP_KATAKANA)
            s = transforms().apply("Hiragana-Katakana", s);
    };
    // Half width: hiragana first become katakana, then narrow; full width:
    // narrow katakana first widen, then may become hiragana.
    if (kanaFirst)
        kana();
    if (flags & LCMAP_HALFWIDTH)
        s = transforms().apply("Fullwidth-Halfwidth", s);
    else if (flags & LCMAP_FULLWIDTH)
        s = transforms().apply("Halfwidth-Fullwidth", s);
    if (!kanaFirst)
        kana();
    if (flags & LCMAP_LOWERCASE)
        s = s.toLower();
    else if (flags & LCMAP_UPPERCASE)
        s = s.toUpper();
    // The limit counts UTF-16 units after mapping, and narrowing can lengthen a text: ガ becomes
    // the two units ｶﾞ.
    return s.left(256);
}

QString fnZenkakuUpper(const QString& text)
{
    QString s = text;
    for (QChar& c : s) {
        // Full-width capitals lie 32 below their small letters: U+FF41 becomes U+FF21.
        if (c.unicode() >= 0xFF41 && c.unicode() <= 0xFF5A)
            c = QChar(static_cast<char16_t>(c.unicode() - 32));
    }
    return s;
}

QString fnFormatComma(int64_t value)
{
    const bool neg = value < 0;
    // The sign is cut from the text instead of negating the value, so the smallest int64, which
    // has no positive counterpart, works too.
    QString digits = QString::number(value);
    if (neg)
        digits.remove(0, 1);
    // Working from the right keeps the remaining positions valid after each insert. 1234567 gets
    // commas at 4 and then 1, giving 1,234,567; 123 starts at 0 and gets none.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, u',');
    return neg ? QStringLiteral("-") + digits : digits;
}

QString fnGetTextLine(const QString& text, const QString& separator, int32_t n)
{
    QString s = text;
    // CR LF must be replaced before lone CR, or one line break would count as two.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    if (!separator.isEmpty())
        s.replace(separator, QStringLiteral("\n"));
    if (s.isEmpty())
        return QString();
    QStringList pieces = s.split(u'\n');
    // Only one trailing piece goes: "a\n\n" still has two pieces, "a" and an empty one.
    if (s.endsWith(u'\n'))
        pieces.removeLast();  // a final line break ends the last piece
    if (n < 1 || n > pieces.size())
        return QString();
    return pieces.at(n - 1);
}

QString fnAlignText(const QString& text, int32_t width, const QString& mode)
{
    if (mode == QLatin1String("R"))
        return fnRightStr(text, width, false);
    if (mode == QLatin1String("L"))
        return fnLeftStr(text, width, false);
    if (mode == QLatin1String("C")) {
        QString s = text;
        // Pads one blank at a time, behind an even length and in front of an odd one. "ab" at
        // width 5 gets one blank in front and two behind. Length here is in UTF-16 units.
        while (s.size() < width) {
            if (s.size() % 2 == 0)
                s.append(u' ');
            else
                s.prepend(u' ');
        }
        return s;
    }
    return text;
}

QString fnZeroPad(const QString& text, int32_t width)
{
    // Also keeps a negative width from reaching the string constructor below.
    if (width <= 0)
        return QString();
    // "42" at width 5 becomes "0000042" and then "00042". A longer text loses its front: "123456"
    // at width 4 gives "3456".
    return fnRightStr(QString(width, u'0') + text, width, false);
}

namespace {
// value scaled so that one unit is the last kept decimal; exact for the
// negative exponents (tens, hundreds) too.
double scaleUp(double v, int32_t k)
{
    return k >= 0 ? v * std::pow(10.0, k) : v / std::pow(10.0, -k);
}
double scaleDown(double v, int32_t k)
{
    return k >= 0 ? v / std::pow(10.0, k) : v * std::pow(10.0, -k);
}
} // namespace

double fnKiriage(int32_t position, double value)
{
    const int32_t k = position - 1;
    // The tolerance absorbs binary noise: 0.07 * 100 comes out slightly above 7 and would
    // otherwise round up to 8. At position 3, 1.234 becomes 123.4, then 124, then 1.24. It applies
    // to the scaled value, so its size in the original value depends on the position.
    return scaleDown(std::ceil(scaleUp(value, k) - 0.000001), k);
}

double fnKirisute(int32_t position, double value)
{
    const int32_t k = position - 1;
    // The tolerance is added here, since 0.29 * 100 comes out slightly below 29 and would drop to
    // 28. Negative values move away from zero: -1.5 at position 1 gives -2.
    return scaleDown(std::floor(scaleUp(value, k) + 0.000001), k);
}

// The exponent comes first: fnPower(3, 2) is about 8. Base 0 is answered before the logarithm,
// which would be minus infinity, so the result is 0 even for exponent 0.
double fnPower(double exponent, double base)
{
    if (base == 0)
        return 0;
    return std::exp(exponent * std::log(base));
}

// The characters are dropped, not replaced by blanks, so text on both sides of a line break joins
// up.
QString fnDelTabCrLf(const QString& text)
{
    QString s = text;
    s.remove(u'\t');
    s.remove(u'\r');
    s.remove(u'\n');
    return s;
}

QString fnReverseText(const QString& text)
{
    QString r;
    r.reserve(text.size());
    for (auto it = text.crbegin(); it != text.crend(); ++it)
        r += *it;
    return r;
}

TDateTime fnStrToDateTimeDef(const QString& text)
{
    TDateTime d;
    return fnTryParseDateTimeText(text, true, d) ? d : TDateTime();
}

QString fnGetKikanText(TDateTime first, TDateTime second)
{
    // Each date is converted on its own, so the two ends of a period may show different eras.
    auto one = [](TDateTime d) {
        if (!eraDisplayOn())
            return platform::FormatDateTime(u"yyyy/mm/dd", d);
        const TWarekiRec w = DateToWareki(d);
        return fmt(u"%s %.2d/%.2d/%.2d", {w.Gengo, int(w.ee), int(w.mm), int(w.dd)});
    };
    return fmt(u"%s ～ %s", {one(first), one(second)});
}

QString fnDateToStr(const QString& format, int32_t eraMode, TDateTime date)
{
    try {
        const QDate d = date.toQDate();
        const int y = d.year(), m = d.month(), dd = d.day(), y2 = y % 100;
        if (!eraDisplayOn()) {
            // The single-letter formats pad with blanks to keep columns aligned: 5 March 2024
            // gives "2024/ 3/ 5", not "2024/3/5".
            if (format == u"yyyy/m/d")
                return fmt(u"%4d/%2d/%2d", {y, m, dd});
            if (format == u"yy/m/d" || format == u"y/m/d")
                return fmt(u"%2d/%2d/%2d", {y2, m, dd});
            if (format == u"yyyy/m")
                return fmt(u"%4d/%2d", {y, m});
            if (format == u"yy/m" || format == u"y/m")
                return fmt(u"%2d/%2d", {y2, m});
            // "yy2/mm/dd" is a format of this function, so it is translated before the general
            // case. In the era calendar it differs from "yy/mm/dd" by having no blank after the
            // era text.
            if (format == u"yy2/mm/dd")
                return platform::FormatDateTime(u"yy/mm/dd", date);
            return platform::FormatDateTime(format, date);
        }
        const TWarekiRec w = DateToWareki(date);
        const QVariant g = eraText(w, eraMode, true);
        const int e = w.ee, wm = w.mm, wd = w.dd;
        // Stays empty for a format not listed below; unlike the Western branch, nothing is passed
        // on to FormatDateTime.
        QString r;
        if (format == u"yyyy/mm/dd" || format == u"yy/mm/dd")
            r = fmt(u"%s %.2d/%.2d/%.2d", {g, e, wm, wd});
        else if (format == u"yyyy/mm" || format == u"yy/mm")
            r = fmt(u"%s %.2d/%.2d", {g, e, wm});
        else if (format == u"yyyy" || format == u"yy")
            r = fmt(u"%s %.2d", {g, e});
        else if (format == u"yyyy/m/d" || format == u"yy/m/d" || format == u"y/m/d")
            r = fmt(u"%s %2d/%2d/%2d", {g, e, wm, wd});
        else if (format == u"yyyy/m" || format == u"yy/m" || format == u"y/m")
            r = fmt(u"%s %2d/%2d", {g, e, wm});
        else if (format == u"y")
            r = fmt(u"%s %2d", {g, e});
        else if (format == u"yy2/mm/dd")
            r = fmt(u"%s%.2d/%.2d/%.2d", {g, e, wm, wd});
        // With no era text, the trim removes the separating blank and the padding of a one-digit
        // year: "  6/ 3/ 5" becomes "6/ 3/ 5". Mode 3 also closes the inner gaps, giving the sign
        // followed by "6/3/5".
        if (eraMode == 0)
            r = delphiTrim(r);
        else if (eraMode == 3)
            r = removeSpaces(r);
        return r;
    } catch (const std::exception&) {
        // After an exception the result is the Western date, whatever format or era mode was asked
        // for.
        return platform::FormatDateTime(u"yyyy/mm/dd", date);
    }
}

QString fnDateToStrJ(const QString& format, int32_t eraMode, TDateTime date)
{
    try {
        const QDate d = date.toQDate();
        const int y = d.year(), m = d.month(), dd = d.day(), y2 = y % 100;
        if (!eraDisplayOn()) {
            if (format == u"yyyy年m月d日")
                return fmt(u"%4d年%2d月%2d日", {y, m, dd});
            if (format == u"yy年m月d日" || format == u"y年m月d日")
                return fmt(u"%2d年%2d月%2d日", {y2, m, dd});
            if (format == u"yyyy年m月")
                return fmt(u"%4d年%2d月", {y, m});
            // Here the two-digit year is padded with a zero, but in the format with a day it is
            // padded with a blank: March 2005 gives "05年 3月", against " 5年 3月 5日" for the full
            // date.
            if (format == u"yy年m月" || format == u"y年m月")
                return fmt(u"%.2d年%2d月", {y2, m});
            // Even a bare "y" gives the four-digit year with 年 appended.
            if (format == u"y年" || format == u"y")
                return fmt(u"%4d年", {y});
            // The formats with blanks between the parts print month and day unpadded: "2024年 3月
            // 5日".
            if (format == u"yyyy年 m月 d日")
                return fmt(u"%4d年 %d月 %d日", {y, m, dd});
            if (format == u"yyyy年 m月")
                return fmt(u"%4d年 %d月", {y, m});
            if (format == u"yy年 m月 d日" || format == u"y年 m月 d日")
                return fmt(u"%.2d年 %d月 %d日", {y2, m, dd});
            if (format == u"yy年 m月" || format == u"y年 m月")
                return fmt(u"%.2d年 %d月", {y2, m});
            return platform::FormatDateTime(format, date);
        }
        const TWarekiRec w = DateToWareki(date);
        // Passing false makes mode 3 use the era name, and no spaces are removed for it at the
        // end, unlike in fnDateToStr.
        const QVariant g = eraText(w, eraMode, false);
        const int e = w.ee, wm = w.mm, wd = w.dd;
        QString r;
        if (format == u"yyyy年mm月dd日" || format == u"yy年mm月dd日")
            r = fmt(u"%s %.2d年%.2d月%.2d日", {g, e, wm, wd});
        else if (format == u"yyyy年mm月" || format == u"yy年mm月")
            r = fmt(u"%s %.2d年%.2d月", {g, e, wm});
        else if (format == u"yyyy年" || format == u"yy年")
            r = fmt(u"%s %.2d年", {g, e});
        else if (format == u"yyyy年m月d日" || format == u"yy年m月d日" || format == u"y年m月d日")
            r = fmt(u"%s %2d年%2d月%2d日", {g, e, wm, wd});
        else if (format == u"yyyy年m月" || format == u"yy年m月" || format == u"y年m月")
            r = fmt(u"%s %2d年%2d月", {g, e, wm});
        else if (format == u"y年" || format == u"y")
            r = fmt(u"%s %d年", {g, e});
        else if (format == u"yyyy年 m月 d日" || format == u"yy年 m月 d日" || format == u"y年 m月 d日")
            r = fmt(u"%s %2d年 %d月 %d日", {g, e, wm, wd});
        else if (format == u"yyyy年 m月" || format == u"yy年 m月" || format == u"y年 m月")
            r = fmt(u"%s %2d年 %d月", {g, e, wm});
        else if (format == u"yyyy年 mm月 dd日" || format == u"yy年 mm月 dd日")
            r = fmt(u"%s %.2d年 %.2d月 %.2d日", {g, e, wm, wd});
        else if (format == u"yyyy年 mm月" || format == u"yy年 mm月")
            r = fmt(u"%s %.2d年 %.2d月", {g, e, wm});
        if (eraMode == 0)
            r = delphiTrim(r);
        return r;
    } catch (const std::exception&) {
        return platform::FormatDateTime(u"yyyy年mm月dd日", date);
    }
}

void StrToVersionRec(const QString& text, TVersionRec& rec)
{
    rec = TVersionRec{0, 0, 0, 0, QStringLiteral("0.0.0.0")};
    const QStringList parts = text.split(u'.');
    uint32_t* fields[] = {&rec.Major, &rec.Minor, &rec.Revision, &rec.Build};
    for (qsizetype i = 0; i < parts.size() && i < 4; ++i)
        *fields[i] = versionPart(parts.at(i));
    // Keeps the text as given, including parts that were ignored or read as 0.
    rec.StringVersion = text;
}

uint32_t fnVersionRecKey(const TVersionRec& rec)
{
    // 2.1.3 gives (2 * 256 + 1) * 256 + 3 = 131331. The key sorts like the version only while
    // Minor and Revision stay below 256: 1.0.256 and 1.1.0 both give 65792.
    return (rec.Major * 256u + rec.Minor) * 256u + rec.Revision;
}

bool fnVersionRecGreater(const TVersionRec& a, const TVersionRec& b)
{
    return fnVersionRecKey(a) > fnVersionRecKey(b);
}

bool fnVersionRecLess(const TVersionRec& a, const TVersionRec& b)
{
    return fnVersionRecKey(a) < fnVersionRecKey(b);
}

bool fnIsVersionNewer(const QString& a, const QString& b)
{
    TVersionRec ra, rb;
    StrToVersionRec(a, ra);
    StrToVersionRec(b, rb);
    return fnVersionRecKey(ra) > fnVersionRecKey(rb);
}

bool fnIsVersionSameOrNewer(const QString& a, const QString& b)
{
    TVersionRec ra, rb;
    StrToVersionRec(a, ra);
    StrToVersionRec(b, rb);
    return fnVersionRecKey(ra) >= fnVersionRecKey(rb);
}

bool fnVarIsBlank(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return true;
    // Only a string can be blank by content: the number 0 is a value, and so is a string of
    // spaces.
    return value.typeId() == QMetaType::QString && value.toString().isEmpty();
}

QString fnVarToStrDef(const QVariant& value, const QString& def)
{
    return fnVarIsBlank(value) ? def : value.toString();
}

int32_t fnVarToIntDef(const QVariant& value, int32_t def)
{
    if (fnVarIsBlank(value))
        return def;
    bool ok = false;
    // Conversion goes through text, so a variant holding 3.7 yields the default instead of being
    // rounded.
    const int v = value.toString().trimmed().toInt(&ok, 10);
    return ok ? v : def;
}

Currency fnVarToCurrDef(const QVariant& value, Currency def)
{
    if (fnVarIsBlank(value))
        return def;
    try {
        // Unreadable text ends in the default either way, through an empty result or through an
        // exception.
        const auto v = Currency::fromString(value.toString().trimmed());
        return v ? *v : def;
    } catch (const std::exception&) {
        return def;
    }
}

double fnVarToFloatDef(const QVariant& value, double def)
{
    if (fnVarIsBlank(value))
        return def;
    bool ok = false;
    // Reads the C locale form with a decimal point; "1,234" is refused and gives the default.
    const double v = value.toString().trimmed().toDouble(&ok);
    return ok ? v : def;
}

// A character's position is its value in EasyDecode and the number of symbols is the modulus, so
// any change here makes existing scrambled texts decode differently.
const QString EasyEncodeSymbols =
    QStringLiteral("iI6PoMYmxeBXVkAUDJufywhGC8sKn19S2lrNEH30bOptqavLdWjzcT47QZR5gF");

// SecretKey is left untouched. ValidLength becomes 0, so the caller must set it before EasyDecode
// yields any characters.
void EasyEncodeInit(TEasyEncodeInfo& info)
{
    info.EncodeLength = 0;
    info.ValidLength = 0;
    info.BasicText.clear();
    info.EncodeText.clear();
}

// Shifts each symbol back by the running total of the key characters used so far. It reports
// failure by exception only, and BasicText is then unchanged because it is assigned after the
// loop.
bool EasyDecode(TEasyEncodeInfo& info)
{
    const QString text = info.EncodeText.left(256);
    const QString key = info.SecretKey.left(256);
    const int n = static_cast<int>(EasyEncodeSymbols.size());
    QString plain;
    int64_t sum = 0;
    qsizetype k = 0;
    for (qsizetype i = 0; i < text.size() && i < info.ValidLength; ++i) {
        // An empty key contributes nothing to the running sum.
        if (!key.isEmpty()) {
            // The total accumulates and the key repeats: key "ab" gives shifts of 97, 195, 292 and
            // so on.
            sum += key.at(k).unicode();
            if (++k == key.size())
                k = 0;
        }
        const qsizetype j = EasyEncodeSymbols.indexOf(text.at(i));
        if (j < 0)
            throw std::range_error("scrambled text holds a character outside the symbol table");
        // C++ keeps the sign of the dividend, so the remainder is lifted into range. With 62
        // symbols, position 5 and sum 130, -125 % 62 is -1, which becomes 61.
        const int64_t idx = ((j - sum) % n + n) % n;
        plain += EasyEncodeSymbols.at(idx);
    }
    info.BasicText = plain;
    return true;
}

bool fnEncryptText(const QString& text, const QString& key, int32_t keyLength, QString& result)
{
    result.clear();
    // Trimming only decides whether the text is blank; other text is enciphered with its outer
    // spaces intact.
    if (delphiTrim(text).isEmpty())
        return true;
    result = platform::TextCipher().encrypt(text, passphraseOf(key, keyLength));
    return true;
}

bool fnDecryptText(const QString& text, const QString& key, int32_t keyLength, QString& result)
{
    result.clear();
    if (delphiTrim(text).isEmpty())
        return true;
    const auto plain = platform::TextCipher().decrypt(text, passphraseOf(key, keyLength));
    // The result was cleared above, so a failed call never leaves an older value in it.
    if (!plain)
        return false;
    result = *plain;
    return true;
}

// Drops only the return value; an exception from the cipher still reaches the caller.
QString fnEncryptText(const QString& text, const QString& key, int32_t keyLength)
{
    QString r;
    fnEncryptText(text, key, keyLength, r);
    return r;
}

// An empty return can mean blank input or failed deciphering; the overload returning bool tells
// them apart.
QString fnDecryptText(const QString& text, const QString& key, int32_t keyLength)
{
    QString r;
    fnDecryptText(text, key, keyLength, r);
    return r;
}
