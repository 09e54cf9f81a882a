// The income-tax export on a real embedded data set: the whole DATA node of a
// small general-business data set against a golden file, the tax basis of
// its reduced-rate part, and a failed statements load that must stop the
// export.

#include "wizard/st14.h"

#include "SampleOfficeData.h"
#include "test_builder_leaves.h"
#include "test_statement_identities.h"

#include "balance/core/uAccBalance.h"
#include "common/uAccDateCmp.h"
#include "common/uAccDbLink.h"
#include "common/uAccRecord.h"

#include "MessageRecorder.h"
#include "platform/db/IBDatabase.h"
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

// The folder comes from the NV_WIZARD_TESTS_DIR macro, which must expand to a string literal
// because QStringLiteral works only on literals.
QString goldenPath(const char* name)
{
    return QDir(QStringLiteral(NV_WIZARD_TESTS_DIR)).filePath(QStringLiteral("golden/") + QString::fromUtf8(name));
}

// Every test gets its own database, filled in the constructor, so a row that one test inserts
// cannot change what another test exports. The settings in AccInf and SystemDef are global, so
// they are saved and put back around each test.
class BuilderDbTest : public ::testing::Test {
protected:
    BuilderDbTest()
    {
        // Both copies must be taken before the first assignment below, since the destructor
        // restores from them.
        savedAccInf = AccInf;
        savedSys = SystemDef;
        SystemDef.LOG = logDir.path();
        SystemDef.ROOT = logDir.path();
        SystemDef.KessansyoTegataSosai = 0;
        SystemDef.KingakuPlus = 0;
        // Starting from an empty structure keeps fields that are not set below from carrying over
        // values of an earlier test.
        AccInf = TACCINF{};
        AccInf.DATATYPE = 2;
        AccInf.CODETYPE = 1;
        AccInf.KAISINO = 1;
        AccInf.SIME = 99;
        AccInf.KISHU = D(2024, 1, 1);
        AccInf.KIMATU = D(2024, 12, 31);
        // The fiscal year is held twice, as KISHU/KIMATU and as entry 0 of the two arrays, so a
        // changed date must be changed in both.
        AccInf.KISHU_A[0] = AccInf.KISHU;
        AccInf.KIMATU_A[0] = AccInf.KIMATU;
        AccInf.SHOUGOU = QStringLiteral("山田商店");
        AccInf.AO_KANYU = QStringLiteral("青色申告会");
        AccInf.SEIZOGENKA_USE = 0;
        SetGengoTable();
        pcKGroupTable_Init(false);
        db = std::make_unique<TempDatabase>(platform::DbKind::DataSet);
        // The rows are committed before either transaction below is created, so both can see them
        // whenever they start.
        fill();
        trDat = std::make_unique<TIBTransaction>(&db->Database());
        // With read_committed this transaction sees rows that others commit after it has started,
        // and nowait makes a lock conflict fail at once instead of hanging the test.
        trDat->Params = QStringList{"read_committed", "rec_version", "nowait"};
        trSS = std::make_unique<TIBTransaction>(&db->Database());
        // Concurrency is snapshot isolation: once started, this transaction keeps seeing the data
        // as it was at its start.
        trSS->Params = QStringList{"concurrency", "nowait"};
        link = std::make_unique<TAccDbLinkScope>(
            TAccDbLink{nullptr, nullptr, &db->Database(), trDat.get(), trSS.get()});
    }
    ~BuilderDbTest() override
    {
        // The link was given raw pointers to the database and both transactions, so it goes first,
        // then the transactions, and the database last, when the members are destroyed.
        link.reset();
        // A test that stopped early may have left this transaction open.
        if (trDat->Active())
            trDat->Rollback();
        trSS.reset();
        trDat.reset();
        AccInf = savedAccInf;
        SystemDef = savedSys;
    }

    // The sample office's general-business rows: statement lines with their
    // accounts and movements, the statement tables, the reduced-rate journal
    // rows and four fixed assets of several regimes (the schedule itself is
    // not part of DATA).
    void fill()
    {
        // The writer uses the database's own transaction, because trDat and trSS do not exist yet
        // when the constructor calls this.
        TSampleDataWriter w(db->Database(), db->Transaction());
        pcSampleLines(w, fnIppanSampleBook());
        pcIppanSampleTables(w);
        w.Commit();
    }

    // Gives the baseline settings; a test changes single fields on the returned object before it
    // calls SetDataNode.
    std::unique_ptr<TSyotokuzeiDataExport> exporter(const QString& path)
    {
        auto e = std::make_unique<TSyotokuzeiDataExport>(QString(), path, 1);
        e->DataKUB2 = 1;
        e->SYOTOKUSYURUI = 1;
        e->TaxUH = 0;
        e->UtiwakeOutFlg = true;
        return e;
    }

    // Declared ahead of the transactions and the link so that it is destroyed after them.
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
    // The test never started trDat, so the export must have closed it if it opened it.
    EXPECT_FALSE(trDat->Active());
    identitytest::expectWrittenBalanceSheetBalances(bytes);

    QFile golden(goldenPath("ippan_data.xml"));
    // A missing golden file ends the test here, since both comparisons below need its bytes.
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << golden.fileName().toStdString();
    const QByteArray expected = golden.readAll();
    if (bytes != expected) {
        // The name is fixed, so each failing run overwrites the output of the one before.
        QFile actual(QDir::temp().filePath(QStringLiteral("ippan_data.xml.actual")));
        if (actual.open(QIODevice::WriteOnly))
            actual.write(bytes);
        ADD_FAILURE() << "DATA differs from ippan_data.xml; written: " << actual.fileName().toStdString();
    }

    // Other income writes the same content under its own element.
    e->SYOTOKUSYURUI = 2;
    TXmlSaveDoc other(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString());
    other.fnXmlNewRootNode(QStringLiteral("REPORT"), QString());
    e->SetDataNode(other);
    QByteArray renamed = expected;
    // Leaving out the opening bracket lets one replacement change both the start tag and the end
    // tag. The expected text is made from the golden file, so nothing but the element name may
    // differ.
    renamed.replace("EIGYOUSYOTOKU>", "SONOTASYOTOKU>");
    EXPECT_EQ(other.fnXmlSaveToBytes(), renamed);
}

TEST_F(BuilderDbTest, ReducedRatePartFollowsTheTaxBasisChosenForTheExport)
{
    // The sample's reduced-rate sale is 100,000 yen plus 8,000 yen tax, its
    // purchase 20,000 yen plus 1,600 yen. The part stated beside the monthly
    // sales and purchases must be on the basis the export computes them on,
    // whatever basis the books are kept on.
    const struct {
        // The expected amounts follow the exported value alone: 0 includes the tax, 100,000 +
        // 8,000 = 108,000 and 20,000 + 1,600 = 21,600, while 1 leaves it out. The two mixed rows
        // would fail if the books' setting were used instead.
        int32_t books, exported;
        const char *sales, *purchases;
    } cases[] = {{0, 0, "108000", "21600"}, {0, 1, "100000", "20000"},
                 {1, 0, "108000", "21600"}, {1, 1, "100000", "20000"}};
    for (const auto& c : cases) {
        // Puts both settings in one number: books 1 with exported 0 shows as 10.
        SCOPED_TRACE(c.books * 10 + c.exported);
        MessageRecorder messages;
        AccInf.TAXDEFUH = c.books;
        auto e = exporter(QString());
        e->TaxUH = c.exported;
        auto doc = buildertest::newDoc();
        e->SetDataNode(*doc);
        const buildertest::Leaves leaves(*doc);
        const QString tuki = QStringLiteral("REPORT/DATA/EIGYOUSYOTOKU/TUKIBETUURIAGESHIIRE/");
        EXPECT_EQ(leaves.at(tuki + "URIAGE_UTI_KEIGENZEIRITU"), QString::fromLatin1(c.sales));
        EXPECT_EQ(leaves.at(tuki + "SIIRE_UTI_KEIGENZEIRITU"), QString::fromLatin1(c.purchases));
        EXPECT_EQ(messages.count(), 0);
    }
}

TEST_F(BuilderDbTest, FailedStatementsLoadFailsTheExportWhateverTheTransaction)
{
    // The form has two interest payees: a third cannot be placed, so the load fails.
    db->Insert("AO_RISI", {{"REC", 3}, {"RISI", Y(1)}});
    for (bool callersTransaction : {false, true}) {
        SCOPED_TRACE(callersTransaction);
        MessageRecorder messages;
        // In the second round the export finds trDat already started and has to work inside it.
        if (callersTransaction)
            trDat->StartTransaction();
        QTemporaryDir out;
        const QString path = out.filePath(QStringLiteral("st14.xml"));
        auto e = exporter(path);
        TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString());
        doc.fnXmlNewRootNode(QStringLiteral("REPORT"), QString());
        try {
            e->SetDataNode(doc);
            // Saving comes after building, as in a real export, so the exception must skip it and
            // no file may appear.
            doc.pcXmlSaveToFile(path);
            ADD_FAILURE() << "the export went on";
        } catch (const EDataExportError& err) {
            EXPECT_EQ(err.ErrorCode(), kSyotokuzeiLoadErrorCode);
            // This and the next check can fail on their own only if the constant itself is changed
            // to 6 or 16, values it must not share.
            EXPECT_NE(err.ErrorCode(), 6);
            EXPECT_NE(err.ErrorCode(), 16);
            // Only the beginning is compared, so details may follow the fixed text.
            EXPECT_TRUE(err.Message().startsWith(KessansyoSelectErrorMessage)) << err.Message().toStdString();
            EXPECT_EQ(err.Context(), SyotokuzeiDataNodeContext);
        }
        EXPECT_EQ(doc.fnXmlGetNode(nullptr, QStringLiteral("DATA")), nullptr);
        EXPECT_FALSE(QFileInfo::exists(path));
        // Counting the files in the folder also catches output written under another name.
        EXPECT_EQ(QDir(out.path()).entryList(QDir::Files).size(), 0);
        if (callersTransaction) {
            EXPECT_TRUE(trDat->Active());  // the caller's transaction is left to the caller
            trDat->Rollback();
        }
    }
}

TEST_F(BuilderDbTest, CodeTypeWithoutReaderOrKindMismatchStopsTheExport)
{
    // A code of 0 marks a combination that must build; any other value is the error code expected.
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
                // An exception of another type is not caught here and fails the test through the
                // framework.
                EXPECT_EQ(err.ErrorCode(), c.code);
            }
            // A refused export must not leave a partly built DATA node in the document.
            EXPECT_EQ(doc.fnXmlGetNode(nullptr, QStringLiteral("DATA")), nullptr);
        }
    }
}

} // namespace
