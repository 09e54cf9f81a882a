// Fetch speed of the access layer against the raw Firebird OO API.
//
// Both read the same 1,000,000 balance rows (codes, NUMERIC(18,4) amounts, a
// date) from one embedded database and convert every column to the value the
// program uses (QString, Currency, TDateTime); the raw loop is the floor. A
// second pair only steps through the rows. Each is timed by the best of five
// runs, the two taking turns. Prints "ratio R (stepping only)", then
// "ratio R (bar 1.3)"; exits 1 when the layer takes more than 1.3 times the
// raw loop.
//
//   build/bench/bench_db [--rows=N]

#include "BenchUtil.h"
#include "platform/db/FbApi.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"

#include <QDir>
#include <QTemporaryDir>
#include <cstring>
#include <ibase.h>
#include <iostream>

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

// The floor: the OO API with offsets taken once; the fields read (or only
// the rows stepped through) as the program needs them.
class Raw {
public:
    Raw()
    {
        fb::Xpb dpb(IXpbBuilder::DPB);
        dpb.string(isc_dpb_user_name, "SYSDBA");
        dpb.string(isc_dpb_lc_ctype, "UTF8");
        const QByteArray name = g_dbPath.toUtf8();
        m_att.reset(fb::provider()->attachDatabase(&m_st, name.constData(), dpb.length(), dpb.buffer()));
        m_st.check(QStringLiteral("attach"));
        m_tra.reset(m_att->startTransaction(&m_st, 0, nullptr));
        m_st.check(QStringLiteral("start"));
        m_stmt.reset(m_att->prepare(&m_st, m_tra.get(), 0, Select, 3, IStatement::PREPARE_PREFETCH_METADATA));
        m_st.check(QStringLiteral("prepare"));
        m_meta.reset(m_stmt->getOutputMetadata(&m_st));
        m_buf.resize(m_meta->getMessageLength(&m_st));
        for (unsigned i = 0; i < 10; ++i) {
            m_off[i] = m_meta->getOffset(&m_st, i);
            m_nul[i] = m_meta->getNullOffset(&m_st, i);
        }
    }
    ~Raw()
    {
        m_stmt->free(&m_st);
        if (!m_st.failed())
            m_stmt.forget();
        m_tra->commit(&m_st);
        if (!m_st.failed())
            m_tra.forget();
        m_att->detach(&m_st);
        if (!m_st.failed())
            m_att.forget();
    }

    long run(bool readFields)
    {
        fb::Ref<IResultSet> rs(m_stmt->openCursor(&m_st, m_tra.get(), nullptr, nullptr, m_meta.get(), 0));
        m_st.check(QStringLiteral("open"));
        long n = 0;
        Currency total;
        while (rs->fetchNext(&m_st, m_buf.data()) == IStatus::RESULT_OK) {
            ++n;
            if (!readFields)
                continue;
            const unsigned char* b = m_buf.data();
            for (unsigned i = 0; i < 4; ++i) {
                QString s;
                if (!*reinterpret_cast<const short*>(b + m_nul[i])) {
                    unsigned short len;
                    std::memcpy(&len, b + m_off[i], 2);
                    s = QString::fromUtf8(reinterpret_cast<const char*>(b + m_off[i] + 2), len);
                }
                bench::keep(s);
            }
            for (unsigned i = 4; i < 9; ++i) {
                ISC_INT64 v = 0;
                if (!*reinterpret_cast<const short*>(b + m_nul[i]))
                    std::memcpy(&v, b + m_off[i], 8);
                total += Currency::fromRaw(v);
            }
            ISC_DATE d = 0;
            if (!*reinterpret_cast<const short*>(b + m_nul[9]))
                std::memcpy(&d, b + m_off[9], 4);
            TDateTime date(d - 15018);
            bench::keep(date);
        }
        m_st.check(QStringLiteral("fetch"));
        rs->close(&m_st);
        if (!m_st.failed())
            rs.forget();
        bench::keep(total);
        return n;
    }

private:
    fb::Status m_st;
    fb::Ref<IAttachment> m_att;
    fb::Ref<ITransaction> m_tra;
    fb::Ref<IStatement> m_stmt;
    fb::Ref<IMessageMetadata> m_meta;
    std::vector<unsigned char> m_buf;
    unsigned m_off[10] = {}, m_nul[10] = {};
};

// The access layer as callers use it: fields looked up by name on every row.
class Layer {
public:
    Layer() : m_tr(&m_db), m_q(&m_db, &m_tr)
    {
        m_db.DatabaseName = g_dbPath;
        m_db.Params = {QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=UTF8")};
        m_db.Open();
        m_tr.Params = {QStringLiteral("concurrency"), QStringLiteral("nowait")};
        m_tr.StartTransaction();
        m_q.SQL.SetText(QString::fromLatin1(Select));
        m_q.Prepare();
    }

    long run(bool readFields)
    {
        // Names as callers write them (QStringLiteral: no allocation per lookup).
        const QString codes[] = {QStringLiteral("KCODE"), QStringLiteral("HCODE"), QStringLiteral("BCODE"),
                                 QStringLiteral("SCODE")};
        const QString amounts[] = {QStringLiteral("ZAN_KARI"), QStringLiteral("ZAN_KASI"), QStringLiteral("KARI"),
                                   QStringLiteral("KASI"), QStringLiteral("ZANDAKA")};
        long n = 0;
        Currency total;
        for (m_q.ExecQuery(); !m_q.Eof(); m_q.Next()) {
            ++n;
            if (!readFields)
                continue;
            for (const QString& c : codes) {
                QString s = m_q.FieldByName(c).AsString();
                bench::keep(s);
            }
            for (const QString& a : amounts)
                total += m_q.FieldByName(a).AsCurrency();
            TDateTime date = m_q.FieldByName(QStringLiteral("HIZUKE")).AsDateTime();
            bench::keep(date);
        }
        m_q.Close();
        bench::keep(total);
        return n;
    }

private:
    TIBDatabase m_db;
    TIBTransaction m_tr;
    TIBSQL m_q;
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
        Raw raw;
        Layer lay;
        // Best of five, the two taking turns (a busy machine slows both alike).
        double best[2][2] = {{1e300, 1e300}, {1e300, 1e300}};   // [readFields][raw, layer]
        bool countsRight = true;
        for (int run = 0; run < 5; ++run)
            for (int fields = 0; fields < 2; ++fields) {
                best[fields][0] = std::min(best[fields][0], bench::bestOf(1, [&] {
                    countsRight = countsRight && raw.run(fields != 0) == g_rows;
                }));
                best[fields][1] = std::min(best[fields][1], bench::bestOf(1, [&] {
                    countsRight = countsRight && lay.run(fields != 0) == g_rows;
                }));
            }
        if (!countsRight) {
            std::fprintf(stderr, "a loop did not read every row\n");
            return 1;
        }
        std::printf("%ld rows\n", g_rows);
        std::printf("stepping only: floor (raw API) %.1f ms, access layer %.1f ms\n", best[0][0] * 1e3,
                    best[0][1] * 1e3);
        std::printf("ratio %.2f (stepping only)\n", best[0][1] / best[0][0]);
        std::printf("reading every field: floor (raw API) %.1f ms, access layer %.1f ms\n", best[1][0] * 1e3,
                    best[1][1] * 1e3);
        return bench::ratioLine(best[1][1], best[1][0], 1.3);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_db: %s\n", e.what());
        return 1;
    }
}
