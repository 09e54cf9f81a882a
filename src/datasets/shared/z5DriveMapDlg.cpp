/*
 * Lets the user tie a free drive letter to an existing folder and stores the pair in the office's
 * drive map. The dialog offers letters absent from the loaded map, checks the input on OK, writes
 * the file and reloads the map. Its result code carries the outcome to fnDriveMapDialog, which
 * turns it into a return value or an exception.
 */
#include "datasets/shared/z5DriveMapDlg.h"
#include "ui/SDI.h"

#include "common/uAccMessage.h"
#include "common/uAccRecord.h"
#include "datasets/core/DataPath.h"
#include "platform/ini/IniFile.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// A letter is taken if either the network or the local map has it: with D local and E on the
// network, the list runs from F to Z. It is empty once all 23 letters are used.
QStringList fnFreeDriveLetters()
{
    const TDataPathMap& map = DataPathMap();
    QStringList out;
    for (char c = 'D'; c <= 'Z'; ++c) {
        const QString letter(QChar::fromLatin1(c));
        if (map.NetDrive.count(letter) == 0 && map.LocalDrive.count(letter) == 0)
            out << letter;
    }
    return out;
}

void pcWriteDriveMapping(const QString& ALetter, const QString& AFolder)
{
    const QString file = fnDataPathMapFile(SystemDef.IBPATHDEF);
    if (file.isEmpty())
        throw platform::IniError("the system database's folder is not known");
    platform::IniFile ini(file);
    // The letter is stored in upper case, the form fnFreeDriveLetters looks up. cleanPath
    // normalises the folder, so "/mnt/a/../b/" becomes "/mnt/b".
    ini.WriteString(QStringLiteral("NETDRIVE"), ALetter.toUpper(), QDir::cleanPath(AFolder));
    ini.UpdateFile();
    // Must follow UpdateFile, as the reload would otherwise miss the new line. If writing throws,
    // the loaded map stays as it was.
    pcReloadDataPathMap();
}

TDriveMapBox::TDriveMapBox(QWidget* parent) : QDialog(parent)
{
    pcSetDialogFrame(this);
    setObjectName(QStringLiteral("DriveMapBox"));
    setWindowTitle(QStringLiteral("ネットワークドライブの割り当て"));
    auto* top = new QVBoxLayout(this);
    top->addWidget(new QLabel(QStringLiteral("共有フォルダをマウントしたフォルダを、ドライブに割り当てます。"), this));
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("ドライブ:"), this), 0, 0);
    cmbLetter = new QComboBox(this);
    cmbLetter->setObjectName(QStringLiteral("cmbLetter"));
    // The list shows "D:" while the item data holds the bare "D", which is what the mapping is
    // written under.
    for (const QString& l : fnFreeDriveLetters())
        cmbLetter->addItem(l + QStringLiteral(":"), l);
    grid->addWidget(cmbLetter, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("フォルダ:"), this), 1, 0);
    txtFolder = new QLineEdit(this);
    txtFolder->setObjectName(QStringLiteral("txtFolder"));
    txtFolder->setMinimumWidth(320);
    grid->addWidget(txtFolder, 1, 1);
    btnBrowse = new QPushButton(QStringLiteral("参照"), this);
    grid->addWidget(btnBrowse, 1, 2);
    top->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    top->addLayout(buttons);
    // Enter confirms the mapping; the folder browser opens only when clicked.
    btnBrowse->setAutoDefault(false);
    btnOK->setDefault(true);
    connect(btnBrowse, &QPushButton::clicked, this, [this] {
        const QString d = QFileDialog::getExistingDirectory(this, windowTitle(), txtFolder->text());
        if (!d.isEmpty())
            txtFolder->setText(d);
    });
    // Exceptions are caught here because they must not travel through Qt's event loop. The text is
    // kept in m_error and result 2 ends exec().
    connect(btnOK, &QPushButton::clicked, this, [this] {
        try {
            btnOKClick();
        } catch (const std::exception& e) {
            // The caller reports a mapping that could not be written.
            m_error = QString::fromUtf8(e.what());
            done(2);
        }
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(0); });
}

void TDriveMapBox::btnOKClick()
{
    // An empty combo box has no current data, which gives an empty letter and leads to the first
    // message. Both failed checks return without done(), so the dialog stays open for correction.
    const QString letter = cmbLetter->currentData().toString();
    const QString folder = txtFolder->text().trimmed();
    if (letter.isEmpty()) {
        fnMessageDlg(QStringLiteral("割り当てられるドライブがありません。"), mtInformation, mbOK);
        return;
    }
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        fnMessageDlg(QStringLiteral("フォルダが見つかりません。"), mtInformation, mbOK);
        return;
    }
    pcWriteDriveMapping(letter, folder);
    done(1);
}

int fnDriveMapDialog(QWidget* parent)
{
    TDriveMapBox box(parent);
    const int r = box.exec();
    // The stored error is thrown again here, outside the event loop. Results other than 1 and 2,
    // such as 0 from the cancel button or Esc, count as cancelled.
    if (r == 2)
        throw platform::IniError(box.error().toStdString());
    return r == 1 ? 0 : -1;
}
