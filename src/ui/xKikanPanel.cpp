/*
 * Draws a row of cells standing for periods and turns mouse and keyboard input into a selected run
 * of them. Two pairs of indexes carry the selection: m_anchor and m_end follow the input, m_stno
 * and m_edno are what callers read. A mouse drag moves the first pair and copies it to the second
 * on release, while arrow keys write both at once. Changes reach the screen as label palettes,
 * through paintRange during input and PaintCells otherwise. Listeners hear of a mouse choice at
 * the button release, and of a keyboard choice at Enter or when the focus leaves.
 */
#include "ui/xKikanPanel.h"

#include "common/uAccDateCmp.h"
#include "ui/FenmorEditLib.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

#include <algorithm>

namespace {

const QColor kBtnFace(0xF0, 0xF0, 0xF0);
const QColor kWindowText(Qt::black);
const QColor kGray(0x80, 0x80, 0x80);

} // namespace

QVector<QRect> fnKikanCellRects(int width, int height, int n)
{
    QVector<QRect> r;
    const int w = std::max(1, (width - 8) / n);
    // With width 111 and 4 cells, w is 25 and spare is 3: the cells start at 4, 30, 56 and 82, the
    // first three 26 wide, which leaves 4 pixels at the right.
    int spare = width - (w * n + 8);
    const int h = height - 6;
    int e = 0;
    for (int j = 0; j < n; ++j) {
        const bool widen = spare > 0;
        r << QRect(j * w + e + 4, 3, widen ? w + 1 : w, h);
        if (widen) {
            --spare;
            ++e;
        }
    }
    return r;
}

// Rounds down, so 111 with 4 cells gives 108; a width too small for one pixel per cell grows to n
// + 8. A snapped width snaps to itself, which resizeEvent relies on.
int fnKikanSnapWidth(int width, int n)
{
    return std::max(1, (width - 8) / n) * n + 8;
}

int fnKikanMonthOffset(int iSime, TDateTime kishu, TDateTime date)
{
    const int e = fnGetTukisu(iSime, kishu, date);
    return e < 0 || e > 11 ? 11 : e;
}

bool fnKikanValidSime(int iSime)
{
    return (iSime >= 1 && iSime <= 28) || iSime == 99;
}

TxKikanPanelBase::TxKikanPanelBase(int cells, QWidget* parent) : QFrame(parent), m_layoutCount(cells)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kBtnFace);
    setPalette(pal);
    for (int i = 0; i < cells; ++i) {
        m_fnum << i;
        auto* c = new QLabel(this);
        c->setObjectName(QStringLiteral("No%1").arg(i + 1));
        c->setAlignment(Qt::AlignCenter);
        c->setAutoFillBackground(true);
        // Clicks pass through the labels to the panel, which finds the cell itself in cellAt.
        c->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_cells << c;
    }
    m_kikan = cells - 1;
    m_edno = cells - 1;
    m_end = m_edno;
}

void TxKikanPanelBase::setCell(int i, const QString& caption, bool enabled)
{
    m_cells[i]->setText(caption);
    m_cells[i]->setEnabled(enabled);
}

// Takes the four values unclamped, so the caller must pass a selection that fits the range, with
// stMonth not above kikan: the clamps in setStno and setEdno need that order.
void TxKikanPanelBase::setRange(int stMonth, int kikan, int stno, int edno)
{
    m_stMonth = stMonth;
    m_kikan = kikan;
    m_stno = stno;
    m_edno = edno;
    m_anchor = m_stno;
    m_end = m_edno;
    arrange();
    PaintCells();
}

void TxKikanPanelBase::setLayoutCount(int n)
{
    m_layoutCount = std::clamp(n, 1, cellCount());
    // Cells past n are hidden and get no rectangle from arrange, so the mouse cannot hit them.
    for (int i = 0; i < cellCount(); ++i)
        m_cells[i]->setVisible(i < m_layoutCount);
    arrange();
}

void TxKikanPanelBase::setKikanMove(bool on)
{
    m_kikanMove = on;
    // Without runs the selection shrinks to its first cell: 3..7 becomes 3..3.
    if (!on)
        setEdno(m_stno);
    PaintCells();
}

void TxKikanPanelBase::setStno(int v)
{
    m_stno = std::clamp(v, m_stMonth, m_kikan);
    m_edno = std::clamp(m_edno, m_stMonth, m_kikan);
    // A start written past the end becomes the end: with 2..5 selected, writing 8 gives 5..8.
    if (m_stno > m_edno)
        std::swap(m_stno, m_edno);
    m_anchor = m_stno;
    m_end = m_edno;
    PaintCells();
}

void TxKikanPanelBase::setEdno(int v)
{
    m_edno = std::clamp(v, m_stMonth, m_kikan);
    m_stno = std::clamp(m_stno, m_stMonth, m_kikan);
    if (m_stno > m_edno)
        std::swap(m_stno, m_edno);
    m_anchor = m_stno;
    m_end = m_edno;
    PaintCells();
}

QString TxKikanPanelBase::cellCaption(int i) const
{
    return m_cells[i]->text();
}

// Judges by the colour last painted, not by the indexes, so during a drag it follows the running
// selection.
bool TxKikanPanelBase::cellSelectedLook(int i) const
{
    return m_cells[i]->palette().color(QPalette::Window) == (isEnabled() ? m_backColor : m_disabledColor);
}

void TxKikanPanelBase::setCellColors(int i, const QColor& back, const QColor& text)
{
    QPalette pal = m_cells[i]->palette();
    // All three groups get the same colours, so neither a disabled cell nor an inactive window
    // changes the look.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Window, back);
        pal.setColor(group, QPalette::WindowText, text);
    }
    m_cells[i]->setPalette(pal);
}

bool TxKikanPanelBase::confirmedLook(int, QColor&, QColor&) const
{
    return false;
}

void TxKikanPanelBase::unselectedColors(int i, QColor& back, QColor& text) const
{
    if (!confirmedLook(i, back, text)) {
        back = kBtnFace;
        text = kWindowText;
    }
}

void TxKikanPanelBase::PaintCells()
{
    // The pair can be reversed while Shift and an arrow key extend the run leftwards.
    const int lo = std::min(m_stno, m_edno), hi = std::max(m_stno, m_edno);
    for (int i = 0; i < cellCount(); ++i) {
        const bool in = i >= lo && i <= hi;
        if (isEnabled()) {
            QColor back, text;
            unselectedColors(i, back, text);
            if (in)
                setCellColors(i, m_backColor, m_fontColor);
            else
                setCellColors(i, back, text);
        } else {
            setCellColors(i, in ? m_disabledColor : kBtnFace, kGray);
        }
    }
    update();
}

// Shows a run that may not be in m_stno and m_edno yet, as in a drag; either end may come first.
void TxKikanPanelBase::paintRange(int a, int b)
{
    const int lo = std::min(a, b), hi = std::max(a, b);
    for (int i = 0; i < cellCount(); ++i) {
        QColor back, text;
        unselectedColors(i, back, text);
        if (i >= lo && i <= hi)
            setCellColors(i, m_backColor, m_fontColor);
        else
            setCellColors(i, back, text);
    }
}

void TxKikanPanelBase::arrange()
{
    m_rects = fnKikanCellRects(width(), height(), m_layoutCount);
    for (int i = 0; i < m_layoutCount; ++i) {
        m_cells[i]->setGeometry(m_rects[i]);
        m_cells[i]->setFont(font());
    }
}

void TxKikanPanelBase::resizeEvent(QResizeEvent* e)
{
    QFrame::resizeEvent(e);
    const int snapped = fnKikanSnapWidth(width(), m_layoutCount);
    // This can re-enter resizeEvent; the nested call finds the width already snapped and stops
    // there.
    if (snapped != width())
        resize(snapped, height());
    arrange();
}

int TxKikanPanelBase::cellAt(const QPoint& p) const
{
    // Compares x alone, so the strips above and below a cell count as part of it.
    for (int i = 0; i < m_rects.size(); ++i)
        if (p.x() >= m_rects[i].left() && p.x() <= m_rects[i].right())
            return i;
    return -1;
}

void TxKikanPanelBase::mousePressEvent(QMouseEvent* e)
{
    const int c = cellAt(e->position().toPoint());
    if (c < 0 || !m_cells[c]->isEnabled()) {
        e->accept();
        return;
    }
    const QPoint local = e->position().toPoint() - m_rects[c].topLeft();
    if (e->button() == Qt::LeftButton) {
        setFocus(Qt::MouseFocusReason);
        // A cell past the selectable range starts no drag and leaves the selection as it was, yet
        // mouseDown is still sent.
        if (c > m_kikan) {
            m_anchor = m_stno;
            m_end = m_edno;
        } else {
            m_anchor = m_end = c;
            m_drag = true;
            paintRange(c, c);
        }
    }
    emit mouseDown(e->button(), e->modifiers(), local.x(), local.y());
}

void TxKikanPanelBase::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_kikanMove || !m_drag)
        return;
    const int c = cellAt(e->position().toPoint());
    // Over the border or a cell that cannot be chosen, the run keeps its last end.
    if (c >= 0 && m_cells[c]->isEnabled() && c <= m_kikan && c != m_end) {
        m_end = c;
        paintRange(m_anchor, m_end);
    }
}

void TxKikanPanelBase::mouseReleaseEvent(QMouseEvent* e)
{
    // m_drag is set by a left press on a selectable cell; without it there is nothing to commit.
    if (e->button() != Qt::LeftButton || !m_drag)
        return;
    m_drag = false;
    m_stno = std::min(m_anchor, m_end);
    m_edno = std::max(m_anchor, m_end);
    PaintCells();
    const int c = cellAt(e->position().toPoint());
    const QPoint local = c >= 0 ? e->position().toPoint() - m_rects[c].topLeft() : e->position().toPoint();
    emit mouseUp(Qt::LeftButton, e->modifiers(), local.x(), local.y());
}

// Does not start a drag, so the release that follows sends no second mouseUp.
void TxKikanPanelBase::mouseDoubleClickEvent(QMouseEvent* e)
{
    const int c = cellAt(e->position().toPoint());
    if (c >= 0 && m_cells[c]->isEnabled())
        emit dblClick();
}

void TxKikanPanelBase::keyPressEvent(QKeyEvent* e)
{
    // Arrow keys on the numeric pad carry the keypad modifier, which must not hide Shift.
    const bool shiftOnly = (e->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier;
    switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        KbdMouse = true;
        const bool left = e->key() == Qt::Key_Left;
        if (m_kikanMove && shiftOnly) {
            if (left ? m_end > m_stMonth : m_end < m_kikan)
                m_end += left ? -1 : 1;
        } else if (left ? m_anchor > m_stMonth : m_anchor < m_kikan) {
            // A plain arrow drops the run and steps from its anchor: anchor 3 and end 6 become 4
            // and 4 on Right.
            m_anchor += left ? -1 : 1;
            m_end = m_anchor;
        }
        m_stno = m_anchor;   // ordered when Shift is released
        m_edno = m_end;
        paintRange(m_anchor, m_end);
        e->accept();
        return;
    }
    case Qt::Key_Up:
        NextDlgCtl(this, true);
        e->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Cleared before the focus moves on, or focusOutEvent would report the same choice again.
        KbdMouse = false;
        emit mouseUp(Qt::LeftButton, Qt::NoModifier, 0, 0);
        NextDlgCtl(this, false);
        e->accept();
        return;
    default:
        QFrame::keyPressEvent(e);
    }
}

void TxKikanPanelBase::keyReleaseEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Shift) {
        // Anchor 5 extended left to 3 is stored as 3..5. The anchor itself stays at 5, so a
        // further Shift+Left goes on to 2..5.
        m_stno = std::min(m_anchor, m_end);
        m_edno = std::max(m_anchor, m_end);
        PaintCells();
    }
    QFrame::keyReleaseEvent(e);
}

void TxKikanPanelBase::focusInEvent(QFocusEvent* e)
{
    QFrame::focusInEvent(e);
    KbdMouse = false;
    QPalette pal = palette();
    // The cells have their own background, so the grey shows around them as the focus mark.
    pal.setColor(QPalette::Window, kGray);
    setPalette(pal);
}

void TxKikanPanelBase::focusOutEvent(QFocusEvent* e)
{
    QFrame::focusOutEvent(e);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kBtnFace);
    setPalette(pal);
    // The focus can leave with Shift still down, and its release then goes elsewhere; the pair is
    // ordered here before listeners read it.
    if (m_stno > m_edno)
        std::swap(m_stno, m_edno);
    if (KbdMouse) {
        // Reset before the signal, so that a handler causing another focus change does not trigger
        // a second report.
        KbdMouse = false;
        emit mouseUp(Qt::LeftButton, Qt::NoModifier, 0, 0);
    }
}

void TxKikanPanelBase::changeEvent(QEvent* e)
{
    QFrame::changeEvent(e);
    if (e->type() == QEvent::EnabledChange)
        PaintCells();
    else if (e->type() == QEvent::FontChange)
        arrange();
}

bool TxKikanPanelKakutei::confirmedLook(int i, QColor& back, QColor& text) const
{
    // m_kakuteiMNo is a count from the left: 3 marks cells 0 to 2. On false the colours stay unset
    // and unselectedColors fills in the defaults.
    if (!m_kakuteiMode || i >= m_kakuteiMNo)
        return false;
    back = m_kakuteiBack;
    text = m_kakuteiFont;
    return true;
}
