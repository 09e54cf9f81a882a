#pragma once
// The statutory depreciation rate tables and the exact rate type they use.
//
// A rate is a plain fraction held as an integer scaled by 100,000, so every
// published rate (at most five decimals: 0.06552) is exact and products with
// amounts can be evaluated without binary floating point.

#include "platform/core/Currency.h"

#include <array>
#include <compare>
#include <cstdint>

class TRitu {
public:
    static constexpr int64_t Scale = 100000;

    constexpr TRitu() = default;
    static constexpr TRitu fromRaw(int64_t raw) { TRitu r; r.m_raw = raw; return r; }
    // A rate held as an amount with four decimals (0.2500 for 25 %); exact.
    static TRitu fromCurrency(Currency rate);

    constexpr int64_t raw() const { return m_raw; }
    constexpr bool isZero() const { return m_raw == 0; }
    double toDouble() const { return static_cast<double>(m_raw) / Scale; }
    // The rate as an amount with four decimals, the fifth rounded half away
    // from zero.
    Currency toCurrency() const;

    constexpr auto operator<=>(const TRitu&) const = default;

private:
    int64_t m_raw = 0;
};

// One row of a rate table, indexed by the useful life it repeats.
struct TSyokyakuRituRec {
    int32_t TaiyoNensu = 0;
    TRitu TeigakuRitu;     // straight line
    TRitu TeirituRitu;     // declining balance (250 % or 200 % by table)
    TRitu KaiteiRitu;      // revised rate
    TRitu HosyouRitu;      // guarantee rate
    TRitu KyuTeigakuRitu;  // old straight line
    TRitu KyuTeirituRitu;  // old declining balance
};

// Useful lives 0..100; rows 0 and 1 are zero, row 2 has no revised and no
// guarantee rate.
inline constexpr int SyokyakuRituMaxNensu = 100;
using TSyokyakuRituTable = std::array<TSyokyakuRituRec, SyokyakuRituMaxNensu + 1>;

// The two tables differ only in their three declining-balance columns.
extern const TSyokyakuRituTable SyokyakuRituTable250;
extern const TSyokyakuRituTable SyokyakuRituTable200;
