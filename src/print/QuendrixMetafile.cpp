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
#include <QSvgRenderer>

#include <cmath>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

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
// many bytes in all. A larger image than kMostImageBytes is not made; such a
// picture is drawn straight onto the canvas.
constexpr qint64 kMostBitmapBytes = 160 * 1024 * 1024;
constexpr qint64 kMostImageBytes = 48 * 1024 * 1024;
// Drawings waiting for the background (one a picture): the oldest beyond
// this are dropped; a page that still shows them asks again.
constexpr size_t kMostPendingDrawings = 8;

struct Entry {
    enum State { Pending, Ready, Failed };
    std::mutex m;
    std::condition_variable cv;
    State state = Pending;
    QString why;
    qint64 bytes = 0;
    QByteArray svg;   // the converted picture, for the images drawn in the background
    // Drawn from any thread, one at a time.
    std::unique_ptr<QSvgRenderer> renderer;
};

// A picture drawn at one size for the canvases that do not wait.
struct Image {
    QImage image;   // null while being drawn
    qint64 bytes = 0;
};

struct Drawing {
    QString key;        // of the image
    std::shared_ptr<Entry> entry;
    QSize size;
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
    bool drawing = false;           // a background thread draws the waiting ones
    std::map<int, std::function<void()>> listeners;
    int nextListener = 1;
};

// Never destroyed: background threads may still use it while the program ends.
Store& store()
{
    static Store* s = new Store;
    return *s;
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
        if (it != s.bitmaps.end() && it->image.isNull()) {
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
        ::setrlimit(RLIMIT_AS, &mem);
        ::setrlimit(RLIMIT_CPU, &proc);
        ::setrlimit(RLIMIT_FSIZE, &zero);
        ::setrlimit(RLIMIT_CORE, &zero);
    });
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
    {
        std::lock_guard g(e->m);
        e->state = o.ok ? Entry::Ready : Entry::Failed;
        e->why = o.why;
        e->bytes = o.svg.size();
        e->svg = o.ok ? o.svg : QByteArray();
        e->renderer = std::move(r);
    }
    e->cv.notify_all();
}

// The size an image is drawn at for a rectangle of `pixels`: the next step of
// a factor of the square root of two at or above it, so that an image serves
// every rectangle up to 1.41 times smaller and the zoom steps of the preview
// mostly find theirs made already.
int imageStep(double pixels)
{
    if (!(pixels > 1))
        return 1;
    const double steps = std::ceil(2 * std::log2(pixels) - 1e-9);
    return int(std::ceil(std::pow(2.0, steps / 2) - 1e-9));
}

QString imageKey(const QString& entryKey, const QSize& size)
{
    return QStringLiteral("%1@%2x%3").arg(entryKey).arg(size.width()).arg(size.height());
}

// Draws the waiting pictures, newest first, until none waits.
void drawPending()
{
    Store& s = store();
    for (;;) {
        Drawing d;
        {
            std::lock_guard g(s.lock);
            if (s.queue.empty()) {
                s.drawing = false;
                return;
            }
            d = std::move(s.queue.back());
            s.queue.pop_back();
        }
        QByteArray svg;
        {
            std::lock_guard g(d.entry->m);
            svg = d.entry->svg;
        }
        QImage img(d.size, QImage::Format_ARGB32_Premultiplied);
        bool ok = !img.isNull() && !svg.isEmpty();
        if (ok) {
            img.fill(Qt::transparent);
            QSvgRenderer r(svg);
            ok = r.isValid();
            if (ok) {
                r.setAspectRatioMode(Qt::IgnoreAspectRatio);
                QPainter p(&img);
                p.setRenderHint(QPainter::Antialiasing);
                r.render(&p, QRectF(QPointF(0, 0), QSizeF(d.size)));
            }
        }
        {
            std::lock_guard g(s.lock);
            const auto it = s.bitmaps.find(d.key);
            if (ok && it != s.bitmaps.end()) {
                it->image = img;
                it->bytes = img.sizeInBytes();
            } else if (it != s.bitmaps.end()) {
                s.bitmaps.erase(it);
                s.imageOrder.removeOne(d.key);
            }
            trimBitmaps(s);
        }
        notifyListeners();
    }
}

// Draws a converted picture for a canvas that does not wait: its image of
// this size when made, else an image of another size standing in (the
// largest) while this one is drawn in the background: Pending then. A size
// whose image would be too large sets `tooLarge` and draws nothing.
TQdrMetafileResult drawFromPictureImage(QPainter& painter, const QRectF& target, const QString& entryKey,
                                  const std::shared_ptr<Entry>& e, bool& tooLarge)
{
    const QRectF device = painter.deviceTransform().mapRect(target);
    const QSize size(imageStep(device.width()), imageStep(device.height()));
    tooLarge = qint64(size.width()) * size.height() * 4 > kMostImageBytes;
    if (tooLarge)
        return TQdrMetafileResult::Failed;
    Store& s = store();
    const QString key = imageKey(entryKey, size);
    QImage shown;
    bool exact = false, start = false;
    {
        std::lock_guard g(s.lock);
        const auto it = s.bitmaps.find(key);
        if (it != s.bitmaps.end() && !it->image.isNull()) {
            shown = it->image;
            exact = true;
        } else {
            if (it == s.bitmaps.end()) {
                // The same picture waiting at other sizes is no longer shown at them
                // (a zoom went past): only the newest size is drawn.
                for (auto w = s.queue.begin(); w != s.queue.end();) {
                    if (w->entry == e) {
                        s.bitmaps.remove(w->key);
                        s.imageOrder.removeOne(w->key);
                        w = s.queue.erase(w);
                    } else {
                        ++w;
                    }
                }
                s.bitmaps.insert(key, Image{});
                s.queue.push_back(Drawing{key, e, size});
                while (s.queue.size() > kMostPendingDrawings) {
                    s.bitmaps.remove(s.queue.front().key);
                    s.imageOrder.removeOne(s.queue.front().key);
                    s.queue.pop_front();
                }
                start = !s.drawing;
                s.drawing = true;
            }
            const QString prefix = entryKey + QLatin1Char('@');
            for (auto im = s.bitmaps.cbegin(); im != s.bitmaps.cend(); ++im)
                if (im.key().startsWith(prefix) && !im->image.isNull()
                    && qint64(im->image.width()) * im->image.height() > qint64(shown.width()) * shown.height())
                    shown = im->image;
        }
        s.imageOrder.removeOne(key);
        s.imageOrder.append(key);
    }
    if (start)
        std::thread(drawPending).detach();
    if (!shown.isNull()) {
        painter.save();
        painter.setClipRect(target, Qt::IntersectClip);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, shown);
        painter.restore();
    }
    return exact ? TQdrMetafileResult::Drawn : TQdrMetafileResult::Pending;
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
        if (it->image.isNull()) {
            ++it;
            continue;
        }
        store().imageOrder.removeOne(it.key());
        it = store().bitmaps.erase(it);
    }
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
            std::thread([e, bytes, upperExt, lim, program] {
                convertInto(e, bytes, upperExt, lim, program);
                notifyListeners();
            }).detach();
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
        bool tooLarge = false;
        const TQdrMetafileResult r = drawFromPictureImage(painter, target, key, e, tooLarge);
        if (!tooLarge) {
            std::lock_guard sg(s.lock);
            trim(s);
            return r;
        }
        g.lock();
    }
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
