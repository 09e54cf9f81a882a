// The income-tax export of an agricultural data set on the embedded engine:
// the whole DATA node against a golden file, a statement kept by hand, and a
// failed statements load that stops the export.
//
// The data set (fiscal year 2024, statement line: account, side, opening,
// movements):
//   1100/1  現金 1110          1    800,000  +3,000,000 (p2)  -1,200,000 (p10) -> 2,600,000
//   1100/8  農産物等 1180      1    150,000  +50,000 (p16)                      ->   200,000
//   1100/15 農機具等 1150      1  2,000,000  -300,000 (p16)                     -> 1,700,000
//   2100/1  買掛金 2110        3    100,000  +80,000 (p9)                       ->   180,000
//   2100/6  未払税金 2160      3          0  +30,000 (p16)                      ->    30,000
//   2100/14 貸倒引当金 2141    3     10,000
//   2100/23 元入金 2310        3  2,840,000
//   4100/1 販売金額 3,000,000; 4100/2 家事消費 50,000; 4100/3 雑収入 100,000  PL 4 = 3,150,000
//   5100/1 期首農産物 150,000 (PL 5); 5300/1 期末農産物 200,000 (PL 6)        PL 7 = 3,200,000
//   6100/1 租税公課 120,000 (PL 8); 6100/4 肥料費 250,000 (PL 11); 6100/13 減価償却費
//   300,000 (PL 20); 6100/15 雇人費 85,000 (PL 22); 6100/19 出荷資材費 40,000 (PL 26)
//                                                                PL 31 = 795,000, PL 36 = 2,405,000
//   7200/1 専従者給与 600,000 (PL 41)                            PL 46 = 1,805,000 (the income
//           before the deduction, closing of liability row 24)

#include "test_builder_export.h"
#include "test_builder_leaves.h"

namespace {

using namespace s2test;
using namespace buildertest;

struct NougyouKind {
    static constexpr int32_t DataKUB2 = 4;
    static constexpr int32_t SyotokuSyurui = 4;
    static const TSampleBook& Lines() { return fnNougyouSampleBook(); }
    static std::vector<const char*> Tables()
    {
        return {"AO_SINKOKU",    "AO_KYUUYO", "AO_RISI",         "AO_HOUSHU",          "AO_NOTE",
                "AO_SYUNYU",     "AO_SYUNYU_ZASHUU", "AO_NOUSANBUTUIGAI", "AO_YATOININHI", "AO_KAJYU",
                "AO_KAJYU_KEISAN", "AO_TIDAI_CHINSHAKU", "KS_SISAN", "ACCREG"};
    }
    static void SetAccInf()
    {
        AccInf.SHOUGOU = QStringLiteral("山田農園");
        AccInf.AO_YAGO = QStringLiteral("やまだ農園");
    }
    static void FillTables(TSampleDataWriter& w) { pcNougyouSampleTables(w); }
};

class NougyouExportTest : public KindExportTest<NougyouKind> {};

TEST_F(NougyouExportTest, DataNodeMatchesTheGoldenFile)
{
    expectDataNodeMatchesGolden("nougyou_data.xml");
}

TEST_F(NougyouExportTest, FailedLoadStopsTheExportWithoutAFile)
{
    // The statement has six rows for paddy and field crops: a seventh cannot be placed.
    for (int rec = 2; rec <= 7; ++rec)
        db().Insert("AO_SYUNYU", {{"REC", rec}, {"ITEM", "TAHATA"}, {"KUBUN1", QStringLiteral("row %1").arg(rec)}});
    MessageRecorder messages;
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
        EXPECT_EQ(e.Context(), SyotokuzeiDataNodeContext);
    }
    EXPECT_EQ(doc->fnXmlGetNode(nullptr, QStringLiteral("DATA")), nullptr);
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(NougyouExportTest, HandKeptStatementExportsItsOwnAmounts)
{
    // A statement kept by hand: the lines take their amounts from EXTERKS (a
    // line left at 0 by hand writes nothing, whatever the books say), keep
    // the books' titles, and the totals are computed from the hand amounts:
    //   PL 4 = 3,100,000; PL 7 = 4 - 150,000 + 180,000 = 3,130,000;
    //   PL 35 = 120,000 + 40,000; PL 36 = 2,970,000; PL 46 = 36 - 600,000.
    db().Exec("UPDATE AO_SINKOKU SET TEGAKI=1");
    const struct {
        int rec;
        int64_t kishu, kimatu;
    } hand[] = {{1, 800000, 1000000}, {7, 2940000, 2940000}, {10, 0, 3100000}, {13, 0, 150000},
                {14, 0, 180000},      {15, 0, 120000},        {19, 0, 40000},   {98, 0, 600000}};
    for (const auto& h : hand)
        db().Exec("UPDATE EXTERKS SET AO_KISHUZAN=:A, AO_KIMATUZAN=:B WHERE REC=:R",
                  {{"A", Y(h.kishu)}, {"B", Y(h.kimatu)}, {"R", h.rec}});
    MessageRecorder messages;
    auto doc = std::make_unique<TXmlSaveDoc>(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString());
    doc->fnXmlNewRootNode(QStringLiteral("REPORT"), QString());
    exporter()->SetDataNode(*doc);
    EXPECT_EQ(messages.count(), 0);
    const Leaves b(*doc);
    const QString pl = QStringLiteral("REPORT/DATA/NOUGYOUSYOTOKU/SONEKIKEISANSYO/");
    const QString bs = QStringLiteral("REPORT/DATA/NOUGYOUSYOTOKU/TAISYAKUTAISYOUHYO/");
    EXPECT_EQ(b.at(pl + "HANBAIKINGAKU"), "3100000");
    EXPECT_EQ(b.at(pl + "KAJISYOUHI_JIGYOUSYOUHIKINGAKU"), "");
    EXPECT_EQ(b.at(pl + "NOUSANBUTUNOTANAOROSIDAKA_KISYU"), "150000");
    EXPECT_EQ(b.at(pl + "NOUSANBUTUNOTANAOROSIDAKA_KIMATU"), "180000");
    EXPECT_EQ(b.at(pl + "SOZEIKOUKA"), "120000");
    EXPECT_EQ(b.at(pl + "GENKASHOUKYAKUHI"), "");
    EXPECT_EQ(b.at(pl + "KEIHI_YOBI1"), "40000");
    EXPECT_EQ(b.at(pl + "KEIHI_YOBI1_KAMOKU"), QStringLiteral("出荷資材費"));
    EXPECT_EQ(b.at(pl + "SENJYUUSYAKYUUYO"), "600000");
    EXPECT_EQ(b.at(bs + "GENKIN_KISYU"), "800000");
    EXPECT_EQ(b.at(bs + "GENKIN_KIMATU"), "1000000");
    EXPECT_EQ(b.at(bs + "NOUKIGUTO_KIMATU"), "");
    EXPECT_EQ(b.at(bs + "MOTOIREKIN_KIMATU"), "2940000");
    EXPECT_EQ(b.at(bs + "KOUJYOMAESYOTOKUKINNGAKU_KIMATU"), "2370000");
}

TEST_F(NougyouExportTest, StoredTotalRowsAreWarnedAboutAndKeepNoLabel)
{
    // The sample's miscellaneous income (補助金 100,000) with two more detail
    // rows and a fourth row, and its growing costs with a row 3: both are the
    // totals of their breakdowns, computed again, and the export warns that
    // their stored amounts were not used.
    db().Insert("AO_SYUNYU_ZASHUU", {{"REC", 2}, {"KUBUN", "作業受託"}, {"KINGAKU", Y(1000)}});
    db().Insert("AO_SYUNYU_ZASHUU", {{"REC", 3}, {"KUBUN", "奨励金"}, {"KINGAKU", Y(2000)}});
    db().Insert("AO_SYUNYU_ZASHUU", {{"REC", 4}, {"KUBUN", "共済金"}, {"KINGAKU", Y(123456)}});
    db().Insert("AO_KAJYU", {{"REC", 3}, {"MEISHOU1", "梨"}, {"SYUTOKUHIZUKE_YY", "R04"},
                             {"ZENNENKURIKOSIGAKU", Y(777777)}});
    MessageRecorder messages;
    auto doc = std::make_unique<TXmlSaveDoc>(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString());
    doc->fnXmlNewRootNode(QStringLiteral("REPORT"), QString());
    exporter()->SetDataNode(*doc);
    EXPECT_NE(doc->fnXmlGetNode(nullptr, QStringLiteral("DATA")), nullptr);
    ASSERT_EQ(messages.count(), 2);
    EXPECT_EQ(messages.messages()[0].DlgType, mtWarning);
    EXPECT_TRUE(messages.messages()[0].Text.contains(QStringLiteral("雑収入の内訳の合計行（4行目）「共済金」")));
    EXPECT_TRUE(messages.messages()[1].Text.contains(QStringLiteral("果樹・牛馬等の育成費用の合計行（番号3）「梨」")));
    const Leaves b(*doc);
    const QString zatu = QStringLiteral("REPORT/DATA/NOUGYOUSYOTOKU/SYUUNYUUKINGAKU/ZATU_UTIWAKE[3]/");
    EXPECT_EQ(b.at(zatu + "KUBUN"), QStringLiteral("奨励金"));
    EXPECT_EQ(b.at(zatu + "KINGAKU"), "2000");

    TNougyouKessansyoIO io;
    io.SetTransaction(env.trDat.get());
    ASSERT_EQ(io.SelectRecord(0), 1);
    const TNougyouKessansyoRec& r = io.KessansyoRec();
    EXPECT_EQ(r.Syunyu_Zassyu[4].Kingaku, Y(103000));
    EXPECT_TRUE(r.Syunyu_Zassyu[4].Kubun.isEmpty());
    EXPECT_EQ(r.Kajyu[3].ZennenKurikosigaku, Y(100000));
    EXPECT_TRUE(r.Kajyu[3].Meishou1.isEmpty());
    EXPECT_TRUE(r.Kajyu[3].SyutokuHizuke_YY.isEmpty());
    ASSERT_EQ(io.Warnings().size(), 2u);
    EXPECT_TRUE(io.Warnings()[0].Detail.contains(QStringLiteral("123456"))) << io.Warnings()[0].Detail.toStdString();
    EXPECT_TRUE(io.Warnings()[1].Detail.contains(QStringLiteral("777777"))) << io.Warnings()[1].Detail.toStdString();
}

} // namespace
