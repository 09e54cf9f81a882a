#pragma once
// The prompt the data module's IsDataPassword shows: a masked edit of letters
// and digits with the caption, hint and caption colour of the request.

#include "database/DataModuleOperator.h"

#include <QDialog>

class QLabel;
class TxEdit;
class TxPlButton;

class TDataPasswordBox : public QDialog {
    Q_OBJECT
public:
    explicit TDataPasswordBox(const TDataPasswordPromptRec& rec, QWidget* parent = nullptr);
    QString InputText() const;

    QLabel* MainCaption = nullptr;
    TxEdit* txtInput = nullptr;
    TxPlButton* btnOk = nullptr;
    TxPlButton* btnCancel = nullptr;
    void reject() override;

protected:
    void keyReleaseEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
};

// Shows the prompt modally (modal result 1 = OK) and returns the typed text in rec.
int fnShowDataPasswordPrompt(TDataPasswordPromptRec& rec);
// Installs fnShowDataPasswordPrompt as DataPasswordPromptProc.
void pcInstallDataPasswordPrompt();
