// The income-tax export of a large general-business data set, end to end and
// without the wizard's pages: open the data set, read its definition, load
// balances, statements and the depreciation of every asset, write and save
// the intermediate file. Measured against the floor of reading what the
// export reads from the data set (the stored openings and period totals and
// the export's reduced-rate aggregate of the journal) on the same database,
// in the same process.
//
// The generated data set: 500 accounts on the statement lines, 200,000
// journal lines (100,000 entries of two sides over twelve months, a tenth of
// them at the reduced rate) with the monthly totals the balances are read
// from, and 300 fixed assets of every method and regime.
//
// The export and the floor are timed in turn, best of five rounds, in CPU
// time of the process (see BenchUtil.h). Prints the floor and the export's
// time, then "ratio R (bar 1.3)"; exits 1 when the export takes more than 1.3
// times the floor (or fails), 0 otherwise. Run by hand:
//   build/bench/bench_export_st14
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
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <vector>

namespace {

constexpr int kAccounts = 500;
constexpr int kJournalLines = 200000;
constexpr int kAssets = 300;
constexpr double kLimit = 1.3;
constexpr int kRounds = 5;

Currency Y(int64_t yen) { return Currency::fromInt(yen); }

struct Account {
    QString kcode;
    int line;  // index into the statement lines
    int dac;
};

// The general-business statement lines the accounts are laid on.
const std::vector<TSampleLine>& lines() { return fnIppanSampleBook().Lines; }

void generate(TIBDatabase& db)
{
    std::mt19937 rnd(20240101);
    TIBTransaction tr(&db);
    TSampleDataWriter w(db, tr);
    w.Exec(QStringLiteral("UPDATE ACCDEF1 SET DATATYPE=2, CODETYPE=1, SHOUGOU=:S, NENDO=1, KISHU=:KISHU,"
                          " KIMATU=:KIMATU, KAISI=:KISHU, SIME=99, KAISINO=1 WHERE REC=1"),
           {{"S", "ベンチ商店"},
            {"KISHU", TDateTime::encodeDate(2024, 1, 1)},
            {"KIMATU", TDateTime::encodeDate(2024, 12, 31)}});
    pcSampleMasters(w);
    for (const TSampleLine& l : lines())
        w.Insert("EXTERKS", {{"REC", l.rec}, {"KGROUP", l.group}, {"SUBREC", l.sub}, {"KNAME1", l.name}});

    std::vector<Account> accounts;
    for (int i = 0; i < kAccounts; ++i) {
        const int line = i % static_cast<int>(lines().size());
        const TSampleLine& l = lines()[line];
        Account a{QStringLiteral("B%1").arg(i + 1, 4, 10, QLatin1Char('0')), line, l.dac};
        w.Insert("KAMOKUMST", {{"KCODE", a.kcode}, {"USERCODE", a.kcode}, {"GROUPM1", ""}, {"GROUPM2", ""},
                               {"KNAME", QStringLiteral("%1 %2").arg(QString::fromUtf8(l.name)).arg(i + 1)},
                               {"DAC", a.dac}, {"USE", 1}, {"EXT1_KS", l.rec}});
        w.Insert("HOJOMST", {{"KCODE", a.kcode}, {"HCODE", " "}, {"HNAME", ""}});
        const int64_t opening = QString::fromUtf8(l.group) < QStringLiteral("4100") ? 10000 * (i % 50 + 1) : 0;
        w.Insert("KAMOKU_SZ", {{"SCODE", ""}, {"BCODE", ""}, {"KCODE", a.kcode}, {"HCODE", " "},
                               {"KISHU_KOMI", Y(opening)}, {"KISHU_NUKI", Y(opening)}});
        accounts.push_back(a);
    }

    // The journal, two sides per entry; the monthly totals kept alongside.
    std::map<std::pair<int, int>, std::pair<int64_t, int64_t>> months;  // (account, month) -> debit, credit
    std::uniform_int_distribution<int> pick(0, kAccounts - 1);
    std::uniform_int_distribution<int> day(0, 27);
    std::uniform_int_distribution<int64_t> amount(1, 500);
    for (int rec = 1; rec <= kJournalLines; rec += 2) {
        const int entry = (rec + 1) / 2;
        const int month = (entry - 1) % 12 + 1;
        const int64_t yen = amount(rnd) * 100;
        const bool reduced = entry % 10 == 0;
        const int64_t tax = reduced ? yen * 8 / 100 : 0;
        const TDateTime date = TDateTime::encodeDate(2024, month, day(rnd) + 1);
        const int debit = pick(rnd);
        int credit = pick(rnd);
        if (credit == debit)
            credit = (credit + 1) % kAccounts;
        for (int side = 1; side <= 2; ++side) {
            const int acc = side == 1 ? debit : credit;
            w.Insert("SIWAKE", {{"REC", rec + side - 1}, {"SWKREC", entry}, {"TAISHAKU", side}, {"HIZUKE", date},
                                {"MNUM", month}, {"KCODE", accounts[acc].kcode}, {"R_KCODE",
                                 accounts[side == 1 ? credit : debit].kcode}, {"KINGAKU", Y(yen + tax)},
                                {"ZEIGAKU", Y(tax)}, {"NUK", Y(yen)}, {"ZEI", Y(tax)}, {"OLDRATE", reduced ? 4 : 0},
                                {"DELFLG", 0}, {"TEKIYO", "ベンチマーク取引"}});
            auto& m = months[{acc, month}];
            (side == 1 ? m.first : m.second) += yen;
        }
    }
    for (const auto& [key, sums] : months)
        w.Insert("KAMOKU_MS", {{"SCODE", ""}, {"BCODE", ""}, {"KCODE", accounts[key.first].kcode}, {"HCODE", " "},
                               {"MNUM", key.second}, {"KAR_NUK", Y(sums.first)}, {"KAS_NUK", Y(sums.second)}});

    // The statement's head row and the register: every method, acquisitions
    // from 1998 to 2024 (old regime, 250 %, 200 %).
    w.Insert("AO_SINKOKU", {{"REC", 1}, {"TEGAKI", 0}, {"HASUU", 1}, {"KOUJOKUBUN", 2}});
    bench::addSampleRegister(w, kAssets);
    w.Commit();
}

} // namespace

int main(int argc, char** argv)
{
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
            generate(db);
            db.Close();
        }
        std::printf("generated %d accounts, %d journal lines, %d assets in %.1f s\n", kAccounts, kJournalLines,
                    kAssets, t.elapsed() / 1000.0);

        // A warm-up of each (both then read cached pages), then the best of
        // five rounds, the two timed in turn.
        const QString out = home.filePath(QStringLiteral("st14.xml"));
        if (!bench::exportOnce(folder, out) || bench::exportFloorOnce(o.databaseName) == 0 || shown != 0) {
            std::fprintf(stderr, "the export or the floor query failed\n");
            return 1;
        }
        double exportTime = 0, floorTime = 0;
        if (!bench::timeExportAndFloor(kRounds, folder, out, o.databaseName, exportTime, floorTime)) {
            std::fprintf(stderr, "the export failed\n");
            return 1;
        }
        std::printf("floor (the stored openings and period totals and the reduced-rate aggregate the export reads):"
                    " %.1f ms\nexport end to end: %.1f ms\n",
                    floorTime * 1e3, exportTime * 1e3);
        if (shown != 0) {
            std::fprintf(stderr, "the export showed %d message(s)\n", shown);
            return 1;
        }
        return bench::ratioLine(exportTime, floorTime, kLimit);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_export_st14: %s\n", e.what());
        return 1;
    }
}
