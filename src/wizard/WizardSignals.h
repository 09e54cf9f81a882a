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
#include <memory>

class QSocketNotifier;

class TTermSignalWatch : public QObject {
    Q_OBJECT
public:
    explicit TTermSignalWatch(QObject* parent = nullptr);
    ~TTermSignalWatch() override;
    TTermSignalWatch(const TTermSignalWatch&) = delete;
    TTermSignalWatch& operator=(const TTermSignalWatch&) = delete;

    // False when the pipe could not be made (nothing is watched then).
    bool Active() const { return m_notifier != nullptr; }
    // Installs the handler again where another one replaced it. Returns true
    // when one had to be put back.
    static bool Reclaim();

signals:
    // An end request arrived (once per request).
    void requested(int signalNumber);

private:
    void readPipe();

    QSocketNotifier* m_notifier = nullptr;
    struct sigaction m_oldTerm {};
    struct sigaction m_oldInt {};
};
