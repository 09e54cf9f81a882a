// Journal text exchange on one generated data set (a shop's chart of
// accounts, 100,000 journal lines over a fiscal year):
//  - import of a format 0 file of 100,000 lines against the floor of
//    inserting the same journal rows (both rows of every entry and its link
//    row) through the access layer with prepared statements in one
//    transaction; bar 3;
//  - export of those entries as format 0 against the floor of one SELECT of
//    the same columns written out raw; bar 2.
// Prints the floors, the times and as its last line "ratio R (bar B)" for the
// worse of the two (relative to its bar); exits 1 above a bar.
// Usage: bench_journal [--lines=N]

#include "common/uAccMessage.h"
#include "common/uAccRecord.h"
#include "common/uAccTaxCmp.h"
#include "database/DataModule.h"
#include "maintenance/z5SiwakeIO.h"
#include "platform/db/DbCreate.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <variant>
#include <vector>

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
    o.sqlRoot = QStringLiteral(NV_SOURCE_DIR "/sql");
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
// bank, purchases on account; a voucher number per day.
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

// The columns format 0 reads, in the same query for the export and its floor.
const QString ExportColumns = QStringLiteral(
    "SELECT HIZUKE,KESSAN,DNUM,SNUM,SCODE,KGROUP,USERCODE,HCODE,BCODE,TAXCODE,R_KGROUP,R_USERCODE,R_HCODE,"
    "R_BCODE,R_TAXCODE,KINGAKU,ZEIGAKU,ZEIRITUNO,AUTCALCU,TAXCALCU,OLDRATE,TEKTEXT,TORTEXT,FUSEN1,FUSEN2,"
    "COMMENT,AO_COMMENT,LINKKUB,LINKREC,RTIME FROM SIWAKE_VIEW WHERE TAISHAKU=1 AND DELFLG=0 "
    "ORDER BY HIZUKE,SDAYNUM,SWKREC");
const QStringList ExportQuery{ExportColumns};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int lines = 100000;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--lines=", 8) == 0)
            lines = std::atoi(argv[i] + 8);
    fnSetMessageHandler([](const TMessageRequest&) { return mrOk; });
    QTemporaryDir dir;
    const QString roadDb = dir.filePath(QStringLiteral("road.fdb"));
    const QString floorDb = dir.filePath(QStringLiteral("floor.fdb"));
    createDataSet(roadDb);
    createDataSet(floorDb);
    const QString file = dir.filePath(QStringLiteral("journal.txt"));
    {
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(journalFile(lines));
    }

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

    TDM dm;
    dm.IBDatabaseDAT.DatabaseName = roadDb;
    dm.IBDatabaseDAT.Params = {QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=UTF8")};
    dm.IBDatabaseDAT.Open();

    std::printf("importing %d journal lines...\n", lines);
    TSiwakeTextIO in;
    in.SetIBTransaction(&dm.IBTransactionDAT);
    bool ok = false;
    const double importTime = seconds([&] { ok = in.fnSiwakeInput(file, QStringLiteral("\t")); });
    if (!ok || in.OKCount() != lines) {
        std::printf("import failed: %d written, %d refused %s\n", in.OKCount(), in.ErrCount(),
                    in.FileError().toUtf8().constData());
        return 2;
    }

    // The floor: the same rows, read back beforehand, inserted with prepared
    // statements in one transaction.
    // Values keep their column types, so the floor binds what the road binds.
    using Cell = std::variant<std::monostate, qint64, Currency, TDateTime, QString>;
    using Table = std::vector<std::vector<Cell>>;
    Table siwake;
    Table siwake2;
    QStringList siwakeCols;
    QStringList siwake2Cols;
    auto readAll = [&](const QString& table, QStringList& cols, Table& rows) {
        TIBTransaction tr(&dm.IBDatabaseDAT);
        tr.StartTransaction();
        TIBSQL q(&dm.IBDatabaseDAT, &tr);
        q.SQL.SetText(QStringLiteral("SELECT * FROM ") + table);
        q.ExecQuery();
        for (int i = 0; i < q.FieldCount(); ++i)
            cols << q.Fields(i).Name();
        for (; !q.Eof(); q.Next()) {
            std::vector<Cell> r;
            for (int i = 0; i < q.FieldCount(); ++i) {
                TIBXSQLVAR& f = q.Fields(i);
                if (f.IsNull()) {
                    r.emplace_back(std::monostate{});
                    continue;
                }
                switch (f.SQLType()) {
                case 500:  // SMALLINT
                case 496:  // INTEGER
                case 580:  // BIGINT or NUMERIC(18,x)
                    if (f.SQLScale() < 0)
                        r.emplace_back(f.AsCurrency());
                    else
                        r.emplace_back(f.AsInt64());
                    break;
                case 510:  // TIMESTAMP
                case 570:  // DATE
                    r.emplace_back(f.AsDateTime());
                    break;
                default:
                    r.emplace_back(f.AsString());
                }
            }
            rows.push_back(std::move(r));
        }
        q.Close();
        tr.Commit();
    };
    readAll(QStringLiteral("SIWAKE"), siwakeCols, siwake);
    readAll(QStringLiteral("SIWAKE2"), siwake2Cols, siwake2);
    TIBDatabase fdb;
    fdb.DatabaseName = floorDb;
    fdb.Params = dm.IBDatabaseDAT.Params;
    fdb.Open();
    const double floorImport = seconds([&] {
        TIBTransaction tr(&fdb);
        tr.StartTransaction();
        auto insertAll = [&](const QString& table, const QStringList& cols, const Table& rows) {
            TIBSQL q(&fdb, &tr);
            QStringList params;
            for (const QString& c : cols)
                params << QLatin1Char(':') + c;
            q.SQL.SetText(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, cols.join(u','), params.join(u',')));
            q.Prepare();
            for (const std::vector<Cell>& r : rows) {
                for (int i = 0; i < cols.size(); ++i) {
                    TIBXSQLVAR& p = q.Params(i);
                    const Cell& c = r[static_cast<size_t>(i)];
                    if (std::holds_alternative<std::monostate>(c))
                        p.SetIsNull(true);
                    else if (const auto* v = std::get_if<qint64>(&c))
                        p.SetAsInt64(*v);
                    else if (const auto* m = std::get_if<Currency>(&c))
                        p.SetAsCurrency(*m);
                    else if (const auto* t = std::get_if<TDateTime>(&c))
                        p.SetAsDateTime(*t);
                    else
                        p.SetAsString(std::get<QString>(c));
                }
                q.ExecQuery();
                q.Close();
            }
        };
        insertAll(QStringLiteral("SIWAKE"), siwakeCols, siwake);
        insertAll(QStringLiteral("SIWAKE2"), siwake2Cols, siwake2);
        tr.Commit();
    });

    const QString out = dir.filePath(QStringLiteral("export.txt"));
    TSiwakeTextIO ex;
    ex.SetIBTransaction(&dm.IBTransactionDAT);
    const double exportTime = seconds([&] { ex.fnSiwakeOutput(out, QStringLiteral("\t"), ExportQuery); });
    const QString raw = dir.filePath(QStringLiteral("raw.txt"));
    const double floorExport = seconds([&] {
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
    });
    if (ex.OKCount() != lines) {
        std::printf("export wrote %d of %d entries\n", ex.OKCount(), lines);
        return 2;
    }
    const double importRatio = importTime / floorImport;
    const double exportRatio = exportTime / floorExport;
    std::printf("import floor (prepared INSERTs, one transaction) %.3f s, import %.3f s, ratio %.2f (bar 3)\n",
                floorImport, importTime, importRatio);
    std::printf("export floor (one SELECT written raw) %.3f s, export %.3f s, ratio %.2f (bar 2)\n", floorExport,
                exportTime, exportRatio);
    const bool importWorse = importRatio / 3.0 >= exportRatio / 2.0;
    const double ratio = importWorse ? importRatio : exportRatio;
    const double bar = importWorse ? 3.0 : 2.0;
    std::printf("ratio %.2f (bar %.0f)\n", ratio, bar);
    return (importRatio <= 3.0 && exportRatio <= 2.0) ? 0 : 1;
}
