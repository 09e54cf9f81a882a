#pragma once
// Helpers of the print tests: documents written by the real writer into a
// temporary folder, pages drawn on an image where one pixel is 0.1 mm, and the
// PDF read back with poppler's tools.

#include "QuendrixInterpreter.h"
#include "QuendrixServices.h"
#include "Quendrix_Class.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

namespace printtest {

inline QStringList readLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray b = f.readAll();
    QStringList lines = QString::fromUtf8(b).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

inline QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeBytes(const QString& path, const QByteArray& b)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(b);
}

// Writes a document with the writer; body writes the pages.
inline QString writeDoc(const QString& path, const std::function<void(TQuendrix&)>& body,
                        const std::function<void(TQuendrix&)>& setup = {})
{
    TQuendrix q;
    q.DataFile = path;
    if (setup)
        setup(q);
    q.BeginDoc(false);
    body(q);
    q.EndDoc();
    return q.DataFile;
}

// A page drawn at 254 dpi: one pixel is 0.1 mm, origin at the paper corner.
struct Rendered {
    QImage image;
    bool result = true;
};

inline Rendered renderPage(TQdrInterpreter& in, const QString& file, int page, int widthMM = 210, int heightMM = 297)
{
    Rendered r;
    r.image = QImage(widthMM * 10, heightMM * 10, QImage::Format_RGB32);
    r.image.setDotsPerMeterX(10000);
    r.image.setDotsPerMeterY(10000);
    r.image.fill(Qt::white);
    TQdrPrintText t;
    if (!t.Open(file))
        return r;
    if (in.PageNumberList.isEmpty())
        in.CountPages(t, true);
    t.Reset();
    in.SkipToPage(t, page, false);
    QPainter p(&r.image);
    TQdrCanvas cv;
    cv.Painter = &p;
    cv.DPI = 254;
    cv.XScale = cv.YScale = 1.0;
    cv.PaperLengthMM = heightMM;
    in.DrawPageNo = page;
    r.result = in.ImageOut(QStringLiteral("DAT"), t, cv, page % 2 == 0, 0, 0, 0);
    return r;
}

inline bool isDark(QRgb c) { return qGray(c) < 128; }

// Dark pixels inside a rectangle of the image.
inline int darkIn(const QImage& img, const QRect& r)
{
    int n = 0;
    const QRect c = r.intersected(img.rect());
    for (int y = c.top(); y <= c.bottom(); ++y)
        for (int x = c.left(); x <= c.right(); ++x)
            if (isDark(img.pixel(x, y)))
                ++n;
    return n;
}

// Bounding box of the pixels that are not white in a region.
inline QRect inkBox(const QImage& img, const QRect& region, int threshold = 200)
{
    QRect box;
    const QRect c = region.intersected(img.rect());
    for (int y = c.top(); y <= c.bottom(); ++y)
        for (int x = c.left(); x <= c.right(); ++x)
            if (qGray(img.pixel(x, y)) < threshold)
                box = box.isNull() ? QRect(x, y, 1, 1) : box.united(QRect(x, y, 1, 1));
    return box;
}

inline QString runTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline QString pdfText(const QString& pdf, int first = 0, int last = 0)
{
    QStringList args{QStringLiteral("-layout")};
    if (first > 0)
        args << QStringLiteral("-f") << QString::number(first) << QStringLiteral("-l") << QString::number(last);
    args << pdf << QStringLiteral("-");
    return runTool(QStringLiteral("pdftotext"), args);
}

inline int pdfPages(const QString& pdf)
{
    const QString info = runTool(QStringLiteral("pdfinfo"), {pdf});
    for (const QString& l : info.split(u'\n'))
        if (l.startsWith(QStringLiteral("Pages:")))
            return l.mid(6).trimmed().toInt();
    return -1;
}

// Page sizes in points, one "W x H" per page.
inline QStringList pdfPageSizes(const QString& pdf, int pages)
{
    const QString info = runTool(QStringLiteral("pdfinfo"),
                                 {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QString::number(pages), pdf});
    QStringList r;
    for (const QString& l : info.split(u'\n'))
        if (l.startsWith(QStringLiteral("Page")) && l.contains(QStringLiteral("size:"))) {
            const QString v = l.mid(l.indexOf(QStringLiteral("size:")) + 5).trimmed();
            const QStringList parts = v.split(u' ', Qt::SkipEmptyParts);
            if (parts.size() >= 3)
                r << QStringLiteral("%1x%2").arg(qRound(parts[0].toDouble())).arg(qRound(parts[2].toDouble()));
        }
    return r;
}

// One page of a PDF as an image at the given resolution.
inline QImage pdfPageImage(const QString& pdf, int page, int dpi, const QString& folder)
{
    const QString prefix = folder + QStringLiteral("/page");
    runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
                                         QString::number(page), QStringLiteral("-l"), QString::number(page),
                                         QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, prefix});
    QImage img(prefix + QStringLiteral(".png"));
    QFile::remove(prefix + QStringLiteral(".png"));
    return img;
}

} // namespace printtest
