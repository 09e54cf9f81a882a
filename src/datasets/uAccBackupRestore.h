#pragma once
// Saving, restoring, copying and rebuilding a Firebird database through the
// services manager, with the personal-number guard of client data sets and the
// information block appended to a saved file.
//
// The work is split in two:
//  - Prepare() asks the operator what must be asked (personal numbers, the
//    management password) and checks that a restore target is not in use. It
//    talks to the operator and the data module, so it runs on the UI thread.
//  - Work() runs the services on attachments of its own. It touches no
//    window and no connection of the data module, so it may run on a worker
//    thread; progress goes to the sink it is given.
// With ToolType nvttGBak the work goes through Firebird's gbak program run on
// this machine; for a database server that has the file-manager database,
// the server's own services write and read a file in the server's temp
// folder (SystemDef.SERVER_TEMP) and the bytes travel between that file and
// the client through a FILETRANS row instead.
// Finish() ends the operation on the UI thread (a restore onto a database
// server puts the restored file in place through the server's file routine).
// Execute() does all three: Prepare here, Work through the shared long-step
// helper (a worker thread while the UI thread shows the progress window; it
// simply runs Work when there is no event loop), then Finish.
//
// A save writes the backup into a temporary file beside the target and renames
// it over the target only when it is complete, so an older backup of the same
// name survives a failed save. Personal numbers are never removed from the
// live data set: when they must stay out of a saved file, the backup is
// restored into a scratch database, the numbers are cleared there and the
// scratch database is saved in its place. A restore (and a rebuild) restores
// into a scratch file next to the target and replaces the target only after a
// complete restore; a refused or failed restore leaves the target as it was,
// and a backup file carrying the information block is never changed by it.

#include "common/uAccRecord.h"
#include "platform/db/IBError.h"
#include "ui/xBackgroundWork.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class TMyNumberIO;
namespace platform {
class RunMark;
}

enum TNvToolType : uint8_t { nvttIBComp, nvttGBak };

// The line that starts the information block of a backup file.
inline const QString ZaimuInfMarker = QStringLiteral("## PelmoraZone");

using TBackupProgressSink = std::function<void(const QString& text)>;

// A progress window with the program's animation ("progress.avi" of the
// program folder) and no cancel button.
TProgressOptions fnDataProgress(const QString& caption, const QString& text);

class TBackupRestoreThread {
public:
    TBackupRestoreThread();

    int32_t ProcType = 0;  // 0 save, 1 restore, 2 copy, 3 rebuild
    TNvToolType ToolType = nvttIBComp;
    uint8_t DataBaseType = 1;  // 0 system database, 1 client data
    QString ServerName;        // empty (or stand-alone): this machine; else through the server (fnThroughServer)
    QString DataBaseName;
    QString RecvDataBaseName;
    QString FileName;
    bool RestoreIndex = true;
    bool AddZaimuInf = false;
    bool MyNumberKakunin = false;
    bool MyNumberLogAdd = false;
    bool MyNumberClear = false;
    QString SenderName;
    // The progress window of Execute; without a caption the window names the
    // step ("データベースの保存" / "データベースの復元") and shows each stage.
    TProgressOptions Progress;

    QString Inf_Shougou;
    QString Inf_Kishu;
    QString Inf_Kimatu;
    int32_t Inf_SiwakeCnt = 0;
    int32_t Inf_TotalSiwakeCnt = 0;
    QString Inf_DataVersion;
    int32_t Inf_GassanKbn = 0;
    int32_t Inf_UseMyNumberKbn = 0;

    // Run on the restored file (its attach name) just before it takes the
    // target's place; false keeps the target as it was. What must hold in the
    // data set together with the restored contents is written here, so a
    // crash cannot leave the one without the other.
    std::function<bool(const QString& attachName)> BeforePlace;
    // The source is a byte copy of a data set its caller holds (shut down,
    // see platform::DatabaseHold), copied (2) into that data set or rebuilt
    // (3) where it lies: its header says shut down too (unless the copy
    // brought it online, as a copy on this computer does) and it is brought
    // online before its backup; neither it nor the target is asked after
    // users (nobody can attach to the held data set, nobody knows the copy).
    bool FromHeldCopy = false;
    // The caller marks the run on the server's database (platform::RunMark)
    // for longer than the worker runs (the rebuild, whose copies beside the
    // data set come before and go after it): the worker does not mark it.
    bool RunMarked = false;

    // The file a restore, copy or rebuild into `target` writes beside it
    // before it takes the target's place.
    static QString ScratchOf(const QString& target);

    bool Result() const { return FResult; }
    const TErrInfomation& ErrInfomation() const { return FErrInfomation; }
    // Why the engine's step that failed last failed, in the user's words
    // (empty when none did): a failure the worker has no words of its own for.
    const QString& FailureCause() const { return FCause; }
    bool TerminatedFlg() const { return FTerminated.load(); }
    // The lost connection that failed the run (told by Execute as the
    // program's lost-connection message), if one did.
    const std::optional<EIBError>& ConnectionLoss() const { return FLoss; }

    bool Prepare();
    void Work(const TBackupProgressSink& sink = {});
    void Finish();
    void Execute(const TBackupProgressSink& sink = {});

    void ZaimuInfClear();
    void AddZaimuInfToBackupFile(const QString& ABackupFile) const;
    // Reads the block into the Inf_ values (cleared first): 1 when a company
    // name was read. With AFileUpdateFlg the block is cut off the file, which
    // is then exactly what the backup tool wrote.
    int32_t GetZaimuInfFromBackupFile(const QString& ABackupFile);
    int32_t GetZaimuInfFromBackupFile(const QString& ABackupFile, bool AFileUpdateFlg);

private:
    void fail(const char* proc, const char* no, const QString& m1, const QString& m2);
    bool local() const;
    bool databaseExists(const QString& path) const;
    void backupDatabase(const TBackupProgressSink& sink);
    void restoreDatabase(const TBackupProgressSink& sink);
    void copyDatabase(const TBackupProgressSink& sink);
    bool runBackup(const QString& database, const QString& file);
    bool runRestore(const QString& file, const QString& target);
    // The file-manager road: attaches the file-manager database of the
    // server (false when it has none) and moves the bytes.
    bool openFileMan();
    QString serverTempFile() const;
    QString transferKey() const;
    bool fetchFromServer(const QString& serverFile, const QString& clientFile);
    bool sendToServer(const QString& clientFile, const QString& serverFile);

    bool FResult = false;
    bool FPrepared = false;
    bool FStop = false;
    bool FUseGBak = false;  // gbak runs the backups and restores of this operation
    std::shared_ptr<void> FFileMan;  // the file-manager attachment while it is used
    // Marks this run on a server's database beside which it makes its
    // scratch file, from Work until Finish has put it in place or removed it.
    std::shared_ptr<platform::RunMark> FRunMark;
    QString scratchBase() const;
    bool markRun();
    int32_t FMyNumberLogKbn = 0;
    std::shared_ptr<void> FKeptLogConnection;  // the target's log, kept over a restore
    std::shared_ptr<TMyNumberIO> FKeptLog;
    QString FPendingScratch;  // a restored file still to be put in place (server)
    QString FPendingTarget;
    TErrInfomation FErrInfomation;
    QString FCause;
    std::optional<EIBError> FLoss;
    void noteLoss(const std::exception& error);
    std::atomic<bool> FTerminated{false};
};
