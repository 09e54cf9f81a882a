// The rules behind restore and paste: the forbidden consolidation pairs, the
// kind written afterwards, the compare lines and the name of a copy.

#include "datasets/commands/z5DataCommands.h"

#include <gtest/gtest.h>

// Tries all sixteen ordered pairs of the four kinds, source first. A target of 0 or 10 is accepted
// from every source, and equal kinds always pass.
TEST(DataRules, ForbiddenConsolidationPairs)
{
    const uint8_t kinds[] = {0, 1, 2, 10};
    int refused = 0;
    for (uint8_t s : kinds)
        for (uint8_t t : kinds) {
            // Spelled out here independently of the function under test. Sources 0 and 10 behave
            // alike: 10 to 1 is refused, 1 to 10 is not.
            const bool expected = ((s == 0 || s == 10) && (t == 1 || t == 2)) || (s == 1 && t == 2) || (s == 2 && t == 1);
            EXPECT_EQ(fnGassanPatternRefused(s, t), expected) << int(s) << "->" << int(t);
            refused += expected;
        }
    // Sums the expectation, not the function's answers, so it guards the rule above: two sources
    // times two targets, plus 1 to 2 and 2 to 1, make 6.
    EXPECT_EQ(refused, 6);
    EXPECT_EQ(fnGassanPatternLines().size(), 5);
}

TEST(DataRules, KindWrittenAfterPasteOrRestore)
{
    struct Case {
        TNvAppType app;
        uint8_t source, row;
        int32_t children;
        std::optional<TGassanWrite> expected;
    };
    // In the nvatSA rows the kind written is the row's own, never the source's, and the child
    // count goes with it only for kinds 1 and 2: source 2 on row 1 with 4 children gives {1, 4}.
    // The nvatCS and nvatSBC rows expect {0, 0} whatever the kinds.
    const Case cases[] = {
        {nvatCS, 1, 1, 3, TGassanWrite{0, 0}},  {nvatSBC, 0, 10, 0, TGassanWrite{0, 0}},
        {nvatSA, 0, 10, 0, TGassanWrite{10, 0}}, {nvatSA, 0, 0, 0, std::nullopt},
        {nvatSA, 0, 1, 2, std::nullopt},         {nvatSA, 1, 1, 3, TGassanWrite{1, 3}},
        {nvatSA, 2, 1, 4, TGassanWrite{1, 4}},   {nvatSA, 1, 2, 2, TGassanWrite{2, 2}},
        {nvatSA, 1, 10, 0, TGassanWrite{10, 0}}, {nvatSA, 2, 0, 0, std::nullopt},
        {nvatSA, 10, 0, 0, TGassanWrite{0, 0}},  {nvatSA, 10, 10, 0, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fnPasteGassanKbn(c.app, c.source, c.row, c.children), c.expected)
            << int(c.app) << " " << int(c.source) << " " << int(c.row);
}

TEST(DataRules, CompareLinesNameEveryDifference)
{
    TDataInfomationRec src, dst;
    src.Shougou = dst.Shougou = QStringLiteral("佐藤商店");
    src.Kishu = dst.Kishu = QStringLiteral("2024/01/01");
    src.Kimatu = dst.Kimatu = QStringLiteral("2024/12/31");
    src.TotalSiwake = dst.TotalSiwake = 1200;
    EXPECT_TRUE(fnCompareDataInfoLines(QStringLiteral("復元"), src, dst, true).isEmpty());
    src.TotalSiwake = 1300;  // more entries in the source is no difference
    EXPECT_TRUE(fnCompareDataInfoLines(QStringLiteral("復元"), src, dst, true).isEmpty());

    src.Shougou = QStringLiteral("佐藤商事");
    src.Kimatu = QStringLiteral("2025/03/31");
    // Fewer entries in the source than in the destination is the direction that gets reported; the
    // counts come out with thousands separators.
    src.TotalSiwake = 999;
    dst.TotalSiwake = 12345;
    EXPECT_EQ(fnCompareDataInfoLines(QStringLiteral("復元"), src, dst, true),
              (QStringList{QStringLiteral("会社名に違いがありました。"), QStringLiteral("　【復元元】：佐藤商事"),
                           QStringLiteral("　【復元先】：佐藤商店"),
                           QStringLiteral("　注）復元を続行した場合は配下の分散データは削除されます。"), QString(),
                           QStringLiteral("期末に違いがありました。"), QStringLiteral("　【復元元】：2025/03/31"),
                           QStringLiteral("　【復元先】：2024/12/31"),
                           QStringLiteral("仕訳件数(修正・削除仕訳含む)が減っています。"), QStringLiteral("　【復元元】：999 件"),
                           QStringLiteral("　【復元先】：12,345 件")}));
    // Three differences of three lines each make nine; the eleven above also held the note on
    // distributed data and the blank line after it.
    EXPECT_EQ(fnCompareDataInfoLines(QStringLiteral("貼り付け"), src, dst, false).size(), 9);
    // With era display on, the dates read as the user reads them elsewhere.
    SystemDef.NengoSwitch = 1;
    const QStringList era = fnCompareDataInfoLines(QStringLiteral("復元"), src, dst, false);
    // SystemDef is global and no fixture restores it here, so the switch goes back before the
    // checks.
    SystemDef.NengoSwitch = 0;
    EXPECT_TRUE(era.contains(QStringLiteral("　【復元元】：R 07/03/31"))) << era.join(u'|').toStdString();
    EXPECT_TRUE(era.contains(QStringLiteral("　【復元先】：R 06/12/31"))) << era.join(u'|').toStdString();
}

TEST(DataRules, CopyNameIsCutAtFortyCharactersThenTrimmed)
{
    EXPECT_EQ(fnCopyDataName(QStringLiteral("佐藤商店")), QStringLiteral("佐藤商店～コピー"));
    // Exactly 40 stays whole; one more is cut.
    EXPECT_EQ(fnCopyDataName(QString(35, QChar(u'あ')) + QStringLiteral("　")),
              QString(35, QChar(u'あ')) + QStringLiteral("　～コピー"));
    // 36 + 1 + 4 characters make 41, so the suffix loses its last one; the wide space is now
    // inside the name and stays.
    EXPECT_EQ(fnCopyDataName(QString(36, QChar(u'あ')) + QStringLiteral("　")),
              QString(36, QChar(u'あ')) + QStringLiteral("　～コピ"));
    const QString fortyish = QString(39, QChar(u'い')) + QStringLiteral("　");
    // The 40 characters leave no room for the suffix, and the wide space left at the end is
    // trimmed, giving 39.
    EXPECT_EQ(fnCopyDataName(fortyish), QString(39, QChar(u'い')));
    // A surrogate pair counts as one character.
    const QString pairs = QString(38, QChar(u'う')) + QStringLiteral("𠮷");
    // 38 + 1 characters leave room for one of the suffix; counted in UTF-16 units the name would
    // already fill 40.
    EXPECT_EQ(fnCopyDataName(pairs), QString(38, QChar(u'う')) + QStringLiteral("𠮷～"));
}
