// The sample office keeps real books: in every data set (the three of the
// office and those of the grown office) the period totals are the sums of
// its own journal per account, sub-account, department and period, the
// journal runs through the year with tax codes, sub-accounts, departments and
// settlement entries, the masters are complete, an entry can be written with
// the entry writer, and the journal goes out to a text file and back into an
// empty copy unchanged.

#include "SampleOffice.h"
#include "SampleOfficeData.h"
#include "SampleOfficeGrowth.h"
#include "SampleOfficeMedical.h"
#include "SampleOfficeStock.h"
#include "wizard/ComRendo.h"

#include "balance/core/uAccBalance.h"
#include "common/uAccRecord.h"
#include "common/uAccTaxCmp.h"
#include "common/z5AppInfo.h"
#include "database/DataModule.h"
#include "datasets/core/uAccClasses.h"
#include "maintenance/z5SiwakeIO.h"
#include "maintenance/z5SiwakeWrite.h"
#include "MessageRecorder.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"
#include "TempDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// One connection to a database file for a run of checks: each statement runs
// in its own committed transaction; a query's rows come back as text lines.
// Opening the file is the expensive part, so the checks of one data set share
// one connection.
class DataSetQueries {
public:
    explicit DataSetQueries(const QString& dbPath)
    {
        m_db.DatabaseName = fnSampleAttachName(dbPath);
        m_db.Params = fnSampleConnectParams();
        m_db.Open();
    }
    ~DataSetQueries() { m_db.Close(); }
    DataSetQueries(const DataSetQueries&) = delete;
    DataSetQueries& operator=(const DataSetQueries&) = delete;

    QStringList rows(const QString& sql, bool query = true)
    {
        TIBTransaction tr(&m_db);
        tr.StartTransaction();
        TIBSQL q(&m_db, &tr);
        q.SQL.SetText(sql);
        QStringList rows;
        for (q.ExecQuery(); query && !q.Eof(); q.Next()) {
            QStringList cols;
            for (int i = 0; i < q.FieldCount(); ++i)
                cols << (q.Fields(i).IsNull() ? QStringLiteral("<null>") : q.Fields(i).AsString());
            rows << cols.join(u'|');
        }
        q.Close();
        tr.Commit();
        return rows;
    }
    void exec(const QString& sql) { rows(sql, false); }
    qint64 scalar(const QString& sql)
    {
        const QStringList r = rows(sql);
        return r.isEmpty() ? 0 : r.first().toLongLong();
    }

private:
    TIBDatabase m_db;
};

// Equal lists; otherwise the first line that differs.
::testing::AssertionResult sameRows(const QStringList& actual, const QStringList& expected)
{
    for (qsizetype i = 0; i < std::max(actual.size(), expected.size()); ++i) {
        const QString a = i < actual.size() ? actual[i] : QStringLiteral("<none>");
        const QString e = i < expected.size() ? expected[i] : QStringLiteral("<none>");
        if (a != e)
            return ::testing::AssertionFailure() << "row " << i << "\n  got:      " << a.toStdString()
                                                 << "\n  expected: " << e.toStdString();
    }
    return ::testing::AssertionSuccess();
}

// Period totals per account, sub-account, department and period: debit and
// credit without tax and their tax, as the totals table keeps them and as
// the journal sums them.
const QString TotalsSql = QStringLiteral(
    "SELECT SCODE, KCODE, HCODE, BCODE, MNUM, SUM(KAR_NUK), SUM(KAR_TAX), SUM(KAS_NUK), SUM(KAS_TAX) FROM KAMOKU_MS"
    " GROUP BY SCODE, KCODE, HCODE, BCODE, MNUM"
    " HAVING SUM(KAR_NUK)<>0 OR SUM(KAR_TAX)<>0 OR SUM(KAS_NUK)<>0 OR SUM(KAS_TAX)<>0 ORDER BY 1, 2, 3, 4, 5");
const QString JournalSumsSql = QStringLiteral(
    "SELECT SCODE, KCODE, HCODE, BCODE, MNUM, SUM(IIF(TAISHAKU=1, NUK, 0)), SUM(IIF(TAISHAKU=1, ZEI, 0)),"
    " SUM(IIF(TAISHAKU=2, NUK, 0)), SUM(IIF(TAISHAKU=2, ZEI, 0)) FROM SIWAKE WHERE DELFLG=0"
    " GROUP BY SCODE, KCODE, HCODE, BCODE, MNUM"
    " HAVING SUM(IIF(TAISHAKU=1, NUK, 0))<>0 OR SUM(IIF(TAISHAKU=1, ZEI, 0))<>0 OR SUM(IIF(TAISHAKU=2, NUK, 0))<>0"
    " OR SUM(IIF(TAISHAKU=2, ZEI, 0))<>0 ORDER BY 1, 2, 3, 4, 5");

// The tax totals by kind, branch, department and period, and the same from
// the live journal rows: each taxed side's tax on its own side, received tax
// (kind 1) and paid tax (kind 2).
const QString TaxTotalsSql = QStringLiteral(
    "SELECT KKUBUN, SCODE, BCODE, MNUM, SUM(KAR), SUM(KAS) FROM KAMOKU_TAX GROUP BY 1, 2, 3, 4"
    " HAVING SUM(KAR)<>0 OR SUM(KAS)<>0 ORDER BY 1, 2, 3, 4");
const QString JournalTaxSql = QStringLiteral(
    "SELECT TAXUH, SCODE, BCODE, MNUM, SUM(IIF(TAISHAKU=1, ZEI, 0)), SUM(IIF(TAISHAKU=2, ZEI, 0)) FROM SIWAKE"
    " WHERE DELFLG=0 AND TAXUH IN (1, 2) GROUP BY 1, 2, 3, 4"
    " HAVING SUM(IIF(TAISHAKU=1, ZEI, 0))<>0 OR SUM(IIF(TAISHAKU=2, ZEI, 0))<>0 ORDER BY 1, 2, 3, 4");

class SampleOfficeBooks : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        SetAppInfoDefault(AppInfo);
        s_root = std::make_unique<QTemporaryDir>();
        s_office = pcCreateSampleOffice(s_root->path(), nvtest::SqlRoot());
        pcGrowSampleOffice(s_office, nvtest::SqlRoot());
        s_medical = pcCreateSampleMedicalDataSet(s_office, nvtest::SqlRoot());
    }
    static void TearDownTestSuite() { s_root.reset(); }

    SampleOfficeBooks()
    {
        savedAccInf = AccInf;
        savedSys = SystemDef;
        AppType = nvatSA;
        SystemDef = TSystemDef{};
        SystemDef.IBUSER = QStringLiteral("SYSDBA");
        SystemDef.OPCODE = 10000 * 10000 + kSampleOperatorCode;
        SystemDef.LOG = out.path();
        SystemDef.ROOT = out.path();
    }
    ~SampleOfficeBooks() override
    {
        TaxKbnList.clear();
        AccInf = savedAccInf;
        SystemDef = savedSys;
    }

    // The office's three data sets and every readable one of the grown office.
    static QStringList dataSets()
    {
        QStringList sets;
        for (const TSampleOfficeDataSet& s : s_office.DataSets)
            sets << s.DataSet;
        const QString file = QFileInfo(s_office.DataSet).fileName();
        for (int rec = 11; rec <= 34; ++rec)
            if (rec != 30)
                sets << s_office.AppData + QStringLiteral("/data/%1/").arg(rec, 4, 10, QLatin1Char('0')) + file;
        return sets;
    }

    // Opens the data set as the wizard does, with its tax codes.
    void open(TDM& dm, const QString& folder)
    {
        SystemDef.IBPATHDAT = folder;
        ASSERT_TRUE(dm.fnAccDatConnected(QString(), folder, false));
        ASSERT_TRUE(dm.fnGetAccInfo());
        TaxKbnList.clear();
        ASSERT_TRUE(dm.fnGetTaxMst(TaxKbnList));
        SetZeirituTable(AccInf.KISHU);
    }

    static std::unique_ptr<QTemporaryDir> s_root;
    static TSampleOffice s_office;
    static QString s_medical;
    QTemporaryDir out;
    MessageRecorder messages;
    TACCINF savedAccInf;
    TSystemDef savedSys;
};
std::unique_ptr<QTemporaryDir> SampleOfficeBooks::s_root;
TSampleOffice SampleOfficeBooks::s_office;
QString SampleOfficeBooks::s_medical;

} // namespace

TEST_F(SampleOfficeBooks, PeriodTotalsAreTheSumsOfTheJournal)
{
    for (const QString& set : dataSets()) {
        SCOPED_TRACE(set.toStdString());
        DataSetQueries db(set);
        const QStringList totals = db.rows(TotalsSql);
        ASSERT_GE(totals.size(), 15);
        EXPECT_TRUE(sameRows(db.rows(JournalSumsSql), totals));
        // The tax of the journal is in the tax totals, and the suspense tax
        // accounts that show it without tax are named: the trial balance
        // without tax balances as the one with tax does.
        const QStringList tax = db.rows(TaxTotalsSql);
        EXPECT_FALSE(tax.isEmpty());
        EXPECT_TRUE(sameRows(db.rows(JournalTaxSql), tax));
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(DISTINCT A.KNAME) FROM ACCDEF2 A JOIN KAMOKU_SZ Z ON (Z.KCODE=A.KCODE)"
                                               " WHERE A.KNAME IN ('仮受消費税', '仮払消費税')")),
                  2);
        QStringList debits;
        QStringList credits;
        for (int p = 1; p <= 16; ++p) {
            debits << QStringLiteral("KAR%1").arg(p, 2, 10, QLatin1Char('0'));
            credits << QStringLiteral("KAS%1").arg(p, 2, 10, QLatin1Char('0'));
        }
        const QString difference = QStringLiteral("SELECT SUM(%1) - SUM(%2) FROM SP_SISANHYO(%3, '', '') WHERE HCODE=''");
        EXPECT_EQ(db.scalar(difference.arg(debits.join(u'+'), credits.join(u'+'), QStringLiteral("1"))),
                  db.scalar(difference.arg(debits.join(u'+'), credits.join(u'+'), QStringLiteral("0"))));
        // Every entry balances and lies in the data set's year, in the period of its date.
        EXPECT_EQ(db.scalar(QStringLiteral(
                                    "SELECT COUNT(*) FROM SIWAKE D JOIN SIWAKE C ON (C.SWKREC=D.SWKREC AND C.TAISHAKU=2)"
                                    " WHERE D.TAISHAKU=1 AND D.NUK+D.ZEI<>C.NUK+C.ZEI")),
                  0);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM SIWAKE S, ACCDEF1 A WHERE A.REC=1"
                                               " AND (S.HIZUKE<A.KISHU OR S.HIZUKE>A.KIMATU"
                                               " OR S.MNUM<>(EXTRACT(MONTH FROM S.HIZUKE)-1)/3*4+MOD(EXTRACT(MONTH FROM S.HIZUKE)-1,3)+1+S.KESSAN)")),
                  0);
        // Through the year, with tax codes, sub-accounts, departments and settlement entries.
        EXPECT_GE(db.scalar(QStringLiteral("SELECT COUNT(DISTINCT EXTRACT(MONTH FROM HIZUKE)) FROM SIWAKE")), 9);
        EXPECT_GT(db.scalar(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE TAXCODE IN (110, 310) AND ZEI>0")), 0);
        EXPECT_GT(db.scalar(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE HCODE<>' '")), 0);
        EXPECT_GT(db.scalar(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE BCODE<>''")), 0);
        EXPECT_GT(db.scalar(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE KESSAN=1 AND MNUM=16")), 0);
        // Masters: tax codes, each account's group, flag and tax codes, balanced openings.
        EXPECT_GE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM TAXMST")), 3);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM KAMOKUMST WHERE GROUPM1='' OR BPFLG NOT IN ('B', 'P')"
                                               " OR TAX_LCODE=0 OR TAX_RCODE=0"
                                               " OR NOT EXISTS (SELECT 1 FROM GROUPMST G WHERE G.GCODE=GROUPM1)")),
                  0);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT SUM(IIF(K.DAC=1, Z.KISHU_KOMI, -Z.KISHU_KOMI)) FROM KAMOKU_SZ Z"
                                               " JOIN KAMOKUMST K ON (K.KCODE=Z.KCODE)")),
                  0);
        // The journal's sequences continue after its rows.
        EXPECT_GE(db.scalar(QStringLiteral("SELECT GEN_ID(SIWAKE_REC_GEN, 0) FROM RDB$DATABASE")),
                  db.scalar(QStringLiteral("SELECT MAX(REC) FROM SIWAKE")));
        // The installation's serial, and a budget in every month for every
        // profit-and-loss account the year moved, which the monthly lists read.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM ACCDEF1 WHERE REC=1 AND SERIAL<>''")), 1);
        EXPECT_EQ(db.scalar(QStringLiteral(
                                    "SELECT COUNT(*) FROM KAMOKUMST K WHERE K.BPFLG='P'"
                                    " AND (SELECT SUM(M.KAR_NUK+M.KAR_TAX-M.KAS_NUK-M.KAS_TAX) FROM KAMOKU_MS M"
                                    "      WHERE M.KCODE=K.KCODE)<>0"
                                    " AND (SELECT COUNT(*) FROM KAMOKU_MS M WHERE M.KCODE=K.KCODE AND M.BYOSAN>0)<>12")),
                  0);
        EXPECT_GE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM SP_YOSAN(0, '') WHERE YOSAN01>0")), 3);
    }
}

TEST_F(SampleOfficeBooks, TheMedicalDataSetsTotalsAreTheSumsOfItsJournal)
{
    DataSetQueries db(s_medical);
    // By facility and department; the budgets ride on the same rows.
    const QStringList totals = db.rows(TotalsSql);
    ASSERT_GE(totals.size(), 100);
    EXPECT_TRUE(sameRows(db.rows(JournalSumsSql), totals));
    EXPECT_GT(db.scalar(QStringLiteral("SELECT COUNT(*) FROM KAMOKU_MS WHERE BYOSAN<>0")), 0);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(DISTINCT SCODE) FROM SIWAKE")), 3);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM ACCDEF1 WHERE REC=1 AND SERIAL<>''")), 1);
}

TEST_F(SampleOfficeBooks, TheMedicalDataSetsEarlierYearsCloseOntoItsOpenings)
{
    // Each balance-sheet row closes an earlier year (its opening and the
    // year's movements) at what the next year opens with; the capital takes
    // the year's income on top.
    DataSetQueries db(s_medical);
    QStringList moves;
    for (int n = 1; n <= 16; ++n)
        moves << QStringLiteral("%2.KOMIZAN_%1").arg(n);
    const QString sumOf = moves.join(u'+');
    auto income = [&](int nendo) {
        return db.scalar(QStringLiteral("SELECT CAST(SUM(IIF(K.DAC=3, 1, -1) * (%1)) AS BIGINT) FROM KAKOZAN X"
                                                  " JOIN KAMOKUMST K ON (K.KCODE=X.KCODE) WHERE K.BPFLG='P' AND X.NENDO=%2")
                                       .arg(sumOf.arg(QStringLiteral("X")))
                                       .arg(nendo));
    };
    const qint64 income1 = income(1), income2 = income(2);
    EXPECT_GT(income1, 0);
    EXPECT_GT(income2, 0);
    const QString rows = QStringLiteral(
        " FROM KAMOKU_SZ Z JOIN KAMOKUMST K ON (K.KCODE=Z.KCODE)"
        " JOIN KAKOZAN A ON (A.NENDO=1 AND A.SCODE=Z.SCODE AND A.BCODE=Z.BCODE AND A.KCODE=Z.KCODE AND A.HCODE=Z.HCODE)"
        " JOIN KAKOZAN B ON (B.NENDO=2 AND B.SCODE=Z.SCODE AND B.BCODE=Z.BCODE AND B.KCODE=Z.KCODE AND B.HCODE=Z.HCODE)"
        " WHERE K.BPFLG='B'");
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*)") + rows),
              db.scalar(QStringLiteral("SELECT COUNT(*) FROM KAMOKU_SZ Z JOIN KAMOKUMST K ON (K.KCODE=Z.KCODE)"
                                                 " WHERE K.BPFLG='B'")));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*)") + rows
                                      + QStringLiteral(" AND (A.KISHU + %1 + IIF(K.KCODE='3110', %2, 0) <> Z.KISHU_KOMI"
                                                       " OR B.KISHU + %3 + IIF(K.KCODE='3110', %4, 0) <> A.KISHU"
                                                       " OR B.KISHU < 0)")
                                            .arg(sumOf.arg(QStringLiteral("A")))
                                            .arg(income1)
                                            .arg(sumOf.arg(QStringLiteral("B")))
                                            .arg(income2)),
              0);
}

TEST_F(SampleOfficeBooks, AnEntryIsWrittenWithTheEntryWriter)
{
    TDM dm;
    for (const TSampleOfficeDataSet& s : s_office.DataSets) {
        SCOPED_TRACE(s.Kind);
        open(dm, s.Folder);
        DataSetQueries db(s.DataSet);
        const QStringList before = db.rows(TotalsSql);
        TSiwakeWrite w;
        w.SetIBTransaction(&dm.IBTransactionDAT);
        w.TransStart = true;
        w.ExecuteKamokuList(QString());
        TSWKREC r;
        w.InitSiwakeRec(r, 0, TDateTime::encodeDate(2024, 11, 20));
        r.MNUM = 14;
        r.LK.KCODE = QStringLiteral("1110");
        r.LK.HCODE = QStringLiteral(" ");
        r.RK.KCODE = QStringLiteral("4120");
        r.RK.HCODE = QStringLiteral(" ");
        r.RK.TAXCODE = fnSampleTaxCode(s.Kind, QStringLiteral("4120"));
        r.KINGAKU = Currency::fromInt(33000);
        r.AUTCALCU = 1;
        r.TEKTEXT = QStringLiteral("追加の売上");
        int32_t err = 0;
        QString msg;
        ASSERT_TRUE(fnCalcSwkTax(r));
        w.TransStart = true;
        ASSERT_TRUE(w.TestSiwake(r, err, msg)) << err << " " << msg.toStdString();
        w.TransStart = true;
        ASSERT_GT(w.PutSiwake(r), 0);
        dm.fnAccDatDisConnected(s.Folder, false);
        const QStringList after = db.rows(TotalsSql);
        EXPECT_TRUE(sameRows(db.rows(JournalSumsSql), after));
        EXPECT_NE(after, before);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT SUM(NUK+ZEI) FROM SIWAKE WHERE TEKTEXT='追加の売上'"
                                                     " AND TAISHAKU=2 AND KCODE='4120' AND MNUM=14")),
                  33000);
        // Undo, so the other tests see the office as made: the deletion
        // takes the entry out of the totals and only marks its rows, which
        // then go as well.
        const QString entry = QString::number(db.scalar(QStringLiteral("SELECT MAX(SWKREC) FROM SIWAKE")));
        db.exec(QStringLiteral("EXECUTE PROCEDURE SP_SIWAKE_DEL(%1, 0)").arg(entry));
        db.exec(QStringLiteral("DELETE FROM SIWAKE2 WHERE SWKREC=") + entry);
        db.exec(QStringLiteral("DELETE FROM SIWAKE WHERE SWKREC=") + entry);
        EXPECT_TRUE(sameRows(db.rows(TotalsSql), before));
    }
}

TEST_F(SampleOfficeBooks, TheJournalGoesOutAndComesBackIntoAnEmptyCopy)
{
    // Every column of every journal row with its entry's link row, but the
    // numbers and times each data set gives its own rows and the audit time
    // (an imported entry is never audited); sorted as text, so that entries
    // of one day and voucher compare whatever their order.
    const QStringList own{QStringLiteral("REC"),    QStringLiteral("SWKREC"), QStringLiteral("SWKNO"),
                          QStringLiteral("SITREC"), QStringLiteral("RTIME"),  QStringLiteral("OPCODE"),
                          QStringLiteral("PCNAME"), QStringLiteral("CTIME")};
    // Read before the loop copies the same file: the connection is closed by then.
    auto first = std::make_unique<DataSetQueries>(s_office.DataSets.front().DataSet);
    auto columnsOf = [&](const char* table, const char* alias) {
        QStringList cols;
        for (const QString& c : first->rows(QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS"
                                                           " WHERE RDB$RELATION_NAME='%1' ORDER BY RDB$FIELD_POSITION")
                                                .arg(QLatin1String(table))))
            if (!own.contains(c))
                cols << QLatin1String(alias) + u'.' + c;
        return cols;
    };
    const QStringList journalColumns = columnsOf("SIWAKE", "S");
    const QStringList linkColumns = columnsOf("SIWAKE2", "L");
    first.reset();
    ASSERT_GE(journalColumns.size(), 40);
    ASSERT_GE(linkColumns.size(), 3);
    const QString journal = QStringLiteral("SELECT ") + (journalColumns + linkColumns).join(u',')
                            + QStringLiteral(" FROM SIWAKE S LEFT JOIN SIWAKE2 L ON (L.SWKREC=S.SWKREC)");
    auto sorted = [](QStringList rows) {
        rows.sort();
        return rows;
    };
    const QString& totals = TotalsSql;
    TDM dm;
    // The office's data sets and the medical corporation's, whose entries
    // are kept by facility; imported by an operator below the top level, who
    // may use only the facilities the data set licenses to him.
    std::vector<TSampleOfficeDataSet> sets = s_office.DataSets;
    sets.push_back({0, QFileInfo(s_medical).absolutePath(), s_medical});
    SystemDef.OPLevel = 5;
    for (const TSampleOfficeDataSet& s : sets) {
        SCOPED_TRACE(s.Kind);
        // What the data set holds, read before its file is copied.
        QStringList entries, sums, taxSums;
        qint64 liveEntries = 0;
        {
            DataSetQueries db(s.DataSet);
            entries = sorted(db.rows(journal));
            sums = db.rows(totals);
            taxSums = db.rows(TaxTotalsSql);
            liveEntries = db.scalar(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE TAISHAKU=1 AND DELFLG=0"));
            // The office's entries carry link rows to compare.
            EXPECT_GT(db.scalar(QStringLiteral("SELECT COUNT(*) FROM SIWAKE2")), 0);
        }
        ASSERT_FALSE(entries.isEmpty());

        const QString file = out.filePath(QStringLiteral("journal-%1.txt").arg(s.Kind));
        open(dm, s.Folder);
        {
            TSiwakeTextIO x;
            x.SetIBTransaction(&dm.IBTransactionDAT);
            x.SetFileFormat(0);
            ASSERT_TRUE(x.fnSiwakeOutput(file, QStringLiteral(","),
                                         {QStringLiteral("SELECT * FROM SIWAKE_VIEW"),
                                          QStringLiteral("WHERE TAISHAKU=1 AND DELFLG=0"),
                                          QStringLiteral("ORDER BY HIZUKE,SDAYNUM,SWKREC")}));
        }
        dm.fnAccDatDisConnected(s.Folder, false);

        // An empty copy: the same masters and openings, no journal and no totals.
        const QString copyFolder = out.filePath(QStringLiteral("copy-%1").arg(s.Kind));
        ASSERT_TRUE(QDir().mkpath(copyFolder));
        const QString copy = copyFolder + u'/' + QFileInfo(s.DataSet).fileName();
        ASSERT_TRUE(fnCopySampleFile(s.DataSet, copy));
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
        {
            DataSetQueries db(copy);
            for (const char* table : {"SIWAKE", "SIWAKE2", "KAMOKU_MS", "KAMOKU_TAX"})
                db.exec(QStringLiteral("DELETE FROM ") + QLatin1String(table));
            ASSERT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM SIWAKE")), 0);
        }

        open(dm, copyFolder);
        TSiwakeTextIO in;
        in.SetIBTransaction(&dm.IBTransactionDAT);
        in.HokaSitenGet = AccInf.SITEN_KANRI == 1;  // every facility's lines
        ASSERT_TRUE(in.fnSiwakeInput(file, QStringLiteral("\t"))) << in.FileError().toStdString();
        EXPECT_EQ(in.ErrCount(), 0);
        EXPECT_EQ(in.SkipCount(), 0);
        EXPECT_EQ(in.OKCount(), liveEntries);
        for (const TSiwakeRejectedLine& r : in.RejectedLines())
            ADD_FAILURE() << r.LineNo << " " << r.Reason.toStdString() << " " << r.Line.toStdString();
        dm.fnAccDatDisConnected(copyFolder, false);
        DataSetQueries db(copy);
        EXPECT_TRUE(sameRows(sorted(db.rows(journal)), entries));
        EXPECT_TRUE(sameRows(db.rows(totals), sums));
        EXPECT_TRUE(sameRows(db.rows(TaxTotalsSql), taxSums));
    }
}

// The information files the office writes carry the journal counts the
// details dialog shows, as a refresh would count them.
TEST_F(SampleOfficeBooks, TheInformationFilesCountTheJournal)
{
    const QString file = QFileInfo(s_office.DataSet).fileName();
    QStringList folders;
    for (int rec = 11; rec <= 34; ++rec)
        if (rec != 30)
            folders << s_office.AppData + QStringLiteral("/data/%1").arg(rec, 4, 10, QLatin1Char('0'));
    folders << s_office.AppData + QStringLiteral("/data2/0001");
    for (const QString& folder : folders) {
        SCOPED_TRACE(folder.toStdString());
        TDataInfomation info;
        info.SetAppType(nvatSA);
        TDataInfomationRec rec;
        ASSERT_EQ(info.ReadIniFile(folder, rec), 1);
        const QString set = folder + u'/' + file;
        DataSetQueries db(set);
        const qint64 live = db.scalar(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE TAISHAKU=1 AND DELFLG=0"));
        EXPECT_GT(live, 0);
        EXPECT_EQ(rec.Siwake, live);
        EXPECT_EQ(rec.TotalSiwake, db.scalar(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE TAISHAKU=1")));
    }
}

TEST_F(SampleOfficeBooks, AnEarlierYearClosesWithTheNextYearsOpenings)
{
    // Per balance-sheet row: the opening, and the closing the year's journal gives.
    const QString balances = QStringLiteral(
        "SELECT Z.KCODE, Z.HCODE, Z.BCODE, Z.KISHU_KOMI, Z.KISHU_KOMI + IIF(K.DAC=1, 1, -1) *"
        " (SELECT COALESCE(SUM(IIF(S.TAISHAKU=1, S.NUK+S.ZEI, -S.NUK-S.ZEI)), 0)"
        "  FROM SIWAKE S WHERE S.DELFLG=0 AND S.KCODE=Z.KCODE AND S.HCODE=Z.HCODE AND S.BCODE=Z.BCODE)"
        " FROM KAMOKU_SZ Z JOIN KAMOKUMST K ON (K.KCODE=Z.KCODE)"
        " WHERE K.BPFLG='B' AND Z.KCODE NOT IN ('1240', '2220', '2310') ORDER BY 1, 2, 3");
    const QString file = QFileInfo(s_office.DataSet).fileName();
    auto set = [&](int rec) {
        return s_office.AppData + QStringLiteral("/data/%1/").arg(rec, 4, 10, QLatin1Char('0')) + file;
    };
    for (const auto& [earlier, later] : {std::pair{11, 12}, {15, 16}, {19, 20}, {24, 25}}) {
        SCOPED_TRACE(earlier);
        DataSetQueries earlierDb(set(earlier));
        DataSetQueries laterDb(set(later));
        QStringList closing;
        for (const QString& row : earlierDb.rows(balances))
            closing << row.section(u'|', 0, 2) + u'|' + row.section(u'|', 4, 4);
        QStringList opening;
        for (const QString& row : laterDb.rows(balances))
            opening << row.section(u'|', 0, 3);
        ASSERT_GE(opening.size(), 5);
        EXPECT_TRUE(sameRows(closing, opening));
        // The owner's capital carries over: the next year's is this year's
        // plus the income, plus the owner's contributions, less the drawings.
        const QString capital = QStringLiteral("SELECT CAST(SUM(KISHU_KOMI) AS BIGINT) FROM KAMOKU_SZ WHERE KCODE='2310'");
        EXPECT_EQ(laterDb.scalar(capital),
                  earlierDb.scalar(capital)
                      + earlierDb.scalar(QStringLiteral(
                                                   "SELECT CAST(SUM(IIF(S.TAISHAKU=2, 1, -1) * (S.NUK+S.ZEI)) AS BIGINT)"
                                                   " FROM SIWAKE S JOIN KAMOKUMST K ON (K.KCODE=S.KCODE)"
                                                   " WHERE S.DELFLG=0 AND (K.BPFLG='P' OR S.KCODE IN ('2220', '1240'))")));
        // An earlier year's register holds only what was owned by its end.
        EXPECT_EQ(earlierDb.scalar(QStringLiteral("SELECT COUNT(*) FROM KS_SISAN S, ACCDEF1 A"
                                                        " WHERE A.REC=1 AND S.SYUTODATE>A.KIMATU")),
                  0);
    }
}

TEST_F(SampleOfficeBooks, NoBalanceSheetRowIsNegativeAtAPeriodEnd)
{
    // Every balance-sheet row (cash, receivables, stock, fixed assets, debts,
    // taxes due, the capital; per sub-account and department), on its own
    // side: its opening plus the journal through each period.
    for (const QString& set : dataSets()) {
        SCOPED_TRACE(set.toStdString());
        DataSetQueries db(set);
        QMap<QString, qint64> balance;
        for (const QString& row : db.rows(QStringLiteral(
                 "SELECT Z.KCODE, Z.HCODE, Z.BCODE, CAST(Z.KISHU_KOMI AS BIGINT) FROM KAMOKU_SZ Z"
                 " JOIN KAMOKUMST K ON (K.KCODE=Z.KCODE) WHERE K.BPFLG='B'")))
            balance[row.section(u'|', 0, 2)] += row.section(u'|', 3).toLongLong();
        ASSERT_GE(balance.size(), 8);
        QMap<int, QList<std::pair<QString, qint64>>> moves;
        for (const QString& row : db.rows(QStringLiteral(
                 "SELECT S.KCODE, S.HCODE, S.BCODE, S.MNUM,"
                 " CAST(SUM(IIF(S.TAISHAKU=1, 1, -1) * IIF(K.DAC=1, 1, -1) * (S.NUK+S.ZEI)) AS BIGINT)"
                 " FROM SIWAKE S JOIN KAMOKUMST K ON (K.KCODE=S.KCODE) WHERE S.DELFLG=0 AND K.BPFLG='B'"
                 " GROUP BY 1, 2, 3, 4")))
            moves[row.section(u'|', 3, 3).toInt()] << std::pair{row.section(u'|', 0, 2), row.section(u'|', 4).toLongLong()};
        QStringList negative;
        for (int period = 1; period <= 16; ++period) {
            for (const auto& [key, amount] : moves.value(period))
                balance[key] += amount;
            for (auto b = balance.cbegin(); b != balance.cend(); ++b)
                if (b.value() < 0)
                    negative << QStringLiteral("period %1: %2 = %3").arg(period).arg(b.key()).arg(b.value());
        }
        EXPECT_TRUE(negative.isEmpty()) << negative.join(u'\n').toStdString();
    }
}

TEST_F(SampleOfficeBooks, AFixedAssetAccountBooksTheRegistersAssetsOfItsYear)
{
    // The register's assets by the account they are booked on, per income
    // kind (the data set's code type 1, 2 or 4).
    struct AssetAccount {
        int codeType;
        const char* kcode;
        const char* recs;
    };
    const AssetAccount accounts[] = {
        {1, "1150", "1, 2, 3, 4"}, {1, "1130", "5, 6"}, {2, "1131", "1, 2, 3"}, {4, "1150", "1, 2, 3, 4"}};
    for (const QString& set : dataSets()) {
        SCOPED_TRACE(set.toStdString());
        DataSetQueries db(set);
        const qint64 codeType = db.scalar(QStringLiteral("SELECT CODETYPE FROM ACCDEF1 WHERE REC=1"));
        for (const AssetAccount& a : accounts) {
            if (a.codeType != codeType)
                continue;
            SCOPED_TRACE(a.kcode);
            const QString k = QLatin1String(a.kcode);
            const QString mine = QStringLiteral(" FROM KS_SISAN WHERE REC IN (%1)").arg(QLatin1String(a.recs));
            // The opening and closing book values, the depreciation and the
            // acquisitions of the year (month and cost): the register's and
            // the journal's.
            const qint64 opening = db.scalar(QStringLiteral("SELECT CAST(SUM(KISHU_KOMI) AS BIGINT) FROM KAMOKU_SZ"
                                                                " WHERE KCODE='%1'").arg(k));
            const qint64 credits = db.scalar(QStringLiteral("SELECT CAST(COALESCE(SUM(NUK+ZEI), 0) AS BIGINT) FROM SIWAKE"
                                                                " WHERE DELFLG=0 AND TAISHAKU=2 AND KCODE='%1'").arg(k));
            const QStringList debits = db.rows(QStringLiteral(
                "SELECT EXTRACT(YEAR FROM HIZUKE)*100+EXTRACT(MONTH FROM HIZUKE), CAST(NUK+ZEI AS BIGINT) FROM SIWAKE"
                " WHERE DELFLG=0 AND TAISHAKU=1 AND KCODE='%1' ORDER BY 1, 2").arg(k));
            qint64 acquired = 0;
            for (const QString& d : debits)
                acquired += d.section(u'|', 1).toLongLong();
            EXPECT_EQ(opening, db.scalar(QStringLiteral("SELECT CAST(COALESCE(SUM(KISYUMISYOUKIN), 0) AS BIGINT)") + mine));
            EXPECT_EQ(credits, db.scalar(QStringLiteral("SELECT CAST(COALESCE(SUM(SYOUKINKEI), 0) AS BIGINT)") + mine));
            EXPECT_TRUE(sameRows(debits, db.rows(QStringLiteral(
                "SELECT EXTRACT(YEAR FROM S.SYUTODATE)*100+EXTRACT(MONTH FROM S.SYUTODATE), CAST(S.SYUTOKIN AS BIGINT)"
                " FROM KS_SISAN S, ACCDEF1 A WHERE A.REC=1 AND S.REC IN (%1)"
                " AND S.SYUTODATE BETWEEN A.KISHU AND A.KIMATU ORDER BY 1, 2").arg(QLatin1String(a.recs)))));
            EXPECT_EQ(opening + acquired - credits,
                      db.scalar(QStringLiteral("SELECT CAST(COALESCE(SUM(MATUMISYOUKIN), 0) AS BIGINT)") + mine));
        }
    }
}

// The debit/credit balance test on real books: every data set of the office
// (individuals, the grown office's corporations, the medical corporation)
// balances after the trial balance and the period balances of the year; a
// copy with a yen more on one side of one account's period total does not,
// with the ten explanation lines.
TEST_F(SampleOfficeBooks, EveryDataSetBalancesAndAYenOffOnOneSideDoesNot)
{
    // Opens the data set as the wizard does, computes the year's balances on
    // the layout of the statements and runs the test. A copy is made
    // unbalanced first, through the same connection: its first period's debit
    // total of one balance-sheet account a yen higher than its journal.
    const auto balanceTest = [this](const QString& set, TStringArry& msgs, int32_t& dataType, bool yenOff) {
        TDM dm;
        open(dm, QFileInfo(set).path());
        if (yenOff) {
            TIBTransaction tr(&dm.IBDatabaseDAT);
            tr.StartTransaction();
            TIBSQL q(&dm.IBDatabaseDAT, &tr);
            q.SQL.SetText(QStringLiteral(
                "UPDATE KAMOKU_MS SET KAR_NUK=KAR_NUK+1 WHERE KCODE=(SELECT MIN(M.KCODE) FROM KAMOKU_MS M"
                " JOIN KAMOKUMST K ON (K.KCODE=M.KCODE) WHERE K.BPFLG='B' AND K.DAC=1 AND M.MNUM=1)"
                " AND MNUM=1 ROWS 1"));
            q.ExecQuery();
            EXPECT_EQ(q.RowsAffected(), 1);
            q.Close();
            tr.Commit();
        }
        dataType = AccInf.DATATYPE;
        const TZaimuBalanceCalls calls = fnZaimuBalanceCalls();
        std::vector<TBALANCE> bal(static_cast<size_t>(fnBalanceRecMax()));
        std::vector<TQSORT> sort(bal.size());
        calls.pcKessanSisanhyo_Calcu(bal, sort, 1, 0, 0, 0);
        calls.pcKikanZandaka_Calcu(bal, 0, -1, 1, 16, 0);
        const bool result = fnTaisyakuBalanceTest(1, 16, QString(), bal, msgs);
        dm.IBDatabaseDAT.Close();
        return result;
    };
    // A copy of a data set in a folder of its own.
    const auto copyOf = [this](const QString& set, int n) {
        const QString folder = out.path() + QStringLiteral("/copy%1").arg(n);
        EXPECT_TRUE(QDir().mkpath(folder));
        const QString copy = folder + u'/' + QFileInfo(set).fileName();
        EXPECT_TRUE(fnCopySampleFile(set, copy));
        QFile(copy).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        return copy;
    };
    QStringList sets = dataSets();
    sets << s_medical;
    QSet<int32_t> kinds;
    int n = 0;
    for (const QString& set : sets) {
        SCOPED_TRACE(set.toStdString());
        TStringArry msgs{QStringLiteral("left over")};
        int32_t dataType = 0;
        EXPECT_TRUE(balanceTest(set, msgs, dataType, false));
        EXPECT_TRUE(msgs.empty());
        kinds.insert(dataType);
        // A corporation's test weighs the balance-sheet difference row of the
        // corporate layout, which the statements layout used here does not
        // fill; the unit tests of the balance test cover that kind.
        if (dataType == 1)
            continue;
        EXPECT_FALSE(balanceTest(copyOf(set, ++n), msgs, dataType, true));
        ASSERT_EQ(msgs.size(), 10u);
        EXPECT_EQ(msgs.front(), QStringLiteral("貸借バランスが合っていません。"));
        EXPECT_EQ(msgs[7], QStringLiteral(" "));
        EXPECT_EQ(msgs.back(), QStringLiteral("［拡張機能－仕訳残高修復］を行ってください。"));
    }
    // Individuals, corporations and the medical corporation were all tested.
    EXPECT_EQ(kinds, (QSet<int32_t>{1, 2, 3}));
    EXPECT_EQ(messages.count(), 0);
}
