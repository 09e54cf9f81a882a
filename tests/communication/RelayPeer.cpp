/*
 * Plays a scripted TLS server on a thread of its own. The constructor makes throwaway
 * certificates, binds a loopback port and starts serve(), which takes one connection after
 * another; handle() reads one request, records it, takes the front reply from the queue and plays
 * it. The test's thread and the server's share the replies and requests under FLock, so replies
 * should be pushed before the client connects. Config() gives a client the port and CA file, and
 * SilenceLimit shortens the read time-out of the settings in force for a while.
 */
#include "RelayPeer.h"

#include <chrono>

#include <algorithm>

#include <QFile>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace {

// Holds both pointers without freeing them; whoever calls makeCert must pass the result to freeKc.
struct KeyCert {
    EVP_PKEY* Key = nullptr;
    X509* Cert = nullptr;
};

// The value is in OpenSSL's configuration syntax. X509_add_ext stores a copy, which is why the
// extension made here is freed afterwards.
void addExt(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        throw std::runtime_error("extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// Without an issuer the certificate names itself as issuer and is signed with its own key, which
// is how the CAs are made.
KeyCert makeCert(const char* cn, const KeyCert* issuer, bool ca, long serial, const char* san = "IP:127.0.0.1,DNS:localhost")
{
    KeyCert kc;
    kc.Key = EVP_EC_gen("P-256");
    kc.Cert = X509_new();
    // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(kc.Cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(kc.Cert), serial);
    // Valid from an hour ago until 30 days ahead, so a slight clock difference does not make it
    // "not yet valid".
    X509_gmtime_adj(X509_getm_notBefore(kc.Cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(kc.Cert), 3600L * 24 * 30);
    X509_set_pubkey(kc.Cert, kc.Key);
    X509_NAME* name = X509_get_subject_name(kc.Cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    X509* issuerCert = issuer ? issuer->Cert : kc.Cert;
    X509_set_issuer_name(kc.Cert, X509_get_subject_name(issuerCert));
    if (ca) {
        addExt(kc.Cert, issuerCert, NID_basic_constraints, "critical,CA:TRUE");
        addExt(kc.Cert, issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExt(kc.Cert, issuerCert, NID_basic_constraints, "CA:FALSE");
        addExt(kc.Cert, issuerCert, NID_subject_alt_name, san);
    }
    // Signing comes last because the signature covers every field and extension set above.
    X509_sign(kc.Cert, issuer ? issuer->Key : kc.Key, EVP_sha256());
    return kc;
}

void freeKc(KeyCert& kc)
{
    X509_free(kc.Cert);
    EVP_PKEY_free(kc.Key);
}

bool readRequest(SSL* ssl, QByteArray& raw)
{
    char buf[4096];
    // One read may bring only part of the header, so bytes are gathered until the empty line; a
    // close, an error or the receive time-out gives false.
    while (!raw.contains("\r\n\r\n")) {
        const int n = SSL_read(ssl, buf, sizeof buf);
        if (n <= 0)
            return false;
        raw.append(buf, n);
    }
    return true;
}

} // namespace

RelayPeer::RelayPeer(Certificate certificate)
{
    // Only the first CA is written to CaFile(). Untrusted is signed by the other one and fails the
    // chain check; OtherName has a good chain, but its name does not match 127.0.0.1.
    KeyCert ca = makeCert("Test relay CA", nullptr, true, 1);
    KeyCert rogue = makeCert("Unknown CA", nullptr, true, 2);
    KeyCert server = certificate == OtherName
                         ? makeCert("relay.other.test", &ca, false, 3, "DNS:relay.other.test")
                         : makeCert("localhost", certificate == Trusted ? &ca : &rogue, false, 3);
    {
        FILE* f = fopen(QFile::encodeName(CaFile()).constData(), "w");
        PEM_write_X509(f, ca.Cert);
        fclose(f);
    }
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(ctx, server.Cert);
    SSL_CTX_use_PrivateKey(ctx, server.Key);
    FCtx = ctx;
    // The context holds its own references to the server's certificate and key, so these can be
    // released.
    freeKc(ca);
    freeKc(rogue);
    freeKc(server);

    FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which getsockname reads back below.
    addr.sin_port = 0;
    if (::bind(FListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(FListen, 8) != 0)
        throw std::runtime_error("relay peer: cannot listen");
    socklen_t len = sizeof addr;
    getsockname(FListen, reinterpret_cast<sockaddr*>(&addr), &len);
    FPort = ntohs(addr.sin_port);
    // Started last, as serve() uses the socket and context at once. A client that connects earlier
    // waits in the listen queue.
    FThread = std::thread([this] { serve(); });
}

RelayPeer::~RelayPeer()
{
    // The thread must have ended before the socket and context it uses are released. The join can
    // take as long as a blocked read, up to 3 seconds of quiet.
    FStop = true;
    if (FThread.joinable())
        FThread.join();
    ::close(FListen);
    SSL_CTX_free(static_cast<SSL_CTX*>(FCtx));
}

void RelayPeer::Push(const PeerReply& reply)
{
    std::lock_guard<std::mutex> lock(FLock);
    FReplies.push_back(reply);
}

void RelayPeer::Clear()
{
    std::lock_guard<std::mutex> lock(FLock);
    FReplies.clear();
}

QString RelayPeer::CaFile() const
{
    return FDir.filePath(QStringLiteral("relay-ca.pem"));
}

TRelayConfig RelayPeer::Config() const
{
    TRelayConfig c;
    c.Host = QStringLiteral("127.0.0.1");
    c.Port = FPort;
    c.CAFile = CaFile();
    c.ConnectTimeoutMs = 3000;
    c.ReadTimeoutMs = HangGuardMs;
    return c;
}

bool RelayPeer::HasSilent(const std::vector<PeerReply>& replies)
{
    return std::any_of(replies.begin(), replies.end(), [](const PeerReply& r) { return r.How == PeerReply::Silent; });
}

SilenceLimit::SilenceLimit(bool on)
{
    if (!on)
        return;
    // The optional stays empty when switched off, and the destructor then leaves the settings
    // alone.
    FSaved = fnRelayConfig();
    TRelayConfig c = *FSaved;
    c.ReadTimeoutMs = RelayPeer::SilenceMs;
    pcSetRelayConfig(c);
}

SilenceLimit::~SilenceLimit()
{
    if (FSaved)
        pcSetRelayConfig(*FSaved);
}

std::vector<QByteArray> RelayPeer::Requests() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FRequests;
}

PeerReply RelayPeer::Reply(const QList<QByteArray>& fromLine5)
{
    PeerReply r;
    r.Body = {"HTTP/1.0 200 OK", "Content-Type: text/plain", "X-Relay: test", ""};
    r.Body += fromLine5;
    return r;
}

void RelayPeer::serve()
{
    while (!FStop) {
        pollfd p{FListen, POLLIN, 0};
        // Waking every 50 ms lets the loop notice FStop when nobody connects.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        handle(fd);
        ::close(fd);
    }
}

void RelayPeer::handle(int fd)
{
    // Limits each wait for the client, handshake included. It also ends a Silent reply after 3
    // seconds, so a client meant to give up first needs a shorter limit, such as the 400 ms of
    // SilenceMs.
    timeval tv{3, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(FCtx));
    SSL_set_fd(ssl, fd);
    // A client that rejects the certificate during the handshake ends here: no request is recorded
    // and no reply used up.
    if (SSL_accept(ssl) != 1) {
        ERR_clear_error();
        SSL_free(ssl);
        return;
    }
    QByteArray raw;
    if (!readRequest(ssl, raw)) {
        SSL_free(ssl);
        return;
    }
    // One more empty line may follow the header. The client writes its whole
    // request at once, so that line came in the same TLS record as the header
    // and is already decrypted here if it was sent: no waiting for it.
    while (!raw.endsWith("\r\n\r\n\r\n") && SSL_pending(ssl) > 0) {
        char buf[64];
        const int n = SSL_read(ssl, buf, sizeof buf);
        if (n <= 0)
            break;
        raw.append(buf, n);
    }
    PeerReply reply;
    {
        // The request is recorded before anything is answered, so a client that has its reply will
        // find the request in Requests().
        std::lock_guard<std::mutex> lock(FLock);
        FRequests.push_back(raw);
        if (!FReplies.empty()) {
            reply = FReplies.front();
            FReplies.pop_front();
        } else {
            // With the script used up, the connection closes without a line instead of leaving the
            // client waiting.
            reply.How = PeerReply::CloseAfter;
            reply.Count = 0;
        }
    }
    if (reply.How == PeerReply::Silent) {
        // Say nothing until the client gives up.
        char buf[64];
        while (!FStop && SSL_read(ssl, buf, sizeof buf) > 0) {
        }
        ERR_clear_error();
        SSL_free(ssl);
        return;
    }
    QByteArray out;
    // With six lines, a Count of 2 sends two and a Count of 9 sends six; the default of -1 sends
    // none.
    const int count = reply.How == PeerReply::CloseAfter ? std::min<int>(reply.Count, static_cast<int>(reply.Body.size()))
                                                         : static_cast<int>(reply.Body.size());
    for (int i = 0; i < count; ++i)
        out += reply.Body.at(i) + (reply.LfOnly ? "\n" : "\r\n");
    if (!out.isEmpty())
        SSL_write(ssl, out.constData(), static_cast<int>(out.size()));
    if (reply.How == PeerReply::Flood) {
        // Until the client gives up (the write fails) or all is sent.
        const QByteArray chunk(reply.TrickleMs > 0 ? 1 : 16384, 'A');
        // Whole chunks are sent, so the total rounds up: 20000 bytes without TrickleMs go out as
        // two chunks, 32768 bytes.
        for (qint64 sent = 0; sent < reply.FloodBytes && !FStop; sent += chunk.size()) {
            if (SSL_write(ssl, chunk.constData(), static_cast<int>(chunk.size())) <= 0)
                break;
            if (reply.TrickleMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(reply.TrickleMs));
        }
        SSL_write(ssl, "\r\n", 2);
        ERR_clear_error();
    }
    // Even a reply cut by CloseAfter ends with an orderly TLS close; the client's own close notice
    // is not waited for.
    SSL_shutdown(ssl);
    SSL_free(ssl);
}
