/*
 * Gives storage and start-up values to the process-wide settings, data-set definition, host hooks
 * and writable defaults, and holds the small routines that work on them. Nothing here locks these
 * globals, and calling a hook that is still empty throws std::bad_function_call, so test it first.
 * The static initialisers run from top to bottom within this unit. AccInf counts as loaded or not
 * by its DATATYPE alone, which ties clearing it to the loaded test. Packing and unpacking the
 * settings flags walk one shared table, so both directions agree on every bit in it.
 */
#include "common/uAccRecord.h"

// ---------------------------------------------------------------------------
// Host hooks: all empty until the host installs them.
// ---------------------------------------------------------------------------

TMenuControlProc MenuControlProc;
THostDataChangedProc HostDataChangedProc;
TZoomControlProc ZoomControlProc;
THostPaneRefreshProc HostPaneRefreshProc;
THostCaptionProc HostCaptionProc;
TModuleRunProc ModuleRunProc;
TDataBaseValidateProc DataBaseValidateProc;

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

uint8_t AppKind = 0;
TNvAppType AppType = nvatSA;

// Both conditions must hold: nvatCS with "localhost" gives true, nvatCS with a blank host gives
// false, and nvatSA gives false whatever the host is.
bool fnThroughServer(TNvAppType appType, const QString& host)
{
    return appType != nvatSA && !host.trimmed().isEmpty();
}
uint8_t SbcKind = 0;
uint8_t OemKind = 0;
bool DBErrorAbort = false;

TSystemDef SystemDef;
TACCINF AccInf;

int32_t FbPort = 3051;
QString FbCharSet = QStringLiteral("UTF8");

TSendDataVersion SendDataVersion;
QString LogDataVersion;

TNvDataListMode DataListMode = nvdlDataList;

namespace {

TFormatSettings makeFormatSettings(const QLocale& locale, const QString& shortDate,
                                   const QString& longDate)
{
    TFormatSettings f;
    f.Locale = locale;
    f.DateSeparator = QLatin1Char('/');
    f.TimeSeparator = QLatin1Char(':');
    f.ShortDateFormat = shortDate;
    f.LongDateFormat = longDate;
    f.ShortTimeFormat = QStringLiteral("hh:mm");
    f.LongTimeFormat = QStringLiteral("hh:mm:ss");
    return f;
}

} // namespace

// C++ does not fix the order of static initialisation between units, so a static object elsewhere
// that reads this while being constructed may still find it empty.
TFormatSettings FormatSettings = makeFormatSettings(
    QLocale::system(), QStringLiteral("yyyy/MM/dd"), QStringLiteral("yyyy年MM月dd日"));
// Qt's own date formatting takes only lower-case yyyy and dd as fields, so this upper-case pattern
// cannot be handed to it unchanged.
TFormatSettings AccFormatSettings = makeFormatSettings(
    QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("YYYY/MM/DD"),
    QStringLiteral("YYYY年MM月DD日"));

// ---------------------------------------------------------------------------
// Writable defaults
// ---------------------------------------------------------------------------

std::array<QString, 4> SbcNames = {
    QString(), QStringLiteral("GO-Global"), QStringLiteral("RDS"), QStringLiteral("XenDesktop")};
TOemEditionSet OemEditions = {1, 2};
// The first two kinds share bit 8, so the bit alone cannot tell them apart; a search by bit from
// the front finds 病院.
std::array<TTlSisetuKind, 5> TlSisetuKinds = {{
    {8, QStringLiteral("病院")},
    {8, QStringLiteral("診療所")},
    {4, QStringLiteral("老健")},
    {2, QStringLiteral("訪問看護")},
    {1, QStringLiteral("その他")},
}};
// Index 0 is ESC and index n is the key Fn, so F5 is at index 5.
std::array<QString, 13> FuncKeyCaptions = {
    QStringLiteral("ESC:"), QStringLiteral("F1:"),  QStringLiteral("F2:"),
    QStringLiteral("F3:"),  QStringLiteral("F4:"),  QStringLiteral("F5:"),
    QStringLiteral("F6:"),  QStringLiteral("F7:"),  QStringLiteral("F8:"),
    QStringLiteral("F9:"),  QStringLiteral("F10:"), QStringLiteral("F11:"),
    QStringLiteral("F12:")};
std::array<QString, 2> SortMarks = {QStringLiteral("▲"), QStringLiteral("▼")};
std::array<QString, 2> DefaultFontNames = {QStringLiteral("ＭＳ 明朝"),
                                           QStringLiteral("ＭＳ ゴシック")};
std::array<QString, 6> DataKindNames = {
    QStringLiteral("法人"),         QStringLiteral("個人(一般)"),
    QStringLiteral("個人(不動産)"), QStringLiteral("医療法人"),
    QStringLiteral("個人(クリニック)"), QStringLiteral("個人(農業)")};
std::array<QString, 3> HoujinZentaiNames = {
    QStringLiteral("法人全体"), QStringLiteral("総体"), QStringLiteral("法人全体")};
std::array<QString, 5> TlSisetuNames = {
    QStringLiteral("法人全体"), QStringLiteral("病院・診療所"), QStringLiteral("老人保健施設"),
    QStringLiteral("指定訪問看護"), QStringLiteral("その他の事業")};

namespace {

// Slots are filled by enumerator because the ordinals do not follow the lengths: nvkcLen4 is 0,
// nvkcLen2 is 1 and nvkcLen3 is 2.
platform::OffsetArray<int32_t, nvkcLen4, nvkcLen3> makeKamokuCodeLengths()
{
    platform::OffsetArray<int32_t, nvkcLen4, nvkcLen3> a;
    a[nvkcLen4] = 4;
    a[nvkcLen2] = 2;
    a[nvkcLen3] = 3;
    return a;
}

platform::OffsetArray<int32_t, nvkbLen3, nvkbLen6> makeKobetuGenkaCodeLengths()
{
    platform::OffsetArray<int32_t, nvkbLen3, nvkbLen6> a;
    a[nvkbLen3] = 3;
    a[nvkbLen4] = 4;
    a[nvkbLen5] = 5;
    a[nvkbLen6] = 6;
    return a;
}

} // namespace

platform::OffsetArray<int32_t, nvkcLen4, nvkcLen3> KamokuCodeLengths = makeKamokuCodeLengths();
platform::OffsetArray<int32_t, nvkbLen3, nvkbLen6> KobetuGenkaCodeLengths =
    makeKobetuGenkaCodeLengths();
// As stored bit words these are 7 (bits 0, 1 and 2) and 6 (bits 1 and 2).
TDataKbnSet DataKbnSetA = {0, 1, 2};
TDataKbnSet DataKbnSetB = {1, 2};

// Local folder names use "/" (they are joined to local paths); the two server
// folders keep the server's own form.
QString HomeDirName = QStringLiteral("norvan/zezorozavez2");
QString AppDirName = QStringLiteral("zezorozavez2");
QString ShareDirName = QStringLiteral("zezorozavez2");
QString DUvaduDirName = QStringLiteral("dorored");
QString CorvikDirName = QStringLiteral("norvan/Corvik");
// Each escaped pair is one backslash, so the value starts with a single backslash and is not a
// complete network path by itself.
QString ServerDirName = QStringLiteral("\\zezorozavez2\\data");
QString ServerTempDirName = QStringLiteral("\\zezorozavez2\\temp");
QString DataDefFileName = QStringLiteral("fmaccdef2.fdb");
QString DataFileName = QStringLiteral("fmacc2.fdb");
QString DataBackupFileName = QStringLiteral("fmacc2.fbk");
QString DataBackupFileNameFixed = QStringLiteral("fmacc2.fbk");
QString DataIniFileName = QStringLiteral("fmacc2.ini");
std::array<QString, 6> DataInitFileNames = {
    QStringLiteral("init_acc11.fbK"), QStringLiteral("init_acc21.fbK"),
    QStringLiteral("init_acc22.fbK"), QStringLiteral("init_acc23.fbK"),
    QStringLiteral("init_acc24.fbK"), QStringLiteral("init_acc31.fbK")};
QString DUvaduViewerFileName = QStringLiteral("dorored6.exe");
QString VezoruduDataDirName = QStringLiteral("cb_data");
QString VezoruduBackupFileName = QStringLiteral("fmcashbook.fbk");
// The maker's details come from the application-information file.
QString AppCompanyName = QStringLiteral("norvan");
QString AppCompanyURL;
QString SinceText;
// The values are positional and must keep the field order of TGridColors. Blue comes first in
// each: 0x246BFF is red FF, green 6B, blue 24, an orange, while 0xFFF0E1 is a pale blue.
TGridColors GridColors = {
    /*ColHeaderColor*/ 0xDBDBDB,
    /*ColHeaderGradColor1*/ 0xFFFFFF,
    /*ColHeaderGradColor2*/ 0xDBDBDB,
    /*ClientColor*/ 0xFFFFFF,
    /*ClientColor1*/ 0xFFFFFF,
    /*ClientColor2*/ 0xE1F0FF,
    /*TotalColor*/ 0x8EC7FF,
    /*ActiveColor*/ 0x246BFF,
    /*RowHeaderColor*/ 0xDBDBDB,
    /*MeisaiZenkiColor*/ 0xFFF0E1,
};
int32_t DataListCnt = 120;

// ---------------------------------------------------------------------------
// Routines
// ---------------------------------------------------------------------------

bool fnIsIryoDataType(const QString& AName)
{
    // These texts are separate copies of two entries in DataKindNames; a name reworded there is no
    // longer recognised here.
    return AName == QStringLiteral("医療法人") || AName == QStringLiteral("個人(クリニック)");
}

void pcAccInfClear()
{
    // Copies taken earlier keep their old values; references to AccInf stay valid and see the
    // emptied record, with DATATYPE back at 0.
    AccInf = TACCINF{};
}

bool fnAccInfLoaded()
{
    // Code that fills AccInf field by field turns this true as soon as DATATYPE is set, even if
    // later fields are still empty.
    return AccInf.DATATYPE >= 1 && AccInf.DATATYPE <= 3;
}

// Group 12 with login 34 gives 120034. Codes are unique only while the login code stays within 0
// to 9999: group 1 with login 10000 gives 20000, the same as group 2 with login 0.
int32_t fnMakeOpCode(int32_t groupId, int32_t loginCode)
{
    int32_t scaled = 0;
    int32_t code = 0;
    // The built-ins report overflow without the undefined behaviour of a signed overflow, and the
    // sum is tried only if the product fitted. Group 214748 still accepts login 3647 but throws at
    // 3648.
    if (__builtin_mul_overflow(groupId, int32_t(10000), &scaled)
        || __builtin_add_overflow(scaled, loginCode, &code))
        throw std::overflow_error("operator code out of range");
    return code;
}

int32_t fnGroupAdminOpCode(int32_t groupId)
{
    return fnMakeOpCode(groupId, PasswordOnlyLoginCode);
}

// The 64-bit parameter lets an oversized number be rejected before it is narrowed. A typed 0 and a
// rejected number both give 0. At the upper limit, group 99999 with login 9999 makes 999999999,
// which still fits the operator code.
int32_t fnGroupIdFromInput(int64_t typedGroup)
{
    if (typedGroup < 0 || typedGroup > 99999)
        return 0;
    return static_cast<int32_t>(typedGroup);
}

// Because 0 stands for "not set", black cannot be stored as a gradient colour.
TColor fnColHeaderGradColor1(TColor stored)
{
    return stored == 0 ? TColor(0xFFFFFF) : stored;
}

TColor fnColHeaderGradColor2(TColor stored)
{
    // This fallback is fixed here and does not follow GridColors, whose second gradient colour
    // starts as 0xDBDBDB.
    return stored == 0 ? TColor(0xBBBBBB) : stored;
}

namespace {

// Member pointers let one row serve any TSystemDef, not just the global one. A new flag needs one
// row in FlagBits, with a bit not yet used in its word; bits 5 and 6 of Reserve4 are taken.
struct TFlagBit {
    int32_t TSystemDef::*word;
    int bit;  // 1-based
    int32_t TSystemDef::*field;
};

// The one-bit flags; BunsekiOutputGyoChosei (bits 5 and 6 of Reserve4) is
// handled apart because it takes two bits.
constexpr TFlagBit FlagBits[] = {
    {&TSystemDef::Reserve2, 1, &TSystemDef::FusainoBuKaiPage},
    {&TSystemDef::Reserve2, 2, &TSystemDef::KessansyoSotowaku},
    {&TSystemDef::Reserve4, 1, &TSystemDef::KyoyuDataAutoCopy},
    {&TSystemDef::Reserve4, 2, &TSystemDef::KyoyuListKousin},
    {&TSystemDef::Reserve4, 3, &TSystemDef::SyohyoKirikae},
    {&TSystemDef::Reserve4, 4, &TSystemDef::SotaiSiwakeNoHyoji},
    {&TSystemDef::Reserve4, 7, &TSystemDef::MotochoSaisyuGyoZanOut},
    {&TSystemDef::Reserve4, 8, &TSystemDef::SiwakeDefHizukeHyoji},
    {&TSystemDef::Reserve4, 9, &TSystemDef::MotochoInputModeZanHyoji},
    {&TSystemDef::Reserve4, 10, &TSystemDef::NengoSwitch},
    {&TSystemDef::Reserve4, 11, &TSystemDef::BunsekiNendoOrder},
};

// Bit 1 gives 1, bit 4 gives 8 and bit 11 gives 1024. A bit number below 1 would shift by a
// negative count, which is undefined.
constexpr int32_t bitValue(int bit)
{
    return int32_t(1) << (bit - 1);
}

constexpr int BunsekiBit1 = 5;
constexpr int BunsekiBit2 = 6;

} // namespace

// The words are only read, so a later change to a flag field reaches them only through
// pcPackSysDefFlags. Reserve4 = 40 (8 + 32) sets SotaiSiwakeNoHyoji to 1 and
// BunsekiOutputGyoChosei to 2, and the other Reserve4 flags to 0.
void pcUnpackSysDefFlags(TSystemDef& def)
{
    for (const TFlagBit& f : FlagBits)
        def.*(f.field) = (def.*(f.word) & bitValue(f.bit)) != 0 ? 1 : 0;
    // Bit 5 wins when both are set: 48 reads as 1 and is packed again as 16.
    if (def.Reserve4 & bitValue(BunsekiBit1))
        def.BunsekiOutputGyoChosei = 1;
    else if (def.Reserve4 & bitValue(BunsekiBit2))
        def.BunsekiOutputGyoChosei = 2;
    else
        def.BunsekiOutputGyoChosei = 0;
}

void pcPackSysDefFlags(TSystemDef& def)
{
    // The words are rebuilt from the fields alone, so the fields must be filled first, normally by
    // unpacking. A bit that no field owns, such as bit 3 of Reserve2, does not survive an unpack
    // and pack.
    def.Reserve2 = 0;
    def.Reserve4 = 0;
    for (const TFlagBit& f : FlagBits) {
        // Any value other than 1 is saved as off, so a caller must not use 2 or -1 to mean on.
        if (def.*(f.field) == 1)
            def.*(f.word) |= bitValue(f.bit);
    }
    if (def.BunsekiOutputGyoChosei == 1)
        def.Reserve4 |= bitValue(BunsekiBit1);
    else if (def.BunsekiOutputGyoChosei == 2)
        def.Reserve4 |= bitValue(BunsekiBit2);
}
