#pragma once
// Crash tests: run one operation in a child process, kill it (SIGKILL) at a
// named point, at the n-th point of any name or after a delay, then check what
// it left behind.
//
// The child is this same test executable, started again with a filter that
// selects only the calling test; the test body tells the two apart:
//
//     TEST(Suite, KilledAtEveryPointLeavesItWhole) {
//         if (nvtest::isCrashChild()) {              // the child: run the operation
//             runOperation(nvtest::crashArg("DB"));
//             return;
//         }
//         nvtest::CrashPlan plan;
//         plan.args["DB"] = path;                    // close your own connection first:
//         for (const QString& p : nvtest::crashPointsReached(plan)) {   // the embedded
//             ...fresh fixture...                    // engine opens a file for one process
//             plan.atPoint = p;
//             EXPECT_TRUE(nvtest::runCrashChild(plan).killed);
//             ...check tableSnapshot(), filesUnder(), re-run completes...
//         }
//     }
//
// The points are the product's platform::crashPoint() calls.

#include <functional>

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace nvtest {

struct CrashPlan {
    QString atPoint;           // kill when this named point is reached ...
    int pointHit = 1;          // ... for the n-th time
    int atHit = 0;             // or at the n-th point of any name (0: none)
    int afterMs = 0;           // or after this many milliseconds (0: none)
    int timeoutMs = 120000;    // a child still running then is killed and reported
    // SIGTERM is sent once the child has reached this named point (its trace
    // holds it), `terms` times: each one after the child has taken the one
    // before (it is no longer pending), so no two of them merge into one.
    QString termAtPoint;
    int terms = 1;
    QMap<QString, QString> args;   // read in the child with crashArg(name)
    // Another OS user: a parent run as root starts the child as this user
    // (with this group and these supplementary groups); -1: as the parent.
    int userId = -1;
    int groupId = -1;
    QList<int> groups;
    // A network namespace of `ip netns` ("another computer", see
    // TwoComputers) the child runs in; empty: the parent's.
    QString networkNamespace;
};

struct CrashOutcome {
    bool killed = false;       // ended by SIGKILL (a planned kill)
    bool timedOut = false;     // did not end within timeoutMs
    int exitCode = -1;         // when it ended by itself (0: the test body passed)
    int signal = 0;            // when it ended by a signal
    QString killedAt;          // the named point it died at, if any
    QStringList points;        // every point it reached, in order
    QString output;            // its standard output and error
    // A line for a failed expectation.
    QString describe() const;
};

// True when `signal` is in one of the named signal sets of the process as
// /proc/<pid>/status shows them ("SigBlk:" blocked, "SigPnd:" and "ShdPnd:"
// waiting to be taken).
bool signalInProcessSets(qint64 pid, int signal, const QList<QByteArray>& sets);

// True in the child process started by runCrashChild.
bool isCrashChild();
// A value the parent passed in CrashPlan::args (empty when absent).
QString crashArg(const QString& name);

// Runs the calling test again in a child process under `plan` and waits for it.
CrashOutcome runCrashChild(const CrashPlan& plan);
// Runs the calling test in a child with no kill and returns the points it
// reached in order (each name once, in the order first reached). Fails the
// calling test when the child does not end normally.
QStringList crashPointsReached(const CrashPlan& plan);

// While it lives, `action` runs once, on the thread that first reaches the
// named point (through platform::setCrashPointHook, so no other hook may be
// set meanwhile); the hook is removed when it goes.
class OnceAtPoint {
public:
    OnceAtPoint(const char* point, std::function<void()> action);
    ~OnceAtPoint();
    OnceAtPoint(const OnceAtPoint&) = delete;
    OnceAtPoint& operator=(const OnceAtPoint&) = delete;
};

// Every user table of the database at `path` with all its rows, as text: one
// block per table in name order, rows sorted, so two snapshots compare equal
// exactly when the tables hold the same rows. The file must not be open in
// another process (the embedded engine).
QString tableSnapshot(const QString& path);
// The files below `dir` (relative paths, sorted), folders not listed.
QStringList filesUnder(const QString& dir);

} // namespace nvtest
