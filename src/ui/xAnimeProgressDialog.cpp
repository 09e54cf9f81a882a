/*
 * Shows a small progress window with an animation, a text and an optional cancel button while work
 * runs on the GUI thread. Execute builds or reuses the window and then takes one of two paths:
 * with an OnShow handler it runs modally, calls the handler from a posted event and frees the
 * window afterwards; without one it shows the window and returns, and Hide ends it. While the
 * window exists, an application-wide event filter holds user input back from windows that were not
 * opened since. Because the work may block the event loop, changes are repainted directly and
 * animation frames are computed from elapsed time.
 */
#include "ui/xAnimeProgressDialog.h"

#include "common/uAccEndRequest.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// The positions in fnAnimeProgressLayout are made for this width. It is also the minimum: a long
// caption widens the window, and Layout then shifts the content.
constexpr int kClientWidth = 380;
constexpr int kClientHeight = 100;
constexpr int kFrames = 16;
// With 16 frames of 100 ms, one round of a drawn animation takes 1.6 seconds.
constexpr int kFrameMs = 100;

// Lists the event types that eventFilter holds back. Plain mouse moves are not among them and
// still reach other windows. Close is missing because only a close coming from the window system
// counts as input, which the filter tests itself.
bool isUserInput(QEvent::Type t)
{
    switch (t) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}

void centreOnScreen(QWidget* w)
{
    QScreen* s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    // The available geometry leaves out task bars and may not start at 0,0 on a second screen,
    // hence the added a.x() and a.y(). On an area of 1920 x 1040 at the origin, a 380 x 100 window
    // lands at 770,470.
    const QRect a = s->availableGeometry();
    const QSize f = w->frameGeometry().size();
    w->move(a.x() + (a.width() - f.width()) / 2, a.y() + (a.height() - f.height()) / 2);
}

// Drawing of the standard animations, one frame of kFrames.
void drawFolder(QPainter& p, const QRectF& r, const QColor& c)
{
    QPainterPath path;
    path.moveTo(r.left(), r.top() + 2);
    path.lineTo(r.left() + r.width() * 0.4, r.top() + 2);
    path.lineTo(r.left() + r.width() * 0.5, r.top());
    path.lineTo(r.right(), r.top());
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(QPen(c.darker(160), 1));
    p.setBrush(c);
    p.drawPath(path);
}

void drawPaper(QPainter& p, const QRectF& r)
{
    p.setPen(QPen(QColor(0x60, 0x60, 0x60), 1));
    p.setBrush(Qt::white);
    p.drawRect(r);
    p.setPen(QPen(QColor(0x90, 0x90, 0xC0), 1));
    // Text lines start 3 units below the top edge and stop before the last unit. A sheet 10 units
    // high gets three of them, at 3, 5.5 and 8.
    for (qreal y = r.top() + 3; y < r.bottom() - 1; y += 2.5)
        p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
}

void drawAnimation(QPainter& p, TCommonAVI kind, int frame, const QSize& size)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    // All shapes below use a grid of 32 x 32 units, and this scaling fits the grid to the widget.
    // At the layout's 32 x 32 pixels one unit is one pixel.
    p.scale(size.width() / 32.0, size.height() / 32.0);
    const QColor folder(0xF0, 0xC8, 0x50);
    // t runs from 0 to 15/16 and never reaches 1, so frame 0 follows the last frame without
    // showing the same picture twice.
    const double t = static_cast<double>(frame) / kFrames;
    switch (kind) {
    case aviFindFolder:
    case aviFindFile:
    case aviFindComputer: {
        if (kind == aviFindFolder)
            drawFolder(p, QRectF(4, 10, 20, 16), folder);
        else if (kind == aviFindFile)
            drawPaper(p, QRectF(6, 6, 15, 20));
        else {
            p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
            p.setBrush(QColor(0x50, 0x80, 0xC0));
            p.drawRect(QRectF(4, 6, 20, 14));
            p.setBrush(QColor(0xA0, 0xA0, 0xA0));
            p.drawRect(QRectF(10, 21, 8, 3));
        }
        // A magnifying glass going round.
        const double a = t * 2 * 3.14159265358979;
        // The lens centre moves on an ellipse around 16,14. At frame 4, t is 0.25 and the centre
        // is at 16,19, the lowest point of the round.
        const QPointF c(16 + 6 * std::cos(a), 14 + 5 * std::sin(a));
        p.setPen(QPen(QColor(0x30, 0x30, 0x30), 2));
        p.setBrush(QColor(0xC8, 0xE8, 0xFF, 0xB0));
        p.drawEllipse(c, 5, 5);
        p.drawLine(c + QPointF(3.5, 3.5), c + QPointF(8, 8));
        break;
    }
    case aviCopyFiles:
    case aviCopyFile: {
        drawFolder(p, QRectF(1, 16, 11, 10), folder);
        drawFolder(p, QRectF(20, 16, 11, 10), folder);
        // A sheet flying from the left folder to the right one along an arc.
        const double x = 3 + 18 * t;
        // The sine is 0 at the start and 1 halfway, which lifts the sheet by 10 units: frame 0
        // puts it at 3,14 and frame 8 at 12,4.
        const double y = 14 - 10 * std::sin(t * 3.14159265358979);
        drawPaper(p, QRectF(x, y, 8, 10));
        break;
    }
    case aviRecycleFile:
    case aviEmptyRecycle:
    case aviDeleteFile: {
        // A sheet falling into a bin.
        const double y = 2 + 14 * t;
        drawPaper(p, QRectF(12, y, 8, 10));
        // The bin is painted after the sheet and so covers its lower part, which makes the sheet
        // seem to drop inside. In frame 15 the sheet starts at 15.125 and the bin at 16, so only a
        // thin edge still shows.
        p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
        p.setBrush(kind == aviRecycleFile ? QColor(0x70, 0xB0, 0x70) : QColor(0xB0, 0xB0, 0xB0));
        QPolygonF bin;
        bin << QPointF(8, 16) << QPointF(24, 16) << QPointF(22, 30) << QPointF(10, 30);
        p.drawPolygon(bin);
        break;
    }
    case aviNone:
        break;
    }
}

} // namespace

namespace {

// Returns nullptr when the only candidate is the progress window itself or is hidden; keepAbove
// then leaves the window without a transient parent.
QWidget* startingWindow(QWidget* placeOver, QObject* sender, const QWidget* form)
{
    // The window the caller named, else the sender's own window (a form
    // without a name is no parent form but still started the run), else the
    // window the user is in now (a modal dialog first).
    QWidget* w = placeOver ? placeOver->window() : nullptr;
    if (!w) {
        if (auto* s = qobject_cast<QWidget*>(sender))
            w = s->window();
    }
    // A window found above but not visible is given up here, even one the caller named, because a
    // hidden window is no use as the one to stay above.
    if (!w || !w->isVisible())
        w = QApplication::activeModalWidget();
    if (!w)
        w = QApplication::activeWindow();
    if (!w || w == form || !w->isVisible())
        return nullptr;
    return w;
}

void keepAbove(QWidget* form, QWidget* window)
{
    // The transient parent keeps the progress window above the window that
    // started it (a modal dialog included) without making it stay on top of
    // every window: a message box opened later still comes above it.
    if (!form || !window)
        return;
    // winId is called for its side effect: it creates the native window, and windowHandle may
    // return null before that.
    form->winId();
    window->winId();
    if (form->windowHandle() && window->windowHandle())
        form->windowHandle()->setTransientParent(window->windowHandle());
}

} // namespace

// With a button the rows have fixed tops: animation at 16, button at 67. Without one, the content
// is centred around half the client height: for 100, half is 50, the animation starts at 30 and
// the label at 42 beside it, or at 70 with xlpBottom. l.Button is then left as constructed.
TAnimeProgressLayout fnAnimeProgressLayout(TxLabelPosition position, bool cancelButton, int clientHeight,
                                           int labelHeight)
{
    TAnimeProgressLayout l;
    l.Animation = QRect(20, 16, 32, 32);
    l.Label = position == xlpBottom ? QRect(20, 52, 300, labelHeight) : QRect(60, 24, 300, labelHeight);
    if (cancelButton) {
        l.Button = QRect(152, 67, 76, 23);
    } else {
        const int half = clientHeight / 2;
        l.Animation.moveTop(half - 20);
        l.Label.moveTop(position == xlpBottom ? half + 20 : half - 8);
    }
    return l;
}

// A parent of 800 x 600 at 100,100 and a window of 380 x 100 give 310,350. A parent smaller than
// the window gives a negative offset, so the window sticks out evenly on both sides. On false,
// topLeft is not changed.
bool fnAnimeProgressOverParent(const QRect& parent, const QSize& window, QPoint& topLeft)
{
    if (parent.width() <= 0 && parent.height() <= 0)
        return false;
    topLeft = QPoint(parent.x() + (parent.width() - window.width()) / 2,
                     parent.y() + (parent.height() - window.height()) / 2);
    return true;
}

// A window that was just shown cannot be painted until the window system exposes it. This waits
// for that, but no longer than kAnimeProgressExposeWaitMs, so the picture is there before the
// caller blocks the thread. User input stays queued meanwhile.
void pcPaintWhenShown(QWidget* window)
{
    if (!window || !window->isVisible())
        return;
    const TEventPumpScope pump;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnimeProgressExposeWaitMs);
    auto exposed = [window] {
        const QWindow* handle = window->windowHandle();
        return handle && handle->isExposed();
    };
    // Visibility is tested again on each pass because the events processed inside the loop can
    // hide the window.
    while (window->isVisible() && !exposed() && std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
        if (!exposed())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (window->isVisible() && exposed()) {
        // repaint draws immediately, whereas update would only queue a paint event that busy work
        // might never let through.
        window->repaint();
        // Hands the painted picture to the window system now.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

// Blocks the thread without processing events. Zero or a negative number returns at once.
void pcAnimeProgressWait(int ms)
{
    // The monotonic clock: a change of the wall clock cannot stretch the wait.
    const auto target = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < target)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// ---------------------------------------------------------------------------

TxAnimate::TxAnimate(QWidget* parent) : QWidget(parent), m_timer(new QTimer(this))
{
    m_timer->setInterval(kFrameMs);
    // The timer only asks for a repaint. Which frame is drawn comes from the clock in Frame, so
    // late or lost ticks make the animation jerky but not slower.
    connect(m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

TxAnimate::~TxAnimate() = default;

void TxAnimate::setCommonAVI(TCommonAVI kind)
{
    // Visible only while no movie file is loaded, since paintEvent prefers the movie.
    m_common = kind;
    update();
}

// The old movie is dropped in any case. For an empty name, a path that is no file, or a file
// QMovie cannot read, the result is false and the drawn animation of the common kind takes over. A
// running animation keeps running across the change.
bool TxAnimate::setFileName(const QString& file)
{
    const bool wasActive = m_active;
    // Stopping comes before the reset, so that setActive still pauses the old movie; the restart
    // below goes through setActive as well, which starts the new one.
    setActive(false);
    m_movie.reset();
    m_file.clear();
    if (!file.isEmpty() && QFileInfo(file).isFile()) {
        auto movie = std::make_unique<QMovie>(file);
        if (movie->isValid()) {
            m_movie = std::move(movie);
            m_file = file;
            connect(m_movie.get(), &QMovie::frameChanged, this, qOverload<>(&QWidget::update));
        }
    }
    if (wasActive)
        setActive(true);
    update();
    return !m_file.isEmpty();
}

void TxAnimate::setActive(bool on)
{
    if (on == m_active)
        return;
    // The frame must be taken while m_active is still true, because Frame returns the old stopped
    // value afterwards. Started at 0 and stopped after 550 ms, it keeps 5, and the next start goes
    // on from there.
    if (!on)
        m_stoppedFrame = Frame();
    m_active = on;
    // A movie is paused rather than stopped, so QMovie::start resumes it at the same frame instead
    // of the first one.
    if (m_movie) {
        if (on)
            m_movie->start();
        else
            m_movie->setPaused(true);
    }
    if (on) {
        m_clock.start();
        m_timer->start();
    } else {
        m_timer->stop();
    }
    update();
}

int TxAnimate::Frame() const
{
    // max keeps a negative frame number, as before the first frame, away from callers.
    if (m_movie)
        return std::max(0, m_movie->currentFrameNumber());
    // While stopped, the clock is not read. While running, elapsed time is added to the stopped
    // frame: stopped at 14 and running for 350 ms gives 14 + 3 = 17, which wraps to frame 1.
    if (!m_active)
        return m_stoppedFrame;
    // The frame follows the time, so every repaint shows the right one even
    // while no timer event could be delivered.
    return static_cast<int>((m_stoppedFrame + m_clock.elapsed() / kFrameMs) % kFrames);
}

void TxAnimate::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_movie) {
        const QPixmap pix = m_movie->currentPixmap();
        // With a movie loaded but no picture ready, nothing is drawn; the drawn animation does not
        // step in.
        if (!pix.isNull()) {
            // Scaled to fit with its proportions kept: a 64 x 32 picture in a 32 x 32 widget
            // becomes 32 x 16 and is placed 8 pixels down.
            const QSize s = pix.size().scaled(size(), Qt::KeepAspectRatio);
            // Centred playback.
            p.drawPixmap(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s), pix);
        }
        return;
    }
    drawAnimation(p, m_common, Frame(), size());
}

// ---------------------------------------------------------------------------

TxProgressForm::TxProgressForm(QWidget* parent) : QDialog(parent)
{
    // A dialog frame without border icons. Not kept above every window: a
    // message box or prompt opened while it is shown must come above it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

bool TxProgressForm::event(QEvent* e)
{
    // The start is posted, not called here, so showing is complete and the modal loop is running
    // before the work begins. In the modeless run OnStart is empty and nothing is posted.
    if (e->type() == QEvent::Show && OnStart)
        QCoreApplication::postEvent(this, new QEvent(static_cast<QEvent::Type>(kAnimeProgressStartEvent)));
    if (e->type() == static_cast<QEvent::Type>(kAnimeProgressStartEvent)) {
        // The work runs on this thread: the window is painted before it starts.
        if (OnStart)
            pcPaintWhenShown(this);
        // OnStart is taken out before it is called. A second start event then finds nothing to
        // run, and freeForm may clear OnStart during the work without destroying the function
        // being executed.
        if (auto start = std::exchange(OnStart, nullptr))
            start();
        return true;
    }
    return QDialog::event(e);
}

void TxProgressForm::keyPressEvent(QKeyEvent* e)
{
    // The window has no close box: Esc does not close it either.
    if (e->key() == Qt::Key_Escape) {
        // Accepting the key also keeps it from travelling on; QDialog would answer Esc by
        // rejecting the dialog.
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TxProgressForm::closeEvent(QCloseEvent* e)
{
    // Only the component ends the window (no close box).
    if (e->spontaneous()) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

// ---------------------------------------------------------------------------

TxAnimeProgressDialog::TxAnimeProgressDialog(QObject* owner) : QObject(owner) {}

TxAnimeProgressDialog::~TxAnimeProgressDialog()
{
    // Without these two calls the disabled parent would stay disabled, and the form, created
    // without a parent widget, would never be freed.
    enableParent();
    freeForm();
}

QWidget* TxAnimeProgressDialog::parentWindow() const
{
    if (m_parentHandle == 0)
        return nullptr;
    // The created attribute is tested first because winId would otherwise create a native window
    // just for the comparison.
    if (m_parentForm && m_parentForm->testAttribute(Qt::WA_WState_Created) && m_parentForm->winId() == m_parentHandle)
        return m_parentForm;
    // Finds a window known only by its handle. A handle that belongs to no top-level widget of
    // this program gives nullptr, and Execute then clears it.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != m_form && w->testAttribute(Qt::WA_WState_Created) && w->winId() == m_parentHandle)
            return w;
    }
    return nullptr;
}

int TxAnimeProgressDialog::labelHeight() const
{
    if (!m_form)
        return 0;
    const QFontMetrics fm(m_form->font());
    // The height of "Wq", or of a Japanese line when the font falls back to a taller one.
    return std::max(fm.boundingRect(QStringLiteral("Wq")).height(), fm.boundingRect(QStringLiteral("Wq漢字")).height());
}

// With OnShow set, this returns only after the handler has finished and the window is gone, and an
// exception from the handler leaves through here. Without OnShow, it returns with the window
// showing and, if there is a parent window, that one disabled until Hide or the destructor.
void TxAnimeProgressDialog::Execute(QObject* sender)
{
    // 1-2: the parent window.
    m_parentForm = nullptr;
    // Only a sender with an object name replaces the parent handle; otherwise a handle already set
    // stays in use.
    if (auto* w = qobject_cast<QWidget*>(sender); w && !sender->objectName().isEmpty())
        m_parentForm = w->window();
    if (m_parentForm)
        m_parentHandle = m_parentForm->winId();
    QWidget* parent = parentWindow();
    if (!parent)
        m_parentHandle = 0;

    // 3-5: the window.
    if (!m_form) {
        m_form = new TxProgressForm;
        m_form->setObjectName(QStringLiteral("xProgressForm"));
        m_form->setAttribute(Qt::WA_DeleteOnClose, false);
        // In the modal run, done(1) emits finished, so OnClose is called before exec returns.
        connect(m_form, &QDialog::finished, this, [this] {
            if (OnClose)
                OnClose(this);
        });
        m_handle = m_form->winId();
        QCoreApplication::instance()->installEventFilter(this);
    }
    if (parent) {
        // Font and fixed size must be set before Layout, which measures the label with the form's
        // font and shifts the content by the form's width.
        if (m_form->windowHandle() && parent->windowHandle())
            m_form->windowHandle()->setTransientParent(parent->windowHandle());
        if (m_parentForm)
            m_form->setFont(m_parentForm->font());
    }
    m_form->setWindowTitle(m_caption);
    m_form->setFixedSize(fnAnimeProgressWidth(m_caption), kClientHeight);

    // 7-9: animation, label and cancel button.
    if (!m_animation) {
        m_animation = new TxAnimate(m_form);
        m_animation->setObjectName(QStringLiteral("Animate"));
    }
    m_animation->setCommonAVI(m_commonAvi);
    // A file that cannot be loaded is forgotten, so AnimationActive then decides by the common
    // animation alone.
    if (!m_aviFile.isEmpty() && !m_animation->setFileName(m_aviFile))
        m_aviFile.clear();
    if (!m_label) {
        m_label = new QLabel(m_form);
        m_label->setObjectName(QStringLiteral("InfoLabel"));
    }
    m_label->setText(m_infoLabel);
    // Each run starts uncancelled, even when the window of an earlier run is reused.
    m_cancel = false;
    if (m_cancelBtnShow && !m_button) {
        m_button = new QPushButton(QStringLiteral("キャンセル"), m_form);
        m_button->setObjectName(QStringLiteral("CancelButton"));
        // Inside a QDialog a button is auto-default, and Enter would then press it and cancel the
        // work.
        m_button->setAutoDefault(false);
        // The click only sets the flag and interrupts nothing; the work has to look at it.
        connect(m_button, &QPushButton::clicked, this, [this] { m_cancel = true; });
    } else if (!m_cancelBtnShow && m_button) {
        // Deleting the button empties the guarded pointer, and Layout then picks the arrangement
        // without a button.
        delete m_button.data();
    }
    Layout();

    // 11: running.
    m_showing = true;
    AnimationActive(true);

    // The destructor runs however Execute is left, by return or by exception. In the modal run it
    // frees the window first, so the events processed next include its disappearance. Both runs
    // then pause for 50 ms.
    struct End {
        TxAnimeProgressDialog* self;
        bool modal;
        ~End()
        {
            if (modal)
                self->freeForm();
            // Paints and timers only: no user input is delivered from here.
            const TEventPumpScope pump;
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            pcAnimeProgressWait(50);
        }
    };
    if (OnShow) {
        End end{this, true};
        m_exception = nullptr;
        // A local copy, because Hide called inside OnShow clears m_form while the lambda and exec
        // still need the form; freeForm deletes it only later.
        TxProgressForm* form = m_form;
        if (!parent)
            keepAbove(m_form, startingWindow(m_placeOver, sender, m_form));
        form->OnStart = [this, form] {
            // An exception must not pass through Qt's event loop, so it is stored here and thrown
            // again once exec has returned. done(1) follows in both cases; without it exec would
            // go on waiting.
            try {
                OnShow(form);
            } catch (...) {
                m_exception = std::current_exception();
            }
            form->done(1);
        };
        centreOnScreen(form);
        form->exec();
        // The exchange empties m_exception before throwing, and End frees the window while the
        // exception leaves.
        if (m_exception)
            std::rethrow_exception(std::exchange(m_exception, nullptr));
        return;
    }
    End end{this, false};
    if (parent) {
        QPoint at;
        if (m_form->isVisible() && fnAnimeProgressOverParent(parent->frameGeometry(), m_form->frameGeometry().size(), at))
            m_form->move(at);
        else
            centreOnScreen(m_form);
        // A parent that is already disabled is not recorded, so enableParent will not enable a
        // window that other code had switched off.
        if (parent->isEnabled()) {
            parent->setEnabled(false);
            m_disabledParent = parent;
        }
        m_form->show();
        // The caller goes on with its work right after this, perhaps without an event loop, so the
        // window has to be painted now.
        pcPaintWhenShown(m_form);
    } else {
        QWidget* over = m_placeOver ? m_placeOver->window() : nullptr;
        keepAbove(m_form, startingWindow(m_placeOver, sender, m_form));
        QPoint at;
        // Only a window named by the caller decides the place; one found by startingWindow affects
        // just the stacking. A progress window already on screen is not moved.
        if (over && over->isVisible()) {
            // Placed before it is shown, so the window system keeps the place.
            if (!m_form->isVisible()
                && fnAnimeProgressOverParent(over->frameGeometry(), m_form->frameGeometry().size(), at))
                m_form->move(at);
        } else if (!m_form->isVisible()) {
            centreOnScreen(m_form);
        }
        m_form->show();
        pcPaintWhenShown(m_form);
    }
}

// Can be called at any time: it works out all places again from the current width, font, label
// position and button, and does nothing without a form.
void TxAnimeProgressDialog::Layout()
{
    if (!m_form)
        return;
    TAnimeProgressLayout l = fnAnimeProgressLayout(m_labelPosition, m_button != nullptr, kClientHeight, labelHeight());
    // A window widened for a long caption keeps its content in the middle.
    const int dx = std::max(0, (m_form->width() - kClientWidth) / 2);
    // For a form 500 wide dx is (500 - 380) / 2 = 60, so the animation moves from x 20 to x 80.
    l.Animation.translate(dx, 0);
    l.Label.translate(dx, 0);
    l.Button.translate(dx, 0);
    if (m_animation)
        m_animation->setGeometry(l.Animation);
    if (m_label)
        m_label->setGeometry(l.Label);
    if (m_button)
        m_button->setGeometry(l.Button);
    if (m_form->isVisible())
        m_form->repaint();
}

// Ends a modeless run. A repeated call finds no parent to enable and no form to free. Caption,
// text and animation settings are kept for the next Execute.
void TxAnimeProgressDialog::Hide()
{
    enableParent();
    m_showing = false;
    freeForm();
}

void TxAnimeProgressDialog::enableParent()
{
    // Only what this component disabled is enabled again.
    if (m_disabledParent)
        m_disabledParent->setEnabled(true);
    m_disabledParent = nullptr;
}

void TxAnimeProgressDialog::freeForm()
{
    // The application object may already be gone when this runs from the destructor.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    m_openedAbove.clear();
    if (TxProgressForm* f = m_form.data()) {
        // The member is cleared before hide, so code called while the window disappears already
        // finds no form.
        m_form = nullptr;
        // A start event may still be queued; with OnStart empty it runs no work.
        f->OnStart = nullptr;
        f->hide();
        // Freed once the current event is over: Hide may be called from a handler of the window.
        f->deleteLater();
    }
    // The three widgets are children of the form and are deleted with it; only the pointers are
    // dropped, and the next Execute creates new ones.
    m_label = nullptr;
    m_animation = nullptr;
    m_button = nullptr;
    m_handle = 0;
}

void TxAnimeProgressDialog::AnimationActive(bool value)
{
    if (!m_form || !m_animation)
        return;
    // With neither a common animation nor a file there is nothing to play, and the animation's
    // state is left alone.
    if (m_commonAvi != aviNone || !m_aviFile.isEmpty())
        m_animation->setActive(value);
    if (m_form->isVisible())
        m_form->repaint();
}

bool TxAnimeProgressDialog::AnimeActive() const
{
    return m_form && m_animation && m_animation->Active();
}

// Lets the same run go on after a cancel click: the flag is cleared and an animation that was
// stopped continues from its last frame.
void TxAnimeProgressDialog::CancelClear()
{
    m_cancel = false;
    AnimationActive(true);
}

void TxAnimeProgressDialog::SetCaption(const QString& value)
{
    m_caption = value;
    if (m_form) {
        m_form->setWindowTitle(value);
        // The width follows the caption, so Layout has to run afterwards to centre the content
        // again.
        m_form->setFixedSize(fnAnimeProgressWidth(value), kClientHeight);
        Layout();
    }
}

int fnAnimeProgressWidth(const QString& caption)
{
    // The title bar shows the caption and the program's name after it; the
    // window is wide enough for both beside the frame's buttons.
    QString title = caption;
    const QString program = QGuiApplication::applicationDisplayName();
    // A caption equal to the program's name is measured only once.
    if (!program.isEmpty() && program != caption)
        title += QStringLiteral(" \u2014 ") + program;
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    // The extra 140 pixels are for the frame and its buttons. A title of 300 pixels gives a width
    // of 440, while one of 200 would need 340 and gets the minimum of 380.
    const int needed = QFontMetrics(font).horizontalAdvance(title) + 140;
    return std::max(kClientWidth, needed);
}

// Without a window the text is only kept for the next Execute. With one it is painted at once,
// since the work may not return to the event loop, and each call waits at least 1 ms: 1000 calls
// in a loop add a second or more.
void TxAnimeProgressDialog::SetInfoLabel(const QString& value)
{
    m_infoLabel = value;
    if (!m_form || !m_label)
        return;
    m_label->setText(value);
    if (m_form->isVisible())
        m_form->repaint();
    pcAnimeProgressWait(1);
}

void TxAnimeProgressDialog::SetLabelPosition(TxLabelPosition value)
{
    m_labelPosition = value;
    Layout();
}

void TxAnimeProgressDialog::SetCommonAVI(TCommonAVI value)
{
    m_commonAvi = value;
    if (m_animation)
        m_animation->setCommonAVI(value);
}

// Before the window exists the name is stored unchecked and Execute tries it. Afterwards a name
// that cannot be loaded is cleared at once, and the drawn animation shows instead.
void TxAnimeProgressDialog::SetAviFile(const QString& value)
{
    m_aviFile = value;
    if (m_animation && !m_animation->setFileName(value))
        m_aviFile.clear();
}

bool TxAnimeProgressDialog::windowTakesInput(const QWidget* window) const
{
    if (window == m_form)
        return true;
    // The entries are guarded pointers: a window destroyed meanwhile becomes null and matches no
    // living window.
    for (const QPointer<QWidget>& w : m_openedAbove) {
        if (w == window)
            return true;
    }
    return false;
}

// Sees the events of the whole application while the form exists. Returning true swallows the
// event, false lets it through. Windows already open before the progress window are not in
// m_openedAbove, so their input is blocked.
bool TxAnimeProgressDialog::eventFilter(QObject* watched, QEvent* e)
{
    if (!m_form)
        return false;
    if (e->type() == QEvent::Show) {
        // A window opened while the progress window is shown (a message box,
        // a prompt, a popup of those) is above it and takes input.
        if (auto* w = qobject_cast<QWidget*>(watched); w && w->isWindow() && w != m_form && !windowTakesInput(w))
            m_openedAbove.append(w);
        return false;
    }
    // A close asked for by the user (the title-bar button) counts as input.
    const bool input = isUserInput(e->type()) || (e->type() == QEvent::Close && e->spontaneous());
    if (!input)
        return false;
    bool blocked = false;
    // Input can arrive at the native window as well as at the widget, so both kinds of receiver
    // are checked. Any other object is let through.
    if (auto* w = qobject_cast<QWidget*>(watched)) {
        blocked = !windowTakesInput(w->window());
    } else if (auto* win = qobject_cast<QWindow*>(watched)) {
        blocked = true;
        if (win == m_form->windowHandle())
            blocked = false;
        for (const QPointer<QWidget>& w : m_openedAbove) {
            if (w && w->windowHandle() == win)
                blocked = false;
        }
    }
    // A close event is accepted by default, so swallowing it alone would still let the window
    // close; it has to be ignored explicitly.
    if (blocked && e->type() == QEvent::Close)
        e->ignore();
    return blocked;
}
