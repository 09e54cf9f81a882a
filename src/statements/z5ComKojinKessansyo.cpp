// The statements IO base, the shared helpers and the general-business IO class.

#include "statements/z5ComKojinKessansyo.h"

#include "common/uAccGassanMark.h"
#include "statements/z5ComKojinKessansyoCommon.h"

#include "balance/core/uAccBalance.h"
#include "balance/uAccSisanhyou.h"
#include "common/uAccDbError.h"
#include "common/uAccDbLink.h"
#include "common/uAccFunction.h"
#include "common/uAccMessage.h"
#include "common/uAccQuery.h"

#include "platform/core/CrashPoint.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBError.h"
#include "platform/db/IBSQL.h"

#include <QDebug>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <optional>

using namespace KessansyoSql;

namespace {

// Loads, totals and writes back an individual's business statement, with the shared helpers and
// the guarded transaction handling it relies on. A load fetches the balances first, then reads the
// stored texts, places each balance row on its form line, lets hand-entered amounts replace the
// book figures and computes the totals. Stored totals are noted during the reads and compared
// after the computation; differences become warnings, shown once the transaction body is done. A
// store writes the record inside the guarded transaction and updates the in-memory settings
// afterwards. The reads and writes share the statement FIBSQL1, so their steps run strictly one
// after another.
const QString SelectTag = QStringLiteral("TKojinKessansyoIO.SelectIppan");
const QString UpdateTag = QStringLiteral("TKojinKessansyoIO.UpdateIppan");

} // namespace

// ---------------------------------------------------------------------------
// Shared helpers

EKessansyoLineError::EKessansyoLineError(const QString& group, int32_t line, Kind kind)
    : std::out_of_range((kind == Kind::Taken ? QStringLiteral("statement line %1 of group %2 filled by two balance rows")
                                             : QStringLiteral("statement line %1 of group %2 outside its detail lines"))
                            .arg(line)
                            .arg(group)
                            .toStdString()),
      m_group(group), m_line(line), m_kind(kind),
      m_message((kind == Kind::Taken ? QStringLiteral("決算書の同じ行に複数の科目の残高が集計されています。[区分:%1 行:%2]")
                                     : QStringLiteral("決算書の行番号が範囲外です。[区分:%1 行:%2]"))
                    .arg(group)
                    .arg(line))
{
}

// Lines are told apart by the address of their record, so the record must stay where it is while
// one set of slots is in use. Groups whose line number is ignored are caught too: two balance rows
// of group 5100 both aim at PL[2], and the second one throws.
void TKessansyoLineSlots::Claim(const void* line, const QString& group, int32_t lineNo)
{
    // The check comes before the line is recorded, and callers claim before they assign, so a
    // second row fails before it can overwrite the first one's figures.
    if (std::find(m_filled.begin(), m_filled.end(), line) != m_filled.end())
        throw EKessansyoLineError(group, lineNo, EKessansyoLineError::Kind::Taken);
    m_filled.push_back(line);
}

// Mode 0 negates for dac 2 and 4, mode 1 for dac 1 and 3, and another mode returns the amount
// untouched. With dac 2, 500 becomes -500 in mode 0 and stays 500 in mode 1. SetBalanceLines uses
// mode 1 for groups 5300, 5530 and 5820, whose lines GokeiKeisan subtracts.
Currency fnTaisyakuKingaku(int32_t mode, int32_t dac, Currency amount)
{
    const bool keepSide = dac == 1 || dac == 3;
    const bool negSide = dac == 2 || dac == 4;
    if (mode == 0)
        return negSide ? -amount : amount;
    if (mode == 1)
        return keepSide ? -amount : amount;
    return amount;
}

Currency fnTukiKingaku(const TBALANCE& row, int32_t month)
{
    // The period arithmetic below would turn a wrong month into a wrong or missing slot, so it is
    // refused here.
    if (month < 1 || month > 12)
        throw std::out_of_range("month outside 1..12");
    // Month m's period number: three months and one settlement slot per quarter.
    const int32_t period = month + (month - 1) / 3;
    // Month 4 gives 4 + 3 / 3 = slot 5 and month 12 gives 12 + 11 / 3 = slot 15, the division
    // dropping the remainder.
    Currency v = row.EZANDAKA[period];
    // The quarter's last month takes in the settlement slot behind it: month 3 is slots 3 and 4,
    // month 12 slots 15 and 16. The twelve months together thus cover slots 1 to 16 once each.
    if (month % 3 == 0)
        v += row.EZANDAKA[period + 1];
    return v;
}

// This text becomes the Row of a stored total and so appears in the mismatch warning of
// CheckStoredTotals.
QString fnKessansyoTotalLineName(const QString& group, int32_t line)
{
    return QStringLiteral("決算書の合計行（区分%1 %2行）").arg(group).arg(line);
}

int32_t fnKessansyoLineIndex(const QString& group, int32_t line, int32_t count, int32_t offset)
{
    if (line < 1 || line > count)
        throw EKessansyoLineError(group, line);
    return line + offset;
}

// ---------------------------------------------------------------------------
// Warnings

namespace {

// A function-local static is built on first use, so a sink can be set during static initialisation
// of another unit without depending on initialisation order.
TKessansyoWarningSink& warningSink()
{
    static TKessansyoWarningSink sink;
    return sink;
}

// A balance-sheet total carries two figures, opening and closing, and they are shown as one text
// such as "100 / 250".
QString figuresText(const std::vector<Currency>& figures)
{
    QStringList parts;
    for (const Currency& c : figures)
        parts << c.toString();
    return parts.join(QStringLiteral(" / "));
}

} // namespace

// Returns the sink that was set before, so a caller can put it back when done. Passing an empty
// sink brings back the log and dialog of pcKessansyoWarn.
TKessansyoWarningSink fnSetKessansyoWarningSink(TKessansyoWarningSink sink)
{
    // A moved-from std::function has an unspecified content, so the slot is assigned again at
    // once.
    TKessansyoWarningSink before = std::move(warningSink());
    warningSink() = std::move(sink);
    return before;
}

void pcKessansyoWarn(const TKessansyoWarning& warning)
{
    // A sink replaces both the log entry and the dialog, which lets a run without a user collect
    // the warnings.
    if (const TKessansyoWarningSink& sink = warningSink()) {
        sink(warning);
        return;
    }
    // Detail goes to the log alone; the dialog shows just the message.
    qWarning().noquote() << fnMessageTextToLines(warning.Message) << warning.Detail;
    fnMessageDlg(warning.Message, mtWarning, mbOK);
}

// ---------------------------------------------------------------------------
// TKojinKessansyoIO

void TKojinKessansyoIO::ClearLoadNotes()
{
    // Pending totals hold callbacks that read rows of the record, and warnings describe one
    // particular load, so neither may carry over into the next.
    FStoredTotals.clear();
    FWarnings.clear();
}

void TKojinKessansyoIO::AddStoredTotal(TKessansyoStoredTotal total)
{
    // Zero figures count as nothing stored: UpdateIppan zeroes the hand-entered amounts when the
    // statement is not hand-written, and such rows must not be reported as differing. An empty
    // list passes this test as well and is dropped.
    if (std::all_of(total.Stored.begin(), total.Stored.end(), [](const Currency& c) { return c.isZero(); }))
        return;
    FStoredTotals.push_back(std::move(total));
}

// Has to run after the totals are computed, because Computed() reads the record at the time of
// this call. A difference yields a warning and nothing else; the computed total stays in the
// record.
void TKojinKessansyoIO::CheckStoredTotals()
{
    for (const TKessansyoStoredTotal& t : FStoredTotals) {
        const std::vector<Currency> computed = t.Computed();
        // The vectors are compared figure by figure, so a balance-sheet total differs as soon as
        // either its opening or its closing amount does.
        if (computed == t.Stored)
            continue;
        FWarnings.push_back(
            {QStringLiteral("%1に保存されている金額が、明細から計算した合計と異なります。\r計算した合計を使用します。")
                 .arg(t.Row),
             QStringLiteral("%1: 保存されている金額 %2、計算した合計 %3")
                 .arg(t.Row, figuresText(t.Stored), figuresText(computed))});
    }
    // The callbacks refer to rows of the record, so they are dropped as soon as they have been
    // used.
    FStoredTotals.clear();
}

void TKojinKessansyoIO::ReportWarnings() const
{
    for (const TKessansyoWarning& w : FWarnings)
        pcKessansyoWarn(w);
}

// The statement starts on the shared link's default transaction; SetTransaction moves it to
// another one. FZeiKbn starts as the books' tax setting and then decides the basis for both the
// balances and the reduced-rate sums.
TKojinKessansyoIO::TKojinKessansyoIO()
    : FIBSQL1(std::make_unique<TIBSQL>(AccDbLink().IBDatabaseDAT, AccDbLink().IBTransactionDAT)),
      FJigyoKbn(SystemDef.ACCCLAS), FZeiKbn(AccInf.TAXDEFUH)
{
}

// Defaulted here, where IBSQL.h is included, since destroying a unique_ptr to TIBSQL needs the
// complete type.
TKojinKessansyoIO::~TKojinKessansyoIO() = default;

void TKojinKessansyoIO::SetTransaction(TIBTransaction* transaction)
{
    // An open cursor belongs to the transaction it was opened in, so it is closed before the
    // statement changes over.
    FIBSQL1->Close();
    FIBSQL1->SetTransaction(transaction);
}

TIBTransaction* TKojinKessansyoIO::Transaction() const { return FIBSQL1->Transaction(); }

// Fills FBalanceRec and the sort entries that refer to it by index. Rows are addressed by their
// position in the chart, so none may be removed or moved afterwards; unwanted ones are blanked
// through their sort key.
int32_t TKojinKessansyoIO::SelectBalance()
{
    FRecMax = fnBalanceRecMax();
    FBalanceRec.assign(static_cast<size_t>(FRecMax), TBALANCE{});
    FBalanceSortRec.assign(static_cast<size_t>(FRecMax), TQSORT{});
    // Each sort entry starts out naming the balance row of the same index.
    for (int32_t i = 0; i < FRecMax; ++i)
        FBalanceSortRec[static_cast<size_t>(i)].Clear(i);
    // The trial balance an individual's statements ask for (statements kind
    // 1, balance type 10, on the statements layout, no allocation, without
    // the earlier year's tax adjustment), then the balances over the whole
    // year with every settlement slot. The branch and department codes are
    // not read on this layout.
    pcSisanhyo_Read(FBalanceRec, FBalanceSortRec, QStringLiteral("dummy"), QStringLiteral("dummy"), FZeiKbn,
                    10, 4, 1, 0, 0);
    // Works on the rows just read, so it must follow pcSisanhyo_Read. The range 1 to 16 matches
    // the slots fnTukiKingaku picks the months from.
    pcBalanceSheet_Calcu(FBalanceRec, 0, -1, 1, 16);
    // The summary rows of the chart are no statement lines.
    const int32_t first = fnFirstAccountRow();
    for (TQSORT& s : FBalanceSortRec)
        if (s.Rec < first)
            s.Key = QSortEmptyKey;
    return 0;
}

// Tests the rows held in FBalanceRec, so SelectBalance or SetBalanceRows has to come first.
// AOutMessage is cleared at the start and receives the test's messages, one per line.
bool TKojinKessansyoIO::IsBalanceTest(QString& AOutMessage) const
{
    AOutMessage.clear();
    TStringArry msgs;
    const bool balanced = fnTaisyakuBalanceTest(1, 16, QString(), FBalanceRec, msgs);
    for (size_t i = 0; i < msgs.size(); ++i) {
        if (i > 0)
            AOutMessage += QStringLiteral("\r\n");
        AOutMessage += msgs[i];
    }
    return balanced;
}

// Takes rows from the caller in place of SelectBalance. The sort entries are checked before a
// member is changed, so a bad index throws and leaves the earlier balances in force; entries with
// the empty key are exempt from the check.
void TKojinKessansyoIO::SetBalanceRows(std::vector<TBALANCE> rows, std::vector<TQSORT> sort)
{
    for (const TQSORT& s : sort)
        if (s.Key != QSortEmptyKey && (s.Rec < 0 || static_cast<size_t>(s.Rec) >= rows.size()))
            throw std::out_of_range("sort entry names no balance row");
    // The count is taken before the move, after which rows no longer has a dependable size.
    FRecMax = static_cast<int32_t>(rows.size());
    FBalanceRec = std::move(rows);
    FBalanceSortRec = std::move(sort);
}

// Resets the whole head first, so a field not listed below returns to its default instead of
// keeping a value from an earlier statement.
void TKojinKessansyoIO::InitHeadFields(TKessansyoHeadRec& head)
{
    head = TKessansyoHeadRec{};
    head.Tegaki = 0;
    head.Kishu = AccInf.KISHU;
    head.Kimatu = AccInf.KIMATU;
    head.SakuseiHizukeOut = 0;
    head.SakuseiHizuke = TDateTime::now();
    // The statement year is carried as the fiscal end date, the same value as Kimatu.
    head.Nendo = AccInf.KIMATU;
    head.SKANA = AccInf.SKANA;
    head.SHOUGOU = AccInf.SHOUGOU;
    head.POST = AccInf.POST;
    head.ADD1 = AccInf.ADD1;
    head.ADD2 = AccInf.ADD2;
    head.TEL = AccInf.TEL;
    head.AO_ADD1 = AccInf.AO_ADD1;
    head.AO_ADD2 = AccInf.AO_ADD2;
    head.AO_KANA = AccInf.AO_KANA;
    head.AO_SIMEI = AccInf.AO_SIMEI;
    head.AO_GYOUSHU = AccInf.AO_GYOUSHU;
    head.AO_YAGO = AccInf.AO_YAGO;
    head.AO_KANYU = AccInf.AO_KANYU;
    head.AO_TEL = AccInf.AO_TEL;
    head.AO_SHOKUGYO1 = AccInf.AO_SHOKUGYO1;
    head.AO_SHOKUGYO2 = AccInf.AO_SHOKUGYO2;
    head.NouzeisyaNo = AccInf.SCODE2;
}

// Runs the body in the caller's transaction if one is active, otherwise in one of its own, and
// turns failures into EKessansyoIOError. The error's last argument tells whether the transaction
// was owned here, in which case the failure has already been shown to the user.
void TKojinKessansyoIO::runGuarded(const QString& tag, const QString& message, const std::function<void()>& body)
{
    TIBTransaction* tr = FIBSQL1->Transaction();
    // Nothing has been started or shown yet, hence the false.
    if (!tr || !FIBSQL1->Database())
        throw EKessansyoIOError(message, QStringLiteral("データに接続されていません。"), false);
    // Must be read before the guard is created, because the guard may start the transaction and
    // Active() would then no longer tell whose it is.
    const bool own = !tr->Active();
    // Declared outside the try block so that the handlers can still finish it. It stays empty when
    // starting the transaction itself fails, which is why they test it first.
    std::optional<platform::OwnTransaction> guard;
    try {
        guard.emplace(*tr);
        body();
        // The cursor is closed before the commit that ends its transaction.
        FIBSQL1->Close();
        guard->Commit();
    } catch (const EIBError& e) {
        // Closing can fail again after a database error; that second failure is swallowed so that
        // the first one is what gets reported.
        try {
            FIBSQL1->Close();
        } catch (...) {
        }
        if (guard)
            guard->Finish();
        // Inside a caller's transaction the error is only logged; the caller
        // reports the failure it receives.
        pcErrFbAccess(e, tag, own ? message : QString(), true);
        throw EKessansyoIOError(message, e.Message(), own);
    } catch (const EKessansyoIOError&) {
        // The error already has its final form, so it is passed on unchanged instead of being
        // wrapped and shown a second time by the handler below.
        if (guard)
            guard->Finish();
        throw;
    } catch (const std::exception& e) {
        try {
            FIBSQL1->Close();
        } catch (...) {
        }
        if (guard)
            guard->Finish();
        const QString detail = fnKessansyoExceptionText(e);
        // In a caller's transaction no dialog appears here, as the caller receives the exception
        // and does the reporting.
        if (own)
            pcMessageDlgDetail(message, detail, mtError);
        throw EKessansyoIOError(message, detail, own);
    }
}

// The frame of a load: balances first, then the statement's own reads and totals in select, then
// the comparison with the stored totals. It returns 1 on success; failures leave as exceptions,
// and the warnings are then not shown.
int32_t TKojinKessansyoIO::LoadStatement(const QString& tag, const std::function<void()>& select)
{
    ClearLoadNotes();
    pcKessansyoSelectBalance(*this, KessansyoSelectErrorMessage);
    RunInTransaction(tag, KessansyoSelectErrorMessage, [&] {
        select();
        // Select must have computed the totals by now, otherwise stored figures would be compared
        // with unfinished ones.
        CheckStoredTotals();
        // A consolidated parent whose last run did not finish: its figures
        // are incomplete, and the statement says so.
        QString facility;
        if (fnGassanUnfinished(*FIBSQL1->Database(), *FIBSQL1->Transaction(), &facility))
            FWarnings.push_back({fnGassanUnfinishedText(facility)
                                     + QStringLiteral("\r決算書の金額は合算データの一部のみです。合算処理を実行し直して下さい。"),
                                 QStringLiteral("%1: %2").arg(GassanUnfinishedCode, facility)});
    });
    // Shown after the transaction body has ended, so no dialog waits for the user in the middle of
    // it.
    ReportWarnings();
    return 1;
}

// Stores the statement and its print period together: both are written in the same transaction
// body, so they succeed or fail as one.
int32_t TKojinKessansyoIO::StoreStatement(const QString& tag, const TKessansyoHeadRec& head, TGyousyuColumn column,
                                          const std::function<void()>& write)
{
    const TPrintKikan print = fnPrintKikan(head.Kishu, head.Kimatu);
    RunInTransaction(tag, KessansyoUpdateErrorMessage, [&] {
        write();
        pcPutPrintKikan(print);
    });
    // Reached when the body has succeeded; a failed write throws past these calls and leaves the
    // in-memory settings as they were.
    pcSetAccInfHead(head, column);
    pcSetPrintKikan(print);
    return 1;
}

// ---------------------------------------------------------------------------
// TIppanKessansyoIO: loading

TIppanKessansyoIO::TIppanKessansyoIO() = default;

// AKaikeiRendo 0 lets a hand-written statement bring in its stored amounts; another value keeps
// the book figures. The record is cleared first because several amounts are built up by adding.
int32_t TIppanKessansyoIO::SelectRecord(int32_t AKaikeiRendo)
{
    InitRecord(&FKessansyoRec);
    FChinginSonota.clear();
    FChinginSonotaRow5 = TKyuyoChinginRec{};
    return LoadStatement(SelectTag, [&] {
        SelectIppan(AKaikeiRendo);
        // Belongs inside the select body, since LoadStatement compares the stored totals right
        // after it.
        GokeiKeisan();
    });
}

// The order matters: the book figures are placed by SetBalanceLines, and selectLines comes last so
// that hand-written amounts replace them and are not themselves overwritten.
void TIppanKessansyoIO::SelectIppan(int32_t AKaikeiRendo)
{
    selectHead();
    platform::crashPoint("statements.head-read");
    TKojinKessansyoRec& R = FKessansyoRec;
    pcSetStatementPeriod(R, 0);
    selectKyuyo();
    SelectGenkaSyokyaku();
    selectPayees();
    selectNotesAndBreakdowns();
    SetBalanceLines();
    pcClearOpeningOnlyLines(R.BS_Sisan, R.BS_Fusai);
    // selectReducedRate adds to these sums, so they have to start from zero.
    R.Tukibetu_UtiK8 = TTukibetuKingakuRec{};
    selectReducedRate();
    selectLines(AKaikeiRendo);
}

void TIppanKessansyoIO::selectHead()
{
    TKojinKessansyoRec& R = FKessansyoRec;
    TIBSQL& q = *FIBSQL1;
    pcSelectSinkokuHead(q, R, true, [&] {
        R.Hikiate[1] = F(q, "KURIIRE1").AsCurrency();
        R.Hikiate[2] = F(q, "KURIIRE2").AsCurrency();
        // GokeiKeisan works out this limit again for GYOUSHUKUBUN 0 and 1; for another value the
        // stored amount stands. Entry 5 below is recomputed in every case.
        R.Hikiate[3] = F(q, "KURIIRE3").AsCurrency();
        R.Hikiate[4] = F(q, "KURIIRE4").AsCurrency();
        R.Hikiate[5] = F(q, "KURIIRE5").AsCurrency();
        R.HikiatekuriireGendoGyosyu = F(q, "GYOUSHUKUBUN").AsInteger();
        R.HikiatekuriireGendoHasuu = F(q, "HASUU").AsInteger();
        R.TokubetuKoujyoGakuSentaku = F(q, "KOUJOKUBUN").AsInteger();
        R.TokubetuKoujyo[1].Koujyo6 = F(q, "KOUJO6").AsCurrency();
        R.TokubetuKoujyo[1].Koujyo7 = F(q, "KOUJO7").AsCurrency();
        R.Tukibetu_UtiK8_Kisai = F(q, "K8_KISAI").AsInteger();
    });
}

void TIppanKessansyoIO::selectKyuyo()
{
    TKojinKessansyoRec& R = FKessansyoRec;
    TIBSQL& q = *FIBSQL1;
    pcOpenChingin(q);
    // Employees 1 to 4 have a row each; row 5 holds everyone numbered 5 or
    // more together: their months, wages, bonuses and withheld tax are summed
    // and its name field holds how many they are. A lone row numbered 5 keeps
    // its own text: that is how the writer stores row 5, count included.
    int32_t others = 0;
    int32_t firstOther = 0;
    for (; !q.Eof(); q.Next()) {
        const int32_t number = TableRow("AO_KYUUYO", F(q, "NUMBER").AsInteger(), 1, INT32_MAX);
        TKyuyoChinginRec& c = R.Chingin[std::min(number, 5)];
        if (number >= 5) {
            // Each folded employee is also kept unfolded, because row 5 loses the single names and
            // amounts that updateKyuyo needs to store them again.
            TChinginSonotaRec kept;
            kept.Rec = F(q, "REC").AsInteger();
            kept.Number = number;
            kept.Zokugara = F(q, "TUZUKIGARA").AsString();
            pcReadKyuyoRow(q, kept.Row);
            FChinginSonota.push_back(std::move(kept));
            if (++others == 1)
                firstOther = number;
        }
        // The first employee of the fold is copied whole and later ones are added to it. With
        // numbers 5, 6 and 7, number 5 fills the row, 6 and 7 are added, and the name becomes "3".
        if (number < 5 || others == 1) {
            pcReadKyuyoRow(q, c);
            continue;
        }
        c.JyujiTuki += F(q, "TUKISUU").AsInteger();
        c.Kyuyo += F(q, "KYUUYO").AsCurrency();
        c.Syoyo += F(q, "SHOUYO").AsCurrency();
        c.Gokei += F(q, "GOUKEI").AsCurrency();
        c.Gensen += F(q, "GENSEN").AsCurrency();
    }
    // A single employee numbered 7 is shown as the count "1", while a single number 5 keeps its
    // name and age.
    if (others > 1 || (others == 1 && firstOther != 5)) {
        R.Chingin[5].Simei = QString::number(others);
        R.Chingin[5].Age = 0;
    }
    // The snapshot is taken after the fold, so updateKyuyo can tell later whether row 5 was
    // edited.
    FChinginSonotaRow5 = R.Chingin[5];
    // Family employees 1 to 4; row 5 is their total, computed again. A stored
    // row 5 is compared with that total; a number above 5 fails the load
    // rather than being left out unseen (the writer stores numbers 1 to 4).
    pcSelectSenjyusya(q, fnFormRows(R.Senjyusya, 4), [&](const TSenjyusyaKyuyoRec& stored) {
        // Row 5 has no total yet at this point; it is compared after GokeiKeisan has filled it.
        AddStoredTotal(fnSenjyusyaStoredTotal(stored, R.Senjyusya[5], 5));
    });
    q.Close();
}

// The form has two rows for each kind of payee. The three reads take turns on one statement, so a
// single close at the end is enough.
void TIppanKessansyoIO::selectPayees()
{
    TKojinKessansyoRec& R = FKessansyoRec;
    TIBSQL& q = *FIBSQL1;
    pcSelectRisi(q, fnFormRows(R.Risi, 2));
    pcSelectJidaiYachin(q, fnFormRows(R.Jidai, 2));
    pcSelectZeirisi(q, fnFormRows(R.Zeirisi, 2));
    q.Close();
}

void TIppanKessansyoIO::selectNotesAndBreakdowns()
{
    TKojinKessansyoRec& R = FKessansyoRec;
    TIBSQL& q = *FIBSQL1;
    pcSelectNotes(q, fnFormRows(R.TokusyuJiko, 12));
    Open(q, {QStringLiteral("SELECT FRECKBN,FROWNO,FTORIHIKISAKIMEI,FSYOZAICHI,FTOROKUBANGO,FKINGAKU"),
             QStringLiteral("FROM AO_URIAGESIIREKINGAKU"), QStringLiteral("ORDER BY FRECKBN,FROWNO")});
    for (; !q.Eof(); q.Next()) {
        const int32_t kbn = F(q, "FRECKBN").AsInteger();
        // Kind 1 holds customers and kind 2 suppliers; rows of another kind are skipped.
        if (kbn != 1 && kbn != 2)
            continue;
        auto& rows = kbn == 1 ? R.UriageKingaku : R.SiireKingaku;
        // Rows up to 6 are accepted, but the amounts of rows 5 and 6 are replaced in GokeiKeisan
        // by the remainder and the total.
        TUriageSiireKingakuMeisaiRec& m = rows[TableRow("AO_URIAGESIIREKINGAKU", F(q, "FROWNO").AsInteger(), 1, 6)];
        m.Torihikisakimei = F(q, "FTORIHIKISAKIMEI").AsString();
        m.Syozaichi = F(q, "FSYOZAICHI").AsString();
        m.TorokuBango = F(q, "FTOROKUBANGO").AsString();
        m.Kingaku = F(q, "FKINGAKU").AsCurrency();
    }
    q.Close();
}

// Sends each balance row to its form line by group and line number. The group codes compared here
// have four digits, so comparing them as text gives the numeric order.
void TIppanKessansyoIO::SetBalanceLines()
{
    TKojinKessansyoRec& R = FKessansyoRec;
    // Lives for this one pass and is shared with the balance-sheet helper, so a double hit is
    // noticed across the whole form.
    TKessansyoLineSlots filled;
    ForEachBalanceLine([&](const TBALANCE& b) {
        const QString& G = b.KAMOKU.GROUPM1;
        const QString& N = b.KAMOKU.KNAME;
        const int32_t L = b.WSUBREC;
        const int32_t dac = b.KAMOKU.DAC;
        auto sign0 = [&](Currency v) { return fnTaisyakuKingaku(0, dac, v); };
        auto sign1 = [&](Currency v) { return fnTaisyakuKingaku(1, dac, v); };
        auto setPL = [&](int32_t i, Currency v) {
            filled.Claim(&R.PL[i], G, L);
            R.PL[i].Kamoku = N;
            R.PL[i].Kingaku = v;
        };
        auto setSeizo = [&](int32_t i, Currency v) {
            filled.Claim(&R.Seizo[i], G, L);
            R.Seizo[i].Kamoku = N;
            R.Seizo[i].Kingaku = v;
        };

        if (pcSetBalanceSheetLine(b, filled, R.BS_Sisan, R.BS_Fusai)) {
            // A balance-sheet line.
        } else if (G < u"4100" || G > u"8400") {
            // Not a line of these statements.
        } else if (G >= u"5510" && G <= u"5880" && L > 0) {
            if (G == u"5510" && L == 1) {
                setSeizo(1, sign0(b.WNUM4));
            } else if (G == u"5520" && L == 1) {
                // This purchase amount goes to two places, the manufacturing table and the monthly
                // purchases; GokeiKeisan takes S[2] off again in PL[3] so that it is not counted
                // twice.
                setSeizo(2, sign0(b.WNUM4));
                for (int32_t m = 1; m <= 12; ++m)
                    R.Tukibetu[m].Siire += sign0(fnTukiKingaku(b, m));
            } else if (G == u"5530" && L == 1) {
                setSeizo(4, sign1(b.WNUM4));
            } else if (G == u"5600" && L == 1) {
                setSeizo(6, sign0(b.WNUM4));
            } else if (G == u"5700") {
                setSeizo(fnKessansyoLineIndex(G, L, 14, 6), sign0(b.WNUM4));
            } else if (G == u"5810" && L == 1) {
                setSeizo(23, sign0(b.WNUM4));
            } else if (G == u"5820" && L == 1) {
                setSeizo(25, sign1(b.WNUM4));
            }
        } else if (G == u"4100") {
            // Sales: line 1 by month, lines 2 and 3 (household use, other
            // income) as year amounts; no other line exists on the form.
            fnKessansyoLineIndex(G, L, 3, 0);
            filled.Claim(&R.Tukibetu[L == 1 ? 1 : L + 11], G, L);
            if (L == 1) {
                for (int32_t m = 1; m <= 12; ++m)
                    R.Tukibetu[m].Uriage = sign0(fnTukiKingaku(b, m));
            } else {
                R.Tukibetu[L + 11].Uriage = sign0(b.WNUM4);
            }
        } else if (G == u"5200" && L == 1) {
            // Added rather than set, because group 5520 feeds the same months. For that reason no
            // line is claimed here either.
            for (int32_t m = 1; m <= 12; ++m)
                R.Tukibetu[m].Siire += sign0(fnTukiKingaku(b, m));
        } else if (G == u"5100") {
            setPL(2, sign0(b.WNUM4));
        } else if (G == u"5210") {
            // The account name stays, but GokeiKeisan replaces this amount with one built from the
            // monthly purchases and the manufacturing cost.
            setPL(3, sign0(b.WNUM4));
        } else if (G == u"5300") {
            setPL(5, sign1(b.WNUM4));
        } else if (G == u"6100") {
            setPL(fnKessansyoLineIndex(G, L, 24, 7), sign0(b.WNUM4));
        } else if (G == u"7100") {
            setPL(fnKessansyoLineIndex(G, L, 3, 33), sign0(b.WNUM4));
        } else if (G == u"7200") {
            setPL(fnKessansyoLineIndex(G, L, 4, 37), sign0(b.WNUM4));
        } else if (G == u"8400") {
            setPL(44, sign0(b.WNUM4));
        }
    });
}

void TIppanKessansyoIO::selectReducedRate()
{
    // The reduced-rate sales (lines of group 4100) and purchases (line 1 of
    // groups 5200 and 5520) are summed by the server: one pass over the
    // journal gives one total per line group, side and account nature, and
    // the signs are applied here.
    TKojinKessansyoRec& R = FKessansyoRec;
    TIBSQL& q = *FIBSQL1;
    // On the tax basis the balances are read on (FZeiKbn, 1 tax-exclusive),
    // not the books' own: the part must match the monthly amounts it is
    // stated beside, also when the export chose the other basis.
    const QString amount = FZeiKbn == 1 ? QStringLiteral("S.NUK") : QStringLiteral("S.NUK+S.ZEI");
    Prepare(q, {QStringLiteral("SELECT KS.KGROUP,KS.SUBREC,S.TAISHAKU,KM.DAC,SUM(") + amount
                    + QStringLiteral(") AS KINGAKU FROM SIWAKE S"),
                QStringLiteral("INNER JOIN KAMOKUMST KM ON (S.KCODE=KM.KCODE)"),
                QStringLiteral("INNER JOIN EXTERKS KS ON (KM.EXT1_KS=KS.REC)"),
                QStringLiteral("WHERE S.DELFLG=0 AND S.OLDRATE=:OLDRATE"),
                QStringLiteral("AND (KS.KGROUP=:SALES OR (KS.KGROUP=:KGROUP1 AND KS.SUBREC=:SUBREC1)"),
                QStringLiteral(" OR (KS.KGROUP=:KGROUP2 AND KS.SUBREC=:SUBREC2))"),
                QStringLiteral("GROUP BY KS.KGROUP,KS.SUBREC,S.TAISHAKU,KM.DAC")});
    // The amounts are selected by this code in SIWAKE.OLDRATE; the groups asked for must stay in
    // step with the two targets chosen in the loop.
    P(q, "OLDRATE").SetAsInteger(4);
    P(q, "SALES").SetAsString(QStringLiteral("4100"));
    P(q, "KGROUP1").SetAsString(QStringLiteral("5200"));
    P(q, "SUBREC1").SetAsInteger(1);
    P(q, "KGROUP2").SetAsString(QStringLiteral("5520"));
    P(q, "SUBREC2").SetAsInteger(1);
    for (q.ExecQuery(); !q.Eof(); q.Next()) {
        const QString group = F(q, "KGROUP").AsString();
        // The query lets through 4100, 5200 and 5520, so whatever is not sales here is a purchase.
        Currency& target = group == u"4100" ? R.Tukibetu_UtiK8.Uriage : R.Tukibetu_UtiK8.Siire;
        const Currency v = F(q, "KINGAKU").AsCurrency();
        const int32_t dac = F(q, "DAC").AsInteger();
        // Here dac is paired 1 and 2 against 3 and 4, unlike fnTaisyakuKingaku, which pairs 1 with
        // 3 and 2 with 4. The two tests are not interchangeable.
        const bool debitNatured = dac == 1 || dac == 2;
        const bool creditNatured = dac == 3 || dac == 4;
        // An entry on the account's own side adds and one on the opposite side subtracts. For an
        // account with dac 1, 10,000 on side 1 and 800 on side 2 leave 9,200. Other side values,
        // or a dac outside 1 to 4, change nothing.
        switch (F(q, "TAISHAKU").AsInteger()) {
        case 1:
            if (debitNatured)
                target += v;
            else if (creditNatured)
                target -= v;
            break;
        case 2:
            if (debitNatured)
                target -= v;
            else if (creditNatured)
                target += v;
            break;
        default:
            break;
        }
    }
    q.Close();
}

void TIppanKessansyoIO::selectLines(int32_t AKaikeiRendo)
{
    TKojinKessansyoRec& R = FKessansyoRec;
    TIBSQL& q = *FIBSQL1;
    // Both conditions are needed: the statement is marked hand-written and the caller did not ask
    // for the book figures.
    const bool hand = AKaikeiRendo == 0 && R.Tegaki == 1;
    if (hand) {
        Open(q, {QStringLiteral("SELECT REC,URIAGE,SIIRE FROM AO_URIAGE"), QStringLiteral("ORDER BY REC")});
        for (; !q.Eof(); q.Next()) {
            const int32_t rec = F(q, "REC").AsInteger();
            TTukibetuKingakuRec* row = nullptr;
            // Record 15 is the computed total and finds no row, so it is skipped along with
            // unknown numbers.
            if (rec >= 1 && rec <= 14)
                row = &R.Tukibetu[rec];
            else if (rec == 16)
                row = &R.Tukibetu_UtiK8;
            if (!row)
                continue;
            // Assigned, not added: the hand-written amount takes the place of the book figure from
            // SetBalanceLines.
            row->Uriage = F(q, "URIAGE").AsCurrency();
            row->Siire = F(q, "SIIRE").AsCurrency();
        }
    }
    // Runs for book-based statements as well, since the lines need their Rec; the flag hand is
    // passed on to the helper that fills them.
    pcSelectExterksLines(q, [&](const TExterksLine& l) {
        const QString& g = l.Group;
        const int32_t sub = l.Sub;
        const Currency kishu = l.Kishu;
        const Currency kimatu = l.Kimatu;
        auto line = [&](auto& row) { pcSetExterksLine(row, l, hand); };
        // A group's total line (its last line) only gets its Rec: its amount
        // is computed again from the detail lines. A hand-written amount
        // stored on it is compared with that total once it is computed.
        auto totalLine = [&](auto& row, bool seizo) {
            line(row);
            // Without manufacturing cost GokeiKeisan ends by zeroing the whole table, so comparing
            // a stored total with it would give a false warning.
            if (hand && !(seizo && AccInf.SEIZOGENKA_USE == 0))
                AddStoredTotal({fnKessansyoTotalLineName(g, sub), {kimatu},
                                [&row] { return std::vector<Currency>{row.Kingaku}; }});
        };
        if (g == u"1100" || g == u"2100") {
            auto& side = g == u"1100" ? R.BS_Sisan : R.BS_Fusai;
            TTaisyakuTaisyouhyoRec& row = side[fnKessansyoLineIndex(g, sub, 25, 0)];
            line(row);
            if (hand && sub == 25)
                AddStoredTotal({fnKessansyoTotalLineName(g, sub), {kishu, kimatu},
                                [&row] { return std::vector<Currency>{row.Kingaku1, row.Kingaku2}; }});
        } else if (g == u"5100")
            line(R.PL[2]);
        else if (g == u"5200")
            line(R.PL[3]);
        else if (g == u"5300")
            line(R.PL[5]);
        else if (g == u"5510")
            line(R.Seizo[1]);
        else if (g == u"5520")
            line(R.Seizo[2]);
        else if (g == u"5530")
            line(R.Seizo[4]);
        else if (g == u"5600")
            line(R.Seizo[6]);
        else if (g == u"5700")
            sub == 15 ? totalLine(R.Seizo[21], true) : line(R.Seizo[fnKessansyoLineIndex(g, sub, 14, 6)]);
        else if (g == u"5810")
            line(R.Seizo[23]);
        else if (g == u"5820")
            line(R.Seizo[25]);
        else if (g == u"6100")
            sub == 25 ? totalLine(R.PL[32], false) : line(R.PL[fnKessansyoLineIndex(g, sub, 24, 7)]);
        else if (g == u"7100")
            sub == 4 ? totalLine(R.PL[37], false) : line(R.PL[fnKessansyoLineIndex(g, sub, 3, 33)]);
        else if (g == u"7200")
            sub == 5 ? totalLine(R.PL[42], false) : line(R.PL[fnKessansyoLineIndex(g, sub, 4, 37)]);
    });
}

void TIppanKessansyoIO::SelectGenkaSyokyaku()
{
    TKojinKessansyoRec& R = FKessansyoRec;
    TSyokyakuList list;
    pcSelectSyokyakuList(*FIBSQL1, TSyokyakuTeiritu::FullOnly, true, list);
    // The form has seven asset rows, while the full lists are kept in the members below so that
    // the total row covers assets beyond those seven. The schedule reads the list, so this
    // precedes the moves.
    pcSetSyokyakuSchedule(R.Syokyaku, 7, list, R.SyokyakuBessi, R.SyogakuSisanUtiwake);
    FGenkaSyokyakuRecA = std::move(list.Full);
    FSyogakuSisanRecA = std::move(list.Syogaku);
}

// ---------------------------------------------------------------------------
// TIppanKessansyoIO: totals

void TIppanKessansyoIO::GokeiKeisan()
{
    // The sections build on each other: monthly totals feed the breakdowns and profit and loss,
    // manufacturing cost feeds PL[3], and the profit feeds the deduction and the balance sheet.
    // Moving one ahead of its source would use stale amounts.
    TKojinKessansyoRec& R = FKessansyoRec;

    // Monthly table.
    R.Tukibetu[15] = TTukibetuKingakuRec{};
    // Rows 13 and 14, household use and other income, count toward the year's total as well as the
    // twelve months.
    for (int32_t i = 1; i <= 14; ++i) {
        R.Tukibetu[15].Uriage += R.Tukibetu[i].Uriage;
        R.Tukibetu[15].Siire += R.Tukibetu[i].Siire;
    }

    // Wages and family employees.
    pcKyuyoGokei(R.Chingin, 5);
    // The total row's sum is taken from its own wage and bonus columns, so it agrees with them
    // whatever the single rows hold.
    R.Chingin[6].Gokei = R.Chingin[6].Kyuyo + R.Chingin[6].Syoyo;
    pcKyuyoGokei(R.Senjyusya, 4);
    R.Senjyusya[5].Gokei = R.Senjyusya[5].Kyuyo + R.Senjyusya[5].Syoyo;

    // Bad-debt allowance.
    if (R.HikiatekuriireGendoGyosyu == 0)
        R.Hikiate[3] = fnHikiateGendo(R.Hikiate[2], 55, R.HikiatekuriireGendoHasuu);
    else if (R.HikiatekuriireGendoGyosyu == 1)
        R.Hikiate[3] = fnHikiateGendo(R.Hikiate[2], 33, R.HikiatekuriireGendoHasuu);
    // The sum takes the amount of entry 4, not the limit in entry 3.
    R.Hikiate[5] = R.Hikiate[1] + R.Hikiate[4];

    // Customer and supplier breakdowns: the rest of the year's amount.
    auto breakdown = [](auto& rows, Currency total) {
        // Row 5 is whatever the four named rows leave over: with a total of 1,000 and rows of 300
        // and 200 it becomes 500. If the named rows exceed the total, it turns negative.
        rows[6].Kingaku = total;
        Currency rest = total;
        for (int32_t i = 1; i <= 4; ++i)
            rest -= rows[i].Kingaku;
        rows[5].Kingaku = rest;
    };
    breakdown(R.UriageKingaku, R.Tukibetu[15].Uriage);
    breakdown(R.SiireKingaku, R.Tukibetu[15].Siire);

    // Depreciation total over the whole list, then the small-amount assets.
    pcSyokyakuTotalRow(R.Syokyaku[8], FGenkaSyokyakuRecA, FSyogakuSisanRecA);

    // Manufacturing cost.
    auto& S = R.Seizo;
    S[3].Kingaku = S[1].Kingaku + S[2].Kingaku;
    // The amount in S[4] was signed with mode 1 on loading so that it can be subtracted here;
    // PL[5] and S[25] work the same way.
    S[5].Kingaku = S[3].Kingaku - S[4].Kingaku;
    S[21].Kingaku = Currency();
    for (int32_t i = 7; i <= 20; ++i)
        S[21].Kingaku += S[i].Kingaku;
    S[22].Kingaku = S[5].Kingaku + S[6].Kingaku + S[21].Kingaku;
    S[24].Kingaku = S[22].Kingaku + S[23].Kingaku;
    S[26].Kingaku = S[24].Kingaku - S[25].Kingaku;

    // Profit and loss.
    auto& PL = R.PL;
    PL[1].Kingaku = R.Tukibetu[15].Uriage;
    // The monthly total includes the manufacturing purchases S[2], which are also part of S[26].
    // With 1,300 of purchases, 300 of them for manufacturing, and S[26] at 450, the line is 1,300
    // + 450 - 300 = 1,450.
    PL[3].Kingaku = R.Tukibetu[15].Siire + S[26].Kingaku - S[2].Kingaku;
    PL[4].Kingaku = PL[2].Kingaku + PL[3].Kingaku;
    PL[6].Kingaku = PL[4].Kingaku - PL[5].Kingaku;
    PL[7].Kingaku = PL[1].Kingaku - PL[6].Kingaku;
    PL[32].Kingaku = Currency();
    for (int32_t i = 8; i <= 31; ++i)
        PL[32].Kingaku += PL[i].Kingaku;
    PL[33].Kingaku = PL[7].Kingaku - PL[32].Kingaku;
    PL[37].Kingaku = PL[34].Kingaku + PL[35].Kingaku + PL[36].Kingaku;
    PL[42].Kingaku = PL[38].Kingaku + PL[39].Kingaku + PL[40].Kingaku + PL[41].Kingaku;
    PL[43].Kingaku = PL[33].Kingaku + PL[37].Kingaku - PL[42].Kingaku;

    // Blue-return special deduction.
    pcTokubetuKoujyo(R.TokubetuKoujyo[1], PL[43].Kingaku, R.TokubetuKoujyoGakuSentaku, PL[44].Kingaku);
    // Has to follow the deduction call above, which is given PL[44].
    PL[45].Kingaku = PL[43].Kingaku - PL[44].Kingaku;

    // Balance sheet.
    R.BS_Fusai[24].Kingaku2 = PL[43].Kingaku;
    pcTaisyakuGokei(R.BS_Sisan, R.BS_Fusai);

    // Clearing comes last because PL[3] has already drawn on S[2] and S[26] above.
    if (AccInf.SEIZOGENKA_USE == 0)
        for (int32_t i = 1; i <= 26; ++i)
            S[i].Kingaku = Currency();
}

// ---------------------------------------------------------------------------
// TIppanKessansyoIO: write-back

void TIppanKessansyoIO::updateKyuyo()
{
    // Rewrites the wage table from the form rows and decides whether row 5 is stored as it stands
    // or as the separate employees behind it.
    const TKojinKessansyoRec& R = FKessansyoRec;
    TIBSQL& q = *FIBSQL1;
    // Row 5 as the load folded it (name, age, months and amounts the same)
    // stands for the employees it folded: they are stored again as they
    // were. An edited row 5 replaces them.
    auto same = [](const TKyuyoChinginRec& a, const TKyuyoChinginRec& b) {
        // Gokei is left out of the comparison because the totals step may set it again without an
        // edit by the user.
        return a.Simei == b.Simei && a.Age == b.Age && a.JyujiTuki == b.JyujiTuki && a.Kyuyo == b.Kyuyo
               && a.Syoyo == b.Syoyo && a.Gensen == b.Gensen;
    };
    // With no folded employees there is nothing to restore, and row 5 is written like the others.
    const bool keep = !FChinginSonota.empty() && same(R.Chingin[5], FChinginSonotaRow5);

    // Family employees share this table, so the delete removes them too and they are inserted
    // again below.
    Open(q, {QStringLiteral("DELETE FROM AO_KYUUYO")});
    pcPrepareKyuyoInsert(q);
    // When the folded employees are kept, row 5 must not be written as well, or their wages would
    // be stored twice.
    for (int32_t i = 1; i <= (keep ? 4 : 5); ++i) {
        const TKyuyoChinginRec& c = R.Chingin[i];
        pcInsertKyuyo(q, i, i, 0, c.Simei, QString(), c.Age, c.JyujiTuki, c.Kyuyo, c.Syoyo, c.Gensen);
    }
    pcInsertSenjyusya(q, fnFormRows(R.Senjyusya, 4));
    if (!keep)
        return;

    // A kept row keeps its REC unless the rows just written took it; then
    // it gets one above every REC in use.
    auto written = [](int32_t rec) { return (rec >= 1 && rec <= 4) || (rec >= 101 && rec <= 104); };
    int32_t next = 104;
    // Starts at the highest REC just written and rises to the highest kept one, so numbers handed
    // out below collide with neither.
    for (const TChinginSonotaRec& k : FChinginSonota)
        next = std::max(next, k.Rec);
    Prepare(q, {QStringLiteral("INSERT INTO AO_KYUUYO(REC,NUMBER,SENJYU,SIMEI,TUZUKIGARA,NENREI,TUKISUU,KYUUYO,SHOUYO,GOUKEI,GENSEN)"),
                QStringLiteral("VALUES(:REC,:NUMBER,0,:SIMEI,:TUZUKIGARA,:NENREI,:TUKISUU,:KYUUYO,:SHOUYO,:GOUKEI,:GENSEN)")});
    for (const TChinginSonotaRec& k : FChinginSonota) {
        // With kept RECs 3 and 120, next is 120: the first clashes with a row just written and
        // gets 121, the second keeps 120. NUMBER stays as it was in both cases, so the next load
        // folds them again.
        P(q, "REC").SetAsInteger(written(k.Rec) ? ++next : k.Rec);
        P(q, "NUMBER").SetAsInteger(k.Number);
        P(q, "SIMEI").SetAsString(k.Row.Simei);
        P(q, "TUZUKIGARA").SetAsString(k.Zokugara);
        P(q, "NENREI").SetAsInteger(k.Row.Age);
        P(q, "TUKISUU").SetAsInteger(k.Row.JyujiTuki);
        P(q, "KYUUYO").SetAsCurrency(k.Row.Kyuyo);
        P(q, "SHOUYO").SetAsCurrency(k.Row.Syoyo);
        P(q, "GOUKEI").SetAsCurrency(k.Row.Gokei);
        P(q, "GENSEN").SetAsCurrency(k.Row.Gensen);
        q.ExecQuery();
    }
}

// Writes the record as it stands without computing totals, so GokeiKeisan must have run after the
// last edit.
int32_t TIppanKessansyoIO::UpdateRecord()
{
    return StoreStatement(UpdateTag, FKessansyoRec, TGyousyuColumn::Gyousyu,
                          [&] { UpdateIppan(FKessansyoRec.Tegaki); });
}

// Replaces the stored statement step by step; the deletes followed by inserts depend on the
// transaction StoreStatement provides. ATegaki 0 clears the hand-entered amounts, 1 stores them,
// and another value leaves them untouched.
void TIppanKessansyoIO::UpdateIppan(int32_t ATegaki)
{
    const TKojinKessansyoRec& R = FKessansyoRec;
    TIBSQL& q = *FIBSQL1;

    // The taxpayer's fields of the definition row.
    pcUpdateAccDef1(q, R, TGyousyuColumn::Gyousyu);

    // The statement head.
    TSinkokuHeadValues v;
    v.Gyousyukubun = R.HikiatekuriireGendoGyosyu;
    v.Kuriire = R.Hikiate;
    v.Hasuu = R.HikiatekuriireGendoHasuu;
    v.Koujokubun = R.TokubetuKoujyoGakuSentaku;
    const TTokubetuKoujyoRec& K = R.TokubetuKoujyo[1];
    v.Koujo6 = K.Koujyo6;
    v.Koujo7 = K.Koujyo7;
    const int32_t kind = R.TokubetuKoujyoGakuSentaku;
    // Kinds without a limit store no deduction.
    v.Koujo8 = kind == 0 || kind == 2 ? K.Koujyo8 : kind == 1 ? K.Koujyo10 : Currency();
    // Kinds 0 and 2 take the pair Koujyo8 and Koujyo9, kind 1 the pair Koujyo10 and Koujyo11; the
    // two statements must keep using the same pair.
    v.Koujo9 = kind == 0 || kind == 2 ? K.Koujyo9 : kind == 1 ? K.Koujyo11 : Currency();
    v.K8Kisai = R.Tukibetu_UtiK8_Kisai;
    pcUpdateSinkokuHead(q, R, v);

    updateKyuyo();

    // Payees.
    pcUpdateRisi(q, fnFormRows(R.Risi, 2));
    pcUpdateJidaiYachin(q, fnFormRows(R.Jidai, 2));
    pcUpdateZeirisi(q, fnFormRows(R.Zeirisi, 2));

    // Remarks.
    pcUpdateNotes(q, fnFormRows(R.TokusyuJiko, 12));

    // Customers and suppliers, rows 1 to 5.
    Open(q, {QStringLiteral("DELETE FROM AO_URIAGESIIREKINGAKU")});
    Prepare(q, {QStringLiteral("INSERT INTO AO_URIAGESIIREKINGAKU(FRECKBN,FROWNO,FTORIHIKISAKIMEI,FSYOZAICHI,FTOROKUBANGO,FKINGAKU)"),
                QStringLiteral("VALUES(:FRECKBN,:FROWNO,:FTORIHIKISAKIMEI,:FSYOZAICHI,:FTOROKUBANGO,:FKINGAKU)")});
    for (int32_t kbn = 1; kbn <= 2; ++kbn) {
        const auto& rows = kbn == 1 ? R.UriageKingaku : R.SiireKingaku;
        // Row 6 is not stored, as the load computes it from the year's total. Blank rows are
        // written too, so each kind has rows 1 to 5.
        for (int32_t i = 1; i <= 5; ++i) {
            P(q, "FRECKBN").SetAsInteger(kbn);
            P(q, "FROWNO").SetAsInteger(i);
            P(q, "FTORIHIKISAKIMEI").SetAsString(rows[i].Torihikisakimei);
            P(q, "FSYOZAICHI").SetAsString(rows[i].Syozaichi);
            P(q, "FTOROKUBANGO").SetAsString(rows[i].TorokuBango);
            P(q, "FKINGAKU").SetAsCurrency(rows[i].Kingaku);
            q.ExecQuery();
        }
    }

    // Hand-entered amounts.
    if (ATegaki == 0) {
        // The rows stay and just lose their amounts; EXTERKS is also where the next load finds
        // each line's Rec.
        Open(q, {QStringLiteral("UPDATE AO_URIAGE SET URIAGE=0,SIIRE=0")});
        Open(q, {QStringLiteral("UPDATE EXTERKS SET AO_KISHUZAN=0,AO_KIMATUZAN=0")});
    } else if (ATegaki == 1) {
        Prepare(q, {QStringLiteral("UPDATE OR INSERT INTO AO_URIAGE(REC,URIAGE,SIIRE)"),
                    QStringLiteral("VALUES(:REC,:URIAGE,:SIIRE) MATCHING (REC)")});
        // Row 15 is left out because it is the computed total; the reduced-rate amounts follow as
        // record 16, the numbers selectLines reads back.
        for (int32_t i = 1; i <= 14; ++i) {
            P(q, "REC").SetAsInteger(i);
            P(q, "URIAGE").SetAsCurrency(R.Tukibetu[i].Uriage);
            P(q, "SIIRE").SetAsCurrency(R.Tukibetu[i].Siire);
            q.ExecQuery();
        }
        Open(q, {QStringLiteral("DELETE FROM AO_URIAGE WHERE REC=16")});
        Prepare(q, {QStringLiteral("INSERT INTO AO_URIAGE(REC,URIAGE,SIIRE)"), QStringLiteral("VALUES(:REC,:URIAGE,:SIIRE)")});
        P(q, "REC").SetAsInteger(16);
        P(q, "URIAGE").SetAsCurrency(R.Tukibetu_UtiK8.Uriage);
        P(q, "SIIRE").SetAsCurrency(R.Tukibetu_UtiK8.Siire);
        q.ExecQuery();

        // The rows passed include the computed totals, which the next hand-written load compares
        // with its own. Without manufacturing cost the table holds zeros, so an empty span is
        // passed instead.
        pcPutTegakiLines(q, fnFormRows(R.BS_Sisan, 25), fnFormRows(R.BS_Fusai, 25), fnFormRows(R.PL, 45),
                         AccInf.SEIZOGENKA_USE == 1 ? fnFormRows(R.Seizo, 26) : std::span<const TSeizoGenkaRec>());
    }
    q.Close();
}
