#include "ui/xKeyOwner.h"

#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace {

struct TPress {
    QPointer<QWidget> Window;
};

class TKeyPressRecorder : public QObject {
public:
    explicit TKeyPressRecorder(QObject* parent) : QObject(parent) {}

    QHash<int, TPress> Presses;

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
        return true;
    return it->Window.data() == window->window();
}
