// The master send of the communication form: the open data set, saved, packed
// and uploaded into one of the three fixed relay folders under the cash-book
// communication ID, then the completion request.

#include "communication/z5DataTusin.h"

#include "communication/CkTusinWrap.h"
#include "communication/TusinEscapeGuard.h"
#include "communication/TusinLog.h"
#include "communication/TusinTransport.h"

#include "common/uAccMessage.h"
#include "common/uAccRecord.h"

#include <QDir>
#include <QFile>
#include <QThread>

namespace {

bool removeIfExists(const QString& path)
{
    return !QFile::exists(path) || QFile::remove(path);
}

void errorBox(const QString& text, TMsgDlgButtons buttons = mbOK)
{
    fnMessageDlg(text, mtError, buttons);
}

} // namespace

int32_t fnMasterFolder(int32_t procType)
{
    switch (procType) {
    case 7:
    case 9:
        return 1;
    case 3:
        return 2;
    case 5:
        return 3;
    default:
        return 0;
    }
}

bool TfmDataTusin::MasterSousin()
{
    const int32_t folder = fnMasterFolder(FProcType);
    if (folder == 0) {
        qCWarning(lcTusin) << "master send: process type" << FProcType << "has no master folder";
        return false;
    }
    const QString transfer = QStringLiteral("中継サーバーへデータ送信");
    announceSendSteps(transfer);

    if (_DataBackupFile_2.isEmpty())
        _DataBackupFile_2 = DataBackupFileName;
    if (!backupNameSound())
        return false;
    const QString dir = workDir("ComS");
    const QString backup = QDir(dir).filePath(_DataBackupFile_2);
    const QString archive = QDir(dir).filePath(QStringLiteral("fmacc.lzh"));
    const QString upload = QDir(dir).filePath(QStringLiteral("fmacc.wen3"));
    // The cash-book communication ID and password carry the upload and the
    // completion; the archive is locked with the data set's own password.
    const QString cashId = AccInf.WEB_HOLDER2[1].trimmed();
    const QString cashPassword = AccInf.PASWORD2[1];
    bool ok = false;
    TTusinEscapeGuard escape;
    try {
        do {
            if (!QDir().mkpath(dir)) {
                errorBox(QStringLiteral("　\r\n送信用フォルダの作成に失敗しました。\r\n "), mbYes);
                break;
            }
            if (!removeIfExists(backup)) {
                errorBox(QStringLiteral("旧バックアップファイルが削除出来ません。"), mbYes);
                break;
            }
            if (!saveAndPack(backup, archive, upload, transfer, QStringLiteral("圧縮失敗"),
                             QStringLiteral("　\r\n圧縮失敗\r\n ")))
                break;
            // The FTP address and password come from the server information
            // the caller read before.
            if (!fnFtpUpload(ftpSettings(cashId), upload, folder, QStringLiteral("fmacc.wen3")))
                break;
            TSendDoneValues v;
            v.sSno = RelaySerial();
            v.sFName = cashId;
            v.Area = folder;
            v.DataName = AccInf.SHOUGOU;
            v.Nendo = AccInf.NENDO;
            v.Kishu = AccInf.KISHU;
            v.Kimatu = AccInf.KIMATU;
            v.Password = cashPassword;
            // The data set's own version, as the data send reports it.
            v.Version = fnVersionKey(AccInf.DataVerMajor, AccInf.DataVerMinor);
            if (!sendDone(rcMasterSendDone, v, [this](const TReplyStamp& stamp) { Area.Up_Day[0] = stamp.Raw; }))
                break;
            step(4, 2, transfer + QStringLiteral("　終了"));
            QThread::msleep(480);
            hideProgress();
            ok = true;
        } while (false);
    } catch (const std::exception& e) {
        qCWarning(lcTusin) << "the master send failed:" << e.what();
        errorBox(QStringLiteral("　\r\n送信エラー\r\n "));
        ok = false;
    }
    for (const QString& f : {archive, backup, upload})
        removeIfExists(f);
    return ok;
}
