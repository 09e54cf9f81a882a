// The page interpreter drawn on an image where one pixel is 0.1 mm: positions,
// text placement, fill order, pictures, page bookkeeping and damaged files.

#include "PrintTestUtil.h"

#include "print/QuendrixJpeg.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QImageReader>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace printtest;

namespace {

const QString kHeader = [] {
    QStringList h;
    h << QStringLiteral("*QUENDRIX*") + QChar(0x25A1) + QString(60, u'*');
    for (int i = 0; i < 24; ++i)
        h << QStringLiteral("*X=%1").arg(i);
    h << QString(61, u'*') + QStringLiteral("QUENDRIX*");
    return h.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}();

class InterpreterTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    TQdrInterpreter in;

    // A data file from command lines (pages separated by "E;" lines given by the caller).
    QString file(const QString& name, const QStringList& lines, bool header = true)
    {
        const QString p = dir.filePath(name);
        writeBytes(p, ((header ? kHeader : QString()) + lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
        return p;
    }
    Rendered draw(const QStringList& lines, int page = 1)
    {
        in.PageNumberList.clear();
        return renderPage(in, file(QStringLiteral("d.tmp"), lines), page);
    }
};

TEST_F(InterpreterTest, LinesAndBoxesLandOnTheirTenthsOfAMillimetre)
{
    in.LeftOffset = 50;   // the document's left margin moves everything
    const Rendered r = draw({QStringLiteral("LINE;100;200;1100;200;0;0;黒;"),
                             QStringLiteral("BOX;300;400;700;600;3;0;黒;白;1;"), QStringLiteral("E;")});
    EXPECT_FALSE(r.result);   // the page ended with "E"
    const QRect line = inkBox(r.image, QRect(0, 150, 2100, 100));
    EXPECT_NEAR(line.left(), 150, 1);
    EXPECT_NEAR(line.right(), 1150, 1);
    EXPECT_NEAR(line.top(), 200, 1);
    const QRect box = inkBox(r.image, QRect(0, 350, 2100, 400));
    EXPECT_NEAR(box.left(), 350 - 1, 2);
    EXPECT_NEAR(box.right(), 750 + 1, 2);
    EXPECT_NEAR(box.top(), 400 - 1, 2);
    EXPECT_NEAR(box.bottom(), 600 + 1, 2);
    EXPECT_EQ(darkIn(r.image, QRect(450, 450, 100, 100)), 0);   // a white brush inside
}

TEST_F(InterpreterTest, TextIsPlacedByTheTopOfItsCellAndAligned)
{
    const Rendered r = draw({
        QStringLiteral("TEXT;1000;300;ABCD;ＭＳ ゴシック;20;;黒;OFF;LEFT;0;0;"),
        QStringLiteral("TEXT;1000;700;ABCD;ＭＳ ゴシック;20;;黒;OFF;RIGHT;0;0;"),
        QStringLiteral("TEXT;1000;1100;ABCD;ＭＳ ゴシック;20;;黒;OFF;CENTER;0;0;"),
        QStringLiteral("TEXT;1000;1500;ABCD;ＭＳ ゴシック;20;;黒;OFF;LEFT;0;1;"),
    });
    EXPECT_TRUE(r.result);   // no page end: the file ended
    const int h = QdrMulDiv(20, 254, 72);   // 71 pixels of em height
    const QRect left = inkBox(r.image, QRect(0, 250, 2100, 300));
    EXPECT_NEAR(left.left(), 1000, 8);
    EXPECT_GE(left.top(), 300);             // the cell top, not the baseline, is at y
    EXPECT_LE(left.bottom(), 300 + h + 5);
    const QRect right = inkBox(r.image, QRect(0, 650, 2100, 300));
    EXPECT_NEAR(right.right(), 1000, 8);
    const QRect centre = inkBox(r.image, QRect(0, 1050, 2100, 300));
    EXPECT_NEAR((centre.left() + centre.right()) / 2.0, 1000, 8);
    // Character-position mode centres the first character on x and the cell on y.
    const QRect cp = inkBox(r.image, QRect(0, 1400, 2100, 300));
    EXPECT_NEAR(cp.top(), left.top() - 300 + 1500 - QdrRound(h * 0.5 - 0.55), 2);
    EXPECT_LT(cp.left(), 1000);
}

TEST_F(InterpreterTest, BackgroundsAndFillOrder)
{
    const Rendered r = draw({
        QStringLiteral("FRECT;0;0;2100;2000;灰;0;"),
        QStringLiteral("TEXT;100;100;ＡＢ;ＭＳ ゴシック;20;;黒;ON;LEFT;0;0;"),
        QStringLiteral("TEXT;100;400;ＡＢ;ＭＳ ゴシック;20;;黒;OFF;LEFT;0;0;"),
        QStringLiteral("TEXT;100;700;ＡＢ;ＭＳ ゴシック;20;;黒;黒;LEFT;0;0;"),
        // Black text, then an underlay rectangle later in the file: the text stays on top.
        QStringLiteral("TEXT;100;1000;ＡＢ;ＭＳ ゴシック;20;;黒;OFF;LEFT;0;0;"),
        QStringLiteral("FRECT;50;950;800;1150;黄;1;"),
        // Black text under an AND rectangle stays black; the white around it takes the colour.
        QStringLiteral("FRECT;0;2000;2100;2970;白;0;"),
        QStringLiteral("TEXT;100;2200;ＡＢ;ＭＳ ゴシック;20;;黒;OFF;LEFT;0;0;"),
        QStringLiteral("FRECT;50;2150;800;2350;黄;2;"),
    });
    auto whiteIn = [&](const QRect& rc) {
        int n = 0;
        for (int y = rc.top(); y <= rc.bottom(); ++y)
            for (int x = rc.left(); x <= rc.right(); ++x)
                n += r.image.pixel(x, y) == qRgb(255, 255, 255);
        return n;
    };
    EXPECT_GT(whiteIn(QRect(100, 100, 140, 70)), 500);   // "ON": a white cell
    EXPECT_EQ(whiteIn(QRect(100, 400, 140, 70)), 0);     // "OFF": transparent
    EXPECT_EQ(whiteIn(QRect(100, 700, 140, 70)), 0);     // black background counts as none
    // The grey of the page never reaches the underlay, which was drawn before everything.
    EXPECT_EQ(r.image.pixel(60, 960), qRgb(128, 128, 128));
    auto blackIn = [&](const QRect& rc) {
        int n = 0;
        for (int y = rc.top(); y <= rc.bottom(); ++y)
            for (int x = rc.left(); x <= rc.right(); ++x)
                n += qGray(r.image.pixel(x, y)) < 40;
        return n;
    };
    EXPECT_GT(blackIn(QRect(100, 1000, 160, 80)), 200);
    EXPECT_GT(blackIn(QRect(100, 2200, 160, 80)), 200);
    EXPECT_EQ(r.image.pixel(700, 2300), qRgb(255, 255, 0));
}

TEST_F(InterpreterTest, PagesAreCountedWhetherOrNotTheLastPageIsEnded)
{
    const QString writerShape = file(QStringLiteral("a.tmp"), {QStringLiteral("TEXT;1;1;a;F;9;;黒;1;LEFT;0;0;"),
                                                               QStringLiteral("E;"), QStringLiteral("TEXT;1;1;b;F;9;;黒;1;LEFT;0;0;"),
                                                               QStringLiteral("E;")});
    const QString callerShape = file(QStringLiteral("b.tmp"), {QStringLiteral("TEXT;1;1;a;F;9;;黒;1;LEFT;0;0;"),
                                                               QStringLiteral("E;"), QStringLiteral("TEXT;1;1;b;F;9;;黒;1;LEFT;0;0;")});
    const QString empty = file(QStringLiteral("c.tmp"), {}, true);
    EXPECT_EQ(in.CountPages(writerShape, false), 2);
    EXPECT_EQ(in.CountPages(callerShape, false), 2);
    EXPECT_EQ(in.CountPages(empty, false), 1);
    // A last page without "E" is still drawn, and the drawing reports the end of the file.
    TQdrPrintText t;
    ASSERT_TRUE(t.Open(callerShape));
    ASSERT_TRUE(in.SkipToPage(t, 2, false));
    QImage img(100, 100, QImage::Format_RGB32);
    QPainter p(&img);
    TQdrCanvas cv;
    cv.Painter = &p;
    EXPECT_TRUE(in.ImageOut(QStringLiteral("DAT"), t, cv, true, 0, 0, 0));
    EXPECT_FALSE(in.SkipToPage(t, 5, false));
}

TEST_F(InterpreterTest, PageNumbersSkipEmptyPagesAndAreDrawnInTheOverlay)
{
    const QString f = file(QStringLiteral("n.tmp"), {
        QStringLiteral("TEXT;100;100;one;F;9;;黒;1;LEFT;0;0;"), QStringLiteral("E;"),
        QStringLiteral("E;"),
        QStringLiteral("ORIENTATION;1;"), QStringLiteral("E;"),
        QStringLiteral("LINE;100;100;200;100;1;0;黒;"), QStringLiteral("TEXT;100;100;four;F;9;;黒;1;LEFT;0;0;"),
    });
    in.Def.PageBango.Switch = true;
    in.Def.PageBango.ParamCount = 2;
    in.Def.PageBango.Left = 1000;
    in.Def.PageBango.Top = 2800;
    in.Def.PageBango.Alignment = 1;
    EXPECT_EQ(in.CountPages(f, true), 4);
    EXPECT_EQ(in.PageNumberList, (QStringList{"1", "0", "0", "2"}));
    EXPECT_EQ(in.NumberedPageCount, 2);
    EXPECT_EQ(in.PageOrientations(f, 0), (QStringList{"0", "0", "1", "0"}));
    const Rendered numbered = renderPage(in, f, 4);
    EXPECT_GT(darkIn(numbered.image, QRect(850, 2780, 300, 80)), 20);
    const Rendered blank = renderPage(in, f, 2);
    EXPECT_EQ(darkIn(blank.image, blank.image.rect()), 0);
    // A pattern with more numbers than the overlay has is drawn as no number at all.
    in.Def.PageBango.Format = QStringLiteral("%d %s");
    const Rendered bad = renderPage(in, f, 4);
    EXPECT_EQ(darkIn(bad.image, QRect(850, 2780, 300, 80)), 0);
}

TEST_F(InterpreterTest, PaperRatioAndPerPageMargins)
{
    in.Def.PaperSize = 9;
    in.UpdatePaperRatio(13);   // A4 data on B5 paper
    EXPECT_EQ(in.VRatio, 865);
    EXPECT_EQ(in.HRatio, 867);
    const Rendered r = draw({QStringLiteral("LINE;1000;1000;1000;2000;0;0;黒;")});
    const QRect b = inkBox(r.image, r.image.rect());
    EXPECT_NEAR(b.left(), 867, 1);
    EXPECT_NEAR(b.top(), 865, 1);
    EXPECT_NEAR(b.bottom(), 1730, 1);
    in.Def.V_RATIO = in.Def.H_RATIO = 1000;
    in.UpdatePaperRatio(9);
    const QString f = file(QStringLiteral("m.tmp"), {QStringLiteral("LEFTMARGIN;100;"), QStringLiteral("LINE;100;100;100;200;0;0;黒;"),
                                                     QStringLiteral("E;"), QStringLiteral("LINE;100;100;100;200;0;0;黒;"),
                                                     QStringLiteral("E;")});
    EXPECT_NEAR(inkBox(renderPage(in, f, 1).image, QRect(0, 0, 500, 500)).left(), 200, 1);
    EXPECT_NEAR(inkBox(renderPage(in, f, 2).image, QRect(0, 0, 500, 500)).left(), 100, 1);
}

TEST_F(InterpreterTest, FormFieldsRepeatWithTheirPitchAndAllEntriesAreFound)
{
    QStringList form{QStringLiteral("&;0;0;行間;F;10;;黒;1;LEFT;50;0;0;"),
                     QStringLiteral("&;200;300;ROW;ＭＳ ゴシック;10;;黒;1;LEFT;0;0;0;"),
                     QStringLiteral("&;1200;300;ONCE;ＭＳ ゴシック;10;;黒;1;LEFT;0;1;0;")};
    for (int i = 3; i <= 150; ++i)
        form << QStringLiteral("&;%1;2500;F%2;ＭＳ ゴシック;10;;黒;1;LEFT;0;0;0;").arg(100 + i * 10).arg(i);
    const QString formFile = file(QStringLiteral("form.fom"), form, false);
    in.HensuuYomikomi(formFile, 0, 0);
    EXPECT_EQ(in.FormGroupCount, 0);
    EXPECT_EQ(in.DataFields[0][0].X2, 50);
    QStringList data;
    for (int i = 0; i < 60; ++i)
        data << QStringLiteral("@;row;あ;0;;0;");
    data << QStringLiteral("@;ONCE;い;0;;0;") << QStringLiteral("@;ONCE;う;0;;0;") << QStringLiteral("@;F150;え;0;;0;")
         << QStringLiteral("@;NOSUCH;お;0;;0;");
    const Rendered r = draw(data);
    EXPECT_GT(darkIn(r.image, QRect(200, 300, 40, 40)), 0);     // first row
    EXPECT_GT(darkIn(r.image, QRect(200, 350, 40, 40)), 0);     // one pitch below
    // Rows stop 10 mm above the bottom edge of the paper.
    const int lowest = inkBox(r.image, QRect(150, 0, 100, 2970)).bottom();
    EXPECT_GE(lowest, 2870);
    EXPECT_LE(lowest, 2915);
    EXPECT_EQ(darkIn(r.image, QRect(150, 2915, 100, 55)), 0);
    // "Lines" 1: the second occurrence on the page is blank.
    EXPECT_GT(darkIn(r.image, QRect(1200, 300, 40, 40)), 0);
    EXPECT_EQ(darkIn(r.image, QRect(1200, 345, 40, 50)), 0);
    // The 150th field of a form is drawn.
    EXPECT_GT(darkIn(r.image, QRect(1600, 2500, 40, 40)), 0);
}

TEST_F(InterpreterTest, DamagedFilesAreReportedWithLineNumbersAndNeverStopThePage)
{
    QFile::remove(PrintErrorLogPath());
    const Rendered r = draw({
        QStringLiteral("LINE;100;abc;500;100;0;0;黒;"),     // line 27
        QStringLiteral("BOGUS;1;2;"),                       // line 28
        QStringLiteral("TEXT;100;300;ok;ＭＳ ゴシック;20;;黒;OFF;LEFT;0;0;"),
        QStringLiteral("IMAGE;0;0;100;100;/nonexistent/x.bmp;0;"),   // line 30
        QStringLiteral("CHART;x;0;0;100;100;0;"),           // line 31
        QStringLiteral("BOX;100;600;"),                     // truncated
        QStringLiteral("TEXT;100;900;tail;ＭＳ ゴシック;20;;黒"),
    });
    EXPECT_GT(darkIn(r.image, QRect(100, 300, 200, 80)), 0);
    EXPECT_GT(darkIn(r.image, QRect(100, 900, 200, 80)), 0);   // drawn after every bad line
    std::vector<int> lines;
    for (const TQdrDiagnostic& d : in.Diagnostics())
        lines.push_back(d.Line);
    EXPECT_EQ(lines, (std::vector<int>{27, 28, 30, 31}));
    const QString log = QString::fromUtf8(readBytes(PrintErrorLogPath()));
    EXPECT_TRUE(log.contains(QStringLiteral(":28):不明な命令 \"BOGUS\""))) << log.toStdString();

    // Garbage of every kind: truncated in the middle of a character, binary bytes,
    // a Shift_JIS form, a file that is only separators.
    QByteArray garbage = kHeader.toUtf8() + "TEXT;1;1;\xE3\x81";
    for (int i = 0; i < 4000; ++i)
        garbage.append(char((i * 7919) % 256));
    garbage += "\r\n;;;;;;;;\r\nE\r\n@;;;;\r\nFORM;" + QByteArray(3000, 'x') + ";TRUE;0;0;\r\nVTEXT;0;0;;;;\r\n";
    const QString g = dir.filePath(QStringLiteral("garbage.tmp"));
    writeBytes(g, garbage);
    in.PageNumberList.clear();
    const int pages = in.CountPages(g, true);
    for (int page = 1; page <= pages + 1; ++page)
        EXPECT_NO_THROW(renderPage(in, g, page));
    for (int cut = 0; cut < garbage.size(); cut += 397) {
        writeBytes(g, garbage.left(cut));
        in.PageNumberList.clear();
        EXPECT_NO_THROW(renderPage(in, g, 1));
    }
    const QByteArray sjis = QByteArray("TEXT;100;100;") + QByteArray("\x93\xfa\x96\x7b", 4) + ";ＭＳ;20;;黒;OFF;LEFT;0;0;\r\n";
    TQdrPrintText t;
    writeBytes(g, sjis);
    ASSERT_TRUE(t.Open(g));
    EXPECT_EQ(t.ReadLine().split(u';').value(3), QStringLiteral("日本"));
}

// Form files that draw each other, or themselves, are drawn once each: the
// FORM line that would draw a form inside itself is left out and logged in
// words, and the rest of the page is drawn. Forms nested deeper than the bound
// are left out the same way.
// A form named as a pipe is neither read nor waited for: it is reported and
// the rest of the page is drawn at once.
TEST_F(InterpreterTest, AFormNamedAsAPipeIsNotWaitedFor)
{
    const QString pipe = dir.filePath(QStringLiteral("pipe.fom"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // Lets the readers that wait for the pipe go after ten seconds, so that
    // the test ends either way.
    std::mutex m;
    std::condition_variable cv;
    bool over = false;
    std::thread release([&] {
        std::unique_lock g(m);
        if (cv.wait_for(g, std::chrono::seconds(10), [&] { return over; }))
            return;
        while (!cv.wait_for(g, std::chrono::milliseconds(100), [&] { return over; })) {
            const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    });
    in.ClearDiagnostics();
    QElapsedTimer clock;
    clock.start();
    const Rendered r = draw({QStringLiteral("FORM;%1;TRUE;0;0;").arg(pipe), QStringLiteral("FORM;%1;FALSE;0;0;").arg(pipe),
                             QStringLiteral("LINE;100;2500;1100;2500;5;0;黒;"), QStringLiteral("E;")});
    const qint64 took = clock.elapsed();
    {
        std::lock_guard g(m);
        over = true;
    }
    cv.notify_all();
    release.join();
    EXPECT_LT(took, 5000);
    EXPECT_GT(darkIn(r.image, QRect(100, 2495, 1000, 10)), 900);
    ASSERT_EQ(in.Diagnostics().size(), 2u);
    EXPECT_EQ(in.Diagnostics()[0].Message, QStringLiteral("FORM: 通常のファイルではありません %1").arg(pipe));
}

TEST_F(InterpreterTest, FormsThatHoldThemselvesAreLeftOutAndThePageIsDrawn)
{
    const QString a = dir.filePath(QStringLiteral("a.fom")), b = dir.filePath(QStringLiteral("b.fom"));
    const QString self = dir.filePath(QStringLiteral("self.fom"));
    writeBytes(a, QStringLiteral("BOX;100;100;300;300;4;0;黒;白;1;\r\nFORM;%1;FALSE;0;0;\r\n").arg(b).toUtf8());
    // The second form reads its fields and names the first one through another path.
    writeBytes(b, QStringLiteral("&;100;2000;NAME;ＭＳ ゴシック;10;;黒;1;LEFT;0;0;0;\r\nBOX;500;100;700;300;4;0;黒;白;1;\r\n"
                                 "FORM;%1;TRUE;0;0;\r\n")
                      .arg(dir.filePath(QStringLiteral("./../%1/a.fom")).arg(QFileInfo(dir.path()).fileName()))
                      .toUtf8());
    writeBytes(self, QStringLiteral("BOX;900;100;1100;300;4;0;黒;白;1;\r\nFORM;%1;FALSE;0;0;\r\n").arg(self).toUtf8());
    QFile::remove(PrintErrorLogPath());
    in.ClearDiagnostics();
    const Rendered r = draw({QStringLiteral("FORM;%1;FALSE;0;0;").arg(a), QStringLiteral("FORM;%1;FALSE;0;0;").arg(self),
                             QStringLiteral("LINE;100;2500;1100;2500;5;0;黒;"), QStringLiteral("E;")});
    EXPECT_FALSE(r.result);
    for (const int x : {100, 500, 900})
        EXPECT_GT(darkIn(r.image, QRect(x - 5, 95, 10, 210)), 0) << x;   // each form's box once
    EXPECT_GT(darkIn(r.image, QRect(100, 2495, 1000, 10)), 900);          // the page after them
    std::vector<std::pair<QString, int>> refused;
    for (const TQdrDiagnostic& d : in.Diagnostics()) {
        EXPECT_TRUE(d.Message.startsWith(QStringLiteral("FORM: 様式ファイルが自分自身を読み込んでいます "))) << d.Message.toStdString();
        refused.emplace_back(QFileInfo(d.File).fileName(), d.Line);
    }
    EXPECT_EQ(refused, (std::vector<std::pair<QString, int>>{{QStringLiteral("b.fom"), 3}, {QStringLiteral("self.fom"), 2}}));
    const QString log = QString::fromUtf8(readBytes(PrintErrorLogPath()));
    EXPECT_TRUE(log.contains(QStringLiteral("b.fom:3):FORM: 様式ファイルが自分自身を読み込んでいます"))) << log.toStdString();

    // A chain of distinct forms, each drawing a box and the next form: the
    // first eight are drawn, the ninth is refused.
    for (int i = 0; i < 10; ++i)
        writeBytes(dir.filePath(QStringLiteral("f%1.fom").arg(i)),
                   QStringLiteral("BOX;100;%1;300;%2;4;0;黒;白;1;\r\nFORM;%3;FALSE;0;0;\r\n")
                       .arg(100 + i * 250)
                       .arg(300 + i * 250)
                       .arg(dir.filePath(QStringLiteral("f%1.fom").arg(i + 1)))
                       .toUtf8());
    in.ClearDiagnostics();
    const Rendered chain = draw({QStringLiteral("FORM;%1;FALSE;0;0;").arg(dir.filePath(QStringLiteral("f0.fom"))),
                                 QStringLiteral("LINE;100;2800;1100;2800;5;0;黒;")});
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(darkIn(chain.image, QRect(95, 95 + i * 250, 10, 210)) > 0, i < TQdrInterpreter::kMaxFormNesting) << i;
    EXPECT_GT(darkIn(chain.image, QRect(100, 2795, 1000, 10)), 900);
    ASSERT_EQ(in.Diagnostics().size(), 1u);
    EXPECT_EQ(QFileInfo(in.Diagnostics()[0].File).fileName(), QStringLiteral("f7.fom"));
    EXPECT_TRUE(in.Diagnostics()[0].Message.startsWith(QStringLiteral("FORM: 様式ファイルの入れ子が8段を超えています ")))
        << in.Diagnostics()[0].Message.toStdString();

    // At 200 % a sub-form's box lands where the same box of the page does.
    const QString sub = dir.filePath(QStringLiteral("sub.fom"));
    writeBytes(sub, QStringLiteral("BOX;400;400;600;600;4;0;黒;白;1;\r\n").toUtf8());
    for (const bool viaForm : {false, true}) {
        const QString data = file(QStringLiteral("zoom.tmp"), {viaForm ? QStringLiteral("FORM;%1;FALSE;0;0;").arg(sub)
                                                                       : QStringLiteral("BOX;400;400;600;600;4;0;黒;白;1;")});
        QImage img(2100, 2970, QImage::Format_RGB32);
        img.fill(Qt::white);
        TQdrPrintText t;
        ASSERT_TRUE(t.Open(data));
        QPainter p(&img);
        TQdrCanvas cv;
        cv.Painter = &p;
        cv.DPI = 254;
        cv.Zoom = 20;
        in.ImageOut(QStringLiteral("DAT"), t, cv, false, 0, 0, 0);
        p.end();
        const QRect box = inkBox(img, img.rect());
        EXPECT_NEAR(box.left(), 800, 6) << viaForm;
        EXPECT_NEAR(box.bottom(), 1200, 6) << viaForm;
    }
}

// MEMO wraps its text at the box's width, starts a new line at each line
// break of the text and drops the lines that do not fit above the box's
// bottom edge.
TEST_F(InterpreterTest, MemoWrapsItsTextInsideTheBox)
{
    const QString font = QStringLiteral("ＭＳ ゴシック");
    const Rendered r = draw({
        QStringLiteral("MEMO;100;100;1100;600;%1;-1;%2;10;;黒;").arg(QString(1000, u'あ'), font),
        QStringLiteral("MEMO;100;1000;1100;1500;ＡＢ\tＣ\t\tＤ;-1;%1;10;;黒;").arg(font),
        QStringLiteral("MEMO;1300;1000;1900;1500;Ｘ;3;%1;10;;黒;").arg(font),
        QStringLiteral("E;"),
    });
    const QRect full = inkBox(r.image, QRect(0, 0, 2100, 900));
    EXPECT_GE(full.left(), 100);
    EXPECT_LE(full.right(), 1100);
    EXPECT_GT(full.right(), 1100 - 40);   // each line as long as the box lets it be
    EXPECT_GE(full.top(), 100);
    EXPECT_LE(full.bottom(), 600);
    EXPECT_GT(full.bottom(), 600 - 3 * 50);   // the box is filled down to its last whole line
    // Rows of ink: bands of lines with ink, separated by blank lines.
    auto rows = [&](const QRect& region) {
        std::vector<std::pair<int, int>> bands;   // first and last y of a band
        bool in = false;
        for (int y = region.top(); y <= region.bottom(); ++y) {
            const bool ink = darkIn(r.image, QRect(region.left(), y, region.width(), 1)) > 0;
            if (ink && !in)
                bands.push_back({y, y});
            if (ink)
                bands.back().second = y;
            in = ink;
        }
        return bands;
    };
    const auto lines = rows(QRect(100, 1000, 1000, 500));
    ASSERT_EQ(lines.size(), 3u);   // "ＡＢ", "Ｃ", "Ｄ": the TABs break the text
    const int pitch = lines[1].first - lines[0].first;
    EXPECT_GT(pitch, 30);
    EXPECT_NEAR(lines[2].first - lines[1].first, 2 * pitch, 4);   // the empty row stays an empty line
    EXPECT_LT(inkBox(r.image, QRect(100, lines[1].first, 1000, lines[1].second - lines[1].first + 1)).right(), 100 + 60);
    // A frame width of 0 or more draws the frame 0.5 mm outside the box.
    const QRect framed = inkBox(r.image, QRect(1200, 900, 800, 700));
    EXPECT_NEAR(framed.left(), 1300 - 5, 2);
    EXPECT_NEAR(framed.right(), 1900 + 5, 2);
    EXPECT_NEAR(framed.bottom(), 1500 + 5, 2);
}

// The wrap takes time in proportion to the text: a MEMO of 40,000 characters,
// in a box of the page and in one as wide as a line may be, draws in well
// under a second.
TEST_F(InterpreterTest, LongMemosAreWrappedInTimeLinearInTheText)
{
    const QString font = QStringLiteral("ＭＳ ゴシック");
    QString text;
    for (int i = 0; i < 40000; ++i)
        text += i % 3 == 0 ? QChar(u'a' + i % 26) : QChar(0x3042 + i % 80);
    for (const int right : {2000, 10000000}) {
        QElapsedTimer clock;
        clock.start();
        const Rendered r = draw({QStringLiteral("MEMO;100;100;%1;2800;%2;-1;%3;10;;黒;").arg(right).arg(text, font)});
        EXPECT_LT(clock.elapsed(), 3000) << right;
        EXPECT_GT(darkIn(r.image, QRect(100, 100, 1900, 200)), 1000) << right;
    }
}

TEST_F(InterpreterTest, PicturesAreStretchedIntoTheirRectangle)
{
    QImage pic(20, 10, QImage::Format_RGB32);
    pic.fill(Qt::white);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            pic.setPixel(x, y, qRgb(0, 0, 255));
    const QString bmp = dir.filePath(QStringLiteral("p.bmp"));
    const QString jpg = dir.filePath(QStringLiteral("p.JPG"));
    const QString wmf = dir.filePath(QStringLiteral("p.wmf"));
    const QString gif = dir.filePath(QStringLiteral("p.gif"));
    ASSERT_TRUE(pic.save(bmp, "BMP"));
    ASSERT_TRUE(pic.save(jpg, "JPEG", 95));
    writeBytes(wmf, "not a metafile");
    ASSERT_TRUE(pic.save(gif, "PNG"));
    in.ClearDiagnostics();
    const Rendered r = draw({
        QStringLiteral("IMAGE;100;100;500;300;%1;0;").arg(bmp),
        QStringLiteral("IMAGE;100;500;500;700;%1;0;").arg(jpg),
        QStringLiteral("BOX;100;900;500;1100;0;0;黒;黒;0;"),
        QStringLiteral("IMAGE;100;900;500;1100;%1;1;").arg(bmp),
        QStringLiteral("IMAGE;1000;100;1400;300;%1;0;").arg(wmf),
        QStringLiteral("IMAGE;1000;500;1400;700;%1;0;").arg(gif),
    });
    auto blue = [](QRgb c) { return qBlue(c) > 150 && qRed(c) < 100 && qGreen(c) < 100; };
    EXPECT_TRUE(blue(r.image.pixel(110, 110)));
    EXPECT_TRUE(blue(r.image.pixel(290, 290)));
    EXPECT_EQ(r.image.pixel(310, 200), qRgb(255, 255, 255));   // the right half is white
    EXPECT_EQ(r.image.pixel(490, 290), qRgb(255, 255, 255));
    EXPECT_TRUE(blue(r.image.pixel(150, 600)));                  // the JPEG (lossy colours)
    EXPECT_GT(qGray(r.image.pixel(450, 600)), 230);
    // AND mode: blue stays where the picture is blue, the black box shows through the white.
    EXPECT_EQ(qGray(r.image.pixel(450, 1000)), 0);
    EXPECT_TRUE(blue(r.image.pixel(150, 1000)) || qGray(r.image.pixel(150, 1000)) < 40);
    // A file named .wmf that is no metafile draws nothing and is logged; another
    // extension draws nothing at all.
    EXPECT_EQ(darkIn(r.image, QRect(1000, 100, 400, 200)), 0);
    EXPECT_EQ(darkIn(r.image, QRect(1000, 320, 400, 380)), 0);
    ASSERT_EQ(in.Diagnostics().size(), 1u);
    EXPECT_TRUE(in.Diagnostics()[0].Message.contains(QStringLiteral("画像を読み込めません"))) << in.Diagnostics()[0].Message.toStdString();
}

namespace {

// Little-endian record writer for the metafiles below.
struct Le {
    QByteArray b;
    Le& w16(int v) { b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); return *this; }
    Le& w32(quint32 v) { return w16(int(v & 0xFFFF)).w16(int(v >> 16)); }
};

// A 100 x 100 picture: white everywhere, its left half filled blue, no outlines.
QByteArray wmfHalfBlue()
{
    Le rec;
    rec.w32(5).w16(0x020B).w16(0).w16(0);                     // SETWINDOWORG
    rec.w32(5).w16(0x020C).w16(100).w16(100);                 // SETWINDOWEXT
    rec.w32(8).w16(0x02FA).w16(5).w16(0).w16(0).w32(0);       // CREATEPENINDIRECT PS_NULL -> 0
    rec.w32(4).w16(0x012D).w16(0);                            // SELECTOBJECT 0
    rec.w32(7).w16(0x02FC).w16(0).w32(0x00FFFFFF).w16(0);     // CREATEBRUSHINDIRECT white -> 1
    rec.w32(4).w16(0x012D).w16(1);
    rec.w32(7).w16(0x041B).w16(100).w16(100).w16(0).w16(0);   // RECTANGLE b, r, t, l
    rec.w32(7).w16(0x02FC).w16(0).w32(0x00FF0000).w16(0);     // CREATEBRUSHINDIRECT blue -> 2
    rec.w32(4).w16(0x012D).w16(2);
    rec.w32(7).w16(0x041B).w16(100).w16(50).w16(0).w16(0);
    rec.w32(3).w16(0);                                        // EOF
    Le placeable;
    placeable.w32(0x9AC6CDD7).w16(0).w16(0).w16(0).w16(100).w16(100).w16(1440).w32(0);
    int sum = 0;
    for (int i = 0; i < 20; i += 2)
        sum ^= quint8(placeable.b[i]) | (quint8(placeable.b[i + 1]) << 8);
    placeable.w16(sum);
    Le head;
    head.w16(1).w16(9).w16(0x0300).w32(quint32(9 + rec.b.size() / 2)).w16(3).w32(8).w16(0);
    return placeable.b + head.b + rec.b;
}

QByteArray emfHalfBlue()
{
    Le rec;
    rec.w32(37).w32(12).w32(0x80000008);                                  // SELECTOBJECT NULL_PEN
    rec.w32(37).w32(12).w32(0x80000000);                                  // SELECTOBJECT WHITE_BRUSH
    rec.w32(43).w32(24).w32(0).w32(0).w32(100).w32(100);                  // RECTANGLE
    rec.w32(39).w32(24).w32(1).w32(0).w32(0x00FF0000).w32(0);             // CREATEBRUSHINDIRECT blue -> 1
    rec.w32(37).w32(12).w32(1);
    rec.w32(43).w32(24).w32(0).w32(0).w32(50).w32(100);
    rec.w32(14).w32(20).w32(0).w32(16).w32(20);                           // EOF
    const quint32 total = quint32(88 + rec.b.size());
    Le head;
    head.w32(1).w32(88).w32(0).w32(0).w32(99).w32(99)                     // bounds, device units
        .w32(0).w32(0).w32(1000).w32(1000)                                // frame, 0.01 mm
        .w32(0x464D4520).w32(0x10000).w32(total).w32(8).w16(2).w16(0)
        .w32(0).w32(0).w32(0).w32(1000).w32(1000).w32(100).w32(100);
    return head.b + rec.b;
}

} // namespace

// Metafiles are played stretched into the IMAGE rectangle; a damaged one draws
// nothing, is logged, and the rest of the page is still drawn.
TEST_F(InterpreterTest, MetafilesAreStretchedIntoTheirRectangle)
{
    const QByteArray wmf = wmfHalfBlue(), emf = emfHalfBlue();
    QByteArray wmfBadRecord = wmf;
    wmfBadRecord.replace(22 + 18, 4, QByteArray("\xFF\xFF\xFF\x7F", 4));   // first record's size
    QByteArray emfBadSize = emf;
    emfBadSize.replace(88 + 4, 4, QByteArray("\xF0\xFF\xFF\x7F", 4));
    const struct {
        const char* name;
        QByteArray bytes;
        bool drawn;
    } cases[] = {
        {"p.wmf", wmf, true},
        {"p.EMF", emf, true},
        {"cut.wmf", wmf.left(60), false},
        {"record.wmf", wmfBadRecord, false},
        {"cut.emf", emf.left(100), false},
        {"size.emf", emfBadSize, false},
        {"empty.emf", QByteArray(), false},
        {"emf.wmf", emf, false},
        {"wmf.emf", wmf, false},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        const QString name = dir.filePath(QString::fromLatin1(t.name));
        writeBytes(name, t.bytes);
        in.ClearDiagnostics();
        const Rendered r = draw({
            QStringLiteral("IMAGE;200;100;1000;500;%1;0;").arg(name),
            QStringLiteral("LINE;100;1000;1000;1000;0;0;黒;"),
        });
        EXPECT_GT(darkIn(r.image, QRect(100, 999, 900, 3)), 800);   // the page goes on
        auto blue = [](QRgb c) { return qBlue(c) > 150 && qRed(c) < 100 && qGreen(c) < 100; };
        if (t.drawn) {
            EXPECT_TRUE(in.Diagnostics().empty());
            for (const QPoint at : {QPoint(210, 110), QPoint(590, 490), QPoint(400, 300)})
                EXPECT_TRUE(blue(r.image.pixel(at))) << at.x() << "," << at.y();
            for (const QPoint at : {QPoint(620, 110), QPoint(990, 490)})
                EXPECT_EQ(r.image.pixel(at), qRgb(255, 255, 255)) << at.x() << "," << at.y();
            EXPECT_EQ(r.image.pixel(150, 300), qRgb(255, 255, 255));     // outside the rectangle
            EXPECT_EQ(r.image.pixel(400, 550), qRgb(255, 255, 255));
        } else {
            EXPECT_EQ(darkIn(r.image, QRect(150, 50, 900, 500)), 0);
            int coloured = 0;
            for (int y = 50; y < 550; ++y)
                for (int x = 150; x < 1050; ++x)
                    coloured += r.image.pixel(x, y) != qRgb(255, 255, 255);
            EXPECT_EQ(coloured, 0);
            ASSERT_EQ(in.Diagnostics().size(), 1u);
            EXPECT_TRUE(in.Diagnostics()[0].Message.contains(QStringLiteral("画像を読み込めません")));
        }
    }
}

TEST_F(InterpreterTest, PensSpacingAndSpecialTexts)
{
    const Rendered r = draw({
        QStringLiteral("LINE;100;100;1000;100;0;0;黒;"),                 // width 0 is still visible
        QStringLiteral("LINE;100;300;1000;300;10;1;黒;"),                // thick dashed, flat caps
        QStringLiteral("UTEXT;100;500;ＡＢＣＤ;ＭＳ ゴシック;12;;黒;OFF;LEFT;1000;0;"),
        QStringLiteral("UTEXT;100;700;Ａ;ＭＳ ゴシック;12;;黒;OFF;LEFT;1000;0;"),
        QStringLiteral("TEXT;100;900;上段\t下段;ＭＳ ゴシック;12;;黒;OFF;LEFT;0;0;"),
        QStringLiteral("TEXT;1500;900;とても長い名前の取引先株式会社;ＭＳ ゴシック;12;C;黒;OFF;LEFT;300;0;"),
        QStringLiteral("VTEXT;1000;1300;縦書きー;ＭＳ ゴシック;12;;黒;OFF;0;600;0;"),
        QStringLiteral("TEXT;100;2200;𠮷野家;ＭＳ ゴシック;12;;黒;OFF;LEFT;0;0;"),
        QStringLiteral("MARUMOJI;500;2500;80;印;ＭＳ ゴシック;10;;黒;"),
    });
    EXPECT_GT(darkIn(r.image, QRect(100, 99, 900, 3)), 800);
    const QRect dash = inkBox(r.image, QRect(0, 280, 2100, 40));
    EXPECT_NEAR(dash.left(), 100, 1);
    EXPECT_LE(dash.right(), 1000);
    EXPECT_NEAR(dash.height(), 10, 2);
    EXPECT_LT(darkIn(r.image, QRect(100, 300, 900, 1)), 850);   // it has gaps
    const QRect spread = inkBox(r.image, QRect(0, 480, 2100, 100));
    EXPECT_NEAR(spread.left(), 100, 10);
    EXPECT_NEAR(spread.right(), 1100, 12);
    const QRect single = inkBox(r.image, QRect(0, 680, 2100, 100));
    EXPECT_LT(single.width(), 60);
    const QRect rows = inkBox(r.image, QRect(0, 880, 1000, 200));
    EXPECT_GT(rows.height(), 60);                                  // two rows, one below the other
    const QRect squeezed = inkBox(r.image, QRect(1400, 880, 700, 100));
    EXPECT_GE(squeezed.left(), 1498);
    EXPECT_LE(squeezed.right(), 1802);
    const QRect vertical = inkBox(r.image, QRect(900, 1250, 300, 800));
    EXPECT_GT(vertical.height(), 3 * vertical.width());
    EXPECT_LE(vertical.bottom(), 1300 + 600 + 5);
    const QRect name = inkBox(r.image, QRect(0, 2180, 1000, 100));
    const QFontMetricsF fm(QFont(ResolveFontName(QStringLiteral("ＭＳ ゴシック"))));
    EXPECT_GT(name.width(), 80);   // three full-width characters, the first a surrogate pair
    const QRect circle = inkBox(r.image, QRect(400, 2400, 200, 200));
    EXPECT_NEAR(circle.width(), 80, 4);
    EXPECT_NEAR(circle.height(), 80, 4);
}

// After BP has moved the origin: a rounded box keeps to the paper's origin (the
// one shape the move does not apply to), an ellipse follows it; separator lines
// stand "000"-widths left of their x; "DU" text gets a second underline.
TEST_F(InterpreterTest, ShapesSeparatorsAndDoubleUnderline)
{
    const Rendered r = draw({QStringLiteral("BP;500;0;1;0;黒;"),
                             QStringLiteral("RRECT;100;100;500;300;50;50;2;0;黒;白;1;"),
                             QStringLiteral("CIRCLE;100;400;300;600;2;0;黒;白;1;"),
                             QStringLiteral("SLINE;1500;700;900;2;1;0;黒;ＭＳ ゴシック;9;"),
                             QStringLiteral("TEXT;100;1000;ABCDEF;ＭＳ ゴシック;20;DU;黒;OFF;LEFT;0;0;"),
                             QStringLiteral("TEXT;100;1300;ABCDEF;ＭＳ ゴシック;20;U;黒;OFF;LEFT;0;0;"),
                             QStringLiteral("E;")});
    const QRect rrect = inkBox(r.image, QRect(0, 50, 2100, 300));
    EXPECT_NEAR(rrect.left(), 100, 2);
    EXPECT_NEAR(rrect.right(), 500, 2);
    EXPECT_NEAR(rrect.top(), 100, 2);
    EXPECT_NEAR(rrect.bottom(), 300, 2);
    EXPECT_EQ(darkIn(r.image, QRect(100, 100, 5, 5)), 0);   // the corner is rounded off
    const QRect ellipse = inkBox(r.image, QRect(0, 350, 2100, 300));
    EXPECT_NEAR(ellipse.left(), 600, 2);
    EXPECT_NEAR(ellipse.right(), 800, 2);
    EXPECT_NEAR(ellipse.top(), 400, 2);
    EXPECT_NEAR(ellipse.bottom(), 600, 2);

    QFont font(ResolveFontName(QStringLiteral("ＭＳ ゴシック")));
    font.setPixelSize(QdrMulDiv(9, 254, 72));
    font.setHintingPreference(QFont::PreferNoHinting);
    const double w = QFontMetricsF(font, &r.image).horizontalAdvance(QStringLiteral("000"));
    std::vector<int> columns;
    for (int x = 0; x < 2100; ++x)
        if (isDark(r.image.pixel(x, 800)) && (columns.empty() || columns.back() != x - 1))
            columns.push_back(x);
        else if (isDark(r.image.pixel(x, 800)))
            columns.back() = x;
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_NEAR(columns[0], 2000 - QdrRound(w * 2 + 1), 2);
    EXPECT_NEAR(columns[1], 2000 - QdrRound(w + 1), 2);
    EXPECT_EQ(inkBox(r.image, QRect(1000, 650, 1100, 40)), QRect());   // nothing above y1

    // Rows below the text that are dark across most of its width: the underlines.
    // The second line of "DU" lies 0.4 mm under the first.
    auto underlineRows = [&](int top) {
        const QRect text = inkBox(r.image, QRect(0, top - 20, 2100, 150));
        std::vector<int> rows;
        for (int y = text.top() + text.height() / 2; y <= text.bottom(); ++y)
            if (darkIn(r.image, QRect(text.left(), y, text.width(), 1)) > text.width() * 8 / 10)
                rows.push_back(y - top);
        return rows;
    };
    const std::vector<int> single = underlineRows(1300), twice = underlineRows(1000);
    ASSERT_FALSE(single.empty());
    ASSERT_FALSE(twice.empty());
    EXPECT_EQ(twice.front(), single.front());
    EXPECT_NEAR(twice.back(), single.back() + 4, 1);
    EXPECT_GE(twice.size(), single.size() + 3);
}

} // namespace

namespace {

// A JPEG whose frame header declares another size than its data has.
QByteArray withDeclaredSize(QByteArray jpeg, int width, int height)
{
    const qsizetype sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    if (sof < 0)
        return {};
    jpeg[sof + 5] = char(height >> 8);
    jpeg[sof + 6] = char(height & 0xFF);
    jpeg[sof + 7] = char(width >> 8);
    jpeg[sof + 8] = char(width & 0xFF);
    return jpeg;
}

// Pictures are held to the allocation limit of Qt's image readers, whatever
// size their header declares.
TEST_F(InterpreterTest, PicturesAboveTheReadersAllocationLimitAreRefused)
{
    const int keep = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(2);   // MiB
    QImage big(1000, 1000, QImage::Format_RGB32);
    big.fill(qRgb(0, 0, 200));
    QImage small(600, 600, QImage::Format_RGB32);
    small.fill(qRgb(0, 0, 200));
    const QString bigJpg = dir.filePath(QStringLiteral("big.jpg")), smallJpg = dir.filePath(QStringLiteral("small.jpg"));
    ASSERT_TRUE(big.save(bigJpg, "JPEG"));
    ASSERT_TRUE(small.save(smallJpg, "JPEG"));
    EXPECT_EQ(QdrLoadJpeg(smallJpg, false).size(), QSize(600, 600));   // 1.03 MiB of pixels
    const bool bigRefused = QdrLoadJpeg(bigJpg, false).isNull();    // 2.86 MiB
    QImageReader::setAllocationLimit(keep);
    ASSERT_TRUE(bigRefused);

    // A file of a few hundred bytes declaring 65000 x 65000 (12.7 GB) under the
    // default limit: refused at once, and reported by the page that shows it.
    QImage tiny(16, 16, QImage::Format_RGB32);
    tiny.fill(Qt::white);
    const QString tinyJpg = dir.filePath(QStringLiteral("tiny.jpg"));
    ASSERT_TRUE(tiny.save(tinyJpg, "JPEG"));
    const QString huge = dir.filePath(QStringLiteral("huge.jpg"));
    const QByteArray hostile = withDeclaredSize(readBytes(tinyJpg), 65000, 65000);
    ASSERT_FALSE(hostile.isEmpty());
    writeBytes(huge, hostile);
    EXPECT_TRUE(QdrLoadJpeg(huge, true).isNull());
    in.ClearDiagnostics();
    draw({QStringLiteral("IMAGE;100;100;500;300;%1;0;").arg(huge)});
    ASSERT_EQ(in.Diagnostics().size(), 1u);
    EXPECT_TRUE(in.Diagnostics()[0].Message.contains(QStringLiteral("画像を読み込めません")));
}

// Vertical text with numbers at the ends of the integer range: positions are
// held within a bound, so an extreme width draws as any too small width does,
// and extreme places draw nothing on the paper.
TEST_F(InterpreterTest, VerticalTextWithExtremeNumbersStaysWithinBounds)
{
    const QString face = QStringLiteral("ＭＳ ゴシック");
    auto vtext = [&](const QString& x, const QString& y, const QString& text, const QString& width) {
        return QStringLiteral("VTEXT;%1;%2;%3;%4;20;;黒;OFF;LEFT;%5;0;").arg(x, y, text, face, width);
    };
    const QImage tooSmall = draw({vtext("300", "300", "縦書", "-5")}).image;
    const QImage extreme = draw({vtext("300", "300", "縦書", "-2147483648")}).image;
    ASSERT_GT(darkIn(tooSmall, QRect(300, 300, 300, 100)), 0);
    EXPECT_EQ(extreme, tooSmall);

    const QString longText(400, QChar(0x7E26));   // 400 characters at the widest pitch
    for (const QString& line : {vtext("2147483647", "300", "縦書", "500"), vtext("300", "2147483000", "縦書", "500"),
                                vtext("-2147483648", "-2147483648", "縦書", "2147483647"),
                                vtext("300", "2147483000", longText, "2147483647"),
                                vtext("300", "300", longText, "2147483647")}) {
        const Rendered r = draw({line});
        EXPECT_EQ(darkIn(r.image, r.image.rect()) > 0, line.contains(QStringLiteral(";300;300;")))
            << line.left(60).toStdString();
    }
}

// The page index gives the same places as reading through the file did.
TEST_F(InterpreterTest, SkippingToAPageUsesTheIndexWithTheSameResults)
{
    const QString f = file(QStringLiteral("i.tmp"), {QStringLiteral("TEXT;1;1;p1;F;9;;黒;1;LEFT;0;0;"), QStringLiteral("E;"),
                                                     QStringLiteral("*comment"), QStringLiteral("TEXT;1;1;p2;F;9;;黒;1;LEFT;0;0;"),
                                                     QStringLiteral(" e ;"), QStringLiteral("TEXT;1;1;p3;F;9;;黒;1;LEFT;0;0;"),
                                                     QStringLiteral("E;")});
    TQdrPrintText t;
    ASSERT_TRUE(t.Open(f));
    EXPECT_EQ(t.PageCount(), 3);
    struct Case { int page; bool wrap; bool found; QString next; };
    const Case cases[] = {{1, false, true, "*QUENDRIX*"}, {2, false, true, "*comment"}, {3, false, true, "TEXT;1;1;p3"},
                          {4, false, true, ""},           {5, false, false, ""},        {4, true, true, "*QUENDRIX*"},
                          {6, true, true, "TEXT;1;1;p3"}, {0, true, true, "*QUENDRIX*"}};
    for (const Case& c : cases) {
        t.Reset();
        EXPECT_EQ(in.SkipToPage(t, c.page, c.wrap), c.found) << c.page << c.wrap;
        if (c.next.isEmpty())
            EXPECT_TRUE(t.Eof()) << c.page << c.wrap;
        else
            EXPECT_TRUE(t.ReadLine().startsWith(c.next)) << c.page << c.wrap;
    }
    // From a position inside the file the pages are counted from there, as before.
    t.Reset();
    ASSERT_TRUE(in.SkipToPage(t, 2, false));
    ASSERT_TRUE(in.SkipToPage(t, 2, false));
    EXPECT_TRUE(t.ReadLine().startsWith(QStringLiteral("TEXT;1;1;p3")));
}

} // namespace

// Only regular files are read as pictures: a device, or a pipe with no writer,
// named as a picture of any kind is refused at once and logged.
TEST_F(InterpreterTest, PicturesThatAreNoRegularFilesAreRefusedAtOnce)
{
    QStringList lines;
    QStringList names;
    for (const char* ext : {"bmp", "jpg", "wmf", "emf"}) {
        const QString zero = dir.filePath(QStringLiteral("zero.%1").arg(QLatin1String(ext)));
        const QString fifo = dir.filePath(QStringLiteral("fifo.%1").arg(QLatin1String(ext)));
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        names << zero << fifo;
    }
    for (const QString& n : names)
        lines << QStringLiteral("IMAGE;100;%1;500;%2;%3;0;").arg(100 + 500 * lines.size()).arg(400 + 500 * lines.size()).arg(n);
    in.ClearDiagnostics();
    QElapsedTimer clock;
    clock.start();
    const Rendered r = draw(lines);
    EXPECT_LT(clock.elapsed(), 3000);
    ASSERT_EQ(in.Diagnostics().size(), size_t(names.size()));
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(in.Diagnostics()[size_t(i)].Message,
                  QStringLiteral("IMAGE: 画像を読み込めません %1（通常のファイルではありません）").arg(names[i]));
}

// A WMF is drawn in its own colours and pen widths: pure red stays red, black
// text black, and a pen of 75 units is 75 units wide.
TEST_F(InterpreterTest, WmfPicturesKeepTheirColoursAndPenWidths)
{
    MetaBytes rec;
    rec.w32(5).w16(0x020C).w16(1000).w16(1000);                       // SETWINDOWEXT 1000 x 1000
    rec.w32(4).w16(0x0102).w16(1);                                    // SETBKMODE transparent
    rec.w32(8).w16(0x02FA).w16(0).w16(75).w16(0).w32(0x00000000);     // pen: solid, 75, black -> 0
    rec.w32(4).w16(0x012D).w16(0);
    rec.w32(7).w16(0x02FC).w16(0).w32(0x000000FF).w16(0);             // brush: solid red -> 1
    rec.w32(4).w16(0x012D).w16(1);
    rec.w32(7).w16(0x041B).w16(600).w16(900).w16(100).w16(100);       // RECTANGLE b, r, t, l
    MetaBytes font;
    font.w16(-200).w16(0).w16(0).w16(0).w16(700).w16(0).w16(0).w16(0).w16(0).raw(QByteArray("Arial").leftJustified(32, '\0'));
    rec.w32(quint32(3 + font.b.size() / 2)).w16(0x02FB).raw(font.b);  // CREATEFONTINDIRECT -> 2
    rec.w32(4).w16(0x012D).w16(2);
    rec.w32(5).w16(0x0209).w32(0x00000000);                           // SETTEXTCOLOR black
    rec.w32(8).w16(0x0521).w16(4).raw("MMMM").w16(700).w16(100);      // TEXTOUT at 100, 700
    const QString wmf = dir.filePath(QStringLiteral("pure.wmf"));
    writeBytes(wmf, wmfWith(rec.b, 1000, 1000));
    in.ClearDiagnostics();
    // One unit of the picture is one pixel of the page.
    const Rendered r = draw({QStringLiteral("IMAGE;0;0;1000;1000;%1;0;").arg(wmf)});
    EXPECT_TRUE(in.Diagnostics().empty());
    EXPECT_EQ(r.image.pixel(500, 350), qRgb(255, 0, 0));
    EXPECT_EQ(r.image.pixel(300, 200), qRgb(255, 0, 0));
    // The left edge of the frame, across its middle: 75 black pixels about x = 100.
    int black = 0;
    for (int x = 0; x < 300; ++x)
        black += r.image.pixel(x, 350) == qRgb(0, 0, 0);
    EXPECT_NEAR(black, 75, 3);
    EXPECT_EQ(r.image.pixel(100, 350), qRgb(0, 0, 0));
    EXPECT_EQ(r.image.pixel(100 - 30, 350), qRgb(0, 0, 0));
    EXPECT_EQ(r.image.pixel(100 + 30, 350), qRgb(0, 0, 0));
    // The text: strokes of pure black.
    int textBlack = 0;
    for (int y = 700; y < 950; ++y)
        for (int x = 100; x < 900; ++x)
            textBlack += r.image.pixel(x, y) == qRgb(0, 0, 0);
    EXPECT_GT(textBlack, 2000);
}
