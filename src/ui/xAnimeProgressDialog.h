#pragma once
// A small waiting window for long work on the main thread: a title, a short
// animation, one line of information and, optionally, a "キャンセル" button.
//
// Two ways of use:
// - modeless: Execute(form), do the work, update InfoLabel and poll Cancel, then
//   Hide(). With a parent window the parent is disabled meanwhile.
// - modal: set OnShow; Execute runs it inside a modal run of the window and
//   returns when it has finished, rethrowing what OnShow threw.
//
// While the window exists, user input (keys, mouse, wheel, touch, a close from
// the title bar) reaches only the progress window and the windows opened after
// it (message boxes, prompts): whatever processes events meanwhile (the caller's
// own loop, the end of Execute) never delivers a click or a key to a window that
// was there before.
// The component itself processes events only without user input.
//
// The animations are drawn by the component (the standard kinds) or played from
// a file that QMovie reads (AviFile); a missing or unreadable file is dropped.

#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

class QMovie;
class QTimer;

enum TxLabelPosition : std::uint8_t { xlpRight, xlpBottom };
// The standard animations, in the platform's order.
enum TCommonAVI : std::uint8_t {
    aviNone, aviFindFolder, aviFindFile, aviFindComputer, aviCopyFiles, aviCopyFile, aviRecycleFile,
    aviEmptyRecycle, aviDeleteFile
};

// Places of the parts in the client area (380 x 100).
struct TAnimeProgressLayout {
    QRect Animation;
    QRect Label;
    QRect Button;   // empty without the cancel button
};
TAnimeProgressLayout fnAnimeProgressLayout(TxLabelPosition position, bool cancelButton, int clientHeight,
                                           int labelHeight);
// Where a shown window goes over its parent: centred on the parent's rectangle
// (halves toward zero). False when the parent rectangle is empty: centre it on
// the screen instead.
bool fnAnimeProgressOverParent(const QRect& parent, const QSize& window, QPoint& topLeft);
// The width of the progress window for a caption: its title (with the
// program's name the window system adds) is not cut.
int fnAnimeProgressWidth(const QString& caption);
// Waits ms milliseconds on the monotonic clock without processing events.
void pcAnimeProgressWait(int ms);
// Waits (at most about kAnimeProgressExposeWaitMs) until the window system
// shows a window just shown, then paints it at once. The work that follows
// often keeps the interface thread busy: without this a window manager that
// maps the window a moment after show() leaves an empty frame on the screen
// until the work ends. User input is not processed meanwhile.
void pcPaintWhenShown(QWidget* window);
constexpr int kAnimeProgressExposeWaitMs = 800;

// The private message that starts the work of a modal run.
constexpr int kAnimeProgressStartEvent = 0xB053;

// The animation of the window.
class TxAnimate : public QWidget {
    Q_OBJECT
public:
    explicit TxAnimate(QWidget* parent = nullptr);
    ~TxAnimate() override;

    TCommonAVI CommonAVI() const { return m_common; }
    void setCommonAVI(TCommonAVI kind);
    // Plays a file QMovie reads; false (and no file) when there is none.
    bool setFileName(const QString& file);
    QString FileName() const { return m_file; }
    // Whether there is anything to play.
    bool HasAnimation() const { return m_common != aviNone || m_movie != nullptr; }
    bool Active() const { return m_active; }
    void setActive(bool on);
    // The frame drawn now (advances with the time while active).
    int Frame() const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    TCommonAVI m_common = aviNone;
    QString m_file;
    std::unique_ptr<QMovie> m_movie;
    QTimer* m_timer;
    QElapsedTimer m_clock;
    bool m_active = false;
    int m_stoppedFrame = 0;
};

// The window: an empty form built in code.
class TxProgressForm : public QDialog {
    Q_OBJECT
public:
    explicit TxProgressForm(QWidget* parent = nullptr);
    // Runs the work of a modal run when the start message arrives.
    std::function<void()> OnStart;

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
};

class TxAnimeProgressDialog : public QObject {
    Q_OBJECT
public:
    explicit TxAnimeProgressDialog(QObject* owner = nullptr);
    ~TxAnimeProgressDialog() override;

    // Builds and shows the window; sender is the form that uses the component
    // (its parent window when it has a name).
    void Execute(QObject* sender);
    // Ends a modeless run.
    void Hide();
    void AnimationActive(bool value);
    void CancelClear();

    WId Handle() const { return m_handle; }
    WId ParentHandle() const { return m_parentHandle; }
    void SetParentHandle(WId value) { m_parentHandle = value; }
    // Without a parent window: a window to show the progress window over
    // (centred on it, kept above it) without disabling it.
    void SetPlaceOver(QWidget* window) { m_placeOver = window; }
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& value);
    QString InfoLabel() const { return m_infoLabel; }
    void SetInfoLabel(const QString& value);
    TxLabelPosition LabelPosition() const { return m_labelPosition; }
    void SetLabelPosition(TxLabelPosition value);
    TCommonAVI CommonAVI() const { return m_commonAvi; }
    void SetCommonAVI(TCommonAVI value);
    QString AviFile() const { return m_aviFile; }
    void SetAviFile(const QString& value);
    bool AnimeActive() const;
    void SetAnimeActive(bool value) { AnimationActive(value); }
    bool CancelBtnShow() const { return m_cancelBtnShow; }
    void SetCancelBtnShow(bool value) { m_cancelBtnShow = value; }
    bool Cancel() const { return m_cancel; }
    bool Showing() const { return m_showing; }

    // Work to run modally inside the window (the window is the sender).
    std::function<void(QObject* sender)> OnShow;
    // Called when the window closes (the component is the sender).
    std::function<void(QObject* sender)> OnClose;

    // The window while it exists (tests, callers' finer settings).
    TxProgressForm* Form() const { return m_form; }
    QLabel* Label() const { return m_label; }
    TxAnimate* Animation() const { return m_animation; }
    QPushButton* CancelButton() const { return m_button; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Layout();
    void freeForm();
    void enableParent();
    QWidget* parentWindow() const;
    int labelHeight() const;
    bool windowTakesInput(const QWidget* window) const;

    WId m_handle = 0;
    WId m_parentHandle = 0;
    QPointer<QWidget> m_parentForm;
    QPointer<TxProgressForm> m_form;
    QPointer<QLabel> m_label;
    QPointer<TxAnimate> m_animation;
    QPointer<QPushButton> m_button;
    QPointer<QWidget> m_disabledParent;
    QPointer<QWidget> m_placeOver;
    QString m_caption;
    QString m_infoLabel;
    TxLabelPosition m_labelPosition = xlpRight;
    TCommonAVI m_commonAvi = aviNone;
    QString m_aviFile;
    bool m_showing = false;
    bool m_cancel = false;
    bool m_cancelBtnShow = true;
    bool m_filtering = false;
    std::exception_ptr m_exception;
    QList<QPointer<QWidget>> m_openedAbove;
};
