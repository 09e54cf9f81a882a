// Preview zoom benchmark: a ledger page with a metafile picture of 9,900 large
// ellipses (just under the record count that once bounded pictures) in a
// 150 x 150 mm rectangle, zoomed step by step from 50 % to 200 % and back,
// against the same page without the picture. What a step costs is the time the
// window's thread spends on it: the zoom itself and, when the picture at the
// new size comes in from the background, the page drawn again with it (the
// thread's own CPU time from the click until the page shows its picture at
// that size). Both documents are zoomed in turn, best of several rounds.
// Prints the cost of a step with and without the picture, the longest step,
// the time one drawing of the picture takes at the page's size (what every
// step cost when the picture was drawn with the page), the wall-clock time
// until the picture is in, then "ratio R (bar B)" as its last line; exits
// non-zero above the bar.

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

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

// A step whose picture size is new draws the page twice (at once with an image
// of another size standing in, then with the picture at its size) and blends
// a picture image over the page each time: some two to three pages' cost. A
// picture drawn on the window's thread at every step gave about 50.
constexpr double kBar = 4.0;
constexpr int kRounds = 3;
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
    double perStep = 0;    // the window thread's CPU seconds a step
    double longest = 0;    // the longest step
    double pictureIn = 0;  // wall-clock seconds from a step to its picture in (the longest)
    int steps = 0;
};

// Waits, on the window's thread, until the shown page has its picture.
void waitForPicture(TImageDispForm* f)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!f->PicturesPending())
            loop.quit();
    });
    poll.start(5);
    if (f->PicturesPending())
        loop.exec();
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
        double total = 0;
        for (int z : zooms) {
            QElapsedTimer wall;
            wall.start();
            const double t0 = threadSeconds();
            f->SetZoom(z);
            waitForPicture(f);
            const double t = threadSeconds() - t0;
            total += t;
            s.longest = std::max(s.longest, t);
            s.pictureIn = std::max(s.pictureIn, double(wall.nsecsElapsed()) * 1e-9);
        }
        s.steps = int(zooms.size());
        s.perStep = total / s.steps;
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
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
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

    // One drawing of the picture at the page's size at 100 %, straight on
    // the calling thread (the picture converted beforehand).
    double once = 1e300;
    {
        const double k = (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->logicalDotsPerInchX() : 96) / 25.4;
        QImage img(int(150 * k), int(150 * k), QImage::Format_RGB32);
        for (int i = 0; i < 2; ++i) {
            img.fill(Qt::white);
            QPainter p(&img);
            const double t0 = threadSeconds();
            QdrDrawMetafile(p, QRectF(img.rect()), emf, QStringLiteral("EMF"), true);
            once = std::min(once, threadSeconds() - t0);
        }
    }

    Steps best[2];
    best[0].perStep = best[1].perStep = 1e300;
    for (int r = 0; r < kRounds; ++r) {
        // Each round draws the picture afresh at every size.
        QdrForgetMetafiles();
        const Steps a = zoomThrough(with);
        const Steps b = zoomThrough(without);
        if (a.perStep < best[0].perStep)
            best[0] = a;
        if (b.perStep < best[1].perStep)
            best[1] = b;
    }
    std::printf("zoom steps a round: %d (50 %% to 200 %% and back)\n", best[0].steps);
    std::printf("without the picture: %.2f ms a step, longest %.2f ms\n", best[1].perStep * 1e3, best[1].longest * 1e3);
    std::printf("with the picture:    %.2f ms a step, longest %.2f ms; the picture in at most %.0f ms after a step\n",
                best[0].perStep * 1e3, best[0].longest * 1e3, best[0].pictureIn * 1e3);
    std::printf("the picture drawn once at 100 %% on the calling thread: %.0f ms\n", once * 1e3);
    std::printf("peak memory %.0f MiB\n", bench::peakMemoryMiB());
    return bench::ratioLine(best[0].perStep, best[1].perStep, kBar);
}
