#pragma once
// The communication "form": the state of one data-communication call and the
// operations on it. It is never shown by the cloud-share entries (the linkage
// wizard and the data-selection dialog create one, keep it and call the
// entries); every entry sets the fields it relies on.
//
// Results follow the transfer engines' rule: 0 success, 1 failure or cancel;
// every failure is shown in a message box on the spot (through fnMessageDlg)
// so callers see only the result. Long steps run through the shared
// long-step helper when there is a UI; headless they simply run.

#include "communication/TusinFtp.h"
#include "communication/TusinProtocol.h"

#include "datasets/core/z5ComDataSentaku.h"
#include "platform/core/TDateTime.h"

#include <QString>
#include <QTemporaryDir>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

class TIBDatabase;
class TIBTransaction;
namespace platform {
class OwnTransaction;
}

// The agreement box of the engines (the message box in agree mode), shown on
// the UI thread; true when the user ticked the agreement and chose OK.
bool fnTusinAgreementBox(const QString& title, const QStringList& lines, const QString& agreeCaption);

// The relay folder of a master send by process type: 1 for types 7 and 9, 2
// for 3, 3 for 5; 0 for any other type.
int32_t fnMasterFolder(int32_t procType);

class TfmDataTusin {
public:
    explicit TfmDataTusin(QWidget* owner = nullptr);
    ~TfmDataTusin();
    TfmDataTusin(const TfmDataTusin&) = delete;
    TfmDataTusin& operator=(const TfmDataTusin&) = delete;

    // --- Cloud-share entry points ---------------------------------------------
    // Upload the data set of the folder into its area (on close of the wizard).
    int32_t Cloud_Sousin(const QString& SdataPath, const QString& SCaption, int32_t iNinsyou);
    // Fetch the area's data set over the local one unless the local copy is
    // current (before connecting). 0 done, 1 not done, 5 in use and current
    // (only with iCopy 2).
    int32_t Cloud_Jyusin(const QString& JdataPath, int32_t iNinsyou, int32_t iCopy);
    // Fetch the area's data set into the receive folder (shared-data list).
    int32_t Cloud_Jyusin2(const QString& JdataPath, int32_t iNinsyou);
    // Report the area's in-use state: share value 1 (Kousin) or 2 (Kousin2).
    int32_t Cloud_Kousin(const QString& SdataPath);
    int32_t Cloud_Kousin2(const QString& SdataPath);
    // Let the user choose the data set's cloud-share area (types 25 and 26, the
    // latter during the next-year update). The choice is in FSentaku, FiLine,
    // FShogou and FSKubun afterwards. Cloud_Sentaku returns 0; Cloud_Sentaku2
    // returns 1 when the server information was not obtained, else 0.
    int32_t Cloud_Sentaku(const QString& SdataPath);
    int32_t Cloud_Sentaku2(const QString& SdataPath);

    // --- Relay requests ---------------------------------------------------------
    // 1 when the server information was read, else 0 (after its message).
    int32_t GetServerInfo();
    // True when the server accepted the in-use state; failures are reported.
    bool SetCloudShareStatus(int32_t area, int32_t share);
    bool CloudUseStart();
    // The operator and computer identity of the requests.
    void GetOpeAndPcName();
    // The serial every relay request carries as sSno: Sserial when a caller
    // set it, else the serial of the open data set (ACCDEF1.SERIAL, read into
    // AccInf), else the installation's serial (SystemDef.SERIAL).
    QString RelaySerial() const;

    // --- Engines ----------------------------------------------------------------
    // Send: backup, archive, upload, completion. 0 sent, 1 failed or cancelled.
    uint8_t DataSousin();
    // Receive: download, unpack, collate, restore. 0 received, 1 failed or cancelled.
    uint8_t DataJyusin();
    bool SaveSendData(bool showMessage);
    bool RestoreRecvData(bool showMessage);
    // Master send (types 3, 5, 7, 9) into relay folder "01", "02" or "03";
    // true when uploaded and the completion accepted. Needs the FTP address
    // and password of a preceding server-information request.
    bool MasterSousin();
    // The follow-up send to the management-analysis cloud: not part of this system.
    bool CloudFollowUpSend() { return false; }
    // The cash-book folder receive and clear of the relay dispatcher: no
    // cash-book communication is built into this system, so nothing is ever
    // received (false) and nothing is cleared.
    bool CashBookReceive(int32_t kind) { (void)kind; return false; }
    void CashBookClear(int32_t kind) { (void)kind; }
    // Deletes the data of the focused relay folder or cloud area on the server
    // after the user confirmed; true when the server deleted it.
    bool DataSakujo();
    // The catalogue rows of the operator's group into FAllSentakuListRec; the
    // count (0: none). Database errors are logged and raised.
    int32_t GetDataListRecord();
    // Writes row r of FAllSentakuListRec back into the catalogue (DATALIST,
    // DATALIST_EX or Child_DATALIST by installation and folder). Raises on failure.
    void UpdateDataListRecord(int32_t r);
    // The data module's connection to the data set of this call. DataConnect
    // also refuses (after saying so) an operator without the right to every
    // branch of the data set.
    bool DataDisconnect();
    bool DataConnect();

    // --- The data set through the form's own connection -----------------------
    bool ClearCloudLine(int32_t flag);
    bool UpdateCloudTime(TDateTime time);
    bool ReadGassanSetting();
    bool WriteGassanSetting();
    bool HasApprovedJournals();
    // Gives a distributed child made before children carried an identity its
    // identity (ChildIdentityCode), before it is saved for sending.
    bool GiveChildIdentity();
    // The cloud area number stored in the data set of the folder; -1 when it
    // cannot be read (reported).
    int32_t ReadCloudLine(const QString& folder);

    // --- State of one call --------------------------------------------------------
    int32_t FProcType = 0;
    // The serial of the relay requests (sSno): set by a caller that has its
    // own; left empty, RelaySerial() takes the open data set's serial.
    QString Sserial;
    bool bRendou = false;
    QString HIBPATHDAT;
    QString HCAPTION;
    QString HENTTEXT;
    QString _DataBackupFile_2;
    QString fOpCode, fOpNameM, fPcNameM;
    TAreaTable Area;  // the last server information (FTP address, password, entries)
    TDateTime tHizuke;
    QString sHizuke, sWHizuke;
    int32_t itDataVerMajor = 0, itDataVerMinor1 = 0, itDataVerMinor2 = 0;
    QString gassanKb, gassanSu;
    int32_t FCloudLine = 0;  // the area of the data set this call works on
    int32_t FFocusedRow = 0; // relay types: the folder row (0-based)
    QString FJDPath;         // the receive folder of process type 22
    // The grid's sort: the catalogue is read newest first when row 0 is the
    // sort row and the order is descending (the grid itself never sorts).
    TNvSortType FSortType = nvstAsc;
    int32_t FSortRow = -1;
    bool RestoreSW = false;
    QString FWorkRoot;       // the temporary folder of ComS/ComR; a private folder of this run when empty
    // The area choice of Cloud_Sentaku / Cloud_Sentaku2.
    bool FSentaku = false;
    int32_t FiLine = 0;
    QString FShogou, FSKubun;
    QString FZenkaiDataPath;  // the data folder the area list was filled for
    std::vector<TDataSentakuRec> FAllSentakuListRec;  // catalogue rows (only Data is used)
    // The password box of a delete or release (caption, check-box text, hint,
    // expected password); true when confirmed. Without one the real box is shown.
    std::function<bool(const QString& caption, const QString& check, const QString& hint, const QString& expected)>
        OnPasswordBox;
    // A row of the area table changed (deleted, released); the list redraws it.
    std::function<void(int32_t row)> OnAreaRowChanged;

    // The step list of a run: step 1..4, state 0 waiting, 1 running, 2 done.
    std::function<void(int32_t step, int32_t state, const QString& caption)> OnStep;
    // The line of the progress window changed (also shown in the window).
    std::function<void(const QString& text)> OnProgressText;
    // The agreement box (title, caption, lines, agree caption); true when the
    // user agreed to go on. Without one the run does not go on.
    std::function<bool(const QString& title, const QStringList& lines, const QString& agree)> OnAgree;

    // The window's F5 and F12 keys (the server-information failure disables them).
    std::function<void(bool enabled)> OnFunctionKeys;
    // Hides the progress window before a message.
    std::function<void()> OnHideProgress;

private:
    bool openOwn(const QString& tag);
    void closeOwn();
    QString ownFolder() const;
    bool versionAllowsCloud();
    void hideProgress();
    QString workDir(const char* name) const;
    // Whether the backup's name (_DataBackupFile_2) is one plain name, which
    // the work files are joined with; false after saying so.
    bool backupNameSound() const;
    void step(int32_t n, int32_t state, const QString& caption);
    void progressText(const QString& text);
    bool agree(const QString& title, const QStringList& lines, const QString& agreeCaption);
    // DataDisconnect then DataConnect before a cloud receive; false after the
    // reason was shown.
    bool reconnectForReceive();
    bool updateCatalogue(const QString& folder);
    TFtpSettings ftpSettings(const QString& user) const;
    // The steps every send shares. The step captions of a send, step 4 named
    // `transfer`.
    void announceSendSteps(const QString& transfer);
    // Steps 1 to 3: the backup saved, packed under the data set's password
    // and copied to the upload name, which is checked before the transfer.
    // False after an error box (`packFailed` when packing fails; `packThrew`,
    // when given, when packing raised an error, which otherwise goes on up).
    bool saveAndPack(const QString& backup, const QString& archive, const QString& upload, const QString& transfer,
                     const QString& packFailed, const QString& packThrew = QString());
    // The completion request on a fresh relay connection: `onStamp` gets the
    // reply's stamp once the reply arrived whole, before its status is judged.
    // False after an error box (no connection, a reply cut off, a status other
    // than "000").
    bool sendDone(int32_t code, const TSendDoneValues& v, const std::function<void(const TReplyStamp&)>& onStamp);
    // The checks before a receive (password, data name, the user's consent); false stops the run.
    bool receiveAllowed(bool cloud, size_t i);
    // The step captions of a receive, step 1 named `caption`.
    void announceReceiveSteps(const QString& caption);
    // The cloud use-start request; `started` is set once the server accepted it. False after an error box.
    bool receiveUseStart(int32_t folder, bool& started);
    // Steps 1 to 3: download, archive copy and unpack, the unpacked backup checked. False when stopped.
    // `unpacked` receives what the archive put into the work folder, for the clean-up.
    bool downloadAndUnpack(bool cloud, int32_t folder, const QString& caption, const QString& dir,
                           const QString& download, const QString& archive, const QString& backup,
                           QStringList& unpacked);
    // The consolidation settings of a stand-alone data set, read before the receive; false when unreadable.
    bool readGassanBeforeReceive(QString& readKb, QString& readSu);
    // Carries the consolidation settings read before the receive over to the restored data set.
    bool keepGassanSetting(const QString& readKb, const QString& readSu);
    // The relay completion request under the run's ID, then the closing message. False after an error box.
    bool relayReceiveDone(const QString& runId, int32_t folder);
    // The consolidation settings, the cloud area (relay) and the cloud time
    // of the received data set, written into the restored file before it
    // takes the data set's place.
    // False after the error was reported.
    bool settleRestored(const QString& readKb, const QString& readSu);
    // After the restore: the relay completion. False when stopped.
    bool finishReceive(bool cloud, const QString& runId, int32_t folder);
    // Releases the cloud area this run took into use, under the ID the run started with.
    void releaseReceiveArea(int32_t folder, const QString& runId);

    QWidget* FOwner = nullptr;
    std::unique_ptr<TIBDatabase> FDb;
    std::unique_ptr<TIBTransaction> FTr;
    // The own connection's transaction: started when the connection opens,
    // committed by the operation that succeeds, rolled back when it closes.
    std::unique_ptr<platform::OwnTransaction> FOwn;
    // While set, the own connection attaches this database (the restored
    // file before it is put in place) instead of the form's data set.
    QString FOwnDatabase;
    // Set by the receive: run by the restore on the restored file.
    std::function<bool()> FSettleRestored;
    // This run's own work folder (mode 0700 below the temporary folder),
    // made at the first use and removed with the engine: two users, or two
    // runs, never share the work files of a transfer.
    mutable std::unique_ptr<QTemporaryDir> FRunDir;
};
