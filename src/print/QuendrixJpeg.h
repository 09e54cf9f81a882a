#pragma once
// JPEG pictures of the print data, decoded with libjpeg: the fast DCT for the
// screen, the accurate one for the printer.

#include <QImage>
#include <QString>

// A null image when the file cannot be read, is no JPEG, or declares a picture
// larger than QImageReader::allocationLimit() allows.
QImage QdrLoadJpeg(const QString& fileName, bool bestQuality);
