#include "ui/xBackgroundWork.h"

#include "common/uAccMessage.h"
#include "ui/xAnimeProgressDialog.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <exception>
#include <memory>

Q_LOGGING_CATEGORY(lcBackgroundWork, "nv.ui.backgroundwork")

namespace {

// What the worker of a run and the UI thread share.
struct TRunState {
    QPointer<TxAnimeProgressDialog> Progress;  // touched on the UI thread only
    std::atomic<bool> Cancelled{false};        // the cancel button was pressed
};

// How often the cancel hook is called again after a press, in milliseconds.
constexpr int kCancelAgainMs = 250;

// The run the current worker thread belongs to.
thread_local std::shared_ptr<TRunState> tRun;
// The runs the UI thread is waiting for, innermost last.
int gRunning = 0;

bool onUiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// Keeps the work's messages on the UI thread for the time of a run.
class TMessageRelay {
public:
    TMessageRelay()
    {
        // The default handler only writes to stderr: it may run on any thread
        // and stays as it is.
        TMessageHandler previous = fnSetMessageHandler({});
        if (!previous)
            return;
        m_previous = previous;
        m_installed = true;
        fnSetMessageHandler([previous](const TMessageRequest& req) {
            int result = mrNone;
            fnRunOnUiThread([&] { result = previous(req); });
            return result;
        });
    }
    ~TMessageRelay()
    {
        if (m_installed)
            fnSetMessageHandler(m_previous);
    }
    TMessageRelay(const TMessageRelay&) = delete;
    TMessageRelay& operator=(const TMessageRelay&) = delete;

private:
    TMessageHandler m_previous;
    bool m_installed = false;
};

// The run's loop also ends before the worker does: a request to end the
// application (the lost-connection handler makes one, from the worker too)
// ends every event loop of the UI thread, and a loop started after it returns
// at once. The worker may still ask the UI thread for a message or a dialog
// then; its requests are served here until it has finished, so the UI thread
// never waits for a worker that waits for it.
void serveWhileRunning(QThread& worker)
{
    while (!worker.wait(QDeadlineTimer(10)))
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace

namespace bgwork_detail {

bool fnCanRunInBackground()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr && onUiThread();
}

void pcRunJob(QWidget* parent, const TProgressOptions& options, const std::function<void()>& job)
{
    auto state = std::make_shared<TRunState>();
    TxAnimeProgressDialog progress;
    progress.SetCaption(options.Caption);
    progress.SetInfoLabel(options.Text.isEmpty() ? options.Caption : options.Text);
    if (!options.AviFile.isEmpty())
        progress.SetAviFile(options.AviFile);
    progress.SetCancelBtnShow(options.CancelButton);
    // No parent handle: the window does not disable its parent (a dialog the
    // work opens with that parent would be disabled with it); its input filter
    // keeps the other windows still instead.
    progress.SetParentHandle(0);
    progress.SetPlaceOver(parent);
    progress.Execute(nullptr);
    if (progress.Form())
        progress.Form()->setCursor(Qt::WaitCursor);
    state->Progress = &progress;
    // After a press the cancel hook is called again while the work goes on:
    // what it ends may only come about after the press (a request sent to a
    // server goes unanswered a moment after it was sent).
    QTimer cancelAgain;
    cancelAgain.setInterval(kCancelAgainMs);
    if (options.OnCancel)
        QObject::connect(&cancelAgain, &QTimer::timeout, &cancelAgain, options.OnCancel);
    if (QPushButton* cancel = progress.CancelButton())
        QObject::connect(cancel, &QPushButton::clicked, cancel, [state, onCancel = options.OnCancel, &cancelAgain] {
            const bool first = !state->Cancelled.exchange(true);
            if (first && onCancel) {
                onCancel();
                cancelAgain.start();
            }
        });

    TMessageRelay relay;
    std::exception_ptr error;
    QEventLoop loop;
    std::unique_ptr<QThread> worker(QThread::create([state, &job, &error] {
        tRun = state;
        try {
            job();
        } catch (...) {
            error = std::current_exception();
        }
        tRun.reset();
    }));
    worker->setObjectName(QStringLiteral("nv-work"));
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    ++gRunning;
    worker->start();
    // Everything but the blocked input is processed: paints, timers, the work's
    // requests to the UI thread, dialogs it opens.
    loop.exec();
    serveWhileRunning(*worker);
    if (options.CancelButton) {
        // A click that reached the window as the work ended still lands on
        // its button before the window goes.
        QCoreApplication::processEvents();
    }
    cancelAgain.stop();
    --gRunning;
    state->Progress = nullptr;
    progress.Hide();
    if (options.CancelPressed)
        *options.CancelPressed = state->Cancelled;
    if (error)
        std::rethrow_exception(error);
}

} // namespace bgwork_detail

void fnRunOnUiThread(const std::function<void()>& fn)
{
    if (onUiThread()) {
        fn();
        return;
    }
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            try {
                fn();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error)
        std::rethrow_exception(error);
}

namespace {

// Posts a change of the progress window of the calling worker's run.
void postToProgress(std::function<void(TxAnimeProgressDialog&)> change)
{
    // On the UI thread (inside fnRunOnUiThread, or headless) there is no
    // worker run to address.
    if (onUiThread())
        return;
    std::shared_ptr<TRunState> state = tRun;
    if (!state)
        return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [state, change = std::move(change)] {
            if (state->Progress)
                change(*state->Progress);
        },
        Qt::QueuedConnection);
}

} // namespace

void fnSetProgressText(const QString& text)
{
    postToProgress([text](TxAnimeProgressDialog& p) { p.SetInfoLabel(text); });
}

void fnSetProgressAnimation(bool active)
{
    postToProgress([active](TxAnimeProgressDialog& p) { p.AnimationActive(active); });
}

bool fnProgressCancelled()
{
    const std::shared_ptr<TRunState> state = tRun;
    return state && state->Cancelled;
}

void fnProgressCancelClear()
{
    if (const std::shared_ptr<TRunState> state = tRun)
        state->Cancelled = false;
    postToProgress([](TxAnimeProgressDialog& p) { p.CancelClear(); });
}

bool fnBackgroundWorkRunning()
{
    return gRunning > 0;
}
