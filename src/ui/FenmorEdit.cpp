/*
 * Runs a line edit for free text or figures that filters what is typed, pasted or committed by an
 * input method, and shows figures through an output format. Key presses pass through
 * handleNavigation, then handleCharacter, and reach the base line edit only if neither takes them;
 * pastes and commits go through insertValue to insertText or putEdited. Text changes come back
 * through textChanged to onChanged, which clamps, regroups and cuts to the limit. m_commaRefresh
 * has to be set before a text change that should be regrouped, and m_autoResult collects the
 * signals of a full field or a next-control key.
 */
#include "ui/FenmorEdit.h"

#include "platform/core/Currency.h"
#include "platform/text/TextMetrics.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>

#include <cmath>
#include <memory>

// Every style but esNone counts as numeric, so a new style gets the figure rules unless it is
// excluded here.
bool fnIsNumericStyle(TEditStyle s) { return s != esNone; }
bool fnIsFloatStyle(TEditStyle s) { return s == esFloat || s == esFloatMinus; }
bool fnIsMinusStyle(TEditStyle s) { return s == esNumericMinus || s == esFloatMinus; }

// Judges a character on its own, without its position: a second point or a minus in the middle
// passes here and is caught by fnFenmorFigureFits. Backspace, Tab and Escape (8, 9, 27) pass in
// numeric styles so that the later key handling still sees them.
bool fnStyleAccepts(TEditStyle s, QChar c)
{
    if (!fnIsNumericStyle(s))
        return true;
    const char16_t u = c.unicode();
    if (u == 8 || u == 9 || u == 27 || (u >= '0' && u <= '9'))
        return true;
    if (u == '.' && fnIsFloatStyle(s))
        return true;
    return u == '-' && fnIsMinusStyle(s);
}

// zkNone gives a null QChar, so callers test isNull before comparing it with a typed character.
QChar fnZeroKeyChar(TZeroKey k)
{
    switch (k) {
    case zkDot: return QLatin1Char('.');
    case zkPlus: return QLatin1Char('+');
    case zkMinus: return QLatin1Char('-');
    case zkAsterisk: return QLatin1Char('*');
    case zkSlash: return QLatin1Char('/');
    case zkNone: break;
    }
    return QChar();
}

// Separators are ignored, and a text that is no finite number reads as 0: "1,234.5" gives 1234.5,
// while "" and "-" give 0. A caller cannot tell such a text from a real zero.
double fnFenmorNumber(const QString& text)
{
    QString t = text;
    t.remove(QLatin1Char(','));
    bool ok = false;
    const double v = t.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

// Counts the digit places after the point in the first section only, optional ones included:
// "#,##0.0#;-0" gives 2, and a format without a point gives 0.
int fnFormatDecimals(const QString& format)
{
    const QString section = format.section(QLatin1Char(';'), 0, 0);
    const int dot = section.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return 0;
    int n = 0;
    for (int i = dot + 1; i < section.size(); ++i)
        if (section[i] == QLatin1Char('0') || section[i] == QLatin1Char('#'))
            ++n;
    return n;
}

namespace {

// What formatDigits needs from a format: whether to group the whole part, the least number of
// whole digits, and the least and greatest number of decimals.
struct FormatParts {
    bool thousands = false;
    int minInt = 0;
    int minDec = 0;
    int maxDec = 0;
};

// Reads the first section only. "#,##0.0#" gives thousands true, minInt 1, minDec 1 and maxDec 2;
// a '#' in the whole part sets no minimum.
FormatParts formatParts(const QString& format)
{
    const QString section = format.section(QLatin1Char(';'), 0, 0);
    const int dot = int(section.indexOf(QLatin1Char('.')));
    const QString intPart = dot < 0 ? section : section.left(dot);
    const QString decPart = dot < 0 ? QString() : section.mid(dot + 1);
    FormatParts p;
    p.thousands = intPart.contains(QLatin1Char(','));
    p.minInt = int(intPart.count(QLatin1Char('0')));
    p.minDec = int(decPart.count(QLatin1Char('0')));
    p.maxDec = p.minDec + int(decPart.count(QLatin1Char('#')));
    return p;
}

// The shown text of a figure given as its digits: `digits` is the absolute value
// with exactly p.maxDec decimals ("1234.50").
QString formatDigits(const FormatParts& p, const QString& digits, bool negative)
{
    QString whole = digits.section(QLatin1Char('.'), 0, 0);
    QString frac = p.maxDec > 0 ? digits.section(QLatin1Char('.'), 1, 1) : QString();
    // Optional decimals go only while they are zeros: with minDec 1 and maxDec 3, "5.200" is shown
    // as "5.2" and "5.000" as "5.0".
    while (frac.size() > p.minDec && frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    // A format without a '0' before the point shows no leading zero: 0.5 under "#.##" becomes
    // ".5", and a plain zero becomes an empty text.
    if (whole == QLatin1String("0") && p.minInt == 0)
        whole.clear();
    while (whole.size() < p.minInt)
        whole.prepend(QLatin1Char('0'));
    // Separators go in from the right so that the positions still to come stay valid: "1234567"
    // takes one at 4, then at 1, giving "1,234,567".
    if (p.thousands)
        for (int i = int(whole.size()) - 3; i > 0; i -= 3)
            whole.insert(i, QLatin1Char(','));
    QString out = whole;
    if (!frac.isEmpty())
        out += QLatin1Char('.') + frac;
    // The sign depends on the digits shown, not on the value: -0.001 with two decimals comes out
    // as "0.00", not "-0.00".
    bool zero = true;
    for (QChar c : out)
        if (c.isDigit() && c != QLatin1Char('0'))
            zero = false;
    if (negative && !zero)
        out.prepend(QLatin1Char('-'));
    return out;
}

} // namespace

// The digits are made from the absolute value and the sign is passed separately, because
// formatDigits pads and groups the whole part by position and a minus among the digits would upset
// that.
QString fnFormatFloat(const QString& format, double value)
{
    const FormatParts p = formatParts(format);
    return formatDigits(p, QString::number(std::fabs(value), 'f', p.maxDec), value < 0);
}

// Works on the scaled integer, so large amounts keep their last digits. An amount yields four
// decimals here, so a format asking for more goes through the double version.
QString fnFormatFloat(const QString& format, Currency value)
{
    const FormatParts p = formatParts(format);
    if (p.maxDec > 4)
        return fnFormatFloat(format, value.toDouble());
    const Currency a = value.abs().rounded(platform::RoundMode::HalfUp, p.maxDec);
    const int64_t whole = a.raw() / Currency::Scale;
    QString digits = QString::number(whole);
    if (p.maxDec > 0) {
        // The padding keeps the zeros at the front of the fraction: a remainder of 500 becomes
        // "0500", so .05 is not shown as .5.
        const QString frac = QString::number(a.raw() % Currency::Scale).rightJustified(4, QLatin1Char('0'));
        digits += QLatin1Char('.') + frac.left(p.maxDec);
    }
    return formatDigits(p, digits, value.raw() < 0);
}

// Turns an edited text into its shown form, cutting surplus decimals rather than rounding them. A
// blank text stays blank only with allowBlank; otherwise it is formatted like a figure.
QString fnFenmorDisplay(const QString& text, const QString& format, bool allowBlank)
{
    QString plain = text;
    plain.remove(QLatin1Char(','));
    if (plain.trimmed().isEmpty() && allowBlank)
        return QString();
    const int decimals = fnFormatDecimals(format);
    if (decimals <= 4) {
        // Cut in the text itself and formatted from the exact amount: a figure of
        // many digits is shown as typed, never as the nearest double.
        QString cutText = plain.trimmed();
        // Keeps the point and as many digits as the format shows: "12.349" with two decimals
        // becomes "12.34". Passed on uncut, it would be rounded to "12.35".
        const qsizetype dot = cutText.indexOf(QLatin1Char('.'));
        if (dot >= 0)
            cutText.truncate(dot + 1 + decimals);
        if (const std::optional<Currency> amount = Currency::fromString(cutText))
            return fnFormatFloat(format, *amount);
    }
    // Reached when the format has more than four decimals or the text does not read as a Currency;
    // the figure then goes through a double.
    const double cut = double(FloorDigits(int16_t(decimals + 1), fnFenmorNumber(plain)));
    return fnFormatFloat(format, cut);
}

// Returns true only when the value had to be moved, and writes `clamped` only then. Both bounds at
// 0 mean no range.
bool fnClampNumeric(double value, double min, double max, double& clamped)
{
    if (min == 0 && max == 0)
        return false;
    // A max of 0 beside a positive min means there is no upper bound: with min 5 and max 0, 3
    // becomes 5 and 1000 stays. With min -10 and max 0 the upper bound holds, and 3 becomes 0.
    const bool upper = !(max == 0 && min > 0);
    if (upper && value > max) {
        clamped = max;
        return true;
    }
    if (value < min) {
        clamped = min;
        return true;
    }
    return false;
}

// Checks the form of a whole figure text and counts its digits before the point against
// kFenmorMaxDigits. Leading zeros, separators and decimals are not counted: "0,012,345.67" has
// five digits. An empty text or a lone "-" in a minus style passes, so a figure can be typed from
// its start.
bool fnFenmorFigureFits(const QString& text, TEditStyle style)
{
    if (!fnIsNumericStyle(style))
        return true;
    int digits = 0;
    bool significant = false;
    bool point = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char(','))
            continue;
        if (c == QLatin1Char('-')) {
            if (i != 0 || !fnIsMinusStyle(style))
                return false;
        } else if (c == QLatin1Char('.')) {
            if (point || !fnIsFloatStyle(style))
                return false;
            point = true;
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            if (!point && (significant || c != QLatin1Char('0'))) {
                significant = true;
                ++digits;
            }
        } else {
            return false;
        }
    }
    return digits <= kFenmorMaxDigits;
}

// Returns the pasted text as a plain figure without separators, or nothing when it is not one
// whole figure the style can hold. Full-width digits, points, commas and minus signs are first
// turned into their ASCII forms, so the later checks need to know one form only.
std::optional<QString> fnFenmorPastedFigure(const QString& pasted, TEditStyle style)
{
    QString t;
    for (QChar c : pasted) {
        const char16_t u = c.unicode();
        if (u >= 0xFF10 && u <= 0xFF19)
            t += QChar(char16_t(u - 0xFF10 + '0'));
        else if (u == 0xFF0E)
            t += QLatin1Char('.');
        else if (u == 0xFF0C)
            t += QLatin1Char(',');
        else if (u == 0xFF0D || u == 0x2212)
            t += QLatin1Char('-');
        else
            t += c;
    }
    t = t.trimmed();
    while (t.endsWith(QChar(0x3000)))
        t.chop(1);
    while (t.startsWith(QChar(0x3000)))
        t.remove(0, 1);
    t = t.trimmed();
    if (!fnIsNumericStyle(style) || t.isEmpty())
        return std::nullopt;
    QString sign;
    if (t.startsWith(QLatin1Char('-'))) {
        sign = QStringLiteral("-");
        t.remove(0, 1);
    }
    const qsizetype dot = t.indexOf(QLatin1Char('.'));
    QString whole = dot < 0 ? t : t.left(dot);
    QString frac = dot < 0 ? QString() : t.mid(dot + 1);
    // Separators have to stand where grouping puts them: "1,234,567" is taken, while "12,34",
    // "1234,567" and ",123" are refused instead of being read as some other number.
    if (whole.contains(QLatin1Char(','))) {
        const QStringList groups = whole.split(QLatin1Char(','));
        if (groups.front().isEmpty() || groups.front().size() > 3)
            return std::nullopt;
        for (qsizetype i = 1; i < groups.size(); ++i)
            if (groups[i].size() != 3)
                return std::nullopt;
        whole.remove(QLatin1Char(','));
    }
    auto allDigits = [](const QString& s) {
        for (QChar c : s)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        return true;
    };
    // A comma in the decimals, a second point or a second sign is still in the parts at this stage
    // and fails here; so does a text with no digit at all, such as "-" or ".".
    if (!allDigits(whole) || !allDigits(frac) || (whole.isEmpty() && frac.isEmpty()))
        return std::nullopt;
    if (!fnIsFloatStyle(style)) {
        // ".00" is the same whole number; any other decimals are not.
        for (QChar c : frac)
            if (c != QLatin1Char('0'))
                return std::nullopt;
        frac.clear();
    }
    // The whole part is never left empty: ".5" becomes "0.5", and "5." becomes "5".
    QString figure = sign + (whole.isEmpty() ? QStringLiteral("0") : whole);
    if (!frac.isEmpty())
        figure += QLatin1Char('.') + frac;
    // This is also where a minus is refused for a style that takes none, besides a figure with too
    // many digits.
    if (!fnFenmorFigureFits(figure, style))
        return std::nullopt;
    return figure;
}

namespace {

// Where the figure of a number text starts: the first character after the sign,
// the separators and the leading zeros of the whole part (a non-zero digit or
// the decimal point); the end of the text when there is none (a zero).
int figureStart(const QString& s)
{
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c != QLatin1Char('-') && c != QLatin1Char(',') && c != QLatin1Char('0'))
            return i;
    }
    return int(s.size());
}

// The caret in a text formatted from `before` with the caret at `caret`: after
// the same characters of the figure, separators not counted. Leading zeros the
// format drops or adds do not move it, so a digit typed after the zero of an
// emptied field ("0") replaces that zero instead of being put in front of it.
// A caret in front of the figure goes to where the new figure starts (after
// the "0" of a zero).
int caretAfterFormat(const QString& before, int caret, const QString& after)
{
    if (before == after)
        return caret;
    // With "1234" becoming "1,234" and the caret at 2, two figure characters lie before the caret;
    // the second one, '2', ends at 3 in the new text. With "05" becoming "5" and the caret at 2,
    // the figure starts at 1, one character counts, and the caret lands at 1.
    const int oldStart = figureStart(before);
    const int newStart = figureStart(after);
    if (caret <= oldStart)
        return newStart;
    int figure = 0;
    for (int i = oldStart; i < caret && i < before.size(); ++i)
        if (before[i] != QLatin1Char(','))
            ++figure;
    int n = 0;
    for (int i = newStart; i < after.size(); ++i)
        if (after[i] != QLatin1Char(',') && ++n == figure)
            return i + 1;
    // The new text holds fewer figure characters than stood before the caret, as after a cut of
    // decimals.
    return int(after.size());
}

} // namespace

TFenmorEdit::TFenmorEdit(QWidget* parent) : QLineEdit(parent)
{
    setAcceptDrops(false);  // dropped text would bypass the character filter
    // This is the line edit's default length; the limits of this control are kept by onChanged,
    // insertText and the character handling, which can count bytes or leave separators out.
    setMaxLength(32767);
    // textChanged also fires for setText, so values set by the program are clamped and cut like
    // typed ones.
    connect(this, &QLineEdit::textChanged, this, &TFenmorEdit::onChanged);
}

void TFenmorEdit::setAlignment(TAlignment a)
{
    m_alignment = a;
    const Qt::Alignment h = a == taRightJustify ? Qt::AlignRight : a == taCenter ? Qt::AlignHCenter : Qt::AlignLeft;
    QLineEdit::setAlignment(h | Qt::AlignVCenter);
}

void TFenmorEdit::setImeMode(TImeMode m)
{
    m_imeMode = m;
    fnApplyImeMode(this, m);
}

// Switching it off takes the base colour from the application's palette, so a base colour given to
// this edit by other means is lost.
void TFenmorEdit::setTransparent(bool on)
{
    m_transparent = on;
    QPalette pal = palette();
    pal.setColor(QPalette::Base, on ? QColor(Qt::transparent) : QApplication::palette(this).color(QPalette::Base));
    setPalette(pal);
    update();
}

// Takes effect at once on the text already shown, which is cut if it is too long. A positive byte
// limit takes precedence over the character limit.
void TFenmorEdit::setMaxLengthB(int32_t bytes)
{
    m_maxLengthB = bytes;
    onChanged();
}

void TFenmorEdit::setMaxLengthC(int32_t n)
{
    m_maxLength = n;
    onChanged();
}

double TFenmorEdit::NumericValue() const
{
    return fnIsNumericStyle(m_style) ? fnFenmorNumber(text()) : 0.0;
}

// Counts in the unit of the limit in force: ANSI bytes with a byte limit, code points otherwise.
// Separators are left out only when m_comma shows them during editing.
int TFenmorEdit::plainLength(const QString& s) const
{
    QString t = s;
    if (m_comma)
        t.remove(QLatin1Char(','));
    return m_maxLengthB > 0 ? platform::ansiByteLength(t) : platform::codePointCount(t);
}

// As plainLength, but zeros at the end of the decimals and a point left bare are not counted
// either, so zeros the format adds use up no room: "12.50" counts 4 and "12.00" counts 2.
int TFenmorEdit::countedLength(const QString& s) const
{
    QString t = s;
    if (m_comma)
        t.remove(QLatin1Char(','));
    if (fnIsFloatStyle(m_style) && t.contains(QLatin1Char('.'))) {
        while (t.endsWith(QLatin1Char('0')))
            t.chop(1);
        if (t.endsWith(QLatin1Char('.')))
            t.chop(1);
    }
    return m_maxLengthB > 0 ? platform::ansiByteLength(t) : platform::codePointCount(t);
}

// A result of 0 or less means no limit.
int TFenmorEdit::limit() const
{
    return m_maxLengthB > 0 ? m_maxLengthB : m_maxLength;
}

// Sets the text only if it differs, which spares a needless textChanged and the caret move that
// setText brings.
void TFenmorEdit::FormatDisplay()
{
    if (!fnIsNumericStyle(m_style) || m_outputFormat.isEmpty())
        return;
    if (text().isEmpty() && m_allowBlank)
        return;
    const QString shown = fnFenmorDisplay(text(), m_outputFormat, m_allowBlank);
    if (shown != text())
        setText(shown);
}

// The setText calls in here fire textChanged again; m_inChange makes those inner calls return at
// once. The range is applied first and the limit last, so a clamped value is cut as well if it is
// too long.
void TFenmorEdit::onChanged()
{
    if (m_inChange)
        return;
    m_inChange = true;
    double clamped = 0;
    // A lone "-" is left alone because it reads as 0: with a range of 1 to 100 it would turn into
    // 1 before a digit could follow. An empty text is likewise not clamped.
    if (fnIsNumericStyle(m_style) && !text().isEmpty() && text() != QLatin1String("-")
        && fnClampNumeric(fnFenmorNumber(text()), m_min, m_max, clamped)) {
        setText(m_outputFormat.isEmpty() ? QString::number(clamped, 'g', 15) : fnFormatFloat(m_outputFormat, clamped));
        FormatDisplay();
        setCursorPosition(int(text().size()));
    } else if (m_comma && m_commaRefresh && text() != QLatin1String("-")) {
        // The flag serves one change only. A change made without setting it keeps its text as
        // given, until FormatDisplay runs when the focus leaves.
        m_commaRefresh = false;
        const QString before = text();
        const int caret = cursorPosition();
        FormatDisplay();
        setCursorPosition(caretAfterFormat(before, caret, text()));
    }
    // The limit counts what plainLength counts: with separators shown they use
    // none of it, so the figure is cut, never the separators' share of it.
    const int lim = limit();
    if (lim > 0 && countedLength(text()) > lim) {
        // Characters go from the end, a surrogate pair as a whole. With a limit of 5, "1,234,567"
        // is cut to "1,234,5", and FormatDisplay then groups it as "12,345".
        QString t = text();
        while (!t.isEmpty() && countedLength(t) > lim)
            t.chop(t.size() >= 2 && t.back().isLowSurrogate() ? 2 : 1);
        setText(t);
        if (m_comma)
            FormatDisplay();
        setCursorPosition(int(text().size()));
    }
    m_inChange = false;
}

// An edit that is its own window has no neighbour to move to, and reports false so that the key
// can be treated as unhandled.
bool TFenmorEdit::moveFocus(bool previous)
{
    if (window() == this)
        return false;
    NextDlgCtl(this, previous);
    return true;
}

bool TFenmorEdit::event(QEvent* e)
{
    // Tab and Shift+Tab reach the key handling below instead of the focus chain.
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            keyPressEvent(k);
            return true;
        }
    }
    return QLineEdit::event(e);
}

// Returns true when the key is used up. Arrow and Enter keys that find no enabled move return
// false and go on to the rest of keyPressEvent.
bool TFenmorEdit::handleNavigation(QKeyEvent* e)
{
    // The keypad flag is taken out so that keypad keys count as unmodified.
    const auto mods = e->modifiers() & ~Qt::KeypadModifier;
    const bool none = mods == Qt::NoModifier;
    switch (e->key()) {
    // Tab and Shift+Tab are used up even when moveFocus finds nowhere to go, so no tab character
    // gets into the text.
    case Qt::Key_Backtab:
        return moveFocus(true) || true;
    case Qt::Key_Tab:
        if (mods == Qt::ShiftModifier)
            return moveFocus(true) || true;
        if (none && !m_autoNext.contains(acTabKey))
            return moveFocus(false) || true;
        // With acTabKey requested, the key is only recorded in m_autoResult and the focus stays
        // here.
        if (m_autoNext.contains(acTabKey)) {
            m_autoResult.include(acTabKey).include(acSendEnter);
            return true;
        }
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return m_keyStyles.contains(ksEnter) && moveFocus(false);
    case Qt::Key_Up:
        return none && m_keyStyles.contains(ksUp) && moveFocus(true);
    case Qt::Key_Down:
        if (none && m_autoNext.contains(acDownKey)) {
            m_autoResult.include(acDownKey).include(acSendEnter);
            return true;
        }
        return none && m_keyStyles.contains(ksDown) && moveFocus(false);
    case Qt::Key_Left:
        // Left leaves the field only from position 0 with nothing selected; otherwise the caret
        // moves within the text. Right mirrors this at the end.
        return none && m_keyStyles.contains(ksLeft) && !hasSelectedText() && cursorPosition() == 0 && moveFocus(true);
    case Qt::Key_Right:
        return none && m_keyStyles.contains(ksRight) && !hasSelectedText() && cursorPosition() == text().size()
               && moveFocus(false);
    default:
        return false;
    }
}

// Puts text in place of the selection or at the caret, shortened to the room left. Used for free
// text, zero keys and the character that fills a field; pasted figures go straight to putEdited
// because they must not be shortened.
void TFenmorEdit::insertText(const QString& s)
{
    QString work = text();
    int pos = cursorPosition();
    if (hasSelectedText()) {
        pos = selectionStart();
        work.remove(pos, selectedText().size());
    }
    QString part = s;
    const int lim = limit();
    if (lim > 0) {
        QString plainS = s;
        plainS.remove(QLatin1Char(','));
        // The room is measured after the selection is taken out. With a limit of 5 and "1234" in
        // the field, "00" goes in as "0". With no room nothing goes in, but the selection is still
        // removed.
        const int room = lim - countedLength(work);
        part = room <= 0 ? QString()
               : m_maxLengthB > 0 ? platform::leftAnsiBytes(plainS, room)
                                  : platform::leftCodePoints(plainS, room);
    }
    putEdited(work.left(pos) + part + work.mid(pos), pos + int(part.size()), lim);
}

// Returns true when the character has been dealt with or discarded, and false to let the base line
// edit carry it out. Zero keys come first, since their characters may be ones the style would
// refuse.
bool TFenmorEdit::handleCharacter(QKeyEvent* e, const QString& typed)
{
    const QChar c = typed.at(0);
    const char16_t u = c.unicode();
    // Where m_zero2 is the point of a float style or the minus of a minus style, that character
    // keeps its ordinary meaning and both zero keys are off.
    const bool zeroActive = fnIsNumericStyle(m_style) && !(m_zero2 == zkDot && fnIsFloatStyle(m_style))
                            && !(m_zero2 == zkMinus && fnIsMinusStyle(m_style));
    QString zeros;
    if (zeroActive && !fnZeroKeyChar(m_zero2).isNull() && c == fnZeroKeyChar(m_zero2))
        zeros = QStringLiteral("00");
    else if (zeroActive && !fnZeroKeyChar(m_zero3).isNull() && c == fnZeroKeyChar(m_zero3))
        zeros = QStringLiteral("000");
    if (!zeros.isEmpty()) {
        {
            QString work = text();
            int pos = cursorPosition();
            if (hasSelectedText()) {
                pos = selectionStart();
                work.remove(pos, selectedText().size());
            }
            if (!fnFenmorFigureFits(work.left(pos) + zeros + work.mid(pos), m_style))
                return true;  // more digits than an amount holds: the key does nothing
        }
        insertText(zeros);
        // A zero key that fills the field moves on as a typed digit does.
        m_autoResult.exclude(acMaxLength).exclude(acSendEnter);
        const int lim = limit();
        if (m_autoNext.contains(acMaxLength) && lim > 0 && countedLength(text()) >= lim) {
            m_autoResult.include(acMaxLength);
            if (m_autoNext.contains(acSendEnter))
                m_autoResult.include(acSendEnter);
            else
                moveFocus(false);
        }
        return true;
    }
    if (!fnStyleAccepts(m_style, c))
        return true;  // discarded
    // The minus key works on the whole figure wherever the caret stands: "1234" becomes "-1234",
    // and a second press turns it back.
    if (fnIsMinusStyle(m_style) && u == '-') {
        QString plain = text();
        plain.remove(QLatin1Char(','));
        const Currency amount = Currency::fromString(plain).value_or(Currency());
        if (!amount.isZero()) {
            // A sign with no room left in a full field is refused: the limit
            // would cut the figure's last digit instead.
            const QString negated = (-amount).toString();
            const int lim = limit();
            if (lim > 0 && countedLength(negated) > lim) {
                QApplication::beep();
                return true;
            }
            m_commaRefresh = true;
            setText(negated);
            if (m_comma)
                FormatDisplay();
            setCursorPosition(int(text().size()));
            return true;
        }
        // On a zero the sign starts a negative figure ("0" becomes "-", ready for
        // its digits) or, typed again, is taken back; it is never put behind a
        // zero or doubled, which would read as nothing.
        m_commaRefresh = false;
        // With the refresh off, an emptied field stays empty; otherwise onChanged could format it
        // straight back to a zero.
        setText(plain.trimmed().startsWith(QLatin1Char('-')) ? QString() : QStringLiteral("-"));
        setCursorPosition(int(text().size()));
        return true;
    }
    if (fnIsFloatStyle(m_style) && u == '.') {
        // A point typed when there is one already moves the caret behind it, without replacing a
        // selection. In an empty field it does nothing, so a figure starts with a digit.
        const int dot = int(text().indexOf(QLatin1Char('.')));
        if (text().isEmpty() || dot >= 0) {
            setCursorPosition(dot >= 0 ? dot + 1 : 0);
            return true;
        }
    }
    if (u == 8 || u == 27 || u == 0x30FB)
        m_autoResult = {};
    // Escape is used up here: keyPressEvent then accepts the event, and it does not travel on to
    // the parent.
    if (u == 27)
        return true;
    if (u == 8) {
        if (fnIsFloatStyle(m_style) && !hasSelectedText() && cursorPosition() > 0
            && text().at(cursorPosition() - 1) == QLatin1Char('.')) {
            setCursorPosition(cursorPosition() - 1);  // the point is never deleted
            return true;
        }
        return false;
    }
    if (u < 32)
        return false;
    const int lim = limit();
    m_autoResult.exclude(acMaxLength).exclude(acSendEnter);
    if (fnIsNumericStyle(m_style) || lim > 0) {
        QString work = text();
        int pos = cursorPosition();
        if (hasSelectedText()) {
            pos = selectionStart();
            work.remove(pos, selectedText().size());
        }
        // The length is that of the text as it will be, the character at the caret.
        const QString next = work.left(pos) + typed + work.mid(pos);
        if (!fnFenmorFigureFits(next, m_style))
            return true;  // more digits than an amount holds
        if (lim <= 0)
            return false;
        // The character is dropped, but a selection it would have replaced is still removed.
        if (countedLength(next) > lim) {
            if (work != text()) {
                setText(work);
                setCursorPosition(pos);
            }
            return true;
        }
        if (m_autoNext.contains(acMaxLength) && countedLength(next) >= lim) {
            m_autoResult.include(acMaxLength);
            // With acSendEnter the base line edit inserts the character and the focus stays.
            // Without it the character has to go in before moveFocus, because losing the focus
            // formats the text and clears m_autoResult.
            if (m_autoNext.contains(acSendEnter)) {
                m_autoResult.include(acSendEnter);
                return false;
            }
            insertText(typed);
            moveFocus(false);
            return true;
        }
    }
    Q_UNUSED(e);
    return false;
}

void TFenmorEdit::keyPressEvent(QKeyEvent* e)
{
    // Caught before anything else because the base class's own paste would skip the checks in
    // insertValue.
    if (e->matches(QKeySequence::Paste)) {
        pasteFiltered(QClipboard::Clipboard);
        e->accept();
        return;
    }
    // Set before the key is carried out, so that deletions done by the base line edit are
    // regrouped by onChanged too.
    m_commaRefresh = true;
    if (handleNavigation(e)) {
        m_commaRefresh = false;
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // The edit keeps Enter: the dialog's default button never takes it.
        if (!m_enterNoBeep)
            QLineEdit::keyPressEvent(e);
        e->accept();
        return;
    }
    const QString t = e->text();
    const bool ctrl = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    // Ctrl and Alt combinations and Delete (127) skip the character filter and go to the base line
    // edit.
    if (!t.isEmpty() && !ctrl && t.at(0).unicode() != 127) {
        if (m_kanaMode != kmNone && t.at(0).unicode() >= 32) {
            m_capture.typed(t);
            m_capture.setReading(m_kanaMode == kmHankaku ? fnToHankaku(fnToKatakana(m_capture.reading()))
                                                         : fnToKatakana(m_capture.reading()));
        }
        if (handleCharacter(e, t)) {
            e->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(e);
}

void TFenmorEdit::inputMethodEvent(QInputMethodEvent* e)
{
    const bool composing = !e->preeditString().isEmpty();
    // The signal is sent only when composing starts or ends, not for each step of a composition.
    if (composing != m_imeOn) {
        m_imeOn = composing;
        emit imeStatusChange();
    }
    if (m_kanaMode != kmNone) {
        m_capture.preedit(e->preeditString());
        m_capture.commit(e->commitString());
        m_capture.setReading(m_kanaMode == kmHankaku ? fnToHankaku(fnToKatakana(m_capture.reading()))
                                                     : fnToKatakana(m_capture.reading()));
    }
    if (!e->commitString().isEmpty()) {
        // The base class gets the event without its committed text, which keeps its preedit state
        // right; the text itself goes through insertValue and so meets the same checks as a paste.
        QInputMethodEvent none(e->preeditString(), e->attributes());
        QLineEdit::inputMethodEvent(&none);
        insertValue(e->commitString());
        e->accept();
        return;
    }
    QLineEdit::inputMethodEvent(e);
}

void TFenmorEdit::pasteFiltered(QClipboard::Mode mode)
{
    // The read-only test is needed because the insertion ends in setText, which works on a
    // read-only line edit too. m_killPaste blocks pasting only together with imDisable.
    if ((m_killPaste && m_imeMode == imDisable) || isReadOnly())
        return;
    insertValue(QApplication::clipboard()->text(mode));
}

// Free text loses its control characters and is shortened to fit, while a figure is refused as a
// whole if any part of it does not fit.
void TFenmorEdit::insertValue(const QString& s)
{
    if (!fnIsNumericStyle(m_style)) {
        // A text field takes the characters it can show, as far as the limit goes.
        QString shown;
        for (QChar c : s)
            if (c.unicode() >= 32)
                shown += c;
        if (!shown.isEmpty())
            insertText(shown);
        return;
    }
    const std::optional<QString> figure = fnFenmorPastedFigure(s, m_style);
    QString work = text();
    int pos = cursorPosition();
    if (hasSelectedText()) {
        pos = selectionStart();
        work.remove(pos, selectedText().size());
    } else if (!m_outputFormat.isEmpty() && work == fnFormatFloat(m_outputFormat, 0.0)) {
        // The zero an emptied field shows ("0", "0.00") is a place holder: a
        // pasted figure takes its place rather than standing beside it.
        work.clear();
        pos = 0;
    }
    const QString next = figure ? work.left(pos) + *figure + work.mid(pos) : QString();
    const int lim = limit();
    // Without a figure `fits` is false, so the dereference in the putEdited call is reached only
    // with a value.
    bool fits = figure && fnFenmorFigureFits(next, m_style) && (lim <= 0 || countedLength(next) <= lim);
    if (fits && fnIsFloatStyle(m_style) && !m_outputFormat.isEmpty()) {
        // Decimals past those the field shows would be cut away unseen.
        QString plain = next;
        plain.remove(QLatin1Char(','));
        const qsizetype dot = plain.indexOf(QLatin1Char('.'));
        if (dot >= 0) {
            // With two decimals shown, "12.340" passes because only a zero lies beyond them, while
            // "12.345" is refused.
            const QString beyond = plain.mid(dot + 1 + fnFormatDecimals(m_outputFormat));
            for (QChar c : beyond)
                if (c != QLatin1Char('0'))
                    fits = false;
        }
    }
    if (!fits) {
        // Taken whole or not at all: a part of a figure is another figure.
        QApplication::beep();
        return;
    }
    putEdited(next, pos + int(figure->size()), lim);
}

// Shows the edited text with the caret after what went in; a text that
// reaches the limit asks for the move to the next control.
void TFenmorEdit::putEdited(const QString& next, int caret, int lim)
{
    if (lim > 0 && countedLength(next) >= lim) {
        m_autoResult.include(acMaxLength);
        if (m_autoNext.contains(acSendEnter))
            m_autoResult.include(acSendEnter);
    }
    m_commaRefresh = true;
    setText(next);
    // setText leaves the caret at the end, and onChanged could work only from there; the caret is
    // therefore placed again from the position of the edit.
    setCursorPosition(caretAfterFormat(next, caret, text()));
}

void TFenmorEdit::focusInEvent(QFocusEvent* e)
{
    QLineEdit::focusInEvent(e);
    m_autoResult = {};
    // The focus coming back from a popup such as the context menu is no new entry: the selection
    // and OldText stay as they were.
    if (e->reason() == Qt::PopupFocusReason)
        return;
    if (fnIsNumericStyle(m_style) && !m_outputFormat.isEmpty() && !m_comma) {
        // Without live separators the figure is edited bare and fully selected; focusOutEvent
        // formats it again. OldText is taken afterwards, so it holds the bare text.
        QString t = text();
        t.remove(QLatin1Char(','));
        if (t != text())
            setText(t);
        selectAll();
    }
    OldText = text();
}

void TFenmorEdit::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    if (e->reason() == Qt::PopupFocusReason)
        return;
    FormatDisplay();
    m_autoResult = {};
}

void TFenmorEdit::resizeEvent(QResizeEvent* e)
{
    QLineEdit::resizeEvent(e);
    // Left out while the field has the focus, so that a resize does not reformat a figure being
    // typed.
    if (!hasFocus())
        FormatDisplay();
}

void TFenmorEdit::mousePressEvent(QMouseEvent* e)
{
    // A middle press is swallowed because its paste happens on release.
    if ((e->button() == Qt::RightButton && m_killPaste && m_imeMode == imDisable) || e->button() == Qt::MiddleButton) {
        e->accept();
        return;
    }
    QLineEdit::mousePressEvent(e);
}

void TFenmorEdit::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::MiddleButton) {
        if (QApplication::clipboard()->supportsSelection()) {
            // insertValue works at the caret, so the caret goes to the click first; this also
            // drops a selection, which is then not replaced.
            setCursorPosition(cursorPositionAt(e->position().toPoint()));
            pasteFiltered(QClipboard::Selection);
        }
        e->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(e);
}

void TFenmorEdit::contextMenuEvent(QContextMenuEvent* e)
{
    if (m_killPaste && m_imeMode == imDisable) {
        e->accept();
        return;
    }
    // createStandardContextMenu hands the menu to the caller, so it is freed here once exec
    // returns.
    const std::unique_ptr<QMenu> menu(createStandardContextMenu());
    if (QAction* paste = menu->findChild<QAction*>(QStringLiteral("edit-paste"))) {
        // The standard Paste action is wired to the line edit's own paste; it is unhooked and led
        // through pasteFiltered so that the menu follows the same rules as the keyboard.
        paste->disconnect();
        connect(paste, &QAction::triggered, this, [this] { pasteFiltered(QClipboard::Clipboard); });
    }
    menu->exec(e->globalPos());
}
