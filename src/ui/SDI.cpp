/*
 * Runs the common behaviour of the program's windows and dialogs: placement, font zoom, remembered
 * size, hints, keys and stored settings. The free functions at the top compute from their
 * arguments alone, and the TBSDI methods collect widget and SystemDef state, call them and apply
 * the results. Construction ends in FormCreate, which installs a filter on the whole application.
 * The first show runs InitKikanControls and FormShow, which record the control sizes in m_sizes,
 * scale from those records and then apply the stored size. Closing passes through done(), which
 * runs FormClose to save the size and end the history entry before QDialog closes. Database access
 * goes through the system link for sizes and through datTransaction() for settings and history.
 */
#include "ui/SDI.h"
#include "ui/xKeyOwner.h"

#include "common/uAccDateCmp.h"
#include "common/uAccDbError.h"
#include "common/uAccDbLink.h"
#include "common/uAccError.h"
#include "common/uAccFunction.h"
#include "common/uAccFunction2.h"
#include "common/uAccFunction2Text.h"
#include "common/uAccRecord.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBError.h"
#include "ui/FenmorEditLib.h"
#include "ui/FenmorExDateEdit.h"
#include "ui/SDIData.h"
#include "ui/xKikanPanel12.h"
#include "ui/xKikanPanel16.h"
#include "ui/xKikanPanel4.h"
#include "ui/xPlButton.h"
#include "ui/z5HtmlHelp.h"
#include "ui/z5IMEstartEnd.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QGuiApplication>
#include <QTableView>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QScreen>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>

#include <cmath>
#include <functional>
#include <utility>

// Empty until some other part of the program assigns it, so FormShow tests it before calling.
// FormShow ignores the result it returns.
std::function<bool()> AccDefReadProc;

// ---------------------------------------------------------------------------
// Rules
// ---------------------------------------------------------------------------

TDaialogPlace fnDaialogShowPlace(const TDaialogPlaceInput& in)
{
    TDaialogPlace r;
    const QRect& wa = in.WorkArea;
    const int waRight = wa.x() + wa.width();
    const int waBottom = wa.y() + wa.height();
    // A form that was placed before stays where it is if its top-left corner lies inside the work
    // area. The corner alone is tested, so the rest may hang over the right or bottom edge. A
    // corner at exactly 0 does not pass and the form is placed again.
    if (!in.FirstTime && in.Form.x() > 0 && in.Form.x() < waRight && in.Form.y() > 0 && in.Form.y() < waBottom) {
        r.Keep = true;
        r.Left = in.Form.x();
        r.Top = in.Form.y();
        return r;
    }
    const int w = in.Form.width();
    const int h = in.Form.height();
    int l = 0;
    int t = 0;
    switch (in.Place) {
    case dsCenter:
        // Centres on the client part of the main form, so the frame, title, menu and control bar
        // are added to its corner. With the main form at x 100, a frame of 8, ALeft 0, AWidth 1000
        // and a form 642 wide, l is 100 + 8 + 0 + 179 = 287.
        if (in.MainFormShowing) {
            l = in.MainForm.x() + in.FlameHeight + in.ALeft + static_cast<int>(std::trunc((in.AWidth - w) / 2.0));
            t = in.MainForm.y() + in.FlameHeight + in.TittleHeight + in.MenuBarHeight + in.ControlBarHeight + in.ATop
                + static_cast<int>(std::trunc((in.AHeight - h) / 2.0));
        } else {
            r.ScreenCenter = true;
        }
        break;
    case dsOwnerCenter:
        if (in.MainFormShowing) {
            l = in.MainForm.x() + static_cast<int>(std::trunc((in.MainForm.width() - w) / 2.0));
            t = in.MainForm.y() + static_cast<int>(std::trunc((in.MainForm.height() - h) / 2.0));
        } else {
            r.ScreenCenter = true;
        }
        break;
    case dsFree:
    case dsScreenCenter:
        r.ScreenCenter = true;
        break;
    }
    // Stands after the switch because the two centring modes also end here when no main form is
    // showing.
    if (r.ScreenCenter) {
        l = wa.x() + (wa.width() - w) / 2;
        t = wa.y() + (wa.height() - h) / 2;
    }
    // The order of the limits decides which edge wins: right and bottom are applied before the
    // work area's left and top. In a work area from 0 to 1024 a form 1200 wide first gets l = -176
    // and then 0.
    if (l < 0)
        l = 0;
    if (t < 0)
        t = 0;
    if (l + w > waRight)
        l = waRight - w;
    if (t + h > waBottom)
        t = waBottom - h;
    // A form larger than the work area sticks to its top-left corner whatever
    // its border, so its title bar can always be reached.
    if (l < wa.x())
        l = wa.x();
    if (t < wa.y())
        t = wa.y();
    r.Left = l;
    r.Top = t;
    return r;
}

// Returns the key to let it through, or character 0 to swallow it. Backspace, Enter and the digits
// pass in every mode. Mode 1 accepts nothing more, mode 2 adds the minus, mode 3 the minus and one
// decimal point, mode 4 the slash, and other modes accept everything.
QChar fnKeyRestrict(int mode, QChar key, const QString& buff)
{
    const ushort k = key.unicode();
    if (k == 8 || k == 13 || (k >= '0' && k <= '9'))
        return key;
    switch (mode) {
    case 1: return QChar(0);
    case 2: return key == QLatin1Char('-') ? key : QChar(0);
    case 3:
        if (key == QLatin1Char('-'))
            return key;
        // A point passes while buff holds none: with "15" it is returned, with "1.5" it becomes
        // character 0.
        if (key == QLatin1Char('.') && !buff.contains(QLatin1Char('.')))
            return key;
        return QChar(0);
    case 4: return key == QLatin1Char('/') ? key : QChar(0);
    default: return key;
    }
}

// A hint has the form "short|long". The split is at the first bar, so "Save|Saves the entry" gives
// "Saves the entry" and further bars stay in the text. A hint without a bar serves as both parts
// and is returned whole.
QString fnHintLongPart(const QString& hint)
{
    const int bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.mid(bar + 1);
}

// Turns a position from 1 to 12 into a cell of the 16-cell panel, which has one extra cell after
// each group of three. Cells 3, 7 and 11 are therefore skipped: 3 gives 2, 4 gives 4, 8 gives 9
// and 12 gives 14. A value out of range gives cell 0, the same as position 1.
int fnKikanPanel16Cell(int kaisino)
{
    if (kaisino >= 1 && kaisino <= 3)
        return kaisino - 1;
    if (kaisino >= 4 && kaisino <= 6)
        return kaisino;
    if (kaisino >= 7 && kaisino <= 9)
        return kaisino + 1;
    if (kaisino >= 10 && kaisino <= 12)
        return kaisino + 2;
    return 0;
}

// Codes 11 to 47 become 1 to 37 and 99 becomes 38, so 13 gives 3. A result of 0 means the code is
// in neither range, as no accepted code yields it.
int fnGetFinNo(int code)
{
    if (code >= 11 && code <= 47)
        return code - 10;
    if (code == 99)
        return 38;
    return 0;
}

QString fnCaretPosAddText(const QString& text, int selStart, int selLength, const QString& add, int maxLength)
{
    // With nothing to insert into, the addition is returned as it came, without the length limit
    // and the trimming below.
    if (text.isEmpty())
        return add;
    QString t = text;
    // Both values are forced into the text, the length against what is left after the start. For a
    // text of 5 characters a start of 10 becomes 5 and the length 0, so the addition goes to the
    // end. With "ABCDE", start 1, length 2 and "x" the result is "AxDE".
    const int start = std::clamp(selStart, 0, static_cast<int>(text.size()));
    const int len = std::clamp(selLength, 0, static_cast<int>(text.size()) - start);
    // Only the selected range is replaced (other occurrences of the same text stay).
    t = text.left(start) + add + text.mid(start + len);
    // The limit applies to the joined text, not to the addition alone, and a limit of 0 or less
    // means none.
    if (maxLength > 0)
        t = fnLeftStr(t, maxLength, false);
    return fnTrimSpace(t);
}

// Gives the font zoom in percent from pixel sizes that are rounded first, so the result follows
// the pixels and not the plain ratio of the points. Going from 10 to 12 points gives 120 at 96
// ppi, but at 120 ppi the sizes are 13 and 15 and the result is 115. A default size that rounds to
// 0 counts as no zoom.
int fnZoomScale(int nowPointSize, int defaultPointSize, int screenPpi)
{
    const double def = std::round(static_cast<double>(defaultPointSize) * screenPpi / 96.0);
    if (def == 0)
        return 100;
    const double now = std::round(static_cast<double>(nowPointSize) * screenPpi / 96.0);
    return static_cast<int>(std::trunc(now / def * 100.0));
}

// Applies a percentage from fnZoomScale to a resolution and rounds to the nearest whole number:
// scale 120 on 96 gives 115.2 and so 115.
int fnZoomPpi(int scale, int basePpi)
{
    const Currency v = Currency::fromDouble(scale / 100.0 * basePpi);
    return static_cast<int>(v.toInt(platform::RoundMode::HalfUp));
}

// Cuts the ratio of two font heights down to the given number of decimals and ignores their signs.
// Heights 16 and 13 with one decimal give 1.2307 and so 1.2, with two decimals 1.23. A default
// height of 0 gives 1.0 in place of a division by zero.
double fnZoomRaito(int nowHeight, int defaultHeight, int decimals)
{
    if (defaultHeight == 0)
        return 1.0;
    const double f = std::pow(10.0, decimals);
    const double ratio = std::abs(static_cast<double>(nowHeight)) / std::abs(static_cast<double>(defaultHeight));
    // The small addition keeps a ratio whose binary value lies a hair under a step from being cut
    // to the step below, 1.1 in place of 1.2 for example.
    return std::floor((ratio + 0.000001) * f) / f;
}

QRect fnFormSizeToStore(const TFormSizeStoreInput& in)
{
    QRect r;
    // A maximized form is stored as the area that fills the main form, at 0,0. A main size of 1280
    // by 900 with a frame of 8 and a control bar of 40 gives 1272 by 852.
    if (in.Maximized && in.MainClient.isValid()) {
        r = QRect(0, 0, in.MainClient.width() - in.FlameHeight, in.MainClient.height() - in.ControlBarHeight - in.FlameHeight);
    } else if (in.Maximized) {
        // Without a main form the form filled the screen: that area is kept.
        r = QRect(0, 0, in.Form.width(), in.Form.height());
    } else {
        r = QRect(std::max(0, in.Form.x()), std::max(0, in.Form.y()), in.Form.width(), in.Form.height());
    }
    // A position beyond the main form would bring the form back out of sight, so that axis returns
    // to 0. Each axis is tested on its own: with a main height of 900, y 950 becomes 0 while x
    // stays.
    if (in.MainClient.isValid()) {
        if (r.y() > in.MainClient.height())
            r.moveTop(0);
        if (r.x() > in.MainClient.width())
            r.moveLeft(0);
    }
    return r;
}

// ---------------------------------------------------------------------------

namespace {

// Qt keeps override cursors on a stack, and restoring once uncovers the one below. The loop
// empties the stack, so cursors pushed by callers further up are dropped as well.
void screenCursorDefault()
{
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

// Answers the first top-level QMainWindow, or null when there is none, which callers must test.
QWidget* mainForm()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(w))
            return w;
    }
    return nullptr;
}

// The key number the forms compare against (the platform's virtual-key codes).
int virtualKeyOf(int qtKey)
{
    // The function keys run without gaps in both numberings: F12 gives 112 + 11 = 123, the number
    // FormKeyUp tests for.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 112 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Escape: return 27;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: return 9;
    case Qt::Key_Space: return 32;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Delete: return 46;
    default: break;
    }
    // Qt numbers digits and capital letters like ASCII, and the virtual-key codes do the same, so
    // these need no conversion. Any other key gives 0, which eventFilter takes as nothing to hand
    // to FormKeyUp.
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
        return qtKey;
    return 0;
}

// Gives the height in pixels. A font set in points has no pixel size (Qt answers -1), so its
// height is computed at 72 points to the inch: 10 points at 96 ppi give 13.
int fontHeight(const QFont& f, int ppi)
{
    if (f.pixelSize() > 0)
        return f.pixelSize();
    return static_cast<int>(std::lround(f.pointSizeF() * ppi / 72.0));
}

// Guards the zoom and font steps: a font without a family or a size must not enter the ratios or
// be set on a form.
bool fontSet(const QFont& f)
{
    return !f.family().isEmpty() && (f.pointSizeF() > 0 || f.pixelSize() > 0);
}

// The "Hint" property wins over the tool tip as soon as it exists, even when it is empty, so a
// control can switch its hint off without losing its tip.
QString hintOf(QWidget* w)
{
    const QVariant v = w->property("Hint");
    return v.isValid() ? v.toString() : w->toolTip();
}

} // namespace

// ---------------------------------------------------------------------------

void pcSetDialogFrame(QWidget* dialog)
{
    // CustomizeWindowHint drops the window system's default buttons, so the dialog shows just
    // those listed and has no minimize or maximize button. Changing the flags hides a widget that
    // is already visible, so this belongs before the first show.
    dialog->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                           | Qt::CustomizeWindowHint);
}

TBSDI::TBSDI(QWidget* parent, TFormBorderStyle border) : QDialog(parent), m_border(border)
{
    setWindowTitle(QStringLiteral("( W=1005 * H=620 )"));
    resize(642, 384);
    if (border == bsDialog)
        pcSetDialogFrame(this);
    else
        setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                       | Qt::WindowCloseButtonHint);
    FormCreate();
}

namespace {

// These types open and end a step in TApplicationFilter. Events of other types go through it
// without the check for a second pass.
bool isInputEvent(QEvent::Type t)
{
    switch (t) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return true;
    default:
        return false;
    }
}

// Tells its owner when the receiver's own filters get the event: the
// application's filters are through with it.
class TDeliveryEnd : public QObject {
public:
    explicit TDeliveryEnd(std::function<void(QEvent*)> callback) : m_callback(std::move(callback)) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        // Lets the event go on whatever the callback did, so the receiver and its filters
        // installed earlier still get it.
        m_callback(e);
        return false;
    }

private:
    std::function<void(QEvent*)> m_callback;
};

} // namespace

// The form's filter of the application. Qt walks the application's filters
// by position: a filter installed while one of them runs (a box a command
// opens, each of which is a form with a filter of its own) moves the one
// that runs a place on, and the walk hands it the same event again. A key
// or a click is taken once per receiver: the same event at the same receiver
// again, before the receiver's own filters had it and with no other key or
// click in between, is that second pass and is left alone.
class TBSDI::TApplicationFilter : public QObject {
public:
    explicit TApplicationFilter(TBSDI* form)
        : m_form(form), m_end([this](QEvent* e) {
              // Other events can reach the receiver while a step is open, so the step ends just
              // for the event that opened it.
              if (e == m_event)
                  endStep();
          })
    {
    }
    ~TApplicationFilter() override { endStep(); }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        const bool input = isInputEvent(e->type());
        if (input) {
            // This is the second pass. Answering false is right because a step is opened only for
            // an event the form left alone, so nothing is let through that was taken before.
            if (m_open && e == m_event && watched == m_watched.data())
                return false;
            // A different key or click closes the old step. Without this a later event built at
            // the same address could pass for the second pass of the earlier one and be ignored.
            endStep();
        }
        // Marked for the form's own filter (and a descendant's), and put back
        // afterwards: a box opened on the way runs its own deliveries.
        const QPointer<TApplicationFilter> self(this);
        // A key can end in the destruction of the form, and of this filter with it, while the call
        // below runs. After such a call no member may be touched, so the two guarded pointers are
        // checked before the marks are put back.
        const QPointer<TBSDI> form(m_form);
        // The former values stay on the stack of this call, so nested deliveries restore them in
        // reverse order and the outer delivery finds its own event marked again.
        // TBSDI::eventFilter compares with this pair to tell the application's pass from a direct
        // one.
        const QEvent* event = std::exchange(m_form->m_appEvent, e);
        const QObject* receiver = std::exchange(m_form->m_appWatched, watched);
        const bool taken = m_form->eventFilter(watched, e);
        if (!self || !form)
            return taken;
        form->m_appEvent = event;
        form->m_appWatched = receiver;
        if (input && !taken) {
            // Keys or clicks handled in a nested loop during the call may have left a step of
            // their own open. It is closed first, so that m_end sits on one receiver at a time.
            endStep();
            m_open = true;
            m_event = e;
            m_watched = watched;
            // Qt runs the filter installed last first, so m_end sees the event before the
            // receiver's older filters do.
            watched->installEventFilter(&m_end);
        }
        return taken;
    }

private:
    void endStep()
    {
        // The guarded pointer reads null once the receiver is destroyed, and then there is no
        // filter to remove. Calling this with no step open does no harm, which the callers rely
        // on. Qt allows a filter to be removed while it runs, as happens when m_end itself
        // triggers this.
        if (m_watched)
            m_watched->removeEventFilter(&m_end);
        m_watched = nullptr;
        m_event = nullptr;
        m_open = false;
    }

    TBSDI* m_form;
    TDeliveryEnd m_end;
    // The three values are set and cleared together and describe the one untaken key or click on
    // its way to its receiver. The event is kept for comparing addresses and is not read through
    // this pointer, as it may be gone by then.
    bool m_open = false;
    const QEvent* m_event = nullptr;
    QPointer<QObject> m_watched;
};

TBSDI::~TBSDI()
{
    // Cut before the children are destroyed: the focus moves this causes would otherwise call
    // focusChanged on a form that is half gone.
    QObject::disconnect(m_focusConnection);
    // A form can outlive the application object at program end, so the instance is tested first.
    if (QCoreApplication::instance() && m_appFilter)
        QCoreApplication::instance()->removeEventFilter(m_appFilter.get());
    FreeControlSize();
    pcRemoveIMEStartEndNotify(this, 0);
}

void TBSDI::FormCreate()
{
    ShowHint = SystemDef.ShowHint != 0;
    // The border decides the defaults of five switches. Ordinary windows keep history, may be
    // shown beside others, remember their size, read the definition and zoom, while dialogs start
    // with all of this off.
    const bool notDialog = m_border != bsDialog;
    HistAdd = MultiShow = FormSize = AccDefRead = Zoom = notDialog;
    GridReSize = SystemDef.GridRsiz == 1;
    if (fontSet(SystemDef.NowFont))
        m_sizeFont = SystemDef.NowFont;
    // Takes the operator code at this moment. A later change of SystemDef.OPCODE reaches the
    // object through SetOPCODE alone.
    m_gamenKeyValue = std::make_unique<TGamenKeyValue>();
    // The owner window is not taken here: at creation it would be the form
    // itself, and a form must never own itself.
    ParentTitle.clear();
    pcWatchKeyPresses();
    m_appFilter = std::make_unique<TApplicationFilter>(this);
    QCoreApplication::instance()->installEventFilter(m_appFilter.get());
    // The signal covers the whole application, so focusChanged has to sort out the widgets of
    // other windows itself.
    m_focusConnection =
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusChanged(now); });
    // Registered under this form and 0. The destructor must remove the same pair, since the
    // callback holds a pointer to the form.
    pcAddIMEStartEndNotify(this, 0, [this](QObject* w, bool start) { IMEStartEndNotify(w, start); });
}

void TBSDI::IMEStartEndNotify(QObject*, bool start)
{
    ImeOnFlg = start;
}

void TBSDI::SetParentHandle(WId value)
{
    m_parentHandle = value;
    // The value is stored in any case, but 0 and the form's own handle lead to no owner. The
    // created attribute is tested before winId() because winId() makes a native window for a
    // widget that has none.
    if (value == 0 || (testAttribute(Qt::WA_WState_Created) && value == winId()))
        return;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != this && w->testAttribute(Qt::WA_WState_Created) && w->winId() == value) {
            // The window flags are passed along because setParent without them would turn the form
            // into a child embedded in its owner. Qt hides a widget when its parent changes, so an
            // owner is best set before the form is shown.
            setParent(w, windowFlags());
            ParentTitle = w->windowTitle();
            return;
        }
    }
}

void TBSDI::InitKikanControls()
{
    // The panels are found by object name and type, so a form without one of them skips that
    // block.
    if (auto* p = findChild<TxKikanPanel16*>(QStringLiteral("KikanPanel16"))) {
        p->SetKikan(AccInf.KISHU, AccInf.KIMATU, AccInf.KAISI, AccInf.SIME);
        if (SystemDef.ACCTIME > 0) {
            p->setKessan(false);
            p->setStno(0);
            // A panel for a range gets an end cell of its own, while one for a single period ends
            // where it starts.
            p->setEdno(p->KikanMove() ? 2 : 0);
        } else {
            // With a KAISINO of 8 the start is cell 9, as the cells 3 and 7 are passed over. A
            // range runs from there to the last cell, 15.
            KikanPanelStno = fnKikanPanel16Cell(AccInf.KAISINO);
            p->setStno(KikanPanelStno);
            p->setEdno(p->KikanMove() ? 15 : KikanPanelStno);
        }
    }
    if (auto* p = findChild<TxKikanPanel12*>(QStringLiteral("KikanPanel12"))) {
        p->SetKikan(AccInf.KISHU, AccInf.KIMATU, AccInf.KAISI, AccInf.SIME);
        if (SystemDef.ACCTIME > 0) {
            p->setStno(0);
            p->setEdno(p->KikanMove() ? 2 : 0);
        } else {
            // This panel has no extra cells, so the position less one is the cell: 8 gives 7 here.
            p->setStno(AccInf.KAISINO - 1);
            p->setEdno(p->KikanMove() ? 11 : AccInf.KAISINO - 1);
        }
    }
    // The same set-up serves both names, as both are looked up as the same class. Their range is
    // set and they are disabled only when ACCTIME is above 0; otherwise their current cells stay.
    for (const QString& name : {QStringLiteral("KikanPanel4"), QStringLiteral("KikanPanel2")}) {
        if (auto* p = findChild<TxKikanPanel4*>(name)) {
            p->SetKikan(AccInf.KISHU, AccInf.KIMATU, AccInf.KAISI, AccInf.SIME);
            if (SystemDef.ACCTIME > 0) {
                p->setStno(0);
                p->setEdno(0);
                p->setEnabled(false);
            }
        }
    }
    InitDateEdits();
}

void TBSDI::InitDateEdits()
{
    static const char* const kSetUp = "NvDateEditSetUp";
    for (TFenmorExDateEdit* d : findChildren<TFenmorExDateEdit*>()) {
        // The mark sits on the edit itself, so a repeated call sets up edits added since and
        // leaves the others as the form has changed them.
        if (d->property(kSetUp).toBool())
            continue;
        d->setProperty(kSetUp, true);
        const bool wareki = SystemDef.NengoSwitch != 0;
        d->setEditGengo(wareki);
        d->setGengo(wareki ? rsWareki : rsSeireki);
        d->SetGengoRec(GengoTable);
        // The system's grey of disabled text, with white letters.
        d->setDisableColor(QColor(0x6D, 0x6D, 0x6D));
        d->setDisableFontColor(QColor(0xFF, 0xFF, 0xFF));
    }
}

// Gives the form's own transaction on the open data set, or null when none is connected. Each
// caller decides what null means: fnGetAccReg throws, fnGetSisetuItem answers the default and the
// history is skipped. The form keeps ownership of the result.
TIBTransaction* TBSDI::datTransaction()
{
    TIBDatabase* db = AccDbLink().IBDatabaseDAT;
    if (!db || !db->Connected())
        return nullptr;
    // When the link points to another database object, the transaction is made anew, so that
    // settings are not read from the former data set.
    if (!m_trDat || m_trDat->DefaultDatabase() != db) {
        m_trDat = std::make_unique<TIBTransaction>(db);
        // Reads see the latest committed version of a row even while another user is changing it.
        // With nowait a lock conflict fails at once, where waiting would freeze the user
        // interface.
        m_trDat->Params = QStringList{QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                                      QStringLiteral("nowait")};
    }
    return m_trDat.get();
}

// Answers 1 when the form may be shown. Every refusal answers -1 and has already scheduled the
// close, so the caller need not close the form.
int TBSDI::CheckShowForm(TIShowType showType)
{
    // Comes first so that the message boxes below do not open under a wait cursor.
    screenCursorDefault();
    if (CreateCancelFlg) {
        ScheduleClose();
        return -1;
    }
    if (!InitFlg) {
        fnMessageDlg(QStringLiteral("%1画面の初期化に失敗しました。\r処理を終了します。").arg(windowTitle()), mtError, mbYes);
        ScheduleClose();
        return -1;
    }
    // Holds up modal shows of forms that may not stand beside others. Without a MenuControlProc
    // nothing can be asked and the form is shown.
    if (showType == istShowModal && !MultiShow && MenuControlProc && MenuControlProc(10, QString()) > 0) {
        fnMessageDlg(QStringLiteral("メニュー以外の処理が開いています。\r全ての処理を閉じてから処理を実行してください。"),
                     mtError, mbYes);
        ScheduleClose();
        return -1;
    }
    return 1;
}

void TBSDI::ScheduleClose()
{
    // The zero timer closes the form once control is back in an event loop, that of exec()
    // included, so the form is not closed under the caller's feet. With the form as context the
    // call is dropped if the form is destroyed first.
    QTimer::singleShot(0, this, [this] { done(mrCancel); });
}

void TBSDI::SetDaialogShowPlace(int ALeft, int ATop, int AWidth, int AHeight, TsdiDaialogShowPlace AShowPlace)
{
    TDaialogPlaceInput in;
    in.FirstTime = FirstTimeFlg;
    // For a window pos() includes the frame, so it is paired with the frame's size and the
    // centring covers the whole outer window.
    in.Form = QRect(pos(), frameGeometry().size());
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    in.WorkArea = s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
    // A main form that exists but is hidden counts as missing, and the centring then falls back to
    // the screen.
    if (QWidget* mf = mainForm(); mf && mf->isVisible()) {
        in.MainFormShowing = true;
        in.MainForm = mf->frameGeometry();
    }
    in.FlameHeight = SystemDef.FlameHeight;
    in.TittleHeight = SystemDef.TittleHeight;
    in.MenuBarHeight = SystemDef.MenuBarHeight;
    in.ControlBarHeight = SystemDef.ControlBarHeight;
    in.ALeft = ALeft;
    in.ATop = ATop;
    in.AWidth = AWidth;
    in.AHeight = AHeight;
    in.Place = AShowPlace;
    in.Dialog = m_border == bsDialog;
    const TDaialogPlace p = fnDaialogShowPlace(in);
    if (!p.Keep)
        move(p.Left, p.Top);
    // From the second call on, a position inside the work area is kept, so a form the operator has
    // moved is not pulled back to the centre.
    FirstTimeFlg = false;
}

namespace {

// What QPlainTextEdit::setPlainText leaves (the text in the edit's current
// character format, the cursor and the view at the start, not modified), with
// the text laid out once: setPlainText selects the new text by moving a cursor
// over it, which lays it out, and then sets the format on it, which throws that
// layout away. Positions set inside an edit block lay nothing out.
void setPlainHint(QPlainTextEdit* m, const QString& text)
{
    QTextDocument* doc = m->document();
    const QTextCharFormat format = m->textCursor().charFormat();
    const bool undo = doc->isUndoRedoEnabled();
    {
        QTextCursor c(doc);
        c.beginEditBlock();
        doc->setPlainText(text);
        // Turning undo off also clears the undo stack, so a hint cannot be undone back to the one
        // before. The setting itself is restored below.
        doc->setUndoRedoEnabled(false);
        c.setPosition(0);
        // The count includes the closing paragraph mark: "abc" has 4 characters and its last
        // position is 3.
        c.setPosition(doc->characterCount() - 1, QTextCursor::KeepAnchor);
        c.setCharFormat(format);
        c.endEditBlock();
    }
    doc->setUndoRedoEnabled(undo);
    doc->setModified(false);
    m->setTextCursor(QTextCursor(doc));
}

} // namespace

void TBSDI::SetHint(QWidget* activeObject, QWidget* hintObject)
{
    if (!activeObject || !hintObject)
        return;
    // Focus can be reported for the viewport of a scroll area, while the hint is set on the area
    // around it.
    QWidget* source = activeObject;
    if (auto* area = qobject_cast<QAbstractScrollArea*>(activeObject->parentWidget());
        area && area->viewport() == activeObject)
        source = area;
    const QString hint = hintOf(source);
    // A control without a hint leaves the text of the previous one standing.
    if (hint.isEmpty())
        return;
    const QString text = fnHintLongPart(hint);
    // Widgets of other classes get the text through their "text" property. A widget without such a
    // property merely stores the value and shows nothing.
    if (auto* l = qobject_cast<QLabel*>(hintObject))
        l->setText(text);
    else if (auto* m = qobject_cast<QPlainTextEdit*>(hintObject))
        setPlainHint(m, text);
    else if (auto* t = qobject_cast<QTextEdit*>(hintObject))
        t->setPlainText(text);
    else
        hintObject->setProperty("text", text);
}

void TBSDI::ZoomActive()
{
    if (ZoomControlProc)
        ZoomControlProc(Zoom, ZoomRank);
}

int TBSDI::ShowHtmlHelp()
{
    return fnShowHtmlHelpFile(HelpFile);
}

void TBSDI::focusChanged(QWidget* now)
{
    // The new widget is null when the application loses the focus, and it may belong to another
    // window. In both cases the hint and the IME flag stay as they are.
    if (!now || now->window() != this)
        return;
    ImeOnFlg = false;
    if (HintObject)
        SetHint(now, HintObject);
}

// ---------------------------------------------------------------------------
// Life cycle
// ---------------------------------------------------------------------------

void TBSDI::showEvent(QShowEvent* e)
{
    // Qt sends a show event each time the form appears, while the set-up must run once: a second
    // run would shift and scale the controls again. FormShow sets the flag when it is through.
    if (!ShoweEventExecFlg) {
        InitKikanControls();
        FormShow();
    }
    QDialog::showEvent(e);
    // Clicks and keys meant for what was there before the dialog appeared do not reach it.
    pcFlushInputMessages(this);
    SystemDef.ZenkaiMenuWinState = wsNormal;
    if (MenuControlProc) {
        // The menu is left alone when the callback reports a count above 0 for command 10.
        if (MenuMin && MenuControlProc(10, QString()) > 0)
            MenuMin = false;
        if (MenuMin) {
            // The menu's state is asked for before command 4 is sent, so the state saved in
            // SystemDef is the one from before that command. Of the answers, 1 means minimized, 2
            // maximized and all others normal.
            const int state = MenuControlProc(11, QStringLiteral("PelmoraMenu"));
            SystemDef.ZenkaiMenuWinState = state == 1 ? wsMinimized : state == 2 ? wsMaximized : wsNormal;
            MenuControlProc(4, QString());
        }
    }
    screenCursorDefault();
}

void TBSDI::FormShow()
{
    if (ShoweEventExecFlg)
        return;
    // The history and the definition are the database's part of the set-up:
    // a failure is reported (a database error through its error path where it
    // was met) and the dialog is shown all the same; nothing may leave the
    // show event for Qt's event loop and the caller of exec().
    const auto step = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const EIBError&) {
        } catch (const std::exception& e) {
            pcMessageDlgDetail(QStringLiteral("画面の開始処理に失敗しました。"), fnUserErrorText(e), mtError);
        }
    };
    if (HistAdd) {
        // Mode 0 here pairs with mode 1 in FormClose.
        step([this] { PutProcRirekiInfo(0); });
        SystemDef.DataUpFlg = true;
    }
    if (AccDefRead && AccDefReadProc)
        step([] { AccDefReadProc(); });
    // The order of these four calls matters. The shift comes first so that SetFSizeParUIControl
    // records the final places and column widths. InitFormProperty scales from those records, and
    // GetFormSize comes last so that a stored size replaces the one the zoom produced.
    ResetSizeContainer();
    SetFSizeParUIControl();
    InitFormProperty();
    GetFormSize();
    ShoweEventExecFlg = true;
}

void TBSDI::FormActivate()
{
    ZoomActive();
}

void TBSDI::changeEvent(QEvent* e)
{
    QDialog::changeEvent(e);
    if (e->type() == QEvent::ActivationChange) {
        // The event comes both when the form gains and when it loses activation, and
        // isActiveWindow() tells which. DeactivateFlg is just set here, so whoever uses it has to
        // clear it.
        if (isActiveWindow())
            FormActivate();
        else
            DeactivateFlg = true;
    }
}

void TBSDI::FormClose()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The destructor restores the cursor on every way out, also when PutProcRirekiInfo throws.
    struct Finish {
        ~Finish() { screenCursorDefault(); }
    } finish;
    // A form cancelled during creation leaves the remembered size alone, but its history entry is
    // still ended.
    if (FormSize && !CreateCancelFlg)
        PutFormSize();
    if (HistAdd)
        PutProcRirekiInfo(1);
}

void TBSDI::done(int r)
{
    // A message box opened by FormClose runs its own event loop, from which done() can be called
    // again. The inner call skips FormClose and goes straight to QDialog::done.
    if (!m_closing) {
        m_closing = true;
        try {
            FormClose();
        } catch (const EIBError&) {
            // Already logged by the routine that failed; the dialog still closes.
        } catch (const std::exception& e) {
            pcMessageDlgDetail(QStringLiteral("画面の終了処理に失敗しました。"), fnUserErrorText(e), mtError);
        }
        // Cleared again so that a form kept with ManualFree runs FormClose at its next close too.
        m_closing = false;
    }
    QDialog::done(r);
    // The deletion waits for the event loop, because exec() and other callers up the stack still
    // use the object. Unless ManualFree is set, a caller must not keep the pointer beyond that.
    if (!ManualFree)
        deleteLater();
}

// QDialog sends close() and the title bar's close button here, so these ways out run FormClose as
// well.
void TBSDI::reject()
{
    done(mrCancel);
}

// Acts on Esc (27) and F12 (123). Esc closes dialogs and does nothing in ordinary windows. F12
// closes an ordinary window, and in a dialog presses the OK button if that is visible and enabled.
// With Shift, Ctrl or Alt held nothing happens, and m_lastKey keeps its former value.
void TBSDI::FormKeyUp(int& key, Qt::KeyboardModifiers shift)
{
    if (shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
        return;
    if (key == 27) {
        if (m_border == bsDialog)
            close();
    } else if (key == 123) {
        if (m_border != bsDialog) {
            close();
        } else if (QWidget* ok = Child_OKButton.data(); ok && ok->isVisible() && ok->isEnabled()) {
            auto* pl = qobject_cast<TxPlButton*>(ok);
            auto* ab = qobject_cast<QAbstractButton*>(ok);
            if (pl || ab) {
                // The focus moves before the click, so the control being edited gets its
                // focus-out, and can take over its text, before the button's action runs.
                if (Child_OKButton_FocusMove)
                    ok->setFocus();
                if (pl)
                    pl->Click();
                else
                    ab->click();
                // Setting the number to 0 tells eventFilter that the key is used up, so it goes to
                // no other receiver.
                key = 0;
            }
        }
    }
    m_lastKey = static_cast<quint16>(key);
}

void TBSDI::keyPressEvent(QKeyEvent* e)
{
    // Esc acts when the key is released, and only on dialog-style forms.
    if (e->key() == Qt::Key_Escape) {
        // QDialog would already reject on the press. Accepting it here leaves the decision to
        // FormKeyUp at the release.
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

// Answers true to swallow an event. It is called by the application's filter and may also be
// called as a widget's own filter, so the key branch accepts just the application's pass. The tool
// tip and mouse branches give the same answer however often they are asked and need no such test.
bool TBSDI::eventFilter(QObject* watched, QEvent* e)
{
    const QEvent::Type t = e->type();
    if (t == QEvent::KeyRelease) {
        auto* w = qobject_cast<QWidget*>(watched);
        auto* k = static_cast<QKeyEvent*>(e);
        // True just for the call from TApplicationFilter, which has marked this event and
        // receiver. Without the test a release seen through both filters would press OK twice.
        const bool step = e == m_appEvent && watched == m_appWatched;
        if (step && w && w->window() == this && isVisible() && !k->isAutoRepeat() && fnKeyReleaseIsOwn(this, k)) {
            // The application passes an unhandled key on to the parent of its
            // receiver, one step at a time; the form looks at it once, at the
            // first receiver. A later event may be built at the address of an
            // earlier one with the same key and no time stamp (a synthesised
            // key), so only the step to the direct parent of the previous
            // receiver counts as passing on, and a consumed key ends it.
            const bool passedOn = k == m_keyEvent && m_keyWidget && w == m_keyWidget->parentWidget()
                                  && k->key() == m_keyCode && k->timestamp() == m_keyTime;
            // Recorded for passed-on steps too, so that the chain moves along: an edit, then its
            // panel, then the form, each the direct parent of the one before.
            m_keyEvent = k;
            m_keyWidget = w;
            m_keyCode = k->key();
            m_keyTime = k->timestamp();
            if (!passedOn) {
                int key = virtualKeyOf(k->key());
                if (key != 0) {
                    // The key may have closed and destroyed the form, so m_keyEvent is touched
                    // only while the form still exists.
                    const QPointer<TBSDI> self(this);
                    FormKeyUp(key, k->modifiers());
                    if (key == 0) {
                        if (self)
                            m_keyEvent = nullptr;
                        return true;
                    }
                }
            }
        }
    } else if (t == QEvent::ToolTip) {
        // Tool tips follow the operator's setting: each control's from the first show,
        // the form's for controls made later.
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && w->window() == this) {
            const QVariant own = w->property("ShowHint");
            if (!(own.isValid() ? own.toBool() : ShowHint)) {
                e->ignore();
                return true;
            }
            // A hint of two parts shows its short part as the tip; the long part
            // is what the form's hint panel shows.
            const QString tip = w->toolTip();
            const qsizetype bar = tip.indexOf(QLatin1Char('|'));
            if (bar >= 0) {
                const QString shortPart = tip.left(bar);
                // A hint such as "|long part" has no short part: no tip opens and one on screen is
                // hidden. The long part still reaches the hint panel through SetHint.
                if (shortPart.isEmpty())
                    QToolTip::hideText();
                else
                    QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), shortPart, w);
                // Taken as handled, since the widget would otherwise show the whole text with its
                // bar.
                return true;
            }
        }
    } else if (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease || t == QEvent::MouseButtonDblClick
               || t == QEvent::ContextMenu) {
        if (!MouseRButtonEnable) {
            auto* w = qobject_cast<QWidget*>(watched);
            if (w && w->window() == this) {
                if (t == QEvent::ContextMenu) {
                    // The right button's own events are swallowed below, but a mouse request for a
                    // context menu arrives as an event of its own. A request from the keyboard
                    // passes.
                    if (static_cast<QContextMenuEvent*>(e)->reason() == QContextMenuEvent::Mouse)
                        return true;
                } else if (static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) {
                    return true;
                }
            }
        }
    }
    return QDialog::eventFilter(watched, e);
}

// ---------------------------------------------------------------------------
// Sizes and zoom
// ---------------------------------------------------------------------------

namespace {

// A panel docked at the left of its parent: a plain frame the parent's layout
// does not place, standing at the top of its parent over the parent's whole
// height.
bool isLeftAlignedPanel(QWidget* w)
{
    // The class is compared exactly. A cast to QFrame would also match labels and scroll areas,
    // which derive from it.
    const QWidget* parent = w->parentWidget();
    return w->metaObject() == &QFrame::staticMetaObject && parent
           && !(parent->layout() && parent->layout()->indexOf(w) >= 0) && w->y() == 0
           && w->height() == parent->height();
}

} // namespace

void TBSDI::ResetSizeContainer()
{
    // Shifts the controls of ordinary windows left by this many pixels, not past 0: with 8, a
    // control at x 20 goes to 12 and one at x 5 to 0. Dialogs and values of 0 or less change
    // nothing.
    const int p = SystemDef.ChoseiPixcel;
    if (m_border == bsDialog || p <= 0)
        return;
    static const QStringList exempt{QStringLiteral("pnlSwkInA"), QStringLiteral("pnlChoseiNasi"),
                                    QStringLiteral("pnlSubMenu")};
    for (QWidget* w : findChildren<QWidget*>()) {
        QWidget* parent = w->parentWidget();
        if (!parent || w->isWindow())
            continue;
        // A panel docked at the left edge gives the adjustment up from its width;
        // it keeps its place.
        if (isLeftAlignedPanel(w)) {
            // With an adjustment of 8 a panel 100 wide becomes 92. A left panel standing further
            // right keeps both its place and its width.
            if (w->x() == 0)
                w->resize(std::max(0, w->width() - p), w->height());
            continue;
        }
        // Places are relative to the parent, so controls in a group box already move along with
        // the box.
        if (qobject_cast<QGroupBox*>(parent))
            continue;
        // Controls placed by a layout keep the place the layout gives them.
        if (parent->layout() && parent->layout()->indexOf(w) >= 0)
            continue;
        bool skip = false;
        // Climbs through enclosing frames for as long as the parents are frames. A named exempt
        // panel at any depth on that way protects everything inside it.
        for (QWidget* a = parent; a && qobject_cast<QFrame*>(a) && a != this; a = a->parentWidget()) {
            if (exempt.contains(a->objectName())) {
                skip = true;
                break;
            }
        }
        if (skip)
            continue;
        w->move(std::max(0, w->x() - p), w->y());
    }
}

void TBSDI::SetFSizeParUIControl()
{
    m_resizeFlg = 1;
    const QList<QWidget*> children = findChildren<QWidget*>();
    // Entries match the children by index. When the number of children changes, all records are
    // dropped, so that no entry keeps values of another widget.
    if (m_sizes.size() != static_cast<size_t>(children.size())) {
        FreeControlSize();
        m_sizes.resize(static_cast<size_t>(children.size()));
    }
    // The base size is taken on the first call and kept, so later calls do not overwrite it with a
    // scaled size.
    if (m_baseWidth == 0)
        m_baseWidth = width();
    if (m_baseHeight == 0)
        m_baseHeight = height();
    MinWidth = MinHeight = MaxWidth = MaxHeight = 0;
    if (FormSize && m_border != bsDialog) {
        // An ordinary window that remembers its size may shrink to 60 percent of its present size:
        // a width of 1000 gives a minimum of 600.
        MinWidth = static_cast<int>(width() * 0.6);
        MinHeight = static_cast<int>(height() * 0.6);
    }
    // Up to 96 dpi the form is limited to the size of the screen. Above that the maximum stays 0,
    // which is turned into Qt's value for no limit below.
    if (logicalDpiX() <= 96) {
        if (QScreen* s = screen()) {
            MaxWidth = s->size().width();
            MaxHeight = s->size().height();
        }
    }
    setMinimumSize(MinWidth, MinHeight);
    setMaximumSize(MaxWidth > 0 ? MaxWidth : QWIDGETSIZE_MAX, MaxHeight > 0 ? MaxHeight : QWIDGETSIZE_MAX);
    m_fontHeight = std::abs(fontHeight(font(), logicalDpiY()));
    const bool tolvane = AccInf.ZaimuDataType == nvztTolvane;
    for (int i = 0; i < children.size(); ++i) {
        QWidget* w = children[i];
        TControlSize& s = m_sizes[static_cast<size_t>(i)];
        s.Widget = w;
        w->setProperty("ShowHint", SystemDef.ShowHint != 0);
        s.Bounds = w->geometry();
        s.Tag = w->property("Tag").toInt();
        // An empty combo box has no first row (-1, as its list answers); its
        // list is made only when it holds rows.
        if (auto* cb = qobject_cast<QComboBox*>(w))
            s.ItemHeight = cb->count() > 0 && cb->view() ? cb->view()->sizeHintForRow(0) : -1;
        if (tolvane) {
            if (auto* l = qobject_cast<QLabel*>(w)) {
                QString text = l->text();
                // The longer term must be replaced first. The other way round "本・支店" would become
                // "本・施設" and no longer be found.
                text.replace(QStringLiteral("本・支店"), QStringLiteral("施設"));
                text.replace(QStringLiteral("支店"), QStringLiteral("施設"));
                l->setText(text);
            }
        }
        if (auto* tv = qobject_cast<QTableView*>(w)) {
            s.Grid = true;
            s.RowHeight = tv->verticalHeader()->defaultSectionSize();
            s.HeaderHeight = tv->horizontalHeader()->height();
        } else if (qobject_cast<QTreeView*>(w)) {
            s.Grid = true;
        }
    }
    ResetFSizeParGridUIControl();
}

void TBSDI::ResetFSizeParGridUIControl()
{
    // The widths are stored by column index, so each list is cleared before it is filled again.
    // Records whose widget has been destroyed read null and are skipped.
    for (TControlSize& s : m_sizes) {
        if (!s.Grid || !s.Widget)
            continue;
        QHeaderView* h = nullptr;
        if (auto* tv = qobject_cast<QTableView*>(s.Widget.data()))
            h = tv->horizontalHeader();
        else if (auto* tr = qobject_cast<QTreeView*>(s.Widget.data()))
            h = tr->header();
        s.ColWidth.clear();
        if (h) {
            for (int c = 0; c < h->count(); ++c)
                s.ColWidth.push_back(h->sectionSize(c));
        }
    }
}

void TBSDI::FreeControlSize()
{
    m_sizes.clear();
}

void TBSDI::InitFormProperty()
{
    // Painting is held back while many controls change size. The Unlock object turns it on again
    // however the method is left.
    setUpdatesEnabled(false);
    struct Unlock {
        QWidget* w;
        ~Unlock() { w->setUpdatesEnabled(true); }
    } unlock{this};
    const int screenPpi = logicalDpiY() > 0 ? logicalDpiY() : 96;
    const QFont& def = SystemDef.DefaultFont;
    const QFont& now = SystemDef.NowFont;
    const bool fonts = fontSet(def) && fontSet(now);
    // The base is the screen's own resolution for a default font of 10 points and 96 in all other
    // cases. Without usable fonts the scale is 100 and the ratio 1.0, so nothing is resized.
    const int basePpi = (fonts && std::lround(def.pointSizeF()) == 10) ? screenPpi : 96;
    const int scale = fonts ? fnZoomScale(static_cast<int>(std::lround(now.pointSizeF())),
                                          static_cast<int>(std::lround(def.pointSizeF())), screenPpi)
                            : 100;
    const int ppi = fnZoomPpi(scale, basePpi);
    ZoomDpi = ppi;
    // Two measures are in use: ZoomDpi for the form and table columns, and this ratio, cut to one
    // decimal, for rows, fixed headers and tree columns. From 10 to 12 points at 96 ppi they are
    // 115 (115/96 is about 1.198) and 1.2.
    ZoomRaito = fonts ? fnZoomRaito(fontHeight(now, screenPpi), fontHeight(def, screenPpi), 1) : 1.0;
    // With ppi 115 over 96 a form 1000 wide becomes 1197. The multiplication comes first because
    // the integer quotient alone would be 1.
    if (ppi != basePpi && basePpi > 0)
        resize(width() * ppi / basePpi, height() * ppi / basePpi);
    InitScale = Scale = scale;
    const double r = ZoomRaito;
    for (TControlSize& s : m_sizes) {
        if (!s.Widget)
            continue;
        if (auto* tv = qobject_cast<QTableView*>(s.Widget.data())) {
            // Scales from the recorded height, not the present one, so a repeated call does not
            // enlarge the rows twice. A height of 20 at 1.2 gives 24.
            tv->verticalHeader()->setDefaultSectionSize(static_cast<int>(s.RowHeight * r));
            // A header of fixed height (the house style) grows with the font; any other
            // follows its font by itself.
            QHeaderView* header = tv->horizontalHeader();
            if (s.HeaderHeight > 0 && header->minimumHeight() == header->maximumHeight())
                header->setFixedHeight(static_cast<int>(s.HeaderHeight * r));
            for (size_t c = 0; c < s.ColWidth.size(); ++c)
                tv->horizontalHeader()->resizeSection(static_cast<int>(c), fnScaleDPI(s.ColWidth[c], ZoomDpi, 96));
        } else if (auto* tr = qobject_cast<QTreeView*>(s.Widget.data())) {
            for (size_t c = 0; c < s.ColWidth.size(); ++c)
                tr->header()->resizeSection(static_cast<int>(c), static_cast<int>(s.ColWidth[c] * r));
        } else if (auto* b = qobject_cast<TxPlButton*>(s.Widget.data())) {
            // A button without a picture has just its caption to place, so that is centred
            // vertically.
            if (b->Image().Picture().isNull()) {
                b->setCaptionVertCenter(true);
                b->Image().setVertCenter(true);
            }
        }
    }
    // With right clicks let through, edits and memos still open no context menu of their own.
    if (MouseRButtonEnable) {
        for (QWidget* w : findChildren<QWidget*>()) {
            if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w))
                EditContextPopup(w);
        }
    }
    if (fontSet(now))
        setFont(now);
    ApplyOperatorGridColors();
}

void TBSDI::EditContextPopup(QWidget* edit)
{
    // The request is taken as handled: the edit's standard menu never opens, and the
    // request goes to no parent either.
    edit->setContextMenuPolicy(Qt::PreventContextMenu);
}

void TBSDI::ApplyOperatorGridColors()
{
    // The operator's colours exist once the operator's settings were read (reading
    // never leaves the first header gradient colour 0); before that the design
    // colours stay, rather than grids all black. A settings row whose list
    // colours are all 0 never had colours set (a row made with the table's
    // defaults): its lists keep the design colours too, as black rows under
    // black text cannot be read.
    const TSystemDef& d = SystemDef;
    const bool neverSet = d.ClientColor == 0 && d.ClientColor1 == 0 && d.ClientColor2 == 0 && d.ColHeaderColor == 0;
    if (d.ColHeaderGradColor1 != 0 && !neverSet) {
        // The styles are shared by all forms, and the views hold pointers into them. A change here
        // therefore concerns grids of other open forms too, although the loop at the end refreshes
        // just this form's views.
        TcxGridStyles& s = cxStyleRepoDef;
        s.cxStyleTitle.Color = fnTColorToQColor(d.ColHeaderColor);
        s.cxStyleTitleTop.Color = fnTColorToQColor(d.ColHeaderGradColor1);
        s.cxStyleTitleEnd.Color = fnTColorToQColor(d.ColHeaderGradColor2);
        s.cxStyleTitleRow.Color = fnTColorToQColor(d.RowHeaderColor);
        s.cxStyleMeisai.Color = fnTColorToQColor(d.ClientColor);
        s.cxStyleMeisaiOdd.Color = fnTColorToQColor(d.ClientColor1);
        s.cxStyleMeisaiEven.Color = fnTColorToQColor(d.ClientColor2);
        s.cxStyleGokei.Color = fnTColorToQColor(d.TotalColor);
        s.cxStyleSelect.Color = fnTColorToQColor(d.ActiveColor);
    }
    cxStyleRepoDef.cxStyleInactive.Color = QGuiApplication::palette().color(QPalette::Inactive, QPalette::Window);
    // The number holds blue, green and red from high to low, so this is red E1, green F0 and blue
    // FF, a pale blue.
    cxStyleRepoDef.cxStyleMeisaiZenki.Color = fnTColorToQColor(0x00FFF0E1);
    cxStyleRepoDef.cxStyleMeisaiZZenki.Color = fnTColorToQColor(0x00D3EDD9);
    for (QTableView* view : findChildren<QTableView*>())
        pcCxRefreshViewStyles(view);
}

void TBSDI::SetGridViewStyles(QTableView* view, int rowCount)
{
    if (!view)
        return;
    // A view that already has styles keeps its own odd/even choice. A new one takes it from Qt's
    // setting for alternating row colours.
    const TcxViewStyleSlots* old = fnCxViewStyles(view);
    const bool oddEven = old ? old->OddEven : view->alternatingRowColors();
    const bool swapped = fnCxOddEvenSwapped(oddEven, rowCount, true);
    TcxGridStyles& s = cxStyleRepoDef;
    TcxViewStyleSlots styleSlots;
    // The slots point at the shared styles instead of copying them, so colours changed by
    // ApplyOperatorGridColors reach the view when it is refreshed.
    styleSlots.Content = &s.cxStyleMeisai;
    styleSlots.ContentOdd = swapped ? &s.cxStyleMeisaiEven : &s.cxStyleMeisaiOdd;
    styleSlots.ContentEven = swapped ? &s.cxStyleMeisaiOdd : &s.cxStyleMeisaiEven;
    styleSlots.Header = &s.cxStyleTitle;
    styleSlots.Selection = &s.cxStyleSelect;
    styleSlots.Inactive = &s.cxStyleInactive;
    styleSlots.OddEven = oddEven;
    pcCxSetViewStyles(view, styleSlots);
}

void TBSDI::GetFormSize()
{
    if (!FormSize)
        return;
    TIBTransaction* tr = AccDbLink().IBTransactionDEF;
    // Without a connected system database the form stays at the size the zoom gave it.
    if (!tr || !tr->DefaultDatabase() || !tr->DefaultDatabase()->Connected())
        return;
    const QString name = objectName();
    try {
        QRect r;
        if (fnReadFormRSize(*tr, SystemDef.OPCODE, name, r)) {
            move(r.topLeft());
            resize(r.size());
        } else {
            // The operator has no stored size for this form yet, so it starts at 0,0 with 1002 by
            // 642 scaled to the screen's resolution. The row is written at once, so that the next
            // opening finds one.
            move(0, 0);
            const int ppi = logicalDpiY() > 0 ? logicalDpiY() : 96;
            resize(fnAdjustFrameSize(fnScaleDPI(1002, ppi, 96), 0), fnAdjustFrameSize(fnScaleDPI(642, ppi, 96), 0));
            const QRect now(pos(), size());
            // Height comes before width in the last two arguments, the opposite of a QRect.
            pcStoreFormRSize(*tr, SystemDef.OPCODE, name, now, now.height(), now.width());
        }
    } catch (const EIBError& e) {
        pcErrFbAccess(e, QStringLiteral("TBSDI.GetFormSize"), QString());
    }
}

void TBSDI::PutFormSize()
{
    if (!FormSize)
        return;
    // The records end with the form's closing, even when the size cannot be stored for lack of a
    // connection.
    FreeControlSize();
    TIBTransaction* tr = AccDbLink().IBTransactionDEF;
    if (!tr || !tr->DefaultDatabase() || !tr->DefaultDatabase()->Connected())
        return;
    TFormSizeStoreInput in;
    in.Form = QRect(pos(), size());
    in.Maximized = isMaximized();
    if (QWidget* mf = mainForm())
        in.MainClient = mf->size();
    in.ControlBarHeight = SystemDef.ControlBarHeight;
    in.FlameHeight = SystemDef.FlameHeight;
    try {
        fnUpdateFormRSize(*tr, SystemDef.OPCODE, objectName(), fnFormSizeToStore(in));
    } catch (const EIBError& e) {
        pcErrFbAccess(e, QStringLiteral("TBSDI.PutFormSize"), QString());
    }
}

void TBSDI::ResetSizeGridUIControl(QObject* sender, int defValueChange)
{
    // Records the widths before they are scaled below, so m_sizes holds the unscaled values for
    // this grid.
    ResetFSizeParGridUIControl();
    // A ratio of 0 is taken as not set yet. It is then worked out with two decimals, 1.23 for
    // heights 16 and 13, where InitFormProperty would give 1.2.
    if (ZoomRaito == 0) {
        const int ppi = logicalDpiY() > 0 ? logicalDpiY() : 96;
        ZoomRaito = fnZoomRaito(fontHeight(SystemDef.NowFont, ppi), fontHeight(SystemDef.DefaultFont, ppi), 2);
    }
    const double r = ZoomRaito;
    // Multiplies the present sizes, unlike InitFormProperty, so each call enlarges again: at 1.2 a
    // column of 100 becomes 120 and then 144. Call it once after the columns have been given their
    // design widths.
    if (auto* tv = qobject_cast<QTableView*>(sender)) {
        if (defValueChange == 1) {
            tv->verticalHeader()->setDefaultSectionSize(static_cast<int>(tv->verticalHeader()->defaultSectionSize() * r));
            // As at the first show: a header of fixed height grows by the ratio, any
            // other follows its font by itself.
            QHeaderView* header = tv->horizontalHeader();
            if (header->minimumHeight() == header->maximumHeight())
                header->setFixedHeight(static_cast<int>(header->height() * r));
        }
        for (int c = 0; c < tv->horizontalHeader()->count(); ++c)
            tv->horizontalHeader()->resizeSection(c, static_cast<int>(tv->horizontalHeader()->sectionSize(c) * r));
    } else if (auto* trv = qobject_cast<QTreeView*>(sender)) {
        for (int c = 0; c < trv->header()->count(); ++c)
            trv->header()->resizeSection(c, static_cast<int>(trv->header()->sectionSize(c) * r));
    }
}

void TBSDI::SetInitFormSize(int, int, int AWidth, int AHeight, bool AReSet)
{
    TIBTransaction* tr = AccDbLink().IBTransactionDEF;
    if (!tr || !tr->DefaultDatabase())
        return;
    // A width or height of 0 means the form's present one.
    const int w = AWidth == 0 ? width() : AWidth;
    const int h = AHeight == 0 ? height() : AHeight;
    try {
        // An existing row, and with it the operator's own size, is kept unless AReSet asks for it
        // to be replaced.
        if (AReSet || !fnFormRSizeExists(*tr, SystemDef.OPCODE, objectName()))
            pcStoreFormRSize(*tr, SystemDef.OPCODE, objectName(), QRect(0, 0, w, h), h, w);
    } catch (const EIBError& e) {
        pcErrFbAccess(e, QStringLiteral("TBSDI.InitFormSize"), QString());
    }
}

// ---------------------------------------------------------------------------
// Settings and history
// ---------------------------------------------------------------------------

void TBSDI::SetRegGroup(const QString& value)
{
    // Setting the group that is already loaded does not read it again.
    if (value == m_regGroup)
        return;
    m_regGroup = value;
    // Cleared before loading, so that if the load fails no value of the former group is answered
    // for the new one.
    REGLIST1.clear();
    REGLIST2.clear();
    if (value.isEmpty())
        return;
    TIBTransaction* tr = datTransaction();
    if (!tr)
        throw ENotConnectedError(QStringLiteral("TBSDI.SetRegGroup"), QStringLiteral("no data set is open"));
    pcLoadAccRegGroup(*tr, value, REGLIST1, REGLIST2);
}

QVariant TBSDI::fnGetAccReg(const QString& group, const QString& field, const QString& type, const QString& val)
{
    // A value of the loaded group is answered from memory: the two lists run in parallel, names in
    // the first and values at the same index in the second. A name not found there is read from
    // the database, with val as the default.
    if (group == m_regGroup && !REGLIST1.isEmpty()) {
        const int i = REGLIST1.indexOf(field);
        if (i >= 0)
            return fnRegTextToValue(type, REGLIST2.value(i));
    }
    TIBTransaction* tr = datTransaction();
    if (!tr)
        throw ENotConnectedError(QStringLiteral("TBSDI.fnGetAccReg"), QStringLiteral("no data set is open"));
    return fnRegTextToValue(type, fnReadAccRegText(*tr, group, field, type, val));
}

void TBSDI::pcPutAccReg(const QString& group, const QString& field, const QString& type, const QVariant& val)
{
    TIBTransaction* tr = datTransaction();
    if (!tr)
        throw ENotConnectedError(QStringLiteral("TBSDI.pcPutAccReg"), QStringLiteral("no data set is open"));
    pcWriteAccRegValue(*tr, group, field, type, val);
}

QVariant TBSDI::fnGetSisetuItem(const QString& scode, const QString& group, const QString& field,
                                const QString& type, const QVariant& val)
{
    QString def;
    try {
        // The default is turned into text because every way out converts text back by type. The
        // stored value, the default and the value after an error therefore come out in the same
        // form.
        if (!fnRegValueToText(type, val, def))
            def = val.toString();
    } catch (const EAccRegTypeError&) {
        def = val.toString();  // a default that does not fit reads as its type's zero
    }
    TIBTransaction* tr = datTransaction();
    // A closed data set yields the default here, where fnGetAccReg throws.
    if (!tr)
        return fnRegTextToValue(type, def);
    try {
        return fnRegTextToValue(type, fnReadSisetuText(*tr, scode, group, field, type, def));
    } catch (const EIBError& e) {
        pcErrFbAccess(e, QStringLiteral("TBSDI.fnGetSisetuItem"), QString());
        // A lost connection is passed on: the caller must not go on with a
        // value that was never read.
        if (e.ConnectionLost())
            throw;
        // The caller's default, so a failed read never yields an unset value.
        return fnRegTextToValue(type, def);
    }
}

void TBSDI::pcPutSisetuItem(const QString& scode, const QString& group, const QString& field, const QString& type,
                            const QVariant& val)
{
    TIBTransaction* tr = datTransaction();
    // Without an open data set the value is dropped silently, so a caller that depends on it must
    // make sure that one is open.
    if (!tr)
        return;
    try {
        pcWriteSisetuValue(*tr, scode, group, field, type, val);
    } catch (const EIBError& e) {
        pcErrFbAccess(e, QStringLiteral("TBSDI.pcPutSisetuItem"), QString());
    }
}

QString TBSDI::fnGetSysKCODE(const QString& par)
{
    TIBTransaction* tr = datTransaction();
    if (!tr)
        throw ENotConnectedError(QStringLiteral("TBSDI.fnGetSysKCODE"), QStringLiteral("no data set is open"));
    // The second argument picks the code, where fnGetSysKNAME passes false for the name. Errors go
    // to the caller unreported here.
    return fnReadAccDef2(*tr, true, par);
}

QString TBSDI::fnGetSysKNAME(const QString& par)
{
    TIBTransaction* tr = datTransaction();
    if (!tr)
        throw ENotConnectedError(QStringLiteral("TBSDI.fnGetSysKNAME"), QStringLiteral("no data set is open"));
    try {
        // Ends only a transaction it started: a caller's open work is not committed here.
        return fnReadAccDef2(*tr, false, par);
    } catch (const EIBError& e) {
        pcErrFbAccess(e, QStringLiteral("fnGetSysKname"), QString());
        throw;
    }
}

void TBSDI::PutProcRirekiInfo(int mode)
{
    // Dialogs shown before a data set is open (login, data selection) have no history.
    TIBTransaction* tr = datTransaction();
    if (!tr)
        return;
    try {
        // The title is taken at the moment of the call, so a form that changes its title in
        // between ends its entry under the new one.
        pcPutProcRireki(*tr, SystemDef.OPCODE, windowTitle(), SystemDef.PCNAME, mode);
    } catch (const EIBError& e) {
        pcErrFbAccess(e, QStringLiteral("TBSDI.PutProcRirekiInfo"), QString());
        // Passed on after reporting, so that FormShow and done() can catch this type silently and
        // the operator sees the error once.
        throw;
    }
}

void TBSDI::ZenkaiGamenValueFukugen()
{
    // The value is filed under the form's object name, so the name must stay the same from one run
    // to the next. Names that differ just in case share one value, as the key is in capitals.
    GamenValue = m_gamenKeyValue->ValueFukugen(objectName());
}

void TBSDI::GamenValueHozon()
{
    m_gamenKeyValue->ValueHozon(objectName(), GamenValue);
}

// Answers 1 when the date falls in the period closed by the audit and 0 when it does not. The
// message is extra: it appears only for an AShowMessage of 1, and the caller must refuse the
// operation on the result alone.
int TBSDI::IsKansaZumiHizuke(int AProcType, TDateTime AHizuke, int AKessan, int AShowMessage)
{
    if (!fnIsKansaZumiHizuke(AHizuke, AKessan))
        return 0;
    if (AShowMessage == 1) {
        const QString d = fnDateToStr(QStringLiteral("yyyy/mm/dd"), 1, AccInf.KANSA_FIXDATE);
        QString text;
        // The kind of operation picks the wording. An unknown number shows no message, but the
        // answer is still 1.
        switch (AProcType) {
        case 0: text = QStringLiteral("%1以前の日付は監査処理が終了しているため、入力が禁止されています。").arg(d); break;
        case 1: text = QStringLiteral("この仕訳は監査処理が終了しているため、修正は禁止されています。"); break;
        case 2: text = QStringLiteral("この仕訳は監査処理が終了しているため、削除は禁止されています。"); break;
        case 3: text = QStringLiteral("この仕訳は監査処理が終了しているため、削除取消は禁止されています。"); break;
        case 4: text = QStringLiteral("%1以前の日付は監査処理が終了しているため、転送が禁止されています。").arg(d); break;
        case 5: text = QStringLiteral("%1以前の日付は監査処理が終了しているため、削除は禁止されています。").arg(d); break;
        case 6: text = QStringLiteral("%1以前の日付は監査処理が終了しているため、作成が禁止されています。").arg(d); break;
        default: break;
        }
        if (!text.isEmpty())
            fnMessageDlg(text, mtWarning, mbOK);
    }
    return 1;
}

QString TBSDI::CaretPosAddText(QObject* sender, const QString& text) const
{
    auto* e = qobject_cast<QLineEdit*>(sender);
    if (!e)
        return QString();
    // Without a selection Qt answers -1 as its start, so the cursor position is used with length 0
    // and the text is inserted there. The edit itself is not changed: the caller gets the new text
    // and has to set it.
    const int start = e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
    const int len = e->hasSelectedText() ? static_cast<int>(e->selectedText().size()) : 0;
    return fnCaretPosAddText(e->text(), start, len, text, e->maxLength());
}
