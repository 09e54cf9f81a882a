// Whole-file writers on a full disk: the failure is reported and the old file
// stays as it was, with no temporary file left beside it.

#include "common/uAccFunction2.h"
#include "FullFileSystem.h"
#include "platform/ini/IniFile.h"
#include "platform/ini/SaveFile.h"

#include "platform/text/Codec.h"

#include <QDir>
#include <QFile>

#include <functional>

#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::NoDotAndDotDot);
}

// A text of n characters, one line per 60.
QString longText(int n)
{
    QString t;
    for (int i = 0; i < n; ++i)
        t += (i % 60 == 59) ? QChar(u'\n') : QChar(u'a' + i % 26);
    return t;
}

} // namespace

TEST(SaveFileWhole, FullDiskFailsAndKeepsTheOldFile)
{
    struct Writer {
        const char* name;
        // Replaces the file's contents with something larger than the free
        // room; returns whether the writer reported a failure.
        std::function<bool(const QString& file)> write;
    };
    const Writer writers[] = {
        {"whole-file save",
         [](const QString& file) {
             QString error;
             const bool ok = platform::SaveFileWhole(file, QByteArray(6342, 'x'), &error);
             return !ok && error.contains(file);
         }},
        {"INI file",
         [](const QString& file) {
             platform::IniFile ini(file, platform::TextEncoding::Utf16LE);
             ini.WriteString(QStringLiteral("S"), QStringLiteral("K"), QString(4000, u'a'));
             try {
                 ini.UpdateFile();
             } catch (const platform::IniError&) {
                 return true;
             }
             return false;
         }},
    };
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        nvtest::FullFileSystem fs;
        const QString file = fs.filePath(QStringLiteral("target.ini"));
        // The old file: large enough that a copy of it does not fit either.
        const QByteArray old = platform::encodeText(longText(3000) + QStringLiteral("#END#tail"),
                                                    platform::TextEncoding::Utf16LE);
        writeAll(file, old);
        fs.fill(4096);
        ASSERT_LE(fs.freeBytes(), 4096);
        EXPECT_TRUE(w.write(file));
        EXPECT_EQ(readAll(file), old);
        EXPECT_EQ(entries(fs.path()), QStringList{QStringLiteral("target.ini")});
        // With room again the same writer succeeds.
        fs.makeRoom();
        EXPECT_FALSE(w.write(file));
        EXPECT_NE(readAll(file), old);
    }
}

TEST(SaveFileWhole, AppendOnAFullDiskIsReported)
{
    nvtest::FullFileSystem fs;
    const QString file = fs.filePath(QStringLiteral("log.txt"));
    writeAll(file, QByteArray("start"));
    fs.fill(4096);
    EXPECT_THROW(pcAddTextToFile(file, longText(8000)), EBufFileStreamError);
    EXPECT_TRUE(readAll(file).startsWith("start"));
}
