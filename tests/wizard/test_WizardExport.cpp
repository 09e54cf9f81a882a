// The export run: its results, the header nodes by prefix and function number,
// and the exact bytes of a header file.

#include "MessageRecorder.h"
#include "TempDatabase.h"
#include "database/DataModule.h"
#include "platform/db/IBSQL.h"
#include "wizard/WizardExport.h"
#include "wizard/XMLSaveDoc.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The data node as the income-tax builder would write it, or an export error.
class TestExport : public TComDataExport {
public:
    // Fills in by hand the fields that SetSystemNode and SetBasicNode write out. The function
    // number comes first here but last in the base constructor, so keep the two orders apart.
    TestExport(int32_t functionId, const QString& path) : TComDataExport(QString(), path, functionId)
    {
        PGNAME = QStringLiteral("Fenmor財務");
        PGVER = QStringLiteral("17.2.0");
        // The second character of the given name, U+20BB7, does not exist in Shift_JIS, so the
        // expected bytes carry it as the decimal reference &#134071; while the rest is encoded as
        // two-byte characters.
        KOMONSAKI = QStringLiteral("山田 𠮷男（テスト）");
        JIGYONENDOFROM = TDateTime::encodeDate(2024, 4, 1);
        JIGYONENDOTO = TDateTime::encodeDate(2025, 3, 31);
        SYOTOKUSYURUI = 1;
    }
    // Stands in for the data step. A non-zero errorCode throws before anything is added, whatever
    // writeData says; with both at their defaults the step succeeds and adds no node.
    void SetDataNode(TXmlSaveDoc& doc) override
    {
        if (errorCode != 0)
            throw EDataExportError(QStringLiteral("データがありません。"), QStringLiteral("SetDataNode"), errorCode);
        // With a null parent the node lands directly under REPORT, after BASIC, as the last test's
        // file ending shows.
        if (writeData)
            doc.fnXmlNewChildNode(nullptr, QStringLiteral("DATA"), QString(), QString());
    }
    int32_t errorCode = 0;
    bool writeData = false;
};

// Builds a new document on each call, so a test can change fields of x between calls and see only
// the new BASIC part. Latin-1 turns each Shift_JIS byte into one QChar, so results compare with
// literals written as byte escapes and decoded the same way.
QString bodyOf(TComDataExport& x)
{
    TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString());
    x.SetSystemNode(doc);
    x.SetBasicNode(doc);
    const QByteArray b = doc.fnXmlSaveToBytes();
    return QString::fromLatin1(b.mid(b.indexOf("<BASIC>")));
}

} // namespace

TEST(WizardExport, HeaderFileExactBytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("st14.xml"));
    TestExport x(0, path);
    MessageRecorder messages;
    // An empty stop callback is accepted, and a written file produces no message of its own.
    ASSERT_EQ(fnRunExport(x, {}), kExportWritten);
    EXPECT_EQ(messages.count(), 0);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Function number 0 is written as FUNCTIONID 1. A hex escape in a literal swallows any hex
    // digits that follow it, so text after one must begin with another character, as the space,
    // '<' and ';' do here.
    const QByteArray expected =
        "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n"
        "<REPORT><SYSTEM><GYOUMUPREFIX>ST14</GYOUMUPREFIX><VERSION>1</VERSION><FUNCTIONID>1</FUNCTIONID>"
        "<CONNECTEDPROGRAMVER>17.0.0</CONNECTEDPROGRAMVER>"
        "<PROGRAMNAME>Fenmor\x8d\xe0\x96\xb1</PROGRAMNAME><PROGRAMVER>17.2.0</PROGRAMVER></SYSTEM>"
        "<BASIC><KOMONSAKINAME>\x8e\x52\x93\x63 &#134071;\x92\x6a\x81\x69\x83\x65\x83\x58\x83\x67\x81\x6a</KOMONSAKINAME>"
        "<AOSIROKUBUN>1</AOSIROKUBUN><JIGYOUNENDOFROM>20240401</JIGYOUNENDOFROM>"
        "<JIGYOUNENDOTO>20250331</JIGYOUNENDOTO><SYOTOKUSYURUI>1</SYOTOKUSYURUI></BASIC></REPORT>\n";
    EXPECT_EQ(f.readAll(), expected);
}

TEST(WizardExport, BasicNodeByFunctionAndPrefix)
{
    TestExport x(2, QStringLiteral("/tmp/unused.xml"));
    struct Case {
        int32_t hasuu;
        const char* value;
    };
    // The stored value and the written one differ: 0 gives 1, 1 gives 3 and 2 stays 2. A value
    // outside that range, such as 7, is written like 0.
    for (const Case& c : {Case{0, "1"}, Case{1, "3"}, Case{2, "2"}, Case{7, "1"}}) {
        x.GENKA_HASUU1 = c.hasuu;
        // The whole node is compared, which also proves that function 2 writes neither AOSIROKUBUN
        // nor SYOTOKUSYURUI. The arg call binds to the last literal only, so the name is never
        // searched for %1.
        EXPECT_EQ(bodyOf(x), QStringLiteral("<BASIC><KOMONSAKINAME>") + QString::fromLatin1(
                      "\x8e\x52\x93\x63 &#134071;\x92\x6a\x81\x69\x83\x65\x83\x58\x83\x67\x81\x6a")
                      + QStringLiteral("</KOMONSAKINAME><JIGYOUNENDOFROM>20240401</JIGYOUNENDOFROM>"
                                       "<JIGYOUNENDOTO>20250331</JIGYOUNENDOTO><HASUU_SYOUKYAKU>%1</HASUU_SYOUKYAKU>"
                                       "</BASIC></REPORT>\n").arg(QLatin1String(c.value)));
    }
    // A markup character in the name is escaped by the writer, while the numeric reference above
    // keeps its own ampersand.
    x.KOMONSAKI = QStringLiteral("A&B");
    x.FUNCTIONID = 3;
    EXPECT_TRUE(bodyOf(x).startsWith(QStringLiteral("<BASIC><KOMONSAKINAME>A&amp;B</KOMONSAKINAME><AOSIROKUBUN>1</AOSIROKUBUN>")));
    // From here the same object is changed step by step: function number 3 and the name A&B still
    // apply, and so does the flag set below when the prefix becomes HJ21.
    x.GYOUMUPREFIX = QStringLiteral("SY35");
    x.Tax2wariTokurei = true;
    EXPECT_TRUE(bodyOf(x).endsWith(QStringLiteral("<HOUJINKOJINKUBUN>1</HOUJINKOJINKUBUN><KAZEIKUBUN>1</KAZEIKUBUN>"
                                                  "<KEIKASHOCHIKAZEISHISAN>1</KEIKASHOCHIKAZEISHISAN>"
                                                  "<NIWARITOKUREI>1</NIWARITOKUREI></BASIC></REPORT>\n")));
    x.GYOUMUPREFIX = QStringLiteral("HJ21");
    EXPECT_TRUE(bodyOf(x).contains(QStringLiteral("<PATTERN><BS><CA><Doubtful>A2</Doubtful></CA><PPE><DepImp>B6</DepImp></PPE>"
                                                  "<IOA><Doubtful>C2</Doubtful><DepImp>D6</DepImp></IOA></BS>"
                                                  "<PL><Sales>E3</Sales><Cos>F1</Cos><Sga>G1</Sga></PL></PATTERN>")));
}

TEST(WizardExport, RunResultsAndMessages)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.xml"));
    MessageRecorder messages;
    // Counts the calls of the stop callback across all the runs below, so the totals checked later
    // depend on their order and number.
    int stops = 0;
    auto stop = [&stops] { ++stops; };

    // Function number 5: no BASIC layout, error 256, nothing written.
    {
        TestExport x(5, path);
        EXPECT_EQ(fnRunExport(x, stop), kExportFailed);
        ASSERT_EQ(messages.count(), 1);
        EXPECT_EQ(messages.last().DlgType, mtError);
        // The box text is the error's message and then the place it was raised, each ended by a
        // carriage return.
        EXPECT_EQ(messages.last().Text,
                  QStringLiteral("業務Prefixが条件に加えられていません。\rSetBasicNode(BASICﾉｰﾄﾞを作成)\r"));
        EXPECT_TRUE(messages.last().Buttons == TMsgDlgButtons(mbOK));
    }
    EXPECT_FALSE(QFile::exists(path));
    // Codes 6 and 16: information, result 3; other codes: error, result 4.
    for (const auto& [code, result, type] : {std::tuple{6, kExportStoppedInfo, mtInformation},
                                             std::tuple{16, kExportStoppedInfo, mtInformation},
                                             std::tuple{7, kExportFailed, mtError}}) {
        TestExport x(1, path);
        x.errorCode = code;
        EXPECT_EQ(fnRunExport(x, stop), result) << code;
        EXPECT_EQ(messages.last().DlgType, type) << code;
        EXPECT_EQ(messages.last().Text, QStringLiteral("データがありません。\rSetDataNode\r"));
        EXPECT_FALSE(QFile::exists(path));
    }
    // One call for function number 5 and one for each of the three codes: 1 + 3 = 4. Information
    // results call it just as errors do.
    EXPECT_EQ(stops, 4);
    // A file that cannot be written is no export error: it reaches the caller.
    TestExport x(1, dir.filePath(QStringLiteral("missing/out.xml")));
    // The parent folder does not exist, so the write throws. The exception passes through
    // fnRunExport without a call of the stop callback, and the count stays 4.
    EXPECT_ANY_THROW(fnRunExport(x, stop));
    EXPECT_EQ(stops, 4);
}

// The open data set is a consolidated parent whose last run did not
// finish: nothing is written and the operator is told why.
TEST(WizardExport, AParentLeftMidConsolidationIsNotExported)
{
    AppType = nvatSA;
    SystemDef = TSystemDef{};
    SystemDef.IBUSER = QStringLiteral("SYSDBA");
    nvtest::TempDatabase ds(platform::DbKind::DataSet, DataFileName);
    // This row is the mark of an unfinished run; its text, S02, is the facility named in the
    // message expected below.
    ds.Insert(QStringLiteral("ACCREG"), {{QStringLiteral("AGROUP"), "基本設定"}, {QStringLiteral("ACODE"), "合算処理中"},
                                         {QStringLiteral("ATYPE"), "文字"}, {QStringLiteral("ATEXT"), "S02"}});
    ds.Disconnect();
    TDM dm;
    // fnRunExport is not given this module, yet its result depends on the data set opened here, so
    // the connection must be up before the run and stay up through the second one.
    ASSERT_TRUE(dm.fnAccDatConnected(QString(), ds.Folder(), false));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.xml"));
    MessageRecorder messages;
    int stops = 0;
    // No error code is set, so the export's own steps would succeed and the refusal can come only
    // from the row above.
    TestExport x(1, path);
    x.writeData = true;
    EXPECT_EQ(fnRunExport(x, [&stops] { ++stops; }), kExportFailed);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(stops, 1);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().DlgType, mtError);
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("このデータは施設[S02]の合算処理が完了していません。")));

    // The run finished: the same data set is exported.
    {
        TIBTransaction tr(&dm.IBDatabaseDAT);
        tr.StartTransaction();
        TIBSQL q(&dm.IBDatabaseDAT, &tr);
        q.SQL.SetText(QStringLiteral("DELETE FROM ACCREG WHERE ACODE='合算処理中'"));
        q.ExecQuery();
        // The deletion has to be committed before the next run, which would otherwise still find
        // the mark. The block ends the query and transaction before the module is disconnected.
        tr.Commit();
    }
    // The refused run leaves x usable: the same object now writes its file.
    EXPECT_EQ(fnRunExport(x, {}), kExportWritten);
    EXPECT_TRUE(QFile::exists(path));
    dm.fnAccDatDisConnected();
    SystemDef = TSystemDef{};
}

TEST(WizardExport, WithoutIncomeReaderTheRunFails)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.xml"));
    // The factory is shared by the whole process, so it is cleared first in case another test left
    // one registered.
    pcSetSyotokuzeiExportFactory({});
    auto x = fnCreateSyotokuzeiDataExport(QString(), path, 0);
    // The income kind is quoted in the failure text, hence fnNoReaderMessage(3) below; only the
    // start is compared because the place of the error follows it.
    x->SYOTOKUSYURUI = 3;
    MessageRecorder messages;
    EXPECT_EQ(fnRunExport(*x, {}), kExportFailed);
    EXPECT_EQ(messages.last().DlgType, mtError);
    EXPECT_TRUE(messages.last().Text.startsWith(fnNoReaderMessage(3)));
    EXPECT_FALSE(QFile::exists(path));

    // A registered income-tax class is the one created.
    pcSetSyotokuzeiExportFactory([](const QString&, const QString& p, int32_t f) {
        auto t = std::make_unique<TestExport>(f, p);
        t->writeData = true;
        return std::unique_ptr<TComDataExport>(std::move(t));
    });
    auto y = fnCreateSyotokuzeiDataExport(QString(), path, 0);
    EXPECT_EQ(fnRunExport(*y, {}), kExportWritten);
    // Cleared before the assertion below, which could leave the test early and let the factory
    // reach later tests. The object y already exists and is not affected.
    pcSetSyotokuzeiExportFactory({});
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().endsWith("</BASIC><DATA/></REPORT>\n"));
}
