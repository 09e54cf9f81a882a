// Period balances of medical-corporation data: ranges, the brought-forward
// step, summary rows and ratios on a hand-built array, and the captions of
// the sign-dependent totals from a real data set.

#include "balance/uAccTlGokei.h"
#include "balance/uAccTlSisanhyou.h"

#include "balance/core/uAccBalance.h"
#include "common/uAccDbLink.h"
#include "common/uAccRecord.h"

#include "BreakdownChecks.h"
#include "MessageRecorder.h"
#include "TempDatabase.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace {

Currency yen(qint64 v) { return Currency::fromInt(v); }
Currency pct(double v) { return Currency::fromDouble(v); }

// Summary rows 1..24 coded 1120, 1240, .. 3880 and 25..53 coded 4001, 4151,
// .. 8201 (none of them a sign-dependent total). Accounts:
//   61 cash 1100 (row 1): opening 1000, period 1 +200 -50, period 5 +30;
//      sub-accounts H1 600 and H2 400 of the opening
//   62 payables 2400 (row 12, credit): opening 400, period 2 credit 100
//   63 revenue 4100 (row 26, credit, P): credit 300 in period 1, 70 in
//      period 6; previous year's movements 11 (period 1) and 22 (period 6)
//   64 brought forward 3600 (row 22, credit): opening 250
class TlPeriod : public ::testing::Test {
protected:
    void SetUp() override
    {
        AccInf = TACCINF{};
        AccInf.SIME = 99;
        AccInf.KISHU = TDateTime::encodeDate(2026, 4, 1);
        AccInf.KIMATU = TDateTime::encodeDate(2027, 3, 31);
        AccInf.KAISINO = 1;
        AccInf.ZENKIKURIKOSI = QStringLiteral("3600");
        bal.assign(70, TBALANCE{});
        for (int s = 1; s <= 53; ++s)
            bal[static_cast<size_t>(s)].KAMOKU.GROUPM1 =
                QString::number(s <= 24 ? 1000 + 120 * s : 4001 + 150 * (s - 25));
        TBALANCE& cash = account(61, "1100", 1, "B", 1000);
        cash.KARSUM[1] = yen(200);
        cash.KASSUM[1] = yen(50);
        cash.KARSUM[5] = yen(30);
        cash.HOJONUM = 2;
        cash.HOJOUTIWAKE.resize(3);  // the third is not the row's
        cash.HOJOUTIWAKE[0].KAISIZAN = yen(600);
        cash.HOJOUTIWAKE[1].KAISIZAN = yen(400);
        cash.HOJOUTIWAKE[2].KAISIZAN = yen(999);
        account(62, "2400", 3, "B", 400).KASSUM[2] = yen(100);
        TBALANCE& rev = account(63, "4100", 3, "P", 0);
        rev.KASSUM[1] = yen(300);
        rev.KASSUM[6] = yen(70);
        rev.EZANDAKA[-15] = yen(11);
        rev.EZANDAKA[-10] = yen(22);
        rev.TZANDAKA[0] = yen(33);
        account(64, "3600", 3, "B", 250);
    }
    void TearDown() override { AccInf = TACCINF{}; }
    TBALANCE& account(int r, const char* code, int dac, const char* bp, qint64 opening)
    {
        TBALANCE& b = bal[static_cast<size_t>(r)];
        b.KAMOKU.KCODE = b.KAMOKU.GROUPM1 = QString::fromLatin1(code);
        b.KAMOKU.DAC = dac;
        b.KAMOKU.BPFLG = QString::fromLatin1(bp);
        b.KAISIZAN = yen(opening);
        return b;
    }
    std::vector<TBALANCE> bal;
};

// A data set the engines reach through the data-set connection and its
// read-committed transaction.
struct CaptionDataSet {
    nvtest::TempDatabase db{platform::DbKind::DataSet};
    TIBTransaction dat{&db.Database()};
    std::unique_ptr<TAccDbLinkScope> scope;
    CaptionDataSet()
    {
        dat.Params = {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
        TAccDbLink link;
        link.IBDatabaseDAT = &db.Database();
        link.IBTransactionDAT = &dat;
        scope = std::make_unique<TAccDbLinkScope>(link);
    }
};

} // namespace

TEST_F(TlPeriod, WholeYearOfTheStatements)
{
    MessageRecorder rec;
    pcTlBalanceSheet_Calcu(bal, 0, -1, 1, 16, 0);
    EXPECT_EQ(rec.count(), 0);
    const TBALANCE& cash = bal[61];
    EXPECT_EQ(cash.WNUM1, yen(1000));
    EXPECT_EQ(cash.WNUM2, yen(230));
    EXPECT_EQ(cash.WNUM3, yen(50));
    EXPECT_EQ(cash.WNUM4, yen(1180));
    // Sub-accounts: 600 / 1180 = 50.8 %, 400 / 1180 = 33.9 %.
    EXPECT_EQ(cash.HOJOUTIWAKE[0].WNUM5, pct(50.8));
    EXPECT_EQ(cash.HOJOUTIWAKE[1].WNUM5, pct(33.9));
    EXPECT_EQ(cash.HOJOUTIWAKE[2].WNUM4, Currency());
    // Profit and loss: the previous year's movements of the range; other
    // rows the previous year's closing balance.
    EXPECT_EQ(bal[63].ZENKI, yen(33));
    EXPECT_EQ(bal[63].WNUM4, yen(370));
    // Balance sheet: row 11 1180; row 14 = payables 500; row 19 balances
    // 1180 - (500 + 250) = 430 and shows the change from 1000 - 650 = 350.
    EXPECT_EQ(bal[11].WNUM4, yen(1180));
    EXPECT_EQ(bal[19].WNUM4, yen(430));
    EXPECT_EQ(bal[19].WNUM1, yen(350));
    EXPECT_EQ(bal[19].WNUM2, Currency());
    EXPECT_EQ(bal[19].WNUM3, yen(80));
    EXPECT_EQ(bal[24].WNUM4, bal[11].WNUM4);
    EXPECT_EQ(bal[24].WNUM1, bal[11].WNUM1);
    // Profit and loss: rows 26 and 32 370, row 49 = 48 - 49's own = 370,
    // copied into row 20; row 54 = 49 - 45 - 46 = 0; one account counted.
    EXPECT_EQ(bal[32].WNUM4, yen(370));
    EXPECT_EQ(bal[26].WCNT, 1);
    EXPECT_EQ(bal[26].ZENKI, yen(33));
    EXPECT_EQ(bal[20].WNUM4, yen(370));
    EXPECT_EQ(bal[54].WNUM4, Currency());
    // Ratios: payables 500 / 1180 = 42.4 %, revenue 100.0 %, row 19 36.4 %.
    EXPECT_EQ(bal[62].WNUM5, pct(42.4));
    EXPECT_EQ(bal[63].WNUM5, pct(100.0));
    EXPECT_EQ(bal[19].WNUM5, pct(36.4));
}

TEST_F(TlPeriod, LaterQuarterMovesTheOpeningResultIntoTheBroughtForwardAccount)
{
    // Periods 5..8: cash opens at 1150, payables 500, brought forward 250,
    // revenue 300 (profit and loss, so its opening is cleared). Assets 1150
    // less liabilities 750 = 400 on the brought-forward account.
    pcTlBalanceSheet_Calcu(bal, 0, 2, 0, 0, 8);
    EXPECT_EQ(bal[61].WNUM1, yen(1150));
    EXPECT_EQ(bal[63].WNUM1, Currency());
    EXPECT_EQ(bal[64].WNUM1, yen(400));
    EXPECT_EQ(bal[64].WNUM4, yen(400));
    EXPECT_EQ(bal[61].WNUM2, yen(30));
    // Movements only: every opening is 0, the brought-forward too.
    pcTlBalanceSheet_Calcu(bal, 1, 2, 0, 0, 8);
    EXPECT_EQ(bal[61].WNUM1, Currency());
    EXPECT_EQ(bal[64].WNUM1, Currency());
    // Without an account of the brought-forward code row 0 takes it.
    AccInf.ZENKIKURIKOSI = QStringLiteral("9999");
    pcTlBalanceSheet_Calcu(bal, 0, 2, 0, 0, 8);
    EXPECT_EQ(bal[0].WNUM1, yen(400));
}

// Revenue's sub-accounts (200 and 100 of period 1, 70 of period 6 the
// first) open a later range at 0 with the account: the breakdown shows the
// range's figures, adds up to the account and gives shares of it.
TEST_F(TlPeriod, SubAccountsOfAProfitAccountOpenWithIt)
{
    TBALANCE& rev = bal[63];
    breakdown::giveSalesSubAccounts(rev);
    for (const breakdown::SalesRange& c : breakdown::SalesRanges) {
        SCOPED_TRACE(c.kikan);
        pcTlBalanceSheet_Calcu(bal, 0, c.kikan, c.start, c.end, 8);
        breakdown::expectSalesRange(rev, c);
    }
}

TEST_F(TlPeriod, ShortYearStretchesTheRangeAndBadArgumentsAreReported)
{
    AccInf.KIMATU = TDateTime::encodeDate(2026, 9, 30);  // six months: last period 7
    pcTlBalanceSheet_Calcu(bal, 0, 3, 0, 0, 8);         // 9..12 becomes 9..16
    EXPECT_EQ(bal[63].WNUM3, Currency());
    bal[63].KASSUM[14] = yen(5);
    pcTlBalanceSheet_Calcu(bal, 0, 3, 0, 0, 8);
    EXPECT_EQ(bal[63].WNUM3, yen(5));

    MessageRecorder rec;
    pcTlBalanceSheet_Calcu(bal, 0, 0, 0, 16, 3);
    ASSERT_EQ(rec.count(), 2);
    EXPECT_EQ(rec.messages()[0].Text.trimmed(), QStringLiteral("事業区分の設定が必要です。"));
    EXPECT_EQ(rec.messages()[1].Text.trimmed(), QStringLiteral("期間番号は「1～16」です。 [0-16]"));
}

// Captions of the sign-dependent totals come from the data set and the
// lookup leaves a transaction the caller holds open.
TEST_F(TlPeriod, CaptionOfANegativeTotalAndTheCallersTransaction)
{
    CaptionDataSet set;
    set.db.Insert(QStringLiteral("ACCTOTALNAME"), {{"KGROUP", "6950"}, {"ARRAYNUM", 55}, {"PLUSNAME", "医業利益"},
                                                   {"MINUSNAME", "医業損失"}, {"MODIFY", 1}, {"TL_JIGYOU", 16}});
    TIBTransaction& dat = set.dat;

    TBALANCE& loss = account(65, "6950", 1, "P", 0);
    loss.KASSUM[3] = yen(10);
    dat.StartTransaction();
    pcTlBalanceSheet_Calcu(bal, 0, -1, 1, 16, 0);
    EXPECT_TRUE(dat.Active());
    dat.Commit();
    EXPECT_EQ(loss.KAMOKU.KNAME, QStringLiteral("事業損失"));
    // Category 16 keeps the data set's wording; a positive amount the other caption.
    loss.KASSUM[3] = yen(-10);
    pcTlBalanceSheet_Calcu(bal, 0, -1, 1, 16, 16);
    EXPECT_FALSE(dat.Active());
    EXPECT_EQ(loss.KAMOKU.KNAME, QStringLiteral("医業利益"));
}

// A caption that cannot be read is reported and keeps the trial balance's
// text; the computation goes on with the next total and finishes every
// figure. A server error (a column the query names is missing) goes through
// the error report with its codes; a value the client cannot convert (a
// MODIFY of "x") through the plain list of "合計名称読込" and the reason.
TEST_F(TlPeriod, CaptionThatCannotBeReadKeepsItsTextAndTheRunGoesOn)
{
    QTemporaryDir root;
    SystemDef.ROOT = root.path();
    struct Case {
        const char* name;
        std::function<void(nvtest::TempDatabase&)> damage;
        bool serverError;
    } cases[] = {
        {"missing column", [](nvtest::TempDatabase& d) { d.DropColumns(QStringLiteral("ACCTOTALNAME"), {QStringLiteral("TL_JIGYOU")}); },
         true},
        {"unreadable value",
         [](nvtest::TempDatabase& d) {
             d.DropColumns(QStringLiteral("ACCTOTALNAME"), {QStringLiteral("MODIFY")});
             d.Exec(QStringLiteral("ALTER TABLE ACCTOTALNAME ADD MODIFY VARCHAR(5)"));
             for (const char* code : {"6950", "9280"})
                 d.Insert(QStringLiteral("ACCTOTALNAME"), {{"KGROUP", code}, {"ARRAYNUM", 55}, {"PLUSNAME", "利益"},
                                                           {"MINUSNAME", "損失"}, {"MODIFY", "x"}, {"TL_JIGYOU", 16}});
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        CaptionDataSet set;
        c.damage(set.db);
        account(65, "6950", 1, "P", 0).KAMOKU.KNAME = QStringLiteral("医業損益");
        account(66, "9280", 3, "P", 0).KAMOKU.KNAME = QStringLiteral("当期損益");
        bal[66].KASSUM[2] = yen(50);

        MessageRecorder rec;
        pcTlBalanceSheet_Calcu(bal, 0, -1, 1, 16, 16);
        // One report per total, both captions as they were, no transaction left.
        ASSERT_EQ(rec.count(), 2);
        for (const auto& m : rec.messages()) {
            EXPECT_TRUE(m.Text.startsWith(QStringLiteral("合計名称読込"))) << m.Text.toStdString();
            EXPECT_EQ(m.Text.contains(QStringLiteral("ErrCode<")), c.serverError) << m.Text.toStdString();
        }
        EXPECT_EQ(bal[65].KAMOKU.KNAME, QStringLiteral("医業損益"));
        EXPECT_EQ(bal[66].KAMOKU.KNAME, QStringLiteral("当期損益"));
        EXPECT_FALSE(set.dat.Active());
        // The figures of the rows after them are all there: revenue 4100 is
        // 370 (its own 100.0 %), the 9280 line 50 of it 13.5 %, and the cash
        // row's sub-accounts 600 / 1180 = 50.8 %.
        EXPECT_EQ(bal[63].WNUM4, yen(370));
        EXPECT_EQ(bal[66].WNUM4, yen(50));
        EXPECT_EQ(bal[66].WNUM5, pct(13.5));
        EXPECT_EQ(bal[63].WNUM5, pct(100.0));
        EXPECT_EQ(bal[61].HOJOUTIWAKE[0].WNUM5, pct(50.8));
    }
    SystemDef.ROOT.clear();
}
