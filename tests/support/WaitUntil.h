#pragma once
// A test waits for a state, never for a time: waitUntil serves the events of
// the calling thread (timers, queued calls, windows) until `done` holds. Its
// bound only keeps a fault from hanging the suite; it is minutes long, never
// the thing measured, and a loaded machine does not come near it.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QThread>

#include <functional>

namespace nvtest {

inline constexpr int kHangGuardMs = 180000;

// True once `done` holds; false when the guard ran out first.
inline bool waitUntil(const std::function<bool()>& done, int guardMs = kHangGuardMs)
{
    const QDeadlineTimer guard(guardMs);
    while (!done()) {
        if (guard.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(5);
    }
    return true;
}

} // namespace nvtest
