// Password archives: pack and unpack through the ZIP library, the failure
// codes users report, entries that would escape the target folder, and 7-Zip
// reading our archives and writing ones we read.

#include "communication/CkTusinWrap.h"
#include "common/uAccError.h"
#include "CrashHarness.h"
#include "FullFileSystem.h"
#include "MessageRecorder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <tuple>

#include <zip.h>

#include <sys/stat.h>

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

// The refusals of an entry, in the words the user reads after the code.
const QString kDamaged = QStringLiteral("解凍エラー(UZ:0)\r圧縮ファイルが壊れているか、書き換えられています。");
QString noCrc(const char* name)
{
    return QStringLiteral("解凍エラー(UZ:0)\r圧縮ファイルの中の「%1」は、暗号化して無圧縮で格納されていますが、内容を確かめる"
                          "検査値（CRC）がないため、書き換えられていないことを確かめられず展開できません。")
        .arg(QString::fromLatin1(name));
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

TEST(Archive, AesIsSupportedAndTheStartUpCheckFailsLoudlyWithoutIt)
{
    EXPECT_TRUE(fnZipAesSupported());
    EXPECT_NO_THROW(pcCheckZipAesSupport());
    MessageRecorder rec;
    EXPECT_TRUE(fnStartupZipAesCheck());
    EXPECT_EQ(rec.count(), 0);
    // A library without AES: the program is told to end, and the user why.
    EXPECT_FALSE(fnStartupZipAesCheck([] { throw EAccError(QStringLiteral("test"), QStringLiteral("no AES")); }));
    ASSERT_EQ(rec.count(), 1);
    EXPECT_EQ(rec.last().DlgType, mtError);
    EXPECT_TRUE(rec.last().Text.contains(QStringLiteral("暗号化（AES）"))) << rec.last().Text.toStdString();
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

// What is packed and unpacked is a client's data: under the usual umask 022,
// without the program's own narrowing at its start (a host program may start
// the library with its own), a new archive and every file unpacked new are
// nobody else's; a file an unpack replaces keeps its rights, and so does an
// archive packed again over an earlier one.
TEST(Archive, WhatIsPackedAndUnpackedIsNobodyElsesWhateverTheUmask)
{
    const mode_t saved = ::umask(022);
    QTemporaryDir tmp;
    MessageRecorder rec;
    auto modeOf = [](const QString& p) {
        struct stat st {};
        return ::stat(QFile::encodeName(p).constData(), &st) == 0 ? st.st_mode & 07777 : 07777;
    };
    writeFile(tmp.filePath("src/cpacc.fbk3"), sampleBytes(4096));
    writeFile(tmp.filePath("src/sub/memo.txt"), "memo");
    const QString archive = tmp.filePath("cpacc.lzh");
    ASSERT_TRUE(ZipWithPassword(tmp.filePath("src/*"), archive, kPassword));
    EXPECT_EQ(modeOf(archive), 0640u) << std::oct << modeOf(archive);
    ASSERT_EQ(::chmod(QFile::encodeName(archive).constData(), 0664), 0);
    ASSERT_TRUE(ZipWithPassword(tmp.filePath("src/*"), archive, kPassword));
    EXPECT_EQ(modeOf(archive), 0664u) << std::oct << modeOf(archive);

    const QString out = tmp.filePath("ComR");
    writeFile(out + "/sub/memo.txt", "old");
    ASSERT_EQ(::chmod(QFile::encodeName(out + "/sub/memo.txt").constData(), 0664), 0);
    ASSERT_TRUE(UnzipWithPassword(archive, out + QLatin1Char('/'), kPassword));
    EXPECT_EQ(modeOf(out + "/cpacc.fbk3"), 0640u) << std::oct << modeOf(out + "/cpacc.fbk3");
    EXPECT_EQ(readFile(out + "/sub/memo.txt"), QByteArray("memo"));
    EXPECT_EQ(modeOf(out + "/sub/memo.txt"), 0664u) << std::oct << modeOf(out + "/sub/memo.txt");
    EXPECT_EQ(rec.count(), 0);
    ::umask(saved);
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
    const QByteArray good = readFile(tmp.filePath("good.lzh"));
    writeFile(tmp.filePath("cut.lzh"), good.left(good.size() - 30));
    writeFile(tmp.filePath("empty.lzh"), QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
    // A name marked as UTF-8 that is not: "データ.fbk" with one byte spoilt.
    writeFile(tmp.filePath("データ.fbk"), "payload");
    ASSERT_TRUE(ZipWithPassword(tmp.filePath("データ.fbk"), tmp.filePath("named.lzh"), kPassword));
    const QByteArray utf8Name = QStringLiteral("データ.fbk").toUtf8();
    QByteArray spoilt = utf8Name;
    spoilt[1] = static_cast<char>(0xff);
    writeFile(tmp.filePath("badname.lzh"), readFile(tmp.filePath("named.lzh")).replace(utf8Name, spoilt));

    const QString kOpenDamaged = QStringLiteral("解凍エラー(OZ)\r圧縮ファイルが壊れているか、圧縮ファイルではないため開けません。");
    const QString kOpenMissing = QStringLiteral("解凍エラー(OZ)\r圧縮ファイルが見つからないか、読み込めません。");
    struct Case {
        const char* what;
        std::function<bool()> call;
        QString message;
    };
    const std::vector<Case> cases = {
        {"archive in a missing folder",
         [&] { return ZipWithPassword(tmp.filePath("data.fbk"), tmp.filePath("none/x.lzh"), kPassword); },
         QStringLiteral("圧縮エラー(NZ)\r圧縮ファイルを作成できません。作成先のフォルダを確認してください。")},
        {"pattern matches nothing",
         [&] { return ZipWithPassword(tmp.filePath("*.nothing"), tmp.filePath("y.lzh"), kPassword); },
         QStringLiteral("圧縮エラー(AF)\r圧縮するファイルが見つからないか、読み込めません。")},
        {"not an archive",
         [&] { return UnzipWithPassword(tmp.filePath("garbage.lzh"), tmp.filePath("o1"), kPassword); },
         kOpenDamaged},
        {"missing archive",
         [&] { return UnzipWithPassword(tmp.filePath("missing.lzh"), tmp.filePath("o2"), kPassword); },
         kOpenMissing},
        {"truncated archive",
         [&] { return UnzipWithPassword(tmp.filePath("cut.lzh"), tmp.filePath("o4"), kPassword); },
         kOpenDamaged},
        {"archive without entries",
         [&] { return UnzipWithPassword(tmp.filePath("empty.lzh"), tmp.filePath("o5"), kPassword); },
         QStringLiteral("解凍エラー(UZ:0)\r圧縮ファイルの中にファイルがありません。")},
        {"name not valid in its declared encoding",
         [&] { return UnzipWithPassword(tmp.filePath("badname.lzh"), tmp.filePath("o6"), kPassword); },
         kOpenDamaged},
        {"wrong password",
         [&] { return UnzipWithPassword(tmp.filePath("good.lzh"), tmp.filePath("o3"), QStringLiteral("QT5817zz")); },
         QStringLiteral("解凍エラー(UZ:0)\rパスワードが一致しないため、圧縮ファイルを展開できません。")},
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
    for (const char* o : {"o1", "o2", "o3", "o4", "o5", "o6"})
        EXPECT_TRUE(QDir(tmp.filePath(o)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty()) << o;
}

TEST(Archive, AnEntryOutsideTheFolderRefusesTheWholeArchive)
{
    QTemporaryDir tmp;
    MessageRecorder rec;
    const QString out = tmp.filePath("in/ComR");
    for (const char* evil : {"../escaped.fbk", "/tmp/absolute.fbk", "sub/../../up.fbk", "C:/drive.fbk"}) {
        // An archive written by someone else, a good entry before the bad one.
        const QString archive = tmp.filePath("evil.lzh");
        int err = 0;
        zip_t* z = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        ASSERT_NE(z, nullptr);
        for (const char* name : {"fine.fbk", evil}) {
            static const char payload[] = "x";
            zip_source_t* src = zip_source_buffer(z, payload, 1, 0);
            const zip_int64_t i = zip_file_add(z, name, src, 0);
            ASSERT_GE(i, 0) << name;
            ASSERT_EQ(zip_file_set_encryption(z, static_cast<zip_uint64_t>(i), ZIP_EM_AES_128, "QT5817pw"), 0);
        }
        ASSERT_EQ(zip_close(z), 0);

        EXPECT_FALSE(UnzipWithPassword(archive, out, QStringLiteral("QT5817pw"))) << evil;
        ASSERT_GE(rec.count(), 1);
        EXPECT_TRUE(rec.last().Text.startsWith(QStringLiteral("解凍エラー(NM)\r"))) << evil;
        EXPECT_FALSE(QFile::exists(tmp.filePath("in/escaped.fbk")));
        EXPECT_FALSE(QFile::exists(tmp.filePath("up.fbk")));
        EXPECT_FALSE(QFile::exists(tmp.filePath("in/up.fbk")));
        EXPECT_FALSE(QFile::exists(out + "/fine.fbk")) << evil;
    }
}

// An archive that names one file twice (also spelt differently, or as a file
// where another entry needs a folder) is refused whole: which of the two the
// folder would end up with must not depend on the order of the entries.
// A link entry is refused whole, whatever it points at: unpacked as a link
// it could lead a later entry or step outside the folder.
TEST(Archive, ALinkEntryRefusesTheWholeArchive)
{
    QTemporaryDir tmp;
    const QString archive = tmp.filePath("link.lzh");
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    static const char fine[] = "x";
    static const char target[] = "../../outside.fbk";
    const zip_int64_t a = zip_file_add(z, "fine.fbk", zip_source_buffer(z, fine, 1, 0), 0);
    const zip_int64_t l = zip_file_add(z, "cpacc.fbk3", zip_source_buffer(z, target, sizeof target - 1, 0), 0);
    ASSERT_GE(a, 0);
    ASSERT_GE(l, 0);
    ASSERT_EQ(zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(l), 0, ZIP_OPSYS_UNIX,
                                               static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16),
              0);
    for (zip_int64_t i : {a, l}) {
        ASSERT_EQ(zip_file_set_encryption(z, static_cast<zip_uint64_t>(i), ZIP_EM_AES_128, "QT5817pw"), 0);
    }
    ASSERT_EQ(zip_close(z), 0);

    MessageRecorder rec;
    EXPECT_FALSE(UnzipWithPassword(archive, tmp.filePath("in/ComR"), QStringLiteral("QT5817pw")));
    ASSERT_EQ(rec.count(), 1);
    EXPECT_EQ(rec.last().Text, QStringLiteral("解凍エラー(NM)\r圧縮ファイルの中に、ファイルではない項目（リンク）があります。"));
    EXPECT_TRUE(QDir(tmp.filePath("in/ComR")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("outside.fbk")));
}

TEST(Archive, AFileNamedTwiceRefusesTheWholeArchive)
{
    QTemporaryDir tmp;
    const QString out = tmp.filePath("ComR");
    struct Case {
        const char* what;
        std::vector<const char*> names;
        QByteArray rename;  // every "cpacc.fbkX" in the archive's bytes becomes "cpacc.fbk3"
    };
    const std::vector<Case> cases = {
        {"the same name twice", {"cpacc.fbk3", "cpacc.fbkX"}, "cpacc.fbkX"},
        {"the same file behind ./", {"cpacc.fbk3", "./cpacc.fbk3"}, {}},
        {"the same file behind a backslash and //", {"d/cpacc.fbk3", "d\\\\cpacc.fbk3"}, {}},
        {"a file where another entry needs a folder", {"cpacc.fbk3", "cpacc.fbk3/inner.txt"}, {}},
        {"a folder entry with a file's name", {"cpacc.fbk3/", "cpacc.fbk3"}, {}},
    };
    for (const Case& c : cases) {
        const QString archive = tmp.filePath("twice.lzh");
        int err = 0;
        zip_t* z = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        ASSERT_NE(z, nullptr);
        int n = 0;
        for (const char* name : c.names) {
            const bool dir = QByteArray(name).endsWith('/');
            static const char first[] = "the first entry";
            static const char second[] = "the other entry";
            const zip_int64_t i = dir ? zip_dir_add(z, name, 0)
                                      : zip_file_add(z, name, zip_source_buffer(z, n++ ? second : first, 15, 0), 0);
            ASSERT_GE(i, 0) << name;
            ASSERT_EQ(zip_file_set_encryption(z, static_cast<zip_uint64_t>(i), ZIP_EM_AES_128, "QT5817pw"), 0);
        }
        ASSERT_EQ(zip_close(z), 0);
        if (!c.rename.isEmpty())
            writeFile(archive, readFile(archive).replace(c.rename, "cpacc.fbk3"));

        QDir(out).removeRecursively();
        writeFile(out + "/cpacc.fbk3", "the earlier file");
        MessageRecorder rec;
        EXPECT_FALSE(UnzipWithPassword(archive, out, QStringLiteral("QT5817pw"))) << c.what;
        ASSERT_EQ(rec.count(), 1) << c.what;
        EXPECT_EQ(rec.last().Text, QStringLiteral("解凍エラー(NM)\r圧縮ファイルの中に、同じ名前のファイルが複数あります。"))
            << c.what << " " << rec.last().Text.toStdString();
        EXPECT_EQ(readFile(out + "/cpacc.fbk3"), "the earlier file") << c.what;
        EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"cpacc.fbk3"})
            << c.what;
    }
}

namespace {

void putLe32(QByteArray& b, qsizetype at, quint32 v)
{
    for (int k = 0; k < 4; ++k)
        b[at + k] = static_cast<char>((v >> (8 * k)) & 0xff);
}

// Alters an archive as someone without the password can: every entry's
// declared unpacked size (local header and central directory) is cut to
// `keep` bytes and its CRC field set to 0, as the second AES layout has it.
QByteArray cutDeclaredSizes(QByteArray b, quint32 keep)
{
    for (qsizetype at = b.indexOf("PK\x03\x04"); at >= 0; at = b.indexOf("PK\x03\x04", at + 4)) {
        putLe32(b, at + 14, 0);
        putLe32(b, at + 22, keep);
    }
    for (qsizetype at = b.indexOf("PK\x01\x02"); at >= 0; at = b.indexOf("PK\x01\x02", at + 4)) {
        putLe32(b, at + 16, 0);
        putLe32(b, at + 24, keep);
    }
    return b;
}

} // namespace

// An archive altered without the password never unpacks as if it were
// whole: neither cut short behind an authentication code that still passes,
// nor with entries that carry no encryption at all. A refusal leaves the
// target folder exactly as it was.
TEST(Archive, AlteredArchivesAreRefusedAndLeaveTheFolderAsItWas)
{
    const QString tool = sevenZip();
    ASSERT_FALSE(tool.isEmpty()) << "7zz is missing: run scripts/install-deps.sh";
    QTemporaryDir tmp;
    // A backup compresses: 7-Zip deflates it (it stores only what does not).
    const QByteArray data = QByteArray("GBAK ").append(sampleBytes(64)).repeated(6000);
    const QByteArray text = QByteArray("仕訳 2026/04/01 売上高 1,234,567\r\n").repeated(5000);
    writeFile(tmp.filePath("a/cpacc.fbk3"), data);
    writeFile(tmp.filePath("a/notes.txt"), text);
    // As this system writes them, and as 7-Zip does (second AES layout, no CRC).
    ASSERT_TRUE(ZipWithPassword(tmp.filePath("a/cpacc.fbk3"), tmp.filePath("ours.lzh"), kPassword));
    auto seven = [&](const QString& archive, const QStringList& extra) {
        QProcess p;
        p.setWorkingDirectory(tmp.filePath("a"));
        p.start(tool, QStringList{"a", "-tzip"} + extra + QStringList{archive, "cpacc.fbk3", "notes.txt"});
        return p.waitForFinished(60000) && p.exitCode() == 0;
    };
    ASSERT_TRUE(seven(tmp.filePath("seven.lzh"), {"-mem=AES128", "-p" + kPassword}));
    ASSERT_TRUE(seven(tmp.filePath("plain.lzh"), {}));
    // Our archive with one more entry, not encrypted, added by someone else.
    ASSERT_TRUE(QFile::copy(tmp.filePath("ours.lzh"), tmp.filePath("extra.lzh")));
    {
        int err = 0;
        zip_t* z = zip_open(QFile::encodeName(tmp.filePath("extra.lzh")).constData(), 0, &err);
        ASSERT_NE(z, nullptr);
        static const char planted[] = "planted";
        ASSERT_GE(zip_file_add(z, "cpacc.txt", zip_source_buffer(z, planted, 7, 0), 0), 0);
        ASSERT_EQ(zip_close(z), 0);
    }
    writeFile(tmp.filePath("ours-cut.lzh"), cutDeclaredSizes(readFile(tmp.filePath("ours.lzh")), 1000));
    writeFile(tmp.filePath("seven-cut.lzh"), cutDeclaredSizes(readFile(tmp.filePath("seven.lzh")), 1000));

    struct Case {
        const char* what;
        QString archive;
        QString message;
    };
    const std::vector<Case> cases = {
        {"ours, declared size cut", tmp.filePath("ours-cut.lzh"), kDamaged},
        {"7-Zip's, declared sizes cut", tmp.filePath("seven-cut.lzh"), kDamaged},
        {"no encryption at all", tmp.filePath("plain.lzh"), QStringLiteral("解凍エラー(NE)")},
        {"an extra entry without encryption", tmp.filePath("extra.lzh"), QStringLiteral("解凍エラー(NE)")},
    };
    const QString out = tmp.filePath("ComR");
    for (const Case& c : cases) {
        QDir(out).removeRecursively();
        writeFile(out + "/cpacc.fbk3", "the earlier file");
        MessageRecorder rec;
        EXPECT_FALSE(UnzipWithPassword(c.archive, out, kPassword)) << c.what;
        ASSERT_EQ(rec.count(), 1) << c.what;
        EXPECT_TRUE(rec.last().Text.startsWith(c.message)) << c.what << " " << rec.last().Text.toStdString();
        EXPECT_EQ(readFile(out + "/cpacc.fbk3"), "the earlier file") << c.what;
        EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"cpacc.fbk3"})
            << c.what;
    }
    // The unaltered archives still unpack whole.
    MessageRecorder rec;
    ASSERT_TRUE(UnzipWithPassword(tmp.filePath("seven.lzh"), out, kPassword));
    EXPECT_EQ(readFile(out + "/cpacc.fbk3"), data);
    EXPECT_EQ(readFile(out + "/notes.txt"), text);
    EXPECT_EQ(rec.count(), 0);
}

// An archive that would unpack to more than the disk holds is refused before
// anything is written (a small archive of zeros grows a thousandfold).
TEST(Archive, AnArchiveLargerThanTheDiskIsRefusedBeforeWriting)
{
    QTemporaryDir tmp;
    writeFile(tmp.filePath("zeros.fbk"), QByteArray(8 * 1024 * 1024, '\0'));
    ASSERT_TRUE(ZipWithPassword(tmp.filePath("zeros.fbk"), tmp.filePath("bomb.lzh"), kPassword));
    ASSERT_LT(QFileInfo(tmp.filePath("bomb.lzh")).size(), 64 * 1024);
    std::unique_ptr<nvtest::FullFileSystem> fs;
    try {
        fs = std::make_unique<nvtest::FullFileSystem>();
    } catch (const std::exception& e) {
        GTEST_SKIP() << "no small file system can be mounted here: " << e.what();
    }
    MessageRecorder rec;
    EXPECT_FALSE(UnzipWithPassword(tmp.filePath("bomb.lzh"), fs->filePath("ComR"), kPassword));
    ASSERT_EQ(rec.count(), 1);
    EXPECT_TRUE(rec.last().Text.startsWith(QStringLiteral("解凍エラー(SZ)\r"))) << rec.last().Text.toStdString();
    EXPECT_TRUE(QDir(fs->filePath("ComR")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

namespace {

void putLe(QByteArray& b, quint64 v, int bytes)
{
    for (int k = 0; k < bytes; ++k)
        b.append(static_cast<char>((v >> (8 * k)) & 0xff));
}

// An archive as a hostile sender can write it: AES entries of 30 bytes of
// noise each, whose declared unpacked sizes (in the 64-bit extension) are
// whatever `sizes` says.
QByteArray hugeDeclaredArchive(const std::vector<quint64>& sizes)
{
    QByteArray body, central;
    for (size_t i = 0; i < sizes.size(); ++i) {
        const QByteArray name = "part" + QByteArray::number(static_cast<int>(i)) + ".fbk";
        QByteArray aes;  // WinZip AES: vendor version 2, "AE", AES-128, deflated
        putLe(aes, 0x9901, 2);
        putLe(aes, 7, 2);
        putLe(aes, 2, 2);
        aes.append("AE");
        putLe(aes, 1, 1);
        putLe(aes, 8, 2);
        QByteArray zip64;
        putLe(zip64, 0x0001, 2);
        putLe(zip64, 8, 2);
        putLe(zip64, sizes[i], 8);
        const quint64 offset = static_cast<quint64>(body.size());
        auto header = [&](QByteArray& out, bool inCentral) {
            putLe(out, inCentral ? 0x02014b50 : 0x04034b50, 4);
            if (inCentral)
                putLe(out, 45, 2);  // made by
            putLe(out, 45, 2);      // needed
            putLe(out, 1, 2);       // encrypted
            putLe(out, 99, 2);      // AES
            putLe(out, 0, 4);       // time and date
            putLe(out, 0, 4);       // CRC (none with vendor version 2)
            putLe(out, 30, 4);
            putLe(out, 0xffffffffu, 4);
            putLe(out, static_cast<quint64>(name.size()), 2);
            putLe(out, static_cast<quint64>(zip64.size() + aes.size()), 2);
            if (inCentral) {
                putLe(out, 0, 2);
                putLe(out, 0, 2);
                putLe(out, 0, 2);
                putLe(out, 0, 4);
                putLe(out, offset, 4);
            }
            out.append(name).append(zip64).append(aes);
        };
        header(body, false);
        body.append(sampleBytes(30));
        header(central, true);
    }
    QByteArray end;
    putLe(end, 0x06054b50, 4);
    putLe(end, 0, 4);
    putLe(end, sizes.size(), 2);
    putLe(end, sizes.size(), 2);
    putLe(end, static_cast<quint64>(central.size()), 4);
    putLe(end, static_cast<quint64>(body.size()), 4);
    putLe(end, 0, 2);
    return body + central + end;
}

} // namespace

// Declared sizes so large that their sum no longer fits a 64-bit count are
// still far too large: refused before anything is written.
TEST(Archive, DeclaredSizesBeyondAnyDiskAreRefusedBeforeWriting)
{
    QTemporaryDir tmp;
    const quint64 huge = 0x1fffffffffffffffULL;  // a quarter of the largest 64-bit count
    struct Case {
        const char* what;
        std::vector<quint64> sizes;
    };
    const std::vector<Case> cases = {
        {"one entry of a terabyte", {1ULL << 40}},
        {"five entries whose sum wraps around", {huge, huge, huge, huge, huge}},
    };
    for (const Case& c : cases) {
        writeFile(tmp.filePath("huge.lzh"), hugeDeclaredArchive(c.sizes));
        MessageRecorder rec;
        EXPECT_FALSE(UnzipWithPassword(tmp.filePath("huge.lzh"), tmp.filePath("out"), kPassword)) << c.what;
        ASSERT_EQ(rec.count(), 1) << c.what;
        EXPECT_TRUE(rec.last().Text.startsWith(QStringLiteral("解凍エラー(SZ)\r"))) << c.what << " " << rec.last().Text.toStdString();
        EXPECT_TRUE(QDir(tmp.filePath("out")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
            << c.what;
    }
}

// An unpack killed with its entries half put aside leaves them in a folder of
// its own; the next unpack into that folder takes it away.
TEST(Archive, WhatAKilledUnpackLeftIsGoneAfterTheNext)
{
    if (nvtest::isCrashChild()) {
        MessageRecorder rec;
        UnzipWithPassword(nvtest::crashArg(QStringLiteral("ARCHIVE")), nvtest::crashArg(QStringLiteral("OUT")), kPassword);
        return;
    }
    QTemporaryDir tmp;
    const QByteArray data = sampleBytes(300000);
    writeFile(tmp.filePath("cpacc.fbk3"), data);
    ASSERT_TRUE(ZipWithPassword(tmp.filePath("cpacc.fbk3"), tmp.filePath("cpacc.lzh"), kPassword));
    const QString out = tmp.filePath("ComR");
    QDir().mkpath(out);
    nvtest::CrashPlan plan;
    plan.atPoint = QStringLiteral("unpack.staged");
    plan.args = {{QStringLiteral("ARCHIVE"), tmp.filePath("cpacc.lzh")}, {QStringLiteral("OUT"), out}};
    const nvtest::CrashOutcome r = nvtest::runCrashChild(plan);
    ASSERT_TRUE(r.killed) << r.describe().toStdString();
    ASSERT_FALSE(nvtest::filesUnder(out).isEmpty());
    EXPECT_FALSE(QFile::exists(out + "/cpacc.fbk3"));

    MessageRecorder rec;
    ASSERT_TRUE(UnzipWithPassword(tmp.filePath("cpacc.lzh"), out, kPassword));
    EXPECT_EQ(nvtest::filesUnder(out), QStringList{"cpacc.fbk3"});
    EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"cpacc.fbk3"});
    EXPECT_EQ(readFile(out + "/cpacc.fbk3"), data);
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
    EXPECT_EQ(rec.last().Text, kDamaged);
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

    // 7-Zip -> ours: deflated entries (a backup compresses) and a small
    // stored one, all without a CRC (7-Zip writes the second AES layout).
    const QByteArray text = QByteArray("仕訳 2026/04/01 売上高 1,234,567\r\n").repeated(4000);
    const QByteArray backup = QByteArray("GBAK backup header ").append(sampleBytes(64)).repeated(8000);
    writeFile(tmp.filePath("a/notes.txt"), text);
    writeFile(tmp.filePath("a/cpacc.fbk3"), backup);
    writeFile(tmp.filePath("a/tiny.txt"), sampleBytes(12));
    auto seven = [&](const QString& archive, const QStringList& names) {
        QProcess p;
        p.setWorkingDirectory(tmp.filePath("a"));
        p.start(tool, QStringList{"a", "-tzip", "-mem=AES128", "-p" + kPassword, archive} + names);
        return p.waitForFinished(60000) && p.exitCode() == 0;
    };
    ASSERT_TRUE(seven(tmp.filePath("seven.lzh"), {"cpacc.fbk3", "notes.txt", "tiny.txt"}));
    ASSERT_TRUE(UnzipWithPassword(tmp.filePath("seven.lzh"), tmp.filePath("c"), kPassword));
    EXPECT_EQ(readFile(tmp.filePath("c/cpacc.fbk3")), backup);
    EXPECT_EQ(readFile(tmp.filePath("c/notes.txt")), text);
    EXPECT_EQ(readFile(tmp.filePath("c/tiny.txt")), sampleBytes(12));
    EXPECT_EQ(rec.count(), 0);
    // Random bytes 7-Zip stores as they are, without a CRC: nothing binds
    // such an entry's contents, so the archive is refused.
    ASSERT_TRUE(seven(tmp.filePath("stored.lzh"), {"fmacc2.fbk"}));
    EXPECT_FALSE(UnzipWithPassword(tmp.filePath("stored.lzh"), tmp.filePath("s"), kPassword));
    ASSERT_EQ(rec.count(), 1);
    EXPECT_EQ(rec.last().Text, noCrc("fmacc2.fbk"));
    EXPECT_TRUE(nvtest::filesUnder(tmp.filePath("s")).isEmpty());
    rec.clear();

    // Such entries carry no CRC; a damaged one is still caught by its
    // authentication code and leaves nothing behind.
    QByteArray bytes = readFile(tmp.filePath("seven.lzh"));
    bytes[1000] = static_cast<char>(bytes[1000] ^ 0x01);
    ASSERT_FALSE(QFile::exists(tmp.filePath("d")));
    writeFile(tmp.filePath("damaged.lzh"), bytes);
    EXPECT_FALSE(UnzipWithPassword(tmp.filePath("damaged.lzh"), tmp.filePath("d"), kPassword));
    ASSERT_EQ(rec.count(), 1);
    EXPECT_EQ(rec.last().Text, kDamaged);
    EXPECT_FALSE(QFile::exists(tmp.filePath("d/cpacc.fbk3")));
    EXPECT_TRUE(nvtest::filesUnder(tmp.filePath("d")).isEmpty());
}

namespace {

// Relabels every AES entry of an archive as someone without the password
// can: the method inside the AES field set to "stored", the unpacked size to
// the length of the encrypted data, and the CRC to `crc` (0 as the second
// AES layout has it, or -1 to leave it).
QByteArray relabelStored(QByteArray b, qint64 crc)
{
    auto le = [&b](qsizetype at, int bytes) {
        quint32 v = 0;
        for (int k = bytes - 1; k >= 0; --k)
            v = (v << 8) | static_cast<quint8>(b[at + k]);
        return v;
    };
    for (const auto& [sig, fixed, crcAt, compAt, sizeAt] :
         {std::tuple{QByteArray("PK\x03\x04"), 30, 14, 18, 22}, std::tuple{QByteArray("PK\x01\x02"), 46, 16, 20, 24}}) {
        for (qsizetype at = b.indexOf(sig); at >= 0; at = b.indexOf(sig, at + 4)) {
            const quint32 comp = le(at + compAt, 4);
            putLe32(b, at + sizeAt, comp - 20);  // salt, check and code of AES-128
            if (crc >= 0)
                putLe32(b, at + crcAt, static_cast<quint32>(crc));
            const qsizetype nameLen = le(at + (fixed == 30 ? 26 : 28), 2);
            const qsizetype extraLen = le(at + (fixed == 30 ? 28 : 30), 2);
            for (qsizetype e = at + fixed + nameLen; e + 4 <= at + fixed + nameLen + extraLen;
                 e += 4 + le(e + 2, 2)) {
                if (le(e, 2) == 0x9901) {
                    b[e + 9] = 0;
                    b[e + 10] = 0;
                }
            }
        }
    }
    return b;
}

// An AES archive of the given entries, in this order.
void aesArchive(const QString& path, const std::vector<std::pair<QByteArray, QByteArray>>& entries)
{
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, bytes] : entries) {
        const zip_int64_t i = zip_file_add(z, name.constData(), zip_source_buffer(z, bytes.constData(),
                                                                                  static_cast<zip_uint64_t>(bytes.size()), 0),
                                           0);
        ASSERT_GE(i, 0);
        ASSERT_EQ(zip_file_set_encryption(z, static_cast<zip_uint64_t>(i), ZIP_EM_AES_128,
                                          kPassword.toUtf8().constData()),
                  0);
    }
    ASSERT_EQ(zip_close(z), 0);
}

QStringList everything(const QString& dir)
{
    QStringList all;
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        all << QDir(dir).relativeFilePath(it.next());
    all.sort();
    return all;
}

} // namespace

// The method, the sizes and the CRC are outside what the authentication code
// covers: a deflated entry relabelled "stored" would hand out its raw
// compressed stream as the file. Such an archive is refused whole, whoever
// wrote it, and nothing is placed; the writers' own archives still unpack.
TEST(Archive, AnEntryRelabelledStoredIsRefused)
{
    const QString tool = sevenZip();
    ASSERT_FALSE(tool.isEmpty()) << "7zz is missing: run scripts/install-deps.sh";
    QTemporaryDir tmp;
    // A backup of 1 MiB that compresses well, as data sets do.
    const QByteArray backup = QByteArray("GBAK 仕訳 売上高 1,234,567 ").append(sampleBytes(40)).repeated(1024 * 1024 / 70);
    writeFile(tmp.filePath("a/cpacc.fbk3"), backup);
    ASSERT_TRUE(ZipWithPassword(tmp.filePath("a/cpacc.fbk3"), tmp.filePath("ours.lzh"), kPassword));
    QProcess p;
    p.setWorkingDirectory(tmp.filePath("a"));
    p.start(tool, {"a", "-tzip", "-mem=AES128", "-p" + kPassword, tmp.filePath("seven.lzh"), "cpacc.fbk3"});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0);
    writeFile(tmp.filePath("ours-crc0.lzh"), relabelStored(readFile(tmp.filePath("ours.lzh")), 0));
    writeFile(tmp.filePath("ours-crc.lzh"), relabelStored(readFile(tmp.filePath("ours.lzh")), -1));
    writeFile(tmp.filePath("seven-stored.lzh"), relabelStored(readFile(tmp.filePath("seven.lzh")), -1));

    const QString out = tmp.filePath("ComR");
    // Without a CRC nothing binds the entry; with one, the raw stream fails it.
    const std::pair<const char*, QString> relabelled[] = {
        {"ours-crc0.lzh", noCrc("cpacc.fbk3")}, {"ours-crc.lzh", kDamaged}, {"seven-stored.lzh", noCrc("cpacc.fbk3")}};
    for (const auto& [name, message] : relabelled) {
        QDir(out).removeRecursively();
        writeFile(out + "/cpacc.fbk3", "the earlier file");
        MessageRecorder rec;
        EXPECT_FALSE(UnzipWithPassword(tmp.filePath(QString::fromLatin1(name)), out, kPassword)) << name;
        ASSERT_EQ(rec.count(), 1) << name;
        EXPECT_EQ(rec.last().Text, message) << name;
        EXPECT_EQ(readFile(out + "/cpacc.fbk3"), "the earlier file") << name;
        EXPECT_EQ(everything(out), QStringList{"cpacc.fbk3"}) << name;
    }
    // The untouched archives, and ours of a file too small to carry a CRC.
    writeFile(tmp.filePath("a/tiny.txt"), "19 bytes of text..");
    ASSERT_TRUE(ZipWithPassword(tmp.filePath("a/tiny.txt"), tmp.filePath("tiny.lzh"), kPassword));
    MessageRecorder rec;
    for (const char* name : {"ours.lzh", "seven.lzh"}) {
        QDir(out).removeRecursively();
        ASSERT_TRUE(UnzipWithPassword(tmp.filePath(QString::fromLatin1(name)), out, kPassword)) << name;
        EXPECT_EQ(readFile(out + "/cpacc.fbk3"), backup) << name;
    }
    ASSERT_TRUE(UnzipWithPassword(tmp.filePath("tiny.lzh"), out, kPassword));
    EXPECT_EQ(readFile(out + "/tiny.txt"), "19 bytes of text..");
    EXPECT_EQ(rec.count(), 0);
}

// A folder entry without encryption is refused in a password archive like
// an unencrypted file.
TEST(Archive, AnUnencryptedFolderEntryRefusesTheArchive)
{
    const QString tool = sevenZip();
    ASSERT_FALSE(tool.isEmpty()) << "7zz is missing: run scripts/install-deps.sh";
    QTemporaryDir tmp;
    writeFile(tmp.filePath("a/data/cpacc.fbk3"), QByteArray("backup ").repeated(1000));
    QProcess p;
    p.setWorkingDirectory(tmp.filePath("a"));
    p.start(tool, {"a", "-tzip", "-mem=AES128", "-p" + kPassword, tmp.filePath("folder.lzh"), "data"});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0);
    MessageRecorder rec;
    EXPECT_FALSE(UnzipWithPassword(tmp.filePath("folder.lzh"), tmp.filePath("out"), kPassword));
    ASSERT_EQ(rec.count(), 1);
    EXPECT_TRUE(rec.last().Text.startsWith(QStringLiteral("解凍エラー(NE)\r"))) << rec.last().Text.toStdString();
    EXPECT_TRUE(everything(tmp.filePath("out")).isEmpty());
}

// An unpack that fails while putting its entries in place puts back every
// file it had replaced; one killed there is undone by the next unpack into
// the folder. A link already in the folder is never followed.
TEST(Archive, PlacingThatFailsOrIsKilledLeavesTheFolderAsItWas)
{
    if (nvtest::isCrashChild()) {
        MessageRecorder rec;
        UnzipWithPassword(nvtest::crashArg(QStringLiteral("ARCHIVE")), nvtest::crashArg(QStringLiteral("OUT")), kPassword);
        return;
    }
    QTemporaryDir tmp;
    const QString archive = tmp.filePath("two.lzh");
    aesArchive(archive, {{"b.txt", "the new b, long enough to carry a CRC"},
                         {"a.txt", "the new a, long enough to carry a CRC"}});
    const QString out = tmp.filePath("ComR");
    auto arrange = [&] {
        QDir(out).removeRecursively();
        writeFile(out + "/b.txt", "the older b");
        writeFile(out + "/a.txt/inside.txt", "a folder named a.txt");
    };
    const QStringList before = {"a.txt", "a.txt/inside.txt", "b.txt"};

    arrange();
    {
        MessageRecorder rec;
        EXPECT_FALSE(UnzipWithPassword(archive, out, kPassword));
        ASSERT_EQ(rec.count(), 1);
        EXPECT_EQ(rec.last().Text, QStringLiteral("解凍エラー(UZ:1)\r展開したファイルを展開先に置けません。展開先のフォルダを確認してください。"));
    }
    EXPECT_EQ(readFile(out + "/b.txt"), "the older b");
    EXPECT_EQ(readFile(out + "/a.txt/inside.txt"), "a folder named a.txt");
    EXPECT_EQ(everything(out), before);

    // Killed with b.txt replaced and its older file aside.
    arrange();
    nvtest::CrashPlan plan;
    plan.atPoint = QStringLiteral("unpack.placed");
    plan.args = {{QStringLiteral("ARCHIVE"), archive}, {QStringLiteral("OUT"), out}};
    const nvtest::CrashOutcome r = nvtest::runCrashChild(plan);
    ASSERT_TRUE(r.killed) << r.describe().toStdString();
    EXPECT_EQ(readFile(out + "/b.txt"), "the new b, long enough to carry a CRC");
    const QString other = tmp.filePath("other.lzh");
    aesArchive(other, {{"c.txt", "another archive's only file"}});
    {
        MessageRecorder rec;
        ASSERT_TRUE(UnzipWithPassword(other, out, kPassword));
        EXPECT_EQ(rec.count(), 0);
    }
    EXPECT_EQ(readFile(out + "/b.txt"), "the older b");
    EXPECT_EQ(readFile(out + "/c.txt"), "another archive's only file");
    EXPECT_EQ(everything(out), (QStringList{"a.txt", "a.txt/inside.txt", "b.txt", "c.txt"}));

    // A folder of the target that is a link to somewhere else.
    const QString elsewhere = tmp.filePath("elsewhere");
    QDir().mkpath(elsewhere);
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    ASSERT_TRUE(QFile::link(elsewhere, out + "/sub"));
    aesArchive(tmp.filePath("sub.lzh"), {{"sub/cpacc.fbk3", "through the link, long enough"}});
    MessageRecorder rec;
    EXPECT_FALSE(UnzipWithPassword(tmp.filePath("sub.lzh"), out, kPassword));
    ASSERT_EQ(rec.count(), 1);
    EXPECT_TRUE(rec.last().Text.startsWith(QStringLiteral("解凍エラー(NM)\r"))) << rec.last().Text.toStdString();
    EXPECT_TRUE(everything(elsewhere).isEmpty());
    EXPECT_EQ(everything(out), QStringList{"sub"});
}

// Packing onto a disk that fills up fails without touching an older archive
// of the same name, and leaves no part of the new one.
TEST(Archive, PackingOntoAFullDiskKeepsTheOlderArchive)
{
    std::unique_ptr<nvtest::FullFileSystem> fs;
    try {
        fs = std::make_unique<nvtest::FullFileSystem>();
    } catch (const std::exception& e) {
        GTEST_SKIP() << "no small file system can be mounted here: " << e.what();
    }
    QTemporaryDir tmp;
    writeFile(tmp.filePath("old.fbk3"), "the older backup, packed before");
    const QString archive = fs->filePath("cpacc.lzh");
    {
        MessageRecorder rec;
        ASSERT_TRUE(ZipWithPassword(tmp.filePath("old.fbk3"), archive, kPassword));
    }
    const QByteArray older = readFile(archive);
    writeFile(tmp.filePath("cpacc.fbk3"), sampleBytes(200000));  // does not compress
    fs->fill();
    MessageRecorder rec;
    EXPECT_FALSE(ZipWithPassword(tmp.filePath("cpacc.fbk3"), archive, kPassword));
    ASSERT_EQ(rec.count(), 1);
    EXPECT_EQ(rec.last().Text, QStringLiteral("圧縮エラー(WZAC)\rディスクの空き容量が不足しているため、圧縮ファイルを書き込めません。"
                                              "空き容量を確保してから、もう一度実行してください。"));
    EXPECT_EQ(readFile(archive), older);
    QStringList left = QDir(fs->path()).entryList(QDir::Files | QDir::Hidden);
    left.removeAll(QStringLiteral(".filler"));
    EXPECT_EQ(left, QStringList{"cpacc.lzh"});
}

// A name taken from the archive is shown on one line and cut to a readable
// length, keeping its end; the codes are followed by their reasons in words.
TEST(Archive, RefusalsShowEntryNamesOnOneLineAndEveryCodeInWords)
{
    struct Case { QString name; QString shown; };
    const QString longName = QString(2000, QLatin1Char('x')) + QStringLiteral("/仕訳.fbk3");
    const Case cases[] = {
        {QStringLiteral("cpacc.fbk3"), QStringLiteral("cpacc.fbk3")},
        {QStringLiteral("a\r\nb\tc\u2028d.fbk3"), QStringLiteral("a b c d.fbk3")},
        {longName, QStringLiteral("…") + longName.right(kArchiveNameShownMax - 1)},
        {QStringLiteral("\n\n名前.fbk3\n"), QStringLiteral("名前.fbk3")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fnArchiveNameShown(c.name), c.shown) << c.name.left(40).toStdString();

    // Through the unpack itself: a stored entry without a CRC named with line
    // breaks and 2,000 characters.
    QTemporaryDir tmp;
    const QByteArray rawName = QByteArray("line1\nline2\r\n") + QByteArray(2000, 'y') + QByteArray(".fbk3");
    aesArchive(tmp.filePath("named.lzh"), {{rawName, QByteArray("GBAK 仕訳 ").append(sampleBytes(40)).repeated(200)}});
    writeFile(tmp.filePath("named-crc0.lzh"), relabelStored(readFile(tmp.filePath("named.lzh")), 0));
    {
        MessageRecorder rec;
        EXPECT_FALSE(UnzipWithPassword(tmp.filePath("named-crc0.lzh"), tmp.filePath("out"), kPassword));
        ASSERT_EQ(rec.count(), 1);
        const QString text = rec.last().Text;
        EXPECT_EQ(text.count(QLatin1Char('\r')), 1) << text.toStdString();  // only the one after the code
        EXPECT_FALSE(text.contains(QLatin1Char('\n')));
        EXPECT_LT(text.size(), 200);
        EXPECT_TRUE(text.contains(QStringLiteral("「…") + QString(kArchiveNameShownMax - 6, QLatin1Char('y')) + QStringLiteral(".fbk3」")))
            << text.toStdString();
    }
    // Every code has its words after it.
    writeFile(tmp.filePath("garbage.lzh"), "this is not a zip archive at all");
    const struct { QString archive; QString message; } opened[] = {
        {tmp.filePath("garbage.lzh"), QStringLiteral("解凍エラー(OZ)\r圧縮ファイルが壊れているか、圧縮ファイルではないため開けません。")},
        {tmp.filePath("missing.lzh"), QStringLiteral("解凍エラー(OZ)\r圧縮ファイルが見つからないか、読み込めません。")},
    };
    for (const auto& o : opened) {
        MessageRecorder rec;
        EXPECT_FALSE(UnzipWithPassword(o.archive, tmp.filePath("o"), kPassword));
        ASSERT_EQ(rec.count(), 1);
        EXPECT_EQ(rec.last().Text, o.message);
    }
    MessageRecorder rec;
    EXPECT_FALSE(ZipWithPassword(tmp.filePath("*.nothing"), tmp.filePath("y.lzh"), kPassword));
    EXPECT_FALSE(ZipWithPassword(tmp.filePath("garbage.lzh"), tmp.filePath("none/x.lzh"), kPassword));
    ASSERT_EQ(rec.count(), 2);
    for (const auto& m : rec.messages())
        EXPECT_TRUE(m.Text.contains(QLatin1Char('\r')) && m.Text.section(QLatin1Char('\r'), 1).size() > 10)
            << m.Text.toStdString();
}

// Names an archive carries, and names a stopped unpack left in the folder's
// placing list, never make the unpack write over, move or remove anything
// beside the folder: separators of either kind, "..", absolute and drive
// names, and a link in the folder that leads out.
TEST(Archive, NamesFromAnArchiveOrAStaleListNeverReachBesideTheFolder)
{
    QTemporaryDir tmp;
    const QString out = tmp.filePath("in/ComR");
    const QString victim = tmp.filePath("in/victim.fbk");
    const QString deep = tmp.filePath("victim.fbk");
    const QByteArray kept = "the user's own file beside the folder";
    auto victimsKept = [&](const char* what) {
        EXPECT_EQ(readFile(victim), kept) << what;
        EXPECT_EQ(readFile(deep), kept) << what;
        EXPECT_FALSE(QFileInfo(victim).isSymLink()) << what;
    };
    QDir().mkpath(out);
    const QByteArray absolute = QFile::encodeName(victim);
    for (const QByteArray& evil : {QByteArray("../victim.fbk"), QByteArray("..\\victim.fbk"),
                                   QByteArray("sub\\..\\..\\..\\victim.fbk"), absolute, QByteArray("C:\\victim.fbk")}) {
        writeFile(victim, kept);
        writeFile(deep, kept);
        aesArchive(tmp.filePath("evil.lzh"), {{"cpacc.fbk3", "the backup, long enough for a CRC"}, {evil, "overwritten"}});
        MessageRecorder rec;
        EXPECT_FALSE(UnzipWithPassword(tmp.filePath("evil.lzh"), out, kPassword)) << evil.constData();
        victimsKept(evil.constData());
        EXPECT_TRUE(everything(out).isEmpty()) << evil.constData();
        EXPECT_EQ(rec.count(), 1) << evil.constData();
        if (rec.count() > 0) {
            EXPECT_TRUE(rec.last().Text.startsWith(QStringLiteral("解凍エラー(NM)\r"))) << evil.constData();
        }
        QDir(out).removeRecursively();
        QDir().mkpath(out);
    }

    // A file of the folder that is a link to the victim: the entry of its
    // name takes the link's place, the victim stays as it was.
    ASSERT_TRUE(QFile::link(victim, out + "/cpacc.fbk3"));
    aesArchive(tmp.filePath("good.lzh"), {{"cpacc.fbk3", "the backup, long enough for a CRC"}});
    {
        MessageRecorder rec;
        ASSERT_TRUE(UnzipWithPassword(tmp.filePath("good.lzh"), out, kPassword));
        EXPECT_EQ(rec.count(), 0);
    }
    EXPECT_FALSE(QFileInfo(out + "/cpacc.fbk3").isSymLink());
    EXPECT_EQ(readFile(out + "/cpacc.fbk3"), "the backup, long enough for a CRC");
    victimsKept("a link in the folder");

    // A stopped unpack's placing list, read back at the next unpack to undo
    // its placing, names files beside the folder: none of them is touched.
    const QString stale = out + "/.unpack-left";
    QDir().mkpath(stale);
    writeFile(stale + "/placing", "../victim.fbk\n" + absolute + "\n../../victim.fbk\n");
    writeFile(stale + "/old-0", "put back over the victim");
    {
        MessageRecorder rec;
        ASSERT_TRUE(UnzipWithPassword(tmp.filePath("good.lzh"), out, kPassword));
        EXPECT_EQ(rec.count(), 0);
    }
    victimsKept("a stale placing list");
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_EQ(everything(out), QStringList{"cpacc.fbk3"});
}
