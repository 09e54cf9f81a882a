#include "wizard/WizardSignals.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcWizardSignals, "nv.wizard.signals")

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
    install(SIGTERM, &m_oldTerm);
    install(SIGINT, &m_oldInt);
    m_notifier = new QSocketNotifier(gReadFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { readPipe(); });
}

TTermSignalWatch::~TTermSignalWatch()
{
    if (!m_notifier)
        return;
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
