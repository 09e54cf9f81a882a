// Metafile pictures on the page: WMF files in every mapping mode, and pictures
// as drawing programs write them (tests/print/pictures, made as its README
// says), drawn by the interpreter, shown by the preview and printed to PDF.

#include "PrintTestUtil.h"

#include "MessageRecorder.h"
#include "print/Quendrix_Imagedsp.h"
#include "print/Quendrix_PrintIng.h"
#include "print/QuendrixServices.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QSet>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace printtest;

namespace {

QString pictureFile(const char* name)
{
    return QStringLiteral(NV_PRINT_PICTURES_DIR "/") + QString::fromLatin1(name);
}

bool isRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80; }
bool isGreen(QRgb c) { return qGreen(c) > 200 && qRed(c) < 80 && qBlue(c) < 80; }
bool isWhite(QRgb c) { return qRed(c) > 245 && qGreen(c) > 245 && qBlue(c) > 245; }

// Pixels that are not white inside `area` but outside `keep`.
int inkOutside(const QImage& img, const QRect& area, const QRect& keep)
{
    int n = 0;
    const QRect c = area.intersected(img.rect());
    for (int y = c.top(); y <= c.bottom(); ++y)
        for (int x = c.left(); x <= c.right(); ++x)
            if (!keep.contains(x, y) && !isWhite(img.pixel(x, y)))
                ++n;
    return n;
}

// A placeable WMF (1440 units an inch) whose bounds are `bounds` in the
// records' logical units: the given mapping mode (0: none set), window origin
// and extent; the left half of the bounds red, the right half blue, and a
// green block beside the bounds that nothing may show.
QByteArray wmfMapped(int mode, const QRect& bounds, const QPoint& origin, const QSize& extent)
{
    MetaBytes rec;
    if (mode != 0)
        rec.w32(4).w16(0x0103).w16(mode);                                      // SETMAPMODE
    rec.w32(5).w16(0x020B).w16(origin.y()).w16(origin.x());                     // SETWINDOWORG y, x
    rec.w32(5).w16(0x020C).w16(extent.height()).w16(extent.width());            // SETWINDOWEXT y, x
    rec.w32(8).w16(0x02FA).w16(5).w16(0).w16(0).w32(0);                         // null pen -> 0
    rec.w32(4).w16(0x012D).w16(0);
    const int l = bounds.left(), t = bounds.top(), r = bounds.left() + bounds.width();
    const int b = bounds.top() + bounds.height(), mid = l + bounds.width() / 2;
    auto fill = [&](quint32 bgr, int left, int top, int right, int bottom, int id) {
        rec.w32(7).w16(0x02FC).w16(0).w32(bgr).w16(0);                          // solid brush -> id
        rec.w32(4).w16(0x012D).w16(id);
        rec.w32(7).w16(0x041B).w16(bottom).w16(right).w16(top).w16(left);       // RECTANGLE
    };
    fill(0x000000FF, l, t, mid, b, 1);
    fill(0x00FF0000, mid, t, r, b, 2);
    fill(0x0000FF00, r, t, r + bounds.width(), b, 3);
    rec.w32(3).w16(0);
    MetaBytes placeable;
    placeable.w32(0x9AC6CDD7).w16(0).w16(l).w16(t).w16(r).w16(b).w16(1440).w32(0);
    int sum = 0;
    for (int i = 0; i < 20; i += 2)
        sum ^= quint8(placeable.b[i]) | (quint8(placeable.b[i + 1]) << 8);
    placeable.w16(sum);
    MetaBytes head;
    head.w16(1).w16(9).w16(0x0300).w32(quint32(9 + rec.b.size() / 2)).w16(4).w32(8).w16(0);
    return placeable.b + head.b + rec.b;
}

class PicturesTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    MessageRecorder messages;
    TQdrInterpreter in;

    void SetUp() override { QdrForgetMetafiles(); }
    void TearDown() override { QdrForgetMetafiles(); }

    // A one-page document: the picture in `rect` (0.1 mm) and a line under it.
    QString pictureDoc(const QString& picture, const QRect& rect)
    {
        return writeDoc(dir.filePath(QStringLiteral("pic.tmp")), [&](TQuendrix& q) {
            q.Image(rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1, picture, 0);
            q.Line(rect.left(), rect.bottom() + 300, rect.right() + 1, rect.bottom() + 300, 3, 0, QStringLiteral("黒"));
            q.Ejectpage();
        });
    }
};

} // namespace

// A WMF lies in its rectangle, filling it as its placeable header's bounds
// say, in every mapping mode, with windows that are not square or do not
// start at 0,0; what its records draw outside the bounds is not shown.
TEST_F(PicturesTest, WmfInEveryMappingModeFillsItsRectangleAndNoMore)
{
    const struct {
        const char* name;
        int mode;
        QRect bounds;
        QPoint origin;
        QSize extent;
    } cases[] = {
        {"no mapping mode (placeable default)", 0, QRect(0, 0, 800, 400), QPoint(0, 0), QSize(800, 400)},
        {"text", 1, QRect(0, 0, 600, 300), QPoint(0, 0), QSize(600, 300)},
        {"text, window elsewhere", 1, QRect(-300, 200, 600, 300), QPoint(-300, 200), QSize(600, 300)},
        {"isotropic, square window", 7, QRect(0, 0, 1000, 1000), QPoint(0, 0), QSize(1000, 1000)},
        {"isotropic, wide window elsewhere", 7, QRect(500, -200, 2000, 1000), QPoint(500, -200), QSize(2000, 1000)},
        {"anisotropic, as a drawing program writes it", 8, QRect(0, 0, 3779, 1889), QPoint(0, 0), QSize(3779, 1889)},
        {"anisotropic, tall window elsewhere", 8, QRect(-1000, -3000, 1000, 4000), QPoint(-1000, -3000), QSize(1000, 4000)},
        {"anisotropic, y upwards", 8, QRect(0, 0, 800, 400), QPoint(0, 400), QSize(800, -400)},
    };
    const QRect rect(200, 300, 800, 400);   // 0.1 mm, one pixel each
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        const QString wmf = dir.filePath(QStringLiteral("mapped.wmf"));
        QFile::remove(wmf);   // a new file: the kept result of the last case is not taken
        writeBytes(wmf, wmfMapped(t.mode, t.bounds, t.origin, t.extent));
        in.ClearDiagnostics();
        in.PageNumberList.clear();
        const QString data = writeDoc(dir.filePath(QStringLiteral("d.tmp")), [&](TQuendrix& q) {
            q.Image(200, 300, 1000, 700, wmf, 0);
            q.Ejectpage();
        });
        const Rendered r = renderPage(in, data, 1);
        EXPECT_TRUE(in.Diagnostics().empty());
        for (const QPoint at : {QPoint(205, 305), QPoint(400, 500), QPoint(595, 695)})
            EXPECT_TRUE(isRed(r.image.pixel(at))) << at.x() << "," << at.y();
        for (const QPoint at : {QPoint(605, 305), QPoint(800, 500), QPoint(995, 695)})
            EXPECT_TRUE(isBlue(r.image.pixel(at))) << at.x() << "," << at.y();
        EXPECT_EQ(inkOutside(r.image, QRect(0, 0, 2100, 1500), rect.adjusted(-2, -2, 2, 2)), 0);
    }
}

namespace {

// A placeable WMF of 1000 x 700 logical units in the given mapping mode (0:
// none set), window 1000 x 700 from 0,0: a frame of a 75-unit pen around
// 100,100-900,600, the word HI of a 100-unit font at 300,400 (top aligned),
// and a dashed line of a 20-unit pen at y 665 from x 100 to 900. The pens and
// the font are made before the mapping is set where `objectsFirst`. The
// dashed line runs from x `dashFrom` to `dashTo`.
QByteArray wmfLengths(int mode, bool objectsFirst, int dashFrom = 100, int dashTo = 900)
{
    MetaBytes rec;
    auto objects = [&] {
        rec.w32(8).w16(0x02FA).w16(0).w16(75).w16(0).w32(0);          // solid pen, 75 wide -> 0
        rec.w32(8).w16(0x02FA).w16(1).w16(20).w16(0).w32(0);          // dashed pen, 20 wide -> 1
        rec.w32(7).w16(0x02FC).w16(1).w32(0).w16(0);                  // null brush -> 2
        QByteArray face("Arial");
        face.resize(32, '\0');
        rec.w32(3 + 9 + 16).w16(0x02FB).w16(100).w16(0).w16(0).w16(0).w16(400).w32(0).w32(0).raw(face);   // font -> 3
    };
    if (objectsFirst)
        objects();
    if (mode != 0)
        rec.w32(4).w16(0x0103).w16(mode);                   // SETMAPMODE
    rec.w32(5).w16(0x020B).w16(0).w16(0);                   // SETWINDOWORG
    rec.w32(5).w16(0x020C).w16(700).w16(1000);              // SETWINDOWEXT y, x
    if (!objectsFirst)
        objects();
    for (int id : {0, 2, 3})
        rec.w32(4).w16(0x012D).w16(id);                     // SELECTOBJECT
    rec.w32(7).w16(0x041B).w16(600).w16(900).w16(100).w16(100);   // RECTANGLE
    rec.w32(7).w16(0x0521).w16(2).raw("HI").w16(400).w16(300);    // TEXTOUT
    rec.w32(4).w16(0x012D).w16(1);
    rec.w32(5).w16(0x0214).w16(665).w16(dashFrom);                // MOVETO y, x
    rec.w32(5).w16(0x0213).w16(665).w16(dashTo);                  // LINETO y, x
    return wmfWith(rec.b, 1000, 700);
}

// Runs of dark pixels along a row from x0 to x1: their lengths, in order.
QList<int> darkRuns(const QImage& img, int y, int x0, int x1)
{
    QList<int> runs;
    int run = 0;
    for (int x = x0; x <= x1; ++x) {
        if (isDark(img.pixel(x, y))) {
            ++run;
        } else if (run > 0) {
            runs.append(run);
            run = 0;
        }
    }
    if (run > 0)
        runs.append(run);
    return runs;
}

} // namespace

// The lengths of a WMF go through the same mapping as its coordinates in
// every mapping mode, whenever its pens and fonts are made: a picture drawn
// one pixel a logical unit shows its 75-unit frame 75 pixels wide across and
// down, its dashes of a 20-unit pen 120 units long (and their round ends) with
// gaps between, and its letters of a 100-unit font about 70 pixels high.
TEST_F(PicturesTest, WmfPenWidthsDashesAndLettersScaleWithTheMapping)
{
    const struct {
        const char* name;
        int mode;
        bool objectsFirst;
    } cases[] = {
        {"no mapping mode (placeable default)", 0, true},
        {"text", 1, true},
        {"isotropic", 7, true},
        {"anisotropic, pens made before the window (as drawing programs write)", 8, true},
        {"anisotropic, pens made after the window", 8, false},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        QdrForgetMetafiles();
        const QString wmf = dir.filePath(QStringLiteral("lengths.wmf"));
        QFile::remove(wmf);
        writeBytes(wmf, wmfLengths(t.mode, t.objectsFirst));
        in.ClearDiagnostics();
        in.PageNumberList.clear();
        // 0.1 mm a pixel: the picture's origin at 200,300, one pixel a unit.
        const QString data = writeDoc(dir.filePath(QStringLiteral("d.tmp")), [&](TQuendrix& q) {
            q.Image(200, 300, 1200, 1000, wmf, 0);
            q.Ejectpage();
        });
        const Rendered r = renderPage(in, data, 1);
        EXPECT_TRUE(in.Diagnostics().empty());
        // The frame's left edge across the middle row, its top edge down the middle column.
        const QList<int> left = darkRuns(r.image, 300 + 350, 200, 200 + 300);
        ASSERT_EQ(left.size(), 1);
        EXPECT_NEAR(left[0], 75, 3);
        int top = 0;
        for (int y = 300; y <= 300 + 300; ++y)
            top += isDark(r.image.pixel(200 + 500, y)) ? 1 : 0;
        EXPECT_NEAR(top, 75, 3);
        // The letters: inside the frame, standing on the line a font's height
        // under 400 (aligned at their top), about 0.7 of the font high.
        const QRect letters = inkBox(r.image, QRect(200 + 200, 300 + 200, 600, 330));
        ASSERT_FALSE(letters.isNull());
        EXPECT_NEAR(letters.bottom(), 300 + 500, 8);
        EXPECT_GT(letters.height(), 55);
        EXPECT_LT(letters.height(), 100);
        EXPECT_GT(letters.width(), 60);   // two letters of about 0.4 of the font each
        EXPECT_LT(letters.width(), 130);
        // The dashes: 120 units and the 20-unit pen's round ends, gaps of 20.
        const QList<int> dashes = darkRuns(r.image, 300 + 665, 200 + 50, 200 + 950);
        ASSERT_GE(dashes.size(), 4);
        EXPECT_NEAR(dashes[0], 140, 6);
        EXPECT_NEAR(dashes[1], 140, 6);
        EXPECT_LE(dashes.size(), 7);
    }
}

// A dashed line from far outside a picture to far outside it shows inside it
// the very dashes of the same line drawn from inside: where its pattern
// reaches the frame is kept when what lies outside is left out.
TEST_F(PicturesTest, ADashedLineFromFarOutsideShowsItsDashesWhereTheyFall)
{
    auto band = [&](int from, int to) {
        QdrForgetMetafiles();
        const QString wmf = dir.filePath(QStringLiteral("dash%1.wmf").arg(from));
        writeBytes(wmf, wmfLengths(8, true, from, to));
        const QString data = writeDoc(dir.filePath(QStringLiteral("d.tmp")), [&](TQuendrix& q) {
            q.Image(200, 300, 1200, 1000, wmf, 0);
            q.Ejectpage();
        });
        // The line's row, between the ends of the line drawn from inside.
        return renderPage(in, data, 1).image.copy(200 + 120, 300 + 640, 760, 50);
    };
    // 190 periods of the pattern (120 + 40 units) before the line's start at 100.
    const QImage inside = band(100, 900), outside = band(100 - 190 * 160, 30000);
    int differ = 0;
    for (int y = 0; y < inside.height(); ++y)
        for (int x = 0; x < inside.width(); ++x)
            differ += isDark(inside.pixel(x, y)) != isDark(outside.pixel(x, y));
    EXPECT_LE(differ, 40);
    EXPECT_GT(darkIn(inside, inside.rect()), 2000);
}

namespace {

struct DrawingCase {
    const char* file;
    QRect rect;    // 0.1 mm
    bool shapes;   // the shapes drawing (else the word HELLO)
};

const DrawingCase kDrawings[] = {
    {"shapes-inkscape.wmf", QRect(300, 400, 800, 400), true},
    {"shapes-inkscape.emf", QRect(300, 400, 800, 400), true},
    {"text-inkscape.wmf", QRect(300, 400, 800, 200), false},
    {"text-libreoffice.wmf", QRect(300, 400, 800, 200), false},
};

// Checks a page image where one millimetre is `k` pixels.
void expectDrawingInItsRectangle(const QImage& img, double k, const DrawingCase& d)
{
    auto px = [k](double tenths) { return int(std::lround(tenths * k / 10.0)); };
    const QRect rect(px(d.rect.left()), px(d.rect.top()), px(d.rect.width()), px(d.rect.height()));
    const int margin = std::max(2, px(5));   // half a millimetre for the edges' smoothing
    // Around the rectangle, 15 mm each way (the line under it is 30 mm down): nothing.
    const QRect around = rect.adjusted(-px(150), -px(150), px(150), px(150));
    EXPECT_EQ(inkOutside(img, around, rect.adjusted(-margin, -margin, margin, margin)), 0);
    if (d.shapes) {
        // The red square in the top left corner, the green one in the bottom
        // right corner (each 15 % of the width), the blue ellipse in the middle.
        auto at = [&](double fx, double fy) {
            return img.pixel(rect.left() + int(fx * rect.width()), rect.top() + int(fy * rect.height()));
        };
        EXPECT_TRUE(isRed(at(0.03, 0.06)));
        EXPECT_TRUE(isRed(at(0.12, 0.24)));
        EXPECT_TRUE(isWhite(at(0.20, 0.5)));
        EXPECT_TRUE(isGreen(at(0.97, 0.94)));
        EXPECT_TRUE(isGreen(at(0.88, 0.76)));
        EXPECT_TRUE(isBlue(at(0.5, 0.5)));
        EXPECT_TRUE(isBlue(at(0.3, 0.5)));
        EXPECT_TRUE(isWhite(at(0.5, 0.1)));
    } else {
        // The letters spread over most of the rectangle, not a slice of it.
        const QRect ink = inkBox(img, rect);
        ASSERT_FALSE(ink.isNull());
        EXPECT_GT(ink.width(), rect.width() / 2);
        EXPECT_GT(ink.height(), rect.height() / 2);
        EXPECT_GT(darkIn(img, rect), rect.width() * rect.height() / 10);
    }
}

} // namespace

// The pictures of drawing programs lie in their rectangles, drawn whole,
// in the preview and in the printed PDF.
TEST_F(PicturesTest, DrawingProgramPicturesLieInTheirRectangleInPreviewAndPdf)
{
    for (const DrawingCase& d : kDrawings) {
        SCOPED_TRACE(d.file);
        QdrForgetMetafiles();
        QFile::remove(PrintErrorLogPath());
        const QString data = pictureDoc(pictureFile(d.file), d.rect);
        // The printed PDF, read back at 100 dpi.
        const QString pdf = dir.filePath(QStringLiteral("pic.pdf"));
        QFile::remove(pdf);
        TPQdrDEF s = PrintDefDefaults();
        s.DataFile = data;
        s.PdfFileName = pdf;
        s.ShowDLG = false;
        ASSERT_EQ(RunPrint(s), -1);
        const QImage page = pdfPageImage(pdf, 1, 100, dir.path());
        ASSERT_FALSE(page.isNull());
        expectDrawingInItsRectangle(page, 100 / 25.4, d);
        // The preview, once the picture has come in.
        TPQdrDEF v = PrintDefDefaults();
        v.DataFile = data;
        v.Title = QStringLiteral("図の試験");
        QTimer::singleShot(0, [&] {
            auto* f = dynamic_cast<TImageDispForm*>(QApplication::activeModalWidget());
            ASSERT_NE(f, nullptr);
            const double k = f->PixelsPerMM();
            const QRect shown(int(d.rect.left() * k / 10), int(d.rect.top() * k / 10), int(d.rect.width() * k / 10),
                              int(d.rect.height() * k / 10));
            EXPECT_TRUE(QTest::qWaitFor([&] { return inkOutside(f->PageImage(), shown, QRect()) > 0; }, 15000));
            expectDrawingInItsRectangle(f->PageImage(), k, d);
            f->close();
        });
        ShowPreview(v);
        EXPECT_FALSE(QFile::exists(PrintErrorLogPath())) << readBytes(PrintErrorLogPath()).toStdString();
    }
}

namespace {

// The circles drawing of 18,011 records, unpacked into `folder`.
QString circlesEmf(const QString& folder)
{
    const QString path = folder + QStringLiteral("/circles.emf");
    const QByteArray emf = qUncompress(readBytes(pictureFile("circles-inkscape.emf.qz")));
    writeBytes(path, emf);
    return emf.size() == 436452 ? path : QString();
}

// Colours in a region (white and near-white left out).
int coloursIn(const QImage& img, const QRect& region)
{
    QSet<QRgb> seen;
    const QRect c = region.intersected(img.rect());
    for (int y = c.top(); y <= c.bottom(); y += 2)
        for (int x = c.left(); x <= c.right(); x += 2)
            if (!isWhite(img.pixel(x, y)))
                seen.insert(img.pixel(x, y) & 0xF0F0F0);
    return int(seen.size());
}

// An EMF of n large ellipses over each other, white with black outlines: cheap
// to convert, costly to draw.
QByteArray emfLargeEllipses(int n)
{
    MetaBytes rec;
    for (int i = 0; i < n; ++i)
        rec.w32(42).w32(24).w32(i % 60).w32(i % 80).w32(1000 - i % 70).w32(1000 - i % 50);   // EMR_ELLIPSE
    rec.w32(14).w32(20).w32(0).w32(16).w32(20);                                                 // EMR_EOF
    const quint32 total = quint32(88 + rec.b.size());
    MetaBytes head;
    head.w32(1).w32(88).w32(0).w32(0).w32(999).w32(999).w32(0).w32(0).w32(10000).w32(10000)
        .w32(0x464D4520).w32(0x10000).w32(total).w32(quint32(n + 2)).w16(1).w16(0)
        .w32(0).w32(0).w32(0).w32(1000).w32(1000).w32(100).w32(100);
    return head.b + rec.b;
}

} // namespace

// A drawing program writes some 18 records a shape: its drawing of 1,000
// circles (18,011 records) prints whole, in the PDF and in the preview, with
// nothing in the log.
TEST_F(PicturesTest, DrawingsOfTensOfThousandsOfRecordsPrint)
{
    const QString emf = circlesEmf(dir.path());
    ASSERT_FALSE(emf.isEmpty());
    QFile::remove(PrintErrorLogPath());
    const QRect rect(200, 400, 1000, 1000);   // 0.1 mm: 100 x 100 mm as drawn
    const QString data = pictureDoc(emf, rect);
    const QString pdf = dir.filePath(QStringLiteral("circles.pdf"));
    TPQdrDEF s = PrintDefDefaults();
    s.DataFile = data;
    s.PdfFileName = pdf;
    s.ShowDLG = false;
    ASSERT_EQ(RunPrint(s), -1);
    const QImage page = pdfPageImage(pdf, 1, 100, dir.path());
    ASSERT_FALSE(page.isNull());
    const double k = 100 / 25.4;
    const QRect shown(int(20 * k), int(40 * k), int(100 * k), int(100 * k));
    EXPECT_GT(coloursIn(page, shown), 100);
    EXPECT_GT(darkIn(page, shown), shown.width() * shown.height() / 50);   // the outlines
    EXPECT_FALSE(QFile::exists(PrintErrorLogPath())) << readBytes(PrintErrorLogPath()).toStdString();
    TPQdrDEF v = PrintDefDefaults();
    v.DataFile = data;
    QTimer::singleShot(0, [&] {
        auto* f = dynamic_cast<TImageDispForm*>(QApplication::activeModalWidget());
        ASSERT_NE(f, nullptr);
        const double pk = f->PixelsPerMM();
        const QRect there(int(20 * pk), int(40 * pk), int(100 * pk), int(100 * pk));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !f->PicturesPending(); }, 15000));
        EXPECT_GT(coloursIn(f->PageImage(), there), 100);
        f->close();
    });
    ShowPreview(v);
    EXPECT_FALSE(QFile::exists(PrintErrorLogPath())) << readBytes(PrintErrorLogPath()).toStdString();
}

// A zoom step of the preview shows its page at once, the picture included or
// standing in, without drawing the picture on the window's thread: a step costs
// far less than drawing the picture once at that size (what every step cost
// when the picture was drawn with the page). The picture at the new size comes
// in when drawn.
TEST_F(PicturesTest, ZoomStepsShowThePageAtOnceAndDrawPicturesInTheBackground)
{
    const QString emf = dir.filePath(QStringLiteral("ellipses.emf"));
    writeBytes(emf, emfLargeEllipses(500));
    const QRect rect(200, 400, 1600, 1600);
    const QString data = writeDoc(dir.filePath(QStringLiteral("zoom.tmp")), [&](TQuendrix& q) {
        q.NText(200, 200, QStringLiteral("HEADING"), QStringLiteral("ＭＳ ゴシック"), 20, QString(), QStringLiteral("黒"),
                QStringLiteral("OFF"), QStringLiteral("LEFT"), 0);
        q.Image(rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1, emf, 0);
        q.Ejectpage();
    });
    TPQdrDEF v = PrintDefDefaults();
    v.DataFile = data;
    v.Zoom = 10;
    QTimer::singleShot(0, [&] {
        auto* f = dynamic_cast<TImageDispForm*>(QApplication::activeModalWidget());
        ASSERT_NE(f, nullptr);
        f->SetZoom(10);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !f->PicturesPending(); }, 30000));
        auto heading = [&] {
            const double k = f->PixelsPerMM();
            return darkIn(f->PageImage(), QRect(int(20 * k), int(15 * k), int(40 * k), int(10 * k)));
        };
        auto picture = [&] {
            const double k = f->PixelsPerMM();
            return darkIn(f->PageImage(), QRect(int(30 * k), int(50 * k), int(140 * k), int(140 * k)));
        };
        EXPECT_GT(picture(), 0);
        // Drawing the picture once at the largest zoom's size, as the page did at every step.
        double once = 0;
        {
            const double k = f->PixelsPerMM() * 2;
            QImage img(int(160 * k), int(160 * k), QImage::Format_RGB32);
            img.fill(Qt::white);
            QPainter p(&img);
            QElapsedTimer clock;
            clock.start();
            EXPECT_EQ(QdrDrawMetafile(p, QRectF(img.rect()), emf, QStringLiteral("EMF"), true), TQdrMetafileResult::Drawn);
            once = double(clock.nsecsElapsed());
        }
        double steps = 0;
        int n = 0;
        for (int z = 11; z <= 20; ++z, ++n) {
            QElapsedTimer clock;
            clock.start();
            f->SetZoom(z);
            steps += double(clock.nsecsElapsed());
            EXPECT_GT(heading(), 0) << z;   // the page is there at once
        }
        EXPECT_LT(steps / n, once / 3) << "a step " << steps / n / 1e6 << " ms, the picture once " << once / 1e6 << " ms";
        EXPECT_TRUE(QTest::qWaitFor([&] { return !f->PicturesPending(); }, 30000));
        EXPECT_GT(picture(), 0);
        f->close();
    });
    ShowPreview(v);
}

// A zoom step never draws a picture on the window's thread: every drawing runs
// on another thread, and a step returns, its page shown with the picture's
// image of another size standing in, while the drawing at the new size is
// still held back. When that drawing comes in, the page is drawn again where
// the picture lies, and what shows is the page drawn whole with the picture.
TEST_F(PicturesTest, AZoomStepReturnsWhileThePictureIsDrawnOnAnotherThread)
{
    const QString emf = dir.filePath(QStringLiteral("ellipses.emf"));
    writeBytes(emf, emfLargeEllipses(60));
    const QString data = writeDoc(dir.filePath(QStringLiteral("hold.tmp")), [&](TQuendrix& q) {
        q.NText(200, 200, QStringLiteral("HEADING"), QStringLiteral("ＭＳ ゴシック"), 20, QString(), QStringLiteral("黒"),
                QStringLiteral("OFF"), QStringLiteral("LEFT"), 0);
        q.Image(200, 400, 1400, 1600, emf, 0);
        // Text over the picture and beside it: drawn again with the picture.
        q.NText(300, 1000, QStringLiteral("OVER THE PICTURE"), QStringLiteral("ＭＳ ゴシック"), 12, QString(),
                QStringLiteral("黒"), QStringLiteral("OFF"), QStringLiteral("LEFT"), 0);
        q.NText(1500, 1000, QStringLiteral("BESIDE"), QStringLiteral("ＭＳ ゴシック"), 12, QString(), QStringLiteral("黒"),
                QStringLiteral("OFF"), QStringLiteral("LEFT"), 0);
        q.Ejectpage();
    });
    // The drawings seen, by thread; those of other threads wait while `hold` is set.
    std::mutex m;
    std::condition_variable cv;
    bool hold = false;
    int onCaller = 0, elsewhere = 0, held = 0;
    const std::thread::id caller = std::this_thread::get_id();
    const TQdrMetafileDrawObserver previous = QdrSetMetafileDrawObserver([&] {
        std::unique_lock g(m);
        if (std::this_thread::get_id() == caller) {
            ++onCaller;
            return;
        }
        ++elsewhere;
        if (hold) {
            ++held;
            cv.notify_all();
            cv.wait_for(g, std::chrono::seconds(20), [&] { return !hold; });
        }
    });
    auto release = [&] {
        std::lock_guard g(m);
        hold = false;
        cv.notify_all();
    };
    QImage patched;
    TPQdrDEF v = PrintDefDefaults();
    v.DataFile = data;
    v.Zoom = 10;
    QTimer::singleShot(0, [&] {
        auto* f = dynamic_cast<TImageDispForm*>(QApplication::activeModalWidget());
        ASSERT_NE(f, nullptr);
        f->SetZoom(10);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !f->PicturesPending(); }, 15000));
        auto inPicture = [&] {
            const double k = f->PixelsPerMM();
            return darkIn(f->PageImage(), QRect(int(25 * k), int(45 * k), int(110 * k), int(110 * k)));
        };
        EXPECT_GT(inPicture(), 0);
        {
            std::lock_guard g(m);
            EXPECT_GT(elsewhere, 0);
            hold = true;
        }
        // Twice the size: a size not drawn yet, whose drawing is held back.
        f->SetZoom(20);
        EXPECT_TRUE(f->PicturesPending());
        const double k = f->PixelsPerMM();
        EXPECT_GT(darkIn(f->PageImage(), QRect(int(20 * k), int(15 * k), int(40 * k), int(10 * k))), 0);   // the heading
        EXPECT_GT(inPicture(), 0);   // the image of 100 % stands in
        {
            std::unique_lock g(m);
            EXPECT_EQ(onCaller, 0);
            // The drawing at the new size has begun on its thread and waits.
            EXPECT_TRUE(cv.wait_for(g, std::chrono::seconds(15), [&] { return held > 0; }));
        }
        release();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !f->PicturesPending(); }, 15000));
        patched = f->PageImage();
        f->close();
    });
    ShowPreview(v);
    release();
    // The same page shown afresh at 200 %, its picture's image kept: drawn whole at once.
    v.Zoom = 20;
    QImage whole;
    QTimer::singleShot(0, [&] {
        auto* f = dynamic_cast<TImageDispForm*>(QApplication::activeModalWidget());
        ASSERT_NE(f, nullptr);
        f->SetZoom(20);
        EXPECT_FALSE(f->PicturesPending());
        whole = f->PageImage();
        f->close();
    });
    ShowPreview(v);
    QdrSetMetafileDrawObserver(previous);
    EXPECT_EQ(onCaller, 0);
    ASSERT_FALSE(patched.isNull());
    ASSERT_EQ(patched.size(), whole.size());
    EXPECT_TRUE(patched == whole) << "the page drawn again where the picture lies differs from the page drawn whole";
}

// Zoomed back from a size whose picture is drawn, the page shows the picture
// sharp at once from the larger image kept, with no drawing of its own; a zoom
// further back than a larger image serves sharp draws the picture anew.
TEST_F(PicturesTest, ZoomingBackShowsTheLargerPictureKeptAtOnce)
{
    const QString emf = dir.filePath(QStringLiteral("ellipses.emf"));
    writeBytes(emf, emfLargeEllipses(60));
    const QString data = writeDoc(dir.filePath(QStringLiteral("back.tmp")), [&](TQuendrix& q) {
        q.Image(200, 400, 1400, 1600, emf, 0);
        q.Ejectpage();
    });
    std::atomic<int> drawings{0};
    const TQdrMetafileDrawObserver previous = QdrSetMetafileDrawObserver([&] { ++drawings; });
    TPQdrDEF v = PrintDefDefaults();
    v.DataFile = data;
    v.Zoom = 20;
    QTimer::singleShot(0, [&] {
        auto* f = dynamic_cast<TImageDispForm*>(QApplication::activeModalWidget());
        ASSERT_NE(f, nullptr);
        f->SetZoom(20);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !f->PicturesPending(); }, 15000));
        const int drawn = drawings.load();
        EXPECT_GT(drawn, 0);
        auto inPicture = [&] {
            const double k = f->PixelsPerMM();
            return darkIn(f->PageImage(), QRect(int(25 * k), int(45 * k), int(110 * k), int(110 * k)));
        };
        f->SetZoom(17);
        EXPECT_FALSE(f->PicturesPending());
        EXPECT_GT(inPicture(), 0);
        EXPECT_EQ(drawings.load(), drawn);
        f->SetZoom(13);
        EXPECT_TRUE(f->PicturesPending());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !f->PicturesPending(); }, 15000));
        EXPECT_GT(drawings.load(), drawn);
        EXPECT_GT(inPicture(), 0);
        f->close();
    });
    ShowPreview(v);
    QdrSetMetafileDrawObserver(previous);
}
