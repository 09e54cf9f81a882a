// Print benchmark: print-data files of dense tables (100 and 1,000 pages)
// interpreted and drawn into a PDF file, against the floor of reading the same
// file line by line and drawing its texts and lines straight onto the same
// kind of PDF device. Time is CPU time, engine and floor called in turn, best
// of several rounds; the peak resident memory of each is taken on its own (the
// peak is restarted before every run). Prints, per size, both times and both
// peaks, then a ratio line for the time at each size and for the memory at
// 1,000 pages; the last line is the one nearest its bar. Exits non-zero above
// a bar, or when the engine's memory grows from 100 to 1,000 pages by more
// than the floor's own growth plus a small allowance.

#include "BenchUtil.h"

#include "print/Quendrix_Class.h"
#include "print/QuendrixInterpreter.h"
#include "print/QuendrixServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

constexpr int kRows = 55;
constexpr double kTimeBar = 2.0;
constexpr double kMemoryBar = 1.5;
// MiB the engine's peak may grow from 100 to 1,000 pages beyond the floor's growth.
constexpr double kGrowthAllowanceMiB = 16;

struct TextItem { int x, y, size; int align; QString text; };
struct LineItem { int x1, y1, x2, y2, width; };
struct Page { std::vector<TextItem> texts; std::vector<LineItem> lines; };

const QString kFace = QStringLiteral("ＭＳ ゴシック");

// Page p of the document: a ledger of accounts, 55 rows with a heading, five
// columns and rules. `balance` carries the running balance from page to page.
Page makePage(int p, long long& balance)
{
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
    return page;
}

constexpr long long kOpeningBalance = 1'250'000;

QString writeFile(const QString& path, int pages)
{
    TQuendrix q;
    q.DataFile = path;
    q.BeginDoc(false);
    static const char* const align[] = {"LEFT", "CENTER", "RIGHT"};
    long long balance = kOpeningBalance;
    for (int p = 0; p < pages; ++p) {
        const Page page = makePage(p, balance);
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

// The floor: the same file read line by line, its TEXT and LINE lines drawn
// straight onto the same kind of PDF device in the same fonts, one font and
// its metrics per size; nothing else of the format is looked at.
void runFloor(const QString& data, const QString& pdf)
{
    QPdfWriter w(pdf);
    setUp(w);
    QPainter p(&w);
    const double s = 1200 / 254.0;
    struct Face { QFont font; QFontMetricsF fm; };
    std::map<int, Face> faces;
    auto face = [&](int size) -> const Face& {
        auto it = faces.find(size);
        if (it == faces.end()) {
            QFont font(ResolveFontName(kFace));
            font.setHintingPreference(QFont::PreferNoHinting);
            font.setPixelSize(QdrMulDiv(size, 1200, 72));
            it = faces.emplace(size, Face{font, QFontMetricsF(font, &w)}).first;
        }
        return it->second;
    };
    QFile f(data);
    if (!f.open(QIODevice::ReadOnly))
        return;
    bool first = true, inPage = false;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine();
        if (line.startsWith('*'))
            continue;
        if (line.startsWith("E;")) {
            inPage = false;
            continue;
        }
        if (!inPage) {
            if (!first)
                w.newPage();
            first = false;
            inPage = true;
        }
        const QList<QByteArray> fl = line.split(';');
        if (fl.value(0) == "TEXT") {
            const Face& fc = face(fl.value(5).toInt());
            const QString text = QString::fromUtf8(fl.value(3));
            double x = fl.value(1).toInt() * s;
            const double width = fc.fm.horizontalAdvance(text);
            if (fl.value(9) == "CENTER")
                x -= width / 2;
            else if (fl.value(9) == "RIGHT")
                x -= width;
            p.setFont(fc.font);
            p.drawText(QPointF(x, fl.value(2).toInt() * s + fc.fm.ascent()), text);
        } else if (fl.value(0) == "LINE") {
            QPen pen(Qt::black);
            pen.setWidth(QdrRound(fl.value(5).toInt() * s));
            pen.setCapStyle(Qt::RoundCap);
            p.setPen(pen);
            p.drawLine(QPointF(fl.value(1).toInt() * s, fl.value(2).toInt() * s),
                       QPointF(fl.value(3).toInt() * s, fl.value(4).toInt() * s));
        }
    }
    p.end();
}

// Starts the peak of the resident memory afresh (Linux: "5" into clear_refs).
void restartPeak()
{
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// The peak of one run of f, in MiB.
double peakOf(const std::function<void()>& f)
{
    restartPeak();
    f();
    return bench::peakMemoryMiB();
}

struct Size {
    int pages = 0;
    double engine = 0, floor = 0;          // CPU seconds
    double engineMiB = 0, floorMiB = 0;    // peaks
};

Size measure(const QTemporaryDir& dir, int pages, int rounds)
{
    Size s;
    s.pages = pages;
    const QString data = writeFile(dir.filePath(QStringLiteral("ledger%1.tmp").arg(pages)), pages);
    const QString enginePdf = dir.filePath(QStringLiteral("engine.pdf"));
    const QString floorPdf = dir.filePath(QStringLiteral("floor.pdf"));
    s.floorMiB = peakOf([&] { runFloor(data, floorPdf); });
    s.engineMiB = peakOf([&] { runEngine(data, enginePdf); });
    const std::vector<double> best =
        bench::bestOfInTurn(rounds, {[&] { runFloor(data, floorPdf); }, [&] { runEngine(data, enginePdf); }});
    s.floor = best[0];
    s.engine = best[1];
    std::printf("%d pages, rows a page %d, best of %d rounds in CPU time: floor %.3f s, engine %.3f s; "
                "peak memory floor %.0f MiB, engine %.0f MiB; PDF %lld KiB\n",
                pages, kRows, rounds, s.floor, s.engine, s.floorMiB, s.engineMiB,
                QFileInfo(enginePdf).size() / 1024);
    std::fflush(stdout);
    QFile::remove(data);
    return s;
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
    // Warm the font caches once.
    runFloor(writeFile(dir.filePath(QStringLiteral("warm.tmp")), 2), dir.filePath(QStringLiteral("warm.pdf")));
    const Size small = measure(dir, 100, 5);
    const Size large = measure(dir, 1000, 2);
    const double engineGrowth = large.engineMiB - small.engineMiB;
    const double floorGrowth = large.floorMiB - small.floorMiB;
    std::printf("memory growth from 100 to 1000 pages: engine %.0f MiB, floor %.0f MiB (allowance %.0f MiB beyond "
                "the floor's)\n",
                engineGrowth, floorGrowth, kGrowthAllowanceMiB);
    std::printf("memory against the floor: 100 pages %.2f, 1000 pages %.2f\n", small.engineMiB / small.floorMiB,
                large.engineMiB / large.floorMiB);
    const int rc = bench::ratioLines({{"time, 100 pages", small.engine, small.floor, kTimeBar},
                                      {"memory, 1000 pages", large.engineMiB, large.floorMiB, kMemoryBar},
                                      {"time, 1000 pages", large.engine, large.floor, kTimeBar}});
    return (rc != 0 || engineGrowth > floorGrowth + kGrowthAllowanceMiB) ? 1 : 0;
}
