// The print driver: whole documents to PDF read back with poppler, and the job
// splitting on a printer recorded through the jobs interface.

#include "PrintTestUtil.h"

#include "CrashHarness.h"
#include "FullFileSystem.h"
#include "MessageRecorder.h"
#include "print/Quendrix_PrintIng.h"
#include "print/Quendrix_Vdb.h"
#include "print/QuendrixPdfWork.h"

#include "ui/xBackgroundWork.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPdfWriter>
#include <QPushButton>
#include <QThread>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace printtest;

namespace {

// Jobs of a printer, recorded; pages are drawn on a small image. A job step
// named in `failing` ("begin", "page", "end") fails as a refusing printer's would.
class RecordingJobs : public IQdrPrintJobs {
public:
    explicit RecordingJobs(QStringList& log, QString failing = QString())
        : m_log(log), m_img(210, 297, QImage::Format_RGB32), m_failing(std::move(failing))
    {
    }
    bool BeginJob(int o) override
    {
        if (m_failing == u"begin")
            return false;
        m_img.fill(Qt::white);
        m_painter.begin(&m_img);
        m_log << QStringLiteral("begin%1").arg(o);
        return true;
    }
    bool NewPage(int o) override
    {
        m_log << QStringLiteral("page%1").arg(o);
        return m_failing != u"page";
    }
    bool EndJob() override
    {
        m_painter.end();
        m_log << QStringLiteral("end");
        return m_failing != u"end";
    }
    void AbortJob() override
    {
        m_painter.end();
        m_log << QStringLiteral("abort");
    }
    QPainter* Painter() override { return &m_painter; }
    int DpiX() const override { return 25; }
    int DpiY() const override { return 25; }
    int PaperLengthMM() const override { return 297; }
    bool IsPdf() const override { return false; }

private:
    QStringList& m_log;
    QImage m_img;
    QPainter m_painter;
    QString m_failing;
};

// From the page loop: presses the cancel button of the progress window, with
// the answer to the question that follows queued first.
void pressCancel(MessageRecorder& messages, int answer)
{
    fnRunOnUiThread([&] {
        messages.answer(answer);
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* b = w->findChild<QPushButton*>(QStringLiteral("CancelButton"));
            if (b && w->isVisible()) {
                b->click();
                return;
            }
        }
        ADD_FAILURE() << "no progress window with a cancel button";
    });
}

class DriverTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    MessageRecorder messages;
    TQdrPrintDialogProc prevDialog;
    TQdrJobsFactory prevJobs;
    TQdrPageHook prevHook;

    void SetUp() override
    {
        prevDialog = SetPrintDialogProc({});
        prevJobs = SetPrintJobsFactory({});
        prevHook = SetPrintPageHook({});
    }
    void TearDown() override
    {
        SetPrintDialogProc(prevDialog);
        SetPrintJobsFactory(prevJobs);
        SetPrintPageHook(prevHook);
    }
    TPQdrDEF settings(const QString& data, const QString& pdf = QString())
    {
        TPQdrDEF s = PrintDefDefaults();
        s.DataFile = data;
        s.PdfFileName = pdf;
        s.ShowDLG = false;
        return s;
    }
    QString pagesDoc(int n, bool message = false)
    {
        return writeDoc(dir.filePath(QStringLiteral("pages.tmp")), [&](TQuendrix& q) {
            for (int i = 1; i <= n; ++i) {
                if (i == 2 && message)
                    q.SetMessage(QStringLiteral("二枚目の後で用紙を替えます"));
                q.NText(150, 150, QStringLiteral("PAGE-%1").arg(i), QStringLiteral("ＭＳ ゴシック"), 12, QString(),
                        QStringLiteral("黒"), QStringLiteral("OFF"), QStringLiteral("LEFT"), 0);
                q.Ejectpage();
            }
        });
    }
    QStringList record(TPQdrDEF& s, int* result = nullptr, const QString& failing = QString())
    {
        QStringList log;
        SetPrintJobsFactory([&](QPrinter&) { return std::make_unique<RecordingJobs>(log, failing); });
        const int r = RunPrint(s);
        if (result)
            *result = r;
        SetPrintJobsFactory({});
        return log;
    }
};

TEST_F(DriverTest, EveryCommandPrintsToOnePdfWithTextPositionsAndOrientations)
{
    const QString data = writeEveryCommandDoc(dir.path());
    const QString pdf = dir.filePath(QStringLiteral("every.pdf"));
    TPQdrDEF s = settings(data, pdf);
    s.PageBango.Switch = true;
    s.PageBango.ParamCount = 2;
    s.PageBango.Left = 1050;
    s.PageBango.Top = 60;
    s.PageBango.Alignment = 1;
    EXPECT_EQ(RunPrint(s), -1);
    if (qEnvironmentVariableIsSet("NV_PRINT_KEEP"))
        QFile::copy(pdf, qEnvironmentVariable("NV_PRINT_KEEP") + QStringLiteral("/every.pdf"));
    ASSERT_EQ(pdfPages(pdf), 3);
    EXPECT_EQ(pdfPageSizes(pdf, 3), (QStringList{"595x842", "842x595", "595x842"}));
    const QString p1 = pdfText(pdf, 1, 1), p2 = pdfText(pdf, 2, 2), p3 = pdfText(pdf, 3, 3);
    EXPECT_TRUE(p1.contains(QStringLiteral("ALPHA請求書"))) << p1.toStdString();
    EXPECT_TRUE(p1.contains(QStringLiteral("PAGEONE"))) << p1.toStdString();
    EXPECT_TRUE(p1.contains(QStringLiteral("LABEL")) == false);   // "&" lines define fields, they draw nothing
    EXPECT_TRUE(p1.contains(QStringLiteral("(1/3)")));
    EXPECT_TRUE(p2.contains(QStringLiteral("BETA横向き")));
    EXPECT_TRUE(p2.contains(QStringLiteral("(2/3)")));
    EXPECT_TRUE(p3.contains(QStringLiteral("GAMMA明細")));
    EXPECT_TRUE(p3.contains(QStringLiteral("Consulting")));
    EXPECT_TRUE(p3.contains(QStringLiteral("Travel")));
    EXPECT_TRUE(p3.contains(QStringLiteral("8,250")));
    // One job: the message was shown, and no page was lost to it.
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().Text, QStringLiteral("用紙を交換してください"));
    // Rows of a repeated field go down one pitch each.
    const QImage page3 = pdfPageImage(pdf, 3, 254, dir.path());
    ASSERT_FALSE(page3.isNull());
    EXPECT_GT(darkIn(page3, QRect(200, 1600, 150, 40)), 0);
    EXPECT_GT(darkIn(page3, QRect(200, 1660, 150, 40)), 0);
    // Text position from the PDF: the title is centred on x = 105 mm, 15 mm from the top.
    const QImage page1 = pdfPageImage(pdf, 1, 254, dir.path());
    const QRect title = inkBox(page1, QRect(0, 140, 2100, 70));
    EXPECT_NEAR((title.left() + title.right()) / 2.0, 1050, 10);
    EXPECT_GE(title.top(), 150);
    EXPECT_LE(title.top(), 165);
}

TEST_F(DriverTest, RefusalsAndCancelledDialog)
{
    const QString notPrintData = dir.filePath(QStringLiteral("x.tmp"));
    writeBytes(notPrintData, "TEXT;1;1;x;F;9;;黒;1;LEFT;0;0;\r\n");
    TPQdrDEF s = settings(notPrintData, dir.filePath(QStringLiteral("x.pdf")));
    EXPECT_EQ(RunPrint(s), 0);
    EXPECT_EQ(messages.last().Text, QStringLiteral("<QUENDRIX>印刷データではありません。"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("x.pdf"))));
    TPQdrDEF missing = settings(dir.filePath(QStringLiteral("none.tmp")), dir.filePath(QStringLiteral("x.pdf")));
    EXPECT_EQ(RunPrint(missing), 0);
    EXPECT_EQ(messages.last().Text, QStringLiteral("<") + dir.filePath(QStringLiteral("none.tmp")) + QStringLiteral("> が見つかりません。"));
    TPQdrDEF s2 = settings(pagesDoc(2), dir.filePath(QStringLiteral("c.pdf")));
    s2.ShowDLG = true;
    int asked = 0;
    SetPrintDialogProc([&](QPrinter&, int minPage, int maxPage, TQdrPrintRange&) {
        ++asked;
        EXPECT_EQ(minPage, 1);
        EXPECT_EQ(maxPage, 2);
        return false;
    });
    EXPECT_EQ(RunPrint(s2), 0);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("c.pdf"))));
}

TEST_F(DriverTest, CopiesRangesAndCancelStayInOnePdf)
{
    const QString data = pagesDoc(3);
    const QString pdf = dir.filePath(QStringLiteral("copies.pdf"));
    TPQdrDEF s = settings(data, pdf);
    s.Copies = 2;
    s.Collate = 1;
    EXPECT_EQ(RunPrint(s), -1);
    EXPECT_EQ(pdfPages(pdf), 6);   // both copies in the same file
    const QString text = pdfText(pdf).simplified();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("PAGE-1.*PAGE-2.*PAGE-3.*PAGE-1.*PAGE-2.*PAGE-3")).match(text).hasMatch());

    TPQdrDEF out = settings(data, pdf);
    out.Copies = 100;   // outside 1..99: one copy
    EXPECT_EQ(RunPrint(out), -1);
    EXPECT_EQ(pdfPages(pdf), 3);

    TPQdrDEF range = settings(data, pdf);
    range.ShowDLG = true;
    SetPrintDialogProc([](QPrinter&, int, int, TQdrPrintRange& r) {
        r.Pages = true;
        r.From = 2;
        r.To = 3;
        return true;
    });
    EXPECT_EQ(RunPrint(range), -1);
    EXPECT_EQ(pdfPages(pdf), 2);
    EXPECT_FALSE(pdfText(pdf).contains(QStringLiteral("PAGE-1")));
    SetPrintDialogProc({});

    // The pages are drawn off the UI thread. Cancel answered "No" after the first
    // page goes on; answered "Yes" after the second keeps those two pages in the file.
    bool offUiThread = true;
    SetPrintPageHook([&](int printed) {
        offUiThread = offUiThread && QThread::currentThread() != QApplication::instance()->thread();
        if (printed <= 2)
            pressCancel(messages, printed == 1 ? mrNo : mrYes);
    });
    const int before = messages.count();
    TPQdrDEF cancel = settings(data, pdf);
    EXPECT_EQ(RunPrint(cancel), 0);
    EXPECT_TRUE(offUiThread);
    EXPECT_EQ(pdfPages(pdf), 2);
    EXPECT_EQ(messages.count() - before, 2);
    EXPECT_EQ(messages.last().Text, QStringLiteral("印刷を中止しますか？"));
}

TEST_F(DriverTest, PrinterJobsSplitOnlyForMessagesAndCollatedCopies)
{
    int result = 0;
    TPQdrDEF s = settings(pagesDoc(3, true));
    s.PdfFileName = dir.filePath(QStringLiteral("unused.pdf"));   // a device is needed on machines without printers
    EXPECT_EQ(record(s, &result), (QStringList{"begin0", "page0", "end", "begin0", "end"}));
    EXPECT_EQ(result, -1);
    EXPECT_EQ(messages.last().Text, QStringLiteral("二枚目の後で用紙を替えます"));

    // An orientation change is a new page of the same job.
    const QString turned = writeDoc(dir.filePath(QStringLiteral("t.tmp")), [](TQuendrix& q) {
        q.Line(1, 1, 2, 2, 1, 0, QStringLiteral("黒"));
        q.Ejectpage();
        q.PrintLandscape();
        q.Line(1, 1, 2, 2, 1, 0, QStringLiteral("黒"));
        q.Ejectpage();
    });
    TPQdrDEF t = settings(turned, s.PdfFileName);
    EXPECT_EQ(record(t), (QStringList{"begin0", "page1", "end"}));

    TPQdrDEF c = settings(pagesDoc(2), s.PdfFileName);
    c.Copies = 2;
    c.Collate = 1;
    EXPECT_EQ(record(c), (QStringList{"begin0", "page0", "end", "begin0", "page0", "end"}));

    // Cancelled on a printer: the job is withdrawn.
    SetPrintPageHook([&](int) { pressCancel(messages, mrYes); });
    TPQdrDEF x = settings(pagesDoc(3), s.PdfFileName);
    EXPECT_EQ(record(x, &result), (QStringList{"begin0", "abort"}));
    EXPECT_EQ(result, 0);
}

TEST_F(DriverTest, PageRangeWithATwoPageFormKeepsTheFormPagesInStep)
{
    const QString form = dir.filePath(QStringLiteral("two.fom"));
    writeBytes(form, QStringLiteral("TEXT;100;2800;FORM-A;ＭＳ ゴシック;10;;黒;OFF;LEFT;0;0;\r\n"
                                    "&;300;300;NAME;ＭＳ ゴシック;10;;黒;1;LEFT;0;0;0;\r\n"
                                    "E;\r\n"
                                    "TEXT;100;2800;FORM-B;ＭＳ ゴシック;10;;黒;OFF;LEFT;0;0;\r\n"
                                    "&;300;600;NAME;ＭＳ ゴシック;10;;黒;1;LEFT;0;0;0;\r\n")
                         .toUtf8());
    const QString data = writeDoc(dir.filePath(QStringLiteral("f.tmp")), [](TQuendrix& q) {
        for (int i = 1; i <= 4; ++i) {
            q.SetText(QStringLiteral("NAME"), QStringLiteral("NAME-%1").arg(i), 0, QString());
            q.Ejectpage();
        }
    }, [&](TQuendrix& q) { q.FormFile = form; });
    const QString pdf = dir.filePath(QStringLiteral("form.pdf"));
    TPQdrDEF s = settings(data, pdf);
    s.FormFile = form;
    s.ShowDLG = true;
    SetPrintDialogProc([](QPrinter&, int, int, TQdrPrintRange& r) {
        r.Pages = true;
        r.From = 3;
        r.To = 4;
        return true;
    });
    EXPECT_EQ(RunPrint(s), -1);
    ASSERT_EQ(pdfPages(pdf), 2);
    const QString p1 = pdfText(pdf, 1, 1), p2 = pdfText(pdf, 2, 2);
    EXPECT_TRUE(p1.contains(QStringLiteral("FORM-A")) && p1.contains(QStringLiteral("NAME-3"))) << p1.toStdString();
    EXPECT_TRUE(p2.contains(QStringLiteral("FORM-B")) && p2.contains(QStringLiteral("NAME-4"))) << p2.toStdString();
    const QImage img = pdfPageImage(pdf, 2, 254, dir.path());
    EXPECT_GT(darkIn(img, QRect(300, 600, 200, 40)), 0);   // the second group's position
    EXPECT_EQ(darkIn(img, QRect(300, 300, 200, 40)), 0);
}

} // namespace

namespace {

// A printer that refuses the job at its start, at a page or at its end: the run
// is not reported as printed, and the user is told.
TEST_F(DriverTest, AFailedPrinterJobIsToldAndNeverReportedAsPrinted)
{
    struct Case { const char* failing; QStringList log; const char* message; };
    const Case cases[] = {
        {"begin", {}, "印刷を開始できませんでした。プリンタの状態を確認してください。"},
        {"page", {"begin0", "page0", "abort"}, "印刷を最後まで送れませんでした。プリンタの状態を確認してください。"},
        {"end", {"begin0", "page0", "page0", "end"}, "印刷を最後まで送れませんでした。プリンタの状態を確認してください。"},
    };
    const QString data = pagesDoc(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        TPQdrDEF s = settings(data, dir.filePath(QStringLiteral("unused.pdf")));
        const int before = messages.count();
        int result = 1;
        EXPECT_EQ(record(s, &result, QString::fromLatin1(c.failing)), c.log);
        EXPECT_EQ(result, 0);
        ASSERT_EQ(messages.count() - before, 1);
        EXPECT_EQ(messages.last().Text, QString::fromUtf8(c.message));
        EXPECT_EQ(messages.last().DlgType, mtError);
    }
}

// A PDF is written beside its target and takes the target's place only whole:
// a full disk or a missing folder leave the previous file, no work file, and a
// message; with room again the same print completes.
TEST_F(DriverTest, PdfOnAFullDiskOrInAMissingFolderKeepsTheOldFileAndSaysSo)
{
    const QString one = dir.filePath(QStringLiteral("one.tmp"));
    ASSERT_TRUE(QFile::copy(pagesDoc(1), one));
    const QString data = pagesDoc(12);
    const QString missing = dir.filePath(QStringLiteral("no/such/folder/out.pdf"));
    TPQdrDEF m = settings(data, missing);
    EXPECT_EQ(RunPrint(m), 0);
    EXPECT_EQ(messages.last().Text, QStringLiteral("PDFファイル<") + missing
                                        + QStringLiteral(">を作成できませんでした。保存先のフォルダ、空き容量、書き込みの権限を確認してください。"));
    EXPECT_FALSE(QFileInfo::exists(missing));

    nvtest::FullFileSystem fs;
    const QString pdf = fs.filePath(QStringLiteral("report.pdf"));
    TPQdrDEF first = settings(one, pdf);
    ASSERT_EQ(RunPrint(first), -1);
    ASSERT_TRUE(QdrPdfFileComplete(pdf));
    const QByteArray old = readBytes(pdf);
    EXPECT_EQ(QFileInfo(pdf).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    fs.fill(8192);
    const int before = messages.count();
    TPQdrDEF full = settings(data, pdf);
    EXPECT_EQ(RunPrint(full), 0);
    ASSERT_EQ(messages.count() - before, 1);
    EXPECT_EQ(messages.last().Text, QStringLiteral("PDFファイル<") + pdf
                                        + QStringLiteral(">を作成できませんでした。保存先のフォルダ、空き容量、書き込みの権限を確認してください。"));
    EXPECT_EQ(readBytes(pdf), old);
    EXPECT_EQ(QDir(fs.path()).entryList(QDir::Files), QStringList{QStringLiteral("report.pdf")});

    fs.makeRoom();
    TPQdrDEF again = settings(data, pdf);
    EXPECT_EQ(RunPrint(again), -1);
    EXPECT_EQ(pdfPages(pdf), 12);
    EXPECT_GT(QFileInfo(pdf).size(), 8192);   // more than the full disk had room for
    EXPECT_EQ(QDir(fs.path()).entryList(QDir::Files), QStringList{QStringLiteral("report.pdf")});
}

// The work files beside a PDF: "~<name>.<6 chars>.pdf".
QStringList workFiles(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("~*.pdf")}, QDir::Files | QDir::Hidden);
}

// A PDF print killed at any moment leaves at most its work file, and the user's
// PDF whole or as it was; the next print, or the next start of the print
// library in another process, removes the work file.
TEST_F(DriverTest, AKilledPdfPrintLeavesNoWorkFileForGood)
{
    if (nvtest::isCrashChild()) {
        // The same user as the parent: the registrations are in its data folder.
        qputenv("XDG_DATA_HOME", nvtest::crashArg(QStringLiteral("DATAHOME")).toUtf8());
        if (nvtest::crashArg(QStringLiteral("START")) == u"1") {
            TVDBPrint::Instance();
            return;
        }
        TPQdrDEF s = settings(nvtest::crashArg(QStringLiteral("DATA")), nvtest::crashArg(QStringLiteral("PDF")));
        EXPECT_EQ(RunPrint(s), -1);
        return;
    }
    const QString data = pagesDoc(4);
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    nvtest::CrashPlan plan;
    plan.args[QStringLiteral("DATAHOME")] = qEnvironmentVariable("XDG_DATA_HOME");
    plan.args[QStringLiteral("DATA")] = data;
    plan.args[QStringLiteral("PDF")] = pdf;
    const QStringList points = nvtest::crashPointsReached(plan);
    ASSERT_TRUE(points.contains(QStringLiteral("print.work-created"))) << points.join(u' ').toStdString();
    ASSERT_TRUE(points.contains(QStringLiteral("print.before-rename")));
    ASSERT_EQ(pdfPages(pdf), 4);
    EXPECT_TRUE(workFiles(dir.path()).isEmpty());
    struct Kill { QString point; int hit; };
    const Kill kills[] = {{QStringLiteral("print.work-created"), 1}, {QStringLiteral("print.page-drawn"), 1},
                          {QStringLiteral("print.page-drawn"), 3},      {QStringLiteral("print.before-rename"), 1}};
    bool byStart = false;
    for (const Kill& k : kills) {
        plan.atPoint = k.point;
        plan.pointHit = k.hit;
        const nvtest::CrashOutcome out = nvtest::runCrashChild(plan);
        ASSERT_TRUE(out.killed) << out.describe().toStdString();
        EXPECT_EQ(workFiles(dir.path()).size(), 1) << k.point.toStdString() << k.hit;
        EXPECT_EQ(pdfPages(pdf), 4) << k.point.toStdString();   // the last whole PDF stays
        byStart = !byStart;
        if (byStart) {
            nvtest::CrashPlan start;
            start.args = plan.args;
            start.args[QStringLiteral("START")] = QStringLiteral("1");
            EXPECT_EQ(nvtest::runCrashChild(start).exitCode, 0);
        } else {
            TPQdrDEF s = settings(data, pdf);
            EXPECT_EQ(RunPrint(s), -1);
            EXPECT_EQ(pdfPages(pdf), 4);
        }
        EXPECT_TRUE(workFiles(dir.path()).isEmpty()) << k.point.toStdString() << k.hit << (byStart ? " start" : " print");
        EXPECT_TRUE(QDir(QdrPdfWorkFolder()).entryList(QDir::Files).isEmpty());
    }
}

// The work file of a print that is still running survives a cleanup, however
// it is asked for; a registration whose process is gone does not.
TEST_F(DriverTest, TheWorkFileOfALivePrintSurvivesACleanup)
{
    const QString pdf = dir.filePath(QStringLiteral("live.pdf"));
    QStringList during;
    int removed = -1;
    SetPrintPageHook([&](int printed) {
        if (printed == 2) {
            removed = QdrRemoveStalePdfWork();
            during = workFiles(dir.path());
        }
    });
    TPQdrDEF s = settings(pagesDoc(3), pdf);
    EXPECT_EQ(RunPrint(s), -1);
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(during.size(), 1);
    EXPECT_EQ(pdfPages(pdf), 3);
    EXPECT_TRUE(workFiles(dir.path()).isEmpty());
    // A file that merely looks like a work file and was never registered stays.
    writeBytes(dir.filePath(QStringLiteral("~mine.abcdef.pdf")), "%PDF-");
    EXPECT_EQ(QdrRemoveStalePdfWork(), 0);
    EXPECT_EQ(workFiles(dir.path()), QStringList{QStringLiteral("~mine.abcdef.pdf")});
}

// JAN bar codes are drawn from their digits and read back by a scanner; a
// wrong check digit is refused with a red mark on the page and a line in the
// error log; a damaged metafile draws nothing and is logged.
TEST_F(DriverTest, JanBarCodesPrintAndWhatCannotBePrintedIsMarked)
{
    const QString wmf = dir.filePath(QStringLiteral("chart.wmf"));
    writeBytes(wmf, QByteArray("\xD7\xCD\xC6\x9A", 4) + QByteArray(60, '\0'));
    QFile::remove(PrintErrorLogPath());
    const QString data = writeDoc(dir.filePath(QStringLiteral("jan.tmp")), [&](TQuendrix& q) {
        auto jan = [&](int y, const QString& digits) {
            q.NText(200, y, digits, QStringLiteral("JAN"), 36, QString(), QStringLiteral("黒"), QStringLiteral("OFF"),
                    QStringLiteral("LEFT"), 0);
        };
        jan(200, QStringLiteral("490123456789"));     // the check digit 4 is added
        jan(800, QStringLiteral("4901234567890"));    // wrong check digit
        jan(1400, QStringLiteral("4901234"));         // EAN-8, check digit 7
        q.Image(1200, 1400, 1800, 1800, wmf, 0);
        q.Ejectpage();
    });
    const QString pdf = dir.filePath(QStringLiteral("jan.pdf"));
    TPQdrDEF s = settings(data, pdf);
    ASSERT_EQ(RunPrint(s), -1);
    const QImage page = pdfPageImage(pdf, 1, 254, dir.path());
    ASSERT_FALSE(page.isNull());
    auto scan = [&](const QRect& r) {
        const QString png = dir.filePath(QStringLiteral("scan.png"));
        page.copy(r).save(png);
        return runTool(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--raw"), png}).trimmed();
    };
    auto red = [&](const QRect& r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = page.pixelColor(x, y);
                n += c.red() > 200 && c.green() < 80 && c.blue() < 80;
            }
        return n;
    };
    EXPECT_EQ(scan(QRect(100, 150, 1000, 450)), QStringLiteral("4901234567894"));
    EXPECT_EQ(scan(QRect(100, 750, 1000, 450)), QString());
    EXPECT_GT(red(QRect(150, 750, 900, 300)), 100);
    EXPECT_EQ(scan(QRect(100, 1350, 900, 450)), QStringLiteral("49012347"));
    EXPECT_EQ(red(QRect(100, 150, 1000, 450)), 0);
    EXPECT_EQ(red(QRect(1200, 1400, 600, 400)), 0);
    const QString log = QString::fromUtf8(readBytes(PrintErrorLogPath()));
    EXPECT_TRUE(log.contains(QStringLiteral("チェックデジットが違います: 4901234567890 (正しくは 4)"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("画像を読み込めません"))) << log.toStdString();
}

// The scale of the device settings enlarges or reduces the printed page; the
// print quality is the resolution the page is drawn at, and the drawing keeps
// its size.
TEST_F(DriverTest, ScaleAndPrintQualityReachThePrintedPage)
{
    const QString data = writeDoc(dir.filePath(QStringLiteral("box.tmp")), [](TQuendrix& q) {
        q.Box(100, 100, 1100, 1100, 5, 0, QStringLiteral("黒"), QStringLiteral("白"), 1);
        q.Ejectpage();
    });
    const QString pdf = dir.filePath(QStringLiteral("box.pdf"));
    struct Case { int scale; int quality; int dpi; double size; double left; };
    const Case cases[] = {{100, -4, 1200, 1000, 100}, {50, -4, 1200, 500, 50}, {150, -2, 300, 1500, 150},
                          {0, -1, 150, 1000, 100}, {100, 600, 600, 1000, 100}};
    for (const Case& c : cases) {
        TPQdrDEF s = settings(data, pdf);
        s.Scale = c.scale;
        s.PrintQuality = c.quality;
        int dpi = 0;
        SetPrintPageHook([&](int) { dpi = TVDBPrint::Instance().Printer().resolution(); });
        ASSERT_EQ(RunPrint(s), -1);
        EXPECT_EQ(dpi, c.dpi) << c.scale << " " << c.quality;
        const QImage page = pdfPageImage(pdf, 1, 254, dir.path());
        const QRect box = inkBox(page, page.rect());
        EXPECT_NEAR(box.width(), c.size, 10) << c.scale << " " << c.quality;
        EXPECT_NEAR(box.left(), c.left, 5) << c.scale << " " << c.quality;
        TPQdrDEF back = PrintDefDefaults();
        TVDBPrint::Instance().GetDevMode(back);
        EXPECT_EQ(back.Scale, c.scale);
        EXPECT_EQ(back.PrintQuality, c.quality);
        EXPECT_EQ(back.YResolution, c.dpi);
    }
}

TEST(PdfFileCheck, OnlyAWholeFileWithItsTrailerPasses)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("a.pdf"));
    {
        QPdfWriter w(pdf);
        QPainter p(&w);
        p.drawText(100, 100, QStringLiteral("whole"));
    }
    ASSERT_TRUE(QdrPdfFileComplete(pdf));
    const QByteArray whole = readBytes(pdf);
    const QString cut = dir.filePath(QStringLiteral("cut.pdf"));
    for (qsizetype keep : {qsizetype(0), qsizetype(4096), whole.size() / 2, whole.size() - 8}) {
        writeBytes(cut, whole.left(keep));
        EXPECT_FALSE(QdrPdfFileComplete(cut)) << keep;
    }
    // A block lost in the middle moves the table away from where the trailer points.
    QByteArray holed = whole;
    holed.remove(whole.size() / 3, 512);
    writeBytes(cut, holed);
    EXPECT_FALSE(QdrPdfFileComplete(cut));
    EXPECT_FALSE(QdrPdfFileComplete(dir.filePath(QStringLiteral("none.pdf"))));
}

} // namespace

namespace {

// Another converter and other bounds for one test; the kept results go with them.
struct ConverterScope {
    QString program;
    TQdrMetafileLimits limits;
    ConverterScope(const QString& stand, const TQdrMetafileLimits& l)
        : program(QdrSetMetafileConverter(stand)), limits(QdrSetMetafileLimits(l))
    {
        QdrForgetMetafiles();
    }
    ~ConverterScope()
    {
        QdrSetMetafileConverter(program);
        QdrSetMetafileLimits(limits);
        QdrForgetMetafiles();
    }
};

} // namespace

// A metafile past the bounds (output, time, memory) or whose
// conversion fails, even by a crash, draws nothing and is logged; the page
// prints, within seconds, and the program goes on.
TEST_F(DriverTest, MetafilesPastTheBoundsOrFailingLeaveThePagePrinted)
{
    const QString good = dir.filePath(QStringLiteral("good.wmf"));
    MetaBytes blueRect;
    blueRect.w32(7).w16(0x02FC).w16(0).w32(0x00FF0000).w16(0).w32(4).w16(0x012D).w16(0)   // blue brush
        .w32(7).w16(0x041B).w16(1000).w16(1000).w16(0).w16(0);
    writeBytes(good, wmfWith(blueRect.b, 1000, 1000));
    const QString manyWmf = dir.filePath(QStringLiteral("many.wmf")), manyEmf = dir.filePath(QStringLiteral("many.EMF"));
    writeBytes(manyWmf, wmfRectangles(300000));   // 4 MB
    writeBytes(manyEmf, emfEllipses(40000));      // 1 MB, some 7 MB of SVG
    const TQdrMetafileLimits usual = QdrMetafileLimits();
    TQdrMetafileLimits quick = usual;
    quick.TimeoutMs = 1500;
    TQdrMetafileLimits small = usual;
    small.MaxSvgBytes = 1024 * 1024;
    TQdrMetafileLimits narrow = usual;
    narrow.MemoryBytes = 256 * 1024 * 1024;
    const QString real = QdrMetafileConverter();
    const QString tooLarge = QStringLiteral("変換結果が大きすぎます（上限 %1 MB）").arg(usual.MaxSvgBytes / (1024 * 1024));
    const struct {
        const char* name;
        QString picture;
        QString converter;
        TQdrMetafileLimits limits;
        QString why;
    } cases[] = {
        {"a WMF drawing past the output bound", manyWmf, real, usual, tooLarge},
        {"an EMF drawing past the output bound", manyEmf, real, usual, tooLarge},
        {"a crash", good, standInConverter(dir.path(), QStringLiteral("crash"), QStringLiteral("kill -SEGV $$")), usual,
         QStringLiteral("変換中に異常終了しました")},
        {"time", good, standInConverter(dir.path(), QStringLiteral("hang"), QStringLiteral("exec sleep 60")), quick,
         QStringLiteral("変換が1.5秒以内に終わりません")},
        {"output", good, standInConverter(dir.path(), QStringLiteral("flood"), QStringLiteral("cat > /dev/null; exec cat /dev/zero")),
         small, QStringLiteral("変換結果が大きすぎます（上限 1 MB）")},
        {"memory", good,
         standInConverter(dir.path(), QStringLiteral("greedy"),
                          QStringLiteral("cat > /dev/null; exec python3 -c 'x = bytearray(512 * 1024 * 1024)'")),
         narrow, QStringLiteral("変換できません（終了コード 1）")},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer build bounds its own converter by the sanitizer's
        // resident-memory limit instead of an address-space bound, which a
        // stand-in program without the sanitizer does not carry.
        if (t.limits.MemoryBytes != usual.MemoryBytes)
            continue;
#endif
        ConverterScope scope(t.converter, t.limits);
        QFile::remove(PrintErrorLogPath());
        const QString data = writeDoc(dir.filePath(QStringLiteral("pic.tmp")), [&](TQuendrix& q) {
            q.NText(150, 150, QStringLiteral("PAGE-1"), QStringLiteral("ＭＳ ゴシック"), 12, QString(),
                    QStringLiteral("黒"), QStringLiteral("OFF"), QStringLiteral("LEFT"), 0);
            q.Image(200, 400, 1200, 1400, t.picture, 0);
            q.Ejectpage();
        });
        const QString pdf = dir.filePath(QStringLiteral("pic.pdf"));
        QFile::remove(pdf);
        TPQdrDEF s = settings(data, pdf);
        QElapsedTimer clock;
        clock.start();
        ASSERT_EQ(RunPrint(s), -1);
        EXPECT_LT(clock.elapsed(), 8000);
        EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("PAGE-1")));
        const QImage page = pdfPageImage(pdf, 1, 50, dir.path());
        ASSERT_FALSE(page.isNull());
        int drawn = 0;
        for (int y = 90; y < 270; ++y)
            for (int x = 50; x < 230; ++x)
                drawn += page.pixel(x, y) != qRgb(255, 255, 255);
        EXPECT_EQ(drawn, 0);
        const QString log = QString::fromUtf8(readBytes(PrintErrorLogPath()));
        EXPECT_TRUE(log.contains(QStringLiteral("画像を読み込めません %1（%2）").arg(t.picture, t.why))) << log.toStdString();
    }
    // The same picture with the real converter is drawn.
    QdrForgetMetafiles();
    const QString data = writeDoc(dir.filePath(QStringLiteral("pic.tmp")), [&](TQuendrix& q) {
        q.Image(200, 400, 1200, 1400, good, 0);
        q.Ejectpage();
    });
    const QString pdf = dir.filePath(QStringLiteral("good.pdf"));
    TPQdrDEF s = settings(data, pdf);
    ASSERT_EQ(RunPrint(s), -1);
    const QImage page = pdfPageImage(pdf, 1, 50, dir.path());
    ASSERT_FALSE(page.isNull());
    EXPECT_TRUE(isBlue(page.pixel(160, 180)));
}
