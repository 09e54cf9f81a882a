#include "XvfbServer.h"

namespace nvtest {

XvfbServer::XvfbServer(const QString& screen)
{
    // The server writes the display number it chose to stdout.
    FServer.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                           QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"), screen});
    if (!FServer.waitForStarted(5000))
        return;
    QByteArray out;
    for (int i = 0; i < 100 && !out.contains('\n'); ++i) {
        FServer.waitForReadyRead(50);
        out += FServer.readAllStandardOutput();
    }
    bool ok = false;
    const int n = out.trimmed().toInt(&ok);
    if (ok)
        FDisplay = n;
    else
        Stop();
}

XvfbServer::~XvfbServer()
{
    Stop();
}

void XvfbServer::Stop()
{
    if (FServer.state() != QProcess::NotRunning) {
        FServer.terminate();
        if (!FServer.waitForFinished(5000)) {
            FServer.kill();
            FServer.waitForFinished();
        }
    }
    FDisplay = -1;
}

} // namespace nvtest
