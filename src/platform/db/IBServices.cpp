#include "platform/db/IBServices.h"
#include "platform/db/ConnectTimeout.h"
#include "platform/db/EnginePath.h"

#include "platform/db/FbApi.h"
#include "platform/db/FbServerAddress.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/ServerSilence.h"

#include <QElapsedTimer>
#include <QThread>

#include <ibase.h>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Firebird;
namespace fb = platform::fb;

namespace platform {

QString ServiceConnection::serviceName() const
{
    if (host.isEmpty())
        return QStringLiteral("service_mgr");
    return FbServerAddress{host, port}.attachName(QStringLiteral("service_mgr"));
}

namespace {

unsigned readLength(const unsigned char* p)
{
    return static_cast<unsigned>(p[0]) | (static_cast<unsigned>(p[1]) << 8);
}

int readInt(const unsigned char* p)
{
    return static_cast<int>(static_cast<unsigned>(p[0]) | (static_cast<unsigned>(p[1]) << 8)
                            | (static_cast<unsigned>(p[2]) << 16) | (static_cast<unsigned>(p[3]) << 24));
}

// The embedded engine runs a service inside this process, and its restore
// asks for the "next volume" of a backup that ends early by reading a line
// from the process's standard input: with a terminal or an open pipe there
// the service, and the progress window over it, would wait for ever. Nothing
// in this program reads standard input, so before every embedded service it
// is pointed at /dev/null, where the engine reads an end of file and reports
// the cut backup as an error.
void detachStandardInput()
{
    struct stat devNull {};
    struct stat in {};
    if (::stat("/dev/null", &devNull) != 0)
        return;
    if (::fstat(STDIN_FILENO, &in) == 0 && S_ISCHR(in.st_mode) && in.st_rdev == devNull.st_rdev)
        return;
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    if (fd != STDIN_FILENO) {
        ::dup2(fd, STDIN_FILENO);
        ::close(fd);
    }
}

class Service {
public:
    Service(const ServiceConnection& conn, const QString& where) : m_where(where)
    {
        if (conn.host.isEmpty())
            detachStandardInput();
        fb::Xpb spb(IXpbBuilder::SPB_ATTACH);
        spb.string(isc_spb_user_name, conn.user.toUtf8());
        if (!conn.password.isEmpty())
            spb.string(isc_spb_password, conn.password.toUtf8());
        spb.tag(isc_spb_utf8_filename);
        if (conn.host.isEmpty())
            spb.string(isc_spb_config, QByteArrayLiteral("Providers=Engine12"));
        else
            spb.integer(isc_spb_connect_timeout, ConnectTimeoutSeconds);
        const QString attachTo =
            conn.host.isEmpty() ? conn.serviceName() : EnsureServerTakesConnections(conn.serviceName(), ConnectTimeoutSeconds, m_where);
        const QByteArray name = attachTo.toUtf8();
        fb::Status st;
        QElapsedTimer clock;
        clock.start();
        IService* svc = fb::provider()->attachServiceManager(&st, name.constData(), spb.length(), spb.buffer());
        fb::notifyAttached();
        try {
            st.check(m_where, conn.serviceName());
        } catch (const EIBError& e) {
            if (!conn.host.isEmpty() && clock.elapsed() >= ConnectTimeoutSeconds * 1000LL - 250)
                throw fnNoAnswerError(e, ConnectTimeoutSeconds);
            throw;
        }
        m_service.reset(svc);
        if (!conn.host.isEmpty())
            LimitServerSilence(attachTo);
    }

    ~Service()
    {
        if (m_service) {
            fb::Status st;
            m_service->detach(&st);
            if (!st.failed())
                m_service.forget();
        }
    }

    void start(fb::Xpb& spb)
    {
        fb::Status st;
        m_service->start(&st, spb.length(), spb.buffer());
        st.check(m_where);
    }

    // Reads the service's output line by line until the service has ended.
    // An empty answer alone does not mean the end: on a busy machine the
    // service may not have written its next line yet. Only once the service
    // says it no longer runs, and what it wrote last has been read, is the
    // output complete (and the files it worked on are released).
    QStringList drain(const ServiceOutput& output)
    {
        QStringList lines;
        std::vector<unsigned char> buf(16384);
        bool ended = false;
        for (;;) {
            const unsigned char items[] = {isc_info_svc_line};
            fb::Status st;
            m_service->query(&st, 0, nullptr, sizeof(items), items, static_cast<unsigned>(buf.size()), buf.data());
            st.check(m_where);
            const unsigned len = buf[0] == isc_info_svc_line ? readLength(&buf[1]) : 0;
            if (len > 0) {
                const QString line = QString::fromUtf8(reinterpret_cast<const char*>(&buf[3]), static_cast<qsizetype>(len));
                lines << line;
                if (output)
                    output(line);
                continue;
            }
            if (ended)
                break;
            if (!running())
                ended = true;  // one more read takes any line written just before the end
            else
                QThread::msleep(20);
        }
        return lines;
    }

    bool running()
    {
        const unsigned char items[] = {isc_info_svc_running};
        unsigned char buf[16] = {};
        fb::Status st;
        m_service->query(&st, 0, nullptr, sizeof(items), items, sizeof(buf), buf);
        st.check(m_where);
        return buf[0] == isc_info_svc_running && readInt(&buf[1]) != 0;
    }

    std::vector<unsigned char> query(const std::vector<unsigned char>& items)
    {
        // The wire protocol carries the length in 16 bits: stay below 64 KiB.
        std::vector<unsigned char> buf(32768);
        fb::Status st;
        m_service->query(&st, 0, nullptr, static_cast<unsigned>(items.size()), items.data(),
                         static_cast<unsigned>(buf.size()), buf.data());
        st.check(m_where);
        return buf;
    }

private:
    QString m_where;
    fb::Ref<IService> m_service;
};

// The engine's maintenance services (validation, sweep, shutdown, bringing
// online) run inside it with a parameter item of at most 255 bytes that holds
// the path of the server's security database twice, the user's name and 51
// bytes besides. A server whose security database lies deeper than that
// fails every such call ("clumplet with maximum size 255 bytes"), whatever the
// data set's own path.
constexpr qsizetype MaintenanceItemOwnBytes = 51;

void checkSecurityPath(Service& svc, const ServiceConnection& conn, const QString& where)
{
    QString path;
    try {
        const std::vector<unsigned char> buf = svc.query({isc_info_svc_user_dbpath});
        if (buf.size() >= 3 && buf[0] == isc_info_svc_user_dbpath) {
            const unsigned len = readLength(&buf[1]);
            if (3 + len <= buf.size())
                path = QString::fromUtf8(reinterpret_cast<const char*>(&buf[3]), static_cast<qsizetype>(len));
        }
    } catch (const EIBError&) {
        return;  // a server that does not say: its own answer to the call tells
    }
    const QString user = conn.user.isEmpty() ? qEnvironmentVariable("USER") : conn.user;
    const qsizetype bytes = 2 * path.toUtf8().size() + user.toUtf8().size() + MaintenanceItemOwnBytes;
    if (path.isEmpty() || bytes <= EngineNameMaxBytes)
        return;
    throw EEnginePathTooLong(
        QStringLiteral("データベースサーバーのセキュリティデータベースのパスが長すぎるため、データベースの検査や保守を行えません。\r"
                       "サーバーの設定（SecurityDatabase）で、このパスを%1バイト以上短くして下さい（データフォルダのパスを短くしても解消しません）。\r"
                       "【セキュリティデータベース】%2")
            .arg((bytes - EngineNameMaxBytes + 1) / 2)
            .arg(path),
        where);
}

} // namespace

void BackupDatabase(const ServiceConnection& conn, const BackupOptions& o, const ServiceOutput& output)
{
    const QString where = QStringLiteral("BackupDatabase");
    CheckEngineName(o.database, where);
    CheckEngineName(o.backupFile, where);
    Service svc(conn, where);
    fb::Xpb spb(IXpbBuilder::SPB_START);
    spb.tag(isc_action_svc_backup);
    spb.string(isc_spb_dbname, o.database.toUtf8());
    spb.string(isc_spb_bkp_file, o.backupFile.toUtf8());
    int options = 0;
    if (o.ignoreLimbo)
        options |= isc_spb_bkp_ignore_limbo;
    if (o.noGarbageCollection)
        options |= isc_spb_bkp_no_garbage_collect;
    if (o.nonTransportable)
        options |= isc_spb_bkp_non_transportable;
    if (options)
        spb.integer(isc_spb_options, options);
    if (o.verbose)
        spb.tag(isc_spb_verbose);
    svc.start(spb);
    svc.drain(output);
}

void RestoreDatabase(const ServiceConnection& conn, const RestoreOptions& o, const ServiceOutput& output)
{
    const QString where = QStringLiteral("RestoreDatabase");
    CheckEngineName(o.backupFile, where);
    CheckEngineName(o.database, where);
    Service svc(conn, where);
    fb::Xpb spb(IXpbBuilder::SPB_START);
    spb.tag(isc_action_svc_restore);
    spb.string(isc_spb_bkp_file, o.backupFile.toUtf8());
    spb.string(isc_spb_dbname, o.database.toUtf8());
    // A backup may define shadows: files the restore would create wherever
    // the backup names them, outside the target's folder too. The program
    // keeps no shadows, so a restore never makes one.
    int options = isc_spb_res_no_shadow;
    if (o.replace)
        options |= isc_spb_res_replace;
    if (o.createNew)
        options |= isc_spb_res_create;
    if (o.deactivateIndexes)
        options |= isc_spb_res_deactivate_idx;
    spb.integer(isc_spb_options, options);
    if (o.pageBuffers > 0)
        spb.integer(isc_spb_res_buffers, o.pageBuffers);
    if (o.pageSize > 0)
        spb.integer(isc_spb_res_page_size, o.pageSize);
    // Only the verbose output tells a restore that read its backup to the
    // end: on a backup cut short the service asks for the next volume, reads
    // no answer and stops, without an error, after restoring part of it.
    spb.tag(isc_spb_verbose);
    svc.start(spb);
    const QStringList lines = svc.drain(output);
    const bool finished = std::any_of(lines.cbegin(), lines.cend(), [](const QString& line) {
        return line.contains(QLatin1String("finishing, closing, and going home"));
    });
    if (!finished)
        throw EIBIncompleteBackup(QStringLiteral("the restore ended before the end of the backup file %1 (last output: %2)")
                                      .arg(o.backupFile, lines.isEmpty() ? QString() : lines.last().trimmed()),
                                  where);
}

QStringList ValidateDatabase(const ServiceConnection& conn, const ValidationOptions& o, const ServiceOutput& output)
{
    const QString where = QStringLiteral("ValidateDatabase");
    Service svc(conn, where);
    checkSecurityPath(svc, conn, where);
    fb::Xpb spb(IXpbBuilder::SPB_START);
    spb.tag(isc_action_svc_repair);
    spb.string(isc_spb_dbname, o.database.toUtf8());
    int options = isc_spb_rpr_validate_db;
    if (o.full)
        options |= isc_spb_rpr_full;
    if (o.ignoreChecksum)
        options |= isc_spb_rpr_ignore_checksum;
    spb.integer(isc_spb_options, options);
    svc.start(spb);
    return svc.drain(output);
}

void SweepDatabase(const ServiceConnection& conn, const QString& database)
{
    const QString where = QStringLiteral("SweepDatabase");
    Service svc(conn, where);
    checkSecurityPath(svc, conn, where);
    fb::Xpb spb(IXpbBuilder::SPB_START);
    spb.tag(isc_action_svc_repair);
    spb.string(isc_spb_dbname, database.toUtf8());
    spb.integer(isc_spb_options, isc_spb_rpr_sweep_db);
    svc.start(spb);
    svc.drain({});
}

void ShutdownDatabaseFull(const ServiceConnection& conn, const QString& database)
{
    Service svc(conn, QStringLiteral("ShutdownDatabaseFull"));
    checkSecurityPath(svc, conn, QStringLiteral("ShutdownDatabaseFull"));
    fb::Xpb spb(IXpbBuilder::SPB_START);
    spb.tag(isc_action_svc_properties);
    spb.string(isc_spb_dbname, database.toUtf8());
    spb.byte(isc_spb_prp_shutdown_mode, isc_spb_prp_sm_full);
    // No waiting: an attachment present makes the shutdown fail, nobody is put out.
    spb.integer(isc_spb_prp_attachments_shutdown, 0);
    svc.start(spb);
    svc.drain({});
}

void BringDatabaseOnline(const ServiceConnection& conn, const QString& database)
{
    Service svc(conn, QStringLiteral("BringDatabaseOnline"));
    checkSecurityPath(svc, conn, QStringLiteral("BringDatabaseOnline"));
    fb::Xpb spb(IXpbBuilder::SPB_START);
    spb.tag(isc_action_svc_properties);
    spb.string(isc_spb_dbname, database.toUtf8());
    spb.byte(isc_spb_prp_online_mode, isc_spb_prp_sm_normal);
    svc.start(spb);
    svc.drain({});
}

ServiceConnection ServiceConnectionOf(const QString& databaseName, const QStringList& params, QString& database)
{
    ServiceConnection conn;
    database = databaseName;
    if (TIBDatabase::IsRemoteName(databaseName)) {
        // "host/port:path" or "host:path"; an IPv6 host is written in brackets.
        const qsizetype close = databaseName.startsWith(QLatin1Char('[')) ? databaseName.indexOf(QLatin1Char(']')) : 0;
        const qsizetype colon = databaseName.indexOf(QLatin1Char(':'), std::max<qsizetype>(close, 0));
        const FbServerAddress server = FbServerAddress::parse(databaseName.left(colon), 0);
        conn.host = server.host;
        conn.port = server.port;
        database = databaseName.mid(colon + 1);
    }
    for (const QString& line : params) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString key = (eq < 0 ? line : line.left(eq)).trimmed().toLower();
        if (key == QLatin1String("user_name"))
            conn.user = line.mid(eq + 1);
        else if (key == QLatin1String("password"))
            conn.password = line.mid(eq + 1);
    }
    return conn;
}

void CheckMaintenanceServices(const ServiceConnection& conn, const QString& where)
{
    Service svc(conn, where);
    checkSecurityPath(svc, conn, where);
}

ServerProperties GetServerProperties(const ServiceConnection& conn)
{
    Service svc(conn, QStringLiteral("GetServerProperties"));
    const std::vector<unsigned char> buf = svc.query({isc_info_svc_server_version, isc_info_svc_get_env,
                                                      isc_info_svc_get_env_lock, isc_info_svc_get_env_msg});
    ServerProperties props;
    size_t i = 0;
    while (i + 3 <= buf.size() && buf[i] != isc_info_end) {
        const unsigned char tag = buf[i];
        const unsigned len = readLength(&buf[i + 1]);
        if (i + 3 + len > buf.size())
            break;
        const QString text = QString::fromUtf8(reinterpret_cast<const char*>(&buf[i + 3]), static_cast<qsizetype>(len));
        switch (tag) {
        case isc_info_svc_server_version: props.version = text; break;
        case isc_info_svc_get_env: props.baseLocation = text; break;
        case isc_info_svc_get_env_lock: props.lockLocation = text; break;
        case isc_info_svc_get_env_msg: props.messageLocation = text; break;
        default: break;
        }
        i += 3 + len;
    }
    return props;
}

AttachedDatabases GetAttachedDatabases(const ServiceConnection& conn)
{
    Service svc(conn, QStringLiteral("GetAttachedDatabases"));
    const std::vector<unsigned char> buf = svc.query({isc_info_svc_svr_db_info});
    AttachedDatabases out;
    if (buf.empty() || buf[0] != isc_info_svc_svr_db_info)
        return out;
    size_t i = 1;
    while (i < buf.size() && buf[i] != isc_info_flag_end && buf[i] != isc_info_end) {
        const unsigned char tag = buf[i++];
        if (tag == isc_spb_num_att || tag == isc_spb_num_db) {
            if (i + 4 > buf.size())
                break;
            const int v = readInt(&buf[i]);
            (tag == isc_spb_num_att ? out.attachments : out.databases) = v;
            i += 4;
        } else if (tag == isc_spb_dbname) {
            if (i + 2 > buf.size())
                break;
            const unsigned len = readLength(&buf[i]);
            if (i + 2 + len > buf.size())
                break;
            out.names << QString::fromUtf8(reinterpret_cast<const char*>(&buf[i + 2]), static_cast<qsizetype>(len));
            i += 2 + len;
        } else {
            throw EIBClientError(QStringLiteral("Unexpected item %1 in the server's answer").arg(tag),
                                 QStringLiteral("GetAttachedDatabases"));
        }
    }
    return out;
}

namespace {
// How often the watch asks the server: often enough that a silent server is
// found within the silence limit and a few seconds.
constexpr int WatchIntervalMs = 2000;
} // namespace

struct ServerWatch::State {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    bool lost = false;
    std::optional<EIBError> loss;
    std::unique_ptr<Service> service;
    std::thread thread;
};

ServerWatch::ServerWatch(const ServiceConnection& conn) : m_state(std::make_shared<State>())
{
    if (conn.host.isEmpty())
        return;
    m_state->service = std::make_unique<Service>(conn, QStringLiteral("ServerWatch"));
    m_state->thread = std::thread([state = m_state] {
        std::unique_lock<std::mutex> lock(state->mutex);
        while (!state->stop) {
            state->wake.wait_for(lock, std::chrono::milliseconds(WatchIntervalMs));
            if (state->stop)
                break;
            lock.unlock();
            std::optional<EIBError> failed;
            try {
                state->service->query({isc_info_svc_server_version});
            } catch (const EIBError& e) {
                failed = e;
            }
            lock.lock();
            if (failed) {
                // Any failure of so small a question is the connection's.
                state->lost = true;
                state->loss = *failed;
                break;
            }
        }
    });
}

ServerWatch::~ServerWatch()
{
    if (!m_state->thread.joinable())
        return;
    {
        const std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->stop = true;
    }
    m_state->wake.notify_all();
    m_state->thread.join();
    // Detached only from a server that answered: one that went silent has
    // dropped the connection, and the client library lets it go at once.
    m_state->service.reset();
}

bool ServerWatch::Lost() const
{
    const std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->lost;
}

std::optional<EIBError> ServerWatch::Loss() const
{
    const std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->loss;
}

} // namespace platform
