#pragma once
// Lengths of texts as the data counts them: code points (a surrogate pair is one
// character), display width (full-width 2, half-width 1) and bytes in the ANSI code
// page (Windows code page 932).

#include <QString>
#include <QStringView>

namespace platform {

// A surrogate pair counts once; a lone surrogate counts as one character.
int codePointCount(QStringView s);
// The first n code points (all of s when it is shorter), never splitting a pair.
QString leftCodePoints(QStringView s, int n);
// East Asian Width through ICU: Fullwidth, Wide and Ambiguous count 2 (as in a Japanese
// locale), every other code point 1 (half-width katakana included).
int displayWidth(QStringView s);
// Width of one code point by the same rule.
int codePointWidth(char32_t cp);
// Length in CP932 bytes; a character without a mapping counts as its '?' (1 byte).
int ansiByteLength(QStringView s);
// The longest prefix whose CP932 form fits in maxBytes; never splits a double-byte
// character or a surrogate pair.
QString leftAnsiBytes(QStringView s, int maxBytes);

} // namespace platform
