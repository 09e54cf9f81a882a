// Print benchmark: a 100-page print-data file of dense tables interpreted and
// drawn into a PDF file, against the floor of drawing the same texts and lines
// straight onto the same kind of PDF device. Both are timed in CPU time, called
// in turn, best of several rounds. Prints both times and the peak memory, then
// "ratio R (bar B)" as its last line, and exits non-zero above the bar.

#include "BenchUtil.h"

#include "print/Quendrix_Class.h"
#include "print/QuendrixInterpreter.h"
#include "print/QuendrixServices.h"

#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kPages = 100;
constexpr int kRows = 55;
constexpr double kBar = 2.0;
constexpr int kRounds = 5;

struct TextItem { int x, y, size; int align; QString text; };
struct LineItem { int x1, y1, x2, y2, width; };
struct Page { std::vector<TextItem> texts; std::vector<LineItem> lines; };

const QString kFace = QStringLiteral("ＭＳ ゴシック");

// The document: a ledger of accounts, 55 rows a page with a heading, five columns and rules.
std::vector<Page> makePages()
{
    std::vector<Page> pages;
    long long balance = 1'250'000;
    for (int p = 0; p < kPages; ++p) {
        Page page;
        page.texts.push_back({1000, 150, 16, 1, QStringLiteral("総勘定元帳")});
        page.texts.push_back({2000, 250, 9, 2, QStringLiteral("PAGE %1").arg(p + 1, 4)});
        page.lines.push_back({150, 300, 2000, 300, 4});
        for (int r = 0; r < kRows; ++r) {
            const int y = 405 + r * 44;
            const long long amount = 1000 + (p * 7919 + r * 104729) % 900000;
            balance += (r % 3 == 0) ? -amount : amount;
            page.texts.push_back({170, y, 9, 0, QStringLiteral("2026/%1/%2").arg(1 + p % 12, 2, 10, QChar(u'0')).arg(1 + r % 28, 2, 10, QChar(u'0'))});
            page.texts.push_back({450, y, 9, 0, QStringLiteral("売上高 株式会社取引先%1").arg(r + 1)});
            page.texts.push_back({1300, y, 9, 2, *FormatFloatPattern(QStringLiteral("#,##0"), double(amount))});
            page.texts.push_back({1650, y, 9, 2, *FormatFloatPattern(QStringLiteral("#,##0"), double(amount / 10))});
            page.texts.push_back({1990, y, 9, 2, *FormatFloatPattern(QStringLiteral("#,##0"), double(balance))});
            page.lines.push_back({150, y + 34, 2000, y + 34, 1});
        }
        pages.push_back(page);
    }
    return pages;
}

QString writeFile(const QString& path, const std::vector<Page>& pages)
{
    TQuendrix q;
    q.DataFile = path;
    q.BeginDoc(false);
    static const char* const align[] = {"LEFT", "CENTER", "RIGHT"};
    for (const Page& page : pages) {
        for (const TextItem& t : page.texts)
            q.NText(t.x, t.y, t.text, kFace, t.size, QString(), QStringLiteral("黒"), QStringLiteral("OFF"),
                    QString::fromLatin1(align[t.align]), 0);
        for (const LineItem& l : page.lines)
            q.Line(l.x1, l.y1, l.x2, l.y2, l.width, 0, QStringLiteral("黒"));
        q.Ejectpage();
    }
    q.EndDoc();
    return q.DataFile;
}

void setUp(QPdfWriter& w)
{
    w.setResolution(1200);
    w.setPageSize(QPageSize(QPageSize::A4));
    w.setPageMargins(QMarginsF(0, 0, 0, 0));
}

// The engine: read the file, interpret every page and draw it.
void runEngine(const QString& data, const QString& pdf)
{
    QPdfWriter w(pdf);
    setUp(w);
    QPainter p(&w);
    TQdrInterpreter in;
    TQdrPrintText text;
    text.Open(data);
    const int pages = in.CountPages(text, true);
    text.Reset();
    TQdrCanvas cv;
    cv.Painter = &p;
    cv.IsPrinter = true;
    cv.DPI = 1200;
    cv.XScale = cv.YScale = 1200 / 254.0;
    for (int k = 1; k <= pages; ++k) {
        if (k > 1)
            w.newPage();
        in.DrawPageNo = k;
        in.ImageOut(QStringLiteral("DAT"), text, cv, k % 2 == 0, 0, 0, 0);
    }
    p.end();
}

// The floor: the same texts in the same fonts and the same lines, placed directly.
void runFloor(const std::vector<Page>& pages, const QString& pdf)
{
    QPdfWriter w(pdf);
    setUp(w);
    QPainter p(&w);
    const double s = 1200 / 254.0;
    QFont font(ResolveFontName(kFace));
    font.setHintingPreference(QFont::PreferNoHinting);
    bool first = true;
    for (const Page& page : pages) {
        if (!first)
            w.newPage();
        first = false;
        for (const TextItem& it : page.texts) {
            font.setPixelSize(QdrMulDiv(it.size, 1200, 72));
            p.setFont(font);
            const QFontMetricsF fm(font, &w);
            double x = it.x * s;
            const double width = fm.horizontalAdvance(it.text);
            if (it.align == 1)
                x -= width / 2;
            else if (it.align == 2)
                x -= width;
            p.drawText(QPointF(x, it.y * s + fm.ascent()), it.text);
        }
        for (const LineItem& l : page.lines) {
            QPen pen(Qt::black);
            pen.setWidth(QdrRound(l.width * s));
            pen.setCapStyle(Qt::RoundCap);
            p.setPen(pen);
            p.drawLine(QPointF(l.x1 * s, l.y1 * s), QPointF(l.x2 * s, l.y2 * s));
        }
    }
    p.end();
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    const std::vector<Page> pages = makePages();
    const QString data = writeFile(dir.filePath(QStringLiteral("ledger.tmp")), pages);
    // Warm the font caches once, then the best CPU time of each, called in turn.
    runFloor(pages, dir.filePath(QStringLiteral("warm.pdf")));
    const std::vector<double> best = bench::bestOfInTurn(
        kRounds, {[&] { runFloor(pages, dir.filePath(QStringLiteral("floor.pdf"))); },
                  [&] { runEngine(data, dir.filePath(QStringLiteral("engine.pdf"))); }});
    std::printf("pages %d, rows a page %d, best of %d rounds in CPU time\n", kPages, kRows, kRounds);
    std::printf("floor (direct drawing): %.3f s\n", best[0]);
    std::printf("engine (file to PDF): %.3f s\n", best[1]);
    std::printf("peak memory %.0f MiB\n", bench::peakMemoryMiB());
    return bench::ratioLine(best[1], best[0], kBar);
}
