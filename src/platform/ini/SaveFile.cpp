#include "platform/ini/SaveFile.h"

#include "platform/core/FileAccess.h"

#include <QSaveFile>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool SaveFileWhole(const QString& fileName, const QByteArray& bytes, QString* error, SaveAccess access,
                   const QString& belongsTo)
{
    QSaveFile f(fileName);
    auto fail = [&](const QString& step) {
        if (error)
            *error = QStringLiteral("%1 %2: %3").arg(fileName, step, f.errorString());
        f.cancelWriting();
        return false;
    };
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(QStringLiteral("cannot be opened"));
    // A file holding a password is the owner's alone before a byte is
    // written. Any other file replaced keeps the rights and group it had,
    // whoever writes it (users sharing a folder go on reading it); a new
    // one takes the sharing of the data set it belongs to, else it is
    // nobody's beyond its owner's and group's, whatever the umask. A file
    // system that keeps no rights takes the file as it shows it (logged).
    const int fd = static_cast<int>(f.handle());
    if (access == SaveAccess::OwnerOnly) {
        struct stat st {};
        const FileAccess own{true, 0600, ::fstat(fd, &st) == 0 ? st.st_gid : ::getegid()};
        if (!GiveAccess(fd, own))
            return fail(QStringLiteral("cannot be made private"));
    } else {
        const FileAccess old = AccessOf(fileName);
        if (!(old.known ? GiveAccess(fd, old) : GiveNewAccess(fd, belongsTo)))
            return fail(old.known ? QStringLiteral("cannot be given the rights of the file it replaces")
                                  : QStringLiteral("cannot be given its rights"));
    }
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = f.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            return fail(QStringLiteral("cannot be written"));
        done += n;
    }
    if (!f.flush())
        return fail(QStringLiteral("cannot be written"));
    if (!f.commit()) {
        if (error)
            *error = QStringLiteral("%1 cannot be saved: %2").arg(fileName, f.errorString());
        return false;
    }
    return true;
}

} // namespace platform
