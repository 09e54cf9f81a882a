/*
 * Drives the operator list and the logged-on list against a temporary system database seeded with
 * operators of two groups. Setup writes rows through `sys`, disconnects, and lets the shared data
 * module `dm` connect to the same folder; the tests then act through the lists and read the tables
 * back with SQL. Operators live in the system database under group and code, while settings and
 * rights use one combined number, group times 10000 plus code, so operator 23 of group 1 is 10023.
 * Edits also write branch rights, which are checked through the fixture's `Int`, and user-visible
 * errors are collected in `messages`.
 */
#include "masters/uUserList.h"
#include "MastersFixture.h"

#include "platform/text/Codec.h"

#include <QFile>
#include <QTemporaryDir>

using namespace masterstest;

namespace {

class UserListTest : public MastersTest {
protected:
    // Seeding happens entirely before `dm` connects: the folder is set first, the rows go in
    // through `sys`, and `sys` lets go of the database before the data module opens it.
    void SetUp() override
    {
        MastersTest::SetUp();
        SystemDef.IBPATHDEF = sys.Folder();
        sys.Insert("OPERATOR", {{"GROUPID", 1}, {"OPCODE", 10}, {"OPNAME", "所長"}, {"JOBLEVEL", 9}, {"PASWORD", "p10"}, {"JIMUSHO", 1}});
        // The comma and quotes in the name and the comma in the password are there for the file
        // round trip, where unquoted fields would split into extra columns.
        sys.Insert("OPERATOR", {{"GROUPID", 1}, {"OPCODE", 23}, {"OPNAME", "佐藤, \"花子\""}, {"JOBLEVEL", 3}, {"PASWORD", "p,23"}, {"SHONIN", 1}});
        sys.Insert("OPERATOR", {{"GROUPID", 1}, {"OPCODE", 31}, {"OPNAME", "鈴木一郎"}, {"JOBLEVEL", 5}, {"MYNUMBER_ADM", 1}});
        // An operator of another group: it must stay out of group 1's list and survive group 1's
        // restore unchanged.
        sys.Insert("OPERATOR", {{"GROUPID", 2}, {"OPCODE", 12}, {"OPNAME", "別事務所"}, {"JOBLEVEL", 9}});
        sys.Insert("SYSDEF", {{"OPCODE", 10010}, {"FontName", "ＭＳ ゴシック"}, {"FontSize", 10}, {"RowHeaderColor", 111}});
        sys.Insert("SYSDEF", {{"OPCODE", 10023}, {"FontName", "IPAゴシック"}, {"FontSize", 12}, {"SSTR", "A=\"1\",B=2"}, {"RowHeaderColor", 222}});
        sys.Insert("JOBCONTROL", {{"LEVELNO", 3}, {"PAGENO", 1}, {"MENUNO", 7}});
        sys.Insert("JOBCONTROL2", {{"LEVELNO", 3}, {"PROC_ID", "YOSAN_RULE"}, {"PROC_OPTION", "SyoriType=1"}});
        sys.Insert("JOBCONTROL2", {{"LEVELNO", 3}, {"PROC_ID", "TL_HOUKOKU1"}, {"PROC_OPTION", ""}});
        sys.Exec(QStringLiteral("UPDATE LEVELNAME SET NAME='一般' WHERE LEVELNO=3"));
        sys.Disconnect();
        ASSERT_TRUE(dm.fnAccDefConnected());
    }
    // An open transaction is rolled back before the database closes, and the base class cleans up
    // last, so a test that stops halfway leaves no connection on the temporary files.
    void TearDown() override
    {
        if (dm.IBTransactionDEF.Active())
            dm.IBTransactionDEF.Rollback();
        dm.IBDatabaseDEF.Close();
        MastersTest::TearDown();
    }
    // Returns the first column of the first row from a transaction of its own. No row also gives
    // 0, so use it for counts or where 0 is not an expected value.
    qint64 SysInt(const QString& sql)
    {
        TIBTransaction tr(&dm.IBDatabaseDEF);
        tr.StartTransaction();
        TIBSQL q(&dm.IBDatabaseDEF, &tr);
        q.SQL.SetText(sql);
        q.ExecQuery();
        const qint64 v = q.Eof() ? 0 : q.Fields(0).AsInt64();
        q.Close();
        tr.Commit();
        return v;
    }
    // Each row becomes one string with its columns joined by a bar; a column without a value shows
    // as nothing between two bars, as in 10010|99||111. Give the query an ORDER BY when several
    // rows are compared, since list order counts.
    QStringList SysRows(const QString& sql)
    {
        TIBTransaction tr(&dm.IBDatabaseDEF);
        tr.StartTransaction();
        TIBSQL q(&dm.IBDatabaseDEF, &tr);
        q.SQL.SetText(sql);
        q.ExecQuery();
        QStringList rows;
        for (; !q.Eof(); q.Next()) {
            QStringList c;
            for (int i = 0; i < q.FieldCount(); ++i)
                c << q.Fields(i).AsString();
            rows << c.join(QLatin1Char('|'));
        }
        q.Close();
        tr.Commit();
        return rows;
    }

    nvtest::TempDatabase sys{platform::DbKind::System};
    QTemporaryDir dir;
};

// An operator of group 1 at level 3 limited to branches 01 and 02, with 02 as default. Tests raise
// the level to 9 to get one whose branches are not stored.
TUserListRec restricted(int code, const char* name)
{
    TUserListRec r;
    r.GroupID = 1;
    r.CODE = code;
    r.NAME = QString::fromUtf8(name);
    r.Level = 3;
    r.UseSiten = {QStringLiteral("01"), QStringLiteral("02")};
    r.DefSiten = QStringLiteral("02");
    return r;
}

} // namespace

TEST_F(UserListTest, ReadingTheOperatorsOfOneGroup)
{
    TUserList l;
    l.SetGroupID(1);
    l.TopItem = QStringLiteral("（全員）");
    l.Execute();
    // Three operators of group 1 plus the top item, which takes index 0 and code 0; operator 23
    // therefore sits at index 2.
    ASSERT_EQ(l.ItemCount(), 4);
    EXPECT_EQ(l.ItemCode(0), 0);
    EXPECT_EQ(l.GetListIndex(0), 0);
    EXPECT_EQ(l.Item(2), QStringLiteral("23:佐藤, \"花子\""));
    EXPECT_EQ(l.ItemOpCode(2), 10023);
    EXPECT_EQ(l.GetUserInfo(23).LevelName, QStringLiteral("一般"));
    EXPECT_TRUE(l.GetUserInfo(10).Accountant);
    EXPECT_TRUE(l.GetUserInfo(31).MyNumberAdm);
    // An unknown code still yields a record, and it carries the list's own group.
    EXPECT_EQ(l.GetUserInfo(99).GroupID, 1);
    // Index 4 is one past the last entry and yields 0 instead of failing.
    EXPECT_EQ(l.ItemOpCode(4), 0);

    l.TopItem.clear();
    // Only operator 23 was seeded with SHONIN set. The top item is cleared first, as it would
    // otherwise add to the count.
    l.Syouninsya = true;
    l.Execute();
    ASSERT_EQ(l.ItemCount(), 1);
    EXPECT_EQ(l.ItemCode(0), 23);
    // Reading the list must not leave the shared transaction open.
    EXPECT_FALSE(dm.IBTransactionDEF.Active());
}

TEST_F(UserListTest, AnOlderSystemDatabaseStillListsEveryOperator)
{
    // The data module lets go of the database before the columns are dropped, then reconnects so
    // that it sees the reduced table.
    dm.IBDatabaseDEF.Close();
    sys.Connect();
    sys.DropColumns(QStringLiteral("OPERATOR"), {QStringLiteral("MYNUMBER_ADM"), QStringLiteral("SHONIN")});
    sys.Disconnect();
    ASSERT_TRUE(dm.fnAccDefConnected());
    TUserList l;
    l.SetGroupID(1);
    l.Execute();
    ASSERT_EQ(l.ItemCount(), 3);
    EXPECT_FALSE(l.GetUserInfo(31).MyNumberAdm);
    // Approvers cannot be told apart there: none is listed.
    l.Syouninsya = true;
    l.Execute();
    EXPECT_EQ(l.ItemCount(), 0);
    EXPECT_GE(messages.count(), 1);
}

TEST_F(UserListTest, EditsStoreTheBranchRightsAndLeaveNothingHalfDone)
{
    TUserList l;
    l.SetGroupID(1);
    ASSERT_TRUE(l.InsertUser(restricted(41, "田中")));
    // Codes sort after 10, 23 and 31, so 41 lands at index 3.
    EXPECT_EQ(l.GetListIndex(41), 3);
    l.GetSiyouSiten(41);
    EXPECT_EQ(l.GetUserInfo(41).UseSiten, (TUseSitenList{QStringLiteral("01"), QStringLiteral("02")}));
    EXPECT_EQ(l.GetUserInfo(41).DefSiten, QStringLiteral("02"));

    // Renumbered: the rights move with it.
    TUserListRec r = restricted(42, "田中");
    // One branch instead of two, so the single row counted under 10042 shows that the rights were
    // replaced, not just renumbered.
    r.UseSiten = {QStringLiteral("03")};
    ASSERT_TRUE(l.UpdateUser(41, r));
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM OPLICENSE WHERE OPCODE=10041")), 0);
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM OPLICENSE WHERE OPCODE=10042")), 1);
    ASSERT_TRUE(l.DeleteUser(42));
    EXPECT_EQ(l.GetListIndex(42), -1);
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM OPDEFSISETU WHERE OPCODE=10042")), 0);

    // A branch code that does not fit fails after the operator row was
    // written: nothing of the edit stays, with the list's own transactions...
    TUserListRec bad = restricted(43, "失敗");
    // The first code fits and the second does not, so the failure comes in the middle of writing
    // the rights.
    bad.UseSiten = {QStringLiteral("01"), QStringLiteral("TOO LONG")};
    EXPECT_FALSE(l.InsertUser(bad));
    EXPECT_EQ(SysInt(QStringLiteral("SELECT COUNT(*) FROM OPERATOR WHERE OPCODE=43")), 0);
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM OPLICENSE WHERE OPCODE=10043")), 0);
    EXPECT_EQ(messages.last().Text.contains(QStringLiteral("ユーザーの追加に失敗しました。")), true);

    // ...and inside the caller's transactions, which the caller then commits.
    const int reported = messages.count();
    dm.IBTransactionDEF.StartTransaction();
    dm.IBTransactionDAT.StartTransaction();
    // Slot 0 takes the system database's transaction and slot 1 that of the data database.
    l.SetTransaction(&dm.IBTransactionDEF, 0);
    l.SetTransaction(&dm.IBTransactionDAT, 1);
    EXPECT_FALSE(l.InsertUser(bad));
    // With the caller's transactions the failure is reported by the return value alone; no message
    // is added.
    EXPECT_EQ(messages.count(), reported);
    // Committing here is the point of the check: whatever the failed insert had left pending would
    // now become permanent, so the zero counts below show that the list undid its own writes.
    dm.IBTransactionDAT.Commit();
    dm.IBTransactionDEF.Commit();
    // Hands transaction control back to the list, so the next insert commits by itself.
    l.SetTransaction(nullptr, -1);
    EXPECT_EQ(SysInt(QStringLiteral("SELECT COUNT(*) FROM OPERATOR WHERE OPCODE=43")), 0);
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM OPLICENSE WHERE OPCODE=10043")), 0);

    // An unrestricted operator writes no rights.
    TUserListRec boss = restricted(44, "部長");
    boss.Level = 9;
    ASSERT_TRUE(l.InsertUser(boss));
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM OPDEFSISETU WHERE OPCODE=10044")), 0);
}

TEST_F(UserListTest, OperatorRecordsRoundTripThroughTheirFile)
{
    TUserList l;
    l.SetGroupID(1);
    const QString path = dir.filePath(QStringLiteral("operators.txt"));
    ASSERT_TRUE(l.BackupRecored(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // Fields run kind, group, code, name, level, password. Text is quoted and inner quotes are
    // doubled.
    EXPECT_TRUE(bytes.contains("3,1,23,\"佐藤, \"\"花子\"\"\",3,\"p,23\""));
    // The file holds passwords in plain text, so neither the group nor others may read it.
    EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions{});

    // Changed meanwhile: restoring by operator 10 brings the saved state back,
    // leaves operator 10 itself alone and takes nobody of group 2 into group 1.
    sys.Connect();
    sys.Exec(QStringLiteral("DELETE FROM OPERATOR WHERE OPCODE=23"));
    sys.Exec(QStringLiteral("UPDATE OPERATOR SET OPNAME='新所長' WHERE OPCODE=10"));
    sys.Exec(QStringLiteral("UPDATE SYSDEF SET FontSize=99 WHERE OPCODE=10010"));
    sys.Disconnect();
    // Cleared so that the 10 found after the restore can only have come from the file. The
    // operator's stored row keeps 99, while the settings in memory take the saved values.
    SystemDef.FontSize = 0;
    ASSERT_TRUE(l.RestoreRecored(path, 10));
    // Operator 23 returns with its password, and operator 10 keeps the name given after the
    // backup.
    EXPECT_EQ(SysRows(QStringLiteral("SELECT GROUPID, OPCODE, OPNAME, PASWORD FROM OPERATOR ORDER BY GROUPID, OPCODE")),
              (QStringList{"1|10|新所長|p10", "1|23|佐藤, \"花子\"|p,23", "1|31|鈴木一郎|", "2|12|別事務所|"}));
    EXPECT_EQ(SysRows(QStringLiteral("SELECT OPCODE, FontSize, SSTR, RowHeaderColor FROM SYSDEF ORDER BY OPCODE")),
              (QStringList{"10010|99||111", "10023|12|A=\"1\",B=2|222"}));
    EXPECT_EQ(SystemDef.FontSize, 10);
    EXPECT_EQ(SystemDef.RowHeaderColor, 111);
    // The budget rule is stored under the repayment schedule, the medical report dropped.
    EXPECT_EQ(SysRows(QStringLiteral("SELECT PROC_ID FROM JOBCONTROL2")), (QStringList{"HENSAI_YOTEI"}));
    EXPECT_EQ(SysRows(QStringLiteral("SELECT LEVELNO, PAGENO, MENUNO FROM JOBCONTROL")), (QStringList{"3|1|7"}));
}

TEST_F(UserListTest, RefusedRestoresChangeNothing)
{
    auto write = [this](const char* name, const QByteArray& bytes) {
        const QString p = dir.filePath(QString::fromUtf8(name));
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        f.close();
        return p;
    };
    const QStringList before = SysRows(QStringLiteral("SELECT GROUPID, OPCODE, OPNAME FROM OPERATOR ORDER BY 1, 2"));
    const QString good = write("good.txt", "\xEF\xBB\xBF" "3,0,55,\"x\",1,\"\",\"\",0,0,0\r\n");
    TUserList zero;
    // Group 0 is refused although the file is well formed and its record carries the same group.
    zero.SetGroupID(0);
    EXPECT_FALSE(zero.RestoreRecored(good, 10));
    TUserList l;
    l.SetGroupID(1);
    // The level is a word where a number belongs; the next file ends after the name.
    EXPECT_FALSE(l.RestoreRecored(write("bad.txt", "\xEF\xBB\xBF" "3,1,55,\"x\",one,\"\",\"\",0,0,0\r\n"), 10));
    EXPECT_FALSE(l.RestoreRecored(write("short.txt", "\xEF\xBB\xBF" "3,1,55,\"x\"\r\n"), 10));
    // A missing file throws, unlike unusable content, which returns false.
    EXPECT_THROW(l.RestoreRecored(dir.filePath(QStringLiteral("missing.txt")), 10), std::runtime_error);
    EXPECT_EQ(SysRows(QStringLiteral("SELECT GROUPID, OPCODE, OPNAME FROM OPERATOR ORDER BY 1, 2")), before);
    // The seeded row still being there shows that a refused restore did not empty the table first.
    EXPECT_EQ(SysInt(QStringLiteral("SELECT COUNT(*) FROM JOBCONTROL")), 1);

    // Without a byte-order mark the file is read in the ANSI code page; a
    // settings line without its last field gets the default row-header colour.
    QByteArray ansi = platform::encodeText(QStringLiteral("3,1,55,\"ｶﾀｶﾅ～名\",1,\"\",\"\",0,0,0\r\n4,10055,\"F\""), platform::TextEncoding::ShiftJis);
    // Three leading fields, 35 zeros and an empty text make 39, leaving off only the colour at the
    // end.
    for (int i = 0; i < 35; ++i)
        ansi += ",0";
    ansi += ",\"\"\r\n";
    ASSERT_TRUE(l.RestoreRecored(write("ansi.txt", ansi), 10));
    EXPECT_EQ(SysRows(QStringLiteral("SELECT OPNAME FROM OPERATOR WHERE OPCODE=55")), (QStringList{"ｶﾀｶﾅ～名"}));
    EXPECT_EQ(SysInt(QStringLiteral("SELECT RowHeaderColor FROM SYSDEF WHERE OPCODE=10055")), 0xDBDBDB);
}

TEST_F(UserListTest, LoggedOnOperators)
{
    sys.Connect();
    sys.Insert("LOGONUSERLIST", {{"OPCODE", 10010}, {"GROUPID", 1}, {"PCNAME", "PC-01"}});
    sys.Insert("LOGONUSERLIST", {{"OPCODE", 10023}, {"GROUPID", 1}, {"PCNAME", "PC-07"}});
    sys.Insert("LOGONUSERLIST", {{"OPCODE", 20012}, {"GROUPID", 2}, {"PCNAME", "PC-99"}});
    sys.Disconnect();
    TLoginUserListOnDef l;
    // The last argument decides whether the asking operator, 10010, is listed too: one entry
    // without, two with. Group 2's logon appears in neither.
    l.Execute(1, 10010, false);
    ASSERT_EQ(l.ItemCount(), 1);
    EXPECT_EQ(l.Item(0), QStringLiteral("23:佐藤, \"花子\""));
    EXPECT_EQ(l.ItemPCName(0), QStringLiteral("PC-07"));
    l.Execute(1, 10010, true);
    EXPECT_EQ(l.ItemCount(), 2);
    EXPECT_EQ(l.GetListIndex(10), 0);
    // An index beyond the end yields code 0.
    EXPECT_EQ(l.ItemCode(5), 0);
}
