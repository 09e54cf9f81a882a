#pragma once
// House style and custom drawing of the dialogs' grids (a QTableView over a
// QStandardItemModel): the selected record outlined by a frame over a chosen range
// of columns, negative amounts red, disabled cells grey, texts drawn with the
// column's alignment and an end ellipsis; plus record helpers for such grids.
//
// A column's value type ("Integer", "Currency", "Float", "String", "WideString",
// "Boolean", "Date", "DateTime", "Variant") is its horizontal header's
// kCxValueTypeRole; its editor kind (image combo, check box, colour edit: no text is
// drawn over those) is kCxEditorKindRole; its alignment is the header's
// Qt::TextAlignmentRole.

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QString>

#include <array>
#include <functional>

#include <QHeaderView>

class QStandardItemModel;
class QTableView;

inline constexpr int kCxValueTypeRole = Qt::UserRole + 101;
inline constexpr int kCxEditorKindRole = Qt::UserRole + 102;
inline constexpr int kCxColumnTagRole = Qt::UserRole + 103;
// A cell's band row inside its record (0-based) for views of several rows per record.
inline constexpr int kCxBandRowRole = Qt::UserRole + 104;
// Of a banded view's cell (z5CxBandedView): its record, its field, and its field's
// header alignment.
inline constexpr int kCxRecordRole = Qt::UserRole + 105;
inline constexpr int kCxFieldRole = Qt::UserRole + 106;
inline constexpr int kCxColumnAlignmentRole = Qt::UserRole + 107;

enum TcxEditorKind : std::uint8_t { ekText, ekImageCombo, ekCheckBox, ekColorEdit };

// The caller's drawing request.
struct TcxDrawCellInfo {
    QObject* SenderForm = nullptr;
    bool IsCallBaseEvent = true;
    int MeisaiCnt = 1;
    bool IsRowSelect = false;
    bool IsEnabled = true;
    bool IsInactive = true;
    QColor BackColor{Qt::black};
    QColor TextColor{Qt::black};
    QColor FrameColor{Qt::black};
    bool IsDwawText = false;
    QString Text;
    std::array<int, 3> ColIndexLeft{-1, -1, -1};   // band rows 1..3 at [0..2]
    std::array<int, 3> ColIndexRight{-1, -1, -1};
};

void pcInitDrawCellInfo(QObject* sender, TcxDrawCellInfo& info);

// Sides of the selection frame.
enum TcxFrameSide : std::uint8_t { fsLeft = 1, fsTop = 2, fsRight = 4, fsBottom = 8, fsAll = 15 };
// The frame sides of one cell. cellSelect: the focused cell gets all four sides;
// otherwise only cells of the focused record with entry 1 of both index arrays set.
// bandRow is the cell's band row (0-based, -1 when unknown); spansTwoLines tells a
// cell of band row 0 that reaches down over two band rows.
int fnCxFrameSides(const TcxDrawCellInfo& info, bool cellSelect, bool focusedCell, bool focusedRecord, int column,
                   int bandRow, bool spansTwoLines);
// Text colour of a cell: red for a negative value in a numeric column, grey when disabled.
QColor fnCxTextColor(const TcxDrawCellInfo& info, const QString& valueType, const QVariant& displayValue);
// Whether the odd and even row styles are swapped so that colours alternate per
// record: on at start-up only for an odd positive rowCount; by the form's styles
// for any odd rowCount.
bool fnCxOddEvenSwapped(bool oddEven, int rowCount, bool formStyles);

// The colours of the house style (design values; the operator's settings replace them).
struct TcxStyle {
    QColor Color;
    QColor TextColor;
};
struct TcxGridStyles {
    TcxStyle cxStyleTitle{QColor(185, 221, 251), QColor(Qt::black)};
    TcxStyle cxStyleTitleTop{QColor(Qt::white), QColor(Qt::black)};
    TcxStyle cxStyleTitleEnd{QColor(0xE3, 0xE3, 0xE3), QColor(Qt::black)};
    TcxStyle cxStyleMeisai{QColor(Qt::white), QColor(Qt::black)};
    TcxStyle cxStyleMeisaiOdd{QColor(Qt::white), QColor(Qt::black)};
    TcxStyle cxStyleMeisaiEven{QColor(0xFF, 0xFF, 0xE1), QColor(Qt::black)};
    TcxStyle cxStyleGokei{QColor(254, 236, 209), QColor(Qt::black)};
    TcxStyle cxStyleSelect{QColor(255, 128, 0), QColor(Qt::white)};
    TcxStyle cxStyleLine{QColor(Qt::black), QColor(Qt::black)};
    TcxStyle cxStyleHason{QColor(Qt::red), QColor(Qt::black)};
    TcxStyle cxStyleKinsi{QColor(Qt::white), QColor(0x6D, 0x6D, 0x6D)};
    TcxStyle cxStyleKinsiCell{QColor(0xE3, 0xE3, 0xE3), QColor(Qt::black)};
    TcxStyle cxStyleInactive{QColor(0xD7, 0xE4, 0xF2), QColor(Qt::black)};
    TcxStyle cxStyleTouka{QColor(Qt::green), QColor(Qt::black)};
    TcxStyle cxStyleTitleRow{QColor(247, 251, 255), QColor(Qt::black)};
    TcxStyle cxStyleKinsiFrame{QColor(0x6D, 0x6D, 0x6D), QColor(Qt::black)};
    TcxStyle cxStyleHighlight{QColor(0x00, 0x78, 0xD7), QColor(Qt::white)};
    TcxStyle cxStyleMeisaiZenki{QColor(), QColor(Qt::black)};
    TcxStyle cxStyleMeisaiZZenki{QColor(), QColor(Qt::black)};
};
// The styles every grid takes by default (the data module's set).
TcxGridStyles& fnCxDefaultStyles();

// Draws the cells of a view: asks the form's handler to fill the request for each
// cell, then paints background, text and frame by the rules above.
class TcxCustomDrawDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using Handler = std::function<void(const QModelIndex&, TcxDrawCellInfo&)>;
    TcxCustomDrawDelegate(QTableView* view, bool cellSelect, Handler handler);
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QPointer<QTableView> m_view;
    bool m_cellSelect;
    Handler m_handler;
};

// Draws one column header as the request says: the header filled with BackColor,
// its text in TextColor with an end ellipsis, inset 4 pixels on each side and aligned
// by the column's header alignment. Nothing (done untouched) unless IsCallBaseEvent.
void pcCxCustomDrawColumnHeader(QPainter* canvas, const QRect& rect, const QString& text, Qt::Alignment alignment,
                                const TcxDrawCellInfo& info, bool& done);

// A view's column header that asks the form's handler to fill the request for each
// column and draws it with pcCxCustomDrawColumnHeader; a request left undone (or no
// handler) is drawn by the header itself. The alignment of a column's header is the
// model's Qt::TextAlignmentRole of the horizontal header (default left, centred
// vertically).
class TcxCustomDrawHeader : public QHeaderView {
    Q_OBJECT
public:
    using Handler = std::function<void(int column, TcxDrawCellInfo&)>;
    // Becomes the view's horizontal header.
    TcxCustomDrawHeader(QTableView* view, Handler handler);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    Handler m_handler;
};

// The style slots a view takes its colours from. The view keeps the pointers and
// reads the colours again at each pcCxRefreshViewStyles, so a style changed later
// (the operator's colours at the form's first show) reaches the view. ContentOdd
// paints the records of odd index (1, 3, ...), ContentEven those of even index
// (0, 2, ...); Inactive is the selection while the view has no focus.
struct TcxViewStyleSlots {
    const TcxStyle* Content = nullptr;
    const TcxStyle* ContentOdd = nullptr;
    const TcxStyle* ContentEven = nullptr;
    const TcxStyle* Header = nullptr;
    const TcxStyle* Selection = nullptr;
    const TcxStyle* Inactive = nullptr;
    bool OddEven = false;
};
void pcCxSetViewStyles(QTableView* view, const TcxViewStyleSlots& styleSlots);
// Applies the colours of the view's style slots again (nothing for a view without).
void pcCxRefreshViewStyles(QTableView* view);
// The style slots of a view (nullptr when it has none).
const TcxViewStyleSlots* fnCxViewStyles(const QTableView* view);

// The grid that holds the application's focused control (the view itself, or an
// in-place editor inside it), or nullptr.
QTableView* fnGetActiveCxGrid();

// The style sheet of a view's column header in a style's colours.
QString fnCxHeaderStyleSheet(const TcxStyle& style);

// The house style of a grid view.
void pcInitCxGridView(QTableView* view, bool cellSelect, int rowCount, bool oddEven,
                      const TcxGridStyles& styles = fnCxDefaultStyles());
// Record helpers of a view over a QStandardItemModel.
void pcCxClearRecords(QTableView* view, bool withUpdate);
int fnCxInitRecord(QTableView* view, int recordIndex, bool post);
int fnCxAppendRecord(QTableView* view, bool post);
// Focuses a record (and a column by its tag) and scrolls it topOffset rows below the top.
void pcCxSetFocusRecord(QTableView* view, int recordIndex, int columnTag, int topOffset);
// The first record shown at the top of a view.
int fnCxTopRecordIndex(const QTableView* view);
