#pragma once
// Two computers on a network of the test's own: two network namespaces joined
// by a link. The server's ("nvsrv<pid>", loopback up, address 10.213.0.1)
// is joined by the calling thread while the object lives, so the server the
// test starts and every connection the thread makes are there; the other
// computer's ("nvcut<pid>", 10.213.0.2, loopback up) runs a program with
// `ip netns exec` or a crash child (CrashPlan::networkNamespace).
// CutOff() takes the other computer's end of the link down, as when its
// network goes away: nothing it sends reaches the server any more, nothing
// the server sends reaches it, and nobody tells either side.

#include <QString>
#include <QStringList>

namespace testsupport {

class TwoComputers {
public:
    static QString ServerAddress() { return QStringLiteral("10.213.0.1"); }

    TwoComputers();
    ~TwoComputers();
    TwoComputers(const TwoComputers&) = delete;
    TwoComputers& operator=(const TwoComputers&) = delete;

    bool ok() const { return m_ok; }
    QString error() const { return m_error; }
    QString otherComputer() const { return m_other; }

    // The server's TCP keepalive as the README's server steps set it
    // (net.ipv4.tcp_keepalive_time, _intvl, _probes), in seconds.
    bool SetServerKeepalive(int idle, int interval, int probes);
    // From the test: the other computer's network goes away.
    bool CutOff();
    // The other computer's network comes back.
    bool Reconnect();
    // From a program running on the other computer: its own network goes
    // away (any thread; no other program is started).
    static bool CutOffThisComputer();

private:
    bool ip(const QStringList& args);

    QString m_server;
    QString m_other;
    QString m_error;
    int m_home = -1;
    bool m_ok = false;
};

} // namespace testsupport
