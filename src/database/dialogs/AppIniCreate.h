#pragma once
// TAppIniCreateBox: the connection-settings dialog ("データサーバーの設定") and
// the only writer of the local connection INI file (SystemDef.APPINI, UTF-16LE
// with a byte-order mark). Sections APPLICATION (TOP, LEFT, WIDTH, HEIGHT,
// CONNECT) and LOCAL / SERVER / SBC (HOSTNAME, GOGLOBAL, GROUP, SYSDIR, USER,
// PASSWORD). The reading and writing methods work without showing the dialog.
//
// Values keep their case except the host name (lower case) and the database
// user (upper case): passwords and folders are case-sensitive here. The file
// holds the database password and is written readable by its owner only.
// The host name may carry the server's port as "host/port". A
// stand-alone installation keeps its system database in the local data
// folder (SystemDef.APPDATA + "/data"); a server's folder is a folder of the
// server (its root, typed by the user) followed by the fixed data folder. A
// root of the form "D:" (a settings file written for a server with drive
// letters) keeps that server's own form.

#include <QDialog>
#include <QString>

#include <cstdint>

class QLabel;
class TxEdit;
class TxPlButton;

// The server folder `dir` (a fixed folder such as "\\office\\data") below the
// root `root` of a server: "/srv" + dir gives "/srv/office/data"; a drive
// root ("D:") keeps the backslashes of a server with drive letters.
QString fnServerFolder(const QString& root, const QString& dir);
// The root of `path` that fnServerFolder joined with `dir`; for a path that
// does not end in `dir`, its drive ("D:") or, failing that, empty.
QString fnServerRootOf(const QString& path, const QString& dir);
// True for a root the dialog accepts: an absolute folder or a drive.
bool fnIsServerRoot(const QString& root);

class TAppIniCreateBox : public QDialog {
    Q_OBJECT
public:
    explicit TAppIniCreateBox(QWidget* parent = nullptr);

    bool InitFlg() const { return FInitFlg; }
    int32_t SyoriType() const { return FSyoriType; }
    void SetSyoriType(int32_t value);
    int32_t ConType() const { return FConType; }
    void SetConType(int32_t value) { FConType = value; }

    // Writes the file; throws platform::IniError when the file cannot be
    // written. Always true otherwise. AInit 1 (initialisation) writes LOCAL
    // and gives the other values their initial ones only where the file has
    // none: a file's last connection type and server settings stay.
    bool MakeLocalIniFile(int32_t AInit);
    void SetConStateIniFile(int32_t AValue);
    int32_t GetConStateIniFile();
    int32_t GetDataBaseInfoIniFile(int32_t AConType);
    int32_t GetDataBaseInfo(int32_t AConType);

    // The data folder the dialog stores for the current installation type.
    QString DataLocation() const;

    void OKBtnClick();

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    TxEdit* txtHostName = nullptr;
    TxPlButton* btnCompShow = nullptr;
    TxEdit* txtServerRoot = nullptr;
    TxEdit* txtDataPath = nullptr;
    TxEdit* txtUserName = nullptr;
    TxEdit* txtPassWord = nullptr;
    QLabel* lblUser = nullptr;
    QLabel* lblPass = nullptr;
    TxPlButton* btnOK = nullptr;
    TxPlButton* btnCancel = nullptr;

    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void btnCompShowClick();
    void btnCancelClick();
    bool FInitFlg = false;
    int32_t FSyoriType = 0;
    int32_t FConType = 1;
    QString FErrorMessage;
};
