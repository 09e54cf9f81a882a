// The collation check of a restore and the refusal of a consolidated data set.

#include "communication/TusinCompare.h"

#include <gtest/gtest.h>

namespace {

// Sets just the four fields the collation looks at in these tests: company name, first and last
// day of the period, and entry count; the rest stays as the record's own construction leaves it.
TDataInfomationRec rec(const QString& name, const QString& kishu, const QString& kimatu, int total)
{
    TDataInfomationRec r;
    r.Shougou = name;
    r.Kishu = kishu;
    r.Kimatu = kimatu;
    r.TotalSiwake = total;
    return r;
}

} // namespace

TEST(RestoreCollation, BlocksOfTheDifferences)
{
    const TDataInfomationRec local = rec(QStringLiteral("山田商店"), "2025/01/01", "2025/12/31", 1500);
    EXPECT_TRUE(fnCompareBlocks(QStringLiteral("復元"), local, local, false).isEmpty());
    // More entries in what arrived is no difference.
    EXPECT_TRUE(fnCompareBlocks(QStringLiteral("復元"), rec(QStringLiteral("山田商店"), "2025/01/01", "2025/12/31", 1600),
                                local, false)
                    .isEmpty());
    // The first record is what arrived (復元元), the second the local data (復元先). All four checks
    // fail at once here: 999 entries against 1500 is a decrease, while the 1600 above passed.
    const QStringList all = fnCompareBlocks(
        QStringLiteral("復元"), rec(QStringLiteral("山田商事"), "2024/01/01", "2024/12/31", 999), local, false);
    // Four strings to a difference: heading, source, destination, empty separator, so 16 in this
    // order. The count is shown with a thousands separator, 1500 as "1,500 件".
    const QStringList expected = {
        QStringLiteral("会社名に違いがありました。"), QStringLiteral("　【復元元】：山田商事"), QStringLiteral("　【復元先】：山田商店"), QString(),
        QStringLiteral("期首に違いがありました。"), QStringLiteral("　【復元元】：2024/01/01"), QStringLiteral("　【復元先】：2025/01/01"), QString(),
        QStringLiteral("期末に違いがありました。"), QStringLiteral("　【復元元】：2024/12/31"), QStringLiteral("　【復元先】：2025/12/31"), QString(),
        QStringLiteral("仕訳件数(修正・削除仕訳含む)が減っています。"), QStringLiteral("　【復元元】：999 件"),
        QStringLiteral("　【復元先】：1,500 件"), QString(),
    };
    EXPECT_EQ(all, expected);
}

TEST(RestoreCollation, ConsolidatedDataSetRefusesAnotherKind)
{
    struct Case {
        int open, received;
        QString message;
    };
    // Kinds as the messages name them: 0 normal, 1 consolidated, 2 consolidated with branches, 10
    // distributed. An empty message means no refusal, as for equal kinds or when the open data set
    // is 0 or 10.
    const std::vector<Case> cases = {
        {1, 0, QStringLiteral("現在の処理データは、合算データですが、受信したデータは、通常データなので、復元出来ません。")},
        {1, 10, QStringLiteral("現在の処理データは、合算データですが、受信したデータは、分散データなので、復元出来ません。")},
        {2, 1, QStringLiteral("現在の処理データは、合算本支店データですが、受信したデータは、合算データなので、復元出来ません。")},
        {1, 1, QString()},
        {0, 1, QString()},
        {10, 0, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fnGassanRefusal(c.open, c.received), c.message) << c.open << " " << c.received;
}
