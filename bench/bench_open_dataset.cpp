// Opening a data set on the embedded engine: connect, read the definition
// (with the layout tables and rates), load the tax master, disconnect. The
// data set holds 1,000 accounts. The floor is the bare attach and detach of
// the same database through the client API in the same process; the opening
// must stay within twice that (exit 1 above it). Run by hand:
//   build/bench/bench_open_dataset

#include "database/DataModule.h"

#include "BenchUtil.h"
#include "common/uAccMessage.h"
#include "platform/db/DbCreate.h"
#include "platform/db/FbApi.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <ibase.h>

#include <cstdio>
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

// Attach and detach through the client API, nothing else.
void attachDetach(const QString& file)
{
    namespace fb = platform::fb;
    fb::Status st;
    fb::Xpb dpb(Firebird::IXpbBuilder::DPB);
    dpb.string(isc_dpb_user_name, "SYSDBA");
    dpb.string(isc_dpb_lc_ctype, "UTF8");
    const QByteArray name = file.toUtf8();
    fb::Ref<Firebird::IAttachment> att(
        fb::provider()->attachDatabase(&st, name.constData(), dpb.length(), dpb.buffer()));
    st.check(QStringLiteral("attach"));
    att->detach(&st);
    st.check(QStringLiteral("detach"));
    att.forget();
}

} // namespace

int main(int argc, char** argv)
{
    // The embedded engine must see the build's Firebird root (plugins.conf).
    setenv("FIREBIRD", NV_BINARY_DIR "/fbroot", 0);
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    platform::DbCreateOptions o;
    o.kind = platform::DbKind::DataSet;
    o.sqlRoot = sqlRoot();
    o.databaseName = dir.filePath(QStringLiteral("fmacc2.fdb"));
    AppType = nvatSA;
    SystemDef.IBUSER = QStringLiteral("SYSDBA");
    // Messages go to a handler that answers at once (nothing is expected).
    int shown = 0;
    fnSetMessageHandler([&shown](const TMessageRequest&) { ++shown; return mrOk; });
    try {
        platform::CreateDatabaseFromScripts(o);
        {
            TIBDatabase db;
            db.DatabaseName = o.databaseName;
            db.Params = {QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=UTF8")};
            db.Open();
            fill(db);
        }
        constexpr int Loops = 20;
        TDM dm;
        bool failed = false;
        auto open = [&](bool readDefinition) {
            for (int i = 0; i < Loops; ++i) {
                if (!dm.fnAccDatConnected(QString(), dir.path(), false) || (readDefinition && !dm.fnGetAccInfo()))
                    failed = true;
                TTaxKbnRec tax;
                if (readDefinition && !fnGetTaxKbnRec(110, tax))
                    failed = true;
                dm.fnAccDatDisConnected(dir.path());
            }
        };
        open(true);  // warm-up: the engine and the page cache
        const double floor = bench::bestOf(5, [&] {
            for (int i = 0; i < Loops; ++i)
                attachDetach(o.databaseName);
        }) / Loops;
        const double connectOnly = bench::bestOf(5, [&] { open(false); }) / Loops;
        const double opening = bench::bestOf(5, [&] { open(true); }) / Loops;
        if (failed || shown != 0) {
            std::fprintf(stderr, "the data set did not open cleanly\n");
            return 1;
        }
        std::printf("floor (attach and detach): %.2f ms\n", floor * 1e3);
        std::printf("connect and disconnect through the data module: %.2f ms\n", connectOnly * 1e3);
        std::printf("opening (connect, definition, tax master, disconnect): %.2f ms\n", opening * 1e3);
        return bench::ratioLine(opening, floor, 2.0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_open_dataset: %s\n", e.what());
        return 1;
    }
}
