#pragma once
// An X server of the test's own (Xvfb), on a display it picks itself, so
// parallel tests never race for the same one. Ended politely on destruction,
// so the server takes its lock file and socket with it.

#include <QProcess>
#include <QString>

namespace nvtest {

class XvfbServer {
public:
    // Starts the server with a screen of the given size; Display() < 0 when
    // it could not be started (Xvfb missing, no display number reported).
    explicit XvfbServer(const QString& screen = QStringLiteral("640x480x24"));
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // The display number, -1 when no server runs.
    int Display() const { return FDisplay; }
    // ":N", for DISPLAY.
    QString DisplayName() const { return QStringLiteral(":%1").arg(FDisplay); }
    // SIGTERM, and SIGKILL only if the server hangs.
    void Stop();

private:
    QProcess FServer;
    int FDisplay = -1;
};

} // namespace nvtest
