#pragma once
// The twelve-month period range panel: one cell per closing month of the fiscal
// year, no quarter or settlement cells. Stno and Edno are cell indexes 0..11;
// StMonNo and EdMonNo give the 16-slot period index of those months.

#include "ui/xKikanPanel.h"

// Closing month 0..11 of a date in the fiscal year starting at kishu; a date
// outside the twelve months gives 11.
int fnKikanSlot12(int iSime, TDateTime kishu, TDateTime date);

using TKikanLayout12 = TKikanLayoutN<12>;
TKikanLayout12 fnKikanLayout12(TDateTime kishu, TDateTime kimatu, TDateTime kaisi, int iSime, bool kikanMove);

class TxKikanPanel12 : public TxKikanPanelKakutei {
    Q_OBJECT
public:
    explicit TxKikanPanel12(QWidget* parent = nullptr);

    // As the 16-cell panel's: an invalid closing day is refused with a beep and false.
    virtual bool SetKikan(TDateTime tKishu, TDateTime tKimatu, TDateTime tKaisi, int iSime);

    int StMonNo() const { return m_stno >= 0 && m_stno <= 11 ? fnum(m_stno) : m_stno; }
    int EdMonNo() const { return m_edno >= 0 && m_edno <= 11 ? fnum(m_edno) : m_edno; }
    int LastNo() const { return m_kikan; }
};
