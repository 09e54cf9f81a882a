/*
 * Builds three network namespaces with the ip program and moves the calling thread into the
 * server's. The constructor chains its steps with &&, so the first failure skips the rest and
 * leaves that command's output in m_error. The cutting methods change either a link or the
 * router's routes, and Reconnect undoes both. The static methods need no object and report only
 * success or failure. Destruction must happen on the constructing thread, because a namespace is
 * joined per thread.
 */
#include "TwoComputers.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {

// The other computer's end of the link.
constexpr char kOtherLink[] = "nvc";
// The router's addresses on the server's and the other computer's links.
constexpr char kRouterToServer[] = "10.213.0.2";
constexpr char kRouterToOther[] = "10.213.0.5";

// `ip` with these arguments, from any thread of any program: no event loop,
// no Qt object.
bool runIp(const std::vector<std::string>& args)
{
    // The pointers refer to `program` and to the strings in `copy`, so both must stay unchanged
    // until the spawn returns.
    std::vector<char*> argv;
    std::string program = "/usr/sbin/ip";
    argv.push_back(program.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    // A signal may interrupt the wait; without the retry on EINTR the child would stay unreaped
    // and its result unknown.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::vector<std::string>> dropRoutes(const QString& router)
{
    std::vector<std::vector<std::string>> l;
    for (const QString& to : {TwoComputers::ServerAddress(), TwoComputers::OtherAddress()})
        l.push_back({"-n", router.toStdString(), "route", "add", "blackhole", to.toStdString() + "/32"});
    return l;
}

} // namespace

TwoComputers::TwoComputers()
    : m_server(QStringLiteral("nvsrv%1").arg(QCoreApplication::applicationPid())),
      m_router(QStringLiteral("nvrt%1").arg(QCoreApplication::applicationPid())),
      m_other(QStringLiteral("nvcut%1").arg(QCoreApplication::applicationPid()))
{
    const QString other = QString::fromLatin1(kOtherLink);
    const QString n = QStringLiteral("-n");
    const QString link = QStringLiteral("link");
    const QString addr = QStringLiteral("addr");
    const QString add = QStringLiteral("add");
    const QString set = QStringLiteral("set");
    const QString up = QStringLiteral("up");
    const QString dev = QStringLiteral("dev");
    // One veth pair from `ns`'s `end` to the router's `routerEnd`.
    const auto wire = [&](const QString& ns, const QString& end, const QString& address, const QString& routerEnd,
                          const QString& routerAddress) {
        return ip({n, ns, link, add, end, QStringLiteral("type"), QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"),
                   routerEnd, QStringLiteral("netns"), m_router})
               && ip({n, ns, addr, add, address + QStringLiteral("/30"), dev, end})
               && ip({n, m_router, addr, add, routerAddress + QStringLiteral("/30"), dev, routerEnd})
               && ip({n, ns, link, set, end, up}) && ip({n, m_router, link, set, routerEnd, up})
               && ip({n, ns, QStringLiteral("route"), add, QStringLiteral("default"), QStringLiteral("via"), routerAddress});
    };
    m_ok = ip({QStringLiteral("netns"), add, m_server}) && ip({QStringLiteral("netns"), add, m_router})
           && ip({QStringLiteral("netns"), add, m_other}) && ip({n, m_server, link, set, QStringLiteral("lo"), up})
           && ip({n, m_router, link, set, QStringLiteral("lo"), up}) && ip({n, m_other, link, set, QStringLiteral("lo"), up})
           && wire(m_server, QStringLiteral("nvs"), ServerAddress(), QStringLiteral("nvr1"), QString::fromLatin1(kRouterToServer))
           && wire(m_other, other, OtherAddress(), QStringLiteral("nvr2"), QString::fromLatin1(kRouterToOther))
           && ip({QStringLiteral("netns"), QStringLiteral("exec"), m_router, QStringLiteral("sysctl"), QStringLiteral("-w"),
                  QStringLiteral("net.ipv4.ip_forward=1")});
    if (!m_ok)
        return;
    // Opened before setns, since afterwards this path would name the server's namespace and the
    // way back would be lost. It is thread-self because setns moves just the calling thread.
    m_home = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int there = ::open(QFile::encodeName(QStringLiteral("/run/netns/") + m_server).constData(), O_RDONLY | O_CLOEXEC);
    m_ok = m_home >= 0 && there >= 0 && ::setns(there, CLONE_NEWNET) == 0;
    if (there >= 0)
        ::close(there);
    if (!m_ok)
        m_error += QStringLiteral("cannot join the server's network namespace\n");
}

TwoComputers::~TwoComputers()
{
    // m_home stays -1 when building the network failed, as the thread then never left its
    // namespace.
    if (m_home >= 0) {
        ::setns(m_home, CLONE_NEWNET);
        ::close(m_home);
    }
    // Runs after a partly failed construction too; deleting a name that was never made merely adds
    // to m_error.
    for (const QString& ns : {m_other, m_router, m_server})
        ip({QStringLiteral("netns"), QStringLiteral("delete"), ns});
}

bool TwoComputers::SetServerKeepalive(int idle, int interval, int probes)
{
    return ip({QStringLiteral("netns"), QStringLiteral("exec"), m_server, QStringLiteral("sysctl"), QStringLiteral("-w"),
               QStringLiteral("net.ipv4.tcp_keepalive_time=%1").arg(idle), QStringLiteral("net.ipv4.tcp_keepalive_intvl=%1").arg(interval),
               QStringLiteral("net.ipv4.tcp_keepalive_probes=%1").arg(probes)});
}

bool TwoComputers::CutOff()
{
    return ip({QStringLiteral("-n"), m_other, QStringLiteral("link"), QStringLiteral("set"), QString::fromLatin1(kOtherLink),
               QStringLiteral("down")});
}

bool TwoComputers::CutOffByDropping()
{
    // Adding a route that exists fails, so a second call before Reconnect returns false.
    for (const std::vector<std::string>& route : dropRoutes(m_router)) {
        QStringList args;
        for (const std::string& a : route)
            args << QString::fromStdString(a);
        if (!ip(args))
            return false;
    }
    return true;
}

// Serves both cuts: `replace` also succeeds when the default route is still there, as after
// CutOffByDropping.
bool TwoComputers::Reconnect()
{
    // A link taken down loses the routes through it: the way to the router
    // is laid again.
    return ip({QStringLiteral("-n"), m_other, QStringLiteral("link"), QStringLiteral("set"), QString::fromLatin1(kOtherLink),
               QStringLiteral("up")})
           && ip({QStringLiteral("-n"), m_other, QStringLiteral("route"), QStringLiteral("replace"), QStringLiteral("default"),
                  QStringLiteral("via"), QString::fromLatin1(kRouterToOther)})
           && ip({QStringLiteral("-n"), m_router, QStringLiteral("route"), QStringLiteral("flush"), QStringLiteral("type"),
                  QStringLiteral("blackhole")});
}

bool TwoComputers::DropFrom(const QString& router)
{
    for (const std::vector<std::string>& route : dropRoutes(router))
        if (!runIp(route))
            return false;
    return true;
}

bool TwoComputers::CutOffThisComputer()
{
    // The socket carries no data; it gives the ioctls a handle on the network namespace of the
    // calling thread, where the link is looked up.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ifreq link{};
    std::strncpy(link.ifr_name, kOtherLink, IFNAMSIZ - 1);
    // The flags are read first so that clearing IFF_UP leaves the others as they were.
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &link) == 0;
    link.ifr_flags = static_cast<short>(link.ifr_flags & ~IFF_UP);
    ok = ok && ::ioctl(fd, SIOCSIFFLAGS, &link) == 0;
    ::close(fd);
    return ok;
}

bool TwoComputers::ip(const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("/usr/sbin/ip"), args);
    // waitForFinished also returns false when the program could not start, so that case ends in
    // m_error as well.
    if (p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return true;
    m_error += QStringLiteral("ip ") + args.join(u' ') + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAll()) + u'\n';
    return false;
}

} // namespace testsupport
