#pragma once
// The fiscal-period range panel: a row of 16 cells, one per period slot of the
// fiscal year (months in cells 0-2, 4-6, 8-10, 12-14, the quarter slots 3, 7, 11
// and the year-end settlement 15). The user picks one cell or a run of cells by
// clicking, dragging or the arrow keys; the program reads Stno, Edno and LastNo
// after the mouseUp notification.

#include "ui/xKikanPanel.h"

// Cell of a date of the fiscal year starting at kishu: 0-2, 4-6, 8-10, 12-14 for
// its closing month; a date before the start or beyond the twelfth closing month
// of the year gives the settlement cell 15.
int fnKikanSlot16(int iSime, TDateTime kishu, TDateTime date);

using TKikanLayout16 = TKikanLayoutN<16>;
TKikanLayout16 fnKikanLayout16(TDateTime kishu, TDateTime kimatu, TDateTime kaisi, int iSime, bool kessan,
                               bool kikanMove);

class TxKikanPanel16 : public TxKikanPanelKakutei {
    Q_OBJECT
public:
    explicit TxKikanPanel16(QWidget* parent = nullptr);

    // Lays the panel out for the fiscal year kishu..kimatu, open from kaisi, with
    // monthly closing on iSime (1-28, or 99 for the month's end). An invalid closing
    // day is refused with a beep: the panel keeps its layout and false is returned.
    virtual bool SetKikan(TDateTime tKishu, TDateTime tKimatu, TDateTime tKaisi, int iSime);

    int StMonthNo() const { return m_stno >= 0 && m_stno <= 15 ? fnum(m_stno) : m_stno; }
    int EdMonthNo() const { return m_edno >= 0 && m_edno <= 15 ? fnum(m_edno) : m_edno; }
    int LastNo() const { return m_lastNo; }
    bool Kessan() const { return m_kessan; }
    // Switching it lays the current fiscal year out again.
    void setKessan(bool on);

private:
    int m_lastNo = 15;
    bool m_kessan = true;
    TDateTime m_kishu, m_kimatu, m_kaisi;
    int m_sime = 99;
    bool m_laidOut = false;
};
