#include "platform/core/FileAccess.h"
#include "platform/os/FileOps.h"

#include "platform/os/Folders.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <atomic>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace platform::fileops {

namespace {

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

bool underOrEqual(const QString& path, const QString& tree)
{
    return path == tree || path.startsWith(tree + u'/');
}

bool isSymLink(const QString& path)
{
    return QFileInfo(path).isSymLink();
}

// Copies the regular file `src` to `dst` through a file beside `dst`, put in
// its place once whole: a copy that fails leaves `dst` as it was. The copy has
// the rights of a new file before its first byte, whatever the umask; in the
// end those of the file it replaces (a copy) or those of its source (a move,
// as a rename keeps them), else it stays a new file.
bool copyFile(const QString& src, const QString& dst, bool move, QString* error)
{
    QFile in(src);
    if (!in.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("Cannot read %1: %2").arg(src, in.errorString()));
        return false;
    }
    const QFileInfo di(dst);
    static std::atomic<int> serial{0};
    QFile out(di.absolutePath() + QStringLiteral("/.") + di.fileName()
              + QStringLiteral(".copy-%1-%2").arg(::getpid()).arg(serial++));
    if (!OpenForWriting(out)) {
        setError(error, QStringLiteral("Cannot copy %1 to %2: %3").arg(src, dst, out.errorString()));
        return false;
    }
    const auto failed = [&](const QString& why) {
        setError(error, QStringLiteral("Cannot copy %1 to %2: %3").arg(src, dst, why));
        out.close();
        out.remove();
        return false;
    };
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0)
            return failed(in.errorString());
        if (n == 0)
            break;
        if (out.write(buffer.constData(), n) != n)
            return failed(out.errorString());
    }
    if (!out.flush() || ::fsync(out.handle()) != 0)
        return failed(out.errorString());
    out.close();
    bool placed = false;
    if (move) {
        GiveAccess(out.fileName(), AccessOf(src));
        placed = std::rename(QFile::encodeName(out.fileName()).constData(), QFile::encodeName(dst).constData()) == 0;
    } else {
        placed = PlaceOver(out.fileName(), dst);
    }
    if (!placed)
        return failed(QString::fromLocal8Bit(std::strerror(errno)));
    return true;
}

// One copy or move of a tree: the folders it copies from and into (for a
// single entry, the folders holding it), and what it skipped.
struct CopyRun {
    QString sourceRoot;
    QString destinationRoot;
    bool overwrite = false;
    bool move = false;
    QStringList* skipped = nullptr;
};

// The text a symbolic link holds, as it was made (relative or absolute).
QString linkText(const QString& link)
{
    QByteArray buffer(4096, Qt::Uninitialized);
    const ssize_t n = ::readlink(QFile::encodeName(link).constData(), buffer.data(), static_cast<size_t>(buffer.size()));
    return n < 0 || n >= buffer.size() ? QString() : QFile::decodeName(buffer.left(n));
}

// True when a link holding `text`, standing at `at`, leads to a place inside
// `root`: a relative text that does not climb out of it. An absolute text
// never counts as inside: copied elsewhere it would still lead where it led.
bool linkStaysIn(const QString& text, const QString& at, const QString& root)
{
    if (text.isEmpty() || QDir::isAbsolutePath(text))
        return false;
    return underOrEqual(QDir::cleanPath(QFileInfo(at).path() + u'/' + text), QDir::cleanPath(root));
}

bool copyRecursive(const QString& src, const QString& dst, const CopyRun& run, QString* error)
{
    const bool overwrite = run.overwrite;
    const QFileInfo si(src);
    if (si.isSymLink()) {
        const QString text = linkText(src);
        // A copy never carries a link that leads out of what it copies: read
        // from where the copy stands it would lead outside the copy (a move
        // keeps its links as a rename does).
        if (!run.move && !(linkStaysIn(text, src, run.sourceRoot) && linkStaysIn(text, dst, run.destinationRoot))) {
            if (run.skipped)
                run.skipped->append(src);
            return true;
        }
        if (QFileInfo::exists(dst) || isSymLink(dst)) {
            if (!overwrite) {
                setError(error, QStringLiteral("%1 already exists").arg(dst));
                return false;
            }
            QFile::remove(dst);
        }
        if (text.isEmpty() || !QFile::link(text, dst)) {
            setError(error, QStringLiteral("Cannot create link %1").arg(dst));
            return false;
        }
        return true;
    }
    if (si.isDir()) {
        // A link standing where the folder goes is never copied into: with
        // overwrite it gives way to the folder, else the copy stops.
        if (isSymLink(dst)) {
            if (!overwrite) {
                setError(error, QStringLiteral("%1 already exists").arg(dst));
                return false;
            }
            if (!QFile::remove(dst)) {
                setError(error, QStringLiteral("Cannot replace %1").arg(dst));
                return false;
            }
        }
        if (!QDir().mkpath(dst)) {
            setError(error, QStringLiteral("Cannot create folder %1").arg(dst));
            return false;
        }
        const QDir dir(src);
        const auto entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& e : entries)
            if (!copyRecursive(src + u'/' + e, dst + u'/' + e, run, error))
                return false;
        return true;
    }
    if (QFileInfo::exists(dst) || isSymLink(dst)) {
        if (!overwrite) {
            setError(error, QStringLiteral("%1 already exists").arg(dst));
            return false;
        }
        if (QFileInfo(dst).isDir() && !isSymLink(dst)) {
            setError(error, QStringLiteral("%1 is a folder").arg(dst));
            return false;
        }
        // A link standing at the name goes; the copy takes its place, nothing
        // is written where it leads.
        if (isSymLink(dst) && !QFile::remove(dst)) {
            setError(error, QStringLiteral("Cannot replace %1").arg(dst));
            return false;
        }
    }
    return copyFile(src, dst, run.move, error);
}

bool removeAny(const QString& path, QString* error)
{
    const QFileInfo fi(path);
    bool ok;
    if (fi.isDir() && !fi.isSymLink())
        ok = QDir(path).removeRecursively();
    else
        ok = QFile::remove(path);
    if (!ok)
        setError(error, QStringLiteral("Cannot delete %1").arg(path));
    return ok;
}

bool refuse(const QString& path, QString* error)
{
    if (path.trimmed().isEmpty()) {
        setError(error, QStringLiteral("No path given"));
        return true;
    }
    if (QFileInfo(path).isRelative()) {
        setError(error, QStringLiteral("Refused: %1 is relative").arg(path));
        return true;
    }
    if (isDangerousPath(path)) {
        setError(error, QStringLiteral("Refused: %1 is a protected location").arg(path));
        return true;
    }
    return false;
}

} // namespace

QString canonicalize(const QString& path, const QString& base)
{
    // A relative path is taken from the base the caller names, never from the
    // current folder of the process.
    QString abs = path;
    if (QFileInfo(path).isRelative()) {
        if (base.isEmpty() || QFileInfo(base).isRelative())
            return QString();
        abs = base + u'/' + path;
    }
    QString current = QStringLiteral("/");
    const QStringList parts = abs.split(u'/', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            current = current == QLatin1String("/") ? current : QFileInfo(current).path();
            continue;
        }
        const QString candidate = current == QLatin1String("/") ? u'/' + part : current + u'/' + part;
        const QString canon = QFileInfo(candidate).canonicalFilePath();
        current = canon.isEmpty() ? candidate : canon;
    }
    return current;
}

bool isDangerousPath(const QString& path, const QString& base)
{
    if (path.trimmed().isEmpty())
        return true;
    const QString p = canonicalize(path, base);
    if (p.isEmpty())
        return true;  // relative, with no base to judge it by
    if (p == QLatin1String("/"))
        return true;
    // A folder directly below the root itself (/home, /tmp, /var, /srv ...):
    // the structure of the file system, never a place of one data set. What
    // lies below them is judged by the rules that follow.
    if (p.count(u'/') == 1)
        return true;
    // The operating system's own trees, everything below them included.
    static const char* const trees[] = {"/usr", "/etc", "/bin", "/sbin", "/boot", "/proc", "/sys", "/dev"};
    for (const char* t : trees)
        if (underOrEqual(p, QLatin1String(t)))
            return true;
    const QString top = p.section(u'/', 1, 1);
    if (top.startsWith(QLatin1String("lib")))
        return true;
    // The home folder and the program's folder themselves.
    for (const QString& own : {QDir::homePath(), folders::program()}) {
        if (own.isEmpty())
            continue;
        if (p == canonicalize(own, QString()))
            return true;
    }
    return false;
}

bool removePath(const QString& path, QString* error)
{
    if (refuse(path, error))
        return false;
    if (!QFileInfo::exists(path) && !isSymLink(path)) {
        setError(error, QStringLiteral("%1 does not exist").arg(path));
        return false;
    }
    return removeAny(path, error);
}

bool copyPath(const QString& source, const QString& destination, bool overwrite, QString* error, QStringList* skipped)
{
    if (refuse(destination, error))
        return false;
    if (QFileInfo(source).isRelative()) {
        setError(error, QStringLiteral("Refused: %1 is relative").arg(source));
        return false;
    }
    if (!QFileInfo::exists(source)) {
        setError(error, QStringLiteral("%1 does not exist").arg(source));
        return false;
    }
    const QString cs = canonicalize(source);
    const QString cd = canonicalize(destination);
    if (cs == cd || cd.startsWith(cs + u'/')) {
        setError(error, QStringLiteral("Cannot copy %1 into itself").arg(source));
        return false;
    }
    CopyRun run;
    const bool tree = QFileInfo(source).isDir() && !isSymLink(source);
    run.sourceRoot = tree ? source : QFileInfo(source).absolutePath();
    run.destinationRoot = tree ? destination : QFileInfo(destination).absolutePath();
    run.overwrite = overwrite;
    run.skipped = skipped;
    return copyRecursive(source, destination, run, error);
}

bool movePath(const QString& source, const QString& destination, bool overwrite, QString* error)
{
    if (refuse(source, error) || refuse(destination, error))
        return false;
    if (!QFileInfo::exists(source) && !isSymLink(source)) {
        setError(error, QStringLiteral("%1 does not exist").arg(source));
        return false;
    }
    const QString cs = canonicalize(source);
    const QString cd = canonicalize(destination);
    if (cs == cd)
        return true;
    if (cd.startsWith(cs + u'/')) {
        setError(error, QStringLiteral("Cannot move %1 into itself").arg(source));
        return false;
    }
    const bool exists = QFileInfo::exists(destination) || isSymLink(destination);
    if (exists && !overwrite) {
        setError(error, QStringLiteral("%1 already exists").arg(destination));
        return false;
    }
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(destination);
    // rename() replaces a file atomically, so the old destination is never lost
    // before the new one is in place.
    if (::rename(from.constData(), to.constData()) == 0)
        return true;
    if (errno != EXDEV) {
        if (!exists || errno == EACCES || errno == EPERM) {
            setError(error, QStringLiteral("Cannot move %1 to %2: %3").arg(source, destination, QString::fromLocal8Bit(strerror(errno))));
            return false;
        }
        // A folder that is not empty, or a file replacing a folder.
        if (!removeAny(destination, error))
            return false;
        if (::rename(from.constData(), to.constData()) == 0)
            return true;
        if (errno != EXDEV) {
            setError(error, QStringLiteral("Cannot move %1 to %2: %3").arg(source, destination, QString::fromLocal8Bit(strerror(errno))));
            return false;
        }
    }
    // Another file system: copy, then delete the source only when the copy is whole.
    CopyRun run;
    run.overwrite = overwrite;
    run.move = true;
    if (!copyRecursive(source, destination, run, error)) {
        removeAny(destination, nullptr);
        return false;
    }
    return removeAny(source, error);
}

bool isPlainEntryName(const QString& name)
{
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c == QChar(0))
            return false;
    }
    return true;
}

QString pathInside(const QString& folder, const QString& relative, QString* error)
{
    const QString root = canonicalize(folder);
    if (folder.isEmpty() || root.isEmpty()) {
        setError(error, QStringLiteral("no folder to work in"));
        return {};
    }
    if (relative.isEmpty() || relative.startsWith(u'/')) {
        setError(error, QStringLiteral("not a name inside %1: %2").arg(folder, relative));
        return {};
    }
    QString path = root;
    const QStringList parts = relative.split(u'/', Qt::KeepEmptyParts);
    for (const QString& part : parts) {
        if (!isPlainEntryName(part)) {
            setError(error, QStringLiteral("not a name inside %1: %2").arg(folder, relative));
            return {};
        }
        path += u'/' + part;
        // A link on the way is followed only while it stays inside the folder.
        const QFileInfo info(path);
        if (info.isSymLink()) {
            const QString target = canonicalize(path);
            if (target.isEmpty() || !underOrEqual(target, root) || target == root) {
                setError(error, QStringLiteral("a link leads out of %1: %2").arg(folder, relative));
                return {};
            }
        }
    }
    return path;
}

} // namespace platform::fileops
