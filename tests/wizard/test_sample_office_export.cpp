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

#include "MessageRecorder.h"
#include "platform/text/Codec.h"
#include "TempDatabase.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <memory>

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
    TExportedFile exportKind(TDM& dm, int kind)
    {
        const TSampleOfficeDataSet* set = nullptr;
        for (const TSampleOfficeDataSet& s : s_office.DataSets)
            if (s.Kind == kind)
                set = &s;
        if (!set)
            throw std::runtime_error("the sample office has no data set of this kind");
        SystemDef.IBPATHDAT = set->Folder;
        if (!dm.fnAccDatConnected(QString(), set->Folder, false) || !dm.fnGetAccInfo())
            throw std::runtime_error("the sample data set did not open");
        const QString path = out.filePath(QStringLiteral("st14-%1.xml").arg(kind));
        lastPath = path;
        TSyotokuzeiDataExport x(QString(), path, 0);
        x.DataFilePath = set->Folder;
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
