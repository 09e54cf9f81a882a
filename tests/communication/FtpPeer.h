#pragma once
// The FTP server of the tests: Debian's pyftpdlib started on 127.0.0.1 on a
// free port with a throwaway user and folder (tests/communication/ftp_peer.py),
// stopped when the object goes. Faults are switched while it runs.

#include "communication/TusinFtp.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class FtpPeer {
public:
    explicit FtpPeer(const QString& user = QStringLiteral("tusin-test"));
    ~FtpPeer();

    bool Started() const { return FPort > 0; }
    int Port() const { return FPort; }
    // The server's folder on disk ("/07" is Root() + "/07").
    QString Root() const { return FDir.filePath(QStringLiteral("root")); }
    // "truncate-upload", "drop-stor", "die-stor", "fail-rnto", "short-retr",
    // "drop-retr", "huge-size <n>", "endless-retr", "trickle-retr",
    // "slow-retr" or "" for none (tests/communication/ftp_peer.py).
    void SetFault(const QString& fault);
    // The bytes the faults that send without end handed to the data
    // connection so far (0 before any such RETR).
    qint64 Sent() const;
    TFtpSettings Settings() const;
    // Starts the server again over the same folder (after "die-stor"); the
    // port changes, Settings() gives the new one.
    void Restart();

    void Put(const QString& remotePath, const QByteArray& bytes);
    QByteArray Get(const QString& remotePath) const;
    bool Exists(const QString& remotePath) const;

    QString User() const { return FUser; }
    static QString Password() { return QStringLiteral("s3cret-ftp"); }

private:
    void start();

    QTemporaryDir FDir;
    QProcess FProcess;
    int FPort = 0;
    QString FUser;
};
