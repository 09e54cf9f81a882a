#pragma once
// TQuendrix: the component through which the system prints. A caller sets the
// document's properties, opens it, writes one command per drawing, ends each
// page, closes it and asks for a preview or a print. The component writes the
// print-data file (UTF-8 without a byte-order mark, CR LF line ends) as it goes.
//
// Free text never breaks the line structure: ";" becomes ":" and line breaks
// become TAB in every field the writer fills (a raw field holding ";" or a line
// break is logged; a file name that holds one is refused, since it could not be
// read back as the same name).

#include "print/Quendrix_Edit.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

enum TPrnMargin { pmLeft, pmTop };
enum TQdrAlignment { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };

// A file of the print library that could not be created or written; what()
// is the text for the user (UTF-8), the reason is in the print error log.
class EQuendrixIOError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One item of a structured print (STRUCTOUT).
struct TPDATA {
    QString KIND;
    int32_t IME = 0;
    int32_t MAXLEN = 0;
    int32_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    int32_t UW = 0;
    int32_t PRE = 0;
    QString TEXT;
    QString FONT;
    int32_t SIZE = 0;
    QString COLOR;
    int32_t EWidth = 0, ELeft = 0;
    QString EdHINT, EdMask;
    bool CHANGE = false;
    int32_t SINT = 0;
    int64_t LINT = 0;
    int32_t PRNOFF = 0;   // 1 not printed, 2 an amount printed as zero
    int32_t Align = 0;
    int32_t EHeight = 0;
    QString FIELD;
};

class TQuendrix {
public:
    TQuendrix();
    ~TQuendrix();
    TQuendrix(const TQuendrix&) = delete;
    TQuendrix& operator=(const TQuendrix&) = delete;

    // Entry points used by Preview and PrintOut; tests replace them. Each returns
    // what the preview (close value) or the driver (non-zero when printed) returns.
    using PreviewEntry = std::function<int(TPQdrDEF&)>;
    using PrintEntry = std::function<int(TPQdrDEF&)>;
    static PreviewEntry SetPreviewEntry(PreviewEntry e);
    static PrintEntry SetPrintEntry(PrintEntry e);

    // ---- document and file ----
    void BeginDoc(bool DataFile_ReName = false);
    void DataHeader();
    void Ejectpage();
    void EndDoc();
    bool Preview();
    bool PrintOut();
    static QString GetTempFile(const QString& TMPPATH);
    void WriteText(const QString& TEXTDATA);
    bool IsOpen() const { return m_file != nullptr; }

    // ---- writers ----
    void Text(int X, int Y, const QString& stDat, const QString& FontName, int FontSize, const QString& FontOption,
              const QString& Color, const QString& BkClear, const QString& Align, int CharPos, int Len);
    void NText(int X, int Y, const QString& stDat, const QString& FontName, int FontSize, const QString& FontOption,
               const QString& Color, const QString& BkClear, const QString& Align, int Len);
    void CText(int X, int Y, const QString& stDat, const QString& FontName, int FontSize, const QString& FontOption,
               const QString& Color, const QString& BkClear, const QString& Align, int Len);
    void Text2(int X, int Y, const QString& stDat, const QString& FontName, int FontSize, const QString& FontOption,
               const QString& Color, const QString& BkClear, const QString& Align, int Width, bool IsKintou,
               bool IsChotai);
    void MText(int X, int Y, int CL, int RL, int Yh, const QString& stDat, const QString& FontName, int FontSize,
               const QString& FontOption, const QString& Color, const QString& BkClear, const QString& Align);
    void MText2(int X, int Y, int CL, int RL, int Yh, const QString& stDat, const QString& FontName, int FontSize,
                const QString& FontOption, const QString& Color, const QString& BkClear, const QString& Align,
                int RowHeight, int Width, bool IsChotai);
    void UText(int X1, int Y1, int W, const QString& stDat, const QString& FontName, int FontSize,
               const QString& FontOption, const QString& Color, const QString& BkClear, const QString& KTRIM);
    void VText(int X1, int Y1, int H, const QString& stDat, const QString& FontName, int FontSize,
               const QString& FontOption, const QString& Color, const QString& BkClear);
    void MARUMOJI(int X, int Y, int R, const QString& stDat, const QString& FontName, int FontSize,
                  const QString& FontOption, const QString& Color);
    void MARUMOJI2(int X, int Y, int R, const QString& stDat, const QString& FontName, int FontSize,
                   const QString& FontOption, const QString& Color);
    void Memo(int X1, int Y1, int X2, int Y2, const QString& stDat, int PenWidth, const QString& FontName,
              int FontSize, const QString& FontOption, const QString& Color, const QString& BkClear);
    void PgLabel(int X1, int Y1, int W, const QString& stDat, const QString& Align, const QString& FontName,
                 int FontSize, const QString& FontOption, const QString& Color, const QString& BkClear);
    void Line(int X1, int Y1, int X2, int Y2, int PenWidth, int PenStyle, const QString& Color, bool Expand = false);
    void SetBP(int X1, int Y1, int PenWidth, int PenStyle, const QString& Color);
    void LineB(int X1, int Y1);
    void SLine(int X1, int Y1, int Y2, int N, int PenWidth, int PenStyle, const QString& Color,
               const QString& FontName, int FontSize);
    void Box(int X1, int Y1, int X2, int Y2, int PenWidth, int PenStyle, const QString& Color,
             const QString& BrushColor, int BrushStyle);
    void RBox(int X1, int Y1, int X2, int Y2, int X3, int Y3, int PenWidth, int PenStyle, const QString& Color,
              const QString& BrushColor, int BrushStyle);
    void FBox(int X1, int Y1, int X2, int Y2, const QString& Color, int CopyMode);
    void Circle(int X1, int Y1, int X2, int Y2, int PenWidth, int PenStyle, const QString& Color,
                const QString& BColor, int BStyle);
    void Image(int X1, int Y1, int X2, int Y2, const QString& FName, int CopyMode);
    void CHART(int X1, int Y1, int X2, int Y2, int Num, const QString& FName);
    void MARGIN(TPrnMargin tMargin, int iVAL);
    void FormatFileName(const QString& stFname, bool _DatOut, bool _Variable, int BPX, int BPY);
    void SetText(const QString& stFildName, const QString& stPrnText, int FontSize, const QString& FontOption);
    void SetMText(const QString& stFildName, const QString& stPrnText, int CL, int RL, int Yaxis);
    void SetMemo(const QString& stFildName, const QString& stPrnText, int ColMax, int RowMax);
    void SetReal(const QString& stFildName, double Value, const QString& FormatString, int W);
    void SetDete(const QString& stFildName, double Value, const QString& FormatString);
    void SetMessage(const QString& Value);
    void PrintPortrait();
    void PrintLandscape();
    void OCRTEXT(double EX, double EY, double Pitch, int CMAX, int PRE, const QString& stDat,
                 const QString& FONTNAME, int FONTSIZE);
    void OCRBOX(int X, int Y, int BN, int TB, double H, double W1, double W2, double W3, double CH);
    void STRUCTOUT(const std::vector<TPDATA>& PDAT, bool ZeroPrint, double Pitch, int YaxisHosei, int Exception,
                   bool ZeroFormat);

    // ---- other operations ----
    void SetPageBango(int X, int Y, const QString& PageFormat, const QString& FontName, int FontSize,
                      TQdrAlignment Alignment);
    int GetLeftPos(int X, const QString& stDat, const QString& FontName, int FontSize, const QString& FontOption,
                   const QString& Align);
    static uint32_t DevModeMemberTest(uint32_t Member);
    static QString Int2Hex(int Val);

    // ---- properties ----
    QString DataFile, FormFile, Title, PaperName = QStringLiteral("A4"), DocTitle, PdfFileName;
    TQdrColor OcrGreen = 2932224, OcrBlue = 11298335, OcrBrown = 2302797, OcrPink = 8323824,
              OcrOrange = 4305918, OcrViolet = 9452887, OcrPurple = 7608962;
    int Orientation = 0, PaperSize = 9, OutPutPaper = 0;
    int LeftMargin = 0, TopMargin = 0, EvenLeftMargin = 0, LeftCorrect = 0, TopCorrect = 0;
    int FormLeftMargin = 0, FormTopMargin = 0;
    int PageNo = 1;
    bool PrintFom = true, PrnDlg = true;
    int PrinterNum = -1;
    int BinNum = 0;
    TQdrColor NetColor1 = 12632256, NetColor2 = 12632256, UserColor1 = 0, UserColor2 = 0;
    bool SizeChange = false;
    int PaperLength = 2970, PaperWidth = 2100;
    bool ModeSw = false, Permit = true;
    int PosCenter = 0;
    bool CurrentPage = true, ImageOut = false;
    bool DelFile = true;
    int BlankPage = 0;
    bool GrayScale = false;
    bool PrevPaperButton = false, NextPaperButton = false;

    // Properties with a rule on writing (a rejected value keeps the old one).
    QString OcrFontName() const { return m_ocrFont; }
    void SetOcrFontName(const QString& v);
    int Copie() const { return m_copies; }
    void SetCopie(int v);
    int Zoom() const { return m_zoom; }
    void SetZoom(int v);
    int Scale() const { return m_scale; }
    void SetScale(int v);
    int PrintQuality() const { return m_quality; }
    void SetPrintQuality(int v);
    int ColorMode() const { return m_colorMode; }
    void SetColorMode(int v);
    int Duplex() const { return m_duplex; }
    void SetDuplex(int v);
    int Collate() const { return m_collate; }
    void SetCollate(int v);
    int VRATIO() const { return m_vratio; }
    void SetVRATIO(int v);
    int HRATIO() const { return m_hratio; }
    void SetHRATIO(int v);
    int LineCount() const { return m_lineCount; }
    int LineMaxCount() const { return m_lineMax; }
    void SetLineMaxCount(int v) { m_lineMax = v; }
    bool PageBango() const { return m_pageBango.Switch; }
    void SetPageBangoSwitch(bool v) { m_pageBango.Switch = v; }
    int PageBangoLeft() const { return m_pageBango.Left; }
    void SetPageBangoLeft(int v) { m_pageBango.Left = v; }
    int PageBangoTop() const { return m_pageBango.Top; }
    void SetPageBangoTop(int v) { m_pageBango.Top = v; }
    QString PageBangoFormat() const { return m_pageBango.Format; }
    void SetPageBangoFormat(const QString& v);
    int PageBangoParamCount() const { return m_pageBango.ParamCount; }
    QString PageBangoFontName() const { return m_pageBango.FontName; }
    void SetPageBangoFontName(const QString& v) { m_pageBango.FontName = v; }
    int PageBangoFontSize() const { return m_pageBango.FontSize; }
    void SetPageBangoFontSize(int v) { m_pageBango.FontSize = v; }
    TQdrAlignment PageBangoAlignment() const;
    void SetPageBangoAlignment(TQdrAlignment a);
    int PreviewCloseNum() const { return m_previewClose; }

    // The run settings a preview (forPreview) or a print would receive.
    TPQdrDEF MakeRunSettings(bool forPreview) const;

private:
    void writeLine(const QString& line);
    // Logs why the print-data file could not be written and throws EQuendrixIOError
    // with the text for the user.
    [[noreturn]] void writeFailure(const QString& step, const QString& qtReason, int osError);
    QString bk(const QString& v) const;
    static QString fitLeft(const QString& s, int n);
    static QString fitRight(const QString& s, int n);
    bool rawOk(QString& field, const char* what, bool isFileName);
    QStringList splitRows(const QString& text, int cl) const;
    void cleanup(const TPQdrDEF& rec);

    std::unique_ptr<QFile> m_file;
    bool m_headerPrint = false;
    bool m_writeFailed = false;   // a write failed: the file is cut and is removed at the end
    QString m_ocrFont;
    int m_copies = 1, m_zoom = 10, m_scale = 100, m_quality = 0, m_colorMode = 0, m_duplex = 0, m_collate = 0;
    int m_vratio = 1000, m_hratio = 1000;
    int m_lineCount = 0, m_lineMax = 0;
    TPAGEBANGO m_pageBango;
    int m_previewClose = 0;
};

// Creates a component for a caller that frees it.
std::unique_ptr<TQuendrix> CreatePrintTool();
// Applies a print dialog's colour choice: 0 (mono) makes the user and OCR colours
// black and the net colours their plain grey; any other value changes nothing.
void SetPrintStyleMono(int ColorKbn, TQuendrix& Tool);

// Free text of a field: ";" -> ":", line breaks -> TAB.
QString QdrFieldText(const QString& s);
