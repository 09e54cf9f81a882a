// Fetch speed of the access layer against the raw Firebird OO API.
//
// Both read the same 1,000,000 balance rows (codes, NUMERIC(18,4) amounts, a
// date) from one embedded database and convert every column to the value the
// program uses (QString, Currency, TDateTime). The ratio layer/raw is printed
// at the end; the layer is meant to stay within 1.3x.
//
//   build-x/bench/bench_db [--rows=N] [benchmark options]

#include "FbApi.h"
#include "IBDatabase.h"
#include "IBSQL.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstring>
#include <ibase.h>
#include <iostream>
#include <map>

using namespace Firebird;
namespace fb = platform::fb;

namespace {

QString g_dbPath;
long g_rows = 1000000;
const char* const Select =
    "SELECT KCODE, HCODE, BCODE, SCODE, ZAN_KARI, ZAN_KASI, KARI, KASI, ZANDAKA, HIZUKE FROM BALANCE";

void createData()
{
    TIBDatabase db;
    db.DatabaseName = g_dbPath;
    db.Params = {QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=UTF8")};
    db.CreateDatabase(16384);
    TIBTransaction tr(&db);
    tr.StartTransaction();
    TIBSQL q(&db, &tr);
    q.ParamCheck = false;
    q.SQL.SetText(QStringLiteral(
        "CREATE TABLE BALANCE (KCODE VARCHAR(4), HCODE VARCHAR(4), BCODE VARCHAR(4), SCODE VARCHAR(2), "
        "ZAN_KARI NUMERIC(18,4), ZAN_KASI NUMERIC(18,4), KARI NUMERIC(18,4), KASI NUMERIC(18,4), "
        "ZANDAKA NUMERIC(18,4), HIZUKE DATE)"));
    q.ExecQuery();
    tr.CommitRetaining();
    q.SQL.SetText(QStringLiteral(
        "EXECUTE BLOCK (N INTEGER = ?) AS DECLARE I INTEGER = 0; BEGIN "
        "WHILE (I < N) DO BEGIN "
        "INSERT INTO BALANCE VALUES (LPAD(MOD(:I, 9000) + 1000, 4, '0'), LPAD(MOD(:I, 97), 4, '0'), '0001', '01', "
        ":I * 1.2345, :I * 0.5, 1234567.8901, 0.0001, -98765.4321, DATEADD(MOD(:I, 365) DAY TO DATE '2024-04-01')); "
        "I = I + 1; END END"));
    // The block's :I is a PSQL variable (ParamCheck off); its input N is the one "?".
    q.Prepare();
    q.Params(0).SetAsInteger(static_cast<int>(g_rows));
    q.ExecQuery();
    tr.Commit();
}

void BM_RawApi(benchmark::State& state)
{
    fb::Status st;
    fb::Xpb dpb(IXpbBuilder::DPB);
    dpb.string(isc_dpb_user_name, "SYSDBA");
    dpb.string(isc_dpb_lc_ctype, "UTF8");
    const QByteArray name = g_dbPath.toUtf8();
    fb::Ref<IAttachment> att(fb::provider()->attachDatabase(&st, name.constData(), dpb.length(), dpb.buffer()));
    st.check("attach");
    fb::Ref<ITransaction> tra(att->startTransaction(&st, 0, nullptr));
    st.check("start");
    fb::Ref<IStatement> stmt(att->prepare(&st, tra.get(), 0, Select, 3, IStatement::PREPARE_PREFETCH_METADATA));
    st.check("prepare");
    fb::Ref<IMessageMetadata> meta(stmt->getOutputMetadata(&st));
    std::vector<unsigned char> buf(meta->getMessageLength(&st));
    unsigned off[10], nul[10];
    for (unsigned i = 0; i < 10; ++i) {
        off[i] = meta->getOffset(&st, i);
        nul[i] = meta->getNullOffset(&st, i);
    }
    for (auto _ : state) {
        fb::Ref<IResultSet> rs(stmt->openCursor(&st, tra.get(), nullptr, nullptr, meta.get(), 0));
        st.check("open");
        long n = 0;
        Currency total;
        while (rs->fetchNext(&st, buf.data()) == IStatus::RESULT_OK) {
            const unsigned char* b = buf.data();
            for (unsigned i = 0; i < 4; ++i) {
                QString s;
                if (!*reinterpret_cast<const short*>(b + nul[i])) {
                    unsigned short len;
                    std::memcpy(&len, b + off[i], 2);
                    s = QString::fromUtf8(reinterpret_cast<const char*>(b + off[i] + 2), len);
                }
                benchmark::DoNotOptimize(s);
            }
            for (unsigned i = 4; i < 9; ++i) {
                ISC_INT64 v = 0;
                if (!*reinterpret_cast<const short*>(b + nul[i]))
                    std::memcpy(&v, b + off[i], 8);
                total += Currency::fromRaw(v);
            }
            ISC_DATE d = 0;
            if (!*reinterpret_cast<const short*>(b + nul[9]))
                std::memcpy(&d, b + off[9], 4);
            TDateTime date(d - 15018);
            benchmark::DoNotOptimize(date);
            ++n;
        }
        st.check("fetch");
        rs->close(&st);
        rs.forget();
        benchmark::DoNotOptimize(total);
        if (n != g_rows)
            state.SkipWithError("row count");
    }
    state.SetItemsProcessed(state.iterations() * g_rows);
}

void BM_TIBSQL(benchmark::State& state)
{
    TIBDatabase db;
    db.DatabaseName = g_dbPath;
    db.Params = {QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=UTF8")};
    db.Open();
    TIBTransaction tr(&db);
    tr.Params = {QStringLiteral("concurrency"), QStringLiteral("nowait")};
    tr.StartTransaction();
    TIBSQL q(&db, &tr);
    q.SQL.SetText(QString::fromLatin1(Select));
    q.Prepare();
    // Names as callers write them (QStringLiteral: no allocation per lookup).
    const QString codes[] = {QStringLiteral("KCODE"), QStringLiteral("HCODE"), QStringLiteral("BCODE"),
                             QStringLiteral("SCODE")};
    const QString amounts[] = {QStringLiteral("ZAN_KARI"), QStringLiteral("ZAN_KASI"), QStringLiteral("KARI"),
                               QStringLiteral("KASI"), QStringLiteral("ZANDAKA")};
    for (auto _ : state) {
        q.ExecQuery();
        long n = 0;
        Currency total;
        while (!q.Eof()) {
            for (const QString& c : codes) {
                QString s = q.FieldByName(c).AsString();
                benchmark::DoNotOptimize(s);
            }
            for (const QString& a : amounts)
                total += q.FieldByName(a).AsCurrency();
            TDateTime date = q.FieldByName(QStringLiteral("HIZUKE")).AsDateTime();
            benchmark::DoNotOptimize(date);
            ++n;
            q.Next();
        }
        q.Close();
        benchmark::DoNotOptimize(total);
        if (n != g_rows)
            state.SkipWithError("row count");
    }
    state.SetItemsProcessed(state.iterations() * g_rows);
}

class Collect : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--rows=", 7) == 0)
            g_rows = std::atol(argv[i] + 7);
    QTemporaryDir dir;
    g_dbPath = dir.filePath(QStringLiteral("bench.fdb"));
    try {
        createData();
    } catch (const std::exception& e) {
        std::cerr << "cannot create the benchmark database: " << e.what() << "\n";
        return 1;
    }
    benchmark::RegisterBenchmark("RawApi", BM_RawApi)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("TIBSQL", BM_TIBSQL)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::Initialize(&argc, argv);
    Collect reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.times.count("RawApi/iterations:3") && reporter.times.count("TIBSQL/iterations:3")) {
        const double ratio = reporter.times["TIBSQL/iterations:3"] / reporter.times["RawApi/iterations:3"];
        std::cout << "TIBSQL / raw API time ratio over " << g_rows << " rows: " << ratio
                  << (ratio <= 1.3 ? "  (within 1.3x)" : "  (ABOVE 1.3x)") << std::endl;
        return ratio <= 1.3 ? 0 : 2;
    }
    std::cout << "ratio not available\n";
    return 1;
}
