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

#include "datasets/core/uAccClasses.h"
#include "datasets/core/z5ComDataSentaku.h"
#include "datasets/selection/z5DataListKensaku.h"
#include "ui/SDI.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

struct TMessage2InfoRec;
class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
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
// The filter of the working search conditions.
TKyoyuFilter fnKyoyuFilterOf(const TDataKensakuRec& ARec);
// Indexes of the entries that pass, in list order; entries that are neither
// ordinary nor consolidated are never shown.
std::vector<int32_t> fnKyoyuDataListFilter(const TDataSentakuRecArray& AList, const TKyoyuFilter& AFilter);
// The difference lines of the copy's compare check (empty: no difference).
QStringList fnKyoyuCompareLines(const QString& AProcName, const TDataInfomationRec& ASource, const TDataInfomationRec& ATarget);
// The print dialog and print of the shared-data list (entries in the order given).
bool fnKyoyuListPrint(QWidget* AOwner, const TDataSentakuRecArray& AList, const std::vector<int32_t>& AOutput);
// The catalogue sort key of a grid column.
TNvSortField fnKyoyuSortField(int32_t ACol);
// A list row from an area's information (empty area: the "空き領域" row).
void fnKyoyuSetDataListRec(TDataListRec& AData, const TDataInfomationRec& AInfo, bool AEmpty);
// The paste onto a child area: the source area's database file alone takes
// the place of the child's, in one step and with the replaced file's rights
// and group; the old file stays until then. False (with *AError) when the
// child's file was left as it was.
bool fnKyoyuPasteChildData(const QString& ASourceFolder, const QString& AChildFolder, QString* AError = nullptr);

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
    // Maps a network drive ("共有割当"): 0 a drive was mapped, -1 cancelled,
    // any other value an error; an exception means the mapping could not be
    // offered. The drive-map dialog by default.
    std::function<int()> MountDialog;
    // The box with lines (state, differences with agreement, deletion); the
    // modal result. The message box by default.
    std::function<int(TMessage2InfoRec& rec)> MessageBox;
    // The lines of the last box shown.
    QStringList FMessageList;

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
    bool DataCompareCheck(const QString& AProcName, const QString& ASource, const QString& ATarget);
    void F12Click();
    void ESCClick();
    void btnListUpdateClick();
    void btnSearchClick(bool ACancel);
    void btnDataInfoClick();
    void btnMountClick();
    void cboxDataListUpdateClick();
    void F1Click();
    void DataListPrint();
    // The copy's source fetched from the cloud share (its receive folder).
    QString FCloudRecvPath;

    // The search conditions: [0] saved, [1] working (list type 1).
    std::array<TDataKensakuRec, 2> FDataKensakuRec;
    TDataListKensakuBox* DataListKensakuBox();
    QPushButton* btnMount = nullptr;
    QPushButton* btnSearchCancel = nullptr;
    QPushButton* btnSearch = nullptr;
    QPushButton* btnDataInfo = nullptr;
    QPushButton* btnListUpdate = nullptr;
    QCheckBox* cboxDataListUpdate = nullptr;
    QLabel* txtIncSerch = nullptr;

    TDataSentakuRecArray FDataList;
    std::vector<int32_t> FOutputDataList;
    int32_t FSortCol = 0;
    TNvSortType FSortType = nvstAsc;
    bool FCopy = false;
    QString FCopyDataPath;
    TDataListRec FCopyData;
    TDataSentakuRec FCopySource;  // the source entry as it was copied
    int32_t FFuncMode = 0;

    QTableWidget* Grid() const { return m_grid; }
    QComboBox* DriveCombo() const { return m_drive; }

protected:
    void FormKeyUp(int& key, Qt::KeyboardModifiers shift) override;
    void FormClose() override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void putRow(int32_t row, const TDataListRec& r, int32_t parent, int32_t child);
    void SetHints();
    int showBox(const QString& title, const QStringList& lines, const QString& agree);
    // Writes the area's working state; returns why it could not be written,
    // in the user's words (empty: written).
    QString SetDataStatus(const QString& AFolder, TNvDataStatus AStatus);
    void ClearChildData(int32_t AEntry, const QStringList& AOldChildren, const QStringList& AKeep);
    void CopyChildData(int32_t AEntry);
    bool cloudFetch(const TDataListRec& r);
    void pasteCloudSource(QString& source);
    // The folder the copy step fetched a cloud-share source into (empty: none).
    QString fetchedCloudSource() const;
    void showCallout();
    void hideCallout();
    void releaseSearch();
    void endCopy();
    int32_t focusedRow() const;
    void focusRow(int32_t row);
    TNvDataStatus CheckDataStatus(const QString& AFolder, bool ANoData, bool ABusy);
    void CheckDataArea(TDataListRec& AData);
    // True (after saying so in ARefusal) when the share marks the row's area,
    // or a folder that goes with it, as taken.
    bool AreaTaken(int32_t ARow, const QString& ARefusal);

    TDataSentakuListCtl FDataSentakuList;
    std::unique_ptr<TDataListKensakuBox> FDataListKensakuBox;
    QWidget* m_callout = nullptr;
    TDataInfomation FDataInfomation;
    TDataInfomationRec FDataInfomationRec;
    QString FKensakuKey;
    bool FPrepare = false;
    QComboBox* m_drive;
    QTableWidget* m_grid;
    QPlainTextEdit* m_hint;
    QWidget* m_bottom;
    TxPlButton* m_keys[10];
    QTimer* m_incTimer;
};

// Program start-up: "共有取得" of the data-selection dialog opens the
// shared-data list (one list per selection dialog, kept between openings),
// and the data-set commands receive cloud-share copies through the
// communication form.
void pcInstallServerSentaku();
