#pragma once
// A Firebird server of the test run's own: /usr/sbin/firebird started on a
// free loopback port with its own short configuration folder (firebird.conf,
// security database with a known SYSDBA password, lock and temp folders).
// The server is stopped when the object goes away, and it dies with the test
// process even if that process crashes. Starting throws when anything is
// missing, so a test that needs a server fails instead of skipping.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace testsupport {

class FbServer {
public:
    FbServer();
    // A server on "another machine": it runs in a mount namespace of its own,
    // in which its data folder also appears at farSideDir(). On this machine
    // farSideDir() stays an empty folder, as a client on another computer
    // cannot see the server's folders; the server's file routines act below
    // farSideDir() only. Tests make their files through dataDir() and give
    // the program the far-side names.
    struct FarSide {};
    explicit FbServer(FarSide);
    // A server that listens on every address of its network namespace, not
    // on the loopback address alone: for a test that starts it in a network
    // namespace of its own and reaches it from another one over a link.
    struct AllAddresses {};
    explicit FbServer(AllAddresses);
    // A server whose security database lies in a folder below its own, its
    // path `bytes` bytes long: for a test of what a server configured so
    // cannot do.
    struct LongSecurityPath {
        qsizetype bytes;
    };
    explicit FbServer(LongSecurityPath);
    ~FbServer();
    FbServer(const FbServer&) = delete;
    FbServer& operator=(const FbServer&) = delete;

    int port() const { return m_port; }
    static QString user() { return QStringLiteral("SYSDBA"); }
    QString password() const { return m_password; }
    // The folder the server's databases live in, on this machine (below
    // TMPDIR, or below /tmp when TMPDIR is too long for the server: see FbServer()).
    QString dataDir() const;
    // The data folder as the far-side server names it (see FarSide).
    QString farSideDir() const;
    // "127.0.0.1/<port>:<dataDir>/<file>"
    QString remoteName(const QString& file) const;
    // The server's security database.
    QString securityDatabase() const;
    // Connection parameter lines for TIBDatabase.Params.
    QStringList params() const;

    qint64 pid() const;
    bool running() const;
    // Kills the server at once (SIGKILL), as a crash or a lost host would.
    void kill();
    // Stops it politely, then by force.
    void stop();

private:
    void setUp();
    void writeConfig();
    void createSecurityDatabase();
    void makeSecurityDatabase();
    bool start(bool lastAttempt);  // false: the server exited before answering
    QByteArray firebirdConf() const;
    QProcessEnvironment environment() const;

    QTemporaryDir m_dir;
    bool m_farSide = false;
    bool m_allAddresses = false;
    qsizetype m_securityBytes = 0;  // 0: the security database lies in the server's folder
    int m_port = 0;
    QString m_password;
    std::unique_ptr<QProcess> m_process;
};

} // namespace testsupport
