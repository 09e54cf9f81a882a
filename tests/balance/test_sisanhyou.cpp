// Trial balance (procedures and settings record) and period balances of
// standard data on a small embedded data set.

#include "balance/uAccSettingSisanhyo.h"
#include "balance/uAccSisanhyou.h"

#include "balance/core/uAccBalance.h"
#include "common/uAccDbError.h"
#include "common/uAccDbLink.h"
#include "common/uAccError.h"
#include "common/uAccRecord.h"

#include "BreakdownChecks.h"
#include "MessageRecorder.h"
#include "TempDatabase.h"

#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <functional>

using nvtest::TempDatabase;
using platform::DbKind;

namespace {

Currency yen(qint64 v) { return Currency::fromInt(v); }

int32_t w(int n) { return KGroupRowTbl.at(static_cast<size_t>(n)); }

// A small individual's chart:
//   1110 cash        line 1100/01, opening 1000, debit 100 / credit 30 in period 1,
//                    settlement entry debit 5 in period 16
//   1120 deposits    line 1100/02, sub-accounts H1 and H2 plus amounts without one
//   1130 bills       line 1100/03 shared with 1190 (allowance, credit side, BLDAC 1)
//   1140 idle        line 1100/04, opening row only, no movement
//   2110 payables    line 2100/01, credit side, opening 400
//   2190 tax rec.    line 2100/02, received consumption tax (tax totals)
//   4110 sales       line 4100/01, credit 500 in period 2 (tax 50 inside)
//   6110 purchases   line 6100/01, debit 200 in period 3
//   9910 excluded    group 9900
class BalanceFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = std::make_unique<QTemporaryDir>();
        SystemDef.ROOT = m_root->path();
        SystemDef.KingakuPlus = 0;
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
        bal.assign(500, TBALANCE{});
        sort.assign(500, TQSORT{});
    }
    void TearDown() override
    {
        scope.reset();
        trSS.reset();
        trDat.reset();
        db.reset();
        AccInf = TACCINF{};
    }

    static void account(TempDatabase& d, const char* k, const char* g1, const char* g2, const char* name, int dac,
                        const char* bp, int ext, int bldac = 0)
    {
        d.Insert(QStringLiteral("KAMOKUMST"), {{"KCODE", k}, {"USERCODE", k}, {"GROUPM1", g1}, {"GROUPM2", g2},
                                               {"KNAME", name}, {"DAC", dac}, {"BLDAC", bldac}, {"BPFLG", bp},
                                               {"USE", 1}, {"EXT1_KS", ext}});
        d.Insert(QStringLiteral("HOJOMST"), {{"KCODE", k}, {"HCODE", " "}, {"HNAME", ""}});
    }
    static void opening(TempDatabase& d, const char* k, qint64 v, const char* h = " ")
    {
        d.Insert(QStringLiteral("KAMOKU_SZ"), {{"SCODE", ""}, {"BCODE", ""}, {"KCODE", k}, {"HCODE", h},
                                               {"KISHU_KOMI", yen(v)}, {"KISHU_NUKI", yen(v)}});
    }
    static void move(TempDatabase& d, const char* k, int mnum, qint64 kar, qint64 kas, const char* h = " ",
                     qint64 karTax = 0, qint64 kasTax = 0)
    {
        d.Insert(QStringLiteral("KAMOKU_MS"),
                 {{"SCODE", ""}, {"BCODE", ""}, {"KCODE", k}, {"HCODE", h}, {"MNUM", mnum},
                  {"KAR_NUK", yen(kar - karTax)}, {"KAR_TAX", yen(karTax)}, {"KAS_NUK", yen(kas - kasTax)},
                  {"KAS_TAX", yen(kasTax)}});
    }
    static void line(TempDatabase& d, int rec, const char* kgroup, int subrec, const char* name)
    {
        d.Insert(QStringLiteral("EXTERKS"), {{"REC", rec}, {"KGROUP", kgroup}, {"SUBREC", subrec}, {"KNAME1", name}});
    }

    static void fill(TempDatabase& d)
    {
        d.Insert(QStringLiteral("SISETUMST"), {{"SCODE", ""}, {"SNAME", "本社"}});
        d.Insert(QStringLiteral("BUMONMST"), {{"BCODE", ""}});
        d.Insert(QStringLiteral("ACCDEF2"), {{"KCODE", "2190"}, {"KNAME", "仮受消費税"}});
        line(d, 1, "1100", 1, "");
        line(d, 2, "1100", 2, "");
        line(d, 3, "1100", 3, "受取手形等");
        line(d, 4, "1100", 4, "");
        line(d, 5, "2100", 1, "");
        line(d, 6, "2100", 2, "");
        line(d, 7, "4100", 1, "");
        line(d, 8, "6100", 1, "");
        account(d, "1110", "1100", "1110", "現金", 1, "B", 1);
        account(d, "1120", "1100", "1125", "普通預金", 1, "B", 2);
        d.Insert(QStringLiteral("HOJOMST"), {{"KCODE", "1120"}, {"HCODE", "H1"}, {"HNAME", "Ａ銀行"}});
        d.Insert(QStringLiteral("HOJOMST"), {{"KCODE", "1120"}, {"HCODE", "H2"}, {"HNAME", "Ｂ銀行"}});
        account(d, "1130", "1100", "1150", "受取手形", 1, "B", 3);
        account(d, "1190", "1100", "1190", "貸倒引当金", 2, "B", 3, 1);
        account(d, "1140", "1100", "1160", "未使用", 1, "B", 4);
        account(d, "2110", "2100", "1950", "買掛金", 3, "B", 5);
        account(d, "2190", "2100", "1960", "仮受消費税", 3, "B", 6);
        account(d, "4110", "4100", "4110", "売上", 3, "P", 7);
        account(d, "6110", "6100", "6110", "仕入", 1, "P", 8);
        account(d, "9910", "9900", "9900", "除外", 1, "B", 1);

        opening(d, "1110", 1000);
        move(d, "1110", 1, 100, 30);
        move(d, "1110", 16, 5, 0);
        opening(d, "1120", 300);
        opening(d, "1120", 200, "H1");
        opening(d, "1120", 0, "H2");
        move(d, "1120", 1, 0, 50, "H1");
        move(d, "1120", 2, 70, 0, "H2");
        opening(d, "1130", 80);
        move(d, "1130", 4, 20, 0);
        opening(d, "1190", 10);
        move(d, "1190", 4, 0, 3);
        opening(d, "1140", 0);
        opening(d, "2110", 400);
        move(d, "2110", 3, 0, 200);
        opening(d, "2190", 0);
        d.Insert(QStringLiteral("KAMOKU_TAX"), {{"KKUBUN", 1}, {"SCODE", ""}, {"BCODE", ""}, {"MNUM", 2},
                                                {"KAR", yen(0)}, {"KAS", yen(50)}});
        opening(d, "4110", 0);
        move(d, "4110", 2, 0, 500, " ", 0, 50);
        opening(d, "6110", 0);
        move(d, "6110", 3, 200, 0);
        opening(d, "9910", 999);
        move(d, "9910", 1, 999, 0);
    }

    const TBALANCE* find(const QString& kcode) const
    {
        for (size_t i = 51; i < bal.size(); ++i)
            if (bal[i].KAMOKU.KCODE == kcode)
                return &bal[i];
        return nullptr;
    }
    const TBALANCE* findLine(const QString& kgroup, int subrec) const
    {
        for (size_t i = 51; i < bal.size(); ++i)
            if (bal[i].KAMOKU.GROUPM2 == kgroup && bal[i].WSUBREC == subrec)
                return &bal[i];
        return nullptr;
    }

    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<TempDatabase> db;
    std::unique_ptr<TIBTransaction> trDat, trSS;
    std::unique_ptr<TAccDbLinkScope> scope;
    std::vector<TBALANCE> bal;
    std::vector<TQSORT> sort;
};

// The account rows from the first account row on, with every figure both
// paths produce, for a field-by-field comparison.
struct RowView {
    QString KCODE, USERCODE, KNAME, GROUPM1, GROUPM2, BPFLG;
    int32_t DAC = 0, WMSTREC = 0, WSUBREC = 0;
    Currency KAISIZAN;
    std::vector<Currency> sums;
    std::vector<QString> subs;
    QString key;
    bool operator==(const RowView&) const = default;
};

std::vector<RowView> accountRows(const std::vector<TBALANCE>& bal, const std::vector<TQSORT>& sort, int32_t last)
{
    std::vector<RowView> out;
    for (int32_t r = 51; r <= last; ++r) {
        const TBALANCE& b = bal[static_cast<size_t>(r)];
        RowView v{b.KAMOKU.KCODE, b.KAMOKU.USERCODE, b.KAMOKU.KNAME, b.KAMOKU.GROUPM1, b.KAMOKU.GROUPM2,
                  b.KAMOKU.BPFLG, b.KAMOKU.DAC, b.WMSTREC, b.WSUBREC, b.KAISIZAN, {}, {}, {}};
        for (int p = 0; p <= 16; ++p) {
            v.sums.push_back(b.KARSUM[p]);
            v.sums.push_back(b.KASSUM[p]);
            v.sums.push_back(b.TZANDAKA[p]);
        }
        for (int32_t j = 0; j < b.HOJONUM; ++j) {
            const THOJOUTIWAKE& e = b.HOJOUTIWAKE.at(static_cast<size_t>(j));
            QString s = e.HCODE + u'|' + e.HNAME + u'|' + e.KAISIZAN.toString();
            for (int p = 1; p <= 16; ++p)
                s += u'|' + e.TZANDAKA[p].toString();
            v.subs.push_back(s);
        }
        for (const TQSORT& q : sort)
            if (q.Rec == r && q.Key != QSortEmptyKey)
                v.key = q.Key;
        out.push_back(v);
    }
    return out;
}

int32_t lastFilled(const std::vector<TBALANCE>& bal)
{
    int32_t last = 50;
    for (int32_t r = 51; r < static_cast<int32_t>(bal.size()); ++r)
        if (!bal[static_cast<size_t>(r)].KAMOKU.KCODE.isEmpty())
            last = r;
    return last;
}

TEST_F(BalanceFixture, StatementsProcedureAndSettingsRecordAgree)
{
    for (int zei : {0, 1}) {
        SCOPED_TRACE(zei);
        pcSisanhyo_Read(bal, sort, QString(), QString(), zei, 10, 4, 1, 0, 0);
        EXPECT_FALSE(trSS->Active());
        const int32_t lastProc = lastFilled(bal);
        const auto viaProc = accountRows(bal, sort, lastProc);

        std::vector<TBALANCE> bal2(500);
        std::vector<TQSORT> sort2(500);
        pcBalanceArray_Clear(bal2, sort2);
        TCalcSisanhyoSettingRec s;
        s.BalanceType = 6;
        s.ZeiKbn = zei;
        s.LayoutKbn = 4;
        const int32_t last = fnSettingSisanhyo_Calcu(bal2, sort2, s);
        EXPECT_EQ(last, lastProc);
        const auto viaSetting = accountRows(bal2, sort2, last);
        ASSERT_EQ(viaProc.size(), viaSetting.size());
        for (size_t i = 0; i < viaProc.size(); ++i)
            EXPECT_TRUE(viaProc[i] == viaSetting[i]) << viaProc[i].KNAME.toStdString() << " / "
                                                      << viaSetting[i].KNAME.toStdString();
    }
}

// An account marked not in use, or without an opening-balance row, still
// lands on its statement line when it has a figure; one without any figure
// stays out. Both paths agree.
TEST_F(BalanceFixture, StatementsKeepAccountsNotInUseOrWithoutOpeningThatHaveFigures)
{
    line(*db, 9, "6100", 2, "");
    line(*db, 10, "6100", 3, "");
    line(*db, 11, "6100", 4, "");
    account(*db, "6120", "6100", "6120", "旅費交通費", 1, "P", 9);
    opening(*db, "6120", 0);
    move(*db, "6120", 4, 12505892, 0);
    account(*db, "6130", "6100", "6130", "通信費", 1, "P", 10);
    move(*db, "6130", 5, 77000, 0);
    account(*db, "6140", "6100", "6140", "休眠", 1, "P", 11);
    opening(*db, "6140", 0);
    db->Exec("UPDATE KAMOKUMST SET USE=0 WHERE KCODE IN ('6120','6140')");

    pcSisanhyo_Read(bal, sort, QString(), QString(), 0, 10, 4, 1, 0, 0);
    const TBALANCE* travel = findLine(QStringLiteral("6100"), 2);
    ASSERT_TRUE(travel);
    EXPECT_EQ(travel->KAMOKU.KCODE, QStringLiteral("6120"));
    EXPECT_EQ(travel->KARSUM[4], yen(12505892));
    const TBALANCE* post = findLine(QStringLiteral("6100"), 3);
    ASSERT_TRUE(post);
    EXPECT_EQ(post->KARSUM[5], yen(77000));
    EXPECT_FALSE(findLine(QStringLiteral("6100"), 4));
    const auto viaProc = accountRows(bal, sort, lastFilled(bal));

    std::vector<TBALANCE> bal2(500);
    std::vector<TQSORT> sort2(500);
    pcBalanceArray_Clear(bal2, sort2);
    TCalcSisanhyoSettingRec set;
    set.BalanceType = 6;
    set.LayoutKbn = 4;
    const auto viaSetting = accountRows(bal2, sort2, fnSettingSisanhyo_Calcu(bal2, sort2, set));
    ASSERT_EQ(viaProc.size(), viaSetting.size());
    for (size_t i = 0; i < viaProc.size(); ++i)
        EXPECT_TRUE(viaProc[i] == viaSetting[i]) << viaProc[i].KNAME.toStdString();
}

TEST_F(BalanceFixture, StatementsFiguresByHand)
{
    pcSisanhyo_Read(bal, sort, QString(), QString(), 0, 10, 4, 1, 0, 0);
    // Eight lines; the excluded account and its line share make none.
    EXPECT_EQ(lastFilled(bal), 58);

    const TBALANCE* cash = findLine(QStringLiteral("1100"), 1);
    ASSERT_TRUE(cash);
    EXPECT_EQ(cash->KAMOKU.KCODE, QStringLiteral("1110"));
    EXPECT_EQ(cash->KAISIZAN, yen(1000));
    EXPECT_EQ(cash->KARSUM[1], yen(100));
    EXPECT_EQ(cash->KASSUM[1], yen(30));
    EXPECT_EQ(cash->TZANDAKA[15], yen(1070));
    EXPECT_EQ(cash->TZANDAKA[16], yen(1075));  // the settlement entry

    // Two accounts on one line with its own caption: codes "-", the credit
    // account's opening enters negated and the line takes its BLDAC.
    const TBALANCE* bills = findLine(QStringLiteral("1100"), 3);
    ASSERT_TRUE(bills);
    EXPECT_EQ(bills->KAMOKU.KCODE, QStringLiteral("-"));
    EXPECT_EQ(bills->KAMOKU.KNAME, QStringLiteral("受取手形等"));
    EXPECT_EQ(bills->KAMOKU.DAC, 1);
    EXPECT_EQ(bills->KAISIZAN, yen(70));
    EXPECT_EQ(bills->TZANDAKA[4], yen(87));

    const TBALANCE* idle = findLine(QStringLiteral("1100"), 4);
    ASSERT_TRUE(idle);
    EXPECT_EQ(idle->TZANDAKA[16], yen(0));

    // Sub-account amounts count into the account: 300 + 200 + 0, -50 + 70.
    const TBALANCE* dep = findLine(QStringLiteral("1100"), 2);
    ASSERT_TRUE(dep);
    EXPECT_EQ(dep->KAISIZAN, yen(500));
    EXPECT_EQ(dep->TZANDAKA[16], yen(520));

    const TBALANCE* sales = findLine(QStringLiteral("4100"), 1);
    ASSERT_TRUE(sales);
    EXPECT_EQ(sales->KASSUM[2], yen(500));
    EXPECT_EQ(sales->TZANDAKA[16], yen(500));
    // Statement keys: group and line number, sorted.
    const int32_t cashRow = static_cast<int32_t>(cash - bal.data());
    const auto entry = std::find_if(sort.begin(), sort.end(), [&](const TQSORT& q) { return q.Rec == cashRow; });
    ASSERT_NE(entry, sort.end());
    EXPECT_EQ(entry->Key, QStringLiteral("110001"));
    for (size_t i = 1; i < sort.size(); ++i)
        EXPECT_LE(sort[i - 1].Key, sort[i].Key);
}

// The manufacturing-cost lines of the statements layout take the captions of
// the data set's definition: bracketed item names for the statements kinds
// 10 and 30, the total lines' names for kind 20; the outsourcing line too.
TEST_F(BalanceFixture, StatementsLayoutCaptionsOfTheManufacturingCostLines)
{
    AccInf.SEIZOGENKA_ZAIRYOHI = QStringLiteral("材料費");
    AccInf.SEIZOGENKA_ROUMUHI = QStringLiteral("労務費");
    AccInf.SEIZOGENKA_GAICHUHI = QStringLiteral("外注加工費");
    AccInf.SEIZOGENKA_SEIZOKEIHI = QStringLiteral("製造経費");
    AccInf.SEIZOGENKA_ZAIRYOHI_SUM = QStringLiteral("材料費計");
    AccInf.SEIZOGENKA_ROUMUHI_SUM = QStringLiteral("労務費計");
    AccInf.SEIZOGENKA_GAICHUHI_SUM = QStringLiteral("外注費計");
    AccInf.SEIZOGENKA_SEIZOKEIHI_SUM = QStringLiteral("経費計");
    struct Case {
        int balanceType;
        const char* zairyo;
        const char* roumu;
        const char* gaichu;
        const char* keihi;
    };
    for (const Case& k : {Case{10, "【材料費】", "【労務費】", "【外注加工費】", "【製造経費】"},
                          Case{30, "【材料費】", "【労務費】", "【外注加工費】", "【製造経費】"},
                          Case{20, "材料費計", "労務費計", "外注費計", "経費計"}}) {
        SCOPED_TRACE(k.balanceType);
        pcSisanhyo_Read(bal, sort, QString(), QString(), 0, k.balanceType, 4, 1, 0, 0);
        EXPECT_EQ(bal[static_cast<size_t>(w(73))].KAMOKU.KNAME, QString::fromUtf8(k.zairyo));
        EXPECT_EQ(bal[static_cast<size_t>(w(75))].KAMOKU.KNAME, QString::fromUtf8(k.roumu));
        EXPECT_EQ(bal[46].KAMOKU.KNAME, QString::fromUtf8(k.gaichu));
        EXPECT_EQ(bal[static_cast<size_t>(w(77))].KAMOKU.KNAME, QString::fromUtf8(k.keihi));
    }
    pcSisanhyo_Read(bal, sort, QString(), QString(), 0, 10, 4, 1, 0, 0);
    const auto keyed = std::find_if(sort.begin(), sort.end(), [](const TQSORT& q) { return q.Rec == 46; });
    ASSERT_NE(keyed, sort.end());
    EXPECT_EQ(keyed->Key, QStringLiteral("565/"));
}

TEST_F(BalanceFixture, TaxExcludedReadsTheTaxTotals)
{
    pcSisanhyo_Read(bal, sort, QString(), QString(), 1, 10, 4, 1, 0, 0);
    const TBALANCE* sales = findLine(QStringLiteral("4100"), 1);
    ASSERT_TRUE(sales);
    EXPECT_EQ(sales->KASSUM[2], yen(450));
    const TBALANCE* tax = findLine(QStringLiteral("2100"), 2);
    ASSERT_TRUE(tax);
    EXPECT_EQ(tax->KASSUM[2], yen(50));
}

// The statements procedure reads every amount by the tax kind: openings and
// period totals with tax, without it (the lump-sum tax taken out) or not at
// all; the earlier years' columns by TAX for the periods before the start
// and by the previous year's kind (ZENTAX, else ACCDEF1.KURIKOSI1) for the
// previous year. A credit-side account on a debit line enters them negated.
TEST_F(BalanceFixture, StatementsReadEveryAmountByTheTaxKind)
{
    line(*db, 9, "1100", 5, "");
    account(*db, "1170", "1100", "1170", "前払金", 1, "B", 9);
    account(*db, "1195", "1100", "1195", "引当金", 2, "B", 9, 1);
    opening(*db, "1195", 0);
    db->Insert(QStringLiteral("KAMOKU_SZ"), {{"SCODE", ""}, {"BCODE", ""}, {"KCODE", "1170"}, {"HCODE", " "},
                                             {"KISHU_KOMI", yen(110)}, {"KISHU_NUKI", yen(100)}});
    db->Insert(QStringLiteral("KAMOKU_MS"),
               {{"SCODE", ""}, {"BCODE", ""}, {"KCODE", "1170"}, {"HCODE", " "}, {"MNUM", 5},
                {"KAR_NUK", yen(100)}, {"KAR_TAX", yen(10)}, {"KAR_IKKATSU", yen(3)}, {"KAS_NUK", yen(40)},
                {"KAS_TAX", yen(4)}, {"KAS_IKKATSU", yen(1)}});
    const auto past = [&](int nendo, const char* k, qint64 kishu, std::initializer_list<std::array<qint64, 3>> cols) {
        nvtest::SqlParams v{{"NENDO", nendo}, {"SCODE", ""}, {"BCODE", ""}, {"KCODE", k}, {"KISHU", yen(kishu)}};
        for (const auto& c : cols) {
            v.emplace_back(QStringLiteral("KOMIZAN_%1").arg(c[0]), yen(c[1]));
            v.emplace_back(QStringLiteral("NUKIZAN_%1").arg(c[0]), yen(c[2]));
        }
        db->Insert(QStringLiteral("KAKOZAN"), v);
    };
    past(0, "1170", 7, {{1, 11, 10}, {14, 22, 20}});
    past(1, "1170", 9, {{1, 33, 30}, {16, 44, 40}});
    past(0, "1195", 0, {{1, 5, 3}});
    past(1, "1195", 2, {{16, 8, 6}});

    struct Case {
        int tax, zentax, kurikosi1;
        qint64 open, kar05, kas05, zanp01, zanp14, kishu1, zanm15, zanm00;
    };
    const Case cases[] = {
        {0, 1, 0, 110, 110, 44, 6, 22, 7, 33, 36},   // with tax throughout
        {1, 1, 0, 100, 97, 39, 7, 20, 7, 30, 34},    // without tax throughout
        {2, 1, 0, 0, 0, 0, 0, 0, 7, 0, 0},           // no tax kind: no amounts, the balances at the start kept
        {0, 0, 1, 110, 110, 44, 6, 22, 7, 30, 34},   // previous year kept without tax
        {1, -1, 0, 100, 97, 39, 7, 20, 7, 33, 36},   // previous year kept with tax
    };
    TIBTransaction tr(&db->Database());
    TIBSQL q(&db->Database(), &tr);
    q.SQL.SetText(QStringLiteral("SELECT * FROM SP_SISANHYO_KESSAN(:TAX, :ZENTAX) WHERE GROUPM1 = '1100' AND SUBREC = 5"));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "TAX " << c.tax << " ZENTAX " << c.zentax << " KURIKOSI1 " << c.kurikosi1);
        ASSERT_EQ(db->Exec(QStringLiteral("UPDATE ACCDEF1 SET KURIKOSI1 = %1 WHERE REC = 1").arg(c.kurikosi1)), 1);
        tr.StartTransaction();
        q.ParamByName(QStringLiteral("TAX")).SetAsInteger(c.tax);
        q.ParamByName(QStringLiteral("ZENTAX")).SetAsInteger(c.zentax);
        q.ExecQuery();
        ASSERT_FALSE(q.Eof());
        const auto at = [&](const char* name) { return q.FieldByName(QString::fromLatin1(name)).AsCurrency(); };
        EXPECT_EQ(q.FieldByName(QStringLiteral("KCODE")).AsString(), QStringLiteral("-"));
        EXPECT_EQ(at("KAISIZAN"), yen(c.open));
        EXPECT_EQ(at("KAR05"), yen(c.kar05));
        EXPECT_EQ(at("KAS05"), yen(c.kas05));
        EXPECT_EQ(at("KISHU0"), yen(7));
        EXPECT_EQ(at("ZANP01"), yen(c.zanp01));
        EXPECT_EQ(at("ZANP14"), yen(c.zanp14));
        EXPECT_EQ(at("KISHU1"), yen(c.kishu1));
        EXPECT_EQ(at("ZANM15"), yen(c.zanm15));
        EXPECT_EQ(at("ZANM00"), yen(c.zanm00));
        q.Next();
        EXPECT_TRUE(q.Eof());
        q.Close();
        tr.Commit();
    }
}

TEST_F(BalanceFixture, PlainProcedureAndSettingsRecordAgreeWithSubAccounts)
{
    pcSisanhyo_Read(bal, sort, QString(), QString(), 0, 0, 0, 1, 0, 0);
    const int32_t lastProc = lastFilled(bal);
    const auto viaProc = accountRows(bal, sort, lastProc);
    const TBALANCE* dep = find(QStringLiteral("1120"));
    ASSERT_TRUE(dep);
    ASSERT_EQ(dep->HOJONUM, 3);  // amounts without a sub-account, H1, H2
    EXPECT_EQ(dep->HOJOUTIWAKE[0].KAISIZAN, yen(300));
    EXPECT_EQ(dep->HOJOUTIWAKE[1].HCODE, QStringLiteral("H1"));
    EXPECT_EQ(dep->HOJOUTIWAKE[1].TZANDAKA[16], yen(150));
    EXPECT_EQ(dep->HOJOUTIWAKE[2].TZANDAKA[16], yen(70));
    EXPECT_FALSE(find(QStringLiteral("9910")));

    std::vector<TBALANCE> bal2(500);
    std::vector<TQSORT> sort2(500);
    pcSisanhyo_Read(bal2, sort2, QString(), QString(), 0, 6, 0, 1, 0, 0);
    const auto viaSetting = accountRows(bal2, sort2, lastFilled(bal2));
    ASSERT_EQ(viaProc.size(), viaSetting.size());
    for (size_t i = 0; i < viaProc.size(); ++i)
        EXPECT_TRUE(viaProc[i] == viaSetting[i]) << viaProc[i].KCODE.toStdString();
}

// The account-layout procedure lists the figures of every account and
// sub-account as the procedure of one account or sub-account computes them:
// period totals of a sub-account code without an opening row count in the
// account but are not listed (before, between and after the listed codes),
// amounts kept without a sub-account are listed even without an opening row
// of their own, and with an opening row but no period rows, a sub-account
// with an opening row but no period rows is listed, excluded accounts stay
// out. An account's sub-accounts come first (the amounts without a
// sub-account, then by code), the account's own record after them.
TEST_F(BalanceFixture, PlainProcedureListsWhatTheProcedureOfOneAccountComputes)
{
    account(*db, "1150", "1100", "1165", "定期預金", 1, "B", 4);
    // Names: H4 has no master row, H35 a master row but no opening row.
    for (const auto& [h, name] : {std::pair{"H1", "一"}, {"H3", "三"}, {"H2", "二"}, {"A9", "甲"}, {"Z9", "乙"}, {"H35", "余"}})
        db->Insert(QStringLiteral("HOJOMST"), {{"KCODE", "1150"}, {"HCODE", h}, {"HNAME", name}});
    opening(*db, "1150", 700, "H3");
    opening(*db, "1150", 40, "H1");
    opening(*db, "1150", 25, "H4");     // an opening row, no period rows
    move(*db, "1150", 5, 30, 0);        // without a sub-account, no opening row of its own
    move(*db, "1150", 5, 11, 2, "H1");
    move(*db, "1150", 12, 0, 9, "H1");
    move(*db, "1150", 6, 60, 0, "H2");  // no opening row: in the account only
    move(*db, "1150", 7, 5, 0, "A9");   // the same before the first listed code
    move(*db, "1150", 8, 0, 6, "Z9");   // and after the last
    move(*db, "1150", 13, 1, 0, "H3");
    move(*db, "1150", 16, 0, 4, "H3");
    // Amounts without a sub-account: an opening row only.
    account(*db, "1160", "1100", "1165", "別段預金", 1, "B", 4);
    db->Insert(QStringLiteral("HOJOMST"), {{"KCODE", "1160"}, {"HCODE", "H1"}, {"HNAME", "補助"}});
    opening(*db, "1160", 90);
    opening(*db, "1160", 10, "H1");
    move(*db, "1160", 3, 7, 1, "H1");

    TIBTransaction tr(&db->Database());
    tr.StartTransaction();
    TIBSQL list(&db->Database(), &tr), one(&db->Database(), &tr);
    list.SQL.SetText(QStringLiteral("SELECT * FROM SP_SISANHYO(:TAX, '', '')"));
    one.SQL.SetText(QStringLiteral("SELECT MNUM, D, C FROM SP_SISANHYO_MOVES(:TAX, 0, 0, '', '', 0, 0, '', :K, :H)"));
    for (const int tax : {0, 1}) {
        SCOPED_TRACE(tax);
        QStringList seen, names;
        list.ParamByName(QStringLiteral("TAX")).SetAsInteger(tax);
        for (list.ExecQuery(); !list.Eof(); list.Next()) {
            const QString k = list.FieldByName(QStringLiteral("KCODE")).AsString();
            const QString h = list.FieldByName(QStringLiteral("HCODE")).AsString();
            const bool accountRecord = h.isEmpty();
            seen << k + u'/' + h;
            names << k + u'/' + h + u'=' + list.FieldByName(QStringLiteral("HNAME")).AsString();
            std::array<Currency, 17> d{}, c{};
            one.ParamByName(QStringLiteral("TAX")).SetAsInteger(tax);
            one.ParamByName(QStringLiteral("K")).SetAsString(k);
            if (accountRecord)
                one.ParamByName(QStringLiteral("H")).SetIsNull(true);
            else
                one.ParamByName(QStringLiteral("H")).SetAsString(h);
            for (one.ExecQuery(); !one.Eof(); one.Next()) {
                const size_t m = static_cast<size_t>(one.Fields(0).AsInteger());
                d.at(m) += one.Fields(1).AsCurrency();
                c.at(m) += one.Fields(2).AsCurrency();
            }
            one.Close();
            EXPECT_EQ(list.FieldByName(QStringLiteral("KAISIZAN")).AsCurrency(), d[0]) << k.toStdString() << "/" << h.toStdString();
            for (int n = 1; n <= 16; ++n) {
                const QString two = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
                EXPECT_EQ(list.FieldByName(QStringLiteral("KAR") + two).AsCurrency(), d[static_cast<size_t>(n)])
                    << k.toStdString() << "/" << h.toStdString() << " " << n;
                EXPECT_EQ(list.FieldByName(QStringLiteral("KAS") + two).AsCurrency(), c[static_cast<size_t>(n)])
                    << k.toStdString() << "/" << h.toStdString() << " " << n;
            }
        }
        list.Close();
        // 1150: the amounts without a sub-account, H1, H3 and H4 (not A9, H2, Z9), then the account.
        EXPECT_EQ(seen.filter(QStringLiteral("1150/")),
                  (QStringList{QStringLiteral("1150/ "), QStringLiteral("1150/H1"), QStringLiteral("1150/H3"),
                               QStringLiteral("1150/H4"), QStringLiteral("1150/")}));
        EXPECT_EQ(names.filter(QStringLiteral("1150/")),
                  (QStringList{QStringLiteral("1150/ =定期預金"), QStringLiteral("1150/H1=一"), QStringLiteral("1150/H3=三"),
                               QStringLiteral("1150/H4="), QStringLiteral("1150/=")}));
        EXPECT_EQ(seen.filter(QStringLiteral("1160/")),
                  (QStringList{QStringLiteral("1160/ "), QStringLiteral("1160/H1"), QStringLiteral("1160/")}));
        EXPECT_TRUE(seen.filter(QStringLiteral("9910/")).isEmpty());
        EXPECT_TRUE(seen.contains(QStringLiteral("2190/")));
    }
    tr.Commit();
}

// Amounts kept without a sub-account whose figures add up to zero (opening
// -300, debit 100, credit 200) are still figures: both paths keep their entry,
// so the breakdown adds up to the account.
TEST_F(BalanceFixture, SubAccountEntryWhoseFiguresAddUpToZeroIsKept)
{
    account(*db, "1121", "1100", "1125", "当座預金", 1, "B", 2);
    db->Insert(QStringLiteral("HOJOMST"), {{"KCODE", "1121"}, {"HCODE", "H1"}, {"HNAME", "Ａ銀行"}});
    opening(*db, "1121", -300);
    opening(*db, "1121", 500, "H1");
    move(*db, "1121", 1, 100, 200);
    move(*db, "1121", 5, 40, 0, "H1");

    for (const int32_t balanceType : {0, 6}) {
        SCOPED_TRACE(balanceType == 0 ? "procedure" : "settings record");
        std::vector<TBALANCE> b(500);
        std::vector<TQSORT> s(500);
        pcSisanhyo_Read(b, s, QString(), QString(), 0, balanceType, 0, 1, 0, 0);
        bal = b;
        const TBALANCE* acc = find(QStringLiteral("1121"));
        ASSERT_TRUE(acc);
        breakdown::expectZeroSumBlankEntryKept(*acc);
    }
}

TEST_F(BalanceFixture, PeriodBalancesOfTheYear)
{
    db->Insert(QStringLiteral("ACCTOTALNAME"), {{"KGROUP", "8290"}, {"ARRAYNUM", w(111)}, {"MODIFY", 1},
                                                {"PLUSNAME", "所得金額"}, {"MINUSNAME", "損失金額"}});
    pcSisanhyo_Read(bal, sort, QString(), QString(), 0, 10, 4, 1, 0, 0);
    pcBalanceSheet_Calcu(bal, 0, -1, 1, 16);
    const TBALANCE* cash = findLine(QStringLiteral("1100"), 1);
    ASSERT_TRUE(cash);
    EXPECT_EQ(cash->WNUM1, yen(1000));
    EXPECT_EQ(cash->WNUM2, yen(105));
    EXPECT_EQ(cash->WNUM3, yen(30));
    EXPECT_EQ(cash->WNUM4, yen(1075));
    // Profit of the year: sales 500 - purchases 200.
    EXPECT_EQ(bal[static_cast<size_t>(w(111))].WNUM4, yen(300));
    EXPECT_EQ(bal[static_cast<size_t>(w(111))].KAMOKU.KNAME, QStringLiteral("所得金額"));
    // The balance sheet's profit row of an individual: assets 1075 + 520 + 87
    // less liabilities 600 (this fixture keeps no capital account).
    EXPECT_EQ(bal[static_cast<size_t>(w(50))].WNUM4, yen(1082));
    EXPECT_EQ(bal[static_cast<size_t>(w(23))].WNUM5, yen(100));
    EXPECT_EQ(cash->WNUM5, Currency::fromString(u"63.9").value());  // 1075 / 1682
    EXPECT_FALSE(trDat->Active());
}

// Corporate statements net the discounted bills into bills receivable. For a
// data set whose books start in period 4 the balances at the fiscal-year
// start are netted with them: the receivable line opens the year at its
// own balance less the discounted bills', the discounted line (hidden, its
// figures on note row 48) opens at 0, and the assets open at the net.
// The discounted bills are kept either as a liability (side code 3) or
// against the assets (side code 2): a credit balance in both cases, which
// reduces the receivable alike.
class NettedBills : public BalanceFixture, public ::testing::WithParamInterface<int> {};

TEST_P(NettedBills, OpenTheYearNetWhenTheBooksStartLate)
{
    AccInf.DATATYPE = 1;
    AccInf.KAISINO = 4;
    AccInf.UKETORI_TEGATA = QStringLiteral("1131");
    AccInf.WARIBIKI_TEGATA = QStringLiteral("1135");
    SystemDef.KessansyoTegataSosai = 1;
    line(*db, 9, "1100", 6, "");
    line(*db, 10, "1100", 7, "");
    account(*db, "1131", "1100", "1131", "受取手形", 1, "B", 9);
    account(*db, "1135", "1100", "1135", "割引手形", GetParam(), "B", 10);
    opening(*db, "1131", 500);
    opening(*db, "1135", 200);
    move(*db, "1135", 5, 0, 30);
    for (const auto& [k, kishu] : {std::pair{"1131", 400}, {"1135", 150}})
        db->Insert(QStringLiteral("KAKOZAN"), {{"NENDO", 0}, {"SCODE", ""}, {"BCODE", ""}, {"KCODE", k},
                                               {"KISHU", yen(kishu)}});

    pcSisanhyo_Read(bal, sort, QString(), QString(), 0, 10, 4, 1, 0, 0);
    const TBALANCE* bills = findLine(QStringLiteral("1100"), 6);
    const TBALANCE* discounted = findLine(QStringLiteral("1100"), 7);
    ASSERT_TRUE(bills && discounted);
    EXPECT_EQ(bills->KAISIZAN, yen(300));
    EXPECT_EQ(bills->KKousei, yen(250));
    EXPECT_EQ(discounted->KKousei, yen(0));
    EXPECT_EQ(bal[48].KKousei, yen(150));

    pcBalanceSheet_Calcu(bal, 0, -1, 1, 16);
    EXPECT_EQ(bills->WNUM1, yen(250));
    EXPECT_EQ(bills->WNUM4, yen(270));  // 300 less 30 discounted in period 5
    EXPECT_EQ(discounted->WNUM1, yen(0));
    // The other asset lines have no balance at the fiscal-year start.
    EXPECT_EQ(bal[static_cast<size_t>(w(23))].WNUM1, yen(250));
}

INSTANTIATE_TEST_SUITE_P(DiscountedBillsSide, NettedBills, ::testing::Values(3, 2));

TEST_F(BalanceFixture, DatabaseErrorStopsTheRunAfterTheReport)
{
    MessageRecorder rec;
    // A data set without the A4 procedure: the server refuses.
    db->Exec(QStringLiteral("DROP PROCEDURE SP_SISANHYO_A4"));
    EXPECT_THROW(pcSisanhyo_Read(bal, sort, QString(), QString(), 0, 0, 1, 1, 0, 0), ESisanhyoReadError);
    EXPECT_FALSE(trSS->Active());
    ASSERT_EQ(rec.count(), 1);
    EXPECT_TRUE(rec.last().Text.contains(QStringLiteral("試算表読込")));
    EXPECT_TRUE(QFile::exists(m_root->path() + QStringLiteral("/FB_ERROR.TXT")));
}

// Sub-account records come before their account's record: records of one
// account that no record of that account follows are refused (reported, the
// run stopped), never dropped.
TEST_F(BalanceFixture, SubAccountRecordsWithoutTheirAccountAreReportedAndStop)
{
    QString columns = QStringLiteral("GROUPM1 VARCHAR(10), GROUPM2 VARCHAR(10), USERCODE VARCHAR(10), KCODE VARCHAR(10), "
                                     "KNAME VARCHAR(60), BSPL VARCHAR(2), TAISHAKU INTEGER, KAISIZAN NUMERIC(18,4)");
    for (const char* side : {"KAR", "KAS"})
        for (int n = 1; n <= 16; ++n)
            columns += QStringLiteral(", %1%2 NUMERIC(18,4)").arg(QLatin1String(side)).arg(n, 2, 10, QLatin1Char('0'));
    columns += QStringLiteral(", HOJCNT INTEGER, HCODE VARCHAR(10), HNAME VARCHAR(60)");
    struct Case {
        const char* name;
        const char* records;  // PSQL that suspends the records
    };
    const Case cases[] = {
        {"another account's record follows",
         "KCODE = '1110'; HCODE = 'H1'; SUSPEND; KCODE = '1120'; HCODE = ''; SUSPEND;"},
        {"the result ends", "KCODE = '1120'; HCODE = ''; SUSPEND; KCODE = '1110'; HCODE = 'H1'; SUSPEND;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db->Exec(QStringLiteral("CREATE OR ALTER PROCEDURE SP_SISANHYO (TAX INTEGER, SCODE VARCHAR(10), "
                                "SITENGROUP VARCHAR(10), HAIBUN INTEGER = 0, BCODE VARCHAR(10) = '') RETURNS (%1) AS "
                                "BEGIN GROUPM1 = '1100'; GROUPM2 = '1110'; USERCODE = '1110'; KNAME = 'x'; BSPL = 'B'; "
                                "TAISHAKU = 1; KAISIZAN = 5; HOJCNT = 1; HNAME = ''; %2 END")
                     .arg(columns, QLatin1String(c.records)));
        MessageRecorder rec;
        EXPECT_THROW(pcSisanhyo_Read(bal, sort, QString(), QString(), 0, 0, 0, 1, 0, 0), ESisanhyoReadError);
        EXPECT_FALSE(trSS->Active());
        ASSERT_EQ(rec.count(), 1);
        EXPECT_TRUE(rec.last().Text.startsWith(QStringLiteral("試算表読込")));
        EXPECT_TRUE(rec.last().Text.contains(QStringLiteral("1110"))) << rec.last().Text.toStdString();
    }
}
TEST_F(BalanceFixture, MissingColumnIsReportedAndStops)
{
    MessageRecorder rec;
    db->DropColumns(QStringLiteral("ACCTOTALNAME"), {QStringLiteral("KESKUBUN")});
    db->Insert(QStringLiteral("ACCTOTALNAME"), {{"KGROUP", "1100"}, {"ARRAYNUM", 1}});
    EXPECT_THROW(pcSisanhyo_Read(bal, sort, QString(), QString(), 0, 10, 4, 1, 0, 0), ESisanhyoReadError);
    EXPECT_FALSE(trSS->Active());
    ASSERT_EQ(rec.count(), 1);
    EXPECT_TRUE(rec.last().Text.startsWith(QStringLiteral("試算表読込")));
}

TEST_F(BalanceFixture, CodesHoldingQuotesAreBoundNotPasted)
{
    db->Insert(QStringLiteral("GROUPLIST"), {{"GCODE", "G'1"}, {"BCODE", ""}});
    TCalcSisanhyoSettingRec s;
    s.BalanceType = 6;
    s.BCODE = QStringLiteral("G'1");
    s.LayoutKbn = 0;
    pcBalanceArray_Clear(bal, sort);
    EXPECT_GT(fnSettingSisanhyo_Calcu(bal, sort, s), 50);
}

TEST(KaisiTuki, PeriodSlotsBeforeTheStartMonth)
{
    const int expect[] = {0, 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14};
    for (int m = 2; m <= 12; ++m)
        EXPECT_EQ(fnKaisiTukiKikanIdx(m), expect[m]) << m;
}

TEST(PeriodEngine, WorkedExampleOfOneAccount)
{
    AccInf = TACCINF{};
    AccInf.DATATYPE = 2;
    AccInf.KAISINO = 1;
    struct Case {
        int dac;
        const char* bp;
        int syuukei, kikan, start, end;
        qint64 n1, n2, n3, n4;
    };
    const Case cases[] = {
        {1, "B", 0, 3, 0, 0, 1048, 40, 16, 1072},
        {4, "P", 0, 3, 0, 0, 0, 40, 16, 24},
        {1, "B", 1, 0, 1, 16, 0, 160, 64, 96},
    };
    for (const Case& c : cases) {
        std::vector<TBALANCE> bal(60);
        TBALANCE& b = bal[51];
        b.KAMOKU.DAC = c.dac;
        b.KAMOKU.BPFLG = QString::fromLatin1(c.bp);
        b.KAMOKU.GROUPM2 = QStringLiteral("9999");  // in no summary range
        b.KAISIZAN = yen(1000);
        for (int p = 1; p <= 16; ++p) {
            b.KARSUM[p] = yen(10);
            b.KASSUM[p] = yen(4);
        }
        // Captions need no database: no summary line has a code here.
        TAccDbLink none;
        TIBDatabase dummyDb;
        TIBTransaction dummyTr(&dummyDb);
        none.IBTransactionDAT = &dummyTr;
        TAccDbLinkScope scope(none);
        EXPECT_ANY_THROW(pcBalanceSheet_Calcu(bal, c.syuukei, c.kikan, c.start, c.end));
        // The account figures are complete before the captions are read.
        EXPECT_EQ(b.WNUM1, yen(c.n1));
        EXPECT_EQ(b.WNUM2, yen(c.n2));
        EXPECT_EQ(b.WNUM3, yen(c.n3));
        EXPECT_EQ(b.WNUM4, yen(c.n4));
    }
}

// A profit-and-loss account opens a later range at 0, and its sub-accounts
// with it: the breakdown shows the range's figures, adds up to the account
// and gives shares of it. Sales of 300 in period 1 (sub-accounts 200 and
// 100) and 70 in period 6 (the first sub-account).
TEST(PeriodEngine, SubAccountsOfAProfitAccountOpenWithIt)
{
    AccInf = TACCINF{};
    AccInf.DATATYPE = 2;
    AccInf.KAISINO = 1;
    for (const breakdown::SalesRange& c : breakdown::SalesRanges) {
        SCOPED_TRACE(c.kikan);
        std::vector<TBALANCE> bal(60);
        TBALANCE& b = bal[51];
        b.KAMOKU.DAC = 3;
        b.KAMOKU.BPFLG = QStringLiteral("P");
        b.KAMOKU.GROUPM2 = QStringLiteral("9999");  // in no summary range
        breakdown::giveSalesSubAccounts(b);
        // Captions need no database: no summary line has a code here.
        TAccDbLink none;
        TIBDatabase dummyDb;
        TIBTransaction dummyTr(&dummyDb);
        none.IBTransactionDAT = &dummyTr;
        TAccDbLinkScope scope(none);
        EXPECT_ANY_THROW(pcBalanceSheet_Calcu(bal, 0, c.kikan, c.start, c.end));
        breakdown::expectSalesRange(b, c);
    }
}

// Without a data set the trial balance reads stop with the not-connected error,
// and the user reads a Japanese explanation rather than the error's own text.
TEST(BalanceWithoutDataSet, ReadsRaiseNotConnected)
{
    TAccDbLinkScope scope{TAccDbLink{}};
    const std::vector<std::pair<const char*, std::function<void()>>> reads = {
        {"statements",
         [] {
             std::vector<TBALANCE> bal(500);
             std::vector<TQSORT> sort(500);
             pcSisanhyo_Read(bal, sort, QString(), QString(), 0, 10, 4, 1, 0, 0);
         }},
        {"settings record",
         [] {
             std::vector<TBALANCE> bal(500);
             std::vector<TQSORT> sort(500);
             pcBalanceArray_Clear(bal, sort);
             fnSettingSisanhyo_Calcu(bal, sort, TCalcSisanhyoSettingRec{});
         }},
    };
    for (const auto& [name, read] : reads) {
        try {
            read();
            ADD_FAILURE() << name << ": no error";
        } catch (const ENotConnectedError& e) {
            EXPECT_FALSE(e.Place().isEmpty()) << name;
            EXPECT_TRUE(fnUserErrorText(e).startsWith(QStringLiteral("データベースに接続されていません"))) << name;
        }
    }
}

} // namespace
