// Listing the catalogue of an office with 2,000 data sets and reading each
// data set's information file (what the selection list shows for every row),
// against the floor: the same SELECT through the access layer plus reading
// the same 2,000 files and finding the name and journal count in each by a
// plain scan of its lines, with one look per folder for a working mark's lock
// file (what putting right the marks of a stopped program needs); both sides must give the same rows, names and
// counts. Prints both times and the peak memory, then "ratio R (bar B)" as
// the last line; exit code 1 above the bar. Times are the process's CPU time,
// a warm-up of each, then the fastest of seven rounds in turn (BenchUtil.h).

#include "BenchUtil.h"
#include "common/uAccDbLink.h"
#include "common/uAccMessage.h"
#include "common/uAccRecord.h"
#include "datasets/core/DataMarks.h"
#include "datasets/core/uAccClasses.h"
#include "datasets/core/z5ComDataSentaku.h"

#include "platform/db/DbCreate.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"
#include "platform/text/Codec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include <sys/stat.h>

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
    o.sqlRoot = QStringLiteral(NV_SQL_DIR);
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

    // What each side gives: the rows listed in order, and from every
    // information file the data set's name and journal count.
    struct Figures {
        int rows = 0;
        qint64 entries = 0;
        QStringList names;
    };
    Figures road, floor;

    // The catalogue road: list in name order, then read every row's state.
    auto roadRun = [&] {
        TDataSentakuListCtl ctl;
        ctl.Execute(0, nvsfName, nvstAsc, QString());
        TDataInfomation info;
        road = Figures();
        for (const TDataSentakuRec& e : ctl.ItemList()) {
            TDataInfomationRec rec;
            if (info.ReadIniFile(e.Data.LocalPath, rec) == 1) {
                ++road.rows;
                road.entries += rec.Siwake;
                road.names.append(rec.DataListName);
            }
        }
    };

    // The floor: the same statement, every column fetched as text, and the
    // same files read and decoded, their two values found by a plain scan of
    // the lines (no sections kept, nothing else looked up).
    TIBSQL q(&db, &tr);
    q.SQL.SetText(QStringLiteral(
        "SELECT REC,0 AS ROWNO,ENTTEXT,SHOUGOU,PASNAME,NETDRIVE,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,DATALOCK,KYOYULOCK,TANTOU,"
        "VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT,UPDATE_LOCK,GASSAN,DATACODE,DATA_STATUS,YOBI1,YOBI2,YOBI3,CLOUD,READ_ONLY "
        "FROM DATALIST WHERE (GROUPID=:GROUPID) AND (ENTTEXT<>'') ORDER BY ENTTEXT,NENDO DESC,REC"));
    auto floorRun = [&] {
        tr.StartTransaction();
        q.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(1);
        q.ExecQuery();
        qint64 bytes = 0;
        int marks = 0;
        floor = Figures();
        const int path = q.FieldIndex(QStringLiteral("PASNAME"));
        for (; !q.Eof(); q.Next()) {
            for (int i = 0; i < q.FieldCount(); ++i)
                bytes += q.Fields(i).AsString().size();
            const QString folder = q.Fields(path).AsString();
            // The one look for a working mark left by a stopped program that
            // any listing which puts such marks right must take.
            struct stat st {};
            marks += ::lstat(QFile::encodeName(folder + u'/' + DataMarkLockName).constData(), &st) == 0;
            QFile f(folder + QStringLiteral("/fmacc2.ini"));
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QString text = platform::decodeWithBom(f.readAll(), platform::TextEncoding::ShiftJis);
            ++floor.rows;
            for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
                line = line.trimmed();
                if (line.startsWith(u"DATALISTNAME="))
                    floor.names.append(line.mid(13).toString());
                else if (line.startsWith(u"SIWAKE="))
                    floor.entries += line.mid(7).toInt();
            }
        }
        q.Close();
        tr.Commit();
        bench::keep(bytes + marks);
    };

    // A warm-up of each (the files and pages cached), then best of seven
    // rounds, the two taking turns.
    roadRun();
    floorRun();
    const std::vector<double> t = bench::bestOfInTurn(7, {roadRun, floorRun});
    if (road.rows != DataSets || floor.rows != DataSets || road.entries != floor.entries
        || road.names != floor.names || road.entries != qint64(3) * DataSets * (DataSets + 1) / 2) {
        std::printf("rows read: catalogue %d, floor %d (expected %d); journal counts %lld and %lld; names %s\n",
                    road.rows, floor.rows, DataSets, static_cast<long long>(road.entries),
                    static_cast<long long>(floor.entries), road.names == floor.names ? "equal" : "differ");
        return 1;
    }
    std::printf("floor (SELECT, file reads and a scan of their lines) %.3f s\n", t[1]);
    std::printf("catalogue listing with information files %.3f s\n", t[0]);
    std::printf("peak memory %.0f MiB\n", bench::peakMemoryMiB());
    return bench::ratioLine(t[0], t[1], Bar);
}
