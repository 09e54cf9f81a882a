/*
 * Makes a temporary folder whose name carries this process's id, after clearing away this user's
 * folders whose id no longer belongs to a process. The clean-up reads the id back from the name,
 * so both functions must agree on the pattern.
 */
#include "platform/os/RunFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace platform {

namespace {

void removeDeadRunsFolders(const QString& base, const QString& prefix)
{
    const QFileInfoList entries =
        QDir(base).entryInfoList({prefix + QStringLiteral("-*-*")}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    const QString start = prefix + QLatin1Char('-');
    for (const QFileInfo& entry : entries) {
        bool ok = false;
        // With the prefix "tool", the name "tool-4711-Ab3dEf" gives 4711.
        const qint64 pid = entry.fileName().mid(start.size()).section(QLatin1Char('-'), 0, 0).toLongLong(&ok);
        if (!ok || pid <= 0 || entry.ownerId() != ::geteuid() || pid == QCoreApplication::applicationPid())
            continue;
        // Signal 0 sends nothing and just tests the id. ESRCH alone proves the process gone;
        // another error, such as EPERM, means it may live, and its folder stays.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;
        QDir(entry.absoluteFilePath()).removeRecursively();
    }
}

} // namespace

std::unique_ptr<QTemporaryDir> makeRunFolder(const QString& base, const QString& prefix, QString* error)
{
    QDir().mkpath(base);
    removeDeadRunsFolders(base, prefix);
    auto dir = std::make_unique<QTemporaryDir>(
        QDir(base).filePath(QStringLiteral("%1-%2-XXXXXX").arg(prefix).arg(QCoreApplication::applicationPid())));
    if (!dir->isValid()) {
        if (error)
            *error = dir->errorString();
        return nullptr;
    }
    return dir;
}

} // namespace platform
