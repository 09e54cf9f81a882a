#include "print/QuendrixPictureFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

void say(QString* why, const QString& text)
{
    if (why)
        *why = text;
}

} // namespace

int QdrOpenPictureFile(const QString& fileName, qint64 maxBytes, struct stat& st, QString* why)
{
    const QByteArray path = QFile::encodeName(fileName);
    int fd = -1;
    do
        fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        say(why, QStringLiteral("ファイルを開けません"));
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        say(why, QStringLiteral("通常のファイルではありません"));
        return -1;
    }
    if (st.st_size > maxBytes) {
        ::close(fd);
        say(why, QStringLiteral("ファイルが大きすぎます（上限 %1 MB）").arg(maxBytes / (1024 * 1024)));
        return -1;
    }
    return fd;
}

bool QdrReadPictureFd(int fd, qint64 maxBytes, QByteArray& bytes, QString* why)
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
        if (bytes.size() + n > maxBytes) {
            // The file grew past the bound while it was read.
            say(why, QStringLiteral("ファイルが大きすぎます（上限 %1 MB）").arg(maxBytes / (1024 * 1024)));
            ok = false;
            break;
        }
        bytes.append(buf, qsizetype(n));
    }
    ::close(fd);
    if (!ok)
        bytes.clear();
    return ok;
}

bool QdrReadPictureFile(const QString& fileName, qint64 maxBytes, QByteArray& bytes, QString* why)
{
    struct stat st {};
    const int fd = QdrOpenPictureFile(fileName, maxBytes, st, why);
    if (fd < 0) {
        bytes.clear();
        return false;
    }
    return QdrReadPictureFd(fd, maxBytes, bytes, why);
}
