#include "datasets/commands/z5DataTakeOut.h"

#include "common/uAccDbError.h"
#include "common/uAccError.h"
#include "common/uAccFunction2.h"
#include "common/uAccMessage.h"
#include "database/DataModule.h"
#include "datasets/commands/z5DataMochidasi.h"
#include "datasets/core/DataPath.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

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

void TDataTakeOutCmd::SetLockColumns(TDataListRec& ARow, int32_t AFlag, int32_t ACode)
{
    int32_t code = ACode;
    if (AFlag == 0)
        code = 0;
    else if (code == 0)
        code = SystemDef.OPCODE2;
    ARow.DataLock = code;
    if (Catalogue)
        Catalogue->UpdateDataListRecord(ARow, 0, true);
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

    const QString temp = fnExcludeDelim(SystemDef.TEMP);
    const QString exchange = fnDataPathJoin(temp, DataBackupFileName);
    const QString options = QStringLiteral("SyoriType=5\rOnlySA_Syori=%1\rOnlySA_BackupPath=%2");
    bool local = false;
    bool result = false;
    try {
        if (syori == 0) {
            if (!Commands || Commands->DataBackup(ARow, temp) != 1) {
                QFile::remove(exchange);
                return false;
            }
            fnMessageDlg(QStringLiteral("続いて、このコンピュータのデータリストを表示します。\r持ち出し先を選んで下さい。"), mtInformation, mbOK);
            local = true;
            int32_t restored = 0;
            if (switchToLocal() && RunLocalSelection)
                restored = RunLocalSelection(options.arg(QStringLiteral("Restore"), temp));
            local = false;
            if (!switchBack(saved)) {
                QFile::remove(exchange);
                return false;
            }
            // Locked only when the data set really went out.
            SetLockColumns(row, restored == 1 ? 1 : 0, 0);
            result = true;
        } else {
            const bool allowed = Commands && Commands->Hooks.Kengen ? Commands->Hooks.Kengen(ARow.Folder)
                                                                    : TDataInfomation().IsDataSiyouKengen(ARow.Folder);
            if (!allowed)
                return false;
            fnMessageDlg(QStringLiteral("このコンピュータのデータリストを表示します。\r持ち帰ったデータを選んで下さい。"), mtInformation, mbOK);
            QFile::remove(exchange);
            local = true;
            int32_t saved1 = 0;
            if (switchToLocal() && RunLocalSelection)
                saved1 = RunLocalSelection(options.arg(QStringLiteral("Backup"), temp));
            local = false;
            if (!switchBack(saved) || saved1 != 1) {
                QFile::remove(exchange);
                return false;
            }
            const int32_t code = row.DataLock;
            if (code != 0)
                SetLockColumns(row, 0, 0);
            const int32_t restored = Commands ? Commands->DataRestore(ARow, temp) : 0;
            if (restored != 1 && code != 0)
                SetLockColumns(row, 1, code);
            result = restored == 1;
        }
    } catch (const std::exception& e) {
        if (local)
            switchBack(saved);
        QFile::remove(exchange);
        fnMessageDlg(fnUserErrorText(e), mtError, mbOK);
        return false;
    }
    QFile::remove(exchange);
    return result;
}
