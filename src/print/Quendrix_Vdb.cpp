/*
 * Holds the one QPrinter of the print library and translates between it and the numeric settings
 * of a print definition: paper codes, duplex, quality, scale and paper source. The printer is made
 * at first need and falls back to PDF output when the system has none. SelectPrinter,
 * SetPaperSize, SetPdfName and SetDevMode change that shared printer, so a setting lasts until the
 * next call that replaces it. Lengths in the settings are tenths of a millimetre, whereas Qt is
 * asked in millimetres.
 */
#include "print/Quendrix_Vdb.h"

#include "print/QuendrixPdfWork.h"

#include "print/QuendrixServices.h"

#include <QPageLayout>
#include <QPrinterInfo>

#include <cmath>

TVDBPrint& TVDBPrint::Instance()
{
    static TVDBPrint v;
    return v;
}

TVDBPrint::TVDBPrint()
{
    // The start of the print library: work files of PDF prints that were
    // killed go now (those of live prints stay).
    QdrRemoveStalePdfWork();
}

// m_printer is assigned before SelectPrinter runs, because SelectPrinter calls back here while
// there is no printer and would otherwise recurse without end.
QPrinter& TVDBPrint::Printer()
{
    if (!m_printer) {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        SelectPrinter(-1);
    }
    return *m_printer;
}

QStringList TVDBPrint::PrinterNames() const
{
    if (!PrinterReady())
        return {};
    return QPrinterInfo::availablePrinterNames();
}

bool TVDBPrint::DefPrintErr() const
{
    if (!PrinterReady())
        return true;
    return QPrinterInfo::availablePrinterNames().isEmpty();
}

// While no printer is chosen, or output goes to a PDF file, this gives the position of the
// system's default printer. The result is -1 when there is no printer or the name is not in the
// list.
int TVDBPrint::CurrentPrinterIndex() const
{
    if (!m_printer || m_printer->outputFormat() == QPrinter::PdfFormat)
        return DefPrintErr() ? -1 : int(PrinterNames().indexOf(QPrinterInfo::defaultPrinterName()));
    return int(PrinterNames().indexOf(m_printer->printerName()));
}

// An index outside the list means the default printer, or the first one if the system names no
// default: with two printers, -1 and 5 both do so.
void TVDBPrint::SelectPrinter(int index)
{
    QPrinter& p = m_printer ? *m_printer : Printer();
    const QStringList names = PrinterNames();
    QString name;
    if (index >= 0 && index < names.size())
        name = names[index];
    else if (!names.isEmpty())
        name = QPrinterInfo::defaultPrinterName().isEmpty() ? names.first() : QPrinterInfo::defaultPrinterName();
    if (name.isEmpty()) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setPageSize(QPageSize(QPageSize::A4));
        p.setPageMargins(QMarginsF(5, 5, 5, 5), QPageLayout::Millimeter);
    } else {
        p.setOutputFormat(QPrinter::NativeFormat);
        // Drops a file name left by SetPdfName, so the pages go to the printer and not to a file.
        p.setOutputFileName(QString());
        p.setPrinterName(name);
    }
    // Makes coordinates count from the corner of the paper instead of the printable area.
    p.setFullPage(true);
}

QPageSize TVDBPrint::PageSizeOfCode(int code, int userLength, int userWidth)
{
    // Only code 256 uses the given dimensions. Length comes before width in the parameters, but
    // QSizeF wants the width first: 2970 and 2100 give 210 x 297 mm.
    if (code == 256 && userLength > 0 && userWidth > 0)
        return QPageSize(QSizeF(userWidth / 10.0, userLength / 10.0), QPageSize::Millimeter);
    const QPageSize::PageSizeId id = QPageSize::id(code);
    // A code without a page size in Qt becomes A4.
    if (id == QPageSize::Custom)
        return QPageSize(QPageSize::A4);
    return QPageSize(id);
}

int TVDBPrint::PaperSize()
{
    // Answers A4 without creating a QPrinter just for the question.
    if (DefPrintErr() && !m_printer)
        return 9;
    const int w = Printer().pageLayout().pageSize().windowsId();
    // Sizes without a Windows code are reported as 256, the code for user dimensions.
    return w > 0 ? w : 256;
}

void TVDBPrint::SetPaperSize(int code)
{
    // The user dimensions matter only for code 256 and must be stored by SetUserPaperSize
    // beforehand.
    Printer().setPageSize(PageSizeOfCode(code, m_userLength, m_userWidth));
    m_fields |= 2;
}

// Uses the same codes SetDevMode accepts; 1 also stands for no printer and for modes other than
// the two named here.
int TVDBPrint::GetDuplex()
{
    if (DefPrintErr())
        return 1;
    switch (Printer().duplex()) {
    case QPrinter::DuplexLongSide: return 2;
    case QPrinter::DuplexShortSide: return 3;
    default: return 1;
    }
}

// Only stores the values; the printer gets them with the next SetPaperSize(256).
void TVDBPrint::SetUserPaperSize(int Length, int Width)
{
    m_userLength = Length;
    m_userWidth = Width;
    m_fields |= 2 | 4 | 8;
}

void TVDBPrint::ResetUserPaperSize()
{
    m_userLength = m_userWidth = 0;
    m_fields &= ~uint32_t(4 | 8);
}

// A 0 in Color, Duplex or PrintQuality leaves the printer's present setting alone, while copies,
// collation and scale are taken over each time.
void TVDBPrint::SetDevMode(const TPQdrDEF& rec)
{
    QPrinter& p = Printer();
    m_fields |= 0x8000;
    p.setCopyCount(std::clamp(rec.Copies, 1, 99));
    p.setCollateCopies(rec.Collate == 1);
    if (rec.Color != 0)
        p.setColorMode(rec.Color == 1 ? QPrinter::GrayScale : QPrinter::Color);
    if (rec.Duplex != 0)
        p.setDuplex(rec.Duplex == 2 ? QPrinter::DuplexLongSide
                                    : rec.Duplex == 3 ? QPrinter::DuplexShortSide : QPrinter::DuplexNone);
    m_scale = rec.Scale;
    if (rec.PrintQuality != 0) {
        const int dpi = QualityDpi(rec.PrintQuality);
        // A quality that gives no resolution, such as 50, changes neither the printer nor the
        // remembered quality.
        if (dpi > 0) {
            m_quality = rec.PrintQuality;
            p.setResolution(dpi);
        }
    }
}

int TVDBPrint::QualityDpi(int quality)
{
    switch (quality) {
    case -1: return 150;    // draft
    case -2: return 300;    // low
    case -3: return 600;    // medium
    case -4: return 1200;   // high
    // Positive values in this range are already dots per inch; 0 tells the caller to ignore the
    // value.
    default: return (quality >= 72 && quality <= 4800) ? quality : 0;
    }
}

double TVDBPrint::ScaleFactor() const
{
    // The stored percentage is checked here, not when it is set: 150 gives 1.5, while 0 or 500
    // gives 1.0.
    return (m_scale >= 10 && m_scale <= 400) ? m_scale / 100.0 : 1.0;
}

void TVDBPrint::GetDevMode(TPQdrDEF& rec)
{
    QPrinter& p = Printer();
    rec.DeviceName = p.printerName();
    rec.FormName = p.pageLayout().pageSize().name();
    rec.PRINTERNUM = CurrentPrinterIndex();
    // The page size does not turn with the orientation, so A4 is reported as 2100 wide and 2970
    // long in landscape too, and Orientation tells the difference.
    const QSizeF mm = p.pageLayout().pageSize().size(QPageSize::Millimeter);
    rec.PaperWidth = QdrRound(mm.width() * 10);
    rec.PaperLength = QdrRound(mm.height() * 10);
    rec.Scale = m_scale;
    // Returns the quality as it was asked for, so -3 comes back as -3 and not as 600.
    rec.PrintQuality = m_quality != 0 ? m_quality : p.resolution();
    rec.Copies = p.copyCount();
    rec.Collate = p.collateCopies() ? 1 : 0;
    rec.Duplex = GetDuplex();
    rec.YResolution = p.resolution();
    rec.Orientation = p.pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0;
    rec.BINNUM = PaperSourceCode(p.paperSource());
    rec.Fields = m_fields;
}

int TVDBPrint::PaperSourceCode(QPrinter::PaperSource source)
{
    // Windows numbers the sources from 1 (upper or only one) to 11 (large
    // capacity) in the printer's order, then 14 cassette and 15 form source;
    // 7 is the automatic choice.
    switch (source) {
    case QPrinter::Cassette: return 14;
    case QPrinter::FormSource: return 15;
    case QPrinter::CustomSource: return 256;
    // Qt's enumeration starts at 0, hence the + 1: OnlyOne becomes 1 and LargeCapacity 11.
    default: return (source >= QPrinter::OnlyOne && source <= QPrinter::LargeCapacity) ? int(source) + 1 : 7;
    }
}

// Output stays on PDF until SelectPrinter next finds a printer to choose.
void TVDBPrint::SetPdfName(const QString& fileName)
{
    QPrinter& p = Printer();
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(fileName);
    p.setFullPage(true);
}

std::vector<TQdrPaperInfo> TVDBPrint::Papers()
{
    // A list function that has been set takes precedence over the printer's own papers.
    if (m_paperList)
        return m_paperList();
    std::vector<TQdrPaperInfo> r;
    const QPrinterInfo info(Printer());
    const QList<QPageSize> sizes = info.isNull() ? QList<QPageSize>() : info.supportedPageSizes();
    if (sizes.isEmpty()) {
        // Without a printer's list, the papers of a Japanese office: B4 and
        // B5 are the JIS sizes, each under its code and with the size that
        // code gives the printer (SetPaperSize).
        static const struct {
            int code;
            const char* name;
        } own[] = {{8, "A3"}, {9, "A4"}, {11, "A5"}, {12, "B4"}, {13, "B5"}};
        for (const auto& o : own) {
            const QSizeF mm = PageSizeOfCode(o.code).size(QPageSize::Millimeter);
            // A4 is entered as code 9 with 2100 and 2970, the width first.
            r.push_back({o.code, QString::fromLatin1(o.name), QdrRound(mm.width() * 10), QdrRound(mm.height() * 10)});
        }
        return r;
    }
    // windowsId() can be 0 here; such papers stay in the list, and GetPaperNumber passes over
    // them.
    for (const QPageSize& s : sizes) {
        const QSizeF mm = s.size(QPageSize::Millimeter);
        r.push_back({s.windowsId(), s.name(), QdrRound(mm.width() * 10), QdrRound(mm.height() * 10)});
    }
    return r;
}

// A name rules out the search by dimensions: one that matches nothing gives DEFNO even if a size
// was passed. B4 and B5 are tried by code first and then by name like the others.
int TVDBPrint::GetPaperNumber(const QString& PNAME, int PLength, int PWidth, int DEFNO)
{
    const std::vector<TQdrPaperInfo> papers = Papers();
    // A paper without a code (the driver's ISO B5, say) cannot be asked for
    // by code: it is never the answer.
    if (!PNAME.isEmpty()) {
        // In a print definition B4 and B5 are the Japanese (JIS) sizes:
        // the printer's own, whatever its driver calls them.
        const int jis = PNAME == QLatin1String("B4") ? 12 : PNAME == QLatin1String("B5") ? 13 : 0;
        for (const TQdrPaperInfo& p : papers)
            if (jis != 0 && p.Code == jis)
                return p.Code;
        for (const TQdrPaperInfo& p : papers)
            if (p.Code != 0 && p.Name == PNAME)
                return p.Code;
    } else if (PLength > 0 && PWidth > 0) {
        // Both sides must differ by less than 1 mm: a length of 2975 still matches 2970, but 2980
        // does not. Length and width are not swapped for a paper lying sideways.
        for (const TQdrPaperInfo& p : papers)
            if (p.Code != 0 && std::abs(p.Length - PLength) < 10 && std::abs(p.Width - PWidth) < 10)
                return p.Code;
    }
    return DEFNO;
}

QSizeF TVDBPrint::PaperSizeMMNow()
{
    return Printer().pageLayout().fullRect(QPageLayout::Millimeter).size();
}

QRectF TVDBPrint::PrintableAreaTenths()
{
    const QPageLayout l = Printer().pageLayout();
    const QRectF full = l.fullRect(QPageLayout::Millimeter);
    const QMarginsF m = l.margins(QPageLayout::Millimeter);
    // Worked out from the margins because in full-page mode the layout's paint rectangle covers
    // the whole sheet. Portrait A4 with 5 mm margins gives 50, 50, 2000, 2870.
    return QRectF(m.left() * 10, m.top() * 10, (full.width() - m.left() - m.right()) * 10,
                  (full.height() - m.top() - m.bottom()) * 10);
}
