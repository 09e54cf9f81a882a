// The sample office's statement data sets exported end to end without the
// wizard's pages: the data set is opened as the wizard opens it, its
// definition read, the balances, statements and depreciation loaded by the
// income-tax export, and the intermediate file saved. Every group of the
// DATA node carries figures or texts, and the figures agree with the
// statements.

#include "SampleOffice.h"
#include "SampleOfficeData.h"
#include "statements/z5ComKojinKessansyoFudosan.h"
#include "statements/z5ComKojinKessansyoNougyou.h"
#include "test_statement_identities.h"
#include "wizard/st14.h"
#include "wizard/WizardExport.h"
#include "wizard/WizardPages.h"

#include "common/uAccDateCmp.h"
#include "common/uAccRecord.h"
#include "database/DataModule.h"
#include "maintenance/z5SiwakeIO.h"
#include "platform/db/IBSQL.h"

#include "MessageRecorder.h"
#include "platform/text/Codec.h"
#include "TempDatabase.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <memory>
#include <optional>

namespace {

// The file read back: the kind element under DATA, each of its groups with
// whether any element below it holds text, and the first text of each
// element path below the kind element ("GROUP/ELEMENT", rows with COUNT
// "GROUP/ROW[n]/ELEMENT").
struct TExportedFile {
    QString Kind;
    QStringList Groups;
    QStringList EmptyGroups;
    QMap<QString, QString> Values;
};

TExportedFile readExport(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    const QByteArray bytes = f.readAll();
    const QString text = platform::decodeText(bytes, platform::TextEncoding::ShiftJis);
    QXmlStreamReader xml(text.mid(text.indexOf(QLatin1String("<REPORT"))));
    TExportedFile out;
    QStringList stack;
    bool groupHasText = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            QString name = xml.name().toString();
            if (xml.attributes().hasAttribute(QLatin1String("COUNT")))
                name += u'[' + xml.attributes().value(QLatin1String("COUNT")).toString() + u']';
            stack << name;
            if (stack.size() == 3 && stack[1] == QLatin1String("DATA"))
                out.Kind = name;
            if (stack.size() == 4 && stack[1] == QLatin1String("DATA")) {
                out.Groups << name;
                groupHasText = false;
            }
        } else if (xml.isCharacters() && !xml.isWhitespace() && stack.size() >= 4 && stack[1] == QLatin1String("DATA")) {
            groupHasText = true;
            const QString key = stack.mid(3).join(u'/');
            if (!out.Values.contains(key))
                out.Values.insert(key, xml.text().toString());
        } else if (xml.isEndElement()) {
            if (stack.size() == 4 && stack[1] == QLatin1String("DATA") && !groupHasText)
                out.EmptyGroups << stack.last();
            stack.removeLast();
        }
    }
    if (xml.hasError())
        throw std::runtime_error("the file is not well-formed: " + xml.errorString().toStdString());
    return out;
}

class SampleOfficeExportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_root = std::make_unique<QTemporaryDir>();
        s_office = pcCreateSampleOffice(s_root->path(), nvtest::SqlRoot());
    }
    static void TearDownTestSuite() { s_root.reset(); }

    SampleOfficeExportTest()
    {
        savedAccInf = AccInf;
        savedSys = SystemDef;
        savedType = AppType;
        AppType = nvatSA;
        SystemDef = TSystemDef{};
        SystemDef.IBUSER = QStringLiteral("SYSDBA");
        SystemDef.LOG = out.path();
        SystemDef.ROOT = out.path();
        SetGengoTable();
    }
    ~SampleOfficeExportTest() override
    {
        AccInf = savedAccInf;
        SystemDef = savedSys;
        AppType = savedType;
    }

    // The data set of the kind, opened as page 2 opens it; its export
    // configured as the pages configure it (breakdowns included), run and
    // read back.
    static const TSampleOfficeDataSet& dataSetOf(int kind)
    {
        for (const TSampleOfficeDataSet& s : s_office.DataSets)
            if (s.Kind == kind)
                return s;
        throw std::runtime_error("the sample office has no data set of this kind");
    }
    TExportedFile exportKind(TDM& dm, int kind) { return exportFolder(dm, dataSetOf(kind).Folder, kind, std::nullopt); }
    // The data set in `folder` exported; `taxIncluded` set, the choice of
    // page 3 ("税込み" or "税抜き") goes into the export as the pages put it.
    TExportedFile exportFolder(TDM& dm, const QString& folder, int kind, std::optional<bool> taxIncluded)
    {
        SystemDef.IBPATHDAT = folder;
        if (!dm.fnAccDatConnected(QString(), folder, false) || !dm.fnGetAccInfo())
            throw std::runtime_error("the sample data set did not open");
        const QString path = out.filePath(QStringLiteral("st14-%1-%2.xml").arg(kind).arg(++exports));
        lastPath = path;
        TSyotokuzeiDataExport x(QString(), path, 0);
        x.DataFilePath = folder;
        x.KOMONSAKI = AccInf.SHOUGOU;
        x.KAIKEINENDO = AccInf.NENDO;
        x.JIGYONENDOFROM = AccInf.KISHU;
        x.JIGYONENDOTO = AccInf.KIMATU;
        x.SIME = AccInf.SIME;
        x.KikanFrom = AccInf.StartMNum;
        x.KikanTo = AccInf.EndMNum;
        x.LastNo = AccInf.EndMNum;
        x.TaxUH = AccInf.TAXDEFUH;
        x.DataKUB1 = AccInf.DATATYPE;
        x.DataKUB2 = AccInf.CODETYPE;
        x.SYOTOKUSYURUI = fnSyotokuSyurui(AccInf.DATATYPE, AccInf.CODETYPE);
        x.UtiwakeOutFlg = true;
        if (taxIncluded) {
            TSummaryInput in;
            in.HasParent = true;  // keeps the file named above
            in.Utiwake = true;
            in.PanelStno = x.KikanFrom;
            in.PanelEdno = x.KikanTo;
            in.PanelLastNo = x.LastNo;
            in.TaxIncluded = *taxIncluded;
            fnBuildSummary(x, in);
            EXPECT_EQ(x.TaxUH, *taxIncluded ? 0 : 1);
        }
        EXPECT_EQ(x.SYOTOKUSYURUI, kind);
        EXPECT_EQ(fnRunExport(x, {}), kExportWritten) << (messages.count() ? messages.last().Text.toStdString() : "");
        EXPECT_EQ(messages.count(), 0);
        return readExport(path);
    }

    // Loads the statements of the open data set with `IO` and checks the
    // identities on them and on the file written last.
    template <typename IO>
    void expectIdentities(TDM& dm, int totalRow)
    {
        IO io;
        io.SetTransaction(&dm.IBTransactionDAT);
        ASSERT_EQ(io.SelectRecord(0), 1);
        const auto& r = io.KessansyoRec();
        identitytest::expectStatementIdentities(io, r, r.Syokyaku[totalRow]);
        QFile f(lastPath);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        identitytest::expectWrittenBalanceSheetBalances(bytes);
        EXPECT_EQ(identitytest::fnWrittenBalanceSheet(bytes).Income, r.BS_Fusai[24].Kingaku2);
    }

    static std::unique_ptr<QTemporaryDir> s_root;
    static TSampleOffice s_office;
    int exports = 0;
    QString lastPath;
    QTemporaryDir out;
    MessageRecorder messages;
    TACCINF savedAccInf;
    TSystemDef savedSys;
    TNvAppType savedType;
};
std::unique_ptr<QTemporaryDir> SampleOfficeExportTest::s_root;
TSampleOffice SampleOfficeExportTest::s_office;

TEST_F(SampleOfficeExportTest, EveryGroupOfEachKindCarriesData)
{
    struct Case {
        int kind;
        const char* element;
        int groups;
    } cases[] = {{kSampleIppan, "EIGYOUSYOTOKU", 15}, {kSampleFudosan, "FUDOUSANSYOTOKU", 9},
                 {kSampleNougyou, "NOUGYOUSYOTOKU", 14}};
    TDM dm;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const TExportedFile f = exportKind(dm, c.kind);
        EXPECT_EQ(f.Kind, QString::fromLatin1(c.element));
        EXPECT_EQ(f.Groups.size(), c.groups) << f.Groups.join(u' ').toStdString();
        EXPECT_TRUE(f.EmptyGroups.isEmpty()) << f.EmptyGroups.join(u' ').toStdString();
    }
}

// Each kind's books balance and its exported statements show it: the trial
// balance sums to zero, the balance sheet's sides are equal (also as
// written), the income is revenue less expenses and the depreciation line is
// the schedule's total.
TEST_F(SampleOfficeExportTest, EveryExportedStatementSatisfiesTheIdentities)
{
    TDM dm;
    {
        SCOPED_TRACE("general business");
        exportKind(dm, kSampleIppan);
        expectIdentities<TIppanKessansyoIO>(dm, 8);
    }
    {
        SCOPED_TRACE("real estate");
        exportKind(dm, kSampleFudosan);
        expectIdentities<TFudosanKessansyoIO>(dm, 13);
    }
    {
        SCOPED_TRACE("agriculture");
        exportKind(dm, kSampleNougyou);
        expectIdentities<TNougyouKessansyoIO>(dm, 12);
    }
}

TEST_F(SampleOfficeExportTest, GeneralBusinessFiguresAgreeWithTheStatements)
{
    TDM dm;
    const TExportedFile f = exportKind(dm, kSampleIppan);
    // The statements as the statements screen loads them.
    TIppanKessansyoIO io;
    io.SetTransaction(&dm.IBTransactionDAT);
    ASSERT_EQ(io.SelectRecord(0), 1);
    const TKojinKessansyoRec& r = io.KessansyoRec();
    auto yen = [](Currency c) { return fnKingakuStr(c); };

    // Sales 1,350,000 by month plus 12,000 household use.
    EXPECT_EQ(f.Values.value("SONEKIKEISANSYO/URIAGEKINGAKU"), "1362000");
    EXPECT_EQ(f.Values.value("SONEKIKEISANSYO/URIAGEKINGAKU"), yen(r.PL[1].Kingaku));
    // Purchases 80,000 + 180,000 of materials, plus the cost of manufacture
    // 435,000, less the materials bought (they are in that cost): 515,000.
    EXPECT_EQ(f.Values.value("SONEKIKEISANSYO/SIIREKINGAKU"), "515000");
    EXPECT_EQ(f.Values.value("SONEKIKEISANSYO/SIIREKINGAKU"), yen(r.PL[3].Kingaku));
    EXPECT_EQ(f.Values.value("SEIZOUGENKA/KISYUGENZAIRYOUTANAOROSIDAKA"), "30000");
    EXPECT_EQ(f.Values.value("SEIZOUGENKA/GENZAIRYOUSIIREDAKA"), "180000");
    EXPECT_EQ(f.Values.value("SEIZOUGENKA/ROUMUHI"), "200000");
    EXPECT_EQ(f.Values.value("SEIZOUGENKA/GAICHUUKOUTIN"), "50000");
    // Materials bought in April (period 5) and August (period 10) with the goods of February.
    EXPECT_EQ(f.Values.value("TUKIBETUURIAGESHIIRE/SIIREKINGAKU4"), "120000");
    EXPECT_EQ(f.Values.value("TUKIBETUURIAGESHIIRE/SIIREKINGAKU8"), "60000");
    EXPECT_EQ(f.Values.value("TUKIBETUURIAGESHIIRE/SIIREKINGAKU2"), "80000");
    // The income before the deduction closes the balance sheet.
    EXPECT_EQ(f.Values.value("TAISYAKUTAISYOUHYO/KOUJYOMAESYOTOKUKINNGAKU_KIMATU"), yen(r.BS_Fusai[24].Kingaku2));
    EXPECT_FALSE(yen(r.BS_Fusai[24].Kingaku2).isEmpty());
    EXPECT_EQ(f.Values.value("KYUURYOUTINGIN/KYUURYOU_UTIWAKE[1]/SIMEI"), QStringLiteral("佐藤 花子"));
    // The register's regimes reached the depreciation list: old (before April
    // 2007), 250 % (to March 2012), 200 %, straight line, the lump sum.
    QSet<int> regimes;
    QSet<int> methods;
    QStringList names;
    for (const TGenkaSyokyakuRec& a : io.GenkaSyokyakuRec()) {
        regimes << a.Seido;
        methods << a.SyokyakuHouhou;
        names << a.Meisyo;
    }
    EXPECT_EQ(regimes, (QSet<int>{0, 1, 2})) << names.join(u' ').toStdString();
    EXPECT_TRUE(methods.contains(SyokyakuTeigaku) && methods.contains(SyokyakuTeiritu)
                && methods.contains(SyokyakuIkkatu))
        << names.join(u' ').toStdString();
    for (const char* n : {"陳列棚", "レジスター", "パソコン", "作業台", "応接セット"})
        EXPECT_TRUE(names.contains(QString::fromUtf8(n))) << n;
    EXPECT_FALSE(io.SyogakuSisanRec().empty());
}

TEST_F(SampleOfficeExportTest, RealEstateAndAgricultureCarryTheirFigures)
{
    TDM dm;
    const TExportedFile re = exportKind(dm, kSampleFudosan);
    EXPECT_EQ(re.Values.value("SONEKIKEISANSYO/TINTAIRYO"), "2400000");
    EXPECT_EQ(re.Values.value("SONEKIKEISANSYO/GENKASHOUKYAKUHI"), "743460");
    // 2,580,000 of rents less 1,738,460 of expenses and 600,000 for the family.
    EXPECT_EQ(re.Values.value("TAISYAKUTAISYOUHYO/KOUJYOMAESYOTOKUKINNGAKU_KIMATU"), "241540");
    EXPECT_EQ(re.Values.value("FUDOUSANSYUUNYUU/FUDOUSAN_UTIWAKE[2]/KASITUKEMENSEKI"), "120.50");
    EXPECT_EQ(re.Values.value("TIDAIYATIN/TIDAI_UTIWAKE[1]/TINSYAKURYOU"), "240000");

    const TExportedFile ag = exportKind(dm, kSampleNougyou);
    EXPECT_EQ(ag.Values.value("SONEKIKEISANSYO/HANBAIKINGAKU"), "3000000");
    // 3,150,000 of sales, 50,000 more produce at the close, less 1,146,600 of
    // expenses and 600,000 for the family.
    EXPECT_EQ(ag.Values.value("TAISYAKUTAISYOUHYO/KOUJYOMAESYOTOKUKINNGAKU_KIMATU"), "1453400");
    EXPECT_EQ(ag.Values.value("OTHER/NOUENMEI"), QStringLiteral("やまだ農園"));
}

// Rows of a query on a data-set file, columns joined with '|'; a statement
// without rows just runs.
QStringList rowsOfFile(const QString& path, const QString& sql)
{
    TIBDatabase db;
    db.DatabaseName = path;
    db.Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("lc_ctype=UTF8");
    db.Open();
    TIBTransaction tr(&db);
    tr.StartTransaction();
    TIBSQL q(&db, &tr);
    q.SQL.SetText(sql);
    q.ExecQuery();
    QStringList rows;
    if (q.FieldCount() > 0 && !q.Eof())
        for (; !q.Eof(); q.Next()) {
            QStringList cols;
            for (int i = 0; i < q.FieldCount(); ++i)
                cols << q.Fields(i).AsString();
            rows << cols.join(u'|');
        }
    q.Close();
    tr.Commit();
    db.Close();
    return rows;
}

// The general business's journal taken out to a text file and brought by the
// import into a copy without journal and totals, then exported with page 3's
// "税抜き": the sales are the journal's sales without their tax, the income
// differs from the export with tax by the journal's paid tax less its
// received tax, and the balance sheet as written still balances (the tax
// stands on the suspense tax accounts). Every figure is computed here from
// the copy's journal rows.
TEST_F(SampleOfficeExportTest, AnImportedJournalExportedWithoutTaxGivesTheJournalsFigures)
{
    const TSampleOfficeDataSet& set = dataSetOf(kSampleIppan);
    const QString file = out.filePath(QStringLiteral("journal.txt"));
    TDM dm;
    SystemDef.IBPATHDAT = set.Folder;
    ASSERT_TRUE(dm.fnAccDatConnected(QString(), set.Folder, false));
    ASSERT_TRUE(dm.fnGetAccInfo());
    {
        TSiwakeTextIO x;
        x.SetIBTransaction(&dm.IBTransactionDAT);
        x.SetFileFormat(0);
        ASSERT_TRUE(x.fnSiwakeOutput(file, QStringLiteral(","),
                                     {QStringLiteral("SELECT * FROM SIWAKE_VIEW"),
                                      QStringLiteral("WHERE TAISHAKU=1 AND DELFLG=0"),
                                      QStringLiteral("ORDER BY HIZUKE,SDAYNUM,SWKREC")}));
    }
    dm.fnAccDatDisConnected(set.Folder, false);

    const QString folder = out.filePath(QStringLiteral("imported"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString copy = folder + u'/' + QFileInfo(set.DataSet).fileName();
    ASSERT_TRUE(QFile::copy(set.DataSet, copy));
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    for (const char* table : {"SIWAKE2", "SIWAKE", "KAMOKU_TAX"})
        rowsOfFile(copy, QStringLiteral("DELETE FROM ") + QLatin1String(table));
    rowsOfFile(copy, QStringLiteral("UPDATE KAMOKU_MS SET KAR_NUK=0, KAR_TAX=0, KAS_NUK=0, KAS_TAX=0"));
    SystemDef.IBPATHDAT = folder;
    ASSERT_TRUE(dm.fnAccDatConnected(QString(), folder, false));
    ASSERT_TRUE(dm.fnGetAccInfo());
    TaxKbnList.clear();
    ASSERT_TRUE(dm.fnGetTaxMst(TaxKbnList));
    SetZeirituTable(AccInf.KISHU);
    {
        TSiwakeTextIO in;
        in.SetIBTransaction(&dm.IBTransactionDAT);
        ASSERT_TRUE(in.fnSiwakeInput(file, QStringLiteral("\t"))) << in.FileError().toStdString();
        EXPECT_EQ(in.ErrCount(), 0);
        EXPECT_EQ(QString::number(in.OKCount()),
                  rowsOfFile(set.DataSet, QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE TAISHAKU=1 AND DELFLG=0")).value(0));
    }
    dm.fnAccDatDisConnected(folder, false);
    TaxKbnList.clear();

    // From the journal rows: the sales accounts' credits less debits without
    // tax, and the received and paid tax of every taxed side.
    const qint64 sales = rowsOfFile(copy, QStringLiteral("SELECT CAST(SUM(IIF(TAISHAKU=2, NUK, -NUK)) AS BIGINT) FROM SIWAKE"
                                                         " WHERE DELFLG=0 AND KCODE IN ('4110', '4120')"))
                             .value(0)
                             .toLongLong();
    const qint64 received = rowsOfFile(copy, QStringLiteral("SELECT CAST(SUM(IIF(TAISHAKU=2, ZEI, -ZEI)) AS BIGINT) FROM SIWAKE"
                                                            " WHERE DELFLG=0 AND TAXUH=1"))
                                .value(0)
                                .toLongLong();
    const qint64 paid = rowsOfFile(copy, QStringLiteral("SELECT CAST(SUM(IIF(TAISHAKU=1, ZEI, -ZEI)) AS BIGINT) FROM SIWAKE"
                                                        " WHERE DELFLG=0 AND TAXUH=2"))
                            .value(0)
                            .toLongLong();
    ASSERT_GT(received, 0);
    ASSERT_GT(paid, 0);

    const TExportedFile withTax = exportFolder(dm, folder, kSampleIppan, true);
    dm.fnAccDatDisConnected(folder, false);
    const TExportedFile withoutTax = exportFolder(dm, folder, kSampleIppan, false);
    QFile written(lastPath);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    identitytest::expectWrittenBalanceSheetBalances(written.readAll());
    dm.fnAccDatDisConnected(folder, false);

    EXPECT_EQ(withoutTax.Values.value("SONEKIKEISANSYO/URIAGEKINGAKU").toLongLong(), sales);
    const QString income = QStringLiteral("TAISYAKUTAISYOUHYO/KOUJYOMAESYOTOKUKINNGAKU_KIMATU");
    EXPECT_EQ(withoutTax.Values.value(income).toLongLong(), withTax.Values.value(income).toLongLong() - received + paid);
}

// A second run keeps what is there; an office that lacks data sets gains
// them and their catalogue rows, and the data set it has is left as it was.
TEST(SampleOffice, SecondRunAddsOnlyWhatIsMissing)
{
    QTemporaryDir root;
    const TSampleOffice first = pcCreateSampleOffice(root.path(), nvtest::SqlRoot());
    ASSERT_EQ(first.DataSets.size(), 3u);
    // An office of an earlier make: the general-business data set alone.
    const TSampleOfficeDataSet kept = first.DataSets[0];
    for (const TSampleOfficeDataSet& s : first.DataSets) {
        if (s.Kind != kSampleIppan) {
            ASSERT_TRUE(QFile::remove(s.DataSet));
        }
    }
    {
        TIBDatabase sys;
        sys.DatabaseName = first.SystemDb;
        sys.Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("lc_ctype=UTF8");
        sys.Open();
        TIBTransaction tr(&sys);
        TSampleDataWriter w(sys, tr);
        EXPECT_EQ(w.Exec(QStringLiteral("DELETE FROM DATALIST WHERE PASNAME<>:P"), {{"P", kept.Folder}}), 2);
        w.Commit();
    }
    {
        TIBDatabase d;
        d.DatabaseName = kept.DataSet;
        d.Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("lc_ctype=UTF8");
        d.Open();
        TIBTransaction tr(&d);
        TSampleDataWriter w(d, tr);
        w.Exec(QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU=:S"), {{"S", "変更済み"}});
        w.Commit();
    }

    const TSampleOffice second = pcCreateSampleOffice(root.path(), nvtest::SqlRoot());
    for (const TSampleOfficeDataSet& s : second.DataSets)
        EXPECT_TRUE(QFile::exists(s.DataSet)) << s.DataSet.toStdString();
    TIBDatabase sys;
    sys.DatabaseName = second.SystemDb;
    sys.Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("lc_ctype=UTF8");
    sys.Open();
    TIBTransaction tr(&sys);
    tr.StartTransaction();
    TIBSQL q(&sys, &tr);
    q.SQL.SetText(QStringLiteral("SELECT PASNAME, CODETYPE, REC FROM DATALIST ORDER BY REC"));
    q.ExecQuery();
    QStringList rows;
    for (; !q.Eof(); q.Next())
        rows << q.Fields(0).AsString().section(u'/', -1) + u':' + q.Fields(1).AsString();
    q.Close();
    tr.Commit();
    EXPECT_EQ(rows, (QStringList{"0001:1", "0002:2", "0003:4"}));

    TIBDatabase d;
    d.DatabaseName = kept.DataSet;
    d.Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("lc_ctype=UTF8");
    d.Open();
    TIBTransaction dtr(&d);
    dtr.StartTransaction();
    TIBSQL s(&d, &dtr);
    s.SQL.SetText(QStringLiteral("SELECT SHOUGOU FROM ACCDEF1"));
    s.ExecQuery();
    EXPECT_EQ(s.Fields(0).AsString(), QStringLiteral("変更済み"));
    s.Close();
    dtr.Commit();
}

} // namespace
