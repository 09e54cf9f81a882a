#pragma once
// The end requests of the system (SIGTERM from a session logout or a service
// stop, SIGINT from a terminal) turned into an ordinary Qt signal, so the
// program ends through its normal close: the data set is disconnected, the
// operator's login entry deleted and the end state told to the parent.
//
// The signal handler only writes a byte to a pipe; a socket notifier on the UI
// thread reads it and emits requested().
//
// The embedded database engine installs handlers of its own for these signals
// when it is loaded (at the first attachment) and shuts every attachment down
// when one arrives. Reclaim() puts this program's handler back in place; the
// wizard calls it after each attachment it makes.

#include <QObject>

#include <csignal>
#include <functional>
#include <memory>
#include <pthread.h>

class QSocketNotifier;

class TTermSignalWatch : public QObject {
    Q_OBJECT
public:
    explicit TTermSignalWatch(QObject* parent = nullptr);
    ~TTermSignalWatch() override;
    TTermSignalWatch(const TTermSignalWatch&) = delete;
    TTermSignalWatch& operator=(const TTermSignalWatch&) = delete;

    // Blocks the end signals in the calling thread and so in every thread it
    // starts later. The program calls it first thing, before any thread
    // exists: a watch then takes the signals on a thread of its own, and no
    // thread of the database engine is ever interrupted by them nor runs the
    // engine's own handler.
    static void BlockInThisThread();

    // False when the pipe could not be made (nothing is watched then).
    bool Active() const { return m_notifier != nullptr; }
    // Installs the handler again where another one replaced it. Returns true
    // when one had to be put back.
    static bool Reclaim();

    // After an end request the program must be gone within the given time:
    // when its close does not come back (an engine that does not let go of a
    // database), the process ends with the exit code, after beforeExit (run on
    // the deadline's own thread) has given back what the close would have. The
    // close disarms it.
    static void ArmEndDeadline(int seconds, int exitCode, std::function<void()> beforeExit = {});
    static void DisarmEndDeadline();

    // The last resort, kept by the thread that takes the end signals, apart
    // from the UI thread: once set, the program ends (beforeExit, then the
    // exit code) when its close has not come back within the given time of
    // an end request, or at once on a second request meanwhile, even when
    // the UI thread never reads the request (it waits for something that
    // does not come). DisarmEndDeadline also stands it down.
    static void SetEndBackstop(int seconds, int exitCode, std::function<void()> beforeExit);

signals:
    // An end request arrived (once per request).
    void requested(int signalNumber);

private:
    void readPipe();

    QSocketNotifier* m_notifier = nullptr;
    bool m_waiter = false;  // a thread waits for the blocked end signals
    struct sigaction m_oldTerm {};
    struct sigaction m_oldInt {};
    pthread_t m_waiterThread {};
};
