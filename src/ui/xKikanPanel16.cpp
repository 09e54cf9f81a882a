#include "xKikanPanel16.h"

#include "FenmorEditLib.h"
#include "uAccDateCmp.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

#include <algorithm>

namespace {

const QColor kBtnFace(0xF0, 0xF0, 0xF0);
const QColor kWindowText(Qt::black);
const QColor kGray(0x80, 0x80, 0x80);

bool validSime(int iSime)
{
    return (iSime >= 1 && iSime <= 28) || iSime == 99;
}

} // namespace

int fnKikanSlot16(int iSime, TDateTime kishu, TDateTime date)
{
    const int e = fnGetTukisu(iSime, kishu, date);
    if (e < 0 || e > 11)
        return 15;
    return e + e / 3;
}

TKikanLayout16 fnKikanLayout16(TDateTime kishu, TDateTime kimatu, TDateTime kaisi, int iSime, bool kessan,
                               bool kikanMove)
{
    TKikanLayout16 l;
    int kikan = fnKikanSlot16(iSime, kishu, kimatu);
    if (kessan) {
        kikan = std::min(kikan + 1, 15);
        l.LastNo = kikan;
    } else {
        l.LastNo = std::min(kikan + 1, 15);
    }
    l.FKikan = kikan;
    l.FStMonth = std::min(fnKikanSlot16(iSime, kishu, kaisi), kikan);
    l.Stno = l.FStMonth;
    l.Edno = kikanMove ? l.FKikan : l.Stno;
    for (int i = 0; i < 16; ++i) {
        l.FNUM[i] = -1;
        l.Enabled[i] = i >= l.FStMonth;
    }
    for (int i = 0; i <= l.LastNo; ++i) {
        if (i == l.LastNo || i == 15) {
            l.Caption[i] = QStringLiteral("決");
            l.FNUM[i] = 15;
        } else if (i == 3 || i == 7 || i == 11) {
            l.Caption[i] = QStringLiteral("・");
            l.FNUM[i] = i;
        } else {
            l.FNUM[i] = i;
            l.Caption[i] = QString::number(fnGetSimeDate(i - i / 4, iSime, kishu).month());
        }
    }
    for (int i = kessan ? l.LastNo + 1 : l.LastNo; i < 16; ++i) {
        l.Enabled[i] = false;
        l.Caption[i].clear();
    }
    return l;
}

QVector<QRect> fnKikanCellRects(int width, int height, int n)
{
    QVector<QRect> r;
    const int w = std::max(1, (width - 8) / n);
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

int fnKikanSnapWidth(int width, int n)
{
    return std::max(1, (width - 8) / n) * n + 8;
}

TxKikanPanel16::TxKikanPanel16(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kBtnFace);
    setPalette(pal);
    for (int i = 0; i < 16; ++i) {
        m_fnum[i] = i;
        auto* c = new QLabel(this);
        c->setObjectName(QStringLiteral("No%1").arg(i + 1));
        c->setAlignment(Qt::AlignCenter);
        c->setAutoFillBackground(true);
        c->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_cells[i] = c;
    }
    resize(242, 22);
    const int year = QDate::currentDate().year();
    SetKikan(TDateTime::encodeDate(year, 1, 1), TDateTime::encodeDate(year, 12, 31),
             TDateTime::encodeDate(year, 1, 1), 99);
}

bool TxKikanPanel16::SetKikan(TDateTime tKishu, TDateTime tKimatu, TDateTime tKaisi, int iSime)
{
    if (!validSime(iSime)) {
        QApplication::beep();
        return false;
    }
    m_kishu = tKishu;
    m_kimatu = tKimatu;
    m_kaisi = tKaisi;
    m_sime = iSime;
    m_laidOut = true;
    const TKikanLayout16 l = fnKikanLayout16(tKishu, tKimatu, tKaisi, iSime, m_kessan, m_kikanMove);
    m_kikan = l.FKikan;
    m_lastNo = l.LastNo;
    m_stMonth = l.FStMonth;
    m_stno = l.Stno;
    m_edno = l.Edno;
    m_fnum = l.FNUM;
    for (int i = 0; i < 16; ++i) {
        m_cells[i]->setText(l.Caption[i]);
        m_cells[i]->setEnabled(l.Enabled[i]);
    }
    m_anchor = m_stno;
    m_end = m_edno;
    arrange();
    PaintCells();
    return true;
}

void TxKikanPanel16::setKessan(bool on)
{
    if (on == m_kessan)
        return;
    m_kessan = on;
    // The selectable cells, LastNo and the selection follow the switch at once.
    if (m_laidOut) {
        const int st = m_stno, ed = m_edno;
        SetKikan(m_kishu, m_kimatu, m_kaisi, m_sime);
        setStno(st);
        setEdno(ed);
    }
}

void TxKikanPanel16::setKikanMove(bool on)
{
    m_kikanMove = on;
    if (!on)
        setEdno(m_stno);
    PaintCells();
}

void TxKikanPanel16::setStno(int v)
{
    m_stno = std::clamp(v, m_stMonth, m_kikan);
    m_edno = std::clamp(m_edno, m_stMonth, m_kikan);
    if (m_stno > m_edno)
        std::swap(m_stno, m_edno);
    m_anchor = m_stno;
    m_end = m_edno;
    PaintCells();
}

void TxKikanPanel16::setEdno(int v)
{
    m_edno = std::clamp(v, m_stMonth, m_kikan);
    m_stno = std::clamp(m_stno, m_stMonth, m_kikan);
    if (m_stno > m_edno)
        std::swap(m_stno, m_edno);
    m_anchor = m_stno;
    m_end = m_edno;
    PaintCells();
}

QString TxKikanPanel16::cellCaption(int i) const
{
    return m_cells[i]->text();
}

bool TxKikanPanel16::cellSelectedLook(int i) const
{
    return m_cells[i]->palette().color(QPalette::Window) == (isEnabled() ? m_backColor : m_disabledColor);
}

void TxKikanPanel16::setCellColors(int i, const QColor& back, const QColor& text)
{
    QPalette pal = m_cells[i]->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Window, back);
        pal.setColor(group, QPalette::WindowText, text);
    }
    m_cells[i]->setPalette(pal);
}

void TxKikanPanel16::unselectedColors(int i, QColor& back, QColor& text) const
{
    if (m_kakuteiMode && i < m_kakuteiMNo) {
        back = m_kakuteiBack;
        text = m_kakuteiFont;
    } else {
        back = kBtnFace;
        text = kWindowText;
    }
}

void TxKikanPanel16::PaintCells()
{
    const int lo = std::min(m_stno, m_edno), hi = std::max(m_stno, m_edno);
    for (int i = 0; i < 16; ++i) {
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

void TxKikanPanel16::paintRange(int a, int b)
{
    const int lo = std::min(a, b), hi = std::max(a, b);
    for (int i = 0; i < 16; ++i) {
        QColor back, text;
        unselectedColors(i, back, text);
        if (i >= lo && i <= hi)
            setCellColors(i, m_backColor, m_fontColor);
        else
            setCellColors(i, back, text);
    }
}

void TxKikanPanel16::arrange()
{
    m_rects = fnKikanCellRects(width(), height(), 16);
    for (int i = 0; i < 16; ++i) {
        m_cells[i]->setGeometry(m_rects[i]);
        m_cells[i]->setFont(font());
    }
}

void TxKikanPanel16::resizeEvent(QResizeEvent* e)
{
    QFrame::resizeEvent(e);
    const int snapped = fnKikanSnapWidth(width(), 16);
    if (snapped != width())
        resize(snapped, height());
    arrange();
}

int TxKikanPanel16::cellAt(const QPoint& p) const
{
    for (int i = 0; i < m_rects.size(); ++i)
        if (p.x() >= m_rects[i].left() && p.x() <= m_rects[i].right())
            return i;
    return -1;
}

void TxKikanPanel16::mousePressEvent(QMouseEvent* e)
{
    const int c = cellAt(e->position().toPoint());
    if (c < 0 || !m_cells[c]->isEnabled()) {
        e->accept();
        return;
    }
    const QPoint local = e->position().toPoint() - m_rects[c].topLeft();
    if (e->button() == Qt::LeftButton) {
        setFocus(Qt::MouseFocusReason);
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

void TxKikanPanel16::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_kikanMove || !m_drag)
        return;
    const int c = cellAt(e->position().toPoint());
    if (c >= 0 && m_cells[c]->isEnabled() && c <= m_kikan && c != m_end) {
        m_end = c;
        paintRange(m_anchor, m_end);
    }
}

void TxKikanPanel16::mouseReleaseEvent(QMouseEvent* e)
{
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

void TxKikanPanel16::mouseDoubleClickEvent(QMouseEvent* e)
{
    const int c = cellAt(e->position().toPoint());
    if (c >= 0 && m_cells[c]->isEnabled())
        emit dblClick();
}

void TxKikanPanel16::keyPressEvent(QKeyEvent* e)
{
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
        KbdMouse = false;
        emit mouseUp(Qt::LeftButton, Qt::NoModifier, 0, 0);
        NextDlgCtl(this, false);
        e->accept();
        return;
    default:
        QFrame::keyPressEvent(e);
    }
}

void TxKikanPanel16::keyReleaseEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Shift) {
        m_stno = std::min(m_anchor, m_end);
        m_edno = std::max(m_anchor, m_end);
        PaintCells();
    }
    QFrame::keyReleaseEvent(e);
}

void TxKikanPanel16::focusInEvent(QFocusEvent* e)
{
    QFrame::focusInEvent(e);
    KbdMouse = false;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kGray);
    setPalette(pal);
}

void TxKikanPanel16::focusOutEvent(QFocusEvent* e)
{
    QFrame::focusOutEvent(e);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kBtnFace);
    setPalette(pal);
    if (m_stno > m_edno)
        std::swap(m_stno, m_edno);
    if (KbdMouse) {
        KbdMouse = false;
        emit mouseUp(Qt::LeftButton, Qt::NoModifier, 0, 0);
    }
}

void TxKikanPanel16::changeEvent(QEvent* e)
{
    QFrame::changeEvent(e);
    if (e->type() == QEvent::EnabledChange)
        PaintCells();
    else if (e->type() == QEvent::FontChange)
        arrange();
}
