/*
 * Turns the account rows of a monthly balance into summary rows, one slot at a time. Each
 * account's group code selects an accumulation line, the line names a summary row, and the amount
 * is added there with the sign its DAC calls for. Fixed formulas then derive the totals in place,
 * so a figure may be totalled only once per accumulation. The slot pass also records in the shared
 * state which rows take the balancing profit; the pass over the opening figures relies on that
 * state and must follow it.
 */
#include "balance/uAccTukiGokei.h"

#include "balance/core/uAccBalance.h"

#include <QHash>

#include <array>
#include <stdexcept>

namespace {

// Row 46 is addressed by its number; every other summary row by its word.
constexpr int Row46 = -46;

// The word is an index into KGroupRowTbl, not a row number, except for the negative marker Row46.
// Bounds are compared as text, so all codes must have the same length.
struct Line {
    const char16_t* lo;
    const char16_t* hi;
    int word;
};

// Accumulation lines in the order they are tried; both bounds excluded.
// Lines 27.. (index 26 on) are the profit-and-loss lines the budget summary
// uses. Lines 34 and 35 overlap on purpose: 5801..5829 go to the first.
constexpr std::array<Line, 44> Lines{{
    {u"1000", u"1120", 3},   {u"1120", u"1180", 5},   {u"1180", u"1280", 7},   {u"1280", u"1380", 9},
    {u"1380", u"1390", 11},  {u"1390", u"1580", 13},  {u"1580", u"1680", 15},  {u"1680", u"1780", 17},
    {u"1780", u"1790", 19},  {u"1790", u"1880", 21},  {u"1880", u"1900", 23},  {u"1900", u"2180", 25},
    {u"2180", u"2280", 27},  {u"2280", u"2380", 29},  {u"2380", u"2800", 31},  {u"2800", u"3180", 33},
    {u"3180", u"3210", 35},  {u"3210", u"3270", 37},  {u"3270", u"3280", 39},  {u"3280", u"3310", 41},
    {u"3310", u"3330", 43},  {u"3380", u"3480", 50},  {u"3480", u"3580", 52},  {u"3580", u"3680", 54},
    {u"3680", u"3800", 56},  {u"3800", u"3900", 58},  {u"3900", u"4800", 67},  {u"4800", u"5250", 69},
    {u"5250", u"5400", 71},  {u"5400", u"5580", 73},  {u"5580", u"5680", 75},  {u"5680", u"5688", Row46},
    {u"5688", u"5780", 77},  {u"5780", u"5830", 79},  {u"5800", u"5900", 83},  {u"5900", u"6180", 85},
    {u"6180", u"6200", 87},  {u"6200", u"7180", 98},  {u"7180", u"7280", 100}, {u"7280", u"7300", 102},
    {u"7300", u"8180", 104}, {u"8180", u"8280", 106}, {u"8280", u"8290", 108}, {u"8290", u"8400", 111},
}};
// Tied to the position of the 3900..4800 line in the table; a line inserted above that one has to
// raise it.
constexpr size_t FirstProfitLine = 26;

// The marker is negative and must be caught before the cast. Any other word outside the table
// throws.
int32_t wordRow(int word)
{
    if (word == Row46)
        return 46;
    return KGroupRowTbl.at(static_cast<size_t>(word));
}

TBALANCE& at(std::vector<TBALANCE>& bal, int32_t r)
{
    if (r < 0)
        throw std::out_of_range("balance row below 0");
    return bal.at(static_cast<size_t>(r));
}

// The first line from firstLine on that encloses an account code; -1 when
// none does. The lines are fixed, so the answer for a code is kept (every
// slot asks again for every account).
int lineOf(const QString& code, size_t firstLine)
{
    // One table serves searches from the top and the other every later start, so just one start
    // value other than 0 may be in use. Being per thread, the tables need no lock.
    thread_local std::array<QHash<QString, int>, 2> known;
    QHash<QString, int>& memo = known[firstLine == 0 ? 0 : 1];
    const auto found = memo.constFind(code);
    if (found != memo.cend())
        return *found;
    int line = -1;
    for (size_t i = firstLine; i < Lines.size(); ++i) {
        const Line& l = Lines[i];
        // Both comparisons are strict: 5815 stops at the line with word 79, 5850 goes on to word
        // 83, and 1120 itself matches nothing.
        if (QStringView(l.lo) < QStringView(code) && QStringView(code) < QStringView(l.hi)) {
            line = static_cast<int>(i);
            break;
        }
    }
    // Beyond this size new codes are searched afresh each time; the answer stays the same. Codes
    // without a line are kept too, as -1.
    if (memo.size() < 100000)
        memo.insert(code, line);
    return line;
}

// The summary row an account code adds into; -1 when no line encloses it.
int32_t lineRow(const QString& code, size_t firstLine)
{
    const int line = lineOf(code, firstLine);
    return line < 0 ? -1 : wordRow(Lines[static_cast<size_t>(line)].word);
}

// One figure of a row, addressed through a small accessor so that the same
// formulas serve every figure.
template <typename F>
struct Figures {
    std::vector<TBALANCE>& bal;
    F field;
    // Returns a reference into the balance array, so the formulas write straight into the rows
    // although the object is passed by value.
    Currency& operator()(int word) { return field(at(bal, wordRow(word))); }
    Currency& row(int32_t r) { return field(at(bal, r)); }
};
template <typename F>
Figures<F> figures(std::vector<TBALANCE>& bal, F f)
{
    return Figures<F>{bal, f};
}

// Balance-sheet totals (steps 1..8). Data of a corporation puts the
// balancing profit on the profit account's row and into w43; other data put
// it into the equity row KojinRiekiRow.
template <typename F>
void balanceSheetTotals(Figures<F> w, const TTukiGokeiState& st)
{
    // Adds onto the row's own content, so a second run without fresh accumulation would count w(3)
    // twice.
    w(5) = w(5) + w(3);
    w(11) = w(5) + w(7) + w(9);
    w(19) = w(13) + w(15) + w(17);
    w(23) = w(11) + w(19) + w(21);
    w(31) = w(25) + w(27) + w(29);
    w(39) = w(35) + w(37);
    if (AccInf.DATATYPE == 1) {
        // The profit is what makes both sides agree. With w(23) = 1000, w(31) = 400, w(33) = 100,
        // w(50) = 300 and the rest 0 it is 200; w(50) then becomes 600 and w(58) 1000. It has to
        // be taken before w(43) and w(50) are overwritten.
        w.row(st.RiekiRow) = w(23) - (w(31) + w(33) + w(39) + w(41) + w(43) + w(50) + w(52) + w(54));
        w(43) = w(43) + w.row(st.RiekiRow);
        w(45) = w(41) + w(43);
        w(50) = w(50) + w(33) + w(39) + w(45);
        w(56) = w(50) + w(52) + w(54);
    } else {
        w(45) = w(41) + w(43);
        // KojinRiekiRow is the row of word 50, so the balancing amount replaces whatever was
        // accumulated there.
        w.row(st.KojinRiekiRow) = w(23) - (w(31) + w(33) + w(39) + w(45));
        w(56) = w(33) + w(39) + w(45) + w.row(st.KojinRiekiRow);
    }
    w(58) = w(31) + w(56);
}

// Profit-and-loss totals (steps 9..16).
template <typename F>
void profitTotals(Figures<F> w)
{
    w(81) = w(73) + w(75) + w.row(46) + w(77) + w(79);
    // Uses the accumulated w(69) before the next line replaces it with w(81).
    w(71) = w(69) + w(81) + w(71);
    w(69) = w(81);
    w(83) = w(67) - w(71);
    w(87) = w(83) - w(85);
    w(102) = w(87) + w(98) - w(100);
    w(108) = w(102) + w(104) - w(106);
    // The right-hand w(111) is still the accumulated amount, the left one the result: 300 less 90
    // leaves 210.
    w(111) = w(108) - w(111);
}

// A DAC outside 1..4 leaves the target unchanged.
void addSigned(Currency& dst, Currency src, int32_t dac)
{
    if (dac == 1 || dac == 3)
        dst += src;
    else if (dac == 2 || dac == 4)
        dst -= src;
}

} // namespace

Currency fnKouseiRitu_Limit(Currency x)
{
    static const Currency hi = Currency::fromInt(9999);
    static const Currency lo = Currency::fromInt(-999);
    if (x > hi)
        return hi;
    if (x < lo)
        return lo;
    return x;
}

void pcTukiGokei_Calcu(std::vector<TBALANCE>& Bal, int32_t t, TTukiGokeiState& State)
{
    const int32_t first = fnFirstAccountRow();
    const int32_t high = static_cast<int32_t>(Bal.size()) - 1;
    if (t < SlotLow || t > SlotHigh)
        throw std::out_of_range("slot outside the balance arrays");

    for (int32_t r = 0; r < first; ++r) {
        TBALANCE& b = at(Bal, r);
        // Every slot call adds the opening figures again, so they are cleared each time. The three
        // yearly openings are cleared and added only in the call for slot 16.
        b.TOUKI_KISHU = Currency();
        if (t == 16)
            b.KAISIZAN_A[0] = b.KAISIZAN_A[1] = b.KAISIZAN_A[2] = Currency();
    }

    State.RiekiRow = 0;
    for (int32_t r = first; r <= high; ++r) {
        TBALANCE& b = at(Bal, r);
        // Code 3340 lies between two accumulation lines and is added to none; its amount reaches
        // the totals through the balancing profit. Without such an account the profit goes to row
        // 0.
        if (b.KAMOKU.GROUPM2 == u"3340") {
            State.RiekiRow = r;
            b.WNUM1 = b.WNUM2 = b.WNUM3 = b.WNUM4 = Currency();
        }
    }

    for (int32_t r = first; r <= high; ++r) {
        const TBALANCE& src = at(Bal, r);
        const int32_t target = lineRow(src.KAMOKU.GROUPM2, 0);
        if (target < 0)
            continue;
        TBALANCE& dst = at(Bal, target);
        const int32_t dac = src.KAMOKU.DAC;
        dst.KAMOKU.DAC = dac;
        addSigned(dst.TZANDAKA[t], src.TZANDAKA[t], dac);
        addSigned(dst.EZANDAKA[t], src.EZANDAKA[t], dac);
        addSigned(dst.TOUKI_KISHU, src.TOUKI_KISHU, dac);
        if (t == 16)
            for (int y = 0; y <= 2; ++y)
                addSigned(dst.KAISIZAN_A[y], src.KAISIZAN_A[y], dac);
    }

    if (AccInf.DATATYPE != 1)
        State.KojinRiekiRow = KGroupRowTbl.at(50);
    auto tz = figures(Bal, [t](TBALANCE& b) -> Currency& { return b.TZANDAKA[t]; });
    auto ez = figures(Bal, [t](TBALANCE& b) -> Currency& { return b.EZANDAKA[t]; });
    balanceSheetTotals(tz, State);
    balanceSheetTotals(ez, State);
    profitTotals(tz);
    profitTotals(ez);

    // Looked up after the totals, since the ratios divide by finished figures. Where the base is
    // zero the row's ratio is left as it was.
    const int32_t assets = wordRow(23), liabilities = wordRow(58), revenue = wordRow(67);
    for (int32_t r = 0; r <= high; ++r) {
        TBALANCE& b = at(Bal, r);
        const QString& code = b.KAMOKU.GROUPM2;
        int32_t base = -1;
        if (u"1000" < code && code < u"1900")
            base = assets;
        else if (u"2000" < code && code < u"3900")
            base = liabilities;
        else if (u"4000" < code && code < u"8400")
            base = revenue;
        if (base < 0)
            continue;
        const Currency d = at(Bal, base).TZANDAKA[t];
        if (d == Currency())
            continue;
        b.KOUSEI[t] = fnKouseiRitu_Limit(fnKouseiRitu_Round(b.TZANDAKA[t].toDouble() / d.toDouble()));
    }
}

void pcTukiKisyuGokei_Calcu(std::vector<TBALANCE>& Bal, const TTukiGokeiState& State)
{
    // Needs the accumulations and the state left by pcTukiGokei_Calcu, whose slot 16 call fills
    // the yearly openings. A later slot call would clear these totals again.
    balanceSheetTotals(figures(Bal, [](TBALANCE& b) -> Currency& { return b.TOUKI_KISHU; }), State);
    for (int y = 0; y <= 2; ++y)
        balanceSheetTotals(figures(Bal, [y](TBALANCE& b) -> Currency& { return b.KAISIZAN_A[y]; }), State);
}

void pcTukiYosanGokei_Calcu(std::vector<TBALANCE>& Bal, int32_t t)
{
    const int32_t first = fnFirstAccountRow();
    const int32_t high = static_cast<int32_t>(Bal.size()) - 1;
    for (int32_t r = first; r <= high; ++r) {
        const TBALANCE& src = at(Bal, r);
        // Starting at the profit-and-loss lines leaves balance-sheet accounts out of the budgets.
        const int32_t target = lineRow(src.KAMOKU.GROUPM2, FirstProfitLine);
        if (target < 0)
            continue;
        TBALANCE& dst = at(Bal, target);
        const int32_t dac = src.KAMOKU.DAC;
        addSigned(dst.YOSAN[t], src.YOSAN[t], dac);
        for (int k = 0; k <= 2; ++k)
            addSigned(dst.PROYOSAN[k][t], src.PROYOSAN[k][t], dac);
        addSigned(dst.PROJISSEKI[t], src.PROJISSEKI[t], dac);
    }
    // Each figure gets its own pass, after all accounts are in. Nothing is cleared here, so a
    // second call for the same slot would add the accounts again.
    profitTotals(figures(Bal, [t](TBALANCE& b) -> Currency& { return b.YOSAN[t]; }));
    for (int k = 0; k <= 2; ++k)
        profitTotals(figures(Bal, [t, k](TBALANCE& b) -> Currency& { return b.PROYOSAN[k][t]; }));
    profitTotals(figures(Bal, [t](TBALANCE& b) -> Currency& { return b.PROJISSEKI[t]; }));
}
