#pragma once
// TForm1: the wizard's one form and the application's main form.
//
// Creation reads the command line, the application-information file and the
// export settings and checks the installed product's version; InitForm fills
// the start-up settings and creates the data module; the first show logs the
// operator on. The pages: "page1" introduction, "page2" data set, "page3"
// calculation conditions, "page10" form of the business outline (kept by
// "UG_G" only), "page9" statement of changes in equity (corporate
// targets only), "page4" intermediate file (gone when a parent program gave
// the path), "page5" summary. Closing sends the data set back,
// disconnects, deletes the operator's login entry, writes the target INI file
// and tells the parent window the end state.

#include "wizard/WizardCorpSettings.h"
#include "wizard/WizardEntry.h"
#include "wizard/WizardSignals.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

#include <cstdint>
#include <memory>

class QCheckBox;
class QGroupBox;
class EIBError;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class TComDataExport;
class TParentLink;
struct TProgressOptions;
class TxKikanPanel16;
class TxWizard;

// End states told to the parent and carried by the exit code.
constexpr int32_t kEndWritten = 0;
constexpr int32_t kEndCancelled = 1;
// How long the close after an end request (SIGTERM, SIGINT) may take.
constexpr int kEndDeadlineSeconds = 10;
// The last resort when the UI thread never reads an end request (or a second
// request arrives): the program ends this long after the first one.
constexpr int kEndBackstopSeconds = kEndDeadlineSeconds + 5;
constexpr int32_t kEndFailed = 2;

class TfmDataTusin;
class TDataSentakuListCtl;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // programFile: the program whose folder holds AppInfo.ini.
    TForm1(const TWizardCommandLine& cmd, const QString& programFile, QWidget* parent = nullptr);
    ~TForm1() override;

    // False when creation ended with a failure message (the program ends).
    bool Created() const { return FCreated; }
    bool InitForm();
    bool RunLogonDialog();
    // The login at first show; off in tests that log on themselves.
    bool AutoLogon = true;
    // After a successful login outside RunLogonDialog: reads the operator's
    // settings as the first show does.
    bool AfterLogon();

    int32_t EndState() const { return FEndState; }
    TComDataExport& DataExpInfo() { return *FDataExpInfo; }
    uint32_t PHandle() const { return FCmd.PHandle; }
    const QString& MyDoc() const { return FMyDoc; }
    void SetMyDoc(const QString& v) { FMyDoc = v; }

    // Pages and their checks.
    void Wizard1NextClicking(bool finalState, bool& allowChange);
    // After a click on the period panel: the target's range rules.
    void xKikanPanel3aMouseUp();
    void Wizard1NextClick(bool finalState);
    bool CheckDataSelection();
    void BuildSummary();
    int RunExport();
    // Data selection.
    void btnDataSentakuClick();
    bool SelectAndConnectData(int32_t syoriType, int32_t showSelect);
    int32_t SendDataBack();
    int32_t ReceiveData();
    int32_t CloudShareStep(int32_t direction, const QString& text);
    // The copy of a data set kept on a share folder: fetched into its local
    // working folder before it is used, stored back when it is let go.
    int32_t KyoyuDataJyusin(int32_t AKyoyuAuto);
    int32_t KyoyuDataSousin(int32_t AKyoyuAuto);
    // Corporate-edition linkage settings (nothing happens for "ST").
    void SakuseiCheck9Click();
    bool ApplyMedicalCorpLayout();
    void LoadRendoMemo();
    void SaveRendoMemo();
    // Closing.
    void btnCancelClick();
    void CloseDataConnections();
    bool IsDatConnected() const { return FDatConnected; }
    // Ends the program through the normal close when SIGTERM or SIGINT arrives,
    // with the start-up's watch when one is given (else a new one).
    void WatchTermSignals(std::unique_ptr<TTermSignalWatch> watch = nullptr);
    // An end request from outside: work under way finishes, open dialogs are
    // answered with cancel, then the form closes as the title-bar button does.
    void CloseOnRequest();

    TxWizard* Wizard1 = nullptr;
    QPushButton* btnBack = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* btnCancel = nullptr;
    QPlainTextEdit* Memo1a = nullptr;
    QPlainTextEdit* Memo1b = nullptr;
    QLabel* Label2a = nullptr;
    QPushButton* btnDataSentaku = nullptr;
    QTableWidget* listDataInfo = nullptr;
    QLabel* Label2c = nullptr;
    QLabel* Label3a = nullptr;
    QGroupBox* GroupBox3a = nullptr;
    TxKikanPanel16* xKikanPanel3a = nullptr;
    QLabel* lblKikanComment = nullptr;
    QGroupBox* GroupBox3b = nullptr;
    QRadioButton* RadioButton3a = nullptr;
    QRadioButton* RadioButton3b = nullptr;
    QGroupBox* GroupBox3c = nullptr;
    QRadioButton* RadioButton3c = nullptr;
    QRadioButton* RadioButton3d = nullptr;
    QGroupBox* GroupSyotokuRendo = nullptr;
    QCheckBox* checkSinkokuUtiwake = nullptr;
    QLabel* Label3b = nullptr;
    // "page10"; null once the page is removed for the target.
    QRadioButton* rbtn10a = nullptr;
    QRadioButton* rbtn10b = nullptr;
    QLabel* Label4a = nullptr;
    QLineEdit* Edit4a = nullptr;
    QPushButton* BitBtn4a = nullptr;
    QLabel* Label4b = nullptr;
    QPlainTextEdit* Memo5b = nullptr;
    // "page9"; null once the page is removed for the target.
    QPointer<TCorpRendoPage> Page9;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    // Enter presses the focused button, elsewhere the Next button.
    void keyPressEvent(QKeyEvent* e) override;

private:
    // Runs the handler of a user action so that no error leaves the event
    // loop: a lost connection (met here or reported below) gives the
    // lost-connection message once and the orderly end with state 2; any
    // other error is shown in Japanese and logged.
    void guarded(const char* where, const std::function<void()>& action);
    void ConnectionLost(const EIBError& e, const QString& where);
    void logOnAtStart();
    void buildForm();
    void FormCreate();
    void failCreate(const QString& message);
    void pageTexts();
    void BitBtn4aClick();
    void Wizard1PageChanged();
    // Page 3's groups top down: the tax group above the linkage items (income
    // kinds 3 and 4), or the income group, the linkage items, the tax group.
    void placePage3Groups(bool taxGroupFirst);
    void setKikanRange(int32_t stno, int32_t edno);
    int32_t runSelectionDialog(int32_t syoriType);
    bool confirmAgain(const QStringList& lines);
    // How the connection to the chosen data set ended (run off the UI thread).
    enum class TConnectStep { Connected, ConnectFailed, InfoFailed, VersionTooOld, WrongPassword, NoRight, NoBranchRight };
    TConnectStep connectAndCheck();
    TProgressOptions connectProgress() const;
    void disconnectData(bool dataListUpdate);
    void closeByCode(int32_t endState);
    // The question of ｷｬﾝｾﾙ, also asked when the user closes the window: true for Yes.
    bool askLeave();
    QString currentPageName() const;

    TWizardCommandLine FCmd;
    QString FProgramFile;
    std::unique_ptr<TParentLink> FParentLink;
    std::unique_ptr<TTermSignalWatch> FSignals;
    std::unique_ptr<TComDataExport> FDataExpInfo;
    bool FCreated = false;
    int32_t FEndState = kEndFailed;
    bool FLogonCancelled = false;  // the last login dialog was closed by the user
    bool FLogOn = false;
    bool FDatConnected = false;
    bool FDefConnected = false;
    bool FDmCreated = false;
    bool FShownOnce = false;
    bool FClosingByCode = false;
    bool FConnectionsClosed = false;
    bool FClosed = false;
    // User actions under way (see guarded()).
    int FActionDepth = 0;
    QString FErrorMessage;
    QString FMyDoc;
    QString FZenkaiDataPath;
    // The intermediate file's path as read at start: written back at close
    // when the export to a new path failed.
    QString FSavedExpFilePath;
    // The existing file the user agreed to replace in the file dialog of
    // page 4: the finish does not ask about it again.
    QString FReplaceAgreedPath;
    bool FDataSentakuFlg = false;
    // The cloud line of the data set last opened, kept past its disconnect
    // (which clears AccInf) for the receive and send steps.
    int32_t FDataCloudLine = 0;
    // The communication form of the cloud share: made on first use, never
    // shown, kept until the wizard closes.
    std::unique_ptr<TfmDataTusin> FCloudForm;
    // The catalogue for the shared-folder copies, made on first use.
    std::unique_ptr<TDataSentakuListCtl> FDataSentakuList;
    TDataSentakuListCtl& dataSentakuList();
};

// The whole program after the QApplication exists: single-instance rules,
// command line, form, initialisation, login and the message loop. Returns the
// process exit code: the end state (0 written, 1 cancelled, 2 failed or not
// started). `watch` is the start-up's watch of the end signals
// (fnWatchStartUpEndSignals); without one the program makes its own.
int fnWizardMain(const QStringList& args, std::unique_ptr<TTermSignalWatch> watch = nullptr);

// Watches the end signals from the program's first moment: until the wizard's
// window takes the watch over, an end request answers the box that waits (a
// start-up failure, another copy running) so that the program ends, and no
// box after it waits; the program is gone within kEndDeadlineSeconds whatever
// holds it, and within kEndBackstopSeconds (at once on a second request) even
// when its UI thread is stuck.
std::unique_ptr<TTermSignalWatch> fnWatchStartUpEndSignals();

// The usage text of the command line (printed for --help).
QString fnWizardUsage();
