/*
 * Runs a Python FTP server as a child process and steers it through files in one temporary folder:
 * start() passes the paths on the command line and then waits for the port file, while the fault
 * and its byte count go through two more. Put, Get and Exists bypass FTP and work on the served
 * folder directly. Started() must be true before Settings() is of use, since the port stays 0 when
 * the start fails.
 */
#include "FtpPeer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <csignal>

#include <sys/prctl.h>

FtpPeer::FtpPeer(const QString& user) : FUser(user)
{
    QDir().mkpath(Root());
    start();
}

void FtpPeer::Restart()
{
    // QProcess refuses to start while its earlier process still runs, so that one has to be gone
    // first.
    if (FProcess.state() != QProcess::NotRunning) {
        FProcess.kill();
        FProcess.waitForFinished(3000);
    }
    FPort = 0;
    // start() accepts the first positive number it finds in this file, so a leftover would pass
    // for the new server's port.
    QFile::remove(FDir.filePath(QStringLiteral("port")));
    start();
}

void FtpPeer::start()
{
    const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                             : QStringLiteral("python3");
    const QString portFile = FDir.filePath(QStringLiteral("port"));
    FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The server dies with the test: a test process that is killed (a time-out
    // of the test runner) must not leave the server holding the runner's
    // output open.
    FProcess.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    FProcess.start(python, {QStringLiteral(NV_COMM_TESTS_DIR "/ftp_peer.py"), QStringLiteral("--root"), Root(),
                            QStringLiteral("--user"), User(), QStringLiteral("--password"), Password(),
                            QStringLiteral("--port-file"), portFile, QStringLiteral("--fault-file"),
                            FDir.filePath(QStringLiteral("fault"))});
    QDeadlineTimer deadline(15000);
    // An empty or not yet written file counts as port 0 and is read again after 20 ms. The wait
    // also ends when the server exits early.
    while (!deadline.hasExpired() && FProcess.state() != QProcess::NotRunning) {
        QFile f(portFile);
        if (f.open(QIODevice::ReadOnly)) {
            FPort = f.readAll().trimmed().toInt();
            if (FPort > 0)
                break;
        }
        QThread::msleep(20);
    }
}

FtpPeer::~FtpPeer()
{
    if (FProcess.state() != QProcess::NotRunning) {
        FProcess.terminate();
        if (!FProcess.waitForFinished(3000)) {
            FProcess.kill();
            FProcess.waitForFinished(3000);
        }
    }
}

void FtpPeer::SetFault(const QString& fault)
{
    // Clearing the old count makes Sent() start from 0 for a new fault; switching faults off keeps
    // it readable.
    if (!fault.isEmpty())
        QFile::remove(FDir.filePath(QStringLiteral("fault.sent")));
    QFile f(FDir.filePath(QStringLiteral("fault")));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(fault.toUtf8());
}

qint64 FtpPeer::Sent() const
{
    QFile f(FDir.filePath(QStringLiteral("fault.sent")));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
}

TFtpSettings FtpPeer::Settings() const
{
    TFtpSettings s;
    s.Host = QStringLiteral("127.0.0.1");
    s.Port = FPort;
    s.User = User();
    s.Password = Password();
    s.ConnectTimeoutMs = 5000;
    return s;
}

void FtpPeer::Put(const QString& remotePath, const QByteArray& bytes)
{
    // The path is joined as plain text, so it needs its leading slash: "/04/x" becomes Root() +
    // "/04/x".
    const QString path = Root() + remotePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

QByteArray FtpPeer::Get(const QString& remotePath) const
{
    QFile f(Root() + remotePath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool FtpPeer::Exists(const QString& remotePath) const
{
    return QFile::exists(Root() + remotePath);
}
