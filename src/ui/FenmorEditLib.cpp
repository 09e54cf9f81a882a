#include "FenmorEditLib.h"

#include "TextMetrics.h"

#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QWidget>

#include <cmath>

void fnApplyImeMode(QWidget* w, TImeMode mode)
{
    if (w)
        w->setAttribute(Qt::WA_InputMethodEnabled, !fnImeDisabled(mode));
}

bool fnImeDisabled(TImeMode mode)
{
    return mode == imDisable || mode == imClose;
}

bool fnNavigationKey(const QKeyEvent* e, TKeyStyle& style)
{
    const auto mods = e->modifiers() & ~Qt::KeypadModifier;
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        style = ksEnter;
        return true;
    case Qt::Key_Left: style = ksLeft; break;
    case Qt::Key_Up: style = ksUp; break;
    case Qt::Key_Right: style = ksRight; break;
    case Qt::Key_Down: style = ksDown; break;
    default: return false;
    }
    return mods == Qt::NoModifier && QGuiApplication::mouseButtons() == Qt::NoButton;
}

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
    for (int guard = 0; guard < 10000; ++guard) {
        c = previous ? c->previousInFocusChain() : c->nextInFocusChain();
        if (!c || c == start)
            return false;
        if (c->window() != win || c == win)
            continue;
        if (previous && w->isAncestorOf(c))
            continue;  // moving back skips the other parts of the same control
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

long double PowerValue(long double exponent, long double base)
{
    if (base == 0)
        return 0;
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
    if (y > 0)
        y = std::floor(y + 0.000001L);
    else if (y < 0)
        y = -std::floor(-y + 0.000001L);
    return y / m;
}

namespace {

// Half-width katakana U+FF61..U+FF9F and their full-width forms, in order.
const char16_t kHalf[] = u"｡｢｣､･ｦｧｨｩｪｫｬｭｮｯｰｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜﾝﾞﾟ";
const char16_t kFull[] = u"。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン゛゜";

const QHash<char16_t, QString>& halfTable()
{
    static const QHash<char16_t, QString> table = [] {
        QHash<char16_t, QString> t;
        const int n = int(std::char_traits<char16_t>::length(kHalf));
        for (int i = 0; i < n; ++i)
            t.insert(kFull[i], QString(QChar(kHalf[i])));
        const QString daku = QString(QChar(u'ﾞ')), handaku = QString(QChar(u'ﾟ'));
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
    for (QChar& c : out)
        if (c.unicode() >= 0x3041 && c.unicode() <= 0x3096)
            c = QChar(c.unicode() + 0x60);
    return out;
}

QString fnToHankaku(const QString& s)
{
    const auto& t = halfTable();
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (u >= 0xFF01 && u <= 0xFF5E)
            out.append(QChar(u - 0xFEE0));
        else if (auto it = t.constFind(u); it != t.constEnd())
            out.append(*it);
        else
            out.append(c);
    }
    return out;
}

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
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}
