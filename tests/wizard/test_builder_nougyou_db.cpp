// The income-tax export of an agricultural data set on the embedded engine:
// the whole DATA node against a golden file, and a failed statements load
// that stops the export.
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

#include "st14.h"

#include "../statements/test_fudousan_fixture.h"

#include "MessageRecorder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using namespace s2test;

QString goldenPath(const char* name)
{
    return QFileInfo(QString::fromUtf8(__FILE__)).dir().filePath(QStringLiteral("golden/") + QString::fromUtf8(name));
}

// Compares the document with its golden file; on a difference the bytes
// written are kept in the temporary folder for a look.
void expectGolden(const QByteArray& bytes, const char* name)
{
    QFile golden(goldenPath(name));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << golden.fileName().toStdString();
    const QByteArray expected = golden.readAll();
    if (bytes != expected) {
        const QString actual = QDir::temp().filePath(QString::fromUtf8(name) + QStringLiteral(".actual"));
        QFile out(actual);
        if (out.open(QIODevice::WriteOnly))
            out.write(bytes);
        ADD_FAILURE() << "DATA differs from " << name << "; written: " << actual.toStdString();
    }
}

const char* const Tables[] = {"AO_SINKOKU", "AO_KYUUYO",         "AO_RISI",           "AO_HOUSHU",
                              "AO_NOTE",    "AO_SYUNYU",         "AO_SYUNYU_ZASHUU",  "AO_NOUSANBUTUIGAI",
                              "AO_YATOININHI", "AO_KAJYU",       "AO_KAJYU_KEISAN",   "AO_TIDAI_CHINSHAKU",
                              "KS_SISAN",   "ACCREG"};

class NougyouExportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_db = std::make_unique<TempDatabase>(platform::DbKind::DataSet);
        FillLines(*s_db, {{1, "1100", 1, "現金", "1110", 1, 800000, {{2, 3000000, 0}, {10, 0, 1200000}}},
                          {2, "1100", 8, "農産物等", "1180", 1, 150000, {{16, 50000, 0}}},
                          {3, "1100", 15, "農機具等", "1150", 1, 2000000, {{16, 0, 300000}}},
                          {4, "2100", 1, "買掛金", "2110", 3, 100000, {{9, 0, 80000}}},
                          {5, "2100", 6, "未払税金", "2160", 3, 0, {{16, 0, 30000}}},
                          {6, "2100", 14, "貸倒引当金", "2141", 3, 10000, {}},
                          {7, "2100", 23, "元入金", "2310", 3, 2840000, {}},
                          {10, "4100", 1, "販売金額", "4110", 3, 0, {{2, 0, 3000000}}},
                          {11, "4100", 2, "家事消費・事業消費金額", "4120", 3, 0, {{16, 0, 50000}}},
                          {12, "4100", 3, "雑収入", "4130", 3, 0, {{8, 0, 100000}}},
                          {13, "5100", 1, "期首農産物", "5110", 1, 0, {{1, 150000, 0}}},
                          {14, "5300", 1, "期末農産物", "5310", 2, 0, {{16, 0, 200000}}},
                          {15, "6100", 1, "租税公課", "6110", 1, 0, {{5, 120000, 0}}},
                          {16, "6100", 4, "肥料費", "6140", 1, 0, {{4, 250000, 0}}},
                          {17, "6100", 13, "減価償却費", "6193", 1, 0, {{16, 300000, 0}}},
                          {18, "6100", 15, "雇人費", "6195", 1, 0, {{9, 85000, 0}}},
                          {19, "6100", 19, "出荷資材費", "6199", 1, 0, {{7, 40000, 0}}},
                          {98, "7200", 1, "専従者給与", "7210", 1, 0, {{13, 600000, 0}}}});
    }
    static void TearDownTestSuite() { s_db.reset(); }

    NougyouExportTest() : env(s_db.get(), {std::begin(Tables), std::end(Tables)})
    {
        AccInf.SHOUGOU = QStringLiteral("山田農園");
        AccInf.AO_YAGO = QStringLiteral("やまだ農園");
        TempDatabase& d = db();
        d.Insert("AO_SINKOKU", {{"REC", 1}, {"TEGAKI", 0}, {"GYOUSHUKUBUN", 0}, {"HASUU", 1}, {"KURIIRE1", Y(1000)},
                                {"KURIIRE2", Y(200000)}, {"KURIIRE4", Y(11000)}, {"KOUJOKUBUN", 0},
                                {"KOUJO6", Y(0)}, {"FUSAIRISI", Y(80000)}});
        d.Insert("AO_SYUNYU", {{"REC", 1}, {"ITEM", "TAHATA"}, {"KUBUN1", "米"}, {"KUBUN2", "コシヒカリ"},
                               {"MENSEKI", Currency::fromRaw(125000)}, {"SYUUKAKURYO", Currency::fromRaw(60005000)},
                               {"KISHU_SURYO", Y(500)}, {"KISHU_KINGAKU", Y(150000)}, {"HANBAIGAKU", Y(2400000)},
                               {"KAJISYOHIGAKU", Y(50000)}, {"KIMATU_SURYO", Y(600)},
                               {"KIMATU_KINGAKU", Y(200000)}});
        d.Insert("AO_SYUNYU", {{"REC", 101}, {"ITEM", "KAJYU"}, {"KUBUN1", "みかん"}, {"MENSEKI", Y(3)},
                               {"HANBAIGAKU", Y(400000)}});
        d.Insert("AO_SYUNYU", {{"REC", 401}, {"ITEM", "TIKUSAN"}, {"KUBUN1", "鶏卵"}, {"HANBAIGAKU", Y(200000)}});
        d.Insert("AO_SYUNYU_ZASHUU", {{"REC", 1}, {"KUBUN", "補助金"}, {"KINGAKU", Y(100000)}});
        d.Insert("AO_NOUSANBUTUIGAI", {{"REC", 201}, {"ITEM", "SYUBYOU"}, {"KUBUN", "種もみ"},
                                       {"KISHU_SURYO", Y(30)}, {"KISHU_TANI", "kg"}, {"KISHU_KINGAKU", Y(9000)},
                                       {"KIMATU_SURYO", Y(25)}, {"KIMATU_TANI", "kg"}, {"KIMATU_KINGAKU", Y(7500)}});
        d.Insert("AO_YATOININHI", {{"REC", 1}, {"SIMEI", "田中 一郎"}, {"NISUU", 20}, {"SIKYU_GENKIN", Y(60000)},
                                   {"SIKYU_GENBUTU", Y(5000)}});
        d.Insert("AO_YATOININHI", {{"REC", 4}, {"SIMEI", "2"}, {"NISUU", 10}, {"SIKYU_GENKIN", Y(20000)}});
        d.Insert("AO_KYUUYO", {{"REC", 101}, {"NUMBER", 1}, {"SENJYU", 1}, {"SIMEI", "山田 花子"},
                               {"TUZUKIGARA", "妻"}, {"NENREI", 55}, {"TUKISUU", 12}, {"KYUUYO", Y(600000)}});
        d.Insert("AO_KAJYU", {{"REC", 1}, {"MEISHOU1", "みかん"}, {"MEISHOU2", "温州"}, {"SYUTOKUHIZUKE_YY", "R03"},
                              {"SYUTOKUHIZUKE_MM", "4"}, {"SYUTOKUHIZUKE_DD", "1"}, {"ZENNENKURIKOSIGAKU", Y(100000)},
                              {"IKUSEI_SYUBYOUHI", Y(20000)}, {"IKUSEI_HIRYOUHI", Y(10000)},
                              {"IKUSEI_SYUNYUGAKU", Y(5000)}});
        d.Insert("AO_KAJYU", {{"REC", 2}, {"MEISHOU1", "子牛"}, {"SYUTOKUHIZUKE_YY", "H30"},
                              {"SYUTOKUHIZUKE_MM", "3"}, {"SYUTOKUHIZUKE_DD", ""}, {"SYUTOKUGAKU", Y(300000)}});
        d.Insert("AO_KAJYU_KEISAN", {{"REC", 1}, {"KEISANHOUHOU", "実額による"}});
        d.Insert("AO_TIDAI_CHINSHAKU", {{"REC", 1}, {"JYUSHO1", "千葉県香取市"}, {"JYUSHO2", "地主 佐々木"},
                                        {"KOSAKURYO", "小作料"}, {"MENSEKI", Currency::fromRaw(105000)},
                                        {"SHIHARAIGAKU", Y(30000)}});
        d.Insert("AO_RISI", {{"REC", 1}, {"SIHARAISAKI1", "香取市"}, {"SIHARAISAKI2", "農業協同組合"},
                             {"KIMATU", Y(1000000)}, {"RISI", Y(20000)}, {"KEIHI", Y(20000)}});
        d.Insert("AO_HOUSHU", {{"REC", 1}, {"SIHARAISAKI1", "成田市"}, {"SIHARAISAKI2", "税理士 高橋"},
                               {"HOUSHU", Y(55000)}, {"KEIHI", Y(55000)}, {"GENSEN", Y(5615)}});
        d.Insert("AO_NOTE", {{"REC", 1}, {"NOTE", QString(60, u'農')}});
        d.Insert("AO_NOTE", {{"REC", 11}, {"NOTE", "not exported"}});
    }

    TempDatabase& db() { return *s_db; }
    std::unique_ptr<TSyotokuzeiDataExport> exporter()
    {
        auto e = std::make_unique<TSyotokuzeiDataExport>(QString(), QString(), 1);
        e->DataKUB2 = 4;
        e->SYOTOKUSYURUI = 4;
        e->TaxUH = 0;
        e->UtiwakeOutFlg = true;
        return e;
    }

    static std::unique_ptr<TempDatabase> s_db;
    StatementDb env;
};
std::unique_ptr<TempDatabase> NougyouExportTest::s_db;

TEST_F(NougyouExportTest, DataNodeMatchesTheGoldenFile)
{
    MessageRecorder messages;
    auto doc = std::make_unique<TXmlSaveDoc>(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString());
    doc->fnXmlNewRootNode(QStringLiteral("REPORT"), QString());
    exporter()->SetDataNode(*doc);
    EXPECT_EQ(messages.count(), 0);
    EXPECT_FALSE(env.trDat->Active());
    expectGolden(doc->fnXmlSaveToBytes(), "nougyou_data.xml");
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

} // namespace
