// The income-tax export of a general-business data set of 1,000,000 journal
// rows, against the floor of reading what the export reads from the data set
// (attach; the stored openings and period totals and the export's
// reduced-rate aggregate of the journal; detach) on the same database in the
// same process.
//
// The data set: 300 accounts on the general-business statement lines, every
// tenth with 30 sub-accounts (900 in all), five departments beside the blank
// one, 500,000 entries of two sides over twelve months (a tenth at the
// reduced rate), the period totals the balances are read from, and 100 fixed
// assets. The journal is made by the server in one PSQL loop.
//
// The export and the floor are timed in turn, best of five rounds, in CPU
// time of the process. Prints the generation time, the floor, the export time
// and the export's peak memory, then "ratio R (bar 1.3)"; exits 1 when the
// ratio is above 1.3 or the peak memory above 100 MB (or the export fails).
// The ratio bar holds from 1,000,000 journal rows up, where the journal is
// most of what both sides read. Below that the export's fixed part (the
// chart, the statement layouts, the assets' depreciation, the file written),
// which the floor does not do, weighs more the smaller the journal: the last
// line then says that no ratio bar applies, and only the memory bar and the
// export's success decide the exit code.
// Run by hand:
//   build/bench/bench_export_scale [--rows=N]
// HOME and the XDG folders point at a temporary folder, so the user's files
// are never touched.

#include "database/DataModule.h"
#include "SampleOfficeData.h"
#include "wizard/st14.h"
#include "wizard/WizardExport.h"
#include "wizard/WizardPages.h"

#include "BenchExport.h"
#include "BenchUtil.h"
#include "common/uAccDateCmp.h"
#include "common/uAccMessage.h"
#include "common/uAccRecord.h"
#include "platform/db/DbCreate.h"
#include "statements/z5ComGenkaSyokyaku.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kAccounts = 300;
constexpr int kSubEvery = 10;      // every tenth account has sub-accounts
constexpr int kSubPerAccount = 30;
constexpr int kDepartments = 5;
constexpr int kAssets = 100;
constexpr double kBar = 1.3;
constexpr int kBarFromRows = 1000000;
constexpr int kRounds = 5;
constexpr double kMemoryBarMiB = 100.0;

Currency Y(int64_t yen) { return Currency::fromInt(yen); }

QString kcode(int i) { return QStringLiteral("A%1").arg(i, 4, 10, QLatin1Char('0')); }

void generate(TIBDatabase& db, int rows)
{
    TIBTransaction tr(&db);
    tr.StartTransaction();
    TSampleDataWriter w(db, tr);
    w.Exec(QStringLiteral("UPDATE ACCDEF1 SET DATATYPE=2, CODETYPE=1, SHOUGOU=:S, NENDO=1, KISHU=:KISHU,"
                          " KIMATU=:KIMATU, KAISI=:KISHU, SIME=99, KAISINO=1 WHERE REC=1"),
           {{"S", "スケール商会"},
            {"KISHU", TDateTime::encodeDate(2024, 1, 1)},
            {"KIMATU", TDateTime::encodeDate(2024, 12, 31)}});
    pcSampleMasters(w);
    for (int b = 1; b <= kDepartments; ++b)
        w.Insert("BUMONMST", {{"BCODE", QStringLiteral("%1").arg(b, 2, 10, QLatin1Char('0'))},
                              {"BNAME", QStringLiteral("部門%1").arg(b)}});
    const std::vector<TSampleLine>& lines = fnIppanSampleBook().Lines;
    for (const TSampleLine& l : lines)
        w.Insert("EXTERKS", {{"REC", l.rec}, {"KGROUP", l.group}, {"SUBREC", l.sub}, {"KNAME1", l.name}});
    for (int i = 0; i < kAccounts; ++i) {
        const TSampleLine& l = lines[static_cast<size_t>(i) % lines.size()];
        w.Insert("KAMOKUMST", {{"KCODE", kcode(i)}, {"USERCODE", kcode(i)}, {"GROUPM1", ""}, {"GROUPM2", ""},
                               {"KNAME", QStringLiteral("%1 %2").arg(QString::fromUtf8(l.name)).arg(i)},
                               {"DAC", l.dac}, {"USE", 1}, {"EXT1_KS", l.rec}});
        const int64_t opening = QString::fromUtf8(l.group) < QStringLiteral("4100") ? 10000 * (i % 50 + 1) : 0;
        const int subs = i % kSubEvery == 0 ? kSubPerAccount : 0;
        for (int h = 0; h <= subs; ++h) {
            const QString hc = h == 0 ? QStringLiteral(" ") : QStringLiteral("%1").arg(h, 3, 10, QLatin1Char('0'));
            w.Insert("HOJOMST", {{"KCODE", kcode(i)}, {"HCODE", hc},
                                 {"HNAME", h == 0 ? QString() : QStringLiteral("取引先%1").arg(h)}});
            w.Insert("KAMOKU_SZ", {{"SCODE", ""}, {"BCODE", ""}, {"KCODE", kcode(i)}, {"HCODE", hc},
                                   {"KISHU_KOMI", Y(h == 0 ? opening : 0)}, {"KISHU_NUKI", Y(h == 0 ? opening : 0)}});
        }
    }
    // The journal: entry E has its debit on row 2E-1 and its credit on row
    // 2E; accounts, sub-accounts, departments and amounts come from a linear
    // congruential sequence, so every run makes the same books. The block's
    // inputs are its only "?" markers (the text goes to the server as it is).
    TIBSQL journal(&db, &tr);
    journal.ParamCheck = false;
    journal.SQL.SetText(QStringLiteral(
        "EXECUTE BLOCK (N INTEGER = ?, A INTEGER = ?, SUBEVERY INTEGER = ?, SUBS INTEGER = ?, DEPTS INTEGER = ?) AS"
        " DECLARE E INTEGER = 1; DECLARE R BIGINT = 20240101; DECLARE M INTEGER; DECLARE D INTEGER;"
        " DECLARE C INTEGER; DECLARE SIDE INTEGER; DECLARE K INTEGER; DECLARE YEN BIGINT; DECLARE Z BIGINT;"
        " DECLARE RATE INTEGER; DECLARE HC VARCHAR(10); DECLARE BC VARCHAR(10); DECLARE DT DATE;"
        " BEGIN"
        "  WHILE (2 * E <= N) DO BEGIN"
        "   M = MOD(E - 1, 12) + 1;"
        "   R = MOD(R * 1103515245 + 12345, 2147483648); D = MOD(R / 65536, A);"
        "   R = MOD(R * 1103515245 + 12345, 2147483648); C = MOD(R / 65536, A);"
        "   IF (C = D) THEN C = MOD(C + 1, A);"
        "   R = MOD(R * 1103515245 + 12345, 2147483648); YEN = (MOD(R / 65536, 500) + 1) * 100;"
        "   RATE = IIF(MOD(E, 10) = 0, 4, 3);"
        "   Z = IIF(RATE = 4, YEN * 8 / 100, YEN / 10);"
        "   DT = DATEADD(MOD(E, 28) DAY TO DATEADD(M - 1 MONTH TO DATE '2024-01-01'));"
        "   BC = IIF(MOD(E, DEPTS + 1) = 0, '', LPAD(MOD(E, DEPTS + 1), 2, '0'));"
        "   SIDE = 1;"
        "   WHILE (SIDE <= 2) DO BEGIN"
        "    K = IIF(SIDE = 1, D, C);"
        "    HC = IIF(MOD(K, SUBEVERY) = 0, LPAD(MOD(E * 7 + SIDE, SUBS) + 1, 3, '0'), ' ');"
        "    INSERT INTO SIWAKE (REC, SWKREC, TAISHAKU, HIZUKE, MNUM, KCODE, HCODE, BCODE, R_KCODE,"
        "      KINGAKU, ZEIGAKU, NUK, ZEI, OLDRATE, DELFLG, TEKIYO)"
        "     VALUES (2 * :E - 2 + :SIDE, :E, :SIDE, :DT, :M + (:M - 1) / 3, 'A' || LPAD(:K, 4, '0'), :HC,"
        "      :BC, 'A' || LPAD(IIF(:SIDE = 1, :C, :D), 4, '0'), :YEN + :Z, :Z, :YEN, :Z, :RATE, 0,"
        "      'スケール取引');"
        "    SIDE = SIDE + 1;"
        "   END"
        "   E = E + 1;"
        "  END"
        " END"));
    journal.Prepare();
    const int inputs[] = {rows, kAccounts, kSubEvery, kSubPerAccount, kDepartments};
    for (int i = 0; i < 5; ++i)
        journal.Params(i).SetAsInteger(inputs[i]);
    journal.ExecQuery();
    // The period totals the accounting application keeps from its journal.
    w.Exec(QStringLiteral(
        "INSERT INTO KAMOKU_MS (SCODE, BCODE, KCODE, HCODE, MNUM, KAR_NUK, KAS_NUK, KAR_TAX, KAS_TAX) "
        "SELECT '', BCODE, KCODE, HCODE, MNUM, SUM(IIF(TAISHAKU = 1, NUK, 0)), SUM(IIF(TAISHAKU = 2, NUK, 0)), "
        "SUM(IIF(TAISHAKU = 1, ZEI, 0)), SUM(IIF(TAISHAKU = 2, ZEI, 0)) "
        "FROM SIWAKE WHERE DELFLG = 0 GROUP BY BCODE, KCODE, HCODE, MNUM"));

    w.Insert("AO_SINKOKU", {{"REC", 1}, {"TEGAKI", 0}, {"HASUU", 1}, {"KOUJOKUBUN", 2}});
    bench::addSampleRegister(w, kAssets);
    w.Commit();
    tr.Commit();
}

// Starts the peak-memory count afresh (Linux: writing 5 to clear_refs).
void resetPeakMemory()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

} // namespace

int main(int argc, char** argv)
{
    int rows = 1000000;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--rows=", 7) == 0)
            rows = std::atoi(argv[i] + 7);
    // The embedded engine must see the build's Firebird root (plugins.conf).
    setenv("FIREBIRD", NV_BINARY_DIR "/fbroot", 0);
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/nvbench-XXXXXX"));
    if (!home.isValid())
        return 1;
    const QByteArray h = home.path().toLocal8Bit();
    setenv("HOME", h.constData(), 1);
    setenv("XDG_CONFIG_HOME", (h + "/.config").constData(), 1);
    setenv("XDG_DATA_HOME", (h + "/.local/share").constData(), 1);
    setenv("XDG_DATA_DIRS", (h + "/share").constData(), 1);
    setenv("XDG_CONFIG_DIRS", (h + "/etc-xdg").constData(), 1);
    QCoreApplication app(argc, argv);

    AppType = nvatSA;
    SystemDef.IBUSER = QStringLiteral("SYSDBA");
    SystemDef.LOG = home.path();
    SystemDef.ROOT = home.path();
    SetGengoTable();
    int shown = 0;
    fnSetMessageHandler([&shown](const TMessageRequest& r) {
        ++shown;
        std::fprintf(stderr, "message: %s\n", r.Text.toLocal8Bit().constData());
        return mrOk;
    });

    const QString folder = home.filePath(QStringLiteral("data"));
    QDir().mkpath(folder);
    platform::DbCreateOptions o;
    o.kind = platform::DbKind::DataSet;
    o.sqlRoot = QStringLiteral(NV_SQL_DIR);
    o.databaseName = folder + QStringLiteral("/fmacc2.fdb");
    try {
        platform::CreateDatabaseFromScripts(o);
        QElapsedTimer t;
        t.start();
        {
            TIBDatabase db;
            db.DatabaseName = o.databaseName;
            db.Params = {QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=UTF8")};
            db.Open();
            generate(db, rows);
            db.Close();
        }
        std::printf("generated %d accounts (%d sub-accounts, %d departments), %d journal rows in %.1f s\n",
                    kAccounts, kAccounts / kSubEvery * kSubPerAccount, kDepartments, rows, t.elapsed() / 1000.0);
        std::fflush(stdout);

        // A warm-up of each (both then read cached pages), then the best of
        // five rounds, the two timed in turn. The peak memory is the warm-up
        // export's, before the floor has run.
        const QString out = home.filePath(QStringLiteral("st14.xml"));
        resetPeakMemory();
        const bool exported = bench::exportOnce(folder, out);
        const double peak = bench::peakMemoryMiB();
        if (!exported || bench::exportFloorOnce(o.databaseName) == 0 || shown != 0) {
            std::fprintf(stderr, "the export or the floor query failed\n");
            return 1;
        }
        double exportTime = 0, floorTime = 0;
        if (!bench::timeExportAndFloor(kRounds, folder, out, o.databaseName, exportTime, floorTime)) {
            std::fprintf(stderr, "the export failed\n");
            return 1;
        }
        std::printf("floor (attach, the stored openings and period totals and the reduced-rate aggregate the export"
                    " reads, detach): %.1f ms\n",
                    floorTime * 1e3);
        std::printf("export end to end: %.1f ms\n", exportTime * 1e3);
        std::printf("peak memory of the export: %.1f MB (bar %.0f MB)\n", peak, kMemoryBarMiB);
        if (shown != 0) {
            std::fprintf(stderr, "the export showed %d message(s)\n", shown);
            return 1;
        }
        std::printf("export added to the floor: %.1f ms\n", (exportTime - floorTime) * 1e3);
        if (rows < kBarFromRows) {
            std::printf("ratio %.2f (no bar below %d journal rows: the export's fixed part outweighs the journal)\n",
                        exportTime / floorTime, kBarFromRows);
            return peak > kMemoryBarMiB ? 1 : 0;
        }
        const int rc = bench::ratioLine(exportTime, floorTime, kBar);
        return rc != 0 || peak > kMemoryBarMiB ? 1 : 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_export_scale: %s\n", e.what());
        return 1;
    }
}
