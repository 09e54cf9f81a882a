#pragma once
// The chooser of a computer on the network: the prompt in the body of the
// window, the computers this one knows of in a list (its own name first, then
// the names of the hosts file), "OK" and "ｷｬﾝｾﾙ". The name given before is
// selected when listed, else the first one. OK takes the selected name (it is
// disabled without one); a double click or Enter on a name takes it as well.

#include <QDialog>
#include <QString>
#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;

// This computer's name, then the host names of the hosts file (loopback
// aliases left out), each once, in file order.
QStringList fnKnownComputers(const QString& hostsFile = QStringLiteral("/etc/hosts"));

class TComputerChooser : public QDialog {
    Q_OBJECT
public:
    TComputerChooser(const QString& prompt, const QStringList& computers, const QString& current,
                     QWidget* parent = nullptr);
    // The selected name; empty without a selection.
    QString ComputerName() const;

    QLabel* Prompt = nullptr;
    QListWidget* List = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
};

// Shows the chooser over the active window. True with the chosen name in
// computerName (its value on entry is selected when listed), False on cancel.
bool fnChooseComputer(const QString& prompt, QString& computerName);
