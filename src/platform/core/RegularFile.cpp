/*
 * Opens a file, checks its type and size on the descriptor and reads it in blocks up to a bound.
 * Checking the descriptor rather than the name means that the file checked is the one read, even
 * if the name is replaced meanwhile. A refused open closes its own descriptor; a successful one
 * hands it on, and the reading step closes it whether it succeeds or fails.
 */
#include "platform/core/RegularFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

void say(QString* why, const QString& text)
{
    if (why)
        *why = text;
}

} // namespace

QString TooLargeText(qint64 maxBytes)
{
    constexpr qint64 mb = 1024 * 1024;
    if (maxBytes >= mb)
        return QStringLiteral("ファイルが大きすぎます（上限 %1 MB）").arg(maxBytes / mb);
    return QStringLiteral("ファイルが大きすぎます（上限 %1 KB）").arg(maxBytes / 1024);
}

int OpenRegularFile(const QString& fileName, qint64 maxBytes, struct stat& st, QString* why, int* openError)
{
    // Cleared first, so a refusal for type or size leaves 0 and can be told from a failed open.
    if (openError)
        *openError = 0;
    const QByteArray path = QFile::encodeName(fileName);
    int fd = -1;
    do
        fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // errno is saved before the message is built, as later calls may change it.
        if (openError)
            *openError = errno;
        say(why, QStringLiteral("ファイルを開けません"));
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        say(why, QStringLiteral("通常のファイルではありません"));
        return -1;
    }
    if (maxBytes >= 0 && st.st_size > maxBytes) {
        ::close(fd);
        say(why, TooLargeText(maxBytes));
        return -1;
    }
    return fd;
}

bool ReadOpenedFile(int fd, qint64 maxBytes, QByteArray& bytes, QString* why)
{
    bytes.clear();
    bool ok = true;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            say(why, QStringLiteral("ファイルを読めません"));
            ok = false;
            break;
        }
        // Tested before appending, so the buffer never exceeds the bound; a file of exactly
        // maxBytes still passes.
        if (maxBytes >= 0 && bytes.size() + n > maxBytes) {
            // The file grew past the bound while it was read.
            say(why, TooLargeText(maxBytes));
            ok = false;
            break;
        }
        bytes.append(buf, qsizetype(n));
    }
    ::close(fd);
    // A failed read hands back no partial content.
    if (!ok)
        bytes.clear();
    return ok;
}

bool ReadRegularFile(const QString& fileName, qint64 maxBytes, QByteArray& bytes, QString* why, int* openError)
{
    struct stat st {};
    const int fd = OpenRegularFile(fileName, maxBytes, st, why, openError);
    if (fd < 0) {
        bytes.clear();
        return false;
    }
    return ReadOpenedFile(fd, maxBytes, bytes, why);
}

} // namespace platform
