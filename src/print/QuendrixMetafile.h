#pragma once
// Pictures in Windows metafile form (.WMF, .EMF) of the print data. They are
// turned into SVG by the program nv-metafile, beside the executable, in a
// process of its own with bounds on its time, memory and output, so a picture
// can neither hold a print for long nor end the program; QSvgRenderer draws
// the result stretched into the picture's rectangle and clipped to it. Each
// result is kept (by file, size and time of change), so the zooms and pages
// that show a picture again do not convert it again.
//
// A canvas that does not wait (the preview) never draws a picture on its own
// thread: a picture is drawn once per size, in the background, into an image
// that is kept, and the page is drawn with that image. The sizes are steps
// of a factor of the square root of two, each image at least as large as its
// rectangle, so that most zoom steps find their image made already; until it
// is, the image nearest in size stands in, or nothing. The background threads
// belong to the store: at the application's end they are stopped (a drawing
// after the slice of shapes it is drawing) and joined.

#include <QByteArray>
#include <QString>

#include <functional>

class QPainter;
class QRectF;

struct TQdrMetafileLimits {
    // The converted picture. It also bounds the drawing: a drawing program
    // writes some 400 bytes of SVG a shape, so 4 MB hold about 10,000 shapes
    // (180,000 records of such a program), which a printer's page takes as
    // paths and the preview draws away from its window's thread.
    qint64 MaxSvgBytes = 4 * 1024 * 1024;
    int TimeoutMs = 15000;                       // the conversion's wall-clock time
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

// Stops the background work and joins its threads: a conversion's program is
// ended, a drawing stops after the slice of shapes it is drawing. What was
// stopped is made again when next drawn. Runs by itself when the application
// ends (and when the store does).
void QdrStopMetafileWork();

enum class TQdrMetafileResult {
    Drawn,     // drawn into the rectangle
    Pending,   // being converted or drawn at this size (only when not waiting):
               // nothing drawn, or an image of another size standing in
    Failed,    // not drawn; `why` says why in words
};

// Draws the metafile stretched into `target`. With `wait` the call returns
// once the picture is converted (within the time bound) and draws it there;
// without it, a picture not yet converted, or not yet drawn at this size, is
// made in the background, and the listeners are called on the main thread
// when it is done.
TQdrMetafileResult QdrDrawMetafile(QPainter& painter, const QRectF& target, const QString& fileName,
                                   const QString& upperExt, bool wait, QString* why = nullptr);

// An observer called on the thread that draws a picture, just before it is
// drawn (into an image in the background, or straight onto a canvas that
// waits); null for none. Returns the previous one. For tests: which thread
// draws, and a drawing held back.
using TQdrMetafileDrawObserver = std::function<void()>;
TQdrMetafileDrawObserver QdrSetMetafileDrawObserver(TQdrMetafileDrawObserver observer);

// Listeners called (on the main thread) each time a background conversion
// or drawing has ended, well or not. Returns an id for QdrRemoveMetafileListener.
int QdrAddMetafileListener(std::function<void()> listener);
void QdrRemoveMetafileListener(int id);
