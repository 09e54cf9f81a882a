#pragma once
// The shared-data list: the areas of the share folder (ShareDirName at the
// root of a network drive) with their data sets, read from the share-server
// catalogue and rebuilt from the folders; the choice of one area; copy and
// paste between areas, adding an area, deleting an area's data, details and
// the list update.
//
// On this platform a "network drive" is a drive letter of the office's drive
// map (NETDRIVE) whose folder holds the share folder; the drive list is
// injectable for tests.

#include "SDI.h"
#include "uAccClasses.h"
#include "z5ComDataSentaku.h"

#include <QString>
#include <QStringList>

#include <functional>

class QComboBox;
class QPlainTextEdit;
class QTableWidget;
class QTimer;
class TxPlButton;

// The search conditions the list is filtered by (list type 1).
struct TKyoyuFilter {
    int32_t DataType = 0;
    int32_t CodeType = 0;
    QString DataCode;
    QString DataName;
    int32_t Tanto = 0;
    QString DataVer;
};
// Indexes of the entries that pass, in list order; entries that are neither
// ordinary nor consolidated are never shown.
std::vector<int32_t> fnKyoyuDataListFilter(const TDataSentakuRecArray& AList, const TKyoyuFilter& AFilter);
// The catalogue sort key of a grid column.
TNvSortField fnKyoyuSortField(int32_t ACol);
// A list row from an area's information (empty area: the "空き領域" row).
void fnKyoyuSetDataListRec(TDataListRec& AData, const TDataInfomationRec& AInfo, bool AEmpty);

// Grid columns.
namespace kycol {
enum : int { Rec, Gassan, Parent, Child, Version, Kyoyu, LockUser, UpdateLock, Status, ReadOnly, Blank,
             No, Code, Cloud, Name, Nendo, Kikan, Path, VerText, KyoyuIcon, Lock, Count };
}

class TServerSentakuBox : public TBSDI {
    Q_OBJECT
public:
    explicit TServerSentakuBox(QWidget* parent = nullptr);
    ~TServerSentakuBox() override;

    void SetPrepare(bool value);

    // Results.
    QString FDrive;
    QString FDataPath;
    QString FDataName;
    QString FKyoyuDataPath;

    // The drive letters that may hold the share folder (the drive map's
    // network drives by default).
    std::function<QStringList()> DriveCandidates;
    // Asks for a new area's name (input dialog by default); false on cancel.
    std::function<bool(QString& name)> AskAreaName;

    // Used by the selection dialog and its commands.
    TNvKyoyuStatus GetKyouyuStatus(const QString& AKyoyuPath);
    bool SetKyouyuStatus(const QString& AKyoyuPath, TNvKyoyuStatus AKyoyuStatus);
    void UpdateSereverDataListRecord(TDataListRec AData);

    // List.
    void MakeDriveList();
    void DataListRead(TNvKyoyuReadMode AReadMode);
    void DataListRefresh();
    void DataListDisplay();
    TDataListRec* GetRowDataRec(int32_t ARow);
    int32_t GetParentRowIndex(int32_t ARow) const;
    void ColumnHeaderClick(int32_t ACol);
    bool IncSearchKey(const QString& text);
    void IncSerchTimerTimer();
    void SetFuncCaption();
    QString FuncCaption(int key) const;

    // Commands.
    void F2Click();
    void DataAreaAdd();
    bool DataDelete(bool AMessage);
    void F12Click();
    void ESCClick();
    void btnListUpdateClick();

    TDataSentakuRecArray FDataList;
    std::vector<int32_t> FOutputDataList;
    TKyoyuFilter FFilter;
    int32_t FSortCol = kycol::No;
    TNvSortType FSortType = nvstAsc;
    bool FCopy = false;
    QString FCopyDataPath;
    TDataListRec FCopyData;
    int32_t FFuncMode = 0;

    QTableWidget* Grid() const { return m_grid; }
    QComboBox* DriveCombo() const { return m_drive; }

protected:
    void FormKeyUp(int& key, Qt::KeyboardModifiers shift) override;
    void FormClose() override;

private:
    void putRow(int32_t row, const TDataListRec& r, int32_t parent, int32_t child);
    void endCopy();
    int32_t focusedRow() const;
    void focusRow(int32_t row);
    TNvDataStatus CheckDataStatus(const QString& AFolder, bool ANoData, bool ABusy);
    void CheckDataArea(TDataListRec& AData);

    TDataSentakuListCtl FDataSentakuList;
    TDataInfomation FDataInfomation;
    TDataInfomationRec FDataInfomationRec;
    QString FKensakuKey;
    bool FPrepare = false;
    QComboBox* m_drive;
    QTableWidget* m_grid;
    QPlainTextEdit* m_hint;
    TxPlButton* m_keys[10];
    QTimer* m_incTimer;
};
