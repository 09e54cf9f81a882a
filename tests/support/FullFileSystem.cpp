/*
 * Mounts a size-limited tmpfs over a fresh temporary folder and uses up its room with one file,
 * which fill() writes and makeRoom() deletes. Both find that file by the same fixed name, so no
 * handle is kept between them.
 */
#include "FullFileSystem.h"

#include <QFile>
#include <QDir>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/statvfs.h>

namespace nvtest {

namespace {
const char* const kFiller = ".filler";
}

FullFileSystem::FullFileSystem(qint64 size) : m_dir(QDir::tempPath() + QStringLiteral("/nvtest-full-XXXXXX"))
{
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary folder for the full file system");
    const QByteArray target = QFile::encodeName(m_dir.path());
    const QByteArray options = "size=" + QByteArray::number(size) + ",mode=0700";
    if (::mount("tmpfs", target.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0)
        throw std::runtime_error(std::string("a small tmpfs cannot be mounted (root is needed): ") + std::strerror(errno));
    m_mounted = true;
}

void FullFileSystem::fill(qint64 leave)
{
    // Fill block by block until only the wanted room is left.
    QFile filler(filePath(QString::fromLatin1(kFiller)));
    // Unbuffered, so each block reaches the file system before freeBytes() is asked again; a
    // buffer would let the loop overshoot.
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw std::runtime_error("the filler file cannot be made");
    const QByteArray block(1024, 'x');
    // tmpfs takes whole pages: with 4 KiB pages and `leave` 5000, the free room drops from 8192 to
    // 4096, below `leave`.
    while (freeBytes() > leave) {
        if (filler.write(block) != block.size())
            break;
    }
    filler.close();
}

FullFileSystem::~FullFileSystem()
{
    // Runs before m_dir deletes its folder, which cannot be removed while it is a mount point.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}

qint64 FullFileSystem::freeBytes() const
{
    struct statvfs st {};
    if (::statvfs(QFile::encodeName(m_dir.path()).constData(), &st) != 0)
        return -1;
    return static_cast<qint64>(st.f_bavail) * static_cast<qint64>(st.f_frsize);
}

void FullFileSystem::makeRoom()
{
    QFile::remove(filePath(QString::fromLatin1(kFiller)));
}

} // namespace nvtest
