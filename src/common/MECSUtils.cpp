/*
 * Counts code points in UTF-16 text by passing over low surrogates, so the pair D83D DE00 counts
 * 1, through its high half.
 */
#include "common/MECSUtils.h"

bool fnIsHighSurrogate(QChar unit)
{
    return unit.unicode() >= 0xD800 && unit.unicode() <= 0xDBFF;
}

bool fnIsLowSurrogate(QChar unit)
{
    return unit.unicode() >= 0xDC00 && unit.unicode() <= 0xDFFF;
}

int32_t fnCodePointCount(QStringView text)
{
    int32_t n = 0;
    for (QChar c : text) {
        if (fnIsHighSurrogate(c) || !fnIsLowSurrogate(c))
            ++n;
    }
    return n;
}

int32_t fnCodePointCountP(const char16_t* text)
{
    if (!text)
        return 0;
    return fnCodePointCount(QStringView(text));
}
