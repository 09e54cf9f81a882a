#include "print/QuendrixMetafile.h"

#include "platform/os/Folders.h"
#include "platform/os/Process.h"
#include "print/QuendrixPictureFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSet>
#include <QSvgRenderer>
#include <QXmlStreamReader>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Exit codes of the converting program.
constexpr int kUnreadable = 3, kTooLarge = 5;

// Kept results: at most this many, and this many bytes of SVG.
constexpr int kMostKept = 32;
constexpr qint64 kMostKeptBytes = 128 * 1024 * 1024;

// Kept images of pictures drawn for canvases that do not wait: at most this
// many bytes in all. An image is at most kMostImageBytes: a picture shown
// larger is drawn smaller and shown enlarged.
constexpr qint64 kMostBitmapBytes = 160 * 1024 * 1024;
constexpr qint64 kMostImageBytes = 48 * 1024 * 1024;
// Drawings waiting for the background (one a picture): the oldest beyond
// this are dropped; a page that still shows them asks again.
constexpr size_t kMostPendingDrawings = 8;
// A picture is drawn into its image in slices of this many shapes, so that a
// drawing no longer wanted (a newer size asked for, the program ending) stops
// after the slice being drawn: a few shapes, which the converter keeps within
// the picture's frame and a bounded number of dashes each. A picture whose
// definitions every slice repeats are many is cut into fewer slices.
constexpr int kShapesPerSlice = 8;
constexpr int kShapesPerLargeSlice = 64;
constexpr qsizetype kSmallDefinitions = 8 * 1024;
// The definitions (clip paths, gradients ...) every slice repeats: beyond
// this many characters the picture is drawn in one piece.
constexpr qsizetype kMostRepeatedDefinitions = 256 * 1024;
// The drawing thread gives each picture waiting a turn of about this long
// (in whole slices), so that one long picture does not hold the others back.
constexpr qint64 kTurnMs = 100;
// A picture not drawn after this much drawing time is given up (shown as not
// drawn, with the reason).
constexpr qint64 kMostDrawingMs = 30000;

struct Entry {
    enum State { Pending, Ready, Failed };
    std::mutex m;
    std::condition_variable cv;
    State state = Pending;
    QString why;
    bool stopped = false;   // the conversion was stopped with the background
    qint64 bytes = 0;
    QByteArray svg;   // the converted picture, for the images drawn in the background
    QList<QByteArray> slices;   // the same in slices of shapes (see sliceSvg)
    // Drawn from any thread, one at a time.
    std::unique_ptr<QSvgRenderer> renderer;
};

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// A picture drawn at one size for the canvases that do not wait.
struct Image {
    QImage image;   // null while being drawn, or when its drawing failed
    qint64 bytes = 0;
    CancelFlag cancel;   // of its drawing, while being drawn
    bool failed = false;   // not drawn (not asked for again until forgotten)
    QString why;           // why, when failed
};

// A drawing under way, kept between its turns.
struct Progress {
    QImage image;
    QList<QByteArray> slices;
    qsizetype next = 0;   // the next slice to draw
    qint64 spentMs = 0;   // drawing time so far
};

struct Drawing {
    QString key;        // of the image
    std::shared_ptr<Entry> entry;
    QSize size;
    CancelFlag cancel;
    std::shared_ptr<Progress> progress;   // null until its first turn
};

// A conversion running in a thread of the store.
struct Converter {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
};

struct Store {
    std::mutex lock;
    TQdrMetafileLimits limits;
    QString program;
    QHash<QString, std::shared_ptr<Entry>> entries;
    QStringList order;   // oldest use first
    QHash<QString, Image> bitmaps;   // "entry key@WxH"
    QStringList imageOrder;         // oldest use first
    std::deque<Drawing> queue;    // newest last
    std::map<int, std::function<void()>> listeners;
    int nextListener = 1;
    TQdrMetafileDrawObserver observer;
    // The background: one thread draws the waiting pictures, one thread a
    // conversion. They are owned by the store and stopped when the
    // application ends (or the store does): a conversion's program is ended,
    // a drawing stops after its band, and the threads are joined.
    std::thread drawer;
    std::condition_variable work;   // a drawing waits, or the background stops
    std::vector<Converter> converters;
    std::atomic<bool> stopping{false};
    bool stopRegistered = false;

    ~Store();
};

void stopBackground();

Store& store()
{
    static Store s;
    return s;
}

Store::~Store()
{
    stopBackground();
}

// Joins the conversions that have ended (under the store's lock).
void reapConverters(Store& s)
{
    for (auto it = s.converters.begin(); it != s.converters.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = s.converters.erase(it);
        } else {
            ++it;
        }
    }
}

// Stops the background at the application's end (under the store's lock):
// the threads are joined while the application still exists, since they post
// their news to it.
void registerStop(Store& s)
{
    if (s.stopRegistered || !QCoreApplication::instance())
        return;
    s.stopRegistered = true;
    qAddPostRoutine([] {
        stopBackground();
        std::lock_guard g(store().lock);
        store().stopRegistered = false;
    });
}

void touch(Store& s, const QString& key)
{
    s.order.removeOne(key);
    s.order.append(key);
}

// Drops the oldest finished results beyond the bounds (under the store's lock).
void trim(Store& s)
{
    auto total = [&] {
        qint64 n = 0;
        for (const auto& e : s.entries)
            n += e->bytes;
        return n;
    };
    for (int i = 0; i < s.order.size() && (s.entries.size() > kMostKept || total() > kMostKeptBytes);) {
        const auto it = s.entries.find(s.order[i]);
        bool pending = false;
        if (it != s.entries.end()) {
            std::lock_guard g((*it)->m);
            pending = (*it)->state == Entry::Pending;
        }
        if (pending) {
            ++i;
            continue;
        }
        s.entries.remove(s.order[i]);
        s.order.removeAt(i);
    }
}

// Drops the oldest images beyond the bound (under the store's lock); images
// being drawn stay.
void trimBitmaps(Store& s)
{
    qint64 total = 0;
    for (const Image& im : s.bitmaps)
        total += im.bytes;
    for (int i = 0; i < s.imageOrder.size() && total > kMostBitmapBytes;) {
        const auto it = s.bitmaps.find(s.imageOrder[i]);
        if (it != s.bitmaps.end() && it->image.isNull() && !it->failed) {
            ++i;
            continue;
        }
        if (it != s.bitmaps.end()) {
            total -= it->bytes;
            s.bitmaps.erase(it);
        }
        s.imageOrder.removeAt(i);
    }
}

void notifyListeners()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, [] {
        std::map<int, std::function<void()>> copy;
        {
            std::lock_guard g(store().lock);
            copy = store().listeners;
        }
        for (const auto& [id, f] : copy) {
            // A listener an earlier one removed is not called.
            bool still = false;
            {
                std::lock_guard g(store().lock);
                still = store().listeners.count(id) != 0;
            }
            if (still)
                f();
        }
    }, Qt::QueuedConnection);
}

struct Outcome {
    bool ok = false;
    QByteArray svg;
    QString why;
};

// Runs the converting program on the file's bytes, within the bounds.
Outcome runConverter(const QByteArray& bytes, const QString& ext, const TQdrMetafileLimits& lim, const QString& program)
{
    Outcome o;
    QProcess p;
    const rlim_t memory = rlim_t(std::max<qint64>(lim.MemoryBytes, 16 * 1024 * 1024));
    const rlim_t cpu = rlim_t(std::max(1, (lim.TimeoutMs + 999) / 1000));
    platform::prepareChildProcess(p, [memory, cpu] {
        // An end with the thread that waits for it, and the bounds: memory,
        // processor time, no files written, no core file.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const rlimit mem{memory, memory}, proc{cpu, cpu}, zero{0, 0};
#if defined(__SANITIZE_ADDRESS__)
        // A sanitizer build maps terabytes of address space for its shadow
        // memory at the start: an address-space bound stops it there. Its
        // own limit on resident memory bounds it instead (its options, set
        // for the converter below).
        (void)mem;
#else
        ::setrlimit(RLIMIT_AS, &mem);
#endif
        ::setrlimit(RLIMIT_CPU, &proc);
        ::setrlimit(RLIMIT_FSIZE, &zero);
        ::setrlimit(RLIMIT_CORE, &zero);
    });
#if defined(__SANITIZE_ADDRESS__)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString options = env.value(QStringLiteral("ASAN_OPTIONS"));
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   (options.isEmpty() ? QString() : options + QLatin1Char(':')) +
                       QStringLiteral("hard_rss_limit_mb=%1").arg(qulonglong(memory >> 20) + 256));
        p.setProcessEnvironment(env);
    }
#endif
    p.setProgram(program);
    p.setArguments({ext, QString::number(lim.MaxSvgBytes)});
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    p.start();
    if (!p.waitForStarted(std::max(1000, lim.TimeoutMs))) {
        o.why = QStringLiteral("変換プログラムを起動できません（%1）").arg(QDir::toNativeSeparators(program));
        return o;
    }
    p.write(bytes);
    p.closeWriteChannel();
    QByteArray out;
    bool timedOut = false, tooLarge = false;
    while (p.state() != QProcess::NotRunning) {
        p.waitForFinished(50);
        out += p.readAllStandardOutput();
        if (out.size() > lim.MaxSvgBytes) {
            tooLarge = true;
            break;
        }
        if (clock.elapsed() > lim.TimeoutMs) {
            timedOut = true;
            break;
        }
        if (store().stopping.load()) {
            p.kill();
            p.waitForFinished(5000);
            o.why = QStringLiteral("変換を中止しました");
            return o;
        }
    }
    if (timedOut || tooLarge) {
        p.kill();
        p.waitForFinished(5000);
    } else {
        out += p.readAllStandardOutput();
    }
    if (timedOut) {
        o.why = QStringLiteral("変換が%1秒以内に終わりません").arg(lim.TimeoutMs / 1000.0);
        return o;
    }
    if (tooLarge || out.size() > lim.MaxSvgBytes || (p.exitStatus() == QProcess::NormalExit && p.exitCode() == kTooLarge)) {
        o.why = QStringLiteral("変換結果が大きすぎます（上限 %1 MB）").arg(lim.MaxSvgBytes / (1024 * 1024));
        return o;
    }
    if (p.exitStatus() != QProcess::NormalExit) {
        o.why = QStringLiteral("変換中に異常終了しました");
        return o;
    }
    switch (p.exitCode()) {
    case 0:
        break;
    case kUnreadable:
        o.why = QStringLiteral("メタファイルとして読めません");
        return o;
    default:
        o.why = QStringLiteral("変換できません（終了コード %1）").arg(p.exitCode());
        return o;
    }
    o.ok = true;
    o.svg = out;
    return o;
}

// Cuts a converted picture into documents that each draw a run of its shapes
// in the same frame: the root element's start (its size and viewBox), every
// definition of the picture (they draw nothing; shapes refer to them), the
// groups that hold the run (closed at a slice's end and opened again at the
// next one's start) and the run's shapes. Drawn one after the other into the
// same rectangle they give the picture drawn whole, each shape with all its
// attributes and the groups' around it. A document that cannot be read, or
// whose definitions are large, is one slice.
QList<QByteArray> sliceSvg(const QByteArray& svg)
{
    const QList<QByteArray> whole{svg};
    const QString text = QString::fromUtf8(svg);
    static const QSet<QString> containers{QStringLiteral("svg"), QStringLiteral("g"), QStringLiteral("a"),
                                          QStringLiteral("switch")};
    static const QSet<QString> definitions{
        QStringLiteral("defs"),     QStringLiteral("clipPath"),       QStringLiteral("mask"),
        QStringLiteral("pattern"),  QStringLiteral("linearGradient"), QStringLiteral("radialGradient"),
        QStringLiteral("symbol"),   QStringLiteral("marker"),         QStringLiteral("style"),
        QStringLiteral("filter"),   QStringLiteral("title"),          QStringLiteral("desc"),
        QStringLiteral("metadata")};
    struct Open {
        QString start;   // the start tag
        QString name;    // the qualified name
    };
    struct Unit {
        QList<Open> groups;   // the groups around it, outermost first (the root left out)
        qsizetype from = 0, to = 0;
    };
    QString prolog, defs;
    QList<Unit> units;
    QList<Open> open;   // open containers below the root
    QXmlStreamReader r(text);
    int depth = 0;
    while (!r.atEnd()) {
        const QXmlStreamReader::TokenType t = r.readNext();
        // The reader stands just after the token read: an element's start tag
        // begins at the last '<' before that (its attributes hold none).
        const qint64 after = r.characterOffset();
        if (t == QXmlStreamReader::StartElement) {
            ++depth;
            const QString local = r.name().toString();
            const qint64 from = text.lastIndexOf(QLatin1Char('<'), after - 1);
            if (from < 0)
                return whole;
            if (depth == 1) {
                prolog = text.left(after);
            } else if (containers.contains(local)) {
                open.append(Open{text.mid(from, after - from), r.qualifiedName().toString()});
            } else {
                // A shape or a definition, read whole.
                r.skipCurrentElement();
                --depth;
                const qint64 to = r.characterOffset();
                if (r.hasError() || to <= from || text.at(to - 1) != QLatin1Char('>'))
                    return whole;
                if (definitions.contains(local))
                    defs += text.mid(from, to - from);
                else
                    units.append(Unit{open, from, to});
            }
        } else if (t == QXmlStreamReader::EndElement) {
            --depth;
            if (depth >= 1 && !open.isEmpty())
                open.removeLast();
        }
    }
    const qsizetype perSlice = defs.size() > kSmallDefinitions ? kShapesPerLargeSlice : kShapesPerSlice;
    if (r.hasError() || prolog.isEmpty() || units.size() <= perSlice || defs.size() > kMostRepeatedDefinitions)
        return whole;
    QXmlStreamReader root(prolog);
    QString rootName;
    while (!root.atEnd() && rootName.isEmpty())
        if (root.readNext() == QXmlStreamReader::StartElement)
            rootName = root.qualifiedName().toString();
    if (rootName.isEmpty())
        return whole;
    auto sameGroups = [](const QList<Open>& a, const QList<Open>& b) {
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i)
            if (a[i].start != b[i].start)
                return false;
        return true;
    };
    QList<QByteArray> slices;
    for (qsizetype i = 0; i < units.size(); i += perSlice) {
        QString doc = prolog + defs;
        const QList<Open>* groups = nullptr;
        for (qsizetype j = i; j < std::min(units.size(), i + perSlice); ++j) {
            const Unit& u = units[j];
            if (!groups || !sameGroups(*groups, u.groups)) {
                if (groups)
                    for (qsizetype k = groups->size() - 1; k >= 0; --k)
                        doc += QStringLiteral("</%1>").arg((*groups)[k].name);
                for (const Open& o : u.groups)
                    doc += o.start;
                groups = &u.groups;
            }
            doc += QStringView(text).mid(u.from, u.to - u.from);
        }
        if (groups)
            for (qsizetype k = groups->size() - 1; k >= 0; --k)
                doc += QStringLiteral("</%1>").arg((*groups)[k].name);
        doc += QStringLiteral("</%1>").arg(rootName);
        slices.append(doc.toUtf8());
    }
    return slices;
}

// Converts the file's bytes and records the result in the entry.
void convertInto(const std::shared_ptr<Entry>& e, const QByteArray& bytes, const QString& ext,
                 const TQdrMetafileLimits& lim, const QString& program)
{
    Outcome o = runConverter(bytes, ext, lim, program);
    std::unique_ptr<QSvgRenderer> r;
    if (o.ok) {
        r = std::make_unique<QSvgRenderer>(o.svg);
        if (!r->isValid()) {
            r.reset();
            o.ok = false;
            o.why = QStringLiteral("変換結果を読めません");
        } else {
            r->setAspectRatioMode(Qt::IgnoreAspectRatio);
            r->moveToThread(nullptr);   // drawn from whichever thread draws the page
        }
    }
    const QList<QByteArray> slices = o.ok ? sliceSvg(o.svg) : QList<QByteArray>();
    {
        std::lock_guard g(e->m);
        e->state = o.ok ? Entry::Ready : Entry::Failed;
        e->why = o.why;
        e->stopped = !o.ok && store().stopping.load();
        e->bytes = o.svg.size();
        e->svg = o.ok ? o.svg : QByteArray();
        e->slices = o.ok ? slices : QList<QByteArray>();
        e->renderer = std::move(r);
    }
    e->cv.notify_all();
}

// Removes an image not yet drawn, stopping its drawing (under the store's lock).
void dropWaitingImage(Store& s, const QString& key)
{
    const auto it = s.bitmaps.find(key);
    if (it == s.bitmaps.end())
        return;
    if (it->cancel)
        it->cancel->store(true);
    s.bitmaps.erase(it);
    s.imageOrder.removeOne(key);
}

// The size an image is drawn at for a rectangle of `pixels`: the next step of
// a factor of the fourth root of two (1.19) at or above it. A drawing's time
// grows with its pixels, and a user waits for it at a new zoom: a finer step
// draws at most 1.41 times the rectangle's pixels (twice with the square
// root). Zooming back finds a larger image kept (pictureImageAbove).
int imageStep(double pixels)
{
    if (!(pixels > 1))
        return 1;
    const double steps = std::ceil(4 * std::log2(pixels) - 1e-9);
    return int(std::ceil(std::pow(2.0, steps / 4) - 1e-9));
}

// The key of a larger image of the picture that shows a rectangle of
// `device` pixels sharp at once, scaled down smoothly: the smallest kept one
// at least as large as the rectangle and at most 1.42 times larger each way
// (a smooth scale down by more than that loses thin lines); empty when none
// is kept. Under the store's lock.
QString pictureImageAbove(const Store& s, const QString& entryKey, const QSizeF& device)
{
    const QString prefix = entryKey + QLatin1Char('@');
    QString best;
    double bestArea = 0;
    for (auto im = s.bitmaps.cbegin(); im != s.bitmaps.cend(); ++im) {
        const QImage& i = im->image;
        if (i.isNull() || !im.key().startsWith(prefix))
            continue;
        if (i.width() + 0.5 < device.width() || i.height() + 0.5 < device.height()
            || i.width() > 1.42 * device.width() + 1 || i.height() > 1.42 * device.height() + 1)
            continue;
        const double area = double(i.width()) * i.height();
        if (best.isEmpty() || area < bestArea) {
            best = im.key();
            bestArea = area;
        }
    }
    return best;
}

// Stops the drawings of the picture waiting or under way at sizes no longer
// shown (a zoom went past): only the newest size is drawn. Under the store's
// lock.
void stopOtherSizes(Store& s, const QString& entryKey, const std::shared_ptr<Entry>& e)
{
    for (auto w = s.queue.begin(); w != s.queue.end();) {
        if (w->entry == e) {
            dropWaitingImage(s, w->key);
            w = s.queue.erase(w);
        } else {
            ++w;
        }
    }
    const QString prefix = entryKey + QLatin1Char('@');
    QStringList drawn;
    for (auto im = s.bitmaps.cbegin(); im != s.bitmaps.cend(); ++im)
        if (im->image.isNull() && !im->failed && im.key().startsWith(prefix))
            drawn.append(im.key());
    for (const QString& k : drawn)
        dropWaitingImage(s, k);
}

QString imageKey(const QString& entryKey, const QSize& size)
{
    return QStringLiteral("%1@%2x%3").arg(entryKey).arg(size.width()).arg(size.height());
}

void observeDrawing()
{
    TQdrMetafileDrawObserver o;
    {
        std::lock_guard g(store().lock);
        o = store().observer;
    }
    if (o)
        o();
}

enum class Turn { Done, More, Stopped, Failed };

// Draws the next slices of a picture into its image for about one turn.
Turn drawTurn(Progress& p, const std::atomic<bool>& cancel)
{
    QElapsedTimer clock;
    clock.start();
    const QRectF whole(QPointF(0, 0), QSizeF(p.image.size()));
    QPainter painter(&p.image);
    painter.setRenderHint(QPainter::Antialiasing);
    Turn t = Turn::More;
    while (p.next < p.slices.size()) {
        if (cancel.load() || store().stopping.load()) {
            t = Turn::Stopped;
            break;
        }
        QSvgRenderer r(p.slices[p.next]);
        if (!r.isValid()) {
            t = Turn::Failed;
            break;
        }
        r.setAspectRatioMode(Qt::IgnoreAspectRatio);
        r.render(&painter, whole);
        ++p.next;
        if (clock.elapsed() >= kTurnMs)
            break;
    }
    p.spentMs += clock.elapsed();
    if (t == Turn::More && p.next >= p.slices.size())
        t = Turn::Done;
    if (t == Turn::More && p.spentMs > kMostDrawingMs)
        t = Turn::Failed;
    return t;
}

// The drawing thread: gives the waiting pictures their turns, the newest
// first, until the store stops. A picture not done after its turn waits
// behind the others.
void drawLoop()
{
    Store& s = store();
    for (;;) {
        Drawing d;
        {
            std::unique_lock g(s.lock);
            s.work.wait(g, [&] { return s.stopping.load() || !s.queue.empty(); });
            if (s.stopping.load())
                return;
            d = std::move(s.queue.back());
            s.queue.pop_back();
        }
        Turn t = Turn::Failed;
        if (!d.progress) {
            d.progress = std::make_shared<Progress>();
            {
                std::lock_guard g(d.entry->m);
                d.progress->slices = d.entry->slices;
            }
            d.progress->image = QImage(d.size, QImage::Format_ARGB32_Premultiplied);
            if (!d.progress->image.isNull())
                d.progress->image.fill(Qt::transparent);
            if (!d.progress->image.isNull() && !d.progress->slices.isEmpty() && !d.cancel->load()) {
                observeDrawing();
                t = Turn::More;
            }
        } else {
            t = Turn::More;
        }
        if (t == Turn::More)
            t = drawTurn(*d.progress, *d.cancel);
        if (d.cancel->load() || s.stopping.load())
            t = Turn::Stopped;
        {
            std::lock_guard g(s.lock);
            const auto it = s.bitmaps.find(d.key);
            // A drawing cancelled has had its place taken away already.
            const bool mine = it != s.bitmaps.end() && it->cancel == d.cancel;
            if (t == Turn::More && mine) {
                s.queue.push_front(std::move(d));
                continue;
            }
            if (t == Turn::Done && mine) {
                it->image = d.progress->image;
                it->bytes = it->image.sizeInBytes();
                it->cancel.reset();
            } else if (mine) {
                // Stopped with the background: asked for again when shown;
                // failed: shown as failed, not drawn again and again.
                if (t == Turn::Stopped) {
                    s.bitmaps.erase(it);
                    s.imageOrder.removeOne(d.key);
                } else {
                    it->failed = true;
                    it->cancel.reset();
                    if (d.progress && d.progress->spentMs > kMostDrawingMs)
                        it->why = QStringLiteral("図の描画が%1秒以内に終わりません").arg(kMostDrawingMs / 1000);
                }
            }
            trimBitmaps(s);
        }
        if (!d.cancel->load())
            notifyListeners();
    }
}

// The size an image is drawn at for a rectangle of `device` pixels: the next
// size step in each direction, scaled down as a whole where the image would
// pass the bound of one image (it is then shown enlarged).
QSize imageSize(const QRectF& device)
{
    QSize size(imageStep(device.width()), imageStep(device.height()));
    const double bytes = double(size.width()) * size.height() * 4;
    if (bytes > double(kMostImageBytes)) {
        const double k = std::sqrt(double(kMostImageBytes) / bytes);
        size = QSize(std::max(1, int(size.width() * k)), std::max(1, int(size.height() * k)));
    }
    return size;
}

// Draws a converted picture for a canvas that does not wait: its image of
// this size when made, else the image of the nearest size standing in while
// this one is drawn in the background: Pending then. Nothing of the picture
// is drawn on the calling thread; it only copies an image.
TQdrMetafileResult drawFromPictureImage(QPainter& painter, const QRectF& target, const QString& entryKey,
                                        const std::shared_ptr<Entry>& e, QString* why)
{
    const QRectF device = painter.deviceTransform().mapRect(target);
    const QSize size = imageSize(device);
    Store& s = store();
    const QString key = imageKey(entryKey, size);
    QImage shown;
    bool exact = false;
    {
        std::lock_guard g(s.lock);
        QString usedKey = key;
        const auto it = s.bitmaps.find(key);
        if (it != s.bitmaps.end() && it->failed) {
            if (why)
                *why = it->why.isEmpty() ? QStringLiteral("図を描けません") : it->why;
            return TQdrMetafileResult::Failed;
        }
        if (it != s.bitmaps.end() && !it->image.isNull()) {
            shown = it->image;
            exact = true;
        } else if (const QString above = it == s.bitmaps.end() ? pictureImageAbove(s, entryKey, device.size()) : QString();
                   !above.isEmpty()) {
            // Zoomed back: a larger image kept serves at once.
            shown = s.bitmaps.value(above).image;
            exact = true;
            usedKey = above;
            stopOtherSizes(s, entryKey, e);
        } else {
            if (it == s.bitmaps.end()) {
                stopOtherSizes(s, entryKey, e);
                auto cancel = std::make_shared<std::atomic<bool>>(false);
                s.bitmaps.insert(key, Image{QImage(), 0, cancel, false, QString()});
                s.queue.push_back(Drawing{key, e, size, cancel, nullptr});
                while (s.queue.size() > kMostPendingDrawings) {
                    dropWaitingImage(s, s.queue.front().key);
                    s.queue.pop_front();
                }
                if (!s.drawer.joinable() && !s.stopping.load()) {
                    registerStop(s);
                    s.drawer = std::thread(drawLoop);
                }
                s.work.notify_one();
            }
            // The image nearest in size stands in.
            const QString prefix = entryKey + QLatin1Char('@');
            const double want = std::log(double(size.width()) * size.height());
            double best = 0;
            for (auto im = s.bitmaps.cbegin(); im != s.bitmaps.cend(); ++im) {
                if (im->image.isNull() || !im.key().startsWith(prefix))
                    continue;
                const double off = std::fabs(std::log(double(im->image.width()) * im->image.height()) - want);
                if (shown.isNull() || off < best) {
                    shown = im->image;
                    best = off;
                }
            }
        }
        s.imageOrder.removeOne(usedKey);
        s.imageOrder.append(usedKey);
    }
    if (!shown.isNull()) {
        painter.save();
        painter.setClipRect(target, Qt::IntersectClip);
        // The picture's own image (or a larger one) is scaled smoothly, down
        // by less than 1.42; one standing in for a moment the cheap way.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, exact);
        painter.drawImage(target, shown);
        painter.restore();
    }
    return exact ? TQdrMetafileResult::Drawn : TQdrMetafileResult::Pending;
}

void stopBackground()
{
    Store& s = store();
    std::thread drawer;
    std::vector<Converter> converters;
    {
        std::lock_guard g(s.lock);
        s.stopping.store(true);
        drawer = std::move(s.drawer);
        converters = std::move(s.converters);
        s.converters.clear();
    }
    s.work.notify_all();
    if (drawer.joinable())
        drawer.join();
    for (Converter& c : converters)
        c.thread.join();
    std::lock_guard g(s.lock);
    // What was waiting is asked for again by the pages that show it; the
    // conversions stopped are made again when next drawn.
    for (const Drawing& d : s.queue)
        dropWaitingImage(s, d.key);
    s.queue.clear();
    for (auto it = s.bitmaps.begin(); it != s.bitmaps.end();) {
        if (it->image.isNull()) {
            s.imageOrder.removeOne(it.key());
            it = s.bitmaps.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = s.entries.begin(); it != s.entries.end();) {
        bool stopped = false;
        {
            std::lock_guard eg((*it)->m);
            stopped = (*it)->stopped;
        }
        if (stopped) {
            s.order.removeOne(it.key());
            it = s.entries.erase(it);
        } else {
            ++it;
        }
    }
    s.stopping.store(false);
}

} // namespace

TQdrMetafileLimits QdrMetafileLimits()
{
    std::lock_guard g(store().lock);
    return store().limits;
}

TQdrMetafileLimits QdrSetMetafileLimits(const TQdrMetafileLimits& limits)
{
    std::lock_guard g(store().lock);
    const TQdrMetafileLimits old = store().limits;
    store().limits = limits;
    return old;
}

QString QdrMetafileConverter()
{
    {
        std::lock_guard g(store().lock);
        if (!store().program.isEmpty())
            return store().program;
    }
    return QDir(platform::folders::program()).filePath(QStringLiteral("nv-metafile"));
}

QString QdrSetMetafileConverter(const QString& program)
{
    std::lock_guard g(store().lock);
    const QString old = store().program;
    store().program = program;
    return old;
}

void QdrStopMetafileWork()
{
    stopBackground();
}

void QdrForgetMetafiles()
{
    std::lock_guard g(store().lock);
    for (auto it = store().entries.begin(); it != store().entries.end();) {
        std::lock_guard eg((*it)->m);
        if ((*it)->state == Entry::Pending) {
            ++it;
            continue;
        }
        store().order.removeOne(it.key());
        it = store().entries.erase(it);
    }
    for (auto it = store().bitmaps.begin(); it != store().bitmaps.end();) {
        if (it->image.isNull() && !it->failed) {
            ++it;
            continue;
        }
        store().imageOrder.removeOne(it.key());
        it = store().bitmaps.erase(it);
    }
}

TQdrMetafileDrawObserver QdrSetMetafileDrawObserver(TQdrMetafileDrawObserver observer)
{
    std::lock_guard g(store().lock);
    std::swap(store().observer, observer);
    return observer;
}

int QdrAddMetafileListener(std::function<void()> listener)
{
    std::lock_guard g(store().lock);
    const int id = store().nextListener++;
    store().listeners[id] = std::move(listener);
    return id;
}

void QdrRemoveMetafileListener(int id)
{
    std::lock_guard g(store().lock);
    store().listeners.erase(id);
}

TQdrMetafileResult QdrDrawMetafile(QPainter& painter, const QRectF& target, const QString& fileName,
                                   const QString& upperExt, bool wait, QString* why)
{
    auto fail = [&](const QString& text) {
        if (why)
            *why = text;
        return TQdrMetafileResult::Failed;
    };
    if (upperExt != u"WMF" && upperExt != u"EMF")
        return fail(QStringLiteral("メタファイルではありません"));
    struct stat st {};
    QString openWhy;
    const int fd = QdrOpenPictureFile(fileName, kQdrMaxPictureBytes, st, &openWhy);
    if (fd < 0)
        return fail(openWhy);
    // The same file unchanged (device, inode, size, time of change) keeps its result.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5.%6")
                            .arg(upperExt)
                            .arg(qulonglong(st.st_dev))
                            .arg(qulonglong(st.st_ino))
                            .arg(qlonglong(st.st_size))
                            .arg(qlonglong(st.st_mtim.tv_sec))
                            .arg(qlonglong(st.st_mtim.tv_nsec));
    Store& s = store();
    std::shared_ptr<Entry> e;
    bool start = false;
    TQdrMetafileLimits lim;
    QString program;
    {
        std::lock_guard g(s.lock);
        e = s.entries.value(key);
        if (!e) {
            e = std::make_shared<Entry>();
            s.entries.insert(key, e);
            start = true;
        }
        touch(s, key);
        lim = s.limits;
        program = s.program;
    }
    if (program.isEmpty())
        program = QdrMetafileConverter();
    if (start) {
        QByteArray bytes;
        QString readWhy;
        if (!QdrReadPictureFd(fd, kQdrMaxPictureBytes, bytes, &readWhy) || bytes.isEmpty()) {
            {
                std::lock_guard g(e->m);
                e->state = Entry::Failed;
                e->why = readWhy.isEmpty() ? QStringLiteral("メタファイルとして読めません") : readWhy;
            }
            e->cv.notify_all();
        } else if (wait) {
            convertInto(e, bytes, upperExt, lim, program);
        } else {
            std::lock_guard g(s.lock);
            reapConverters(s);
            registerStop(s);
            auto done = std::make_shared<std::atomic<bool>>(false);
            s.converters.push_back(Converter{std::thread([e, bytes, upperExt, lim, program, done] {
                                                 convertInto(e, bytes, upperExt, lim, program);
                                                 notifyListeners();
                                                 done->store(true);
                                             }),
                                             done});
        }
    } else {
        ::close(fd);
    }
    std::unique_lock g(e->m);
    if (e->state == Entry::Pending) {
        if (!wait)
            return TQdrMetafileResult::Pending;
        e->cv.wait(g, [&] { return e->state != Entry::Pending; });
    }
    if (e->state == Entry::Failed)
        return fail(e->why);
    if (!wait) {
        g.unlock();
        const TQdrMetafileResult r = drawFromPictureImage(painter, target, key, e, why);
        std::lock_guard sg(s.lock);
        trim(s);
        return r;
    }
    g.unlock();
    observeDrawing();
    g.lock();
    // Nothing of a picture falls outside its rectangle, whatever its records draw.
    painter.save();
    painter.setClipRect(target, Qt::IntersectClip);
    e->renderer->render(&painter, target);
    painter.restore();
    g.unlock();
    {
        std::lock_guard sg(s.lock);
        trim(s);
    }
    return TQdrMetafileResult::Drawn;
}
