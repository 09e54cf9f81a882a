/*
 * The constructor hooks this object into the application and the destructor unhooks it, with
 * FInstalled recording whether there is anything to undo.
 */
#include "communication/TusinEscapeGuard.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QThread>

TTusinEscapeGuard::TTusinEscapeGuard()
{
    QCoreApplication* app = QCoreApplication::instance();
    // Qt requires a filter to live in the watched object's thread.
    if (app && QThread::currentThread() == app->thread()) {
        app->installEventFilter(this);
        FInstalled = true;
    }
}

TTusinEscapeGuard::~TTusinEscapeGuard()
{
    if (FInstalled && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

bool TTusinEscapeGuard::eventFilter(QObject* watched, QEvent* event)
{
    // ShortcutOverride precedes KeyPress, so both must be stopped.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease
        || event->type() == QEvent::ShortcutOverride) {
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            return true;
    }
    return QObject::eventFilter(watched, event);
}
