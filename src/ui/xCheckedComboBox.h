#pragma once
// A combo box whose drop-down list lets the user tick several items. The display
// shows how many items are ticked or the ticked items themselves; the program reads
// the ticked items as one comma-separated text (optionally quoted) or as a list of
// item keys. The ticked items are kept as item indexes in the order they were
// ticked, so item texts holding commas or repeated texts stay distinct.

#include <QFrame>
#include <QRect>
#include <QStringList>
#include <QVector>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QToolButton;

enum TCHBQuoteStyle : std::uint8_t { qsNone, qsSingle, qsDouble };
enum TCHBDispStyle : std::uint8_t { dsKensu, dsItems };

// Rows of the drop-down list: the wanted lines, fewer when there are fewer items
// (or items / columns + 1 with two or more columns), always 1..20.
int fnCheckedComboRows(int dropDownLines, int itemCount, int columns);
// Where the drop-down window goes: below the control, or above it when its bottom
// would pass the screen height - 20.
QRect fnCheckedComboDropRect(const QPoint& controlBottomLeft, int controlWidth, int controlHeight,
                             int dropDownWidth, int itemHeight, int rows, int screenHeight);
// The entries joined by ","; quoted entries double the quote character inside them.
QString fnCheckedComboText(const QStringList& entries, TCHBQuoteStyle quote);

class TxCheckedComboBox : public QFrame {
    Q_OBJECT
public:
    explicit TxCheckedComboBox(QWidget* parent = nullptr);
    ~TxCheckedComboBox() override;

    QString CapSelectAll = QStringLiteral("&全て選択");
    QString CapDeSelectAll = QStringLiteral("&選択解除");
    TCHBQuoteStyle QuoteStyle = qsNone;
    bool SortDisplay = false;
    TCHBDispStyle DispStyle = dsKensu;
    QString KensuValueFormat = QStringLiteral("%d件選択");
    bool KeyUse = false;
    int KeyLength = 0;
    QString KeyDelimiter = QStringLiteral(":");
    int DropDownWidth = 120;
    static QString Version() { return QStringLiteral("1.0.3"); }

    QStringList Items() const { return m_items; }
    void setItems(const QStringList& items);
    bool Sorted() const { return m_sorted; }
    void setSorted(bool on);
    int Columns() const { return m_columns; }
    void setColumns(int n);
    int DropDownLines() const { return m_dropDownLines; }
    void setDropDownLines(int n);
    QString EmptyValue() const { return m_emptyValue; }
    void setEmptyValue(const QString& s);
    bool MultiSelect() const { return m_multiSelect; }
    void setMultiSelect(bool on);
    int TopItemIndex() const { return m_topItemIndex; }
    void setTopItemIndex(int index);

    void Clear();
    bool IsChecked(int index) const;
    bool GetChecked(int index) const { return index >= 0 && index < m_items.size() && IsChecked(index); }
    void SetChecked(int index, bool checked);
    void SetCheckedAll();
    void SetUnCheckedAll();
    int CheckedCount() const { return int(m_checked.size()); }
    // The ticked items' texts in ticking order, joined and quoted by QuoteStyle.
    QString GetText() const;
    // The ticked items (or their keys) in item order.
    QStringList CheckedItems() const;
    QString DisplayText() const;

    void DropDown();
    void CloseUp();
    bool isDroppedDown() const;
    QWidget* dropDownWindow() const { return m_popup; }
    QListWidget* checkList() const { return m_list; }
    QMenu* contextMenu() const { return m_menu; }

signals:
    void change();
    void closeUp();
    void clickCheck();
    void panelClick();
    void buttonClick();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void setTicked(int index, bool on);
    void refillList();
    void updateDisplay();
    void layoutParts();

    QStringList m_items;
    QVector<int> m_checked;  // ticking order
    bool m_sorted = false;
    int m_columns = 0;
    int m_dropDownLines = 15;
    QString m_emptyValue = QStringLiteral("未選択");
    bool m_multiSelect = true;
    int m_topItemIndex = 0;
    bool m_syncing = false;
    QLabel* m_display = nullptr;
    QToolButton* m_button = nullptr;
    QFrame* m_popup = nullptr;
    QListWidget* m_list = nullptr;
    QMenu* m_menu = nullptr;
    QAction* m_tickAll = nullptr;
    QAction* m_clearAll = nullptr;
};
