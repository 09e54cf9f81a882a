// The agricultural tree of the income-tax builder without a data set: every
// statement amount and title on its element, OTHER with the farm name, and
// the breakdown groups with their fixed row counts.

#include "wizard/st14.h"

#include "test_builder_leaves.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace buildertest;

// Wraps areas, weights and stock quantities too, because the record holds those as Currency just
// like the amounts.
Currency Y(int64_t yen) { return Currency::fromInt(yen); }

// Must end in the slash: the group check of the second test cuts K.size() characters off each path
// and takes what stands before the next slash as the group name.
const QString K = QStringLiteral("REPORT/DATA/NOUGYOUSYOTOKU/");

// Hands a filled record straight to the statements reader, so nothing is loaded from a database,
// and returns the leaves of the tree built from it. The utiwake argument switches the breakdown
// groups on or off. Leaves copies every path and text into its own strings, so the result outlives
// the document freed on return.
Leaves buildNougyou(const TNougyouKessansyoRec& rec, bool utiwake)
{
    TSyotokuZeiDataMake make;
    auto io = std::make_unique<TNougyouKessansyoIO>();
    io->SetKessansyoRec(rec);
    make.SetNougyouKessansyoIO(std::move(io));
    make.UtiwakeOutFlg = utiwake;
    auto doc = newDoc();
    // EXPECT rather than ASSERT, since the ASSERT macros of GoogleTest only work in functions
    // returning void. The two sizes checked next, 38 and 93, are also the numbers of amounts that
    // the first test walks through.
    EXPECT_EQ(make.fnSyotokuzeiZaimuXmlDataNodeSakusei(*doc, 4, 0), 1);
    EXPECT_EQ(make.SonekiKeisansyo_VALUE.size(), 38u);
    EXPECT_EQ(make.TaisyakuTaisyouHyou_VALUE.size(), 93u);
    return Leaves(*doc);
}

// Gives each row its own number and title, so that a value on the wrong element shows which row it
// came from: 1026 and PL26 are statement row 26, 30032 is the closing amount of asset row 3, 40031
// the opening amount of liability row 3.
TNougyouKessansyoRec distinctRecord()
{
    TNougyouKessansyoRec r;
    for (int i = 1; i <= 48; ++i) {
        r.PL[i].Kingaku = Y(1000 + i);
        r.PL[i].Kamoku = QStringLiteral("PL%1").arg(i);
    }
    // Row 25 is filled on both sides although no element is expected for it: 30251 or 40252
    // turning up among the leaves would break the position checks.
    for (int i = 1; i <= 25; ++i) {
        r.BS_Sisan[i] = {i, QStringLiteral("S%1").arg(i), Y(30000 + 10 * i + 1), Y(30000 + 10 * i + 2)};
        r.BS_Fusai[i] = {i, QStringLiteral("F%1").arg(i), Y(40000 + 10 * i + 1), Y(40000 + 10 * i + 2)};
    }
    r.AO_YAGO = QStringLiteral("山田農園");
    // Set only to show that it stays out: one more leaf would upset the order or the total count
    // in the first test.
    r.AO_KANYU = QStringLiteral("not exported");
    return r;
}

// Walks the leaf list by position with one cursor, so a missing, extra or swapped element fails as
// well as a wrong text. The expected order is 38 amounts, 8 titles and one special amount, 93
// balance-sheet amounts, 20 titles and the farm name.
TEST(BuilderNougyou, EveryStatementAmountAndTitleReachesItsElement)
{
    const Leaves b = buildNougyou(distinctRecord(), false);
    // Element names with their statement rows, in the order of the document. The gaps are
    // deliberate: rows such as 4, 7, 31 and 36 are totals and get no element.
    const std::pair<const char*, int> pl[] = {
        {"HANBAIKINGAKU", 1},
        {"KAJISYOUHI_JIGYOUSYOUHIKINGAKU", 2},
        {"ZASYUUNYUU", 3},
        {"NOUSANBUTUNOTANAOROSIDAKA_KISYU", 5},
        {"NOUSANBUTUNOTANAOROSIDAKA_KIMATU", 6},
        {"SOZEIKOUKA", 8},
        {"SYUBYOUHI", 9},
        {"SOTIKUHI", 10},
        {"HIRYOUHI", 11},
        {"SIRYOUHI", 12},
        {"NOUGUHI", 13},
        {"NOUYAKUEISEIHI", 14},
        {"SYOZAIRYOUHI", 15},
        {"SYUUZENHI", 16},
        {"DOURYOKUKOUNETUHI", 17},
        {"SAGYOUYOUIRYOUHI", 18},
        {"NOUGYOUKYOUSAIKAKEKIN", 19},
        {"GENKASHOUKYAKUHI", 20},
        {"NIZUKURIUNTINTESUURYOU", 21},
        {"KONINHI", 22},
        {"RISIWARIBIKIRYOU", 23},
        {"TIDAI_TINSYAKURYOU", 24},
        {"TOTIKAIRYOUHI", 25},
        {"KEIHI_YOBI1", 26},
        {"KEIHI_YOBI2", 27},
        {"KEIHI_YOBI3", 28},
        {"KEIHI_YOBI4", 29},
        {"ZAPPI", 30},
        {"NOUSANBUTUIGAINOTANAOROSIDAKA_KISYU", 32},
        {"NOUSANBUTUIGAINOTANAOROSIDAKA_KIMATU", 33},
        {"KAJYUGYUUBATONOIKUSEIHIYOU", 34},
        {"KURIMODOSI_KASIDAOREHIKIATEKIN", 37},
        {"KURIMODOSI_YOBI1", 38},
        {"KURIMODOSI_YOBI2", 39},
        {"SENJYUUSYAKYUUYO", 41},
        {"KURIIRE_KASIDAOREHIKIATEKIN", 42},
        {"KURIIRE_YOBI1", 43},
        {"KURIIRE_YOBI2", 44}};
    size_t at = 0;
    for (const auto& [name, row] : pl) {
        // Stops the test before the index runs past the end, as operator[] of a vector does not
        // check it.
        ASSERT_LT(at, b.list.size());
        EXPECT_EQ(b.list[at].first, K + "SONEKIKEISANSYO/" + name);
        EXPECT_EQ(b.list[at].second, QString::number(1000 + row)) << name;
        ++at;
    }
    // Only the spare rows carry a title, and the titles follow after all the amounts. The last
    // entry is no title but the amount TokureiKihgaku, which distinctRecord leaves unset; the
    // second test sets it to 80000.
    const std::pair<const char*, QString> titles[] = {
        {"KEIHI_YOBI1_KAMOKU", "PL26"},      {"KEIHI_YOBI2_KAMOKU", "PL27"},      {"KEIHI_YOBI3_KAMOKU", "PL28"},
        {"KEIHI_YOBI4_KAMOKU", "PL29"},      {"KURIMODOSI_YOBI1_KAMOKU", "PL38"}, {"KURIMODOSI_YOBI2_KAMOKU", "PL39"},
        {"KURIIRE_YOBI1_KAMOKU", "PL43"},    {"KURIIRE_YOBI2_KAMOKU", "PL44"},
        {"NIKUYOUGYUU_TOKUREI", ""}};  // zero: empty, after the last title
    for (const auto& [name, text] : titles) {
        EXPECT_EQ(b.list[at].first, K + "SONEKIKEISANSYO/" + name);
        EXPECT_EQ(b.list[at].second, text) << name;
        ++at;
    }

    const char* assets[] = {"GENKIN",          "FUTUUYOKIN",        "TEIKIYOKIN",       "SONOTANOYOKIN",
                            "URIKAKEKIN",      "MISYUUKIN",         "YUUKASYOUKEN",     "NOUSANBUTUTO",
                            "MISYUKAKUNOUSANBUTUTO", "MISEIJYUKUNOKAJYU", "HIRYOUSONOTANOTYOZOUHIN", "MAEBARAIKIN",
                            "KASITUKEKIN",     "TATEMONO_KOUTIKUBUTU", "NOUKIGUTO",      "KAJYU_GYUUBATO",
                            "TOTI",            "TOTIKAIRYOUJIGYOU_JYUEKISYAFUTANKIN"};
    const QString bs = K + QStringLiteral("TAISYAKUTAISYOUHYO/");
    const char* liabilities[] = {"KAIKAKEKIN", "SYUKUNYUUKIN", "MIBARAIKIN", "MAIUKEKIN", "AZUKARIKIN"};
    // Moves the cursor on by 93: 23 asset pairs, one single closing amount, 21 liability pairs and
    // four closing lines.
    expectDistinctTaisyaku(
        b, at, bs,
        [&](int i) {
            // Rows 1 to 18 have fixed names and rows 19 to 23 are the spares 1 to 5.
            return i <= 18 ? QString::fromLatin1(assets[i - 1]) : QStringLiteral("SISAN_YOBI%1").arg(i - 18);
        },
        [&](int i) {
            // Row 14 sits in the middle of the spare rows, so the offset changes there: row 13 is
            // spare 8, row 15 is spare 9 and row 21 is spare 15.
            return i <= 5    ? QString::fromLatin1(liabilities[i - 1])
                   : i <= 13 ? QStringLiteral("FUSAISIHON_YOBI%1").arg(i - 5)
                   : i == 14 ? QStringLiteral("KASIDAOREHIKIATEKIN")
                             : QStringLiteral("FUSAISIHON_YOBI%1").arg(i - 6);
        });
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(b.list[at].first, bs + QStringLiteral("SISAN_YOBI%1_KAMOKU").arg(i));
        EXPECT_EQ(b.list[at++].second, QStringLiteral("S%1").arg(18 + i));
    }
    // The spare liability titles pass over row 14, the bad-debt provision.
    for (int i = 1; i <= 15; ++i) {
        EXPECT_EQ(b.list[at].first, bs + QStringLiteral("FUSAISIHON_YOBI%1_KAMOKU").arg(i));
        // Spare 8 takes its title from row 13 (F13), spare 9 from row 15 (F15).
        EXPECT_EQ(b.list[at++].second, QStringLiteral("F%1").arg(i <= 8 ? 5 + i : 6 + i));
    }
    // OTHER with the farm name is last, also without breakdowns.
    ASSERT_EQ(at + 1, b.list.size());
    EXPECT_EQ(b.list[at].first, K + "OTHER/NOUENMEI");
    EXPECT_EQ(b.list[at].second, QStringLiteral("山田農園"));
    // 38 + 9 for the income statement, 93 + 20 for the balance sheet, and 1 for the farm name.
    EXPECT_EQ(b.list.size(), 47u + 113u + 1u);
}

// Fills mostly the last row of each breakdown, so that a group cut short loses the values looked
// for, and gives the total rows values that must not come out. The leaf counts then show that
// blank rows are written too.
TEST(BuilderNougyou, BreakdownsHaveFixedRowsWhenAsked)
{
    TNougyouKessansyoRec r = distinctRecord();
    r.TokureiKihgaku = Y(80000);
    // One record serves both the crop row and the livestock row. Its opening and closing stock is
    // filled so that the livestock check can show those four values being left out.
    TSyunyuKingakuRec h;
    h.Kubun1 = QStringLiteral("米");
    h.Kubun2 = QStringLiteral("コシヒカリ");
    h.Menseki = Y(12);
    h.Syuukakuryo = Y(6000);
    h.Kishu_Suryo = Y(500);
    h.Kishu_Kingaku = Y(150000);
    h.Hanbaigaku = Y(2400000);
    h.Kajisyohigaku = Y(50000);
    h.Kimatu_Suryo = Y(600);
    h.Kimatu_Kingaku = Y(200000);
    r.Syunyu_Tahata[6] = h;
    r.Syunyu_Tikusan[3] = h;
    r.Syunyu_NousanKei[1].Hanbaigaku = Y(1);
    r.Syunyu_Zassyu[3] = {QStringLiteral("補助金"), Y(100000)};
    // Row 4 is the total of this breakdown and has no element; row 3 is the last one written.
    r.Syunyu_Zassyu[4] = {QStringLiteral("total"), Y(100000)};
    // The opening and closing units differ on purpose, so that exchanging them would be noticed.
    r.Tanaorosi_Syubyou[8] = {QStringLiteral("種もみ"), Y(30), QStringLiteral("kg"), Y(9000), Y(25), QStringLiteral("袋"),
                              Y(7500)};
    r.Yatoininhi[3] = {QStringLiteral("田中 一郎"), 20, Y(60000), Y(5000), Y(65000), Y(100)};
    // Row 4 goes to the single SONOTA elements instead of a numbered row, and row 5 is the total,
    // which is not written.
    r.Yatoininhi[4] = {QStringLiteral("2人"), 10, Y(20000), Y(0), Y(20000), Y(0)};
    r.Yatoininhi[5] = {QStringLiteral("total"), 30, Y(1), Y(1), Y(1), Y(1)};
    r.Senjyusya[4] = {QStringLiteral("山田 花子"), QStringLiteral("妻"), 55, 12, Y(600000), Y(0), Y(600000), Y(0)};
    r.Kajyu[2].Meishou1 = QStringLiteral("みかん");
    r.Kajyu[2].ZennenKurikosigaku = Y(100000);
    r.Kajyu[2].Ikusei_Syubyouhi = Y(20000);
    r.Kajyu[2].Ikusei_Hiryouhi = Y(10000);
    // The subtotal and the carry-over to next year (100000 + 30000 - 5000 = 125000) are filled but
    // have no element: the eight names checked below are all that a row writes.
    r.Kajyu[2].Ikusei_Syokei = Y(30000);
    r.Kajyu[2].Ikusei_Syunyugaku = Y(5000);
    r.Kajyu[2].Syutokugaku = Y(7);
    r.Kajyu[2].YokunenKurikosigaku = Y(125000);
    // The surrounding spaces check that the text is not trimmed on its way out.
    r.Kajyu_KeisanHouhou[4] = QStringLiteral("  実額  ");
    r.Jidai[2] = {QStringLiteral("千葉県"), QStringLiteral("地主"), QStringLiteral("小作料"), Y(10), Y(30000)};
    r.Risi[2] = {QStringLiteral("JA"), QStringLiteral("本店"), Y(1000000), Y(20000), Y(15000)};
    r.Zeirisi[1] = {QStringLiteral("市"), QStringLiteral("税理士"), Y(110000), Y(100000), Y(11231)};
    // Gives 11, 22, 33, 44 and 55, so each text names its row; 33 and 55 must not appear.
    for (int i = 1; i <= 5; ++i)
        r.KasidaoreKuriire[i] = Y(i * 11);
    r.AoTokubetuKoujyo[1].Koujyo6 = Y(300000);
    // Has no element of its own: the group is expected to hold just two leaves, the 300000 and the
    // selection.
    r.AoTokubetuKoujyo[1].Koujyo9 = Y(250000);
    r.TokubetuKoujyoGakuSentaku = 0;
    r.TokusyuJiko[10] = QStringLiteral("line 10");

    // The same record without breakdowns, kept for the comparison at the end of the test.
    const Leaves without = buildNougyou(r, false);
    const Leaves b = buildNougyou(r, true);
    EXPECT_EQ(b.at(K + "SONEKIKEISANSYO/NIKUYOUGYUU_TOKUREI"), "80000");

    const QString s = K + QStringLiteral("SYUUNYUUKINGAKU/");
    const std::pair<const char*, QString> harvest[] = {
        {"KUBUN_JOUDAN", "米"},     {"KUBUN_GEDAN", "コシヒカリ"}, {"SAKUDUKEMENSEKI", "12"},
        {"SYUUKAKURYOU", "6000"},   {"KISYU_SUURYOU", "500"},      {"KISYU_KINGAKU", "150000"},
        {"HANBAIKINGAKU", "2400000"}, {"KAJISYOUHI", "50000"},     {"KIMATU_SUURYOU", "600"},
        {"KIMATU_KINGAKU", "200000"}};
    size_t at = 0;
    // Looks for the first leaf of row 6, the 6 coming from the COUNT attribute. If it is not there
    // the cursor ends at the list size and the ASSERT_LT below fails.
    while (at < b.list.size() && b.list[at].first != s + "TAHATA_UTIWAKE[6]/KUBUN_JOUDAN")
        ++at;
    for (const auto& [name, text] : harvest) {
        ASSERT_LT(at, b.list.size());
        EXPECT_EQ(b.list[at].first, s + "TAHATA_UTIWAKE[6]/" + name);
        EXPECT_EQ(b.list[at++].second, text);
    }
    // Livestock rows have no opening and closing elements.
    const std::pair<const char*, QString> tikusan[] = {
        {"KUBUN_JOUDAN", "米"},  {"KUBUN_GEDAN", "コシヒカリ"}, {"SAKUDUKEMENSEKI", "12"},
        {"SYUUKAKURYOU", "6000"}, {"HANBAIKINGAKU", "2400000"}, {"KAJISYOUHI", "50000"}};
    // Goes on from where the crop row ended, so the livestock rows must come later in the
    // document.
    while (at < b.list.size() && b.list[at].first != s + "TIKUSANBUTU_UTIWAKE[3]/KUBUN_JOUDAN")
        ++at;
    for (const auto& [name, text] : tikusan) {
        ASSERT_LT(at, b.list.size());
        EXPECT_EQ(b.list[at].first, s + "TIKUSANBUTU_UTIWAKE[3]/" + name);
        EXPECT_EQ(b.list[at++].second, text);
    }
    EXPECT_EQ(b.at(s + "ZATU_UTIWAKE[3]/KUBUN"), QStringLiteral("補助金"));
    EXPECT_EQ(b.at(s + "ZATU_UTIWAKE[3]/KINGAKU"), "100000");
    EXPECT_EQ(b.at(s + "ZATU_UTIWAKE[4]/KUBUN"), "<missing>");
    // 144 leaves: twelve crop rows of ten, three livestock rows of six and three miscellaneous
    // rows of two.
    EXPECT_EQ(b.count(s), (6u + 3u + 3u) * 10u + 3u * 6u + 3u * 2u);

    const QString t = K + QStringLiteral("NOUSANBUTUIGAITANAOROSI/SYUBYOU_UTIWAKE[8]/");
    const std::pair<const char*, QString> stock[] = {{"KUBUN", "種もみ"}, {"KISYU_SUURYOU", "30"},
                                                     {"KISYU_TANNI", "kg"}, {"KISYU_KINGAKU", "9000"},
                                                     {"KIMATU_SUURYOU", "25"}, {"KIMATU_TANNI", "袋"},
                                                     {"KIMATU_KINGAKU", "7500"}};
    for (const auto& [name, text] : stock)
        EXPECT_EQ(b.at(t + name), text) << name;
    // 21 rows of seven leaves, though only one row was filled.
    EXPECT_EQ(b.count(K + "NOUSANBUTUIGAITANAOROSI/"), (5u + 5u + 8u + 3u) * 7u);

    const QString y = K + QStringLiteral("YATOININHI/");
    EXPECT_EQ(b.at(y + "YATOININHI_UTIWAKE[3]/SIMEI_JUUSYO_JOUDAN"), QStringLiteral("田中 一郎"));
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(b.at(y + QStringLiteral("YATOININHI_UTIWAKE[%1]/SIMEI_JUUSYO_GEDAN").arg(n)), "");
    EXPECT_EQ(b.at(y + "YATOININHI_UTIWAKE[3]/NISSUU"), "20");
    EXPECT_EQ(b.at(y + "YATOININHI_UTIWAKE[3]/GENKIN"), "60000");
    EXPECT_EQ(b.at(y + "YATOININHI_UTIWAKE[3]/GENBUTU"), "5000");
    EXPECT_EQ(b.at(y + "YATOININHI_UTIWAKE[3]/GENSENZEIGAKU"), "100");
    EXPECT_EQ(b.at(y + "SONOTA_NINBUN"), QStringLiteral("2人"));
    EXPECT_EQ(b.at(y + "SONOTA_NISSUU"), "10");
    EXPECT_EQ(b.at(y + "SONOTA_GENKIN"), "20000");
    // A zero amount is written as an empty element. A leaf that was not written would read
    // "<missing>" instead.
    EXPECT_EQ(b.at(y + "SONOTA_GENBUTU"), "");
    EXPECT_EQ(b.count(y), 3u * 6u + 5u);

    EXPECT_EQ(b.at(K + "SENJUUSYA/SENJUUSYA_UTIWAKE[4]/SIMEI"), QStringLiteral("山田 花子"));
    EXPECT_EQ(b.at(K + "SENJUUSYA/SENJUUSYA_UTIWAKE[4]/NENREI"), "55");
    EXPECT_EQ(b.at(K + "SENJUUSYA/SENJUUSYA_UTIWAKE[4]/KYUURYOU"), "600000");
    EXPECT_EQ(b.count(K + "SENJUUSYA/"), 4u * 7u);

    const QString kj = K + QStringLiteral("KAJUGYUUBAHIYOU/");
    const std::pair<const char*, QString> kajyu[] = {
        {"MEISYOU_JOUDAN", "みかん"}, {"MEISYOU_GEDAN", ""}, {"SYUTOKU_NENGAPPI", ""}, {"KURIKOSIGAKU", "100000"},
        {"SYUBYOUHI_TANETUKERYOU", "20000"}, {"HIRYOU_TOUKAHIYOU", "10000"}, {"SYUUNYUU", "5000"},
        {"SYUTOKUKAGAKU", "7"}};
    for (const auto& [name, text] : kajyu)
        EXPECT_EQ(b.at(kj + "KAJUGYUUBA_UTIWAKE[2]/" + name), text) << name;
    EXPECT_EQ(b.at(kj + "KEISANHOUHOU4"), QStringLiteral("  実額  "));  // as stored
    EXPECT_EQ(b.count(kj), 2u * 8u + 4u);

    EXPECT_EQ(b.at(K + "TINSYAKURYOU/TINSYAKURYOU_UTIWAKE[2]/KOSAKURYOU_TINKOURYOU"), QStringLiteral("小作料"));
    EXPECT_EQ(b.at(K + "TINSYAKURYOU/TINSYAKURYOU_UTIWAKE[2]/MENSEKISUURYOU"), "10");
    EXPECT_EQ(b.at(K + "TINSYAKURYOU/TINSYAKURYOU_UTIWAKE[2]/SIHARAIGAKU"), "30000");
    EXPECT_EQ(b.at(K + "RISIWARIBIKIRYOU/RISI_UTIWAKE[2]/RISIWARIBIKIRYOU"), "20000");
    EXPECT_EQ(b.at(K + "RISIWARIBIKIRYOU/RISI_UTIWAKE[2]/HITUYOUKEIHIGAKU"), "15000");
    EXPECT_EQ(b.at(K + "ZEIRISIHOUSYUU/ZEIRISI_UTIWAKE[1]/GENSENZEIGAKU"), "11231");
    // Provisions: the first, second and fourth amounts, nothing else.
    EXPECT_EQ(b.at(K + "KASIDAOREKURIIRE/KOBETU_KURIIREGAKU"), "11");
    EXPECT_EQ(b.at(K + "KASIDAOREKURIIRE/IKKATU_KURIIREGOUKEIGAKU"), "22");
    EXPECT_EQ(b.at(K + "KASIDAOREKURIIRE/IKKATU_KURIIREGAKU"), "44");
    EXPECT_EQ(b.count(K + "KASIDAOREKURIIRE/"), 3u);
    EXPECT_EQ(b.at(K + "AOIROKOUJO/FUDOUSANSYOTOKU"), "300000");
    // The selection stored as 0 is expected as 3, so the element does not simply repeat the stored
    // number.
    EXPECT_EQ(b.at(K + "AOIROKOUJO/AOIROKOUJO_SENTAKU"), "3");
    EXPECT_EQ(b.count(K + "AOIROKOUJO/"), 2u);
    EXPECT_EQ(b.at(K + "TOKUSYUJIJOU/TOKUSYUJIJOU10"), "line 10");
    EXPECT_EQ(b.count(K + "TOKUSYUJIJOU/"), 10u);

    // Groups in order after the balance sheet, OTHER last; nothing else changes.
    std::vector<QString> groups;
    for (const auto& [p, text] : b.list) {
        const QString g = p.mid(K.size()).section(u'/', 0, 0);
        // Adds a name only when it differs from the one before, so a group split in two by another
        // would be listed twice and fail the comparison.
        if (groups.empty() || groups.back() != g)
            groups.push_back(g);
    }
    const std::vector<QString> expected = {"SONEKIKEISANSYO", "TAISYAKUTAISYOUHYO", "SYUUNYUUKINGAKU",
                                           "NOUSANBUTUIGAITANAOROSI", "YATOININHI", "SENJUUSYA", "KAJUGYUUBAHIYOU",
                                           "TINSYAKURYOU", "RISIWARIBIKIRYOU", "ZEIRISIHOUSYUU", "KASIDAOREKURIIRE",
                                           "AOIROKOUJO", "TOKUSYUJIJOU", "OTHER"};
    EXPECT_EQ(groups, expected);
    std::vector<std::pair<QString, QString>> rest;
    for (const auto& leaf : b.list)
        if (leaf.first.startsWith(K + "SONEKI") || leaf.first.startsWith(K + "TAISYAKU") ||
            leaf.first.startsWith(K + "OTHER"))
            rest.push_back(leaf);
    // The right side is the entire list built without breakdowns, so this shows two things:
    // switching them on leaves the statements and the farm name as they were, and switching them
    // off writes no breakdown leaf at all.
    EXPECT_EQ(rest, without.list);
}

} // namespace
