#pragma once
// Helpers that the copiers and tree writers of the income kinds share
// (st14.cpp, st14Ippan.cpp, st14Fudosan.cpp, st14Nougyou.cpp); not part of
// the export's interface.

#include "platform/core/Currency.h"

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// The position of a statement row that the file does not carry.
inline constexpr int32_t NoPos = 99;

// Copies the amount (Kingaku) of each statement row r (1..N) to position
// idx[r-1] of `values`; rows mapped to NoPos are left out.
template <typename Rows, size_t N>
void copyByIndex(const Rows& rows, const std::array<int32_t, N>& idx, std::vector<Currency>& values)
{
    for (size_t r = 1; r <= N; ++r) {
        const int32_t pos = idx[r - 1];
        if (pos != NoPos)
            values.at(static_cast<size_t>(pos)) = rows[static_cast<int>(r)].Kingaku;
    }
}

// The 93 element names of the balance-sheet amounts, in position order: the
// opening and closing amount of the asset rows 1..23 (named by `assets`),
// JIGYOUNUSIKASI_KIMATU, the opening and closing amount of the liability rows
// 1..21 (row i named by liability(i)), then JIGYOUNUSIKARI_KIMATU, the two
// MOTOIREKIN amounts and KOUJYOMAESYOTOKUKINNGAKU_KIMATU.
std::vector<QString> fnTaisyakuNames(const std::array<const char*, 23>& assets,
                                     const std::function<QString(int)>& liability);
