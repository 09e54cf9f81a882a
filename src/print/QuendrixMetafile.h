#pragma once
// Pictures in Windows metafile form (.WMF, .EMF) of the print data: they are
// turned into SVG (libwmf for WMF, libemf2svg for EMF), which QSvgRenderer
// draws stretched into the picture's rectangle.

#include <QByteArray>
#include <QString>

// The picture as an SVG document; empty when the file cannot be read or is no
// metafile of the kind its extension names (the "WMF" or "EMF" given).
QByteArray QdrMetafileToSvg(const QString& fileName, const QString& upperExt);
