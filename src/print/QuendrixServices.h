#pragma once
// Small services of the print library: rounding, colours, font styles and
// faces, paper sizes, the error log, display widths and the safe formatting of
// the patterns that print-data files and callers pass in (page numbers, amounts).
//
// Patterns from files are never handed to printf: they go through the small
// formatters below, which accept only what the print data may contain and
// report anything else as a failure.

#include "print/Quendrix_Edit.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Round to the nearest integer, ties to the even neighbour.
int QdrRound(double v);
// a * b / c rounded half away from zero (0 when c is 0).
int QdrMulDiv(int a, int b, int c);

// ---- colours (Windows 0x00BBGGRR values) ----
QColor QdrToQColor(TQdrColor c);
TQdrColor QdrFromQColor(const QColor& c);
TQdrColor QdrRGB(int r, int g, int b);
// Palette by index: 0..15 the basic colours, 16..35 the classic system colours,
// 40..43 the net and user colours of def; any other value unchanged.
TQdrColor PrintColorValue(int index, const TPQdrDEF& def);
// The luminance grey of c when def asks for grey printing (black and white stay).
TQdrColor GrayColor(TQdrColor c, const TPQdrDEF& def);
// A colour field: a palette name, a keyword or a number. For a form ("FOM",
// "SUBFORM") drawn while the form is not printed, everything is light grey except white.
TQdrColor ColorByName(const QString& field, const QString& kind, const TPQdrDEF& def);
// A background field: "1"/"OFF" give 1 (none), "ON" white, anything else a colour.
TQdrColor BkColorValue(const QString& field, const TPQdrDEF& def);
// "CENTER"/"1" -> 1, "RIGHT"/"2"/"BOTTOM" -> 2, anything else 0.
int AlignCode(const QString& field);

struct TQdrFontStyle {
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    bool operator==(const TQdrFontStyle&) const = default;
};
// The style of a run of style letters; condense is set when they hold "C".
TQdrFontStyle StyleFromLetters(const QString& letters, bool& condense);

// ---- paper ----
// Paper size in millimetres for the library's paper codes; kind 0 for a known
// code. Any other code gives kind 2 and leaves width and length as they were
// (callers pass the real paper size of the device in).
void PaperSizeMM(int code, int& width, int& length, int& kind);

// ---- fonts ----
// Installs the substitutions of the Windows face names the print data carries
// (once; needs a QGuiApplication).
void InstallFontSubstitutions();
// The installed family drawn for a face name of the print data ("" -> "ＭＳ 明朝").
QString ResolveFontName(const QString& name);
bool FontInstalled(const QString& family);
// True once the library could start (a GUI application exists).
bool PrinterReady();

// ---- error log ----
// The full path of "Quendrix_Error.log": in the Documents folder where it
// exists, else in the home folder.
QString PrintErrorLogPath();
// Appends "yy/mm/dd hh:nn:ss  " + text. Never throws and never shows anything.
void WritePrintErrorLog(const QString& text) noexcept;

// ---- display widths (half-width table: U+0020..U+007E, U+FF61..U+FF9F) ----
int CharDisplayWidth(QChar ch);
int TextDisplayWidth(const QString& text);
// Units taken from the left until their width reaches width; a surrogate pair is never split.
int CharsForWidthLeft(const QString& text, int width);
int CharsForWidthRight(const QString& text, int width);
QString BlankString(int n);
QString PadRightToWidth(const QString& text, int width);
QString PadLeftToWidth(const QString& text, int width);

// ---- safe formatting ----
// Number of "%d" (either case) in a page-number pattern.
int CountPageNoParams(const QString& pattern);
// Formats a page-number pattern: "%d" (an optional "-" and width of up to three
// digits) takes the next number, "%%" is a percent sign; any other "%" use, or
// more "%d" than numbers, gives no result.
std::optional<QString> SafeFormatNumbers(const QString& pattern, const std::vector<long long>& numbers);
// FormatFloat patterns of "0", "#", ",", "." with literal text and up to three
// ";" sections (positive;negative;zero). No result for a pattern it cannot apply.
std::optional<QString> FormatFloatPattern(const QString& pattern, double value);
// Amount text of the structured writer ("Err" on failure).
QString FormatNumberText(const QString& text, bool isDecimal, int decimals, bool zeroPad);
double SafeStrToFloat(const QString& text);
// Field splitters of the library (a "//" starts a comment here; the print-data
// reader does not use them).
int SplitFields(const QString& line, QChar delimiter, QStringList& fields, int maxIndex);
QString GetField(const QString& line, QChar delimiter, int index);
