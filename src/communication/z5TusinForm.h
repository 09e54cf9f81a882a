#pragma once
// TfmDataTusinForm: the window of the communication form ("データ通信"),
// started by the module name "NvDataTusin". SetOptions takes the process type
// ("SyoriType"); ShowDisplay is the relay-server dispatcher: it checks the
// open data set and the communication identity, reads the server
// information of the three relay folders and runs the operation of the type:
//   1 data send and 2 data receive (the folder list; F12 sends into or
//     receives from the focused folder), 8 a look at the server (the list),
//   3, 7, 9 cash-book send and 5 master send (the master-send engine),
//   4, 6, 10 receive of the folder sent to this office.
// The state of a call and the engines are the TfmDataTusin the window owns.
// Requests and transfers run off the UI thread (fnRunWithProgress) with the
// Escape key swallowed for the whole run.

#include "communication/TusinProtocol.h"
#include "communication/z5DataTusin.h"
#include "ui/SDI.h"
#include "ui/uAccInterface.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TTusinAreaList;
class TfmWaitMess;

// The name of an operation in the busy messages: "データ送受信" for the OEM
// editions (OemKind 1 or 2), else "データ通信".
QString fnTusinSyorimei(int32_t oemKind);

// What the difference check and the receive checks compare: the open data
// set against one relay folder.
struct TTusinFolderDiff {
    bool Password = false;  // the folder's password is not the one of the call
    bool Company = false;   // the folder's data name is not the data set's company name
    bool Period = false;    // the folder's fiscal start is not the data set's
};
// The differences of folder `index` (0-based) of the area table, against the
// password of the call, the company name and the fiscal start ("yyyy/mm/dd").
TTusinFolderDiff fnTusinFolderDiff(const TAreaTable& area, int32_t index, const QString& password,
                                   const QString& shougou, const QString& kishu);
// The lines of the compare box for the differences: the items that differ,
// then for a differing company both names and for a differing period both
// periods (dates "yyyy/mm/dd", or the era form when eraDisplay).
QStringList fnTusinDiffLines(const TTusinFolderDiff& diff, const TAreaTable& area, int32_t index,
                             const QString& shougou, TDateTime kishu, TDateTime kimatu, bool eraDisplay);

// Registers the window under "NvDataTusin" (program start-up).
void pcRegisterDataTusin();

class TfmDataTusinForm : public TBSDI, public IProcShow {
    Q_OBJECT
public:
    explicit TfmDataTusinForm(QWidget* parent = nullptr);
    ~TfmDataTusinForm() override;

    // IProcShow
    int ShowDisplay(TIShowType showType) override;
    void SetOptions(const QStringList& value) override;

    void SetPrepare(bool value);
    bool Prepare() const { return FPrepare; }
    // The main step of the list types (1, 2): the in-use check, the step
    // list, the server information and the list. -1 when the server
    // information was read, 0 when not.
    int32_t InitProcess();
    // The difference check before a send into folder `index` (0-based):
    // 2 no difference, 1 overwrite, -1 keep.
    int32_t SabunCheck(int32_t index);
    // The receive of a folder sent to this office (types 4, 6, 10); true when
    // the folder was received and restored.
    bool CashBookReceive(int32_t index);
    // Empties a relay folder on the server (request 1752 with the call's
    // identity); true when the server emptied it.
    bool CashBookClear(int32_t index);
    // F12 of the list types: 1 sends the data set into the focused folder, 2
    // receives the folder over it; true when it went through.
    bool F12Transfer();

    TfmDataTusin& Tusin() { return FTusin; }
    int32_t ProcType() const { return FProcType; }
    TTusinAreaList* AreaList() const { return cxGrid1; }

    // State of one call.
    bool syokisw = false;
    bool FInitRunning = false;  // the main step has not returned yet
    QString syorimei;
    int32_t clsousin = 0;
    int32_t SyoriG = 0;
    bool zendatasw = false;
    bool LoaderError = false;
    bool DisConectyoyaku = false;
    bool FDatConnected = false;

    // Widgets.
    TTusinAreaList* cxGrid1 = nullptr;
    QPlainTextEdit* HintArea = nullptr;
    std::array<QPushButton*, 10> FuncButtons{};  // ESC, F1..F8, F12

    void done(int r) override;

protected:
    void FormActivate() override;
    void FormKeyUp(int& key, Qt::KeyboardModifiers shift) override;

private:
    void FormCreate();
    void SetFuncCaptions();
    void funcKey(int index);
    void setCaptionAndHelp();
    // Runs a long step off the UI thread with the progress window.
    template <class F>
    auto runLong(const QString& text, F&& work);
    bool serverInfo();
    int32_t dispatch();
    // Writes the operation-history end row under the given name.
    void putHistoryEnd(const QString& name);
    bool sendMasterData();
    int32_t sendRun();
    int32_t masterRun();
    int32_t receiveRun();
    bool reconnect();
    QString identityId() const;
    QString identityPassword() const;
    void openSteps(const QString& line3);
    void closeSteps();

    TfmDataTusin FTusin;
    QStringList FOptions;
    bool FPrepare = false;
    int32_t FProcType = 0;
    QString FSavedCaption, FSavedHelp;
    TfmWaitMess* FSteps = nullptr;
};
