// Allocation of the common department "00" by the settings record, on the
// two shapes a data set takes: one that keeps branches (the departments
// belong to a branch that keeps departments) and one that keeps none (the
// department triggers put every department under the blank facility). The
// same amounts must come out of both, on the trial balance by settings
// record, on the trial-balance engine's settings-record mode and on the
// monthly engine's, whose earlier years are allocated the same way.

#include "balance/uAccSettingSisanhyo.h"
#include "balance/uAccSisanhyou.h"
#include "balance/uAccTukiSisanhyou.h"

#include "balance/core/uAccBalance.h"
#include "common/uAccDbLink.h"
#include "common/uAccRecord.h"

#include "TempDatabase.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <array>

using nvtest::TempDatabase;
using platform::DbKind;

namespace {

Currency yen(qint64 v) { return Currency::fromInt(v); }

// Departments 00 (common) and 01; department groups: BOTH = 00, 01; ONLY01 =
// 01; ONLY00 = 00. Every balance row carries the ratio 50 % in every period.
//   4110 sales: credit 1,000 (00) and 500 (01) in period 2; previous year
//        the same in its period 2.
//   1110 cash:  opening 200 (00) and 100 (01); previous year opening 40
//        (00) and 10 (01).
// With "00" allocated, 00 keeps half of its own amounts and 01 has its own
// plus the other half: sales 500 and 1,000, cash 100 and 200.
class AllocationShapes : public ::testing::Test {
protected:
    // branches: the data set keeps branches and the amounts sit under
    // branch "S1"; otherwise it keeps none and they sit under the blank one.
    void open(bool branches)
    {
        m_root = std::make_unique<QTemporaryDir>();
        SystemDef.ROOT = m_root->path();
        SystemDef.KingakuPlus = 0;
        SystemDef.KessansyoTegataSosai = 0;
        AccInf = TACCINF{};
        AccInf.DATATYPE = 2;
        AccInf.CODETYPE = 1;
        AccInf.KAISINO = 1;
        AccInf.BUMON_KANRI = 2;  // departments by allocation
        AccInf.SITEN_KANRI = branches ? 1 : 0;
        AccInf.SIME = 99;
        AccInf.KISHU = AccInf.KISHU_A[0] = TDateTime::encodeDate(2026, 4, 1);
        AccInf.zKISHU = AccInf.KISHU_A[1] = TDateTime::encodeDate(2025, 4, 1);
        AccInf.zzKISHU = AccInf.KISHU_A[2] = TDateTime::encodeDate(2024, 4, 1);
        pcKGroupTable_Init(false);

        db = std::make_unique<TempDatabase>(DbKind::DataSet);
        fill(*db, branches);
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

    static void fill(TempDatabase& d, bool branches)
    {
        d.Exec(QStringLiteral("UPDATE ACCDEF1 SET SITEN=:S, BUMON=2, KAISINO=1 WHERE REC=1"), {{"S", branches ? 1 : 0}});
        d.Insert(QStringLiteral("SISETUMST"), {{"SCODE", ""}, {"SNAME", "本社"}});
        if (branches)
            d.Insert(QStringLiteral("SISETUMST"), {{"SCODE", "S1"}, {"SNAME", "本店"}});
        for (const char* b : {"00", "01"})
            d.Insert(QStringLiteral("BUMONMST"), {{"BCODE", b}, {"BNAME", ""}});
        if (branches)
            for (const char* b : {"00", "01"})
                d.Insert(QStringLiteral("SISETUBUM"), {{"SCODE", "S1"}, {"BCODE", b}});
        const char* groups[][2] = {{"BOTH", "00"}, {"BOTH", "01"}, {"ONLY01", "01"}, {"ONLY00", "00"}};
        for (const auto& g : groups)
            d.Insert(QStringLiteral("GROUPLIST"), {{"GCODE", g[0]}, {"BCODE", g[1]}});

        for (const auto& a : {std::array<const char*, 5>{"1110", "1100", "現金", "1", "B"},
                              std::array<const char*, 5>{"4110", "4100", "売上高", "3", "P"}}) {
            d.Insert(QStringLiteral("KAMOKUMST"), {{"KCODE", a[0]}, {"USERCODE", a[0]}, {"GROUPM1", a[1]},
                                                   {"GROUPM2", a[1]}, {"KNAME", a[2]}, {"DAC", QString::fromLatin1(a[3]).toInt()},
                                                   {"BPFLG", a[4]}, {"USE", 1}});
            d.Insert(QStringLiteral("HOJOMST"), {{"KCODE", a[0]}, {"HCODE", " "}, {"HNAME", ""}});
        }
        const char* s = branches ? "S1" : "";
        const struct {
            const char* b;
            qint64 cash, cashBefore, sales;
        } rows[] = {{"00", 200, 40, 1000}, {"01", 100, 10, 500}};
        for (const auto& r : rows) {
            for (const char* k : {"1110", "4110"}) {
                nvtest::SqlParams sz{{"SCODE", s}, {"BCODE", r.b}, {"KCODE", k}, {"HCODE", " "}};
                const qint64 open = k[0] == '1' ? r.cash : 0;
                sz.emplace_back(QStringLiteral("KISHU_KOMI"), yen(open));
                sz.emplace_back(QStringLiteral("KISHU_NUKI"), yen(open));
                nvtest::SqlParams kz{{"NENDO", 1}, {"SCODE", s}, {"BCODE", r.b}, {"KCODE", k}, {"HCODE", " "},
                                     {"KISHU", yen(k[0] == '1' ? r.cashBefore : 0)}};
                for (int p = 1; p <= 16; ++p) {
                    sz.emplace_back(QStringLiteral("HAIBUN%1").arg(p, 2, 10, QLatin1Char('0')), yen(50));
                    kz.emplace_back(QStringLiteral("HAIBUN_%1").arg(p), yen(50));
                }
                if (k[0] == '4') {
                    kz.emplace_back(QStringLiteral("KOMIZAN_2"), yen(r.sales));
                    kz.emplace_back(QStringLiteral("NUKIZAN_2"), yen(r.sales));
                }
                d.Insert(QStringLiteral("KAMOKU_SZ"), sz);
                d.Insert(QStringLiteral("KAKOZAN"), kz);
            }
            d.Insert(QStringLiteral("KAMOKU_MS"), {{"SCODE", s}, {"BCODE", r.b}, {"KCODE", "4110"}, {"HCODE", " "},
                                                   {"MNUM", 2}, {"KAS_NUK", yen(r.sales)}});
        }
    }

    static const TBALANCE& account(const std::vector<TBALANCE>& bal, const char* k)
    {
        for (size_t i = 51; i < bal.size(); ++i)
            if (bal[i].KAMOKU.KCODE == QLatin1String(k))
                return bal[i];
        ADD_FAILURE() << "no row for " << k;
        static const TBALANCE none;
        return none;
    }

    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<TempDatabase> db;
    std::unique_ptr<TIBTransaction> trDat, trSS;
    std::unique_ptr<TAccDbLinkScope> scope;
};

struct Expected {
    const char* group;
    qint64 sales, cash;  // this year's sales of period 2, cash opening
    qint64 salesBefore, cashBefore;  // the previous year's
};

const Expected cases[] = {
    {"BOTH", 1500, 300, 1500, 50},
    {"ONLY01", 1000, 200, 1000, 30},  // 01's own and half of 00's
    {"ONLY00", 500, 100, 500, 20},    // half of 00's own
};

TEST_F(AllocationShapes, EveryRoadAllocatesOnBothShapesOfDataSet)
{
    for (const bool branches : {true, false}) {
        open(branches);
        ASSERT_EQ(db->ScalarInt(branches ? QStringLiteral("SELECT BUMEX FROM SISETUMST WHERE SCODE='S1'")
                                         : QStringLiteral("SELECT BUMEX FROM SISETUMST WHERE SCODE=''")),
                  1);
        for (const Expected& e : cases) {
            SCOPED_TRACE(testing::Message() << (branches ? "with a branch, " : "without branches, ") << e.group);
            const QString group = QString::fromLatin1(e.group);

            // The trial balance by settings record.
            std::vector<TBALANCE> bal(500);
            std::vector<TQSORT> sort(500);
            pcBalanceArray_Clear(bal, sort);
            TCalcSisanhyoSettingRec s;
            s.BCODE = group;
            s.BalanceType = 6;
            s.BumonHaifu = 1;
            fnSettingSisanhyo_Calcu(bal, sort, s);
            EXPECT_EQ(account(bal, "4110").KASSUM[2], yen(e.sales));
            EXPECT_EQ(account(bal, "4110").TZANDAKA[16], yen(e.sales));
            EXPECT_EQ(account(bal, "1110").KAISIZAN, yen(e.cash));

            // The trial-balance engine in its settings-record mode.
            std::vector<TBALANCE> tb(500);
            std::vector<TQSORT> tbSort(500);
            pcSisanhyo_Read(tb, tbSort, QString(), group, 0, 6, 0, 1, 1, 0);
            EXPECT_EQ(account(tb, "4110").EZANDAKA[2], yen(e.sales));
            EXPECT_EQ(account(tb, "1110").TZANDAKA[16], yen(e.cash));

            // The monthly engine in its settings-record mode: this year and
            // the previous one (slots -15..0).
            std::vector<TBALANCE> mb(500);
            std::vector<TQSORT> mbSort(500);
            pcTukiBalanceSheet_Calcu(mb, mbSort, QString(), group, 0, 6, 0, 1, 0);
            const TBALANCE& sales = account(mb, "4110");
            EXPECT_EQ(sales.EZANDAKA[2], yen(e.sales));
            EXPECT_EQ(sales.EZANDAKA[-14], yen(e.salesBefore));
            EXPECT_EQ(sales.TZANDAKA[0], yen(e.salesBefore));
            const TBALANCE& cash = account(mb, "1110");
            EXPECT_EQ(cash.KAISIZAN_A[1], yen(e.cashBefore));
            EXPECT_EQ(cash.TZANDAKA[-15], yen(e.cashBefore));
            EXPECT_EQ(cash.TOUKI_KISHU, yen(e.cash));
        }
        TearDown();
    }
}

} // namespace
