#pragma once
// A folder (or a file) that shows another one's files and refuses every
// write, as a read-only medium does (root included): a bind mount made
// read-only, undone when the object goes. Needs root.

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include <sys/mount.h>

namespace nvtest {

class ReadOnlyMount {
public:
    ReadOnlyMount(const QString& source, const QString& target) : m_target(QFile::encodeName(target))
    {
        if (!QFileInfo(target).isFile())
            QDir().mkpath(target);
        const QByteArray src = QFile::encodeName(source);
        if (::mount(src.constData(), m_target.constData(), nullptr, MS_BIND, nullptr) != 0)
            throw std::runtime_error(std::string("bind mount (root is needed): ") + std::strerror(errno));
        m_mounted = true;
        if (::mount(nullptr, m_target.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            throw std::runtime_error(std::string("read-only remount: ") + std::strerror(errno));
    }
    ~ReadOnlyMount()
    {
        if (m_mounted)
            ::umount2(m_target.constData(), MNT_DETACH);
    }
    ReadOnlyMount(const ReadOnlyMount&) = delete;
    ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;

private:
    QByteArray m_target;
    bool m_mounted = false;
};

} // namespace nvtest
