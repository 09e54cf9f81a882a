#pragma once
// Text helpers of the shared code: case, width and kana mapping, fitting text
// into columns, rounding at a decimal position, dates as text in the Western
// or the Japanese era calendar, version strings, variant conversions, the
// keyed de-scrambler of stored passwords and the text cipher wrappers.

#include "common/uAccRecord.h"
#include "platform/core/Currency.h"
#include "platform/core/TDateTime.h"

#include <QString>
#include <QVariant>
#include <cstdint>

// Mapping flags of fnLCMapString (may be combined: one case flag, one kana
// flag, one width flag).
inline constexpr uint32_t LCMAP_LOWERCASE = 0x00000100;
inline constexpr uint32_t LCMAP_UPPERCASE = 0x00000200;
inline constexpr uint32_t LCMAP_HIRAGANA = 0x00100000;
inline constexpr uint32_t LCMAP_KATAKANA = 0x00200000;
inline constexpr uint32_t LCMAP_HALFWIDTH = 0x00400000;
inline constexpr uint32_t LCMAP_FULLWIDTH = 0x00800000;

// The default key of the text cipher and the de-scrambler (8 characters).
inline const QString quandel = QStringLiteral("Nv#Qd8kz");

// The text mapped by the flags (case, hiragana/katakana, half/full width); at
// most 256 characters of result.
QString fnLCMapString(uint32_t flags, const QString& text);
// Full-width small letters U+FF41..U+FF5A become full-width capitals.
QString fnZenkakuUpper(const QString& text);
// "#,##0".
QString fnFormatComma(int64_t value);
// The n-th (1-based) piece of the text split at the separator and at line
// breaks; empty when there is none.
QString fnGetTextLine(const QString& text, const QString& separator, int32_t n);
// "R" right-aligns to width code points (cut on the left), "L" left-aligns
// (cut on the right), "C" centres without cutting; other modes keep the text.
QString fnAlignText(const QString& text, int32_t width, const QString& mode);
// The rightmost width code points of the text after leading zeros.
QString fnZeroPad(const QString& text, int32_t width);
// Rounds up (towards +inf) / down (towards -inf) leaving position-1 decimals
// (position 1: whole numbers, 0: tens), with a 0.000001 tolerance.
double fnKiriage(int32_t position, double value);
double fnKirisute(int32_t position, double value);
// e^(exponent * ln base); base 0 gives 0.
double fnPower(double exponent, double base);
QString fnDelTabCrLf(const QString& text);
// The UTF-16 units in reverse order.
QString fnReverseText(const QString& text);
// "2024/03/05", "2024/3/5 12:34", "2024年3月5日"...; 0 when not a date.
TDateTime fnStrToDateTimeDef(const QString& text);
// "first ～ second", each "yyyy/mm/dd" or, with era display on, "era yy/mm/dd".
QString fnGetKikanText(TDateTime first, TDateTime second);
// A date as text by a slash format ("yyyy/m/d", "yy/mm/dd", ...). With era
// display on (SystemDef.NengoSwitch = 1) the era calendar is used and the era
// mode chooses the era text: 0 none (result trimmed), 1 name, 2 sign, 3 sign
// with every space removed, other modes the name.
QString fnDateToStr(const QString& format, int32_t eraMode, TDateTime date);
// The same with Japanese unit characters ("yyyy年m月d日", ...).
QString fnDateToStrJ(const QString& format, int32_t eraMode, TDateTime date);

// Reads "a.b.c.d" into the record (missing or non-numeric parts 0, parts after
// the fourth ignored); a negative part throws std::range_error.
void StrToVersionRec(const QString& text, TVersionRec& rec);
// (Major * 256 + Minor) * 256 + Revision; Build takes no part.
uint32_t fnVersionRecKey(const TVersionRec& rec);
bool fnVersionRecGreater(const TVersionRec& a, const TVersionRec& b);
bool fnVersionRecLess(const TVersionRec& a, const TVersionRec& b);
bool fnIsVersionNewer(const QString& a, const QString& b);
bool fnIsVersionSameOrNewer(const QString& a, const QString& b);

// Empty, null or an empty string.
bool fnVarIsBlank(const QVariant& value);
QString fnVarToStrDef(const QVariant& value, const QString& def);
int32_t fnVarToIntDef(const QVariant& value, int32_t def);
Currency fnVarToCurrDef(const QVariant& value, Currency def);
double fnVarToFloatDef(const QVariant& value, double def);

// The keyed de-scrambler of stored passwords.
struct TEasyEncodeInfo {
    int32_t EncodeLength = 0;
    int32_t ValidLength = 0;  // characters to unscramble
    QString SecretKey;
    QString BasicText;   // the plain result
    QString EncodeText;  // the scrambled input
};

// The 62 symbols of scrambled text, in their fixed order.
extern const QString EasyEncodeSymbols;

void EasyEncodeInit(TEasyEncodeInfo& info);
// Unscrambles EncodeText into BasicText with SecretKey; a character outside
// the symbol table throws std::range_error.
bool EasyDecode(TEasyEncodeInfo& info);

// The text cipher. An empty key stands for quandel, a key length of 0 (or
// more than the key holds) for the whole key. A blank text gives an empty
// result. Enciphering a text too long for the stored form, or without a
// usable installation key, throws platform::TextCipherError. Deciphering
// returns false with an empty result for any text this installation did not
// encipher with that key (foreign, garbled or altered).
bool fnEncryptText(const QString& text, const QString& key, int32_t keyLength, QString& result);
bool fnDecryptText(const QString& text, const QString& key, int32_t keyLength, QString& result);
// The same returning the result (empty on failure).
QString fnEncryptText(const QString& text, const QString& key, int32_t keyLength);
QString fnDecryptText(const QString& text, const QString& key, int32_t keyLength);
