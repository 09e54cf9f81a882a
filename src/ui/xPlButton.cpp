/*
 * Draws a push button and turns mouse, Enter and Escape input into one Click() path. The caption
 * and picture objects hold a pointer to their button and ask it to repaint when they change;
 * paintEvent() then reads them, and writes computed centre positions back. m_hasFocus is a setting
 * that permits focus, not the current focus state, and it also governs the keys and the pressed
 * look. A filter on the surrounding window lets Escape reach a Cancel button that is not focused,
 * so the filter has to follow the button to a new window.
 */
#include "ui/xPlButton.h"

#include <QDialog>
#include <QEnterEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QBitmap>
#include <QPainterPath>
#include <QPolygon>
#include <QRegion>

void TxPlBtnCaption::changed()
{
    if (m_owner)
        m_owner->update();
}
void TxPlBtnCaption::setCaption(const QString& s) { if (s != m_caption) { m_caption = s; changed(); } }
void TxPlBtnCaption::setAlignment(TxPlBtnAlignment a) { if (a != m_alignment) { m_alignment = a; changed(); } }
void TxPlBtnCaption::setLeft(int v) { if (v != m_left) { m_left = v; changed(); } }
void TxPlBtnCaption::setRight(int v) { if (v != m_right) { m_right = v; changed(); } }
// Copies everything except m_owner, so the caption goes on repainting its own button and not the
// source's. The fields are set directly to ask for one repaint rather than four.
void TxPlBtnCaption::Assign(const TxPlBtnCaption& o)
{
    m_caption = o.m_caption;
    m_alignment = o.m_alignment;
    m_left = o.m_left;
    m_right = o.m_right;
    changed();
}

void TxPlBtnImage::changed()
{
    if (m_owner)
        m_owner->update();
}
void TxPlBtnImage::setPicture(const QPixmap& p) { m_picture = p; changed(); }
// Centring goes off even when the value is unchanged. No repaint is needed then, because painting
// stores the centred position in m_left, so the picture already stands at that place.
void TxPlBtnImage::setLeft(int v) { m_horzCenter = false; if (v != m_left) { m_left = v; changed(); } }
void TxPlBtnImage::setTop(int v) { m_vertCenter = false; if (v != m_top) { m_top = v; changed(); } }
void TxPlBtnImage::setTransParent(bool on) { if (on != m_transparent) { m_transparent = on; changed(); } }
void TxPlBtnImage::setVisible(bool on) { if (on != m_visible) { m_visible = on; changed(); } }
// Switching centring off asks for no repaint: m_top still holds the last centred value, and the
// picture stays where it was drawn.
void TxPlBtnImage::setVertCenter(bool on) { if (on != m_vertCenter) { m_vertCenter = on; if (on) changed(); } }
void TxPlBtnImage::setHorzCenter(bool on) { if (on != m_horzCenter) { m_horzCenter = on; if (on) changed(); } }
// As with the captions, m_owner is left out and stays that of this button.
void TxPlBtnImage::Assign(const TxPlBtnImage& o)
{
    m_picture = o.m_picture;
    m_left = o.m_left;
    m_top = o.m_top;
    m_transparent = o.m_transparent;
    m_visible = o.m_visible;
    m_vertCenter = o.m_vertCenter;
    m_horzCenter = o.m_horzCenter;
    changed();
}

// Centring treats both lines as hA high. With height 40, lines of 12 and a space of 4, topA is (40
// - 24 - 4) / 2 = 6 and topB is 6 + 12 + 4 = 22. When only B has text it is centred alone, and
// captionTop follows it, so captionTop holds the top of the first line in use.
void fnPlBtnCaptionTops(int height, int hA, int hB, bool hasA, bool hasB, int lineSpace, bool vertCenter,
                        int& captionTop, int& topA, int& topB)
{
    if (vertCenter) {
        topA = hasB ? (height - 2 * hA - lineSpace) / 2 : (height - hA) / 2 + 1;
        captionTop = topA;
        if (hasA) {
            topB = topA + hA + lineSpace;
        } else {
            topB = (height - hB) / 2;
            captionTop = topB;
        }
    } else {
        topA = captionTop;
        // Without a first line, B moves up to captionTop and the line space is dropped.
        topB = captionTop + (hasA ? hA + lineSpace : 0);
    }
}

// Shares the free width among the gaps and gives the remainder out one pixel at a time from the
// left. Three characters of 10 in a width of 75 with no margins leave 41 free: step 20, remainder
// 1, positions 2, 33 and 63, so the last ends at 73, two pixels from the edge.
QVector<int> fnPlBtnEvenPositions(const QVector<int>& charWidths, int left, int right, int buttonWidth)
{
    QVector<int> pos;
    const int n = int(charWidths.size());
    if (n == 0)
        return pos;
    int total = 0;
    for (int w : charWidths)
        total += w;
    int x = left + 2;
    const int free = buttonWidth - right - left - 4 - total;
    // A single character has no gap, and dividing by n - 1 would divide by zero.
    const int step = n > 1 ? free / (n - 1) : 0;
    int rem = n > 1 ? free % (n - 1) : 0;
    for (int i = 0; i < n; ++i) {
        pos << x;
        x += charWidths[i] + step;
        if (rem > 0) { ++x; --rem; }
        else if (rem < 0) { --x; ++rem; }
    }
    return pos;
}

QColor fnPlBtnGradientColor(const QColor& b, const QColor& e, int y, int height)
{
    // Also keeps height - 1 from being a zero divisor below.
    if (height <= 1)
        return b;
    // Multiplying before dividing keeps the precision of the integer steps, and the last row hits
    // the end colour exactly. From 255 to 192 over 26 rows, row 13 gives 255 - 819 / 25 = 223.
    auto part = [&](int cb, int ce) { return cb + y * (ce - cb) / (height - 1); };
    return QColor(part(b.red(), e.red()), part(b.green(), e.green()), part(b.blue(), e.blue()));
}

TxPlButton::TxPlButton(QWidget* parent) : QWidget(parent)
{
    resize(75, 26);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    watchWindow();
}

TxPlButton::~TxPlButton()
{
    // m_watched is a QPointer and reads null if the window was destroyed first.
    if (m_watched)
        m_watched->removeEventFilter(this);
}

void TxPlButton::setButtonStyle(TxPlButtonStyle s)
{
    m_style = s;
    applyRegion();
    update();
}

void TxPlButton::setCaptionTop(int v)
{
    // Centring has to go off here, or the next paint would overwrite the given top with a computed
    // one.
    m_captionVertCenter = false;
    m_captionTop = v;
    update();
}

void TxPlButton::setHasFocus(bool on)
{
    m_hasFocus = on;
    setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
    update();
}

void TxPlButton::setRoundDiameter(int d)
{
    m_roundDiameter = d;
    applyRegion();
    update();
}

// The mask depends on style, diameter and size, so a change to one of these has to call this
// again. Other styles clear the mask, or the corners would stay cut after leaving a round style.
void TxPlButton::applyRegion()
{
    if (m_style == bsRoundRect || m_style == bsRoundRectNoFrame) {
        QPainterPath path;
        path.addRoundedRect(QRectF(0, 0, width() + 1, height() + 1), m_roundDiameter / 2.0, m_roundDiameter / 2.0);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    } else {
        clearMask();
    }
}

void TxPlButton::watchWindow()
{
    QWidget* win = window();
    if (win == m_watched)
        return;
    if (m_watched)
        m_watched->removeEventFilter(this);
    // A button that is itself the window is not filtered; its keys arrive in keyPressEvent().
    m_watched = win != this ? win : nullptr;
    if (m_watched)
        m_watched->installEventFilter(this);
}

// Stores the result before the signal and reads it back after, which gives handlers the chance to
// change it. With a ModalResult of 0 the dialog stays open unless a handler sets another value.
void TxPlButton::Click()
{
    m_pressed = false;
    QWidget* win = window();
    // A handler may delete the button or its window, so both are tracked and tested before being
    // used after the signal.
    QPointer<TxPlButton> self(this);
    QPointer<QWidget> guard(win);
    if (win != this)
        win->setProperty("ModalResult", m_modalResult);
    emit clicked();
    if (guard && win != this) {
        const int result = win->property("ModalResult").toInt();
        if (auto* dlg = qobject_cast<QDialog*>(win); dlg && result != 0)
            dlg->done(result);
    }
    if (self)
        update();
}

// Sees keys that reach the window because the focused widget did not take them. Returning true
// stops the event there, so a QDialog does not also reject itself on the same Escape.
bool TxPlButton::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_watched && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        const auto mods = k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        if (k->key() == Qt::Key_Escape && m_cancel && m_hasFocus && mods == Qt::NoModifier && isEnabled()
            && isVisible()) {
            Click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void TxPlButton::keyPressEvent(QKeyEvent* e)
{
    // The keypad's Enter carries a keypad modifier, so only Shift, Ctrl and Alt are compared.
    // Repeats of a held Enter are accepted without a click; passed on, they could trigger the
    // dialog's default button.
    const auto mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && mods == Qt::NoModifier && m_hasFocus
        && isEnabled()) {
        if (!e->isAutoRepeat())
            Click();  // once per press; the key is consumed
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_Escape && m_cancel && m_hasFocus && mods == Qt::NoModifier && isEnabled()) {
        Click();
        // Accepting keeps the event from travelling up to the window, where the filter would click
        // a second time.
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TxPlButton::keyReleaseEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Keys do not set the pressed state; this ends one begun with the mouse.
        m_pressed = false;
        update();
    }
    QWidget::keyReleaseEvent(e);
}

void TxPlButton::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        if (m_hasFocus)
            setFocus(Qt::MouseFocusReason);
        m_pressed = true;
        update();
    }
    QWidget::mousePressEvent(e);
}

void TxPlButton::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        const bool wasPressed = m_pressed;
        m_pressed = false;
        update();
        // A click needs a press that began on this button and was not cancelled, with the release
        // inside it. After Click() the method returns at once, as a handler may have deleted the
        // button.
        if (wasPressed && rect().contains(e->position().toPoint()) && isEnabled()) {
            Click();
            return;
        }
    }
    QWidget::mouseReleaseEvent(e);
}

void TxPlButton::enterEvent(QEnterEvent* e)
{
    emit mouseEnter();
    QWidget::enterEvent(e);
}

void TxPlButton::leaveEvent(QEvent* e)
{
    emit mouseLeave();
    // Drops a pending press, so a release arriving later does not click.
    m_pressed = false;
    update();
    QWidget::leaveEvent(e);
}

void TxPlButton::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    update();
}

void TxPlButton::focusOutEvent(QFocusEvent* e)
{
    QWidget::focusOutEvent(e);
    update();
}

void TxPlButton::changeEvent(QEvent* e)
{
    // Without this, Escape would still be watched on the former window.
    if (e->type() == QEvent::ParentChange)
        watchWindow();
    if (e->type() == QEvent::EnabledChange || e->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(e);
}

void TxPlButton::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    applyRegion();
}

void TxPlButton::drawCaption(QPainter& p, const TxPlBtnCaption& c, int top, int offset)
{
    const QString text = c.Caption();
    if (text.isEmpty())
        return;
    const QFontMetrics fm = p.fontMetrics();
    auto align = c.Alignment();
    // Characters are counted as code points so that a surrogate pair stays whole.
    QStringList chars;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size()) {
            chars << text.mid(i, 2);
            ++i;
        } else {
            chars << text.mid(i, 1);
        }
    }
    // Even spreading would put a lone character at the left margin.
    if (align == TxPlBtnAlignment::taEven && chars.size() == 1)
        align = TxPlBtnAlignment::taCenter;
    // drawText() takes the baseline, so the ascent is added to the line's top.
    const int y = top + offset + fm.ascent();
    auto drawAt = [&](const QString& s, int x) {
        // The disabled look is a light copy one pixel right and down with a dark one over it. It
        // changes the painter's pen, which callers have to set again.
        if (!isEnabled() && m_hasFocus) {
            p.setPen(palette().color(QPalette::Light));
            p.drawText(x + 1, y + 1, s);
            p.setPen(palette().color(QPalette::Dark));
        }
        p.drawText(x, y, s);
    };
    const int tw = fm.horizontalAdvance(text);
    switch (align) {
    case TxPlBtnAlignment::taLeft: drawAt(text, c.Left() + 2 + offset); break;
    case TxPlBtnAlignment::taRight: drawAt(text, width() - c.Right() - 2 - tw + offset); break;
    case TxPlBtnAlignment::taCenter: drawAt(text, width() / 2 - tw / 2 + offset); break;
    case TxPlBtnAlignment::taEven: {
        QVector<int> widths;
        for (const QString& ch : chars)
            widths << fm.horizontalAdvance(ch);
        const QVector<int> xs = fnPlBtnEvenPositions(widths, c.Left(), c.Right(), width());
        const QPen pen = p.pen();
        for (int i = 0; i < chars.size(); ++i) {
            p.setPen(pen);
            drawAt(chars[i], xs[i] + offset);
        }
        break;
    }
    }
}

// Paints in layers, each over the last: background, picture, captions, frame, focus mark.
void TxPlButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int w = width(), h = height();
    if (m_gradation) {
        for (int y = 0; y < h; ++y) {
            p.setPen(fnPlBtnGradientColor(m_gradBegin, m_gradEnd, y, h));
            p.drawLine(0, y, w - 1, y);
        }
    } else {
        p.fillRect(rect(), m_color);
    }
    const int offset = m_pressed && m_hasFocus ? 1 : 0;
    if (m_image.m_visible && !m_image.m_picture.isNull()) {
        const QPixmap& pic = m_image.m_picture;
        // The positions are written straight to the fields, because the setters would switch
        // centring off and request another repaint from within painting.
        if (m_image.m_vertCenter)
            m_image.m_top = (h - pic.height()) / 2;
        if (m_image.m_horzCenter)
            m_image.m_left = (w - pic.width()) / 2;
        if (m_image.m_transparent) {
            QPixmap masked = pic;
            const QImage img = pic.toImage();
            // The mask is made from the colour of the bottom-left pixel, so that pixel has to
            // belong to the picture's background.
            masked.setMask(QBitmap::fromImage(img.createMaskFromColor(img.pixel(0, img.height() - 1))));
            p.drawPixmap(m_image.m_left, m_image.m_top, masked);
        } else {
            const QPixmap shown = !isEnabled() && m_hasFocus ? QIcon(pic).pixmap(pic.size(), QIcon::Disabled) : pic;
            p.drawPixmap(m_image.m_left + offset, m_image.m_top + offset, shown);
        }
    }
    p.setFont(font());
    p.setPen(isEnabled() ? palette().color(QPalette::WindowText) : palette().color(QPalette::Disabled, QPalette::WindowText));
    const QFontMetrics fm(font());
    int topA = 0, topB = 0;
    // Both lines use the button's font, hence the same height twice. With centring on, this call
    // also updates m_captionTop.
    fnPlBtnCaptionTops(h, fm.height(), fm.height(), !m_captionA.Caption().isEmpty(), !m_captionB.Caption().isEmpty(),
                       m_lineSpace, m_captionVertCenter, m_captionTop, topA, topB);
    drawCaption(p, m_captionA, topA, offset);
    p.setPen(isEnabled() ? palette().color(QPalette::WindowText) : palette().color(QPalette::Disabled, QPalette::WindowText));
    drawCaption(p, m_captionB, topB, offset);

    p.setBrush(Qt::NoBrush);
    // The local names cross the palette's: shadow is the Dark role, and dark is the darker Shadow
    // role.
    const QColor light = palette().color(QPalette::Light), mid = palette().color(QPalette::Midlight),
                 shadow = palette().color(QPalette::Dark), dark = palette().color(QPalette::Shadow);
    // The bottom and right lines come last, so their colour takes the two corners shared with the
    // top and left lines.
    auto edge = [&](QRect r, const QColor& tl, const QColor& br) {
        p.setPen(tl);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(br);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
    };
    const QRect r = rect();
    switch (m_style) {
    case bsNormal:
        if (m_pressed && m_hasFocus) {
            p.setPen(shadow);
            // drawRect() with a one-pixel pen reaches one pixel beyond the rectangle's size, so
            // the right and bottom are pulled in to stay visible.
            p.drawRect(r.adjusted(0, 0, -1, -1));
            p.setPen(QColor(0x80, 0x80, 0x80));
            p.drawRect(r.adjusted(1, 1, -2, -2));
        } else {
            edge(r, light, dark);
            edge(r.adjusted(1, 1, -1, -1), mid, shadow);
        }
        break;
    case bsFlat:
        if (m_frameType == bffFlat) {
            p.setPen(shadow);
            p.drawRect(r.adjusted(0, 0, -1, -1));
        } else if (m_frameType == bffEtched) {
            // Two opposite edges, one inside the other, look like a groove; the bump below swaps
            // the colours to look raised.
            edge(r, shadow, light);
            edge(r.adjusted(1, 1, -1, -1), light, shadow);
        } else {
            edge(r, light, shadow);
            edge(r.adjusted(1, 1, -1, -1), shadow, light);
        }
        break;
    case bsRoundRect:
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QColor(0x75, 0x75, 0x75));
        p.drawRoundedRect(QRect(0, 0, w - 1, h - 1), m_roundDiameter / 2.0, m_roundDiameter / 2.0);
        break;
    case bsFlatNoFrame:
    case bsRoundRectNoFrame:
        break;
    }
    // The first test is Qt's actual focus, the second the button's own setting.
    if (hasFocus() && m_hasFocus) {
        if (m_style == bsRoundRect || m_style == bsRoundRectNoFrame) {
            p.setPen(QPen(QColor(0x20, 0x20, 0x20), 1, Qt::DotLine));
            p.drawRoundedRect(QRect(2, 2, w - 5, h - 5), (m_roundDiameter - 2) / 2.0, (m_roundDiameter - 2) / 2.0);
        } else {
            // On a plain frame this leaves three pixels free on each side. The mark grows by one
            // pixel at the right and bottom for a bump and shrinks by one for an etched frame.
            QRect f = r.adjusted(3, 3, -4, -4);
            if (m_style == bsFlat && m_frameType == bffBump)
                f.adjust(0, 0, 1, 1);
            else if (m_style == bsFlat && m_frameType == bffEtched)
                f.adjust(0, 0, -1, -1);
            p.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
            p.drawRect(f);
        }
    }
}
