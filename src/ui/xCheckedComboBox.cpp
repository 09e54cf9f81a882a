/*
 * Draws a label and a button as a closed combo and shows a check list in a separate popup. The
 * ticks live in m_checked as indexes into m_items, and the list widget only mirrors them. A click
 * or Space in the list raises itemChanged, which goes through setTicked() and on to the label text
 * and change(). When code writes check states itself it sets m_syncing, so that the same signal is
 * ignored. Hiding the popup ends in eventFilter(), which takes the focus back and emits closeUp().
 */
#include "ui/xCheckedComboBox.h"

#include "platform/text/DelphiFormat.h"
#include "ui/FenmorEditLib.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

// With two or more columns the wanted line count plays no part: 7 items in 3 columns give 7 / 3 +
// 1 = 3 rows, and 6 items also give 3, one of them spare. The clamp turns an empty list into 1
// row.
int fnCheckedComboRows(int dropDownLines, int itemCount, int columns)
{
    int rows = dropDownLines;
    if (columns < 2)
        rows = std::min(rows, itemCount);
    else
        rows = itemCount / columns + 1;
    return std::clamp(rows, 1, 20);
}

QRect fnCheckedComboDropRect(const QPoint& bottomLeft, int controlWidth, int controlHeight, int dropDownWidth,
                             int itemHeight, int rows, int screenHeight)
{
    // The window is never narrower than the control.
    const int w = std::max(controlWidth, dropDownWidth);
    const int h = itemHeight * rows + 4;
    int top = bottomLeft.y();
    // With the control's bottom at 700, a height of 164 and a screen of 768, the bottom would be
    // 864, past 748. For a control 20 high the top becomes 700 - 164 - 20 = 516, so the window
    // ends at the control's upper edge.
    if (top + h > screenHeight - 20)
        top = bottomLeft.y() - h - controlHeight;
    return QRect(bottomLeft.x(), top, w, h);
}

QString fnCheckedComboText(const QStringList& entries, TCHBQuoteStyle quote)
{
    if (quote == qsNone)
        return entries.join(QLatin1Char(','));
    const QString q = quote == qsSingle ? QStringLiteral("'") : QStringLiteral("\"");
    QStringList quoted;
    // The loop takes each entry by value because replace() changes it in place. In single quotes,
    // it's becomes 'it''s'.
    for (QString e : entries)
        quoted << q + e.replace(q, q + q) + q;
    return quoted.join(QLatin1Char(','));
}

TxCheckedComboBox::TxCheckedComboBox(QWidget* parent) : QFrame(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    m_display = new QLabel(this);
    m_display->setAutoFillBackground(true);
    m_display->setFocusPolicy(Qt::NoFocus);
    // The label takes no focus and has no click signal, so its mouse releases are picked up in
    // eventFilter().
    m_display->installEventFilter(this);
    m_button = new QToolButton(this);
    m_button->setArrowType(Qt::DownArrow);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setAutoRaise(true);
    connect(m_button, &QToolButton::clicked, this, [this] {
        DropDown();
        emit buttonClick();
    });
    m_popup = new QFrame(this, Qt::Popup);
    m_popup->setFrameStyle(QFrame::Box | QFrame::Plain);
    auto* l = new QVBoxLayout(m_popup);
    l->setContentsMargins(1, 1, 1, 1);
    m_list = new QListWidget(m_popup);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->installEventFilter(this);
    l->addWidget(m_list);
    m_popup->installEventFilter(this);
    m_menu = new QMenu(this);
    m_tickAll = m_menu->addAction(CapSelectAll, this, [this] { SetCheckedAll(); });
    m_clearAll = m_menu->addAction(CapDeSelectAll, this, [this] { SetUnCheckedAll(); });
    // The captions are public fields that the program may change after construction, so they are
    // copied into the menu each time it opens.
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        m_tickAll->setText(CapSelectAll);
        m_clearAll->setText(CapDeSelectAll);
        m_menu->exec(m_list->viewport()->mapToGlobal(p));
    });
    // User ticks arrive here. change() comes from setTicked() first, then clickCheck();
    // SetChecked() raises change() alone.
    connect(m_list, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (m_syncing)
            return;
        setTicked(m_list->row(item), item->checkState() == Qt::Checked);
        emit clickCheck();
    });
    resize(120, 20);
    updateDisplay();
}

TxCheckedComboBox::~TxCheckedComboBox() = default;

void TxCheckedComboBox::refillList()
{
    // Setting a check state raises itemChanged. Without the flag, each row filled here would come
    // back as a user tick and emit clickCheck().
    m_syncing = true;
    m_list->clear();
    for (int i = 0; i < m_items.size(); ++i) {
        auto* item = new QListWidgetItem(m_items[i], m_list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(m_checked.contains(i) ? Qt::Checked : Qt::Unchecked);
    }
    m_syncing = false;
}

void TxCheckedComboBox::setItems(const QStringList& items)
{
    m_items = items;
    if (m_sorted)
        m_items.sort();
    // The ticks are positions in the former list and would point at other items now, so they go.
    // change() is not emitted for this.
    m_checked.clear();
    refillList();
    updateDisplay();
}

void TxCheckedComboBox::setSorted(bool on)
{
    m_sorted = on;
    // Sorting goes through setItems() and therefore drops the ticks. Switching it off leaves the
    // items in sorted order, as the earlier order is not kept.
    if (on)
        setItems(m_items);
}

void TxCheckedComboBox::setColumns(int n)
{
    m_columns = n;
    if (n >= 2) {
        m_list->setViewMode(QListView::IconMode);
        m_list->setFlow(QListView::TopToBottom);
        m_list->setWrapping(true);
    } else {
        m_list->setViewMode(QListView::ListMode);
    }
}

void TxCheckedComboBox::setDropDownLines(int n)
{
    // A value outside 1..20 is ignored and the earlier one stays.
    if (n >= 1 && n <= 20)
        m_dropDownLines = n;
}

void TxCheckedComboBox::setEmptyValue(const QString& s)
{
    if (s == m_emptyValue)
        return;
    m_emptyValue = s;
    updateDisplay();
}

void TxCheckedComboBox::setMultiSelect(bool on)
{
    m_multiSelect = on;
    // Only the menu entry changes here. Ticks already set stay until the next new tick, when
    // setTicked() clears them.
    m_tickAll->setEnabled(on);
}

void TxCheckedComboBox::setTopItemIndex(int index)
{
    if (index == -1 || m_items.isEmpty())
        return;
    m_list->setCurrentRow(index < m_items.size() ? index : 0);
}

void TxCheckedComboBox::Clear()
{
    m_checked.clear();
    m_items.clear();
    refillList();
    m_topItemIndex = 0;
    updateDisplay();
}

bool TxCheckedComboBox::IsChecked(int index) const
{
    return m_checked.contains(index);
}

// The one path for single ticks, from the user and from SetChecked(). An index out of range or a
// state already held returns before any signal, so change() means a real difference here.
void TxCheckedComboBox::setTicked(int index, bool on)
{
    if (index < 0 || index >= m_items.size() || on == IsChecked(index))
        return;
    if (on) {
        // Without multi-select a new tick replaces the old one, which is why all rows are written
        // again below and not just this one.
        if (!m_multiSelect)
            m_checked.clear();
        m_checked << index;
    } else {
        m_checked.removeAll(index);
    }
    m_syncing = true;
    for (int i = 0; i < m_list->count(); ++i)
        m_list->item(i)->setCheckState(m_checked.contains(i) ? Qt::Checked : Qt::Unchecked);
    m_syncing = false;
    updateDisplay();
    emit change();
}

void TxCheckedComboBox::SetChecked(int index, bool checked)
{
    setTicked(index, checked);
}

void TxCheckedComboBox::SetCheckedAll()
{
    if (!m_multiSelect)
        return;
    // The ticks are built anew, so the ticking order becomes the item order, whatever was ticked
    // before.
    m_checked.clear();
    for (int i = 0; i < m_items.size(); ++i)
        m_checked << i;
    refillList();
    updateDisplay();
    emit change();
}

void TxCheckedComboBox::SetUnCheckedAll()
{
    m_checked.clear();
    refillList();
    updateDisplay();
    emit change();
}

QString TxCheckedComboBox::GetText() const
{
    QStringList entries;
    // The indexes are valid without a check: setTicked() refuses others, and setItems() and
    // Clear() empty m_checked whenever the items change.
    for (int i : m_checked)
        entries << m_items[i];
    return fnCheckedComboText(entries, QuoteStyle);
}

QStringList TxCheckedComboBox::CheckedItems() const
{
    QStringList out;
    for (int i = 0; i < m_items.size(); ++i) {
        if (!m_checked.contains(i))
            continue;
        QString s = m_items[i];
        // The length cut comes first, and the delimiter is then looked for in what is left.
        // "001:Tokyo" gives "001" with KeyLength 0 or 5, but "00" with KeyLength 2.
        if (KeyUse) {
            if (KeyLength > 0)
                s = s.left(KeyLength);
            if (!KeyDelimiter.isEmpty() && s.contains(KeyDelimiter))
                s = s.left(s.indexOf(KeyDelimiter));
        }
        out << s;
    }
    return out;
}

QString TxCheckedComboBox::DisplayText() const
{
    if (m_checked.isEmpty())
        return m_emptyValue;
    // In this style a single tick shows the item's own text; the count appears from two ticks on,
    // so three ticks give "3件選択".
    if (DispStyle == dsKensu) {
        if (m_checked.size() == 1)
            return m_items[m_checked.front()];
        return platform::Format(KensuValueFormat, {int(m_checked.size())});
    }
    // With items A, B, C ticked in the order C, A this gives "C,A"; with SortDisplay the loop
    // below gives "A,C".
    if (!SortDisplay) {
        QStringList entries;
        for (int i : m_checked)
            entries << m_items[i];
        return entries.join(QLatin1Char(','));
    }
    QStringList inOrder;
    for (int i = 0; i < m_items.size(); ++i)
        if (m_checked.contains(i))
            inOrder << m_items[i];
    return inOrder.join(QLatin1Char(','));
}

void TxCheckedComboBox::updateDisplay()
{
    m_display->setText(DisplayText());
    layoutParts();
}

// Places the two parts and colours the label by state. The colours depend on focus and on being
// enabled, so the handlers for those events call it as well as resizeEvent().
void TxCheckedComboBox::layoutParts()
{
    const QRect r = contentsRect();
    const int bw = r.height();
    // The button is a square as high as the contents. QRect::right() is the last column inside,
    // hence the + 1: with left 1, width 118 and height 18 the button starts at 101, and the label,
    // 99 wide, leaves one free column.
    m_button->setGeometry(r.right() - bw + 1, r.top(), bw, r.height());
    m_display->setGeometry(r.left(), r.top(), std::max(0, r.width() - bw - 1), r.height());
    QPalette pal = m_display->palette();
    if (!isEnabled()) {
        pal.setColor(QPalette::Window, palette().color(QPalette::Button));
        pal.setColor(QPalette::WindowText, palette().color(QPalette::Disabled, QPalette::WindowText));
    } else if (hasFocus()) {
        pal.setColor(QPalette::Window, palette().color(QPalette::Highlight));
        pal.setColor(QPalette::WindowText, Qt::white);
    } else {
        pal.setColor(QPalette::Window, palette().color(QPalette::Base));
        pal.setColor(QPalette::WindowText, palette().color(QPalette::Text));
    }
    m_display->setPalette(pal);
}

bool TxCheckedComboBox::isDroppedDown() const
{
    return m_popup->isVisible();
}

void TxCheckedComboBox::DropDown()
{
    setFocus(Qt::OtherFocusReason);
    // The control takes the focus even when there is nothing to show.
    if (m_items.isEmpty() || isDroppedDown())
        return;
    const int rows = fnCheckedComboRows(m_dropDownLines, int(m_items.size()), m_columns);
    const int itemHeight = std::max(m_list->sizeHintForRow(0), fontMetrics().height());
    const QScreen* screen = this->screen();
    const int screenHeight = screen ? screen->geometry().height() : 768;
    const QRect r = fnCheckedComboDropRect(mapToGlobal(QPoint(0, height())), width(), height(), DropDownWidth,
                                           itemHeight, rows, screenHeight);
    // The popup is a window of its own, and Qt does not hand a widget's font on to such windows by
    // default.
    m_popup->setFont(font());
    m_popup->setGeometry(r);
    m_popup->show();
    m_list->setFocus();
    // Gives Space and the arrow keys a row to work on from the start.
    if (m_list->currentRow() < 0 && m_list->count() > 0)
        m_list->setCurrentRow(0);
}

void TxCheckedComboBox::CloseUp()
{
    if (!isDroppedDown())
        return;
    // closeUp() is not emitted here but by eventFilter() on the Hide event, which also covers a
    // popup closed by a click outside it.
    m_popup->hide();
}

bool TxCheckedComboBox::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_popup && e->type() == QEvent::Hide) {
        setFocus(Qt::PopupFocusReason);
        update();
        emit closeUp();
    } else if (watched == m_list && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Enter and digits of the number pad carry KeypadModifier, which must not spoil the
        // comparison with Shift.
        const auto mods = k->modifiers() & ~Qt::KeypadModifier;
        if (k->key() == Qt::Key_Escape) {
            CloseUp();
            return true;
        }
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Tab
            || k->key() == Qt::Key_Backtab) {
            const bool back = k->key() == Qt::Key_Backtab || (k->key() == Qt::Key_Tab && mods == Qt::ShiftModifier);
            // Closing comes first: hiding the popup sets the focus to this control, which would
            // undo a move made before it.
            CloseUp();
            NextDlgCtl(this, back);
            return true;
        }
        if (k->key() == Qt::Key_Space && m_list->currentItem()) {
            QListWidgetItem* it = m_list->currentItem();
            // The new state raises itemChanged and so takes the same path as a click. Returning
            // true keeps the list from toggling the item a second time.
            it->setCheckState(it->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
            return true;
        }
    } else if (watched == m_display && e->type() == QEvent::MouseButtonRelease) {
        if (!hasFocus())
            setFocus(Qt::MouseFocusReason);
        emit panelClick();
    }
    return QFrame::eventFilter(watched, e);
}

// Handles keys while the control itself has the focus; with the list open they go through
// eventFilter().
void TxCheckedComboBox::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_F4) {
        DropDown();
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        NextDlgCtl(this, false);
        e->accept();
        return;
    }
    QFrame::keyPressEvent(e);
}

void TxCheckedComboBox::focusInEvent(QFocusEvent* e)
{
    QFrame::focusInEvent(e);
    layoutParts();
}

void TxCheckedComboBox::focusOutEvent(QFocusEvent* e)
{
    QFrame::focusOutEvent(e);
    layoutParts();
}

void TxCheckedComboBox::resizeEvent(QResizeEvent* e)
{
    QFrame::resizeEvent(e);
    layoutParts();
}

void TxCheckedComboBox::changeEvent(QEvent* e)
{
    QFrame::changeEvent(e);
    if (e->type() == QEvent::EnabledChange || e->type() == QEvent::FontChange)
        layoutParts();
}
