#pragma once
// JPEG pictures of the print data, decoded with libjpeg: the fast DCT for the
// screen, the accurate one for the printer.

#include <QImage>
#include <QString>

// A null image when the file cannot be read or is no JPEG.
QImage QdrLoadJpeg(const QString& fileName, bool bestQuality);
