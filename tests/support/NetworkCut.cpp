/*
 * Keeps process-wide times measured from a single cut. CutTheNetwork starts the clock, NoteWords
 * and NoteAnswer store readings of it, and the two print functions carry the times from the child
 * through its standard output to the parent's. The clock is guarded by a mutex and the readings
 * are atomic, so notes may come from different threads.
 */
#include "NetworkCut.h"

#include "CrashHarness.h"
#include "TwoComputers.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QStringList>

#include <atomic>
#include <cstdio>

namespace testsupport {

namespace {

QMutex gClockMutex;
QElapsedTimer gSinceCut;
std::atomic<bool> gCut{false};
std::atomic<qint64> gFirstWords{-1};
std::atomic<qint64> gLastAnswer{-1};

const char* const kTimesMark = "] words ";

} // namespace

bool CutTheNetwork()
{
    // The exchange lets a single caller reach the router, even when several threads call at once.
    if (gCut.exchange(true))
        return true;
    const bool dropped = TwoComputers::DropFrom(nvtest::crashArg(QStringLiteral("ROUTER")));
    {
        QMutexLocker lock(&gClockMutex);
        gSinceCut.start();
    }
    std::printf("network cut\n");
    std::fflush(stdout);
    return dropped;
}

bool NetworkWasCut()
{
    return gCut.load();
}

qint64 SinceTheCut()
{
    QMutexLocker lock(&gClockMutex);
    return gSinceCut.isValid() ? gSinceCut.elapsed() : -1;
}

void NoteWords()
{
    const qint64 now = SinceTheCut();
    qint64 none = -1;
    // Stored only while the value is still -1, so the first words win; NoteAnswer overwrites and
    // keeps the latest.
    if (now >= 0)
        gFirstWords.compare_exchange_strong(none, now);
}

void NoteAnswer()
{
    const qint64 now = SinceTheCut();
    if (now >= 0)
        gLastAnswer = now;
}

qint64 FirstWordsAfterTheCut()
{
    return gFirstWords;
}

qint64 LastAnswerAfterTheCut()
{
    return gLastAnswer;
}

void PrintTimesSinceTheCut(const char* row)
{
    std::printf("[%s%s%lld ms after the cut; the program's loop ended %lld ms after the cut\n", row, kTimesMark,
                static_cast<long long>(FirstWordsAfterTheCut()), static_cast<long long>(SinceTheCut()));
    std::fflush(stdout);
}

void PrintChildsTimesSinceTheCut(const QString& output)
{
    for (const QString& line : output.split(u'\n'))
        if (line.contains(QLatin1String(kTimesMark)))
            std::printf("%s\n", line.toUtf8().constData());
}

} // namespace testsupport
