// The stock of the sample office's database files: a piece is made once and
// copied for every office after that; a piece that fails is not kept; other
// scripts make another stock; without a stock, or for an office on a server,
// every file is made in place. And an office made from the stock holds the
// same tables, row for row, as one made in place.

#include "SampleOffice.h"
#include "SampleOfficeStock.h"

#include "CrashHarness.h"
#include "ScopedRestore.h"
#include "TempDatabase.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// A folder of scripts with one file of the given text.
void writeScripts(const QString& root, const QByteArray& text)
{
    QDir().mkpath(root + QStringLiteral("/dataset"));
    writeFile(root + QStringLiteral("/dataset/001.sql"), text);
}

// Equal snapshots, the moments rows were written (time stamps with a time of
// day: the stock's were written when it was made) left aside; otherwise the
// first rows found in one and not the other.
::testing::AssertionResult sameTables(QString a, QString b)
{
    static const QRegularExpression stamp(QStringLiteral("\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}"));
    a.replace(stamp, QStringLiteral("<written>"));
    b.replace(stamp, QStringLiteral("<written>"));
    if (a == b)
        return ::testing::AssertionSuccess();
    QStringList la = a.split(u'\n'), lb = b.split(u'\n');
    QStringList onlyA, onlyB;
    for (const QString& l : la)
        if (!lb.contains(l) && onlyA.size() < 5)
            onlyA << l;
    for (const QString& l : lb)
        if (!la.contains(l) && onlyB.size() < 5)
            onlyB << l;
    return ::testing::AssertionFailure() << "from the stock only:\n  " << onlyA.join(QStringLiteral("\n  ")).toStdString()
                                         << "\nmade in place only:\n  " << onlyB.join(QStringLiteral("\n  ")).toStdString();
}

} // namespace

TEST(SampleOfficeStock, APieceIsMadeOnceAndCopiedAfterwards)
{
    QTemporaryDir stock, sql, out;
    nvtest::ScopedEnv env("NV_SAMPLE_OFFICE_STOCK", stock.path().toUtf8());
    writeScripts(sql.path(), "CREATE TABLE A (X INTEGER);");
    int made = 0;
    const auto make = [&](const QString& path) {
        ++made;
        writeFile(path, "piece " + QByteArray::number(made));
    };
    pcPlaceSampleDatabase(sql.path(), QStringLiteral("one"), out.filePath(QStringLiteral("a.fdb")), make);
    pcPlaceSampleDatabase(sql.path(), QStringLiteral("one"), out.filePath(QStringLiteral("b.fdb")), make);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(readAll(out.filePath(QStringLiteral("a.fdb"))), "piece 1");
    EXPECT_EQ(readAll(out.filePath(QStringLiteral("b.fdb"))), "piece 1");
    // Another name is another piece.
    pcPlaceSampleDatabase(sql.path(), QStringLiteral("two"), out.filePath(QStringLiteral("c.fdb")), make);
    EXPECT_EQ(readAll(out.filePath(QStringLiteral("c.fdb"))), "piece 2");

    // Changed scripts make a stock of their own.
    const QString before = fnSampleStockFolder(sql.path());
    QTemporaryDir changed;
    writeScripts(changed.path(), "CREATE TABLE A (X INTEGER, Y INTEGER);");
    EXPECT_NE(fnSampleStockFolder(changed.path()), before);
    pcPlaceSampleDatabase(changed.path(), QStringLiteral("one"), out.filePath(QStringLiteral("d.fdb")), make);
    EXPECT_EQ(readAll(out.filePath(QStringLiteral("d.fdb"))), "piece 3");
}

TEST(SampleOfficeStock, APieceThatFailsIsNotKept)
{
    QTemporaryDir stock, sql, out;
    nvtest::ScopedEnv env("NV_SAMPLE_OFFICE_STOCK", stock.path().toUtf8());
    writeScripts(sql.path(), "CREATE TABLE A (X INTEGER);");
    const QString target = out.filePath(QStringLiteral("a.fdb"));
    EXPECT_THROW(pcPlaceSampleDatabase(sql.path(), QStringLiteral("one"), target,
                                       [](const QString& path) {
                                           writeFile(path, "half");
                                           throw std::runtime_error("stopped half-way");
                                       }),
                 std::runtime_error);
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_TRUE(QDir(fnSampleStockFolder(sql.path())).entryList({QStringLiteral("*.fdb"), QStringLiteral("*.building-*")}, QDir::Files).isEmpty());
    pcPlaceSampleDatabase(sql.path(), QStringLiteral("one"), target, [](const QString& path) { writeFile(path, "whole"); });
    EXPECT_EQ(readAll(target), "whole");
}

TEST(SampleOfficeStock, WithoutAStockOrOnAServerEveryFileIsMadeInPlace)
{
    QTemporaryDir stock, sql, out;
    writeScripts(sql.path(), "CREATE TABLE A (X INTEGER);");
    QStringList madeAt;
    const auto make = [&](const QString& path) {
        madeAt << path;
        writeFile(path, "made");
    };
    {
        nvtest::ScopedEnv env("NV_SAMPLE_OFFICE_STOCK", QByteArray());
        EXPECT_TRUE(fnSampleStockFolder(sql.path()).isEmpty());
        pcPlaceSampleDatabase(sql.path(), QStringLiteral("one"), out.filePath(QStringLiteral("a.fdb")), make);
    }
    {
        nvtest::ScopedEnv env("NV_SAMPLE_OFFICE_STOCK", stock.path().toUtf8());
        nvtest::ScopedUndo noServer([] { pcSetSampleServer({}); });
        TSampleServer server;
        server.Host = QStringLiteral("localhost/3999");
        pcSetSampleServer(server);
        EXPECT_TRUE(fnSampleStockFolder(sql.path()).isEmpty());
        pcPlaceSampleDatabase(sql.path(), QStringLiteral("one"), out.filePath(QStringLiteral("b.fdb")), make);
    }
    EXPECT_EQ(madeAt, (QStringList{out.filePath(QStringLiteral("a.fdb")), out.filePath(QStringLiteral("b.fdb"))}));
    EXPECT_TRUE(QDir(stock.path()).isEmpty());
}

// The stock follows the libraries the environment names, not the program:
// every program linking them shares it, and a rebuilt library (another size
// or time) makes a new one; other files of their folders do not count.
TEST(SampleOfficeStock, TheStockFollowsTheLibrariesItIsMadeBy)
{
    QTemporaryDir stock, sql, libs;
    nvtest::ScopedEnv env("NV_SAMPLE_OFFICE_STOCK", stock.path().toUtf8());
    writeScripts(sql.path(), "CREATE TABLE A (X INTEGER);");
    const QString lib = libs.filePath(QStringLiteral("libone.a"));
    const QString shared = libs.filePath(QStringLiteral("libtwo.so"));
    const QString other = libs.filePath(QStringLiteral("notes.txt"));
    writeFile(lib, "one");
    writeFile(shared, "two");
    writeFile(other, "notes");
    QString first;
    {
        nvtest::ScopedEnv inputs("NV_SAMPLE_OFFICE_INPUTS", libs.path().toUtf8());
        first = fnSampleStockFolder(sql.path());
        EXPECT_TRUE(first.startsWith(stock.filePath(QStringLiteral("office-")))) << first.toStdString();
        EXPECT_TRUE(QFileInfo(first).isDir());
        writeFile(other, "other notes");
        EXPECT_EQ(fnSampleStockFolder(sql.path()), first);

        writeFile(lib, "one, rebuilt");
        const QString rebuilt = fnSampleStockFolder(sql.path());
        EXPECT_NE(rebuilt, first);
        QFile f(shared);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-7200), QFileDevice::FileModificationTime));
        f.close();
        const QString touched = fnSampleStockFolder(sql.path());
        EXPECT_NE(touched, rebuilt);
        EXPECT_NE(touched, first);
    }
    // Without the libraries named, the program's own stock.
    nvtest::ScopedEnv noInputs("NV_SAMPLE_OFFICE_INPUTS", QByteArray());
    const QString own = fnSampleStockFolder(sql.path());
    EXPECT_TRUE(own.startsWith(stock.filePath(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', -1) + u'-')))
        << own.toStdString();
}

// The office made from the stock holds in each data set and in its system
// database the same rows as one made in place from the scripts. The stock is
// the build's own, which the test processes share: the first office made
// from it fills it, every later one is a copy of its pieces; this test makes
// one office before the compared one, so that the compared one is a copy
// whichever process filled the stock.
TEST(SampleOfficeStock, AnOfficeFromTheStockEqualsOneMadeInPlace)
{
    QTemporaryDir fromStock, inPlace;
    TSampleOffice a, b;
    {
        ASSERT_FALSE(fnSampleStockFolder(nvtest::SqlRoot()).isEmpty());
        pcCreateSampleOffice(fromStock.filePath(QStringLiteral("first")), nvtest::SqlRoot());
        a = pcCreateSampleOffice(fromStock.filePath(QStringLiteral("office")), nvtest::SqlRoot());
    }
    {
        nvtest::ScopedEnv env("NV_SAMPLE_OFFICE_STOCK", QByteArray());
        b = pcCreateSampleOffice(inPlace.filePath(QStringLiteral("office")), nvtest::SqlRoot());
    }
    ASSERT_EQ(a.DataSets.size(), b.DataSets.size());
    for (std::size_t i = 0; i < a.DataSets.size(); ++i)
        EXPECT_TRUE(sameTables(nvtest::tableSnapshot(a.DataSets[i].DataSet), nvtest::tableSnapshot(b.DataSets[i].DataSet)))
            << a.DataSets[i].Folder.toStdString();
    // The system database names each office's own folders.
    QString sysA = nvtest::tableSnapshot(a.SystemDb);
    sysA.replace(fromStock.filePath(QStringLiteral("office")), inPlace.filePath(QStringLiteral("office")));
    EXPECT_TRUE(sameTables(sysA, nvtest::tableSnapshot(b.SystemDb)));
}

// A making killed while it builds a database (made in place, as `make run`
// makes the office without a stock) leaves the build file beside the
// database's name; the next run removes it and makes the office whole.
TEST(SampleOfficeStock, ARunKilledWhileBuildingLeavesNoBuildFileAfterTheNextRun)
{
    nvtest::ScopedEnv noStock("NV_SAMPLE_OFFICE_STOCK", QByteArray());
    if (nvtest::isCrashChild()) {
        pcCreateSampleOffice(nvtest::crashArg(QStringLiteral("ROOT")), nvtest::SqlRoot());
        return;
    }
    QTemporaryDir root;
    const auto builds = [&] {
        QStringList found;
        for (const QString& f : nvtest::filesUnder(root.path()))
            if (f.contains(QLatin1String(".creating-")))
                found << f;
        return found;
    };
    nvtest::CrashPlan plan;
    plan.args[QStringLiteral("ROOT")] = root.path();
    plan.atPoint = QStringLiteral("dbcreate.building");
    plan.pointHit = 2;  // the system database made, a data set being built
    const nvtest::CrashOutcome out = nvtest::runCrashChild(plan);
    ASSERT_TRUE(out.killed) << out.describe().toStdString();
    ASSERT_EQ(builds().size(), 1) << nvtest::filesUnder(root.path()).join(u' ').toStdString();

    const TSampleOffice office = pcCreateSampleOffice(root.path(), nvtest::SqlRoot());
    EXPECT_EQ(builds(), QStringList{});
    EXPECT_FALSE(nvtest::tableSnapshot(office.SystemDb).isEmpty());
    for (const TSampleOfficeDataSet& ds : office.DataSets) {
        const QString tables = nvtest::tableSnapshot(ds.DataSet);
        EXPECT_TRUE(tables.contains(QLatin1String("== SIWAKE (")) && !tables.contains(QLatin1String("== SIWAKE (0 rows)")))
            << ds.Folder.toStdString();
    }
}
