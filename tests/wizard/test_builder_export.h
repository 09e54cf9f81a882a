#pragma once
// The income-tax export of one statements kind on an embedded data set, for
// the real-estate and agricultural export tests: the data set shared by a
// suite, its statement tables refilled for every test, and the whole DATA
// node compared with a golden file.
//
// `Kind` gives the data set and the export's settings:
//   static constexpr int32_t DataKUB2, SyotokuSyurui;
//   static const TSampleBook& Lines();                   statement lines and journal
//   static std::vector<const char*> Tables();            tables emptied around a test
//   static void SetAccInf();                              the data set's settings
//   static void FillTables(TSampleDataWriter& w);         the statement tables

#include "wizard/st14.h"

#include "SampleOfficeData.h"
#include "test_statement_identities.h"

#include "../statements/statement_fixture.h"

#include "MessageRecorder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace buildertest {

inline QString goldenPath(const char* name)
{
    return QDir(QStringLiteral(NV_WIZARD_TESTS_DIR)).filePath(QStringLiteral("golden/") + QString::fromUtf8(name));
}

// Compares the document with its golden file; on a difference the bytes
// written are kept in the temporary folder for a look.
inline void expectGolden(const QByteArray& bytes, const char* name)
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

template <typename Kind>
class KindExportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_db = std::make_unique<s2test::TempDatabase>(platform::DbKind::DataSet);
        TSampleDataWriter w(s_db->Database(), s_db->Transaction());
        pcSampleLines(w, Kind::Lines());
        w.Commit();
    }
    static void TearDownTestSuite() { s_db.reset(); }

    KindExportTest() : env(s_db.get(), Kind::Tables())
    {
        Kind::SetAccInf();
        TSampleDataWriter w(db().Database(), db().Transaction());
        Kind::FillTables(w);
        w.Commit();
    }

    s2test::TempDatabase& db() { return *s_db; }
    std::unique_ptr<TSyotokuzeiDataExport> exporter()
    {
        auto e = std::make_unique<TSyotokuzeiDataExport>(QString(), QString(), 1);
        e->DataKUB2 = Kind::DataKUB2;
        e->SYOTOKUSYURUI = Kind::SyotokuSyurui;
        e->TaxUH = 0;
        e->UtiwakeOutFlg = true;
        return e;
    }

    // The export writes DATA without a message, leaves no transaction open
    // balances its written balance sheet and matches the golden file byte for
    // byte.
    void expectDataNodeMatchesGolden(const char* golden)
    {
        MessageRecorder messages;
        auto doc = std::make_unique<TXmlSaveDoc>(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString());
        doc->fnXmlNewRootNode(QStringLiteral("REPORT"), QString());
        exporter()->SetDataNode(*doc);
        EXPECT_EQ(messages.count(), 0);
        EXPECT_FALSE(env.trDat->Active());
        const QByteArray bytes = doc->fnXmlSaveToBytes();
        identitytest::expectWrittenBalanceSheetBalances(bytes);
        expectGolden(bytes, golden);
    }

    static inline std::unique_ptr<s2test::TempDatabase> s_db;
    s2test::StatementDb env;
};

} // namespace buildertest
