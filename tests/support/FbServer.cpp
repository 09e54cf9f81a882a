#include "FbServer.h"

#include "TempFolders.h"
#include "WaitUntil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>
#include <QUuid>
#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

const char* const ServerBinary = "/usr/sbin/firebird";
const char* const IsqlBinary = "/usr/bin/isql-fb";
const char* const SystemConfigDir = "/etc/firebird/3.0";
const char* const UnshareBinary = "/usr/bin/unshare";
const char* const MessageFile = "/usr/lib/x86_64-linux-gnu/firebird/3.0/firebird.msg";

[[noreturn]] void fail(const QString& what)
{
    throw std::runtime_error(("FbServer: " + what).toStdString());
}

int freeLoopbackPort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        fail(QStringLiteral("socket() failed"));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof(addr);
    if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0
        || ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(s);
        fail(QStringLiteral("no free loopback port"));
    }
    const int port = ntohs(addr.sin_port);
    ::close(s);
    return port;
}

// True when process `pid` holds a socket listening on the loopback `port`:
// the listening sockets of /proc/net/tcp matched against the process's
// descriptors. Another test's server on the same port does not count.
bool listensOn(qint64 pid, int port)
{
    // A server bound to every address listens on an IPv6 socket that takes
    // IPv4 connections as well (listed in tcp6).
    QSet<QString> inodes;
    const QString portHex = QStringLiteral(":%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile tcp(QString::fromLatin1(table));
        if (!tcp.open(QIODevice::ReadOnly))
            continue;
        tcp.readLine();  // header
        while (!tcp.atEnd()) {
            const QStringList f = QString::fromLatin1(tcp.readLine()).split(u' ', Qt::SkipEmptyParts);
            if (f.size() > 9 && f[1].endsWith(portHex) && f[3] == QLatin1String("0A"))
                inodes.insert(f[9]);
        }
    }
    if (inodes.isEmpty())
        return false;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        const QString link = QFileInfo(fds.filePath(fd)).symLinkTarget();
        for (const QString& t : {target, link})
            if (t.contains(QLatin1String("socket:[")))
                for (const QString& inode : inodes)
                    if (t.endsWith(u'[' + inode + u']'))
                        return true;
    }
    return false;
}

bool portAnswers(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    ::close(s);
    return ok;
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
        fail(QStringLiteral("cannot write %1").arg(path));
}

} // namespace

// The server's own folder (its root, configuration, security database, lock and
// temp folders, and the data folder) is kept short: a validation runs inside the
// server with a parameter block of at most 255 bytes that grows by two bytes
// for every byte of the root's path (about 85 bytes besides), so with a root
// beyond 85 bytes it fails with "attempt to store N bytes in a clumplet with
// maximum size 255 bytes". The engine takes spaces and other letters in these
// paths; only the length is limited.
FbServer::FbServer() : m_dir(nvtest::ShortTempBase(48, false) + QStringLiteral("/nvfb-XXXXXX"))
{
    setUp();
}

FbServer::FbServer(FarSide) : m_dir(nvtest::ShortTempBase(48, false) + QStringLiteral("/nvfb-XXXXXX")), m_farSide(true)
{
    setUp();
}

FbServer::FbServer(AllAddresses)
    : m_dir(nvtest::ShortTempBase(48, false) + QStringLiteral("/nvfb-XXXXXX")), m_allAddresses(true)
{
    setUp();
}

FbServer::FbServer(LongSecurityPath path)
    : m_dir(nvtest::ShortTempBase(48, false) + QStringLiteral("/nvfb-XXXXXX")), m_securityBytes(path.bytes)
{
    setUp();
}

QString FbServer::securityDatabase() const
{
    const QString own = m_dir.filePath(QStringLiteral("security3.fdb"));
    const qsizetype deeper = m_securityBytes - own.toUtf8().size() - 1;
    if (m_securityBytes == 0 || deeper <= 0)
        return own;
    return m_dir.filePath(QStringLiteral("s").repeated(deeper) + QStringLiteral("/security3.fdb"));
}

void FbServer::setUp()
{
    if (!m_dir.isValid())
        fail(QStringLiteral("no temporary folder"));
    for (const char* f : {ServerBinary, IsqlBinary, MessageFile})
        if (!QFile::exists(QString::fromLatin1(f)))
            fail(QStringLiteral("%1 is missing (install firebird3.0-server and firebird3.0-utils)").arg(QLatin1String(f)));
    if (m_farSide && !QFile::exists(QString::fromLatin1(UnshareBinary)))
        fail(QStringLiteral("%1 is missing (install util-linux)").arg(QLatin1String(UnshareBinary)));
    // Letters of both cases, so a test can tell a password from its case-changed
    // copy (eight hex digits alone are sometimes all digits).
    m_password = QStringLiteral("Fb") + QUuid::createUuid().toString(QUuid::Id128).left(6);
    m_port = freeLoopbackPort();
    writeConfig();
    createSecurityDatabase();
    // Test processes start servers side by side: a port found free can be
    // taken by another one before ours binds it. Then our server gives up and
    // exits, and it is started again on another port.
    for (int attempt = 1;; ++attempt) {
        if (start(attempt == 3))
            return;
        m_port = freeLoopbackPort();
        writeFile(m_dir.filePath(QStringLiteral("firebird.conf")), firebirdConf());
    }
}

FbServer::~FbServer()
{
    stop();
}

QString FbServer::dataDir() const
{
    return m_dir.filePath(QStringLiteral("data"));
}

QString FbServer::farSideDir() const
{
    return m_dir.filePath(QStringLiteral("farside"));
}

QString FbServer::remoteName(const QString& file) const
{
    return QStringLiteral("127.0.0.1/%1:%2/%3").arg(m_port).arg(dataDir(), file);
}

QStringList FbServer::params() const
{
    return {QStringLiteral("user_name=") + user(), QStringLiteral("password=") + m_password,
            QStringLiteral("lc_ctype=UTF8")};
}

QByteArray FbServer::firebirdConf() const
{
    const QString conf = QStringLiteral(
                             "RemoteServicePort = %1\n"
                             "RemoteBindAddress = %4\n"
                             "SecurityDatabase = %2\n"
                             "ServerMode = Super\n"
                             "AuthServer = Srp\n"
                             "UserManager = Srp\n"
                             "WireCrypt = Enabled\n"
                             "RemoteAuxPort = 0\n"
                             "TempDirectories = %3\n")
                             .arg(m_port)
                             .arg(securityDatabase(), m_dir.filePath(QStringLiteral("tmp")),
                                  m_allAddresses ? QString() : QStringLiteral("127.0.0.1"));
    return conf.toUtf8();
}

void FbServer::writeConfig()
{
    const QDir root(m_dir.path());
    for (const char* sub : {"data", "lock", "tmp", "farside"})
        if (!root.mkpath(QLatin1String(sub)))
            fail(QStringLiteral("cannot create %1").arg(QLatin1String(sub)));
    writeFile(m_dir.filePath(QStringLiteral("firebird.conf")), firebirdConf());
    writeFile(m_dir.filePath(QStringLiteral("databases.conf")), QByteArray());
    // The build's Firebird root carries a plugins.conf that also points the UDR
    // engine at the project's own module; fall back to the system's.
    QString pluginsConf = QStringLiteral(NV_BINARY_DIR "/fbroot/plugins.conf");
    if (!QFile::exists(pluginsConf))
        pluginsConf = QStringLiteral("%1/plugins.conf").arg(QLatin1String(SystemConfigDir));
    QFile plugins(pluginsConf);
    if (!plugins.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1").arg(plugins.fileName()));
    writeFile(m_dir.filePath(QStringLiteral("plugins.conf")), plugins.readAll());
    if (!QFile::link(QString::fromLatin1(MessageFile), m_dir.filePath(QStringLiteral("firebird.msg"))))
        fail(QStringLiteral("cannot link the message file"));
}

QProcessEnvironment FbServer::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD"), m_dir.path());
    env.insert(QStringLiteral("FIREBIRD_LOCK"), m_dir.filePath(QStringLiteral("lock")));
    env.insert(QStringLiteral("FIREBIRD_TMP"), m_dir.filePath(QStringLiteral("tmp")));
    // The server-side file routines act only below the server's data folder.
    env.insert(QStringLiteral("NV_UDR_DATA_ROOT"), m_farSide ? farSideDir() : dataDir());
    env.remove(QStringLiteral("ISC_USER"));
    env.remove(QStringLiteral("ISC_PASSWORD"));
    return env;
}

// The security database costs isql and a new database, over a second: it is
// made once for the build tree with its SYSDBA password in its name
// ("security3-<password>.fdb", appearing only when complete) and copied for
// every server, which then takes that password. A server made while another
// process makes the first one keeps its own.
void FbServer::createSecurityDatabase()
{
    const QString target = securityDatabase();
    QDir().mkpath(QFileInfo(target).path());
    const QDir cache(QStringLiteral(NV_BINARY_DIR "/fbtemplates"));
    const QStringList stored = cache.entryList({QStringLiteral("security3-Fb*.fdb")}, QDir::Files, QDir::Name);
    if (!stored.isEmpty() && QFile::copy(cache.filePath(stored.first()), target)) {
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
        m_password = stored.first().mid(10, stored.first().size() - 14);
        return;
    }
    makeSecurityDatabase();
    cache.mkpath(QStringLiteral("."));
    const QString name = cache.filePath(QStringLiteral("security3-%1.fdb").arg(m_password));
    const QString building = name + QStringLiteral(".building-%1").arg(QCoreApplication::applicationPid());
    if (QFile::copy(target, building) && !QFile::rename(building, name))
        QFile::remove(building);
}

void FbServer::makeSecurityDatabase()
{
    // isql runs the embedded engine with our configuration, so the new user
    // goes into our security database and never into the system's.
    QProcess isql;
    isql.setProcessEnvironment(environment());
    isql.setProgram(QString::fromLatin1(IsqlBinary));
    isql.setArguments({QStringLiteral("-q"), QStringLiteral("-b")});
    isql.start();
    if (!isql.waitForStarted(10000))
        fail(QStringLiteral("cannot start isql-fb"));
    const QString script = QStringLiteral(
                               "CREATE DATABASE '%1' USER 'SYSDBA';\n"
                               "CREATE USER SYSDBA PASSWORD '%2' USING PLUGIN Srp;\n"
                               "COMMIT;\n"
                               "EXIT;\n")
                               .arg(securityDatabase(), m_password);
    isql.write(script.toUtf8());
    isql.closeWriteChannel();
    if (!isql.waitForFinished(60000) || isql.exitStatus() != QProcess::NormalExit || isql.exitCode() != 0)
        fail(QStringLiteral("creating the security database failed: %1 %2")
                 .arg(QString::fromLocal8Bit(isql.readAllStandardError()),
                      QString::fromLocal8Bit(isql.readAllStandardOutput())));
}

bool FbServer::start(bool lastAttempt)
{
    m_process = std::make_unique<QProcess>();
    m_process->setProcessEnvironment(environment());
    if (m_farSide) {
        // A mount namespace of the server's own (and, for a user other than
        // root, a user namespace that lets it mount): the data folder is bound
        // onto the far-side folder there only.
        QStringList args;
        if (::geteuid() != 0)
            args << QStringLiteral("--map-root-user");
        args << QStringLiteral("--mount") << QStringLiteral("--propagation") << QStringLiteral("private") << QStringLiteral("--")
             << QStringLiteral("/bin/sh") << QStringLiteral("-c") << QStringLiteral("mount --bind \"$1\" \"$2\" && exec \"$3\"")
             << QStringLiteral("sh") << dataDir() << farSideDir() << QString::fromLatin1(ServerBinary);
        m_process->setProgram(QString::fromLatin1(UnshareBinary));
        m_process->setArguments(args);
    } else {
        m_process->setProgram(QString::fromLatin1(ServerBinary));
    }
    m_process->setWorkingDirectory(m_dir.path());
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setChildProcessModifier([] {
        // The server goes when the test process goes, whatever ends it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    m_process->start();
    if (!m_process->waitForStarted(10000))
        fail(QStringLiteral("cannot start %1").arg(QLatin1String(ServerBinary)));
    // Until the server listens (the bound only guards against a hang: a
    // loaded machine may take long to start it), or gives up on the port.
    const QDeadlineTimer guard(nvtest::kHangGuardMs);
    int answeredByOthers = 0;
    while (m_process->state() == QProcess::Running && !guard.hasExpired()) {
        if (portAnswers(m_port)) {
            if (listensOn(m_process->processId(), m_port))
                return true;
            if (++answeredByOthers > 20)
                break;  // somebody else answers on this port and ours never binds it
        }
        QThread::msleep(50);
    }
    const bool exited = true;  // given up on this port: try another one
    const QString out = QString::fromLocal8Bit(m_process->readAll());
    stop();
    if (exited && !lastAttempt)
        return false;
    fail(QStringLiteral("the server did not answer on port %1: %2").arg(m_port).arg(out));
}

qint64 FbServer::pid() const
{
    return m_process ? m_process->processId() : 0;
}

bool FbServer::running() const
{
    return m_process && m_process->state() == QProcess::Running;
}

void FbServer::kill()
{
    if (!m_process)
        return;
    m_process->kill();
    m_process->waitForFinished(10000);
}

void FbServer::stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    m_process.reset();
}

} // namespace testsupport
