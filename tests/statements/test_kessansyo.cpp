// The general-business statement: totals, the layout of balance lines, the
// loader on a real embedded data set (balances through the balance engine,
// statement tables, journal, fixed assets), the depreciation schedule, the
// write-back, and failures that must never pass silently.

#include "statements/z5ComKojinKessansyo.h"

#include "balance/core/uAccBalance.h"
#include "balance/uAccSisanhyou.h"
#include "common/uAccDbLink.h"
#include "common/uAccRecord.h"

#include "MessageRecorder.h"
#include "platform/db/IBDatabase.h"
#include "statement_fixture.h"
#include "TempDatabase.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>

#include <memory>
#include <ostream>
#include <string>

namespace {

using nvtest::SqlParams;
using nvtest::TempDatabase;
using s2test::Account;
using s2test::FillLines;
using s2test::Line;
using s2test::Move;
using s2test::Opening;

// Every figure passed through here is whole yen. Amounts below one yen have to be built with
// Currency::fromRaw, as one bad-debt case does.
Currency Y(int64_t yen) { return Currency::fromInt(yen); }
TDateTime D(int y, int m, int d) { return TDateTime::encodeDate(y, m, d); }

// An IO object whose balance rows a test can set.
class TestIO : public TIppanKessansyoIO {
public:
    using TKojinKessansyoIO::SetBalanceRows;
};

// Builds one balance row as SetBalanceLines reads it: group and line number choose the target,
// WNUM1 is the opening and WNUM4 the closing balance, and DAC decides the sign. The monthly
// figures come from EZANDAKA, which is not set here, so a caller that wants months fills it on the
// returned row.
TBALANCE Line(const char* group, int line, int dac, Currency opening, Currency closing, const char* name = "")
{
    TBALANCE b;
    b.KAMOKU.GROUPM1 = QString::fromUtf8(group);
    b.KAMOKU.KNAME = QString::fromUtf8(name);
    b.KAMOKU.DAC = dac;
    b.WSUBREC = line;
    b.WNUM1 = opening;
    b.WNUM4 = closing;
    return b;
}

// Loads rows into the IO object in the given order; entries with the
// empty-row key are added for `hidden`.
void Load(TestIO& io, std::vector<TBALANCE> rows, const std::vector<TBALANCE>& hidden = {})
{
    // The sort index, not the row vector, decides which rows are visited. Each entry pairs a key
    // with the row's position in Rec, so the indices must match the final layout of rows.
    std::vector<TQSORT> sort;
    for (size_t i = 0; i < rows.size(); ++i)
        sort.push_back(TQSORT{QStringLiteral("k%1").arg(i), static_cast<int32_t>(i)});
    // Hidden rows are appended after the visible ones, which keeps the indices already stored in
    // sort valid. Rec is taken after the push_back, so size() - 1 is the position of the row just
    // added.
    for (const TBALANCE& h : hidden) {
        rows.push_back(h);
        sort.push_back(TQSORT{QSortEmptyKey, static_cast<int32_t>(rows.size() - 1)});
    }
    // Both vectors are handed over together, because Rec only has meaning for the row vector it
    // was built against.
    io.SetBalanceRows(std::move(rows), std::move(sort));
}

// Base for the cases that need no database. AccInf is a global that the calculations read, so it
// is saved, reset and put back around each test. Otherwise a setting from one test would change
// the totals of the next.
class KessansyoPureTest : public ::testing::Test {
protected:
    // The copy is taken before the reset. SEIZOGENKA_USE is set to 1 because with 0 GokeiKeisan
    // clears the Seizo amounts, and the manufacturing-cost totals could not be checked.
    KessansyoPureTest() { saved = AccInf; AccInf = TACCINF{}; AccInf.SEIZOGENKA_USE = 1; }
    ~KessansyoPureTest() override { AccInf = saved; }
    TACCINF saved;
};

// ---------------------------------------------------------------------------
// Totals

TEST_F(KessansyoPureTest, SpecialDeductionByKind)
{
    // The first three fields are input, the rest is what GokeiKeisan must leave. Case 1: of the
    // 550,000 limit of kind 0, Koujyo6 takes 200,000 (k8), 350,000 remains (k9) and becomes
    // PL[44], and PL[45] is 1,000,000 - 350,000 = 650,000. Kind 1 works the same way with a limit
    // of 100,000 in k10 and k11: 30,000 is taken and 70,000 remains.
    struct Case {
        int kind;
        int64_t koujyo6, income;
        int64_t k7, k8, k9, k10, k11, pl44, pl45;
    } cases[] = {
        {0, 200000, 1000000, 1000000, 200000, 350000, 0, 0, 350000, 650000},
        {2, 0, 500000, 500000, 0, 500000, 0, 0, 500000, 0},
        {0, 800000, 1000000, 1000000, 550000, 0, 0, 0, 0, 1000000},
        {0, 0, -300000, 0, 0, 0, 0, 0, 0, -300000},
        {1, 30000, 1000000, 1000000, 0, 0, 30000, 70000, 70000, 930000},
        {3, 0, 1000000, 1000000, 0, 0, 0, 0, 4444, 995556},  // PL[44] keeps the "8400" amount
        // A real-estate loss takes nothing of the limit and does not widen it.
        {0, -100000, 1000000, 1000000, 0, 550000, 0, 0, 550000, 450000},
        {1, -5000, 1000000, 1000000, 0, 0, 0, 100000, 100000, 900000},
    };
    // The edge cases among these rows: a Koujyo6 above the limit is cut to it (800,000 gives k8 =
    // 550,000 and nothing remains), a loss gives k7 = 0 and no deduction, and a deduction cannot
    // exceed the income, so income of 500,000 under kind 2 ends at 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // A new object for each case, since GokeiKeisan writes its results into the same record it
        // reads and an earlier deduction would otherwise still be there.
        TIppanKessansyoIO io;
        TKojinKessansyoRec& r = io.KessansyoRec();
        r.TokubetuKoujyoGakuSentaku = c.kind;
        r.TokubetuKoujyo[1].Koujyo6 = Y(c.koujyo6);
        // Income before the deduction comes from sales less nothing else.
        r.Tukibetu[1].Uriage = Y(c.income);
        // A preset PL[44] tells the two behaviours apart: kinds 0 to 2 must overwrite 4,444 with
        // the computed deduction, while kind 3 must keep it and still subtract it, 1,000,000 -
        // 4,444 = 995,556.
        r.PL[44].Kingaku = Y(4444);
        io.GokeiKeisan();
        EXPECT_EQ(r.PL[43].Kingaku, Y(c.income));
        EXPECT_EQ(r.TokubetuKoujyo[1].Koujyo7, Y(c.k7));
        EXPECT_EQ(r.TokubetuKoujyo[1].Koujyo8, Y(c.k8));
        EXPECT_EQ(r.TokubetuKoujyo[1].Koujyo9, Y(c.k9));
        EXPECT_EQ(r.TokubetuKoujyo[1].Koujyo10, Y(c.k10));
        EXPECT_EQ(r.TokubetuKoujyo[1].Koujyo11, Y(c.k11));
        EXPECT_EQ(r.PL[44].Kingaku, Y(c.pl44));
        EXPECT_EQ(r.PL[45].Kingaku, Y(c.pl45));
        EXPECT_EQ(r.BS_Fusai[24].Kingaku2, Y(c.income));
    }
}

TEST_F(KessansyoPureTest, BadDebtLimitIsExactAndRoundedByMode)
{
    // The rate depends on gyosyu, 5.5 % for 0 and 3.3 % for 1. The mode rounds to whole yen: 0
    // cuts the fraction, 1 rounds halves away from zero, 2 rounds any fraction away from zero. For
    // 1,234,567 at 5.5 % that is 67,901.185, giving 67,901, 67,901 and 67,902.
    struct Case {
        int gyosyu, mode;
        Currency base;
        Currency expect;
    } cases[] = {
        {0, 0, Y(1234567), Y(67901)},  // 67,901.185
        {0, 2, Y(1234567), Y(67902)},
        {0, 1, Y(1234567), Y(67901)},
        {1, 1, Y(1000005), Y(33000)},  // 33,000.165
        {1, 2, Y(1000005), Y(33001)},
        // 0.00005 x 5.5 % = 0.00000275: four decimals hold 0.0000, nothing to round up.
        {0, 2, Currency::fromRaw(1), Y(0)},
        {0, 1, Y(10), Y(1)},  // 0.55 rounds half away from zero
        {0, 0, Y(-1234567), Y(-67901)},
        // Exact halves: 5.5 and 16.5 yen, and their negatives, by each mode.
        {0, 0, Y(100), Y(5)},
        {0, 1, Y(100), Y(6)},
        {0, 2, Y(100), Y(6)},
        {1, 1, Y(500), Y(17)},
        {1, 0, Y(500), Y(16)},
        {0, 0, Y(-100), Y(-5)},
        {0, 1, Y(-100), Y(-6)},
        {0, 2, Y(-100), Y(-6)},
        {1, 1, Y(-500), Y(-17)},
    };
    // The exact halves matter because a binary floating-point product can land just under or over
    // 5.5 or 16.5. The negative bases check that all three modes mirror around zero: -5.5 gives -5
    // when cut, and -6 in the other two modes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base.toString().toStdString() + " mode " + std::to_string(c.mode));
        TIppanKessansyoIO io;
        TKojinKessansyoRec& r = io.KessansyoRec();
        r.HikiatekuriireGendoGyosyu = c.gyosyu;
        r.HikiatekuriireGendoHasuu = c.mode;
        // Hikiate[2] is the base amount and Hikiate[3] the limit computed from it. Only these two
        // matter to the cases in this loop.
        r.Hikiate[2] = c.base;
        io.GokeiKeisan();
        EXPECT_EQ(r.Hikiate[3], c.expect);
    }
    // Another business kind keeps the amount read.
    TIppanKessansyoIO io;
    TKojinKessansyoRec& r = io.KessansyoRec();
    // Kind 2 has no rate, so the limit in Hikiate[3] is left at 777 instead of being computed from
    // the empty base. The sum in Hikiate[5] is rows 1 and 4, 100 + 20 = 120, and does not include
    // the limit.
    r.HikiatekuriireGendoGyosyu = 2;
    r.Hikiate[1] = Y(100);
    r.Hikiate[3] = Y(777);
    r.Hikiate[4] = Y(20);
    io.GokeiKeisan();
    EXPECT_EQ(r.Hikiate[3], Y(777));
    EXPECT_EQ(r.Hikiate[5], Y(120));
}

TEST_F(KessansyoPureTest, TotalsOfTablesStatementsAndIdempotence)
{
    TIppanKessansyoIO io;
    TKojinKessansyoRec& r = io.KessansyoRec();
    // The year total covers rows 1 to 14, which means the twelve months and the two extra sales
    // rows. 1 + 2 + ... + 14 = 105, so sales come to 105,000 and purchases to 10,500.
    for (int m = 1; m <= 14; ++m) {
        r.Tukibetu[m].Uriage = Y(1000 * m);
        r.Tukibetu[m].Siire = Y(100 * m);
    }
    // Row 6 of the customer table is the year's sales and row 5 the remainder after rows 1 to 4:
    // 105,000 - 150,000 = -45,000. The remainder may be negative and is not cut to 0. For
    // purchases it is 10,500 - 500 = 10,000.
    r.UriageKingaku[1].Kingaku = Y(100000);
    r.UriageKingaku[2].Kingaku = Y(50000);
    r.SiireKingaku[1].Kingaku = Y(500);
    // Each employee total is salary plus bonus, so row 3 gives 300 + 30 = 330. Row 6 sums the five
    // rows, months included: 5 x 12 = 60.
    for (int i = 1; i <= 5; ++i) {
        r.Chingin[i].Kyuyo = Y(100 * i);
        r.Chingin[i].Syoyo = Y(10 * i);
        r.Chingin[i].Gensen = Y(i);
        r.Chingin[i].JyujiTuki = 12;
        r.Chingin[i].Gokei = Y(999999);  // replaced
    }
    // Only the figures of the total row are computed. The name a caller put there has to survive
    // the calculation.
    r.Chingin[6].Simei = QStringLiteral("total");
    r.Senjyusya[1].Kyuyo = Y(300);
    r.Senjyusya[4].Syoyo = Y(40);
    r.Seizo[1].Kingaku = Y(10);
    r.Seizo[2].Kingaku = Y(20);
    r.Seizo[4].Kingaku = Y(5);
    r.Seizo[6].Kingaku = Y(100);
    r.Seizo[7].Kingaku = Y(7);
    r.Seizo[20].Kingaku = Y(13);
    r.Seizo[23].Kingaku = Y(50);
    r.Seizo[25].Kingaku = Y(30);
    // PL[3] is 10,500 of purchases plus the manufacturing cost of 165 less the material purchases
    // of 20. Those materials are already inside both the monthly purchases and the manufacturing
    // cost, so without the subtraction they would count twice.
    r.PL[2].Kingaku = Y(4000);
    r.PL[5].Kingaku = Y(3000);
    r.PL[8].Kingaku = Y(200);
    r.PL[31].Kingaku = Y(300);
    r.PL[34].Kingaku = Y(11);
    r.PL[38].Kingaku = Y(7);
    r.PL[41].Kingaku = Y(3);
    r.BS_Sisan[1].Kingaku1 = Y(1);
    r.BS_Sisan[24].Kingaku2 = Y(2);
    r.BS_Fusai[23].Kingaku1 = Y(5);
    // Kind 3 computes no deduction, which keeps the figures under test independent of the
    // deduction limits.
    r.TokubetuKoujyoGakuSentaku = 3;
    io.GokeiKeisan();

    EXPECT_EQ(r.Tukibetu[15].Uriage, Y(105000));
    EXPECT_EQ(r.Tukibetu[15].Siire, Y(10500));
    EXPECT_EQ(r.UriageKingaku[6].Kingaku, Y(105000));
    EXPECT_EQ(r.UriageKingaku[5].Kingaku, Y(-45000));  // rows 1-4 exceed the year's sales
    EXPECT_EQ(r.SiireKingaku[5].Kingaku, Y(10000));
    EXPECT_EQ(r.Chingin[3].Gokei, Y(330));
    EXPECT_EQ(r.Chingin[6].Kyuyo, Y(1500));
    EXPECT_EQ(r.Chingin[6].Syoyo, Y(150));
    EXPECT_EQ(r.Chingin[6].Gokei, Y(1650));
    EXPECT_EQ(r.Chingin[6].Gensen, Y(15));
    EXPECT_EQ(r.Chingin[6].JyujiTuki, 60);
    EXPECT_EQ(r.Chingin[6].Simei, QStringLiteral("total"));
    EXPECT_EQ(r.Senjyusya[5].Gokei, Y(340));
    // Seizo: 3=30, 5=25, 21=20, 22=145, 24=195, 26=165.
    EXPECT_EQ(r.Seizo[3].Kingaku, Y(30));
    EXPECT_EQ(r.Seizo[22].Kingaku, Y(145));
    EXPECT_EQ(r.Seizo[26].Kingaku, Y(165));
    // PL: 3 = 10,500 + 165 - 20; 4 = 14,645; 6 = 11,645; 7 = 93,355; 32 = 500; 33 = 92,855;
    // 37 = 11; 42 = 10; 43 = 92,856.
    EXPECT_EQ(r.PL[3].Kingaku, Y(10645));
    EXPECT_EQ(r.PL[7].Kingaku, Y(93355));
    EXPECT_EQ(r.PL[32].Kingaku, Y(500));
    EXPECT_EQ(r.PL[43].Kingaku, Y(92856));
    EXPECT_EQ(r.BS_Sisan[25].Kingaku1, Y(1));
    EXPECT_EQ(r.BS_Sisan[25].Kingaku2, Y(2));
    EXPECT_EQ(r.BS_Fusai[25].Kingaku1, Y(5));
    EXPECT_EQ(r.BS_Fusai[25].Kingaku2, Y(92856));

    // The record is copied by value, because r refers to the live record and would compare equal
    // to itself. The second pass must derive every total from the detail rows again. A total that
    // added to its former value would differ here.
    const TKojinKessansyoRec once = r;
    io.GokeiKeisan();
    EXPECT_EQ(r, once);

    // Without a manufacturing-cost statement every Seizo amount is 0, after
    // PL[3] has used them.
    AccInf.SEIZOGENKA_USE = 0;
    io.GokeiKeisan();
    EXPECT_EQ(r.PL[3].Kingaku, Y(10645));
    // All 26 lines are cleared, the entered ones as well as the totals, so the clearing has to be
    // the last use of the Seizo table within a pass.
    for (int i = 1; i <= 26; ++i)
        EXPECT_TRUE(r.Seizo[i].Kingaku.isZero()) << i;
}

// ---------------------------------------------------------------------------
// Balance lines

TEST(KessansyoHelpers, SignByModeAndSideCode)
{
    // Mode 0 turns the sign for the even side codes 2 and 4, mode 1 for the odd codes 1 and 3. A
    // code outside 1 to 4, here 0 or 9, leaves the amount as it is, and so does mode 2.
    const struct {
        int mode, dac;
        int64_t expect;
    } cases[] = {{0, 1, 5}, {0, 2, -5}, {0, 3, 5}, {0, 4, -5}, {0, 0, 5},
                 {1, 1, -5}, {1, 2, 5}, {1, 3, -5}, {1, 4, 5}, {1, 9, 5}, {2, 2, 5}};
    for (const auto& c : cases)
        EXPECT_EQ(fnTaisyakuKingaku(c.mode, c.dac, Y(5)), Y(c.expect)) << c.mode << "/" << c.dac;
}

TEST_F(KessansyoPureTest, BalanceRowsLandOnTheirLines)
{
    TestIO io;
    TBALANCE sales = Line("4100", 1, 3, Y(0), Y(0), "売上");
    const int64_t periods[17] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Period p holds p x 100, so each month's sum shows which periods went into it. Month 3 must
    // be 300 + 400 = 700 and month 12 must be 1,500 + 1,600 = 3,100.
    for (int p = 1; p <= 16; ++p)
        sales.EZANDAKA[p] = Y(periods[p] * 100);
    TBALANCE purchases = Line("5200", 1, 1, Y(0), Y(0));
    purchases.EZANDAKA[1] = Y(10);
    // Material purchases feed two places: their periods join the monthly purchases, 10 + 5 = 15 in
    // month 1, and their closing balance of 77 goes to the manufacturing cost.
    TBALANCE materials = Line("5520", 1, 1, Y(0), Y(77), "原材料仕入");
    materials.EZANDAKA[1] = Y(5);
    materials.EZANDAKA[16] = Y(1);
    TBALANCE otherPurchases = Line("5200", 2, 1, Y(0), Y(0));
    otherPurchases.EZANDAKA[1] = Y(1000);

    Load(io,
         {Line("1100", 1, 1, Y(100), Y(150), "現金"), Line("1500", 24, 1, Y(9), Y(8), "事業主貸"),
          Line("1190", 2, 2, Y(-10), Y(-20), "貸倒引当金"), Line("2100", 23, 3, Y(500), Y(500), "元入金"),
          sales, Line("4100", 2, 3, Y(0), Y(30)), Line("4100", 3, 3, Y(0), Y(40)), purchases, otherPurchases,
          materials, Line("5100", 1, 1, Y(0), Y(60), "期首"), Line("5210", 1, 1, Y(0), Y(0), "仕入金額"),
          Line("5300", 1, 2, Y(0), Y(70), "期末"), Line("5530", 1, 2, Y(0), Y(3)), Line("5700", 14, 1, Y(0), Y(4)),
          Line("5820", 1, 2, Y(0), Y(6)), Line("6100", 1, 1, Y(0), Y(11), "租税公課"),
          Line("6100", 24, 1, Y(0), Y(12), "雑費"), Line("6100", 5, 4, Y(0), Y(2), "戻し"),
          Line("7100", 3, 3, Y(0), Y(13)), Line("7200", 4, 1, Y(0), Y(14)), Line("8400", 1, 1, Y(0), Y(15)),
          Line("9000", 99, 1, Y(0), Y(99)), Line("3000", 0, 1, Y(0), Y(98))},
         {Line("6100", 1, 1, Y(0), Y(12345))});
    // Only the placing of lines is run, without GokeiKeisan. That is why the totals are still
    // untouched and PL[32] is checked to be zero at the end.
    io.SetBalanceLines();
    const TKojinKessansyoRec& r = io.KessansyoRec();

    EXPECT_EQ(r.BS_Sisan[1].Kamoku, QStringLiteral("現金"));
    EXPECT_EQ(r.BS_Sisan[1].Kingaku1, Y(100));
    EXPECT_EQ(r.BS_Sisan[1].Kingaku2, Y(150));
    EXPECT_EQ(r.BS_Sisan[24].Kingaku2, Y(8));
    EXPECT_EQ(r.BS_Sisan[2].Kingaku2, Y(20));  // a contra line signed back
    EXPECT_EQ(r.BS_Fusai[23].Kingaku1, Y(500));
    // Months take periods 1, 2, 3+4, 5, 6, 7+8, 9, 10, 11+12, 13, 14, 15+16.
    const int64_t months[13] = {0, 100, 200, 700, 500, 600, 1500, 900, 1000, 2300, 1300, 1400, 3100};
    for (int m = 1; m <= 12; ++m)
        EXPECT_EQ(r.Tukibetu[m].Uriage, Y(months[m])) << m;
    // The other two sales lines have no monthly split. Their closing balances go to rows 13 and
    // 14.
    EXPECT_EQ(r.Tukibetu[13].Uriage, Y(30));
    EXPECT_EQ(r.Tukibetu[14].Uriage, Y(40));
    // Purchases of "5200" line 1 and material purchases add into the months.
    EXPECT_EQ(r.Tukibetu[1].Siire, Y(15));
    EXPECT_EQ(r.Tukibetu[12].Siire, Y(1));
    EXPECT_EQ(r.Seizo[2].Kingaku, Y(77));
    EXPECT_EQ(r.PL[2].Kingaku, Y(60));
    // Group 5210 supplies only the caption of PL[3]. The amount is computed from the monthly
    // purchases later on.
    EXPECT_EQ(r.PL[3].Kamoku, QStringLiteral("仕入金額"));
    EXPECT_EQ(r.PL[5].Kingaku, Y(70));  // closing stock shown positive
    EXPECT_EQ(r.Seizo[4].Kingaku, Y(3));
    EXPECT_EQ(r.Seizo[20].Kingaku, Y(4));
    EXPECT_EQ(r.Seizo[25].Kingaku, Y(6));
    EXPECT_EQ(r.PL[8].Kingaku, Y(11));  // the hidden entry was skipped
    EXPECT_EQ(r.PL[31].Kingaku, Y(12));
    EXPECT_EQ(r.PL[12].Kingaku, Y(-2));
    EXPECT_EQ(r.PL[36].Kingaku, Y(13));
    EXPECT_EQ(r.PL[41].Kingaku, Y(14));
    EXPECT_EQ(r.PL[44].Kingaku, Y(15));
    EXPECT_TRUE(r.PL[32].Kingaku.isZero());
}

TEST_F(KessansyoPureTest, LinesOutsideTheirGroupAreRefused)
{
    const struct {
        const char* group;
        int line;
    } cases[] = {{"6100", 25}, {"6100", 0}, {"6100", 28}, {"7100", 4}, {"7100", 0}, {"7200", 5},
                 {"7200", 0}, {"5700", 15}, {"1100", 25}, {"2100", 25}, {"4100", 4}, {"4100", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.group) + "/" + std::to_string(c.line));
        TestIO io;
        // The amounts are nonzero so that a write to the wrong place would be visible in the zero
        // checks after the exception.
        Load(io, {Line(c.group, c.line, 1, Y(1), Y(1))});
        try {
            io.SetBalanceLines();
            ADD_FAILURE() << "accepted";
        } catch (const EKessansyoLineError& e) {
            // The exception carries the group and line it refused, and its text names the line, so
            // that a user can find the faulty account setting.
            EXPECT_EQ(e.Group(), QString::fromUtf8(c.group));
            EXPECT_EQ(e.Line(), c.line);
            EXPECT_TRUE(e.Message().contains(QString::number(c.line)));
        }
        // Nothing was written onto a total line.
        const TKojinKessansyoRec& r = io.KessansyoRec();
        // These are the computed lines of the profit and loss statement next to the detail ranges,
        // where a number one too low or too high would land.
        for (int i : {7, 32, 33, 37, 42, 44})
            EXPECT_TRUE(r.PL[i].Kingaku.isZero()) << i;
        EXPECT_TRUE(r.BS_Sisan[25].Kingaku2.isZero());
    }
}

// ---------------------------------------------------------------------------
// On a data set

// An individual's general-business data set for the fiscal year 2024:
//   1100/1 cash (1110)            opening 1,000,000, debit 300,000 in period 1
//   2100/23 capital (2310)        opening 1,000,000
//   4100/1 sales (4110)           credit 100,000 (p1), 30,000 (p3), 5,000 (p4), 7,000 (p16)
//   4100/2 household use (4120)   credit 2,000 (p5)
//   5100/1 opening stock (5110)   debit 50,000 (p1)
//   5200/1 purchases (5210)       debit 40,000 (p2)
//   5300/1 closing stock (5310)   credit 20,000 (p16)
//   6100/1 taxes (6110)           debit 10,000 (p6)
//   6100/24 sundries (6190)       debit 1,234 (p7)
class KessansyoDbTest : public ::testing::Test {
protected:
    // The data set is built once for the whole suite. A test that adds accounts or statement lines
    // to it must remove them again, or later tests see other totals.
    static void SetUpTestSuite() { s_template = std::make_unique<TempDatabase>(platform::DbKind::DataSet); fill(*s_template); }
    static void TearDownTestSuite() { s_template.reset(); }

    // Opening balances of cash and capital, sales over four periods and the
    // closing period, one own-use line, stock, purchases and two expenses.
    static void fill(TempDatabase& d)
    {
        // Each entry gives the statement line's REC, group, line and caption, then the account
        // with its nature and opening balance, then its movements as period, debit, credit. Income
        // follows from them: sales 144,000, less 50,000 + 40,000 - 20,000 for goods sold, less
        // expenses of 11,234, is 62,766. Changing a figure here changes the expected values of
        // many tests.
        FillLines(d, {{1, "1100", 1, "現金", "1110", 1, 1000000, {{1, 300000, 0}}},
                      {2, "2100", 23, "元入金", "2310", 3, 1000000, {}},
                      {3, "4100", 1, "売上(収入)金額", "4110", 3, 0,
                       {{1, 0, 100000}, {3, 0, 30000}, {4, 0, 5000}, {16, 0, 7000}}},
                      {4, "4100", 2, "家事消費", "4120", 3, 0, {{5, 0, 2000}}},
                      {5, "5100", 1, "期首商品棚卸高", "5110", 1, 0, {{1, 50000, 0}}},
                      {6, "5200", 1, "仕入金額", "5210", 1, 0, {{2, 40000, 0}}},
                      {7, "5300", 1, "期末商品棚卸高", "5310", 2, 0, {{16, 0, 20000}}},
                      {8, "6100", 1, "租税公課", "6110", 1, 0, {{6, 10000, 0}}},
                      {9, "6100", 24, "雑費", "6190", 1, 0, {{7, 1234, 0}}}});
    }

    // Fills the statement tables with one realistic record plus rows chosen to sit on edges: more
    // employees and notes than the form has rows, a gap among the family employees, and stored
    // results that the calculation must replace.
    void Statements()
    {
        // KOUJO7 is stored as 1 so that a load which kept the stored value instead of computing it
        // would be noticed. KURIIRE2 with HASUU 2 is the rounding-up case, 67,901.185 to 67,902.
        db->Insert("AO_SINKOKU", {{"REC", 1}, {"TEGAKI", 0}, {"ZEIRISI_SIMEI1", "税理 花子"}, {"GYOUSHUKUBUN", 0},
                                  {"KURIIRE1", Y(1000)}, {"KURIIRE2", Y(1234567)}, {"KURIIRE4", Y(2000)},
                                  {"HASUU", 2}, {"KOUJOKUBUN", 1}, {"KOUJO6", Y(30000)}, {"KOUJO7", Y(1)},
                                  {"HIZUKE", D(2025, 3, 1)}, {"K8_KISAI", 1}});
        // Six employees against five form rows: numbers 5 and 6 have to be folded into row 5.
        for (int n = 1; n <= 6; ++n)
            db->Insert("AO_KYUUYO", {{"REC", n}, {"NUMBER", n}, {"SENJYU", 0}, {"SIMEI", QStringLiteral("E%1").arg(n)},
                                     {"NENREI", 20 + n}, {"TUKISUU", 12}, {"KYUUYO", Y(100 * n)}});
        // Family employees share the table with the others and are told apart by SENJYU = 1 and by
        // a REC from 101 on. Number 3 is left out to check that number 4 keeps its own row and
        // does not move up.
        for (int n : {1, 2, 4})
            db->Insert("AO_KYUUYO", {{"REC", 100 + n}, {"NUMBER", n}, {"SENJYU", 1},
                                     {"SIMEI", QStringLiteral("F%1").arg(n)}, {"TUZUKIGARA", "妻"}, {"KYUUYO", Y(1000)}});
        // The form shows 12 notes. Rows 13 and 14 are surplus, and a write-back leaves only 12
        // rows in the table.
        for (int n = 1; n <= 14; ++n)
            db->Insert("AO_NOTE", {{"REC", n}, {"NOTE", QStringLiteral("note %1").arg(n)}});
        db->Insert("AO_RISI", {{"REC", 2}, {"SIHARAISAKI1", "銀行"}, {"KIMATU", Y(500000)}, {"RISI", Y(9000)}});
        db->Insert("AO_TIDAI", {{"REC", 1}, {"BUKKEN1", "店舗"}, {"TINRYOU", Y(120000)}});
        db->Insert("AO_HOUSHU", {{"REC", 1}, {"HOUSHU", Y(50000)}, {"GENSEN", Y(5105)}});
        // FRECKBN 1 marks the sales side. The two customers add to 160,000, more than the year's
        // sales of 144,000, so the remainder row becomes -16,000. The row with FRECKBN 3 belongs
        // to neither table and must not reach any of them.
        db->Insert("AO_URIAGESIIREKINGAKU", {{"FRECKBN", 1}, {"FROWNO", 1}, {"FTORIHIKISAKIMEI", "A社"}, {"FKINGAKU", Y(100000)}});
        db->Insert("AO_URIAGESIIREKINGAKU", {{"FRECKBN", 1}, {"FROWNO", 2}, {"FKINGAKU", Y(60000)}});
        db->Insert("AO_URIAGESIIREKINGAKU", {{"FRECKBN", 3}, {"FROWNO", 9}, {"FKINGAKU", Y(1)}});
    }
    // One journal entry against a single account. TAISHAKU is 1 for debit and 2 for credit, NUK is
    // the amount without tax and ZEI the tax. OLDRATE 4 is the reduced rate and 3 the standard
    // rate. A nonzero DELFLG marks a deleted entry.
    void Journal(int rec, const char* kcode, int taishaku, int64_t nuk, int64_t zei, int oldrate, int delflg = 0)
    {
        db->Insert("SIWAKE", {{"REC", rec}, {"SWKREC", rec}, {"KCODE", kcode}, {"TAISHAKU", taishaku},
                              {"NUK", Y(nuk)}, {"ZEI", Y(zei)}, {"OLDRATE", oldrate}, {"DELFLG", delflg}});
    }
    // KANRI runs against REC, so in register order the asset with the highest REC comes first.
    // Tests that index the schedule rely on this. A loader that sorted by REC would show the rows
    // in reverse.
    void Asset(int rec, int method, const char* name, TDateTime acquired, int64_t cost, int life, int64_t bookValue,
               int64_t total = 0)
    {
        db->Insert("KS_SISAN", {{"REC", rec}, {"KANRI", 100 - rec}, {"MEISYOU", name}, {"GSHOUHOU", method},
                                {"SYUTODATE", acquired}, {"SYUTOKIN", Y(cost)}, {"KISYUMISYOUKIN", Y(bookValue)},
                                {"TAIYOUYY", life}, {"SYOUKINKEI", Y(total)}, {"SURYO", 1.0}});
    }

    static std::unique_ptr<TempDatabase> s_template;
    // The listed tables are the ones these tests fill. Journal, asset, statement and register rows
    // are set up inside each test, while accounts and statement lines come from the suite's data
    // set.
    s2test::StatementDb env{s_template.get(),
                            {"AO_SINKOKU", "AO_KYUUYO", "AO_RISI", "AO_TIDAI", "AO_HOUSHU", "AO_NOTE",
                             "AO_URIAGESIIREKINGAKU", "AO_URIAGE", "SIWAKE", "KS_SISAN", "ACCREG"},
                            QStringLiteral("山田商店")};
    // Shortcuts into env. They must be declared after it, since members are initialised in
    // declaration order and these two read from env.
    TempDatabase* db = env.db;
    std::unique_ptr<TIBTransaction>& trDat = env.trDat;
};

std::unique_ptr<TempDatabase> KessansyoDbTest::s_template;

TEST_F(KessansyoDbTest, EmptyStatementTablesGiveZerosAndTheHeadFromTheDataSet)
{
    // The accounts and lines stay in place and only their movements and opening balances are set
    // to zero. The load therefore still finds every line and must report zeros rather than fail.
    db->Exec("UPDATE KAMOKU_MS SET KAR_NUK=0, KAS_NUK=0");
    db->Exec("UPDATE KAMOKU_SZ SET KISHU_KOMI=0, KISHU_NUKI=0");
    TIppanKessansyoIO io;
    io.SetTransaction(trDat.get());
    EXPECT_EQ(io.SelectRecord(0), 1);
    const TKojinKessansyoRec& r = io.KessansyoRec();
    EXPECT_EQ(r.Kishu, D(2024, 1, 1));
    EXPECT_EQ(r.Kimatu, D(2024, 12, 31));
    EXPECT_EQ(r.Nendo, D(2024, 12, 31));
    EXPECT_EQ(r.SHOUGOU, QStringLiteral("山田商店"));
    EXPECT_EQ(r.NouzeisyaNo, QStringLiteral("0123"));
    // There is no AO_SINKOKU row, so the flag for printing the preparation date falls back to 0.
    EXPECT_EQ(r.SakuseiHizukeOut, 0);
    for (int i = 1; i <= 45; ++i)
        EXPECT_TRUE(r.PL[i].Kingaku.isZero()) << i;
    for (int i = 1; i <= 8; ++i)
        EXPECT_EQ(r.Syokyaku[i], TGenkaSyokyakuRec{}) << i;
    EXPECT_TRUE(r.TokusyuJiko[1].isEmpty());
    // The caller had no transaction running, so the load opened its own and must have ended it.
    EXPECT_FALSE(trDat->Active());
    // Restore the suite's balances.
    db->Exec("DELETE FROM KAMOKU_MS");
    db->Exec("DELETE FROM KAMOKU_SZ");
    db->Exec("DELETE FROM EXTERKS");
    db->Exec("DELETE FROM HOJOMST");
    db->Exec("DELETE FROM KAMOKUMST");
    db->Exec("DELETE FROM SISETUMST");
    db->Exec("DELETE FROM BUMONMST");
    fill(*db);
}

TEST_F(KessansyoDbTest, LoadsBalancesTablesJournalAndTotals)
{
    Statements();
    // Only live reduced-rate entries on sales or purchases lines count. Sales are 10,800 less the
    // return of 1,080, which is 9,720, and purchases are 2,160. The entries at the standard rate,
    // deleted, or on an expense line must add nothing.
    Journal(1, "4110", 2, 10000, 800, 4);
    Journal(2, "4110", 1, 1000, 80, 4);     // a return
    Journal(3, "4110", 2, 5000, 400, 3);    // standard rate
    Journal(4, "4110", 2, 7000, 560, 4, 1); // deleted
    Journal(5, "5210", 1, 2000, 160, 4);
    Journal(6, "6110", 1, 3000, 240, 4);    // not a sales or purchases line

    TIppanKessansyoIO io;
    io.SetTransaction(trDat.get());
    ASSERT_EQ(io.SelectRecord(0), 1);
    const TKojinKessansyoRec& r = io.KessansyoRec();
    EXPECT_EQ(io.RecMax(), 500);

    EXPECT_EQ(r.BS_Sisan[1].Kamoku, QStringLiteral("現金"));
    EXPECT_EQ(r.BS_Sisan[1].Kingaku1, Y(1000000));
    EXPECT_EQ(r.BS_Sisan[1].Kingaku2, Y(1300000));
    // Rec remembers the statement-line row that a form line came from. The write-back uses it to
    // find the row to update, so a wrong value would store an amount on another line.
    EXPECT_EQ(r.BS_Sisan[1].Rec, 1);
    EXPECT_EQ(r.BS_Fusai[23].Kingaku1, Y(1000000));
    EXPECT_EQ(r.Tukibetu[1].Uriage, Y(100000));
    // March combines periods 3 and 4, 30,000 + 5,000, and December takes the closing period 16 as
    // well.
    EXPECT_EQ(r.Tukibetu[3].Uriage, Y(35000));
    EXPECT_EQ(r.Tukibetu[12].Uriage, Y(7000));
    EXPECT_EQ(r.Tukibetu[13].Uriage, Y(2000));
    EXPECT_EQ(r.Tukibetu[2].Siire, Y(40000));
    EXPECT_EQ(r.Tukibetu[15].Uriage, Y(144000));
    EXPECT_EQ(r.PL[1].Kingaku, Y(144000));
    EXPECT_EQ(r.PL[2].Kingaku, Y(50000));
    EXPECT_EQ(r.PL[3].Kingaku, Y(40000));
    EXPECT_EQ(r.PL[3].Rec, 6);
    EXPECT_EQ(r.PL[5].Kingaku, Y(20000));
    EXPECT_EQ(r.PL[8].Kamoku, QStringLiteral("租税公課"));
    EXPECT_EQ(r.PL[8].Kingaku, Y(10000));
    EXPECT_EQ(r.PL[31].Kingaku, Y(1234));
    EXPECT_EQ(r.PL[31].Rec, 9);
    // 144,000 in sales, less 70,000 for goods sold and 11,234 in expenses.
    EXPECT_EQ(r.PL[43].Kingaku, Y(62766));
    // Kind 1: 100,000 limit less the 30,000 taken by Koujyo6.
    EXPECT_EQ(r.TokubetuKoujyo[1].Koujyo7, Y(62766));
    // The remaining limit is 70,000, but the income of 62,766 is smaller and caps the deduction.
    EXPECT_EQ(r.PL[44].Kingaku, Y(62766));
    EXPECT_EQ(r.BS_Fusai[24].Kingaku2, Y(62766));

    EXPECT_EQ(r.Zeirisi_SIMEI1, QStringLiteral("税理 花子"));
    EXPECT_EQ(r.SakuseiHizukeOut, 1);
    EXPECT_EQ(r.SakuseiHizuke, D(2025, 3, 1));
    EXPECT_EQ(r.Hikiate[3], Y(67902));
    // Rows 1 and 4 of the bad-debt table, 1,000 + 2,000. The limit of 67,902 is not part of the
    // sum.
    EXPECT_EQ(r.Hikiate[5], Y(3000));
    EXPECT_EQ(r.Tukibetu_UtiK8_Kisai, 1);
    EXPECT_EQ(r.Tukibetu_UtiK8.Uriage, Y(10800 - 1080));
    EXPECT_EQ(r.Tukibetu_UtiK8.Siire, Y(2160));

    // Employees 5 and 6 together on row 5; row 6 is the computed total.
    EXPECT_EQ(r.Chingin[5].Simei, QStringLiteral("2"));
    EXPECT_EQ(r.Chingin[5].Kyuyo, Y(500 + 600));
    EXPECT_EQ(r.Chingin[6].Kyuyo, Y(100 + 200 + 300 + 400 + 500 + 600));
    EXPECT_TRUE(r.Chingin[6].Simei.isEmpty());
    EXPECT_EQ(r.Senjyusya[2].Zokugara, QStringLiteral("妻"));
    // The gap at number 3 stays an empty row.
    EXPECT_TRUE(r.Senjyusya[3].Simei.isEmpty());
    EXPECT_EQ(r.Senjyusya[4].Simei, QStringLiteral("F4"));
    EXPECT_EQ(r.Senjyusya[5].Kyuyo, Y(3000));
    EXPECT_TRUE(r.Senjyusya[5].Simei.isEmpty());
    EXPECT_EQ(r.TokusyuJiko[12], QStringLiteral("note 12"));
    EXPECT_EQ(r.Risi[2].RisiWaribikigaku, Y(9000));
    EXPECT_EQ(r.Jidai[1].Taisyakuryo, Y(120000));
    EXPECT_EQ(r.Zeirisi[1].Gensen, Y(5105));
    EXPECT_EQ(r.UriageKingaku[1].Torihikisakimei, QStringLiteral("A社"));
    EXPECT_EQ(r.UriageKingaku[5].Kingaku, Y(-16000));
    EXPECT_EQ(r.UriageKingaku[6].Kingaku, Y(144000));

    // Tax-exclusive books count the amounts without tax.
    AccInf.TAXDEFUH = 1;
    TIppanKessansyoIO excl;
    excl.SetTransaction(trDat.get());
    ASSERT_EQ(excl.SelectRecord(0), 1);
    // The same entries without tax: 10,000 - 1,000 for sales and 2,000 for purchases. A new object
    // is used, and the setting is read during the load.
    EXPECT_EQ(excl.KessansyoRec().Tukibetu_UtiK8.Uriage, Y(9000));
    EXPECT_EQ(excl.KessansyoRec().Tukibetu_UtiK8.Siire, Y(2000));
}

TEST_F(KessansyoDbTest, ReducedRateTotalsSignEachSideByTheAccountNature)
{
    // Extra lines for this case only: purchases line 1 of group 5520 on a
    // credit-natured account, line 2 of group 5200 (not a purchases line) and
    // a sales account of no nature (DAC 0), which counts on neither side.
    struct Extra {
        // The removal sits in a destructor so that it also runs when an ASSERT leaves the test
        // early. The extra accounts would otherwise stay in the suite's data set.
        TempDatabase* d;
        ~Extra()
        {
            // The entries first: a data set keeps an account its live entries use.
            d->Exec("DELETE FROM SIWAKE WHERE KCODE IN ('5521','5220','4130') OR R_KCODE IN ('5521','5220','4130')");
            d->Exec("DELETE FROM KAMOKUMST WHERE KCODE IN ('5521','5220','4130')");
            d->Exec("DELETE FROM HOJOMST WHERE KCODE IN ('5521','5220','4130')");
            d->Exec("DELETE FROM EXTERKS WHERE REC IN (10, 11)");
        }
    } extra{db};
    // With a database as first argument this is the fixture's Line, which stores a statement line.
    // The function of the same name above builds a TBALANCE, and the compiler picks between them
    // by the arguments.
    Line(*db, 10, "5520", 1, "原価仕入");
    Line(*db, 11, "5200", 2, "仕入その他");
    Account(*db, "5521", "原価仕入", 4, 10);
    Account(*db, "5220", "仕入その他", 1, 11);
    Account(*db, "4130", "売上その他", 0, 4);
    Journal(1, "4110", 2, 10000, 800, 4);
    // A debit on a credit-natured account lowers the sales, by 540 with tax or 500 without.
    Journal(2, "4120", 1, 500, 40, 4);      // debit on a credit-natured sales line
    Journal(3, "4130", 2, 7777, 0, 4);      // no nature
    Journal(4, "5210", 1, 2000, 160, 4);
    Journal(5, "5210", 2, 300, 24, 4);      // a purchase return
    Journal(6, "5521", 2, 1000, 80, 4);     // credit on a credit-natured purchases line
    Journal(7, "5220", 1, 999, 0, 4);       // not a purchases line
    Journal(8, "5310", 1, 100, 8, 4);       // closing stock
    // TAISHAKU 3 is on neither side, so the 123 must not fall into the debit or the credit branch
    // by default.
    Journal(9, "4110", 3, 123, 0, 4);       // neither debit nor credit
    // DELFLG 2 counts as deleted just like 1, so a filter that only compared with 1 would let
    // 54,000 in.
    Journal(10, "4110", 2, 50000, 4000, 4, 2);  // deleted
    Journal(11, "5210", 1, 60000, 6000, 3);     // standard rate

    // With tax, sales are 10,800 - 540 = 10,260 and purchases 2,160 - 324 + 1,080 = 2,916. Without
    // tax they are 9,500 and 2,700.
    const struct {
        int taxExclusive;
        int64_t sales, purchases;
    } cases[] = {{0, 10800 - 540, 2160 - 324 + 1080}, {1, 10000 - 500, 2000 - 300 + 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.taxExclusive);
        AccInf.TAXDEFUH = c.taxExclusive;
        TIppanKessansyoIO io;
        io.SetTransaction(trDat.get());
        ASSERT_EQ(io.SelectRecord(0), 1);
        EXPECT_EQ(io.KessansyoRec().Tukibetu_UtiK8.Uriage, Y(c.sales));
        EXPECT_EQ(io.KessansyoRec().Tukibetu_UtiK8.Siire, Y(c.purchases));
    }
}

TEST_F(KessansyoDbTest, HandWrittenStatementTakesEnteredAmountsOnlyForTheExport)
{
    db->Insert("AO_SINKOKU", {{"REC", 1}, {"TEGAKI", 1}});
    // In AO_URIAGE, REC 1 to 14 are the monthly table's detail rows and 16 is the reduced-rate
    // row. REC 15 stands at the place of the computed total, so it carries an obviously wrong 999.
    db->Insert("AO_URIAGE", {{"REC", 1}, {"URIAGE", Y(11)}, {"SIIRE", Y(1)}});
    db->Insert("AO_URIAGE", {{"REC", 14}, {"URIAGE", Y(3)}});
    db->Insert("AO_URIAGE", {{"REC", 16}, {"URIAGE", Y(5)}, {"SIIRE", Y(6)}});
    db->Insert("AO_URIAGE", {{"REC", 15}, {"URIAGE", Y(999)}});
    db->Exec("UPDATE EXTERKS SET AO_KISHUZAN=7, AO_KIMATUZAN=8 WHERE REC=1");
    db->Exec("UPDATE EXTERKS SET AO_KIMATUZAN=9 WHERE REC=9");

    TIppanKessansyoIO io;
    io.SetTransaction(trDat.get());
    ASSERT_EQ(io.SelectRecord(0), 1);
    const TKojinKessansyoRec& r = io.KessansyoRec();
    EXPECT_EQ(r.Tukibetu[1].Uriage, Y(11));
    EXPECT_EQ(r.Tukibetu[3].Uriage, Y(35000));  // months without a row keep the books
    EXPECT_EQ(r.Tukibetu[14].Uriage, Y(3));
    EXPECT_EQ(r.Tukibetu_UtiK8.Siire, Y(6));
    EXPECT_EQ(r.BS_Sisan[1].Kingaku1, Y(7));
    EXPECT_EQ(r.BS_Sisan[1].Kingaku2, Y(8));
    EXPECT_EQ(r.PL[31].Kingaku, Y(9));

    // Loading again with 1 on the same object returns to the figures of the books, although the
    // statement is still marked as hand-written. It also shows that the entered amounts of the
    // first load do not linger in the record.
    ASSERT_EQ(io.SelectRecord(1), 1);
    EXPECT_EQ(io.KessansyoRec().Tukibetu[1].Uriage, Y(100000));
    EXPECT_EQ(io.KessansyoRec().BS_Sisan[1].Kingaku2, Y(1300000));
    EXPECT_EQ(io.KessansyoRec().PL[31].Kingaku, Y(1234));
}

TEST_F(KessansyoDbTest, PrintPeriodReplacesTheStatementPeriod)
{
    // The print period changes the start and end dates shown on the statement. The year it belongs
    // to, Nendo, still follows the fiscal year.
    AccInf.PrintKikanUse = 1;
    AccInf.PrintKISHU = D(2024, 4, 1);
    AccInf.PrintKIMATU = D(2024, 9, 30);
    TIppanKessansyoIO io;
    io.SetTransaction(trDat.get());
    ASSERT_EQ(io.SelectRecord(0), 1);
    EXPECT_EQ(io.KessansyoRec().Kishu, D(2024, 4, 1));
    EXPECT_EQ(io.KessansyoRec().Kimatu, D(2024, 9, 30));
    EXPECT_EQ(io.KessansyoRec().Nendo, D(2024, 12, 31));
}

// ---------------------------------------------------------------------------
// Depreciation schedule

// An asset the register dates after the fiscal end is depreciated in a
// later year: its row and the total row add up to what this year's assets
// give, whatever total the register stored for it.
TEST_F(KessansyoDbTest, AnAssetAcquiredAfterTheFiscalEndAddsNothingToTheSchedule)
{
    db->Exec("DELETE FROM KS_SISAN");
    Asset(1, SyokyakuTeigaku, "owned", D(2020, 1, 1), 1000000, 10, 600000, 100000);
    // Both the opening book value and the stored total of 125,000 are nonzero. If the schedule
    // used the stored total, the total row would show 225,000.
    Asset(2, SyokyakuTeigaku, "next year's", D(2025, 3, 1), 1200000, 8, 1200000, 125000);
    TIppanKessansyoIO io;
    io.SetTransaction(trDat.get());
    ASSERT_EQ(io.SelectRecord(0), 1);
    const TKojinKessansyoRec& r = io.KessansyoRec();
    ASSERT_EQ(io.GenkaSyokyakuRec().size(), 2u);
    const TGenkaSyokyakuRec& late = io.GenkaSyokyakuRec()[0];  // register order: the last REC first
    ASSERT_EQ(late.Meisyo, QStringLiteral("next year's"));
    EXPECT_TRUE(late.FutuSyokyakuhi.isZero());
    EXPECT_TRUE(late.SyokyakuhiGokei.isZero());
    EXPECT_TRUE(late.KeihiSannyugaku.isZero());
    // With no depreciation taken, the closing book value has to equal the opening one.
    EXPECT_EQ(late.Kimatumisyokyakugaku, late.Kisyumisyokyakugaku);
    EXPECT_EQ(io.GenkaSyokyakuRec()[1].SyokyakuhiGokei, Y(100000));
    // Row 8 of the form is the total row. It holds the straight-line amount of the owned asset
    // alone: 1,000,000 over 10 years.
    EXPECT_EQ(r.Syokyaku[8].FutuSyokyakuhi, Y(100000));
    EXPECT_EQ(r.Syokyaku[8].SyokyakuhiGokei, Y(100000));
    EXPECT_EQ(r.Syokyaku[8].KeihiSannyugaku, Y(100000));
}

TEST_F(KessansyoDbTest, ScheduleRowsFlagsAndSeparateSheet)
{
    // The form has seven rows above its total. Seven assets fit, and so do six plus the one row
    // that sums the small-amount assets. Seven plus that row make eight, which moves the list to a
    // separate sheet (bessi 1). The utiwake flag only says whether small-amount assets of this
    // year exist.
    struct Case {
        int assets;
        bool smallInYear;
        int bessi, utiwake;
        size_t fullList;
    } cases[] = {{7, false, 0, 0, 7}, {6, true, 0, 1, 6}, {7, true, 1, 1, 8}};
    for (const Case& c : cases) {
        // Gives 70, 61 and 71, a distinct number for each case in a failure message.
        SCOPED_TRACE(c.assets * 10 + c.smallInYear);
        db->Exec("DELETE FROM KS_SISAN");
        for (int i = 1; i <= c.assets; ++i)
            Asset(i, SyokyakuTeigaku, QStringLiteral("asset%1").arg(i).toUtf8().constData(), D(2020, 1, 1), 1000000, 10,
                  600000, 100000);
        // Small-amount assets: before the year, in the year (two), after the year.
        Asset(50, SyokyakuSyogaku, "old small", D(2023, 6, 1), 90000, 0, 0);
        // Small-amount assets acquired outside the fiscal year must appear neither in the schedule
        // nor in the small-asset list, so fullList does not count them.
        Asset(60, SyokyakuSyogaku, "late small", D(2025, 2, 1), 80000, 0, 0);
        if (c.smallInYear) {
            Asset(51, SyokyakuSyogaku, "small A", D(2024, 5, 1), 150000, 0, 0);
            Asset(52, SyokyakuSyogaku, "small B", D(2024, 6, 1), 120000, 0, 0);
        }
        TIppanKessansyoIO io;
        io.SetTransaction(trDat.get());
        ASSERT_EQ(io.SelectRecord(0), 1);
        const TKojinKessansyoRec& r = io.KessansyoRec();
        EXPECT_EQ(r.SyokyakuBessi, c.bessi);
        EXPECT_EQ(r.SyogakuSisanUtiwake, c.utiwake);
        ASSERT_EQ(io.GenkaSyokyakuRec().size(), c.fullList);
        ASSERT_EQ(io.SyogakuSisanRec().size(), c.smallInYear ? 2u : 0u);
        // Register order: KANRI descends with REC here, so the last REC comes first.
        EXPECT_EQ(io.GenkaSyokyakuRec()[0].Meisyo, QStringLiteral("asset%1").arg(c.assets));
        EXPECT_EQ(io.GenkaSyokyakuRec()[0].FutuSyokyakuhi, Y(100000));
        EXPECT_EQ(io.GenkaSyokyakuRec()[0].SyokyakuhiGokei, Y(100000));
        EXPECT_EQ(io.GenkaSyokyakuRec()[0].SyokyakuKikan, 12);
        // When everything fits, the form rows are the full list one to one. The list counts from 0
        // and the form from 1.
        if (c.bessi == 0) {
            for (int i = 1; i <= c.assets; ++i)
                EXPECT_EQ(r.Syokyaku[i], io.GenkaSyokyakuRec()[static_cast<size_t>(i - 1)]) << i;
        } else {
            // With a separate sheet the first row only holds the caption that refers to it. The
            // other rows stay empty, yet the total in row 8 still covers the whole list.
            EXPECT_EQ(r.Syokyaku[1].Meisyo, SyokyakuBessiMeisyo);
            EXPECT_TRUE(r.Syokyaku[1].Syutokugaku.isZero());
            for (int i = 2; i <= 7; ++i)
                EXPECT_EQ(r.Syokyaku[i], TGenkaSyokyakuRec{}) << i;
        }
        if (c.smallInYear) {
            // The summed row of the small-amount assets follows the ordinary ones. It is the last
            // entry of the full list on a separate sheet, and otherwise the form row directly
            // after the assets, row 7 for six assets.
            const TGenkaSyokyakuRec& total =
                c.bessi ? io.GenkaSyokyakuRec().back() : r.Syokyaku[c.assets + 1];
            const Currency expense = io.SyogakuSisanRec()[0].KeihiSannyugaku + io.SyogakuSisanRec()[1].KeihiSannyugaku;
            EXPECT_EQ(total.SyogakuTotalRow, 1);
            EXPECT_EQ(total.Tekiyo, SyogakuTotalRowTekiyo);
            EXPECT_EQ(total.SyokyakuHouhou, SyokyakuSyogaku);
            EXPECT_EQ(total.Meisyo, QStringLiteral("small B"));  // the first in register order
            // 150,000 + 120,000. The row stands for both assets, so its date below is the fiscal
            // end rather than either acquisition date.
            EXPECT_EQ(total.Syutokugaku, Y(270000));
            EXPECT_EQ(total.KeihiSannyugaku, expense);
            EXPECT_EQ(total.SyutokuHizuke, D(2024, 12, 31));
            EXPECT_EQ(io.SyogakuSisanRec()[0].Teiritu250, 0);
            EXPECT_EQ(r.Syokyaku[8].KeihiSannyugaku,
                      Currency::fromInt(100000) * static_cast<int64_t>(c.assets) + expense);
        }
        // Ordinary depreciation and its total leave out the small-amount assets. Their cost enters
        // only the deductible-expense column checked above.
        EXPECT_EQ(r.Syokyaku[8].FutuSyokyakuhi, Y(100000 * c.assets));
        EXPECT_EQ(r.Syokyaku[8].SyokyakuhiGokei, Y(100000 * c.assets));
    }
}

// ---------------------------------------------------------------------------
// Failures

TEST_F(KessansyoDbTest, FailureInsideTheCallersTransactionIsRaisedNotSwallowed)
{
    db->Insert("AO_RISI", {{"REC", 3}, {"RISI", Y(1)}});  // the form has two payees
    MessageRecorder messages;
    // The transaction is running before the load, so the load joins it. In that case it has to
    // leave both the rollback and the message to the caller.
    trDat->StartTransaction();
    TIppanKessansyoIO io;
    io.SetTransaction(trDat.get());
    try {
        io.SelectRecord(0);
        FAIL() << "no failure";
    } catch (const EKessansyoIOError& e) {
        EXPECT_EQ(e.Message(), KessansyoSelectErrorMessage);
        EXPECT_TRUE(e.Detail().contains(QStringLiteral("AO_RISI")));
        EXPECT_FALSE(e.Reported());
    }
    EXPECT_EQ(messages.count(), 0);
    EXPECT_TRUE(trDat->Active());  // the caller's transaction is the caller's
    trDat->Rollback();

    // In its own transaction the failure is shown and the transaction ended.
    try {
        // The same object and the same faulty row, but now no transaction is running. The load
        // opens one, ends it on failure, shows the message itself and marks the exception as
        // reported, so the caller does not show it twice.
        io.SelectRecord(0);
        FAIL() << "no failure";
    } catch (const EKessansyoIOError& e) {
        EXPECT_TRUE(e.Reported());
    }
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messages.last().Text.contains(KessansyoSelectErrorMessage));
    EXPECT_FALSE(trDat->Active());
}

TEST_F(KessansyoDbTest, EmployeesFromFiveOnAreSummedIntoRowFive)
{
    // Row 5 holds everyone numbered 5 or more: months and amounts summed,
    // the name field their number. A lone row 5 keeps its own text (the
    // writer stores the count there); a lone row above 5 is one person.
    const struct {
        // Two rows numbered 6 must count as two people. The lone 7 shows that a single person
        // above 5 is counted as "1", while a lone 5 keeps the stored text.
        std::vector<int> numbers;
        const char* simei;
    } cases[] = {{{5, 6, 9}, "3"}, {{5}, "E5"}, {{7}, "1"}, {{6, 6}, "2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.simei);
        db->Exec("DELETE FROM AO_KYUUYO");
        db->Insert("AO_KYUUYO", {{"REC", 1}, {"NUMBER", 1}, {"SENJYU", 0}, {"SIMEI", "E1"}, {"TUKISUU", 12},
                                 {"KYUUYO", Y(100000)}});
        // REC is counted separately from the employee number, because the duplicate numbers in one
        // case still need distinct keys.
        int rec = 10;
        for (int n : c.numbers)
            db->Insert("AO_KYUUYO", {{"REC", ++rec}, {"NUMBER", n}, {"SENJYU", 0}, {"SIMEI", QStringLiteral("E%1").arg(n)},
                                     {"NENREI", 30}, {"TUKISUU", 10}, {"KYUUYO", Y(500000)}, {"SHOUYO", Y(1000)},
                                     {"GENSEN", Y(300)}});
        TIppanKessansyoIO io;
        io.SetTransaction(trDat.get());
        ASSERT_EQ(io.SelectRecord(0), 1);
        const TKojinKessansyoRec& r = io.KessansyoRec();
        // With three people, row 5 shows 30 months, 1,500,000 in salary and 1,503,000 in total,
        // and row 6 adds the first employee's 12 months and 100,000.
        const int64_t k = static_cast<int64_t>(c.numbers.size());
        EXPECT_EQ(r.Chingin[5].Simei, QString::fromUtf8(c.simei));
        EXPECT_EQ(r.Chingin[5].JyujiTuki, 10 * k);
        EXPECT_EQ(r.Chingin[5].Kyuyo, Y(500000 * k));
        EXPECT_EQ(r.Chingin[5].Syoyo, Y(1000 * k));
        EXPECT_EQ(r.Chingin[5].Gokei, Y(501000 * k));
        EXPECT_EQ(r.Chingin[5].Gensen, Y(300 * k));
        EXPECT_EQ(r.Chingin[6].JyujiTuki, 12 + 10 * k);
        EXPECT_EQ(r.Chingin[6].Kyuyo, Y(100000 + 500000 * k));
        EXPECT_EQ(r.Chingin[6].Gensen, Y(300 * k));
    }
}

TEST_F(KessansyoDbTest, BalancesComeFromTheStatementsTrialBalance)
{
    // The load asks for the trial balance of an individual's statements
    // (balance type 10). That type only adjusts summary rows, which the
    // statements do not read: the lines come out as with balance type 0.
    const int32_t first = fnFirstAccountRow();
    // Repeats the two balance-engine steps on buffers of its own: every sort entry is first set to
    // its own index, then the rows are read, and after that the balances are calculated. The
    // balance type is the only thing that varies between calls.
    auto road = [&](int32_t balanceType, std::vector<TBALANCE>& rows, std::vector<TQSORT>& sort) {
        rows.assign(static_cast<size_t>(fnBalanceRecMax()), TBALANCE{});
        sort.assign(rows.size(), TQSORT{});
        for (size_t i = 0; i < sort.size(); ++i)
            sort[i].Clear(static_cast<int32_t>(i));
        pcSisanhyo_Read(rows, sort, QString(), QString(), AccInf.TAXDEFUH, balanceType, 4, 1, 0, 0);
        pcBalanceSheet_Calcu(rows, 0, -1, 1, 16);
    };
    // Turns the fields the statement uses, opening and closing balance and all 16 periods
    // included, into one line of text, so a mismatch shows the differing values.
    auto row = [](const TBALANCE& b) {
        QString t = b.KAMOKU.GROUPM1 + u'/' + QString::number(b.WSUBREC) + u'/' + b.KAMOKU.KNAME + u'/'
                    + QString::number(b.KAMOKU.DAC) + u'/' + b.WNUM1.toString() + u'/' + b.WNUM4.toString();
        for (int p = 1; p <= 16; ++p)
            t += u'/' + b.EZANDAKA[p].toString();
        return t;
    };
    // The statement lines in the order the readers visit them.
    auto lines = [&](const std::vector<TBALANCE>& rows, const std::vector<TQSORT>& sort) {
        // Applies the rule the readers follow: skip entries with the empty key and rows before the
        // first account row, which are summary rows.
        QStringList out;
        for (const TQSORT& s : sort)
            if (s.Key != QSortEmptyKey && s.Rec >= first)
                out << row(rows.at(static_cast<size_t>(s.Rec)));
        return out;
    };
    auto everyRow = [&](const std::vector<TBALANCE>& rows) {
        QStringList out;
        for (const TBALANCE& b : rows)
            out << row(b);
        return out.join(u'\n').toStdString();
    };

    TIppanKessansyoIO io;
    io.SetTransaction(trDat.get());
    // Only the balance step is run, so the rows compared below are exactly what the engine
    // delivered.
    io.SelectBalance();
    std::vector<TBALANCE> rows10, rows0;
    std::vector<TQSORT> sort10, sort0;
    road(10, rows10, sort10);
    road(0, rows0, sort0);

    EXPECT_EQ(everyRow(io.BalanceRec()), everyRow(rows10));
    // Guards the comparison that follows. If types 10 and 0 gave identical rows throughout,
    // finding the same statement lines would prove nothing.
    EXPECT_NE(everyRow(rows10), everyRow(rows0));  // the summary rows differ
    const QStringList read = lines(io.BalanceRec(), io.BalanceSortRec());
    // Nine lines, one for each account of the suite's data set.
    EXPECT_EQ(read.size(), 9);
    EXPECT_EQ(read.join(u'\n').toStdString(), lines(rows0, sort0).join(u'\n').toStdString());
    // A visible entry below the first account row would put a summary row onto the statement in
    // addition to its accounts.
    for (const TQSORT& s : io.BalanceSortRec())
        EXPECT_TRUE(s.Key == QSortEmptyKey || s.Rec >= first) << s.Key.toStdString();
}

TEST_F(KessansyoDbTest, WriteBackKeepsTheEmployeesRowFiveFolds)
{
    // Every column of the employee rows, in REC order.
    auto employees = [&] {
        // Folds all employee rows into one string, so a single comparison covers the row count,
        // the keys and each column. The amounts are cast to whole numbers to give plain text.
        return db->ScalarText(QStringLiteral(
            "SELECT LIST(R, ';') FROM (SELECT REC || ',' || NUMBER || ',' || SIMEI || ',' || TUZUKIGARA || ',' || "
            "NENREI || ',' || TUKISUU || ',' || CAST(KYUUYO AS INTEGER) || ',' || CAST(SHOUYO AS INTEGER) || ',' || "
            "CAST(GOUKEI AS INTEGER) || ',' || CAST(GENSEN AS INTEGER) AS R FROM AO_KYUUYO WHERE SENJYU=0 "
            "ORDER BY REC)")).toStdString();
    };
    // Gives the columns values that differ by employee. The relation column is filled for numbers
    // above 4 on purpose: the form's employee rows have no field for it, so rebuilding those
    // people from the form would lose it.
    auto employee = [&](int rec, int number, const QString& simei, int64_t kyuyo, int64_t goukei = 0) {
        db->Insert("AO_KYUUYO", {{"REC", rec}, {"NUMBER", number}, {"SENJYU", 0}, {"SIMEI", simei},
                                 {"TUZUKIGARA", number > 4 ? "パート" : ""}, {"NENREI", 20 + number},
                                 {"TUKISUU", 12}, {"KYUUYO", Y(kyuyo)}, {"SHOUYO", Y(number)},
                                 {"GOUKEI", Y(goukei)}, {"GENSEN", Y(kyuyo / 100)}});
    };
    // Stored shapes: 6 employees as the writer numbers them; 8 with their
    // own RECs, one of which (3) the rows 1 to 4 take and one (101) a family
    // employee takes; a lone employee numbered 7.
    const struct {
        const char* name;
        std::function<void()> fill;
        // A null pointer means the stored rows must come out exactly as they were before the
        // write.
        const char* rowsAfter;  // when the RECs change: the rows written
    } cases[] = {
        {"six",
         [&] {
             for (int n = 1; n <= 6; ++n)
                 employee(n, n, QStringLiteral("E%1").arg(n), 100 * n);
         },
         nullptr},
        {"eight, RECs taken",
         [&] {
             // Rows 1 to 4 are written at REC 1 to 4, so E3 and E4 move from 9 and 10 to 3 and 4.
             // That displaces E7 from REC 3, and the family rows at 101 to 104 displace E8. Both
             // get the next free keys, 105 and 106. E5 and E6 keep 13 and 14, and the stored total
             // of 505 stays with E5.
             employee(1, 1, QStringLiteral("E1"), 100);
             employee(2, 2, QStringLiteral("E2"), 200);
             employee(9, 3, QStringLiteral("E3"), 300);
             employee(10, 4, QStringLiteral("E4"), 400);
             employee(13, 5, QStringLiteral("E5"), 500, 505);
             employee(14, 6, QStringLiteral("E6"), 600);
             employee(3, 7, QStringLiteral("E7"), 700);
             employee(101, 8, QStringLiteral("E8"), 800);
         },
         "1,1,E1,,21,12,100,1,0,1;2,2,E2,,22,12,200,2,0,2;3,3,E3,,23,12,300,3,0,3;4,4,E4,,24,12,400,4,0,4;"
         "13,5,E5,パート,25,12,500,5,505,5;14,6,E6,パート,26,12,600,6,0,6;105,7,E7,パート,27,12,700,7,0,7;"
         "106,8,E8,パート,28,12,800,8,0,8"},
        {"one numbered 7",
         [&] {
             employee(1, 1, QStringLiteral("E1"), 100);
             employee(7, 7, QStringLiteral("E7"), 700);
         },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db->Exec("DELETE FROM AO_KYUUYO");
        c.fill();
        // The writer stores rows 1 to 4 whatever they hold: start from that.
        for (int n = 1; n <= 4; ++n)
            if (db->Count("AO_KYUUYO", QStringLiteral("WHERE NUMBER=%1 AND SENJYU=0").arg(n)) == 0)
                db->Insert("AO_KYUUYO", {{"REC", n}, {"NUMBER", n}, {"SENJYU", 0}});
        const std::string before = employees();

        TIppanKessansyoIO io;
        io.SetTransaction(trDat.get());
        ASSERT_EQ(io.SelectRecord(0), 1);
        // A copy, because the record behind the reference is edited next and is written by
        // UpdateRecord.
        const TKojinKessansyoRec loaded = io.KessansyoRec();
        io.KessansyoRec().Zeirisi_TEL = QStringLiteral("03-1111-2222");  // an edit elsewhere
        ASSERT_EQ(io.UpdateRecord(), 1);
        EXPECT_EQ(employees(), c.rowsAfter ? std::string(c.rowsAfter) : before);
        // All four family rows are written even though none were stored.
        EXPECT_EQ(db->Count("AO_KYUUYO", "WHERE SENJYU=1"), 4);

        // Read back, the form is the same; a second write changes nothing.
        TIppanKessansyoIO back;
        back.SetTransaction(trDat.get());
        ASSERT_EQ(back.SelectRecord(0), 1);
        for (int i = 1; i <= 6; ++i)
            EXPECT_EQ(back.KessansyoRec().Chingin[i], loaded.Chingin[i]) << i;
        const std::string written = employees();
        // The second write starts from the moved keys and must leave them alone. Otherwise the
        // RECs would change on every save.
        ASSERT_EQ(back.UpdateRecord(), 1);
        EXPECT_EQ(employees(), written);
    }

    // An edited row 5 replaces the employees it folded.
    TIppanKessansyoIO io;
    io.SetTransaction(trDat.get());
    ASSERT_EQ(io.SelectRecord(0), 1);
    // The last case left one person numbered 7, folded into row 5. Once the folded salary is
    // edited, it no longer matches that person, so the stored row at REC 7 gives way to a single
    // row 5, whose name field holds the count "1".
    io.KessansyoRec().Chingin[5].Kyuyo = Y(750);
    ASSERT_EQ(io.UpdateRecord(), 1);
    EXPECT_EQ(db->ScalarText("SELECT LIST(REC) FROM (SELECT REC FROM AO_KYUUYO WHERE SENJYU=0 ORDER BY REC)"),
              QStringLiteral("1,2,3,4,5"));
    EXPECT_EQ(db->ScalarInt("SELECT CAST(KYUUYO AS INTEGER) FROM AO_KYUUYO WHERE REC=5"), 750);
    EXPECT_EQ(db->ScalarText("SELECT SIMEI FROM AO_KYUUYO WHERE REC=5"), QStringLiteral("1"));
}

TEST_F(KessansyoDbTest, StoredFamilyTotalRowIsRecomputedAndWarnedAbout)
{
    // Row 5 of the family employees is their total. A stored row 5 is read,
    // replaced by the total of rows 1 to 4 and, when its figures differ,
    // named in a warning; a row above 5 would be lost and fails the load.
    MessageRecorder messages;
    // Two family employees with 1,500 in salary and 18 months together, plus a third row whose
    // number and salary vary. The loader object is returned so that its warnings can be inspected,
    // and a failing load throws out of here.
    auto load = [&](int number, int64_t kyuyo) {
        db->Exec("DELETE FROM AO_KYUUYO");
        db->Insert("AO_KYUUYO", {{"REC", 101}, {"NUMBER", 1}, {"SENJYU", 1}, {"TUKISUU", 12}, {"KYUUYO", Y(1000)}});
        db->Insert("AO_KYUUYO", {{"REC", 102}, {"NUMBER", 2}, {"SENJYU", 1}, {"TUKISUU", 6}, {"KYUUYO", Y(500)}});
        db->Insert("AO_KYUUYO", {{"REC", 100 + number}, {"NUMBER", number}, {"SENJYU", 1}, {"SIMEI", "合計"},
                                 {"TUKISUU", 18}, {"KYUUYO", Y(kyuyo)}});
        auto io = std::make_unique<TIppanKessansyoIO>();
        io->SetTransaction(trDat.get());
        io->SelectRecord(0);
        return io;
    };

    // The stored total equals the computed one, so its caption alone must not raise a warning.
    auto same = load(5, 1500);
    EXPECT_TRUE(same->Warnings().empty());
    EXPECT_EQ(same->KessansyoRec().Senjyusya[5].Kyuyo, Y(1500));
    EXPECT_EQ(messages.count(), 0);

    auto differs = load(5, 90000);
    EXPECT_EQ(differs->KessansyoRec().Senjyusya[5].Kyuyo, Y(1500));
    EXPECT_EQ(differs->KessansyoRec().Senjyusya[5].JyujiTuki, 18);
    // The warning has to name the row and give the stored figure that was dropped, both in the
    // list and in the message shown.
    ASSERT_EQ(differs->Warnings().size(), 1u);
    EXPECT_TRUE(differs->Warnings()[0].Message.contains(QStringLiteral("専従者給与の内訳の合計行（番号5）")));
    EXPECT_TRUE(differs->Warnings()[0].Detail.contains(QStringLiteral("90000")));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().DlgType, mtWarning);
    EXPECT_EQ(messages.last().Text, differs->Warnings()[0].Message);

    messages.clear();
    try {
        // Number 6 has no row on the form. Dropping it would lose someone's salary without notice,
        // so this load fails instead of warning.
        load(6, 90000);
        FAIL() << "no failure";
    } catch (const EKessansyoIOError& e) {
        EXPECT_EQ(e.Detail(), QStringLiteral("AO_KYUUYO: 行番号6は1～4の範囲外です。"));
    }
    EXPECT_FALSE(trDat->Active());
}

// A consolidated parent whose last run was cut off after the clear: the
// statement is loaded and the operator is told its figures are incomplete,
// naming the facility when one was being consolidated.
TEST_F(KessansyoDbTest, AParentLeftMidConsolidationIsWarnedAbout)
{
    // The register entry marks a consolidation in progress. Its text is the facility being
    // processed, and an empty text stands for the run as a whole.
    MessageRecorder messages;
    const struct {
        const char* facility;
        const char* says;
    } cases[] = {{"", "このデータは合算データ全体の合算処理が完了していません。"},
                 {"S01", "このデータは施設[S01]の合算処理が完了していません。"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.facility);
        messages.clear();
        db->Exec("DELETE FROM ACCREG");
        db->Insert("ACCREG", {{"AGROUP", "基本設定"}, {"ACODE", "合算処理中"}, {"ATYPE", "文字"}, {"ATEXT", c.facility}});
        TIppanKessansyoIO io;
        io.SetTransaction(trDat.get());
        // The load still succeeds. The warning is added to the list and also shown once.
        EXPECT_EQ(io.SelectRecord(0), 1);
        EXPECT_EQ(io.KessansyoRec().SHOUGOU, QStringLiteral("山田商店"));
        ASSERT_EQ(io.Warnings().size(), 1u);
        EXPECT_TRUE(io.Warnings()[0].Message.startsWith(QString::fromUtf8(c.says))) << io.Warnings()[0].Message.toStdString();
        ASSERT_EQ(messages.count(), 1);
        EXPECT_EQ(messages.last().DlgType, mtWarning);
    }
    // Once the run finished, nothing is said.
    db->Exec("DELETE FROM ACCREG");
    messages.clear();
    TIppanKessansyoIO io;
    io.SetTransaction(trDat.get());
    io.SelectRecord(0);
    EXPECT_TRUE(io.Warnings().empty());
    EXPECT_EQ(messages.count(), 0);
}

TEST_F(KessansyoDbTest, StoredTotalLinesAreAcceptedRecomputedAndWarnedAbout)
{
    // Lines of the statement-line table on each group's total line: the
    // balance sheet's line 25, 6100 line 25, 7100 line 4, 7200 line 5 and
    // 5700 line 15 only get their Rec. On a hand-written statement a stored
    // amount on them that differs from the computed total is named in a
    // warning; an equal or empty one is not.
    AccInf.SEIZOGENKA_USE = 1;
    struct Cleanup {
        TempDatabase* d;
        ~Cleanup() { d->Exec("DELETE FROM EXTERKS WHERE REC BETWEEN 50 AND 55"); }
    } cleanup{db};
    // The flag says whether the stored amount clashes with the computed total. 50 matches the sums
    // 7 and 8 of its only detail line with amounts, 51 and 54 store nothing, and 52, 53 and 55
    // hold 10, 1 and 3 where the totals are 9, 0 and 0.
    const struct {
        int rec;
        const char* group;
        int sub;
        int64_t kishu, kimatu;
        bool warned;
    } totals[] = {{50, "1100", 25, 7, 8, false}, {51, "2100", 25, 0, 0, false}, {52, "6100", 25, 0, 10, true},
                  {53, "7100", 4, 0, 1, true},     {54, "7200", 5, 0, 0, false}, {55, "5700", 15, 0, 3, true}};
    for (const auto& t : totals) {
        Line(*db, t.rec, t.group, t.sub, "計");
        db->Exec("UPDATE EXTERKS SET AO_KISHUZAN=:A, AO_KIMATUZAN=:B WHERE REC=:R",
                 {{"A", Y(t.kishu)}, {"B", Y(t.kimatu)}, {"R", t.rec}});
    }
    // These are the only detail amounts entered by hand, so every other line counts as zero on the
    // hand-written statement.
    db->Exec("UPDATE EXTERKS SET AO_KISHUZAN=7, AO_KIMATUZAN=8 WHERE REC=1");
    db->Exec("UPDATE EXTERKS SET AO_KIMATUZAN=9 WHERE REC=9");
    MessageRecorder messages;

    // First with the figures of the books, where the stored amounts are not consulted and no
    // warning may appear, then as a hand-written statement.
    for (int tegaki : {0, 1}) {
        SCOPED_TRACE(tegaki);
        db->Exec("DELETE FROM AO_SINKOKU");
        db->Insert("AO_SINKOKU", {{"REC", 1}, {"TEGAKI", tegaki}});
        messages.clear();
        TIppanKessansyoIO io;
        io.SetTransaction(trDat.get());
        ASSERT_EQ(io.SelectRecord(0), 1);
        const TKojinKessansyoRec& r = io.KessansyoRec();
        // Each total line gets the key of its stored row, which shows that the table's line
        // numbers were mapped and not refused.
        EXPECT_EQ(r.BS_Sisan[25].Rec, 50);
        EXPECT_EQ(r.BS_Fusai[25].Rec, 51);
        EXPECT_EQ(r.PL[32].Rec, 52);
        EXPECT_EQ(r.PL[37].Rec, 53);
        EXPECT_EQ(r.PL[42].Rec, 54);
        EXPECT_EQ(r.Seizo[21].Rec, 55);
        if (tegaki == 0) {
            EXPECT_TRUE(io.Warnings().empty());
            EXPECT_EQ(messages.count(), 0);
            EXPECT_EQ(r.PL[32].Kingaku, Y(10000 + 1234));
            continue;
        }
        // The totals are those of the detail lines, not the stored amounts.
        EXPECT_EQ(r.BS_Sisan[25].Kingaku2, Y(8));
        // Only the 9 entered for sundries counts. The 10,000 of taxes in the books is not used
        // here, unlike in the first pass.
        EXPECT_EQ(r.PL[32].Kingaku, Y(9));
        EXPECT_TRUE(r.PL[37].Kingaku.isZero());
        EXPECT_TRUE(r.Seizo[21].Kingaku.isZero());
        QStringList named;
        for (const auto& t : totals)
            if (t.warned)
                named << fnKessansyoTotalLineName(QString::fromLatin1(t.group), t.sub);
        // The counts must agree and each warning must contain one of the expected names, so an
        // equal or empty stored total cannot add one.
        ASSERT_EQ(io.Warnings().size(), static_cast<size_t>(named.size()));
        for (const TKessansyoWarning& w : io.Warnings())
            EXPECT_TRUE(std::any_of(named.begin(), named.end(), [&](const QString& n) { return w.Message.contains(n); }))
                << w.Message.toStdString();
        EXPECT_EQ(messages.count(), named.size());
    }
}

TEST_F(KessansyoDbTest, ExpensesOfAccountsNotInUseOrWithoutOpeningCount)
{
    // An account marked not in use and one without an opening-balance row,
    // each with expenses: both reach their lines and lower the income.
    struct Cleanup {
        // Removes the two accounts and their lines when the test ends, an early end by ASSERT
        // included.
        TempDatabase* d;
        ~Cleanup()
        {
            for (const char* t : {"KAMOKU_MS", "KAMOKU_SZ", "HOJOMST", "KAMOKUMST"})
                d->Exec(QStringLiteral("DELETE FROM %1 WHERE KCODE IN ('6120','6130')").arg(QString::fromLatin1(t)));
            d->Exec("DELETE FROM EXTERKS WHERE REC IN (20, 21)");
        }
    } cleanup{db};
    Line(*db, 20, "6100", 5, "旅費交通費");
    Account(*db, "6120", "旅費交通費", 1, 20);
    db->Exec("UPDATE KAMOKUMST SET USE=0 WHERE KCODE='6120'");
    // Account 6120 gets an opening row of 0 and is marked not in use. Account 6130 gets no opening
    // row at all. Each case thus tests one condition by itself.
    Opening(*db, "6120", 0);
    Move(*db, "6120", 4, 12505892, 0);
    Line(*db, 21, "6100", 6, "通信費");
    Account(*db, "6130", "通信費", 1, 21);
    Move(*db, "6130", 5, 77000, 0);

    TIppanKessansyoIO io;
    io.SetTransaction(trDat.get());
    ASSERT_EQ(io.SelectRecord(0), 1);
    const TKojinKessansyoRec& r = io.KessansyoRec();
    EXPECT_EQ(r.PL[12].Kingaku, Y(12505892));
    EXPECT_EQ(r.PL[13].Kingaku, Y(77000));
    EXPECT_EQ(r.PL[32].Kingaku, Y(10000 + 1234 + 12505892 + 77000));
    // The result is a loss of 12,520,126. An engine that skipped either account would show too
    // high an income.
    EXPECT_EQ(r.PL[43].Kingaku, Y(144000 - (50000 + 40000 - 20000) - (10000 + 1234 + 12505892 + 77000)));
}

TEST_F(KessansyoDbTest, OutOfRangeStatementLineFailsTheLoad)
{
    // Unlike a bare line on the total, this one has an account with movements attached. The amount
    // would be overwritten by the computed total of 6100, so the load must refuse it and name
    // group and line.
    Line(*db, 20, "6100", 25, "はみ出し");
    Account(*db, "6199", "はみ出し", 1, 20);
    Opening(*db, "6199", 0);
    Move(*db, "6199", 3, 5000, 0);
    MessageRecorder messages;
    TIppanKessansyoIO io;
    io.SetTransaction(trDat.get());
    trDat->StartTransaction();
    try {
        io.SelectRecord(0);
        FAIL() << "no failure";
    } catch (const EKessansyoIOError& e) {
        EXPECT_TRUE(e.Detail().contains(QStringLiteral("6100")));
        EXPECT_TRUE(e.Detail().contains(QStringLiteral("25")));
    }
    trDat->Rollback();
    // The account and its line belong to the suite's data set once stored. Left in place, they
    // would make the load of every later test fail.
    db->Exec("DELETE FROM KAMOKU_MS WHERE KCODE='6199'");
    db->Exec("DELETE FROM KAMOKU_SZ WHERE KCODE='6199'");
    db->Exec("DELETE FROM HOJOMST WHERE KCODE='6199'");
    db->Exec("DELETE FROM KAMOKUMST WHERE KCODE='6199'");
    db->Exec("DELETE FROM EXTERKS WHERE REC=20");
}

TEST_F(KessansyoDbTest, BalanceEngineFailureFailsTheLoad)
{
    // A data set of its own, because the dropped procedure would disable the balance engine for
    // the rest of the suite.
    TempDatabase broken(platform::DbKind::DataSet);
    broken.Exec("DROP PROCEDURE SP_SISANHYO_KESSAN");
    TIBTransaction dat(&broken.Database()), ss(&broken.Database());
    // The balance engine finds its database through this link, so the link has to point at the
    // broken one for as long as the load runs. The scope object ends the redirection when the test
    // is left.
    TAccDbLinkScope scope(TAccDbLink{nullptr, nullptr, &broken.Database(), &dat, &ss});
    MessageRecorder messages;
    TIppanKessansyoIO io;
    dat.StartTransaction();
    io.SetTransaction(&dat);
    try {
        io.SelectRecord(0);
        FAIL() << "no failure";
    } catch (const EKessansyoIOError& e) {
        EXPECT_EQ(e.Message(), KessansyoSelectErrorMessage);
        // Here the caller owns the transaction, yet the exception counts as reported. This differs
        // from the case of the surplus AO_RISI row, where nothing had been shown.
        EXPECT_TRUE(e.Reported());  // the balance engine showed its own message
    }
    EXPECT_GE(messages.count(), 1);
    dat.Rollback();
}

// ---------------------------------------------------------------------------
// Write-back

TEST_F(KessansyoDbTest, WriteBackRoundTripsAndUpsertsMissingRows)
{
    Statements();
    db->Exec("DELETE FROM AO_SINKOKU");  // a data set without its head row
    TIppanKessansyoIO io;
    io.SetTransaction(trDat.get());
    ASSERT_EQ(io.SelectRecord(0), 1);
    TKojinKessansyoRec& r = io.KessansyoRec();
    // Marking the statement as hand-written makes the write-back store the amounts of the form
    // lines and months. Without the mark it clears them.
    r.Tegaki = 1;
    r.Zeirisi_TEL = QStringLiteral("03-0000-0000");
    r.Tukibetu_UtiK8_Kisai = 1;
    r.TokubetuKoujyoGakuSentaku = 3;
    // Kind 3 computes no deduction, so this 5 must not be stored. KOUJO8 is checked to be 0
    // afterwards.
    r.TokubetuKoujyo[1].Koujyo8 = Y(5);
    r.SakuseiHizukeOut = 1;
    r.SakuseiHizuke = D(2025, 2, 10);
    r.Chingin[1].Simei = QStringLiteral("新人");
    r.Tukibetu[2].Uriage = Y(222);
    r.Tukibetu_UtiK8.Uriage = Y(16);
    r.AO_SIMEI = QStringLiteral("山田 次郎");
    // A start date other than that of the fiscal year is what turns on the print period. It is
    // stored in the register and in AccInf.
    r.Kishu = D(2024, 4, 1);
    db->Exec("UPDATE EXTERKS SET AO_KIMATUZAN=55 WHERE REC=3");  // a sales line: no Rec in the record
    EXPECT_EQ(io.UpdateRecord(), 1);
    EXPECT_EQ(db->ScalarInt("SELECT CAST(AO_KIMATUZAN AS INTEGER) FROM EXTERKS WHERE REC=3"), 55);
    EXPECT_FALSE(trDat->Active());

    EXPECT_EQ(db->Count("AO_SINKOKU"), 1);
    EXPECT_EQ(db->ScalarText("SELECT ZEIRISI_TEL FROM AO_SINKOKU WHERE REC=1"), QStringLiteral("03-0000-0000"));
    EXPECT_EQ(db->ScalarInt("SELECT K8_KISAI FROM AO_SINKOKU WHERE REC=1"), 1);
    EXPECT_EQ(db->ScalarInt("SELECT CAST(KOUJO8 AS INTEGER) FROM AO_SINKOKU WHERE REC=1"), 0);
    // Rows 1 to 4, employees 5 and 6 as they were (row 5 unedited), family 1 to 4.
    EXPECT_EQ(db->Count("AO_KYUUYO"), 10);
    EXPECT_EQ(db->Count("AO_KYUUYO", "WHERE REC BETWEEN 101 AND 104 AND SENJYU=1"), 4);
    EXPECT_EQ(db->Count("AO_NOTE"), 12);
    // Five customer and five supplier rows. The stray row with FRECKBN 3 is gone after the write.
    EXPECT_EQ(db->Count("AO_URIAGESIIREKINGAKU"), 10);
    EXPECT_EQ(db->Count("AO_URIAGE"), 15);  // 1-14 inserted, 16
    EXPECT_EQ(db->ScalarInt("SELECT CAST(URIAGE AS INTEGER) FROM AO_URIAGE WHERE REC=2"), 222);
    // The sundries line was never edited. Its amount from the books is stored as the entered
    // amount all the same.
    EXPECT_EQ(db->ScalarInt("SELECT CAST(AO_KIMATUZAN AS INTEGER) FROM EXTERKS WHERE REC=9"), 1234);
    EXPECT_EQ(db->ScalarText("SELECT AO_SIMEI FROM ACCDEF1 WHERE REC=1"), QStringLiteral("山田 次郎"));
    // The taxpayer's name has to change in the definition row and in AccInf, because a load in the
    // same session reads the latter.
    EXPECT_EQ(AccInf.AO_SIMEI, QStringLiteral("山田 次郎"));
    EXPECT_EQ(db->ScalarText("SELECT ATEXT FROM ACCREG WHERE AGROUP='基本設定' AND ACODE='印刷用期間使用区分'"),
              QStringLiteral("1"));
    EXPECT_EQ(db->ScalarText("SELECT ATEXT FROM ACCREG WHERE AGROUP='基本設定' AND ACODE='印刷用期間（期首）'"),
              QStringLiteral("2024/04/01"));
    EXPECT_EQ(AccInf.PrintKikanUse, 1);

    // Reading back gives what was written.
    AccInf.PrintKikanUse = 0;
    TIppanKessansyoIO back;
    back.SetTransaction(trDat.get());
    ASSERT_EQ(back.SelectRecord(0), 1);
    EXPECT_EQ(back.KessansyoRec().Chingin[1].Simei, QStringLiteral("新人"));
    EXPECT_EQ(back.KessansyoRec().Tukibetu[2].Uriage, Y(222));
    EXPECT_EQ(back.KessansyoRec().Tukibetu_UtiK8.Uriage, Y(16));
    EXPECT_EQ(back.KessansyoRec().SakuseiHizuke, D(2025, 2, 10));
    EXPECT_EQ(back.KessansyoRec().Tegaki, 1);
    EXPECT_EQ(back.KessansyoRec().Zeirisi_TEL, QStringLiteral("03-0000-0000"));
    EXPECT_EQ(back.KessansyoRec().TokusyuJiko[3], QStringLiteral("note 3"));

    // Not hand-written: every hand-entered amount is cleared; the period of
    // the fiscal year stores no print period.
    TKojinKessansyoRec& b = back.KessansyoRec();
    // Clearing the mark must also reach rows the record has no Rec for, such as the sales line
    // that holds 55. The count over all of EXTERKS covers it.
    b.Tegaki = 0;
    b.Kishu = AccInf.KISHU;
    b.SakuseiHizukeOut = 0;
    ASSERT_EQ(back.UpdateRecord(), 1);
    EXPECT_EQ(db->Count("EXTERKS", "WHERE AO_KISHUZAN<>0 OR AO_KIMATUZAN<>0"), 0);
    EXPECT_EQ(db->Count("AO_URIAGE", "WHERE URIAGE<>0 OR SIIRE<>0"), 0);
    EXPECT_EQ(db->ScalarText("SELECT ATEXT FROM ACCREG WHERE AGROUP='基本設定' AND ACODE='印刷用期間使用区分'"),
              QStringLiteral("0"));
    // A statement without a stored date leaves the stored one.
    TIppanKessansyoIO third;
    third.SetTransaction(trDat.get());
    ASSERT_EQ(third.SelectRecord(0), 1);
    EXPECT_EQ(third.KessansyoRec().SakuseiHizuke, D(2025, 2, 10));
    EXPECT_EQ(AccInf.PrintKikanUse, 0);
}

// A hand-written statement read back after its write-back is the statement
// written, field for field: negative amounts, amounts beyond 2^31 yen and
// fractions of a yen, texts as long as their columns, the last row of every
// table. The totals are computed on both sides.
TEST_F(KessansyoDbTest, EveryStoredValueReadsBackUnchanged)
{
    // Supplies a run of edge values. Every field takes its next value from it, so that a column
    // stored under another field's name shows up in the comparison.
    s2test::EdgeValues e;
    TIppanKessansyoIO io;
    io.SetTransaction(trDat.get());
    ASSERT_EQ(io.SelectRecord(0), 1);
    TKojinKessansyoRec& r = io.KessansyoRec();
    s2test::FillHandWritten(r, e, &TKessansyoHeadRec::AO_GYOUSHU);
    for (int i = 1; i <= 14; ++i)
        r.Tukibetu[i] = {e.Amount(), e.Amount()};
    r.Tukibetu_UtiK8 = {e.Amount(), e.Amount()};
    r.Tukibetu_UtiK8_Kisai = 1;
    for (int i = 1; i <= 5; ++i)
        r.Hikiate[i] = e.Amount();
    r.HikiatekuriireGendoGyosyu = 2;  // a kind without a rate keeps the stored limit
    r.HikiatekuriireGendoHasuu = 7;
    // The sixth value is the row total. It is left at zero because GokeiKeisan computes it before
    // the write and the load computes it again.
    for (int i = 1; i <= 5; ++i)
        r.Chingin[i] = {e.Text(100), e.Number(), e.Number(), e.Amount(), e.Amount(), Currency(), e.Amount()};
    for (int i = 1; i <= 4; ++i)
        r.Senjyusya[i] = {e.Text(100), e.Text(100), e.Number(), e.Number(), e.Amount(), e.Amount(), Currency(), e.Amount()};
    // Only Koujyo6 is entered. The other deduction fields follow from it and from the kind.
    r.TokubetuKoujyo[1].Koujyo6 = e.Amount();
    r.TokubetuKoujyoGakuSentaku = 2;
    for (int i = 1; i <= 2; ++i) {
        r.Risi[i] = {e.Text(100), e.Text(100), e.Amount(), e.Amount(), e.Amount()};
        r.Jidai[i] = {e.Text(100), e.Text(100), e.Text(100), e.Text(100), e.Amount(), e.Amount(), e.Amount(), e.Amount()};
        r.Zeirisi[i] = {e.Text(100), e.Text(100), e.Amount(), e.Amount(), e.Amount()};
    }
    for (int i = 1; i <= 12; ++i)
        r.TokusyuJiko[i] = e.Text(200);
    // Row 5 is filled too, but it is the remainder row, so the calculation replaces its amount.
    for (auto* rows : {&r.UriageKingaku, &r.SiireKingaku})
        for (int i = 1; i <= 5; ++i)
            (*rows)[i] = {e.Text(100), e.Text(100), e.Text(20), e.Amount()};
    // The lines that have a row of their own in EXTERKS.
    for (int i : {2, 5, 8, 31})
        r.PL[i].Kingaku = e.Amount();
    // The load ends with computed totals, so the record must be brought to the same state before
    // it is written and compared.
    io.GokeiKeisan();
    ASSERT_EQ(io.UpdateRecord(), 1);

    TIppanKessansyoIO back;
    back.SetTransaction(trDat.get());
    ASSERT_EQ(back.SelectRecord(0), 1);
    const TKojinKessansyoRec& b = back.KessansyoRec();
    // Compared as the base class first, and then table by table, so that a failure names the part
    // that differs. The comparison of the whole record at the end also covers fields not listed.
    EXPECT_TRUE(static_cast<const TKessansyoHeadRec&>(b) == static_cast<const TKessansyoHeadRec&>(r));
    using s2test::ExpectSameRows;
    ExpectSameRows(b.PL, r.PL, "PL");
    ExpectSameRows(b.Tukibetu, r.Tukibetu, "Tukibetu");
    EXPECT_TRUE(b.Tukibetu_UtiK8 == r.Tukibetu_UtiK8);
    ExpectSameRows(b.Hikiate, r.Hikiate, "Hikiate");
    ExpectSameRows(b.Chingin, r.Chingin, "Chingin");
    ExpectSameRows(b.Senjyusya, r.Senjyusya, "Senjyusya");
    ExpectSameRows(b.TokubetuKoujyo, r.TokubetuKoujyo, "TokubetuKoujyo");
    ExpectSameRows(b.Risi, r.Risi, "Risi");
    ExpectSameRows(b.Jidai, r.Jidai, "Jidai");
    ExpectSameRows(b.Zeirisi, r.Zeirisi, "Zeirisi");
    ExpectSameRows(b.TokusyuJiko, r.TokusyuJiko, "TokusyuJiko");
    ExpectSameRows(b.UriageKingaku, r.UriageKingaku, "UriageKingaku");
    ExpectSameRows(b.SiireKingaku, r.SiireKingaku, "SiireKingaku");
    ExpectSameRows(b.BS_Sisan, r.BS_Sisan, "BS_Sisan");
    ExpectSameRows(b.BS_Fusai, r.BS_Fusai, "BS_Fusai");
    EXPECT_TRUE(b == r);
    // The taxpayer's fields went to the definition row, not only to AccInf.
    EXPECT_EQ(db->ScalarText("SELECT AO_KANYU FROM ACCDEF1 WHERE REC=1"), r.AO_KANYU);
    EXPECT_EQ(db->ScalarText("SELECT SCODE2 FROM ACCDEF1 WHERE REC=1"), r.NouzeisyaNo);
}

TEST_F(KessansyoDbTest, FailedWriteChangesNothing)
{
    Statements();
    TIppanKessansyoIO io;
    io.SetTransaction(trDat.get());
    ASSERT_EQ(io.SelectRecord(0), 1);
    TKojinKessansyoRec& r = io.KessansyoRec();
    r.Tegaki = 1;
    r.AO_SIMEI = QStringLiteral("変更");
    r.PL[8].Rec = 4711;  // a line that no longer exists
    MessageRecorder messages;
    try {
        io.UpdateRecord();
        FAIL() << "no failure";
    } catch (const EKessansyoIOError& e) {
        EXPECT_EQ(e.Message(), KessansyoUpdateErrorMessage);
        EXPECT_TRUE(e.Detail().contains(QStringLiteral("4711")));
    }
    // The write ran in its own transaction, so it shows the failure once and rolls back.
    EXPECT_EQ(messages.count(), 1);
    EXPECT_FALSE(trDat->Active());
    // A completed write would leave 10 rows here and 12 notes. 9 and 14 prove that the changes
    // made before the faulty line were undone.
    EXPECT_EQ(db->Count("AO_KYUUYO"), 9);  // the table as it was: 6 employees, 3 family
    EXPECT_EQ(db->Count("AO_NOTE"), 14);
    // AccInf is outside the transaction and no rollback restores it, so it may only be updated
    // once the write has succeeded.
    EXPECT_NE(AccInf.AO_SIMEI, QStringLiteral("変更"));
    EXPECT_NE(db->ScalarText("SELECT AO_SIMEI FROM ACCDEF1 WHERE REC=1"), QStringLiteral("変更"));
}

} // namespace
