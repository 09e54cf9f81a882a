// Journal text exchange on a generated data set (a shop's chart of accounts,
// journal lines spread over a fiscal year), at two sizes a tenth apart
// (default 10,000 and 100,000 lines):
//  - import of a format 0 file into an empty data set, against the floor of
//    writing the same rows the import wrote (both rows of every entry and its
//    link row), read with one cursor from the imported data set and inserted
//    as they come with prepared statements into an empty copy in one
//    transaction, then the period totals by one grouped INSERT; the floor's
//    journal and totals are checked equal to the import's; bar 3;
//  - export of those entries as format 0 against the floor of one SELECT of
//    the same columns written out raw; bar 2;
//  - the same import into an empty copy after an import of the file into it
//    was killed (SIGKILL, in a child process started as
//    `bench_journal --import-child <db> <file> <lines>`) when it had handled
//    a quarter of the file's lines (the child stops there and waits for the
//    kill, so the killed run leaves the same work behind whatever the
//    machine's load), against the fresh import (best of the rounds on both
//    sides: one round's CPU time swings by up to a third on a loaded
//    machine, the re-run's and the fresh import's each on its own); the
//    re-run's figures are checked equal to the fresh import's; bar 1.3.
// CPU time of the process; road and floor in turn within each round, the
// best of several rounds. Prints the cost of a line at both sizes (the growth
// must stay near 1), the peak memory after each size, and as its last line
// "ratio R (bar B)" for the side nearer its bar; exits 1 above a bar.
// Usage: bench_journal [--lines=N] [--rounds=R]   (sizes N/10 and N)

#include "common/uAccMessage.h"
#include "common/uAccRecord.h"
#include "common/uAccTaxCmp.h"
#include "database/DataModule.h"
#include "maintenance/z5SiwakeIO.h"
#include "platform/db/DbCreate.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"

#include "BenchUtil.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

namespace {

struct Acc {
    const char* kcode;
    const char* user;
    const char* group;
    const char* name;
    int taxL;
    int taxR;
};
const Acc Accounts[] = {
    {"K001", "111", "1110", "現金", 910, 910},         {"K002", "131", "1130", "普通預金", 910, 910},
    {"K003", "411", "4110", "売上高", 910, 110},       {"K004", "611", "6110", "消耗品費", 310, 910},
    {"K005", "651", "6510", "旅費交通費", 310, 910},   {"K006", "512", "5120", "外注加工費", 310, 910},
    {"K007", "621", "6210", "通信費", 310, 910},       {"K008", "631", "6310", "水道光熱費", 310, 910},
    {"K009", "641", "6410", "地代家賃", 810, 910},     {"K010", "211", "2110", "買掛金", 910, 910},
};

void execSql(TIBDatabase& db, const QString& sql)
{
    TIBTransaction tr(&db);
    tr.StartTransaction();
    TIBSQL q(&db, &tr);
    q.SQL.SetText(sql);
    q.ExecQuery();
    q.Close();
    tr.Commit();
}

void createDataSet(const QString& path)
{
    platform::DbCreateOptions o;
    o.kind = platform::DbKind::DataSet;
    o.sqlRoot = QStringLiteral(NV_SQL_DIR);
    o.databaseName = path;
    platform::CreateDatabaseFromScripts(o);
    TIBDatabase db;
    db.DatabaseName = path;
    db.Params = {QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=UTF8")};
    db.Open();
    execSql(db, QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='山田商店'"));
    execSql(db, QStringLiteral("INSERT INTO SISETUMST (SCODE, SNAME) VALUES ('', '本社')"));
    execSql(db, QStringLiteral("INSERT INTO BUMONMST (BCODE, BNAME) VALUES (' ', '')"));
    for (const Acc& a : Accounts) {
        execSql(db, QStringLiteral("INSERT INTO KAMOKUMST (KCODE, USERCODE, GROUPM1, KNAME, TAX_LCODE, TAX_RCODE) "
                                   "VALUES ('%1', '%2', '%3', '%4', %5, %6)")
                        .arg(QString::fromUtf8(a.kcode), QString::fromUtf8(a.user), QString::fromUtf8(a.group),
                             QString::fromUtf8(a.name))
                        .arg(a.taxL)
                        .arg(a.taxR));
        execSql(db, QStringLiteral("INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES ('%1', ' ', '')").arg(QString::fromUtf8(a.kcode)));
        execSql(db, QStringLiteral("INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('', '%1', ' ', ' ')")
                        .arg(QString::fromUtf8(a.kcode)));
    }
    db.Close();
}

// A year of entries: sales against cash or bank, expenses paid in cash or by
// bank, purchases on account; a voucher number per day. Written line by line.
void writeJournalFile(const QString& path, int lines)
{
    QFile out(path);
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    out.write(QByteArray("\xEF\xBB\xBF") + QStringLiteral("山田商店\r\n").toUtf8());
    const QDate start(2026, 1, 1);
    for (int i = 0; i < lines; ++i) {
        const QDate d = start.addDays(static_cast<qint64>(i) * 365 / lines);
        const Acc& debit = Accounts[(i % 7 == 0) ? 1 : (i % 3 == 0 ? 3 + i % 6 : 0)];
        const Acc& credit = Accounts[(i % 7 == 0) ? 2 : (i % 3 == 0 ? (i % 2 ? 0 : 9) : 2)];
        QStringList f{d.toString(QStringLiteral("yyyy/MM/dd")), QStringLiteral("0"), QString::number(d.dayOfYear()),
                      QStringLiteral("0"), QString(), QString::fromUtf8(debit.group), QString::fromUtf8(debit.user),
                      QStringLiteral(" "), QStringLiteral(" "), QStringLiteral("0"), QString::fromUtf8(credit.group),
                      QString::fromUtf8(credit.user), QStringLiteral(" "), QStringLiteral(" "), QStringLiteral("0"),
                      QString::number(1000 + (i * 37) % 90000), QStringLiteral("0"), QStringLiteral("0"),
                      QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("4"),
                      QStringLiteral("\"取引 %1\"").arg(i), QStringLiteral("\"取引先%1\"").arg(i % 50),
                      QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("\"\""), QStringLiteral("\"\""),
                      QStringLiteral("\"0\""), QString(), d.toString(QStringLiteral("yyyy/MM/dd"))};
        out.write(f.join(QLatin1Char('\t')).toUtf8() + "\r\n");
    }
    out.close();
}

// The columns format 0 reads, in the same query for the export and its floor.
const QString ExportColumns = QStringLiteral(
    "SELECT HIZUKE,KESSAN,DNUM,SNUM,SCODE,KGROUP,USERCODE,HCODE,BCODE,TAXCODE,R_KGROUP,R_USERCODE,R_HCODE,"
    "R_BCODE,R_TAXCODE,KINGAKU,ZEIGAKU,ZEIRITUNO,AUTCALCU,TAXCALCU,OLDRATE,TEKTEXT,TORTEXT,FUSEN1,FUSEN2,"
    "COMMENT,AO_COMMENT,LINKKUB,LINKREC,RTIME FROM SIWAKE_VIEW WHERE TAISHAKU=1 AND DELFLG=0 "
    "ORDER BY HIZUKE,SDAYNUM,SWKREC");
const QStringList ExportQuery{ExportColumns};

// The period totals the journal gives, by one grouped INSERT.
const QString TotalsFromJournal = QStringLiteral(
    "INSERT INTO KAMOKU_MS (SCODE,KCODE,HCODE,BCODE,MNUM,KAR_NUK,KAR_TAX,KAS_NUK,KAS_TAX) "
    "SELECT SCODE,KCODE,HCODE,BCODE,MNUM,"
    "SUM(IIF(TAISHAKU=1,NUK,0)),SUM(IIF(TAISHAKU=1,ZEI,0)),SUM(IIF(TAISHAKU=1,0,NUK)),SUM(IIF(TAISHAKU=1,0,ZEI)) "
    "FROM SIWAKE GROUP BY SCODE,KCODE,HCODE,BCODE,MNUM");

TIBDatabase* openDb(const QString& path)
{
    auto* db = new TIBDatabase;
    db->DatabaseName = path;
    db->Params = {QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=UTF8")};
    db->Open();
    return db;
}

// A digest of every row of a query, to compare what the road and the floor
// wrote without holding the rows.
QByteArray tableDigest(TIBDatabase& db, const QString& sql)
{
    TIBTransaction tr(&db);
    tr.StartTransaction();
    TIBSQL q(&db, &tr);
    q.SQL.SetText(sql);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (q.ExecQuery(); !q.Eof(); q.Next()) {
        for (int i = 0; i < q.FieldCount(); ++i) {
            hash.addData(q.Fields(i).IsNull() ? QByteArray("\x01") : q.Fields(i).AsString().toUtf8());
            hash.addData(QByteArray("\x00", 1));
        }
        hash.addData(QByteArray("\n"));
    }
    q.Close();
    tr.Commit();
    return hash.result();
}

// The floor of the import: the rows the import wrote, read from the imported
// data set with one cursor and inserted as they come with prepared
// statements into an empty copy, in one transaction, then the period totals
// by one grouped INSERT. Nothing is held in memory but the current row.
void floorImport(TIBDatabase& source, TIBDatabase& target)
{
    TIBTransaction rtr(&source);
    rtr.StartTransaction();
    TIBTransaction wtr(&target);
    wtr.StartTransaction();
    for (const QString& table : {QStringLiteral("SIWAKE"), QStringLiteral("SIWAKE2")}) {
        TIBSQL r(&source, &rtr);
        r.SQL.SetText(QStringLiteral("SELECT * FROM ") + table);
        r.ExecQuery();
        QStringList cols;
        QStringList params;
        for (int i = 0; i < r.FieldCount(); ++i) {
            cols << r.Fields(i).Name();
            params << QStringLiteral("?");
        }
        TIBSQL w(&target, &wtr);
        w.SQL.SetText(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, cols.join(u','), params.join(u',')));
        w.Prepare();
        for (; !r.Eof(); r.Next()) {
            for (int i = 0; i < r.FieldCount(); ++i) {
                TIBXSQLVAR& f = r.Fields(i);
                TIBXSQLVAR& p = w.Params(i);
                if (f.IsNull()) {
                    p.SetIsNull(true);
                    continue;
                }
                switch (f.SQLType()) {
                case 500:  // SMALLINT
                case 496:  // INTEGER
                case 580:  // BIGINT or NUMERIC(18,x)
                    if (f.SQLScale() < 0)
                        p.SetAsCurrency(f.AsCurrency());
                    else
                        p.SetAsInt64(f.AsInt64());
                    break;
                case 510:  // TIMESTAMP
                case 570:  // DATE
                    p.SetAsDateTime(f.AsDateTime());
                    break;
                default:
                    p.SetAsString(f.AsString());
                }
            }
            w.ExecQuery();
            w.Close();
        }
        r.Close();
    }
    TIBSQL t(&target, &wtr);
    t.SQL.SetText(TotalsFromJournal);
    t.ExecQuery();
    t.Close();
    wtr.Commit();
    rtr.Commit();
}

// The settings of the open data set the engines read (set again before every
// import: a run may reload some of them from the data set).
void setUpSettings()
{
    SystemDef = TSystemDef{};
    AccInf = TACCINF{};
    TaxKbnList.clear();
    SystemDef.IBUSER = QStringLiteral("SYSDBA");
    SystemDef.OPCODE = 10012;
    SystemDef.OPLevel = 9;
    AccInf.SHOUGOU = QStringLiteral("山田商店");
    AccInf.DATATYPE = 2;
    AccInf.SIME = 99;
    AccInf.KISHU = TDateTime::encodeDate(2026, 1, 1);
    AccInf.KAISI = AccInf.KISHU;
    AccInf.KIMATU = TDateTime::encodeDate(2026, 12, 31);
    AccInf.DataVerMajor = 17;
    for (auto [code, uh] : {std::pair{110, 1}, {310, 2}, {810, 0}, {910, 0}}) {
        TTaxKbnRec r;
        r.TCODE = code;
        r.KariukeKaribaraiKbn = uh;
        TaxKbnList.push_back(r);
    }
    SetZeirituTable(AccInf.KISHU);
}

// Starts a new peak of the resident memory (Linux: "5" into clear_refs
// resets VmHWM to the current resident set), so that each side's own peak
// can be read.
void resetPeakMemory()
{
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

struct SizeResult {
    double importPeakMiB = 0;
    double floorPeakMiB = 0;
    double importTime = 0;
    double floorImport = 0;
    double exportTime = 0;
    double floorExport = 0;
    double rerunTime = 0;   // the same file again after a killed import
};

// The share of the file's lines the killed import has handled when it is
// killed. A share of the work, not of a time: a kill after a share of the
// fresh import's wall time left a run that had done more or less of its
// work depending on how the machine's load shared the cores between the
// two runs (a quarter of one's wall time was anything from a fifth to a
// half of the other's work), and what the re-run has to clear first grows
// with what the killed run wrote.
constexpr double KillShare = 0.25;

// The figures an import leaves, without the record numbers (a killed run
// used numbers of the sequences that a re-run does not use again).
const QString JournalFigures = QStringLiteral(
    "SELECT HIZUKE,TAISHAKU,MNUM,KESSAN,SDAYNUM,MDAYNUM,DNUM,SNUM,SCODE,KCODE,HCODE,BCODE,R_KCODE,R_HCODE,R_BCODE,"
    "TAXCODE,KINGAKU,ZEIGAKU,ZEIRITUNO,TAXDC,NUK,ZEI,TEKIYO FROM SIWAKE ORDER BY HIZUKE,SDAYNUM,TAISHAKU");
const QString TotalFigures = QStringLiteral(
    "SELECT SCODE,KCODE,HCODE,BCODE,MNUM,KAR_NUK,KAS_NUK,KAR_TAX,KAS_TAX FROM KAMOKU_MS "
    "ORDER BY SCODE,KCODE,HCODE,BCODE,MNUM");

// Opens the data set `db` in the data module as the import opens it, with
// the settings the import reads.
void openForImport(TDM& dm, const QString& db)
{
    dm.IBDatabaseDAT.DatabaseName = db;
    dm.IBDatabaseDAT.Params = {QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=UTF8")};
    dm.IBDatabaseDAT.Open();
    setUpSettings();
}

// The child of the re-run case: imports the file into the data set until it
// has handled `stopAt` lines, says "stopped" and waits there, in the middle
// of the import's transaction, for the parent's kill.
int importChild(const QString& db, const QString& file, int stopAt)
{
    TDM dm;
    openForImport(dm, db);
    TSiwakeTextIO in;
    in.SetIBTransaction(&dm.IBTransactionDAT);
    in.WriteLock = false;
    // The progress text starts with the count of lines handled, in quotes.
    in.SetProgressProc([stopAt](const QString& text) {
        if (text.section(QLatin1Char('"'), 1, 1).toInt() < stopAt)
            return;
        std::printf("stopped\n");
        std::fflush(stdout);
        for (;;)
            QThread::sleep(60);
    });
    in.fnSiwakeInput(file, QStringLiteral("\t"));
    return 3;  // never stopped: the parent reports it
}

// Starts an import of `file` into `db` in a child process and kills it
// (SIGKILL) when it has handled `stopAt` lines. False when it ended by
// itself or never got there.
bool killedImport(const QString& db, const QString& file, int stopAt)
{
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QStringLiteral("--import-child"), db, file, QString::number(stopAt)});
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start();
    if (!child.waitForStarted(30000))
        return false;
    bool stopped = false;
    while (!stopped && child.state() == QProcess::Running) {
        if (!child.canReadLine() && !child.waitForReadyRead(600000))
            break;
        while (child.canReadLine())
            stopped = stopped || child.readLine().trimmed() == "stopped";
    }
    const bool running = child.state() == QProcess::Running;
    child.kill();
    child.waitForFinished(60000);
    return stopped && running && child.exitStatus() == QProcess::CrashExit;
}

// Import and export of `lines` journal lines, road and floor in turn, the
// best CPU time of `rounds` rounds of each. Returns false when a road failed.
bool runSize(const QString& dirPath, const QString& emptyDb, int lines, int rounds, SizeResult& res)
{
    const QString file = dirPath + QStringLiteral("/journal.txt");
    writeJournalFile(file, lines);
    const QString roadDb = dirPath + QStringLiteral("/road.fdb");
    const QString floorDb = dirPath + QStringLiteral("/floor.fdb");
    const QString rerunDb = dirPath + QStringLiteral("/rerun.fdb");
    res = SizeResult{};
    res.importTime = res.floorImport = res.exportTime = res.floorExport = res.rerunTime = 1e300;
    QByteArray journalDigest;
    QByteArray totalsDigest;
    for (int round = 0; round < rounds; ++round) {
        // Each round imports into fresh empty copies (the copying is not timed).
        QFile::remove(roadDb);
        QFile::remove(floorDb);
        QFile::copy(emptyDb, roadDb);
        QFile::copy(emptyDb, floorDb);
        {
            TDM dm;
            openForImport(dm, roadDb);
            TSiwakeTextIO in;
            in.SetIBTransaction(&dm.IBTransactionDAT);
            // The file carries the lock line after the first round.
            in.WriteLock = false;
            resetPeakMemory();
            double t0 = bench::cpuSeconds();
            const bool ok = in.fnSiwakeInput(file, QStringLiteral("\t"));
            res.importTime = std::min(res.importTime, bench::cpuSeconds() - t0);
            res.importPeakMiB = std::max(res.importPeakMiB, bench::peakMemoryMiB());
            if (!ok || in.OKCount() != lines) {
                std::printf("import failed: %d written, %d refused %s\n", in.OKCount(), in.ErrCount(),
                            in.FileError().toUtf8().constData());
                if (!in.RejectedLines().empty())
                    std::printf("line %d: %s\n", in.RejectedLines().front().LineNo,
                                in.RejectedLines().front().Reason.toUtf8().constData());
                return false;
            }
            std::unique_ptr<TIBDatabase> fdb(openDb(floorDb));
            resetPeakMemory();
            t0 = bench::cpuSeconds();
            floorImport(dm.IBDatabaseDAT, *fdb);
            res.floorImport = std::min(res.floorImport, bench::cpuSeconds() - t0);
            res.floorPeakMiB = std::max(res.floorPeakMiB, bench::peakMemoryMiB());
            if (round == 0) {
                journalDigest = tableDigest(dm.IBDatabaseDAT, JournalFigures);
                totalsDigest = tableDigest(dm.IBDatabaseDAT, TotalFigures);
                // The floor gives the same figures: every journal row and every total.
                const QString rows = QStringLiteral("SELECT * FROM SIWAKE ORDER BY REC");
                const QString totals =
                    QStringLiteral("SELECT SCODE,KCODE,HCODE,BCODE,MNUM,KAR_NUK,KAS_NUK,KAR_TAX,KAS_TAX FROM KAMOKU_MS "
                                   "ORDER BY SCODE,KCODE,HCODE,BCODE,MNUM");
                if (tableDigest(dm.IBDatabaseDAT, rows) != tableDigest(*fdb, rows)) {
                    std::printf("the floor's journal differs from the import's\n");
                    return false;
                }
                if (tableDigest(dm.IBDatabaseDAT, totals) != tableDigest(*fdb, totals)) {
                    std::printf("the floor's totals differ from the import's\n");
                    return false;
                }
            }
            fdb->Close();

            // Export of the imported entries, and its floor: one SELECT of the
            // same columns written raw.
            const QString out = dirPath + QStringLiteral("/export.txt");
            const QString raw = dirPath + QStringLiteral("/raw.txt");
            TSiwakeTextIO ex;
            ex.SetIBTransaction(&dm.IBTransactionDAT);
            t0 = bench::cpuSeconds();
            ex.fnSiwakeOutput(out, QStringLiteral("\t"), ExportQuery);
            res.exportTime = std::min(res.exportTime, bench::cpuSeconds() - t0);
            if (ex.OKCount() != lines) {
                std::printf("export wrote %d of %d entries\n", ex.OKCount(), lines);
                return false;
            }
            t0 = bench::cpuSeconds();
            {
                TIBTransaction tr(&dm.IBDatabaseDAT);
                tr.StartTransaction();
                TIBSQL q(&dm.IBDatabaseDAT, &tr);
                q.SQL.SetText(ExportColumns);
                QFile f(raw);
                f.open(QIODevice::WriteOnly);
                for (q.ExecQuery(); !q.Eof(); q.Next()) {
                    QString line;
                    for (int i = 0; i < q.FieldCount(); ++i) {
                        if (i)
                            line += QLatin1Char('\t');
                        line += q.Fields(i).AsString();
                    }
                    line += QStringLiteral("\r\n");
                    f.write(line.toUtf8());
                }
                f.close();
                q.Close();
                tr.Commit();
            }
            res.floorExport = std::min(res.floorExport, bench::cpuSeconds() - t0);
            dm.IBDatabaseDAT.Close();
        }
        // The same file into an empty copy again after an import of it was
        // killed at a share of its lines: what the killed run wrote stays in
        // the data set (record versions of a transaction that never
        // committed, index entries of rows that never reached the disk).
        QFile::remove(rerunDb);
        QFile::copy(emptyDb, rerunDb);
        if (!killedImport(rerunDb, file, static_cast<int>(lines * KillShare))) {
            std::printf("the import to be killed did not stop at its share of the lines\n");
            return false;
        }
        {
            TDM dm;
            openForImport(dm, rerunDb);
            TSiwakeTextIO in;
            in.SetIBTransaction(&dm.IBTransactionDAT);
            in.WriteLock = false;
            const double t0 = bench::cpuSeconds();
            const bool ok = in.fnSiwakeInput(file, QStringLiteral("\t"));
            res.rerunTime = std::min(res.rerunTime, bench::cpuSeconds() - t0);
            if (!ok || in.OKCount() != lines) {
                std::printf("re-run after a killed import failed: %d written, %d refused %s\n", in.OKCount(),
                            in.ErrCount(), in.FileError().toUtf8().constData());
                return false;
            }
            if (tableDigest(dm.IBDatabaseDAT, JournalFigures) != journalDigest ||
                tableDigest(dm.IBDatabaseDAT, TotalFigures) != totalsDigest) {
                std::printf("the re-run after a killed import gives other figures than a fresh import\n");
                return false;
            }
            dm.IBDatabaseDAT.Close();
        }
    }
    QFile::remove(rerunDb);
    QFile::remove(roadDb);
    QFile::remove(floorDb);
    QFile::remove(file);
    return true;
}

void printSize(int lines, const SizeResult& r)
{
    std::printf("%8d lines: import %.3f s (floor %.3f s), export %.3f s (floor %.3f s); "
                "peak memory: import %.0f MiB, floor %.0f MiB, process %.0f MiB\n",
                lines, r.importTime, r.floorImport, r.exportTime, r.floorExport, r.importPeakMiB, r.floorPeakMiB,
                bench::peakMemoryMiB());
    std::printf("%8d lines: re-run after a killed import %.3f s against %.3f s fresh (ratio %.2f)\n", lines,
                r.rerunTime, r.importTime, r.rerunTime / r.importTime);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 5 && std::strcmp(argv[1], "--import-child") == 0) {
        fnSetMessageHandler([](const TMessageRequest&) { return mrOk; });
        return importChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), std::atoi(argv[4]));
    }
    int lines = 100000;
    int rounds = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--lines=", 8) == 0)
            lines = std::atoi(argv[i] + 8);
        else if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::max(1, std::atoi(argv[i] + 9));
    }
    fnSetMessageHandler([](const TMessageRequest&) { return mrOk; });
    QTemporaryDir dir;
    const QString emptyDb = dir.filePath(QStringLiteral("empty.fdb"));
    createDataSet(emptyDb);


    // Two sizes a tenth apart: the cost of a line must stay the same.
    const int small = std::max(1000, lines / 10);
    SizeResult a;
    SizeResult b;
    std::printf("%d and %d journal lines, best of %d rounds, CPU time\n", small, lines, rounds);
    if (!runSize(dir.path(), emptyDb, small, rounds, a))
        return 2;
    printSize(small, a);
    std::fflush(stdout);
    if (!runSize(dir.path(), emptyDb, lines, rounds, b))
        return 2;
    printSize(lines, b);
    const double perSmall = a.importTime / small * 1e6;
    const double perBig = b.importTime / lines * 1e6;
    std::printf("import per line: %.1f us at %d lines, %.1f us at %d lines (growth %.2f)\n", perSmall, small, perBig,
                lines, perBig / perSmall);
    std::printf("export per line: %.2f us at %d lines, %.2f us at %d lines (growth %.2f)\n",
                a.exportTime / small * 1e6, small, b.exportTime / lines * 1e6, lines,
                (b.exportTime / lines) / (a.exportTime / small));
    const double importRatio = b.importTime / b.floorImport;
    const double exportRatio = b.exportTime / b.floorExport;
    std::printf("import ratio %.2f (bar 3), export ratio %.2f (bar 2)\n", importRatio, exportRatio);
    // The last line names the figure nearest its bar.
    return bench::ratioLines({{"import", b.importTime, b.floorImport, 3.0},
                              {"export", b.exportTime, b.floorExport, 2.0},
                              {"re-run after a killed import, against a fresh import", b.rerunTime, b.importTime, 1.3}});
}
