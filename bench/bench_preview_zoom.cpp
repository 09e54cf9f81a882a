// Preview zoom benchmark: a ledger page with a metafile picture of 9,900 large
// ellipses (just under the record count that once bounded pictures) in a
// 150 x 150 mm rectangle, zoomed step by step from 50 % to 200 % and back,
// against the same page without the picture. What a step costs is the time the
// window's thread spends on it: the zoom itself and, when the picture at the
// new size comes in from the background, the page drawn again with it (the
// thread's own CPU time from the click until the page shows its picture at
// that size, painted on the window). Both documents are zoomed in turn, each
// step's best of several rounds (--rounds N, 3 unless given; NV_BENCH_STEPS
// set prints every step). What a user waits for is barred: the longest step
// (against a tenth of a second, what reads as at once), and the wall-clock
// time from a step until the picture is sharp at the new size (against one
// drawing of the picture at its size at 200 % on the calling thread, measured
// in every round beside it, so that the machine's load reaches both). Also
// printed: the mean cost of a step with and without the picture. The last line
// is the worse figure's "ratio R (bar B)"; exits non-zero above a bar.

#include "BenchUtil.h"

#include "print/Quendrix_Class.h"
#include "print/Quendrix_Imagedsp.h"
#include "print/QuendrixMetafile.h"
#include "print/QuendrixServices.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include <malloc.h>

namespace {

// The longest step of the window's thread: a step whose picture size is new
// draws the page with an image of another size standing in, then again only
// within the picture's rectangle when the picture at its size is in. It took
// 16-50 ms on loaded machines; a picture drawn on the window's thread at
// every step took seconds.
constexpr double kInstant = 0.1;   // seconds: the longest step's floor
constexpr double kLongestStepBar = 1.0;
// The picture sharp at a new size: one drawing in the background at the
// image size the step asks for (at most 1.41 times the rectangle's pixels),
// drawn in slices, against one drawing of the whole at the rectangle's size.
constexpr double kPictureBar = 2.0;
constexpr int kDefaultRounds = 3;
constexpr int kEllipses = 9900;

const QString kFace = QStringLiteral("ＭＳ ゴシック");

double threadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void put16(QByteArray& b, int v)
{
    b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}

void put32(QByteArray& b, quint32 v)
{
    put16(b, int(v & 0xFFFF));
    put16(b, int(v >> 16));
}

// n large ellipses over each other, each in its own colour.
QByteArray ellipsesEmf(int n)
{
    QByteArray rec;
    for (int i = 0; i < n; ++i) {
        const quint32 colour = quint32((i * 37) % 256) | (quint32((i * 91) % 256) << 8) | (quint32((i * 53) % 256) << 16);
        for (quint32 v : {39u, 24u, 1u, 0u, colour, 0u})   // EMR_CREATEBRUSHINDIRECT -> 1
            put32(rec, v);
        for (quint32 v : {37u, 12u, 1u})   // EMR_SELECTOBJECT
            put32(rec, v);
        for (quint32 v : {42u, 24u, quint32(i % 300), quint32(i % 200), quint32(1000 - i % 250), quint32(1000 - i % 350)})
            put32(rec, v);   // EMR_ELLIPSE
        for (quint32 v : {37u, 12u, 0x80000000u})   // EMR_SELECTOBJECT white brush
            put32(rec, v);
        for (quint32 v : {40u, 12u, 1u})   // EMR_DELETEOBJECT
            put32(rec, v);
    }
    for (quint32 v : {14u, 20u, 0u, 16u, 20u})   // EMR_EOF
        put32(rec, v);
    QByteArray head;
    for (quint32 v : {1u, 88u, 0u, 0u, 999u, 999u, 0u, 0u, 10000u, 10000u, 0x464D4520u, 0x10000u, quint32(88 + rec.size()),
                      quint32(5 * n + 1)})
        put32(head, v);
    put16(head, 2);
    put16(head, 0);
    for (quint32 v : {0u, 0u, 0u, 1000u, 1000u, 100u, 100u})
        put32(head, v);
    return head + rec;
}

// A ledger page: heading, 40 rows of three columns with rules, and the picture.
QString writePage(const QString& path, const QString& picture)
{
    TQuendrix q;
    q.DataFile = path;
    q.BeginDoc(false);
    const QString k = QStringLiteral("黒"), off = QStringLiteral("OFF");
    q.NText(1000, 150, QStringLiteral("総勘定元帳"), kFace, 16, QString(), k, off, QStringLiteral("CENTER"), 0);
    for (int r = 0; r < 40; ++r) {
        const int y = 1850 + r * 22;
        q.NText(170, y, QStringLiteral("2026/%1/01").arg(1 + r % 12, 2, 10, QChar(u'0')), kFace, 7, QString(), k, off,
                QStringLiteral("LEFT"), 0);
        q.NText(450, y, QStringLiteral("売上高 株式会社取引先%1").arg(r + 1), kFace, 7, QString(), k, off, QStringLiteral("LEFT"), 0);
        q.NText(1990, y, QStringLiteral("%1").arg(1000 + r * 7919), kFace, 7, QString(), k, off, QStringLiteral("RIGHT"), 0);
        q.Line(150, y + 18, 2000, y + 18, 1, 0, k);
    }
    if (!picture.isEmpty())
        q.Image(300, 300, 1800, 1800, picture, 0);
    q.Ejectpage();
    q.EndDoc();
    return q.DataFile;
}

struct Steps {
    std::vector<int> zooms;      // of each step (tenths)
    std::vector<double> cost;    // the window thread's CPU seconds of each step
    std::vector<double> sharp;   // wall-clock seconds from each step to its picture in
    double longestRaw = 0;       // the longest step of any round
    double sharpRaw = 0;         // the longest wait for the picture of any round

    // Each step's best over the rounds: a step that met the machine's other
    // work in one round is taken from another.
    void keepBest(const Steps& r)
    {
        if (cost.empty()) {
            *this = r;
            return;
        }
        for (size_t i = 0; i < cost.size() && i < r.cost.size(); ++i)
            cost[i] = std::min(cost[i], r.cost[i]);
        for (size_t i = 0; i < sharp.size() && i < r.sharp.size(); ++i)
            sharp[i] = std::min(sharp[i], r.sharp[i]);
        longestRaw = std::max(longestRaw, r.longestRaw);
        sharpRaw = std::max(sharpRaw, r.sharpRaw);
    }
    double perStep() const
    {
        double t = 0;
        for (double c : cost)
            t += c;
        return cost.empty() ? 0 : t / double(cost.size());
    }
    size_t longest() const { return size_t(std::max_element(cost.begin(), cost.end()) - cost.begin()); }
    size_t slowestPicture() const { return size_t(std::max_element(sharp.begin(), sharp.end()) - sharp.begin()); }
};

// Waits, on the window's thread, until the shown page has its picture: woken
// by the pictures' own news (after the preview's listener, added earlier), so
// that the wait itself costs the window's thread nothing (a timer polling
// every few milliseconds through a wait of seconds would be counted as the
// step's cost).
void waitForPicture(TImageDispForm* f)
{
    if (!f->PicturesPending())
        return;
    QEventLoop loop;
    const int id = QdrAddMetafileListener([&] {
        if (!f->PicturesPending())
            loop.quit();
    });
    loop.exec();
    QdrRemoveMetafileListener(id);
}

// The preview opened on the page, zoomed from 50 % to 200 % and back `rounds`
// times; each step until its page shows the picture at that size.
Steps zoomThrough(const QString& data)
{
    Steps s;
    QTimer::singleShot(0, [&] {
        auto* f = dynamic_cast<TImageDispForm*>(QApplication::activeModalWidget());
        if (!f)
            return;
        f->SetZoom(5);
        waitForPicture(f);
        std::vector<int> zooms;
        for (int z = 6; z <= 20; ++z)
            zooms.push_back(z);
        for (int z = 19; z >= 5; --z)
            zooms.push_back(z);
        for (int z : zooms) {
            QElapsedTimer wall;
            wall.start();
            const double t0 = threadSeconds();
            f->SetZoom(z);
            const double ta = threadSeconds();
            waitForPicture(f);
            const double tb = threadSeconds();
            // The page painted on the window, on both sides alike (the wait
            // for a picture lets the window paint meanwhile; without one
            // nothing else would).
            QApplication::processEvents();
            const double t = threadSeconds() - t0;
            s.zooms.push_back(z);
            s.cost.push_back(t);
            s.longestRaw = std::max(s.longestRaw, t);
            if (std::getenv("NV_BENCH_STEPS"))
                std::printf("  step to %d0 %%: %.2f ms (zoom %.2f, wait %.2f, paint %.2f)\n", z, t * 1e3, (ta - t0) * 1e3,
                            (tb - ta) * 1e3, (threadSeconds() - tb) * 1e3);
            const double w = double(wall.nsecsElapsed()) * 1e-9;
            s.sharp.push_back(w);
            s.sharpRaw = std::max(s.sharpRaw, w);
        }
        f->CloseButton->click();
    });
    TPQdrDEF def = PrintDefDefaults();
    def.DataFile = data;
    def.Title = QStringLiteral("bench");
    ShowPreview(def);
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    // Memory freed stays with the process: a page image of several megabytes
    // is otherwise handed back to the system and a later one of that size
    // takes fresh memory, whose first touch costs a virtual machine tens of
    // milliseconds a page; which steps met that was chance, and it swamped
    // what a step itself costs on either side.
    mallopt(M_MMAP_THRESHOLD, 512 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    int rounds = kDefaultRounds;
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--rounds")
            rounds = std::max(1, std::atoi(argv[i + 1]));
    QdrSetMetafileConverter(QStringLiteral(NV_METAFILE_CONVERTER));
    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    const QString emf = dir.filePath(QStringLiteral("ellipses.emf"));
    {
        QFile f(emf);
        if (!f.open(QIODevice::WriteOnly) || f.write(ellipsesEmf(kEllipses)) < 0)
            return 2;
    }
    const QString with = writePage(dir.filePath(QStringLiteral("with.tmp")), emf);
    const QString without = writePage(dir.filePath(QStringLiteral("without.tmp")), QString());
    std::printf("picture: %d ellipses, %lld bytes of EMF\n", kEllipses, qlonglong(QFile(emf).size()));

    // One drawing of the picture straight on the calling thread, into an
    // image of its rectangle's size at `zoom` tenths (the picture converted
    // beforehand): CPU and wall-clock seconds.
    const double dpmm = (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->logicalDotsPerInchX() : 96) / 25.4;
    auto drawOnce = [&](int zoom, double& cpu, double& wall) {
        const int side = int(150 * dpmm * zoom / 10);
        QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        QElapsedTimer clock;
        clock.start();
        const double t0 = threadSeconds();
        QdrDrawMetafile(p, QRectF(img.rect()), emf, QStringLiteral("EMF"), true);
        cpu = threadSeconds() - t0;
        wall = double(clock.nsecsElapsed()) * 1e-9;
    };
    double once = 1e300;
    for (int i = 0; i < 2; ++i) {
        double cpu = 0, wall = 0;
        drawOnce(10, cpu, wall);
        once = std::min(once, cpu);
    }

    Steps best[2];
    double floorSharp = 1e300;
    // A round not counted first, so that neither side is the first to take
    // the memory of the pages; then the two sides in turn, each first in
    // every other round.
    zoomThrough(without);
    for (int r = 0; r < rounds; ++r) {
        // Each round draws the picture afresh at every size.
        QdrForgetMetafiles();
        Steps a, b;
        if (r % 2 == 0) {
            a = zoomThrough(with);
            b = zoomThrough(without);
        } else {
            b = zoomThrough(without);
            a = zoomThrough(with);
        }
        best[0].keepBest(a);
        best[1].keepBest(b);
        // The floor of the picture's wait, beside the round that waited.
        double cpu = 0, wall = 0;
        drawOnce(20, cpu, wall);
        floorSharp = std::min(floorSharp, wall);
    }
    std::printf("zoom steps a round: %d (50 %% to 200 %% and back), each step's best of %d rounds\n",
                int(best[0].cost.size()), rounds);
    const char* side[2] = {"with the picture:   ", "without the picture:"};
    for (int i : {1, 0}) {
        const size_t l = best[i].longest();
        std::printf("%s %.2f ms a step, longest %.2f ms (to %d0 %%; of any round %.2f ms)\n", side[i],
                    best[i].perStep() * 1e3, best[i].cost[l] * 1e3, best[i].zooms[l], best[i].longestRaw * 1e3);
    }
    std::printf("mean step with the picture against without: %.2f (not barred)\n",
                best[1].perStep() > 0 ? best[0].perStep() / best[1].perStep() : 0.0);
    const size_t slow = best[0].slowestPicture();
    std::printf("the picture sharp at the new size at most %.0f ms after a step (to %d0 %%; of any round %.0f ms)\n",
                best[0].sharp[slow] * 1e3, best[0].zooms[slow], best[0].sharpRaw * 1e3);
    std::printf("the picture drawn once on the calling thread: %.0f ms at 200 %% (wall clock), %.0f ms at 100 %% (CPU)\n",
                floorSharp * 1e3, once * 1e3);
    std::printf("peak memory %.0f MiB\n", bench::peakMemoryMiB());
    return bench::ratioLines({{"the longest step against a tenth of a second", best[0].cost[best[0].longest()], kInstant,
                               kLongestStepBar},
                              {"the picture sharp at a new size against one drawing at 200 %", best[0].sharp[slow],
                               floorSharp, kPictureBar}});
}
