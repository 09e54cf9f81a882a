#include "NamedLock.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

QString NamedLock::lockFolder()
{
    QString dir = qEnvironmentVariable("RENDO_LOCK_DIR");
    if (dir.isEmpty()) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (!runtime.isEmpty() && QDir(runtime).exists())
            dir = runtime + QStringLiteral("/rendo-locks");
        else
            dir = QDir::tempPath() + QStringLiteral("/rendo-locks-") + QString::number(::getuid());
    }
    if (!QDir(dir).exists()) {
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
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
    return lockFolder() + u'/' + safe + QStringLiteral(".lock");
}

bool NamedLock::tryLock()
{
    if (m_fd >= 0)
        return true;
    const QByteArray path = QFile::encodeName(filePath());
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void NamedLock::unlock()
{
    if (m_fd < 0)
        return;
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}

} // namespace platform
