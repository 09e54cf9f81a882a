/*
 * Gives a print a uniquely named empty PDF file beside its target, and sweeps away such files when
 * their process has died. Create locks a new entry, writes the work file's path into it and only
 * then makes the file; the object keeps the entry's descriptor, and with it the lock, until
 * Release. QdrRemoveStalePdfWork walks the same folder and takes a free lock as the sign of a dead
 * print. Both compare the open entry with its path after locking, because the other side may have
 * unlinked it in between.
 */
#include "print/QuendrixPdfWork.h"

#include "print/QuendrixServices.h"

#include "platform/os/Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString randomName(int n)
{
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString s;
    // sizeof counts the closing NUL, so the bound is 63 - 1 = 62 and the index runs from 0 to 61.
    for (int i = 0; i < n; ++i)
        s += QLatin1Char(kChars[QRandomGenerator::system()->bounded(int(sizeof kChars - 1))]);
    return s;
}

// True while `path` still names the file open at fd (no one removed or
// replaced it between the open and the lock).
bool sameFile(int fd, const QString& path)
{
    // lstat does not follow a link put at the path, and a file is the same one only if both device
    // and inode agree.
    struct stat a {}, b {};
    return ::fstat(fd, &a) == 0 && ::lstat(QFile::encodeName(path).constData(), &b) == 0 && a.st_dev == b.st_dev
           && a.st_ino == b.st_ino;
}

// Reads errno as it stands, so call it before anything else that may set errno.
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Only names a work file can have are ever removed.
bool isWorkFileName(const QString& path)
{
    // Must stay in step with the names Create builds: for the target report.pdf,
    // "~report.pdf.a1B2c3.pdf" matches, while "report.pdf" itself does not.
    static const QRegularExpression re(QStringLiteral("^~.+\\.[A-Za-z0-9]{6}\\.pdf$"));
    return re.match(QFileInfo(path).fileName()).hasMatch();
}

} // namespace

QString QdrPdfWorkFolder()
{
    return platform::folders::commonAppData() + QStringLiteral("/QuendrixWork");
}

TQdrPdfWork::~TQdrPdfWork()
{
    Release();
}

bool TQdrPdfWork::Create(const QString& target, QString* error)
{
    Release();
    const QString folder = QdrPdfWorkFolder();
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("作業ファイルの登録フォルダを作れません %1").arg(folder);
        return false;
    }
    // The registration first, locked before anything else can see it unlocked
    // for long: a cleaner that took it in between removed it, which the check
    // after the lock finds.
    for (int attempt = 0; attempt < 20 && m_fd < 0; ++attempt) {
        const QString entry = folder + QStringLiteral("/") + randomName(12) + QStringLiteral(".work");
        const int fd = ::open(QFile::encodeName(entry).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                              0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            if (error)
                *error = QStringLiteral("%1 (%2)").arg(systemError(), entry);
            return false;
        }
        // A lock not taken or an entry replaced leaves m_fd at -1, so the loop goes on with a
        // fresh name; a name already in use costs one of the 20 attempts too.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && sameFile(fd, entry)) {
            m_fd = fd;
            m_entry = entry;
        } else {
            ::close(fd);
        }
    }
    if (m_fd < 0) {
        if (error)
            *error = QStringLiteral("作業ファイルを登録できません");
        return false;
    }
    const QFileInfo fi(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString work = fi.absoluteDir().filePath(QStringLiteral("~") + fi.fileName() + QStringLiteral(".")
                                                       + randomName(6) + QStringLiteral(".pdf"));
        // The name is in the registration before the file exists.
        const QByteArray name = QFile::encodeName(work);
        // Emptied before each write, so that the entry holds just the name now being tried.
        if (::ftruncate(m_fd, 0) != 0 || ::pwrite(m_fd, name.constData(), size_t(name.size()), 0) != name.size()) {
            if (error)
                *error = QStringLiteral("%1 (%2)").arg(systemError(), m_entry);
            // The message is built before this call, since Release clears m_entry and its system
            // calls can change errno.
            Release();
            return false;
        }
        // O_EXCL makes the creation itself the test for a free name: an existing file is never
        // opened, and EEXIST leads to the next name.
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            ::close(fd);
            m_path = work;
            return true;
        }
        if (errno != EEXIST) {
            if (error)
                *error = QStringLiteral("%1 (%2)").arg(systemError(), fi.absolutePath());
            Release();
            return false;
        }
    }
    if (error)
        *error = QStringLiteral("作業ファイルの名前が決まりません (%1)").arg(fi.absolutePath());
    Release();
    return false;
}

void TQdrPdfWork::Release()
{
    // Unlinked while still locked, so a sweep cannot take the lock while the entry has its name.
    // The work file is not touched: once the entry is gone, no sweep will find that file.
    if (m_fd >= 0) {
        ::unlink(QFile::encodeName(m_entry).constData());
        ::close(m_fd);
    }
    m_fd = -1;
    m_entry.clear();
    m_path.clear();
}

int QdrRemoveStalePdfWork()
{
    const QDir folder(QdrPdfWorkFolder());
    int removed = 0;
    for (const QString& name : folder.entryList({QStringLiteral("*.work")}, QDir::Files | QDir::Hidden)) {
        const QString entry = folder.filePath(name);
        const int fd = ::open(QFile::encodeName(entry).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        // A lock that cannot be taken is held by a live print.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !sameFile(fd, entry)) {
            ::close(fd);
            continue;
        }
        QByteArray path(4096, '\0');
        // An entry whose process died before writing the name reads as empty; it is then removed
        // below without any work file being looked for.
        const ssize_t n = ::pread(fd, path.data(), size_t(path.size()), 0);
        path.truncate(n > 0 ? n : 0);
        const QString work = QFile::decodeName(path);
        if (!work.isEmpty() && isWorkFileName(work) && QFileInfo::exists(work)) {
            if (::unlink(path.constData()) == 0) {
                ++removed;
                WritePrintErrorLog(QStringLiteral("PRINT.作業ファイル:中断された印刷の作業ファイルを削除しました %1").arg(work));
            }
        }
        ::unlink(QFile::encodeName(entry).constData());
        ::close(fd);
    }
    return removed;
}
