#include "platform/text/TextMetrics.h"

#include "platform/text/Codec.h"

#include <unicode/uchar.h>

namespace platform {

namespace {

// Length in code units of the code point at i: 2 for a surrogate pair, else 1.
qsizetype codePointSize(QStringView s, qsizetype i)
{
    return (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) ? 2 : 1;
}

char32_t codePointAt(QStringView s, qsizetype i)
{
    return codePointSize(s, i) == 2 ? QChar::surrogateToUcs4(s[i], s[i + 1]) : s[i].unicode();
}

// Bytes of one code point in CP932: ASCII and half-width katakana take one, an
// unmappable character its single '?', everything else two.
int ansiBytesOf(QStringView codePoint)
{
    const char16_t c = codePoint.front().unicode();
    if (codePoint.size() == 1 && (c < 0x80 || (c >= 0xFF61 && c <= 0xFF9F)))
        return 1;
    return static_cast<int>(encodeText(codePoint, TextEncoding::ShiftJis).size());
}

} // namespace

int codePointCount(QStringView s)
{
    int n = 0;
    for (qsizetype i = 0; i < s.size(); i += codePointSize(s, i))
        ++n;
    return n;
}

QString leftCodePoints(QStringView s, int n)
{
    qsizetype i = 0;
    for (; n > 0 && i < s.size(); --n)
        i += codePointSize(s, i);
    return s.first(i).toString();
}

int codePointWidth(char32_t cp)
{
    switch (u_getIntPropertyValue(static_cast<UChar32>(cp), UCHAR_EAST_ASIAN_WIDTH)) {
    case U_EA_FULLWIDTH:
    case U_EA_WIDE:
    case U_EA_AMBIGUOUS:
        return 2;
    default:
        return 1;
    }
}

int displayWidth(QStringView s)
{
    int width = 0;
    for (qsizetype i = 0; i < s.size(); i += codePointSize(s, i))
        width += codePointWidth(codePointAt(s, i));
    return width;
}

int ansiByteLength(QStringView s)
{
    return static_cast<int>(encodeText(s, TextEncoding::ShiftJis).size());
}

QString leftAnsiBytes(QStringView s, int maxBytes)
{
    int used = 0;
    for (qsizetype i = 0; i < s.size();) {
        const qsizetype size = codePointSize(s, i);
        used += ansiBytesOf(s.sliced(i, size));
        if (used > maxBytes)
            return s.first(i).toString();
        i += size;
    }
    return s.toString();
}

} // namespace platform
