#pragma once
// A CUPS scheduler of the test's own: cupsd in the foreground with its own
// configuration in a temporary folder, listening on a socket there, with one
// queue on the cups-pdf backend whose output folder is in the same temporary
// folder. CUPS_SERVER points at the socket for the rest of the process.
//
// The cups-pdf backend only runs for a scheduler started by root, and it reads
// its per-queue settings from /etc/cups/cups-pdf-<queue>.conf, which the fixture
// writes and removes again.

#include "TempFolders.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

class CupsServer {
public:
    QString error;
    QString queue;

    // The scheduler's folder holds its socket, whose path may be 107 bytes at
    // most, and the cups-pdf spool, whose file names cups-pdf hands to
    // Ghostscript unquoted: the folder is short and plain ASCII without spaces.
    CupsServer() : m_dir(nvtest::ShortTempBase(48, true) + QStringLiteral("/nvcups-XXXXXX")) {}

    bool start()
    {
        if (geteuid() != 0) {
            error = QStringLiteral("the cups-pdf backend needs a scheduler started by root");
            return false;
        }
        if (!m_dir.isValid()) {
            error = QStringLiteral("no temporary folder");
            return false;
        }
        m_root = m_dir.path();
        QFile::setPermissions(m_root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                          QFileDevice::ExeOther);
        for (const char* sub : {"etc", "etc/ppd", "spool", "spool/tmp", "cache", "state", "log", "out", "pdfspool"})
            QDir(m_root).mkpath(QString::fromLatin1(sub));
        queue = QStringLiteral("NVPDF%1").arg(getpid());
        m_socket = m_root + QStringLiteral("/cups.sock");
        write(QStringLiteral("etc/cupsd.conf"),
              QStringLiteral("Listen %1\nLogLevel warn\nWebInterface No\nBrowsing No\nDefaultAuthType None\n"
                             "MaxLogSize 0\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                             "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                  .arg(m_socket));
        write(QStringLiteral("etc/cups-files.conf"),
              QStringLiteral("ServerRoot %1/etc\nRequestRoot %1/spool\nTempDir %1/spool/tmp\nCacheDir %1/cache\n"
                             "StateDir %1/state\nErrorLog %1/log/error_log\nAccessLog %1/log/access_log\n"
                             "PageLog %1/log/page_log\nUser lp\nGroup lp\nSystemGroup root\nFileDevice No\n"
                             "Printcap %1/etc/printcap\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n")
                  .arg(m_root));
        m_pdfConf = QStringLiteral("/etc/cups/cups-pdf-%1.conf").arg(queue);
        QFile conf(m_pdfConf);
        if (!conf.open(QIODevice::WriteOnly)) {
            error = QStringLiteral("cannot write ") + m_pdfConf;
            return false;
        }
        conf.write(QStringLiteral("Out %1/out\nSpool %1/pdfspool\nLog %1/log\nAnonDirName %1/out\nUserUMask 0022\n"
                                  "Grp root\nLogType 1\n")
                       .arg(m_root)
                       .toUtf8());
        conf.close();

        m_cupsd.setProgram(QStringLiteral("/usr/sbin/cupsd"));
        m_cupsd.setArguments({QStringLiteral("-f"), QStringLiteral("-c"), m_root + QStringLiteral("/etc/cupsd.conf"),
                              QStringLiteral("-s"), m_root + QStringLiteral("/etc/cups-files.conf")});
        m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
        m_cupsd.start();
        if (!m_cupsd.waitForStarted(10000)) {
            error = QStringLiteral("cupsd did not start");
            return false;
        }
        QElapsedTimer t;
        t.start();
        while (!QFileInfo::exists(m_socket) && t.elapsed() < 15000 && m_cupsd.state() == QProcess::Running)
            QThread::msleep(50);
        if (!QFileInfo::exists(m_socket)) {
            error = QStringLiteral("cupsd did not listen: ") + QString::fromUtf8(m_cupsd.readAll()) + log();
            return false;
        }
        qputenv("CUPS_SERVER", m_socket.toUtf8());
        const QString out = run(QStringLiteral("/usr/sbin/lpadmin"),
                                {QStringLiteral("-p"), queue, QStringLiteral("-E"), QStringLiteral("-v"),
                                 QStringLiteral("cups-pdf:/") + queue, QStringLiteral("-P"),
                                 QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd")});
        run(QStringLiteral("/usr/sbin/lpadmin"), {QStringLiteral("-d"), queue});
        const QString state = run(QStringLiteral("/usr/bin/lpstat"), {QStringLiteral("-p"), queue});
        if (!state.contains(queue)) {
            error = QStringLiteral("the queue was not created: ") + out + state + log();
            return false;
        }
        return true;
    }

    // One more queue on the cups-pdf backend, with the given PPD file (a
    // printer of the test's own paper list); false with `error` set.
    bool addQueue(const QString& name, const QString& ppd)
    {
        const QString out = run(QStringLiteral("/usr/sbin/lpadmin"),
                                {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                                 QStringLiteral("cups-pdf:/") + name, QStringLiteral("-P"), ppd});
        const QString state = run(QStringLiteral("/usr/bin/lpstat"), {QStringLiteral("-p"), name});
        if (!state.contains(name)) {
            error = QStringLiteral("the queue was not created: ") + out + state + log();
            return false;
        }
        return true;
    }

    // The PDF files cups-pdf has written so far.
    QStringList outputs() const
    {
        QStringList r;
        for (const QFileInfo& f : QDir(m_root + QStringLiteral("/out")).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files))
            r << f.absoluteFilePath();
        return r;
    }

    // Waits until the number of output files reaches n and the newest one stops growing.
    QString waitForOutput(int n, int timeoutMs = 90000) const
    {
        QElapsedTimer t;
        t.start();
        qint64 lastSize = -1;
        while (t.elapsed() < timeoutMs) {
            const QStringList files = outputs();
            if (files.size() >= n) {
                const qint64 size = QFileInfo(files.last()).size();
                if (size > 0 && size == lastSize && run(QStringLiteral("/usr/bin/lpstat"), {QStringLiteral("-o")}).trimmed().isEmpty())
                    return files.last();
                lastSize = size;
            }
            QThread::msleep(300);
        }
        return QString();
    }

    QString log() const
    {
        QFile f(m_root + QStringLiteral("/log/error_log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    ~CupsServer()
    {
        if (m_cupsd.state() == QProcess::Running) {
            m_cupsd.terminate();
            if (!m_cupsd.waitForFinished(10000))
                m_cupsd.kill();
            m_cupsd.waitForFinished(5000);
        }
        if (!m_pdfConf.isEmpty())
            QFile::remove(m_pdfConf);
    }

private:
    void write(const QString& rel, const QString& text)
    {
        QFile f(m_root + u'/' + rel);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(text.toUtf8());
    }
    QString run(const QString& program, const QStringList& args) const
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CUPS_SERVER"), m_socket);
        p.setProcessEnvironment(env);
        p.start(program, args);
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAll());
    }

    QTemporaryDir m_dir;
    QString m_root, m_socket, m_pdfConf;
    QProcess m_cupsd;
};
