#pragma once
// The reader of the monthly engines' past-year and budget results (standard
// and medical data share it): each record goes to the row of its account
// (and sub-account entry) or line; a key without a row is skipped and
// logged. Past years add the opening and the movements of their slots;
// budgets add the three plans and the actual figures of the month slots.

#include "common/uAccRecord.h"

#include "platform/db/IBSQL.h"

#include <QHash>
#include <QLoggingCategory>
#include <QPair>
#include <QString>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <vector>

const QLoggingCategory& lcTukiReader();

inline QString tukiTwo(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

struct TTukiColumns {
    std::array<QString, 17> zan, yosan, yosan2, yosan3, jisseki, jkubun;
    TTukiColumns()
    {
        for (int n = 1; n <= 16; ++n) {
            const size_t i = static_cast<size_t>(n);
            zan[i] = QStringLiteral("ZAN") + tukiTwo(n);
            yosan[i] = QStringLiteral("YOSAN") + tukiTwo(n);
            yosan2[i] = QStringLiteral("YOSAN2") + tukiTwo(n);
            yosan3[i] = QStringLiteral("YOSAN3") + tukiTwo(n);
            jisseki[i] = QStringLiteral("JISSEKI") + tukiTwo(n);
            jkubun[i] = QStringLiteral("JKUBUN") + tukiTwo(n);
        }
    }
};
inline const TTukiColumns& tukiCols()
{
    static const TTukiColumns c;
    return c;
}

// Reads the past-year and budget results of the monthly engines into the
// rows of a balance array (shared by the standard and the medical engine).
struct TTukiReader {
    std::vector<TBALANCE>& Bal;
    int32_t PaperKbn;
    int32_t P;  // period number of the first input month
    TIBSQL& q;
    int32_t FirstRow = 51;  // the first account row
    bool MatchGroupR2 = false;  // medical chart kinds 2 and 4: lines by GROUPR2
    bool Rule9301 = false;  // medical: account 9301's opening counts as movement
    bool pastYearsRead = false;

    TBALANCE& row(int32_t r)
    {
        if (r < 0)
            throw std::out_of_range("balance row below 0");
        return Bal.at(static_cast<size_t>(r));
    }
    int32_t high() const { return static_cast<int32_t>(Bal.size()) - 1; }

    // Rows by account code and by line (the first row of a key wins, as a
    // scan from the first account row would find it). Built on the first
    // look-up: the rows are laid out by the trial balance before any record
    // is read, and their keys do not change during the run.
    QHash<QString, int32_t> kamokuIndex{};
    QHash<QPair<QString, int32_t>, int32_t> gokeiIndex{};
    // The sub-account entries by row and code (a row holds up to hundreds,
    // and every record of the account layout looks one up).
    QHash<QPair<int32_t, QString>, int32_t> hojoIndex{};
    bool indexed = false;

    void buildIndex()
    {
        kamokuIndex.clear();
        gokeiIndex.clear();
        hojoIndex.clear();
        // QHash::insert replaces: walking backwards leaves the first row
        // (and the first entry of a code).
        for (int32_t r = high(); r >= FirstRow; --r) {
            const TBALANCE& b = row(r);
            kamokuIndex.insert(b.KAMOKU.KCODE, r);
            gokeiIndex.insert({MatchGroupR2 ? b.KAMOKU.GROUPR2 : b.KAMOKU.GROUPM2, b.WSUBREC}, r);
            for (int32_t i = ownEntries(b) - 1; i >= 0; --i)
                hojoIndex.insert({r, b.HOJOUTIWAKE[static_cast<size_t>(i)].HCODE}, i);
        }
        indexed = true;
    }
    int32_t kamokuRowOf(const QString& kcode)
    {
        if (!indexed)
            buildIndex();
        return kamokuIndex.value(kcode, 0);
    }
    int32_t gokeiRowOf(const QString& kgroup, int32_t subrec)
    {
        if (!indexed)
            buildIndex();
        return gokeiIndex.value({kgroup, subrec}, 0);
    }
    // Only the row's own entries count: a breakdown left behind by an earlier
    // computation in the caller's array is not this row's.
    static int32_t ownEntries(const TBALANCE& b)
    {
        const int32_t held = static_cast<int32_t>(b.HOJOUTIWAKE.size());
        return std::max<int32_t>(0, std::min<int32_t>(b.HOJONUM, held));
    }
    // The entry of a sub-account code in row r, nullptr when it has none.
    THOJOUTIWAKE* hojoOf(int32_t r, const QString& hcode)
    {
        if (!indexed)
            buildIndex();
        const int32_t i = hojoIndex.value({r, hcode}, -1);
        return i < 0 ? nullptr : &row(r).HOJOUTIWAKE[static_cast<size_t>(i)];
    }

    // Position of a column of the open result; a missing column fails as a
    // lookup by name does.
    int column(const QString& name)
    {
        const int i = q.FieldIndex(name);
        if (i < 0)
            q.FieldByName(name);
        return i;
    }
    // The key columns of the open result: account and sub-account codes, or
    // line group and line number.
    int key1 = -1, key2 = -1;
    void openKeys()
    {
        key1 = column(PaperKbn == 0 ? QStringLiteral("KCODE") : QStringLiteral("KGROUP"));
        key2 = column(PaperKbn == 0 ? QStringLiteral("HCODE") : QStringLiteral("SUBREC"));
    }

    // The row and sub-account entry of the current record; false when the
    // record's key has no row (the record is skipped).
    bool target(int32_t& r, THOJOUTIWAKE*& h, const char* what)
    {
        h = nullptr;
        if (PaperKbn == 0) {
            const QString kcode = q.Fields(key1).AsString();
            r = kamokuRowOf(kcode);
            if (r == 0) {
                qCInfo(lcTukiReader()).noquote() << what << "record of account" << kcode << "has no row; skipped";
                return false;
            }
            h = hojoOf(r, q.Fields(key2).AsString());
        } else {
            const QString kgroup = q.Fields(key1).AsString();
            const int32_t subrec = q.Fields(key2).AsInteger();
            r = gokeiRowOf(kgroup, subrec);
            if (r == 0) {
                qCInfo(lcTukiReader()).noquote() << what << "record of line" << kgroup << subrec << "has no row; skipped";
                return false;
            }
        }
        return true;
    }

    // Adds one year's opening and movements into a row or an entry.
    template <typename R>
    void addYear(R& b, int32_t y, Currency o, const std::array<Currency, 17>& z, bool movesOpening = false)
    {
        int32_t s = 1, n = 0;
        if (y == 0) {
            n = P - 1;
            b.TOUKI_KISHU += o;
        } else if (y == 1) {
            s = -15;
            n = 16;
        } else if (y == 2) {
            s = -31;
            n = 16;
            b.TZANDAKA[-32] += o;
        }
        b.KAISIZAN_A[y] += o;  // a year outside 0..2 is a range error
        for (int32_t j = 1; j <= n; ++j) {
            const int32_t t = s + j - 1;
            if (j == 1) {
                b.TZANDAKA[t] += o + z[1];
                b.EZANDAKA[t] += movesOpening ? z[1] + o : z[1];
            } else {
                b.EZANDAKA[t] += z[static_cast<size_t>(j)];
                b.TZANDAKA[t] = b.TZANDAKA[t - 1] + b.EZANDAKA[t];
            }
        }
    }

    void readPastYears()
    {
        if (!pastYearsRead && AccInf.KAISINO > 1) {
            // This year's opening is rebuilt from the records of year 0,
            // once for the whole run (a department group reads several
            // results into the same rows).
            for (TBALANCE& b : Bal) {
                b.TOUKI_KISHU = Currency();
                for (THOJOUTIWAKE& e : b.HOJOUTIWAKE)
                    e.TOUKI_KISHU = Currency();
            }
        }
        pastYearsRead = true;
        const TTukiColumns& c = tukiCols();
        if (!q.Prepared())
            q.Prepare();
        q.ExecQuery();
        openKeys();
        const int nendo = column(QStringLiteral("NENDO")), kishu = column(QStringLiteral("KISHU"));
        std::array<int, 17> zan{};
        for (size_t j = 1; j <= 16; ++j)
            zan[j] = column(c.zan[j]);
        for (; !q.Eof(); q.Next()) {
            int32_t r = 0;
            THOJOUTIWAKE* h = nullptr;
            if (!target(r, h, "past-year"))
                continue;
            const int32_t y = q.Fields(nendo).AsInteger();
            if (y < 0 || y > 2)
                throw std::out_of_range("past-year record of a year outside 0..2");
            const Currency o = q.Fields(kishu).AsCurrency();
            std::array<Currency, 17> z{};
            for (size_t j = 1; j <= 16; ++j)
                z[j] = q.Fields(zan[j]).AsCurrency();
            addYear(row(r), y, o, z, Rule9301 && row(r).KAMOKU.KCODE == u"9301");
            if (h)
                addYear(*h, y, o, z);
        }
        q.Close();
    }

    // Positions of the budget columns in the open result (the three plans,
    // the actual figures and their kinds are read for the account layout
    // only).
    struct BudgetColumns {
        std::array<int, 17> yosan{}, yosan2{}, yosan3{}, jisseki{}, jkubun{};
    };

    template <typename R>
    void addBudget(R& b, bool plain, const BudgetColumns& c)
    {
        for (int n = 1; n <= 15; ++n)
            b.YOSAN[n] += q.Fields(c.yosan[static_cast<size_t>(n)]).AsCurrency();
        if (!plain)
            return;
        for (int n = 1; n <= 15; ++n) {
            const size_t i = static_cast<size_t>(n);
            b.PROYOSAN[0][n] += q.Fields(c.yosan[i]).AsCurrency();
            b.PROYOSAN[1][n] += q.Fields(c.yosan2[i]).AsCurrency();
            b.PROYOSAN[2][n] += q.Fields(c.yosan3[i]).AsCurrency();
        }
        for (int i = 1; i <= 16; ++i) {
            const int qn = (i == 4 || i == 8 || i == 12 || i == 16) ? i - 1 : i;
            if (i == qn || b.PROJISSEKIKBN[qn] == 0) {
                b.PROJISSEKI[qn] += q.Fields(c.jisseki[static_cast<size_t>(i)]).AsCurrency();
                b.PROJISSEKIKBN[qn] += q.Fields(c.jkubun[static_cast<size_t>(i)]).AsInteger();
            }
        }
    }

    void readBudgets()
    {
        if (!q.Prepared())
            q.Prepare();
        q.ExecQuery();
        openKeys();
        const TTukiColumns& names = tukiCols();
        const bool plain = PaperKbn == 0;
        BudgetColumns c;
        for (size_t n = 1; n <= 16; ++n) {
            if (n <= 15)
                c.yosan[n] = column(names.yosan[n]);
            if (plain) {
                if (n <= 15) {
                    c.yosan2[n] = column(names.yosan2[n]);
                    c.yosan3[n] = column(names.yosan3[n]);
                }
                c.jisseki[n] = column(names.jisseki[n]);
                c.jkubun[n] = column(names.jkubun[n]);
            }
        }
        for (; !q.Eof(); q.Next()) {
            int32_t r = 0;
            THOJOUTIWAKE* h = nullptr;
            if (!target(r, h, "budget"))
                continue;
            addBudget(row(r), plain, c);
            if (h)
                addBudget(*h, plain, c);
        }
        q.Close();
    }

    void set(const QString& text)
    {
        q.Close();
        q.SQL.Clear();
        q.SQL.Add(text);
    }
};

