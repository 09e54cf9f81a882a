/*
 * Shows each source record as a block of m_meisaiCnt grid rows under a header with the same
 * arrangement. TcxBandedRecordModel places the fields in the grid and translates indexes both ways
 * through two tables filled by rebuild. A new layout, or a change in the source's rows or columns,
 * ends in a model reset, on which the view renews its spans and header geometry. TcxBandedHeader
 * paints the captions from the model's band columns and the view's column widths, as the view's
 * own headers are hidden.
 */
#include "ui/z5CxBandedView.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

// ---------------------------------------------------------------------------
// Banded record model

TcxBandedRecordModel::TcxBandedRecordModel(QObject* parent) : QAbstractProxyModel(parent) {}

void TcxBandedRecordModel::setSourceModel(QAbstractItemModel* source)
{
    beginResetModel();
    // The connections are kept in a list so that exactly these are cut when the source is
    // replaced; otherwise the old model would go on resetting this one.
    for (const auto& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    QAbstractProxyModel::setSourceModel(source);
    if (source) {
        // Any change of the record set re-lays the rows out; a record's rows move together.
        auto reset = [this] {
            beginResetModel();
            rebuild();
            endResetModel();
        };
        m_connections << connect(source, &QAbstractItemModel::modelReset, this, reset)
                      << connect(source, &QAbstractItemModel::rowsInserted, this, reset)
                      << connect(source, &QAbstractItemModel::rowsRemoved, this, reset)
                      << connect(source, &QAbstractItemModel::rowsMoved, this, reset)
                      << connect(source, &QAbstractItemModel::columnsInserted, this, reset)
                      << connect(source, &QAbstractItemModel::columnsRemoved, this, reset)
                      << connect(source, &QAbstractItemModel::layoutChanged, this, reset)
                      << connect(source, &QAbstractItemModel::dataChanged, this,
                                 &TcxBandedRecordModel::sourceDataChanged);
    }
    rebuild();
    endResetModel();
}

// Limits a record to one to three rows and drops columns that do not fit: with meisaiCnt 2, a
// column of BandRow 2 is left out. This filter keeps the table positions computed in rebuild
// within bounds. LineCount may still reach past the record and is cut in applySpans.
void TcxBandedRecordModel::setBandLayout(const QVector<TcxBandColumn>& columns, int meisaiCnt)
{
    beginResetModel();
    m_meisaiCnt = std::clamp(meisaiCnt, 1, 3);
    m_columns.clear();
    for (const TcxBandColumn& c : columns)
        if (c.BandRow >= 0 && c.BandRow < m_meisaiCnt && c.Column >= 0 && c.ColSpan >= 1 && c.LineCount >= 1)
            m_columns << c;
    rebuild();
    endResetModel();
}

void TcxBandedRecordModel::setRecordColors(const QColor& odd, const QColor& even)
{
    m_odd = odd;
    m_even = even;
    // An empty model has no valid corner indexes to report, so the signal is skipped.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::BackgroundRole});
}

// Recomputes the grid width and both lookup tables, and must run between beginResetModel and
// endResetModel because row and column counts depend on it.
void TcxBandedRecordModel::rebuild()
{
    m_gridColumns = 0;
    for (const TcxBandColumn& c : std::as_const(m_columns))
        m_gridColumns = std::max(m_gridColumns, c.Column + c.ColSpan);
    // One entry per place in a record, holding an index into m_columns, or -1 where no column
    // starts. With two band rows, a column at row 0, column 0 spanning 2 and another at row 1,
    // column 1 give a width of 2 and the table 0, -1, -1, 1.
    m_cellColumn.fill(-1, m_meisaiCnt * m_gridColumns);
    const int fields = sourceModel() ? sourceModel()->columnCount() : 0;
    m_fieldColumn.fill(-1, fields);
    for (int i = 0; i < m_columns.size(); ++i) {
        const TcxBandColumn& c = m_columns[i];
        m_cellColumn[c.BandRow * m_gridColumns + c.Column] = i;
        // A field placed more than once maps back to its first place.
        if (c.Field >= 0 && c.Field < fields && m_fieldColumn[c.Field] < 0)
            m_fieldColumn[c.Field] = i;
    }
}

// Gives -1 outside the grid, for empty places and for places covered by a wider or taller column,
// since just the starting cell is recorded.
int TcxBandedRecordModel::bandColumnAt(int bandRow, int column) const
{
    if (bandRow < 0 || bandRow >= m_meisaiCnt || column < 0 || column >= m_gridColumns)
        return -1;
    return m_cellColumn[bandRow * m_gridColumns + column];
}

QModelIndex TcxBandedRecordModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex TcxBandedRecordModel::parent(const QModelIndex&) const
{
    return {};
}

int TcxBandedRecordModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !sourceModel())
        return 0;
    return sourceModel()->rowCount() * m_meisaiCnt;
}

int TcxBandedRecordModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_gridColumns;
}

// The remainder of the row selects the band row and recordOfRow the record. A place where no
// column starts has no source cell and yields an invalid index.
QModelIndex TcxBandedRecordModel::mapToSource(const QModelIndex& proxyIndex) const
{
    if (!proxyIndex.isValid() || !sourceModel())
        return {};
    const int bc = bandColumnAt(proxyIndex.row() % m_meisaiCnt, proxyIndex.column());
    if (bc < 0)
        return {};
    return sourceModel()->index(recordOfRow(proxyIndex.row()), m_columns[bc].Field);
}

QModelIndex TcxBandedRecordModel::mapFromSource(const QModelIndex& sourceIndex) const
{
    if (!sourceIndex.isValid() || sourceIndex.column() >= m_fieldColumn.size())
        return {};
    const int bc = m_fieldColumn[sourceIndex.column()];
    if (bc < 0)
        return {};
    const TcxBandColumn& c = m_columns[bc];
    // For example, with two rows per record, record 3 and BandRow 1 give row 3 * 2 + 1 = 7.
    return index(sourceIndex.row() * m_meisaiCnt + c.BandRow, c.Column);
}

QVariant TcxBandedRecordModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int band = index.row() % m_meisaiCnt;
    const int record = recordOfRow(index.row());
    // These two roles are answered before the column lookup, so empty places also report their
    // band row and record.
    switch (role) {
    case kCxBandRowRole: return band;
    case kCxRecordRole: return record;
    default: break;
    }
    const int bc = bandColumnAt(band, index.column());
    // A background set by the source wins. Otherwise the colour goes by record, not by grid row,
    // so all rows of a record match: record 0 takes m_odd, record 1 m_even. An invalid colour
    // yields no value, which leaves the view's default.
    if (role == Qt::BackgroundRole) {
        const QVariant own = bc >= 0 ? mapToSource(index).data(role) : QVariant();
        if (own.isValid())
            return own;
        const QColor& c = record % 2 == 0 ? m_odd : m_even;
        return c.isValid() ? QVariant(QBrush(c)) : QVariant();
    }
    if (bc < 0)
        return {};
    const int field = m_columns[bc].Field;
    switch (role) {
    case kCxFieldRole: return field;
    // These roles describe a whole field, so they come from the source's horizontal header rather
    // than from the cell.
    case kCxValueTypeRole:
    case kCxEditorKindRole:
        return sourceModel()->headerData(field, Qt::Horizontal, role);
    case kCxColumnAlignmentRole:
        return sourceModel()->headerData(field, Qt::Horizontal, Qt::TextAlignmentRole);
    default:
        return mapToSource(index).data(role);
    }
}

bool TcxBandedRecordModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // An empty place maps to an invalid index, so the edit is refused before the source is
    // touched.
    const QModelIndex s = mapToSource(index);
    return s.isValid() && sourceModel()->setData(s, value, role);
}

Qt::ItemFlags TcxBandedRecordModel::flags(const QModelIndex& index) const
{
    const QModelIndex s = mapToSource(index);
    if (s.isValid())
        return sourceModel()->flags(s);
    // An empty place of a band row can be focused (it belongs to the record) but holds nothing.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

QVariant TcxBandedRecordModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical || !sourceModel())
        return {};
    // A grid column's header is the field of band row 0 there (the banded header draws all rows).
    const int bc = bandColumnAt(0, section);
    return bc < 0 ? QVariant() : sourceModel()->headerData(m_columns[bc].Field, orientation, role);
}

// Reports cell by cell because fields next to each other in the source may be scattered over the
// band rows. Fields without a place are skipped.
void TcxBandedRecordModel::sourceDataChanged(const QModelIndex& tl, const QModelIndex& br, const QList<int>& roles)
{
    for (int r = tl.row(); r <= br.row(); ++r)
        for (int c = tl.column(); c <= br.column(); ++c) {
            const QModelIndex p = mapFromSource(sourceModel()->index(r, c));
            if (p.isValid())
                emit dataChanged(p, p, roles);
        }
}

// ---------------------------------------------------------------------------
// Header

TcxBandedHeader::TcxBandedHeader(QTableView* view, TcxBandedRecordModel* model)
    : QWidget(view), m_view(view), m_model(model)
{
}

void TcxBandedHeader::setColors(const QColor& back, const QColor& text)
{
    m_back = back;
    m_text = text;
    update();
}

// Adds up the widths of the spanned grid columns and takes the left edge from the viewport
// position, so captions follow horizontal scrolling. With a row height of 20, BandRow 1 and
// LineCount 1 give y = 20 and height 20.
QRect TcxBandedHeader::captionRect(int bandColumn) const
{
    const TcxBandColumn& c = m_model->bandColumns()[bandColumn];
    const int h = m_view->verticalHeader()->defaultSectionSize();
    int w = 0;
    for (int i = c.Column; i < c.Column + c.ColSpan; ++i)
        w += m_view->columnWidth(i);
    return QRect(m_view->columnViewportPosition(c.Column), c.BandRow * h, w, c.LineCount * h);
}

void TcxBandedHeader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), m_back);
    const QAbstractItemModel* source = m_model->sourceModel();
    if (!source)
        return;
    for (int i = 0; i < m_model->bandColumns().size(); ++i) {
        const int field = m_model->bandColumns()[i].Field;
        // Set up afresh for each caption, so colours changed by the handler do not carry over to
        // the next one.
        TcxDrawCellInfo info;
        pcInitDrawCellInfo(m_view->window(), info);
        info.BackColor = m_back;
        info.TextColor = m_text;
        if (m_handler)
            m_handler(field, info);
        // With IsCallBaseEvent cleared, the handler's colours are discarded and the caption is
        // drawn in the standard ones.
        if (!info.IsCallBaseEvent) {
            info.BackColor = m_back;
            info.TextColor = m_text;
        }
        const QRect r = captionRect(i);
        p.fillRect(r, info.BackColor);
        p.setPen(QColor(0xA0, 0xA0, 0xA0));
        // drawRect with a one-pixel pen reaches one pixel beyond the rectangle to the right and
        // below, hence the shrinking.
        p.drawRect(r.adjusted(0, 0, -1, -1));
        const QVariant align = source->headerData(field, Qt::Horizontal, Qt::TextAlignmentRole);
        const Qt::Alignment a = align.isValid() ? Qt::Alignment(align.toInt()) : (Qt::AlignLeft | Qt::AlignVCenter);
        const QRect t = r.adjusted(4, 0, -4, 0);
        const QString caption = source->headerData(field, Qt::Horizontal, Qt::DisplayRole).toString();
        p.setPen(info.TextColor);
        p.drawText(t, int(a | Qt::TextSingleLine), fontMetrics().elidedText(caption, Qt::ElideRight, t.width()));
    }
}

// ---------------------------------------------------------------------------
// View

TcxBandedTableView::TcxBandedTableView(QWidget* parent)
    : QTableView(parent), m_model(new TcxBandedRecordModel(this))
{
    QTableView::setModel(m_model);
    m_header = new TcxBandedHeader(this, m_model);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // Rows must keep the default height, because captionRect and placeHeader calculate with one
    // common value.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(m_rowHeight);
    // Spans are tied to row numbers and the header height to the rows per record, and a reset can
    // change both.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        applySpans();
        placeHeader();
    });
    // The header is a separate widget that does not scroll with the viewport, so it repaints on
    // scrolling and on column resizing.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, m_header, qOverload<>(&QWidget::update));
    connect(horizontalHeader(), &QHeaderView::sectionResized, m_header, qOverload<>(&QWidget::update));
    placeHeader();
}

// Each of the two calls resets the model; the spans that remain come from the second, when source
// and columns are both in place.
void TcxBandedTableView::setRecordModel(QAbstractItemModel* source, const QVector<TcxBandColumn>& columns,
                                        int meisaiCnt)
{
    m_model->setSourceModel(source);
    m_model->setBandLayout(columns, meisaiCnt);
}

void TcxBandedTableView::initStyle(bool cellSelect, bool oddEven, const TcxGridStyles& styles)
{
    // Runs first because the lines below override grid settings and read back the row height in
    // force after it.
    pcInitCxGridView(this, cellSelect, m_model->MeisaiCnt(), oddEven, styles);
    // Colours alternate per record, drawn by the model; the header is our own.
    setAlternatingRowColors(false);
    horizontalHeader()->hide();
    m_rowHeight = verticalHeader()->defaultSectionSize();
    if (oddEven)
        m_model->setRecordColors(styles.cxStyleMeisaiOdd.Color, styles.cxStyleMeisaiEven.Color);
    else
        m_model->setRecordColors(QColor(), QColor());
    m_cellSelect = cellSelect;
    // Item selection is used even in record mode, where currentChanged selects the rows of the
    // record itself; row selection would cover one band row.
    setSelectionBehavior(QAbstractItemView::SelectItems);
    m_header->setColors(styles.cxStyleTitle.Color, styles.cxStyleTitle.TextColor);
    placeHeader();
}

void TcxBandedTableView::applySpans()
{
    clearSpans();
    const int records = m_model->sourceModel() ? m_model->sourceModel()->rowCount() : 0;
    const int m = m_model->MeisaiCnt();
    for (int r = 0; r < records; ++r)
        for (const TcxBandColumn& c : m_model->bandColumns()) {
            // Cuts a column's height at the end of its record: with two rows, BandRow 1 and
            // LineCount 2 give 1. Without this the span would cover the next record's first row.
            const int lines = std::min(c.LineCount, m - c.BandRow);
            if (c.ColSpan > 1 || lines > 1)
                setSpan(r * m + c.BandRow, c.Column, lines, c.ColSpan);
        }
}

void TcxBandedTableView::placeHeader()
{
    const int h = m_model->MeisaiCnt() * m_rowHeight;
    // The margin has to be set before the viewport geometry is read, as it moves the viewport down
    // and frees the strip the header is placed in.
    setViewportMargins(0, h, 0, 0);
    const QRect vp = viewport()->geometry();
    m_header->setGeometry(vp.left(), vp.top() - h, vp.width(), h);
    m_header->update();
}

void TcxBandedTableView::resizeEvent(QResizeEvent* e)
{
    QTableView::resizeEvent(e);
    placeHeader();
}

int TcxBandedTableView::currentRecord() const
{
    const QModelIndex c = currentIndex();
    return c.isValid() ? m_model->recordOfRow(c.row()) : -1;
}

// Keeps the current column, or takes column 0 when there is no current cell. A record out of range
// is ignored.
void TcxBandedTableView::setCurrentRecord(int record)
{
    const int m = m_model->MeisaiCnt();
    if (record < 0 || record * m >= m_model->rowCount())
        return;
    const int column = std::max(0, currentIndex().column());
    setCurrentIndex(m_model->index(record * m, column));
    // Scrolls to the last band row and then to the first, so the whole record shows if it fits and
    // its top shows if it does not.
    scrollTo(m_model->index(record * m + m - 1, column));
    scrollTo(m_model->index(record * m, column));
}

// Record 2 with two rows per record selects rows 4 and 5 over all columns, replacing the former
// selection.
void TcxBandedTableView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    // The focused record is selected as a whole, all its band rows.
    if (!m_cellSelect && current.isValid() && selectionModel()) {
        const int m = m_model->MeisaiCnt();
        const int first = m_model->recordOfRow(current.row()) * m;
        const QItemSelection sel(m_model->index(first, 0),
                                 m_model->index(first + m - 1, m_model->columnCount() - 1));
        selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
    }
    viewport()->update();
}
