/*
 * Talks to the parent's window through plain Xlib calls on one connection, opened in the
 * constructor and closed in the destructor. FDisplay stays null for window id 0 or a failed open,
 * and the later calls then do nothing. PostEndState looks the window up again, since the parent
 * may have ended meanwhile.
 */
#include "wizard/WizardParentLink.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

Q_LOGGING_CATEGORY(lcParentLink, "nv.wizard.parent")

namespace {

// A failed request on a window that vanished must not end the process (the
// default handler of Xlib exits).
int ignoreXError(Display*, XErrorEvent* e)
{
    qCWarning(lcParentLink) << "X request failed, error code" << e->error_code;
    return 0;
}

bool windowExists(Display* d, Window w)
{
    XWindowAttributes attrs;
    return XGetWindowAttributes(d, w, &attrs) != 0;
}

} // namespace

TParentLink::TParentLink(uint32_t parentWindow) : FParent(parentWindow)
{
    if (FParent == 0)
        return;
    // Set process-wide before the first request, because windowExists on a vanished window raises
    // an X error besides returning 0.
    XSetErrorHandler(ignoreXError);
    FDisplay = XOpenDisplay(nullptr);
    if (!FDisplay)
        qCWarning(lcParentLink) << "no X display for the parent window" << FParent;
}

TParentLink::~TParentLink()
{
    if (FDisplay)
        XCloseDisplay(FDisplay);
}

bool TParentLink::Connected() const
{
    return FDisplay && windowExists(FDisplay, FParent);
}

void TParentLink::MakeModalOver(QWidget* form)
{
    if (!FDisplay || !form || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    QWidget* top = form->window();
    const Window own = static_cast<Window>(top->winId());
    XSetTransientForHint(FDisplay, own, FParent);
    const Atom state = XInternAtom(FDisplay, "_NET_WM_STATE", False);
    const Atom modal = XInternAtom(FDisplay, "_NET_WM_STATE_MODAL", False);
    // Appending keeps states already in the property; for format 32 Xlib reads longs, the size of
    // an Atom.
    XChangeProperty(FDisplay, own, state, XA_ATOM, 32, PropModeAppend,
                    reinterpret_cast<const unsigned char*>(&modal), 1);
    XFlush(FDisplay);
}

bool TParentLink::PostEndState(int32_t messageId, int32_t functionId, int32_t endState)
{
    if (!Connected())
        return false;
    XRaiseWindow(FDisplay, FParent);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = FParent;
    ev.xclient.message_type = XInternAtom(FDisplay, kParentMessageAtom, False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = messageId;
    ev.xclient.data.l[1] = functionId;
    ev.xclient.data.l[2] = endState;
    // With no event mask the event goes to the client that created the window, whatever it
    // selected.
    const Status sent = XSendEvent(FDisplay, FParent, False, NoEventMask, &ev);
    // Waits until the server has processed the requests, so the message is out before the process
    // ends.
    XSync(FDisplay, False);
    return sent != 0;
}
