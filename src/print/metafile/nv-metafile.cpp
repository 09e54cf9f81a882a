// nv-metafile: turns one Windows metafile (WMF or EMF) into an SVG document.
//
// The print engine runs this program for every metafile picture it draws, so
// the conversion libraries work in a process of their own: a fault in them,
// or a file that makes them run long or grow large, ends this process and
// never the program that prints. The caller sets its resource limits (memory,
// processor time, no files written) and its wall-clock time.
//
//   nv-metafile WMF|EMF <most output bytes>
//
// The file's bytes come on standard input, the SVG goes to standard output.
// Exit codes: 0 converted; 2 wrong use; 3 not a readable metafile of that
// kind; 5 output larger than allowed.

#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/defs.h>
#include <libwmf/ipa.h>

#include <iconv.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kConverted = 0, kUsage = 2, kUnreadable = 3, kTooLarge = 5;

// Mapping modes of a metafile.
constexpr unsigned kIsotropic = 7, kAnisotropic = 8;

// Larger inputs are not taken (the caller holds pictures to less).
constexpr size_t kMaxInputBytes = size_t(64) * 1024 * 1024;

uint16_t u16(const std::string& b, size_t at)
{
    return uint16_t(uint8_t(b[at]) | (uint8_t(b[at + 1]) << 8));
}

uint32_t u32(const std::string& b, size_t at)
{
    return uint32_t(u16(b, at)) | (uint32_t(u16(b, at + 2)) << 16);
}

// Walks the records of a WMF: every record lies inside the file and the last
// one ends it. Returns an exit code.
int checkWmf(const std::string& b)
{
    size_t pos = 0;
    if (b.size() >= 22 && u32(b, 0) == 0x9AC6CDD7u)
        pos = 22;   // the placeable header
    if (b.size() < pos + 18)
        return kUnreadable;
    const uint16_t type = u16(b, pos), headerWords = u16(b, pos + 2);
    if ((type != 1 && type != 2) || headerWords != 9)
        return kUnreadable;
    pos += 18;
    while (pos + 6 <= b.size()) {
        const uint64_t words = u32(b, pos);
        const uint16_t function = u16(b, pos + 4);
        if (words < 3 || pos + words * 2 > b.size())
            return kUnreadable;
        if (function == 0)
            return kConverted;   // the end record
        pos += size_t(words * 2);
    }
    return kUnreadable;   // no end record
}

void put16(std::string& out, unsigned v)
{
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}

void put32(std::string& out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Mends two habits of the player before it plays the file. `b` has been
// checked by checkWmf.
//
// The player starts each saved state afresh for the text alignment, text and
// background colours, background mode, fill mode and mix mode, where the
// saved state keeps them. Drawing programs set these once and then save the
// state around every shape, so their text would sit one line too low and
// their colours and fills would change. Those settings are repeated after
// every SAVEDC.
//
// The player turns a pen's width into its own coordinates once, with the
// mapping in force when the pen is made, where a pen's width is a length in
// the logical units of the drawing it is used for, like the coordinates.
// Drawing programs make their pens before they set the window (or under
// another mapping than the one they draw with), so a frame would be drawn at
// the width of the wrong unit. Every pen is therefore made in a saved state
// under the text mapping mode, one logical unit to one of the player's, and
// the state is restored at once: the pen keeps its width in logical units,
// and the drawing device maps it with the shapes (see penWidth).
std::string preparedForPlayer(const std::string& b)
{
    struct Settings {
        uint32_t textColour = 0, backColour = 0xFFFFFF;
        unsigned textAlign = 0, backMode = 2, fillMode = 1, mix = 13;
    };
    const Settings fresh;
    Settings now;
    std::vector<Settings> saved;
    size_t pos = (b.size() >= 22 && u32(b, 0) == 0x9AC6CDD7u) ? 22 : 0;
    const size_t header = pos;
    std::string out = b.substr(0, pos + 18);
    pos += 18;
    uint32_t maxWords = u32(b, header + 12);
    while (pos + 6 <= b.size()) {
        const uint32_t words = u32(b, pos);
        const uint16_t function = u16(b, pos + 4);
        if (function == 0x02FA) {   // CREATEPENINDIRECT
            put32(out, 3);
            put16(out, 0x001E);   // SAVEDC
            put32(out, 4);
            put16(out, 0x0103);   // SETMAPMODE MM_TEXT
            put16(out, 1);
            out.append(b, pos, size_t(words) * 2);
            put32(out, 4);
            put16(out, 0x0127);   // RESTOREDC -1
            put16(out, 0xFFFF);
            pos += size_t(words) * 2;
            continue;
        }
        out.append(b, pos, size_t(words) * 2);
        if (function == 0)
            break;
        const bool hasWord = words >= 4, hasLong = words >= 5;
        switch (function) {
        case 0x012E: if (hasWord) now.textAlign = u16(b, pos + 6); break;
        case 0x0209: if (hasLong) now.textColour = u32(b, pos + 6); break;
        case 0x0201: if (hasLong) now.backColour = u32(b, pos + 6); break;
        case 0x0102: if (hasWord) now.backMode = u16(b, pos + 6); break;
        case 0x0106: if (hasWord) now.fillMode = u16(b, pos + 6); break;
        case 0x0104: if (hasWord) now.mix = u16(b, pos + 6); break;
        case 0x0127:   // RESTOREDC: a negative count goes back that many, a positive one to that level
            if (hasWord) {
                const int n = int16_t(u16(b, pos + 6));
                size_t keep = saved.size();
                if (n < 0)
                    keep = size_t(-n) > saved.size() ? 0 : saved.size() - size_t(-n);
                else if (n > 0 && size_t(n) <= saved.size())
                    keep = size_t(n) - 1;
                if (keep < saved.size()) {
                    now = saved[keep];
                    saved.resize(keep);
                }
            }
            break;
        case 0x001E: {   // SAVEDC
            saved.push_back(now);
            auto word = [&](unsigned fn, unsigned v) {
                put32(out, 4);
                put16(out, fn);
                put16(out, v);
            };
            auto pair = [&](unsigned fn, uint32_t v) {
                put32(out, 5);
                put16(out, fn);
                put32(out, v);
            };
            if (now.textAlign != fresh.textAlign)
                word(0x012E, now.textAlign);
            if (now.textColour != fresh.textColour)
                pair(0x0209, now.textColour);
            if (now.backColour != fresh.backColour)
                pair(0x0201, now.backColour);
            if (now.backMode != fresh.backMode)
                word(0x0102, now.backMode);
            if (now.fillMode != fresh.fillMode)
                word(0x0106, now.fillMode);
            if (now.mix != fresh.mix)
                word(0x0104, now.mix);
            maxWords = std::max<uint32_t>(maxWords, 5);
            break;
        }
        default: break;
        }
        pos += size_t(words) * 2;
    }
    // The header's file size (in words) and largest record.
    const uint32_t total = uint32_t((out.size() - header) / 2);
    for (int i = 0; i < 4; ++i) {
        out[header + 6 + i] = char((total >> (8 * i)) & 0xFF);
        out[header + 12 + i] = char((maxWords >> (8 * i)) & 0xFF);
    }
    return out;
}

// The same for an EMF: every record lies inside the file, the end record ends it.
int checkEmf(const std::string& b)
{
    if (b.size() < 88 || u32(b, 0) != 1 || u32(b, 40) != 0x464D4520u)
        return kUnreadable;
    size_t pos = 0;
    while (pos + 8 <= b.size()) {
        const uint32_t type = u32(b, pos), size = u32(b, pos + 4);
        if (size < 8 || size % 4 != 0 || pos + size > b.size())
            return kUnreadable;
        if (type == 14)
            return kConverted;   // EMR_EOF
        pos += size;
    }
    return kUnreadable;
}

// ---------------------------------------------------------------------------
// WMF: a drawing device of the metafile player that writes SVG with the
// file's own colours and pen widths. The player hands over its own
// coordinates, whose unit need not be square: it maps the isotropic and
// anisotropic modes onto 1024 units each way, whatever the window's shape.
// The SVG is written in the file's logical units at the first drawing (the
// player's coordinates divided by the size of one logical unit each way, the
// orientation kept), where a unit is as wide as high, as on the page the
// picture fills: a pen, a dash or a letter is then as long across as down,
// as in the file, and the view box is the picture's frame in the same units.

struct SvgOut {
    std::string text;
    size_t limit = 0;
    bool overflow = false;
    wmfD_Rect bbox{};
    unsigned width = 0, height = 0;
    // The player's mapping from the file's logical units to the coordinates
    // it hands the drawing calls, as it stood at the first drawing: the window
    // origin and the size of one logical unit (the mapping mode and the
    // window and viewport extents give it).
    // The SVG's unit is the logical unit (its size each way, unsigned).
    // The signs: which way an axis of the file's runs in the player's.
    bool haveFrame = false;
    int signX = 1, signY = 1;
    double originX = 0, originY = 0, unitX = 1, unitY = 1;

    void put(const std::string& s)
    {
        if (overflow)
            return;
        if (text.size() + s.size() > limit) {
            overflow = true;
            return;
        }
        text += s;
    }
};

SvgOut gOut;

std::string num(double v)
{
    if (!std::isfinite(v))
        v = 0;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    std::string s = buf;
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s == "-0" ? "0" : s;
}

// A factor with more places than a coordinate needs.
std::string num4(double v)
{
    if (!std::isfinite(v))
        v = 1;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    return buf;
}

std::string colour(const wmfRGB& c)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
    return buf;
}

std::string escapeXml(const std::string& s)
{
    std::string out;
    for (const char ch : s) {
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            // Control characters are not allowed in XML.
            if (uint8_t(ch) >= 0x20 || ch == '\t')
                out += ch;
        }
    }
    return out;
}

// Text of the metafile in UTF-8: Japanese fonts (and the default charset) are
// code page 932, the rest code page 1252.
std::string toUtf8(const char* s, int charset)
{
    if (!s)
        return {};
    std::string in(s);
    const char* from = (charset == 0) ? "CP1252" : (charset == 1 || charset == 128) ? "CP932" : "CP1252";
    iconv_t cd = iconv_open("UTF-8", from);
    if (cd == iconv_t(-1))
        return in;
    std::string out(in.size() * 4 + 4, '\0');
    char* ip = in.data();
    size_t il = in.size();
    char* op = out.data();
    size_t ol = out.size();
    while (il > 0) {
        if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1)) {
            // An unmappable byte is skipped.
            ++ip;
            --il;
        }
    }
    iconv_close(cd);
    out.resize(out.size() - ol);
    return out;
}

// The SVG's units: a length along x or y in the player's coordinates.
double sx(double v)
{
    return v / gOut.unitX;
}

double sy(double v)
{
    return v / gOut.unitY;
}

wmfD_Coord sq(const wmfD_Coord& c)
{
    return wmfD_Coord{float(sx(c.x)), float(sy(c.y))};
}

// A pen's width in the SVG's units: the pen holds it in logical units (see
// preparedForPlayer), mapped as the shapes drawn with it are, along the x
// axis (the same as the SVG's unit unless the mapping changed after the first
// drawing).
double penWidth(const wmfDC* dc)
{
    return sx(dc->pen->width * std::fabs(dc->pixel_width));
}

// The dash pattern of the pen in the SVG's units; empty for a solid pen.
std::vector<double> dashPattern(const wmfDC* dc)
{
    const wmfPen* pen = dc->pen;
    if (!pen)
        return {};
    const double w = penWidth(dc);
    const double d = w > 0 ? w : 1.0;
    switch (pen->lopnStyle & PS_STYLE_MASK) {
    case PS_DASH: return {6 * d, 2 * d};
    case PS_DOT: return {d, d};
    case PS_DASHDOT: return {6 * d, 2 * d, d, 2 * d};
    case PS_DASHDOTDOT: return {6 * d, 2 * d, d, 2 * d, d, 2 * d};
    default: return {};
    }
}

double period(const std::vector<double>& pattern)
{
    double p = 0;
    for (const double v : pattern)
        p += v;
    return p;
}

// An outline of more dashes than this is drawn solid: a drawing device takes
// time for every dash, and a pattern that fine no longer shows as dashes.
constexpr double kMostDashes = 2000;

bool strokes(const wmfDC* dc)
{
    return dc->pen && (dc->pen->lopnStyle & PS_STYLE_MASK) != PS_NULL;
}

// A pen's style for an outline `length` long (0: not known, dashed as the pen
// is) whose dash pattern starts `offset` into it.
std::string strokeStyle(const wmfDC* dc, double length = 0, double offset = 0)
{
    const wmfPen* pen = dc->pen;
    if (!strokes(dc))
        return "stroke:none";
    // A pen of width 0 is one pixel wide on any device.
    const double w = penWidth(dc);
    std::string s = "stroke:" + colour(pen->lopnColor);
    s += w > 0 ? ";stroke-width:" + num(w) : std::string(";stroke-width:1;vector-effect:non-scaling-stroke");
    switch (pen->lopnStyle & PS_ENDCAP_MASK) {
    case PS_ENDCAP_SQUARE: s += ";stroke-linecap:square"; break;
    case PS_ENDCAP_FLAT: s += ";stroke-linecap:butt"; break;
    default: s += ";stroke-linecap:round";
    }
    switch (pen->lopnStyle & PS_JOIN_MASK) {
    case PS_JOIN_BEVEL: s += ";stroke-linejoin:bevel"; break;
    case PS_JOIN_MITER: s += ";stroke-linejoin:miter"; break;
    default: s += ";stroke-linejoin:round";
    }
    const std::vector<double> pattern = dashPattern(dc);
    const double p = period(pattern);
    if (!pattern.empty() && p > 0 && !(length / p > kMostDashes)) {
        s += ";stroke-dasharray:";
        for (size_t i = 0; i < pattern.size(); ++i)
            s += (i ? "," : "") + num(pattern[i]);
        const double phase = std::fmod(offset, p);
        if (phase > 0)
            s += ";stroke-dashoffset:" + num(phase);
    }
    return s;
}

std::string fillStyle(const wmfDC* dc)
{
    const wmfBrush* brush = dc->brush;
    if (!brush || brush->lbStyle == BS_NULL)
        return "fill:none";
    std::string s = "fill:" + colour(brush->lbColor);
    // A hatch is shown as a half-strength tint of its colour; solid and
    // pattern brushes as their colour.
    if (brush->lbStyle == BS_HATCHED)
        s += ";fill-opacity:0.5";
    s += dc->polyfillmode == 2 ? ";fill-rule:nonzero" : ";fill-rule:evenodd";
    return s;
}

void noteFrame(const wmfDC* dc)
{
    if (!gOut.haveFrame && dc) {
        gOut.haveFrame = true;
        gOut.originX = dc->Window.Ox;
        gOut.originY = dc->Window.Oy;
        // In the isotropic and anisotropic modes the unit carries the sign of
        // the extent; in the others the player turns an axis over for a
        // negative extent.
        const bool scaled = dc->map_mode == kIsotropic || dc->map_mode == kAnisotropic;
        gOut.signX = (dc->pixel_width < 0 ? -1 : 1) * (!scaled && dc->Window.width < 0 ? -1 : 1);
        gOut.signY = (dc->pixel_height < 0 ? -1 : 1) * (!scaled && dc->Window.height < 0 ? -1 : 1);
        if (std::fabs(dc->pixel_width) > 0 && std::fabs(dc->pixel_height) > 0) {
            gOut.unitX = std::fabs(dc->pixel_width);
            gOut.unitY = std::fabs(dc->pixel_height);
        }
    }
}

std::string style(const wmfDC* dc, bool filled, double length = 0, double offset = 0)
{
    noteFrame(dc);
    return "style=\"" + (filled ? fillStyle(dc) : std::string("fill:none")) + ";" + strokeStyle(dc, length, offset)
           + "\"";
}

// A point of the player's, in the SVG's units.
std::string pt(const wmfD_Coord& c)
{
    return num(sx(c.x)) + "," + num(sy(c.y));
}

void devNone(wmfAPI*) {}

void devBegin(wmfAPI*) {}

void devEnd(wmfAPI*) {}

// The picture's frame: the placeable header's bounds where the file has
// them, else what the records draw. The bounds are in the file's logical
// units; they are taken where the player put the window's origin (the window
// origin at the first drawing, an axis turned over as the player turns it),
// in the SVG's units, so the frame and the shapes agree in every mapping mode.
wmfD_Rect frameBox(wmfAPI* api)
{
    wmfD_Rect b = gOut.bbox;
    b.TL = sq(b.TL);
    b.BR = sq(b.BR);
    const wmfPlaceableMetaHeader& h = api->PlaceableMetaHeader;
    if (h.Key == 0x9AC6CDD7u && h.Inch > 0 && h.Right != h.Left && h.Bottom != h.Top) {
        const double ox = gOut.haveFrame ? gOut.originX : 0, oy = gOut.haveFrame ? gOut.originY : 0;
        const double x1 = (h.Left - ox) * gOut.signX, x2 = (h.Right - ox) * gOut.signX;
        const double y1 = (h.Top - oy) * gOut.signY, y2 = (h.Bottom - oy) * gOut.signY;
        b.TL.x = float(std::min(x1, x2));
        b.BR.x = float(std::max(x1, x2));
        b.TL.y = float(std::min(y1, y2));
        b.BR.y = float(std::max(y1, y2));
    }
    return b;
}

std::string svgHead(wmfAPI* api)
{
    const wmfD_Rect b = frameBox(api);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.1\""
           " width=\""
           + std::to_string(gOut.width) + "\" height=\"" + std::to_string(gOut.height) + "\" viewBox=\"" + num(b.TL.x)
           + " " + num(b.TL.y) + " " + num(b.BR.x - b.TL.x) + " " + num(b.BR.y - b.TL.y)
           + "\" preserveAspectRatio=\"none\">\n";
}

// ---------------------------------------------------------------------------
// Dashed outlines are cut to the picture's frame before they are written: a
// drawing device lays out every dash of an outline, also where it falls
// outside the frame that clips the picture, and a dotted line from far
// outside a small frame has millions of them. What lies beyond the frame and
// a margin around it (wider than the pen) is left out; each piece inside
// starts its dash pattern where the whole outline had it there, so the
// outline looks as before.

struct Pt {
    double x, y;
};

struct Piece {
    std::vector<Pt> points;
    double start = 0;    // the distance along the whole outline where it starts
    double length = 0;
};

struct Box {
    double x1, y1, x2, y2;
    bool holds(const Pt& p) const { return p.x >= x1 && p.x <= x2 && p.y >= y1 && p.y <= y2; }
};

wmfAPI* gApi = nullptr;

// The frame and a margin around it, in the SVG's units, for a pen `width` wide.
Box clipBox(double width)
{
    const wmfD_Rect f = frameBox(gApi);
    const double margin = 0.05 * std::max(double(f.BR.x - f.TL.x), double(f.BR.y - f.TL.y)) + 2 * width + 1;
    return Box{f.TL.x - margin, f.TL.y - margin, f.BR.x + margin, f.BR.y + margin};
}

// The part of the segment a-b inside the box as fractions t0 <= t1 of its
// length; false when none is (Liang-Barsky).
bool clipSegment(const Pt& a, const Pt& b, const Box& box, double& t0, double& t1)
{
    t0 = 0;
    t1 = 1;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - box.x1, box.x2 - a.x, a.y - box.y1, box.y2 - a.y};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double r = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
        if (t0 > t1)
            return false;
    }
    return true;
}

// The pieces of the open outline through `points` inside the box.
std::vector<Piece> clipOutline(const std::vector<Pt>& points, const Box& box)
{
    std::vector<Piece> pieces;
    double along = 0;
    bool open = false;
    for (size_t i = 1; i < points.size(); ++i) {
        const Pt a = points[i - 1], b = points[i];
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        double t0, t1;
        if (std::isfinite(len) && clipSegment(a, b, box, t0, t1)) {
            const Pt from{a.x + t0 * (b.x - a.x), a.y + t0 * (b.y - a.y)};
            const Pt to{a.x + t1 * (b.x - a.x), a.y + t1 * (b.y - a.y)};
            if (!open || t0 > 0) {
                pieces.push_back(Piece{{from}, along + t0 * len, 0});
                open = true;
            }
            pieces.back().points.push_back(to);
            pieces.back().length += (t1 - t0) * len;
            open = t1 >= 1;
        } else {
            open = false;
        }
        if (std::isfinite(len))
            along += len;
    }
    return pieces;
}

double outlineLength(const std::vector<Pt>& points)
{
    double n = 0;
    for (size_t i = 1; i < points.size(); ++i)
        n += std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
    return n;
}

bool dashed(const wmfDC* dc)
{
    return strokes(dc) && !dashPattern(dc).empty();
}

// Writes the outline through `points` (closed: back to its first point) as
// the pen draws it: whole when it lies inside the frame's box or is not
// dashed, else its pieces inside the box.
void putOutline(const wmfDC* dc, std::vector<Pt> points, bool closed)
{
    if (closed && !points.empty())
        points.push_back(points.front());
    auto put = [&](const std::vector<Pt>& pts, double length, double offset) {
        if (pts.size() == 2 && !closed) {
            gOut.put("<line x1=\"" + num(pts[0].x) + "\" y1=\"" + num(pts[0].y) + "\" x2=\"" + num(pts[1].x) + "\" y2=\""
                     + num(pts[1].y) + "\" " + style(dc, false, length, offset) + "/>\n");
            return;
        }
        std::string list;
        for (size_t i = 0; i < pts.size(); ++i)
            list += (i ? " " : "") + num(pts[i].x) + "," + num(pts[i].y);
        gOut.put("<polyline points=\"" + list + "\" " + style(dc, false, length, offset) + "/>\n");
    };
    const Box box = clipBox(penWidth(dc));
    bool inside = true;
    for (const Pt& p : points)
        inside = inside && box.holds(p);
    if (inside || !dashed(dc)) {
        put(points, outlineLength(points), 0);
        return;
    }
    for (const Piece& piece : clipOutline(points, box))
        put(piece.points, piece.length, piece.start);
}

// A closed shape whose dashed outline reaches past the frame's box: its
// filling alone, then its outline cut to the box. False for any other shape
// (drawn whole by the caller).
bool putCutShape(const wmfDC* dc, const std::vector<std::vector<Pt>>& rings, bool filled)
{
    if (!dashed(dc))
        return false;
    const Box box = clipBox(penWidth(dc));
    bool inside = true;
    for (const auto& ring : rings)
        for (const Pt& p : ring)
            inside = inside && box.holds(p);
    if (inside)
        return false;
    if (filled && dc->brush && dc->brush->lbStyle != BS_NULL) {
        std::string d;
        for (const auto& ring : rings) {
            for (size_t i = 0; i < ring.size(); ++i)
                d += (i ? " L" : "M") + num(ring[i].x) + "," + num(ring[i].y);
            d += " Z ";
        }
        gOut.put("<path d=\"" + d + "\" style=\"" + fillStyle(dc) + ";stroke:none\"/>\n");
    }
    for (const auto& ring : rings)
        putOutline(dc, ring, true);
    return true;
}

std::vector<Pt> svgPoints(const wmfD_Coord* p, unsigned count)
{
    std::vector<Pt> out;
    out.reserve(count);
    for (unsigned i = 0; i < count; ++i)
        out.push_back(Pt{sx(p[i].x), sy(p[i].y)});
    return out;
}

void devFlood(wmfAPI*, wmfFlood_t*) {}

void devPixel(wmfAPI*, wmfDrawPixel_t* p)
{
    noteFrame(p->dc);
    gOut.put("<rect x=\"" + num(sx(p->pt.x)) + "\" y=\"" + num(sy(p->pt.y)) + "\" width=\"" + num(sx(p->pixel_width))
             + "\" height=\"" + num(sy(p->pixel_height)) + "\" style=\"fill:" + colour(p->color) + ";stroke:none\"/>\n");
}

enum class ArcKind { Open, Pie, Chord };

// About the length of an ellipse's outline (more than an arc of it).
double ellipseLength(double rx, double ry)
{
    return M_PI * (3 * (rx + ry) - std::sqrt((3 * rx + ry) * (rx + 3 * ry)));
}

// Start and end points of arcs are given relative to the ellipse's centre.
void arc(wmfAPI*, wmfDrawArc_t* a, ArcKind kind)
{
    noteFrame(a->dc);
    const wmfD_Coord tl = sq(a->TL), br = sq(a->BR), start = sq(a->start), end = sq(a->end);
    const double cx = (tl.x + br.x) / 2, cy = (tl.y + br.y) / 2;
    const double rx = std::fabs(br.x - tl.x) / 2, ry = std::fabs(br.y - tl.y) / 2;
    if (rx <= 0 || ry <= 0)
        return;
    auto onEllipse = [&](const wmfD_Coord& p, double& x, double& y) {
        const double t = std::atan2(p.y / ry, p.x / rx);
        x = cx + rx * std::cos(t);
        y = cy + ry * std::sin(t);
        return t;
    };
    double fromX, fromY, toX, toY;
    const double ts = onEllipse(start, fromX, fromY);
    const double te = onEllipse(end, toX, toY);
    // Arcs run counter-clockwise on the page, which is decreasing angle here
    // (y grows downwards).
    double sweep = ts - te;
    while (sweep <= 0)
        sweep += 2 * M_PI;
    const int large = sweep > M_PI ? 1 : 0;
    std::string d = "M" + num(fromX) + "," + num(fromY) + " A" + num(rx) + "," + num(ry) + " 0 " + std::to_string(large)
                    + ",0 " + num(toX) + "," + num(toY);
    if (kind == ArcKind::Pie)
        d += " L" + num(cx) + "," + num(cy) + " Z";
    else if (kind == ArcKind::Chord)
        d += " Z";
    gOut.put("<path d=\"" + d + "\" " + style(a->dc, kind != ArcKind::Open, ellipseLength(rx, ry)) + "/>\n");
}

void devPie(wmfAPI* api, wmfDrawArc_t* a) { arc(api, a, ArcKind::Pie); }
void devChord(wmfAPI* api, wmfDrawArc_t* a) { arc(api, a, ArcKind::Chord); }
void devArc(wmfAPI* api, wmfDrawArc_t* a) { arc(api, a, ArcKind::Open); }

void devEllipse(wmfAPI*, wmfDrawArc_t* a)
{
    noteFrame(a->dc);
    const wmfD_Coord tl = sq(a->TL), br = sq(a->BR);
    gOut.put("<ellipse cx=\"" + num((tl.x + br.x) / 2) + "\" cy=\"" + num((tl.y + br.y) / 2) + "\" rx=\""
             + num(std::fabs(br.x - tl.x) / 2) + "\" ry=\"" + num(std::fabs(br.y - tl.y) / 2) + "\" "
             + style(a->dc, true, ellipseLength(std::fabs(br.x - tl.x) / 2, std::fabs(br.y - tl.y) / 2)) + "/>\n");
}

void devLine(wmfAPI*, wmfDrawLine_t* l)
{
    noteFrame(l->dc);
    const wmfD_Coord from = sq(l->from), to = sq(l->to);
    if (dashed(l->dc)) {
        putOutline(l->dc, {Pt{from.x, from.y}, Pt{to.x, to.y}}, false);
        return;
    }
    gOut.put("<line x1=\"" + num(from.x) + "\" y1=\"" + num(from.y) + "\" x2=\"" + num(to.x) + "\" y2=\""
             + num(to.y) + "\" " + style(l->dc, false) + "/>\n");
}

std::string points(const wmfD_Coord* p, unsigned count)
{
    std::string s;
    for (unsigned i = 0; i < count; ++i) {
        if (i)
            s += ' ';
        s += pt(p[i]);
    }
    return s;
}

void devPolyline(wmfAPI*, wmfPolyLine_t* l)
{
    noteFrame(l->dc);
    if (l->count < 2)
        return;
    if (dashed(l->dc)) {
        putOutline(l->dc, svgPoints(l->pt, l->count), false);
        return;
    }
    gOut.put("<polyline points=\"" + points(l->pt, l->count) + "\" " + style(l->dc, false) + "/>\n");
}

void devPolygon(wmfAPI*, wmfPolyLine_t* l)
{
    noteFrame(l->dc);
    if (l->count < 2)
        return;
    std::vector<Pt> ring = svgPoints(l->pt, l->count);
    if (putCutShape(l->dc, {ring}, true))
        return;
    ring.push_back(ring.front());
    gOut.put("<polygon points=\"" + points(l->pt, l->count) + "\" " + style(l->dc, true, outlineLength(ring)) + "/>\n");
}

void devPolypolygon(wmfAPI*, wmfPolyPoly_t* pp)
{
    noteFrame(pp->dc);
    std::vector<std::vector<Pt>> rings;
    double length = 0;
    for (unsigned i = 0; i < pp->npoly; ++i) {
        if (!pp->pt[i] || pp->count[i] < 2)
            continue;
        rings.push_back(svgPoints(pp->pt[i], pp->count[i]));
        length += outlineLength(rings.back()) + std::hypot(rings.back().back().x - rings.back().front().x,
                                                           rings.back().back().y - rings.back().front().y);
    }
    if (putCutShape(pp->dc, rings, true))
        return;
    std::string d;
    for (unsigned i = 0; i < pp->npoly; ++i) {
        if (!pp->pt[i] || pp->count[i] < 2)
            continue;
        d += "M" + pt(pp->pt[i][0]);
        for (unsigned k = 1; k < pp->count[i]; ++k)
            d += " L" + pt(pp->pt[i][k]);
        d += " Z ";
    }
    if (!d.empty())
        gOut.put("<path d=\"" + d + "\" " + style(pp->dc, true, length) + "/>\n");
}

void devRectangle(wmfAPI*, wmfDrawRectangle_t* r)
{
    noteFrame(r->dc);
    const wmfD_Coord tl = sq(r->TL), br = sq(r->BR);
    const bool round = r->width > 0 || r->height > 0;
    if (!round
        && putCutShape(r->dc, {{Pt{tl.x, tl.y}, Pt{br.x, tl.y}, Pt{br.x, br.y}, Pt{tl.x, br.y}}}, true))
        return;
    std::string s = "<rect x=\"" + num(std::min(tl.x, br.x)) + "\" y=\"" + num(std::min(tl.y, br.y))
                    + "\" width=\"" + num(std::fabs(br.x - tl.x)) + "\" height=\"" + num(std::fabs(br.y - tl.y)) + "\"";
    if (round)
        s += " rx=\"" + num(sx(r->width) / 2) + "\" ry=\"" + num(sy(r->height) / 2) + "\"";
    gOut.put(s + " " + style(r->dc, true, 2 * (std::fabs(br.x - tl.x) + std::fabs(br.y - tl.y))) + "/>\n");
}

// Block transfers with a raster operation: the brush, white and black fills.
void devRop(wmfAPI*, wmfROP_Draw_t* r)
{
    noteFrame(r->dc);
    std::string fill;
    switch (r->ROP) {
    case 0x00F00021: {   // PATCOPY
        const wmfBrush* b = r->dc->brush;
        if (!b || b->lbStyle == BS_NULL)
            return;
        fill = colour(b->lbColor);
        break;
    }
    case 0x00FF0062: fill = "#ffffff"; break;   // WHITENESS
    case 0x00000042: fill = "#000000"; break;   // BLACKNESS
    default: return;
    }
    const wmfD_Coord tl = sq(r->TL), br = sq(r->BR);
    gOut.put("<rect x=\"" + num(std::min(tl.x, br.x)) + "\" y=\"" + num(std::min(tl.y, br.y)) + "\" width=\""
             + num(std::fabs(br.x - tl.x)) + "\" height=\"" + num(std::fabs(br.y - tl.y)) + "\" style=\"fill:" + fill
             + ";stroke:none\"/>\n");
}

int putToString(char* s, void* context)
{
    static_cast<std::string*>(context)->append(s);
    return 0;
}

int resetString(void* context)
{
    static_cast<std::string*>(context)->clear();
    return 0;
}

// Bitmaps are embedded as PNG.
void devBitmap(wmfAPI* api, wmfBMP_Draw_t* bd)
{
    noteFrame(bd->dc);
    if (!bd->bmp.data || bd->crop.w == 0 || bd->crop.h == 0)
        return;
    std::string data;
    wmfStream stream{&data, putToString, resetString};
    wmf_ipa_bmp_b64(api, bd, &stream);
    if (data.empty())
        return;
    gOut.put("<image x=\"" + num(sx(bd->pt.x)) + "\" y=\"" + num(sy(bd->pt.y)) + "\" width=\""
             + num(sx(bd->crop.w * bd->pixel_width)) + "\" height=\"" + num(sy(bd->crop.h * bd->pixel_height))
             + "\" preserveAspectRatio=\"none\" xlink:href=\"data:image/png;base64,");
    gOut.put(data);
    gOut.put("\"/>\n");
}

void devText(wmfAPI*, wmfDrawText_t* t)
{
    const wmfDC* dc = t->dc;
    noteFrame(dc);
    const wmfFont* f = dc->font;
    const int charset = f ? f->lfCharSet : 1;
    const std::string text = escapeXml(toUtf8(t->str, charset));
    if (text.empty())
        return;
    const wmfD_Coord at = sq(t->pt);
    std::string s = "<text x=\"" + num(at.x) + "\" y=\"" + num(at.y) + "\"";
    // The font size is the letters' height in the SVG's units; where the
    // logical unit of the drawing is wider or narrower than high there (the
    // mapping changed after the first drawing), the letters are narrowed or
    // widened the same way, as the shapes are.
    const double ux = sx(std::fabs(dc->pixel_width)), uy = sy(std::fabs(dc->pixel_height));
    const double squeeze = (ux > 0 && uy > 0) ? ux / uy : 1.0;
    const bool turned = f && f->lfEscapement != 0;
    if (turned || std::fabs(squeeze - 1.0) > 1e-6) {
        std::string tr = "translate(" + pt(t->pt) + ")";
        if (std::fabs(squeeze - 1.0) > 1e-6)
            tr += " scale(" + num4(squeeze) + ",1)";
        if (turned)
            tr += " rotate(" + num(-f->lfEscapement / 10.0) + ")";
        tr += " translate(" + num(-at.x) + "," + num(-at.y) + ")";
        s += " transform=\"" + tr + "\"";
    }
    s += " style=\"font-size:" + num(sy(std::fabs(t->font_height))) + ";fill:" + colour(dc->textcolor) + ";stroke:none";
    if (f && f->lfFaceName)
        s += ";font-family:'" + escapeXml(toUtf8(f->lfFaceName, charset)) + "'";
    if (f && f->lfWeight >= 600)
        s += ";font-weight:bold";
    if (f && f->lfItalic)
        s += ";font-style:italic";
    if (f && (f->lfUnderline || f->lfStrikeOut))
        s += std::string(";text-decoration:") + (f->lfUnderline ? "underline" : "line-through");
    gOut.put(s + "\" xml:space=\"preserve\">" + text + "</text>\n");
}

void devUserData(wmfAPI*, wmfUserData_t*) {}
void devRegion(wmfAPI*, wmfPolyRectangle_t*) {}

void devRegionPaint(wmfAPI*, wmfPolyRectangle_t* r)
{
    noteFrame(r->dc);
    const wmfBrush* b = r->dc->brush;
    if (!b || b->lbStyle == BS_NULL)
        return;
    for (unsigned i = 0; i < r->count; ++i) {
        const wmfD_Coord tl = sq(r->TL[i]), br = sq(r->BR[i]);
        gOut.put("<rect x=\"" + num(tl.x) + "\" y=\"" + num(tl.y) + "\" width=\"" + num(br.x - tl.x) + "\" height=\""
                 + num(br.y - tl.y) + "\" style=\"fill:" + colour(b->lbColor) + ";stroke:none\"/>\n");
    }
}

void svgDevice(wmfAPI* api)
{
    auto* fr = static_cast<wmfFunctionReference*>(api->function_reference);
    fr->device_open = devNone;
    fr->device_close = devNone;
    fr->device_begin = devBegin;
    fr->device_end = devEnd;
    fr->flood_interior = devFlood;
    fr->flood_exterior = devFlood;
    fr->draw_pixel = devPixel;
    fr->draw_pie = devPie;
    fr->draw_chord = devChord;
    fr->draw_arc = devArc;
    fr->draw_ellipse = devEllipse;
    fr->draw_line = devLine;
    fr->poly_line = devPolyline;
    fr->draw_polygon = devPolygon;
    fr->draw_polypolygon = devPolypolygon;
    fr->draw_rectangle = devRectangle;
    fr->rop_draw = devRop;
    fr->bmp_draw = devBitmap;
    fr->bmp_read = wmf_ipa_bmp_read;
    fr->bmp_free = wmf_ipa_bmp_free;
    fr->draw_text = devText;
    fr->udata_init = devUserData;
    fr->udata_copy = devUserData;
    fr->udata_set = devUserData;
    fr->udata_free = devUserData;
    fr->region_frame = devRegion;
    fr->region_paint = devRegionPaint;
    fr->region_clip = devRegion;
    api->device_data = nullptr;
}

// The player stops once the output has passed its limit.
int stopWhenFull(void*, float)
{
    return gOut.overflow ? 1 : 0;
}

int wmfToSvg(std::string& data)
{
    wmfAPI_Options options{};
    options.function = svgDevice;
    wmfAPI* api = nullptr;
    const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    if (wmf_api_create(&api, flags, &options) != wmf_E_None) {
        if (api)
            wmf_api_destroy(api);
        return kUnreadable;
    }
    wmf_status_function(api, nullptr, stopWhenFull);
    gApi = api;
    int rc = kUnreadable;
    if (wmf_mem_open(api, reinterpret_cast<unsigned char*>(data.data()), long(data.size())) == wmf_E_None
        && wmf_scan(api, 0, &gOut.bbox) == wmf_E_None
        && wmf_display_size(api, &gOut.width, &gOut.height, 72, 72) == wmf_E_None && gOut.width > 0
        && gOut.height > 0) {
        const bool played = wmf_play(api, 0, &gOut.bbox) == wmf_E_None;
        rc = gOut.overflow ? kTooLarge : played ? kConverted : kUnreadable;
        if (rc == kConverted)
            gOut.text = svgHead(api) + gOut.text + "</svg>\n";
        wmf_mem_close(api);
    }
    wmf_api_destroy(api);
    return rc;
}

int emfToSvg(std::string& data)
{
    generatorOptions options{};
    options.nameSpace = const_cast<char*>("svg");
    options.verbose = false;
    options.emfplus = true;
    options.svgDelimiter = true;
    char* out = nullptr;
    size_t outLen = 0;
    const int ok = emf2svg(data.data(), data.size(), &out, &outLen, &options);
    int rc = kUnreadable;
    if (ok && out) {
        rc = kConverted;
        gOut.put(std::string(out, outLen));
        if (gOut.overflow)
            rc = kTooLarge;
    }
    std::free(out);
    return rc;
}

bool readAll(int fd, std::string& out)
{
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0)
            return true;
        if (n < 0)
            return false;
        if (out.size() + size_t(n) > kMaxInputBytes)
            return false;
        out.append(buf, size_t(n));
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return kUsage;
    const std::string kind = argv[1];
    const long long maxOutput = std::strtoll(argv[2], nullptr, 10);
    if ((kind != "WMF" && kind != "EMF") || maxOutput <= 0)
        return kUsage;
    std::string data;
    if (!readAll(STDIN_FILENO, data) || data.empty())
        return kUnreadable;
    const int checked = kind == "WMF" ? checkWmf(data) : checkEmf(data);
    if (checked != kConverted)
        return checked;
    gOut.limit = size_t(maxOutput);
    if (kind == "WMF")
        data = preparedForPlayer(data);
    const int rc = kind == "WMF" ? wmfToSvg(data) : emfToSvg(data);
    if (rc != kConverted)
        return rc;
    size_t done = 0;
    while (done < gOut.text.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, gOut.text.data() + done, gOut.text.size() - done);
        if (n <= 0)
            return kUnreadable;
        done += size_t(n);
    }
    return kConverted;
}
