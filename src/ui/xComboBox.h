#pragma once
// Combo box of the dialogs: Enter and the arrow keys of KeyStyles move the focus
// while the list is closed, Delete selects the first item, and with KeyLen set the
// typed text searches the items by their leading code ("001:name").

#include "ui/FenmorEditLib.h"

#include <QComboBox>

enum TComboBoxStyle : std::uint8_t { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

// Where the incremental search of text over items finds its item: the first item,
// from start (the current one included) and then once more from the top, that
// begins with the key, ignoring case; -1 when none does. key is cut from text as
// KeyLen and KeyTerm say; keyOut receives it (empty: no search, returns -2).
// A text whose first character is not ASCII is a name being typed, not a code:
// it gives -3 (no search).
int fnComboKeySearch(const QStringList& items, const QString& text, int keyLen, const QString& keyTerm,
                     int current, QString& keyOut);

class TxComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TxComboBox(QWidget* parent = nullptr);

    TComboBoxStyle Style() const { return m_style; }
    void setStyle(TComboBoxStyle s);
    TKeyStyles KeyStyles() const { return m_keyStyles; }
    void setKeyStyles(TKeyStyles s) { m_keyStyles = TKeyStyles::fromBits(s.bits()); }
    int32_t KeyLen() const { return m_keyLen; }
    void setKeyLen(int32_t n) { m_keyLen = n; }
    QString KeyTerm() const { return m_keyTerm; }
    void setKeyTerm(const QString& t) { m_keyTerm = t; }
    int32_t DropDownWidth() const { return m_dropDownWidth; }
    void setDropDownWidth(int32_t w) { m_dropDownWidth = w; }

    // The remembered item: found by the key search or selected last; -1 none.
    int32_t St_ItemNum = -1;

    // Sets the item index; an index of 0 or more is also remembered.
    void setItemIndex(int index);
    bool listOpen() const { return m_listOpen; }

    void showPopup() override;
    void hidePopup() override;

signals:
    void closeUp();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private slots:
    void keySearch(const QString& text);

private:
    void settle();

    TComboBoxStyle m_style = csOwnerDrawFixed;
    TKeyStyles m_keyStyles{ksEnter, ksUp};
    int32_t m_keyLen = 0;
    QString m_keyTerm = QStringLiteral(":");
    int32_t m_dropDownWidth = 0;
    bool m_listOpen = false;
    bool m_searching = false;
};
