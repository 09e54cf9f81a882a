#pragma once
// The print driver: sends a print-data file, with its form under every page, to
// the current printer or to a PDF file. The pages are drawn on a worker thread
// while the progress window ("印刷", " 印刷中です。(Page=n)") is shown; its cancel
// button is asked about ("印刷を中止しますか？") after every page.
//
// Jobs: output to a PDF file is always one job (orientation changes between
// pages, messages and copies stay in the same file, so nothing drawn is lost).
// The PDF is written under a temporary name beside the target and takes the
// target's name only once it is complete, so a failed run (a full disk, say)
// leaves the previous file as it was. A job that cannot start or end is told
// to the user and never reported as printed.
// A printer gets a new job only where a MESSAGE asks for a pause between jobs,
// and for each collated copy. Cancelling after page k keeps those k pages in a
// PDF file and withdraws a printer job.

#include "print/Quendrix_Edit.h"
#include "print/QuendrixInterpreter.h"

#include <QString>

#include <functional>
#include <memory>

class QPainter;
class QPrinter;

// The print jobs of one run (a recorder replaces them in tests).
class IQdrPrintJobs {
public:
    virtual ~IQdrPrintJobs() = default;
    virtual bool BeginJob(int orientation) = 0;
    virtual bool NewPage(int orientation) = 0;
    // False when the job could not be completed (nothing or not everything was sent).
    virtual bool EndJob() = 0;
    virtual void AbortJob() = 0;
    virtual QPainter* Painter() = 0;
    virtual int DpiX() const = 0;
    virtual int DpiY() const = 0;
    virtual int PaperLengthMM() const = 0;
    // True when the output is a PDF file (one job for everything).
    virtual bool IsPdf() const = 0;
};

// Jobs on a QPrinter (a CUPS queue or a PDF file).
std::unique_ptr<IQdrPrintJobs> QdrPrinterJobs(QPrinter& printer);

struct TQdrPrintRange {
    bool Pages = false;   // a page range was chosen
    int From = 1;
    int To = 1;
    bool Collate = false;
};

// The printer dialog: true to print, with the range and collation chosen.
using TQdrPrintDialogProc = std::function<bool(QPrinter& printer, int minPage, int maxPage, TQdrPrintRange& range)>;
TQdrPrintDialogProc SetPrintDialogProc(TQdrPrintDialogProc proc);
// Where the jobs go (tests record them).
using TQdrJobsFactory = std::function<std::unique_ptr<IQdrPrintJobs>(QPrinter& printer)>;
TQdrJobsFactory SetPrintJobsFactory(TQdrJobsFactory f);
// Called after each printed page, on the thread that draws the pages (tests
// press the cancel button from here).
using TQdrPageHook = std::function<void(int printedPages)>;
TQdrPageHook SetPrintPageHook(TQdrPageHook f);

// -1 when the run was printed, 0 when it was not (not ready, a file missing, no
// print data, dialog cancelled, printing cancelled, or an error; an error is
// told to the user).
int RunPrint(TPQdrDEF& Settings);
// Prints one page of the data file in the given orientation; same result.
int PrintCurrentPage(TPQdrDEF& Settings, int Page, int Orientation);

// True when path holds a whole PDF file: its header, and a trailer whose
// cross-reference offset points at the cross-reference table.
bool QdrPdfFileComplete(const QString& path);

// The page line of the progress window: "(Page=n)".
QString PrintingPageMessage(int page);
// From inside the page loop: true when the cancel button of the progress window
// was pressed and the user confirmed; a "No" forgets the press.
bool CancelConfirmed();
