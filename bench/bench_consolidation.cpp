// Consolidation of child data sets into their parent: ten children of 20,000
// journal lines each (a shop's year) are added into an emptied parent
// (clearing, checks, balances, journal transfer through the text exchange),
// against the floor of copying the same journal rows (both rows of every
// entry and its link row) from each child into a parent of its own through
// the access layer, as INSERT ... SELECT-shaped batches: one prepared INSERT
// per table fed from one SELECT of the child, one transaction per child.
// Prints the floor, the time and as its last line "ratio R (bar 3)"; exits 1
// above the bar.
// Usage: bench_consolidation [--children=N] [--lines=N]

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

#include <chrono>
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
    o.sqlRoot = QStringLiteral(NV_SOURCE_DIR "/sql");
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

QByteArray journalFile(int lines)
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
                      QString::number(1000 + (i * 37) % 90000), QStringLiteral("0"), QStringLiteral("0"),
                      QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("4"),
                      QStringLiteral("\"取引 %1\"").arg(i), QStringLiteral("\"取引先%1\"").arg(i % 50),
                      QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("\"\""), QStringLiteral("\"\""),
                      QStringLiteral("\"0\""), QString(), d.toString(QStringLiteral("yyyy/MM/dd"))};
        out += f.join(QLatin1Char('\t')).toUtf8() + "\r\n";
    }
    return out;
}

double seconds(const std::function<void()>& fn)
{
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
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

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int children = 10;
    int lines = 20000;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--children=", 11) == 0)
            children = std::atoi(argv[i] + 11);
        if (std::strncmp(argv[i], "--lines=", 8) == 0)
            lines = std::atoi(argv[i] + 8);
    }
    fnSetMessageHandler([](const TMessageRequest&) { return mrOk; });
    setSettings();
    QTemporaryDir dir;
    SystemDef.TEMP = dir.path();
    const QString parent = dir.filePath(QStringLiteral("DATA/0001"));
    const QString floorParent = dir.filePath(QStringLiteral("floor"));
    QDir().mkpath(parent);
    QDir().mkpath(floorParent);
    createDataSet(parent + QLatin1Char('/') + DataFileName, 1);
    createDataSet(floorParent + QLatin1Char('/') + DataFileName, 1);

    // One child with its year of entries, copied (closed) into every child folder.
    TDM dm;
    const QString first = parent + QStringLiteral("/001");
    QDir().mkpath(first);
    createDataSet(first + QLatin1Char('/') + DataFileName, 10);
    {
        const QString file = dir.filePath(QStringLiteral("journal.txt"));
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(journalFile(lines));
        f.close();
        openDataSet(dm, first);
        TSiwakeTextIO in;
        in.SetIBTransaction(&dm.IBTransactionDAT);
        std::printf("entering %d journal lines into the first child...\n", lines);
        if (!in.fnSiwakeInput(file, QStringLiteral("\t")) || in.OKCount() != lines) {
            std::printf("the child's journal could not be entered: %d written, %d refused\n", in.OKCount(), in.ErrCount());
            return 2;
        }
        dm.fnAccDatDisConnected(first, false, false, false);
    }
    for (int c = 2; c <= children; ++c) {
        const QString folder = parent + QStringLiteral("/%1").arg(c, 3, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        QFile::copy(first + QLatin1Char('/') + DataFileName, folder + QLatin1Char('/') + DataFileName);
    }

    // The floor: each child's journal rows into the floor parent.
    const double floorTime = seconds([&] {
        TIBDatabase target;
        target.DatabaseName = floorParent + QLatin1Char('/') + DataFileName;
        target.Params = connectParams();
        target.Open();
        int recBase = 0;
        for (int c = 1; c <= children; ++c) {
            TIBDatabase source;
            source.DatabaseName = parent + QStringLiteral("/%1/").arg(c, 3, 10, QLatin1Char('0')) + DataFileName;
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
            ttr.Commit();
            str.Commit();
            source.Close();
            recBase += 10 * lines;
        }
        target.Close();
    });

    bool ok = true;
    int failedChild = 0;
    QString failure;
    openDataSet(dm, parent);
    TGassanDataCtl ctl;
    const double runTime = seconds([&] {
        ctl.DataGassanClear(QString(), nvgkDataGassan);
        for (int c = 1; c <= children && ok; ++c) {
            const QString name = QStringLiteral("%1").arg(c, 3, 10, QLatin1Char('0'));
            if (!ctl.DataGassan(QString(), name, parent + QLatin1Char('/') + name, nvgkDataGassan)) {
                ok = false;
                failedChild = c;
                for (const TPelmoraSyoriInfo& e : ctl.GassanLog())
                    failure += e.Text + QLatin1Char('\n');
            }
        }
    });
    if (!ok) {
        std::printf("child %d was not consolidated:\n%s", failedChild, failure.toUtf8().constData());
        return 2;
    }
    TIBTransaction tr(&dm.IBDatabaseDAT);
    tr.StartTransaction();
    TIBSQL q(&dm.IBDatabaseDAT, &tr);
    q.SQL.SetText(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE TAISHAKU=1"));
    q.ExecQuery();
    const int entries = q.Fields(0).AsInteger();
    q.Close();
    tr.Commit();
    if (entries != children * lines) {
        std::printf("the parent holds %d entries, expected %d\n", entries, children * lines);
        return 2;
    }
    dm.fnAccDatDisConnected(parent, false, false, false);
    const double ratio = runTime / floorTime;
    std::printf("floor (journal rows copied per child, prepared INSERT fed from one SELECT) %.3f s\n", floorTime);
    std::printf("consolidation of %d children x %d lines %.3f s\n", children, lines, runTime);
    std::printf("ratio %.2f (bar 3)\n", ratio);
    return ratio <= 3.0 ? 0 : 1;
}
