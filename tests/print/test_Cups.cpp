// Printing to a real printer: the document of every command goes through
// QPrinter to the test's own CUPS queue, and the PDF that arrives is read back.

#include "CupsServer.h"
#include "PrintTestUtil.h"

#include "MessageRecorder.h"
#include "print/Quendrix_PrintIng.h"
#include "print/Quendrix_Vdb.h"

#include <QFile>
#include <QPageLayout>
#include <QPrinterInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

using namespace printtest;

namespace {

TEST(CupsPrinting, EveryCommandArrivesAtTheQueueWithItsTextAndPositions)
{
    CupsServer cups;
    ASSERT_TRUE(cups.start()) << cups.error.toStdString();
    MessageRecorder messages;
    QTemporaryDir dir;
    const QString data = writeEveryCommandDoc(dir.path());

    TVDBPrint& vdb = TVDBPrint::Instance();
    ASSERT_FALSE(vdb.DefPrintErr());
    const int index = int(vdb.PrinterNames().indexOf(cups.queue));
    ASSERT_GE(index, 0) << vdb.PrinterNames().join(u',').toStdString();

    TPQdrDEF s = PrintDefDefaults();
    s.DataFile = data;
    s.PRINTERNUM = index;
    s.ShowDLG = false;
    s.DocTitlet = QStringLiteral("every");
    ASSERT_EQ(RunPrint(s), -1);
    EXPECT_EQ(vdb.Printer().printerName(), cups.queue);
    // The message on page 2 is a pause between two jobs of the printer.
    ASSERT_EQ(messages.count(), 1);
    const QString second = cups.waitForOutput(2);
    ASSERT_FALSE(second.isEmpty()) << cups.log().toStdString();
    QStringList files = cups.outputs();
    if (qEnvironmentVariableIsSet("NV_PRINT_KEEP"))
        for (const QString& f : files)
            QFile::copy(f, qEnvironmentVariable("NV_PRINT_KEEP") + u'/' + QFileInfo(f).fileName());
    ASSERT_EQ(files.size(), 2);
    // The PDF cups-pdf writes comes through PostScript and Ghostscript, which leave no
    // readable text behind; the pages are compared with the same document printed
    // straight to a PDF file instead, region by region.
    TPQdrDEF direct = s;
    direct.PRINTERNUM = -1;
    direct.PdfFileName = dir.filePath(QStringLiteral("direct.pdf"));
    ASSERT_EQ(RunPrint(direct), -1);
    ASSERT_EQ(pdfPages(direct.PdfFileName), 3);
    std::vector<QImage> printed;
    for (const QString& f : files)
        for (int p = 1; p <= pdfPages(f); ++p)
            printed.push_back(pdfPageImage(f, p, 100, dir.path()));
    ASSERT_EQ(printed.size(), 3u);
    const QString directText = pdfText(direct.PdfFileName);
    for (const char* expected : {"ALPHA請求書", "PAGEONE", "BETA横向き", "GAMMA明細", "Consulting", "8,250"})
        EXPECT_TRUE(directText.contains(QString::fromUtf8(expected))) << expected;
    for (int p = 0; p < 3; ++p) {
        const QImage want = pdfPageImage(direct.PdfFileName, p + 1, 100, dir.path());
        QImage got = printed[size_t(p)];
        if (got.size() == want.size().transposed()) {
            // A landscape page comes out on portrait paper turned a quarter: turn it back,
            // whichever way brings it onto the expected page.
            const QImage a = got.transformed(QTransform().rotate(90)), b = got.transformed(QTransform().rotate(270));
            auto misses = [&](const QImage& img) {
                int n = 0;
                for (int y = 0; y < want.height(); y += 3)
                    for (int x = 0; x < want.width(); x += 3)
                        n += (qGray(want.pixel(x, y)) < 128) != (qGray(img.pixel(x, y)) < 128);
                return n;
            };
            got = misses(a) <= misses(b) ? a : b;
        }
        ASSERT_EQ(got.size(), want.size()) << "page " << p + 1;
        if (qEnvironmentVariableIsSet("NV_PRINT_KEEP")) {
            got.save(qEnvironmentVariable("NV_PRINT_KEEP") + QStringLiteral("/cups-%1.png").arg(p + 1));
            want.save(qEnvironmentVariable("NV_PRINT_KEEP") + QStringLiteral("/direct-%1.png").arg(p + 1));
        }
        // Runs of rows with marks, separated by blank rows: each run starts and ends at the
        // same places in both renderings (a few pixels of rounding allowed).
        int inkWant = 0, differ = 0;
        auto rowHasInk = [&](int y) { return !inkBox(want, QRect(0, y, want.width(), 1)).isNull(); };
        for (int y = 0; y < want.height();) {
            if (!rowHasInk(y)) {
                ++y;
                continue;
            }
            int y1 = y;
            while (y1 + 1 < want.height() && rowHasInk(y1 + 1))
                ++y1;
            const QRect a = inkBox(want, QRect(0, y, want.width(), y1 - y + 1));
            const QRect b = inkBox(got, QRect(0, y - 2, want.width(), y1 - y + 5));
            ASSERT_FALSE(b.isNull()) << "page " << p + 1 << " rows " << y;
            EXPECT_NEAR(a.left(), b.left(), 3) << "page " << p + 1 << " rows " << y;
            EXPECT_NEAR(a.right(), b.right(), 3) << "page " << p + 1 << " rows " << y;
            y = y1 + 1;
        }
        // Every dark pixel has a dark neighbour in the other rendering.
        auto darkNear = [](const QImage& img, int x, int y) {
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    const int xx = x + dx, yy = y + dy;
                    if (img.rect().contains(xx, yy) && qGray(img.pixel(xx, yy)) < 160)
                        return true;
                }
            return false;
        };
        for (int y = 0; y < want.height(); ++y)
            for (int x = 0; x < want.width(); ++x) {
                const bool a = qGray(want.pixel(x, y)) < 100, b = qGray(got.pixel(x, y)) < 100;
                inkWant += a;
                differ += (a && !darkNear(got, x, y)) || (b && !darkNear(want, x, y));
            }
        EXPECT_GT(inkWant, 500) << "page " << p + 1;
        EXPECT_LT(differ, inkWant / 50) << "page " << p + 1;
    }
}

} // namespace

namespace {

// A queue that refuses jobs: the print is not reported as printed, and the
// user is told; accepting again, it prints.
TEST(CupsPrinting, AQueueThatRefusesJobsIsToldAndNotReportedAsPrinted)
{
    CupsServer cups;
    ASSERT_TRUE(cups.start()) << cups.error.toStdString();
    MessageRecorder messages;
    QTemporaryDir dir;
    const QString data = writeDoc(dir.filePath(QStringLiteral("one.tmp")), [](TQuendrix& q) {
        q.NText(150, 150, QStringLiteral("REFUSED"), QStringLiteral("ＭＳ ゴシック"), 12, QString(), QStringLiteral("黒"),
                QStringLiteral("OFF"), QStringLiteral("LEFT"), 0);
        q.Ejectpage();
    });
    ASSERT_EQ(QProcess::execute(QStringLiteral("/usr/sbin/cupsreject"), {cups.queue}), 0);
    TVDBPrint& vdb = TVDBPrint::Instance();
    const int index = int(vdb.PrinterNames().indexOf(cups.queue));
    ASSERT_GE(index, 0);
    TPQdrDEF s = PrintDefDefaults();
    s.DataFile = data;
    s.PRINTERNUM = index;
    s.ShowDLG = false;
    EXPECT_EQ(RunPrint(s), 0);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().Text, QStringLiteral("印刷を開始できませんでした。プリンタの状態を確認してください。"));
    EXPECT_TRUE(cups.outputs().isEmpty());
    // Accepting again, the same print goes through.
    ASSERT_EQ(QProcess::execute(QStringLiteral("/usr/sbin/cupsaccept"), {cups.queue}), 0);
    EXPECT_EQ(RunPrint(s), -1);
    EXPECT_FALSE(cups.waitForOutput(1).isEmpty());
}

} // namespace

namespace {

// A PPD of the test's own with the given paper sizes: {PPD keyword, text,
// width and length in points}.
QString writePpd(const QString& path, const std::vector<std::tuple<const char*, const char*, int, int>>& sizes)
{
    QString t = QStringLiteral("*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
                               "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n*PCFileName: \"NVPAPER.PPD\"\n"
                               "*Manufacturer: \"Norvan\"\n*Product: \"(Paper Test)\"\n*ModelName: \"Paper Test\"\n"
                               "*ShortNickName: \"Paper Test\"\n*NickName: \"Paper Test\"\n*PSVersion: \"(3010.000) 0\"\n"
                               "*LanguageLevel: \"3\"\n*ColorDevice: True\n*DefaultColorSpace: RGB\n*FileSystem: False\n"
                               "*Throughput: \"1\"\n*LandscapeOrientation: Plus90\n*TTRasterizer: Type42\n");
    for (const char* option : {"PageSize", "PageRegion"}) {
        t += QStringLiteral("*OpenUI *%1: PickOne\n*OrderDependency: 10 AnySetup *%1\n*Default%1: A4\n").arg(QLatin1String(option));
        for (const auto& [key, text, w, h] : sizes)
            t += QStringLiteral("*%1 %2/%3: \"<</PageSize[%4 %5]/ImagingBBox null>>setpagedevice\"\n")
                     .arg(QLatin1String(option), QLatin1String(key), QLatin1String(text))
                     .arg(w)
                     .arg(h);
        t += QStringLiteral("*CloseUI: *%1\n").arg(QLatin1String(option));
    }
    t += QStringLiteral("*DefaultImageableArea: A4\n");
    for (const auto& [key, text, w, h] : sizes)
        t += QStringLiteral("*ImageableArea %1/%2: \"0 0 %3 %4\"\n").arg(QLatin1String(key), QLatin1String(text)).arg(w).arg(h);
    t += QStringLiteral("*DefaultPaperDimension: A4\n");
    for (const auto& [key, text, w, h] : sizes)
        t += QStringLiteral("*PaperDimension %1/%2: \"%3 %4\"\n").arg(QLatin1String(key), QLatin1String(text)).arg(w).arg(h);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(t.toLatin1());
    return path;
}

} // namespace

// A definition naming B5 or B4 gets the Japanese (JIS) paper of a real
// printer, whether its driver lists the ISO sizes beside them or only the JIS
// ones, by name and by size; a paper the program has no code for (code 0) is
// never chosen.
TEST(CupsPrinting, BFourAndBFiveOfADefinitionAreTheJisPapersOfTheQueue)
{
    CupsServer cups;
    ASSERT_TRUE(cups.start()) << cups.error.toStdString();
    QTemporaryDir dir;
    // {PPD keyword, the driver's name, width and length in points}: a driver
    // that calls the ISO sizes B5 and B4, and one that lists the JIS sizes alone.
    const std::tuple<const char*, const char*, int, int> a4{"A4", "A4", 595, 842}, isoB5{"ISOB5", "B5", 499, 709},
        jisB5{"B5", "JIS B5", 516, 729}, isoB4{"ISOB4", "B4", 709, 1001}, jisB4{"B4", "JIS B4", 729, 1032};
    struct Queue {
        QString name;
        QString ppd;
    };
    const Queue queues[] = {
        {cups.queue + QStringLiteral("B"),
         writePpd(dir.filePath(QStringLiteral("both.ppd")), {a4, isoB5, jisB5, isoB4, jisB4})},
        {cups.queue + QStringLiteral("J"), writePpd(dir.filePath(QStringLiteral("jis.ppd")), {a4, jisB5, jisB4})},
    };
    TVDBPrint& vdb = TVDBPrint::Instance();
    for (const Queue& q : queues) {
        SCOPED_TRACE(q.name.toStdString());
        ASSERT_TRUE(cups.addQueue(q.name, q.ppd)) << cups.error.toStdString();
        const int index = int(vdb.PrinterNames().indexOf(q.name));
        ASSERT_GE(index, 0) << vdb.PrinterNames().join(u',').toStdString();
        vdb.SelectPrinter(index);
        ASSERT_EQ(vdb.Printer().printerName(), q.name);
        QStringList listed;
        for (const TQdrPaperInfo& p : vdb.Papers())
            listed << QStringLiteral("%1:%2 %3x%4").arg(p.Code).arg(p.Name).arg(p.Width).arg(p.Length);
        const std::string papers = listed.join(QStringLiteral(", ")).toStdString();
        struct Case {
            const char* name;
            int length, width, expected;
        };
        for (const Case& c : {Case{"B5", 0, 0, 13}, Case{"B4", 0, 0, 12}, Case{"A4", 0, 0, 9}, Case{"", 2570, 1820, 13},
                              Case{"", 3640, 2570, 12}, Case{"", 2970, 2100, 9}})
            EXPECT_EQ(vdb.GetPaperNumber(QString::fromLatin1(c.name), c.length, c.width, -1), c.expected)
                << c.name << " " << c.length << "x" << c.width << " on " << papers;
        // The ISO B5 (176 x 250 mm) has no code of the program's.
        EXPECT_NE(vdb.GetPaperNumber(QString(), 2500, 1760, -1), 0) << papers;
        // The code chosen for B5 gives the printer the JIS paper.
        vdb.SetPaperSize(vdb.GetPaperNumber(QStringLiteral("B5"), 0, 0, 9));
        const QSizeF mm = vdb.Printer().pageLayout().pageSize().size(QPageSize::Millimeter);
        EXPECT_NEAR(mm.width(), 182, 0.6) << papers;
        EXPECT_NEAR(mm.height(), 257, 0.6) << papers;
    }
    vdb.SelectPrinter(-1);
    vdb.SetPaperSize(9);
}
