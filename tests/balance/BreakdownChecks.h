#pragma once
// Checks of an account's sub-account breakdown that the tests of the standard
// and the medical engines share: the breakdown adds up to the account.

#include "common/uAccRecord.h"

#include <gtest/gtest.h>

#include <QString>

namespace breakdown {

// An account whose amounts without a sub-account open at -300 with debit 100
// and credit 200 in period 1 (figures that add up to zero), and whose
// sub-account opens at 500 with debit 40 in period 5: the blank entry is kept.
inline void expectZeroSumBlankEntryKept(const TBALANCE& acc)
{
    EXPECT_EQ(acc.TZANDAKA[16], Currency::fromInt(140));
    ASSERT_EQ(acc.HOJONUM, 2);
    const THOJOUTIWAKE& blank = acc.HOJOUTIWAKE[0];
    EXPECT_EQ(blank.HCODE, QStringLiteral(" "));
    EXPECT_EQ(blank.KAISIZAN, Currency::fromInt(-300));
    EXPECT_EQ(blank.TZANDAKA[16], Currency::fromInt(-400));
    EXPECT_EQ(acc.HOJOUTIWAKE[1].TZANDAKA[16], Currency::fromInt(540));
    EXPECT_EQ(blank.TZANDAKA[16] + acc.HOJOUTIWAKE[1].TZANDAKA[16], acc.TZANDAKA[16]);
}

// A credit-side profit-and-loss account with sales of 300 in period 1 (its
// sub-accounts 200 and 100) and 70 in period 6 (the first sub-account).
inline void giveSalesSubAccounts(TBALANCE& b)
{
    b.KASSUM[1] = Currency::fromInt(300);
    b.KASSUM[6] = Currency::fromInt(70);
    b.HOJONUM = 2;
    b.HOJOUTIWAKE.resize(2);
    b.HOJOUTIWAKE[0].KASSUM[1] = Currency::fromInt(200);
    b.HOJOUTIWAKE[0].KASSUM[6] = Currency::fromInt(70);
    b.HOJOUTIWAKE[1].KASSUM[1] = Currency::fromInt(100);
}

// A period range of that account: the account's opening and closing, the
// sub-accounts' and the first one's share.
struct SalesRange {
    int kikan, start, end;
    qint64 open, close, open1, close1, close2;
    const char* share1;
};
inline constexpr SalesRange SalesRanges[] = {
    {2, 0, 0, 0, 70, 0, 70, 0, "100.0"},         // periods 5 to 8
    {7, 5, 8, 0, 70, 0, 70, 0, "100.0"},         // as passed, after the start
    {0, 5, 8, 300, 370, 200, 270, 100, "73.0"},  // as passed: the year so far
};

inline void expectSalesRange(const TBALANCE& b, const SalesRange& c)
{
    EXPECT_EQ(b.WNUM1, Currency::fromInt(c.open));
    EXPECT_EQ(b.WNUM4, Currency::fromInt(c.close));
    EXPECT_EQ(b.HOJOUTIWAKE[0].WNUM1, Currency::fromInt(c.open1));
    EXPECT_EQ(b.HOJOUTIWAKE[0].WNUM4, Currency::fromInt(c.close1));
    EXPECT_EQ(b.HOJOUTIWAKE[1].WNUM4, Currency::fromInt(c.close2));
    EXPECT_EQ(b.HOJOUTIWAKE[0].WNUM4 + b.HOJOUTIWAKE[1].WNUM4, b.WNUM4);
    EXPECT_EQ(b.HOJOUTIWAKE[0].WNUM5, Currency::fromString(QString::fromLatin1(c.share1)).value());
}

} // namespace breakdown
