#pragma once
// An individual's blue-return financial statements: the row records the three
// statement kinds share, the general-business statement record, the base of
// the statements IO classes and the general-business IO class.
//
// TKojinKessansyoIO (the base) owns the one statement object every read and
// write of an IO object runs through, loads the fiscal year's balances laid
// out on the statement lines, and builds the depreciation lists from the
// fixed-asset register. TIppanKessansyoIO reads the general-business statement
// (SelectRecord), totals it (GokeiKeisan) and writes it back (UpdateRecord).
//
// Failures: SelectRecord and UpdateRecord return 1 when done and throw
// EKessansyoIOError when not, whatever transaction the caller holds, so that
// a caller never goes on with a half-read statement. When the IO object
// started the transaction itself it also shows the failure (database errors
// through pcErrFbAccess, others through pcMessageDlgDetail) and ends its own
// transaction; inside a caller's transaction a database error is only logged
// and the caller's transaction is left to the caller. The exception tells
// whether the operator has already seen a message (Reported()).
//
// Arrays of the records are indexed from 1 (OffsetArray): an index outside an
// array throws, and a statement line whose number lies outside the detail
// lines of its group is refused, so no amount lands on a total line or on
// another group's line.

#include "statements/z5ComGenkaSyokyaku.h"

#include "common/uAccRecord.h"
#include "platform/core/Currency.h"
#include "platform/core/OffsetArray.h"
#include "platform/core/TDateTime.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class TIBSQL;
class TIBTransaction;

template <typename T, int N>
using TOneBased = platform::OffsetArray<T, 1, N>;

// ---------------------------------------------------------------------------
// Row records

// One line of a profit-and-loss statement.
struct TSonekiKeisansyoRec {
    int32_t Rec = 0;  // EXTERKS.REC of the line, 0 when none
    QString Kamoku;
    Currency Kingaku;
    bool operator==(const TSonekiKeisansyoRec&) const = default;
};

// One line of the manufacturing-cost statement.
struct TSeizoGenkaRec {
    int32_t Rec = 0;
    QString Kamoku;
    Currency Kingaku;
    bool operator==(const TSeizoGenkaRec&) const = default;
};

// One line of a balance sheet: amounts at the start and at the end of the year.
struct TTaisyakuTaisyouhyoRec {
    int32_t Rec = 0;
    QString Kamoku;
    Currency Kingaku1;
    Currency Kingaku2;
    bool operator==(const TTaisyakuTaisyouhyoRec&) const = default;
};

// One row of the monthly sales and purchases.
struct TTukibetuKingakuRec {
    Currency Uriage;
    Currency Siire;
    bool operator==(const TTukibetuKingakuRec&) const = default;
};

// One employee row of the wage breakdown.
struct TKyuyoChinginRec {
    QString Simei;
    int32_t Age = 0;
    int32_t JyujiTuki = 0;  // months worked
    Currency Kyuyo;
    Currency Syoyo;
    Currency Gokei;
    Currency Gensen;
    bool operator==(const TKyuyoChinginRec&) const = default;
};

// One row of the family-employee salary breakdown.
struct TSenjyusyaKyuyoRec {
    QString Simei;
    QString Zokugara;
    int32_t Age = 0;
    int32_t JyujiTuki = 0;
    Currency Kyuyo;
    Currency Syoyo;
    Currency Gokei;
    Currency Gensen;
    bool operator==(const TSenjyusyaKyuyoRec&) const = default;
};

// One payee of interest and discount charges.
struct TRisiWaribikiRec {
    QString Jyusyo1;
    QString Jyusyo2;
    Currency Kariiregaku;       // borrowing at the end of the year
    Currency RisiWaribikigaku;  // interest of the year
    Currency KeihiSannyugaku;   // part taken into expenses
    bool operator==(const TRisiWaribikiRec&) const = default;
};

// One payee of land and house rent.
struct TJidaiYachinRec {
    QString Jyusyo1;
    QString Jyusyo2;
    QString Bukken1;
    QString Bukken2;
    Currency Kenrikin;
    Currency Kousinryo;
    Currency Taisyakuryo;
    Currency KeihiSannyugaku;
    bool operator==(const TJidaiYachinRec&) const = default;
};

// One payee of professional fees.
struct TZeirisiHousyuuRec {
    QString Jyusyo1;
    QString Jyusyo2;
    Currency Housyugaku;
    Currency KeihiSannyugaku;
    Currency Gensen;
    bool operator==(const TZeirisiHousyuuRec&) const = default;
};

// One customer or supplier of the sales and purchases breakdown.
struct TUriageSiireKingakuMeisaiRec {
    QString Torihikisakimei;
    QString Syozaichi;
    QString TorokuBango;
    Currency Kingaku;
    bool operator==(const TUriageSiireKingakuMeisaiRec&) const = default;
};

// The amounts of the blue-return special deduction.
struct TTokubetuKoujyoRec {
    Currency Koujyo6;   // real-estate income that takes the deduction first
    Currency Koujyo7;   // income before the deduction
    Currency Koujyo8;   // part of the 550,000 / 650,000 limit taken by Koujyo6
    Currency Koujyo9;   // deduction under that limit
    Currency Koujyo10;  // part of the 100,000 limit taken by Koujyo6
    Currency Koujyo11;  // deduction under that limit
    bool operator==(const TTokubetuKoujyoRec&) const = default;
};

// One row of a depreciation schedule.
struct TGenkaSyokyakuRec {
    int32_t Seido = 0;  // 0 before 2007-04-01, 1 from 2007-04-01, 2 from 2012-04-01
    QString Meisyo;
    double Suryo = 0;
    TDateTime SyutokuHizuke;
    Currency Syutokugaku;
    Currency SyokyakuHosyougaku;
    Currency KisoKingaku;
    int32_t SyokyakuHouhou = 0;  // method 1..6; 5 small amount
    int32_t Nensu = 0;
    double SyokyakuRitu = 0;
    int32_t SyokyakuKikan = 0;  // months depreciated in the year
    Currency FutuSyokyakuhi;
    Currency WarimasiSyokyakuhi;
    Currency SyokyakuhiGokei;
    double SenyuWariai = 0;  // business share, percent
    Currency KeihiSannyugaku;
    Currency Kimatumisyokyakugaku;
    QString Tekiyo;
    Currency Kisyumisyokyakugaku;
    Currency KaiteiSyutokukagaku;
    Currency KaiteiSyokyakuRitu;
    int32_t SyogakuTotalRow = 0;  // 1 = the row summing the year's small-amount assets
    int32_t Teiritu250 = 0;
    int32_t Teiritu200 = 0;
    Currency SyutokukagakuChosei;
    bool operator==(const TGenkaSyokyakuRec&) const = default;
};

using TGenkaSyokyakuRecArray = std::vector<TGenkaSyokyakuRec>;

// The 28 head fields every statement record begins with.
struct TKessansyoHeadRec {
    int32_t Tegaki = 0;  // 1 = entered by hand in the accounting application
    TDateTime Kishu;
    TDateTime Kimatu;
    int32_t SakuseiHizukeOut = 0;  // 1 = SakuseiHizuke is the stored date
    TDateTime SakuseiHizuke;
    TDateTime Nendo;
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
    QString Zeirisi_ADD1;
    QString Zeirisi_ADD2;
    QString Zeirisi_SIMEI1;
    QString Zeirisi_SIMEI2;
    QString Zeirisi_TEL;
    QString NouzeisyaNo;
    bool operator==(const TKessansyoHeadRec&) const = default;
};

// The general-business statement.
struct TKojinKessansyoRec : TKessansyoHeadRec {
    TOneBased<TSonekiKeisansyoRec, 45> PL;
    TOneBased<TTukibetuKingakuRec, 15> Tukibetu;
    TTukibetuKingakuRec Tukibetu_UtiK8;
    int32_t Tukibetu_UtiK8_Kisai = 0;
    TOneBased<Currency, 5> Hikiate;
    int32_t HikiatekuriireGendoGyosyu = 0;  // 0 the 5.5 % rate, 1 the 3.3 % rate
    int32_t HikiatekuriireGendoHasuu = 0;   // rounding mode of the collective limit
    TOneBased<TKyuyoChinginRec, 6> Chingin;
    TOneBased<TSenjyusyaKyuyoRec, 5> Senjyusya;
    TOneBased<TTokubetuKoujyoRec, 1> TokubetuKoujyo;
    int32_t TokubetuKoujyoGakuSentaku = 0;  // 0 550,000; 1 100,000; 2 650,000
    TOneBased<TGenkaSyokyakuRec, 8> Syokyaku;
    int32_t SyokyakuBessi = 0;
    int32_t SyogakuSisanUtiwake = 0;
    TOneBased<TRisiWaribikiRec, 2> Risi;
    TOneBased<TJidaiYachinRec, 2> Jidai;
    TOneBased<TZeirisiHousyuuRec, 2> Zeirisi;
    TOneBased<QString, 12> TokusyuJiko;
    TOneBased<TUriageSiireKingakuMeisaiRec, 6> UriageKingaku;
    TOneBased<TUriageSiireKingakuMeisaiRec, 6> SiireKingaku;
    TOneBased<TTaisyakuTaisyouhyoRec, 25> BS_Sisan;
    TOneBased<TTaisyakuTaisyouhyoRec, 25> BS_Fusai;
    TOneBased<TSeizoGenkaRec, 26> Seizo;
    bool operator==(const TKojinKessansyoRec&) const = default;
};
using PKojinKessansyoRec = TKojinKessansyoRec*;

// ---------------------------------------------------------------------------
// Errors

// A statement could not be read or written. Message() is the operator's
// message, Detail() the cause; Reported() is true when the operator has
// already been shown the failure (by the IO object or the balance engine).
class EKessansyoIOError : public std::runtime_error {
public:
    EKessansyoIOError(const QString& message, const QString& detail, bool reported)
        : std::runtime_error((message + QStringLiteral(" ") + detail).toStdString()), m_message(message),
          m_detail(detail), m_reported(reported)
    {
    }
    const QString& Message() const { return m_message; }
    const QString& Detail() const { return m_detail; }
    bool Reported() const { return m_reported; }

private:
    QString m_message;
    QString m_detail;
    bool m_reported;
};

// A statement line whose number lies outside the detail lines of its group
// (OutOfRange), or a line that a second balance row would fill again (Taken).
class EKessansyoLineError : public std::out_of_range {
public:
    enum class Kind { OutOfRange, Taken };
    EKessansyoLineError(const QString& group, int32_t line, Kind kind = Kind::OutOfRange);
    const QString& Group() const { return m_group; }
    int32_t Line() const { return m_line; }
    Kind LineKind() const { return m_kind; }
    const QString& Message() const { return m_message; }

private:
    QString m_group;
    int32_t m_line;
    Kind m_kind;
    QString m_message;
};

// The statement lines the balance rows of one load have filled. A line holds
// one balance row: a second row on it (two layout lines that meet after the
// group move of the statements layout, or two rows of a one-line group)
// throws EKessansyoLineError (Taken) instead of replacing the first amount.
class TKessansyoLineSlots {
public:
    void Claim(const void* line, const QString& group, int32_t lineNo);

private:
    std::vector<const void*> m_filled;
};

// A figure a load read but did not use as stored: a stored total row whose
// figures differ from the total computed from its detail rows.
struct TKessansyoWarning {
    QString Message;  // what the operator reads
    QString Detail;   // the stored and the computed figures, for the log
};

// A total row found stored in the statement tables. Its amounts are computed
// again from the detail rows like any total; `Computed` gives the same
// figures of the record once the totals have run.
struct TKessansyoStoredTotal {
    QString Row;                   // names the row for the operator
    std::vector<Currency> Stored;  // the stored figures
    std::function<std::vector<Currency>()> Computed;
};

// Where the statements loaders report their warnings. The default writes the
// detail to the log and shows the message as a warning box (OK only).
using TKessansyoWarningSink = std::function<void(const TKessansyoWarning&)>;
// Installs a sink; an empty one restores the default. Returns the sink that
// was installed before (empty when it was the default).
TKessansyoWarningSink fnSetKessansyoWarningSink(TKessansyoWarningSink sink);
void pcKessansyoWarn(const TKessansyoWarning& warning);

// The messages of the general-business reader and writer.
inline const QString KessansyoSelectErrorMessage = QStringLiteral("青色申告決算書レコードの取得に失敗しました。");
inline const QString KessansyoUpdateErrorMessage = QStringLiteral("青色申告決算書レコードの更新に失敗しました。");
// The Tekiyo of the row summing the small-amount assets of the year.
inline const QString SyogakuTotalRowTekiyo = QStringLiteral("措法28の2");
// Row 1 of a schedule given on a separate sheet.
inline const QString SyokyakuBessiMeisyo = QStringLiteral("別紙参照");

// ---------------------------------------------------------------------------
// Shared helpers

// Signs a balance amount by the side code of its row: mode 0 keeps it for
// side codes 1 and 3 and negates it for 2 and 4, mode 1 the opposite; other
// side codes keep it.
Currency fnTaisyakuKingaku(int32_t mode, int32_t dac, Currency amount);

// The movement of month m (1..12) of a balance row: the periods of the month,
// the quarterly settlement slot added to months 3, 6, 9 and 12.
Currency fnTukiKingaku(const TBALANCE& row, int32_t month);

// How a warning names a total line of the statements (group and line).
QString fnKessansyoTotalLineName(const QString& group, int32_t line);

// The record index of line `line` of a group whose detail lines are 1..`count`
// and sit at `offset` + line; EKessansyoLineError outside that range.
int32_t fnKessansyoLineIndex(const QString& group, int32_t line, int32_t count, int32_t offset);

// The column of the definition row that holds the taxpayer's trade: the
// general and agricultural statements keep AO_GYOUSHU, the real-estate
// statement AO_SHOKUGYO1.
enum class TGyousyuColumn { Gyousyu, Syokugyo1 };

// ---------------------------------------------------------------------------
// The statements IO base

class TKojinKessansyoIO {
public:
    // Binds the statement object to the open data set and its default
    // transaction (AccDbLink) and takes the settings from SystemDef and AccInf.
    TKojinKessansyoIO();
    virtual ~TKojinKessansyoIO();
    TKojinKessansyoIO(const TKojinKessansyoIO&) = delete;
    TKojinKessansyoIO& operator=(const TKojinKessansyoIO&) = delete;

    // Every later read and write runs in this transaction.
    void SetTransaction(TIBTransaction* transaction);
    TIBTransaction* Transaction() const;

    bool TransStart() const { return FTransStart; }
    void SetTransStart(bool value) { FTransStart = value; }
    int32_t Kikan() const { return FKikan; }
    void SetKikan(int32_t value) { FKikan = value; }
    int32_t ZeiKbn() const { return FZeiKbn; }
    void SetZeiKbn(int32_t value) { FZeiKbn = value; }
    int32_t JigyoKbn() const { return FJigyoKbn; }

    const TGenkaSyokyakuRecArray& GenkaSyokyakuRec() const { return FGenkaSyokyakuRecA; }
    const TGenkaSyokyakuRecArray& SyogakuSisanRec() const { return FSyogakuSisanRecA; }
    const std::vector<TBALANCE>& BalanceRec() const { return FBalanceRec; }
    const std::vector<TQSORT>& BalanceSortRec() const { return FBalanceSortRec; }
    int32_t RecMax() const { return FRecMax; }

    // Loads the year's balances laid out on the statement lines: the trial
    // balance of the statements layout, then the balances over period numbers
    // 1 to 16. Only statement lines stay in the sort index; the summary rows
    // of the chart are marked unused. The balance engine's exceptions
    // (ESisanhyoReadError after its own report) pass to the caller.
    int32_t SelectBalance();

    // The debit/credit balance test over the loaded balances (period numbers
    // 1 to 16, no department). True when they balance; otherwise false with
    // the explanation lines joined by CR LF in `AOutMessage`.
    bool IsBalanceTest(QString& AOutMessage) const;

    // The warnings of the last load, in the order they were found; each was
    // also given to the warning sink once the load had succeeded.
    const std::vector<TKessansyoWarning>& Warnings() const { return FWarnings; }

protected:
    // Fills the head fields from AccInf; the tax accountant's fields empty,
    // the statement date the time of loading.
    static void InitHeadFields(TKessansyoHeadRec& head);

    // Visits the balance rows in the order of the sort index, skipping
    // unused entries.
    template <typename F>
    void ForEachBalanceLine(F&& visit) const
    {
        for (const TQSORT& s : FBalanceSortRec) {
            if (s.Key == QSortEmptyKey)
                continue;
            visit(FBalanceRec.at(static_cast<size_t>(s.Rec)));
        }
    }

    // The load every kind runs: no stored totals and no warnings, the
    // balances, then `select` (the kind's tables and totals) and the check of
    // the stored totals in the IO object's transaction, then the warnings.
    // 1 when read; EKessansyoIOError otherwise.
    int32_t LoadStatement(const QString& tag, const std::function<void()>& select);
    // The write every kind runs: `write` and the print period of `head` in
    // the IO object's transaction, so a failure leaves neither half written;
    // then AccInf takes the taxpayer's fields and the print period. 1 when
    // written; EKessansyoIOError otherwise.
    int32_t StoreStatement(const QString& tag, const TKessansyoHeadRec& head, TGyousyuColumn column,
                           const std::function<void()>& write);

    // Runs `body` in the IO object's transaction, started when not active and
    // committed when the body succeeds. A failure is reported and the own
    // transaction rolled back as the class comment says, then
    // EKessansyoIOError is thrown. `tag` names the operation in the error log.
    template <typename F>
    void RunInTransaction(const QString& tag, const QString& message, F&& body)
    {
        runGuarded(tag, message, std::function<void()>(std::forward<F>(body)));
    }

    // Takes balance rows computed elsewhere in place of SelectBalance.
    void SetBalanceRows(std::vector<TBALANCE> rows, std::vector<TQSORT> sort);

    // Starts a load: no stored totals, no warnings.
    void ClearLoadNotes();
    // Notes a stored total row; one without any figure is passed over.
    void AddStoredTotal(TKessansyoStoredTotal total);
    // After the totals: a warning naming each stored row whose figures differ
    // from the computed ones.
    void CheckStoredTotals();
    // Gives the warnings of the load to the sink.
    void ReportWarnings() const;

    std::unique_ptr<TIBSQL> FIBSQL1;
    bool FTransStart = false;
    int32_t FJigyoKbn = 0;
    int32_t FKikan = 0;
    int32_t FZeiKbn = 0;
    int32_t FRecMax = 0;
    std::vector<TQSORT> FBalanceSortRec;
    std::vector<TBALANCE> FBalanceRec;
    TGenkaSyokyakuRecArray FGenkaSyokyakuRecA;
    TGenkaSyokyakuRecArray FSyogakuSisanRecA;
    std::vector<TKessansyoStoredTotal> FStoredTotals;
    std::vector<TKessansyoWarning> FWarnings;

private:
    void runGuarded(const QString& tag, const QString& message, const std::function<void()>& body);
};

// ---------------------------------------------------------------------------
// The IO class of one statement kind: its record and the accessors every
// kind offers alike. The kind's reader, totals and writer stand beside it.

template <typename Rec>
class TKessansyoKindIO : public TKojinKessansyoIO {
public:
    // Clears the record and fills its head fields from AccInf.
    void InitRecord(Rec* ARec)
    {
        *ARec = Rec{};
        InitHeadFields(*ARec);
    }

    const Rec& KessansyoRec() const { return FKessansyoRec; }
    Rec& KessansyoRec() { return FKessansyoRec; }
    void SetKessansyoRec(const Rec& rec) { FKessansyoRec = rec; }

    int32_t Tegaki() const { return FKessansyoRec.Tegaki; }
    void SetTegaki(int32_t v) { FKessansyoRec.Tegaki = v; }
    int32_t TeisyutubiOut() const { return FKessansyoRec.SakuseiHizukeOut; }
    void SetTeisyutubiOut(int32_t v) { FKessansyoRec.SakuseiHizukeOut = v; }
    TDateTime Teisyutubi() const { return FKessansyoRec.SakuseiHizuke; }
    void SetTeisyutubi(TDateTime v) { FKessansyoRec.SakuseiHizuke = v; }
    TDateTime Kishu() const { return FKessansyoRec.Kishu; }
    void SetKishu(TDateTime v) { FKessansyoRec.Kishu = v; }
    TDateTime Kimatu() const { return FKessansyoRec.Kimatu; }
    void SetKimatu(TDateTime v) { FKessansyoRec.Kimatu = v; }
    int32_t AO_TokuKoujyoKbn() const { return FKessansyoRec.TokubetuKoujyoGakuSentaku; }
    void SetAO_TokuKoujyoKbn(int32_t v) { FKessansyoRec.TokubetuKoujyoGakuSentaku = v; }

protected:
    TKessansyoKindIO() { InitRecord(&FKessansyoRec); }

    Rec FKessansyoRec;
};

// ---------------------------------------------------------------------------
// General business

class TIppanKessansyoIO : public TKessansyoKindIO<TKojinKessansyoRec> {
public:
    TIppanKessansyoIO();

    // Clears the record, loads the balances, reads the statement tables, the
    // depreciation schedule and the totals. 1 when read; EKessansyoIOError
    // otherwise (the record then holds what was read before the failure).
    int32_t SelectRecord(int32_t AKaikeiRendo);
    // Writes the record back; 1 when written, EKessansyoIOError otherwise.
    // After a successful write the taxpayer's fields of AccInf are updated.
    int32_t UpdateRecord();
    // Recomputes every total line of the record from its detail lines.
    void GokeiKeisan();

    int32_t GyosyuKbn() const { return FKessansyoRec.HikiatekuriireGendoGyosyu; }
    void SetGyosyuKbn(int32_t v) { FKessansyoRec.HikiatekuriireGendoGyosyu = v; }
    int32_t HasuuKbn() const { return FKessansyoRec.HikiatekuriireGendoHasuu; }
    void SetHasuuKbn(int32_t v) { FKessansyoRec.HikiatekuriireGendoHasuu = v; }
    int32_t K8_Kisai() const { return FKessansyoRec.Tukibetu_UtiK8_Kisai; }
    void SetK8_Kisai(int32_t v) { FKessansyoRec.Tukibetu_UtiK8_Kisai = v; }

    // Lays the loaded balance rows onto the statement lines of the record.
    void SetBalanceLines();

protected:
    void SelectIppan(int32_t AKaikeiRendo);
    void UpdateIppan(int32_t ATegaki);
    // The depreciation lists and rows 1 to 7 of Syokyaku (or the note that
    // the schedule is on a separate sheet).
    void SelectGenkaSyokyaku();

private:
    // One stored employee row numbered 5 or more, as the load read it.
    struct TChinginSonotaRec {
        int32_t Rec = 0;
        int32_t Number = 0;
        QString Zokugara;
        TKyuyoChinginRec Row;
    };

    void selectHead();
    void selectKyuyo();
    void selectPayees();
    void selectNotesAndBreakdowns();
    void selectReducedRate();
    void selectLines(int32_t AKaikeiRendo);
    void updateKyuyo();

    // Row 5 of the form folds every employee numbered 5 or more into one
    // row. The rows it folded and row 5 as the load built it are kept, so
    // that a write-back of an unedited row 5 stores those employees again
    // one by one instead of the folded row.
    std::vector<TChinginSonotaRec> FChinginSonota;
    TKyuyoChinginRec FChinginSonotaRow5;
};
