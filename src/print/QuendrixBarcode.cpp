/*
 * Turns a digit string into the dark and light modules of an EAN-13 or EAN-8 code and paints them.
 * QdrJanEncode checks and completes the digits and builds the module row; the width and drawing
 * functions take their layout from that row and the bar height, so measuring and drawing agree. A
 * refused text comes back with Error set and no modules, and QdrDrawJanCode paints nothing for it.
 */
#include "print/QuendrixBarcode.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace {

// Seven modules of a digit, in the left odd (L), left even (G) and right (R) sets.
const char* const kL[10] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                            "0110001", "0101111", "0111011", "0110111", "0001011"};
// A G pattern is the R pattern of the same digit read backwards, and R is L with dark and light
// exchanged: for 0, L is 0001101, R 1110010 and G 0100111.
const char* const kG[10] = {"0100111", "0110011", "0011011", "0100001", "0011101",
                            "0111001", "0000101", "0010001", "0001001", "0010111"};
const char* const kR[10] = {"1110010", "1100110", "1101100", "1000010", "1011100",
                            "1001110", "1010000", "1000100", "1001000", "1110100"};
// The sets of the six left digits of an EAN-13, chosen by its first digit.
const char* const kParity[10] = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                                 "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"};

constexpr int kQuietLeft = 11;   // modules, EAN-13 (the first digit stands here)
constexpr int kQuietLeft8 = 7;
constexpr int kQuietRight = 7;
constexpr int kGuardLonger = 5;  // modules the guard bars reach below the others

void append(std::vector<bool>& m, const char* bits)
{
    for (const char* b = bits; *b; ++b)
        m.push_back(*b == '1');
}

// The character must be 0 to 9: the result indexes ten-entry tables without a check, so
// QdrJanEncode tests the text first.
int digit(const QString& s, int i)
{
    return s.at(i).unicode() - u'0';
}

// The middle guard starts at (count - 5) / 2: module 45 of 95 in an EAN-13, after 3 + 6 * 7
// modules, and module 31 of 67 in an EAN-8.
bool isGuard(int module, int count)
{
    if (module < 3 || module >= count - 3)
        return true;
    const int mid = (count - 5) / 2;
    return module >= mid && module < mid + 5;
}

} // namespace

// For 490123456789 the weighted sum is 126, so the check digit is 10 - 6 = 4. The outer % 10 turns
// the 10 of a sum ending in 0 into 0.
int QdrJanCheckDigit(const QString& d)
{
    int sum = 0;
    const int n = int(d.size());
    for (int i = 0; i < n; ++i)
        sum += digit(d, i) * (((n - i) % 2 == 1) ? 3 : 1);
    return (10 - sum % 10) % 10;
}

TQdrJanCode QdrJanEncode(const QString& text)
{
    TQdrJanCode c;
    const QString t = text.trimmed();
    for (QChar ch : t)
        if (ch < u'0' || ch > u'9') {
            c.Error = QStringLiteral("JANコードは数字だけです: %1").arg(t);
            return c;
        }
    const int n = int(t.size());
    if (n == 12 || n == 7) {
        c.Digits = t + QString::number(QdrJanCheckDigit(t));
    } else if (n == 13 || n == 8) {
        if (QdrJanCheckDigit(t.left(n - 1)) != digit(t, n - 1)) {
            c.Error = QStringLiteral("JANコードのチェックデジットが違います: %1 (正しくは %2)")
                          .arg(t)
                          .arg(QdrJanCheckDigit(t.left(n - 1)));
            return c;
        }
        c.Digits = t;
    } else {
        c.Error = QStringLiteral("JANコードの桁数が違います (%1桁): %2").arg(n).arg(t);
        return c;
    }
    std::vector<bool>& m = c.Modules;
    append(m, "101");
    if (c.Digits.size() == 13) {
        // The first digit of an EAN-13 gets no bars of its own; it is carried by the choice of
        // sets. A leading 4 gives LGLLGG for the six digits after it.
        const char* parity = kParity[digit(c.Digits, 0)];
        for (int i = 1; i <= 6; ++i)
            append(m, parity[i - 1] == 'L' ? kL[digit(c.Digits, i)] : kG[digit(c.Digits, i)]);
        append(m, "01010");
        for (int i = 7; i <= 12; ++i)
            append(m, kR[digit(c.Digits, i)]);
    } else {
        for (int i = 0; i < 4; ++i)
            append(m, kL[digit(c.Digits, i)]);
        append(m, "01010");
        for (int i = 4; i < 8; ++i)
            append(m, kR[digit(c.Digits, i)]);
    }
    append(m, "101");
    return c;
}

double QdrJanModuleWidth(double barHeight)
{
    return barHeight / 40.0;
}

double QdrJanWidth(const TQdrJanCode& code, double barHeight)
{
    const int quiet = code.Digits.size() == 13 ? kQuietLeft : kQuietLeft8;
    // An EAN-13 takes 11 + 95 + 7 = 113 modules; with a bar height of 80 a module is 2 units, so
    // the width is 226.
    return (quiet + int(code.Modules.size()) + kQuietRight) * QdrJanModuleWidth(barHeight);
}

void QdrDrawJanCode(QPainter& p, const TQdrJanCode& code, QPointF topLeft, double barHeight, const QColor& colour)
{
    if (!code.Valid())
        return;
    const double w = QdrJanModuleWidth(barHeight);
    const int count = int(code.Modules.size());
    const bool ean13 = code.Digits.size() == 13;
    const double x0 = topLeft.x() + (ean13 ? kQuietLeft : kQuietLeft8) * w;
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // Runs of dark modules as single rectangles, so no seam shows between them.
    for (int i = 0; i < count;) {
        if (!code.Modules[size_t(i)]) {
            ++i;
            continue;
        }
        int j = i;
        // A run also ends where guard and data bars meet, because the two differ in height.
        while (j < count && code.Modules[size_t(j)] && isGuard(j, count) == isGuard(i, count))
            ++j;
        const double h = barHeight + (isGuard(i, count) ? kGuardLonger * w : 0);
        p.drawRect(QRectF(x0 + i * w, topLeft.y(), (j - i) * w, h));
        i = j;
    }
    // The digits under the bars, between the guards.
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(std::max(1, int(8 * w)));
    p.setFont(f);
    p.setPen(colour);
    const QFontMetricsF fm(f, p.device());
    const double baseline = topLeft.y() + barHeight + w + fm.ascent();
    auto group = [&](const QString& digits, double fromModule, double modules) {
        const double gw = modules * w;
        const double tw = fm.horizontalAdvance(digits);
        p.drawText(QPointF(x0 + fromModule * w + (gw - tw) / 2, baseline), digits);
    };
    if (ean13) {
        p.drawText(QPointF(topLeft.x() + w, baseline), code.Digits.left(1));
        // Arguments are the first module and the span: six digits of 7 modules after the 3 of the
        // guard, then from 3 + 42 + 5 = 50.
        group(code.Digits.mid(1, 6), 3, 42);
        group(code.Digits.mid(7, 6), 50, 42);
    } else {
        group(code.Digits.left(4), 3, 28);
        group(code.Digits.mid(4, 4), 36, 28);
    }
    p.restore();
}

void QdrDrawRefusedMark(QPainter& p, const QRectF& r, const QString& text)
{
    p.save();
    QPen pen(QColor(255, 0, 0));
    pen.setWidthF(std::max(1.0, std::min(r.width(), r.height()) / 60.0));
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
    p.drawLine(r.topLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomLeft());
    QFont f(QStringLiteral("IPAGothic"));
    // The divisor is at least 2, so an empty text does not divide by zero.
    f.setPixelSize(std::max(1, int(std::min(r.height() / 4, r.width() / std::max<qsizetype>(2, text.size()) ))));
    p.setFont(f);
    p.drawText(r, Qt::AlignCenter | Qt::TextWordWrap, text);
    p.restore();
}
