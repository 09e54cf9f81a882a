/*
 * Finds this process's TCP connections to database servers by walking its open descriptors, then
 * either sets time limits on them or shuts them down. LimitServerSilence records a server's port
 * and must run once the connection exists, since it sets options on sockets already open. The two
 * ending functions act only on ports recorded that way, so they do nothing before its first call.
 * The port set is the one shared state, guarded by a mutex; sockets are matched by the peer's port
 * alone, whatever its host.
 */
#include "platform/db/ServerSilence.h"

#include "platform/db/ConnectTimeout.h"

#include <QLoggingCategory>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>

Q_LOGGING_CATEGORY(lcServerSilence, "nv.platform.db.silence")

namespace platform {

namespace {

constexpr int kDefaultSilenceSeconds = 90;

std::mutex gPortsMutex;
std::set<int> gPorts;  // the server ports whose connections carry the limits

// Calls `each` with every TCP socket of this process connected to one of `ports`.
void forEachServerSocket(const std::set<int>& ports, const std::function<void(int fd)>& each)
{
    if (ports.empty())
        return;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Skips "." and "..", which are not numbers, and the descriptor that this directory walk
        // itself holds open.
        if (end == entry->d_name || *end != '\0' || fd == ::dirfd(dir))
            continue;
        int type = 0;
        socklen_t length = sizeof(type);
        if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM)
            continue;
        sockaddr_storage peer{};
        length = sizeof(peer);
        if (::getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &length) != 0)
            continue;
        int port = 0;
        if (peer.ss_family == AF_INET) {
            sockaddr_in v4{};
            std::memcpy(&v4, &peer, sizeof(v4));
            port = ntohs(v4.sin_port);
        } else if (peer.ss_family == AF_INET6) {
            sockaddr_in6 v6{};
            std::memcpy(&v6, &peer, sizeof(v6));
            port = ntohs(v6.sin6_port);
        }
        // The port is still 0 for a peer that is neither IPv4 nor IPv6, such as a Unix socket.
        if (port != 0 && ports.count(port) != 0)
            each(static_cast<int>(fd));
    }
    ::closedir(dir);
}

std::set<int> limitedPorts()
{
    // Hands out a copy, so the mutex is not held during the walk over the sockets.
    const std::lock_guard<std::mutex> lock(gPortsMutex);
    return gPorts;
}

} // namespace

int ServerSilenceSeconds()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("NV_SERVER_SILENCE_SECONDS", &ok);
    // An unset, non-numeric, zero or negative value falls back to the default.
    return ok && seconds > 0 ? seconds : kDefaultSilenceSeconds;
}

void LimitServerSilence(const QString& name)
{
    const int port = ServerPortOf(name);
    if (port == 0)
        return;
    {
        const std::lock_guard<std::mutex> lock(gPortsMutex);
        gPorts.insert(port);
    }
    const int silence = ServerSilenceSeconds();
    // An idle connection is asked after a third of the limit, then every
    // ninth; the user timeout ends it (and one whose request goes unanswered)
    // once the limit has passed without an answer.
    const int idle = std::max(1, silence / 3);
    const int interval = std::max(1, silence / 9);
    // With 90 seconds: idle 30, interval 10, probes (90 - 30) / 10 = 6, so 30 + 6 * 10 fills the
    // limit. The lower bounds of 1 keep very short limits valid for the socket options.
    const int probes = std::max(1, (silence - idle) / interval);
    const unsigned int userTimeoutMs = static_cast<unsigned int>(silence) * 1000U;
    forEachServerSocket({port}, [&](int fd) {
        const int on = 1;
        if (::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on)) != 0
            || ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof(idle)) != 0
            || ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof(interval)) != 0
            || ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof(probes)) != 0
            || ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeoutMs, sizeof(userTimeoutMs)) != 0)
            qCWarning(lcServerSilence) << "the silence limit could not be set on a connection to port" << port << errno;
    });
}

void EndSilentServerConnections()
{
    forEachServerSocket(limitedPorts(), [](int fd) {
        tcp_info info{};
        socklen_t length = sizeof(info);
        if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 || info.tcpi_state != TCP_ESTABLISHED)
            return;
        // Both counters return to zero when the peer acknowledges, so a non-zero one means
        // something sent is unanswered now.
        if (info.tcpi_probes == 0 && info.tcpi_retransmits == 0)
            return;
        qCWarning(lcServerSilence) << "a connection whose server does not answer is ended";
        ::shutdown(fd, SHUT_RDWR);
    });
}

void EndServerConnections()
{
    // A shutdown wakes a thread blocked on the socket but leaves the descriptor open for its owner
    // to close.
    forEachServerSocket(limitedPorts(), [](int fd) { ::shutdown(fd, SHUT_RDWR); });
}

} // namespace platform
