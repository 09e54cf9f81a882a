#pragma once
// Run settings of one preview or print of a print-data file, the page-number
// overlay inside them, and the one process-wide instance PrintDef.
//
// Texts are whole QStrings: a path or title is never cut to a fixed buffer, so a
// long temporary folder cannot make a run open the wrong file.

#include <QString>

#include <cstdint>

// Library version text carried in the header of every print-data file.
inline constexpr const char* QuendrixVersion = "VCL.2.5";

// A colour as the files and records store it: a Windows 0x00BBGGRR value.
using TQdrColor = int32_t;

struct TPAGEBANGO {
    bool Switch = false;
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Alignment = 0;   // 0 left, 1 centre, 2 right
    QString FontName;
    int32_t FontSize = 0;
    QString Format;
    int32_t ParamCount = 0;  // how many "%d" Format holds (1 or 2)

    bool operator==(const TPAGEBANGO&) const = default;
};

struct TPQdrDEF {
    QString FormFile;
    QString DataFile;
    QString Title;
    QString DeviceName;
    QString FormName;
    QString DocTitlet;
    QString PdfFileName;
    int32_t PRINTERNUM = 0;
    int32_t PaperSize = 0;
    int32_t OutPutPaper = 0;
    int32_t V_RATIO = 0;
    int32_t H_RATIO = 0;
    QString PaperName;
    int32_t Orientation = 0;
    int32_t TMARGIN = 0;
    int32_t LMARGIN = 0;
    int32_t ELMARGIN = 0;
    int32_t THOSEI = 0;
    int32_t LHOSEI = 0;
    int32_t FORM_THOSEI = 0;
    int32_t FORM_LHOSEI = 0;
    int32_t BINNUM = 0;
    TQdrColor NETCOLOR1 = 0;
    TQdrColor NETCOLOR2 = 0;
    TQdrColor UserColor1 = 0;
    TQdrColor UserColor2 = 0;
    TQdrColor OcrGreen = 0;
    TQdrColor OcrBlue = 0;
    TQdrColor OcrBrown = 0;
    TQdrColor OcrPink = 0;
    TQdrColor OcrOrange = 0;
    TQdrColor OcrViolet = 0;
    TQdrColor OcrPurple = 0;
    bool FORMPRINT = false;
    bool ShowDLG = false;
    int32_t Zoom = 0;
    bool SizeChange = false;
    bool ImageOut = false;
    bool CurrentPage = false;
    bool PrevPaperButton = false;
    bool NextPaperButton = false;
    bool ModeSw = false;
    int32_t PaperLength = 0;
    int32_t PaperWidth = 0;
    int32_t Scale = 0;
    int32_t Copies = 0;
    int32_t PrintQuality = 0;
    int32_t Color = 0;
    int32_t Duplex = 0;
    int32_t Collate = 0;
    int32_t YResolution = 0;
    bool Permit = false;
    bool GrayScale = false;
    uint32_t Fields = 0;
    TPAGEBANGO PageBango;

    bool operator==(const TPQdrDEF&) const = default;
};

// The start values of the process-wide record (a record built for one call
// starts from a default-constructed TPQdrDEF instead).
TPQdrDEF PrintDefDefaults();

// Settings of the current preview or print run.
extern TPQdrDEF PrintDef;
