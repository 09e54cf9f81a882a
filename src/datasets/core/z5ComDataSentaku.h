#pragma once
// The data-set catalogue of the system database: the row record, the display
// texts of the working states and the single-row work of the catalogue
// controller that the data module needs (reset a row for a folder, read it by
// number or by folder, write it back).
//
// Statements run on the system database through the shared link (uAccDbLink)
// in its transaction IBTransactionDEF, with bound parameters only. Every
// statement that selects, rewrites or deletes rows of the catalogue names the
// group (GROUPID) as well as the number, so one installation's group never
// touches another group's rows. The one exception is the data lock of a share
// folder, which every group's row registering that folder carries.

#include "common/uAccRecord.h"
#include "datasets/core/uAccClasses.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>
#include <vector>

enum TNvDBStatus : uint8_t { nvdbOK, nvdbHason };
enum TNvReadKey : uint8_t { nvrkRec, nvrkPath };
enum TNvSelectType : uint8_t { nvstAll, nvstData, nvstNonData };
enum TNvSortField : uint8_t { nvsfCustom, nvsfRec, nvsfName, nvsfNendo, nvsfKikan, nvsfPath, nvsfDataVer, nvsfDataCode };
enum TNvKyoyuReadMode : uint8_t { nvrmDataBase, nvrmDir };

struct TDataListRec {
    int32_t Rec = 0;
    int32_t RowNo = 0;
    int32_t Group = 0;
    QString DataCode;
    QString DataListName;
    QString Shougou;
    int32_t Nendo = 0;
    QString Kikan;
    TDateTime Kishu;
    TDateTime Kimatu;
    int32_t NetDrive = 0;
    QString DataPath;
    QString LocalPath;
    int32_t DataKbn = 0;
    int32_t CodeKbn = 0;
    int32_t DataLock = 0;
    int32_t KyoyuLock = 0;
    int32_t Tanto = 0;
    int32_t VerMajor = 0;
    int32_t VerMinor = 0;
    int32_t VerRevision = 0;
    QString VerText;
    int32_t UpdateLock = 0;
    uint8_t GassanDataKbn = 0;
    QString Display_DataListName;
    TNvDBStatus Data_Status = nvdbOK;
    QString Yobi1;
    QString Yobi2;
    QString Yobi3;
    int32_t TempKey = 0;
    QString TempWords;
    TNvCloudShare CloudShare = nvcsUnUse;
    int32_t ReadOnly = 0;

    bool operator==(const TDataListRec&) const = default;
};
using TDataListArray = std::vector<TDataListRec>;

// Takes the client code, the company name and the data version the data set
// describes itself with into a catalogue row. What the data set leaves empty
// (a definition row that never held a code, an unreadable version) keeps what
// the row holds: the catalogue keeps what the user typed until the data set
// says otherwise.
void pcTakeDataSetDescription(const TDataInfomationRec& AInfoRec, TDataListRec& AData);
// The description of a data set that has just replaced the folder's one (a
// restore or a paste over it): the client code, list name, company name and
// version are the new data set's, empty ones included, so nothing of the
// replaced client stays beside it.
void pcTakeReplacedDataSetDescription(const TDataInfomationRec& AInfoRec, TDataListRec& AData);

// One list entry with its child rows (ChildDataCnt == ChildData.size()).
struct TDataSentakuRec {
    TDataListRec Data;
    int32_t ChildDataCnt = 0;
    TDataListArray ChildData;

    bool operator==(const TDataSentakuRec&) const = default;
};
using TDataSentakuRecArray = std::vector<TDataSentakuRec>;

// Names a share folder carries before a data set is named in it.
inline const QString AkiRyouiki = QStringLiteral("空き領域");
inline const QString AtarasiiRyouiki = QStringLiteral("新しい領域");

// The number of fixed catalogue slots (DataListCnt of the application
// information, 120 when not set).
int32_t DataListMaxCnt();

// Display text of a working state by its ordinal ("状態不明" out of range).
QString DataStatusName(int32_t AIndex);

// The local working folder of a row: DataPath without a trailing separator;
// for a row on a share (NetDrive 1) the slot folder below IBPATHDEF ("%.4d"
// of Rec), for a child row followed by the last folder name of DataPath.
QString fnDataListLocalPath(const TDataListRec& AData);

class TDataSentakuListCtl {
public:
    TDataSentakuListCtl();

    TNvAppType FAppType = nvatSA;

    int32_t DataPlaceRec() const { return FDataPlaceRec; }
    // Kept only on client/server and server-based installations (set
    // FAppType first); a data place > 0 switches to DATALIST_EX.
    void SetDataPlaceRec(int32_t value);
    const QString& DataListTableName() const { return FDataListTableNM; }

    void InitDataListRecord(TDataListRec& AData, const QString& ADataPath) const;
    // AReplaced: the folder's data set was just replaced, its description is
    // taken whole (pcTakeReplacedDataSetDescription); else the keep rule of
    // pcTakeDataSetDescription applies.
    void DataInfoRecToDataListRec(const TDataInfomationRec& AInfoRec, TDataListRec& AData, bool AReplaced = false) const;

    // Reads one row by number (and row number for a child) or by folder.
    // With AErrorTrap a database error is reported and not raised.
    void GetDataListRecord(TNvReadKey AReadKey, TDataListRec& AData, bool AErrorTrap);
    // Finds the registered folder of a local working folder (stand-alone).
    bool GetLocalPathToData(const QString& ALocalPath, TDataListRec& AData);
    // Writes the row back (a copy; the record passed is not changed).
    // AKyoyuDataNameUpdate concerns the share server's list.
    bool UpdateDataListRecord(const TDataListRec& AData, int32_t AKyoyuDataNameUpdate, bool AErrorTrap);
    bool UpdateDataListChildRecord(const TDataListRec& AData, int32_t AKyoyuDataNameUpdate, bool AErrorTrap);
    // Sets the data lock (DATALOCK, an operator number or 0) of the row that
    // registers the folder of AData now, whatever number it has been given
    // since AData was read; no other column is written. A lock is set only on
    // a row free or locked by AOperator, and taken off only from a row that
    // operator locked. Result: dlwWritten, dlwNoRow (no row of the
    // group registers the folder), dlwOtherLock (another operator's lock
    // stands) or dlwFailed (the database failed; reported with AErrorTrap).
    enum TDataLockWrite : uint8_t { dlwWritten, dlwNoRow, dlwOtherLock, dlwFailed };
    // What the user is told of dlwNoRow.
    static inline const QString DataLockNoRowText =
        QStringLiteral("データリストにこのデータの行が見つからないため、ロックは変更していません。\r"
                       "データリストを更新してからやり直して下さい。");
    TDataLockWrite UpdateDataLock(const TDataListRec& AData, int32_t ADataLock, int32_t AOperator, bool AErrorTrap);

    // --- Listing -----------------------------------------------------------
    // Readings start IBTransactionDEF when it is not active and end only what
    // they started. Rows are read as they come (no count first), so a row
    // another client adds meanwhile never fails a listing.
    TNvSelectType SelectType = nvstAll;
    int32_t SelectNendo = 0;
    QString SelectShogo;

    void Clear();
    int32_t ItemCount() const { return static_cast<int32_t>(FItemList.size()); }
    const TDataSentakuRecArray& ItemList() const { return FItemList; }
    // Hands the entries of the last Execute over to the caller, which keeps
    // them; the control is left without entries (its child list stays).
    TDataSentakuRecArray TakeItemList() { return std::exchange(FItemList, {}); }
    const TDataListArray& ItemChildList() const { return FItemChildList; }
    int32_t ItemChildCount() const { return static_cast<int32_t>(FItemChildList.size()); }
    // Copies of an entry; an index out of range gives an empty record.
    TDataSentakuRec Item(int32_t AIndex) const;
    TDataListRec ItemChild(int32_t AIndex) const;
    int32_t GetGassanChildCount(int32_t ARec) const;
    // The catalogue. AOrderText is a whole ORDER BY line of an internal caller
    // (nvsfCustom); it is never built from user input.
    void Execute(int32_t AKyoyuNozoku, TNvSortField ASortField, TNvSortType ASortType, const QString& AOrderText);
    // The share list of the drive of AKyoyuPath, stored (nvrmDataBase) or
    // rebuilt from the share folder (nvrmDir).
    void ServerExecute(TNvKyoyuReadMode AReadMode, const QString& AKyoyuPath, TNvSortField ASortField,
                       TNvSortType ASortType, const QString& AOrderText);
    // Sub-folder names of a share folder, sorted, without the two backup folders.
    static QStringList GetKyoyuDirList(const QString& APath);

    // --- Record maintenance ---------------------------------------------------
    // Every statement names the group; numbers of added areas are taken in the
    // insert itself and a number another client took meanwhile is retried.
    bool InsertDataListRecord(TDataListRec& AData, bool AErrorTrap);
    bool DeleteDataListRecord(const TDataListRec& AData, bool AErrorTrap);
    bool CopyDataListRecord(const QString& ACopyMotoPath, const QString& ACopySakiPath, int32_t AKyoyu);
    void RestoreDataRecNo();
    int32_t GetRecMax(int32_t AInc);
    bool IsExistDataPath(const QString& APath);
    int32_t GetRecNo(const QString& ADataPath);
    bool IsDataListNameMitouroku();
    void GetDataListChildRecord(TDataSentakuRec& ASelData, bool AErrorTrap);
    bool DeleteDataListChildRecord(const TDataListRec& AData, bool AErrorTrap);
    static void SetChildData_DisplayDataListName(TDataSentakuRec& AData);
    static void DeleteChildData(TDataSentakuRec& AData, int32_t ACIndex);

    // --- Share-server list ------------------------------------------------------
    bool UpdateServerDataListRecord(TDataListRec& AData, int32_t AKyoyuDataNameUpdate, bool AErrorTrap);
    bool UpdateServerDataListChildRecord(TDataListRec& AData, int32_t AKyoyuDataNameUpdate, bool AErrorTrap);
    bool DeleteServerDataListChildRecord(const TDataListRec& AData, bool AErrorTrap);
    // The next free "sv%.4d" folder name below a share path: after the highest
    // listed one, and never the name of a folder that exists there. Empty, with
    // the failure reported, when no name could be found.
    QString GetServerMaxDirName(const QString& APath, int32_t AInc);

    // --- Paths and shared copies -------------------------------------------------
    // The data folder names of a path are fnDataFolderNames (DataPath.h).
    void LocalPathToDataListRecNo(const QString& ALocalPath, int32_t& ARec);
    bool ConvLocalPathToSharePath(const QString& ALocalPath, QString& AKyoyuPath, int32_t& ANetDrive, int32_t& AKyoyuLock);
    bool GetLocalPathToDataListRec(const QString& ALocalPath, TDataSentakuRec& ADataList);
    QString GetListItemLocalPath(int32_t ARow) const;
    QString GetSharePathToLocalPath(const QString& AKyoyuPath, uint8_t AGassanDataKbn);
    // Full paths (stored form) of the sub-folders of the entry's folder / its local folder.
    QStringList DirChildDataList(const TDataSentakuRec& AData) const;
    QStringList DirChildDataList_Local(const TDataSentakuRec& AData) const;
    // Fetch and send back an entry with its child data sets (1, 0, -1 as the
    // information record's transfers). Child folders are fetched into
    // temporary folders and swapped in only when every child arrived; share
    // sub-folders are replaced only by a complete upload.
    int32_t DataDownLoad(TDataSentakuRec& AData, int32_t ASilent);
    int32_t DataUpLoad(TDataSentakuRec& AData, int32_t ASilent);
    // The lines of the last state box shown by a transfer (for the log and tests).
    const QStringList& MessageList() const { return FMessageList; }

private:
    bool cloudGate() const { return FUseCloud; }
    bool readOnlyGate() const { return FUseReadOnly; }
    QString gatedColumns() const;

    void readListRows(const QString& sql, const std::vector<std::pair<QString, int32_t>>& ints,
                      const std::vector<std::pair<QString, QString>>& texts, bool share);
    void attachChildren(const TDataListArray& children);
    QString dataPlaceLine() const;
    void showStateBox(const QString& caption, const QString& sharePath, const TDataInfomationRec& info);
    void showShareError(const QString& sharePath);

    TDataSentakuRecArray FItemList;
    TDataListArray FItemChildList;
    QStringList FMessageList;
    int32_t FDataPlaceRec = 0;
    QString FDataListTableNM = QStringLiteral("DATALIST");
    bool FUseCloud = false;
    bool FUseReadOnly = false;
};

// The cloud-share line of a data set (ACCDEF1.CLOUD_LINE, data versions newer
// than 11.0.0), mirrored into the information file on stand-alone
// installations. The data version is that of ACCVERSION row 1, as everywhere
// else. Runs in a transaction of its own on the data connection.
class TCloudShareIO {
public:
    // False after a reported failure and when the data version has no line
    // (nothing was set).
    bool UpdateCloudShareLine(const QString& AServerName, const QString& AIBPathDat, int32_t ACloud_Line);
    bool ClearCloudShareLine(const QString& AServerName, const QString& AIBPathDat)
    {
        return UpdateCloudShareLine(AServerName, AIBPathDat, 0);
    }
    // The line; 0 when there is none, the version has none, or after a reported failure.
    int32_t GetCloudShareLine(const QString& AServerName, const QString& AIBPathDat);
};
