// The real-estate tree of the income-tax builder without a data set: every
// statement amount and title on its element, the breakdowns with their fixed
// row counts (the 1,000-row property list), and the value formats of the
// real-estate, agricultural and depreciation-schedule elements in one table.

#include "ScopedRestore.h"
#include "wizard/st14.h"

#include "test_builder_leaves.h"

#include "common/uAccDateCmp.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace buildertest;

// Whole yen. Statement amounts come out as plain digits without separators, so Y(1001) is expected
// as "1001".
Currency Y(int64_t yen) { return Currency::fromInt(yen); }
// Currency counts ten-thousandths, so R(1205000) is 120.5 and R(50) is 0.005. The cases can thus
// state a fraction exactly, without passing through a double.
Currency R(int64_t raw) { return Currency::fromRaw(raw); }
TDateTime D(int y, int m, int d) { return TDateTime::encodeDate(y, m, d); }

// Ends in a slash, so an element name can be appended directly, and K + "SENJUUSYA/" works as a
// prefix for count() that takes in one group only.
const QString K = QStringLiteral("REPORT/DATA/FUDOUSANSYOTOKU/");

// Runs a new builder over a reader filled by hand and returns the leaves of the finished tree, as
// pairs of path and text in document order. The document is gone after the return, so callers work
// on the leaves alone. The properties are handed over in either case; `utiwake` decides whether
// the breakdowns are written.
Leaves buildFudosan(const TFudosanKessansyoRec& rec, const TFudosanSyotokuRecArray& properties, bool utiwake)
{
    TSyotokuZeiDataMake make;
    auto io = std::make_unique<TFudosanKessansyoIO>();
    io->SetKessansyoRec(rec);
    io->SetSyotokuSyunyuRec(properties);
    // The builder takes ownership of the reader, so the record and the properties have to be in it
    // before this move; `io` is null afterwards.
    make.SetFudosanKessansyoIO(std::move(io));
    make.UtiwakeOutFlg = utiwake;
    auto doc = newDoc();
    // Income type 3 gives the real-estate tree, as 4 gives the agricultural one in nougyouText.
    // The checks here are EXPECT, because an ASSERT returns without a value and cannot stand in a
    // function that returns Leaves.
    EXPECT_EQ(make.fnSyotokuzeiZaimuXmlDataNodeSakusei(*doc, 3, 0), 1);
    // The 17 amounts are those of the `pl` table in the first test; the titles and the two single
    // values that follow them in the tree are not counted here.
    EXPECT_EQ(make.SonekiKeisansyo_VALUE.size(), 17u);
    EXPECT_EQ(make.TaisyakuTaisyouHyou_VALUE.size(), 93u);
    return Leaves(*doc);
}

// A record whose every exported amount is distinct and tells its source.
TFudosanKessansyoRec distinctRecord()
{
    // The ranges do not overlap: income rows give 1001 to 1023, assets 30011 to 30252, liabilities
    // 40011 to 40252. The last digit of a balance-sheet amount tells the column, so 30071 is the
    // first amount of asset row 7 and 40072 the second of liability row 7. A value on the wrong
    // element therefore shows where it came from.
    TFudosanKessansyoRec r;
    // The statement arrays count from 1, and index 0 keeps its default. All 23 rows are filled,
    // including those without an element of their own, such as 4 and 18.
    for (int i = 1; i <= 23; ++i) {
        r.PL[i].Kingaku = Y(1000 + i);
        r.PL[i].Kamoku = QStringLiteral("PL%1").arg(i);
    }
    for (int i = 1; i <= 25; ++i) {
        r.BS_Sisan[i] = {i, QStringLiteral("S%1").arg(i), Y(30000 + 10 * i + 1), Y(30000 + 10 * i + 2)};
        r.BS_Fusai[i] = {i, QStringLiteral("F%1").arg(i), Y(40000 + 10 * i + 1), Y(40000 + 10 * i + 2)};
    }
    // Negative, so that the sign has to survive the way to FUSAIRISIGAKU.
    r.RisiGaku = Y(-777);
    // The export does not copy this number: choice 2 is expected as "1" in AOIROKOUJO_SENTAKU.
    r.TokubetuKoujyoGakuSentaku = 2;
    // No leaf expects this text. As the test visits the whole list and checks its length, an
    // element carrying it would be noticed.
    r.AO_YAGO = QStringLiteral("not exported");
    return r;
}

// One index runs through the whole leaf list, so the order of the elements is checked along with
// names and texts. A single element too many or too few shifts every later comparison and breaks
// the final size checks.
TEST(BuilderFudosan, EveryStatementAmountAndTitleReachesItsElement)
{
    const Leaves b = buildFudosan(distinctRecord(), {}, false);
    // In document order, each element with its income-statement row. Rows 4, 18, 19 and 21 to 23
    // are missing from the table: they are filled in the record but have no element.
    const std::pair<const char*, int> pl[] = {
        {"TINTAIRYO", 1},          {"REIKIN_KENRIKIN_KOUSINRYOU", 2}, {"SYUUNYUUKINGAKU_YOBI", 3},
        {"SOZEIKOUKA", 5},         {"SONGAIHOKENRYOU", 6},            {"SYUUZENHI", 7},
        {"GENKASHOUKYAKUHI", 8},   {"SYAKUNYUUKINRISI", 9},           {"TIDAIYATIN", 10},
        {"KYUURYOUTINGIN", 11},    {"HITUYOUKEIHI_YOBI1", 12},        {"HITUYOUKEIHI_YOBI2", 13},
        {"HITUYOUKEIHI_YOBI3", 14}, {"HITUYOUKEIHI_YOBI4", 15},       {"HITUYOUKEIHI_YOBI5", 16},
        {"SONOTANOKEIHI", 17},     {"SENJYUUSYAKYUUYO", 20}};
    size_t at = 0;
    for (const auto& [name, row] : pl) {
        // A list that is too short ends the test here instead of being read past its end.
        ASSERT_LT(at, b.list.size());
        EXPECT_EQ(b.list[at].first, K + "SONEKIKEISANSYO/" + name);
        EXPECT_EQ(b.list[at].second, QString::number(1000 + row)) << name;
        ++at;
    }
    // The spare titles do not stand next to their amounts but follow after the last one,
    // SENJYUUSYAKYUUYO. Row 3 and rows 12 to 16 have such a title; the titles of the other rows
    // are not exported.
    const std::pair<const char*, QString> rest[] = {
        {"SYUUNYUUKINGAKU_YOBI_KAMOKU", "PL3"}, {"HITUYOUKEIHI_YOBI1_KAMOKU", "PL12"},
        {"HITUYOUKEIHI_YOBI2_KAMOKU", "PL13"}, {"HITUYOUKEIHI_YOBI3_KAMOKU", "PL14"},
        {"HITUYOUKEIHI_YOBI4_KAMOKU", "PL15"}, {"HITUYOUKEIHI_YOBI5_KAMOKU", "PL16"},
        {"AOIROKOUJO_SENTAKU", "1"},           {"FUSAIRISIGAKU", "-777"}};
    for (const auto& [name, text] : rest) {
        EXPECT_EQ(b.list[at].first, K + "SONEKIKEISANSYO/" + name);
        EXPECT_EQ(b.list[at].second, text) << name;
        ++at;
    }

    // Balance sheet: the 93 amounts in position order, then the spare titles.
    const char* assets[] = {"GENKIN",       "FUTUUYOKIN",    "TEIKIYOKIN",           "SONOTANOYOKIN",
                            "UKETORITEGATA", "MISYUUTINTAIRYO", "MISYUUKIN",          "YUUKASYOUKEN",
                            "MAEBARAIKIN",  "KASITUKEKIN",   "TATEMONO",             "TATEMONOFUZOKUSETUBI",
                            "KOUTIKUBUTU",  "SENPAKU",       "KOUGUKIGUBIHIN",       "TOTI",
                            "SYAKUTIKEN",   "KOUKYOUSISETUFUTANKIN"};
    const QString bs = K + QStringLiteral("TAISYAKUTAISYOUHYO/");
    const char* liabilities[] = {"SYUKUNYUUKIN", "MIBARAIKIN", "HOSYOUKIN_SIKIKIN"};
    // Has to leave `at` 93 leaves further on, since the title loops below carry on from it without
    // adjusting it.
    expectDistinctTaisyaku(
        b, at, bs,
        [&](int i) {
            // Rows 1 to 18 have fixed names and the later ones are numbered spares: row 18 is
            // KOUKYOUSISETUFUTANKIN, row 19 is SISAN_YOBI1.
            return i <= 18 ? QString::fromLatin1(assets[i - 1]) : QStringLiteral("SISAN_YOBI%1").arg(i - 18);
        },
        [&](int i) {
            // Only three liability rows have fixed names, so the spares begin at row 4, which is
            // FUSAISIHON_YOBI1.
            return i <= 3 ? QString::fromLatin1(liabilities[i - 1]) : QStringLiteral("FUSAISIHON_YOBI%1").arg(i - 3);
        });
    // Spare asset 1 is row 19, so the titles run from S19 to S23. Rows 24 and 25 are filled as
    // well but have no title element.
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(b.list[at].first, bs + QStringLiteral("SISAN_YOBI%1_KAMOKU").arg(i));
        EXPECT_EQ(b.list[at++].second, QStringLiteral("S%1").arg(18 + i));
    }
    // Spare liability 1 is row 4, so the titles run from F4 to F21.
    for (int i = 1; i <= 18; ++i) {
        EXPECT_EQ(b.list[at].first, bs + QStringLiteral("FUSAISIHON_YOBI%1_KAMOKU").arg(i));
        EXPECT_EQ(b.list[at++].second, QStringLiteral("F%1").arg(3 + i));
    }
    // Without breakdowns the tree ends with the balance sheet: no OTHER.
    EXPECT_EQ(at, b.list.size());
    // 25 is 17 amounts, 6 titles, the deduction choice and the interest; 116 is 93 amounts with 5
    // asset and 18 liability titles. Together that makes 141 leaves.
    EXPECT_EQ(b.list.size(), 25u + 116u);
}

// Builds the same input twice, with and without breakdowns, so that the second tree can be
// compared with the first leaf by leaf. The rows filled below are mostly not the first of their
// group: an empty row before them must keep its place and not let them move up.
TEST(BuilderFudosan, BreakdownsHaveFixedRowsAndTheListAlwaysAThousand)
{
    TFudosanKessansyoRec r;
    r.Chingin[1] = {QStringLiteral("管理人 鈴木"), 65, 12, Y(600000), Y(50000), Y(650000), Y(1234)};
    // Filled with amounts, yet without an element in the tree: the group is written from rows 1
    // and 2 alone.
    r.Chingin[3] = {QStringLiteral("total row"), 1, 1, Y(9), Y(9), Y(9), Y(9)};
    r.Senjyusya[1] = {QStringLiteral("山田 花子"), QStringLiteral("妻"), 58, 12, Y(600000), Y(0), Y(600000), Y(0)};
    r.Jidai[2] = {QStringLiteral("港区"), QStringLiteral("地主"), QStringLiteral("借地"), QStringLiteral("桜丘"),
                  Y(1), Y(2), Y(3), Y(4)};
    r.Risi[3] = {QStringLiteral("横浜市"), QStringLiteral("第一銀行"), Y(4500000), Y(95000), Y(90000)};
    r.Zeirisi[2] = {QStringLiteral("川崎市"), QStringLiteral("税理士"), Y(110000), Y(110000), Y(11231)};
    r.TokusyuJiko[1] = QStringLiteral("  修繕しました。 ");
    // Longer than the element takes: 45 characters go in and the first 40 come out.
    r.TokusyuJiko[2] = QString(45, u'特');
    r.TokusyuJiko[25] = QStringLiteral("line 25");
    // One line beyond the last element. TOKUSYUJIJOU25 is the end of the tree, so this text
    // appears nowhere.
    r.TokusyuJiko[26] = QStringLiteral("line 26");

    // This list counts from 0, unlike the fixed arrays of the record, so three[1] is expected in
    // FUDOUSAN_UTIWAKE[2].
    TFudosanSyotokuRecArray three(3);
    for (int i = 0; i < 3; ++i) {
        three[i].Syubetu = QStringLiteral("貸家");
        three[i].Add1 = QStringLiteral("物件%1").arg(i + 1);
        three[i].ChintaiNengaku = Y(100000 * (i + 1));
    }
    three[1].KeiyakuHizuke1 = D(2023, 10, 1);
    three[1].KeiyakuHizuke2 = D(2025, 9, 30);
    three[1].Menseki = R(1205000);

    const Leaves without = buildFudosan(r, three, false);
    const Leaves b = buildFudosan(r, three, true);
    const QString u = K + QStringLiteral("FUDOUSANSYUUNYUU/FUDOUSAN_UTIWAKE");
    // Three properties still give a thousand rows, each with the sixteen elements listed in
    // `fields`.
    EXPECT_EQ(b.count(K + "FUDOUSANSYUUNYUU/"), 1000u * 16u);
    EXPECT_EQ(b.at(u + "[1]/KASIYA_KASITI"), QStringLiteral("貸家"));
    EXPECT_EQ(b.at(u + "[1]/SYOZAITI_JOUDAN"), QStringLiteral("物件1"));
    // A property without an area still shows a formatted zero. Rows beyond the list have empty
    // text here, so they are not written from a default record.
    EXPECT_EQ(b.at(u + "[1]/KASITUKEMENSEKI"), "  0.00");
    // The day is dropped: 1 October 2023 gives "202310", and 30 September 2025 gives "202509".
    EXPECT_EQ(b.at(u + "[2]/KEIYAKUKIKAN_FROM"), "202310");
    EXPECT_EQ(b.at(u + "[2]/KEIYAKUKIKAN_TO"), "202509");
    EXPECT_EQ(b.at(u + "[2]/KASITUKEMENSEKI"), "120.50");
    EXPECT_EQ(b.at(u + "[3]/TINTAIRYOU_NENGAKU"), "300000");
    const char* fields[] = {"KASIYA_KASITI",       "YOUTO",              "SYOZAITI_JOUDAN",     "SYOZAITI_GEDAN",
                            "JUUSYO_SIMEI_JOUDAN", "JUUSYO_SIMEI_GEDAN", "KEIYAKUKIKAN_FROM",   "KEIYAKUKIKAN_TO",
                            "KASITUKEMENSEKI",     "TINTAIRYOU_TUKIGAKU", "TINTAIRYOU_NENGAKU", "REIKIN",
                            "KENRIKIN",            "KOUSINRYOU",         "MEIGISYOKANRYOU_SONOTA", "HOSYOUKIN_SIKIKIN"};
    // Row 4 is the first without a property and row 1000 the last of the list. Their elements must
    // be present but empty, as at() answers "<missing>" for a path that is not in the tree.
    for (int n : {4, 500, 1000})
        for (const char* f : fields)
            EXPECT_EQ(b.at(u + QStringLiteral("[%1]/").arg(n) + f), "") << n << f;
    EXPECT_EQ(b.at(u + "[1001]/YOUTO"), "<missing>");

    EXPECT_EQ(b.at(K + "KYUURYOUTINGIN/KYUURYOU_UTIWAKE[1]/SIMEI"), QStringLiteral("管理人 鈴木"));
    EXPECT_EQ(b.at(K + "KYUURYOUTINGIN/KYUURYOU_UTIWAKE[1]/NENREI"), "65");
    EXPECT_EQ(b.at(K + "KYUURYOUTINGIN/KYUURYOU_UTIWAKE[1]/GENSENZEIGAKU"), "1234");
    // Chingin[2] was never set; its elements are written all the same, with an empty amount and
    // not "0".
    EXPECT_EQ(b.at(K + "KYUURYOUTINGIN/KYUURYOU_UTIWAKE[2]/KYUURYOU"), "");
    EXPECT_EQ(b.count(K + "KYUURYOUTINGIN/"), 12u);  // two rows of six, no total row
    // The family employee stands directly in its group.
    EXPECT_EQ(b.at(K + "SENJUUSYA/SIMEI"), QStringLiteral("山田 花子"));
    EXPECT_EQ(b.at(K + "SENJUUSYA/ZOKUGARA"), QStringLiteral("妻"));
    EXPECT_EQ(b.at(K + "SENJUUSYA/NENREI"), "58");
    EXPECT_EQ(b.at(K + "SENJUUSYA/KYUURYOU"), "600000");
    // Without a row number in the path, and seven elements for the eight values of the record.
    EXPECT_EQ(b.count(K + "SENJUUSYA/"), 7u);
    const QString t = K + QStringLiteral("TIDAIYATIN/TIDAI_UTIWAKE[2]/");
    // The record holds two lines for each of the two text blocks, while the tree has four elements
    // for each. The lines fill the first two, so "借地" begins the second block and does not go on
    // to JUUSYO_SIMEI_3.
    const std::pair<const char*, QString> tidai[] = {
        {"JUUSYO_SIMEI_1", "港区"}, {"JUUSYO_SIMEI_2", "地主"}, {"JUUSYO_SIMEI_3", ""}, {"JUUSYO_SIMEI_4", ""},
        {"TINSYAKUBUKKEN_1", "借地"}, {"TINSYAKUBUKKEN_2", "桜丘"}, {"TINSYAKUBUKKEN_3", ""},
        {"TINSYAKUBUKKEN_4", ""}, {"KENRIKIN", "1"}, {"KOUSINRYOU", "2"}, {"TINSYAKURYOU", "3"},
        {"HITUYOUKEIHIGAKU", "4"}};
    for (const auto& [name, text] : tidai)
        EXPECT_EQ(b.at(t + name), text) << name;
    // Two rows of twelve; the loan interest below has three rows of five and the tax accountants
    // have two rows of five.
    EXPECT_EQ(b.count(K + "TIDAIYATIN/"), 24u);
    const QString k3 = K + QStringLiteral("KARIIREKINRISI/KARIIRE_UTIWAKE[3]/");
    EXPECT_EQ(b.at(k3 + "JUUSYO_SIMEI_GEDAN"), QStringLiteral("第一銀行"));
    EXPECT_EQ(b.at(k3 + "KARIIREKIN_KINGAKU"), "4500000");
    EXPECT_EQ(b.at(k3 + "KARIIREKINRISI"), "95000");
    EXPECT_EQ(b.at(k3 + "HITUYOUKEIHIGAKU"), "90000");
    EXPECT_EQ(b.count(K + "KARIIREKINRISI/"), 15u);
    EXPECT_EQ(b.at(K + "ZEIRISIHOUSYUU/ZEIRISI_UTIWAKE[2]/GENSENZEIGAKU"), "11231");
    EXPECT_EQ(b.count(K + "ZEIRISIHOUSYUU/"), 10u);
    EXPECT_EQ(b.at(K + "TOKUSYUJIJOU/TOKUSYUJIJOU1"), QStringLiteral("修繕しました。"));
    EXPECT_EQ(b.at(K + "TOKUSYUJIJOU/TOKUSYUJIJOU2"), QString(40, u'特'));
    EXPECT_EQ(b.at(K + "TOKUSYUJIJOU/TOKUSYUJIJOU25"), "line 25");
    EXPECT_EQ(b.count(K + "TOKUSYUJIJOU/"), 25u);
    // The breakdowns follow the balance sheet, change nothing before them,
    // and the tree ends with the special circumstances.
    EXPECT_TRUE(std::equal(without.list.begin(), without.list.end(), b.list.begin()));
    // The breakdowns add 16,093 leaves whatever the record holds, because empty rows are written
    // too.
    EXPECT_EQ(b.list.size(), without.list.size() + 16000u + 12u + 7u + 24u + 15u + 10u + 25u);
    EXPECT_EQ(b.list.back().first, K + "TOKUSYUJIJOU/TOKUSYUJIJOU25");
}

// The 200 properties too many are dropped without an error, since buildFudosan still expects the
// return value 1. The rows checked at both ends show that the first thousand are kept, in their
// order.
TEST(BuilderFudosan, PropertiesAfterTheThousandthAreNotWritten)
{
    TFudosanSyotokuRecArray list(1200);
    for (int i = 0; i < 1200; ++i) {
        list[i].Add1 = QStringLiteral("p%1").arg(i + 1);
        list[i].ChintaiNengaku = Y(i + 1);
    }
    const Leaves b = buildFudosan(TFudosanKessansyoRec{}, list, true);
    const QString u = K + QStringLiteral("FUDOUSANSYUUNYUU/FUDOUSAN_UTIWAKE");
    EXPECT_EQ(b.count(K + "FUDOUSANSYUUNYUU/"), 16000u);
    for (int n : {1, 2, 999, 1000}) {
        EXPECT_EQ(b.at(u + QStringLiteral("[%1]/SYOZAITI_JOUDAN").arg(n)), QStringLiteral("p%1").arg(n));
        EXPECT_EQ(b.at(u + QStringLiteral("[%1]/TINTAIRYOU_NENGAKU").arg(n)), QString::number(n));
    }
}

// ---------------------------------------------------------------------------
// Value formats of the real-estate, agricultural and schedule elements

QString propertyText(std::function<void(TFudosanSyotokuRec&)> set, const char* element)
{
    // `set` changes a default property, so the text read back depends only on the field named in
    // the case. The path always leads to row 1, where the only property stands.
    TFudosanSyotokuRec p;
    set(p);
    return buildFudosan(TFudosanKessansyoRec{}, {p}, true)
        .at(K + QStringLiteral("FUDOUSANSYUUNYUU/FUDOUSAN_UTIWAKE[1]/") + QString::fromLatin1(element));
}

// Like propertyText for the agricultural statement, but `path` begins below NOUGYOUSYOTOKU and
// names the group and row as well. `set` works directly on the record inside the reader, so it has
// to run before the reader is moved into the builder.
QString nougyouText(std::function<void(TNougyouKessansyoRec&)> set, const char* path)
{
    TSyotokuZeiDataMake make;
    auto io = std::make_unique<TNougyouKessansyoIO>();
    set(io->KessansyoRec());
    make.SetNougyouKessansyoIO(std::move(io));
    make.UtiwakeOutFlg = true;
    auto doc = newDoc();
    make.fnSyotokuzeiZaimuXmlDataNodeSakusei(*doc, 4, 0);
    return Leaves(*doc).at(QStringLiteral("REPORT/DATA/NOUGYOUSYOTOKU/") + QString::fromUtf8(path));
}

// Builds a schedule of one asset. Name and acquisition date are set before `set` runs, so a case
// can replace them, as "older era" does with the date. The date cannot be left out: an undated
// asset stops the schedule with an EDataExportError.
QString scheduleText(std::function<void(TGenkaSyokyakuRec&)> set, const char* element)
{
    TSyotokuZeiDataMake make;
    auto io = std::make_unique<ListIO<TFudosanKessansyoIO>>();
    TGenkaSyokyakuRec g;
    g.Meisyo = QStringLiteral("asset");
    g.SyutokuHizuke = D(2020, 4, 1);
    set(g);
    io->List() = {g};
    make.SetFudosanKessansyoIO(std::move(io));
    // The schedule takes its lists from the reader chosen by this code, and 2 is the real-estate
    // one set above.
    make.DataKUB2 = 2;
    auto doc = newDoc();
    make.fnSyotokuzeiGenkaXmlDataNodeSakusei(*doc);
    // Schedule rows are addressed as {1}, where the breakdown rows of the statements have [1].
    return Leaves(*doc).at(QStringLiteral("REPORT/DATA/SISAN{1}/") + QString::fromLatin1(element));
}

TEST(BuilderFormats, ValuesOfRealEstateAgricultureAndSchedule)
{
    // The era names and the years such as "R03" depend on this table, so it is set before the
    // first case is built.
    SetGengoTable();
    // Has to come before the two assignments: it keeps the present state of AccInf and puts it
    // back when the test ends, even after a failure.
    const nvtest::ScopedRestore accInf(AccInf);
    AccInf.KISHU = D(2024, 1, 1);
    AccInf.SDAI_HASUU1 = 1;
    // `got` is computed while the array is being filled, so every tree is built before the first
    // comparison, and the settings above must already be in place. An exception in one case ends
    // the test before any case is compared.
    struct Case {
        const char* what;
        QString got, expected;
    } cases[] = {
        // Real estate: the area "%6.2f", contract months yyyymm.
        {"area 120.5", propertyText([](auto& p) { p.Menseki = R(1205000); }, "KASITUKEMENSEKI"), "120.50"},
        {"area 0", propertyText([](auto&) {}, "KASITUKEMENSEKI"), "  0.00"},
        {"area 5.5", propertyText([](auto& p) { p.Menseki = R(55000); }, "KASITUKEMENSEKI"), "  5.50"},
        {"area 0.005", propertyText([](auto& p) { p.Menseki = R(50); }, "KASITUKEMENSEKI"), "  0.01"},
        {"area 1234.567", propertyText([](auto& p) { p.Menseki = R(12345670); }, "KASITUKEMENSEKI"), "1234.57"},
        {"contract 0", propertyText([](auto&) {}, "KEIYAKUKIKAN_FROM"), ""},
        {"contract March", propertyText([](auto& p) { p.KeiyakuHizuke1 = D(2019, 3, 31); }, "KEIYAKUKIKAN_FROM"),
         "201903"},
        {"contract end", propertyText([](auto& p) { p.KeiyakuHizuke2 = D(2026, 12, 1); }, "KEIYAKUKIKAN_TO"),
         "202612"},
        {"deposit", propertyText([](auto& p) { p.Hosyokin = R(2000005000); }, "HOSYOUKIN_SIKIKIN"), "200001"},
        // Agriculture: areas and quantities as whole units, era dates as yyyymmdd.
        {"farm area 12.5", nougyouText([](auto& r) { r.Syunyu_Tahata[1].Menseki = R(125000); },
                                       "SYUUNYUUKINGAKU/TAHATA_UTIWAKE[1]/SAKUDUKEMENSEKI"), "13"},
        {"farm area 0", nougyouText([](auto&) {}, "SYUUNYUUKINGAKU/TAHATA_UTIWAKE[1]/SAKUDUKEMENSEKI"), ""},
        {"harvest 6000.4", nougyouText([](auto& r) { r.Syunyu_Kajyu[2].Syuukakuryo = R(60004000); },
                                       "SYUUNYUUKINGAKU/KAJU_UTIWAKE[2]/SYUUKAKURYOU"), "6000"},
        {"stock -2.5", nougyouText([](auto& r) { r.Tanaorosi_Sonota[3].Kimatu_Suryo = R(-25000); },
                                   "NOUSANBUTUIGAITANAOROSI/SONOTA_UTIWAKE[3]/KIMATU_SUURYOU"), "-3"},
        {"rented area 10.5", nougyouText([](auto& r) { r.Jidai[1].Menseki = R(105000); },
                                         "TINSYAKURYOU/TINSYAKURYOU_UTIWAKE[1]/MENSEKISUURYOU"), "11"},
        {"era date", nougyouText([](auto& r) { r.Kajyu[1].SyutokuHizuke_YY = QStringLiteral("R03");
                                               // Year 3 of the era is 2021, and month and day are
                                               // padded to two digits: "R03", "4", "1" give
                                               // "20210401".
                                               r.Kajyu[1].SyutokuHizuke_MM = QStringLiteral("4");
                                               r.Kajyu[1].SyutokuHizuke_DD = QStringLiteral("1"); },
                                 "KAJUGYUUBAHIYOU/KAJUGYUUBA_UTIWAKE[1]/SYUTOKU_NENGAPPI"), "20210401"},
        {"older era", nougyouText([](auto& r) { r.Kajyu[2].SyutokuHizuke_YY = QStringLiteral("H30");
                                                // The letter chooses the era: year 30 of H is 2018,
                                                // where year 30 of R would be 2048.
                                                r.Kajyu[2].SyutokuHizuke_MM = QStringLiteral("12");
                                                r.Kajyu[2].SyutokuHizuke_DD = QStringLiteral("25"); },
                                  "KAJUGYUUBAHIYOU/KAJUGYUUBA_UTIWAKE[2]/SYUTOKU_NENGAPPI"), "20181225"},
        {"era date without day", nougyouText([](auto& r) { r.Kajyu[1].SyutokuHizuke_YY = QStringLiteral("R03");
                                                           // The day stays empty, and the whole date is then
                                                           // left out instead of being written in part.
                                                           r.Kajyu[1].SyutokuHizuke_MM = QStringLiteral("4"); },
                                             "KAJUGYUUBAHIYOU/KAJUGYUUBA_UTIWAKE[1]/SYUTOKU_NENGAPPI"), ""},
        {"days", nougyouText([](auto& r) { r.Yatoininhi[4].Nisuu = 120; }, "YATOININHI/SONOTA_NISSUU"), "120"},
        {"note 56", nougyouText([](auto& r) { r.TokusyuJiko[3] = QString(60, u'農'); }, "TOKUSYUJIJOU/TOKUSYUJIJOU3"),
         QString(56, u'農')},
        // Schedule: quantity "%6.2f", rates "0.000" in 5 code points, share "%3.1f", "0" and "#".
        {"quantity 2", scheduleText([](auto& g) { g.Suryo = 2; }, "SUURYO"), "  2.00"},
        {"quantity 0", scheduleText([](auto&) {}, "SUURYO"), ""},
        {"rate 0.25", scheduleText([](auto& g) { g.SyokyakuHouhou = 3; g.SyokyakuRitu = 0.25; }, "SYOUKYAKURITU"),
         "0.250"},
        {"rate 12.5", scheduleText([](auto& g) { g.SyokyakuHouhou = 3; g.SyokyakuRitu = 12.5; }, "SYOUKYAKURITU"),
         "12.50"},
        {"rate 0.0655", scheduleText([](auto& g) { g.SyokyakuHouhou = 6; g.SyokyakuRitu = 0.0655; },
                                     "SYOUKYAKURITU"), "0.066"},
        {"rate 100", scheduleText([](auto& g) { g.SyokyakuHouhou = 3; g.SyokyakuRitu = 100; }, "SYOUKYAKURITU"),
         "100.0"},
        {"share 100", scheduleText([](auto& g) { g.SenyuWariai = 100; }, "JIGYOUSENYUWARIAI"), "100.0"},
        {"share 5", scheduleText([](auto& g) { g.SenyuWariai = 5; }, "JIGYOUSENYUWARIAI"), "5.0"},
        {"share 33.35", scheduleText([](auto& g) { g.SenyuWariai = 33.35; }, "JIGYOUSENYUWARIAI"), "33.4"},
        {"share 0", scheduleText([](auto&) {}, "JIGYOUSENYUWARIAI"), ""},
        {"cost 0 as 0", scheduleText([](auto&) {}, "SYUTOKUKINGAKU"), "0"},
        {"cost 0.5", scheduleText([](auto& g) { g.Syutokugaku = R(5000); }, "SYUTOKUKINGAKU"), "1"},
        {"book value", scheduleText([](auto& g) { g.Kimatumisyokyakugaku = Y(-12); }, "MISYOUKYAKUZANDAKA"), "-12"},
        {"life 0", scheduleText([](auto&) {}, "TAIYOUNENSU"), ""},
        {"months", scheduleText([](auto& g) { g.SyokyakuKikan = 9; }, "SYOUKYAKUKIKAN"), "9"},
        {"era", scheduleText([](auto&) {}, "SYUTOKUNENGETU_GENGO"), QStringLiteral("令和")},
        {"era year", scheduleText([](auto&) {}, "SYUTOKUNENGETU_NEN"), "2"},
        {"month", scheduleText([](auto&) {}, "SYUTOKUNENGETU_TUKI"), "4"},
        {"older era", scheduleText([](auto& g) { g.SyutokuHizuke = D(2019, 4, 30); }, "SYUTOKUNENGETU_GENGO"),
         QStringLiteral("平成")},
    };
    // Halves go away from zero: 12.5 gives "13" and -2.5 gives "-3". A long rate loses its last
    // digits, 12.500 becoming "12.50" and 100.000 "100.0". Zero depends on the element: quantity,
    // share and life become empty, while the cost stays "0".
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;
}

} // namespace
