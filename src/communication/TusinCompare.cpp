/*
 * Words the outcome of comparing an arrived data set with the one it would replace. Both public
 * functions only build text and leave showing it to the caller; an empty result means there is
 * nothing to object to. The local helpers format dates and counts for display, while the
 * comparisons use the stored values.
 */
#include "communication/TusinCompare.h"

#include "common/uAccFunction2Text.h"

#include <QLocale>

namespace {

QString dateText(const QString& stored, bool era)
{
    if (!era)
        return stored;
    return fnDateToStr(QStringLiteral("yy/mm/dd"), 2, fnStrToDateTimeDef(stored));
}

QString count(int32_t n)
{
    // "#,##0": thousands separated by commas.
    QLocale c(QLocale::C);
    // The C locale omits group separators by default; clearing the options turns 1234567 into
    // "1,234,567".
    c.setNumberOptions(QLocale::NumberOptions());
    return c.toString(n);
}

} // namespace

QStringList fnCompareBlocks(const QString& p, const TDataInfomationRec& s, const TDataInfomationRec& t, bool era)
{
    QStringList lines;
    // The two-argument arg() fills both markers in one pass, so a "%1" inside a company name stays
    // untouched.
    auto pair = [&](const QString& a, const QString& b) {
        lines << QStringLiteral("　【%1元】：%2").arg(p, a) << QStringLiteral("　【%1先】：%2").arg(p, b) << QString();
    };
    if (s.Shougou != t.Shougou) {
        lines << QStringLiteral("会社名に違いがありました。");
        pair(s.Shougou, t.Shougou);
    }
    if (s.Kishu != t.Kishu) {
        lines << QStringLiteral("期首に違いがありました。");
        pair(dateText(s.Kishu, era), dateText(t.Kishu, era));
    }
    if (s.Kimatu != t.Kimatu) {
        lines << QStringLiteral("期末に違いがありました。");
        pair(dateText(s.Kimatu, era), dateText(t.Kimatu, era));
    }
    // Only a drop counts: 90 arriving over 100 is reported, 100 over 90 is not.
    if (s.TotalSiwake < t.TotalSiwake) {
        lines << QStringLiteral("仕訳件数(修正・削除仕訳含む)が減っています。");
        pair(count(s.TotalSiwake) + QStringLiteral(" 件"), count(t.TotalSiwake) + QStringLiteral(" 件"));
    }
    return lines;
}

QString fnGassanRefusal(int32_t openKind, int32_t receivedKind)
{
    if (openKind == receivedKind || (openKind != 1 && openKind != 2))
        return {};
    const QString open = openKind == 1 ? QStringLiteral("合算データ") : QStringLiteral("合算本支店データ");
    QString received;
    switch (receivedKind) {
    case 0: received = QStringLiteral("通常データ"); break;
    case 1: received = QStringLiteral("合算データ"); break;
    case 2: received = QStringLiteral("合算本支店データ"); break;
    case 10: received = QStringLiteral("分散データ"); break;
    // An unlisted received kind is not refused.
    default: return {};
    }
    return QStringLiteral("現在の処理データは、") + open + QStringLiteral("ですが、受信したデータは、") + received
           + QStringLiteral("なので、復元出来ません。");
}
