#pragma once
// TVDBPrint: the printer of the print library and its settings (paper, copies,
// collation, colour, duplex, quality, PDF output). One instance per process.
//
// Paper codes are Windows codes (9 A4, 8 A3, 11 A5, 12 B4, 13 B5, 256 user),
// mapped through QPageSize's Windows ids. Printers are those CUPS lists; without
// any, the printer is a PDF device on A4 with fixed margins, so the preview and
// text measuring work on machines without printers.

#include "print/Quendrix_Edit.h"

#include <QPageSize>
#include <QPrinter>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

struct TQdrPaperInfo {
    int Code = 0;       // Windows paper code
    QString Name;
    int Width = 0;      // 0.1 mm
    int Length = 0;     // 0.1 mm
};

class TVDBPrint {
public:
    static TVDBPrint& Instance();

    QPrinter& Printer();
    // No printer is installed (or none is the default).
    bool DefPrintErr() const;
    QStringList PrinterNames() const;
    // Index of the current printer in PrinterNames(); -1 for the PDF device.
    int CurrentPrinterIndex() const;
    // Selects printer index (-1: the default printer, or the PDF device without printers).
    void SelectPrinter(int index);

    int PaperSize();
    void SetPaperSize(int code);
    int GetDuplex();
    int TTOption() const { return m_ttOption; }
    void SetTTOption(int v) { m_ttOption = v; }
    void SetUserPaperSize(int Length, int Width);
    void ResetUserPaperSize();
    void SetDevMode(const TPQdrDEF& rec);
    void GetDevMode(TPQdrDEF& rec);
    uint32_t FieldsMask() const { return m_fields; }
    // The scale of the device settings (percent; 0 or out of 10..400: 100) as
    // a factor: the printed page is drawn that much larger or smaller from its
    // top-left corner, as a printer's scale does.
    double ScaleFactor() const;
    // Dots per inch of a print quality: -1 draft 150, -2 low 300, -3 medium
    // 600, -4 high 1200, or a positive value taken as dots per inch; 0 for
    // none of these.
    static int QualityDpi(int quality);
    // Sends the output to a PDF file instead of the printer.
    void SetPdfName(const QString& fileName);

    // The paper code for a name or a size (within 1 mm), else DEFNO.
    int GetPaperNumber(const QString& PNAME, int PLength, int PWidth, int DEFNO);
    // The papers of the current printer (tests replace the list).
    std::vector<TQdrPaperInfo> Papers();
    void SetPaperListForTest(std::function<std::vector<TQdrPaperInfo>()> fn) { m_paperList = std::move(fn); }

    // Paper size (mm) of the current page layout, orientation applied.
    QSizeF PaperSizeMMNow();
    // The printable area's offsets and size (0.1 mm) within the paper, portrait or landscape as set.
    QRectF PrintableAreaTenths();

    static QPageSize PageSizeOfCode(int code, int userLength = 0, int userWidth = 0);
    // The Windows code of a paper source (7 automatic).
    static int PaperSourceCode(QPrinter::PaperSource source);

private:
    TVDBPrint();
    std::unique_ptr<QPrinter> m_printer;
    int m_ttOption = 2;
    uint32_t m_fields = 0;
    int m_scale = 0;
    int m_quality = 0;
    int m_userLength = 0, m_userWidth = 0;
    std::function<std::vector<TQdrPaperInfo>()> m_paperList;
};
