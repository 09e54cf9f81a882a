#include "GassanFixture.h"

#include "BuildCache.h"
#include "CrashHarness.h"
#include "HeldDatabase.h"
#include "PreparedFolder.h"

#include "balance/core/uAccBalance.h"
#include "balance/uAccSettingSisanhyo.h"
#include "common/uAccTaxCmp.h"
#include "datasets/uAccBackupRestore.h"
#include "maintenance/dbupdate/z5ConvertPump.h"
#include "maintenance/dbupdate/z5Convert_Fb30.h"
#include "maintenance/z5SiwakeIO.h"
#include "platform/db/IBServices.h"
#include "platform/text/Codec.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QUuid>

#include <map>

#include <sys/mount.h>
#include <unistd.h>

using namespace masterstest;

namespace {

// Every row of every table of a data-set file, as sorted text lines.
QStringList DumpAllTables(const QString& folder)
{
    FileDb db(folder);
    QStringList out;
    for (const QString& table : db.Rows(QStringLiteral(
             "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG=0 AND RDB$VIEW_BLR IS NULL ORDER BY 1"))) {
        QStringList rows = db.Rows(QStringLiteral("SELECT * FROM ") + table);
        rows.sort();
        for (const QString& r : rows)
            out << table + QLatin1Char(':') + r;
    }
    return out;
}

// Opening balances by user code, sub-account and department of one facility
// (or of every facility when `scode` is null).
QStringList Balances(FileDb& db, const char* scode)
{
    QString sql = QStringLiteral("SELECT K.USERCODE, SZ.HCODE, SZ.BCODE, SUM(SZ.KISHU_KOMI), SUM(SZ.KISHU_NUKI) FROM KAMOKU_SZ SZ "
                                 "JOIN KAMOKUMST K ON K.KCODE=SZ.KCODE ");
    nvtest::SqlParams p;
    if (scode) {
        sql += QStringLiteral("WHERE SZ.SCODE=:S ");
        p.emplace_back(QStringLiteral("S"), QString::fromUtf8(scode));
    }
    sql += QStringLiteral("GROUP BY 1,2,3 HAVING SUM(SZ.KISHU_KOMI)<>0 OR SUM(SZ.KISHU_NUKI)<>0 ORDER BY 1,2,3");
    return db.Rows(sql, p);
}

QStringList Balances(const QString& folder, const char* scode)
{
    FileDb db(folder);
    return Balances(db, scode);
}

} // namespace

class GassanRunTest : public GassanTest {
protected:
    void SetUp() override
    {
        GassanTest::SetUp();
        if (nvtest::isCrashChild())
            return;  // the child of a crash test works on the parent's files
        // The office is made once by the program's own operations and copied
        // for every test (see MakeOffice).
        nvtest::PlacePreparedFolder(QStringLiteral("gassan-chain-office"), parent, [](const QString& folder) { MakeOffice(folder); });
        ctl = std::make_unique<TGassanDataCtl>();
        ctl->SetParentAccDataPath(parent);
        ctl->SetPrepare(true);
        child1 = parent + QStringLiteral("/01");
        child2 = parent + QStringLiteral("/02");
        OpenParent();
    }
    // A consolidated parent in `folder` whose children 01 and 02 the
    // controller makes from it by backup and restore, and figures entered in
    // the children. Child 02 keeps the travel costs under another internal
    // code: accounts meet by their user codes.
    static void MakeOffice(const QString& folder)
    {
        {
            nvtest::TempDatabase p{platform::DbKind::DataSet, QString(), nvtest::PageWrites::Cached};
            FillChain(p);
            SetKind(p, 2, 2);
            p.Exec(QStringLiteral("UPDATE ACCDEF1 SET KISHU='2026-04-01', KIMATU='2027-03-31', SIME=31, KAISINO=4"));
            p.Exec(QStringLiteral("UPDATE SISETUMST SET BUMEX=1 WHERE SCODE='03'"));
            for (const char* s : {"02", "03"})
                for (const char* h : {"1", "2"})
                    p.Insert("KAMOKU_SZ", {{"SCODE", s}, {"KCODE", "K120"}, {"HCODE", h}, {"BCODE", " "}});
            p.Exec(QStringLiteral("DELETE FROM SISETUMST WHERE SCODE='03'"));
            p.Disconnect();
            if (!QFile::copy(p.Path(), folder + QLatin1Char('/') + DataFileName))
                throw std::runtime_error("cannot place the parent data set");
        }
        {
            TGassanDataCtl make;
            make.SetParentAccDataPath(folder);
            make.SetPrepare(true);
            if (!make.ChildDataSaisakusei())
                throw std::runtime_error("the children were not made");
        }
        {
            FileDb c(folder + QStringLiteral("/01"));
            c.Exec(QStringLiteral("UPDATE KAMOKU_SZ SET KISHU_KOMI=150000, KISHU_NUKI=150000 WHERE SCODE='01' AND KCODE='K100'"));
            c.Exec(QStringLiteral("UPDATE KAMOKU_SZ SET KISHU_KOMI=820000, KISHU_NUKI=820000 WHERE SCODE='01' AND KCODE='K120' AND HCODE='1'"));
            c.Exec(QStringLiteral("UPDATE KAMOKU_SZ SET KISHU_KOMI=30000, KISHU_NUKI=27273 WHERE SCODE='01' AND KCODE='K650' AND BCODE='10'"));
            c.Exec(QStringLiteral("UPDATE KAMOKU_MS SET BYOSAN=0"));
        }
        {
            FileDb c(folder + QStringLiteral("/02"));
            for (const char* t : {"KAMOKUMST", "HOJOMST", "KAMOKU_SZ"})
                c.Exec(QStringLiteral("UPDATE %1 SET KCODE='Z650' WHERE KCODE='K650'").arg(QLatin1String(t)));
            c.Exec(QStringLiteral("UPDATE KAMOKU_SZ SET KISHU_KOMI=45000, KISHU_NUKI=45000 WHERE SCODE='02' AND KCODE='K100'"));
            c.Exec(QStringLiteral("UPDATE KAMOKU_SZ SET KISHU_KOMI=1234567, KISHU_NUKI=1234567 WHERE SCODE='02' AND KCODE='K120' AND HCODE='2'"));
            c.Exec(QStringLiteral("UPDATE KAMOKU_SZ SET KISHU_KOMI=8800, KISHU_NUKI=8000 WHERE SCODE='02' AND KCODE='Z650' AND BCODE=' '"));
        }
    }
    void TearDown() override
    {
        ctl.reset();
        GassanTest::TearDown();
    }
    void OpenParent()
    {
        ASSERT_TRUE(dm.fnAccDatConnected(QString(), parent, false));
        ASSERT_TRUE(dm.fnGetAccInfo());
    }
    void CloseParent() { dm.fnAccDatDisConnected(parent, false, false, false); }
    // The tax codes of the fixture's accounts: taxed sales (received tax),
    // taxed purchases (paid tax), and the code of no tax.
    static void LoadTaxes()
    {
        TaxKbnList.clear();
        for (auto [code, uh, dc] : {std::tuple{110, 1, 2}, {310, 2, 1}, {910, 0, 0}}) {
            TTaxKbnRec r;
            r.TCODE = code;
            r.KariukeKaribaraiKbn = uh;
            r.TaishakuKbn = dc;
            TaxKbnList.push_back(r);
        }
        SetZeirituTable(AccInf.KISHU);
    }
    // Enters `amounts.size()` sales entries of May into child 01 through the journal import.
    void EnterJournal(const QString& child, std::initializer_list<int> amounts)
    {
        QList<QStringList> lines;
        for (int amount : amounts)
            lines << QStringList{"1110", "111", "0", "9990", "999", "0", QString::number(amount), "4",
                                 QStringLiteral("売上金入金 %1").arg(lines.size() + 1)};
        EnterEntries(child, lines);
    }
    // Enters entries of May into the child through the journal import, each
    // given as its debit group, account and tax code, its credit group,
    // account and tax code, amount, rate kind and text.
    void EnterEntries(const QString& child, const QList<QStringList>& entries)
    {
        QString error;
        EXPECT_TRUE(ImportEntries(child, QStringLiteral("01"), entries, &error)) << error.toStdString();
    }
    // The same into the data set in `folder`, for facility `scode`; false
    // (with the import's file error) when the import did not take them all.
    bool ImportEntries(const QString& folder, const QString& scode, const QList<QStringList>& entries, QString* error)
    {
        CloseParent();
        const bool ok = importInto(folder, scode, entries, error);
        dm.fnAccDatDisConnected(folder, false, false, false);
        OpenParent();
        LoadTaxes();
        return ok;
    }
    bool importInto(const QString& folder, const QString& scode, const QList<QStringList>& entries, QString* error)
    {
        if (!dm.fnAccDatConnected(QString(), folder, false) || !dm.fnGetAccInfo())
            return false;
        LoadTaxes();
        QByteArray text = QByteArray("\xEF\xBB\xBF") + QStringLiteral("株式会社みどり商事\r\n").toUtf8();
        int n = 0;
        for (const QStringList& e : entries) {
            ++n;
            const QString date = QStringLiteral("2026/05/%1").arg(10 + n);
            const QStringList f{date, "0", QString::number(130 + n), "0", scode, e[0], e[1], " ", " ", e[2], e[3], e[4], " ", " ", e[5],
                                e[6], "0", "0", "1", "0", e[7], QStringLiteral("\"%1\"").arg(e[8]),
                                QStringLiteral("\"取引先\""), "0", "0", "\"\"", "\"\"", "\"0\"", QString(), date};
            text += f.join(QLatin1Char('\t')).toUtf8() + "\r\n";
        }
        const QString file = root.filePath(QStringLiteral("entries.txt"));
        {
            QFile out(file);
            if (!out.open(QIODevice::WriteOnly))
                return false;
            out.write(text);
        }
        TSiwakeTextIO in;
        in.SetIBTransaction(&dm.IBTransactionDAT);
        in.SetSCODE(scode);
        const bool read = in.fnSiwakeInput(file, QStringLiteral("\t"));
        if (error)
            *error = in.FileError();
        return read && in.OKCount() == static_cast<int>(entries.size());
    }
    QStringList LogTexts() const
    {
        QStringList texts;
        for (const TPelmoraSyoriInfo& e : ctl->GassanLog())
            texts << e.Text;
        return texts;
    }
    static QString Mark(FileDb& db) { return db.Text(QStringLiteral("SELECT '[' || ATEXT || ']' FROM ACCREG WHERE ACODE='合算処理中'")); }
    QString Mark()
    {
        FileDb db(parent);
        return Mark(db);
    }

    std::unique_ptr<TGassanDataCtl> ctl;
    QString child1, child2;
};

TEST_F(GassanRunTest, ParentBalancesAreTheSumOfItsChildren)
{
    ASSERT_TRUE(ctl->DataGassanClear(QString(), nvgkDataGassan));
    EXPECT_FALSE(dm.IBTransactionDAT.Active());
    ASSERT_TRUE(ctl->DataGassan(QStringLiteral("01"), QStringLiteral("新宿店"), child1, nvgkDataGassan))
        << ctl->GassanLog().back().Text.toStdString() << " / " << ctl->GassanLog().size();
    EXPECT_EQ(ctl->GassanStatus(), 1);
    ASSERT_TRUE(ctl->DataGassan(QStringLiteral("02"), QStringLiteral("渋谷店"), child2, nvgkDataGassan))
        << ctl->GassanLog().back().Text.toStdString();
    EXPECT_EQ(ctl->GassanLog().front().Text.left(12), QStringLiteral("『渋谷店』のデータ合算を"));
    EXPECT_EQ(ctl->GassanLog().back().Text, QStringLiteral("『渋谷店』のデータ合算は正常に行われました。"));
    EXPECT_TRUE(ctl->DataGassanFinish());
    EXPECT_FALSE(dm.IBTransactionDAT.Active());
    CloseParent();

    // Each facility of the parent holds what its child holds over all of the
    // child's facilities.
    EXPECT_EQ(Balances(parent, "01"), Balances(child1, nullptr));
    EXPECT_EQ(Balances(parent, "02"), Balances(child2, nullptr));
    EXPECT_EQ(FileDb(parent).Text(QStringLiteral("SELECT SUM(KISHU_KOMI) FROM KAMOKU_SZ")), QStringLiteral("2288367"));
    EXPECT_FALSE(QFileInfo::exists(SystemDef.TEMP + QStringLiteral("/GassanSwk01.txt")));

    // Clearing one facility leaves the other.
    OpenParent();
    ASSERT_TRUE(ctl->DataGassanClear(QStringLiteral("01"), nvgkDataGassanTouki));
    CloseParent();
    EXPECT_TRUE(Balances(parent, "01").isEmpty());
    EXPECT_EQ(Balances(parent, "02"), Balances(child2, nullptr));
}

TEST_F(GassanRunTest, ACheckRunChangesNothingAndReportsEveryDifference)
{
    {
        FileDb c(child2);
        c.Exec(QStringLiteral("INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('30', '企画部')"));
        c.Exec(QStringLiteral("UPDATE ACCDEF1 SET SIME=20"));
        c.Exec(QStringLiteral("UPDATE KAMOKUMST SET GROUPM1='1120' WHERE USERCODE='111'"));
    }
    CloseParent();
    const QStringList before = DumpAllTables(parent);
    OpenParent();
    EXPECT_FALSE(ctl->DataGassan(QStringLiteral("02"), QStringLiteral("渋谷店"), child2, nvgkDataCheck));
    EXPECT_FALSE(dm.IBTransactionDAT.Active());
    QStringList texts;
    for (const TPelmoraSyoriInfo& e : ctl->GassanLog())
        texts << e.Text;
    EXPECT_TRUE(texts.front().startsWith(QStringLiteral("『渋谷店』のデータ体系チェックを開始します。（"))) << texts.front().toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("締日に違いがありました。（31日≠20日）")));
    EXPECT_EQ(texts.back(), QStringLiteral("『渋谷店』のデータ体系チェック中にエラーが発生しました。"));
    EXPECT_EQ(ctl->GassanStatus(), -110);
    CloseParent();
    EXPECT_EQ(DumpAllTables(parent), before);

    // The same child passes once its closing day agrees; the check still
    // writes nothing while the real run adds the department and refuses the
    // account filed under another classification.
    FileDb(child2).Exec(QStringLiteral("UPDATE ACCDEF1 SET SIME=31"));
    OpenParent();
    EXPECT_FALSE(ctl->DataGassan(QStringLiteral("02"), QStringLiteral("渋谷店"), child2, nvgkDataCheck));
    CloseParent();
    EXPECT_EQ(DumpAllTables(parent), before);
    OpenParent();
    EXPECT_FALSE(ctl->DataGassan(QStringLiteral("02"), QStringLiteral("渋谷店"), child2, nvgkDataGassan));
    texts.clear();
    for (const TPelmoraSyoriInfo& e : ctl->GassanLog())
        texts << e.Text;
    EXPECT_TRUE(texts.contains(QStringLiteral("合算データに科目コードが登録されていないか、科目分類に違いがありました。（111: 現金）")));
    CloseParent();
    EXPECT_EQ(FileDb(parent).Text(QStringLiteral("SELECT BNAME FROM BUMONMST WHERE BCODE='30'")), QStringLiteral("企画部"));
}

TEST_F(GassanRunTest, FailuresEndEverythingTheRunStarted)
{
    CloseParent();
    // The data set's connection gone before the clear begins (the server
    // lost): the run's log says the clear failed.
    EXPECT_ANY_THROW(ctl->DataGassanClear(QString(), nvgkDataGassan));
    EXPECT_EQ(ctl->GassanStatus(), -101);
    const QStringList before = DumpAllTables(parent);
    OpenParent();
    // A facility code that is no plain code never reaches a statement.
    EXPECT_THROW(ctl->DataGassanClear(QStringLiteral("0'1"), nvgkDataGassan), std::invalid_argument);
    EXPECT_EQ(ctl->GassanStatus(), -101);
    EXPECT_FALSE(dm.IBTransactionDAT.Active());
    EXPECT_THROW(ctl->DataGassan(QStringLiteral("0'1"), QStringLiteral("x"), child1, nvgkDataGassan), std::invalid_argument);
    EXPECT_FALSE(dm.IBTransactionDAT.Active());

    // A child database that cannot be read: everything is rolled back and the
    // private connection closed before the error reaches the caller.
    FileDb(child1).Exec(QStringLiteral("DROP TABLE ACCVERSION"));
    EXPECT_THROW(ctl->DataGassan(QStringLiteral("01"), QStringLiteral("新宿店"), child1, nvgkDataGassan), EIBError);
    EXPECT_FALSE(dm.IBTransactionDAT.Active());
    EXPECT_TRUE(QFile::rename(child1 + QLatin1Char('/') + DataFileName, child1 + QStringLiteral("/moved.fdb")));

    // No database in the child folder.
    EXPECT_FALSE(ctl->DataGassan(QStringLiteral("01"), QStringLiteral("新宿店"), child1, nvgkDataGassan));
    EXPECT_EQ(ctl->GassanStatus(), -102);
    CloseParent();
    EXPECT_EQ(DumpAllTables(parent), before);
}

TEST(GassanStatus, FirstErrorOrTheClosingEntryDecides)
{
    auto e = [](TNvStatusType t, int32_t c) { return TPelmoraSyoriInfo{QStringLiteral("DataGassan"), t, c, QString()}; };
    EXPECT_EQ(TGassanDataCtl::GetGassanStatus({}), 0);
    EXPECT_EQ(TGassanDataCtl::GetGassanStatus({e(nvstInformation, 0)}), 0);
    EXPECT_EQ(TGassanDataCtl::GetGassanStatus({e(nvstInformation, 0), e(nvstError, -100), e(nvstError, -110)}), -100);
    EXPECT_EQ(TGassanDataCtl::GetGassanStatus({e(nvstInformation, 0), e(nvstInformation, 1), e(nvstError, -120)}), 1);
}

TEST_F(GassanRunTest, JournalEntriesOfAChildLandInItsFacility)
{
    // Three entries of shop 01, entered into its child through the journal import.
    EnterJournal(child1, {10000, 2500, 730});
    ASSERT_TRUE(ctl->DataGassanClear(QString(), nvgkDataGassanTouki));
    const bool done = ctl->DataGassan(QStringLiteral("01"), QStringLiteral("新宿店"), child1, nvgkDataGassanTouki);
    QString log;
    for (const TPelmoraSyoriInfo& e : ctl->GassanLog())
        log += e.Text + QLatin1Char('\n');
    ASSERT_TRUE(done) << log.toStdString();
    CloseParent();
    const QString entries =
        QStringLiteral("SELECT S.SCODE, S.HIZUKE, K.USERCODE, S.KINGAKU FROM SIWAKE S JOIN KAMOKUMST K ON K.KCODE=S.KCODE "
                       "WHERE S.TAISHAKU=1 AND S.DELFLG=0 ORDER BY S.HIZUKE");
    const QStringList parentRows = FileDb(parent).Rows(entries);
    EXPECT_EQ(parentRows, FileDb(child1).Rows(entries));
    EXPECT_EQ(parentRows.size(), 3);
    EXPECT_FALSE(QFileInfo::exists(SystemDef.TEMP + QStringLiteral("/GassanSwk01.txt")));
}

TEST_F(GassanRunTest, CodeLengthAndCostUnitSettingsOfTheChildMustMatch)
{
    {
        FileDb c(child2);
        c.Exec(QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', '個別原価使用区分', '整数', '1')"));
        c.Exec(QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', '補助コード桁数', '整数', '2')"));
    }
    const uint8_t oem = OemKind;
    OemKind = 1;
    EXPECT_FALSE(ctl->DataGassan(QStringLiteral("02"), QStringLiteral("渋谷店"), child2, nvgkDataCheck));
    OemKind = oem;
    QStringList texts;
    for (const TPelmoraSyoriInfo& e : ctl->GassanLog())
        texts << e.Text;
    EXPECT_TRUE(texts.contains(QStringLiteral("補助コードの最大桁数の設定に違いがありました。"))) << texts.join('\n').toStdString();
    EXPECT_TRUE(texts.contains(AccInf.KobetuGenkaAlias + QStringLiteral("管理区分に違いがありました。"))) << texts.join('\n').toStdString();
}

// A check run inside a transaction the caller holds and then commits leaves
// the parent as it was: what the checks add is taken back under the run's
// own save point.
TEST_F(GassanRunTest, ACheckInTheCallersTransactionLeavesNothingForItsCommit)
{
    FileDb(child2).Exec(QStringLiteral("INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('30', '企画部')"));
    CloseParent();
    const QStringList before = DumpAllTables(parent);
    OpenParent();
    dm.IBTransactionDAT.StartTransaction();
    ctl->DataGassan(QStringLiteral("02"), QStringLiteral("渋谷店"), child2, nvgkDataCheck);
    ASSERT_TRUE(dm.IBTransactionDAT.Active()) << "the caller's transaction stays the caller's";
    dm.IBTransactionDAT.Commit();
    CloseParent();
    EXPECT_EQ(DumpAllTables(parent), before);
}

// One journal line of a child that the parent refuses (a date the child's
// file holds outside the year) keeps the whole child out: its balances
// too, where they used to stay committed without its journal.
TEST_F(GassanRunTest, AChildGoesInWholeOrNotAtAllAndTheLogSaysWhich)
{
    EnterJournal(child1, {10000, 2500, 730});
    FileDb(child1).Exec(QStringLiteral("UPDATE SIWAKE SET HIZUKE='2031-05-12' WHERE SWKREC=(SELECT MAX(SWKREC) FROM SIWAKE)"));
    ASSERT_TRUE(ctl->DataGassanClear(QString(), nvgkDataGassanTouki));
    EXPECT_FALSE(ctl->DataGassan(QStringLiteral("01"), QStringLiteral("新宿店"), child1, nvgkDataGassanTouki));
    EXPECT_TRUE(LogTexts().contains(QStringLiteral("『新宿店』の残高と仕訳は合算されませんでした（分散データ全体を取り込んでいません）。")))
        << LogTexts().join('\n').toStdString();
    EXPECT_EQ(ctl->GassanStatus(), -120);
    // The next child goes in whole.
    EXPECT_TRUE(ctl->DataGassan(QStringLiteral("02"), QStringLiteral("渋谷店"), child2, nvgkDataGassanTouki));
    EXPECT_EQ(LogTexts().back(), QStringLiteral("『渋谷店』のデータ合算は正常に行われました。"));
    CloseParent();
    EXPECT_TRUE(Balances(parent, "01").isEmpty());
    EXPECT_EQ(FileDb(parent).Text(QStringLiteral("SELECT COUNT(*) FROM SIWAKE")), QStringLiteral("0"));
    EXPECT_EQ(Balances(parent, "02"), Balances(child2, nullptr));

    // With the line mended the child goes in whole.
    FileDb(child1).Exec(QStringLiteral("UPDATE SIWAKE SET HIZUKE='2026-05-12' WHERE HIZUKE='2031-05-12'"));
    OpenParent();
    LoadTaxes();
    ASSERT_TRUE(ctl->DataGassanClear(QString(), nvgkDataGassanTouki));
    EXPECT_TRUE(ctl->DataGassan(QStringLiteral("01"), QStringLiteral("新宿店"), child1, nvgkDataGassanTouki))
        << LogTexts().join('\n').toStdString();
    EXPECT_TRUE(ctl->DataGassan(QStringLiteral("02"), QStringLiteral("渋谷店"), child2, nvgkDataGassanTouki));
    EXPECT_TRUE(ctl->DataGassanFinish());
    CloseParent();
    EXPECT_EQ(Balances(parent, "01"), Balances(child1, nullptr));
    EXPECT_EQ(FileDb(parent).Text(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE TAISHAKU=1")), QStringLiteral("3"));
}

// A child's entry on a sub-account or a department the parent does not keep
// for the account (its balance rows lack them) is refused as the journal
// import refuses it, and the child fails whole: no period totals without
// their account rows.
TEST_F(GassanRunTest, AnEntryOnASubAccountOrDepartmentTheParentLacksFailsTheChild)
{
    EnterJournal(child1, {10000, 2500, 730});
    {
        FileDb c(child1);
        c.Exec(QStringLiteral("UPDATE SIWAKE SET HCODE='77' WHERE TAISHAKU=1 AND HIZUKE='2026-05-11'"));
        c.Exec(QStringLiteral("UPDATE SIWAKE SET R_BCODE='99' WHERE TAISHAKU=1 AND HIZUKE='2026-05-12'"));
    }
    ASSERT_TRUE(ctl->DataGassanClear(QString(), nvgkDataGassanTouki));
    EXPECT_FALSE(ctl->DataGassan(QStringLiteral("01"), QStringLiteral("新宿店"), child1, nvgkDataGassanTouki));
    EXPECT_EQ(ctl->GassanStatus(), -120);
    const QStringList texts = LogTexts();
    EXPECT_EQ(texts.filter(QStringLiteral("(日付:2026/05/11 ")).filter(QStringLiteral(") 借方の科目コードの設定が不正です。")).size(), 1)
        << texts.join('\n').toStdString();
    EXPECT_EQ(texts.filter(QStringLiteral("(日付:2026/05/12 ")).filter(QStringLiteral(") 貸方の科目コードの設定が不正です。")).size(), 1)
        << texts.join('\n').toStdString();
    EXPECT_FALSE(ctl->DataGassanFinish());
    CloseParent();
    FileDb p(parent);
    EXPECT_EQ(p.Text(QStringLiteral("SELECT COUNT(*) FROM SIWAKE")), QStringLiteral("0"));
    EXPECT_EQ(p.Text(QStringLiteral("SELECT COUNT(*) FROM KAMOKU_MS WHERE HCODE='77' OR BCODE='99'")), QStringLiteral("0"));
}

// The clear marks the parent in the same commit; the mark goes only when
// every child since the clear went in, and a marked parent is refused by
// whatever would build on its half-filled figures.
TEST_F(GassanRunTest, AnUnfinishedRunStaysMarkedUntilARunCompletes)
{
    CloseParent();
    EXPECT_EQ(Mark(), QString());
    OpenParent();
    ASSERT_TRUE(ctl->DataGassanClear(QString(), nvgkDataGassan));
    EXPECT_EQ(Mark(), QStringLiteral("[]"));
    ASSERT_TRUE(ctl->DataGassan(QStringLiteral("01"), QStringLiteral("新宿店"), child1, nvgkDataGassan));
    FileDb(child2).Exec(QStringLiteral("UPDATE ACCDEF1 SET SIME=20"));
    EXPECT_FALSE(ctl->DataGassan(QStringLiteral("02"), QStringLiteral("渋谷店"), child2, nvgkDataGassan));
    // A check made in the middle of the run does not make it complete.
    EXPECT_TRUE(ctl->DataGassan(QStringLiteral("01"), QStringLiteral("新宿店"), child1, nvgkDataCheck));
    EXPECT_FALSE(ctl->DataGassanFinish());
    EXPECT_EQ(LogTexts().back(), QStringLiteral("合算されなかった分散データがあるため、合算処理は完了していません。"));
    EXPECT_EQ(Mark(), QStringLiteral("[]"));

    // Another controller (a new run after a crash) may not add to it, nor
    // clear only one facility of it; a check still runs.
    TGassanDataCtl other;
    EXPECT_FALSE(other.DataGassan(QStringLiteral("01"), QStringLiteral("新宿店"), child1, nvgkDataGassan));
    EXPECT_EQ(other.GassanStatus(), -101);
    EXPECT_FALSE(other.DataGassanClear(QStringLiteral("01"), nvgkDataGassan));
    EXPECT_EQ(other.GassanLog().back().Text,
              QStringLiteral("前回の合算データ全体の合算処理が完了していません。全体の合算を実行し直して下さい。"));
    EXPECT_TRUE(other.DataGassan(QStringLiteral("01"), QStringLiteral("新宿店"), child1, nvgkDataCheck));
    EXPECT_FALSE(dm.IBTransactionDAT.Active());

    // A full run again completes and takes the mark off.
    FileDb(child2).Exec(QStringLiteral("UPDATE ACCDEF1 SET SIME=31"));
    ASSERT_TRUE(other.DataGassanClear(QString(), nvgkDataGassan));
    ASSERT_TRUE(other.DataGassan(QStringLiteral("01"), QStringLiteral("新宿店"), child1, nvgkDataGassan));
    ASSERT_TRUE(other.DataGassan(QStringLiteral("02"), QStringLiteral("渋谷店"), child2, nvgkDataGassan));
    ASSERT_TRUE(other.DataGassan(QStringLiteral("02"), QStringLiteral("渋谷店"), child2, nvgkDataCheck));
    EXPECT_TRUE(other.DataGassanFinish());
    CloseParent();
    FileDb p(parent);
    EXPECT_EQ(Mark(p), QString());
    EXPECT_EQ(Balances(p, "01"), Balances(child1, nullptr));
    EXPECT_EQ(Balances(p, "02"), Balances(child2, nullptr));
}

// A child taken twice after one clear would double every figure of the
// parent: the second take is refused, also through another spelling of its
// folder, and the run still completes with each child once. The next run
// (a clear again) takes it again.
TEST_F(GassanRunTest, AChildIsTakenOncePerRun)
{
    EnterJournal(child1, {10000, 2500, 730});
    CloseParent();
    const QString entries = QStringLiteral("SELECT COUNT(*), SUM(KINGAKU) FROM SIWAKE WHERE TAISHAKU=1 AND DELFLG=0");
    const QString child1Entries = FileDb(child1).Text(entries);
    OpenParent();
    LoadTaxes();
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(ctl->DataGassanClear(QString(), nvgkDataGassan));
        ASSERT_TRUE(ctl->DataGassan(QStringLiteral("01"), QStringLiteral("新宿店"), child1, nvgkDataGassan))
            << LogTexts().join('\n').toStdString();
        ASSERT_TRUE(ctl->DataGassan(QStringLiteral("02"), QStringLiteral("渋谷店"), child2, nvgkDataGassan));
        // A check of a child taken is no take.
        EXPECT_TRUE(ctl->DataGassan(QStringLiteral("01"), QStringLiteral("新宿店"), child1, nvgkDataCheck));
        for (const QString& again : {child1, parent + QStringLiteral("/./01/"), child2}) {
            EXPECT_FALSE(ctl->DataGassan(QStringLiteral("01"), QStringLiteral("新宿店"), again, nvgkDataGassan)) << again.toStdString();
            EXPECT_EQ(ctl->GassanStatus(), -110);
            ASSERT_EQ(ctl->GassanLog().size(), 2u);
            EXPECT_TRUE(ctl->GassanLog().back().Text.startsWith(QStringLiteral("『新宿店』は今回の合算処理で既に合算されています（")))
                << ctl->GassanLog().back().Text.toStdString();
            EXPECT_TRUE(ctl->GassanLog().back().Text.endsWith(
                QStringLiteral("）。同じ分散データを二度合算することはできません。"
                               "その数値は合算データに含まれていますので、このまま残りの分散データの合算を続けて下さい。")));
        }
        EXPECT_FALSE(dm.IBTransactionDAT.Active());
        EXPECT_TRUE(ctl->DataGassanFinish());
        CloseParent();
        {
            FileDb p(parent);
            EXPECT_EQ(Mark(p), QString());
            EXPECT_EQ(Balances(p, "01"), Balances(child1, nullptr));
            EXPECT_EQ(Balances(p, "02"), Balances(child2, nullptr));
            EXPECT_EQ(p.Text(entries), child1Entries);
            // The children stay recorded with their figures until the next clear.
            EXPECT_EQ(p.Text(QStringLiteral("SELECT COUNT(*) FROM ACCREG WHERE AGROUP=:G"), {{"G", TGassanDataCtl::TakenChildGroup}}),
                      QStringLiteral("2"));
        }
        OpenParent();
        LoadTaxes();
    }

    // After the clear of one facility only that facility takes a child: the
    // other still holds its child's figures.
    ASSERT_TRUE(ctl->DataGassanClear(QStringLiteral("01"), nvgkDataGassan));
    EXPECT_FALSE(ctl->DataGassan(QStringLiteral("02"), QStringLiteral("渋谷店"), child2, nvgkDataGassan));
    EXPECT_EQ(ctl->GassanLog().back().Text,
              QStringLiteral("合算データのクリアは施設[01]だけに行われたため、『渋谷店』を施設[02]に合算することはできません。"));
    EXPECT_TRUE(ctl->DataGassan(QStringLiteral("01"), QStringLiteral("新宿店"), child1, nvgkDataGassan));
    EXPECT_TRUE(ctl->DataGassanFinish());
    CloseParent();
    EXPECT_EQ(Balances(parent, "01"), Balances(child1, nullptr));
    EXPECT_EQ(Balances(parent, "02"), Balances(child2, nullptr));
}

// A child stays in the parent's figures after the run's finish: taken again
// without a clear it would count twice while the log says it went well. It is
// refused in words that say why, by this controller and by a later one, with
// nothing added; a clear (of the whole parent or of the child's facility)
// lets it in again, and a facility's clear keeps the other facility's
// children recorded.
TEST_F(GassanRunTest, AChildIsNotTakenAgainAfterTheFinishUntilAClear)
{
    EnterJournal(child1, {1000});
    CloseParent();
    const QString entries = QStringLiteral("SELECT COUNT(*) || '|' || COALESCE(SUM(KINGAKU), 0) FROM SIWAKE WHERE TAISHAKU=1 AND DELFLG=0");
    const QString childEntries = FileDb(child1).Text(entries);
    ASSERT_EQ(childEntries, QStringLiteral("1|1000.0000"));
    OpenParent();
    LoadTaxes();
    ASSERT_TRUE(ctl->DataGassanClear(QString(), nvgkDataGassan));
    ASSERT_TRUE(ctl->DataGassan(QStringLiteral("01"), QStringLiteral("child01"), child1, nvgkDataGassan)) << LogTexts().join('\n').toStdString();
    ASSERT_TRUE(ctl->DataGassan(QStringLiteral("02"), QStringLiteral("child02"), child2, nvgkDataGassan));
    ASSERT_TRUE(ctl->DataGassanFinish());
    const auto inOnce = [&] {
        FileDb p(parent);
        EXPECT_EQ(p.Text(entries), childEntries);
        EXPECT_EQ(Balances(p, "01"), Balances(child1, nullptr));
        EXPECT_EQ(Balances(p, "02"), Balances(child2, nullptr));
        EXPECT_EQ(Mark(p), QString());
    };
    const QString refusedStart = QStringLiteral("『child01』は前回の合算データのクリアの後に既に合算されています（");
    const QString refusedEnd =
        QStringLiteral("）。同じ分散データを二度合算することはできません。合算し直す場合は、合算データのクリアから実行して下さい。");

    // The same controller after its finish, and a later one.
    TGassanDataCtl later;
    for (TGassanDataCtl* c : {ctl.get(), &later}) {
        EXPECT_FALSE(c->DataGassan(QStringLiteral("01"), QStringLiteral("child01"), child1, nvgkDataGassan));
        EXPECT_EQ(c->GassanStatus(), -110);
        ASSERT_EQ(c->GassanLog().size(), 2u);
        EXPECT_TRUE(c->GassanLog().back().Text.startsWith(refusedStart) && c->GassanLog().back().Text.endsWith(refusedEnd))
            << c->GassanLog().back().Text.toStdString();
        EXPECT_FALSE(dm.IBTransactionDAT.Active());
        CloseParent();
        inOnce();
        OpenParent();
        LoadTaxes();
    }

    // A clear of facility 02 takes only child 02 out: child 01 is still in.
    ASSERT_TRUE(later.DataGassanClear(QStringLiteral("02"), nvgkDataGassan));
    ASSERT_TRUE(later.DataGassan(QStringLiteral("02"), QStringLiteral("child02"), child2, nvgkDataGassan)) << LogTexts().join('\n').toStdString();
    ASSERT_TRUE(later.DataGassanFinish());
    EXPECT_FALSE(later.DataGassan(QStringLiteral("01"), QStringLiteral("child01"), child1, nvgkDataGassan));
    EXPECT_TRUE(later.GassanLog().back().Text.startsWith(refusedStart)) << later.GassanLog().back().Text.toStdString();
    CloseParent();
    inOnce();
    OpenParent();
    LoadTaxes();

    // A clear of the whole parent lets both in again, once.
    ASSERT_TRUE(later.DataGassanClear(QString(), nvgkDataGassan));
    ASSERT_TRUE(later.DataGassan(QStringLiteral("01"), QStringLiteral("child01"), child1, nvgkDataGassan));
    ASSERT_TRUE(later.DataGassan(QStringLiteral("02"), QStringLiteral("child02"), child2, nvgkDataGassan));
    ASSERT_TRUE(later.DataGassanFinish());
    CloseParent();
    inOnce();
}

// A parent without a company name takes its children's entries: the transfer
// file names it as it is (a blank first line), and a failure of the transfer
// always says what went wrong.
TEST_F(GassanRunTest, AParentWithoutACompanyNameTakesItsChildrensEntries)
{
    EnterJournal(child1, {1000, 250});
    CloseParent();
    FileDb(parent).Exec(QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU=''"));
    OpenParent();
    LoadTaxes();
    ASSERT_TRUE(AccInf.SHOUGOU.isEmpty());
    ASSERT_TRUE(ctl->DataGassanClear(QString(), nvgkDataGassan));
    EXPECT_TRUE(ctl->DataGassan(QStringLiteral("01"), QStringLiteral("child01"), child1, nvgkDataGassan)) << LogTexts().join('\n').toStdString();
    EXPECT_EQ(LogTexts().back(), QStringLiteral("『child01』のデータ合算は正常に行われました。"));
    CloseParent();
    const QString entries = QStringLiteral("SELECT HIZUKE, KINGAKU, TEKTEXT FROM SIWAKE WHERE TAISHAKU=1 ORDER BY HIZUKE");
    EXPECT_EQ(FileDb(parent).Rows(entries), FileDb(child1).Rows(entries));
    EXPECT_EQ(FileDb(parent).Rows(entries).size(), 2);
}

// Every character of a child's journal texts arrives in the parent as the
// child holds it: the transfer file is this program's own, and the cleaning
// the journal file for other programs gets (an apostrophe read back as a
// double quote, separators and line breaks dropped, blanks trimmed) has no
// place in it.
TEST_F(GassanRunTest, JournalTextsArriveInTheParentAsTheChildHoldsThem)
{
    struct Case {
        const char* what;
        QString text;
    };
    const Case cases[] = {
        {"apostrophe", QStringLiteral("O'Brien様 'すぐ'")},
        {"double quote", QStringLiteral("\"至急\" と \"\"二重\"\"")},
        {"both quotes", QStringLiteral("'\"'")},
        {"comma", QStringLiteral("東京都,港区,芝")},
        {"tab", QStringLiteral("前\t後\t\t")},
        {"line breaks", QStringLiteral("一行目\r\n二行目\n")},
        {"half-width katakana", QStringLiteral("ｶﾌﾞｼｷｶﾞｲｼｬ ﾐﾄﾞﾘ")},
        {"surrogate pair", QStringLiteral("𠮷野家の𩸽")},
        {"not in CP932", QStringLiteral("Café 한국 ✓")},
        {"percent signs", QStringLiteral("100% と %41%2")},
        {"blanks at the ends", QStringLiteral("  前後に空白　")},
        {"byte-order mark", QStringLiteral("印") + QChar(0xFEFF) + QStringLiteral("鑑")},
    };
    QList<QStringList> lines;
    for (size_t i = 0; i < std::size(cases); ++i)
        lines << QStringList{"1110", "111", "0", "9990", "999", "0", QString::number(1000 + i), "4", QStringLiteral("仮")};
    EnterEntries(child1, lines);
    CloseParent();
    {
        FileDb c(child1);
        for (size_t i = 0; i < std::size(cases); ++i) {
            const QString& t = cases[i].text;
            c.Exec(QStringLiteral("UPDATE SIWAKE SET TEKTEXT=:T, TORTEXT=:T, COMMENT=:T, AO_COMMENT=:T, KNAME=:N WHERE KINGAKU=:K"),
                   {{"T", t}, {"N", t.left(20)}, {"K", QString::number(1000 + i)}});
            c.Exec(QStringLiteral("UPDATE SIWAKE2 SET SHONIN_OPCODE=23, SHONIN_NAME=:N, SHONIN_HIZUKE='2026-06-01 10:00:00' "
                                  "WHERE SWKREC=(SELECT SWKREC FROM SIWAKE WHERE TAISHAKU=1 AND KINGAKU=:K)"),
                   {{"N", t.left(20)}, {"K", QString::number(1000 + i)}});
        }
    }
    OpenParent();
    LoadTaxes();
    ASSERT_TRUE(ctl->DataGassanClear(QString(), nvgkDataGassan));
    ASSERT_TRUE(ctl->DataGassan(QStringLiteral("01"), QStringLiteral("新宿店"), child1, nvgkDataGassan)) << LogTexts().join('\n').toStdString();
    CloseParent();
    const QString texts = QStringLiteral("SELECT S.TEKTEXT, S.TORTEXT, S.COMMENT, S.AO_COMMENT, S.KNAME, L.SHONIN_NAME FROM SIWAKE S "
                                         "JOIN SIWAKE2 L ON L.SWKREC=S.SWKREC WHERE S.TAISHAKU=1 AND S.KINGAKU=:K");
    FileDb p(parent);
    FileDb c(child1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        const QString held = c.Text(texts, {{"K", QString::number(1000 + i)}});
        ASSERT_EQ(held.section(QLatin1Char('|'), 0, 0), cases[i].text);
        EXPECT_EQ(p.Text(texts, {{"K", QString::number(1000 + i)}}), held);
    }
}

// A child another program holds (a stand-alone engine keeps its file to
// itself) is refused in words, with nothing added and no error raised; once
// the other program is gone, it goes in.
TEST_F(GassanRunTest, AChildAnotherProgramHoldsIsRefusedInWords)
{
    ASSERT_TRUE(ctl->DataGassanClear(QString(), nvgkDataGassan));
    {
        // The other program starts while this one has the parent closed (it
        // would otherwise keep the parent's open file, and its lock, as well).
        CloseParent();
        nvtest::HeldDatabase other(child1 + QLatin1Char('/') + DataFileName);
        OpenParent();
        bool taken = true;
        EXPECT_NO_THROW(taken = ctl->DataGassan(QStringLiteral("01"), QStringLiteral("新宿店"), child1, nvgkDataGassan));
        EXPECT_FALSE(taken);
        EXPECT_EQ(ctl->GassanStatus(), -102);
        EXPECT_TRUE(LogTexts().back().startsWith(QStringLiteral("『新宿店』の分散データは他のプログラムが使用中のため、開くことができませんでした。（")))
            << LogTexts().join('\n').toStdString();
        EXPECT_FALSE(dm.IBTransactionDAT.Active());
        EXPECT_FALSE(ctl->DataGassanFinish());
        CloseParent();
        EXPECT_TRUE(Balances(parent, "01").isEmpty());
        OpenParent();
    }
    ASSERT_TRUE(ctl->DataGassanClear(QString(), nvgkDataGassan));
    ASSERT_TRUE(ctl->DataGassan(QStringLiteral("01"), QStringLiteral("新宿店"), child1, nvgkDataGassan)) << LogTexts().join('\n').toStdString();
    ASSERT_TRUE(ctl->DataGassan(QStringLiteral("02"), QStringLiteral("渋谷店"), child2, nvgkDataGassan));
    EXPECT_TRUE(ctl->DataGassanFinish());
    CloseParent();
    EXPECT_EQ(Balances(parent, "01"), Balances(child1, nullptr));
}

// The journal travels through a file of the run's own: a file or folder
// another user left under the shared name in the temporary folder neither
// stops the run nor is touched, and the run leaves nothing behind. The work
// folder of a run that was cut off goes; one of a run still going stays.
TEST_F(GassanRunTest, TheTransferFileIsTheRunsOwn)
{
    EnterJournal(child1, {1000});
    const QString shared = QDir(SystemDef.TEMP).filePath(QStringLiteral("GassanSwk01.txt"));
    ASSERT_TRUE(QDir().mkpath(shared + QStringLiteral("/another-user")));
    // A process that has ended: its number names no process any more.
    QProcess gone;
    gone.start(QStringLiteral("true"), {});
    ASSERT_TRUE(gone.waitForStarted(10000));
    const qint64 gonePid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished(10000));
    const QString cutOff = QDir(SystemDef.TEMP).filePath(QStringLiteral("GassanSwk-%1-aB3dE9").arg(gonePid));
    ASSERT_TRUE(QDir().mkpath(cutOff));
    QFile(cutOff + QStringLiteral("/GassanSwk01.txt")).open(QIODevice::WriteOnly);
    const QString going = QDir(SystemDef.TEMP).filePath(QStringLiteral("GassanSwk-%1-xY7zQ2").arg(::getppid()));
    ASSERT_TRUE(QDir().mkpath(going));
    QStringList before = QDir(SystemDef.TEMP).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    before.removeAll(QFileInfo(cutOff).fileName());
    ASSERT_TRUE(ctl->DataGassanClear(QString(), nvgkDataGassan));
    EXPECT_TRUE(ctl->DataGassan(QStringLiteral("01"), QStringLiteral("新宿店"), child1, nvgkDataGassan)) << LogTexts().join('\n').toStdString();
    EXPECT_TRUE(QFileInfo(shared + QStringLiteral("/another-user")).isDir());
    EXPECT_EQ(QDir(SystemDef.TEMP).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    CloseParent();
    EXPECT_EQ(FileDb(parent).Text(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE TAISHAKU=1")), QStringLiteral("1"));
}

// A run killed at any of its moments leaves the parent marked as unfinished
// (or, killed after its end, complete and unmarked); a new run completes
// and takes the mark off.
TEST_F(GassanRunTest, AKilledRunLeavesTheParentMarkedAndARunAgainCompletes)
{
    if (nvtest::isCrashChild()) {
        ASSERT_TRUE(dm.fnAccDatConnected(QString(), nvtest::crashArg(QStringLiteral("PARENT")), false));
        ASSERT_TRUE(dm.fnGetAccInfo());
        LoadTaxes();
        TGassanDataCtl run;
        ASSERT_TRUE(run.DataGassanClear(QString(), nvgkDataGassan));
        ASSERT_TRUE(run.DataGassan(QStringLiteral("01"), QStringLiteral("新宿店"), nvtest::crashArg(QStringLiteral("CHILD1")), nvgkDataGassan));
        ASSERT_TRUE(run.DataGassan(QStringLiteral("02"), QStringLiteral("渋谷店"), nvtest::crashArg(QStringLiteral("CHILD2")), nvgkDataGassan));
        ASSERT_TRUE(run.DataGassanFinish());
        dm.fnAccDatDisConnected(nvtest::crashArg(QStringLiteral("PARENT")), false, false, false);
        return;
    }
    EnterJournal(child1, {10000, 2500, 730});
    CloseParent();
    const QString entries = QStringLiteral("SELECT S.SCODE, S.HIZUKE, K.USERCODE, S.KINGAKU FROM SIWAKE S JOIN KAMOKUMST K ON K.KCODE=S.KCODE "
                                           "WHERE S.TAISHAKU=1 ORDER BY S.HIZUKE");
    // The checks of the parent read it through one connection.
    const auto complete = [&](FileDb& p) {
        EXPECT_EQ(Mark(p), QString());
        EXPECT_EQ(Balances(p, "01"), Balances(child1, nullptr));
        EXPECT_EQ(Balances(p, "02"), Balances(child2, nullptr));
        EXPECT_EQ(p.Rows(entries).size(), 3);
    };
    nvtest::CrashPlan plan;
    plan.args = {{QStringLiteral("PARENT"), parent}, {QStringLiteral("CHILD1"), child1}, {QStringLiteral("CHILD2"), child2}};
    const QStringList points = nvtest::crashPointsReached(plan);
    ASSERT_TRUE(points.contains(QStringLiteral("gassan.child-committed"))) << points.join(' ').toStdString();
    {
        FileDb p(parent);
        complete(p);
    }
    for (const QString& point : points) {
        for (int hit = 1; hit <= (point.startsWith(QStringLiteral("gassan.child")) ? 2 : 1); ++hit) {
            SCOPED_TRACE(QStringLiteral("%1 #%2").arg(point).arg(hit).toStdString());
            plan.atPoint = point;
            plan.pointHit = hit;
            const nvtest::CrashOutcome r = nvtest::runCrashChild(plan);
            ASSERT_TRUE(r.killed) << r.describe().toStdString();
            {
                FileDb p(parent);
                if (point == QLatin1String("gassan.finished"))
                    complete(p);
                else
                    EXPECT_EQ(Mark(p), QStringLiteral("[]")) << "a half-consolidated parent without its mark";
                // The record of the children taken holds exactly those whose figures are in.
                const int in = (Balances(p, "01").isEmpty() ? 0 : 1) + (Balances(p, "02").isEmpty() ? 0 : 1);
                EXPECT_EQ(p.Text(QStringLiteral("SELECT COUNT(*) FROM ACCREG WHERE AGROUP=:G"), {{"G", TGassanDataCtl::TakenChildGroup}}),
                          QString::number(in));
            }

            OpenParent();
            LoadTaxes();
            TGassanDataCtl again;
            ASSERT_TRUE(again.DataGassanClear(QString(), nvgkDataGassan));
            ASSERT_TRUE(again.DataGassan(QStringLiteral("01"), QStringLiteral("新宿店"), child1, nvgkDataGassan));
            ASSERT_TRUE(again.DataGassan(QStringLiteral("02"), QStringLiteral("渋谷店"), child2, nvgkDataGassan));
            ASSERT_TRUE(again.DataGassanFinish());
            CloseParent();
            FileDb p(parent);
            complete(p);
        }
    }
}

// An amount of a child whose account, sub-account or department has no row in
// the parent's facility is not left out silently: the child fails, names the
// row, and nothing of it stays; with the row in the parent it goes in whole.
TEST_F(GassanRunTest, AnAmountWithoutItsRowInTheParentFailsTheChild)
{
    struct Case {
        const char* entered;
        const char* logged;
    };
    const Case cases[] = {
        {"UPDATE KAMOKU_SZ SET KISHU_KOMI=7000, KISHU_NUKI=7000 WHERE SCODE='01' AND KCODE='Z650' AND BCODE='10'",
         "合算データの施設[02]に該当する行がないため、期首残高を合算できません。（科目:651 補助: 部門:10）"},
        {"INSERT INTO KAMOKU_MS (SCODE, KCODE, HCODE, BCODE, MNUM, BYOSAN) VALUES ('01', 'Z650', ' ', '10', 1, 12000)",
         "合算データの施設[02]に該当する行がないため、予算を合算できません。（科目:651 補助: 部門:10）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entered);
        CloseParent();
        FileDb(child2).Exec(QStringLiteral("DELETE FROM KAMOKU_MS WHERE BCODE='10'"));
        FileDb(child2).Exec(QStringLiteral("UPDATE KAMOKU_SZ SET KISHU_KOMI=0, KISHU_NUKI=0 WHERE BCODE='10'"));
        FileDb(child2).Exec(QString::fromUtf8(c.entered));
        OpenParent();
        ASSERT_TRUE(ctl->DataGassanClear(QString(), nvgkDataGassan));
        EXPECT_FALSE(ctl->DataGassan(QStringLiteral("02"), QStringLiteral("渋谷店"), child2, nvgkDataGassan));
        EXPECT_EQ(ctl->GassanStatus(), -120);
        EXPECT_TRUE(LogTexts().contains(QString::fromUtf8(c.logged))) << LogTexts().join('\n').toStdString();
        EXPECT_FALSE(ctl->DataGassanFinish());
        CloseParent();
        EXPECT_TRUE(Balances(parent, "02").isEmpty());
        EXPECT_EQ(FileDb(parent).Text(QStringLiteral("SELECT COUNT(*) FROM KAMOKU_MS WHERE BYOSAN<>0")), QStringLiteral("0"));
        OpenParent();
    }

    // The parent's facility gets the department row: the child goes in whole,
    // its budget for a month the parent has no period row of too.
    CloseParent();
    FileDb(parent).Exec(QStringLiteral("INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('02', 'K650', ' ', '10')"));
    FileDb(child2).Exec(QStringLiteral("DELETE FROM KAMOKU_MS WHERE BCODE='10'"));
    FileDb(child2).Exec(QStringLiteral("UPDATE KAMOKU_SZ SET KISHU_KOMI=7000, KISHU_NUKI=7000 WHERE SCODE='01' AND KCODE='Z650' AND BCODE='10'"));
    FileDb(child2).Exec(QStringLiteral("INSERT INTO KAMOKU_MS (SCODE, KCODE, HCODE, BCODE, MNUM, BYOSAN) VALUES ('01', 'Z650', ' ', '10', 7, 12000)"));
    const QString budget = QStringLiteral("SELECT SUM(BYOSAN) FROM KAMOKU_MS WHERE SCODE='02' AND KCODE='K650' AND BCODE='10' AND MNUM=7");
    ASSERT_EQ(FileDb(parent).Text(budget), QStringLiteral("<null>"));
    OpenParent();
    ASSERT_TRUE(ctl->DataGassanClear(QString(), nvgkDataGassan));
    EXPECT_TRUE(ctl->DataGassan(QStringLiteral("02"), QStringLiteral("渋谷店"), child2, nvgkDataGassan))
        << LogTexts().join('\n').toStdString();
    CloseParent();
    EXPECT_EQ(Balances(parent, "02"), Balances(child2, nullptr));
    EXPECT_EQ(FileDb(parent).Text(budget), QStringLiteral("12000"));
}

// Children with cost units go in when their cost-unit settings match the
// parent's, also a balance on an account or of a cost unit the parent has no
// balance row for; a run again counts their opening balances once; a
// facility's run is refused, since cost units are not kept per facility.
TEST_F(GassanRunTest, CostUnitBalancesGoInOnceForTheWholeParent)
{
    CloseParent();
    for (const QString& f : {parent, child1}) {
        FileDb d(f);
        for (auto [code, value] : {std::pair{"個別原価使用区分", "1"}, {"個別原価コード桁数", "1"}})
            d.Exec(QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', :C, '整数', :V)"),
                   {{"C", QString::fromUtf8(code)}, {"V", QString::fromUtf8(value)}});
        d.Exec(QStringLiteral("INSERT INTO KOBETU (KOBETUCODE, KOBETUCODESTR, KOBETUNAME) VALUES (1, '0001', '案件A')"));
        d.Exec(QStringLiteral("INSERT INTO KOBETU_KAMOKU (KOBETUCODE, KCODE, KAISIZAN) VALUES (1, 'K100', :V)"),
               {{"V", f == child1 ? 1000 : 0}});
    }
    {
        FileDb c(child1);
        c.Exec(QStringLiteral("INSERT INTO KOBETU_KAMOKU (KOBETUCODE, KCODE, KAISIZAN) VALUES (1, 'K120', 300)"));
        c.Exec(QStringLiteral("INSERT INTO KOBETU (KOBETUCODE, KOBETUCODESTR, KOBETUNAME) VALUES (2, '0002', '案件B')"));
        c.Exec(QStringLiteral("INSERT INTO KOBETU_KAMOKU (KOBETUCODE, KCODE, KAISIZAN) VALUES (2, 'K100', 40)"));
    }
    OpenParent();
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(ctl->DataGassanClear(QString(), nvgkDataGassan));
        EXPECT_TRUE(ctl->DataGassan(QStringLiteral("01"), QStringLiteral("新宿店"), child1, nvgkDataGassan))
            << LogTexts().join('\n').toStdString();
        EXPECT_TRUE(ctl->DataGassanFinish());
        CloseParent();
        EXPECT_EQ(FileDb(parent).Rows(QStringLiteral("SELECT K.KOBETUCODESTR, KK.KCODE, KK.KAISIZAN FROM KOBETU_KAMOKU KK "
                                                     "JOIN KOBETU K ON K.KOBETUCODE=KK.KOBETUCODE ORDER BY 1, 2")),
                  (QStringList{QStringLiteral("0001|K100|1000"), QStringLiteral("0001|K120|300"), QStringLiteral("0002|K100|40")}));
        OpenParent();
    }

    EXPECT_FALSE(ctl->DataGassanClear(QStringLiteral("01"), nvgkDataGassan));
    EXPECT_EQ(LogTexts().back(), QStringLiteral("個別原価は施設ごとに分けられないため、施設[01]だけの合算はできません。全体の合算を実行して下さい。"));
    CloseParent();
    EXPECT_EQ(FileDb(parent).Text(QStringLiteral("SELECT SUM(KAISIZAN) FROM KOBETU_KAMOKU")), QStringLiteral("1340"));
    EXPECT_EQ(Mark(), QString());
}

// The parent's tax totals are cleared with its figures and refilled by the
// journal the run carries over: after a run the parent's facility holds the
// tax of the child's entries (stale figures of an earlier run gone), as the
// child holds it and as its own journal gives it.
TEST_F(GassanRunTest, TheParentsTaxTotalsComeBackWithTheChildsEntries)
{
    // Sales of May and a purchase of supplies entered into child 01 through
    // the journal import, the tax computed as the import computes it.
    EnterEntries(child1, {{"1110", "111", "910", "4110", "411", "110", QString::number(49478 * 11), "0", "売上"},
                          {"1110", "111", "910", "4110", "411", "110", "2200", "0", "売上"},
                          {"6110", "611", "310", "1110", "111", "910", "3300", "0", "消耗品"}});
    const QString taxOf = QStringLiteral("SELECT KKUBUN, SCODE, MNUM, SUM(KAR), SUM(KAS) FROM KAMOKU_TAX %1"
                                         " GROUP BY 1, 2, 3 HAVING SUM(KAR)<>0 OR SUM(KAS)<>0 ORDER BY 1, 2, 3");
    const QString journalTax = QStringLiteral(
        "SELECT IIF(TAXUH=1, 1, 2), SCODE, MNUM, SUM(IIF(TAISHAKU=1, ZEI, 0)), SUM(IIF(TAISHAKU=2, ZEI, 0)) FROM SIWAKE"
        " WHERE DELFLG=0 AND ZEI<>0 AND TAXUH IN (1, 2) GROUP BY 1, 2, 3 ORDER BY 1, 2, 3");
    const QStringList childTax = FileDb(child1).Rows(taxOf.arg(QString()));
    // 49,478 + 200 of received tax, 300 of paid tax, all in May (period 2 of an April year).
    EXPECT_EQ(childTax, (QStringList{QStringLiteral("1|01|2|0|49678"), QStringLiteral("2|01|2|300|0")}));
    EXPECT_EQ(FileDb(child1).Rows(journalTax), childTax);
    // The parent holds figures of an earlier run.
    CloseParent();
    FileDb(parent).Exec(QStringLiteral("INSERT INTO KAMOKU_TAX (KKUBUN, SCODE, BCODE, MNUM, KAR, KAS) VALUES (1, '01', ' ', 2, 0, 777)"));
    OpenParent();
    LoadTaxes();

    ASSERT_TRUE(ctl->DataGassanClear(QString(), nvgkDataGassanTouki));
    ASSERT_TRUE(ctl->DataGassan(QStringLiteral("01"), QStringLiteral("新宿店"), child1, nvgkDataGassanTouki))
        << LogTexts().join(u'\n').toStdString();
    CloseParent();
    EXPECT_EQ(FileDb(parent).Rows(taxOf.arg(QStringLiteral("WHERE SCODE='01'"))), childTax);
    EXPECT_EQ(FileDb(parent).Rows(journalTax), childTax);
}

// The lump-sum tax taken out of a child's tax-excluded figures goes into the
// parent with its journal: the parent's tax-excluded trial balance is the sum
// of its children's, also for a period the parent has no row of yet, and a
// facility's clear takes that facility's part out again.
TEST_F(GassanRunTest, TheLumpSumTaxOfTheChildrenIsTakenOutOfTheParentsTaxExcludedFigures)
{
    // Sales of May in both children: 1,100,000 with tax (net 1,000,000) in
    // 01, 550,000 (net 500,000) in 02.
    EnterEntries(child1, {{"1110", "111", "910", "4110", "411", "110", "1100000", "0", "売上"}});
    QString error;
    ASSERT_TRUE(ImportEntries(child2, QStringLiteral("02"), {{"1110", "111", "910", "4110", "411", "110", "550000", "0", "売上"}}, &error))
        << error.toStdString();
    CloseParent();
    FileDb(child1).Exec(QStringLiteral("UPDATE KAMOKU_MS SET KAS_IKKATSU=1000 WHERE KCODE='K400' AND MNUM=2"));
    // Child 02 keeps some in June too, a period without entries: sales of
    // 500,000 less 300 in May, less 200 and plus 50 on the debit side in June.
    FileDb(child2).Exec(QStringLiteral("UPDATE KAMOKU_MS SET KAS_IKKATSU=300 WHERE KCODE='K400' AND MNUM=2"));
    FileDb(child2).Exec(QStringLiteral("INSERT INTO KAMOKU_MS (SCODE, KCODE, HCODE, BCODE, MNUM, KAR_IKKATSU, KAS_IKKATSU) "
                                       "VALUES ('02', 'K400', ' ', ' ', 3, 50, 200)"));
    OpenParent();

    // The tax-excluded sales at the year's end by the trial balance of the
    // open data set.
    const auto sales = [this](const QString& scode) {
        EXPECT_TRUE(dm.fnGetAccInfo());
        LoadTaxes();
        pcKGroupTable_Init(false);
        std::vector<TBALANCE> bal(500);
        std::vector<TQSORT> sort(500);
        pcBalanceArray_Clear(bal, sort);
        TCalcSisanhyoSettingRec s;
        s.SCODE = scode;
        s.ZeiKbn = 1;
        s.LayoutKbn = 0;
        const int32_t last = fnSettingSisanhyo_Calcu(bal, sort, s);
        for (int32_t r = 0; r <= last; ++r)
            if (bal[static_cast<size_t>(r)].KAMOKU.KCODE == QLatin1String("K400"))
                return bal[static_cast<size_t>(r)].TZANDAKA[16].toString();
        return QStringLiteral("no row");
    };
    // The children's own figures.
    CloseParent();
    ASSERT_TRUE(dm.fnAccDatConnected(QString(), child1, false));
    EXPECT_EQ(sales(QString()), QStringLiteral("999000"));
    dm.fnAccDatDisConnected(child1, false, false, false);
    ASSERT_TRUE(dm.fnAccDatConnected(QString(), child2, false));
    EXPECT_EQ(sales(QString()), QStringLiteral("499550"));
    dm.fnAccDatDisConnected(child2, false, false, false);
    OpenParent();
    LoadTaxes();

    ASSERT_TRUE(ctl->DataGassanClear(QString(), nvgkDataGassan));
    ASSERT_TRUE(ctl->DataGassan(QStringLiteral("01"), QStringLiteral("新宿店"), child1, nvgkDataGassan)) << LogTexts().join(u'\n').toStdString();
    ASSERT_TRUE(ctl->DataGassan(QStringLiteral("02"), QStringLiteral("渋谷店"), child2, nvgkDataGassan)) << LogTexts().join(u'\n').toStdString();
    ASSERT_TRUE(ctl->DataGassanFinish());
    EXPECT_EQ(sales(QString()), QStringLiteral("1498550"));

    // A facility's clear takes its children's part out; its run brings it back once.
    ASSERT_TRUE(ctl->DataGassanClear(QStringLiteral("02"), nvgkDataGassan));
    EXPECT_EQ(sales(QString()), QStringLiteral("999000"));
    ASSERT_TRUE(ctl->DataGassan(QStringLiteral("02"), QStringLiteral("渋谷店"), child2, nvgkDataGassan));
    ASSERT_TRUE(ctl->DataGassanFinish());
    EXPECT_EQ(sales(QString()), QStringLiteral("1498550"));
}

// A clear deletes the parent's journal outright: the records of the files
// imported into it go with the entries they name, so a file is not refused
// as held for entries that are gone, nor counted as held by entries written
// later under numbers that are free again. A facility's clear keeps the
// record of a file of another facility.
TEST_F(GassanRunTest, AClearTakesTheRecordsOfImportedFilesWithTheEntries)
{
    const QList<QStringList> shop1{{"1110", "111", "910", "4110", "411", "110", "2200", "0", "売上 一"}};
    const QList<QStringList> shop2{{"1110", "111", "910", "4110", "411", "110", "3300", "0", "売上 二"}};
    QString error;
    ASSERT_TRUE(ImportEntries(parent, QStringLiteral("01"), shop1, &error)) << error.toStdString();
    ASSERT_TRUE(ImportEntries(parent, QStringLiteral("02"), shop2, &error)) << error.toStdString();
    // Held: the same file is refused.
    EXPECT_FALSE(ImportEntries(parent, QStringLiteral("01"), shop1, &error));
    const QString records = QStringLiteral(
        "SELECT (SELECT COUNT(*) FROM SIWAKE_TORIKOMI) || '|' || COUNT(*) FROM ACCREG WHERE AGROUP='仕訳取込済ファイル'");
    CloseParent();
    EXPECT_EQ(FileDb(parent).Text(records), QStringLiteral("2|2"));
    OpenParent();

    ASSERT_TRUE(ctl->DataGassanClear(QStringLiteral("01"), nvgkDataGassan));
    CloseParent();
    EXPECT_EQ(FileDb(parent).Text(records), QStringLiteral("1|1"));
    OpenParent();
    EXPECT_FALSE(ImportEntries(parent, QStringLiteral("02"), shop2, &error));
    ASSERT_TRUE(ctl->DataGassanClear(QString(), nvgkDataGassan));
    CloseParent();
    EXPECT_EQ(FileDb(parent).Text(records), QStringLiteral("0|0"));
    // The entry numbers start again (as a rebuild of the numbering sets them
    // to the highest in the journal), and the files go in again.
    FileDb(parent).Exec(QStringLiteral("SET GENERATOR SIWAKE_SWKREC_GEN TO 0"));
    OpenParent();
    EXPECT_TRUE(ImportEntries(parent, QStringLiteral("02"), shop2, &error)) << error.toStdString();
    EXPECT_TRUE(ImportEntries(parent, QStringLiteral("01"), shop1, &error)) << error.toStdString();
}

// A child is taken as its run's clear left the parent: the past balances of a
// child taken in full after a clear of the current year only would be counted
// twice, and a child taken for the current year after a full clear would
// leave them out; either is refused and the run is not complete.
TEST_F(GassanRunTest, AChildIsTakenAsItsRunsClearLeftTheParent)
{
    CloseParent();
    for (const QString& f : {parent, child1})
        FileDb(f).Exec(QStringLiteral("INSERT INTO KAKOZAN (NENDO, SCODE, BCODE, KCODE, HCODE) VALUES (1, '01', ' ', 'K100', ' ')"));
    FileDb(child1).Exec(QStringLiteral("UPDATE KAKOZAN SET KISHU=100, KOMIZAN_12=500"));
    OpenParent();
    const QString past = QStringLiteral("SELECT SUM(KISHU), SUM(KOMIZAN_12) FROM KAKOZAN WHERE SCODE='01'");
    const auto run = [this](TNvGassanKbn clear, TNvGassanKbn child) {
        EXPECT_TRUE(ctl->DataGassanClear(QString(), clear));
        const bool taken = ctl->DataGassan(QStringLiteral("01"), QStringLiteral("新宿店"), child1, child);
        const bool finished = ctl->DataGassanFinish();
        EXPECT_EQ(taken, finished);
        CloseParent();
        return taken;
    };
    ASSERT_TRUE(run(nvgkDataGassan, nvgkDataGassan)) << LogTexts().join('\n').toStdString();
    EXPECT_EQ(FileDb(parent).Text(past), QStringLiteral("100|500"));

    struct Case {
        TNvGassanKbn clear, child;
        const char* pastAfter;  // the clear's own doing: kept, or cleared
    };
    for (const Case& c : {Case{nvgkDataGassanTouki, nvgkDataGassan, "100|500"}, Case{nvgkDataGassan, nvgkDataGassanTouki, "0|0"}}) {
        SCOPED_TRACE(static_cast<int>(c.clear));
        OpenParent();
        LoadTaxes();
        EXPECT_FALSE(run(c.clear, c.child));
        EXPECT_EQ(ctl->GassanStatus(), -110);
        EXPECT_EQ(LogTexts().value(1),
                  QStringLiteral("『新宿店』の合算の種類が合算データのクリアと異なるため、合算できません。"
                                 "合算データのクリアから同じ種類で実行し直して下さい。"));
        EXPECT_EQ(FileDb(parent).Text(past), QString::fromUtf8(c.pastAfter));
        EXPECT_EQ(Mark(), QStringLiteral("[]"));
    }
    OpenParent();
    LoadTaxes();
    ASSERT_TRUE(run(nvgkDataGassan, nvgkDataGassan)) << LogTexts().join('\n').toStdString();
    EXPECT_EQ(FileDb(parent).Text(past), QStringLiteral("100|500"));
    EXPECT_EQ(Mark(), QString());
}

// The parent's own data set named as a child (by its folder, or by another
// spelling of it) is refused: its figures would be added into themselves.
TEST_F(GassanRunTest, TheParentItselfIsNoChild)
{
    CloseParent();
    FileDb(parent).Exec(QStringLiteral("UPDATE KAMOKU_SZ SET KISHU_KOMI=5000, KISHU_NUKI=5000 WHERE SCODE='02' AND KCODE='K100'"));
    OpenParent();
    for (const QString& path : {parent, parent + QStringLiteral("/../0001")}) {
        SCOPED_TRACE(path.toStdString());
        ASSERT_TRUE(ctl->DataGassanClear(QStringLiteral("01"), nvgkDataGassan));
        EXPECT_FALSE(ctl->DataGassan(QStringLiteral("01"), QStringLiteral("本部"), path, nvgkDataGassan));
        EXPECT_EQ(ctl->GassanStatus(), -110);
        EXPECT_EQ(LogTexts().value(1),
                  QStringLiteral("『本部』は合算データ自身のため、分散データとして合算することはできません。（%1）").arg(path));
        EXPECT_FALSE(ctl->DataGassanFinish());
        CloseParent();
        EXPECT_EQ(Balances(parent, nullptr), QStringList{QStringLiteral("111| | |5000|5000")});
        EXPECT_EQ(Mark(), QStringLiteral("[01]"));
        OpenParent();
    }
}

// The parent computes the tax of a child's entries again by its own rounding:
// a child that rounds its tax otherwise is refused by the checks, since its
// tax would arrive changed (a sale of 1,000 with tax: 91 of tax in a child
// rounding half up, 90 in a parent truncating); with the same rounding its
// tax arrives to the yen.
TEST_F(GassanRunTest, AChildRoundingItsTaxOtherwiseIsRefused)
{
    CloseParent();
    FileDb(child1).Exec(QStringLiteral("UPDATE ACCDEF1 SET TAXU_HASUU=1"));
    OpenParent();
    EnterEntries(child1, {{"1110", "111", "910", "4110", "411", "110", "1000", "0", "売上"}});
    const QString tax = QStringLiteral("SELECT SUM(NUK), SUM(ZEI) FROM SIWAKE WHERE DELFLG=0 AND TAISHAKU=2");
    struct Case {
        const char* setting;
        const char* logged;
    };
    const Case cases[] = {
        {"UPDATE ACCDEF1 SET TAXU_HASUU=1", "消費税（仮受消費税）の端数処理に違いがありました。（切り捨て≠四捨五入）"},
        {"UPDATE ACCDEF1 SET TAXH_HASUU=2", "消費税（仮払消費税）の端数処理に違いがありました。（切り捨て≠切り上げ）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        CloseParent();
        FileDb(child1).Exec(QStringLiteral("UPDATE ACCDEF1 SET TAXU_HASUU=0, TAXH_HASUU=0"));
        FileDb(child1).Exec(QString::fromUtf8(c.setting));
        OpenParent();
        LoadTaxes();
        ASSERT_TRUE(ctl->DataGassanClear(QString(), nvgkDataGassan));
        EXPECT_FALSE(ctl->DataGassan(QStringLiteral("01"), QStringLiteral("新宿店"), child1, nvgkDataGassan));
        EXPECT_EQ(ctl->GassanStatus(), -110);
        EXPECT_TRUE(LogTexts().contains(QString::fromUtf8(c.logged))) << LogTexts().join('\n').toStdString();
        CloseParent();
        EXPECT_EQ(FileDb(parent).Text(tax), QStringLiteral("<null>|<null>"));
        OpenParent();
    }
    // With the parent set alike the child's tax arrives as the child holds it.
    CloseParent();
    FileDb(child1).Exec(QStringLiteral("UPDATE ACCDEF1 SET TAXU_HASUU=1, TAXH_HASUU=0"));
    FileDb(parent).Exec(QStringLiteral("UPDATE ACCDEF1 SET TAXU_HASUU=1"));
    OpenParent();
    LoadTaxes();
    ASSERT_TRUE(ctl->DataGassanClear(QString(), nvgkDataGassan));
    ASSERT_TRUE(ctl->DataGassan(QStringLiteral("01"), QStringLiteral("新宿店"), child1, nvgkDataGassan)) << LogTexts().join('\n').toStdString();
    CloseParent();
    EXPECT_EQ(FileDb(parent).Text(tax), FileDb(child1).Text(tax));
    EXPECT_EQ(FileDb(parent).Text(tax), QStringLiteral("909|91"));
}

// The engine's own save of the data set in `folder` into `file`, as a branch
// or a server may make it.
static void EngineSave(const QString& folder, const QString& file)
{
    platform::BackupOptions b;
    b.database = folder + QLatin1Char('/') + DataFileName;
    b.backupFile = file;
    platform::BackupDatabase(platform::ServiceConnection{}, b);
}

// Copies a child's folder (its data set byte for byte, and its information
// file) to `to`.
static void CopyChild(const QString& from, const QString& to)
{
    ASSERT_TRUE(QDir().mkpath(to));
    for (const QString& f : QDir(from).entryList(QDir::Files | QDir::Hidden))
        ASSERT_TRUE(QFile::copy(from + QLatin1Char('/') + f, to + QLatin1Char('/') + f)) << f.toStdString();
}

// A child is known by the identity its data set carries, not by its folder: a
// byte copy of a child taken in the same run, or the child's folder moved
// after a finished run and taken again without a clear, is the same child and
// refused in words before anything of it goes in; each child the program
// makes has its own identity, and a child made before children carried one
// gets it at its first taking.
TEST_F(GassanRunTest, ACopyOrAMovedFolderOfATakenChildIsTheSameChild)
{
    EnterJournal(child1, {1234});
    CloseParent();
    const QString idOf = QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP='基本設定' AND ACODE=:C");
    const nvtest::SqlParams code{{"C", TGassanDataCtl::ChildIdCode}};
    const QString id1 = FileDb(child1).Text(idOf, code);
    EXPECT_FALSE(id1.isEmpty());
    EXPECT_NE(FileDb(child2).Text(idOf, code), id1);
    const QString entries = QStringLiteral("SELECT COUNT(*) || '|' || COALESCE(SUM(KINGAKU), 0) FROM SIWAKE WHERE TAISHAKU=1 AND DELFLG=0");
    const auto inOnce = [&](const QString& child) {
        FileDb p(parent);
        EXPECT_EQ(p.Text(entries), QStringLiteral("1|1234.0000"));
        EXPECT_EQ(Balances(p, "01"), Balances(child, nullptr));
        EXPECT_EQ(Balances(p, "02"), Balances(child2, nullptr));
    };
    const QString copy = root.path() + QStringLiteral("/copy/01");
    CopyChild(child1, copy);
    OpenParent();
    LoadTaxes();

    // One run: the copy after the child, under another name.
    ASSERT_TRUE(ctl->DataGassanClear(QString(), nvgkDataGassan));
    ASSERT_TRUE(ctl->DataGassan(QStringLiteral("01"), QStringLiteral("新宿店"), child1, nvgkDataGassan)) << LogTexts().join('\n').toStdString();
    EXPECT_FALSE(ctl->DataGassan(QStringLiteral("01"), QStringLiteral("新宿店の写し"), copy, nvgkDataGassan));
    EXPECT_EQ(ctl->GassanStatus(), -110);
    ASSERT_EQ(ctl->GassanLog().size(), 2u);
    const QRegularExpression refusedCopy(
        QStringLiteral("^『新宿店の写し』は今回の合算処理で既に合算されています（\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d、『新宿店』として ") +
        QRegularExpression::escape(QFileInfo(child1).canonicalFilePath()) +
        QStringLiteral(" から）。同じ分散データを二度合算することはできません。その数値は合算データに含まれていますので、このまま残りの分散データの合算を続けて下さい。$"));
    EXPECT_TRUE(refusedCopy.match(LogTexts().back()).hasMatch()) << LogTexts().back().toStdString();
    ASSERT_TRUE(ctl->DataGassan(QStringLiteral("02"), QStringLiteral("渋谷店"), child2, nvgkDataGassan));
    EXPECT_TRUE(ctl->DataGassanFinish());
    CloseParent();
    inOnce(child1);

    // The child's folder moved after the finished run, taken again by a
    // later controller without a clear: refused, nothing added.
    const QString moved = root.path() + QStringLiteral("/moved/01");
    ASSERT_TRUE(QDir().mkpath(root.path() + QStringLiteral("/moved")));
    ASSERT_TRUE(QDir().rename(child1, moved));
    OpenParent();
    LoadTaxes();
    TGassanDataCtl later;
    EXPECT_FALSE(later.DataGassan(QStringLiteral("01"), QStringLiteral("新宿店"), moved, nvgkDataGassan));
    EXPECT_EQ(later.GassanStatus(), -110);
    ASSERT_EQ(later.GassanLog().size(), 2u);
    EXPECT_TRUE(later.GassanLog().back().Text.startsWith(QStringLiteral("『新宿店』は前回の合算データのクリアの後に既に合算されています（")))
        << later.GassanLog().back().Text.toStdString();
    EXPECT_FALSE(dm.IBTransactionDAT.Active());
    CloseParent();
    inOnce(moved);

    // A child without an identity (made before children carried one) gets
    // it at its taking; a copy made after that is known.
    FileDb(child2).Exec(QStringLiteral("DELETE FROM ACCREG WHERE AGROUP='基本設定' AND ACODE=:C"), code);
    OpenParent();
    LoadTaxes();
    ASSERT_TRUE(later.DataGassanClear(QString(), nvgkDataGassan));
    ASSERT_TRUE(later.DataGassan(QStringLiteral("01"), QStringLiteral("新宿店"), moved, nvgkDataGassan));
    ASSERT_TRUE(later.DataGassan(QStringLiteral("02"), QStringLiteral("渋谷店"), child2, nvgkDataGassan));
    CloseParent();
    EXPECT_FALSE(FileDb(child2).Text(idOf, code).isEmpty());
    const QString copy2 = root.path() + QStringLiteral("/copy/02");
    CopyChild(child2, copy2);
    OpenParent();
    LoadTaxes();
    EXPECT_FALSE(later.DataGassan(QStringLiteral("02"), QStringLiteral("渋谷店"), copy2, nvgkDataGassan));
    EXPECT_TRUE(later.GassanLog().back().Text.startsWith(QStringLiteral("『渋谷店』は今回の合算処理で既に合算されています（")))
        << later.GassanLog().back().Text.toStdString();
    EXPECT_TRUE(later.DataGassanFinish());
    CloseParent();
    inOnce(moved);
}

// A child made before children carried an identity (every child of an
// earlier build, and every save a branch sends back from one) is taken once
// between a clear and a finish all the same: an earlier save of it restored
// over its folder after its taking is known by its folder, a byte copy made
// before its first taking by its file's mark. Both are refused in words and
// the parent holds the child's entries and balances once.
TEST_F(GassanRunTest, AChildMadeBeforeTheIdentityIsTakenOnceWhateverCameOfIt)
{
    const std::initializer_list<int> amounts{10000, 4000};
    EnterJournal(child1, amounts);
    CloseParent();
    const nvtest::SqlParams code{{"C", TGassanDataCtl::ChildIdCode}};
    for (const QString& c : {child1, child2})
        FileDb(c).Exec(QStringLiteral("DELETE FROM ACCREG WHERE AGROUP='基本設定' AND ACODE=:C"), code);
    // The branch's save of the child as it stood, and a byte copy of it,
    // both before its first taking.
    const QString save = root.filePath(QStringLiteral("childA.fbk"));
    EngineSave(child1, save);
    const QString copy = root.path() + QStringLiteral("/copy/01");
    CopyChild(child1, copy);
    const QStringList childBalances = Balances(child1, nullptr);
    ASSERT_FALSE(childBalances.isEmpty());
    OpenParent();
    LoadTaxes();

    ASSERT_TRUE(ctl->DataGassanClear(QString(), nvgkDataGassan));
    ASSERT_TRUE(ctl->DataGassan(QStringLiteral("01"), QStringLiteral("childA"), child1, nvgkDataGassan)) << LogTexts().join('\n').toStdString();
    EXPECT_EQ(LogTexts().back(), QStringLiteral("『childA』のデータ合算は正常に行われました。"));
    CloseParent();
    platform::RestoreOptions r;
    r.backupFile = save;
    r.database = child1 + QLatin1Char('/') + DataFileName;
    r.replace = true;
    platform::RestoreDatabase(platform::ServiceConnection{}, r);
    ASSERT_EQ(FileDb(child1).Text(QStringLiteral("SELECT COUNT(*) FROM ACCREG WHERE AGROUP='基本設定' AND ACODE=:C"), code), QStringLiteral("0"));
    OpenParent();
    LoadTaxes();
    const QString refused = QStringLiteral("^『%1』は今回の合算処理で既に合算されています（\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d%2）。"
                                           "同じ分散データを二度合算することはできません。その数値は合算データに含まれていますので、このまま残りの分散データの合算を続けて下さい。$");
    const struct {
        QString name;
        QString folder;
        QString from;  // the words naming where the child was taken from, for another folder
    } again[] = {
        {QStringLiteral("childA"), child1, QString()},
        {QStringLiteral("childAの写し"), copy,
         QStringLiteral("、『childA』として ") + QRegularExpression::escape(QFileInfo(child1).canonicalFilePath()) + QStringLiteral(" から")},
    };
    for (const auto& a : again) {
        SCOPED_TRACE(a.name.toStdString());
        EXPECT_FALSE(ctl->DataGassan(QStringLiteral("01"), a.name, a.folder, nvgkDataGassan));
        EXPECT_EQ(ctl->GassanStatus(), -110);
        ASSERT_EQ(ctl->GassanLog().size(), 2u);
        EXPECT_TRUE(QRegularExpression(refused.arg(a.name, a.from)).match(LogTexts().back()).hasMatch()) << LogTexts().back().toStdString();
        EXPECT_FALSE(dm.IBTransactionDAT.Active());
    }
    ASSERT_TRUE(ctl->DataGassan(QStringLiteral("02"), QStringLiteral("childB"), child2, nvgkDataGassan));
    EXPECT_TRUE(ctl->DataGassanFinish());
    CloseParent();

    // The parent holds the entries posted, once, and the child's balances once.
    int sum = 0;
    for (int a : amounts)
        sum += a;
    FileDb p(parent);
    EXPECT_EQ(p.Text(QStringLiteral("SELECT COUNT(*) || '|' || COALESCE(SUM(KINGAKU), 0) FROM SIWAKE WHERE TAISHAKU=1 AND DELFLG=0")),
              QStringLiteral("%1|%2.0000").arg(amounts.size()).arg(sum));
    EXPECT_EQ(Balances(p, "01"), childBalances);
    EXPECT_EQ(Balances(p, "02"), Balances(child2, nullptr));
}

// The migration's initial image of the fixture's data kind (made once for the
// build tree) under `root`/bin_convert/init, for SystemDef.ROOT.
static void PlaceConvertImage(const QString& root)
{
    const QString name = QStringLiteral("init_acc21.fbK");
    QCryptographicHash key(QCryptographicHash::Sha1);
    nvtest::HashConvertScripts(key);
    const QString cached = nvtest::CachedBuild(QStringLiteral("convert-image-acc21"), key.result(), QStringLiteral("fbK"),
                                               [&name](const QString& building) {
                                                   QTemporaryDir made;
                                                   pcMakeConvertImage(nvtest::SqlRoot(), made.path(), name);
                                                   if (!QFile::rename(made.filePath(name), building))
                                                       throw std::runtime_error("cannot keep the migration's image");
                                               });
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/bin_convert/init")));
    nvtest::CopyWritable(cached, root + QStringLiteral("/bin_convert/init/") + name);
}

// The engine's own save of a data set and its restore into `folder` (a new
// file, a new creation mark), as a server's copy may do on its own: no road
// of the program's.
static void EngineRebuild(const QString& from, const QString& folder, const QString& save)
{
    EngineSave(from, save);
    ASSERT_TRUE(QDir().mkpath(folder));
    platform::RestoreOptions r;
    r.backupFile = save;
    r.database = folder + QLatin1Char('/') + DataFileName;
    r.replace = true;
    platform::RestoreDatabase(platform::ServiceConnection{}, r);
}

// A child that carries no identity (made by an earlier build, or a save a
// branch sends back from such a child) is known by what it holds: whatever
// road brought the same branch's data again (the save restored into another
// folder by the program's restore, a copy rebuilt by the engine, the
// migration of it) it is refused in words that say what to do, while other
// branches that came through the same folder, or whose files were copied from
// one file, are taken. The restore and the migration give the child they
// make its identity. The parent holds every branch's entries and balances
// once.
TEST_F(GassanRunTest, AChildWithoutAnIdentityIsKnownByWhatItHolds)
{
    const nvtest::SqlParams code{{"C", TGassanDataCtl::ChildIdCode}};
    const QString idOf = QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP='基本設定' AND ACODE=:C");
    CloseParent();
    // What the migration's references ask for: the tax codes the accounts
    // name, no balance rows of the shop the fixture closed.
    for (const QString& folder : {parent, child1}) {
        FileDb db(folder);
        for (const char* column : {"TAX_LCODE", "TAX_RCODE"})
            for (const char* table : {"KAMOKUMST", "HOJOMST"})
                db.Exec(QStringLiteral("INSERT INTO TAXMST (TAX_CODE) SELECT DISTINCT %1 FROM %2 WHERE %1 NOT IN (SELECT TAX_CODE FROM TAXMST)")
                            .arg(QLatin1String(column), QLatin1String(table)));
        for (const char* table : {"KAMOKU_MS", "KAKOZAN", "KAMOKU_SZ"})
            db.Exec(QStringLiteral("DELETE FROM %1 WHERE SCODE NOT IN (SELECT SCODE FROM SISETUMST)").arg(QLatin1String(table)));
    }
    // Branch C: a byte copy of child 01's file (its creation mark too) made
    // before anything was posted, with entries of its own and no balances.
    const QString branchC = root.path() + QStringLiteral("/template/01");
    CopyChild(child1, branchC);
    FileDb(branchC).Exec(QStringLiteral("UPDATE KAMOKU_SZ SET KISHU_KOMI=0, KISHU_NUKI=0"));
    OpenParent();
    // Branch A is child 01, branch B child 02.
    const std::map<QString, std::vector<int>> posted{{child1, {10000, 4000}}, {child2, {2500}}, {branchC, {700}}};
    int count = 0;
    int sum = 0;
    for (const auto& [folder, amounts] : posted) {
        QList<QStringList> lines;
        for (int amount : amounts) {
            lines << QStringList{"1110", "111", "0", "9990", "999", "0", QString::number(amount), "4",
                                 QStringLiteral("売上金入金 %1").arg(amount)};
            ++count;
            sum += amount;
        }
        EnterEntries(folder, lines);
    }
    CloseParent();
    for (const QString& c : {child1, child2, branchC})
        FileDb(c).Exec(QStringLiteral("DELETE FROM ACCREG WHERE AGROUP='基本設定' AND ACODE=:C"), code);
    const QStringList balancesA = Balances(child1, nullptr);
    const QStringList balancesB = Balances(child2, nullptr);
    ASSERT_FALSE(balancesA.isEmpty());
    ASSERT_TRUE(Balances(branchC, nullptr).isEmpty());

    // Branch A's save as the branch made it, restored by the program into
    // another folder; a copy of A rebuilt by the engine; A migrated.
    const QString save = root.filePath(QStringLiteral("branchA.fbk"));
    EngineSave(child1, save);
    const QString restored = root.path() + QStringLiteral("/restored/01");
    ASSERT_TRUE(QDir().mkpath(restored));
    {
        TBackupRestoreThread w;
        w.ProcType = 1;
        w.ToolType = nvttIBComp;
        w.DataBaseName = restored + QLatin1Char('/') + DataFileName;
        w.FileName = save;
        ASSERT_TRUE(w.Prepare());
        w.Work();
        w.Finish();
        ASSERT_TRUE(w.Result()) << w.ErrInfomation().ErrMessage1.toStdString();
    }
    const QString rebuilt = root.path() + QStringLiteral("/rebuilt/01");
    EngineRebuild(child1, rebuilt, root.filePath(QStringLiteral("rebuilt.fbk")));
    const TSystemDef keep = SystemDef;
    SystemDef.ROOT = root.path();
    PlaceConvertImage(root.path());
    TConvertFb30Rec request;
    request.SelDataPath = root.path() + QStringLiteral("/migrated/0001");
    request.Fb15Folder = root.path() + QStringLiteral("/pump");
    request.Fb15InfoFile = request.Fb15Folder + QStringLiteral("/convert_info.txt");
    fnPumpDataSet(parent + QLatin1Char('/') + DataFileName, request.Fb15Folder, 0, 0,
                  {TConvertPumpChild{QStringLiteral("C001"), child1 + QLatin1Char('/') + DataFileName}});
    const bool migrated = ConvertOldDataSet(request);
    SystemDef = keep;
    QFile log(request.Fb15Folder + QStringLiteral("/convert.log"));
    ASSERT_TRUE(migrated) << (log.open(QIODevice::ReadOnly) ? platform::decodeWithBom(log.readAll(), platform::TextEncoding::ShiftJis).toStdString()
                                                            : std::string("no log"));
    const QString migratedA = request.SelDataPath + QStringLiteral("/C001");
    // Both roads gave the child they made an identity, and the same one: the
    // data is branch A's.
    const QString restoredId = FileDb(restored).Text(idOf, code);
    EXPECT_FALSE(restoredId.isEmpty());
    EXPECT_EQ(FileDb(migratedA).Text(idOf, code), restoredId);
    EXPECT_TRUE(FileDb(rebuilt).Text(idOf, code).isEmpty());

    // One folder brings branch B, then branch A.
    const QString inbox = root.path() + QStringLiteral("/inbox/01");
    CopyChild(child2, inbox);
    OpenParent();
    LoadTaxes();
    ASSERT_TRUE(ctl->DataGassanClear(QString(), nvgkDataGassan));
    ASSERT_TRUE(ctl->DataGassan(QStringLiteral("02"), QStringLiteral("支店B"), inbox, nvgkDataGassan)) << LogTexts().join('\n').toStdString();
    CloseParent();
    ASSERT_TRUE(QDir(inbox).removeRecursively());
    CopyChild(child1, inbox);
    OpenParent();
    LoadTaxes();
    ASSERT_TRUE(ctl->DataGassan(QStringLiteral("01"), QStringLiteral("支店A"), inbox, nvgkDataGassan)) << LogTexts().join('\n').toStdString();
    // Branch C, whose file was copied from A's.
    ASSERT_TRUE(ctl->DataGassan(QStringLiteral("01"), QStringLiteral("支店C"), branchC, nvgkDataGassan)) << LogTexts().join('\n').toStdString();
    const QString refused = QStringLiteral("^『%1』は今回の合算処理で既に合算されています（\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d、『%2』として .+ から）。"
                                           "同じ分散データを二度合算することはできません。"
                                           "その数値は合算データに含まれていますので、このまま残りの分散データの合算を続けて下さい。$");
    const struct {
        const char* scode;
        QString folder;
        QString takenAs;
    } again[] = {
        {"01", child1, QStringLiteral("支店A")},  {"02", child2, QStringLiteral("支店B")},  {"01", restored, QStringLiteral("支店A")},
        {"01", rebuilt, QStringLiteral("支店A")}, {"01", migratedA, QStringLiteral("支店A")},
    };
    for (const auto& a : again) {
        SCOPED_TRACE(a.folder.toStdString());
        EXPECT_FALSE(ctl->DataGassan(QString::fromUtf8(a.scode), QStringLiteral("再送"), a.folder, nvgkDataGassan));
        EXPECT_EQ(ctl->GassanStatus(), -110);
        EXPECT_TRUE(QRegularExpression(refused.arg(QStringLiteral("再送"), a.takenAs)).match(LogTexts().back()).hasMatch())
            << LogTexts().join('\n').toStdString();
        EXPECT_FALSE(dm.IBTransactionDAT.Active());
    }
    EXPECT_TRUE(ctl->DataGassanFinish());
    CloseParent();

    FileDb p(parent);
    EXPECT_EQ(p.Text(QStringLiteral("SELECT COUNT(*) || '|' || COALESCE(SUM(KINGAKU), 0) FROM SIWAKE WHERE TAISHAKU=1 AND DELFLG=0")),
              QStringLiteral("%1|%2.0000").arg(count).arg(sum));
    EXPECT_EQ(Balances(p, "01"), balancesA);
    EXPECT_EQ(Balances(p, "02"), balancesB);
}

// The program's restore of a save into `folder` (it gives a child without an
// identity the identity of what it holds).
static void ProgramRestore(const QString& save, const QString& folder)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    TBackupRestoreThread w;
    w.ProcType = 1;
    w.ToolType = nvttIBComp;
    w.DataBaseName = folder + QLatin1Char('/') + DataFileName;
    w.FileName = save;
    ASSERT_TRUE(w.Prepare());
    w.Work();
    w.Finish();
    ASSERT_TRUE(w.Result()) << w.ErrInfomation().ErrMessage1.toStdString();
}

// The debit rows of the live entries of the data set in `folder`: their
// count and sum.
static QString DebitEntries(const QString& folder)
{
    return FileDb(folder).Text(QStringLiteral("SELECT COUNT(*) || '|' || COALESCE(SUM(KINGAKU), 0) FROM SIWAKE WHERE TAISHAKU=1 AND DELFLG=0"));
}

// A child without an identity is saved, one more entry is posted in it, and
// the save is restored into another folder: the two are one branch at two
// moments (the save's entries are the child's first entries), whichever is
// taken first. The earlier one after the later is refused as already in; the
// later after the earlier is refused and the run stays unfinished until the
// user clears and takes the later one. The parent never holds the branch
// twice.
TEST_F(GassanRunTest, OneBranchAtTwoMomentsIsNotCountedTwice)
{
    EnterJournal(child1, {1000, 250});
    CloseParent();
    const nvtest::SqlParams code{{"C", TGassanDataCtl::ChildIdCode}};
    FileDb(child1).Exec(QStringLiteral("DELETE FROM ACCREG WHERE AGROUP='基本設定' AND ACODE=:C"), code);
    const QString save = root.filePath(QStringLiteral("branch.fbk"));
    EngineSave(child1, save);
    OpenParent();
    QString error;
    ASSERT_TRUE(ImportEntries(child1, QStringLiteral("01"), {{"1110", "111", "0", "9990", "999", "0", "730", "4", "売上金入金 3"}}, &error))
        << error.toStdString();
    CloseParent();
    const QString restored = root.path() + QStringLiteral("/restored/01");
    ProgramRestore(save, restored);
    const QString laterIn = DebitEntries(child1);
    const QString earlierIn = DebitEntries(restored);
    ASSERT_EQ(laterIn, QStringLiteral("3|1980.0000"));
    ASSERT_EQ(earlierIn, QStringLiteral("2|1250.0000"));
    const QString when = QStringLiteral("\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\dに");

    // The later first: the earlier is refused as already in, the run ends.
    // The earlier first: the later is refused and the run is not complete.
    const struct {
        QString firstName, first, secondName, second;
        QString words;  // what follows "…から合算した分散データ"
        bool finishes;
        QString parentHolds;
    } runs[] = {
        {QStringLiteral("本店"), child1, QStringLiteral("本店の保存"), restored,
         QStringLiteral("の以前の時点の写しです（その仕訳はすべて、合算した分散データの最初の仕訳と同じです）。"
                        "同じ支店のデータを二度合算することはできません。その仕訳は合算データに含まれていますので、"
                        "このまま残りの分散データの合算を続けて下さい。"),
         true, laterIn},
        {QStringLiteral("本店の保存"), restored, QStringLiteral("本店"), child1,
         QStringLiteral("に、その後の仕訳が追加された写しです（合算した分散データの仕訳はすべて、『本店』の最初の仕訳と同じです）。"
                        "同じ支店のデータを二度合算することはできません。合算データには『本店の保存』の時点の数値が含まれています。"
                        "『本店』の数値で合算するには、合算データのクリアから実行し、『本店の保存』の代わりに『本店』を合算して下さい。"),
         false, earlierIn},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.secondName.toStdString());
        OpenParent();
        LoadTaxes();
        ASSERT_TRUE(ctl->DataGassanClear(QString(), nvgkDataGassan));
        ASSERT_TRUE(ctl->DataGassan(QStringLiteral("01"), r.firstName, r.first, nvgkDataGassan)) << LogTexts().join('\n').toStdString();
        EXPECT_FALSE(ctl->DataGassan(QStringLiteral("01"), r.secondName, r.second, nvgkDataGassan));
        EXPECT_EQ(ctl->GassanStatus(), -110);
        const QString pattern = QStringLiteral("^『%1』は、").arg(r.secondName) + when + QStringLiteral("『%1』として ").arg(r.firstName) +
                                QRegularExpression::escape(QFileInfo(r.first).canonicalFilePath()) + QStringLiteral(" から合算した分散データ") +
                                QRegularExpression::escape(r.words) + QLatin1Char('$');
        EXPECT_TRUE(QRegularExpression(pattern).match(LogTexts().back()).hasMatch()) << LogTexts().back().toStdString();
        ASSERT_TRUE(ctl->DataGassan(QStringLiteral("02"), QStringLiteral("支店"), child2, nvgkDataGassan));
        EXPECT_EQ(ctl->DataGassanFinish(), r.finishes);
        CloseParent();
        EXPECT_EQ(DebitEntries(parent), r.parentHolds);
    }
    // What the words say to do gives the later branch's figures once.
    OpenParent();
    LoadTaxes();
    ASSERT_TRUE(ctl->DataGassanClear(QString(), nvgkDataGassan));
    ASSERT_TRUE(ctl->DataGassan(QStringLiteral("01"), QStringLiteral("本店"), child1, nvgkDataGassan)) << LogTexts().join('\n').toStdString();
    ASSERT_TRUE(ctl->DataGassan(QStringLiteral("02"), QStringLiteral("支店"), child2, nvgkDataGassan));
    EXPECT_TRUE(ctl->DataGassanFinish());
    CloseParent();
    EXPECT_EQ(DebitEntries(parent), laterIn);
    EXPECT_EQ(Balances(parent, "01"), Balances(child1, nullptr));
}

// An earlier build gave a child an identity of its own at its first taking;
// a save of it made before that, restored by this program, carries the
// identity of what it holds instead. Both are one branch: the save is
// refused as the child already taken, by what the two hold.
TEST_F(GassanRunTest, AChildGivenAnIdentityByAnEarlierBuildAndASaveFromBeforeAreOneBranch)
{
    EnterJournal(child1, {1234});
    CloseParent();
    const nvtest::SqlParams code{{"C", TGassanDataCtl::ChildIdCode}};
    FileDb(child1).Exec(QStringLiteral("DELETE FROM ACCREG WHERE AGROUP='基本設定' AND ACODE=:C"), code);
    const QString save = root.filePath(QStringLiteral("before.fbk"));
    EngineSave(child1, save);
    FileDb(child1).Exec(QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', :C, '文字', :ID)"),
                        {{"C", TGassanDataCtl::ChildIdCode}, {"ID", QUuid::createUuid().toString(QUuid::WithoutBraces)}});
    const QString restored = root.path() + QStringLiteral("/restored/01");
    OpenParent();
    LoadTaxes();
    ASSERT_TRUE(ctl->DataGassanClear(QString(), nvgkDataGassan));
    ASSERT_TRUE(ctl->DataGassan(QStringLiteral("01"), QStringLiteral("本店"), child1, nvgkDataGassan)) << LogTexts().join('\n').toStdString();
    CloseParent();
    ProgramRestore(save, restored);
    const QString idOf = QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP='基本設定' AND ACODE=:C");
    ASSERT_NE(FileDb(restored).Text(idOf, code), FileDb(child1).Text(idOf, code));
    OpenParent();
    LoadTaxes();
    EXPECT_FALSE(ctl->DataGassan(QStringLiteral("01"), QStringLiteral("本店の保存"), restored, nvgkDataGassan));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^『本店の保存』は今回の合算処理で既に合算されています（\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d、『本店』として ") +
                                   QRegularExpression::escape(QFileInfo(child1).canonicalFilePath()) +
                                   QStringLiteral(" から）。同じ分散データを二度合算することはできません。"
                                                  "その数値は合算データに含まれていますので、このまま残りの分散データの合算を続けて下さい。$"))
                    .match(LogTexts().back())
                    .hasMatch())
        << LogTexts().back().toStdString();
    ASSERT_TRUE(ctl->DataGassan(QStringLiteral("02"), QStringLiteral("支店"), child2, nvgkDataGassan));
    EXPECT_TRUE(ctl->DataGassanFinish());
    CloseParent();
    EXPECT_EQ(DebitEntries(parent), QStringLiteral("1|1234.0000"));
}

// A child carrying its identity copied into two folders, each then given
// entries of its own: the second copy is not in the parent, and the words
// say so, name the folder the first was taken from and how to make it a
// branch of its own; whether the copies share the entries from before the
// copy is said too. The run is not complete.
TEST_F(GassanRunTest, TwoCopiesOfAChildThatWentTheirOwnWaysAreToldAsSuch)
{
    EnterJournal(child1, {1000});
    CloseParent();
    const struct {
        QString from;      // the child copied
        QString reason;    // why the second copy cannot be taken as it is
        QString takenIn;   // the parent's entries after the run
    } cases[] = {
        {child1, QStringLiteral("写す前の仕訳が両方に含まれているため、このまま合算すると、その仕訳が二重に合算されます。"),
         QStringLiteral("2|1700.0000")},
        {child2, QStringLiteral("同じ分散データの写しは一つの支店のデータとして扱われるため、このままでは合算できません。"),
         QStringLiteral("1|700.0000")},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        const QString shopA = root.path() + QStringLiteral("/shopA%1/01").arg(n);
        const QString shopB = root.path() + QStringLiteral("/shopB%1/01").arg(n);
        ++n;
        CopyChild(c.from, shopA);
        CopyChild(c.from, shopB);
        OpenParent();
        const QString scode = c.from == child1 ? QStringLiteral("01") : QStringLiteral("02");
        QString error;
        ASSERT_TRUE(ImportEntries(shopA, scode, {{"1110", "111", "0", "9990", "999", "0", "700", "4", "店A"}}, &error)) << error.toStdString();
        ASSERT_TRUE(ImportEntries(shopB, scode, {{"1110", "111", "0", "9990", "999", "0", "900", "4", "店B"}}, &error)) << error.toStdString();
        LoadTaxes();
        ASSERT_TRUE(ctl->DataGassanClear(QString(), nvgkDataGassan));
        ASSERT_TRUE(ctl->DataGassan(scode, QStringLiteral("店A"), shopA, nvgkDataGassan)) << LogTexts().join('\n').toStdString();
        EXPECT_FALSE(ctl->DataGassan(scode, QStringLiteral("店B"), shopB, nvgkDataGassan));
        EXPECT_EQ(ctl->GassanStatus(), -110);
        EXPECT_TRUE(QRegularExpression(
                        QStringLiteral("^『店B』は、\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\dに『店A』として ") +
                        QRegularExpression::escape(QFileInfo(shopA).canonicalFilePath()) +
                        QStringLiteral(" から合算した分散データと同じ分散データの写しで、写した後にそれぞれ別の仕訳が入力されています。"
                                       "『店B』の数値はまだ合算データに含まれていません。") +
                        QRegularExpression::escape(c.reason) +
                        QStringLiteral("『店B』を別の支店の分散データとして合算するには、合算データからその支店の分散データを作成し、"
                                       "『店B』で入力した仕訳を仕訳の書き出しと読み込みで移してから、その分散データを合算して下さい。$"))
                        .match(LogTexts().back())
                        .hasMatch())
            << LogTexts().back().toStdString();
        EXPECT_FALSE(ctl->DataGassanFinish());
        CloseParent();
        EXPECT_EQ(DebitEntries(parent), c.takenIn);
    }
}

// A folder seen read-only through a second mount of it (a read-only medium
// or share as the program meets it); the mount goes with the object.
class ReadOnlyView {
public:
    ReadOnlyView(const QString& folder, const QString& view) : m_view(view)
    {
        QDir().mkpath(view);
        const QByteArray from = QFile::encodeName(folder);
        const QByteArray to = QFile::encodeName(view);
        if (::mount(from.constData(), to.constData(), nullptr, MS_BIND, nullptr) != 0)
            throw std::runtime_error("the folder cannot be mounted again (root is needed)");
        if (::mount(nullptr, to.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            ::umount2(to.constData(), MNT_DETACH);
            throw std::runtime_error("the second mount cannot be made read-only");
        }
    }
    ~ReadOnlyView() { ::umount2(QFile::encodeName(m_view).constData(), MNT_DETACH); }
    ReadOnlyView(const ReadOnlyView&) = delete;
    ReadOnlyView& operator=(const ReadOnlyView&) = delete;

private:
    QString m_view;
};

// A child on read-only storage: one whose database is kept read-only (as a
// data set must be to be opened from such storage) is taken like any other,
// with or without an identity; one whose database is not kept so cannot be
// opened there and is refused in words that say what to do, nothing of it in
// the parent and the run not complete. Nothing reaches the caller in the
// engine's English.
TEST_F(GassanRunTest, AChildOnReadOnlyStorageIsTakenOrRefusedInWords)
{
    EnterJournal(child2, {3300});
    CloseParent();
    const QStringList balances2 = Balances(child2, nullptr);
    // The same branch's data, its database kept read-only (without an
    // identity: made by an earlier build) and not.
    const QString keptReadOnly = root.path() + QStringLiteral("/medium-ro/02");
    CopyChild(child2, keptReadOnly);
    FileDb(keptReadOnly).Exec(QStringLiteral("DELETE FROM ACCREG WHERE AGROUP='基本設定' AND ACODE=:C"),
                              {{"C", TGassanDataCtl::ChildIdCode}});
    ASSERT_EQ(QProcess::execute(QStringLiteral("gfix"), {QStringLiteral("-mode"), QStringLiteral("read_only"), QStringLiteral("-user"),
                                                          QStringLiteral("SYSDBA"), keptReadOnly + QLatin1Char('/') + DataFileName}),
              0);
    const QString writable = root.path() + QStringLiteral("/medium-rw/02");
    CopyChild(child2, writable);
    ReadOnlyView roMedium(QFileInfo(keptReadOnly).path(), root.path() + QStringLiteral("/cd1"));
    ReadOnlyView rwMedium(QFileInfo(writable).path(), root.path() + QStringLiteral("/cd2"));
    OpenParent();
    LoadTaxes();

    ASSERT_TRUE(ctl->DataGassanClear(QString(), nvgkDataGassan));
    bool taken = true;
    EXPECT_NO_THROW(taken = ctl->DataGassan(QStringLiteral("02"), QStringLiteral("渋谷店"), root.path() + QStringLiteral("/cd2/02"),
                                            nvgkDataGassan));
    EXPECT_FALSE(taken);
    EXPECT_EQ(ctl->GassanStatus(), -102);
    EXPECT_EQ(LogTexts().back(), QStringLiteral("『渋谷店』の分散データは読み取り専用の場所にあるため、開くことができませんでした。（%1/cd2/02）"
                                                "分散データを書き込みのできるフォルダにコピーしてから、もう一度実行して下さい。")
                                     .arg(root.path()));
    EXPECT_FALSE(dm.IBTransactionDAT.Active());
    EXPECT_FALSE(ctl->DataGassanFinish());

    ASSERT_TRUE(ctl->DataGassanClear(QString(), nvgkDataGassan));
    EXPECT_NO_THROW(taken = ctl->DataGassan(QStringLiteral("02"), QStringLiteral("渋谷店"), root.path() + QStringLiteral("/cd1/02"),
                                            nvgkDataGassan));
    EXPECT_TRUE(taken) << LogTexts().join('\n').toStdString();
    // Its copy that can be written is the same branch's data.
    EXPECT_FALSE(ctl->DataGassan(QStringLiteral("02"), QStringLiteral("渋谷店"), child2, nvgkDataGassan));
    EXPECT_EQ(ctl->GassanStatus(), -110);
    ASSERT_TRUE(ctl->DataGassan(QStringLiteral("01"), QStringLiteral("新宿店"), child1, nvgkDataGassan));
    EXPECT_TRUE(ctl->DataGassanFinish());
    CloseParent();
    FileDb p(parent);
    EXPECT_EQ(p.Text(QStringLiteral("SELECT COUNT(*) || '|' || COALESCE(SUM(KINGAKU), 0) FROM SIWAKE WHERE TAISHAKU=1 AND DELFLG=0")),
              QStringLiteral("1|3300.0000"));
    EXPECT_EQ(Balances(p, "02"), balances2);
}
