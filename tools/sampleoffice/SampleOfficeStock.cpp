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
    std::lock_guard<std::mutex> guard(stockMutex);
    static QHash<QString, QString> known;  // by stock and scripts' folder
    const QString knownKey = stockRoot + u'\n' + sqlRoot;
    const auto it = known.constFind(knownKey);
    if (it != known.constEnd())
        return it.value();

    const QFileInfo program(QStringLiteral("/proc/self/exe"));
    const QFileInfo binary(program.canonicalFilePath());
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(binary.absoluteFilePath().toUtf8());
    hash.addData(QByteArray::number(binary.size()));
    hash.addData(QByteArray::number(binary.lastModified().toMSecsSinceEpoch()));
    addFolder(hash, sqlRoot);
    const QString name = binary.fileName() + u'-' + hex16(hash.result());
    const QString folder = QDir(stockRoot).filePath(name);
    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkpath(folder))
            throw std::runtime_error("cannot create " + folder.toStdString());
        pruneOlderStocks(stockRoot, binary.fileName(), name);
    }
    known.insert(knownKey, folder);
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
    if (!QFile::copy(piece, part) || !QFile::rename(part, target)) {
        QFile::remove(part);
        throw std::runtime_error("cannot copy " + piece.toStdString() + " to " + target.toStdString());
    }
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
