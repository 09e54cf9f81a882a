/*
 * Starts other programs, either waiting for their result or letting them go. Both ways reset the
 * signal mask and mark inherited descriptors close-on-exec in the child between fork and exec,
 * where nothing may allocate. The waiting way drives a QProcess in a loop that watches the time
 * limit and the caller's wish to go on; the detached way forks twice and learns through a pipe
 * whether exec worked. Opening an address uses the detached way unless another opener is
 * installed.
 */
#include "platform/os/Process.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <linux/close_range.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace platform {

namespace {

void markCloseOnExec(int fd)
{
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0 && (flags & FD_CLOEXEC) == 0)
        ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

// The open descriptors from /proc/self/fd, read with raw system calls (no
// allocation between fork and exec). False when the folder cannot be read.
bool markListedDescriptors()
{
    const int dir = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;
    alignas(8) char buffer[4096];
    for (;;) {
        const long n = ::syscall(SYS_getdents64, dir, buffer, sizeof buffer);
        if (n <= 0) {
            ::close(dir);
            return n == 0;
        }
        for (long off = 0; off < n;) {
            // struct linux_dirent64: inode, offset, record length, type, name.
            const char* entry = buffer + off;
            // The record length lies at byte 16, after the 8-byte inode and the 8-byte offset; the
            // type is byte 18 and the name starts at 19.
            uint16_t length = 0;
            __builtin_memcpy(&length, entry + 16, sizeof length);
            const char* name = entry + 19;
            int fd = 0;
            bool number = *name != '\0';
            for (const char* c = name; *c; ++c) {
                if (*c < '0' || *c > '9') {
                    number = false;
                    break;
                }
                fd = fd * 10 + (*c - '0');
            }
            if (number && fd > 2 && fd != dir)
                markCloseOnExec(fd);
            off += length;
        }
    }
}

} // namespace

void closeInheritedDescriptors()
{
    const int saved = errno;
    // Three ways, the cheapest first: one call for the whole range, which fails on a kernel
    // without it or without the flag; then the list in /proc; then each number from 3 up to the
    // descriptor limit, or to 65536 if there is none.
    if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0 && !markListedDescriptors()) {
        rlimit limit{};
        const rlim_t top = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY ? limit.rlim_cur : 65536;
        for (rlim_t fd = 3; fd < top; ++fd)
            markCloseOnExec(static_cast<int>(fd));
    }
    errno = saved;
}

void prepareChildProcess(QProcess& process, std::function<void()> more)
{
    process.setChildProcessModifier([more = std::move(more)] {
        sigset_t none;
        sigemptyset(&none);
        ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
        // Marked, not closed: the descriptor through which QProcess learns of
        // a failed exec is already close-on-exec and must stay open until then.
        closeInheritedDescriptors();
        if (more)
            more();
    });
}

bool startDetachedProcess(const QString& program, const QStringList& arguments)
{
    // QProcess::startDetached runs no child modifier (Qt 6.4): the program is
    // started here, through a child that starts it in a session of its own
    // and ends at once, so that it is nobody's child here.
    const QString path = program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return false;
    // Everything the child uses is made before fork: it allocates nothing.
    std::vector<QByteArray> bytes{QFile::encodeName(path)};
    for (const QString& a : arguments)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    // argv points into the byte arrays, so bytes must not grow or change from here on; execv needs
    // the closing null.
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    // The program's start is told through a pipe closed by its exec: an
    // errno read from it is a start that failed.
    int told[2];
    if (::pipe2(told, O_CLOEXEC) != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(told[0]);
        ::close(told[1]);
        return false;
    }
    if (child == 0) {
        ::setsid();
        // The first child leaves at once, so the second is adopted by another process and never
        // becomes a zombie of this one. The first child's exit code tells whether the second fork
        // worked. _exit skips the exit handlers and the buffers copied from the parent.
        const pid_t grandchild = ::fork();
        if (grandchild != 0)
            ::_exit(grandchild < 0 ? 1 : 0);
        sigset_t none;
        sigemptyset(&none);
        ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        const int null = ::open("/dev/null", O_RDONLY);
        // If descriptor 0 was closed before, open() may return 0 itself, which must then stay
        // open.
        if (null >= 0 && null != 0) {
            ::dup2(null, 0);
            ::close(null);
        }
        closeInheritedDescriptors();
        ::execv(argv[0], argv.data());
        const int error = errno;
        [[maybe_unused]] const ssize_t written = ::write(told[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(told[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t n = 0;
    // The parent's write end is closed by now, so this read ends once exec or exit has closed the
    // copies in the children. No bytes means exec succeeded; after a failed exec its errno
    // arrives.
    do {
        n = ::read(told[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    ::close(told[0]);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == 0;
}

namespace {
UrlOpener& installedUrlOpener()
{
    static UrlOpener opener;
    return opener;
}
} // namespace

UrlOpener setUrlOpener(UrlOpener opener)
{
    UrlOpener before = std::move(installedUrlOpener());
    installedUrlOpener() = std::move(opener);
    return before;
}

bool openExternally(const QUrl& url)
{
    if (!url.isValid() || url.isEmpty())
        return false;
    if (const UrlOpener& opener = installedUrlOpener())
        return opener(url);
    return startDetachedProcess(QStringLiteral("xdg-open"),
                                {url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
}

ProcessResult runProcess(const ProcessOptions& options)
{
    ProcessResult r;
    QProcess p;
    prepareChildProcess(p);
    if (!options.workingDirectory.isEmpty())
        p.setWorkingDirectory(options.workingDirectory);
    if (!options.environment.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& entry : options.environment) {
            const qsizetype eq = entry.indexOf(QLatin1Char('='));
            // The first "=" parts name from value: "A=b=c" sets A to "b=c". An entry without "="
            // or without a name is skipped.
            if (eq > 0)
                env.insert(entry.left(eq), entry.mid(eq + 1));
        }
        p.setProcessEnvironment(env);
    }
    p.start(options.program, options.arguments);
    // Starting gets at least 1000 ms, even with a timeoutMs of 200; the clock for the run itself
    // begins after that.
    if (!p.waitForStarted(options.timeoutMs < 0 ? -1 : qMax(options.timeoutMs, 1000))) {
        r.errorText = p.errorString();
        return r;
    }
    r.started = true;
    p.closeWriteChannel();
    // Waited for in short slices while someone asks whether it should go on.
    QElapsedTimer clock;
    clock.start();
    bool finished = false;
    for (;;) {
        const qint64 left = options.timeoutMs < 0 ? -1 : qMax<qint64>(options.timeoutMs - clock.elapsed(), 0);
        // With keepGoing set, a limit of 500 ms is waited for in slices of about 200, 200 and 100
        // ms. Without it one slice covers all the time left, -1 meaning no limit.
        const int slice = !options.keepGoing ? static_cast<int>(left) : left < 0 ? 200 : static_cast<int>(qMin<qint64>(left, 200));
        finished = p.waitForFinished(slice);
        // waitForFinished also returns false for a process that has already ended, so the state is
        // asked too. An end seen here counts before the time limit is looked at.
        if (finished || p.state() == QProcess::NotRunning) {
            finished = true;
            break;
        }
        if (options.timeoutMs >= 0 && clock.elapsed() >= options.timeoutMs) {
            r.timedOut = true;
            r.errorText = QStringLiteral("%1 did not finish within %2 ms").arg(options.program).arg(options.timeoutMs);
            break;
        }
        if (options.keepGoing && !options.keepGoing()) {
            r.stopped = true;
            r.errorText = QStringLiteral("%1 was stopped before it finished").arg(options.program);
            break;
        }
    }
    if (!finished) {
        p.kill();
        // Gives the killed process time to be collected; what it wrote before is still read below,
        // and exitCode stays -1.
        p.waitForFinished(5000);
    } else if (p.exitStatus() == QProcess::CrashExit) {
        r.crashed = true;
        r.errorText = p.errorString();
    } else {
        r.exitCode = p.exitCode();
    }
    r.standardOutput = p.readAllStandardOutput();
    r.standardError = p.readAllStandardError();
    return r;
}

} // namespace platform
