// The program as a parent program or a shutdown meets it at its start: its
// usage on --help, and SIGTERM ending it while a start-up box waits for an
// answer nobody gives (bad arguments; another copy running). Real processes
// of rendo-wizard under the offscreen platform, a real signal.

#include "wizard/WizardForm.h"
#include "wizard/WizardSignals.h"

#include "CrashHarness.h"
#include "ScopedRestore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// The environment of a child: the offscreen platform and folders of its own
// (its locks, its settings), so no other test or user is in its way.
QProcessEnvironment childEnvironment(const QTemporaryDir& dir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("RENDO_LOCK_DIR"), dir.filePath(QStringLiteral("run/rendo-locks")));
    env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("RENDO_REGISTRY_INI"), dir.filePath(QStringLiteral("home/registry.ini")));
    QDir().mkpath(dir.filePath(QStringLiteral("run")));
    QDir().mkpath(dir.filePath(QStringLiteral("home")));
    return env;
}

// True once the process blocks the end signals (the first thing its main
// does): from then on a SIGTERM waits for the program to read it.
bool blocksEndSignals(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("SigBlk:"))
            continue;
        bool ok = false;
        const qulonglong mask = line.mid(7).trimmed().toULongLong(&ok, 16);
        return ok && (mask & (1ULL << (SIGTERM - 1))) != 0;
    }
    return false;
}

// Starts the program with `args`; true once it is at its start-up box (its
// end signals blocked, a moment given for the box to show).
bool startAtBox(QProcess& child, const QProcessEnvironment& env, const QStringList& args)
{
    child.setProcessEnvironment(env);
    child.start(QStringLiteral(NV_RENDO_WIZARD), args);
    if (!child.waitForStarted(10000))
        return false;
    QElapsedTimer t;
    t.start();
    while (!blocksEndSignals(child.processId()) && t.elapsed() < 60000 && child.state() == QProcess::Running)
        QThread::msleep(20);
    if (!blocksEndSignals(child.processId()))
        return false;
    child.waitForFinished(3000);
    return child.state() == QProcess::Running;
}

// Sends SIGTERM; true when the process ended by itself within the time a
// shutdown gives (the deadline of the wizard's close and some room).
bool endsOnSigterm(QProcess& child)
{
    if (::kill(static_cast<pid_t>(child.processId()), SIGTERM) != 0)
        return false;
    const bool ended = child.waitForFinished(kEndDeadlineSeconds * 1000 + 5000);
    if (!ended) {
        child.kill();
        child.waitForFinished(5000);
    }
    return ended;
}

} // namespace

TEST(WizardStartUpEnd, HelpPrintsTheUsageAndEnds)
{
    QTemporaryDir dir;
    QProcess child;
    child.setProcessEnvironment(childEnvironment(dir));
    child.start(QStringLiteral(NV_RENDO_WIZARD), {QStringLiteral("--help")});
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(child.readAllStandardOutput()), fnWizardUsage());
    EXPECT_TRUE(fnWizardUsage().contains(QStringLiteral("rendo-wizard \"ウィンドウ,メッセージ,機能,出力先\"")));
}

// The first copy waits at its bad-argument box holding the program's lock;
// the second waits at its "already running" box. Each ends on SIGTERM as a
// failed start.
TEST(WizardStartUpEnd, SigtermEndsTheProgramWhileAStartUpBoxWaits)
{
    QTemporaryDir dir;
    const QProcessEnvironment env = childEnvironment(dir);
    QProcess first;
    ASSERT_TRUE(startAtBox(first, env, {QStringLiteral("bad"), QStringLiteral("arguments")}));
    QProcess second;
    ASSERT_TRUE(startAtBox(second, env, {}));
    const struct {
        const char* box;
        QProcess& child;
    } cases[] = {{"already running", second}, {"bad arguments", first}};
    for (const auto& c : cases) {
        QElapsedTimer t;
        t.start();
        EXPECT_TRUE(endsOnSigterm(c.child)) << c.box;
        // The box was answered, not the deadline reached.
        EXPECT_LT(t.elapsed(), kEndDeadlineSeconds * 1000) << c.box;
        EXPECT_EQ(c.child.exitStatus(), QProcess::NormalExit) << c.box;
        EXPECT_EQ(c.child.exitCode(), kEndFailed) << c.box;
    }
}

// SIGTERM ends the program also when its UI thread never reads the request
// (it waits for something that does not come, as it did for a worker that
// waited for it): at once on a second request, else a little after the
// close's own deadline. The child stands for the program: its end signals
// blocked from its first moment, the program's watch of them.
TEST(WizardStartUpEnd, SigtermEndsTheProgramWhoseUiThreadIsStuck)
{
    if (nvtest::isCrashChild()) {
        const std::unique_ptr<TTermSignalWatch> watch = fnWatchStartUpEndSignals();
        for (;;)
            QThread::sleep(60);
    }
    const nvtest::ScopedEnv block("NV_BLOCK_END_SIGNALS", QByteArray("1"));
    const struct {
        const char* what;
        QList<int> termAtMs;
        int withinMs;
    } cases[] = {
        {"a second request", {300, 800}, 5000},
        {"one request", {300}, (kEndBackstopSeconds + 4) * 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        nvtest::CrashPlan plan;
        plan.termAtMs = c.termAtMs;
        plan.timeoutMs = c.withinMs;
        QElapsedTimer t;
        t.start();
        const nvtest::CrashOutcome r = nvtest::runCrashChild(plan);
        EXPECT_FALSE(r.timedOut) << r.describe().toStdString();
        EXPECT_EQ(r.exitCode, kEndFailed) << r.describe().toStdString();
        if (c.termAtMs.size() == 1) {
            EXPECT_GE(t.elapsed(), kEndBackstopSeconds * 1000) << "ended before the close had its time";
        }
    }
}
