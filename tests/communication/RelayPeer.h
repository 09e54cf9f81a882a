#pragma once
// A relay server for the tests, written from the request protocol alone: it
// listens on 127.0.0.1 on a free port with TLS, under a certificate issued by
// a CA made when the peer starts (or, untrusted, by another CA the client does
// not know), records every raw request (with the extra empty line when one
// was sent) and answers each connection with the next scripted reply.

#include "TusinTransport.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

struct PeerReply {
    enum Mode { Whole, Silent, CloseAfter };
    QList<QByteArray> Body;
    Mode How = Whole;
    int Count = -1;          // CloseAfter: lines sent before the connection is dropped
    bool LfOnly = false;     // lines ended by LF alone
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
    // The settings a client uses to reach this peer (read time-out 400 ms).
    TRelayConfig Config() const;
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
