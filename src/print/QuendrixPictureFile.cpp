/*
 * Passes each picture read on to the platform's regular-file functions with the caller's size
 * bound, descriptor and buffers unchanged, keeping no state of its own.
 */
#include "print/QuendrixPictureFile.h"

#include "platform/core/RegularFile.h"

int QdrOpenPictureFile(const QString& fileName, qint64 maxBytes, struct stat& st, QString* why)
{
    return platform::OpenRegularFile(fileName, maxBytes, st, why);
}

bool QdrReadPictureFd(int fd, qint64 maxBytes, QByteArray& bytes, QString* why)
{
    return platform::ReadOpenedFile(fd, maxBytes, bytes, why);
}

bool QdrReadPictureFile(const QString& fileName, qint64 maxBytes, QByteArray& bytes, QString* why)
{
    return platform::ReadRegularFile(fileName, maxBytes, bytes, why);
}
