/*
 * Draws grid cells and column headers from a request that a handler fills for each one, and styles
 * and fills the records of table views. A cell paint starts from pcInitDrawCellInfo's defaults,
 * lets the handler change them, then takes the text colour from fnCxTextColor and the frame from
 * fnCxFrameSides. Colours reach a view in two ways: pcInitCxGridView writes them once, while
 * pcCxSetViewStyles keeps pointers in a child object of the view, which pcCxRefreshViewStyles
 * reads again. Clearing and blanking records need a QStandardItemModel set directly on the view.
 */
#include "ui/z5CxCtrlsHelper.h"

#include "platform/core/Currency.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>

void pcInitDrawCellInfo(QObject* sender, TcxDrawCellInfo& info)
{
    // Starts from a fresh request, so nothing set for one cell carries over to the next. All three
    // colours begin black, so a handler that asks for custom drawing has to set at least BackColor
    // for the text to be readable.
    info = TcxDrawCellInfo{};
    info.SenderForm = sender;
}

// The result is a sum of TcxFrameSide bits, each drawn by the delegate as its own strip.
// Neighbouring cells each give their part, and together they form one outline around the record.
int fnCxFrameSides(const TcxDrawCellInfo& info, bool cellSelect, bool focusedCell, bool focusedRecord, int column,
                   int bandRow, bool spansTwoLines)
{
    if (cellSelect)
        return focusedCell ? fsAll : 0;
    const auto& L = info.ColIndexLeft;
    const auto& R = info.ColIndexRight;
    if (!focusedRecord || L[0] == -1 || R[0] == -1)
        return 0;
    // Keeps L[m - 1] and R[m - 1] inside the three-entry arrays whatever the handler put in
    // MeisaiCnt.
    const int m = std::clamp(info.MeisaiCnt, 1, 3);
    const int c = column;
    // With L[0] = 2 and R[0] = 5, column 2 gives 1 + 2 + 8 = 11, columns 3 and 4 give 10 (top and
    // bottom), and column 5 gives 14.
    if (m == 1) {
        if (c == L[0])
            return L[0] == R[0] ? fsAll : fsLeft | fsTop | fsBottom;
        if (c == R[0])
            return fsTop | fsRight | fsBottom;
        return L[0] == R[0] ? fsAll : fsTop | fsBottom;
    }
    const int lm = L[m - 1], rm = R[m - 1];
    if (bandRow == 0) {
        // A field that is the left end of both the first and the last band row reaches down over
        // the whole record, so its one cell must close the bottom too. With m = 2, L = {0, 0} and
        // R = {3, 6}, field 0 gets left, top and bottom, while field 3 gets only top and right.
        if (c == L[0])
            return fsLeft | fsTop | (lm == L[0] ? fsBottom : 0);
        if (c == R[0])
            return fsTop | fsRight | (rm == R[0] ? fsBottom : 0);
        return fsTop | (spansTwoLines ? fsBottom : 0);
    }
    if (bandRow == m - 1) {
        if (c == lm)
            return fsLeft | fsBottom;
        if (c == rm)
            return fsRight | fsBottom;
        return fsBottom;
    }
    // The middle of three band rows touches neither the top nor the bottom of the record, so only
    // its end fields draw a side.
    if (c == L[1])
        return fsLeft;
    if (c == R[1])
        return fsRight;
    return 0;
}

QColor fnCxTextColor(const TcxDrawCellInfo& info, const QString& valueType, const QVariant& displayValue)
{
    // Disabled is tested first, so a negative amount in a disabled cell is grey, not red.
    if (!info.IsEnabled)
        return QColor(0x6D, 0x6D, 0x6D);
    if (valueType == QLatin1String("Currency") || valueType == QLatin1String("Float")
        || valueType == QLatin1String("Integer")) {
        QString text = displayValue.toString();
        // Thousands separators are taken out before parsing: "-1,234" becomes "-1234" and turns
        // red. Text that does not parse counts as zero and keeps the request's colour.
        text.remove(QLatin1Char(','));
        const Currency amount = Currency::fromString(text.trimmed()).value_or(Currency());
        if (amount < Currency())
            return QColor(Qt::red);
    }
    return info.TextColor;
}

bool fnCxOddEvenSwapped(bool oddEven, int rowCount, bool formStyles)
{
    // An odd count of 5 swaps in both modes; -1 is odd as well, but swaps only with formStyles.
    if (!oddEven || rowCount % 2 == 0)
        return false;
    return formStyles || rowCount > 0;
}

TcxGridStyles& fnCxDefaultStyles()
{
    // One set shared by all callers and handed out by reference, so a change is seen by later
    // calls. Views styled by pcInitCxGridView hold copies of the colours and keep the old ones
    // until styled again.
    static TcxGridStyles styles;
    return styles;
}

// The view becomes the parent and deletes the delegate with itself.
TcxCustomDrawDelegate::TcxCustomDrawDelegate(QTableView* view, bool cellSelect, Handler handler)
    : QStyledItemDelegate(view), m_view(view), m_cellSelect(cellSelect), m_handler(std::move(handler))
{
}

void TcxCustomDrawDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    TcxDrawCellInfo info;
    pcInitDrawCellInfo(m_view ? m_view->window() : nullptr, info);
    if (m_handler)
        m_handler(index, info);
    // A handler that clears IsCallBaseEvent gets the standard cell, with its usual selection
    // colours and no frame.
    if (!info.IsCallBaseEvent || !m_view) {
        QStyledItemDelegate::paint(p, option, index);
        return;
    }
    const QAbstractItemModel* model = index.model();
    // A cell of a banded view answers its field's header roles itself.
    auto columnInfo = [&](int cellRole, int headerRole) {
        const QVariant v = index.data(cellRole);
        // Cells of a one-row view normally hold nothing under the cell role, so the column's
        // header supplies the value.
        return v.isValid() ? v : model->headerData(index.column(), Qt::Horizontal, headerRole);
    };
    const QString valueType = columnInfo(kCxValueTypeRole, kCxValueTypeRole).toString();
    const int kind = columnInfo(kCxEditorKindRole, kCxEditorKindRole).toInt();
    // A column without an editor kind converts to 0, which is ekText, so plain columns need no
    // role.
    const bool textAllowed = kind == ekText;
    const QColor textColor = fnCxTextColor(info, valueType, index.data(Qt::DisplayRole));

    // The cell itself, in the request's colours.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // The style would otherwise paint its highlight over BackColor; here the frame alone shows the
    // selection.
    opt.state &= ~QStyle::State_Selected;
    opt.state &= ~QStyle::State_HasFocus;
    opt.palette.setColor(QPalette::Text, textColor);
    opt.backgroundBrush = info.BackColor;
    // The base paint initialises its own option again and takes the background brush from the
    // model, so this fill is what puts BackColor under the cell.
    p->fillRect(option.rect, info.BackColor);
    QStyledItemDelegate::paint(p, opt, index);

    // The second fill covers the text the base has just painted, so the request's text replaces
    // it. Setting the flag with an empty Text therefore blanks the cell, and a non-empty Text is
    // drawn even without the flag.
    if (textAllowed && (info.IsDwawText || !info.Text.isEmpty())) {
        p->fillRect(option.rect, info.BackColor);
        const QVariant align = columnInfo(kCxColumnAlignmentRole, Qt::TextAlignmentRole);
        QRect r = option.rect;
        Qt::Alignment a = Qt::AlignCenter;
        if (align.isValid()) {
            // The inset applies only to columns with an alignment of their own; others are centred
            // over the full width. A cell 100 pixels wide leaves 92 for the text before it is
            // elided.
            r.adjust(4, 0, -4, 0);
            a = Qt::Alignment(align.toInt());
        }
        p->setPen(textColor);
        p->drawText(r, int(a | Qt::TextSingleLine), option.fontMetrics.elidedText(info.Text, Qt::ElideRight, r.width()));
    }

    // Records of several band rows: the record and the field come from the cell, and
    // a cell of band row 0 that reaches over two band rows closes the frame below.
    const QModelIndex current = m_view->currentIndex();
    auto recordOf = [](const QModelIndex& i) {
        const QVariant r = i.data(kCxRecordRole);
        return r.isValid() ? r.toInt() : i.row();
    };
    // Compares records, not rows, so that all band rows of the focused record take part in its
    // frame.
    const bool focusedRecord = current.isValid() && recordOf(current) == recordOf(index);
    const bool focusedCell = current.isValid() && current.row() == index.row() && current.column() == index.column();
    const QVariant band = index.data(kCxBandRowRole);
    const QVariant field = index.data(kCxFieldRole);
    // The index arrays hold field indexes for banded views, so the cell's field is passed where a
    // one-row view passes its column.
    const int sides = fnCxFrameSides(info, m_cellSelect, focusedCell, focusedRecord,
                                     field.isValid() ? field.toInt() : index.column(),
                                     band.isValid() ? band.toInt() : 0,
                                     m_view->rowSpan(index.row(), index.column()) >= 2);
    // Painted last, so neither the background nor the text can cover the frame. The strips are 3
    // pixels thick and lie inside the cell: QRect::right() is the last pixel itself, so a cell
    // from 0 to 99 has its right strip on 97 to 99.
    if (sides) {
        const QRect r = option.rect;
        const QColor c = info.FrameColor;
        if (sides & fsLeft) p->fillRect(QRect(r.left(), r.top(), 3, r.height()), c);
        if (sides & fsRight) p->fillRect(QRect(r.right() - 2, r.top(), 3, r.height()), c);
        if (sides & fsTop) p->fillRect(QRect(r.left(), r.top(), r.width(), 3), c);
        if (sides & fsBottom) p->fillRect(QRect(r.left(), r.bottom() - 2, r.width(), 3), c);
    }
}

// QColor::name gives #rrggbb, so QColor(185, 221, 251) goes in as #b9ddfb and an alpha value is
// dropped.
QString fnCxHeaderStyleSheet(const TcxStyle& style)
{
    // Flat, in the style's own colours: a native header would shade them.
    return QStringLiteral("QHeaderView::section { background-color: %1; color: %2; border: none;"
                          " border-right: 1px solid #a0a0a0; border-bottom: 1px solid #a0a0a0; padding: 0 4px; }")
        .arg(style.Color.name(), style.TextColor.name());
}

void pcCxCustomDrawColumnHeader(QPainter* canvas, const QRect& rect, const QString& text, Qt::Alignment alignment,
                                const TcxDrawCellInfo& info, bool& done)
{
    // The caller must set done to false beforehand, since this return leaves it as it was.
    if (!info.IsCallBaseEvent)
        return;
    // The pen set here must not leak into the sections painted after this one with the same
    // painter.
    canvas->save();
    canvas->fillRect(rect, info.BackColor);
    canvas->setPen(info.TextColor);
    const QRect r = rect.adjusted(4, 4, -4, -4);
    canvas->drawText(r, int(alignment | Qt::TextSingleLine),
                     canvas->fontMetrics().elidedText(text, Qt::ElideRight, r.width()));
    canvas->restore();
    done = true;
}

TcxCustomDrawHeader::TcxCustomDrawHeader(QTableView* view, Handler handler)
    : QHeaderView(Qt::Horizontal, view), m_handler(std::move(handler))
{
    // The view deletes the header it had, so pointers to that one become invalid and its settings
    // are lost. Build this header before pcInitCxGridView, which sets height, resize mode and
    // style sheet on the header present at that time.
    view->setHorizontalHeader(this);
}

void TcxCustomDrawHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    bool done = false;
    if (m_handler && model()) {
        TcxDrawCellInfo info;
        pcInitDrawCellInfo(window(), info);
        m_handler(logicalIndex, info);
        const QVariant a = model()->headerData(logicalIndex, Qt::Horizontal, Qt::TextAlignmentRole);
        const Qt::Alignment alignment =
            a.isValid() ? Qt::Alignment(a.toInt()) : Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter);
        pcCxCustomDrawColumnHeader(painter, rect, model()->headerData(logicalIndex, Qt::Horizontal).toString(),
                                   alignment, info, done);
    }
    // Reached with done false when there is no handler or model, or when the handler cleared
    // IsCallBaseEvent.
    if (!done)
        QHeaderView::paintSection(painter, rect, logicalIndex);
}

namespace {

// The style styleSlots a view keeps, as a child object of the view.
class TcxViewStyleBinding : public QObject {
public:
    TcxViewStyleBinding(QTableView* view, const TcxViewStyleSlots& styleSlots) : QObject(view), Slots(styleSlots)
    {
        // The class has no Q_OBJECT, so findChild can tell it from other child objects only by
        // this name. The string here and the one in bindingOf must stay the same.
        setObjectName(QStringLiteral("TcxViewStyleBinding"));
    }
    TcxViewStyleSlots Slots;
};

TcxViewStyleBinding* bindingOf(const QTableView* view)
{
    return view ? view->findChild<TcxViewStyleBinding*>(QStringLiteral("TcxViewStyleBinding"), Qt::FindDirectChildrenOnly)
                : nullptr;
}

} // namespace

void pcCxSetViewStyles(QTableView* view, const TcxViewStyleSlots& styleSlots)
{
    if (!view)
        return;
    // Overwrites the existing binding so that a view has at most one. Only the pointers are
    // stored, so the styles must live as long as the view may be refreshed.
    if (TcxViewStyleBinding* b = bindingOf(view))
        b->Slots = styleSlots;
    else
        new TcxViewStyleBinding(view, styleSlots);
    pcCxRefreshViewStyles(view);
}

const TcxViewStyleSlots* fnCxViewStyles(const QTableView* view)
{
    const TcxViewStyleBinding* b = bindingOf(view);
    // Points into the binding, so it is valid only while the view lives, and a later
    // pcCxSetViewStyles changes what it shows.
    return b ? &b->Slots : nullptr;
}

void pcCxRefreshViewStyles(QTableView* view)
{
    const TcxViewStyleSlots* s = fnCxViewStyles(view);
    if (!s)
        return;
    // Starts from the view's present palette, so a slot left null, or a style with an invalid
    // background, keeps the colour already there.
    QPalette pal = view->palette();
    // Records 0, 2, ... take the even style (the base), records 1, 3, ... the odd one.
    const TcxStyle* base = s->OddEven && s->ContentEven ? s->ContentEven : s->Content;
    if (base && base->Color.isValid())
        pal.setColor(QPalette::Base, base->Color);
    if (s->ContentOdd && s->ContentOdd->Color.isValid())
        pal.setColor(QPalette::AlternateBase, s->ContentOdd->Color);
    if (s->Content)
        pal.setColor(QPalette::Text, s->Content->TextColor);
    if (s->Selection) {
        // The inactive group is set apart below, so that the selection can look different when the
        // view loses focus.
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Disabled}) {
            pal.setColor(g, QPalette::Highlight, s->Selection->Color);
            pal.setColor(g, QPalette::HighlightedText, s->Selection->TextColor);
        }
    }
    // Without an inactive style the selection keeps its colours when focus leaves.
    const TcxStyle* inactive = s->Inactive ? s->Inactive : s->Selection;
    if (inactive) {
        pal.setColor(QPalette::Inactive, QPalette::Highlight, inactive->Color);
        pal.setColor(QPalette::Inactive, QPalette::HighlightedText, inactive->TextColor);
    }
    view->setPalette(pal);
    view->setAlternatingRowColors(s->OddEven);
    if (s->Header)
        view->horizontalHeader()->setStyleSheet(
            fnCxHeaderStyleSheet(*s->Header));
    view->viewport()->update();
    view->horizontalHeader()->viewport()->update();
}

QTableView* fnGetActiveCxGrid()
{
    // The view itself, an editor in its viewport, or a part of such an editor.
    QWidget* w = QApplication::focusWidget();
    // Four steps are enough for the deepest case: part of an editor, the editor, the viewport, the
    // view.
    for (int depth = 0; w && depth < 4; ++depth, w = w->parentWidget()) {
        if (auto* view = qobject_cast<QTableView*>(w))
            return view;
    }
    return nullptr;
}

void pcInitCxGridView(QTableView* view, bool cellSelect, int rowCount, bool oddEven, const TcxGridStyles& styles)
{
    view->setSelectionBehavior(cellSelect ? QAbstractItemView::SelectItems : QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::AllEditTriggers);
    view->setTabKeyNavigation(true);
    view->setSortingEnabled(false);
    view->setTextElideMode(Qt::ElideRight);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // pcCxSetFocusRecord writes a row number into the scroll bar, which works only while scrolling
    // goes by whole rows.
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(24);
    QHeaderView* h = view->horizontalHeader();
    h->setVisible(true);
    h->setFixedHeight(24);
    h->setSectionsMovable(false);
    h->setSectionsClickable(false);
    h->setSectionResizeMode(QHeaderView::Fixed);
    h->setTextElideMode(Qt::ElideRight);
    // The swap gives the last of rowCount rows the odd style in either case. With 4 rows, row 3 is
    // odd by index; with 5, the styles change places and row 4, like row 0, takes it.
    const bool swapped = fnCxOddEvenSwapped(oddEven, rowCount, false);
    QPalette pal = view->palette();
    const TcxStyle& odd = swapped ? styles.cxStyleMeisaiEven : styles.cxStyleMeisaiOdd;
    const TcxStyle& even = swapped ? styles.cxStyleMeisaiOdd : styles.cxStyleMeisaiEven;
    // Records 0, 2, ... (even indexes) take the even style, records 1, 3, ... the odd one.
    pal.setColor(QPalette::Base, oddEven ? even.Color : styles.cxStyleMeisai.Color);
    pal.setColor(QPalette::AlternateBase, odd.Color);
    pal.setColor(QPalette::Text, styles.cxStyleMeisai.TextColor);
    pal.setColor(QPalette::Highlight, styles.cxStyleSelect.Color);
    pal.setColor(QPalette::HighlightedText, styles.cxStyleSelect.TextColor);
    view->setPalette(pal);
    view->setAlternatingRowColors(oddEven);
    h->setStyleSheet(fnCxHeaderStyleSheet(styles.cxStyleTitle));
}

namespace {

QStandardItemModel* standardModel(QTableView* view)
{
    // Gives null for a view over a proxy, such as a banded view; clearing then does nothing and
    // fnCxInitRecord returns -1.
    return view ? qobject_cast<QStandardItemModel*>(view->model()) : nullptr;
}

} // namespace

void pcCxClearRecords(QTableView* view, bool withUpdate)
{
    QStandardItemModel* m = standardModel(view);
    if (!m)
        return;
    if (withUpdate)
        view->setUpdatesEnabled(false);
    // Removes rows only. The columns and their header roles stay, and fnCxInitRecord needs them to
    // choose blank values.
    m->removeRows(0, m->rowCount());
    if (withUpdate)
        view->setUpdatesEnabled(true);
    view->setCurrentIndex(QModelIndex());
}

int fnCxInitRecord(QTableView* view, int recordIndex, bool post)
{
    Q_UNUSED(post);  // the model keeps every change at once
    QStandardItemModel* m = standardModel(view);
    if (!m)
        return -1;
    // -1 asks for a new record at the end: with 3 rows present, the new one gets index 3, which is
    // also returned.
    if (recordIndex == -1) {
        m->insertRow(m->rowCount());
        recordIndex = m->rowCount() - 1;
    }
    // An index outside the model is handed back unchanged and nothing is written, so the result
    // alone does not prove that the record exists.
    if (recordIndex < 0 || recordIndex >= m->rowCount())
        return recordIndex;
    for (int c = 0; c < m->columnCount(); ++c) {
        const QString type = m->headerData(c, Qt::Horizontal, kCxValueTypeRole).toString();
        // Date and DateTime columns are blanked with the integer 0, like the numeric ones, and not
        // with a null QDate.
        QVariant blank;
        if (type == QLatin1String("Integer") || type == QLatin1String("Currency") || type == QLatin1String("DateTime")
            || type == QLatin1String("Date"))
            blank = 0;
        else if (type == QLatin1String("String") || type == QLatin1String("WideString"))
            blank = QString();
        else if (type == QLatin1String("Boolean"))
            blank = false;
        else
            continue;  // any other type keeps its value
        m->setData(m->index(recordIndex, c), blank, Qt::EditRole);
    }
    return recordIndex;
}

int fnCxAppendRecord(QTableView* view, bool post)
{
    return fnCxInitRecord(view, -1, post);
}

int fnCxTopRecordIndex(const QTableView* view)
{
    // This is a view row, so in a banded view it counts band rows, not records. It is -1 when no
    // row lies at the top edge.
    return view->rowAt(0);
}

void pcCxSetFocusRecord(QTableView* view, int recordIndex, int columnTag, int topOffset)
{
    QAbstractItemModel* m = view ? view->model() : nullptr;
    if (!m || m->rowCount() == 0)
        return;
    // Keeps the current column unless a tag finds another; with no current cell, column() is -1
    // and becomes 0.
    int column = std::max(0, view->currentIndex().column());
    if (columnTag >= 0) {
        for (int c = 0; c < m->columnCount(); ++c) {
            // A header without a tag also converts to 0, so the validity test keeps it from
            // matching columnTag 0. The first match ends the search, and a hidden one leaves the
            // column as it was.
            if (m->headerData(c, Qt::Horizontal, kCxColumnTagRole).toInt() == columnTag
                && m->headerData(c, Qt::Horizontal, kCxColumnTagRole).isValid()) {
                if (!view->isColumnHidden(c))
                    column = c;
                break;
            }
        }
    }
    // An index past the end goes to the last record; a negative one leaves the focus where it is.
    recordIndex = std::min(recordIndex, m->rowCount() - 1);
    topOffset = std::max(topOffset, -1);
    if (recordIndex >= 0)
        view->setCurrentIndex(m->index(recordIndex, column));
    const int focused = view->currentIndex().row();
    // A topOffset of -1 scrolls only as far as needed to make the focused cell visible.
    if (topOffset == -1 && focused >= 0) {
        view->scrollTo(view->currentIndex());
        return;
    }
    int offset = topOffset == -1 ? 0 : topOffset;
    // An offset that spans the whole model is dropped, which puts the record at the top.
    if (offset >= m->rowCount() - 1)
        offset = 0;
    // Record 10 of 20 with topOffset 3 gives 7, so three rows show above it.
    view->verticalScrollBar()->setValue(std::max(0, recordIndex - offset));
}
