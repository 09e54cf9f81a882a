// The print-data writer: the file's bytes, the property rules, text fitting and
// the multi-row writers, and the reading back of every command.

#include "PrintTestUtil.h"

#include "print/Quendrix_Class.h"
#include "print/QuendrixServices.h"

#include <QDir>
#include <QFileInfo>
#include "platform/core/TDateTime.h"
#include <QScopeGuard>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace printtest;

namespace {

// Drives the print-data writer and compares the text it leaves on disk. A document runs from
// setting properties through BeginDoc, drawing calls and Ejectpage to EndDoc; the file starts with
// 26 header lines, followed by lines of fields that each end in a semicolon. The fixture gives a
// test its own temporary folder, and body() runs a set of drawing calls and returns only the lines
// after the header. Preview and PrintOut are checked through replaceable entry functions shared by
// the whole class, so the test that swaps them has to put the old ones back.
class WriterTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    // The command lines after the 26 header lines.
    QStringList body(const std::function<void(TQuendrix&)>& fn)
    {
        // Repeated calls within a test use the same file name, so the lines are read back before
        // the next call writes.
        const QString f = writeDoc(path(QStringLiteral("doc.tmp")), fn);
        return readLines(f).mid(26);
    }
};

TEST_F(WriterTest, HeaderIsTwentySixLinesUtf8WithCrLfAndNoMark)
{
    // The second function draws nothing; the third sets the properties that the header lines below
    // must show.
    const QString f = writeDoc(path(QStringLiteral("h.tmp")), [](TQuendrix&) {}, [](TQuendrix& q) {
        q.Title = QStringLiteral("データリスト");
        q.NetColor2 = 255;
        q.UserColor1 = -1;
        q.Orientation = 1;
    });
    const QByteArray bytes = readBytes(f);
    ASSERT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(bytes.count("\r\n"), 26);
    // The same count as for CR LF, so no line ends in a bare LF.
    EXPECT_EQ(bytes.count('\n'), 26);
    const QStringList l = readLines(f);
    ASSERT_EQ(l.size(), 26);   // a document without pages is the header alone
    EXPECT_EQ(l[0].size(), 71);
    EXPECT_TRUE(l[0].startsWith(QStringLiteral("*QUENDRIX*") + QChar(0x25A1)));
    EXPECT_EQ(l[25].size(), 70);
    EXPECT_EQ(l[25], QString(61, u'*') + QStringLiteral("QUENDRIX*"));
    // The header names the folder of the file, not the file itself.
    EXPECT_EQ(l[2], QStringLiteral("*PATH=") + QFileInfo(f).absolutePath());
    EXPECT_EQ(l[3], QStringLiteral("*VERSION=VCL.2.5"));
    EXPECT_EQ(l[5], QStringLiteral("*TITLE=データリスト"));
    EXPECT_EQ(l[7], QStringLiteral("*PAPERSIZE=9"));
    EXPECT_EQ(l[9], QStringLiteral("*ORIENTATION=1"));
    EXPECT_EQ(l[14], QStringLiteral("*NETC1=$C0C0C0"));
    // Colours are written as at least six hex digits: 255 is padded to 0000FF, while -1 in the
    // next check needs all eight digits of its 32 bits.
    EXPECT_EQ(l[15], QStringLiteral("*NETC2=$0000FF"));
    EXPECT_EQ(l[16], QStringLiteral("*USERC1=$FFFFFFFF"));
    EXPECT_EQ(l[18], QStringLiteral("*FORMPRINT=TRUE"));
    EXPECT_EQ(l[24], QStringLiteral("*PAGENOFORMAT=(%d/%d)"));
}

TEST_F(WriterTest, FieldsKeepTheLineStructure)
{
    const QStringList b = body([](TQuendrix& q) {
        q.NText(100, 200, QStringLiteral("A;B"), QStringLiteral("ＭＳ 明朝"), 10, QString(), QStringLiteral("黒"),
                QStringLiteral("ON"), QStringLiteral("left"), 0);
        q.NText(100, 200, QStringLiteral("x"), QStringLiteral("ＭＳ 明朝"), 10, QString(), QStringLiteral("黒"),
                QStringLiteral("白"), QStringLiteral("RIGHT"), 0);
        q.NText(100, 200, QStringLiteral("行1\r\n行2\nE;"), QStringLiteral("ＭＳ 明朝"), 10, QString(),
                QStringLiteral("黒"), QStringLiteral("OFF"), QStringLiteral("LEFT"), 0);
        q.SetMessage(QStringLiteral("用紙;交換"));
        q.Image(0, 0, 10, 10, QStringLiteral("/tmp/a;b.bmp"), 0);
        q.Ejectpage();
    });
    // Six calls give five lines, because the image call writes none. ASSERT guards the indexing
    // below.
    ASSERT_EQ(b.size(), 5);
    // A semicolon in the text becomes a colon, so the number of fields stays fixed for a reader
    // that splits on it. The background "ON" is written as 1, as "OFF" is further down, while a
    // colour name passes unchanged; the alignment is put in capitals.
    EXPECT_EQ(b[0], QStringLiteral("TEXT;100;200;A:B;ＭＳ 明朝;10;;黒;1;LEFT;0;0;"));
    EXPECT_EQ(b[1], QStringLiteral("TEXT;100;200;x;ＭＳ 明朝;10;;黒;白;RIGHT;0;0;"));
    // A line break inside a text becomes TAB, so "E;" can never end a page early.
    EXPECT_EQ(b[2], QStringLiteral("TEXT;100;200;行1\t行2\tE:;ＭＳ 明朝;10;;黒;1;LEFT;0;0;"));
    EXPECT_EQ(b[3], QStringLiteral("MESSAGE;用紙:交換;"));
    // A file name that the format cannot carry is refused, not cut into fields.
    EXPECT_EQ(b[4], QStringLiteral("E;"));
}

TEST_F(WriterTest, BlankPageGuardAndPageEnds)
{
    TQuendrix* seen = nullptr;
    const QStringList b = body([&](TQuendrix& q) {
        seen = &q;
        // With this set, a page that ends without any drawing first gets a tiny white box, so it
        // still holds a command before its E; line.
        q.BlankPage = 1;
        q.Ejectpage();
        q.Ejectpage();
        // PageNo is the page now being written: it starts at 1 and two page ends take it to 3.
        EXPECT_EQ(q.PageNo, 3);
    });
    EXPECT_EQ(b, (QStringList{QStringLiteral("BOX;100;100;101;101;0;0;黒;白;1;"), QStringLiteral("E;"),
                              QStringLiteral("BOX;100;100;101;101;0;0;黒;白;1;"), QStringLiteral("E;")}));
}

TEST_F(WriterTest, TextFittingByDisplayColumns)
{
    struct Case { QString text; QString align; int len; QString expected; };
    // A length above 0 pads or cuts the text to that many columns. LEFT pads behind, RIGHT in
    // front, and CENTER does not pad: "abc:d" stays at 5 columns for 6. A wide character that
    // starts inside the length is kept whole, so "a𠮷" fills 3 columns for 2, and 𠮷野家 with 6
    // columns survives a length of 5.
    const Case cases[] = {
        {QStringLiteral("abc;d"), QStringLiteral("left"), 6, QStringLiteral("abc:d ")},
        {QStringLiteral("abc;d"), QStringLiteral("RIGHT"), 6, QStringLiteral(" abc:d")},
        {QStringLiteral("abc;d"), QStringLiteral("CENTER"), 6, QStringLiteral("abc:d")},
        {QStringLiteral("あいう"), QStringLiteral("LEFT"), 4, QStringLiteral("あい")},
        {QStringLiteral("あいう"), QStringLiteral("LEFT"), 3, QStringLiteral("あい")},
        {QStringLiteral("12"), QStringLiteral("RIGHT"), 5, QStringLiteral("   12")},
        // A surrogate pair is one character: never cut in half.
        {QStringLiteral("a𠮷b"), QStringLiteral("LEFT"), 2, QStringLiteral("a𠮷")},
        {QStringLiteral("𠮷野家"), QStringLiteral("RIGHT"), 5, QStringLiteral("𠮷野家")},
        {QStringLiteral("ｱｲｳ"), QStringLiteral("LEFT"), 2, QStringLiteral("ｱｲ")},
    };
    for (const Case& c : cases) {
        const QStringList b = body([&](TQuendrix& q) {
            q.NText(0, 0, c.text, QStringLiteral("F"), 9, QString(), QStringLiteral("黒"), QStringLiteral("OFF"), c.align, c.len);
        });
        ASSERT_EQ(b.size(), 1);
        // Field 3 is the text, after the command, x and y. Splitting works because a semicolon in
        // the text was replaced when it was written.
        EXPECT_EQ(b[0].split(u';').value(3), c.expected) << c.text.toStdString() << " " << c.len;
    }
}

TEST_F(WriterTest, MultiRowWriters)
{
    TQuendrix* tool = nullptr;
    const QStringList b = body([&](TQuendrix& q) {
        tool = &q;
        // Rows are cut after 4 characters, giving "abcd" and "ef" joined by TAB in one command.
        // Two rows at pitch 40 start one pitch higher, 500 - 40 = 460, and are written as LEFT
        // although "right" was asked for.
        q.MText(100, 500, 4, 5, 40, QStringLiteral("abcdef"), QStringLiteral("F"), 9, QString(), QStringLiteral("黒"),
                QStringLiteral("OFF"), QStringLiteral("right"));
        EXPECT_EQ(q.LineCount(), 2);
        // Here the length counts characters, not columns: two wide characters, 4 columns, fit a
        // row of 2.
        q.MText(100, 500, 2, 5, 40, QStringLiteral("𠮷𠮷𠮷"), QStringLiteral("F"), 9, QString(), QStringLiteral("黒"),
                QStringLiteral("OFF"), QStringLiteral("LEFT"));
        // Text that fits one row keeps its y of 500 and the alignment asked for.
        q.MText(100, 500, 4, 5, -40, QStringLiteral("ab"), QStringLiteral("F"), 9, QString(), QStringLiteral("黒"),
                QStringLiteral("OFF"), QStringLiteral("right"));
        EXPECT_EQ(q.LineCount(), 1);
        // LineCount tells about the latest call, LineMaxCount keeps the highest so far, here the 2
        // rows of the earlier texts.
        EXPECT_EQ(q.LineMaxCount(), 2);
        // The last argument is the index of the last row to write, each row as a command of its
        // own: 0 writes "aa", 1 writes "aa" and "bb". A negative value writes the whole memo as
        // one command with TABs between the rows.
        q.SetMemo(QStringLiteral("M"), QStringLiteral("aa\nbb\ncc"), 0, 0);
        q.SetMemo(QStringLiteral("M"), QStringLiteral("aa\nbb\ncc"), 0, 1);
        q.SetMemo(QStringLiteral("M"), QStringLiteral("aa\nbb\ncc"), 0, -1);
        // Unlike MText, this cuts by display columns: 4 columns hold two kana, so four kana make
        // two rows.
        q.SetMText(QStringLiteral("N"), QStringLiteral("あいうえ"), 4, 3, 0);
        // Empty text still writes its command, with a single blank as the value; the date 0 below
        // is handled the same way.
        q.SetMText(QStringLiteral("N"), QString(), 4, 3, 0);
        q.SetDete(QStringLiteral("D"), 0, QStringLiteral("yyyy/mm/dd"));
        q.SetDete(QStringLiteral("D"), platform::TDateTime::encodeDate(2026, 12, 12).value(), QStringLiteral("yyyy/mm/dd"));
        // The formatted number is padded in front to 12 columns: "1,234,568" has 9, so three
        // blanks come first.
        q.SetReal(QStringLiteral("R"), 1234567.5, QStringLiteral("#,##0"), 12);
        q.SetText(QStringLiteral("T"), QStringLiteral("x;y"), 12, QStringLiteral("B"));
    });
    const QStringList expected = {
        QStringLiteral("TEXT;100;460;abcd\tef;F;9;;黒;1;LEFT;0;0;"),
        QStringLiteral("TEXT;100;460;𠮷𠮷\t𠮷;F;9;;黒;1;LEFT;0;0;"),
        QStringLiteral("TEXT;100;500;ab;F;9;;黒;1;RIGHT;0;0;"),
        QStringLiteral("@;M;aa;0;;0;"),
        QStringLiteral("@;M;aa;0;;0;"),
        QStringLiteral("@;M;bb;0;;0;"),
        QStringLiteral("@;M;aa\tbb\tcc;0;;0;"),
        QStringLiteral("@;N;あい\tうえ;0;;0;"),
        QStringLiteral("@;N; ;0;;0;"),
        QStringLiteral("@;D; ;0;;0;"),
        QStringLiteral("@;D;2026/12/12;0;;0;"),
        QStringLiteral("@;R;   1,234,568;0;;0;"),
        QStringLiteral("@;T;x:y;12;B;0;"),
    };
    EXPECT_EQ(b, expected);
}

TEST_F(WriterTest, PropertyRules)
{
    TQuendrix q;
    // A value out of range is not clamped: after 0 and then 100 the count is 1, not 99.
    q.SetCopie(0);
    q.SetCopie(100);
    EXPECT_EQ(q.Copie(), 1);
    q.SetCopie(99);
    EXPECT_EQ(q.Copie(), 99);
    q.SetZoom(4);
    q.SetZoom(21);
    EXPECT_EQ(q.Zoom(), 10);
    q.SetScale(151);
    EXPECT_EQ(q.Scale(), 100);
    q.SetColorMode(3);
    EXPECT_EQ(q.ColorMode(), 0);
    // Values from -50 to 50 are offsets from 1000, so 30 gives 1030 and -50 gives 950. A larger
    // value such as 1040 is the ratio itself, and one out of range gives 1000. As one object runs
    // through the list, 2000 following 1040 shows a reset to 1000, not the earlier ratio being
    // kept.
    const std::pair<int, int> ratios[] = {{30, 1030}, {-50, 950}, {1040, 1040}, {2000, 1000}, {51, 1000}};
    for (auto [in, out] : ratios) {
        q.SetVRATIO(in);
        EXPECT_EQ(q.VRATIO(), out) << in;
    }
    // The number is how many values the pattern takes; a capital D counts as a conversion too.
    const std::pair<QString, int> formats[] = {
        {QStringLiteral("(%d/%d)"), 2}, {QStringLiteral("- %d -"), 1}, {QStringLiteral("P.%D"), 1},
    };
    for (const auto& [f, n] : formats) {
        q.SetPageBango(10, 10, f, QStringLiteral("F"), 9, taCenter);
        EXPECT_TRUE(q.PageBango()) << f.toStdString();
        EXPECT_EQ(q.PageBangoFormat(), f);
        EXPECT_EQ(q.PageBangoParamCount(), n);
    }
    // Patterns the page-number overlay cannot format switch it off.
    for (const QString& bad : {QStringLiteral("page"), QStringLiteral("%d %s"), QStringLiteral("%d/%d/%d"),
                               QStringLiteral("%n%d")}) {
        q.SetPageBango(10, 10, bad, QStringLiteral("F"), 9, taCenter);
        EXPECT_FALSE(q.PageBango()) << bad.toStdString();
        EXPECT_EQ(q.PageBangoFormat(), QStringLiteral("(%d/%d)"));
    }
}

TEST_F(WriterTest, MonoStyleAndHex)
{
    TQuendrix q;
    q.NetColor1 = QdrRGB(255, 0, 0);
    q.UserColor1 = QdrRGB(0, 0, 255);
    // Style 1 leaves the colours alone, style 0 converts them.
    SetPrintStyleMono(1, q);
    EXPECT_EQ(q.NetColor1, QdrRGB(255, 0, 0));
    SetPrintStyleMono(0, q);
    // The mean of the three channels, (255 + 0 + 0) / 3 = 85. The user colour and the OCR colour
    // become plain black instead of grey.
    EXPECT_EQ(q.NetColor1, QdrRGB(85, 85, 85));
    EXPECT_EQ(q.UserColor1, 0);
    EXPECT_EQ(q.OcrOrange, 0);
    EXPECT_EQ(TQuendrix::Int2Hex(255), QStringLiteral("$0000FF"));
    EXPECT_EQ(TQuendrix::Int2Hex(12632256), QStringLiteral("$C0C0C0"));
}

TEST_F(WriterTest, RenamedDocumentsGetUniqueTemporaryNames)
{
    QStringList names;
    for (int i = 0; i < 2; ++i) {
        TQuendrix q;
        q.DataFile = path(QStringLiteral("データリスト.TMP"));
        // With true, BeginDoc writes under a new name in the same folder and puts it into
        // DataFile; the base name given before, without its extension, lives on as DocTitle.
        q.BeginDoc(true);
        EXPECT_EQ(q.DocTitle, QStringLiteral("データリスト"));
        EXPECT_TRUE(QFileInfo(q.DataFile).fileName().startsWith(QStringLiteral("~QD")));
        EXPECT_EQ(QFileInfo(q.DataFile).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
        q.EndDoc();
        names << q.DataFile;
    }
    EXPECT_NE(names[0], names[1]);
}

// The print data and the error list name the taxpayer's figures: under the
// usual umask 022, without the program's own narrowing at its start (a host
// program may start the library with its own), each is nobody else's when
// made; an error list kept open to others before stays so.
TEST_F(WriterTest, TheDataFileAndTheErrorListAreNobodyElsesWhateverTheUmask)
{
    // The umask belongs to the whole process, so the guard puts it back even when an ASSERT leaves
    // the test early.
    const mode_t saved = ::umask(022);
    const auto restore = qScopeGuard([&] { ::umask(saved); });
    auto modeOf = [](const QString& p) {
        struct stat st {};
        // A failed stat counts as all bits set, so a missing file cannot pass the checks below.
        return ::stat(QFile::encodeName(p).constData(), &st) == 0 ? st.st_mode & 07777 : 07777;
    };
    for (const bool renamed : {false, true}) {
        TQuendrix q;
        q.DataFile = path(QStringLiteral("決算書.tmp"));
        q.BeginDoc(renamed);
        q.Ejectpage();
        q.EndDoc();
        ASSERT_TRUE(QFileInfo::exists(q.DataFile));
        // Only the bits for others are tested here; the group's are left open.
        EXPECT_EQ(modeOf(q.DataFile) & 0007, 0u) << renamed << std::oct << ' ' << modeOf(q.DataFile);
    }
    const QString log = PrintErrorLogPath();
    // The mode is decided when the file is made, so an older log has to go first.
    QFile::remove(log);
    WritePrintErrorLog(QStringLiteral("印刷できません"));
    // Under umask 022 a plain 0666 creation would end as 0644, so the missing read bit for others
    // must come from the library itself.
    EXPECT_EQ(modeOf(log), 0640u) << std::oct << modeOf(log);
    // Opened to others by hand, the existing log has to keep that mode when the next line is
    // appended.
    ASSERT_EQ(::chmod(QFile::encodeName(log).constData(), 0644), 0);
    WritePrintErrorLog(QStringLiteral("印刷できません"));
    EXPECT_EQ(modeOf(log), 0644u) << std::oct << modeOf(log);
    QFile::remove(log);
}

TEST_F(WriterTest, UnwritableFileRaises)
{
    TQuendrix q;
    q.DataFile = path(QStringLiteral("missing/folder/x.tmp"));
    // BeginDoc does not create missing folders. After it has failed there is no open file, so
    // Ejectpage raises the same error instead of losing the page silently.
    EXPECT_THROW(q.BeginDoc(false), EQuendrixIOError);
    EXPECT_THROW(q.Ejectpage(), EQuendrixIOError);
}

TEST_F(WriterTest, PreviewAndPrintHandOverTheSettingsAndDeleteTheFile)
{
    const QString f = path(QStringLiteral("p.tmp"));
    TPQdrDEF seen;
    // The entries stand in for the real preview and print and copy the settings they receive. Each
    // setter returns the entry that was there before.
    auto prevP = TQuendrix::SetPreviewEntry([&](TPQdrDEF& d) { seen = d; return 0; });
    auto prevR = TQuendrix::SetPrintEntry([&](TPQdrDEF& d) { seen = d; return -1; });
    {
        TQuendrix q;
        q.DataFile = f;
        q.Title = QStringLiteral("一覧");
        q.EvenLeftMargin = 150;
        q.LeftMargin = 100;
        q.BeginDoc();
        q.Ejectpage();
        // Called without EndDoc. The entry's 0 makes Preview false, while the -1 from the print
        // entry below makes PrintOut true with a close number of 1.
        EXPECT_FALSE(q.Preview());   // close value 0
        EXPECT_EQ(q.PreviewCloseNum(), 0);
        // The data file is gone once Preview returns, so a new BeginDoc is needed before PrintOut.
        EXPECT_FALSE(QFileInfo::exists(f));
        EXPECT_EQ(seen.DataFile, f);
        EXPECT_EQ(seen.Title, QStringLiteral("一覧"));
        // The even-page margin is handed over as a difference from the normal one: 150 - 100 = 50.
        EXPECT_EQ(seen.ELMARGIN, 50);
        EXPECT_EQ(seen.DocTitlet, QStringLiteral("p"));
        q.BeginDoc();
        q.EndDoc();
        q.PdfFileName = path(QStringLiteral("out.pdf"));
        EXPECT_TRUE(q.PrintOut());
        EXPECT_EQ(q.PreviewCloseNum(), 1);
        EXPECT_EQ(seen.PdfFileName, path(QStringLiteral("out.pdf")));
        // The PDF name serves one print only and has to be set again for the next.
        EXPECT_TRUE(q.PdfFileName.isEmpty());
    }
    // The lambdas refer to the local variable seen, so they must not stay installed after this
    // test.
    TQuendrix::SetPreviewEntry(prevP);
    TQuendrix::SetPrintEntry(prevR);
}

// OCR digits are set from the right: the first PRE places stay empty, places
// beyond CMAX go at half pitch; entry boxes get a separator after every third
// from the right; a structured print writes one call per item it prints.
TEST_F(WriterTest, OcrDigitsBoxesAndStructuredItems)
{
    const QStringList digits = body([](TQuendrix& q) {
        // The rightmost place is at x 1000 with a pitch of 40. "5" would stand there but is left
        // out, 4, 3 and 2 go to 960, 920 and 880, and "1" follows half a pitch further at 860.
        q.OCRTEXT(1000, 500, 40, 3, 1, QStringLiteral("12345"), QString(), 12);
    });
    // One box 60 wide comes first, then seven boxes 30 wide at pitch 40, starting at 170. The
    // separators fill the 10 between two boxes and start 20 below the top, at y 220.
    const QStringList boxes = body([](TQuendrix& q) { q.OCRBOX(100, 200, 7, 1, 50, 30, 40, 60, 20); });
    // Six items leave three lines: the one without text, the one with PRNOFF 1 and the one of
    // unknown KIND write nothing.
    std::vector<TPDATA> items(6);
    items[0].KIND = QStringLiteral("NTXT"), items[0].X1 = 100, items[0].Y1 = 100, items[0].TEXT = QStringLiteral("氏名");
    items[1].KIND = QStringLiteral("NTXT"), items[1].X1 = 100, items[1].Y1 = 150;   // no text: skipped
    items[2].KIND = QStringLiteral("KIN"), items[2].X1 = 900, items[2].Y1 = 200, items[2].TEXT = QStringLiteral("1234567"), items[2].PRNOFF = 2;
    items[3].KIND = QStringLiteral("LINE"), items[3].X1 = 100, items[3].Y1 = 300, items[3].X2 = 900, items[3].Y2 = 300, items[3].UW = 3;
    items[4].KIND = QStringLiteral("NTXT"), items[4].X1 = 100, items[4].Y1 = 400, items[4].TEXT = QStringLiteral("印刷しない"), items[4].PRNOFF = 1;
    items[5].KIND = QStringLiteral("UNKNOWN"), items[5].X1 = 100, items[5].Y1 = 500, items[5].TEXT = QStringLiteral("x");
    const QStringList structured = body([&](TQuendrix& q) { q.STRUCTOUT(items, true, 40, 10, 0, false); });
    auto at = [](const QStringList& lines) {
        QStringList r;
        for (const QString& l : lines) {
            const QStringList f = l.split(u';');
            // Keeps what the checks below compare: command, x, y and text for TEXT, the four
            // coordinates for other commands.
            r << f.mid(0, f[0] == u"TEXT" ? 4 : 5).join(u';');
        }
        return r;
    };
    // "5" keeps its place empty (PRE 1); "1" is beyond CMAX 3 and follows at half pitch.
    EXPECT_EQ(at(digits), (QStringList{"TEXT;960;500;4", "TEXT;920;500;3", "TEXT;880;500;2", "TEXT;860;500;1"}));
    EXPECT_EQ(at(boxes), (QStringList{"BOX;100;200;160;250", "BOX;170;200;200;250", "FRECT;200;220;210;250",
                                      "BOX;210;200;240;250", "BOX;250;200;280;250", "BOX;290;200;320;250",
                                      "FRECT;320;220;330;250", "BOX;330;200;360;250", "BOX;370;200;400;250",
                                      "BOX;410;200;440;250"}));
    EXPECT_TRUE(boxes[0].endsWith(QStringLiteral(";1;0;OCRORANGE;白;1;")));
    EXPECT_TRUE(boxes[2].endsWith(QStringLiteral(";OCRORANGE;0;")));
    ASSERT_EQ(structured.size(), 3);
    // The item sets only place and text, so font, size and colour are defaults. Its y of 100 is
    // moved by the 10 passed to STRUCTOUT, as are the other two items' y values.
    EXPECT_TRUE(structured[0].startsWith(QStringLiteral("TEXT;100;110;氏名;ＭＳ 明朝;10;;黒;")));
    EXPECT_TRUE(structured[1].startsWith(QStringLiteral("TEXT;900;210;0;ＭＳ 明朝;10;;黒;1;RIGHT;")));   // an amount printed as zero
    EXPECT_EQ(structured[2], QStringLiteral("LINE;100;310;900;310;3;0;黒;"));
}

} // namespace
