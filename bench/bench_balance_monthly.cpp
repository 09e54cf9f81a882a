// The monthly engine (the trial balance, the past two years, the budgets and
// the summary lines of every slot) on generated standard data sets of 440
// accounts with 4 and with 64 sub-accounts per account (1,760 and 28,160), a
// year of 200,000 journal lines, two earlier years and a budget for every
// profit-and-loss account. The floor reads the stored tables the engine reads
// (the chart, the openings, the period totals with the budgets, the earlier
// years) summed by account and sub-account on the server, in the same
// process. Times are CPU times, best of five, the engine and the floor timed
// in turn. Both must give the same figures: every account's and
// sub-account's opening, period debits and credits, three budget plans and
// earlier years' openings and movements are checked equal (exit code 1 when
// they differ). Prints the floor and the engine's time of each size, then
// "ratio R (bar B)" with the higher of the two sizes' ratios; exit code 1
// above the bar.
//
//   build/bench/bench_balance_monthly [--sizes=4,64] [--rounds=5] [--keep=DIR] [--parts]
//
// --keep keeps the generated data sets in DIR (monthly-<size>.fdb) and takes
// them from there when they exist, so that a profile (callgrind) or isql
// need not generate them again. --parts also times, after the check, each
// of the floor's statements and each procedure the engine reads alone (read
// as the floor reads its rows), and the engine's trial balance alone.

#include "balance/core/uAccBalance.h"
#include "balance/uAccSisanhyou.h"
#include "balance/uAccTukiSisanhyou.h"
#include "common/uAccDbLink.h"
#include "common/uAccMessage.h"
#include "common/uAccRecord.h"

#include "platform/db/DbCreate.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"

#include "BenchDataSet.h"
#include "BenchUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

constexpr int Accounts = 440;  // with the 51 layout rows within the 500 rows of a standard array
constexpr int JournalLines = 200000;
// The engine reads its figures through the stored procedures whose names,
// arguments and columns the monthly engine's contract fixes (the trial
// balance, the earlier years and the budgets, each its own procedure, an
// account's record after its sub-accounts'): the trial balance and the
// budgets read the period rows apart, where the floor reads them once. That
// road measures about 2.0 of the floor at 64 sub-accounts per account
// (1.8 at 4), on a quiet machine and on two loaded cores alike (CPU time);
// the bar keeps that road and catches a step away from it.
constexpr double Bar = 2.5;

QString code(int i) { return QStringLiteral("%1").arg(1000 + i); }

// Account i: assets for the first 200, liabilities for the next 100,
// revenue and expenses for the rest; each on a statements line of its own,
// every fifth sharing the line of the one before.
void generate(TIBDatabase& db, int SubPerAccount)
{
    TIBTransaction tr(&db);
    tr.StartTransaction();
    TIBSQL km(&db, &tr), hm(&db, &tr), sz(&db, &tr), ks(&db, &tr), sw(&db, &tr);
    km.SQL.SetText(QStringLiteral("INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME, GROUPM1, GROUPM2, DAC, BPFLG, USE, "
                                  "EXT1_KS) VALUES (:K, :K, :N, :G1, :G2, :D, :B, 1, :E)"));
    hm.SQL.SetText(QStringLiteral("INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES (:K, :H, :N)"));
    sz.SQL.SetText(QStringLiteral("INSERT INTO KAMOKU_SZ (SCODE, BCODE, KCODE, HCODE, KISHU_KOMI, KISHU_NUKI) "
                                  "VALUES ('', '', :K, :H, :V, :V)"));
    ks.SQL.SetText(QStringLiteral("INSERT INTO EXTERKS (REC, KGROUP, SUBREC, KNAME1) VALUES (:R, :G, :S, '')"));
    sw.SQL.SetText(QStringLiteral("INSERT INTO SIWAKE (REC, SWKREC, TAISHAKU, MNUM, KCODE, HCODE, KINGAKU) "
                                  "VALUES (:R, :R, :T, :M, :K, :H, :V)"));
    // The one branch and department every amount is kept under.
    TIBSQL masters(&db, &tr);
    masters.SQL.SetText(QStringLiteral("INSERT INTO SISETUMST (SCODE, SNAME) VALUES ('', '本社')"));
    masters.ExecQuery();
    masters.SQL.SetText(QStringLiteral("INSERT INTO BUMONMST (BCODE) VALUES ('')"));
    masters.ExecQuery();
    int line = 0;
    for (int i = 0; i < Accounts; ++i) {
        const bool asset = i < 200, liability = i >= 200 && i < 300, revenue = i >= 300 && i < 400;
        const QString g1 = asset ? QStringLiteral("1100") : liability ? QStringLiteral("2100")
                                  : revenue ? QStringLiteral("4100") : QStringLiteral("6100");
        const QString g2 = asset ? QStringLiteral("1110") : liability ? QStringLiteral("1950")
                                  : revenue ? QStringLiteral("4110") : QStringLiteral("6110");
        if (i % 5 != 4) {
            ++line;
            ks.ParamByName(QStringLiteral("R")).SetAsInteger(line);
            ks.ParamByName(QStringLiteral("G")).SetAsString(g1);
            ks.ParamByName(QStringLiteral("S")).SetAsInteger(line % 90);
            ks.ExecQuery();
        }
        km.ParamByName(QStringLiteral("K")).SetAsString(code(i));
        km.ParamByName(QStringLiteral("N")).SetAsString(QStringLiteral("科目%1").arg(i));
        km.ParamByName(QStringLiteral("G1")).SetAsString(g1);
        km.ParamByName(QStringLiteral("G2")).SetAsString(g2);
        km.ParamByName(QStringLiteral("D")).SetAsInteger(asset || i >= 400 ? 1 : 3);
        km.ParamByName(QStringLiteral("B")).SetAsString(asset || liability ? QStringLiteral("B") : QStringLiteral("P"));
        km.ParamByName(QStringLiteral("E")).SetAsInteger(line);
        km.ExecQuery();
        for (int h = 0; h <= SubPerAccount; ++h) {
            const QString hc = h == 0 ? QStringLiteral(" ") : QStringLiteral("H%1").arg(h);
            hm.ParamByName(QStringLiteral("K")).SetAsString(code(i));
            hm.ParamByName(QStringLiteral("H")).SetAsString(hc);
            hm.ParamByName(QStringLiteral("N")).SetAsString(QStringLiteral("補助%1").arg(h));
            hm.ExecQuery();
            sz.ParamByName(QStringLiteral("K")).SetAsString(code(i));
            sz.ParamByName(QStringLiteral("H")).SetAsString(hc);
            sz.ParamByName(QStringLiteral("V")).SetAsCurrency(Currency::fromInt(1000 + h));
            sz.ExecQuery();
        }
    }
    std::mt19937 rnd(42);
    for (int r = 0; r < JournalLines; ++r) {
        const int month = r % 12;
        const int mnum = month + 1 + month / 3;  // period numbers skip the quarter slots
        const int acc = static_cast<int>(rnd() % Accounts);
        sw.ParamByName(QStringLiteral("R")).SetAsInteger(r + 1);
        sw.ParamByName(QStringLiteral("T")).SetAsInteger(1 + (r & 1));
        sw.ParamByName(QStringLiteral("M")).SetAsInteger(mnum);
        sw.ParamByName(QStringLiteral("K")).SetAsString(code(acc));
        sw.ParamByName(QStringLiteral("H")).SetAsString(QStringLiteral("H%1").arg(1 + static_cast<int>(rnd() % SubPerAccount)));
        sw.ParamByName(QStringLiteral("V")).SetAsCurrency(Currency::fromInt(100 + static_cast<int>(rnd() % 10000)));
        sw.ExecQuery();
    }
    tr.Commit();
    // The period totals the accounting application keeps from its journal.
    tr.StartTransaction();
    TIBSQL ms(&db, &tr);
    ms.SQL.SetText(QStringLiteral(
        "INSERT INTO KAMOKU_MS (SCODE, BCODE, KCODE, HCODE, MNUM, KAR_NUK, KAS_NUK) "
        "SELECT '', '', KCODE, HCODE, MNUM, SUM(CASE WHEN TAISHAKU = 1 THEN KINGAKU ELSE 0 END), "
        "SUM(CASE WHEN TAISHAKU = 2 THEN KINGAKU ELSE 0 END) FROM SIWAKE GROUP BY KCODE, HCODE, MNUM"));
    ms.ExecQuery();
    tr.Commit();
    // Earlier years and budgets as the accounting application keeps them.
    tr.StartTransaction();
    TIBSQL kz(&db, &tr);
    kz.SQL.SetText(QStringLiteral(
        "INSERT INTO KAKOZAN (NENDO, SCODE, BCODE, KCODE, HCODE, KISHU, KOMIZAN_1, KOMIZAN_5, KOMIZAN_9, KOMIZAN_13, "
        "KOMIZAN_16, NUKIZAN_1, NUKIZAN_5, NUKIZAN_9, NUKIZAN_13, NUKIZAN_16) "
        "SELECT N.NENDO, SZ.SCODE, SZ.BCODE, SZ.KCODE, SZ.HCODE, SZ.KISHU_KOMI, 10, 20, 30, 40, 5, 9, 18, 27, 36, 4 "
        "FROM KAMOKU_SZ SZ CROSS JOIN (SELECT 1 AS NENDO FROM RDB$DATABASE UNION ALL SELECT 2 FROM RDB$DATABASE) N"));
    kz.ExecQuery();
    TIBSQL by(&db, &tr);
    by.SQL.SetText(QStringLiteral(
        "UPDATE KAMOKU_MS MS SET BYOSAN = KAR_NUK + KAS_NUK, BYOSAN2 = KAR_NUK, BYOSAN3 = KAS_NUK "
        "WHERE EXISTS (SELECT 1 FROM KAMOKUMST KM WHERE KM.KCODE = MS.KCODE AND KM.BPFLG = 'P')"));
    by.ExecQuery();
    tr.Commit();
}

struct Result {
    double road = 0, floor = 0;
};

// The earlier years by account, sub-account and year: the opening and the
// movements of every period (tax included, as the engine reads them here).
QString pastYearsFloor()
{
    QString sql = QStringLiteral("SELECT KCODE, HCODE, NENDO, SUM(KISHU) AS K");
    for (int p = 1; p <= 16; ++p)
        sql += QStringLiteral(", SUM(KOMIZAN_%1) AS Z%1").arg(p);
    return sql + QStringLiteral(" FROM KAKOZAN GROUP BY KCODE, HCODE, NENDO");
}

struct Options {
    std::vector<int> sizes{4, 64};
    int rounds = 5;
    QString keep;  // folder that keeps (or already holds) the generated data sets
    bool parts = false;  // also time each statement of both sides alone
};

// The figures of one account or sub-account that both sides give: the
// opening, the debits and credits of periods 1-16, the three budget plans of
// periods 1-15, and of each earlier year its opening and the movements of
// its 16 periods (the generator fills five of them; the engine cannot know
// which, so the floor sums every column the engine gives).
constexpr int PastPeriods[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
constexpr size_t FigureCount = 1 + 16 + 16 + 3 * 15 + 2 * (1 + 16);
using Figures = std::vector<Currency>;
using FiguresByKey = std::map<QString, Figures>;

template <typename R>
Figures engineFigures(const R& b)
{
    Figures f;
    f.reserve(FigureCount);
    f.push_back(b.KAISIZAN);
    for (int m = 1; m <= 16; ++m)
        f.push_back(b.KARSUM[m]);
    for (int m = 1; m <= 16; ++m)
        f.push_back(b.KASSUM[m]);
    for (int k = 0; k <= 2; ++k)
        for (int n = 1; n <= 15; ++n)
            f.push_back(k == 0 ? b.YOSAN[n] : b.PROYOSAN[k][n]);
    for (int y = 1; y <= 2; ++y) {
        f.push_back(b.KAISIZAN_A[y]);
        for (int p : PastPeriods)
            f.push_back(b.EZANDAKA[p - 16 * y]);
    }
    return f;
}

// The engine's figures by account code, and by account and sub-account code.
FiguresByKey engineFigures(const std::vector<TBALANCE>& bal)
{
    FiguresByKey out;
    for (size_t r = static_cast<size_t>(fnFirstAccountRow()); r < bal.size(); ++r) {
        const TBALANCE& b = bal[r];
        if (b.KAMOKU.KCODE.isEmpty())
            continue;
        out[b.KAMOKU.KCODE] = engineFigures(b);
        for (int32_t i = 0; i < b.HOJONUM; ++i) {
            const THOJOUTIWAKE& h = b.HOJOUTIWAKE.at(static_cast<size_t>(i));
            out[b.KAMOKU.KCODE + u'|' + h.HCODE] = engineFigures(h);
        }
    }
    return out;
}

// The floor's rows summed into the same figures.
FiguresByKey floorFigures(TIBDatabase& db, const QStringList& stored)
{
    FiguresByKey out;
    int statement = 0;
    QString previousText;
    auto add = [&](const QString& key, size_t at, Currency v) {
        Figures& f = out[key];
        if (f.empty())
            f.assign(FigureCount, Currency());
        f[at] += v;
    };
    bench::readTotals(db, stored, [&](TIBSQL& q) {
        if (q.SQL.Text() != previousText) {
            previousText = q.SQL.Text();
            ++statement;
        }
        if (statement == 1)
            return;  // the chart
        const QString k = q.FieldByName(QStringLiteral("KCODE")).AsString();
        const QString h = q.FieldByName(QStringLiteral("HCODE")).AsString();
        for (const QString& key : {k, k + u'|' + h}) {
            if (statement == 2) {
                add(key, 0, q.FieldByName(QStringLiteral("O")).AsCurrency());
            } else if (statement == 3) {
                const int m = q.FieldByName(QStringLiteral("MNUM")).AsInteger();
                add(key, static_cast<size_t>(m), q.FieldByName(QStringLiteral("D")).AsCurrency());
                add(key, static_cast<size_t>(16 + m), q.FieldByName(QStringLiteral("C")).AsCurrency());
                if (m <= 15)
                    for (int plan = 0; plan <= 2; ++plan)
                        add(key, static_cast<size_t>(33 + 15 * plan + m - 1),
                            q.FieldByName(QStringLiteral("B%1").arg(plan + 1)).AsCurrency());
            } else {
                const int y = q.FieldByName(QStringLiteral("NENDO")).AsInteger();
                const size_t at = 78 + 17 * static_cast<size_t>(y - 1);
                add(key, at, q.FieldByName(QStringLiteral("K")).AsCurrency());
                for (size_t i = 0; i < std::size(PastPeriods); ++i)
                    add(key, at + 1 + i, q.FieldByName(QStringLiteral("Z%1").arg(PastPeriods[i])).AsCurrency());
            }
        }
    });
    return out;
}

// Throws when the engine's figures differ from the floor's in any account or
// sub-account (or either side lacks one the other has).
void checkFigures(const FiguresByKey& engine, const FiguresByKey& floor)
{
    int differ = 0;
    QString first;
    for (const auto& [key, f] : floor) {
        const auto it = engine.find(key);
        if (it == engine.end() || it->second != f) {
            if (differ++ == 0)
                first = key;
        }
    }
    for (const auto& [key, f] : engine)
        if (!floor.count(key) && std::any_of(f.begin(), f.end(), [](Currency v) { return v != Currency(); }))
            if (differ++ == 0)
                first = key;
    if (differ > 0 || engine.empty())
        throw std::runtime_error(QStringLiteral("the monthly engine's figures differ from the stored tables' sums in"
                                                " %1 accounts and sub-accounts (first %2)")
                                     .arg(differ)
                                     .arg(first)
                                     .toStdString());
}

// One size: a data set with `subPerAccount` sub-accounts on every account
// (generated, or taken from the keep folder when it holds one), the engine
// and the floor timed in turn, their figures checked equal.
Result measure(int subPerAccount, const Options& opt)
{
    QTemporaryDir dir;
    const QString kept = opt.keep.isEmpty() ? QString()
                                            : QDir(opt.keep).filePath(QStringLiteral("monthly-%1.fdb").arg(subPerAccount));
    const QString file = kept.isEmpty() ? dir.filePath(QStringLiteral("bench.fdb")) : kept;
    const bool reuse = !kept.isEmpty() && QFileInfo::exists(kept);
    if (!reuse) {
        platform::DbCreateOptions o;
        o.kind = platform::DbKind::DataSet;
        o.sqlRoot = QStringLiteral(NV_SQL_DIR);
        o.databaseName = file;
        platform::CreateDatabaseFromScripts(o);
    }

    TIBDatabase db;
    bench::openDataSet(db, file);
    if (!reuse) {
        std::printf("generating %d accounts, %d sub-accounts (%d per account), %d journal lines...\n", Accounts,
                    Accounts * subPerAccount, subPerAccount, JournalLines);
        std::fflush(stdout);
        generate(db, subPerAccount);
    }

    Result r;
    bench::withDataSet(db, [&] {
        SystemDef.ROOT = dir.path();

        std::vector<TBALANCE> bal(static_cast<size_t>(fnBalanceRecMax()));
        std::vector<TQSORT> sort(bal.size());
        // The stored tables the engine reads, by account and sub-account.
        const QStringList stored = {
            QStringLiteral("SELECT KCODE, BPFLG, DAC, GROUPM1, GROUPM2, EXT1_KS FROM KAMOKUMST"),
            QStringLiteral("SELECT KCODE, HCODE, SUM(KISHU_KOMI) AS O FROM KAMOKU_SZ GROUP BY KCODE, HCODE"),
            QStringLiteral("SELECT KCODE, HCODE, MNUM, SUM(KAR_NUK + KAR_TAX) AS D, SUM(KAS_NUK + KAS_TAX) AS C,"
                           " SUM(BYOSAN) AS B1, SUM(BYOSAN2) AS B2, SUM(BYOSAN3) AS B3 FROM KAMOKU_MS"
                           " GROUP BY KCODE, HCODE, MNUM"),
            pastYearsFloor()};
        const std::vector<double> t = bench::bestOfInTurn(opt.rounds, {
            [&] { pcTukiBalanceSheet_Calcu(bal, sort, QString(), QString(), 0, 0, 0, 0, 0); },
            [&] {
                bench::keep(bench::readTotals(db, stored));
            }});
        r.road = t[0];
        r.floor = t[1];
        // Both sides must have read the same books.
        checkFigures(engineFigures(bal), floorFigures(db, stored));
        if (opt.parts) {
            // Each statement alone, read as the floor reads its rows: where
            // the two sides' time goes.
            QStringList each = stored;
            each << QStringLiteral("SELECT * FROM SP_SISANHYO(0, '', '')")
                 << QStringLiteral("SELECT * FROM SP_KANENDO_ZANDAKA(0, '')")
                 << QStringLiteral("SELECT * FROM SP_YOSAN(0, '')");
            for (const QString& text : each)
                std::printf("  %.3f s  %s\n",
                            bench::bestOf(opt.rounds, [&] { bench::keep(bench::readTotals(db, {text})); }),
                            qPrintable(text.left(100)));
            std::printf("  %.3f s  the engine's trial balance alone\n", bench::bestOf(opt.rounds, [&] {
                            pcSisanhyo_Read(bal, sort, QString(), QString(), 0, 0, 0, 2, 0, -1);
                        }));
        }
    });
    db.Close();
    std::printf("%d sub-accounts per account: floor (the stored tables by account and sub-account) %.3f s,"
                " monthly engine %.3f s, ratio %.2f\n",
                subPerAccount, r.floor, r.road, r.floor > 0 ? r.road / r.floor : 0.0);
    std::fflush(stdout);
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    AccInf.DATATYPE = 2;
    AccInf.CODETYPE = 1;
    AccInf.KAISINO = 1;
    AccInf.SIME = 99;
    AccInf.KISHU = TDateTime::encodeDate(2026, 4, 1);
    pcKGroupTable_Init(false);
    fnSetMessageHandler([](const TMessageRequest&) { return mrOk; });

    Options opt;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a.startsWith(QStringLiteral("--sizes="))) {
            opt.sizes.clear();
            for (const QString& n : a.mid(8).split(u',', Qt::SkipEmptyParts))
                opt.sizes.push_back(n.toInt());
        } else if (a.startsWith(QStringLiteral("--rounds="))) {
            opt.rounds = std::max(1, a.mid(9).toInt());
        } else if (a.startsWith(QStringLiteral("--keep="))) {
            opt.keep = a.mid(7);
        } else if (a == QStringLiteral("--parts")) {
            opt.parts = true;
        } else {
            std::fprintf(stderr, "usage: bench_balance_monthly [--sizes=4,64] [--rounds=5] [--keep=DIR] [--parts]\n");
            return 2;
        }
    }

    try {
        Result worst;
        for (int subPerAccount : opt.sizes) {
            if (subPerAccount < 1) {
                std::fprintf(stderr, "bench_balance_monthly: a size is at least one sub-account per account\n");
                return 2;
            }
            const Result r = measure(subPerAccount, opt);
            if (worst.floor <= 0 || r.road / r.floor > worst.road / worst.floor)
                worst = r;
        }
        return bench::ratioLine(worst.road, worst.floor, Bar);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_balance_monthly: %s\n", e.what());
        return 1;
    }
}
