// Summary rows of the monthly view of standard data and of medical data:
// which account lands in which summary row, the totals and the balancing
// profit, the ratios and the budget summaries, on hand-built arrays.

#include "balance/uAccTlGokei.h"
#include "balance/uAccTukiGokei.h"

#include "balance/core/uAccBalance.h"
#include "common/uAccRecord.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

Currency yen(qint64 v) { return Currency::fromInt(v); }
Currency pct(double v) { return Currency::fromDouble(v); }

int32_t w(int n) { return KGroupRowTbl.at(static_cast<size_t>(n)); }

class StandardSummary : public ::testing::Test {
protected:
    void SetUp() override
    {
        AccInf = TACCINF{};
        AccInf.DATATYPE = 2;
        pcKGroupTable_Init(false);
        bal.assign(80, TBALANCE{});
    }
    void TearDown() override { AccInf = TACCINF{}; }

    // An account row at the next free row from 51 on.
    TBALANCE& account(const char* code, int dac, qint64 balance, int t = 5)
    {
        TBALANCE& b = bal.at(static_cast<size_t>(next++));
        b.KAMOKU.KCODE = QString::fromLatin1(code);
        b.KAMOKU.GROUPM2 = QString::fromLatin1(code);
        b.KAMOKU.DAC = dac;
        b.TZANDAKA[t] = yen(balance);
        b.EZANDAKA[t] = yen(balance);
        return b;
    }
    Currency tz(int word, int t = 5) const { return bal.at(static_cast<size_t>(w(word))).TZANDAKA[t]; }

    std::vector<TBALANCE> bal;
    int32_t next = 51;
    TTukiGokeiState st;
};

} // namespace

// Each account code is found by the side code it leaves on the one summary
// row it adds into (every summary row starts with side code 0).
TEST_F(StandardSummary, EachCodeAddsIntoTheRowOfTheFirstLineThatEnclosesIt)
{
    struct Case {
        const char* code;
        int row;  // -1: no summary row
    } cases[] = {
        {"1110", w(3)},  {"1120", -1},    {"1121", w(5)},   {"1900", -1},    {"3330", -1},
        {"3340", -1},    {"3380", -1},    {"3381", w(50)},  {"3900", -1},    {"5685", 46},
        {"5790", w(79)}, {"5810", w(79)}, {"5829", w(79)},  {"5830", w(83)}, {"5850", w(83)},
        {"8300", w(111)}, {"8400", -1},   {"9900", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        SetUp();
        next = 51;
        account(c.code, 3, 10);
        pcTukiGokei_Calcu(bal, 5, st);
        for (int32_t r = 0; r < 51; ++r)
            EXPECT_EQ(bal[static_cast<size_t>(r)].KAMOKU.DAC, r == c.row ? 3 : 0) << "row " << r;
    }
}

// A small chart at slot 5 (figures in yen):
//   1110 cash 900 (w3), 1500 receivable 500 (w13), 2110 payables 600 (w25),
//   3110 capital 300 (w33), 3340 profit account 77, 4110 sales 2000 (w67),
//   5300 purchases 1200 (w71), 6110 expenses 300 (w85).
// Assets w23 = 900 + 500 = 1400; liabilities w31 = 600.
// Profit and loss: w83 = 2000 - 1200 = 800, w87 = 800 - 300 = 500 = w111.
TEST_F(StandardSummary, CorporationPutsTheBalancingProfitOnTheProfitAccount)
{
    AccInf.DATATYPE = 1;
    account("1110", 1, 900);
    account("1500", 1, 500);
    account("2110", 3, 600);
    account("3110", 3, 300);
    TBALANCE& profit = account("3340", 3, 77);
    profit.WNUM4 = yen(5);
    account("4110", 3, 2000);
    account("5300", 1, 1200);
    account("6110", 1, 300);
    pcTukiGokei_Calcu(bal, 5, st);

    EXPECT_EQ(st.RiekiRow, 55);
    EXPECT_EQ(tz(23), yen(1400));
    // Profit = 1400 - (600 + 300) = 500, also added into w43; w50 = 300 + 500.
    EXPECT_EQ(profit.TZANDAKA[5], yen(500));
    EXPECT_EQ(profit.WNUM4, Currency());
    EXPECT_EQ(tz(43), yen(500));
    EXPECT_EQ(tz(50), yen(800));
    EXPECT_EQ(tz(58), yen(1400));
    EXPECT_EQ(tz(83), yen(800));
    EXPECT_EQ(tz(111), yen(500));
    // Ratios: cash 900 / 1400 = 64.3 %, profit 500 / 1400 = 35.7 %,
    // purchases 1200 / 2000 = 60.0 %.
    EXPECT_EQ(bal[51].KOUSEI[5], pct(64.3));
    EXPECT_EQ(profit.KOUSEI[5], pct(35.7));
    EXPECT_EQ(bal[57].KOUSEI[5], pct(60.0));
}

TEST_F(StandardSummary, IndividualPutsTheBalancingProfitIntoTheEquityRow)
{
    account("1110", 1, 900);
    account("1500", 1, 500);
    account("2110", 3, 600);
    account("3110", 3, 300);
    TBALANCE& profit = account("3340", 3, 77);
    pcTukiGokei_Calcu(bal, 5, st);
    EXPECT_EQ(st.KojinRiekiRow, w(50));
    EXPECT_EQ(tz(50), yen(500));
    EXPECT_EQ(tz(56), yen(800));
    EXPECT_EQ(tz(58), yen(1400));
    EXPECT_EQ(profit.TZANDAKA[5], yen(77));
}

TEST_F(StandardSummary, CorporationWithoutProfitAccountWritesRowZero)
{
    AccInf.DATATYPE = 1;
    account("1110", 1, 900);
    account("2110", 3, 600);
    pcTukiGokei_Calcu(bal, 5, st);
    EXPECT_EQ(st.RiekiRow, 0);
    EXPECT_EQ(bal[0].TZANDAKA[5], yen(300));
    EXPECT_EQ(tz(43), yen(300));
}

TEST_F(StandardSummary, OpeningsOfEarlierYearsAreSummedOnlyForSlot16)
{
    TBALANCE& cash = account("1110", 1, 900);
    cash.TOUKI_KISHU = yen(40);
    cash.KAISIZAN_A[1] = yen(30);
    pcTukiGokei_Calcu(bal, 5, st);
    EXPECT_EQ(bal[static_cast<size_t>(w(3))].TOUKI_KISHU, yen(40));
    EXPECT_EQ(bal[static_cast<size_t>(w(3))].KAISIZAN_A[1], Currency());
    pcTukiGokei_Calcu(bal, 16, st);
    EXPECT_EQ(bal[static_cast<size_t>(w(3))].TOUKI_KISHU, yen(40));  // reset, not doubled
    EXPECT_EQ(bal[static_cast<size_t>(w(3))].KAISIZAN_A[1], yen(30));
    pcTukiKisyuGokei_Calcu(bal, st);
    EXPECT_EQ(bal[static_cast<size_t>(w(23))].KAISIZAN_A[1], yen(30));
    EXPECT_EQ(bal[static_cast<size_t>(w(23))].TOUKI_KISHU, yen(40));
}

TEST_F(StandardSummary, RatioIsBoundedAndAZeroBaseLeavesItAlone)
{
    struct Case {
        double in, out;
    } cases[] = {{20000.0, 9999.0}, {9999.0, 9999.0}, {-999.0, -999.0}, {-5000.0, -999.0}, {12.3, 12.3}};
    for (const Case& c : cases)
        EXPECT_EQ(fnKouseiRitu_Limit(pct(c.in)), pct(c.out)) << c.in;

    TBALANCE& cash = account("1110", 1, 200);
    account("1500", 3, -199);  // assets total 1: cash is 20000 %
    cash.KOUSEI[6] = pct(42.0);
    pcTukiGokei_Calcu(bal, 5, st);
    EXPECT_EQ(cash.KOUSEI[5], pct(9999.0));
    pcTukiGokei_Calcu(bal, 6, st);  // nothing in slot 6: base 0
    EXPECT_EQ(cash.KOUSEI[6], pct(42.0));
}

// Budgets at slot 3: sales 1000 (w67), 5100 cost 40 (w69's own line),
// purchases 300 (w71), 5810 outsourcing 20 (w79), a balance-sheet account 999
// and a side code 0 account. w81 = 20, w71 = 40 + 20 + 300 = 360, w69 = 20,
// w83 = 1000 - 360 = 640 = w111.
TEST_F(StandardSummary, BudgetSummaryCoversProfitAndLossOnly)
{
    auto budget = [&](const char* code, int dac, qint64 v) {
        TBALANCE& b = account(code, dac, 0);
        b.YOSAN[3] = yen(v);
        b.PROYOSAN[1][3] = yen(2 * v);
        b.PROJISSEKI[3] = yen(3 * v);
    };
    budget("4110", 3, 1000);
    budget("5100", 1, 40);
    budget("5300", 1, 300);
    budget("5810", 1, 20);
    budget("1110", 1, 999);
    budget("6110", 0, 555);
    bal[static_cast<size_t>(w(67))].YOSAN[0] = yen(7);
    bal[static_cast<size_t>(w(85))].KAMOKU.DAC = 9;
    for (int t = 1; t <= 15; ++t)
        pcTukiYosanGokei_Calcu(bal, t);

    auto y = [&](int word) { return bal[static_cast<size_t>(w(word))].YOSAN[3]; };
    EXPECT_EQ(y(81), yen(20));
    EXPECT_EQ(y(71), yen(360));
    EXPECT_EQ(y(69), yen(20));
    EXPECT_EQ(y(83), yen(640));
    EXPECT_EQ(y(111), yen(640));
    EXPECT_EQ(y(3), Currency());
    EXPECT_EQ(bal[static_cast<size_t>(w(111))].PROYOSAN[1][3], yen(1280));
    EXPECT_EQ(bal[static_cast<size_t>(w(111))].PROJISSEKI[3], yen(1920));
    EXPECT_EQ(bal[static_cast<size_t>(w(111))].PROJISSEKI[4], Currency());
    EXPECT_EQ(bal[static_cast<size_t>(w(67))].YOSAN[0], yen(7));
    EXPECT_EQ(bal[static_cast<size_t>(w(85))].KAMOKU.DAC, 9);
    EXPECT_EQ(bal[static_cast<size_t>(w(85))].YOSAN[3], Currency());
}

// ---- medical chart ----

namespace {

// Summary rows 1..24 with codes 1120, 1240, .. 3880 and rows 25..53 with
// 4000, 4150, .. 8200; accounts from row 61 on.
class MedicalSummary : public ::testing::Test {
protected:
    void SetUp() override
    {
        AccInf = TACCINF{};
        bal.assign(90, TBALANCE{});
        for (int s = 1; s <= 53; ++s)
            bal[static_cast<size_t>(s)].KAMOKU.GROUPM1 = code(s);
    }
    static QString code(int s) { return QString::number(s <= 24 ? 1000 + 120 * s : 4000 + 150 * (s - 25)); }
    TBALANCE& account(const QString& g1, int dac, qint64 v, int t = 5)
    {
        TBALANCE& b = bal.at(static_cast<size_t>(next++));
        b.KAMOKU.GROUPM1 = g1;
        b.KAMOKU.DAC = dac;
        b.TZANDAKA[t] = yen(v);
        b.EZANDAKA[t] = yen(v);
        return b;
    }
    Currency tz(int r, int t = 5) const { return bal.at(static_cast<size_t>(r)).TZANDAKA[t]; }
    std::vector<TBALANCE> bal;
    int32_t next = TlKamokuRowStart;
};

} // namespace

TEST_F(MedicalSummary, AccountsBetweenTwoSummaryCodesGoToTheUpperOne)
{
    account(QStringLiteral("1000"), 1, 1);      // at the first bound: nowhere
    account(QStringLiteral("1100"), 1, 10);     // row 1 (1120)
    account(QStringLiteral("1120"), 1, 100);    // equal to row 1's code: nowhere
    account(QStringLiteral("1300"), 0, 5000);   // side 0: row 3 takes the side only
    bal[3].KAMOKU.DAC = 7;
    account(QStringLiteral("1500"), 2, 7);      // row 5 (1600), subtracted
    pcTlGokei_Kasan(bal, 1, {[](TBALANCE& b) -> Currency& { return b.TZANDAKA[5]; }});
    EXPECT_EQ(tz(1), yen(10));
    EXPECT_EQ(tz(2), Currency());
    EXPECT_EQ(tz(3), Currency());
    EXPECT_EQ(bal[3].KAMOKU.DAC, 0);
    EXPECT_EQ(tz(5), yen(-7));
    EXPECT_EQ(bal[5].KAMOKU.DAC, 2);
}

TEST_F(MedicalSummary, EmptySummaryRowKeepsTheBoundAndChartKindTwoComparesGroupR1)
{
    bal[2].KAMOKU.GROUPM1.clear();               // row 2 is no summary row
    account(QStringLiteral("1130"), 1, 10);  // between row 1's 1120 and row 3's 1360
    pcTlGokei_Kasan(bal, 1, {[](TBALANCE& b) -> Currency& { return b.TZANDAKA[5]; }});
    EXPECT_EQ(tz(2), Currency());
    EXPECT_EQ(tz(3), yen(10));

    // Chart kind 2: the account's and the summary row's GROUPR1 decide; the
    // lower bound is still the previous row's GROUPM1.
    SetUp();
    next = TlKamokuRowStart;
    for (int s = 1; s <= 53; ++s)
        bal[static_cast<size_t>(s)].KAMOKU.GROUPR1 = code(s);
    bal[4].KAMOKU.GROUPR1 = QStringLiteral("1999");  // row 4 by GROUPR1
    TBALANCE& b = account(QStringLiteral("1500"), 1, 10);
    b.KAMOKU.GROUPR1 = QStringLiteral("1900");       // > row 3's GROUPM1 1360, < 1999
    pcTlGokei_Kasan(bal, 2, {[](TBALANCE& r) -> Currency& { return r.TZANDAKA[5]; }});
    EXPECT_EQ(tz(4), yen(10));
    EXPECT_EQ(tz(5), Currency());
}

// One slot of a small medical chart: cash 1100 (row 1, code 1120) 800,
// payables 2400 (row 12, code 2440) 500, revenue 4100 (row 26, 4150) 1000,
// cost 4200 (row 27, 4300) 600, and 7590 (row 49, 7600) 40.
// Row 11 (assets) = row 5 + row 9 + row 10 = row 2 = row 2 + row 1 = 800;
// row 14 = row 12 + row 13 = 500; row 19 balances: 800 - 500 = 300; row 23 =
// row 21 = 300 and row 24 = 500 + 300 = 800 = row 11.
TEST_F(MedicalSummary, SlotFormulasBalanceTheSheetAndCopyRow49IntoRow20)
{
    account(QStringLiteral("1100"), 1, 800);
    account(QStringLiteral("2400"), 3, 500);
    account(QStringLiteral("4100"), 3, 1000);
    account(QStringLiteral("4200"), 1, 600);
    account(QStringLiteral("7600"), 1, 40);  // row 49's own code: in no row
    account(QStringLiteral("7590"), 3, 40);  // row 49
    bal[54].TZANDAKA[5] = yen(123);
    bal[40].KOUSEI[5] = pct(1.5);
    pcTlTukiGokei_Calcu(bal, 5, 0);

    EXPECT_EQ(tz(11), yen(800));
    EXPECT_EQ(tz(24), tz(11));
    EXPECT_EQ(tz(19), yen(300));
    // Profit and loss: row 26 = 25 + 26 = 1000, row 28 = 27 + 28 = 600,
    // row 32 = 1600 (rows add by side: cost is debit and counts +).
    EXPECT_EQ(tz(32), yen(1600));
    // Row 49 = row 48 - 40; row 48 = 45 + 46 - 47 = 42 + 43 - 44 = 32 - 41 = 1600.
    EXPECT_EQ(tz(49), yen(1560));
    EXPECT_EQ(tz(20), yen(1560));
    EXPECT_EQ(tz(54), yen(123));
    // Ratios: cash 800 / 800 = 100.0; revenue 1000 / 1600 = 62.5; row 40 has
    // code 6250 and amount 0: 0.0.
    EXPECT_EQ(bal[61].KOUSEI[5], pct(100.0));
    EXPECT_EQ(bal[63].KOUSEI[5], pct(62.5));
    EXPECT_EQ(tz(12), yen(500));
    EXPECT_EQ(bal[40].KOUSEI[5], Currency());
}

TEST_F(MedicalSummary, RatioOutsideTheRangeIsStoredAsZero)
{
    struct Case {
        double in, out;
    } cases[] = {{9999.0, 9999.0}, {9999.1, 0.0}, {-999.0, -999.0}, {-999.1, 0.0}, {55.5, 55.5}};
    for (const Case& c : cases)
        EXPECT_EQ(fnKouseiRitu_Check(pct(c.in)), pct(c.out)) << c.in;
}

TEST_F(MedicalSummary, BudgetSummaryAddsOntoWhatTheRowsHold)
{
    TBALANCE& rev = account(QStringLiteral("4100"), 3, 0);
    rev.YOSAN[2] = yen(1000);
    rev.PROYOSAN[2][2] = yen(10);
    TBALANCE& cost = account(QStringLiteral("4200"), 1, 0);
    cost.YOSAN[2] = yen(300);
    bal[26].YOSAN[2] = yen(5);  // held before the call
    bal[5].YOSAN[2] = yen(9);   // balance-sheet row: no formula touches it
    pcTlTukiYosanGokei_Calcu(bal, 2);
    EXPECT_EQ(bal[26].YOSAN[2], yen(1005));
    EXPECT_EQ(bal[32].YOSAN[2], yen(1305));
    EXPECT_EQ(bal[32].PROYOSAN[2][2], yen(10));
    EXPECT_EQ(bal[5].YOSAN[2], yen(9));
}
