#pragma once
// A relay server for the tests, written from the request protocol alone: it
// listens on 127.0.0.1 on a free port with TLS, under a certificate issued by
// a CA made when the peer starts (or, untrusted, by another CA the client does
// not know), records every raw request (with the extra empty line when one
// was sent) and answers each connection with the next scripted reply.

#include "WaitUntil.h"

#include "communication/TusinTransport.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct PeerReply {
    enum Mode { Whole, Silent, CloseAfter, Flood };
    QList<QByteArray> Body;
    Mode How = Whole;
    int Count = -1;          // CloseAfter: lines sent before the connection is dropped
    bool LfOnly = false;     // lines ended by LF alone
    // Flood: after the lines, FloodBytes bytes without a line end (at once, or
    // one byte every TrickleMs when that is set), then a line end and the close.
    qint64 FloodBytes = 0;
    int TrickleMs = 0;
};

class RelayPeer {
public:
    enum Certificate { Trusted, Untrusted, OtherName };
    explicit RelayPeer(Certificate certificate = Trusted);
    ~RelayPeer();

    void Push(const PeerReply& reply);
    // Drops the replies not yet used.
    void Clear();
    int Port() const { return FPort; }
    QString CaFile() const;
    // A read time-out that only guards against a hang: a loaded machine may
    // be slow to answer, and a test must not fail for that.
    static constexpr int HangGuardMs = nvtest::kHangGuardMs;
    // The read time-out for a case that expects the client to give up on a
    // silent peer (see SilenceLimit).
    static constexpr int SilenceMs = 400;
    // The settings a client uses to reach this peer (read time-out HangGuardMs).
    TRelayConfig Config() const;
    static bool HasSilent(const std::vector<PeerReply>& replies);
    std::vector<QByteArray> Requests() const;

    // The lines of a reply: four preamble lines, then the given lines from line 5.
    static PeerReply Reply(const QList<QByteArray>& fromLine5);

private:
    void serve();
    void handle(int fd);

    QTemporaryDir FDir;
    int FListen = -1;
    int FPort = 0;
    void* FCtx = nullptr;
    std::atomic<bool> FStop{false};
    mutable std::mutex FLock;
    std::deque<PeerReply> FReplies;
    std::vector<QByteArray> FRequests;
    std::thread FThread;
};

// While it lives, the relay settings in force give up on a silent peer after
// RelayPeer::SilenceMs; the settings before come back when it ends.
class SilenceLimit {
public:
    explicit SilenceLimit(bool on = true);
    ~SilenceLimit();
    SilenceLimit(const SilenceLimit&) = delete;
    SilenceLimit& operator=(const SilenceLimit&) = delete;

private:
    std::optional<TRelayConfig> FSaved;
};
