// "ｸﾗｳﾄﾞ" of the data-selection dialog: puts the focused data set on the cloud
// share or takes it off. The data set must be recent enough, a plain data set
// (not consolidated, not a member) that is on this machine, sound, and open
// to the operator; the communication settings form then takes the area, and
// a data set put into an empty area is sent there at once (the settings open
// again after a failed send). The catalogue row and the information file keep
// whether the data set is shared.

#include "datasets/selection/z5DataSentaku.h"

#include "common/uAccFunction2Text.h"
#include "common/uAccMessage.h"
#include "common/uAccRecord.h"
#include "database/DataModule.h"

#include <QPushButton>
#include <QStringList>
#include <QTableView>

namespace {

void information(const QStringList& lines)
{
    fnMessageDlg(lines.join(u'\r'), mtInformation, mbOK);
}

// Re-enables the widgets of the dialog that a send disabled, also when the
// send throws.
class DisabledWhileSending {
public:
    explicit DisabledWhileSending(std::initializer_list<QWidget*> widgets) : FWidgets(widgets)
    {
        for (QWidget* w : FWidgets)
            w->setEnabled(false);
    }
    ~DisabledWhileSending()
    {
        for (QWidget* w : FWidgets)
            w->setEnabled(true);
    }
    DisabledWhileSending(const DisabledWhileSending&) = delete;
    DisabledWhileSending& operator=(const DisabledWhileSending&) = delete;

private:
    std::vector<QWidget*> FWidgets;
};

} // namespace

void TDataSentakuBox::btnCloudShareClick()
{
    const int32_t a = FocusedRow();
    int32_t p = -1, child = 0;
    TDataListRec* r = FindRowDataRec(a, p, child);
    if (!r)
        return;
    QString d = GetRowDataPath(a);
    if (!DM || !DM->IsCloudShare(false))
        return;

    if (AppType == nvatCS || AppType == nvatSBC) {
        int32_t e = -1;
        try {
            e = CheckDataExists(d);
        } catch (const std::exception&) {
            e = -1;
        }
        if (e != 1) {
            DataListRefresh(a);
            return;
        }
    }
    const QString version = QStringLiteral("%1.%2.%3").arg(r->VerMajor).arg(r->VerMinor).arg(r->VerRevision);
    if (!fnIsVersionNewer(version, QStringLiteral("11.0.0"))) {
        information({QStringLiteral("データバージョンが \"Ver11.0.1\" に達していないため、クラウドシェアはご利用できません。"),
                     QStringLiteral("クラウドシェアを利用するには、データを選択しデータ更新をおこなってください。")});
        return;
    }
    if (r->GassanDataKbn == 1 || r->GassanDataKbn == 2 || r->GassanDataKbn == 10) {
        information({QStringLiteral("合算・分散データはクラウドシェアの設定はおこなえません。")});
        return;
    }
    if (r->NetDrive == 1 && r->KyoyuLock == 0) {
        information({QStringLiteral("共有保管データはクラウドシェアの設定はおこなえません。"),
                     QStringLiteral("[共有取得]ボタンを押してデータを取得してください。"),
                     QStringLiteral("※[共有データの取得と保管を自動化する]にチェックがある場合は、チェックを外すと[共有取得]ボタンが有効になります。")});
        return;
    }
    const TDataSentakuCommands& cmd = DataSentakuCommands();
    if (cmd.KyoyuDataSync && !cmd.KyoyuDataSync(*this))
        return;
    // The sync may have reloaded the row.
    r = FindRowDataRec(a, p, child);
    if (!r)
        return;
    if (DM->ValidateFbDataBase(SystemDef.SERVERNAME, d, 0, 0) == 0) {
        r->Data_Status = nvdbHason;
        DataListRefresh(a);
        SetFuncKeys();
        return;
    }
    if (AppKind == 0) {
        if (!DM->IsUseMenu(QStringLiteral("NvTusinSettei"), QStringLiteral("SyoriType=1"))) {
            information({QStringLiteral("ログインしたオペレータの処理レベルでは起動が認められていません。"),
                         QStringLiteral("一度、データを選択し、「拡張機能」＞「オペレータ登録」より「処理レベル設定」を開き、"),
                         QStringLiteral("当該レベルの「通信設定」メニューの起動を許可してください。")});
            return;
        }
        if (!FDataInfomation.IsDataPasswordAuth(static_cast<int32_t>(winId()), d) || !FDataInfomation.IsDataSiyouKengen(d)) {
            SetFuncKeys();
            return;
        }
    }
    if (!cmd.CloudSettings) {
        information({QStringLiteral("クラウドシェアはこの環境では利用できません。")});
        return;
    }

    // The settings, and the first send into an empty area; a failed send
    // opens the settings again.
    bool settled = false;
    int32_t line = 0;
    for (;;) {
        d = GetRowDataPath(a);
        bool emptyArea = false;
        if (cmd.CloudSettings(*this, d, line, emptyArea) != 0)
            break;
        settled = true;
        if (line <= 0 || AppKind != 0 || !emptyArea || !cmd.CloudSend)
            break;
        int32_t c = 0;
        {
            DisabledWhileSending off{cxGrid1, pnlBottom};
            SetFuncKeys();
            c = cmd.CloudSend(*this, d);
        }
        if (c < 1 || c > 9)
            break;
        information({QStringLiteral("クラウドシェア送信処理でエラーが発生しました。設定画面を開きます。")});
        settled = false;
    }

    if (settled) {
        // The entry, its catalogue row and the folder's information file
        // record whether the data set is on the cloud share.
        TDataSentakuRec& entry = FDataList[static_cast<size_t>(p)];
        entry.Data.CloudShare = line > 0 ? nvcsUse : nvcsUnUse;
        r = FindRowDataRec(a, p, child);
        if (r) {
            FDataInfomation.WriteIniValue(d, QStringLiteral("DATAINFO"), QStringLiteral("CLOUD_SHARE"),
                                          QString::number(r->CloudShare == nvcsUse ? 1 : 0), false);
            SaveDataListRecord(*r);
            DataListRefresh(a);
            r = FindRowDataRec(a, p, child);
            if (r && r->NetDrive == 1 && r->KyoyuLock == 1 && cmd.KyoyuDataPut && cmd.KyoyuDataPut(*this, 1) > 0)
                SetKyoyuTaken(FDataList[static_cast<size_t>(p)]);
        }
    }
    DataListRefresh(a);
    FocusRow(a, dscol::Code);
    cxGrid1->setFocus();
}
