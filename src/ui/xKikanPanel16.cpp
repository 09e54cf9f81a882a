/*
 * Maps a fiscal year onto 16 cells, a quarter slot after each three months and the settlement
 * last. SetKikan() checks the closing day, keeps its arguments and applies the computed layout.
 * setKessan() replays the kept arguments, which the constructor's own SetKikan() call first fills.
 */
#include "ui/xKikanPanel16.h"

#include "common/uAccDateCmp.h"

#include <QApplication>

#include <algorithm>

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
    // With settlement the range takes in the cell after the closing month; without it only LastNo
    // points there. For a year ending in its sixth month (cell 6), FKikan is 7 or 6, and LastNo is
    // 7 either way.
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
        // Tested before the quarter slots, because a short year can put the settlement on cell 3,
        // 7 or 11.
        if (i == l.LastNo || i == 15) {
            l.Caption[i] = QStringLiteral("決");
            l.FNUM[i] = 15;
        } else if (i == 3 || i == 7 || i == 11) {
            l.Caption[i] = QStringLiteral("・");
            l.FNUM[i] = i;
        } else {
            l.FNUM[i] = i;
            // Undoes the slot formula: cell 6 is month 6 - 1 = 5.
            l.Caption[i] = QString::number(fnGetSimeDate(i - i / 4, iSime, kishu).month());
        }
    }
    // Without settlement this starts at LastNo itself and wipes the caption just written there.
    for (int i = kessan ? l.LastNo + 1 : l.LastNo; i < 16; ++i) {
        l.Enabled[i] = false;
        l.Caption[i].clear();
    }
    return l;
}

TxKikanPanel16::TxKikanPanel16(QWidget* parent) : TxKikanPanelKakutei(16, parent)
{
    resize(242, 22);
    const int year = QDate::currentDate().year();
    SetKikan(TDateTime::encodeDate(year, 1, 1), TDateTime::encodeDate(year, 12, 31),
             TDateTime::encodeDate(year, 1, 1), 99);
}

bool TxKikanPanel16::SetKikan(TDateTime tKishu, TDateTime tKimatu, TDateTime tKaisi, int iSime)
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
    const TKikanLayout16 l = fnKikanLayout16(tKishu, tKimatu, tKaisi, iSime, m_kessan, m_kikanMove);
    m_lastNo = l.LastNo;
    applyLayout(l);
    return true;
}

void TxKikanPanel16::setKessan(bool on)
{
    if (on == m_kessan)
        return;
    m_kessan = on;
    // The selectable cells, LastNo and the selection follow the switch at once.
    if (m_laidOut) {
        // The new layout brings its own selection, so the current one is read first and put back
        // afterwards.
        const int st = m_stno, ed = m_edno;
        SetKikan(m_kishu, m_kimatu, m_kaisi, m_sime);
        setStno(st);
        setEdno(ed);
    }
}
