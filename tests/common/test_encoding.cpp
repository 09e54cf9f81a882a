/*
 * Checks how the encoding of Japanese text is found from its bytes and how TTextFile reads and
 * writes lines in it. fnDetectCodePage classifies a run of bytes, fnGetFileEncoding applies this
 * to the head of a file, and pcAssignFileAuto gives a TTextFile the encoding found. After that a
 * file is opened with reset for reading, or with rewrite or append for writing. The fixture writes
 * and reads raw bytes with QFile, so that the results do not depend on the class under test.
 */
#include "common/uAccEncoding.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::TextEncoding;

namespace {

QByteArray hex(const char* h)
{
    return QByteArray::fromHex(h);
}

QByteArray sjis(const QString& s)
{
    return platform::encodeText(s, TextEncoding::ShiftJis);
}

class EncodingFiles : public ::testing::Test {
protected:
    // Uses EXPECT because ASSERT cannot stand in a function that returns a value. The path is
    // returned so that a call can be passed straight to the function under test.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_EQ(f.write(bytes), bytes.size());
        return path;
    }
    QByteArray read(const QString& path)
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    // Shows the order a reader has to keep: assign, reset, then readLn for as long as eof is
    // false.
    QStringList readLines(const QString& path)
    {
        TTextFile f;
        pcAssignFileAuto(f, path, cpUtf8);
        f.reset();
        QStringList lines;
        while (!f.eof())
            lines << f.readLn();
        f.close();
        return lines;
    }
    QTemporaryDir m_dir;
};

} // namespace

TEST(DetectCodePage, ClassifiesByTheFirstDecisivePattern)
{
    // The bytes are in hex, and the earliest pattern that settles the matter wins. 1B 24 followed
    // by 42 or 40 gives ISO-2022-JP, but followed by 28 it does not. Bytes that fit both Shift_JIS
    // and EUC-JP stay undecided until a later pair fits one of them alone.
    const struct {
        const char* bytes;
        int expected;
    } cases[] = {
        {"", cpBinary},
        {"fffe4100", cpUtf16LE},
        {"feff0041", cpUtf16BE},
        {"fffe", cpAscii},                         // a mark needs more than two bytes
        {"efbbbf41", cpUtf8},
        {"efbbbf", cpUndecidedJapanese},           // ...and more than three for UTF-8
        {"41421b244224221b28420d0a", cpIso2022Jp},
        {"41421b2440242242", cpIso2022Jp},
        {"41421b2428422422", cpAscii},
        {"4100424344", cpBinary},
        {"41ff424344", cpBinary},
        {"68656c6c6f0d0a", cpAscii},
        {"82a082a282a40d0a", cpShiftJis},          // Shift_JIS hiragana
        {"b1b2b30d0a", cpShiftJis},                // half-width katakana, then CR
        {"8e40", cpAscii},                         // too short: the last two never start a test
        {"8ea1b1b2410d0a", cpUndecidedJapanese},   // 8E A1 and B1 B2 both undecided
        {"8ea1b10d0a41", cpShiftJis},              // ...until B1 is followed by CR
        {"e38182e38184e381860d0a", cpUtf8NoBom},   // UTF-8 hiragana: E3 81 first looks like Shift_JIS
        {"e0a080e381820d0a", cpUtf8NoBom},
        {"e0808041424344", cpShiftJis},            // E0 80 80 is no UTF-8
        {"41424344e38182", cpShiftJis},            // UTF-8 only in the last four bytes is not seen
        {"c3a9c3a9c3a90d0a", cpUndecidedJapanese}, // two-byte UTF-8 never counts as UTF-8
        {"a4a2a4a4a4a60d0a", cpUndecidedJapanese}, // EUC-JP hiragana
        {"b4c1bbfa0d0a41", cpEucJp},               // EUC-JP kanji
        {"41f0a1a1", cpEucJp},
        {"80a0414243", cpAscii},
        {"eafd4142", cpEucJp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const QByteArray bytes = hex(c.bytes);
        EXPECT_EQ(fnDetectCodePage(bytes.constData(), static_cast<int32_t>(bytes.size())), c.expected);
        EXPECT_EQ(fnDetectCodePageHead(bytes), c.expected);
    }
    // No buffer or a negative length gives the same answer as empty input.
    EXPECT_EQ(fnDetectCodePage(nullptr, 10), cpBinary);
    EXPECT_EQ(fnDetectCodePage("abc", -1), cpBinary);
}

TEST(DetectCodePage, NeverReadsBeyondTheGivenLength)
{
    // The bytes after the length would decide otherwise: ESC $ B and a Shift_JIS lead.
    const char bytes[] = "AB\x1b\x24\x42\x82\xa0";
    // Four bytes end after ESC $, which is not yet a pattern; the fifth, B, completes it.
    EXPECT_EQ(fnDetectCodePage(bytes, 4), cpAscii);
    EXPECT_EQ(fnDetectCodePage(bytes, 5), cpIso2022Jp);
    EXPECT_EQ(fnDetectCodePage(bytes + 2, 1), cpAscii);
}

TEST_F(EncodingFiles, FileEncodingFromTheFirst512Bytes)
{
    // The text starts with double-byte characters, so a short sample is enough to tell its
    // encoding.
    const QString japanese = QStringLiteral("会計データ①髙ｱ\r\n２行目\r\n");
    const struct {
        const char* name;
        QByteArray bytes;
        TextEncoding expected;
    } cases[] = {
        {"sjis.txt", sjis(japanese), TextEncoding::ShiftJis},
        {"utf8bom.txt", hex("efbbbf") + japanese.toUtf8(), TextEncoding::Utf8},
        {"utf8.txt", japanese.toUtf8(), TextEncoding::Utf8},
        {"utf16.txt", hex("fffe") + platform::encodeText(japanese, TextEncoding::Utf16LE), TextEncoding::Utf16LE},
        {"euc.txt", platform::encodeText(japanese, TextEncoding::EucJp), TextEncoding::Utf8},
        {"jis.txt", platform::encodeText(japanese, TextEncoding::Iso2022Jp), TextEncoding::Utf8},
        {"ascii.txt", "plain text\r\n", TextEncoding::Utf8},
        {"empty.txt", "", TextEncoding::Utf8},
        // Shift_JIS only after the sample: the sample is plain ASCII
        {"late.txt", QByteArray(512, 'a') + sjis(japanese), TextEncoding::Utf8},
        {"early.txt", QByteArray(500, 'a') + sjis(japanese), TextEncoding::ShiftJis},
    };
    // EUC-JP and ISO-2022-JP files come out as UTF-8 here, although fnDetectCodePage has results
    // of its own for them. In early.txt the sample still holds 12 bytes after the 500 letters,
    // which are the first six characters of the text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fnGetFileEncoding(write(c.name, c.bytes)), c.expected);
    }
    // A missing file is no error and gives UTF-8, unlike the folder in the next test.
    EXPECT_EQ(fnGetFileEncoding(m_dir.filePath("missing.txt")), TextEncoding::Utf8);
}

TEST_F(EncodingFiles, ReadsTheHeadOfAFile)
{
    const QString path = write("head.bin", QByteArray(600, 'x'));
    // The old content shows that the buffer is replaced on success and emptied when the file is
    // missing.
    QByteArray head = "stale";
    ASSERT_TRUE(fnReadFileHead(path, 512, head));
    EXPECT_EQ(head.size(), 512);
    // A file shorter than the limit is still a success and gives the bytes there are.
    ASSERT_TRUE(fnReadFileHead(write("short.bin", "abc"), 512, head));
    EXPECT_EQ(head, QByteArray("abc"));
    EXPECT_FALSE(fnReadFileHead(m_dir.filePath("nothing"), 512, head));
    EXPECT_TRUE(head.isEmpty());

    // It exists but cannot be read as a file: an error, not "UTF-8".
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("folder"));
    EXPECT_THROW(fnReadFileHead(m_dir.filePath("folder"), 512, head), ETextFileError);
    EXPECT_THROW(fnGetFileEncoding(m_dir.filePath("folder")), ETextFileError);
    TTextFile f;
    // The error comes at assignment, before any reset, because the head of the file is read there
    // to find the encoding.
    EXPECT_THROW(pcAssignFileAuto(f, m_dir.filePath("folder"), cpUtf8), ETextFileError);
}

TEST_F(EncodingFiles, AssignedFilesReadInTheirOwnEncoding)
{
    // The empty line in the middle must be kept, and the line break at the end of the text must
    // not add a fourth line.
    const QStringList lines = {QStringLiteral("会計データ①髙ｱ～"), QString(), QStringLiteral("E;1;2;")};
    const QString text = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"sjis.txt", sjis(text)},
        {"utf8bom.txt", hex("efbbbf") + text.toUtf8()},
        {"utf8.txt", text.toUtf8()},
        {"utf16.txt", hex("fffe") + platform::encodeText(text, TextEncoding::Utf16LE)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readLines(write(c.name, c.bytes)), lines);
    }
}

TEST_F(EncodingFiles, LineBreaksAndTheEndOfTheFile)
{
    // CR LF counts as one break, a lone LF or CR as one each, and the last line needs none.
    EXPECT_EQ(readLines(write("mixed.txt", "a\r\nb\nc\rd")), QStringList({"a", "b", "c", "d"}));
    EXPECT_EQ(readLines(write("blank.txt", "\r\n\r\n")), QStringList({"", ""}));

    TTextFile f;
    pcAssignFileAuto(f, write("empty.txt", ""));
    f.reset();
    EXPECT_TRUE(f.eof());
    // Reading past the end gives an empty string and no exception, so a loop has to test eof to
    // tell it from a blank line.
    EXPECT_EQ(f.readLn(), QString());

    // The object is still open on empty.txt, so this also shows that assign may follow without a
    // close.
    f.assign(write("one.txt", "x\r\n"), TextEncoding::Utf8);
    f.reset();
    EXPECT_EQ(f.readLn(), QStringLiteral("x"));
    EXPECT_TRUE(f.eof());
    // reset reads again from the first line
    f.reset();
    EXPECT_FALSE(f.eof());
    EXPECT_EQ(f.readLn(), QStringLiteral("x"));
}

TEST_F(EncodingFiles, LinesAcrossTheReadingBuffer)
{
    // CR and LF on both sides of the 64 KiB buffer boundary, and a double-byte character
    // split by it.
    const QByteArray longLine(65535, 'a');
    // 65535 letters put CR in the last byte of the first 64 KiB and LF in the first byte of the
    // next. Taken separately, they would give an extra empty line.
    EXPECT_EQ(readLines(write("crlf.txt", longLine + "\r\n" + QStringLiteral("あい").toUtf8() + "\r\n")),
              QStringList({QString::fromLatin1(longLine), QStringLiteral("あい")}));

    const QString path = write("split.txt", longLine + sjis(QStringLiteral("あ漢")) + "\r\n" + QByteArray(1000, 'b'));
    EXPECT_EQ(fnGetFileEncoding(path), TextEncoding::Utf8);   // the sample is all 'a'
    TTextFile f;
    // Detection would choose UTF-8, so Shift_JIS is set by hand. The lead byte of the first kana
    // ends one buffer and its second byte starts the next.
    f.assign(path, TextEncoding::ShiftJis);
    f.reset();
    EXPECT_EQ(f.readLn(), QString::fromLatin1(longLine) + QStringLiteral("あ漢"));
    EXPECT_EQ(f.readLn(), QString(1000, u'b'));
    EXPECT_TRUE(f.eof());

    QStringList many;
    QByteArray bytes;
    // The lines differ in length and make up more than five buffers, so the boundaries fall at
    // different places within a line.
    for (int i = 0; i < 20000; ++i) {
        many << QStringLiteral("仕訳%1;金額;%2").arg(i).arg(i * 37 % 1000);
        bytes += sjis(many.back()) + "\r\n";
    }
    EXPECT_EQ(readLines(write("many.txt", bytes)), many);
}

TEST_F(EncodingFiles, WritesInTheAssignedEncoding)
{
    const QString path = m_dir.filePath("out.txt");
    TTextFile f;
    f.assign(path, TextEncoding::ShiftJis);
    f.rewrite();
    f.write(QStringLiteral("①髙"));
    f.writeLn(QStringLiteral("𠮷"));
    f.close();
    // 8740 and fbfc are the first two characters. The third has no Shift_JIS form and becomes a
    // single 3f, a question mark, although it takes two UTF-16 units. writeLn ends the line with
    // CR LF on Linux too.
    EXPECT_EQ(read(path).toHex(), QByteArray("8740fbfc3f0d0a"));

    // The path and encoding outlast close, so append goes on in Shift_JIS behind the existing
    // bytes.
    f.append();
    f.writeLn(QStringLiteral("ｱ"));
    f.close();
    EXPECT_EQ(read(path).toHex(), QByteArray("8740fbfc3f0d0a" "b10d0a"));

    // Opening with rewrite is enough to empty the file, even if nothing is written.
    f.rewrite();
    f.close();
    EXPECT_TRUE(read(path).isEmpty());

    // A byte-order mark written as a character, with nothing after it.
    f.assign(path, TextEncoding::Utf8);
    f.rewrite();
    f.write(QString(QChar(0xFEFF)));
    // The file stays open while it is read through a second handle, so the buffered bytes must be
    // pushed out first.
    f.flush();
    EXPECT_EQ(read(path).toHex(), QByteArray("efbbbf"));
    f.writeLn(QStringLiteral("あ"));
    f.close();
    // The mark serves to find the encoding and must not appear as a character of the first line.
    EXPECT_EQ(readLines(path), QStringList({QStringLiteral("あ")}));
}

TEST_F(EncodingFiles, MisuseIsAnError)
{
    TTextFile f;
    EXPECT_THROW(f.reset(), ETextFileError);                       // not assigned
    f.assign(m_dir.filePath("missing.txt"), TextEncoding::Utf8);
    EXPECT_THROW(f.reset(), ETextFileError);
    // The failed reset left the file unopened, so reading, testing for the end and writing are
    // errors alike.
    EXPECT_THROW(f.readLn(), ETextFileError);
    EXPECT_THROW(f.eof(), ETextFileError);
    EXPECT_THROW(f.writeLn(u"x"), ETextFileError);
    f.assign(write("in.txt", "x"), TextEncoding::Utf8);
    f.reset();
    // reset opens for reading alone, so writing to the same object is refused.
    EXPECT_THROW(f.writeLn(u"x"), ETextFileError);
    // assign does not touch the disk and accepts this path. The error comes from rewrite, which
    // does not create missing folders.
    f.assign(m_dir.filePath("no/such/folder/out.txt"), TextEncoding::Utf8);
    EXPECT_THROW(f.rewrite(), ETextFileError);
}
