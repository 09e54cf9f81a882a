#pragma once
// A small file system of the test's own: a tmpfs (64 KiB unless told) mounted on a new
// temporary folder, which fill() makes (almost) full with a filler file. The mount is taken away when the object goes. Mounting
// needs root (as the test machines and CI run); when it cannot be done the
// constructor throws, so a test that needs a full disk fails instead of
// skipping.

#include <QString>
#include <QTemporaryDir>

namespace nvtest {

class FullFileSystem {
public:
    explicit FullFileSystem(qint64 size = 64 * 1024);
    ~FullFileSystem();
    FullFileSystem(const FullFileSystem&) = delete;
    FullFileSystem& operator=(const FullFileSystem&) = delete;

    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    // Bytes still free on the file system.
    qint64 freeBytes() const;
    // Fills the file system until only `leave` bytes are free.
    void fill(qint64 leave = 4096);
    // Removes the filler: the file system has room again.
    void makeRoom();

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

} // namespace nvtest
