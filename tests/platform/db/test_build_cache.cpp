// The files the test processes share across a build tree: processes that need
// the same one at once make it once, and a maker that fails or is killed
// leaves nothing under the file's name.

#include "PreparedFolder.h"
#include "WaitUntil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

const char* const kPathVar = "NV_MAKE_ONCE_PATH";
const char* const kHoldVar = "NV_MAKE_ONCE_HOLD_MS";

// The lines of the log each maker writes as it starts making.
QStringList makers(const QString& path)
{
    QFile log(path + QStringLiteral(".makers"));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// Makes `path` through MakeFileOnce: notes the maker in the log, waits
// `holdMs` (other processes ask meanwhile), then writes `content`.
void makeLogged(const QString& path, int holdMs, const QByteArray& content)
{
    nvtest::MakeFileOnce(path, [&](const QString& building) {
        QFile log(path + QStringLiteral(".makers"));
        if (!log.open(QIODevice::Append))
            throw std::runtime_error("cannot write the makers' log");
        log.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n');
        log.close();
        QThread::msleep(static_cast<unsigned long>(holdMs));
        QFile out(building);
        if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size())
            throw std::runtime_error("cannot write the file");
    });
}

// This test program started again as a maker of `path`.
std::unique_ptr<QProcess> startMaker(const QString& test, const QString& path, int holdMs)
{
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kPathVar), path);
    env.insert(QString::fromLatin1(kHoldVar), QString::number(holdMs));
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + test});
    return p;
}

QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Anything but the file itself and the makers' log (a building copy, a lock).
QStringList leftovers(const QDir& dir)
{
    QStringList rest = dir.entryList(QDir::Files | QDir::Hidden);
    rest.removeAll(QStringLiteral("cached.bin"));
    rest.removeAll(QStringLiteral("cached.bin.makers"));
    return rest;
}

} // namespace

TEST(BuildCacheFiles, ProcessesThatAskTogetherMakeTheFileOnce)
{
    if (qEnvironmentVariableIsSet(kPathVar)) {  // one of the makers
        makeLogged(qEnvironmentVariable(kPathVar), qEnvironmentVariableIntValue(kHoldVar), "made");
        return;
    }
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("cached.bin"));
    std::vector<std::unique_ptr<QProcess>> children;
    for (int i = 0; i < 3; ++i)
        children.push_back(startMaker(QStringLiteral("BuildCacheFiles.ProcessesThatAskTogetherMakeTheFileOnce"), path, 1500));
    for (auto& c : children) {
        ASSERT_TRUE(c->waitForFinished(60000));
        EXPECT_EQ(c->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(c->exitCode(), 0);
    }
    EXPECT_EQ(makers(path).size(), 1) << makers(path).join(u' ').toStdString();
    EXPECT_EQ(contentOf(path), QByteArray("made"));
    EXPECT_TRUE(leftovers(QDir(dir.path())).isEmpty()) << leftovers(QDir(dir.path())).join(u' ').toStdString();
}

TEST(BuildCacheFiles, AMakerThatFailsOrIsKilledLeavesNothingAndTheNextMakesIt)
{
    if (qEnvironmentVariableIsSet(kPathVar)) {  // the maker that is killed
        makeLogged(qEnvironmentVariable(kPathVar), qEnvironmentVariableIntValue(kHoldVar), "never");
        return;
    }
    QTemporaryDir dir;
    const QDir folder(dir.path());
    const QString path = folder.filePath(QStringLiteral("cached.bin"));

    // A make that throws: nothing under the name, no building copy.
    EXPECT_THROW(nvtest::MakeFileOnce(path, [](const QString& building) {
                     QFile half(building);
                     if (half.open(QIODevice::WriteOnly))
                         half.write("half");
                     throw std::runtime_error("the make fails");
                 }),
                 std::runtime_error);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(leftovers(folder).isEmpty()) << leftovers(folder).join(u' ').toStdString();

    // A maker killed while it holds the lock: its lock is taken over.
    auto child = startMaker(QStringLiteral("BuildCacheFiles.AMakerThatFailsOrIsKilledLeavesNothingAndTheNextMakesIt"), path, 60000);
    QDeadlineTimer started(nvtest::kHangGuardMs);
    while (makers(path).isEmpty() && !started.hasExpired())
        QThread::msleep(20);
    ASSERT_EQ(makers(path).size(), 1);
    child->kill();
    ASSERT_TRUE(child->waitForFinished(10000));
    EXPECT_FALSE(QFile::exists(path));

    QDeadlineTimer taken(20000);
    makeLogged(path, 0, "made");
    EXPECT_FALSE(taken.hasExpired()) << "the lock of the killed maker was waited out, not taken over";
    EXPECT_EQ(makers(path).size(), 2);
    EXPECT_EQ(contentOf(path), QByteArray("made"));
    EXPECT_TRUE(leftovers(folder).isEmpty()) << leftovers(folder).join(u' ').toStdString();
}
