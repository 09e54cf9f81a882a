/*
 * Turns the text fields of print data into values a renderer can use: colours, alignment, font
 * styles and faces, paper sizes, padded columns and formatted numbers. A colour field goes through
 * ColorByName, then PrintColorValue for numeric codes, and GrayColor last; a number goes through
 * FormatNumberText to FormatFloatPattern, which parses the pattern into sections and applies one
 * of them. Apart from the error log, the functions work from their arguments alone, except the
 * font part, which shares a table of resolved faces behind one mutex and needs a QGuiApplication
 * before it can fill that table.
 */
#include "print/QuendrixServices.h"
#include "platform/core/FileAccess.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <limits>

// Rounds to the nearest int, with halves going to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
// Values outside the int range are clamped and NaN or infinity gives 0, because casting such a
// double to int is undefined in C++.
int QdrRound(double v)
{
    if (!std::isfinite(v))
        return 0;
    if (v > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(std::nearbyint(v));   // default mode: ties to even
}

// Computes a * b / c, rounded to nearest with halves away from zero, and returns 0 for a zero
// divisor. The product is formed in 64 bits, so a * b may exceed the int range as long as the
// quotient fits.
int QdrMulDiv(int a, int b, int c)
{
    if (c == 0)
        return 0;
    const long long p = static_cast<long long>(a) * b;
    long long q = p / c;
    const long long r = p % c;
    // Division truncates towards zero, so the quotient moves one step outwards when the remainder
    // is at least half the divisor. For 7 * 1 / 2, q is 3 and r is 1, giving 4; for -7 the same
    // steps give -4.
    if (2 * std::llabs(r) >= std::llabs(static_cast<long long>(c)))
        q += ((p < 0) != (c < 0)) ? -1 : 1;
    return static_cast<int>(q);
}

// ---- colours ----

QColor QdrToQColor(TQdrColor c)
{
    // Red sits in the lowest byte, then green, then blue, so 0x0000FF is pure red. The cast to
    // unsigned keeps the shifts well defined for negative values; the top byte is ignored.
    const auto u = static_cast<uint32_t>(c);
    return QColor(int(u & 0xFF), int((u >> 8) & 0xFF), int((u >> 16) & 0xFF));
}

// Alpha has no place in the packed value and is dropped.
TQdrColor QdrFromQColor(const QColor& c)
{
    return QdrRGB(c.red(), c.green(), c.blue());
}

// Each component is masked to 8 bits rather than clamped, so 256 becomes 0, not 255. Callers must
// pass 0 to 255.
TQdrColor QdrRGB(int r, int g, int b)
{
    return static_cast<TQdrColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

namespace {

// The position is the colour code used by PrintColorValue, and kPaletteNames runs parallel to it,
// so the two arrays must be reordered together.
const TQdrColor kBasic[16] = {
    QdrRGB(0, 0, 0),       QdrRGB(128, 0, 0),   QdrRGB(0, 128, 0),   QdrRGB(128, 128, 0),
    QdrRGB(0, 0, 128),     QdrRGB(128, 0, 128), QdrRGB(0, 128, 128), QdrRGB(128, 128, 128),
    QdrRGB(192, 192, 192), QdrRGB(255, 0, 0),   QdrRGB(0, 255, 0),   QdrRGB(0, 0, 255),
    QdrRGB(255, 0, 255),   QdrRGB(0, 255, 255), QdrRGB(255, 255, 255), QdrRGB(255, 255, 0),
};

// The classic defaults of the system colours 1..20 (desktop, captions, window, ...).
const TQdrColor kSystem[20] = {
    QdrRGB(0, 128, 128),   QdrRGB(0, 0, 128),     QdrRGB(128, 128, 128), QdrRGB(192, 192, 192),
    QdrRGB(255, 255, 255), QdrRGB(0, 0, 0),       QdrRGB(0, 0, 0),       QdrRGB(0, 0, 0),
    QdrRGB(255, 255, 255), QdrRGB(192, 192, 192), QdrRGB(192, 192, 192), QdrRGB(128, 128, 128),
    QdrRGB(0, 0, 128),     QdrRGB(255, 255, 255), QdrRGB(192, 192, 192), QdrRGB(128, 128, 128),
    QdrRGB(128, 128, 128), QdrRGB(0, 0, 0),       QdrRGB(192, 192, 192), QdrRGB(255, 255, 255),
};

const char* const kPaletteNames[16] = {
    "黒", "栗", "緑", "黄緑", "濃紺", "紫", "暗青緑", "灰", "銀", "赤", "濃緑", "青", "赤紫", "空", "白", "黄",
};

// Leaves out untouched when the text is no decimal integer, so a caller's earlier value survives a
// failure.
bool toInt(const QString& s, int& out)
{
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    if (ok)
        out = v;
    return ok;
}

} // namespace

// Maps a colour code to a colour: 0 to 15 index kBasic, 16 to 35 index kSystem after subtracting
// 16, and 40 to 43 pick the configurable colours in def. Any other number is taken as a packed
// colour already, so 255 means pure red, while a small number such as 10 is always read as a code.
TQdrColor PrintColorValue(int index, const TPQdrDEF& def)
{
    if (index >= 0 && index <= 15)
        return kBasic[index];
    if (index >= 16 && index <= 35)
        return kSystem[index - 16];
    switch (index) {
    case 40: return def.NETCOLOR1;
    case 41: return def.NETCOLOR2;
    case 42: return def.UserColor1;
    case 43: return def.UserColor2;
    default: return index;
    }
}

TQdrColor GrayColor(TQdrColor c, const TPQdrDEF& def)
{
    // Black and white are already grey, and a negative value is no packed RGB colour, so these
    // pass through even with GrayScale on.
    if (!def.GrayScale || c == QdrRGB(0, 0, 0) || c == QdrRGB(255, 255, 255) || c < 0)
        return c;
    const QColor q = QdrToQColor(c);
    // The weights add up to 1, so the result stays within 0 to 255. Pure red gives 255 * 0.299 =
    // 76.245, hence 76 for all three components.
    const int g = QdrRound(q.red() * 0.299 + q.green() * 0.587 + q.blue() * 0.114);
    return QdrRGB(g, g, g);
}

// Tries the field as a palette name, a net name, an upper-cased key and finally a number, and the
// first match wins. Palette and net names must match exactly; only the numeric step trims blanks.
// Text that fits nothing ends as code 0, which is black.
TQdrColor ColorByName(const QString& field, const QString& kind, const TPQdrDEF& def)
{
    // With FORMPRINT off, form parts keep white as white and turn every other colour into the same
    // light grey, before any name is looked up.
    if ((kind == u"FOM" || kind == u"SUBFORM") && !def.FORMPRINT)
        return field == u"白" ? QdrRGB(255, 255, 255) : QdrRGB(230, 230, 230);
    for (int i = 0; i < 16; ++i)
        if (field == QString::fromUtf8(kPaletteNames[i]))
            return GrayColor(kBasic[i], def);
    if (field == u"薄網掛")
        return GrayColor(def.NETCOLOR1, def);
    if (field == u"濃網掛")
        return GrayColor(def.NETCOLOR2, def);
    const QString up = field.toUpper();
    const std::pair<const char16_t*, TQdrColor> keys[] = {
        {u"UCOLOR1", def.UserColor1}, {u"UCOLOR2", def.UserColor2}, {u"OCRGREEN", def.OcrGreen},
        {u"OCRBLUE", def.OcrBlue},    {u"OCRBROWN", def.OcrBrown},  {u"OCRPINK", def.OcrPink},
        {u"OCRORANGE", def.OcrOrange}, {u"OCRVIOLET", def.OcrViolet}, {u"OCRPURPLE", def.OcrPurple},
    };
    for (const auto& [name, colour] : keys)
        if (up == QStringView(name))
            return GrayColor(colour, def);
    int n = 0;
    QString t = field.trimmed();
    // A leading $ marks hexadecimal, but the number still goes through PrintColorValue: $FF is 255
    // and comes back as red, whereas $0A is code 10 of the palette.
    if (t.startsWith(u'$')) {
        bool ok = false;
        const uint v = t.mid(1).toUInt(&ok, 16);
        n = ok ? static_cast<int>(v) : 0;
    } else if (!toInt(t, n)) {
        n = 0;
    }
    return GrayColor(PrintColorValue(n, def), def);
}

TQdrColor BkColorValue(const QString& field, const TPQdrDEF& def)
{
    // The off forms return a plain 1 without a palette lookup, where ColorByName would turn "1"
    // into the second palette colour. The empty kind passed below keeps the FORMPRINT rule out of
    // background colours.
    const QString up = field.trimmed().toUpper();
    if (up == u"1" || up == u"OFF")
        return 1;
    if (up == u"ON")
        return QdrRGB(255, 255, 255);
    return ColorByName(field, QString(), def);
}

// One code serves both directions: 1 is the middle and 2 is the right or bottom edge. Anything
// else, an empty field included, gives 0.
int AlignCode(const QString& field)
{
    const QString up = field.trimmed().toUpper();
    if (up == u"CENTER" || up == u"1")
        return 1;
    if (up == u"RIGHT" || up == u"2" || up == u"BOTTOM")
        return 2;
    return 0;
}

// A C anywhere in the letters sets condense and is taken out; what remains must equal one of the
// listed combinations, in that letter order. "BCI" becomes "BI" and gives bold italic, while "IB"
// matches nothing and yields a plain style.
TQdrFontStyle StyleFromLetters(const QString& letters, bool& condense)
{
    condense = letters.contains(u'C');
    QString s = letters;
    s.remove(u'C');
    TQdrFontStyle f;
    if (s == u"BIU") { f.Bold = f.Italic = f.Underline = true; }
    else if (s == u"BIS") { f.Bold = f.Italic = f.StrikeOut = true; }
    else if (s == u"BI") { f.Bold = f.Italic = true; }
    else if (s == u"IU") { f.Italic = f.Underline = true; }
    else if (s == u"IS") { f.Italic = f.StrikeOut = true; }
    else if (s == u"BU") { f.Bold = f.Underline = true; }
    else if (s == u"BS") { f.Bold = f.StrikeOut = true; }
    else if (s == u"B") { f.Bold = true; }
    else if (s == u"I") { f.Italic = true; }
    else if (s == u"U" || s == u"DU") { f.Underline = true; }
    else if (s == u"S") { f.StrikeOut = true; }
    return f;
}

// Writes the size in millimetres and sets kind to 0 for a known code. For an unknown one only kind
// changes, to 2, so width and length keep what the caller put there.
void PaperSizeMM(int code, int& width, int& length, int& kind)
{
    struct P { int code, w, l; };
    static const P table[] = {
        {8, 297, 420}, {9, 210, 297}, {11, 148, 210}, {12, 250, 354}, {13, 182, 257}, {16, 254, 356},
        {17, 280, 432}, {44, 229, 280}, {45, 254, 280}, {46, 381, 280}, {90, 305, 280},
    };
    for (const P& p : table)
        if (p.code == code) {
            width = p.w;
            length = p.l;
            kind = 0;
            return;
        }
    kind = 2;
}

// ---- fonts ----

namespace {

struct FontSubst {
    const char16_t* face;
    std::vector<const char16_t*> candidates;
};

// Windows faces of the print data and the installed faces drawn for them, best first.
// Fixed-pitch faces come first where the data lays text out by character columns.
const std::vector<FontSubst>& fontTable()
{
    static const std::vector<FontSubst> t = {
        {u"ＭＳ 明朝", {u"IPAMincho", u"Noto Serif CJK JP"}},
        {u"ＭＳ Ｐ明朝", {u"IPAPMincho", u"Noto Serif CJK JP"}},
        {u"ＭＳ ゴシック", {u"IPAGothic", u"Noto Sans Mono CJK JP"}},
        {u"ＭＳ Ｐゴシック", {u"IPAPGothic", u"Noto Sans CJK JP"}},
        {u"ＭＳ ＵＩ ゴシック", {u"IPAPGothic", u"Noto Sans CJK JP"}},
        {u"OCR-B", {u"OCR-B", u"OCRB", u"IPAGothic", u"Noto Sans Mono CJK JP"}},
        {u"OCRB", {u"OCRB", u"OCR-B", u"IPAGothic", u"Noto Sans Mono CJK JP"}},
        {u"System", {u"IPAPGothic", u"Noto Sans CJK JP"}},
    };
    return t;
}

// Guards resolvedFaces and the done flag in InstallFontSubstitutions. It is not recursive, so code
// holding it must not call a function that locks it again.
QMutex& fontMutex()
{
    static QMutex m;
    return m;
}

// Maps a print data face to the best installed substitute. It is filled once by
// InstallFontSubstitutions and may only be touched while fontMutex is held.
QHash<QString, QString>& resolvedFaces()
{
    static QHash<QString, QString> h;
    return h;
}

} // namespace

// True once a QGuiApplication exists; Qt's font database cannot be used before that.
bool PrinterReady()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

bool FontInstalled(const QString& family)
{
    if (!PrinterReady())
        return false;
    return QFontDatabase::hasFamily(family);
}

// Registers the installed candidates of each face with Qt and remembers the first one for
// ResolveFontName. Repeated calls cost little, as the work is done once.
void InstallFontSubstitutions()
{
    static bool done = false;
    QMutexLocker lock(&fontMutex());
    // Leaving without setting done lets a call made before the application object exists be
    // repeated successfully later.
    if (done || !PrinterReady())
        return;
    for (const FontSubst& s : fontTable()) {
        QStringList subs;
        for (const char16_t* c : s.candidates)
            if (QFontDatabase::hasFamily(QString::fromUtf16(c)))
                subs << QString::fromUtf16(c);
        // A face with no installed candidate gets no entry, so ResolveFontName hands its name back
        // unchanged.
        if (!subs.isEmpty()) {
            QFont::insertSubstitutions(QString::fromUtf16(s.face), subs);
            resolvedFaces().insert(QString::fromUtf16(s.face), subs.first());
        }
    }
    done = true;
}

QString ResolveFontName(const QString& name)
{
    const QString face = name.isEmpty() ? QStringLiteral("ＭＳ 明朝") : name;
    // Must run before the lock below is taken, since it locks the same mutex itself and would
    // otherwise deadlock.
    InstallFontSubstitutions();
    QMutexLocker lock(&fontMutex());
    const auto it = resolvedFaces().constFind(face);
    if (it != resolvedFaces().constEnd())
        return *it;
    return face;
}

// ---- error log ----

QString PrintErrorLogPath()
{
    // The user's Documents folder where it exists, else the home folder: the
    // log never makes a folder among the user's own.
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString folder = !docs.isEmpty() && QFileInfo(docs).isDir() ? docs : QDir::homePath();
    return folder + QStringLiteral("/Quendrix_Error.log");
}

void WritePrintErrorLog(const QString& text) noexcept
{
    try {
        QFile f(PrintErrorLogPath());
        // A log that cannot be opened is skipped silently, as there is nowhere left to report it.
        if (!platform::OpenForWriting(f, QIODevice::Append))
            return;
        const QString line = QDateTime::currentDateTime().toString(QStringLiteral("yy/MM/dd HH:mm:ss"))
                             + QStringLiteral("  ") + text + QStringLiteral("\r\n");
        f.write(line.toUtf8());
    } catch (...) {
        // Logging happens inside error handlers: it must never add a failure of its own.
    }
}

// ---- display widths ----

int CharDisplayWidth(QChar ch)
{
    // Printable ASCII and half-width katakana take one column, and everything else takes two. A
    // surrogate pair also totals two, because its high half falls through to 2 and its low half
    // counts 0.
    const char16_t u = ch.unicode();
    if ((u >= 0x20 && u <= 0x7E) || (u >= 0xFF61 && u <= 0xFF9F))
        return 1;
    if (ch.isLowSurrogate())
        return 0;
    return 2;
}

int TextDisplayWidth(const QString& text)
{
    int w = 0;
    for (QChar c : text)
        w += CharDisplayWidth(c);
    return w;
}

// Returns how many leading UTF-16 units are needed to reach width columns, or the whole length if
// the text is narrower. A wide character crossing the limit is included: two kanji at width 3 give
// 2 units, which fill 4 columns.
int CharsForWidthLeft(const QString& text, int width)
{
    int sum = 0;
    for (int i = 0; i < text.size(); ++i) {
        sum += CharDisplayWidth(text[i]);
        if (sum >= width) {
            // The high half alone already reaches the width, so the low half is added here to keep
            // the pair whole.
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                return i + 2;
            return i + 1;
        }
    }
    return int(text.size());
}

// Mirror of CharsForWidthLeft, counting units from the end of the text.
int CharsForWidthRight(const QString& text, int width)
{
    int sum = 0;
    for (int i = int(text.size()) - 1; i >= 0; --i) {
        sum += CharDisplayWidth(text[i]);
        if (text[i].isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate())
            continue;   // the pair's width is counted at its first half
        if (sum >= width)
            return int(text.size()) - i;
    }
    return int(text.size());
}

// A count above 510 gives an empty string, not 510 blanks, so the padding functions add nothing
// for such widths.
QString BlankString(int n)
{
    if (n <= 0 || n > 510)
        return QString();
    return QString(n, u' ');
}

// Appends a full width of blanks and cuts by columns, so one step both pads and truncates. One
// kanji at width 4 becomes the kanji and two blanks.
QString PadRightToWidth(const QString& text, int width)
{
    const QString s = text + BlankString(width);
    return s.left(CharsForWidthLeft(s, width));
}

// Keeps the right end when the text is too wide: "1234" at width 3 gives "234".
QString PadLeftToWidth(const QString& text, int width)
{
    const QString s = BlankString(width) + text;
    return s.right(CharsForWidthRight(s, width));
}

// ---- safe formatting ----

int CountPageNoParams(const QString& pattern)
{
    return int(pattern.toUpper().count(QStringLiteral("%D")));
}

// Replaces printf itself, so a pattern from the data can never read arguments that do not exist.
// It accepts %%, and %d or %D with an optional minus and width; any other specifier, or more
// specifiers than numbers, gives nullopt, while surplus numbers are ignored. "%-4d/%3d" with 7 and
// 12 gives "7   / 12".
std::optional<QString> SafeFormatNumbers(const QString& pattern, const std::vector<long long>& numbers)
{
    QString out;
    size_t next = 0;
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c != u'%') {
            out += c;
            continue;
        }
        int j = i + 1;
        if (j < pattern.size() && pattern[j] == u'%') {
            out += u'%';
            i = j;
            continue;
        }
        bool left = false;
        if (j < pattern.size() && pattern[j] == u'-') {
            left = true;
            ++j;
        }
        int width = 0, digits = 0;
        // Three digits at most keep the width below 1000; a fourth digit is then found where the d
        // should be and rejects the pattern.
        while (j < pattern.size() && pattern[j].isDigit() && digits < 3) {
            width = width * 10 + pattern[j].digitValue();
            ++j;
            ++digits;
        }
        if (j >= pattern.size() || (pattern[j] != u'd' && pattern[j] != u'D') || next >= numbers.size())
            return std::nullopt;
        QString n = QString::number(numbers[next++]);
        if (n.size() < width)
            n = left ? n.leftJustified(width, u' ') : n.rightJustified(width, u' ');
        out += n;
        i = j;
    }
    return out;
}

namespace {

// One parsed section of a number pattern. Integer digits are padded with zeros to minInt; decimals
// are rounded to maxDec and trailing zeros are dropped down to minDec.
struct FloatSection {
    QString prefix, suffix;
    int minInt = 0;
    int minDec = 0;
    int maxDec = 0;
    bool thousands = false;
    bool hasDigits = false;
};

// Finds the first and last placeholder outside quotes; the text before becomes the prefix and the
// text after the suffix. An unclosed quote, an unquoted E or more than 18 decimals gives nullopt.
std::optional<FloatSection> parseSection(const QString& p)
{
    FloatSection s;
    int first = -1, last = -1;
    bool inQuote = false;
    QChar quote;
    for (int i = 0; i < p.size(); ++i) {
        const QChar c = p[i];
        if (inQuote) {
            if (c == quote)
                inQuote = false;
            continue;
        }
        if (c == u'"' || c == u'\'') {
            inQuote = true;
            quote = c;
            continue;
        }
        if (c == u'0' || c == u'#' || c == u',' || c == u'.') {
            if (first < 0)
                first = i;
            last = i;
        } else if (c == u'E' || c == u'e') {
            return std::nullopt;   // scientific patterns are not used by the print data
        }
    }
    if (inQuote)
        return std::nullopt;
    // Strips the quote marks but keeps what they enclose; a quote of the other kind inside them
    // stays as text.
    auto literal = [](const QString& t) {
        QString r;
        bool q = false;
        QChar qc;
        for (QChar c : t) {
            if (q) {
                if (c == qc) q = false; else r += c;
            } else if (c == u'"' || c == u'\'') {
                q = true;
                qc = c;
            } else {
                r += c;
            }
        }
        return r;
    };
    if (first < 0) {
        s.prefix = literal(p);
        return s;
    }
    s.hasDigits = true;
    s.prefix = literal(p.left(first));
    s.suffix = literal(p.mid(last + 1));
    const QString body = p.mid(first, last - first + 1);
    const int dot = int(body.indexOf(u'.'));
    const QString intPart = dot < 0 ? body : body.left(dot);
    const QString decPart = dot < 0 ? QString() : body.mid(dot + 1);
    s.thousands = intPart.contains(u',');
    // From the first 0 on, each 0 or # is a digit that must appear, so "#,##0" gives minInt 1 and
    // "0,000" gives 4.
    const int firstZero = int(intPart.indexOf(u'0'));
    if (firstZero >= 0)
        for (int i = firstZero; i < intPart.size(); ++i)
            if (intPart[i] == u'0' || intPart[i] == u'#')
                ++s.minInt;
    for (QChar c : decPart) {
        if (c == u'0') {
            ++s.maxDec;
            // The last 0 sets the minimum, whatever stands before it: ".0#" gives minDec 1 and
            // maxDec 2.
            s.minDec = s.maxDec;
        } else if (c == u'#') {
            ++s.maxDec;
        }
    }
    if (s.maxDec > 18)
        return std::nullopt;
    return s;
}

// Formats a value that must not be negative; the caller handles the sign. It scales to a whole
// number, rounds, and splits the digits as text: 1234.5 with "#,##0.00" becomes 123450, then
// "1234" and "50", then "1,234.50".
QString applySection(const FloatSection& s, double absValue)
{
    if (!s.hasDigits)
        return s.prefix;
    long double scale = 1;
    for (int i = 0; i < s.maxDec; ++i)
        scale *= 10;
    const long double scaled = static_cast<long double>(absValue) * scale;
    QString digits;
    // Below 9e18 the rounded value fits a signed 64-bit integer. Larger ones are printed as text
    // and lose their point, which leaves the same digit layout.
    if (scaled < 9e18L) {
        digits = QString::number(static_cast<qulonglong>(std::llroundl(scaled)));
    } else {
        digits = QString::number(absValue, 'f', s.maxDec);
        digits.remove(u'.');
    }
    // Guarantees at least one integer digit for the split: 0.5 with two decimals is "50" and
    // becomes "050".
    if (digits.size() <= s.maxDec)
        digits = digits.rightJustified(s.maxDec + 1, u'0');
    QString intDigits = digits.left(digits.size() - s.maxDec);
    QString decDigits = digits.right(s.maxDec);
    while (decDigits.size() > s.minDec && decDigits.endsWith(u'0'))
        decDigits.chop(1);
    // All leading zeros go first and minInt puts back the required ones, so 0.5 with "#.##" prints
    // as ".5".
    intDigits.remove(QRegularExpression(QStringLiteral("^0+")));
    if (intDigits.size() < s.minInt)
        intDigits = intDigits.rightJustified(s.minInt, u'0');
    if (s.thousands && intDigits.size() > 3) {
        QString g;
        const int n = int(intDigits.size());
        for (int i = 0; i < n; ++i) {
            // A comma goes in wherever the digits still to come are a multiple of three, so "1234"
            // gets it before the 2.
            if (i > 0 && (n - i) % 3 == 0)
                g += u',';
            g += intDigits[i];
        }
        intDigits = g;
    }
    QString r = s.prefix + intDigits;
    if (!decDigits.isEmpty())
        r += u'.' + decDigits;
    return r + s.suffix;
}

} // namespace

// Sections stand for positive, negative and zero values, in that order. A missing or empty one
// falls back to the first, and more than three, a bad section or a non-finite value gives nullopt.
std::optional<QString> FormatFloatPattern(const QString& pattern, double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // Sections split at ";" outside quotes.
    QStringList sections;
    QString cur;
    bool q = false;
    QChar qc;
    for (QChar c : pattern) {
        if (q) {
            if (c == qc) q = false;
            cur += c;
        } else if (c == u'"' || c == u'\'') {
            q = true;
            qc = c;
            cur += c;
        } else if (c == u';') {
            sections << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    sections << cur;
    if (sections.size() > 3)
        return std::nullopt;
    std::vector<FloatSection> parsed;
    for (const QString& s : sections) {
        auto p = parseSection(s);
        if (!p)
            return std::nullopt;
        parsed.push_back(*p);
    }
    if (value == 0 && parsed.size() == 3 && !sections[2].isEmpty())
        return applySection(parsed[2], 0);
    // A negative section gets the absolute value and no minus sign, so the pattern has to show the
    // sign itself, for example with brackets.
    if (value < 0 && parsed.size() >= 2 && !sections[1].isEmpty())
        return applySection(parsed[1], -value);
    QString r = applySection(parsed[0], std::fabs(value));
    if (value < 0) {
        // A value that rounds to zero carries no sign.
        bool nonZero = false;
        for (QChar c : r)
            if (c.isDigit() && c != u'0')
                nonZero = true;
        if (nonZero)
            r.prepend(u'-');
    }
    return r;
}

// Commas are dropped wherever they stand, so "1,234.5" gives 1234.5; text that is no finite number
// gives 0.
double SafeStrToFloat(const QString& text)
{
    bool ok = false;
    QString t = text.trimmed();
    t.remove(u',');
    const double v = t.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

// Groups thousands and either keeps a fixed number of decimals or, without zeroPad, drops trailing
// zeros: 1234.5 with two decimals gives "1,234.50" or "1,234.5". Decimals are limited to 8.
QString FormatNumberText(const QString& text, bool isDecimal, int decimals, bool zeroPad)
{
    if (isDecimal && decimals != 0) {
        const double v = SafeStrToFloat(text);
        if (v == 0)
            return QStringLiteral("0");
        const int d = std::clamp(decimals, 0, 8);
        const QString pattern = (zeroPad ? QStringLiteral("0,.") + QString(d, u'0')
                                         : QStringLiteral("#,.") + QString(d, u'#'));
        const auto r = FormatFloatPattern(pattern, v);
        return r ? *r : QStringLiteral("Err");
    }
    bool ok = false;
    QString t = text.trimmed();
    t.remove(u',');
    const qlonglong v = t.toLongLong(&ok);
    // Unreadable text counts as 0 here. Without zeroPad the pattern requires no digit, so zero
    // prints as an empty string.
    const auto r = FormatFloatPattern(zeroPad ? QStringLiteral("0,") : QStringLiteral("#,"), ok ? double(v) : 0.0);
    return r ? *r : QStringLiteral("Err");
}

// Cuts the line at the first "//", splits the rest and returns the highest field index, not the
// count: "a,b//c" gives 1. An empty line also returns 0, like a single field, and only the empty
// list tells them apart. More than maxIndex + 1 fields throws std::out_of_range.
int SplitFields(const QString& line, QChar delimiter, QStringList& fields, int maxIndex)
{
    fields.clear();
    QString s = line;
    const int c = int(s.indexOf(QStringLiteral("//")));
    if (c >= 0)
        s.truncate(c);
    if (s.isEmpty())
        return 0;
    fields = s.split(delimiter);
    if (fields.size() > maxIndex + 1)
        throw std::out_of_range("SplitFields: too many fields");
    return int(fields.size()) - 1;
}

// Returns the trimmed field, or an empty string for an index out of range or a line with more than
// 101 fields, so callers need no exception handling for that limit.
QString GetField(const QString& line, QChar delimiter, int index)
{
    QStringList f;
    try {
        SplitFields(line, delimiter, f, 100);
    } catch (const std::exception&) {
        return QString();
    }
    if (index < 0 || index >= f.size())
        return QString();
    return f[index].trimmed();
}
