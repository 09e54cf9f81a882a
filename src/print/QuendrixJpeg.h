#pragma once
// JPEG pictures of the print data, decoded with libjpeg: the fast DCT for the
// screen, the accurate one for the printer.

#include <QImage>
#include <QString>

// A null image when the file cannot be read (only regular files are), is no
// JPEG, or declares a picture larger than QImageReader::allocationLimit()
// allows; `why` then says why in words when the file itself was refused.
QImage QdrLoadJpeg(const QString& fileName, bool bestQuality, QString* why = nullptr);
