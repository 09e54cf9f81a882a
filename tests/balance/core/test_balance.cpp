/*
 * Pins down the group layout tables, the clearing of the balance array, the debit/credit balance
 * test and the rounding of ratios. The tables, AccInf and KikanSagakuTbl are globals shared by the
 * whole process: pcKGroupTable_Init fills the tables for one kind of data, and the balance
 * functions then read whatever was set last. Tests that change this state therefore put standard
 * values back at their end, and the first layout test only holds while no earlier test has called
 * pcKGroupTable_Init.
 */
#include "balance/core/uAccBalance.h"
#include "common/uAccRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Holds both tables by value, so a snapshot stays as taken when pcKGroupTable_Init rewrites the
// globals; the defaulted comparison covers every element of both.
struct TableSnapshot {
    std::array<QString, KGroupCodeCount> codes;
    std::array<uint16_t, KGroupRowCount> rows;
    bool operator==(const TableSnapshot&) const = default;
};

TableSnapshot snapshot()
{
    return {KGroupCodeTbl, KGroupRowTbl};
}

} // namespace

TEST(BalanceLayout, StartsWithStandardRowsAndMedicalCodesInTheMiddle)
{
    // Nothing has set the tables yet in this process.
    EXPECT_EQ(fnFirstAccountRow(), 51);
    EXPECT_EQ(KGroupCodeTbl[38], QStringLiteral("3340"));
    // A call for standard data turns this entry into "****", so the starting codes differ from
    // what pcKGroupTable_Init(false) leaves.
    EXPECT_EQ(KGroupCodeTbl[88], QStringLiteral("3450"));
    EXPECT_EQ(KGroupCodeTbl[148], QStringLiteral("5510"));
    EXPECT_EQ(KGroupRowTbl[49], 23);
}

TEST(BalanceLayout, EntriesOfEachKind)
{
    struct Case {
        bool medical;
        int entry;
        const char* code;
    };
    for (const Case& c : {Case{false, 0, "1100"}, Case{false, 68, "5880"}, Case{false, 72, "6200"},
                          Case{false, 84, "8400"}, Case{false, 88, "****"}, Case{false, 141, "****"},
                          Case{false, 146, "8400"}, Case{false, 149, "5820"}, Case{true, 72, "6950"},
                          Case{true, 84, "9280"}, Case{true, 97, "4480"}, Case{true, 141, "9600"},
                          Case{true, 146, "9600"}, Case{true, 148, "****"}, Case{true, 87, "5688"}}) {
        pcKGroupTable_Init(c.medical);
        EXPECT_EQ(KGroupCodeTbl[c.entry], QLatin1String(c.code)) << c.medical << " entry " << c.entry;
    }
    struct Row {
        bool medical;
        int word;
        int row;
    };
    // Several words may share a row (110 and 111 both give 45). Rows 23 and 45 of standard data
    // and 19 and 53 of medical data are the ones the balance test compares further down.
    for (const Row& r : {Row{false, 2, 1}, Row{false, 45, 22}, Row{false, 49, 23}, Row{false, 66, 28},
                         Row{false, 87, 38}, Row{false, 108, 44}, Row{false, 110, 45}, Row{false, 111, 45},
                         Row{false, 116, 0}, Row{true, 30, 14}, Row{true, 47, 19}, Row{true, 53, 0},
                         Row{true, 65, 31}, Row{true, 68, 0}, Row{true, 87, 42}, Row{true, 107, 0},
                         Row{true, 109, 48}, Row{true, 116, 53}, Row{true, 117, 0}}) {
        pcKGroupTable_Init(r.medical);
        EXPECT_EQ(KGroupRowTbl[r.word], r.row) << r.medical << " word " << r.word;
        EXPECT_EQ(fnFirstAccountRow(), 51);
    }
}

TEST(BalanceLayout, LastKindWinsWhateverCameBefore)
{
    pcKGroupTable_Init(false);
    const TableSnapshot standard = snapshot();
    pcKGroupTable_Init(true);
    const TableSnapshot medical = snapshot();
    // Without this the equalities below would also hold for an initialization that ignores its
    // argument.
    EXPECT_NE(standard, medical);
    // Going back after medical data shows that no medical entry survives; the doubled call below
    // shows that repeating a kind changes nothing.
    pcKGroupTable_Init(false);
    EXPECT_EQ(snapshot(), standard);
    pcKGroupTable_Init(true);
    pcKGroupTable_Init(true);
    EXPECT_EQ(snapshot(), medical);
}

TEST(BalanceArray, CapacityFollowsTheOpenDataSet)
{
    AccInf.ZaimuDataType = nvztBasic;
    EXPECT_EQ(fnBalanceRecMax(), 500);
    AccInf.ZaimuDataType = nvztTolvane;
    EXPECT_EQ(fnBalanceRecMax(), 700);
    // AccInf outlives the test, so the standard kind is put back for the tests that follow.
    AccInf.ZaimuDataType = nvztBasic;
}

TEST(BalanceArray, ClearEmptiesAmountsAndKeepsTheBreakdown)
{
    std::vector<TBALANCE> bal(500);
    std::vector<TQSORT> sort(500);
    TBALANCE& r = bal[7];
    r.KAMOKU.KCODE = QStringLiteral("1110");
    r.KAMOKU.REC = 3;
    r.WNUM4 = Currency::fromInt(123);
    // Indices below zero hold earlier years (the allocation tests read last year's period 3 at 3 -
    // 16 = -13), so a clear that began at 0 would miss this one.
    r.EZANDAKA[-32] = Currency::fromInt(1);
    r.EZANDAKA[19] = Currency::fromInt(2);
    r.HOJONUM = 2;
    r.HOJOUTIWAKE.resize(2);
    r.HOJOUTIWAKE[1].HCODE = QStringLiteral("01");
    r.WCNT = 5;
    r.ZENKI = Currency::fromInt(9);
    r.BUMON.HAIBUNRITU[19] = Currency::fromInt(50);
    sort[7].Key = QStringLiteral("A");
    sort[7].Rec = 99;

    pcBalanceArray_Clear(bal, sort);

    EXPECT_TRUE(r.KAMOKU.KCODE.isEmpty());
    EXPECT_EQ(r.KAMOKU.REC, 0);
    EXPECT_EQ(r.WNUM4, Currency());
    EXPECT_EQ(r.EZANDAKA[-32], Currency());
    EXPECT_EQ(r.EZANDAKA[19], Currency());
    EXPECT_EQ(r.BUMON.HAIBUNRITU[19], Currency());
    // Only the count drops to zero; the vector keeps its two entries and their old contents.
    // Readers must go by HOJONUM, not by the vector's size.
    EXPECT_EQ(r.HOJONUM, 0);
    ASSERT_EQ(r.HOJOUTIWAKE.size(), 2u);
    EXPECT_EQ(r.HOJOUTIWAKE[1].HCODE, QStringLiteral("01"));
    // WCNT and ZENKI survive the clear as well, so a caller that needs them empty has to reset
    // them itself.
    EXPECT_EQ(r.WCNT, 5);
    EXPECT_EQ(r.ZENKI, Currency::fromInt(9));
    for (int i = 0; i < 500; ++i) {
        // Each entry ends up pointing at its own row, with a key that compares greater than any
        // ASCII code in a plain QString comparison.
        ASSERT_EQ(sort[i].Key, QString(QChar(0xFF9F)));
        ASSERT_EQ(sort[i].Rec, i);
    }
}

TEST(BalanceArray, ShortSortIndexFailsAfterClearingTheRowsBeforeIt)
{
    std::vector<TBALANCE> bal(4);
    std::vector<TQSORT> sort(2);
    bal[0].WNUM1 = Currency::fromInt(1);
    bal[3].WNUM1 = Currency::fromInt(1);
    // Rows 0 and 1 have sort entries; index 2 is the first without one and throws, so row 3 is
    // never reached and keeps its amount.
    EXPECT_THROW(pcBalanceArray_Clear(bal, sort), std::out_of_range);
    EXPECT_EQ(bal[0].WNUM1, Currency());
    EXPECT_EQ(bal[3].WNUM1, Currency::fromInt(1));
}

// The balance test by kind of data: the rows it compares, a difference of
// one unit of the fourth decimal, the department early exit and the
// per-period differences of corporate data.
TEST(BalanceTest, ComparesTheProfitRowsOfEachKind)
{
    const TACCINF savedAcc = AccInf;
    const Currency unit = Currency::fromRaw(1);
    const Currency profit = Currency::fromInt(1234567);
    struct Case {
        int32_t dataType;
        bool medical;
        size_t bsRow, plRow;  // the rows compared (WNUM4), or for corporations the PL row's WNUM3
    };
    for (const Case& c : {Case{2, false, 23, 45}, Case{3, true, 19, 53}, Case{1, false, 0, 45}}) {
        SCOPED_TRACE(c.dataType);
        pcKGroupTable_Init(c.medical);
        AccInf = TACCINF{};
        AccInf.DATATYPE = c.dataType;
        std::vector<TBALANCE> bal(c.medical ? 700 : 500);
        if (c.dataType == 1) {
            // The difference row (group "3340") moved by the profit over the
            // year, of which 100 yen were differences the trial balance found.
            TBALANCE& diff = bal[60];
            diff.KAMOKU.GROUPM2 = QStringLiteral("3340");
            diff.WNUM1 = Currency::fromInt(5000);
            // The row moves by 1234567 + 100 = 1234667; less the recorded differences 60 + 40 =
            // 100 that leaves 1234567, equal to the WNUM3 of the profit-and-loss row.
            diff.WNUM4 = diff.WNUM1 + profit + Currency::fromInt(100);
            KikanSagakuTbl.fill(Currency());
            KikanSagakuTbl[4] = Currency::fromInt(60);
            KikanSagakuTbl[16] = Currency::fromInt(40);
            KikanSagakuTbl[0] = Currency::fromInt(999);  // outside 1..16
            bal[c.plRow].WNUM3 = profit;
        } else {
            bal[c.bsRow].WNUM4 = profit;
            bal[c.plRow].WNUM4 = profit;
        }
        // The leftover line shows that a passing test empties the list rather than leaving it
        // alone.
        TStringArry msgs{QStringLiteral("old")};
        EXPECT_TRUE(fnTaisyakuBalanceTest(1, 16, QString(), bal, msgs));
        EXPECT_TRUE(msgs.empty());

        // Kinds 2 and 3 compare WNUM4 and kind 1 compares WNUM3, so moving both upsets the balance
        // for each of them.
        bal[c.plRow].WNUM4 += unit;
        bal[c.plRow].WNUM3 += unit;
        EXPECT_FALSE(fnTaisyakuBalanceTest(1, 16, QString(), bal, msgs));
        ASSERT_EQ(msgs.size(), 10u);
        EXPECT_EQ(msgs[0], QStringLiteral("貸借バランスが合っていません。"));
        EXPECT_EQ(msgs[6], QStringLiteral("５．個人データの場合は開始残高登録で貸借差額は発生していないか。"));
        EXPECT_EQ(msgs[7], QStringLiteral(" "));
        EXPECT_EQ(msgs[9], QStringLiteral("［拡張機能－仕訳残高修復］を行ってください。"));

        // Department management with a department given: no test; without
        // one the test runs.
        AccInf.BUMON_KANRI = 1;
        // The list still holds the ten lines of the failure above, so the early exit has to clear
        // it too.
        EXPECT_TRUE(fnTaisyakuBalanceTest(1, 16, QStringLiteral("10"), bal, msgs));
        EXPECT_TRUE(msgs.empty());
        EXPECT_FALSE(fnTaisyakuBalanceTest(1, 16, QString(), bal, msgs));
    }
    // A corporation without a difference row and an unknown kind pass.
    std::vector<TBALANCE> bal(500);
    bal[45].WNUM3 = profit;
    TStringArry msgs;
    AccInf = TACCINF{};
    AccInf.DATATYPE = 1;
    EXPECT_TRUE(fnTaisyakuBalanceTest(1, 16, QString(), bal, msgs));
    AccInf.DATATYPE = 4;
    // Row 45 has no WNUM4 to match this, which would fail as kind 2.
    bal[23].WNUM4 = profit;
    EXPECT_TRUE(fnTaisyakuBalanceTest(1, 16, QString(), bal, msgs));
    // The differences are summed over the periods asked for only.
    EXPECT_EQ(fnKikanSagakuSum(1, 16), Currency::fromInt(100));
    // The table still carries the corporate figures: periods 4 and 16 lie just outside this range,
    // and a reversed range sums to zero.
    EXPECT_EQ(fnKikanSagakuSum(5, 15), Currency());
    EXPECT_EQ(fnKikanSagakuSum(16, 1), Currency());
    EXPECT_THROW(fnKikanSagakuSum(1, 17), std::out_of_range);
    KikanSagakuTbl.fill(Currency());
    pcKGroupTable_Init(false);
    AccInf = savedAcc;
}

TEST(BalanceRatio, APercentWithOneDecimalHalfAwayFromZeroThatNeverWrapsPastItsLimits)
{
    // Raw amounts count ten-thousandths, so tenths(123) is 12.3: the ratio 0.12345 is 12.345
    // percent and rounds to it, while 0.12355 gives 12.4.
    const auto tenths = [](int64_t n) { return Currency::fromRaw(n * (Currency::Scale / 10)); };
    const struct {
        double ratio;
        Currency percent;
    } cases[] = {
        {0.12345, tenths(123)}, {0.12355, tenths(124)}, {-0.12355, tenths(-124)}, {1.0, tenths(1000)}, {0.0, Currency()},
        {std::nan(""), Currency()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fnKouseiRitu_Round(c.ratio), c.percent) << c.ratio;
    // An amount of trillions over a base of a yen stays beyond the limits the
    // callers set (9999.0 and -999.0), with its sign.
    for (const double huge : {1e13, 9.2e14, 1e300, std::numeric_limits<double>::infinity()}) {
        // 1e13 is 1e15 percent, or 1e19 ten-thousandths, more than the 9.22e18 a signed 64-bit
        // integer holds; a plain conversion could come out with the wrong sign.
        EXPECT_GT(fnKouseiRitu_Round(huge), Currency::fromInt(9999)) << huge;
        EXPECT_LT(fnKouseiRitu_Round(-huge), Currency::fromInt(-999)) << -huge;
    }
}
