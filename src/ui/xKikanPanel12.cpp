/*
 * Builds the cell layout of a twelve-month panel from the fiscal year's dates and hands it to the
 * base panel through applyLayout(), with the date-to-cell arithmetic kept in free functions that
 * touch no widget.
 */
#include "ui/xKikanPanel12.h"

#include "common/uAccDateCmp.h"

#include <QApplication>

#include <algorithm>

int fnKikanSlot12(int iSime, TDateTime kishu, TDateTime date)
{
    return fnKikanMonthOffset(iSime, kishu, date);
}

TKikanLayout12 fnKikanLayout12(TDateTime kishu, TDateTime kimatu, TDateTime kaisi, int iSime, bool kikanMove)
{
    TKikanLayout12 l;
    l.FKikan = fnKikanSlot12(iSime, kishu, kimatu);
    l.LastNo = l.FKikan;
    // A kaisi outside the twelve months comes back as 11, so the minimum keeps the first open cell
    // from passing the last.
    l.FStMonth = std::min(fnKikanSlot12(iSime, kishu, kaisi), l.FKikan);
    l.Stno = l.FStMonth;
    l.Edno = kikanMove ? l.FKikan : l.Stno;
    for (int i = 0; i < 12; ++i) {
        // Month 5 gives 5 + 1 = 6 and month 11 gives 11 + 3 = 14.
        l.FNUM[i] = i + i / 3;   // the month's slot among the 16 periods
        l.Enabled[i] = i >= l.FStMonth && i <= l.FKikan;
        if (i <= l.FKikan)
            l.Caption[i] = QString::number(fnGetSimeDate(i, iSime, kishu).month());
    }
    return l;
}

TxKikanPanel12::TxKikanPanel12(QWidget* parent) : TxKikanPanelKakutei(12, parent)
{
    resize(242, 22);
    const int year = QDate::currentDate().year();
    SetKikan(TDateTime::encodeDate(year, 1, 1), TDateTime::encodeDate(year, 12, 31),
             TDateTime::encodeDate(year, 1, 1), 99);
}

bool TxKikanPanel12::SetKikan(TDateTime tKishu, TDateTime tKimatu, TDateTime tKaisi, int iSime)
{
    if (!fnKikanValidSime(iSime)) {
        QApplication::beep();
        return false;
    }
    applyLayout(fnKikanLayout12(tKishu, tKimatu, tKaisi, iSime, m_kikanMove));
    return true;
}
