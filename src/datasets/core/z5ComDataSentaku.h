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
// touches another group's rows.

#include "uAccClasses.h"
#include "uAccRecord.h"

#include <QString>

#include <cstdint>
#include <vector>

enum TNvDBStatus : uint8_t { nvdbOK, nvdbHason };
enum TNvReadKey : uint8_t { nvrkRec, nvrkPath };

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
    void DataInfoRecToDataListRec(const TDataInfomationRec& AInfoRec, TDataListRec& AData) const;

    // Reads one row by number (and row number for a child) or by folder.
    // With AErrorTrap a database error is reported and not raised.
    void GetDataListRecord(TNvReadKey AReadKey, TDataListRec& AData, bool AErrorTrap);
    // Finds the registered folder of a local working folder (stand-alone).
    bool GetLocalPathToData(const QString& ALocalPath, TDataListRec& AData);
    // Writes the row back (a copy; the record passed is not changed).
    // AKyoyuDataNameUpdate concerns the share server's list.
    bool UpdateDataListRecord(const TDataListRec& AData, int32_t AKyoyuDataNameUpdate, bool AErrorTrap);
    bool UpdateDataListChildRecord(const TDataListRec& AData, int32_t AKyoyuDataNameUpdate, bool AErrorTrap);

private:
    bool cloudGate() const { return FUseCloud; }
    bool readOnlyGate() const { return FUseReadOnly; }
    QString gatedColumns() const;

    int32_t FDataPlaceRec = 0;
    QString FDataListTableNM = QStringLiteral("DATALIST");
    bool FUseCloud = false;
    bool FUseReadOnly = false;
};
