#pragma once
// Two computers on a network of the test's own: network namespaces joined by
// a router between them. The server's ("nvsrv<pid>", loopback up, address
// 10.213.0.1) is joined by the calling thread while the object lives, so the
// server the test starts and every connection the thread makes are there; the
// other computer's ("nvcut<pid>", 10.213.0.6, loopback up) runs a program
// with `ip netns exec` or a crash child (CrashPlan::networkNamespace). The
// router ("nvrt<pid>") forwards between them; both computers route through it.
//
// Two ways the network goes away:
// - CutOff() takes the other computer's end of the link down, as when its
//   own cable is pulled: the other computer knows at once (a connect fails
//   with "network unreachable"), the server is told nothing.
// - CutOffByDropping() has the router drop every packet between the two,
//   both ways, as a dead switch or a firewall that drops does: both links
//   stay up, nothing comes back (no reset, no unreachable), so a connect
//   waits and an open connection hears nothing.
// Reconnect() brings the network back after either.

#include <QString>
#include <QStringList>

namespace testsupport {

class TwoComputers {
public:
    static QString ServerAddress() { return QStringLiteral("10.213.0.1"); }
    static QString OtherAddress() { return QStringLiteral("10.213.0.6"); }

    TwoComputers();
    ~TwoComputers();
    TwoComputers(const TwoComputers&) = delete;
    TwoComputers& operator=(const TwoComputers&) = delete;

    bool ok() const { return m_ok; }
    QString error() const { return m_error; }
    QString otherComputer() const { return m_other; }
    // The router's namespace (for DropFrom in a program on the other computer).
    QString router() const { return m_router; }

    // The server's TCP keepalive as the README's server steps set it
    // (net.ipv4.tcp_keepalive_time, _intvl, _probes), in seconds.
    bool SetServerKeepalive(int idle, int interval, int probes);
    // From the test: the other computer's link goes down.
    bool CutOff();
    // From the test: the router drops everything between the two computers.
    bool CutOffByDropping();
    // The network comes back (after either cut).
    bool Reconnect();
    // From a program running on the other computer: its own link goes down
    // (any thread; no other program is started).
    static bool CutOffThisComputer();
    // From a program running on the other computer (any thread): the router
    // of that name drops everything between the two computers from now on.
    static bool DropFrom(const QString& router);

private:
    bool ip(const QStringList& args);

    QString m_server;
    QString m_router;
    QString m_other;
    QString m_error;
    int m_home = -1;
    bool m_ok = false;
};

} // namespace testsupport
