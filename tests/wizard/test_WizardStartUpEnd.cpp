// The program as a parent program or a shutdown meets it at its start: its
// usage on --help, and SIGTERM ending it while a start-up box waits for an
// answer nobody gives (bad arguments; another copy running). Real processes
// of rendo-wizard under the offscreen platform, a real signal.

#include "platform/core/CrashPoint.h"
#include "wizard/WizardForm.h"
#include "wizard/WizardSignals.h"

#include "CrashHarness.h"
#include "ScopedRestore.h"
#include "WaitUntil.h"

#include <QDir>
#include <QElapsedTimer>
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
    return nvtest::signalInProcessSets(pid, SIGTERM, {"SigBlk:"});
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
    while (!blocksEndSignals(child.processId()) && t.elapsed() < nvtest::kHangGuardMs && child.state() == QProcess::Running)
        QThread::msleep(20);
    if (!blocksEndSignals(child.processId()))
        return false;
    child.waitForFinished(3000);
    return child.state() == QProcess::Running;
}

// Sends SIGTERM; true when the process ended by itself (the bound only
// guards against a hang).
bool endsOnSigterm(QProcess& child)
{
    if (::kill(static_cast<pid_t>(child.processId()), SIGTERM) != 0)
        return false;
    const bool ended = child.waitForFinished(nvtest::kHangGuardMs);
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
    ASSERT_TRUE(child.waitForFinished(nvtest::kHangGuardMs));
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
// blocked from its first moment, the program's watch of them; the requests
// come once it says it watches, a second one once the first was taken.
TEST(WizardStartUpEnd, SigtermEndsTheProgramWhoseUiThreadIsStuck)
{
    if (nvtest::isCrashChild()) {
        const std::unique_ptr<TTermSignalWatch> watch = fnWatchStartUpEndSignals();
        platform::crashPoint("test.watching");
        for (;;)
            QThread::sleep(60);
    }
    const nvtest::ScopedEnv block("NV_BLOCK_END_SIGNALS", QByteArray("1"));
    const struct {
        const char* what;
        int terms;
        const char* said;  // what the program writes as it ends
    } cases[] = {
        {"a second request", 2, "a second end request; ending now"},
        {"one request", 1, "the close after an end request did not come back; ending now"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        nvtest::CrashPlan plan;
        plan.termAtPoint = QStringLiteral("test.watching");
        plan.terms = c.terms;
        QElapsedTimer t;
        t.start();
        const nvtest::CrashOutcome r = nvtest::runCrashChild(plan);
        EXPECT_FALSE(r.timedOut) << r.describe().toStdString();
        EXPECT_EQ(r.exitCode, kEndFailed) << r.describe().toStdString();
        EXPECT_TRUE(r.output.contains(QString::fromUtf8(c.said))) << r.describe().toStdString();
        if (c.terms == 1) {
            EXPECT_GE(t.elapsed(), kEndBackstopSeconds * 1000) << "ended before the close had its time";
        }
    }
}

// A registry stand-in the program cannot read (here a folder of that name; a
// file without the right to read it or too large is refused the same way)
// stops the start with a box that names the file, and the program ends as a
// failed start when that box is answered; it does not abort.
TEST(WizardStartUpEnd, AnUnreadableRegistryFileIsSaidAndEndsTheStart)
{
    QTemporaryDir dir;
    const QProcessEnvironment env = childEnvironment(dir);
    ASSERT_TRUE(QDir().mkpath(env.value(QStringLiteral("RENDO_REGISTRY_INI"))));
    QProcess child;
    ASSERT_TRUE(startAtBox(child, env, {})) << child.exitStatus() << " " << child.exitCode();
    EXPECT_TRUE(endsOnSigterm(child));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), kEndFailed);
}
