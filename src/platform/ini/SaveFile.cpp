#include "platform/ini/SaveFile.h"

#include <QSaveFile>

namespace platform {

bool SaveFileWhole(const QString& fileName, const QByteArray& bytes, QString* error, SaveAccess access)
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
    // The temporary file has the rights of the file it replaces: the rights
    // of others are taken away before a byte is written.
    const QFileDevice::Permissions others =
        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    const QFileDevice::Permissions wanted = access == SaveAccess::OwnerOnly
        ? QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser
        : f.permissions() & ~others;
    if (f.permissions() != wanted && !f.setPermissions(wanted))
        return fail(QStringLiteral("cannot be made private"));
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
