// Opening the data-selection dialog on a catalogue of 2,000 data sets (the
// conditions read, the list loaded and filtered, the model filled and the
// first paint offscreen) against the floor: the catalogue listing alone, the
// same SELECT through the same controller in the same process. Also times one
// typed character of the incremental search on that list (at most 50 ms).
// Prints the floor, the time, then "ratio R (bar B)" as the last line; exit
// code 1 above the bar or when the search is too slow.

#include "BenchUtil.h"

#include "common/uAccDbLink.h"
#include "common/uAccMessage.h"
#include "common/uAccRecord.h"
#include "datasets/core/z5ComDataSentaku.h"
#include "datasets/selection/z5DataSentaku.h"

#include "platform/db/DbCreate.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int DataSets = 2000;
constexpr double Bar = 1.5;
constexpr double SearchLimitMs = 50.0;

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The build's Firebird root, whose UDR folder holds the system database's file routines.
    setenv("FIREBIRD", NV_BINARY_DIR "/fbroot", 0);
    QApplication app(argc, argv);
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
    TAccDbLink link;
    link.IBDatabaseDEF = &db;
    link.IBTransactionDEF = &tr;
    TAccDbLinkScope scope(link);
    AppType = nvatSA;
    SystemDef.GROUPID = 1;
    SystemDef.OPCODE = 10;
    SystemDef.SystemDBVerMajor = 17;
    SystemDef.IBPATHDEF = dir.filePath(QStringLiteral("DATA"));
    SystemDef.APPDATA = dir.path();

    std::printf("generating %d catalogue rows...\n", DataSets);
    {
        tr.StartTransaction();
        TIBSQL ins(&db, &tr);
        ins.SQL.SetText(QStringLiteral(
            "INSERT INTO DATALIST (REC, GROUPID, PASNAME, ENTTEXT, SHOUGOU, DATATYPE, CODETYPE, NENDO, KISHU, KIMATU, "
            "VER_MAJOR, VER_TEXT, DATACODE) VALUES (:R, 1, :P, :N, :N, 2, :T, :Y, :K1, :K2, 17, '17.0', :C)"));
        for (int i = 1; i <= DataSets; ++i) {
            ins.ParamByName(QStringLiteral("R")).SetAsInteger(i);
            ins.ParamByName(QStringLiteral("P")).SetAsString(SystemDef.IBPATHDEF + QStringLiteral("/%1").arg(i, 4, 10, QLatin1Char('0')));
            ins.ParamByName(QStringLiteral("N")).SetAsString(QStringLiteral("顧客 %1 号").arg(i));
            ins.ParamByName(QStringLiteral("T")).SetAsInteger(1 + i % 4);
            ins.ParamByName(QStringLiteral("Y")).SetAsInteger(1 + i % 7);
            ins.ParamByName(QStringLiteral("K1")).SetAsDateTime(TDateTime::encodeDate(2024, 1, 1));
            ins.ParamByName(QStringLiteral("K2")).SetAsDateTime(TDateTime::encodeDate(2024, 12, 31));
            ins.ParamByName(QStringLiteral("C")).SetAsString(QStringLiteral("%1-%2").arg(i % 97, 2, 10, QLatin1Char('0')).arg(i, 4, 10, QLatin1Char('0')));
            ins.ExecQuery();
        }
        tr.Commit();
    }

    // The floor, the listing the dialog is built on, and the opening are
    // timed in turn (a change in the machine's load reaches both alike).
    // Each opening is timed from the creation to the first paint; closing the
    // dialog opened before is not part of it.
    TDataSentakuListCtl ctl;
    int listed = 0;
    int rows = 0;
    std::unique_ptr<TDataSentakuBox> last;
    double floor = 1e300, time = 1e300;
    for (int run = 0; run < 9; ++run) {
        const double l0 = bench::cpuSeconds();
        ctl.Execute(0, nvsfRec, nvstAsc, QString());
        listed = ctl.ItemCount();
        bench::keep(listed);
        floor = std::min(floor, bench::cpuSeconds() - l0);
        last.reset();
        const double t0 = bench::cpuSeconds();
        auto box = std::make_unique<TDataSentakuBox>();
        box->ManualFree = true;
        box->SetOptions({QStringLiteral("SyoriType=0")});
        box->SetPrepare(true);
        box->show();
        const QImage first = box->grab().toImage();
        bench::keep(first.width());
        time = std::min(time, bench::cpuSeconds() - t0);
        rows = box->cxGridView1->rowCount();
        last = std::move(box);
    }

    // One typed character of the incremental search, the search included.
    TDataSentakuBox& box = *last;
    box.cxGrid1->setFocus();
    box.FocusRow(0);
    const double searchMs = 1000.0 * bench::bestOf(5, [&] {
        box.FocusRow(0);
        box.IncSearchKey(QStringLiteral("9"));
        box.IncSerchTimerTimer();
        bench::keep(box.FocusedRow());
    });

    std::printf("rows listed %d, shown %d\n", listed, rows);
    std::printf("floor (catalogue listing): %.1f ms\n", floor * 1000);
    std::printf("dialog open (list, model, first paint): %.1f ms\n", time * 1000);
    std::printf("incremental search, one character: %.2f ms (limit %.0f ms)\n", searchMs, SearchLimitMs);
    const int rc = bench::ratioLine(time, floor, Bar);
    return rc != 0 || searchMs > SearchLimitMs || rows != DataSets ? 1 : 0;
}
