// The income-tax export on a real embedded data set: the whole DATA node of a
// small general-business data set against a golden file, and a failed
// statements load that must stop the export.

#include "st14.h"

#include "uAccBalance.h"
#include "uAccDateCmp.h"
#include "uAccDbLink.h"
#include "uAccRecord.h"

#include "IBDatabase.h"
#include "MessageRecorder.h"
#include "TempDatabase.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

namespace {

using nvtest::TempDatabase;

Currency Y(int64_t yen) { return Currency::fromInt(yen); }
TDateTime D(int y, int m, int d) { return TDateTime::encodeDate(y, m, d); }

QString goldenPath(const char* name)
{
    return QFileInfo(QString::fromUtf8(__FILE__)).dir().filePath(QStringLiteral("golden/") + QString::fromUtf8(name));
}

class BuilderDbTest : public ::testing::Test {
protected:
    BuilderDbTest()
    {
        savedAccInf = AccInf;
        savedSys = SystemDef;
        SystemDef.LOG = logDir.path();
        SystemDef.ROOT = logDir.path();
        SystemDef.KessansyoTegataSosai = 0;
        SystemDef.KingakuPlus = 0;
        AccInf = TACCINF{};
        AccInf.DATATYPE = 2;
        AccInf.CODETYPE = 1;
        AccInf.KAISINO = 1;
        AccInf.SIME = 99;
        AccInf.KISHU = D(2024, 1, 1);
        AccInf.KIMATU = D(2024, 12, 31);
        AccInf.KISHU_A[0] = AccInf.KISHU;
        AccInf.KIMATU_A[0] = AccInf.KIMATU;
        AccInf.SHOUGOU = QStringLiteral("山田商店");
        AccInf.AO_KANYU = QStringLiteral("青色申告会");
        AccInf.SEIZOGENKA_USE = 0;
        SetGengoTable();
        pcKGroupTable_Init(false);
        db = std::make_unique<TempDatabase>(platform::DbKind::DataSet);
        fill();
        trDat = std::make_unique<TIBTransaction>(&db->Database());
        trDat->Params = QStringList{"read_committed", "rec_version", "nowait"};
        trSS = std::make_unique<TIBTransaction>(&db->Database());
        trSS->Params = QStringList{"concurrency", "nowait"};
        link = std::make_unique<TAccDbLinkScope>(
            TAccDbLink{nullptr, nullptr, &db->Database(), trDat.get(), trSS.get()});
    }
    ~BuilderDbTest() override
    {
        link.reset();
        if (trDat->Active())
            trDat->Rollback();
        trSS.reset();
        trDat.reset();
        AccInf = savedAccInf;
        SystemDef = savedSys;
    }

    // A statement line with one account on it, its opening balance and its
    // movements by period number (debit, credit).
    struct Move {
        int mnum;
        int64_t kar, kas;
    };
    void line(int rec, const char* group, int sub, const char* name, const char* kcode, int dac, int64_t opening,
              std::initializer_list<Move> moves)
    {
        db->Insert("EXTERKS", {{"REC", rec}, {"KGROUP", group}, {"SUBREC", sub}, {"KNAME1", name}});
        db->Insert("KAMOKUMST", {{"KCODE", kcode}, {"USERCODE", kcode}, {"GROUPM1", ""}, {"GROUPM2", ""},
                                 {"KNAME", name}, {"DAC", dac}, {"USE", 1}, {"EXT1_KS", rec}});
        db->Insert("HOJOMST", {{"KCODE", kcode}, {"HCODE", " "}, {"HNAME", ""}});
        db->Insert("KAMOKU_SZ", {{"SCODE", ""}, {"BCODE", ""}, {"KCODE", kcode}, {"HCODE", " "},
                                 {"KISHU_KOMI", Y(opening)}, {"KISHU_NUKI", Y(opening)}});
        for (const Move& m : moves)
            db->Insert("KAMOKU_MS", {{"SCODE", ""}, {"BCODE", ""}, {"KCODE", kcode}, {"HCODE", " "},
                                     {"MNUM", m.mnum}, {"KAR_NUK", Y(m.kar)}, {"KAS_NUK", Y(m.kas)}});
    }

    void fill()
    {
        db->Insert("SISETUMST", {{"SCODE", ""}, {"SNAME", "本社"}});
        db->Insert("BUMONMST", {{"BCODE", ""}});
        // Balance sheet.
        line(1, "1100", 1, "現金", "1110", 1, 500000, {{1, 1200000, 0}, {6, 0, 850000}, {16, 0, 30000}});
        line(2, "1100", 6, "売掛金", "1160", 1, 200000, {{3, 150000, 0}, {9, 0, 100000}});
        line(3, "1100", 15, "工具器具備品", "1150", 1, 300000, {{16, 0, 60000}});
        line(4, "1100", 17, "ソフトウェア　資産（無形）予備科目", "1170", 1, 0, {{5, 80000, 0}});
        line(5, "2100", 2, "買掛金", "2120", 3, 120000, {{2, 0, 80000}, {10, 40000, 0}});
        line(6, "2100", 7, "未払消費税", "2170", 3, 0, {{16, 0, 45500}});
        line(7, "2100", 23, "元入金", "2310", 3, 880000, {});
        // Profit and loss.
        line(10, "4100", 1, "売上(収入)金額", "4110", 3, 0, {{1, 0, 1000000}, {3, 0, 150000}, {7, 0, 200000}});
        line(11, "4100", 2, "家事消費", "4120", 3, 0, {{5, 0, 12000}});
        line(12, "5100", 1, "期首商品棚卸高", "5110", 1, 0, {{1, 50000, 0}});
        line(13, "5200", 1, "仕入金額", "5210", 1, 0, {{2, 80000, 0}});
        line(14, "5300", 1, "期末商品棚卸高", "5310", 2, 0, {{16, 0, 40000}});
        line(15, "6100", 1, "租税公課", "6110", 1, 0, {{6, 45500, 0}});
        line(16, "6100", 11, "減価償却費", "6180", 1, 0, {{16, 60000, 0}});
        line(17, "6100", 18, "消耗品費　（事務用品・備品）", "6191", 1, 0, {{9, 12345, 0}});
        line(18, "6100", 24, "雑費", "6190", 1, 0, {{7, 1000, 0}});

        // The statement tables.
        db->Insert("AO_SINKOKU", {{"REC", 1}, {"TEGAKI", 0}, {"GYOUSHUKUBUN", 0}, {"KURIIRE1", Y(5000)},
                                  {"KURIIRE2", Y(250000)}, {"KURIIRE4", Y(13750)}, {"HASUU", 1}, {"KOUJOKUBUN", 2},
                                  {"KOUJO6", Y(0)}, {"K8_KISAI", 1}});
        db->Insert("AO_KYUUYO", {{"REC", 1}, {"NUMBER", 1}, {"SENJYU", 0}, {"SIMEI", "佐藤 花子"}, {"NENREI", 34},
                                 {"TUKISUU", 12}, {"KYUUYO", Y(1800000)}, {"SHOUYO", Y(200000)},
                                 {"GENSEN", Y(35000)}});
        db->Insert("AO_KYUUYO", {{"REC", 101}, {"NUMBER", 1}, {"SENJYU", 1}, {"SIMEI", "山田 良子"},
                                 {"TUZUKIGARA", "妻"}, {"NENREI", 52}, {"TUKISUU", 10}, {"KYUUYO", Y(960000)}});
        db->Insert("AO_RISI", {{"REC", 1}, {"SIHARAISAKI1", "東京都千代田区"}, {"SIHARAISAKI2", "第一銀行"},
                               {"KIMATU", Y(2000000)}, {"RISI", Y(36000)}, {"KEIHI", Y(36000)}});
        db->Insert("AO_TIDAI", {{"REC", 1}, {"SIHARAISAKI1", "横浜市"}, {"SIHARAISAKI2", "大家 一郎"},
                                {"BUKKEN1", "店舗"}, {"BUKKEN2", "1階"}, {"KENRI", Y(0)}, {"KOUSIN", Y(50000)},
                                {"TINRYOU", Y(1200000)}, {"KEIHI", Y(1200000)}});
        db->Insert("AO_HOUSHU", {{"REC", 2}, {"SIHARAISAKI1", "川崎市"}, {"SIHARAISAKI2", "税理士 鈴木"},
                                 {"HOUSHU", Y(165000)}, {"KEIHI", Y(165000)}, {"GENSEN", Y(16842)}});
        db->Insert("AO_NOTE", {{"REC", 1}, {"NOTE", "  店舗を改装しました。  "}});
        db->Insert("AO_NOTE", {{"REC", 3},
                               {"NOTE", "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十超過分"}});
        db->Insert("AO_URIAGESIIREKINGAKU", {{"FRECKBN", 1}, {"FROWNO", 1}, {"FTORIHIKISAKIMEI", "株式会社A&B"},
                                             {"FSYOZAICHI", "東京都港区"}, {"FTOROKUBANGO", "T1234567890123"},
                                             {"FKINGAKU", Y(600000)}});
        db->Insert("AO_URIAGESIIREKINGAKU", {{"FRECKBN", 2}, {"FROWNO", 1}, {"FTORIHIKISAKIMEI", "<卸>商事"},
                                             {"FKINGAKU", Y(50000)}});
        // The reduced-rate part comes from the journal.
        db->Insert("SIWAKE", {{"REC", 1}, {"SWKREC", 1}, {"KCODE", "4110"}, {"TAISHAKU", 2}, {"NUK", Y(100000)},
                              {"ZEI", Y(8000)}, {"OLDRATE", 4}, {"DELFLG", 0}});
        db->Insert("SIWAKE", {{"REC", 2}, {"SWKREC", 2}, {"KCODE", "5210"}, {"TAISHAKU", 1}, {"NUK", Y(20000)},
                              {"ZEI", Y(1600)}, {"OLDRATE", 4}, {"DELFLG", 0}});
        // Fixed assets of several regimes (the schedule itself is not part of DATA).
        asset(1, SyokyakuTeigaku, "陳列棚", D(2005, 4, 1), 500000, 10, 25000);
        asset(2, SyokyakuTeiritu, "レジスター", D(2010, 6, 1), 400000, 5, 20000);
        asset(3, SyokyakuTeiritu, "パソコン", D(2020, 7, 1), 300000, 4, 84375);
        asset(4, SyokyakuSyogaku, "プリンタ", D(2024, 3, 10), 150000, 0, 0);
    }
    void asset(int rec, int method, const char* name, TDateTime acquired, int64_t cost, int life, int64_t book)
    {
        db->Insert("KS_SISAN", {{"REC", rec}, {"KANRI", rec}, {"MEISYOU", name}, {"GSHOUHOU", method},
                                {"SYUTODATE", acquired}, {"SYUTOKIN", Y(cost)}, {"KISYUMISYOUKIN", Y(book)},
                                {"TAIYOUYY", life}, {"SURYO", 1.0}});
    }

    std::unique_ptr<TSyotokuzeiDataExport> exporter(const QString& path)
    {
        auto e = std::make_unique<TSyotokuzeiDataExport>(QString(), path, 1);
        e->DataKUB2 = 1;
        e->SYOTOKUSYURUI = 1;
        e->TaxUH = 0;
        e->UtiwakeOutFlg = true;
        return e;
    }

    std::unique_ptr<TempDatabase> db;
    QTemporaryDir logDir;
    TACCINF savedAccInf;
    TSystemDef savedSys;
    std::unique_ptr<TIBTransaction> trDat, trSS;
    std::unique_ptr<TAccDbLinkScope> link;
};

TEST_F(BuilderDbTest, DataNodeOfAGeneralBusinessDataSetMatchesTheGoldenFile)
{
    MessageRecorder messages;
    auto e = exporter(QString());
    TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString());
    doc.fnXmlNewRootNode(QStringLiteral("REPORT"), QString());
    e->SetDataNode(doc);
    const QByteArray bytes = doc.fnXmlSaveToBytes();
    EXPECT_EQ(messages.count(), 0);
    EXPECT_FALSE(trDat->Active());

    QFile golden(goldenPath("ippan_data.xml"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << golden.fileName().toStdString();
    const QByteArray expected = golden.readAll();
    EXPECT_EQ(bytes, expected) << bytes.toStdString();

    // Other income writes the same content under its own element.
    e->SYOTOKUSYURUI = 2;
    TXmlSaveDoc other(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString());
    other.fnXmlNewRootNode(QStringLiteral("REPORT"), QString());
    e->SetDataNode(other);
    QByteArray renamed = expected;
    renamed.replace("EIGYOUSYOTOKU>", "SONOTASYOTOKU>");
    EXPECT_EQ(other.fnXmlSaveToBytes(), renamed);
}

TEST_F(BuilderDbTest, FailedStatementsLoadFailsTheExportWhateverTheTransaction)
{
    // The form has two interest payees: a third cannot be placed, so the load fails.
    db->Insert("AO_RISI", {{"REC", 3}, {"RISI", Y(1)}});
    for (bool callersTransaction : {false, true}) {
        SCOPED_TRACE(callersTransaction);
        MessageRecorder messages;
        if (callersTransaction)
            trDat->StartTransaction();
        QTemporaryDir out;
        const QString path = out.filePath(QStringLiteral("st14.xml"));
        auto e = exporter(path);
        TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString());
        doc.fnXmlNewRootNode(QStringLiteral("REPORT"), QString());
        try {
            e->SetDataNode(doc);
            doc.pcXmlSaveToFile(path);
            ADD_FAILURE() << "the export went on";
        } catch (const EDataExportError& err) {
            EXPECT_EQ(err.ErrorCode(), kSyotokuzeiLoadErrorCode);
            EXPECT_NE(err.ErrorCode(), 6);
            EXPECT_NE(err.ErrorCode(), 16);
            EXPECT_TRUE(err.Message().startsWith(KessansyoSelectErrorMessage)) << err.Message().toStdString();
            EXPECT_EQ(err.Context(), SyotokuzeiDataNodeContext);
        }
        EXPECT_EQ(doc.fnXmlGetNode(nullptr, QStringLiteral("DATA")), nullptr);
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_EQ(QDir(out.path()).entryList(QDir::Files).size(), 0);
        if (callersTransaction) {
            EXPECT_TRUE(trDat->Active());  // the caller's transaction is left to the caller
            trDat->Rollback();
        }
    }
}

TEST_F(BuilderDbTest, CodeTypeWithoutReaderOrKindMismatchStopsTheExport)
{
    struct Case {
        int32_t dataKub2, kind, code;
    } cases[] = {{3, 1, 0}, {0, 1, kSyotokuzeiKindErrorCode}, {1, 3, kSyotokuzeiKindErrorCode},
                 {1, 7, kSyotokuzeiKindErrorCode}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataKub2 * 10 + c.kind);
        MessageRecorder messages;
        auto e = exporter(QString());
        e->DataKUB2 = c.dataKub2;
        e->SYOTOKUSYURUI = c.kind;
        TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString());
        doc.fnXmlNewRootNode(QStringLiteral("REPORT"), QString());
        if (c.code == 0) {
            // Code type 3 is read with the general-business reader.
            e->SetDataNode(doc);
            EXPECT_NE(doc.fnXmlGetNode(doc.fnXmlGetNode(nullptr, QStringLiteral("DATA")),
                                       QStringLiteral("EIGYOUSYOTOKU")),
                      nullptr);
        } else {
            try {
                e->SetDataNode(doc);
                ADD_FAILURE() << "built";
            } catch (const EDataExportError& err) {
                EXPECT_EQ(err.ErrorCode(), c.code);
            }
            EXPECT_EQ(doc.fnXmlGetNode(nullptr, QStringLiteral("DATA")), nullptr);
        }
    }
}

} // namespace
