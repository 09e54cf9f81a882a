/*
 * Adds a search by typed code to a combo box. In the editable styles each edit runs keySearch(),
 * which notes the match in St_ItemNum and leaves the current index alone, so typing can go on
 * undisturbed. Leaving the box calls settle(), which makes the noted item current. St_ItemNum and
 * currentIndex() may therefore differ in between. A KeyLen of 0 or less turns search and settling
 * off.
 */
#include "ui/xComboBox.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>

int fnComboKeySearch(const QStringList& items, const QString& text, int keyLen, const QString& keyTerm,
                     int current, QString& keyOut)
{
    int len = keyLen;
    // The terminator counts only within the first keyLen characters: "001:abc" with length 5 gives
    // "001", with length 2 it gives "00".
    if (!keyTerm.isEmpty()) {
        const int p = text.indexOf(keyTerm);
        if (p >= 0 && p < keyLen)
            len = p;
    }
    keyOut = text.left(len);
    while (!keyOut.isEmpty() && keyOut.front().unicode() <= 32)
        keyOut.remove(0, 1);
    while (!keyOut.isEmpty() && keyOut.back().unicode() <= 32)
        keyOut.chop(1);
    if (keyOut.isEmpty())
        return -2;
    if (!text.isEmpty() && text.front().unicode() > 0x7F)
        return -3;
    const int n = int(items.size());
    // The search starts at the current item, so a longer key stays on it while it still matches.
    // With 5 items and current 3 the order is 3, 4, 0, 1, 2.
    const int from = current >= 0 && current < n ? current : 0;
    for (int i = from; i < n; ++i)
        if (items[i].startsWith(keyOut, Qt::CaseInsensitive))
            return i;
    for (int i = 0; i < from; ++i)
        if (items[i].startsWith(keyOut, Qt::CaseInsensitive))
            return i;
    return -1;
}

TxComboBox::TxComboBox(QWidget* parent) : QComboBox(parent)
{
    setStyle(csOwnerDrawFixed);
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        // A cleared index is not noted, so the last real selection survives it.
        if (index >= 0 && !m_searching)
            St_ItemNum = index;
    });
}

void TxComboBox::setStyle(TComboBoxStyle s)
{
    m_style = s;
    const bool editable = s == csDropDown || s == csSimple;
    setEditable(editable);
    if (editable) {
        setInsertPolicy(QComboBox::NoInsert);
        setCompleter(nullptr);  // the key search below chooses the item, not completion
        lineEdit()->setAcceptDrops(false);
        // The unique connection keeps a repeated setStyle() from running the search twice for each
        // edit.
        connect(lineEdit(), &QLineEdit::textEdited, this, &TxComboBox::keySearch, Qt::UniqueConnection);
    }
}

void TxComboBox::setItemIndex(int index)
{
    setCurrentIndex(index);
    // Needed besides the signal, which does not fire when the index is already current although a
    // search may have noted another item.
    if (index >= 0)
        St_ItemNum = index;
}

void TxComboBox::keySearch(const QString& text)
{
    if (m_keyLen <= 0)
        return;
    QStringList items;
    for (int i = 0; i < count(); ++i)
        items << itemText(i);
    QString key;
    const int found = fnComboKeySearch(items, text, m_keyLen, m_keyTerm, currentIndex(), key);
    if (found == -2)
        return;
    if (found == -3) {
        St_ItemNum = currentIndex();
    } else if (found >= 0) {
        St_ItemNum = found;
    } else {
        m_searching = true;
        setCurrentIndex(-1);
        m_searching = false;
        St_ItemNum = -1;
        if (isEditable()) {
            // Clearing the index also emptied the edit field, so the key is put back. setText()
            // does not raise textEdited, so no new search starts.
            lineEdit()->setText(key);
            lineEdit()->setCursorPosition(key.size());
        }
    }
    update();
}

void TxComboBox::settle()
{
    if (m_keyLen <= 0)
        return;
    // With KeyLen 3, typing 002 ends here as the full text "002:name".
    setCurrentIndex(St_ItemNum);
    if (St_ItemNum >= 0 && isEditable())
        setEditText(itemText(St_ItemNum));
}

void TxComboBox::showPopup()
{
    m_listOpen = true;
    QComboBox::showPopup();
    // The base class sizes the popup while showing it, so the width can only be set afterwards.
    if (m_dropDownWidth > 0) {
        QWidget* popup = view()->window();
        popup->resize(qMax(m_dropDownWidth, width()), popup->height());
    }
}

void TxComboBox::hidePopup()
{
    QComboBox::hidePopup();
    m_listOpen = false;
    if (m_keyLen > 0) {
        if (currentIndex() < 0 && St_ItemNum != -1)
            setCurrentIndex(St_ItemNum);
        else if (St_ItemNum >= 0 && isEditable())
            setEditText(itemText(St_ItemNum));
    }
    emit closeUp();
}

void TxComboBox::focusInEvent(QFocusEvent* e)
{
    QComboBox::focusInEvent(e);
    // Picks up an index of -1 set by the program, which the signal handler does not note; settle()
    // would otherwise bring back an older item.
    if (m_keyLen > 0 && e->reason() != Qt::PopupFocusReason)
        St_ItemNum = currentIndex();
}

void TxComboBox::focusOutEvent(QFocusEvent* e)
{
    if (e->reason() != Qt::PopupFocusReason)
        settle();
    QComboBox::focusOutEvent(e);
}

void TxComboBox::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Delete) {
        // With the cursor further inside the text and the list closed, Delete keeps its editing
        // meaning.
        const bool atStart = !isEditable() || lineEdit()->cursorPosition() == 0 || currentText().isEmpty();
        if (m_listOpen || atStart) {
            if (count() > 0) {
                St_ItemNum = 0;
                setCurrentIndex(0);
                if (isEditable())
                    setEditText(itemText(0));
            }
            e->accept();
            return;
        }
    }
    TKeyStyle style{};
    if (!m_listOpen && fnNavigationKey(e, style) && m_keyStyles.contains(style)) {
        NextDlgCtl(this, style == ksLeft || style == ksUp);
        e->accept();
        return;
    }
    QComboBox::keyPressEvent(e);
}
