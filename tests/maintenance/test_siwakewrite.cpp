// The entry writer on a real data set: the journal procedures, delete and
// restore, notes, numbers, the account and cost-unit look-ups and the
// validation.

#include "JournalFixture.h"
#include "maintenance/z5SiwakeWrite.h"

#include <stdexcept>

namespace {

using journaltest::JournalTest;

class SiwakeWriteTest : public JournalTest {
protected:
    void SetUp() override
    {
        JournalTest::SetUp();
        w.SetIBTransaction(&dm.IBTransactionDAT);
    }
    // A cash sale: debit cash 111, credit sales 411.
    TSWKREC Entry(int month, int day, int64_t yen, const QString& debit = QStringLiteral("111"),
                  const QString& credit = QStringLiteral("411"))
    {
        TSWKREC r;
        w.InitSiwakeRec(r, 0, TDateTime::encodeDate(2026, month, day));
        r.SCODE = QString();
        r.LK.KCODE = debit;
        r.LK.HCODE = QStringLiteral(" ");
        r.RK.KCODE = credit;
        r.RK.HCODE = QStringLiteral(" ");
        r.LK.TAXCODE = 910;
        r.RK.TAXCODE = 110;
        r.KINGAKU = Currency::fromInt(yen);
        r.AUTCALCU = 1;
        r.TEKTEXT = QStringLiteral("店頭売上");
        return r;
    }
    // Validates and writes an entry through a writer (the fixture's by
    // default), each step committed.
    int32_t Put(TSWKREC& r, TSiwakeWrite* writer = nullptr)
    {
        TSiwakeWrite& by = writer ? *writer : w;
        int32_t no = 0;
        QString msg;
        by.TransStart = true;
        EXPECT_TRUE(by.TestSiwake(r, no, msg)) << no << " " << msg.toStdString();
        fnCalcSwkTax(r);
        by.TransStart = true;
        return by.PutSiwake(r);
    }
    TSiwakeWrite w;
};

// Work done under the writer's transaction convention and left by an
// exception is rolled back by the guard: the next operation that commits
// makes only its own entry permanent.
TEST_F(SiwakeWriteTest, AnExceptionMidWriteLeavesNothingEntered)
{
    w.TransStart = true;
    w.ExecuteKamokuList(QString());
    try {
        w.TransStart = true;
        TSiwakeWrite::TTransGuard t(w);
        ASSERT_TRUE(dm.IBTransactionDAT.Active());
        w.TransStart = false;  // the operations inside join the guard's transaction
        for (int day : {1, 2}) {
            TSWKREC r = Entry(4, day, 11000);
            int32_t no = 0;
            QString msg;
            ASSERT_TRUE(w.TestSiwake(r, no, msg)) << msg.toStdString();
            fnCalcSwkTax(r);
            ASSERT_GT(w.PutSiwake(r), 0);
        }
        throw std::runtime_error("stopped between two writes");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(dm.IBTransactionDAT.Active());
    EXPECT_FALSE(w.TransStart);
    TSWKREC later = Entry(4, 3, 700);
    ASSERT_GT(Put(later), 0);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM SIWAKE WHERE TAISHAKU=1"), 1);
    EXPECT_EQ(Text("SELECT SUM(KAR_NUK) FROM KAMOKU_MS WHERE KCODE='K001'"), QStringLiteral("700"));
}

TEST_F(SiwakeWriteTest, InsertWritesBothRowsLinkRowAndTotals)
{
    w.TransStart = true;
    w.ExecuteKamokuList(QString());
    TSWKREC r = Entry(4, 1, 11000);
    const int32_t rec = Put(r);
    ASSERT_GT(rec, 0);
    EXPECT_EQ(r.REC, rec);
    EXPECT_EQ(r.SWKNO, r.SWKREC);
    EXPECT_GT(r.SITREC, 0);
    EXPECT_EQ(r.SDAYNUM, 1);
    EXPECT_FALSE(w.TransStart);
    EXPECT_FALSE(dm.IBTransactionDAT.Active());
    // Two rows, internal codes stored, the mirrored row on the credit side.
    EXPECT_EQ(Int("SELECT COUNT(*) FROM SIWAKE WHERE SWKREC=" + QString::number(r.SWKREC)), 2);
    EXPECT_EQ(Text("SELECT KCODE||'/'||R_KCODE FROM SIWAKE WHERE TAISHAKU=1"), QStringLiteral("K001/K003"));
    EXPECT_EQ(Text("SELECT KCODE||'/'||R_KCODE FROM SIWAKE WHERE TAISHAKU=2"), QStringLiteral("K003/K001"));
    EXPECT_EQ(Text("SELECT USERCODE||'/'||R_USERCODE||'/'||KNAME FROM SIWAKE_VIEW WHERE REC=" + QString::number(rec)),
              QStringLiteral("111/411/現金"));
    EXPECT_EQ(Int("SELECT COUNT(*) FROM SIWAKE2"), 1);
    // Sales of 11,000 with 10 % tax included: 10,000 + 1,000 on the credit side of 411 in April (period 5).
    EXPECT_EQ(Text("SELECT KAS_NUK||'/'||KAS_TAX FROM KAMOKU_MS WHERE KCODE='K003' AND MNUM=5"),
              QStringLiteral("10000.0000/1000.0000"));
    EXPECT_EQ(Text("SELECT KAR_NUK FROM KAMOKU_MS WHERE KCODE='K001' AND MNUM=5"), QStringLiteral("11000"));

    // A second entry the same day gets the next day number; update and delete.
    TSWKREC second = Entry(4, 1, 5000);
    Put(second);
    EXPECT_EQ(second.SDAYNUM, 2);
    second.KINGAKU = Currency::fromInt(2200);
    fnCalcSwkTax(second);
    w.TransStart = true;
    EXPECT_EQ(w.PutSiwake(second), 0);
    EXPECT_EQ(Text("SELECT KAS_NUK FROM KAMOKU_MS WHERE KCODE='K003' AND MNUM=5"), QStringLiteral("12000"));
    w.TransStart = true;
    EXPECT_EQ(w.DeleteSiwake(second.SWKREC), 1);
    w.TransStart = true;
    EXPECT_EQ(w.IsYuukouSiwake(second.REC), -1);
    w.TransStart = true;
    EXPECT_EQ(w.IsYuukouSiwake(999999), 0);
    w.TransStart = true;
    EXPECT_EQ(w.IsYuukouSiwake(r.REC), 1);
    EXPECT_EQ(Text("SELECT KAS_NUK FROM KAMOKU_MS WHERE KCODE='K003' AND MNUM=5"), QStringLiteral("10000"));
    // Updating a deleted entry fails and changes nothing.
    TSWKREC gone = second;
    w.TransStart = true;
    EXPECT_EQ(w.PutSiwake(gone), -1);
    w.TransStart = true;
    EXPECT_EQ(w.DeleteSiwake(second.SWKREC), 0);
    // Restored on a day whose only live entry is day 1: number 2, and back in the totals.
    w.TransStart = true;
    EXPECT_EQ(w.RestoreSiwake(second.SWKREC), 1);
    EXPECT_EQ(Int("SELECT SDAYNUM FROM SIWAKE WHERE TAISHAKU=1 AND SWKREC=" + QString::number(second.SWKREC)), 2);
    EXPECT_EQ(Text("SELECT KAS_NUK FROM KAMOKU_MS WHERE KCODE='K003' AND MNUM=5"), QStringLiteral("12000"));

    // Read back through the writer: user codes, not internal codes.
    TSWKREC back;
    w.TransStart = true;
    w.GetSiwake(back, r.REC, 0);
    EXPECT_EQ(back.LK.KCODE, QStringLiteral("111"));
    EXPECT_EQ(back.RK.KCODE, QStringLiteral("411"));
    EXPECT_EQ(back.KINGAKU, Currency::fromInt(11000));
    EXPECT_EQ(back.RK.NUK, Currency::fromInt(10000));
    EXPECT_EQ(back.TEKTEXT, QStringLiteral("店頭売上"));
    TSWKREC viaView;
    w.TransStart = true;
    w.GetSiwake(viaView, r.REC, 1);
    EXPECT_EQ(viaView.RK.KCODE, QStringLiteral("411"));
    EXPECT_EQ(viaView.SWKREC, r.SWKREC);
    w.Nendo = 5;  // no such year: the record stays initialised
    TSWKREC none;
    w.TransStart = true;
    w.GetSiwake(none, r.REC, 0);
    EXPECT_EQ(none.REC, 0);
    EXPECT_FALSE(dm.IBTransactionDAT.Active());
}

// Without tax the trial balance takes the tax of the taxed sides out of
// their accounts and shows it on the suspense tax accounts: through writing,
// changing, deleting and restoring entries it stays balanced, and each
// suspense account holds exactly the tax of the live journal rows of its
// kind (received tax on the credit side of sales, paid tax on the debit
// side of purchases), also within a department.
TEST_F(SiwakeWriteTest, TaxTotalsFollowTheJournalIntoTheTrialBalanceWithoutTax)
{
    ds.Connect();
    for (auto [k, u, g, n] : {std::tuple{"K152", "152", "1520", "仮払消費税"}, {"K335", "335", "3350", "仮受消費税"}}) {
        ds.Insert("KAMOKUMST", {{"KCODE", k}, {"USERCODE", u}, {"GROUPM1", g}, {"KNAME", n}});
        ds.Insert("HOJOMST", {{"KCODE", k}, {"HCODE", " "}, {"HNAME", ""}});
        ds.Insert("KAMOKU_SZ", {{"SCODE", ""}, {"KCODE", k}, {"HCODE", " "}, {"BCODE", " "}});
        ds.Insert("ACCDEF2", {{"KCODE", k}, {"KNAME", n}});
    }
    ds.Disconnect();
    w.TransStart = true;
    w.ExecuteKamokuList(QString());

    QStringList debits;
    QStringList credits;
    for (int p = 1; p <= 16; ++p) {
        debits << QStringLiteral("KAR%1").arg(p, 2, 10, QLatin1Char('0'));
        credits << QStringLiteral("KAS%1").arg(p, 2, 10, QLatin1Char('0'));
    }
    // Debits, credits, the received and the paid suspense account's balance
    // of the trial balance without tax (account rows only).
    const QString sums = QStringLiteral("SELECT CAST(SUM(%1) AS BIGINT) AS D, CAST(SUM(%2) AS BIGINT) AS C,"
                                        " CAST(SUM(IIF(KCODE='K335', %2 - (%1), 0)) AS BIGINT) AS R,"
                                        " CAST(SUM(IIF(KCODE='K152', %1 - (%2), 0)) AS BIGINT) AS P FROM %3 WHERE HCODE=''")
                             .arg(debits.join(u'+'), credits.join(u'+'));
    auto expectBalanced = [&](const char* step) {
        SCOPED_TRACE(step);
        // The tax of the live rows by kind, from the journal itself.
        const qint64 received = Int("SELECT COALESCE(SUM(IIF(TAISHAKU=2, ZEI, -ZEI)), 0) FROM SIWAKE"
                                    " WHERE DELFLG=0 AND TAXUH=1");
        const qint64 paid = Int("SELECT COALESCE(SUM(IIF(TAISHAKU=1, ZEI, -ZEI)), 0) FROM SIWAKE"
                                " WHERE DELFLG=0 AND TAXUH=2");
        const qint64 gross = Int("SELECT COALESCE(SUM(NUK + ZEI), 0) FROM SIWAKE WHERE DELFLG=0 AND TAISHAKU=1");
        const QStringList all = Rows(sums.arg(QStringLiteral("SP_SISANHYO(1, '', '')")));
        ASSERT_EQ(all.size(), 1);
        EXPECT_EQ(all[0], QStringLiteral("D=%1\tC=%1\tR=%2\tP=%3")
                              .arg(gross)
                              .arg(received)
                              .arg(paid));
        // With tax the suspense accounts hold nothing of it.
        EXPECT_EQ(Rows(sums.arg(QStringLiteral("SP_SISANHYO(0, '', '')"))),
                  QStringList{QStringLiteral("D=%1\tC=%1\tR=0\tP=0").arg(gross)});
        // Department 01 alone: its travel costs' paid tax.
        const qint64 paid01 = Int("SELECT COALESCE(SUM(ZEI), 0) FROM SIWAKE WHERE DELFLG=0 AND TAXUH=2"
                                  " AND TAISHAKU=1 AND BCODE='01'");
        EXPECT_EQ(Int("SELECT SUM(" + debits.join(u'+') + ") FROM SP_SISANHYO_BUMONGOKEI(1, '01')"
                      " WHERE HCODE='' AND KCODE='K152'"),
                  paid01);
    };

    TSWKREC sale = Entry(4, 1, 11000);
    ASSERT_GT(Put(sale), 0);
    TSWKREC supplies = Entry(4, 2, 3300, QStringLiteral("611"), QStringLiteral("111"));
    supplies.LK.TAXCODE = 310;
    supplies.RK.TAXCODE = 910;
    ASSERT_GT(Put(supplies), 0);
    TSWKREC travel = Entry(5, 7, 5500, QStringLiteral("651"), QStringLiteral("111"));
    travel.LK.TAXCODE = 310;
    travel.LK.BCODE = QStringLiteral("01");
    travel.RK.TAXCODE = 910;
    ASSERT_GT(Put(travel), 0);
    expectBalanced("written");
    EXPECT_EQ(Int("SELECT SUM(KAS) FROM KAMOKU_TAX WHERE KKUBUN=1"), 1000);
    EXPECT_EQ(Int("SELECT SUM(KAR) FROM KAMOKU_TAX WHERE KKUBUN=2"), 800);

    // Changed: a larger sale moved into May, the supplies at a reduced rate.
    sale.HIZUKE = TDateTime::encodeDate(2026, 5, 3);
    sale.MNUM = 6;
    sale.KINGAKU = Currency::fromInt(22000);
    fnCalcSwkTax(sale);
    w.TransStart = true;
    ASSERT_EQ(w.PutSiwake(sale), 0);
    supplies.LK.ZEIRITUKBN = 4;
    fnCalcSwkTax(supplies);
    w.TransStart = true;
    ASSERT_EQ(w.PutSiwake(supplies), 0);
    expectBalanced("changed");
    EXPECT_EQ(Int("SELECT COALESCE(SUM(KAS), 0) FROM KAMOKU_TAX WHERE KKUBUN=1 AND MNUM=5"), 0);
    EXPECT_EQ(Int("SELECT SUM(KAS) FROM KAMOKU_TAX WHERE KKUBUN=1 AND MNUM=6"), 2000);
    EXPECT_EQ(Int("SELECT SUM(KAR) FROM KAMOKU_TAX WHERE KKUBUN=2"), 744);

    // Deleted and restored.
    w.TransStart = true;
    ASSERT_EQ(w.DeleteSiwake(travel.SWKREC), 1);
    expectBalanced("deleted");
    EXPECT_EQ(Int("SELECT SUM(KAR) FROM KAMOKU_TAX WHERE KKUBUN=2"), 244);
    w.TransStart = true;
    ASSERT_EQ(w.DeleteSiwake(sale.SWKREC), 1);
    expectBalanced("the sale deleted");
    EXPECT_EQ(Int("SELECT SUM(KAS) FROM KAMOKU_TAX WHERE KKUBUN=1"), 0);
    w.TransStart = true;
    ASSERT_EQ(w.RestoreSiwake(travel.SWKREC), 1);
    expectBalanced("restored");
}

// A run that leaves its totals for later adds, in its own transaction, the
// entries it wrote and no other: an entry another connection wrote and
// committed in the middle of the run (in another branch, whose rows the run
// does not hold), numbered between the run's entries, keeps the totals it
// was given once. A list that does not name the run's entries is refused
// with nothing added, and a writer that commits entry by entry cannot leave
// totals for later.
TEST_F(SiwakeWriteTest, TotalsLeftForLaterCountOnlyTheRunsOwnEntries)
{
    AddBranches();
    AccInf.SITEN_KANRI = 0;
    w.TransStart = true;
    w.ExecuteKamokuList(QString());
    w.TransStart = true;
    ASSERT_TRUE(w.TotalsLaterKept());
    TIBDatabase other;
    other.DatabaseName = ds.Path();
    other.Params = TDM::fnConnectParams();
    other.Open();
    TIBTransaction otherTr(&other);
    TSiwakeWrite w2;
    w2.SetIBTransaction(&otherTr);
    w2.SetSCODE(QStringLiteral("01"));
    w2.TransStart = true;
    w2.ExecuteKamokuList(QStringLiteral("01"));

    TIBTransaction& run = dm.IBTransactionDAT;
    run.StartTransaction();
    w.TotalsLater = true;
    auto putInRun = [&](TSWKREC& r) {
        int32_t no = 0;
        QString msg;
        w.TransStart = false;
        EXPECT_TRUE(w.TestSiwake(r, no, msg)) << no << " " << msg.toStdString();
        fnCalcSwkTax(r);
        EXPECT_GT(w.PutSiwake(r), 0);
    };
    TSWKREC first = Entry(4, 1, 11000);
    putInRun(first);
    TSWKREC between = Entry(4, 2, 3300);
    between.SCODE = QStringLiteral("01");
    ASSERT_GT(Put(between, &w2), 0);
    TSWKREC last = Entry(5, 7, 5500);
    putInRun(last);
    ASSERT_LT(first.SWKREC, between.SWKREC);
    ASSERT_LT(between.SWKREC, last.SWKREC);

    auto inRun = [&](const QString& sql) {
        TIBSQL q(&dm.IBDatabaseDAT, &run);
        q.SQL.SetText(sql);
        q.ExecQuery();
        const QString v = q.Fields(0).AsString();
        q.Close();
        return v;
    };
    const QString sales = QStringLiteral("SELECT COALESCE(SUM(KAS_NUK), 0) FROM KAMOKU_MS WHERE KCODE='K003' AND SCODE=''");
    const QString received = QStringLiteral("SELECT COALESCE(SUM(KAS), 0) FROM KAMOKU_TAX WHERE KKUBUN=1");
    // Until then the run's entries are in no total; the other's is.
    EXPECT_EQ(inRun(sales), QStringLiteral("0"));
    EXPECT_EQ(inRun(received), QStringLiteral("300"));
    w.TransStart = false;
    EXPECT_THROW(w.PutTotalsLater({first.SWKREC, last.SWKREC, last.SWKREC + 1000}), EIBError);
    EXPECT_EQ(inRun(sales), QStringLiteral("0"));
    w.TransStart = true;
    EXPECT_THROW(w.PutTotalsLater({first.SWKREC, last.SWKREC}), std::logic_error);
    w.TransStart = false;
    w.PutTotalsLater({first.SWKREC, last.SWKREC});
    run.Commit();

    // Every total is the journal's, each entry counted once.
    EXPECT_EQ(Text(sales), QStringLiteral("15000"));
    EXPECT_EQ(Text(received), QStringLiteral("1800"));
    const QStringList totals = Rows(QStringLiteral(
        "SELECT SCODE,KCODE,HCODE,BCODE,MNUM,KAR_NUK,KAR_TAX,KAS_NUK,KAS_TAX FROM KAMOKU_MS ORDER BY 1,2,3,4,5"));
    EXPECT_EQ(totals, Rows(QStringLiteral(
                          "SELECT SCODE,KCODE,HCODE,BCODE,MNUM,SUM(IIF(TAISHAKU=1,NUK,0)) AS KAR_NUK,"
                          "SUM(IIF(TAISHAKU=1,ZEI,0)) AS KAR_TAX,SUM(IIF(TAISHAKU=1,0,NUK)) AS KAS_NUK,"
                          "SUM(IIF(TAISHAKU=1,0,ZEI)) AS KAS_TAX FROM SIWAKE WHERE DELFLG=0 "
                          "GROUP BY 1,2,3,4,5 ORDER BY 1,2,3,4,5")));
    ASSERT_EQ(totals.size(), 6);
    other.Close();
}

TEST_F(SiwakeWriteTest, RestoreOnAnEmptyDayAndOldDataVersion)
{
    w.TransStart = true;
    w.ExecuteKamokuList(QString());
    TSWKREC r = Entry(5, 10, 3300);
    Put(r);
    w.TransStart = true;
    w.DeleteSiwake(r.SWKREC);
    w.TransStart = true;
    w.RestoreSiwake(r.SWKREC);
    EXPECT_EQ(Int("SELECT SDAYNUM FROM SIWAKE WHERE TAISHAKU=1 AND SWKREC=" + QString::number(r.SWKREC)), 0);
    AccInf.DataVerMajor = 6;
    AccInf.DataVerMinor = 0;
    TSWKREC old = Entry(5, 11, 1100);
    Put(old);
    EXPECT_EQ(old.SITREC, 0);
}

TEST_F(SiwakeWriteTest, LinkKeysNotesAndNumbers)
{
    EXPECT_EQ(TSiwakeWrite::GetLinkKeyOfKeyName(QStringLiteral("SNO=12,ROW=3,"), QStringLiteral("ROW")),
              QStringLiteral("ROW=3"));
    EXPECT_EQ(TSiwakeWrite::GetLinkKeyOfValue(QStringLiteral("SNO=12,ROW=3,"), QStringLiteral("ROW")), QStringLiteral("3"));
    EXPECT_EQ(TSiwakeWrite::GetLinkKeyOfKeyName(QStringLiteral("SNO=12,ROW=3,"), QStringLiteral("X")), QString());
    w.TransStart = true;
    EXPECT_EQ(w.GetNextGroupNumber(), 1);
    w.TransStart = true;
    w.ExecuteKamokuList(QString());
    // Three entries of one receipt voucher (kind 13, number 4), rows 3, 13 and 3 of another key.
    QList<TSWKREC> entries;
    for (const char* key : {"SNO=1,ROW=3,", "SNO=1,ROW=13,", "SNO=2,ROW=3,LRKBN=-1,"}) {
        TSWKREC r = Entry(6, 1, 1100);
        r.DNUM = 7;
        r.LINKKUB = 13;
        r.LINKREC = 4;
        r.LINKKEY = QString::fromLatin1(key);
        Put(r);
        entries << r;
    }
    w.TransStart = true;
    EXPECT_EQ(w.GetNextGroupNumber(), 8);
    w.TransStart = true;
    EXPECT_EQ(w.GetNextDenpyouNumber(13), 5);
    w.TransStart = true;
    EXPECT_EQ(w.GetNextDenpyouNumber(12), 1);
    // Mode 2: every entry of the voucher whose key holds the item ROW=3 (not ROW=13).
    w.TransStart = true;
    EXPECT_EQ(w.PutSiwakeFusenInfo(entries[0].SWKREC, 13, 4, entries[0].LINKKEY, 0, 2), 2);
    EXPECT_EQ(Rows("SELECT FUSEN1 FROM SIWAKE WHERE TAISHAKU=1 ORDER BY SWKREC"),
              (QStringList{"FUSEN1=2", "FUSEN1=0", "FUSEN1=2"}));
    // A key with LRKBN=- changes the one entry only.
    w.TransStart = true;
    EXPECT_EQ(w.PutSiwakeMemoInfo(entries[2].SWKREC, 13, 4, entries[2].LINKKEY, 1, QStringLiteral("確認済")), 1);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM SIWAKE WHERE AO_COMMENT='確認済'"), 2);  // both rows of one entry
    EXPECT_EQ(w.PutSiwakeMemoInfo(0, 13, 4, QString(), 1, QStringLiteral("x")), 0);
    // The work table.
    TSiwakeChushutuWorkRec wk{1, 10012, entries[0].SWKREC, QStringLiteral("抽出")};
    w.TransStart = true;
    EXPECT_EQ(w.AddSiwakeChushutuWork(&wk), 1);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM WK_SIWAKE_CHUSHUTU"), 1);
    w.TransStart = true;
    EXPECT_EQ(w.DeleteSiwakeChushutuWork(&wk), 1);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM WK_SIWAKE_CHUSHUTU"), 0);
}

TEST_F(SiwakeWriteTest, AccountListAndFinds)
{
    w.TransStart = true;
    w.ExecuteKamokuList(QString());
    EXPECT_FALSE(w.TransStart);
    EXPECT_EQ(w.KamokuCount(), 10);
    EXPECT_TRUE(w.FindKCODE(QStringLiteral("131")));
    EXPECT_FALSE(w.FindKCODE(QStringLiteral("K002")));  // internal codes are never matched
    EXPECT_TRUE(w.FindKamoku(QStringLiteral("131"), QStringLiteral("2"), QString()));
    EXPECT_EQ(w.KAMOKUREC(w.KamokuIndex()).HOJO.HNAME, QStringLiteral("南北信金"));
    EXPECT_TRUE(w.FindKamoku(QStringLiteral("111"), QStringLiteral(" "), QString()));
    EXPECT_FALSE(w.FindKamoku(QStringLiteral("651"), QStringLiteral(" "), QStringLiteral("03")));
    EXPECT_TRUE(w.FindKamokuBCODE(QStringLiteral("651"), QStringLiteral("02")));
    EXPECT_EQ(w.NeedItem(QStringLiteral("131")), niHojo);
    EXPECT_EQ(w.NeedItem(QStringLiteral("651")), niBumon);
    EXPECT_EQ(w.NeedItem(QStringLiteral("111")), niNone);
    EXPECT_EQ(w.NeedItem(QStringLiteral("999")), niNone);
    EXPECT_EQ(w.KCodeToUserCode(QStringLiteral("K004")), QStringLiteral("611"));
    EXPECT_THROW(w.KAMOKUREC(10), std::out_of_range);
    w.TransStart = true;
    EXPECT_EQ(w.GetStatusHojoOrBumon(QString(), QStringLiteral("131")), niHojo);
    w.TransStart = true;
    EXPECT_TRUE(w.IsBumon(QString(), QStringLiteral("651"), QStringLiteral("01")));
    w.TransStart = true;
    EXPECT_FALSE(w.IsBumon(QString(), QStringLiteral("651"), QStringLiteral(" ")));
    // Sub-accounts, with further conditions bound as parameters: a value is
    // only ever compared, and a name that is no column of the view is refused.
    const struct {
        const char* hcode;
        TSiwakeWrite::TKamokuViewWhere where;
        bool found;
    } hojo[] = {
        {"1", {}, true},
        {"2", {{QStringLiteral("kcode"), QStringLiteral("K002")}}, true},
        {"1", {{QStringLiteral("KCODE"), QStringLiteral("K001")}}, false},
        {"1", {{QStringLiteral("KCODE"), QStringLiteral("'OR''='")}}, false},
        {" ", {}, false},
        {"9", {}, false},
    };
    for (const auto& c : hojo) {
        w.TransStart = true;
        EXPECT_EQ(w.IsHojo(QString(), QStringLiteral("131"), QString::fromLatin1(c.hcode), c.where), c.found) << c.hcode;
    }
    w.TransStart = true;
    EXPECT_THROW(w.IsHojo(QString(), QStringLiteral("131"), QStringLiteral("1"), {{QStringLiteral("1=1 OR KCODE"), QString()}}),
                 std::invalid_argument);
    // A branch without rows.
    w.TransStart = true;
    w.ExecuteKamokuList(QStringLiteral("09"));
    EXPECT_EQ(w.KamokuCount(), 0);
    EXPECT_FALSE(w.FindKamoku(QStringLiteral("111"), QString(), QString()));
    // The database look-up (list of another branch) and the list give the same row.
    w.TransStart = true;
    ASSERT_TRUE(w.GetKamokuRec(QString(), QString(), QStringLiteral("131"), QStringLiteral("1")));
    EXPECT_EQ(w.KMKREC().KAMOKU.KCODE, QStringLiteral("K002"));
    EXPECT_EQ(w.KMKREC().HOJO.HNAME, QStringLiteral("東西銀行"));
    EXPECT_EQ(w.KMKREC().SISETU.SNAME, QStringLiteral("本社"));
    const TBALANCE fromDb = w.KMKREC();
    w.TransStart = true;
    w.ExecuteKamokuList(QString());
    w.TransStart = true;
    ASSERT_TRUE(w.GetKamokuRec(QString(), QString(), QStringLiteral("131"), QStringLiteral("1")));
    EXPECT_EQ(w.KMKREC().KAMOKU.KNAME, fromDb.KAMOKU.KNAME);
    EXPECT_EQ(w.KMKREC().SISETU.SNAME, fromDb.SISETU.SNAME);
    EXPECT_EQ(w.KMKREC().HOJO.HNAME, fromDb.HOJO.HNAME);
    // Seven characters: never found, KMKREC untouched.
    w.TransStart = true;
    EXPECT_FALSE(w.GetKamokuRec(QString(), QString(), QStringLiteral("1310000"), QString()));
    EXPECT_EQ(w.KMKREC().KAMOKU.KCODE, QStringLiteral("K002"));
}

TEST_F(SiwakeWriteTest, RateKindGateAndCostUnits)
{
    EXPECT_FALSE(TSiwakeWrite::fnRateKindColumns(11, 0, 9));
    EXPECT_TRUE(TSiwakeWrite::fnRateKindColumns(11, 1, 0));
    EXPECT_TRUE(TSiwakeWrite::fnRateKindColumns(12, 0, 0));
    AccInf.KobetuGenka_Use = 1;
    w.TransStart = true;
    w.ExecuteKobetuGenkaList();
    EXPECT_EQ(w.KobetuGenkaCount(), 2);
    EXPECT_TRUE(w.IsKobetuGenkaCode(QStringLiteral("012")));
    EXPECT_EQ(w.KobetuGenkaRec(w.KobetuGenkaIndex()).Value, QStringLiteral("渋谷店改装"));
    TSWKREC r;
    r.SNUM = 12;
    r.LK.KGROUP = QStringLiteral("4500");
    r.RK.KGROUP = QStringLiteral("3100");
    EXPECT_TRUE(w.IsYuukoKobetuGenkaSiwake(r));
    EXPECT_EQ(r.SNUM, 12);
    OemKind = 1;
    EXPECT_FALSE(w.IsYuukoKobetuGenkaSiwake(r));
    EXPECT_EQ(r.SNUM, 0);
    OemKind = 0;
    TSWKREC side;
    side.LK.KCODE = QStringLiteral("611");
    side.LK.TAXCODE = 310;
    side.OLDRATE = 7;
    w.SetMasterZeirituKbn(side, AccInf.KISHU, 3, QString());
    EXPECT_EQ(side.OLDRATE, 7);
    w.TransStart = true;
    w.ExecuteKamokuList(QString());
    w.SetMasterZeirituKbn(side, AccInf.KISHU, 1, QString());
    EXPECT_EQ(side.LK.RIT, Currency::fromInt(10));
    EXPECT_EQ(side.OLDRATE, 0);
}

TEST_F(SiwakeWriteTest, ValidationErrorsInOrder)
{
    w.WriteType = wtKousin;
    w.TransStart = true;
    w.ExecuteKamokuList(QString());
    AccInf.KobetuGenka_Use = 1;
    AccInf.KobetuGenkaLenMode = nvkbLen3;
    w.TransStart = true;
    w.ExecuteKobetuGenkaList();
    struct Case {
        const char* name;
        std::function<void(TSWKREC&)> change;
        int32_t no;
        QString msg;
    };
    const Case cases[] = {
        {"ok", [](TSWKREC&) {}, 0, QString()},
        {"after year end", [](TSWKREC& r) { r.HIZUKE = TDateTime::encodeDate(2027, 1, 1); }, 1,
         QStringLiteral("日付が会計期間外または、決算区分の設定が不正です。")},
        {"no date", [](TSWKREC& r) { r.HIZUKE = TDateTime(); }, 1, QString()},
        {"approved", [](TSWKREC& r) { r.SYOUNIN_HIZUKE = TDateTime::encodeDate(2026, 4, 2); }, 40,
         QStringLiteral("承認済みの仕訳が設定されました。")},
        {"cost unit", [](TSWKREC& r) { r.SNUM = 5; }, 4, QStringLiteral("個別原価コードの設定が不正です。")},
        {"unknown debit", [](TSWKREC& r) { r.LK.KCODE = QStringLiteral("777"); }, 11,
         QStringLiteral("借方の科目コードの設定が不正です。")},
        {"seven chars", [](TSWKREC& r) { r.RK.KCODE = QStringLiteral("4110000"); }, 21, QString()},
        {"sub-account needed", [](TSWKREC& r) { r.LK.KCODE = QStringLiteral("131"); }, 11,
         QStringLiteral("借方の補助コードの設定が不正です。")},
        {"department needed", [](TSWKREC& r) { r.LK.KCODE = QStringLiteral("651"); r.LK.TAXCODE = 310; }, 11,
         QStringLiteral("借方の部門コードの設定が不正です。")},
        {"unknown tax", [](TSWKREC& r) { r.LK.TAXCODE = 555; }, 12, QStringLiteral("借方の消費税コードの設定が不正です。")},
        {"zero amount", [](TSWKREC& r) { r.KINGAKU = Currency(); }, 31,
         QStringLiteral("金額の設定が不正です。（０円 または null）")},
        {"negative", [](TSWKREC& r) { r.KINGAKU = Currency::fromInt(-5); }, 31,
         QStringLiteral("金額にマイナス値が設定されました。")},
        {"too large", [](TSWKREC& r) { r.KINGAKU = Currency::fromInt(10000000000LL); }, 31,
         QStringLiteral("金額の設定が不正です。（桁数オーバー）")},
    };
    for (const Case& c : cases) {
        TSWKREC r = Entry(4, 1, 1100);
        c.change(r);
        int32_t no = -1;
        QString msg;
        w.TransStart = true;
        EXPECT_EQ(w.TestSiwake(r, no, msg), c.no == 0) << c.name;
        EXPECT_EQ(no, c.no) << c.name;
        if (!c.msg.isEmpty()) {
            EXPECT_EQ(msg, c.msg) << c.name;
        }
    }
    // The completed record: period, group, funds, names and tax kinds from the masters.
    TSWKREC ok = Entry(4, 1, 1100);
    ok.SNUM = 12;
    ok.TEKTEXT = QStringLiteral("a\tb\r\nc");
    int32_t no = 0;
    QString msg;
    w.TransStart = true;
    ASSERT_TRUE(w.TestSiwake(ok, no, msg));
    EXPECT_EQ(ok.MNUM, 5);  // April: the month after the first quarter's settlement slot
    EXPECT_EQ(ok.LK.KGROUP, QStringLiteral("1110"));
    EXPECT_EQ(ok.RK.SIKIN, 2);
    EXPECT_EQ(ok.RK.KNAME, QStringLiteral("売上高"));
    EXPECT_EQ(ok.RK.TAXUH, 1);
    EXPECT_EQ(ok.TEKTEXT, QStringLiteral("abc"));
    // A settlement entry on the year end is period 16; an ordinary one on the same day is not.
    TSWKREC kessan = Entry(12, 31, 1100);
    kessan.KESSAN = 1;
    w.TransStart = true;
    ASSERT_TRUE(w.TestSiwake(kessan, no, msg));
    EXPECT_EQ(kessan.MNUM, 16);
    TSWKREC plain = Entry(12, 31, 1100);
    w.TransStart = true;
    ASSERT_TRUE(w.TestSiwake(plain, no, msg));
    EXPECT_EQ(plain.MNUM, 15);
    // The audit lock: an audited date is refused for an ordinary operator.
    AccInf.KANSA_LOCK = 1;
    AccInf.KANSA_DATE = TDateTime::encodeDate(2026, 7, 1);
    AccInf.KANSA_FIXDATE = TDateTime::encodeDate(2026, 6, 30);
    SystemDef.OPLevel = 1;
    TSWKREC audited = Entry(6, 15, 1100);
    w.TransStart = true;
    EXPECT_FALSE(w.TestSiwake(audited, no, msg));
    EXPECT_EQ(no, 3);
    audited.HIZUKE = TDateTime::encodeDate(2026, 7, 15);
    audited.CTIME = TDateTime::encodeDate(2026, 7, 20);
    w.TransStart = true;
    EXPECT_FALSE(w.TestSiwake(audited, no, msg));
    EXPECT_EQ(no, 2);
    SystemDef.OPLevel = 9;
    w.TransStart = true;
    EXPECT_TRUE(w.TestSiwake(audited, no, msg));
    // Branch management with a blank branch: medical data say 施設.
    AccInf.SITEN_KANRI = 1;
    AccInf.DATATYPE = 3;
    TSWKREC branch = Entry(4, 1, 1100);
    w.TransStart = true;
    EXPECT_FALSE(w.TestSiwake(branch, no, msg));
    EXPECT_EQ(no, 5);
    EXPECT_EQ(msg, QStringLiteral("施設コードが不正です。"));
    // Skipping the account checks leaves the caller's names.
    AccInf.SITEN_KANRI = 0;
    w.SiwakeTestItem.Kamoku = false;
    TSWKREC named = Entry(4, 1, 1100);
    named.LK.KNAME = QStringLiteral("手入力");
    w.TransStart = true;
    EXPECT_TRUE(w.TestSiwake(named, no, msg));
    EXPECT_EQ(named.LK.KNAME, QStringLiteral("手入力"));
    EXPECT_FALSE(dm.IBTransactionDAT.Active());
}

// Names the user gave a stored entry (travel costs of department 01 paid from
// the bank's sub-account 1) stay while the name and its codes are those
// stored; a name or code that changed takes the master's name again.
TEST_F(SiwakeWriteTest, EditedNamesOfAStoredEntryStayUntilTheirCodesChange)
{
    const QString kname = QStringLiteral("旅費（出張）");
    const QString bname = QStringLiteral("営業部（東京）");
    const QString hname = QStringLiteral("東西銀行（本店）");
    TSWKREC r = Entry(4, 1, 3300, QStringLiteral("651"), QStringLiteral("131"));
    r.LK.BCODE = QStringLiteral("01");
    r.LK.TAXCODE = 310;
    r.RK.HCODE = QStringLiteral("1");
    r.RK.TAXCODE = 910;
    ASSERT_GT(Put(r), 0);
    ASSERT_EQ(r.LK.KNAME, QStringLiteral("旅費交通費"));
    // The user's names, written as typed.
    r.LK.KNAME = kname;
    r.LK.BNAME = bname;
    r.RK.HNAME = hname;
    w.TransStart = true;
    ASSERT_EQ(w.PutSiwake(r), 0);
    ASSERT_EQ(Text("SELECT KNAME||'/'||BNAME||'/'||R_HNAME FROM SIWAKE_VIEW WHERE REC=" + QString::number(r.REC)),
              kname + u'/' + bname + u'/' + hname);

    struct Case {
        const char* name;
        std::function<void(TSWKREC&)> change;
        QString kname, bname, hname;
    } cases[] = {
        {"unchanged", [](TSWKREC&) {}, kname, bname, hname},
        {"account name typed again", [](TSWKREC& e) { e.LK.KNAME = QStringLiteral("旅費"); },
         QStringLiteral("旅費交通費"), bname, hname},
        {"other department", [](TSWKREC& e) { e.LK.BCODE = QStringLiteral("02"); }, kname,
         QStringLiteral("総務部"), hname},
        {"other sub-account", [](TSWKREC& e) { e.RK.HCODE = QStringLiteral("2"); }, kname, bname,
         QStringLiteral("南北信金")},
        {"new entry", [](TSWKREC& e) { e.REC = 0; }, QStringLiteral("旅費交通費"), QStringLiteral("営業部"),
         QStringLiteral("東西銀行")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSWKREC e;
        w.TransStart = true;
        w.GetSiwake(e, r.REC, 0);
        ASSERT_EQ(e.LK.KNAME, kname);
        c.change(e);
        int32_t no = 0;
        QString msg;
        w.TransStart = true;
        ASSERT_TRUE(w.TestSiwake(e, no, msg)) << no << " " << msg.toStdString();
        EXPECT_EQ(e.LK.KNAME, c.kname);
        EXPECT_EQ(e.LK.BNAME, c.bname);
        EXPECT_EQ(e.RK.HNAME, c.hname);
    }
}

TEST_F(SiwakeWriteTest, LockConflictIsRetriedThenReported)
{
    w.TransStart = true;
    w.ExecuteKamokuList(QString());
    TSWKREC r = Entry(4, 1, 1100);
    Put(r);
    // Another connection holds the entry's rows.
    TIBDatabase other;
    other.DatabaseName = dm.IBDatabaseDAT.DatabaseName;
    other.Params = TDM::fnConnectParams();
    other.Open();
    TIBTransaction holder(&other);
    holder.Params = QStringList{QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
    holder.StartTransaction();
    TIBSQL lock(&other, &holder);
    lock.SQL.SetText(QStringLiteral("UPDATE SIWAKE SET FUSEN4=1 WHERE SWKREC=") + QString::number(r.SWKREC));
    lock.ExecQuery();
    lock.Close();
    dm.IBTransactionDAT.Params = holder.Params;
    w.LockRetryCount = 2;
    w.LockRetryWaitMs = 1;
    r.KINGAKU = Currency::fromInt(2200);
    w.TransStart = true;
    EXPECT_THROW(w.PutSiwake(r), EIBError);
    EXPECT_FALSE(dm.IBTransactionDAT.Active());
    holder.Rollback();
    w.TransStart = true;
    EXPECT_EQ(w.PutSiwake(r), 0);
    dm.IBTransactionDAT.Params.clear();
}

} // namespace

namespace {

// Past-year journals: an entry moved into the journal of the previous year or
// the year before (every journal column by name, the link and approval data
// into the row) reads back through the writer as the same entry, and the
// past-year views give every column of the current-year view with the same
// values.
TEST_F(SiwakeWriteTest, PastYearEntryReadsBackWhole)
{
    w.TransStart = true;
    w.ExecuteKamokuList(QString());
    TSWKREC r = Entry(6, 15, 33000, QStringLiteral("131"), QStringLiteral("411"));
    r.LK.HCODE = QStringLiteral("1");
    r.COMMENT = QStringLiteral("六月分の入金");
    r.FUSEN2 = 3;
    const int32_t rec = Put(r);
    ASSERT_GT(rec, 0);

    auto exec = [&](const QString& text) {
        TIBTransaction tr(&dm.IBDatabaseDAT);
        tr.StartTransaction();
        TIBSQL q(&dm.IBDatabaseDAT, &tr);
        q.SQL.SetText(text);
        q.ExecQuery();
        q.Close();
        tr.Commit();
    };
    exec(QStringLiteral("UPDATE SIWAKE2 SET LINKKUB=3, LINKKEY='DOC=17', SHONIN_HIZUKE=TIMESTAMP '2026-07-01 09:30:00', "
                        "SHONIN_OPCODE=10012, SHONIN_NAME='山田' WHERE SWKREC=") +
         QString::number(r.SWKREC));
    // The journal's own columns by name; the link columns come from the entry's link row.
    QStringList cols;
    for (const QString& row : Rows(QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) AS F FROM RDB$RELATION_FIELDS "
                                                  "WHERE RDB$RELATION_NAME='SIWAKE' ORDER BY RDB$FIELD_POSITION"))) {
        const QString name = row.section(QLatin1Char('='), 1);
        if (name != QLatin1String("LINKKUB") && name != QLatin1String("LINKKEY") && name != QLatin1String("LINKREC"))
            cols << name;
    }
    ASSERT_GT(cols.size(), 60);
    const QString current = Rows(QStringLiteral("SELECT * FROM SIWAKE_VIEW WHERE REC=%1").arg(rec)).join(QLatin1Char('\n'));
    ASSERT_FALSE(current.isEmpty());
    TSWKREC now;
    w.TransStart = true;
    w.GetSiwake(now, rec, 1);
    ASSERT_EQ(now.HIZUKE, TDateTime::encodeDate(2026, 6, 15));

    for (int year : {1, 2}) {
        SCOPED_TRACE(year);
        const QString table = QStringLiteral("KAKOSIWAKE%1").arg(year);
        exec(QStringLiteral("INSERT INTO %1 (%2, LINKKUB, LINKKEY, LINKREC, SHONIN_HIZUKE, SHONIN_OPCODE, SHONIN_NAME) "
                            "SELECT S.%3, L.LINKKUB, L.LINKKEY, L.LINKREC, L.SHONIN_HIZUKE, L.SHONIN_OPCODE, L.SHONIN_NAME "
                            "FROM SIWAKE S JOIN SIWAKE2 L ON L.SWKREC = S.SWKREC")
                 .arg(table, cols.join(QStringLiteral(", ")), cols.join(QStringLiteral(", S."))));
        EXPECT_EQ(Rows(QStringLiteral("SELECT * FROM %1_VIEW WHERE REC=%2").arg(table).arg(rec)).join(QLatin1Char('\n')),
                  current);

        w.Nendo = year;
        TSWKREC past;
        w.TransStart = true;
        w.GetSiwake(past, rec, 0);
        EXPECT_EQ(past.REC, rec);
        EXPECT_EQ(past.SWKREC, r.SWKREC);
        EXPECT_EQ(past.HIZUKE, now.HIZUKE);
        EXPECT_EQ(past.MNUM, now.MNUM);
        EXPECT_EQ(past.SDAYNUM, now.SDAYNUM);
        EXPECT_EQ(past.DNUM, now.DNUM);
        EXPECT_EQ(past.SITREC, now.SITREC);
        EXPECT_EQ(past.LK.KCODE, QStringLiteral("131"));
        EXPECT_EQ(past.LK.HCODE, QStringLiteral("1"));
        EXPECT_EQ(past.LK.HNAME, now.LK.HNAME);
        EXPECT_EQ(past.LK.KNAME, QStringLiteral("普通預金"));
        EXPECT_EQ(past.RK.KCODE, QStringLiteral("411"));
        EXPECT_EQ(past.RK.TAXCODE, now.RK.TAXCODE);
        EXPECT_EQ(past.KINGAKU, Currency::fromInt(33000));
        EXPECT_EQ(past.RK.NUK, Currency::fromInt(30000));
        EXPECT_EQ(past.RK.ZEI, Currency::fromInt(3000));
        EXPECT_EQ(past.TEKTEXT, QStringLiteral("店頭売上"));
        EXPECT_EQ(past.COMMENT, QStringLiteral("六月分の入金"));
        EXPECT_EQ(past.FUSEN2, 3);
        EXPECT_EQ(past.CTIME, now.CTIME);
        EXPECT_EQ(past.OPCODE, now.OPCODE);
        EXPECT_EQ(past.LINKKUB, 3);
        EXPECT_EQ(past.LINKKEY, QStringLiteral("DOC=17"));
        EXPECT_EQ(past.SYOUNIN_HIZUKE, now.SYOUNIN_HIZUKE);
        EXPECT_EQ(past.SYOUNIN_OPCODE, 10012);
        EXPECT_EQ(past.SYOUNIN_OPNAME, QStringLiteral("山田"));
    }
    EXPECT_FALSE(dm.IBTransactionDAT.Active());
}

} // namespace
