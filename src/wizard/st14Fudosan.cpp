// The DATA tree of income kind 3 (real-estate income, FUDOUSANSYOTOKU): the
// real-estate statements and, when asked for, their breakdowns. The tree has
// no OTHER group.

#include "wizard/st14.h"
#include "wizard/st14Internal.h"

#include <array>

namespace {

// PL row (1..23) -> position in SonekiKeisansyo_VALUE, NoPos when not exported.
constexpr std::array<int32_t, 23> FudosanSonekiIdx = {
    0,  1,  2,  NoPos, 3,  4,     5,     6,  7,     8,     //  1..10
    9,  10, 11, 12,    13, 14,    15,    NoPos, NoPos, 16, // 11..20
    NoPos, NoPos, NoPos};                                  // 21..23

// Entry p names the amount at position p of SonekiKeisansyo_VALUE, so this list and
// FudosanSonekiIdx must change together. For example, PL row 12 maps to position 10, which is
// HITUYOUKEIHI_YOBI1 here; the highest mapped position, 16, is the last of the 17 names.
const std::vector<QString> FudosanSonekiNames = {
    "TINTAIRYO",          "REIKIN_KENRIKIN_KOUSINRYOU", "SYUUNYUUKINGAKU_YOBI", "SOZEIKOUKA",
    "SONGAIHOKENRYOU",    "SYUUZENHI",                  "GENKASHOUKYAKUHI",     "SYAKUNYUUKINRISI",
    "TIDAIYATIN",         "KYUURYOUTINGIN",             "HITUYOUKEIHI_YOBI1",   "HITUYOUKEIHI_YOBI2",
    "HITUYOUKEIHI_YOBI3", "HITUYOUKEIHI_YOBI4",         "HITUYOUKEIHI_YOBI5",   "SONOTANOKEIHI",
    "SENJYUUSYAKYUUYO"};

// The 23 asset names stand in the order of asset rows 1..23, because pcTaisyakuRuleCopy places the
// amounts by row number. Moving a name would attach it to another row's amounts.
const std::vector<QString> FudosanTaisyakuNames = fnTaisyakuNames(
    {"GENKIN",         "FUTUUYOKIN",  "TEIKIYOKIN",  "SONOTANOYOKIN",         "UKETORITEGATA",
     "MISYUUTINTAIRYO", "MISYUUKIN",  "YUUKASYOUKEN", "MAEBARAIKIN",          "KASITUKEKIN",
     "TATEMONO",       "TATEMONOFUZOKUSETUBI", "KOUTIKUBUTU", "SENPAKU",      "KOUGUKIGUBIHIN",
     "TOTI",           "SYAKUTIKEN",  "KOUKYOUSISETUFUTANKIN", "SISAN_YOBI1", "SISAN_YOBI2",
     "SISAN_YOBI3",    "SISAN_YOBI4", "SISAN_YOBI5"},
    [](int i) {
        // Liability rows 1 to 3 have fixed names; from row 4 on the spare number is the row minus
        // 3, so row 4 gives FUSAISIHON_YOBI1 and row 21 gives FUSAISIHON_YOBI18.
        return i == 1   ? QStringLiteral("SYUKUNYUUKIN")
               : i == 2 ? QStringLiteral("MIBARAIKIN")
               : i == 3 ? QStringLiteral("HOSYOUKIN_SIKIKIN")
                        : QStringLiteral("FUSAISIHON_YOBI%1").arg(i - 3);
    });

// The rent-income list has a fixed number of rows in the file; properties
// after the last row are not written.
constexpr int32_t FudosanUtiwakeRows = 1000;

} // namespace

// Has to run before pcFudosanDataNode, which takes the profit-and-loss amounts from the array
// filled here and not from the record.
void TSyotokuZeiDataMake::pcFudosanSonekiCopy()
{
    copyByIndex(fudosanRec().PL, FudosanSonekiIdx, SonekiKeisansyo_VALUE);
}

void TSyotokuZeiDataMake::pcFudosanTaisyakuCopy()
{
    // Spare liability 1 is row 4, so its opening amount lands at 47 + 2 * 3 = 53 and its closing
    // amount at 54.
    pcTaisyakuRuleCopy(fudosanRec().BS_Sisan, fudosanRec().BS_Fusai, TaisyakuTaisyouHyou_VALUE);
}

// Amounts come from the value arrays, while account titles and the single figures are read
// straight from the record. A changed row mapping therefore has to be followed in both places.
void TSyotokuZeiDataMake::pcFudosanDataNode(IXMLNode data)
{
    const TFudosanKessansyoRec& r = fudosanRec();
    const IXMLNode kind = NewGroup(data, QStringLiteral("FUDOUSANSYOTOKU"));

    const IXMLNode pl = NewGroup(kind, QStringLiteral("SONEKIKEISANSYO"));
    NewAmounts(pl, FudosanSonekiNames, SonekiKeisansyo_VALUE);
    // Title of the spare income row: PL row 3 is the row whose amount went to position 2,
    // SYUUNYUUKINGAKU_YOBI.
    NewLeaf(pl, QStringLiteral("SYUUNYUUKINGAKU_YOBI_KAMOKU"), fnKamokuStr(r.PL[3].Kamoku));
    // The spare expenses are PL rows 12..16, the same rows that FudosanSonekiIdx sends to
    // positions 10..14, so title i belongs to amount HITUYOUKEIHI_YOBI i.
    for (int i = 1; i <= 5; ++i)
        NewLeaf(pl, QStringLiteral("HITUYOUKEIHI_YOBI%1_KAMOKU").arg(i), fnKamokuStr(r.PL[11 + i].Kamoku));
    NewLeaf(pl, QStringLiteral("AOIROKOUJO_SENTAKU"), fnKoujoSentakuKbn(r.TokubetuKoujyoGakuSentaku));
    NewLeaf(pl, QStringLiteral("FUSAIRISIGAKU"), fnKingakuStr(r.RisiGaku));

    const IXMLNode bs = NewGroup(kind, QStringLiteral("TAISYAKUTAISYOUHYO"));
    NewAmounts(bs, FudosanTaisyakuNames, TaisyakuTaisyouHyou_VALUE);
    // Spare assets 1..5 are asset rows 19..23, the last five names of the asset list.
    for (int i = 1; i <= 5; ++i)
        NewLeaf(bs, QStringLiteral("SISAN_YOBI%1_KAMOKU").arg(i), fnKamokuStr(r.BS_Sisan[18 + i].Kamoku));
    // The offset 3 skips the liability rows with fixed names; i = 18 reaches row 21, the last row
    // with a numbered spare name.
    for (int i = 1; i <= 18; ++i)
        NewLeaf(bs, QStringLiteral("FUSAISIHON_YOBI%1_KAMOKU").arg(i), fnKamokuStr(r.BS_Fusai[3 + i].Kamoku));

    if (UtiwakeOutFlg)
        pcFudosanUtiwakeNode(kind);
}

// Reads the record and the reader's property list directly, not the value arrays, so it does not
// depend on the copiers. The property list is taken through the reader pointer without a check, so
// the reader must be set before the call.
void TSyotokuZeiDataMake::pcFudosanUtiwakeNode(IXMLNode kind)
{
    const TFudosanKessansyoRec& r = fudosanRec();

    const IXMLNode syunyu = NewGroup(kind, QStringLiteral("FUDOUSANSYUUNYUU"));
    const TFudosanSyotokuRecArray& list = FFudosanKessansyoIO->SyotokuSyunyuRec();
    // Stands in for the rows past the end of the list, so one set of leaf calls serves filled and
    // empty rows and the list is not indexed out of range.
    static const TFudosanSyotokuRec emptyProperty;
    for (int32_t n = 1; n <= FudosanUtiwakeRows; ++n) {
        // Rows count from 1 and the list from 0: with three properties, rows 1..3 read list[0..2]
        // and rows 4..1000 are empty. The area needs this flag as well, because a zero area would
        // be formatted as "  0.00" and not as empty text.
        const bool listed = static_cast<size_t>(n) <= list.size();
        const TFudosanSyotokuRec& p = listed ? list[static_cast<size_t>(n - 1)] : emptyProperty;
        const IXMLNode row = NewRow(syunyu, QStringLiteral("FUDOUSAN_UTIWAKE"), n);
        // The descriptive texts of a property are handed over as they stand in the record, without
        // the cutting and trimming that account titles get.
        NewLeaf(row, QStringLiteral("KASIYA_KASITI"), p.Syubetu);
        NewLeaf(row, QStringLiteral("YOUTO"), p.Youto);
        NewLeaf(row, QStringLiteral("SYOZAITI_JOUDAN"), p.Add1);
        NewLeaf(row, QStringLiteral("SYOZAITI_GEDAN"), p.Add2);
        NewLeaf(row, QStringLiteral("JUUSYO_SIMEI_JOUDAN"), p.ChinsyakuAdd);
        NewLeaf(row, QStringLiteral("JUUSYO_SIMEI_GEDAN"), p.ChinsyakuSimei);
        NewLeaf(row, QStringLiteral("KEIYAKUKIKAN_FROM"), fnNengetuStr(p.KeiyakuHizuke1));
        NewLeaf(row, QStringLiteral("KEIYAKUKIKAN_TO"), fnNengetuStr(p.KeiyakuHizuke2));
        // A row beyond the list is empty throughout, the area included.
        NewLeaf(row, QStringLiteral("KASITUKEMENSEKI"), listed ? fnMensekiStr(p.Menseki) : QString());
        // A zero amount becomes empty text, so a listed property without rent has the same empty
        // leaves here as a row beyond the list.
        NewLeaf(row, QStringLiteral("TINTAIRYOU_TUKIGAKU"), fnKingakuStr(p.ChintaiTukigaku));
        NewLeaf(row, QStringLiteral("TINTAIRYOU_NENGAKU"), fnKingakuStr(p.ChintaiNengaku));
        NewLeaf(row, QStringLiteral("REIKIN"), fnKingakuStr(p.Reikin));
        NewLeaf(row, QStringLiteral("KENRIKIN"), fnKingakuStr(p.Kenrikin));
        NewLeaf(row, QStringLiteral("KOUSINRYOU"), fnKingakuStr(p.Kousinryo));
        NewLeaf(row, QStringLiteral("MEIGISYOKANRYOU_SONOTA"), fnKingakuStr(p.Kakikaeryo));
        NewLeaf(row, QStringLiteral("HOSYOUKIN_SIKIKIN"), fnKingakuStr(p.Hosyokin));
    }

    const IXMLNode kyuryo = NewGroup(kind, QStringLiteral("KYUURYOUTINGIN"));
    for (int n = 1; n <= 2; ++n)
        NewKyuyoChinginLeaves(NewRow(kyuryo, QStringLiteral("KYUURYOU_UTIWAKE"), n), r.Chingin[n]);

    // The single family employee's leaves stand directly in the group.
    NewSenjyusyaLeaves(NewGroup(kind, QStringLiteral("SENJUUSYA")), r.Senjyusya[1]);

    // Both rows are written even when the record holds no entry for them, since the loop does not
    // test the content.
    const IXMLNode tidai = NewGroup(kind, QStringLiteral("TIDAIYATIN"));
    for (int n = 1; n <= 2; ++n) {
        const TJidaiYachinRec& x = r.Jidai[n];
        const IXMLNode row = NewRow(tidai, QStringLiteral("TIDAI_UTIWAKE"), n);
        NewLeaf(row, QStringLiteral("JUUSYO_SIMEI_1"), x.Jyusyo1);
        NewLeaf(row, QStringLiteral("JUUSYO_SIMEI_2"), x.Jyusyo2);
        NewLeaf(row, QStringLiteral("JUUSYO_SIMEI_3"), QString());
        NewLeaf(row, QStringLiteral("JUUSYO_SIMEI_4"), QString());
        NewLeaf(row, QStringLiteral("TINSYAKUBUKKEN_1"), x.Bukken1);
        NewLeaf(row, QStringLiteral("TINSYAKUBUKKEN_2"), x.Bukken2);
        NewLeaf(row, QStringLiteral("TINSYAKUBUKKEN_3"), QString());
        NewLeaf(row, QStringLiteral("TINSYAKUBUKKEN_4"), QString());
        NewLeaf(row, QStringLiteral("KENRIKIN"), fnKingakuStr(x.Kenrikin));
        NewLeaf(row, QStringLiteral("KOUSINRYOU"), fnKingakuStr(x.Kousinryo));
        NewLeaf(row, QStringLiteral("TINSYAKURYOU"), fnKingakuStr(x.Taisyakuryo));
        NewLeaf(row, QStringLiteral("HITUYOUKEIHIGAKU"), fnKingakuStr(x.KeihiSannyugaku));
    }

    // Written by its own loop because this statement has three rows under its own element names,
    // while the shared NewRisiWaribikiGroup writes two.
    const IXMLNode risi = NewGroup(kind, QStringLiteral("KARIIREKINRISI"));
    for (int n = 1; n <= 3; ++n) {
        const TRisiWaribikiRec& x = r.Risi[n];
        const IXMLNode row = NewRow(risi, QStringLiteral("KARIIRE_UTIWAKE"), n);
        NewLeaf(row, QStringLiteral("JUUSYO_SIMEI_JOUDAN"), x.Jyusyo1);
        NewLeaf(row, QStringLiteral("JUUSYO_SIMEI_GEDAN"), x.Jyusyo2);
        NewLeaf(row, QStringLiteral("KARIIREKIN_KINGAKU"), fnKingakuStr(x.Kariiregaku));
        NewLeaf(row, QStringLiteral("KARIIREKINRISI"), fnKingakuStr(x.RisiWaribikigaku));
        NewLeaf(row, QStringLiteral("HITUYOUKEIHIGAKU"), fnKingakuStr(x.KeihiSannyugaku));
    }

    NewZeirisiGroup(kind, r.Zeirisi);

    // Each line is a separate element with its number in the name, TOKUSYUJIJOU1 to
    // TOKUSYUJIJOU25, and not a counted row. Text after the first 40 code points of a line is
    // dropped.
    const IXMLNode tokusyu = NewGroup(kind, QStringLiteral("TOKUSYUJIJOU"));
    for (int n = 1; n <= 25; ++n)
        NewLeaf(tokusyu, QStringLiteral("TOKUSYUJIJOU%1").arg(n), fnGyouStr(r.TokusyuJiko[n], 40));
}
