// The crash harness itself: a child killed at a named point, at the n-th point
// and after a delay, with the committed rows of a real database read back.

#include "CrashHarness.h"
#include "ScopedRestore.h"
#include "TempDatabase.h"

#include "platform/core/CrashPoint.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

namespace {

// Commits one row per step, with a point after each commit.
void writeThreeRows(const QString& path)
{
    TIBDatabase db;
    db.DatabaseName = path;
    db.Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("lc_ctype=UTF8");
    TIBTransaction tr(&db);
    db.DefaultTransaction = &tr;
    db.Open();
    for (int i = 1; i <= 3; ++i) {
        tr.StartTransaction();
        TIBSQL sql(&db, &tr);
        sql.SQL.SetText(QStringLiteral("INSERT INTO T (N) VALUES (:N)"));
        sql.ParamByName(QStringLiteral("N")).SetAsInteger(i);
        sql.ExecQuery();
        tr.Commit();
        platform::crashPoint(i == 2 ? "harness.second" : "harness.row");
    }
    db.Close();
}

class CrashHarnessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (nvtest::isCrashChild())
            return;
        m_db = std::make_unique<nvtest::TempDatabase>(platform::DbKind::FileMan, QStringLiteral("h.fdb"));
        m_db->Exec(QStringLiteral("CREATE TABLE T (N INTEGER)"));
        m_db->Disconnect();
        m_plan.args[QStringLiteral("DB")] = m_db->Path();
    }
    std::unique_ptr<nvtest::TempDatabase> m_db;
    nvtest::CrashPlan m_plan;
};

TEST_F(CrashHarnessTest, KillsAtANamedPointAndAtTheNthPoint)
{
    if (nvtest::isCrashChild()) {
        writeThreeRows(nvtest::crashArg(QStringLiteral("DB")));
        return;
    }
    const QString empty = nvtest::tableSnapshot(m_db->Path());

    m_plan.atPoint = QStringLiteral("harness.second");
    nvtest::CrashOutcome r = nvtest::runCrashChild(m_plan);
    ASSERT_TRUE(r.killed) << r.describe().toStdString();
    EXPECT_EQ(r.killedAt, QStringLiteral("harness.second"));
    const QString two = nvtest::tableSnapshot(m_db->Path());
    EXPECT_TRUE(two.contains(QStringLiteral("== T (2 rows)\n1\n2\n"))) << two.toStdString();

    // The first point of any name: one more row, three in all.
    m_plan.atPoint.clear();
    m_plan.atHit = 1;
    r = nvtest::runCrashChild(m_plan);
    ASSERT_TRUE(r.killed) << r.describe().toStdString();
    EXPECT_EQ(r.killedAt, QStringLiteral("harness.row"));
    EXPECT_TRUE(nvtest::tableSnapshot(m_db->Path()).contains(QStringLiteral("== T (3 rows)\n1\n1\n2\n")));
    EXPECT_NE(empty, two);

    // Run to the end, listing the points: each name once, in the order first reached.
    EXPECT_EQ(nvtest::crashPointsReached(m_plan),
              (QStringList{QStringLiteral("harness.row"), QStringLiteral("harness.second")}));
    EXPECT_TRUE(nvtest::tableSnapshot(m_db->Path()).contains(QStringLiteral("== T (6 rows)\n")));
}

TEST_F(CrashHarnessTest, KillsAfterADelayAndReportsAChildThatFails)
{
    if (nvtest::isCrashChild()) {
        if (nvtest::crashArg(QStringLiteral("MODE")) == QStringLiteral("sleep"))
            QThread::sleep(30);
        ADD_FAILURE() << "the child's own failure";
        return;
    }
    m_plan.args[QStringLiteral("MODE")] = QStringLiteral("sleep");
    m_plan.afterMs = 200;
    nvtest::CrashOutcome r = nvtest::runCrashChild(m_plan);
    EXPECT_TRUE(r.killed) << r.describe().toStdString();
    EXPECT_TRUE(r.killedAt.isEmpty());

    m_plan.args[QStringLiteral("MODE")] = QStringLiteral("fail");
    m_plan.afterMs = 0;
    r = nvtest::runCrashChild(m_plan);
    EXPECT_FALSE(r.killed);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.output.contains(QStringLiteral("the child's own failure")));
}

// The engine's lock files of a test process lie in a folder of its own, not
// in the common one where killed processes of earlier runs leave theirs; a
// crash child has another, so that one killed while it holds an attachment
// leaves nothing in the parent's.
TEST_F(CrashHarnessTest, EngineLocksLieInAFolderOfTheProcessAndOfEachCrashChild)
{
    const QString lock = QString::fromUtf8(qgetenv("FIREBIRD_LOCK"));
    if (nvtest::isCrashChild()) {
        EXPECT_NE(lock, nvtest::crashArg(QStringLiteral("LOCK")));
        EXPECT_TRUE(QFileInfo(lock).isDir());
        writeThreeRows(nvtest::crashArg(QStringLiteral("DB")));
        return;
    }
    ASSERT_TRUE(lock.startsWith(QDir::homePath() + QLatin1Char('/'))) << lock.toStdString();
    {
        nvtest::TempDatabase open(platform::DbKind::FileMan, QStringLiteral("open.fdb"));
        EXPECT_FALSE(QDir(lock).entryList({QStringLiteral("fb_lock_*")}, QDir::Files).isEmpty());
    }
    const auto lockFiles = [&lock] { return QDir(lock).entryList(QDir::Files).join(QLatin1Char(' ')).toStdString(); };
    const std::string before = lockFiles();

    m_plan.args[QStringLiteral("LOCK")] = lock;
    m_plan.atPoint = QStringLiteral("harness.second");
    const nvtest::CrashOutcome r = nvtest::runCrashChild(m_plan);
    ASSERT_TRUE(r.killed) << r.describe().toStdString();
    EXPECT_EQ(lockFiles(), before);
    EXPECT_TRUE(nvtest::tableSnapshot(m_db->Path()).contains(QStringLiteral("== T (2 rows)\n")));
}

// End requests come once the child has reached the named point, each after
// the child took the one before: a child that blocks the signal and takes it
// itself sees every one, none merged into another, and none before it watches.
TEST(CrashHarnessTerm, EndRequestsComeAtThePointOneAfterTheOther)
{
    if (nvtest::isCrashChild()) {
        // Blocked from the child's first moment (NV_BLOCK_END_SIGNALS).
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGTERM);
        platform::crashPoint("harness.watching");
        for (int taken = 1; taken <= 3; ++taken) {
            int number = 0;
            ASSERT_EQ(::sigwait(&set, &number), 0);
            std::printf("taken %d\n", taken);
            std::fflush(stdout);
        }
        return;
    }
    const nvtest::ScopedEnv block("NV_BLOCK_END_SIGNALS", QByteArray("1"));
    nvtest::CrashPlan plan;
    plan.termAtPoint = QStringLiteral("harness.watching");
    plan.terms = 3;
    const nvtest::CrashOutcome r = nvtest::runCrashChild(plan);
    EXPECT_EQ(r.exitCode, 0) << r.describe().toStdString();
    EXPECT_TRUE(r.output.contains(QStringLiteral("taken 3"))) << r.describe().toStdString();
    EXPECT_EQ(r.points, QStringList{QStringLiteral("harness.watching")});
}

TEST(CrashHarnessFiles, ListsFilesBelowAFolder)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("a/b"));
    for (const char* name : {"z.txt", "a/b/c.tmp", "a/.hidden"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(nvtest::filesUnder(dir.path()),
              (QStringList{QStringLiteral("a/.hidden"), QStringLiteral("a/b/c.tmp"), QStringLiteral("z.txt")}));
}

} // namespace
