// The agricultural statement: totals, the bad-debt limit and the special
// deduction, balance lines, and the loader, depreciation schedule and
// write-back on a real embedded data set.

#include "statements/z5ComKojinKessansyoNougyou.h"

#include "statement_fixture.h"

#include "MessageRecorder.h"

#include <gtest/gtest.h>

namespace {

using namespace s2test;

// Opens the base class's SetBalanceRows and the two depreciation lists to the tests, so that
// totals and balance lines can be worked out from rows made in memory, without a database or a
// transaction.
class NougyouTestIO : public TNougyouKessansyoIO {
public:
    using TKojinKessansyoIO::SetBalanceRows;
    TGenkaSyokyakuRecArray& List() { return FGenkaSyokyakuRecA; }
    TGenkaSyokyakuRecArray& Small() { return FSyogakuSisanRecA; }
};

// Swaps the global AccInf for a default one and puts the saved copy back afterwards. The totals
// then cannot depend on settings an earlier test left behind, and later tests find the global as
// it was.
class NougyouPureTest : public ::testing::Test {
protected:
    NougyouPureTest() { saved = AccInf; AccInf = TACCINF{}; }
    ~NougyouPureTest() override { AccInf = saved; }
    TACCINF saved;
};

// ---------------------------------------------------------------------------
// Totals

TEST_F(NougyouPureTest, SpecialDeductionByChoice)
{
    // The k columns are the expected Koujyo7 to Koujyo11. Choices 0 and 2 work from a limit of
    // 550,000 and 650,000: Koujyo6 uses it up first (Koujyo8) and the income gets at most the rest
    // (Koujyo9). With choice 2, income 1,000,000 and Koujyo6 300,000 that is 650,000 - 300,000 =
    // 350,000. Choice 1 does the same with 100,000 in Koujyo10 and Koujyo11: 100,000 - 30,000 =
    // 70,000.
    struct Case {
        int choice;
        int64_t income, koujyo6, mapped47;
        int64_t k7, k8, k9, k10, k11, pl47, pl48;
    } cases[] = {
        {0, 400000, 0, 0, 400000, 0, 400000, 0, 0, 400000, 0},
        {2, 1000000, 300000, 0, 1000000, 300000, 350000, 0, 0, 350000, 650000},
        {0, -200000, 0, 0, 0, 0, 0, 0, 0, 0, -200000},
        {0, 1000000, 700000, 0, 1000000, 550000, 0, 0, 0, 0, 1000000},
        {1, 80000, 0, 0, 80000, 0, 0, 0, 80000, 80000, 0},
        {1, 500000, 30000, 0, 500000, 0, 0, 30000, 70000, 70000, 430000},
        {3, 500000, 0, 1234, 500000, 0, 0, 0, 0, 1234, 498766},
        {2, 1000000, -300000, 0, 1000000, 0, 650000, 0, 0, 650000, 350000},  // a real-estate loss
    };
    for (const Case& c : cases) {
        // Choice and income together name the failing row in the test output.
        SCOPED_TRACE(std::to_string(c.choice) + "/" + std::to_string(c.income));
        TNougyouKessansyoIO io;
        TNougyouKessansyoRec& r = io.KessansyoRec();
        r.TokubetuKoujyoGakuSentaku = c.choice;
        r.AoTokubetuKoujyo[1].Koujyo6 = Y(c.koujyo6);
        // PL[1] is the only statement line with an amount besides PL[47], so the income reaches
        // PL[46] unchanged and the table can state it directly.
        r.PL[1].Kingaku = Y(c.income);
        // An amount that is already in PL[47] before the totals. Choice 3 computes no deduction
        // and leaves it there: 500,000 - 1,234 = 498,766.
        r.PL[47].Kingaku = Y(c.mapped47);
        io.GokeiKeisan();
        const TTokubetuKoujyoRec& k = r.AoTokubetuKoujyo[1];
        EXPECT_EQ(r.PL[46].Kingaku, Y(c.income));
        // A loss counts as no income here: for -200,000 Koujyo7 and the deductions are 0, while
        // PL[48] still carries the full loss.
        EXPECT_EQ(k.Koujyo7, Y(c.k7));
        // A negative Koujyo6 takes nothing from the limit. With -300,000 Koujyo8 is 0 and Koujyo9
        // stays at 650,000 instead of growing to 950,000.
        EXPECT_EQ(k.Koujyo8, Y(c.k8));
        EXPECT_EQ(k.Koujyo9, Y(c.k9));
        EXPECT_EQ(k.Koujyo10, Y(c.k10));
        EXPECT_EQ(k.Koujyo11, Y(c.k11));
        EXPECT_EQ(r.PL[47].Kingaku, Y(c.pl47));
        EXPECT_EQ(r.PL[48].Kingaku, Y(c.pl48));
        // The balance sheet takes the income before the special deduction, the same figure as
        // PL[46] and not PL[48].
        EXPECT_EQ(r.BS_Fusai[24].Kingaku2, Y(c.income));
    }
}

TEST_F(NougyouPureTest, BadDebtLimitIsFiveAndAHalfPercentRoundedByMode)
{
    // The product is held in four decimals before the mode is applied. That is why the smallest
    // amount, raw 1 or 0.0001, gives 0 even when rounding up: 5.5 % of it vanishes before there is
    // a fraction to round.
    const struct {
        int gyosyu, mode;
        Currency claims, expect;
    } cases[] = {
        {0, 0, Y(1234567), Y(67901)},  // 67,901.185
        {0, 2, Y(1234567), Y(67902)},
        {0, 1, Y(1234567), Y(67901)},
        {1, 1, Y(1234567), Y(67901)},  // the kind of business does not change the rate
        {0, 1, Y(10), Y(1)},           // 0.55 half away from zero
        {0, 2, Currency::fromRaw(1), Y(0)},
        // 90.91 x 5.5 % = 5.00005: four decimals hold 5.0000 (ties to even), as
        // in the general-business statement, and nothing is left to round up.
        {0, 2, Currency::fromRaw(909100), Y(5)},
        {0, 0, Y(-1234567), Y(-67901)},
        // Exact halves: 5.5 yen and its negative by each mode.
        {0, 0, Y(100), Y(5)},
        {0, 1, Y(100), Y(6)},
        {0, 2, Y(100), Y(6)},
        {0, 0, Y(-100), Y(-5)},
        {0, 1, Y(-100), Y(-6)},
        {0, 2, Y(-100), Y(-6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.claims.toString().toStdString() + " mode " + std::to_string(c.mode));
        TNougyouKessansyoIO io;
        TNougyouKessansyoRec& r = io.KessansyoRec();
        r.HikiatekuriireGendoGyosyu = c.gyosyu;
        r.HikiatekuriireGendoHasuu = c.mode;
        r.KasidaoreKuriire[1] = Y(100);
        r.KasidaoreKuriire[2] = c.claims;
        r.KasidaoreKuriire[4] = Y(20);
        // A leftover figure in the total, far from the right one, so the test fails if the total
        // is added to or left alone instead of being replaced.
        r.KasidaoreKuriire[5] = Y(999);
        io.GokeiKeisan();
        EXPECT_EQ(r.KasidaoreKuriire[3], c.expect);
        // The total is row 1 plus row 4, 100 + 20. Neither the claims in row 2 nor the limit in
        // row 3 goes into it.
        EXPECT_EQ(r.KasidaoreKuriire[5], Y(120));
    }
}

// One pass of GokeiKeisan over all the breakdowns. The amounts are small and mostly different, so
// that a row added to the wrong total or left out shows up in the sum.
TEST_F(NougyouPureTest, BreakdownTotalsStatementLinesAndSchedule)
{
    NougyouTestIO io;
    TNougyouKessansyoRec& r = io.KessansyoRec();
    for (int i = 1; i <= 6; ++i) {
        // The six rows add up to 1,000 x 21 = 21,000 in sales and 21 in opening stock, which tells
        // a missing first or last row apart.
        r.Syunyu_Tahata[i].Hanbaigaku = Y(1000 * i);
        r.Syunyu_Tahata[i].Kishu_Kingaku = Y(i);
    }
    r.Syunyu_Kajyu[3].Hanbaigaku = Y(500);
    r.Syunyu_Tokusyu[1].Kajisyohigaku = Y(70);
    r.Syunyu_Tokusyu[2].Kimatu_Kingaku = Y(80);
    // The area of the subtotal row is an input of its own. GokeiKeisan sums the money columns into
    // this row but must leave the area alone.
    r.Syunyu_NousanKei[1].Menseki = Currency::fromRaw(125000);  // 12.5, kept
    r.Syunyu_Tikusan[2].Hanbaigaku = Y(300);
    r.Syunyu_Tikusan[3].Kajisyohigaku = Y(30);
    r.Syunyu_Zassyu[1].Kingaku = Y(11);
    r.Syunyu_Zassyu[3].Kingaku = Y(22);
    // Row 4 is the total of the miscellaneous rows. Its 999 must give way to 11 + 22 = 33, while
    // GokeiKeisan keeps its text; dropping a stored text is the business of the loader.
    r.Syunyu_Zassyu[4] = {QStringLiteral("row 4"), Y(999)};
    // The four stock tables share one total row. Each gets a value in a different place, so the
    // quantity total is 1.5 + 2 = 3.5 and the money totals come from two further tables.
    r.Tanaorosi_Misyukaku[5].Kishu_Suryo = Currency::fromRaw(15000);  // 1.5
    r.Tanaorosi_Syubyou[8].Kishu_Suryo = Y(2);
    r.Tanaorosi_Sonota[1].Kimatu_Kingaku = Y(40);
    r.Tanaorosi_Hanbai[2].Kishu_Kingaku = Y(60);
    for (int i = 1; i <= 4; ++i) {
        // The fifth value, the sum of cash and goods, is left at zero because GokeiKeisan fills
        // it: for row 2 it is 200 + 20 = 220.
        r.Yatoininhi[i] = {QStringLiteral("Y%1").arg(i), i, Y(100 * i), Y(10 * i), Y(0), Y(i)};
        r.Senjyusya[i].Kyuyo = Y(1000 * i);
        r.Senjyusya[i].Syoyo = Y(i);
        r.Senjyusya[i].JyujiTuki = 12;
    }
    r.Yatoininhi[5].Simei = QStringLiteral("total");
    // The empty places are texts and the figures GokeiKeisan works out itself. The amounts given
    // are 1,000 brought forward, costs of 200 and 300, income of 50, and 400 that leaves the
    // account.
    r.Kajyu[1] = {QStringLiteral("みかん"), {}, {}, {}, {}, Y(1000), Y(200), Y(300), {}, Y(50), {}, Y(400), {}};
    r.Kajyu[2] = {QStringLiteral("牛"), {}, {}, {}, {}, Y(0), Y(10), Y(0), {}, Y(0), {}, Y(0), {}};
    // Only lines that are not totals get an amount. Both ends of several blocks are used, such as
    // 8 and 30 or 41 and 44, to catch a sum that starts late or stops early.
    const struct {
        int line;
        int64_t amount;
    } lines[] = {{1, 2000}, {2, 300}, {3, 33}, {5, 100}, {6, 50}, {8, 10}, {30, 20},
                 {32, 5},   {33, 7},  {34, 3}, {37, 1},  {39, 2}, {41, 4},  {44, 6}};
    for (const auto& l : lines)
        r.PL[l.line].Kingaku = Y(l.amount);
    TGenkaSyokyakuRec a, lump;
    a.FutuSyokyakuhi = a.SyokyakuhiGokei = a.KeihiSannyugaku = Y(1000);
    lump.SyokyakuHouhou = SyokyakuSyogaku;
    lump.KeihiSannyugaku = Y(500);
    // The lump-sum asset stands in both lists on purpose. Adding up both without passing over it
    // in the main list would give 1,000 + 500 + 500 = 2,000 instead of 1,500.
    io.List() = {lump, a};
    io.Small() = {lump};
    // Choice 3 keeps PL[47] as it is, here zero, so PL[48] must equal PL[46].
    r.TokubetuKoujyoGakuSentaku = 3;
    io.GokeiKeisan();

    // The subtotal takes in the three crop tables; livestock joins only in the grand total, 21,500
    // + 300 = 21,800.
    EXPECT_EQ(r.Syunyu_NousanKei[1].Hanbaigaku, Y(21000 + 500));
    EXPECT_EQ(r.Syunyu_NousanKei[1].Kishu_Kingaku, Y(21));
    EXPECT_EQ(r.Syunyu_NousanKei[1].Kajisyohigaku, Y(70));
    EXPECT_EQ(r.Syunyu_NousanKei[1].Kimatu_Kingaku, Y(80));
    EXPECT_EQ(r.Syunyu_NousanKei[1].Menseki, Currency::fromRaw(125000));
    EXPECT_EQ(r.Syunyu_Gokei[1].Hanbaigaku, Y(21800));
    EXPECT_EQ(r.Syunyu_Gokei[1].Kajisyohigaku, Y(100));
    EXPECT_EQ(r.Syunyu_Zassyu[4].Kingaku, Y(33));
    EXPECT_EQ(r.Syunyu_Zassyu[4].Kubun, QStringLiteral("row 4"));
    EXPECT_EQ(r.Tanaorosi_Gokei[1].Kishu_Suryo, Currency::fromRaw(35000));
    EXPECT_EQ(r.Tanaorosi_Gokei[1].Kishu_Kingaku, Y(60));
    EXPECT_EQ(r.Tanaorosi_Gokei[1].Kimatu_Kingaku, Y(40));
    EXPECT_EQ(r.Yatoininhi[2].Sikyu_Gokei, Y(220));
    EXPECT_EQ(r.Yatoininhi[5].Nisuu, 10);
    EXPECT_EQ(r.Yatoininhi[5].Sikyu_Gokei, Y(1100));
    EXPECT_EQ(r.Yatoininhi[5].GensenZeigaku, Y(10));
    EXPECT_EQ(r.Yatoininhi[5].Simei, QStringLiteral("total"));
    EXPECT_EQ(r.Senjyusya[5].Gokei, Y(10010));
    EXPECT_EQ(r.Senjyusya[5].JyujiTuki, 48);
    // Growing costs: 500 = 200 + 300; added 450; next year 1000 + 450 - 400.
    EXPECT_EQ(r.Kajyu[1].Ikusei_Syokei, Y(500));
    EXPECT_EQ(r.Kajyu[1].Ikusei_Kasangaku, Y(450));
    EXPECT_EQ(r.Kajyu[1].YokunenKurikosigaku, Y(1050));
    EXPECT_EQ(r.Kajyu[2].YokunenKurikosigaku, Y(10));
    EXPECT_EQ(r.Kajyu[3].YokunenKurikosigaku, Y(1060));
    EXPECT_EQ(r.Kajyu[3].Ikusei_Syubyouhi, Y(210));
    // PL: 4 = 2,333; 7 = 2,283; 31 = 30; 35 = 25; 36 = 2,258; 40 = 3; 45 = 10; 46 = 2,251.
    EXPECT_EQ(r.PL[4].Kingaku, Y(2333));
    // Opening stock reduces the margin and closing stock raises it: 2,333 - (100 - 50) = 2,283.
    EXPECT_EQ(r.PL[7].Kingaku, Y(2283));
    EXPECT_EQ(r.PL[31].Kingaku, Y(30));
    // Expenses are 10 + 20 = 30. Opening other stock is added, closing stock and the amount in
    // PL[34] are taken off: 30 + 5 - 7 - 3 = 25.
    EXPECT_EQ(r.PL[35].Kingaku, Y(25));
    EXPECT_EQ(r.PL[36].Kingaku, Y(2258));
    EXPECT_EQ(r.PL[40].Kingaku, Y(3));
    EXPECT_EQ(r.PL[45].Kingaku, Y(10));
    // 2,258 from the line above, plus 3 brought back in, less 10 set aside, gives 2,251.
    EXPECT_EQ(r.PL[46].Kingaku, Y(2251));
    EXPECT_EQ(r.PL[48].Kingaku, Y(2251));
    // Row 12 counts the lump-sum row once, through the small-asset list.
    EXPECT_EQ(r.Syokyaku[12].FutuSyokyakuhi, Y(1000));
    EXPECT_EQ(r.Syokyaku[12].KeihiSannyugaku, Y(1500));

    // A copy, not a reference, since r refers to the record inside io. Computing a second time
    // must change nothing, which fails if a total is added to its own old value.
    const TNougyouKessansyoRec once = r;
    io.GokeiKeisan();
    EXPECT_EQ(r, once);
}

// Feeds hand-made balance rows through SetBalanceLines, first rows that have a line, then rows
// whose line number lies outside their group. The group gives the base and the number is added:
// 6100 with 23 lands on PL[30], 7100 with 3 on PL[39], 7200 with 4 on PL[44].
TEST_F(NougyouPureTest, BalanceRowsLandOnTheirLinesOrFailTheLoad)
{
    // The sort entries point to the rows by index in the order given, so the rows are visited as
    // they are listed.
    auto load = [](NougyouTestIO& io, std::vector<TBALANCE> rows) {
        std::vector<TQSORT> sort;
        for (size_t i = 0; i < rows.size(); ++i)
            sort.push_back(TQSORT{QStringLiteral("k%1").arg(i), static_cast<int32_t>(i)});
        io.SetBalanceRows(std::move(rows), std::move(sort));
    };
    // WNUM1 holds 1 in each row, an amount that no expectation uses. A loader that read it instead
    // of the closing balance in WNUM4 would fail at once.
    auto line = [](const char* g, int n, int dac, int64_t closing) {
        TBALANCE b;
        b.KAMOKU.GROUPM1 = QString::fromLatin1(g);
        b.KAMOKU.KNAME = QString::fromLatin1(g);
        b.KAMOKU.DAC = dac;
        b.WSUBREC = n;
        b.WNUM1 = Y(1);
        b.WNUM4 = Y(closing);
        return b;
    };
    NougyouTestIO io;
    load(io, {line("4100", 2, 3, 10), line("5100", 1, 1, 11), line("5300", 1, 2, 12), line("6100", 23, 1, 13),
              line("6110", 1, 1, 14), line("6120", 1, 2, 15), line("6130", 1, 1, 16), line("7100", 3, 3, 17),
              line("7200", 4, 1, 18), line("8400", 1, 1, 99), line("1100", 0, 1, 98), line("2100", 24, 3, 19),
              line("6100", 2, 2, 20)});
    io.SetBalanceLines();
    const TNougyouKessansyoRec& r = io.KessansyoRec();
    EXPECT_EQ(r.PL[2].Kingaku, Y(10));
    EXPECT_EQ(r.PL[5].Kingaku, Y(11));
    EXPECT_EQ(r.PL[6].Kingaku, Y(12));    // mode 1 keeps a credit-side amount
    EXPECT_EQ(r.PL[30].Kingaku, Y(13));
    EXPECT_EQ(r.PL[9].Kingaku, Y(-20));   // mode 0 negates it
    EXPECT_EQ(r.PL[32].Kingaku, Y(14));
    EXPECT_EQ(r.PL[33].Kingaku, Y(15));
    EXPECT_EQ(r.PL[34].Kingaku, Y(-16));  // mode 1 negates a debit-side amount
    EXPECT_EQ(r.PL[39].Kingaku, Y(17));
    EXPECT_EQ(r.PL[44].Kingaku, Y(18));
    EXPECT_EQ(r.BS_Fusai[24].Kingaku2, Y(19));
    // The 8400 row carries 99, yet no balance row may fill the deduction in PL[47], which
    // GokeiKeisan is left to work out.
    EXPECT_TRUE(r.PL[47].Kingaku.isZero());
    EXPECT_TRUE(r.BS_Sisan[1].Kingaku2.isZero());  // a balance-sheet row without a line is skipped

    // Most of these numbers lie just past the end of their group. Adding them to the base would
    // hit a total line, for instance 6100 with 24 on PL[31], 7100 with 4 on PL[40] or 7200 with 5
    // on PL[45].
    const struct {
        const char* g;
        int n;
    } refused[] = {{"4100", 0}, {"4100", 4}, {"5100", 2}, {"5300", 2}, {"6100", 24}, {"6100", 25},
                   {"6110", 2}, {"7100", 4}, {"7200", 5}, {"1100", 25}};
    for (const auto& c : refused) {
        SCOPED_TRACE(std::string(c.g) + "/" + std::to_string(c.n));
        NougyouTestIO bad;
        load(bad, {line(c.g, c.n, 1, 5)});
        EXPECT_THROW(bad.SetBalanceLines(), EKessansyoLineError);
        // The refused row must not have left its 5 on a line before the error. PL[32] is in the
        // list because 6100 with 25 would land there, 7 + 25.
        for (int i : {4, 7, 31, 32, 35, 36, 40, 45})
            EXPECT_TRUE(bad.KessansyoRec().PL[i].Kingaku.isZero()) << i;
    }
}

// ---------------------------------------------------------------------------
// On a data set
//
//   1100/1  cash (1110)               opening 500,000, debit 1,500,000 (p2)
//   2100/23 capital (2310)            opening 500,000
//   4100/1  sales (4110)              credit 2,000,000 (p2)
//   5100/1  opening produce (5110)    debit 100,000 (p1)
//   5300/1  closing produce (5310)    credit 50,000 (p16)
//   6100/1  taxes (6110)              debit 300,000 (p5)
//   6120/1  closing other stock (6121) credit 10,000 (p16)
// PL: 4 = 2,000,000, 7 = 1,950,000, 31 = 300,000, 35 = 290,000, 46 = 1,660,000.

const char* const NougyouTables[] = {"AO_SINKOKU", "AO_KYUUYO", "AO_RISI", "AO_HOUSHU", "AO_NOTE", "AO_SYUNYU",
                                     "AO_SYUNYU_ZASHUU", "AO_NOUSANBUTUIGAI", "AO_YATOININHI", "AO_KAJYU",
                                     "AO_KAJYU_KEISAN", "AO_TIDAI_CHINSHAKU", "KS_SISAN", "ACCREG"};

// Shares one embedded database among the tests of the suite and fills its accounts once, while the
// StatementDb is made anew for each test. The tests count on the tables in NougyouTables being
// empty when they start: the failed-write test, for one, expects to find exactly its own AO_SYUNYU
// row.
class NougyouDbTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_db = std::make_unique<TempDatabase>(platform::DbKind::DataSet);
        // Each entry gives the record number, group, line in the group, name, account code, DAC,
        // opening balance, and then period, debit and credit of its movements. The record number
        // comes back as Rec in the statement lines, so the tests refer to 3 for sales and 6 for
        // taxes.
        FillLines(*s_db, {{1, "1100", 1, "現金", "1110", 1, 500000, {{2, 1500000, 0}}},
                          {2, "2100", 23, "元入金", "2310", 3, 500000, {}},
                          {3, "4100", 1, "販売金額", "4110", 3, 0, {{2, 0, 2000000}}},
                          {4, "5100", 1, "期首農産物", "5110", 1, 0, {{1, 100000, 0}}},
                          {5, "5300", 1, "期末農産物", "5310", 2, 0, {{16, 0, 50000}}},
                          {6, "6100", 1, "租税公課", "6110", 1, 0, {{5, 300000, 0}}},
                          {7, "6120", 1, "期末棚卸", "6121", 2, 0, {{16, 0, 10000}}}});
    }
    // Frees the database when the suite ends, rather than leaving it to the destruction of static
    // objects at program exit.
    static void TearDownTestSuite() { s_db.reset(); }

    NougyouDbTest() : env(s_db.get(), {std::begin(NougyouTables), std::end(NougyouTables)}) {}
    TempDatabase& db() { return *s_db; }
    // Adds a sales row with an area of 12.5. The area is the same in every row, so only the
    // subtotal row's own area, not a sum of areas, gives 12.5 in the result.
    void Sale(int rec, const char* item, const char* kubun, int64_t sales)
    {
        db().Insert("AO_SYUNYU", {{"REC", rec}, {"ITEM", item}, {"KUBUN1", kubun}, {"HANBAIGAKU", Y(sales)},
                                  {"MENSEKI", Currency::fromRaw(125000)}});
    }

    static std::unique_ptr<TempDatabase> s_db;
    StatementDb env;
};
std::unique_ptr<TempDatabase> NougyouDbTest::s_db;

// Puts rows in the detail tables, loads the statement once and checks three things: that rows
// reach the right array and index, that balances reach their lines, and that the totals have
// already been computed when SelectRecord returns.
TEST_F(NougyouDbTest, LoadsTablesBalancesAndTotals)
{
    // With HASUU 2 the bad-debt limit is rounded up: 5.5 % of 1,234,567 is 67,901.185 and becomes
    // 67,902.
    db().Insert("AO_SINKOKU", {{"REC", 1}, {"TEGAKI", 0}, {"GYOUSHUKUBUN", 1}, {"HASUU", 2},
                               {"KURIIRE2", Y(1234567)}, {"KOUJOKUBUN", 2}, {"KOUJO6", Y(300000)},
                               {"FUSAIRISI", Y(80000)}, {"HIZUKE", D(2025, 3, 10)}});
    Sale(1, "TAHATA", "米", 1200000);
    Sale(2, "TAHATA", "麦", 300000);
    // Record numbers are counted in hundreds by ITEM. 101 is the first KAJYU row, 301 the
    // NOUSANKEI row and 401 the first TIKUSAN row.
    Sale(101, "KAJYU", "みかん", 400000);
    // A stored subtotal whose text and sales must both be dropped. Only its area is taken; the
    // sales are added up again as 1,200,000 + 300,000 + 400,000.
    Sale(301, "NOUSANKEI", "ignored", 999999);
    Sale(401, "TIKUSAN", "牛乳", 100000);
    db().Insert("AO_SYUNYU_ZASHUU", {{"REC", 1}, {"KUBUN", "補助金"}, {"KINGAKU", Currency::fromRaw(123456789)}});
    db().Insert("AO_NOUSANBUTUIGAI", {{"REC", 201}, {"ITEM", "SYUBYOU"}, {"KUBUN", "種もみ"},
                                      {"KISHU_SURYO", Y(3)}, {"KISHU_TANI", "kg"}, {"KIMATU_KINGAKU", Y(9000)}});
    db().Insert("AO_YATOININHI", {{"REC", 2}, {"SIMEI", "臨時"}, {"NISUU", 10}, {"SIKYU_GENKIN", Y(80000)},
                                  {"SIKYU_GENBUTU", Y(5000)}});
    // SENJYU separates employees from family members in the same table. This row has 0 and must
    // not appear among the family employees.
    db().Insert("AO_KYUUYO", {{"REC", 1}, {"NUMBER", 1}, {"SENJYU", 0}, {"SIMEI", "従業員"}});
    db().Insert("AO_KYUUYO", {{"REC", 102}, {"NUMBER", 2}, {"SENJYU", 1}, {"SIMEI", "妻"}, {"KYUUYO", Y(600000)}});
    db().Insert("AO_KAJYU", {{"REC", 1}, {"MEISHOU1", "みかん"}, {"SYUTOKUHIZUKE_YY", "5"},
                             {"ZENNENKURIKOSIGAKU", Y(1000)}, {"IKUSEI_SYUBYOUHI", Y(200)}});
    db().Insert("AO_KAJYU_KEISAN", {{"REC", 4}, {"KEISANHOUHOU", "実額"}});
    db().Insert("AO_TIDAI_CHINSHAKU", {{"REC", 2}, {"KOSAKURYO", "小作料"}, {"SHIHARAIGAKU", Y(40000)}});
    db().Insert("AO_RISI", {{"REC", 1}, {"RISI", Y(3000)}});
    // Two notes more than the statement holds. The loader stops after the tenth without an error,
    // unlike the other tables, where a surplus row fails the load.
    for (int n = 1; n <= 12; ++n)
        db().Insert("AO_NOTE", {{"REC", n}, {"NOTE", QStringLiteral("note %1").arg(n)}});

    TNougyouKessansyoIO io;
    io.SetTransaction(env.trDat.get());
    ASSERT_EQ(io.SelectRecord(0), 1);
    const TNougyouKessansyoRec& r = io.KessansyoRec();

    EXPECT_EQ(r.SakuseiHizuke, D(2025, 3, 10));
    EXPECT_EQ(r.TokureiKihgaku, Y(80000));
    EXPECT_EQ(r.HikiatekuriireGendoGyosyu, 1);
    EXPECT_EQ(r.KasidaoreKuriire[3], Y(67902));
    EXPECT_EQ(r.Syunyu_Tahata[2].Kubun1, QStringLiteral("麦"));
    EXPECT_EQ(r.Syunyu_Kajyu[1].Hanbaigaku, Y(400000));
    EXPECT_EQ(r.Syunyu_NousanKei[1].Menseki, Currency::fromRaw(125000));
    EXPECT_TRUE(r.Syunyu_NousanKei[1].Kubun1.isEmpty());
    EXPECT_EQ(r.Syunyu_NousanKei[1].Hanbaigaku, Y(1900000));
    EXPECT_EQ(r.Syunyu_Gokei[1].Hanbaigaku, Y(2000000));
    EXPECT_EQ(r.Syunyu_Zassyu[1].Kingaku, Y(12345));  // 12,345.6789: whole yen, fraction dropped
    // The total adds the whole-yen rows, so it shows no trace of the fraction that was dropped.
    EXPECT_EQ(r.Syunyu_Zassyu[4].Kingaku, Y(12345));
    EXPECT_EQ(r.Tanaorosi_Syubyou[1].Kishu_Tani, QStringLiteral("kg"));
    EXPECT_EQ(r.Tanaorosi_Gokei[1].Kimatu_Kingaku, Y(9000));
    EXPECT_EQ(r.Yatoininhi[2].Sikyu_Gokei, Y(85000));
    EXPECT_EQ(r.Yatoininhi[5].Nisuu, 10);
    EXPECT_EQ(r.Senjyusya[2].Simei, QStringLiteral("妻"));
    EXPECT_TRUE(r.Senjyusya[1].Simei.isEmpty());  // the employee row is no family employee
    EXPECT_EQ(r.Senjyusya[5].Kyuyo, Y(600000));
    // 1,000 brought forward plus 200 of costs, with no income and nothing taken out.
    EXPECT_EQ(r.Kajyu[1].YokunenKurikosigaku, Y(1200));
    EXPECT_EQ(r.Kajyu_KeisanHouhou[4], QStringLiteral("実額"));
    EXPECT_EQ(r.Jidai[2].Siharaigaku, Y(40000));
    EXPECT_EQ(r.Risi[1].RisiWaribikigaku, Y(3000));
    EXPECT_EQ(r.TokusyuJiko[10], QStringLiteral("note 10"));

    // Opening 500,000 plus the debit of 1,500,000, as cash is a debit account.
    EXPECT_EQ(r.BS_Sisan[1].Kingaku2, Y(2000000));
    EXPECT_EQ(r.PL[1].Kingaku, Y(2000000));
    EXPECT_EQ(r.PL[1].Rec, 3);
    EXPECT_EQ(r.PL[5].Kingaku, Y(100000));
    EXPECT_EQ(r.PL[6].Kingaku, Y(50000));
    EXPECT_EQ(r.PL[7].Kingaku, Y(1950000));
    EXPECT_EQ(r.PL[8].Kingaku, Y(300000));
    EXPECT_EQ(r.PL[33].Kingaku, Y(10000));
    EXPECT_EQ(r.PL[33].Rec, 7);
    // Expenses of 300,000 less the closing other stock of 10,000. Together with the margin of
    // 1,950,000 this gives the income of 1,660,000.
    EXPECT_EQ(r.PL[35].Kingaku, Y(290000));
    EXPECT_EQ(r.PL[46].Kingaku, Y(1660000));
    // Choice 2 with 300,000 of real-estate income: 650,000 - 300,000.
    EXPECT_EQ(r.AoTokubetuKoujyo[1].Koujyo9, Y(350000));
    EXPECT_EQ(r.PL[47].Kingaku, Y(350000));
    EXPECT_EQ(r.PL[48].Kingaku, Y(1310000));
    EXPECT_EQ(r.BS_Fusai[24].Kingaku2, Y(1660000));
    // SelectRecord opens the transaction itself and must have ended it on return, whether it
    // succeeds or throws.
    EXPECT_FALSE(env.trDat->Active());
}

// Each case stores a row with no place in its breakdown. The load must refuse it with an error:
// dropping it would lose an amount, and storing it would write past the array.
TEST_F(NougyouDbTest, RowsBeyondTheirBreakdownFailTheLoad)
{
    // The limits include the total rows. A fourth miscellaneous row, hired labour 5, family
    // employee 5 and growing cost 3 are still accepted as stored totals, so the cases start one
    // number later.
    struct Case {
        const char* what;
        std::function<void(TempDatabase&)> fill;
    } cases[] = {
        {"seventh TAHATA row",
         [](TempDatabase& d) {
             for (int i = 1; i <= 7; ++i)
                 d.Insert("AO_SYUNYU", {{"REC", i}, {"ITEM", "TAHATA"}});
         }},
        {"second NOUSANKEI row",
         [](TempDatabase& d) {
             d.Insert("AO_SYUNYU", {{"REC", 301}, {"ITEM", "NOUSANKEI"}});
             d.Insert("AO_SYUNYU", {{"REC", 302}, {"ITEM", "NOUSANKEI"}});
         }},
        {"fifth miscellaneous row",
         [](TempDatabase& d) {
             for (int i = 1; i <= 5; ++i)
                 d.Insert("AO_SYUNYU_ZASHUU", {{"REC", i}});
         }},
        {"fourth SONOTA row",
         [](TempDatabase& d) {
             for (int i = 1; i <= 4; ++i)
                 d.Insert("AO_NOUSANBUTUIGAI", {{"REC", 300 + i}, {"ITEM", "SONOTA"}});
         }},
        {"hired labour 6", [](TempDatabase& d) { d.Insert("AO_YATOININHI", {{"REC", 6}}); }},
        {"family employee 6",
         [](TempDatabase& d) { d.Insert("AO_KYUUYO", {{"REC", 106}, {"NUMBER", 6}, {"SENJYU", 1}}); }},
        {"growing cost 4", [](TempDatabase& d) { d.Insert("AO_KAJYU", {{"REC", 4}}); }},
        {"calculation line 5", [](TempDatabase& d) { d.Insert("AO_KAJYU_KEISAN", {{"REC", 5}}); }},
        {"land rent 3", [](TempDatabase& d) { d.Insert("AO_TIDAI_CHINSHAKU", {{"REC", 3}}); }},
        {"interest 3", [](TempDatabase& d) { d.Insert("AO_RISI", {{"REC", 3}}); }},
        {"note 0", [](TempDatabase& d) { d.Insert("AO_NOTE", {{"REC", 0}}); }},
    };
    // Catches the messages the failing loads show, so they can be counted: one for each case.
    MessageRecorder messages;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one database. Rows left from the case before would make the load fail
        // for the wrong reason.
        for (const char* t : NougyouTables)
            db().Exec(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(t)));
        c.fill(db());
        TNougyouKessansyoIO io;
        io.SetTransaction(env.trDat.get());
        EXPECT_THROW(io.SelectRecord(0), EKessansyoIOError);
        EXPECT_FALSE(env.trDat->Active());
    }
    EXPECT_EQ(messages.count(), static_cast<int>(std::size(cases)));

    // A note numbered 11 ends the notes quietly.
    for (const char* t : NougyouTables)
        db().Exec(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(t)));
    db().Insert("AO_NOTE", {{"REC", 11}, {"NOTE", "x"}});
    db().Insert("AO_NOTE", {{"REC", 12}, {"NOTE", "y"}});
    TNougyouKessansyoIO io;
    io.SetTransaction(env.trDat.get());
    EXPECT_EQ(io.SelectRecord(0), 1);
}

TEST_F(NougyouDbTest, StoredTotalRowsAreRecomputedAndWarnedAbout)
{
    // The total rows of the breakdowns (hired labour 5, family employees 5,
    // the fourth miscellaneous-income row, growing costs 3): a stored one is
    // read apart, computed again from its detail rows, and named in a warning
    // when its figures differ; its text never becomes the total's.
    MessageRecorder messages;
    for (const char* t : NougyouTables)
        db().Exec(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(t)));
    // The first load uses detail rows and stored totals that agree, so it must give no warning. A
    // text such as the one in row 5 is not a difference; only figures count.
    db().Insert("AO_YATOININHI", {{"REC", 1}, {"NISUU", 20}, {"SIKYU_GENKIN", Y(60000)}, {"SIKYU_GENBUTU", Y(5000)}});
    db().Insert("AO_YATOININHI", {{"REC", 5}, {"SIMEI", "計"}, {"NISUU", 20}, {"SIKYU_GENKIN", Y(60000)},
                                  {"SIKYU_GENBUTU", Y(5000)}});
    db().Insert("AO_KYUUYO", {{"REC", 101}, {"NUMBER", 1}, {"SENJYU", 1}, {"TUKISUU", 12}, {"KYUUYO", Y(600000)}});
    db().Insert("AO_KYUUYO", {{"REC", 105}, {"NUMBER", 5}, {"SENJYU", 1}, {"TUKISUU", 12}, {"KYUUYO", Y(600000)}});
    for (int i = 1; i <= 3; ++i)
        db().Insert("AO_SYUNYU_ZASHUU", {{"REC", i}, {"KUBUN", QStringLiteral("雑%1").arg(i)}, {"KINGAKU", Y(1000 * i)}});
    db().Insert("AO_SYUNYU_ZASHUU", {{"REC", 4}, {"KUBUN", "計"}, {"KINGAKU", Y(6000)}});
    db().Insert("AO_KAJYU", {{"REC", 1}, {"MEISHOU1", "みかん"}, {"ZENNENKURIKOSIGAKU", Y(100000)},
                             {"IKUSEI_SYUBYOUHI", Y(20000)}, {"IKUSEI_HIRYOUHI", Y(10000)},
                             {"IKUSEI_SYUNYUGAKU", Y(5000)}});
    // Row 3 as the write-back stores it: every figure the computed total.
    db().Insert("AO_KAJYU", {{"REC", 3}, {"MEISHOU1", "計"}, {"ZENNENKURIKOSIGAKU", Y(100000)},
                             {"IKUSEI_SYUBYOUHI", Y(20000)}, {"IKUSEI_HIRYOUHI", Y(10000)},
                             {"IKUSEI_SYOKEI", Y(30000)}, {"IKUSEI_SYUNYUGAKU", Y(5000)},
                             {"IKUSEI_KASANGAKU", Y(25000)}, {"YOKUNENKURIKOSIGAKU", Y(125000)}});
    TNougyouKessansyoIO io;
    io.SetTransaction(env.trDat.get());
    ASSERT_EQ(io.SelectRecord(0), 1);
    EXPECT_TRUE(io.Warnings().empty());
    EXPECT_EQ(messages.count(), 0);
    EXPECT_TRUE(io.KessansyoRec().Syunyu_Zassyu[4].Kubun.isEmpty());
    EXPECT_TRUE(io.KessansyoRec().Kajyu[3].Meishou1.isEmpty());

    // Now one figure in each of the four total rows is made to disagree with its details, and two
    // of the rows also get a text that looks like a real entry.
    db().Exec("UPDATE AO_YATOININHI SET SIKYU_GENKIN=70000 WHERE REC=5");
    db().Exec("UPDATE AO_KYUUYO SET KYUUYO=690000 WHERE REC=105");
    db().Exec("UPDATE AO_SYUNYU_ZASHUU SET KUBUN='共済金', KINGAKU=123456 WHERE REC=4");
    db().Exec("UPDATE AO_KAJYU SET MEISHOU1='子牛', SYUTOKUHIZUKE_YY='R05', ZENNENKURIKOSIGAKU=777777 WHERE REC=3");
    // The same object loads again. Exactly four warnings afterwards show that the changed rows are
    // noticed on a repeated load.
    ASSERT_EQ(io.SelectRecord(0), 1);
    const TNougyouKessansyoRec& r = io.KessansyoRec();
    EXPECT_EQ(r.Yatoininhi[5].Sikyu_Genkin, Y(60000));
    EXPECT_EQ(r.Yatoininhi[5].Sikyu_Gokei, Y(65000));
    EXPECT_EQ(r.Senjyusya[5].Kyuyo, Y(600000));
    EXPECT_EQ(r.Syunyu_Zassyu[4].Kingaku, Y(6000));
    EXPECT_TRUE(r.Syunyu_Zassyu[4].Kubun.isEmpty());
    // The last detail row sits next to the total. Its text must survive when the text of row 4 is
    // dropped.
    EXPECT_EQ(r.Syunyu_Zassyu[3].Kubun, QStringLiteral("雑3"));
    EXPECT_EQ(r.Kajyu[3].ZennenKurikosigaku, Y(100000));
    EXPECT_EQ(r.Kajyu[3].YokunenKurikosigaku, Y(125000));
    EXPECT_TRUE(r.Kajyu[3].Meishou1.isEmpty());
    EXPECT_TRUE(r.Kajyu[3].SyutokuHizuke_YY.isEmpty());
    ASSERT_EQ(io.Warnings().size(), 4u);
    // The order matters, as the warnings are compared by index. The message names the breakdown
    // and quotes the stored text where the two renamed rows have one; the detail must contain the
    // stored figure that was overruled.
    const std::pair<QString, QString> named[] = {
        {QStringLiteral("雑収入の内訳の合計行（4行目）「共済金」"), QStringLiteral("123456")},
        {QStringLiteral("雇人費の内訳の合計行（番号5）"), QStringLiteral("70000")},
        {QStringLiteral("専従者給与の内訳の合計行（番号5）"), QStringLiteral("690000")},
        {QStringLiteral("果樹・牛馬等の育成費用の合計行（番号3）「子牛」"), QStringLiteral("777777")},
    };
    for (size_t i = 0; i < std::size(named); ++i) {
        EXPECT_TRUE(io.Warnings()[i].Message.startsWith(named[i].first)) << io.Warnings()[i].Message.toStdString();
        EXPECT_TRUE(io.Warnings()[i].Detail.contains(named[i].second)) << io.Warnings()[i].Detail.toStdString();
    }
    EXPECT_EQ(messages.count(), 4);
    EXPECT_FALSE(env.trDat->Active());
}

// The schedule has eleven rows for assets and row 12 for the total. Small assets take one row
// together, so 10 assets and the lump sum still fit, while 11 and the lump sum need 12 rows and
// move to the separate sheet.
TEST_F(NougyouDbTest, ScheduleRowsLumpSumRowAndSeparateSheet)
{
    struct Case {
        int assets;
        bool small;
        int bessi;
        size_t list;
    } cases[] = {{11, false, 0, 11}, {10, true, 0, 10}, {11, true, 1, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.assets * 10 + c.small);
        // Assets of the case before would add to the row count and push a schedule that fits onto
        // the separate sheet.
        db().Exec("DELETE FROM KS_SISAN");
        env.Assets(c.assets);
        // A small asset bought in 2023, present in all three cases. It must appear in neither list
        // and must not count in the totals; the sizes checked below leave no room for it.
        env.Asset(50, SyokyakuSyogaku, QStringLiteral("old small"), D(2023, 6, 1), 90000, 0, 0, 90000);
        if (c.small)
            env.Asset(51, SyokyakuSyogaku, QStringLiteral("small A"), D(2024, 5, 1), 150000, 0, 0, 150000);
        TNougyouKessansyoIO io;
        io.SetTransaction(env.trDat.get());
        ASSERT_EQ(io.SelectRecord(0), 1);
        const TNougyouKessansyoRec& r = io.KessansyoRec();
        EXPECT_EQ(r.SyokyakuBessi, c.bessi);
        EXPECT_EQ(r.SyogakuSisanUtiwake, c.small ? 1 : 0);
        // The lump-sum row is appended to the list only when the separate sheet is used, giving 11
        // + 1 = 12. If the schedule fits, the row goes straight into Syokyaku and the list keeps
        // its 10.
        ASSERT_EQ(io.GenkaSyokyakuRec().size(), c.list);
        ASSERT_EQ(io.SyogakuSisanRec().size(), c.small ? 1u : 0u);
        Currency expense;
        if (c.small)
            expense = io.SyogakuSisanRec()[0].KeihiSannyugaku;
        if (c.bessi == 0) {
            // Syokyaku counts from 1 and the list from 0, hence the shift by one.
            for (int i = 1; i <= c.assets; ++i)
                EXPECT_EQ(r.Syokyaku[i], io.GenkaSyokyakuRec()[static_cast<size_t>(i - 1)]) << i;
            if (c.small) {
                EXPECT_EQ(r.Syokyaku[c.assets + 1].SyogakuTotalRow, 1);
                EXPECT_EQ(r.Syokyaku[c.assets + 1].Meisyo, QStringLiteral("small A"));
                EXPECT_EQ(r.Syokyaku[c.assets + 1].KeihiSannyugaku, expense);
            }
        } else {
            EXPECT_EQ(r.Syokyaku[1].Meisyo, QStringLiteral("別紙参照"));
            // Once row 1 refers to the separate sheet the other rows must be empty, or an asset
            // would be printed in both places.
            for (int i = 2; i <= 11; ++i)
                EXPECT_EQ(r.Syokyaku[i], TGenkaSyokyakuRec{}) << i;
            EXPECT_EQ(io.GenkaSyokyakuRec().back().SyogakuTotalRow, 1);
            EXPECT_EQ(io.GenkaSyokyakuRec().back().Tekiyo, QStringLiteral("措法28の2"));
        }
        // Every asset counts in row 12, also those on the separate sheet; the
        // small asset's expense counts once.
        EXPECT_EQ(r.Syokyaku[12].FutuSyokyakuhi, Y(100000 * c.assets));
        EXPECT_EQ(r.Syokyaku[12].KeihiSannyugaku, Y(100000 * c.assets) + expense);
    }
}

// ---------------------------------------------------------------------------
// Write-back

TEST_F(NougyouDbTest, WriteBackRoundTripsAndKeepsEmployeeRows)
{
    // KOUJO8 and YOUSI get values here that the write must replace by 0, while the date is read
    // and must come back unchanged.
    db().Insert("AO_SINKOKU", {{"REC", 1}, {"HIZUKE", D(2025, 1, 20)}, {"KOUJO8", Y(5)}, {"YOUSI", 3}});
    db().Insert("AO_KYUUYO", {{"REC", 1}, {"NUMBER", 1}, {"SENJYU", 0}, {"SIMEI", "従業員"}});
    db().Insert("AO_KYUUYO", {{"REC", 103}, {"NUMBER", 3}, {"SENJYU", 1}, {"SIMEI", "古い"}});
    TNougyouKessansyoIO io;
    io.SetTransaction(env.trDat.get());
    ASSERT_EQ(io.SelectRecord(0), 1);
    TNougyouKessansyoRec& r = io.KessansyoRec();
    // Marks the statement as hand-written, so that amounts entered in its lines are stored and
    // read back in place of the account balances.
    r.Tegaki = 1;
    r.Syunyu_Tahata[6] = {QStringLiteral("大豆"), QStringLiteral("下"), Currency::fromRaw(25000), Y(3), Y(1), Y(2),
                          Y(700), Y(8), Y(4), Y(5)};
    r.Syunyu_Tikusan[3].Hanbaigaku = Y(44);
    r.Syunyu_Zassyu[3] = {QStringLiteral("雑"), Y(33)};
    r.Tanaorosi_Syubyou[8].Kimatu_Tani = QStringLiteral("本");
    r.Yatoininhi[4].Nisuu = 4;
    r.Senjyusya[1].Simei = QStringLiteral("長男");
    r.Kajyu[2].SyutokuHizuke_DD = QStringLiteral("15");
    r.Kajyu_KeisanHouhou[1] = QStringLiteral("方法");
    r.Jidai[1].Kosakuryo = QStringLiteral("小作料");
    r.TokusyuJiko[10] = QStringLiteral("十行目");
    r.TokureiKihgaku = Y(777);
    r.AO_GYOUSHU = QStringLiteral("稲作");
    r.SakuseiHizukeOut = 0;
    // The taxes line came from the account with record number 6, so the amount must end up in that
    // EXTERKS row.
    r.PL[8].Kingaku = Y(31000);
    ASSERT_EQ(io.UpdateRecord(), 1);
    EXPECT_FALSE(env.trDat->Active());

    // A row is written for each place, empty ones too: 6 TAHATA, 3 KAJYU, 3 TOKUSYU, 1 NOUSANKEI
    // and 3 TIKUSAN, 16 in all.
    EXPECT_EQ(db().Count("AO_SYUNYU"), 6 + 3 + 3 + 1 + 3);
    // The subtotal row is stored without its computed sales or a text. A load takes only the area
    // from it and works out the rest.
    EXPECT_EQ(db().Count("AO_SYUNYU", "WHERE REC=301 AND ITEM='NOUSANKEI' AND HANBAIGAKU=0 AND KUBUN1=''"), 1);
    EXPECT_EQ(db().Count("AO_SYUNYU", "WHERE REC=403 AND ITEM='TIKUSAN' AND HANBAIGAKU=44"), 1);
    // Three rows, as the computed fourth is not stored. Hired labour and the family employees
    // leave out their total rows in the same way.
    EXPECT_EQ(db().Count("AO_SYUNYU_ZASHUU"), 3);
    EXPECT_EQ(db().Count("AO_NOUSANBUTUIGAI"), 5 + 5 + 8 + 3);
    EXPECT_EQ(db().Count("AO_NOUSANBUTUIGAI", "WHERE REC=208 AND ITEM='SYUBYOU' AND KIMATU_TANI='本'"), 1);
    EXPECT_EQ(db().Count("AO_YATOININHI"), 4);
    // Here the total row 3 is stored as well, so a later load reads it apart and compares it with
    // the detail rows.
    EXPECT_EQ(db().Count("AO_KAJYU"), 3);
    EXPECT_EQ(db().Count("AO_KAJYU_KEISAN"), 4);
    EXPECT_EQ(db().Count("AO_TIDAI_CHINSHAKU"), 2);
    EXPECT_EQ(db().Count("AO_RISI"), 2);
    EXPECT_EQ(db().Count("AO_NOTE"), 10);
    // The employee row stays; the family rows are 101-104.
    EXPECT_EQ(db().Count("AO_KYUUYO", "WHERE SENJYU=0 AND SIMEI='従業員'"), 1);
    EXPECT_EQ(db().Count("AO_KYUUYO", "WHERE SENJYU=1 AND REC BETWEEN 101 AND 104"), 4);
    EXPECT_EQ(db().Count("AO_KYUUYO", "WHERE REC=103 AND SIMEI='古い'"), 1);  // read and written back
    EXPECT_EQ(db().Count("AO_SINKOKU", "WHERE KOUJO8=0 AND KOUJO9=0 AND YOUSI=0 AND FUSAIRISI=777"), 1);
    EXPECT_EQ(db().Count("AO_SINKOKU", "WHERE HIZUKE='2025-01-20'"), 1);
    EXPECT_EQ(db().ScalarInt("SELECT CAST(AO_KIMATUZAN AS INTEGER) FROM EXTERKS WHERE REC=6"), 31000);
    EXPECT_EQ(db().ScalarText("SELECT AO_GYOUSHU FROM ACCDEF1 WHERE REC=1"), QStringLiteral("稲作"));
    EXPECT_EQ(AccInf.AO_GYOUSHU, QStringLiteral("稲作"));
    EXPECT_EQ(AccInf.PrintKikanUse, 0);

    // A new object, so the values can only come from the tables and not from what the first one
    // still holds in memory.
    TNougyouKessansyoIO back;
    back.SetTransaction(env.trDat.get());
    ASSERT_EQ(back.SelectRecord(0), 1);
    const TNougyouKessansyoRec& b = back.KessansyoRec();
    EXPECT_EQ(b.Syunyu_Tahata[6], r.Syunyu_Tahata[6]);
    EXPECT_EQ(b.Syunyu_Zassyu[3], r.Syunyu_Zassyu[3]);
    EXPECT_EQ(b.Tanaorosi_Syubyou[8].Kimatu_Tani, QStringLiteral("本"));
    EXPECT_EQ(b.Senjyusya[1].Simei, QStringLiteral("長男"));
    EXPECT_EQ(b.Kajyu[2].SyutokuHizuke_DD, QStringLiteral("15"));
    EXPECT_EQ(b.Kajyu_KeisanHouhou[1], QStringLiteral("方法"));
    EXPECT_EQ(b.TokusyuJiko[10], QStringLiteral("十行目"));
    EXPECT_EQ(b.TokureiKihgaku, Y(777));
    EXPECT_EQ(b.SakuseiHizuke, D(2025, 1, 20));
    // The accounts still say 300,000 for this line. Getting 31,000 proves that a hand-written
    // statement reads its own stored amounts.
    EXPECT_EQ(b.PL[8].Kingaku, Y(31000));
    EXPECT_EQ(b.Syunyu_Tikusan[1], TSyunyuKingakuRec{});  // empty rows come back empty
}

// A hand-written statement read back after its write-back is the statement
// written, field for field: negative amounts, amounts beyond 2^31 yen and
// fractions of a yen (miscellaneous income is kept in whole yen), texts as
// long as their columns, the last row of every table. The totals are
// computed on both sides.
TEST_F(NougyouDbTest, EveryStoredValueReadsBackUnchanged)
{
    // Supplies the values one after another, so fields hold awkward amounts and texts of the given
    // length.
    s2test::EdgeValues e;
    TNougyouKessansyoIO io;
    io.SetTransaction(env.trDat.get());
    ASSERT_EQ(io.SelectRecord(0), 1);
    TNougyouKessansyoRec& r = io.KessansyoRec();
    s2test::FillHandWritten(r, e, &TKessansyoHeadRec::AO_GYOUSHU);
    // Values in a braced list are drawn from left to right, so each field gets the next one in a
    // fixed order and a failing run can be repeated.
    auto sale = [&] {
        return TSyunyuKingakuRec{e.Text(100), e.Text(100), e.Amount(), e.Amount(), e.Amount(),
                                 e.Amount(),  e.Amount(),  e.Amount(), e.Amount(), e.Amount()};
    };
    auto stock = [&] {
        return TNousanIgaiTanaorosiRec{e.Text(100), e.Amount(), e.Text(20), e.Amount(), e.Amount(), e.Text(20), e.Amount()};
    };
    for (int i = 1; i <= 6; ++i)
        r.Syunyu_Tahata[i] = sale();
    for (int i = 1; i <= 3; ++i) {
        r.Syunyu_Kajyu[i] = sale();
        r.Syunyu_Tokusyu[i] = sale();
        r.Syunyu_Tikusan[i] = sale();
        // Whole yen on purpose. A fraction would be dropped by the load and the comparison would
        // fail for a known reason.
        r.Syunyu_Zassyu[i] = {e.Text(100), e.Yen()};
        r.Tanaorosi_Sonota[i] = stock();
    }
    // The area is the only value of the subtotal row that is stored; its other figures are
    // computed on both sides.
    r.Syunyu_NousanKei[1].Menseki = e.Amount();
    for (int i = 1; i <= 5; ++i) {
        r.Tanaorosi_Misyukaku[i] = stock();
        r.Tanaorosi_Hanbai[i] = stock();
    }
    for (int i = 1; i <= 8; ++i)
        r.Tanaorosi_Syubyou[i] = stock();
    for (int i = 1; i <= 4; ++i) {
        // The empty Currency stands where GokeiKeisan puts the sum of cash and goods. The same
        // holds for the sum in the family rows below.
        r.Yatoininhi[i] = {e.Text(200), e.Number(), e.Amount(), e.Amount(), Currency(), e.Amount()};
        r.Senjyusya[i] = {e.Text(100), e.Text(100), e.Number(), e.Number(), e.Amount(), e.Amount(), Currency(), e.Amount()};
        r.Kajyu_KeisanHouhou[i] = e.Text(200);
    }
    // Row 3 of the growing costs is the total, so only two rows are filled by hand. The three
    // empty amounts in a row are likewise computed.
    for (int i = 1; i <= 2; ++i) {
        r.Kajyu[i] = {e.Text(100), e.Text(100), e.Text(10), e.Text(10), e.Text(10), e.Amount(), e.Amount(),
                      e.Amount(),  Currency(),  e.Amount(), Currency(), e.Amount(), Currency()};
        r.Jidai[i] = {e.Text(100), e.Text(100), e.Text(100), e.Amount(), e.Amount()};
        r.Risi[i] = {e.Text(100), e.Text(100), e.Amount(), e.Amount(), e.Amount()};
        r.Zeirisi[i] = {e.Text(100), e.Text(100), e.Amount(), e.Amount(), e.Amount()};
    }
    for (int i = 1; i <= 10; ++i)
        r.TokusyuJiko[i] = e.Text(200);
    r.HikiatekuriireGendoGyosyu = e.Number();
    r.HikiatekuriireGendoHasuu = 2;
    // Rows 3 and 5 are filled too, but GokeiKeisan replaces them with the limit and the total
    // before anything is written.
    for (int i = 1; i <= 5; ++i)
        r.KasidaoreKuriire[i] = e.Amount();
    r.TokubetuKoujyoGakuSentaku = 1;
    r.AoTokubetuKoujyo[1].Koujyo6 = e.Amount();
    r.TokureiKihgaku = e.Amount();
    // The lines that have a row of their own in EXTERKS.
    for (int i : {1, 5, 6, 8, 33})
        r.PL[i].Kingaku = e.Amount();
    // Has to run after the last value is set. The loaded record arrives with its totals computed,
    // so r needs them as well before the two can be compared.
    io.GokeiKeisan();
    ASSERT_EQ(io.UpdateRecord(), 1);

    TNougyouKessansyoIO back;
    back.SetTransaction(env.trDat.get());
    ASSERT_EQ(back.SelectRecord(0), 1);
    const TNougyouKessansyoRec& b = back.KessansyoRec();
    using s2test::ExpectSameRows;
    // Comparing table by table names the one that differs. The comparison of the whole record at
    // the end covers the fields that are in none of these tables.
    ExpectSameRows(b.PL, r.PL, "PL");
    ExpectSameRows(b.Syunyu_Tahata, r.Syunyu_Tahata, "Syunyu_Tahata");
    ExpectSameRows(b.Syunyu_Kajyu, r.Syunyu_Kajyu, "Syunyu_Kajyu");
    ExpectSameRows(b.Syunyu_Tokusyu, r.Syunyu_Tokusyu, "Syunyu_Tokusyu");
    ExpectSameRows(b.Syunyu_NousanKei, r.Syunyu_NousanKei, "Syunyu_NousanKei");
    ExpectSameRows(b.Syunyu_Tikusan, r.Syunyu_Tikusan, "Syunyu_Tikusan");
    ExpectSameRows(b.Syunyu_Zassyu, r.Syunyu_Zassyu, "Syunyu_Zassyu");
    ExpectSameRows(b.Tanaorosi_Misyukaku, r.Tanaorosi_Misyukaku, "Tanaorosi_Misyukaku");
    ExpectSameRows(b.Tanaorosi_Hanbai, r.Tanaorosi_Hanbai, "Tanaorosi_Hanbai");
    ExpectSameRows(b.Tanaorosi_Syubyou, r.Tanaorosi_Syubyou, "Tanaorosi_Syubyou");
    ExpectSameRows(b.Tanaorosi_Sonota, r.Tanaorosi_Sonota, "Tanaorosi_Sonota");
    ExpectSameRows(b.Yatoininhi, r.Yatoininhi, "Yatoininhi");
    ExpectSameRows(b.Senjyusya, r.Senjyusya, "Senjyusya");
    ExpectSameRows(b.Kajyu, r.Kajyu, "Kajyu");
    ExpectSameRows(b.Kajyu_KeisanHouhou, r.Kajyu_KeisanHouhou, "Kajyu_KeisanHouhou");
    ExpectSameRows(b.Jidai, r.Jidai, "Jidai");
    ExpectSameRows(b.Risi, r.Risi, "Risi");
    ExpectSameRows(b.Zeirisi, r.Zeirisi, "Zeirisi");
    ExpectSameRows(b.KasidaoreKuriire, r.KasidaoreKuriire, "KasidaoreKuriire");
    ExpectSameRows(b.AoTokubetuKoujyo, r.AoTokubetuKoujyo, "AoTokubetuKoujyo");
    ExpectSameRows(b.TokusyuJiko, r.TokusyuJiko, "TokusyuJiko");
    ExpectSameRows(b.BS_Sisan, r.BS_Sisan, "BS_Sisan");
    ExpectSameRows(b.BS_Fusai, r.BS_Fusai, "BS_Fusai");
    EXPECT_TRUE(b == r);
    EXPECT_EQ(db().ScalarText("SELECT AO_KANYU FROM ACCDEF1 WHERE REC=1"), r.AO_KANYU);
}

// A write that fails part of the way must be undone as a whole, including changes to tables that
// have nothing wrong with them.
TEST_F(NougyouDbTest, FailedWriteLeavesTheTablesAsTheyWere)
{
    // This one row is the state to return to. A completed write would leave 16 rows in the table,
    // and one that was undone only in part would show the changed text.
    db().Insert("AO_SYUNYU", {{"REC", 1}, {"ITEM", "TAHATA"}, {"KUBUN1", "米"}});
    TNougyouKessansyoIO io;
    io.SetTransaction(env.trDat.get());
    ASSERT_EQ(io.SelectRecord(0), 1);
    io.KessansyoRec().Tegaki = 1;
    io.KessansyoRec().Syunyu_Tahata[1].Kubun1 = QStringLiteral("変更");
    io.KessansyoRec().PL[9].Rec = 4711;  // a statement line that does not exist
    MessageRecorder messages;
    // A plain try block instead of EXPECT_THROW, because the detail of the exception is checked as
    // well: it must name the record number that was not found.
    try {
        io.UpdateRecord();
        ADD_FAILURE() << "no failure";
    } catch (const EKessansyoIOError& e) {
        EXPECT_TRUE(e.Detail().contains(QStringLiteral("4711")));
    }
    // The failure is reported to the user once, in addition to the exception.
    EXPECT_EQ(messages.count(), 1);
    // The transaction is over when the exception arrives, so the checks below read what is really
    // stored.
    EXPECT_FALSE(env.trDat->Active());
    EXPECT_EQ(db().Count("AO_SYUNYU"), 1);
    EXPECT_EQ(db().ScalarText("SELECT KUBUN1 FROM AO_SYUNYU WHERE REC=1"), QStringLiteral("米"));
}

} // namespace
