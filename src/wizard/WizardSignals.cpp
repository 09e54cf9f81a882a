#include "wizard/WizardSignals.h"

#include "platform/db/AttachObserver.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <chrono>
#include <condition_variable>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <optional>
#include <algorithm>
#include <thread>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// Only warnings reach standard error; the routine steps are not reported.
Q_LOGGING_CATEGORY(lcWizardSignals, "nv.wizard.signals", QtWarningMsg)

namespace {

// The pipe of the watch now active; -1 without one. Written by the handler.
volatile sig_atomic_t gWriteFd = -1;
int gReadFd = -1;

void onSignal(int number)
{
    const int saved = errno;
    const int fd = gWriteFd;
    if (fd >= 0) {
        const unsigned char b = static_cast<unsigned char>(number);
        // A full pipe already holds a request: nothing is lost.
        [[maybe_unused]] const ssize_t n = ::write(fd, &b, 1);
    }
    errno = saved;
}

std::atomic<bool> gWaiterStop{false};

// The backstop of SetEndBackstop. Never destroyed: the thread that takes the
// end signals may use it while the process runs its exit handlers.
struct TBackstop {
    std::mutex Mutex;
    int Seconds = 0;  // 0: none set
    int ExitCode = 0;
    std::function<void()> BeforeExit;
    std::atomic<bool> Pending{false};  // an end request waits for the close
};
TBackstop& gBackstop = *new TBackstop;

[[noreturn]] void endByBackstop(const char* why)
{
    std::function<void()> beforeExit;
    int exitCode = 0;
    {
        std::lock_guard<std::mutex> lock(gBackstop.Mutex);
        beforeExit = gBackstop.BeforeExit;
        exitCode = gBackstop.ExitCode;
    }
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, why, std::strlen(why));
    if (beforeExit) {
        try {
            beforeExit();
        } catch (...) {
            // Ending matters more than what could not be given back.
        }
    }
    ::_exit(exitCode);
}

sigset_t endSignals()
{
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGTERM);
    sigaddset(&s, SIGINT);
    return s;
}

// The thread that takes the blocked end signals: each one is a byte in the
// pipe, as from the handler.
// With a backstop set, this thread also ends the program when the close
// after a request does not come back in time, or on a second request: the UI
// thread, which reads the pipe, may be the one that does not come back.
void* waitForEndSignals(void*)
{
    using Clock = std::chrono::steady_clock;
    const sigset_t set = endSignals();
    std::optional<Clock::time_point> due;
    for (;;) {
        int number = 0;
        if (due && !gBackstop.Pending.load())
            due.reset();  // the close came back
        if (!due) {
            if (::sigwait(&set, &number) != 0)
                continue;
        } else {
            const auto left = std::max(Clock::duration::zero(), *due - Clock::now());
            const auto secs = std::chrono::duration_cast<std::chrono::seconds>(left);
            const timespec wait{static_cast<time_t>(secs.count()),
                                static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(left - secs).count())};
            siginfo_t info {};
            number = ::sigtimedwait(&set, &info, &wait);
            if (number < 0) {
                if (errno == EAGAIN && gBackstop.Pending.load() && !gWaiterStop.load())
                    endByBackstop("rendo-wizard: the close after an end request did not come back; ending now\n");
                continue;
            }
        }
        if (gWaiterStop.load())
            return nullptr;
        int seconds = 0;
        {
            std::lock_guard<std::mutex> lock(gBackstop.Mutex);
            seconds = gBackstop.Seconds;
        }
        if (seconds > 0) {
            if (due && gBackstop.Pending.load())
                endByBackstop("rendo-wizard: a second end request; ending now\n");
            // Armed before the request is passed on, so a close that comes
            // back at once stands it down.
            gBackstop.Pending.store(true);
            due = Clock::now() + std::chrono::seconds(seconds);
        }
        onSignal(number);
    }
}

bool install(int number, struct sigaction* old)
{
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    return ::sigaction(number, &sa, old) == 0;
}

bool ours(int number)
{
    struct sigaction now {};
    return ::sigaction(number, nullptr, &now) == 0 && now.sa_handler == onSignal;
}

} // namespace

TTermSignalWatch::TTermSignalWatch(QObject* parent) : QObject(parent)
{
    if (gWriteFd >= 0) {
        qCWarning(lcWizardSignals) << "a second watch of the end signals is not installed";
        return;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(lcWizardSignals) << "no pipe for the end signals:" << strerror(errno);
        return;
    }
    gReadFd = fds[0];
    gWriteFd = fds[1];
    // Signals blocked in this thread (the program blocked them at its start)
    // are taken by a thread that waits for them.
    sigset_t current;
    if (::pthread_sigmask(SIG_BLOCK, nullptr, &current) == 0 && sigismember(&current, SIGTERM) == 1
        && sigismember(&current, SIGINT) == 1) {
        gWaiterStop.store(false);
        m_waiter = ::pthread_create(&m_waiterThread, nullptr, waitForEndSignals, nullptr) == 0;
        if (!m_waiter)
            qCWarning(lcWizardSignals) << "no thread for the end signals:" << strerror(errno);
    }
    install(SIGTERM, &m_oldTerm);
    install(SIGINT, &m_oldInt);
    // The engine puts its own handlers in place when it is loaded, at whatever
    // attachment comes first (on any thread): each one puts ours back.
    platform::fb::setAttachObserver([] { Reclaim(); });
    m_notifier = new QSocketNotifier(gReadFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { readPipe(); });
}

TTermSignalWatch::~TTermSignalWatch()
{
    if (!m_notifier)
        return;
    platform::fb::setAttachObserver(nullptr);
    if (m_waiter) {
        gWaiterStop.store(true);
        ::pthread_kill(m_waiterThread, SIGTERM);
        ::pthread_join(m_waiterThread, nullptr);
        m_waiter = false;
    }
    ::sigaction(SIGTERM, &m_oldTerm, nullptr);
    ::sigaction(SIGINT, &m_oldInt, nullptr);
    const int w = gWriteFd;
    gWriteFd = -1;
    ::close(w);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(gReadFd);
    gReadFd = -1;
}

namespace {
// Never destroyed: the deadline's thread may still wait on them while the
// process runs its exit handlers (an end request answered by a return from
// main), and destroying a condition variable that is waited on blocks.
std::mutex& gDeadlineMutex = *new std::mutex;
std::condition_variable& gDeadlineWake = *new std::condition_variable;
bool gDeadlineArmed = false;
} // namespace

void TTermSignalWatch::ArmEndDeadline(int seconds, int exitCode, std::function<void()> beforeExit)
{
    {
        std::lock_guard<std::mutex> lock(gDeadlineMutex);
        if (gDeadlineArmed)
            return;
        gDeadlineArmed = true;
    }
    std::thread([seconds, exitCode, beforeExit = std::move(beforeExit)] {
        std::unique_lock<std::mutex> lock(gDeadlineMutex);
        if (gDeadlineWake.wait_for(lock, std::chrono::seconds(seconds), [] { return !gDeadlineArmed; }))
            return;
        static const char text[] = "rendo-wizard: the close after an end request did not finish; ending now\n";
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, text, sizeof text - 1);
        if (beforeExit) {
            try {
                beforeExit();
            } catch (...) {
                // Ending matters more than what could not be given back.
            }
        }
        ::_exit(exitCode);
    }).detach();
}

void TTermSignalWatch::SetEndBackstop(int seconds, int exitCode, std::function<void()> beforeExit)
{
    std::lock_guard<std::mutex> lock(gBackstop.Mutex);
    gBackstop.Seconds = seconds;
    gBackstop.ExitCode = exitCode;
    gBackstop.BeforeExit = std::move(beforeExit);
}

void TTermSignalWatch::DisarmEndDeadline()
{
    gBackstop.Pending.store(false);
    {
        std::lock_guard<std::mutex> lock(gDeadlineMutex);
        gDeadlineArmed = false;
    }
    gDeadlineWake.notify_all();
}

void TTermSignalWatch::BlockInThisThread()
{
    const sigset_t set = endSignals();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool TTermSignalWatch::Reclaim()
{
    if (gWriteFd < 0)
        return false;
    bool put = false;
    for (int number : {SIGTERM, SIGINT}) {
        if (!ours(number)) {
            install(number, nullptr);
            put = true;
        }
    }
    if (put)
        qCInfo(lcWizardSignals) << "the end-signal handlers were replaced and have been put back";
    return put;
}

void TTermSignalWatch::readPipe()
{
    unsigned char buf[16];
    for (;;) {
        const ssize_t n = ::read(gReadFd, buf, sizeof buf);
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i) {
            qCInfo(lcWizardSignals) << "end request by signal" << buf[i];
            emit requested(buf[i]);
        }
    }
}
