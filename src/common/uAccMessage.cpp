/*
 * Passes each message to the installed handler, or to a stderr fallback, and turns buttons into
 * modal results. The three fnMessageDlg forms fill a TMessageRequest and meet in showRequest,
 * which answers by itself once the end of the program has been requested. The handlers and the end
 * flag are shared by the process, while the default button override and the event pump count
 * belong to a thread.
 */
#include "common/uAccMessage.h"
#include "common/uAccEndRequest.h"
#include "common/uAccMessageDefault.h"
#include "common/uAccRecord.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMetaObject>

#include <atomic>
#include <cstdio>

Q_LOGGING_CATEGORY(lcMessages, "nv.messages")

namespace {

std::atomic<bool> gEndRequested{false};
// Depth of live TEventPumpScope objects on this thread; a count and not a flag, so that closing an
// inner scope leaves the outer one active.
thread_local int tEventPumps = 0;
// The request fnMessageDlgDefault is showing on this thread and its default
// button; a message shown meanwhile (nested) has its own, or none.
thread_local const TMessageRequest* tDefaultRequest = nullptr;
thread_local TMsgDlgBtn tDefaultButton = mbOK;

TMessageHandler& messageHandler()
{
    // A local static is built on first use, so a handler can be installed even while other files'
    // static objects are being initialised.
    static TMessageHandler handler;
    return handler;
}

TTerminateHandler& terminateHandler()
{
    static TTerminateHandler handler;
    return handler;
}

const char* typeName(TMsgDlgType t)
{
    switch (t) {
    case mtWarning: return "warning";
    case mtError: return "error";
    case mtInformation: return "information";
    case mtConfirmation: return "confirmation";
    case mtCustom: return "message";
    }
    return "message";
}

// Until the dialog layer installs its dialog, a message is written to stderr and
// answered with the default button, so that nothing waits for input.
int defaultMessage(const TMessageRequest& req)
{
    const QByteArray text = fnMessageTextToLines(req.Text).toLocal8Bit();
    std::fprintf(stderr, "[%s] %s\n", typeName(req.DlgType), text.constData());
    std::fflush(stderr);
    // Goes through the request and not only its button set, so a default named by
    // fnMessageDlgDefault counts here too.
    return fnRequestDefaultResult(req);
}

void defaultTerminate()
{
    // Without an application object there is no event loop to end, and the request does nothing.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // Queued, so the event loop ends after the current event as the callers expect.
    QMetaObject::invokeMethod(app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

} // namespace

int fnModalResultOf(TMsgDlgBtn button)
{
    switch (button) {
    case mbYes: return mrYes;
    case mbNo: return mrNo;
    case mbOK: return mrOk;
    case mbCancel: return mrCancel;
    case mbAbort: return mrAbort;
    case mbRetry: return mrRetry;
    case mbIgnore: return mrIgnore;
    case mbAll: return mrAll;
    case mbNoToAll: return mrNoToAll;
    case mbYesToAll: return mrYesToAll;
    case mbHelp: return mrNone;
    case mbClose: return mrClose;
    }
    return mrNone;
}

bool fnDefaultButton(TMsgDlgButtons buttons, TMsgDlgBtn& button)
{
    if (buttons.contains(mbOK)) {
        button = mbOK;
        return true;
    }
    if (buttons.contains(mbYes)) {
        button = mbYes;
        return true;
    }
    // Declaration order decides here: for {mbCancel, mbNo} the loop meets mbNo (1) before mbCancel
    // (3) and picks mbNo. An empty set leaves button untouched.
    for (int b = mbYes; b <= mbClose; ++b) {
        if (buttons.contains(static_cast<TMsgDlgBtn>(b))) {
            button = static_cast<TMsgDlgBtn>(b);
            return true;
        }
    }
    return false;
}

int fnDefaultModalResult(TMsgDlgButtons buttons)
{
    TMsgDlgBtn b;
    return fnDefaultButton(buttons, b) ? fnModalResultOf(b) : mrNone;
}

namespace {

int showRequest(const TMessageRequest& req)
{
    // After the end request no handler is called: the text goes to the log only, and the caller
    // gets the answer that declines where the set has one.
    if (gEndRequested.load()) {
        const int answer = fnEndRequestAnswer(req.Buttons);
        qCWarning(lcMessages).noquote() << "not shown after the end request, answered" << answer << ":"
                                        << fnMessageTextToLines(req.Text);
        return answer;
    }
    // A copy, so a handler that replaces itself while it runs stays alive.
    const TMessageHandler handler = messageHandler();
    return handler ? handler(req) : defaultMessage(req);
}

} // namespace

bool fnRequestDefaultButton(const TMessageRequest& req, TMsgDlgBtn& button)
{
    // The address is compared, not the content, so a handler must pass on the very request it was
    // given; a copy falls back to the set's own default.
    if (tDefaultRequest == &req && req.Buttons.contains(tDefaultButton)) {
        button = tDefaultButton;
        return true;
    }
    return fnDefaultButton(req.Buttons, button);
}

int fnRequestDefaultResult(const TMessageRequest& req)
{
    TMsgDlgBtn b;
    return fnRequestDefaultButton(req, b) ? fnModalResultOf(b) : mrNone;
}

int fnMessageDlgDefault(const QString& text, TMsgDlgType dlgType, TMsgDlgButtons buttons, TMsgDlgBtn defaultButton)
{
    TMessageRequest req;
    req.Text = text;
    req.DlgType = dlgType;
    req.Buttons = buttons;
    // Saves the outer message's default in its initialisers, before the two assignments below, and
    // puts it back on return or exception. It is declared after req, so the pointer is restored
    // before req is destroyed.
    struct Scope {
        const TMessageRequest* Request = tDefaultRequest;
        TMsgDlgBtn Button = tDefaultButton;
        ~Scope()
        {
            tDefaultRequest = Request;
            tDefaultButton = Button;
        }
    } const outer;
    tDefaultRequest = &req;
    tDefaultButton = defaultButton;
    return showRequest(req);
}

int fnMessageDlg(const QString& text, TMsgDlgType dlgType, TMsgDlgButtons buttons, int helpContext)
{
    TMessageRequest req;
    req.Text = text;
    req.DlgType = dlgType;
    req.Buttons = buttons;
    req.HelpContext = helpContext;
    return showRequest(req);
}

int fnMessageDlgTitled(const QString& text, const QString& title, TMsgDlgType dlgType, TMsgDlgButtons buttons)
{
    TMessageRequest req;
    req.Text = text;
    req.Title = title;
    req.DlgType = dlgType;
    req.Buttons = buttons;
    return showRequest(req);
}

void pcSetEndRequested(bool value)
{
    gEndRequested.store(value);
}

bool fnEndRequested()
{
    return gEndRequested.load();
}

bool fnProgramEnding()
{
    return DBErrorAbort || fnEndRequested();
}

int fnEndRequestAnswer(TMsgDlgButtons buttons)
{
    // The order matters: Yes/No/Cancel gives mrCancel (2), Yes/No gives mrNo (7), and a lone OK
    // falls through to its default, mrOk (1).
    if (buttons.contains(mbCancel))
        return mrCancel;
    if (buttons.contains(mbNo))
        return mrNo;
    if (buttons.contains(mbAbort))
        return mrAbort;
    return fnDefaultModalResult(buttons);
}

// The scope must end on the thread that began it, since the count is per thread.
TEventPumpScope::TEventPumpScope()
{
    ++tEventPumps;
}

TEventPumpScope::~TEventPumpScope()
{
    --tEventPumps;
}

bool fnEventPumpActive()
{
    return tEventPumps > 0;
}

TMessageHandler fnSetMessageHandler(TMessageHandler handler)
{
    TMessageHandler previous = std::move(messageHandler());
    // The moved-from handler has no defined content until this assignment.
    messageHandler() = std::move(handler);
    return previous;
}

void pcApplicationTerminate()
{
    // Copied for the same reason as in showRequest: the handler may replace itself while it runs.
    const TTerminateHandler handler = terminateHandler();
    if (handler)
        handler();
    else
        defaultTerminate();
}

TTerminateHandler fnSetTerminateHandler(TTerminateHandler handler)
{
    TTerminateHandler previous = std::move(terminateHandler());
    terminateHandler() = std::move(handler);
    return previous;
}

QString fnMessageTextToLines(const QString& text)
{
    QString s = text;
    // CR LF goes first; otherwise "a\r\nb" would become "a\n\nb", with an empty line added.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}
