/*
 * Gives the edits shared helpers for input-method switching, navigation keys, focus moves, cutting
 * decimals and kana conversion, and runs the state of a masked date edit. The date functions work
 * on the fields of the TFenmorDateEdit passed in and keep no state of their own. Style and era
 * changes end in ApplyDateStyle, which decodes Value, sets the mask and part positions, fits the
 * focus part and then writes the text through RefreshDateText. SetStartDate and SetEndDate store
 * dates without redrawing, so a new value shows once one of those two has run.
 */
#include "ui/FenmorEditLib.h"

#include "common/uAccDateCmp.h"
#include "ui/FenmorDateEdit.h"

#include "platform/text/TextMetrics.h"

#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QWidget>

#include <cmath>

void fnApplyImeMode(QWidget* w, TImeMode mode)
{
    // The attribute is written in both directions, so moving from a disabling mode to another one
    // turns the input method on again. A null widget is ignored.
    if (w)
        w->setAttribute(Qt::WA_InputMethodEnabled, !fnImeDisabled(mode));
}

bool fnImeDisabled(TImeMode mode)
{
    return mode == imDisable || mode == imClose;
}

bool fnNavigationKey(const QKeyEvent* e, TKeyStyle& style)
{
    // Arrow keys on the numeric keypad carry KeypadModifier, so it is masked out before the test
    // for no modifiers.
    const auto mods = e->modifiers() & ~Qt::KeypadModifier;
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        style = ksEnter;
        // Enter returns here and so counts with modifiers or a held mouse button, unlike the
        // arrows. For a refused arrow, style is already written, so callers must look at the
        // result first.
        return true;
    case Qt::Key_Left: style = ksLeft; break;
    case Qt::Key_Up: style = ksUp; break;
    case Qt::Key_Right: style = ksRight; break;
    case Qt::Key_Down: style = ksDown; break;
    default: return false;
    }
    return mods == Qt::NoModifier && QGuiApplication::mouseButtons() == Qt::NoButton;
}

// Walks the window's focus chain from the focused part of w and focuses the first visible, enabled
// widget that takes Tab. Returns false when w is null or itself a window, or when the walk comes
// back to its start without a hit.
bool NextDlgCtl(QWidget* w, bool previous)
{
    if (!w)
        return false;
    QWidget* win = w->window();
    if (win == w)
        return false;
    // The field that holds the focus may be a part of w (a composite control).
    QWidget* start = w->focusWidget() ? w->focusWidget() : w;
    QWidget* c = start;
    // The chain is a ring, so reaching start normally ends the walk; the guard bounds it should
    // start never come round again.
    for (int guard = 0; guard < 10000; ++guard) {
        c = previous ? c->previousInFocusChain() : c->nextInFocusChain();
        if (!c || c == start)
            return false;
        if (c->window() != win || c == win)
            continue;
        if (previous && w->isAncestorOf(c))
            continue;  // moving back skips the other parts of the same control
        // Visibility is tested relative to the window, so a move works even while the window
        // itself is not shown yet. A widget with a focus proxy is passed over, because setFocus on
        // it would land on the proxy.
        if ((c->focusPolicy() & Qt::TabFocus) && c->isVisibleTo(win) && c->isEnabled()
            && !c->focusProxy()) {
            c->setFocus(previous ? Qt::BacktabFocusReason : Qt::TabFocusReason);
            return true;
        }
    }
    return false;
}

int32_t AnsiByteLength(QStringView s)
{
    return platform::ansiByteLength(s);
}

// The exponent comes first, the reverse of std::pow. A base of 0 gives 0 whatever the exponent, so
// a negative one cannot yield infinity.
long double PowerValue(long double exponent, long double base)
{
    if (base == 0)
        return 0;
    // Whole powers of ten up to 18 are built by multiplication, which keeps the scale factors of
    // FloorDigits exact; negative ones take the reciprocal.
    if (base == 10 && exponent == std::floor(exponent) && std::fabs(exponent) <= 18) {
        long double r = 1;
        for (int i = 0; i < std::fabs(exponent); ++i)
            r *= 10;
        return exponent < 0 ? 1 / r : r;
    }
    return std::pow(base, exponent);
}

long double FloorDigits(int16_t digits, long double value)
{
    const long double m = PowerValue(digits - 1, 10);
    long double y = value * m;
    // The small allowance repairs binary fractions just under a whole number: 0.29 times 100 can
    // come out slightly below 29 and would otherwise be cut to 28. Negative values are floored by
    // magnitude so that both signs cut alike.
    if (y > 0)
        y = std::floor(y + 0.000001L);
    else if (y < 0)
        y = -std::floor(-y + 0.000001L);
    return y / m;
}

namespace {

// Half-width katakana U+FF61..U+FF9F and their full-width forms, in order.
const char16_t kHalf[] = u"｡｢｣､･ｦｧｨｩｪｫｬｭｮｯｰｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜﾝﾞﾟ";
// Paired with kHalf by index, so an entry added or removed in one string must be matched at the
// same position in the other.
const char16_t kFull[] = u"。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン゛゜";

// Maps full-width kana to half-width text, built once on first use. Values are strings because a
// voiced sound needs two half-width characters.
const QHash<char16_t, QString>& halfTable()
{
    static const QHash<char16_t, QString> table = [] {
        QHash<char16_t, QString> t;
        const int n = int(std::char_traits<char16_t>::length(kHalf));
        for (int i = 0; i < n; ++i)
            t.insert(kFull[i], QString(QChar(kHalf[i])));
        const QString daku = QString(QChar(u'ﾞ')), handaku = QString(QChar(u'ﾟ'));
        // Unicode puts the voiced form right after its base and the semi-voiced one after that: ハ,
        // バ, パ. So base + 1 maps to the half-width base plus the voiced mark, and base + 2 below
        // to the base plus the semi-voiced mark.
        for (char16_t base : std::u16string_view(u"カキクケコサシスセソタチツテトハヒフヘホ"))
            t.insert(char16_t(base + 1), t.value(base) + daku);
        for (char16_t base : std::u16string_view(u"ハヒフヘホ"))
            t.insert(char16_t(base + 2), t.value(base) + handaku);
        t.insert(u'ヴ', t.value(u'ウ') + daku);
        t.insert(u'\u309B', daku);
        t.insert(u'\u309C', handaku);
        t.insert(u'\u3000', QStringLiteral(" "));
        return t;
    }();
    return table;
}

} // namespace

QString fnToKatakana(const QString& s)
{
    QString out = s;
    // Hiragana and katakana lie 0x60 apart in the same order, so あ (0x3042) becomes ア (0x30A2).
    // Other characters stay as they are.
    for (QChar& c : out)
        if (c.unicode() >= 0x3041 && c.unicode() <= 0x3096)
            c = QChar(c.unicode() + 0x60);
    return out;
}

// The result can be longer than the input, since ガ becomes ｶﾞ. Hiragana has no table entry and
// passes through unchanged, so it must go through fnToKatakana first to be narrowed.
QString fnToHankaku(const QString& s)
{
    const auto& t = halfTable();
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        const char16_t u = c.unicode();
        // Full-width ASCII forms sit 0xFEE0 above the plain ones: Ａ (0xFF21) becomes A (0x41).
        if (u >= 0xFF01 && u <= 0xFF5E)
            out.append(QChar(u - 0xFEE0));
        else if (auto it = t.constFind(u); it != t.constEnd())
            out.append(*it);
        else
            out.append(c);
    }
    return out;
}

// Accepts hiragana, katakana, half-width kana and both kinds of space. Half-width punctuation
// below 0xFF66 fails, and an empty text passes.
bool fnIsKanaText(QStringView s)
{
    for (QChar c : s) {
        const char16_t u = c.unicode();
        const bool kana = (u >= 0x3041 && u <= 0x30FF) || (u >= 0xFF66 && u <= 0xFF9F) || u == 0x3000
                          || u == 0x20;
        if (!kana)
            return false;
    }
    return true;
}

QColor fnTColorToQColor(std::int32_t c)
{
    // The low byte is red and the third is blue, so 0xFF8000 gives red 0, green 128, blue 255. The
    // top byte is ignored.
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// ---------------------------------------------------------------------------
// Masked date edit routines

void SetWindowOption(TFenmorDateEdit* edit, std::uint8_t option)
{
    // The option only chose the native window's look; nothing has to be rebuilt here.
    edit->WindowOption = option;
}

void SetKeepFlag(TFenmorDateEdit* edit, std::uint8_t flag)
{
    edit->KeepFlag = flag;
}

namespace {

// The focus part fitted to the parts a style has.
std::uint8_t fitFocusPart(std::uint8_t style, std::uint8_t part)
{
    // Parts are 0 year, 1 month and 2 day. A part the style lacks moves to one it shows: in style
    // 3, month and day, the year part becomes the month.
    switch (style) {
    case 1: return part == 2 ? 0 : part;
    case 2: return 0;
    case 3: return part == 0 ? 1 : part;
    case 4: return 1;
    case 5: return 2;
    default: return part;
    }
}

void applyFocusPart(TFenmorDateEdit* edit)
{
    edit->FocusPart = fitFocusPart(edit->DateStyle, edit->FocusPart);
    if (edit->FocusPart <= 2)
        edit->YearFocus = edit->FocusPart == 0;
}

// With era display and no year in the style, the end date is kept within twelve
// months of the start date, so the year of a typed month and day stays clear.
void limitSpan(TFenmorDateEdit* edit)
{
    if (!edit->Wareki || edit->DateStyle < 3)
        return;
    const TDateTime last = fnIncMonth(12, edit->StartDate).addDays(-1);
    // A start of 1 April 2024 allows an end up to 31 March 2025. SetEndDate calls back into this
    // function, but the end then equals the limit, so the recursion stops there.
    if (edit->EndDate > last)
        SetEndDate(edit, last.value());
}

void decodeValue(TFenmorDateEdit* edit)
{
    int y = 0, m = 0, d = 0;
    if (!edit->Value.isNull())
        edit->Value.decodeDate(y, m, d);
    edit->Year = static_cast<std::uint16_t>(y);
    edit->Month = static_cast<std::uint16_t>(m);
    edit->Day = static_cast<std::uint16_t>(d);
}

} // namespace

void SetFocusPart(TFenmorDateEdit* edit, std::uint8_t part)
{
    // The part is stored raw and then fitted to the style. DoEnter runs last so that a focused
    // edit acts on the fitted part.
    edit->FocusPart = part;
    applyFocusPart(edit);
    if (edit->hasFocus())
        edit->DoEnter();
}

bool CheckWarekiSpan(TFenmorDateEdit* edit)
{
    if (!edit->Wareki)
        return false;
    // The span is cut before the era records are filled, so EndEra describes the limited end date.
    limitSpan(edit);
    DateToWarekiRec(edit, edit->StartEra, edit->StartDate.value());
    DateToWarekiRec(edit, edit->EndEra, edit->EndDate.value());
    return true;
}

void RefreshDateText(TFenmorDateEdit* edit)
{
    int y = 0, m = 0, d = 0;
    if (!edit->Value.isNull())
        edit->Value.decodeDate(y, m, d);
    int year = y;
    if (edit->Wareki) {
        TWarekiRec w;
        DateToWarekiRec(edit, w, edit->Value.value());
        year = w.ee;
    } else if (edit->TwoDigitYear) {
        year = y % 100;
    }
    // The year's width here must agree with the mask ApplyDateStyle sets: 7 May 2024 in style 0
    // reads 2024/05/07, or 24/05/07 with two digits.
    const bool four = !edit->Wareki && !edit->TwoDigitYear;
    QString text;
    switch (edit->DateStyle) {
    case 0:
        text = four ? QString::asprintf("%4.4d/%2.2d/%2.2d", year, m, d) : QString::asprintf("%2.2d/%2.2d/%2.2d", year, m, d);
        break;
    case 1:
        text = four ? QString::asprintf("%4.4d/%2.2d", year, m) : QString::asprintf("%2.2d/%2.2d", year, m);
        break;
    case 2:
        text = four ? QString::asprintf("%4.4d", year) : QString::asprintf("%2.2d", year);
        break;
    case 3: text = QString::asprintf("%2.2d/%2.2d", m, d); break;
    case 4: text = QString::asprintf("%2.2d", m); break;
    default: text = QString::asprintf("%2.2d", d); break;
    }
    edit->setText(text);
}

void SetWarekiMode(TFenmorDateEdit* edit, bool on)
{
    if (on != edit->Wareki) {
        edit->Wareki = on;
        if (on) {
            limitSpan(edit);
            decodeValue(edit);
            RefreshDateText(edit);
        }
    }
    // Runs even when the flag did not change, so the call also rebuilds mask, positions and text.
    ApplyDateStyle(edit, edit->TwoDigitYear);
}

void SetUseGengoTable(TFenmorDateEdit* edit, bool on)
{
    if (on == edit->UseGengoTable)
        return;
    edit->UseGengoTable = on;
    // A change in either direction drops the stored table, which is why AssignGengoTable switches
    // the flag on before it fills the table.
    edit->GengoCount = 0;
    edit->GengoTable.clear();
}

void AssignGengoTable(TFenmorDateEdit* edit, const TGengoArray& table)
{
    SetUseGengoTable(edit, true);
    edit->GengoCount = int(table.size());
    edit->GengoTable = table;
}

void SetStartDate(TFenmorDateEdit* edit, double date)
{
    const TDateTime d(date);
    if (d == edit->StartDate)
        return;
    edit->StartDate = d;
    // A new start date also becomes the current value. An equal date returns earlier and leaves
    // Value untouched.
    edit->Value = d;
    edit->ValueCopy = d;
    limitSpan(edit);
}

void SetEndDate(TFenmorDateEdit* edit, double date)
{
    const TDateTime d(date);
    if (d == edit->EndDate)
        return;
    edit->EndDate = d;
    limitSpan(edit);
}

bool SetDateStyle(TFenmorDateEdit* edit, std::uint8_t style)
{
    bool taken = true;
    if (style != edit->DateStyle) {
        // A change is taken to styles 0 and 3; another style is refused with false and the current
        // one stays. Passing the current style again counts as taken.
        if (style == 0 || style == 3)
            edit->DateStyle = style;
        else
            taken = false;
    }
    ApplyDateStyle(edit, edit->TwoDigitYear);
    return taken;
}

void ApplyDateStyle(TFenmorDateEdit* edit, bool twoDigit)
{
    // Era display forces the two-digit layout whatever the caller asks for.
    edit->TwoDigitYear = twoDigit || edit->Wareki;
    const bool two = edit->TwoDigitYear;
    edit->ShortDateFormat = two ? QStringLiteral("YY/MM/DD") : QStringLiteral("YYYY/MM/DD");
    edit->DateSeparator = QLatin1Char('/');
    decodeValue(edit);
    edit->TextLength = 10;
    const int y = two ? 2 : 4;   // digits of the year
    // Positions are character offsets with the end exclusive, and -1 marks a part the style lacks.
    // Style 0 with four digits gives year 0 to 4, month 5 to 7, day 8 to 10 and length 10.
    auto parts = [edit](int ys, int ye, int ms, int me, int ds, int de, int len) {
        edit->YearStart = ys;
        edit->YearEnd = ye;
        edit->MonthStart = ms;
        edit->MonthEnd = me;
        edit->DayStart = ds;
        edit->DayEnd = de;
        edit->TextLength = len;
    };
    switch (edit->DateStyle) {
    case 0:
        edit->setEditMask(two ? QStringLiteral("00/99/99;1; ") : QStringLiteral("0000/99/99;1; "));
        parts(0, y, y + 1, y + 3, y + 4, y + 6, y + 6);
        break;
    case 1:
        edit->setEditMask(two ? QStringLiteral("00/99;1; ") : QStringLiteral("0000/99;1; "));
        parts(0, y, y + 1, y + 3, -1, -1, y + 3);
        break;
    case 2:
        edit->setEditMask(two ? QStringLiteral("00;1; ") : QStringLiteral("0000;1; "));
        parts(0, y, -1, -1, -1, -1, y);
        break;
    case 3:
        edit->setEditMask(QStringLiteral("99/99;1; "));
        parts(-1, -1, 0, 2, 3, 5, 5);
        break;
    case 4:
        edit->setEditMask(QStringLiteral("99;1; "));
        parts(-1, -1, 0, 2, -1, -1, 2);
        break;
    default:
        edit->setEditMask(QStringLiteral("99;1; "));
        parts(-1, -1, -1, -1, 0, 2, 2);
        break;
    }
    applyFocusPart(edit);
    RefreshDateText(edit);
}

void DateToWarekiRec(TFenmorDateEdit* edit, TWarekiRec& rec, double date)
{
    Q_UNUSED(edit);
    // A date before the oldest era keeps its Western year and no era name.
    rec = DateToWareki(TDateTime(date));
}
