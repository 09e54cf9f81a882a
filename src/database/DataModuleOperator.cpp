// The operator's session in the data module: the operator's settings (SYSDEF,
// SYSREG, SYSTEMINI) read into and written from SystemDef, the grid styles,
// the menu and branch rights, and the data-password prompt.

#include "database/DataModule.h"
#include "database/DataPasswordCheck.h"

#include "common/uAccDbError.h"
#include "common/uAccError.h"
#include "common/uAccFunction.h"
#include "common/uAccMessage.h"
#include "database/uSitenList.h"
#include "platform/db/IBError.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPalette>

#include <array>
#include <iterator>
#include <stdexcept>

// Loads the operator's settings into the shared SystemDef, saves them again, and answers questions
// about rights from them. fnGetSYSDEF runs the read helpers in a fixed order on a copy inside one
// transaction, replaces SystemDef after the commit and then restyles the grids; fnPutSysdef goes
// the other way through the same column and key tables. SystemDef.OPCODE and GROUPID must be set
// before either is called. Settings and operator accounts use the system database
// (IBTransactionDEF), default branches the accounting database (IBTransactionDAT). The logon and
// operator-account methods at the end leave exceptions to their callers.
TDataPasswordPromptProc DataPasswordPromptProc;

namespace {

Q_LOGGING_CATEGORY(lcOperator, "nv.database.operator")

const QString TypeInt = QStringLiteral("整数");
// The type words go with each SYSREG access. An entry has to be read and written with the same
// word, TypeInt for numbers and this one for titles.
const QString TypeText = QStringLiteral("文字");
// The text announces that the application ends, but fnGetSYSDEF merely returns false; ending it is
// up to the caller.
const QString GetFailMessage = QStringLiteral("システム情報の取得に失敗しました。\rアプリケーションを終了します。");
const QString PutFailMessage = QStringLiteral("システム情報の書き込みに失敗しました。\r現在のシステム設定は保存されません。");
const QString SisetuMessage = QStringLiteral("通常使用するデータ（本・支店）の取得に失敗しました。");
// Colours are BGR values: $FFAF80 is blue FF, green AF and red 80. GetSitenExInfoValue returns it
// for a branch without a usable colour.
constexpr TColor DefaultSitenColor = 16756608;  // $FFAF80

// A database error to the error handler, anything else to the detail box.
void report(const std::exception& e, const QString& tag, const QString& message)
{
    // Works because the callers catch by reference, which keeps the exception's real type for the
    // cast.
    if (const auto* ib = dynamic_cast<const EIBError*>(&e))
        pcErrFbAccess(*ib, tag, message, true);
    else
        pcMessageDlgError(message, e);
}

// The SYSDEF integer columns and the SystemDef field each feeds, in the order
// of the table (the text columns DataDir, PrinterName, FontName, ZenkaiDrive
// and SSTR are handled apart).
struct TIntColumn {
    // Used three ways: as the field name when reading, and in fnPutSysdef as both the column in
    // the SQL text and the parameter name. It goes into the statement unquoted, so it must be a
    // plain column name.
    const char* Column;
    int32_t TSystemDef::*Field;
};
// One entry serves both loading and saving, so a setting added here is handled in both directions,
// provided the SYSDEF column exists. Some columns feed a field of another name: PLineColor1 goes
// to LineColor1, TEK_AUTOUP to DicTekAutoAdd, Reserve1 to ZeigakuSanko and Reserve3 to
// SwkTorokuKakunin.
const TIntColumn IntColumns[] = {
    {"MFTop", &TSystemDef::AppTop},
    {"MFLeft", &TSystemDef::AppLeft},
    {"MFWidth", &TSystemDef::AppWidth},
    {"MFHeight", &TSystemDef::AppHeight},
    {"LastMenu", &TSystemDef::LastMenu},
    {"FontSize", &TSystemDef::FontSize},
    {"FontStyle", &TSystemDef::FontStyle},
    {"FontCharset", &TSystemDef::FontCharSet},
    {"FontHeight", &TSystemDef::FontHeight},
    {"GridResize", &TSystemDef::GridResize},
    {"ShowHint", &TSystemDef::ShowHint},
    {"GridMaxRow", &TSystemDef::GridMaxRow},
    {"GridRsiz", &TSystemDef::GridRsiz},
    {"ClientColor", &TSystemDef::ClientColor},
    {"ClientColor1", &TSystemDef::ClientColor1},
    {"ClientColor2", &TSystemDef::ClientColor2},
    {"ClientColor3", &TSystemDef::ClientColor3},
    {"ForeColor", &TSystemDef::ForeColor},
    {"BorderColor", &TSystemDef::BorderColor},
    {"ActiveColor", &TSystemDef::ActiveColor},
    {"ThruBorderColor", &TSystemDef::ThruBorderColor},
    {"ColHeaderColor", &TSystemDef::ColHeaderColor},
    {"FixedTopColor", &TSystemDef::FixedTopColor},
    {"RowHeaderColor", &TSystemDef::RowHeaderColor},
    {"FixedLeftColor", &TSystemDef::FixedLeftColor},
    {"TotalColor", &TSystemDef::TotalColor},
    {"NetColor1", &TSystemDef::NetColor1},
    {"NetColor2", &TSystemDef::NetColor2},
    {"PLineColor1", &TSystemDef::LineColor1},
    {"PLineColor2", &TSystemDef::LineColor2},
    {"PreviewZOOM", &TSystemDef::PreviewZOOM},
    {"PanelColor", &TSystemDef::PanelColor},
    {"PanelBackColor", &TSystemDef::PanelBackColor},
    {"MenuPrintSw", &TSystemDef::MenuPrintSw},
    {"HojWait", &TSystemDef::HojWait},
    {"DicSwitch", &TSystemDef::DicSwitch},
    {"DicTekAuto", &TSystemDef::DicTekAuto},
    {"DicTorAuto", &TSystemDef::DicTorAuto},
    {"DicUsednt", &TSystemDef::DicUsednt},
    {"DicType", &TSystemDef::DicType},
    {"DicNum1", &TSystemDef::DicNum1},
    {"DicNum2", &TSystemDef::DicNum2},
    {"DicSortType", &TSystemDef::DicSortType},
    {"ColHeaderGradColor1", &TSystemDef::ColHeaderGradColor1},
    {"ColHeaderGradColor2", &TSystemDef::ColHeaderGradColor2},
    {"ShowDataSentaku", &TSystemDef::ShowDataSentaku},
    {"UserPrint", &TSystemDef::UserPrint},
    {"SwkTotal", &TSystemDef::SwkTotal},
    {"SwkLine", &TSystemDef::SwkLine},
    {"KingakuPlus", &TSystemDef::KingakuPlus},
    {"ZeroPrint", &TSystemDef::ZeroPrint},
    {"SankakuPlus", &TSystemDef::SankakuPlus},
    {"TEK_AUTOUP", &TSystemDef::DicTekAutoAdd},
    {"TOR_AUTOUP", &TSystemDef::DicTorAutoAdd},
    {"Reserve1", &TSystemDef::ZeigakuSanko},
    {"Reserve2", &TSystemDef::Reserve2},
    {"Reserve3", &TSystemDef::SwkTorokuKakunin},
    {"Reserve4", &TSystemDef::Reserve4},
    {"Reserve5", &TSystemDef::Reserve5},
};
constexpr int IntColumnCount = static_cast<int>(std::size(IntColumns));

struct TTextColumn {
    const char* Column;
    QString TSystemDef::*Field;
};
// SSTR has a special role in fnPutSysdef, which leaves it out of its column loop and writes it
// last to close the SET list.
const std::array<TTextColumn, 5> TextColumns{{
    {"DataDir", &TSystemDef::IBPATHDAT},
    {"PrinterName", &TSystemDef::PrinterName},
    {"FontName", &TSystemDef::FontName},
    {"ZenkaiDrive", &TSystemDef::ZenkaiDrive},
    {"SSTR", &TSystemDef::SSTR},
}};

// The input-control entries: key, field, element, default.
struct TImpCtrl {
    const char* Key;
    // Points to a two-element array in TSystemDef; Index picks element 0 for the 摘要 keys and
    // element 1 for the 取引先 keys.
    platform::OffsetArray<int32_t, 0, 1> TSystemDef::*Field;
    int Index;
    // The value used when the entry is absent, kept as text and converted in readOperatorSettings.
    // It is separate from the starting values readOperatorRow stores for a new operator.
    const char* Default;
};
// The order matters: readOperatorRow pairs these entries by position with its own list of eight
// starting values, so a new or moved entry must be matched there.
const std::array<TImpCtrl, 8> ImpCtrls{{
    {"摘要＿辞書開く区分", &TSystemDef::ImpCtrl_Jisyo, 0, "1"},
    {"摘要＿連想開く区分", &TSystemDef::ImpCtrl_JisyoRenso, 0, "0"},
    {"摘要＿自動開く区分", &TSystemDef::ImpCtrl_JisyoAuto, 0, "0"},
    {"摘要＿入力なし区分", &TSystemDef::ImpCtrl_JisyoNasi, 0, "0"},
    {"取引先＿辞書開く区分", &TSystemDef::ImpCtrl_Jisyo, 1, "1"},
    {"取引先＿連想開く区分", &TSystemDef::ImpCtrl_JisyoRenso, 1, "0"},
    {"取引先＿自動開く区分", &TSystemDef::ImpCtrl_JisyoAuto, 1, "0"},
    {"取引先＿入力なし区分", &TSystemDef::ImpCtrl_JisyoNasi, 1, "0"},
}};

// The twelve trial-balance titles: key, field, element, default.
struct TTitle {
    const char* Key;
    // Exactly one of Plain and Field is set in an entry. titleOf uses Field whenever Plain is
    // null, so an entry with neither would dereference a null member pointer.
    QString TSystemDef::*Plain;
    platform::OffsetArray<QString, 0, 2> TSystemDef::*Field;
    int Index;
    const char* Default;
};
// Index 0 holds the 全科目 titles, 1 the 定形A4 and 2 the 定形A3 ones. Five combinations have no entry,
// such as SisanhyoSubTitle_BS[1]; readOperatorSettings clears exactly those.
const std::array<TTitle, 12> Titles{{
    {"試算表タイトル", &TSystemDef::SisanhyoTitle, nullptr, 0, "試　算　表"},
    {"２期試算表タイトル", &TSystemDef::Sisanhyo2KiTitle, nullptr, 0, "２期比較試算表"},
    {"全科目ＢＳタイトル", nullptr, &TSystemDef::SisanhyoSubTitle_BS, 0, "資産・負債・純資産"},
    {"全科目資産タイトル", nullptr, &TSystemDef::SisanhyoSubTitle_Sisan, 0, "資産の部"},
    {"全科目負債タイトル", nullptr, &TSystemDef::SisanhyoSubTitle_Fusai, 0, "負債・純資産の部"},
    {"全科目ＰＬタイトル", nullptr, &TSystemDef::SisanhyoSubTitle_PL, 0, "損益"},
    {"定形A4資産タイトル", nullptr, &TSystemDef::SisanhyoSubTitle_Sisan, 1, "資産の部"},
    {"定形A4負債タイトル", nullptr, &TSystemDef::SisanhyoSubTitle_Fusai, 1, "負債・純資産の部"},
    {"定形A4ＰＬタイトル", nullptr, &TSystemDef::SisanhyoSubTitle_PL, 1, "損益"},
    {"定形A4販売費タイトル", nullptr, &TSystemDef::SisanhyoSubTitle_Hanbai, 1, "販売費・一般管理費"},
    {"定形A3ＢＳタイトル", nullptr, &TSystemDef::SisanhyoSubTitle_BS, 2, "資産・負債・純資産"},
    {"定形A3ＰＬタイトル", nullptr, &TSystemDef::SisanhyoSubTitle_PL, 2, "損益"},
}};

// Returns a reference, so the same function serves to store a title when loading and to fetch it
// when saving.
QString& titleOf(TSystemDef& def, const TTitle& t)
{
    return t.Plain ? def.*(t.Plain) : (def.*(t.Field))[t.Index];
}

QString u(const char* text)
{
    // The keys and titles are Japanese text in narrow literals, so they need UTF-8 decoding;
    // fromLatin1, used for the column names, would garble them.
    return QString::fromUtf8(text);
}

// Turns a stored number into an enum value if it lies in 0 to highest, otherwise returns fallback.
// With highest 2, a stored 2 is cast and a stored 3 or -1 gives the fallback, so a damaged entry
// can't put an undefined value into SystemDef.
template <typename E>
E enumFrom(int value, E fallback, int highest)
{
    return value >= 0 && value <= highest ? static_cast<E>(value) : fallback;
}

// The inactive-caption gradient colour of the platform as a BGR value.
TColor inactiveCaptionColor()
{
    // Without a GUI application there is no palette to ask, so a fixed colour is returned.
    if (!qGuiApp)
        return 0xF2E4D7;
    const QColor c = QGuiApplication::palette().color(QPalette::Inactive, QPalette::Window);
    // Red goes into the lowest byte and blue into the third, the reverse of the usual RGB
    // notation. Red D7, green E4 and blue F2 give 0xF2E4D7.
    return static_cast<TColor>(c.red() | (c.green() << 8) | (c.blue() << 16));
}

} // namespace

// ---------------------------------------------------------------------------
// Operator settings
// ---------------------------------------------------------------------------

bool TDM::fnGetSYSDEF()
{
    // Decides which defaults a new operator gets and which SYSREG entries are read; fnPutSysdef
    // makes the same test so that both sides agree.
    const bool oem = OemEditions.contains(OemKind);
    // Work on a copy, so a failed reading leaves SystemDef as it was.
    TSystemDef def = SystemDef;
    try {
        // The helpers run their statements on IBTransactionDEF and don't commit, so they rely on
        // this object having the transaction open. Rows they insert stay pending until the commit
        // below.
        platform::OwnTransaction own(IBTransactionDEF);
        readOperatorRow(def, oem);
        // The accounting office and the data-access setting.
        readOfficeSettings(def);
        // Must follow readOfficeSettings: for OemKind 2 it sets DataSeigenNasi to 1, which the
        // office reading would otherwise overwrite with the stored value.
        readOperatorSettings(def, oem);
        // The operator's font, when this computer has it.
        applyOperatorFont(def);
        // User codes: twenty empty rows when the table is empty.
        ensureUserCodeRows();
        own.Commit();

        // Assigned only after the commit, so SystemDef never holds settings whose rows were not
        // stored. If SetSystemDBVersion throws, the method returns false although SystemDef has
        // already been replaced.
        SystemDef = def;
        SetSystemDBVersion();
    } catch (const std::exception& e) {
        report(e, QStringLiteral("TDM.fnGetSysDef"), GetFailMessage);
        return false;
    }

    // Grid styles: the operator's font everywhere, then the colours.
    applyGridStyles();
    return true;
}

// The operator's SYSDEF row into def; a missing row is created with the
// default colours and dictionary switches, with the new operator's
// input-control entries.
void TDM::readOperatorRow(TSystemDef& def, bool oem)
{
    TIBQuery get(&IBDatabaseDEF, &IBTransactionDEF);
    get.SQL.Add(QStringLiteral("SELECT * FROM SYSDEF WHERE OPCODE=:OPCODE"));
    get.ParamByName(QStringLiteral("OPCODE")).SetAsInteger(def.OPCODE);
    get.Open();
    // First use of this operator code. The new row names only the columns listed below; the others
    // take what the table defines for them, which is why the row is read back instead of being
    // filled in from here.
    if (get.Eof()) {
        get.Close();
        TIBSQL ins(&IBDatabaseDEF, &IBTransactionDEF);
        ins.SQL.Add(QStringLiteral("INSERT INTO SYSDEF(OPCODE,SankakuPlus,ColHeaderColor,ColHeaderGradColor1,ColHeaderGradColor2"));
        ins.SQL.Add(QStringLiteral(",ClientColor,ClientColor1,ClientColor2,TotalColor,ActiveColor,ROWHEADERCOLOR"));
        ins.SQL.Add(QStringLiteral(",NetColor1,NetColor2,PLineColor1,PLineColor2,DICSWITCH,DicTekAuto,DicTorAuto)"));
        ins.SQL.Add(QStringLiteral("VALUES(:OPCODE,1,:ColHeaderColor,:ColHeaderGradColor1,:ColHeaderGradColor2"));
        ins.SQL.Add(QStringLiteral(",:ClientColor,:ClientColor1,:ClientColor2,:TotalColor,:ActiveColor,:ROWHEADERCOLOR"));
        ins.SQL.Add(QStringLiteral(",:NetColor1,:NetColor2,:PLineColor1,:PLineColor2,:DICSWITCH,:DicTekAuto,:DicTorAuto)"));
        auto p = [&ins](const char* name, int value) { ins.ParamByName(QString::fromLatin1(name)).SetAsInteger(value); };
        p("OPCODE", def.OPCODE);
        p("ColHeaderColor", GridColors.ColHeaderColor);
        p("ColHeaderGradColor1", GridColors.ColHeaderGradColor1);
        p("ColHeaderGradColor2", GridColors.ColHeaderGradColor2);
        p("ClientColor", GridColors.ClientColor);
        p("ClientColor1", GridColors.ClientColor1);
        p("ClientColor2", GridColors.ClientColor2);
        p("TotalColor", GridColors.TotalColor);
        p("ActiveColor", GridColors.ActiveColor);
        // There is no separate default for the row header; it starts with the column header's
        // colour.
        p("ROWHEADERCOLOR", GridColors.ColHeaderColor);
        p("NetColor1", 0xD7FFD7);
        p("NetColor2", 0xD7FFD7);
        p("PLineColor1", 0x007900);
        p("PLineColor2", 0x007900);
        // The edition changes the dictionary switches: DICSWITCH, DicTekAuto and DicTorAuto start
        // as 2, 2, 0 in the OEM editions and as 0, 1, 1 elsewhere.
        p("DICSWITCH", oem ? 2 : 0);
        p("DicTekAuto", oem ? 2 : 1);
        p("DicTorAuto", oem ? 0 : 1);
        ins.ExecQuery();
        // OPCODE is still bound from the first opening, and the query shares the insert's
        // transaction, so it finds the row before any commit.
        get.Open();
        // The new operator's input-control entries.
        const int first[8] = {1, 0, 1, 0, 1, 0, 1, 0};
        // Starting values by position in ImpCtrls. They differ from the table's defaults:
        // 摘要＿自動開く区分 is stored as 1 here, while an absent entry would be read as 0.
        for (int i = 0; i < 8; ++i)
            funcPutSysReg(u(ImpCtrls[i].Key), TypeInt, first[i], def.OPCODE);
        // All eight input-control keys are listed again here, after the loop, so the OEM value is
        // the last one written: 摘要＿辞書開く区分 first gets 1 and then 0.
        if (oem) {
            const std::pair<const char*, int> entries[] = {
                {"次項目移動区分", 1}, {"科目コード桁数", 0}, {"補助コード桁数", 0}, {"部門コード桁数", 1},
                {"仕訳日付フォーカス", 1}, {"元帳最終行残高出力区", 1}, {"試算表集計出力区分", 1},
                {"元帳１行出力区分", 0}, {"元帳付箋マーク出力区", 0}, {"連想辞書抽出条件区分", 1},
                {"摘要＿辞書開く区分", 0}, {"摘要＿連想開く区分", 1}, {"摘要＿自動開く区分", 1},
                {"摘要＿入力なし区分", 0}, {"取引先＿辞書開く区分", 1}, {"取引先＿連想開く区分", 0},
                {"取引先＿自動開く区分", 0}, {"取引先＿入力なし区分", 0}};
            for (const auto& [key, value] : entries)
                funcPutSysReg(u(key), TypeInt, value, def.OPCODE);
        }
        // Still no row after the insert. The exception leaves the transaction uncommitted, and
        // fnGetSYSDEF reports it and returns false.
        if (get.Eof())
            throw EDataFormError(QStringLiteral("TDM.fnGetSysDef"), QStringLiteral("the operator's SYSDEF row was not created"));
    }
    // These three are not stored in the row; they start afresh with each loading instead of
    // carrying over from the copied SystemDef.
    def.FormSizeInit = false;
    def.PrintFontType = 0;
    def.ZenkaiMenuWinState = wsNormal;
    for (const TTextColumn& c : TextColumns)
        def.*(c.Field) = get.FieldByName(QString::fromLatin1(c.Column)).AsString();
    for (int i = 0; i < IntColumnCount; ++i)
        def.*(IntColumns[i].Field) = get.FieldByName(QString::fromLatin1(IntColumns[i].Column)).AsInteger();
    // What these functions return replaces the stored gradient colours in def, and it is also what
    // fnPutSysdef writes back unless the colours are changed in between.
    def.ColHeaderGradColor1 = fnColHeaderGradColor1(def.ColHeaderGradColor1);
    def.ColHeaderGradColor2 = fnColHeaderGradColor2(def.ColHeaderGradColor2);
    get.Close();
    // Has to run once the columns are in def and before def is used. fnPutSysdef calls the
    // counterpart, pcPackSysDefFlags, before it writes the columns.
    pcUnpackSysDefFlags(def);
}

void TDM::readOfficeSettings(TSystemDef& def)
{
    def.Jimusho.clear();
    def.JimushoAddr.clear();
    def.JimushoTel.clear();
    def.JimushoPrint = def.JimushoPrintItem = def.JimushoPrintItem02 = 0;
    TSystemIniRec office;
    office.Rec = 10;
    // GetSysIni signals failure by its result, so it is turned into an exception here to make the
    // whole loading fail rather than go on with blank office data.
    if (!GetSysIni(office))
        throw EAccError(QStringLiteral("TDM.fnGetSysDef"), QStringLiteral("SYSTEMINI row 10 not read"));
    // InfoText packs several values under keys; NAME, JYUSHO and TEL are picked out of it, while
    // the print settings come from the row's three number columns.
    def.Jimusho = GetExField_Value(office.InfoText, QStringLiteral("NAME"));
    def.JimushoAddr = GetExField_Value(office.InfoText, QStringLiteral("JYUSHO"));
    def.JimushoTel = GetExField_Value(office.InfoText, QStringLiteral("TEL"));
    def.JimushoPrint = office.Info1;
    def.JimushoPrintItem = office.Info2;
    def.JimushoPrintItem02 = office.Info3;
    TSystemIniRec access;
    access.Rec = 20;
    if (!GetSysIni(access))
        throw EAccError(QStringLiteral("TDM.fnGetSysDef"), QStringLiteral("SYSTEMINI row 20 not read"));
    // A value of 1 lifts the restriction to the operator's default branch, as
    // IsDataAccessSeigenNasi reads it. readOperatorSettings may still set it to 1 afterwards.
    def.DataSeigenNasi = access.Info1;
}

// The operator's settings entries (SYSREG); an entry that cannot be read fails
// the whole reading.
void TDM::readOperatorSettings(TSystemDef& def, bool oem)
{
    // Reads one whole-number entry. The default travels as text, and an invalid QVariant means the
    // reading failed, not that the entry is absent. Stored text that is no number becomes 0
    // through toInt.
    auto regInt = [this](const QString& key, int dflt, int32_t opcode) {
        const QVariant v = funcGetSysReg(key, TypeInt, QString::number(dflt), opcode);
        if (!v.isValid())
            throw EAccError(QStringLiteral("TDM.fnGetSysDef"), QStringLiteral("SYSREG entry not read: ") + key);
        return v.toInt();
    };
    // Base values for the editions that don't read these entries. Since def starts as a copy of
    // SystemDef, values of a previously loaded operator would otherwise remain.
    def.NextItemKeyPlus = 0;
    def.KCodeLenMode = def.HCodeLenMode = def.BCodeLenMode = nvkcLen4;
    def.SwkHizukeFocus = nvsfDD;
    def.SisanhyoSyukei_OutputKbn = def.Motocho1Gyo = def.MotochoFusenMark = def.RensoJisyoFilterKbn = 0;

    const int32_t op = def.OPCODE;
    auto rd = [&](const char* key, int dflt) { return regInt(u(key), dflt, op); };
    if (oem) {
        def.NextItemKeyPlus = rd("次項目移動区分", 1);
        // The three code-length settings accept 0 to 2; anything else falls back to nvkcLen4.
        def.KCodeLenMode = enumFrom(rd("科目コード桁数", 0), nvkcLen4, 2);
        def.HCodeLenMode = enumFrom(rd("補助コード桁数", 0), nvkcLen4, 2);
        def.BCodeLenMode = enumFrom(rd("部門コード桁数", 1), nvkcLen4, 2);
        // For this one edition the value loaded from SYSTEMINI row 20 is overridden, so data
        // access is unrestricted whatever is stored there.
        if (OemKind == 2)
            def.DataSeigenNasi = 1;
        def.SwkHizukeFocus = enumFrom(rd("仕訳日付フォーカス", 1), nvsfDD, 2);
        // Set without reading, because these two serve as the defaults when the same settings are
        // read for all editions just below.
        def.MotochoSaisyuGyoZanOut = 1;
        def.SisanhyoSyukei_OutputKbn = 1;
        def.Motocho1Gyo = rd("元帳１行出力区分", 0);
        def.MotochoFusenMark = rd("元帳付箋マーク出力区", 0);
        def.RensoJisyoFilterKbn = rd("連想辞書抽出条件区分", 1);
    }
    // The current field value is the default, so in the OEM editions an absent entry gives 1.
    // Elsewhere the default is the value def took over from SystemDef.
    def.MotochoSaisyuGyoZanOut = rd("元帳最終行残高出力区", def.MotochoSaisyuGyoZanOut);
    def.SisanhyoSyukei_OutputKbn = rd("試算表集計出力区分", def.SisanhyoSyukei_OutputKbn);
    def.MotochoTitle_OutputKbn = rd("元帳タイトル出力区分", oem ? 1 : 0);
    def.SisanhyoBS_KaipageKbn = rd("試算表ＢＳ改ページ区", oem ? 0 : 1);
    def.SisanhyoTitle_OutputKbn = rd("試算表タイトル出力区", oem ? 1 : 0);
    def.SisanhyoKikan_OutputKbn = rd("試算表期間出力区分", oem ? 1 : 0);
    // Titles are read as text, with the built-in wording as default; one failed title fails the
    // whole loading, like the number entries.
    for (const TTitle& t : Titles) {
        const QVariant v = funcGetSysReg(u(t.Key), TypeText, u(t.Default), op);
        if (!v.isValid())
            throw EAccError(QStringLiteral("TDM.fnGetSysDef"), QStringLiteral("SYSREG entry not read: ") + u(t.Key));
        titleOf(def, t) = v.toString();
    }
    // Read under the code fnGroupAdminOpCode gives for the group, not the operator's own, so
    // operators of one group share the setting. fnPutSysdef does not write it back.
    def.DataHasonCheck = regInt(u("データ破損チェック区"), 1, fnGroupAdminOpCode(def.GROUPID));
    def.DataPlaceRec = rd("サーバのデータの場所", 0);
    def.TekiyoEditMode = rd("摘要項目の編集モード", 0);
    def.DicTekiyoNasi = rd("摘要項目の入力区分", 0);
    def.DicTorihikiNasi = rd("取引先項目の入力区分", 0);
    def.SiwakechoUramenKeisen = rd("裏面の罫線印刷区分", 0);
    def.SiwakechoTCodeOut = rd("消費税コード印刷区分", 1);
    // Outside the OEM editions the stored choice has no effect: the entry is still read, and a
    // failed reading still aborts, but the value is then fixed at 1.
    if (!oem)
        def.SiwakechoTCodeOut = 1;
    def.KessansyoTegataSosai = rd("決算書手形相殺区分", 0);
    def.KessansyoHanbaihiKumikomi = rd("決算書販売費組入区分", 0);
    def.SisanhyoOutputGyoChosei = rd("試算表行数調整区分", 0);
    def.RensoDicInputKbn = rd("連想辞書コード入力区", 0);
    def.RensoDicSortType = rd("連想辞書リスト並び順", 0);
    // Now read for all editions. In the OEM editions the value read further up is the default, so
    // this second reading does not lose it.
    def.MotochoFusenMark = rd("元帳付箋マーク出力区", def.MotochoFusenMark);
    // These five title slots have no entry in Titles. Clearing them keeps text from an earlier
    // loading from showing up.
    def.SisanhyoSubTitle_Hanbai[0].clear();
    def.SisanhyoSubTitle_BS[1].clear();
    def.SisanhyoSubTitle_Sisan[2].clear();
    def.SisanhyoSubTitle_Fusai[2].clear();
    def.SisanhyoSubTitle_Hanbai[2].clear();
    def.SiwakeGroupTeisei = 1;
    // Reads both elements of the four input-control fields, with the table's default text turned
    // into a number for absent entries.
    for (const TImpCtrl& c : ImpCtrls)
        (def.*(c.Field))[c.Index] = rd(c.Key, QByteArray(c.Default).toInt());
    def.SeizoGenkaGokei_OutputKbn = rd("試算表製造集計行出区", 1);
    def.Sisanhyo_ClipboardFormType = 0;
    def.AnimeDialog = nullptr;
}

void TDM::applyOperatorFont(TSystemDef& def)
{
    // If the family is not installed, NowFont stays completely as it was: the stored size and
    // style are skipped too, as they belong to the missing font.
    if (!def.FontName.isEmpty() && QFontDatabase::families().contains(def.FontName, Qt::CaseInsensitive)) {
        def.NowFont.setFamily(def.FontName);
        // A stored size of 0 or less keeps the present size, because Qt accepts only positive
        // point sizes.
        if (def.FontSize > 0)
            def.NowFont.setPointSize(def.FontSize);
        // The number combines two bits, 1 for bold and 2 for italic, so 3 means both. Values
        // outside 0 to 3 leave the present weight and slant.
        switch (def.FontStyle) {
        case 0: def.NowFont.setBold(false); def.NowFont.setItalic(false); break;
        case 1: def.NowFont.setBold(true); def.NowFont.setItalic(false); break;
        case 2: def.NowFont.setBold(false); def.NowFont.setItalic(true); break;
        case 3: def.NowFont.setBold(true); def.NowFont.setItalic(true); break;
        default: break;
        }
    }
}

void TDM::ensureUserCodeRows()
{
    TIBSQL cnt(&IBDatabaseDEF, &IBTransactionDEF);
    cnt.SQL.Add(QStringLiteral("SELECT COUNT(RECNO) AS RECCNT FROM USERCODE"));
    cnt.ExecQuery();
    const int users = cnt.Eof() ? 0 : cnt.FieldByName(QStringLiteral("RECCNT")).AsInteger();
    cnt.Close();
    // Acts only on a completely empty table. If even one row exists nothing is added, so codes
    // that were deleted one by one don't come back.
    if (users == 0) {
        TIBSQL ins(&IBDatabaseDEF, &IBTransactionDEF);
        ins.SQL.Add(QStringLiteral("INSERT INTO USERCODE(RECNO,NAME,DATATYPE,CODETYPE)"));
        ins.SQL.Add(QStringLiteral("VALUES(:RECNO,'',0,0)"));
        // One prepared statement is run twenty times with RECNO 1 to 20. The rows belong to the
        // transaction of fnGetSYSDEF and vanish with it if the loading fails before its commit.
        for (int r = 1; r <= 20; ++r) {
            ins.ParamByName(QStringLiteral("RECNO")).SetAsInteger(r);
            ins.ExecQuery();
        }
    }
}

void TDM::applyGridStyles()
{
    // Takes its values from SystemDef, not from the working copy, so it must run after fnGetSYSDEF
    // has replaced SystemDef. All ten styles share the operator's font.
    for (TDMGridStyle* s : {&cxStyleRepository1.cxStyleTitle, &cxStyleRepository1.cxStyleTitleTop,
                            &cxStyleRepository1.cxStyleTitleEnd, &cxStyleRepository1.cxStyleTitleRow,
                            &cxStyleRepository1.cxStyleMeisai, &cxStyleRepository1.cxStyleMeisaiOdd,
                            &cxStyleRepository1.cxStyleMeisaiEven, &cxStyleRepository1.cxStyleGokei,
                            &cxStyleRepository1.cxStyleSelect, &cxStyleRepository1.cxStyleInactive})
        s->Font = SystemDef.NowFont;
    cxStyleRepository1.cxStyleTitle.Color = SystemDef.ColHeaderColor;
    cxStyleRepository1.cxStyleTitleTop.Color = SystemDef.ColHeaderGradColor1;
    cxStyleRepository1.cxStyleTitleEnd.Color = SystemDef.ColHeaderGradColor2;
    cxStyleRepository1.cxStyleTitleRow.Color = SystemDef.RowHeaderColor;
    cxStyleRepository1.cxStyleMeisai.Color = SystemDef.ClientColor;
    cxStyleRepository1.cxStyleMeisaiOdd.Color = SystemDef.ClientColor1;
    cxStyleRepository1.cxStyleMeisaiEven.Color = SystemDef.ClientColor2;
    cxStyleRepository1.cxStyleGokei.Color = SystemDef.TotalColor;
    cxStyleRepository1.cxStyleSelect.Color = SystemDef.ActiveColor;
    // The one colour not taken from the settings: it comes from the platform's palette.
    cxStyleRepository1.cxStyleInactive.Color = inactiveCaptionColor();
}

bool TDM::fnPutSysdef()
{
    const bool oem = OemEditions.contains(OemKind);
    TSystemDef& def = SystemDef;
    // Works on SystemDef itself and has to come before the column values are bound, or the row
    // would get outdated flag columns. The change to SystemDef stays even if the saving then
    // fails.
    pcPackSysDefFlags(def);
    try {
        platform::OwnTransaction own(IBTransactionDEF);
        TIBSQL put(&IBDatabaseDEF, &IBTransactionDEF);
        // The column Shouhyou has no field in the settings record; it is left
        // out so the stored value is kept.
        put.SQL.Add(QStringLiteral("UPDATE SYSDEF SET"));
        // SSTR is skipped here because each piece ends with a comma and the SET list needs a last
        // item without one. A piece reads, for example, DataDir=:DataDir, since arg() fills both
        // marks.
        for (const TTextColumn& c : TextColumns) {
            if (QLatin1String(c.Column) != QLatin1String("SSTR"))
                put.SQL.Add(QStringLiteral("%1=:%1,").arg(QLatin1String(c.Column)));
        }
        for (int i = 0; i < IntColumnCount; ++i)
            put.SQL.Add(QStringLiteral("%1=:%1,").arg(QLatin1String(IntColumns[i].Column)));
        put.SQL.Add(QStringLiteral("SSTR=:SSTR"));
        put.SQL.Add(QStringLiteral("WHERE OPCODE=:OPCODE"));
        // All five text columns are bound here, SSTR included, as its parameter is in the
        // statement too.
        for (const TTextColumn& c : TextColumns)
            put.ParamByName(QString::fromLatin1(c.Column)).SetAsString(def.*(c.Field));
        for (int i = 0; i < IntColumnCount; ++i)
            put.ParamByName(QString::fromLatin1(IntColumns[i].Column)).SetAsInteger(def.*(IntColumns[i].Field));
        put.ParamByName(QStringLiteral("OPCODE")).SetAsInteger(def.OPCODE);
        // An UPDATE that matches no row is no error, so this relies on readOperatorRow having
        // created the operator's row earlier.
        put.ExecQuery();

        auto wr = [&](const char* key, int value) { funcPutSysReg(u(key), TypeInt, value, def.OPCODE); };
        // These entries are read only in the OEM editions. Elsewhere, apart from the ledger tag
        // mark, the fields hold just the base values from the loading and are not stored.
        if (oem) {
            wr("次項目移動区分", def.NextItemKeyPlus);
            wr("科目コード桁数", def.KCodeLenMode);
            wr("補助コード桁数", def.HCodeLenMode);
            wr("部門コード桁数", def.BCodeLenMode);
            wr("仕訳日付フォーカス", def.SwkHizukeFocus);
            wr("元帳１行出力区分", def.Motocho1Gyo);
            wr("元帳付箋マーク出力区", def.MotochoFusenMark);
            wr("連想辞書抽出条件区分", def.RensoJisyoFilterKbn);
        }
        wr("試算表集計出力区分", def.SisanhyoSyukei_OutputKbn);
        wr("元帳タイトル出力区分", def.MotochoTitle_OutputKbn);
        wr("試算表ＢＳ改ページ区", def.SisanhyoBS_KaipageKbn);
        wr("試算表タイトル出力区", def.SisanhyoTitle_OutputKbn);
        for (const TTitle& t : Titles)
            funcPutSysReg(u(t.Key), TypeText, titleOf(def, t), def.OPCODE);
        wr("元帳最終行残高出力区", def.MotochoSaisyuGyoZanOut);
        wr("サーバのデータの場所", def.DataPlaceRec);
        wr("摘要項目の編集モード", def.TekiyoEditMode);
        wr("摘要項目の入力区分", def.DicTekiyoNasi);
        wr("取引先項目の入力区分", def.DicTorihikiNasi);
        wr("裏面の罫線印刷区分", def.SiwakechoUramenKeisen);
        // Outside the OEM editions the loading fixes this field at 1, so that is what gets stored
        // unless the field was changed since.
        wr("消費税コード印刷区分", def.SiwakechoTCodeOut);
        wr("決算書手形相殺区分", def.KessansyoTegataSosai);
        wr("決算書販売費組入区分", def.KessansyoHanbaihiKumikomi);
        wr("連想辞書コード入力区", def.RensoDicInputKbn);
        wr("連想辞書リスト並び順", def.RensoDicSortType);
        // Written for all editions, matching the general reading in readOperatorSettings; in the
        // OEM editions it repeats the same value.
        wr("元帳付箋マーク出力区", def.MotochoFusenMark);
        wr("試算表期間出力区分", def.SisanhyoKikan_OutputKbn);
        for (const TImpCtrl& c : ImpCtrls)
            wr(c.Key, (def.*(c.Field))[c.Index]);
        wr("試算表製造集計行出区", def.SeizoGenkaGokei_OutputKbn);
        // SYSDEF and SYSREG are committed together, so a failure keeps neither.
        own.Commit();
    } catch (const std::exception& e) {
        report(e, QStringLiteral("TDM.fnPutSysDef"), PutFailMessage);
        return false;
    }
    return true;
}

// Saves just the three dictionary list settings from SystemDef. Other unsaved changes in SystemDef
// stay unsaved, which a call of fnPutSysdef would not allow.
bool TDM::fnPutSysdefJisyoField()
{
    try {
        platform::OwnTransaction own(IBTransactionDEF);
        TIBSQL put(&IBDatabaseDEF, &IBTransactionDEF);
        put.SQL.Add(QStringLiteral("UPDATE SYSDEF SET DicNum1=:DicNum1,DicNum2=:DicNum2,DicSortType=:DicSortType"));
        put.SQL.Add(QStringLiteral("WHERE OPCODE=:OPCODE"));
        put.ParamByName(QStringLiteral("DicNum1")).SetAsInteger(SystemDef.DicNum1);
        put.ParamByName(QStringLiteral("DicNum2")).SetAsInteger(SystemDef.DicNum2);
        put.ParamByName(QStringLiteral("DicSortType")).SetAsInteger(SystemDef.DicSortType);
        put.ParamByName(QStringLiteral("OPCODE")).SetAsInteger(SystemDef.OPCODE);
        put.ExecQuery();
        own.Commit();
    } catch (const std::exception& e) {
        report(e, QStringLiteral("TDM.fnPutSysdefJisyoField"), PutFailMessage);
        return false;
    }
    return true;
}

// Fetches the operator's SSTR text anew from the database, past the copy in SystemDef. An empty
// result can mean an empty text, a missing row or a reported failure.
QString TDM::fnGetMessage()
{
    try {
        platform::OwnTransaction own(IBTransactionDEF);
        TIBSQL q(&IBDatabaseDEF, &IBTransactionDEF);
        q.SQL.Add(QStringLiteral("SELECT SSTR from SYSDEF WHERE OPCODE=:OPCODE"));
        q.ParamByName(QStringLiteral("OPCODE")).SetAsInteger(SystemDef.OPCODE);
        q.ExecQuery();
        QString result;
        if (!q.Eof()) {
            result = q.Fields(0).AsString();
            // The copy is refreshed because fnPutSysdef writes SSTR with the other columns; an old
            // copy would overwrite a newer text in the row. Without a row the copy stays
            // unchanged.
            SystemDef.SSTR = result;
        }
        q.Close();
        own.Commit();
        return result;
    } catch (const std::exception& e) {
        report(e, QStringLiteral("TDM.fnGetMessage"),
               QStringLiteral("システム情報の取得に失敗しました。\rアプリケーションを終了します。(SSTRﾌｨｰﾙﾄﾞ)"));
    }
    return QString();
}

void TDM::DeleteLogonInfo()
{
    // The key depends on the kind of application: kinds 1 and 2 use the code made from the group
    // and 1, kind 3 the one made from the group and 2, and the others the operator's own code.
    // Deleting with the wrong key would leave the logon row behind.
    int32_t key = SystemDef.OPCODE;
    if (AppKind == 1 || AppKind == 2)
        key = fnMakeOpCode(SystemDef.GROUPID, 1);
    else if (AppKind == 3)
        key = fnMakeOpCode(SystemDef.GROUPID, 2);
    try {
        platform::OwnTransaction own(IBTransactionDEF);
        TIBSQL q(&IBDatabaseDEF, &IBTransactionDEF);
        q.SQL.Add(QStringLiteral("DELETE FROM LOGONUSERLIST WHERE OPCODE=:OPCODE"));
        q.ParamByName(QStringLiteral("OPCODE")).SetAsInteger(key);
        q.ExecQuery();
        own.Commit();
    } catch (const std::exception& e) {
        report(e, QStringLiteral("TDM.DeleteLogonInfo"), QStringLiteral("ログイン情報の削除に失敗しました。"));
    }
}

void TDM::DeleteFormSizeInfo()
{
    // Always uses the operator's own code, unlike DeleteLogonInfo. A failure is reported but not
    // returned, so the caller can't tell whether the sizes were removed.
    try {
        platform::OwnTransaction own(IBTransactionDEF);
        TIBSQL q(&IBDatabaseDEF, &IBTransactionDEF);
        q.SQL.Add(QStringLiteral("DELETE FROM FORMRSIZE WHERE OPCODE=:OPCODE"));
        q.ParamByName(QStringLiteral("OPCODE")).SetAsInteger(SystemDef.OPCODE);
        q.ExecQuery();
        own.Commit();
    } catch (const std::exception& e) {
        report(e, QStringLiteral("TDM.DeleteFormSizeInfo"), QStringLiteral("フォームのサイズ情報の削除に失敗しました。"));
    }
}

// ---------------------------------------------------------------------------
// Rights
// ---------------------------------------------------------------------------

bool TDM::IsDataAccessSeigenNasi() const
{
    // One of three grounds is enough: the setting loaded into DataSeigenNasi, the OPAccount flag
    // or level 9. GetOpeDefSisetu and fnGetExistsOpeDefSisetu then disregard the operator's
    // assigned branch.
    return SystemDef.DataSeigenNasi == 1 || SystemDef.OPAccount || SystemDef.OPLevel == 9;
}

bool TDM::IsUseMenu(const QString& AMenuID, const QString& AOption)
{
    // Medical data has its own set of levels 1000 higher in the same table: level 3 is looked up
    // as 1003 for nvztTolvane and as 3 otherwise.
    const int32_t level = (AccInf.ZaimuDataType == nvztTolvane ? 1000 : 0) + SystemDef.OPLevel;
    try {
        platform::OwnTransaction own(IBTransactionDEF);
        TIBSQL q(&IBDatabaseDEF, &IBTransactionDEF);
        q.SQL.Add(QStringLiteral("SELECT COUNT(PROC_ID) AS REC_CNT FROM JOBCONTROL2"));
        q.SQL.Add(QStringLiteral("WHERE LEVELNO=:LEVELNO"));
        q.ParamByName(QStringLiteral("LEVELNO")).SetAsInteger(level);
        q.ExecQuery();
        const int count = q.Eof() ? 0 : q.FieldByName(QStringLiteral("REC_CNT")).AsInteger();
        q.Close();
        // A level without any JOBCONTROL2 rows is not restricted at all, so each menu is allowed.
        // As soon as it has one row, the table lists what is permitted and unlisted menus are
        // refused.
        bool result = true;
        if (count != 0) {
            TIBSQL m(&IBDatabaseDEF, &IBTransactionDEF);
            m.SQL.Add(QStringLiteral("SELECT PROC_ID,PROC_OPTION FROM JOBCONTROL2"));
            m.SQL.Add(QStringLiteral("WHERE (LEVELNO=:LEVELNO) AND (PROC_ID=:PROC_ID)"));
            if (!AOption.trimmed().isEmpty()) {
                m.SQL.Add(QStringLiteral("AND (PROC_OPTION LIKE :PROC_OPTION)"));
                // The option is searched anywhere inside PROC_OPTION, so "1" also matches a stored
                // "10". A % or _ in AOption acts as a LIKE wildcard, although the value is bound.
                m.ParamByName(QStringLiteral("PROC_OPTION")).SetAsString(QLatin1Char('%') + AOption + QLatin1Char('%'));
            }
            m.ParamByName(QStringLiteral("LEVELNO")).SetAsInteger(level);
            m.ParamByName(QStringLiteral("PROC_ID")).SetAsString(AMenuID);
            m.ExecQuery();
            result = !m.Eof();
            m.Close();
        }
        own.Commit();
        return result;
    } catch (const std::exception& e) {
        // Reported also inside a caller's transaction: a menu refused for a
        // database error must not look like a missing right.
        report(e, QStringLiteral("TDM.SetJobControl"), QStringLiteral("メニュー制御情報の取得に失敗しました。"));
    }
    return false;
}

bool TDM::fnGetExistsOpeDefSisetu()
{
    // Operators without the restriction need no assigned branch, so the tables are not read for
    // them.
    if (IsDataAccessSeigenNasi())
        return true;
    try {
        platform::OwnTransaction own(IBTransactionDAT);
        TIBQuery q(&IBDatabaseDAT, &IBTransactionDAT);
        q.SQL.Add(QStringLiteral("SELECT OD.OPCODE,OD.SCODE FROM OPDEFSISETU OD"));
        // The inner join makes an assigned branch count only if the operator also has an OPLICENSE
        // row; an assignment alone gives false.
        q.SQL.Add(QStringLiteral("INNER JOIN OPLICENSE OL ON (OD.OPCODE=OL.OPCODE)"));
        q.SQL.Add(QStringLiteral("WHERE OD.OPCODE=:OPCODE"));
        q.ParamByName(QStringLiteral("OPCODE")).SetAsInteger(SystemDef.OPCODE);
        q.Open();
        const bool result = q.RecordCount() > 0;
        q.Close();
        own.Commit();
        return result;
    } catch (const std::exception& e) {
        report(e, QStringLiteral("TDM.fnGetExistsOpeDefSisetu"), SisetuMessage);
    }
    return false;
}

// Picks the operator's starting branch, writes its code, class and colour into SystemDef and
// returns its name. If no row is found, the name is empty and SystemDef keeps its previous branch.
// The statements all deliver SCODE, SNAME, JIGYOKBN and XSTR, which lets one reader handle them.
QString TDM::GetOpeDefSisetu()
{
    QString result;
    const bool iryo = AccInf.ZaimuDataType == nvztTolvane;
    try {
        platform::OwnTransaction own(IBTransactionDAT);
        TIBSQL q(&IBDatabaseDAT, &IBTransactionDAT);
        if (IsDataAccessSeigenNasi()) {
            if (!iryo) {
                // With branches in use, an unrestricted operator starts in the one with the lowest
                // non-blank code, for example 01 out of 01, 02 and 05.
                if (AccInf.SITEN_KANRI != 0) {
                    q.SQL.Add(QStringLiteral("SELECT SCODE,SNAME,1 AS JIGYOKBN,XSTR FROM SISETUMST"));
                    q.SQL.Add(QStringLiteral("WHERE SCODE=(SELECT MIN(SCODE) FROM SISETUMST WHERE SCODE<>'')"));
                } else {
                    // Without branches there is no row to choose, so the company name is returned
                    // with a blank code, class 1 and no extra text.
                    q.SQL.Add(QStringLiteral("SELECT '' AS SCODE,SHOUGOU AS SNAME,1 AS JIGYOKBN,'' AS XSTR FROM ACCDEF1"));
                }
            } else {
                // Medical data can't be opened without branches. The exception is caught below,
                // which shows the message and returns an empty name.
                if (AccInf.SITEN_KANRI == 0)
                    throw EDataFormError(QStringLiteral("TDM.GetOpeDefSisetu"),
                                         QStringLiteral("このデータは医療法人データですが、施設管理がおこなわれていません。\rデータが損傷している可能性があります。"));
                q.SQL.Add(QStringLiteral("SELECT SCODE,SNAME,TL_JIGYOU AS JIGYOKBN,XSTR FROM SISETUMST"));
                // Code 00 is left out here and serves only as the last resort, tried below when
                // nothing else was found.
                q.SQL.Add(QStringLiteral("WHERE SCODE=(SELECT MIN(SCODE) FROM SISETUMST WHERE (SCODE<>'') AND (SCODE<>'00'))"));
            }
        } else {
            // Restricted operators get the branch assigned to them in OPDEFSISETU. The join drops
            // an assignment whose branch is no longer in SISETUMST.
            q.SQL.Add(iryo ? QStringLiteral("SELECT O.SCODE,S.SNAME,S.TL_JIGYOU AS JIGYOKBN,S.XSTR FROM OPDEFSISETU O")
                           : QStringLiteral("SELECT O.SCODE,S.SNAME,1 AS JIGYOKBN,S.XSTR FROM OPDEFSISETU O"));
            q.SQL.Add(QStringLiteral("INNER JOIN SISETUMST S ON (O.SCODE=S.SCODE)"));
            q.SQL.Add(QStringLiteral("WHERE OPCODE=:OPCODE"));
            q.ParamByName(QStringLiteral("OPCODE")).SetAsInteger(SystemDef.OPCODE);
        }
        bool found = false;
        // Runs a statement and stores each row it gives, so with several rows the last one stays
        // in effect. The found flag is shared by both calls.
        auto take = [&](TIBSQL& s) {
            for (s.ExecQuery(); !s.Eof(); s.Next()) {
                found = true;
                const QString scode = s.FieldByName(QStringLiteral("SCODE")).AsString();
                // A blank code is stored as a single space, not as an empty text, so code
                // comparing OPSCODE with an empty string won't see a match.
                SystemDef.DEFOPSCODE = scode.isEmpty() ? QStringLiteral(" ") : scode;
                SystemDef.OPSCODE = SystemDef.DEFOPSCODE;
                SystemDef.ACCCLAS = s.FieldByName(QStringLiteral("JIGYOKBN")).AsInteger();
                // A missing or unreadable COLOR in XSTR gives the default branch colour, so
                // OPSitenColor is always above 0 here.
                SystemDef.OPSitenColor =
                    GetSitenExInfoValue(s.FieldByName(QStringLiteral("XSTR")).AsString(), QStringLiteral("COLOR")).toInt();
                result = s.FieldByName(QStringLiteral("SNAME")).AsString();
            }
            s.Close();
        };
        take(q);
        // Only for medical data: branch 00 is used when no other branch exists or the operator has
        // none assigned.
        if (iryo && !found) {
            TIBSQL h(&IBDatabaseDAT, &IBTransactionDAT);
            h.SQL.Add(QStringLiteral("SELECT SCODE,SNAME,TL_JIGYOU AS JIGYOKBN,XSTR FROM SISETUMST"));
            h.SQL.Add(QStringLiteral("WHERE SCODE='00'"));
            take(h);
        }
        own.Commit();
    } catch (const std::exception& e) {
        report(e, QStringLiteral("TDM.GetOpeDefSisetu"), SisetuMessage);
    }
    return result;
}

bool TDM::IsAuthSitenZentai(int32_t AOPCODE)
{
    // Without branches there is nothing to withhold, so the right to the whole is granted without
    // reading.
    if (AccInf.SITEN_KANRI == 0)
        return true;
    try {
        TSitenList list;
        list.SetTransaction(&IBTransactionDAT);
        list.SetReadType({nvslSiten});
        // The first run, with -1, sets the number to compare against; the second counts what the
        // operator gets. The same list object is refilled, so the first count has to be saved
        // before the second run. With 5 and 5 the right is granted, with 5 and 3 it is not.
        list.Execute(-1);
        const int all = list.ItemCount();
        list.Execute(AOPCODE);
        return all == list.ItemCount();
    } catch (const std::exception& e) {
        // The list has reported the failure; without a complete reading the
        // right is not granted.
        qCWarning(lcOperator) << "branch right not checked:" << e.what();
    }
    return false;
}

QVariant TDM::GetSitenExInfoValue(const QString& AKeyValueList, const QString& AKey)
{
    // The key is looked up in upper case, so callers may write "color" or "COLOR". All keys but
    // COLOR return their text unchanged.
    const QString key = AKey.toUpper();
    const QString value = GetExField_Value(AKeyValueList, key);
    if (key != QLatin1String("COLOR"))
        return value;
    int color = 0;
    if (!value.trimmed().isEmpty()) {
        bool ok = false;
        // Decimal digits only: "255" gives 255, while "$FF" fails and becomes 0.
        color = value.trimmed().toInt(&ok);
        if (!ok)
            color = 0;
    }
    // 0 counts as not set, so black can't be a branch colour; 0, negative, blank and unreadable
    // values all give DefaultSitenColor.
    return color <= 0 ? DefaultSitenColor : color;
}

// ---------------------------------------------------------------------------
// Data password
// ---------------------------------------------------------------------------

bool TDM::IsDataPassword(int32_t /*AHandle*/)
{
    // Application kinds 1 and 3 never ask for the data password.
    if (AppKind == 1 || AppKind == 3)
        return true;
    // Protected, but the password cannot be read: no prompt could ever be
    // answered right, and opening without one would drop the protection.
    if (fnDataPasswordUnreadable())
        return false;
    // An empty password means an unprotected data set. The unreadable case has to be ruled out
    // first, since it must not be taken for this one.
    if (AccInf.DataPassword.isEmpty())
        return true;
    // The dialog is supplied from outside through this callback. Without one a protected data set
    // is refused rather than opened unasked.
    if (!DataPasswordPromptProc) {
        qCWarning(lcOperator) << "no data-password prompt installed; the data set stays locked";
        return false;
    }
    TDataPasswordPromptRec rec;
    rec.WindowTitle = QStringLiteral("パスワードの確認");
    rec.MainCaption = QStringLiteral("パスワードを入力して下さい。");
    rec.MainCaptionColor = 0;
    rec.InputMaxLength = 8;
    rec.InputHint = QStringLiteral(
        "パスワード(英数字8文字以内)を入力し、[OK]ボタンを押して下さい。3回続けて失敗すると「データ選択」画面に戻ります。");
    // Three tries in all; cancelling ends the loop at once and counts as a refusal.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        rec.Attempt = attempt;
        if (attempt > 1) {
            // From the second try on, the prompt asks for the correct password, in colour 255,
            // which is pure red in BGR order.
            rec.MainCaption = QStringLiteral("正しいパスワードを入力して下さい。");
            rec.MainCaptionColor = 255;
        }
        // The record is reused for each try, so the previous wrong input is removed before the
        // prompt opens again.
        rec.InputText.clear();
        if (DataPasswordPromptProc(rec) != mrOk)
            return false;
        // The input goes through fnTrimSpace but the stored password does not; after that the
        // comparison is exact, including upper and lower case.
        if (fnTrimSpace(rec.InputText) == AccInf.DataPassword)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Logging on
// ---------------------------------------------------------------------------

TDM::TLogonTest TDM::fnLogonUserTest(int32_t AGroupId, int32_t AOpCode, int32_t AAppVersion, const QString& APassword)
{
    // Passes the logon data to the selectable procedure LOGONUSERTEST and hands its answer back
    // unjudged; the caller has to interpret Num. Exceptions are not caught here.
    platform::OwnTransaction own(IBTransactionDEF);
    TIBSQL q(&IBDatabaseDEF, &IBTransactionDEF);
    q.SQL.Add(QStringLiteral("SELECT NUM,LOGINCODE,JOBLEVEL FROM LOGONUSERTEST(:PCNAME,:GROUPID,:OPCODE,:APPVERSION,:PASWORD)"));
    q.ParamByName(QStringLiteral("PCNAME")).SetAsString(SystemDef.PCNAME);
    q.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(AGroupId);
    q.ParamByName(QStringLiteral("OPCODE")).SetAsInteger(AOpCode);
    q.ParamByName(QStringLiteral("APPVERSION")).SetAsInteger(AAppVersion);
    q.ParamByName(QStringLiteral("PASWORD")).SetAsString(APassword);
    q.ExecQuery();
    TLogonTest r;
    // If the procedure gives no row, the result keeps the values a new TLogonTest starts with.
    if (!q.Eof()) {
        r.Num = q.FieldByName(QStringLiteral("NUM")).AsInteger();
        r.LoginCode = q.FieldByName(QStringLiteral("LOGINCODE")).AsInteger();
        r.JobLevel = q.FieldByName(QStringLiteral("JOBLEVEL")).AsInteger();
    }
    q.Close();
    own.Commit();
    return r;
}

bool TDM::fnReadOperatorInfo(int32_t AGroupId, int32_t AOpCode, QString& AOpName, int32_t& AJimusho)
{
    // Both outputs are reset first, so the previous operator's name can't remain after a missing
    // row or an exception.
    AOpName.clear();
    AJimusho = 0;
    platform::OwnTransaction own(IBTransactionDEF);
    TIBSQL q(&IBDatabaseDEF, &IBTransactionDEF);
    q.SQL.Add(QStringLiteral("SELECT OPNAME,JIMUSHO FROM OPERATOR WHERE GROUPID=:GROUPID AND OPCODE=:OPCODE"));
    q.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(AGroupId);
    q.ParamByName(QStringLiteral("OPCODE")).SetAsInteger(AOpCode);
    q.ExecQuery();
    // Kept in a variable because the query is closed before the method returns.
    const bool found = !q.Eof();
    if (found) {
        AOpName = q.FieldByName(QStringLiteral("OPNAME")).AsString();
        AJimusho = q.FieldByName(QStringLiteral("JIMUSHO")).AsInteger();
    }
    q.Close();
    own.Commit();
    return found;
}

bool TDM::fnReadOperatorRights(int32_t AGroupId, int32_t AOpCode, bool& AMyNumberAdm, bool& AShonin)
{
    // Both rights start as refused, so a missing operator or an exception grants neither.
    AMyNumberAdm = AShonin = false;
    platform::OwnTransaction own(IBTransactionDEF);
    TIBSQL q(&IBDatabaseDEF, &IBTransactionDEF);
    q.SQL.Add(QStringLiteral("SELECT MYNUMBER_ADM,SHONIN FROM OPERATOR WHERE GROUPID=:GROUPID AND OPCODE=:OPCODE"));
    q.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(AGroupId);
    q.ParamByName(QStringLiteral("OPCODE")).SetAsInteger(AOpCode);
    q.ExecQuery();
    const bool found = !q.Eof();
    if (found) {
        // Only the exact value 1 grants a right; other numbers count as refused.
        AMyNumberAdm = q.FieldByName(QStringLiteral("MYNUMBER_ADM")).AsInteger() == 1;
        AShonin = q.FieldByName(QStringLiteral("SHONIN")).AsInteger() == 1;
    }
    q.Close();
    own.Commit();
    return found;
}

QString TDM::fnReadOperatorPassword(int32_t AGroupId, int32_t AOpCode)
{
    platform::OwnTransaction own(IBTransactionDEF);
    TIBSQL q(&IBDatabaseDEF, &IBTransactionDEF);
    q.SQL.Add(QStringLiteral("SELECT PASWORD FROM OPERATOR WHERE GROUPID=:GROUPID AND OPCODE=:OPCODE"));
    q.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(AGroupId);
    q.ParamByName(QStringLiteral("OPCODE")).SetAsInteger(AOpCode);
    q.ExecQuery();
    // An unknown operator and one with an empty password both give an empty text;
    // fnReadOperatorInfo can tell the two apart by its result.
    const QString password = q.Eof() ? QString() : q.Fields(0).AsString();
    q.Close();
    own.Commit();
    return password;
}

void TDM::pcWriteOperatorPassword(int32_t AGroupId, int32_t AOpCode, const QString& APassword)
{
    platform::OwnTransaction own(IBTransactionDEF);
    TIBSQL c(&IBDatabaseDEF, &IBTransactionDEF);
    c.SQL.Add(QStringLiteral("SELECT COUNT(GROUPID) AS RECCNT FROM OPERATOR WHERE GROUPID=:GROUPID AND OPCODE=:OPCODE"));
    c.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(AGroupId);
    c.ParamByName(QStringLiteral("OPCODE")).SetAsInteger(AOpCode);
    c.ExecQuery();
    // The row count decides between changing and creating the account. It is read in the same
    // transaction as the write that follows.
    const bool exists = !c.Eof() && c.FieldByName(QStringLiteral("RECCNT")).AsInteger() != 0;
    c.Close();
    TIBSQL q(&IBDatabaseDEF, &IBTransactionDEF);
    if (exists) {
        q.SQL.Add(QStringLiteral("UPDATE OPERATOR SET PASWORD=:PASWORD WHERE GROUPID=:GROUPID AND OPCODE=:OPCODE"));
    } else {
        q.SQL.Add(QStringLiteral("INSERT INTO OPERATOR(GROUPID,OPCODE,OPNAME,JOBLEVEL,PASWORD,DATAPAS,JIMUSHO,OKINIIRI,KANSA)"));
        q.SQL.Add(QStringLiteral("VALUES(:GROUPID,:OPCODE,:OPNAME,:JOBLEVEL,:PASWORD,:DATAPAS,:JIMUSHO,:OKINIIRI,:KANSA)"));
        // These parameters exist only in the INSERT, so they are bound in this branch. A new
        // account is named システムユーザー and gets job level 9, whichever code was passed; an existing
        // one keeps its name and level.
        q.ParamByName(QStringLiteral("OPNAME")).SetAsString(QStringLiteral("システムユーザー"));
        q.ParamByName(QStringLiteral("JOBLEVEL")).SetAsInteger(9);
        q.ParamByName(QStringLiteral("DATAPAS")).SetAsString(QString());
        for (const char* f : {"JIMUSHO", "OKINIIRI", "KANSA"})
            q.ParamByName(QString::fromLatin1(f)).SetAsInteger(0);
    }
    // Shared by both statements, which is why the three are bound after the branch.
    q.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(AGroupId);
    q.ParamByName(QStringLiteral("OPCODE")).SetAsInteger(AOpCode);
    q.ParamByName(QStringLiteral("PASWORD")).SetAsString(APassword);
    q.ExecQuery();
    own.Commit();
}
