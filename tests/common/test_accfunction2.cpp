/*
 * Exercises bit and word arithmetic, scaling, folder lookup and choice, window search, INI files,
 * a buffered file stream and the text stored at the tail of a backup file. The file tests work on
 * real files in temporary directories and compare the bytes on disk with data built by pattern and
 * utf16. Settings shared by the whole process, such as environment variables and the folder
 * browser callback, are replaced inside a test and put back or unset at its end. Questions to the
 * user go to a MessageRecorder, whose answer has to be set before the call that asks.
 */
#include "common/uAccFunction2.h"

#include "FullFileSystem.h"
#include "MessageRecorder.h"
#include "platform/ini/IniFile.h"
#include "platform/text/Codec.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>

namespace {

// A failed ASSERT leaves only this function, so the calling test goes on and fails later at its
// own checks. ASSERT macros also require the void return type.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // The placeholder keeps a file that cannot be opened apart from one that is empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QByteArray utf16(const QString& s)
{
    return platform::encodeText(s, platform::TextEncoding::Utf16LE);
}

// Bytes 0, 1, 2, ... 255, 0, 1, ...
QByteArray pattern(int size)
{
    // The byte at offset i is i modulo 256, so bytes that are moved, lost or repeated show up in a
    // comparison.
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = static_cast<char>(i & 0xFF);
    return b;
}

} // namespace

TEST(AccFunction2Pure, BitsAndWords)
{
    int32_t flags = 0;
    // Bits are numbered from 1, so bit n has the value 1 << (n - 1): bit 11 is 1024 and bit 24 is
    // 1 << 23.
    pcSetBit(flags, 1);
    pcSetBit(flags, 11);
    pcSetBit(flags, 24);
    EXPECT_EQ(flags, 1 | 1024 | (1 << 23));
    // Setting works for bits 1 to 24 and quietly ignores other numbers. Reading with fnGetBit goes
    // up to 32.
    for (int n : {0, 25, 32, -1}) {
        int32_t f = 5;
        pcSetBit(f, n);
        EXPECT_EQ(f, 5) << n;
    }
    EXPECT_EQ(fnGetBit(1024, 11), 1);
    EXPECT_EQ(fnGetBit(1024, 10), 0);
    EXPECT_EQ(fnGetBit(-1, 32), 1);
    EXPECT_EQ(fnGetBit(-1, 33), 0);
    EXPECT_EQ(fnGetBit(-1, 0), 0);

    uint16_t r = 0;
    // The result is 10 * 100 + 7 = 1007. The old content of r is replaced and not added to, as the
    // next call shows.
    pcMulAddWord(r, 10, 7, 100);
    EXPECT_EQ(r, 1007);
    pcMulAddWord(r, 65535, 0, 1);
    EXPECT_EQ(r, 65535);
    r = 9;
    // 256 * 256 + 1 = 65537 is too large for a word and 1 * -1 + 0 is below zero. Both throw
    // before r is assigned, so it still holds 9.
    EXPECT_THROW(pcMulAddWord(r, 256, 1, 256), std::range_error);
    EXPECT_THROW(pcMulAddWord(r, 1, 0, -1), std::range_error);
    EXPECT_EQ(r, 9);
}

TEST(AccFunction2Pure, ScaleFrameAndGrey)
{
    struct Scale { int v, cur, design, expected; };
    // The value is multiplied by the current resolution, divided by the design resolution and cut
    // toward zero: 7 * 120 / 96 = 8.75 gives 8, and -7 gives -8.
    for (const Scale& c : {Scale{100, 144, 96, 150}, Scale{100, 96, 96, 100}, Scale{7, 120, 96, 8},
                           Scale{-7, 120, 96, -8}, Scale{13, 72, 96, 9}})
        EXPECT_EQ(fnScaleDPI(c.v, c.cur, c.design), c.expected) << c.v << " " << c.cur;
    // No 32-bit overflow in the intermediate product.
    EXPECT_EQ(fnScaleDPI(1000000000, 192, 384), 500000000);
    // Design 0 means the screen: scaling to the screen's own resolution changes nothing.
    EXPECT_GT(fnScaleDPI(100, 96, 0), 0);

    struct Frame { int size, mode, frame, expected; };
    // Only the part of the frame above 4 counts. Mode 1 takes off four times that excess and mode
    // 0 twice: for a frame of 6 this is 500 - 8 = 492 and 500 - 4 = 496. Mode 2 and frames of 4 or
    // less leave the size alone.
    for (const Frame& c : {Frame{500, 1, 4, 500}, Frame{500, 1, 6, 492}, Frame{500, 0, 6, 496},
                           Frame{500, 2, 6, 500}, Frame{500, 1, 3, 500}, Frame{500, 0, 5, 498},
                           Frame{500, 1, 5, 496}})
        EXPECT_EQ(fnAdjustFrameSize(c.size, c.mode, c.frame), c.expected) << c.frame << "/" << c.mode;
    EXPECT_EQ(fnAdjustFrameSize(500, 1), 500);

    struct Grey { TColor in, out; };
    // Grey is the mean of the three channels rounded to the nearest value: 0x0100FF is 256 / 3 =
    // 85.3, so 0x55, and 0x0200FF is 257 / 3 = 85.7, so 0x56. The negative input is not averaged
    // this way, since its low bytes alone would give nearly black.
    for (const Grey& c : {Grey{0x0000FF, 0x555555}, Grey{0xFFFFFF, 0xFFFFFF}, Grey{0, 0},
                          Grey{0x00FF00, 0x555555}, Grey{0x0100FF, 0x555555}, Grey{0x0200FF, 0x565656},
                          Grey{0x123456, 0x343434}, Grey{-2147483643, 0x808080}})
        EXPECT_EQ(fnColorToGray(c.in), c.out) << std::hex << c.in;
}

TEST(AccFunction2Pure, PathsAndCodeUnits)
{
    EXPECT_EQ(fnIncludeDelim("/a/b"), "/a/b/");
    EXPECT_EQ(fnIncludeDelim("/a/b/"), "/a/b/");
    EXPECT_EQ(fnExcludeDelim("/a/b/"), "/a/b");
    EXPECT_EQ(fnExcludeDelim("/a/b"), "/a/b");
    EXPECT_EQ(fnGetUNCPath("/mnt/share/x"), "/mnt/share/x");

    EXPECT_TRUE(fnCompareWChars("abcX", "abcY", 3));
    EXPECT_FALSE(fnCompareWChars("abcX", "abcY", 4));
    // A count beyond the end of both texts is allowed, and the texts must then be equal in length
    // too, as the next line shows.
    EXPECT_TRUE(fnCompareWChars("ab", "ab", 5));
    EXPECT_FALSE(fnCompareWChars("ab", "abc", 3));
    EXPECT_TRUE(fnCompareWChars(QStringLiteral("𠮷a"), QStringLiteral("𠮷b"), 2));  // a pair is two units
    EXPECT_FALSE(fnCompareWChars(QStringLiteral("𠮷a"), QStringLiteral("𠮷b"), 3));
}

TEST(AccFunction2Folders, SpecialFolders)
{
    const QString home = QDir::homePath();
    EXPECT_EQ(fnGetSpecialDir("DeskTop"), QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)));
    EXPECT_EQ(fnGetSpecialDir("MyDocument"), fnGetMyDocumentsDir());
    // Both this name and an empty one lead to the program's own folder.
    EXPECT_EQ(fnGetSpecialDir("windows"), QDir::cleanPath(QCoreApplication::applicationDirPath()));
    EXPECT_EQ(fnGetSpecialDir(""), QDir::cleanPath(QCoreApplication::applicationDirPath()));
    EXPECT_TRUE(fnGetMyDocumentsDir().startsWith(home));
    EXPECT_EQ(fnGetAppDataDir(true), home + "/.local/share");
    EXPECT_EQ(fnGetAppDataDir(false), home + "/.config");
    EXPECT_EQ(fnGetSystemDir(), "/usr/lib");
    EXPECT_FALSE(fnGetWinUserName().isEmpty());
    EXPECT_GT(fnGetOSMajorVersion(), 0);

    // The old value is kept because TMPDIR belongs to the whole process and later tests use it for
    // their own temporary directories.
    const QByteArray oldTmp = qgetenv("TMPDIR");
    QTemporaryDir dir;
    qputenv("TMPDIR", (dir.path() + "/").toUtf8());
    EXPECT_EQ(fnGetTempDir("/fallback"), dir.path());
    qputenv("TMPDIR", dir.filePath("missing").toUtf8());
    // A TMPDIR that names no existing directory is passed over in favour of the caller's fallback.
    EXPECT_EQ(fnGetTempDir("/fallback"), "/fallback");
    // A null value means that the variable was not set. Writing it back would leave an empty
    // variable, so it is removed instead.
    if (oldTmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTmp);
}

TEST(AccFunction2Folders, ForceDirAndSubDirList)
{
    QTemporaryDir dir;
    const QString deep = dir.filePath("a/b/c");
    EXPECT_TRUE(fnForceDir(deep));
    EXPECT_TRUE(QFileInfo(deep).isDir());
    EXPECT_TRUE(fnForceDir(deep));
    writeFile(dir.filePath("file"), "x");
    // A plain file in the middle of the path cannot become a folder, so the call returns false. A
    // folder that already exists counts as success.
    EXPECT_FALSE(fnForceDir(dir.filePath("file/sub")));
    EXPECT_FALSE(fnForceDir(""));

    ASSERT_TRUE(QDir().mkpath(dir.filePath("z")));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(".hidden")));
    QStringList list{"stale"};
    // With 1 the list holds bare names, with 0 full paths. Hidden folders are included, the plain
    // file made above is not, and the old content of the list is dropped even when the folder is
    // missing.
    fnGetSubDirList(dir.path(), 1, list);
    EXPECT_EQ(list, (QStringList{".hidden", "a", "z"}));
    fnGetSubDirList(dir.path() + "/", 0, list);
    EXPECT_EQ(list, (QStringList{dir.path() + "/.hidden", dir.path() + "/a", dir.path() + "/z"}));
    fnGetSubDirList(dir.filePath("missing"), 1, list);
    EXPECT_TRUE(list.isEmpty());
    list << "x";
    fnGetSubDirList("", 1, list);
    EXPECT_TRUE(list.isEmpty());
}

TEST(AccFunction2Folders, SelectFolderAndPermissionQuestion)
{
    MessageRecorder rec;
    QTemporaryDir dir;
    QStringList offered;
    QStringList starts;
    // The callback holds references to locals of this test, so the old one has to be set again
    // before the test returns.
    const TFolderBrowseProc old = fnSetFolderBrowseProc(
        [&](const QString& title, const QString& start, QString& chosen) {
            EXPECT_EQ(title, QStringLiteral("フォルダを選択して下さい"));
            starts << start;
            if (offered.isEmpty())
                return false;
            chosen = offered.takeFirst();
            return true;
        });

    QString path;
    // Cancel leaves path as it was. With no start folder given, browsing begins in Documents.
    EXPECT_FALSE(fnSelectFolder("", path, 0));     // cancelled
    EXPECT_EQ(starts.last(), fnGetMyDocumentsDir());
    EXPECT_EQ(path, "");

    offered = {dir.path()};
    EXPECT_TRUE(fnSelectFolder("", path, 0));
    EXPECT_EQ(path, dir.path());
    EXPECT_EQ(rec.count(), 0);

    // A system location: No browses again, Yes takes the Documents folder.
    offered = {"/usr", dir.path()};
    // After No the browser opens a second time and takes the next entry of the queue, so two
    // folders are offered for one call.
    rec.answer(mrNo);
    EXPECT_TRUE(fnSelectFolder("", path, 0));
    EXPECT_EQ(path, dir.path());
    ASSERT_EQ(rec.count(), 1);
    EXPECT_EQ(rec.last().DlgType, mtWarning);
    EXPECT_EQ(rec.last().Buttons, mbYesNo);
    EXPECT_EQ(rec.last().Text, QStringLiteral("この場所に保存するアクセス許可がありません。\r管理者に連絡してアクセス許可を取得してください。\r\r代わりに［ドキュメント］フォルダに保存しますか？\r"));
    offered = {"/"};
    rec.answer(mrYes);
    EXPECT_TRUE(fnSelectFolder("", path, 0));
    EXPECT_EQ(path, fnGetMyDocumentsDir());
    // The test can be skipped.
    offered = {"/"};
    // The last argument 1 turns the permission test off: "/" is accepted and the message count
    // stays at 2.
    EXPECT_TRUE(fnSelectFolder("", path, 1));
    EXPECT_EQ(path, "/");
    EXPECT_EQ(rec.count(), 2);

    // Too long a path.
    offered = {dir.path() + "/" + QString(256, u'x')};
    EXPECT_FALSE(fnSelectFolder("", path, 1));
    EXPECT_EQ(rec.last().DlgType, mtError);
    EXPECT_EQ(rec.last().Text, QStringLiteral("選択した場所(パス)の文字長が処理できる範囲を超えました。\r別の場所を選択して下さい。\r"));

    fnSetFolderBrowseProc(old);

    // The same test without a browser.
    rec.clear();
    // The folder is passed by reference and may come back changed: here it gains a closing slash,
    // and after Yes further down it becomes the Documents folder.
    QString folder = dir.path();
    EXPECT_TRUE(fnCheckUacFolder(folder));
    EXPECT_EQ(folder, dir.path() + "/");
    folder = dir.filePath("to/be/made");
    EXPECT_TRUE(fnCheckUacFolder(folder));
    EXPECT_EQ(rec.count(), 0);
    folder = "/";
    rec.answer(mrNo);
    // There is no browser to go back to in this function, so No simply makes it return false.
    EXPECT_FALSE(fnCheckUacFolder(folder));
    rec.answer(mrYes);
    EXPECT_TRUE(fnCheckUacFolder(folder));
    EXPECT_EQ(folder, fnGetMyDocumentsDir());
    EXPECT_EQ(rec.count(), 2);
}

TEST(AccFunction2Windows, FindWaitForeground)
{
    QWidget w;
    w.setObjectName("PelmoraMenu");
    w.setWindowTitle(QStringLiteral("財務"));
    w.show();
    // The first argument matches either the object name or the widget's class, the second the
    // window title. An empty argument sets no condition, but two empty ones find nothing.
    EXPECT_EQ(fnFindWindowHandle("PelmoraMenu", ""), &w);
    EXPECT_EQ(fnFindWindowHandle("QWidget", QStringLiteral("財務")), &w);
    EXPECT_EQ(fnFindWindowHandle("", QStringLiteral("財務")), &w);
    EXPECT_EQ(fnFindWindowHandle("PelmoraMenu", "other"), nullptr);
    EXPECT_EQ(fnFindWindowHandle("", ""), nullptr);
    EXPECT_EQ(fnFindWindowHandle("DESKTOP", ""), nullptr);

    w.showMinimized();
    pcForceForeground(&w);
    EXPECT_FALSE(w.isMinimized());
    pcForceForeground(nullptr);
    pcFlushInputMessages(&w);

    QElapsedTimer t;
    t.start();
    bool fired = false;
    // The timer can fire only while events are being processed, so a wait that merely slept would
    // leave fired false.
    QTimer::singleShot(0, [&] { fired = true; });
    EXPECT_TRUE(fnWaitMs(30));
    EXPECT_GE(t.elapsed(), 30);
    EXPECT_TRUE(fired);  // events were handled while waiting
}

TEST(AccFunction2Ini, ReadWriteSectionsAsUtf16)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("fmacc2.ini");
    IniWriteValue(file, "DATASTS", "STATUS", false, "1");
    IniWriteValue(file, "DATAINFO", "NAME", false, QStringLiteral("山田 太郎"));
    IniWriteValue(file, "DATASTS", "LOCK", false, "0");
    EXPECT_TRUE(readFile(file).startsWith("\xFF\xFE"));
    QString v;
    // Section and key are found regardless of case, although they were written in capitals.
    IniReadValue(file, "datainfo", "name", v, "def");
    EXPECT_EQ(v, QStringLiteral("山田 太郎"));
    IniReadValue(file, "DATAINFO", "none", v, "def");
    EXPECT_EQ(v, "def");
    EXPECT_EQ(IniReadSection(file, "DATASTS"), "STATUS=1\r\nLOCK=0\r\n");
    // With true as the fourth argument the key is deleted and the value is ignored.
    IniWriteValue(file, "DATASTS", "status", true, "");
    EXPECT_EQ(IniReadSection(file, "DATASTS"), "LOCK=0\r\n");
    EXPECT_EQ(IniReadSection(file, ""), "");
    EXPECT_EQ(IniReadSection("", "DATASTS"), "");

    // Each line is split at its first equals sign, so "B=x=y" keeps "x=y" as its value. A line
    // without the sign is not stored, while an empty value is.
    IniWriteSection(file, "DATASTS", {"A=1", "B=x=y", "no-equals", "C="});
    EXPECT_EQ(IniReadSection(file, "DATASTS"), "A=1\r\nB=x=y\r\nC=\r\n");
    // An empty list removes the section header as well, and leaves the other section alone.
    IniWriteSection(file, "DATASTS", {});
    EXPECT_EQ(IniReadSection(file, "DATASTS"), "");
    EXPECT_FALSE(platform::IniFile(file).SectionExists("DATASTS"));
    EXPECT_EQ(platform::IniFile(file).ReadString("DATAINFO", "NAME", ""), QStringLiteral("山田 太郎"));

    // An existing CP932 file read by these helpers becomes UTF-16 on write.
    const QString ansi = dir.filePath("ansi.ini");
    writeFile(ansi, platform::encodeText(QStringLiteral("[S]\r\nK=ｶﾅ\r\n"), platform::TextEncoding::ShiftJis));
    IniReadValue(ansi, "S", "K", v, "");
    EXPECT_EQ(v, QStringLiteral("ｶﾅ"));
    IniWriteValue(ansi, "S", "K2", false, "v");
    EXPECT_EQ(readFile(ansi), QByteArray("\xFF\xFE") + utf16(QStringLiteral("[S]\r\nK=ｶﾅ\r\nK2=v\r\n")));
}

TEST(AccFunction2Ini, RegistryValue)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("registry.ini"),
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System]\r\n"
              "EnableLUA=dword:00000001\r\nName=text\r\n");
    // The variable has to be set before the first read and is unset at the end, because the file
    // disappears with the temporary directory.
    qputenv("RENDO_REGISTRY_INI", dir.filePath("registry.ini").toUtf8());
    QVariant v = "junk";
    // The key path may begin with a backslash, though the section name in the file has none. The
    // dword text comes back as the integer 1.
    fnGetRegValue("HKEY_LOCAL_MACHINE", "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System",
                  "EnableLUA", v);
    EXPECT_EQ(v, QVariant(1));
    fnGetRegValue("HKEY_LOCAL_MACHINE", "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System",
                  "Name", v);
    EXPECT_EQ(v, QVariant(QStringLiteral("text")));
    // A value that does not exist gives 0, so the text from the previous call does not remain in
    // v.
    fnGetRegValue("HKEY_LOCAL_MACHINE", "\\SOFTWARE\\None", "Name", v);
    EXPECT_EQ(v, QVariant(0));
    qunsetenv("RENDO_REGISTRY_INI");
}

TEST(AccFunction2Files, AddTextToFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("log.txt");
    pcAddTextToFile(file, QStringLiteral("あ"));   // created when missing
    pcAddTextToFile(file, QStringLiteral("b𠮷\r\n"));
    // The text is appended as UTF-16 with no byte order mark in front, even when the call creates
    // the file.
    EXPECT_EQ(readFile(file), utf16(QStringLiteral("あb𠮷\r\n")));
    EXPECT_THROW(pcAddTextToFile(dir.filePath("no/dir/x.txt"), "x"), EBufFileStreamError);
}

TEST(BufFileStream, ReadsAcrossBufferRefills)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("data.bin");
    const QByteArray data = pattern(5000);
    writeFile(file, data);

    // The buffer size is given in units of 1024 bytes.
    TBufFileStream s(file, 1, TBufFileStream::fmOpenRead | TBufFileStream::fmShareDenyNone);
    EXPECT_EQ(s.BufferSize(), 1024);
    EXPECT_EQ(s.Size(), 5000);
    QByteArray got;
    char buf[1024];
    // Odd request sizes make every refill move a remainder to the buffer's front.
    int sizes[] = {1, 700, 1000, 3, 1024, 999};
    int i = 0;
    for (;;) {
        const int n = s.Read(buf, sizes[i++ % 6]);
        if (n == 0)
            break;
        got.append(buf, n);
        // Position counts the bytes handed to the caller, not how far the file was read ahead to
        // fill the buffer.
        EXPECT_EQ(s.Position(), got.size());
    }
    EXPECT_EQ(got, data);
    EXPECT_EQ(s.Read(buf, 10), 0);

    // A single read may not ask for more than the buffer holds. This is checked even at the end of
    // the file, where nothing would be read.
    EXPECT_THROW(s.Read(buf, 1025), EBufFileStreamError);
    try {
        s.Read(buf, 2000);
    } catch (const EBufFileStreamError& e) {
        EXPECT_EQ(QString::fromStdString(e.what()), QStringLiteral("バッファの大きさを越えています。"));
    }

    EXPECT_EQ(s.Seek(-10, TBufFileStream::soEnd), 4990);
    ASSERT_EQ(s.Read(buf, 100), 10);
    EXPECT_EQ(QByteArray(buf, 10), data.right(10));
    EXPECT_EQ(s.Seek(100, TBufFileStream::soBeginning), 100);
    ASSERT_EQ(s.Read(buf, 4), 4);
    // A relative seek starts from the caller's position: 100 + 4 - 2 = 102, whatever amount has
    // been buffered.
    EXPECT_EQ(s.Seek(-2, TBufFileStream::soCurrent), 102);
    ASSERT_EQ(s.Read(buf, 2), 2);
    EXPECT_EQ(QByteArray(buf, 2), data.mid(102, 2));
    EXPECT_THROW(s.Seek(-1, TBufFileStream::soBeginning), EBufFileStreamError);

    EXPECT_THROW(TBufFileStream(dir.filePath("missing"), 1, TBufFileStream::fmOpenRead), EBufFileStreamError);
}

TEST(BufFileStream, WritesAtTheLogicalPositionAndBeyond4GiB)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("rw.bin");
    writeFile(file, pattern(3000));
    {
        TBufFileStream s(file, 1, TBufFileStream::fmOpenReadWrite);
        char buf[10];
        ASSERT_EQ(s.Read(buf, 10), 10);   // the file itself has advanced by a whole buffer
        // The four bytes must land at offset 10, where the caller stopped reading, and not at
        // 1024, where the file pointer stands. The read after them has to continue at 14 with the
        // old data.
        EXPECT_EQ(s.Write("ABCD", 4), 4);
        EXPECT_EQ(s.Position(), 14);
        ASSERT_EQ(s.Read(buf, 2), 2);
        EXPECT_EQ(QByteArray(buf, 2), pattern(16).mid(14, 2));
    }
    QByteArray expected = pattern(3000);
    expected.replace(10, 4, "ABCD");
    EXPECT_EQ(readFile(file), expected);

    // A sparse file past 4 GiB: positions are 64-bit.
    const QString big = dir.filePath("big.bin");
    // This is 4294967396, just above what 32 bits can hold, so an offset cut to 32 bits would come
    // out as 100.
    const qint64 size = (qint64(1) << 32) + 100;
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(size));
        ASSERT_TRUE(f.seek(size - 4));
        f.write("TAIL");
    }
    TBufFileStream s(big, 4, TBufFileStream::fmOpenRead);
    EXPECT_EQ(s.Size(), size);
    EXPECT_EQ(s.Seek(-4, TBufFileStream::soEnd), size - 4);
    char buf[8];
    ASSERT_EQ(s.Read(buf, 8), 4);
    EXPECT_EQ(QByteArray(buf, 4), "TAIL");
    EXPECT_EQ(s.Position(), size);
}

class FileTailText : public ::testing::Test {
protected:
    QTemporaryDir dir;
    const QString marker = QStringLiteral("<<BKINFO>>");
    QString file() const { return dir.filePath("fmacc2.fbk"); }
};

TEST_F(FileTailText, FindsTextInTheLast2048Bytes)
{
    struct Case { int dataSize; QByteArray after; bool found; };
    // The marker is searched for in the last 2048 bytes only. In the last row 2048 other bytes
    // follow the text and push it out of reach.
    const Case cases[] = {
        {10000, {}, true},                   // long file
        {100, {}, true},                     // short file searched from byte 0
        {10000, QByteArray(2, '\0') + "junk", true},  // text ends at a zero code unit
        {10000, QByteArray(2048, 'z'), false},        // marker before the last 2048 bytes
    };
    for (const Case& c : cases) {
        const QString info = marker + QStringLiteral("DATA=山田;KIND=21");
        writeFile(file(), pattern(c.dataSize) + utf16(info) + c.after);
        QString text = "stale";
        // The result is the byte offset of the marker, which equals the length of the data in
        // front of it, or -1 with an emptied text.
        const int64_t pos = fnFindFileTailText(file(), marker, text);
        if (c.found) {
            EXPECT_EQ(pos, c.dataSize) << c.dataSize;
            EXPECT_EQ(text, info);
        } else {
            EXPECT_EQ(pos, -1);
            EXPECT_EQ(text, "");
        }
    }
    // At the very first byte: not reported.
    writeFile(file(), utf16(marker + "x"));
    QString text;
    // A marker at offset 0 counts as not found, so a file that is nothing but this text is never
    // cut down to zero bytes.
    EXPECT_EQ(fnFindFileTailText(file(), marker, text), -1);
    EXPECT_EQ(text, "");
    EXPECT_FALSE(fnGetFileTailText(file(), marker, text, 1));
    EXPECT_EQ(readFile(file()), utf16(marker + "x"));
    // Missing file, empty marker.
    EXPECT_EQ(fnFindFileTailText(dir.filePath("none"), marker, text), -1);
    writeFile(file(), pattern(100));
    EXPECT_EQ(fnFindFileTailText(file(), "", text), -1);
}

TEST_F(FileTailText, ABackupLargerThanMemoryIsCutInPlace)
{
    // A sparse file of a terabyte: its bytes are never read.
    const QString info = marker + QStringLiteral("NAME=大きな控え");
    const qint64 size = qint64(1) << 40;
    {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Resizing leaves a hole that takes up almost no disk space, and the text is then written
        // right behind it.
        ASSERT_TRUE(f.resize(size));
        ASSERT_TRUE(f.seek(size));
        ASSERT_EQ(f.write(utf16(info)), 2 * info.size());
    }
    QString text;
    EXPECT_TRUE(fnGetFileTailText(file(), marker, text, 1));
    EXPECT_EQ(text, info);
    EXPECT_EQ(QFileInfo(file()).size(), size);
    QFile::remove(file());
}

TEST_F(FileTailText, ACutNeedsNoRoomOnAFullDisk)
{
    nvtest::FullFileSystem fs;
    const QString backup = fs.filePath(QStringLiteral("fmacc2.fbk"));
    const QByteArray data = pattern(9000);
    const QString info = marker + QStringLiteral("NAME=テスト");
    {
        QFile f(backup);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data + utf16(info));
    }
    // The space is used up only after the backup is written, so a cut that first made a copy of
    // the 9000 bytes would fail.
    fs.fill(0);
    QString text;
    EXPECT_TRUE(fnGetFileTailText(backup, marker, text, 1));
    EXPECT_EQ(text, info);
    EXPECT_EQ(readFile(backup), data);
    EXPECT_EQ(QDir(fs.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("fmacc2")),
              QStringList{QStringLiteral("fmacc2.fbk")});
}

TEST_F(FileTailText, CutKeepsExactlyTheBytesBeforeTheMarker)
{
    // The odd length puts the marker at an odd offset, so the search cannot step through the file
    // in whole UTF-16 units from its start.
    const QByteArray data = pattern(7777);
    const QString info = marker + QStringLiteral("NAME=テスト");
    // With a terminating zero code unit after the text the cut still ends at the marker.
    for (const QByteArray& after : {QByteArray(), QByteArray(2, '\0')}) {
        writeFile(file(), data + utf16(info) + after);
        QFile::setPermissions(file(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        QString text;
        // With 0 the text is only read and the file keeps its full length. With 1 the file is cut
        // at the marker, which also removes a zero unit after the text.
        EXPECT_TRUE(fnGetFileTailText(file(), marker, text, 0));
        EXPECT_EQ(text, info);
        EXPECT_EQ(readFile(file()).size(), data.size() + 2 * info.size() + after.size());  // untouched
        EXPECT_TRUE(fnGetFileTailText(file(), marker, text, 1));
        EXPECT_EQ(text, info);
        EXPECT_EQ(readFile(file()), data);
        // The group's read permission must survive the cut. It could be lost if the file were
        // replaced by a new one.
        EXPECT_EQ(QFile::permissions(file()) & (QFile::ReadGroup | QFile::ReadOther), QFile::ReadGroup);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"fmacc2.fbk"});
        EXPECT_FALSE(fnGetFileTailText(file(), marker, text, 1));   // nothing left to cut
        EXPECT_EQ(text, "");
    }
}
