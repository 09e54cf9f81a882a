#include "ui/xKeyOwner.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace {

struct TPress {
    QPointer<QWidget> Window;
};

// How long after the program takes the focus back from another program a
// release whose press it never saw is taken for that program's key.
constexpr qint64 kForeignReleaseMs = 1000;

class TKeyPressRecorder : public QObject {
public:
    explicit TKeyPressRecorder(QObject* parent) : QObject(parent)
    {
        Clock.start();
        // Another program's window (the box of a second start, say) that
        // closes on a key's press hands the focus back with the key still
        // down: its release comes here, without a press.
        connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) {
                if (Away)
                    ReturnedAt = Clock.elapsed();
                Away = false;
                WasActive = true;
            } else if (WasActive) {
                Away = true;
            }
        });
    }

    bool JustReturned() const { return ReturnedAt >= 0 && Clock.elapsed() - ReturnedAt < kForeignReleaseMs; }

    QHash<int, TPress> Presses;
    QElapsedTimer Clock;
    qint64 ReturnedAt = -1;
    bool WasActive = false;
    bool Away = false;

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress) {
            if (auto* w = qobject_cast<QWidget*>(watched))
                Presses.insert(static_cast<QKeyEvent*>(e)->key(), TPress{w->window()});
        } else if (e->type() == QEvent::KeyRelease) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (!k->isAutoRepeat()) {
                // Forgotten once every window has seen this release.
                const int key = k->key();
                QMetaObject::invokeMethod(this, [this, key] { Presses.remove(key); }, Qt::QueuedConnection);
            }
        }
        return false;
    }
};

QPointer<TKeyPressRecorder> gRecorder;

} // namespace

void pcWatchKeyPresses()
{
    if (gRecorder || !QCoreApplication::instance())
        return;
    gRecorder = new TKeyPressRecorder(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(gRecorder);
}

bool fnKeyReleaseIsOwn(const QWidget* window, const QKeyEvent* release)
{
    if (!gRecorder || !release || !window)
        return true;
    const auto it = gRecorder->Presses.constFind(release->key());
    if (it == gRecorder->Presses.constEnd())
        return !gRecorder->JustReturned();
    return it->Window.data() == window->window();
}
