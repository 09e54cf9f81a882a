#pragma once
// A small FAT file system of the test's own, mounted through the user-space
// driver (fusefat) on a new temporary folder, as a FAT stick or card is used:
// it keeps no rights, and every change of mode is refused. The mount is taken
// away when the object goes. Needs mkfs.fat, fusefat and /dev/fuse (root);
// when the mount cannot be made the constructor throws, so a test that needs
// it fails instead of skipping.

#include "WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <stdexcept>
#include <string>

#include <sys/mount.h>
#include <sys/vfs.h>

namespace nvtest {

class FatFileSystem {
public:
    FatFileSystem() : m_dir(QDir::tempPath() + QStringLiteral("/nvtest-fat-XXXXXX"))
    {
        if (!m_dir.isValid())
            throw std::runtime_error("no temporary folder for the FAT file system");
        const QString image = m_dir.filePath(QStringLiteral("fat.img"));
        m_mount = m_dir.filePath(QStringLiteral("mnt"));
        QDir().mkpath(m_mount);
        if (run(QStringLiteral("mkfs.fat"), {QStringLiteral("-C"), image, QStringLiteral("2048")}) != 0)
            throw std::runtime_error("a FAT image cannot be made (is dosfstools installed?)");
        const qint64 before = fsType();
        if (run(QStringLiteral("fusefat"), {QStringLiteral("-o"), QStringLiteral("rw+"), image, m_mount}) != 0)
            throw std::runtime_error("the FAT image cannot be mounted (is fusefat installed, /dev/fuse there?)");
        m_mounted = true;
        if (!waitUntil([&] { return fsType() != before; }))
            throw std::runtime_error("the FAT image did not show as mounted");
    }
    ~FatFileSystem()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_mount).constData(), MNT_DETACH);
    }
    FatFileSystem(const FatFileSystem&) = delete;
    FatFileSystem& operator=(const FatFileSystem&) = delete;

    QString path() const { return m_mount; }
    QString filePath(const QString& name) const { return m_mount + QLatin1Char('/') + name; }

private:
    static int run(const QString& program, const QStringList& args)
    {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        p.start(program, args);
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
            return -1;
        return p.exitCode();
    }
    qint64 fsType() const
    {
        struct statfs st {};
        return ::statfs(QFile::encodeName(m_mount).constData(), &st) == 0 ? static_cast<qint64>(st.f_type) : -1;
    }

    QTemporaryDir m_dir;
    QString m_mount;
    bool m_mounted = false;
};

} // namespace nvtest
