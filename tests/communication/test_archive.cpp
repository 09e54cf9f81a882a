// Password archives: pack and unpack through the ZIP library, the failure
// codes users report, entries that would escape the target folder, and 7-Zip
// reading our archives and writing ones we read.

#include "communication/CkTusinWrap.h"
#include "MessageRecorder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zip.h>

namespace {

const QString kPassword = QStringLiteral("QT5817ab12CD");

QByteArray sampleBytes(int size)
{
    QByteArray b(size, Qt::Uninitialized);
    quint32 x = 2463534242u;
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b[i] = static_cast<char>(x & 0xff);
    }
    return b;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString sevenZip()
{
    return QStandardPaths::findExecutable(QStringLiteral("7zz"));
}

int run(const QString& program, const QStringList& args, QByteArray* out = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(60000);
    if (out)
        *out = p.readAll();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace

TEST(Archive, AesIsSupported)
{
    EXPECT_TRUE(fnZipAesSupported());
    EXPECT_NO_THROW(pcCheckZipAesSupport());
}

TEST(Archive, RoundTripKeepsBytesAndStoresBareNameEncrypted)
{
    QTemporaryDir tmp;
    MessageRecorder rec;
    const QByteArray data = sampleBytes(3 * 1024 * 1024 + 17);
    writeFile(tmp.filePath("ComS/cpacc.fbk3"), data);
    const QString archive = tmp.filePath("ComS/cpacc.lzh");
    ASSERT_TRUE(ZipWithPassword(tmp.filePath("ComS/cpacc.fbk3"), archive, kPassword));

    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &err);
    ASSERT_NE(z, nullptr);
    ASSERT_EQ(zip_get_num_entries(z, 0), 1);
    EXPECT_STREQ(zip_get_name(z, 0, 0), "cpacc.fbk3");
    zip_stat_t st;
    ASSERT_EQ(zip_stat_index(z, 0, 0, &st), 0);
    EXPECT_EQ(st.encryption_method, ZIP_EM_AES_128);
    zip_discard(z);
    // The password does not appear in the archive.
    EXPECT_FALSE(readFile(archive).contains(kPassword.toLatin1()));

    const QString out = tmp.filePath("ComR");
    ASSERT_TRUE(UnzipWithPassword(archive, out + QLatin1Char('/'), kPassword));
    EXPECT_EQ(readFile(out + "/cpacc.fbk3"), data);
    EXPECT_EQ(rec.count(), 0);
}

TEST(Archive, PatternTakesSubFoldersUnderRelativeNames)
{
    QTemporaryDir tmp;
    MessageRecorder rec;
    writeFile(tmp.filePath("src/a.fbk"), "alpha");
    writeFile(tmp.filePath("src/sub/b.fbk"), "beta");
    writeFile(tmp.filePath("src/c.txt"), "not matched");
    ASSERT_TRUE(ZipWithPassword(tmp.filePath("src/*.fbk"), tmp.filePath("x.lzh"), kPassword));
    ASSERT_TRUE(UnzipWithPassword(tmp.filePath("x.lzh"), tmp.filePath("out"), kPassword));
    EXPECT_EQ(readFile(tmp.filePath("out/a.fbk")), "alpha");
    EXPECT_EQ(readFile(tmp.filePath("out/sub/b.fbk")), "beta");
    EXPECT_FALSE(QFile::exists(tmp.filePath("out/c.txt")));
}

TEST(Archive, FailuresNameTheirStep)
{
    QTemporaryDir tmp;
    writeFile(tmp.filePath("data.fbk"), "payload");
    ASSERT_TRUE(ZipWithPassword(tmp.filePath("data.fbk"), tmp.filePath("good.lzh"), kPassword));
    writeFile(tmp.filePath("garbage.lzh"), "this is not a zip archive at all");

    struct Case {
        const char* what;
        std::function<bool()> call;
        QString message;
    };
    const std::vector<Case> cases = {
        {"archive in a missing folder",
         [&] { return ZipWithPassword(tmp.filePath("data.fbk"), tmp.filePath("none/x.lzh"), kPassword); },
         QStringLiteral("圧縮エラー(NZ)")},
        {"pattern matches nothing",
         [&] { return ZipWithPassword(tmp.filePath("*.nothing"), tmp.filePath("y.lzh"), kPassword); },
         QStringLiteral("圧縮エラー(AF)")},
        {"not an archive",
         [&] { return UnzipWithPassword(tmp.filePath("garbage.lzh"), tmp.filePath("o1"), kPassword); },
         QStringLiteral("解凍エラー(OZ)")},
        {"missing archive",
         [&] { return UnzipWithPassword(tmp.filePath("missing.lzh"), tmp.filePath("o2"), kPassword); },
         QStringLiteral("解凍エラー(OZ)")},
        {"wrong password",
         [&] { return UnzipWithPassword(tmp.filePath("good.lzh"), tmp.filePath("o3"), QStringLiteral("QT5817zz")); },
         QStringLiteral("解凍エラー(UZ:0)")},
    };
    for (const Case& c : cases) {
        MessageRecorder rec;
        EXPECT_FALSE(c.call()) << c.what;
        ASSERT_EQ(rec.count(), 1) << c.what;
        EXPECT_EQ(rec.last().Text, c.message) << c.what;
        EXPECT_EQ(rec.last().DlgType, mtError) << c.what;
        EXPECT_FALSE(rec.last().Text.contains(QStringLiteral("QT5817"))) << c.what;
    }
    EXPECT_FALSE(QFile::exists(tmp.filePath("y.lzh")));
    EXPECT_FALSE(QFile::exists(tmp.filePath("o3/data.fbk")));
}

TEST(Archive, EntriesOutsideTheFolderAreRefused)
{
    QTemporaryDir tmp;
    // An archive written by someone else, with names that climb out.
    const QString archive = tmp.filePath("evil.lzh");
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (const char* name : {"../escaped.fbk", "/tmp/absolute.fbk", "sub/../../up.fbk", "fine.fbk"}) {
        static const char payload[] = "x";
        zip_source_t* s = zip_source_buffer(z, payload, 1, 0);
        const zip_int64_t i = zip_file_add(z, name, s, 0);
        ASSERT_GE(i, 0) << name;
        ASSERT_EQ(zip_file_set_encryption(z, static_cast<zip_uint64_t>(i), ZIP_EM_AES_128, "QT5817pw"), 0);
    }
    ASSERT_EQ(zip_close(z), 0);

    MessageRecorder rec;
    const QString out = tmp.filePath("in/ComR");
    ASSERT_TRUE(UnzipWithPassword(archive, out, QStringLiteral("QT5817pw")));
    EXPECT_TRUE(QFile::exists(out + "/fine.fbk"));
    EXPECT_FALSE(QFile::exists(tmp.filePath("in/escaped.fbk")));
    EXPECT_FALSE(QFile::exists(tmp.filePath("up.fbk")));
    EXPECT_FALSE(QFile::exists(tmp.filePath("in/up.fbk")));
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{"fine.fbk"});
}

TEST(Archive, CorruptedEntryLeavesNoFile)
{
    QTemporaryDir tmp;
    const QByteArray data = sampleBytes(200000);
    writeFile(tmp.filePath("d.fbk"), data);
    ASSERT_TRUE(ZipWithPassword(tmp.filePath("d.fbk"), tmp.filePath("d.lzh"), kPassword));
    QByteArray bytes = readFile(tmp.filePath("d.lzh"));
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5a);
    writeFile(tmp.filePath("bad.lzh"), bytes);
    MessageRecorder rec;
    EXPECT_FALSE(UnzipWithPassword(tmp.filePath("bad.lzh"), tmp.filePath("out"), kPassword));
    ASSERT_EQ(rec.count(), 1);
    EXPECT_EQ(rec.last().Text, QStringLiteral("解凍エラー(UZ:0)"));
    EXPECT_TRUE(QDir(tmp.filePath("out")).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST(Archive, SevenZipReadsOursAndWeReadSevenZips)
{
    const QString tool = sevenZip();
    ASSERT_FALSE(tool.isEmpty()) << "7zz is missing: run scripts/install-deps.sh";
    QTemporaryDir tmp;
    MessageRecorder rec;
    const QByteArray data = sampleBytes(500000);
    writeFile(tmp.filePath("a/fmacc2.fbk"), data);

    // Ours -> 7-Zip.
    ASSERT_TRUE(ZipWithPassword(tmp.filePath("a/fmacc2.fbk"), tmp.filePath("fmacc.lzh"), kPassword));
    QByteArray listing;
    ASSERT_EQ(run(tool, {"l", "-slt", "-p" + kPassword, tmp.filePath("fmacc.lzh")}, &listing), 0);
    EXPECT_TRUE(listing.contains("AES-128")) << listing.constData();
    ASSERT_EQ(run(tool, {"x", "-y", "-p" + kPassword, "-o" + tmp.filePath("b"), tmp.filePath("fmacc.lzh")}), 0);
    EXPECT_EQ(readFile(tmp.filePath("b/fmacc2.fbk")), data);

    // 7-Zip -> ours: one stored entry (random bytes) and one deflated (text).
    const QByteArray text = QByteArray("仕訳 2026/04/01 売上高 1,234,567\r\n").repeated(4000);
    writeFile(tmp.filePath("a/notes.txt"), text);
    QProcess p;
    p.setWorkingDirectory(tmp.filePath("a"));
    p.start(tool, {"a", "-tzip", "-mem=AES128", "-p" + kPassword, tmp.filePath("seven.lzh"), "fmacc2.fbk", "notes.txt"});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0);
    ASSERT_TRUE(UnzipWithPassword(tmp.filePath("seven.lzh"), tmp.filePath("c"), kPassword));
    EXPECT_EQ(readFile(tmp.filePath("c/fmacc2.fbk")), data);
    EXPECT_EQ(readFile(tmp.filePath("c/notes.txt")), text);
    EXPECT_EQ(rec.count(), 0);

    // Such entries carry no CRC; a damaged one is still caught by its
    // authentication code and leaves nothing behind.
    QByteArray bytes = readFile(tmp.filePath("seven.lzh"));
    bytes[1000] = static_cast<char>(bytes[1000] ^ 0x01);
    writeFile(tmp.filePath("damaged.lzh"), bytes);
    EXPECT_FALSE(UnzipWithPassword(tmp.filePath("damaged.lzh"), tmp.filePath("d"), kPassword));
    ASSERT_EQ(rec.count(), 1);
    EXPECT_EQ(rec.last().Text, QStringLiteral("解凍エラー(UZ:0)"));
    EXPECT_FALSE(QFile::exists(tmp.filePath("d/fmacc2.fbk")));
}
