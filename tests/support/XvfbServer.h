#pragma once
// An X server of the test's own (Xvfb), on a display it picks itself, so
// parallel tests never race for the same one. Ended politely on destruction,
// so the server takes its lock file and socket with it.

#include <QProcess>
#include <QString>

namespace nvtest {

class XvfbServer {
public:
    // Starts the server with a screen of the given size and waits (up to the
    // hang guard) until it reports its display; Display() < 0 when it could
    // not be started (Xvfb missing, ended without a display number).
    explicit XvfbServer(const QString& screen = QStringLiteral("640x480x24"));
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // The display number, -1 when no server runs.
    int Display() const { return FDisplay; }
    // ":N", for DISPLAY.
    QString DisplayName() const { return QStringLiteral(":%1").arg(FDisplay); }
    // SIGTERM, and SIGKILL only if the server hangs beyond the guard.
    void Stop();

    // What the last Stop() saw of the server that ran: it ended by itself on
    // SIGTERM (not killed), and what it left on the display's names still
    // belongs to it. Another server may take the display number the moment
    // ours frees it, so its lock file and socket are told by their owner,
    // never by a name or a number the system hands to the next comer: the
    // lock file names its server's pid, a socket is asked who listens on it
    // (nobody: a socket left by a server that ended, ours unless another
    // server's lock file holds the display since).
    bool EndedPolitely() const { return FEndedPolitely; }
    bool LeftItsLockFile() const;
    bool LeftItsSocket() const;

private:
    QProcess FServer;
    int FDisplay = -1;
    int FLastDisplay = -1;
    qint64 FPid = 0;
    bool FEndedPolitely = false;
};

} // namespace nvtest
