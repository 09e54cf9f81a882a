#pragma once
// The fiscal-period range panel: a row of 16 cells, one per period slot of the
// fiscal year (months in cells 0-2, 4-6, 8-10, 12-14, the quarter slots 3, 7, 11
// and the year-end settlement 15). The user picks one cell or a run of cells by
// clicking, dragging or the arrow keys; the program reads Stno, Edno and LastNo
// after the mouseUp notification.

#include "TDateTime.h"

#include <QColor>
#include <QFrame>
#include <QRect>
#include <QString>
#include <QVector>

#include <array>

class QLabel;

// Cell of a date of the fiscal year starting at kishu: 0-2, 4-6, 8-10, 12-14 for
// its closing month; a date before the start or beyond the twelfth closing month
// of the year gives the settlement cell 15.
int fnKikanSlot16(int iSime, TDateTime kishu, TDateTime date);

// What SetKikan lays out, computed without a window.
struct TKikanLayout16 {
    std::array<int, 16> FNUM{};
    std::array<QString, 16> Caption;
    std::array<bool, 16> Enabled{};
    int FStMonth = 0;
    int FKikan = 0;
    int LastNo = 0;
    int Stno = 0;
    int Edno = 0;
};
TKikanLayout16 fnKikanLayout16(TDateTime kishu, TDateTime kimatu, TDateTime kaisi, int iSime, bool kessan,
                               bool kikanMove);

// Cell rectangles (in the panel) for a panel of the given size with n cells; the
// spare pixels widen the first cells by one each.
QVector<QRect> fnKikanCellRects(int width, int height, int n);
// The width a panel snaps to: whole cells plus the 8-pixel border.
int fnKikanSnapWidth(int width, int n);

class TxKikanPanel16 : public QFrame {
    Q_OBJECT
public:
    explicit TxKikanPanel16(QWidget* parent = nullptr);

    // Lays the panel out for the fiscal year kishu..kimatu, open from kaisi, with
    // monthly closing on iSime (1-28, or 99 for the month's end). An invalid closing
    // day is refused with a beep: the panel keeps its layout and false is returned.
    virtual bool SetKikan(TDateTime tKishu, TDateTime tKimatu, TDateTime tKaisi, int iSime);

    int Stno() const { return m_stno; }
    int Edno() const { return m_edno; }
    // Both keep the selection inside the selectable cells and in order.
    void setStno(int v);
    void setEdno(int v);
    int StMonthNo() const { return m_stno >= 0 && m_stno <= 15 ? m_fnum[m_stno] : m_stno; }
    int EdMonthNo() const { return m_edno >= 0 && m_edno <= 15 ? m_fnum[m_edno] : m_edno; }
    int LastNo() const { return m_lastNo; }
    int FStMonth() const { return m_stMonth; }
    int FKikan() const { return m_kikan; }
    bool KikanMove() const { return m_kikanMove; }
    void setKikanMove(bool on);
    bool Kessan() const { return m_kessan; }
    // Switching it lays the current fiscal year out again.
    void setKessan(bool on);
    bool KbdMouse = false;

    QColor BackColor() const { return m_backColor; }
    void setBackColor(const QColor& c) { m_backColor = c; PaintCells(); }
    QColor FontColor() const { return m_fontColor; }
    void setFontColor(const QColor& c) { m_fontColor = c; PaintCells(); }
    QColor DisabelColor() const { return m_disabledColor; }
    void setDisabelColor(const QColor& c) { m_disabledColor = c; PaintCells(); }
    bool KakuteiMode() const { return m_kakuteiMode; }
    void setKakuteiMode(bool on) { m_kakuteiMode = on; PaintCells(); }
    int KakuteiMNo() const { return m_kakuteiMNo; }
    void setKakuteiMNo(int n) { m_kakuteiMNo = n; PaintCells(); }
    QColor KakuteiBackColor() const { return m_kakuteiBack; }
    void setKakuteiBackColor(const QColor& c) { m_kakuteiBack = c; PaintCells(); }
    QColor KakuteiFontColor() const { return m_kakuteiFont; }
    void setKakuteiFontColor(const QColor& c) { m_kakuteiFont = c; PaintCells(); }

    QLabel* cell(int i) const { return m_cells[i]; }
    QString cellCaption(int i) const;
    bool cellSelectedLook(int i) const;
    virtual void PaintCells();

signals:
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers mods, int x, int y);
    void mouseUp(Qt::MouseButton button, Qt::KeyboardModifiers mods, int x, int y);
    void dblClick();

protected:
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

private:
    int cellAt(const QPoint& p) const;
    void paintRange(int a, int b);
    void setCellColors(int i, const QColor& back, const QColor& text);
    void unselectedColors(int i, QColor& back, QColor& text) const;
    void arrange();

    std::array<QLabel*, 16> m_cells{};
    std::array<int, 16> m_fnum{};
    QVector<QRect> m_rects;
    bool m_drag = false;
    int m_anchor = 0;
    int m_end = 0;
    int m_stno = 0;
    int m_edno = 15;
    int m_stMonth = 0;
    int m_kikan = 15;
    int m_lastNo = 15;
    bool m_kikanMove = true;
    bool m_kessan = true;
    TDateTime m_kishu, m_kimatu, m_kaisi;
    int m_sime = 99;
    bool m_laidOut = false;
    QColor m_backColor{0x00, 0x00, 0x80};
    QColor m_fontColor{Qt::white};
    QColor m_disabledColor{0xC0, 0xC0, 0xC0};
    bool m_kakuteiMode = false;
    int m_kakuteiMNo = 0;
    QColor m_kakuteiBack{0xFF, 0x80, 0x40};
    QColor m_kakuteiFont{Qt::white};
};
