// Listing the catalogue of an office with 2,000 data sets and reading each
// data set's information file (what the selection list shows for every row),
// against the floor: the same SELECT through the access layer plus reading
// the same 2,000 files raw. Prints both times, then "ratio R (bar B)" as the
// last line; exit code 1 above the bar. Times are the process's CPU time, the
// fastest of five runs (see BenchUtil.h).

#include "BenchUtil.h"
#include "common/uAccDbLink.h"
#include "common/uAccMessage.h"
#include "common/uAccRecord.h"
#include "datasets/core/uAccClasses.h"
#include "datasets/core/z5ComDataSentaku.h"

#include "platform/db/DbCreate.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

constexpr int DataSets = 2000;
constexpr double Bar = 2.0;

} // namespace

int main(int argc, char** argv)
{
    // The system database's file routines live in the build's own Firebird
    // root (unless the caller points elsewhere).
    setenv("FIREBIRD", NV_BINARY_DIR "/fbroot", 0);
    QCoreApplication app(argc, argv);
    fnSetMessageHandler([](const TMessageRequest& r) {
        std::fprintf(stderr, "%s\n", qPrintable(r.Text));
        return mrOk;
    });
    QTemporaryDir dir;
    platform::DbCreateOptions o;
    o.kind = platform::DbKind::System;
    o.sqlRoot = QStringLiteral(NV_SOURCE_DIR "/sql");
    o.databaseName = dir.filePath(QStringLiteral("fmaccdef2.fdb"));
    platform::CreateDatabaseFromScripts(o);

    TIBDatabase db;
    db.DatabaseName = o.databaseName;
    db.Params = {QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=UTF8")};
    db.Open();
    TIBTransaction tr(&db);
    tr.Params = {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
    SystemDef.GROUPID = 1;
    SystemDef.SystemDBVerMajor = 17;
    SystemDef.IBPATHDEF = dir.filePath(QStringLiteral("DATA"));

    std::printf("generating %d data sets with information files...\n", DataSets);
    {
        tr.StartTransaction();
        TIBSQL ins(&db, &tr);
        ins.SQL.SetText(QStringLiteral(
            "INSERT INTO DATALIST (REC, GROUPID, PASNAME, ENTTEXT, SHOUGOU, DATATYPE, CODETYPE, NENDO, KISHU, KIMATU, "
            "VER_MAJOR, VER_TEXT, DATACODE) VALUES (:R, 1, :P, :N, :N, 2, 0, :Y, :K1, :K2, 17, '25版', :C)"));
        TDataInfomation info;
        for (int i = 1; i <= DataSets; ++i) {
            const QString folder = SystemDef.IBPATHDEF + QStringLiteral("/%1").arg(i, 4, 10, QLatin1Char('0'));
            QDir().mkpath(folder);
            const QString name = QStringLiteral("顧客%1 商店").arg(i);
            ins.ParamByName(QStringLiteral("R")).SetAsInteger(i);
            ins.ParamByName(QStringLiteral("P")).SetAsString(folder);
            ins.ParamByName(QStringLiteral("N")).SetAsString(name);
            ins.ParamByName(QStringLiteral("Y")).SetAsInteger(2020 + i % 5);
            ins.ParamByName(QStringLiteral("K1")).SetAsDateTime(TDateTime::encodeDate(2024, 1, 1));
            ins.ParamByName(QStringLiteral("K2")).SetAsDateTime(TDateTime::encodeDate(2024, 12, 31));
            ins.ParamByName(QStringLiteral("C")).SetAsString(QStringLiteral("C%1").arg(i, 5, 10, QLatin1Char('0')));
            ins.ExecQuery();
            TDataInfomationRec rec;
            rec.DataListName = name;
            rec.Shougou = name;
            rec.Nendo = 2024;
            rec.Kishu = QStringLiteral("2024/01/01");
            rec.Kimatu = QStringLiteral("2024/12/31");
            rec.VerMajor = 17;
            rec.Siwake = i * 3;
            info.WriteIniFile(folder, QString(), rec);
            QFile(folder + QStringLiteral("/fmacc2.fdb")).open(QIODevice::WriteOnly);
        }
        tr.Commit();
    }
    TAccDbLink link;
    link.IBDatabaseDEF = &db;
    link.IBTransactionDEF = &tr;
    TAccDbLinkScope scope(link);

    // The catalogue road: list in name order, then read every row's state.
    int roadRows = 0;
    const double road = bench::bestOf(5, [&] {
        TDataSentakuListCtl ctl;
        ctl.Execute(0, nvsfName, nvstAsc, QString());
        TDataInfomation info;
        roadRows = 0;
        for (const TDataSentakuRec& e : ctl.ItemList()) {
            TDataInfomationRec rec;
            if (info.ReadIniFile(e.Data.LocalPath, rec) == 1)
                ++roadRows;
        }
    });

    // The floor: the same statement, every column fetched as text, and the
    // same files read whole without parsing.
    int floorRows = 0;
    const double floor = bench::bestOf(5, [&] {
        tr.StartTransaction();
        TIBSQL q(&db, &tr);
        q.SQL.SetText(QStringLiteral(
            "SELECT REC,0 AS ROWNO,ENTTEXT,SHOUGOU,PASNAME,NETDRIVE,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,DATALOCK,KYOYULOCK,TANTOU,"
            "VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT,UPDATE_LOCK,GASSAN,DATACODE,DATA_STATUS,YOBI1,YOBI2,YOBI3,CLOUD,READ_ONLY "
            "FROM DATALIST WHERE (GROUPID=:GROUPID) AND (ENTTEXT<>'') ORDER BY ENTTEXT,NENDO DESC,REC"));
        q.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(1);
        q.ExecQuery();
        qint64 bytes = 0;
        floorRows = 0;
        for (; !q.Eof(); q.Next()) {
            for (int i = 0; i < q.FieldCount(); ++i)
                bytes += q.Fields(i).AsString().size();
            QFile f(q.FieldByName(QStringLiteral("PASNAME")).AsString() + QStringLiteral("/fmacc2.ini"));
            if (f.open(QIODevice::ReadOnly)) {
                bytes += f.readAll().size();
                ++floorRows;
            }
        }
        q.Close();
        tr.Commit();
        if (bytes == 0)
            std::printf("nothing read\n");
    });
    if (roadRows != DataSets || floorRows != DataSets) {
        std::printf("rows read: catalogue %d, floor %d (expected %d)\n", roadRows, floorRows, DataSets);
        return 1;
    }
    std::printf("floor (SELECT + raw file reads) %.3f s\n", floor);
    std::printf("catalogue listing with information files %.3f s\n", road);
    return bench::ratioLine(road, floor, Bar);
}
