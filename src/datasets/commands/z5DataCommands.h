#pragma once
// The commands of the data-selection dialog that move whole data sets: save
// and restore, copy and paste, the checks that guard a restore or paste, and
// the consolidation kind written afterwards.
//
// The commands take the catalogue row, its folder and the other folders as
// arguments and report through the one message function and the box hook
// below, so they run headless; the dialogs wrap them. The long steps (the
// backup worker) show the shared progress window themselves.
//
// Safety rules kept throughout:
//  - a restore goes into a scratch file and replaces the data set only when it
//    completed and validated (the backup worker); the children of a
//    consolidated target are removed only after that;
//  - a paste is copied into a hidden folder in the target first and moved
//    into place only when every file arrived; after a failed copy nothing of
//    the target changes and nothing is written into it;
//  - a pending copy remembers its source by catalogue number and folder.

#include "common/uAccRecord.h"
#include "datasets/core/DataMarks.h"
#include "datasets/core/uAccClasses.h"
#include "datasets/core/z5ComDataSentaku.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

struct TMessage2InfoRec;

// --- Rules -------------------------------------------------------------------

// The four forbidden pairs of a restore or paste (source kind onto target kind).
bool fnGassanPatternRefused(uint8_t ASourceKind, uint8_t ATargetKind);
// The lines of the refusal box.
QStringList fnGassanPatternLines();
// The difference lines of the compare check (empty: no difference). The note
// about distributed children is added for a stand-alone restore over a parent.
QStringList fnCompareDataInfoLines(const QString& AProcName, const TDataInfomationRec& ASource,
                                   const TDataInfomationRec& ATarget, bool AChildNote);
// What a paste or restore writes as consolidation kind and child count.
struct TGassanWrite {
    uint8_t Kind = 0;
    int32_t Count = 0;
    bool operator==(const TGassanWrite&) const = default;
};
std::optional<TGassanWrite> fnPasteGassanKbn(TNvAppType AAppType, uint8_t ASourceKind, uint8_t ARowKind,
                                             int32_t AChildCnt);
// The list name of a copy: the name, "～コピー", cut to 40 characters, trimmed.
QString fnCopyDataName(const QString& AName);
// A parent kind (consolidated, consolidated branch).
inline bool fnIsParentKind(uint8_t AKind) { return AKind == 1 || AKind == 2; }

// --- Commands ------------------------------------------------------------------

struct TDataCmdHooks {
    // The box with lines (refusals, differences with agreement); the modal result.
    std::function<int(TMessage2InfoRec& rec)> MessageBox;
    // Database validation of a folder (true: sound).
    std::function<bool(const QString& folder)> Validate;
    // The operator may use the data set of the folder.
    std::function<bool(const QString& folder)> Kengen;
};

class TBackupRestoreThread;

// One catalogue entry as the commands see it: the row, its folder (local) and
// its children.
struct TDataCmdTarget {
    TDataSentakuRec Entry;
    QString Folder;
};

class TDataCommandCtl {
public:
    TDataCommandCtl();

    TDataCmdHooks Hooks;
    TDataSentakuListCtl* Catalogue = nullptr;  // the list the rows belong to (not owned)

    // The pending copy: the source row with the copy's list name.
    TDataListRec FCopyData;

    // Save: 1 saved, -1 the worker failed, 0 nothing saved. With no folder
    // given, AAskFolder asks for one once the data set passed its checks
    // (false: nothing saved); the temporary work folder is refused and asked
    // again. A folder that is the desktop is refreshed a second after the save
    // so the new file shows there.
    int32_t DataBackup(const TDataCmdTarget& ARow, const QString& ABackupFolder,
                       const std::function<bool(QString& folder)>& AAskFolder = {});
    // Restore from a folder holding DataBackupFileName: 1 restored, -1 refused
    // by a check or failed, 0 nothing restored. A damaged row skips the checks
    // after the operator agrees.
    // ASourceOnServer (client/server and SBC): the backup lies in the data
    // folder on the database server and is restored there.
    // ATakeOutLock (client/server bring-back): the row is locked by its
    // take-out with this code; the restore passes that lock (the operator's
    // own, never another's), keeps the row locked throughout and releases it
    // only once the restore stands.
    // With no folder given, AAskSource asks for one (and whether it lies on
    // the database server) once the target passed its refusals: in use,
    // damage, cloud share, state and rights come before the question (false:
    // nothing restored).
    // AWhat: the road the restore is part of, in the words its refusals say
    // (a bring-back's "データの持ち帰り"; empty: "データの復元").
    int32_t DataRestore(TDataCmdTarget& ARow, const QString& ASourceFolder, bool ADamaged = false,
                        bool ASourceOnServer = false, int32_t ATakeOutLock = 0,
                        const std::function<bool(QString& folder, bool& onServer)>& AAskSource = {},
                        const QString& AWhat = QString());

    bool CheckGassanPattern(const QString& AProcName, const TDataInfomationRec& ASource, const QString& ATargetFolder,
                            uint8_t ATargetKind);
    bool CompareDataInfo(const QString& AProcName, const TDataInfomationRec& ASource, const TDataInfomationRec& ATarget,
                         uint8_t ATargetKind);
    // Writes the consolidation kind into the data set of the folder.
    void SetPasteGassanKbn(const TDataCmdTarget& ARow, uint8_t ASourceKind);

    // Copy and paste. Copy marks the source (nvdsCopy) and keeps it by Rec
    // and folder; paste copies it into the target row: 1 done, 0 not done.
    bool Copying() const { return FCopy; }
    const QString& CopyDataPath() const { return FCopyDataPath; }
    bool DataCopy(const TDataCmdTarget& ASource);
    int32_t DataPaste(TDataCmdTarget& ATarget);
    // Ends a pending copy (Escape, closing, any reload of the list).
    void EndCopy();

    // The working state of a folder as the commands check it (stand-alone):
    // nvdsNone usable, nvdsHason damaged, anything else reported and refused.
    // AUnopenable: the engine cannot open the data set (damaged); through a
    // server only the catalogue's lock then tells its state.
    TNvDataStatus CheckDataStatus(const QString& AFolder, bool AReportMissing, bool AExplain, bool AUnopenable = false);

    // Removes the distributed children of an entry: catalogue rows and folders.
    void ClearChildData(TDataSentakuRec& AEntry);

    const QStringList& MessageList() const { return FMessageList; }

private:
    int showBox(TMessage2InfoRec& rec);
    // 1 sound, ValidateShutDown shut down by an administrator (the
    // check said so; no damage), anything else damaged or not checked.
    int32_t validate(const QString& folder);
    // The validation of a road that asked first whether anyone is on the
    // data set: as validate, but a check that could not run because someone
    // is on it now (they attached after the question) answers "in use"
    // (a value of its own, never taken for damage).
    int32_t validateAsked(const QString& folder);
    bool kengen(const QString& folder);
    // `local`: a folder of this computer read by its own engine (a work folder).
    bool readDataSet(const QString& folder, TDataInfomationRec& rec, bool local = false);
    // Writes the information file's description of a folder whose data set
    // was just replaced (the new data set's alone). Both writers return why
    // the information file could not be written, in the user's words (empty:
    // written).
    QString describeReplaced(const QString& folder, const TDataInfomationRec& rec);
    QString writeStatus(const QString& folder, TNvDataStatus status);
    void copyChildData(TDataCmdTarget& ATarget, const TDataSentakuRec& ASource);

    // Where a restore works: the target, the local work folder, the file
    // restored from and the server's work folder (restore read on the server).
    struct TRestorePlace {
        QString Target;
        QString Work;
        QString WorkCopy;
        QString ServerWork;
        bool OnServer = false;
    };
    // The target's damage, state and the operator's right; false: nothing is restored.
    // `unopenable`: the engine cannot open the target's database for its damage.
    bool restoreTargetAllowed(TDataListRec& row, const QString& target, bool& damaged, bool& unopenable);
    // The source folder, the target's state once more and the backup file found there (`backup`).
    bool restoreSourceFound(const QString& ASourceFolder, const QString& target, bool onServer, bool unopenable,
                            QString& backup);
    // The target found damaged: the catalogue row marked so.
    void markDamaged(TDataListRec& row);
    // The server's work folder, or the backup copied into the local one; false after an error box.
    bool restoreWorkReady(const TRestorePlace& place, const QString& backup);
    // Whether the backup may replace the target (a damaged one once the operator agrees).
    bool restoreChecked(const TRestorePlace& place, const TBackupRestoreThread& probe, bool hasInfo, bool damaged,
                        bool targetHeld, const TDataListRec& row);
    // Restores the backup once into the work folder, checks what it holds against the target (only whom
    // it keeps of the target's users when not `compare`), removes it again.
    bool probeRestoreChecked(const TRestorePlace& place, TDataInfomationRec& sourceInfo, const TDataListRec& row,
                             bool compare = true);
    // Restores the backup into the target folder, marked as being restored meanwhile; false after a warning.
    bool restoreRun(const TRestorePlace& place, const TBackupRestoreThread& probe, bool hasInfo);
    // After a restore: the distributed children, the consolidation kind, the cloud share line, the catalogue row.
    // Returns why the information file could not be written (empty: written).
    QString restoreFinish(TDataCmdTarget& ARow, const QString& target, bool targetHeld, bool damaged);

    TDataInfomation FDataInfomation;
    QStringList FMessageList;
    bool FCopy = false;
    QString FCopyDataPath;
    int32_t FCopyRec = 0;
    TDataSentakuRec FCopySource;
    // The source of a restore as its checks saw it (company, period,
    // version, kind): a record of its own, so that a restore between a copy
    // and its paste leaves the pending copy whole.
    TDataListRec FRestoreSource;
    // The take-out lock a bring-back's restore passes (0: none).
    int32_t FTakeOutLock = 0;
    // The road of the running restore, in its refusals' words.
    QString FRestoreWhat;
};

// The server's work folder of this operator for a restore read on the server:
// the server's temporary folder (SystemDef.SERVER_TEMP, else the data folder's
// drive and ServerTempDirName) and the operator code. Empty when unknown.
QString fnServerWorkFolder(const QString& ADataFolder);
// A data set's check (ACheck: 1 sound, 0 damaged, ValidateShutDown, or
// TDM::ValidateNotChecked) that could not run while someone else is on the
// data set (they attached after the road asked; the check needs the file to
// itself) says nothing of its pages: ValidateInUse, never damage. When the
// other program has gone again, the check runs once more.
int32_t fnValidateAskedAgain(const QString& AFolder, const std::function<int32_t()>& ACheck);
// A data set's check that could not run (TDM::ValidateNotChecked: the server
// lost or not answering, a refused login) says nothing of its pages: the road
// stops and marks nothing damaged, telling the user that AWhat (the road's
// name, "データの保存" say) was stopped unless ASilent or the program is
// ending. True when AValid is such a check.
bool fnStoppedUnchecked(int32_t AValid, const QString& AWhat, bool ASilent = false);
// Whether the engine opens the data set of a folder that a road (a restore, a
// paste) is to replace. Damaged: it cannot, because the file is damaged; the
// road goes on as over damaged data. Refused: it cannot for another reason
// (another program holds the file, the server is not reached, the engine may
// not open the file): the road stops, and that was said (`AInUse` when the
// file is held, else why it could not be opened, naming `AWhat`). A folder
// without a database opens.
enum class TDataSetOpening { Opens, Damaged, Refused };
TDataSetOpening fnDataSetOpening(const QString& AFolder, const QString& AInUse, const QString& AWhat);
// Makes a desktop that shows the folder read it again (its change time is
// renewed, which file managers watching the desktop take as a change).
// False when the folder is not the desktop folder.
bool fnRefreshDesktopFolder(const QString& AFolder);

// Copies the content of a folder into another through a hidden staging folder
// in the target: the files arrive in place only when all were copied, the
// entries they replace are kept aside until every new one is in place; a
// failure leaves the target as it was. Returns false on failure.
// AStaged runs on the complete staging folder before anything of the target
// moves (false: the copy fails and the target stays as it was). Each
// database in it is copied under the engine's backup lock
// (fnCopyDataSetFile); *AHeld tells a failure because another program kept
// one of them open.
bool fnCopyFolderContent(const QString& ASource, const QString& ATarget, QString* AError = nullptr,
                         const std::function<bool(const QString& stage)>& AStaged = {}, bool* AHeld = nullptr);
// What a paste stopped half-way left behind is undone by
// fnRecoverPasteLeftovers (datasets/core/DataMarks.h).
