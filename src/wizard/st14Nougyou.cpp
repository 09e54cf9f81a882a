// The DATA tree of income kind 4 (agricultural income, NOUGYOUSYOTOKU): the
// agricultural statements, their breakdowns when asked for, and OTHER with
// the farm name.

#include "wizard/st14.h"
#include "wizard/st14Internal.h"

#include <array>

namespace {

// PL row (1..48) -> position in SonekiKeisansyo_VALUE, NoPos when not exported.
constexpr std::array<int32_t, 48> NougyouSonekiIdx = {
    0,     1,     2,     NoPos, 3,     4,     NoPos, 5,     6,     7,     //  1..10
    8,     9,     10,    11,    12,    13,    14,    15,    16,    17,    // 11..20
    18,    19,    20,    21,    22,    23,    24,    25,    26,    27,    // 21..30
    NoPos, 28,    29,    30,    NoPos, NoPos, 31,    32,    33,    NoPos, // 31..40
    34,    35,    36,    37,    NoPos, NoPos, NoPos, NoPos};              // 41..48

// Holds 38 names for the positions 0..37 of NougyouSonekiIdx, in that order. PL row 26 goes to
// position 23, KEIHI_YOBI1, and row 44 to position 37, KURIIRE_YOBI2; a name inserted in between
// would put later amounts under wrong elements.
const std::vector<QString> NougyouSonekiNames = {
    "HANBAIKINGAKU",
    "KAJISYOUHI_JIGYOUSYOUHIKINGAKU",
    "ZASYUUNYUU",
    "NOUSANBUTUNOTANAOROSIDAKA_KISYU",
    "NOUSANBUTUNOTANAOROSIDAKA_KIMATU",
    "SOZEIKOUKA",
    "SYUBYOUHI",
    "SOTIKUHI",
    "HIRYOUHI",
    "SIRYOUHI",
    "NOUGUHI",
    "NOUYAKUEISEIHI",
    "SYOZAIRYOUHI",
    "SYUUZENHI",
    "DOURYOKUKOUNETUHI",
    "SAGYOUYOUIRYOUHI",
    "NOUGYOUKYOUSAIKAKEKIN",
    "GENKASHOUKYAKUHI",
    "NIZUKURIUNTINTESUURYOU",
    "KONINHI",
    "RISIWARIBIKIRYOU",
    "TIDAI_TINSYAKURYOU",
    "TOTIKAIRYOUHI",
    "KEIHI_YOBI1",
    "KEIHI_YOBI2",
    "KEIHI_YOBI3",
    "KEIHI_YOBI4",
    "ZAPPI",
    "NOUSANBUTUIGAINOTANAOROSIDAKA_KISYU",
    "NOUSANBUTUIGAINOTANAOROSIDAKA_KIMATU",
    "KAJYUGYUUBATONOIKUSEIHIYOU",
    "KURIMODOSI_KASIDAOREHIKIATEKIN",
    "KURIMODOSI_YOBI1",
    "KURIMODOSI_YOBI2",
    "SENJYUUSYAKYUUYO",
    "KURIIRE_KASIDAOREHIKIATEKIN",
    "KURIIRE_YOBI1",
    "KURIIRE_YOBI2"};

// The names match the positions of TaisyakuTaisyouHyou_VALUE. The asset list needs all 23 entries
// in row order, because a shorter list would still compile and leave null pointers at its end. The
// lambda is asked for the liability rows 1..21.
const std::vector<QString> NougyouTaisyakuNames = fnTaisyakuNames(
    {"GENKIN",           "FUTUUYOKIN",      "TEIKIYOKIN",   "SONOTANOYOKIN",
     "URIKAKEKIN",       "MISYUUKIN",       "YUUKASYOUKEN", "NOUSANBUTUTO",
     "MISYUKAKUNOUSANBUTUTO", "MISEIJYUKUNOKAJYU", "HIRYOUSONOTANOTYOZOUHIN", "MAEBARAIKIN",
     "KASITUKEKIN",      "TATEMONO_KOUTIKUBUTU", "NOUKIGUTO", "KAJYU_GYUUBATO",
     "TOTI",             "TOTIKAIRYOUJIGYOU_JYUEKISYAFUTANKIN", "SISAN_YOBI1", "SISAN_YOBI2",
     "SISAN_YOBI3",      "SISAN_YOBI4",     "SISAN_YOBI5"},
    [](int i) {
        // Spare names count on across row 14: row 6 gives FUSAISIHON_YOBI1, row 13 YOBI8, row 15
        // YOBI9 and row 21 YOBI15, hence i - 5 before the provision and i - 6 after it.
        static const char* const liabilities[5] = {"KAIKAKEKIN", "SYUKUNYUUKIN", "MIBARAIKIN", "MAIUKEKIN",
                                                   "AZUKARIKIN"};
        // Rows 6..13 and 15..21 are spare rows; row 14 is the bad-debt provision.
        return i <= 5    ? QString::fromLatin1(liabilities[i - 1])
               : i <= 13 ? QStringLiteral("FUSAISIHON_YOBI%1").arg(i - 5)
               : i == 14 ? QStringLiteral("KASIDAOREHIKIATEKIN")
                         : QStringLiteral("FUSAISIHON_YOBI%1").arg(i - 6);
    });

} // namespace

// Needs a vector of at least 38 positions, since copyByIndex stores through at() and throws on a
// shorter one. Rows marked NoPos, such as 4 and 7, are skipped.
void TSyotokuZeiDataMake::pcNougyouSonekiCopy()
{
    copyByIndex(nougyouRec().PL, NougyouSonekiIdx, SonekiKeisansyo_VALUE);
}

// Uses the same copy rule as the general-business statements, so a change to that rule affects
// both kinds.
void TSyotokuZeiDataMake::pcNougyouTaisyakuCopy()
{
    pcTaisyakuRuleCopy(nougyouRec().BS_Sisan, nougyouRec().BS_Fusai, TaisyakuTaisyouHyou_VALUE);
}

// Combines two sources: amounts from the vectors filled by the copy methods, which must run before
// this one, and titles from the statement record. The leaves are created in the order of the
// calls, so moving a call changes the tree.
void TSyotokuZeiDataMake::pcNougyouDataNode(IXMLNode data)
{
    const TNougyouKessansyoRec& r = nougyouRec();
    const IXMLNode kind = NewGroup(data, QStringLiteral("NOUGYOUSYOTOKU"));

    const IXMLNode pl = NewGroup(kind, QStringLiteral("SONEKIKEISANSYO"));
    NewAmounts(pl, NougyouSonekiNames, SonekiKeisansyo_VALUE);
    // Spare items 1..4 are PL rows 26..29, the same rows that NougyouSonekiIdx sends to positions
    // 23..26.
    for (int i = 1; i <= 4; ++i)
        NewLeaf(pl, QStringLiteral("KEIHI_YOBI%1_KAMOKU").arg(i), fnKamokuStr(r.PL[25 + i].Kamoku));
    // PL rows 38, 39, 43 and 44 feed positions 32, 33, 36 and 37, so each title here stands for
    // the amount of the same name.
    NewLeaf(pl, QStringLiteral("KURIMODOSI_YOBI1_KAMOKU"), fnKamokuStr(r.PL[38].Kamoku));
    NewLeaf(pl, QStringLiteral("KURIMODOSI_YOBI2_KAMOKU"), fnKamokuStr(r.PL[39].Kamoku));
    NewLeaf(pl, QStringLiteral("KURIIRE_YOBI1_KAMOKU"), fnKamokuStr(r.PL[43].Kamoku));
    NewLeaf(pl, QStringLiteral("KURIIRE_YOBI2_KAMOKU"), fnKamokuStr(r.PL[44].Kamoku));
    // This amount has no position in the vector and no entry in the name list; it is read straight
    // from the record.
    NewLeaf(pl, QStringLiteral("NIKUYOUGYUU_TOKUREI"), fnKingakuStr(r.TokureiKihgaku));

    const IXMLNode bs = NewGroup(kind, QStringLiteral("TAISYAKUTAISYOUHYO"));
    // Passes the name list of this kind, where the general-business tree calls NewTaisyakuAmounts.
    NewAmounts(bs, NougyouTaisyakuNames, TaisyakuTaisyouHyou_VALUE);
    // Asset titles 1..5 are read from rows 19..23, the last five asset rows.
    for (int i = 1; i <= 5; ++i)
        NewLeaf(bs, QStringLiteral("SISAN_YOBI%1_KAMOKU").arg(i), fnKamokuStr(r.BS_Sisan[18 + i].Kamoku));
    // The spare liability titles pass over row 14, the bad-debt provision.
    for (int i = 1; i <= 8; ++i)
        NewLeaf(bs, QStringLiteral("FUSAISIHON_YOBI%1_KAMOKU").arg(i), fnKamokuStr(r.BS_Fusai[5 + i].Kamoku));
    // Title 9 reads row 15 and title 15 reads row 21; the offset grows from 5 to 6 because row 14
    // has been skipped.
    for (int i = 9; i <= 15; ++i)
        NewLeaf(bs, QStringLiteral("FUSAISIHON_YOBI%1_KAMOKU").arg(i), fnKamokuStr(r.BS_Fusai[6 + i].Kamoku));

    if (UtiwakeOutFlg)
        pcNougyouUtiwakeNode(kind);

    const IXMLNode other = NewGroup(kind, QStringLiteral("OTHER"));
    NewLeaf(other, QStringLiteral("NOUENMEI"), r.AO_YAGO);
}

// Writes the breakdowns from the record, group by group. Row counts are fixed and blank rows are
// not left out, so the numbers passed to NewRow run from 1 without gaps in each table.
void TSyotokuZeiDataMake::pcNougyouUtiwakeNode(IXMLNode kind)
{
    const TNougyouKessansyoRec& r = nougyouRec();

    // Sales: areas and quantities are written as whole units, like amounts.
    const IXMLNode syunyu = NewGroup(kind, QStringLiteral("SYUUNYUUKINGAKU"));
    // One writer serves four tables of produce. It captures the local syunyu by reference, so it
    // must not be kept beyond this method.
    const auto harvest = [&](const QString& name, const TSyunyuKingakuRec& x, int n, bool stock) {
        const IXMLNode row = NewRow(syunyu, name, n);
        NewLeaf(row, QStringLiteral("KUBUN_JOUDAN"), x.Kubun1);
        NewLeaf(row, QStringLiteral("KUBUN_GEDAN"), x.Kubun2);
        NewLeaf(row, QStringLiteral("SAKUDUKEMENSEKI"), fnKingakuStr(x.Menseki));
        NewLeaf(row, QStringLiteral("SYUUKAKURYOU"), fnKingakuStr(x.Syuukakuryo));
        // The stock test appears twice because the opening stock stands before the sales leaves
        // and the closing stock after them; joining the two would change the leaf order.
        if (stock) {
            NewLeaf(row, QStringLiteral("KISYU_SUURYOU"), fnKingakuStr(x.Kishu_Suryo));
            NewLeaf(row, QStringLiteral("KISYU_KINGAKU"), fnKingakuStr(x.Kishu_Kingaku));
        }
        NewLeaf(row, QStringLiteral("HANBAIKINGAKU"), fnKingakuStr(x.Hanbaigaku));
        NewLeaf(row, QStringLiteral("KAJISYOUHI"), fnKingakuStr(x.Kajisyohigaku));
        if (stock) {
            NewLeaf(row, QStringLiteral("KIMATU_SUURYOU"), fnKingakuStr(x.Kimatu_Suryo));
            NewLeaf(row, QStringLiteral("KIMATU_KINGAKU"), fnKingakuStr(x.Kimatu_Kingaku));
        }
    };
    for (int n = 1; n <= 6; ++n)
        harvest(QStringLiteral("TAHATA_UTIWAKE"), r.Syunyu_Tahata[n], n, true);
    for (int n = 1; n <= 3; ++n)
        harvest(QStringLiteral("KAJU_UTIWAKE"), r.Syunyu_Kajyu[n], n, true);
    for (int n = 1; n <= 3; ++n)
        harvest(QStringLiteral("TOKUSYUSISETU_UTIWAKE"), r.Syunyu_Tokusyu[n], n, true);
    // The flag is false for this table, so each of its rows gets 6 leaves instead of 10.
    for (int n = 1; n <= 3; ++n)
        harvest(QStringLiteral("TIKUSANBUTU_UTIWAKE"), r.Syunyu_Tikusan[n], n, false);
    for (int n = 1; n <= 3; ++n) {
        const IXMLNode row = NewRow(syunyu, QStringLiteral("ZATU_UTIWAKE"), n);
        NewLeaf(row, QStringLiteral("KUBUN"), r.Syunyu_Zassyu[n].Kubun);
        NewLeaf(row, QStringLiteral("KINGAKU"), fnKingakuStr(r.Syunyu_Zassyu[n].Kingaku));
    }

    const IXMLNode tana = NewGroup(kind, QStringLiteral("NOUSANBUTUIGAITANAOROSI"));
    // The four inventory tables share this layout but differ in length: 5, 5, 8 and 3 rows. Units
    // are written as they stand, while quantities go through the same format as amounts.
    const auto inventory = [&](const QString& name, const TNousanIgaiTanaorosiRec& x, int n) {
        const IXMLNode row = NewRow(tana, name, n);
        NewLeaf(row, QStringLiteral("KUBUN"), x.Kubun);
        NewLeaf(row, QStringLiteral("KISYU_SUURYOU"), fnKingakuStr(x.Kishu_Suryo));
        NewLeaf(row, QStringLiteral("KISYU_TANNI"), x.Kishu_Tani);
        NewLeaf(row, QStringLiteral("KISYU_KINGAKU"), fnKingakuStr(x.Kishu_Kingaku));
        NewLeaf(row, QStringLiteral("KIMATU_SUURYOU"), fnKingakuStr(x.Kimatu_Suryo));
        NewLeaf(row, QStringLiteral("KIMATU_TANNI"), x.Kimatu_Tani);
        NewLeaf(row, QStringLiteral("KIMATU_KINGAKU"), fnKingakuStr(x.Kimatu_Kingaku));
    };
    for (int n = 1; n <= 5; ++n)
        inventory(QStringLiteral("MISYUUKAKU_UTIWAKE"), r.Tanaorosi_Misyukaku[n], n);
    for (int n = 1; n <= 5; ++n)
        inventory(QStringLiteral("HANBAIDOUBUTU_UTIWAKE"), r.Tanaorosi_Hanbai[n], n);
    for (int n = 1; n <= 8; ++n)
        inventory(QStringLiteral("SYUBYOU_UTIWAKE"), r.Tanaorosi_Syubyou[n], n);
    for (int n = 1; n <= 3; ++n)
        inventory(QStringLiteral("SONOTA_UTIWAKE"), r.Tanaorosi_Sonota[n], n);

    const IXMLNode yatoi = NewGroup(kind, QStringLiteral("YATOININHI"));
    for (int n = 1; n <= 3; ++n) {
        const TYatoininhiRec& x = r.Yatoininhi[n];
        const IXMLNode row = NewRow(yatoi, QStringLiteral("YATOININHI_UTIWAKE"), n);
        NewLeaf(row, QStringLiteral("SIMEI_JUUSYO_JOUDAN"), x.Simei);
        // Simei fills the upper line alone, so the lower line is passed an empty text.
        NewLeaf(row, QStringLiteral("SIMEI_JUUSYO_GEDAN"), QString());
        NewLeaf(row, QStringLiteral("NISSUU"), fnSuuchiStr(x.Nisuu));
        NewLeaf(row, QStringLiteral("GENKIN"), fnKingakuStr(x.Sikyu_Genkin));
        NewLeaf(row, QStringLiteral("GENBUTU"), fnKingakuStr(x.Sikyu_Genbutu));
        NewLeaf(row, QStringLiteral("GENSENZEIGAKU"), fnKingakuStr(x.GensenZeigaku));
    }
    // Record 4 is a collective line: its Simei is written as SONOTA_NINBUN, and its leaves hang on
    // the group instead of a numbered row.
    const TYatoininhiRec& others = r.Yatoininhi[4];
    NewLeaf(yatoi, QStringLiteral("SONOTA_NINBUN"), others.Simei);
    NewLeaf(yatoi, QStringLiteral("SONOTA_NISSUU"), fnSuuchiStr(others.Nisuu));
    NewLeaf(yatoi, QStringLiteral("SONOTA_GENKIN"), fnKingakuStr(others.Sikyu_Genkin));
    NewLeaf(yatoi, QStringLiteral("SONOTA_GENBUTU"), fnKingakuStr(others.Sikyu_Genbutu));
    NewLeaf(yatoi, QStringLiteral("SONOTA_GENSENZEIGAKU"), fnKingakuStr(others.GensenZeigaku));

    NewSenjyusyaGroup(kind, r.Senjyusya);

    const IXMLNode kajyu = NewGroup(kind, QStringLiteral("KAJUGYUUBAHIYOU"));
    for (int n = 1; n <= 2; ++n) {
        const TKajyuGyubaIkuseiRec& x = r.Kajyu[n];
        const IXMLNode row = NewRow(kajyu, QStringLiteral("KAJUGYUUBA_UTIWAKE"), n);
        NewLeaf(row, QStringLiteral("MEISYOU_JOUDAN"), x.Meishou1);
        NewLeaf(row, QStringLiteral("MEISYOU_GEDAN"), x.Meishou2);
        // The date is held in three parts, which fnWarekiNengappiStr turns into the single text of
        // this leaf.
        NewLeaf(row, QStringLiteral("SYUTOKU_NENGAPPI"),
                fnWarekiNengappiStr(x.SyutokuHizuke_YY, x.SyutokuHizuke_MM, x.SyutokuHizuke_DD));
        NewLeaf(row, QStringLiteral("KURIKOSIGAKU"), fnKingakuStr(x.ZennenKurikosigaku));
        NewLeaf(row, QStringLiteral("SYUBYOUHI_TANETUKERYOU"), fnKingakuStr(x.Ikusei_Syubyouhi));
        NewLeaf(row, QStringLiteral("HIRYOU_TOUKAHIYOU"), fnKingakuStr(x.Ikusei_Hiryouhi));
        NewLeaf(row, QStringLiteral("SYUUNYUU"), fnKingakuStr(x.Ikusei_Syunyugaku));
        NewLeaf(row, QStringLiteral("SYUTOKUKAGAKU"), fnKingakuStr(x.Syutokugaku));
    }
    // These four texts belong to the group as a whole and follow its two rows.
    for (int i = 1; i <= 4; ++i)
        NewLeaf(kajyu, QStringLiteral("KEISANHOUHOU%1").arg(i), r.Kajyu_KeisanHouhou[i]);

    const IXMLNode tinsyaku = NewGroup(kind, QStringLiteral("TINSYAKURYOU"));
    for (int n = 1; n <= 2; ++n) {
        const TJidaiChinsyakuRec& x = r.Jidai[n];
        const IXMLNode row = NewRow(tinsyaku, QStringLiteral("TINSYAKURYOU_UTIWAKE"), n);
        NewLeaf(row, QStringLiteral("JUUSYO_SIMEI_JOUDAN"), x.Jyusyo1);
        NewLeaf(row, QStringLiteral("JUUSYO_SIMEI_GEDAN"), x.Jyusyo2);
        // Kosakuryo is written unformatted, unlike the two values after it, which pass through
        // fnKingakuStr.
        NewLeaf(row, QStringLiteral("KOSAKURYOU_TINKOURYOU"), x.Kosakuryo);
        NewLeaf(row, QStringLiteral("MENSEKISUURYOU"), fnKingakuStr(x.Menseki));
        NewLeaf(row, QStringLiteral("SIHARAIGAKU"), fnKingakuStr(x.Siharaigaku));
    }

    NewRisiWaribikiGroup(kind, r.Risi);

    NewZeirisiGroup(kind, r.Zeirisi);

    // Three of the KasidaoreKuriire amounts are written; index 3 is passed over, and unlike the
    // general-business tree this group has no leaves for the rate and the limit.
    const IXMLNode kasi = NewGroup(kind, QStringLiteral("KASIDAOREKURIIRE"));
    NewLeaf(kasi, QStringLiteral("KOBETU_KURIIREGAKU"), fnKingakuStr(r.KasidaoreKuriire[1]));
    NewLeaf(kasi, QStringLiteral("IKKATU_KURIIREGOUKEIGAKU"), fnKingakuStr(r.KasidaoreKuriire[2]));
    NewLeaf(kasi, QStringLiteral("IKKATU_KURIIREGAKU"), fnKingakuStr(r.KasidaoreKuriire[4]));

    NewAoiroKoujoGroup(kind, r.AoTokubetuKoujyo[1], r.TokubetuKoujyoGakuSentaku);

    const IXMLNode tokusyu = NewGroup(kind, QStringLiteral("TOKUSYUJIJOU"));
    // Here the second argument is 56, against 40 in the general-business statements; the texts
    // count from 1 to 10 in both.
    for (int n = 1; n <= 10; ++n)
        NewLeaf(tokusyu, QStringLiteral("TOKUSYUJIJOU%1").arg(n), fnGyouStr(r.TokusyuJiko[n], 56));
}
