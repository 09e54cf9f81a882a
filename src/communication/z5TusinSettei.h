#pragma once
// TfrmTusinSettei: the communication settings form ("通信設定"), started by the
// module name "NvTusinSettei" (process types 1 and 2) or through its cloud-share
// entries Cloud_Set and Cloud_Set2 (process types 5 and 6). It edits the
// communication ID (twelve letters or digits, shown as three groups of four
// joined by "-") and the communication password (at most six letters or
// digits) of a data set, or of its cash-book communication, and the cloud-share
// area of a data set.
//
// Saving happens only when the form is confirmed (F12): a cancel saves
// nothing, whatever the process type. The ID and the password are checked on
// save (letters and digits only; a pasted character of any other kind is
// refused with a message), and a failed save keeps the form open.

#include "ui/SDI.h"
#include "ui/uAccInterface.h"

#include <QLineEdit>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class TIBDatabase;
class TIBTransaction;

// --- Rules of the form, free of windows -------------------------------------------

// The stored ID as the edit shows it: "abcd-1234-5678" when it has exactly
// twelve characters once all spaces are removed, else empty.
QString fnTusinIdDisplay(const QString& stored);
// The ID of an edit text, as it is stored: its letters and digits joined
// without "-" (the mask's separators and blanks dropped).
QString fnTusinIdFromEdit(const QString& editText);
// True when the edit's ID is complete (twelve letters or digits, fourteen
// characters with the separators).
bool fnTusinIdComplete(const QString& editText);
// The characters the ID and password edits accept from the keyboard: letters
// and digits A-Z, a-z, 0-9 only.
bool fnTusinKeyAllowed(QChar c);
// A password that can be stored: at most six letters or digits (empty allowed).
bool fnTusinPasswordValid(const QString& password);

// True when the system has a way to the internet: a default route (IPv4 or
// IPv6) that is up, does not reject and is not on the loopback interface, as
// the kernel's routing tables list them (`tables`; "/proc/net/route" and
// "/proc/net/ipv6_route" when empty).
bool fnInternetConnected(const QStringList& tables = {});

// Registers the form under "NvTusinSettei" (program start-up).
void pcRegisterTusinSettei();

// The mask edit of the ID: mask "nnnn-nnnn-nnnn" with "_" for blanks; Enter
// (ksEnter) moves to the next control, Left/Up and Right/Down move back and
// forth when their style is in KeyStyles (default Enter and Up). Characters
// other than letters and digits are dropped; Backspace, Ctrl+C and Ctrl+V pass.
class TxMaskEdit : public QLineEdit {
    Q_OBJECT
public:
    enum TKeyStyle { ksEnter = 1, ksLeft = 2, ksUp = 4, ksRight = 8, ksDown = 16 };
    explicit TxMaskEdit(QWidget* parent = nullptr);
    int KeyStyles = ksEnter | ksUp;

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

class TfrmTusinSettei : public TBSDI, public IProcShow {
    Q_OBJECT
public:
    explicit TfrmTusinSettei(QWidget* parent = nullptr);
    ~TfrmTusinSettei() override;

    // IProcShow
    int ShowDisplay(TIShowType showType) override;
    void SetOptions(const QStringList& value) override;

    // Cloud-share settings (type 5) of the data set in the folder: 0 confirmed,
    // 9 cancelled, in use elsewhere or not connected, 1 empty folder text. The
    // chosen area is in FCLOUD_LINE afterwards.
    int32_t Cloud_Set(const QString& SdataPath);
    // The area setting (type 6) without connecting the data set; results as above.
    int32_t Cloud_Set2(const QString& SdataPath);

    void SetPrepare(bool value);
    bool Prepare() const { return FPrepare; }
    // True when the data set holds journal entries approved by an operator.
    bool fnSyouninKakunin();

    // The buttons.
    void ESCClick();
    void F12Click();
    void btnKyouyuClick();
    // The hidden login button: opens the management-analysis service's
    // login page in the browser when the system has an internet connection.
    void xURLButtonClick();

    int32_t ProcType() const { return FProcType; }

    // State of one call, read by the callers of the cloud entries.
    QString HIBPATHDAT;
    QString _DataBackupFile_2;
    bool FDatConnected = false;
    bool DisConectyoyaku = false;
    QString sHTusinID;
    int32_t hSentakugyou = 0;
    int32_t iSentakugyou = 0;
    int32_t FCLOUD_LINE = 0;
    bool FKara = false;
    bool bCanselB = false;
    bool bSettei = false;

    // Widgets.
    TxMaskEdit* txtConID = nullptr;
    QLineEdit* txtConPasswd = nullptr;
    QLabel* lblCashBook = nullptr;
    QLabel* Label5 = nullptr;
    QRadioButton* rbCloudUse = nullptr;
    QRadioButton* rbCloudNotUse = nullptr;
    QPushButton* btnKyouyu = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QPushButton* xURLButton = nullptr;
    // The routing tables the login button reads (the kernel's when empty).
    QStringList RouteTables;
    QPlainTextEdit* HintArea = nullptr;
    QPushButton* btnEsc = nullptr;
    QPushButton* btnHelp = nullptr;
    QPushButton* btnClose = nullptr;

    void done(int r) override;

protected:
    void FormKeyUp(int& key, Qt::KeyboardModifiers shift) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void FormCreate();
    void LoadSettings();
    bool SaveSettings();
    bool DataConnect();
    bool DataDisconnect();
    void resetAreaLabel();
    void setAreaLabel(int32_t area);
    bool closeChecks();
    bool saveIdAndPassword(const QString& tag, const QString& message);
    // The database the settings live in: the data module's data set for types
    // 1, 2 and 5, a connection of the form's own to HIBPATHDAT for type 6.
    bool openSettingsDb();
    void closeSettingsDb();

    QStringList FOptions;
    bool FPrepare = false;
    int32_t FProcType = 1;
    bool FAreaChosen = false;  // an area was chosen in this dialog
    QString FLoadedId;         // the ID as loaded (with "-"), for Escape
    QString FLoadedPassword;   // the password as loaded, for Escape
    std::unique_ptr<TIBDatabase> FOwnDb;
    std::unique_ptr<TIBTransaction> FTr;
};
