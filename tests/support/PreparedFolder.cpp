/*
 * Builds files and folders once per key and shares them between processes. PlacePreparedFolder
 * finds the stock folder, has MakeOnce build a missing piece under a lock file, then copies the
 * piece file by file to the target. Files and folders are both built under a name that holds the
 * process id and are renamed when done, so a path that exists is complete and can be used without
 * taking the lock.
 */
#include "PreparedFolder.h"

#include "TempDatabase.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QThread>

#include <mutex>
#include <stdexcept>

namespace nvtest {

namespace {

// Every file below `root` as paths relative to it, in name order.
QStringList filesBelow(const QString& root)
{
    QStringList files;
    const QDir base(root);
    for (QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories); it.hasNext();)
        files << base.relativeFilePath(it.next());
    // The iterator promises no order; sorting keeps the key computed in stockFolder the same from
    // run to run.
    files.sort();
    return files;
}

// Copies every file below `from` to the same place below `to`.
void copyFolder(const QString& from, const QString& to)
{
    for (const QString& rel : filesBelow(from)) {
        const QString target = QDir(to).filePath(rel);
        QDir().mkpath(QFileInfo(target).absolutePath());
        // QFile::copy does not overwrite, so an older file at the target has to go first.
        QFile::remove(target);
        if (!QFile::copy(QDir(from).filePath(rel), target))
            throw std::runtime_error("cannot copy " + QDir(from).filePath(rel).toStdString() + " to " + target.toStdString());
    }
}

// The stock folder of this program and these scripts, made once per process.
QString stockFolder()
{
    static std::mutex mutex;
    static QString known;
    std::lock_guard<std::mutex> guard(mutex);
    if (!known.isEmpty())
        return known;
    // The link leads to the running program itself, whatever the working directory is.
    const QFileInfo binary(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(binary.absoluteFilePath().toUtf8());
    hash.addData(QByteArray::number(binary.size()));
    hash.addData(QByteArray::number(binary.lastModified().toMSecsSinceEpoch()));
    const QString sql = SqlRoot();
    for (const QString& rel : filesBelow(sql)) {
        QFile f(QDir(sql).filePath(rel));
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " + f.fileName().toStdString());
        hash.addData(rel.toUtf8());
        // The zero byte ends the name, so a file `ab` holding `c` and a file `a` holding `bc` give
        // different keys.
        hash.addData(QByteArray(1, '\0'));
        hash.addData(f.readAll());
        hash.addData(QByteArray(1, '\0'));
    }
    const QString stockRoot = QStringLiteral(NV_BINARY_DIR "/fbtemplates/prepared");
    const QString name = binary.fileName() + u'-' + QString::fromLatin1(hash.result().toHex().left(16));
    const QString folder = QDir(stockRoot).filePath(name);
    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkpath(folder))
            throw std::runtime_error("cannot create " + folder.toStdString());
        // Stocks of an earlier build of the same program go once nobody has
        // added to them for an hour (a run of the older program may still
        // copy from them).
        const QDateTime hourAgo = QDateTime::currentDateTimeUtc().addSecs(-3600);
        for (const QFileInfo& fi : QDir(stockRoot).entryInfoList({binary.fileName() + QStringLiteral("-*")}, QDir::Dirs | QDir::NoDotAndDotDot))
            if (fi.fileName() != name && fi.lastModified().toUTC() < hourAgo)
                QDir(fi.absoluteFilePath()).removeRecursively();
    }
    // Remembered only once the folder exists, so a call that threw is tried again in full.
    known = folder;
    return known;
}

} // namespace

void MakeOnce(const QString& path, const std::function<void()>& make)
{
    if (QFileInfo::exists(path))
        return;
    QLockFile lock(path + QStringLiteral(".lock"));
    // Zero switches off the age limit, so a build that takes long does not lose its lock to a
    // waiter.
    lock.setStaleLockTime(0);
    // Asked every 50 ms: QLockFile's own wait doubles its pauses, so a
    // waiter could sleep on for seconds after the file was made.
    while (!lock.tryLock(0)) {
        // LockFailedError means that somebody else holds the lock; other errors, such as missing
        // permission, would not clear by waiting.
        if (lock.error() != QLockFile::LockFailedError)
            throw std::runtime_error("cannot lock " + path.toStdString());
        QThread::msleep(50);
    }
    // Checked again under the lock, as the process waited for has usually made it.
    if (!QFileInfo::exists(path))
        make();
}

void MakeFileOnce(const QString& path, const std::function<void(const QString& building)>& make)
{
    MakeOnce(path, [&] {
        // Beside `path`, so that the rename stays within one file system.
        const QString building = path + QStringLiteral(".building-%1").arg(QCoreApplication::applicationPid());
        QFile::remove(building);
        try {
            make(building);
        } catch (...) {
            QFile::remove(building);
            throw;
        }
        if (!QFile::rename(building, path)) {
            QFile::remove(building);
            throw std::runtime_error("cannot store " + path.toStdString());
        }
    });
}

void PlacePreparedFolder(const QString& name, const QString& target, const std::function<void(const QString& folder)>& make)
{
    const QString piece = QDir(stockFolder()).filePath(name);
    MakeOnce(piece, [&] {
        const QString building = piece + QStringLiteral(".building-%1").arg(QCoreApplication::applicationPid());
        // A killed process with the same id may have left files here, which would mix with the new
        // ones.
        QDir(building).removeRecursively();
        if (!QDir().mkpath(building))
            throw std::runtime_error("cannot create " + building.toStdString());
        try {
            make(building);
        } catch (...) {
            QDir(building).removeRecursively();
            throw;
        }
        if (!QDir().rename(building, piece)) {
            QDir(building).removeRecursively();
            throw std::runtime_error("cannot place " + piece.toStdString());
        }
    });
    if (!QDir().mkpath(target))
        throw std::runtime_error("cannot create " + target.toStdString());
    // Runs after the lock is released, since a finished piece is only read.
    copyFolder(piece, target);
}

} // namespace nvtest
