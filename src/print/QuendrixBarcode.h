#pragma once
// JAN bar codes (EAN-13 and EAN-8) drawn from their digits, in place of the
// bar-code face "JAN" that print data names: the face does not exist here, and
// a substitute face would print the digits as text.
//
// The text is the code's digits: 12 or 7 digits get their check digit added,
// 13 or 8 digits must end in the right one. The bars are drawn from the top
// left of the text's place: a bar height of the font's pixel height, a module
// (narrowest bar) of a fortieth of it, the guard bars five modules longer, and
// the digits in a small face under the bars.

#include <QColor>
#include <QPointF>
#include <QString>

#include <vector>

class QPainter;
class QRectF;

struct TQdrJanCode {
    QString Digits;              // with the check digit
    std::vector<bool> Modules;   // dark or light, left to right (95 or 67)
    QString Error;               // why the text is no JAN code (empty when it is)
    bool Valid() const { return Error.isEmpty(); }
};

// The check digit of a code's data digits (weights 3, 1, 3, ... from the right).
int QdrJanCheckDigit(const QString& dataDigits);
TQdrJanCode QdrJanEncode(const QString& text);

// Widths of a code drawn with bars of `barHeight` device units.
double QdrJanModuleWidth(double barHeight);
// The width of the whole drawing, quiet zones included (the first digit of an
// EAN-13 stands in the left one).
double QdrJanWidth(const TQdrJanCode& code, double barHeight);
// Draws the code with its top-left corner at topLeft.
void QdrDrawJanCode(QPainter& p, const TQdrJanCode& code, QPointF topLeft, double barHeight, const QColor& colour);

// The mark of something the page should show and cannot: a red frame crossed
// from corner to corner, with a short text saying what is missing.
void QdrDrawRefusedMark(QPainter& p, const QRectF& r, const QString& text);
