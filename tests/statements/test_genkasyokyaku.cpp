// The depreciation calculator on a real embedded data set: regimes, settings,
// the per-asset getters and the register read, with the worked examples.

#include "statements/z5ComGenkaSyokyaku.h"

#include "common/uAccDbLink.h"
#include "common/uAccRecord.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"
#include "TempDatabase.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>
#include <ostream>

namespace platform {
// Readable amounts in failure messages.
void PrintTo(const Currency& c, std::ostream* os) { *os << c.toString().toStdString(); }
} // namespace platform

namespace {

using nvtest::SqlParams;
using nvtest::TempDatabase;

Currency Y(int64_t yen) { return Currency::fromInt(yen); }
Currency Rate(int64_t tenThousandths) { return Currency::fromRaw(tenThousandths); }
TDateTime D(int y, int m, int d) { return TDateTime::encodeDate(y, m, d); }

// A data set's definition: fiscal year, month-end closing, rounding modes.
TACCINF MakeAccInf(TDateTime kishu, TDateTime kimatu, int hasuu1 = 0, int hasuu2 = 0, int hasuu3 = 0, int dataType = 2)
{
    TACCINF a;
    a.KISHU = kishu;
    a.KIMATU = kimatu;
    a.SIME = 99;
    a.DATATYPE = dataType;
    a.SDAI_HASUU1 = hasuu1;
    a.SDAI_HASUU2 = hasuu2;
    a.SDAI_HASUU3 = hasuu3;
    a.KISHU_A[0] = kishu;
    a.KIMATU_A[0] = kimatu;
    return a;
}

class GenkaSyokyakuTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_data = std::make_unique<TempDatabase>(platform::DbKind::DataSet); }
    static void TearDownTestSuite() { s_data.reset(); }

    GenkaSyokyakuTest()
        : trDat(&s_data->Database()), trSS(&s_data->Database()),
          link(TAccDbLink{nullptr, nullptr, &s_data->Database(), &trDat, &trSS})
    {
        trDat.Params = QStringList{"read_committed", "rec_version", "nowait"};
        trSS.Params = QStringList{"concurrency", "nowait"};
        s_data->Exec("DELETE FROM KS_SISAN");
        s_data->Exec("DELETE FROM ACCREG");
        savedAccInf = AccInf;
        UseAccInf(MakeAccInf(D(2024, 1, 1), D(2024, 12, 31)));
    }
    ~GenkaSyokyakuTest() override
    {
        if (trDat.Active())
            trDat.Rollback();
        AccInf = savedAccInf;
    }

    // Makes the definition the open data set's and the calculator's.
    void UseAccInf(const TACCINF& a)
    {
        AccInf = a;
        if (calc)
            calc->SetAccInfRec(a);
    }
    TGenkaSyokyakuSisanCalc& Calc()
    {
        if (!calc) {
            calc = std::make_unique<TGenkaSyokyakuSisanCalc>();
            calc->SetAccInfRec(AccInf);
        }
        return *calc;
    }
    // A record acquired before the fiscal year, in use for the whole year.
    TKoteiSisanCalcRec Asset(int method, int life, Currency cost, Currency bookValue, TDateTime acquired)
    {
        TKoteiSisanCalcRec r;
        Calc().InitSyokyakuInfo(r);
        r.SyokyakuHouhou = method;
        r.TaiyoNensu = life;
        r.SyutokuKingaku = cost;
        r.Kishumisyokyakugaku = bookValue;
        r.SyutokuHizuke = acquired;
        r.KonkiFlg = AccInf.KISHU <= acquired && acquired <= AccInf.KIMATU;
        r.SyoukyakuKikanStartMnum = 0;
        r.SyoukyakuKikanEndMnum = 11;
        return r;
    }
    // Rate, base and ordinary depreciation as GetSyokyakuSisan chains them.
    Currency Compute(const TKoteiSisanCalcRec& in)
    {
        Calc().SetKoteiSisanCalcRec(in);
        Calc().GetSyokyakuRitu();
        Calc().GetKisoKingaku();
        return Calc().GetFutuuSyokyaku();
    }
    const TKoteiSisanCalcRec& Rec() { return Calc().KoteiSisanCalcRec(); }

    void InsertAsset(int rec, const SqlParams& values)
    {
        SqlParams all{{"REC", rec}, {"KANRI", rec}};
        all.insert(all.end(), values.begin(), values.end());
        s_data->Insert("KS_SISAN", all);
    }
    QString AccReg(const QString& key)
    {
        return s_data->ScalarText("SELECT ATEXT FROM ACCREG WHERE AGROUP=:G AND ACODE=:K",
                                  {{"G", GenkaSyokyakuSetteiGroup}, {"K", key}});
    }

    static std::unique_ptr<TempDatabase> s_data;
    TIBTransaction trDat;
    TIBTransaction trSS;
    TAccDbLinkScope link;
    TACCINF savedAccInf;
    std::unique_ptr<TGenkaSyokyakuSisanCalc> calc;
};

std::unique_ptr<TempDatabase> GenkaSyokyakuTest::s_data;

// ---------------------------------------------------------------------------
// Regimes and table lookups

TEST_F(GenkaSyokyakuTest, RegimeByFiscalEndAcquisitionAndTransitionalFlags)
{
    struct Case {
        TDateTime kimatu;
        TDateTime acquired;
        int teiritu250, teiritu200;
        TKSSyokyakuSeido expected;
    };
    const Case cases[] = {
        // A fiscal year ending 2007-03-31: old rules whatever the acquisition.
        {D(2007, 3, 31), D(2006, 5, 1), 0, 0, ssOld},
        {D(2007, 3, 31), D(2012, 5, 1), 0, 1, ssOld},
        // Acquired on 2012-04-01: 200 %, back to 250 % with Teiritu250, 200 % with both.
        {D(2013, 3, 31), D(2012, 4, 1), 0, 0, ss240401},
        {D(2013, 3, 31), D(2012, 4, 1), 1, 0, ss190401},
        {D(2013, 3, 31), D(2012, 4, 1), 1, 1, ss240401},
        // Acquired 2011-06-01: 250 %, moved to 200 % with Teiritu200.
        {D(2013, 3, 31), D(2011, 6, 1), 0, 0, ss190401},
        {D(2013, 3, 31), D(2011, 6, 1), 0, 1, ss240401},
        // Acquired before 2007-04-01 in a later year: old rules.
        {D(2013, 3, 31), D(2007, 3, 31), 0, 1, ssOld},
        {D(2013, 3, 31), D(2007, 4, 1), 0, 0, ss190401},
    };
    for (const Case& c : cases) {
        UseAccInf(MakeAccInf(D(c.kimatu.year() - 1, 4, 1), c.kimatu));
        TKoteiSisanCalcRec r = Asset(2, 10, Y(1000000), Y(1000000), c.acquired);
        r.Teiritu250 = c.teiritu250;
        r.Teiritu200 = c.teiritu200;
        Calc().SetKoteiSisanCalcRec(r);
        EXPECT_EQ(Rec().Seido, c.expected) << c.acquired.toQDate().toString().toStdString() << c.teiritu250 << c.teiritu200;
    }
}

TEST_F(GenkaSyokyakuTest, LookupsReadTheColumnsOfTheRegime)
{
    UseAccInf(MakeAccInf(D(2013, 1, 1), D(2013, 12, 31)));
    // 2011-06-01, life 10: 250 % rates; with Teiritu200 the 200 % rates of the same life.
    TKoteiSisanCalcRec r = Asset(2, 10, Y(1000000), Y(500000), D(2011, 6, 1));
    Calc().SetKoteiSisanCalcRec(r);
    EXPECT_EQ(Calc().GetSyokyakuRitu(), Rate(2500));
    EXPECT_EQ(Calc().GetKaiteiSyokyakuRitu(), Rate(3340));
    EXPECT_EQ(Calc().GetSyokyakuHosyougaku(), Y(44480));
    r.Teiritu200 = 1;
    r.SyutokukagakuChosei = Y(1000000);
    Calc().SetKoteiSisanCalcRec(r);
    EXPECT_EQ(Calc().GetSyokyakuRitu(), Rate(2000));
    EXPECT_EQ(Calc().GetKaiteiSyokyakuRitu(), Rate(2500));
    EXPECT_EQ(Calc().GetSyokyakuHosyougaku(), Y(65520));
    EXPECT_EQ(Rec().HosyouRitu.raw(), 6552);

    // Old rules read the old columns; straight line of the new rules its own.
    Calc().SetKoteiSisanCalcRec(Asset(2, 10, Y(1000000), Y(500000), D(2006, 6, 1)));
    EXPECT_EQ(Calc().GetSyokyakuRitu(), Rate(2060));
    EXPECT_EQ(Calc().GetKaiteiSyokyakuRitu(), Currency());
    Calc().SetKoteiSisanCalcRec(Asset(1, 6, Y(1000000), Y(500000), D(2006, 6, 1)));
    EXPECT_EQ(Calc().GetSyokyakuRitu(), Rate(1660));
    Calc().SetKoteiSisanCalcRec(Asset(1, 6, Y(1000000), Y(500000), D(2012, 6, 1)));
    EXPECT_EQ(Calc().GetSyokyakuRitu(), Rate(1670));
    // Methods other than 1 and 2 have no table rate.
    Calc().SetKoteiSisanCalcRec(Asset(3, 10, Y(1000000), Y(500000), D(2012, 6, 1)));
    EXPECT_EQ(Calc().GetSyokyakuRitu(), Currency());
}

TEST_F(GenkaSyokyakuTest, LivesZeroOneAndAboveHundredGiveZeroRates)
{
    for (int life : {0, 1, 101, 250, -3}) {
        for (TDateTime acquired : {D(2006, 5, 1), D(2010, 5, 1), D(2013, 5, 1)}) {
            for (int method : {1, 2}) {
                Calc().SetKoteiSisanCalcRec(Asset(method, life, Y(1000000), Y(1000000), acquired));
                EXPECT_EQ(Calc().GetSyokyakuRitu(), Currency()) << life;
                EXPECT_EQ(Calc().GetKaiteiSyokyakuRitu(), Currency()) << life;
                EXPECT_EQ(Calc().GetSyokyakuHosyougaku(), Currency()) << life;
                EXPECT_TRUE(Rec().HosyouRitu.isZero());
                EXPECT_EQ(Calc().GetFutuuSyokyaku(), Currency()) << life;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Settings

TEST_F(GenkaSyokyakuTest, TransitionalSettingsByFiscalYear)
{
    struct Case {
        TDateTime kishu, kimatu, prevKishu, prevKimatu;
        int taisyo250, taisyo200;
    };
    const Case cases[] = {
        {D(2011, 10, 1), D(2012, 9, 30), D(2010, 10, 1), D(2011, 9, 30), 1, 1},
        {D(2012, 4, 1), D(2013, 3, 31), D(2011, 4, 1), D(2012, 3, 31), 0, 1},
        {D(2010, 4, 1), D(2011, 3, 31), D(2009, 4, 1), D(2010, 3, 31), -1, -1},
        // The year after one that contained 2012-04-01.
        {D(2012, 10, 1), D(2013, 9, 30), D(2011, 10, 1), D(2012, 9, 30), 0, 1},
        {D(2014, 1, 1), D(2014, 12, 31), D(2013, 1, 1), D(2013, 12, 31), 0, 0},
    };
    for (const Case& c : cases) {
        TACCINF a = MakeAccInf(c.kishu, c.kimatu);
        a.KISHU_A[1] = c.prevKishu;
        a.KIMATU_A[1] = c.prevKimatu;
        UseAccInf(a);
        TGenkaSyokyakuSisanCalc calc2;
        EXPECT_EQ(calc2.SetteiRec().Keikasoti250TaisyoKbn, c.taisyo250) << c.kishu.toQDate().toString().toStdString();
        EXPECT_EQ(calc2.SetteiRec().Keikasoti200TaisyoKbn, c.taisyo200) << c.kishu.toQDate().toString().toStdString();
    }
}

TEST_F(GenkaSyokyakuTest, SettingsKeysAreInsertedReadAndWritten)
{
    EXPECT_EQ(s_data->Count("ACCREG"), 0);
    {
        TGenkaSyokyakuSisanCalc c;
        EXPECT_EQ(c.SetteiRec().Keikasoti250Kbn, 0);
        EXPECT_EQ(c.SetteiRec().Keikasoti200Kbn, 0);
    }
    EXPECT_EQ(AccReg(GenkaSyokyakuKeikasoti250Key), "0");
    EXPECT_EQ(AccReg(GenkaSyokyakuKeikasoti200Key), "0");
    EXPECT_EQ(s_data->ScalarText("SELECT MIN(ATYPE) || MAX(ATYPE) FROM ACCREG"), QStringLiteral("整数整数"));

    TGenkaSyokyakuSetteiRec w{1, 1, 1, 2};
    EXPECT_EQ(Calc().WriteGenkaSyokyakuSetteiRec(w), 0);
    EXPECT_EQ(Calc().SetteiRec(), w);
    EXPECT_EQ(AccReg(GenkaSyokyakuKeikasoti250Key), "1");
    EXPECT_EQ(AccReg(GenkaSyokyakuKeikasoti200Key), "2");
    TGenkaSyokyakuSisanCalc again;
    EXPECT_EQ(again.SetteiRec().Keikasoti250Kbn, 1);
    EXPECT_EQ(again.SetteiRec().Keikasoti200Kbn, 2);
    EXPECT_FALSE(trDat.Active());
}

TEST_F(GenkaSyokyakuTest, ReadOnlyDataSetKeepsItsSettingsUnwritten)
{
    // A data set marked read-only is not written: missing keys read as "0"
    // in memory only; keys it holds are still read.
    TACCINF a = AccInf;
    a.Read_Only = 1;
    UseAccInf(a);
    {
        TGenkaSyokyakuSisanCalc c;
        EXPECT_EQ(c.SetteiRec().Keikasoti250Kbn, 0);
        EXPECT_EQ(c.SetteiRec().Keikasoti200Kbn, 0);
    }
    EXPECT_EQ(s_data->Count("ACCREG"), 0);
    s_data->Insert("ACCREG", {{"AGROUP", GenkaSyokyakuSetteiGroup}, {"ACODE", GenkaSyokyakuKeikasoti200Key},
                              {"ATYPE", "整数"}, {"ATEXT", "2"}});
    TGenkaSyokyakuSisanCalc c;
    EXPECT_EQ(c.SetteiRec().Keikasoti250Kbn, 0);
    EXPECT_EQ(c.SetteiRec().Keikasoti200Kbn, 2);
    EXPECT_EQ(s_data->Count("ACCREG"), 1);
    EXPECT_FALSE(trDat.Active());
}

// ---------------------------------------------------------------------------
// Rates adjusted for a short year

TEST_F(GenkaSyokyakuTest, ShortYearRatesRoundUpAtTheThirdDecimal)
{
    struct Case {
        int months, method, life;
        TDateTime acquired;
        int64_t rate;          // four decimals
        int64_t kaitei;        // four decimals
        bool over100;
    };
    const Case cases[] = {
        {12, 1, 10, D(2013, 5, 1), 1000, 0, false},
        {6, 1, 10, D(2013, 5, 1), 500, 0, false},
        {6, 1, 3, D(2013, 5, 1), 1670, 0, false},   // 0.334 x 6 / 12 exactly
        {6, 1, 6, D(2013, 5, 1), 840, 0, false},    // 0.0835 rounded up
        {6, 2, 10, D(2013, 5, 1), 1000, 1250, false},
        {7, 2, 10, D(2013, 5, 1), 1170, 1460, false},  // 0.1166.. and 0.1458..
        // Old declining balance: the rate of the converted life.
        {6, 2, 10, D(2006, 5, 1), 1090, 0, false},  // life 20: 0.109
        {7, 2, 10, D(2006, 5, 1), 1270, 0, false},  // 120 / 7 = 17.1 -> life 17: 0.127
        {6, 2, 60, D(2006, 5, 1), 380, 0, true},    // 120 > 100: life 60 itself
        {6, 1, 10, D(2006, 5, 1), 500, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.months << "/" << c.method << "/" << c.life);
        const TDateTime kishu = D(2024, 1, 1);
        UseAccInf(MakeAccInf(kishu, TDateTime::fromQDate(kishu.toQDate().addMonths(c.months).addDays(-1))));
        Calc().SetKoteiSisanCalcRec(Asset(c.method, c.life, Y(1000000), Y(1000000), c.acquired));
        EXPECT_EQ(Calc().GetSyokyakuRitu(), Rate(c.rate));
        EXPECT_EQ(Rec().SyokyakuRitu, Rate(c.rate));
        EXPECT_EQ(Rec().KaiteiTaiyoYY100Over, c.over100);
        EXPECT_EQ(Calc().GetKaiteiSyokyakuRitu(), Rate(c.kaitei));
        EXPECT_EQ(Rec().KaiteiSyokyakuRitu.raw(), c.kaitei * 10);
    }
}

// ---------------------------------------------------------------------------
// Ordinary depreciation, new rules

TEST_F(GenkaSyokyakuTest, StraightLineNewRules)
{
    TKoteiSisanCalcRec r = Asset(1, 10, Y(1000000), Y(300000), D(2013, 5, 1));
    EXPECT_EQ(Compute(r), Y(100000));
    EXPECT_EQ(Rec().SyokyakuRitu, Rate(1000));
    EXPECT_EQ(Rec().KisoKingaku, Y(1000000));
    // One yen remains on the books.
    r.Kishumisyokyakugaku = Y(50000);
    EXPECT_EQ(Compute(r), Y(49999));
    r.Kishumisyokyakugaku = Y(1);
    EXPECT_EQ(Compute(r), Y(0));
    // Months used: five of twelve, rounded by the first rounding setting.
    r.Kishumisyokyakugaku = Y(900000);
    r.SyutokuKingaku = Y(1000001);
    r.SyoukyakuKikanStartMnum = 7;
    for (auto [mode, expected] : {std::pair{0, 41666}, {1, 41667}, {2, 41667}}) {
        UseAccInf(MakeAccInf(D(2024, 1, 1), D(2024, 12, 31), mode));
        EXPECT_EQ(Compute(r), Y(expected)) << mode;  // 1,000,001 x 0.1 x 5 / 12 = 41,666.708
    }
    // An inverted period uses no month rather than a negative count.
    r.SyoukyakuKikanStartMnum = 9;
    r.SyoukyakuKikanEndMnum = 3;
    EXPECT_EQ(Compute(r), Y(0));
}

TEST_F(GenkaSyokyakuTest, DecliningBalanceMovesToRevisedRateBelowGuarantee)
{
    // 200 %, life 10, cost 1,000,000, book value 200,000: 40,000 < 65,520.
    TKoteiSisanCalcRec r = Asset(2, 10, Y(1000000), Y(200000), D(2013, 5, 1));
    EXPECT_EQ(Compute(r), Y(50000));
    EXPECT_EQ(Rec().SyokyakuHosyougaku, Y(65520));
    EXPECT_TRUE(Rec().HosyouGakuUnder);
    EXPECT_EQ(Rec().KaiteiSyutokuKagaku, Y(200000));
    EXPECT_EQ(Rec().KaiteiSyokyakuRitu.raw(), 25000);
    EXPECT_EQ(Calc().GetSisanState(), 5);
    EXPECT_EQ(Rec().JyokyoKbn, 5);
    // A revised acquisition value already noted stays the base.
    r.KaiteiSyutokuKagaku = Y(262144);
    EXPECT_EQ(Compute(r), Y(65536));
    // Above the guarantee: the ordinary rate, and no revised value.
    r = Asset(2, 10, Y(1000000), Y(400000), D(2013, 5, 1));
    r.KaiteiSyutokuKagaku = Y(5);
    EXPECT_EQ(Compute(r), Y(80000));
    EXPECT_FALSE(Rec().HosyouGakuUnder);
    EXPECT_EQ(Rec().KaiteiSyutokuKagaku, Currency());
    EXPECT_EQ(Calc().GetSisanState(), 1);
    // Equal is not below: p = 65,520 exactly keeps the ordinary rate.
    r = Asset(2, 10, Y(1000000), Y(327600), D(2013, 5, 1));
    EXPECT_EQ(Compute(r), Y(65520));
    EXPECT_FALSE(Rec().HosyouGakuUnder);
}

TEST_F(GenkaSyokyakuTest, GuaranteeAmountIsExactAndRoundedByDataKind)
{
    struct Case {
        TDateTime acquired;
        Currency cost;
        int dataType, hasuu1;
        int64_t expected;
    };
    const Case cases[] = {
        {D(2013, 5, 1), Y(1000000), 2, 0, 65520},  // 1,000,000 x 0.06552, not 65,519
        {D(2010, 5, 1), Y(1000000), 2, 0, 44480},  // 250 %: x 0.04448
        {D(2013, 5, 1), Y(333333), 2, 0, 21839},   // 21,839.97816
        {D(2013, 5, 1), Y(333333), 2, 1, 21840},
        {D(2013, 5, 1), Y(333333), 1, 1, 21839},   // a corporation truncates
        {D(2013, 5, 1), Y(100001), 2, 2, 6553},    // 6,552.06552 away from zero
    };
    for (const Case& c : cases) {
        TACCINF a = MakeAccInf(D(2024, 1, 1), D(2024, 12, 31), c.hasuu1);
        a.DATATYPE = c.dataType;
        UseAccInf(a);
        Calc().SetKoteiSisanCalcRec(Asset(2, 10, c.cost, c.cost, c.acquired));
        EXPECT_EQ(Calc().GetSyokyakuHosyougaku(), Y(c.expected)) << c.cost.toString().toStdString();
    }
    // Methods other than declining balance, and the old rules, have none.
    Calc().SetKoteiSisanCalcRec(Asset(1, 10, Y(1000000), Y(1000000), D(2013, 5, 1)));
    EXPECT_EQ(Calc().GetSyokyakuHosyougaku(), Currency());
    Calc().SetKoteiSisanCalcRec(Asset(2, 10, Y(1000000), Y(1000000), D(2006, 5, 1)));
    EXPECT_EQ(Calc().GetSyokyakuHosyougaku(), Currency());
}

TEST_F(GenkaSyokyakuTest, OtherMethods)
{
    // Equal amounts over the life: base / life x months used / 12, at most B.
    TKoteiSisanCalcRec r = Asset(3, 3, Y(100000), Y(100000), D(2013, 5, 1));
    EXPECT_EQ(Compute(r), Y(33333));
    r.Kishumisyokyakugaku = Y(20000);
    EXPECT_EQ(Compute(r), Y(20000));
    r.TaiyoNensu = 0;
    EXPECT_EQ(Compute(r), Y(0));

    // Three-year lump: an individual's 7-month year still takes a third.
    UseAccInf(MakeAccInf(D(2024, 6, 1), D(2024, 12, 31)));
    r = Asset(4, 0, Y(300000), Y(300000), D(2023, 5, 1));
    EXPECT_EQ(Compute(r), Y(100000));
    r.Kishumisyokyakugaku = Y(100002);
    EXPECT_EQ(Compute(r), Y(100002));  // less than 3 yen would remain
    r.Kishumisyokyakugaku = Y(100003);
    EXPECT_EQ(Compute(r), Y(100000));
    TACCINF corp = MakeAccInf(D(2024, 6, 1), D(2024, 12, 31));
    corp.DATATYPE = 1;
    UseAccInf(corp);
    EXPECT_EQ(Compute(Asset(4, 0, Y(360000), Y(360000), D(2023, 5, 1))), Y(70000));

    // Small amount: the whole cost in the year of acquisition, else nothing.
    UseAccInf(MakeAccInf(D(2024, 1, 1), D(2024, 12, 31)));
    EXPECT_EQ(Compute(Asset(5, 0, Y(250000), Y(250000), D(2024, 3, 1))), Y(250000));
    EXPECT_EQ(Calc().GetSisanState(), 0);
    EXPECT_EQ(Compute(Asset(5, 0, Y(250000), Y(250000), D(2023, 3, 1))), Y(0));
    EXPECT_EQ(Calc().GetSisanState(), 2);

    // Lease period: 120,000 over 24 months, a full year takes 60,000; when
    // less than a month's amount (5,000) would remain, the whole book value.
    r = Asset(6, 24, Y(120000), Y(120000), D(2023, 1, 1));
    EXPECT_EQ(Compute(r), Y(60000));
    r.Kishumisyokyakugaku = Y(64000);
    EXPECT_EQ(Compute(r), Y(64000));
    r.ZankaHosyougaku = Y(24000);
    r.Kishumisyokyakugaku = Y(120000);
    EXPECT_EQ(Compute(r), Y(48000));
    EXPECT_EQ(Rec().KisoKingaku, Y(96000));
    r.ZankaHosyougaku = Y(200000);
    EXPECT_EQ(Compute(r), Y(0));
    EXPECT_EQ(Rec().KisoKingaku, Currency());

    // Unknown method: nothing.
    EXPECT_EQ(Compute(Asset(7, 10, Y(100000), Y(100000), D(2023, 1, 1))), Y(0));
}

// ---------------------------------------------------------------------------
// Old rules

TEST_F(GenkaSyokyakuTest, OldStraightLineStopsAtFivePercentThenFiveYears)
{
    UseAccInf(MakeAccInf(D(2008, 1, 1), D(2008, 12, 31)));
    TKoteiSisanCalcRec r = Asset(1, 10, Y(1000000), Y(500000), D(2000, 5, 1));
    EXPECT_EQ(Compute(r), Y(90000));  // 90 % of the cost x 0.100
    EXPECT_EQ(Rec().KisoKingaku, Y(900000));
    r.Kishumisyokyakugaku = Y(60000);
    EXPECT_EQ(Compute(r), Y(10000));  // stops at B - 50,000
    // From 2007-04-01 the state limit is 1 yen: still in use.
    r.Kimatumisyoukyakugaku = Y(50000);
    EXPECT_EQ(Calc().GetSisanState(), 1);
    EXPECT_FALSE(Rec().KaiseiSyokyakuZumi);

    // At or below the limit: 49,999 x U / 60 a year, rounded by the first
    // setting for an individual, never below 1 yen of book value.
    r.Kishumisyokyakugaku = Y(50000);
    for (auto [mode, expected] : {std::pair{0, 9999}, {1, 10000}, {2, 10000}}) {
        UseAccInf(MakeAccInf(D(2008, 1, 1), D(2008, 12, 31), mode));
        EXPECT_EQ(Compute(r), Y(expected)) << mode;  // 9,999.8
        EXPECT_TRUE(Rec().KaiseiSyokyakuZumi);
    }
    r.Kimatumisyoukyakugaku = Y(40001);
    EXPECT_EQ(Calc().GetSisanState(), 6);
    r.Kishumisyokyakugaku = Y(5000);
    EXPECT_EQ(Compute(r), Y(4999));
    r.Kishumisyokyakugaku = Y(1);
    EXPECT_EQ(Compute(r), Y(0));
    // A corporation truncates the five-year amount whatever the setting.
    TACCINF corp = MakeAccInf(D(2008, 1, 1), D(2008, 12, 31), 1);
    corp.DATATYPE = 1;
    UseAccInf(corp);
    r.Kishumisyokyakugaku = Y(50000);
    EXPECT_EQ(Compute(r), Y(9999));
}

TEST_F(GenkaSyokyakuTest, OldRulesBeforeApril2007KeepTheFivePercent)
{
    UseAccInf(MakeAccInf(D(2006, 4, 1), D(2007, 3, 31)));
    TKoteiSisanCalcRec r = Asset(2, 10, Y(1000000), Y(50000), D(2000, 5, 1));
    r.Kimatumisyoukyakugaku = Y(50000);
    EXPECT_EQ(Compute(r), Y(0));
    EXPECT_FALSE(Rec().KaiseiSyokyakuZumi);
    EXPECT_EQ(Calc().GetSisanState(), 2);
    // Above the limit at year end: still in use.
    r.Kishumisyokyakugaku = Y(70000);
    r.Kimatumisyoukyakugaku = Y(55580);
    EXPECT_EQ(Compute(r), Y(14420));  // 70,000 x 0.206
    EXPECT_EQ(Calc().GetSisanState(), 1);
    // The five-percent amount is rounded by the second setting.
    UseAccInf(MakeAccInf(D(2006, 4, 1), D(2007, 3, 31), 0, 2));
    r = Asset(1, 10, Y(1000010), Y(60000), D(2000, 5, 1));
    EXPECT_EQ(Compute(r), Y(9999));  // limit 50,001 (50,000.5 up)
}

TEST_F(GenkaSyokyakuTest, OldDecliningShortYearAboveHundredUsesTwelveMonths)
{
    UseAccInf(MakeAccInf(D(2024, 1, 1), D(2024, 6, 30)));
    TKoteiSisanCalcRec r = Asset(2, 60, Y(1000000), Y(1000000), D(2000, 5, 1));
    // Converted life 120 > 100: the life's own rate 0.038 over U / 12.
    EXPECT_EQ(Compute(r), Y(19000));
    EXPECT_TRUE(Rec().KaiteiTaiyoYY100Over);
    EXPECT_EQ(Rec().SyokyakuRitu, Rate(380));
    // Converted life within the table: its rate over U / M.
    r.TaiyoNensu = 10;
    EXPECT_EQ(Compute(r), Y(109000));
    EXPECT_FALSE(Rec().KaiteiTaiyoYY100Over);
}

// ---------------------------------------------------------------------------
// States and totals

TEST_F(GenkaSyokyakuTest, StatesOfTheYear)
{
    // Acquired in the year: 0; disposed of: 3 and 4; fully depreciated: 2.
    TKoteiSisanCalcRec r = Asset(1, 10, Y(1000000), Y(1000000), D(2024, 4, 1));
    Calc().SetKoteiSisanCalcRec(r);
    EXPECT_EQ(Calc().GetSisanState(), 0);
    r = Asset(1, 10, Y(1000000), Y(500000), D(2020, 4, 1));
    r.Kimatumisyoukyakugaku = Y(400000);
    r.SyokyakuRitu = Rate(1000);
    r.KisoKingaku = Y(1000000);
    for (auto [kbn, expected] : {std::pair{0, 1}, {1, 3}, {2, 4}}) {
        r.JyokyakuBaikyakuKbn = kbn;
        Calc().SetKoteiSisanCalcRec(r);
        EXPECT_EQ(Calc().GetSisanState(), expected) << kbn;
        EXPECT_EQ(Rec().JyokyoKbn, expected);
        // The state recomputes the ordinary depreciation of an asset in use.
        EXPECT_EQ(Rec().FutuuSyokyakugaku, Y(100000));
    }
    r.JyokyakuBaikyakuKbn = 0;
    r.Kishumisyokyakugaku = Y(1);
    r.Kimatumisyoukyakugaku = Y(1);
    Calc().SetKoteiSisanCalcRec(r);
    EXPECT_EQ(Calc().GetSisanState(), 2);
    // Methods 3 to 6 with nothing left: 2; an unknown method: 0.
    r = Asset(3, 5, Y(100000), Y(0), D(2024, 2, 1));
    r.SyutokuKingaku = Y(0);
    Calc().SetKoteiSisanCalcRec(r);
    EXPECT_EQ(Calc().GetSisanState(), 2);
    r.SyokyakuHouhou = 9;
    Calc().SetKoteiSisanCalcRec(r);
    EXPECT_EQ(Calc().GetSisanState(), 0);
}

TEST_F(GenkaSyokyakuTest, TotalAndEndMonth)
{
    TKoteiSisanCalcRec r = Asset(1, 10, Y(1000000), Y(80000), D(2020, 4, 1));
    r.FutuuSyokyakugaku = Y(70000);
    r.WarimasiSyokyakugaku = Y(20000);
    Calc().SetKoteiSisanCalcRec(r);
    EXPECT_EQ(Calc().GetSyokyakuGokei(), Y(79999));
    EXPECT_EQ(Rec().SyokyakugakuGokei, Y(79999));
    r.SyutokuHizuke = D(2000, 4, 1);  // old rules: down to 5 %
    Calc().SetKoteiSisanCalcRec(r);
    EXPECT_EQ(Calc().GetSyokyakuGokei(), Y(30000));
    r.SyokyakuHouhou = 3;
    Calc().SetKoteiSisanCalcRec(r);
    EXPECT_EQ(Calc().GetSyokyakuGokei(), Y(80000));

    // Lease: the month the book value runs out.
    r = Asset(6, 24, Y(120000), Y(25000), D(2023, 1, 1));
    r.KisoKingaku = Y(120000);
    r.SyoukyakuKikanStartMnum = 2;
    Calc().SetKoteiSisanCalcRec(r);
    EXPECT_EQ(Calc().GetSyokyakuEndMNum(), 6);  // 25,000 / 5,000 = 5 months
    r.Kishumisyokyakugaku = Y(120000);
    Calc().SetKoteiSisanCalcRec(r);
    EXPECT_EQ(Calc().GetSyokyakuEndMNum(), 11);
    r.SyokyakuHouhou = 1;
    r.SyoukyakuKikanEndMnum = 9;
    Calc().SetKoteiSisanCalcRec(r);
    EXPECT_EQ(Calc().GetSyokyakuEndMNum(), 9);
}

TEST_F(GenkaSyokyakuTest, BrokenFiscalYearIsAnErrorNotAWrongAmount)
{
    UseAccInf(MakeAccInf(D(2024, 1, 1), D(2025, 6, 30)));
    TKoteiSisanCalcRec r = Asset(1, 10, Y(1000000), Y(1000000), D(2020, 1, 1));
    r.SyokyakuRitu = Rate(1000);
    r.KisoKingaku = Y(1000000);
    Calc().SetKoteiSisanCalcRec(r);
    EXPECT_THROW(Calc().GetSyokyakuRitu(), EGenkaSyokyakuError);
    Calc().SetKoteiSisanCalcRec(r);
    EXPECT_THROW(Calc().GetFutuuSyokyaku(), EGenkaSyokyakuError);
}

// ---------------------------------------------------------------------------
// The register

TEST_F(GenkaSyokyakuTest, RegisterAssetComputedWithEveryField)
{
    UseAccInf(MakeAccInf(D(2024, 1, 1), D(2024, 12, 31), 0, 0, 1));
    InsertAsset(7, {{"MEISYOU", "車両"}, {"GSHOUHOU", 2}, {"SYUTODATE", D(2010, 7, 1)}, {"SYUTOKIN", Y(1000000)},
                    {"KISYUMISYOUKIN", Y(200000)}, {"TAIYOUYY", 10}, {"SYOUKIKANSTR", 0}, {"SYOUKIKANEND", 11},
                    {"WARISYOUKIN", Y(1)}, {"SYOUKINKEI", Y(100001)}, {"MATUMISYOUKIN", Y(150000)},
                    {"JIGYOUWARIAI_NEW", Y(60)}, {"TEIRITU200", 0}, {"TAIYONENSU200", 8}});
    TKoteiSisanCalcRec out;
    EXPECT_EQ(Calc().GetSyokyakuSisan(7, out), 1);
    EXPECT_EQ(out.Seido, ss190401);
    EXPECT_FALSE(out.KonkiFlg);
    EXPECT_EQ(out.SyutokuHizuke, D(2010, 7, 1));
    EXPECT_EQ(out.SyokyakuRitu, Rate(2500));
    EXPECT_EQ(out.KisoKingaku, Y(200000));
    // 250 %: p = 50,000 > 44,480, so the ordinary rate holds.
    EXPECT_EQ(out.FutuuSyokyakugaku, Y(50000));
    EXPECT_EQ(out.SyokyakuHosyougaku, Y(44480));
    EXPECT_EQ(out.HosyouRitu.raw(), 4448);
    EXPECT_EQ(out.KaiteiSyokyakuRitu.raw(), 33400);
    EXPECT_EQ(out.JyokyoKbn, 1);
    EXPECT_EQ(out.WarimasiSyokyakugaku, Y(1));
    EXPECT_EQ(out.SyokyakugakuGokei, Y(100001));
    EXPECT_EQ(out.Kimatumisyoukyakugaku, Y(150000));
    EXPECT_EQ(out.TaiyoNensu200, 8);
    EXPECT_EQ(out.JigyouWariai, Y(60));
    EXPECT_EQ(out, Calc().KoteiSisanCalcRec());
}

TEST_F(GenkaSyokyakuTest, ExpensesShareRoundedByTheThirdSetting)
{
    InsertAsset(1, {{"GSHOUHOU", 1}, {"SYUTODATE", D(2020, 1, 1)}, {"SYUTOKIN", Y(1000000)},
                    {"KISYUMISYOUKIN", Y(600000)}, {"TAIYOUYY", 10}, {"SYOUKINKEI", Y(100001)},
                    {"JIGYOUWARIAI_NEW", Y(60)}});
    for (auto [mode, expected] : {std::pair{0, 60000}, {2, 60001}, {1, 60001}}) {
        TACCINF a = MakeAccInf(D(2024, 1, 1), D(2024, 12, 31), 0, 0, mode);
        UseAccInf(a);
        TKoteiSisanCalcRec out;
        Calc().GetSyokyakuSisan(1, out);
        EXPECT_EQ(out.KeihiSannyugaku, Y(expected)) << mode;  // 60,000.6
    }
}

// An exact half yen under every rounding setting the depreciation reads:
// 0 truncates, 1 takes the half up, 2 rounds any fraction up.
TEST_F(GenkaSyokyakuTest, ExactHalfYenByEverySettingAndMode)
{
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        const int64_t up = mode == 0 ? 0 : 1;
        // First setting, ordinary amount: 1,000,010 x 0.1 x 6 / 12 = 50,000.5.
        UseAccInf(MakeAccInf(D(2024, 1, 1), D(2024, 12, 31), mode));
        TKoteiSisanCalcRec r = Asset(1, 10, Y(1000010), Y(900000), D(2013, 5, 1));
        r.SyoukyakuKikanStartMnum = 6;
        EXPECT_EQ(Compute(r), Y(50000 + up));
        // First setting, guarantee amount of an individual: 6,250 x 0.06552 =
        // 409.5; a corporation truncates whatever the setting.
        Calc().SetKoteiSisanCalcRec(Asset(2, 10, Y(6250), Y(6250), D(2013, 5, 1)));
        EXPECT_EQ(Calc().GetSyokyakuHosyougaku(), Y(409 + up));
        TACCINF corp = MakeAccInf(D(2024, 1, 1), D(2024, 12, 31), mode);
        corp.DATATYPE = 1;
        UseAccInf(corp);
        Calc().SetKoteiSisanCalcRec(Asset(2, 10, Y(6250), Y(6250), D(2013, 5, 1)));
        EXPECT_EQ(Calc().GetSyokyakuHosyougaku(), Y(409));
        // First setting, old rules' five-year remainder: (50,006 - 1) x 6 / 60
        // = 5,000.5.
        UseAccInf(MakeAccInf(D(2008, 1, 1), D(2008, 12, 31), mode));
        r = Asset(1, 10, Y(1000120), Y(50006), D(2000, 5, 1));
        r.SyoukyakuKikanStartMnum = 6;
        EXPECT_EQ(Compute(r), Y(5000 + up));
        // Second setting, the old five-percent limit: 1,000,010 x 5 % =
        // 50,000.5, the year's amount stops at the book value less it.
        UseAccInf(MakeAccInf(D(2006, 4, 1), D(2007, 3, 31), 0, mode));
        EXPECT_EQ(Compute(Asset(1, 10, Y(1000010), Y(60000), D(2000, 5, 1))), Y(10000 - up));
        // Third setting, the business share: 50 % of 100,001 = 50,000.5.
        InsertAsset(1, {{"GSHOUHOU", 1}, {"SYUTODATE", D(2020, 1, 1)}, {"SYUTOKIN", Y(1000000)},
                        {"KISYUMISYOUKIN", Y(600000)}, {"TAIYOUYY", 10}, {"SYOUKINKEI", Y(100001)},
                        {"JIGYOUWARIAI_NEW", Y(50)}});
        UseAccInf(MakeAccInf(D(2024, 1, 1), D(2024, 12, 31), 0, 0, mode));
        TKoteiSisanCalcRec out;
        Calc().GetSyokyakuSisan(1, out);
        EXPECT_EQ(out.SyokyakugakuGokei, Y(100001));
        EXPECT_EQ(out.KeihiSannyugaku, Y(50000 + up));
        s_data->Exec("DELETE FROM KS_SISAN");
    }
}

TEST_F(GenkaSyokyakuTest, EnteredValuesAreKept)
{
    // Acquired in the year, so the state does not recompute the year's amount.
    InsertAsset(3, {{"GSHOUHOU", 2}, {"SYUTODATE", D(2024, 2, 1)}, {"SYUTOKIN", Y(1000000)},
                    {"KISYUMISYOUKIN", Y(200000)}, {"TAIYOUYY", 10}, {"ISINPSYOURITU", 1},
                    {"SYOURITU", Rate(3000)}, {"ISINPFUTUSYOUKIN", 1}, {"FUTUSYOUKIN", Y(12345)},
                    {"SYOUKIKANSTR", 3}, {"SYOUKIKANEND", 8}, {"ISINPKISOKIN", 1}, {"KISOKIN", Y(180000)},
                    {"ISINPKAITEISYUTOKUKAGAKU", 1}, {"KAITEISYUTOKUKAGAKU", Y(1)},
                    {"KAITEISYUTOKUKAGAKU_INPUT", Y(170000)}});
    TKoteiSisanCalcRec out;
    Calc().GetSyokyakuSisan(3, out);
    EXPECT_EQ(out.SyokyakuRitu, Rate(3000));
    EXPECT_EQ(out.KisoKingaku, Y(180000));
    EXPECT_EQ(out.FutuuSyokyakugaku, Y(12345));
    EXPECT_EQ(out.SyoukyakuKikanStartMnum, 3);
    EXPECT_EQ(out.SyoukyakuKikanEndMnum, 8);
    // The life is never read, so no guarantee amount and no revised rate.
    EXPECT_EQ(out.TaiyoNensu, 0);
    EXPECT_EQ(out.SyokyakuHosyougaku, Currency());
    EXPECT_TRUE(out.KaiteiSyokyakuRitu.isZero());
    EXPECT_EQ(out.KaiteiSyutokuKagaku, Y(170000));
}

TEST_F(GenkaSyokyakuTest, DatesOutsideTheYear)
{
    // Acquired after the fiscal end: listed as acquired at its start, but not
    // owned in the year, so nothing is depreciated, whatever the register
    // (copied from the next year) says.
    InsertAsset(4, {{"GSHOUHOU", 5}, {"SYUTODATE", D(2025, 2, 1)}, {"SYUTOKIN", Y(200000)}});
    InsertAsset(6, {{"GSHOUHOU", 1}, {"SYUTODATE", D(2025, 3, 1)}, {"SYUTOKIN", Y(1200000)}, {"TAIYOUYY", 8},
                    {"SYOUKIKANSTR", 2}, {"SYOUKIKANEND", 11}, {"SYOUKINKEI", Y(125000)},
                    {"MATUMISYOUKIN", Y(1075000)}, {"JIGYOUWARIAI_NEW", Y(100)}});
    // Disposed of before the year: the disposal date becomes the fiscal end.
    InsertAsset(5, {{"GSHOUHOU", 1}, {"SYUTODATE", D(2020, 1, 1)}, {"SYUTOKIN", Y(100000)},
                    {"KISYUMISYOUKIN", Y(50000)}, {"TAIYOUYY", 5}, {"JYOBAI", 1}, {"GENSYODATE", D(2023, 5, 1)}});
    TKoteiSisanCalcRec out;
    QStringList log;
    {
        static QStringList* s_log = nullptr;
        s_log = &log;
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { s_log->append(text); });
        Calc().GetSyokyakuSisan(4, out);
        EXPECT_TRUE(out.KonkiFlg);
        EXPECT_EQ(out.SyutokuHizuke, D(2024, 1, 1));
        EXPECT_EQ(out.Kishumisyokyakugaku, Y(200000));
        for (const Currency& c : {out.FutuuSyokyakugaku, out.SyokyakugakuGokei, out.KeihiSannyugaku})
            EXPECT_EQ(c, Currency());
        Calc().GetSyokyakuSisan(6, out);
        qInstallMessageHandler(previous);
        s_log = nullptr;
    }
    EXPECT_EQ(out.SyutokuHizuke, D(2024, 1, 1));
    for (const Currency& c : {out.FutuuSyokyakugaku, out.WarimasiSyokyakugaku, out.SyokyakugakuGokei, out.KeihiSannyugaku})
        EXPECT_EQ(c, Currency());
    EXPECT_EQ(out.SyoukyakuKikanEndMnum - out.SyoukyakuKikanStartMnum + 1, 0);
    EXPECT_EQ(out.Kimatumisyoukyakugaku, Y(1200000));
    ASSERT_EQ(log.size(), 2) << log.join(u'\n').toStdString();
    EXPECT_TRUE(log[1].contains(QStringLiteral("2025-03-01")) && log[1].contains(QStringLiteral("no depreciation")))
        << log[1].toStdString();
    Calc().GetSyokyakuSisan(5, out);
    EXPECT_EQ(out.GensyoHizuke, D(2024, 12, 31));
    EXPECT_EQ(out.JyokyoKbn, 3);
    EXPECT_EQ(out.FutuuSyokyakugaku, Y(20000));
}

TEST_F(GenkaSyokyakuTest, MissingRowGivesTheClearedRecordAndNothingCarriesOver)
{
    InsertAsset(1, {{"GSHOUHOU", 1}, {"SYUTODATE", D(2020, 1, 1)}, {"SYUTOKIN", Y(1000000)},
                    {"KISYUMISYOUKIN", Y(600000)}, {"TAIYOUYY", 10}, {"JIGYOUWARIAI_NEW", Y(80)}});
    TKoteiSisanCalcRec out;
    Calc().GetSyokyakuSisan(1, out);
    EXPECT_EQ(out.FutuuSyokyakugaku, Y(100000));
    EXPECT_EQ(Calc().GetSyokyakuSisan(99, out), 1);
    TKoteiSisanCalcRec cleared;
    Calc().InitSyokyakuInfo(cleared);
    EXPECT_EQ(out, cleared);
    EXPECT_EQ(out.Seido, ss240401);
    EXPECT_EQ(out.JigyouWariai, Y(100));
    EXPECT_EQ(out.HanbaihiWariai, Y(100));
    EXPECT_EQ(Calc().KoteiSisanCalcRec(), cleared);
}

TEST_F(GenkaSyokyakuTest, TransactionsOwnAndCallers)
{
    InsertAsset(1, {{"GSHOUHOU", 1}, {"SYUTODATE", D(2020, 1, 1)}, {"SYUTOKIN", Y(1000)}, {"TAIYOUYY", 10}});
    InsertAsset(2, {{"GSHOUHOU", 5}, {"SYUTODATE", D(2024, 1, 1)}, {"SYUTOKIN", Y(1000)}});
    TKoteiSisanCalcRec out;
    // Started and ended by the calculator when nothing is active.
    Calc().GetSyokyakuSisan(1, out);
    EXPECT_FALSE(trDat.Active());
    EXPECT_EQ(Calc().GetSisanCnt(), 2);
    EXPECT_FALSE(trDat.Active());
    // A caller's transaction is used and left open.
    TIBTransaction caller(&s_data->Database());
    caller.StartTransaction();
    Calc().SetTransaction(&caller);
    Calc().GetSyokyakuSisan(2, out);
    EXPECT_EQ(out.FutuuSyokyakugaku, Y(1000));
    EXPECT_EQ(Calc().GetSisanCnt(), 2);
    EXPECT_TRUE(caller.Active());
    Calc().SetTransaction(&trDat);
    caller.Commit();
}

} // namespace
