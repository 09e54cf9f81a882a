#pragma once
// TLogonBox: the login dialog ("ログイン"). Operator login (AppKind 0):
// stand-alone or client/server, operator code and password (and the group in
// group-mode SBC installations), decided by the system database's procedure
// LOGONUSERTEST; on success the operator fields of SystemDef are filled, the
// connection type is stored as CONNECT in the local connection INI file and
// the dialog closes with 1. Password-only login (AppKind 1..3) and connect
// only (ProcType 2) serve the other products of the family.
//
// Every failure shows its message and leaves the dialog open for another try;
// only an exception during the login query closes it with 2. The password is
// passed to the server exactly as typed.

#include <QDialog>
#include <QString>

#include <cstdint>
#include <memory>

class EIBError;
class QGroupBox;
class QLabel;
class TAppIniCreateBox;
class TUpPasswordBox;
class TxEdit;
class TxPlButton;
class TxRadioButton;

// The lines of the box shown when the system database cannot be reached: the
// cause told apart from the error (name not found, server not answering, user
// or password refused, file held by a server on this machine, file missing);
// the engine's own text goes to the log.
QStringList fnLogonDiagnosisLines(const EIBError& AError, int32_t AProcType);

class TLogonBox : public QDialog {
    Q_OBJECT
public:
    explicit TLogonBox(QWidget* parent = nullptr);
    ~TLogonBox() override;

    bool InitFlg() const { return FInitFlg; }
    // The user closed the dialog (Esc, キャンセル, the title bar) rather than
    // the login failing.
    bool Cancelled() const { return result() == 2 && !FFailed; }
    int32_t ProcType() const { return FProcType; }
    void SetProcType(int32_t value);
    int32_t OpCode = 0;
    int32_t OpPassword = 0;
    void FixAppType(int32_t AAppType);

    TAppIniCreateBox& AppIniCreateBox() { return *FAppIniCreateBox; }

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label4 = nullptr;
    TxEdit* txtGroupID = nullptr;
    QLabel* Label5 = nullptr;
    TxEdit* txtOpCode = nullptr;
    QLabel* Label6 = nullptr;
    TxEdit* txtPassword = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    TxRadioButton* btnSA = nullptr;
    TxRadioButton* btnCS = nullptr;
    TxPlButton* btnServerSettei = nullptr;
    TxPlButton* btnUpPassword = nullptr;
    TxPlButton* OKBtn = nullptr;
    TxPlButton* CancelBtn = nullptr;

    int32_t GetConType() const;
    bool ConnectSystemDataBase();
    void OKBtnClick();
    void PasswordOKBtnClick();
    void ConnectOKBtnClick();
    bool GetEntryPassword(int32_t ACode, QString& APassword);
    bool UpdatePassword(int32_t ACode, const QString& APassword);
    void btnUpPasswordClick();

    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void btnSAClick();
    void btnServerSetteiClick();
    void runOK();
    bool checkServerSettings();
    void GetOperatorInfo(int32_t ALoginCode, QString& AOpName, int32_t& AJimusho);
    void GetOperatorRights(int32_t ALoginCode);
    void finishConnection(int32_t AConType);

    bool FInitFlg = false;
    bool FFailed = false;
    int32_t FProcType = 0;
    bool FGroup = false;
    std::unique_ptr<TAppIniCreateBox> FAppIniCreateBox;
    QString FNowPassword;
    bool FPasswordEntry = true;
    std::unique_ptr<TUpPasswordBox> FUpPasswordBox;
    bool FAO_User = false;
    int32_t FSystemLoginCode = 1;
    bool FShown = false;
};
