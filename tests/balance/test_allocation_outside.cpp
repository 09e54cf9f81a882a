// Allocating the common department "00" moves only its amounts: what a data
// set keeps outside any department (the blank department, a branch that keeps
// no departments) stays as it is whenever the record admits it. Checked on
// the trial balance by settings record, the trial-balance engine's and the
// monthly engine's settings-record mode, on a data set without branches and
// on one with two branches that keep departments at different ratios and
// one that keeps none but still holds department rows, the latter also as
// medical-corporation data with its own engines. A data set that keeps
// departments without managing them by allocation and starts its
// bookkeeping with the year allocates nothing of this year on any road,
// while its earlier years allocate on every road all the same. The
// figures are sums the test takes itself over the journal rows (SIWAKE), the
// opening rows (KAMOKU_SZ), the earlier year (KAKOZAN) and the budgets, with
// the stored ratios applied to "00" where the record allocates; and the
// trial balance must balance.

#include "balance/uAccSettingSisanhyo.h"
#include "balance/uAccSettingTukiZandaka.h"
#include "balance/uAccSisanhyou.h"
#include "balance/uAccTlSisanhyou.h"
#include "balance/uAccTukiSisanhyou.h"

#include "balance/core/uAccBalance.h"
#include "common/uAccDbLink.h"
#include "common/uAccRecord.h"

#include "TempDatabase.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>
#include <string>
#include <map>
#include <tuple>

using nvtest::DataSetVariant;
using nvtest::TempDatabase;
using platform::DbKind;

namespace {

Currency yen(qint64 v) { return Currency::fromInt(v); }
// An amount as text, so that a failure shows the figures.
std::string text(Currency c) { return c.toString().toStdString(); }

const QStringList Departments{QString(), QStringLiteral("00"), QStringLiteral("01"), QStringLiteral("02")};
const char* const Accounts[] = {"1110", "3110", "4110", "6110"};

// Share (percent) of branch s's "00" amounts each department takes there;
// "00" keeps its own share. Branch "03" keeps its common department whole.
// Branch "02" keeps no departments: the ratios its department rows still
// carry allocate nothing.
int ratioOf(const QString& s, const QString& b)
{
    if (s == u"03")
        return b == u"00" ? 100 : 0;
    if (s == u"02")
        return b == u"00" ? 10 : b == u"01" ? 40 : b == u"02" ? 50 : 0;
    return b == u"00" ? 20 : b == u"01" ? 30 : b == u"02" ? 50 : 0;
}
bool debitSide(const QString& k) { return k == u"1110" || k == u"6110"; }

enum class Shape { NoBranches, Branches, MedicalBranches };

// Cash 1110 and capital 3110 (opening balances), sales 4110 and expenses
// 6110. Sales and expenses are booked per department against cash kept
// outside departments; some sales carry no department at all. Without
// branches every department sits under the blank facility; with branches
// under "01" and "03" (each at its own ratios), while branch "02" keeps no
// departments yet holds rows of every department (with ratios of their own),
// which count as booked. Group G01 holds "01", G02 "00" and "01".
class AllocationOutside : public ::testing::Test {
protected:
    void open(Shape shape)
    {
        const bool branches = shape != Shape::NoBranches;
        m_branches = branches;
        m_medical = shape == Shape::MedicalBranches;
        m_root = std::make_unique<QTemporaryDir>();
        SystemDef.ROOT = m_root->path();
        SystemDef.KingakuPlus = 0;
        SystemDef.KessansyoTegataSosai = 0;
        AccInf = TACCINF{};
        AccInf.DATATYPE = m_medical ? 3 : 2;
        AccInf.ZaimuDataType = m_medical ? nvztTolvane : nvztBasic;
        AccInf.CODETYPE = 1;
        AccInf.KAISINO = 1;
        AccInf.BUMON_KANRI = 2;  // departments by allocation
        AccInf.SITEN_KANRI = branches ? 1 : 0;
        AccInf.SIME = 99;
        AccInf.KISHU = AccInf.KISHU_A[0] = TDateTime::encodeDate(2026, 4, 1);
        AccInf.zKISHU = AccInf.KISHU_A[1] = TDateTime::encodeDate(2025, 4, 1);
        AccInf.zzKISHU = AccInf.KISHU_A[2] = TDateTime::encodeDate(2024, 4, 1);
        pcKGroupTable_Init(m_medical);

        db = m_medical ? std::make_unique<TempDatabase>(DataSetVariant::Medical) : std::make_unique<TempDatabase>(DbKind::DataSet);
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
        readModel();
    }
    void close()
    {
        scope.reset();
        trSS.reset();
        trDat.reset();
        db.reset();
        m_rows.clear();
        AccInf = TACCINF{};
        pcKGroupTable_Init(false);
    }
    void TearDown() override { close(); }

    // The data set's department management, as the procedures read it
    // (ACCDEF1) and the program holds it (AccInf).
    void keepDepartments(int bumon)
    {
        db->Exec(QStringLiteral("UPDATE ACCDEF1 SET BUMON=:B WHERE REC=1"), {{"B", bumon}});
        AccInf.BUMON_KANRI = bumon;
    }

    // The facilities that keep departments, and (with branches) the one that
    // keeps none.
    QStringList deptFacilities() const
    {
        return m_branches ? QStringList{QStringLiteral("01"), QStringLiteral("03")} : QStringList{QString()};
    }
    QStringList facilities() const
    {
        return m_branches ? QStringList{QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03")}
                          : QStringList{QString()};
    }
    // The departments that hold rows in facility s: every one, also in the
    // branch that keeps no departments (as one that gave them up leaves them).
    QStringList departmentsOf(const QString&) const
    {
        return Departments;
    }

    static void entry(TempDatabase& d, const QString& s, int mnum, const char* debit, const QString& lb,
                      const char* credit, const QString& rb, qint64 amount)
    {
        d.Exec(QStringLiteral("EXECUTE PROCEDURE SP_SIWAKE_INS (:HIZUKE, :MNUM, 0, 0, 0, 0, 0, :SCODE,"
                              " '', :LK, ' ', :LB, '', '', '', 0, 0, 0, :V, 0, 0, 0,"
                              " '', :RK, ' ', :RB, '', '', '', 0, 0, 0, :V, 0, 0, 0,"
                              " :V, 0, 0, 1, 0, 0, 0, '', 0, '',"
                              " 0, 0, 0, 0, 0, NULL, '', '', '', 0, 0, 0, 0, 0, 0)"),
               {{"HIZUKE", TDateTime::encodeDate(2026, 4 + mnum - 1, 10)},
                {"MNUM", mnum},
                {"SCODE", s},
                {"LB", lb},
                {"RB", rb},
                {"LK", debit},
                {"RK", credit},
                {"V", yen(amount)}});
    }

    void fill(TempDatabase& d)
    {
        d.Exec(QStringLiteral("UPDATE ACCDEF1 SET SITEN=:S, BUMON=2, KAISINO=1 WHERE REC=1"), {{"S", m_branches ? 1 : 0}});
        d.Insert(QStringLiteral("SISETUMST"), {{"SCODE", ""}, {"SNAME", "本社"}});
        if (m_branches) {
            d.Insert(QStringLiteral("SISETUMST"), {{"SCODE", "01"}, {"SNAME", "東店"}, {"BUMEX", 1}});
            d.Insert(QStringLiteral("SISETUMST"), {{"SCODE", "02"}, {"SNAME", "西店"}, {"BUMEX", 0}});
            d.Insert(QStringLiteral("SISETUMST"), {{"SCODE", "03"}, {"SNAME", "南店"}, {"BUMEX", 1}});
        }
        for (const QString& b : Departments)
            d.Insert(QStringLiteral("BUMONMST"), {{"BCODE", b}, {"BNAME", ""}});
        if (m_branches)
            for (const QString& s : deptFacilities())
                for (const QString& b : Departments)
                    if (!b.isEmpty())
                        d.Insert(QStringLiteral("SISETUBUM"), {{"SCODE", s}, {"BCODE", b}});
        d.Insert(QStringLiteral("GROUPLIST"), {{"GCODE", "G01"}, {"BCODE", "01"}});
        d.Insert(QStringLiteral("GROUPLIST"), {{"GCODE", "G02"}, {"BCODE", "00"}});
        d.Insert(QStringLiteral("GROUPLIST"), {{"GCODE", "G02"}, {"BCODE", "01"}});
        for (const auto& [k, g, name, dac, bp] : {std::tuple{"1110", "1100", "現金", 1, "B"},
                                                   std::tuple{"3110", "3100", "元入金", 3, "B"},
                                                   std::tuple{"4110", "4100", "売上高", 3, "P"},
                                                   std::tuple{"6110", "6100", "仕入高", 1, "P"}}) {
            nvtest::SqlParams km{{"KCODE", k},     {"USERCODE", k}, {"GROUPM1", g}, {"GROUPM2", g},
                                 {"KNAME", name}, {"DAC", dac},    {"BPFLG", bp}, {"USE", 1}};
            if (m_medical)
                km.insert(km.end(), {{"GROUPR1", g}, {"GROUPR2", g}, {"GROUPM3", g}});
            d.Insert(QStringLiteral("KAMOKUMST"), km);
            d.Insert(QStringLiteral("HOJOMST"), {{"KCODE", k}, {"HCODE", " "}, {"HNAME", ""}});
        }
        int i = 0;
        for (const QString& s : facilities())
            for (const QString& b : departmentsOf(s)) {
                ++i;
                for (const char* k : Accounts) {
                    // Cash opens with capital beside it, in every place.
                    const qint64 open = k[0] == '1' || k[0] == '3' ? i * 1000 : 0;
                    nvtest::SqlParams sz{{"SCODE", s}, {"BCODE", b}, {"KCODE", k}, {"HCODE", " "},
                                         {"KISHU_KOMI", yen(open)}, {"KISHU_NUKI", yen(open)}};
                    nvtest::SqlParams kz{{"NENDO", 1}, {"SCODE", s}, {"BCODE", b}, {"KCODE", k}, {"HCODE", " "},
                                         {"KISHU", yen(open / 2)}};
                    const int r = ratioOf(s, b);
                    for (int p = 1; p <= 16; ++p) {
                        sz.emplace_back(QStringLiteral("HAIBUN%1").arg(p, 2, 10, QLatin1Char('0')), yen(r));
                        kz.emplace_back(QStringLiteral("HAIBUN_%1").arg(p), yen(r));
                    }
                    if (k[0] == '4') {
                        kz.emplace_back(QStringLiteral("KOMIZAN_3"), yen(i * 100));
                        kz.emplace_back(QStringLiteral("NUKIZAN_3"), yen(i * 100));
                    }
                    d.Insert(QStringLiteral("KAMOKU_SZ"), sz);
                    d.Insert(QStringLiteral("KAKOZAN"), kz);
                }
                // Sales into cash kept outside departments, expenses out of it.
                for (const int m : {1, 2, 5})
                    entry(d, s, m, "1110", QString(), "4110", b, i * 1000 + m * 100);
                entry(d, s, 2, "6110", b, "1110", QString(), i * 300);
            }
        // Budgets of sales, on "00", "01" and the blank department.
        d.Exec(QStringLiteral("UPDATE KAMOKU_MS SET BYOSAN = 70 * MNUM + IIF(BCODE = '', 3, IIF(BCODE = '00', 5, 7))"
                              " WHERE KCODE = '4110' AND BCODE IN ('', '00', '01')"));
    }

    // The stored figures per facility, department, account and slot: the
    // journal's debits and credits per period, the openings, the earlier
    // year's opening and movements, the budgets.
    struct Figures {
        qint64 opening = 0, openingBefore = 0;
        std::map<int, qint64> debit, credit, before, budget;
    };
    void readModel()
    {
        TIBTransaction tr(&db->Database());
        tr.StartTransaction();
        const auto each = [&](const char* sql, const std::function<void(TIBSQL&, Figures&)>& take) {
            TIBSQL q(&db->Database(), &tr);
            q.SQL.Add(QString::fromUtf8(sql));
            for (q.ExecQuery(); !q.Eof(); q.Next())
                take(q, m_rows[{q.FieldByName(QStringLiteral("SCODE")).AsString().trimmed(),
                                q.FieldByName(QStringLiteral("BCODE")).AsString().trimmed(),
                                q.FieldByName(QStringLiteral("KCODE")).AsString()}]);
            q.Close();
        };
        each("SELECT SCODE, BCODE, KCODE, MNUM, CAST(SUM(IIF(TAISHAKU=1, NUK, 0)) AS BIGINT) AS D,"
             " CAST(SUM(IIF(TAISHAKU=1, 0, NUK)) AS BIGINT) AS C FROM SIWAKE WHERE DELFLG=0"
             " GROUP BY SCODE, BCODE, KCODE, MNUM",
             [](TIBSQL& q, Figures& f) {
                 const int p = q.FieldByName(QStringLiteral("MNUM")).AsInteger();
                 f.debit[p] += q.FieldByName(QStringLiteral("D")).AsInt64();
                 f.credit[p] += q.FieldByName(QStringLiteral("C")).AsInt64();
             });
        each("SELECT SCODE, BCODE, KCODE, CAST(SUM(KISHU_KOMI) AS BIGINT) AS O FROM KAMOKU_SZ GROUP BY SCODE, BCODE, KCODE",
             [](TIBSQL& q, Figures& f) { f.opening += q.FieldByName(QStringLiteral("O")).AsInt64(); });
        each("SELECT SCODE, BCODE, KCODE, CAST(KISHU AS BIGINT) AS O, CAST(KOMIZAN_3 AS BIGINT) AS M3 FROM KAKOZAN"
             " WHERE NENDO=1",
             [](TIBSQL& q, Figures& f) {
                 f.openingBefore += q.FieldByName(QStringLiteral("O")).AsInt64();
                 f.before[3] += q.FieldByName(QStringLiteral("M3")).AsInt64();
             });
        each("SELECT SCODE, BCODE, KCODE, MNUM, CAST(BYOSAN AS BIGINT) AS Y FROM KAMOKU_MS",
             [](TIBSQL& q, Figures& f) {
                 f.budget[q.FieldByName(QStringLiteral("MNUM")).AsInteger()] += q.FieldByName(QStringLiteral("Y")).AsInt64();
             });
        tr.Commit();
    }

    // One figure of account k over the facilities and departments a record
    // admits: each place as it stands, or, allocated, a department of a
    // facility that keeps departments with its own and that facility's ratio
    // of its "00"'s ("00" only its ratio of its own). Places outside any
    // department stay.
    qint64 expected(const QStringList& fs, const std::function<bool(const QString&)>& admits, bool allocate,
                    const QString& k, const std::function<qint64(const Figures&)>& of)
    {
        const auto figure = [&](const QString& s, const QString& b) {
            const auto i = m_rows.find({s, b, k});
            return i == m_rows.end() ? 0 : of(i->second);
        };
        qint64 sum = 0;
        for (const QString& s : fs)
            for (const QString& b : departmentsOf(s)) {
                if (!admits(b))
                    continue;
                if (!allocate || !deptFacilities().contains(s) || b.isEmpty()) {
                    sum += figure(s, b);
                    continue;
                }
                if (b != u"00")
                    sum += figure(s, b);
                const qint64 common = figure(s, QStringLiteral("00")) * ratioOf(s, b);
                EXPECT_EQ(common % 100, 0) << "the fixture's amounts divide by the ratios";
                sum += common / 100;
            }
        return sum;
    }

    static const TBALANCE* account(const std::vector<TBALANCE>& bal, const char* k)
    {
        for (size_t i = 51; i < bal.size(); ++i)
            if (bal[i].KAMOKU.KCODE == QLatin1String(k))
                return &bal[i];
        return nullptr;
    }

    bool m_branches = false;
    bool m_medical = false;
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<TempDatabase> db;
    std::unique_ptr<TIBTransaction> trDat, trSS;
    std::unique_ptr<TAccDbLinkScope> scope;
    std::map<std::tuple<QString, QString, QString>, Figures> m_rows;
};

struct Case {
    const char* what;
    Shape shape;
    const char* scode;
    int sgroup;
    const char* bcode;
    int bgroup;
    QStringList facilities;              // admitted (all of them when empty)
    QStringList departments;             // admitted (all, the blank one too, when empty)
    bool engines;                        // the engines' own records say the same
    // The data set's department management (ACCDEF1.BUMON): 2 by
    // allocation; 1 departments kept without it, where a data set whose
    // bookkeeping starts with the year allocates no figure of this year,
    // while the earlier years still allocate by their own ratios.
    int bumon = 2;
};

TEST_F(AllocationOutside, AmountsOutsideDepartmentsStayAndTheTrialBalanceBalances)
{
    const Case cases[] = {
        {"no branches, nothing restricted", Shape::NoBranches, "", 0, "", 0, {}, {}, true},
        {"no branches, a department group", Shape::NoBranches, "", 0, "G01", 0, {}, {"01"}, true},
        {"no branches, the common department", Shape::NoBranches, "", 0, "00", 1, {}, {"00"}, false},
        {"branches, nothing restricted", Shape::Branches, "", 0, "", 0, {}, {}, true},
        {"branches, a department group", Shape::Branches, "", 0, "G01", 0, {}, {"01"}, true},
        {"branches, a department group with the common department", Shape::Branches, "", 0, "G02", 0, {}, {"00", "01"}, true},
        {"branches, a branch without departments alone", Shape::Branches, "02", 1, "", 0, {"02"}, {}, false},
        {"branches, one department", Shape::Branches, "", 0, "01", 1, {}, {"01"}, false},
        {"branches, the common department", Shape::Branches, "", 0, "00", 1, {}, {"00"}, false},
        {"branches, one department of a branch without departments", Shape::Branches, "02", 1, "01", 1, {"02"}, {"01"}, false},
        {"branches, a branch with departments alone", Shape::Branches, "01", 1, "", 0, {"01"}, {}, false},
        {"medical, nothing restricted", Shape::MedicalBranches, "", 0, "", 0, {}, {}, true},
        {"medical, a department group", Shape::MedicalBranches, "", 0, "G01", 0, {}, {"01"}, true},
        {"medical, a branch without departments alone", Shape::MedicalBranches, "02", 1, "", 0, {"02"}, {}, false},
        {"no branches, the common department, kept without allocation", Shape::NoBranches, "", 0, "00", 1, {}, {"00"}, false, 1},
        {"branches, one department, kept without allocation", Shape::Branches, "", 0, "01", 1, {}, {"01"}, false, 1},
        {"medical, a department group, kept without allocation", Shape::MedicalBranches, "", 0, "G01", 0, {}, {"01"}, true, 1},
    };
    for (const Shape shape : {Shape::NoBranches, Shape::Branches, Shape::MedicalBranches}) {
        open(shape);
        for (const Case& c : cases) {
            if (c.shape != shape)
                continue;
            const QStringList fs = c.facilities.isEmpty() ? facilities() : c.facilities;
            const auto admits = [&](const QString& b) { return c.departments.isEmpty() || c.departments.contains(b); };
            keepDepartments(c.bumon);
            // A record of another kind of trial balance (BalanceType 0..5)
            // allocates as the settings-record kind does.
            for (const auto& [haifu, balanceType] : {std::pair{0, 6}, std::pair{1, 6}, std::pair{1, 0}, std::pair{1, 4}}) {
                TCalcSisanhyoSettingRec r;
                r.SCODE = QString::fromLatin1(c.scode);
                r.SGROUP = c.sgroup;
                r.BCODE = QString::fromLatin1(c.bcode);
                r.BGROUP = c.bgroup;
                r.BalanceType = balanceType;
                r.BumonHaifu = haifu;
                r.ZenkiZeiAtukai = -1;

                // The roads: the record itself (trial balance, then the
                // monthly completion), and the engines in their
                // settings-record mode.
                std::vector<std::pair<const char*, std::function<void(std::vector<TBALANCE>&, std::vector<TQSORT>&)>>> roads{
                    {"fnSettingSisanhyo_Calcu", [&](auto& bal, auto& sort) { fnSettingSisanhyo_Calcu(bal, sort, r); }},
                    {"pcSettingTukiZandaka_Calcu",
                     [&](auto& bal, auto& sort) {
                         fnSettingSisanhyo_Calcu(bal, sort, r);
                         pcSettingTukiZandaka_Calcu(bal, sort, r);
                     }}};
                const bool engines = c.engines && balanceType == 6;
                if (engines && m_medical) {
                    roads.push_back({"pcTlSisanhyo_Read", [&](auto& bal, auto& sort) {
                                         pcTlSisanhyo_Read(bal, sort, QString(), r.BCODE, 0, 6, 0, 1, haifu, 0);
                                     }});
                    roads.push_back({"pcTlTukiBalanceSheet_Calcu", [&](auto& bal, auto& sort) {
                                         pcTlTukiBalanceSheet_Calcu(bal, sort, QString(), r.BCODE, 0, 6, 0, haifu, 0, 1, 0);
                                     }});
                } else if (engines) {
                    roads.push_back({"pcSisanhyo_Read", [&](auto& bal, auto& sort) {
                                         pcSisanhyo_Read(bal, sort, QString(), r.BCODE, 0, 6, 0, 1, haifu, 0);
                                     }});
                    roads.push_back({"pcTukiBalanceSheet_Calcu", [&](auto& bal, auto& sort) {
                                         pcTukiBalanceSheet_Calcu(bal, sort, QString(), r.BCODE, 0, 6, 0, haifu, 0);
                                     }});
                }
                for (const auto& [road, run] : roads) {
                    SCOPED_TRACE(testing::Message() << c.what << (haifu ? ", allocated, " : ", not allocated, ")
                                                    << "BalanceType " << balanceType << ", " << road);
                    const bool thisYear = haifu == 1 && c.bumon == 2;
                    const bool monthly = QByteArray(road).contains("Tuki");
                    std::vector<TBALANCE> bal(500);
                    std::vector<TQSORT> sort(500);
                    pcBalanceArray_Clear(bal, sort);
                    run(bal, sort);

                    std::map<int, qint64> debits, credits;
                    qint64 debitBalances = 0, creditBalances = 0;
                    for (const char* k : Accounts) {
                        const QString kc = QString::fromLatin1(k);
                        const TBALANCE* row = account(bal, k);
                        ASSERT_NE(row, nullptr) << k;
                        const auto want = [&](const std::function<qint64(const Figures&)>& of, bool allocate) {
                            return text(yen(expected(fs, admits, allocate, kc, of)));
                        };
                        EXPECT_EQ(text(row->KAISIZAN), want([](const Figures& f) { return f.opening; }, thisYear)) << k << " opening";
                        Currency close = row->KAISIZAN;
                        for (int p = 1; p <= 16; ++p) {
                            EXPECT_EQ(text(row->KARSUM[p]), want([p](const Figures& f) { return f.debit.count(p) ? f.debit.at(p) : 0; }, thisYear))
                                << k << " debit of period " << p;
                            EXPECT_EQ(text(row->KASSUM[p]), want([p](const Figures& f) { return f.credit.count(p) ? f.credit.at(p) : 0; }, thisYear))
                                << k << " credit of period " << p;
                            debits[p] += static_cast<qint64>(row->KARSUM[p].toDouble());
                            credits[p] += static_cast<qint64>(row->KASSUM[p].toDouble());
                            close += debitSide(kc) ? row->KARSUM[p] - row->KASSUM[p] : row->KASSUM[p] - row->KARSUM[p];
                        }
                        EXPECT_EQ(text(row->TZANDAKA[16]), text(close)) << k;
                        (debitSide(kc) ? debitBalances : creditBalances) += static_cast<qint64>(close.toDouble());
                        if (monthly) {
                            EXPECT_EQ(text(row->KAISIZAN_A[1]), want([](const Figures& f) { return f.openingBefore; }, haifu == 1))
                                << k << " the previous year's opening";
                            EXPECT_EQ(text(row->EZANDAKA[3 - 16]), want([](const Figures& f) { return f.before.count(3) ? f.before.at(3) : 0; }, haifu == 1))
                                << k << " the previous year's period 3";
                            // Budgets are never allocated.
                            for (const int m : {1, 2, 5}) {
                                const qint64 budget = expected(fs, admits, false, kc, [m](const Figures& f) {
                                    return f.budget.count(m) ? f.budget.at(m) : 0;
                                });
                                EXPECT_EQ(text(row->YOSAN[m]), text(yen(budget))) << k << " budget of period " << m;
                            }
                        }
                    }
                    // Cash sits outside departments, so only a record that
                    // restricts no department holds both sides of an entry.
                    EXPECT_NE(creditBalances, 0);
                    if (c.departments.isEmpty()) {
                        EXPECT_EQ(debitBalances, creditBalances) << "the trial balance balances";
                        for (int p = 1; p <= 16; ++p)
                            EXPECT_EQ(debits[p], credits[p]) << "debits equal credits in period " << p;
                    }
                }
            }
        }
        close();
    }
}

} // namespace

// The department modes of the procedure road (BalanceType 3 and 4), through
// the trial-balance and the monthly engine, read this year, the earlier year
// and the budgets over one scope: a blank branch is every branch and a blank
// department every department, as the trial balance reads them, with and
// without allocation; over every branch each branch allocates its own "00"
// by its own ratios, and a branch that keeps no departments allocates
// nothing, whatever ratios its department rows carry; the account layout and the A4 lines, on standard and on
// medical-corporation data. The blank department gets a ratio of its own
// here, which no allocation may apply: it keeps what it holds, and over every
// department "00"'s amounts are already whole.
TEST_F(AllocationOutside, DepartmentModesReadEveryYearOverTheSameScope)
{
    struct ModeCase {
        Shape shape;
        const char* scode;
        const char* bcode;
        int mode = 3;             // 4: BCODE names a department group
        QStringList admitted{};   // the group's departments
        int bumon = 2;            // the department management, as in the table above
    };
    const ModeCase cases[] = {
        {Shape::NoBranches, "", ""},        {Shape::NoBranches, "", "01"},      {Shape::Branches, "", ""},
        {Shape::Branches, "", "01"},        {Shape::Branches, "01", ""},        {Shape::Branches, "01", "01"},
        {Shape::Branches, "", "00"},        {Shape::Branches, "02", "01"},      {Shape::Branches, "02", "00"},
        {Shape::Branches, "", "G01", 4, {"01"}},
        {Shape::Branches, "", "G02", 4, {"00", "01"}},
        {Shape::MedicalBranches, "", ""},   {Shape::MedicalBranches, "", "01"}, {Shape::MedicalBranches, "01", ""},
        {Shape::MedicalBranches, "01", "01"}, {Shape::MedicalBranches, "", "00"},
        {Shape::MedicalBranches, "02", "01"},
        {Shape::NoBranches, "", "01", 3, {}, 1},  {Shape::Branches, "", "01", 3, {}, 1},
        {Shape::Branches, "01", "00", 3, {}, 1},  {Shape::MedicalBranches, "", "01", 3, {}, 1},
        {Shape::MedicalBranches, "01", "00", 3, {}, 1},
    };
    for (const Shape shape : {Shape::NoBranches, Shape::Branches, Shape::MedicalBranches}) {
        open(shape);
        db->Exec(QStringLiteral("UPDATE KAMOKU_SZ SET %1 WHERE BCODE = ''")
                     .arg([] {
                         QStringList set;
                         for (int p = 1; p <= 16; ++p)
                             set << QStringLiteral("HAIBUN%1 = 10").arg(p, 2, 10, QLatin1Char('0'));
                         return set.join(QStringLiteral(", "));
                     }()));
        db->Exec(QStringLiteral("UPDATE KAKOZAN SET %1 WHERE BCODE = ''").arg([] {
            QStringList set;
            for (int p = 1; p <= 16; ++p)
                set << QStringLiteral("HAIBUN_%1 = 10").arg(p);
            return set.join(QStringLiteral(", "));
        }()));
        // Each account on an A4 line of its own.
        int line = 0;
        for (const char* k : Accounts) {
            ++line;
            db->Insert(QStringLiteral("EXTERA4"), {{"REC", line},
                                                   {"KGROUP", QString::fromLatin1(k).left(2) + QStringLiteral("00")},
                                                   {"SUBREC", line},
                                                   {"KNAME1", ""}});
            db->Exec(QStringLiteral("UPDATE KAMOKUMST SET EXT1_A4 = :L WHERE KCODE = :K"), {{"L", line}, {"K", k}});
        }
        for (const ModeCase& c : cases) {
            if (c.shape != shape)
                continue;
            const QString scode = QString::fromLatin1(c.scode);
            const QString bcode = QString::fromLatin1(c.bcode);
            const QStringList fs = scode.isEmpty() ? facilities() : QStringList{scode};
            const QStringList departments = c.mode == 4 ? c.admitted : QStringList{bcode};
            const auto admits = [&](const QString& b) { return bcode.isEmpty() || departments.contains(b); };
            keepDepartments(c.bumon);
            const bool thisYear = c.bumon == 2;
            for (const int paper : {0, 1})
                for (const int haifu : {0, 1})
                    for (const bool monthly : {false, true}) {
                        SCOPED_TRACE(testing::Message() << (m_medical ? "medical" : m_branches ? "branches" : "no branches")
                                                        << ", mode " << c.mode << ", branch '" << c.scode
                                                        << "', department '" << c.bcode << "', management " << c.bumon
                                                        << ", layout " << paper << (haifu ? ", allocated" : "")
                                                        << (monthly ? ", monthly engine" : ", trial-balance engine"));
                        std::vector<TBALANCE> bal(m_medical ? 700 : 500);
                        std::vector<TQSORT> sort(bal.size());
                        pcBalanceArray_Clear(bal, sort);
                        if (m_medical && monthly)
                            pcTlTukiBalanceSheet_Calcu(bal, sort, scode, bcode, 0, c.mode, paper, haifu, 0, 1, 0);
                        else if (m_medical)
                            pcTlSisanhyo_Read(bal, sort, scode, bcode, 0, c.mode, paper, 1, haifu, 0);
                        else if (monthly)
                            pcTukiBalanceSheet_Calcu(bal, sort, scode, bcode, 0, c.mode, paper, haifu, 0);
                        else
                            pcSisanhyo_Read(bal, sort, scode, bcode, 0, c.mode, paper, 2, haifu, -1);
                        for (const char* k : Accounts) {
                            const QString kc = QString::fromLatin1(k);
                            const TBALANCE* row = nullptr;
                            for (size_t i = m_medical ? 61 : 51; i < bal.size() && !row; ++i)
                                if (bal[i].KAMOKU.KCODE == kc)
                                    row = &bal[i];
                            ASSERT_NE(row, nullptr) << k;
                            const auto want = [&](bool allocate, const std::function<qint64(const Figures&)>& of) {
                                return text(yen(expected(fs, admits, allocate, kc, of)));
                            };
                            EXPECT_EQ(text(row->KAISIZAN), want(haifu == 1 && thisYear, [](const Figures& f) { return f.opening; }))
                                << k << " opening";
                            for (int p = 1; p <= 16; ++p)
                                EXPECT_EQ(text(row->KASSUM[p] - row->KARSUM[p]), want(haifu == 1 && thisYear, [p](const Figures& f) {
                                              return (f.credit.count(p) ? f.credit.at(p) : 0) - (f.debit.count(p) ? f.debit.at(p) : 0);
                                          }))
                                    << k << " period " << p;
                            if (!monthly)
                                continue;
                            EXPECT_EQ(text(row->KAISIZAN_A[1]), want(haifu == 1, [](const Figures& f) { return f.openingBefore; }))
                                << k << " the previous year's opening";
                            EXPECT_EQ(text(row->EZANDAKA[3 - 16]),
                                      want(haifu == 1, [](const Figures& f) { return f.before.count(3) ? f.before.at(3) : 0; }))
                                << k << " the previous year's period 3";
                            for (const int m : {1, 2, 5})
                                EXPECT_EQ(text(row->YOSAN[m]),
                                          want(false, [m](const Figures& f) { return f.budget.count(m) ? f.budget.at(m) : 0; }))
                                    << k << " budget of period " << m;
                        }
                    }
        }
        close();
    }
}
