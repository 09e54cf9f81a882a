#pragma once
// Surrogate-aware counting of code points in UTF-16 text.

#include <QChar>
#include <QStringView>
#include <cstdint>

bool fnIsHighSurrogate(QChar unit);
bool fnIsLowSurrogate(QChar unit);
// Counts every unit that is a high surrogate or not a low surrogate: a
// surrogate pair counts once, a lone low surrogate not at all.
int32_t fnCodePointCount(QStringView text);
// The same for zero-terminated characters; nullptr counts 0.
int32_t fnCodePointCountP(const char16_t* text);
