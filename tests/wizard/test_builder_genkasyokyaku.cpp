// The depreciation-schedule tree of the income-tax builder: row count and
// order (lump-sum rows anywhere in the list), the small-amount summary, the
// method table, the 200 % / 250 % and guarantee rules with their exact
// rounding, the reader chosen by the code type, and the refusal of an asset
// without acquisition date.

#include "ScopedRestore.h"
#include "wizard/st14.h"

#include "test_builder_leaves.h"

#include "common/uAccDateCmp.h"

#include <gtest/gtest.h>

namespace {

using namespace buildertest;

Currency Y(int64_t yen) { return Currency::fromInt(yen); }
TDateTime D(int y, int m, int d) { return TDateTime::encodeDate(y, m, d); }

// A complete asset for the full list; tests change only the fields they are about. Method 5 marks
// a lump-sum row, which the schedule leaves out.
TGenkaSyokyakuRec asset(const QString& name, int method)
{
    TGenkaSyokyakuRec g;
    g.Meisyo = name;
    g.SyokyakuHouhou = method;
    // Any date will do for most tests, but there has to be one, or the schedule is refused. This
    // one gives year 3 and month 7 of 令和.
    g.SyutokuHizuke = D(2021, 7, 15);
    g.Syutokugaku = Y(1000000);
    return g;
}

// An asset for the small-amount list, which is never shown on its own but only added to the
// summary row. It has method 5, the code for which rows of the full list are left out.
TGenkaSyokyakuRec small(int64_t cost, double share)
{
    TGenkaSyokyakuRec g;
    g.Meisyo = QStringLiteral("small");
    g.SyokyakuHouhou = 5;
    g.SyutokuHizuke = D(2024, 5, 1);
    g.Syutokugaku = Y(cost);
    // A percentage: 33.3 of a cost of 99,999 counts as 33,299.667 before rounding.
    g.SenyuWariai = share;
    return g;
}

// Holds one builder for the whole test, so repeated builds also show that rows of an earlier run
// do not remain. The settings in AccInf are global; `accInf` takes its copy before the constructor
// body changes them and restores it when the fixture is destroyed.
class ScheduleTest : public ::testing::Test {
protected:
    ScheduleTest()
    {
        SetGengoTable();
        // The summary row takes its era year from this date: 2024 is year 6.
        AccInf.KISHU = D(2024, 1, 1);
        // The rounding mode: 0 cuts off, 1 rounds to the nearest yen and 2 rounds up. For 83,333.5
        // that gives 83,333, 83,334 and 83,334. Tests may change it freely, as the fixture
        // restores it.
        AccInf.SDAI_HASUU1 = 1;
    }

    // Builds the schedule from a real-estate reader holding the lists.
    Leaves build(const TGenkaSyokyakuRecArray& full, const TGenkaSyokyakuRecArray& syogaku, int32_t* result = nullptr)
    {
        // Each call puts a new reader in place of the last one, so nothing is carried over from
        // the lists of an earlier build.
        auto io = std::make_unique<ListIO<TFudosanKessansyoIO>>();
        io->List() = full;
        io->Small() = syogaku;
        make.SetFudosanKessansyoIO(std::move(io));
        make.DataKUB2 = 2;
        // Kept in the fixture and set before the tree is built, so that a test can look at the
        // saved bytes, or at what the document holds after the builder has thrown.
        doc = newDoc();
        const int32_t r = make.fnSyotokuzeiGenkaXmlDataNodeSakusei(*doc);
        if (result)
            *result = r;
        return Leaves(*doc);
    }
    // One field of the single row built from `g`.
    QString field(const TGenkaSyokyakuRec& g, const char* name)
    {
        return build({g}, {}).at(QStringLiteral("REPORT/DATA/SISAN{1}/") + QString::fromLatin1(name));
    }

    // Initialised before the constructor body runs, and declared first, so it is destroyed last,
    // after the document and the builder.
    nvtest::ScopedRestore<TACCINF> accInf{AccInf};
    TSyotokuZeiDataMake make;
    std::unique_ptr<TXmlSaveDoc> doc;
};

// Three builds with the same builder: a lump-sum row at the end, one in the middle together with
// small assets, and no rows at all.
TEST_F(ScheduleTest, RowsLeaveOutLumpSumRowsWhereverTheyStandAndEndWithTheSmallAmountSummary)
{
    // Two assets, the second a lump-sum row, no small amounts: one row.
    int32_t result = 0;
    Leaves one = build({asset("a", 1), asset("lump", 5)}, {}, &result);
    // The result means success and is not the number of rows: the empty schedule at the end
    // returns 1 as well.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(make.fnGenkaSyokyakuCount(), 1);
    EXPECT_EQ(one.at("REPORT/DATA/SISAN{1}/SISANMEI"), "a");
    EXPECT_EQ(one.count("REPORT/DATA/SISAN{2}"), 0u);

    // A lump-sum row before the last asset: nothing shifts, nothing is
    // overwritten by the summary, every row is numbered in turn.
    Leaves b = build({asset("a", 1), asset("lump", 5), asset("b", 3), asset("c", 4)},
                     {small(150000, 100), small(99999, 33.3)});
    // Three assets and the summary. The lump-sum row takes no number, so "b" moves up to row 2.
    EXPECT_EQ(make.fnGenkaSyokyakuCount(), 4);
    ASSERT_EQ(make.GenkaSyokyaku_VALUE.size(), 4u);
    EXPECT_EQ(b.at("REPORT/DATA/SISAN{1}/SISANMEI"), "a");
    EXPECT_EQ(b.at("REPORT/DATA/SISAN{2}/SISANMEI"), "b");
    EXPECT_EQ(b.at("REPORT/DATA/SISAN{3}/SISANMEI"), "c");
    EXPECT_EQ(b.at("REPORT/DATA/SISAN{4}/SISANMEI"), QStringLiteral("少額減価償却資産"));
    EXPECT_EQ(b.count("REPORT/DATA/SISAN{5}"), 0u);
    // Each row has 26 elements, the summary too, although most of its texts are empty.
    EXPECT_EQ(b.list.size(), 4u * 26u);

    // The summary: cost x share / 100 per asset, each rounded by the data
    // set's mode (150,000 + 33,299.667 -> 33,300), in the era of the fiscal
    // year's start.
    const QString s = QStringLiteral("REPORT/DATA/SISAN{4}/");
    // 150,000 and 33,300 make 183,300, which stands both as cost and as expense. The month is
    // empty although both assets have a date, and the method is "6" with its own name 少額.
    const std::pair<const char*, QString> summary[] = {
        {"SISANMEI", "少額減価償却資産"}, {"SUURYO", ""}, {"SUURYOTANI", ""},
        {"SYUTOKUNENGETU_GENGO", "令和"}, {"SYUTOKUNENGETU_NEN", "6"}, {"SYUTOKUNENGETU_TUKI", ""},
        {"SYUTOKUKINGAKU", "183300"}, {"SYOUKYAKUHOSYOUGAKU", ""}, {"KISYUTYOUBOKAKAKU", ""},
        {"SYOUKYAKUKISOKINGAKU", ""}, {"SYOUKYAKUHOUHOU", "6"}, {"SYOUKYAKUMEI", "少額"}, {"KEIKASOTI", ""},
        {"TAIYOUNENSU", ""}, {"SYOUKYAKURITU", ""}, {"KAITEISYOUKYAKURITU", ""}, {"KAITEISYUTOKUKAGAKU", ""},
        {"SYOUKYAKUKIKAN", ""}, {"CHOUSEIMAESYOUKYAKUGAKU", ""}, {"FUTUUSYOUKYAKUHI", ""},
        {"WARIMASISYOUKYAKUHI", ""}, {"JIGYOUSENYUWARIAI", ""}, {"HITUYOUKEIHISANNYUUGAKU", "183300"},
        {"MISYOUKYAKUZANDAKA", ""}, {"TEKIYOU_JYOUDAN", "措法28の2"}, {"TEKIYOU_GEDAN", "（明細は別途保管）"}};
    // The summary begins after the 78 leaves of the three assets.
    size_t at = 3 * 26;
    for (const auto& [name, text] : summary) {
        EXPECT_EQ(b.list[at].first, s + name);
        EXPECT_EQ(b.list[at++].second, text) << name;
    }
    // With fractions cut off, the second asset counts as 33,299 and the sum is one yen lower.
    AccInf.SDAI_HASUU1 = 0;
    build({}, {small(150000, 100), small(99999, 33.3)});
    // Without full assets the summary is the first row.
    EXPECT_EQ(make.GenkaSyokyaku_VALUE.at(0).SYUTOKUKINGAKU, "183299");

    // Nothing at all: DATA is written empty.
    result = 0;
    Leaves none = build({}, {}, &result);
    EXPECT_EQ(result, 1);
    // DATA has no children and so is itself the one leaf, with empty text.
    ASSERT_EQ(none.list.size(), 1u);
    EXPECT_EQ(none.list[0], std::make_pair(QStringLiteral("REPORT/DATA"), QString()));
    EXPECT_TRUE(doc->fnXmlSaveToBytes().endsWith("<REPORT><DATA/></REPORT>\n"));
}

// The method numbers of the record are not those of the form: 1 becomes "2", 2 becomes "1", 3
// becomes "4" and 4 becomes "3". Only 6 keeps its number. Unknown methods such as 0 and 7 still
// give a row, but with code, name and rate empty.
TEST_F(ScheduleTest, MethodsGiveTheirCodesNamesAndRates)
{
    struct Case {
        int method;
        double rate;
        const char *houhou, *mei, *ritu, *kaitei;
    } cases[] = {
        {1, 0.1, "2", "", "9.999", ""},         {2, 0.25, "1", "", "9.999", "9.999"},
        {3, 0.25, "4", "", "0.250", ""},        {3, 12.5, "4", "", "12.50", ""},
        {3, 100, "4", "", "100.0", ""},         {3, 150, "4", "", "100.0", ""},
        {4, 0.333, "3", "", "1/3", ""},         {6, 0.0655, "6", "リース", "0.066", ""},
        {6, 100, "6", "リース", "100.0", ""},   {0, 0.5, "", "", "", ""},
        {7, 0.5, "", "", "", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.method) + "/" + std::to_string(c.rate));
        TGenkaSyokyakuRec g = asset("x", c.method);
        // Not every method shows this rate. Methods 1 and 2 give "9.999" and method 4 gives "1/3"
        // whatever it is, and with method 3 a rate of 150 is held at "100.0".
        g.SyokyakuRitu = c.rate;
        build({g}, {});
        ASSERT_EQ(make.GenkaSyokyaku_VALUE.size(), 1u);
        const TST14_G_ITEM2& v = make.GenkaSyokyaku_VALUE[0];
        // The expected names hold Japanese text, so the literals are read as UTF-8 before they are
        // compared.
        EXPECT_EQ(v.SYOUKYAKUHOUHOU, QString::fromUtf8(c.houhou));
        EXPECT_EQ(v.SYOUKYAKUMEI, QString::fromUtf8(c.mei));
        EXPECT_EQ(v.SYOUKYAKURITU, QString::fromUtf8(c.ritu));
        EXPECT_EQ(v.KAITEISYOUKYAKURITU, QString::fromUtf8(c.kaitei));
        EXPECT_EQ(v.KEIKASOTI, "");
    }
}

TEST_F(ScheduleTest, AnAssetRowInFull)
{
    // The values fit together as in a real register: 400,000 at 0.2 is 80,000 of depreciation, and
    // 80 % business use leaves 64,000 as expense.
    TGenkaSyokyakuRec g = asset("レジスター", 1);
    g.Suryo = 2;
    g.Syutokugaku = Y(400000);
    // A book value of zero is shown as "0" and not left empty, as is WARIMASISYOUKYAKUHI, which is
    // never set here.
    g.Kisyumisyokyakugaku = Y(0);
    g.KisoKingaku = Y(400000);
    g.Nensu = 5;
    g.SyokyakuRitu = 0.2;
    g.SyokyakuKikan = 12;
    g.FutuSyokyakuhi = Y(80000);
    g.SenyuWariai = 80;
    g.KeihiSannyugaku = Y(64000);
    g.Kimatumisyokyakugaku = Y(1);
    g.Tekiyo = QStringLiteral("店舗用");
    build({g}, {});
    const std::pair<const char*, QString> expected[] = {
        {"SISANMEI", "レジスター"}, {"SUURYO", "  2.00"}, {"SUURYOTANI", ""}, {"SYUTOKUNENGETU_GENGO", "令和"},
        {"SYUTOKUNENGETU_NEN", "3"}, {"SYUTOKUNENGETU_TUKI", "7"}, {"SYUTOKUKINGAKU", "400000"},
        {"SYOUKYAKUHOSYOUGAKU", ""}, {"KISYUTYOUBOKAKAKU", "0"}, {"SYOUKYAKUKISOKINGAKU", "400000"},
        {"SYOUKYAKUHOUHOU", "2"}, {"SYOUKYAKUMEI", ""}, {"KEIKASOTI", ""}, {"TAIYOUNENSU", "5"},
        {"SYOUKYAKURITU", "9.999"}, {"KAITEISYOUKYAKURITU", ""}, {"KAITEISYUTOKUKAGAKU", ""},
        {"SYOUKYAKUKIKAN", "12"}, {"CHOUSEIMAESYOUKYAKUGAKU", ""}, {"FUTUUSYOUKYAKUHI", "80000"},
        {"WARIMASISYOUKYAKUHI", "0"}, {"JIGYOUSENYUWARIAI", "80.0"}, {"HITUYOUKEIHISANNYUUGAKU", "64000"},
        {"MISYOUKYAKUZANDAKA", "1"}, {"TEKIYOU_JYOUDAN", "店舗用"}, {"TEKIYOU_GEDAN", ""}};
    const Leaves b(*doc);
    // Makes the loop safe to index: the table and the list both have 26 entries, compared in
    // document order.
    ASSERT_EQ(b.list.size(), 26u);
    for (size_t i = 0; i < 26; ++i) {
        EXPECT_EQ(b.list[i].first, QStringLiteral("REPORT/DATA/SISAN{1}/") + expected[i].first);
        EXPECT_EQ(b.list[i].second, expected[i].second) << expected[i].first;
    }
    // The attribute is "Count", not the "COUNT" of the statements.
    EXPECT_TRUE(doc->fnXmlSaveToBytes().contains("<SISAN Count=\"1\">"));
}

// The product of base and rate is rounded by the data set's mode and then compared with the
// guarantee amount. Only a product below it brings in the revised depreciation: 42,600 against
// 42,601 does, 42,600 against 42,600 does not. Without a guarantee amount, the three amount
// elements stay empty.
TEST_F(ScheduleTest, DecliningBalanceRegimesAndTheGuaranteeAmount)
{
    struct Case {
        int t200, t250;
        int64_t base;
        double rate;
        int64_t guarantee;
        int mode;
        const char *houhou, *mei, *ritu, *kaitei, *keika, *hosyou, *kaiteiSyutoku, *chouseimae, *joudan, *gedan;
    } cases[] = {
        // No guarantee amount: only the regime texts.
        {0, 0, 400000, 0.25, 0, 1, "1", "", "9.999", "9.999", "", "", "", "", "備考", ""},
        {1, 0, 400000, 0.25, 0, 1, "6", "定率", "0.250", "0.334", "", "", "", "", "200%定率法", "備考"},
        {0, 1, 400000, 0.25, 0, 1, "1", "", "9.999", "9.999", "1", "", "", "", "250%定率法", "備考"},
        // Guarantee below the depreciation: amounts shown, remark kept.
        {1, 0, 400000, 0.25, 20000, 1, "6", "定率", "0.250", "0.334", "", "20000", "123456", "100000",
         "200%定率法", "備考"},
        // Guarantee above it: the revised depreciation applies.
        {0, 1, 300000, 0.142, 42601, 0, "1", "", "9.999", "9.999", "1", "42601", "123456", "42600", "改定償却",
         "備考"},
        // Exact products: 300,000 x 0.142 is 42,600 and 300,000 x 0.07 is
        // 21,000 in every mode (binary floating point gets both wrong).
        {0, 0, 300000, 0.142, 42600, 0, "1", "", "9.999", "9.999", "", "42600", "123456", "42600", "備考", ""},
        {0, 0, 300000, 0.07, 21000, 2, "1", "", "9.999", "9.999", "", "21000", "123456", "21000", "備考", ""},
        // Rounding by the data set's mode: 333,333 x 0.25 = 83,333.25.
        {0, 0, 333333, 0.25, 83334, 0, "1", "", "9.999", "9.999", "", "83334", "123456", "83333", "改定償却",
         "備考"},
        {0, 0, 333333, 0.25, 83334, 2, "1", "", "9.999", "9.999", "", "83334", "123456", "83334", "備考", ""},
        {0, 0, 333334, 0.25, 83334, 1, "1", "", "9.999", "9.999", "", "83334", "123456", "83334", "備考", ""},
        {0, 0, 333334, 0.25, 83334, 0, "1", "", "9.999", "9.999", "", "83334", "123456", "83333", "改定償却",
         "備考"},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(i++);
        // Set again for each case, because one yen of rounding decides the comparison: 333,334 x
        // 0.25 is 83,333.5, which reaches a guarantee of 83,334 in mode 1 and misses it in mode 0.
        AccInf.SDAI_HASUU1 = c.mode;
        TGenkaSyokyakuRec g = asset("x", 2);
        g.Teiritu200 = c.t200;
        g.Teiritu250 = c.t250;
        g.KisoKingaku = Y(c.base);
        g.SyokyakuRitu = c.rate;
        g.SyokyakuHosyougaku = Y(c.guarantee);
        // The same in every case, so an empty element in the cases without a guarantee amount
        // shows that the value was held back, not that it was zero.
        g.KaiteiSyutokukagaku = Y(123456);
        // The raw value counts ten-thousandths, so this is 0.334. It is shown only under the 200 %
        // rule; the other cases have "9.999".
        g.KaiteiSyokyakuRitu = Currency::fromRaw(3340);
        g.Tekiyo = QStringLiteral("備考");
        build({g}, {});
        ASSERT_EQ(make.GenkaSyokyaku_VALUE.size(), 1u);
        const TST14_G_ITEM2& v = make.GenkaSyokyaku_VALUE[0];
        EXPECT_EQ(v.SYOUKYAKUHOUHOU, QString::fromUtf8(c.houhou));
        EXPECT_EQ(v.SYOUKYAKUMEI, QString::fromUtf8(c.mei));
        EXPECT_EQ(v.SYOUKYAKURITU, QString::fromUtf8(c.ritu));
        EXPECT_EQ(v.KAITEISYOUKYAKURITU, QString::fromUtf8(c.kaitei));
        EXPECT_EQ(v.KEIKASOTI, QString::fromUtf8(c.keika));
        EXPECT_EQ(v.SYOUKYAKUHOSYOUGAKU, QString::fromUtf8(c.hosyou));
        EXPECT_EQ(v.KAITEISYUTOKUKAGAKU, QString::fromUtf8(c.kaiteiSyutoku));
        EXPECT_EQ(v.CHOUSEIMAESYOUKYAKUGAKU, QString::fromUtf8(c.chouseimae));
        // The upper line has room for one text. 改定償却 comes before the name of the 250 % rule, and
        // either one pushes the asset's own remark to the lower line. Without them the remark
        // stays in the upper line and the lower one is empty.
        EXPECT_EQ(v.TEKIYOU_JYOUDAN, QString::fromUtf8(c.joudan));
        EXPECT_EQ(v.TEKIYOU_GEDAN, QString::fromUtf8(c.gedan));
    }
}

// One undated asset refuses the whole schedule, not just its own row. The good assets before and
// after it make sure that neither a part of the tree nor some of the rows is left behind.
TEST_F(ScheduleTest, AnAssetWithoutAcquisitionDateStopsTheTree)
{
    TGenkaSyokyakuRec undated = asset("古い棚", 1);
    undated.SyutokuHizuke = TDateTime();
    try {
        build({asset("a", 1), undated, asset("b", 1)}, {small(1000, 100)});
        ADD_FAILURE() << "built";
    } catch (const EDataExportError& e) {
        // The error carries its own code, and its context names the asset, so the user can find
        // the entry among many.
        EXPECT_EQ(e.ErrorCode(), kGenkaSyokyakuDateErrorCode);
        EXPECT_EQ(e.Message(), QStringLiteral("取得年月が設定されていません。"));
        EXPECT_EQ(e.Context(), QStringLiteral("資産名:古い棚"));
    }
    // The document was created before the exception, so it can still be asked: it has no DATA
    // node, not even an empty one.
    EXPECT_EQ(doc->fnXmlGetNode(nullptr, QStringLiteral("DATA")), nullptr);
    EXPECT_TRUE(make.GenkaSyokyaku_VALUE.empty());
    EXPECT_EQ(make.prErrCode, 3);
    // An undated lump-sum row is not a schedule row and stops nothing.
    TGenkaSyokyakuRec lump = asset("lump", 5);
    lump.SyutokuHizuke = TDateTime();
    // The same builder works again after the refusal, and the lump-sum row is passed over before
    // its date matters.
    EXPECT_EQ(build({lump, asset("a", 1)}, {}).at("REPORT/DATA/SISAN{1}/SISANMEI"), "a");
}

// Each reader holds an asset named after itself, so the names in the result tell which one was
// used. Only the agricultural reader has a small asset, so a summary row may appear with code 4
// alone.
TEST_F(ScheduleTest, TheListsComeFromTheReaderOfTheCodeType)
{
    auto ippan = std::make_unique<ListIO<TIppanKessansyoIO>>();
    ippan->List() = {asset("ippan", 1)};
    auto fudosan = std::make_unique<ListIO<TFudosanKessansyoIO>>();
    fudosan->List() = {asset("fudosan", 1)};
    auto nougyou = std::make_unique<ListIO<TNougyouKessansyoIO>>();
    nougyou->List() = {asset("nougyou", 1)};
    nougyou->Small() = {small(1000, 100)};
    TSyotokuZeiDataMake m;
    m.SetIppanKessansyoIO(std::move(ippan));
    m.SetFudosanKessansyoIO(std::move(fudosan));
    m.SetNougyouKessansyoIO(std::move(nougyou));
    struct Case {
        int32_t kub2;
        std::vector<QString> names;
    } cases[] = {{1, {"ippan"}}, {3, {"ippan"}}, {2, {"fudosan"}}, {4, {"nougyou", "少額減価償却資産"}},
                 {0, {}},        {5, {}}};
    // All codes run through one builder, with only DataKUB2 changing. Codes 1 and 3 share the
    // general reader; 0 and 5 choose none, which gives an empty schedule and still returns 1, with
    // no rows left from the code before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kub2);
        m.DataKUB2 = c.kub2;
        auto d = newDoc();
        EXPECT_EQ(m.fnSyotokuzeiGenkaXmlDataNodeSakusei(*d), 1);
        std::vector<QString> names;
        for (const TST14_G_ITEM2& v : m.GenkaSyokyaku_VALUE)
            names.push_back(v.SISANMEI);
        EXPECT_EQ(names, c.names);
    }
    // A code type whose reader the builder lacks has no lists.
    TSyotokuZeiDataMake lone;
    lone.SetIppanKessansyoIO(std::make_unique<ListIO<TIppanKessansyoIO>>());
    lone.DataKUB2 = 4;
    // The count must be 0 here, and the missing reader must not be touched.
    EXPECT_EQ(lone.fnGenkaSyokyakuCount(), 0);
}

} // namespace
