#pragma once
// Helpers of the print tests: documents written by the real writer into a
// temporary folder, pages drawn on an image where one pixel is 0.1 mm, and the
// PDF read back with poppler's tools.

#include "print/Quendrix_Class.h"
#include "print/QuendrixInterpreter.h"
#include "print/QuendrixMetafile.h"
#include "print/QuendrixServices.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>

#include <sys/stat.h>

namespace printtest {

// The print tests run the metafile converter of the build tree (a program
// finds it in its own folder).
inline const bool kMetafileConverterSet = [] {
    QdrSetMetafileConverter(QStringLiteral(NV_METAFILE_CONVERTER));
    return true;
}();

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

// Bounding box of the near-black pixels (coloured marks such as the preview's frame are left out).
inline QRect blackBox(const QImage& img, const QRect& region)
{
    QRect box;
    const QRect c = region.intersected(img.rect());
    for (int y = c.top(); y <= c.bottom(); ++y)
        for (int x = c.left(); x <= c.right(); ++x) {
            const QRgb p = img.pixel(x, y);
            if (std::max({qRed(p), qGreen(p), qBlue(p)}) < 110)
                box = box.isNull() ? QRect(x, y, 1, 1) : box.united(QRect(x, y, 1, 1));
        }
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

namespace printtest {

// A three-page document that uses every command of the format: page 1 texts,
// shapes and a picture, page 2 in landscape with a message for the printing
// stage, page 3 a form whose named fields are filled. Returns the data file.
inline QString writeEveryCommandDoc(const QString& folder)
{
    QImage pic(40, 20, QImage::Format_RGB32);
    pic.fill(qRgb(0, 0, 160));
    pic.save(folder + QStringLiteral("/logo.bmp"), "BMP");
    pic.save(folder + QStringLiteral("/logo.jpg"), "JPEG");
    const QString form = folder + QStringLiteral("/invoice.fom");
    writeBytes(form, QStringLiteral("BOX;100;1500;2000;2500;2;0;黒;白;1;\r\n"
                                    "&;0;0;行間;ＭＳ 明朝;10;;黒;1;LEFT;60;0;0;\r\n"
                                    "&;200;1600;ITEM;ＭＳ ゴシック;11;;黒;1;LEFT;0;0;0;\r\n"
                                    "&;1800;1600;AMOUNT;ＭＳ ゴシック;11;;黒;1;RIGHT;0;0;0;\r\n")
                         .toUtf8());
    return writeDoc(folder + QStringLiteral("/every.tmp"), [&](TQuendrix& q) {
        const QString m = QStringLiteral("ＭＳ 明朝"), g = QStringLiteral("ＭＳ ゴシック"), k = QStringLiteral("黒");
        const QString off = QStringLiteral("OFF");
        q.NText(1050, 150, QStringLiteral("ALPHA請求書"), m, 16, QString(), k, off, QStringLiteral("CENTER"), 0);
        q.CText(300, 400, QStringLiteral("Centre"), g, 10, QStringLiteral("B"), k, QStringLiteral("ON"), QStringLiteral("LEFT"), 0);
        q.Text2(300, 500, QStringLiteral("Condensed株式会社ロングネーム"), g, 10, QString(), k, off, QStringLiteral("LEFT"), 400, false, true);
        q.Text2(300, 600, QStringLiteral("EVEN"), g, 10, QString(), k, off, QStringLiteral("LEFT"), 600, true, false);
        q.MText(1200, 500, 10, 3, 40, QStringLiteral("MULTI ROW TEXT SPLIT"), g, 10, QString(), k, off, QStringLiteral("LEFT"));
        q.UText(300, 700, 800, QStringLiteral("SPREAD"), g, 10, QString(), k, off, QStringLiteral("ON"));
        q.VText(1900, 300, 500, QStringLiteral("縦書"), m, 12, QString(), k, off);
        q.MARUMOJI(300, 900, 80, QStringLiteral("印"), m, 10, QString(), k);
        q.MARUMOJI2(500, 870, 40, QStringLiteral("済"), m, 10, QString(), k);
        q.Memo(700, 850, 1400, 1050, QStringLiteral("MEMO text that wraps\nsecond"), 1, g, 9, QString(), k, off);
        q.Line(150, 1100, 2000, 1100, 4, 0, k);
        q.Line(150, 1120, 2000, 1120, 20, 1, k, true);
        q.SLine(1800, 1150, 1250, 3, 1, 0, k, g, 9);
        q.Box(150, 1300, 600, 1400, 2, 0, k, k, 4);
        q.RBox(700, 1300, 1100, 1400, 50, 50, 2, 0, k, QStringLiteral("薄網掛"), 0);
        q.FBox(1200, 1300, 1500, 1400, QStringLiteral("濃網掛"), 1);
        q.Circle(1600, 1300, 1700, 1400, 1, 0, k, QStringLiteral("白"), 1);
        q.Image(150, 1500, 550, 1700, folder + QStringLiteral("/logo.bmp"), 0);
        q.Image(600, 1500, 1000, 1700, folder + QStringLiteral("/logo.jpg"), 0);
        q.CHART(1100, 1500, 1500, 1700, 0, QStringLiteral("chart"));
        q.PgLabel(150, 1800, 500, QStringLiteral("LABEL"), QStringLiteral("LEFT"), g, 10, QString(), k, off);
        q.MARGIN(pmLeft, 0);
        q.NText(150, 2000, QStringLiteral("PAGEONE"), g, 12, QString(), k, off, QStringLiteral("LEFT"), 0);
        // A polyline moves the origin for the rest of its page: it comes last.
        q.SetBP(150, 1150, 2, 0, k);
        q.LineB(400, 1200);
        q.LineB(600, 1150);
        q.Ejectpage();
        q.PrintLandscape();
        q.SetMessage(QStringLiteral("用紙を交換してください"));
        q.NText(200, 200, QStringLiteral("BETA横向き"), g, 14, QString(), k, off, QStringLiteral("LEFT"), 0);
        q.MARGIN(pmTop, 100);
        q.Line(200, 400, 2700, 400, 2, 0, k);
        q.Ejectpage();
        q.FormatFileName(form, false, true, 0, 0);
        q.NText(150, 200, QStringLiteral("GAMMA明細"), g, 12, QString(), k, off, QStringLiteral("LEFT"), 0);
        q.SetText(QStringLiteral("ITEM"), QStringLiteral("Consulting"), 0, QString());
        q.SetText(QStringLiteral("AMOUNT"), QStringLiteral("120,000"), 0, QString());
        q.SetText(QStringLiteral("ITEM"), QStringLiteral("Travel"), 0, QString());
        q.SetReal(QStringLiteral("AMOUNT"), 8250, QStringLiteral("#,##0"), 0);
        q.Ejectpage();
    });
}

// Little-endian record bytes of the metafiles the tests write.
struct MetaBytes {
    QByteArray b;
    MetaBytes& w16(int v)
    {
        b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
        return *this;
    }
    MetaBytes& w32(quint32 v) { return w16(int(v & 0xFFFF)).w16(int(v >> 16)); }
    MetaBytes& raw(const QByteArray& bytes)
    {
        b.append(bytes);
        if (b.size() % 2)
            b.append('\0');
        return *this;
    }
};

// A WMF: a placeable header (bounds 0,0-w,h at 1440 units an inch), the
// header, the records and the end record.
inline QByteArray wmfWith(const QByteArray& records, int w, int h)
{
    MetaBytes rec;
    rec.raw(records).w32(3).w16(0);
    MetaBytes placeable;
    placeable.w32(0x9AC6CDD7).w16(0).w16(0).w16(0).w16(w).w16(h).w16(1440).w32(0);
    int sum = 0;
    for (int i = 0; i < 20; i += 2)
        sum ^= quint8(placeable.b[i]) | (quint8(placeable.b[i + 1]) << 8);
    placeable.w16(sum);
    MetaBytes head;
    head.w16(1).w16(9).w16(0x0300).w32(quint32(9 + rec.b.size() / 2)).w16(8).w32(40).w16(0);
    return placeable.b + head.b + rec.b;
}

// A WMF of n small rectangles.
inline QByteArray wmfRectangles(int n)
{
    MetaBytes rec;
    rec.w32(5).w16(0x020C).w16(1000).w16(1000);   // SETWINDOWEXT
    for (int i = 0; i < n; ++i)
        rec.w32(7).w16(0x041B).w16(i % 900 + 50).w16(i % 900 + 50).w16(i % 900).w16(i % 900);
    return wmfWith(rec.b, 1000, 1000);
}

// A WMF of n dotted lines (a black pen one unit wide) crossing its frame of
// 100 x 100 units along its diagonal, each from far outside it to far
// outside it.
inline QByteArray wmfDottedLines(int n)
{
    MetaBytes rec;
    rec.w32(5).w16(0x020C).w16(100).w16(100);              // SETWINDOWEXT
    rec.w32(8).w16(0x02FA).w16(2).w16(1).w16(0).w32(0);   // CREATEPENINDIRECT: dotted
    rec.w32(4).w16(0x012D).w16(0);                         // SELECTOBJECT
    for (int i = 0; i < n; ++i)
        rec.w32(5).w16(0x0214).w16(-30000 + 7 * i).w16(-30000)   // MOVETO (y, x)
            .w32(5).w16(0x0213).w16(30000 - 5 * i).w16(30000);   // LINETO
    return wmfWith(rec.b, 100, 100);
}

// A WMF filled blue.
inline QByteArray wmfBlue()
{
    MetaBytes rec;
    rec.w32(7).w16(0x02FC).w16(0).w32(0x00FF0000).w16(0).w32(4).w16(0x012D).w16(0)   // blue brush
        .w32(7).w16(0x041B).w16(1000).w16(1000).w16(0).w16(0);
    return wmfWith(rec.b, 1000, 1000);
}

// An EMF of n small ellipses.
inline QByteArray emfEllipses(int n)
{
    MetaBytes rec;
    for (int i = 0; i < n; ++i)
        rec.w32(42).w32(24).w32(i % 90).w32(i % 90).w32(i % 90 + 10).w32(i % 90 + 10);   // EMR_ELLIPSE
    rec.w32(14).w32(20).w32(0).w32(16).w32(20);                                          // EMR_EOF
    const quint32 total = quint32(88 + rec.b.size());
    MetaBytes head;
    head.w32(1).w32(88).w32(0).w32(0).w32(99).w32(99).w32(0).w32(0).w32(1000).w32(1000)
        .w32(0x464D4520).w32(0x10000).w32(total).w32(quint32(n + 2)).w16(1).w16(0)
        .w32(0).w32(0).w32(0).w32(1000).w32(1000).w32(100).w32(100);
    return head.b + rec.b;
}

// A stand-in for the metafile converter: a shell script with the given body.
inline QString standInConverter(const QString& folder, const QString& name, const QString& body)
{
    const QString path = folder + QLatin1Char('/') + name;
    writeBytes(path, (QStringLiteral("#!/bin/sh\n") + body + QStringLiteral("\n")).toUtf8());
    ::chmod(QFile::encodeName(path).constData(), 0700);
    return path;
}

// A picture the stand-ins hand back: a 100 x 100 SVG filled blue.
inline QByteArray blueSvg()
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\" viewBox=\"0 0 100 100\">"
           "<rect x=\"0\" y=\"0\" width=\"100\" height=\"100\" style=\"fill:#0000ff;stroke:none\"/></svg>";
}

inline bool isBlue(QRgb c) { return qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60; }

} // namespace printtest
