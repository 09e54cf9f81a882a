// Consolidation of child data sets into their parent: children as an office
// has them (distinct branches, each with its own identity and its own year of
// a shop's journal, lines per child at two sizes) are added into an emptied
// parent (clearing, checks, balances, journal transfer through the text
// exchange, the end of the run).
//
// The floor gives the parent the same figures from the same tables in the
// same process by the cheapest honest way: every child's journal rows (both
// rows of every entry and its link row) copied into a parent of its own
// through the access layer, one prepared INSERT per table fed from one SELECT
// of the child, and the child's opening balances added with one prepared
// UPDATE, one transaction per child, after the same emptying of the parent.
//
// CPU time of the whole process (the embedded engine's threads included),
// road and floor run in turn, best of several rounds. Prints the cost per
// journal line at both sizes (the consolidation grows linearly) and as its
// last line "ratio R (bar 2.5)" for the larger size; exits 1 above the bar.
// Usage: bench_consolidation [--children=N] [--lines=N] [--rounds=N]
//        (--lines is the larger size; the smaller is a quarter of it)

#include "BenchUtil.h"
#include "common/uAccGassanMark.h"
#include "common/uAccMessage.h"
#include "common/uAccRecord.h"
#include "common/uAccTaxCmp.h"
#include "database/DataModule.h"
#include "maintenance/z5SiwakeIO.h"
#include "masters/z5GassanSyori.h"
#include "platform/db/DbCreate.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <functional>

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

void execSql(TIBDatabase& db, const QString& sql, const platform::SqlValues& params = {})
{
    TIBTransaction tr(&db);
    tr.StartTransaction();
    TIBSQL q(&db, &tr);
    q.SQL.SetText(sql);
    platform::BindSqlValues(q, params);
    q.ExecQuery();
    q.Close();
    tr.Commit();
}

QStringList connectParams()
{
    return {QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=UTF8")};
}

void createDataSet(const QString& path, int kind)
{
    platform::DbCreateOptions o;
    o.kind = platform::DbKind::DataSet;
    o.sqlRoot = QStringLiteral(NV_SQL_DIR);
    o.databaseName = path;
    platform::CreateDatabaseFromScripts(o);
    TIBDatabase db;
    db.DatabaseName = path;
    db.Params = connectParams();
    db.Open();
    execSql(db, QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='山田商店', KISHU='2026-01-01', KIMATU='2026-12-31', SIME=99"));
    execSql(db, QStringLiteral("INSERT INTO SISETUMST (SCODE, SNAME) VALUES ('', '本社')"));
    execSql(db, QStringLiteral("INSERT INTO BUMONMST (BCODE, BNAME) VALUES (' ', '')"));
    for (const char* code : {"合算データ区分", "合算データ数"})
        execSql(db, QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', :C, '整数', :T)"),
                {{QStringLiteral("C"), QString::fromUtf8(code)},
                 {QStringLiteral("T"), QString::number(std::strcmp(code, "合算データ区分") == 0 ? kind : 0)}});
    for (const Acc& a : Accounts) {
        execSql(db, QStringLiteral("INSERT INTO KAMOKUMST (KCODE, USERCODE, GROUPM1, KNAME, TAX_LCODE, TAX_RCODE, USE) "
                                   "VALUES (:K, :U, :G, :N, :L, :R, 1)"),
                {{QStringLiteral("K"), a.kcode}, {QStringLiteral("U"), a.user}, {QStringLiteral("G"), a.group},
                 {QStringLiteral("N"), a.name}, {QStringLiteral("L"), a.taxL}, {QStringLiteral("R"), a.taxR}});
        execSql(db, QStringLiteral("INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES (:K, ' ', '')"), {{QStringLiteral("K"), a.kcode}});
        execSql(db, QStringLiteral("INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE, KISHU_KOMI, KISHU_NUKI) VALUES ('', :K, ' ', ' ', 1000, 1000)"),
                {{QStringLiteral("K"), a.kcode}});
    }
    db.Close();
}

// The year of entries of branch `child`: the same shape for every branch,
// its own amounts and texts.
QByteArray journalFile(int lines, int child)
{
    QByteArray out = QByteArray("\xEF\xBB\xBF") + QStringLiteral("山田商店\r\n").toUtf8();
    const QDate start(2026, 1, 1);
    for (int i = 0; i < lines; ++i) {
        const QDate d = start.addDays(i * 365 / lines);
        const Acc& debit = Accounts[(i % 7 == 0) ? 1 : (i % 3 == 0 ? 3 + i % 6 : 0)];
        const Acc& credit = Accounts[(i % 7 == 0) ? 2 : (i % 3 == 0 ? (i % 2 ? 0 : 9) : 2)];
        QStringList f{d.toString(QStringLiteral("yyyy/MM/dd")), QStringLiteral("0"), QString::number(d.dayOfYear()),
                      QStringLiteral("0"), QString(), QString::fromUtf8(debit.group), QString::fromUtf8(debit.user),
                      QStringLiteral(" "), QStringLiteral(" "), QStringLiteral("0"), QString::fromUtf8(credit.group),
                      QString::fromUtf8(credit.user), QStringLiteral(" "), QStringLiteral(" "), QStringLiteral("0"),
                      QString::number(1000 + (i * 37 + child * 101) % 90000), QStringLiteral("0"), QStringLiteral("0"),
                      QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("4"),
                      QStringLiteral("\"取引 %1-%2\"").arg(child).arg(i), QStringLiteral("\"取引先%1\"").arg(i % 50),
                      QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("\"\""), QStringLiteral("\"\""),
                      QStringLiteral("\"0\""), QString(), d.toString(QStringLiteral("yyyy/MM/dd"))};
        out += f.join(QLatin1Char('\t')).toUtf8() + "\r\n";
    }
    return out;
}

void setSettings()
{
    AppType = nvatSA;
    SystemDef.IBUSER = QStringLiteral("SYSDBA");
    SystemDef.OPCODE = 10012;
    SystemDef.OPLevel = 9;
    SystemDef.AppVerMajor = 17;
    TaxKbnList.clear();
    for (auto [code, uh] : {std::pair{110, 1}, {310, 2}, {810, 0}, {910, 0}}) {
        TTaxKbnRec r;
        r.TCODE = code;
        r.KariukeKaribaraiKbn = uh;
        TaxKbnList.push_back(r);
    }
}

void openDataSet(TDM& dm, const QString& folder)
{
    if (!dm.fnAccDatConnected(QString(), folder, false) || !dm.fnGetAccInfo())
        throw std::runtime_error("cannot open " + folder.toStdString());
    AccInf.DataVerMajor = 17;
    setSettings();
    SetZeirituTable(AccInf.KISHU);
}

// One size: a parent with `children` children of `lines` journal lines each,
// and the floor's parent beside it.
struct Office {
    QString parent;
    QString floorParent;
    int children = 0;
    int lines = 0;
};

bool makeOffice(TDM& dm, const QString& root, int children, int lines, Office& office)
{
    office = Office{root + QStringLiteral("/DATA/0001"), root + QStringLiteral("/floor"), children, lines};
    QDir().mkpath(office.parent);
    QDir().mkpath(office.floorParent);
    createDataSet(office.parent + QLatin1Char('/') + DataFileName, 1);
    createDataSet(office.floorParent + QLatin1Char('/') + DataFileName, 1);

    // Every child a branch of its own: made with a new identity, as the
    // program makes a child, and given its own year of entries.
    const QString file = root + QStringLiteral("/journal.txt");
    std::printf("entering %d journal lines into each of %d children...\n", lines, children);
    std::fflush(stdout);
    for (int c = 1; c <= children; ++c) {
        const QString folder = office.parent + QStringLiteral("/%1").arg(c, 3, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        createDataSet(folder + QLatin1Char('/') + DataFileName, 10);
        {
            TIBDatabase db;
            db.DatabaseName = folder + QLatin1Char('/') + DataFileName;
            db.Params = connectParams();
            db.Open();
            TIBTransaction tr(&db);
            fnGiveChildIdentity(db, tr, true);
            db.Close();
        }
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(journalFile(lines, c));
        f.close();
        openDataSet(dm, folder);
        TSiwakeTextIO in;
        in.SetIBTransaction(&dm.IBTransactionDAT);
        if (!in.fnSiwakeInput(file, QStringLiteral("\t")) || in.OKCount() != lines) {
            std::printf("the journal of child %d could not be entered: %d written, %d refused\n", c, in.OKCount(), in.ErrCount());
            return false;
        }
        dm.fnAccDatDisConnected(folder, false, false, false);
    }
    return true;
}

// The floor: each child's journal rows and opening balances into the floor parent.
void runFloor(const Office& office)
{
    TIBDatabase target;
    target.DatabaseName = office.floorParent + QLatin1Char('/') + DataFileName;
    target.Params = connectParams();
    target.Open();
    {
        // The parent is emptied as the consolidation's clear empties it.
        TIBTransaction ttr(&target);
        ttr.StartTransaction();
        TIBSQL q(&target, &ttr);
        for (const char* sql : {"DELETE FROM SIWAKE2", "DELETE FROM SIWAKE", "UPDATE KAMOKU_SZ SET KISHU_KOMI=0, KISHU_NUKI=0"}) {
            q.SQL.SetText(QString::fromUtf8(sql));
            q.ExecQuery();
            q.Close();
        }
        ttr.Commit();
    }
    int recBase = 0;
    for (int c = 1; c <= office.children; ++c) {
        TIBDatabase source;
        source.DatabaseName = office.parent + QStringLiteral("/%1/").arg(c, 3, 10, QLatin1Char('0')) + DataFileName;
        source.Params = connectParams();
        source.Open();
        TIBTransaction str(&source);
        TIBTransaction ttr(&target);
        str.StartTransaction();
        ttr.StartTransaction();
        for (const QString& table : {QStringLiteral("SIWAKE"), QStringLiteral("SIWAKE2")}) {
            TIBSQL sel(&source, &str);
            sel.SQL.SetText(QStringLiteral("SELECT * FROM ") + table);
            sel.ExecQuery();
            QStringList cols, marks;
            for (int i = 0; i < sel.FieldCount(); ++i) {
                cols << sel.Fields(i).Name();
                marks << QLatin1Char(':') + sel.Fields(i).Name();
            }
            TIBSQL ins(&target, &ttr);
            ins.SQL.SetText(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, cols.join(u','), marks.join(u',')));
            ins.Prepare();
            for (; !sel.Eof(); sel.Next()) {
                for (int i = 0; i < sel.FieldCount(); ++i) {
                    TIBXSQLVAR& f = sel.Fields(i);
                    TIBXSQLVAR& p = ins.Params(i);
                    if (f.IsNull()) {
                        p.SetIsNull(true);
                        continue;
                    }
                    const bool key = cols[i] == QLatin1String("REC") || cols[i] == QLatin1String("SWKREC");
                    switch (f.SQLType()) {
                    case 500:
                    case 496:
                    case 580:
                        if (f.SQLScale() < 0)
                            p.SetAsCurrency(f.AsCurrency());
                        else
                            p.SetAsInt64(f.AsInt64() + (key ? recBase : 0));
                        break;
                    case 510:
                    case 570:
                        p.SetAsDateTime(f.AsDateTime());
                        break;
                    default:
                        p.SetAsString(f.AsString());
                    }
                }
                ins.ExecQuery();
                ins.Close();
            }
            sel.Close();
        }
        TIBSQL bal(&source, &str);
        bal.SQL.SetText(QStringLiteral("SELECT KCODE, HCODE, BCODE, KISHU_KOMI, KISHU_NUKI FROM KAMOKU_SZ "
                                       "WHERE KISHU_KOMI<>0 OR KISHU_NUKI<>0"));
        bal.ExecQuery();
        TIBSQL up(&target, &ttr);
        up.SQL.SetText(QStringLiteral("UPDATE KAMOKU_SZ SET KISHU_KOMI=KISHU_KOMI+:A, KISHU_NUKI=KISHU_NUKI+:B "
                                      "WHERE SCODE='' AND KCODE=:K AND HCODE=:H AND BCODE=:D"));
        up.Prepare();
        for (; !bal.Eof(); bal.Next()) {
            up.Params(0).SetAsCurrency(bal.Fields(3).AsCurrency());
            up.Params(1).SetAsCurrency(bal.Fields(4).AsCurrency());
            up.Params(2).SetAsString(bal.Fields(0).AsString());
            up.Params(3).SetAsString(bal.Fields(1).AsString());
            up.Params(4).SetAsString(bal.Fields(2).AsString());
            up.ExecQuery();
            up.Close();
        }
        bal.Close();
        ttr.Commit();
        str.Commit();
        source.Close();
        recBase += 10 * office.lines;
    }
    target.Close();
}

// The consolidation run; an empty text when every child went in whole.
QString runConsolidation(TDM& dm, const Office& office)
{
    openDataSet(dm, office.parent);
    QString failure;
    TGassanDataCtl ctl;
    ctl.DataGassanClear(QString(), nvgkDataGassan);
    for (int c = 1; c <= office.children && failure.isEmpty(); ++c) {
        const QString name = QStringLiteral("%1").arg(c, 3, 10, QLatin1Char('0'));
        if (!ctl.DataGassan(QString(), name, office.parent + QLatin1Char('/') + name, nvgkDataGassan)) {
            failure = QStringLiteral("child %1 was not consolidated:\n").arg(c);
            for (const TPelmoraSyoriInfo& e : ctl.GassanLog())
                failure += e.Text + QLatin1Char('\n');
        }
    }
    if (failure.isEmpty() && !ctl.DataGassanFinish())
        failure = QStringLiteral("the run did not finish\n");
    dm.fnAccDatDisConnected(office.parent, false, false, false);
    return failure;
}

int countEntries(const QString& folder)
{
    TIBDatabase db;
    db.DatabaseName = folder + QLatin1Char('/') + DataFileName;
    db.Params = connectParams();
    db.Open();
    TIBTransaction tr(&db);
    tr.StartTransaction();
    TIBSQL q(&db, &tr);
    q.SQL.SetText(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE TAISHAKU=1"));
    q.ExecQuery();
    const int n = q.Fields(0).AsInteger();
    q.Close();
    tr.Commit();
    db.Close();
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int children = 10;
    int lines = 8000;
    int rounds = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--children=", 11) == 0)
            children = std::atoi(argv[i] + 11);
        if (std::strncmp(argv[i], "--lines=", 8) == 0)
            lines = std::atoi(argv[i] + 8);
        if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::atoi(argv[i] + 9);
    }
    fnSetMessageHandler([](const TMessageRequest&) { return mrOk; });
    setSettings();
    QTemporaryDir dir;
    SystemDef.TEMP = dir.path();
    TDM dm;

    double time = 0;
    double floor = 0;
    for (const int size : {lines / 4, lines}) {
        const QString root = dir.filePath(QStringLiteral("size%1").arg(size));
        Office office;
        if (!makeOffice(dm, root, children, size, office))
            return 2;
        QString failure;
        const std::vector<double> best = bench::bestOfInTurn(
            rounds, {[&] { failure += runConsolidation(dm, office); }, [&] { runFloor(office); }});
        if (!failure.isEmpty()) {
            std::printf("%s", failure.toUtf8().constData());
            return 2;
        }
        const int entries = countEntries(office.parent);
        if (entries != children * size || countEntries(office.floorParent) != children * size) {
            std::printf("the parents hold %d and %d entries, expected %d\n", entries, countEntries(office.floorParent),
                        children * size);
            return 2;
        }
        const double perLine = 1e6 / (children * size);
        std::printf("%d children x %d lines: consolidation %.3f s CPU (%.1f us a line), floor %.3f s CPU (%.1f us a line)\n",
                    children, size, best[0], best[0] * perLine, best[1], best[1] * perLine);
        std::fflush(stdout);
        time = best[0];
        floor = best[1];
    }
    std::printf("peak memory %.0f MiB\n", bench::peakMemoryMiB());
    return bench::ratioLine(time, floor, 2.5);
}
