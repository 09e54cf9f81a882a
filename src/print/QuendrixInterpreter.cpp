/*
 * Draws print pages described by lines of semicolon-separated fields through a QPainter. ImageOut
 * gathers one page up to its "E" line, paints the underlay rectangles, then hands the lines in
 * order to drawLine, which picks a method by the command word. Positions in 0.1 mm become device
 * points by adding origin and offset before the paper ratio is applied. HensuuYomikomi must have
 * read the field definitions before "@" lines can place data. The pen position, the margins and
 * the row counters are shared between lines, so the order of the lines matters.
 */
#include "print/QuendrixInterpreter.h"

#include "print/QuendrixBarcode.h"
#include "print/QuendrixJpeg.h"
#include "print/QuendrixMetafile.h"
#include "print/QuendrixPictureFile.h"
#include "print/QuendrixServices.h"

#include "platform/text/Codec.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPrinter>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <stdexcept>

// ---- reading files ----

QString QdrDecodeText(const QByteArray& bytes)
{
    // Byte order marks are tested first because they settle the encoding; they are cut off so that
    // they do not become a character of the first line.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE"))
        return platform::decodeText(QByteArrayView(bytes).sliced(2), platform::TextEncoding::Utf16LE);
    // Strict UTF-8 is tried before code page 932: Japanese text in that code page seldom forms
    // valid UTF-8, so a decoding error is a good sign of it. The reverse order would turn UTF-8
    // text into wrong characters.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8.decode(bytes);
    if (!utf8.hasError())
        return s;
    return platform::decodeText(bytes, platform::TextEncoding::ShiftJis);
}

// ---- paper ratio ----

bool PaperRatioFor(int d, int p, int& v, int& h)
{
    struct R { int d, p, v, h; };
    static const R table[] = {
        {8, 9, 707, 707},    {8, 12, 843, 842},   {9, 11, 707, 705},  {9, 13, 865, 867},   {12, 13, 726, 728},
        {12, 9, 839, 840},   {13, 9, 1156, 1154}, {9, 12, 1192, 1190}, {9, 8, 1414, 1414}, {12, 8, 1186, 1188},
    };
    // The pair is the paper of the definition, then the paper of the printer. Factors are in
    // thousandths: 1414 takes a position of 1000 to 1414. For a pair not in the table v and h are
    // left untouched.
    for (const R& r : table)
        if (r.d == d && r.p == p) {
            v = r.v;
            h = r.h;
            return true;
        }
    return false;
}

// The same paper takes the configured ratios, a known pair those of the table. For an unknown pair
// the ratios already set stay in force.
void TQdrInterpreter::UpdatePaperRatio(int printerPaper)
{
    if (printerPaper == Def.PaperSize) {
        VRatio = Def.V_RATIO;
        HRatio = Def.H_RATIO;
        return;
    }
    int v = 0, h = 0;
    if (PaperRatioFor(Def.PaperSize, printerPaper, v, h)) {
        VRatio = v;
        HRatio = h;
    }
}

// ---- page bookkeeping ----

namespace {

// Numbers of a line are held within this bound (a kilometre in tenths of a
// millimetre): nothing beyond it lands on paper, and positions computed from
// them stay far inside the range of int.
constexpr int kFieldLimit = 10'000'000;

// Field `index` of a line, trimmed, without copying.
QStringView fieldView(QStringView line, int index)
{
    // Skips `index` semicolons. A line with fewer fields gives an empty view, which callers can
    // compare like a blank field. The view points into the line and must not outlive it.
    for (int k = 0; k < index; ++k) {
        const qsizetype i = line.indexOf(u';');
        if (i < 0)
            return {};
        line = line.sliced(i + 1);
    }
    const qsizetype i = line.indexOf(u';');
    return (i < 0 ? line : line.first(i)).trimmed();
}

// Only the first field counts, trimmed and in either case, so " e ;1;" ends a page just as "E;"
// does.
bool isPageEnd(QStringView line)
{
    return fieldView(line, 0).compare(u"E", Qt::CaseInsensitive) == 0;
}

// A line that draws or changes something (not blank, not a header or comment line).
bool isCommandLine(QStringView line)
{
    const QStringView t = line.trimmed();
    return !t.isEmpty() && !t.startsWith(u'*');
}

} // namespace

// With Numbering the page numbers are rebuilt from the first page, replacing PageNumberList and
// NumberedPageCount. PageCount is asked first, and the numbering then covers the pages the text
// has indexed.
int TQdrInterpreter::CountPages(const TQdrPrintText& text, bool Numbering)
{
    const int count = text.PageCount();
    if (Numbering) {
        PageNumberList.clear();
        NumberedPageCount = 0;
        NumberIndexedPages(text);
    }
    return count;
}

void TQdrInterpreter::NumberIndexedPages(const TQdrPrintText& text)
{
    // A page is numbered unless its only command is an orientation or a line
    // (or it has none).
    int n = NumberedPageCount;
    // Numbering resumes after the last entry of PageNumberList, so pages indexed later can be
    // added without renumbering. An unnumbered page gets "0" and uses up no number: numbered,
    // unnumbered, numbered gives "1", "0", "2" and a count of 2.
    TQdrPrintText::TPageInfo info;
    for (int k = int(PageNumberList.size()) + 1; k <= text.IndexedPages() && text.PageInfo(k, info); ++k)
        PageNumberList << (info.Numbered ? QString::number(++n) : QStringLiteral("0"));
    NumberedPageCount = n;
}

int TQdrInterpreter::CountPages(const QString& FileName, bool Numbering)
{
    // A file that cannot be opened is counted as an empty text under the same name.
    TQdrPrintText t;
    if (!t.Open(FileName))
        t.SetText(QString(), FileName);
    return CountPages(t, Numbering);
}

// Moves F to the start of page N and tells whether that page was reached. With Wrap, N runs round
// the page count from the top of the text: page 5 of a 3-page form is ((5 - 1) % 3) + 1 = 2. Away
// from the top and without Wrap, N counts from the current position, so 1 stays where it is.
bool TQdrInterpreter::SkipToPage(TQdrPrintText& F, int N, bool Wrap)
{
    if (Wrap) {
        const int count = std::max(1, F.PageCount());
        N = ((std::max(1, N) - 1) % count) + 1;
        F.Reset();
    }
    if (F.AtTop()) {
        // From the top: the page index gives the position straight away.
        const TQdrTextPos at = F.PageStart(N);
        F.SetPosition(at);
        return at.Valid();
    }
    int passed = 0;
    // Passing N - 1 page ends leaves the position on the first line of the wanted page. Running
    // out of text before that means the page does not exist.
    while (passed < N - 1) {
        if (F.Eof())
            return false;
        if (isPageEnd(F.ReadLine()))
            ++passed;
    }
    return true;
}

QStringList TQdrInterpreter::PageOrientations(const QString& FileName, int Default)
{
    TQdrPrintText t;
    t.Open(FileName);
    return PageOrientations(t, Default);
}

QStringList TQdrInterpreter::PageOrientations(const TQdrPrintText& t, int Default)
{
    // One entry per page, in page order. A page marked with kDefaultOrientation gets the caller's
    // Default instead of that marker.
    QStringList result;
    const int count = t.PageCount();
    TQdrPrintText::TPageInfo info;
    for (int k = 1; k <= count && t.PageInfo(k, info); ++k)
        result << QString::number(info.Orientation == TQdrPrintText::kDefaultOrientation ? Default : info.Orientation);
    return result;
}

// The preview covers whole rounds of the form: with 2 form pages and 5 data pages it has ((5 + 1)
// / 2) * 2 = 6 pages, with 1 data page it has 2. The form is counted without numbering, so that
// PageNumberList describes the data file alone.
void TQdrInterpreter::TotalPreviewPages()
{
    const int f = Def.FormFile.trimmed().isEmpty() ? 1 : std::max(1, CountPages(Def.FormFile, false));
    const int d = CountPages(Def.DataFile, true);
    PreviewPageCount = (f < d) ? ((d + f - 1) / f) * f : f;
    PreviewPage = 1;
}

// Same rounding as for file names, on texts that are already open. A null form counts as one page,
// so the preview is then as long as the data, with at least one page.
void TQdrInterpreter::TotalPreviewPages(const TQdrPrintText& data, const TQdrPrintText* form)
{
    const int f = form ? std::max(1, form->PageCount()) : 1;
    const int d = CountPages(data, true);
    PreviewPageCount = (f < d) ? ((d + f - 1) / f) * f : f;
    PreviewPage = 1;
}

// ---- form field definitions ----

void TQdrInterpreter::HensuuYomikomi(const QString& FileName, int XOffset, int YOffset)
{
    // The old definitions go before the file is opened, so a file that cannot be read leaves no
    // fields of an earlier form behind.
    for (auto& g : DataFields)
        g.fill(TDataField());
    for (auto& g : SubTotalFields)
        g.fill(TDataField());
    for (auto& g : TotalFields)
        g.fill(TTotalField());
    FormGroupCount = 0;
    // Slot 0 of a group is kept for the row spacing, hence named fields start at 1. The totals
    // have no such slot and start at 0.
    std::array<int, kGroups> nextIdx{};
    nextIdx.fill(1);
    std::array<int, kGroups> totals{};
    TQdrPrintText t;
    if (!t.Open(FileName))
        return;
    try {
        bool groupHasLines = false;
        int lineNo = 0;
        while (!t.Eof()) {
            QString line = t.ReadLine(&lineNo);
            if (!line.endsWith(u';'))
                line += QStringLiteral(";0;");
            // Quotes go before the split, so they do not protect a semicolon: one inside quotes
            // still separates two fields.
            line.remove(u'"');
            const QStringList f = line.split(u';');
            const QString cmd = f.value(0).trimmed().toUpper();
            if (cmd == u"E") {
                // An "E" opens the next group. Reading stops when no group is left, which keeps g
                // within the arrays.
                if (FormGroupCount + 1 >= kGroups)
                    break;
                ++FormGroupCount;
                groupHasLines = false;
                continue;
            }
            if (isCommandLine(line))
                groupHasLines = true;
            const int g = FormGroupCount;
            // A blank field takes the default silently. Text that is no int, including a number
            // too large for one, is reported and takes the default as well; the rest is held
            // within kFieldLimit.
            auto n = [&](int i, int def = 0) {
                bool ok = false;
                const int v = f.value(i).trimmed().toInt(&ok);
                if (!ok && !f.value(i).trimmed().isEmpty())
                    report(FileName, lineNo, QStringLiteral("数値ではない項目 %1: %2").arg(i).arg(f.value(i)));
                return ok ? std::clamp(v, -kFieldLimit, kFieldLimit) : def;
            };
            if (cmd == u"&") {
                // Named fields take slots 1 to 199; further definitions of the group are passed
                // over.
                if (nextIdx[g] >= 200)
                    continue;
                const QString name = f.value(3).toUpper();
                TDataField* d;
                // The name "0" or 行間 stands for the row spacing. drawDataField reads its X2 as the
                // distance between rows.
                if (name == u"0" || name == u"行間")
                    d = &DataFields[g][0];
                else
                    d = &DataFields[g][nextIdx[g]++];
                // The offset of a sub-form is added here, in 0.1 mm, because "@" lines of the data
                // page later draw at this position without knowing the sub-form.
                d->Name = name;
                d->X = XOffset + n(1);
                d->Y = YOffset + n(2);
                d->FontName = f.value(4);
                d->FontSize = n(5);
                if (d->FontSize == 0)
                    d->FontSize = 12;
                d->FontStyle = f.value(6).toUpper();
                d->Color = ColorByName(f.value(7), QString(), Def);
                d->BrushColor = BkColorValue(f.value(8), Def);
                d->iAlign = AlignCode(f.value(9));
                d->X2 = n(10);
                d->Lines = n(11);
                d->Center = n(12);
            } else if (cmd == u"$") {
                if (totals[g] >= 200)
                    continue;
                const QString name = f.value(3).toUpper();
                int existing = -1;
                for (int i = 0; i < totals[g]; ++i)
                    if (TotalFields[g][i].Name == name)
                        existing = i;
                // The first "$" of a name places the total, a repeated one places a subtotal in
                // the first of ten slots that is still free. When the ten are taken the line has
                // no further effect than setting SubFlg.
                if (existing >= 0) {
                    TotalFields[g][existing].SubFlg = true;
                    for (int i = 0; i < 10; ++i) {
                        TDataField& s = SubTotalFields[g][i];
                        if (!s.Name.isEmpty())
                            continue;
                        s.Name = name;
                        s.X = XOffset + n(1);
                        s.Y = YOffset + n(2);
                        s.FontName = f.value(4);
                        s.FontSize = n(5);
                        s.FontStyle = f.value(6).toUpper();
                        s.Color = ColorByName(f.value(7), QString(), Def);
                        s.BrushColor = BkColorValue(f.value(8), Def);
                        s.iAlign = AlignCode(f.value(9));
                        s.X2 = n(10);
                        break;
                    }
                } else {
                    TTotalField& tf = TotalFields[g][totals[g]++];
                    tf.Name = name;
                    tf.X = XOffset + n(1);
                    tf.Y = YOffset + n(2);
                }
            }
        }
        // A form whose last page also ends with "E" has no further group.
        if (!groupHasLines && FormGroupCount > 0 && t.Eof())
            --FormGroupCount;
    } catch (const std::exception& e) {
        // Logged here and passed on. When a FORM line started the reading, ImageOut catches the
        // exception and reports it against that line.
        WritePrintErrorLog(QStringLiteral("%1:%2").arg(QStringLiteral("ImageOut.HensuuYomikomi"), QString::fromUtf8(e.what())));
        throw;
    }
}

// ---- drawing ----

struct TQdrInterpreter::Ctx {
    const TQdrCanvas* cv = nullptr;
    QPainter* p = nullptr;
    QString kind;
    int group = 0;
    bool even = false;
    // Page origin in device units, set by computeOrigin from the margins and corrections, before
    // the paper ratio.
    int X0 = 0, Y0 = 0;
    // Offset from the origin in device units: the place of a sub-form at first, replaced by each
    // BP line.
    int OffX = 0, OffY = 0;
    // The margins as the page found them. LEFTMARGIN and TOPMARGIN count from these, and ImageOut
    // puts them back at the end.
    int startLeft = 0, startTop = 0;
    // Lowest position in 0.1 mm for repeated data rows, 10 mm above the paper's end: 2870 for a
    // length of 297 mm.
    int bottomLimit = 0;
    bool noRatio = false;
    // True on a raster paint engine, where the AND of source and destination is used directly;
    // other devices take the substitutes in ImageOut and drawImage.
    bool raster = false;
    QString file;

    double xs() const { return cv->XScale; }
    double ys() const { return cv->YScale; }
};

// Reports once for a pair of file and line. Later messages for the same line are dropped, so
// drawing a page again and again does not fill the log with repeats.
void TQdrInterpreter::report(const QString& file, int line, const QString& message)
{
    if (!m_reported.insert({file, line}).second)
        return;
    m_diag.push_back({file, line, message});
    WritePrintErrorLog(QStringLiteral("ImageOut.(%1:%2):%3").arg(file).arg(line).arg(message));
}

// Adds up the margins in 0.1 mm and rounds once to device units. The even-page offset works
// sideways alone, the printer corrections on a printer, the form corrections for the kind "FOM".
// It must run again after LeftOffset or TopOffset changes, since the drawing methods read X0 and
// Y0.
void TQdrInterpreter::computeOrigin(Ctx& c) const
{
    const int L = LeftOffset + (c.even ? EvenPageOffset : 0);
    const int T = TopOffset;
    const bool form = c.kind == u"FOM";
    int lx = L, ty = T;
    if (c.cv->IsPrinter) {
        lx += Def.LHOSEI;
        ty += Def.THOSEI;
    }
    if (form) {
        lx += Def.FORM_LHOSEI;
        ty += Def.FORM_THOSEI;
    }
    c.X0 = QdrRound(lx * c.xs());
    c.Y0 = QdrRound(ty * c.ys());
}

namespace {

struct Fields {
    // Held by reference: a Fields object must not outlive the split line it was made from.
    const QStringList& f;
    TQdrInterpreter* self;
    std::function<void(const QString&)> bad;
    QString s(int i) const { return f.value(i); }
    int n(int i, int def = 0) const
    {
        // A blank field means the default and is no error; other text that is not an int is
        // reported through `bad` and gives the default too. Values are clamped, so 20000000
        // becomes 10000000 and later products with the scale stay small.
        const QString t = f.value(i).trimmed();
        if (t.isEmpty())
            return def;
        bool ok = false;
        const int v = t.toInt(&ok);
        if (!ok) {
            bad(QStringLiteral("数値ではない項目 %1: \"%2\"").arg(i).arg(t));
            return def;
        }
        return std::clamp(v, -kFieldLimit, kFieldLimit);
    }
};

Qt::PenStyle penStyleOf(int s)
{
    // Numbers outside 1 to 5 give a solid line. That includes 6, which drawBox treats as a solid
    // frame kept inside the box.
    switch (s) {
    case 1: return Qt::DashLine;
    case 2: return Qt::DotLine;
    case 3: return Qt::DashDotLine;
    case 4: return Qt::DashDotDotLine;
    case 5: return Qt::NoPen;
    default: return Qt::SolidLine;
    }
}

Qt::BrushStyle brushStyleOf(int s)
{
    // 0 is solid and 1 is empty. A blank field reads as 0, so a shape without a fill style is
    // filled solid.
    switch (s) {
    case 0: return Qt::SolidPattern;
    case 1: return Qt::NoBrush;
    case 2: return Qt::HorPattern;
    case 3: return Qt::VerPattern;
    case 4: return Qt::FDiagPattern;
    case 5: return Qt::BDiagPattern;
    case 6: return Qt::CrossPattern;
    case 7: return Qt::DiagCrossPattern;
    default: return Qt::SolidPattern;
    }
}

// Pens: width 0 is the thinnest line of the device; styled lines keep a
// visible pattern on high-resolution devices.
QPen makePen(double xs, int widthDev, int style, const QColor& col, bool thickStyled)
{
    QPen pen(col);
    pen.setStyle(penStyleOf(style));
    // A width of 0 is Qt's cosmetic pen, one device pixel wide whatever the painter's zoom.
    if (widthDev <= 0) {
        pen.setWidth(0);
    } else {
        pen.setWidth(widthDev);
        if (thickStyled || style != 0) {
            pen.setCapStyle(Qt::FlatCap);
            pen.setJoinStyle(Qt::MiterJoin);
        } else {
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
        }
    }
    if (pen.style() != Qt::SolidLine && pen.style() != Qt::NoPen) {
        // Dash patterns are counted in pen widths, so thin pens need longer ones. With xs 4 and a
        // width of 2 units the smallest dash unit is 10 device units, k is 10 / 2 = 5 and the
        // pattern is stretched fivefold. A pen of width 0 first gets a real width for this to work
        // on.
        const double minUnit = xs * 2.5;   // a dash unit of at least 0.25 mm
        const double w = std::max(1, widthDev);
        if (w < minUnit) {
            if (widthDev <= 0)
                pen.setWidthF(std::max(1.0, xs));
            QVector<qreal> pat = QPen(penStyleOf(style)).dashPattern();
            const double k = minUnit / std::max(1.0, pen.widthF());
            for (qreal& d : pat)
                d *= k;
            pen.setDashPattern(pat);
        }
    }
    return pen;
}

// The brush of a fill style; its hatches keep their size on every device.
QBrush hatchBrush(double xs, const QColor& col, int style)
{
    QBrush b(col, brushStyleOf(style));
    if (b.style() != Qt::SolidPattern && b.style() != Qt::NoBrush) {
        // Qt's hatch tiles are 8 pixels wide: with xs 4 the scale is 10 and a tile 80 units, that
        // is 20 tenths of a millimetre.
        const double s = std::max(1.0, xs * 20.0 / 8.0);   // hatch cells of about 2 mm
        b.setTransform(QTransform::fromScale(s, s));
    }
    return b;
}

// The rectangle between two corners, whichever way round they are given.
QRect rectOf(QPoint a, QPoint b)
{
    // A QRect made from two points includes both, so it is one unit wider and higher than the
    // distance between them.
    return QRect(a, b).normalized();
}

// Splits a text into strings of one character, keeping a surrogate pair in one piece.
// Character-by-character drawing would otherwise tear such a character in two.
QStringList codePointList(const QString& s)
{
    QStringList r;
    for (int i = 0; i < s.size(); ++i) {
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            r << s.mid(i, 2);
            ++i;
        } else {
            r << QString(s[i]);
        }
    }
    return r;
}

} // namespace

static QFont makeFont(const QString& face, int pixelHeight, const TQdrFontStyle& st)
{
    QFont f(ResolveFontName(face));
    // Qt does not accept a pixel size of 0 or less, so tiny or zero sizes end at 1.
    f.setPixelSize(std::max(1, pixelHeight));
    f.setBold(st.Bold);
    f.setItalic(st.Italic);
    f.setUnderline(st.Underline);
    f.setStrikeOut(st.StrikeOut);
    // Without hinting, widths follow the font size evenly on every resolution; without kerning,
    // the width of a text is the sum of its characters. drawMemo builds its line breaks on that
    // sum.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false);
    return f;
}

namespace {

// The name by which a file is known while it is drawn (links resolved where it exists).
QString formKey(const QString& name)
{
    // A file reached by two paths or through a link gets one key, which is what lets drawForm
    // recognise a form that is already being drawn. A file that does not exist has no canonical
    // path and is known by its absolute one.
    const QFileInfo fi(name);
    const QString canonical = fi.canonicalFilePath();
    return canonical.isEmpty() ? fi.absoluteFilePath() : canonical;
}

} // namespace

// Draws the page that starts at F's current position and leaves F behind its "E" line. Returns
// false when the page ended with "E" and true when the text ran out first. Without a painter the
// lines are still read, so the position and the result are the same, but nothing is drawn. OffX
// and OffY are in device units.
bool TQdrInterpreter::ImageOut(const QString& Kind, TQdrPrintText& F, const TQdrCanvas& canvas, bool EvenPage,
                               int Group, int OffX, int OffY)
{
    // The file stays in the chain of files being drawn until this page is done.
    struct ChainEntry {
        std::vector<QString>& chain;
        bool pushed;
        ChainEntry(std::vector<QString>& ch, const QString& name) : chain(ch), pushed(!name.isEmpty())
        {
            if (pushed)
                chain.push_back(formKey(name));
        }
        // As a destructor this also runs when an exception leaves ImageOut, so the chain cannot
        // keep a form that is no longer drawn. Texts without a file name never enter it.
        ~ChainEntry()
        {
            if (pushed)
                chain.pop_back();
        }
    } chainEntry(m_formChain, F.FileName());

    Ctx c;
    c.cv = &canvas;
    c.p = canvas.Painter;
    c.kind = Kind.toUpper();
    // The group indexes the field arrays, so a number out of range is brought to the nearest
    // existing group.
    c.group = std::clamp(Group, 0, kGroups - 1);
    c.even = EvenPage;
    c.OffX = OffX;
    c.OffY = OffY;
    c.file = F.FileName();
    c.startLeft = LeftOffset;
    c.startTop = TopOffset;
    c.noRatio = (c.kind == u"SUBFORM" && !Def.FORMPRINT);
    c.raster = c.p && c.p->paintEngine() && c.p->paintEngine()->type() == QPaintEngine::Raster;
    c.bottomLimit = (canvas.PaperLengthMM - 10) * 10;
    MessageText.clear();
    computeOrigin(c);

    // Every page counts its data rows from 0, so the first "@" of a field lands on the field's own
    // position again.
    for (int i = 0; i <= 100 && i < kFields; ++i) {
        DataFields[c.group][i].Cnt = 0;
        TotalFields[c.group][i].Total = 0;
    }
    // Fields above 100 are cleared as well: a form may define up to 199 of them.
    for (int i = 101; i < kFields; ++i) {
        DataFields[c.group][i].Cnt = 0;
        TotalFields[c.group][i].Total = 0;
    }

    struct PageLine { QString text; int no; };
    std::vector<PageLine> list;
    // The page number is put in front of the page as an ordinary TEXT line marked *AUTO*, and so
    // takes the same path as the other texts. DrawPageNo counts from 1, the list from 0.
    if (c.kind == u"DAT" && Def.PageBango.Switch && (Def.PageBango.ParamCount == 1 || Def.PageBango.ParamCount == 2)) {
        const int idx = DrawPageNo - 1;
        bool ok = false;
        const int n = (idx >= 0 && idx < PageNumberList.size()) ? PageNumberList[idx].toInt(&ok) : 0;
        if (!ok || n == 0) {
            // An unnumbered page gets a comment line in place of the number; drawLine skips it.
            list.push_back({QStringLiteral("*"), 0});
        } else {
            std::vector<long long> args{n};
            if (Def.PageBango.ParamCount == 2)
                args.push_back(NumberedPageCount);
            const auto text = SafeFormatNumbers(Def.PageBango.Format, args);
            // A semicolon in the formatted number would start a new field, so it is replaced with
            // a colon.
            if (text)
                list.push_back({QStringLiteral("TEXT;%1;%2;%3;%4;%5;;黒;OFF;%6;0;0;*AUTO*")
                                    .arg(Def.PageBango.Left)
                                    .arg(Def.PageBango.Top)
                                    .arg(QString(*text).replace(u';', u':'), Def.PageBango.FontName)
                                    .arg(Def.PageBango.FontSize)
                                    .arg(Def.PageBango.Alignment),
                                0});
            else
                list.push_back({QStringLiteral("*"), 0});
        }
    }
    bool result = true;
    // The whole page is collected before anything is drawn, because the underlays have to be
    // painted ahead of lines that may stand before them.
    while (!F.Eof()) {
        int no = 0;
        QString line = F.ReadLine(&no);
        if (!line.endsWith(u';'))
            line += u';';
        line.remove(u'"');
        list.push_back({line, no});
        if (isPageEnd(line))
            break;
    }
    // Catches a last page without "E" that holds nothing, or one line naming an orientation or a
    // line. The asterisk put in front turns the page number into a comment line, so such a page
    // stays unnumbered.
    if (c.kind == u"DAT" && Def.PageBango.Switch && list.size() < 3 && !list.empty()) {
        if (list.size() == 1 && list[0].text.contains(QStringLiteral("*AUTO*")))
            list[0].text.prepend(u'*');
        else if (list.size() == 2 && list[0].text.contains(QStringLiteral("*AUTO*"))
                 && (list[1].text.contains(QStringLiteral("ORIENTATION")) || list[1].text.contains(QStringLiteral("LINE"))))
            list[0].text.prepend(u'*');
    }

    if (c.p) {
        c.p->save();
        // Zoom is in tenths: 10 draws at actual size, 15 at one and a half times.
        c.p->scale(canvas.Zoom / 10.0, canvas.Zoom / 10.0);
        c.p->setRenderHint(QPainter::Antialiasing, false);
        c.p->setRenderHint(QPainter::TextAntialiasing, true);
        m_penPos = QPointF(OffX, OffY);
        // First pass: the underlay rectangles (and, on devices without raster
        // operations, the AND rectangles, which give the same pixels there).
        for (const PageLine& pl : list) {
            // Margin and BP lines are not carried out in this pass: underlays are placed with the
            // origin and offset the page started with, even when such a line precedes them.
            if (isPageEnd(pl.text))
                break;
            const QStringList f = pl.text.split(u';');
            const QString cmd = f.value(0).trimmed().toUpper();
            if (cmd != u"FRECT")
                continue;
            const int mode = f.value(6).trimmed().toInt();
            if (mode == 1 || (mode == 2 && !c.raster))
                drawLine(c, f, pl.no, c.file, true);
        }
        computeOrigin(c);
    }
    for (const PageLine& pl : list) {
        if (isPageEnd(pl.text)) {
            result = false;
            break;
        }
        if (!c.p)
            continue;
        const QStringList f = pl.text.split(u';');
        try {
            // An exception costs the one line that raised it; it is reported and the rest of the
            // page is still drawn.
            drawLine(c, f, pl.no, c.file, false);
        } catch (const std::exception& e) {
            report(c.file, pl.no, QStringLiteral("%1:%2").arg(f.value(0), QString::fromUtf8(e.what())));
        }
    }
    if (c.p)
        c.p->restore();
    // Margin lines change members that outlive the page. Restoring them keeps the margins of a
    // sub-form from moving the page around it, and one page from moving the next.
    LeftOffset = c.startLeft;
    TopOffset = c.startTop;
    return result;
}

// A horizontal device position with the paper-size ratio applied (unless the page is drawn without it).
int TQdrInterpreter::ratioX(const Ctx& c, int v) const
{
    // The ratio is in thousandths and 0 means none. It is applied to the complete position, origin
    // and offset included, so margins shrink or grow with the contents.
    return (c.noRatio || HRatio == 0) ? v : QdrRound(HRatio * v * 0.001);
}

// A vertical device position with the paper-size ratio applied (unless the page is drawn without it).
int TQdrInterpreter::ratioY(const Ctx& c, int v) const
{
    return (c.noRatio || VRatio == 0) ? v : QdrRound(VRatio * v * 0.001);
}

// The device point of a position in 0.1 mm from the page origin and the current offset.
QPoint TQdrInterpreter::pagePoint(const Ctx& c, int x, int y) const
{
    // With xs 4, an origin of 40 units and no offset, x = 100 gives 40 + 400 = 440; an HRatio of
    // 1414 makes that 622.16, drawn at 622.
    return QPoint(ratioX(c, c.X0 + c.OffX + QdrRound(x * c.xs())), ratioY(c, c.Y0 + c.OffY + QdrRound(y * c.ys())));
}

// The colour of an item's colour field (light grey on a form that is not printed).
QColor TQdrInterpreter::itemColour(const Ctx& c, const QString& name) const
{
    return QdrToQColor(ColorByName(name, c.kind, Def));
}

void TQdrInterpreter::drawLine(Ctx& c, const QStringList& fl, int lineNo, const QString& file, bool firstPass)
{
    const QString cmd = fl.value(0).trimmed().toUpper();
    // FRECT comes before the check for the first pass because it is the one command that takes
    // part in both passes.
    if (cmd == u"FRECT") {
        drawFillRect(c, fl, lineNo, file, firstPass);
        return;
    }
    if (firstPass)
        return;
    // These lines draw nothing here: "&" and "$" are definitions read by HensuuYomikomi.
    if (cmd.isEmpty() || cmd.startsWith(u'*') || cmd == u"&" || cmd == u"$" || cmd == u"ORIENTATION")
        return;
    if (cmd == u"LEFTMARGIN" || cmd == u"TOPMARGIN") {
        setMargin(c, cmd, fl, lineNo, file);
    } else if (cmd == u"MESSAGE") {
        if (c.cv->IsPrinter)
            MessageText = fl.value(1);
    } else if (cmd == u"FORM") {
        drawForm(c, fl, lineNo, file);
    } else if (cmd == u"TEXT" || cmd == u"NTEXT" || cmd == u"UTEXT" || cmd == u"VTEXT") {
        drawText(c, cmd, fl, lineNo, file);
    } else if (cmd == u"@") {
        drawDataField(c, fl, lineNo, file);
    } else if (cmd == u"BP") {
        setBasePoint(c, fl, lineNo, file);
    } else if (cmd == u"LINEB") {
        drawLineFromPen(c, fl, lineNo, file);
    } else if (cmd == u"LINE" || cmd == u"ELINE") {
        drawStraightLine(c, cmd, fl, lineNo, file);
    } else if (cmd == u"BOX") {
        drawBox(c, fl, lineNo, file);
    } else if (cmd == u"CIRCLE" || cmd == u"RRECT") {
        drawRoundShape(c, cmd, fl, lineNo, file);
    } else if (cmd == u"SLINE") {
        drawSeparators(c, fl, lineNo, file);
    } else if (cmd == u"MARUMOJI" || cmd == u"MARUMOJI2") {
        drawCircledText(c, cmd, fl, lineNo, file);
    } else if (cmd == u"MEMO") {
        drawMemo(c, fl, lineNo, file);
    } else if (cmd == u"IMAGE") {
        drawImage(c, fl, lineNo, file);
    } else if (cmd == u"CHART") {
        // No chart host exists in this system: the item is left out and logged.
        report(file, lineNo, QStringLiteral("CHART: グラフを出力できません"));
    } else {
        report(file, lineNo, QStringLiteral("不明な命令 \"%1\"").arg(fl.value(0).left(40)));
    }
}

// FRECT: a filled rectangle, drawn over the page (mode 0), under it (mode 1, first pass) or ANDed (mode 2).
void TQdrInterpreter::drawFillRect(Ctx& c, const QStringList& fl, int lineNo, const QString& file, bool firstPass)
{
    Fields f{fl, this, [&](const QString& m) { report(file, lineNo, fl.value(0) + QStringLiteral(": ") + m); }};
    QPainter* p = c.p;
    const int mode = f.n(6);
    const QPoint a = pagePoint(c, f.n(1), f.n(2)), b = pagePoint(c, f.n(3), f.n(4));
    const QColor col = itemColour(c, f.s(5));
    // Unlike rectOf, this rectangle leaves out the far corner: its width is exactly b.x - a.x. Two
    // fills that share an edge therefore do not overlap.
    const QRect r(a.x(), a.y(), b.x() - a.x(), b.y() - a.y());
    if (firstPass) {
        p->fillRect(r.normalized(), col);
        return;
    }
    // Mode 1 has no branch because the first pass has painted it already; the same holds for mode
    // 2 on devices without raster operations.
    if (mode == 0) {
        p->fillRect(r.normalized(), col);
    } else if (mode == 2 && c.raster) {
        p->save();
        p->setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        p->fillRect(r.normalized(), col);
        p->restore();
    }
}

// LEFTMARGIN/TOPMARGIN: moves the page origin to the page's starting margin plus the given distance.
void TQdrInterpreter::setMargin(Ctx& c, const QString& cmd, const QStringList& fl, int lineNo, const QString& file)
{
    Fields f{fl, this, [&](const QString& m) { report(file, lineNo, fl.value(0) + QStringLiteral(": ") + m); }};
    const int d = f.n(1);
    // The distance counts from the starting margin and does not add up: two lines of 50 still give
    // 50. A distance of 0 leaves the present margin alone.
    if (d != 0) {
        if (cmd == u"LEFTMARGIN")
            LeftOffset = c.startLeft + d;
        else
            TopOffset = c.startTop + d;
        computeOrigin(c);
    }
}

// FORM: draws a sub-form file at an offset, after reading its field definitions when asked.
void TQdrInterpreter::drawForm(Ctx& c, const QStringList& fl, int lineNo, const QString& file)
{
    Fields f{fl, this, [&](const QString& m) { report(file, lineNo, fl.value(0) + QStringLiteral(": ") + m); }};
    // A form not meant for paper is shown on screen and left out on the printer.
    if (c.cv->IsPrinter && !Def.FORMPRINT)
        return;
    const QString name = f.s(1);
    if (!QFileInfo::exists(name)) {
        report(file, lineNo, QStringLiteral("FORM: ファイルが見つかりません %1").arg(name));
        return;
    }
    // A pipe or a device named as a form is not read (nor waited for).
    if (!QFileInfo(name).isFile()) {
        report(file, lineNo, QStringLiteral("FORM: 通常のファイルではありません %1").arg(name));
        return;
    }
    // A form that holds itself, directly or through others, would be drawn
    // without end: it is left out, as is a form nested deeper than the bound.
    if (std::find(m_formChain.begin(), m_formChain.end(), formKey(name)) != m_formChain.end()) {
        report(file, lineNo, QStringLiteral("FORM: 様式ファイルが自分自身を読み込んでいます %1").arg(name));
        return;
    }
    // The chain also holds the file whose page is being drawn, so its length is one more than the
    // number of sub-forms open at this point.
    if (int(m_formChain.size()) > kMaxFormNesting) {
        report(file, lineNo, QStringLiteral("FORM: 様式ファイルの入れ子が%1段を超えています %2").arg(kMaxFormNesting).arg(name));
        return;
    }
    const int x = f.n(3), y = f.n(4);
    // Reading definitions replaces those of the form read before. The offset is passed in 0.1 mm
    // here, while ImageOut below takes it in device units.
    if (f.s(2).trimmed().toUpper() == u"TRUE")
        HensuuYomikomi(name, x, y);
    TQdrPrintText sub;
    if (!sub.Open(name))
        return;
    // ImageOut sets the pen position for its own page; it is put back afterwards so that a
    // following LINEB goes on from where this page left off.
    const QPointF pen = m_penPos;
    // The painter already carries the page's zoom: the sub-form adds none of its own.
    TQdrCanvas inner = *c.cv;
    inner.Zoom = 10;
    ImageOut(QStringLiteral("SUBFORM"), sub, inner, c.even, 0, QdrRound(x * c.xs()), QdrRound(y * c.ys()));
    // ImageOut scaled the painter by the zoom inside its own save/restore.
    m_penPos = pen;
}

// BP: moves the offset later positions are measured from and sets the pen of the lines that follow.
void TQdrInterpreter::setBasePoint(Ctx& c, const QStringList& fl, int lineNo, const QString& file)
{
    Fields f{fl, this, [&](const QString& m) { report(file, lineNo, fl.value(0) + QStringLiteral(": ") + m); }};
    QPainter* p = c.p;
    // The offset is replaced, not added to: a second BP counts from the page origin again.
    c.OffX = QdrRound(f.n(1) * c.xs());
    c.OffY = QdrRound(f.n(2) * c.ys());
    p->setPen(makePen(c.xs(), QdrRound(f.n(3) * c.xs()), f.n(4), itemColour(c, f.s(5)), false));
    m_penPos = QPointF(ratioX(c, c.X0 + c.OffX), ratioY(c, c.Y0 + c.OffY));
}

// LINEB: a line from the pen position to a point, which becomes the pen position.
void TQdrInterpreter::drawLineFromPen(Ctx& c, const QStringList& fl, int lineNo, const QString& file)
{
    Fields f{fl, this, [&](const QString& m) { report(file, lineNo, fl.value(0) + QStringLiteral(": ") + m); }};
    QPainter* p = c.p;
    const QPoint b = pagePoint(c, f.n(1), f.n(2));
    // No pen is set here: the line takes the pen last given to the painter, normally that of the
    // BP or LINE before it. The unit of the pen position is the device unit, ratio applied.
    p->drawLine(m_penPos, QPointF(b));
    m_penPos = b;
}

// LINE/ELINE: a line between two points (ELINE widths in 0.01 mm); its end becomes the pen position.
void TQdrInterpreter::drawStraightLine(Ctx& c, const QString& cmd, const QStringList& fl, int lineNo,
                                       const QString& file)
{
    Fields f{fl, this, [&](const QString& m) { report(file, lineNo, fl.value(0) + QStringLiteral(": ") + m); }};
    QPainter* p = c.p;
    const int w = f.n(5, 1);
    // With xs 4 a width of 25 is 10 units (0.25 mm) for ELINE and 100 units (2.5 mm) for LINE.
    const int wd = cmd == u"ELINE" ? QdrRound(w * 0.1 * c.xs()) : QdrRound(w * c.xs());
    const int style = f.n(6);
    p->setPen(makePen(c.xs(), wd, style, itemColour(c, f.s(7)), w > 1 && style != 0));
    const QPoint a = pagePoint(c, f.n(1), f.n(2)), b = pagePoint(c, f.n(3), f.n(4));
    p->drawLine(a, b);
    m_penPos = b;
}

// BOX: a rectangle with its pen and brush (hatches on an opaque white background).
void TQdrInterpreter::drawBox(Ctx& c, const QStringList& fl, int lineNo, const QString& file)
{
    Fields f{fl, this, [&](const QString& m) { report(file, lineNo, fl.value(0) + QStringLiteral(": ") + m); }};
    QPainter* p = c.p;
    const int w = f.n(5, 1);
    const int style = f.n(6);
    QPen pen = makePen(c.xs(), QdrRound(w * c.xs()), style, itemColour(c, f.s(7)), w > 1 && style != 0);
    QRect r = rectOf(pagePoint(c, f.n(1), f.n(2)), pagePoint(c, f.n(3), f.n(4)));
    // Style 6 keeps the frame inside the box. A pen is centred on the edge, so a pen of 10 units
    // moves each side in by 5. At a width of 1 there is nothing to move.
    if (style == 6 && pen.width() > 1) {
        const int h = pen.width() / 2;
        r.adjust(h, h, -h, -h);
    }
    const int bs = f.n(9);
    // Qt leaves the gaps of a hatch transparent, so the white has to be painted before the hatch.
    if (bs >= 2 && bs <= 7)
        p->fillRect(r, Qt::white);   // hatches on an opaque white background
    p->setPen(pen);
    p->setBrush(hatchBrush(c.xs(), itemColour(c, f.s(8)), bs));
    p->drawRect(r);
    // The brush would otherwise stay on the painter and fill shapes of later lines.
    p->setBrush(Qt::NoBrush);
}

// CIRCLE/RRECT: an ellipse, or a rounded box placed from the page origin without the offset.
void TQdrInterpreter::drawRoundShape(Ctx& c, const QString& cmd, const QStringList& fl, int lineNo,
                                     const QString& file)
{
    Fields f{fl, this, [&](const QString& m) { report(file, lineNo, fl.value(0) + QStringLiteral(": ") + m); }};
    QPainter* p = c.p;
    // The fill colour is looked up with FORMPRINT switched on and no kind, unlike the pen colour
    // from itemColour. The change is made to a copy, so Def keeps its setting.
    auto rawColour = [&](const QString& v) {
        TPQdrDEF d = Def;
        d.FORMPRINT = true;
        return QdrToQColor(ColorByName(v, QString(), d));
    };
    const bool rr = cmd == u"RRECT";
    // RRECT has its corner sizes in fields 5 and 6, so its pen starts at field 7 and its fill
    // style is field 11; for CIRCLE they are 5 and 9.
    const int base = rr ? 7 : 5;
    const int w = f.n(base);
    const int style = f.n(base + 1);
    QPen pen = makePen(c.xs(), QdrRound(w * c.xs()), style, itemColour(c, f.s(base + 2)), false);
    const int bs = f.n(base + 4);
    QRect r;
    if (rr) {
        auto q = [&](int x, int y) {
            return QPoint(ratioX(c, c.X0 + QdrRound(x * c.xs())), ratioY(c, c.Y0 + QdrRound(y * c.ys())));
        };
        r = rectOf(q(f.n(1), f.n(2)), q(f.n(3), f.n(4)));
    } else {
        r = rectOf(pagePoint(c, f.n(1), f.n(2)), pagePoint(c, f.n(3), f.n(4)));
    }
    if (bs >= 2 && bs <= 7)
        p->fillRect(r, Qt::white);
    p->setPen(pen);
    p->setBrush(hatchBrush(c.xs(), rawColour(f.s(base + 3)), bs));
    if (rr) {
        // The fields give the full width and height of the corner ellipse, Qt wants radii: 40
        // units become 41 / 2 = 20.5.
        const double cw = ratioX(c, QdrRound(f.n(5) * c.xs()) + 1), ch = ratioY(c, QdrRound(f.n(6) * c.ys()) + 1);
        p->drawRoundedRect(r, cw / 2.0, ch / 2.0, Qt::AbsoluteSize);
    } else {
        p->drawEllipse(r);
    }
    p->setBrush(Qt::NoBrush);
}

// SLINE: vertical separator lines every "000" width left of x, between the digit groups of an amount.
void TQdrInterpreter::drawSeparators(Ctx& c, const QStringList& fl, int lineNo, const QString& file)
{
    Fields f{fl, this, [&](const QString& m) { report(file, lineNo, fl.value(0) + QStringLiteral(": ") + m); }};
    QPainter* p = c.p;
    const int size = f.n(9, 10);
    const QFont font = makeFont(f.s(8), QdrMulDiv(size, c.cv->DPI, 72), TQdrFontStyle());
    // The step comes from the font, so the lines fall between the groups when face and size match
    // those of the amount.
    const double w = QFontMetricsF(font, p->device()).horizontalAdvance(QStringLiteral("000"));
    p->setPen(makePen(c.xs(), QdrRound(f.n(5) * c.xs()), f.n(6), itemColour(c, f.s(7)), true));
    // Held to 0 to 1000: a negative count draws nothing and a huge one cannot stall the page.
    const int count = std::clamp(f.n(4), 0, 1000);
    for (int i = 1; i <= count; ++i) {
        // With a "000" width of 30 and x at 500 the lines stand at 469 and 439. The offset is
        // worked out from w for every line, so rounding errors do not add up.
        const int xd = ratioX(c, c.X0 + c.OffX + QdrRound(f.n(1) * c.xs()) - QdrRound(w * i + 1));
        p->drawLine(QPoint(xd, ratioY(c, c.Y0 + c.OffY + QdrRound(f.n(2) * c.ys()))),
                    QPoint(xd, ratioY(c, c.Y0 + c.OffY + QdrRound(f.n(3) * c.ys()))));
    }
}

// MARUMOJI/MARUMOJI2: a text in a circle, centred on the point or starting at it.
void TQdrInterpreter::drawCircledText(Ctx& c, const QString& cmd, const QStringList& fl, int lineNo,
                                      const QString& file)
{
    Fields f{fl, this, [&](const QString& m) { report(file, lineNo, fl.value(0) + QStringLiteral(": ") + m); }};
    QPainter* p = c.p;
    const QString text = f.s(4);
    const int size = f.n(6, 10);
    bool cond = false;
    const QString styleLetters = f.s(7);
    const TQdrFontStyle st = StyleFromLetters(styleLetters, cond);
    const int h = QdrMulDiv(size, c.cv->DPI, 72);
    const QFont font = makeFont(f.s(5), h, st);
    const QColor col = itemColour(c, f.s(8));
    const QFontMetricsF fm(font, p->device());
    p->setFont(font);
    QPen pen(col);
    // The letter B in the style also doubles the circle's line, from 0.1 to 0.2 mm.
    pen.setWidth(QdrRound((styleLetters.contains(u'B') ? 2 : 1) * c.xs()));
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    // Field 3 is the diameter. One scale serves both directions, so the shape stays a circle where
    // xs and ys differ.
    const int r = QdrRound(f.n(3) * 0.5 * c.ys());
    const QPoint center = pagePoint(c, f.n(1), f.n(2));
    if (cmd == u"MARUMOJI") {
        const double tw = fm.horizontalAdvance(text);
        const double top = center.y() - QdrRound(h * 0.5);
        p->drawText(QPointF(center.x() - QdrRound(tw / 2), top + fm.ascent()), text);
        p->drawEllipse(center, r, r);
    } else {
        QPointF tl = QPointF(center);
        // An x of 0 (or a blank one) continues at the horizontal pen position, as in drawText.
        if (f.n(1) == 0)
            tl.setX(m_penPos.x());
        p->drawText(QPointF(tl.x(), tl.y() + fm.ascent()), text);
        // The circle starts a twentieth of the font height above and to the left of the text, so
        // the glyph does not touch it.
        const double d = QdrRound(h * 0.05);
        p->drawEllipse(QRectF(tl.x() - d, tl.y() - d, 2.0 * r, 2.0 * r));
    }
}

// MEMO: a text wrapped into a box, on a white framed background unless the frame width is negative.
void TQdrInterpreter::drawMemo(Ctx& c, const QStringList& fl, int lineNo, const QString& file)
{
    Fields f{fl, this, [&](const QString& m) { report(file, lineNo, fl.value(0) + QStringLiteral(": ") + m); }};
    QPainter* p = c.p;
    const int x1 = QdrRound(f.n(1) * c.xs()), y1 = QdrRound(f.n(2) * c.ys());
    const int x2 = QdrRound(f.n(3) * c.xs()), y2 = QdrRound(f.n(4) * c.ys());
    const int size = f.n(8, 10);
    bool cond = false;
    const QFont font = makeFont(f.s(7), QdrMulDiv(size, c.cv->DPI, 72), StyleFromLetters(f.s(9), cond));
    const QColor col = itemColour(c, f.s(10));
    const int frame = f.n(6);
    if (frame >= 0) {
        QPen pen(col);
        pen.setWidth(QdrRound(frame * c.xs()));
        p->setPen(pen);
        p->setBrush(Qt::white);
        // The frame stands 0.5 mm outside the box on every device (a gap counted in
        // device pixels would make the screen's frame wider than the paper's).
        const int gx = QdrRound(5 * c.xs()), gy = QdrRound(5 * c.ys());
        p->drawRect(QRect(QPoint(c.X0 + c.OffX + x1 - gx, c.Y0 + c.OffY + y1 - gy),
                          QPoint(c.X0 + c.OffX + x2 + gx, c.Y0 + c.OffY + y2 + gy)));
        p->setBrush(Qt::NoBrush);
    }
    p->setFont(font);
    p->setPen(col);
    const QFontMetricsF fm(font, p->device());
    const double lineH = fm.height();
    const double maxW = x2 - x1;
    // Line k is drawn while its top lies above the box's bottom less one line;
    // the wrap stops at the first line that would not be drawn.
    auto drawn = [&](qsizetype k) { return y1 + double(k) * lineH < y2 - lineH; };
    // A line grows by the advance of each character added (text is drawn
    // without kerning), each advance measured once: the wrap takes time in
    // proportion to the text, however wide the box.
    QHash<char32_t, double> advances;
    auto advance = [&](QStringView cp) {
        const char32_t key = cp.size() == 2 ? QChar::surrogateToUcs4(cp[0], cp[1]) : char32_t(cp[0].unicode());
        auto it = advances.constFind(key);
        if (it == advances.cend())
            it = advances.insert(key, fm.horizontalAdvance(cp.toString()));
        return it.value();
    };
    // Rows are joined with TAB in the file; each TAB (or line break) starts a
    // new line, so an empty row stays an empty line.
    QString text = f.s(5);
    // The pair is replaced first; a lone CR rule ahead of it would make two line breaks out of
    // one.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    text.replace(u'\t', u'\n');
    QStringList wrapped;
    for (const QStringView para : QStringView(text).split(u'\n')) {
        qsizetype start = 0;
        double width = 0;
        for (qsizetype i = 0; i < para.size() && drawn(wrapped.size());) {
            const qsizetype n = para[i].isHighSurrogate() && i + 1 < para.size() && para[i + 1].isLowSurrogate() ? 2 : 1;
            const double a = advance(para.sliced(i, n));
            // The test i > start gives a line at least one character, even one wider than the box.
            // Without it the loop would break at the same character for ever. After a break i
            // stays put, and the character is measured again as the first of the new line.
            if (i > start && width + a > maxW) {
                wrapped << para.sliced(start, i - start).toString();
                start = i;
                width = 0;
            }
            width += a;
            i += n;
        }
        if (!drawn(wrapped.size()))
            break;
        // The rest of the paragraph, which may be empty, is a line of its own.
        wrapped << para.sliced(start).toString();
    }
    for (int k = 0; k < wrapped.size(); ++k) {
        const double y = y1 + k * lineH;
        // The same bound as `drawn`: in a box from 0 to 100 with lines of 20, tops at 0, 20, 40
        // and 60 are drawn and one at 80 is not.
        if (!(y < y2 - lineH))
            break;
        const QPoint at = QPoint(ratioX(c, c.X0 + c.OffX + x1), ratioY(c, c.Y0 + c.OffY + QdrRound(y)));
        p->drawText(QPointF(at.x(), at.y() + fm.ascent()), wrapped[k]);
    }
}

// IMAGE: a picture file stretched into a rectangle, without keeping its proportions. The extension
// selects the reader. A missing or unreadable file is reported with its line and leaves the place
// empty.
void TQdrInterpreter::drawImage(Ctx& c, const QStringList& fl, int lineNo, const QString& file)
{
    Fields f{fl, this, [&](const QString& m) { report(file, lineNo, fl.value(0) + QStringLiteral(": ") + m); }};
    const QString name = f.s(5);
    if (!QFileInfo::exists(name)) {
        report(file, lineNo, QStringLiteral("IMAGE: ファイルが見つかりません %1").arg(name));
        return;
    }
    const bool andMode = f.n(6) != 0;
    const QString ext = QFileInfo(name).suffix().toUpper();
    auto rx = [&](int v) { return (c.noRatio || HRatio == 0) ? v : QdrRound(HRatio * v * 0.001); };
    auto ry = [&](int v) { return (c.noRatio || VRatio == 0) ? v : QdrRound(VRatio * v * 0.001); };
    const QPoint a(rx(c.X0 + c.OffX + QdrRound(f.n(1) * c.xs())), ry(c.Y0 + c.OffY + QdrRound(f.n(2) * c.ys())));
    const QPoint b(rx(c.X0 + c.OffX + QdrRound(f.n(3) * c.xs())), ry(c.Y0 + c.OffY + QdrRound(f.n(4) * c.ys())));
    // Corners given the wrong way round are put in order, so the picture is not mirrored.
    const QRect r = QRect(a, b).normalized();
    auto unreadable = [&](const QString& why) {
        report(file, lineNo,
               why.isEmpty() ? QStringLiteral("IMAGE: 画像を読み込めません %1").arg(name)
                             : QStringLiteral("IMAGE: 画像を読み込めません %1（%2）").arg(name, why));
    };
    QImage img;
    QString why;
    if (ext == u"BMP") {
        QByteArray bytes;
        if (QdrReadPictureFile(name, kQdrMaxPictureBytes, bytes, &why))
            img.loadFromData(bytes, "BMP");
    } else if (ext == u"JPG" || ext == u"JPEG") {
        img = QdrLoadJpeg(name, c.cv->IsPrinter, &why);
    } else if (ext == u"WMF" || ext == u"EMF") {
        // A metafile is played stretched into the rectangle; the copy mode
        // applies to bitmaps only. The preview does not wait for a picture
        // being converted: it draws the page again when the picture is ready.
        switch (QdrDrawMetafile(*c.p, QRectF(r), name, ext, c.cv->WaitForPictures, &why)) {
        case TQdrMetafileResult::Drawn:
            break;
        case TQdrMetafileResult::Pending:
            // Counts the picture and notes its place in device pixels, with zoom and shifts
            // included, so that the caller can draw just that area again once it is ready.
            ++PendingPictures;
            PendingPictureRects.append(c.p->deviceTransform().mapRect(QRectF(r)).toAlignedRect());
            break;
        case TQdrMetafileResult::Failed:
            unreadable(why);
            break;
        }
        // Metafiles are finished at this point; going on would report the still empty img as
        // unreadable.
        return;
    } else {
        return;   // other extensions draw nothing
    }
    if (img.isNull()) {
        unreadable(why);
        return;
    }
    if (!andMode) {
        c.p->drawImage(r, img);
        return;
    }
    if (c.raster) {
        c.p->save();
        c.p->setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        // Under AND, white leaves the page as it is and black covers it. RGB32 drops the alpha
        // channel, which has no part in the bit operation.
        c.p->drawImage(r, img.convertToFormat(QImage::Format_RGB32));
        c.p->restore();
        return;
    }
    // Devices without raster operations: white lets the page show through.
    QImage t = img.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < t.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(t.scanLine(y));
        // Pure white becomes fully transparent. Other colours cover the page here instead of being
        // combined with it.
        for (int x = 0; x < t.width(); ++x)
            if ((row[x] & 0x00FFFFFF) == 0x00FFFFFF)
                row[x] = 0;
    }
    c.p->drawImage(r, t);
}

namespace {

// Gives the left edge of a text from its anchor. For an anchor of 500 and a width of 120: centred
// (1) 440, right (2) 380, otherwise 500. With charpos 1 a left-aligned text moves back by half its
// first character, so that the anchor is that character's centre.
int alignOffset(int align, int a, double textWidth, double firstWidth, int charpos)
{
    if (align == 1)
        return a - QdrRound(textWidth / 2);
    if (align == 2)
        return a - QdrRound(textWidth);
    if (charpos == 1)
        return a - QdrRound(firstWidth * 0.5);
    return a;
}

} // namespace

// Draws the text commands, and data fields passed on by drawDataField. The cases are tried in
// order, and the first that fits ends the method: bar code, vertical, evenly spread, squeezed,
// rows split at TABs, plain. The double underline is drawn on the way to the last two.
void TQdrInterpreter::drawText(Ctx& c, const QString& cmd, const QStringList& fl, int lineNo, const QString& file)
{
    Fields f{fl, this, [&](const QString& m) { report(file, lineNo, fl.value(0) + QStringLiteral(": ") + m); }};
    const int x = f.n(1), y = f.n(2);
    const QString text = f.s(3);
    if (text.isEmpty())
        return;
    const QString face = f.s(4);
    const int size = f.n(5, 10);
    const QString style = f.s(6);
    const QColor col = QdrToQColor(ColorByName(f.s(7), c.kind, Def));
    const TQdrColor bk = BkColorValue(f.s(8), Def);
    const int align = AlignCode(f.s(9));
    const int width = f.n(10);
    const int charpos = f.n(11);
    const bool isField = false;

    bool cond = false;
    const TQdrFontStyle st = StyleFromLetters(style, cond);
    CondenseFlag = cond;
    int h = 0;
    // Sizes are in points. At 600 DPI a size of 10 is 83 units; with a VRatio of 707 it is 4242 /
    // 72, cut to 58, so the letters shrink along with the positions.
    if (VRatio != 0 && VRatio != 1000)
        h = QdrRound(size * c.cv->DPI * VRatio * 0.001) / 72;
    else
        h = QdrMulDiv(std::max(1, size), c.cv->DPI, 72);
    QFont font = makeFont(face, h, st);
    QPainter* p = c.p;
    auto rx = [&](int v) { return (c.noRatio || HRatio == 0) ? v : QdrRound(HRatio * v * 0.001); };
    auto ry = [&](int v) { return (c.noRatio || VRatio == 0) ? v : QdrRound(VRatio * v * 0.001); };
    // With charpos 1 y means the middle of the line: a height of 83 moves the text up by 41 units,
    // before the ratio is applied.
    const int cAdj = charpos == 1 ? QdrRound(std::abs(h) * 0.5 - 0.55) : 0;
    auto yOf = [&](int yy) { return ry(c.Y0 + c.OffY + QdrRound(yy * c.ys()) - cAdj); };

    if (face.trimmed() == u"JAN") {
        // The bar-code face: the bars are drawn from the digits.
        const TQdrJanCode code = QdrJanEncode(text);
        // A refused code has no modules and so no width; twelve zeros stand in for it, and the
        // mark gets the size of a regular EAN-13.
        const double bw = code.Valid() ? QdrJanWidth(code, h) : QdrJanWidth(QdrJanEncode(QStringLiteral("000000000000")), h);
        const int a = alignOffset(align, rx(QdrRound(x * c.xs())), bw, 0, 0);
        const QPointF at(rx(c.X0 + c.OffX) + a, yOf(y));
        if (!code.Valid()) {
            report(file, lineNo, fl.value(0) + QStringLiteral(": ") + code.Error);
            QdrDrawRefusedMark(*p, QRectF(at, QSizeF(bw, h)), QStringLiteral("JANコード不正"));
            return;
        }
        QdrDrawJanCode(*p, code, at, h, col);
        return;
    }

    // Draws one piece of text from the top of its line. QPainter places text by the baseline,
    // hence the ascent. A background below 16 is not painted.
    auto put = [&](double xd, double ytop, const QString& s, const QFont& fnt) {
        const QFontMetricsF fm(fnt, p->device());
        // A page drawn again only where a picture lies (the preview) passes
        // over the lines of text far from it: nothing of them would show.
        if (p->hasClipping()
            && !p->clipBoundingRect().intersects(QRectF(-1e7, ytop - fm.height(), 2e7, 3 * fm.height())))
            return;
        if (bk >= 16)
            p->fillRect(QRectF(xd, ytop, fm.horizontalAdvance(s), fm.height()), QdrToQColor(bk));
        p->setFont(fnt);
        p->setPen(col);
        p->drawText(QPointF(xd, ytop + fm.ascent()), s);
    };
    const QFontMetricsF fm(font, p->device());
    const QStringList cps = codePointList(text);

    if (cmd == u"VTEXT") {
        const int n = int(cps.size());
        const double hh = fm.height();
        // Width is the height of the column here. The step is what remains after one character,
        // shared among the gaps: 500 for the column, 50 for a character and 4 characters give 450
        // / 3 = 150, and the last one ends at 500.
        const int pitch = n < 3 ? width - QdrRound(hh / c.ys()) : QdrRound((width - hh / c.ys()) / std::max(1, n - 1));
        const int a = alignOffset(align, rx(QdrRound(x * c.xs())), fm.horizontalAdvance(cps.value(0)),
                                  fm.horizontalAdvance(cps.value(0)), charpos);
        const double xd = rx(c.X0 + c.OffX) + a;
        // The column is too short to step down, so the text is drawn as one horizontal line.
        if (pitch < 1) {
            put(xd, yOf(y), text, font);
            return;
        }
        for (int i = 0; i < n; ++i) {
            // A long text at a wide pitch runs off any paper: stop there.
            const long long at = y + static_cast<long long>(i) * pitch;
            if (at > kFieldLimit || at < -kFieldLimit)
                break;
            const double yt = yOf(int(at));
            // The long-vowel mark is a horizontal stroke that has to stand upright in a column, so
            // it is turned about the centre of its cell.
            if (cps[i] == u"ー") {
                const double w = fm.horizontalAdvance(cps[i]);
                p->save();
                p->translate(xd + w / 2, yt + hh / 2);
                p->rotate(90);
                put(-w / 2, -hh / 2, cps[i], font);
                p->restore();
            } else {
                put(xd, yt, cps[i], font);
            }
        }
        return;
    }

    const double natural = fm.horizontalAdvance(text);
    const double firstW = fm.horizontalAdvance(cps.value(0));
    const int aBase = rx(QdrRound(x * c.xs()));

    // Step for one half-width unit, so that the last character ends at the given width. "ABCD"
    // over 100 with a last character of 10 gives (100 - 10) / 3 = 30, with characters at 0, 30, 60
    // and 90. Returns 0 when there is nothing to spread.
    auto evenPitch = [&](double widthUnits) -> double {
        const int u = TextDisplayWidth(text);
        if (cps.size() < 2)
            return 0;
        const QString last = cps.last();
        const double lastW = fm.horizontalAdvance(last) / c.xs();
        const bool lastHalf = last.size() == 1 && CharDisplayWidth(last[0]) == 1;
        const int div = lastHalf ? u - 1 : u - 2;
        if (div <= 0)
            return 0;
        return (widthUnits - lastW) / div;
    };

    if (cmd == u"UTEXT" && !cond) {
        const double pitch = evenPitch(width);
        if (pitch <= 0) {
            const int a = alignOffset(align, aBase, natural, firstW, charpos);
            put(rx(c.X0 + c.OffX) + a, yOf(y), text, font);
            return;
        }
        // The text fills the span from x, so the alignment plays no part. The position is kept as
        // a double and rounded for each character, which stops rounding errors from adding up.
        double cx = x;
        for (const QString& ch : cps) {
            put(rx(QdrRound(cx * c.xs()) + c.OffX + c.X0), yOf(y), ch, font);
            const bool half = ch.size() == 1 && CharDisplayWidth(ch[0]) == 1;
            cx += half ? pitch : 2 * pitch;
        }
        return;
    }

    if (cond) {
        // Condensed text: squeezed horizontally to stay within its width.
        const double w = std::abs(rx(width) * c.xs());
        // A text that fits its width is not squeezed and goes on to the cases below.
        if (cps.size() > 1 && w > 0 && natural > QdrRound(w)) {
            // The squeezed text fills its width exactly, so the alignment shifts by that width:
            // right-aligned at 1000 with a width of 400 it starts at 600, centred at 800.
            double start = x;
            if (align == 1)
                start = x - QdrRound(width / 2.0);
            else if (align == 2)
                start = x - width;
            const double xd = rx(c.X0 + c.OffX + QdrRound(start * c.xs()));
            const double ytop = yOf(y);
            if (bk >= 16)
                p->fillRect(QRectF(xd, ytop, w, fm.height()), QdrToQColor(bk));
            p->save();
            p->translate(xd, ytop + fm.ascent());
            // Scaling works about the origin, hence the move to the start of the baseline first. A
            // natural width of 500 in 400 units gives a factor of 0.8, and the height is
            // unchanged.
            p->scale(w / natural, 1.0);
            p->setFont(font);
            p->setPen(col);
            p->drawText(QPointF(0, 0), text);
            p->restore();
            return;
        }
    }

    if (style.contains(QStringLiteral("DU"))) {
        const int dw = TextDisplayWidth(text);
        if (dw >= 1 && dw <= 126) {
            const int a = alignOffset(align, aBase, natural, firstW, charpos);
            const double xd = rx(c.X0 + c.OffX) + a;
            // The extra line lies 0.4 mm below the position of the font's own underline.
            const double base = yOf(y) + fm.ascent() + fm.underlinePos() + QdrRound(4 * c.ys());
            QPen pen(col);
            pen.setWidthF(std::max(1.0, fm.lineWidth()));
            p->setPen(pen);
            p->drawLine(QPointF(xd, base), QPointF(xd + natural, base));
        }
    }
    if (text.contains(u'\t')) {
        const QStringList rows = text.split(u'\t');
        double ytop = yOf(y);
        for (const QString& row : rows) {
            const QFontMetricsF rm(font, p->device());
            // Each row is aligned by its own width, so centred or right-aligned rows line up on
            // the same anchor.
            const int a = alignOffset(align, aBase, rm.horizontalAdvance(row),
                                      rm.horizontalAdvance(codePointList(row).value(0)), charpos);
            put(rx(c.X0 + c.OffX) + a, ytop, row, font);
            ytop += fm.height();
        }
        return;
    }
    const int a = alignOffset(align, aBase, natural, firstW, charpos);
    double xd = rx(c.X0 + c.OffX) + a;
    double yt = yOf(y);
    // An x or y of 0 takes that coordinate from the pen position left by BP, LINE or LINEB.
    // Drawing a text does not move the pen itself.
    if (!isField && x == 0)
        xd = m_penPos.x() + a;
    if (!isField && y == 0)
        yt = m_penPos.y();
    put(xd, yt, text, font);
}

// "@": prints one value at the place a form defined for its name, one row further down each time
// the name comes up on the page. A name the group does not define draws nothing and is not
// reported.
void TQdrInterpreter::drawDataField(Ctx& c, const QStringList& fl, int lineNo, const QString& file)
{
    Fields f{fl, this, [&](const QString& m) { report(file, lineNo, QStringLiteral("@: ") + m); }};
    const QString name = f.s(1).toUpper();
    int idx = 0;
    // Every stored entry of the group is searched (fields above 100 included).
    for (int i = 1; i < kFields && !name.isEmpty(); ++i)
        if (DataFields[c.group][i].Name == name) {
            idx = i;
            break;
        }
    if (idx == 0)
        return;
    TDataField& d = DataFields[c.group][idx];
    if (d.Lines == 1 && d.Cnt > 0) {
        ++d.Cnt;
        return;
    }
    int y = d.Y;
    const TDataField& spacing = DataFields[c.group][0];
    if (spacing.X2 >= 1) {
        // With Y 500 and a spacing of 60 the third value (Cnt 2) lands at 620. Rows that would
        // pass the bottom limit are held at it. Without a spacing the values share one position.
        y = std::min(d.Y + QdrRound(d.Cnt * double(spacing.X2)), c.bottomLimit);
    }
    ++d.Cnt;
    // Size and style on the "@" line take precedence; 0 or a blank falls back to the form's
    // definition.
    const int size = f.n(3) == 0 ? d.FontSize : f.n(3);
    const QString style = f.s(4).isEmpty() ? d.FontStyle : f.s(4);
    int shift = f.n(5);
    QString text = f.s(2);
    // A negative shift lifts a value made of several rows: -15 moves it up by 15 tenths of a
    // millimetre.
    if (shift < 0 && text.contains(u'\t'))
        y -= QdrRound(std::abs(shift) * 1.0);
    // Draw as a TEXT (or spread as a UTEXT) line with the field's own settings.
    QStringList t;
    const QString bk = d.BrushColor == 1 ? QStringLiteral("1") : QString::number(d.BrushColor);
    // The list follows the field numbers drawText reads, with X2 as field 10 and Center as field
    // 11. An X2 of 1 or more makes it a UTEXT, spread over that width.
    t << (d.X2 >= 1 ? QStringLiteral("UTEXT") : QStringLiteral("TEXT")) << QString::number(d.X) << QString::number(y)
      << text << d.FontName << QString::number(size) << style << QString::number(d.Color) << bk
      << QString::number(d.iAlign) << QString::number(d.X2) << QString::number(d.Center);
    // The colour is already resolved: keep the palette from reading it again.
    TPQdrDEF saved = Def;
    drawText(c, t[0], t, lineNo, file);
    Def = saved;
}

// ---- measuring on the reference device ----

int TextLeftPos(int X, const QString& Text, const QString& FontName, int FontSize, const QString& FontOption,
                const QString& Align)
{
    // Without a printer there is nothing to measure for, and the position comes back unchanged.
    if (!PrinterReady())
        return X;
    static const int dpi = 1200;
    // A one-pixel image serves as the measuring device. Its resolution is fixed at 1200 DPI, so
    // the result does not depend on the screen.
    QImage ref(1, 1, QImage::Format_RGB32);
    ref.setDotsPerMeterX(QdrRound(dpi / 0.0254));
    ref.setDotsPerMeterY(QdrRound(dpi / 0.0254));
    bool cond = false;
    const QFont font = makeFont(FontName, QdrMulDiv(FontSize, dpi, 72), StyleFromLetters(FontOption, cond));
    const QFontMetricsF fm(font, &ref);
    const double w = fm.horizontalAdvance(Text);
    // Device units in 0.1 mm. Right-aligned at 1000 the anchor is 4724 units; a text of 1181 units
    // starts at 3543, which is 750 in tenths of a millimetre.
    const double scale = dpi / 254.0;
    const int a = alignOffset(AlignCode(Align), QdrRound(X * scale), w, 0, 0);
    return QdrRound(a / scale);
}
