// The structure-update box: the version check that finds pending steps, the
// dialog's consent and keys, and the runner on a real data set (backup through
// the services first, each step on its own connection, a restore after a
// failed step).

#include "z5DbUpdate.h"

#include "DataModule.h"
#include "MessageRecorder.h"
#include "TempDatabase.h"
#include "xCheckBox.h"
#include "xPlButton.h"

#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using nvtest::TempDatabase;
using platform::DbKind;

namespace {

TDbUpdateListRec step(int major, int minor, int rev, int henko, std::function<int()> fn = [] { return 1; })
{
    TDbUpdateListRec s;
    s.Major = major;
    s.Minor = minor;
    s.Rev = rev;
    s.DbHenko = henko;
    s.UpdateFunc = std::move(fn);
    s.Comment1 = QStringLiteral("%1.%2.%3 の更新").arg(major).arg(minor).arg(rev);
    s.Comment2 = QStringLiteral("詳細 %1").arg(minor);
    return s;
}

TEST(DbUpdateCheck, VersionTextDecidesUsabilityAndPendingSteps)
{
    struct Case {
        const char* text;
        int steps;  // 0: the empty list of this system; 2: steps 17.1.0 and 17.2.0
        const char* version;
        int connect;
        bool pending;
        int start;
    };
    const Case cases[] = {
        {"17.0.0", 0, "17.0.0", 1, false, -1},  {"17.0.5", 0, "17.0.5", 2, false, -1},
        {"17.1.0", 0, "17.1.0", 0, false, -1},  {"18.0.0", 0, "18.0.0", 0, false, -1},
        {"16.12.40", 0, "16.12.40", 1, false, -1}, {"17.0", 0, "0.0.0", 1, false, -1},
        {"a.b.c", 0, "0.0.0", 1, false, -1},    {"17.0.0.1", 0, "0.0.0", 1, false, -1},
        {"17.x.3", 0, "17.0.3", 2, false, -1},  {"017.00.1", 0, "17.0.1", 2, false, -1},
        {"17.1.0", 2, "17.1.0", 1, true, 1},    {"17.0.9", 2, "17.0.9", 1, true, 0},
        {"17.2.0", 2, "17.2.0", 1, false, -1},  {"17.2.1", 2, "17.2.1", 2, false, -1},
    };
    for (const Case& c : cases) {
        TDbUpdateBox box;
        if (c.steps == 2) {
            box.UserDbUpdateList().push_back(step(17, 1, 0, 3));
            box.UserDbUpdateList().push_back(step(17, 2, 0, 5));
        }
        box.DbUpdateInit(1, QString::fromLatin1(c.text));
        SCOPED_TRACE(c.text);
        EXPECT_EQ(box.DBVersion(), QString::fromLatin1(c.version));
        EXPECT_EQ(box.DataConnectFlg(), c.connect);
        EXPECT_EQ(box.DataUpdateJikkoFlg(), c.pending);
        EXPECT_EQ(box.StartIndex(), c.start);
        EXPECT_EQ(box.EndIndex(), c.pending ? 1 : -1);
        EXPECT_EQ(box.ListView1()->topLevelItemCount(), c.pending ? 2 - c.start : 0);
        if (c.pending) {
            EXPECT_EQ(box.BackupJikkou(), c.start == 1 ? 5 : 8);
        }
    }
    TDbUpdateBox sys;
    sys.DbUpdateInit(0, QStringLiteral("99.9.9"));
    EXPECT_EQ(sys.DataConnectFlg(), 1);
}

TEST(DbUpdateDialog, ConsentGatesOkAndKeysFollowTheType)
{
    TDbUpdateBox box;
    box.UserDbUpdateList().push_back(step(17, 1, 0, 0));
    box.DbUpdateInit(1, QStringLiteral("17.0.0"));
    EXPECT_EQ(box.lblTitle1()->text(), QStringLiteral("会計データの更新を行います。"));
    EXPECT_FALSE(box.btnOk()->isEnabled());
    int runs = 0;
    box.UserDbUpdateList()[0].UpdateFunc = [&runs] { ++runs; return 1; };
    box.show();
    QTest::keyClick(&box, Qt::Key_F12);  // OK disabled: F12 does nothing
    EXPECT_EQ(runs, 0);
    box.cboxAgree()->click();
    EXPECT_TRUE(box.btnOk()->isEnabled());
    box.cboxAgree()->click();
    EXPECT_FALSE(box.btnOk()->isEnabled());
    QTest::keyClick(&box, Qt::Key_Escape);
    EXPECT_EQ(box.result(), DbUpdate_mrCancel);
    EXPECT_EQ(runs, 0);

    TDbUpdateBox sys;
    sys.DbUpdateInit(0, QStringLiteral("17.0.0"));
    EXPECT_FALSE(sys.btnCancel()->isVisibleTo(&sys));
    EXPECT_FALSE(sys.cboxAgree()->isVisibleTo(&sys));
    EXPECT_TRUE(sys.btnOk()->isEnabled());
    sys.show();
    QTest::keyClick(&sys, Qt::Key_Escape);
    EXPECT_EQ(sys.result(), DbUpdate_mrCancel);
}

// A data set whose steps change its layout through a connection of their own.
class DbUpdateRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppType = nvatSA;
        SystemDef = TSystemDef{};
        SystemDef.IBUSER = QStringLiteral("SYSDBA");
        SystemDef.IBPATHDEF = sys.Folder();
        SystemDef.IBPATHDAT = ds.Folder();
        SystemDef.APPTEMP = temp.path();
        SystemDef.TEMP = temp.path();
        SystemDef.EXEPATH = temp.path();
        ds.Insert(QStringLiteral("KAMOKUMST"), {{QStringLiteral("KCODE"), "1110"}, {QStringLiteral("KNAME"), "現金"}});
        ds.Disconnect();
        sys.Disconnect();
        box.OnShowMessageBox2 = [this](TMessage2InfoRec& rec) {
            failures.push_back(rec);
            return 1;
        };
    }
    void TearDown() override
    {
        SystemDef = TSystemDef{};
    }
    // Runs one statement on the data set in its own attachment; 1 when it worked.
    int exec(const QString& text)
    {
        TIBDatabase db;
        db.DatabaseName = ds.Path();
        db.Params = TDM::fnConnectParams();
        db.Open();
        TIBTransaction tr(&db);
        tr.StartTransaction();
        TIBSQL sql(&db, &tr);
        sql.SQL.Add(text);
        sql.ExecQuery();
        tr.Commit();
        db.Close();
        return 1;
    }
    int columns(const QString& table)
    {
        ds.Connect();
        const qint64 n = ds.ScalarInt(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = :T"),
                                      {{QStringLiteral("T"), table}});
        ds.Disconnect();
        return static_cast<int>(n);
    }

    TempDatabase sys{DbKind::System, DataDefFileName};
    TempDatabase ds{DbKind::DataSet, DataFileName};
    QTemporaryDir temp;
    TDM dm;
    MessageRecorder messages;
    TDbUpdateBox box;
    std::vector<TMessage2InfoRec> failures;
};

TEST_F(DbUpdateRun, AFileMissingStopsTheRunAndTheBackupIsRestored)
{
    const int before = columns(QStringLiteral("KAMOKUMST"));
    int later = 0;
    box.UserDbUpdateList() = {
        step(17, 1, 0, 1, [this] { return exec(QStringLiteral("ALTER TABLE KAMOKUMST ADD NEWCOL1 INTEGER")); }),
        step(17, 2, 0, 0, [] { return 18; }),
        step(17, 3, 0, 0, [&later] { return ++later; }),
    };
    box.DbUpdateInit(1, QStringLiteral("17.0.0"));
    box.cboxAgree()->click();
    box.btnOkClick();

    EXPECT_EQ(box.ListView1()->topLevelItem(0)->text(2), QStringLiteral("完了"));
    EXPECT_EQ(box.ListView1()->topLevelItem(1)->text(2), QStringLiteral("ﾌｧｲﾙ不足"));
    EXPECT_EQ(box.ListView1()->topLevelItem(2)->text(2), QString());
    EXPECT_EQ(box.ProgressBar1()->value(), 1);
    EXPECT_EQ(box.ProgressBar1()->maximum(), 3);
    EXPECT_EQ(later, 0);
    EXPECT_FALSE(box.DataUpdateKekkaFlg());
    EXPECT_EQ(box.result(), DbUpdate_mrRetry);
    EXPECT_EQ(box.DBVersion(), QStringLiteral("17.0.0"));
    // The first step's column is gone again: the backup was restored.
    EXPECT_EQ(columns(QStringLiteral("KAMOKUMST")), before);
    EXPECT_FALSE(QFileInfo::exists(QDir(temp.path()).filePath(QStringLiteral("dataup.fbk"))));
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].Caption[0].Text, QStringLiteral("会計データの更新に失敗しました。"));
    ds.Connect();
    EXPECT_EQ(ds.ScalarText(QStringLiteral("SELECT KNAME FROM KAMOKUMST WHERE KCODE='1110'")), QStringLiteral("現金"));
}

TEST_F(DbUpdateRun, AllStepsSucceedGiveTheLastVersion)
{
    int backups = 0;
    box.BackupRestoreRunner = [&backups](int32_t, const QString&, const QString&, TErrInfomation&) {
        ++backups;
        return true;
    };
    box.UserDbUpdateList() = {
        step(17, 1, 0, 1, [this] { return exec(QStringLiteral("ALTER TABLE KAMOKUMST ADD NEWCOL1 INTEGER")); }),
        step(17, 2, 0, 0, [this] {
            return exec(QStringLiteral("INSERT INTO ACCVERSION (REC, MAJOR, MINOR1, MINOR2) VALUES (2, 17, 2, 0)"));
        }),
    };
    box.DbUpdateInit(1, QStringLiteral("17.0.0"));
    box.cboxAgree()->click();
    box.btnOkClick();
    EXPECT_EQ(backups, 1);
    EXPECT_TRUE(box.DataUpdateKekkaFlg());
    EXPECT_EQ(box.result(), QDialog::Accepted);
    EXPECT_EQ(box.DBVersion(), QStringLiteral("17.2.0"));
    EXPECT_TRUE(failures.empty());
    // Read back from the database itself.
    TDbUpdateBox again;
    ASSERT_TRUE(DM->IBDatabaseDAT.Connected());
    again.DbUpdateInit(1);
    EXPECT_EQ(again.DBVersion(), QStringLiteral("17.2.0"));
}

TEST_F(DbUpdateRun, WithoutBackupWeightAFailedStepIsNotRestoredAndNothingPendingIsNoFailure)
{
    int backups = 0;
    box.BackupRestoreRunner = [&backups](int32_t, const QString&, const QString&, TErrInfomation&) {
        ++backups;
        return true;
    };
    box.UserDbUpdateList() = {step(17, 1, 0, 0, [] { return 0; })};
    box.DbUpdateInit(1, QStringLiteral("17.0.0"));
    EXPECT_EQ(box.DbUpdateJikkou(1), 0);
    EXPECT_EQ(backups, 0);
    EXPECT_EQ(box.ListView1()->topLevelItem(0)->text(2), QStringLiteral("失敗"));

    box.DbUpdateInit(1, QStringLiteral("17.1.0"));
    ASSERT_FALSE(box.DataUpdateJikkoFlg());
    box.btnOkClick();
    EXPECT_EQ(box.result(), DbUpdate_mrRetry);
    EXPECT_EQ(backups, 0);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].Caption[0].Text, QStringLiteral("更新が必要な処理はありません。"));
}

TEST_F(DbUpdateRun, ADataSetInUseIsNotTouched)
{
    int runs = 0;
    box.UserDbUpdateList() = {step(17, 1, 0, 1, [&runs] { return ++runs; })};
    box.DbUpdateInit(1, QStringLiteral("17.0.0"));
    ds.Connect();  // another attachment
    box.btnOkClick();
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(box.result(), DbUpdate_mrRetry);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("現在、他のオペレータが会計データを利用中です。")));
}

TEST_F(DbUpdateRun, LoggedOnOperatorsAreListedWithoutTheCurrentOne)
{
    sys.Connect();
    sys.Insert(QStringLiteral("OPERATOR"), {{QStringLiteral("GROUPID"), 1}, {QStringLiteral("OPCODE"), 12}, {QStringLiteral("OPNAME"), "鈴木"}});
    sys.Insert(QStringLiteral("OPERATOR"), {{QStringLiteral("GROUPID"), 1}, {QStringLiteral("OPCODE"), 3}, {QStringLiteral("OPNAME"), "自分"}});
    sys.Insert(QStringLiteral("LOGONUSERLIST"), {{QStringLiteral("OPCODE"), 10012}, {QStringLiteral("GROUPID"), 1}});
    sys.Insert(QStringLiteral("LOGONUSERLIST"), {{QStringLiteral("OPCODE"), 10003}, {QStringLiteral("GROUPID"), 1}});
    sys.Disconnect();
    SystemDef.GROUPID = 1;
    SystemDef.OPCODE = 10003;
    box.DbUpdateInit(0, QStringLiteral("17.0.0"));
    QString text;
    box.GetLoginUserListText(text);
    EXPECT_EQ(text, QStringLiteral("[ 0012 ]:  鈴木\r"));
}

} // namespace
