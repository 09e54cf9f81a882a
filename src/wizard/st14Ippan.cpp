// The DATA tree of income kinds 1 (business income, EIGYOUSYOTOKU) and 2
// (other income, SONOTASYOTOKU): the general-business statements and, when
// asked for, their breakdowns.

#include "wizard/st14.h"
#include "wizard/st14Internal.h"

#include <array>

namespace {

// PL row (1..45) -> position in SonekiKeisansyo_VALUE, NoPos when not exported.
constexpr std::array<int32_t, 45> IppanSonekiIdx = {
    0,     1,     2,  NoPos, 3,  NoPos, NoPos, 4,  5,  6,  //  1..10
    7,     8,     9,  10,    11, 12,    13,    14, 15, 16, // 11..20
    17,    18,    19, 20,    21, 22,    23,    24, 25, 26, // 21..30
    27,    NoPos, NoPos, 28, 29, 30,    NoPos, 31, 32, 33, // 31..40
    34,    NoPos, NoPos, NoPos, NoPos};                     // 41..45

// Seizo row (1..26) -> position in SeizouGenka_VALUE.
constexpr std::array<int32_t, 26> IppanSeizoIdx = {
    0,  1,  NoPos, 2,  NoPos, 3,     4,     5,  6,     7, //  1..10
    8,  9,  10,    11, 12,    13,    14,    15, 16,    17, // 11..20
    NoPos, NoPos, 18, NoPos, 19, NoPos};                     // 21..26

// Entry i names the amount at SonekiKeisansyo_VALUE[i], so these 35 names must keep the order of
// the positions in IppanSonekiIdx. PL row 25, for example, is mapped to position 21, the name
// KEIHI_YOBI1.
const std::vector<QString> SonekiNames = {
    "URIAGEKINGAKU",   "KISYUSYOHINTANAOROSIDAKA", "SIIREKINGAKU",  "KIMATUSYOHINTANAOROSIDAKA",
    "SOZEIKOUKA",      "NIZUKURIUNTIN",            "SUIDOUKOUNETUHI", "RYOHIKOUTUUHI",
    "TUUSINHI",        "KOUKOKUSENDENHI",          "SETTAIKOUSAIHI", "SONGAIHOKENRYOU",
    "SYUUZENHI",       "SYOUMOUHINHI",             "GENKASHOUKYAKUHI", "FUKURIKOUSEIHI",
    "KYUURYOUTINGIN",  "GAICHUUKOUTIN",            "RISIWARIBIKIRYOU", "TIDAIYATIN",
    "KASIDAOREKIN",    "KEIHI_YOBI1",              "KEIHI_YOBI2",    "KEIHI_YOBI3",
    "KEIHI_YOBI4",     "KEIHI_YOBI5",              "KEIHI_YOBI6",    "ZAPPI",
    "KURIMODOSI_KASIDAOREHIKIATEKIN", "KURIMODOSI_YOBI1", "KURIMODOSI_YOBI2", "SENJYUUSYAKYUUYO",
    "KURIIRE_KASIDAOREHIKIATEKIN", "KURIIRE_YOBI1", "KURIIRE_YOBI2"};

// Gives 28 names: sales of months 1 to 12 at 0..11, three further amounts at 12..14, purchases of
// months 1 to 12 at 15..26 and a last one at 27. pcIppanTukibetuCopy stores to the same positions,
// so a change here needs one there.
const std::vector<QString> TukibetuNames = [] {
    std::vector<QString> n;
    for (int m = 1; m <= 12; ++m)
        n.push_back(QStringLiteral("URIAGEKINGAKU%1").arg(m));
    n.push_back(QStringLiteral("KAJISYOUHI"));
    n.push_back(QStringLiteral("ZATUSYUNYU"));
    n.push_back(QStringLiteral("URIAGE_UTI_KEIGENZEIRITU"));
    for (int m = 1; m <= 12; ++m)
        n.push_back(QStringLiteral("SIIREKINGAKU%1").arg(m));
    n.push_back(QStringLiteral("SIIRE_UTI_KEIGENZEIRITU"));
    return n;
}();

// The 20 names follow the positions of IppanSeizoIdx: Seizo row 12 goes to position 9,
// SEIZOUKEIHI_YOBI1, and row 25 to position 19, KIMATUHANSEIHIN.
const std::vector<QString> SeizoNames = {
    "KISYUGENZAIRYOUTANAOROSIDAKA", "GENZAIRYOUSIIREDAKA", "KIMATUGENZAIRYOUTANAOROSIDAKA", "ROUMUHI",
    "GAICHUUKOUTIN",     "DENNRYOKUHI",       "SUIDOUKOUNETUHI",   "SYUZENHI",
    "GENKASYOUKYAKUHI",  "SEIZOUKEIHI_YOBI1", "SEIZOUKEIHI_YOBI2", "SEIZOUKEIHI_YOBI3",
    "SEIZOUKEIHI_YOBI4", "SEIZOUKEIHI_YOBI5", "SEIZOUKEIHI_YOBI6", "SEIZOUKEIHI_YOBI7",
    "SEIZOUKEIHI_YOBI8", "ZAPPI",             "KISYUHANSEIHIN",    "KIMATUHANSEIHIN"};

} // namespace

// The vector must already hold at least 35 positions, because copyByIndex assigns through at(),
// which throws std::out_of_range instead of growing it.
void TSyotokuZeiDataMake::pcIppanSonekiCopy()
{
    copyByIndex(ippanRec().PL, IppanSonekiIdx, SonekiKeisansyo_VALUE);
}

void TSyotokuZeiDataMake::pcIppanTukibetuCopy()
{
    const TKojinKessansyoRec& r = ippanRec();
    std::vector<Currency>& v = TukigetuUriageSiire_VALUE;
    for (int m = 1; m <= 12; ++m) {
        // Month records count from 1 and positions from 0: month 4 puts its sales at 3 and its
        // purchases at 18.
        v.at(static_cast<size_t>(m - 1)) = r.Tukibetu[m].Uriage;
        v.at(static_cast<size_t>(15 + m - 1)) = r.Tukibetu[m].Siire;
    }
    // Records 13 and 14 are not months; their sales field carries the amounts named KAJISYOUHI and
    // ZATUSYUNYU.
    v.at(12) = r.Tukibetu[13].Uriage;
    v.at(13) = r.Tukibetu[14].Uriage;
    // Without the flag both positions are set to zero, so an amount left in the record does not
    // reach the tree.
    const bool k8 = r.Tukibetu_UtiK8_Kisai == 1;
    v.at(14) = k8 ? r.Tukibetu_UtiK8.Uriage : Currency();
    v.at(27) = k8 ? r.Tukibetu_UtiK8.Siire : Currency();
}

void TSyotokuZeiDataMake::pcIppanTaisyakuCopy()
{
    pcTaisyakuRuleCopy(ippanRec().BS_Sisan, ippanRec().BS_Fusai, TaisyakuTaisyouHyou_VALUE);
}

// Fills positions 0..19, so the vector needs at least 20 elements beforehand.
void TSyotokuZeiDataMake::pcIppanSeizoCopy()
{
    copyByIndex(ippanRec().Seizo, IppanSeizoIdx, SeizouGenka_VALUE);
}

// Amounts come from the member vectors, titles of the spare rows straight from the statement
// record. The copy methods above therefore have to run first, or the tree would show whatever the
// vectors hold.
void TSyotokuZeiDataMake::pcIppanDataNode(IXMLNode data)
{
    const TKojinKessansyoRec& r = ippanRec();
    const IXMLNode kind =
        NewGroup(data, SyotokuSYURUI == 2 ? QStringLiteral("SONOTASYOTOKU") : QStringLiteral("EIGYOUSYOTOKU"));

    const IXMLNode pl = NewGroup(kind, QStringLiteral("SONEKIKEISANSYO"));
    NewAmounts(pl, SonekiNames, SonekiKeisansyo_VALUE);
    // The titles must come from the same rows as the amounts: spare item 1 reads PL row 25, which
    // IppanSonekiIdx sends to KEIHI_YOBI1, and item 6 reads row 30.
    for (int i = 1; i <= 6; ++i)
        NewLeaf(pl, QStringLiteral("KEIHI_YOBI%1_KAMOKU").arg(i), fnKamokuStr(r.PL[24 + i].Kamoku));
    // These four titles belong to the amounts at positions 29, 30, 33 and 34, which IppanSonekiIdx
    // fills from the same PL rows.
    NewLeaf(pl, QStringLiteral("KURIMODOSI_YOBI1_KAMOKU"), fnKamokuStr(r.PL[35].Kamoku));
    NewLeaf(pl, QStringLiteral("KURIMODOSI_YOBI2_KAMOKU"), fnKamokuStr(r.PL[36].Kamoku));
    NewLeaf(pl, QStringLiteral("KURIIRE_YOBI1_KAMOKU"), fnKamokuStr(r.PL[40].Kamoku));
    NewLeaf(pl, QStringLiteral("KURIIRE_YOBI2_KAMOKU"), fnKamokuStr(r.PL[41].Kamoku));

    const IXMLNode tuki = NewGroup(kind, QStringLiteral("TUKIBETUURIAGESHIIRE"));
    NewAmounts(tuki, TukibetuNames, TukigetuUriageSiire_VALUE);

    const IXMLNode bs = NewGroup(kind, QStringLiteral("TAISYAKUTAISYOUHYO"));
    NewLeaf(bs, QStringLiteral("TAISYAKUTAISYOUHYO_KISAIHOUHOU"), QStringLiteral("0"));
    NewTaisyakuAmounts(bs);
    for (int i = 1; i <= 7; ++i)
        NewLeaf(bs, QStringLiteral("SISAN_YOBI%1_KAMOKU").arg(i), fnKamokuStr(r.BS_Sisan[16 + i].Kamoku));
    // Titles 1..7 come from liability rows 7..13 and titles 8..14 from rows 15..21. Row 14 lies
    // between them and is passed over, which is why the second loop adds 7 instead of 6.
    for (int i = 1; i <= 7; ++i)
        NewLeaf(bs, QStringLiteral("FUSAISIHON_YOBI%1_KAMOKU").arg(i), fnKamokuStr(r.BS_Fusai[6 + i].Kamoku));
    for (int i = 8; i <= 14; ++i)
        NewLeaf(bs, QStringLiteral("FUSAISIHON_YOBI%1_KAMOKU").arg(i), fnKamokuStr(r.BS_Fusai[7 + i].Kamoku));

    const IXMLNode seizo = NewGroup(kind, QStringLiteral("SEIZOUGENKA"));
    NewAmounts(seizo, SeizoNames, SeizouGenka_VALUE);
    // Spare items 1..8 are Seizo rows 12..19, the rows that IppanSeizoIdx maps to positions 9..16.
    for (int i = 1; i <= 8; ++i)
        NewLeaf(seizo, QStringLiteral("SEIZOUKEIHI_YOBI%1_KAMOKU").arg(i), fnKamokuStr(r.Seizo[11 + i].Kamoku));

    if (UtiwakeOutFlg)
        pcIppanUtiwakeNode(kind);

    const IXMLNode other = NewGroup(kind, QStringLiteral("OTHER"));
    NewLeaf(other, QStringLiteral("KANYUUDANTAIMEI"), r.AO_KANYU);
}

// Writes the breakdown groups from the statement record; the amount vectors are not read here. The
// loops have fixed lengths and do not test a row for content, so an unused row is handed to the
// writers like a filled one.
void TSyotokuZeiDataMake::pcIppanUtiwakeNode(IXMLNode kind)
{
    const TKojinKessansyoRec& r = ippanRec();

    const IXMLNode kyuryo = NewGroup(kind, QStringLiteral("KYUURYOUTINGIN"));
    for (int n = 1; n <= 4; ++n)
        NewKyuyoChinginLeaves(NewRow(kyuryo, QStringLiteral("KYUURYOU_UTIWAKE"), n), r.Chingin[n]);
    // The fifth record is a collective line: its Simei is written as SONOTA_NINBUN, and its leaves
    // hang on the group itself instead of a numbered row.
    const TKyuyoChinginRec& others = r.Chingin[5];
    NewLeaf(kyuryo, QStringLiteral("SONOTA_NINBUN"), others.Simei);
    NewLeaf(kyuryo, QStringLiteral("SONOTA_JUUJITUKISUU"), fnSuuchiStr(others.JyujiTuki));
    NewLeaf(kyuryo, QStringLiteral("SONOTA_KYUURYOU"), fnKingakuStr(others.Kyuyo));
    NewLeaf(kyuryo, QStringLiteral("SONOTA_SYOUYO"), fnKingakuStr(others.Syoyo));
    NewLeaf(kyuryo, QStringLiteral("SONOTA_GENSENZEIGAKU"), fnKingakuStr(others.Gensen));

    NewSenjyusyaGroup(kind, r.Senjyusya);

    const IXMLNode kasi = NewGroup(kind, QStringLiteral("KASIDAOREKURIIRE"));
    NewLeaf(kasi, QStringLiteral("KOBETU_KURIIREGAKU"), fnKingakuStr(r.Hikiate[1]));
    NewLeaf(kasi, QStringLiteral("IKKATU_KURIIREGOUKEIGAKU"), fnKingakuStr(r.Hikiate[2]));
    // The rate is derived from HikiatekuriireGendoGyosyu, not from Hikiate, so the Hikiate amounts
    // go on with index 3 after it.
    NewLeaf(kasi, QStringLiteral("IKKATU_KURIIRERITU"), fnKuriireRituKbn(r.HikiatekuriireGendoGyosyu));
    NewLeaf(kasi, QStringLiteral("IKKATU_KURIIREGENDOGAKU"), fnKingakuStr(r.Hikiate[3]));
    NewLeaf(kasi, QStringLiteral("IKKATU_KURIIREGAKU"), fnKingakuStr(r.Hikiate[4]));

    NewAoiroKoujoGroup(kind, r.TokubetuKoujyo[1], r.TokubetuKoujyoGakuSentaku);

    NewRisiWaribikiGroup(kind, r.Risi);

    const IXMLNode tidai = NewGroup(kind, QStringLiteral("TIDAIYATIN"));
    for (int n = 1; n <= 2; ++n) {
        const TJidaiYachinRec& x = r.Jidai[n];
        const IXMLNode row = NewRow(tidai, QStringLiteral("TIDAI_UTIWAKE"), n);
        NewLeaf(row, QStringLiteral("JUUSYO_SIMEI_JOUDAN"), x.Jyusyo1);
        NewLeaf(row, QStringLiteral("JUUSYO_SIMEI_GEDAN"), x.Jyusyo2);
        NewLeaf(row, QStringLiteral("TINSYAKUBUKKEN_JOUDAN"), x.Bukken1);
        NewLeaf(row, QStringLiteral("TINSYAKUBUKKEN_GEDAN"), x.Bukken2);
        NewLeaf(row, QStringLiteral("KENRIKIN"), fnKingakuStr(x.Kenrikin));
        NewLeaf(row, QStringLiteral("KOUSINRYOU"), fnKingakuStr(x.Kousinryo));
        NewLeaf(row, QStringLiteral("TINSYAKURYOU"), fnKingakuStr(x.Taisyakuryo));
        NewLeaf(row, QStringLiteral("HITUYOUKEIHIGAKU"), fnKingakuStr(x.KeihiSannyugaku));
    }

    NewZeirisiGroup(kind, r.Zeirisi);

    const IXMLNode tokusyu = NewGroup(kind, QStringLiteral("TOKUSYUJIJOU"));
    // The second argument is 40 here and 56 in the agricultural statements, so the two loops are
    // not interchangeable.
    for (int n = 1; n <= 10; ++n)
        NewLeaf(tokusyu, QStringLiteral("TOKUSYUJIJOU%1").arg(n), fnGyouStr(r.TokusyuJiko[n], 40));

    const IXMLNode uriage = NewGroup(kind, QStringLiteral("URIAGEMEISAI"));
    for (int n = 1; n <= 4; ++n) {
        const TUriageSiireKingakuMeisaiRec& x = r.UriageKingaku[n];
        const IXMLNode row = NewRow(uriage, QStringLiteral("URIAGE_UTIWAKE"), n);
        NewLeaf(row, QStringLiteral("URIAGESAKIMEI"), x.Torihikisakimei);
        NewLeaf(row, QStringLiteral("SYOZAITI"), x.Syozaichi);
        NewLeaf(row, QStringLiteral("TOUROKUBANGOU_HOUJINBANGOU"), x.TorokuBango);
        NewLeaf(row, QStringLiteral("URIAGEKINGAKU"), fnKingakuStr(x.Kingaku));
    }
    // The fifth record supplies just an amount, for the sales outside the four listed rows; its
    // name and address fields are not written.
    NewLeaf(uriage, QStringLiteral("JOUKIIGAI_URIAGESAKIKEI"), fnKingakuStr(r.UriageKingaku[5].Kingaku));

    const IXMLNode siire = NewGroup(kind, QStringLiteral("SIIREMEISAI"));
    // Same layout as the sales, with its own element names; record 5 again supplies the amount
    // outside the rows.
    for (int n = 1; n <= 4; ++n) {
        const TUriageSiireKingakuMeisaiRec& x = r.SiireKingaku[n];
        const IXMLNode row = NewRow(siire, QStringLiteral("SIIRE_UTIWAKE"), n);
        NewLeaf(row, QStringLiteral("SIIRESAKIMEI"), x.Torihikisakimei);
        NewLeaf(row, QStringLiteral("SYOZAITI"), x.Syozaichi);
        NewLeaf(row, QStringLiteral("TOUROKUBANGOU_HOUJINBANGOU"), x.TorokuBango);
        NewLeaf(row, QStringLiteral("SIIREKINGAKU"), fnKingakuStr(x.Kingaku));
    }
    NewLeaf(siire, QStringLiteral("JOUKIIGAI_SIIRESAKIKEI"), fnKingakuStr(r.SiireKingaku[5].Kingaku));
}
