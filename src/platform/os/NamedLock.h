#pragma once
// Named locks in place of the system-wide named mutexes of the start-up rules
// ("PELMORA000", "PELMORA2_TOOLS", "SORVEL_RENDO").
//
// A lock is an flock()ed file "<name>.lock" in the lock folder:
//   $RENDO_LOCK_DIR when set (tests), else $XDG_RUNTIME_DIR/rendo-locks, else
//   <temp folder>/rendo-locks-<uid>.
// The lock is held while the NamedLock object lives and is released when it is
// destroyed, and by the kernel when the process dies in any way, so a crashed
// program never leaves a stale lock behind. Two NamedLock objects of the same
// name exclude each other even inside one process.

#include <QString>

namespace platform {

class NamedLock {
public:
    explicit NamedLock(const QString& name);
    ~NamedLock();
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

    // Takes the lock without waiting; true when this object holds it now.
    bool tryLock();
    void unlock();
    bool isLocked() const { return m_fd >= 0; }
    const QString& name() const { return m_name; }
    // The lock file of this name.
    QString filePath() const;

    // The folder of the lock files (created on demand, mode 0700).
    static QString lockFolder();

private:
    QString m_name;
    int m_fd = -1;
};

} // namespace platform
