#pragma once
// Long steps off the UI thread.
//
// fnRunWithProgress runs a piece of work on a worker thread while the UI thread
// shows the progress window (TxAnimeProgressDialog) and waits in a local event
// loop, so the window is painted and animated while the work runs. Input to the
// program's other windows is blocked (keys, clicks, closing them), but windows
// opened while the work runs (message boxes, password prompts) take input.
// Messages the work shows through fnMessageDlg are shown on the UI thread; other
// dialogs the work needs go through fnRunOnUiThread.
//
// The work must not touch widgets. A database attachment may be used from the
// worker as long as no other thread uses it meanwhile (the UI thread waits).
//
// Without a QApplication (headless tests, command-line tools) or when called off
// the UI thread (work that itself calls a step wrapped this way) the work simply
// runs on the calling thread.

#include <QString>

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

class QWidget;

// The window of a run.
struct TProgressOptions {
    QString Caption;  // the window's title
    QString Text;     // the line shown in the window; the caption when empty
    QString AviFile;  // an animation file; none when empty or unreadable
    bool CancelButton = false;  // the window shows a cancel button; the work polls fnProgressCancelled()
    // Set when the run ends (also when the work threw): whether the cancel
    // button was pressed while the window was up and the work did not take
    // it back. A press that met the end of the work counts, as does a click
    // already on its way to the window when the work ended.
    bool* CancelPressed = nullptr;
    // Called on the UI thread when the cancel button is pressed, and again
    // every quarter of a second while the work goes on after the press: for
    // work that waits on something it cannot poll meanwhile (a server that
    // gives no answer), what ends that wait, also once the wait begins only
    // after the press.
    std::function<void()> OnCancel = {};
};

namespace bgwork_detail {
// True when a run would use a worker thread: a QApplication exists and the
// caller is its thread.
bool fnCanRunInBackground();
// Runs job on a worker thread with the progress window shown; rethrows what
// job threw.
void pcRunJob(QWidget* parent, const TProgressOptions& options, const std::function<void()>& job);
} // namespace bgwork_detail

// Runs `work` on a worker thread while the UI thread shows a progress window
// and waits in a local event loop. Returns work's result; an exception thrown
// by `work` is rethrown on the UI thread.
template <class F>
auto fnRunWithProgress(QWidget* parent, const TProgressOptions& options, F&& work) -> std::invoke_result_t<F>
{
    using R = std::invoke_result_t<F>;
    static_assert(!std::is_reference_v<R>, "the work returns a value, not a reference");
    if (!bgwork_detail::fnCanRunInBackground())
        return std::forward<F>(work)();
    if constexpr (std::is_void_v<R>) {
        bgwork_detail::pcRunJob(parent, options, [&work] { work(); });
    } else {
        std::optional<R> result;
        bgwork_detail::pcRunJob(parent, options, [&work, &result] { result.emplace(work()); });
        return std::move(*result);
    }
}

// The same with only a caption (also the window's line).
template <class F>
auto fnRunWithProgress(QWidget* parent, const QString& caption, F&& work) -> std::invoke_result_t<F>
{
    TProgressOptions options;
    options.Caption = caption;
    return fnRunWithProgress(parent, options, std::forward<F>(work));
}

// From inside the work: runs `fn` on the UI thread and waits for it (message
// boxes, questions, prompts). Runs `fn` directly when already on the UI thread
// or without a QApplication. An exception thrown by fn is rethrown to the caller.
void fnRunOnUiThread(const std::function<void()>& fn);

// From inside the work: changes the line of the run's progress window
// (thread-safe; ignored when no window is shown).
void fnSetProgressText(const QString& text);

// From inside the work: starts or stops the animation of the run's progress
// window (thread-safe; ignored when no window is shown).
void fnSetProgressAnimation(bool active);

// From inside the work: true once the cancel button of the run's window was
// pressed (thread-safe; false without a window or without the button).
bool fnProgressCancelled();
// From inside the work: forgets a press of the cancel button (the work asked the
// user and goes on).
void fnProgressCancelClear();

// True while a run started from the UI thread has not ended (UI thread only).
bool fnBackgroundWorkRunning();
