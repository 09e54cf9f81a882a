#pragma once
// The general modal prompt of the system: a message line above one input field,
// OK and Cancel and the hint area. ProcType chooses the field: 0 text, 1 masked
// text (password), 2 editable combo box, 3 amount with its unit, 4 a pair of
// dates; any other value is laid out and checked like 0.
//
// Calling order: create, set ProcType and the properties the type needs, call
// SetPrepare(true) (lays the dialog out; later changes need another SetPrepare),
// exec(). Result 1 after an accepted OK, 2 from Cancel, Esc or the close box.
// The dialog only hides when it closes (ManualFree): the caller may prepare and
// show it again, and frees it.
//
// The character filter of InputType applies to everything that reaches the text
// field (typed keys, pasting by any route, input-method commits) and is checked
// again at OK, so a text holding a refused character is never accepted. The
// prohibited words and the combo items stay until the dialog is destroyed.

#include "platform/core/TDateTime.h"
#include "ui/FenmorEditLib.h"
#include "ui/SDI.h"

#include <QColor>
#include <QString>
#include <QStringList>

class QLabel;
class QPlainTextEdit;
class QWidget;
class TFenmorEdit;
class TFenmorExDateEdit;
class TxCheckBox;
class TxComboBox;
class TxEdit;
class TxPlButton;

// Rules of the character filter (InputType 10 digits, "-" and "."; 20 letters;
// 30 letters and digits; 40 everything but " * , / : ; < > ? \ |; other: all).
// Whether a typed character passes: Enter always does, backspace does for 10,
// 20 and 30, any other control character (Ctrl+V among them) does not for those.
bool fnInputDlgKeyAccepted(int inputType, QChar c);
// Whether a character may stand in the text of the field.
bool fnInputDlgTextCharAccepted(int inputType, QChar c);
// The text without the characters the filter refuses.
QString fnInputDlgFilterText(int inputType, const QString& text);
// Lines of a text as a string list takes them: CR LF, LF or CR end a line; a
// last line break adds no empty line.
QStringList fnInputDlgSplitLines(const QString& text);

class TInputDlgBox : public TBSDI {
    Q_OBJECT
public:
    explicit TInputDlgBox(QWidget* parent = nullptr);
    ~TInputDlgBox() override;

    int ProcType = 0;
    QString WindowTitle;
    QString MainCaption;
    QColor MainCaptionColor;
    QString InputText;
    TDateTime InputDate1, InputDate2;
    TDateTime MinDate1, MaxDate1, MinDate2, MaxDate2;
    QString InputHint;
    int InputMaxLength = 0;
    TImeMode InputImeMode = imDontCare;
    bool InputCheck = false;
    QString KinsiWordsMessage;

    // Writing any value lays the dialog out for the current properties.
    void SetPrepare(bool value);
    int InputType() const { return m_inputType; }
    void SetInputType(int value) { m_inputType = value; }
    QStringList ComboItems() const { return m_comboItems; }
    void SetComboItems(const QStringList& items) { m_comboItems = items; }
    int KingakuTani() const { return m_kingakuTani; }
    void SetKingakuTani(int value);
    // Prohibited words, one per line.
    void SetKinsiWords(const QString& text) { m_kinsiWords = fnInputDlgSplitLines(text); }
    QStringList KinsiWords() const { return m_kinsiWords; }

    // The controls (for the callers' finer settings and for tests).
    QLabel* lblMain() const { return m_lblMain; }
    QWidget* pnlText() const { return m_pnlText; }
    QWidget* pnlCombo() const { return m_pnlCombo; }
    QWidget* pnlKingaku() const { return m_pnlKingaku; }
    QWidget* pnlDate() const { return m_pnlDate; }
    TxEdit* txtInput() const { return m_txtInput; }
    TxCheckBox* btnFuseji() const { return m_btnFuseji; }
    TxComboBox* cmbInput() const { return m_cmbInput; }
    TFenmorEdit* txtKingaku() const { return m_txtKingaku; }
    QLabel* lblKingakuTani() const { return m_lblKingakuTani; }
    TFenmorExDateEdit* txtHizuke1() const { return m_txtHizuke1; }
    TFenmorExDateEdit* txtHizuke2() const { return m_txtHizuke2; }
    QPlainTextEdit* HintArea() const { return m_hintArea; }
    TxPlButton* btnOK() const { return m_btnOK; }
    TxPlButton* btnCancel() const { return m_btnCancel; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    class KeyFilter;
    void SetDisplay();
    void btnOKClick();
    void btnFusejiClick();
    void txtInputChanged();
    bool refuse(const QString& message, QWidget* focus);

    int m_inputType = 0;
    int m_kingakuTani = 0;
    QStringList m_comboItems;
    QStringList m_kinsiWords;
    bool m_filtering = false;
    QString m_lastText;

    QLabel* m_lblMain;
    QWidget* m_pnlText;
    QWidget* m_pnlCombo;
    QWidget* m_pnlKingaku;
    QWidget* m_pnlDate;
    TxEdit* m_txtInput;
    TxCheckBox* m_btnFuseji;
    TxComboBox* m_cmbInput;
    TFenmorEdit* m_txtKingaku;
    QLabel* m_lblKingakuTani;
    TFenmorExDateEdit* m_txtHizuke1;
    TFenmorExDateEdit* m_txtHizuke2;
    QPlainTextEdit* m_hintArea;
    TxPlButton* m_btnF1;
    TxPlButton* m_btnOK;
    TxPlButton* m_btnCancel;
};
