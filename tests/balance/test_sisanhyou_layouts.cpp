// Trial balance of the A4 and A3 layouts and of departments: the data set's
// procedures against the settings-record computation on one small data set
// with branches, departments and allocation ratios.

#include "balance/uAccSettingSisanhyo.h"
#include "balance/uAccSisanhyou.h"

#include "balance/core/uAccBalance.h"
#include "common/uAccDbLink.h"
#include "common/uAccRecord.h"

#include "MessageRecorder.h"
#include "TempDatabase.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <map>

using nvtest::TempDatabase;
using platform::DbKind;

namespace {

Currency yen(qint64 v) { return Currency::fromInt(v); }

// Branches S1 (keeps departments), S2 and S3; branch group G1 = S1, S2.
// Departments 00 (common), B1, B2, B3; department group D1 = 00, B1, B2.
// A4 lines: 1100/1 cash; 1100/2 "預金" deposits 1120 and 1125; 2100/1
// payables; 2100/2 received tax; 4100/1 sales; 6100/1 purchases and an
// account without balances (6120). A3 lines: 1100/1 "現金預金" cash and both
// deposits; 2100/1 payables and received tax; 4100/1 sales; 6100/1 both
// purchases accounts. 9910 (group 9900) sits on the cash lines.
class LayoutFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = std::make_unique<QTemporaryDir>();
        SystemDef.ROOT = m_root->path();
        SystemDef.KessansyoTegataSosai = 0;
        AccInf = TACCINF{};
        AccInf.DATATYPE = 2;
        AccInf.CODETYPE = 1;
        AccInf.KAISINO = 1;
        AccInf.KARIUKEZ = QStringLiteral("2190");
        pcKGroupTable_Init(false);

        db = std::make_unique<TempDatabase>(DbKind::DataSet);
        fill(*db);
        trDat = std::make_unique<TIBTransaction>(&db->Database());
        trDat->Params = QStringList{QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                                    QStringLiteral("nowait")};
        trSS = std::make_unique<TIBTransaction>(&db->Database());
        trSS->Params = QStringList{QStringLiteral("concurrency"), QStringLiteral("nowait")};
        TAccDbLink link;
        link.IBDatabaseDAT = &db->Database();
        link.IBTransactionDAT = trDat.get();
        link.IBTransactionDATSS = trSS.get();
        scope = std::make_unique<TAccDbLinkScope>(link);
    }
    void TearDown() override
    {
        scope.reset();
        trSS.reset();
        trDat.reset();
        db.reset();
        AccInf = TACCINF{};
    }

    static void account(TempDatabase& d, const char* k, const char* g, const char* name, int dac, const char* bp,
                        int a4, int a3)
    {
        d.Insert(QStringLiteral("KAMOKUMST"), {{"KCODE", k}, {"USERCODE", k}, {"GROUPM1", g}, {"GROUPM2", g},
                                               {"KNAME", name}, {"DAC", dac}, {"BPFLG", bp}, {"USE", 1},
                                               {"EXT1_A4", a4}, {"EXT1_A3", a3}});
        d.Insert(QStringLiteral("HOJOMST"), {{"KCODE", k}, {"HCODE", " "}, {"HNAME", ""}});
    }
    // An opening-balance row; `ratio` fills HAIBUN01..16 (percent).
    static void opening(TempDatabase& d, const char* s, const char* b, const char* k, qint64 v, const char* h = " ",
                        const char* ratio = "0")
    {
        nvtest::SqlParams p{{"SCODE", s}, {"BCODE", b}, {"KCODE", k}, {"HCODE", h},
                            {"KISHU_KOMI", yen(v)}, {"KISHU_NUKI", yen(v)}};
        for (int n = 1; n <= 16; ++n)
            p.emplace_back(QStringLiteral("HAIBUN%1").arg(n, 2, 10, QLatin1Char('0')),
                           Currency::fromString(QString::fromLatin1(ratio)).value());
        d.Insert(QStringLiteral("KAMOKU_SZ"), p);
    }
    static void move(TempDatabase& d, const char* s, const char* b, const char* k, int mnum, qint64 kar, qint64 kas,
                     const char* h = " ", qint64 kasTax = 0)
    {
        d.Insert(QStringLiteral("KAMOKU_MS"),
                 {{"SCODE", s}, {"BCODE", b}, {"KCODE", k}, {"HCODE", h}, {"MNUM", mnum}, {"KAR_NUK", yen(kar)},
                  {"KAS_NUK", yen(kas - kasTax)}, {"KAS_TAX", yen(kasTax)}});
    }

    static void fill(TempDatabase& d)
    {
        for (const char* s : {"S1", "S2", "S3"})
            d.Insert(QStringLiteral("SISETUMST"), {{"SCODE", s}, {"BUMEX", QByteArray(s) == "S1" ? 1 : 0}});
        for (const char* b : {"00", "B1", "B2", "B3"})
            d.Insert(QStringLiteral("BUMONMST"), {{"BCODE", b}});
        for (const char* s : {"S1", "S2"})
            d.Insert(QStringLiteral("SISETUGROUPLIST"), {{"GCODE", "G1"}, {"SCODE", s}});
        for (const char* b : {"00", "B1", "B2"})
            d.Insert(QStringLiteral("GROUPLIST"), {{"GCODE", "D1"}, {"BCODE", b}});
        d.Insert(QStringLiteral("ACCDEF2"), {{"KCODE", "2190"}, {"KNAME", "仮受消費税"}});

        const struct {
            int rec;
            const char* kgroup;
            int subrec;
            const char* name;
        } a4[] = {{1, "1100", 1, ""},  {2, "1100", 2, "預金"}, {3, "2100", 1, ""},
                  {4, "2100", 2, ""},  {5, "4100", 1, ""},     {6, "6100", 1, ""}},
          a3[] = {{11, "1100", 1, "現金預金"}, {12, "2100", 1, ""}, {13, "4100", 1, ""}, {14, "6100", 1, ""}};
        for (const auto& l : a4)
            d.Insert(QStringLiteral("EXTERA4"),
                     {{"REC", l.rec}, {"KGROUP", l.kgroup}, {"SUBREC", l.subrec}, {"KNAME1", l.name}});
        for (const auto& l : a3)
            d.Insert(QStringLiteral("EXTERA3"),
                     {{"REC", l.rec}, {"KGROUP", l.kgroup}, {"SUBREC", l.subrec}, {"KNAME1", l.name}});

        account(d, "1110", "1100", "現金", 1, "B", 1, 11);
        account(d, "1120", "1100", "普通預金", 1, "B", 2, 11);
        for (const char* h : {"H1", "H2", "H3"})
            d.Insert(QStringLiteral("HOJOMST"), {{"KCODE", "1120"}, {"HCODE", h}, {"HNAME", QStringLiteral("口座") + QString::fromLatin1(h)}});
        account(d, "1125", "1100", "定期預金", 1, "B", 2, 11);
        account(d, "2110", "2100", "買掛金", 3, "B", 3, 12);
        account(d, "2190", "2100", "仮受消費税", 3, "B", 4, 12);
        account(d, "4110", "4100", "売上", 3, "P", 5, 13);
        account(d, "6110", "6100", "仕入", 1, "P", 6, 14);
        account(d, "6120", "6100", "外注費", 1, "P", 6, 14);
        account(d, "9910", "9900", "除外", 1, "B", 1, 11);

        // Cash: every branch, a settlement entry in period 16.
        opening(d, "S1", "00", "1110", 1000, " ", "33.3334");
        opening(d, "S1", "B1", "1110", 200, " ", "33.3333");
        opening(d, "S1", "B2", "1110", 0, " ", "33.3333");
        opening(d, "S2", "B2", "1110", 300);
        opening(d, "S3", "B3", "1110", 50);
        move(d, "S1", "00", "1110", 1, 100, 30);
        move(d, "S1", "B1", "1110", 2, 40, 0);
        move(d, "S1", "B1", "1110", 16, 5, 0);
        move(d, "S2", "B2", "1110", 3, 0, 20);
        move(d, "S3", "B3", "1110", 1, 7, 0);
        // Deposits with sub-accounts that differ between departments.
        opening(d, "S1", "B1", "1120", 100);
        opening(d, "S1", "B1", "1120", 60, "H1");
        opening(d, "S1", "B1", "1120", 40, "H2");
        opening(d, "S1", "B2", "1120", 10, "H2");
        opening(d, "S1", "B2", "1120", 20, "H3");
        opening(d, "S1", "00", "1120", 80, "H1");
        move(d, "S1", "B1", "1120", 1, 10, 0, "H1");
        move(d, "S1", "B1", "1120", 2, 0, 5, "H2");
        move(d, "S1", "B2", "1120", 1, 3, 0, "H2");
        move(d, "S1", "B2", "1120", 4, 9, 0, "H3");
        move(d, "S1", "00", "1120", 1, 50, 0, "H1");
        opening(d, "S2", "B1", "1120", 0);
        opening(d, "S2", "B1", "1125", 500);
        move(d, "S2", "B1", "1125", 5, 25, 0);
        // Payables: the common department's share differs in period 4.
        opening(d, "S1", "00", "2110", 400, " ", "50");
        opening(d, "S1", "B1", "2110", 100, " ", "50");
        setRatio(d, "S1", "00", "2110", 4, "60");
        setRatio(d, "S1", "B1", "2110", 4, "40");
        move(d, "S1", "B1", "2110", 3, 0, 200);
        move(d, "S1", "00", "2110", 3, 0, 40);
        // Received consumption tax: tax totals only.
        opening(d, "S1", "00", "2190", 0, " ", "50");
        opening(d, "S1", "B1", "2190", 0, " ", "30");
        d.Insert(QStringLiteral("KAMOKU_TAX"), {{"KKUBUN", 1}, {"SCODE", "S1"}, {"BCODE", "B1"}, {"MNUM", 2},
                                                {"KAR", yen(0)}, {"KAS", yen(50)}});
        d.Insert(QStringLiteral("KAMOKU_TAX"), {{"KKUBUN", 1}, {"SCODE", "S1"}, {"BCODE", "00"}, {"MNUM", 2},
                                                {"KAR", yen(0)}, {"KAS", yen(30)}});
        // Sales in three departments, tax inside.
        opening(d, "S1", "00", "4110", 0, " ", "50");
        opening(d, "S1", "B1", "4110", 0, " ", "30");
        opening(d, "S1", "B2", "4110", 0, " ", "20");
        move(d, "S1", "00", "4110", 2, 0, 1000, " ", 100);
        move(d, "S1", "B1", "4110", 2, 0, 500, " ", 50);
        move(d, "S1", "B2", "4110", 2, 0, 300, " ", 30);
        // Purchases: the common department and a branch outside the group.
        opening(d, "S1", "00", "6110", 0, " ", "100");
        opening(d, "S3", "B3", "6110", 0);
        move(d, "S1", "00", "6110", 3, 200, 0);
        move(d, "S3", "B3", "6110", 3, 70, 0);
        // Excluded account.
        opening(d, "S1", "B1", "9910", 999);
        move(d, "S1", "B1", "9910", 1, 999, 0);
    }
    static void setRatio(TempDatabase& d, const char* s, const char* b, const char* k, int period, const char* pct)
    {
        d.Exec(QStringLiteral("UPDATE KAMOKU_SZ SET HAIBUN%1=:P WHERE SCODE=:S AND BCODE=:B AND KCODE=:K AND HCODE=' '")
                   .arg(period, 2, 10, QLatin1Char('0')),
               {{"P", Currency::fromString(QString::fromLatin1(pct)).value()}, {"S", s}, {"B", b}, {"K", k}});
    }

    // The start of the bookkeeping and the department management, in the
    // definition row the procedures read and in AccInf the engines read.
    void setStart(int kaisino, int bumon)
    {
        db->Exec(QStringLiteral("UPDATE ACCDEF1 SET KAISINO=:K, BUMON=:B WHERE REC=1"), {{"K", kaisino}, {"B", bumon}});
        AccInf.KAISINO = kaisino;
        AccInf.BUMON_KANRI = bumon;
    }

    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<TempDatabase> db;
    std::unique_ptr<TIBTransaction> trDat, trSS;
    std::unique_ptr<TAccDbLinkScope> scope;
};

// One account row or layout line with every figure both paths produce; the
// sub-account entries are listed by code, so that the comparison does not
// depend on the order in which department runs met them.
struct RowView {
    QString key, KCODE, USERCODE, KNAME, GROUPM1, GROUPM2, BPFLG;
    int32_t DAC = 0, WMSTREC = 0, WSUBREC = 0;
    std::vector<Currency> sums;
    std::map<QString, std::vector<Currency>> subs;
    bool operator==(const RowView&) const = default;
};

std::vector<Currency> figures(const auto& e)
{
    std::vector<Currency> v{e.KAISIZAN, e.TOUKI_KISHU, e.KAISIZAN_A[0]};
    for (int p = 0; p <= 16; ++p) {
        v.push_back(e.KARSUM[p]);
        v.push_back(e.KASSUM[p]);
        v.push_back(e.EZANDAKA[p]);
        v.push_back(e.TZANDAKA[p]);
    }
    return v;
}

// The account rows 51..last in the order of their sort keys.
std::vector<RowView> rowsByKey(const std::vector<TBALANCE>& bal, const std::vector<TQSORT>& sort, int32_t last)
{
    std::vector<RowView> out;
    for (const TQSORT& q : sort) {
        if (q.Rec < 51 || q.Rec > last || q.Key == QSortEmptyKey)
            continue;
        const TBALANCE& b = bal.at(static_cast<size_t>(q.Rec));
        RowView v{q.Key, b.KAMOKU.KCODE, b.KAMOKU.USERCODE, b.KAMOKU.KNAME, b.KAMOKU.GROUPM1, b.KAMOKU.GROUPM2,
                  b.KAMOKU.BPFLG, b.KAMOKU.DAC, b.WMSTREC, b.WSUBREC, figures(b), {}};
        EXPECT_EQ(b.HOJONUM, static_cast<int32_t>(b.HOJOUTIWAKE.size())) << b.KAMOKU.KCODE.toStdString();
        for (const THOJOUTIWAKE& e : b.HOJOUTIWAKE) {
            EXPECT_EQ(v.subs.count(e.HCODE), 0u) << "sub-account listed twice: " << e.HCODE.toStdString();
            v.subs[e.HCODE] = figures(e);
        }
        out.push_back(v);
    }
    std::sort(out.begin(), out.end(), [](const RowView& a, const RowView& b) { return a.key < b.key; });
    return out;
}

const RowView* byCode(const std::vector<RowView>& rows, const QString& key)
{
    for (const RowView& r : rows)
        if (r.key == key)
            return &r;
    return nullptr;
}

struct Scope {
    const char* name;
    int balanceType;
    const char* scode;
    const char* bcode;
    // The same scope as a settings record.
    const char* sSet;
    int sGroup;
    const char* bSet;
    int bGroup;
};

const Scope scopes[] = {
    {"whole", 0, "", "", "", 1, "", 1},
    {"branch group", 1, "G1", "", "G1", 0, "", 1},
    {"branch", 2, "S1", "", "S1", 1, "", 1},
    {"department total", 0, "", "B1", "", 1, "B1", 1},
    {"department of a branch", 3, "S1", "B1", "S1", 1, "B1", 1},
    {"department group", 4, "S1", "D1", "S1", 1, "D1", 0},
};

class LayoutsAgree : public LayoutFixture {
protected:
    // The procedure path through the engine and the settings record for the
    // same scope; both must give the same rows.
    std::vector<RowView> compare(const Scope& sc, int paper, int zei, int haifu = 0)
    {
        std::vector<TBALANCE> bal(500);
        std::vector<TQSORT> sort(500);
        pcSisanhyo_Read(bal, sort, QString::fromLatin1(sc.scode), QString::fromLatin1(sc.bcode), zei,
                        sc.balanceType, paper, 1, haifu, 0);
        int32_t lastProc = 50;
        for (const TQSORT& q : sort)
            if (q.Key != QSortEmptyKey)
                lastProc = std::max(lastProc, q.Rec);
        const auto viaProc = rowsByKey(bal, sort, lastProc);

        std::vector<TBALANCE> bal2(500);
        std::vector<TQSORT> sort2(500);
        pcBalanceArray_Clear(bal2, sort2);
        TCalcSisanhyoSettingRec s;
        s.SCODE = QString::fromLatin1(sc.sSet);
        s.SGROUP = sc.sGroup;
        s.BCODE = QString::fromLatin1(sc.bSet);
        s.BGROUP = sc.bGroup;
        // Allocation over a department group is the driver's allocation mode.
        s.BalanceType = haifu == 1 && sc.balanceType == 4 ? 6 : sc.balanceType;
        s.ZeiKbn = zei;
        s.BumonHaifu = haifu;
        s.LayoutKbn = paper;
        const int32_t last = fnSettingSisanhyo_Calcu(bal2, sort2, s);
        EXPECT_EQ(last - 50, static_cast<int32_t>(viaProc.size()));
        const auto viaSetting = rowsByKey(bal2, sort2, last);

        EXPECT_GE(viaProc.size(), 2u);
        EXPECT_EQ(viaProc.size(), viaSetting.size());
        for (size_t i = 0; i < std::min(viaProc.size(), viaSetting.size()); ++i)
            EXPECT_TRUE(viaProc[i] == viaSetting[i])
                << "row " << viaProc[i].key.toStdString() << " / " << viaSetting[i].key.toStdString();
        return viaProc;
    }
};

TEST_F(LayoutsAgree, EveryScopeAndLayout)
{
    for (const Scope& sc : scopes) {
        for (int paper : {0, 1, 2}) {
            for (int zei : {0, 1}) {
                SCOPED_TRACE(testing::Message() << sc.name << " paper " << paper << " tax " << zei);
                compare(sc, paper, zei);
            }
        }
    }
}

TEST_F(LayoutsAgree, LineFiguresByHand)
{
    // A4, whole data set: cash over every branch and department.
    auto a4 = compare(scopes[0], 1, 0);
    const RowView* cash = byCode(a4, QStringLiteral("110001"));
    ASSERT_TRUE(cash);
    EXPECT_EQ(cash->KCODE, QStringLiteral("1110"));
    EXPECT_EQ(cash->KNAME, QStringLiteral("現金"));
    EXPECT_EQ(cash->WMSTREC, 1);
    EXPECT_EQ(cash->sums[0], yen(1550));                  // opening 1000 + 200 + 0 + 300 + 50
    EXPECT_EQ(cash->sums[3 + 4 * 1], yen(107));           // debit of period 1: 100 + 7
    EXPECT_EQ(cash->sums[3 + 4 * 16 + 3], yen(1652));     // 1550 + 107 - 30 + 40 - 20 + 5
    // Two accounts on the captioned line: codes "-", amounts added.
    const RowView* dep = byCode(a4, QStringLiteral("110002"));
    ASSERT_TRUE(dep);
    EXPECT_EQ(dep->KCODE, QStringLiteral("-"));
    EXPECT_EQ(dep->KNAME, QStringLiteral("預金"));
    EXPECT_EQ(dep->sums[0], yen(810));  // 1120: 100 + 60 + 40 + 10 + 20 + 80; 1125: 500
    // The account without balances is left out of its line.
    const RowView* pur = byCode(a4, QStringLiteral("610001"));
    ASSERT_TRUE(pur);
    EXPECT_EQ(pur->KCODE, QStringLiteral("6110"));
    EXPECT_EQ(pur->sums[3 + 4 * 3], yen(270));

    // A3: cash and both deposits on one line.
    auto a3 = compare(scopes[0], 2, 1);
    const RowView* cashDep = byCode(a3, QStringLiteral("110001"));
    ASSERT_TRUE(cashDep);
    EXPECT_EQ(cashDep->KCODE, QStringLiteral("-"));
    EXPECT_EQ(cashDep->KNAME, QStringLiteral("現金預金"));
    EXPECT_EQ(cashDep->sums[0], yen(2360));
    EXPECT_EQ(a3.size(), 4u);
    // Without tax: sales less their tax, the received-tax line with the tax totals.
    const RowView* sales = byCode(a3, QStringLiteral("410001"));
    ASSERT_TRUE(sales);
    EXPECT_EQ(sales->sums[3 + 4 * 2 + 1], yen(1620));
    const RowView* payTax = byCode(a3, QStringLiteral("210001"));
    ASSERT_TRUE(payTax);
    EXPECT_EQ(payTax->sums[3 + 4 * 2 + 1], yen(80));
    EXPECT_EQ(payTax->sums[3 + 4 * 3 + 1], yen(240));

    // One department of one branch.
    auto b1 = compare(scopes[4], 1, 0);
    const RowView* cashB1 = byCode(b1, QStringLiteral("110001"));
    ASSERT_TRUE(cashB1);
    EXPECT_EQ(cashB1->sums[0], yen(200));
    EXPECT_EQ(cashB1->sums[3 + 4 * 16 + 3], yen(245));
    EXPECT_FALSE(byCode(b1, QStringLiteral("610001")));
}

TEST_F(LayoutsAgree, DepartmentGroupAddsSubAccountsByCode)
{
    // The departments of D1 hold different sub-accounts of 1120: 00 only H1,
    // B1 the amounts without one, H1 and H2, B2 H2 and H3.
    auto rows = compare(scopes[5], 0, 0);
    const RowView* dep = byCode(rows, QStringLiteral("11001120"));
    ASSERT_TRUE(dep);
    ASSERT_EQ(dep->subs.size(), 4u);
    auto endBalance = [&](const char* h) { return dep->subs.at(QString::fromLatin1(h))[3 + 4 * 16 + 3]; };
    EXPECT_EQ(dep->subs.at(QStringLiteral(" "))[0], yen(100));
    EXPECT_EQ(dep->subs.at(QStringLiteral("H1"))[0], yen(140));
    EXPECT_EQ(endBalance("H1"), yen(200));  // 60 + 80 + 10 + 50
    EXPECT_EQ(endBalance("H2"), yen(48));   // 40 + 10 + 3 - 5
    EXPECT_EQ(endBalance("H3"), yen(29));   // 20 + 9
    EXPECT_EQ(dep->sums[0], yen(310));

    // A4 lines of the group: the departments list different lines (00 alone
    // purchases, B2 neither payables nor received tax), yet each adds into
    // its own line.
    auto lines = compare(scopes[5], 1, 0);
    const RowView* cash = byCode(lines, QStringLiteral("110001"));
    ASSERT_TRUE(cash);
    EXPECT_EQ(cash->sums[0], yen(1200));
    const RowView* pur = byCode(lines, QStringLiteral("610001"));
    ASSERT_TRUE(pur);
    EXPECT_EQ(pur->sums[3 + 4 * 3], yen(200));
    const RowView* dl = byCode(lines, QStringLiteral("110002"));
    ASSERT_TRUE(dl);
    EXPECT_EQ(dl->sums[0], yen(310));
}

TEST_F(LayoutsAgree, AllocationOfTheCommonDepartment)
{
    setStart(1, 2);
    // The department group with allocation: one pass per department of the
    // one branch that keeps departments, against the procedure per department.
    for (int paper : {0, 1}) {
        for (int zei : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "paper " << paper << " tax " << zei);
            auto rows = compare(scopes[5], paper, zei, 1);
            if (paper != 0)
                continue;
            // Sales: 00 keeps 50 % of 1000, B1 gets 500 + 30 %, B2 300 + 20 %;
            // the group keeps the whole amount.
            const RowView* sales = byCode(rows, QStringLiteral("41004110"));
            ASSERT_TRUE(sales);
            EXPECT_EQ(sales->sums[3 + 4 * 2 + 1], zei == 0 ? yen(1800) : yen(1620));
            // Cash opening: each share of 1000 at 33.3333 % is cut to 333.
            const RowView* cash = byCode(rows, QStringLiteral("11001110"));
            ASSERT_TRUE(cash);
            EXPECT_EQ(cash->sums[0], yen(333 + 200 + 333 + 0 + 333));
            if (zei == 1) {
                // Tax totals: B1 50 + 30 % of 30, 00 keeps 50 % of 30.
                const RowView* tax = byCode(rows, QStringLiteral("21002190"));
                ASSERT_TRUE(tax);
                EXPECT_EQ(tax->sums[3 + 4 * 2 + 1], yen(59 + 15));
            }
        }
    }
}

TEST_F(LayoutsAgree, AllocatedOpeningTakesTheRatioOfPeriodNumberKaisino)
{
    // Payables: HAIBUN04 is 60 % for 00 and 40 % for B1, every other period
    // 50 %. The opening balance takes the ratio of period number KAISINO;
    // the period totals their own period's.
    const struct {
        int kaisino;
        qint64 common, b1;
    } cases[] = {{1, 200, 300}, {4, 240, 260}};
    for (const auto& c : cases) {
        setStart(c.kaisino, 2);
        for (const char* dept : {"00", "B1"}) {
            SCOPED_TRACE(testing::Message() << "KAISINO " << c.kaisino << " " << dept);
            const Scope sc{"department", 3, "S1", dept, "S1", 1, dept, 1};
            auto rows = compare(sc, 0, 0, 1);
            const RowView* pay = byCode(rows, QStringLiteral("21002110"));
            ASSERT_TRUE(pay);
            EXPECT_EQ(pay->sums[0], yen(QByteArray(dept) == "00" ? c.common : c.b1));
            EXPECT_EQ(pay->sums[3 + 4 * 3 + 1], yen(QByteArray(dept) == "00" ? 20 : 220));
        }
    }
}

TEST_F(LayoutFixture, DepartmentGroupNetsTheBillsOnceOverAllDepartments)
{
    // Corporate statements net discounted bills into bills receivable; with a
    // department group the netting follows the last department, so the
    // discounted-bills line (row 48) shows the whole group.
    AccInf.DATATYPE = 1;
    AccInf.UKETORI_TEGATA = QStringLiteral("1130");
    AccInf.WARIBIKI_TEGATA = QStringLiteral("1135");
    SystemDef.KessansyoTegataSosai = 1;
    account(*db, "1130", "1100", "受取手形", 1, "B", 0, 0);
    account(*db, "1135", "1100", "割引手形", 3, "B", 0, 0);
    opening(*db, "S1", "B1", "1130", 100);
    opening(*db, "S1", "B2", "1130", 50);
    opening(*db, "S1", "B1", "1135", 30);
    opening(*db, "S1", "B2", "1135", 20);
    move(*db, "S1", "B1", "1135", 1, 0, 7);
    move(*db, "S1", "B2", "1135", 1, 0, 4);

    std::vector<TBALANCE> bal(500);
    std::vector<TQSORT> sort(500);
    pcSisanhyo_Read(bal, sort, QStringLiteral("S1"), QStringLiteral("D1"), 0, 4, 0, 3, 0, 0);
    const TBALANCE& note = bal[48];
    EXPECT_EQ(note.KAMOKU.KCODE, QStringLiteral("1135"));
    EXPECT_EQ(note.KAISIZAN, yen(50));
    EXPECT_EQ(note.KASSUM[1], yen(11));
    const auto receivable = std::find_if(bal.begin() + 51, bal.end(),
                                         [](const TBALANCE& b) { return b.KAMOKU.KCODE == u"1130"; });
    ASSERT_NE(receivable, bal.end());
    EXPECT_EQ(receivable->KAISIZAN, yen(100));  // 150 less 50 discounted
    EXPECT_EQ(receivable->KASSUM[1], yen(11));
}

} // namespace
