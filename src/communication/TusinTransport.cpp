/*
 * Opens a TLS connection to the relay host, writes a request as raw bytes and hands the reply back
 * one line at a time. The settings are shared by the whole process behind a mutex and are loaded
 * on first use. A connection is made in two steps, TCP and then TLS, and both finish before the
 * constructor returns. Send writes the request, starts the reply's time limit and returns a reader
 * whose lines come from ReadLine, which takes them from a buffer and has fill fetch more when no
 * line end is there. Failures surface as ERelayError with a kind that tells time-outs, TLS trouble
 * and a closed connection apart.
 */
#include "communication/TusinTransport.h"

#include "communication/TusinLog.h"
#include "platform/ini/IniFile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QHostAddress>

#include <mutex>
#include <optional>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace {

// Guards gConfig. The functions that use it copy the settings in or out under the lock, so a
// caller's copy does not change when another thread sets new ones.
std::mutex gConfigLock;
// Empty means "not loaded yet"; a value put here by pcSetRelayConfig therefore keeps the file from
// being read.
std::optional<TRelayConfig> gConfig;

// A missing file is not an error here: the defaults come back with an empty Host, and the first
// attempt to connect then fails in connectTcp.
TRelayConfig readConfigFile()
{
    TRelayConfig c;
    // applicationDirPath needs an application object, so without one the current directory is used
    // instead.
    const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    const QString path = QDir(dir).filePath(QStringLiteral("Relay.ini"));
    if (!QFile::exists(path))
        return c;
    platform::IniFile ini(path);
    c.Host = ini.ReadString(QStringLiteral("Relay"), QStringLiteral("Host"), QString());
    c.Port = ini.ReadInteger(QStringLiteral("Relay"), QStringLiteral("Port"), 443);
    c.CAFile = ini.ReadString(QStringLiteral("Relay"), QStringLiteral("CAFile"), QString());
    c.ConnectTimeoutMs = ini.ReadInteger(QStringLiteral("Relay"), QStringLiteral("ConnectTimeoutMs"), 100000);
    c.ReadTimeoutMs = ini.ReadInteger(QStringLiteral("Relay"), QStringLiteral("ReadTimeoutMs"), 500000);
    c.FtpPort = ini.ReadInteger(QStringLiteral("Ftp"), QStringLiteral("Port"), 21);
    c.LoginUrl = ini.ReadString(QStringLiteral("Relay"), QStringLiteral("LoginURL"), QString());
    // With no host either, the login URL stays empty instead of becoming a prefix and a path with
    // nothing between them.
    if (c.LoginUrl.isEmpty() && !c.Host.isEmpty())
        c.LoginUrl = QStringLiteral("https://") + c.Host + QStringLiteral("/login");
    return c;
}

// Takes the entries off OpenSSL's error queue for this thread and joins them with "; ". The queue
// is empty afterwards, so a later call reports only newer errors; with nothing queued the result
// is an empty string.
std::string sslErrors()
{
    std::string all;
    unsigned long e;
    while ((e = ERR_get_error()) != 0) {
        char buf[256];
        ERR_error_string_n(e, buf, sizeof buf);
        if (!all.empty())
            all += "; ";
        all += buf;
    }
    return all;
}

} // namespace

TRelayConfig fnRelayConfig()
{
    std::lock_guard<std::mutex> lock(gConfigLock);
    // The file is read while the lock is held, so two threads that arrive first together still
    // load it once.
    if (!gConfig)
        gConfig = readConfigFile();
    return *gConfig;
}

void pcSetRelayConfig(const TRelayConfig& config)
{
    std::lock_guard<std::mutex> lock(gConfigLock);
    gConfig = config;
}

void pcResetRelayConfig()
{
    std::lock_guard<std::mutex> lock(gConfigLock);
    gConfig.reset();
}

namespace {
// No line of a relay reply comes near these sizes (the longest carry a
// Base64 data name); a peer that sends more is not a relay server.
constexpr qsizetype kMaxLineBytes = 16 * 1024;
// Compared with the bytes received over the whole connection, since Received is never set back. A
// total of exactly 1,048,576 bytes still passes; one more throws.
constexpr qint64 kMaxReplyBytes = 1024 * 1024;
} // namespace

// Owns the socket and the OpenSSL objects. When connecting or the handshake throws inside the
// TRelayConnection constructor, this object is already a complete member, so its destructor still
// releases whatever had been created; -1 and null mark what had not.
struct TRelayConnection::Impl {
    TRelayConfig Config;
    int Fd = -1;
    SSL_CTX* Ctx = nullptr;
    SSL* Ssl = nullptr;
    QByteArray Buffer;
    qsizetype Scanned = 0;    // bytes of Buffer already searched for a line end
    qint64 Received = 0;      // bytes of the reply so far
    // It stays at Forever until Send sets it, so lines read before that are limited only by the
    // socket's own receive time-out.
    QDeadlineTimer Deadline{QDeadlineTimer::Forever};  // the whole reply's time limit
    // Once set, fill returns false at once and does not touch the TLS session again.
    bool Eof = false;

    // The order matters: the shutdown notice needs the socket still open, and the session goes
    // before its context. SSL_set_fd leaves the descriptor's ownership here, so SSL_free does not
    // close it and the explicit close is needed.
    ~Impl()
    {
        if (Ssl) {
            SSL_shutdown(Ssl);
            SSL_free(Ssl);
        }
        if (Ctx)
            SSL_CTX_free(Ctx);
        if (Fd >= 0)
            ::close(Fd);
    }

    // Tries the resolved addresses in turn and leaves the first that connects in Fd, as a blocking
    // socket with time-outs. A refused address leads on to the next one, while a connect that runs
    // out of time ends the whole attempt with Timeout.
    void connectTcp()
    {
        if (Config.Host.isEmpty())
            throw ERelayError(ERelayError::Connect, "no relay host is configured");
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* res = nullptr;
        const QByteArray host = Config.Host.toUtf8();
        const QByteArray port = QByteArray::number(Config.Port);
        if (getaddrinfo(host.constData(), port.constData(), &hints, &res) != 0 || !res)
            throw ERelayError(ERelayError::Connect, "the relay host name cannot be resolved");
        // Frees the address list on every way out below, the throws included.
        std::unique_ptr<addrinfo, void (*)(addrinfo*)> guard(res, freeaddrinfo);
        std::string last = "connection failed";
        for (addrinfo* a = res; a; a = a->ai_next) {
            const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
            if (fd < 0)
                continue;
            const int flags = fcntl(fd, F_GETFL, 0);
            // Non-blocking only for the connect, so that poll can limit the wait to
            // ConnectTimeoutMs. The TLS code relies on a blocking socket, hence the old flags are
            // put back after success.
            fcntl(fd, F_SETFL, flags | O_NONBLOCK);
            int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
            if (rc < 0 && errno == EINPROGRESS) {
                pollfd p{fd, POLLOUT, 0};
                rc = ::poll(&p, 1, Config.ConnectTimeoutMs);
                if (rc == 0) {
                    ::close(fd);
                    throw ERelayError(ERelayError::Timeout, "connecting to the relay server timed out");
                }
                // A writable socket only says that the attempt is over; SO_ERROR tells whether it
                // succeeded, with 0 meaning connected.
                int soErr = 0;
                socklen_t len = sizeof soErr;
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &soErr, &len);
                rc = soErr == 0 && rc > 0 ? 0 : -1;
                if (soErr)
                    last = std::strerror(soErr);
            } else if (rc < 0) {
                last = std::strerror(errno);
            }
            if (rc == 0) {
                fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
                // Splits milliseconds into seconds and microseconds: 1500 becomes 1 s and 500000
                // µs, the default 500000 becomes 500 s and 0 µs. With these limits a blocked read
                // or write returns EAGAIN instead of waiting for ever.
                timeval tv{Config.ReadTimeoutMs / 1000, (Config.ReadTimeoutMs % 1000) * 1000};
                setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
                setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
                Fd = fd;
                return;
            }
            ::close(fd);
        }
        throw ERelayError(ERelayError::Connect, last);
    }

    // Runs on the socket that connectTcp left in Fd. The trust store and the expected name must be
    // in place before SSL_connect, because the certificate is checked during that call.
    void handshake()
    {
        Ctx = SSL_CTX_new(TLS_client_method());
        if (!Ctx)
            throw ERelayError(ERelayError::Tls, sslErrors());
        SSL_CTX_set_min_proto_version(Ctx, TLS1_2_VERSION);
        SSL_CTX_set_verify(Ctx, SSL_VERIFY_PEER, nullptr);
        // A configured CA file takes the place of the system's store; the two are not combined.
        if (!Config.CAFile.isEmpty()) {
            if (SSL_CTX_load_verify_locations(Ctx, QFile::encodeName(Config.CAFile).constData(), nullptr) != 1)
                throw ERelayError(ERelayError::Tls, "the relay CA file cannot be read: " + sslErrors());
        } else {
            SSL_CTX_set_default_verify_paths(Ctx);
        }
        Ssl = SSL_new(Ctx);
        SSL_set_fd(Ssl, Fd);
        const QByteArray host = Config.Host.toUtf8();
        QHostAddress ip;
        // A literal IP address is compared with the certificate's IP entries and sent without SNI,
        // which carries host names only. A name is sent as SNI, so that the server can pick its
        // certificate, and is then matched against it.
        if (ip.setAddress(Config.Host)) {
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(Ssl), host.constData());
        } else {
            SSL_set_tlsext_host_name(Ssl, host.constData());
            SSL_set1_host(Ssl, host.constData());
        }
        if (SSL_connect(Ssl) != 1) {
            const long verify = SSL_get_verify_result(Ssl);
            std::string why = sslErrors();
            if (verify != X509_V_OK)
                why += std::string(" (certificate: ") + X509_verify_cert_error_string(verify) + ")";
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                throw ERelayError(ERelayError::Timeout, "the TLS handshake timed out");
            throw ERelayError(ERelayError::Tls, "TLS handshake failed: " + why);
        }
    }

    // Reads more bytes into the buffer; false at the end of the reply.
    bool fill()
    {
        if (Eof)
            return false;
        // A reply that trickles in is held to one time limit as a whole, not
        // only between its bytes.
        if (!Deadline.isForever()) {
            const qint64 left = Deadline.remainingTime();
            if (left <= 0)
                throw ERelayError(ERelayError::Timeout, "the relay reply did not arrive whole within the read time-out");
            // The receive time-out shrinks to what is left of the limit. With 500000 ms allowed
            // and 499000 used, the socket waits 1000 ms at most, so slow single bytes cannot
            // stretch the total.
            const qint64 wait = std::min<qint64>(left, Config.ReadTimeoutMs);
            timeval tv{static_cast<time_t>(wait / 1000), static_cast<suseconds_t>((wait % 1000) * 1000)};
            setsockopt(Fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        }
        char buf[4096];
        // Cleared so that a value left by an earlier call is not taken for a time-out below.
        errno = 0;
        const int n = SSL_read(Ssl, buf, sizeof buf);
        if (n > 0) {
            Received += n;
            if (Received > kMaxReplyBytes)
                throw ERelayError(ERelayError::Protocol, "the relay reply is longer than any reply of the protocol");
            Buffer.append(buf, n);
            return true;
        }
        // Must follow SSL_read directly: it looks at the same thread's error queue, which another
        // OpenSSL call could change.
        const int err = SSL_get_error(Ssl, n);
        if (err == SSL_ERROR_ZERO_RETURN) {
            Eof = true;
            return false;
        }
        // An expired SO_RCVTIMEO shows as EAGAIN, which OpenSSL may report as a system error or as
        // a wish to read again; both become Timeout.
        if (err == SSL_ERROR_SYSCALL && (errno == EAGAIN || errno == EWOULDBLOCK))
            throw ERelayError(ERelayError::Timeout, "no reply from the relay server within the read time-out");
        if (err == SSL_ERROR_WANT_READ && (errno == EAGAIN || errno == EWOULDBLOCK))
            throw ERelayError(ERelayError::Timeout, "no reply from the relay server within the read time-out");
        // A peer that drops the connection without a TLS close is also the end.
        ERR_clear_error();
        Eof = true;
        return false;
    }
};

TRelayConnection::TRelayConnection(const TRelayConfig& config) : d(std::make_unique<Impl>())
{
    // A write to a connection the server has already dropped must come back
    // as an error (and be reported), not end the program by SIGPIPE; OpenSSL
    // writes to the socket with write(), which raises the signal.
    std::signal(SIGPIPE, SIG_IGN);
    d->Config = config;
    // TCP comes first because the handshake works on its descriptor; both use the settings stored
    // just above.
    d->connectTcp();
    d->handshake();
}

TRelayConnection::~TRelayConnection() = default;

// Returns only when all bytes are handed over, else throws. An empty array sends nothing, which
// also keeps SSL_write from being called with length zero.
void TRelayConnection::Write(const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const int n = SSL_write(d->Ssl, bytes.constData() + done, static_cast<int>(bytes.size() - done));
        if (n <= 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                throw ERelayError(ERelayError::Timeout, "sending to the relay server timed out");
            throw ERelayError(ERelayError::Closed, "the relay server closed the connection: " + sslErrors());
        }
        done += n;
    }
}

// With "A\r\nB" buffered, the first call returns "A" and keeps "B". The next finds no LF, asks
// fill for more and, at the end of the reply, returns "B" as a last line without LF; the call
// after that throws Closed. An empty result is therefore a blank line, not the end.
QByteArray TRelayConnection::ReadLine()
{
    for (;;) {
        // Only the bytes that arrived since the last look are searched.
        const qsizetype lf = d->Buffer.indexOf('\n', d->Scanned);
        if (lf >= 0) {
            QByteArray line = d->Buffer.left(lf);
            d->Buffer.remove(0, lf + 1);
            // The rest has moved to the front of the buffer and has not been searched yet.
            d->Scanned = 0;
            if (line.endsWith('\r'))
                line.chop(1);
            return line;
        }
        d->Scanned = d->Buffer.size();
        // Reached only when the buffer holds no LF, so many short lines waiting in it do not count
        // as one long line.
        if (d->Buffer.size() > kMaxLineBytes)
            throw ERelayError(ERelayError::Protocol, "a relay reply line is longer than any line of the protocol");
        if (!d->fill()) {
            if (!d->Buffer.isEmpty()) {
                QByteArray line = d->Buffer;
                d->Buffer.clear();
                d->Scanned = 0;
                if (line.endsWith('\r'))
                    line.chop(1);
                return line;
            }
            throw ERelayError(ERelayError::Closed, "the relay server closed the connection");
        }
    }
}

TReplyReader TRelayConnection::Send(const TRelayRequest& request)
{
    qCDebug(lcTusin).noquote() << "relay request:" << fnRequestLineForLog(request);
    Write(fnRequestBytes(request, d->Config.Host));
    // Started after the write, so the time spent sending is not taken from the reply's limit.
    d->Deadline = QDeadlineTimer(d->Config.ReadTimeoutMs);
    // The reader calls back into this object, so the connection must stay alive for as long as
    // lines are read from it.
    return TReplyReader([this] { return ReadLine(); });
}
