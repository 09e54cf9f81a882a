// Summary lines of the standard chart for period balances: which account
// lands in which line, the corporation's balancing profit, the opening of a
// data set whose books start after the first period, the ratios and the
// captions of the profit lines. Hand-built arrays; the captions come from a
// real data set. Every expected figure is worked out in the comments.

#include "balance/uAccSisanhyou.h"

#include "balance/core/uAccBalance.h"
#include "common/uAccDbLink.h"
#include "common/uAccRecord.h"

#include "TempDatabase.h"

#include "platform/db/IBDatabase.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

Currency yen(qint64 v) { return Currency::fromInt(v); }
Currency pct(double v) { return Currency::fromDouble(v); }
int32_t w(int n) { return KGroupRowTbl.at(static_cast<size_t>(n)); }

class PeriodSheet : public ::testing::Test {
protected:
    void SetUp() override
    {
        AccInf = TACCINF{};
        AccInf.DATATYPE = 2;
        AccInf.KAISINO = 1;
        SystemDef.KingakuPlus = 0;
        SystemDef.KessansyoTegataSosai = 0;
        pcKGroupTable_Init(false);
        db = std::make_unique<nvtest::TempDatabase>(platform::DbKind::DataSet);
        dat = std::make_unique<TIBTransaction>(&db->Database());
        dat->Params = {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
        TAccDbLink link;
        link.IBDatabaseDAT = &db->Database();
        link.IBTransactionDAT = dat.get();
        scope = std::make_unique<TAccDbLinkScope>(link);
        fresh();
    }
    void TearDown() override
    {
        scope.reset();
        dat.reset();
        db.reset();
        AccInf = TACCINF{};
        SystemDef.KingakuPlus = 0;
    }
    void fresh()
    {
        bal.assign(80, TBALANCE{});
        next = 51;
    }
    // An account at the next row: opening KAISIZAN, and the opening at the
    // fiscal-year start KKousei (used when the books start late).
    TBALANCE& account(const char* code, int dac, qint64 opening, qint64 kousei = 0, const char* bp = "B")
    {
        TBALANCE& b = bal.at(static_cast<size_t>(next++));
        b.KAMOKU.KCODE = b.KAMOKU.GROUPM2 = b.KAMOKU.GROUPM1 = QString::fromLatin1(code);
        b.KAMOKU.DAC = dac;
        b.KAMOKU.BPFLG = QString::fromLatin1(bp);
        b.KAISIZAN = yen(opening);
        b.KKousei = yen(kousei);
        return b;
    }
    TBALANCE& line(int word) { return bal.at(static_cast<size_t>(w(word))); }
    void run(int kikan = -1, int start = 1, int end = 16) { pcBalanceSheet_Calcu(bal, 0, kikan, start, end); }

    std::unique_ptr<nvtest::TempDatabase> db;
    std::unique_ptr<TIBTransaction> dat;
    std::unique_ptr<TAccDbLinkScope> scope;
    std::vector<TBALANCE> bal;
    int32_t next = 51;
};

} // namespace

// One account per case: opening 1000, debit 100 and credit 30 in period 1.
// The summary line it adds into is the only one whose count is 1. A debit
// account (side 1) adds opening 1000 and closing 1070; a side-2 account
// (credit natured, closing 1000 + 30 - 100 = 930) takes away 1000 and 930;
// a side-5 account adds only the debit and credit totals.
TEST_F(PeriodSheet, EachCodeAddsIntoTheFirstRangeThatHoldsIt)
{
    struct Case {
        const char* code;
        int dac;
        int row;  // -1: no summary line
        qint64 n1, n4;
    } cases[] = {
        {"1110", 1, w(3), 1000, 1070},  {"1110", 2, w(3), -1000, -930}, {"1110", 5, w(3), 0, 0},
        {"1000", 1, -1, 0, 0},          {"1180", 1, -1, 0, 0},          {"1181", 1, w(7), 1000, 1070},
        {"3330", 1, -1, 0, 0},          {"3340", 1, -1, 0, 0},          {"3380", 1, -1, 0, 0},
        {"5685", 1, 46, 1000, 1070},    {"5780", 1, -1, 0, 0},          {"5785", 1, -1, 0, 0},
        {"5790", 1, -1, 0, 0},          {"5815", 1, w(79), 1000, 1070}, {"5829", 1, w(79), 1000, 1070},
        {"5830", 1, w(83), 0, 0},       {"8399", 1, w(111), 0, 0},      {"8400", 1, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " side " + std::to_string(c.dac));
        fresh();
        TBALANCE& a = account(c.code, c.dac, 1000);
        a.KARSUM[1] = yen(100);
        a.KASSUM[1] = yen(30);
        run();
        for (int32_t r = 0; r <= 50; ++r) {
            const TBALANCE& s = bal[static_cast<size_t>(r)];
            EXPECT_EQ(s.WCNT, r == c.row ? 1 : 0) << "row " << r;
            EXPECT_EQ(s.KAMOKU.DAC, r == c.row ? c.dac : 0) << "row " << r;
        }
        // Lines that a later total overwrites (w83, w111) are checked by count only.
        if (c.row < 0 || c.row == w(83) || c.row == w(111))
            continue;
        const TBALANCE& s = bal[static_cast<size_t>(c.row)];
        EXPECT_EQ(s.WNUM2, yen(100));
        EXPECT_EQ(s.WNUM3, yen(30));
        EXPECT_EQ(s.WNUM1, yen(c.n1));
        EXPECT_EQ(s.WNUM4, yen(c.n4));
    }
}

// A corporation's period (whole year, previous-year figures from TZANDAKA[0]):
//   1110 cash      side 1, opening 1000, +500 -200: closing 1300, last year 900   (w3)
//   2110 payables  side 3, opening 400, credit 100: closing 500, last year 350    (w25)
//   3110 capital   side 3, opening 300: closing 300, last year 300                (w33)
//   3340 profit    side 3, opening 50 (cleared), debit 7
//   4110 sales 800 (w67), 5300 purchases 300 (w71), 6110 expenses 100 (w85)
// Assets w23: 1000 / 1300 / 900. The profit P = w23 - (w31 + w33):
//   opening 1000 - 700 = 300, closing 1300 - 800 = 500, last year 900 - 650 = 250,
//   debit its own 7, credit 500 - 300 + 7 = 207.
// w43 = w45 = P; w50 = w33 + w45 = 300 + 500 = 800 (opening 600); w56 = w50;
// w58 = w31 + w56 = 1300 = w23. Profit and loss: w83 = 800 - 300 = 500,
// w87 = w102 = w108 = w111 = 500 - 100 = 400.
// Without a 3340 account the profit is still added into w43; with two, both
// are cleared and the later one takes the profit.
TEST_F(PeriodSheet, CorporationBalancesTheSheetOnTheProfitAccount)
{
    AccInf.DATATYPE = 1;
    struct Case {
        const char* name;
        int profitAccounts;
    } cases[] = {{"one profit account", 1}, {"none", 0}, {"two", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        TBALANCE& cash = account("1110", 1, 1000);
        cash.KARSUM[2] = yen(500);
        cash.KASSUM[3] = yen(200);
        cash.TZANDAKA[0] = yen(900);
        TBALANCE& payables = account("2110", 3, 400);
        payables.KASSUM[2] = yen(100);
        payables.TZANDAKA[0] = yen(350);
        account("3110", 3, 300).TZANDAKA[0] = yen(300);
        int32_t first = 0, profitRow = 0;
        for (int i = 0; i < c.profitAccounts; ++i) {
            profitRow = next;
            if (i == 0)
                first = next;
            TBALANCE& p = account("3340", 3, 50);
            p.KARSUM[4] = yen(7);
            p.TZANDAKA[0] = yen(60);
        }
        account("4110", 3, 0, 0, "P").KASSUM[5] = yen(800);
        account("5300", 1, 0, 0, "P").KARSUM[5] = yen(300);
        account("6110", 1, 0, 0, "P").KARSUM[6] = yen(100);
        run();

        if (c.profitAccounts > 0) {
            const TBALANCE& p = bal[static_cast<size_t>(profitRow)];
            EXPECT_EQ(p.WNUM1, yen(300));
            EXPECT_EQ(p.WNUM4, yen(500));
            EXPECT_EQ(p.ZENKI, yen(250));
            EXPECT_EQ(p.WNUM2, yen(7));
            EXPECT_EQ(p.WNUM3, yen(207));
            EXPECT_EQ(p.WNUM5, pct(38.5));
        } else {
            // Formed on a scratch row: the layout's row 0 stays empty.
            EXPECT_EQ(bal[0].WNUM1, Currency());
            EXPECT_EQ(bal[0].WNUM4, Currency());
        }
        if (c.profitAccounts == 2) {
            const TBALANCE& cleared = bal[static_cast<size_t>(first)];
            EXPECT_EQ(cleared.WNUM1, Currency());
            EXPECT_EQ(cleared.WNUM4, Currency());
            EXPECT_EQ(cleared.ZENKI, Currency());
            EXPECT_EQ(cleared.WNUM2, yen(7));
        }
        EXPECT_EQ(line(43).WNUM4, yen(500));
        EXPECT_EQ(line(45).WNUM4, yen(500));
        EXPECT_EQ(line(50).WNUM1, yen(600));
        EXPECT_EQ(line(50).WNUM4, yen(800));
        EXPECT_EQ(line(50).ZENKI, yen(550));
        EXPECT_EQ(line(56).WNUM4, yen(800));
        EXPECT_EQ(line(58).WNUM4, yen(1300));
        EXPECT_EQ(line(58).WNUM1, yen(1000));
        EXPECT_EQ(line(23).WNUM4, line(58).WNUM4);
        EXPECT_EQ(line(83).WNUM4, yen(500));
        EXPECT_EQ(line(111).WNUM4, yen(400));
        EXPECT_EQ(line(111).WNUM2, Currency());
        EXPECT_EQ(line(111).WNUM3, yen(400));
        // Ratios: payables 500 / 1300 = 38.46 %, the profit account 38.46 %,
        // capital 300 / 1300 = 23.08 %; purchases 300 / 800 = 37.5 %.
        EXPECT_EQ(payables.WNUM5, pct(38.5));
        EXPECT_EQ(bal[53].WNUM5, pct(23.1));
        EXPECT_EQ(bal[static_cast<size_t>(next - 2)].WNUM5, pct(37.5));
    }
}

// An individual whose books start in period 4 (KAISINO 4). Openings as
// booked (KAISIZAN) and at the fiscal-year start (KKousei):
//   1110 cash                   side 1, 1000 / 700   (w3, w23)
//   1800 owner's drawings       side 1,  150 / 120   (w21, w23; group 1100, line 24)
//   2110 payables               side 3,  300 / 200   (w25, w31)
//   3110 capital                side 3,  510 / 400   (w33; group 2100, line 23)
//   3120 owner's contributions  side 3,   60 /  50   (w33; group 2100, line 22)
// Booked openings: w23 = 1150, w31 = 300, w33 = 570, the profit line
// w50 = 1150 - 870 = 280, w56 = 570 + 280 = 850, w58 = 300 + 850 = 1150.
// Late start (whole year or Kikan 7): the accounts open at KKousei, the lines
// w23 = 820, w31 = 200, w33 = 450, the others 0; X = 820 - (200 + 450) = 170
// and capital = 50 - 120 + 400 + 170 = 500, drawings and contributions 0:
// cash 700 = payables 200 + capital 500.
TEST_F(PeriodSheet, IndividualWhoseBooksStartLateOpensAtTheYearStart)
{
    struct Case {
        int kaisino, kikan;
        bool late;
    } cases[] = {{1, -1, false}, {4, -1, true}, {4, 7, true}, {4, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("KAISINO " + std::to_string(c.kaisino) + " Kikan " + std::to_string(c.kikan));
        AccInf.KAISINO = c.kaisino;
        fresh();
        TBALANCE& cash = account("1110", 1, 1000, 700);
        TBALANCE& drawings = account("1800", 1, 150, 120);
        drawings.KAMOKU.GROUPM1 = QStringLiteral("1100");
        drawings.WSUBREC = 24;
        TBALANCE& payables = account("2110", 3, 300, 200);
        payables.KAMOKU.GROUPM1 = QStringLiteral("2100");
        TBALANCE& capital = account("3110", 3, 510, 400);
        capital.KAMOKU.GROUPM1 = QStringLiteral("2100");
        capital.WSUBREC = 23;
        TBALANCE& contributions = account("3120", 3, 60, 50);
        contributions.KAMOKU.GROUPM1 = QStringLiteral("2100");
        contributions.WSUBREC = 22;
        cash.KARSUM[5] = yen(40);
        run(c.kikan, 1, 16);

        EXPECT_EQ(cash.WNUM1, yen(c.late ? 700 : 1000));
        EXPECT_EQ(cash.WNUM4, yen(1040));  // closing figures keep the booked opening
        EXPECT_EQ(drawings.WNUM1, yen(c.late ? 0 : 150));
        EXPECT_EQ(contributions.WNUM1, yen(c.late ? 0 : 60));
        EXPECT_EQ(payables.WNUM1, yen(c.late ? 200 : 300));
        EXPECT_EQ(capital.WNUM1, yen(c.late ? 500 : 510));
        EXPECT_EQ(line(23).WNUM1, yen(c.late ? 820 : 1150));
        EXPECT_EQ(line(31).WNUM1, yen(c.late ? 200 : 300));
        EXPECT_EQ(line(33).WNUM1, yen(c.late ? 450 : 570));
        EXPECT_EQ(line(50).WNUM1, yen(c.late ? 0 : 280));
        EXPECT_EQ(line(56).WNUM1, yen(c.late ? 0 : 850));
        EXPECT_EQ(line(58).WNUM1, yen(c.late ? 0 : 1150));
        if (c.late) {
            EXPECT_EQ(cash.WNUM1 + drawings.WNUM1, payables.WNUM1 + capital.WNUM1 + contributions.WNUM1);
        }
    }
}

// The same for a corporation: cash 800, payables 300, capital 300 at the
// year start; the profit account opens at 800 - 600 = 200, w43 = w45 = 200,
// w50 = 300 + 200 = 500 = w56, w58 0. The closing profit is 1300 - 800 = 500
// (cash 1000 + 300, payables 400 + 100, capital 300), so w111's credit is
// the change 500 - 200 = 300; the period differences are cleared.
TEST_F(PeriodSheet, CorporationWhoseBooksStartLateOpensTheProfitAtTheYearStart)
{
    AccInf.DATATYPE = 1;
    AccInf.KAISINO = 4;
    KikanSagakuTbl.fill(yen(9));
    account("1110", 1, 1000, 800).KARSUM[5] = yen(300);
    account("2110", 3, 400, 300).KASSUM[5] = yen(100);
    account("3110", 3, 300, 300);
    TBALANCE& p = account("3340", 3, 0, 77);
    run(7, 1, 16);
    EXPECT_EQ(p.WNUM1, yen(200));
    EXPECT_EQ(p.WNUM4, yen(500));
    EXPECT_EQ(line(43).WNUM1, yen(200));
    EXPECT_EQ(line(45).WNUM1, yen(200));
    EXPECT_EQ(line(50).WNUM1, yen(500));
    EXPECT_EQ(line(56).WNUM1, yen(500));
    EXPECT_EQ(line(58).WNUM1, Currency());
    EXPECT_EQ(line(111).WNUM3, yen(300));
    for (int i = 0; i <= 16; ++i)
        EXPECT_EQ(KikanSagakuTbl[i], Currency()) << i;
}

// Assets: cash 15000 and deposits -2000 (1115, w3), an allowance of 12925 on the
// credit side (w7), receivables 25 (w13): w23 = 13000 - 12925 + 25 = 100.
// Cash is 15000 % of it, shown as 9999.0; deposits -2000 %, shown as -999.0;
// the allowance 12925 % (the line counts it against the assets, the row keeps
// its own sign), 9999.0; receivables 25.0 %. Nothing in profit and loss: its
// base is 0, so a sales account keeps 0, and the bases show 100.0 anyway.
TEST_F(PeriodSheet, RatiosAreLimitedAndTheBasesShowAHundred)
{
    TBALANCE& cash = account("1110", 1, 15000);
    TBALANCE& deposits = account("1115", 1, -2000);
    TBALANCE& allowance = account("1190", 2, 12925);
    TBALANCE& receivables = account("1500", 1, 25);
    TBALANCE& sales = account("4110", 3, 0, 0, "P");
    run();
    EXPECT_EQ(line(23).WNUM4, yen(100));
    EXPECT_EQ(cash.WNUM5, pct(9999.0));
    EXPECT_EQ(deposits.WNUM5, pct(-999.0));
    EXPECT_EQ(allowance.WNUM5, pct(9999.0));
    EXPECT_EQ(receivables.WNUM5, pct(25.0));
    EXPECT_EQ(sales.WNUM5, Currency());
    EXPECT_EQ(line(67).WNUM4, Currency());
    for (int word : {23, 58, 67})
        EXPECT_EQ(line(word).WNUM5, pct(100.0)) << word;
}

// The gross-profit line w83 (sales only, so its closing is the sales figure)
// takes its caption from ACCTOTALNAME by its sign; with KingakuPlus 1 a
// changing caption ends in "金額". The engine starts and commits its own
// transaction.
TEST_F(PeriodSheet, ProfitLineCaptionsFollowTheSign)
{
    struct Case {
        int kingakuPlus;
        int modify;  // -1: no ACCTOTALNAME row
        qint64 amount;
        const char* caption;
    } cases[] = {
        {1, 1, -1, "売上総損失金額"}, {1, 1, 0, "売上総利益金額"}, {1, 1, 5, "売上総利益金額"},
        {0, 1, -1, "売上総損失"},     {1, 0, -1, "売上総利益"},     {1, -1, -1, "既定の名称"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.caption) + " " + std::to_string(c.amount));
        SystemDef.KingakuPlus = c.kingakuPlus;
        db->Exec(QStringLiteral("DELETE FROM ACCTOTALNAME"));
        if (c.modify >= 0)
            db->Insert(QStringLiteral("ACCTOTALNAME"), {{"KGROUP", "5899"}, {"ARRAYNUM", w(83)}, {"MODIFY", c.modify},
                                                        {"PLUSNAME", "売上総利益"}, {"MINUSNAME", "売上総損失"}});
        fresh();
        line(83).KAMOKU.GROUPM2 = QStringLiteral("5899");
        line(83).KAMOKU.KNAME = QStringLiteral("既定の名称");
        TBALANCE& sales = account("4110", 3, 0, 0, "P");
        (c.amount < 0 ? sales.KARSUM[2] : sales.KASSUM[2]) = yen(c.amount < 0 ? -c.amount : c.amount);
        run();
        EXPECT_EQ(line(83).WNUM4, yen(c.amount));
        EXPECT_EQ(line(83).KAMOKU.KNAME, QString::fromUtf8(c.caption));
        EXPECT_FALSE(dat->Active());
    }
}
