/*
 * Fills a data-set database with fixed master rows and sets the global settings to match, so that
 * tests run against known content. MastersTest::SetUp applies the settings, puts a copy of a
 * database filled by FillChain in place of its own file, and then opens dm's connection on it. The
 * rows and the settings have to agree: the company name, the SITEN and BUMON values of 1 and the
 * account K999 occur in both.
 */
#pragma once
// A branch-managed data set for the master-list tests: a small chain of three
// shops ("01".."03") with its chart of accounts (internal codes differ from
// the user codes), a bank account with sub-accounts, departments per shop and
// a department group. The data module's data-set connection is open on it.

#include "common/uAccRecord.h"
#include "database/DataModule.h"
#include "MessageRecorder.h"
#include "PreparedFolder.h"
#include "TempDatabase.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <stdexcept>

#include <gtest/gtest.h>

namespace masterstest {

struct Account {
    const char* kcode;
    const char* user;
    const char* group;
    const char* name;
    const char* bp;
    int dac;
};

// The kcode is the key in KAMOKUMST, HOJOMST and KAMOKU_SZ, while user goes only into USERCODE and
// XSTR: 現金 is K100 inside, with USERCODE 111 and XSTR "K=111". FillChain also names K120 and K650
// directly, so those two must stay.
inline const Account Accounts[] = {
    {"K100", "111", "1110", "現金", "B", 1},      {"K120", "131", "1130", "普通預金", "B", 1},
    {"K400", "411", "4110", "売上高", "P", 2},    {"K610", "611", "6110", "消耗品費", "P", 1},
    {"K650", "651", "6510", "旅費交通費", "P", 1}, {"K999", "999", "9990", "諸口", "B", 0},
};

inline void FillChain(nvtest::TempDatabase& db, const QString& shougou = QStringLiteral("株式会社みどり商事"))
{
    // An UPDATE, so ACCDEF1 must already hold its row; with none, nothing would be stored.
    db.Exec(QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU=:S, SITEN=1, BUMON=1"), {{"S", shougou}});
    db.Insert("SISETUMST", {{"SCODE", ""}, {"SNAME", "全社"}});
    // BUMEX agrees with the SISETUBUM rows below: 01 has departments 10 and 20, 02 has 10, and 03
    // with 0 has none.
    for (auto [s, n, bx] : {std::tuple{"01", "新宿店", 1}, {"02", "渋谷店", 1}, {"03", "池袋店", 0}})
        db.Insert("SISETUMST", {{"SCODE", s}, {"SNAME", n}, {"BUMEX", bx}});
    // The blank department's key is one space, not an empty string; trimmed() makes its XSTR "X=",
    // where 10 gives "X=10".
    for (auto [b, n] : {std::pair{" ", ""}, {"00", "共通"}, {"10", "営業部"}, {"20", "総務部"}, {"85", "製造原価"}})
        db.Insert("BUMONMST", {{"BCODE", b}, {"BNAME", n}, {"XSTR", QStringLiteral("X=%1").arg(QString::fromUtf8(b).trimmed())}});
    for (auto [s, b] : {std::pair{"01", "10"}, {"01", "20"}, {"02", "10"}})
        db.Insert("SISETUBUM", {{"SCODE", s}, {"BCODE", b}});
    for (const Account& a : Accounts) {
        db.Insert("KAMOKUMST", {{"KCODE", a.kcode}, {"USERCODE", a.user}, {"GROUPM1", a.group}, {"KNAME", a.name},
                                {"BPFLG", a.bp}, {"DAC", a.dac}, {"USE", 1}, {"TAX_LCODE", 910}, {"TAX_RCODE", 910},
                                {"XSTR", QStringLiteral("K=%1").arg(QString::fromUtf8(a.user))}});
        db.Insert("HOJOMST", {{"KCODE", a.kcode}, {"HCODE", " "}, {"HNAME", ""}});
        // Six accounts by four shop codes, the empty one included, give 24 rows; the sub-accounts
        // and the K650 departments below add two each.
        for (const char* s : {"", "01", "02", "03"})
            db.Insert("KAMOKU_SZ", {{"SCODE", s}, {"KCODE", a.kcode}, {"HCODE", " "}, {"BCODE", " "}});
    }
    for (auto [h, n] : {std::pair{"1", "東西銀行"}, {"2", "南北\"信金\""}}) {
        db.Insert("HOJOMST", {{"KCODE", "K120"}, {"HCODE", h}, {"HNAME", n}, {"HKANA", "ｷﾞﾝｺｳ"}, {"TAX_LCODE", 910},
                              {"TAX_RCODE", 910}, {"XSTR", QStringLiteral("H=%1").arg(QString::fromUtf8(h))}});
        db.Insert("KAMOKU_SZ", {{"SCODE", "01"}, {"KCODE", "K120"}, {"HCODE", h}, {"BCODE", " "}});
    }
    for (const char* b : {"10", "20"})
        db.Insert("KAMOKU_SZ", {{"SCODE", "01"}, {"KCODE", "K650"}, {"HCODE", " "}, {"BCODE", b}});
    db.Insert("GROUPMST", {{"GCODE", "G1"}, {"GNAME", "営業系"}});
    db.Insert("GROUPLIST", {{"GCODE", "G1"}, {"BCODE", "10"}});
}

inline void SetUpSettings()
{
    // These are globals shared by all tests, so both records start afresh before single fields are
    // set.
    AppType = nvatSA;
    OemKind = 0;
    SystemDef = TSystemDef{};
    AccInf = TACCINF{};
    SystemDef.IBUSER = QStringLiteral("SYSDBA");
    SystemDef.PASWORD = QStringLiteral("x");
    SystemDef.GROUPID = 1;
    SystemDef.OPCODE = 10012;
    SystemDef.OPLevel = 9;
    AccInf.SHOUGOU = QStringLiteral("株式会社みどり商事");
    AccInf.DATATYPE = 1;
    AccInf.SITEN_KANRI = 1;
    AccInf.BUMON_KANRI = 1;
    AccInf.SHOKUTI = QStringLiteral("K999");
}

class MastersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetUpSettings();
        // The chain is filled once and its file copied for every test.
        ds.Disconnect();
        // The stocked file takes the name of ds's own file, so that its copy lands exactly at
        // ds.Path().
        const QString file = QFileInfo(ds.Path()).fileName();
        nvtest::PlacePreparedFolder(QStringLiteral("masters-chain"), ds.Folder(), [&file](const QString& folder) {
            nvtest::TempDatabase chain{platform::DbKind::DataSet, file};
            FillChain(chain);
            chain.Disconnect();
            if (!QFile::copy(chain.Path(), folder + QLatin1Char('/') + file))
                throw std::runtime_error("cannot stock the chain data set");
        });
        dm.IBDatabaseDAT.DatabaseName = ds.Path();
        dm.IBDatabaseDAT.Params = TDM::fnConnectParams();
        dm.IBDatabaseDAT.Open();
    }
    void TearDown() override
    {
        // A test that stopped early may leave its transaction open; it is rolled back before the
        // connection closes.
        if (dm.IBTransactionDAT.Active())
            dm.IBTransactionDAT.Rollback();
        dm.IBDatabaseDAT.Close();
        SystemDef = TSystemDef{};
        AccInf = TACCINF{};
    }
    // Returns the first column of the first row, or 0 when there is no row. It reads in its own
    // transaction, so changes still uncommitted in dm.IBTransactionDAT are not seen.
    qint64 Int(const QString& sql, const nvtest::SqlParams& p = {})
    {
        TIBTransaction tr(&dm.IBDatabaseDAT);
        tr.StartTransaction();
        TIBSQL q(&dm.IBDatabaseDAT, &tr);
        q.SQL.SetText(sql);
        nvtest::BindParams(q, p);
        q.ExecQuery();
        const qint64 v = q.Eof() ? 0 : q.Fields(0).AsInt64();
        q.Close();
        tr.Commit();
        return v;
    }

    // Declared before dm, so dm is destroyed first.
    nvtest::TempDatabase ds{platform::DbKind::DataSet};
    MessageRecorder messages;
    TDM dm;
};

} // namespace masterstest
