/*
 * Runs the current test a second time in a child process, so that the child can be killed at a
 * named point or after a delay while the parent examines what it left behind. The parent prepares
 * arguments and environment, forks, then polls the child until it ends; settings reach the child
 * through environment variables, and its results come back through a trace file and an output file
 * in a temporary folder. The same test body runs on both sides and tells them apart with
 * isCrashChild. Sorted dumps of tables and folders give texts that can be compared before and
 * after a crash. A separate hook runs an action inside the current process when a point is
 * reached.
 */
#include "CrashHarness.h"

#include "platform/core/CrashPoint.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace nvtest {

namespace {

constexpr int kSqlBlob = 520;   // SQL_BLOB of the client API

// Both names begin with NV_CRASH_, the prefix runCrashChild strips from the inherited environment,
// so a child sees only the values of its own plan.
const char* const kChildVar = "NV_CRASH_CHILD";
const char* const kArgPrefix = "NV_CRASH_ARG_";

// Selects exactly the running test, as in "--gtest_filter=Suite.Name", so the child enters the
// same test body as the parent. Outside a test there is no name to pass, hence the exception.
std::string currentTestFilter()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!info)
        throw std::runtime_error("runCrashChild is called outside a test");
    return std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
}

std::string selfExecutable()
{
    std::vector<char> buf(4096);
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0)
        throw std::runtime_error("cannot find the test executable");
    // readlink writes no terminating zero, so the string is built from the returned length.
    return std::string(buf.data(), static_cast<size_t>(n));
}

bool startsWith(const char* s, const char* prefix)
{
    return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// An unreadable file gives an empty string. The polling loop relies on this, since the trace need
// not exist before the child reaches its first point.
QString readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

} // namespace

// Tells whether the signal is in at least one of the named masks of /proc/<pid>/status. The names
// in `sets` carry their colon ("SigPnd:"), and a process whose status can't be opened counts as
// not having it.
bool signalInProcessSets(qint64 pid, int signal, const QList<QByteArray>& sets)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || !sets.contains(line.left(colon + 1)))
            continue;
        bool ok = false;
        // The mask is hexadecimal with signal n at bit n-1: SIGTERM is 15, so it is tested with
        // 0x4000.
        const qulonglong mask = line.mid(colon + 1).trimmed().toULongLong(&ok, 16);
        if (ok && (mask & (1ULL << (signal - 1))) != 0)
            return true;
    }
    return false;
}

QString CrashOutcome::describe() const
{
    QString s;
    // A SIGKILL sets both `killed` and `signal`, so the more telling case is tested first. The
    // point name stays empty when the trace holds no "killed" line, for instance after a kill by
    // the timer.
    if (killed)
        s = QStringLiteral("killed at '%1'").arg(killedAt);
    else if (timedOut)
        s = QStringLiteral("timed out");
    else if (signal)
        s = QStringLiteral("ended by signal %1").arg(signal);
    else
        s = QStringLiteral("exited with %1").arg(exitCode);
    s += QStringLiteral("; points: ") + points.join(QStringLiteral(", "));
    if (!output.isEmpty())
        s += QStringLiteral("\n--- child output ---\n") + output.right(6000);
    return s;
}

bool isCrashChild()
{
    const char* v = std::getenv(kChildVar);
    return v && std::strcmp(v, "1") == 0;
}

QString crashArg(const QString& name)
{
    const QByteArray var = QByteArray(kArgPrefix) + name.toUtf8();
    const char* v = std::getenv(var.constData());
    return v ? QString::fromUtf8(v) : QString();
}

// Must be called from within a test. Setup failures in the parent throw; whatever happens to the
// child after the fork is reported in the outcome instead.
CrashOutcome runCrashChild(const CrashPlan& plan)
{
    // The folder is removed when this object goes out of scope, so the trace and the output are
    // read into the outcome before returning.
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/nvtest-crash-XXXXXX"));
    if (!work.isValid())
        throw std::runtime_error("cannot create a folder for the crash child");
    const QString tracePath = work.filePath(QStringLiteral("trace"));
    const QString outPath = work.filePath(QStringLiteral("output"));

    // Everything the child needs is built before fork(): between fork and exec
    // only async-signal-safe calls are allowed in a threaded process.
    std::vector<std::string> args{selfExecutable(), currentTestFilter()};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        // These are dropped because they are set anew below or must not be shared: with the
        // parent's GTEST_OUTPUT the child would write its report over the parent's.
        if (startsWith(*e, "NV_CRASH_") || startsWith(*e, "GTEST_OUTPUT=") || startsWith(*e, "FIREBIRD_LOCK=") ||
            startsWith(*e, "TMPDIR="))
            continue;
        env.emplace_back(*e);
    }
    // The child keeps the engine's lock files and shared memory in a folder of
    // its own: killed while it holds one of the engine's shared mutexes, it
    // would otherwise leave the parent waiting on it for ever. The engine
    // opens a database file for one process only, so parent and child never
    // share the locks of one file anyway.
    const QString lockDir = work.filePath(QStringLiteral("fblock"));
    if (!QDir().mkpath(lockDir))
        throw std::runtime_error("cannot create the crash child's lock folder");
    env.emplace_back("FIREBIRD_LOCK=" + lockDir.toStdString());
    // The child's temporary files (its home folder, its test folders and
    // whatever the code under test puts in the temporary folder) go below
    // the work folder, so that a killed child leaves nothing behind in the
    // system's temporary folder.
    const QString childTemp = work.filePath(QStringLiteral("tmp"));
    if (!QDir().mkpath(childTemp))
        throw std::runtime_error("cannot create the crash child's temporary folder");
    env.emplace_back("TMPDIR=" + childTemp.toStdString());
    env.emplace_back(std::string(kChildVar) + "=1");
    env.emplace_back("NV_CRASH_TRACE=" + tracePath.toStdString());
    if (!plan.atPoint.isEmpty()) {
        env.emplace_back("NV_CRASH_AT=" + plan.atPoint.toStdString());
        env.emplace_back("NV_CRASH_POINT_HIT=" + std::to_string(std::max(1, plan.pointHit)));
    }
    if (plan.atHit > 0)
        env.emplace_back("NV_CRASH_AT_HIT=" + std::to_string(plan.atHit));
    for (auto it = plan.args.cbegin(); it != plan.args.cend(); ++it)
        env.emplace_back(kArgPrefix + it.key().toStdString() + "=" + it.value().toStdString());
    // The pointers refer into the strings of `args` and `env`, so neither vector may change from
    // here until the exec.
    std::vector<char*> argv, envp;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // A child of another user owns its own folders (and writes its trace there).
    std::vector<gid_t> groups;
    if (plan.userId >= 0) {
        // Without a group of its own the plan's user number serves as the group too: user 1000
        // with group -1 gives group 1000.
        const gid_t gid = static_cast<gid_t>(plan.groupId >= 0 ? plan.groupId : plan.userId);
        for (const QString& dir : {work.path(), lockDir, childTemp})
            if (::chown(QFile::encodeName(dir).constData(), static_cast<uid_t>(plan.userId), gid) != 0)
                throw std::runtime_error("cannot give the crash child's folders to its user");
        for (int g : plan.groups)
            groups.push_back(static_cast<gid_t>(g));
    }
    const std::string out = outPath.toStdString();
    // The descriptor closes on exec, but its dup2 copies on 1 and 2 stay open. The child inherits
    // them already opened, so it needs no rights to the file even as another user.
    const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (outFd < 0)
        throw std::runtime_error("cannot create the crash child's output file");

    int network = -1;
    if (!plan.networkNamespace.isEmpty()) {
        network = ::open(QFile::encodeName(QStringLiteral("/run/netns/") + plan.networkNamespace).constData(), O_RDONLY | O_CLOEXEC);
        if (network < 0) {
            ::close(outFd);
            throw std::runtime_error("cannot open the crash child's network namespace");
        }
    }

    const pid_t pid = ::fork();
    if (pid < 0) {
        if (network >= 0)
            ::close(network);
        ::close(outFd);
        throw std::runtime_error("cannot start the crash child");
    }
    if (pid == 0) {
        const int devNull = ::open("/dev/null", O_RDONLY);
        if (devNull >= 0)
            ::dup2(devNull, 0);
        ::dup2(outFd, 1);
        ::dup2(outFd, 2);
        // Joining the namespace needs privileges, so it comes before the change of user. The exit
        // codes separate the failures: 125 for the namespace, 126 for the user or groups, 127 for
        // the exec.
        if (network >= 0 && ::setns(network, CLONE_NEWNET) != 0)
            ::_exit(125);
        if (plan.userId >= 0) {
            const gid_t gid = static_cast<gid_t>(plan.groupId >= 0 ? plan.groupId : plan.userId);
            // The user is changed last, because after giving up root the process could no longer
            // set its groups.
            if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(gid) != 0
                || ::setuid(static_cast<uid_t>(plan.userId)) != 0)
                ::_exit(126);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(outFd);
    if (network >= 0)
        ::close(network);

    CrashOutcome r;
    QElapsedTimer clock;
    clock.start();
    bool delayKill = false;
    bool termDue = false;
    int termsSent = 0;
    int status = 0;
    for (;;) {
        const pid_t w = ::waitpid(pid, &status, WNOHANG);
        if (w == pid)
            break;
        if (w < 0 && errno != EINTR)
            break;
        // SIGTERM is sent up to `terms` times, starting once the trace shows the chosen point. A
        // standard signal doesn't queue, so a second one sent while the first is pending would be
        // merged with it; each further one therefore waits until the pending masks are clear.
        if (termsSent < plan.terms && !plan.termAtPoint.isEmpty()) {
            if (!termDue)
                termDue = readAll(tracePath).split(QLatin1Char('\n')).contains(QStringLiteral("point ") + plan.termAtPoint);
            if (termDue && (termsSent == 0 || !signalInProcessSets(pid, SIGTERM, {"SigPnd:", "ShdPnd:"}))) {
                ::kill(pid, SIGTERM);
                ++termsSent;
            }
        }
        // Sent once only; the loop goes on until waitpid collects the child, so the status is
        // decoded like that of any other ending.
        if (plan.afterMs > 0 && !delayKill && clock.elapsed() >= plan.afterMs) {
            ::kill(pid, SIGKILL);
            delayKill = true;
        }
        // The blocking waitpid reaps the killed child. Its status is left undecoded, so a timeout
        // is not mistaken for a planned kill.
        if (clock.elapsed() >= plan.timeoutMs) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            r.timedOut = true;
            break;
        }
        QThread::msleep(5);
    }

    if (!r.timedOut) {
        if (WIFEXITED(status))
            r.exitCode = WEXITSTATUS(status);
        else if (WIFSIGNALED(status)) {
            r.signal = WTERMSIG(status);
            r.killed = r.signal == SIGKILL;
        }
    }
    // The trace holds one event per line: "point X" for a point passed and "killed X" for the one
    // the child died at. The latter also joins `points`, so the list ends up holding the fatal
    // point as well.
    for (const QString& line : readAll(tracePath).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QStringLiteral("killed "))) {
            r.killedAt = line.mid(7);
            r.points << r.killedAt;
        } else if (line.startsWith(QStringLiteral("point "))) {
            r.points << line.mid(6);
        }
    }
    r.output = readAll(outPath);
    return r;
}

// Runs the plan without its kills, though its arguments and SIGTERM settings still apply, and
// lists each point once in the order first reached: a, b, a gives a, b. A non-zero exit fails the
// test but the list is still returned.
QStringList crashPointsReached(const CrashPlan& plan)
{
    CrashPlan quiet = plan;
    quiet.atPoint.clear();
    quiet.atHit = 0;
    quiet.afterMs = 0;
    const CrashOutcome r = runCrashChild(quiet);
    EXPECT_EQ(r.exitCode, 0) << r.describe().toStdString();
    QStringList unique;
    for (const QString& p : r.points)
        if (!unique.contains(p))
            unique << p;
    return unique;
}

QString tableSnapshot(const QString& path)
{
    TIBDatabase db;
    db.DatabaseName = path;
    db.Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("lc_ctype=UTF8");
    TIBTransaction tr(&db);
    // A snapshot transaction shows all tables as of one moment, even if another transaction
    // commits in between.
    tr.Params << QStringLiteral("concurrency") << QStringLiteral("read");
    db.DefaultTransaction = &tr;
    db.Open();
    tr.StartTransaction();
    QStringList tables;
    {
        TIBSQL sql(&db, &tr);
        // Relation names are padded with blanks in the system tables; they are trimmed because the
        // quoted name in the query below is matched literally.
        sql.SQL.SetText(QStringLiteral(
            "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS "
            "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL ORDER BY 1"));
        sql.ExecQuery();
        while (!sql.Eof()) {
            tables << sql.Fields(0).AsString();
            sql.Next();
        }
        sql.Close();
    }
    QString text;
    for (const QString& table : tables) {
        TIBSQL sql(&db, &tr);
        sql.SQL.SetText(QStringLiteral("SELECT * FROM \"%1\"").arg(table));
        sql.ExecQuery();
        QStringList rows;
        while (!sql.Eof()) {
            QStringList cells;
            for (int i = 0; i < sql.FieldCount(); ++i) {
                // Nulls get a mark of their own to differ from empty strings, and blobs become hex
                // so that their bytes can't add tabs or line breaks to the dump.
                const TIBXSQLVAR& f = sql.Fields(i);
                if (f.IsNull())
                    cells << QStringLiteral("<null>");
                else if (f.SQLType() == kSqlBlob)
                    cells << QString::fromLatin1(f.AsBytes().toHex());
                else
                    cells << f.AsString();
            }
            rows << cells.join(QLatin1Char('\t'));
            sql.Next();
        }
        sql.Close();
        // The query has no ORDER BY, so the rows are sorted here to make equal contents give equal
        // text.
        rows.sort();
        text += QStringLiteral("== %1 (%2 rows)\n").arg(table).arg(rows.size());
        for (const QString& row : rows)
            text += row + QLatin1Char('\n');
    }
    tr.Commit();
    db.Close();
    return text;
}

// Paths are relative to `dir` and sorted, so listings of two folders can be compared. Hidden files
// are included; empty folders leave no trace.
QStringList filesUnder(const QString& dir)
{
    QStringList files;
    const QDir base(dir);
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << base.relativeFilePath(it.next());
    files.sort();
    return files;
}

namespace {

std::mutex g_onceMutex;
std::string g_oncePoint;
std::function<void()> g_onceAction;

// The action is taken out under the lock but run after its release. It may thus pass crash points
// itself: the nested call finds no action and returns instead of deadlocking.
void runOnceAtPoint(const char* name)
{
    std::function<void()> action;
    {
        const std::lock_guard<std::mutex> lock(g_onceMutex);
        if (!g_onceAction || g_oncePoint != name)
            return;
        action = std::move(g_onceAction);
        g_onceAction = nullptr;
    }
    action();
}

} // namespace

// Point and action are stored before the hook is installed, so the hook can't find them half set.
// They are shared globals: a second object alive at the same time replaces the first one's action.
OnceAtPoint::OnceAtPoint(const char* point, std::function<void()> action)
{
    {
        const std::lock_guard<std::mutex> lock(g_onceMutex);
        g_oncePoint = point;
        g_onceAction = std::move(action);
    }
    platform::setCrashPointHook(runOnceAtPoint);
}

// Unhooks first, then drops an action that never ran, so that it can't fire in later code with
// captures that are gone.
OnceAtPoint::~OnceAtPoint()
{
    platform::setCrashPointHook(nullptr);
    const std::lock_guard<std::mutex> lock(g_onceMutex);
    g_onceAction = nullptr;
}

} // namespace nvtest
