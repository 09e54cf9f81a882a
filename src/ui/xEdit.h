#pragma once
// Single-line edit of the dialogs: Enter and the arrow keys of KeyStyles move the
// focus, the caret position on entry is chosen, the text can be read as an amount
// or an integer, a byte limit (CP932 bytes) applies to typing, input-method commits
// and pasting alike, and the kana reading typed through the input method is kept.

#include "platform/core/Currency.h"
#include "ui/FenmorEditLib.h"

#include <QClipboard>
#include <QLineEdit>

enum TCursorPos : std::uint8_t { cpAllSel, cpLeft, cpRight };
enum TBorderStyle : std::uint8_t { bsNone, bsSingle };

// Collects the reading of text typed through an input method. Linux input methods
// report no reading of a converted text, so the reading is taken from the kana the
// user composed: a commit made only of kana is the reading itself; a commit holding
// kanji takes the last all-kana preedit text of that composition. Keys typed while
// no composition is open are taken as they are.
class TKanaCapture {
public:
    void clear() { m_reading.clear(); m_lastKanaPreedit.clear(); }
    void preedit(const QString& text);
    void commit(const QString& text);
    void typed(const QString& text);
    const QString& reading() const { return m_reading; }
    void setReading(const QString& s) { m_reading = s; }

private:
    QString m_reading;
    QString m_lastKanaPreedit;
};

// Inserts text over the selection of a line edit, cut so that the whole text stays
// within maxBytes CP932 bytes (maxBytes <= 0: no limit). Returns the inserted part.
QString fnInsertWithinBytes(QLineEdit* edit, const QString& text, int maxBytes);

class TxEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TxEdit(QWidget* parent = nullptr);

    TAlignment Alignment() const { return m_alignment; }
    void setAlignment(TAlignment a);
    TBorderStyle KeyEdit3D() const { return m_edit3D; }
    void setKeyEdit3D(TBorderStyle s);
    TKeyStyles KeyStyles() const { return m_keyStyles; }
    void setKeyStyles(TKeyStyles s) { m_keyStyles = TKeyStyles::fromBits(s.bits()); }
    TCursorPos CursorPos() const { return m_cursorPos; }
    void setCursorPos(TCursorPos p) { m_cursorPos = p; }

    // The text as an amount (0 when it is none); writing 0 leaves the text alone.
    Currency Curr() const;
    void setCurr(Currency value);
    // The text as a decimal integer (0 when it is none); writing 0 leaves the text alone.
    int32_t Long() const;
    void setLong(int32_t value);

    // The reading of the last visit in half-width katakana; writing empty text is ignored.
    QString kana();
    void setKana(const QString& s);
    bool KanaSw() const { return m_kanaSw; }
    void setKanaSw(bool on) { m_kanaSw = on; }

    bool KillPaste() const { return m_killPaste; }
    void setKillPaste(bool on) { m_killPaste = on; }
    TImeMode ImeMode() const { return m_imeMode; }
    void setImeMode(TImeMode m);

    int32_t MaxLengthB() const { return m_maxLengthB; }
    void setMaxLengthB(int32_t bytes);

    // Pastes from the clipboard through the same limit as typing; refused while
    // pasting is blocked.
    void pasteFiltered(QClipboard::Mode mode = QClipboard::Clipboard);
    bool pasteBlocked() const { return m_killPaste && m_imeMode == imDisable; }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    TAlignment m_alignment = taLeftJustify;
    TBorderStyle m_edit3D = bsSingle;
    TKeyStyles m_keyStyles{ksEnter, ksUp};
    TCursorPos m_cursorPos = cpAllSel;
    bool m_kanaSw = false;
    bool m_killPaste = true;
    TImeMode m_imeMode = imDontCare;
    int32_t m_maxLengthB = 0;
    int m_savedMaxLength = 0;
    TKanaCapture m_capture;
};
