/*
 * Turns the input-method events of the whole application into start and end calls on registered
 * listeners. Adding a listener installs the watcher once, which maps each event to a window and
 * passes it to the notify walk. The walk, the add and the remove share one list, with no locking
 * around it.
 */
#include "ui/z5IMEstartEnd.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QWidget>

#include <vector>

namespace {

struct Listener {
    // Serves only as a key together with the tag; it is compared here and not dereferenced, and
    // the entry stays until it is removed.
    QObject* object;
    int tag;
    TIMEStartEndNotifyEvent event;
};

std::vector<Listener>& listeners()
{
    static std::vector<Listener> list;
    return list;
}

// Watches every input-method event of the application.
class ImeWatcher : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::InputMethod) {
            auto* ime = static_cast<QInputMethodEvent*>(e);
            QObject* window = watched;
            if (auto* w = qobject_cast<QWidget*>(watched))
                window = w->window();
            if (!ime->preeditString().isEmpty())
                pcDoIMEStartEndNotify(window, true);
            else if (!ime->commitString().isEmpty() || ime->preeditString().isEmpty())
                pcDoIMEStartEndNotify(window, false);
        }
        return false;
    }
};

void ensureWatcher()
{
    // Without an application object nothing is installed, but the listener is still stored; a
    // later add tries again.
    static ImeWatcher* watcher = nullptr;
    if (watcher || !QCoreApplication::instance())
        return;
    watcher = new ImeWatcher;
    watcher->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(watcher);
}

} // namespace

void pcAddIMEStartEndNotify(QObject* object, int tag, TIMEStartEndNotifyEvent event)
{
    ensureWatcher();
    for (const Listener& l : listeners()) {
        if (l.object == object && l.tag == tag)
            return;
    }
    listeners().push_back(Listener{object, tag, std::move(event)});
}

void pcRemoveIMEStartEndNotify(QObject* object, int tag)
{
    auto& list = listeners();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->object == object && it->tag == tag) {
            list.erase(it);
            return;
        }
    }
}

void pcDoIMEStartEndNotify(QObject* window, bool start)
{
    // The count is read at every step, so a listener added meanwhile is called too.
    for (size_t i = 0; i < listeners().size(); ++i) {
        // Copied, since a listener that adds another may make the vector reallocate while this one
        // is still running.
        const TIMEStartEndNotifyEvent event = listeners()[i].event;
        if (event)
            event(window, start);
    }
}

int fnIMEStartEndNotifyCount()
{
    return static_cast<int>(listeners().size());
}
