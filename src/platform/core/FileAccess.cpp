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

bool KeepAccessOf(const QString& replaced, const QString& replacement)
{
    return GiveAccess(replacement, AccessOf(replaced));
}

bool PlaceOver(const QString& from, const QString& to)
{
    KeepAccessOf(to, from);
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace platform
