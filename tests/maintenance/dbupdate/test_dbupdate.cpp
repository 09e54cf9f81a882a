// The structure-update box: the version check that finds pending steps, the
// dialog's consent and keys, and the runner on a real data set (backup through
// the services first, each step on its own connection, a restore after a
// failed step).

#include "maintenance/dbupdate/z5DbUpdate.h"

#include "database/DataModule.h"
#include "BuildCache.h"
#include "CrashHarness.h"
#include "platform/core/CrashPoint.h"
#include "HeldDatabase.h"
#include "MessageRecorder.h"
#include "TempDatabase.h"
#include "ui/xCheckBox.h"
#include "ui/xPlButton.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include "platform/db/DbCreate.h"
#include "platform/db/IBSQL.h"
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <optional>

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
        {"16.12.40", 0, "16.12.40", 1, false, -1}, {"017.00.1", 0, "17.0.1", 2, false, -1},
        // Not three whole numbers: the version is unknown, the data set not
        // usable, and no step is pending on a guess.
        {"17.0", 0, "0.0.0", 0, false, -1},     {"a.b.c", 0, "0.0.0", 0, false, -1},
        {"17.0.0.1", 0, "0.0.0", 0, false, -1}, {"17.x.3", 0, "0.0.0", 0, false, -1},
        {"17.x.3", 2, "0.0.0", 0, false, -1},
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
        SystemDef.APPTEMP = temp.path();
        SystemDef.TEMP = temp.path();
        SystemDef.EXEPATH = temp.path();
        if (nvtest::isCrashChild())
            return;
        // Saved and restored over and over: the pages go through the
        // system's cache (a killed run leaves its writes there all the same).
        sys.emplace(DbKind::System, DataDefFileName, nvtest::PageWrites::Cached);
        ds.emplace(DbKind::DataSet, DataFileName, nvtest::PageWrites::Cached);
        SystemDef.IBPATHDEF = sys->Folder();
        SystemDef.IBPATHDAT = ds->Folder();
        ds->Insert(QStringLiteral("KAMOKUMST"), {{QStringLiteral("KCODE"), "1110"}, {QStringLiteral("KNAME"), "現金"}});
        ds->Disconnect();
        sys->Disconnect();
        box.OnShowMessageBox2 = [this](TMessage2InfoRec& rec) {
            failures.push_back(rec);
            return 1;
        };
    }
    void TearDown() override
    {
        SystemDef = TSystemDef{};
    }
    // Where a run keeps its copy of the database from before its steps: a
    // backup file under the name the restore command opens.
    QString preUpdateCopy() const { return QDir(temp.path()).filePath(QStringLiteral("dataup/") + DataBackupFileName); }
    // Runs one statement on the database at `path` in its own attachment, as
    // a step does; 1 (the step's success) when it worked.
    static int execOn(const QString& path, const QString& text)
    {
        TIBDatabase db;
        db.DatabaseName = path;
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
    // The same on the data set.
    int exec(const QString& text) { return execOn(ds->Path(), text); }
    // Adds a column to KAMOKUMST of the data set at `path`.
    static int addColumn(const QString& path, const char* column)
    {
        return execOn(path, QStringLiteral("ALTER TABLE KAMOKUMST ADD %1 INTEGER").arg(QLatin1String(column)));
    }
    // Keeps a copy of the data set as it is now; backToKept() puts it back
    // (a file copy, not the statements that would undo each change).
    void keep()
    {
        kept = nvtest::CopyWritable(ds->Path(), QDir(keptDir.path()).filePath(DataFileName));
    }
    void backToKept()
    {
        ASSERT_FALSE(DM->IBDatabaseDAT.Connected()) << "the data set is still open";
        ds->Disconnect();
        nvtest::CopyWritable(kept, ds->Path());
    }
    int columns(const QString& table)
    {
        ds->Connect();
        const qint64 n = ds->ScalarInt(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = :T"),
                                      {{QStringLiteral("T"), table}});
        ds->Disconnect();
        return static_cast<int>(n);
    }

    // Made in the parent only: the child of a crash test works on the
    // parent's files.
    std::optional<TempDatabase> sys;
    std::optional<TempDatabase> ds;
    QTemporaryDir temp;
    QTemporaryDir keptDir;
    QString kept;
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
    EXPECT_FALSE(QFileInfo::exists(preUpdateCopy()));
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].Caption[0].Text, QStringLiteral("会計データの更新に失敗しました。"));
    ds->Connect();
    EXPECT_EQ(ds->ScalarText(QStringLiteral("SELECT KNAME FROM KAMOKUMST WHERE KCODE='1110'")), QStringLiteral("現金"));
}

// An update killed at any of its moments (the pre-update backup included)
// and run again: steps that recorded no version yet leave the database half
// changed, so the re-run puts the copy from before the first run back before
// its steps and completes at once; no copy is left behind.
TEST_F(DbUpdateRun, AKilledUpdateRunAgainRecoversFirstAndCompletes)
{
    const auto update = [](TDbUpdateBox& b, const QString& path) {
        b.OnShowMessageBox2 = [](TMessage2InfoRec&) { return 1; };
        b.UserDbUpdateList() = {step(17, 1, 0, 1, [path] { return addColumn(path, "NEWCOL1"); }),
                                step(17, 2, 0, 1, [path] { return addColumn(path, "NEWCOL2"); })};
        b.DbUpdateInit(1, QStringLiteral("17.0.0"));
        return b.DbUpdateJikkou(1);
    };
    if (nvtest::isCrashChild()) {
        SystemDef.IBPATHDAT = nvtest::crashArg(QStringLiteral("DATA"));
        SystemDef.APPTEMP = nvtest::crashArg(QStringLiteral("TEMP"));
        TDbUpdateBox b;
        EXPECT_EQ(update(b, nvtest::crashArg(QStringLiteral("DATA")) + QLatin1Char('/') + DataFileName), 1);
        return;
    }
    const int before = columns(QStringLiteral("KAMOKUMST"));
    keep();
    nvtest::CrashPlan plan;
    plan.args = {{QStringLiteral("DATA"), ds->Folder()}, {QStringLiteral("TEMP"), temp.path()}};
    std::vector<std::pair<QString, int>> moments;
    for (const QString& p : nvtest::crashPointsReached(plan))
        for (int hit = 1; hit <= (p == QLatin1String("dbupdate.after-step") ? 2 : 1); ++hit)
            moments.emplace_back(p, hit);
    ASSERT_EQ(columns(QStringLiteral("KAMOKUMST")), before + 2);
    ASSERT_TRUE(nvtest::filesUnder(temp.path()).filter(QStringLiteral("dataup")).isEmpty());
    backToKept();
    for (const auto& [point, hit] : moments) {
        SCOPED_TRACE(QStringLiteral("%1 #%2").arg(point).arg(hit).toStdString());
        plan.atPoint = point;
        plan.pointHit = hit;
        const nvtest::CrashOutcome r = nvtest::runCrashChild(plan);
        ASSERT_TRUE(r.killed) << r.describe().toStdString();
        const int left = columns(QStringLiteral("KAMOKUMST"));

        // Run again: a half-changed database gets its copy back first, so the
        // steps run on the state they were written for.
        if (left != before) {
            ASSERT_TRUE(QFileInfo::exists(preUpdateCopy()));
        }
        TDbUpdateBox again;
        EXPECT_EQ(update(again, ds->Path()), 1);
        EXPECT_EQ(columns(QStringLiteral("KAMOKUMST")), before + 2);
        EXPECT_TRUE(nvtest::filesUnder(temp.path()).filter(QStringLiteral("dataup")).isEmpty()) << nvtest::filesUnder(temp.path()).join(' ').toStdString();
        backToKept();
    }
}


// An update killed once its first step was done whose copy was then removed
// by hand (its description left): the data set is half updated, and a copy
// taken of it now could never give back what was there before. The next run
// takes none, runs nothing, and says what happened and the way out.
TEST_F(DbUpdateRun, ACutRunWhoseCopyWasRemovedByHandIsNotRunOnTheHalfUpdatedData)
{
    const auto update = [](TDbUpdateBox& b, const QString& path) {
        b.OnShowMessageBox2 = [](TMessage2InfoRec&) { return 1; };
        b.UserDbUpdateList() = {step(17, 1, 0, 1, [path] { return addColumn(path, "NEWCOL1"); }),
                                step(17, 2, 0, 1, [path] { return addColumn(path, "NEWCOL2"); })};
        b.DbUpdateInit(1, QStringLiteral("17.0.0"));
        return b.DbUpdateJikkou(1);
    };
    if (nvtest::isCrashChild()) {
        SystemDef.IBPATHDAT = nvtest::crashArg(QStringLiteral("DATA"));
        SystemDef.APPTEMP = nvtest::crashArg(QStringLiteral("TEMP"));
        TDbUpdateBox b;
        EXPECT_EQ(update(b, nvtest::crashArg(QStringLiteral("DATA")) + QLatin1Char('/') + DataFileName), 1);
        return;
    }
    const int before = columns(QStringLiteral("KAMOKUMST"));
    nvtest::CrashPlan plan;
    plan.args = {{QStringLiteral("DATA"), ds->Folder()}, {QStringLiteral("TEMP"), temp.path()}};
    plan.atPoint = QStringLiteral("dbupdate.after-step");
    const nvtest::CrashOutcome r = nvtest::runCrashChild(plan);
    ASSERT_TRUE(r.killed) << r.describe().toStdString();
    ASSERT_EQ(columns(QStringLiteral("KAMOKUMST")), before + 1);
    ASSERT_TRUE(QFile::remove(preUpdateCopy()));

    TDbUpdateBox again;
    EXPECT_EQ(update(again, ds->Path()), -1);
    EXPECT_EQ(again.BackupRestoreErrInfo().ErrMessage1,
              QStringLiteral("前回の更新が途中で中断されましたが、更新前データ（%1）が見つかりません。").arg(QDir::toNativeSeparators(preUpdateCopy())));
    EXPECT_EQ(again.BackupRestoreErrInfo().ErrMessage2,
              QStringLiteral("データは更新の途中の状態のため、このまま更新を行うことはできません。何も変更していません。"
                             "データ選択画面の［復元］で更新前に取得したバックアップを復元してから、もう一度更新を実行して下さい。"));
    EXPECT_EQ(columns(QStringLiteral("KAMOKUMST")), before + 1);
    EXPECT_FALSE(QFileInfo::exists(preUpdateCopy()));
    EXPECT_FALSE(QFileInfo::exists(preUpdateCopy() + QStringLiteral(".part")));
}

// An update cut off during its steps (at a step's end, or inside one) whose
// data set another program wrote a row into since: the copy from before the
// update would take that row away, so it is not put back; nothing runs, the
// user is told where the copy lies, and the copy stays. With no row written
// the copy is put back and the run completes.
TEST_F(DbUpdateRun, ACopyIsNotPutBackOverRowsWrittenAfterTheRunWasCutOff)
{
    const auto update = [](TDbUpdateBox& b, const QString& path) {
        b.OnShowMessageBox2 = [](TMessage2InfoRec&) { return 1; };
        b.UserDbUpdateList() = {step(17, 1, 0, 1,
                                     [path] {
                                         addColumn(path, "NEWCOL1");
                                         platform::crashPoint("test.inside-step");
                                         addColumn(path, "NEWCOL2");
                                         return 1;
                                     }),
                                step(17, 2, 0, 1, [path] { return addColumn(path, "NEWCOL3"); })};
        b.DbUpdateInit(1, QStringLiteral("17.0.0"));
        return b.DbUpdateJikkou(1);
    };
    if (nvtest::isCrashChild()) {
        SystemDef.IBPATHDAT = nvtest::crashArg(QStringLiteral("DATA"));
        SystemDef.APPTEMP = nvtest::crashArg(QStringLiteral("TEMP"));
        TDbUpdateBox b;
        EXPECT_EQ(update(b, nvtest::crashArg(QStringLiteral("DATA")) + QLatin1Char('/') + DataFileName), 1);
        return;
    }
    const QString copy = preUpdateCopy();
    const int before = columns(QStringLiteral("KAMOKUMST"));
    keep();
    nvtest::CrashPlan plan;
    plan.args = {{QStringLiteral("DATA"), ds->Folder()}, {QStringLiteral("TEMP"), temp.path()}};
    for (const char* point : {"dbupdate.after-step", "test.inside-step"}) {
        for (const bool rowWritten : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1, %2").arg(QLatin1String(point), rowWritten ? "a row written" : "nothing written")
                             .toStdString());
            plan.atPoint = QLatin1String(point);
            const nvtest::CrashOutcome r = nvtest::runCrashChild(plan);
            ASSERT_TRUE(r.killed) << r.describe().toStdString();
            ASSERT_TRUE(QFileInfo::exists(copy));
            if (rowWritten)
                exec(QStringLiteral("INSERT INTO KAMOKUMST (KCODE, KNAME) VALUES ('1120', '普通預金')"));

            TDbUpdateBox again;
            if (!rowWritten) {
                EXPECT_EQ(update(again, ds->Path()), 1);
                EXPECT_EQ(columns(QStringLiteral("KAMOKUMST")), before + 3);
                EXPECT_FALSE(QFileInfo::exists(copy));
            } else {
                EXPECT_EQ(update(again, ds->Path()), -1);
                EXPECT_EQ(again.BackupRestoreErrInfo().ErrMessage1,
                          QStringLiteral("前回の更新が途中で中断された後に、データが変更されています。"));
                EXPECT_TRUE(again.BackupRestoreErrInfo().ErrMessage2.contains(QDir::toNativeSeparators(copy)))
                    << again.BackupRestoreErrInfo().ErrMessage2.toStdString();
                EXPECT_TRUE(QFileInfo::exists(copy));
                ds->Connect();
                EXPECT_EQ(ds->ScalarText(QStringLiteral("SELECT KNAME FROM KAMOKUMST WHERE KCODE='1120'")),
                          QStringLiteral("普通預金"));
                ds->Disconnect();
                for (const QString& f : nvtest::filesUnder(temp.path()).filter(QStringLiteral("dataup")))
                    QFile::remove(QDir(temp.path()).filePath(f));
            }
            backToKept();
        }
    }
}

// A step that writes rows, each in a transaction of its own, cut off half-way
// (a second process killed inside the step). Nobody else wrote since: the
// next run tells the half-written rows for the run's own, puts the copy back
// and completes, each row once. Someone else wrote a row since: that row is
// never rolled back; nothing runs and the user is told how to restore the
// copy, which lies under the name the restore command opens. While a run
// changes the data set no other program can open it.
TEST_F(DbUpdateRun, AStepCutOffWhileWritingRowsIsUndoneUnlessSomeoneElseWroteSince)
{
    const auto insertRow = [](const QString& path, int n) {
        TIBDatabase db;
        db.DatabaseName = path;
        db.Params = TDM::fnConnectParams();
        db.Open();
        TIBTransaction tr(&db);
        tr.StartTransaction();
        TIBSQL sql(&db, &tr);
        sql.SQL.Add(QStringLiteral("INSERT INTO KAMOKUMST (KCODE, KNAME) VALUES (:K, :N)"));
        sql.ParamByName(QStringLiteral("K")).SetAsString(QStringLiteral("2%1").arg(n, 3, 10, QLatin1Char('0')));
        sql.ParamByName(QStringLiteral("N")).SetAsString(QStringLiteral("科目%1").arg(n));
        sql.ExecQuery();
        tr.Commit();
        db.Close();
    };
    // `otherGotIn`: set when a second program could open the data set while
    // the second step ran.
    const auto update = [&insertRow](TDbUpdateBox& b, const QString& path, bool* otherGotIn = nullptr) {
        b.OnShowMessageBox2 = [](TMessage2InfoRec&) { return 1; };
        b.UserDbUpdateList() = {step(17, 1, 0, 1,
                                     [path, &insertRow] {
                                         for (int n = 1; n <= 3; ++n) {
                                             insertRow(path, n);
                                             if (n == 2)
                                                 platform::crashPoint("test.writing-rows");
                                         }
                                         return 1;
                                     }),
                                step(17, 2, 0, 1, [path, otherGotIn] {
                                    if (otherGotIn) {
                                        try {
                                            nvtest::HeldDatabase other(path);
                                            *otherGotIn = true;
                                        } catch (const std::exception&) {
                                            *otherGotIn = false;
                                        }
                                    }
                                    return addColumn(path, "NEWCOL1");
                                })};
        b.DbUpdateInit(1, QStringLiteral("17.0.0"));
        return b.DbUpdateJikkou(1);
    };
    if (nvtest::isCrashChild()) {
        SystemDef.IBPATHDAT = nvtest::crashArg(QStringLiteral("DATA"));
        SystemDef.APPTEMP = nvtest::crashArg(QStringLiteral("TEMP"));
        TDbUpdateBox b;
        EXPECT_EQ(update(b, nvtest::crashArg(QStringLiteral("DATA")) + QLatin1Char('/') + DataFileName), 1);
        return;
    }
    const auto written = [this] {
        ds->Connect();
        const qint64 n = ds->ScalarInt(QStringLiteral("SELECT COUNT(*) FROM KAMOKUMST WHERE KCODE STARTING WITH '2'"));
        ds->Disconnect();
        return n;
    };
    const QString copy = preUpdateCopy();
    const int before = columns(QStringLiteral("KAMOKUMST"));
    keep();
    {
        TDbUpdateBox b;
        bool otherGotIn = true;
        EXPECT_EQ(update(b, ds->Path(), &otherGotIn), 1);
        EXPECT_FALSE(otherGotIn) << "another program opened the data set during the run";
        backToKept();
    }
    nvtest::CrashPlan plan;
    plan.args = {{QStringLiteral("DATA"), ds->Folder()}, {QStringLiteral("TEMP"), temp.path()}};
    plan.atPoint = QStringLiteral("test.writing-rows");
    for (const bool someoneWrote : {false, true}) {
        SCOPED_TRACE(someoneWrote ? "someone else wrote a row since" : "nothing else written");
        const nvtest::CrashOutcome r = nvtest::runCrashChild(plan);
        ASSERT_TRUE(r.killed) << r.describe().toStdString();
        ASSERT_TRUE(QFileInfo::exists(copy));
        ASSERT_EQ(written(), 2);
        if (someoneWrote)
            exec(QStringLiteral("INSERT INTO KAMOKUMST (KCODE, KNAME) VALUES ('1120', '普通預金')"));

        TDbUpdateBox again;
        if (!someoneWrote) {
            EXPECT_EQ(update(again, ds->Path()), 1) << again.BackupRestoreErrInfo().ErrMessage1.toStdString();
            EXPECT_EQ(written(), 3);
            EXPECT_EQ(columns(QStringLiteral("KAMOKUMST")), before + 1);
            EXPECT_TRUE(nvtest::filesUnder(temp.path()).filter(QStringLiteral("dataup")).isEmpty());
        } else {
            EXPECT_EQ(update(again, ds->Path()), -1);
            EXPECT_EQ(again.BackupRestoreErrInfo().ErrMessage1,
                      QStringLiteral("前回の更新が途中で中断された後に、データが変更されています。"));
            const QString folder = QDir::toNativeSeparators(QFileInfo(copy).absolutePath());
            EXPECT_TRUE(again.BackupRestoreErrInfo().ErrMessage2.contains(QStringLiteral("［復元］でフォルダ「%1」").arg(folder)))
                << again.BackupRestoreErrInfo().ErrMessage2.toStdString();
            EXPECT_EQ(QFileInfo(copy).fileName(), DataBackupFileName);
            EXPECT_TRUE(QFileInfo::exists(copy));
            EXPECT_EQ(written(), 2);
            ds->Connect();
            EXPECT_EQ(ds->ScalarText(QStringLiteral("SELECT KNAME FROM KAMOKUMST WHERE KCODE='1120'")), QStringLiteral("普通預金"));
            ds->Disconnect();
            for (const QString& f : nvtest::filesUnder(temp.path()).filter(QStringLiteral("dataup")))
                QFile::remove(QDir(temp.path()).filePath(f));
        }
        backToKept();
    }

    // The run that puts the copy back killed once the restored file is in
    // place, before it noted anything: the data set is the copy, nobody wrote
    // since, and the next run finishes the update on it.
    {
        SCOPED_TRACE("killed while putting the copy back");
        ASSERT_TRUE(nvtest::runCrashChild(plan).killed);
        plan.atPoint = QStringLiteral("restore.placed");
        const nvtest::CrashOutcome r = nvtest::runCrashChild(plan);
        ASSERT_TRUE(r.killed) << r.describe().toStdString();
        ASSERT_EQ(r.killedAt, QStringLiteral("restore.placed"));
        ASSERT_EQ(written(), 0);
        TDbUpdateBox again;
        EXPECT_EQ(update(again, ds->Path()), 1) << again.BackupRestoreErrInfo().ErrMessage1.toStdString() << " "
                                                 << again.BackupRestoreErrInfo().ErrMessage2.toStdString();
        EXPECT_EQ(written(), 3);
        EXPECT_EQ(columns(QStringLiteral("KAMOKUMST")), before + 1);
        EXPECT_TRUE(nvtest::filesUnder(temp.path()).filter(QStringLiteral("dataup")).isEmpty());
    }
}

// Another program comes now and then (attaches, commits rows, leaves) from
// before a run started by the box's OK until after it; the run's last step
// fills a new column in every row and the run is cut off there. The run
// started again either completes or refuses in words; every row the other
// program committed is in the data set, each once.
TEST_F(DbUpdateRun, AnotherProgramsRowsAreNeverUndoneByTheCopy)
{
    const auto run = [](const QString& path, const QString& text) {
        execOn(path, text);
        // A moment between steps, in which the other program tries to come.
        QThread::msleep(150);
        return 1;
    };
    const auto fillingUpdate = [&run](TDbUpdateBox& b, const QString& path) {
        b.OnShowMessageBox2 = [](TMessage2InfoRec&) { return 1; };
        b.UserDbUpdateList() = {
            step(17, 1, 0, 1, [&run, path] { return run(path, QStringLiteral("INSERT INTO KAMOKUMST (KCODE, KNAME) VALUES ('2001', '科目1')")); }),
            step(17, 2, 0, 1, [&run, path] { return run(path, QStringLiteral("ALTER TABLE KAMOKUMST ADD NEWCOL1 INTEGER")); }),
            step(17, 3, 0, 1, [&run, path] {
                run(path, QStringLiteral("UPDATE KAMOKUMST SET NEWCOL1 = 1"));
                platform::crashPoint("test.column-filled");
                return 1;
            })};
        b.DbUpdateInit(1, QStringLiteral("17.0.0"));
        b.cboxAgree()->click();
        b.btnOkClick();
        return b.DataUpdateKekkaFlg() ? 1 : -1;
    };
    if (nvtest::isCrashChild()) {
        SystemDef.IBPATHDAT = nvtest::crashArg(QStringLiteral("DATA"));
        SystemDef.APPTEMP = nvtest::crashArg(QStringLiteral("TEMP"));
        // A run the other program's visit keeps from starting is started again.
        for (int attempt = 0; attempt < 50; ++attempt) {
            TDbUpdateBox b;
            if (fillingUpdate(b, nvtest::crashArg(QStringLiteral("DATA")) + QLatin1Char('/') + DataFileName) == 1)
                return;
            QThread::msleep(50);
        }
        ADD_FAILURE() << "the run never started";
        return;
    }
    const auto writerRows = [this] {
        ds->Connect();
        const qint64 count = ds->ScalarInt(QStringLiteral("SELECT COUNT(*) FROM KAMOKUMST WHERE KCODE STARTING WITH 'W'"));
        const qint64 last = ds->ScalarInt(
            QStringLiteral("SELECT COALESCE(MAX(CAST(SUBSTRING(KCODE FROM 2) AS INTEGER)), 0) FROM KAMOKUMST WHERE KCODE STARTING WITH 'W'"));
        ds->Disconnect();
        return std::make_pair(count, last);
    };
    nvtest::HeldDatabase visitor(ds->Path(), QString(), QString(), nvtest::HeldDatabase::Mode::Visit);
    nvtest::CrashPlan plan;
    plan.args = {{QStringLiteral("DATA"), ds->Folder()}, {QStringLiteral("TEMP"), temp.path()}};
    plan.atPoint = QStringLiteral("test.column-filled");
    const nvtest::CrashOutcome r = nvtest::runCrashChild(plan);
    ASSERT_TRUE(r.killed) << r.describe().toStdString();
    // The other program comes again after the cut-off.
    QThread::msleep(800);
    visitor.release();
    const int committed = visitor.committed();
    ASSERT_GT(committed, 0);
    ASSERT_EQ(writerRows(), std::make_pair(qint64(committed), qint64(committed)));

    TDbUpdateBox again;
    const int result = fillingUpdate(again, ds->Path());
    if (result != 1) {
        EXPECT_EQ(again.BackupRestoreErrInfo().ErrMessage1, QStringLiteral("前回の更新が途中で中断された後に、データが変更されています。"));
    }
    EXPECT_EQ(writerRows(), std::make_pair(qint64(committed), qint64(committed))) << "the run again gave " << result;
}

// Steps that record their version as they finish, as real steps do. A run
// killed after such a step keeps its copy from before its first step; a
// later update whose step fails must put back the state it found, with the
// rows entered since, never that older copy.
TEST_F(DbUpdateRun, ACopyLeftByAKilledRunIsNeverPutBackOverLaterData)
{
    const auto versioned = [](const QString& path, const char* column, int minor) {
        TIBDatabase db;
        db.DatabaseName = path;
        db.Params = TDM::fnConnectParams();
        db.Open();
        TIBTransaction tr(&db);
        TIBSQL sql(&db, &tr);
        tr.StartTransaction();
        sql.SQL.SetText(QStringLiteral("ALTER TABLE KAMOKUMST ADD %1 INTEGER").arg(QLatin1String(column)));
        sql.ExecQuery();
        tr.Commit();
        tr.StartTransaction();
        sql.SQL.SetText(QStringLiteral("INSERT INTO ACCVERSION (REC, MAJOR, MINOR1, MINOR2) VALUES (:R, 17, :M, 0)"));
        sql.ParamByName(QStringLiteral("R")).SetAsInteger(10 + minor);
        sql.ParamByName(QStringLiteral("M")).SetAsInteger(minor);
        sql.ExecQuery();
        tr.Commit();
        db.Close();
        return 1;
    };
    const auto steps = [&versioned](const QString& path) {
        return TArrayDbUpdateListRec{step(17, 1, 0, 1, [=] { return versioned(path, "NEWCOL1", 1); }),
                                     step(17, 2, 0, 1, [=] { return versioned(path, "NEWCOL2", 2); })};
    };
    if (nvtest::isCrashChild()) {
        SystemDef.IBPATHDAT = nvtest::crashArg(QStringLiteral("DATA"));
        SystemDef.APPTEMP = nvtest::crashArg(QStringLiteral("TEMP"));
        TDbUpdateBox b;
        b.UserDbUpdateList() = steps(nvtest::crashArg(QStringLiteral("DATA")) + QLatin1Char('/') + DataFileName);
        b.DbUpdateInit(1, QStringLiteral("17.0.0"));
        EXPECT_EQ(b.DbUpdateJikkou(1), 1);
        return;
    }
    const auto version = [this] {
        ds->Connect();
        const QString v = ds->ScalarText(QStringLiteral("SELECT FIRST 1 MAJOR || '.' || MINOR1 || '.' || MINOR2 FROM ACCVERSION "
                                                       "ORDER BY MAJOR DESC, MINOR1 DESC, MINOR2 DESC"));
        ds->Disconnect();
        return v;
    };
    const int before = columns(QStringLiteral("KAMOKUMST"));
    keep();
    nvtest::CrashPlan plan;
    plan.args = {{QStringLiteral("DATA"), ds->Folder()}, {QStringLiteral("TEMP"), temp.path()}};
    plan.atPoint = QStringLiteral("dbupdate.after-step");
    // Killed after the first step (cut off mid-way) and after the last one
    // (finished, only the copy's drop cut off).
    for (int hit : {1, 2}) {
        SCOPED_TRACE(hit);
        plan.pointHit = hit;
        const nvtest::CrashOutcome r = nvtest::runCrashChild(plan);
        ASSERT_TRUE(r.killed) << r.describe().toStdString();
        const QString reached = QStringLiteral("17.%1.0").arg(hit);
        ASSERT_EQ(version(), reached);
        ds->Connect();
        ds->Insert(QStringLiteral("KAMOKUMST"), {{QStringLiteral("KCODE"), "1120"}, {QStringLiteral("KNAME"), "普通預金"}});
        ds->Disconnect();

        TDbUpdateBox later;
        later.OnShowMessageBox2 = [](TMessage2InfoRec&) { return 1; };
        later.UserDbUpdateList() = steps(ds->Path());
        later.UserDbUpdateList().push_back(step(17, 3, 0, 1, [] { return 0; }));
        later.DbUpdateInit(1, reached);
        EXPECT_EQ(later.DbUpdateJikkou(1), 0);

        EXPECT_EQ(version(), reached);
        EXPECT_EQ(columns(QStringLiteral("KAMOKUMST")), before + hit);
        ds->Connect();
        EXPECT_EQ(ds->ScalarText(QStringLiteral("SELECT KNAME FROM KAMOKUMST WHERE KCODE='1120'")), QStringLiteral("普通預金"));
        ds->Disconnect();
        EXPECT_TRUE(nvtest::filesUnder(temp.path()).filter(QStringLiteral("dataup")).isEmpty());

        backToKept();
    }
}

// A copy that cannot be told to belong to the data set as it is now is
// neither put back nor removed: nothing runs and the message names the copy.
TEST_F(DbUpdateRun, ALeftCopyThatDoesNotMatchTheDataSetStopsTheRun)
{
    const QString copy = preUpdateCopy();
    struct Case {
        const char* what;
        QString description;
        const char* says;
        bool formerName;  // left by an earlier program as "dataup.fbk" in the work folder
    };
    const Case cases[] = {
        {"earlier form, path only", ds->Path(), "照合できません", true},
        {"taken of a later version", QStringLiteral("database=%1\nversion=17.1.0\ntarget=17.2.0\ntaken=2026/01/05 10:00:00\nsteps=begun\n")
                                         .arg(ds->Path()),
         "より新しいため、戻せません", false},
        {"another database", QStringLiteral("database=/elsewhere/ACCDAT.FDB\nversion=17.0.0\ntarget=17.1.0\ntaken=x\nsteps=begun\n"),
         "/elsewhere/ACCDAT.FDB の更新前データ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            QDir().mkpath(QFileInfo(copy).absolutePath());
            QFile f(c.formerName ? temp.filePath(QStringLiteral("dataup.fbk")) : copy);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("an older copy");
            QFile d(f.fileName() + QStringLiteral(".db"));
            ASSERT_TRUE(d.open(QIODevice::WriteOnly));
            d.write(c.description.toUtf8());
        }
        int runs = 0;
        TDbUpdateBox b;
        b.UserDbUpdateList() = {step(17, 1, 0, 1, [&runs] { return ++runs; })};
        b.DbUpdateInit(1, QStringLiteral("17.0.0"));
        EXPECT_EQ(b.DbUpdateJikkou(1), -1);
        EXPECT_EQ(runs, 0);
        EXPECT_EQ(b.BackupRestoreErrInfo().ErrMessage1, QStringLiteral("前回の更新で作成された更新前データが残っています。"));
        EXPECT_TRUE(b.BackupRestoreErrInfo().ErrMessage2.contains(QString::fromUtf8(c.says)))
            << b.BackupRestoreErrInfo().ErrMessage2.toStdString();
        QFile kept(copy);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("an older copy"));
    }
}

TEST_F(DbUpdateRun, AllStepsSucceedGiveTheLastVersion)
{
    int backups = 0;
    box.BackupRestoreRunner = [&backups](int32_t kind, const QString&, const QString& file, TErrInfomation&) {
        ++backups;
        if (kind == 0) {
            QFile copy(file);
            return copy.open(QIODevice::WriteOnly) && copy.write("a copy") > 0;
        }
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
    box.BackupRestoreRunner = [&backups](int32_t kind, const QString&, const QString& file, TErrInfomation&) {
        ++backups;
        if (kind == 0) {
            QFile copy(file);
            return copy.open(QIODevice::WriteOnly) && copy.write("a copy") > 0;
        }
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
    ds->Connect();  // another attachment
    box.btnOkClick();
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(box.result(), DbUpdate_mrRetry);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("現在、他のオペレータが会計データを利用中です。")));
}

// The same with another program of this machine holding the data set
// through an engine of its own.
TEST_F(DbUpdateRun, ADataSetAnotherProgramHoldsIsNotTouched)
{
    int runs = 0;
    box.UserDbUpdateList() = {step(17, 1, 0, 1, [&runs] { return ++runs; })};
    box.DbUpdateInit(1, QStringLiteral("17.0.0"));
    nvtest::HeldDatabase other(ds->Path());
    box.btnOkClick();
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(box.result(), DbUpdate_mrRetry);
    // One box, in words that name another program as well; no engine error
    // from trying to open the data set again after it.
    ASSERT_EQ(messages.count(), 1) << messages.messages().back().Text.toStdString();
    EXPECT_EQ(messages.last().Text, QStringLiteral("現在、他のオペレータが会計データを利用中です。\r"
                                                   "データベースの更新を行うには会計データの利用を停止するようにご連絡して下さい。\r"
                                                   "このコンピューターの他のプログラムが会計データを開いている場合は、そのプログラムを終了して下さい。"));
    EXPECT_FALSE(DM->IBDatabaseDAT.Connected());
}

TEST_F(DbUpdateRun, LoggedOnOperatorsAreListedWithoutTheCurrentOne)
{
    sys->Connect();
    sys->Insert(QStringLiteral("OPERATOR"), {{QStringLiteral("GROUPID"), 1}, {QStringLiteral("OPCODE"), 12}, {QStringLiteral("OPNAME"), "鈴木"}});
    sys->Insert(QStringLiteral("OPERATOR"), {{QStringLiteral("GROUPID"), 1}, {QStringLiteral("OPCODE"), 3}, {QStringLiteral("OPNAME"), "自分"}});
    sys->Insert(QStringLiteral("LOGONUSERLIST"), {{QStringLiteral("OPCODE"), 10012}, {QStringLiteral("GROUPID"), 1}});
    sys->Insert(QStringLiteral("LOGONUSERLIST"), {{QStringLiteral("OPCODE"), 10003}, {QStringLiteral("GROUPID"), 1}});
    sys->Disconnect();
    SystemDef.GROUPID = 1;
    SystemDef.OPCODE = 10003;
    box.DbUpdateInit(0, QStringLiteral("17.0.0"));
    QString text;
    box.GetLoginUserListText(text);
    EXPECT_EQ(text, QStringLiteral("[ 0012 ]:  鈴木\r"));
}

} // namespace

namespace {

// Fields of every table and view of a database, "TABLE.FIELD".
QStringList layoutOf(TIBDatabase& db)
{
    TIBTransaction tr(&db);
    tr.StartTransaction();
    TIBSQL q(&db, &tr);
    q.SQL.SetText(QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) || '.' || TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS "
                                 "WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1"));
    QStringList out;
    for (q.ExecQuery(); !q.Eof(); q.Next())
        out.append(q.Fields(0).AsString());
    q.Close();
    tr.Commit();
    return out;
}


} // namespace

// A data set of the previous layout (the scripts before the full layout) is
// brought to the current layout by a step that applies the rest, through the
// dialog's run with its backup, and keeps its books.
TEST(DbUpdatePrevious, AStepBringsThePreviousLayoutToTheCurrentOne)
{
    AppType = nvatSA;
    SystemDef = TSystemDef{};
    QTemporaryDir data;
    QTemporaryDir temp;
    SystemDef.IBPATHDAT = data.path();
    SystemDef.APPTEMP = temp.path();
    SystemDef.TEMP = temp.path();
    const QString path = QDir(data.path()).filePath(DataFileName);
    {
        TIBDatabase db;
        db.DatabaseName = nvtest::EarlierLayoutDataSet(path);
        db.Params = QStringList{QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=UTF8")};
        db.Open();
        TIBTransaction tr(&db);
        TIBSQL q(&db, &tr);
        tr.StartTransaction();
        for (const char* s : {"INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME) VALUES ('1110', '111', '現金')",
                              "INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME) VALUES ('4110', '411', '売上高')",
                              "INSERT INTO SIWAKE (REC, SWKREC, TAISHAKU, MNUM, KCODE, R_KCODE, KINGAKU) VALUES (1, 1, 1, 4, '1110', '4110', 33000)",
                              "INSERT INTO SIWAKE (REC, SWKREC, TAISHAKU, MNUM, KCODE, R_KCODE, KINGAKU) VALUES (2, 1, 2, 4, '4110', '1110', 33000)",
                              "INSERT INTO KAKOSIWAKE1 (REC, SWKREC, TAISHAKU, HIZUKE, MNUM, KCODE, R_KCODE, KINGAKU, TEKIYO) "
                              "VALUES (7, 3, 1, '2025-05-20', 2, '1110', '4110', 11000, '前年の売上')"}) {
            q.SQL.SetText(QString::fromUtf8(s));
            q.ExecQuery();
            q.Close();
        }
        tr.Commit();
        db.Close();
    }
    TDM dm;
    MessageRecorder messages;
    ASSERT_TRUE(dm.fnAccDatConnected(QString(), data.path(), false));

    TDbUpdateBox box;
    box.OnShowMessageBox2 = [](TMessage2InfoRec&) { return 1; };
    box.UserDbUpdateList().push_back(step(17, 0, 1, 1, [&] {
        TIBDatabase db;
        db.DatabaseName = path;
        db.Params = QStringList{QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=UTF8")};
        db.Open();
        nvtest::ApplyDataSetScripts(db, [](const QString& name) { return name >= QLatin1String("100"); });
        TIBTransaction tr(&db);
        TIBSQL q(&db, &tr);
        tr.StartTransaction();
        q.SQL.SetText(QStringLiteral("INSERT INTO ACCVERSION (REC, MAJOR, MINOR1, MINOR2, MEMO) VALUES (2, 17, 0, 1, '全表')"));
        q.ExecQuery();
        tr.Commit();
        db.Close();
        return 1;
    }));
    box.DbUpdateInit(1);
    ASSERT_TRUE(box.DataUpdateJikkoFlg());
    EXPECT_EQ(box.DBVersion(), QStringLiteral("17.0.0"));
    box.cboxAgree()->click();
    box.btnOkClick();
    ASSERT_EQ(box.result(), QDialog::Accepted);
    EXPECT_EQ(box.DBVersion(), QStringLiteral("17.0.1"));
    EXPECT_FALSE(QFileInfo::exists(QDir(temp.path()).filePath(QStringLiteral("dataup/") + DataBackupFileName)));

    // The layout is now the current one, and the books are as they were.
    TempDatabase fresh(platform::DbKind::DataSet);
    const QStringList current = layoutOf(fresh.Database());
    ASSERT_TRUE(DM->IBDatabaseDAT.Connected());
    EXPECT_EQ(layoutOf(DM->IBDatabaseDAT), current);
    TIBTransaction tr(&DM->IBDatabaseDAT);
    tr.StartTransaction();
    TIBSQL q(&DM->IBDatabaseDAT, &tr);
    q.SQL.SetText(QStringLiteral("SELECT LIST(KCODE || ':' || KINGAKU, ',') FROM (SELECT KCODE, SUM(KINGAKU) AS KINGAKU "
                                 "FROM SIWAKE_VIEW WHERE TAISHAKU = 1 GROUP BY KCODE)"));
    q.ExecQuery();
    EXPECT_EQ(q.Fields(0).AsString(), QStringLiteral("1110:33000.0000"));
    q.Close();
    // A past-year entry of the earlier layout reads through the current view,
    // the columns it did not have at their defaults.
    q.SQL.SetText(QStringLiteral("SELECT HIZUKE || '|' || USERCODE || '|' || R_USERCODE || '|' || KINGAKU || '|' || SDAYNUM "
                                 "|| '|' || TEKTEXT || '|' || SHONIN_OPCODE FROM KAKOSIWAKE1_VIEW WHERE REC = 7"));
    q.ExecQuery();
    EXPECT_EQ(q.Fields(0).AsString(), QStringLiteral("2025-05-20|111|411|11000.0000|0||0"));
    q.Close();
    tr.Commit();
    TDbUpdateBox again;
    again.DbUpdateInit(1);
    EXPECT_EQ(again.DBVersion(), QStringLiteral("17.0.1"));
    SystemDef = TSystemDef{};
}
