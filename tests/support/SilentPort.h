#pragma once
// A loopback port whose computer never answers, as a host behind a firewall
// that drops the request: a listening socket whose queue is full, so the
// system drops every new connection request without a reply.

#include <QTcpSocket>

#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

class SilentPort {
public:
    SilentPort()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(addr);
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(m_fd, 0) != 0
            || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("SilentPort: no listening socket");
        m_port = ntohs(addr.sin_port);
        // Connections nobody accepts fill the queue; the first that is not
        // taken shows it is full.
        for (int i = 0; i < 8; ++i) {
            auto s = std::make_unique<QTcpSocket>();
            s->connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(m_port));
            const bool taken = s->waitForConnected(300);
            m_fillers.push_back(std::move(s));
            if (!taken)
                return;
        }
        throw std::runtime_error("SilentPort: the queue does not fill");
    }
    ~SilentPort()
    {
        m_fillers.clear();
        ::close(m_fd);
    }
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
    std::vector<std::unique_ptr<QTcpSocket>> m_fillers;
};

} // namespace testsupport
