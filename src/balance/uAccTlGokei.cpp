/*
 * Turns account rows into the chart's summary rows in two passes over one TBALANCE array:
 * pcTlGokei_Kasan adds accounts by code range, then pcTlGokei_Siki forms the subtotals from those
 * sums. Both reach the amounts through TTlField accessors, so the same code serves balances,
 * budgets and opening amounts. Both also build on what the summary rows already hold;
 * pcTlTukiGokei_Calcu therefore zeroes them first, while pcTlTukiYosanGokei_Calcu adds onto them.
 * Composition ratios come last, because their bases are rows the formulas have just filled.
 */
#include "balance/uAccTlGokei.h"

#include "balance/core/uAccBalance.h"

#include <stdexcept>

namespace {

TBALANCE& at(std::vector<TBALANCE>& bal, int32_t r)
{
    if (r < 0)
        throw std::out_of_range("balance row below 0");
    return bal.at(static_cast<size_t>(r));
}

// Fifty-five entries cover rows 0..54. Checking up front makes a short array fail before a sum has
// been changed, not halfway through the passes.
void requireRows(const std::vector<TBALANCE>& bal)
{
    if (bal.size() < 55)
        throw std::out_of_range("medical balance array shorter than its summary rows");
}

} // namespace

int32_t fnTlChartKind(int32_t JigyoKbn) { return (JigyoKbn == 2 || JigyoKbn == 4) ? 2 : 1; }

void pcTlGokei_Kasan(std::vector<TBALANCE>& Bal, int32_t ChartKind, const std::vector<TTlField>& Fields)
{
    requireRows(Bal);
    const int32_t high = static_cast<int32_t>(Bal.size()) - 1;
    // Codes compare as strings and strictly. With summary rows coded 1100 and 1200, account 1050
    // goes to the first and 1150 to the second, while an account coded exactly 1100 goes to
    // neither.
    QString bound = QStringLiteral("1000");
    for (int32_t s = 1; s <= 53; ++s) {
        TBALANCE& sum = at(Bal, s);
        // A row without a code is skipped before the bound moves, so the next coded row also takes
        // the accounts of its range.
        if (sum.KAMOKU.GROUPM1.isEmpty())
            continue;
        const QString& own = ChartKind == 2 ? sum.KAMOKU.GROUPR1 : sum.KAMOKU.GROUPM1;
        for (int32_t a = TlKamokuRowStart; a <= high; ++a) {
            TBALANCE& acc = at(Bal, a);
            const QString& code = ChartKind == 2 ? acc.KAMOKU.GROUPR1 : acc.KAMOKU.GROUPM1;
            if (!(bound < code && code < own))
                continue;
            const int32_t dac = acc.KAMOKU.DAC;
            sum.KAMOKU.DAC = dac;
            for (const TTlField& f : Fields) {
                if (dac == 1 || dac == 3)
                    f(sum) += f(acc);
                else if (dac == 2 || dac == 4)
                    f(sum) -= f(acc);
            }
        }
        // The lower bound follows GROUPM1 under both chart kinds; only the upper limit switches to
        // GROUPR1.
        bound = sum.KAMOKU.GROUPM1;
    }
}

void pcTlGokei_Siki(std::vector<TBALANCE>& Bal, const TTlField& Field, int FirstStep, int LastStep)
{
    requireRows(Bal);
    auto r = [&](int32_t n) -> Currency& { return Field(at(Bal, n)); };
    // Ascending order matters, since later steps read rows that earlier ones wrote. Steps 1, 10,
    // 11, 12, 18 and 19 also read the row they write, so running them twice on the same amounts
    // gives a different result.
    for (int step = FirstStep; step <= LastStep; ++step) {
        switch (step) {
        case 1: r(2) = r(2) + r(1); break;
        case 2: r(5) = r(2) + r(3) + r(4); break;
        case 3: r(9) = r(6) + r(7) + r(8); break;
        case 4: r(11) = r(5) + r(9) + r(10); break;
        case 5: r(14) = r(12) + r(13); break;
        // Row 19 is the remainder that makes row 24 equal row 11. With row 11 at 100 and rows
        // 14..18 and 22 at 30, 10, 5, 8, 2 and 5, it becomes 40; then row 21 is 50, row 23 is 70
        // and row 24 is 100.
        case 6: r(19) = r(11) - (r(14) + r(15) + r(16) + r(17) + r(18) + r(22)); break;
        case 7: r(21) = r(17) + r(18) + r(19); break;
        case 8: r(23) = r(15) + r(16) + r(21) + r(22); break;
        case 9: r(24) = r(14) + r(23); break;
        case 10: r(26) = r(25) + r(26); break;
        case 11: r(28) = r(27) + r(28); break;
        case 12: r(30) = r(29) + r(30); break;
        case 13: r(32) = r(26) + r(28) + r(30) + r(31); break;
        case 14: r(41) = r(33) + r(34) + r(35) + r(36) + r(37) + r(38) + r(39) + r(40); break;
        case 15: r(42) = r(32) - r(41); break;
        case 16: r(45) = r(42) + r(43) - r(44); break;
        case 17: r(48) = r(45) + r(46) - r(47); break;
        case 18: r(49) = r(48) - r(49); break;
        case 19: r(50) = r(49) + r(50); break;
        case 20: r(53) = r(50) + r(51) - r(52); break;
        case 21: r(20) = r(49); break;
        default: throw std::out_of_range("summary formula step outside 1..21");
        }
    }
}

Currency fnKouseiRitu_Check(Currency Value)
{
    if (Value > Currency::fromInt(9999) || Value < Currency::fromInt(-999))
        return Currency();
    return Value;
}

void pcTlTukiGokei_Calcu(std::vector<TBALANCE>& Bal, int32_t Slot, int32_t JigyoKbn)
{
    requireRows(Bal);
    if (Slot < SlotLow || Slot > SlotHigh)
        throw std::out_of_range("slot outside the balance arrays");
    for (int32_t r = 0; r <= 60 && r < static_cast<int32_t>(Bal.size()); ++r) {
        TBALANCE& b = at(Bal, r);
        // TOUKI_KISHU has no slot, yet it is summed on each call; without this reset, a run over
        // several slots would multiply it.
        b.TOUKI_KISHU = Currency();
        if (Slot == 16)
            b.KAISIZAN_A[0] = b.KAISIZAN_A[1] = b.KAISIZAN_A[2] = Currency();
    }
    for (int32_t r = 0; r <= 53; ++r) {
        at(Bal, r).TZANDAKA[Slot] = Currency();
        at(Bal, r).EZANDAKA[Slot] = Currency();
    }
    const TTlField tz = [Slot](TBALANCE& b) -> Currency& { return b.TZANDAKA[Slot]; };
    const TTlField ez = [Slot](TBALANCE& b) -> Currency& { return b.EZANDAKA[Slot]; };
    std::vector<TTlField> fields{tz, ez, [](TBALANCE& b) -> Currency& { return b.TOUKI_KISHU; }};
    if (Slot == 16)
        for (int y = 0; y <= 2; ++y)
            fields.push_back([y](TBALANCE& b) -> Currency& { return b.KAISIZAN_A[y]; });
    pcTlGokei_Kasan(Bal, fnTlChartKind(JigyoKbn), fields);
    pcTlGokei_Siki(Bal, tz);
    pcTlGokei_Siki(Bal, ez);

    const Currency assets = at(Bal, 11).TZANDAKA[Slot];
    const Currency liabilities = at(Bal, 24).TZANDAKA[Slot];
    const Currency revenue = at(Bal, 32).TZANDAKA[Slot];
    for (TBALANCE& b : Bal) {
        bool ok = false;
        const int code = b.KAMOKU.GROUPM1.toInt(&ok);
        Currency base;
        if (!ok)
            continue;
        if (code >= 1000 && code <= 1900)
            base = assets;
        else if (code >= 2000 && code <= 3900)
            base = liabilities;
        else if (code >= 4000 && code <= 9500)
            base = revenue;
        else
            continue;
        // A zero base would divide by zero, so such a row keeps the KOUSEI it had, as do rows
        // whose code is not a number or lies outside the three ranges.
        if (base == Currency())
            continue;
        b.KOUSEI[Slot] = fnKouseiRitu_Check(fnKouseiRitu_Round(b.TZANDAKA[Slot].toDouble() / base.toDouble()));
    }
}

void pcTlTukiYosanGokei_Calcu(std::vector<TBALANCE>& Bal, int32_t Slot)
{
    const std::vector<TTlField> fields{
        [Slot](TBALANCE& b) -> Currency& { return b.YOSAN[Slot]; },
        [Slot](TBALANCE& b) -> Currency& { return b.PROYOSAN[0][Slot]; },
        [Slot](TBALANCE& b) -> Currency& { return b.PROYOSAN[1][Slot]; },
        [Slot](TBALANCE& b) -> Currency& { return b.PROYOSAN[2][Slot]; },
        [Slot](TBALANCE& b) -> Currency& { return b.PROJISSEKI[Slot]; },
    };
    pcTlGokei_Kasan(Bal, 1, fields);
    // Stopping at step 20 leaves out the copy of row 49 into row 20.
    for (const TTlField& f : fields)
        pcTlGokei_Siki(Bal, f, 10, 20);
}
