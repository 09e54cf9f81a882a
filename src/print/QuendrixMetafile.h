#pragma once
// Pictures in Windows metafile form (.WMF, .EMF) of the print data. They are
// turned into SVG by the program nv-metafile, beside the executable, in a
// process of its own with bounds on records, output, time and memory, so a
// picture can neither hold a print for long nor end the program; QSvgRenderer
// draws the result stretched into the picture's rectangle. Each result is kept
// (by file, size and time of change), so the zooms and pages that show a
// picture again do not convert it again.

#include <QByteArray>
#include <QString>

#include <functional>

class QPainter;
class QRectF;

struct TQdrMetafileLimits {
    // Records of the file (EMF+ records count too): the drawing of the
    // converted picture is not bounded otherwise, and 10,000 shapes overlapping
    // on a page at 254 dpi already take seconds.
    int MaxRecords = 10000;
    qint64 MaxSvgBytes = 4 * 1024 * 1024;   // the converted picture
    int TimeoutMs = 15000;                    // the conversion's wall-clock time
    qint64 MemoryBytes = 1024LL * 1024 * 1024;   // the conversion's address space
};

TQdrMetafileLimits QdrMetafileLimits();
// Sets the bounds (tests tighten them); returns the previous ones. Kept
// results stay.
TQdrMetafileLimits QdrSetMetafileLimits(const TQdrMetafileLimits& limits);

// The converting program: nv-metafile in the executable's folder unless set.
QString QdrMetafileConverter();
// Sets the converting program (empty: the default); returns the previous setting.
QString QdrSetMetafileConverter(const QString& program);

// Forgets every kept result (a new result is made on the next draw).
void QdrForgetMetafiles();

enum class TQdrMetafileResult {
    Drawn,     // drawn into the rectangle
    Pending,   // being converted (only when not waiting); nothing drawn
    Failed,    // not drawn; `why` says why in words
};

// Draws the metafile stretched into `target`. With `wait` the call returns
// once the picture is converted (within the time bound); without it, a
// picture not yet converted is converted in the background, nothing is drawn,
// and the listeners are called on the main thread when it is done.
TQdrMetafileResult QdrDrawMetafile(QPainter& painter, const QRectF& target, const QString& fileName,
                                   const QString& upperExt, bool wait, QString* why = nullptr);

// Listeners called (on the main thread) each time a background conversion
// has ended, well or not. Returns an id for QdrRemoveMetafileListener.
int QdrAddMetafileListener(std::function<void()> listener);
void QdrRemoveMetafileListener(int id);
