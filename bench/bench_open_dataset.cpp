// Opening a data set on the embedded engine: connect, read the definition
// (with the layout tables and rates), load the tax master, disconnect. The
// data set holds 1,000 accounts. Run by hand; it should stay well under 100 ms.

#include "DataModule.h"

#include "DbCreate.h"
#include "uAccMessage.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <stdexcept>

namespace {

QString sqlRoot()
{
    return QStringLiteral(NV_SOURCE_DIR "/sql");
}

void fill(TIBDatabase& db)
{
    TIBTransaction tr(&db);
    tr.StartTransaction();
    TIBSQL q(&db, &tr);
    q.SQL.SetText(QStringLiteral("UPDATE ACCDEF1 SET DATATYPE=2, CODETYPE=1, KISHU='2024-01-01', KIMATU='2024-12-31', "
                                 "KAISI='2024-01-01', SIME=99, KAISINO=1, SHOUGOU='ベンチ商店'"));
    q.ExecQuery();
    TIBSQL ins(&db, &tr);
    ins.SQL.SetText(QStringLiteral("INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME, REC) VALUES (:K, :U, :N, :R)"));
    for (int i = 0; i < 1000; ++i) {
        ins.ParamByName(QStringLiteral("K")).SetAsString(QStringLiteral("%1").arg(1000 + i));
        ins.ParamByName(QStringLiteral("U")).SetAsString(QStringLiteral("U%1").arg(1000 + i));
        ins.ParamByName(QStringLiteral("N")).SetAsString(QStringLiteral("科目%1").arg(i));
        ins.ParamByName(QStringLiteral("R")).SetAsInteger(i);
        ins.ExecQuery();
    }
    TIBSQL sys(&db, &tr);
    sys.SQL.SetText(QStringLiteral("INSERT INTO ACCDEF2 (KCODE, KNAME) VALUES (:K, :N)"));
    const std::pair<const char*, const char*> named[] = {{"1000", "現金"}, {"1001", "仮払消費税"}, {"1002", "仮受消費税"},
                                                         {"1003", "諸口"}, {"1004", "元入金"}};
    for (const auto& [code, name] : named) {
        sys.ParamByName(QStringLiteral("K")).SetAsString(QLatin1String(code));
        sys.ParamByName(QStringLiteral("N")).SetAsString(QString::fromUtf8(name));
        sys.ExecQuery();
    }
    TIBSQL tax(&db, &tr);
    tax.SQL.SetText(QStringLiteral("INSERT INTO TAXMST (TAX_CODE, TAX_NAME) VALUES (:C, :N)"));
    for (int code = 100; code < 1000; code += 10) {
        tax.ParamByName(QStringLiteral("C")).SetAsInteger(code);
        tax.ParamByName(QStringLiteral("N")).SetAsString(QStringLiteral("T%1").arg(code));
        tax.ExecQuery();
    }
    tr.Commit();
}

void BM_OpenDataSet(benchmark::State& state)
{
    QTemporaryDir dir;
    platform::DbCreateOptions o;
    o.kind = platform::DbKind::DataSet;
    o.sqlRoot = sqlRoot();
    o.databaseName = dir.filePath(QStringLiteral("fmacc2.fdb"));
    platform::CreateDatabaseFromScripts(o);
    {
        TIBDatabase db;
        db.DatabaseName = o.databaseName;
        db.Params = {QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=UTF8")};
        db.Open();
        fill(db);
    }
    AppType = nvatSA;
    SystemDef.IBUSER = QStringLiteral("SYSDBA");
    // Messages go to a handler that answers at once (nothing is expected).
    int shown = 0;
    fnSetMessageHandler([&shown](const TMessageRequest&) { ++shown; return mrOk; });
    TDM dm;
    const bool readDefinition = state.range(0) != 0;
    for (auto _ : state) {
        if (!dm.fnAccDatConnected(QString(), dir.path(), false) || (readDefinition && !dm.fnGetAccInfo()))
            state.SkipWithError("the data set did not open");
        TTaxKbnRec tax;
        benchmark::DoNotOptimize(fnGetTaxKbnRec(110, tax));
        dm.fnAccDatDisConnected(dir.path());
    }
    fnSetMessageHandler({});
    if (shown != 0)
        state.SkipWithError("a message was shown");
}
// Argument 0: connect and disconnect only; 1: the whole opening.
BENCHMARK(BM_OpenDataSet)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The embedded engine must see the build's Firebird root (plugins.conf).
    setenv("FIREBIRD", NV_BINARY_DIR "/fbroot", 0);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
