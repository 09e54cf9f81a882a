// Opening the data-selection dialog (the conditions read, the catalogue
// listed and filtered, the grid filled and the first paint offscreen) with
// 2,000 and with 50,000 catalogue rows, two ways:
// - the first opening as a user meets it: a fresh process opens the dialog
//   once, against a fresh process that shows a stock grid once (median of
//   several processes of each, started in turn; the process start and the
//   QApplication are not counted, the first-time costs of fonts, styles and
//   widget classes are);
// - warm openings, best of several in one process, against the stock grid's
//   best: what the dialog itself adds once everything is loaded.
// The floor is the honest cost of any grid over the same list: the same
// catalogue listing through the same controller, the same rows put into the
// same model, and a stock QTableView showing them (the same columns hidden
// and sized, first paint). Timed in CPU time. Also one typed character of the
// incremental search at 50,000 rows (at most 50 ms). Prints a ratio line for
// each figure and, last, "ratio R (bar B)" of the figure nearest its bar;
// exit code 1 above a bar or when the search is too slow.

#include "BenchUtil.h"

#include "common/uAccDbLink.h"
#include "common/uAccFunction.h"
#include "common/uAccMessage.h"
#include "common/uAccRecord.h"
#include "datasets/core/DataPath.h"
#include "datasets/core/z5ComDataSentaku.h"
#include "datasets/selection/z5DataSentaku.h"

#include "platform/db/DbCreate.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QHeaderView>
#include <QImage>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr double Bar = 1.3;
// The first opening in a fresh process pays for loading what a stock grid
// never uses (the dialog's other widgets, its style sheet, its fonts).
constexpr double FirstBar = 1.6;
constexpr int FreshProcesses = 7;
constexpr double SearchLimitMs = 50.0;

void addRows(TIBDatabase& db, TIBTransaction& tr, int from, int to)
{
    tr.StartTransaction();
    TIBSQL ins(&db, &tr);
    ins.SQL.SetText(QStringLiteral(
        "INSERT INTO DATALIST (REC, GROUPID, PASNAME, ENTTEXT, SHOUGOU, DATATYPE, CODETYPE, NENDO, KISHU, KIMATU, "
        "VER_MAJOR, VER_TEXT, DATACODE) VALUES (:R, 1, :P, :N, :N, 2, :T, :Y, :K1, :K2, 17, '17.0', :C)"));
    for (int i = from; i <= to; ++i) {
        ins.ParamByName(QStringLiteral("R")).SetAsInteger(i);
        ins.ParamByName(QStringLiteral("P")).SetAsString(SystemDef.IBPATHDEF + QStringLiteral("/%1").arg(i, 5, 10, QLatin1Char('0')));
        ins.ParamByName(QStringLiteral("N")).SetAsString(QStringLiteral("顧客 %1 号").arg(i));
        ins.ParamByName(QStringLiteral("T")).SetAsInteger(1 + i % 4);
        ins.ParamByName(QStringLiteral("Y")).SetAsInteger(1 + i % 7);
        ins.ParamByName(QStringLiteral("K1")).SetAsDateTime(TDateTime::encodeDate(2024, 1, 1));
        ins.ParamByName(QStringLiteral("K2")).SetAsDateTime(TDateTime::encodeDate(2024, 12, 31));
        ins.ParamByName(QStringLiteral("C")).SetAsString(QStringLiteral("%1-%2").arg(i % 97, 2, 10, QLatin1Char('0')).arg(i, 5, 10, QLatin1Char('0')));
        ins.ExecQuery();
    }
    tr.Commit();
}

// The floor: the listing, the same rows in the same model, a stock view.
struct Floor {
    TDataSentakuListCtl ctl;
    std::unique_ptr<TDataSentakuModel> model;
    std::unique_ptr<QTableView> view;
    int rows = 0;

    void run()
    {
        view.reset();
        model.reset();
        ctl.Execute(0, nvsfRec, nvstAsc, QString());
        const TDataSentakuRecArray list = ctl.TakeItemList();
        std::vector<TDataSentakuGridRow> grid;
        grid.reserve(list.size());
        for (size_t i = 0; i < list.size(); ++i) {
            const TDataListRec& r = list[i].Data;
            TDataSentakuGridRow row;
            row.setInt(dscol::Rec, r.Rec);
            row.setInt(dscol::Parent, static_cast<int32_t>(i));
            row.setInt(dscol::No, r.Rec);
            row.setText(dscol::Code, r.DataCode);
            row.setText(dscol::Name, r.Display_DataListName);
            row.setText(dscol::Nendo, QString::number(r.Nendo) + QStringLiteral(" 期"));
            row.setText(dscol::Kikan, r.Kikan);
            row.setText(dscol::Folder, fnDisplayDataPath(r.DataPath, SystemDef.APPDATA));
            row.setText(dscol::Version, r.VerText);
            row.setInt(dscol::Kyoyu, 1);
            grid.push_back(std::move(row));
        }
        model = std::make_unique<TDataSentakuModel>();
        model->setRows(std::move(grid));
        view = std::make_unique<QTableView>();
        view->resize(980, 420);
        view->setModel(model.get());
        view->verticalHeader()->hide();
        for (int c = 0; c < dscol::FirstVisible; ++c)
            view->setColumnHidden(c, true);
        view->setColumnHidden(dscol::Cloud, true);
        view->setColumnHidden(dscol::Lock, true);
        view->show();
        const QImage first = view->grab().toImage();
        bench::keep(first.width());
        rows = model->rowCount();
    }
};

struct Size {
    int dataSets;
    int rounds;
    double floor = 0, opening = 0;
    double firstFloor = 0, firstOpening = 0;
    int shown = 0, floorRows = 0;
    bool firstRowsOk = true;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One first opening in a fresh copy of this program ("dialog" or "grid"):
// its CPU seconds, or -1 when the child failed or showed a different row count.
double firstInFreshProcess(const char* what, const QString& folder, int rows)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--first=%1").arg(QLatin1String(what)), QStringLiteral("--folder=%1").arg(folder)});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return -1;
    const QStringList f = QString::fromLatin1(p.readAllStandardOutput()).trimmed().split(u' ');
    if (f.size() != 2 || f[1].toInt() != rows)
        return -1;
    return f[0].toDouble();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The build's Firebird root, whose UDR folder holds the system database's file routines.
    setenv("FIREBIRD", NV_BINARY_DIR "/fbroot", 0);
    // A child started for one first opening: --first=dialog|grid --folder=DIR.
    const char* first = nullptr;
    QString childFolder;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--first=", 8) == 0)
            first = argv[i] + 8;
        else if (std::strncmp(argv[i], "--folder=", 9) == 0)
            childFolder = QString::fromLocal8Bit(argv[i] + 9);
    }
    QApplication app(argc, argv);
    fnSetMessageHandler([](const TMessageRequest& r) {
        std::fprintf(stderr, "%s\n", qPrintable(r.Text));
        return mrOk;
    });
    QTemporaryDir tempDir;
    const QString folder = first ? childFolder : tempDir.path();
    platform::DbCreateOptions o;
    o.kind = platform::DbKind::System;
    o.sqlRoot = QStringLiteral(NV_SQL_DIR);
    o.databaseName = QDir(folder).filePath(QStringLiteral("fmaccdef2.fdb"));
    if (!first)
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
    SystemDef.IBPATHDEF = QDir(folder).filePath(QStringLiteral("DATA"));
    SystemDef.APPDATA = folder;

    // Each opening is timed from the creation to the first paint; closing the
    // dialog opened before is not part of it.
    std::unique_ptr<TDataSentakuBox> last;
    Floor floor;
    auto opening = [&last](int& shown) {
        last.reset();
        auto box = std::make_unique<TDataSentakuBox>();
        box->ManualFree = true;
        box->SetOptions({QStringLiteral("SyoriType=0")});
        box->SetPrepare(true);
        box->show();
        const QImage first = box->grab().toImage();
        bench::keep(first.width());
        shown = box->cxGridView1->rowCount();
        last = std::move(box);
    };
    if (first) {
        // Only the opening is counted: the process start, the QApplication and
        // the attachment above are not.
        int shown = 0;
        const double t0 = bench::cpuSeconds();
        if (std::strcmp(first, "grid") == 0) {
            floor.run();
            shown = floor.rows;
        } else {
            opening(shown);
        }
        std::printf("%.6f %d\n", bench::cpuSeconds() - t0, shown);
        last.reset();
        return 0;
    }
    Size sizes[] = {{2000, 9}, {50000, 5}};
    int have = 0;
    for (Size& z : sizes) {
        std::printf("generating %d catalogue rows...\n", z.dataSets);
        std::fflush(stdout);
        addRows(db, tr, have + 1, z.dataSets);
        have = z.dataSets;
        const std::vector<double> t = bench::bestOfInTurn(z.rounds, {
            [&] { floor.run(); },
            [&] { opening(z.shown); },
        });
        z.floor = t[0];
        z.opening = t[1];
        z.floorRows = floor.rows;
        std::printf("%d rows, warm (best of %d in one process): floor (listing, same model, stock QTableView, "
                    "first paint) %.1f ms, dialog open %.1f ms, %.2fx; rows shown %d (floor %d)\n",
                    z.dataSets, z.rounds, z.floor * 1000, z.opening * 1000, z.opening / z.floor, z.shown, z.floorRows);
        std::fflush(stdout);

        // The first opening in fresh processes, dialog and stock grid in turn;
        // the engine here takes the database file to itself, so it lets go meanwhile.
        last.reset();
        floor.view.reset();
        floor.model.reset();
        db.Close();
        std::vector<double> dialogs, grids;
        for (int k = 0; k < FreshProcesses; ++k) {
            const double d = firstInFreshProcess("dialog", folder, z.dataSets);
            const double g = firstInFreshProcess("grid", folder, z.dataSets);
            z.firstRowsOk = z.firstRowsOk && d >= 0 && g >= 0;
            dialogs.push_back(d);
            grids.push_back(g);
        }
        db.Open();
        opening(z.shown);  // the dialog open again for the search below
        z.firstOpening = median(dialogs);
        z.firstFloor = median(grids);
        std::printf("%d rows, first opening in a fresh process (median of %d): stock QTableView %.1f ms, "
                    "dialog %.1f ms, %.2fx%s\n",
                    z.dataSets, FreshProcesses, z.firstFloor * 1000, z.firstOpening * 1000,
                    z.firstOpening / z.firstFloor, z.firstRowsOk ? "" : " - a child failed or showed other rows");
        std::fflush(stdout);
    }

    // One typed character of the incremental search at the larger size, the
    // search included.
    TDataSentakuBox& box = *last;
    box.cxGrid1->setFocus();
    box.FocusRow(0);
    const double searchMs = 1000.0 * bench::bestOf(5, [&] {
        box.FocusRow(0);
        box.IncSearchKey(QStringLiteral("9"));
        box.IncSerchTimerTimer();
        bench::keep(box.FocusedRow());
    });
    // The search must really have moved to a code starting with "9".
    const int found = box.FocusedRow();
    const bool searched = found > 0 && box.cxGridView1->textValue(found, dscol::Code).startsWith(QLatin1Char('9'));
    std::printf("incremental search at %d rows, one character: %.2f ms (limit %.0f ms)%s\n", sizes[1].dataSets, searchMs,
                SearchLimitMs, searched ? "" : " - the search did not move to a matching row");
    std::printf("peak memory: %.0f MiB\n", bench::peakMemoryMiB());
    bool rowsOk = true;
    for (const Size& z : sizes)
        rowsOk = rowsOk && z.shown == z.dataSets && z.floorRows == z.dataSets && z.firstRowsOk;
    const int rc = bench::ratioLines({
        {"2,000 rows, first opening in a fresh process", sizes[0].firstOpening, sizes[0].firstFloor, FirstBar},
        {"50,000 rows, first opening in a fresh process", sizes[1].firstOpening, sizes[1].firstFloor, FirstBar},
        {"2,000 rows, warm", sizes[0].opening, sizes[0].floor, Bar},
        {"50,000 rows, warm", sizes[1].opening, sizes[1].floor, Bar},
    });
    return rc != 0 || searchMs > SearchLimitMs || !searched || !rowsOk ? 1 : 0;
}
