// The server file routines' path policy on real folders: every path stays
// below the data root, links are never followed, and a folder swapped for a
// link while a routine runs never leads a write outside the root.

#include "NvUdrPaths.h"

#include "ScopedRestore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

std::string s(const QString& path) { return path.toStdString(); }

class UdrPaths : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(root()));
        ASSERT_TRUE(QDir().mkpath(outside()));
        rootEnv.Set(root().toUtf8());
    }
    QString root() const { return base.filePath(QStringLiteral("root")); }
    QString outside() const { return base.filePath(QStringLiteral("outside")); }
    QString in(const QString& rel) const { return root() + QLatin1Char('/') + rel; }
    QStringList outsideEntries() const
    {
        return QDir(outside()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    QTemporaryDir base;
    nvtest::ScopedEnv rootEnv{"NV_UDR_DATA_ROOT", std::nullopt};
};

TEST_F(UdrPaths, OperationsBelowTheRootWork)
{
    ASSERT_TRUE(nvudr::dirMake(s(in(QStringLiteral("a/b/c")))));
    EXPECT_TRUE(nvudr::dirExists(s(in(QStringLiteral("a/b/c")))));
    EXPECT_TRUE(nvudr::dirMake(s(in(QStringLiteral("a/b/c")))));  // already there
    writeFile(in(QStringLiteral("a/src.fdb")), "data");
    ::chmod(in(QStringLiteral("a/src.fdb")).toLocal8Bit().constData(), 0660);
    EXPECT_TRUE(nvudr::fileExists(s(in(QStringLiteral("a/src.fdb")))));
    EXPECT_FALSE(nvudr::fileExists(s(in(QStringLiteral("a/b")))));  // a folder is no file
    ASSERT_TRUE(nvudr::fileCopy(s(in(QStringLiteral("a/src.fdb"))), s(in(QStringLiteral("a/b/c/copy.fdb")))));
    EXPECT_EQ(readFile(in(QStringLiteral("a/b/c/copy.fdb"))), QByteArray("data"));
    EXPECT_EQ(QFileInfo(in(QStringLiteral("a/b/c/copy.fdb"))).permissions(),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser
                  | QFileDevice::ReadGroup | QFileDevice::WriteGroup);
    EXPECT_FALSE(nvudr::fileCopy(s(in(QStringLiteral("a/src.fdb"))), s(in(QStringLiteral("a/src.fdb")))));

    QByteArray read;
    ASSERT_TRUE(nvudr::fileRead(s(in(QStringLiteral("a/b/c/copy.fdb"))), [&](const char* p, std::size_t n) {
        read.append(p, static_cast<qsizetype>(n));
        return true;
    }));
    EXPECT_EQ(read, QByteArray("data"));
    bool given = false;
    ASSERT_TRUE(nvudr::fileWrite(s(in(QStringLiteral("a/new.txt"))), [&](char* p, std::size_t) -> long {
        if (given)
            return 0;
        given = true;
        std::memcpy(p, "abc", 3);
        return 3;
    }));
    EXPECT_EQ(readFile(in(QStringLiteral("a/new.txt"))), QByteArray("abc"));
    // A source that fails leaves neither a target nor a temporary file.
    EXPECT_FALSE(nvudr::fileWrite(s(in(QStringLiteral("a/failed.txt"))), [](char*, std::size_t) -> long { return -1; }));
    EXPECT_EQ(QDir(in(QStringLiteral("a"))).entryList(QDir::Files), (QStringList{QStringLiteral("new.txt"), QStringLiteral("src.fdb")}));

    ASSERT_TRUE(nvudr::fileDelete(s(in(QStringLiteral("a/new.txt")))));
    EXPECT_FALSE(QFile::exists(in(QStringLiteral("a/new.txt"))));
    ASSERT_TRUE(nvudr::dirRemove(s(in(QStringLiteral("a")))));
    EXPECT_FALSE(QFileInfo::exists(in(QStringLiteral("a"))));
    EXPECT_FALSE(nvudr::dirRemove(s(root())));  // never the root itself
    EXPECT_TRUE(QFileInfo(root()).isDir());
}

TEST_F(UdrPaths, PathsOutsideTheRootOrThroughLinksAreRefused)
{
    writeFile(outside() + QStringLiteral("/secret.txt"), "secret");
    writeFile(in(QStringLiteral("inside.txt")), "inside");
    ASSERT_TRUE(QDir().mkpath(in(QStringLiteral("real"))));
    ASSERT_TRUE(QFile::link(outside(), in(QStringLiteral("out"))));
    ASSERT_TRUE(QFile::link(in(QStringLiteral("real")), in(QStringLiteral("alias"))));
    ASSERT_TRUE(QFile::link(outside() + QStringLiteral("/secret.txt"), in(QStringLiteral("secret-link.txt"))));
    const QString secret = outside() + QStringLiteral("/secret.txt");

    struct Case {
        const char* what;
        QString path;
    };
    const Case refusedTargets[] = {
        {"outside the root", outside() + QStringLiteral("/new.txt")},
        {"dot-dot out of the root", in(QStringLiteral("real/../../outside/new.txt"))},
        {"relative", QStringLiteral("root/new.txt")},
        {"through a link to the outside", in(QStringLiteral("out/new.txt"))},
        {"through a link inside the root", in(QStringLiteral("alias/new.txt"))},
        {"a link as the target", in(QStringLiteral("secret-link.txt"))},
    };
    for (const Case& c : refusedTargets) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(nvudr::fileCopy(s(in(QStringLiteral("inside.txt"))), s(c.path)));
        EXPECT_FALSE(nvudr::fileWrite(s(c.path), [](char*, std::size_t) -> long { return 0; }));
        EXPECT_FALSE(nvudr::dirMake(s(c.path + QStringLiteral("/sub"))));
    }
    EXPECT_EQ(outsideEntries(), QStringList{QStringLiteral("secret.txt")});
    EXPECT_EQ(readFile(secret), QByteArray("secret"));
    EXPECT_EQ(QDir(in(QStringLiteral("real"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});

    // Nothing is read, tested or deleted through a link either.
    EXPECT_FALSE(nvudr::fileExists(s(in(QStringLiteral("secret-link.txt")))));
    EXPECT_FALSE(nvudr::fileExists(s(in(QStringLiteral("out/secret.txt")))));
    EXPECT_FALSE(nvudr::fileRead(s(in(QStringLiteral("out/secret.txt"))), [](const char*, std::size_t) { return true; }));
    EXPECT_FALSE(nvudr::fileCopy(s(in(QStringLiteral("out/secret.txt"))), s(in(QStringLiteral("stolen.txt")))));
    EXPECT_FALSE(QFile::exists(in(QStringLiteral("stolen.txt"))));
    EXPECT_FALSE(nvudr::fileDelete(s(in(QStringLiteral("out/secret.txt")))));
    EXPECT_FALSE(nvudr::dirRemove(s(in(QStringLiteral("out")))));
    // Removing a folder that holds a link removes the link, not what it names.
    ASSERT_TRUE(QFile::link(outside(), in(QStringLiteral("real/out"))));
    ASSERT_TRUE(nvudr::dirRemove(s(in(QStringLiteral("real")))));
    EXPECT_EQ(readFile(secret), QByteArray("secret"));
    EXPECT_TRUE(QFileInfo(outside()).isDir());
}

// A second thread swaps a folder of the root for a link to the outside and
// back, as fast as it can, while the routines write into that folder. No
// write may ever land outside the root.
TEST_F(UdrPaths, FolderSwappedForALinkDuringWritesNeverLeadsOutside)
{
    writeFile(in(QStringLiteral("src.fdb")), QByteArray(4096, 'x'));
    ASSERT_TRUE(QDir().mkpath(in(QStringLiteral("real"))));
    ASSERT_TRUE(QFile::link(outside(), in(QStringLiteral("swap"))));
    const QByteArray real = in(QStringLiteral("real")).toLocal8Bit();
    const QByteArray swap = in(QStringLiteral("swap")).toLocal8Bit();
    const QByteArray target = in(QStringLiteral("real/copy.fdb")).toLocal8Bit();
    const QByteArray made = in(QStringLiteral("real/made")).toLocal8Bit();

    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        while (!stop.load()) {
            // Exchanges the two names at once: "real" is a folder one moment
            // and a link to the outside the next.
            ::syscall(SYS_renameat2, AT_FDCWD, real.constData(), AT_FDCWD, swap.constData(), 2 /* RENAME_EXCHANGE */);
        }
    });
    int done = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (int i = 0; i < 4000 && std::chrono::steady_clock::now() < until; ++i) {
        if (nvudr::fileCopy(s(in(QStringLiteral("src.fdb"))), target.toStdString()))
            ++done;
        nvudr::dirMake(made.toStdString());
    }
    stop = true;
    swapper.join();
    EXPECT_TRUE(outsideEntries().isEmpty()) << "written outside the data root: "
                                            << outsideEntries().join(QLatin1Char(' ')).toStdString();
    EXPECT_GT(done, 0);  // the copies that met the folder did happen
}

} // namespace
