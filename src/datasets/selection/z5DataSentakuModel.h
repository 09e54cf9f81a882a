#pragma once
// The grid of the data-selection dialog as a table model: one row per list
// entry and per child entry, 21 columns. Columns 0 to 10 are the row's
// working values (hidden in the view); 11 to 20 are shown. The logic refers to
// the columns by the constants below.

#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <QStyledItemDelegate>
#include <QVariant>

#include "ui/z5CxCtrlsHelper.h"

#include <array>
#include <vector>

namespace dscol {
constexpr int Rec = 0;          // "Rec"
constexpr int Gassan = 1;       // "合算区分"
constexpr int Parent = 2;       // "親インデックス"
constexpr int Child = 3;        // "子インデックス"
constexpr int DataVer = 4;      // "データバージョン"
constexpr int KyoyuLock = 5;    // "共有取得保管"
constexpr int LockUser = 6;     // "データロック中ユーザー"
constexpr int UpdateKinsi = 7;  // "更新禁止区分"
constexpr int Status = 8;       // "データステータス"
constexpr int ReadOnly = 9;     // "参照専用区分"
constexpr int NameBlank = 10;   // "名称空白区分"
constexpr int No = 11;          // "No"
constexpr int Code = 12;        // "コード"
constexpr int Cloud = 13;       // "ｸﾗｳﾄﾞ"
constexpr int Name = 14;        // "データ名"
constexpr int Nendo = 15;       // "会計年度"
constexpr int Kikan = 16;       // "会計期間"
constexpr int Folder = 17;      // "データフォルダ"
constexpr int Version = 18;     // "バージョン"
constexpr int Kyoyu = 19;       // "共有": 0 shows the shared icon
constexpr int Lock = 20;        // "鍵": 1 shows the lock icon
constexpr int Count = 21;
constexpr int FirstVisible = No;
// The columns that hold text; every other column holds a whole number.
constexpr int TextCount = 7;
constexpr int textSlot(int col)
{
    switch (col) {
    case DataVer: return 0;
    case Code: return 1;
    case Name: return 2;
    case Nendo: return 3;
    case Kikan: return 4;
    case Folder: return 5;
    case Version: return 6;
    default: return -1;
    }
}
} // namespace dscol

// One grid row: the numbers and texts of its columns, and which columns were
// written (a column never written reads as an invalid value).
struct TDataSentakuGridRow {
    std::array<int32_t, dscol::Count> Ints{};
    std::array<QString, dscol::TextCount> Texts;
    uint32_t Written = 0;

    void setInt(int col, int32_t v)
    {
        Ints[static_cast<size_t>(col)] = v;
        Written |= 1u << col;
    }
    void setText(int col, QString v)
    {
        Texts[static_cast<size_t>(dscol::textSlot(col))] = std::move(v);
        Written |= 1u << col;
    }
};

class TDataSentakuModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDataSentakuModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // The working values of a row (raw, no display formatting).
    QVariant value(int row, int col) const;
    int intValue(int row, int col) const;
    QString textValue(int row, int col) const;
    void setValue(int row, int col, const QVariant& v);

    // Replaces the values of one row at once (one change signal).
    void setRowValues(int row, TDataSentakuGridRow&& values);
    void reserveRows(int count);
    void clearRows();
    int appendRow();
    void insertRowAt(int row);
    void removeRowAt(int row);
    // Replaces every row at once (one reset).
    void setRows(std::vector<TDataSentakuGridRow> rows);
    const std::vector<TDataSentakuGridRow>& rows() const { return m_rows; }

    // Many changes at once: between the two calls rows change without a
    // signal each, and the views are reset once at the end.
    void beginBatch();
    void endBatch();

    void setHeaderCaption(int col, const QString& caption);
    // The styles of the records 0, 2, 4, ... and 1, 3, 5, ...; their colours are read
    // at each drawing, so the operator's colours given to the form later reach the list.
    const TcxStyle* EvenIndexStyle = nullptr;
    const TcxStyle* OddIndexStyle = nullptr;

private:
    std::vector<TDataSentakuGridRow> m_rows;
    std::array<QString, dscol::Count> m_headers;
    int m_batch = 0;
};

// Draws the state icons of the cloud, shared and lock columns over the
// style's own cell.
class TDataSentakuIconDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
