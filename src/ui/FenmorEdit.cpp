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

bool fnIsNumericStyle(TEditStyle s) { return s != esNone; }
bool fnIsFloatStyle(TEditStyle s) { return s == esFloat || s == esFloatMinus; }
bool fnIsMinusStyle(TEditStyle s) { return s == esNumericMinus || s == esFloatMinus; }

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

double fnFenmorNumber(const QString& text)
{
    QString t = text;
    t.remove(QLatin1Char(','));
    bool ok = false;
    const double v = t.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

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

QString fnFormatFloat(const QString& format, double value)
{
    const QString section = format.section(QLatin1Char(';'), 0, 0);
    const int dot = section.indexOf(QLatin1Char('.'));
    const QString intPart = dot < 0 ? section : section.left(dot);
    const QString decPart = dot < 0 ? QString() : section.mid(dot + 1);
    const bool thousands = intPart.contains(QLatin1Char(','));
    const int minInt = int(intPart.count(QLatin1Char('0')));
    const int minDec = int(decPart.count(QLatin1Char('0')));
    const int maxDec = minDec + int(decPart.count(QLatin1Char('#')));

    QString digits = QString::number(std::fabs(value), 'f', maxDec);
    QString whole = digits.section(QLatin1Char('.'), 0, 0);
    QString frac = maxDec > 0 ? digits.section(QLatin1Char('.'), 1, 1) : QString();
    while (frac.size() > minDec && frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    if (whole == QLatin1String("0") && minInt == 0)
        whole.clear();
    while (whole.size() < minInt)
        whole.prepend(QLatin1Char('0'));
    if (thousands)
        for (int i = int(whole.size()) - 3; i > 0; i -= 3)
            whole.insert(i, QLatin1Char(','));
    QString out = whole;
    if (!frac.isEmpty())
        out += QLatin1Char('.') + frac;
    bool zero = true;
    for (QChar c : out)
        if (c.isDigit() && c != QLatin1Char('0'))
            zero = false;
    if (value < 0 && !zero)
        out.prepend(QLatin1Char('-'));
    return out;
}

QString fnFenmorDisplay(const QString& text, const QString& format, bool allowBlank)
{
    QString plain = text;
    plain.remove(QLatin1Char(','));
    if (plain.trimmed().isEmpty() && allowBlank)
        return QString();
    const int decimals = fnFormatDecimals(format);
    const double cut = double(FloorDigits(int16_t(decimals + 1), fnFenmorNumber(plain)));
    return fnFormatFloat(format, cut);
}

bool fnClampNumeric(double value, double min, double max, double& clamped)
{
    if (min == 0 && max == 0)
        return false;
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
    return int(after.size());
}

} // namespace

TFenmorEdit::TFenmorEdit(QWidget* parent) : QLineEdit(parent)
{
    setAcceptDrops(false);  // dropped text would bypass the character filter
    setMaxLength(32767);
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

void TFenmorEdit::setTransparent(bool on)
{
    m_transparent = on;
    QPalette pal = palette();
    pal.setColor(QPalette::Base, on ? QColor(Qt::transparent) : QApplication::palette(this).color(QPalette::Base));
    setPalette(pal);
    update();
}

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

int TFenmorEdit::plainLength(const QString& s) const
{
    QString t = s;
    if (m_comma)
        t.remove(QLatin1Char(','));
    return m_maxLengthB > 0 ? platform::ansiByteLength(t) : platform::codePointCount(t);
}

int TFenmorEdit::limit() const
{
    return m_maxLengthB > 0 ? m_maxLengthB : m_maxLength;
}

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

void TFenmorEdit::onChanged()
{
    if (m_inChange)
        return;
    m_inChange = true;
    double clamped = 0;
    if (fnIsNumericStyle(m_style) && !text().isEmpty() && text() != QLatin1String("-")
        && fnClampNumeric(fnFenmorNumber(text()), m_min, m_max, clamped)) {
        setText(m_outputFormat.isEmpty() ? QString::number(clamped, 'g', 15) : fnFormatFloat(m_outputFormat, clamped));
        FormatDisplay();
        setCursorPosition(int(text().size()));
    } else if (m_comma && m_commaRefresh && text() != QLatin1String("-")) {
        m_commaRefresh = false;
        const QString before = text();
        const int caret = cursorPosition();
        FormatDisplay();
        setCursorPosition(caretAfterFormat(before, caret, text()));
    }
    // The limit counts what plainLength counts: with separators shown they use
    // none of it, so the figure is cut, never the separators' share of it.
    const int lim = limit();
    if (lim > 0 && plainLength(text()) > lim) {
        QString t = text();
        while (!t.isEmpty() && plainLength(t) > lim)
            t.chop(t.size() >= 2 && t.back().isLowSurrogate() ? 2 : 1);
        setText(t);
        if (m_comma)
            FormatDisplay();
        setCursorPosition(int(text().size()));
    }
    m_inChange = false;
}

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

bool TFenmorEdit::handleNavigation(QKeyEvent* e)
{
    const auto mods = e->modifiers() & ~Qt::KeypadModifier;
    const bool none = mods == Qt::NoModifier;
    switch (e->key()) {
    case Qt::Key_Backtab:
        return moveFocus(true) || true;
    case Qt::Key_Tab:
        if (mods == Qt::ShiftModifier)
            return moveFocus(true) || true;
        if (none && !m_autoNext.contains(acTabKey))
            return moveFocus(false) || true;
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
        return none && m_keyStyles.contains(ksLeft) && !hasSelectedText() && cursorPosition() == 0 && moveFocus(true);
    case Qt::Key_Right:
        return none && m_keyStyles.contains(ksRight) && !hasSelectedText() && cursorPosition() == text().size()
               && moveFocus(false);
    default:
        return false;
    }
}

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
        const int room = lim - plainLength(work);
        part = room <= 0 ? QString()
               : m_maxLengthB > 0 ? platform::leftAnsiBytes(plainS, room)
                                  : platform::leftCodePoints(plainS, room);
    }
    const QString next = work.left(pos) + part + work.mid(pos);
    if (lim > 0 && plainLength(next) >= lim) {
        m_autoResult.include(acMaxLength);
        if (m_autoNext.contains(acSendEnter))
            m_autoResult.include(acSendEnter);
    }
    m_commaRefresh = true;
    setText(next);
    setCursorPosition(caretAfterFormat(next, pos + int(part.size()), text()));
}

bool TFenmorEdit::handleCharacter(QKeyEvent* e, const QString& typed)
{
    const QChar c = typed.at(0);
    const char16_t u = c.unicode();
    const bool zeroActive = fnIsNumericStyle(m_style) && !(m_zero2 == zkDot && fnIsFloatStyle(m_style))
                            && !(m_zero2 == zkMinus && fnIsMinusStyle(m_style));
    QString zeros;
    if (zeroActive && !fnZeroKeyChar(m_zero2).isNull() && c == fnZeroKeyChar(m_zero2))
        zeros = QStringLiteral("00");
    else if (zeroActive && !fnZeroKeyChar(m_zero3).isNull() && c == fnZeroKeyChar(m_zero3))
        zeros = QStringLiteral("000");
    if (!zeros.isEmpty()) {
        insertText(zeros);
        // A zero key that fills the field moves on as a typed digit does.
        m_autoResult.exclude(acMaxLength).exclude(acSendEnter);
        const int lim = limit();
        if (m_autoNext.contains(acMaxLength) && lim > 0 && plainLength(text()) >= lim) {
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
    if (fnIsMinusStyle(m_style) && u == '-') {
        QString plain = text();
        plain.remove(QLatin1Char(','));
        const Currency amount = Currency::fromString(plain).value_or(Currency());
        if (!amount.isZero()) {
            m_commaRefresh = true;
            setText((-amount).toString());
            if (m_comma)
                FormatDisplay();
            setCursorPosition(int(text().size()));
            return true;
        }
    }
    if (fnIsFloatStyle(m_style) && u == '.') {
        const int dot = int(text().indexOf(QLatin1Char('.')));
        if (text().isEmpty() || dot >= 0) {
            setCursorPosition(dot >= 0 ? dot + 1 : 0);
            return true;
        }
    }
    if (u == 8 || u == 27 || u == 0x30FB)
        m_autoResult = {};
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
    if (lim > 0) {
        QString work = text();
        int pos = cursorPosition();
        if (hasSelectedText()) {
            pos = selectionStart();
            work.remove(pos, selectedText().size());
        }
        if (plainLength(work + typed) > lim) {
            if (work != text()) {
                setText(work);
                setCursorPosition(pos);
            }
            return true;
        }
        if (m_autoNext.contains(acMaxLength) && plainLength(work + typed) >= lim) {
            m_autoResult.include(acMaxLength);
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
    if (e->matches(QKeySequence::Paste)) {
        pasteFiltered(QClipboard::Clipboard);
        e->accept();
        return;
    }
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
        QString commit;
        for (QChar c : e->commitString())
            if (fnStyleAccepts(m_style, c) && c.unicode() >= 32)
                commit += c;
        QInputMethodEvent none(e->preeditString(), e->attributes());
        QLineEdit::inputMethodEvent(&none);
        if (!commit.isEmpty())
            insertText(commit);
        e->accept();
        return;
    }
    QLineEdit::inputMethodEvent(e);
}

void TFenmorEdit::pasteFiltered(QClipboard::Mode mode)
{
    if ((m_killPaste && m_imeMode == imDisable) || isReadOnly())
        return;
    QString s;
    for (QChar c : QApplication::clipboard()->text(mode))
        if (c.unicode() >= 32 && (fnStyleAccepts(m_style, c) || (m_comma && c == QLatin1Char(','))))
            s += c;
    if (!s.isEmpty())
        insertText(s);
}

void TFenmorEdit::focusInEvent(QFocusEvent* e)
{
    QLineEdit::focusInEvent(e);
    m_autoResult = {};
    if (e->reason() == Qt::PopupFocusReason)
        return;
    if (fnIsNumericStyle(m_style) && !m_outputFormat.isEmpty() && !m_comma) {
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
    if (!hasFocus())
        FormatDisplay();
}

void TFenmorEdit::mousePressEvent(QMouseEvent* e)
{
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
    const std::unique_ptr<QMenu> menu(createStandardContextMenu());
    if (QAction* paste = menu->findChild<QAction*>(QStringLiteral("edit-paste"))) {
        paste->disconnect();
        connect(paste, &QAction::triggered, this, [this] { pasteFiltered(QClipboard::Clipboard); });
    }
    menu->exec(e->globalPos());
}
