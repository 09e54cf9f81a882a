#pragma once
// Shared records of the accounting library: the settings record of the running
// application (SystemDef), the definition of the open data set (AccInf), the
// account, journal and balance rows the engines exchange, the unit's globals,
// writable defaults and the host hooks through which library code calls back
// into the application.
//
// The records are plain values: copy them freely, clear them by assigning a
// default-constructed value. Money is Currency, dates are TDateTime, texts are
// QString, colours are Windows colour values (blue in the high byte, red in
// the low byte) kept as 32-bit integers. Fixed arrays are platform::OffsetArray
// with the index range the data uses, so a computed index outside that range
// throws instead of touching a neighbouring field.
//
// Start-up values: every global below is zero, empty or unassigned when the
// program starts unless a value is given here. The values given (date and
// time formats, FbPort, FbCharSet, the writable defaults, ...) are set by the
// static initialisers in uAccRecord.cpp before main() runs; nothing needs to be
// called. At program end the globals are destroyed like any other static
// object, which releases every string and array they hold.

#include "platform/core/Currency.h"
#include "platform/core/OffsetArray.h"
#include "platform/core/TDateTime.h"

#include <QFont>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringConverter>
#include <QVariant>

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <type_traits>
#include <vector>

// ---------------------------------------------------------------------------
// Small building blocks
// ---------------------------------------------------------------------------

// A Windows colour value: $00BBGGRR.
using TColor = int32_t;

// A set of small ordinals 0..N-1 (enumerators or plain numbers), stored as a
// bit word the way the data and the settings tables keep such sets: bit n
// stands for ordinal n. Testing an ordinal outside the range answers false;
// adding one throws.
template <typename E, int N>
class TSetOf {
    static_assert(N > 0 && N <= 32);

public:
    using Storage = std::conditional_t<(N <= 8), uint8_t,
                                       std::conditional_t<(N <= 16), uint16_t, uint32_t>>;

    constexpr TSetOf() = default;
    constexpr TSetOf(std::initializer_list<E> items)
    {
        for (E e : items)
            include(e);
    }
    static constexpr TSetOf fromBits(Storage bits)
    {
        TSetOf s;
        s.m_bits = bits;
        return s;
    }

    constexpr bool contains(E e) const
    {
        const int i = static_cast<int>(e);
        return i >= 0 && i < N && (m_bits & (Storage(1) << i)) != 0;
    }
    constexpr TSetOf& include(E e)
    {
        m_bits = static_cast<Storage>(m_bits | (Storage(1) << checked(e)));
        return *this;
    }
    constexpr TSetOf& exclude(E e)
    {
        m_bits = static_cast<Storage>(m_bits & ~(Storage(1) << checked(e)));
        return *this;
    }
    constexpr bool isEmpty() const { return m_bits == 0; }
    constexpr Storage bits() const { return m_bits; }
    constexpr bool operator==(const TSetOf&) const = default;

private:
    static constexpr int checked(E e)
    {
        const int i = static_cast<int>(e);
        if (i < 0 || i >= N)
            throw std::out_of_range("set member outside its range");
        return i;
    }
    Storage m_bits = 0;
};

// ---------------------------------------------------------------------------
// Enumerations (one byte each, values in declaration order from 0)
// ---------------------------------------------------------------------------

// Installation type: stand-alone, client/server, server-based computing.
enum TNvAppType : uint8_t { nvatSA, nvatCS, nvatSBC };
// Kind of accounting data: the standard chart or the medical-corporation chart.
enum TNvZaimuDataType : uint8_t { nvztBasic, nvztTolvane };
// What a branch list holds.
enum TNvSitenList : uint8_t { nvslHoujin, nvslGroup, nvslSiten, nvslBumon };
using TNvSitenListSet = TSetOf<TNvSitenList, 4>;
enum TNvSortType : uint8_t { nvstAsc, nvstDesc };
// What a print dialog was closed with.
enum TNvPrintModalResult : uint8_t {
    nvprNone, nvprPrint, nvprPreview, nvprCopy, nvprText, nvprCsv, nvprExcel
};
// Code length mode of accounts, sub-accounts and departments (4, 2, 3 digits).
enum TNvKamokuCodeLen : uint8_t { nvkcLen4, nvkcLen2, nvkcLen3 };
// Code length of individual cost codes (3 to 6 digits).
enum TNvKobetuGenkaCodeLen : uint8_t { nvkbLen3, nvkbLen4, nvkbLen5, nvkbLen6 };
// The part of a journal date that takes the focus first.
enum TNvSwkHizukeFocus : uint8_t { nvsfYY, nvsfMM, nvsfDD };
enum TNvCloudShare : uint8_t { nvcsUnUse, nvcsUse };
// Where a dialog is placed when it is shown.
enum TsdiDaialogShowPlace : uint8_t { dsFree, dsCenter, dsOwnerCenter, dsScreenCenter };
// Severity of a status line.
enum TNvStatusType : uint8_t { nvstNone, nvstInformation, nvstWarning, nvstError };
// What the data-set catalogue works on: the catalogue itself or a share server's list.
enum TNvDataListMode : uint8_t { nvdlDataList, nvdlKyoyuList };
// State of a top-level window (the host menu window before a dialog minimised it).
enum TWindowState : uint8_t { wsNormal, wsMinimized, wsMaximized };

using TStringArry = std::vector<QString>;

// ---------------------------------------------------------------------------
// Date and time formats
// ---------------------------------------------------------------------------

// The separators and format patterns used to parse and write dates and times.
// Patterns use the letters of the application's format routines
// (yyyy, MM or mm, dd, hh, mm or nn, ss).
struct TFormatSettings {
    QLocale Locale = QLocale::c();
    QChar DateSeparator;
    QChar TimeSeparator;
    QString ShortDateFormat;
    QString LongDateFormat;
    QString ShortTimeFormat;
    QString LongTimeFormat;
};

// ---------------------------------------------------------------------------
// The settings record
// ---------------------------------------------------------------------------

struct TSystemDef {
    // Environment (start-up), connection and operator.
    int32_t GROUPID = 0;
    QString APPINI;
    QString SYSUSER;
    QString SYSTEM;
    QString USER;
    QString APPDATA;
    QString ROOT;
    QString EXEPATH;
    QString FORM;
    QString IMAGE;
    QString HELP;
    QString SQL;
    QString CONF;
    QString INI;
    QString LOG;
    QString APPTEMP;
    QString TEMP;
    QString TEMP_IMAGE;
    QString PROGRAMFILES;
    QString EVIEW_DATA;
    QString IBPATHDEF;
    QString IBPATHDAT;
    QString SERVERNAME;
    bool GOGLOBAL = false;
    bool GROUP = false;
    bool ANONYMOUS = false;
    bool PLURALDB = false;
    QString IBUSER;
    QString PASWORD;
    QString ROLE;
    QString SERIAL;  // written into the error logs; no writer in this system yet
    QString PCNAME;
    int32_t OPCODE = 0;
    int32_t OPCODE2 = 0;
    QString OPNAME;
    int32_t OPLevel = 0;
    bool OPAccount = false;
    QString OPSCODE;
    bool OPMyNumberAdm = false;
    bool OPSyouninsya = false;
    int32_t ACCCLAS = 0;
    QString DEFOPSCODE;
    int32_t ACCTIME = 0;
    bool GENKAOPTION = false;
    QString USERNAME;
    QString POST;
    QString ADD1;
    QString ADD2;
    QString TEL;
    QString MAIL;

    // Display settings (operator's SYSDEF row).
    bool FormSizeInit = false;
    QString FontName;
    int32_t FontSize = 0;
    int32_t FontStyle = 0;  // 1 bold, 2 italic, 3 both, else regular
    int32_t FontCharSet = 0;
    int32_t FontHeight = 0;
    int32_t GridResize = 0;
    int32_t ShowHint = 0;
    int32_t GridMaxRow = 0;
    int32_t GridRsiz = 0;
    TColor PanelColor = 0;
    TColor PanelBackColor = 0;
    int32_t MenuPrintSw = 0;
    TColor ColHeaderColor = 0;
    TColor FixedTopColor = 0;
    TColor RowHeaderColor = 0;
    TColor FixedLeftColor = 0;
    TColor ActiveColor = 0;
    TColor ClientColor = 0;
    TColor ClientColor1 = 0;
    TColor ClientColor2 = 0;
    TColor ClientColor3 = 0;
    TColor TotalColor = 0;
    TColor ColHeaderGradColor1 = 0;
    TColor ColHeaderGradColor2 = 0;
    TColor ForeColor = 0;
    TColor BorderColor = 0;
    TColor ThruBorderColor = 0;
    QString PrinterName;
    int32_t PreviewZOOM = 0;
    int32_t PrintFontType = 0;  // index into DefaultFontNames
    TColor NetColor1 = 0;
    TColor NetColor2 = 0;
    TColor LineColor1 = 0;
    TColor LineColor2 = 0;
    int32_t HojWait = 0;
    int32_t DicSwitch = 0;
    int32_t DicTekAuto = 0;
    int32_t DicTorAuto = 0;
    int32_t DicUsednt = 0;
    int32_t DicType = 0;
    int32_t DicNum1 = 0;
    int32_t DicNum2 = 0;
    int32_t DicSortType = 0;
    int32_t DicTekAutoAdd = 0;
    int32_t DicTorAutoAdd = 0;
    int32_t UserPrint = 0;
    int32_t SwkTotal = 0;
    int32_t SwkLine = 0;
    int32_t SwkTorokuKakunin = 0;  // column Reserve3
    int32_t ZeigakuSanko = 0;      // column Reserve1
    int32_t KingakuPlus = 0;
    int32_t ZeroPrint = 0;
    int32_t SankakuPlus = 0;
    int32_t FusainoBuKaiPage = 0;   // Reserve2 bit 1
    int32_t KessansyoSotowaku = 0;  // Reserve2 bit 2
    int32_t Reserve1 = 0;
    int32_t Reserve3 = 0;
    int32_t Reserve2 = 0;  // packed flags, see pcPackSysDefFlags
    int32_t Reserve4 = 0;  // packed flags, see pcPackSysDefFlags
    int32_t Reserve5 = 0;
    QString SSTR;

    // Application and versions.
    QString AppName;
    QString AppPsName;
    QString AppNameA;
    QString AppVersion;  // written into the error logs; no writer in this system yet
    int32_t AppVerMajor = 0;
    int32_t AppVerMinor = 0;
    int32_t AppVerRev = 0;
    int32_t AppVerBuild = 0;
    int32_t AppVersionUp = 0;
    int32_t AppTop = 0;
    int32_t AppLeft = 0;
    int32_t AppWidth = 0;
    int32_t AppHeight = 0;
    QString DataVersion;
    int32_t OSVersion = 0;
    QFont DefaultFont;  // copy of the main form's font
    QFont NowFont;      // the screen font
    int32_t MenuBarHeight = 0;
    int32_t ControlBarHeight = 0;
    int32_t FlameHeight = 0;
    int32_t TittleHeight = 0;
    int32_t ChoseiPixcel = 0;
    int32_t ShowDataSentaku = 0;
    QString ZenkaiDrive;
    int32_t LastMenu = 0;
    QString OneTimeDataPath;
    TWindowState ZenkaiMenuWinState = wsNormal;
    bool DataUpFlg = false;
    QString Jimusho;
    QString JimushoAddr;
    QString JimushoTel;
    int32_t JimushoPrint = 0;
    int32_t JimushoPrintItem = 0;
    int32_t JimushoPrintItem02 = 0;

    // Flags packed into Reserve4 (bit numbers in pcPackSysDefFlags), with
    // DataSeigenNasi (not a packed flag) in its place between them.
    int32_t KyoyuDataAutoCopy = 0;
    int32_t KyoyuListKousin = 0;
    int32_t SyohyoKirikae = 0;
    int32_t SotaiSiwakeNoHyoji = 0;
    int32_t BunsekiOutputGyoChosei = 0;  // 0, 1 (bit 5) or 2 (bit 6)
    int32_t MotochoSaisyuGyoZanOut = 0;
    int32_t SiwakeDefHizukeHyoji = 0;
    int32_t DataSeigenNasi = 0;
    int32_t MotochoInputModeZanHyoji = 0;
    int32_t NengoSwitch = 0;
    int32_t BunsekiNendoOrder = 0;

    // Operator settings of the settings table.
    int32_t NextItemKeyPlus = 0;
    TNvKamokuCodeLen KCodeLenMode = nvkcLen4;
    TNvKamokuCodeLen HCodeLenMode = nvkcLen4;
    TNvKamokuCodeLen BCodeLenMode = nvkcLen4;
    TNvSwkHizukeFocus SwkHizukeFocus = nvsfYY;
    int32_t DataHasonFlg = 0;
    int32_t DataHasonCheck = 0;
    int32_t SisanhyoSyukei_OutputKbn = 0;
    int32_t MotochoTitle_OutputKbn = 0;
    int32_t SisanhyoBS_KaipageKbn = 0;
    int32_t SisanhyoTitle_OutputKbn = 0;
    QString SisanhyoTitle;
    // Section titles per layout: 0 all accounts, 1 fixed A4, 2 fixed A3.
    platform::OffsetArray<QString, 0, 2> SisanhyoSubTitle_BS;
    platform::OffsetArray<QString, 0, 2> SisanhyoSubTitle_Sisan;
    platform::OffsetArray<QString, 0, 2> SisanhyoSubTitle_Fusai;
    platform::OffsetArray<QString, 0, 2> SisanhyoSubTitle_PL;
    platform::OffsetArray<QString, 0, 2> SisanhyoSubTitle_Hanbai;
    int32_t DataPlaceRec = 0;
    int32_t TekiyoEditMode = 0;
    int32_t Motocho1Gyo = 0;
    int32_t MotochoFusenMark = 0;
    int32_t RensoJisyoFilterKbn = 0;
    int32_t SisanhyoJigyoNendo_OutputKbn = 0;
    QString IBPATHDAT_Kyoyu;
    int32_t DicTekiyoNasi = 0;
    int32_t DicTorihikiNasi = 0;
    int32_t SiwakechoUramenKeisen = 0;
    int32_t SiwakechoTCodeOut = 0;
    int32_t KessansyoTegataSosai = 0;
    int32_t KessansyoHanbaihiKumikomi = 0;
    int32_t SisanhyoOutputGyoChosei = 0;
    TColor OPSitenColor = 0;
    int32_t RensoDicInputKbn = 0;
    int32_t RensoDicSortType = 0;
    QString SERVER_TEMP;
    int32_t SystemDBVerMajor = 0;
    int32_t SystemDBVerMinor = 0;
    int32_t SystemDBVerRev = 0;
    int32_t SisanhyoKikan_OutputKbn = 0;
    QString Sisanhyo2KiTitle;
    int32_t SiwakeGroupTeisei = 0;
    // Input controls: [0] description, [1] partner.
    platform::OffsetArray<int32_t, 0, 1> ImpCtrl_Jisyo;
    platform::OffsetArray<int32_t, 0, 1> ImpCtrl_JisyoRenso;
    platform::OffsetArray<int32_t, 0, 1> ImpCtrl_JisyoAuto;
    platform::OffsetArray<int32_t, 0, 1> ImpCtrl_JisyoNasi;
    // The progress window shown while a long task runs; owned by whoever shows
    // it, cleared automatically when it is destroyed.
    QPointer<QObject> AnimeDialog;
    int32_t SeizoGenkaGokei_OutputKbn = 0;
    int32_t Sisanhyo_ClipboardFormType = 0;
};

// ---------------------------------------------------------------------------
// The definition of the open data set
// ---------------------------------------------------------------------------

struct TACCINF {
    int32_t GROUPID = 0;
    QString ENTTEXT;
    QString SERIAL;
    int32_t TANTOU = 0;
    int32_t GYOUSHU = 0;
    int32_t DATATYPE = 0;  // 1 corporation, 2 individual, 3 medical corporation
    QString DATATYPENAME;
    int32_t CODETYPE = 0;
    QString CODETYPENAME;
    int32_t SISETCNT = 0;
    int32_t BUMCNT = 0;
    QString SCODE1;
    QString SCODE2;
    QString SKANA;
    QString SHOUGOU;
    QString POST;
    QString ADD1;
    QString ADD2;
    QString TEL;
    QString AO_ADD1;
    QString AO_ADD2;
    QString AO_KANA;
    QString AO_SIMEI;
    QString AO_GYOUSHU;
    QString AO_YAGO;
    QString AO_KANYU;
    QString AO_TEL;
    QString AO_SHOKUGYO1;
    QString AO_SHOKUGYO2;
    QString MAIL;
    TDateTime zzKISHU;
    TDateTime zKISHU;
    int32_t NENDO = 0;
    TDateTime KISHU;
    TDateTime KIMATU;
    TDateTime KAISI;
    int32_t SIME = 0;  // closing day, 99 = month end
    int32_t KAISINO = 0;
    int32_t StartMNum = 0;
    int32_t EndMNum = 0;
    int32_t StartMNum12 = 0;
    int32_t EndMNum12 = 0;
    int32_t GENGOU_FLG = 0;
    int32_t GENGOU_HOSEI = 0;
    QString GENGOU_NAME;
    platform::OffsetArray<QString, 1, 3> YAKUMEI;
    platform::OffsetArray<Currency, 1, 5> OLD_TAX_RATE;
    platform::OffsetArray<Currency, 1, 5> NEW_TAX_RATE;
    platform::OffsetArray<TDateTime, 1, 5> CHG_DAYS;
    TDateTime KANSA_FIXDATE;
    bool KANSA_FIXKessanSiwake = false;
    TDateTime KANSA_DATE;
    int32_t CALCU = 0;
    int32_t TAXU_HASUU = 0;
    int32_t TAXH_HASUU = 0;
    int32_t TAXDEFUH = 0;
    int32_t TAXKANNI = 0;
    int32_t TAXJIGYOU = 0;
    int32_t GENKAPRINT = 0;
    int32_t KANSA_LOCK = 0;
    int32_t TEGATADICSW = 0;
    int32_t KESSAN_KIKAN = 0;
    int32_t CASHFLOW_KIKAN1 = 0;
    int32_t CASHFLOW_KIKAN2 = 0;
    int32_t CASHFLOW_SYUKEI = 0;
    int32_t SDAI_HASUU1 = 0;
    int32_t SDAI_HASUU2 = 0;
    int32_t SDAI_HASUU3 = 0;
    int32_t CONVERT = 0;
    int32_t SHOUHYOU = 0;
    int32_t ShouhyouEcho = 0;
    int32_t SITEN_KANRI = 0;
    int32_t BUMON_KANRI = 0;
    int32_t DATALOCK = 0;
    int32_t SEIZOGENKA_USE = 0;
    QString SEIZOGENKA_TITLE;
    QString SEIZOGENKA_TOUKISEIZOGENKA;
    QString SEIZOGENKA_ZAIRYOHI;
    QString SEIZOGENKA_ROUMUHI;
    QString SEIZOGENKA_SEIZOKEIHI;
    QString SEIZOGENKA_TOUKISEIZOGENKA_SUM;
    QString SEIZOGENKA_ZAIRYOHI_SUM;
    QString SEIZOGENKA_ROUMUHI_SUM;
    QString SEIZOGENKA_SEIZOKEIHI_SUM;
    QString SEIZOGENKA_TOUKISEIZOHIYOU_SUM;
    QString PASWORD;
    QString WEB_HOLDER;
    platform::OffsetArray<QString, 0, 5> PASWORD2;
    platform::OffsetArray<QString, 0, 5> WEB_HOLDER2;
    // Internal codes of the system accounts and the same codes as the user sees them.
    QString GENKIN;
    QString KARIHARAIZ;
    QString KARIUKEZ;
    QString SHOKUTI;
    QString ZENKIKURIKOSI;
    QString JIGYOKASI;
    QString JIGYOKARI;
    QString MOTOIREKIN;
    QString KYUYO;
    QString SYOYO;
    QString SYOYO_HIKIATE;
    QString TAISYOKU_KYUFU;
    QString UC_GENKIN;
    QString UC_KARIHARAIZ;
    QString UC_KARIUKEZ;
    QString UC_SHOKUTI;
    QString UC_ZENKIKURIKOSI;
    QString UC_JIGYOKASI;
    QString UC_JIGYOKARI;
    QString UC_MOTOIREKIN;
    QString UC_KYUYO;
    QString UC_SYOYO;
    QString UC_SYOYO_HIKIATE;
    QString UC_TAISYOKU_KYUFU;
    QString FUMEI_KCODE;
    QString UC_FUMEI_KCODE;
    int32_t SWKNO_KIRIKAE = 0;
    TNvZaimuDataType ZaimuDataType = nvztBasic;
    int32_t SITEN_HonbuUse = 0;
    // Three fiscal years: [0] this year, [1] the previous, [2] two years back.
    platform::OffsetArray<TDateTime, 0, 2> KISHU_A;
    platform::OffsetArray<TDateTime, 0, 2> KIMATU_A;
    platform::OffsetArray<TDateTime, 0, 2> KAISI_A;
    platform::OffsetArray<int32_t, 0, 2> KikanTsukisu;
    int32_t KakoMeisaiUse = 0;
    uint8_t GassanDataKbn = 0;
    int32_t GassanChildCnt = 0;
    TNvKamokuCodeLen KCodeLenMode = nvkcLen4;
    TNvKamokuCodeLen HCodeLenMode = nvkcLen4;
    TNvKamokuCodeLen BCodeLenMode = nvkcLen4;
    bool CashOn_ToukiZan = false;
    bool CashOn_KakoZan = false;
    int32_t KimatuZeinukiKbn = 0;
    int32_t KimatuZeinukiSeiseiZumi = 0;
    QString DataPassword;
    int32_t PrintKikanUse = 0;
    TDateTime PrintKISHU;
    TDateTime PrintKIMATU;
    QString UKETORI_TEGATA;
    QString WARIBIKI_TEGATA;
    QString URAGAKI_TEGATA;
    QString UC_UKETORI_TEGATA;
    QString UC_WARIBIKI_TEGATA;
    QString UC_URAGAKI_TEGATA;
    platform::OffsetArray<int32_t, 0, 2> TAXDEFUH_A;
    QString SEIZOGENKA_GAICHUHI;
    QString SEIZOGENKA_GAICHUHI_SUM;
    int32_t DataVerMajor = 0;
    int32_t DataVerMinor = 0;
    int32_t DataVerRev = 0;
    int32_t KobetuGenka_Use = 0;
    QString KobetuGenkaAlias;
    TNvKobetuGenkaCodeLen KobetuGenkaLenMode = nvkbLen3;
    int32_t UseMyNumberKbn = 0;
    QString MyNumberPassWord;
    QString MyNumber;
    int32_t UseCorvikCloudKbn = 0;
    int32_t OutputSwkRecKbn = 0;
    int32_t CLOUD_LINE = 0;
    TDateTime CLOUD_TIME;
    // Tax rates in use: [0] 3 %, [1] 5 %, [2] 8 %, [3] and [4] the later rates.
    platform::OffsetArray<bool, 0, 4> UseZeiritu;
    int32_t Read_Only = 0;
    // Settlement dates: the 3rd, 6th and 9th month's closing and the year's last day.
    platform::OffsetArray<TDateTime, 0, 3> KessanHizuke;
    bool UseFenmorClub_RendoCD = false;
};

// ---------------------------------------------------------------------------
// Small shared records
// ---------------------------------------------------------------------------

// A four-part version number with its text.
struct TVersionRec {
    uint32_t Major = 0;
    uint32_t Minor = 0;
    uint32_t Revision = 0;
    uint32_t Build = 0;
    QString StringVersion;
};

// The error outcome of a background task.
struct TErrInfomation {
    bool ErrResult = false;  // true when the task failed
    QString ErrProc;
    QString ErrNo;
    QString ErrMessage1;
    QString ErrMessage2;
};

// One row of the system INI table of the system database.
struct TSystemIniRec {
    int32_t Rec = 0;
    int32_t Info1 = 0;
    int32_t Info2 = 0;
    int32_t Info3 = 0;
    int32_t Info4 = 0;
    int32_t Info5 = 0;
    QString InfoText;  // name=value lines
};

// A snapshot of a data set's master state, compared to tell whether it changed.
struct TSavedMasterInfoRec {
    int32_t NowSiwakeCnt = 0;
    int32_t NowYukouSiwakeCnt = 0;
    int32_t NowUpDelSiwakeCnt = 0;
    int32_t NowUseKamokuCnt = 0;
    Currency NowKaisizanSum;
    TDateTime FinalKamokuDate;
    TDateTime FinalHojoDate;

    bool operator==(const TSavedMasterInfoRec&) const = default;
};

// A list row of code and name.
struct TComListRec_s {
    QString Key;
    QString Value;
};

// One line of a processing log.
struct TPelmoraSyoriInfo {
    QString ID;
    TNvStatusType StatusType = nvstNone;
    int32_t StatusCode = 0;
    QString Text;
};
using TPelmoraSyoriLog = std::vector<TPelmoraSyoriInfo>;

// ---------------------------------------------------------------------------
// Accounting master, journal and balance rows
// ---------------------------------------------------------------------------

// Period slots of the balance arrays: 1..16 the current year's period numbers,
// -16..-1 the previous year's, -32..-17 the year before; 0 and 17..19 are
// further slots of the balance computation.
inline constexpr int SlotLow = -32;
inline constexpr int SlotHigh = 19;
using TSlotAmounts = platform::OffsetArray<Currency, SlotLow, SlotHigh>;
// Per period number 0..15 and per budget slot 0..19.
using TPeriodAmounts = platform::OffsetArray<Currency, 0, 15>;
using TPeriodKinds = platform::OffsetArray<int32_t, 0, 15>;
using TBudgetAmounts = platform::OffsetArray<Currency, 0, 19>;

// One account of the chart.
struct TKMKREC {
    QString KCODE;
    QString USERCODE;
    int32_t REC = 0;
    QString GROUPM1;
    QString GROUPM2;
    QString GROUPR1;
    QString GROUPR2;
    QString KKANA;
    QString KNAME;
    int32_t USE = 0;
    int32_t BLDAC = 0;
    int32_t DAC = 0;
    int32_t ACCCLAS = 0;
    int32_t CLASLOCK = 0;
    int32_t DELFLG = 0;
    int32_t TAX_LCODE = 0;
    int32_t TAX_RCODE = 0;
    int32_t TAX_NUM = 0;
    int32_t FUN_LCODE = 0;  // funds classification, left side
    int32_t FUN_RCODE = 0;  // funds classification, right side
    QString HOJOSW;
    QString BPFLG;
    QString KEIHKUBU;
    int32_t CFCODE = 0;
    int32_t EXT1_KS = 0;
    int32_t EXT1_A4 = 0;
    int32_t EXT1_A3 = 0;
    int32_t EXT2_A4 = 0;
    int32_t EXT2_A3 = 0;
    int32_t EXT3_A4 = 0;
    int32_t EXT3_A3 = 0;
    int32_t EXT4_A4 = 0;
    int32_t EXT4_A3 = 0;
    int32_t EXTER1 = 0;
    int32_t EXTER2 = 0;
    int32_t EXTER3 = 0;
    int32_t EXTER4 = 0;
    int32_t HOJBAN = 0;
    int32_t USEDEF = 0;
    int32_t ZEIRITUKBN = 0;
};

// One sub-account.
struct THOJREC {
    QString KCODE;
    QString HCODE;
    QString HKANA;
    QString HNAME;
    int32_t REC = 0;
    int32_t TAX_LCODE = 0;
    int32_t TAX_RCODE = 0;
    int32_t ZEIRITUKBN = 0;
};

// One department.
struct TBUMREC {
    QString BCODE;
    QString BNAME;
    int32_t ACCCLAS = 0;
    TBudgetAmounts HAIBUNRITU;  // allocation ratios
};

// One branch or facility.
struct TSISREC {
    QString SCODE;
    QString SNAME;
    int32_t BUMEX = 0;
    QString SCLASNAME;
    int32_t ACCCLAS = 0;
    int32_t SUBCLAS = 0;
    QString SADD;
    QString SNUMBER;
    bool CLASBOOL = false;
};

// An account with its optional sub-account and department.
struct TKamokuRec {
    TKMKREC KAMOKU;
    THOJREC HOJO;
    TBUMREC BUMON;
    bool HojoUmu = false;
    bool BumonUmu = false;
};

// The key of an unused sort-index row: it sorts after every real key.
inline const QString QSortEmptyKey = QStringLiteral(u"\uFF9F");

// One row of the sort index kept beside a balance array.
struct TQSORT {
    QString Key;
    int32_t Rec = 0;  // index of the balance row

    // Marks the row unused, pointing at balance row `index`.
    void Clear(int32_t index)
    {
        Key = QSortEmptyKey;
        Rec = index;
    }
};

// One sub-account breakdown row of a balance row.
struct THOJOUTIWAKE {
    QString HCODE;
    QString HNAME;
    int32_t WFLG = 0;
    Currency WNUM1, WNUM2, WNUM3, WNUM4, WNUM5;
    Currency KAISIZAN;
    TSlotAmounts KARSUM;
    TSlotAmounts KASSUM;
    TSlotAmounts EZANDAKA;
    TSlotAmounts TZANDAKA;
    TBudgetAmounts YOSAN;
    platform::OffsetArray<TPeriodAmounts, 0, 2> PROYOSAN;
    TPeriodAmounts PROJISSEKI;
    TPeriodKinds PROJISSEKIKBN;
    Currency ZENKI;
    Currency ZENKI_KOUSEI;
    Currency SAGAKU;
    Currency ZENKIHI;
    Currency TOUKI_KISHU;
    platform::OffsetArray<Currency, 0, 2> KAISIZAN_A;
};

// One balance row: an account, optionally with sub-account, department and branch.
struct TBALANCE {
    TSISREC SISETU;
    TBUMREC BUMON;
    TKMKREC KAMOKU;
    THOJREC HOJO;
    Currency KAISIZAN;
    Currency KKousei;
    int32_t HOJONUM = 0;
    std::vector<THOJOUTIWAKE> HOJOUTIWAKE;  // HOJONUM rows
    int32_t WMSTREC = 0;
    int32_t WSUBREC = 0;
    int32_t WCNT = 0;
    int32_t WFLG = 0;
    // Results for a chosen period range: opening, debit total, credit total,
    // closing balance, ratio.
    Currency WNUM1, WNUM2, WNUM3, WNUM4, WNUM5;
    Currency ZENKI;
    Currency ZENKI_KOUSEI;
    Currency SAGAKU;
    Currency ZENKIHI;
    TSlotAmounts KARSUM;
    TSlotAmounts KASSUM;
    TSlotAmounts EZANDAKA;
    TSlotAmounts TZANDAKA;
    TSlotAmounts KOUSEI;
    TBudgetAmounts YOSAN;
    TBudgetAmounts YKOUSEI;
    platform::OffsetArray<TPeriodAmounts, 0, 2> PROYOSAN;
    TPeriodAmounts PROJISSEKI;
    TPeriodKinds PROJISSEKIKBN;
    int32_t REFER = 0;
    Currency TOUKI_KISHU;
    platform::OffsetArray<Currency, 0, 2> KAISIZAN_A;

    // Empties the row: strings empty, counters, amounts and every per-slot
    // array zero, the breakdown empty.
    void Clear() { *this = TBALANCE{}; }
};

// The settings of one trial-balance computation.
struct TCalcSisanhyoSettingRec {
    QString SCODE;
    int32_t SGROUP = 0;
    QString BCODE;
    int32_t BGROUP = 0;
    int32_t BalanceType = 0;
    int32_t ZeiKbn = 0;
    int32_t BumonHaifu = 0;
    int32_t LayoutKbn = 0;
    int32_t YousikiKbn = 0;
    int32_t ZenkiZeiAtukai = 0;
    int32_t JigyoKbn = 0;
};

// One side of a journal entry.
struct TSwkBalance {
    QString KGROUP;
    QString KCODE;
    QString HCODE;
    QString BCODE;
    QString KNAME;
    QString HNAME;
    QString BNAME;
    int32_t TAXCODE = 0;
    int32_t TAXUH = 0;  // 1 output tax, 2 input tax, 0 none
    int32_t TAXDC = 0;
    Currency NUK;  // amount without tax
    Currency ZEI;  // tax
    Currency RIT;  // tax rate
    int32_t SIKIN = 0;  // funds classification
    int32_t ZEIRITUKBN = 0;
};

// One journal entry.
struct TSWKREC {
    QString PCNAME;
    int32_t REC = 0;
    int32_t SITREC = 0;
    int32_t SWKREC = 0;
    int32_t SWKNO = 0;
    int32_t DELFLG = 0;
    int32_t TAISHAKU = 0;
    TDateTime HIZUKE;
    int32_t MNUM = 0;
    int32_t KESSAN = 0;
    int32_t SDAYNUM = 0;
    int32_t MDAYNUM = 0;
    int32_t DNUM = 0;
    int32_t SNUM = 0;
    QString SCODE;
    TSwkBalance LK;
    TSwkBalance RK;
    Currency KINGAKU;
    Currency ZEIGAKU;
    int32_t ZEIRITUNO = 0;
    int32_t AUTCALCU = 0;
    int32_t TAXCALCU = 0;
    int32_t OLDRATE = 0;
    int32_t TEKCODE = 0;
    QString TEKTEXT;
    int32_t TORCODE = 0;
    QString TORTEXT;
    int32_t FUSEN1 = 0;
    int32_t FUSEN2 = 0;
    int32_t FUSEN3 = 0;
    int32_t FUSEN4 = 0;
    int32_t FUSEN5 = 0;
    TDateTime CTIME;
    QString COMMENT;
    QString AO_COMMENT;
    QString LINKKEY;
    int32_t LINKKUB = 0;
    int32_t LINKREC = 0;
    int32_t LOCALFLG = 0;
    int32_t RESERVE1 = 0;
    int32_t RESERVE2 = 0;
    TDateTime RTIME;
    int32_t OPCODE = 0;
    TDateTime SYOUNIN_HIZUKE;
    int32_t SYOUNIN_OPCODE = 0;
    QString SYOUNIN_OPNAME;
};

// A journal entry as typed or imported; the pairs are [0] left, [1] right.
struct TInSWKREC {
    TDateTime HIZUKE;
    int32_t KESSAN = 0;
    int32_t Shohyo = 0;
    platform::OffsetArray<QString, 0, 1> KCODE;
    platform::OffsetArray<QString, 0, 1> HCODE;
    platform::OffsetArray<QString, 0, 1> BCODE;
    platform::OffsetArray<int32_t, 0, 1> TCODE;
    platform::OffsetArray<double, 0, 1> ZEIRITU;  // tax rates, percent
    QString TEK;
    QString TOR;
    int32_t Fusen1 = 0;
    int32_t Fusen2 = 0;
    QString Memo;
    QString Memo2;
    Currency Kingaku;
    Currency Zeigaku;
    int32_t TaxCalcu = 0;
    int32_t AutoCalcu = 0;
    int32_t OldRate = 0;
    platform::OffsetArray<QString, 0, 1> KNAME;
};

// One journal update notice.
struct TSWKUPREC {
    int32_t Handle = 0;
    int32_t PARAM = 0;
    int32_t Rec = 0;
    int32_t OldRec = 0;
};
using TSWKUPLIST = std::vector<TSWKUPREC>;

// ---------------------------------------------------------------------------
// Host hooks: empty until the host installs them; a caller skips an empty hook.
// ---------------------------------------------------------------------------

// (command, text) -> answer. Command 10: processes open besides the menu;
// 11 with the menu window's name: its window state; 4: minimise the menu.
using TMenuControlProc = std::function<int32_t(int32_t command, const QString& text)>;
// (kind): the host's data changed.
using THostDataChangedProc = std::function<void(int32_t kind)>;
// (zoom on, zoom rank).
using TZoomControlProc = std::function<void(bool zoomOn, int32_t zoomRank)>;
// (pane, value).
using THostPaneRefreshProc = std::function<void(uint8_t pane, int32_t value)>;
// (caption line, text, branch management, extra text).
using THostCaptionProc = std::function<void(uint8_t line, const QString& text,
                                            int32_t sitenKanri, const QString& extraText)>;
// (module name, 0 modeless or 1 modal, parameter lines) -> show result, -1 when nothing ran.
using TModuleRunProc = std::function<int32_t(const QString& moduleName, int32_t formStyle,
                                             const QString& params)>;
// (host, data folder, silent, out result): result 1 sound, 0 damaged.
using TDataBaseValidateProc = std::function<void(const QString& hostName, const QString& dataPath,
                                                 int32_t silent, QVariant& result)>;

extern TMenuControlProc MenuControlProc;
extern THostDataChangedProc HostDataChangedProc;
extern TZoomControlProc ZoomControlProc;
extern THostPaneRefreshProc HostPaneRefreshProc;
extern THostCaptionProc HostCaptionProc;
extern TModuleRunProc ModuleRunProc;
extern TDataBaseValidateProc DataBaseValidateProc;

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

// The product of the family that runs the shared code: 0 accounting,
// 1 electronic books, 2 management analysis, 3 cash book.
extern uint8_t AppKind;
extern TNvAppType AppType;
// The one rule for how a database, a service or a file routine named with the
// computer `host` is reached: through the database server on every
// client/server and server-based installation, whatever the computer is
// called. The server's own computer ("127.0.0.1", "localhost") is no
// exception: the embedded engine beside the running server would lock the
// other clients out of a file, or be locked out by them. Stand-alone, every
// file is opened by the embedded engine; so is a file of this computer that a
// caller names with no host at all (a work copy, a file received here).
bool fnThroughServer(TNvAppType appType, const QString& host);
// Remote-desktop product in server-based mode (index into SbcNames).
extern uint8_t SbcKind;
// Edition: 0 the maker's own, 1 and 2 OEM editions.
extern uint8_t OemKind;
// Set by the database error handler once the connection is lost or the
// database reported an internal error; the application then ends.
extern bool DBErrorAbort;

extern TSystemDef SystemDef;
extern TACCINF AccInf;

extern int32_t FbPort;     // 3051
extern QString FbCharSet;  // "UTF8"

// Data version of a data set that the data communication sends; no writer in
// this system yet, so it reads 0.0.0.
struct TSendDataVersion {
    int32_t Major = 0;
    int32_t Minor = 0;
    int32_t Revision = 0;
};
extern TSendDataVersion SendDataVersion;
// Data version text written into the error logs after "DataVer="; no writer
// in this system yet, so the logs show it empty.
extern QString LogDataVersion;

extern TNvDataListMode DataListMode;

// The process-wide formats ("yyyy/MM/dd", "yyyy年MM月dd日", "hh:mm", "hh:mm:ss")
// and the fixed Japanese formats used to parse and write dates independent of
// the user's locale ("YYYY/MM/DD", ...).
extern TFormatSettings FormatSettings;
extern TFormatSettings AccFormatSettings;

// UTF-8 text encoding and the byte-order-mark character of UTF-16 text.
inline constexpr QStringConverter::Encoding Utf8Encoding = QStringConverter::Utf8;
inline constexpr char16_t BomChar = u'\uFEFF';

// ---------------------------------------------------------------------------
// Writable defaults: built-in values that start-up may replace.
// ---------------------------------------------------------------------------

struct TTlSisetuKind {
    int32_t Bit = 0;
    QString Name;
};

// Default colours of an operator's display settings.
struct TGridColors {
    TColor ColHeaderColor;
    TColor ColHeaderGradColor1;
    TColor ColHeaderGradColor2;
    TColor ClientColor;
    TColor ClientColor1;
    TColor ClientColor2;
    TColor TotalColor;
    TColor ActiveColor;
    TColor RowHeaderColor;    // restored operator settings without a row-header colour
    TColor MeisaiZenkiColor;  // detail rows of the previous year
};

using TOemEditionSet = TSetOf<int, 8>;
using TDataKbnSet = TSetOf<int, 16>;

extern std::array<QString, 4> SbcNames;
extern TOemEditionSet OemEditions;
extern std::array<TTlSisetuKind, 5> TlSisetuKinds;
extern std::array<QString, 13> FuncKeyCaptions;
extern std::array<QString, 2> SortMarks;
extern std::array<QString, 2> DefaultFontNames;
extern std::array<QString, 6> DataKindNames;
extern std::array<QString, 3> HoujinZentaiNames;
extern std::array<QString, 5> TlSisetuNames;
extern platform::OffsetArray<int32_t, nvkcLen4, nvkcLen3> KamokuCodeLengths;
extern platform::OffsetArray<int32_t, nvkbLen3, nvkbLen6> KobetuGenkaCodeLengths;
extern TDataKbnSet DataKbnSetA;
extern TDataKbnSet DataKbnSetB;
extern QString HomeDirName;
extern QString AppDirName;
// The same variable under the name the wizard's start-up code uses.
inline QString& AppBaseName = AppDirName;
extern QString ShareDirName;
extern QString DUvaduDirName;
extern QString CorvikDirName;
extern QString ServerDirName;
extern QString ServerTempDirName;
extern QString DataDefFileName;
extern QString DataFileName;
extern QString DataBackupFileName;
extern QString DataBackupFileNameFixed;
extern QString DataIniFileName;
// Initial backups of new data sets of data kind 11, 21, 22, 23, 24 and 31.
extern std::array<QString, 6> DataInitFileNames;
extern QString DUvaduViewerFileName;
extern QString VezoruduDataDirName;
extern QString VezoruduBackupFileName;
extern QString AppCompanyName;
extern QString AppCompanyURL;
extern QString SinceText;
extern TGridColors GridColors;
extern int32_t DataListCnt;

// ---------------------------------------------------------------------------
// Routines
// ---------------------------------------------------------------------------

// True for the two medical data-kind names, "医療法人" and "個人(クリニック)".
bool fnIsIryoDataType(const QString& AName);

// Empties AccInf. Called when a data set is closed, so that no reader sees
// the definition of a data set that is no longer open.
void pcAccInfClear();
// True while AccInf holds the definition of an open data set (a definition
// is only accepted with data kind 1, 2 or 3).
bool fnAccInfLoaded();

// The operator code: group × 10000 + login code, overflow-checked
// (throws std::overflow_error).
inline constexpr int32_t PasswordOnlyLoginCode = 9999;
int32_t fnMakeOpCode(int32_t groupId, int32_t loginCode);
// The group administrator's operator code (login code 9999).
int32_t fnGroupAdminOpCode(int32_t groupId);
// The group number a user typed at login: above 99999 (or negative) gives 0.
int32_t fnGroupIdFromInput(int64_t typedGroup);

// A stored header gradient colour of 0 means the built-in one.
TColor fnColHeaderGradColor1(TColor stored);  // 0 -> $FFFFFF
TColor fnColHeaderGradColor2(TColor stored);  // 0 -> $BBBBBB

// The flag fields packed into the SYSDEF columns Reserve2 and Reserve4 (bit n
// counted from 1 at the lowest bit). Reading sets every flag field to 0 or 1
// from its bit; BunsekiOutputGyoChosei is 1 when bit 5 is set, else 2 when
// bit 6 is set, else 0. Writing first clears both words, then sets the bit of
// every flag field that is exactly 1 (BunsekiOutputGyoChosei: 1 sets bit 5,
// 2 sets bit 6).
void pcUnpackSysDefFlags(TSystemDef& def);
void pcPackSysDefFlags(TSystemDef& def);
