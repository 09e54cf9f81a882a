// Lookups, journal purge, existence tests, typed registry tables, account
// codes, the operator list and generators of the data module, on real
// system and data-set databases built from sql/.

#include "database/DataModule.h"

#include "MessageRecorder.h"
#include "TempDatabase.h"

#include <gtest/gtest.h>

#include <functional>

using nvtest::TempDatabase;
using platform::DbKind;

namespace {

// Runs the data module's queries against temporary system and data-set databases and compares
// return values, stored rows and recorded messages. A test usually fills tables through its own
// attachments, then calls open(), which hands both databases to the module and attaches to the
// data set again for checking. Connection settings and company data are process-wide globals, so
// SetUp fills them and TearDown empties them. callerWork() and callerRowsAfterRollback() work as a
// pair around module calls, to show that these neither commit nor end a transaction the caller
// already holds.
class DmLookups : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppType = nvatSA;
        AppKind = 0;
        SystemDef = TSystemDef{};
        SystemDef.IBUSER = QStringLiteral("SYSDBA");
        SystemDef.PASWORD = QStringLiteral("x");
        // fnAccDefConnected() takes no arguments, so the temporary system database has to be
        // announced through this global before open() runs.
        SystemDef.IBPATHDEF = sys.Folder();
        SystemDef.OPCODE = 10011;
        SystemDef.OPSCODE = QStringLiteral("01");
        AccInf = TACCINF{};
        // This is the start month that the past-year balance test relies on; with 4, the balance
        // slots 1 to 4 count as lying before the start.
        AccInf.KAISINO = 4;
    }
    // These globals outlive the fixture, so without the reset the next test in the same process
    // would start with this one's settings.
    void TearDown() override
    {
        AccInf = TACCINF{};
        SystemDef = TSystemDef{};
    }
    // Has to return void, because ASSERT_TRUE leaves the function with a bare return. The system
    // database stays detached on the test's side afterwards, so a test that looks into its tables
    // calls sys.Connect() first.
    void open()
    {
        // Both test attachments are dropped before the module connects. Rows for the module are
        // therefore best inserted before open(), or afterwards through an attachment that was
        // opened again.
        sys.Disconnect();
        ds.Disconnect();
        ASSERT_TRUE(dm.fnAccDefConnected());
        ASSERT_TRUE(dm.fnAccDatConnected(QString(), ds.Folder(), false));
        // Set a second time so that the tests start from month 4 whatever opening the data set has
        // put into AccInf.
        AccInf.KAISINO = 4;
        ds.Connect();  // a second attachment, for checking what the module wrote
    }
    // Inserts one journal row. SWKREC is ten times REC, so a result of 60 can be recognised as the
    // entry number of row 6 and not mistaken for a row count or a REC. rk and rh fill the counter
    // account and its sub-account.
    void journal(int rec, const char* scode, int delflg, int taishaku, const char* kcode, const char* hcode,
                 const char* rk = "", const char* rh = "", int mnum = 1)
    {
        ds.Insert(QStringLiteral("SIWAKE"),
                  {{QStringLiteral("REC"), rec}, {QStringLiteral("SWKREC"), rec * 10}, {QStringLiteral("SCODE"), scode},
                   {QStringLiteral("DELFLG"), delflg}, {QStringLiteral("TAISHAKU"), taishaku},
                   {QStringLiteral("KCODE"), kcode}, {QStringLiteral("HCODE"), hcode}, {QStringLiteral("R_KCODE"), rk},
                   {QStringLiteral("R_HCODE"), rh}, {QStringLiteral("MNUM"), mnum}});
    }
    // A row written in the caller's own open transaction, not yet committed.
    void callerWork()
    {
        // Uses the module's own data-set transaction, the one its lookups would also find open,
        // and leaves it active on return. Department '77' is the marker that
        // callerRowsAfterRollback() looks for.
        dm.IBTransactionDAT.StartTransaction();
        TIBSQL q(&dm.IBDatabaseDAT, &dm.IBTransactionDAT);
        q.SQL.Add(QStringLiteral("INSERT INTO BUMONMST (BCODE) VALUES ('77')"));
        q.ExecQuery();
    }
    // Returns how many marker rows survive a rollback. 0 means that no call in between committed
    // the caller's work; 1 would mean that one did.
    qint64 callerRowsAfterRollback()
    {
        // Checked before the rollback, because a lookup that had rolled back the caller's
        // transaction would also lead to a count of 0.
        EXPECT_TRUE(dm.IBTransactionDAT.Active());
        dm.IBTransactionDAT.Rollback();
        // Counting in a separate local transaction leaves IBTransactionDAT inactive, so a test can
        // go on to check that later lookups open and close their own.
        TIBTransaction tr(&dm.IBDatabaseDAT);
        tr.StartTransaction();
        TIBSQL q(&dm.IBDatabaseDAT, &tr);
        q.SQL.Add(QStringLiteral("SELECT COUNT(*) FROM BUMONMST WHERE BCODE='77'"));
        q.ExecQuery();
        const qint64 n = q.Fields(0).AsInt64();
        q.Close();
        tr.Commit();
        return n;
    }

    // Members are destroyed in reverse order, so dm goes first, while the databases it is attached
    // to and the message recorder still exist. Keep dm last.
    TempDatabase sys{DbKind::System};
    TempDatabase ds{DbKind::DataSet};
    MessageRecorder messages;
    TDM dm;
};

TEST_F(DmLookups, JournalCountsByModeAndBranch)
{
    // Rows 1, 2, 5 and 6 are current (DELFLG 0); row 3 carries DELFLG 1 and row 4 DELFLG 2. Row 2
    // differs from row 1 by TAISHAKU 2, so a count that ignored that column would come out too
    // high.
    journal(1, "01", 0, 1, "1110", "", "", "", 1);
    journal(2, "01", 0, 2, "1110", "", "", "", 1);
    journal(3, "01", 1, 1, "1110", "", "", "", 1);
    journal(4, "02", 2, 1, "8110", "01", "", "", 17);
    journal(5, "02", 0, 1, "8110", "01", "", "", 17);
    journal(6, "02", 0, 1, "8110", "02", "", "", 2);
    open();
    // Mode 1 finds row 3 and mode 2 row 4, by their DELFLG. Mode 3 counts current rows with
    // TAISHAKU 1: row 1 in branch 01, rows 1, 5 and 6 over all branches. Mode 5 finds row 5 as the
    // current row on 8110/01. Modes 0 and 9 give the highest SWKREC: 60 overall, 30 for branch 01
    // (row 3), and 0 for branch 03, which has no rows.
    struct Case {
        int mode;
        const char* scode;
        int expected;
    } cases[] = {
        {1, "01", 1}, {1, "", 1},   {2, "02", 1}, {2, "", 1}, {3, "01", 1}, {3, "", 3},
        {4, "", 1},   // current rows of periods above 16
        {4, "02", 60},  // with a branch: the branch's highest entry number
        {5, "02", 1},   {5, "", 1}, {0, "", 60}, {9, "01", 30}, {0, "03", 0},
    };
    // The account 8110/01 is passed in every case, though mode 5 is the one that filters by it:
    // branch 01 has no 8110 row, yet modes 1 and 3 still find one there.
    for (const Case& c : cases)
        EXPECT_EQ(dm.fnGetSiwakeCount(c.mode, QString::fromUtf8(c.scode), QStringLiteral("8110"), QStringLiteral("01")),
                  c.expected)
            << "mode " << c.mode << " branch '" << c.scode << "'";
    EXPECT_EQ(messages.count(), 0);
}

// Calls a series of lookups and one purge while the caller has uncommitted work, then checks that
// this work is still open and still uncommitted. If a lookup started its own transaction on
// IBTransactionDAT or ended the one it found, the helper's checks would fail.
TEST_F(DmLookups, LookupsLeaveTheCallersTransactionOpen)
{
    ds.Insert(QStringLiteral("KAMOKU_SZ"), {{QStringLiteral("SCODE"), "01"}, {QStringLiteral("KCODE"), "1110"}});
    ds.Insert(QStringLiteral("KAMOKU_SZ"), {{QStringLiteral("SCODE"), "01"}, {QStringLiteral("KCODE"), "1120"}});
    ds.Insert(QStringLiteral("SISETUMST"), {{QStringLiteral("SCODE"), "01"}, {QStringLiteral("BUMEX"), 1}});
    ds.Exec(QStringLiteral("UPDATE ACCVERSION SET MAJOR=12, MINOR1=3, MINOR2=7 WHERE REC=1"));
    open();
    callerWork();
    EXPECT_EQ(dm.fnGetKamokuCount(), 2);
    // No journal rows were inserted, so 0 is a real count here; a failed count would be -1.
    EXPECT_EQ(dm.fnGetSiwakeCount(3, QString(), QString(), QString()), 0);
    EXPECT_EQ(dm.fnGetDataBaseVer(), QStringLiteral("12.3.7"));
    EXPECT_EQ(dm.fnGetBumEX(QStringLiteral("01")), 1);
    EXPECT_EQ(dm.fnGetBumEX(QStringLiteral("09")), 1);  // missing branch
    EXPECT_TRUE(dm.fnBumonTest());
    EXPECT_TRUE(dm.fnExistence_Table(QStringLiteral("SIWAKE")));
    // With an empty journal the purge has nothing to delete and still reports success. It also has
    // to work inside the caller's transaction without committing it.
    EXPECT_TRUE(dm.pcSiwakeDEL(1, QStringLiteral("01"), QString(), QString()));
    // The caller's uncommitted row was neither committed nor lost by the lookups.
    EXPECT_EQ(callerRowsAfterRollback(), 0);
    EXPECT_EQ(messages.count(), 0);
    // Without a caller's transaction, none is left open.
    EXPECT_EQ(dm.fnGetBumEX(QStringLiteral("01")), 1);
    // The module starts a transaction for itself when none is active, and must end it before it
    // returns.
    EXPECT_FALSE(dm.IBTransactionDAT.Active());
}

TEST_F(DmLookups, PurgeDeletesOnlySupersededRows)
{
    // Rows 1 to 4 touch account 8110, row 3 through its counter account; rows 5 and 6 do not. Row
    // 1 is current (DELFLG 0), so it has to survive each purge below, although it matches the
    // account and the branch.
    journal(1, "01", 0, 1, "8110", "01");
    journal(2, "01", 1, 1, "8110", "01");
    journal(3, "02", 2, 1, "1110", "", "8110", "01");
    journal(4, "02", 1, 1, "8110", "02");
    journal(5, "01", 2, 1, "1110", "");
    journal(6, "01", 1, 1, "1110", "");
    open();
    // No account code and a mode other than 1 or 2: nothing at all.
    EXPECT_FALSE(dm.pcSiwakeDEL(3, QStringLiteral("01"), QString(), QString()));
    // Read through the test's second attachment, which cannot see uncommitted work, so these
    // checks also prove that a successful purge was committed.
    EXPECT_EQ(ds.Count(QStringLiteral("SIWAKE")), 6);
    // Account and sub-account, as account or as counter account, in every branch.
    EXPECT_TRUE(dm.pcSiwakeDEL(1, QStringLiteral("09"), QStringLiteral("8110"), QStringLiteral("01")));
    // Rows 2 and 3 are gone. Branch '09' was passed and has no rows, so with an account code the
    // branch plays no part. Row 4 stays because its sub-account is '02'. The inner query orders
    // the rows before LIST joins them, which keeps the text comparable.
    EXPECT_EQ(ds.ScalarText(QStringLiteral("SELECT LIST(REC, ',') FROM (SELECT REC FROM SIWAKE ORDER BY REC)")),
              QStringLiteral("1,4,5,6"));
    // Account only: any sub-account.
    EXPECT_TRUE(dm.pcSiwakeDEL(0, QString(), QStringLiteral("8110"), QString()));
    // Row 4 goes now that no sub-account is named, and mode 0 is accepted because an account code
    // is given.
    EXPECT_EQ(ds.ScalarText(QStringLiteral("SELECT LIST(REC, ',') FROM (SELECT REC FROM SIWAKE ORDER BY REC)")),
              QStringLiteral("1,5,6"));
    // Mode 2 of branch " 01 " (trimmed): the deleted rows only.
    EXPECT_TRUE(dm.pcSiwakeDEL(2, QStringLiteral(" 01 "), QString(), QString()));
    // Row 5 (DELFLG 2) is deleted and row 6 (DELFLG 1) of the same branch stays, so mode 2 does
    // not take both kinds of superseded row.
    EXPECT_EQ(ds.ScalarText(QStringLiteral("SELECT LIST(REC, ',') FROM (SELECT REC FROM SIWAKE ORDER BY REC)")),
              QStringLiteral("1,6"));
    EXPECT_EQ(messages.count(), 0);
}

TEST_F(DmLookups, PastYearBalancesSumTheSlotsBeforeTheStartMonth)
{
    // Slots 1..4 lie before start month 4; slot 5 does not; rows without a
    // department and of another year or branch do not count.
    ds.Exec(QStringLiteral("INSERT INTO KAKOZAN (NENDO, SCODE, BCODE, KCODE, KOMIZAN_1, NUKIZAN_1, KOMIZAN_4, NUKIZAN_4, "
                           "KOMIZAN_5) VALUES (0, '01', '10', '1110', 1.5, 2, 3, 4, 1000)"));
    // Another department and another account of the same branch, with a negative amount: the total
    // runs over departments and accounts and keeps the sign.
    ds.Exec(QStringLiteral("INSERT INTO KAKOZAN (NENDO, SCODE, BCODE, KCODE, KOMIZAN_2) VALUES (0, '01', '20', '8110', -0.5)"));
    ds.Exec(QStringLiteral("INSERT INTO KAKOZAN (NENDO, SCODE, BCODE, KCODE, KOMIZAN_1) VALUES (0, '01', '', '1110', 100)"));
    ds.Exec(QStringLiteral("INSERT INTO KAKOZAN (NENDO, SCODE, BCODE, KCODE, KOMIZAN_1) VALUES (1, '01', '10', '1110', 100)"));
    ds.Exec(QStringLiteral("INSERT INTO KAKOZAN (NENDO, SCODE, BCODE, KCODE, KOMIZAN_1) VALUES (0, '02', '10', '1110', 100)"));
    open();
    // Currency counts in ten-thousandths, so raw 100000 is 10.0000. The 1000 in slot 5 would show
    // at once if one slot too many were added.
    EXPECT_EQ(dm.fnKanendZan(QStringLiteral("01")), Currency::fromRaw(100000));  // 1.5+2+3+4-0.5
    // Asks for a single account of the branch: 1110 has past balances in the rows above, 9999 has
    // no row at all.
    EXPECT_TRUE(dm.fnSisetuKmk_KanendZan(QStringLiteral("01"), QStringLiteral("1110")));
    EXPECT_FALSE(dm.fnSisetuKmk_KanendZan(QStringLiteral("01"), QStringLiteral("9999")));
    // With start month 1 no slot lies before the start. The balance is zero and no message is
    // shown, unlike the invalid month 14 below.
    AccInf.KAISINO = 1;
    EXPECT_EQ(dm.fnKanendZan(QStringLiteral("01")), Currency());
    EXPECT_EQ(messages.count(), 0);
    AccInf.KAISINO = 14;  // not a month ordinal: reported, never a silent 0 from the table
    EXPECT_EQ(dm.fnKanendZan(QStringLiteral("01")), Currency());
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("過年度残高のチェックに失敗しました。")));

    // From 2 to 13 the count is k - 1 plus one extra slot for every three months passed: start 4
    // gives 3 + 1 = 4, start 7 gives 6 + 2 = 8, start 13 gives 12 + 4 = 16. 0, 1 and 14 give -1.
    // Start 1 is therefore a case that fnKanendZan() has to answer without the slot count.
    const int expected[] = {-1, -1, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 16, -1};
    for (int k = 0; k <= 14; ++k)
        EXPECT_EQ(TDM::fnKanendSlotCount(k), expected[k]) << k;
}

TEST_F(DmLookups, ExistenceTestsAndJobRestriction)
{
    open();
    EXPECT_TRUE(dm.fnExistence_Table(QStringLiteral("TUSIN_ID")));
    EXPECT_TRUE(dm.fnExistence_Table(QStringLiteral("SIWAKE_VIEW")));  // a view has columns too
    EXPECT_FALSE(dm.fnExistence_Table(QStringLiteral("NO_SUCH_TABLE")));
    EXPECT_FALSE(dm.fnExistence_Table(QStringLiteral("tusin_id")));     // names as stored
    EXPECT_TRUE(dm.fnExistence_Field(QStringLiteral("SISETUMST"), QStringLiteral("BUMEX")));
    EXPECT_FALSE(dm.fnExistence_Field(QStringLiteral("SISETUMST"), QStringLiteral("NOPE")));
    EXPECT_TRUE(dm.fnExistence_VIEW(QStringLiteral("SIWAKE_VIEW")));
    EXPECT_FALSE(dm.fnExistence_VIEW(QStringLiteral("SIWAKE")));
    EXPECT_TRUE(dm.fnExistence_Procedure(QStringLiteral("OPINF_DELETE")));
    EXPECT_FALSE(dm.fnExistence_Procedure(QStringLiteral("NOPE")));
    EXPECT_FALSE(dm.fnExistence_Trigger(QStringLiteral("NOPE")));
    EXPECT_EQ(messages.count(), 0);

    // open() left the test detached from the system database, and the job rows belong there.
    sys.Connect();
    sys.Insert(QStringLiteral("JOBCONTROL"), {{QStringLiteral("LEVELNO"), 2}, {QStringLiteral("MENUNO"), 201}});
    sys.Insert(QStringLiteral("JOBCONTROL"), {{QStringLiteral("LEVELNO"), 3}, {QStringLiteral("MENUNO"), 201}});
    sys.Insert(QStringLiteral("JOBCONTROL"), {{QStringLiteral("LEVELNO"), 3}, {QStringLiteral("MENUNO"), 211}});
    // Level 1 has no job row and level 2 only menu 201; both are restricted. Level 3 has 201 and
    // also 211 and is not. A row for 201 alone is thus not enough to lift the restriction.
    for (auto [level, restricted] : {std::pair{1, true}, {2, true}, {3, false}}) {
        SystemDef.OPLevel = level;
        EXPECT_EQ(dm.fnJobRestrict(), restricted) << level;
    }
    EXPECT_FALSE(dm.IBTransactionDEF.Active());
}

TEST_F(DmLookups, FailuresGoThroughTheErrorHandler)
{
    // No data set is open: every lookup fails on the connection.
    ASSERT_TRUE(dm.fnAccDefConnected());
    // Pairs a call with the start of the message it must show. The calls are wrapped in functions
    // so that they run inside the loop, after the recorder was cleared. Counts fail with -1, which
    // no real count can be, while a failed balance comes back as zero, so there the message is the
    // sole sign of the failure.
    struct Case {
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {[&] { EXPECT_EQ(dm.fnGetKamokuCount(), -1); }, "処理施設の使用科目設定状態の取得に失敗しました。"},
        {[&] { EXPECT_EQ(dm.fnGetSiwakeCount(1, {}, {}, {}), -1); }, "仕訳の現在件数の取得に失敗しました。"},
        {[&] { EXPECT_FALSE(dm.pcSiwakeDEL(1, QStringLiteral("01"), {}, {})); }, "仕訳の削除に失敗しました。"},
        {[&] { EXPECT_EQ(dm.fnGetDataBaseVer(), QStringLiteral("0.0.0")); }, "データベースのバージョンの取得に失敗しました。"},
        {[&] { EXPECT_EQ(dm.fnKanendZan(QStringLiteral("01")), Currency()); }, "過年度残高のチェックに失敗しました。"},
        {[&] { EXPECT_FALSE(dm.fnBumonTest()); }, "支店別の部門有無のチェックに失敗しました。"},
        {[&] { EXPECT_FALSE(dm.fnExistence_Table(QStringLiteral("SIWAKE"))); }, "テーブルの存在情報の取得に失敗しました。"},
        {[&] { EXPECT_FALSE(dm.fnExistence_Trigger(QStringLiteral("X"))); }, "トリガーの存在情報の取得に失敗しました。"},
    };
    for (const Case& c : cases) {
        // Without this, last() could still hold the message of the case before.
        messages.clear();
        c.call();
        // Fatal, because reading last() makes no sense when nothing was recorded.
        ASSERT_GE(messages.count(), 1) << c.message;
        EXPECT_TRUE(messages.last().Text.startsWith(QString::fromUtf8(c.message))) << messages.last().Text.toStdString();
    }
    messages.clear();
    // These lookups have no return value that means failure: an empty account code already stands
    // for "not found", so the error is raised to the caller.
    EXPECT_THROW(dm.fnGetBumEX(QStringLiteral("01")), EIBError);
    EXPECT_THROW(dm.UserKcodeToKCode(QStringLiteral("U1")), EIBError);
    EXPECT_EQ(messages.count(), 0);  // those pass the error on without a dialog
}

TEST_F(DmLookups, SysRegTypedValues)
{
    open();
    // A missing key stores the default; an empty default reads as one blank.
    EXPECT_EQ(dm.funcGetSysReg(QStringLiteral("K1"), QStringLiteral("文字"), QString()).toString(), QStringLiteral(" "));
    sys.Connect();
    // The row belongs to operator 10011, the SystemDef.OPCODE of SetUp, because the read named no
    // operator. The stored text is empty although the caller got a blank.
    EXPECT_EQ(sys.Count(QStringLiteral("SYSREG"), QStringLiteral("WHERE OPCODE=10011 AND SCODE='K1' AND STEXT=''")), 1);
    sys.Disconnect();

    const TDateTime day = TDateTime::encodeDate(2024, 2, 29);
    // value is what gets written, stored the exact text expected in STEXT, and readBack what a
    // typed read must return. The amount shows the conversion: raw -12345678 is stored as
    // "-1234.5678". An empty date is stored as empty text and comes back as an empty date.
    struct Case {
        const char* type;
        QVariant value;
        const char* stored;
        QVariant readBack;
    } cases[] = {
        {"論理", true, "TRUE", true},
        {"論理", false, "FALSE", false},
        {"日付", QVariant::fromValue(day), "2024/02/29", QVariant::fromValue(day)},
        {"日付", QVariant::fromValue(TDateTime()), "", QVariant::fromValue(TDateTime())},
        {"整数", 123456, "123456", 123456},
        {"金額", QVariant::fromValue(Currency::fromRaw(-12345678)), "-1234.5678",
         QVariant::fromValue(Currency::fromRaw(-12345678))},
        {"文字", QStringLiteral("山田 太郎"), "山田 太郎", QStringLiteral("山田 太郎")},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A fresh key per case, T1 to T7, so each write has to create its row. This differs from
        // pcPutSisetuItem(), which writes nothing for an item that was not read before.
        const QString key = QStringLiteral("T%1").arg(++n);
        dm.funcPutSysReg(key, QString::fromUtf8(c.type), c.value);
        sys.Connect();
        EXPECT_EQ(sys.ScalarText(QStringLiteral("SELECT STEXT FROM SYSREG WHERE OPCODE=10011 AND SCODE=:K"),
                                 {{QStringLiteral("K"), key}}),
                  QString::fromUtf8(c.stored))
            << c.type;
        sys.Disconnect();
        // The default "?" matches none of the stored values, so a correct result can only have
        // come from the row.
        EXPECT_EQ(dm.funcGetSysReg(key, QString::fromUtf8(c.type), QStringLiteral("?")), c.readBack) << c.type;
    }
    // Only exactly "TRUE" is true in SYSREG; the stored type is kept on update.
    sys.Connect();
    sys.Insert(QStringLiteral("SYSREG"), {{QStringLiteral("OPCODE"), 5}, {QStringLiteral("SCODE"), "B"},
                                          {QStringLiteral("STYPE"), "論理"}, {QStringLiteral("STEXT"), "True"}});
    sys.Disconnect();
    // The final argument 5 picks the operator's row inserted above. The default is "TRUE" and the
    // stored text "True", so the answer false shows that the row was used and compared with exact
    // case.
    EXPECT_EQ(dm.funcGetSysReg(QStringLiteral("B"), QStringLiteral("論理"), QStringLiteral("TRUE"), 5), QVariant(false));
    // Writes an integer over a row whose type is 論理. The text becomes 7 while STYPE stays as it
    // was, which the combined check '論理:7' below confirms.
    dm.funcPutSysReg(QStringLiteral("B"), QStringLiteral("整数"), 7, 5);
    // An unknown type name yields this text as the value, with no message. Writing under an
    // unknown type, as done next for key C, creates a row whose STEXT is NULL.
    EXPECT_EQ(dm.funcGetSysReg(QStringLiteral("B"), QStringLiteral("??"), QString(), 5), QVariant(QStringLiteral("Data Type Error")));
    dm.funcPutSysReg(QStringLiteral("C"), QStringLiteral("??"), 7, 5);
    sys.Connect();
    EXPECT_EQ(sys.ScalarText(QStringLiteral("SELECT STYPE || ':' || STEXT FROM SYSREG WHERE OPCODE=5 AND SCODE='B'")),
              QStringLiteral("論理:7"));
    EXPECT_EQ(sys.Count(QStringLiteral("SYSREG"), QStringLiteral("WHERE OPCODE=5 AND SCODE='C' AND STEXT IS NULL")), 1);
    EXPECT_EQ(messages.count(), 0);

    // An integer that would read back as 0 is refused and the stored one kept.
    dm.funcPutSysReg(QStringLiteral("B"), QStringLiteral("整数"), QStringLiteral("9999999999999999"), 5);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("システム共通変数の保存に失敗しました。")));
    // The refused write must leave the 7 from before in place.
    EXPECT_EQ(sys.ScalarText(QStringLiteral("SELECT STEXT FROM SYSREG WHERE OPCODE=5 AND SCODE='B'")), QStringLiteral("7"));

    // A stored amount too large to hold (or no amount at all) is reported, not read as 0.
    sys.Connect();
    sys.Insert(QStringLiteral("SYSREG"), {{QStringLiteral("OPCODE"), 5}, {QStringLiteral("SCODE"), "M1"},
                                          {QStringLiteral("STYPE"), "金額"}, {QStringLiteral("STEXT"), "99999999999999999999"}});
    // These digits are full-width characters, which the amount conversion does not accept as a
    // number.
    sys.Insert(QStringLiteral("SYSREG"), {{QStringLiteral("OPCODE"), 5}, {QStringLiteral("SCODE"), "M2"},
                                          {QStringLiteral("STYPE"), "金額"}, {QStringLiteral("STEXT"), "１２３"}});
    sys.Disconnect();
    for (const QString& key : {QStringLiteral("M1"), QStringLiteral("M2")}) {
        messages.clear();
        const QVariant v = dm.funcGetSysReg(key, QStringLiteral("金額"), QStringLiteral("0"), 5);
        // The result must not be usable as an amount. A valid Currency of 0 here would look to a
        // caller like a real balance.
        EXPECT_FALSE(v.canConvert<Currency>() && v.isValid()) << key.toStdString();
        ASSERT_EQ(messages.count(), 1) << key.toStdString();
        EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("システム共通変数の取得に失敗しました。")));
    }
}

TEST_F(DmLookups, SisetRegItemsAndFailures)
{
    open();
    const QString g = QStringLiteral("G");
    // The first read creates the item from its default and answers with the converted value: the
    // text "true" comes back as the boolean true.
    EXPECT_EQ(dm.fnGetSisetuItem(QStringLiteral("01"), g, QStringLiteral("A"), QStringLiteral("論理"), QStringLiteral("true")),
              QVariant(true));
    // Writing an item that was never read stores nothing.
    dm.pcPutSisetuItem(QStringLiteral("01"), g, QStringLiteral("NEW"), QStringLiteral("文字"), QStringLiteral("x"));
    EXPECT_EQ(ds.Count(QStringLiteral("SISETREG"), QStringLiteral("WHERE RCODE='NEW'")), 0);
    // Item A exists since the read above, so this write takes effect. The next read passes the
    // default true and still gets the stored false.
    dm.pcPutSisetuItem(QStringLiteral("01"), g, QStringLiteral("A"), QStringLiteral("論理"), false);
    EXPECT_EQ(dm.fnGetSisetuItem(QStringLiteral("01"), g, QStringLiteral("A"), QStringLiteral("論理"), true), QVariant(false));
    // Each text is the default of a new item, with "k" appended to form its key. Even "" and "yes"
    // read as true here, whereas SYSREG accepts nothing but "TRUE".
    for (const char* text : {"True", "true", "", "yes"})
        EXPECT_EQ(dm.fnGetSisetuItem(QStringLiteral("01"), g, QString::fromUtf8(text) + QStringLiteral("k"), QStringLiteral("論理"),
                                     QString::fromUtf8(text)),
                  QVariant(true))
            << text;
    // A TDateTime is a day number with the time as its fraction, so date and time can be added.
    const TDateTime stamp(TDateTime::encodeDate(2025, 1, 2).value() + TDateTime::encodeTime(3, 4, 5).value());
    // The value of this read is not needed; it creates the item, without which the write on the
    // next line would store nothing.
    dm.fnGetSisetuItem(QStringLiteral("01"), g, QStringLiteral("T"), QStringLiteral("日時"), QString());
    dm.pcPutSisetuItem(QStringLiteral("01"), g, QStringLiteral("T"), QStringLiteral("日時"), QVariant::fromValue(stamp));
    EXPECT_EQ(ds.ScalarText(QStringLiteral("SELECT RTEXT FROM SISETREG WHERE RCODE='T'")), QStringLiteral("2025/01/02 03:04:05"));
    EXPECT_EQ(dm.fnGetSisetuItem(QStringLiteral("01"), g, QStringLiteral("T"), QStringLiteral("日時"), QString()).value<TDateTime>(),
              stamp);
    // An empty default for an integer item reads as 0 and not as an invalid value.
    EXPECT_EQ(dm.fnGetSisetuItem(QStringLiteral("01"), g, QStringLiteral("I"), QStringLiteral("整数"), QString()), QVariant(0));
    EXPECT_EQ(messages.count(), 0);

    // A failure is shown, gives no value and leaves the caller's transaction open.
    callerWork();
    // The other branch codes here have two characters; this one has four and makes the access
    // fail. The result is an invalid QVariant, so a caller can tell it from an empty text.
    EXPECT_FALSE(dm.fnGetSisetuItem(QStringLiteral("0123"), g, QStringLiteral("X"), QStringLiteral("文字"), QString()).isValid());
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("施設別保存項目の参照に失敗しました。")));
    EXPECT_EQ(callerRowsAfterRollback(), 0);
    // With the system connection closed, both the read and the write of SYSREG must report the
    // failure with their own wording and not raise it.
    dm.IBDatabaseDEF.Close();
    EXPECT_FALSE(dm.funcGetSysReg(QStringLiteral("K"), QStringLiteral("文字"), QString()).isValid());
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("システム共通変数の取得に失敗しました。")));
    dm.funcPutSysReg(QStringLiteral("K"), QStringLiteral("文字"), QStringLiteral("v"));
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("システム共通変数の保存に失敗しました。")));
}

TEST_F(DmLookups, SisetRegTypedDefaultsReadBackOnTheFirstRead)
{
    open();
    const QString g = QStringLiteral("D");
    const TDateTime day = TDateTime::encodeDate(2024, 4, 1);
    const TDateTime stamp(day.value() + TDateTime::encodeTime(9, 30, 15).value());
    // def is both the default handed in and the value expected back; stored is the text that the
    // first read must have written to RTEXT.
    struct Case { const char* key; const char* type; QVariant def; const char* stored; };
    const Case cases[] = {
        {"M", "金額", QVariant::fromValue(Currency::fromString(QStringLiteral("1234.5")).value()), "1234.5"},
        {"D", "日付", QVariant::fromValue(day), "2024/04/01"},
        {"T", "日時", QVariant::fromValue(stamp), "2024/04/01 09:30:15"},
        {"B", "論理", QVariant(false), "FALSE"},
        {"S", "文字", QVariant(QStringLiteral("そのまま")), "そのまま"},
    };
    for (const auto& c : cases) {
        const QString key = QString::fromLatin1(c.key);
        const QString type = QString::fromUtf8(c.type);
        // The item does not exist yet, so this read has to store the typed default and return it
        // unchanged. A conversion that lost the type would show up here before any second read.
        EXPECT_EQ(dm.fnGetSisetuItem(QStringLiteral("01"), g, key, type, c.def), c.def) << c.key;
        EXPECT_EQ(ds.ScalarText(QStringLiteral("SELECT RTEXT FROM SISETREG WHERE RGROUP='D' AND RCODE='%1'").arg(key)),
                  QString::fromUtf8(c.stored))
            << c.key;
        // The stored row answers the next read, whatever default that read gives.
        EXPECT_EQ(dm.fnGetSisetuItem(QStringLiteral("01"), g, key, type, QString()), c.def) << c.key;
    }
    EXPECT_EQ(messages.count(), 0);
}

TEST_F(DmLookups, AccountCodesOperatorsAndGenerators)
{
    ds.Insert(QStringLiteral("KAMOKUMST"), {{QStringLiteral("KCODE"), "1110"}, {QStringLiteral("USERCODE"), "101"}});
    ds.Insert(QStringLiteral("ACCDEF2"), {{QStringLiteral("KCODE"), "1110"}, {QStringLiteral("KNAME"), "現金"}});
    sys.Insert(QStringLiteral("OPERATOR"), {{QStringLiteral("GROUPID"), 1}, {QStringLiteral("OPCODE"), 9}, {QStringLiteral("OPNAME"), "管理"}});
    sys.Insert(QStringLiteral("OPERATOR"), {{QStringLiteral("GROUPID"), 1}, {QStringLiteral("OPCODE"), 12}, {QStringLiteral("OPNAME"), "佐藤"}});
    sys.Insert(QStringLiteral("OPERATOR"), {{QStringLiteral("GROUPID"), 1}, {QStringLiteral("OPCODE"), 150}, {QStringLiteral("OPNAME"), "鈴木"}});
    sys.Insert(QStringLiteral("OPERATOR"), {{QStringLiteral("GROUPID"), 2}, {QStringLiteral("OPCODE"), 13}, {QStringLiteral("OPNAME"), "他"}});
    open();
    EXPECT_EQ(dm.UserKcodeToKCode(QStringLiteral("101")), QStringLiteral("1110"));
    // An unknown or blank user code gives an empty system code without a message, so callers have
    // to check for it.
    EXPECT_EQ(dm.UserKcodeToKCode(QStringLiteral("102")), QString());
    EXPECT_EQ(dm.UserKcodeToKCode(QStringLiteral("  ")), QString());
    EXPECT_EQ(dm.KCodeToUserKcode(QStringLiteral("1110")), QStringLiteral("101"));
    QString k, u;
    dm.SetSystemCode(QStringLiteral("無い"), k, u);
    EXPECT_TRUE(k.isEmpty() && u.isEmpty());

    QStringList codes;
    QString text = dm.GetOperatorList(codes, 1, QStringLiteral("（全員）"));
    EXPECT_EQ(codes, (QStringList{QString(), QStringLiteral("12"), QStringLiteral("150")}));
    EXPECT_EQ(text, QStringLiteral("（全員）\r\n12:佐藤\r\n150:鈴木\r\n"));
    text = dm.GetOperatorList(codes, 2, QString());
    // With an empty caption no leading entry is added, so the first code is a real operator.
    EXPECT_EQ(codes, QStringList{QStringLiteral("13")});
    EXPECT_EQ(text, QStringLiteral("13:他\r\n"));

    dm.SetGeneratorValue(QStringLiteral("SIWAKE_REC_GEN"), 41);
    EXPECT_EQ(dm.GetGeneratorValue(QStringLiteral("SIWAKE_REC_GEN")), 41);
    EXPECT_EQ(dm.GetGeneratorValue(QStringLiteral("SIWAKE_REC_GEN")), 41);  // read with increment 0
    // A name that is not an identifier never reaches the statement text.
    EXPECT_THROW(dm.SetGeneratorValue(QStringLiteral("SIWAKE_REC_GEN TO 0; --"), 1), std::invalid_argument);
    EXPECT_THROW(dm.GetGeneratorValue(QStringLiteral("X, 1) FROM RDB$DATABASE --")), std::invalid_argument);
    // Still 41 after the two rejected names, so neither statement was run.
    EXPECT_EQ(dm.GetGeneratorValue(QStringLiteral("SIWAKE_REC_GEN")), 41);
    EXPECT_EQ(messages.count(), 0);
    EXPECT_THROW(dm.GetGeneratorValue(QStringLiteral("NO_SUCH_GEN")), EIBError);
    EXPECT_EQ(messages.count(), 0);  // logged only
    EXPECT_FALSE(dm.IBTransactionDAT.Active());

    // The transaction helpers end the transaction they are given.
    dm.IBTransactionDAT.StartTransaction();
    dm.SendRollBack(dm.IBTransactionDAT);
    EXPECT_FALSE(dm.IBTransactionDAT.Active());
    dm.IBTransactionDAT.StartTransaction();
    dm.SendCommit(dm.IBTransactionDAT);
    EXPECT_FALSE(dm.IBTransactionDAT.Active());
}

TEST_F(DmLookups, ALostConnectionSurfacesFromASettingsRead)
{
    open();
    // The module's attachments are ended from outside, as a server restart or
    // an administrator would end them.
    for (TempDatabase* other : {&sys, &ds}) {
        // The test attaches anew to both databases, because the statement that ends the module's
        // attachments has to run on a connection which survives it.
        other->Connect();
        // In Firebird, deleting a row of MON$ATTACHMENTS ends that attachment. The condition
        // spares the connection that runs the statement.
        other->Exec(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION"));
    }
    // The flag is global and the counts below set it, so its value is kept here and put back at
    // the end of the test.
    const bool abortBefore = DBErrorAbort;
    // Answers true only when the call raised an EIBError, and also checks that the error counts as
    // a lost connection. false means that the call returned normally.
    auto lost = [](const std::function<void()>& read) {
        try {
            read();
        } catch (const EIBError& e) {
            EXPECT_TRUE(e.ConnectionLost()) << e.IBErrorCode() << " " << e.Message().toStdString();
            return true;
        }
        return false;
    };
    // Other read failures are shown and answered with an invalid value, as the earlier tests
    // check. A lost connection is raised instead, so that the caller does not go on with a
    // default.
    EXPECT_TRUE(lost([&] { dm.funcGetSysReg(QStringLiteral("K"), QStringLiteral("整数"), QStringLiteral("5")); }));
    EXPECT_TRUE(lost([&] {
        dm.fnGetSisetuItem(QStringLiteral("01"), QStringLiteral("G"), QStringLiteral("A"), QStringLiteral("整数"), 5);
    }));
    EXPECT_FALSE(dm.IBTransactionDEF.Active());
    EXPECT_FALSE(dm.IBTransactionDAT.Active());
    // The journal counts (the information record, the send) whose own
    // transaction cannot start say the lost connection's words themselves.
    for (const auto& [name, count] : std::vector<std::pair<const char*, std::function<void()>>>{
             {"valid", [&] { dm.GetYukouSiwakeCount(QString()); }}, {"updated", [&] { dm.GetUpDelSiwakeCount(QString()); }}}) {
        SCOPED_TRACE(name);
        // Cleared before each count, since the first one sets it and the second would otherwise
        // pass this check without setting anything.
        DBErrorAbort = false;
        const int before = messages.count();
        EXPECT_TRUE(lost(count));
        EXPECT_TRUE(DBErrorAbort);
        // Exactly one new message per count: the error is both shown and raised, but must not be
        // shown twice.
        ASSERT_EQ(messages.count(), before + 1);
        EXPECT_EQ(messages.last().DlgType, mtError);
    }
    DBErrorAbort = abortBefore;
}

} // namespace
