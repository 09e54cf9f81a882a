// The income-tax export of a real-estate data set on the embedded engine: the
// whole DATA node against a golden file, a failed statements load that stops
// the export, and the depreciation schedule of the loaded statements.
//
// The data set (fiscal year 2024, statement line: account, side, opening,
// movements):
//   1100/1  現金 1110          1  1,000,000  +2,400,000 (p1)  -300,000 (p6)  -> 3,100,000
//   1100/6  未収賃貸料 1160    1     50,000  +20,000 (p16)                   ->    70,000
//   1100/11 建物 1131          1  8,000,000  -400,000 (p16)                  -> 7,600,000
//   1100/19 預託金 1190        1          0  +100,000 (p3)                   ->   100,000
//   2100/3  保証金・敷金 2130  3    600,000  +100,000 (p3)                   ->   700,000
//   2100/4  長期借入金 2140    3  5,000,000  -500,000 (p12)                  -> 4,500,000
//   2100/23 元入金 2310        3  3,450,000
//   4100/1  賃貸料 4110 2,400,000; 4100/2 礼金・権利金・更新料 4120 120,000;
//   4100/3  駐車場収入 4130 60,000             PL 4 = 2,580,000
//   6100/1  租税公課 180,000; 6100/4 減価償却費 400,000; 6100/5 借入金利子 95,000;
//   6100/7  給料賃金 600,000; 6100/8 管理費 120,000   PL 18 = 1,395,000, PL 19 = 1,185,000
//   7200/1  専従者給与 600,000                 PL 21 = 585,000 (the income before the
//           deduction, closing of liability row 24); deduction choice 2 (650,000 limit).
// The interest on debts (FUSAIRISI 40,000) is cleared: the income is positive.

#include "test_builder_export.h"
#include "test_builder_leaves.h"

namespace {

using namespace s2test;
using namespace buildertest;

struct FudosanKind {
    static constexpr int32_t DataKUB2 = 2;
    static constexpr int32_t SyotokuSyurui = 3;
    static const TSampleBook& Lines() { return fnFudosanSampleBook(); }
    static std::vector<const char*> Tables()
    {
        return {"AO_SINKOKU", "AO_KYUUYO",   "AO_RISI",  "AO_TIDAI", "AO_HOUSHU",
                "AO_NOTE",    "AO_FUDOUSAN", "KS_SISAN", "ACCREG"};
    }
    static void SetAccInf() { AccInf.AO_YAGO = QStringLiteral("山田不動産"); }
    static void FillTables(TSampleDataWriter& w) { pcFudosanSampleTables(w); }
};

class FudosanExportTest : public KindExportTest<FudosanKind> {};

TEST_F(FudosanExportTest, DataNodeMatchesTheGoldenFile)
{
    expectDataNodeMatchesGolden("fudosan_data.xml");
}

TEST_F(FudosanExportTest, FailedLoadStopsTheExportWithoutAFile)
{
    // An expense line beyond the thirteen of the statement cannot be placed.
    const LineDef extra{20, "6100", 14, "はみ出し", "6199", 1, 0, {{3, 5000, 0}}};
    AddLine(db(), extra);
    for (bool callersTransaction : {false, true}) {
        SCOPED_TRACE(callersTransaction);
        MessageRecorder messages;
        if (callersTransaction)
            env.trDat->StartTransaction();
        QTemporaryDir out;
        const QString path = out.filePath(QStringLiteral("st14.xml"));
        auto doc = std::make_unique<TXmlSaveDoc>(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString());
        doc->fnXmlNewRootNode(QStringLiteral("REPORT"), QString());
        try {
            exporter()->SetDataNode(*doc);
            doc->pcXmlSaveToFile(path);
            ADD_FAILURE() << "the export went on";
        } catch (const EDataExportError& e) {
            EXPECT_EQ(e.ErrorCode(), kSyotokuzeiLoadErrorCode);
            EXPECT_TRUE(e.Message().startsWith(KessansyoSelectErrorMessage)) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QStringLiteral("6100"))) << e.Message().toStdString();
        }
        EXPECT_EQ(doc->fnXmlGetNode(nullptr, QStringLiteral("DATA")), nullptr);
        EXPECT_FALSE(QFileInfo::exists(path));
        if (callersTransaction) {
            EXPECT_TRUE(env.trDat->Active());
            env.trDat->Rollback();
        }
    }
    RemoveLine(db(), extra);
}

TEST_F(FudosanExportTest, ScheduleOfTheLoadedStatements)
{
    // Straight line, 1,000,000 with 600,000 left over 10 years: 100,000; and
    // a small-amount asset of the year at 70 % business use, in place of the
    // sample's register.
    db().Exec("DELETE FROM KS_SISAN");
    env.Asset(1, SyokyakuTeigaku, QStringLiteral("物置"), D(2020, 1, 1), 1000000, 10, 600000, 100000);
    db().Exec("UPDATE KS_SISAN SET MATUMISYOUKIN=500000 WHERE REC=1");
    db().Insert("KS_SISAN", {{"REC", 2}, {"KANRI", 500}, {"MEISYOU", "エアコン"}, {"GSHOUHOU", SyokyakuSyogaku},
                             {"SYUTODATE", D(2024, 6, 1)}, {"SYUTOKIN", Y(150000)}, {"JIGYOUWARIAI_NEW", Y(70)},
                             {"SURYO", 1.0}});
    TSyotokuZeiDataMake make;
    auto io = std::make_unique<TFudosanKessansyoIO>();
    io->SetTransaction(env.trDat.get());
    ASSERT_EQ(io->SelectRecord(0), 1);
    make.SetFudosanKessansyoIO(std::move(io));
    make.DataKUB2 = 2;
    auto doc = std::make_unique<TXmlSaveDoc>(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString());
    doc->fnXmlNewRootNode(QStringLiteral("REPORT"), QString());
    ASSERT_EQ(make.fnSyotokuzeiGenkaXmlDataNodeSakusei(*doc), 1);
    ASSERT_EQ(make.GenkaSyokyaku_VALUE.size(), 2u);
    const TST14_G_ITEM2& a = make.GenkaSyokyaku_VALUE[0];
    EXPECT_EQ(a.SISANMEI, QStringLiteral("物置"));
    EXPECT_EQ(a.SYUTOKUNENGETU_GENGO, QStringLiteral("令和"));
    EXPECT_EQ(a.SYUTOKUNENGETU_NEN, "2");
    EXPECT_EQ(a.SYUTOKUNENGETU_TUKI, "1");
    EXPECT_EQ(a.SYUTOKUKINGAKU, "1000000");
    EXPECT_EQ(a.KISYUTYOUBOKAKAKU, "600000");
    EXPECT_EQ(a.SYOUKYAKUHOUHOU, "2");
    EXPECT_EQ(a.TAIYOUNENSU, "10");
    EXPECT_EQ(a.FUTUUSYOUKYAKUHI, "100000");
    EXPECT_EQ(a.MISYOUKYAKUZANDAKA, "500000");
    const TST14_G_ITEM2& s = make.GenkaSyokyaku_VALUE[1];
    EXPECT_EQ(s.SISANMEI, QStringLiteral("少額減価償却資産"));
    EXPECT_EQ(s.SYUTOKUKINGAKU, "105000");
    EXPECT_EQ(s.HITUYOUKEIHISANNYUUGAKU, "105000");
    EXPECT_EQ(s.SYUTOKUNENGETU_NEN, "6");
}

TEST_F(FudosanExportTest, ContractMonthsKeptAsEraMonthsAcrossTheEraChange)
{
    // A third property whose contract start and end are kept only as era
    // year and month: the start is read in the newest era that does not put
    // it after the fiscal year's end, the end so that it does not fall
    // before the start, in the start's era first.
    const struct {
        int fiscalYear, yy1, mm1, yy2, mm2;
        const char* from;
        const char* to;
    } cases[] = {
        {2024, 30, 4, 0, 0, "201804", ""},  // 平成30年4月, not 令和30年 (2048)
        {2020, 28, 10, 0, 0, "201610", ""},
        {2019, 25, 6, 0, 0, "201306", ""},  // the year of the era change
        {2024, 6, 4, 0, 0, "202404", ""},   // a month of the fiscal year itself stays 令和
        {2024, 27, 4, 30, 3, "201504", "201803"},  // a three-year lease, 平成27-30年
        {2024, 7, 4, 9, 3, "199504", "199703"},
        {2019, 29, 4, 31, 3, "201704", "201903"},  // 平成31年3月, inside the fiscal year
        {2024, 5, 4, 7, 3, "202304", "202503"},    // an end ahead stays
        {2024, 30, 4, 2, 3, "201804", "202003"},   // 平成2年 would end before the start: 令和2年
        {2024, 5, 4, 3, 3, "202304", ""},          // before the start in every era: no date
        {2024, 0, 0, 7, 9, "", "202509"},          // no start: the era of the fiscal year's end
    };
    db().Exec("DELETE FROM KS_SISAN");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.fiscalYear) + ": " + c.from + " - " + c.to);
        AccInf.KISHU = AccInf.KISHU_A[0] = D(c.fiscalYear, 1, 1);
        AccInf.KIMATU = AccInf.KIMATU_A[0] = D(c.fiscalYear, 12, 31);
        db().Exec("DELETE FROM AO_FUDOUSAN WHERE REC=3");
        db().Insert("AO_FUDOUSAN", {{"REC", 3}, {"NUMBER", 3}, {"KUBUN", "貸家"}, {"SHOZAITI", "川崎市"},
                                    {"KAISI_YY", c.yy1}, {"KAISI_MM", c.mm1}, {"SHUURYOU_YY", c.yy2},
                                    {"SHUURYOU_MM", c.mm2}, {"NENGAKU", Y(600000)}});
        MessageRecorder messages;
        auto doc = std::make_unique<TXmlSaveDoc>(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString());
        doc->fnXmlNewRootNode(QStringLiteral("REPORT"), QString());
        exporter()->SetDataNode(*doc);
        EXPECT_EQ(messages.count(), 0);
        const Leaves b(*doc);
        const QString row = QStringLiteral("REPORT/DATA/FUDOUSANSYOTOKU/FUDOUSANSYUUNYUU/FUDOUSAN_UTIWAKE[3]/");
        EXPECT_EQ(b.at(row + "KEIYAKUKIKAN_FROM"), QString::fromLatin1(c.from));
        EXPECT_EQ(b.at(row + "KEIYAKUKIKAN_TO"), QString::fromLatin1(c.to));
    }
}

TEST_F(FudosanExportTest, ReadOnlyDataSetIsNotWrittenByTheExport)
{
    // The depreciation settings are missing from ACCREG; a data set marked
    // read-only computes with their defaults and keeps them missing.
    AccInf.Read_Only = 1;
    ASSERT_EQ(db().Count("ACCREG"), 0);
    db().Exec("DELETE FROM KS_SISAN");
    env.Asset(1, SyokyakuTeigaku, QStringLiteral("物置"), D(2020, 1, 1), 1000000, 10, 600000, 100000);
    MessageRecorder messages;
    auto doc = std::make_unique<TXmlSaveDoc>(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString());
    doc->fnXmlNewRootNode(QStringLiteral("REPORT"), QString());
    exporter()->SetDataNode(*doc);
    EXPECT_NE(doc->fnXmlGetNode(nullptr, QStringLiteral("DATA")), nullptr);

    TSyotokuZeiDataMake make;
    auto io = std::make_unique<TFudosanKessansyoIO>();
    io->SetTransaction(env.trDat.get());
    ASSERT_EQ(io->SelectRecord(0), 1);
    make.SetFudosanKessansyoIO(std::move(io));
    make.DataKUB2 = 2;
    ASSERT_EQ(make.fnSyotokuzeiGenkaXmlDataNodeSakusei(*doc), 1);
    ASSERT_EQ(make.GenkaSyokyaku_VALUE.size(), 1u);
    EXPECT_EQ(make.GenkaSyokyaku_VALUE[0].FUTUUSYOUKYAKUHI, "100000");
    EXPECT_EQ(messages.count(), 0);
    EXPECT_EQ(db().Count("ACCREG"), 0);

    // The same export on a writable data set inserts the two keys, as before.
    AccInf.Read_Only = 0;
    auto again = std::make_unique<TXmlSaveDoc>(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString());
    again->fnXmlNewRootNode(QStringLiteral("REPORT"), QString());
    exporter()->SetDataNode(*again);
    EXPECT_EQ(db().Count("ACCREG", QStringLiteral("WHERE AGROUP=:G"), {{"G", GenkaSyokyakuSetteiGroup}}), 2);
}

} // namespace
