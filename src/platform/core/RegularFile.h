#pragma once
// Reading a file whose name comes from outside the program (a data folder's
// information file, a picture the print data names, the files of a pump
// folder): only a regular file of a bounded size is read. The file is opened
// without blocking and checked on the opened descriptor, so a pipe, a socket
// or a device of the name (or a link to one) is refused without a byte read
// and without waiting, and a file that grows while it is read is never held
// beyond the bound.

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

namespace platform {

// Opens `fileName` for reading when it is a regular file of at most
// `maxBytes` (no bound when maxBytes is negative). Returns the descriptor
// (the caller closes it) with its status, or -1 with `why` in words and, when
// the open itself failed, its error number in `openError` (else 0).
int OpenRegularFile(const QString& fileName, qint64 maxBytes, struct stat& st, QString* why = nullptr,
                    int* openError = nullptr);

// Reads the rest of an opened file, at most maxBytes; false with `why` when
// there is more or it cannot be read. Closes the descriptor.
bool ReadOpenedFile(int fd, qint64 maxBytes, QByteArray& bytes, QString* why = nullptr);

// Both: the whole file, or false with `why` (and `openError` as above).
bool ReadRegularFile(const QString& fileName, qint64 maxBytes, QByteArray& bytes, QString* why = nullptr,
                     int* openError = nullptr);

// The words for a file above `maxBytes`.
QString TooLargeText(qint64 maxBytes);

} // namespace platform
