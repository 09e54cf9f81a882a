// A finished file put in place of a held database of a server, by the
// server's own file routine, with the program that asked for it killed while
// the server still copies: the next look neither brings the old file online
// under the copy (where a user's writes would be lost to its rename) nor
// judges the stopped run before the copy has ended, and settles it after.

#include "CrashHarness.h"
#include "FbServer.h"
#include "WaitUntil.h"
#include "platform/db/DatabaseHold.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include <unistd.h>

using testsupport::FbServer;

namespace {

// A note of the run, as the rebuild notes its row's lock.
constexpr int32_t kNote = 7;
// The placed file's size: the server's copy of it lasts long enough for the
// parent to look while it runs (the database's pages, then the room a
// database file keeps for its growth).
constexpr qint64 kPlacedBytes = 768LL << 20;

QString remote(int port, const QString& file) { return QStringLiteral("127.0.0.1/%1:%2").arg(port).arg(file); }

QStringList paramsOf(const QString& password)
{
    return {QStringLiteral("user_name=") + FbServer::user(), QStringLiteral("password=") + password, QStringLiteral("lc_ctype=UTF8")};
}

void exec(const QString& name, const QStringList& params, const QString& sql)
{
    TIBDatabase db;
    db.DatabaseName = name;
    db.Params = params;
    db.Open();
    TIBTransaction tr(&db);
    tr.StartTransaction();
    TIBSQL q(&db, &tr);
    q.SQL.Add(sql);
    q.ExecQuery();
    q.Close();
    tr.Commit();
    db.Close();
}

QString rows(const QString& name, const QStringList& params)
{
    TIBDatabase db;
    db.DatabaseName = name;
    db.Params = params;
    db.Open();
    TIBTransaction tr(&db);
    tr.StartTransaction();
    TIBSQL q(&db, &tr);
    q.SQL.Add(QStringLiteral("SELECT LIST(K, ',') FROM (SELECT K FROM T ORDER BY K)"));
    q.ExecQuery();
    const QString list = q.Fields(0).AsString();
    q.Close();
    tr.Commit();
    db.Close();
    return list;
}

void makeDatabase(const QString& name, const QStringList& params, const QString& row)
{
    TIBDatabase db;
    db.DatabaseName = name;
    db.Params = params;
    db.CreateDatabase();
    db.Close();
    exec(name, params, QStringLiteral("CREATE TABLE T (K VARCHAR(20))"));
    exec(name, params, QStringLiteral("INSERT INTO T (K) VALUES ('%1')").arg(row));
}

// The server's copy under way beside `target`: its temporary file.
bool copying(const QString& target)
{
    const QFileInfo t(target);
    return !QDir(t.path()).entryList({t.fileName() + QStringLiteral(".nvudr-*")}, QDir::Files | QDir::Hidden).isEmpty();
}

class PlaceUnderHold : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!nvtest::isCrashChild())
            server = new FbServer();
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    static FbServer* server;
};
FbServer* PlaceUnderHold::server = nullptr;

} // namespace

TEST_F(PlaceUnderHold, AKillWhileTheServerCopiesLeavesTheMarksUntilTheCopyEndsAndNoWriteIsLost)
{
    if (nvtest::isCrashChild()) {
        // The run: marked, its beginning and its placing noted, the target
        // held, then the finished file placed by the server under the hold;
        // this process dies as soon as the server's copy has begun.
        const int port = nvtest::crashArg(QStringLiteral("PORT")).toInt();
        const QStringList params = paramsOf(nvtest::crashArg(QStringLiteral("PASSWORD")));
        const QString target = nvtest::crashArg(QStringLiteral("TARGET"));
        const QString scratch = nvtest::crashArg(QStringLiteral("SCRATCH"));
        platform::RunMark run;
        ASSERT_EQ(run.Take(remote(port, target), params), platform::RunMark::Outcome::Marked);
        ASSERT_TRUE(run.NoteBegun(platform::CreationStampOf(remote(port, target), params), kNote));
        platform::DatabaseHold hold;
        ASSERT_EQ(hold.Take(remote(port, target), params), platform::DatabaseHold::Outcome::Held);
        ASSERT_TRUE(run.ForgetBegun());
        ASSERT_TRUE(run.NotePlacing(remote(port, scratch), kNote));
        std::thread([target] {
            while (!copying(target))
                std::this_thread::yield();
            ::kill(::getpid(), SIGKILL);
        }).detach();
        hold.Place(scratch, target);
        ADD_FAILURE() << "the server's copy ended before this run was killed: make the placed file larger";
        return;
    }
    const QString folder = server->dataDir() + QStringLiteral("/placed");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = folder + QStringLiteral("/data.fdb");
    const QString scratch = folder + QStringLiteral("/data.fd_");
    const QString targetName = server->remoteName(QStringLiteral("placed/data.fdb"));
    const QStringList params = server->params();
    makeDatabase(targetName, params, QStringLiteral("before"));
    makeDatabase(server->remoteName(QStringLiteral("placed/data.fd_")), params, QStringLiteral("placed"));
    const QString placedStamp = platform::CreationStampOf(server->remoteName(QStringLiteral("placed/data.fd_")), params);
    {
        QFile grown(scratch);
        ASSERT_TRUE(grown.resize(kPlacedBytes)) << grown.errorString().toStdString();
    }

    nvtest::CrashPlan plan;
    plan.args = {{QStringLiteral("PORT"), QString::number(server->port())},
                 {QStringLiteral("PASSWORD"), server->password()},
                 {QStringLiteral("TARGET"), target},
                 {QStringLiteral("SCRATCH"), scratch}};
    const nvtest::CrashOutcome killed = nvtest::runCrashChild(plan);
    ASSERT_TRUE(killed.killed) << killed.describe().toStdString();
    ASSERT_TRUE(copying(target)) << "the server's copy ended before the look: make the placed file larger";

    // The look while the server copies: the held file stays shut (nobody
    // writes what the copy's rename will replace), the stopped run is not
    // judged and its files stay.
    bool removed = false;
    int settled = 0;
    const auto removeLeftovers = [&removed] { removed = true; };
    const auto placed = [&settled](int32_t note) {
        EXPECT_EQ(note, kNote);
        settled = 1;
        return true;
    };
    const auto unplaced = [&settled](int32_t) {
        settled = 2;
        return true;
    };
    EXPECT_FALSE(platform::ReleaseAbandonedHold(targetName, params));
    EXPECT_FALSE(platform::SettleStoppedRuns(targetName, params, removeLeftovers, placed, unplaced));
    bool wroteMeanwhile = false;
    try {
        exec(targetName, params, QStringLiteral("INSERT INTO T (K) VALUES ('meanwhile')"));
        wroteMeanwhile = true;
    } catch (const EIBError& e) {
        EXPECT_TRUE(platform::IsDatabaseShutdownError(e)) << e.Message().toStdString();
    }
    EXPECT_FALSE(wroteMeanwhile) << "the old file was online while the server copied over it";
    EXPECT_FALSE(removed);
    EXPECT_EQ(settled, 0);
    EXPECT_TRUE(copying(target)) << "the server's copy ended during the look: make the placed file larger";

    // Once the copy has ended, the look finds the placed file in place
    // (online), settles the run as placed and removes its files.
    ASSERT_TRUE(nvtest::waitUntil([&] { return !copying(target); }));
    EXPECT_TRUE(nvtest::waitUntil([&] { return platform::SettleStoppedRuns(targetName, params, removeLeftovers, placed, unplaced); }));
    EXPECT_EQ(settled, 1);
    EXPECT_TRUE(removed);
    EXPECT_EQ(platform::CreationStampOf(targetName, params), placedStamp);
    exec(targetName, params, QStringLiteral("INSERT INTO T (K) VALUES ('after')"));
    // A write the look let through during the copy would be here.
    EXPECT_EQ(rows(targetName, params).toStdString(), wroteMeanwhile ? "after,meanwhile,placed" : "after,placed");
    // The note is gone: the next look settles nothing again.
    settled = 0;
    EXPECT_TRUE(platform::SettleStoppedRuns(targetName, params, removeLeftovers, placed, unplaced));
    EXPECT_EQ(settled, 0);
}

// The routine a mark's holder places with: declared in a mark database that
// lacks it (one an earlier build made) by its owner, and run by nobody the
// mark's database has not given it to: another database user's run places
// nothing there and is told to place its file another way. A path outside
// the server's data folder is refused, its file kept.
TEST_F(PlaceUnderHold, TheMarksRoutineIsDeclaredWhereMissingAndRunByItsOwnersOnly)
{
    const QStringList params = server->params();
    const QString folder = server->dataDir() + QStringLiteral("/routine");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString targetName = server->remoteName(QStringLiteral("routine/data.fdb"));
    makeDatabase(targetName, params, QStringLiteral("before"));
    const auto scratchOf = [&](const QString& row) {
        QFile::remove(folder + QStringLiteral("/data.fd_"));  // the server's copy leaves it
        makeDatabase(server->remoteName(QStringLiteral("routine/data.fd_")), params, row);
        return folder + QStringLiteral("/data.fd_");
    };
    const QString target = folder + QStringLiteral("/data.fdb");
    const QString markName = targetName + QStringLiteral(".nvmark");
    {
        platform::DatabaseHold hold;
        ASSERT_EQ(hold.Take(targetName, params), platform::DatabaseHold::Outcome::Held);
    }
    // As an earlier build made it: without the routine.
    exec(markName, params, QStringLiteral("DROP PROCEDURE FILEOPERATION"));
    {
        platform::DatabaseHold hold;
        ASSERT_EQ(hold.Take(targetName, params), platform::DatabaseHold::Outcome::Held);
        EXPECT_EQ(hold.Place(scratchOf(QStringLiteral("first")), target), platform::PlaceOutcome::Placed);
    }
    EXPECT_EQ(rows(targetName, params).toStdString(), "first");

    // Another database user: the mark's rows are his too, its routine not.
    exec(targetName, params, QStringLiteral("CREATE OR ALTER USER NVPLACER PASSWORD 'pl4cer'"));
    const QStringList placer{QStringLiteral("user_name=NVPLACER"), QStringLiteral("password=pl4cer")};
    const QString scratch = scratchOf(QStringLiteral("second"));
    {
        platform::RunMark run;
        ASSERT_EQ(run.Take(targetName, placer), platform::RunMark::Outcome::Marked);
        EXPECT_EQ(run.Place(scratch, target), platform::PlaceOutcome::NoRoutine);
    }
    EXPECT_EQ(rows(targetName, params).toStdString(), "first");

    // Outside the data folder: refused, the file there kept.
    QTemporaryDir outside;
    const QString victim = outside.filePath(QStringLiteral("victim"));
    {
        QFile v(victim);
        ASSERT_TRUE(v.open(QIODevice::WriteOnly));
        v.write("kept");
    }
    platform::RunMark run;
    ASSERT_EQ(run.Take(targetName, params), platform::RunMark::Outcome::Marked);
    EXPECT_EQ(run.Place(scratch, victim), platform::PlaceOutcome::Failed);
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_EQ(v.readAll(), QByteArray("kept"));
    exec(targetName, params, QStringLiteral("DROP USER NVPLACER"));
}
