// Opening a data set on the embedded engine: connect, read the definition
// (with the layout tables and rates), load the tax master, disconnect. The
// data set holds 1,000 accounts. The floor is the cheapest way to the same
// figures in the same process: attach, the same reads of the same tables
// straight through the client API (one read-only transaction for the
// definition, one for the tax master, every row fetched into a buffer and
// nothing converted), detach. Most of an opening is the engine's own work of
// loading the metadata of each table a fresh attachment reads, which a bare
// attach and detach never pays; that figure is printed beside it. Road and
// floor are timed in CPU time, in turn, best of seven rounds. The opening
// must stay within 1.3 times the floor (exit 1 above it). Run by hand:
//   build/bench/bench_open_dataset

#include "database/DataModule.h"

#include "BenchUtil.h"
#include "balance/core/uAccBalance.h"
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
#include <vector>

namespace {

QString sqlRoot()
{
    return QStringLiteral(NV_SQL_DIR);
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

namespace fb = platform::fb;

fb::Ref<Firebird::IAttachment> attach(fb::Status& st, const QString& file)
{
    fb::Xpb dpb(Firebird::IXpbBuilder::DPB);
    dpb.string(isc_dpb_user_name, "SYSDBA");
    dpb.string(isc_dpb_lc_ctype, "UTF8");
    const QByteArray name = file.toUtf8();
    fb::Ref<Firebird::IAttachment> att(
        fb::provider()->attachDatabase(&st, name.constData(), dpb.length(), dpb.buffer()));
    st.check(QStringLiteral("attach"));
    return att;
}

void detach(fb::Status& st, fb::Ref<Firebird::IAttachment>& att)
{
    att->detach(&st);
    st.check(QStringLiteral("detach"));
    att.forget();
}

// Attach and detach through the client API, nothing else.
void attachDetach(const QString& file)
{
    fb::Status st;
    fb::Ref<Firebird::IAttachment> att = attach(st, file);
    detach(st, att);
}

// The statements an opening runs, as literals: the definition row, the
// captions of the cost summary lines, the system accounts, the settings
// group, the counts and version; then the tax master in its own
// transaction.
QList<QByteArray> definitionReads()
{
    QStringList groups;
    for (const int i : {68, 60, 62, 64, 87, 65})
        groups << QStringLiteral("'%1'").arg(KGroupCodeTbl[i]);
    return {
        QByteArrayLiteral("SELECT * FROM ACCDEF1"),
        QStringLiteral("SELECT KGROUP,PLUSNAME FROM ACCTOTALNAME WHERE KGROUP IN (%1)").arg(groups.join(u',')).toUtf8(),
        QByteArrayLiteral("SELECT A.KNAME,A.KCODE,K.USERCODE FROM ACCDEF2 A INNER JOIN KAMOKUMST K ON (A.KCODE=K.KCODE)"),
        QStringLiteral("SELECT ACODE,ATEXT FROM ACCREG WHERE AGROUP='基本設定'").toUtf8(),
        QByteArrayLiteral("SELECT (SELECT COUNT(*) FROM SISETUMST WHERE (XSTR LIKE '%RENDOCODE=%')) AS RENDOCNT, "
                          "V.MAJOR,V.MINOR1,V.MINOR2 FROM RDB$DATABASE LEFT JOIN (SELECT FIRST 1 MAJOR,MINOR1,MINOR2 "
                          "FROM ACCVERSION ORDER BY MAJOR DESC,MINOR1 DESC,MINOR2 DESC) V ON (1=1)"),
    };
}

const QByteArray TaxRead = QByteArrayLiteral(
    "SELECT TAX_CODE,TAX_NAME,TAX_GNAM,TAX_HOUSIKI,TAX_UH,TAX_DAC FROM TAXMST ORDER BY TAX_CODE");

// Runs the statements in one read-only transaction, fetching every row
// into one buffer; returns the number of rows read.
int readAll(fb::Status& st, Firebird::IAttachment* att, const QList<QByteArray>& statements)
{
    static const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                        isc_tpb_rec_version, isc_tpb_nowait};
    Firebird::ITransaction* tra = att->startTransaction(&st, sizeof tpb, tpb);
    st.check(QStringLiteral("start"));
    int rows = 0;
    std::vector<unsigned char> buffer;
    for (const QByteArray& sql : statements) {
        Firebird::IStatement* stmt = att->prepare(&st, tra, 0, sql.constData(), 3,
                                                  Firebird::IStatement::PREPARE_PREFETCH_METADATA);
        st.check(QStringLiteral("prepare"), QString::fromUtf8(sql));
        Firebird::IMessageMetadata* out = stmt->getOutputMetadata(&st);
        st.check(QStringLiteral("metadata"));
        buffer.resize(out->getMessageLength(&st));
        Firebird::IResultSet* rs = stmt->openCursor(&st, tra, nullptr, nullptr, out, 0);
        st.check(QStringLiteral("open"), QString::fromUtf8(sql));
        while (rs->fetchNext(&st, buffer.data()) == Firebird::IStatus::RESULT_OK)
            ++rows;
        st.check(QStringLiteral("fetch"));
        rs->close(&st);
        out->release();
        stmt->free(&st);
    }
    tra->commit(&st);
    st.check(QStringLiteral("commit"));
    return rows;
}

// Attach, the opening's reads straight through the client API, detach.
int rawOpening(const QString& file, const QList<QByteArray>& definition)
{
    fb::Status st;
    fb::Ref<Firebird::IAttachment> att = attach(st, file);
    const int rows = readAll(st, att.get(), definition) + readAll(st, att.get(), {TaxRead});
    detach(st, att);
    return rows;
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
        const QList<QByteArray> definition = definitionReads();
        int rows = 0;
        // Road and floor in turn, best of several rounds, so that the machine's
        // load reaches both alike.
        const std::vector<double> t = bench::bestOfInTurn(7, {
            [&] { for (int i = 0; i < Loops; ++i) attachDetach(o.databaseName); },
            [&] { for (int i = 0; i < Loops; ++i) rows = rawOpening(o.databaseName, definition); },
            [&] { open(false); },
            [&] { open(true); },
        });
        const double bare = t[0] / Loops;
        const double floor = t[1] / Loops;
        const double connectOnly = t[2] / Loops;
        const double opening = t[3] / Loops;
        // The definition row, the five system accounts, the settings group's
        // rows, one counts row and the 90 tax codes at the least.
        if (failed || shown != 0 || rows < 1 + 5 + 1 + 90) {
            std::fprintf(stderr, "the data set did not open cleanly\n");
            return 1;
        }
        std::printf("attach and detach alone: %.2f ms\n", bare * 1e3);
        std::printf("floor (attach, the same reads through the client API, detach): %.2f ms\n", floor * 1e3);
        std::printf("connect and disconnect through the data module: %.2f ms\n", connectOnly * 1e3);
        std::printf("opening (connect, definition, tax master, disconnect): %.2f ms\n", opening * 1e3);
        std::printf("opening against attach and detach alone: %.2f\n", bare > 0 ? opening / bare : 0.0);
        return bench::ratioLine(opening, floor, 1.3);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_open_dataset: %s\n", e.what());
        return 1;
    }
}
