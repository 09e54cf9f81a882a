#include "platform/db/ConnectTimeout.h"

#include "platform/db/ConnectionLoss.h"
#include "platform/db/FbServerAddress.h"
#include "platform/db/ServerSilence.h"

#include <QElapsedTimer>
#include <QLoggingCategory>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

Q_LOGGING_CATEGORY(lcConnectTimeout, "nv.platform.db.connect")

namespace platform {

namespace {

constexpr int SqlNetworkError = -902;  // the SQL code of the client's network errors
// How long one address is tried alone before the next is tried beside it.
constexpr qint64 NextAddressAfterMs = 250;

// A remote name taken apart: the server's host and port (a number or a
// service name; empty: the client's default) and what surrounds them, so the
// name can be written again with an address in place of the host.
struct RemoteName {
    QString host;     // as a socket takes it (no brackets)
    QString service;  // digits or a service name; empty: none written
    int family = AF_UNSPEC;
    bool url = false;  // "inet://host[:port]/path"
    QString prefix;    // the URL's "inet://" ("inet4://", "inet6://")
    QString rest;      // the path: after the URL's host, or after the ':'
};

std::optional<RemoteName> remoteNameOf(const QString& name)
{
    RemoteName r;
    for (const auto& [prefix, family] : {std::pair{QStringLiteral("inet://"), AF_UNSPEC}, std::pair{QStringLiteral("inet4://"), AF_INET},
                                         std::pair{QStringLiteral("inet6://"), AF_INET6}}) {
        if (!name.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        // "inet://host[:port]/path", "inet://[v6 address][:port]/path"; no
        // host ("inet://path") is this computer.
        const QString tail = name.mid(prefix.size());
        const qsizetype slash = tail.indexOf(QLatin1Char('/'));
        if (slash <= 0)
            return std::nullopt;
        QString server = tail.left(slash);
        qsizetype colon = -1;
        if (server.startsWith(QLatin1Char('['))) {
            const qsizetype close = server.indexOf(QLatin1Char(']'));
            if (close < 0)
                return std::nullopt;
            colon = server.indexOf(QLatin1Char(':'), close);
            r.host = server.mid(1, close - 1);
        } else {
            colon = server.indexOf(QLatin1Char(':'));
            r.host = colon < 0 ? server : server.left(colon);
        }
        if (colon >= 0)
            r.service = server.mid(colon + 1);
        r.family = family;
        r.url = true;
        r.prefix = name.left(prefix.size());
        r.rest = tail.mid(slash);
        return r.host.isEmpty() ? std::nullopt : std::optional<RemoteName>(r);
    }
    // "host/port:path", "host/service:path", "host:path", "[v6 address]/port:path".
    const qsizetype from = name.startsWith(QLatin1Char('[')) ? std::max<qsizetype>(0, name.indexOf(QLatin1Char(']'))) : 0;
    const qsizetype colon = name.indexOf(QLatin1Char(':'), from);
    if (colon <= 0 || name.startsWith(QLatin1Char('/')))
        return std::nullopt;
    const QString server = name.left(colon).trimmed();
    const qsizetype slash = server.lastIndexOf(QLatin1Char('/'));
    const FbServerAddress address{slash > 0 ? server.left(slash) : server, 0};
    r.host = address.socketHost();
    r.service = slash > 0 ? server.mid(slash + 1) : QString();
    r.rest = name.mid(colon + 1);
    if (r.host.isEmpty() || (slash > 0 && r.service.isEmpty()))
        return std::nullopt;
    return r;
}

// The name with `address` (numeric) in place of its host.
QString nameAt(const RemoteName& r, const sockaddr* address)
{
    char text[INET6_ADDRSTRLEN] = {};
    const void* raw = address->sa_family == AF_INET6 ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr)
                                                     : static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(address)->sin_addr);
    if (!::inet_ntop(address->sa_family, raw, text, sizeof(text)))
        return QString();
    const int port = ntohs(address->sa_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6*>(address)->sin6_port
                                                          : reinterpret_cast<const sockaddr_in*>(address)->sin_port);
    const QString host = address->sa_family == AF_INET6 ? QStringLiteral("[%1]").arg(QLatin1String(text)) : QLatin1String(text);
    if (r.url)
        return r.prefix + host + (r.service.isEmpty() ? QString() : QStringLiteral(":%1").arg(port)) + r.rest;
    return (r.service.isEmpty() ? host : QStringLiteral("%1/%2").arg(host).arg(port)) + QLatin1Char(':') + r.rest;
}

enum class Outcome { Taken, Failed, NoAnswer };

// One connection attempt under way.
struct Attempt {
    const addrinfo* address = nullptr;
    int fd = -1;
    bool done = false;
};

// The addresses of the server tried until one takes a connection or
// `deadlineMs` on `clock` has passed: the first alone, then every
// NextAddressAfterMs (at once when one fails) the next beside those still
// waiting, so a silent address holds the others up only a moment. `taken` is
// the address that took the connection.
Outcome tryAddresses(const addrinfo* list, const QElapsedTimer& clock, qint64 deadlineMs, const addrinfo*& taken)
{
    std::vector<Attempt> attempts;
    const addrinfo* next = list;
    qint64 nextAtMs = 0;
    size_t pending = 0;
    Outcome outcome = Outcome::Failed;
    while (outcome != Outcome::Taken) {
        // The next address when its turn has come, or when nothing is left
        // to wait for.
        while (next && (pending == 0 || clock.elapsed() >= nextAtMs)) {
            Attempt a;
            a.address = next;
            next = next->ai_next;
            nextAtMs = clock.elapsed() + NextAddressAfterMs;
            a.fd = ::socket(a.address->ai_family, a.address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a.address->ai_protocol);
            const bool connected = a.fd >= 0 && ::connect(a.fd, a.address->ai_addr, a.address->ai_addrlen) == 0;
            a.done = a.fd < 0 || connected || errno != EINPROGRESS;
            attempts.push_back(a);
            if (connected) {
                taken = a.address;
                outcome = Outcome::Taken;
                break;
            }
            if (!a.done)
                ++pending;
        }
        if (outcome == Outcome::Taken || pending == 0)
            break;  // taken, or every address failed at once
        const qint64 left = deadlineMs - clock.elapsed();
        if (left <= 0) {
            outcome = Outcome::NoAnswer;
            break;
        }
        const qint64 wait = next ? std::clamp<qint64>(nextAtMs - clock.elapsed(), 0, left) : std::min<qint64>(left, 1000);
        std::vector<pollfd> waiting;
        std::vector<Attempt*> of;
        for (Attempt& a : attempts)
            if (!a.done) {
                waiting.push_back(pollfd{a.fd, POLLOUT, 0});
                of.push_back(&a);
            }
        if (::poll(waiting.data(), waiting.size(), static_cast<int>(wait)) < 0 && errno != EINTR)
            break;
        for (size_t k = 0; k < waiting.size() && outcome != Outcome::Taken; ++k) {
            if (waiting[k].revents == 0)
                continue;
            Attempt& a = *of[k];
            a.done = true;
            --pending;
            int error = 0;
            socklen_t length = sizeof(error);
            if (::getsockopt(a.fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
                taken = a.address;
                outcome = Outcome::Taken;
            } else {
                nextAtMs = 0;  // a refused address hands on to the next at once
            }
        }
    }
    for (const Attempt& a : attempts)
        if (a.fd >= 0)
            ::close(a.fd);
    return outcome;
}

// The port a service text names (digits, or a name the system's service list
// knows); 0 when it names none.
int portOf(const QString& service)
{
    if (service.isEmpty())
        return EngineDefaultPort;
    bool ok = false;
    const int port = service.toInt(&ok);
    if (ok)
        return port >= 1 && port <= 65535 ? port : 0;
    servent entry{};
    servent* found = nullptr;
    char buffer[1024];
    const QByteArray name = service.toUtf8();
    if (::getservbyname_r(name.constData(), "tcp", &entry, buffer, sizeof(buffer), &found) != 0 || !found)
        return 0;
    return ntohs(static_cast<uint16_t>(found->s_port));
}

} // namespace

int ServerPortOf(const QString& name)
{
    const std::optional<RemoteName> server = remoteNameOf(name);
    return server ? portOf(server->service) : 0;
}

QString EnsureServerTakesConnections(const QString& name, int seconds, const QString& where)
{
    const std::optional<RemoteName> server = remoteNameOf(name);
    if (!server || seconds <= 0)
        return name;
    QElapsedTimer clock;
    clock.start();
    const qint64 deadlineMs = seconds * 1000LL;
    // Every address of the name, of either family whether this computer has
    // an address of it or not, as the client may try them.
    addrinfo hints{};
    hints.ai_family = server->family;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    const QString service = server->service.isEmpty() ? QString::number(EngineDefaultPort) : server->service;
    bool digits = true;
    for (const QChar c : service)
        digits = digits && c.unicode() >= '0' && c.unicode() <= '9';
    if (digits)
        hints.ai_flags |= AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const QByteArray host = server->host.toUtf8();
    const QByteArray port = service.toUtf8();
    if (::getaddrinfo(host.constData(), port.constData(), &hints, &found) != 0 || !found) {
        // Left to the attachment, which cannot resolve it either and says so
        // without waiting on any server.
        return name;
    }
    const addrinfo* taken = nullptr;
    const Outcome outcome = tryAddresses(found, clock, deadlineMs, taken);
    // The client is given the address that took the connection: the name is
    // resolved once, and the client does not wait on an address that gave no
    // answer first. A link-local address keeps the name (its zone cannot be
    // written in it).
    QString resolved = name;
    if (outcome == Outcome::Taken
        && !(taken->ai_family == AF_INET6 && reinterpret_cast<const sockaddr_in6*>(taken->ai_addr)->sin6_scope_id != 0)) {
        const QString at = nameAt(*server, taken->ai_addr);
        if (!at.isEmpty())
            resolved = at;
    }
    ::freeaddrinfo(found);
    if (outcome != Outcome::NoAnswer)
        return resolved;
    qCWarning(lcConnectTimeout).noquote() << "database server" << server->host << "took no connection within" << seconds << "seconds";
    const EIBError failed(QStringLiteral("Unable to complete network request to host \"%1\".\nFailed to establish a connection.")
                              .arg(server->host),
                          SqlNetworkError, fbcode::NetworkError, where, name, {fbcode::NetworkError, fbcode::NetConnectError});
    const EIBError error = fnNoAnswerError(failed, seconds);
    // As for any connection the client library reports lost.
    NoteConnectionLoss(error);
    EndSilentServerConnections();
    throw error;
}

} // namespace platform
