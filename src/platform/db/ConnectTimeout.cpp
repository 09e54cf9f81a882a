#include "platform/db/ConnectTimeout.h"

#include "platform/db/ConnectionLoss.h"
#include "platform/db/FbServerAddress.h"
#include "platform/db/ServerSilence.h"

#include <QElapsedTimer>
#include <QLoggingCategory>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

Q_LOGGING_CATEGORY(lcConnectTimeout, "nv.platform.db.connect")

namespace platform {

namespace {

constexpr int SqlNetworkError = -902;  // the SQL code of the client's network errors

enum class Attempt { Taken, Failed, NoAnswer };

// One TCP connection to `address`, waited for until `deadlineMs` on `clock`.
Attempt tryConnect(const addrinfo& address, const QElapsedTimer& clock, qint64 deadlineMs)
{
    const int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
    if (fd < 0)
        return Attempt::Failed;
    Attempt result = Attempt::Failed;
    if (::connect(fd, address.ai_addr, address.ai_addrlen) == 0) {
        result = Attempt::Taken;
    } else if (errno == EINPROGRESS) {
        result = Attempt::NoAnswer;
        for (;;) {
            const qint64 left = deadlineMs - clock.elapsed();
            if (left <= 0)
                break;
            pollfd p{fd, POLLOUT, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(std::min<qint64>(left, 1000)));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready == 0)
                continue;
            int error = 0;
            socklen_t length = sizeof(error);
            const bool taken = ready > 0 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
            result = taken ? Attempt::Taken : Attempt::Failed;
            break;
        }
    }
    ::close(fd);
    return result;
}

} // namespace

void EnsureServerTakesConnections(const QString& name, int seconds, const QString& where)
{
    const std::optional<FbServerAddress> server = FbServerAddress::ofAttachName(name, EngineDefaultPort);
    if (!server || seconds <= 0)
        return;
    QElapsedTimer clock;
    clock.start();
    const qint64 deadlineMs = seconds * 1000LL;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    const QByteArray host = server->socketHost().toUtf8();
    const QByteArray port = QByteArray::number(server->port);
    if (::getaddrinfo(host.constData(), port.constData(), &hints, &found) != 0 || !found)
        return;
    // Like the client, each address in turn, within one wait.
    bool taken = false;
    bool silent = false;
    for (const addrinfo* a = found; a && !taken && clock.elapsed() < deadlineMs; a = a->ai_next) {
        const Attempt attempt = tryConnect(*a, clock, deadlineMs);
        taken = attempt == Attempt::Taken;
        silent = silent || attempt == Attempt::NoAnswer;
    }
    ::freeaddrinfo(found);
    if (taken || !silent)
        return;
    qCWarning(lcConnectTimeout).noquote() << "database server" << server->text() << "took no connection within" << seconds << "seconds";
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
