// The export road's balance work (the settlement trial balance followed by
// the balances of periods 1 to 16) on one generated standard data set: 500
// accounts, 2,000 sub-accounts, 200,000 journal lines over twelve months.
// Its floor reads what the trial balance reads, the cheapest way: the chart
// (account, statement line, side) and the stored opening balances and period
// totals summed by account and period on the server, added up by account
// here; both must give the same period totals.
//
// A second point: the account-layout trial balance of a data set whose one
// account has 640 sub-accounts (customers), against the floor of reading its
// stored openings and totals by sub-account and period (the same sub-account
// figures); its time grows with the square of the sub-accounts when the
// sub-account filter cannot use its index.
//
// CPU time, a warm-up of each side, then the best of five rounds in turn.
// Prints a ratio line for each point with its bar, the peak memory, and last
// "ratio R (bar B)" of the point nearest its bar; exit 1 when either point is
// above its bar (both 2.0).

#include "balance/core/uAccBalance.h"
#include "balance/uAccSisanhyou.h"
#include "common/uAccDbLink.h"
#include "common/uAccMessage.h"
#include "common/uAccRecord.h"

#include "BenchDataSet.h"
#include "BenchUtil.h"
#include "platform/db/DbCreate.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <random>

namespace {

constexpr int Accounts = 500;
constexpr int SubPerAccount = 4;  // on every account: 2,000 sub-accounts
constexpr int JournalLines = 200000;
constexpr double Bar = 2.0;
constexpr double CustomersBar = 2.0;  // the 640 sub-accounts point

QString code(int i) { return QStringLiteral("%1").arg(1000 + i); }

// Account i: assets for the first 200, liabilities for the next 100,
// revenue and expenses for the rest; each on a statements line of its own,
// every fifth sharing the line of the one before.
void generate(TIBDatabase& db)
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
}

// One account with 640 sub-accounts (and the amounts kept without one) among
// nineteen plain accounts; opening balances and twelve periods of totals for
// each.
constexpr int Customers = 640;

void generateCustomers(TIBDatabase& db)
{
    TIBTransaction tr(&db);
    tr.StartTransaction();
    TIBSQL q(&db, &tr);
    q.SQL.SetText(QStringLiteral("INSERT INTO SISETUMST (SCODE, SNAME) VALUES ('', '本社')"));
    q.ExecQuery();
    q.SQL.SetText(QStringLiteral("INSERT INTO BUMONMST (BCODE) VALUES ('')"));
    q.ExecQuery();
    q.ParamCheck = false;
    q.SQL.SetText(QStringLiteral(
        "EXECUTE BLOCK (SUBS INTEGER = ?) AS"
        " DECLARE A INTEGER = 0; DECLARE I INTEGER; DECLARE M INTEGER; DECLARE K VARCHAR(10); DECLARE H VARCHAR(10);"
        " BEGIN"
        "  WHILE (A < 20) DO BEGIN"
        "   K = 1100 + A;"
        "   INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME, GROUPM1, GROUPM2, DAC, BPFLG, USE)"
        "    VALUES (:K, :K, '科目' || :A, IIF(:A < 10, '1100', '6100'), IIF(:A < 10, '1110', '6110'),"
        "     1, IIF(:A < 10, 'B', 'P'), 1);"
        "   I = 0;"
        "   WHILE (I <= IIF(A = 0, SUBS, 0)) DO BEGIN"
        "    H = IIF(I = 0, ' ', LPAD(I, 4, '0'));"
        "    INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES (:K, :H, '得意先' || :I);"
        "    INSERT INTO KAMOKU_SZ (SCODE, BCODE, KCODE, HCODE, KISHU_KOMI, KISHU_NUKI)"
        "     VALUES ('', '', :K, :H, 1000 + :I, 1000 + :I);"
        "    M = 1;"
        "    WHILE (M <= 12) DO BEGIN"
        "     INSERT INTO KAMOKU_MS (SCODE, BCODE, KCODE, HCODE, MNUM, KAR_NUK, KAS_NUK)"
        "      VALUES ('', '', :K, :H, :M + (:M - 1) / 3, 100 * :I + :M, 50 * :I);"
        "     M = M + 1;"
        "    END"
        "    I = I + 1;"
        "   END"
        "   A = A + 1;"
        "  END"
        " END"));
    q.Prepare();
    q.Params(0).SetAsInteger(Customers);
    q.ExecQuery();
    tr.Commit();
}

QString createDataSet(const QTemporaryDir& dir, const QString& name)
{
    platform::DbCreateOptions o;
    o.kind = platform::DbKind::DataSet;
    o.sqlRoot = QStringLiteral(NV_SQL_DIR);
    o.databaseName = dir.filePath(name);
    platform::CreateDatabaseFromScripts(o);
    return o.databaseName;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    AccInf.DATATYPE = 2;
    AccInf.CODETYPE = 1;
    AccInf.KAISINO = 1;
    SystemDef.ROOT = dir.path();
    fnSetMessageHandler([](const TMessageRequest&) { return mrOk; });
    try {
        // The 640 sub-accounts point: the account-layout trial balance and
        // its floor in turn; both must give the same openings and period
        // totals.
        double customersRoad = 0, customersFloor = 0;
        {
            TIBDatabase db;
            bench::openDataSet(db, createDataSet(dir, QStringLiteral("customers.fdb")));
            generateCustomers(db);
            bench::withDataSet(db, [&] {
                pcKGroupTable_Init(false);
                std::vector<TBALANCE> bal(static_cast<size_t>(fnBalanceRecMax()));
                std::vector<TQSORT> sort(bal.size());
                // Openings and period totals over every account row, and over
                // the sub-account breakdown of the account that has one.
                Currency roadSums, roadSubs, floorSums, floorSubs;
                const QString customers = QStringLiteral("1100");
                auto road = [&] {
                    pcSisanhyo_Read(bal, sort, QString(), QString(), 0, 0, 0, 1, 0, 0);
                    roadSums = roadSubs = Currency();
                    for (size_t r = static_cast<size_t>(fnFirstAccountRow()); r < bal.size(); ++r) {
                        roadSums += bal[r].KAISIZAN;
                        for (int m = 1; m <= 16; ++m)
                            roadSums += bal[r].KARSUM[m] + bal[r].KASSUM[m];
                        for (const THOJOUTIWAKE& h : bal[r].HOJOUTIWAKE) {
                            roadSubs += h.KAISIZAN;
                            for (int m = 1; m <= 16; ++m)
                                roadSubs += h.KARSUM[m] + h.KASSUM[m];
                        }
                    }
                };
                auto floor = [&] {
                    floorSums = floorSubs = Currency();
                    bench::readTotals(db,
                               {QStringLiteral("SELECT KCODE, GROUPM1, DAC FROM KAMOKUMST"),
                                QStringLiteral("SELECT KCODE, HCODE, SUM(KISHU_KOMI) AS O FROM KAMOKU_SZ"
                                               " GROUP BY KCODE, HCODE"),
                                QStringLiteral("SELECT KCODE, HCODE, MNUM, SUM(KAR_NUK + KAR_TAX) AS D,"
                                               " SUM(KAS_NUK + KAS_TAX) AS C FROM KAMOKU_MS"
                                               " WHERE MNUM BETWEEN 1 AND 16 GROUP BY KCODE, HCODE, MNUM")},
                               [&](TIBSQL& q) {
                                   Currency row;
                                   for (int i = 0; i < q.FieldCount(); ++i)
                                       if (q.Fields(i).SQLScale() < 0)
                                           row += q.Fields(i).AsCurrency();
                                   floorSums += row;
                                   if (q.Fields(0).AsString() == customers)
                                       floorSubs += row;
                               });
                };
                road();
                floor();
                const std::vector<double> t = bench::bestOfInTurn(5, {road, floor});
                customersRoad = t[0];
                customersFloor = t[1];
                if (roadSums != floorSums || roadSubs != floorSubs || roadSubs == Currency())
                    throw std::runtime_error(
                        QStringLiteral("640 sub-accounts: the trial balance's figures (%1, sub-accounts %2) differ"
                                       " from the stored ones (%3, %4)")
                            .arg(roadSums.toString(), roadSubs.toString(), floorSums.toString(),
                                 floorSubs.toString())
                            .toStdString());
            });
        }

        TIBDatabase db;
        bench::openDataSet(db, createDataSet(dir, QStringLiteral("bench.fdb")));
        std::printf("generating %d accounts, %d sub-accounts, %d journal lines...\n", Accounts,
                    Accounts * SubPerAccount, JournalLines);
        generate(db);

        // The floor: the chart, the opening balances and the period totals,
        // summed by account on the server and by statement line here. Two
        // ways to the same figures: summed by account on the server, or every
        // stored row sent and summed here; the floor is the cheaper.
        auto floorBy = [&](const QStringList& totals, Currency& moves) {
            return [&db, totals, &moves] {
                std::map<QString, int> lineOf;
                std::map<int, Currency> lines;
                moves = Currency();
                const QString chart = QStringLiteral("SELECT KCODE, EXT1_KS, DAC FROM KAMOKUMST WHERE USE > 0");
                bench::readTotals(db, QStringList{chart} + totals,
                           [&](TIBSQL& q) {
                               if (q.FieldCount() == 3) {
                                   lineOf[q.Fields(0).AsString()] = q.Fields(1).AsInteger();
                                   return;
                               }
                               lines[lineOf[q.Fields(0).AsString()]] += q.Fields(2).AsCurrency()
                                   - q.Fields(3).AsCurrency();
                               if (q.Fields(1).AsInteger() > 0)
                                   moves += q.Fields(2).AsCurrency() + q.Fields(3).AsCurrency();
                           });
                bench::keep(lines.size());
            };
        };
        Currency groupedMoves, rowMoves;
        const std::function<void()> grouped = floorBy(
            {QStringLiteral("SELECT KCODE, CAST(0 AS INTEGER) AS MNUM, SUM(KISHU_KOMI) AS D,"
                            " CAST(0 AS NUMERIC(18,4)) AS C FROM KAMOKU_SZ GROUP BY KCODE"),
             QStringLiteral("SELECT KCODE, MNUM, SUM(KAR_NUK + KAR_TAX) AS D, SUM(KAS_NUK + KAS_TAX) AS C"
                            " FROM KAMOKU_MS WHERE MNUM BETWEEN 1 AND 16 GROUP BY KCODE, MNUM")},
            groupedMoves);
        const std::function<void()> rows = floorBy(
            {QStringLiteral("SELECT KCODE, CAST(0 AS INTEGER) AS MNUM, KISHU_KOMI AS D,"
                            " CAST(0 AS NUMERIC(18,4)) AS C FROM KAMOKU_SZ"),
             QStringLiteral("SELECT KCODE, MNUM, KAR_NUK + KAR_TAX AS D, KAS_NUK + KAS_TAX AS C"
                            " FROM KAMOKU_MS WHERE MNUM BETWEEN 1 AND 16")},
            rowMoves);

        // The road and both floors in turn, after a warm-up of each.
        std::vector<double> t;
        Currency roadMoves;  // debit and credit totals of periods 1-16 over the account rows
        bench::withDataSet(db, [&] {
            pcKGroupTable_Init(false);
            std::vector<TBALANCE> bal(static_cast<size_t>(fnBalanceRecMax()));
            std::vector<TQSORT> sort(bal.size());
            auto road = [&] {
                pcSisanhyo_Read(bal, sort, QStringLiteral("dummy"), QStringLiteral("dummy"), 0, 10, 4, 1, 0, 0);
                pcBalanceSheet_Calcu(bal, 0, -1, 1, 16);
            };
            road();
            grouped();
            rows();
            t = bench::bestOfInTurn(5, {road, grouped, rows});
            for (size_t r = static_cast<size_t>(fnFirstAccountRow()); r < bal.size(); ++r)
                for (int m = 1; m <= 16; ++m)
                    roadMoves += bal[r].KARSUM[m] + bal[r].KASSUM[m];
        });
        const double road = t[0], floor = std::min(t[1], t[2]);
        // Both must have read the same books.
        if (roadMoves != groupedMoves || roadMoves != rowMoves) {
            std::fprintf(stderr, "the trial balance's period totals (%s) differ from the stored ones (%s, %s)\n",
                         qPrintable(roadMoves.toString()), qPrintable(groupedMoves.toString()),
                         qPrintable(rowMoves.toString()));
            return 1;
        }
        std::printf("640 sub-accounts on one account: floor %.1f ms, account-layout trial balance %.1f ms\n",
                    customersFloor * 1e3, customersRoad * 1e3);
        std::printf("floor (chart, stored openings and period totals): %.1f ms (summed on the server %.1f ms,"
                    " row by row %.1f ms)\n", floor * 1e3, t[1] * 1e3, t[2] * 1e3);
        std::printf("balance road (settlement trial balance, balances of periods 1-16): %.1f ms\n", road * 1e3);
        std::printf("peak memory %.0f MiB\n", bench::peakMemoryMiB());
        return bench::ratioLines({{"640 sub-accounts", customersRoad, customersFloor, CustomersBar},
                                  {"trial balance and periods 1-16", road, floor, Bar}});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_balance: %s\n", e.what());
        return 1;
    }
}
