// The shared records: flag packing of the operator settings, operator codes,
// header gradient colours, data-kind names, the bounds of the per-slot
// arrays, clearing balance rows and the open data set's definition, and the
// small sets of the writable defaults.

#include "common/uAccRecord.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace {

// --- Reserve2 / Reserve4 -----------------------------------------------------

struct FlagCase {
    const char* name;
    // Pointer to the member holding the setting in its unpacked form, so one loop can drive every
    // row of the table.
    int32_t TSystemDef::*field;
    // The packed word this setting lives in, either Reserve2 or Reserve4.
    int32_t TSystemDef::*word;
    // Value expected in that word when this setting alone is 1 and everything else is off.
    int32_t bitValue;
};

// Reserve4 skips 0x010 and 0x020 here because those two bits together carry
// BunsekiOutputGyoChosei, which has three readings and gets its own test below. A new one-bit
// setting needs a row here, and the totals in AllFlagsRoundTrip must grow with it.
const FlagCase kFlagCases[] = {
    {"FusainoBuKaiPage", &TSystemDef::FusainoBuKaiPage, &TSystemDef::Reserve2, 0x001},
    {"KessansyoSotowaku", &TSystemDef::KessansyoSotowaku, &TSystemDef::Reserve2, 0x002},
    {"KyoyuDataAutoCopy", &TSystemDef::KyoyuDataAutoCopy, &TSystemDef::Reserve4, 0x001},
    {"KyoyuListKousin", &TSystemDef::KyoyuListKousin, &TSystemDef::Reserve4, 0x002},
    {"SyohyoKirikae", &TSystemDef::SyohyoKirikae, &TSystemDef::Reserve4, 0x004},
    {"SotaiSiwakeNoHyoji", &TSystemDef::SotaiSiwakeNoHyoji, &TSystemDef::Reserve4, 0x008},
    {"MotochoSaisyuGyoZanOut", &TSystemDef::MotochoSaisyuGyoZanOut, &TSystemDef::Reserve4, 0x040},
    {"SiwakeDefHizukeHyoji", &TSystemDef::SiwakeDefHizukeHyoji, &TSystemDef::Reserve4, 0x080},
    {"MotochoInputModeZanHyoji", &TSystemDef::MotochoInputModeZanHyoji, &TSystemDef::Reserve4, 0x100},
    {"NengoSwitch", &TSystemDef::NengoSwitch, &TSystemDef::Reserve4, 0x200},
    {"BunsekiNendoOrder", &TSystemDef::BunsekiNendoOrder, &TSystemDef::Reserve4, 0x400},
};

TEST(SysDefFlags, EachOneBitFlagPacksIntoItsOwnBitAndBack)
{
    for (const FlagCase& c : kFlagCases) {
        SCOPED_TRACE(c.name);
        // The record is built anew for each row. The checks rely on its other settings starting as
        // something other than 1, since otherwise their bits would show up in the words.
        TSystemDef def;
        def.Reserve2 = 0x7FFFF000;  // stale bits must not survive packing
        def.Reserve4 = 0x7FFFF000;
        def.*(c.field) = 1;
        pcPackSysDefFlags(def);
        EXPECT_EQ(def.*(c.word), c.bitValue);
        // Picks the word that this setting does not use. It was also filled with stale bits, so
        // expecting 0 shows that packing rebuilds both words even when only one of them has a bit
        // to set.
        const int32_t TSystemDef::*other =
            c.word == &TSystemDef::Reserve2 ? &TSystemDef::Reserve4 : &TSystemDef::Reserve2;
        EXPECT_EQ(def.*other, 0);

        // The way back starts from a separate record, so nothing left in def can make the
        // unpacking look right.
        TSystemDef back;
        back.*(c.word) = c.bitValue;
        back.KyoyuDataAutoCopy = 7;  // every field is rewritten from the words
        pcUnpackSysDefFlags(back);
        // Rows are compared by address, so the loop variable must stay a reference; a copy would
        // never equal &c. For the KyoyuDataAutoCopy row the preset 7 must turn into 1, for each
        // other row into 0.
        for (const FlagCase& d : kFlagCases)
            EXPECT_EQ(back.*(d.field), &d == &c ? 1 : 0) << d.name;
        EXPECT_EQ(back.BunsekiOutputGyoChosei, 0);
    }
}

TEST(SysDefFlags, TwoBitLineAdjustment)
{
    struct Case {
        int32_t reserve4;
        int32_t read;      // BunsekiOutputGyoChosei after reading
        int32_t written;   // Reserve4 after writing that value back
    };
    // The setting has three states in two bits, so one of the four bit patterns is redundant and
    // does not survive a round trip.
    const Case cases[] = {
        {0x00, 0, 0x00},
        {0x10, 1, 0x10},  // bit 5
        {0x20, 2, 0x20},  // bit 6
        {0x30, 1, 0x10},  // both: bit 5 wins, written back as bit 5 only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reserve4);
        TSystemDef def;
        def.Reserve4 = c.reserve4;
        // Unpacking and packing use the same record on purpose. With 0x30 the field becomes 1, and
        // packing then derives the word from the field, not from the old word, which leaves 0x10.
        pcUnpackSysDefFlags(def);
        EXPECT_EQ(def.BunsekiOutputGyoChosei, c.read);
        pcPackSysDefFlags(def);
        EXPECT_EQ(def.Reserve4, c.written);
    }
}

// Settings are compared with 1, not tested for being non-zero. Here 2 and -1 leave their bits
// clear, and 3 in the two-bit setting sets neither 0x10 nor 0x20. KyoyuDataAutoCopy is the one
// valid value, which proves that packing did run.
TEST(SysDefFlags, OnlyAValueOfExactlyOneSetsABit)
{
    TSystemDef def;
    def.NengoSwitch = 2;
    def.FusainoBuKaiPage = -1;
    def.KyoyuDataAutoCopy = 1;
    def.BunsekiOutputGyoChosei = 3;
    pcPackSysDefFlags(def);
    EXPECT_EQ(def.Reserve2, 0);
    EXPECT_EQ(def.Reserve4, 0x001);
}

TEST(SysDefFlags, AllFlagsRoundTrip)
{
    TSystemDef def;
    for (const FlagCase& c : kFlagCases)
        def.*(c.field) = 1;
    // The value 2 selects 0x20 and leaves 0x10 clear. The one-bit settings of Reserve4 add up to
    // 0x7CF, and 0x7CF + 0x20 gives the 0x7EF expected below.
    def.BunsekiOutputGyoChosei = 2;
    pcPackSysDefFlags(def);
    EXPECT_EQ(def.Reserve2, 0x003);
    EXPECT_EQ(def.Reserve4, 0x7EF);  // bits 1-4, 6-11

    // Just the two words are carried over, as they must be enough to restore all the settings.
    TSystemDef back;
    back.Reserve2 = def.Reserve2;
    back.Reserve4 = def.Reserve4;
    pcUnpackSysDefFlags(back);
    for (const FlagCase& c : kFlagCases)
        EXPECT_EQ(back.*(c.field), 1) << c.name;
    EXPECT_EQ(back.BunsekiOutputGyoChosei, 2);
}

// --- Operator codes ------------------------------------------------------------

TEST(OpCode, GroupTimesTenThousandPlusLoginCode)
{
    EXPECT_EQ(fnMakeOpCode(10000, 1), 100000001);
    EXPECT_EQ(fnMakeOpCode(0, 12), 12);
    // The password-only login code works out as 9999, so this operator code is the same as the
    // group administrator's code on the next line.
    EXPECT_EQ(fnMakeOpCode(10000, PasswordOnlyLoginCode), 100009999);
    EXPECT_EQ(fnGroupAdminOpCode(10000), 100009999);
    EXPECT_EQ(fnGroupAdminOpCode(0), 9999);
    // The largest five-digit group with the largest four-digit login code gives 999999999, which
    // still fits into int32_t.
    EXPECT_EQ(fnMakeOpCode(99999, 9999), 999999999);
}

TEST(OpCode, OverflowThrowsInsteadOfWrapping)
{
    // 214749 * 10000 is 2147490000, already above the int32_t maximum of 2147483647 before a login
    // code is added.
    EXPECT_THROW(fnMakeOpCode(214749, 0), std::overflow_error);   // product overflows
    // The exact upper limit: 2147480000 + 3647 is 2147483647. One more in the login code must
    // throw, so the sum needs a check of its own besides the product.
    EXPECT_EQ(fnMakeOpCode(214748, 3647), std::numeric_limits<int32_t>::max());
    EXPECT_THROW(fnMakeOpCode(214748, 3648), std::overflow_error);  // sum overflows
    EXPECT_THROW(fnMakeOpCode(-214749, 0), std::overflow_error);
}

TEST(OpCode, TypedGroupNumber)
{
    // Accepted group numbers run from 0 to 99999 and come back unchanged; a number outside that
    // range becomes group 0 instead of raising an error. The input is 64 bits wide, so values
    // beyond int32_t can be passed in whole.
    const std::pair<int64_t, int32_t> cases[] = {
        {0, 0}, {1, 1}, {10000, 10000}, {99999, 99999}, {100000, 0},
        {4294967296LL, 0}, {-1, 0},
    };
    for (auto [typed, group] : cases)
        EXPECT_EQ(fnGroupIdFromInput(typed), group) << typed;
}

// --- Colours -------------------------------------------------------------------

TEST(GridColours, ZeroGradientColoursReadAsBuiltIns)
{
    // A stored 0 stands for "not set", so black cannot be chosen as a gradient colour. Any other
    // value, even 1, is returned as it is.
    EXPECT_EQ(fnColHeaderGradColor1(0), 0xFFFFFF);
    EXPECT_EQ(fnColHeaderGradColor2(0), 0xBBBBBB);
    EXPECT_EQ(fnColHeaderGradColor1(0xDBDBDB), 0xDBDBDB);
    EXPECT_EQ(fnColHeaderGradColor2(0xDBDBDB), 0xDBDBDB);  // a stored colour is kept
    EXPECT_EQ(fnColHeaderGradColor2(1), 1);
}

// --- Data kinds ------------------------------------------------------------------

TEST(DataKind, MedicalNames)
{
    // The name must match in full, brackets included. A looser comparison that searched for a part
    // of the name or folded character widths would accept the full-width row.
    const std::pair<const char16_t*, bool> cases[] = {
        {u"法人", false},
        {u"個人(一般)", false},
        {u"個人(不動産)", false},
        {u"医療法人", true},
        {u"個人(クリニック)", true},
        {u"個人(農業)", false},
        {u"個人（クリニック）", false},  // full-width brackets are another name
        {u"", false},
    };
    for (auto [name, medical] : cases)
        EXPECT_EQ(fnIsIryoDataType(QString::fromUtf16(name)), medical)
            << QString::fromUtf16(name).toStdString();
    // Counts over the program's own list of names, so a renamed or added kind that changes the
    // number of medical ones is noticed here.
    int medicalKinds = 0;
    for (const QString& n : DataKindNames)
        medicalKinds += fnIsIryoDataType(n) ? 1 : 0;
    EXPECT_EQ(medicalKinds, 2);
}

// --- Balance rows ------------------------------------------------------------------

TEST(BalanceRow, PerSlotArraysCoverMinus32To19AndNoMore)
{
    TBALANCE row;
    // The slot number is used directly as the index, negative values included. From -32 to 19
    // there are 32 + 20 = 52 slots.
    row.KARSUM[-32] = Currency::fromInt(1);
    row.KARSUM[19] = Currency::fromInt(2);
    row.EZANDAKA[0] = Currency::fromInt(3);
    EXPECT_EQ(row.KARSUM[-32], Currency::fromInt(1));
    EXPECT_EQ(row.KARSUM[19], Currency::fromInt(2));
    EXPECT_EQ(TSlotAmounts::Count, 52u);

    // The first two values lie one step outside each end, where an off-by-one in the bounds would
    // show; the others are far outside.
    for (int bad : {-33, 20, 100, -1000}) {
        SCOPED_TRACE(bad);
        // Indexing throws before there is an element to assign to, so the value 9 is never stored.
        EXPECT_THROW(row.KARSUM[bad] = Currency::fromInt(9), std::out_of_range);
        EXPECT_THROW((void)row.KASSUM[bad], std::out_of_range);
        EXPECT_THROW((void)row.TZANDAKA[bad], std::out_of_range);
        EXPECT_THROW((void)row.KOUSEI[bad], std::out_of_range);
    }
    // A rejected store leaves the neighbouring fields alone.
    EXPECT_TRUE(row.KASSUM[-32].isZero());
    // These arrays have upper limits of their own. ClearEmptiesEverything writes PROYOSAN[2][15]
    // and KAISIZAN_A[2], so index 3 is the first one refused there.
    EXPECT_THROW((void)row.YOSAN[20], std::out_of_range);
    EXPECT_THROW((void)row.PROJISSEKI[16], std::out_of_range);
    EXPECT_THROW((void)row.PROYOSAN[3], std::out_of_range);
    EXPECT_THROW((void)row.KAISIZAN_A[3], std::out_of_range);
}

TEST(BalanceRow, ClearEmptiesEverything)
{
    // One value goes into each sort of member: nested records, plain amounts, slot arrays at their
    // ends, a two-dimensional array and the list of sub-rows. A member kind that Clear() skipped
    // would keep its value.
    TBALANCE row;
    row.KAMOKU.KCODE = QStringLiteral("1110");
    row.KAMOKU.KNAME = QStringLiteral("現金");
    row.HOJO.HCODE = QStringLiteral("001");
    row.SISETU.SCODE = QStringLiteral("00");
    row.BUMON.HAIBUNRITU[19] = Currency::fromInt(1);
    row.KAISIZAN = Currency::fromInt(1000);
    row.WNUM4 = Currency::fromRaw(12345);
    row.KARSUM[-32] = Currency::fromInt(5);
    row.EZANDAKA[19] = Currency::fromInt(-5);
    row.PROYOSAN[2][15] = Currency::fromInt(7);
    row.PROJISSEKIKBN[0] = 3;
    row.KAISIZAN_A[2] = Currency::fromInt(8);
    // The count and the list are separate members that this test sets by hand, so Clear() has to
    // reset both to keep them in step.
    row.HOJONUM = 2;
    row.HOJOUTIWAKE.resize(2);
    row.HOJOUTIWAKE[1].KARSUM[5] = Currency::fromInt(1);

    row.Clear();

    EXPECT_EQ(row.HOJONUM, 0);
    EXPECT_TRUE(row.HOJOUTIWAKE.empty());
    EXPECT_TRUE(row.KAMOKU.KCODE.isEmpty());
    EXPECT_TRUE(row.KAMOKU.KNAME.isEmpty());
    EXPECT_TRUE(row.HOJO.HCODE.isEmpty());
    EXPECT_TRUE(row.SISETU.SCODE.isEmpty());
    EXPECT_TRUE(row.KAISIZAN.isZero());
    EXPECT_TRUE(row.WNUM4.isZero());
    // Walks all the slots, not just the two that were filled, so both ends of the range are
    // included.
    for (int s = SlotLow; s <= SlotHigh; ++s) {
        EXPECT_TRUE(row.KARSUM[s].isZero()) << s;
        EXPECT_TRUE(row.EZANDAKA[s].isZero()) << s;
    }
    EXPECT_TRUE(row.BUMON.HAIBUNRITU[19].isZero());
    EXPECT_TRUE(row.PROYOSAN[2][15].isZero());
    EXPECT_EQ(row.PROJISSEKIKBN[0], 0);
    EXPECT_TRUE(row.KAISIZAN_A[2].isZero());
}

TEST(BalanceRow, EmptySortRowSortsAfterRealKeys)
{
    TQSORT q;
    q.Key = QStringLiteral("1110");
    // Clear takes the record number to keep and replaces the old key, so "1110" must be gone
    // afterwards.
    q.Clear(41);
    EXPECT_EQ(q.Rec, 41);
    EXPECT_EQ(q.Key, QString(QChar(0xFF9F)));
    // Keys are codes and kana; the unused-row key orders after them.
    for (const char16_t* key : {u"9999", u"ｱｲｳ", u"ﾝ", u"ZZZ", u"あ", u"漢"})
        EXPECT_LT(QString::compare(QString::fromUtf16(key), q.Key), 0)
            << QString::fromUtf16(key).toStdString();
}

// --- The open data set's definition ---------------------------------------------------

TEST(AccInfReset, ClearForgetsTheClosedDataSet)
{
    // AccInf is global, so the test clears it first and does not depend on what ran before.
    pcAccInfClear();
    EXPECT_FALSE(fnAccInfLoaded());

    AccInf.DATATYPE = 3;
    AccInf.CODETYPE = 1;
    AccInf.ZaimuDataType = nvztTolvane;
    AccInf.SHOUGOU = QStringLiteral("医療法人テスト会");
    AccInf.KISHU = TDateTime::encodeDate(2024, 4, 1);
    AccInf.KISHU_A[2] = TDateTime::encodeDate(2022, 4, 1);
    AccInf.DataPassword = QStringLiteral("secret");
    AccInf.MyNumber = QStringLiteral("123456789012");
    AccInf.OLD_TAX_RATE[5] = Currency::fromInt(8);
    AccInf.UseZeiritu[4] = true;
    // Confirms that the data set counted as loaded, so the opposite result after clearing is
    // really due to the clearing.
    EXPECT_TRUE(fnAccInfLoaded());

    pcAccInfClear();

    EXPECT_FALSE(fnAccInfLoaded());
    EXPECT_EQ(AccInf.DATATYPE, 0);
    EXPECT_EQ(AccInf.ZaimuDataType, nvztBasic);
    EXPECT_TRUE(AccInf.SHOUGOU.isEmpty());
    EXPECT_TRUE(AccInf.KISHU.isNull());
    EXPECT_TRUE(AccInf.KISHU_A[2].isNull());
    EXPECT_TRUE(AccInf.DataPassword.isEmpty());
    EXPECT_TRUE(AccInf.MyNumber.isEmpty());
    EXPECT_TRUE(AccInf.OLD_TAX_RATE[5].isZero());
    EXPECT_FALSE(AccInf.UseZeiritu[4]);
}

TEST(AccInfReset, OnlyAcceptedDataKindsCountAsLoaded)
{
    for (int kind : {-1, 0, 4, 99}) {
        // Clearing inside the loop makes DATATYPE the one member that differs from an empty
        // definition.
        pcAccInfClear();
        AccInf.DATATYPE = kind;
        EXPECT_FALSE(fnAccInfLoaded()) << kind;
    }
    // Leaves the global definition empty, as the loop ends with kind 99 in it.
    pcAccInfClear();
}

// --- Small sets ---------------------------------------------------------------

TEST(Globals, SmallSets)
{
    EXPECT_TRUE(OemEditions.contains(1));
    EXPECT_TRUE(OemEditions.contains(2));
    EXPECT_FALSE(OemEditions.contains(0));
    EXPECT_FALSE(OemEditions.contains(8));   // outside the set's range: not a member
    EXPECT_FALSE(OemEditions.contains(-1));
    // Member n occupies bit n, so 0x7 holds members 0, 1 and 2, and 0x6 holds 1 and 2.
    EXPECT_EQ(DataKbnSetA.bits(), 0x7);
    EXPECT_EQ(DataKbnSetB.bits(), 0x6);

    TNvSitenListSet kinds{nvslSiten};
    EXPECT_EQ(kinds.bits(), 1u << nvslSiten);
    // include and exclude can be chained and change kinds itself, as the next two checks read the
    // same object.
    kinds.include(nvslBumon).exclude(nvslSiten);
    EXPECT_TRUE(kinds.contains(nvslBumon));
    EXPECT_FALSE(kinds.contains(nvslSiten));

    TDataKbnSet s;
    // Adding a member outside the range throws and leaves the set as it was, whereas asking
    // contains about such a value simply answers false.
    EXPECT_THROW(s.include(16), std::out_of_range);
    EXPECT_TRUE(s.isEmpty());
}

} // namespace
