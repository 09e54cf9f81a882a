// The text file base: encodings and marks, comment lines, the lock line, the
// company-name line, modes, and the refusal of files in other encodings.

#include "common/uAccRecord.h"
#include "maintenance/z5SiwakeMessages.h"
#include "maintenance/z5TextIO.h"
#include "MessageRecorder.h"
#include "platform/text/Codec.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class TextIOTest : public ::testing::Test {
protected:
    void SetUp() override { AccInf.SHOUGOU = QStringLiteral("山田商店"); }
    void TearDown() override { AccInf = TACCINF{}; }
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = QDir(dir.path()).filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        return path;
    }
    QStringList ReadAll(const QString& path)
    {
        TTextHandle h;
        EXPECT_TRUE(io.OpenText(h, path, QStringLiteral("R")));
        QStringList lines;
        QString line;
        while (io.ReadTextLine(h, line))
            lines << line;
        EXPECT_TRUE(h.AtEnd);
        io.CloseText(h, QStringLiteral("R"));
        return lines;
    }
    QTemporaryDir dir;
    TTextIO io;
    MessageRecorder messages;
};

TEST_F(TextIOTest, SameLinesFromEveryEncodingAndLineEnd)
{
    const QString text = QStringLiteral("山田商店\r\n// コメント\r\n2026/04/01\t\"摘要①\"\r\n  // 字下げは注釈ではない\r\n");
    const QByteArray utf8 = text.toUtf8();
    QByteArray lf = utf8;
    lf.replace("\r\n", "\n");
    const QByteArray sjis = platform::encodeText(text, platform::TextEncoding::ShiftJis);
    const QStringList expected{QStringLiteral("山田商店"), QStringLiteral("2026/04/01\t\"摘要①\""),
                               QStringLiteral("  // 字下げは注釈ではない")};
    EXPECT_EQ(ReadAll(Write("bom.txt", QByteArray("\xEF\xBB\xBF") + utf8)), expected);
    EXPECT_EQ(ReadAll(Write("plain.txt", utf8)), expected);
    EXPECT_EQ(ReadAll(Write("lf.txt", lf)), expected);
    EXPECT_EQ(ReadAll(Write("sjis.txt", sjis)), expected);
    // A mark in the middle of a line is removed too.
    EXPECT_EQ(ReadAll(Write("mid.txt", QStringLiteral("a\uFEFFb\r\n").toUtf8())), QStringList{QStringLiteral("ab")});
}

TEST_F(TextIOTest, ModesAndTheMark)
{
    const QString path = QDir(dir.path()).filePath(QStringLiteral("out.txt"));
    TTextHandle h;
    EXPECT_FALSE(io.OpenText(h, path, QStringLiteral("X")));
    EXPECT_FALSE(QFile::exists(path));
    io.SetWriteBom(true);
    ASSERT_TRUE(io.OpenText(h, path, QStringLiteral("W")));
    EXPECT_TRUE(io.CloseText(h, QStringLiteral("W")));
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    EXPECT_EQ(f.readAll(), QByteArray("\xEF\xBB\xBF"));
    f.close();
    ASSERT_TRUE(io.OpenText(h, path, QStringLiteral("A")));
    io.WriteTextLine(h, QStringLiteral("行"));
    EXPECT_FALSE(io.CloseText(h, QStringLiteral("?")));  // closed anyway
    f.open(QIODevice::ReadOnly);
    EXPECT_EQ(f.readAll(), QByteArray("\xEF\xBB\xBF") + QStringLiteral("行\r\n").toUtf8());
}

TEST_F(TextIOTest, LockLineAndCompanyName)
{
    struct Case {
        const char* content;
        bool locked;
        bool shougou;
    };
    const Case cases[] = {
        {"// only a comment\r\n", false, false},
        {"\r\n   \r\n山田商店\r\nx\r\n", false, true},
        {"// comment\r\n山田商店\r\n", false, true},
        {"山田商店\r\na\tb\r\n.Lock\r\nc\r\n", true, true},  // the lock line in the middle
        {"山田商店 \r\n.Lock\tx\r\n", true, false},          // the first field, not trimmed
        {"鈴木商店\r\n .Lock\r\n", false, false},
    };
    for (const Case& c : cases) {
        const QString path = Write(QStringLiteral("c.txt"), QByteArray(c.content));
        EXPECT_EQ(io.IsLockedFile(path, QStringLiteral("\t")), c.locked) << c.content;
        EXPECT_EQ(io.IsShougouMatch(path, QStringLiteral("\t")), c.shougou) << c.content;
    }
    EXPECT_EQ(messages.count(), 0);
    // A file that cannot be read is reported and answers False.
    const QString missing = QDir(dir.path()).filePath(QStringLiteral("missing/none.txt"));
    EXPECT_FALSE(io.IsShougouMatch(missing, QStringLiteral("\t")));
    ASSERT_GE(messages.count(), 1);
    EXPECT_TRUE(messages.last().Text.startsWith(SiwakeMsg::FileRefFailed));
}

TEST_F(TextIOTest, EncodingCheckRefusesOtherEncodings)
{
    const QString text = QStringLiteral("山田商店\r\n2026/04/01\t現金\r\n");
    struct Case {
        const char* name;
        QByteArray bytes;
        bool ok;
        platform::TextEncoding enc;
    };
    QByteArray badUtf8 = text.toUtf8();
    badUtf8.append("\xE3\x81");  // cut in the middle of a character
    QByteArray sjisTail = platform::encodeText(text, platform::TextEncoding::ShiftJis);
    sjisTail.append("\x81");     // a lead byte without its trail byte
    const Case cases[] = {
        {"utf8", text.toUtf8(), true, platform::TextEncoding::Utf8},
        {"bom", QByteArray("\xEF\xBB\xBF") + text.toUtf8(), true, platform::TextEncoding::Utf8},
        {"sjis", platform::encodeText(text, platform::TextEncoding::ShiftJis), true, platform::TextEncoding::ShiftJis},
        {"ascii", QByteArray(".Lock\r\n"), true, platform::TextEncoding::Utf8},
        // The first bytes plain ASCII or half-width kana, the Japanese text further on.
        {"sjislate", QByteArray(600, 'a') + "\r\n" + platform::encodeText(text, platform::TextEncoding::ShiftJis), true,
         platform::TextEncoding::ShiftJis},
        {"kanahead", platform::encodeText(QStringLiteral("ｱｲｳｴｵ\r\n"), platform::TextEncoding::ShiftJis) +
                         platform::encodeText(text, platform::TextEncoding::ShiftJis),
         true, platform::TextEncoding::ShiftJis},
        // Half-width kana in pairs that also form UTF-8 of two bytes ("ﾄｱﾃｽ"
        // reads "ıý"): Shift_JIS, as no Japanese is written that way in UTF-8.
        {"sjiskanapairs", platform::encodeText(QStringLiteral("ﾄｱﾃｽ\r\n.Lock\r\n"), platform::TextEncoding::ShiftJis), true,
         platform::TextEncoding::ShiftJis},
        {"badsjislate", QByteArray(600, 'a') + "\r\n" + sjisTail, false, platform::TextEncoding::Utf8},
        {"utf16", QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2),
         false, platform::TextEncoding::Utf8},
        {"eucjp", platform::encodeText(text, platform::TextEncoding::EucJp), false, platform::TextEncoding::Utf8},
        {"badutf8", badUtf8, false, platform::TextEncoding::Utf8},
        {"badsjis", sjisTail, false, platform::TextEncoding::Utf8},
        {"binary", QByteArray("\x00\x01\x02\x03", 4), false, platform::TextEncoding::Utf8},
        // Bytes whose first non-ASCII pattern looks like EUC-JP: Shift_JIS as
        // Windows writes it, beginning with an IBM extension character (髙 FB FC,
        // ⅰ FA 40, 﨑 FA B1), and UTF-8 without a mark beginning with a
        // character of four bytes (F0 ..).
        {"sjisibm", QByteArray("\xFB\xFC") + platform::encodeText(text, platform::TextEncoding::ShiftJis), true,
         platform::TextEncoding::ShiftJis},
        {"sjisibmroman", QByteArray("// \xFA\x40\r\n") + platform::encodeText(text, platform::TextEncoding::ShiftJis),
         true, platform::TextEncoding::ShiftJis},
        {"sjisibmkanahead", platform::encodeText(QStringLiteral("ｱ"), platform::TextEncoding::ShiftJis) +
                                QByteArray("\xFA\xB1") + platform::encodeText(text, platform::TextEncoding::ShiftJis),
         true, platform::TextEncoding::ShiftJis},
        {"utf8astral", QStringLiteral("𠮷").toUtf8() + text.toUtf8(), true, platform::TextEncoding::Utf8},
        {"utf8emoji", QStringLiteral("// 😀\r\n").toUtf8() + text.toUtf8(), true, platform::TextEncoding::Utf8},
        // EUC-JP whose first bytes say so stays refused, also when its bytes
        // would pass as Shift_JIS (B3 F4 BC B0 B2 F1 BC D2: kana and the
        // user-defined area).
        {"eucjpassjis", platform::encodeText(QStringLiteral("株式会社\r\n"), platform::TextEncoding::EucJp), false,
         platform::TextEncoding::Utf8},
    };
    for (const Case& c : cases) {
        const QString path = Write(QString::fromLatin1(c.name) + QStringLiteral(".txt"), c.bytes);
        platform::TextEncoding enc = platform::TextEncoding::Utf16LE;
        QString error;
        EXPECT_EQ(TTextIO::CheckFileEncoding(path, enc, error), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(enc, c.enc) << c.name;
        } else {
            EXPECT_EQ(error, SiwakeMsg::WrongEncoding) << c.name;
        }
    }
    // The files of other programs read back as they were written.
    EXPECT_EQ(ReadAll(QDir(dir.path()).filePath(QStringLiteral("sjisibm.txt"))).value(0), QStringLiteral("髙山田商店"));
    EXPECT_EQ(ReadAll(QDir(dir.path()).filePath(QStringLiteral("sjisibmroman.txt"))).value(0), QStringLiteral("山田商店"));
    EXPECT_EQ(ReadAll(QDir(dir.path()).filePath(QStringLiteral("sjisibmkanahead.txt"))).value(0),
              QStringLiteral("ｱ﨑山田商店"));
    EXPECT_EQ(ReadAll(QDir(dir.path()).filePath(QStringLiteral("utf8astral.txt"))).value(0), QStringLiteral("𠮷山田商店"));
    EXPECT_EQ(ReadAll(QDir(dir.path()).filePath(QStringLiteral("sjiskanapairs.txt"))).value(0), QStringLiteral("ﾄｱﾃｽ"));
}

} // namespace
