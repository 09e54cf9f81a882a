/*
 * Holds the rows of the data-selection grid and answers the view's questions about text, colour,
 * alignment and tooltips, while a delegate paints badges for three state columns. Callers fill
 * rows through the setters or a whole vector; data() and the delegate then read them back by
 * column number, display roles being formatted and Qt::UserRole giving the raw value. The mutators
 * share a batch counter: at zero they signal their own change, above zero they stay silent because
 * one reset already surrounds them.
 */
#include "datasets/selection/z5DataSentakuModel.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace {

// Matched to the dscol constants by position alone, so a column added or moved there must be added
// or moved here too.
const char* const kDesignCaptions[dscol::Count] = {
    "Rec", "合算区分", "親インデックス", "子インデックス", "データバージョン", "共有取得保管", "データロック中ユーザー",
    "更新禁止区分", "データステータス", "参照専用区分", "名称空白区分", "No", "コード", "ｸﾗｳﾄﾞ", "データ名  ", "会計年度",
    "会計期間", "データフォルダ", "バージョン", "共有", "鍵"};

} // namespace

TDataSentakuModel::TDataSentakuModel(QObject* parent) : QAbstractTableModel(parent)
{
    for (int i = 0; i < dscol::Count; ++i)
        m_headers[static_cast<size_t>(i)] = QString::fromUtf8(kDesignCaptions[i]);
}

int TDataSentakuModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TDataSentakuModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : dscol::Count;
}

// Text columns live in Texts under a compact slot, the others in Ints under the column number
// itself. Code, column 12, is checked through bit 12 of Written and then read from Texts[1]; No,
// column 11, has slot -1 and is read from Ints[11].
QVariant TDataSentakuModel::value(int row, int col) const
{
    if (row < 0 || row >= static_cast<int>(m_rows.size()) || col < 0 || col >= dscol::Count)
        return QVariant();
    const TDataSentakuGridRow& r = m_rows[static_cast<size_t>(row)];
    if (!(r.Written & (1u << col)))
        return QVariant();
    const int slot = dscol::textSlot(col);
    return slot >= 0 ? QVariant(r.Texts[static_cast<size_t>(slot)]) : QVariant(r.Ints[static_cast<size_t>(col)]);
}

// Skips the Written check, since an unwritten number is still its initial 0. Text columns are
// parsed, and text that is not a whole number also gives 0.
int TDataSentakuModel::intValue(int row, int col) const
{
    if (row < 0 || row >= static_cast<int>(m_rows.size()) || col < 0 || col >= dscol::Count)
        return 0;
    const TDataSentakuGridRow& r = m_rows[static_cast<size_t>(row)];
    const int slot = dscol::textSlot(col);
    return slot >= 0 ? r.Texts[static_cast<size_t>(slot)].toInt() : r.Ints[static_cast<size_t>(col)];
}

QString TDataSentakuModel::textValue(int row, int col) const
{
    if (row < 0 || row >= static_cast<int>(m_rows.size()) || col < 0 || col >= dscol::Count)
        return QString();
    const TDataSentakuGridRow& r = m_rows[static_cast<size_t>(row)];
    const int slot = dscol::textSlot(col);
    // An unwritten text is already an empty string, so only numbers need the Written bit, which
    // keeps an unwritten number (empty) apart from a written 0 ("0").
    if (slot >= 0)
        return r.Texts[static_cast<size_t>(slot)];
    return (r.Written & (1u << col)) ? QString::number(r.Ints[static_cast<size_t>(col)]) : QString();
}

void TDataSentakuModel::setValue(int row, int col, const QVariant& v)
{
    if (row < 0 || row >= static_cast<int>(m_rows.size()) || col < 0 || col >= dscol::Count)
        return;
    TDataSentakuGridRow& r = m_rows[static_cast<size_t>(row)];
    if (dscol::textSlot(col) >= 0)
        r.setText(col, v.toString());
    else
        r.setInt(col, v.toInt());
    if (m_batch == 0)
        emit dataChanged(index(row, col), index(row, col));
}

// The whole row is replaced, Written bits included: a column set before but not set in the new
// values reads as unwritten afterwards.
void TDataSentakuModel::setRowValues(int row, TDataSentakuGridRow&& values)
{
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return;
    m_rows[static_cast<size_t>(row)] = std::move(values);
    if (m_batch == 0)
        emit dataChanged(index(row, 0), index(row, dscol::Count - 1));
}

void TDataSentakuModel::reserveRows(int count)
{
    if (count > 0)
        m_rows.reserve(static_cast<size_t>(count));
}

QVariant TDataSentakuModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const int row = index.row();
    const int col = index.column();
    switch (role) {
    case Qt::DisplayRole:
        if (col == dscol::No) {
            const int n = intValue(row, col);
            return n == 0 ? QString() : QString::number(n);
        }
        // These cells give no display text, otherwise the base delegate would draw the raw 0 or 1
        // beneath the badge. The icon delegate gets the number through Qt::UserRole instead.
        if (col == dscol::Cloud || col == dscol::Kyoyu || col == dscol::Lock)
            return QVariant();
        return value(row, col);
    case Qt::UserRole:
        return value(row, col);
    case Qt::TextAlignmentRole:
        if (col == dscol::No)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (col == dscol::Nendo || col == dscol::Kikan || col == dscol::Version)
            return int(Qt::AlignCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        // Status 1 is tested before the row stripes, so its red covers both of them. An invalid
        // result leaves the background to the view's own palette.
        if (intValue(row, dscol::Status) == 1)
            return QColor(255, 128, 128);
        if (const TcxStyle* style = row % 2 == 0 ? EvenIndexStyle : OddIndexStyle; style && style->Color.isValid())
            return style->Color;
        return QVariant();
    case Qt::ForegroundRole:
        // Same precedence as the background: a row with Status 1 keeps black text on the red even
        // when UpdateKinsi is 1 and would turn it grey.
        if (intValue(row, dscol::Status) == 1)
            return QColor(0, 0, 0);
        if (intValue(row, dscol::UpdateKinsi) == 1)
            return QColor(128, 128, 128);
        return QVariant();
    case Qt::ToolTipRole:
        if (col == dscol::Folder)
            return value(row, col);
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant TDataSentakuModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The base class answers the rest; for vertical headers it supplies the row number counted
    // from 1.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= dscol::Count)
        return QAbstractTableModel::headerData(section, orientation, role);
    return m_headers[static_cast<size_t>(section)];
}

bool TDataSentakuModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    setValue(index.row(), index.column(), value);
    return true;
}

void TDataSentakuModel::setHeaderCaption(int col, const QString& caption)
{
    // An unchanged caption emits nothing: each change makes the header
    // measure all its sections again.
    if (col < 0 || col >= dscol::Count || m_headers[static_cast<size_t>(col)] == caption)
        return;
    m_headers[static_cast<size_t>(col)] = caption;
    emit headerDataChanged(Qt::Horizontal, col, col);
}

// Calls nest, and each needs its endBatch(). With begin, begin, end, end, the reset opens at the
// first call and closes at the last; the inner pair only moves the counter from 1 to 2 and back.
void TDataSentakuModel::beginBatch()
{
    if (m_batch++ == 0)
        beginResetModel();
}

void TDataSentakuModel::endBatch()
{
    // A call without an open batch is ignored, so the counter cannot go below zero.
    if (m_batch > 0 && --m_batch == 0)
        endResetModel();
}

void TDataSentakuModel::clearRows()
{
    if (m_batch == 0)
        beginResetModel();
    m_rows.clear();
    if (m_batch == 0)
        endResetModel();
}

int TDataSentakuModel::appendRow()
{
    const int r = static_cast<int>(m_rows.size());
    // Qt requires the announcement before the vector changes and the closing call after it. First
    // and last are both r because one row is added: with 5 rows, r is 5 and becomes the new row's
    // index.
    if (m_batch == 0)
        beginInsertRows(QModelIndex(), r, r);
    m_rows.emplace_back();
    if (m_batch == 0)
        endInsertRows();
    return r;
}

void TDataSentakuModel::insertRowAt(int row)
{
    // An index outside the list is pulled to the nearest end: with 3 rows, 9 appends at 3 and -1
    // inserts at 0.
    row = std::clamp(row, 0, static_cast<int>(m_rows.size()));
    if (m_batch == 0)
        beginInsertRows(QModelIndex(), row, row);
    m_rows.insert(m_rows.begin() + row, TDataSentakuGridRow{});
    if (m_batch == 0)
        endInsertRows();
}

void TDataSentakuModel::removeRowAt(int row)
{
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return;
    if (m_batch == 0)
        beginRemoveRows(QModelIndex(), row, row);
    m_rows.erase(m_rows.begin() + row);
    if (m_batch == 0)
        endRemoveRows();
}

// Being a model reset, this makes views drop their selection and invalidates persistent indexes,
// unlike the row-wise calls.
void TDataSentakuModel::setRows(std::vector<TDataSentakuGridRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// ---------------------------------------------------------------------------

void TDataSentakuIconDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The base cell goes first so that background and selection lie under the badge.
    QStyledItemDelegate::paint(painter, option, index);
    const int col = index.column();
    // An invalid value converts to 0, so a Kyoyu cell that was never written draws its badge as
    // well.
    const int v = index.data(Qt::UserRole).toInt();
    QString glyph;
    QColor colour;
    if (col == dscol::Cloud && v == 1) {
        glyph = QStringLiteral("ク");
        colour = QColor(40, 120, 220);
    } else if (col == dscol::Kyoyu && v == 0) {
        glyph = QStringLiteral("共");
        colour = QColor(30, 150, 60);
    } else if (col == dscol::Lock && v == 1) {
        glyph = QStringLiteral("鍵");
        colour = QColor(200, 120, 0);
    }
    if (glyph.isEmpty())
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The badge is a square with 2 pixels of margin on the shorter side: a 40 by 20 cell gives
    // side 16 and a 12 pixel glyph. The lower bound of 8 keeps the font size positive in very
    // small cells.
    const int side = std::min(option.rect.width(), option.rect.height()) - 4;
    QRectF badge(0, 0, side, side);
    badge.moveCenter(QRectF(option.rect).center());
    QPainterPath path;
    path.addRoundedRect(badge, 3, 3);
    painter->fillPath(path, colour);
    painter->setPen(Qt::white);
    QFont f = option.font;
    f.setBold(true);
    f.setPixelSize(std::max(8, side - 4));
    painter->setFont(f);
    painter->drawText(badge, Qt::AlignCenter, glyph);
    painter->restore();
}

