/*
 * Keeps programs of one user apart through flock() on files in a folder private to that user. An
 * attempt on a lock not yet held first has the folder made and checked, then opens the lock file,
 * checks that it is a plain file and locks it without waiting. The open descriptor is the lock, so
 * m_fd >= 0 means held. The same folder check also serves a subfolder for the database engine,
 * whose path is handed on through the environment.
 */
#include "platform/os/NamedLock.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The folder exists (or is made) as a real folder of this user that nobody
// else may use. An own folder with wider rights is narrowed to 0700; anything
// else is refused.
bool ensurePrivateFolder(const QString& dir, QString* error)
{
    const QByteArray path = QFile::encodeName(dir);
    // An existing entry is accepted here and judged by the checks below, so two programs starting
    // together may both get past this step.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        *error = QStringLiteral("%1 cannot be created: %2").arg(dir, systemError());
        return false;
    }
    struct stat st {};
    // lstat looks at the entry itself, so a symbolic link fails the folder test below even when it
    // points to a folder.
    if (::lstat(path.constData(), &st) != 0) {
        *error = QStringLiteral("%1 cannot be examined: %2").arg(dir, systemError());
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *error = QStringLiteral("%1 is not a folder (a link or a file)").arg(dir);
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        *error = QStringLiteral("%1 belongs to user %2, not to this user").arg(dir).arg(st.st_uid);
        return false;
    }
    if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0) {
        *error = QStringLiteral("%1 is open to other users and cannot be closed: %2").arg(dir, systemError());
        return false;
    }
    return true;
}

} // namespace

QString NamedLock::lockFolder(QString* error)
{
    QString dir = qEnvironmentVariable("RENDO_LOCK_DIR");
    if (dir.isEmpty()) {
        // One folder per user at a fixed place: the session's runtime or
        // temporary folder may differ between two starts of one user (another
        // terminal, another TMPDIR), and both starts must meet at one lock.
        dir = QStringLiteral("/tmp/rendo-locks-") + QString::number(::geteuid());
    }
    QString problem;
    if (!ensurePrivateFolder(dir, &problem)) {
        if (error)
            *error = problem;
        return QString();
    }
    return dir;
}

NamedLock::NamedLock(const QString& name) : m_name(name) {}

NamedLock::~NamedLock()
{
    unlock();
}

QString NamedLock::filePath() const
{
    // A name is a plain file name; path separators would escape the folder.
    QString safe = m_name;
    safe.replace(u'/', u'_').replace(u'\\', u'_');
    const QString folder = lockFolder();
    return folder.isEmpty() ? QString() : folder + u'/' + safe + QStringLiteral(".lock");
}

NamedLock::State NamedLock::tryAcquire()
{
    if (m_fd >= 0)
        return State::Held;
    m_error.clear();
    QString problem;
    if (lockFolder(&problem).isEmpty()) {
        m_error = QStringLiteral("lock folder refused: ") + problem;
        return State::Failed;
    }
    const QString file = filePath();
    const QByteArray path = QFile::encodeName(file);
    // Each open makes an open file description of its own, to which flock ties the lock; that is
    // why two objects in one process exclude each other. O_CLOEXEC keeps a started program from
    // holding the lock on after this one ends.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_error = QStringLiteral("%1 cannot be opened: %2").arg(file, systemError());
        return State::Failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        m_error = QStringLiteral("%1 is not a plain file").arg(file);
        ::close(fd);
        return State::Failed;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Read before close(), which may change errno. Another holder is a normal outcome and
        // leaves m_error empty.
        const bool busy = errno == EWOULDBLOCK;
        if (!busy)
            m_error = QStringLiteral("%1 cannot be locked: %2").arg(file, systemError());
        ::close(fd);
        return busy ? State::Busy : State::Failed;
    }
    m_fd = fd;
    return State::Held;
}

bool NamedLock::tryLock()
{
    return tryAcquire() == State::Held;
}

void NamedLock::unlock()
{
    // LOCK_UN frees the lock even if a forked child still shares the description. The file itself
    // stays: were it removed, one program could lock the old file and another a new one of the
    // same name.
    if (m_fd < 0)
        return;
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}

QString UseOwnEngineLockFolder(QString* error)
{
    // A second call ends here too once the first has set the variable.
    const QString named = qEnvironmentVariable("FIREBIRD_LOCK");
    if (!named.isEmpty())
        return named;
    QString problem;
    QString folder = NamedLock::lockFolder(&problem);
    if (!folder.isEmpty()) {
        folder += QStringLiteral("/firebird");
        if (!ensurePrivateFolder(folder, &problem))
            folder.clear();
    }
    if (folder.isEmpty()) {
        if (error)
            *error = problem;
        return QString();
    }
    ::setenv("FIREBIRD_LOCK", QFile::encodeName(folder).constData(), 1);
    return folder;
}

} // namespace platform
