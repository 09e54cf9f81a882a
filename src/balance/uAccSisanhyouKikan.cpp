// The period-balance engine for standard data and the summary lines of the
// standard chart.

#include "balance/uAccSisanhyou.h"

#include "balance/core/uAccBalance.h"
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
#include <array>
#include <memory>
#include <span>

namespace {

// DAC 1 and 4 take their balance as debit minus credit, any other value as credit minus debit.
// summaries() pairs the codes differently: 1 and 3 are added to a summary line, 2 and 4
// subtracted.
bool debitNatured(int32_t dac) { return dac == 1 || dac == 4; }

// Maps a word number used in the formulas to its row in the array. The two numberings must not be
// mixed: 46, 47, 48 and 49 are passed as rows, without w(). A number outside KGroupRowTbl throws
// from at().
int32_t w(int n) { return KGroupRowTbl.at(static_cast<size_t>(n)); }

// The five amounts a summary formula works on.
struct Five {
    // n1 is the opening, n2 the debit total, n3 the credit total, n4 the closing and zenki the
    // previous-year figure. The operators work member by member and know no DAC, so operands must
    // already carry the sign of their summary line.
    Currency n1, n2, n3, n4, zenki;
    Five operator+(const Five& o) const { return {n1 + o.n1, n2 + o.n2, n3 + o.n3, n4 + o.n4, zenki + o.zenki}; }
    Five operator-(const Five& o) const { return {n1 - o.n1, n2 - o.n2, n3 - o.n3, n4 - o.n4, zenki - o.zenki}; }
};

// Clamps a ratio to -999..9999, so a tiny denominator cannot yield a figure beyond those bounds.
Currency limitRatio(Currency v)
{
    static const Currency hi = Currency::fromInt(9999);
    static const Currency lo = Currency::fromInt(-999);
    return v > hi ? hi : (v < lo ? lo : v);
}

class Sheet {
public:
    Sheet(std::vector<TBALANCE>& bal, int32_t kikan, int32_t startNo, int32_t endNo)
        : m_bal(bal), m_kikan(kikan), m_start(startNo), m_end(endNo)
    {
    }

    void accounts(int32_t syuukeiKbn);
    void summaries();
    void captions();
    void ratios();
    void openingOfLateStart();

private:
    // A missing row (no profit account, no owner's account) is the scratch
    // row: formulas still run, but nothing lands in a layout row.
    TBALANCE& row(int32_t r)
    {
        // Row 0 doubles as "not found", which is how an unset m_riekiRow or an unmatched row
        // search ends up here. Any other row outside the array throws from at().
        if (r == 0)
            return m_scratch;
        return m_bal.at(static_cast<size_t>(r));
    }
    // Returns a copy, so a formula may read and then overwrite the same row, as the running
    // subtotals in summaries() do.
    Five get(int32_t r) { TBALANCE& b = row(r); return {b.WNUM1, b.WNUM2, b.WNUM3, b.WNUM4, b.ZENKI}; }
    void set(int32_t r, const Five& f)
    {
        TBALANCE& b = row(r);
        b.WNUM1 = f.n1;
        b.WNUM2 = f.n2;
        b.WNUM3 = f.n3;
        b.WNUM4 = f.n4;
        b.ZENKI = f.zenki;
    }
    // Assigns opening, closing and previous-year figure; debit total 0 and
    // credit total the difference.
    void profit(int32_t r, const Five& f)
    {
        // The movements in f are ignored. With opening 100 and closing 160 the debit total becomes
        // 0 and the credit total 60; a fall in profit gives a negative credit total.
        TBALANCE& b = row(r);
        b.WNUM1 = f.n1;
        b.WNUM4 = f.n4;
        b.ZENKI = f.zenki;
        b.WNUM2 = Currency();
        b.WNUM3 = b.WNUM4 - b.WNUM1;
    }
    int32_t first() const { return fnFirstAccountRow(); }
    int32_t high() const { return static_cast<int32_t>(m_bal.size()) - 1; }

    // The caller's array, changed in place. No method here resizes it, so references to its rows
    // stay valid during a pass.
    std::vector<TBALANCE>& m_bal;
    TBALANCE m_scratch;
    int32_t m_kikan, m_start, m_end;
    // Set by accounts() and read by summaries() and openingOfLateStart(), so accounts() has to run
    // first. 0 means there is no row with GROUPM2 3340.
    int32_t m_riekiRow = 0;
};

// Works in passes over the account rows: opening and movements, then the reset of profit-and-loss
// openings, then closings and sub-account shares. The closing is derived from the opening, so the
// reset must stay before it.
void Sheet::accounts(int32_t syuukeiKbn)
{
    // Clears the summary rows as well as the accounts, because summaries() adds onto whatever the
    // amounts hold.
    for (TBALANCE& b : m_bal) {
        b.WNUM1 = b.WNUM2 = b.WNUM3 = b.WNUM4 = b.WNUM5 = b.ZENKI = Currency();
        for (int32_t j = 0; j < b.HOJONUM && j < static_cast<int32_t>(b.HOJOUTIWAKE.size()); ++j) {
            THOJOUTIWAKE& e = b.HOJOUTIWAKE[static_cast<size_t>(j)];
            e.WNUM1 = e.WNUM2 = e.WNUM3 = e.WNUM4 = Currency();
        }
    }
    auto entries = [](TBALANCE& b) {
        // A negative HOJONUM is raised to 0 before the cast, which would otherwise turn it into a
        // huge count. The vector's size caps it from above.
        const size_t n = std::min(static_cast<size_t>(std::max(b.HOJONUM, 0)), b.HOJOUTIWAKE.size());
        return std::span<THOJOUTIWAKE>(b.HOJOUTIWAKE.data(), n);
    };
    for (int32_t r = first(); r <= high(); ++r) {
        TBALANCE& b = m_bal[static_cast<size_t>(r)];
        const bool debit = debitNatured(b.KAMOKU.DAC);
        if (syuukeiKbn == 1) {
            b.WNUM1 = Currency();
            for (THOJOUTIWAKE& e : entries(b))
                e.WNUM1 = Currency();
        } else {
            // The opening is KAISIZAN rolled forward through the periods before the range. With
            // m_start 5, a debit-natured account with KAISIZAN 100, debits 50 and credits 30 in
            // periods 1..4 opens at 120. With m_start 1 the loop does not run.
            b.WNUM1 = b.KAISIZAN;
            for (THOJOUTIWAKE& e : entries(b))
                e.WNUM1 = e.KAISIZAN;
            for (int p = 1; p <= m_start - 1; ++p) {
                b.WNUM1 += debit ? b.KARSUM[p] - b.KASSUM[p] : b.KASSUM[p] - b.KARSUM[p];
                for (THOJOUTIWAKE& e : entries(b))
                    e.WNUM1 += debit ? e.KARSUM[p] - e.KASSUM[p] : e.KASSUM[p] - e.KARSUM[p];
            }
        }
        // Both ends are included, and debit and credit are summed without regard to DAC; the sign
        // comes in with the closing.
        for (int p = m_start; p <= m_end; ++p) {
            b.WNUM2 += b.KARSUM[p];
            b.WNUM3 += b.KASSUM[p];
            for (THOJOUTIWAKE& e : entries(b)) {
                e.WNUM2 += e.KARSUM[p];
                e.WNUM3 += e.KASSUM[p];
            }
        }
        // Previous-year slots lie 16 below the current ones, so end period 16 reads index 0 and
        // end period 4 reads index -12. These indexes are zero or negative for periods 1..16.
        if (m_kikan == -1 || m_kikan == 0 || m_kikan == 1 || m_kikan == 5) {
            b.ZENKI = b.TZANDAKA[m_end - 16];
        } else if (b.KAMOKU.BPFLG == u"P") {
            // A profit-and-loss account in the other ranges adds up the same periods of the
            // previous year: range 5..8 sums indexes -11..-8.
            for (int p = m_start; p <= m_end; ++p)
                b.ZENKI += b.EZANDAKA[p - 16];
        } else {
            b.ZENKI = b.TZANDAKA[m_end - 16];
        }
    }
    // Profit-and-loss accounts open at 0 for ranges after the first; their
    // sub-accounts with them, so that the breakdown shows the range's
    // figures and adds up to the account.
    if (m_kikan == 2 || m_kikan == 3 || m_kikan == 4 || m_kikan == 6 || m_kikan == 7) {
        for (int32_t r = first(); r <= high(); ++r) {
            TBALANCE& b = m_bal[static_cast<size_t>(r)];
            if (b.KAMOKU.BPFLG != u"P")
                continue;
            const int32_t k = AccInf.KAISINO;
            // For Kikan 7 both halves amount to KAISINO < m_start. With KAISINO 5, a range from 5
            // keeps its opening and one from 6 starts at 0. Kikan 2, 3, 4 and 6 clear it
            // regardless of KAISINO.
            if (m_kikan != 7 || (k == 1 && m_start > 1) || (k != 1 && k < m_start)) {
                b.WNUM1 = Currency();
                for (THOJOUTIWAKE& e : entries(b))
                    e.WNUM1 = Currency();
            }
        }
    }
    for (int32_t r = first(); r <= high(); ++r) {
        TBALANCE& b = m_bal[static_cast<size_t>(r)];
        const bool debit = debitNatured(b.KAMOKU.DAC);
        // Continuing the example, opening 120 with debits 50 and credits 30 closes at 140; a
        // credit-natured account with the same figures closes at 100.
        b.WNUM4 = debit ? b.WNUM1 + b.WNUM2 - b.WNUM3 : b.WNUM1 + b.WNUM3 - b.WNUM2;
        for (THOJOUTIWAKE& e : entries(b)) {
            e.WNUM4 = debit ? e.WNUM1 + e.WNUM2 - e.WNUM3 : e.WNUM1 + e.WNUM3 - e.WNUM2;
            // A zero account closing has no meaningful share and would mean a division by zero.
            if (b.WNUM4.isZero()) {
                e.WNUM5 = Currency();
            } else {
                // The share is scaled to thousandths before rounding, so that a tenth of a percent
                // survives: 1 out of 3 enters the rounding as about 333.3.
                const Currency share = Currency::fromDouble(e.WNUM4.toDouble() / b.WNUM4.toDouble() * 1000.0);
                e.WNUM5 = limitRatio(fnRoundTax(1, share) * Currency::fromRaw(1000));
            }
        }
    }
    m_riekiRow = 0;
    for (int32_t r = first(); r <= high(); ++r) {
        TBALANCE& b = m_bal[static_cast<size_t>(r)];
        // Row 3340 is a balancing figure worked out in summaries(), so its own opening, closing
        // and previous year are dropped while its movements stay. If several rows match, the last
        // becomes m_riekiRow.
        if (b.KAMOKU.GROUPM2 == u"3340") {
            m_riekiRow = r;
            b.WNUM1 = b.WNUM4 = b.ZENKI = Currency();
        }
    }
}

// Adds the accounts into their base lines, then builds subtotals in place. The order of the
// formulas matters: word 11 needs word 5 after it has taken in word 3. A second run without
// accounts() would count everything twice.
void Sheet::summaries()
{
    struct Range {
        const char* lo;
        const char* hi;
        int word;  // 0: row 46
    };
    // Both bounds are exclusive string comparisons and the first match wins. 5810 fits two entries
    // and goes to word 79; a code equal to a bound, such as 1120, belongs to neither neighbour.
    // Code 3340 matches no entry, which keeps the profit row out of the base lines. The -1 entries
    // end the search.
    static const std::array<Range, 46> ranges{{
        {"1000", "1120", 3}, {"1120", "1180", 5}, {"1180", "1280", 7}, {"1280", "1380", 9},
        {"1380", "1390", 11}, {"1390", "1580", 13}, {"1580", "1680", 15}, {"1680", "1780", 17},
        {"1780", "1790", 19}, {"1790", "1880", 21}, {"1880", "1900", 23}, {"1900", "2180", 25},
        {"2180", "2280", 27}, {"2280", "2380", 29}, {"2380", "2800", 31}, {"2800", "3180", 33},
        {"3180", "3210", 35}, {"3210", "3270", 37}, {"3270", "3280", 39}, {"3280", "3310", 41},
        {"3310", "3330", 43}, {"3380", "3480", 50}, {"3480", "3580", 52}, {"3580", "3680", 54},
        {"3680", "3800", 56}, {"3800", "3900", 58}, {"3900", "4800", 67}, {"4800", "5250", 69},
        {"5250", "5400", 71}, {"5400", "5580", 73}, {"5580", "5680", 75}, {"5680", "5688", 0},
        {"5688", "5780", 77}, {"5790", "5830", 79}, {"5800", "5900", 83}, {"5900", "6180", 85},
        {"6180", "6200", 87}, {"6200", "7180", 98}, {"7180", "7280", 100}, {"7280", "7300", 102},
        {"7300", "8180", 104}, {"8180", "8280", 106}, {"8280", "8290", 108}, {"8290", "8400", 111},
        {"", "", -1}, {"", "", -1},
    }};
    for (int32_t r = first(); r <= high(); ++r) {
        TBALANCE& a = m_bal[static_cast<size_t>(r)];
        const QString& code = a.KAMOKU.GROUPM2;
        for (const Range& rg : ranges) {
            if (rg.word < 0)
                break;
            if (!(QLatin1String(rg.lo) < code && code < QLatin1String(rg.hi)))
                continue;
            TBALANCE& s = row(rg.word == 0 ? 46 : w(rg.word));
            s.WCNT += 1;
            s.WNUM2 += a.WNUM2;
            s.WNUM3 += a.WNUM3;
            s.KAMOKU.DAC = a.KAMOKU.DAC;
            // A DAC 1 account closing at 500 and a DAC 2 account closing at 80 give 420. Movements
            // are added unsigned, so debits 700 and credits 200 plus credits 80 still explain the
            // 420 when both open at 0.
            if (a.KAMOKU.DAC == 1 || a.KAMOKU.DAC == 3) {
                s.WNUM1 += a.WNUM1;
                s.WNUM4 += a.WNUM4;
                s.ZENKI += a.ZENKI;
            } else if (a.KAMOKU.DAC == 2 || a.KAMOKU.DAC == 4) {
                s.WNUM1 -= a.WNUM1;
                s.WNUM4 -= a.WNUM4;
                s.ZENKI -= a.ZENKI;
            }
            break;
        }
    }
    // Replaces just the closing of rows 48 and 49 with the stored balance at the last period;
    // opening and movements are left alone.
    if (SystemDef.KessansyoTegataSosai == 1) {
        row(48).WNUM4 = row(48).TZANDAKA[m_end];
        row(49).WNUM4 = row(49).TZANDAKA[m_end];
    }
    set(w(5), get(w(5)) + get(w(3)));
    set(w(11), get(w(5)) + get(w(7)) + get(w(9)));
    set(w(19), get(w(13)) + get(w(15)) + get(w(17)));
    set(w(23), get(w(11)) + get(w(19)) + get(w(21)));
    set(w(31), get(w(25)) + get(w(27)) + get(w(29)));
    set(w(39), get(w(35)) + get(w(37)));
    // The sum in rest is taken before words 43 and 50 absorb other lines, otherwise amounts would
    // be deducted twice. The profit is what word 23 exceeds rest by, which makes word 58 agree
    // with word 23 in opening, closing and previous year.
    if (AccInf.DATATYPE == 1) {
        const int32_t p = m_riekiRow;
        const Five rest = get(w(31)) + get(w(33)) + get(w(39)) + get(w(41)) + get(w(43)) + get(w(50)) + get(w(52))
                          + get(w(54));
        const Five base = get(w(23));
        // Without a 3340 row this is the scratch row; the profit is read back from it by get(p)
        // and still reaches word 43.
        TBALANCE& pr = row(p);
        pr.WNUM1 = base.n1 - rest.n1;
        pr.WNUM4 = base.n4 - rest.n4;
        pr.ZENKI = base.zenki - rest.zenki;
        // The debit total is kept and the credit total solved for: opening 100, closing 160 and
        // debits 10 give credits 70.
        pr.WNUM3 = pr.WNUM4 - pr.WNUM1 + pr.WNUM2;
        set(w(43), get(w(43)) + get(p));
        set(w(45), get(w(41)) + get(w(43)));
        set(w(50), get(w(50)) + get(w(33)) + get(w(39)) + get(w(45)));
        set(w(56), get(w(50)) + get(w(52)) + get(w(54)));
    } else {
        const int32_t p = w(50);
        set(w(45), get(w(41)) + get(w(43)));
        // Here word 50 itself is the balancing figure and whatever the accounts added to it is
        // overwritten. Word 45 must be complete first. Word 56 then equals word 23 less word 31.
        profit(p, get(w(23)) - (get(w(31)) + get(w(33)) + get(w(39)) + get(w(45))));
        set(w(56), get(w(33)) + get(w(39)) + get(w(45)) + get(p));
    }
    set(w(58), get(w(31)) + get(w(56)));
    set(47, get(w(73)) + get(w(75)) + get(46) + get(w(77)));
    set(w(81), get(w(73)) + get(w(75)) + get(46) + get(w(77)) + get(w(79)));
    set(w(71), get(w(69)) + get(w(81)) + get(w(71)));
    set(w(69), get(w(81)));
    // Each profit line feeds the next, so the five calls must keep their order. With word 67 at
    // 1000, word 71 at 600 and word 85 at 250, word 83 becomes 400 and word 87 becomes 150.
    profit(w(83), get(w(67)) - get(w(71)));
    profit(w(87), get(w(83)) - get(w(85)));
    profit(w(102), get(w(87)) + get(w(98)) - get(w(100)));
    profit(w(108), get(w(102)) + get(w(104)) - get(w(106)));
    // Word 111 holds the sum of accounts 8290..8400 up to here; it is read as the deduction and
    // then replaced by the result.
    profit(w(111), get(w(108)) - get(w(111)));
}

// Needs the closings from summaries(), since their sign selects the caption.
void Sheet::captions()
{
    TIBTransaction* a = AccDbLink().IBTransactionDAT;
    if (!a)
        throw ENotConnectedError(QStringLiteral("pcSisanhyoKikan captions"), QStringLiteral("the data set is not connected"));
    // One transaction spans all five lookups, because pcGokeiMeisyo_Get starts none itself.
    platform::OwnTransaction own(*a);
    try {
        for (int word : {83, 87, 102, 108, 111}) {
            TBALANCE& b = row(w(word));
            QString name;
            // The present KNAME goes in as the default, so a line without an ACCTOTALNAME row
            // keeps its caption.
            pcGokeiMeisyo_Get(b.KAMOKU.GROUPM2, b.KAMOKU.KNAME, name, b.WNUM4);
            b.KAMOKU.KNAME = name;
        }
        own.Commit();
    } catch (const EIBError& e) {
        pcErrFbAccess(e, QStringLiteral("pcBalanceSheet_Calcu"), QString(), true);
        throw;
    }
}

// Gives each row its closing as a share of the closing of its section's total. Sub-account shares
// are not touched; accounts() already measured them against their account.
void Sheet::ratios()
{
    const int32_t b23 = w(23), b58 = w(58), b67 = w(67);
    for (int32_t r = 0; r <= high(); ++r) {
        TBALANCE& b = m_bal[static_cast<size_t>(r)];
        const QString& code = b.KAMOKU.GROUPM2;
        int32_t base = -1;
        if (u"1000" < code && code < u"1900")
            base = b23;
        else if (u"2000" < code && code < u"3900")
            base = b58;
        else if (u"4000" < code && code <= u"8400")
            base = b67;
        // Codes outside the three sections, 1900 and 2000 among them, keep the 0 set by
        // accounts(), as do rows whose denominator is zero.
        if (base < 0)
            continue;
        const Currency denom = m_bal.at(static_cast<size_t>(base)).WNUM4;
        if (denom.isZero())
            continue;
        b.WNUM5 = limitRatio(fnKouseiRitu_Round(b.WNUM4.toDouble() / denom.toDouble()));
    }
    // The totals are set to 100 outright, which also covers a total of zero that the loop skipped.
    for (int32_t r : {b23, b58, b67})
        m_bal.at(static_cast<size_t>(r)).WNUM5 = Currency::fromInt(100);
}

// Replaces openings with figures built from KKousei when the books start after period 1. Closings
// stay as they are, so the captions and ratios computed before remain valid.
void Sheet::openingOfLateStart()
{
    if (!(AccInf.KAISINO > 1 && (m_kikan == -1 || m_kikan == 7)))
        return;
    // These openings still hold the sums from summaries() and must be cleared before KKousei is
    // added up.
    for (int word : {23, 31, 56, 33, 35, 37, 39, 41, 43, 50, 52, 54, 58})
        row(w(word)).WNUM1 = Currency();
    struct Target {
        const char* lo;
        const char* hi;
        int word;
    };
    static const std::array<Target, 12> targets{{
        {"1000", "1900", 23}, {"1900", "2800", 31}, {"2800", "3180", 33}, {"3180", "3210", 35},
        {"3210", "3270", 37}, {"3270", "3280", 39}, {"3280", "3310", 41}, {"3310", "3330", 43},
        {"3380", "3480", 50}, {"3480", "3580", 52}, {"3580", "3680", 54}, {"3680", "3800", 56},
    }};
    // Rows that are not found stay 0 and lead to the scratch row.
    int32_t kasi = 0, kari = 0, motoire = 0;
    for (int32_t r = first(); r <= high(); ++r) {
        TBALANCE& b = m_bal[static_cast<size_t>(r)];
        const QString& code = b.KAMOKU.GROUPM2;
        if (!(u"1000" < code && code < u"3800"))
            continue;
        b.WNUM1 = b.KKousei;
        if (AccInf.DATATYPE == 2) {
            if (b.KAMOKU.GROUPM1 == u"1100" && b.WSUBREC == 24)
                kasi = r;
            else if (b.KAMOKU.GROUPM1 == u"2100" && b.WSUBREC == 22)
                kari = r;
            else if (b.KAMOKU.GROUPM1 == u"2100" && b.WSUBREC == 23)
                motoire = r;
        }
        // The signs follow the same DAC rule as in summaries(). Codes between the entries, such as
        // 3340, get their own opening but add to no total.
        for (const Target& t : targets) {
            if (QLatin1String(t.lo) < code && code < QLatin1String(t.hi)) {
                TBALANCE& tr = row(w(t.word));
                if (b.KAMOKU.DAC == 1 || b.KAMOKU.DAC == 3)
                    tr.WNUM1 += b.KKousei;
                else if (b.KAMOKU.DAC == 2 || b.KAMOKU.DAC == 4)
                    tr.WNUM1 -= b.KKousei;
                break;
            }
        }
    }
    if (AccInf.DATATYPE == 2) {
        // Folds the difference between the totals and the two other rows into motoire, then clears
        // those two; the sum must come first. With kari 30, kasi 50, motoire 200 and x 100,
        // motoire opens at 280.
        const Currency x = row(w(23)).WNUM1 - (row(w(31)).WNUM1 + row(w(33)).WNUM1);
        row(motoire).WNUM1 = row(kari).WNUM1 - row(kasi).WNUM1 + row(motoire).WNUM1 + x;
        row(kasi).WNUM1 = Currency();
        row(kari).WNUM1 = Currency();
    } else if (AccInf.DATATYPE == 1) {
        // Reads the row at the moment of the call, so the assignments below depend on their order:
        // 39 before the profit, then 43, 45, 50 and 56, each using the one just rebuilt.
        auto n1 = [&](int word) { return row(w(word)).WNUM1; };
        row(w(39)).WNUM1 = n1(35) + n1(37);
        TBALANCE& p = row(m_riekiRow);
        p.WNUM1 = n1(23) - (n1(31) + n1(33) + n1(39) + n1(41) + n1(43) + n1(50) + n1(52) + n1(54));
        row(w(43)).WNUM1 = n1(43) + p.WNUM1;
        row(w(45)).WNUM1 = n1(41) + n1(43);
        row(w(50)).WNUM1 = n1(50) + n1(33) + n1(39) + n1(45);
        row(w(56)).WNUM1 = n1(50) + n1(52) + n1(54);
        // This table is shared outside the class, so the clearing is visible beyond this call.
        KikanSagakuTbl.fill(Currency());
        // The profit row's opening has just changed, so the credit total of word 111 is recomputed
        // from its closing less the new opening.
        row(w(111)).WNUM3 = p.WNUM4 - p.WNUM1;
    }
}

} // namespace

void pcGokeiMeisyo_Get(const QString& Code, const QString& DefaultName, QString& Name, Currency Amount)
{
    // Set first so that a missing row returns the default, without the suffix.
    Name = DefaultName;
    const QString suffix = SystemDef.KingakuPlus == 1 ? QStringLiteral("金額") : QString();
    std::unique_ptr<TIBQuery> q = fnCreateQuery(AccDatName);
    if (!q)
        throw ENotConnectedError(QStringLiteral("pcGokeiMeisyo_Get"), QStringLiteral("the data set is not connected"));
    q->SQL.Add(QStringLiteral("SELECT PLUSNAME,MINUSNAME,MODIFY FROM ACCTOTALNAME WHERE (KGROUP=:KGROUP)"));
    q->ParamByName(QStringLiteral("KGROUP")).SetAsString(Code);
    q->Open();
    if (!q->Eof()) {
        // Sign and suffix count only when MODIFY is 1; otherwise PLUSNAME is used as it stands,
        // even for a negative amount. Zero counts as plus.
        if (q->FieldByName(QStringLiteral("MODIFY")).AsInteger() == 1)
            Name = (Amount >= Currency() ? q->FieldByName(QStringLiteral("PLUSNAME")).AsString()
                                         : q->FieldByName(QStringLiteral("MINUSNAME")).AsString())
                   + suffix;
        else
            Name = q->FieldByName(QStringLiteral("PLUSNAME")).AsString();
    }
    q->Close();
}

void pcBalanceSheet_Calcu(std::vector<TBALANCE>& Bal, int32_t SyuukeiKbn, int32_t Kikan, int32_t StartNo,
                          int32_t EndNo)
{
    if (StartNo < 1 && Kikan == 0)
        pcMessageDlgComma(QStringLiteral("期間番号は「1～16」です。 [%1-%2]").arg(StartNo).arg(EndNo), mtError);
    // Presets override the numbers passed in: Kikan 2 with 1..16 still computes 5..8. Values such
    // as -1, 0 and 7 keep the caller's range.
    switch (Kikan) {
    case 1: StartNo = 1; EndNo = 4; break;
    case 2: StartNo = 5; EndNo = 8; break;
    case 3: StartNo = 9; EndNo = 12; break;
    case 4: StartNo = 13; EndNo = 16; break;
    case 5: StartNo = 1; EndNo = 8; break;
    case 6: StartNo = 9; EndNo = 16; break;
    default: break;
    }
    // The steps build on each other and must keep this order. If captions() throws, Bal already
    // holds the new amounts, but the ratios and late-start openings have not been done.
    Sheet s(Bal, Kikan, StartNo, EndNo);
    s.accounts(SyuukeiKbn);
    s.summaries();
    s.captions();
    s.ratios();
    s.openingOfLateStart();
}
