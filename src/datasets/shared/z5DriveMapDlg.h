#pragma once
// "共有割当": mapping a network drive. A drive letter of this office stands for
// the folder a share is mounted on; the mapping is one line of the office's
// drive map (section NETDRIVE of "drivemap.ini" in the system database's
// folder), which every machine of the office reads for stored paths.

#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QPushButton;

// The letters a new mapping may take: D to Z without those already mapped.
QStringList fnFreeDriveLetters();
// Adds (or replaces) the mapping of the letter in the office file and makes
// the map read again. Throws platform::IniError when the file cannot be written.
void pcWriteDriveMapping(const QString& ALetter, const QString& AFolder);

class TDriveMapBox : public QDialog {
    Q_OBJECT
public:
    explicit TDriveMapBox(QWidget* parent = nullptr);

    QComboBox* cmbLetter = nullptr;
    QLineEdit* txtFolder = nullptr;
    QPushButton* btnBrowse = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

    // Checks the choice and writes the mapping; the dialog closes with 1 on success.
    void btnOKClick();
    const QString& error() const { return m_error; }

private:
    QString m_error;
};

// Shows the dialog: 0 a drive was mapped, -1 cancelled. A mapping that cannot
// be written throws.
int fnDriveMapDialog(QWidget* parent);
