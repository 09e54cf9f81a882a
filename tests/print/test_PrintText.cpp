// Print-data files read line by line from the file: line ends and encodings,
// the page index made as far as a question needs, and its agreement with the
// pages a reading from the top finds.

#include "PrintTestUtil.h"

#include "platform/text/Codec.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace printtest;

namespace {

QStringList allLines(TQdrPrintText& t)
{
    QStringList r;
    t.Reset();
    while (!t.Eof())
        r << t.ReadLine();
    return r;
}

TEST(PrintText, LineEndsAndEncodingsReadAsWritten)
{
    QTemporaryDir dir;
    const QString f = dir.filePath(QStringLiteral("t.tmp"));
    struct Case { const char* name; QByteArray bytes; QStringList lines; };
    const QByteArray sjis = platform::encodeText(QStringLiteral("TEXT;1;1;日本;ＭＳ;9;"), platform::TextEncoding::ShiftJis);
    const Case cases[] = {
        {"crlf", "a;\r\nb;\r\n", {"a;", "b;"}},
        {"lf and a last line without end", "a;\nb;", {"a;", "b;"}},
        {"lone cr", "a;\rb;\r", {"a;", "b;"}},
        {"empty lines inside are lines", "a;\r\n\r\nb;\r\n", {"a;", "", "b;"}},
        {"empty file", "", {}},
        {"utf-8 with a mark", "\xEF\xBB\xBF" "TEXT;1;1;\xE6\x97\xA5;\r\n", {QStringLiteral("TEXT;1;1;日;")}},
        {"shift_jis", sjis + "\r\n", {QStringLiteral("TEXT;1;1;日本;ＭＳ;9;")}},
        {"utf-16 with a mark", QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char*>(u"E;\r\nx;"), 12),
         {"E;", "x;"}},
    };
    for (const Case& c : cases) {
        writeBytes(f, c.bytes);
        TQdrPrintText t;
        ASSERT_TRUE(t.Open(f)) << c.name;
        EXPECT_EQ(allLines(t), c.lines) << c.name;
    }
    // A file whose head is UTF-8 and a later line Shift_JIS: each line is read in its own.
    QByteArray mixed;
    for (int i = 0; i < 3000; ++i)
        mixed += "TEXT;1;1;\xE6\x97\xA5\xE6\x9C\xAC;F;9;;\xE9\xBB\x92;1;LEFT;0;0;\r\n";   // 日本, 黒 in UTF-8
    mixed += sjis + "\r\n";
    writeBytes(f, mixed);
    TQdrPrintText t;
    ASSERT_TRUE(t.Open(f));
    const QStringList lines = allLines(t);
    ASSERT_EQ(lines.size(), 3001);
    EXPECT_EQ(lines.first().split(u';').value(3), QStringLiteral("日本"));
    EXPECT_EQ(lines.last().split(u';').value(3), QStringLiteral("日本"));
    EXPECT_FALSE(TQdrPrintText().Open(dir.filePath(QStringLiteral("none.tmp"))));
}

// A file of many chunks whose lines have every length, cut anywhere: the page
// index agrees with a reading from the top, and finding an early page reads
// only as far as that page.
TEST(PrintText, PageIndexIsMadeAsFarAsNeededAndAgreesWithTheLines)
{
    QTemporaryDir dir;
    const QString f = dir.filePath(QStringLiteral("big.tmp"));
    QByteArray b = "*QUENDRIX*\r\n";
    const int pages = 4000;
    for (int k = 1; k <= pages; ++k) {
        if (k % 7 == 0)
            b += "ORIENTATION;1;\r\n";
        if (k % 11 == 0) {
            b += "LINE;1;1;2;2;1;0;0;\r\n";   // the only command: no page number
        } else if (k % 13 != 0) {
            b += "TEXT;1;1;page " + QByteArray::number(k) + ";F;9;;\xE9\xBB\x92;1;LEFT;0;0;\r";   // a lone CR
            b += QByteArray(k % 300, 'x') + "\n";
        }
        b += (k % 2 ? "E;\r\n" : "  e ;\n");
    }
    writeBytes(f, b);
    TQdrPrintText t;
    ASSERT_TRUE(t.Open(f));
    // Page 3 is found after reading little of the file.
    const TQdrTextPos p3 = t.PageStart(3);
    ASSERT_TRUE(p3.Valid());
    EXPECT_LT(t.IndexedPages(), pages / 2);
    EXPECT_FALSE(t.IndexComplete());
    t.SetPosition(p3);
    EXPECT_EQ(t.ReadLine(), QStringLiteral("TEXT;1;1;page 3;F;9;;黒;1;LEFT;0;0;"));

    // Every page start agrees with the lines counted from the top.
    QStringList lines = allLines(t);
    std::vector<int> starts{0};
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].trimmed().startsWith(u'e', Qt::CaseInsensitive) && lines[i].trimmed().endsWith(u';'))
            starts.push_back(i + 1);
    EXPECT_EQ(t.PageCount(), pages);
    for (int k : {1, 2, 7, 11, 13, 999, 2500, pages}) {
        t.SetPosition(t.PageStart(k));
        int no = 0;
        t.ReadLine(&no);
        EXPECT_EQ(no, starts[size_t(k - 1)] + 1) << k;
    }
    EXPECT_FALSE(t.PageStart(pages + 2).Valid());
    // Numbers and orientations of the pages.
    TQdrInterpreter in;
    EXPECT_EQ(in.CountPages(t, true), pages);
    const QStringList o = in.PageOrientations(t, 0);
    ASSERT_EQ(o.size(), pages);
    int n = 0;
    for (int k = 1; k <= pages; ++k) {
        // A page without commands, or whose one command is an orientation or a line, has no number.
        const int commands = (k % 7 == 0) + (k % 11 == 0 ? 1 : (k % 13 != 0 ? 2 : 0));
        const bool numbered = commands > 1 || (commands == 1 && k % 7 != 0 && k % 11 != 0);
        EXPECT_EQ(in.PageNumberList[k - 1], numbered ? QString::number(++n) : QStringLiteral("0")) << k;
        EXPECT_EQ(o[k - 1], k % 7 == 0 ? QStringLiteral("1") : QStringLiteral("0")) << k;
    }
    EXPECT_EQ(in.NumberedPageCount, n);
}

} // namespace
