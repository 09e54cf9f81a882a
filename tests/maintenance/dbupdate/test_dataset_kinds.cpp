// A data set made here and one converted from the older format (restored from
// the migration's initial image, which adds the references among the older
// tables) keep their books the same way under every write this system makes:
// the journal writer, a master renamed or deleted, the consolidation's switch
// on the past balances, a branch added. And a data set of the earlier layout
// gets the same bookkeeping from the structure update, its entry counts taken
// from the entries it holds.

#include "maintenance/dbupdate/z5Convert_Fb30.h"

#include "BuildCache.h"
#include "platform/db/IBError.h"
#include "platform/db/IBServices.h"
#include "TempDatabase.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <string>

using nvtest::TempDatabase;

namespace {

enum class Kind { MadeHere, Converted };

// One data set of either kind, with the masters both kinds need for a
// journal entry on the whole entity: the tax code 0, branch "", no department,
// two accounts with their account-level sub-account rows, balance rows and a
// past balance.
class DataSet {
public:
    explicit DataSet(Kind kind)
    {
        if (kind == Kind::MadeHere) {
            made = std::make_unique<TempDatabase>(platform::DbKind::DataSet, QString(), nvtest::PageWrites::Cached);
            db = &made->Database();
        } else {
            own.DatabaseName = nvtest::CopyWritable(restoredImage(), dir.filePath(QStringLiteral("converted.fdb")));
            own.Params = QStringList{QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=UTF8")};
            own.Open();
            db = &own;
        }
        Exec("UPDATE ACCDEF1 SET SHOUGOU='山田商店' WHERE REC=1");
        Exec("INSERT INTO TAXMST (TAX_CODE, TAX_NAME) VALUES (0, '対象外')");
        Exec("INSERT INTO SISETUMST (SCODE, SNAME) VALUES ('', '')");
        Exec("INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('', '')");
        for (const char* k : {"('K111', '111', '現金')", "('K411', '411', '売上高')"})
            Exec(QStringLiteral("INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME) VALUES %1").arg(QLatin1String(k)));
        for (const char* k : {"K111", "K411"}) {
            Exec(QStringLiteral("INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES ('%1', '', '')").arg(QLatin1String(k)));
            Exec(QStringLiteral("INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('', '%1', '', '')").arg(QLatin1String(k)));
        }
        Exec("INSERT INTO KAKOZAN (NENDO, SCODE, BCODE, KCODE, HCODE, KOMIZAN_12) VALUES (0, '', '', 'K111', '', 70000)");
    }
    // The migration's initial image of an individual's data set, restored as
    // a database (its pages through the system's cache, as the data set made
    // here takes them): made once for the build tree (keyed by the scripts it
    // is made from) and copied for every data set.
    static QString restoredImage()
    {
        QCryptographicHash key(QCryptographicHash::Sha1);
        nvtest::HashConvertScripts(key);
        return nvtest::CachedBuild(QStringLiteral("convert-init_acc10-cached"), key.result(), QStringLiteral("fdb"), [](const QString& building) {
            QTemporaryDir folder;
            pcMakeConvertImage(nvtest::SqlRoot(), folder.path(), QStringLiteral("init_acc10.fbK"));
            platform::ServiceConnection conn;
            platform::RestoreOptions o;
            o.backupFile = folder.filePath(QStringLiteral("init_acc10.fbK"));
            o.database = building;
            platform::RestoreDatabase(conn, o);
            nvtest::SetPageWrites(building, nvtest::PageWrites::Cached);
        });
    }
    ~DataSet()
    {
        if (own.Connected())
            own.Close();
    }

    void Exec(const QString& sql)
    {
        TIBTransaction tr(db);
        tr.StartTransaction();
        TIBSQL q(db, &tr);
        q.ParamCheck = false;
        q.SQL.SetText(sql);
        try {
            q.ExecQuery();
            q.Close();
            tr.Commit();
        } catch (...) {
            tr.Rollback();
            throw;
        }
    }
    void Exec(const char* sql) { Exec(QString::fromUtf8(sql)); }
    // The rows of a query as text lines, columns joined with '|'.
    std::string Text(const char* sql)
    {
        TIBTransaction tr(db);
        tr.StartTransaction();
        TIBSQL q(db, &tr);
        q.SQL.SetText(QString::fromUtf8(sql));
        QStringList rows;
        for (q.ExecQuery(); !q.Eof(); q.Next()) {
            QStringList cols;
            for (int i = 0; i < q.FieldCount(); ++i)
                cols << (q.Fields(i).IsNull() ? QStringLiteral("<null>") : q.Fields(i).AsString());
            rows << cols.join(QLatin1Char('|'));
        }
        q.Close();
        tr.Commit();
        return rows.join(QLatin1Char('\n')).toStdString();
    }
    // Writes one entry through the journal writer's procedure: cash 33,000
    // against sales in period 4 (user codes, as the writer is given them).
    int WriteEntry()
    {
        Exec("EXECUTE PROCEDURE SP_SIWAKE_INS ('2026-07-10', 4, 0, 0, 0, 1, 0, '',"
             " '', '111', '', '', '現金', '', '', 0, 0, 0, 33000, 0, 0, 0,"
             " '', '411', '', '', '売上高', '', '', 0, 0, 0, 33000, 0, 0, 0,"
             " 33000, 0, 0, 1, 0, 0, 0, '7月分売上', 0, '',"
             " 0, 0, 0, 0, 0, NULL, '', '', '', 0, 0, 0, 0, 0, 1)");
        return std::stoi(Text("SELECT MAX(SWKREC) FROM SIWAKE"));
    }
    // Whether a statement is refused by the data set.
    bool Refused(const char* sql)
    {
        try {
            Exec(sql);
        } catch (const EIBError&) {
            return true;
        }
        return false;
    }

    QTemporaryDir dir;
    std::unique_ptr<TempDatabase> made;
    TIBDatabase own;
    TIBDatabase* db = nullptr;
};

class BothKinds : public ::testing::TestWithParam<Kind> {};

INSTANTIATE_TEST_SUITE_P(DataSetKinds, BothKinds, ::testing::Values(Kind::MadeHere, Kind::Converted),
                         [](const ::testing::TestParamInfo<Kind>& i) {
                             return i.param == Kind::MadeHere ? std::string("MadeHere") : std::string("Converted");
                         });

// The journal writer keeps the period totals itself; the data set keeps the
// branch's count of live entries. Each counts an entry once, and a deleted
// entry leaves both as they were before it.
TEST_P(BothKinds, AJournalEntryIsCountedOnceAndItsDeletionTakesItBack)
{
    DataSet ds(GetParam());
    const int swkrec = ds.WriteEntry();
    EXPECT_EQ(ds.Text("SELECT KCODE, MNUM, KAR_NUK, KAS_NUK FROM KAMOKU_MS WHERE KAR_NUK<>0 OR KAS_NUK<>0 ORDER BY KCODE"),
              std::string("K111|4|33000|0\nK411|4|0|33000"));
    EXPECT_EQ(ds.Text("SELECT SIWAKECOUNT FROM SISETUMST WHERE SCODE=''"), std::string("1"));
    ds.WriteEntry();
    EXPECT_EQ(ds.Text("SELECT SIWAKECOUNT FROM SISETUMST WHERE SCODE=''"), std::string("2"));

    ds.Exec(QStringLiteral("EXECUTE PROCEDURE SP_SIWAKE_DEL (%1, 1)").arg(swkrec));
    EXPECT_EQ(ds.Text("SELECT KCODE, KAR_NUK, KAS_NUK FROM KAMOKU_MS WHERE KAR_NUK<>0 OR KAS_NUK<>0 ORDER BY KCODE"),
              std::string("K111|33000|0\nK411|0|33000"));
    EXPECT_EQ(ds.Text("SELECT SIWAKECOUNT FROM SISETUMST WHERE SCODE=''"), std::string("1"));
    // An edit of the entry's row stamps its edit time.
    ds.Exec("UPDATE SIWAKE SET RTIME=NULL");
    ds.Exec("UPDATE SIWAKE SET TEKTEXT='訂正'");
    EXPECT_EQ(ds.Text("SELECT COUNT(*) FROM SIWAKE WHERE RTIME IS NULL"), std::string("0"));
}

// The tax of a taxed side goes into the tax totals of its kind, on its own
// side, and out again with the entry. The kind is the side's own, or its tax
// code's in the tax master when the caller gave none.
TEST_P(BothKinds, ATaxedEntryKeepsItsTaxInTheTaxTotals)
{
    DataSet ds(GetParam());
    ds.Exec("INSERT INTO TAXMST (TAX_CODE, TAX_NAME, TAX_UH, TAX_DAC) VALUES (110, '課税売上', 1, 2)");
    // Cash 33,000 against sales of 30,000 and 3,000 of tax, the sales side's
    // tax kind left 0.
    ds.Exec("EXECUTE PROCEDURE SP_SIWAKE_INS ('2026-07-10', 4, 0, 0, 0, 1, 0, '',"
            " '', '111', '', '', '現金', '', '', 0, 0, 0, 33000, 0, 0, 0,"
            " '', '411', '', '', '売上高', '', '', 110, 0, 2, 30000, 3000, 10, 0,"
            " 33000, 3000, 0, 1, 0, 0, 0, '7月分売上', 0, '',"
            " 0, 0, 0, 0, 0, NULL, '', '', '', 0, 0, 0, 0, 0, 1)");
    EXPECT_EQ(ds.Text("SELECT KKUBUN, SCODE, BCODE, MNUM, KAR, KAS FROM KAMOKU_TAX"), std::string("1|||4|0|3000"));
    ds.Exec("EXECUTE PROCEDURE SP_SIWAKE_DEL ((SELECT MAX(SWKREC) FROM SIWAKE), 1)");
    EXPECT_EQ(ds.Text("SELECT KAR, KAS FROM KAMOKU_TAX"), std::string("0|0"));
}

// Journal rows carry copies of the master names; renaming a master renames
// them on both sides, and a master that live entries use cannot be deleted
// while an unused one can.
TEST_P(BothKinds, AMasterRenamedReachesItsEntriesAndAUsedMasterStays)
{
    DataSet ds(GetParam());
    ds.WriteEntry();
    ds.Exec("UPDATE KAMOKUMST SET KNAME='小口現金' WHERE KCODE='K111'");
    ds.Exec("UPDATE HOJOMST SET HNAME='店頭' WHERE KCODE='K411' AND HCODE=''");
    EXPECT_EQ(ds.Text("SELECT TAISHAKU, KNAME, HNAME, R_KNAME, R_HNAME FROM SIWAKE ORDER BY TAISHAKU"),
              std::string("1|小口現金||売上高|店頭\n2|売上高|店頭|小口現金|"));

    EXPECT_TRUE(ds.Refused("DELETE FROM KAMOKUMST WHERE KCODE='K411'"));
    EXPECT_EQ(ds.Text("SELECT COUNT(*) FROM KAMOKUMST"), std::string("2"));
    ds.Exec("INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME) VALUES ('K999', '999', '未使用')");
    EXPECT_FALSE(ds.Refused("DELETE FROM KAMOKUMST WHERE KCODE='K999'"));
}

// The consolidation adds the children's past balances with TRIGGER_SWITCH 1:
// the 12th period's past balance becomes the balance row's past balance, and
// its clearing clears it. Without the switch the balance row stays.
TEST_P(BothKinds, TheConsolidationSwitchCarriesTheTwelfthPeriod)
{
    DataSet ds(GetParam());
    ds.Exec("UPDATE KAKOZAN SET KOMIZAN_12=KOMIZAN_12+55000, TRIGGER_SWITCH=1 WHERE NENDO=0 AND KCODE='K111'");
    EXPECT_EQ(ds.Text("SELECT KCODE, KAKOZAN FROM KAMOKU_SZ ORDER BY KCODE"),
              std::string("K111|125000\nK411|0"));
    ds.Exec("UPDATE KAKOZAN SET KOMIZAN_11=1, TRIGGER_SWITCH=1");
    EXPECT_EQ(ds.Text("SELECT KAKOZAN FROM KAMOKU_SZ WHERE KCODE='K111'"), std::string("125000"));
    ds.Exec("UPDATE KAKOZAN SET KOMIZAN_12=1, TRIGGER_SWITCH=0");
    EXPECT_EQ(ds.Text("SELECT KAKOZAN FROM KAMOKU_SZ WHERE KCODE='K111'"), std::string("125000"));
    ds.Exec("UPDATE KAKOZAN SET KISHU=0, KOMIZAN_12=0, TRIGGER_SWITCH=1");
    EXPECT_EQ(ds.Text("SELECT KAKOZAN FROM KAMOKU_SZ WHERE KCODE='K111'"), std::string("0"));
}

// Branches: the whole entity's row carries the company name, a branch code
// must be able to name its journal sequence, and a branch that gets a
// department manages departments.
TEST_P(BothKinds, BranchesKeepTheirCodesNamesAndDepartments)
{
    DataSet ds(GetParam());
    EXPECT_EQ(ds.Text("SELECT SNAME FROM SISETUMST WHERE SCODE=''"), std::string("山田商店"));
    EXPECT_TRUE(ds.Refused("INSERT INTO SISETUMST (SCODE, SNAME) VALUES ('0;', '本店')"));
    ds.Exec("INSERT INTO SISETUMST (SCODE, SNAME) VALUES ('01', '本店')");
    ds.Exec("INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('10', '営業部')");
    ds.Exec("INSERT INTO SISETUBUM (SCODE, BCODE) VALUES ('01', '10')");
    EXPECT_EQ(ds.Text("SELECT BUMEX FROM SISETUMST WHERE SCODE='01'"), std::string("1"));
    ds.Exec("DELETE FROM SISETUBUM WHERE SCODE='01'");
    EXPECT_EQ(ds.Text("SELECT BUMEX FROM SISETUMST WHERE SCODE='01'"), std::string("0"));
}

// The consolidation writes the common department's balance rows with their
// shares of 100 %; both kinds keep them, and keep them when a row moves to
// another key along with its budget rows.
TEST_P(BothKinds, TheCommonDepartmentKeepsTheSharesItIsWritten)
{
    DataSet ds(GetParam());
    ds.Exec("INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('00', '')");
    EXPECT_EQ(ds.Text("SELECT BNAME FROM BUMONMST WHERE BCODE='00'"), std::string("共通部門"));
    ds.Exec("INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE, HAIBUN01, HAIBUN16) VALUES ('', 'K411', '', '00', 100, 100)");
    ds.Exec("INSERT INTO KAMOKU_MS (SCODE, KCODE, HCODE, BCODE, MNUM, BYOSAN) VALUES ('', 'K411', '', '00', 4, 5000)");
    EXPECT_EQ(ds.Text("SELECT HAIBUN01, HAIBUN16 FROM KAMOKU_SZ WHERE BCODE='00'"), std::string("100|100"));
    ds.Exec("INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME) VALUES ('K412', '412', '雑収入')");
    ds.Exec("INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES ('K412', '', '')");
    ds.Exec("UPDATE KAMOKU_SZ SET KCODE='K412' WHERE KCODE='K411' AND BCODE='00'");
    EXPECT_EQ(ds.Text("SELECT KCODE, MNUM, BYOSAN FROM KAMOKU_MS WHERE BCODE='00'"), std::string("K412|4|5000"));
}

// A data set of the earlier layout (the scripts before the full layout), to
// which the structure update brings the rest; each statement runs in a
// transaction of its own.
class EarlierDataSet {
public:
    EarlierDataSet()
    {
        db.DatabaseName = nvtest::EarlierLayoutDataSet(dir.filePath(QStringLiteral("earlier.fdb")));
        db.Params = QStringList{QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=UTF8")};
        db.Open();
    }
    ~EarlierDataSet() { db.Close(); }
    void Update()
    {
        nvtest::ApplyDataSetScripts(db, [](const QString& name) { return name >= QLatin1String("100"); });
    }
    void Exec(std::initializer_list<const char*> statements)
    {
        for (const char* s : statements) {
            TIBTransaction tr(&db);
            TIBSQL q(&db, &tr);
            tr.StartTransaction();
            q.SQL.SetText(QString::fromUtf8(s));
            q.ExecQuery();
            q.Close();
            tr.Commit();
        }
    }
    // The first column of the first row.
    QString Text(const char* sql)
    {
        TIBTransaction tr(&db);
        tr.StartTransaction();
        TIBSQL q(&db, &tr);
        q.SQL.SetText(QString::fromUtf8(sql));
        q.ExecQuery();
        const QString out = q.Fields(0).AsString();
        q.Close();
        tr.Commit();
        return out;
    }

    QTemporaryDir dir;
    TIBDatabase db;
};

// A data set of the earlier layout holding entries gets the bookkeeping with
// the update and starts from the entries it holds: the count is that of its
// live entries, and the next entry adds one.
TEST(DataSetKindsUpdate, TheUpdateCountsTheEntriesAlreadyThere)
{
    EarlierDataSet ds;
    ds.Exec({"INSERT INTO SISETUMST (SCODE, SNAME) VALUES ('', '')",
             "INSERT INTO SISETUMST (SCODE, SNAME) VALUES ('01', '本店')",
             "INSERT INTO SIWAKE (REC, SWKREC, SCODE, TAISHAKU, MNUM, KCODE, R_KCODE, KINGAKU) VALUES (1, 1, '01', 1, 4, '1110', '4110', 33000)",
             "INSERT INTO SIWAKE (REC, SWKREC, SCODE, TAISHAKU, MNUM, KCODE, R_KCODE, KINGAKU) VALUES (2, 1, '01', 2, 4, '4110', '1110', 33000)",
             "INSERT INTO SIWAKE (REC, SWKREC, SCODE, TAISHAKU, MNUM, KCODE, R_KCODE, KINGAKU, DELFLG) VALUES (3, 2, '01', 1, 4, '1110', '4110', 500, 2)",
             "INSERT INTO SIWAKE (REC, SWKREC, SCODE, TAISHAKU, MNUM, KCODE, R_KCODE, KINGAKU) VALUES (5, 3, '', 1, 5, '1110', '4110', 700)"});
    ds.Update();
    const char* counts = "SELECT LIST(SCODE || ':' || SIWAKECOUNT, ',') FROM (SELECT SCODE, SIWAKECOUNT FROM SISETUMST ORDER BY SCODE)";
    EXPECT_EQ(ds.Text(counts), QStringLiteral(":1,01:1"));
    ds.Exec({"INSERT INTO SIWAKE (REC, SWKREC, SCODE, TAISHAKU, MNUM, KCODE, R_KCODE, KINGAKU) VALUES (7, 4, '01', 1, 6, '1110', '4110', 900)"});
    EXPECT_EQ(ds.Text(counts), QStringLiteral(":1,01:2"));
}

// A data set of the earlier layout, whose journal procedures kept no tax
// totals, gets them from its live entries with the structure update: each
// taxed side's tax by kind (the side's own, else its tax code's), side,
// branch, department and period; a deleted entry and an untaxed side add
// nothing.
TEST(DataSetKindsUpdate, TheUpdateCountsTheTaxOfTheEntriesAlreadyThere)
{
    EarlierDataSet ds;
    ds.Exec({"INSERT INTO TAXMST (TAX_CODE, TAX_UH) VALUES (310, 2)",
             // A sale of 11,000 in branch 01: the received tax 1,000 on the credit side.
             "INSERT INTO SIWAKE (REC, SWKREC, SCODE, TAISHAKU, MNUM, KCODE, R_KCODE, KINGAKU, NUK) VALUES (1, 1, '01', 1, 4, '1110', '4110', 11000, 11000)",
             "INSERT INTO SIWAKE (REC, SWKREC, SCODE, TAISHAKU, MNUM, KCODE, R_KCODE, KINGAKU, NUK, ZEI, TAXCODE, TAXUH) VALUES (2, 1, '01', 2, 4, '4110', '1110', 11000, 10000, 1000, 110, 1)",
             // A purchase of 5,500 by department 02, its kind from the tax code: 500 paid.
             "INSERT INTO SIWAKE (REC, SWKREC, SCODE, BCODE, TAISHAKU, MNUM, KCODE, R_KCODE, KINGAKU, NUK, ZEI, TAXCODE) VALUES (3, 2, '', '02', 1, 6, '6110', '1110', 5500, 5000, 500, 310)",
             "INSERT INTO SIWAKE (REC, SWKREC, SCODE, TAISHAKU, MNUM, KCODE, R_KCODE, KINGAKU, NUK) VALUES (4, 2, '', 2, 6, '1110', '6110', 5500, 5500)",
             // A returned sale in the same period: 200 of received tax on the debit side.
             "INSERT INTO SIWAKE (REC, SWKREC, SCODE, TAISHAKU, MNUM, KCODE, R_KCODE, KINGAKU, NUK, ZEI, TAXUH) VALUES (5, 3, '01', 1, 4, '4110', '1110', 2200, 2000, 200, 1)",
             "INSERT INTO SIWAKE (REC, SWKREC, SCODE, TAISHAKU, MNUM, KCODE, R_KCODE, KINGAKU, NUK) VALUES (6, 3, '01', 2, 4, '1110', '4110', 2200, 2200)",
             // A deleted sale.
             "INSERT INTO SIWAKE (REC, SWKREC, SCODE, TAISHAKU, MNUM, KCODE, R_KCODE, KINGAKU, NUK, ZEI, TAXUH, DELFLG) VALUES (7, 4, '01', 2, 4, '4110', '1110', 3300, 3000, 300, 1, 2)"});
    ds.Update();
    EXPECT_EQ(ds.Text("SELECT LIST(R, ',') FROM (SELECT KKUBUN || ':' || SCODE || ':' || BCODE || ':' || MNUM || ':'"
                      " || CAST(KAR AS INTEGER) || ':' || CAST(KAS AS INTEGER) AS R FROM KAMOKU_TAX ORDER BY KKUBUN, SCODE, BCODE, MNUM)"),
              QStringLiteral("1:01::4:200:1000,2::02:6:500:0"));
}

} // namespace
