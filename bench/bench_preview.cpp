// Preview benchmark: a report of 1,000 pages of dense tables opened in the
// print preview, every page visited in turn, against the floor of drawing the
// same pages at the same size straight from a document already read and parsed
// in this process. CPU time, road and floor called in turn, best of several
// rounds. The same is measured at 100 pages: the cost of a page must stay flat
// as the report grows. The time from opening the preview to its first page
// shown is taken at both sizes as well (best of the rounds): it must not grow
// with the report. Prints the times, the cost of a page at both sizes and the
// peak memory, then "ratio R (bar B)" as its last line; exits non-zero above
// the bar, when a page's cost grows with the report beyond the floor's own
// growth, when the first page takes longer at 1,000 pages than the bar allows
// against 100 pages, or above the memory bar.

#include "BenchUtil.h"

#include "print/Quendrix_Class.h"
#include "print/Quendrix_Imagedsp.h"
#include "print/QuendrixInterpreter.h"
#include "print/QuendrixServices.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kRows = 55;
constexpr double kBar = 1.5;
// Growth of a page's cost from 100 to 1,000 pages, measured against the
// floor's own growth (which the machine's caches and load give both alike):
// a preview that re-read the file for every page would give about 10.
constexpr double kGrowthBar = 1.5;
constexpr double kMemoryBarMiB = 300;
// The first page at 1,000 pages against the first page at 100 pages: a preview
// that reads the whole report before its first page gives about 10.
constexpr double kFirstPageBar = 1.5;
constexpr int kRounds = 3;

const QString kFace = QStringLiteral("ＭＳ ゴシック");

// A ledger: a heading, 55 rows of five columns and a rule under each row.
QString writeReport(const QString& path, int pages)
{
    TQuendrix q;
    q.DataFile = path;
    q.BeginDoc(false);
    const QString k = QStringLiteral("黒"), off = QStringLiteral("OFF");
    long long balance = 1'250'000;
    for (int p = 0; p < pages; ++p) {
        q.NText(1000, 150, QStringLiteral("総勘定元帳"), kFace, 16, QString(), k, off, QStringLiteral("CENTER"), 0);
        q.NText(2000, 250, QStringLiteral("PAGE %1").arg(p + 1, 4), kFace, 9, QString(), k, off, QStringLiteral("RIGHT"), 0);
        q.Line(150, 300, 2000, 300, 4, 0, k);
        for (int r = 0; r < kRows; ++r) {
            const int y = 405 + r * 44;
            const long long amount = 1000 + (p * 7919 + r * 104729) % 900000;
            balance += (r % 3 == 0) ? -amount : amount;
            q.NText(170, y, QStringLiteral("2026/%1/%2").arg(1 + p % 12, 2, 10, QChar(u'0')).arg(1 + r % 28, 2, 10, QChar(u'0')),
                    kFace, 9, QString(), k, off, QStringLiteral("LEFT"), 0);
            q.NText(450, y, QStringLiteral("売上高 株式会社取引先%1").arg(r + 1), kFace, 9, QString(), k, off,
                    QStringLiteral("LEFT"), 0);
            q.NText(1300, y, *FormatFloatPattern(QStringLiteral("#,##0"), double(amount)), kFace, 9, QString(), k, off,
                    QStringLiteral("RIGHT"), 0);
            q.NText(1650, y, *FormatFloatPattern(QStringLiteral("#,##0"), double(amount / 10)), kFace, 9, QString(), k,
                    off, QStringLiteral("RIGHT"), 0);
            q.NText(1990, y, *FormatFloatPattern(QStringLiteral("#,##0"), double(balance)), kFace, 9, QString(), k, off,
                    QStringLiteral("RIGHT"), 0);
            q.Line(150, y + 34, 2000, y + 34, 1, 0, k);
        }
        q.Ejectpage();
    }
    q.EndDoc();
    return q.DataFile;
}

// What the preview drew, for the floor to draw the same.
struct Shown {
    int pages = 0;
    double firstPage = 0;   // CPU seconds from the call to the first page shown
    int zoom = 10;
    QSize size;
};

// The road: the preview opened on the report, every page shown once, closed.
Shown runPreview(const QString& data)
{
    Shown shown;
    const double t0 = bench::cpuSeconds();
    QTimer::singleShot(0, [&] {
        shown.firstPage = bench::cpuSeconds() - t0;   // the preview is up with its first page drawn
        auto* f = dynamic_cast<TImageDispForm*>(QApplication::activeModalWidget());
        if (!f)
            return;
        shown.pages = f->PreviewPageCount();
        shown.zoom = f->Zoom();
        shown.size = f->PageImage().size();
        for (int k = 2; k <= f->PreviewPageCount(); ++k)
            f->GoToPage(k);
        f->CloseButton->click();
    });
    TPQdrDEF def = PrintDefDefaults();
    def.DataFile = data;
    def.Title = QStringLiteral("bench");
    ShowPreview(def);
    return shown;
}

// The floor: the same pages, from the text read and indexed beforehand, drawn
// by the interpreter into images of the preview's size.
void runFloor(TQdrPrintText& text, const Shown& shown, double dpi)
{
    TQdrInterpreter in;
    for (int k = 1; k <= shown.pages; ++k) {
        QImage img(shown.size, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        TQdrCanvas cv;
        cv.Painter = &p;
        cv.DPI = QdrRound(dpi);
        cv.XScale = cv.YScale = dpi / 254.0;
        cv.Zoom = shown.zoom;
        cv.PaperLengthMM = 297;
        text.SetPosition(text.PageStart(k));
        in.DrawPageNo = k;
        in.ImageOut(QStringLiteral("DAT"), text, cv, k % 2 == 0, 0, 0, 0);
        p.end();
        bench::keep(img.constBits());
    }
}

struct Measure {
    double road = 0, floor = 0;
    int pages = 0;
    double firstPage = 1e300;
};

Measure measure(const QString& data, double dpi)
{
    const Shown shown = runPreview(data);   // also warms the font caches
    std::printf("peak memory after one preview of %d pages %.0f MiB\n", shown.pages, bench::peakMemoryMiB());
    TQdrPrintText parsed;
    parsed.Open(data);
    parsed.PageCount();
    double firstPage = shown.firstPage;
    const std::vector<double> best = bench::bestOfInTurn(kRounds, {[&] {
                                                                      firstPage = std::min(firstPage, runPreview(data).firstPage);
                                                                  },
                                                                  [&] { runFloor(parsed, shown, dpi); }});
    return Measure{best[0], best[1], shown.pages, firstPage};
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    const double dpi = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->logicalDotsPerInchX() : 96;
    const Measure small = measure(writeReport(dir.filePath(QStringLiteral("r100.tmp")), 100), dpi);
    std::printf("peak memory after 100 pages %.0f MiB\n", bench::peakMemoryMiB());
    const QString large1000 = writeReport(dir.filePath(QStringLiteral("r1000.tmp")), 1000);
    std::printf("peak memory after writing 1000 pages %.0f MiB\n", bench::peakMemoryMiB());
    const Measure large = measure(large1000, dpi);
    if (small.pages != 100 || large.pages != 1000) {
        std::printf("the preview showed %d and %d pages, not 100 and 1000\n", small.pages, large.pages);
        return 2;
    }
    const double perSmall = small.road / small.pages * 1000, perLarge = large.road / large.pages * 1000;
    const double floorGrowth = (large.floor / large.pages) / (small.floor / small.pages);
    const double growth = perLarge / perSmall / floorGrowth;
    const double memory = bench::peakMemoryMiB();
    std::printf("rows a page %d, best of %d rounds in CPU time\n", kRows, kRounds);
    std::printf("100 pages: preview %.3f s, floor %.3f s; a page %.2f ms (floor %.2f ms)\n", small.road, small.floor,
                perSmall, small.floor / small.pages * 1000);
    std::printf("1000 pages: preview %.3f s, floor %.3f s; a page %.2f ms (floor %.2f ms)\n", large.road, large.floor,
                perLarge, large.floor / large.pages * 1000);
    std::printf("cost of a page at 1000 over 100 pages: preview %.2f, floor %.2f, preview against floor %.2f (bar %.1f)\n",
                perLarge / perSmall, floorGrowth, growth, kGrowthBar);
    const double firstGrowth = large.firstPage / small.firstPage;
    std::printf("first page shown: 100 pages %.3f s, 1000 pages %.3f s, 1000 over 100 %.2f (bar %.1f)\n",
                small.firstPage, large.firstPage, firstGrowth, kFirstPageBar);
    std::printf("peak memory %.0f MiB (bar %.0f)\n", memory, kMemoryBarMiB);
    const int ratio = bench::ratioLine(large.road, large.floor, kBar);
    return (ratio != 0 || growth > kGrowthBar || firstGrowth > kFirstPageBar || memory > kMemoryBarMiB) ? 1 : 0;
}
