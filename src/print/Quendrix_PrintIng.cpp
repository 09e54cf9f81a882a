/*
 * Turns a settings record into printed pages. RunPrint and PrintCurrentPage both go through
 * runPrint, which checks the files, sets up the QPrinter held by TVDBPrint, settles range and
 * copies, and hands a Run record to printLoop. That loop reaches the output only through
 * IQdrPrintJobs, so a factory can put something else in the printer's place, and it reports back
 * through the flags in Run. Order matters: printer, paper, PDF name and device settings come
 * before the dialog, and the jobs object is destroyed before the printer's file name or
 * orientation is put back.
 */
#include "print/Quendrix_PrintIng.h"

#include "print/Quendrix_Imagedsp.h"
#include "print/Quendrix_Vdb.h"
#include "print/QuendrixPdfWork.h"
#include "print/QuendrixServices.h"

#include "common/uAccMessage.h"
#include "platform/core/CrashPoint.h"
#include "platform/os/Process.h"
#include "ui/xBackgroundWork.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// A CUPS queue that refuses jobs still lets Qt begin and end one without an
// error, and the job is lost: the queue is asked first, through the CUPS
// client's lpstat (without it nothing is known and the job is sent).
bool queueAcceptsJobs(const QString& name)
{
    // An empty name is no queue, so there is nothing to ask.
    if (name.isEmpty())
        return true;
    platform::ProcessOptions o;
    o.program = QStringLiteral("lpstat");
    o.arguments = {QStringLiteral("-a"), name};
    o.timeoutMs = 5000;
    // The reply is searched for English words below, so lpstat must not answer in the user's
    // language.
    o.environment = {QStringLiteral("LC_ALL=C"), QStringLiteral("LANG=C")};
    const platform::ProcessResult r = platform::runProcess(o);
    // Whatever keeps lpstat from succeeding counts as no answer; only a clear refusal holds a job
    // back.
    if (!r.succeeded())
        return true;
    if (!r.standardOutput.contains("not accepting"))
        return true;
    WritePrintErrorLog(QStringLiteral("PRINT.開始:%1").arg(QString::fromLocal8Bit(r.standardOutput).trimmed()));
    return false;
}

// Drives one QPainter over a QPrinter it does not own, so the printer must outlive it. A job lasts
// from the painter's begin to its end, and the same object can begin another one afterwards, which
// printLoop does for collated copies and message pauses.
class PrinterJobs : public IQdrPrintJobs {
public:
    explicit PrinterJobs(QPrinter& p) : m_printer(p) {}
    ~PrinterJobs() override
    {
        // Leaves the printer without an active painter even when an exception skipped EndJob.
        if (m_painter.isActive())
            m_painter.end();
    }
    bool BeginJob(int orientation) override
    {
        if (!IsPdf() && !queueAcceptsJobs(m_printer.printerName()))
            return false;
        // A new orientation applies to the page that is started next, so it is set before begin
        // here and before newPage in NewPage.
        setOrientation(orientation);
        return m_painter.begin(&m_printer);
    }
    bool NewPage(int orientation) override
    {
        setOrientation(orientation);
        return m_printer.newPage();
    }
    bool EndJob() override
    {
        // With no active painter there is nothing to end, and the printer's state alone decides
        // the result.
        bool ok = true;
        if (m_painter.isActive())
            ok = m_painter.end();
        return ok && m_printer.printerState() != QPrinter::Error;
    }
    void AbortJob() override
    {
        // The abort comes before the painter's end, because ending first would complete the job.
        m_printer.abort();
        if (m_painter.isActive())
            m_painter.end();
    }
    QPainter* Painter() override { return &m_painter; }
    int DpiX() const override { return m_printer.logicalDpiX(); }
    int DpiY() const override { return m_printer.logicalDpiY(); }
    int PaperLengthMM() const override
    {
        // The full rectangle includes the margins and follows the orientation: A4 gives 297 in
        // portrait and 210 in landscape.
        return QdrRound(m_printer.pageLayout().fullRect(QPageLayout::Millimeter).height());
    }
    bool IsPdf() const override { return m_printer.outputFormat() == QPrinter::PdfFormat; }

private:
    void setOrientation(int o)
    {
        // Only 1 means landscape; every other value is taken as portrait.
        const auto want = o == 1 ? QPageLayout::Landscape : QPageLayout::Portrait;
        if (m_printer.pageLayout().orientation() != want)
            m_printer.setPageOrientation(want);
    }
    QPrinter& m_printer;
    QPainter m_painter;
};

// The replaceable functions live in function-local statics, created at first use. An empty one
// means the built-in dialog, the real printer jobs, or no page hook.
TQdrPrintDialogProc& dialogProc()
{
    static TQdrPrintDialogProc p;
    return p;
}

TQdrJobsFactory& jobsFactory()
{
    static TQdrJobsFactory f;
    return f;
}

TQdrPageHook& pageHook()
{
    static TQdrPageHook h;
    return h;
}

// `range` goes both ways: its From and To fill the dialog, and the user's choice comes back in it.
// On a cancelled dialog it is left as it was.
bool defaultPrintDialog(QPrinter& printer, int minPage, int maxPage, TQdrPrintRange& range)
{
    QPrintDialog dlg(&printer, QApplication::activeWindow());
    dlg.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintCollateCopies);
    dlg.setMinMax(minPage, maxPage);
    printer.setFromTo(range.From, range.To);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    range.Pages = printer.printRange() == QPrinter::PageRange;
    if (range.Pages) {
        // Keeps the choice inside the document: with pages 1 to 5, an entered 3 to 9 becomes 3 to
        // 5. Without a chosen page range, From and To keep the values passed in.
        range.From = std::max(minPage, printer.fromPage());
        range.To = std::min(maxPage, printer.toPage());
    }
    range.Collate = printer.collateCopies();
    return true;
}

bool notFound(const QString& name)
{
    fnMessageDlg(QStringLiteral("<") + name + QStringLiteral("> が見つかりません。"), mtError, mbOK);
    return false;
}

// One run of the page loop.
struct Run {
    TQdrInterpreter interp;
    TQdrPrintText data, form;
    bool hasForm = false;
    TQdrPrintRange range;
    int dataPages = 1;
    int formPages = 1;
    // Passes printLoop makes over the pages; 1 when the printer multiplies the sheets itself.
    int copies = 1;
    double scale = 1.0;   // of the device settings
    bool collateJobs = false;
    // printLoop sets the flags below instead of returning a result, and runPrint picks the
    // message, the fate of the PDF work file and its own return value from them.
    bool cancelled = false;
    bool failed = false;
    bool started = false;   // a job was begun
    bool notStarted = false;   // the first job could not begin
    // Counts over all copies, unlike the page number in the progress window, which starts again
    // with each copy.
    int printed = 0;
};

// Marks the run failed with the reason for the log.
void fail(Run& r, const QString& reason)
{
    // This only records the failure; the caller has to leave the loop itself.
    r.failed = true;
    WritePrintErrorLog(QStringLiteral("PRINT.メイン:%1").arg(reason));
}

void printLoop(Run& r, IQdrPrintJobs& jobs, const std::function<bool(int)>& afterPage)
{
    TQdrInterpreter& in = r.interp;
    const QStringList orient = in.PageOrientations(r.data, in.Def.Orientation);
    auto orientationOf = [&](int k) {
        bool ok = false;
        // value() gives an empty string past the end of the list, toInt then fails, and the page
        // takes the orientation of the settings. This covers pages that have a form but no data.
        const int o = orient.value(k - 1).toInt(&ok);
        return ok ? o : in.Def.Orientation;
    };
    in.LeftOffset = in.Def.LMARGIN;
    in.TopOffset = in.Def.TMARGIN;
    in.EvenPageOffset = in.Def.ELMARGIN;
    if (r.hasForm)
        in.HensuuYomikomi(in.Def.FormFile, 0, 0);

    std::vector<int> pages;
    if (r.range.Pages) {
        for (int k = std::max(1, r.range.From); k <= r.range.To; ++k)
            pages.push_back(k);
    } else {
        // A printed form of several pages is completed: with 2 form pages and 5 data pages, total
        // is ((5 + 1) / 2) * 2 = 6, and page 6 shows the form alone. With 3 form pages and 2 data
        // pages it is 3. Without a printed form, f is 1 and total is the data page count.
        const int f = r.hasForm && in.Def.FORMPRINT ? std::max(1, r.formPages) : 1;
        const int total = (f < r.dataPages) ? ((r.dataPages + f - 1) / f) * f : std::max(f, r.dataPages);
        for (int k = 1; k <= total; ++k)
            pages.push_back(k);
    }
    // A range such as 4 to 2 gives no pages; no job is begun and `started` stays false.
    if (pages.empty())
        return;

    const bool pdf = jobs.IsPdf();
    // Two copies of three pages make six pages in one PDF file, but two jobs of three pages on a
    // printer when collated.
    const int jobCopies = r.collateJobs || pdf ? r.copies : 1;
    if (!jobs.BeginJob(orientationOf(pages.front()))) {
        r.notStarted = true;
        fail(r, QStringLiteral("印刷を開始できません"));
        return;
    }
    r.started = true;
    QString pendingMessage;
    bool first = true;
    // Starts at 1 because the file was reset before the loop. It lets consecutive pages be read on
    // without going back to the start.
    int dataAt = 1;   // page of the data file the reading position is at
    for (int copy = 1; copy <= jobCopies && !r.cancelled; ++copy) {
        // Restarts with each copy, so odd and even pages fall the same way in every copy.
        int printerPage = 0;
        if (copy > 1) {
            if (pdf) {
                // The next copy goes on in the same file, so its first page needs a NewPage like
                // any other.
                first = false;
            } else {
                if (!jobs.EndJob()) {
                    fail(r, QStringLiteral("部数の区切りで印刷を終了できません"));
                    return;
                }
                if (!jobs.BeginJob(orientationOf(pages.front()))) {
                    fail(r, QStringLiteral("次の部の印刷を開始できません"));
                    return;
                }
                // A job just begun already stands on a fresh page; calling NewPage now would put
                // an empty sheet in front.
                first = true;
            }
        }
        for (int k : pages) {
            const int o = orientationOf(k);
            if (!first) {
                bool next = true;
                // The message of the page before is shown now, ahead of the next page. On a
                // printer the job is ended first, so the finished sheets can come out while the
                // user reads, and the new job's first page takes the place of NewPage.
                if (!pendingMessage.isEmpty() && !pdf) {
                    if (!jobs.EndJob()) {
                        fail(r, QStringLiteral("メッセージの前で印刷を終了できません"));
                        return;
                    }
                    fnMessageDlg(pendingMessage, mtInformation, mbOK);
                    if (!jobs.BeginJob(o)) {
                        fail(r, QStringLiteral("メッセージの後で印刷を開始できません"));
                        return;
                    }
                } else {
                    if (!pendingMessage.isEmpty())
                        fnMessageDlg(pendingMessage, mtInformation, mbOK);
                    next = jobs.NewPage(o);
                }
                if (!next) {
                    fail(r, QStringLiteral("改ページできません"));
                    jobs.AbortJob();
                    return;
                }
            }
            first = false;
            pendingMessage.clear();
            ++printerPage;
            const bool even = printerPage % 2 == 0;
            TQdrCanvas cv;
            cv.Painter = jobs.Painter();
            cv.IsPrinter = true;
            cv.DPI = jobs.DpiX();
            // Device dots per tenth of a millimetre, an inch being 254 of them: 600 dpi gives
            // about 2.36.
            cv.XScale = jobs.DpiX() / 254.0;
            cv.YScale = jobs.DpiY() / 254.0;
            cv.Zoom = in.Def.Zoom;
            cv.PaperLengthMM = jobs.PaperLengthMM();
            // The device settings' scale enlarges or reduces the whole page from
            // its top-left corner.
            QPainter* painter = jobs.Painter();
            // Paired with the restore after drawing. Without it the scale would multiply from page
            // to page: 0.5 would become 0.25 on the second page.
            painter->save();
            painter->scale(r.scale, r.scale);
            if (r.hasForm && in.Def.FORMPRINT) {
                // The form is searched from its start for each page; k can be larger than the
                // form's own page count.
                r.form.Reset();
                in.SkipToPage(r.form, k, true);
                in.ImageOut(QStringLiteral("FOM"), r.form, cv, even, 0, 0, 0);
            }
            if (k <= r.dataPages) {
                // Only a jump needs the search from the start. A range beginning at page 3 finds
                // dataAt at 1 and skips; page 4 then reads straight on.
                if (k != dataAt) {
                    r.data.Reset();
                    in.SkipToPage(r.data, k, false);
                }
                // Numbers the pages in a repeating cycle from 1 to FormGroupCount + 1, and
                // ImageOut gets it counted from 0. With FormGroupCount 2, pages 1, 2, 3, 4 pass 0,
                // 1, 2, 0.
                int g = k % (in.FormGroupCount + 1);
                if (g == 0)
                    g = in.FormGroupCount + 1;
                in.DrawPageNo = k;
                in.ImageOut(QStringLiteral("DAT"), r.data, cv, even, g - 1, 0, 0);
                // Drawing a page leaves the file at the start of the next one.
                dataAt = k + 1;
                pendingMessage = in.MessageText;
            }
            painter->restore();
            ++r.printed;
            platform::crashPoint("print.page-drawn");
            if (afterPage && !afterPage(printerPage)) {
                // The break leaves this copy, and the outer loop's condition keeps a further one
                // from starting.
                r.cancelled = true;
                break;
            }
        }
        // No page has number 0, so the next copy's first data page goes back to the start of the
        // file.
        dataAt = 0;
    }
    // A cancelled PDF run takes the EndJob branch, which closes the file properly around the pages
    // already drawn.
    if (r.cancelled && !pdf)
        jobs.AbortJob();
    else if (!jobs.EndJob())
        fail(r, QStringLiteral("印刷を終了できません"));
}

// Replaces target with the finished work file in one step.
bool replaceWithWorkFile(const QString& work, const QString& target)
{
    // std::rename replaces an existing target, which QFile::rename refuses to do. The work file
    // lies beside the target, so no copying between file systems is involved.
    if (std::rename(QFile::encodeName(work).constData(), QFile::encodeName(target).constData()) == 0)
        return true;
    WritePrintErrorLog(QStringLiteral("PRINT.終了:%1 -> %2: %3")
                           .arg(work, target, QString::fromLocal8Bit(std::strerror(errno))));
    return false;
}

void tellPdfNotWritten(const QString& target)
{
    fnMessageDlg(QStringLiteral("PDFファイル<") + target
                     + QStringLiteral(">を作成できませんでした。保存先のフォルダ、空き容量、書き込みの権限を確認してください。"),
                 mtError, mbOK);
}

// With fixedRange set, no dialog is shown and exactly that range is used; a negative
// fixedOrientation means none is given. S is corrected in place (paper, copies, zoom), so the
// caller sees the values used. Returns -1 or 0 as RunPrint does.
int runPrint(TPQdrDEF& S, const TQdrPrintRange* fixedRange, int fixedOrientation)
{
    if (!PrinterReady())
        return 0;
    const QString dataFile = S.DataFile;
    const QString formFile = S.FormFile.trimmed();
    if (!QFileInfo::exists(dataFile)) {
        notFound(dataFile);
        return 0;
    }
    Run r;
    if (!r.data.Open(dataFile) || !r.data.ReadLine().startsWith(QStringLiteral("*QUENDRIX*"))) {
        fnMessageDlg(QStringLiteral("<QUENDRIX>印刷データではありません。"), mtError, mbOK);
        return 0;
    }
    if (!formFile.isEmpty()) {
        if (!QFileInfo::exists(formFile)) {
            notFound(formFile);
            return 0;
        }
        r.hasForm = r.form.Open(formFile);
    }
    TVDBPrint& vdb = TVDBPrint::Instance();
    QPrinter& printer = vdb.Printer();
    // Comes first because choosing a printer can switch the output format and, without any
    // printer, the page size too.
    vdb.SelectPrinter(S.PRINTERNUM);
    // Code 0 means the paper is given by name or dimensions; 9, which is A4, is used when neither
    // matches.
    if (S.PaperSize == 0)
        S.PaperSize = vdb.GetPaperNumber(S.PaperName, S.PaperLength, S.PaperWidth, 9);
    // OutPutPaper, when set, is the sheet in the printer; PaperSize is otherwise used for both.
    vdb.SetPaperSize(S.OutPutPaper != 0 ? S.OutPutPaper : S.PaperSize);
    if (!S.PdfFileName.isEmpty())
        vdb.SetPdfName(S.PdfFileName);
    // Without a printer SelectPrinter falls back to PDF output, which needs a file name to go
    // anywhere.
    if (printer.outputFormat() == QPrinter::PdfFormat && printer.outputFileName().isEmpty()) {
        fnMessageDlg(QStringLiteral("印刷できるプリンタがありません。"), mtError, mbOK);
        WritePrintErrorLog(QStringLiteral("PRINT.開始:%1").arg(QStringLiteral("プリンタも出力ファイルもありません")));
        return 0;
    }
    // Out-of-range values go back to the default and not to the nearest limit: 150 copies become
    // 1, and a zoom of 20 becomes 10.
    if (S.Copies < 1 || S.Copies > 99)
        S.Copies = 1;
    if (S.Zoom < 5 || S.Zoom > 15)
        S.Zoom = 10;
    vdb.SetDevMode(S);
    // Reads the scale that SetDevMode has just stored, so it has to follow that call.
    r.scale = vdb.ScaleFactor();
    printer.setPageOrientation(S.Orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setDocName(S.DocTitlet.left(64));

    r.interp.Def = S;
    r.dataPages = r.interp.CountPages(r.data, true);
    r.formPages = r.hasForm ? std::max(1, r.interp.CountPages(r.form, false)) : 1;
    // printLoop takes it for granted that the data file stands at page 1.
    r.data.Reset();

    if (fixedRange) {
        r.range = *fixedRange;
    } else {
        r.range.From = 1;
        r.range.To = r.dataPages;
        if (S.ShowDLG) {
            // The conditional yields a temporary function object; binding it to a const reference
            // keeps it alive to the end of the block.
            const TQdrPrintDialogProc& proc = dialogProc() ? dialogProc() : TQdrPrintDialogProc(defaultPrintDialog);
            if (!proc(printer, 1, r.dataPages, r.range))
                return 0;
            // The dialog changes the printer's copy count, which is taken back here because the
            // code below works from S.
            S.Copies = std::clamp(printer.copyCount(), 1, 99);
        }
    }
    if (fixedOrientation >= 0)
        printer.setPageOrientation(fixedOrientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
    r.copies = S.Copies;
    // Three collated copies give a printer copy count of 1 and three jobs; uncollated, a count of
    // 3 and one job.
    r.collateJobs = S.Collate == 1 || (S.Copies > 1 && r.range.Collate);
    // Collated copies are separate jobs of one copy each; the printer makes the
    // others itself.
    printer.setCopyCount(r.collateJobs ? 1 : S.Copies);
    // Assigned a second time because the dialog may have changed S.Copies since the first.
    r.interp.Def = S;
    r.interp.UpdatePaperRatio(vdb.PaperSize());

    std::unique_ptr<IQdrPrintJobs> jobs = jobsFactory() ? jobsFactory()(printer) : QdrPrinterJobs(printer);
    if (jobs->IsPdf())
        printer.setCopyCount(1);   // the copies are written into the one file
    else
        r.copies = r.collateJobs ? S.Copies : 1;
    // A PDF file is written under a work name beside it and renamed when whole;
    // work files that killed prints left behind go first.
    QString pdfTarget, pdfWork;
    TQdrPdfWork work;
    // A replaced jobs object may call itself a PDF while the printer is not set to one; a work
    // file is made only when both agree.
    if (jobs->IsPdf() && printer.outputFormat() == QPrinter::PdfFormat) {
        pdfTarget = printer.outputFileName();
        QdrRemoveStalePdfWork();
        QString error;
        if (!work.Create(pdfTarget, &error)) {
            WritePrintErrorLog(QStringLiteral("PRINT.開始:%1").arg(error));
            tellPdfNotWritten(pdfTarget);
            return 0;
        }
        pdfWork = work.Path();
        platform::crashPoint("print.work-created");
        // From here on every way out has to give the printer its real file name again, since the
        // same QPrinter serves later prints.
        printer.setOutputFileName(pdfWork);
    }
    // Clearing pdfWork makes a second call do nothing, and also for printer output, where pdfWork
    // stays empty, the call has no effect.
    auto dropWork = [&] {
        if (pdfWork.isEmpty())
            return;
        printer.setOutputFileName(pdfTarget);
        QFile::remove(pdfWork);
        pdfWork.clear();
        work.Release();
    };
    try {
        // The pages are drawn on a worker thread while the progress window is
        // shown; its cancel button is asked about after every page.
        TProgressOptions progress;
        progress.Caption = QStringLiteral("印刷");
        progress.Text = QStringLiteral(" 印刷中です。");
        progress.CancelButton = true;
        // The drawing code uses this function's locals by reference, so they must stay alive until
        // the loop has finished.
        fnRunWithProgress(QApplication::activeWindow(), progress, [&] {
            printLoop(r, *jobs, [&](int page) {
                fnSetProgressText(QStringLiteral(" 印刷中です。") + PrintingPageMessage(page));
                if (pageHook())
                    pageHook()(r.printed);
                return !CancelConfirmed();
            });
        });
    } catch (const std::exception& e) {
        WritePrintErrorLog(QStringLiteral("%1:%2").arg(QStringLiteral("PRINT.メイン"), QString::fromUtf8(e.what())));
        jobs->AbortJob();
        // Destroying the jobs ends the painter, which has to happen before the output name is
        // changed and the work file removed.
        jobs.reset();
        if (!pdfTarget.isEmpty()) {
            dropWork();
            tellPdfNotWritten(pdfTarget);
        } else {
            fnMessageDlg(QStringLiteral("印刷できませんでした。プリンタの状態を確認してください。"), mtError, mbOK);
        }
        return 0;
    }
    jobs.reset();
    // The loop may have turned pages one by one; the shared printer goes back to the orientation
    // of the settings.
    printer.setPageOrientation(S.Orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
    if (!pdfWork.isEmpty()) {
        printer.setOutputFileName(pdfTarget);
        // No job begun means no PDF was written, and the target stays untouched. Otherwise the
        // file itself is checked as well as the loop's result, so one cut short cannot take the
        // target's name.
        if (!r.started) {
            dropWork();
        } else if (r.failed || !QdrPdfFileComplete(pdfWork)) {
            if (!r.failed)
                WritePrintErrorLog(QStringLiteral("PRINT.終了:%1").arg(QStringLiteral("PDFファイルが途中で切れています ") + pdfWork));
            dropWork();
            tellPdfNotWritten(pdfTarget);
            return 0;
        } else {
            platform::crashPoint("print.before-rename");
            if (!replaceWithWorkFile(pdfWork, pdfTarget)) {
                dropWork();
                tellPdfNotWritten(pdfTarget);
                return 0;
            }
            work.Release();
        }
    } else if (r.failed) {
        fnMessageDlg(r.notStarted ? QStringLiteral("印刷を開始できませんでした。プリンタの状態を確認してください。")
                                  : QStringLiteral("印刷を最後まで送れませんでした。プリンタの状態を確認してください。"),
                     mtError, mbOK);
        return 0;
    }
    // A cancelled PDF run has already been given its final name above and still returns 0.
    if (r.cancelled || r.failed)
        return 0;
    return -1;
}

} // namespace

std::unique_ptr<IQdrPrintJobs> QdrPrinterJobs(QPrinter& printer)
{
    return std::make_unique<PrinterJobs>(printer);
}

// The setters hand back the previous function so a caller can restore it. The holders have no
// lock, and the page hook is read while pages are being drawn, so change them between runs.
TQdrPrintDialogProc SetPrintDialogProc(TQdrPrintDialogProc proc)
{
    TQdrPrintDialogProc old = std::move(dialogProc());
    dialogProc() = std::move(proc);
    return old;
}

TQdrJobsFactory SetPrintJobsFactory(TQdrJobsFactory f)
{
    TQdrJobsFactory old = std::move(jobsFactory());
    jobsFactory() = std::move(f);
    return old;
}

TQdrPageHook SetPrintPageHook(TQdrPageHook f)
{
    TQdrPageHook old = std::move(pageHook());
    pageHook() = std::move(f);
    return old;
}

int RunPrint(TPQdrDEF& Settings)
{
    if (!PrinterReady())
        return 0;
    // Without Permit the settings open the preview, and the result is 0 because nothing was
    // printed here.
    if (!Settings.Permit) {
        ShowPreview(Settings);
        return 0;
    }
    try {
        return runPrint(Settings, nullptr, -1);
    } catch (const std::exception& e) {
        WritePrintErrorLog(QStringLiteral("%1:%2").arg(QStringLiteral("PRINT.開始"), QString::fromUtf8(e.what())));
        return 0;
    }
}

int PrintCurrentPage(TPQdrDEF& Settings, int Page, int Orientation)
{
    if (!PrinterReady())
        return 0;
    try {
        TQdrPrintRange range;
        range.Pages = true;
        range.From = range.To = Page;
        // Works on a copy, so neither the single copy count nor the corrections made in runPrint
        // reach the caller's settings.
        TPQdrDEF s = Settings;
        s.Copies = 1;
        return runPrint(s, &range, Orientation);
    } catch (const std::exception& e) {
        WritePrintErrorLog(QStringLiteral("%1:%2").arg(QStringLiteral("PRINT.現在のページ"), QString::fromUtf8(e.what())));
        return 0;
    }
}

// Checks the two ends of the file and the link between them, without reading the pages. A cut-off
// file loses its trailer, which is written last.
bool QdrPdfFileComplete(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = f.size();
    if (size < 32 || f.read(5) != "%PDF-")
        return false;
    // The trailer: "startxref", the offset of the table, "%%EOF".
    const qint64 tailAt = std::max<qint64>(0, size - 1024);
    if (!f.seek(tailAt))
        return false;
    const QByteArray tail = f.readAll();
    // The last "startxref" counts, as a PDF extended by later updates holds several.
    const qsizetype sx = tail.lastIndexOf("startxref");
    if (sx < 0 || tail.indexOf("%%EOF", sx) < 0)
        return false;
    // Skips the 9 letters of "startxref": from "startxref", 1234 and "%%EOF" on separate lines,
    // the text between is trimmed to "1234".
    const QByteArray digits = tail.mid(sx + 9, tail.indexOf("%%EOF", sx) - sx - 9).trimmed();
    bool ok = false;
    const qint64 at = digits.toLongLong(&ok);
    if (!ok || at <= 0 || at >= size || !f.seek(at))
        return false;
    // Only a classic table starts with this word; a file with a cross-reference stream is reported
    // as not complete.
    return f.read(4) == "xref";
}

QString PrintingPageMessage(int page)
{
    return QStringLiteral("(Page=%1)").arg(page);
}

bool CancelConfirmed()
{
    if (!fnProgressCancelled())
        return false;
    if (fnMessageDlg(QStringLiteral("印刷を中止しますか？"), mtConfirmation, mbYesNo) == mrYes)
        return true;
    // Without clearing the press, the question would come up again after the next page. After a
    // "Yes" it is left standing.
    fnProgressCancelClear();
    return false;
}
