#include "ui/xFocusReturn.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

bool canTakeKeyboard(const QWidget* w)
{
    return w && w->isWindow() && w->isVisible() && !w->isMinimized() && w->isEnabled()
        && !(w->windowFlags() & Qt::WindowDoesNotAcceptFocus) && w->windowType() != Qt::ToolTip
        && w->windowType() != Qt::Popup && w->windowType() != Qt::SplashScreen;
}

// The window that should have the keyboard after `closed` went away.
QWidget* windowBelow(const QWidget* closed, const QPointer<QWidget>& parent, QWindow* transientParent)
{
    if (QWidget* modal = QApplication::activeModalWidget(); canTakeKeyboard(modal) && modal != closed)
        return modal;
    if (canTakeKeyboard(parent))
        return parent;
    QWidget* only = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == closed || !canTakeKeyboard(w))
            continue;
        if (transientParent && w->windowHandle() == transientParent)
            return w;
        if (only)
            return nullptr;  // several candidates and no parent: leave it to the user
        only = w;
    }
    return only;
}

class TFocusReturn : public QObject {
public:
    explicit TFocusReturn(QObject* parent) : QObject(parent)
    {
        // The platform takes the keyboard from a closing window before the
        // window hears of its close: the last window that held it is kept.
        connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] {
            if (QWidget* active = QApplication::activeWindow())
                LastActive = active;
        });
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::Hide || !o->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(o);
        if (!w->isWindow())
            return false;
        // The nearest shown window up the closed one's parents.
        QPointer<QWidget> parent;
        for (QWidget* p = w->parentWidget(); p; p = p->window()->parentWidget()) {
            if (canTakeKeyboard(p->window())) {
                parent = p->window();
                break;
            }
        }
        QPointer<QWindow> transientParent = w->windowHandle() ? w->windowHandle()->transientParent() : nullptr;
        QPointer<QWidget> closed = w;
        // The window manager, where there is one, activates the window below
        // by itself; the watcher looks once that had its chance. Only when
        // the window that last held the keyboard is gone does it act: a user
        // who has gone to another program keeps the keyboard there.
        QTimer::singleShot(100, this, [this, closed, parent, transientParent] {
            if (QApplication::activeWindow() || (LastActive && LastActive->isVisible()))
                return;
            if (QWidget* below = windowBelow(closed, parent, transientParent))
                below->activateWindow();
        });
        return false;
    }

private:
    QPointer<QWidget> LastActive;
};

} // namespace

void pcReturnFocusAfterWindows()
{
    static QPointer<TFocusReturn> installed;
    if (installed || !qApp)
        return;
    installed = new TFocusReturn(qApp);
    qApp->installEventFilter(installed);
}
