// The send and receive engines of the communication form, the backup before
// sending and the restore after receiving, and the cloud-share entries that
// run them.

#include "communication/z5DataTusin.h"

#include "communication/CkTusinWrap.h"
#include "communication/TusinCompare.h"
#include "communication/TusinEscapeGuard.h"
#include "communication/TusinFtp.h"
#include "communication/TusinLog.h"
#include "communication/TusinTransport.h"

#include "common/uAccFunction2Text.h"
#include "common/uAccMessage.h"
#include "common/uAccRecord.h"
#include "communication/z5TusinAreaList.h"
#include "database/DataModule.h"
#include "database/DataSetOwner.h"
#include "datasets/core/uAccClasses.h"
#include "datasets/uAccBackupRestore.h"
#include "platform/core/FileAccess.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBError.h"
#include "platform/db/IBSQL.h"
#include "platform/os/FileOps.h"
#include "platform/os/RunFolder.h"
#include "ui/xBackgroundWork.h"
#include "ui/z5MessageDlg.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>
#include <stdexcept>

namespace {

// Goes in front of AccInf.PASWORD both when saveAndPack locks an archive and when
// downloadAndUnpack opens one. The two must build the same text: with a changed prefix, archives
// already lying on the server could no longer be unpacked.
const QString kArchivePrefix = QStringLiteral("QT5817");

// Blocks the calling thread. A complete send passes here five times (once in announceSendSteps,
// three times in saveAndPack, once at the end), which adds 5 x 480 ms = 2.4 s; a complete receive
// also makes five calls.
void stepPause()
{
    QThread::msleep(480);
}

// True means that no file is left under the name, so a file that was never there counts as
// success. That lets the same call serve both for clearing a place before writing and for the
// clean-up after a run that stopped early.
bool removeIfExists(const QString& path)
{
    return !QFile::exists(path) || QFile::remove(path);
}

void errorBox(const QString& text, TMsgDlgButtons buttons = mbOK)
{
    fnMessageDlg(text, mtError, buttons);
}

// Empties the place of one of the program's work folders: a link found in its
// place goes as a link, and what it points to stays. True when nothing is
// left under the name.
bool clearWorkFolder(const QString& path)
{
    // Both tests are needed: exists() follows a link and answers false for one whose target is
    // gone, while isSymLink() still sees the link itself.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        QString why;
        if (!platform::fileops::removePath(path, &why))
            qCWarning(lcTusin) << "the work folder could not be cleared:" << why;
    }
    // The answer comes from looking at the disk again, not from the result of the removal, so a
    // removal that failed is logged above and turns into false here.
    return !QFileInfo::exists(path) && !QFileInfo(path).isSymLink();
}

// Copies `from` over `to`: `from` must exist and an old `to` is removed first;
// each failure is shown with its own text and ends the copy.
bool copyOver(const QString& from, const QString& to, const QString& missing, const QString& notRemoved,
              const QString& notCopied)
{
    if (!QFile::exists(from)) {
        errorBox(missing, mbYes);
        return false;
    }
    // QFile::copy never overwrites, so an old target has to be gone first or the copy below would
    // fail.
    if (!removeIfExists(to)) {
        errorBox(notRemoved, mbYes);
        return false;
    }
    if (!QFile::copy(from, to)) {
        errorBox(notCopied, mbYes);
        return false;
    }
    platform::GiveNewAccess(to);
    return true;
}

// A null date gives an empty text, and 1 April 2024 gives "2024/04/01". The texts go into the
// backup's information block, where RestoreRecvData treats a block with number, start and end all
// empty as invalid.
QString ymd(TDateTime d)
{
    return d.isNull() ? QString() : d.toQDateTime().date().toString(QStringLiteral("yyyy/MM/dd"));
}

// The Japanese explanation shown to the user; the error's class and its own
// text go to the log.
QString exceptionText(const std::exception& e)
{
    return fnTusinErrorText(e);
}

// The data folder of a stand-alone installation is local; elsewhere it is a
// path on the database server.
QString databaseFile(const QString& folder)
{
    // Only a stand-alone folder may be handled with QDir, which follows the rules of this
    // computer.
    if (AppType == nvatSA)
        return QDir(folder).filePath(DataFileName);
    // The separator is taken from the path itself, because the server may run another system than
    // this computer. "D:\data" is joined with a backslash, "/srv/data" with a slash, and a folder
    // that already ends with its separator gets no second one.
    const QString sep = folder.contains(QLatin1Char('\\')) ? QStringLiteral("\\") : QStringLiteral("/");
    return folder.endsWith(sep) ? folder + DataFileName : folder + sep + DataFileName;
}

} // namespace

// Returns a path below FWorkRoot when that is set, else below the private run folder, which the
// first call creates and later calls reuse. The named subfolder itself is not created; the engines
// do that with mkpath. An empty name gives the root folder. Because the run folder may have to be
// made, the call can raise an error.
QString TfmDataTusin::workDir(const char* name) const
{
    // With FWorkRoot set no run folder is made, so nothing here removes the root at the end: its
    // files stay until a step deletes them.
    if (!FWorkRoot.isEmpty())
        return QDir(FWorkRoot).filePath(QString::fromLatin1(name));
    if (!FRunDir) {
        const QString base = !SystemDef.TEMP.isEmpty() ? SystemDef.TEMP : QDir::tempPath();
        QString why;
        FRunDir = platform::makeRunFolder(base, QStringLiteral("rendo-tusin"), &why);
        if (!FRunDir) {
            // Nothing is written anywhere else: the run stops with the reason.
            qCWarning(lcTusin) << "no work folder below" << base << ":" << why;
            throw std::runtime_error(
                QStringLiteral("通信用の作業フォルダを作成できませんでした。(%1)").arg(base).toStdString());
        }
    }
    return QDir(FRunDir->path()).filePath(QString::fromLatin1(name));
}

// Both engines call this before they ask or announce anything. SaveSendData and RestoreRecvData
// call it again because they are public and can be run without the engines.
bool TfmDataTusin::backupNameSound() const
{
    // The work files are removed and overwritten by this name: a name that
    // is not one plain name could reach outside the work folder.
    if (platform::fileops::isPlainEntryName(_DataBackupFile_2))
        return true;
    qCWarning(lcTusin) << "refused the backup file name" << _DataBackupFile_2;
    errorBox(QStringLiteral("　\r\nバックアップファイル名（%1）が、作業フォルダの中のファイル名として使えないため、"
                            "処理を中止しました。\r\n ")
                 .arg(_DataBackupFile_2));
    return false;
}

void TfmDataTusin::progressText(const QString& text)
{
    fnSetProgressText(text);
    if (OnProgressText)
        OnProgressText(text);
}

void TfmDataTusin::step(int32_t n, int32_t state, const QString& caption)
{
    qCDebug(lcTusin).noquote() << "step" << n << state << caption;
    if (OnStep)
        OnStep(n, state, caption);
}

bool TfmDataTusin::agree(const QString& title, const QStringList& lines, const QString& agreeCaption)
{
    if (!OnAgree) {
        qCWarning(lcTusin) << "no agreement box: the run does not go on";
        return false;
    }
    return OnAgree(title, lines, agreeCaption);
}

// --- The data module's connection ------------------------------------------------

bool TfmDataTusin::DataDisconnect()
{
    // The data set is closed first, then an open transaction on the system database is committed.
    // Having nothing to close counts as success, so the call may be repeated freely. Errors never
    // leave the method: they are logged and become false.
    try {
        if (DM && DM->IBDatabaseDAT.Connected())
            DM->fnAccDatDisConnected(ownFolder(), true, false, false);
        if (DM && DM->IBTransactionDEF.Active())
            DM->IBTransactionDEF.Commit();
        return true;
    } catch (const std::exception& e) {
        qCWarning(lcTusin) << "disconnecting the data set failed:" << e.what();
        return false;
    }
}

bool TfmDataTusin::DataConnect()
{
    if (!DM)
        return false;
    bool ok = true;
    try {
        // A data set that is already open is kept and AccInf is not read again. A caller that
        // needs fresh values has to call DataDisconnect first, as the cloud entries do.
        // fnGetAccInfo runs only after the connection succeeded.
        if (!DM->IBDatabaseDAT.Connected())
            ok = DM->fnAccDatConnected(SystemDef.SERVERNAME, ownFolder(), true) && DM->fnGetAccInfo();
        if (DM->IBTransactionDEF.Active())
            DM->IBTransactionDEF.Commit();
    } catch (const std::exception& e) {
        qCWarning(lcTusin) << "connecting the data set failed:" << e.what();
        ok = false;
    }
    if (!ok) {
        fnMessageDlg(QStringLiteral("　\r\nデータの接続に失敗したため、データ選択画面を開きます。\r\n "), mtWarning, mbOK);
        return false;
    }
    // An operator who may not work on every branch of the data set neither
    // fetches nor sends it, whichever road calls (the linkage's connection
    // refuses such an operator too).
    bool allowed = false;
    // `allowed` starts as false, so an error while reading the rights refuses the operator just as
    // missing rights do. The connection made above stays open on this refusal; the cloud entries
    // close it with the DataDisconnect at their end.
    try {
        allowed = DM->IsAuthSitenZentai(SystemDef.OPCODE);
    } catch (const std::exception& e) {
        qCWarning(lcTusin) << "the branch rights could not be read:" << e.what();
    }
    if (!allowed) {
        qCWarning(lcTusin) << "operator" << SystemDef.OPCODE << "lacks branch rights on" << ownFolder();
        fnMessageDlg(QStringLiteral("このデータを扱う権限が不足しています。（支店毎の処理権限をすべて有していない）"), mtWarning, mbOK);
        return false;
    }
    return true;
}

// The disconnect is what makes DataConnect read AccInf anew, and the area number, password and
// name of the receive come from there. When connecting fails, the box shown here comes after the
// one DataConnect may already have shown.
bool TfmDataTusin::reconnectForReceive()
{
    if (!DataDisconnect()) {
        errorBox(QStringLiteral("DBの切断に失敗したので、クラウドシェアの受信ができません。"));
        return false;
    }
    if (!DataConnect()) {
        errorBox(QStringLiteral("受信先データの接続に失敗したので、クラウドシェアの受信ができません。"));
        return false;
    }
    return true;
}

// --- Backup before sending ---------------------------------------------------------

bool TfmDataTusin::SaveSendData(bool showMessage)
{
    if (!backupNameSound())
        return false;
    const QString folder = ownFolder();
    // A distributed child goes out carrying its identity, so that the copy
    // the branch keeps, and every save the branch sends back, is known as
    // this child when it is consolidated.
    if (AccInf.GassanDataKbn == 10 && !GiveChildIdentity())
        return false;
    TDataInfomation info;
    info.SetAppType(AppType);
    // The folder state is kept for stand-alone installations only. An error while writing it is
    // logged and swallowed inside the lambda, so that a state file that cannot be written does not
    // stop the backup.
    auto status = [&](TNvDataStatus s) {
        try {
            if (AppType == nvatSA)
                info.WriteIniFileDataStatus(folder, s);
        } catch (const std::exception& e) {
            qCWarning(lcTusin) << "the folder state was not written:" << e.what();
        }
    };
    status(nvdsBack);
    bool ok = false;
    try {
        TBackupRestoreThread w;
        w.ProcType = 0;
        // The tool follows the place of the database: databaseFile gives a local path for a
        // stand-alone installation and a server path otherwise. RestoreRecvData makes the same
        // choice for its target, so the two have to be changed together.
        w.ToolType = AppType == nvatSA ? nvttIBComp : nvttGBak;
        w.DataBaseType = 1;
        w.ServerName = SystemDef.SERVERNAME;
        w.DataBaseName = databaseFile(folder);
        // This must stay the same path as `backup` in DataSousin, because saveAndPack looks for
        // the file there after this method returns. The folder has to exist already; DataSousin
        // creates it before step 1.
        w.FileName = QDir(workDir("ComS")).filePath(_DataBackupFile_2);
        w.RestoreIndex = true;
        // The block is emptied before it is filled, so nothing but the values set below travels.
        // The receiving side reads it back with GetZaimuInfFromBackupFile and compares it with its
        // own data set before overwriting anything.
        w.ZaimuInfClear();
        w.AddZaimuInf = true;
        w.Inf_Shougou = AccInf.SHOUGOU;
        w.Inf_Kishu = ymd(AccInf.KISHU);
        w.Inf_Kimatu = ymd(AccInf.KIMATU);
        // The journal counts need an open data set. Without a connection they keep what
        // ZaimuInfClear left, and the backup goes on.
        if (DM && DM->IBDatabaseDAT.Connected()) {
            w.Inf_SiwakeCnt = DM->GetYukouSiwakeCount(QString());
            w.Inf_TotalSiwakeCnt = DM->GetSiwakeCount(QString());
        }
        // A cloud send takes the version from the itDataVer fields, which must be filled before
        // this point; the other types take it from AccInf. Parts 3, 2 and 1 become "3.2.1".
        if (FProcType == 20)
            w.Inf_DataVersion = QStringLiteral("%1.%2.%3").arg(itDataVerMajor).arg(itDataVerMinor1).arg(itDataVerMinor2);
        else
            w.Inf_DataVersion =
                QStringLiteral("%1.%2.%3").arg(AccInf.DataVerMajor).arg(AccInf.DataVerMinor).arg(AccInf.DataVerRev);
        w.Inf_GassanKbn = AccInf.GassanDataKbn;
        w.Inf_UseMyNumberKbn = AccInf.UseMyNumberKbn;
        w.SenderName = FProcType == 20 ? QStringLiteral("クラウドシェア送信") : QStringLiteral("データ送信");
        w.Execute();
        ok = w.Result();
        // The worker's own explanation is shown whatever showMessage says. showMessage governs
        // only the general box below, so one failure can bring up two boxes.
        if (!ok && !w.ErrInfomation().ErrMessage1.isEmpty())
            fnMessageDlg(w.ErrInfomation().ErrMessage1 + QStringLiteral("\r") + w.ErrInfomation().ErrMessage2, mtWarning,
                         mbYes);
    } catch (const std::exception& e) {
        qCWarning(lcTusin) << "the backup before sending failed:" << e.what();
        ok = false;
    }
    // Reached after success, failure and a caught error alike, so the backup state set before the
    // try does not stay behind in the folder.
    status(nvdsNone);
    if (!ok && showMessage)
        errorBox(QStringLiteral("データの保存に失敗しました。\r保存処理を中止しました。"));
    return ok;
}

// --- Restore after receiving --------------------------------------------------------

bool TfmDataTusin::RestoreRecvData(bool showMessage)
{
    // Cleared first, so that each early return below leaves it false; it takes the real result
    // only in the last lines.
    RestoreSW = false;
    if (!backupNameSound())
        return false;
    const QString recv = QDir(workDir("ComR")).filePath(_DataBackupFile_2);
    if (!QFile::exists(recv)) {
        fnMessageDlg(QStringLiteral("この場所には、バックアップファイル(%1)がありませんでした。").arg(_DataBackupFile_2)
                         + QStringLiteral("\r"),
                     mtInformation, mbOK);
        return false;
    }
    const QString work = QDir(!SystemDef.APPTEMP.isEmpty() ? SystemDef.APPTEMP : workDir("")).filePath(QStringLiteral("TusinRestore"));
    if (!clearWorkFolder(work) || !QDir().mkpath(work)) {
        fnMessageDlg(QStringLiteral("ワーク領域にファイルをコピー出来なかったため、復元処理は失敗しました。"), mtInformation, mbOK);
        return false;
    }
    // Removes the work folder on every way out, including the database that the check restores
    // into it. It is declared before the worker `w`, and locals are destroyed in reverse order, so
    // the worker is gone before its files are deleted.
    struct WorkGuard {
        QString Path;
        ~WorkGuard() { clearWorkFolder(Path); }
    } guard{work};
    // The restore works on a copy in its own folder. The received file in ComR stays untouched
    // until DataJyusin deletes it.
    const QString copy = QDir(work).filePath(_DataBackupFile_2);
    if (!QFile::copy(recv, copy)) {
        fnMessageDlg(QStringLiteral("ワーク領域にファイルをコピー出来なかったため、復元処理は失敗しました。"), mtInformation, mbOK);
        return false;
    }
    platform::GiveNewAccess(copy);
    const QString folder = FProcType == 22 ? FJDPath : ownFolder();
    TBackupRestoreThread w;
    // Type 22 restores into a separate receive folder and is not compared with a data set, so its
    // information block is not even read.
    const bool hasInfo = FProcType != 22 && w.GetZaimuInfFromBackupFile(copy, true) == 1;
    bool refused = false;
    bool ok = false;
    TDataInfomation info;
    info.SetAppType(AppType);
    const QString target = databaseFile(folder);
    try {
        // The comparison needs something to compare with. It is skipped for type 22 and for a
        // stand-alone folder that has no data file yet. On a server it always runs, because the
        // target path there cannot be tested from this computer.
        if (FProcType != 22 && (AppType != nvatSA || QFile::exists(target))) {
            progressText(QStringLiteral("照合チェック中、しばらくお待ちください…"));
            TDataInfomationRec source;
            info.InitRecord(source);
            // The file is restored into the work folder first when it holds
            // no information block, or when others read and write the data
            // set: the tables it would give them are read there.
            const QString check = QDir(work).filePath(QStringLiteral("check"));
            const bool others = fnDataSetHasOtherUsers(folder);
            if (!hasInfo || others) {
                QDir().mkpath(check);
                // This trial restore always uses the local tool and a path in the work folder,
                // even when the data set itself lies on a server. It leaves the user's data set
                // alone, so a backup that cannot be restored is found here, before anything is
                // closed or replaced.
                TBackupRestoreThread probe;
                probe.ProcType = 1;
                probe.ToolType = nvttIBComp;
                probe.DataBaseType = 1;
                probe.DataBaseName = QDir(check).filePath(DataFileName);
                probe.FileName = copy;
                probe.Execute();
                if (!probe.Result()) {
                    fnMessageDlg(probe.ErrInfomation().ErrMessage1 + QStringLiteral("\r") + probe.ErrInfomation().ErrMessage2,
                                 mtWarning, mbOK);
                    return false;
                }
            }
            // The ownership question is asked only when others use the data set. It reads the
            // tables of the copy in `check`, which is why `others` alone is enough to force the
            // trial restore above.
            const QString what = QStringLiteral("データの受信");
            if (TDataSetReach received; others && fnReadDataSetReach(check, received, true)
                                        && !fnDataSetOwnerKept(folder, what, received)) {
                refused = true;
                return false;
            }
            if (hasInfo) {
                // An empty text means that the two consolidation kinds go together. This has to
                // happen before DataDisconnect below, since closing the data set empties AccInf
                // and its kind would be lost.
                const QString refusal = fnGassanRefusal(AccInf.GassanDataKbn, w.Inf_GassanKbn);
                if (!refusal.isEmpty()) {
                    fnMessageDlg(refusal, mtWarning, mbOK);
                    return false;
                }
                source.Shougou = w.Inf_Shougou;
                source.Kishu = w.Inf_Kishu;
                source.Kimatu = w.Inf_Kimatu;
                source.Siwake = w.Inf_SiwakeCnt;
                source.TotalSiwake = w.Inf_TotalSiwakeCnt;
                source.UseMyNumberKbn = w.Inf_UseMyNumberKbn;
            } else {
                // No information block: compared from the copy restored in
                // this computer's work folder.
                TDataInfomation local;
                local.GetLocalDataInfoRec(check, source);
            }
            // From here on AccInf no longer describes the data set. Code that needs its values
            // must run above this line or work from a saved copy, as DataJyusin does with the ID
            // and the serial.
            DataDisconnect();
            TDataInfomationRec targetRec;
            info.InitRecord(targetRec);
            info.GetDataInfoRec(folder, targetRec);
            // The results of the two readers are not looked at; a record with all three of these
            // fields empty is what marks a failed read. One filled field is enough to go on. The
            // same test follows for the target.
            if (source.Shougou.isEmpty() && source.Kishu.isEmpty() && source.Kimatu.isEmpty()) {
                fnMessageDlg(QStringLiteral("復元処理元のデータ情報が不正です。\r"), mtWarning, mbYes);
                return false;
            }
            if (targetRec.Shougou.isEmpty() && targetRec.Kishu.isEmpty() && targetRec.Kimatu.isEmpty()) {
                fnMessageDlg(QStringLiteral("復元処理先のデータ情報が不正です。\r"), mtWarning, mbYes);
                return false;
            }
            const QStringList blocks = fnCompareBlocks(QStringLiteral("復元"), source, targetRec, SystemDef.NengoSwitch == 1);
            // Without differences no question is asked. With differences the user has to agree,
            // and since agree() answers false when no OnAgree is set, a run without a box stops
            // here with the old data set in place.
            if (!blocks.isEmpty()
                && !agree(QStringLiteral("データ照合チェックの結果"), blocks, QStringLiteral("データ復元処理の続行に同意します。"))) {
                refused = true;
                return false;
            }
        }
        // Type 22 empties its receive folder and builds it anew. Every other type replaces a real
        // data set, which must be closed first.
        if (FProcType == 22) {
            if (!clearWorkFolder(folder)) {
                fnMessageDlg(QStringLiteral("ワーク領域にファイルをコピー出来なかったため、復元処理は失敗しました。"),
                             mtInformation, mbOK);
                return false;
            }
        } else {
            // Needed even though the comparison closes the data set too: for a stand-alone folder
            // without a data file that branch was skipped. A second call with nothing open does no
            // harm.
            DataDisconnect();
        }
        progressText(QStringLiteral("復元中、しばらくお待ちください…"));
        QDir().mkpath(folder);
        // Marks the folder as being restored; the block after the try sets it back, also when the
        // restore raised an error.
        if (AppType == nvatSA && FProcType != 22)
            info.WriteIniFileDataStatus(folder, nvdsRest);
        w.ProcType = 1;
        // The receive folder of type 22 is on this computer even when the data sets are on a
        // server. It therefore takes the local tool, no server name and a path built with QDir,
        // whatever the installation.
        w.ToolType = AppType == nvatSA || FProcType == 22 ? nvttIBComp : nvttGBak;
        w.DataBaseType = 1;
        w.ServerName = FProcType == 22 ? QString() : SystemDef.SERVERNAME;
        w.DataBaseName = FProcType == 22 ? QDir(folder).filePath(DataFileName) : target;
        w.FileName = copy;
        w.MyNumberKakunin = false;
        w.MyNumberLogAdd = true;
        w.SenderName = FProcType < 20 ? QStringLiteral("データ受信") : QStringLiteral("クラウドシェア受信");
        // The worker restores into a scratch file beside the target and puts
        // it in place only when the restore is complete, with the settings
        // this receive keeps already written into it.
        if (FSettleRestored) {
            // While the settings are written, the form's own connection is pointed at the restored
            // scratch file. Without FOwnDatabase they would go into the old data set, which is
            // about to be replaced. The guard clears the name again even when an error is raised,
            // so later operations reach the real data set.
            w.BeforePlace = [this](const QString& restored) {
                FOwnDatabase = restored;
                const auto back = qScopeGuard([this] { FOwnDatabase.clear(); });
                return FSettleRestored();
            };
        }
        w.Execute();
        ok = w.Result();
        if (!ok)
            fnMessageDlg(w.ErrInfomation().ErrMessage1 + QStringLiteral("\r") + w.ErrInfomation().ErrMessage2, mtWarning,
                         mbOK);
        // Only types 2 and 21 update the catalogue. A failure there is a warning and leaves `ok`
        // true, because the restored data set is already in place.
        if (ok && (FProcType == 2 || FProcType == 21) && !updateCatalogue(folder))
            fnMessageDlg(QStringLiteral("データは復元されましたが、データ一覧の更新に失敗しました。"), mtWarning, mbOK);
    } catch (const std::exception& e) {
        qCWarning(lcTusin) << "the restore after receiving failed:" << e.what();
        ok = false;
    }
    // Stands outside the try so that a restore that raised an error comes here as well. A failure
    // to write the state does not change the result of the restore.
    if (AppType == nvatSA && FProcType != 22) {
        try {
            info.WriteIniFileDataStatus(folder, nvdsNone);
        } catch (const std::exception&) {
        }
    }
    if (!refused && !ok && showMessage)
        errorBox(QStringLiteral("データの復元に失敗しました。\r復元処理を中止しました。"));
    RestoreSW = ok;
    return ok;
}

bool TfmDataTusin::updateCatalogue(const QString& folder)
{
    // Without the system database there is no row to write, and this counts as success; otherwise
    // every such restore would end with a catalogue warning.
    if (!DM || !DM->IBDatabaseDEF.Connected()) {
        qCInfo(lcTusin) << "no system database: the catalogue row is left as it is";
        return true;
    }
    try {
        // The restored data set's own values, read from its folder.
        TDataInfomation info;
        info.SetAppType(AppType);
        TDataInfomationRec rec;
        info.InitRecord(rec);
        if (info.GetDataInfoRec(folder, rec) != 1)
            return false;
        // Row 0 of the catalogue buffer carries them into the table that
        // holds the data set's row.
        if (FAllSentakuListRec.empty())
            FAllSentakuListRec.resize(1);
        // Row 0 serves as the carrier, so a list that was loaded before no longer shows its own
        // first row afterwards. Fields that are not assigned below keep what that row held.
        TDataListRec& row = FAllSentakuListRec[0].Data;
        row.DataListName = rec.DataListName;
        row.DataPath = folder;
        // Server installations store the path with forward slashes: "D:\data\a" is written as
        // "D:/data/a". Stand-alone paths are kept as they are.
        if (AppType != nvatSA)
            row.DataPath.replace(QLatin1Char('\\'), QLatin1Char('/'));
        row.Nendo = rec.Nendo;
        row.Kishu = fnStrToDateTimeDef(rec.Kishu);
        row.Kimatu = fnStrToDateTimeDef(rec.Kimatu);
        row.VerMajor = rec.VerMajor;
        row.VerMinor = rec.VerMinor;
        row.VerRevision = rec.VerRevision;
        row.VerText = rec.VerText;
        row.UpdateLock = rec.UpdateLock;
        row.ReadOnly = rec.ReadOnly;
        // Raises on failure; the handler below turns that into false, so the caller only warns and
        // keeps the restored data.
        UpdateDataListRecord(0);
        return true;
    } catch (const std::exception& e) {
        // The row's writer has rolled back what it started.
        qCWarning(lcTusin) << "the catalogue row was not updated:" << e.what();
        return false;
    }
}

// Address and password come from Area, so a server-information request must have succeeded before.
// Port and timeout come from the relay configuration. `user` is the data set's WEB_HOLDER in both
// engines.
TFtpSettings TfmDataTusin::ftpSettings(const QString& user) const
{
    TFtpSettings s;
    const TRelayConfig c = fnRelayConfig();
    s.Host = Area.Ftp_Add;
    s.Port = c.FtpPort;
    s.User = user;
    s.Password = Area.Ftp_Pass;
    s.ConnectTimeoutMs = c.ConnectTimeoutMs;
    s.HideProgress = OnHideProgress;
    // What travels is an archive: a copy a stopped upload left counts when
    // it is a whole one.
    s.IsWhole = fnArchiveWhole;
    return s;
}

// --- Steps every send shares --------------------------------------------------------

void TfmDataTusin::announceSendSteps(const QString& transfer)
{
    step(1, 1, QStringLiteral("送信用データ保存　実行中"));
    step(2, 0, QStringLiteral("送信用データ圧縮"));
    step(3, 0, QStringLiteral("送信用データ暗号化"));
    step(4, 0, transfer);
    stepPause();
}

bool TfmDataTusin::saveAndPack(const QString& backup, const QString& archive, const QString& upload,
                               const QString& transfer, const QString& packFailed, const QString& packThrew)
{
    // Step 1: the backup.
    if (!SaveSendData(true))
        return false;
    // A step is marked as done only after its work succeeded. When something fails, the list keeps
    // showing the step that was running.
    step(1, 2, QStringLiteral("送信用データ保存　終了"));
    step(2, 1, QStringLiteral("送信用データ圧縮　実行中"));
    stepPause();
    // Step 2: the archive, locked with the data set's own password.
    if (!removeIfExists(archive)) {
        errorBox(QStringLiteral("旧圧縮ファイルが削除出来ません。"), mbYes);
        return false;
    }
    // Checked although the save reported success, so that a missing file gets its own message
    // instead of a packing error.
    if (!QFile::exists(backup)) {
        errorBox(QStringLiteral("　\r\nバックアップファイルが見つかりません。\r\n "), mbYes);
        return false;
    }
    try {
        // The password is that of the open data set, so AccInf must still describe the data set
        // being sent. Whoever receives the archive needs the same password in their own copy,
        // which is why receiveAllowed compares the passwords before any download.
        if (!ZipWithPassword(backup, archive, kArchivePrefix + AccInf.PASWORD)) {
            errorBox(packFailed, mbYes);
            return false;
        }
    } catch (const std::exception& e) {
        // Without a text of its own the error goes on to the caller's handler. DataSousin passes
        // one, so a packing error there is named as such instead of appearing as a general send
        // error.
        if (packThrew.isEmpty())
            throw;
        qCWarning(lcTusin) << "packing failed:" << e.what();
        errorBox(packThrew, mbYes);
        return false;
    }
    stepPause();
    step(2, 2, QStringLiteral("送信用データ圧縮　終了"));
    step(3, 1, QStringLiteral("送信用データ暗号化　実行中"));
    // Step 3: the upload copy.
    if (!copyOver(archive, upload, QStringLiteral("　\r\n圧縮ファイルが見つかりません。\r\n "),
                  QStringLiteral("旧ワークファイルが削除出来ません。"), QStringLiteral("　\r\n暗号失敗\r\n ")))
        return false;
    step(3, 2, QStringLiteral("送信用データ暗号化　終了"));
    // Step 4 is only set to running here. The transfer belongs to the caller, which also has to
    // mark the step as done.
    step(4, 1, transfer + QStringLiteral("　実行中"));
    stepPause();
    if (!QFile::exists(upload)) {
        errorBox(QStringLiteral("　\r\n暗号化ファイルが見つかりません。\r\n "), mbYes);
        return false;
    }
    return true;
}

bool TfmDataTusin::sendDone(int32_t code, const TSendDoneValues& v, const std::function<void(const TReplyStamp&)>& onStamp)
{
    std::unique_ptr<TRelayConnection> conn;
    try {
        conn = std::make_unique<TRelayConnection>(fnRelayConfig());
    } catch (const std::exception& e) {
        qCWarning(lcTusin) << "send completion" << code << ": no connection:" << e.what();
        errorBox(QStringLiteral("　\r\nサーバーに接続出来ません。(完了処理)\r\n "));
        return false;
    }
    QString status;
    try {
        TReplyReader reply = conn->Send(fnSendDoneRequest(code, v));
        // The completion reply carries its stamp in the compact form, while the replies to a use
        // start carry the separated form and are read with fnSeparatedStamp. The two readers
        // cannot be swapped.
        const TReplyStamp stamp = fnCompactStamp(reply.Line(5));
        status = fnReplyStatus(reply.Line(6));
        // The reply's stamp is taken only once the whole reply arrived.
        onStamp(stamp);
    } catch (const std::exception& e) {
        // A reply cut off (also a graceful close) leaves the completion
        // unconfirmed: never reported as a success.
        qCWarning(lcTusin) << "send completion" << code << "not confirmed:" << e.what();
        errorBox(QStringLiteral("　\r\n送信エラー\r\n "));
        return false;
    }
    // Closes the connection before a possible error box, so it does not stay open for as long as
    // the user leaves the box on the screen.
    conn.reset();
    if (status != QLatin1String("000")) {
        errorBox(QStringLiteral("　\r\nサーバーエラー(") + status + QStringLiteral(")\r\n "));
        return false;
    }
    return true;
}

// --- Send engine -----------------------------------------------------------------------

uint8_t TfmDataTusin::DataSousin()
{
    // Types from 20 up work on a cloud area, lower ones on a relay folder. The file names, the
    // start request, the completion code and the messages all follow from this one flag.
    const bool cloud = FProcType >= 20;
    if (!backupNameSound())
        return 1;
    if (!cloud) {
        const QString ask = QStringLiteral("　\r\n中継サーバーの No.") + QString::number(FFocusedRow + 1)
                            + QStringLiteral(" フォルダに、現在利用中のデータを送信します。実行しますか？\r\n ");
        if (fnMessageDlg(ask, mtConfirmation, mbYesNo) != mrYes)
            return 1;
    }
    const QString transfer = cloud ? QStringLiteral("クラウドへデータ送信") : QStringLiteral("中継サーバーへデータ送信");
    announceSendSteps(transfer);

    const QString dir = workDir("ComS");
    const QString backup = QDir(dir).filePath(_DataBackupFile_2);
    const QString archive = QDir(dir).filePath(cloud ? QStringLiteral("cpacc.lzh") : QStringLiteral("fmacc.lzh"));
    const QString upload = QDir(dir).filePath(cloud ? QStringLiteral("cpacc.wen3") : QStringLiteral("fmacc.wen3"));
    // Folders are counted from 1 on the server and from 0 in Area. For a relay send FFocusedRow 2
    // gives folder 3 and index 2; for a cloud send FCloudLine 3 gives the same pair.
    const int32_t folder = cloud ? FCloudLine : FFocusedRow + 1;
    const int32_t index = folder - 1;
    // True while this run owes the server a release of the area. It is set once the start is
    // accepted and cleared when the completion is done or the user chooses to keep the area in
    // use.
    bool inUse = false;
    bool failed = true;
    TTusinEscapeGuard escape;
    try {
        // The loop runs once. Each break jumps to the clean-up with `failed` still true, and only
        // the last line of the body clears it, so a new step that breaks out is reported as a
        // failure without further code.
        do {
            if (cloud) {
                std::unique_ptr<TRelayConnection> conn;
                try {
                    conn = std::make_unique<TRelayConnection>(fnRelayConfig());
                } catch (const std::exception& e) {
                    qCWarning(lcTusin) << "send start: no connection:" << e.what();
                    hideProgress();
                    errorBox(QStringLiteral("　\r\nサーバーに接続出来ません。(送信開始処理)\r\n "));
                    break;
                }
                QString status;
                TReplyStamp stamp;
                try {
                    TReplyReader reply =
                        conn->Send(fnUseStartRequest(RelaySerial(), AccInf.WEB_HOLDER.trimmed(), folder, fOpNameM, fPcNameM, true));
                    stamp = fnSeparatedStamp(reply.Line(5));
                    status = fnReplyStatus(reply.Line(6));
                } catch (const std::exception& e) {
                    qCWarning(lcTusin) << "send start failed:" << e.what();
                    hideProgress();
                    errorBox(QStringLiteral("　\r\n送信開始処理エラー\r\n "));
                    break;
                }
                conn.reset();
                if (status != QLatin1String("000")) {
                    hideProgress();
                    errorBox(QStringLiteral("　\r\n送信開始処理サーバーエラー(") + status + QStringLiteral(")\r\n "));
                    break;
                }
                // The start was accepted: from here on the area is this
                // run's, and every failure releases it.
                inUse = true;
                // Written into the data set before the backup is made, so the uploaded copy
                // carries the time of the use start. After the completion the local data set gets
                // the later stamp of that reply.
                tHizuke = TDateTime::fromQDateTime(stamp.Time);
                if (!UpdateCloudTime(tHizuke)) {
                    errorBox(QStringLiteral("ローカルデータの最終更新日付更新エラー"));
                    break;
                }
            }
            if (!QDir().mkpath(dir)) {
                errorBox(QStringLiteral("送信用フォルダの作成に失敗しました。"), mbYes);
                break;
            }
            // A work folder under FWorkRoot can still hold the backup of an earlier run. If it
            // stayed, a save that wrote nothing could lead to old data being packed and sent.
            if (!removeIfExists(backup)) {
                errorBox(QStringLiteral("旧バックアップファイルが削除出来ません。"), mbYes);
                break;
            }
            if (cloud) {
                // HENTTEXT is the name remembered when the entry connected the data set. A
                // difference means it was renamed since then, and the area is released again
                // because inUse is still set.
                if (HENTTEXT != AccInf.ENTTEXT) {
                    errorBox(QStringLiteral("送信元のデータ名が変更されたので送信出来ません。"), mbYes);
                    break;
                }
                // An index outside 0 to 9 gives an empty name, and an area without data has one
                // too. Neither asks anything, so the first send into an empty area runs straight
                // through.
                const QString areaName = index >= 0 && index < 10 ? Area.Data_Name[index] : QString();
                if (!areaName.isEmpty() && areaName != AccInf.ENTTEXT) {
                    const QStringList lines = {QStringLiteral("データリスト名に違いがありました。"), QString(),
                                               QStringLiteral("【送信するデータのデータ名】：") + AccInf.ENTTEXT,
                                               QStringLiteral("【クラウドシェアのデータ名】：") + areaName,
                                               QString(), QString(), QString(), QString(),
                                               QStringLiteral("「キャンセル」を選択した場合は、クラウドシェア使用中の状態で"),
                                               QStringLiteral("データ選択画面に戻るか、または終了します。")};
                    if (!agree(QStringLiteral("送信データチェックの結果"), lines,
                               QStringLiteral("データ送信処理の続行に同意します。"))) {
                        // Declining keeps the area in use, as the box says.
                        inUse = false;
                        break;
                    }
                }
            }
            // Steps 1 to 3: the backup, the archive and the upload copy.
            if (!saveAndPack(backup, archive, upload, transfer, QStringLiteral("圧縮エラー"), QStringLiteral("圧縮失敗")))
                break;
            // Step 4: the transfer.
            if (GetServerInfo() == 0)
                break;
            // The remote file name is fixed for each kind of send, and the folder number alone
            // tells the areas apart. downloadAndUnpack asks for the same names, so a change here
            // has to be made there too.
            if (!fnFtpUpload(ftpSettings(AccInf.WEB_HOLDER.trimmed()), upload, folder,
                             cloud ? QStringLiteral("cpacc.wen3") : QStringLiteral("fmacc.wen3")))
                break;
            // The completion request.
            TSendDoneValues v;
            // A send never closes the data set, so AccInf can still be read after the transfer.
            // The receive cannot do this and saves its ID and serial at the start.
            v.sSno = RelaySerial();
            v.sFName = AccInf.WEB_HOLDER.trimmed();
            v.Area = folder;
            v.DataName = AccInf.ENTTEXT;
            v.Nendo = AccInf.NENDO;
            v.Kishu = AccInf.KISHU;
            v.Kimatu = AccInf.KIMATU;
            v.Password = AccInf.PASWORD;
            // The data set's own version (the program's version globals are
            // never set in this system).
            v.Version = cloud ? fnVersionKey(itDataVerMajor, itDataVerMinor1)
                              : fnVersionKey(AccInf.DataVerMajor, AccInf.DataVerMinor);
            v.OpNameM = fOpNameM;
            v.PcNameM = fPcNameM;
            const bool done = sendDone(cloud ? rcCloudSendDone : rcRelaySendDone, v, [&](const TReplyStamp& stamp) {
                if (cloud) {
                    tHizuke = TDateTime::fromQDateTime(stamp.Time);
                } else {
                    Area.Up_Day[static_cast<size_t>(index)] = stamp.Raw;
                }
                if (index >= 0 && index < 10) {
                    // The folder now holds new data, so the download dates of the earlier contents
                    // no longer apply.
                    Area.Dn_Day[static_cast<size_t>(index)] = QStringLiteral("-");
                    Area.Dn_Day2[static_cast<size_t>(index)] = QStringLiteral("-");
                }
            });
            if (!done)
                break;
            // At this point the server has already accepted the data. If the local time cannot be
            // written, the run still counts as failed and the area is released below.
            if (cloud && !UpdateCloudTime(tHizuke)) {
                errorBox(QStringLiteral("ローカルデータの送信時間更新エラー"));
                break;
            }
            // After an accepted completion no release is sent any more; from here the clean-up
            // only deletes the work files.
            inUse = false;
            step(4, 2, transfer + QStringLiteral("　終了"));
            stepPause();
            hideProgress();
            // A cloud send ends without a closing message; its caller learns the outcome from the
            // result alone.
            if (!cloud)
                fnMessageDlg(QStringLiteral("　\r\nデータ送信処理が終了しました。\r\n "), mtInformation, mbYes);
            failed = false;
        } while (false);
    } catch (const std::exception& e) {
        qCWarning(lcTusin) << "the send failed:" << e.what();
        errorBox(QStringLiteral("　\r\n送信エラー\r\n "));
        failed = true;
    }
    // Clean-up in every case.
    for (const QString& f : {archive, backup, upload})
        removeIfExists(f);
    // Puts the area back to share value 1; the entries treat "2" as in use. This happens only for
    // a start that was accepted and neither completed nor deliberately kept. The result is not
    // looked at, since the run has failed anyway.
    if (cloud && inUse)
        SetCloudShareStatus(folder, 1);
    return failed ? 1 : 0;
}

// --- Steps of the receive ----------------------------------------------------------------

bool TfmDataTusin::receiveAllowed(bool cloud, size_t i)
{
    // The receive remakes the data set from the backup received, as this
    // database user's: its owner must keep it. Said before anything is asked.
    if (FProcType != 22 && !fnDataSetOwnerKept(ownFolder(), QStringLiteral("データの受信")))
        return false;
    if (cloud) {
        // Compared before the download because the archive can be opened only with the password it
        // was packed under, and the unpack step uses the one of the open data set.
        if (Area.Pas_Word[i] != AccInf.PASWORD) {
            fnMessageDlg(QStringLiteral("　\r\nクラウドデータと現在利用中のデータではパスワードが一致しません。\r\n "),
                         mtWarning, mbYes);
            return false;
        }
        if (HENTTEXT != AccInf.ENTTEXT) {
            errorBox(QStringLiteral("受信先データ名が変更されたので受信出来ません。"), mbYes);
            return false;
        }
        // A cloud receive asks only when the names differ. A relay receive, in the branch below,
        // asks every time before it overwrites the data set.
        if (AccInf.ENTTEXT != Area.Data_Name[i]) {
            const QStringList lines = {QStringLiteral("データリスト名に違いがありました。"), QString(),
                                       QStringLiteral("【受信先データのデータ名】：") + AccInf.ENTTEXT,
                                       QStringLiteral("【クラウドシェアデータ名】：") + Area.Data_Name[i], QString()};
            if (!agree(QStringLiteral("受信データチェックの結果"), lines, QStringLiteral("データ受信処理の続行に同意します。")))
                return false;
        }
    } else {
        // A name made of blanks counts as an empty folder. For type 21 the matching test is made
        // by Cloud_Jyusin before it starts the engine.
        if (Area.Data_Name[i].trimmed().isEmpty()) {
            fnMessageDlg(QStringLiteral("  \r\n選択したフォルダには、データは存在しません。\r\n "), mtInformation, mbYes);
            return false;
        }
        if (Area.Pas_Word[i] != AccInf.PASWORD) {
            fnMessageDlg(QStringLiteral("　\r\n選択したデータと現在利用中のデータではパスワードが一致しません。\r\n "),
                         mtWarning, mbYes);
            return false;
        }
        if (fnMessageDlg(QStringLiteral("　\r\n受信処理を開始します。現在利用中のデータが中継サーバーのデータで上書きされます。"
                                        "実行しますか？\r\n "),
                         mtConfirmation, mbYesNo)
            != mrYes)
            return false;
    }
    return true;
}

void TfmDataTusin::announceReceiveSteps(const QString& caption)
{
    step(1, 1, caption + QStringLiteral("　実行中"));
    step(2, 0, QStringLiteral("受信データ暗号解読"));
    step(3, 0, QStringLiteral("受信データ圧縮解凍"));
    step(4, 0, QStringLiteral("受信データ復元・照合"));
    stepPause();
}

bool TfmDataTusin::receiveUseStart(int32_t folder, bool& started)
{
    std::unique_ptr<TRelayConnection> conn;
    try {
        conn = std::make_unique<TRelayConnection>(fnRelayConfig());
    } catch (const std::exception& e) {
        qCWarning(lcTusin) << "receive start: no connection:" << e.what();
        hideProgress();
        errorBox(QStringLiteral("　\r\nサーバーに接続出来ません。(受信開始処理)\r\n "));
        return false;
    }
    QString line5, status;
    try {
        TReplyReader reply =
            conn->Send(fnUseStartRequest(RelaySerial(), AccInf.WEB_HOLDER.trimmed(), folder, fOpNameM, fPcNameM, false));
        line5 = reply.Line(5);
        if (line5.size() >= 11)
            status = fnReplyStatus(reply.Line(6));
    } catch (const std::exception& e) {
        qCWarning(lcTusin) << "receive start failed:" << e.what();
        hideProgress();
        errorBox(QStringLiteral("　\r\n受信開始処理エラー\r\n "));
        return false;
    }
    conn.reset();
    if (line5.size() < 11) {
        // A malformed reply is reported rather than ending silently.
        hideProgress();
        errorBox(QStringLiteral("　\r\n受信開始処理エラー\r\n "));
        return false;
    }
    if (status != QLatin1String("000")) {
        hideProgress();
        errorBox(QStringLiteral("　\r\n受信開始処理サーバーエラー(") + status + QStringLiteral(")\r\n "));
        return false;
    }
    // Set only after the status "000". Each earlier return leaves it false, and DataJyusin then
    // sends no release for an area it never got.
    started = true;
    // For type 21 settleRestored writes this stamp into the restored file as its cloud time, so it
    // must be set before the restore begins.
    tHizuke = TDateTime::fromQDateTime(fnSeparatedStamp(line5).Time);
    return true;
}

bool TfmDataTusin::downloadAndUnpack(bool cloud, int32_t folder, const QString& caption, const QString& dir,
                                     const QString& download, const QString& archive, const QString& backup,
                                     QStringList& unpacked)
{
    // Step 1: the download.
    if (!removeIfExists(download)) {
        errorBox(QStringLiteral("旧ワークファイルが削除出来ません。"), mbYes);
        return false;
    }
    // The cloud entries request the server information just before they start the engine. A relay
    // receive has to fetch it here, because ftpSettings takes the address and the password from
    // Area.
    if (!cloud && GetServerInfo() == 0)
        return false;
    if (!fnFtpDownload(ftpSettings(AccInf.WEB_HOLDER.trimmed()), folder,
                       cloud ? QStringLiteral("cpacc.wen3") : QStringLiteral("fmacc.wen3"), download))
        return false;
    step(1, 2, caption + QStringLiteral("　終了"));
    step(2, 1, QStringLiteral("受信データ暗号解読　実行中"));
    stepPause();
    // Step 2: the archive copy.
    if (!copyOver(download, archive, QStringLiteral("　\r\n受信ファイルが見つかりません。\r\n "),
                  QStringLiteral("旧圧縮ファイルが削除出来ません。"), QStringLiteral("　\r\n暗号解読失敗\r\n ")))
        return false;
    step(2, 2, QStringLiteral("受信データ暗号解読　終了"));
    step(3, 1, QStringLiteral("受信データ圧縮解凍　実行中"));
    stepPause();
    // Step 3: the backup unpacked with the data set's own password.
    try {
        if (!QFile::exists(archive)) {
            errorBox(QStringLiteral("　\r\n解読ファイルが見つかりません。\r\n "), mbYes);
            return false;
        }
        // With the old file gone, the existence test at the end proves that this archive delivered
        // the backup and not an earlier run.
        if (!removeIfExists(backup)) {
            errorBox(QStringLiteral("旧復元ファイルが削除出来ません。"), mbYes);
            return false;
        }
        // Needs the data set to be still open, as the password comes from AccInf. The restore,
        // which closes it, must therefore stay behind this step.
        if (!UnzipWithPassword(archive, dir + QLatin1Char('/'), kArchivePrefix + AccInf.PASWORD, &unpacked))
            return false;
        step(3, 2, QStringLiteral("受信データ圧縮解凍　終了"));
    } catch (const std::exception& e) {
        // An error on the way through the unpack step is named as such.
        qCWarning(lcTusin) << "unpacking failed:" << e.what();
        errorBox(QStringLiteral("　\r\n解凍失敗\r\n "), mbYes);
        return false;
    }
    step(4, 1, QStringLiteral("受信データ復元・照合　実行中"));
    stepPause();
    // An archive can unpack without an error and still hold a file of another name. The restore
    // looks for exactly _DataBackupFile_2, so sender and receiver have to use the same name.
    if (!QFile::exists(backup)) {
        errorBox(QStringLiteral("　\r\n解凍ファイルが見つかりません。\r\n "), mbYes);
        return false;
    }
    return true;
}

bool TfmDataTusin::readGassanBeforeReceive(QString& readKb, QString& readSu)
{
    // ReadGassanSetting puts its result into gassanKb and gassanSu, which keepGassanSetting uses
    // again for the restored file. The values are therefore copied into the caller's variables.
    // For other installations and for type 22 both stay empty.
    if (AppType == nvatSA && FProcType != 22) {
        if (!ReadGassanSetting())
            return false;
        readKb = gassanKb;
        readSu = gassanSu;
    }
    return true;
}

bool TfmDataTusin::keepGassanSetting(const QString& readKb, const QString& readSu)
{
    // Decides whose consolidation settings survive. Outside a stand-alone installation they are
    // reset to "0". In one, a local kind "1", "2" or "10" wins: local "10" with "3" over a
    // received "0" writes "10" and "3". With local "0" the received settings stay, except that a
    // received "10", the distributed child, becomes "0". With other local values nothing is
    // written.
    bool write = false;
    if (AppType != nvatSA) {
        gassanKb = QStringLiteral("0");
        gassanSu = QStringLiteral("0");
        write = true;
    } else if (readKb == QLatin1String("1") || readKb == QLatin1String("2") || readKb == QLatin1String("10")) {
        gassanKb = readKb;
        gassanSu = readSu;
        write = true;
    } else if (readKb == QLatin1String("0")) {
        // This runs while FOwnDatabase names the restored file, so the read gives the received
        // settings and not the local ones.
        if (!ReadGassanSetting())
            return false;
        if (gassanKb == QLatin1String("10")) {
            gassanKb = QStringLiteral("0");
            gassanSu = QStringLiteral("0");
            write = true;
        }
    }
    if (write && !WriteGassanSetting())
        return false;
    return true;
}

bool TfmDataTusin::relayReceiveDone(const QString& runId, int32_t folder)
{
    // The restored data set is already in place when this request is made. A failure here makes
    // the run report 1 but does not bring the old data back.
    std::unique_ptr<TRelayConnection> conn;
    try {
        conn = std::make_unique<TRelayConnection>(fnRelayConfig());
    } catch (const std::exception& e) {
        errorBox(QStringLiteral("　\r\nサーバーに接続出来ません。(完了処理)\r\n "));
        return false;
    }
    QString status;
    try {
        // The ID of the call: the restore closed the data set, which empties AccInf.
        TReplyReader reply = conn->Send(fnRelayRecvDoneRequest(RelaySerial(), runId.trimmed(), folder));
        reply.Line(5);
        status = fnReplyStatus(reply.Line(6));
    } catch (const std::exception& e) {
        errorBox(QStringLiteral("　\r\n受信完了処理エラー\r\n "));
        return false;
    }
    if (status != QLatin1String("000")) {
        errorBox(QStringLiteral("　\r\n完了処理サーバーエラー(") + status + QStringLiteral(")\r\n "));
        return false;
    }
    fnMessageDlg(QStringLiteral("　\r\nデータ受信処理が終了しました。\r\n "), mtInformation, mbYes);
    return true;
}

bool TfmDataTusin::settleRestored(const QString& readKb, const QString& readSu)
{
    // Consolidation settings of the restored data set.
    if (FProcType != 22 && !keepGassanSetting(readKb, readSu))
        return false;
    // A data set received from a relay folder is no cloud-share copy here.
    if (FProcType == 2 && !ClearCloudLine(0))
        return false;
    // The time is the server's stamp of this run's use start, not the clock of this computer. Type
    // 22 matches none of the three conditions, so its file is left exactly as received.
    if (FProcType == 21 && !UpdateCloudTime(tHizuke)) {
        errorBox(QStringLiteral("ローカルデータの最終更新日付更新エラー"));
        return false;
    }
    return true;
}

bool TfmDataTusin::finishReceive(bool cloud, const QString& runId, int32_t folder)
{
    // The relay completion request.
    if (!cloud && !relayReceiveDone(runId, folder))
        return false;
    return true;
}

void TfmDataTusin::releaseReceiveArea(int32_t folder, const QString& runId)
{
    // The restore closes the data set, whose definition held the ID: the
    // release goes with the ID this run started with.
    const QString now = AccInf.WEB_HOLDER;
    AccInf.WEB_HOLDER = runId;
    SetCloudShareStatus(folder, 1);
    AccInf.WEB_HOLDER = now;
}

// --- Receive engine ----------------------------------------------------------------------

uint8_t TfmDataTusin::DataJyusin()
{
    const bool cloud = FProcType >= 20;
    const QString runId = AccInf.WEB_HOLDER;
    // The restore closes the data set, whose definition held the serial too:
    // every request of this run carries the serial it started with.
    const QString callerSerial = Sserial;
    // RelaySerial prefers Sserial when it is set, so storing its answer there fixes the serial for
    // every later request of the run. The guard gives the caller's own value back on return;
    // without it the next run on another data set would send this serial.
    Sserial = RelaySerial();
    const auto restoreSerial = qScopeGuard([&] { Sserial = callerSerial; });
    const int32_t folder = cloud ? FCloudLine : FFocusedRow + 1;
    // Keeps the index inside the ten entries of Area: folder 3 gives 2, folder 0 gives 0 and
    // folder 12 gives 9.
    const size_t i = static_cast<size_t>(std::clamp(folder - 1, 0, 9));
    // Checks before anything happens.
    if (!backupNameSound() || !receiveAllowed(cloud, i))
        return 1;
    if (OnFunctionKeys)
        OnFunctionKeys(false);
    QString readKb, readSu;
    if (!readGassanBeforeReceive(readKb, readSu))
        return 1;
    const QString caption = cloud ? QStringLiteral("クラウドからデータ受信") : QStringLiteral("中継サーバーからデータ受信");
    announceReceiveSteps(caption);

    const QString dir = workDir("ComR");
    const QString download = QDir(dir).filePath(cloud ? QStringLiteral("cpacc.wen3") : QStringLiteral("fmacc.wen3"));
    const QString archive = QDir(dir).filePath(cloud ? QStringLiteral("cpacc.lzh") : QStringLiteral("fmacc.lzh"));
    // RestoreRecvData builds this path again from ComR and the backup name, so a change of the
    // folder here has to be made there as well.
    const QString backup = QDir(dir).filePath(_DataBackupFile_2);
    bool started = false;  // this run's use start was accepted
    bool failed = true;
    QStringList unpacked;  // everything the archive put into the work folder
    TTusinEscapeGuard escape;
    try {
        do {
            if (!QDir().mkpath(dir)) {
                errorBox(QStringLiteral("　\r\n受信用フォルダの作成に失敗しました。\r\n "), mbYes);
                break;
            }
            if (cloud && !receiveUseStart(folder, started))
                break;
            // Steps 1 to 3: the download, the archive copy and the unpacked backup.
            if (!downloadAndUnpack(cloud, folder, caption, dir, download, archive, backup, unpacked))
                break;
            // Step 4: the collation and the restore. The settings this
            // receive keeps go into the restored file before it takes the
            // data set's place: a crash leaves the old data set or the new
            // one whole, never the new one with the old settings lost.
            FSettleRestored = [&] { return settleRestored(readKb, readSu); };
            // The function holds references to local variables of this call. It must be gone
            // before they are, or a later restore would call it with dangling references.
            const auto unsettle = qScopeGuard([this] { FSettleRestored = nullptr; });
            if (!RestoreRecvData(true))
                break;
            step(4, 2, QStringLiteral("受信データ復元　終了"));
            stepPause();
            hideProgress();
            if (!finishReceive(cloud, runId, folder))
                break;
            // A cloud receive that succeeds leaves the area in use; the release below is sent
            // after a failure only.
            failed = false;
        } while (false);
    } catch (const std::exception& e) {
        qCWarning(lcTusin) << "the receive failed:" << e.what();
        errorBox(QStringLiteral("　\r\n受信エラー\r\n "));
        failed = true;
    }
    // Only an area this run took into use is released: a refused or unsent
    // start request leaves someone else's mark alone.
    if (cloud && failed && started)
        releaseReceiveArea(folder, runId);
    if (OnFunctionKeys)
        OnFunctionKeys(true);
    for (const QString& f : {archive, backup, download})
        removeIfExists(f);
    // Whatever else the archive held goes too: files, then the folders made
    // for them (innermost first, each only when empty).
    for (const QString& f : unpacked) {
        if (QFileInfo(f).isDir())
            QDir().rmdir(f);
        else
            removeIfExists(f);
    }
    return failed ? 1 : 0;
}

// --- Cloud-share entries ------------------------------------------------------------------

int32_t TfmDataTusin::Cloud_Sousin(const QString& SdataPath, const QString& SCaption, int32_t iNinsyou)
{
    FProcType = 20;
    GetOpeAndPcName();
    if (SdataPath.isEmpty())
        return 1;
    HIBPATHDAT = SdataPath;
    HCAPTION = SCaption;
    // All three cloud entries use this one name. It is also the name inside the archive, so a
    // receive finds only what a send packed under it.
    _DataBackupFile_2 = QStringLiteral("cpacc.fbk3");
    bRendou = iNinsyou != 0;
    int32_t result = 1;
    try {
        if (!DataDisconnect()) {
            errorBox(QStringLiteral("DBの切断に失敗したので、クラウドシェアの送信ができません。"));
        } else if (!DataConnect()) {
            errorBox(QStringLiteral("送信するデータの接続に失敗したので、クラウドシェアの送信ができません。"));
        } else {
            // Kept from the moment of connecting; DataSousin compares it again just before the
            // backup to notice a rename in between.
            HENTTEXT = AccInf.ENTTEXT;
            if (!ClearCloudLine(1)) {
                fnMessageDlg(QStringLiteral("データバージョンが取得できません。"), mtWarning, mbOK);
            } else if (AccInf.CLOUD_LINE == 0) {
                fnMessageDlg(QStringLiteral("クラウドシェア領域が選択されていません。"), mtWarning, mbOK);
            } else {
                FCloudLine = AccInf.CLOUD_LINE;
                // This request fills Area with the names that DataSousin compares before it sends.
                // The engine asks again just before the upload.
                if (GetServerInfo() == 1 && DataSousin() == 0)
                    result = 0;
            }
        }
    } catch (const std::exception& e) {
        errorBox(QStringLiteral("クラウドシェアデータ送信処理中にエラーになりました。\r\n") + exceptionText(e));
        result = 1;
    }
    // Reached after success, refusal and a caught error, so the data set is closed once the
    // connection has been tried, whatever the result.
    DataDisconnect();
    return result;
}

int32_t TfmDataTusin::Cloud_Jyusin(const QString& JdataPath, int32_t iNinsyou, int32_t iCopy)
{
    FProcType = 21;
    GetOpeAndPcName();
    if (JdataPath.isEmpty())
        return 1;
    step(0, 1, QStringLiteral("クラウドシェア認証チェック　実行中"));
    HIBPATHDAT = JdataPath;
    _DataBackupFile_2 = QStringLiteral("cpacc.fbk3");
    bRendou = iNinsyou != 0;
    int32_t result = 1;
    try {
        do {
            if (!reconnectForReceive())
                break;
            HENTTEXT = AccInf.ENTTEXT;
            if (GetServerInfo() == 0)
                break;
            // The area number must be 1 to 10, because the number less one indexes the entries of
            // Area below.
            if (AccInf.CLOUD_LINE <= 0 || AccInf.CLOUD_LINE > 10) {
                fnMessageDlg(QStringLiteral("クラウド領域を選択していません。"), mtInformation, mbOK);
                break;
            }
            FCloudLine = AccInf.CLOUD_LINE;
            const size_t i = static_cast<size_t>(FCloudLine - 1);
            if (Area.Data_Name[i].isEmpty()) {
                fnMessageDlg(QStringLiteral("設定された領域にはデータがありません。 "), mtInformation, mbOK);
                break;
            }
            step(0, 2, QStringLiteral("クラウドシェア認証チェック　終了"));
            // Collects the server's entry, the local cloud time and this operator's names, so that
            // the decision is made in one function and this method only carries it out.
            TCloudFetchInput in;
            in.Wp_Day = Area.Wp_Day[i];
            in.InUse = Area.Data_Share[i] == QLatin1String("2");
            in.Op_Name = Area.Op_Name[i];
            in.Pc_Name = Area.Pc_Name[i];
            in.CloudTime = AccInf.CLOUD_TIME;
            in.iCopy = iCopy;
            in.StandAlone = AppType == nvatSA;
            in.MyOpNameM = fOpNameM;
            in.MyPcNameM = fPcNameM;
            // InUse only shows who holds the area and leaves the result at 1. CurrentInUse is the
            // one case that returns 5. UseStart runs no download from here, while Receive starts
            // the full engine.
            switch (fnCloudFetchDecision(in)) {
            case TCloudFetch::InUse:
                fnMessageDlg(fnInUseMessage(Area.Op_Name[i], Area.Pc_Name[i]), mtInformation, mbOK);
                break;
            case TCloudFetch::CurrentInUse:
                fnMessageDlg(QStringLiteral("現在使用中のため、先にデータを選択して、クラウドシェア領域へ送信してください。"),
                             mtWarning, mbOK);
                result = 5;
                break;
            case TCloudFetch::UseStart:
                result = CloudUseStart() ? 0 : 1;
                break;
            case TCloudFetch::Receive:
                result = DataJyusin() == 0 ? 0 : 1;
                break;
            }
        } while (false);
    } catch (const std::exception& e) {
        errorBox(QStringLiteral("クラウドシェアデータ受信処理中にエラーになりました。\r\n") + exceptionText(e));
        result = 1;
    }
    DataDisconnect();
    return result;
}

int32_t TfmDataTusin::Cloud_Jyusin2(const QString& JdataPath, int32_t iNinsyou)
{
    FProcType = 22;
    GetOpeAndPcName();
    step(0, 1, QStringLiteral("クラウドシェア認証チェック　実行中"));
    if (JdataPath.isEmpty())
        return 1;
    // The data is restored into this folder and the data set of JdataPath keeps its contents.
    // RestoreRecvData empties the folder before each restore. When it lies in the private run
    // folder it disappears together with this object, so the result has to be used before that.
    FJDPath = QDir(!SystemDef.APPTEMP.isEmpty() ? SystemDef.APPTEMP : workDir("")).filePath(QStringLiteral("receive"));
    HIBPATHDAT = JdataPath;
    _DataBackupFile_2 = QStringLiteral("cpacc.fbk3");
    bRendou = iNinsyou != 0;
    int32_t result = 1;
    try {
        do {
            // The results are checked and a failure said: a stale definition
            // would fetch the wrong area.
            if (!reconnectForReceive())
                break;
            HENTTEXT = AccInf.ENTTEXT;
            if (GetServerInfo() == 0)
                break;
            step(0, 2, QStringLiteral("クラウドシェア認証チェック　終了"));
            if (AccInf.CLOUD_LINE < 1 || AccInf.CLOUD_LINE > 10) {
                fnMessageDlg(QStringLiteral("クラウド領域を選択していません。"), mtInformation, mbOK);
                break;
            }
            FCloudLine = AccInf.CLOUD_LINE;
            const size_t i = static_cast<size_t>(FCloudLine - 1);
            // Unlike Cloud_Jyusin there is no further decision: an area in use is refused, whoever
            // holds it.
            if (Area.Data_Share[i] == QLatin1String("2")) {
                fnMessageDlg(fnInUseMessage(Area.Op_Name[i], Area.Pc_Name[i]), mtInformation, mbOK);
                break;
            }
            result = DataJyusin() == 0 ? 0 : 1;
        } while (false);
    } catch (const std::exception& e) {
        errorBox(QStringLiteral("クラウドシェアデータ受信処理中にエラーになりました。\r\n") + exceptionText(e));
        result = 1;
    }
    DataDisconnect();
    return result;
}

// The engines do not call this by themselves: agree() uses only OnAgree, so a caller that wants
// this box has to set it there.
bool fnTusinAgreementBox(const QString& title, const QStringList& lines, const QString& agreeCaption)
{
    bool agreed = false;
    // The lambda writes into local variables by reference and `agreed` is read directly
    // afterwards, so the call has to wait until the box is closed.
    fnRunOnUiThread([&] {
        TMessageInfoRec rec;
        // Sets the defaults and must come first, or it would wipe the fields filled in below.
        InitMessageBoxRec(rec);
        rec.MessageType = 2;
        rec.WindowTitle = title;
        rec.MainCaption = QStringLiteral("以下の項目に違いが検出されました。");
        rec.MainCaptionColor = 255;  // red
        rec.MessageCaption = lines;
        rec.AgreeCaption = agreeCaption;
        // Only the value 1 counts as agreement; any other way of closing the box is a refusal.
        agreed = ShowMessageBox(rec) == 1;
    });
    return agreed;
}
