#include "platform/core/FileAccess.h"

#include <QFile>

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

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
    if (::stat(name.constData(), &st) == 0 && st.st_gid != access.group)
        (void)::chown(name.constData(), static_cast<uid_t>(-1), access.group);
    return ::chmod(name.constData(), access.mode) == 0;
}

bool GiveAccess(int fd, const FileAccess& access)
{
    if (!access.known)
        return true;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_gid != access.group)
        (void)::fchown(fd, static_cast<uid_t>(-1), access.group);
    return ::fchmod(fd, access.mode) == 0;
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

bool PlaceOver(const QString& from, const QString& to, const QString& belongsTo)
{
    KeepAccessOf(to, from, belongsTo);
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace platform
