/*
 * Shows a fiscal year as two halves or four quarters, reducing month offsets to cell numbers.
 * SetKikan() remembers its arguments, and setBtnCnt() lays them out again for the new cell count.
 * Until a first successful SetKikan() the panel shows the whole year with every cell in use
 * enabled.
 */
#include "ui/xKikanPanel4.h"

#include <QApplication>

#include <algorithm>

namespace {

QString caption4(int btnCnt, int i)
{
    if (btnCnt == 2)
        return i == 0 ? QStringLiteral("上") : i == 1 ? QStringLiteral("下") : QString();
    return QString::number(i + 1);
}

} // namespace

TKikanLayout4 fnKikanLayout4(TDateTime kishu, TDateTime kimatu, TDateTime kaisi, int iSime, int btnCnt,
                             bool kikanMove)
{
    TKikanLayout4 l;
    const int a = fnKikanMonthOffset(iSime, kishu, kaisi);
    const int b = fnKikanMonthOffset(iSime, kishu, kimatu);
    // Month offset 7 falls in half 1 or, by 7 / 3, in quarter 2.
    int st = btnCnt == 2 ? (a < 6 ? 0 : 1) : a / 3;
    int ed = btnCnt == 2 ? (b < 6 ? 0 : 1) : b / 3;
    // With st above ed no cell would pass the enabled test below.
    if (st > ed)
        std::swap(st, ed);
    // The keyboard and mouse bounds are the enabled cells.
    l.FStMonth = st;
    l.FKikan = ed;
    l.LastNo = ed;
    l.Stno = st;
    l.Edno = kikanMove ? ed : st;
    for (int i = 0; i < 4; ++i) {
        l.FNUM[i] = i;
        l.Caption[i] = caption4(btnCnt, i);
        l.Enabled[i] = i >= st && i <= ed;
    }
    return l;
}

TxKikanPanel4::TxKikanPanel4(QWidget* parent) : TxKikanPanelBase(4, parent)
{
    resize(80, 22);
    showWholeYear();
}

// Leaves m_laidOut alone, so a later setBtnCnt() comes back here rather than replaying dates that
// were never given.
void TxKikanPanel4::showWholeYear()
{
    TKikanLayout4 l;
    for (int i = 0; i < 4; ++i) {
        l.FNUM[i] = i;
        l.Caption[i] = caption4(m_btnCnt, i);
        l.Enabled[i] = i < m_btnCnt;
    }
    l.FKikan = l.LastNo = l.Edno = m_btnCnt - 1;
    setLayoutCount(m_btnCnt);
    applyLayout(l);
}

bool TxKikanPanel4::SetKikan(TDateTime tKishu, TDateTime tKimatu, TDateTime tKaisi, int iSime)
{
    if (!fnKikanValidSime(iSime)) {
        QApplication::beep();
        return false;
    }
    m_kishu = tKishu;
    m_kimatu = tKimatu;
    m_kaisi = tKaisi;
    m_sime = iSime;
    m_laidOut = true;
    applyLayout(fnKikanLayout4(tKishu, tKimatu, tKaisi, iSime, m_btnCnt, m_kikanMove));
    return true;
}

void TxKikanPanel4::setBtnCnt(int n)
{
    // Asking for the present count returns early and so leaves the user's selection as it is.
    if ((n != 2 && n != 4) || n == m_btnCnt)
        return;
    m_btnCnt = n;
    setLayoutCount(n);
    if (m_laidOut)
        SetKikan(m_kishu, m_kimatu, m_kaisi, m_sime);
    else
        showWholeYear();
}
