#pragma once
// Named locks in place of the system-wide named mutexes of the start-up rules
// ("PELMORA000", "PELMORA2_TOOLS", "SORVEL_RENDO").
//
// A lock is an flock()ed file "<name>.lock" in the lock folder:
//   $RENDO_LOCK_DIR when set (tests), else /tmp/rendo-locks-<uid>, whatever
//   the session's runtime and temporary folders are.
// The folder must be a real folder (not a symbolic link) owned by the user
// with no rights for anyone else: one the user owns gets mode 0700, one of
// another user is refused, so another local user can neither read nor hold
// the locks. Lock files are opened without following symbolic links.
// The lock is held while the NamedLock object lives and is released when it is
// destroyed, and by the kernel when the process dies in any way, so a crashed
// program never leaves a stale lock behind. Two NamedLock objects of the same
// name exclude each other even inside one process.

#include <QString>

namespace platform {

class NamedLock {
public:
    enum class State { Held, Busy, Failed };

    explicit NamedLock(const QString& name);
    ~NamedLock();
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

    // Takes the lock without waiting: Held when this object holds it now,
    // Busy when another holder has it, Failed when the lock file could not be
    // opened or the lock folder is refused (errorString() says why).
    State tryAcquire();
    // tryAcquire() == Held.
    bool tryLock();
    void unlock();
    bool isLocked() const { return m_fd >= 0; }
    const QString& name() const { return m_name; }
    // The lock file of this name.
    QString filePath() const;
    // Why the last tryAcquire() failed (for the log).
    const QString& errorString() const { return m_error; }

    // The folder of the lock files (created on demand, mode 0700). Empty when
    // the folder is refused; *error then says why.
    static QString lockFolder(QString* error = nullptr);

private:
    QString m_name;
    int m_fd = -1;
    QString m_error;
};

// The embedded database engine keeps its lock files in the folder FIREBIRD_LOCK
// names, else in /tmp/firebird, which the server package of the distribution
// gives to the server's group alone (0770): there the engine of a user outside
// that group cannot start. Unless the environment already names a folder,
// FIREBIRD_LOCK is set to "firebird" in the lock folder above: private to the
// user, and the same for every program of that user, so that the programs of
// one user opening one data set meet at the same engine locks. The programs
// they start inherit it. Called first thing in the main of every program that
// may open a database, before the engine starts. Returns the folder in use;
// empty when no folder of this user can be made (`error` says why; the engine
// then keeps its own default).
QString UseOwnEngineLockFolder(QString* error = nullptr);

} // namespace platform
