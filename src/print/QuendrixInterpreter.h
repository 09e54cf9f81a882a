#pragma once
// The page interpreter: reads the command lines of one page of a print-data or
// form file and draws them on a QPainter (preview image, printer or PDF), plus
// the page bookkeeping around it (counting, skipping, orientations, numbering,
// the paper-size ratio and the field definitions of form files).
//
// Coordinates in the files are tenths of a millimetre from the page origin; the
// caller gives device units per 0.1 mm (XScale, YScale). The painter's origin is
// the paper's top-left corner, so preview, PDF and paper agree.
//
// A malformed line never stops a page: it is reported once with its file and
// line number in the print error log and the rest of the page is drawn.

#include "print/Quendrix_Edit.h"
#include "print/QuendrixPrintText.h"

#include <QByteArray>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QStringList>

#include <array>
#include <set>
#include <utility>
#include <vector>

class QPainter;
class QFont;
class QColor;

// Text of a print-data or form file: a byte-order mark, else valid UTF-8, else
// Shift_JIS (hand-made form files).
QString QdrDecodeText(const QByteArray& bytes);

struct TDataField {
    int Cnt = 0;
    QString Name;
    int X = 0, Y = 0;
    QString FontName = QStringLiteral("ＭＳ 明朝");
    int FontSize = 10;
    QString FontStyle;
    TQdrColor Color = 0;
    TQdrColor BrushColor = 0;
    int iAlign = 0;
    int X2 = 0;
    int Lines = 0;
    int Center = 0;
};

struct TTotalField {
    QString Name;
    int X = 0, Y = 0;
    long long Total = 0;   // fixed point, four decimals
    bool SubFlg = false;
};

// One problem found in a file while drawing.
struct TQdrDiagnostic {
    QString File;
    int Line = 0;
    QString Message;
};

// The device a page is drawn on.
struct TQdrCanvas {
    QPainter* Painter = nullptr;
    bool IsPrinter = false;      // printer corrections, MESSAGE, forms only with FORMPRINT
    int DPI = 254;               // resolution for font heights
    double XScale = 1.0;         // device units per 0.1 mm
    double YScale = 1.0;
    int Zoom = 10;               // tenths: 10 = 100 %
    int PaperLengthMM = 297;     // of the paper being drawn on (bottom limit of repeated fields)
    // False: a metafile picture still being converted is left out (counted in
    // TQdrInterpreter::PendingPictures) instead of waited for.
    bool WaitForPictures = true;
};

class TQdrInterpreter {
public:
    static constexpr int kGroups = 5;
    static constexpr int kFields = 202;
    // How deep sub-forms may hold sub-forms (FORM lines inside a form drawn by FORM).
    static constexpr int kMaxFormNesting = 8;


    TPQdrDEF Def = PrintDefDefaults();
    int LeftOffset = 0, TopOffset = 0, EvenPageOffset = 0;
    double VRatio = 1000, HRatio = 1000;
    int DrawPageNo = 1;
    int PreviewPageCount = 1, PreviewPage = 1;
    QStringList PageNumberList;
    int NumberedPageCount = 0;
    QString MessageText;
    int FormGroupCount = 0;
    bool CondenseFlag = false;
    // Metafile pictures left out while being converted or drawn at their size
    // (canvases that do not wait), and their rectangles on the device.
    int PendingPictures = 0;
    QList<QRect> PendingPictureRects;
    std::array<std::array<TDataField, kFields>, kGroups> DataFields;
    std::array<std::array<TTotalField, kFields>, kGroups> TotalFields;
    std::array<std::array<TDataField, 12>, kGroups> SubTotalFields;

    // Draws one page from the reading position of F; false once the page's "E" line was read.
    bool ImageOut(const QString& Kind, TQdrPrintText& F, const TQdrCanvas& canvas, bool EvenPage, int Group,
                  int OffX, int OffY);
    void HensuuYomikomi(const QString& FileName, int XOffset, int YOffset);
    // Pages of a file: "E;" lines, plus the text after the last one when it holds
    // any command (so a writer that ends its last page gets no empty extra page).
    int CountPages(const QString& FileName, bool Numbering);
    int CountPages(const TQdrPrintText& text, bool Numbering);
    // Extends PageNumberList (and NumberedPageCount) over the pages the text's
    // index has reached so far: a page's number depends only on the pages
    // before it.
    void NumberIndexedPages(const TQdrPrintText& text);
    bool SkipToPage(TQdrPrintText& F, int N, bool Wrap);
    QStringList PageOrientations(const QString& FileName, int Default);
    QStringList PageOrientations(const TQdrPrintText& text, int Default);
    void TotalPreviewPages();
    // The same from texts already read (form may be null).
    void TotalPreviewPages(const TQdrPrintText& data, const TQdrPrintText* form);
    // Paper-size ratio for drawing data of Def.PaperSize on printerPaper.
    void UpdatePaperRatio(int printerPaper);

    const std::vector<TQdrDiagnostic>& Diagnostics() const { return m_diag; }
    void ClearDiagnostics() { m_diag.clear(); m_reported.clear(); }

private:
    struct Ctx;
    void report(const QString& file, int line, const QString& message);
    void drawLine(Ctx& c, const QStringList& f, int lineNo, const QString& file, bool firstPass);
    // The commands drawLine dispatches to.
    void drawFillRect(Ctx& c, const QStringList& f, int lineNo, const QString& file, bool firstPass);
    void setMargin(Ctx& c, const QString& cmd, const QStringList& f, int lineNo, const QString& file);
    void drawForm(Ctx& c, const QStringList& f, int lineNo, const QString& file);
    void setBasePoint(Ctx& c, const QStringList& f, int lineNo, const QString& file);
    void drawLineFromPen(Ctx& c, const QStringList& f, int lineNo, const QString& file);
    void drawStraightLine(Ctx& c, const QString& cmd, const QStringList& f, int lineNo, const QString& file);
    void drawBox(Ctx& c, const QStringList& f, int lineNo, const QString& file);
    void drawRoundShape(Ctx& c, const QString& cmd, const QStringList& f, int lineNo, const QString& file);
    void drawSeparators(Ctx& c, const QStringList& f, int lineNo, const QString& file);
    void drawCircledText(Ctx& c, const QString& cmd, const QStringList& f, int lineNo, const QString& file);
    void drawMemo(Ctx& c, const QStringList& f, int lineNo, const QString& file);
    void drawText(Ctx& c, const QString& cmd, const QStringList& f, int lineNo, const QString& file);
    void drawDataField(Ctx& c, const QStringList& f, int lineNo, const QString& file);
    void drawImage(Ctx& c, const QStringList& f, int lineNo, const QString& file);
    void computeOrigin(Ctx& c) const;
    int ratioX(const Ctx& c, int v) const;
    int ratioY(const Ctx& c, int v) const;
    QPoint pagePoint(const Ctx& c, int x, int y) const;
    QColor itemColour(const Ctx& c, const QString& name) const;

    QPointF m_penPos;
    // The files being drawn, outermost first: a FORM line naming one of them is refused.
    std::vector<QString> m_formChain;
    std::vector<TQdrDiagnostic> m_diag;
    std::set<std::pair<QString, int>> m_reported;
};

// Left edge (0.1 mm) at which a text aligned at X starts, measured on the
// reference printer device.
int TextLeftPos(int X, const QString& Text, const QString& FontName, int FontSize, const QString& FontOption,
                const QString& Align);

// Paper-size ratio of the pair (data paper -> printer paper) in per mille; false
// for a pair outside the table.
bool PaperRatioFor(int dataPaper, int printerPaper, int& vratio, int& hratio);
