// Medical-corporation data: the trial balance over the medical procedures
// against the settings-record computation, the chart's lines and captions,
// and the monthly engine against the settings-record path, on a medical
// data set (the medical variant of the schema).

#include "balance/uAccSettingSisanhyo.h"
#include "balance/uAccSettingTukiZandaka.h"
#include "balance/uAccTlGokei.h"
#include "balance/uAccTlSisanhyou.h"
#include "balance/uAccTukiSisanhyou.h"

#include "balance/core/uAccBalance.h"
#include "common/uAccDbLink.h"
#include "common/uAccRecord.h"

#include "BreakdownChecks.h"
#include "MessageRecorder.h"
#include "TempDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using nvtest::DataSetVariant;
using nvtest::TempDatabase;

namespace {

Currency yen(qint64 v) { return Currency::fromInt(v); }

// A medical corporation with a hospital (01, category 8, departments 00, 10
// internal medicine, 20 surgery), a geriatric care facility (02, category 4,
// departments 00 and 10) and a home-visit nursing station (03, category 2);
// facility group SG = 01 + 02, department group BG = 10 + 20. Its chart:
// cash 1110 (line 1100/1), deposits 1120 with sub-accounts (1100/2),
// payables 2110 (2100/1), inpatient revenue 4110 (second classification
// 4120; 4100/1), salaries 5110 (5100/1), and 9301 (9300/1).
class Medical : public ::testing::Test {
protected:
    void SetUp() override
    {
        AccInf = TACCINF{};
        AccInf.DATATYPE = 3;
        AccInf.CODETYPE = 1;
        AccInf.ZaimuDataType = nvztTolvane;
        AccInf.KAISINO = 1;
        AccInf.SIME = 99;
        AccInf.KISHU = AccInf.KISHU_A[0] = TDateTime::encodeDate(2026, 4, 1);
        AccInf.zKISHU = AccInf.KISHU_A[1] = TDateTime::encodeDate(2025, 4, 1);
        AccInf.zzKISHU = AccInf.KISHU_A[2] = TDateTime::encodeDate(2024, 4, 1);
        pcKGroupTable_Init(true);
        db = std::make_unique<TempDatabase>(DataSetVariant::Medical);
        // The rows go in as one transaction (each insert joins it): a commit
        // per row would write every page through to the disk hundreds of times.
        db->Transaction().StartTransaction();
        fill(*db);
        db->Transaction().Commit();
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
        pcKGroupTable_Init(false);
    }

    static void fill(TempDatabase& d)
    {
        const char* const facilities[][3] = {{"01", "本院", "8"}, {"02", "介護老人保健施設", "4"}, {"03", "訪問看護ステーション", "2"}};
        for (const auto& f : facilities)
            d.Insert(QStringLiteral("SISETUMST"), {{"SCODE", f[0]}, {"SNAME", f[1]}, {"BUMEX", f[0][1] == '3' ? 0 : 1},
                                                   {"TL_JIGYOU", QString::fromLatin1(f[2]).toInt()}});
        for (const char* b : {"00", "10", "20"})
            d.Insert(QStringLiteral("BUMONMST"), {{"BCODE", b}});
        for (const auto& sb : {std::pair{"01", "00"}, {"01", "10"}, {"01", "20"}, {"02", "00"}, {"02", "10"}})
            d.Insert(QStringLiteral("SISETUBUM"), {{"SCODE", sb.first}, {"BCODE", sb.second}});
        d.Insert(QStringLiteral("SISETUGROUPLIST"), {{"GCODE", "SG"}, {"SCODE", "01"}});
        d.Insert(QStringLiteral("SISETUGROUPLIST"), {{"GCODE", "SG"}, {"SCODE", "02"}});
        d.Insert(QStringLiteral("GROUPLIST"), {{"GCODE", "BG"}, {"BCODE", "10"}});
        d.Insert(QStringLiteral("GROUPLIST"), {{"GCODE", "BG"}, {"BCODE", "20"}});
        // Summary lines: (row, code, caption, categories).
        struct Line {
            int row;
            const char* code;
            const char* name;
            int bits;
            int keskubun;
        };
        const Line lines[] = {
            {1, "1190", "現金預金計", 31, 0},       {11, "1900", "資産合計", 31, 0},
            {12, "2190", "流動負債合計", 31, 0},    {18, "3180", "出資金合計", 31, 0},
            {24, "3900", "負債純資産合計", 31, 0},  {26, "4180", "医業収益合計", 31, 0},
            {27, "4190", "医業外収益", 16, 2},      {30, "4480", "介護収益合計", 31, 0},
            {31, "4490", "その他収益", 1, 0},       {32, "5190", "臨時医業費用合計", 16, 0},
            {49, "9380", "医業利益", 31, 0},
        };
        for (const Line& l : lines)
            d.Insert(QStringLiteral("ACCTOTALNAME"), {{"KGROUP", l.code}, {"ARRAYNUM", l.row}, {"PLUSNAME", l.name},
                                                       {"MINUSNAME", l.name}, {"TL_JIGYOU", l.bits}, {"KESKUBUN", l.keskubun}});
        for (int rec = 1; rec <= 6; ++rec) {
            const char* g[] = {"1100", "1100", "2100", "4100", "5100", "9300"};
            for (const char* t : {"EXTERA4", "EXTERA3", "EXTERKS"})
                d.Insert(QString::fromLatin1(t), {{"REC", rec}, {"KGROUP", g[rec - 1]}, {"SUBREC", rec == 2 ? 2 : 1}, {"KNAME1", ""}});
        }
        struct Acc {
            const char *k, *g1, *r1, *name;
            int dac;
            const char* bp;
            int line;
        };
        const Acc accounts[] = {
            {"1110", "1110", "1110", "現金", 1, "B", 1},        {"1120", "1120", "1120", "預金", 1, "B", 2},
            {"2110", "2110", "2110", "買掛金", 3, "B", 3},      {"4110", "4110", "4120", "入院診療収益", 3, "P", 4},
            {"5110", "5110", "5110", "給与費", 1, "P", 5},      {"9301", "9301", "9301", "前期繰越", 3, "B", 6},
        };
        const char* const scopes[][2] = {{"01", "00"}, {"01", "10"}, {"01", "20"}, {"02", "10"}, {"03", "00"}};
        int ai = 0;
        for (const Acc& a : accounts) {
            ++ai;
            d.Insert(QStringLiteral("KAMOKUMST"),
                     {{"KCODE", a.k}, {"USERCODE", a.k}, {"GROUPM1", a.g1}, {"GROUPM2", a.g1}, {"GROUPR1", a.r1},
                      {"GROUPR2", a.r1}, {"GROUPM3", a.g1}, {"KNAME", a.name}, {"DAC", a.dac}, {"BPFLG", a.bp},
                      {"USE", 1}, {"EXT1_A4", a.line}, {"EXT1_A3", a.line}, {"EXT1_KS", a.line}});
            QStringList hcodes{QStringLiteral(" ")};
            d.Insert(QStringLiteral("HOJOMST"), {{"KCODE", a.k}, {"HCODE", " "}, {"HNAME", ""}});
            if (ai == 2) {
                hcodes << QStringLiteral("B1") << QStringLiteral("B2");
                d.Insert(QStringLiteral("HOJOMST"), {{"KCODE", a.k}, {"HCODE", "B1"}, {"HNAME", "地方銀行"}});
                d.Insert(QStringLiteral("HOJOMST"), {{"KCODE", a.k}, {"HCODE", "B2"}, {"HNAME", "信用金庫"}});
            }
            int si = 0;
            for (const auto& sb : scopes) {
                ++si;
                const double ratio = QString::fromLatin1(sb[1]) == u"10" ? (si == 4 ? 100 : 70)
                                     : QString::fromLatin1(sb[1]) == u"20" ? 30 : 0;
                int hi = 0;
                for (const QString& h : hcodes) {
                    ++hi;
                    const qint64 base = ai * 1000 + si * 100 + hi * 10;
                    nvtest::SqlParams sz{{"SCODE", sb[0]}, {"BCODE", sb[1]}, {"KCODE", a.k}, {"HCODE", h},
                                         {"KISHU_KOMI", yen(base)}, {"KISHU_NUKI", yen(base - 3)}};
                    for (int p = 1; p <= 16; ++p)
                        sz.emplace_back(QStringLiteral("HAIBUN%1").arg(p, 2, 10, QLatin1Char('0')), Currency::fromDouble(ratio));
                    d.Insert(QStringLiteral("KAMOKU_SZ"), sz);
                    for (int m : {1, 3, 6, 16}) {
                        const qint64 v = base / 10 + m;
                        nvtest::SqlParams ms{{"SCODE", sb[0]}, {"BCODE", sb[1]}, {"KCODE", a.k}, {"HCODE", h},
                                             {"MNUM", m}, {"KAR_NUK", yen(v)}, {"KAR_TAX", yen(m)},
                                             {"KAS_NUK", yen(v / 3)}, {"KAS_TAX", yen(1)}, {"KAR_IKKATSU", yen(1)}};
                        if (a.bp[0] == 'P' && m != 16) {
                            ms.emplace_back(QStringLiteral("BYOSAN"), yen(v * 2));
                            ms.emplace_back(QStringLiteral("BYOSAN2"), yen(v * 3));
                            ms.emplace_back(QStringLiteral("BYOSAN3"), yen(v * 4));
                        }
                        d.Insert(QStringLiteral("KAMOKU_MS"), ms);
                    }
                    for (int nendo = 1; nendo <= 2; ++nendo) {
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
    }

    static QString figures(const TBALANCE& b)
    {
        QStringList s{b.KAMOKU.KNAME, b.KAMOKU.BPFLG, QString::number(b.KAMOKU.DAC), b.KAISIZAN.toString()};
        for (int t = -32; t <= 16; ++t)
            s << b.TZANDAKA[t].toString() << b.EZANDAKA[t].toString() << b.KOUSEI[t].toString();
        s << b.TOUKI_KISHU.toString();
        for (int y = 0; y <= 2; ++y)
            s << b.KAISIZAN_A[y].toString();
        for (int t = 1; t <= 15; ++t)
            s << b.YOSAN[t].toString() << b.PROYOSAN[1][t].toString() << b.PROJISSEKI[t].toString();
        for (int32_t i = 0; i < b.HOJONUM; ++i) {
            const THOJOUTIWAKE& e = b.HOJOUTIWAKE.at(static_cast<size_t>(i));
            s << e.HCODE << e.KAISIZAN.toString() << e.TZANDAKA[16].toString() << e.TZANDAKA[-16].toString()
              << e.YOSAN[1].toString();
        }
        return s.join(u' ');
    }
    // Account rows keyed by account (plain) or line, layout rows by number.
    static std::map<QString, QString> byKey(const std::vector<TBALANCE>& bal, int paper)
    {
        std::map<QString, QString> out;
        for (size_t r = 0; r < bal.size(); ++r) {
            const TBALANCE& b = bal[r];
            if (r >= 61 && b.KAMOKU.KCODE.isEmpty())
                continue;
            const QString key = r < 61 ? QStringLiteral("row%1").arg(r)
                                       : b.KAMOKU.GROUPM2 + u'/' + QString::number(paper == 0 ? 0 : b.WSUBREC) + u'/'
                                             + b.KAMOKU.KCODE;
            out[key] = figures(b);
        }
        return out;
    }

    std::unique_ptr<TempDatabase> db;
    std::unique_ptr<TIBTransaction> trDat, trSS;
    std::unique_ptr<TAccDbLinkScope> scope;
    std::vector<TBALANCE> bal = std::vector<TBALANCE>(700);
    std::vector<TQSORT> sort = std::vector<TQSORT>(700);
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

struct Scope {
    int type;
    const char *scode, *bcode;
    int haifu, jigyou;
    // The same scope as a settings record.
    const char* sScode;
    int sgroup;
    const char* sBcode;
    int bgroup;
};
const Scope scopes[] = {
    {0, "", "", 0, 0, "", 1, "", 1},           // whole corporation
    {0, "", "10", 0, 0, "", 1, "10", 1},       // one department everywhere
    {1, "", "", 0, 8, "", 0, "", 1},           // hospitals
    {1, "", "10", 0, 4, "", 0, "10", 1},       // one department of the geriatric facilities
    {2, "02", "", 0, 0, "02", 1, "", 1},       // one facility
    {3, "01", "20", 1, 0, "01", 1, "20", 1},   // department of a facility, "00" allocated
    {5, "SG", "", 0, 0, "SG", 0, "", 1},       // facility group
};

// The settings record of a scope.
TCalcSisanhyoSettingRec settingOf(const Scope& sc, int zei, int paper, int type)
{
    TCalcSisanhyoSettingRec r;
    r.SCODE = QString::fromLatin1(sc.sScode);
    r.SGROUP = sc.sgroup;
    r.BCODE = QString::fromLatin1(sc.sBcode);
    r.BGROUP = sc.bgroup;
    r.BalanceType = type;
    r.ZeiKbn = zei;
    r.BumonHaifu = sc.haifu;
    r.LayoutKbn = paper;
    r.YousikiKbn = 2;
    r.ZenkiZeiAtukai = -1;
    r.JigyoKbn = sc.jigyou;
    return r;
}

bool served(const Scope& sc, int paper)
{
    // The line layouts have no procedure of the whole corporation or of a
    // facility group; A3 none of a department.
    if (paper != 0 && (sc.type == 0 || sc.type == 5))
        return false;
    return !(paper == 2 && sc.type == 3);
}

} // namespace

TEST_F(Medical, TrialBalanceProceduresAgreeWithTheSettingsRecord)
{
    for (const Scope& sc : scopes)
        for (int paper : {0, 1, 2})
            for (int zei : {0, 1}) {
                if (!served(sc, paper))
                    continue;
                SCOPED_TRACE(testing::Message() << "type " << sc.type << " " << sc.scode << "/" << sc.bcode << " jigyou "
                                                << sc.jigyou << " paper " << paper << " tax " << zei);
                pcTlSisanhyo_Read(bal, sort, QString::fromLatin1(sc.scode), QString::fromLatin1(sc.bcode), zei, sc.type,
                                  paper, 2, sc.haifu, sc.jigyou);
                EXPECT_FALSE(trSS->Active());
                std::vector<TBALANCE> b2(700);
                std::vector<TQSORT> s2(700);
                pcBalanceArray_Clear(b2, s2);
                // A facility's trial balance takes the facility's category (02: 4)
                // for its lines and group codes.
                TCalcSisanhyoSettingRec r = settingOf(sc, zei, paper, sc.type);
                if (sc.type == 2)
                    r.JigyoKbn = 4;
                const int32_t last = fnSettingSisanhyo_Calcu(b2, s2, r);
                auto viaProcedures = byKey(bal, paper);
                auto viaSettings = byKey(b2, paper);
                // Compare the account rows (the layout rows come from ACCTOTALNAME in one path only).
                for (auto* m : {&viaProcedures, &viaSettings})
                    for (auto it = m->begin(); it != m->end();)
                        it = it->first.startsWith(u"row") ? m->erase(it) : std::next(it);
                expectSame(viaProcedures, viaSettings);
                EXPECT_GT(last, 60);
            }
}

TEST_F(Medical, ChartLinesOfACategoryAndTheLegalFormsCaptions)
{
    pcTlSisanhyo_Read(bal, sort, QString(), QString(), 0, 0, 0, 2, 0, 0);
    // The whole corporation's wording; line 4180 keeps its own.
    EXPECT_EQ(bal[26].KAMOKU.KNAME, QStringLiteral("医業収益合計"));
    EXPECT_EQ(bal[30].KAMOKU.KNAME, QStringLiteral("その他事業収益合計"));
    EXPECT_EQ(bal[32].KAMOKU.KNAME, QStringLiteral("特別事業費用合計"));
    EXPECT_EQ(bal[49].KAMOKU.KNAME, QStringLiteral("事業利益"));
    EXPECT_EQ(bal[24].KAMOKU.KNAME, QStringLiteral("負債純資産の部合計"));
    // Without a fund and not a foundation: "出資金合計".
    EXPECT_EQ(bal[18].KAMOKU.KNAME, QStringLiteral("出資金合計"));
    EXPECT_EQ(bal[18].KAMOKU.GROUPM1, QStringLiteral("3460"));
    EXPECT_EQ(bal[32].KAMOKU.GROUPM1, QStringLiteral("4800"));
    // Keys: entry 1 hidden by form 2; of the category subtotals, hospital
    // (26) and home-visit nursing (30) have facilities, "other" (31) none and
    // is hidden; two kinds shown keep the total line 32. A line of form 2
    // (27) is listed.
    auto keyOf = [&](int row) {
        for (const TQSORT& s : sort)
            if (s.Rec == row)
                return s.Key;
        return QString();
    };
    EXPECT_EQ(keyOf(1), QSortEmptyKey);
    EXPECT_EQ(keyOf(31), QSortEmptyKey);
    EXPECT_EQ(keyOf(30), QStringLiteral("4480"));
    EXPECT_EQ(keyOf(32), QStringLiteral("5190"));
    EXPECT_EQ(keyOf(27), QStringLiteral("4190"));
    // A category's reading keeps the data set's wording; a fund renames.
    db->Exec(QStringLiteral("UPDATE OR INSERT INTO MSD_HOUKOKU (MDGROUP, MDCODE, MDTYPE, MDTEXT1) VALUES "
                            "('法人概要', '基金', '文字', '有') MATCHING (MDGROUP, MDCODE)"));
    pcTlSisanhyo_Read(bal, sort, QStringLiteral("01"), QString(), 0, 2, 1, 1, 0, 0);
    EXPECT_EQ(bal[32].KAMOKU.KNAME, QString());  // a line of category 16 only
    EXPECT_EQ(bal[26].KAMOKU.KNAME, QStringLiteral("医業収益合計"));
    EXPECT_EQ(bal[18].KAMOKU.KNAME, QStringLiteral("基金合計"));
}

TEST_F(Medical, MonthlyProceduresAgreeWithTheSettingsRecord)
{
    for (const Scope& sc : scopes)
        for (int paper : {0, 1}) {
            if (!served(sc, paper))
                continue;
            SCOPED_TRACE(testing::Message() << "type " << sc.type << " " << sc.scode << "/" << sc.bcode << " jigyou "
                                            << sc.jigyou << " paper " << paper);
            pcTlTukiBalanceSheet_Calcu(bal, sort, QString::fromLatin1(sc.scode), QString::fromLatin1(sc.bcode), 0,
                                       sc.type, paper, sc.haifu, sc.jigyou, 2, 0);
            std::vector<TBALANCE> b2(700);
            std::vector<TQSORT> s2(700);
            pcTlSisanhyo_Read(b2, s2, QString::fromLatin1(sc.scode), QString::fromLatin1(sc.bcode), 0, sc.type, paper, 2,
                              sc.haifu, sc.jigyou);
            pcTukiZandaka_Reset(b2);
            pcSettingTukiZandaka_Calcu(b2, s2, settingOf(sc, 0, paper, sc.type));
            for (int32_t t = -32; t <= 16; ++t)
                pcTlTukiGokei_Calcu(b2, t, sc.jigyou);
            pcTlGokei_Siki(b2, [](TBALANCE& b) -> Currency& { return b.TOUKI_KISHU; }, 1, 9);
            for (int y = 0; y <= 2; ++y)
                pcTlGokei_Siki(b2, [y](TBALANCE& b) -> Currency& { return b.KAISIZAN_A[y]; }, 1, 9);
            for (int32_t t = 1; t <= 15; ++t)
                pcTlTukiYosanGokei_Calcu(b2, t);
            auto viaProcedures = byKey(bal, paper);
            auto viaSettings = byKey(b2, paper);
            // Account 9301 counts its opening as the first slot's movement on
            // the procedure path only; compared by hand below.
            for (auto* m : {&viaProcedures, &viaSettings})
                for (auto it = m->begin(); it != m->end();)
                    it = it->first.contains(u"9301") || it->first.startsWith(u"row") ? m->erase(it) : std::next(it);
            expectSame(viaProcedures, viaSettings);
        }
}

// Account 9301: its previous-year opening counts as the movement of the
// first slot; the previous year's tax treatment is read as stored.
TEST_F(Medical, Account9301AndThePreviousYearsTreatment)
{
    pcTlTukiBalanceSheet_Calcu(bal, sort, QStringLiteral("02"), QString(), 0, 2, 0, 0, 0, 2, 0);
    const TBALANCE* a9301 = nullptr;
    const TBALANCE* cash = nullptr;
    for (size_t r = 61; r < bal.size(); ++r) {
        if (bal[r].KAMOKU.KCODE == u"9301")
            a9301 = &bal[r];
        if (bal[r].KAMOKU.KCODE == u"1110")
            cash = &bal[r];
    }
    ASSERT_TRUE(a9301 && cash);
    // Facility 02 / department 10 is the fourth scope: 9301 previous year
    // opening 6000 + 400 + 10 + 1 = 6411, period 1 +(64 - 1) = 63.
    EXPECT_EQ(a9301->TZANDAKA[-15], yen(6411 + 63));
    EXPECT_EQ(a9301->EZANDAKA[-15], yen(6411 + 63));
    // Cash: opening 1411, period 1 +13: movement 13 only.
    EXPECT_EQ(cash->EZANDAKA[-15], yen(13));
    EXPECT_EQ(cash->TZANDAKA[-15], yen(1424));

    db->Exec(QStringLiteral("UPDATE ACCDEF1 SET KURIKOSI1=2 WHERE REC=1"));
    std::vector<TBALANCE> b2(700);
    std::vector<TQSORT> s2(700);
    pcTlTukiBalanceSheet_Calcu(b2, s2, QStringLiteral("02"), QString(), 1, 2, 0, 0, 0, 2, 1);
    for (size_t r = 61; r < b2.size(); ++r) {
        if (b2[r].KAMOKU.KCODE == u"1110") {
            EXPECT_EQ(b2[r].EZANDAKA[-15], yen(13));  // treatment 2 reads the amounts with tax
        }
    }
}

namespace {

// Scopes of the facility comparison: the whole corporation, one department
// over every facility, a category, a facility and a facility group, each with
// the settings record of the same scope.
const Scope comparisonScopes[] = {
    {0, "", "", 0, 0, "", 1, "", 1},
    {0, "", "10", 0, 0, "", 1, "10", 1},
    {1, "", "", 0, 8, "", 0, "", 1},
    {2, "02", "", 0, 0, "02", 1, "", 1},
    {5, "SG", "", 0, 0, "SG", 0, "", 1},
};

// Revenue 4110 moves onto the salaries' statements line 5100/1 as a
// credit-side account (DAC 2, line side BLDAC 4) among a debit-side one.
void mixLine(TempDatabase& d)
{
    d.Exec(QStringLiteral("UPDATE KAMOKUMST SET EXT1_KS=5, DAC=2, BLDAC=4, USERCODE='5111' WHERE KCODE='4110'"));
}

const TBALANCE* lineRow(const std::vector<TBALANCE>& bal, const char* kgroup, int subrec)
{
    for (size_t r = 61; r < bal.size(); ++r)
        if (bal[r].KAMOKU.GROUPM2 == QLatin1String(kgroup) && bal[r].WSUBREC == subrec && !bal[r].KAMOKU.KCODE.isEmpty())
            return &bal[r];
    return nullptr;
}

} // namespace

// The facility comparison (and its statements, which also total the summary
// lines of every slot) over the comparison procedures against the
// settings-record computation of the same scope, including a line that
// holds accounts of both sides.
TEST_F(Medical, FacilityComparisonAgreesWithTheSettingsRecord)
{
    mixLine(*db);
    for (const Scope& sc : comparisonScopes)
        for (int paper : {3, 4})
            for (int zei : {0, 1}) {
                // The comparison statements of the whole corporation read every
                // department whatever BCODE says (checked below).
                if (paper == 4 && sc.type == 0 && *sc.bcode)
                    continue;
                SCOPED_TRACE(testing::Message() << "type " << sc.type << " " << sc.scode << "/" << sc.bcode << " jigyou "
                                                << sc.jigyou << " paper " << paper << " tax " << zei);
                pcTlSisanhyo_Read(bal, sort, QString::fromLatin1(sc.scode), QString::fromLatin1(sc.bcode), zei, sc.type,
                                  paper, 1, 0, sc.jigyou);
                EXPECT_FALSE(trSS->Active());
                std::vector<TBALANCE> b2(700);
                std::vector<TQSORT> s2(700);
                pcBalanceArray_Clear(b2, s2);
                trSS->StartTransaction();
                pcTlSisanhyoGokei_Read(b2, s2, 0, 2, false);
                trSS->Commit();
                const int32_t last = fnSettingSisanhyo_Calcu(b2, s2, settingOf(sc, zei, paper, sc.type));
                if (paper == 4)
                    for (int32_t slot = 0; slot <= 16; ++slot)
                        pcTlTukiGokei_Calcu(b2, slot, sc.jigyou);
                EXPECT_GT(last, 60);
                expectSame(byKey(bal, paper), byKey(b2, paper));
            }

    // By hand, the whole corporation with tax: line 5100/1 holds salaries
    // 5110 (debit side) and revenue 4110 (credit side, entered negated and
    // giving the line its side 4). Openings over the five scopes: 5110
    // 5*5000 + 100*(1+..+5) + 5*10 = 26,550, 4110 21,550: 5,000. Period 1
    // debits (v + tax 1 each): 5110 2,655 + 10, 4110 2,155 + 10 = 4,830;
    // credits (v / 3 + tax 1): 5110 885 + 5, 4110 718 + 5 = 1,613.
    pcTlSisanhyo_Read(bal, sort, QString(), QString(), 0, 0, 3, 1, 0, 0);
    const TBALANCE* line = lineRow(bal, "5100", 1);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->KAMOKU.KCODE, QStringLiteral("-"));
    EXPECT_EQ(line->KAMOKU.DAC, 4);
    EXPECT_EQ(line->KAISIZAN, yen(5000));
    EXPECT_EQ(line->KARSUM[1], yen(4830));
    EXPECT_EQ(line->KASSUM[1], yen(1613));
    EXPECT_EQ(line->EZANDAKA[1], yen(4830 - 1613));
    // Only the comparison statements total the summary lines: cash and
    // deposits (lines 1100/1, 1100/2) in row 1.
    EXPECT_EQ(bal[1].TZANDAKA[0], Currency());
    const TBALANCE* cash = lineRow(bal, "1100", 1);
    const TBALANCE* deposits = lineRow(bal, "1100", 2);
    ASSERT_TRUE(cash && deposits);
    pcTlSisanhyo_Read(bal, sort, QString(), QString(), 0, 0, 4, 1, 0, 0);
    EXPECT_EQ(bal[1].TZANDAKA[0], cash->KAISIZAN + deposits->KAISIZAN);
    EXPECT_NE(bal[1].TZANDAKA[0], Currency());
    // The statements of a department read the whole corporation.
    const auto whole = byKey(bal, 4);
    pcTlSisanhyo_Read(bal, sort, QString(), QStringLiteral("10"), 0, 0, 4, 1, 0, 0);
    expectSame(byKey(bal, 4), whole);
}

// The monthly view on the facility-comparison lines: earlier years and
// budgets over the procedures against the settings-record path.
TEST_F(Medical, MonthlyFacilityComparisonAgreesWithTheSettingsRecord)
{
    mixLine(*db);
    for (const Scope& sc : comparisonScopes)
        for (int paper : {3, 4}) {
            // The comparison statements' trial balance of a department is the
            // whole corporation's while its earlier years are the department's.
            if (paper == 4 && sc.type == 0 && *sc.bcode)
                continue;
            SCOPED_TRACE(testing::Message() << "type " << sc.type << " " << sc.scode << "/" << sc.bcode << " jigyou "
                                            << sc.jigyou << " paper " << paper);
            pcTlTukiBalanceSheet_Calcu(bal, sort, QString::fromLatin1(sc.scode), QString::fromLatin1(sc.bcode), 0,
                                       sc.type, paper, 0, sc.jigyou, 1, 0);
            std::vector<TBALANCE> b2(700);
            std::vector<TQSORT> s2(700);
            pcTlSisanhyo_Read(b2, s2, QString::fromLatin1(sc.scode), QString::fromLatin1(sc.bcode), 0, sc.type, paper, 1, 0,
                              sc.jigyou);
            pcTukiZandaka_Reset(b2);
            pcSettingTukiZandaka_Calcu(b2, s2, settingOf(sc, 0, paper, sc.type));
            for (int32_t t = -32; t <= 16; ++t)
                pcTlTukiGokei_Calcu(b2, t, sc.jigyou);
            pcTlGokei_Siki(b2, [](TBALANCE& b) -> Currency& { return b.TOUKI_KISHU; }, 1, 9);
            for (int y = 0; y <= 2; ++y)
                pcTlGokei_Siki(b2, [y](TBALANCE& b) -> Currency& { return b.KAISIZAN_A[y]; }, 1, 9);
            for (int32_t t = 1; t <= 15; ++t)
                pcTlTukiYosanGokei_Calcu(b2, t);
            auto viaProcedures = byKey(bal, paper);
            auto viaSettings = byKey(b2, paper);
            // Account 9301 is compared by hand in Account9301AndThePreviousYearsTreatment.
            for (auto* m : {&viaProcedures, &viaSettings})
                for (auto it = m->begin(); it != m->end();)
                    it = it->first.contains(u"9301") || it->first.startsWith(u"row") ? m->erase(it) : std::next(it);
            expectSame(viaProcedures, viaSettings);
        }
    // By hand: the mixed line's previous year (whole corporation): openings
    // 5110 5*5000 + 100*(1+..+5) + 5*(10+1) = 26,555 less 4110 (negated)
    // 21,555, so the line opens the previous year at 5,000.
    pcTlTukiBalanceSheet_Calcu(bal, sort, QString(), QString(), 0, 0, 3, 0, 0, 1, 0);
    const TBALANCE* line = lineRow(bal, "5100", 1);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->KAISIZAN_A[1], yen(5000));
}

// The layout keys the reading sets after the rows: the total line of the
// business kinds (32) only when two or more kinds are shown, and entry 17
// only on paper kinds 1 and 2.
TEST_F(Medical, TotalLineOfTheKindsAndEntry17FollowTheScopeAndThePaper)
{
    // A facility group of the home-visit nursing station alone (one kind),
    // one of it with the hospital (two kinds), and a summary line on entry 17.
    db->Insert(QStringLiteral("SISETUGROUPLIST"), {{"GCODE", "S3"}, {"SCODE", "03"}});
    db->Insert(QStringLiteral("SISETUGROUPLIST"), {{"GCODE", "S13"}, {"SCODE", "01"}});
    db->Insert(QStringLiteral("SISETUGROUPLIST"), {{"GCODE", "S13"}, {"SCODE", "03"}});
    db->Insert(QStringLiteral("ACCTOTALNAME"), {{"KGROUP", "3170"}, {"ARRAYNUM", 17}, {"PLUSNAME", "基金合計"},
                                                {"MINUSNAME", "基金合計"}, {"TL_JIGYOU", 31}, {"KESKUBUN", 0}});
    auto keyOf = [&](int row) {
        for (const TQSORT& s : sort)
            if (s.Rec == row)
                return s.Key;
        return QString();
    };
    struct Case {
        int type;
        const char* scode;
        int paper;
        bool line32, entry17;
    };
    const Case cases[] = {
        {0, "", 0, true, false},     // the whole corporation: three kinds
        {5, "S13", 0, true, false},  // hospital and home-visit nursing
        {5, "S3", 0, false, false},  // one kind: no total line of the kinds
        {5, "SG", 0, false, false},  // the geriatric kind has no line on this chart: one kind shown
        {0, "", 4, true, false},     // the monthly layout of the whole corporation
        {2, "01", 1, false, true},   // a facility on paper kind 1
        {2, "02", 2, false, true},   // ... and 2
        {2, "02", 3, true, false},   // paper kind 3 lists the kinds of the whole corporation
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " " << c.scode << " paper " << c.paper);
        pcTlSisanhyo_Read(bal, sort, QString::fromLatin1(c.scode), QString(), 0, c.type, c.paper, 2, 0, 0);
        EXPECT_EQ(keyOf(32) != QSortEmptyKey, c.line32) << keyOf(32).toStdString();
        EXPECT_EQ(keyOf(17) != QSortEmptyKey, c.entry17) << keyOf(17).toStdString();
    }
}

// Which accounts the line procedures take: the statements lines (facility
// comparison) take an account in use by its period amounts alone, when it
// has amounts in the scope, and leave out one that is not in use; the A4
// lines take the accounts with an opening row in the scope.
TEST_F(Medical, StatementsLinesTakeAnAccountByItsPeriodAmountsInTheScope)
{
    for (const char* t : {"EXTERA4", "EXTERKS"})
        db->Insert(QString::fromLatin1(t), {{"REC", 7}, {"KGROUP", "5200"}, {"SUBREC", 1}, {"KNAME1", ""}});
    // 5120: never marked in use, no opening row, a period-1 debit in
    // facility 02 only. 5130: not in use, a zero opening row, no amounts.
    for (const char* k : {"5120", "5130"}) {
        db->Insert(QStringLiteral("KAMOKUMST"),
                   {{"KCODE", k}, {"USERCODE", k}, {"GROUPM1", "5120"}, {"GROUPM2", "5120"}, {"GROUPR1", "5120"},
                    {"GROUPR2", "5120"}, {"GROUPM3", "5120"}, {"KNAME", "雑費"}, {"DAC", 1}, {"BPFLG", "P"},
                    {"USE", 0}, {"EXT1_A4", 7}, {"EXT1_A3", 0}, {"EXT1_KS", 7}});
        db->Insert(QStringLiteral("HOJOMST"), {{"KCODE", k}, {"HCODE", " "}, {"HNAME", ""}});
    }
    db->Insert(QStringLiteral("KAMOKU_MS"), {{"SCODE", "02"}, {"BCODE", "10"}, {"KCODE", "5120"}, {"HCODE", " "},
                                             {"MNUM", 1}, {"KAR_NUK", yen(700)}, {"KAR_TAX", yen(70)}});
    db->Insert(QStringLiteral("KAMOKU_SZ"), {{"SCODE", "01"}, {"BCODE", "10"}, {"KCODE", "5130"}, {"HCODE", " "}});

    const auto line = [&](const QString& call) {
        return db->ScalarText(QStringLiteral("SELECT LIST(TRIM(KCODE) || '=' || CAST(KAR01 AS INTEGER), ',') FROM ")
                              + call + QStringLiteral(" WHERE GROUPM1 = '5200'"));
    };
    struct Case {
        const char* call;
        const char* expected;
    };
    const Case cases[] = {
        {"SP_SISETUHIKAKU_SISANHYO('', '', 0, 0, 0)", "5120=770"},   // whole corporation, with tax
        {"SP_SISETUHIKAKU_SISANHYO('', '', 1, 0, 0)", "5120=700"},   // without tax
        {"SP_SISETUHIKAKU_SISANHYO('02', '', 0, 0, 0)", "5120=770"}, // the facility with the amounts
        {"SP_SISETUHIKAKU_SISANHYO('', '', 0, 4, 0)", "5120=770"},   // its category
        {"SP_SISETUHIKAKU_SISANHYO('01', '', 0, 0, 0)", ""},         // a facility without them
        {"SP_SISANHYO_BUMONGOKEI_KS(0, '20')", ""},                  // a department without them
        {"SP_SISANHYO_A4('', 0, 0)", "5130=0"},                      // A4: the opening row counts
    };
    for (const Case& c : cases)
        EXPECT_EQ(line(QString::fromLatin1(c.call)), QString::fromUtf8(c.expected)) << c.call;
}

// Amounts kept without a sub-account whose figures add up to zero (opening
// -300, debit 100, credit 200) are still figures: the medical procedure keeps
// their entry as the settings record does, so the breakdown adds up to the
// account.
TEST_F(Medical, SubAccountEntryWhoseFiguresAddUpToZeroIsKept)
{
    db->Insert(QStringLiteral("KAMOKUMST"), {{"KCODE", "1130"}, {"USERCODE", "1130"}, {"GROUPM1", "1130"},
                                             {"GROUPM2", "1130"}, {"GROUPR1", "1130"}, {"GROUPR2", "1130"},
                                             {"GROUPM3", "1130"}, {"KNAME", "当座預金"}, {"DAC", 1}, {"BPFLG", "B"},
                                             {"USE", 1}});
    db->Insert(QStringLiteral("HOJOMST"), {{"KCODE", "1130"}, {"HCODE", " "}, {"HNAME", ""}});
    db->Insert(QStringLiteral("HOJOMST"), {{"KCODE", "1130"}, {"HCODE", "H1"}, {"HNAME", "Ａ銀行"}});
    for (const auto& [h, open] : {std::pair{" ", -300}, {"H1", 500}})
        db->Insert(QStringLiteral("KAMOKU_SZ"), {{"SCODE", "01"}, {"BCODE", "00"}, {"KCODE", "1130"}, {"HCODE", h},
                                                 {"KISHU_KOMI", yen(open)}, {"KISHU_NUKI", yen(open)}});
    db->Insert(QStringLiteral("KAMOKU_MS"), {{"SCODE", "01"}, {"BCODE", "00"}, {"KCODE", "1130"}, {"HCODE", " "},
                                             {"MNUM", 1}, {"KAR_NUK", yen(100)}, {"KAS_NUK", yen(200)}});
    db->Insert(QStringLiteral("KAMOKU_MS"), {{"SCODE", "01"}, {"BCODE", "00"}, {"KCODE", "1130"}, {"HCODE", "H1"},
                                             {"MNUM", 5}, {"KAR_NUK", yen(40)}});

    for (const int32_t type : {0, 6}) {
        SCOPED_TRACE(type == 0 ? "procedure" : "settings record");
        pcTlSisanhyo_Read(bal, sort, QString(), QString(), 0, type, 0, 2, 0, 0);
        const auto acc = std::find_if(bal.begin() + 61, bal.end(),
                                      [](const TBALANCE& b) { return b.KAMOKU.KCODE == u"1130"; });
        ASSERT_NE(acc, bal.end());
        breakdown::expectZeroSumBlankEntryKept(*acc);
    }
}
