#include "platform/core/FileAccess.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

Q_LOGGING_CATEGORY(lcFileAccess, "nv.files.access")

// After a change of mode of the file `st` describes failed with `err`: true
// when its file system keeps no rights (FAT through a user-space driver says
// the call is not there, the kernel's FAT that it is not allowed, for a file
// of the user's own), which is logged; false for any other failure.
bool modesNotKept(int err, const struct stat& st, mode_t wanted, const QString& what)
{
    const bool refused = err == ENOSYS || err == ENOTSUP || err == EOPNOTSUPP
                         || (err == EPERM && st.st_uid == ::geteuid());
    if (refused)
        qCInfo(lcFileAccess).noquote() << what << "keeps the rights its file system gives"
                                       << QString::number(st.st_mode & 0777, 8) << "instead of"
                                       << QString::number(wanted, 8) << ":" << std::strerror(err);
    return refused;
}

} // namespace

FileAccess AccessOf(const QString& path)
{
    struct stat st {};
    FileAccess a;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return a;
    a.known = true;
    a.mode = st.st_mode & 0777;
    a.group = st.st_gid;
    return a;
}

bool GiveAccess(const QString& file, const FileAccess& access)
{
    if (!access.known)
        return true;
    const QByteArray name = QFile::encodeName(file);
    // The group first: a change of group may clear bits the mode then sets.
    // A user outside the old group cannot give it; the rights still reach
    // whom the old file's rights for others reached.
    struct stat st {};
    if (::stat(name.constData(), &st) != 0)
        return false;
    if (st.st_gid != access.group)
        (void)::chown(name.constData(), static_cast<uid_t>(-1), access.group);
    if ((st.st_mode & 0777) == access.mode)
        return true;
    return ::chmod(name.constData(), access.mode) == 0 || modesNotKept(errno, st, access.mode, file);
}

bool GiveAccess(int fd, const FileAccess& access)
{
    if (!access.known)
        return true;
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    if (st.st_gid != access.group)
        (void)::fchown(fd, static_cast<uid_t>(-1), access.group);
    if ((st.st_mode & 0777) == access.mode)
        return true;
    return ::fchmod(fd, access.mode) == 0
           || modesNotKept(errno, st, access.mode, QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd)));
}

namespace {

// The rights a new file whose own state is `st` takes (see GiveNewAccess).
FileAccess newAccess(const struct stat& st, const QString& belongsTo)
{
    FileAccess like = belongsTo.isEmpty() ? FileAccess{} : AccessOf(belongsTo);
    if (like.known) {
        like.mode &= 0666;
        return like;
    }
    FileAccess own;
    own.known = true;
    own.mode = st.st_mode & 0770;
    own.group = st.st_gid;
    return own;
}

} // namespace

bool GiveNewAccess(const QString& file, const QString& belongsTo)
{
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return false;
    return GiveAccess(file, newAccess(st, belongsTo));
}

bool GiveNewAccess(int fd, const QString& belongsTo)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    return GiveAccess(fd, newAccess(st, belongsTo));
}

bool KeepAccessOf(const QString& replaced, const QString& replacement, const QString& belongsTo)
{
    const FileAccess old = AccessOf(replaced);
    return old.known ? GiveAccess(replacement, old) : GiveNewAccess(replacement, belongsTo);
}

bool OpenForWriting(QFile& file, QIODevice::OpenMode mode, const QString& belongsTo)
{
    mode |= QIODevice::WriteOnly;
    // Made here (none stood there): its rights before the first byte.
    if (file.open(mode | QIODevice::NewOnly)) {
        if (GiveNewAccess(static_cast<int>(file.handle()), belongsTo))
            return true;
        qCWarning(lcFileAccess).noquote() << file.fileName() << "cannot be given its rights:" << std::strerror(errno);
        file.close();
        file.remove();
        return false;
    }
    return file.open(mode);
}

bool OpenForWriting(QSaveFile& file, const QString& belongsTo)
{
    const bool stood = QFileInfo::exists(file.fileName());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (stood || GiveNewAccess(static_cast<int>(file.handle()), belongsTo))
        return true;
    qCWarning(lcFileAccess).noquote() << file.fileName() << "cannot be given its rights:" << std::strerror(errno);
    file.cancelWriting();
    return false;
}

QString OwnerOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QString();
    if (const passwd* pw = ::getpwuid(st.st_uid); pw && pw->pw_name && *pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(st.st_uid);
}

bool ReadRefused(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0)
        return errno == EACCES;
    return ::faccessat(AT_FDCWD, name.constData(), R_OK, AT_EACCESS) != 0 && errno == EACCES;
}

bool PlaceOver(const QString& from, const QString& to, const QString& belongsTo)
{
    KeepAccessOf(to, from, belongsTo);
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace platform
