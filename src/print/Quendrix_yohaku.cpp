/*
 * Runs the dialog for print margins and spacing, with the edit field and step buttons it is built
 * from. A key typed in a field passes the key filter, then the length check, then the reading
 * capture, and only then reaches QLineEdit. The step buttons keep no number of their own: they
 * read and write their field's text. A number out of range may stand in a field while it is
 * edited; it is clamped when the focus leaves and again on OK. The dialog's results are written on
 * OK alone, so a cancelled dialog leaves them as they were.
 */
#include "print/Quendrix_yohaku.h"
#include "ui/SDI.h"

#include <QDropEvent>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

// The filter sees the text before the key but not the cursor position, so it judges a key as if it
// were appended. W lifts some of the tests, because the key then replaces the whole text.
QChar QdrKeyFilter(const QString& T, QChar c, int mode, bool W)
{
    const bool bs = c == QChar(8);
    const bool digit = c >= u'0' && c <= u'9';
    // True for "0" and "00", false for "10" and for the empty text.
    auto intZero = [&] {
        bool ok = false;
        const long long v = T.toLongLong(&ok);
        return ok && v == 0;
    };
    switch (mode) {
    case 0:
    case 1:
        if (bs)
            return mode == 1 ? c : QChar();
        if (!digit)
            return QChar();
        // "0" takes no second zero, while "10" may grow to "100". W is not asked here: a zero
        // typed over a selected "0" is dropped, which leaves the same text.
        if (c == u'0' && !T.isEmpty() && intZero())
            return QChar();
        return c;
    case 2:
        if (bs)
            return c;
        // The point needs a character before it and may occur once: "3" becomes "3.", but "3.1"
        // takes no other.
        if (c == u'.')
            return (T.contains(u'.') || T.isEmpty()) ? QChar() : c;
        if (!digit)
            return QChar();
        if (!W && c == u'0' && (T == u"0" || T == u"."))
            return QChar();
        return c;
    case 3:
        if (bs)
            return c;
        // With "-5" fully selected a minus replaces it; "5" takes none, even with the cursor in
        // front of it.
        if (c == u'-')
            return (W || T.isEmpty()) ? c : QChar();
        if (!digit)
            return QChar();
        // A zero is dropped after a lone "0" or "-", so typing at the end gives neither "00" nor
        // "-0".
        if (!W && c == u'0' && (T == u"0" || T == u"-"))
            return QChar();
        return c;
    case 4:
        if (bs)
            return c;
        // A lone minus counts as text before the point, so "-.5" can be typed.
        if (c == u'.')
            return (T.contains(u'.') || T.isEmpty()) ? QChar() : c;
        if (c == u'-')
            return (W || T.isEmpty()) ? c : QChar();
        if (!digit)
            return QChar();
        if (!W && c == u'0' && (T == u"0" || T == u"." || T == u"-"))
            return QChar();
        return c;
    default:
        return QChar();
    }
}

TEditQdr::TEditQdr(QWidget* parent) : QLineEdit(parent)
{
    // dropEvent asks this same attribute, so a caller that turns the input method on also lets
    // dropped text in.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setContextMenuPolicy(Qt::NoContextMenu);
}

// Empty text, a lone "-" and a number too large for 64 bits all read as 0; callers cannot tell
// them from a typed zero.
long long TEditQdr::Long() const
{
    bool ok = false;
    const long long v = text().trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

void TEditQdr::SetLong(long long v)
{
    // Zero leaves the old text standing; it does not clear the field.
    if (v != 0)
        setText(QString::number(v));
}

Currency TEditQdr::Curr() const
{
    return Currency::fromString(text().trimmed()).value_or(Currency());
}

void TEditQdr::SetCurr(Currency v)
{
    if (!v.isZero())
        setText(v.toString());
}

QString TEditQdr::kana()
{
    return m_capture.halfWidthKana().left(1024);
}

void TEditQdr::SetKana(const QString& s)
{
    if (!s.isEmpty())
        m_capture.setReading(s);
}

bool TEditQdr::fitsTyped(const QString& s) const
{
    // The selection is subtracted because the new text replaces it. With MaxChars 3 and the text
    // "-10" another digit is refused, but with the "0" selected the sum is 3 - 1 + 1 = 3 and it
    // fits.
    return MaxChars <= 0 || text().size() - selectedText().size() + s.size() <= MaxChars;
}

void TEditQdr::inputMethodEvent(QInputMethodEvent* e)
{
    if (!fitsTyped(e->commitString())) {
        // A composed text is taken as far as the field has room for it.
        const qsizetype room = std::max<qsizetype>(0, MaxChars - (text().size() - selectedText().size()));
        QInputMethodEvent cut(e->preeditString(), e->attributes());
        cut.setCommitString(e->commitString().left(room), e->replacementStart(), e->replacementLength());
        inputMethodEvent(&cut);
        return;
    }
    // The capture is fed after any cut to the field's room, so it gets the same committed text as
    // the line edit.
    if (KanaSw) {
        m_capture.preedit(e->preeditString());
        m_capture.commit(e->commitString());
    }
    QLineEdit::inputMethodEvent(e);
}

void TEditQdr::dropEvent(QDropEvent* e)
{
    // A dropped text is refused where a pasted one is, and where it does not fit.
    if (!testAttribute(Qt::WA_InputMethodEnabled) || !e->mimeData() || !fitsTyped(e->mimeData()->text())) {
        e->ignore();
        return;
    }
    QLineEdit::dropEvent(e);
}

bool TEditQdr::event(QEvent* e)
{
    // With the input method off, pasting does nothing.
    if (e->type() == QEvent::ShortcutOverride) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->matches(QKeySequence::Paste)) {
            // Accepting the override makes Qt deliver the keys to this field as an ordinary key
            // press instead of firing a Paste shortcut of the window; keyPressEvent then drops it.
            e->accept();
            return true;
        }
    }
    return QLineEdit::event(e);
}

void TEditQdr::focusInEvent(QFocusEvent* e)
{
    // QLineEdit may set a selection of its own on focus, so it runs first and CursorPos has the
    // last word.
    QLineEdit::focusInEvent(e);
    m_capture.clear();
    switch (CursorPos) {
    case cpAllSel: selectAll(); break;
    case cpLeft: setCursorPosition(0); break;
    case cpRight: setCursorPosition(int(text().size())); break;
    }
}

void TEditQdr::keyPressEvent(QKeyEvent* e)
{
    if (e->matches(QKeySequence::Paste))
        return;
    const bool noMods = (e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0;
    const bool whole = !text().isEmpty() && selectedText().size() == text().size();
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter moves on whatever modifiers are held. Returning here also keeps the key from the
        // dialog, which could press a default button.
        if (KeyStyles & ksEnter) {
            focusNextChild();
            return;
        }
        break;
    case Qt::Key_Up:
        if (noMods && (KeyStyles & ksUp)) {
            focusPreviousChild();
            return;
        }
        break;
    case Qt::Key_Down:
        if (noMods && (KeyStyles & ksDown)) {
            focusNextChild();
            return;
        }
        break;
    case Qt::Key_Left:
        // selectAll() leaves the cursor at the end, so after entry with cpAllSel the first Left
        // stays in the field; the next one at position 0 leaves it.
        if (noMods && (KeyStyles & ksLeft) && cursorPosition() == 0 && (!hasSelectedText() || whole)) {
            focusPreviousChild();
            return;
        }
        break;
    case Qt::Key_Right:
        // After entry with cpAllSel the text is wholly selected and Right leaves at once. An empty
        // field never counts as wholly selected, so Right stays there.
        if (noMods && (KeyStyles & ksRight) && whole) {
            focusNextChild();
            return;
        }
        break;
    default:
        break;
    }
    // Control characters, such as Ctrl+A produces, fail isPrint() and go on to QLineEdit
    // unfiltered.
    if (FilterMode >= 0 && !e->text().isEmpty() && e->key() != Qt::Key_Backspace && e->key() != Qt::Key_Delete) {
        const QChar c = e->text().at(0);
        if (c.isPrint() && QdrKeyFilter(text(), c, FilterMode, whole).isNull())
            return;
    }
    if (e->key() != Qt::Key_Backspace && e->key() != Qt::Key_Delete && !e->text().isEmpty()
        && e->text().at(0).isPrint() && !fitsTyped(e->text()))
        return;
    // Placed after the refusals, so a dropped key never enters the reading.
    if (KanaSw && hasFocus() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        m_capture.typed(e->text());
    QLineEdit::keyPressEvent(e);
}


// ---- the step buttons ----

TQdrUpDown::TQdrUpDown(TEditQdr* buddy, int min, int max, int increment, QWidget* parent)
    : QWidget(parent), m_buddy(buddy), m_min(min), m_max(max), m_increment(increment)
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    UpButton = new QToolButton(this);
    DownButton = new QToolButton(this);
    UpButton->setArrowType(Qt::UpArrow);
    DownButton->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {UpButton, DownButton}) {
        // Auto repeat keeps stepping while a button is held. Without focus of their own, the
        // buttons leave it in the field, so a press does not set off the clamping on focus loss.
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(16, 11);
        lay->addWidget(b);
    }
    connect(UpButton, &QToolButton::clicked, this, [this] { StepUp(); });
    connect(DownButton, &QToolButton::clicked, this, [this] { StepDown(); });
}

int TQdrUpDown::Position() const
{
    // Clamped as a 64-bit number before narrowing, so a typed 99999999999 gives m_max and not a
    // wrapped int.
    return int(std::clamp<long long>(m_buddy->Long(), m_min, m_max));
}

void TQdrUpDown::SetPosition(int v)
{
    m_buddy->setText(QString::number(std::clamp(v, m_min, m_max)));
}

void TQdrUpDown::StepUp()
{
    // Clamped before and after the step: with -100..100 by 10, 95 goes up to 100, and from there
    // down to 90.
    SetPosition(Position() + m_increment);
}

void TQdrUpDown::StepDown()
{
    SetPosition(Position() - m_increment);
}

// ---- the dialog ----

Tfmyohaku::Tfmyohaku(QWidget* parent) : QDialog(parent)
{
    pcSetDialogFrame(this);
    setWindowTitle(QStringLiteral("設定"));
    QFont f(QStringLiteral("ＭＳ Ｐゴシック"));
    f.setPointSize(9);
    setFont(f);
    auto* lay = new QVBoxLayout(this);
    auto makeEdit = [&](QWidget* parentW) {
        auto* e = new TEditQdr(parentW);
        e->setFixedWidth(50);
        e->setText(QStringLiteral("0"));
        e->setAlignment(Qt::AlignRight);
        e->FilterMode = 3;
        // Three characters allow -99 to 999 to be typed; -100 is reached with the step buttons,
        // whose setText is not held to this limit.
        e->MaxChars = 3;
        e->installEventFilter(this);
        return e;
    };
    auto* margins = new QGroupBox(QStringLiteral("余白設定"), this);
    auto* mg = new QGridLayout(margins);
    mg->addWidget(new QLabel(QStringLiteral("逆方向はマイナス （max=100）"), margins), 0, 0, 1, 3);
    // The form's two direction captions, kept hidden as the form has them.
    for (const QString& caption : {QStringLiteral("左右"), QStringLiteral("上下")})
        (new QLabel(caption, margins))->setVisible(false);
    ED_TOP = makeEdit(margins);
    ED_LEFT = makeEdit(margins);
    ED_TOP->setObjectName(QStringLiteral("ED_TOP"));
    ED_LEFT->setObjectName(QStringLiteral("ED_LEFT"));
    // The fields count tenths of a millimetre: a step is 1 mm and the limits are 10 mm either way.
    // FieldExit has its own copy of the limits, so change both together.
    UpDown2 = new TQdrUpDown(ED_TOP, -100, 100, 10, margins);
    UpDown1 = new TQdrUpDown(ED_LEFT, -100, 100, 10, margins);
    UpDown2->setObjectName(QStringLiteral("UpDown2"));
    UpDown1->setObjectName(QStringLiteral("UpDown1"));
    mg->addWidget(new QLabel(QStringLiteral("上 ↓"), margins), 1, 0);
    mg->addWidget(ED_TOP, 1, 1);
    mg->addWidget(UpDown2, 1, 2);
    mg->addWidget(new QLabel(QStringLiteral("左 →"), margins), 2, 0);
    mg->addWidget(ED_LEFT, 2, 1);
    mg->addWidget(UpDown1, 2, 2);
    mg->addWidget(new QLabel(QStringLiteral("(1/10)mm"), margins), 1, 3, 2, 1);
    lay->addWidget(margins);

    SpacingGroup = new QGroupBox(QStringLiteral("行間隔・文字間隔"), this);
    auto* sg = new QGridLayout(SpacingGroup);
    ED_ROW = makeEdit(SpacingGroup);
    ED_COL = makeEdit(SpacingGroup);
    ED_ROW->setObjectName(QStringLiteral("ED_ROW"));
    ED_COL->setObjectName(QStringLiteral("ED_COL"));
    // Tenths of a percent: a step is 0.1 % and the limits are 5 % either way.
    UpDown3 = new TQdrUpDown(ED_ROW, -50, 50, 1, SpacingGroup);
    UpDown4 = new TQdrUpDown(ED_COL, -50, 50, 1, SpacingGroup);
    UpDown3->setObjectName(QStringLiteral("UpDown3"));
    UpDown4->setObjectName(QStringLiteral("UpDown4"));
    sg->addWidget(new QLabel(QStringLiteral("縦補正"), SpacingGroup), 0, 0);
    sg->addWidget(ED_ROW, 0, 1);
    sg->addWidget(UpDown3, 0, 2);
    sg->addWidget(new QLabel(QStringLiteral("横補正"), SpacingGroup), 1, 0);
    sg->addWidget(ED_COL, 1, 1);
    sg->addWidget(UpDown4, 1, 2);
    sg->addWidget(new QLabel(QStringLiteral("(1/10) ％"), SpacingGroup), 0, 3);
    sg->addWidget(new QLabel(QStringLiteral("(max=50)"), SpacingGroup), 1, 3);
    lay->addWidget(SpacingGroup);

    auto* ok = new QPushButton(QStringLiteral("ＯＫ"), this);
    ok->setObjectName(QStringLiteral("Button1"));
    // Keeps OK from becoming the dialog's default button, as Enter is meant to move between the
    // fields.
    ok->setAutoDefault(false);
    lay->addWidget(ok, 0, Qt::AlignHCenter);
    connect(ok, &QPushButton::clicked, this, [this] { Button1Click(); });
}

void Tfmyohaku::SetTOPMargin(int v)
{
    // Compared with the last value set here, not with the field, so setting the same value again
    // keeps what the user typed. The start value 0 matches the "0" from makeEdit.
    if (v != m_top) {
        UpDown2->SetPosition(v);
        m_top = v;
    }
}

void Tfmyohaku::SetLEFTMargin(int v)
{
    if (v != m_left) {
        UpDown1->SetPosition(v);
        m_left = v;
    }
}

void Tfmyohaku::SetTATEHOSEI(int v)
{
    // The value is in thousandths: 1020 shows 20 and 950 shows -50. Outside 950..1050, 0 included,
    // the field shows 0 and not the nearest limit.
    UpDown3->SetPosition((v >= 950 && v <= 1050) ? v - 1000 : 0);
    m_tate = v;
}

void Tfmyohaku::SetYOKOHOSEI(int v)
{
    UpDown4->SetPosition((v >= 950 && v <= 1050) ? v - 1000 : 0);
    m_yoko = v;
}

void Tfmyohaku::SetSpacingVisible(bool on)
{
    SpacingGroup->setVisible(on);
    // Fits the dialog to the group shown or hidden. Hidden fields are still read on OK.
    adjustSize();
}

void Tfmyohaku::FieldExit(TEditQdr* ed)
{
    const long long v = ed->Long();
    const int lim = (ed == ED_TOP || ed == ED_LEFT) ? 100 : 50;
    if (v < -lim)
        ed->setText(QString::number(-lim));
    else if (v > lim)
        ed->setText(QString::number(lim));
}

void Tfmyohaku::Button1Click()
{
    // Clamped before reading, since OK can be pressed without the last field having lost the
    // focus.
    for (TEditQdr* e : {ED_TOP, ED_LEFT, ED_ROW, ED_COL})
        FieldExit(e);
    FTOPMargin = int(ED_TOP->Long());
    FLEFTMargin = int(ED_LEFT->Long());
    // Turns the correction back into thousandths: 5 gives 1005, that is 100.5 %.
    FVRATIO = 1000 + int(ED_ROW->Long());
    FHRATIO = 1000 + int(ED_COL->Long());
    accept();
}

bool Tfmyohaku::eventFilter(QObject* o, QEvent* e)
{
    // The event is passed on after the clamping, so the field still does its own focus handling.
    if (e->type() == QEvent::FocusOut)
        if (auto* ed = dynamic_cast<TEditQdr*>(o))
            FieldExit(ed);
    return QDialog::eventFilter(o, e);
}
