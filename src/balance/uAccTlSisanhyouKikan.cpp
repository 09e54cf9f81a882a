// The period-balance engine for medical-corporation data.

#include "balance/uAccTlSisanhyou.h"

#include "balance/core/uAccBalance.h"
#include "balance/uAccTlGokei.h"
#include "common/uAccDateCmp.h"
#include "common/uAccDbError.h"
#include "common/uAccDbLink.h"
#include "common/uAccError.h"
#include "common/uAccMessage.h"
#include "common/uAccQuery.h"
#include "common/uAccTaxCmp.h"

#include "platform/db/IBDatabase.h"
#include "platform/db/IBError.h"
#include "platform/db/IBQuery.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

// Captions::get compares these exactly with a row's GROUPM1, so only rows carrying one of them
// cause a database read. The header declares the array with its size of 7, so both places change
// together when a code is added.
const char* const TlGokeiMeisyoCodes[7] = {"3480", "6950", "7300", "8300", "9280", "9380", "9600"};

namespace {

// DAC 1 and 4 mark accounts whose balance grows with debits; every other value grows with credits.
// With an opening of 100, debits of 50 and credits of 30, DAC 1 or 4 closes at 120 and DAC 2 or 3
// at 80.
bool debitNatured(int32_t dac) { return dac == 1 || dac == 4; }

Currency limitRatio(Currency v)
{
    static const Currency hi = Currency::fromInt(9999);
    static const Currency lo = Currency::fromInt(-999);
    return v > hi ? hi : (v < lo ? lo : v);
}

// The stored count and the vector's size are separate values, so the smaller one bounds the loops.
// A count larger than the vector cannot index past its end, and a zero or negative count runs no
// loop at all.
int32_t entryCount(const TBALANCE& b)
{
    return std::min<int32_t>(b.HOJONUM, static_cast<int32_t>(b.HOJOUTIWAKE.size()));
}

// Row of each summary formula step 1..21.
constexpr int StepRow[22] = {0, 2, 5, 9, 11, 14, 19, 21, 23, 24, 26, 28, 30, 32, 41, 42, 45, 48, 49, 50, 53, 20};

// Looks captions up for one business category. The object lives for the whole pass over the rows,
// so the query made at the first lookup is reused and only its parameters change.
class Captions {
public:
    explicit Captions(int32_t jigyo) : m_jigyo(jigyo) {}

    // The caption of a total line by the sign of its amount; Name when the
    // line is not one of the seven or has no row for the category.
    QString get(const QString& kgroup, const QString& name, Currency amount)
    {
        // captionsAndRatios asks for every row, accounts included, so rows with other codes leave
        // here before a transaction is touched.
        if (std::none_of(std::begin(TlGokeiMeisyoCodes), std::end(TlGokeiMeisyoCodes),
                         [&](const char* c) { return kgroup == QLatin1String(c); }))
            return name;
        TIBTransaction* tr = AccDbLink().IBTransactionDAT;
        if (!tr)
            throw ENotConnectedError(QStringLiteral("pcTlSisanhyoKikan captions"), QStringLiteral("the data set is not connected"));
        platform::OwnTransaction own(*tr);
        QString caption = name;
        try {
            if (!m_q) {
                m_q = fnCreateQuery(AccDatName);
                if (!m_q)
                    throw ENotConnectedError(QStringLiteral("pcTlSisanhyoKikan captions"), QStringLiteral("the data set is not connected"));
                // A line matches when its mask contains every bit of the category: with J = 2 a
                // mask of 3 matches and a mask of 4 does not. J = 0 matches every mask.
                m_q->SQL.Add(QStringLiteral(
                    "SELECT PLUSNAME,MINUSNAME,MODIFY FROM ACCTOTALNAME WHERE (BIN_AND(TL_JIGYOU,:J)=:J2) AND (KGROUP=:KGROUP)"));
            }
            m_q->Close();
            m_q->ParamByName(QStringLiteral("J")).SetAsInteger(m_jigyo);
            m_q->ParamByName(QStringLiteral("J2")).SetAsInteger(m_jigyo);
            m_q->ParamByName(QStringLiteral("KGROUP")).SetAsString(kgroup);
            m_q->Open();
            if (!m_q->Eof()) {
                if (m_q->FieldByName(QStringLiteral("MODIFY")).AsInteger() == 1) {
                    // An amount of exactly zero counts as positive and takes PLUSNAME.
                    caption = m_q->FieldByName(amount >= Currency() ? QStringLiteral("PLUSNAME") : QStringLiteral("MINUSNAME"))
                                  .AsString();
                    if (m_jigyo == 0 || m_jigyo == 255)
                        caption.replace(QStringLiteral("医業"), QStringLiteral("事業"));
                } else {
                    caption = m_q->FieldByName(QStringLiteral("PLUSNAME")).AsString();
                }
            }
            m_q->Close();
            own.Commit();
        } catch (const EIBClientError& e) {
            // A caption that cannot be read is reported and keeps the
            // trial balance's text; the figures are complete either way.
            own.Rollback();
            pcMessageDlgComma(QStringLiteral("合計名称読込,") + e.Message(), mtError);
            return name;
        } catch (const EIBError& e) {
            own.Rollback();
            pcFbError(e, QStringLiteral("合計名称読込"));
            return name;
        }
        return caption;
    }

private:
    int32_t m_jigyo;
    std::unique_ptr<TIBQuery> m_q;
};

// Row R of the balance array; a negative row is an error, as is one past its end.
TBALANCE& row(std::vector<TBALANCE>& Bal, int32_t r)
{
    if (r < 0)
        throw std::out_of_range("balance row below 0");
    return Bal.at(static_cast<size_t>(r));
}

// Index of the last row of the balance array.
int32_t lastRow(const std::vector<TBALANCE>& Bal) { return static_cast<int32_t>(Bal.size()) - 1; }

// Sets the period numbers a period kind stands for; a range past the year's last period runs to 16.
void resolvePeriod(int32_t Kikan, int32_t& StartNo, int32_t& EndNo)
{
    switch (Kikan) {
    case 1: StartNo = 1; EndNo = 4; break;
    case 2: StartNo = 5; EndNo = 8; break;
    case 3: StartNo = 9; EndNo = 12; break;
    case 4: StartNo = 13; EndNo = 16; break;
    case 5: StartNo = 1; EndNo = 8; break;
    case 6: StartNo = 9; EndNo = 16; break;
    default: break;
    }
    // Kikan 0 keeps the caller's end number. For the others, an end beyond the year's last period
    // becomes 16: if the last period is 6, preset 2 runs 5..16 instead of 5..8. The previous-year
    // figure is then read from slot 16 - 16 = 0, the last slot of the year before.
    if (Kikan > 0) {
        const int32_t lastNo = fnTukiIdxToKikanNo(fnGetTukisu(AccInf.SIME, AccInf.KISHU, AccInf.KIMATU));
        if (lastNo < EndNo)
            EndNo = 16;
    }
}

// Clears the work columns of every row and of its sub-account entries.
void clearWorkColumns(std::vector<TBALANCE>& Bal)
{
    // The period totals are added with +=, so a second calculation on the same array would pile up
    // without this step. The entries' WNUM5 needs no clearing on account rows, because
    // closingAndShares assigns it in every case.
    for (TBALANCE& b : Bal) {
        b.WNUM1 = b.WNUM2 = b.WNUM3 = b.WNUM4 = b.WNUM5 = b.ZENKI = Currency();
        for (int32_t i = 0; i < entryCount(b); ++i) {
            THOJOUTIWAKE& e = b.HOJOUTIWAKE[static_cast<size_t>(i)];
            e.WNUM1 = e.WNUM2 = e.WNUM3 = e.WNUM4 = Currency();
        }
    }
}

// Per account and sub-account: opening balance, the period's debit and credit totals, previous-year figure.
void sumAccountPeriods(std::vector<TBALANCE>& Bal, int32_t SyuukeiKbn, int32_t Kikan, int32_t StartNo, int32_t EndNo)
{
    const int32_t high = lastRow(Bal);
    for (int32_t r = TlKamokuRowStart; r <= high; ++r) {
        TBALANCE& b = row(Bal, r);
        const bool debit = debitNatured(b.KAMOKU.DAC);
        // Written once for accounts and sub-account entries, which share the field names. With
        // SyuukeiKbn 1 the opening is 0, so the closing balance becomes the movement of the range
        // alone.
        auto opening = [&](auto& x) {
            if (SyuukeiKbn == 1) {
                x.WNUM1 = Currency();
                return;
            }
            x.WNUM1 = x.KAISIZAN;
            // Rolls the year's opening forward to the start of the range: StartNo 5 adds the
            // movements of periods 1..4, and StartNo 1 adds nothing.
            for (int32_t j = 1; j <= StartNo - 1; ++j)
                x.WNUM1 += debit ? x.KARSUM[j] - x.KASSUM[j] : x.KASSUM[j] - x.KARSUM[j];
        };
        auto totals = [&](auto& x) {
            for (int32_t j = StartNo; j <= EndNo; ++j) {
                x.WNUM2 += x.KARSUM[j];
                x.WNUM3 += x.KASSUM[j];
            }
        };
        opening(b);
        totals(b);
        for (int32_t i = 0; i < entryCount(b); ++i) {
            opening(b.HOJOUTIWAKE[static_cast<size_t>(i)]);
            totals(b.HOJOUTIWAKE[static_cast<size_t>(i)]);
        }
        // Slot n - 16 is the same period one year earlier, so EndNo 8 reads slot -8. Presets 1 and
        // 5 begin with period 1, so the balance at the end of the range already covers all of it.
        if (Kikan == 0 || Kikan == 1 || Kikan == 5) {
            b.ZENKI = b.TZANDAKA[EndNo - 16];
        } else if (b.KAMOKU.BPFLG == u"P") {
            // For a range that begins later in the year the balance would include earlier periods,
            // so profit-and-loss accounts add up the movements instead: preset 2 sums slots
            // -11..-8. Other accounts keep the balance at the end of the range.
            for (int32_t j = StartNo; j <= EndNo; ++j)
                b.ZENKI += b.EZANDAKA[j - 16];
        } else {
            b.ZENKI = b.TZANDAKA[EndNo - 16];
        }
    }
}

// For a later period: clears the profit-and-loss openings, brings assets less liabilities forward.
void carryOpeningForward(std::vector<TBALANCE>& Bal, int32_t Kikan, int32_t StartNo)
{
    const int32_t high = lastRow(Bal);
    Currency assets, liabilities;
    for (int32_t r = TlKamokuRowStart; r <= high; ++r) {
        TBALANCE& b = row(Bal, r);
        const int32_t dac = b.KAMOKU.DAC;
        // Group codes are compared as text, which agrees with numeric order only while they all
        // have four digits. Codes from 4000 up enter neither sum.
        if (b.KAMOKU.GROUPM1 < u"2000")
            assets = (dac == 1 || dac == 4) ? assets + b.WNUM1 : assets - b.WNUM1;
        else if (b.KAMOKU.GROUPM1 < u"4000")
            liabilities = (dac == 3 || dac == 2) ? liabilities + b.WNUM1 : liabilities - b.WNUM1;
        // Profit-and-loss accounts open at 0, their sub-accounts with them
        // (the breakdown shows the range's figures and adds up to the
        // account).
        if (b.KAMOKU.BPFLG == u"P"
            && (Kikan != 7 || (AccInf.KAISINO == 1 && StartNo > 1)
                || (AccInf.KAISINO != 1 && AccInf.KAISINO < StartNo))) {
            // Presets 2, 3, 4 and 6 get here for every profit-and-loss account. With Kikan 7 the
            // range must begin after the bookkeeping start: KAISINO 4 clears for StartNo 5 but
            // keeps the opening for StartNo 4.
            b.WNUM1 = Currency();
            for (int32_t i = 0; i < entryCount(b); ++i)
                b.HOJOUTIWAKE[static_cast<size_t>(i)].WNUM1 = Currency();
        }
    }
    // When no account has the carry-forward code the amount lands in row 0, which sumSummaryRows
    // neither reads nor fills. With several matches the first row takes it.
    int32_t carried = 0;
    for (int32_t r = TlKamokuRowStart; r <= high; ++r)
        if (row(Bal, r).KAMOKU.KCODE == AccInf.ZENKIKURIKOSI) {
            carried = r;
            break;
        }
    // Replaces the opening that the account had. closingAndShares must run afterwards, since it
    // derives the closing balance from this figure.
    row(Bal, carried).WNUM1 = assets - liabilities;
}

// Per account: the closing balance, and each sub-account's share of it.
void closingAndShares(std::vector<TBALANCE>& Bal)
{
    const int32_t high = lastRow(Bal);
    for (int32_t r = TlKamokuRowStart; r <= high; ++r) {
        TBALANCE& b = row(Bal, r);
        const bool debit = debitNatured(b.KAMOKU.DAC);
        b.WNUM4 = debit ? b.WNUM1 + b.WNUM2 - b.WNUM3 : b.WNUM1 + b.WNUM3 - b.WNUM2;
        for (int32_t i = 0; i < entryCount(b); ++i) {
            THOJOUTIWAKE& e = b.HOJOUTIWAKE[static_cast<size_t>(i)];
            e.WNUM4 = debit ? e.WNUM1 + e.WNUM2 - e.WNUM3 : e.WNUM1 + e.WNUM3 - e.WNUM2;
            // An account closing at zero has no base to divide by, so its entries get a share of 0
            // even when they offset each other.
            if (b.WNUM4 == Currency()) {
                e.WNUM5 = Currency();
            } else {
                // Scaling by 1000 comes before the rounding: an entry of 250 in an account closing
                // at 2000 enters fnRoundTax as 125. Offsetting entries can exceed the account
                // itself, such as 5000 and -4990 in an account closing at 10, which is why the
                // result is limited.
                const Currency share = Currency::fromDouble(e.WNUM4.toDouble() / b.WNUM4.toDouble() * 1000.0);
                e.WNUM5 = limitRatio(fnRoundTax(1, share) * Currency::fromRaw(1000));
            }
        }
    }
}

// Adds the accounts up into the summary rows 1..53.
void sumSummaryRows(std::vector<TBALANCE>& Bal, int32_t chart)
{
    const int32_t high = lastRow(Bal);
    // Summary rows: each takes the accounts strictly between the previous
    // summary row's code and its own.
    QString bound = QStringLiteral("1000");
    // The rows must stand in ascending code order, because each one starts where the one before
    // ended. A row without a code is passed over and leaves the lower bound as it was.
    for (int32_t s = 1; s <= 53; ++s) {
        TBALANCE& sum = row(Bal, s);
        sum.WCNT = 0;
        if (sum.KAMOKU.GROUPM1.isEmpty())
            continue;
        const QString& own = chart == 2 ? sum.KAMOKU.GROUPR1 : sum.KAMOKU.GROUPM1;
        for (int32_t a = TlKamokuRowStart; a <= high; ++a) {
            const TBALANCE& acc = row(Bal, a);
            const QString& code = chart == 2 ? acc.KAMOKU.GROUPR1 : acc.KAMOKU.GROUPM1;
            // Both bounds are excluded, so an account whose code equals that of a summary row is
            // added to neither neighbour.
            if (!(bound < code && code < own))
                continue;
            const int32_t dac = acc.KAMOKU.DAC;
            ++sum.WCNT;
            sum.WNUM2 += acc.WNUM2;
            sum.WNUM3 += acc.WNUM3;
            sum.KAMOKU.DAC = dac;
            // DAC 2 and 4 are deductions within their section and reduce the line, though DAC 4
            // itself grows with debits. Debits and credits above are added without a sign, as
            // posted.
            sum.ZENKI = (dac == 2 || dac == 4) ? sum.ZENKI - acc.ZENKI : sum.ZENKI + acc.ZENKI;
            if (dac == 1 || dac == 3) {
                sum.WNUM1 += acc.WNUM1;
                sum.WNUM4 += acc.WNUM4;
            } else if (dac == 2 || dac == 4) {
                sum.WNUM1 -= acc.WNUM1;
                sum.WNUM4 -= acc.WNUM4;
            }
        }
        bound = sum.KAMOKU.GROUPM1;
    }
}

// Works the total lines out by the formula steps 1..21, then row 54 from rows 49, 45 and 46.
void applyTotalFormulas(std::vector<TBALANCE>& Bal)
{
    const TTlField n1 = [](TBALANCE& b) -> Currency& { return b.WNUM1; };
    const TTlField n2 = [](TBALANCE& b) -> Currency& { return b.WNUM2; };
    const TTlField n3 = [](TBALANCE& b) -> Currency& { return b.WNUM3; };
    const TTlField n4 = [](TBALANCE& b) -> Currency& { return b.WNUM4; };
    for (int step = 1; step <= 21; ++step) {
        // These steps give rows 19, 42, 45, 48, 49, 50 and 53, where debit and credit totals are
        // not worked out by formula. The change from opening to closing stands in the credit
        // column instead: an opening of 100 and a closing of 80 show -20.
        const bool difference = step == 6 || (step >= 15 && step <= 20);
        if (difference) {
            pcTlGokei_Siki(Bal, n1, step, step);
            pcTlGokei_Siki(Bal, n4, step, step);
            TBALANCE& t = row(Bal, StepRow[step]);
            t.WNUM2 = Currency();
            t.WNUM3 = t.WNUM4 - t.WNUM1;
        } else {
            for (const TTlField& f : {n1, n2, n3, n4})
                pcTlGokei_Siki(Bal, f, step, step);
        }
        // Steps 10 to 12 fill rows 26, 28 and 30; each also takes over the account count of the
        // row directly above it.
        if (step >= 10 && step <= 12)
            row(Bal, StepRow[step]).WCNT += row(Bal, StepRow[step] - 1).WCNT;
    }
    // Needs the finished rows 45 and 49 (steps 16 and 18), so it stays behind the loop. Only the
    // closing balance is filled.
    row(Bal, 54).WNUM4 = row(Bal, 49).WNUM4 - row(Bal, 45).WNUM4 - row(Bal, 46).WNUM4;
}

// Every row: a total line's caption by its sign, and its closing balance against assets, liabilities or revenue.
void captionsAndRatios(std::vector<TBALANCE>& Bal, int32_t JigyoKbn, int32_t chart)
{
    const int32_t high = lastRow(Bal);
    Captions captions(JigyoKbn);
    const Currency revenue = row(Bal, 32).WNUM4;
    const Currency assets = row(Bal, 11).WNUM4;
    const Currency liabilities = row(Bal, 24).WNUM4;
    for (int32_t r = 0; r <= high; ++r) {
        TBALANCE& b = row(Bal, r);
        b.KAMOKU.KNAME = captions.get(b.KAMOKU.GROUPM1, b.KAMOKU.KNAME, b.WNUM4);
        bool ok = false;
        // A blank or non-numeric code leaves the ratio at the 0 set by clearWorkColumns, as do
        // codes in the gaps between the ranges and a base of zero.
        const int code = (chart == 2 ? b.KAMOKU.GROUPR1 : b.KAMOKU.GROUPM1).toInt(&ok);
        if (!ok)
            continue;
        Currency base;
        if (code >= 1000 && code <= 1900)
            base = assets;
        else if (code >= 2000 && code <= 3900)
            base = liabilities;
        else if (code >= 4000 && code <= 9500)
            base = revenue;
        else
            continue;
        if (base == Currency())
            continue;
        b.WNUM5 = limitRatio(fnKouseiRitu_Round(b.WNUM4.toDouble() / base.toDouble()));
    }
}

} // namespace

// Data flows from the period arrays into account work columns, from there into the summary rows,
// then into the total lines and last into captions and ratios. Each step reads what the one before
// left, so their order is fixed.
void pcTlBalanceSheet_Calcu(std::vector<TBALANCE>& Bal, int32_t SyuukeiKbn, int32_t Kikan, int32_t StartNo,
                            int32_t EndNo, int32_t JigyoKbn)
{
    // Row 54 is the highest one written by number, hence at least 55 rows. An array without
    // account rows still passes.
    if (Bal.size() < 55)
        throw std::out_of_range("medical balance array shorter than its summary rows");

    static const int32_t known[] = {0, 1, 2, 4, 8, 16, 255};
    if (std::find(std::begin(known), std::end(known), JigyoKbn) == std::end(known))
        pcMessageDlgComma(QStringLiteral("事業区分の設定が必要です。"), mtError);
    const int32_t chart = fnTlChartKind(JigyoKbn);
    if (StartNo < 1 && Kikan == 0)
        pcMessageDlgComma(QStringLiteral("期間番号は「1～16」です。 [%1-%2]").arg(StartNo).arg(EndNo), mtError);
    resolvePeriod(Kikan, StartNo, EndNo);

    clearWorkColumns(Bal);
    sumAccountPeriods(Bal, SyuukeiKbn, Kikan, StartNo, EndNo);
    // Kikan 0, 1 and 5 keep the openings as summed. The step sits between the opening sums it
    // reads and the closing balances that depend on it.
    if (Kikan == 2 || Kikan == 3 || Kikan == 4 || Kikan == 6 || Kikan == 7)
        carryOpeningForward(Bal, Kikan, StartNo);
    closingAndShares(Bal);
    sumSummaryRows(Bal, chart);
    applyTotalFormulas(Bal);
    captionsAndRatios(Bal, JigyoKbn, chart);
}
