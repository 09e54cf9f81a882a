// Fetch speed of the access layer against the raw Firebird OO API.
//
// Both read the same 1,000,000 balance rows (codes, NUMERIC(18,4) amounts, a
// date) from one embedded database and convert every column to the value the
// program uses (QString, Currency, TDateTime); the raw loop is the floor. A
// second pair only steps through the rows. Each is timed in CPU time by the
// best of five rounds, the four loops taking turns; the two sides must give
// the same figures (rows, amounts, dates, codes). The peak memory is printed. Prints "ratio R (stepping only)", then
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

// What a loop read: its rows, and for the loops that read the fields the
// sum of every amount, of the days of the dates and of the code lengths (both
// sides must give the same figures).
struct Figures {
    long rows = 0;
    Currency amounts;
    qint64 days = 0;
    qint64 codeChars = 0;
    bool operator==(const Figures& o) const
    {
        return rows == o.rows && amounts == o.amounts && days == o.days && codeChars == o.codeChars;
    }
};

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

    Figures run(bool readFields)
    {
        fb::Ref<IResultSet> rs(m_stmt->openCursor(&m_st, m_tra.get(), nullptr, nullptr, m_meta.get(), 0));
        m_st.check(QStringLiteral("open"));
        Figures f;
        while (rs->fetchNext(&m_st, m_buf.data()) == IStatus::RESULT_OK) {
            ++f.rows;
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
                f.codeChars += s.size();
            }
            for (unsigned i = 4; i < 9; ++i) {
                ISC_INT64 v = 0;
                if (!*reinterpret_cast<const short*>(b + m_nul[i]))
                    std::memcpy(&v, b + m_off[i], 8);
                f.amounts += Currency::fromRaw(v);
            }
            ISC_DATE d = 0;
            if (!*reinterpret_cast<const short*>(b + m_nul[9]))
                std::memcpy(&d, b + m_off[9], 4);
            TDateTime date(d - 15018);
            f.days += static_cast<qint64>(date.value());
        }
        m_st.check(QStringLiteral("fetch"));
        rs->close(&m_st);
        if (!m_st.failed())
            rs.forget();
        return f;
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

    Figures run(bool readFields)
    {
        // Names as callers write them (QStringLiteral: no allocation per lookup).
        const QString codes[] = {QStringLiteral("KCODE"), QStringLiteral("HCODE"), QStringLiteral("BCODE"),
                                 QStringLiteral("SCODE")};
        const QString amounts[] = {QStringLiteral("ZAN_KARI"), QStringLiteral("ZAN_KASI"), QStringLiteral("KARI"),
                                   QStringLiteral("KASI"), QStringLiteral("ZANDAKA")};
        Figures f;
        for (m_q.ExecQuery(); !m_q.Eof(); m_q.Next()) {
            ++f.rows;
            if (!readFields)
                continue;
            for (const QString& c : codes) {
                QString s = m_q.FieldByName(c).AsString();
                f.codeChars += s.size();
            }
            for (const QString& a : amounts)
                f.amounts += m_q.FieldByName(a).AsCurrency();
            TDateTime date = m_q.FieldByName(QStringLiteral("HIZUKE")).AsDateTime();
            f.days += static_cast<qint64>(date.value());
        }
        m_q.Close();
        return f;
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
        // Best of five rounds, the four loops taking turns (a busy machine
        // slows every side alike); each round's figures must agree.
        Figures got[4];
        bool same = true;
        auto loop = [&](int k, auto& side, bool fields) {
            return [&, k, fields] {
                got[k] = side.run(fields);
                same = same && got[k].rows == g_rows && (k < 2 ? got[k] == got[0] : got[k] == got[2]);
            };
        };
        const std::vector<double> t = bench::bestOfInTurn(
            5, {loop(0, raw, false), loop(1, lay, false), loop(2, raw, true), loop(3, lay, true)});
        if (!same || got[2].amounts == Currency()) {
            std::fprintf(stderr, "the access layer and the raw API did not read the same rows and figures\n");
            return 1;
        }
        const double best[2][2] = {{t[0], t[1]}, {t[2], t[3]}};   // [readFields][raw, layer]
        std::printf("%ld rows\n", g_rows);
        std::printf("stepping only: floor (raw API) %.1f ms, access layer %.1f ms\n", best[0][0] * 1e3,
                    best[0][1] * 1e3);
        std::printf("ratio %.2f (stepping only)\n", best[0][1] / best[0][0]);
        std::printf("reading every field: floor (raw API) %.1f ms, access layer %.1f ms\n", best[1][0] * 1e3,
                    best[1][1] * 1e3);
        std::printf("peak memory %.0f MiB\n", bench::peakMemoryMiB());
        return bench::ratioLine(best[1][1], best[1][0], 1.3);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_db: %s\n", e.what());
        return 1;
    }
}
