#pragma once
// A message box for longer texts: a heading in a chosen colour, a scrollable
// read-only text area, OK and Cancel and an optional agreement check box.
// ProcType 0: OK and Cancel; 1: one "OK" button (result 1) in Cancel's place;
// 2: OK enabled only while the box is ticked; 3: the box is shown without
// effect on the buttons.

#include "common/uAccMessage.h"
#include "ui/SDI.h"

#include <QColor>
#include <QStringList>

class QLabel;
class QPlainTextEdit;
class TxCheckBox;
class TxPlButton;

struct TMessageInfoRec {
    int MessageType = 0;
    QString WindowTitle;
    QString MainCaption;
    TColor MainCaptionColor = 255;
    QStringList MessageCaption;
    QString AgreeCaption;
};

void InitMessageBoxRec(TMessageInfoRec& rec);

class TMessageBox : public TBSDI {
    Q_OBJECT
public:
    explicit TMessageBox(QWidget* parent = nullptr);

    int ProcType = 0;
    QString WindowTitle;
    QString MainCaption;
    QColor MainCaptionColor;
    QString AgreeCaption = QStringLiteral("同意する");
    TMsgDlgBtn BtnFocus = mbCancel;
    void SetMessageCaption(const QStringList& lines) { m_lines = lines; }
    void SetAgreeCheck(bool on) { m_agreeCheck = on; }
    bool GetAgreeCheck();
    void SetPrepare(bool value);

    TxPlButton* OKButton() const { return m_ok; }
    TxPlButton* CancelButton() const { return m_cancel; }
    TxCheckBox* AgreeBox() const { return m_agree; }
    QPlainTextEdit* MessageArea() const { return m_area; }
    QLabel* MainLabel() const { return m_main; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    QStringList m_lines;
    bool m_agreeCheck = false;
    bool m_agreeShown = false;
    QLabel* m_main;
    QPlainTextEdit* m_area;
    TxCheckBox* m_agree;
    TxPlButton* m_ok;
    TxPlButton* m_cancel;
};

int ShowMessageBox(TMessageInfoRec& rec);
