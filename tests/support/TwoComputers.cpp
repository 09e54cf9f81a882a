#include "TwoComputers.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

// The other computer's end of the link.
constexpr char kOtherLink[] = "nvc";

} // namespace

TwoComputers::TwoComputers()
    : m_server(QStringLiteral("nvsrv%1").arg(QCoreApplication::applicationPid())),
      m_other(QStringLiteral("nvcut%1").arg(QCoreApplication::applicationPid()))
{
    const QString other = QString::fromLatin1(kOtherLink);
    m_ok = ip({QStringLiteral("netns"), QStringLiteral("add"), m_server}) && ip({QStringLiteral("netns"), QStringLiteral("add"), m_other})
           && ip({QStringLiteral("-n"), m_server, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")})
           && ip({QStringLiteral("-n"), m_other, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")})
           && ip({QStringLiteral("-n"), m_server, QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("nvs"), QStringLiteral("type"),
                  QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"), other, QStringLiteral("netns"), m_other})
           && ip({QStringLiteral("-n"), m_server, QStringLiteral("addr"), QStringLiteral("add"), ServerAddress() + QStringLiteral("/30"),
                  QStringLiteral("dev"), QStringLiteral("nvs")})
           && ip({QStringLiteral("-n"), m_other, QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("10.213.0.2/30"),
                  QStringLiteral("dev"), other})
           && ip({QStringLiteral("-n"), m_server, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("nvs"), QStringLiteral("up")})
           && ip({QStringLiteral("-n"), m_other, QStringLiteral("link"), QStringLiteral("set"), other, QStringLiteral("up")});
    if (!m_ok)
        return;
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
    if (m_home >= 0) {
        ::setns(m_home, CLONE_NEWNET);
        ::close(m_home);
    }
    for (const QString& ns : {m_other, m_server})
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

bool TwoComputers::Reconnect()
{
    return ip({QStringLiteral("-n"), m_other, QStringLiteral("link"), QStringLiteral("set"), QString::fromLatin1(kOtherLink),
               QStringLiteral("up")});
}

bool TwoComputers::CutOffThisComputer()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ifreq link{};
    std::strncpy(link.ifr_name, kOtherLink, IFNAMSIZ - 1);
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
    if (p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return true;
    m_error += QStringLiteral("ip ") + args.join(u' ') + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAll()) + u'\n';
    return false;
}

} // namespace testsupport
