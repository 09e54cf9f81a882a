#pragma once
// TDataSentakuBox: the data-selection dialog ("データ選択"), started by the
// module name "NvDataSenkaku". It lists the catalogue of data sets (one data
// place at a time on client/server installations) with each entry's state,
// filters it by the operator's search conditions, and writes the chosen data
// folder into SystemDef (IBPATHDAT, IBPATHDAT_Kyoyu) or, in the modes that
// choose a target folder, into SystemDef.OneTimeDataPath.
//
// The maintenance commands behind the side buttons and some function keys
// live in another library; it fills DataSentakuCommands(). While a command's
// hook is empty its button is disabled and its key does nothing.

#include "datasets/core/uAccClasses.h"
#include "datasets/core/z5ComDataSentaku.h"
#include "datasets/core/z5DbVersionCheck.h"
#include "datasets/places/z5DataPlaceMan.h"
#include "datasets/selection/z5DataListKensaku.h"
#include "datasets/selection/z5DataSentakuLogic.h"
#include "datasets/selection/z5DataSentakuModel.h"
#include "ui/SDI.h"
#include "ui/uAccInterface.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTimer;
class QWidget;
class TDataSentakuBox;
class TGassanDataCtl;
class TInputDlgBox;
class TxAnimeProgressDialog;

// The commands another library provides. Each gets the dialog; the dialog
// recomputes its keys afterwards.
struct TDataSentakuCommands {
    using Command = std::function<void(TDataSentakuBox&)>;
    Command Copy;           // F2 with no copy source marked
    Command Paste;          // F2 in paste mode
    Command Mochidashi;     // F3 take-out (client/server)
    Command Backup;         // F6
    Command Restore;        // F7
    Command Print;          // F8
    Command DataInfo;       // "情報"
    Command DataConvert;    // "ﾃﾞｰﾀ移行"
    Command KyoyuDataDown;  // "共有取得"
    Command KyoyuDataUp;    // "共有保管"
    Command DataPlaceSettings;  // "設定" of the data-place panel
    // Mode 5 save and restore of the chosen data set to or from the backup
    // path: 1 done, anything else not done.
    std::function<int32_t(TDataSentakuBox&, const QString& backupPath)> OnlySABackup;
    std::function<int32_t(TDataSentakuBox&, const QString& backupPath)> OnlySARestore;
    // Stores the focused row's taken shared data set back on the share
    // (1 stored, 0 not); used after a maintenance command changed it.
    std::function<int32_t(TDataSentakuBox&, int32_t silent)> KyoyuDataPut;
    // Makes the focused shared row current before it is used (fetched and
    // stored back when it is still on the share); false when a step failed.
    std::function<bool(TDataSentakuBox&)> KyoyuDataSync;

    // The cloud share of "ｸﾗｳﾄﾞ", from the library of the communication forms.
    // The settings of the data set in the folder (the communication settings
    // form, kept by the dialog once made): 0 confirmed, anything else
    // cancelled or refused. The chosen area comes back in `line` (0 none) and
    // `emptyArea` tells whether the area held no data set yet.
    std::function<int32_t(TDataSentakuBox&, const QString& folder, int32_t& line, bool& emptyArea)> CloudSettings;
    // Sends the data set of the folder into its area: 0 sent, 1 to 9 failed
    // (the failure was shown).
    std::function<int32_t(TDataSentakuBox&, const QString& folder)> CloudSend;
};
TDataSentakuCommands& DataSentakuCommands();

// True while the data-conversion command runs: the dialog then ignores key
// presses and left or right clicks aimed at its own window.
extern bool DataConvertBusy;

// Registers the dialog under "NvDataSenkaku" (program start-up).
void pcRegisterDataSentaku();

// What a folder without a data set is told when one is asked of it.
QString fnNoDataSetText();
// The refusal of a lock another operator holds, as the lock column says it:
// the folder, the lock's operator (its full code) and name.
QString fnOtherOperatorLockText(const QString& AFolder, int32_t AOpCode, const QString& AOpName);

class TDataSentakuBox : public TBSDI, public IProcShow {
    Q_OBJECT
public:
    explicit TDataSentakuBox(QWidget* parent = nullptr);
    ~TDataSentakuBox() override;

    // IProcShow
    int ShowDisplay(TIShowType showType) override;
    void SetOptions(const QStringList& value) override;

    TdsProcType ProcType() const { return FProcType; }
    // A mode above 5 raises EDataSentakuOptionError and leaves the mode.
    void SetProcType(int value);
    void SetPrepare(bool value);

    // --- The list (loaded catalogue, filter, grid) ---------------------------
    int32_t DataListLoad();
    void FilterDataList();
    void DataListDisplay(int32_t AOutIndex);
    // Re-reads the row from its data set. With -1 every row: on client/server
    // installations the catalogue first closes the gaps among its added areas
    // and the list is loaded again; then row by row, stopping between rows when
    // the list update's progress window (FListProgress) was cancelled.
    void DataListRefresh(int32_t ARow);
    void DataListRelocate(int32_t ATopRow, const TDataListRec& AData);
    void SaveDataListRecord(const TDataListRec& AData);

    // Row helpers. A row outside the grid or indexes outside the list give
    // nullptr (never a stale or foreign entry).
    TDataListRec* FindRowDataRec(int32_t ARow, int32_t& AEntry, int32_t& AChild);
    TDataListRec* GetRowDataRec(int32_t ARow);
    QString GetRowDataPath(int32_t ARow);
    int32_t GetParentRow(int32_t ARow) const;
    int32_t GetOutputIndex(int32_t ARow) const;
    int32_t FocusedRow() const;
    void FocusRow(int32_t ARow, int ACol = dscol::No);

    // --- Keys and selection ----------------------------------------------------
    void SetFuncKeys();
    void SetHintTexts();
    void F12Click();
    void ESCClick();
    void FKeyClick(TFuncKey key);
    // 1 usable data, 0 no data in the folder, -1 refused, -2 empty path
    // (raised outside mode 3), -3 damaged.
    int32_t CheckDataExists(const QString& ADataPath);
    TNvDataStatus CheckDataStatus(const QString& ADataPath, bool AMissingMsg, bool AExplain);
    void WriteDataStatus(const QString& ADataPath, TNvDataStatus AStatus);
    uint8_t GetKyoyuState(uint8_t ASource, int32_t AIndex);

    // --- Grid events ------------------------------------------------------------
    // A typed character of the incremental search (the key event's text).
    bool IncSearchKey(const QString& text);
    void IncSerchTimerTimer();
    void ColumnHeaderClick(int ACol);
    // A click on the lock cell of a row (client/server).
    void LockCellClick(int32_t ARow);

    // --- Side buttons --------------------------------------------------------------
    void btnSearchClick(bool ACancel);
    void btnListUpdateClick();
    // "ｸﾗｳﾄﾞ": the cloud share of the focused row's data set (settings, the
    // first send into an empty area, the mark in the catalogue and in the
    // information file).
    void btnCloudShareClick();
    // The search-conditions dialog (made on first use).
    TDataListKensakuBox* DataListKensakuBox();

    // --- Maintenance commands of the function keys (z5DataSentakuMaint.cpp) ---
    // Each works on the focused row, reports everything it refuses or fails
    // with, and never lets an exception out.
    // F3 "新規作成": prepares the row's folder and starts the new-data module.
    void DataNewCreate();
    // F4 "領域追加" (client/server): adds an empty area under a folder name
    // the operator enters. Always true.
    bool DataAreaAdd(int32_t AMode);
    // F4 "割当解除" (stand-alone): turns a shared row back into a local empty
    // row. True when the local folder was removed or nothing was done.
    bool KyoyuDataUnassign();
    // F5 "ﾃﾞｰﾀ削除": deletes the data set of the row with its folder and
    // catalogue row. False when a deletion was attempted and failed (the
    // catalogue row then stays with whatever is left of the folder).
    bool DataDelete(bool AErrMsg);
    // F3 "分散追加" (stand-alone): adds one distributed child to a
    // consolidated entry.
    void BunsanDataAdd();
    // Marks a shared entry (and its children) taken by this machine again:
    // the share's mark first, then the catalogue row and the working copy's
    // information file. False (nothing marked) when the share's mark could
    // not be taken, e.g. another machine took the share in between.
    bool SetKyoyuTaken(TDataSentakuRec& AData);
    // The folder-name prompt of DataAreaAdd (created on first use).
    TInputDlgBox* InputDlgBox();

    // --- Child entries, shared rows, the update mark --------------------------
    // Rebuilds the children of the row's consolidated entry from the data-set
    // folders below its local folder (stand-alone).
    void ReloadChildData(int32_t ARow);
    // AAll 0: drops the row's child from its entry (memory only); otherwise
    // removes every child of the row's entry with its catalogue rows and its
    // data-set folders. False when a folder could not be deleted (its catalogue
    // rows are then kept).
    bool ClearChildData(int32_t ARow, int32_t AAll);
    void SetChildDisplayName(int32_t ARow);
    // Data places (client/server): a place is being chosen in the combo (the
    // grid and the search wait), the combo was left (the chosen place's list
    // is loaded), the places were edited (the combo is filled again).
    void cmbDataManChange();
    void cmbDataManExit();
    void DataPlaceListReload();
    // The row's database needs a structure update its update lock forbids;
    // ARecheck runs the version check again for a row marked so.
    bool CheckDbUpdate(int32_t ARow, bool ARecheck);

    // State the commands and the tests read.
    TDataSentakuListCtl FDataSentakuList;
    TDataSentakuRecArray FDataList;
    std::vector<int32_t> FOutputDataList;
    std::array<TDataKensakuRec, 2> FDataKensakuRec;
    TDataSentakuOptions FOpts;
    int32_t FSortCol = 0;
    TNvSortType FSortType = nvstAsc;
    int32_t FSelRow = 0;
    int32_t FSelOutIndex = 0;
    int32_t FFuncMode = 0;
    bool FCopy = false;
    QString FCopyDataPath;
    TDataListRec FCopyData;
    QString FDataPath;
    QString FKyoyuDataPath;
    QString FZenkaiDataPath;
    // The folder whose choice was refused, in words, for a data version of a
    // later program: leaving the dialog does not check it (and say it) again.
    QString FLaterVersionRefused;
    bool FZenkaiDataLocateFlg = true;
    bool FEscCloseFlg = false;
    QString FKensakuKey;
    int32_t FDataPlaceRec = 0;
    QString FDataPlacePath;
    TDataInfomation FDataInfomation;
    TDataInfomationRec FDataInfomationRec;
    TDbVersionCheck FDbUpdateBox;
    // Texts that many grid rows share, made once per value: the fiscal years
    // below 100 by number, and the version of the row composed last.
    std::array<QString, 100> FNendoTexts;
    std::array<int32_t, 3> FLastVersion{-1, -1, -1};
    QString FLastVersionText;

    // Widgets.
    QTableView* cxGrid1 = nullptr;
    // The fixed colour of the records of odd index (stand-alone).
    TcxStyle cxStylemeisaiEvenDef{QColor(255, 240, 225), QColor(Qt::black)};
    TDataSentakuModel* cxGridView1 = nullptr;
    QPlainTextEdit* HintArea = nullptr;
    std::array<QPushButton*, fkCount> FuncButtons{};
    QPushButton* btnKyoyuDataDown = nullptr;
    QPushButton* btnKyoyuDataUp = nullptr;
    QCheckBox* cboxKyoyuDataAuto = nullptr;
    QPushButton* btnCloudShare = nullptr;
    QPushButton* btnDataConvert = nullptr;
    QPushButton* btnSearch = nullptr;
    QPushButton* btnSearchCancel = nullptr;
    QPushButton* btnDataInfo = nullptr;
    QPushButton* btnListUpdate = nullptr;
    QWidget* pnlDataMan = nullptr;
    QComboBox* cmbDataMan = nullptr;
    QPushButton* btnDataMan = nullptr;
    QWidget* pnlBottom = nullptr;
    // The incremental-search callout's text; made with the callout by the
    // first typed character (nullptr before).
    QLabel* txtIncSerch = nullptr;
    QTimer* IncSerchTimer = nullptr;

protected:
    void FormKeyUp(int& key, Qt::KeyboardModifiers shift) override;
    void FormClose() override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

public:
    void done(int r) override;

private:
    void FormCreate();
    void DataListPrepare();
    // The grid row of a catalogue record (entry AParent of the list); the
    // caller sets what differs for a child row.
    TDataSentakuGridRow ComposeGridRow(const TDataListRec& r, int32_t AParent);
    void DeleteChildGridRecords(int32_t AEntry);
    void DataInfoToListRec(TDataListRec& r, int32_t AKind);
    void ZenkaiDataLocate();
    void ClearSelectPaths();
    void refreshOne(int32_t ARow);
    // The row refreshed after a choice was refused, unless the choice's own
    // open refused a later program's data set (which it has said).
    void refreshUnlessRefused(int32_t ARow);
    void runCommand(const TDataSentakuCommands::Command& cmd);
    void setButtonHook(QPushButton* b, bool available);
    void hideIncSearch();
    void applyColumnLayout();
    bool CanCloseQuery(int& r);
    int32_t KyoyuAutoTransfer(bool upload);
    // The share's list (and the share folder's information file) take the row.
    void UpdateServerDataList(const TDataListRec& r);
    // A shared row not fetched to this machine, described from its share
    // folder: 1 described, 0 the share holds no data set there, -1 the share
    // cannot be reached.
    int32_t describeFromShare(TDataListRec& r);
    // The same on a client of a database server, through the server's file
    // routines: -1 also when the share folder has no form the server knows.
    int32_t describeFromServerShare(TDataListRec& r);

    TdsProcType FProcType = dsptStartCall;
    QStringList FOptions;
    bool FPrepare = false;
    std::unique_ptr<TDataListKensakuBox> FDataListKensakuBox;
    // The operator's saved search conditions (list type 0).
    TDataKensakuTable FKensakuTable{0};
    // The named data places behind the combo's items.
    TDataPlaceCtl FDataPlaceCtl;
    bool FDataPlaceChanging = false;
    // The names of the named places, read from the system database.
    QStringList dataPlaceNames();
    // Fills the place combo with `names` (the caller blocks its signals).
    void listDataPlaceNames(const QStringList& names);
    // Reads the places and settles the one shown (place 0 when the one
    // remembered is gone), touching no control: its index among `names`.
    int32_t readDataPlaces(QStringList& names);
    // No catalogue row of the group has a list name and a company name.
    bool listNamesUnregistered();
    QWidget* FCallout = nullptr;
    void makeCallout();
    QString FShownHint;
    // Created on first use by the maintenance commands.
    std::unique_ptr<TInputDlgBox> FInputDlgBox;
    std::unique_ptr<TGassanDataCtl> FGassanDataCtl;
    TGassanDataCtl& GassanDataCtl();
    void SetRowLock(TDataListRec& AData, bool AOn);
    int32_t KyoyuPutSilent(int32_t ARow);
    // Runs the maintenance command a key caption names (F3 to F5).
    void runMaintCommand(const QString& ACaption);

    // Mode 2, stand-alone: the automatic sharing switched off while the dialog
    // chooses the renewal's target, put back on close.
    int32_t FBackup_KyoyuDataAutoCopy = 0;
    // Folder names found while rebuilding child entries.
    QStringList FDirList;

public:
    // The progress window of the list update while it runs ("更新"): the full
    // refresh shows its row count there and stops when it is cancelled.
    TxAnimeProgressDialog* FListProgress = nullptr;
};
