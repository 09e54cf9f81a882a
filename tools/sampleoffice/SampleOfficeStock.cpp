#include "SampleOfficeStock.h"
#include "SampleOffice.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QSet>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>

namespace {

std::mutex stockMutex;

QString hex16(const QByteArray& digest) { return QString::fromLatin1(digest.toHex().left(16)); }

// Adds every file below `root` (its path relative to root and its bytes), in
// name order, so that the same scripts give the same hash on any machine.
void addFolder(QCryptographicHash& hash, const QString& root)
{
    QStringList files;
    for (QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
        files << it.next();
    files.sort();
    const QDir base(root);
    for (const QString& file : files) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " + file.toStdString());
        hash.addData(base.relativeFilePath(file).toUtf8());
        hash.addData(QByteArray(1, '\0'));
        hash.addData(f.readAll());
        hash.addData(QByteArray(1, '\0'));
    }
}

// The files the office's content is made by: each file named, and the
// libraries (*.a, *.so) directly in each folder named, in name order.
QStringList inputFiles(const QString& list)
{
    QStringList files;
    for (const QString& entry : list.split(u':', Qt::SkipEmptyParts)) {
        const QFileInfo fi(entry);
        if (!fi.isDir()) {
            files << fi.absoluteFilePath();
            continue;
        }
        const QDir folder(fi.absoluteFilePath());
        for (const QString& lib : folder.entryList({QStringLiteral("*.a"), QStringLiteral("*.so")}, QDir::Files, QDir::Name))
            files << folder.filePath(lib);
    }
    return files;
}

// Adds a file's path, size and modification time (a rebuilt file changes them).
void addStamp(QCryptographicHash& hash, const QString& path)
{
    struct stat st {};
    const QByteArray name = QFile::encodeName(path);
    const bool found = ::stat(name.constData(), &st) == 0;
    hash.addData(name);
    hash.addData(QByteArray(1, '\0'));
    hash.addData(QByteArray::number(found ? static_cast<qint64>(st.st_size) : -1));
    hash.addData(QByteArray(1, ' '));
    hash.addData(QByteArray::number(found ? static_cast<qint64>(st.st_mtim.tv_sec) : 0));
    hash.addData(QByteArray(1, '.'));
    hash.addData(QByteArray::number(found ? static_cast<qint64>(st.st_mtim.tv_nsec) : 0));
    hash.addData(QByteArray(1, '\0'));
}

// Stocks of an earlier build of the same program go once nobody has added
// to them for an hour (a run of the older program may still read them).
void pruneOlderStocks(const QString& stockRoot, const QString& program, const QString& keep)
{
    const QDateTime hourAgo = QDateTime::currentDateTimeUtc().addSecs(-3600);
    const QDir root(stockRoot);
    for (const QFileInfo& fi : root.entryInfoList({program + QStringLiteral("-*")}, QDir::Dirs | QDir::NoDotAndDotDot))
        if (fi.fileName() != keep && fi.lastModified().toUTC() < hourAgo)
            QDir(fi.absoluteFilePath()).removeRecursively();
}

} // namespace

QString fnSampleStockFolder(const QString& sqlRoot)
{
    if (!SampleServer().Host.trimmed().isEmpty())
        return QString();
    const QString stockRoot = qEnvironmentVariable("NV_SAMPLE_OFFICE_STOCK");
    if (stockRoot.isEmpty())
        return QString();

    // The code that makes the office: the libraries the environment names
    // (NV_SAMPLE_OFFICE_INPUTS), which every program linking them shares, or
    // else this program. Only their stamps are read, at every call, so a
    // library rebuilt while a process runs gives the next office a new stock.
    const QString inputs = qEnvironmentVariable("NV_SAMPLE_OFFICE_INPUTS");
    QString prefix;
    QCryptographicHash code(QCryptographicHash::Sha1);
    if (!inputs.isEmpty()) {
        prefix = QStringLiteral("office");
        for (const QString& file : inputFiles(inputs))
            addStamp(code, file);
    } else {
        const QFileInfo binary(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
        prefix = binary.fileName();
        addStamp(code, binary.absoluteFilePath());
    }

    std::lock_guard<std::mutex> guard(stockMutex);
    // The scripts are read once per process and folder.
    static QHash<QString, QByteArray> scripts;
    auto script = scripts.constFind(sqlRoot);
    if (script == scripts.constEnd()) {
        QCryptographicHash hash(QCryptographicHash::Sha1);
        addFolder(hash, sqlRoot);
        script = scripts.insert(sqlRoot, hash.result());
    }
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(code.result());
    hash.addData(script.value());
    const QString name = prefix + u'-' + hex16(hash.result());
    const QString folder = QDir(stockRoot).filePath(name);
    static QSet<QString> known;  // folders made or found by this process
    if (!known.contains(folder)) {
        if (!QFileInfo(folder).isDir()) {
            if (!QDir().mkpath(folder))
                throw std::runtime_error("cannot create " + folder.toStdString());
            pruneOlderStocks(stockRoot, prefix, name);
        }
        known.insert(folder);
    }
    return folder;
}

void pcPlaceSampleDatabase(const QString& sqlRoot, const QString& name, const QString& target,
                           const std::function<void(const QString& path)>& make)
{
    const QString stock = fnSampleStockFolder(sqlRoot);
    if (stock.isEmpty()) {
        make(target);
        return;
    }
    const QString piece = QDir(stock).filePath(name + QStringLiteral(".fdb"));
    if (!QFileInfo::exists(piece)) {
        // One process makes it; the others wait here. A lock whose process
        // is gone (killed while making it) is taken over.
        QLockFile lock(piece + QStringLiteral(".lock"));
        lock.setStaleLockTime(0);
        if (!lock.lock())
            throw std::runtime_error("cannot lock " + piece.toStdString());
        if (!QFileInfo::exists(piece)) {
            const QString building = piece + QStringLiteral(".building-%1").arg(QCoreApplication::applicationPid());
            QFile::remove(building);
            try {
                make(building);
            } catch (...) {
                QFile::remove(building);
                throw;
            }
            if (!QFile::rename(building, piece)) {
                QFile::remove(building);
                throw std::runtime_error("cannot place " + piece.toStdString());
            }
        }
    }
    const QString part = target + QStringLiteral(".part");
    QFile::remove(part);
    if (!fnCopySampleFile(piece, part) || !QFile::rename(part, target)) {
        QFile::remove(part);
        throw std::runtime_error("cannot copy " + piece.toStdString() + " to " + target.toStdString());
    }
}

bool fnCopySampleFile(const QString& from, const QString& to)
{
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    out.setPermissions(in.permissions());
    qint64 left = in.size();
    // In the kernel where the file system can; otherwise through a buffer.
    while (left > 0) {
        const ssize_t n = ::copy_file_range(in.handle(), nullptr, out.handle(), nullptr, static_cast<size_t>(left), 0);
        if (n <= 0)
            break;
        left -= n;
    }
    if (left > 0) {
        if (!in.seek(in.size() - left) || !out.seek(in.size() - left))
            return false;
        QByteArray buffer(1 << 20, Qt::Uninitialized);
        while (left > 0) {
            const qint64 n = in.read(buffer.data(), std::min<qint64>(left, buffer.size()));
            if (n <= 0 || out.write(buffer.constData(), n) != n)
                return false;
            left -= n;
        }
    }
    return out.size() == in.size();
}

QString fnSampleFileFingerprint(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (!hash.addData(&f))
        throw std::runtime_error("cannot read " + path.toStdString());
    return hex16(hash.result());
}
