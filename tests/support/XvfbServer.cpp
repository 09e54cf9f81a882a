#include "XvfbServer.h"

#include "WaitUntil.h"

#include <QDeadlineTimer>
#include <QFile>

#include <sys/stat.h>

namespace nvtest {
namespace {

QString lockFileOf(int display)
{
    return QStringLiteral("/tmp/.X%1-lock").arg(display);
}

QString socketOf(int display)
{
    return QStringLiteral("/tmp/.X11-unix/X%1").arg(display);
}

quint64 inodeOf(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return static_cast<quint64>(st.st_ino);
}

} // namespace

XvfbServer::XvfbServer(const QString& screen)
{
    // The server writes the display number it chose to stdout once it
    // accepts clients. On a loaded machine that may take a while: it is a
    // state to wait for, the guard only keeps a broken server from hanging.
    FServer.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                           QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"), screen});
    if (!FServer.waitForStarted(kHangGuardMs))
        return;
    FPid = FServer.processId();
    QByteArray out;
    const QDeadlineTimer guard(kHangGuardMs);
    while (!out.contains('\n') && FServer.state() == QProcess::Running && !guard.hasExpired()) {
        FServer.waitForReadyRead(100);
        out += FServer.readAllStandardOutput();
    }
    out += FServer.readAllStandardOutput();
    bool ok = false;
    const int n = out.trimmed().toInt(&ok);
    if (ok && out.contains('\n')) {
        FDisplay = n;
        FLastDisplay = n;
        FSocketInode = inodeOf(socketOf(n));
    } else {
        Stop();
    }
}

XvfbServer::~XvfbServer()
{
    Stop();
}

void XvfbServer::Stop()
{
    if (FServer.state() != QProcess::NotRunning) {
        FServer.terminate();
        if (FServer.waitForFinished(kHangGuardMs)) {
            FEndedPolitely = FServer.exitStatus() == QProcess::NormalExit;
        } else {
            FServer.kill();
            FServer.waitForFinished();
            FEndedPolitely = false;
        }
    }
    FDisplay = -1;
}

bool XvfbServer::LeftItsLockFile() const
{
    if (FLastDisplay < 0 || FPid <= 0)
        return false;
    QFile lock(lockFileOf(FLastDisplay));
    if (!lock.open(QIODevice::ReadOnly))
        return false;  // gone (or another server's, unreadable to us)
    bool ok = false;
    const qint64 pid = lock.readAll().trimmed().toLongLong(&ok);
    return ok && pid == FPid;
}

bool XvfbServer::LeftItsSocket() const
{
    if (FLastDisplay < 0 || FSocketInode == 0)
        return false;
    return inodeOf(socketOf(FLastDisplay)) == FSocketInode;
}

} // namespace nvtest
