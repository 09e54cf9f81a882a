#pragma once
// The transport of relay requests: one TLS connection per request, written
// and read as raw lines (no HTTP library, which would reshape the request or
// hide the reply's header lines that the line counting includes).
//
// TLS 1.2 or later; the server's certificate chain and host name are always
// verified (against the configured CA file, else the system's trust store).
// The relay host, port and CA file are settings of the file "Relay.ini"
// beside the application-information file in the program folder:
//   [Relay] Host=..., Port=443, CAFile=..., ConnectTimeoutMs=100000, ReadTimeoutMs=500000
//   [Ftp]   Port=21
// Tests (and an installer) set them through pcSetRelayConfig.

#include "communication/TusinProtocol.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

struct TRelayConfig {
    QString Host;
    int32_t Port = 443;
    QString CAFile;  // empty: the system's trust store
    int32_t ConnectTimeoutMs = 100000;
    int32_t ReadTimeoutMs = 500000;
    int32_t FtpPort = 21;
    // The login page of the management-analysis service ([Relay] LoginURL;
    // "https://" + Host + "/login" when not given).
    QString LoginUrl;
};

// The settings in force: those set by pcSetRelayConfig, else read once from
// "Relay.ini" in the program folder.
TRelayConfig fnRelayConfig();
void pcSetRelayConfig(const TRelayConfig& config);
// Forgets settings set by pcSetRelayConfig (the file is read again).
void pcResetRelayConfig();

// One request's connection. The constructor connects and completes the TLS
// handshake; failures throw ERelayError (Connect, Tls, Timeout).
class TRelayConnection {
public:
    explicit TRelayConnection(const TRelayConfig& config);
    ~TRelayConnection();
    TRelayConnection(const TRelayConnection&) = delete;
    TRelayConnection& operator=(const TRelayConnection&) = delete;

    void Write(const QByteArray& bytes);
    // The next line up to LF, a trailing CR removed. Throws ERelayError:
    // Closed when the server ended the reply, Timeout when nothing arrived in
    // the read time-out or the reply of Send did not arrive whole within it,
    // Protocol when a line or the reply is longer than the protocol's (a line
    // of 16 KiB, a reply of 1 MiB).
    QByteArray ReadLine();

    // Sends the request and returns a reader over the reply's lines.
    TReplyReader Send(const TRelayRequest& request);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
