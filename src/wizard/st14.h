#pragma once
// The income-tax export: the export class that writes the DATA node of the
// intermediate file, and the builder that turns an individual's blue-return
// statements into that node.
//
// TSyotokuzeiDataExport::SetDataNode loads the statements of the open data
// set through the reader of its code type and lets TSyotokuZeiDataMake write
// the tree of the chosen income kind. The builder copies the statement amounts
// into one value array per statement (position p = the p-th amount element of
// that statement) and writes every element of the format, also when its text
// is empty; lists have the fixed row counts of the format.
//
// The export never writes figures it could not load: a failed statements load,
// an income kind outside 1..4 or an income kind whose reader is missing raises
// EDataExportError, so the run stops and no file is saved.
//
// Each income kind has its own copiers and its own tree writer: the general
// business (kinds 1 and 2) is in st14Ippan.cpp, real estate (kind 3) in
// st14Fudosan.cpp, agriculture (kind 4) in st14Nougyou.cpp. The depreciation
// schedule, a tree of its own that the export does not write, is in
// st14GenkaSyokyaku.cpp.

#include "statements/z5ComKojinKessansyo.h"
#include "statements/z5ComKojinKessansyoFudosan.h"
#include "statements/z5ComKojinKessansyoNougyou.h"
#include "wizard/ComDataExp.h"
#include "wizard/ComRendo.h"
#include "wizard/XMLSaveDoc.h"

#include "platform/core/Currency.h"
#include "platform/core/TDateTime.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// ---------------------------------------------------------------------------
// Value formats of the intermediate file

// An amount rounded to whole yen (half away from zero): digits, a leading "-"
// when negative, no separators; zero gives empty text.
QString fnKingakuStr(Currency value);
// An integer in decimal; 0 gives empty text.
QString fnSuuchiStr(int32_t value);
// A date above 0 as "yyyymm"; otherwise empty text.
QString fnNengetuStr(TDateTime value);
// An area with two decimals, right-aligned to at least 6 characters with
// leading blanks ("%6.2f": 5.5 gives "  5.50"); half away from zero.
QString fnMensekiStr(Currency value);
// An account title: the first 20 code points, then blanks and control
// characters removed at both ends.
QString fnKamokuStr(const QString& value);
// A free-text line: the first `length` code points (40 for general business
// and real estate, 56 for agriculture), trimmed as a title.
QString fnGyouStr(const QString& value, int32_t length);
// The rate class of the collective bad-debt provision: 1 gives "2", any other
// value "1".
QString fnKuriireRituKbn(int32_t value);
// The chosen blue-return special deduction: 0 "3", 1 "2", 2 "1", else "0".
QString fnKoujoSentakuKbn(int32_t value);
// An era date given as texts YY (era sign and two-digit era year), MM and DD,
// as "yyyymmdd". The era is the one whose sign YY starts with; empty text when
// any part is empty, not a number (or above 65535), or no such date exists.
QString fnWarekiNengappiStr(const QString& YY, const QString& MM, const QString& DD);

// ---------------------------------------------------------------------------
// Errors of the data node

// Raised when the statements of the data set could not be loaded.
inline constexpr int32_t kSyotokuzeiLoadErrorCode = 513;
// Raised for an income kind outside 1..4 or without its statements reader
// (the wizard's "no reader" error, with its message).
inline constexpr int32_t kSyotokuzeiKindErrorCode = 512;
// The context of the data node's errors.
inline const QString SyotokuzeiDataNodeContext = QStringLiteral("SetDataNode(DATAﾉｰﾄﾞを作成)");
// Raised by the depreciation schedule for an asset without acquisition date;
// the context names the asset ("資産名:%s").
inline constexpr int32_t kGenkaSyokyakuDateErrorCode = 4;
inline const QString GenkaSyokyakuDateErrorMessage = QStringLiteral("取得年月が設定されていません。");

// ---------------------------------------------------------------------------
// One row of the depreciation schedule: 26 texts, in the order of their
// elements under SISAN.
struct TST14_G_ITEM2 {
    QString SISANMEI;
    QString SUURYO;
    QString SUURYOTANI;
    QString SYUTOKUNENGETU_GENGO;
    QString SYUTOKUNENGETU_NEN;
    QString SYUTOKUNENGETU_TUKI;
    QString SYUTOKUKINGAKU;
    QString SYOUKYAKUHOSYOUGAKU;
    QString KISYUTYOUBOKAKAKU;
    QString SYOUKYAKUKISOKINGAKU;
    QString SYOUKYAKUHOUHOU;
    QString SYOUKYAKUMEI;
    QString KEIKASOTI;
    QString TAIYOUNENSU;
    QString SYOUKYAKURITU;
    QString KAITEISYOUKYAKURITU;  // the revised rate
    QString KAITEISYUTOKUKAGAKU;
    QString SYOUKYAKUKIKAN;
    QString CHOUSEIMAESYOUKYAKUGAKU;
    QString FUTUUSYOUKYAKUHI;
    QString WARIMASISYOUKYAKUHI;
    QString JIGYOUSENYUWARIAI;
    QString HITUYOUKEIHISANNYUUGAKU;
    QString MISYOUKYAKUZANDAKA;
    QString TEKIYOU_JYOUDAN;
    QString TEKIYOU_GEDAN;
    bool operator==(const TST14_G_ITEM2&) const = default;
};

// The element names of a schedule row with their fields, in document order.
struct TST14_G_ITEM2Field {
    const char* name;
    QString TST14_G_ITEM2::* field;
};
extern const std::array<TST14_G_ITEM2Field, 26> ST14_G_ITEM2Fields;

// ---------------------------------------------------------------------------
// The builder

class TSyotokuZeiDataMake : public TZaimuDataLoad {
public:
    TSyotokuZeiDataMake();
    ~TSyotokuZeiDataMake() override;

    // Fills the value arrays of the income kind and writes DATA under the
    // document element. Returns prErrCode (1). An income kind outside 1..4, or
    // one whose reader the builder was not given, raises EDataExportError
    // (kSyotokuzeiKindErrorCode) before anything is written.
    int32_t fnSyotokuzeiZaimuXmlDataNodeSakusei(TXmlSaveDoc& _XmlSaveDoc, int32_t _SYOTOKUSYURUI, int32_t _TAXUH);

    // Writes the depreciation schedule of the reader of DataKUB2 as DATA under
    // the document element: one SISAN row (attribute "Count") per asset that
    // is not a lump-sum row, then the summary of the year's small-amount
    // assets when there are any. Returns prErrCode (1). An asset without
    // acquisition date raises EDataExportError (kGenkaSyokyakuDateErrorCode)
    // before anything is written.
    int32_t fnSyotokuzeiGenkaXmlDataNodeSakusei(TXmlSaveDoc& _XmlSaveDoc);
    // The number of schedule rows: the assets of the full list that are not
    // lump-sum rows (method 5), plus one when small-amount assets exist.
    int32_t fnGenkaSyokyakuCount() const;
    // Fills GenkaSyokyaku_VALUE from the two depreciation lists.
    void pcGenkaSyokyakuValueSet();

    // The statements readers (owned from here on); at most one is used.
    void SetIppanKessansyoIO(std::unique_ptr<TIppanKessansyoIO> reader);
    TIppanKessansyoIO* IppanKessansyoIO() const { return FIppanKessansyoIO.get(); }
    void SetFudosanKessansyoIO(std::unique_ptr<TFudosanKessansyoIO> reader);
    TFudosanKessansyoIO* FudosanKessansyoIO() const { return FFudosanKessansyoIO.get(); }
    void SetNougyouKessansyoIO(std::unique_ptr<TNougyouKessansyoIO> reader);
    TNougyouKessansyoIO* NougyouKessansyoIO() const { return FNougyouKessansyoIO.get(); }

    // Copiers of the general-business statements into the value arrays.
    void pcIppanSonekiCopy();
    void pcIppanTukibetuCopy();
    void pcIppanTaisyakuCopy();
    void pcIppanSeizoCopy();
    // Copiers of the real-estate and the agricultural statements.
    void pcFudosanSonekiCopy();
    void pcFudosanTaisyakuCopy();
    void pcNougyouSonekiCopy();
    void pcNougyouTaisyakuCopy();

    int32_t prErrCode = 0;
    int32_t SyotokuSYURUI = 0;
    int32_t TaxUH = 0;
    std::vector<Currency> SonekiKeisansyo_VALUE;
    std::vector<Currency> TukigetuUriageSiire_VALUE;
    std::vector<Currency> TaisyakuTaisyouHyou_VALUE;
    std::vector<Currency> SeizouGenka_VALUE;
    std::vector<TST14_G_ITEM2> GenkaSyokyaku_VALUE;
    int32_t DataKUB2 = 0;
    bool UtiwakeOutFlg = false;

protected:
    // The balance-sheet rule shared by every income kind: asset rows 1..23 to
    // positions 2(i-1) (opening) and 2(i-1)+1 (closing), asset row 24 closing
    // to 46, liability rows 1..21 to 47+2(i-1) and 48+2(i-1), liability row
    // 22 closing to 89, row 23 to 90 and 91, row 24 closing to 92.
    template <typename Rows>
    static void pcTaisyakuRuleCopy(const Rows& sisan, const Rows& fusai, std::vector<Currency>& values)
    {
        values.assign(93, Currency());
        for (int i = 1; i <= 23; ++i) {
            values.at(static_cast<size_t>(2 * (i - 1))) = sisan[i].Kingaku1;
            values.at(static_cast<size_t>(2 * (i - 1) + 1)) = sisan[i].Kingaku2;
        }
        values.at(46) = sisan[24].Kingaku2;
        for (int i = 1; i <= 21; ++i) {
            values.at(static_cast<size_t>(47 + 2 * (i - 1))) = fusai[i].Kingaku1;
            values.at(static_cast<size_t>(48 + 2 * (i - 1))) = fusai[i].Kingaku2;
        }
        values.at(89) = fusai[22].Kingaku2;
        values.at(90) = fusai[23].Kingaku1;
        values.at(91) = fusai[23].Kingaku2;
        values.at(92) = fusai[24].Kingaku2;
    }

    // Element writers on the document of the current build.
    IXMLNode NewGroup(IXMLNode parent, const QString& name);
    IXMLNode NewRow(IXMLNode parent, const QString& name, int32_t count);
    void NewLeaf(IXMLNode parent, const QString& name, const QString& text);
    // The amounts of a value array under their element names, in order.
    void NewAmounts(IXMLNode parent, const std::vector<QString>& names, const std::vector<Currency>& values);
    // The 93 balance-sheet amounts, in position order.
    void NewTaisyakuAmounts(IXMLNode parent);

    // Breakdown parts that the statements of several income kinds share.
    // The leaves of one employee of the wages breakdown.
    void NewKyuyoChinginLeaves(IXMLNode parent, const TKyuyoChinginRec& c);
    // The leaves of one family employee.
    void NewSenjyusyaLeaves(IXMLNode parent, const TSenjyusyaKyuyoRec& s);
    // SENJUUSYA with the family employees of rows 1..4 (general business, agriculture).
    void NewSenjyusyaGroup(IXMLNode kind, const TOneBased<TSenjyusyaKyuyoRec, 5>& rows);
    // RISIWARIBIKIRYOU with its two rows (general business, agriculture).
    void NewRisiWaribikiGroup(IXMLNode kind, const TOneBased<TRisiWaribikiRec, 2>& rows);
    // ZEIRISIHOUSYUU with its two rows (every income kind).
    void NewZeirisiGroup(IXMLNode kind, const TOneBased<TZeirisiHousyuuRec, 2>& rows);
    // AOIROKOUJO: the real-estate income that takes the deduction first and
    // the chosen deduction (general business, agriculture).
    void NewAoiroKoujoGroup(IXMLNode kind, const TTokubetuKoujyoRec& koujyo, int32_t sentaku);

    // The tree of income kinds 1 and 2.
    void pcIppanDataNode(IXMLNode data);
    void pcIppanUtiwakeNode(IXMLNode kind);
    // The tree of income kind 3.
    void pcFudosanDataNode(IXMLNode data);
    void pcFudosanUtiwakeNode(IXMLNode kind);
    // The tree of income kind 4.
    void pcNougyouDataNode(IXMLNode data);
    void pcNougyouUtiwakeNode(IXMLNode kind);

    TXmlSaveDoc* FXmlSaveDoc = nullptr;

private:
    const TKojinKessansyoRec& ippanRec() const;
    const TFudosanKessansyoRec& fudosanRec() const;
    const TNougyouKessansyoRec& nougyouRec() const;
    // The depreciation lists of the reader of DataKUB2; empty lists when
    // DataKUB2 names no kind or its reader is missing.
    const TGenkaSyokyakuRecArray& genkaSyokyakuList() const;
    const TGenkaSyokyakuRecArray& syogakuSisanList() const;

    std::unique_ptr<TIppanKessansyoIO> FIppanKessansyoIO;
    std::unique_ptr<TFudosanKessansyoIO> FFudosanKessansyoIO;
    std::unique_ptr<TNougyouKessansyoIO> FNougyouKessansyoIO;
};

// ---------------------------------------------------------------------------
// The export class

class TSyotokuzeiDataExport : public TComDataExport {
public:
    using TComDataExport::TComDataExport;

    // Writes DATA: loads the statements of the open data set (code type 1 or 3:
    // general business, 2 real estate, 4 agriculture) in the data set's
    // default transaction and builds the tree of SYOTOKUSYURUI. A failed load raises EDataExportError
    // (kSyotokuzeiLoadErrorCode); errors of the writer pass unchanged.
    void SetDataNode(TXmlSaveDoc& _XmlSaveDoc) override;
};

// Registers TSyotokuzeiDataExport as the export object the wizard creates.
void pcRegisterSyotokuzeiDataExport();
