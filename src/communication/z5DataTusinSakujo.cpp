// The delete request of the communication form: the data of the focused relay
// folder or cloud area is deleted on the server once the user confirmed.

#include "communication/z5DataTusin.h"

#include "communication/TusinLog.h"
#include "communication/TusinTransport.h"
#include "communication/z5TusinDialogs.h"

#include "common/uAccMessage.h"
#include "common/uAccRecord.h"
#include "ui/xBackgroundWork.h"

#include <QDir>

namespace {

// What the request came back with: a status, or nothing (no connection, or
// the reply ended early).
struct TDeleteOutcome {
    bool Reached = false;
    QString Status;
};

} // namespace

bool TfmDataTusin::DataSakujo()
{
    const bool cloud = FProcType >= 20;
    const int32_t row = FFocusedRow;
    if (row < 0 || row > 9 || Area.Data_Name[static_cast<size_t>(row)].trimmed().isEmpty()) {
        fnMessageDlg(QStringLiteral("  \r\n選択したフォルダには、データは存在しません。\r\n "), mtInformation, mbYes);
        return false;
    }
    const size_t i = static_cast<size_t>(row);
    if (cloud) {
        const QString caption = QStringLiteral("削除");
        const QString check = QStringLiteral("削除処理を実行します");
        const QString hint = QStringLiteral("「削除処理を実行します」 にチェックをして、パスワードを入力します。");
        const bool confirmed = OnPasswordBox ? OnPasswordBox(caption, check, hint, Area.Pas_Word[i])
                                             : fnShowTusinPasswordBox(FOwner, caption, check, hint, Area.Pas_Word[i]);
        if (!confirmed)
            return false;
    } else if (fnMessageDlg(QStringLiteral("　\r\n選択した中継サーバーのデータを削除します。実行しますか？\r\n "),
                            mtConfirmation, mbYesNo)
               != mrYes) {
        return false;
    }
    // The relay dispatcher's send and receive types use the data set's own
    // communication ID; its other relay types the cash-book ID.
    const QString id = cloud || FProcType == 1 || FProcType == 2 ? AccInf.WEB_HOLDER.trimmed()
                                                                 : AccInf.WEB_HOLDER2[1].trimmed();
    const TRelayRequest request = fnDeleteRequest(cloud, RelaySerial(), id, row + 1);
    TProgressOptions progress;
    progress.Caption = QStringLiteral("削除中");
    progress.Text = QStringLiteral("データ削除中…");
    progress.AviFile = QDir(SystemDef.EXEPATH).filePath(QStringLiteral("progress.avi"));
    const TDeleteOutcome outcome = fnRunWithProgress(FOwner, progress, [&request] {
        TDeleteOutcome out;
        try {
            TRelayConnection conn(fnRelayConfig());
            TReplyReader reply = conn.Send(request);
            out.Status = fnReplyStatus(reply.Line(5));
            out.Reached = true;
        } catch (const std::exception& e) {
            qCWarning(lcTusin) << "delete request failed:" << e.what();
        }
        return out;
    });
    hideProgress();
    if (!outcome.Reached) {
        fnMessageDlg(QStringLiteral("　\r\nサーバーに接続出来ません。\r\n "), mtError, mbOK);
        return false;
    }
    if (outcome.Status != QLatin1String("000")) {
        qCWarning(lcTusin) << "delete refused, status" << outcome.Status;
        fnMessageDlg(QStringLiteral("　\r\nサーバーエラー(") + outcome.Status + QStringLiteral(")\r\n "), mtError, mbOK);
        return false;
    }
    // The row no longer holds data: its cells and the values behind them go.
    for (auto field : {&TAreaTable::Data_Name, &TAreaTable::Kaikei_Nend, &TAreaTable::Sta_Kikan, &TAreaTable::Sta_Kikan2,
                        &TAreaTable::End_Kikan, &TAreaTable::End_Kikan2, &TAreaTable::Up_Day, &TAreaTable::Up_Day2,
                        &TAreaTable::Wp_Day, &TAreaTable::Pas_Word, &TAreaTable::Data_Ver, &TAreaTable::Dn_Day,
                        &TAreaTable::Dn_Day2, &TAreaTable::Data_Share, &TAreaTable::Op_Name, &TAreaTable::Pc_Name})
        (Area.*field)[i].clear();
    if (OnAreaRowChanged)
        OnAreaRowChanged(row);
    fnMessageDlg(cloud ? QStringLiteral("　\r\nクラウドシェアのデータを削除しました。\r\n ")
                       : QStringLiteral("　\r\n中継サーバーのデータを削除しました。\r\n "),
                 mtInformation, mbYes);
    return true;
}
