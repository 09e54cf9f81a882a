#pragma once
// The reading of the picture files the print data names (every kind), by the
// common guard for files named from outside (platform/core/RegularFile.h).

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

// Pictures larger than this are not read.
inline constexpr qint64 kQdrMaxPictureBytes = 64 * 1024 * 1024;

// Opens a picture file for reading: only a regular file of at most maxBytes.
// It is opened without blocking and checked on the opened descriptor, so a
// device, a pipe or a socket named as a picture (or a link to one) is refused
// without a byte read and without waiting. Returns the descriptor (the
// caller closes it) with its status, or -1 with `why` in words.
int QdrOpenPictureFile(const QString& fileName, qint64 maxBytes, struct stat& st, QString* why = nullptr);

// Reads the rest of an opened picture file, at most maxBytes; false when
// there is more or it cannot be read. Closes the descriptor.
bool QdrReadPictureFd(int fd, qint64 maxBytes, QByteArray& bytes, QString* why = nullptr);

// Both: the whole picture file, or false with `why`.
bool QdrReadPictureFile(const QString& fileName, qint64 maxBytes, QByteArray& bytes, QString* why = nullptr);
