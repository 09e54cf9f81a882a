/*
 * Prepares the global settings and a temporary data set, so that journal tests work on a real
 * database. SetUp resets the globals and the tax list, writes the masters through the connection
 * of ds, and then hands the file to dm with OpenDataSet. From there Int, Text and Rows read
 * through dm in transactions of their own, apart from IBTransactionDAT. AddBranches goes back to
 * the connection of ds for its inserts. TearDown rolls back what is still open, closes dm and
 * clears the globals, so the next test starts afresh.
 */
#pragma once
// A small bookkeeping data set for the journal tests: a shop's chart of
// accounts with internal codes that differ from the user codes, a bank
// account with two sub-accounts, travel costs kept per department, the tax
// codes the entries use and a fiscal year 2026. The data module's data-set
// connection is opened on it (the branch list and the import use it).

#include "common/uAccTaxCmp.h"
#include "database/DataModule.h"
#include "MessageRecorder.h"
#include "TempDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace journaltest {

// The group name follows from uh: code 110 with uh 1 gets 仮受, 310 with 2 gets 仮払, and 810 and 910
// with 0 get 対象外. Entries are appended without a duplicate check, so the list has to be cleared
// before a second setup.
inline void AddTax(int32_t code, const char* name, int32_t uh, int32_t dc)
{
    TTaxKbnRec r;
    r.TCODE = code;
    r.TNAME = QString::fromUtf8(name);
    r.GNAME = uh == 1 ? QStringLiteral("仮受") : uh == 2 ? QStringLiteral("仮払") : QStringLiteral("対象外");
    r.KariukeKaribaraiKbn = uh;
    r.TaishakuKbn = dc;
    TaxKbnList.push_back(r);
}

// Fills a data set with the masters of the fixture.
inline void FillMasters(nvtest::TempDatabase& db, const QString& shougou = QStringLiteral("山田商店"))
{
    // An UPDATE, so it relies on ACCDEF1 already holding a row.
    db.Exec(QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU=:S"), {{"S", shougou}});
    db.Insert("SISETUMST", {{"SCODE", ""}, {"SNAME", "本社"}});
    // The nameless department is keyed by a single space, and the KAMOKU_SZ rows below repeat that
    // same key.
    for (auto [b, n] : {std::pair{" ", ""}, {"01", "営業部"}, {"02", "総務部"}})
        db.Insert("BUMONMST", {{"BCODE", b}, {"BNAME", n}});
    struct Acc {
        const char* kcode;
        const char* user;
        const char* group;
        const char* name;
        int taxL;
        int taxR;
    };
    // The tax codes must be among those SetUpSettings adds. Sales carry 110 in TAX_RCODE, the cost
    // accounts 310 in TAX_LCODE, and the other places 910.
    const Acc accounts[] = {
        {"K001", "111", "1110", "現金", 910, 910},       {"K002", "131", "1130", "普通預金", 910, 910},
        {"K003", "411", "4110", "売上高", 910, 110},     {"K004", "611", "6110", "消耗品費", 310, 910},
        {"K005", "651", "6510", "旅費交通費", 310, 910}, {"K006", "512", "5120", "外注加工費", 310, 910},
    };
    for (const Acc& a : accounts) {
        db.Insert("KAMOKUMST", {{"KCODE", a.kcode}, {"USERCODE", a.user}, {"GROUPM1", a.group}, {"KNAME", a.name},
                                {"TAX_LCODE", a.taxL}, {"TAX_RCODE", a.taxR}, {"FUN_LCODE", 1}, {"FUN_RCODE", 2}});
        // Each account gets a row under the space key even without real sub-accounts, so K002 ends
        // up with three: the space, 1 and 2.
        db.Insert("HOJOMST", {{"KCODE", a.kcode}, {"HCODE", " "}, {"HNAME", ""}});
        db.Insert("KAMOKU_SZ", {{"SCODE", ""}, {"KCODE", a.kcode}, {"HCODE", " "}, {"BCODE", " "}});
    }
    for (auto [h, n] : {std::pair{"1", "東西銀行"}, {"2", "南北信金"}}) {
        db.Insert("HOJOMST", {{"KCODE", "K002"}, {"HCODE", h}, {"HNAME", n}, {"TAX_LCODE", 910}, {"TAX_RCODE", 910}});
        db.Insert("KAMOKU_SZ", {{"SCODE", ""}, {"KCODE", "K002"}, {"HCODE", h}, {"BCODE", " "}});
    }
    // These come on top of the space row from the loop above, and their codes have to match the
    // BUMONMST rows.
    for (const char* b : {"01", "02"})
        db.Insert("KAMOKU_SZ", {{"SCODE", ""}, {"KCODE", "K005"}, {"HCODE", " "}, {"BCODE", b}});
    // The same code is stored as a number and as three-digit text, 12 beside "012".
    for (auto [c, s, n] : {std::tuple{1, "001", "新宿店改装"}, {12, "012", "渋谷店改装"}})
        db.Insert("KOBETU", {{"KOBETUCODE", c}, {"KOBETUCODESTR", s}, {"KOBETUNAME", n}});
}

inline void SetUpSettings(const QString& shougou = QStringLiteral("山田商店"))
{
    AppType = nvatSA;
    AppKind = 0;
    OemKind = 0;
    // Both records are reset before any field is set, so values from an earlier test cannot
    // survive in fields not named here.
    SystemDef = TSystemDef{};
    AccInf = TACCINF{};
    SystemDef.IBUSER = QStringLiteral("SYSDBA");
    SystemDef.PASWORD = QStringLiteral("x");
    SystemDef.GROUPID = 1;
    SystemDef.OPCODE = 10012;
    SystemDef.OPLevel = 9;
    AccInf.SHOUGOU = shougou;
    AccInf.DATATYPE = 2;
    AccInf.SIME = 99;
    AccInf.KISHU = TDateTime::encodeDate(2026, 1, 1);
    AccInf.KAISI = AccInf.KISHU;
    AccInf.KIMATU = TDateTime::encodeDate(2026, 12, 31);
    AccInf.DataVerMajor = 17;
    AccInf.TAXDEFUH = 0;
    AccInf.UC_KARIUKEZ = QStringLiteral("335");
    AccInf.UC_KARIHARAIZ = QStringLiteral("152");
    AccInf.UC_SHOKUTI = QStringLiteral("999");
    TaxKbnList.clear();
    AddTax(110, "課税売上", 1, 2);
    AddTax(310, "課税仕入", 2, 1);
    AddTax(810, "不課税", 0, 0);
    AddTax(910, "対象外", 0, 0);
    // Takes its date from KISHU, so it has to come after the fiscal year is set.
    SetZeirituTable(AccInf.KISHU);
}

class JournalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetUpSettings();
        // Has to precede OpenDataSet, which drops the connection these inserts use.
        FillMasters(ds);
        OpenDataSet(ds);
    }
    void TearDown() override
    {
        // Ends a transaction the test left open, discarding its changes before the connection
        // closes.
        if (dm.IBTransactionDAT.Active())
            dm.IBTransactionDAT.Rollback();
        dm.IBDatabaseDAT.Close();
        SystemDef = TSystemDef{};
        AccInf = TACCINF{};
        TaxKbnList.clear();
    }
    void OpenDataSet(nvtest::TempDatabase& db)
    {
        // Lets a test switch to another data set: the old connection is closed before the name and
        // parameters change.
        if (dm.IBDatabaseDAT.Connected())
            dm.IBDatabaseDAT.Close();
        db.Disconnect();
        dm.IBDatabaseDAT.DatabaseName = db.Path();
        dm.IBDatabaseDAT.Params = TDM::fnConnectParams();
        dm.IBDatabaseDAT.Open();
    }
    // Branch management with two branches, 01 and 02, each keeping cash and sales.
    void AddBranches()
    {
        // OpenDataSet left ds disconnected, so it reconnects for the inserts while dm stays open.
        // The ten KAMOKU_SZ rows of FillMasters become fourteen.
        ds.Connect();
        for (auto [c, n] : {std::pair{"01", "新宿店"}, {"02", "渋谷店"}}) {
            ds.Insert("SISETUMST", {{"SCODE", c}, {"SNAME", n}});
            for (const char* k : {"K001", "K003"})
                ds.Insert("KAMOKU_SZ", {{"SCODE", c}, {"KCODE", k}, {"HCODE", " "}, {"BCODE", " "}});
        }
        ds.Disconnect();
        AccInf.SITEN_KANRI = 1;
    }
    // Scalar reads on the data module's connection (own transaction).
    qint64 Int(const QString& sql, const nvtest::SqlParams& p = {})
    {
        TIBTransaction tr(&dm.IBDatabaseDAT);
        tr.StartTransaction();
        TIBSQL q(&dm.IBDatabaseDAT, &tr);
        q.SQL.SetText(sql);
        nvtest::BindParams(q, p);
        q.ExecQuery();
        // No row gives 0, so a missing row and a stored 0 look alike; use Rows where that matters.
        const qint64 v = q.Eof() ? 0 : q.Fields(0).AsInt64();
        q.Close();
        tr.Commit();
        return v;
    }
    QString Text(const QString& sql, const nvtest::SqlParams& p = {})
    {
        TIBTransaction tr(&dm.IBDatabaseDAT);
        tr.StartTransaction();
        TIBSQL q(&dm.IBDatabaseDAT, &tr);
        q.SQL.SetText(sql);
        nvtest::BindParams(q, p);
        q.ExecQuery();
        // No row gives a null string, which compares equal to an empty one.
        const QString v = q.Eof() ? QString() : q.Fields(0).AsString();
        q.Close();
        tr.Commit();
        return v;
    }
    // Every row of a query as tab-joined text lines.
    QStringList Rows(const QString& sql)
    {
        TIBTransaction tr(&dm.IBDatabaseDAT);
        tr.StartTransaction();
        TIBSQL q(&dm.IBDatabaseDAT, &tr);
        q.SQL.SetText(sql);
        q.ExecQuery();
        QStringList rows;
        for (; !q.Eof(); q.Next()) {
            QStringList cols;
            // Each column reads NAME=value, as in KCODE=K001, and <null> keeps an SQL NULL apart
            // from blank text.
            for (int i = 0; i < q.FieldCount(); ++i)
                cols << q.Fields(i).Name() + QLatin1Char('=') + (q.Fields(i).IsNull() ? QStringLiteral("<null>") : q.Fields(i).AsString());
            rows << cols.join(QLatin1Char('\t'));
        }
        q.Close();
        tr.Commit();
        return rows;
    }
    // Writes bytes to a file of the temp folder and returns its path.
    QString WriteFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = QDir(dir.path()).filePath(name);
        QFile f(path);
        // Truncate makes a second write under the same name replace the first.
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        f.close();
        return path;
    }
    static QByteArray ReadFile(const QString& path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

    QTemporaryDir dir;
    nvtest::TempDatabase ds{platform::DbKind::DataSet};
    MessageRecorder messages;
    // Declared after ds, so it is destroyed before the database it was opened on.
    TDM dm;
};

} // namespace journaltest
