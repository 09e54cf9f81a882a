#include "datasets/commands/z5DataTakeOut.h"

#include "common/uAccDbError.h"
#include "common/uAccError.h"
#include "common/uAccFunction2.h"
#include "common/uAccMessage.h"
#include "database/DataModule.h"
#include "database/DataSetOwner.h"
#include "datasets/commands/z5DataMochidasi.h"
#include "datasets/core/DataMarks.h"
#include "datasets/core/DataPath.h"
#include "datasets/selection/z5DataSentaku.h"
#include "platform/core/CrashPoint.h"
#include "platform/core/FileAccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDateTime>
#include <QLockFile>
#include <QMap>
#include <QSaveFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <memory>

Q_LOGGING_CATEGORY(lcTakeOut, "nv.datasets.takeout")

TTakeOutSettings TDataTakeOutCmd::CurrentSettings()
{
    TTakeOutSettings s;
    s.AppType = AppType;
    s.SERVERNAME = SystemDef.SERVERNAME;
    s.IBPATHDEF = SystemDef.IBPATHDEF;
    s.IBPATHDAT = SystemDef.IBPATHDAT;
    s.DataSeigenNasi = SystemDef.DataSeigenNasi;
    s.SystemDBVerMajor = SystemDef.SystemDBVerMajor;
    s.SystemDBVerMinor = SystemDef.SystemDBVerMinor;
    s.SystemDBVerRev = SystemDef.SystemDBVerRev;
    return s;
}

bool TDataTakeOutCmd::SetLockColumns(TDataListRec& ARow, int32_t AFlag, int32_t ACode)
{
    int32_t code = ACode;
    if (AFlag == 0)
        code = 0;
    else if (code == 0)
        code = SystemDef.OPCODE2;
    // Only the lock is written, on the row that registers the folder now:
    // another client may have renumbered the rows since this one was read,
    // and a lock written by number would then miss the data set.
    if (Catalogue) {
        switch (Catalogue->UpdateDataLock(ARow, code, SystemDef.OPCODE2, true)) {
        case TDataSentakuListCtl::dlwWritten:
            break;
        case TDataSentakuListCtl::dlwNoRow:
            fnMessageDlg(TDataSentakuListCtl::DataLockNoRowText, mtInformation, mbOK);
            return false;
        case TDataSentakuListCtl::dlwOtherLock:
            fnMessageDlg(QStringLiteral("このデータは他のオペレータがロックしているため、ロックは変更していません。"),
                         mtInformation, mbOK);
            return false;
        case TDataSentakuListCtl::dlwFailed:
            return false;
        }
    }
    ARow.DataLock = code;
    return true;
}

bool TDataTakeOutCmd::reconnect(const QString& host)
{
    if (!DM)
        return false;
    DM->IBDatabaseDEF.Close();
    bool ok = false;
    try {
        ok = DM->fnAccDefConnected(host, false);
    } catch (const std::exception& e) {
        qCWarning(lcTakeOut) << "the system database could not be connected:" << e.what();
        ok = false;
    }
    if (ok) {
        try {
            DM->SetSystemDBVersion();
        } catch (const std::exception& e) {
            qCWarning(lcTakeOut) << "the system database version could not be read:" << e.what();
        }
    }
    return ok;
}

int32_t TDataTakeOutCmd::runLocalSelection(const QString& options)
{
    if (RunLocalSelection)
        return RunLocalSelection(options);
    // The selection dialog is shown modally: the command goes on only once the
    // user has chosen the local row (and it was restored or saved) or given up.
    if (!ModuleRunProc)
        return 0;
    return ModuleRunProc(QStringLiteral("NvDataSenkaku"), 1, options) == mrOk ? 1 : 0;
}

bool TDataTakeOutCmd::switchToLocal()
{
    QString folder = LocalDataFolder ? LocalDataFolder() : QString();
    if (!LocalDataFolder) {
        const QString common = fnGetAppDataDir(true);
        if (common.isEmpty())
            throw EUserMessageError(QStringLiteral("TDataTakeOutCmd.switchToLocal"),
                                    QStringLiteral("アプリケーションの初期化に失敗しました。\r%1を終了します。\rデータフォルダの取得に失敗しました。")
                                        .arg(SystemDef.AppName));
        folder = QDir(common).filePath(HomeDirName + QStringLiteral("/data"));
    }
    AppType = nvatSA;
    SystemDef.SERVERNAME.clear();
    SystemDef.IBPATHDEF = folder;
    SystemDef.DataSeigenNasi = 1;
    if (folder.isEmpty())
        return false;
    return reconnect(QString());
}

bool TDataTakeOutCmd::switchBack(const TTakeOutSettings& s)
{
    AppType = s.AppType;
    SystemDef.SERVERNAME = s.SERVERNAME;
    SystemDef.IBPATHDEF = s.IBPATHDEF;
    SystemDef.IBPATHDAT = s.IBPATHDAT;
    SystemDef.DataSeigenNasi = s.DataSeigenNasi;
    SystemDef.SystemDBVerMajor = s.SystemDBVerMajor;
    SystemDef.SystemDBVerMinor = s.SystemDBVerMinor;
    SystemDef.SystemDBVerRev = s.SystemDBVerRev;
    const bool ok = reconnect(s.SERVERNAME);
    SystemDef.SystemDBVerMajor = s.SystemDBVerMajor;
    SystemDef.SystemDBVerMinor = s.SystemDBVerMinor;
    SystemDef.SystemDBVerRev = s.SystemDBVerRev;
    return ok;
}

namespace {

// What the user reads when the server's system database cannot be reached
// again after the local catalogue was used: what happened and where each copy
// stands, so that nobody works on two copies apart.
const QString kNoServer = QStringLiteral("サーバーのデータベースに接続できませんでした。\r");

QString takeOutStranded(bool restored)
{
    if (restored)
        return kNoServer
               + QStringLiteral("データはこのコンピュータに持ち出されました。\r"
                                "サーバーのデータは持ち出し中としてロックされたままです。\r"
                                "持ち帰るまで、サーバーのデータは変更しないでください。");
    return kNoServer
           + QStringLiteral("データはこのコンピュータに持ち出されていません。\r"
                            "サーバーのデータには持ち出し中のロックが残っています。\r"
                            "サーバーに接続できるようになってから、ロックを解除してください。");
}

QString bringBackStranded(bool savedLocally)
{
    if (savedLocally)
        return kNoServer
               + QStringLiteral("データは持ち帰られていません。\r"
                                "サーバーのデータは変更されず、持ち出し中のロックも残っています。\r"
                                "このコンピュータのデータはそのままです。サーバーに接続できるようになってから、"
                                "もう一度持ち帰ってください。");
    return kNoServer + QStringLiteral("データは持ち帰られていません。サーバーのデータは変更されていません。");
}

const QString kExchangePattern = QStringLiteral("takeout-*");
const QString kExchangeLock = QStringLiteral(".takeout.lock");

// The exchange file's own folder below the temporary folder, readable by
// this user only (it holds a whole data set); removed with everything in it.
// A lock file in it tells a running take-out's folder from one left behind.
struct ExchangeFolder {
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<QLockFile> lock;  // released before the folder goes
};

// --- The take-out's record in its exchange folder -----------------------------

const QString kRecordName = QStringLiteral("takeout.row");

using TakeOutRecord = QMap<QString, QString>;

TakeOutRecord readRecord(const QString& folder)
{
    TakeOutRecord out;
    QFile f(QDir(folder).filePath(kRecordName));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0)
            out.insert(line.left(eq), line.mid(eq + 1));
    }
    return out;
}

bool writeRecord(const QString& folder, const TakeOutRecord& rec)
{
    QByteArray bytes;
    for (auto it = rec.cbegin(); it != rec.cend(); ++it)
        bytes += (it.key() + QLatin1Char('=') + it.value() + QLatin1Char('\n')).toUtf8();
    QSaveFile f(QDir(folder).filePath(kRecordName));
    f.setDirectWriteFallback(false);
    return platform::OpenForWriting(f) && f.write(bytes) == bytes.size() && f.commit();
}

// The row as a take-out names it: the office's server and catalogue, group, place and row.
TakeOutRecord rowKey(const TDataListRec& row, int32_t place)
{
    return {{QStringLiteral("SERVER"), SystemDef.SERVERNAME},
            {QStringLiteral("CATALOGUE"), SystemDef.IBPATHDEF},
            {QStringLiteral("GROUP"), QString::number(SystemDef.GROUPID)},
            {QStringLiteral("PLACE"), QString::number(place)},
            {QStringLiteral("REC"), QString::number(row.Rec)}};
}

bool sameRow(const TakeOutRecord& rec, const TakeOutRecord& key)
{
    for (auto it = key.cbegin(); it != key.cend(); ++it)
        if (rec.value(it.key()) != it.value())
            return false;
    return true;
}

// Whether the restore on this computer placed a data set: its target was
// noted before it began, and a placed data set is newer than that note (the
// restore renames its finished copy into place).
bool dataArrived(const TakeOutRecord& rec)
{
    const QString target = rec.value(QStringLiteral("LOCAL"));
    if (target.isEmpty())
        return false;
    const QFileInfo data(QDir(fnDataPathToLocal(target)).filePath(DataFileName));
    return data.exists() && data.lastModified().toMSecsSinceEpoch() >= rec.value(QStringLiteral("LOCALSTAMP")).toLongLong();
}

// Exchange folders of take-outs that never ended (the program was killed)
// still hold whole data sets: they go, but never one a take-out still uses.
// The record of a take-out that locked the office's row and brought no data
// set here stays (alone in its folder): it is the only way to undo that lock,
// and goes once the lock is undone.
void removeAbandonedExchangeFolders(const QString& base)
{
    for (const QFileInfo& fi : QDir(base).entryInfoList({kExchangePattern}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (fi.isSymLink())
            continue;
        const QString folder = fi.absoluteFilePath();
        QLockFile lock(QDir(folder).filePath(kExchangeLock));
        // A lock whose process is gone is taken over; one held is left alone.
        if (!lock.tryLock(0))
            continue;
        const TakeOutRecord rec = readRecord(folder);
        if (!rec.value(QStringLiteral("LOCK")).isEmpty() && !dataArrived(rec)) {
            for (const QFileInfo& e : QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
                if (e.fileName() == kRecordName || e.fileName() == kExchangeLock)
                    continue;
                if (e.isDir() && !e.isSymLink())
                    QDir(e.absoluteFilePath()).removeRecursively();
                else
                    QFile::remove(e.absoluteFilePath());
            }
            qCInfo(lcTakeOut).noquote() << "the record of a stopped take-out is kept until its lock is undone:" << folder;
            continue;
        }
        lock.unlock();
        qCInfo(lcTakeOut).noquote() << "an abandoned exchange folder is removed:" << folder;
        QDir(folder).removeRecursively();
    }
}

ExchangeFolder privateExchangeFolder()
{
    QString base = fnExcludeDelim(SystemDef.TEMP);
    if (base.isEmpty())
        base = QDir::tempPath();
    QDir().mkpath(base);
    removeAbandonedExchangeFolders(base);
    ExchangeFolder out;
    out.dir = std::make_unique<QTemporaryDir>(QDir(base).filePath(QStringLiteral("takeout-XXXXXX")));
    if (!out.dir->isValid()) {
        qCWarning(lcTakeOut) << "the exchange folder could not be made below" << base << ":" << out.dir->errorString();
        out.dir.reset();
        return out;
    }
    QFile::setPermissions(out.dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    out.lock = std::make_unique<QLockFile>(QDir(out.dir->path()).filePath(kExchangeLock));
    if (!out.lock->tryLock(0)) {
        qCWarning(lcTakeOut) << "the exchange folder's lock could not be taken:" << out.dir->path();
        out.lock.reset();
        out.dir.reset();
    }
    return out;
}

} // namespace

void fnNoteTakeOutTarget(const QString& AExchangeFolder, const QString& ATarget)
{
    TakeOutRecord rec = readRecord(AExchangeFolder);
    if (rec.isEmpty())
        return;
    rec.insert(QStringLiteral("LOCAL"), ATarget);
    rec.insert(QStringLiteral("LOCALSTAMP"), QString::number(QDateTime::currentMSecsSinceEpoch()));
    if (!writeRecord(AExchangeFolder, rec))
        qCWarning(lcTakeOut).noquote() << "the take-out's target could not be noted in" << AExchangeFolder;
}

bool TDataTakeOutCmd::undoStrandedTakeOut(TDataListRec& ARow)
{
    QString base = fnExcludeDelim(SystemDef.TEMP);
    if (base.isEmpty())
        base = QDir::tempPath();
    const TakeOutRecord key = rowKey(ARow, Catalogue ? Catalogue->DataPlaceRec() : 0);
    for (const QFileInfo& fi : QDir(base).entryInfoList({kExchangePattern}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (fi.isSymLink())
            continue;
        QLockFile lock(QDir(fi.absoluteFilePath()).filePath(kExchangeLock));
        if (!lock.tryLock(0))
            continue;  // a take-out that still runs
        const TakeOutRecord rec = readRecord(fi.absoluteFilePath());
        if (!sameRow(rec, key) || dataArrived(rec))
            continue;
        if (ARow.DataLock == 0) {
            // The lock that take-out left was undone since: its record goes.
            lock.unlock();
            QDir(fi.absoluteFilePath()).removeRecursively();
            continue;
        }
        if (rec.value(QStringLiteral("LOCK")).toInt() != ARow.DataLock)
            continue;
        qCInfo(lcTakeOut).noquote() << "the row" << ARow.Rec << "is locked by a take-out that took nothing out:" << fi.absoluteFilePath();
        if (fnMessageDlg(QStringLiteral("前回の持ち出しは途中で終了したため、このコンピュータにデータは持ち出されていません。\r"
                                        "サーバーのデータには持ち出し中のロックが残っています。\r"
                                        "ロックを解除しますか？"),
                         mtConfirmation, mbOKCancel) != mrOk)
            return false;
        if (!SetLockColumns(ARow, 0, 0))
            return false;
        lock.unlock();
        QDir(fi.absoluteFilePath()).removeRecursively();
        return true;
    }
    return true;
}

bool TDataTakeOutCmd::refusedOtherLock(const TDataCmdTarget& ARow, int32_t& ALock)
{
    // Read now, not as the list showed it: the lock may have been set since.
    TDataInfomation info;
    info.SetAppType(AppType);
    TDataInfomationRec rec;
    info.ReadIniFile(ARow.Folder, rec);
    const int32_t group = std::max(SystemDef.GROUPID, 1) * 10000;
    ALock = rec.Status == nvdsLock ? rec.OpCode % group : 0;
    // A road's lock (a rebuild's, a restore's ...) is no take-out, whoever's
    // it is: nothing is taken out or brought back over it.
    if (rec.Status == nvdsLock && rec.RoadLock != 0) {
        qCInfo(lcTakeOut).noquote() << "the row" << ARow.Entry.Data.Rec << "is locked by a road (" << rec.RoadLock
                                    << "): not taken out or brought back";
        fnMessageDlg(fnRoadLockText(rec.RoadLock), mtInformation, mbOK);
        return true;
    }
    if (ALock == 0 || ALock == SystemDef.OPCODE2)
        return false;
    qCInfo(lcTakeOut).noquote() << "the row" << ARow.Entry.Data.Rec << "is locked by operator" << ALock << ": not taken out or brought back";
    fnMessageDlg(fnOtherOperatorLockText(ARow.Folder, rec.OpCode, rec.OpName), mtInformation, mbOK);
    return true;
}

bool TDataTakeOutCmd::DataMochidashi(TDataCmdTarget& ARow)
{
    if (AppType == nvatSBC)
        return true;
    TDataListRec& row = ARow.Entry.Data;
    if (row.CloudShare == nvcsUse) {
        fnMessageDlg(QStringLiteral("クラウドシェアデータのため持ち出し処理は行えません。"), mtInformation, mbOK);
        return false;
    }
    const TTakeOutSettings saved = CurrentSettings();
    if (!undoStrandedTakeOut(row))
        return false;
    int32_t syori = 0;
    const int32_t lockKbn = row.DataLock != 0 ? 1 : 0;
    bool asked = false;
    if (AskDirection) {
        asked = AskDirection(lockKbn, syori);
    } else {
        TDataMochidashiBox box;
        box.ManualFree = true;
        box.DataSyoriKbn = 0;
        box.DataLockKbn = lockKbn;
        box.SetPrepar(true);
        asked = box.exec() == mrOk;
        syori = box.DataSyoriKbn;
    }
    if (!asked)
        return false;
    // The bring-back remakes the office's copy from the copy brought back, as
    // this database user's: its owner must keep it. Said before anything is
    // saved on this computer.
    if (syori == 1 && !fnDataSetOwnerKept(ARow.Folder, QStringLiteral("データの持ち帰り")))
        return false;
    // A row another operator locked (their take-out) is neither taken out
    // over their lock nor brought back over their copy.
    int32_t lockNow = 0;
    if (refusedOtherLock(ARow, lockNow))
        return false;

    const ExchangeFolder exchange = privateExchangeFolder();
    if (!exchange.dir) {
        fnMessageDlg(QStringLiteral("作業フォルダの作成に失敗しました。"), mtError, mbOK);
        return false;
    }
    const QString temp = exchange.dir->path();
    const QString options = QStringLiteral("SyoriType=5\rOnlySA_Syori=%1\rOnlySA_BackupPath=%2");
    bool local = false;
    bool result = false;
    bool lockedHere = false;  // the take-out locked the server's row
    int32_t lockBefore = 0;
    try {
        if (syori == 0) {
            if (!Commands || Commands->DataBackup(ARow, temp) != 1)
                return false;
            // The server's row is locked before this computer's catalogue is
            // opened: should the way back to the server fail, the data set is
            // never left out with an unlocked server copy.
            lockBefore = row.DataLock;
            // What the take-out is about to lock, written before the lock: a
            // take-out stopped before a data set arrived here is recognised
            // by it at the next take-out.
            TakeOutRecord record = rowKey(row, Catalogue ? Catalogue->DataPlaceRec() : 0);
            record.insert(QStringLiteral("LOCK"), QString::number(SystemDef.OPCODE2));
            if (!writeRecord(temp, record))
                qCWarning(lcTakeOut).noquote() << "the take-out's record could not be written in" << temp;
            if (!SetLockColumns(row, 1, 0))
                return false;
            lockedHere = true;
            platform::crashPoint("takeout.locked");
            fnMessageDlg(QStringLiteral("続いて、このコンピュータのデータリストを表示します。\r持ち出し先を選んで下さい。"), mtInformation, mbOK);
            local = true;
            int32_t restored = 0;
            if (switchToLocal())
                restored = runLocalSelection(options.arg(QStringLiteral("Restore"), temp));
            local = false;
            if (!switchBack(saved)) {
                qCWarning(lcTakeOut) << "take-out: the server could not be reached again; restored locally:" << (restored == 1);
                fnMessageDlg(takeOutStranded(restored == 1), mtError, mbOK);
                return false;
            }
            // Nothing went out: the lock is taken back.
            if (restored != 1)
                SetLockColumns(row, lockBefore != 0 ? 1 : 0, lockBefore);
            result = true;
        } else {
            // The rights are asked in the installation's own mode: on a client
            // of a server the data set lies on the server, and only the server
            // can say whether it is there and who may use it.
            bool allowed = false;
            if (Commands && Commands->Hooks.Kengen) {
                allowed = Commands->Hooks.Kengen(ARow.Folder);
            } else {
                TDataInfomation rights;
                rights.SetAppType(AppType);
                allowed = rights.IsDataSiyouKengen(ARow.Folder);
            }
            if (!allowed)
                return false;
            fnMessageDlg(QStringLiteral("このコンピュータのデータリストを表示します。\r持ち帰ったデータを選んで下さい。"), mtInformation, mbOK);
            local = true;
            int32_t saved1 = 0;
            if (switchToLocal())
                saved1 = runLocalSelection(options.arg(QStringLiteral("Backup"), temp));
            local = false;
            if (!switchBack(saved)) {
                qCWarning(lcTakeOut) << "bring-back: the server could not be reached again; saved locally:" << (saved1 == 1);
                fnMessageDlg(bringBackStranded(saved1 == 1), mtError, mbOK);
                return false;
            }
            if (saved1 != 1)
                return false;
            // Asked again right before the office's copy is replaced.
            if (refusedOtherLock(ARow, lockNow))
                return false;
            // The row stays locked through the restore and is released only
            // once the restore stands: until then the copy brought back is the
            // live one, and nobody may change the office's older copy.
            // Whom the copy brought back would leave out is asked once it is
            // read, in the bring-back's words.
            const int32_t restored = Commands ? Commands->DataRestore(ARow, temp, false, false, lockNow, {}, QStringLiteral("データの持ち帰り")) : 0;
            result = restored == 1;
        }
    } catch (const std::exception& e) {
        qCWarning(lcTakeOut) << "take-out or bring-back failed:" << e.what();
        if (local && !switchBack(saved)) {
            fnMessageDlg(syori == 0 ? takeOutStranded(false) : bringBackStranded(false), mtError, mbOK);
            return false;
        }
        // Back on the server: a take-out that failed on the way took nothing out.
        if (lockedHere)
            SetLockColumns(row, lockBefore != 0 ? 1 : 0, lockBefore);
        fnMessageDlg(fnUserErrorText(e), mtError, mbOK);
        return false;
    }
    return result;
}
