#include "XvfbServer.h"

#include "WaitUntil.h"

#include <QDeadlineTimer>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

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

// The pid the lock file of `display` names; 0 when there is none, -1 when it
// is there but names nobody readable (another user's, or being written).
qint64 lockPidOf(int display)
{
    QFile lock(lockFileOf(display));
    if (!lock.open(QIODevice::ReadOnly))
        return lock.exists() ? -1 : 0;
    bool ok = false;
    const qint64 pid = lock.readAll().trimmed().toLongLong(&ok);
    return ok && pid > 0 ? pid : -1;
}

// Who listens on the socket file `path`: the listener's pid, 0 when the file
// is there and nobody listens (a server that ended left it), -1 when there is
// no such socket file.
qint64 listenerOf(const QString& path)
{
    struct stat st {};
    const QByteArray name = QFile::encodeName(path);
    if (::lstat(name.constData(), &st) != 0 || !S_ISSOCK(st.st_mode))
        return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (static_cast<size_t>(name.size()) >= sizeof(address.sun_path))
        return -1;
    std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    qint64 result = -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
        ucred peer{};
        socklen_t length = sizeof(peer);
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0)
            result = peer.pid;
    } else if (errno == ECONNREFUSED) {
        result = 0;
    }
    ::close(fd);
    return result;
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
    return FLastDisplay >= 0 && FPid > 0 && lockPidOf(FLastDisplay) == FPid;
}

bool XvfbServer::LeftItsSocket() const
{
    if (FLastDisplay < 0 || FPid <= 0)
        return false;
    // A server listening there is told by its pid. A socket file nobody
    // listens on was left by a server that ended: ours, unless another one
    // has taken the display since. A server makes its lock file before its
    // socket, so the lock file is read after the socket was tried: one that
    // names another server means the display (and what is on it) is
    // that server's.
    const qint64 listener = listenerOf(socketOf(FLastDisplay));
    if (listener != 0)
        return listener == FPid;
    const qint64 holder = lockPidOf(FLastDisplay);
    return holder == 0 || holder == FPid;
}

} // namespace nvtest
