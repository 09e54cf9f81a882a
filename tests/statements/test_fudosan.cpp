// The real-estate statement: totals, balance lines, contract dates kept as era
// year and month, and the loader, depreciation schedule and write-back on a
// real embedded data set.

#include "statements/z5ComKojinKessansyoFudosan.h"

#include "statement_fixture.h"

#include "MessageRecorder.h"

#include <gtest/gtest.h>

namespace {

using namespace s2test;

// Opens the parts of the statement object that the pure tests feed by hand, so no database is
// needed. The using-declaration makes SetBalanceRows callable from a test. List() and Small()
// return references to the object's own depreciation lists, so assigning to them replaces what
// GokeiKeisan sums next.
class FudosanTestIO : public TFudosanKessansyoIO {
public:
    using TKojinKessansyoIO::SetBalanceRows;
    TGenkaSyokyakuRecArray& List() { return FGenkaSyokyakuRecA; }
    TGenkaSyokyakuRecArray& Small() { return FSyogakuSisanRecA; }
};

// Builds one balance row as the account engine would deliver it. WNUM1 carries the opening and
// WNUM4 the closing balance; SetBalanceLines puts them into Kingaku1 and Kingaku2 of a
// balance-sheet line, while a profit-and-loss line takes the closing amount alone. Inside this
// namespace the name hides s2test::Line, which FillLines still reaches from its own namespace.
TBALANCE Line(const char* group, int line, int dac, int64_t opening, int64_t closing, const char* name = "")
{
    TBALANCE b;
    b.KAMOKU.GROUPM1 = QString::fromUtf8(group);
    b.KAMOKU.KNAME = QString::fromUtf8(name);
    b.KAMOKU.DAC = dac;
    b.WSUBREC = line;
    b.WNUM1 = Y(opening);
    b.WNUM4 = Y(closing);
    return b;
}

// Hands rows to the object together with a sort index, one entry per row whose second value is the
// row's position. The rows therefore stay in the order the test wrote them.
void Load(FudosanTestIO& io, std::vector<TBALANCE> rows)
{
    std::vector<TQSORT> sort;
    for (size_t i = 0; i < rows.size(); ++i)
        sort.push_back(TQSORT{QStringLiteral("k%1").arg(i), static_cast<int32_t>(i)});
    // The index above has to be complete before this call, because the loop reads rows.size() and
    // the move gives the vector away.
    io.SetBalanceRows(std::move(rows), std::move(sort));
}

// Base for tests without a database. AccInf is a global shared with the other tests of the
// process, so the constructor saves it and starts from an empty one, and the destructor puts it
// back. The era table is set here because the contract-date tests turn era years into calendar
// dates.
class FudosanPureTest : public ::testing::Test {
protected:
    FudosanPureTest()
    {
        saved = AccInf;
        AccInf = TACCINF{};
        SetGengoTable();
    }
    ~FudosanPureTest() override { AccInf = saved; }
    TACCINF saved;
};

// ---------------------------------------------------------------------------
// Totals

TEST_F(FudosanPureTest, SpecialDeductionIncomeAndInterest)
{
    struct Case {
        int kind;
        int64_t line21, mapped22;
        int64_t pl22, pl23;
        bool interestKept;
    } cases[] = {
        {0, 700000, 0, 550000, 150000, false}, {1, 700000, 0, 100000, 600000, false},
        {2, 700000, 0, 650000, 50000, false},  {0, 300000, 0, 300000, 0, false},
        {0, -200000, 0, 0, -200000, true},     {3, 1000, -5, 0, 1000, false},
        {3, 1000, 400, 400, 600, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.line21));
        TFudosanKessansyoIO io;
        TFudosanKessansyoRec& r = io.KessansyoRec();
        r.TokubetuKoujyoGakuSentaku = c.kind;
        // Line 21 = rent less one expense less the line-20 deduction.
        r.PL[1].Kingaku = Y(c.line21 + 30000 + 20000);
        r.PL[5].Kingaku = Y(30000);
        r.PL[20].Kingaku = Y(20000);
        r.PL[22].Kingaku = Y(c.mapped22);
        // Set before the calculation so that clearing it can be seen: it must survive in the loss
        // case and become 0 in the others.
        r.RisiGaku = Y(12345);
        io.GokeiKeisan();
        EXPECT_EQ(r.PL[18].Kingaku, Y(30000));
        EXPECT_EQ(r.PL[21].Kingaku, Y(c.line21));
        EXPECT_EQ(r.PL[22].Kingaku, Y(c.pl22));
        EXPECT_EQ(r.PL[23].Kingaku, Y(c.pl23));
        EXPECT_EQ(r.RisiGaku, c.interestKept ? Y(12345) : Y(0));
        EXPECT_EQ(r.BS_Fusai[24].Kingaku2, Y(c.line21));
    }
}

// Fills the parts of the statement by hand and checks the total rows GokeiKeisan computes: row 16
// of the properties, row 3 of the wages, row 13 of the depreciation and row 25 of both
// balance-sheet sides. Several total rows start with wrong figures, to show that they are replaced
// and not added to.
TEST_F(FudosanPureTest, RentWagesScheduleAndBalanceSheetTotals)
{
    FudosanTestIO io;
    // Twenty entries are more than the fifteen rows of the statement, so the list must go to the
    // separate sheet.
    TFudosanSyotokuRecArray list(20);
    for (int i = 0; i < 20; ++i) {
        list[i].Number = i + 1;
        list[i].Add1 = QStringLiteral("物件%1").arg(i + 1);
        list[i].ChintaiNengaku = Y(100000 + i);
        list[i].Reikin = Y(1);
        list[i].Kenrikin = Y(2);
        list[i].Kousinryo = Y(3);
        list[i].Kakikaeryo = Y(4);
        list[i].Hosyokin = Currency::fromRaw(5);  // 0.0005: sums stay exact
    }
    io.SetSyotokuSyunyuRec(list);
    // A reference into the object, so the results of the later GokeiKeisan and SetSyotokuSyunyuRec
    // calls show up in r without fetching it again.
    TFudosanKessansyoRec& r = io.KessansyoRec();
    EXPECT_EQ(r.SyotokuBessi, 1);
    EXPECT_EQ(r.Syotoku[1].Add1, QStringLiteral("別紙参照"));
    EXPECT_TRUE(r.Syotoku[2].Add1.isEmpty());
    EXPECT_TRUE(r.Syotoku[16].ChintaiNengaku.isZero());  // setting the list computes no totals

    // The 999 is a stale total that must give way to 100 + 10 = 110.
    r.Chingin[1] = {QStringLiteral("A"), 30, 12, Y(100), Y(10), Y(999), Y(1)};
    r.Chingin[2] = {QStringLiteral("B"), 40, 6, Y(200), Y(20), Y(0), Y(2)};
    // Row 3 is the total row. Its four amounts and its months are overwritten from rows 1 and 2,
    // while the name and the age typed into it must stay.
    r.Chingin[3] = {QStringLiteral("row 3"), 50, 1, Y(7), Y(7), Y(7), Y(7)};
    r.Senjyusya[1].Kyuyo = Y(300);
    r.Senjyusya[1].Syoyo = Y(30);
    r.BS_Sisan[1].Kingaku1 = Y(1);
    r.BS_Sisan[24].Kingaku2 = Y(2);
    r.BS_Fusai[23].Kingaku1 = Y(5);
    // A lump-sum row in the middle of the list is not counted through the
    // list, and nothing is reordered.
    TGenkaSyokyakuRec a, lump, b;
    a.Meisyo = QStringLiteral("a");
    a.FutuSyokyakuhi = a.SyokyakuhiGokei = a.KeihiSannyugaku = Y(1000);
    a.Kimatumisyokyakugaku = Y(5000);
    lump.Meisyo = QStringLiteral("lump");
    lump.SyokyakuHouhou = SyokyakuSyogaku;
    lump.KeihiSannyugaku = Y(70000);
    b.Meisyo = QStringLiteral("b");
    b.WarimasiSyokyakuhi = Y(50);
    b.KeihiSannyugaku = Y(40);
    io.List() = {a, lump, b};
    TGenkaSyokyakuRec small;
    small.SyokyakuHouhou = SyokyakuSyogaku;
    small.KeihiSannyugaku = Y(70000);
    // The lump sum of 70,000 stands both in the middle of the main list and here. It may be
    // counted once, through this list; counting it through both would make the expense total
    // 141,040 instead of 71,040.
    io.Small() = {small};
    io.GokeiKeisan();

    // The rents are 100,000 + i for i from 0 to 19, and 0 + 1 + ... + 19 = 190. The sum comes from
    // the full list of twenty, although the statement itself shows just the reference to the
    // separate sheet.
    EXPECT_EQ(r.Syotoku[16].ChintaiNengaku, Y(100000 * 20 + 190));
    EXPECT_EQ(r.Syotoku[16].Reikin, Y(20));
    EXPECT_EQ(r.Syotoku[16].Kakikaeryo, Y(80));
    // Twenty times the raw value 5 is 100, which is 0.01 yen. Rounding each row to whole yen first
    // would give 0.
    EXPECT_EQ(r.Syotoku[16].Hosyokin, Currency::fromRaw(100));
    EXPECT_EQ(r.Chingin[1].Gokei, Y(110));
    EXPECT_EQ(r.Chingin[3].Kyuyo, Y(300));
    EXPECT_EQ(r.Chingin[3].Gokei, Y(330));
    EXPECT_EQ(r.Chingin[3].JyujiTuki, 18);
    EXPECT_EQ(r.Chingin[3].Gensen, Y(3));
    EXPECT_EQ(r.Chingin[3].Simei, QStringLiteral("row 3"));
    EXPECT_EQ(r.Chingin[3].Age, 50);
    EXPECT_EQ(r.Senjyusya[1].Gokei, Y(330));
    EXPECT_EQ(r.Syokyaku[13].FutuSyokyakuhi, Y(1000));
    EXPECT_EQ(r.Syokyaku[13].WarimasiSyokyakuhi, Y(50));
    EXPECT_EQ(r.Syokyaku[13].KeihiSannyugaku, Y(1040 + 70000));
    EXPECT_EQ(r.Syokyaku[13].Kimatumisyokyakugaku, Y(5000));
    ASSERT_EQ(io.GenkaSyokyakuRec().size(), 3u);
    EXPECT_EQ(io.GenkaSyokyakuRec()[1].Meisyo, QStringLiteral("lump"));
    EXPECT_EQ(r.BS_Sisan[25].Kingaku1, Y(1));
    EXPECT_EQ(r.BS_Sisan[25].Kingaku2, Y(2));
    EXPECT_EQ(r.BS_Fusai[25].Kingaku1, Y(5));

    // Totals must not feed on themselves: a second run over the same record has to give the same
    // figures. The copy is needed because r refers to the live record and would otherwise be
    // compared with itself.
    const TFudosanKessansyoRec once = r;
    io.GokeiKeisan();
    EXPECT_EQ(r, once);

    // Fifteen properties fit on the statement.
    list.resize(15);
    // Going back to fifteen must also undo the separate-sheet state: the flag returns to 0 and the
    // reference text in row 1 is replaced by the first property.
    io.SetSyotokuSyunyuRec(list);
    EXPECT_EQ(r.SyotokuBessi, 0);
    EXPECT_EQ(r.Syotoku[1].Add1, QStringLiteral("物件1"));
    EXPECT_EQ(r.Syotoku[15].Add1, QStringLiteral("物件15"));
}

// ---------------------------------------------------------------------------
// Balance lines

TEST_F(FudosanPureTest, BalanceRowsLandOnTheirLines)
{
    FudosanTestIO io;
    Load(io, {Line("1100", 1, 1, 100, 150, "現金"), Line("1900", 24, 1, 9, 8, "事業主貸"),
              Line("2100", 23, 3, 500, 500, "元入金"), Line("2100", 0, 3, 1, 1, "no line"),
              Line("4100", 1, 3, 0, 1200, "賃貸料"), Line("4100", 3, 3, 0, 30),
              Line("6100", 1, 1, 0, 11, "租税公課"), Line("6100", 13, 1, 0, 13, "雑費"),
              Line("6100", 2, 2, 0, 5), Line("7200", 1, 1, 0, 200, "専従者給与"), Line("7200", 3, 1, 0, 7),
              Line("5100", 1, 1, 0, 99), Line("8400", 1, 1, 0, 98)});
    io.SetBalanceLines();
    const TFudosanKessansyoRec& r = io.KessansyoRec();
    EXPECT_EQ(r.BS_Sisan[1].Kamoku, QStringLiteral("現金"));
    EXPECT_EQ(r.BS_Sisan[1].Kingaku1, Y(100));
    EXPECT_EQ(r.BS_Sisan[1].Kingaku2, Y(150));
    EXPECT_EQ(r.BS_Sisan[24].Kingaku2, Y(8));
    EXPECT_EQ(r.BS_Fusai[23].Kingaku2, Y(500));
    EXPECT_EQ(r.PL[1].Kamoku, QStringLiteral("賃貸料"));
    EXPECT_EQ(r.PL[1].Kingaku, Y(1200));
    EXPECT_EQ(r.PL[3].Kingaku, Y(30));
    EXPECT_EQ(r.PL[5].Kingaku, Y(11));
    EXPECT_EQ(r.PL[17].Kingaku, Y(13));
    EXPECT_EQ(r.PL[6].Kingaku, Y(-5));  // a credit-side expense line is negated
    EXPECT_EQ(r.PL[20].Kingaku, Y(200));
    EXPECT_EQ(r.PL[22].Kingaku, Y(7));
    for (int i : {2, 4, 18, 19, 21, 23})
        EXPECT_TRUE(r.PL[i].Kingaku.isZero()) << i;
}

TEST_F(FudosanPureTest, LinesOutsideTheirGroupAreRefused)
{
    const struct {
        const char* group;
        int line;
    } cases[] = {{"4100", 0}, {"4100", 4}, {"6100", 0}, {"6100", 14}, {"6100", 19}, {"7200", 2},
                 {"7200", 4}, {"7200", 0}, {"1100", 25}, {"2100", 25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.group) + "/" + std::to_string(c.line));
        // A fresh object for each case, so an amount left by an earlier one cannot hide or cause a
        // failure.
        FudosanTestIO io;
        Load(io, {Line(c.group, c.line, 1, 1, 1)});
        EXPECT_THROW(io.SetBalanceLines(), EKessansyoLineError);
        const TFudosanKessansyoRec& r = io.KessansyoRec();
        // The refusal has to come before anything is written: the lines next to the account lines
        // still hold 0 after the exception.
        for (int i : {4, 18, 19, 21, 23})
            EXPECT_TRUE(r.PL[i].Kingaku.isZero()) << i;
        EXPECT_TRUE(r.BS_Sisan[25].Kingaku2.isZero());
    }
}

// ---------------------------------------------------------------------------
// Contract months kept as era year and month

TEST_F(FudosanPureTest, ContractStartIsTheNewestEraMonthNotAfterTheFiscalEnd)
{
    // An era year alone is ambiguous, so the newest era whose month is not after the fiscal end is
    // taken. With the end at 2024-12-31, year 30 would be 2048 in 令和, so 平成 gives 2018. Year 7
    // month 1 would be January 2025, one month too late, and falls back to 1995. When no era fits
    // or the month is impossible, the date stays null and the typed numbers stay as they are.
    const struct {
        int yy, mm;
        TDateTime stored, fiscalEnd;
        int expectYY, expectMM;
        TDateTime expect;
    } cases[] = {
        {30, 4, TDateTime(), D(2024, 12, 31), 30, 4, D(2018, 4, 1)},   // 平成30年, not 令和30年 (2048)
        {28, 10, TDateTime(), D(2020, 12, 31), 28, 10, D(2016, 10, 1)},
        {25, 6, TDateTime(), D(2019, 12, 31), 25, 6, D(2013, 6, 1)},   // the year the era changed
        {5, 4, TDateTime(), D(2024, 12, 31), 5, 4, D(2023, 4, 1)},     // 令和5年4月
        {6, 12, TDateTime(), D(2024, 12, 31), 6, 12, D(2024, 12, 1)},  // the fiscal end's own month
        {7, 1, TDateTime(), D(2024, 12, 31), 7, 1, D(1995, 1, 1)},     // 令和7年1月 is after it
        {6, 12, TDateTime(), D(2024, 11, 30), 6, 12, D(1994, 12, 1)},  // a fiscal year ending in November
        {31, 4, TDateTime(), D(2018, 12, 31), 31, 4, D(1956, 4, 1)},  // 平成31年 is after it too
        // 令和1年4月 lies before the era began: the date is kept, read back as 平成31年.
        {1, 4, TDateTime(), D(2019, 12, 31), 31, 4, D(2019, 4, 1)},
        {1, 6, TDateTime(), D(2019, 12, 31), 1, 6, D(2019, 6, 1)},
        {5, 4, D(2020, 2, 3), D(2024, 12, 31), 5, 4, D(2020, 2, 3)},  // a stored date wins
        {200, 1, TDateTime(), D(2024, 12, 31), 200, 1, TDateTime()},   // after the end in every era
        {5, 13, TDateTime(), D(2024, 12, 31), 5, 13, TDateTime()},     // no such month
        {0, 4, TDateTime(), D(2024, 12, 31), 0, 4, TDateTime()},
        {5, 0, TDateTime(), D(2024, 12, 31), 5, 0, TDateTime()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.yy) + "/" + std::to_string(c.mm) + " to " +
                     c.fiscalEnd.toQDate().toString(Qt::ISODate).toStdString());
        // Year, month and date are passed by reference and may come back changed. Year 1 month 4
        // returns as 31/4, because April 2019 still belongs to 平成. With a stored date the typed
        // year and month are left alone, even where they disagree with it: 5/4 stays beside
        // 2020-02-03.
        int32_t yy = c.yy, mm = c.mm;
        TDateTime date = c.stored;
        pcKeiyakuKaisiHizuke(yy, mm, date, c.fiscalEnd);
        EXPECT_EQ(date, c.expect);
        EXPECT_EQ(yy, c.expectYY);
        EXPECT_EQ(mm, c.expectMM);
    }
}

TEST_F(FudosanPureTest, ContractEndIsNotBeforeItsStart)
{
    // Start and end as the loader reads them: the start first, then the end
    // against it. An end is read in the start's era, else in the first later
    // era that does not put it before the start.
    const TDateTime none;
    // The end may lie after the fiscal end, unlike the start: 5/4 to 7/3 in fiscal 2024 ends in
    // March 2025. For 30/4 to 2/3 the start is April 2018; year 2 in the same era is 1990 and lies
    // before it, so the next era gives March 2020. If no later era helps, as with 5/4 to 3/3, the
    // end stays null and its numbers are kept.
    const struct {
        int fiscalYear;
        int yy1, mm1;
        TDateTime stored1;
        int yy2, mm2;
        TDateTime stored2;
        TDateTime start, end;
        int endYY, endMM;
    } cases[] = {
        {2024, 27, 4, none, 30, 3, none, D(2015, 4, 1), D(2018, 3, 1), 30, 3},  // 平成27-30年, not 令和30年
        {2024, 7, 4, none, 9, 3, none, D(1995, 4, 1), D(1997, 3, 1), 9, 3},     // not 令和9年 beside 1995
        // The year of the era change: 平成31年3月 as written before it.
        {2019, 29, 4, none, 31, 3, none, D(2017, 4, 1), D(2019, 3, 1), 31, 3},
        {2024, 5, 4, none, 7, 3, none, D(2023, 4, 1), D(2025, 3, 1), 7, 3},     // ahead, in the start's era
        {2024, 30, 4, none, 2, 3, none, D(2018, 4, 1), D(2020, 3, 1), 2, 3},    // 平成2年 is before: 令和2年
        {2019, 31, 4, none, 3, 3, none, D(2019, 4, 1), D(2021, 3, 1), 3, 3},    // a start in 平成31年4月
        // 平成33年 written before the change is 2021, read back as 令和3年.
        {2024, 29, 4, none, 33, 3, none, D(2017, 4, 1), D(2021, 3, 1), 3, 3},
        {2024, 6, 4, none, 6, 4, none, D(2024, 4, 1), D(2024, 4, 1), 6, 4},     // the start's own month
        {2024, 0, 0, D(1985, 6, 10), 2, 5, none, D(1985, 6, 10), D(1990, 5, 1), 2, 5},  // 昭和 start: 平成2年
        {2024, 0, 0, none, 7, 9, none, none, D(2025, 9, 1), 7, 9},              // no start: the fiscal end's era
        {2024, 5, 4, none, 3, 3, none, D(2023, 4, 1), none, 3, 3},              // before the start in every era
        {2024, 5, 4, none, 7, 13, none, D(2023, 4, 1), none, 7, 13},            // no such month
        {2024, 5, 4, none, 7, 3, D(2030, 1, 31), D(2023, 4, 1), D(2030, 1, 31), 7, 3},  // a stored end wins
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.fiscalYear) + ": " + std::to_string(c.yy1) + "/" + std::to_string(c.mm1) + " - "
                     + std::to_string(c.yy2) + "/" + std::to_string(c.mm2));
        const TDateTime fiscalEnd = D(c.fiscalYear, 12, 31);
        int32_t yy1 = c.yy1, mm1 = c.mm1, yy2 = c.yy2, mm2 = c.mm2;
        TDateTime start = c.stored1, end = c.stored2;
        // The order matters: this call may fill start, and the next one reads it to choose the era
        // of the end. A start that stays null is a valid input there, and the fiscal end's era is
        // then used.
        pcKeiyakuKaisiHizuke(yy1, mm1, start, fiscalEnd);
        pcKeiyakuShuuryouHizuke(yy2, mm2, end, start, fiscalEnd);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(end, c.end);
        EXPECT_EQ(yy2, c.endYY);
        EXPECT_EQ(mm2, c.endMM);
    }
}

// ---------------------------------------------------------------------------
// On a data set
//
//   1100/1  cash (1110)       opening 1,000,000, debit 800,000 (p1)
//   2100/23 capital (2310)    opening 1,000,000
//   4100/1  rent (4110)       credit 1,000,000 (p1), 200,000 (p16)
//   6100/1  taxes (6110)      debit 100,000 (p6)
//   7200/1  family (7210)     debit 200,000 (p13); its line is REC 98, as the
//           chart numbers the lines after the expenses
// PL: 1 = 1,200,000, 18 = 100,000 (+ depreciation lines none), 21 = 900,000.

const char* const FudosanTables[] = {"AO_SINKOKU", "AO_KYUUYO", "AO_RISI", "AO_TIDAI", "AO_HOUSHU",
                                     "AO_NOTE", "AO_FUDOUSAN", "KS_SISAN", "ACCREG"};

// Base for the tests on a real database. The database is built once for the suite, while env is
// made anew for each test and empties the tables listed above and the hand amounts in EXTERKS.
// Changes elsewhere, such as an extra account line or a trigger, outlive the test, so the test
// that makes them must undo them.
class FudosanDbTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_db = std::make_unique<TempDatabase>(platform::DbKind::DataSet);
        // The first number of each line is its REC in EXTERKS, which the loader hands back in Rec
        // and the write-back uses to find the row. Cash closes at 1,000,000 + 800,000 = 1,800,000.
        // Rent has a movement in period 16 as well, so a loader that stopped at period 12 would
        // miss 200,000 of it.
        FillLines(*s_db, {{1, "1100", 1, "現金", "1110", 1, 1000000, {{1, 800000, 0}}},
                          {2, "2100", 23, "元入金", "2310", 3, 1000000, {}},
                          {3, "4100", 1, "賃貸料", "4110", 3, 0, {{1, 0, 1000000}, {16, 0, 200000}}},
                          {4, "6100", 1, "租税公課", "6110", 1, 0, {{6, 100000, 0}}},
                          {98, "7200", 1, "専従者給与", "7210", 1, 0, {{13, 200000, 0}}}});
    }
    static void TearDownTestSuite() { s_db.reset(); }

    // The suite's database exists by now, because the test framework runs SetUpTestSuite before it
    // constructs the first test. env is destroyed with each test and so never outlives the
    // database it points to.
    FudosanDbTest() : env(s_db.get(), {std::begin(FudosanTables), std::end(FudosanTables)}) {}

    TempDatabase& db() { return *s_db; }
    // Adds one property. REC and NUMBER are separate so that a test can store properties in
    // another order than they are listed. Year and month 0 with a null start mean that no contract
    // start is known. The fixed key money of 10 makes the total row count the properties: three of
    // them give 30.
    void Property(int rec, int number, const QString& address, int64_t rent, int yy = 0, int mm = 0,
                  TDateTime start = TDateTime())
    {
        db().Insert("AO_FUDOUSAN", {{"REC", rec}, {"NUMBER", number}, {"KUBUN", "貸家"}, {"SHOZAITI", address},
                                    {"TINSYAKU", QStringLiteral("東京都千代田区丸の内一丁目九番二号ビル")},
                                    {"KAISI_YY", yy}, {"KAISI_MM", mm}, {"FTINSYAKU_KAISI", start},
                                    {"NENGAKU", Y(rent)}, {"REIKIN", Y(10)}, {"MENSEKI", Currency::fromRaw(1234567)}});
    }

    static std::unique_ptr<TempDatabase> s_db;
    StatementDb env;
};
std::unique_ptr<TempDatabase> FudosanDbTest::s_db;

// Loads one filled data set and follows each table to its place in the record, then reloads after
// changing the employees to see a matching total row, a differing one and a row that has no place.
TEST_F(FudosanDbTest, LoadsTablesBalancesPropertiesAndTotals)
{
    db().Insert("AO_SINKOKU", {{"REC", 1}, {"TEGAKI", 0}, {"ZEIRISI_SIMEI1", "税理 花子"}, {"KOUJOKUBUN", 0},
                               {"FUSAIRISI", Y(50000)}, {"HIZUKE", D(2025, 3, 1)}, {"KURIIRE1", Y(9)}});
    // A 30-character address: 22 characters, then the remaining 8.
    const QString first = QStringLiteral("東京都新宿区西新宿二丁目八番一号　都庁前ビル");
    const QString rest = QStringLiteral("三階　南側の部屋");
    // size() counts UTF-16 units. None of these characters needs two, so the check really proves
    // 30 characters, 22 for the first piece and 8 for the second.
    ASSERT_EQ(first.size() + rest.size(), 30);
    // REC 1 has NUMBER 2 and REC 2 has NUMBER 1, so an order by REC would be noticed below.
    Property(1, 2, first + rest, 600000);
    Property(2, 1, QStringLiteral("横浜市"), 400000, 5, 4);
    Property(3, 3, QStringLiteral("川崎市"), 200000, 3, 1, D(2021, 1, 15));
    for (int n = 1; n <= 2; ++n)
        db().Insert("AO_KYUUYO", {{"REC", n}, {"NUMBER", n}, {"SENJYU", 0}, {"SIMEI", QStringLiteral("E%1").arg(n)},
                                  {"TUKISUU", 12}, {"KYUUYO", Y(1000 * n)}, {"SHOUYO", Y(n)}});
    // The family employee shares NUMBER 1 with the first employee. SENJYU tells them apart, and
    // the REC lies 100 higher so that the two kinds do not collide.
    db().Insert("AO_KYUUYO", {{"REC", 101}, {"NUMBER", 1}, {"SENJYU", 1}, {"SIMEI", "妻"}, {"TUZUKIGARA", "妻"},
                              {"KYUUYO", Y(200000)}});
    // REC selects the row: this lender has to appear in row 3, although rows 1 and 2 have no
    // record.
    db().Insert("AO_RISI", {{"REC", 3}, {"SIHARAISAKI1", "銀行"}, {"RISI", Y(9000)}});
    db().Insert("AO_TIDAI", {{"REC", 2}, {"BUKKEN1", "土地"}, {"TINRYOU", Y(120000)}});
    db().Insert("AO_HOUSHU", {{"REC", 1}, {"HOUSHU", Y(50000)}, {"GENSEN", Y(5105)}});
    // One note more than the statement's 30 lines. Note 31 is passed over and the load still
    // succeeds, whereas an employee beyond the last row makes it fail further down.
    for (int n = 1; n <= 31; ++n)
        db().Insert("AO_NOTE", {{"REC", n}, {"NOTE", QStringLiteral("note %1").arg(n)}});

    TFudosanKessansyoIO io;
    // The transaction is handed over inactive, so SelectRecord starts it itself and has to end it
    // too, which the check on Active() below confirms.
    io.SetTransaction(env.trDat.get());
    ASSERT_EQ(io.SelectRecord(0), 1);
    const TFudosanKessansyoRec& r = io.KessansyoRec();

    EXPECT_EQ(r.SHOUGOU, QStringLiteral("山田不動産"));
    EXPECT_EQ(r.NouzeisyaNo, QStringLiteral("0123"));
    EXPECT_EQ(r.Zeirisi_SIMEI1, QStringLiteral("税理 花子"));
    EXPECT_EQ(r.SakuseiHizukeOut, 1);
    EXPECT_EQ(r.SakuseiHizuke, D(2025, 3, 1));
    EXPECT_EQ(r.Kishu, D(2024, 1, 1));
    EXPECT_EQ(r.Kimatu, D(2024, 12, 31));

    EXPECT_EQ(r.BS_Sisan[1].Kingaku1, Y(1000000));
    EXPECT_EQ(r.BS_Sisan[1].Kingaku2, Y(1800000));
    EXPECT_EQ(r.BS_Sisan[1].Rec, 1);
    EXPECT_EQ(r.BS_Fusai[23].Kingaku1, Y(1000000));
    EXPECT_EQ(r.PL[1].Kingaku, Y(1200000));
    EXPECT_EQ(r.PL[1].Rec, 3);
    EXPECT_EQ(r.PL[5].Kamoku, QStringLiteral("租税公課"));
    EXPECT_EQ(r.PL[5].Kingaku, Y(100000));
    EXPECT_EQ(r.PL[20].Kingaku, Y(200000));
    EXPECT_EQ(r.PL[20].Rec, 98);
    EXPECT_EQ(r.PL[21].Kingaku, Y(900000));
    EXPECT_EQ(r.PL[22].Kingaku, Y(550000));
    EXPECT_EQ(r.PL[23].Kingaku, Y(350000));
    EXPECT_TRUE(r.RisiGaku.isZero());  // an income: the interest on debts is cleared
    EXPECT_EQ(r.BS_Fusai[24].Kingaku2, Y(900000));
    EXPECT_EQ(r.BS_Sisan[25].Kingaku2, Y(1800000));

    // Properties in NUMBER order, texts cut into their pieces.
    ASSERT_EQ(io.SyotokuSyunyuRec().size(), 3u);
    EXPECT_EQ(r.SyotokuBessi, 0);
    EXPECT_EQ(r.Syotoku[1].Add1, QStringLiteral("横浜市"));
    EXPECT_TRUE(r.Syotoku[1].Add2.isEmpty());
    EXPECT_EQ(r.Syotoku[1].KeiyakuHizuke1, D(2023, 4, 1));
    EXPECT_EQ(r.Syotoku[1].KeiyakuYY1, 5);
    EXPECT_EQ(r.Syotoku[1].KeiyakuMM1, 4);
    EXPECT_EQ(r.Syotoku[2].Add1, first);
    EXPECT_EQ(r.Syotoku[2].Add2, rest);
    EXPECT_EQ(r.Syotoku[2].ChinsyakuAdd, QStringLiteral("東京都千代田区丸の内一丁目九番二号ビル"));
    EXPECT_EQ(r.Syotoku[2].Menseki, Currency::fromRaw(1234567));
    EXPECT_EQ(r.Syotoku[3].KeiyakuHizuke1, D(2021, 1, 15));
    EXPECT_EQ(r.Syotoku[3].KeiyakuYY1, 3);
    EXPECT_EQ(r.Syotoku[16].ChintaiNengaku, Y(1200000));
    EXPECT_EQ(r.Syotoku[16].Reikin, Y(30));

    // Employee row 3 is the total of rows 1 and 2.
    EXPECT_EQ(r.Chingin[2].Simei, QStringLiteral("E2"));
    EXPECT_EQ(r.Chingin[3].Kyuyo, Y(3000));
    EXPECT_EQ(r.Chingin[3].Gokei, Y(3003));
    EXPECT_EQ(r.Chingin[3].JyujiTuki, 24);
    EXPECT_TRUE(r.Chingin[3].Simei.isEmpty());
    EXPECT_EQ(r.Senjyusya[1].Gokei, Y(200000));
    EXPECT_EQ(r.Risi[3].RisiWaribikigaku, Y(9000));
    EXPECT_EQ(r.Jidai[2].Taisyakuryo, Y(120000));
    EXPECT_EQ(r.Zeirisi[1].Gensen, Y(5105));
    EXPECT_EQ(r.TokusyuJiko[30], QStringLiteral("note 30"));
    EXPECT_FALSE(env.trDat->Active());

    // Row 3 is the total: a stored employee 3 is read and computed again;
    // when its figures differ from the total a warning names it. An employee
    // numbered 4 would be lost: the load fails, naming the table and rows.
    MessageRecorder messages;
    // Exactly the total of employees 1 and 2: 1,000 + 2,000 wages, 1 + 2 bonus and 12 + 12 months.
    // It therefore causes no warning.
    db().Insert("AO_KYUUYO", {{"REC", 3}, {"NUMBER", 3}, {"SENJYU", 0}, {"SIMEI", "計"}, {"TUKISUU", 24},
                              {"KYUUYO", Y(3000)}, {"SHOUYO", Y(3)}});
    ASSERT_EQ(io.SelectRecord(0), 1);
    EXPECT_TRUE(io.Warnings().empty());
    EXPECT_EQ(messages.count(), 0);
    // Now the stored 5,000 differs from the computed 3,000. The computed total wins, and the
    // difference is reported once in Warnings() and once as a message; the load itself still
    // succeeds.
    db().Exec("UPDATE AO_KYUUYO SET KYUUYO=5000 WHERE REC=3");
    ASSERT_EQ(io.SelectRecord(0), 1);
    EXPECT_EQ(io.KessansyoRec().Chingin[3].Kyuyo, Y(3000));
    ASSERT_EQ(io.Warnings().size(), 1u);
    EXPECT_TRUE(io.Warnings()[0].Message.contains(QStringLiteral("給料賃金の内訳の合計行（番号3）")));
    EXPECT_EQ(messages.count(), 1);

    db().Insert("AO_KYUUYO", {{"REC", 4}, {"NUMBER", 4}, {"SENJYU", 0}, {"SIMEI", "E4"}, {"KYUUYO", Y(4000)}});
    // Forgets the warning counted above, so that the count of 1 after the failed load belongs to
    // the failure alone.
    messages.clear();
    try {
        io.SelectRecord(0);
        FAIL() << "no failure";
    } catch (const EKessansyoIOError& e) {
        EXPECT_EQ(e.Detail(), QStringLiteral("AO_KYUUYO: 行番号4は1～3の範囲外です。"));
    }
    EXPECT_EQ(messages.count(), 1);
    EXPECT_FALSE(env.trDat->Active());
}

TEST_F(FudosanDbTest, SixteenPropertiesGoToASeparateSheet)
{
    for (int i = 1; i <= 16; ++i)
        Property(i, i, QStringLiteral("物件%1").arg(i), 10000 * i);
    TFudosanKessansyoIO io;
    io.SetTransaction(env.trDat.get());
    ASSERT_EQ(io.SelectRecord(0), 1);
    const TFudosanKessansyoRec& r = io.KessansyoRec();
    EXPECT_EQ(r.SyotokuBessi, 1);
    EXPECT_EQ(r.Syotoku[1].Add1, QStringLiteral("別紙参照"));
    EXPECT_TRUE(r.Syotoku[1].ChintaiNengaku.isZero());
    EXPECT_TRUE(r.Syotoku[15].Add1.isEmpty());
    // 1 + 2 + ... + 16 = 136, so the total row holds 1,360,000. It is computed from the whole
    // list, while rows 1 to 15 carry no amounts once the separate sheet is used.
    EXPECT_EQ(r.Syotoku[16].ChintaiNengaku, Y(10000 * 136));
    EXPECT_EQ(io.SyotokuSyunyuRec().size(), 16u);
}

TEST_F(FudosanDbTest, HandWrittenAmountsPrintPeriodAndEmptyTables)
{
    // TEGAKI 1 makes the loader take the amounts typed by hand from EXTERKS instead of the account
    // balances. A balance-sheet line reads both AO_KISHUZAN and AO_KIMATUZAN; a profit-and-loss
    // line reads AO_KIMATUZAN, here 555 for the taxes.
    db().Insert("AO_SINKOKU", {{"REC", 1}, {"TEGAKI", 1}});
    db().Exec("UPDATE EXTERKS SET AO_KISHUZAN=7, AO_KIMATUZAN=8 WHERE REC=1");
    db().Exec("UPDATE EXTERKS SET AO_KIMATUZAN=555 WHERE REC=4");
    AccInf.PrintKikanUse = 1;  // kind 1 keeps the fiscal year
    AccInf.PrintKISHU = D(2024, 4, 1);
    AccInf.PrintKIMATU = D(2024, 9, 30);

    TFudosanKessansyoIO io;
    io.SetTransaction(env.trDat.get());
    ASSERT_EQ(io.SelectRecord(0), 1);
    const TFudosanKessansyoRec& r = io.KessansyoRec();
    EXPECT_EQ(r.BS_Sisan[1].Kingaku1, Y(7));
    EXPECT_EQ(r.BS_Sisan[1].Kingaku2, Y(8));
    EXPECT_EQ(r.PL[5].Kingaku, Y(555));
    EXPECT_EQ(r.PL[5].Kamoku, QStringLiteral("租税公課"));
    EXPECT_TRUE(r.PL[1].Kingaku.isZero());  // its row keeps no hand amount: 0 by hand
    EXPECT_EQ(r.Kishu, D(2024, 1, 1));
    EXPECT_EQ(r.SakuseiHizukeOut, 0);
    // Without assets the twelve rows and the total row 13 are all equal to an empty record, not
    // merely zero in their amounts.
    for (int i = 1; i <= 13; ++i)
        EXPECT_EQ(r.Syokyaku[i], TGenkaSyokyakuRec{}) << i;
    EXPECT_TRUE(r.Syotoku[16].ChintaiNengaku.isZero());

    AccInf.PrintKikanUse = 2;
    // The argument 1 loads the account balances although the stored statement is marked as
    // hand-written: cash is 1,800,000 again and not 8. With PrintKikanUse 2 the print period also
    // replaces the fiscal year.
    ASSERT_EQ(io.SelectRecord(1), 1);
    EXPECT_EQ(io.KessansyoRec().BS_Sisan[1].Kingaku2, Y(1800000));
    EXPECT_EQ(io.KessansyoRec().PL[5].Kingaku, Y(100000));
    EXPECT_EQ(io.KessansyoRec().PL[5].Rec, 4);
    EXPECT_EQ(io.KessansyoRec().Kishu, D(2024, 4, 1));
    EXPECT_EQ(io.KessansyoRec().Kimatu, D(2024, 9, 30));
}

TEST_F(FudosanDbTest, ScheduleRowsLumpSumRowAndSeparateSheet)
{
    // The schedule has twelve rows, and all small-amount assets of the year share one of them.
    // Twelve assets fit, and so do eleven with the shared row; twelve with the shared row need
    // thirteen and go to the separate sheet.
    struct Case {
        int assets;
        bool small;
        int bessi;
        size_t list;
    } cases[] = {{12, false, 0, 12}, {11, true, 0, 11}, {12, true, 1, 13}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.assets * 10 + c.small);
        // The fixture empties the register once per test, not once per case, so the loop has to do
        // it itself.
        db().Exec("DELETE FROM KS_SISAN");
        env.Assets(c.assets);
        // Small-amount assets: before the year and after it (never listed),
        // two in the year.
        env.Asset(50, SyokyakuSyogaku, QStringLiteral("old small"), D(2023, 6, 1), 90000, 0, 0, 90000);
        env.Asset(60, SyokyakuSyogaku, QStringLiteral("late small"), D(2025, 2, 1), 80000, 0, 0, 80000);
        // KANRI is 1000 - REC, so REC 52 has 948 and comes before REC 51 with 949. That is why the
        // shared row is named after small B.
        if (c.small) {
            env.Asset(51, SyokyakuSyogaku, QStringLiteral("small A"), D(2024, 5, 1), 150000, 0, 0, 150000);
            env.Asset(52, SyokyakuSyogaku, QStringLiteral("small B"), D(2024, 6, 1), 120000, 0, 0, 120000);
        }
        TFudosanKessansyoIO io;
        io.SetTransaction(env.trDat.get());
        ASSERT_EQ(io.SelectRecord(0), 1);
        const TFudosanKessansyoRec& r = io.KessansyoRec();
        EXPECT_EQ(r.SyokyakuBessi, c.bessi);
        EXPECT_EQ(r.SyogakuSisanUtiwake, c.small ? 1 : 0);
        // The shared row joins this list just when the separate sheet is used: 12 + 1 = 13. With
        // eleven assets the list stays at 11 and the shared row exists in the statement's row 12
        // alone.
        ASSERT_EQ(io.GenkaSyokyakuRec().size(), c.list);
        ASSERT_EQ(io.SyogakuSisanRec().size(), c.small ? 2u : 0u);
        // Register order (KANRI, REC): the highest REC first.
        EXPECT_EQ(io.GenkaSyokyakuRec()[0].Meisyo, QStringLiteral("asset%1").arg(c.assets));
        EXPECT_EQ(io.GenkaSyokyakuRec()[0].SyokyakuhiGokei, Y(100000));
        EXPECT_EQ(io.GenkaSyokyakuRec()[0].Teiritu250, 0);
        if (c.bessi == 0) {
            for (int i = 1; i <= c.assets; ++i)
                EXPECT_EQ(r.Syokyaku[i], io.GenkaSyokyakuRec()[static_cast<size_t>(i - 1)]) << i;
        } else {
            EXPECT_EQ(r.Syokyaku[1].Meisyo, QStringLiteral("別紙参照"));
            EXPECT_TRUE(r.Syokyaku[1].Syutokugaku.isZero());
            for (int i = 2; i <= 12; ++i)
                EXPECT_EQ(r.Syokyaku[i], TGenkaSyokyakuRec{}) << i;
        }
        Currency expense;
        if (c.small) {
            const TGenkaSyokyakuRec& lump = c.bessi ? io.GenkaSyokyakuRec().back() : r.Syokyaku[c.assets + 1];
            expense = io.SyogakuSisanRec()[0].KeihiSannyugaku + io.SyogakuSisanRec()[1].KeihiSannyugaku;
            EXPECT_EQ(lump.SyogakuTotalRow, 1);
            EXPECT_EQ(lump.Tekiyo, QStringLiteral("措法28の2"));
            EXPECT_EQ(lump.Meisyo, QStringLiteral("small B"));  // the first in register order
            EXPECT_EQ(lump.Syutokugaku, Y(270000));
            EXPECT_EQ(lump.KeihiSannyugaku, expense);
            // The shared row stands for several purchases, so it shows the fiscal end instead of
            // the date of one of them.
            EXPECT_EQ(lump.SyutokuHizuke, D(2024, 12, 31));
            EXPECT_FALSE(expense.isZero());
        }
        EXPECT_EQ(r.Syokyaku[13].FutuSyokyakuhi, Y(100000 * c.assets));
        // The small-amount expense is added exactly once, whether the shared row stands in the
        // list or on the statement. Without small-amount assets, expense is still 0 here.
        EXPECT_EQ(r.Syokyaku[13].KeihiSannyugaku, Y(100000 * c.assets) + expense);
    }
}

TEST_F(FudosanDbTest, FailedLoadsRaise)
{
    MessageRecorder messages;
    // An employee numbered 4 has no row on this statement.
    db().Insert("AO_KYUUYO", {{"REC", 4}, {"NUMBER", 4}, {"SENJYU", 0}, {"SIMEI", "E4"}});
    TFudosanKessansyoIO io;
    io.SetTransaction(env.trDat.get());
    // With a transaction the caller has started, a failed load is left to the caller: the
    // exception arrives with Reported() false, no message is shown, and the transaction stays open
    // for the caller to end.
    env.trDat->StartTransaction();
    try {
        io.SelectRecord(0);
        FAIL() << "no failure";
    } catch (const EKessansyoIOError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("青色申告決算書レコードの取得に失敗しました。"));
        EXPECT_TRUE(e.Detail().contains(QStringLiteral("AO_KYUUYO")));
        EXPECT_FALSE(e.Reported());
    }
    EXPECT_EQ(messages.count(), 0);
    EXPECT_TRUE(env.trDat->Active());  // the caller's transaction stays the caller's
    env.trDat->Rollback();
    // Removes the first cause of failure, so that the next load can fail for no other reason than
    // the extra line.
    db().Exec("DELETE FROM AO_KYUUYO");

    // An expense line beyond the thirteen of the statement, in the object's
    // own transaction: shown, and the transaction ended.
    const LineDef extra{20, "6100", 14, "はみ出し", "6199", 1, 0, {{3, 5000, 0}}};
    AddLine(db(), extra);
    try {
        io.SelectRecord(0);
        FAIL() << "no failure";
    } catch (const EKessansyoIOError& e) {
        EXPECT_TRUE(e.Reported());
        EXPECT_TRUE(e.Detail().contains(QStringLiteral("6100")));
    }
    RemoveLine(db(), extra);
    EXPECT_EQ(messages.count(), 1);
    EXPECT_FALSE(env.trDat->Active());
}

// ---------------------------------------------------------------------------
// Write-back

TEST_F(FudosanDbTest, WriteBackRoundTrips)
{
    // KURIIRE1 and KOUJO6 are columns this statement has no use for. They start at 9 to show that
    // the write-back stores 0 in them.
    db().Insert("AO_SINKOKU", {{"REC", 1}, {"HIZUKE", D(2025, 2, 1)}, {"KURIIRE1", Y(9)}, {"KOUJO6", Y(9)}});
    db().Insert("AO_NOTE", {{"REC", 1}, {"NOTE", "古い"}});
    TFudosanKessansyoIO io;
    io.SetTransaction(env.trDat.get());
    ASSERT_EQ(io.SelectRecord(0), 1);
    TFudosanKessansyoRec& r = io.KessansyoRec();
    r.Tegaki = 1;
    r.Chingin[1].Simei = QStringLiteral("管理人");
    r.Chingin[1].Kyuyo = Y(300000);
    r.Senjyusya[1].Zokugara = QStringLiteral("妻");
    r.Risi[3].RisiWaribikigaku = Y(77);
    r.TokusyuJiko[30] = QStringLiteral("最終行");
    r.TokubetuKoujyoGakuSentaku = 2;
    r.RisiGaku = Y(4321);
    r.AO_SIMEI = QStringLiteral("山田 次郎");
    r.AO_YAGO = QStringLiteral("山田屋");
    r.AO_GYOUSHU = QStringLiteral("業種欄");
    r.AO_SHOKUGYO1 = QStringLiteral("不動産賃貸業");
    r.SakuseiHizukeOut = 0;  // the stored date stays
    // A start that differs from the fiscal year in AccInf is what makes the write-back store a
    // print period, in AccInf and in the ACCREG setting alike.
    r.Kishu = D(2024, 4, 1);
    r.PL[5].Kingaku = Y(654);
    ASSERT_EQ(io.UpdateRecord(), 1);
    EXPECT_FALSE(env.trDat->Active());

    EXPECT_EQ(db().Count("AO_KYUUYO"), 3);  // rows 1 and 2 (2 empty) and the family employee
    // A row is written for an employee left blank too, so the number of records does not depend on
    // how many rows are filled in. The same holds for the lenders (3) and the notes (30).
    EXPECT_EQ(db().Count("AO_KYUUYO", "WHERE REC=2 AND SIMEI='' AND KYUUYO=0 AND SENJYU=0"), 1);
    EXPECT_EQ(db().Count("AO_KYUUYO", "WHERE REC=101 AND SENJYU=1 AND TUZUKIGARA='妻'"), 1);
    EXPECT_EQ(db().Count("AO_RISI"), 3);
    EXPECT_EQ(db().Count("AO_NOTE"), 30);
    EXPECT_EQ(db().ScalarText("SELECT NOTE FROM AO_NOTE WHERE REC=1"), QStringLiteral("古い"));
    EXPECT_EQ(db().Count("AO_SINKOKU", "WHERE KURIIRE1=0 AND KOUJO6=0 AND KOUJOKUBUN=2 AND FUSAIRISI=4321"), 1);
    // SakuseiHizukeOut 0 means that no new date is written; it does not clear the one already
    // stored.
    EXPECT_EQ(db().Count("AO_SINKOKU", "WHERE HIZUKE='2025-02-01'"), 1);
    EXPECT_EQ(db().ScalarInt("SELECT CAST(AO_KIMATUZAN AS INTEGER) FROM EXTERKS WHERE REC=4"), 654);
    // A profit-and-loss line has no opening amount, so 0 goes into AO_KISHUZAN and the amount into
    // AO_KIMATUZAN. The cash line below stores its opening balance as well.
    EXPECT_EQ(db().ScalarInt("SELECT CAST(AO_KISHUZAN AS INTEGER) FROM EXTERKS WHERE REC=4"), 0);
    EXPECT_EQ(db().ScalarInt("SELECT CAST(AO_KISHUZAN AS INTEGER) FROM EXTERKS WHERE REC=1"), 1000000);
    EXPECT_EQ(db().ScalarText("SELECT AO_YAGO FROM ACCDEF1 WHERE REC=1"), QStringLiteral("山田屋"));
    // The real-estate statement keeps its trade in the occupation column.
    EXPECT_EQ(db().ScalarText("SELECT AO_SHOKUGYO1 FROM ACCDEF1 WHERE REC=1"), QStringLiteral("不動産賃貸業"));
    EXPECT_NE(db().ScalarText("SELECT AO_GYOUSHU FROM ACCDEF1 WHERE REC=1"), QStringLiteral("業種欄"));
    // After a successful write the global AccInf carries the new names too, so code that reads it
    // does not go on with the old ones.
    EXPECT_EQ(AccInf.AO_SIMEI, QStringLiteral("山田 次郎"));
    EXPECT_EQ(AccInf.AO_YAGO, QStringLiteral("山田屋"));
    EXPECT_EQ(AccInf.PrintKikanUse, 1);
    EXPECT_EQ(AccInf.PrintKISHU, D(2024, 4, 1));
    EXPECT_EQ(db().ScalarText("SELECT ATEXT FROM ACCREG WHERE AGROUP='基本設定' AND ACODE='印刷用期間使用区分'"),
              QStringLiteral("1"));

    // Reading back; then a statement that is not hand-written clears every
    // hand amount and a period equal to the fiscal year stores no print period.
    AccInf.PrintKikanUse = 0;
    // A second object, so that the values checked below come from the database and not from what
    // the first one still holds.
    TFudosanKessansyoIO back;
    back.SetTransaction(env.trDat.get());
    ASSERT_EQ(back.SelectRecord(0), 1);
    EXPECT_EQ(back.KessansyoRec().Chingin[1].Simei, QStringLiteral("管理人"));
    EXPECT_EQ(back.KessansyoRec().TokusyuJiko[30], QStringLiteral("最終行"));
    EXPECT_EQ(back.KessansyoRec().SakuseiHizuke, D(2025, 2, 1));
    EXPECT_EQ(back.KessansyoRec().PL[5].Kingaku, Y(654));
    back.KessansyoRec().Tegaki = 0;
    ASSERT_EQ(back.UpdateRecord(), 1);
    EXPECT_EQ(db().Count("EXTERKS", "WHERE AO_KISHUZAN<>0 OR AO_KIMATUZAN<>0"), 0);
    EXPECT_EQ(db().ScalarText("SELECT ATEXT FROM ACCREG WHERE AGROUP='基本設定' AND ACODE='印刷用期間使用区分'"),
              QStringLiteral("0"));
    EXPECT_EQ(AccInf.PrintKikanUse, 0);
    EXPECT_TRUE(AccInf.PrintKISHU.isNull());
}

// A hand-written statement read back after its write-back is the statement
// written, field for field: negative amounts, amounts beyond 2^31 yen and
// fractions of a yen, texts as long as their columns, the last row of every
// table. The totals are computed on both sides.
TEST_F(FudosanDbTest, EveryStoredValueReadsBackUnchanged)
{
    s2test::EdgeValues e;
    TFudosanKessansyoIO io;
    io.SetTransaction(env.trDat.get());
    ASSERT_EQ(io.SelectRecord(0), 1);
    TFudosanKessansyoRec& r = io.KessansyoRec();
    // The member pointer names the trade column that this statement stores. The text would not
    // come back through AO_GYOUSHU, which it leaves alone.
    s2test::FillHandWritten(r, e, &TKessansyoHeadRec::AO_SHOKUGYO1);
    for (int i = 1; i <= 2; ++i) {
        // The empty Currency() is the row's total, which GokeiKeisan fills in. The loop stops at 2
        // because row 3 is the computed total row.
        r.Chingin[i] = {e.Text(100), e.Number(), e.Number(), e.Amount(), e.Amount(), Currency(), e.Amount()};
        r.Jidai[i] = {e.Text(100), e.Text(100), e.Text(100), e.Text(100), e.Amount(), e.Amount(), e.Amount(), e.Amount()};
        r.Zeirisi[i] = {e.Text(100), e.Text(100), e.Amount(), e.Amount(), e.Amount()};
    }
    r.Senjyusya[1] = {e.Text(100), e.Text(100), e.Number(), e.Number(), e.Amount(), e.Amount(), Currency(), e.Amount()};
    for (int i = 1; i <= 3; ++i)
        r.Risi[i] = {e.Text(100), e.Text(100), e.Amount(), e.Amount(), e.Amount()};
    for (int i = 1; i <= 30; ++i)
        r.TokusyuJiko[i] = e.Text(200);
    r.TokubetuKoujyoGakuSentaku = 1;
    r.RisiGaku = e.Amount();
    // The lines that have a row of their own in EXTERKS.
    r.PL[1].Kingaku = e.Amount();
    r.PL[5].Kingaku = Currency::fromRaw(90000000001234);  // expenses of 9,000,000,000.1234: a loss
    r.PL[20].Kingaku = e.Amount();
    // Brings the totals up to date before the write. The loader computes its own totals on reading
    // back, so stale ones here would show up as differences that have nothing to do with storage.
    io.GokeiKeisan();
    // Guards the setup: in profit the calculation would clear RisiGaku and the edge value would
    // never be tested. The loss is certain, since rent and negative family wages add up to little
    // more than 6,000,000,000 at most, against expenses above 9,000,000,000.
    ASSERT_LT(r.PL[23].Kingaku, Currency());  // the interest on debts stays
    ASSERT_EQ(io.UpdateRecord(), 1);

    TFudosanKessansyoIO back;
    back.SetTransaction(env.trDat.get());
    ASSERT_EQ(back.SelectRecord(0), 1);
    const TFudosanKessansyoRec& b = back.KessansyoRec();
    using s2test::ExpectSameRows;
    // The tables are compared row by row first, so a failure names the row. The comparison of the
    // whole record at the end also covers the head fields and texts.
    ExpectSameRows(b.PL, r.PL, "PL");
    ExpectSameRows(b.Chingin, r.Chingin, "Chingin");
    ExpectSameRows(b.Senjyusya, r.Senjyusya, "Senjyusya");
    ExpectSameRows(b.Risi, r.Risi, "Risi");
    ExpectSameRows(b.Jidai, r.Jidai, "Jidai");
    ExpectSameRows(b.Zeirisi, r.Zeirisi, "Zeirisi");
    ExpectSameRows(b.TokusyuJiko, r.TokusyuJiko, "TokusyuJiko");
    ExpectSameRows(b.BS_Sisan, r.BS_Sisan, "BS_Sisan");
    ExpectSameRows(b.BS_Fusai, r.BS_Fusai, "BS_Fusai");
    EXPECT_EQ(b.RisiGaku, r.RisiGaku);
    EXPECT_TRUE(b == r);
    EXPECT_EQ(db().ScalarText("SELECT AO_SHOKUGYO1 FROM ACCDEF1 WHERE REC=1"), r.AO_SHOKUGYO1);
}

// The interest on debts counts only for a loss, so a statement in profit
// shows it as 0. Saving such a statement keeps the stored amount: once a
// hand-entered expense turns the statement into a loss it shows again. An
// amount cleared in a loss is cleared.
TEST_F(FudosanDbTest, InterestOnDebtsSurvivesASaveInProfit)
{
    db().Insert("AO_SINKOKU", {{"REC", 1}, {"FUSAIRISI", Y(50000)}});
    TFudosanKessansyoIO io;
    io.SetTransaction(env.trDat.get());
    ASSERT_EQ(io.SelectRecord(0), 1);
    TFudosanKessansyoRec& r = io.KessansyoRec();
    EXPECT_EQ(r.PL[23].Kingaku, Y(350000));  // 900,000 less the deduction of 550,000
    EXPECT_TRUE(r.RisiGaku.isZero());
    r.Tegaki = 1;
    // The record still shows the interest as 0 at this point, since it was loaded in profit. The
    // write must not take that 0 for an entry of the user and overwrite the stored 50,000.
    r.PL[5].Kingaku = Y(2000000);  // taxes (REC 4)
    ASSERT_EQ(io.UpdateRecord(), 1);
    EXPECT_EQ(db().Count("AO_SINKOKU", "WHERE FUSAIRISI=50000"), 1);

    TFudosanKessansyoIO back;
    back.SetTransaction(env.trDat.get());
    ASSERT_EQ(back.SelectRecord(0), 1);
    EXPECT_EQ(back.KessansyoRec().PL[23].Kingaku, Y(-1000000));  // 1,200,000 - 2,000,000 - 200,000
    EXPECT_EQ(back.KessansyoRec().RisiGaku, Y(50000));

    // This record was loaded in a loss and showed the 50,000, so a 0 is now a real change and has
    // to reach the table.
    back.KessansyoRec().RisiGaku = Currency();
    ASSERT_EQ(back.UpdateRecord(), 1);
    EXPECT_EQ(db().Count("AO_SINKOKU", "WHERE FUSAIRISI=0"), 1);
}

// The write covers several tables and ends with settings and global state. This test makes storing
// the settings fail and checks that the notes, the names in ACCDEF1 and AccInf are all as before.
TEST_F(FudosanDbTest, WriteThatFailsStoringThePrintPeriodLeavesEverythingAsItWas)
{
    db().Insert("AO_NOTE", {{"REC", 1}, {"NOTE", "元のまま"}});
    TFudosanKessansyoIO io;
    io.SetTransaction(env.trDat.get());
    ASSERT_EQ(io.SelectRecord(0), 1);
    // The settings refuse every write from here on.
    db().Exec("CREATE EXCEPTION E_S2_ACCREG 'settings are read-only'");
    // Created after the load, so that reading is unaffected. The trigger makes the database itself
    // refuse the write to ACCREG, which exercises the real error path without any hook in the
    // statement object.
    db().Exec("CREATE TRIGGER T_S2_ACCREG FOR ACCREG BEFORE INSERT OR UPDATE AS BEGIN EXCEPTION E_S2_ACCREG; END");
    io.KessansyoRec().TokusyuJiko[1] = QStringLiteral("変更");
    io.KessansyoRec().AO_SIMEI = QStringLiteral("変更");
    MessageRecorder messages;
    try {
        io.UpdateRecord();
        ADD_FAILURE() << "no failure";
    } catch (const EKessansyoIOError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("青色申告決算書レコードの更新に失敗しました。"));
        EXPECT_TRUE(e.Reported());
    }
    // The trigger has to go before the exception it uses, because the database does not drop an
    // object another one depends on. Both must be gone before the next test, which shares this
    // database.
    db().Exec("DROP TRIGGER T_S2_ACCREG");
    db().Exec("DROP EXCEPTION E_S2_ACCREG");
    EXPECT_EQ(messages.count(), 1);
    EXPECT_FALSE(env.trDat->Active());
    EXPECT_EQ(db().ScalarText("SELECT NOTE FROM AO_NOTE WHERE REC=1"), QStringLiteral("元のまま"));
    // A successful write leaves 30 notes, so a count of 1 shows that the added rows were rolled
    // back along with the changed text.
    EXPECT_EQ(db().Count("AO_NOTE"), 1);
    EXPECT_NE(db().ScalarText("SELECT AO_SIMEI FROM ACCDEF1 WHERE REC=1"), QStringLiteral("変更"));
    EXPECT_NE(AccInf.AO_SIMEI, QStringLiteral("変更"));
}

} // namespace
