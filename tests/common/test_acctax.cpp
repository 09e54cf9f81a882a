/*
 * Exercises the consumption-tax rules: code conversion and checking, rounding, rate tables,
 * deduction ratios, the tax-code master and the tax of a whole journal entry. The functions take
 * their settings from the global AccInf rather than from arguments, so a test first changes AccInf
 * and then calls. The fixture rebuilds that state for each test; the data version has to be in
 * place before SetZeirituTable, which chooses the rates by it. Several functions also answer
 * through reference arguments, so both the return value and the changed argument are checked.
 */
#include "common/uAccTaxCmp.h"

#include "MessageRecorder.h"

#include <gtest/gtest.h>

namespace {

// The parsed result is dereferenced directly, so the text must be a valid number.
Currency money(const char* text)
{
    return *Currency::fromString(QString::fromLatin1(text));
}

// A data set of version 17 with the tax accounts 1910 (input) and 2910 (output).
class TaxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AccInf = TACCINF{};
        AccInf.DataVerMajor = 17;
        AccInf.UC_KARIHARAIZ = QStringLiteral("1910");
        AccInf.UC_KARIUKEZ = QStringLiteral("2910");
        AccInf.UC_SHOKUTI = QStringLiteral("9999");
        AccInf.TAXU_HASUU = 0;
        AccInf.TAXH_HASUU = 0;
        // Reads the data version set above, so it must come after those assignments. A later
        // change of version has no effect on the rates until this is called again.
        SetZeirituTable(TDateTime());
        pcTaxKbnListClear();
        // The second number marks the tax account side: 1 for tax received, 2 for tax paid, 0 for
        // neither. Tests that look up a code depend on these five rows.
        TaxKbnList = {row(110, 0), row(610, 1), row(714, 2), row(711, 2), row(810, 0)};
    }
    // The settings, the master and the rates are global and would otherwise leak into the next
    // test.
    void TearDown() override
    {
        pcTaxKbnListClear();
        AccInf = TACCINF{};
        ZeirituList.clear();
    }
    static TTaxKbnRec row(int code, int uh)
    {
        TTaxKbnRec r;
        r.TCODE = code;
        r.KariukeKaribaraiKbn = uh;
        r.GNAME = uh == 1 ? QStringLiteral("仮受") : uh == 2 ? QStringLiteral("仮払") : QString();
        return r;
    }
};

} // namespace

TEST_F(TaxTest, CodeConversionByTaxationMethod)
{
    struct Case {
        int kanni, jigyou, code, expected;
    };
    // With TAXKANNI 0 the last digit drops to 0, so 614 becomes 610. With TAXKANNI 1 a code ending
    // in 0 takes TAXJIGYOU as its last digit, so 610 with 5 becomes 615. Code 700 stays as it is
    // under both.
    for (const Case& c : {Case{0, 0, 614, 610}, Case{0, 0, 116, 110}, Case{0, 0, 636, 630}, Case{1, 5, 610, 615},
                          Case{1, 3, 610, 613}, Case{1, 2, 110, 112}, Case{0, 0, 700, 700}, Case{1, 4, 700, 700},
                          Case{1, 4, 614, 614}}) {
        AccInf.TAXKANNI = c.kanni;
        AccInf.TAXJIGYOU = c.jigyou;
        // The function rewrites its argument as well as returning the result, so it gets a copy
        // and both are compared.
        int code = c.code;
        EXPECT_EQ(fnConvTaxCode(code), c.expected) << c.code;
        EXPECT_EQ(code, c.expected);
    }
}

TEST_F(TaxTest, TaxCodeFitsTheAccount)
{
    struct Case {
        int kanni;
        const char* account;
        int code;
        bool ok;
        const char* message;
    };
    // A true result can still carry a warning, as for 613 on account 2910. An empty message means
    // the function cleared the text, while "unchanged" means it never touched it.
    const Case cases[] = {
        {0, "1910", 740, false, "仮払消費税の税コードは[700番台,810,910]を使用してください。"},
        {0, "1910", 810, true, ""},
        {0, "1910", 714, true, ""},
        {0, "5000", 712, false, "税コードが[700番台]は、科目に仮払消費税を使用してください。"},
        {0, "5000", 650, false, "税コードが[600番台]は、科目に仮受消費税を使用してください。"},
        {0, "2910", 613, true, "注意：原則課税が選択されています。"},
        {1, "2910", 613, true, ""},
        {1, "2910", 610, true, "注意：簡易課税が選択されています。"},
        {0, "2910", 650, false, "仮受消費税の税コードは[600番台,810,910]を使用してください。"},
        {2, "2910", 650, true, "unchanged"},
        {0, "5000", 110, true, "unchanged"},
    };
    for (const Case& c : cases) {
        AccInf.TAXKANNI = c.kanni;
        // The marker text makes it possible to tell a cleared message from one that was left
        // alone.
        QString msg = QStringLiteral("unchanged");
        EXPECT_EQ(fnCheckTaxCode(msg, QLatin1String(c.account), c.code), c.ok) << c.code;
        EXPECT_EQ(msg, QString::fromUtf8(c.message)) << c.account << " " << c.code;
    }
}

TEST_F(TaxTest, OppositeAndSundryCodesAreCorrectedTo810)
{
    QString msg;
    int code = 110;
    // A refused code is also replaced: 110 goes in and 810 comes out, ready to be used.
    EXPECT_FALSE(fnCheckAiteTaxCode(msg, QStringLiteral("2910"), code));
    EXPECT_EQ(code, 810);
    EXPECT_EQ(msg, QStringLiteral("仮受消費税、仮払消費税の相手税コードは[810,910]を使用してください。"));
    code = 910;
    EXPECT_TRUE(fnCheckAiteTaxCode(msg, QStringLiteral("1910"), code));
    code = 110;
    // Account 5000 is not one of the two tax accounts, so the rule does not apply and 110 is kept.
    EXPECT_TRUE(fnCheckAiteTaxCode(msg, QStringLiteral("5000"), code));
    EXPECT_EQ(code, 110);
    msg.clear();
    // Code still holds 110 from the step above, and 9999 is the sundry account set in SetUp.
    EXPECT_FALSE(fnCheckSyokutiTaxCode(msg, QStringLiteral("9999"), code));
    EXPECT_EQ(code, 810);
    EXPECT_EQ(msg, QStringLiteral("諸口の消費税コードは、[810,910]を使用してください。"));
}

TEST_F(TaxTest, Rounding)
{
    struct Case {
        int mode;
        const char* in;
        const char* out;
    };
    // Mode 0 cuts towards zero, mode 1 rounds halves away from zero, and mode 2 moves any fraction
    // away from zero. Negative amounts therefore mirror positive ones: -10.0001 becomes -11 in
    // mode 2.
    for (const Case& c : {Case{2, "10.0001", "11"}, Case{2, "-10.0001", "-11"}, Case{2, "10", "10"},
                          Case{1, "-0.5", "-1"}, Case{1, "0.4999", "0"}, Case{3, "2.5", "3"},
                          Case{0, "-0.9", "0"}, Case{0, "7.9999", "7"}})
        EXPECT_EQ(fnRoundTax(c.mode, money(c.in)), money(c.out)) << c.mode << " " << c.in;
}

TEST_F(TaxTest, RateTablesByDataVersion)
{
    EXPECT_EQ(ZeirituList.size(), 5u);
    EXPECT_EQ(ZeirituKbnHigh, 4);
    // No entry has kind 9, so the lookup falls back to a default rate. That default follows the
    // version: 10 here, 8 after the switch to 11.0.9 below.
    EXPECT_EQ(fnGetZeiritu(9), money("10"));
    // Kind 0 asks for the rate by date, so 2018 gives 3 and 1990 gives 1. A kind given explicitly,
    // such as 4 or 2, is returned even if the date would not suit it.
    EXPECT_EQ(fnGetZeirituKbn(0, TDateTime::encodeDate(2018, 6, 1)), 3);
    EXPECT_EQ(fnGetZeirituKbn(4, TDateTime::encodeDate(2015, 1, 1)), 4);
    EXPECT_EQ(fnGetZeirituKbn(2, TDateTime::encodeDate(2020, 1, 1)), 2);
    EXPECT_EQ(fnGetZeirituKbn(0, TDateTime::encodeDate(1990, 1, 1)), 1);
    // The name is blank when the second argument is zero, and also for an unknown kind such as 7.
    EXPECT_EQ(fnGetZeirituName(4, Currency()), QString());
    EXPECT_EQ(fnGetZeirituName(4, money("100")), QStringLiteral("8*"));
    EXPECT_EQ(fnGetZeirituName(7, money("100")), QString());

    AccInf.UseZeiritu[0] = true;
    AccInf.DataVerMajor = 11;
    AccInf.DataVerMinor = 0;
    AccInf.DataVerRev = 9;
    SetZeirituTable(TDateTime());
    // Stops the test at a wrong size, because the lines below index into the list.
    ASSERT_EQ(ZeirituList.size(), 3u);
    EXPECT_EQ(ZeirituKbnHigh, 2);
    EXPECT_EQ(ZeirituList[0].RateKbn, 0);
    EXPECT_TRUE(ZeirituList[0].GenkouKbn);
    EXPECT_EQ(fnGetZeiritu(9), money("8"));
    ASSERT_EQ(ZeirituUseList.size(), 3u);
    EXPECT_FALSE(ZeirituUseList[0].UseKbn);  // 8 %: flag [2] is off here
    EXPECT_TRUE(ZeirituUseList[2].UseKbn);   // 3 %: flag [0]
}

TEST_F(TaxTest, SpecifiedTaxablePurchases)
{
    QString msg;
    // The restrictions concern the listed codes alone; 110 passes with the same rate and date that
    // 551 is refused for on the next line.
    EXPECT_TRUE(fnCheckTokuteiKazeiSiire(msg, 110, 2, TDateTime::encodeDate(2014, 1, 1)));
    EXPECT_FALSE(fnCheckTokuteiKazeiSiire(msg, 551, 2, TDateTime::encodeDate(2014, 1, 1)));
    EXPECT_EQ(msg, QStringLiteral("特定課税仕入れ用の消費税コード[551,552,553,581,582,583]では税率[5%]は使用できません。"));
    // The last refused day. The same family of codes is accepted one day later, on 1 October 2015.
    EXPECT_FALSE(fnCheckTokuteiKazeiSiire(msg, 583, 0, TDateTime::encodeDate(2015, 9, 30)));
    EXPECT_TRUE(msg.endsWith(QStringLiteral("]より前の取引を登録できません。")));
    EXPECT_TRUE(fnCheckTokuteiKazeiSiire(msg, 553, 0, TDateTime::encodeDate(2015, 10, 1)));
    EXPECT_FALSE(fnCheckTokuteiKazeiSiire(msg, 552, 4, TDateTime::encodeDate(2020, 1, 1)));
    EXPECT_TRUE(msg.contains(QStringLiteral("軽減8%")));
}

TEST_F(TaxTest, DeductionRatios)
{
    struct Case {
        int code, kind;
        const char* ratio;
    };
    // Kind 0 goes with 100 percent, 1 with 80 and 2 with 50. Kind -1 means that no ratio applies,
    // yet ratio is still set to 100, so callers can multiply by it without a special case.
    for (const Case& c : {Case{511, 0, "100"}, Case{566, 1, "80"}, Case{717, 2, "50"}, Case{769, 2, "50"},
                          Case{714, 1, "80"}, Case{510, -1, "100"}, Case{520, -1, "100"}, Case{110, -1, "100"}}) {
        Currency ratio;
        EXPECT_EQ(fnGetKoujoWariai(c.code, ratio), c.kind) << c.code;
        EXPECT_EQ(ratio, money(c.ratio)) << c.code;
    }
    EXPECT_FALSE(fnIsSameKoujoWariai(610, 714));  // 100 against 80
    EXPECT_TRUE(fnIsSameKoujoWariai(110, 714));   // no tax on one side
    EXPECT_TRUE(fnIsSameKoujoWariai(711, 610));
}

TEST_F(TaxTest, MasterLookupAndItsLoader)
{
    QString g, t;
    int s = 0, uh = 0, dc = 0, cls = 0;
    EXPECT_TRUE(fnGetTaxKbn(714, g, t, s, uh, dc, cls));
    EXPECT_EQ(uh, 2);
    // A miss overwrites the outputs too: uh still held 2 from the lookup of 714 and must come back
    // as 0.
    EXPECT_FALSE(fnGetTaxKbn(999, g, t, s, uh, dc, cls));
    EXPECT_EQ(g, QStringLiteral("Error"));
    EXPECT_EQ(s, 9);
    EXPECT_EQ(uh, 0);
    EXPECT_EQ(fnGetKariukeKaribaraiKbn2(610, true), 1);

    // An emptied master is read again through the loader.
    int loads = 0;
    // The loader counts its calls and replaces the master with a single row, so code 714 from
    // SetUp can no longer be found.
    TaxMstLoadProc = [&loads](TTaxKbnList& list) {
        ++loads;
        list = {row(300, 1)};
        return true;
    };
    pcTaxKbnListClear();
    EXPECT_TRUE(fnGetTaxKbn(300, g, t, s, uh, dc, cls));
    EXPECT_FALSE(fnGetTaxKbn(714, g, t, s, uh, dc, cls));
    // The miss on 714 must not start a second load; an empty master is what triggers reading, not
    // an unknown code.
    EXPECT_EQ(loads, 1);
    // The loader holds a reference to the local counter, so it has to be removed before this test
    // returns.
    TaxMstLoadProc = nullptr;
}

TEST_F(TaxTest, ReducedDeductionWorkedExample)
{
    AccInf.TAXU_HASUU = 1;
    AccInf.TAXH_HASUU = 0;
    TSWKREC swk;
    swk.KINGAKU = money("1000");
    swk.AUTCALCU = 1;
    swk.TAXCALCU = 1;
    swk.LK.KCODE = QStringLiteral("5000");
    // Code 714 has the 80 percent ratio. The expected tax of 78 is not simply 80 percent of 100;
    // it agrees with 1000 * 8 / 102 = 78.43 without the fraction.
    swk.LK.TAXCODE = 714;
    swk.LK.ZEIRITUKBN = 0;
    ASSERT_TRUE(fnCalcSwkSideTax(swk, swk.LK));
    EXPECT_EQ(swk.LK.NUK, money("1000"));
    EXPECT_EQ(swk.LK.ZEI, money("78"));
    EXPECT_EQ(swk.LK.RIT, money("10"));
    EXPECT_EQ(swk.LK.TAXUH, 2);
}

TEST_F(TaxTest, EntryTaxBalancesBothSides)
{
    TSWKREC swk;
    // The fraction is there to be cut: rounding mode 0 turns 1000.7 into 1000, 10 percent of which
    // is 100. The credit side has no tax of its own and takes 1000 + 100 = 1100, so both sides
    // agree.
    swk.KINGAKU = money("1000.7");
    swk.AUTCALCU = 1;
    swk.TAXCALCU = 1;
    swk.LK.KCODE = QStringLiteral("5000");
    swk.LK.TAXCODE = 711;
    swk.LK.ZEIRITUKBN = 0;
    swk.RK.KCODE = QStringLiteral("1110");
    swk.RK.TAXCODE = 110;
    ASSERT_TRUE(fnCalcSwkTax(swk));
    EXPECT_EQ(swk.KINGAKU, money("1000"));
    EXPECT_EQ(swk.LK.ZEI, money("100"));
    EXPECT_EQ(swk.RK.NUK, money("1100"));
    EXPECT_EQ(swk.RK.ZEI, Currency());
    EXPECT_EQ(swk.ZEIGAKU, money("100"));
    EXPECT_EQ(swk.OLDRATE, 0);

    // Tax included, entered by hand.
    TSWKREC hand;
    // Here the amount already contains the tax, so the net is 1100 - 99 = 1001. The typed 99 is
    // kept and not recalculated to 100.
    hand.KINGAKU = money("1100");
    hand.ZEIGAKU = money("99");
    hand.TAXCALCU = 0;
    hand.LK.TAXCODE = 711;
    ASSERT_TRUE(fnCalcSwkTax(hand));
    EXPECT_EQ(hand.LK.NUK, money("1001"));
    EXPECT_EQ(hand.LK.ZEI, money("99"));

    // A specified taxable purchase computes no tax.
    TSWKREC tokutei;
    tokutei.KINGAKU = money("500");
    tokutei.AUTCALCU = 1;
    tokutei.TAXCALCU = 1;
    // Code 551 makes the calculation change TAXCALCU from 1 to 2 in the entry itself, and the tax
    // stays zero although automatic calculation was requested.
    tokutei.LK.TAXCODE = 551;
    ASSERT_TRUE(fnCalcSwkTax(tokutei));
    EXPECT_EQ(tokutei.TAXCALCU, 2);
    EXPECT_EQ(tokutei.ZEIGAKU, Currency());
}
