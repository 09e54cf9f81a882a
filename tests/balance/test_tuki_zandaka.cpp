// Monthly balances and budgets of standard data: the engine over the data
// set's past-year and budget procedures against the settings-record path
// over the balance tables, row by row, and a few figures by hand.

#include "balance/uAccSettingTukiZandaka.h"
#include "balance/uAccSisanhyou.h"
#include "balance/uAccTukiSisanhyou.h"

#include "balance/core/uAccBalance.h"
#include "common/uAccDateCmp.h"
#include "common/uAccDbLink.h"
#include "common/uAccRecord.h"

#include "MessageRecorder.h"
#include "platform/db/IBError.h"
#include "TempDatabase.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <map>

using nvtest::TempDatabase;
using platform::DbKind;

namespace {

Currency yen(qint64 v) { return Currency::fromInt(v); }

struct Layout {
    int kaisino = 1;       // month ordinal of the bookkeeping start
    bool shortYear = false;  // the previous year ran from July to March
};

// A small company's books over two branches (01 with departments 00, 10, 20;
// 02 with department 10) and a fiscal year starting in April:
//   1110 cash (line 1100/1), 1120 deposits with sub-accounts H1, H2 and
//   amounts kept without one (1100/2), 2110 payables (2100/1), 4110 sales
//   (4100/1), 6110 purchases and 6120 supplies sharing line 6100/1.
// Earlier years: cash in 01/10 only (previous year opening 100, period 1
// +10, period 2 -5; the year before opening 50, settlement +7); every other
// account in every branch and department with generated figures, the
// common department's allocation ratios 60 % (10) and 40 % (20).
// Budgets and actual figures on the two expense accounts and sales.
class MonthlyFixture : public ::testing::Test {
protected:
    void open(const Layout& l)
    {
        m_root = std::make_unique<QTemporaryDir>();
        SystemDef.ROOT = m_root->path();
        SystemDef.KingakuPlus = 0;
        SystemDef.KessansyoTegataSosai = 0;
        AccInf = TACCINF{};
        AccInf.DATATYPE = 1;
        AccInf.CODETYPE = 1;
        AccInf.KAISINO = l.kaisino;
        AccInf.SIME = 99;
        AccInf.KISHU = TDateTime::encodeDate(2026, 4, 1);
        AccInf.zKISHU = l.shortYear ? TDateTime::encodeDate(2025, 7, 1) : TDateTime::encodeDate(2025, 4, 1);
        AccInf.zzKISHU = TDateTime::encodeDate(2024, 7, 1);
        AccInf.KISHU_A[0] = AccInf.KISHU;
        AccInf.KISHU_A[1] = AccInf.zKISHU;
        AccInf.KISHU_A[2] = AccInf.zzKISHU;
        pcKGroupTable_Init(false);

        db = std::make_unique<TempDatabase>(DbKind::DataSet);
        fill(*db, l);
        trDat = std::make_unique<TIBTransaction>(&db->Database());
        trDat->Params = QStringList{QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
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

    static void fill(TempDatabase& d, const Layout& l)
    {
        for (const char* s : {"01", "02"})
            d.Insert(QStringLiteral("SISETUMST"), {{"SCODE", s}, {"SNAME", s[1] == '1' ? "本店" : "大阪支店"}, {"BUMEX", 1}});
        for (const char* b : {"00", "10", "20"})
            d.Insert(QStringLiteral("BUMONMST"), {{"BCODE", b}});
        d.Insert(QStringLiteral("SISETUGROUPLIST"), {{"GCODE", "G1"}, {"SCODE", "01"}});
        d.Insert(QStringLiteral("GROUPLIST"), {{"GCODE", "BG"}, {"BCODE", "10"}});
        d.Insert(QStringLiteral("GROUPLIST"), {{"GCODE", "BG"}, {"BCODE", "20"}});
        d.Exec(QStringLiteral("UPDATE ACCDEF1 SET KAISINO=:K, KURIKOSI1=2 WHERE REC=1"), {{"K", l.kaisino}});
        struct Line {
            int rec;
            const char* g;
            int sub;
        };
        for (const Line& x : {Line{1, "1100", 1}, Line{2, "1100", 2}, Line{3, "2100", 1}, Line{4, "4100", 1},
                              Line{5, "6100", 1}})
            for (const char* t : {"EXTERA4", "EXTERA3", "EXTERKS"})
                d.Insert(QString::fromLatin1(t), {{"REC", x.rec}, {"KGROUP", x.g}, {"SUBREC", x.sub}, {"KNAME1", ""}});
        struct Acc {
            const char *k, *g1, *g2, *name;
            int dac;
            const char* bp;
            int line;
        };
        const Acc accounts[] = {
            {"1110", "1100", "1110", "現金", 1, "B", 1},     {"1120", "1100", "1125", "普通預金", 1, "B", 2},
            {"2110", "2100", "1950", "買掛金", 3, "B", 3},   {"4110", "4100", "4110", "売上高", 3, "P", 4},
            {"6110", "6100", "6110", "仕入高", 1, "P", 5},   {"6120", "6100", "6120", "消耗品費", 1, "P", 5},
        };
        const char* const scopes[][2] = {{"01", "00"}, {"01", "10"}, {"01", "20"}, {"02", "10"}};
        int ai = 0;
        for (const Acc& a : accounts) {
            ++ai;
            d.Insert(QStringLiteral("KAMOKUMST"),
                     {{"KCODE", a.k}, {"USERCODE", a.k}, {"GROUPM1", a.g1}, {"GROUPM2", a.g2}, {"KNAME", a.name},
                      {"DAC", a.dac}, {"BLDAC", 0}, {"BPFLG", a.bp}, {"USE", 1}, {"EXT1_KS", a.line},
                      {"EXT1_A4", a.line}, {"EXT1_A3", a.line}, {"KEIHKUBU", a.bp[0] == 'P' ? "1" : ""}});
            QStringList hcodes{QStringLiteral(" ")};
            d.Insert(QStringLiteral("HOJOMST"), {{"KCODE", a.k}, {"HCODE", " "}, {"HNAME", ""}});
            if (ai == 2) {
                hcodes << QStringLiteral("H1") << QStringLiteral("H2");
                d.Insert(QStringLiteral("HOJOMST"), {{"KCODE", a.k}, {"HCODE", "H1"}, {"HNAME", "みずほ"}});
                d.Insert(QStringLiteral("HOJOMST"), {{"KCODE", a.k}, {"HCODE", "H2"}, {"HNAME", "りそな"}});
            }
            int si = 0;
            for (const auto& sb : scopes) {
                ++si;
                const double ratio = QString::fromLatin1(sb[1]) == u"10" ? (si == 4 ? 100 : 60)
                                     : QString::fromLatin1(sb[1]) == u"20" ? 40 : 25;
                int hi = 0;
                for (const QString& h : hcodes) {
                    ++hi;
                    const qint64 base = ai * 1000 + si * 100 + hi * 10;
                    nvtest::SqlParams sz{{"SCODE", sb[0]}, {"BCODE", sb[1]}, {"KCODE", a.k}, {"HCODE", h},
                                         {"KISHU_KOMI", yen(base)}, {"KISHU_NUKI", yen(base - 3)}};
                    for (int p = 1; p <= 16; ++p)
                        sz.emplace_back(QStringLiteral("HAIBUN%1").arg(p, 2, 10, QLatin1Char('0')), Currency::fromDouble(ratio));
                    d.Insert(QStringLiteral("KAMOKU_SZ"), sz);
                    for (int m : {1, 2, 5, 16}) {
                        const qint64 v = base / 10 + m;
                        nvtest::SqlParams ms{{"SCODE", sb[0]}, {"BCODE", sb[1]}, {"KCODE", a.k}, {"HCODE", h},
                                             {"MNUM", m}, {"KAR_NUK", yen(v)}, {"KAR_TAX", yen(m)},
                                             {"KAS_NUK", yen(v / 2)}, {"KAS_TAX", yen(1)}, {"KAR_IKKATSU", yen(1)}};
                        if (a.bp[0] == 'P' && m != 16) {
                            ms.emplace_back(QStringLiteral("BYOSAN"), yen(v * 3));
                            ms.emplace_back(QStringLiteral("BYOSAN2"), yen(v * 4));
                            ms.emplace_back(QStringLiteral("BYOSAN3"), yen(v * 5));
                            ms.emplace_back(QStringLiteral("RW_JISSEKI_KBN"), m == 2 ? 1 : 0);
                            ms.emplace_back(QStringLiteral("RW_JISSEKI"), yen(m == 2 ? 777 : 0));
                        }
                        d.Insert(QStringLiteral("KAMOKU_MS"), ms);
                    }
                    if (ai == 1)
                        continue;  // cash has the hand-checked rows below
                    for (int nendo = l.kaisino > 1 ? 0 : 1; nendo <= 2; ++nendo) {
                        nvtest::SqlParams kz{{"NENDO", nendo}, {"SCODE", sb[0]}, {"BCODE", sb[1]}, {"KCODE", a.k},
                                             {"HCODE", h}, {"KISHU", yen(base + nendo)}};
                        for (int p = 1; p <= 16; ++p) {
                            kz.emplace_back(QStringLiteral("KOMIZAN_%1").arg(p), yen((base / 100) * p - nendo));
                            kz.emplace_back(QStringLiteral("NUKIZAN_%1").arg(p), yen((base / 100) * p - nendo - 1));
                            kz.emplace_back(QStringLiteral("HAIBUN_%1").arg(p), Currency::fromDouble(ratio));
                        }
                        d.Insert(QStringLiteral("KAKOZAN"), kz);
                    }
                }
            }
        }
        // Cash of 01/10: previous year opening 100, +10 and -5 in periods 1
        // and 2; the year before opening 50 and +7 at its settlement.
        d.Insert(QStringLiteral("KAKOZAN"), {{"NENDO", 1}, {"SCODE", "01"}, {"BCODE", "10"}, {"KCODE", "1110"},
                                             {"HCODE", " "}, {"KISHU", yen(100)}, {"KOMIZAN_1", yen(10)},
                                             {"KOMIZAN_2", yen(-5)}, {"NUKIZAN_1", yen(10)}, {"NUKIZAN_2", yen(-5)}});
        d.Insert(QStringLiteral("KAKOZAN"), {{"NENDO", 2}, {"SCODE", "01"}, {"BCODE", "10"}, {"KCODE", "1110"},
                                             {"HCODE", " "}, {"KISHU", yen(50)}, {"KOMIZAN_16", yen(7)},
                                             {"NUKIZAN_16", yen(7)}});
        if (l.kaisino > 1)
            d.Insert(QStringLiteral("KAKOZAN"),
                     {{"NENDO", 0}, {"SCODE", "01"}, {"BCODE", "10"}, {"KCODE", "1110"}, {"HCODE", " "},
                      {"KISHU", yen(95)}, {"KOMIZAN_1", yen(1)}, {"KOMIZAN_2", yen(2)}, {"KOMIZAN_3", yen(3)},
                      {"KOMIZAN_4", yen(4)}, {"NUKIZAN_1", yen(1)}});
    }

    // Every monthly figure of a row or entry, for comparison by key.
    template <typename R>
    static QString figures(const R& b)
    {
        QStringList s;
        for (int t = -32; t <= 16; ++t)
            s << b.TZANDAKA[t].toString() << b.EZANDAKA[t].toString();
        s << b.TOUKI_KISHU.toString();
        for (int y = 0; y <= 2; ++y)
            s << b.KAISIZAN_A[y].toString();
        for (int t = 1; t <= 15; ++t) {
            s << b.YOSAN[t].toString() << b.PROJISSEKI[t].toString() << QString::number(b.PROJISSEKIKBN[t]);
            for (int k = 0; k <= 2; ++k)
                s << b.PROYOSAN[k][t].toString();
        }
        return s.join(u' ');
    }
    // Rows keyed by account and sub-account (accounts) or line (layouts),
    // summary rows by their row number.
    static std::map<QString, QString> byKey(const std::vector<TBALANCE>& bal, int paper)
    {
        std::map<QString, QString> out;
        for (size_t r = 0; r < bal.size(); ++r) {
            const TBALANCE& b = bal[r];
            QString key;
            if (r < 51)
                key = QStringLiteral("row%1").arg(r);
            else if (b.KAMOKU.KCODE.isEmpty())
                continue;
            else
                key = b.KAMOKU.GROUPM2 + u'/' + QString::number(paper == 0 ? 0 : b.WSUBREC) + u'/'
                      + b.KAMOKU.KCODE;
            QString f = figures(b);
            for (int32_t i = 0; i < b.HOJONUM; ++i)
                out[key + u'|' + b.HOJOUTIWAKE.at(static_cast<size_t>(i)).HCODE] = figures(b.HOJOUTIWAKE.at(static_cast<size_t>(i)));
            for (int t = -32; t <= 16; ++t)
                f += u' ' + b.KOUSEI[t].toString();
            out[key] = f;
        }
        return out;
    }

    // The settings-record path on the procedure path's trial balance, for
    // the same scope.
    void settingsPath(std::vector<TBALANCE>& b, std::vector<TQSORT>& s, int zei, int type, int paper,
                      const QString& scode, int sgroup, const QString& bcode, int bgroup, int haifu,
                      const QString& tbScode, const QString& tbBcode)
    {
        pcSisanhyo_Read(b, s, tbScode, tbBcode, zei, type, paper, 2, haifu, -1);
        pcTukiZandaka_Reset(b);
        TCalcSisanhyoSettingRec r;
        r.SCODE = scode;
        r.SGROUP = sgroup;
        r.BCODE = bcode;
        r.BGROUP = bgroup;
        r.BalanceType = type;
        r.ZeiKbn = zei;
        r.BumonHaifu = haifu;
        r.LayoutKbn = paper;
        r.YousikiKbn = 2;
        r.ZenkiZeiAtukai = -1;
        pcSettingTukiZandaka_Calcu(b, s, r);
        pcTukiGokeiAll_Calcu(b);
    }

    const TBALANCE* account(const std::vector<TBALANCE>& b, const char* k) const
    {
        for (size_t i = 51; i < b.size(); ++i)
            if (b[i].KAMOKU.KCODE == QLatin1String(k))
                return &b[i];
        return nullptr;
    }

    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<TempDatabase> db;
    std::unique_ptr<TIBTransaction> trDat, trSS;
    std::unique_ptr<TAccDbLinkScope> scope;
    std::vector<TBALANCE> bal = std::vector<TBALANCE>(500);
    std::vector<TQSORT> sort = std::vector<TQSORT>(500);
};

void expectSame(const std::map<QString, QString>& a, const std::map<QString, QString>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (const auto& [k, v] : a) {
        const auto it = b.find(k);
        ASSERT_NE(it, b.end()) << k.toStdString();
        EXPECT_EQ(v.toStdString(), it->second.toStdString()) << k.toStdString();
    }
}

} // namespace

// Procedures and settings record, every scope and layout the procedures
// serve, with and without tax, a bookkeeping start in the first and in the
// fourth month and a shortened previous year.
TEST_F(MonthlyFixture, ProceduresAndSettingsRecordAgreeRowByRow)
{
    struct Scope {
        int type;
        const char *scode, *bcode;
        int haifu;
        // The same scope as a settings record.
        const char* sScode;
        int sgroup;
        const char* sBcode;
        int bgroup;
    };
    const Scope scopes[] = {
        {0, "", "", 0, "", 1, "", 1},          // whole data set
        {0, "", "10", 0, "", 1, "10", 1},      // one department over every branch
        {1, "G1", "", 0, "G1", 0, "", 1},      // branch group
        {2, "02", "", 0, "02", 1, "", 1},      // one branch
        {3, "01", "20", 0, "01", 1, "20", 1},  // department of a branch
        {3, "01", "10", 1, "01", 1, "10", 1},  // ... with the common department allocated
        {3, "01", "00", 1, "01", 1, "00", 1},  // the common department's own share
    };
    for (const Layout l : {Layout{1, false}, Layout{4, true}}) {
        open(l);
        for (const Scope& sc : scopes)
            for (int paper : {0, 1, 2})
                for (int zei : {0, 1}) {
                    if (paper == 2 && (sc.type == 1 || sc.type == 3 || *sc.bcode))
                        continue;  // no A3 procedures for these scopes
                    SCOPED_TRACE(testing::Message() << "start " << l.kaisino << " type " << sc.type << " "
                                                    << sc.scode << "/" << sc.bcode << " haifu " << sc.haifu
                                                    << " paper " << paper << " tax " << zei);
                    pcTukiBalanceSheet_Calcu(bal, sort, QString::fromLatin1(sc.scode), QString::fromLatin1(sc.bcode),
                                             zei, sc.type, paper, sc.haifu, 0);
                    EXPECT_FALSE(trSS->Active());
                    std::vector<TBALANCE> b2(500);
                    std::vector<TQSORT> s2(500);
                    settingsPath(b2, s2, zei, sc.type, paper, QString::fromLatin1(sc.sScode), sc.sgroup,
                                 QString::fromLatin1(sc.sBcode), sc.bgroup, sc.haifu, QString::fromLatin1(sc.scode),
                                 QString::fromLatin1(sc.bcode));
                    auto viaProcedures = byKey(bal, paper);
                    auto viaSettings = byKey(b2, paper);
                    if (paper == 2)  // the A3 layout reads no budgets from the procedures
                        for (auto* m : {&viaProcedures, &viaSettings})
                            for (auto& [k, v] : *m)
                                v = v.section(u' ', 0, 101);
                    expectSame(viaProcedures, viaSettings);
                }
        TearDown();
    }
}

// The engine's own settings-record mode against its procedure mode, from the
// trial balance on (the settings-record trial balance lays the rows out).
TEST_F(MonthlyFixture, SettingsRecordModeMatchesTheWholeDataSet)
{
    open(Layout{4, true});
    for (int paper : {0, 1}) {
        pcTukiBalanceSheet_Calcu(bal, sort, QString(), QString(), 0, 0, paper, 0, 0);
        const auto viaProcedures = byKey(bal, paper);
        std::vector<TBALANCE> b2(500);
        std::vector<TQSORT> s2(500);
        pcTukiBalanceSheet_Calcu(b2, s2, QString(), QString(), 0, 6, paper, 0, 0);
        expectSame(viaProcedures, byKey(b2, paper));
    }
}

TEST_F(MonthlyFixture, PastYearsByHand)
{
    open(Layout{1, false});
    pcTukiBalanceSheet_Calcu(bal, sort, QStringLiteral("01"), QStringLiteral("10"), 0, 3, 0, 0, 0);
    const TBALANCE* cash = account(bal, "1110");
    ASSERT_TRUE(cash);
    // Previous year: opening 100, period 1 +10, period 2 -5.
    EXPECT_EQ(cash->TZANDAKA[-15], yen(110));
    EXPECT_EQ(cash->EZANDAKA[-15], yen(10));
    EXPECT_EQ(cash->EZANDAKA[-14], yen(-5));
    EXPECT_EQ(cash->TZANDAKA[-14], yen(105));
    EXPECT_EQ(cash->TZANDAKA[0], yen(105));
    EXPECT_EQ(cash->KAISIZAN_A[1], yen(100));
    // The year before: opening 50 in slot -32 and -31, settlement +7. It
    // began in July 2024 and the previous year in April 2025 (its period
    // 13): periods 13..15 (slots -19..-17) are emptied and the settlement
    // slot takes the change from period 12 (slot -20) to the closing balance.
    EXPECT_EQ(cash->TZANDAKA[-32], yen(50));
    EXPECT_EQ(cash->TZANDAKA[-31], yen(50));
    EXPECT_EQ(cash->TZANDAKA[-16], yen(57));
    EXPECT_EQ(cash->TZANDAKA[-18], Currency());
    EXPECT_EQ(cash->EZANDAKA[-16], yen(7));
    EXPECT_EQ(cash->KAISIZAN_A[2], yen(50));
    // Sales budgets of 01/10, period 1: (4000 + 200 + 10) / 10 + 1 = 422,
    // times 3; period 2 is an entered actual figure.
    const TBALANCE* sales = account(bal, "4110");
    ASSERT_TRUE(sales);
    EXPECT_EQ(sales->YOSAN[1], yen(1266));
    EXPECT_EQ(sales->PROYOSAN[2][1], yen(2110));
    EXPECT_EQ(sales->PROJISSEKI[2], yen(777));
    EXPECT_EQ(sales->PROJISSEKIKBN[2], 1);
    // The settlement slot's actual figure joins month 15; slot 16 stays empty.
    EXPECT_EQ(sales->PROJISSEKI[4], Currency());
}

// Department group: the past years of each department are added once, the
// current year's opening is not lost to the last department, the
// sub-accounts sum as their account does, and a shortened year is folded
// once, after the last department.
TEST_F(MonthlyFixture, DepartmentGroupSumsItsDepartments)
{
    open(Layout{4, true});
    for (int paper : {0, 1}) {
        SCOPED_TRACE(paper);
        pcTukiBalanceSheet_Calcu(bal, sort, QStringLiteral("01"), QStringLiteral("BG"), 0, 4, paper, 0, 0);
        std::vector<TBALANCE> d10(500), d20(500);
        std::vector<TQSORT> s10(500), s20(500);
        pcTukiBalanceSheet_Calcu(d10, s10, QStringLiteral("01"), QStringLiteral("10"), 0, 3, paper, 0, 0);
        pcTukiBalanceSheet_Calcu(d20, s20, QStringLiteral("01"), QStringLiteral("20"), 0, 3, paper, 0, 0);
        for (size_t r = 51; r < bal.size(); ++r) {
            const TBALANCE& g = bal[r];
            if (g.KAMOKU.KCODE.isEmpty())
                continue;
            SCOPED_TRACE(g.KAMOKU.KCODE.toStdString());
            auto find = [&](const std::vector<TBALANCE>& v) -> const TBALANCE* {
                for (size_t i = 51; i < v.size(); ++i)
                    if (v[i].KAMOKU.GROUPM2 == g.KAMOKU.GROUPM2 && v[i].WSUBREC == g.WSUBREC
                        && (paper != 0 || v[i].KAMOKU.KCODE == g.KAMOKU.KCODE))
                        return &v[i];
                return nullptr;
            };
            const TBALANCE* a = find(d10);
            const TBALANCE* b = find(d20);
            ASSERT_TRUE(a && b);
            EXPECT_EQ(g.TOUKI_KISHU, a->TOUKI_KISHU + b->TOUKI_KISHU);
            for (int y = 1; y <= 2; ++y)
                EXPECT_EQ(g.KAISIZAN_A[y], a->KAISIZAN_A[y] + b->KAISIZAN_A[y]);
            for (int t = -32; t <= 4; ++t) {
                EXPECT_EQ(g.TZANDAKA[t], a->TZANDAKA[t] + b->TZANDAKA[t]) << t;
                EXPECT_EQ(g.EZANDAKA[t], a->EZANDAKA[t] + b->EZANDAKA[t]) << t;
            }
            for (int t = 1; t <= 15; ++t)
                EXPECT_EQ(g.YOSAN[t], a->YOSAN[t] + b->YOSAN[t]);
            for (int32_t h = 0; h < g.HOJONUM; ++h) {
                const THOJOUTIWAKE& e = g.HOJOUTIWAKE.at(static_cast<size_t>(h));
                const auto sub = [&](const TBALANCE* x) {
                    for (int32_t i = 0; i < x->HOJONUM; ++i)
                        if (x->HOJOUTIWAKE.at(static_cast<size_t>(i)).HCODE == e.HCODE)
                            return x->HOJOUTIWAKE.at(static_cast<size_t>(i));
                    return THOJOUTIWAKE{};
                };
                EXPECT_EQ(e.TOUKI_KISHU, sub(a).TOUKI_KISHU + sub(b).TOUKI_KISHU) << e.HCODE.toStdString();
                EXPECT_EQ(e.KAISIZAN_A[1], sub(a).KAISIZAN_A[1] + sub(b).KAISIZAN_A[1]);
                EXPECT_EQ(e.EZANDAKA[0], sub(a).EZANDAKA[0] + sub(b).EZANDAKA[0]);
                EXPECT_EQ(e.YOSAN[1], sub(a).YOSAN[1] + sub(b).YOSAN[1]);
            }
        }
    }
}

// The past years of the whole data set or one branch (the list the engine
// reads for the account layout) against the shared body with the same
// scope, every tax kind: the same records; earlier years of a sub-account
// without an opening row in the scope are left out, and a tax kind other
// than 0 and 1 gives the openings with no movements.
TEST_F(MonthlyFixture, PastYearsOfTheDataSetOrABranchAgreeWithTheSharedBody)
{
    open(Layout{4, true});
    // 1120/H3: an opening row in 01/00 only, earlier years in 02/10 only.
    // 6110/H9: earlier years without any opening row.
    db->Insert(QStringLiteral("KAMOKU_SZ"), {{"SCODE", "01"}, {"BCODE", "00"}, {"KCODE", "1120"}, {"HCODE", "H3"}});
    db->Insert(QStringLiteral("KAKOZAN"), {{"NENDO", 1}, {"SCODE", "02"}, {"BCODE", "10"}, {"KCODE", "1120"},
                                           {"HCODE", "H3"}, {"KISHU", yen(5)}, {"KOMIZAN_1", yen(3)},
                                           {"NUKIZAN_1", yen(2)}, {"KOMIZAN_16", yen(9)}});
    db->Insert(QStringLiteral("KAKOZAN"), {{"NENDO", 1}, {"SCODE", "01"}, {"BCODE", "10"}, {"KCODE", "6110"},
                                           {"HCODE", "H9"}, {"KISHU", yen(8)}, {"KOMIZAN_1", yen(4)}});

    TIBTransaction tr(&db->Database());
    tr.StartTransaction();
    TIBSQL named(&db->Database(), &tr), shared(&db->Database(), &tr);
    named.SQL.SetText(QStringLiteral("SELECT * FROM SP_KANENDO_ZANDAKA(:TAX, :SCODE)"));
    shared.SQL.SetText(QStringLiteral("SELECT * FROM SP_KANENDO_LIST(:TAX, 0, 0, :S_MODE, :SCODE, '', 0, 0, '')"));
    // Records by account, sub-account and year: every column as text, the
    // amounts as currency.
    auto records = [](TIBSQL& q) {
        std::map<QString, QStringList> out;
        for (q.ExecQuery(); !q.Eof(); q.Next()) {
            QStringList row;
            for (int i = 0; i < q.FieldCount(); ++i)
                row << (q.Fields(i).SQLScale() < 0 ? q.Fields(i).AsCurrency().toString() : q.Fields(i).AsString());
            const QString key = q.FieldByName(QStringLiteral("KCODE")).AsString() + u'/'
                                + q.FieldByName(QStringLiteral("HCODE")).AsString() + u'/'
                                + q.FieldByName(QStringLiteral("NENDO")).AsString();
            EXPECT_TRUE(out.emplace(key, row).second) << "twice: " << key.toStdString();
        }
        q.Close();
        return out;
    };
    for (const char* scode : {"", "01", "02"}) {
        std::map<QString, QStringList> withTax;
        for (int tax : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "branch '" << scode << "' tax " << tax);
            named.ParamByName(QStringLiteral("TAX")).SetAsInteger(tax);
            named.ParamByName(QStringLiteral("SCODE")).SetAsString(QString::fromLatin1(scode));
            shared.ParamByName(QStringLiteral("TAX")).SetAsInteger(tax);
            shared.ParamByName(QStringLiteral("S_MODE")).SetAsInteger(*scode ? 1 : 0);
            shared.ParamByName(QStringLiteral("SCODE")).SetAsString(QString::fromLatin1(scode));
            const auto got = records(named);
            ASSERT_FALSE(got.empty());
            EXPECT_EQ(got, records(shared));

            EXPECT_FALSE(got.count(QStringLiteral("6110/H9/1")));
            const auto h3 = got.find(QStringLiteral("1120/H3/1"));
            ASSERT_EQ(h3 != got.end(), !*scode);
            if (h3 != got.end()) {
                // KCODE, HCODE, KGROUP, SUBREC, NENDO, KISHU, ZAN01..ZAN16
                EXPECT_EQ(h3->second.at(5), yen(5).toString());
                EXPECT_EQ(h3->second.at(6), yen(tax == 0 ? 3 : tax == 1 ? 2 : 0).toString());
                EXPECT_EQ(h3->second.at(21), yen(tax == 0 ? 9 : 0).toString());
            }
            if (tax == 0)
                withTax = got;
            if (tax != 2)
                continue;
            // Openings only: the keys and openings of tax 0, every movement 0.
            ASSERT_EQ(got.size(), withTax.size());
            for (const auto& [key, row] : got) {
                const auto it = withTax.find(key);
                ASSERT_NE(it, withTax.end()) << key.toStdString();
                EXPECT_EQ(row.mid(0, 6), it->second.mid(0, 6)) << key.toStdString();
                for (int c = 6; c < row.size(); ++c)
                    EXPECT_EQ(row.at(c), Currency().toString()) << key.toStdString() << " column " << c;
            }
        }
    }
    tr.Commit();
}

// The actual figures of the budget records: a movement from the journal
// counts on the account's side (debit less credit for DAC 1 and 4, credit
// less debit for 2 and 3), with tax for tax kind 0, without the tax and the
// lump-sum tax for 1, not at all for another kind or side; an entered
// figure counts as entered. The same holds for the accounts' rows and for
// the lines of every statements layout (A4, A3, KS), each account here on a
// line of its own.
TEST_F(MonthlyFixture, ActualFiguresOfTheBudgetsBySideAndTaxKind)
{
    open(Layout{1, false});
    const struct {
        const char* k;
        int dac;
        qint64 withTax, withoutTax;
    } cases[] = {
        {"7110", 1, 77, 67}, {"7120", 2, -77, -67}, {"7130", 3, -77, -67}, {"7140", 4, 77, 67}, {"7150", 0, 0, 0},
    };
    int line = 10;
    for (const auto& c : cases) {
        ++line;
        for (const char* t : {"EXTERA4", "EXTERA3", "EXTERKS"})
            db->Insert(QString::fromLatin1(t), {{"REC", line}, {"KGROUP", "7100"}, {"SUBREC", line}, {"KNAME1", c.k}});
        db->Insert(QStringLiteral("KAMOKUMST"), {{"KCODE", c.k}, {"USERCODE", c.k}, {"GROUPM1", "6100"},
                                                 {"GROUPM2", "6110"}, {"KNAME", c.k}, {"DAC", c.dac}, {"BLDAC", 0},
                                                 {"BPFLG", "P"}, {"USE", 1}, {"EXT1_KS", line}, {"EXT1_A4", line},
                                                 {"EXT1_A3", line}});
        db->Insert(QStringLiteral("KAMOKU_SZ"), {{"SCODE", "01"}, {"BCODE", "10"}, {"KCODE", c.k}, {"HCODE", " "}});
        // Period 1 from the journal: debit 100 + tax 10 (lump-sum tax 4),
        // credit 30 + tax 3 (lump-sum tax 1); period 2 entered as 55.
        db->Insert(QStringLiteral("KAMOKU_MS"), {{"SCODE", "01"}, {"BCODE", "10"}, {"KCODE", c.k}, {"HCODE", " "},
                                                 {"MNUM", 1}, {"KAR_NUK", yen(100)}, {"KAR_TAX", yen(10)},
                                                 {"KAR_IKKATSU", yen(4)}, {"KAS_NUK", yen(30)}, {"KAS_TAX", yen(3)},
                                                 {"KAS_IKKATSU", yen(1)}, {"BYOSAN", yen(500)}});
        db->Insert(QStringLiteral("KAMOKU_MS"), {{"SCODE", "01"}, {"BCODE", "10"}, {"KCODE", c.k}, {"HCODE", " "},
                                                 {"MNUM", 2}, {"KAR_NUK", yen(999)}, {"RW_JISSEKI_KBN", 1},
                                                 {"RW_JISSEKI", yen(55)}});
    }
    TIBTransaction tr(&db->Database());
    tr.StartTransaction();
    TIBSQL q(&db->Database(), &tr);
    q.SQL.SetText(QStringLiteral("SELECT KCODE, HCODE, YOSAN01, JISSEKI01, JKUBUN01, JISSEKI02, JKUBUN02 "
                                 "FROM SP_YOSAN(:TAX, :SCODE) WHERE KCODE >= '7'"));
    for (int tax : {0, 1, 2})
        for (const char* scode : {"", "01"}) {
            SCOPED_TRACE(testing::Message() << "tax " << tax << " branch '" << scode << "'");
            q.ParamByName(QStringLiteral("TAX")).SetAsInteger(tax);
            q.ParamByName(QStringLiteral("SCODE")).SetAsString(QString::fromLatin1(scode));
            std::map<QString, std::vector<Currency>> got;
            for (q.ExecQuery(); !q.Eof(); q.Next()) {
                EXPECT_EQ(q.Fields(1).AsString().trimmed(), QString());
                got[q.Fields(0).AsString()] = {q.Fields(2).AsCurrency(), q.Fields(3).AsCurrency(),
                                               Currency::fromInt(q.Fields(4).AsInteger()), q.Fields(5).AsCurrency(),
                                               Currency::fromInt(q.Fields(6).AsInteger())};
            }
            q.Close();
            ASSERT_EQ(got.size(), std::size(cases));
            for (const auto& c : cases) {
                SCOPED_TRACE(c.k);
                const qint64 journal = tax == 0 ? c.withTax : tax == 1 ? c.withoutTax : 0;
                EXPECT_EQ(got[QString::fromLatin1(c.k)],
                          (std::vector<Currency>{yen(500), yen(journal), yen(0), yen(55), yen(1)}));
            }
        }
    // The lines of the layouts, through the list every line procedure reads.
    q.SQL.SetText(QStringLiteral("SELECT SUBREC, KCODE, YOSAN01, JISSEKI01, JKUBUN01, JISSEKI02, JKUBUN02 "
                                 "FROM SP_YOSAN_LIST(:TAX, :LAYOUT, :SMODE, :SCODE, '', 0, 0, '') WHERE KGROUP = '7100'"));
    for (int layout : {1, 2, 3})
        for (int tax : {0, 1, 2})
            for (const char* scode : {"", "01"}) {
                SCOPED_TRACE(testing::Message() << "layout " << layout << " tax " << tax << " branch '" << scode << "'");
                q.ParamByName(QStringLiteral("TAX")).SetAsInteger(tax);
                q.ParamByName(QStringLiteral("LAYOUT")).SetAsInteger(layout);
                q.ParamByName(QStringLiteral("SMODE")).SetAsInteger(*scode ? 1 : 0);
                q.ParamByName(QStringLiteral("SCODE")).SetAsString(QString::fromLatin1(scode));
                std::map<int, std::vector<Currency>> got;
                for (q.ExecQuery(); !q.Eof(); q.Next()) {
                    EXPECT_EQ(q.Fields(1).AsString().trimmed(), QString());
                    got[q.Fields(0).AsInteger()] = {q.Fields(2).AsCurrency(), q.Fields(3).AsCurrency(),
                                                    Currency::fromInt(q.Fields(4).AsInteger()), q.Fields(5).AsCurrency(),
                                                    Currency::fromInt(q.Fields(6).AsInteger())};
                }
                q.Close();
                ASSERT_EQ(got.size(), std::size(cases));
                int sub = 10;
                for (const auto& c : cases) {
                    SCOPED_TRACE(c.k);
                    const qint64 journal = tax == 0 ? c.withTax : tax == 1 ? c.withoutTax : 0;
                    EXPECT_EQ(got[++sub], (std::vector<Currency>{yen(500), yen(journal), yen(0), yen(55), yen(1)}));
                }
            }
    tr.Commit();
}

// A database error ends the run with the error; the caller's transaction
// stays as it was.
TEST_F(MonthlyFixture, DatabaseErrorStopsTheRunAndLeavesTheCallersTransaction)
{
    open(Layout{1, false});
    db->Exec(QStringLiteral("DROP PROCEDURE SP_YOSAN"));
    trDat->StartTransaction();
    EXPECT_THROW(pcTukiBalanceSheet_Calcu(bal, sort, QString(), QString(), 0, 0, 0, 0, 0), EIBError);
    EXPECT_TRUE(trDat->Active());
    EXPECT_FALSE(trSS->Active());
    trDat->Commit();

    // A tax kind the earlier years cannot be read with is refused.
    TCalcSisanhyoSettingRec s;
    s.ZeiKbn = 2;
    EXPECT_THROW(pcSettingTukiZandaka_Calcu(bal, sort, s), std::invalid_argument);
}

// The previous year's tax kind: ACCDEF1.KURIKOSI1 2 reads the past years
// including tax, 1 without.
TEST_F(MonthlyFixture, CarriedTaxKindOfThePreviousYear)
{
    open(Layout{1, false});
    pcTukiBalanceSheet_Calcu(bal, sort, QStringLiteral("01"), QStringLiteral("20"), 1, 3, 0, 0, 1);
    const Currency withTax = account(bal, "2110")->TZANDAKA[0];
    db->Exec(QStringLiteral("UPDATE ACCDEF1 SET KURIKOSI1=1 WHERE REC=1"));
    pcTukiBalanceSheet_Calcu(bal, sort, QStringLiteral("01"), QStringLiteral("20"), 0, 3, 0, 0, 1);
    const Currency withoutTax = account(bal, "2110")->TZANDAKA[0];
    // Payables of 01/20: 16 periods one unit lower each without tax.
    EXPECT_EQ(withTax - withoutTax, yen(16));
}

// Allocation mode of the settings record (balance type 6 with the common
// department allocated over a department group): the earlier years are the
// sum of the allocated department passes, each facility with departments
// and each department of the group once; nothing of the first pass over the
// whole group is left in the earlier-year slots.
TEST_F(MonthlyFixture, AllocationModeEarlierYearsAreTheSumOfTheDepartmentPasses)
{
    for (const Layout l : {Layout{1, false}, Layout{4, true}}) {
        SCOPED_TRACE(l.kaisino);
        open(l);
        pcTukiBalanceSheet_Calcu(bal, sort, QString(), QStringLiteral("BG"), 0, 6, 0, 1, 0);
        std::vector<std::vector<TBALANCE>> parts;
        for (const char* sc : {"01", "02"})
            for (const char* bc : {"10", "20"}) {
                parts.emplace_back(500);
                std::vector<TQSORT> s(500);
                pcTukiBalanceSheet_Calcu(parts.back(), s, QString::fromLatin1(sc), QString::fromLatin1(bc), 0, 3, 0, 1, 0);
            }
        const int32_t preStart = l.kaisino > 1 ? fnTukiIdxToKikanNo(l.kaisino - 1) - 1 : 0;
        int checked = 0;
        for (const char* k : {"1110", "1120", "2110", "4110", "6110", "6120"}) {
            SCOPED_TRACE(k);
            const TBALANCE* all = account(bal, k);
            ASSERT_TRUE(all);
            for (int y = 1; y <= 2; ++y) {
                Currency sum;
                for (const auto& p : parts)
                    if (const TBALANCE* a = account(p, k))
                        sum += a->KAISIZAN_A[y];
                EXPECT_EQ(all->KAISIZAN_A[y], sum) << "year " << y;
            }
            for (int32_t t = -32; t <= preStart; ++t) {
                Currency e, z;
                for (const auto& p : parts)
                    if (const TBALANCE* a = account(p, k)) {
                        e += a->EZANDAKA[t];
                        z += a->TZANDAKA[t];
                    }
                EXPECT_EQ(all->EZANDAKA[t], e) << "slot " << t;
                EXPECT_EQ(all->TZANDAKA[t], z) << "slot " << t;
                checked += e != Currency() ? 1 : 0;
            }
            // Sub-accounts of the deposits the same way.
            for (int32_t h = 0; h < all->HOJONUM; ++h) {
                const THOJOUTIWAKE& e = all->HOJOUTIWAKE.at(static_cast<size_t>(h));
                Currency open1, move;
                for (const auto& p : parts)
                    if (const TBALANCE* a = account(p, k))
                        for (int32_t i = 0; i < a->HOJONUM; ++i)
                            if (a->HOJOUTIWAKE.at(static_cast<size_t>(i)).HCODE == e.HCODE) {
                                open1 += a->HOJOUTIWAKE.at(static_cast<size_t>(i)).KAISIZAN_A[1];
                                move += a->HOJOUTIWAKE.at(static_cast<size_t>(i)).EZANDAKA[-15];
                            }
                EXPECT_EQ(e.KAISIZAN_A[1], open1) << e.HCODE.toStdString();
                EXPECT_EQ(e.EZANDAKA[-15], move) << e.HCODE.toStdString();
            }
        }
        EXPECT_GT(checked, 20);  // the fixture has earlier years to compare
        TearDown();
    }
}

// A past-year or budget record whose account has no row (an account the
// trial balance does not lay out: its master row is missing, or it is not
// in use) is skipped:
// every row, the summary rows and row 0 included, is as it was without the
// record, in the procedure mode and the settings-record mode alike.
TEST_F(MonthlyFixture, RecordsOfAnAccountWithoutRowChangeNothing)
{
    open(Layout{4, true});
    // An individual's books: no balancing profit is written over row 0.
    AccInf.DATATYPE = 2;
    const int types[] = {0, 2, 6};
    auto run = [&](int type) {
        std::vector<TBALANCE> b(500);
        std::vector<TQSORT> s(500);
        pcTukiBalanceSheet_Calcu(b, s, type == 2 ? QStringLiteral("01") : QString(), QString(), 0, type, 0, 0, 0);
        return byKey(b, 0);
    };
    // 9980 is in the master but not in use, so the trial balance gives it no
    // row: the settings-record mode lists it and must find no row for it.
    db->Insert(QStringLiteral("KAMOKUMST"), {{"KCODE", "9980"}, {"USERCODE", "9980"}, {"GROUPM1", "6100"},
                                             {"GROUPM2", "6130"}, {"KNAME", "雑費"}, {"DAC", 1}, {"BLDAC", 0},
                                             {"BPFLG", "P"}, {"USE", 0}, {"EXT1_KS", 5}, {"EXT1_A4", 5}, {"EXT1_A3", 5}});
    db->Insert(QStringLiteral("KAMOKU_SZ"), {{"SCODE", "01"}, {"BCODE", "10"}, {"KCODE", "9980"}, {"HCODE", " "}});
    std::map<int, std::map<QString, QString>> before;
    for (int type : types)
        before[type] = run(type);
    db->Insert(QStringLiteral("KAMOKU_SZ"), {{"SCODE", "01"}, {"BCODE", "10"}, {"KCODE", "9990"}, {"HCODE", " "}});
    for (const char* kc : {"9990", "9980"})
        for (int nendo : {0, 1, 2}) {
            nvtest::SqlParams kz{{"NENDO", nendo}, {"SCODE", "01"}, {"BCODE", "10"}, {"KCODE", kc},
                                 {"HCODE", " "}, {"KISHU", yen(70000)}};
            for (int p = 1; p <= 16; ++p) {
                kz.emplace_back(QStringLiteral("KOMIZAN_%1").arg(p), yen(1000 * p));
                kz.emplace_back(QStringLiteral("NUKIZAN_%1").arg(p), yen(900 * p));
            }
            db->Insert(QStringLiteral("KAKOZAN"), kz);
        }
    for (int m : {1, 2, 5})
        db->Insert(QStringLiteral("KAMOKU_MS"), {{"SCODE", "01"}, {"BCODE", "10"}, {"KCODE", "9990"}, {"HCODE", " "},
                                                 {"MNUM", m}, {"BYOSAN", yen(5000)}, {"BYOSAN2", yen(6000)},
                                                 {"BYOSAN3", yen(7000)}, {"RW_JISSEKI_KBN", 1},
                                                 {"RW_JISSEKI", yen(8000)}});
    for (int type : types) {
        SCOPED_TRACE(type);
        expectSame(before[type], run(type));
    }
}
