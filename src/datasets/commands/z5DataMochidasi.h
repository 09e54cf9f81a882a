#pragma once
// The take-out and bring-back question: which way a data set of the database
// server travels to and from this computer.

#include "ui/SDI.h"

class QPlainTextEdit;
class TxPlButton;
class TxRadioButton;

class TDataMochidashiBox : public TBSDI {
    Q_OBJECT
public:
    explicit TDataMochidashiBox(QWidget* parent = nullptr);

    // Setting it fills the dialog.
    void SetPrepar(bool value);
    int ProcType = 0;      // kept; the dialog does not use it
    int DataSyoriKbn = 0;  // in: non-zero preselects bringing back; out: 0 take out, 1 bring back
    int DataLockKbn = 0;   // 1: the data set is taken out already

    TxRadioButton* btnMochidashi() const { return m_out; }
    TxRadioButton* btnMochikaeri() const { return m_back; }
    TxPlButton* btnOK() const { return m_ok; }
    TxPlButton* btnCancel() const { return m_cancel; }

protected:
    void FormKeyUp(int& key, Qt::KeyboardModifiers shift) override;
    void showEvent(QShowEvent* e) override;

private:
    void SetDisplay();
    void btnOKClick();

    bool FPrepare = false;
    TxRadioButton* m_out;
    TxRadioButton* m_back;
    TxPlButton* m_ok;
    TxPlButton* m_cancel;
    QPlainTextEdit* m_hint;
};
