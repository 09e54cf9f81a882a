#pragma once
// The half-year / quarter period panel: BtnCnt cells, 2 (halves "上", "下") or 4
// (quarters "1" to "4"). SetKikan enables the halves or quarters the open part of
// the fiscal year touches; the keyboard and the mouse stay inside them.

#include "ui/xKikanPanel.h"

using TKikanLayout4 = TKikanLayoutN<4>;
// The cells of a fiscal year kishu..kimatu open from kaisi, for 2 or 4 cells.
TKikanLayout4 fnKikanLayout4(TDateTime kishu, TDateTime kimatu, TDateTime kaisi, int iSime, int btnCnt,
                             bool kikanMove);

class TxKikanPanel4 : public TxKikanPanelBase {
    Q_OBJECT
public:
    explicit TxKikanPanel4(QWidget* parent = nullptr);

    // An invalid closing day is refused with a beep and false.
    virtual bool SetKikan(TDateTime tKishu, TDateTime tKimatu, TDateTime tKaisi, int iSime);

    int BtnCnt() const { return m_btnCnt; }
    // Only 2 and 4 are taken. The panel shows the whole year anew, or the fiscal
    // year last given to SetKikan.
    void setBtnCnt(int n);

private:
    void showWholeYear();

    int m_btnCnt = 4;
    TDateTime m_kishu, m_kimatu, m_kaisi;
    int m_sime = 99;
    bool m_laidOut = false;
};
