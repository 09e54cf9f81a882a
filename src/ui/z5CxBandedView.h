#pragma once
// A record of several band rows (1 to 3, MeisaiCnt) in a grid: the records stay
// one row each in the caller's model (one column per field); TcxBandedRecordModel
// shows each record as MeisaiCnt rows of the view, placing every field at its band
// row and grid column, and TcxBandedTableView spans the cells, draws the header
// in band rows, selects whole records and alternates colours per record.
//
// Cells of the banded model tell their band row (kCxBandRowRole), record
// (kCxRecordRole) and field (kCxFieldRole), and answer the field's header roles
// (kCxValueTypeRole, kCxEditorKindRole, kCxColumnAlignmentRole), so the custom
// drawing of z5CxCtrlsHelper frames the record by field indexes as for one-row views.

#include "ui/z5CxCtrlsHelper.h"

#include <QAbstractProxyModel>
#include <QColor>
#include <QTableView>
#include <QVector>

#include <functional>

// Where a field stands: its band row (0-based), first grid column, the grid
// columns it covers and the band rows it reaches down over.
struct TcxBandColumn {
    int Field = 0;
    int BandRow = 0;
    int Column = 0;
    int ColSpan = 1;
    int LineCount = 1;
};

class TcxBandedRecordModel : public QAbstractProxyModel {
    Q_OBJECT
public:
    explicit TcxBandedRecordModel(QObject* parent = nullptr);

    void setSourceModel(QAbstractItemModel* source) override;
    // meisaiCnt is kept within 1..3; fields placed outside the band rows are left out.
    void setBandLayout(const QVector<TcxBandColumn>& columns, int meisaiCnt);
    const QVector<TcxBandColumn>& bandColumns() const { return m_columns; }
    int MeisaiCnt() const { return m_meisaiCnt; }
    // Alternating colours per record (an invalid colour: none).
    void setRecordColors(const QColor& odd, const QColor& even);

    // The band column whose first cell is at (bandRow, column); -1 for none.
    int bandColumnAt(int bandRow, int column) const;
    int recordOfRow(int row) const { return row / m_meisaiCnt; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void rebuild();
    void sourceDataChanged(const QModelIndex& tl, const QModelIndex& br, const QList<int>& roles);

    QVector<TcxBandColumn> m_columns;
    QVector<int> m_cellColumn;   // band column index per (bandRow * columnCount + column), -1 for none
    QVector<int> m_fieldColumn;  // band column index per field, -1 for none
    int m_meisaiCnt = 1;
    int m_gridColumns = 0;
    QColor m_odd, m_even;
    QList<QMetaObject::Connection> m_connections;
};

// The header of a banded view: one row per band row, each field's caption over its cells.
class TcxBandedHeader : public QWidget {
    Q_OBJECT
public:
    using Handler = std::function<void(int field, TcxDrawCellInfo&)>;
    TcxBandedHeader(QTableView* view, TcxBandedRecordModel* model);
    // The rectangle of a band column's caption (header coordinates).
    QRect captionRect(int bandColumn) const;
    void setHandler(Handler h) { m_handler = std::move(h); update(); }
    void setColors(const QColor& back, const QColor& text);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QTableView* m_view;
    TcxBandedRecordModel* m_model;
    Handler m_handler;
    QColor m_back{185, 221, 251};
    QColor m_text{Qt::black};
};

class TcxBandedTableView : public QTableView {
    Q_OBJECT
public:
    explicit TcxBandedTableView(QWidget* parent = nullptr);

    // Shows source's records with the given layout; the view owns the banded model.
    void setRecordModel(QAbstractItemModel* source, const QVector<TcxBandColumn>& columns, int meisaiCnt);
    TcxBandedRecordModel* bandedModel() const { return m_model; }
    TcxBandedHeader* bandHeader() const { return m_header; }
    // House style for banded views: that of pcInitCxGridView, with odd/even colours per record.
    void initStyle(bool cellSelect, bool oddEven, const TcxGridStyles& styles = fnCxDefaultStyles());
    int bandRowHeight() const { return m_rowHeight; }

    int currentRecord() const;
    // Focuses a record (its first band row, the current grid column) and shows it.
    void setCurrentRecord(int record);

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void applySpans();
    void placeHeader();

    TcxBandedRecordModel* m_model;
    TcxBandedHeader* m_header = nullptr;
    int m_rowHeight = 24;
    bool m_cellSelect = false;
};
