// The printer settings wrapper: paper codes and sizes, paper matching on a
// printer's list, and the settings on the reference device used when no printer
// is installed (as on a build machine).

#include "PrintTestUtil.h"

#include "MessageRecorder.h"
#include "print/Quendrix_PrintIng.h"
#include "print/Quendrix_Vdb.h"

#include <QDir>
#include <QPageLayout>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(PrinterSettings, PaperCodesGiveTheirSizes)
{
    struct Case {
        int code, length, width;   // 0.1 mm
        QSizeF mm;
    };
    for (const Case& c : {Case{9, 0, 0, {210, 297}}, Case{8, 0, 0, {297, 420}}, Case{11, 0, 0, {148, 210}},
                          Case{12, 0, 0, {257, 364}},   // B4 and B5 are the Japanese (JIS) sizes
                          Case{13, 0, 0, {182, 257}}, Case{256, 2000, 1000, {100, 200}},
                          Case{256, 0, 0, {210, 297}},  // a user size without its size: A4
                          Case{9999, 0, 0, {210, 297}}}) {
        const QSizeF got = TVDBPrint::PageSizeOfCode(c.code, c.length, c.width).size(QPageSize::Millimeter);
        EXPECT_NEAR(got.width(), c.mm.width(), 0.6) << c.code;
        EXPECT_NEAR(got.height(), c.mm.height(), 0.6) << c.code;
    }
}

TEST(PrinterSettings, PaperNumberByExactNameElseBySizeWithinOneMillimetre)
{
    TVDBPrint& vdb = TVDBPrint::Instance();
    vdb.SetPaperListForTest([] {
        return std::vector<TQdrPaperInfo>{{8, QStringLiteral("A3"), 2970, 4200},
                                          {9, QStringLiteral("A4"), 2100, 2970},
                                          {12, QStringLiteral("B4 (JIS)"), 2570, 3640},
                                          {42, QStringLiteral("B4 (ISO)"), 2500, 3530},
                                          {256, QStringLiteral("A4"), 2100, 2970}};
    });
    struct Case {
        const char* name;
        int length, width, expected;
    };
    for (const Case& c : {Case{"B4 (ISO)", 0, 0, 42}, Case{"A4", 0, 0, 9},   // the first of equal names
                          Case{"a4", 0, 0, -1},                              // names compare exactly
                          Case{"Letter", 2970, 2100, -1},                    // a name is never matched by size
                          Case{"", 2970, 2100, 9}, Case{"", 2979, 2109, 9}, Case{"", 2961, 2091, 9},
                          Case{"", 2980, 2100, -1}, Case{"", 2970, 2090, -1}, Case{"", 3640, 2570, 12},
                          Case{"", 3530, 2500, 42}, Case{"", 0, 2100, -1}, Case{"", 2970, 0, -1}})
        EXPECT_EQ(vdb.GetPaperNumber(QString::fromLatin1(c.name), c.length, c.width, -1), c.expected)
            << c.name << " " << c.length << "x" << c.width;
    vdb.SetPaperListForTest([] { return std::vector<TQdrPaperInfo>{}; });
    EXPECT_EQ(vdb.GetPaperNumber(QString(), 2970, 2100, 13), 13);   // a driver without papers
    vdb.SetPaperListForTest({});
}

// With no printer installed the wrapper's own paper list is what a print
// definition's paper name or size is matched against: B4 and B5 are the JIS
// sizes under their codes, by name and by size, and a document asking for
// them prints on them; the ISO sizes are not on the list.
TEST(PrinterSettings, WithoutPrintersTheOwnPaperListHoldsTheJisBSizes)
{
    qputenv("CUPS_SERVER", QDir::temp().filePath(QStringLiteral("no-such-cups.sock")).toUtf8());
    TVDBPrint& vdb = TVDBPrint::Instance();
    ASSERT_TRUE(vdb.DefPrintErr());
    vdb.SetPaperListForTest({});
    const std::vector<TQdrPaperInfo> papers = vdb.Papers();
    ASSERT_FALSE(papers.empty());
    for (const TQdrPaperInfo& p : papers) {
        // Every entry's size is the size its code prints on.
        const QSizeF mm = TVDBPrint::PageSizeOfCode(p.Code).size(QPageSize::Millimeter);
        EXPECT_NEAR(p.Width, mm.width() * 10, 1) << p.Name.toStdString();
        EXPECT_NEAR(p.Length, mm.height() * 10, 1) << p.Name.toStdString();
    }
    struct Case {
        const char* name;
        int length, width, expected;
    };
    for (const Case& c : {Case{"B4", 0, 0, 12}, Case{"B5", 0, 0, 13}, Case{"A3", 0, 0, 8}, Case{"A4", 0, 0, 9},
                          Case{"A5", 0, 0, 11}, Case{"", 3640, 2570, 12}, Case{"", 2570, 1820, 13},
                          Case{"", 3530, 2500, -1}, Case{"", 2500, 1760, -1}})   // ISO B4, B5
        EXPECT_EQ(vdb.GetPaperNumber(QString::fromLatin1(c.name), c.length, c.width, -1), c.expected)
            << c.name << " " << c.length << "x" << c.width;

    // Printed: the paper of a definition with no code, by name or by size (points).
    QTemporaryDir dir;
    MessageRecorder messages;
    const QString data = printtest::writeDoc(dir.filePath(QStringLiteral("b.tmp")), [](TQuendrix& q) {
        q.Line(100, 100, 1000, 100, 3, 0, QStringLiteral("黒"));
        q.Ejectpage();
    });
    const struct {
        const char* name;
        int length, width;
        const char* points;
    } prints[] = {{"B5", 0, 0, "516x729"}, {"B4", 0, 0, "729x1032"}, {"", 2570, 1820, "516x729"},
                  {"", 3640, 2570, "729x1032"}, {"", 2970, 2100, "595x842"}};
    for (const auto& t : prints) {
        TPQdrDEF s = PrintDefDefaults();
        s.DataFile = data;
        s.PdfFileName = dir.filePath(QStringLiteral("b.pdf"));
        QFile::remove(s.PdfFileName);
        s.ShowDLG = false;
        s.PaperSize = 0;
        s.PaperName = QString::fromLatin1(t.name);
        s.PaperLength = t.length;
        s.PaperWidth = t.width;
        ASSERT_EQ(RunPrint(s), -1);
        EXPECT_EQ(printtest::pdfPageSizes(s.PdfFileName, 1), QStringList{QString::fromLatin1(t.points)})
            << t.name << " " << t.length << "x" << t.width;
    }
    EXPECT_EQ(messages.count(), 0);

    // The paper source comes back with the other settings: automatic, or the one set.
    TPQdrDEF back;
    vdb.GetDevMode(back);
    EXPECT_EQ(back.BINNUM, 7);
    vdb.Printer().setPaperSource(QPrinter::Manual);
    vdb.GetDevMode(back);
    EXPECT_EQ(back.BINNUM, 4);
    vdb.Printer().setPaperSource(QPrinter::Auto);
    vdb.SetPaperSize(9);
    vdb.SetPdfName(QString());
}

TEST(PrinterSettings, WithoutPrintersTheReferenceDeviceTakesTheSettings)
{
    // No scheduler answers here, so no printer is listed.
    qputenv("CUPS_SERVER", QDir::temp().filePath(QStringLiteral("no-such-cups.sock")).toUtf8());
    TVDBPrint& vdb = TVDBPrint::Instance();
    ASSERT_TRUE(vdb.DefPrintErr());
    EXPECT_TRUE(vdb.PrinterNames().isEmpty());
    EXPECT_EQ(vdb.CurrentPrinterIndex(), -1);
    EXPECT_EQ(vdb.PaperSize(), 9);
    EXPECT_EQ(vdb.GetDuplex(), 1);
    QPrinter& p = vdb.Printer();
    EXPECT_EQ(p.outputFormat(), QPrinter::PdfFormat);

    // Colour, duplex and quality 0 leave the device as it was; copies and
    // collation are always written; copies stay within what a device takes.
    p.setColorMode(QPrinter::Color);
    TPQdrDEF rec;
    rec.Copies = 3;
    rec.Collate = 1;
    vdb.SetDevMode(rec);
    EXPECT_EQ(p.colorMode(), QPrinter::Color);
    EXPECT_EQ(p.duplex(), QPrinter::DuplexNone);
    EXPECT_EQ(p.copyCount(), 3);
    EXPECT_TRUE(p.collateCopies());
    EXPECT_EQ(vdb.FieldsMask() & 0x8000u, 0x8000u);
    struct Case {
        int color, duplex, copies;
        QPrinter::ColorMode mode;
        int expectedCopies;
    };
    for (const Case& c : {Case{1, 2, 0, QPrinter::GrayScale, 1}, Case{2, 3, 100, QPrinter::Color, 99},
                          Case{1, 1, 1, QPrinter::GrayScale, 1}}) {
        rec.Color = c.color;
        rec.Duplex = c.duplex;
        rec.Copies = c.copies;
        rec.Collate = 0;
        vdb.SetDevMode(rec);
        EXPECT_EQ(p.colorMode(), c.mode) << c.color;
        EXPECT_EQ(p.copyCount(), c.expectedCopies) << c.copies;
        EXPECT_FALSE(p.collateCopies());
        EXPECT_EQ(vdb.GetDuplex(), 1);   // a PDF file has no sides to print on
    }

    // A user paper size, read back; resetting it clears its length and width bits.
    vdb.SetUserPaperSize(2000, 1000);
    vdb.SetPaperSize(256);
    p.setPageOrientation(QPageLayout::Landscape);
    TPQdrDEF back;
    vdb.GetDevMode(back);
    EXPECT_EQ(back.PaperLength, 2000);
    EXPECT_EQ(back.PaperWidth, 1000);
    EXPECT_EQ(back.Orientation, 1);
    EXPECT_EQ(back.PRINTERNUM, -1);
    EXPECT_EQ(back.YResolution, p.resolution());
    EXPECT_EQ(back.Fields & 0xEu, 0xEu);
    EXPECT_EQ(vdb.PaperSize(), 256);
    vdb.ResetUserPaperSize();
    EXPECT_EQ(vdb.FieldsMask() & 0xCu, 0u);
    vdb.SetPaperSize(13);
    EXPECT_EQ(vdb.PaperSize(), 13);

    // PDF output goes to the file named.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    vdb.SetPdfName(pdf);
    EXPECT_EQ(p.outputFileName(), pdf);
    EXPECT_EQ(p.outputFormat(), QPrinter::PdfFormat);

    p.setPageOrientation(QPageLayout::Portrait);
    vdb.SetPaperSize(9);
    vdb.SetPdfName(QString());
    vdb.SetDevMode(TPQdrDEF{});
}

} // namespace
