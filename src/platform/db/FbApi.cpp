/*
 * Gives the access layer its entry points to the Firebird client and turns failed calls into
 * EIBError. The util and provider interfaces come from the master interface, and each is fetched
 * once and kept. A Status goes into a client call and is checked after it; a failure ends in
 * raise, which reads text and codes out of the status and throws. Xpb checks its own Status after
 * each builder call, so a failed insertion raises at once.
 */
#include "platform/db/FbApi.h"
#include "platform/db/ConnectionLoss.h"
#include "platform/db/ServerSilence.h"

#include <QStringList>
#include <ibase.h>
#include <atomic>
#include <mutex>
#include <vector>

using namespace Firebird;

namespace platform::fb {

IMaster* master()
{
    static IMaster* m = fb_get_master_interface();
    return m;
}

IUtil* util()
{
    static IUtil* u = master()->getUtilInterface();
    return u;
}

IProvider* provider()
{
    // The dispatcher routes local file names to the embedded engine and
    // "host/port:path" names to the remote provider, in the order of the
    // Providers setting (Remote, Engine12, Loopback by default).
    static IProvider* p = master()->getDispatcher();
    return p;
}

namespace {
std::atomic<AttachObserver> gAttachObserver{nullptr};
}

void setAttachObserver(AttachObserver observer)
{
    gAttachObserver.store(observer);
}

void notifyAttached()
{
    // Loaded once into a local, so the pointer tested is the pointer called even when another
    // thread replaces the observer in between.
    if (const AttachObserver o = gAttachObserver.load())
        o();
}

void raise(IStatus* status, const QString& where, const QString& sql)
{
    char text[2048];
    util()->formatStatus(text, sizeof(text), status);
    QString message = QString::fromUtf8(text).trimmed();

    const intptr_t* errors = status->getErrors();
    std::vector<ISC_STATUS> vec;
    QVector<int> gds;
    // An entry is a tag and one value, except a counted string, which is a tag, a length and a
    // pointer. Stepping by two there would take the pointer for the next tag. Entries gds A,
    // string, gds B give the codes A and B, with A as the first.
    for (const intptr_t* p = errors; *p != isc_arg_end;) {
        const intptr_t arg = *p;
        vec.push_back(arg);
        vec.push_back(p[1]);
        if (arg == isc_arg_gds)
            gds.append(static_cast<int>(p[1]));
        if (arg == isc_arg_cstring) {
            vec.push_back(p[2]);
            p += 3;
        } else {
            p += 2;
        }
    }
    vec.push_back(isc_arg_end);
    const int sqlCode = static_cast<int>(isc_sqlcode(vec.data()));
    int first = gds.isEmpty() ? 0 : gds.first();
    // A connection that broke while reading or writing is reported by Firebird 3
    // as isc_net_read_err / isc_net_write_err alone; callers test for the lost
    // connection code, so it is the code these errors carry.
    if (first == isc_net_read_err || first == isc_net_write_err)
        first = isc_network_error;
    // The code list stays as reported: a lone isc_net_read_err gives an error whose main code is
    // isc_network_error and whose list still holds isc_net_read_err.
    EIBError error(message, sqlCode, first, where, sql, gds);
    NoteConnectionLoss(error);
    // The other connections to a server that went silent would keep their
    // callers waiting on the same silence.
    if (error.ConnectionLost())
        EndSilentServerConnections();
    throw error;
}

// The class declares m_status before m_wrapper, so it is set by the time the wrapper is built
// around it.
Status::Status() : m_status(master()->getStatus()), m_wrapper(m_status) {}

Status::~Status()
{
    m_status->dispose();
}

Xpb::Xpb(unsigned kind)
{
    m_builder = util()->getXpbBuilder(&m_status, kind, nullptr, 0);
    m_status.check(QStringLiteral("IXpbBuilder"));
}

Xpb::~Xpb()
{
    if (m_builder)
        m_builder->dispose();
}

void Xpb::tag(unsigned char t)
{
    m_builder->insertTag(&m_status, t);
    m_status.check(QStringLiteral("IXpbBuilder"));
}

void Xpb::integer(unsigned char t, int value)
{
    m_builder->insertInt(&m_status, t, value);
    m_status.check(QStringLiteral("IXpbBuilder"));
}

void Xpb::byte(unsigned char t, unsigned char value)
{
    m_builder->insertBytes(&m_status, t, &value, 1);
    m_status.check(QStringLiteral("IXpbBuilder"));
}

void Xpb::string(unsigned char t, const QByteArray& value)
{
    m_builder->insertBytes(&m_status, t, value.constData(), static_cast<unsigned>(value.size()));
    m_status.check(QStringLiteral("IXpbBuilder"));
}

unsigned Xpb::length()
{
    unsigned n = m_builder->getBufferLength(&m_status);
    m_status.check(QStringLiteral("IXpbBuilder"));
    return n;
}

const unsigned char* Xpb::buffer()
{
    // The memory belongs to the builder: use the pointer while this Xpb lives and before another
    // item is inserted.
    const unsigned char* b = m_builder->getBuffer(&m_status);
    m_status.check(QStringLiteral("IXpbBuilder"));
    return b;
}

bool isBrokenConnection(const EIBError& e)
{
    return e.HasGDSCode(isc_network_error) || e.HasGDSCode(isc_net_read_err) || e.HasGDSCode(isc_net_write_err)
        || e.HasGDSCode(isc_att_shutdown) || e.HasGDSCode(isc_shutdown) || e.HasGDSCode(isc_bad_db_handle);
}

QString paramValue(const QStringList& params, const QString& name, bool* found)
{
    if (found)
        *found = false;
    QString value;
    // The loop runs on after a match, so the last of several equal names wins. Only the first "="
    // splits a line and the value is not trimmed: "password=a=b" gives "a=b".
    for (const QString& line : params) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString key = (eq < 0 ? line : line.left(eq)).trimmed();
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            value = eq < 0 ? QString() : line.mid(eq + 1);
            if (found)
                *found = true;
        }
    }
    return value;
}

} // namespace platform::fb
