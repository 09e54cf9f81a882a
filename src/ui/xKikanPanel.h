#pragma once
// The common part of the fiscal-period range panels (16, 12 and 4 cells): a row
// of cells the user picks one of, or a run of, by clicking, dragging or the arrow
// keys; the program reads Stno and Edno after the mouseUp notification.
//
// The selectable cells run from FStMonth to FKikan. Stno and Edno written by the
// program are kept inside them and in order. Recolouring never processes pending
// events: the panels repaint through update().

#include "platform/core/TDateTime.h"

#include <QColor>
#include <QFrame>
#include <QRect>
#include <QString>
#include <QVector>

#include <array>

class QLabel;

// What SetKikan lays out for a panel of N cells, computed without a window.
template <int N>
struct TKikanLayoutN {
    std::array<int, N> FNUM{};
    std::array<QString, N> Caption;
    std::array<bool, N> Enabled{};
    int FStMonth = 0;
    int FKikan = 0;
    int LastNo = 0;
    int Stno = 0;
    int Edno = 0;
};

// Cell rectangles (in the panel) for a panel of the given size with n cells; the
// spare pixels widen the first cells by one each.
QVector<QRect> fnKikanCellRects(int width, int height, int n);
// The width a panel snaps to: whole cells plus the 8-pixel border.
int fnKikanSnapWidth(int width, int n);
// Closing months from the fiscal start to the date; outside 0..11 gives 11.
int fnKikanMonthOffset(int iSime, TDateTime kishu, TDateTime date);
// True for a closing day the panels accept: 1..28, or 99 for the month's end.
bool fnKikanValidSime(int iSime);

class TxKikanPanelBase : public QFrame {
    Q_OBJECT
public:
    int Stno() const { return m_stno; }
    int Edno() const { return m_edno; }
    // Both keep the selection inside the selectable cells and in order.
    void setStno(int v);
    void setEdno(int v);
    int FStMonth() const { return m_stMonth; }
    int FKikan() const { return m_kikan; }
    bool KikanMove() const { return m_kikanMove; }
    void setKikanMove(bool on);
    bool KbdMouse = false;

    QColor BackColor() const { return m_backColor; }
    void setBackColor(const QColor& c) { m_backColor = c; PaintCells(); }
    QColor FontColor() const { return m_fontColor; }
    void setFontColor(const QColor& c) { m_fontColor = c; PaintCells(); }
    QColor DisabelColor() const { return m_disabledColor; }
    void setDisabelColor(const QColor& c) { m_disabledColor = c; PaintCells(); }

    int cellCount() const { return int(m_cells.size()); }
    QLabel* cell(int i) const { return m_cells[i]; }
    QString cellCaption(int i) const;
    bool cellSelectedLook(int i) const;
    virtual void PaintCells();

signals:
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers mods, int x, int y);
    void mouseUp(Qt::MouseButton button, Qt::KeyboardModifiers mods, int x, int y);
    void dblClick();

protected:
    TxKikanPanelBase(int cells, QWidget* parent);

    // Takes a computed layout: captions, enabled cells, the selectable range and the selection.
    template <int N>
    void applyLayout(const TKikanLayoutN<N>& l)
    {
        for (int i = 0; i < N && i < cellCount(); ++i) {
            m_fnum[i] = l.FNUM[i];
            setCell(i, l.Caption[i], l.Enabled[i]);
        }
        setRange(l.FStMonth, l.FKikan, l.Stno, l.Edno);
    }
    void setCell(int i, const QString& caption, bool enabled);
    void setRange(int stMonth, int kikan, int stno, int edno);
    // Number of cells laid out side by side (the 4-cell panel may show two).
    void setLayoutCount(int n);
    int fnum(int i) const { return m_fnum[i]; }
    // Confirmed cells outside the selection take their own colours (16 and 12 cells).
    virtual bool confirmedLook(int i, QColor& back, QColor& text) const;

    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void changeEvent(QEvent* e) override;

    int m_stno = 0;
    int m_edno = 0;
    int m_stMonth = 0;
    int m_kikan = 0;
    bool m_kikanMove = true;

private:
    int cellAt(const QPoint& p) const;
    void paintRange(int a, int b);
    void setCellColors(int i, const QColor& back, const QColor& text);
    void unselectedColors(int i, QColor& back, QColor& text) const;
    void arrange();

    QVector<QLabel*> m_cells;
    QVector<int> m_fnum;
    QVector<QRect> m_rects;
    int m_layoutCount = 0;
    bool m_drag = false;
    int m_anchor = 0;
    int m_end = 0;
    QColor m_backColor{0x00, 0x00, 0x80};
    QColor m_fontColor{Qt::white};
    QColor m_disabledColor{0xC0, 0xC0, 0xC0};
};

// The panels that can show confirmed (closed) periods in their own colours.
class TxKikanPanelKakutei : public TxKikanPanelBase {
    Q_OBJECT
public:
    bool KakuteiMode() const { return m_kakuteiMode; }
    void setKakuteiMode(bool on) { m_kakuteiMode = on; PaintCells(); }
    int KakuteiMNo() const { return m_kakuteiMNo; }
    void setKakuteiMNo(int n) { m_kakuteiMNo = n; PaintCells(); }
    QColor KakuteiBackColor() const { return m_kakuteiBack; }
    void setKakuteiBackColor(const QColor& c) { m_kakuteiBack = c; PaintCells(); }
    QColor KakuteiFontColor() const { return m_kakuteiFont; }
    void setKakuteiFontColor(const QColor& c) { m_kakuteiFont = c; PaintCells(); }

protected:
    using TxKikanPanelBase::TxKikanPanelBase;
    bool confirmedLook(int i, QColor& back, QColor& text) const override;

private:
    bool m_kakuteiMode = false;
    int m_kakuteiMNo = 0;
    QColor m_kakuteiBack{0xFF, 0x80, 0x40};
    QColor m_kakuteiFont{Qt::white};
};
