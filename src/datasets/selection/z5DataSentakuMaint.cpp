// The maintenance commands of the data-selection dialog behind F3, F4 and F5:
// new data, adding an area, unassigning a shared row, deleting a data set and
// adding a distributed child. Every command works on the focused row, tells
// the operator what it refuses, and leaves the catalogue, the folders and the
// information files consistent when a step fails: a data set whose folder
// could not be removed keeps its catalogue row.

#include "datasets/selection/z5DataSentaku.h"

#include "common/uAccDbError.h"
#include "datasets/selection/z5DataListKensaku.h"
#include "common/uAccError.h"
#include "common/uAccFunction.h"
#include "common/uAccMessage.h"
#include "common/uAccRecord.h"
#include "database/ValidateResult.h"
#include "database/DataModule.h"
#include "datasets/core/DataMarks.h"
#include "datasets/core/DataPath.h"
#include "masters/z5GassanSyori.h"
#include "platform/db/IBError.h"
#include "ui/uAccInterface.h"
#include "ui/xBackgroundWork.h"
#include "ui/z5InputDlg.h"
#include "ui/z5MessageDlg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTableView>

#include <algorithm>

Q_LOGGING_CATEGORY(lcSentakuMaint, "nv.datasets.selection.maint")

namespace {

const QString kNewDataModule = QStringLiteral("NvKihonWiz");
constexpr int32_t kMaxAreas = 2000;
constexpr int32_t kMaxChildren = 99;

void info(const QString& text)
{
    fnMessageDlg(text, mtInformation, mbOK);
}

// The operator number within the group (a group of 0 counts as 1).
int32_t ownLockValue()
{
    const int32_t group = std::max<int32_t>(SystemDef.GROUPID, 1);
    return SystemDef.OPCODE % (group * 10000);
}

bool isParentKind(int kind)
{
    return kind == 1 || kind == 2;
}

// The list box of the commands: a red heading over the lines; with an
// agreement text OK stays disabled until the operator ticks it.
int listBox(QWidget* parent, int procType, const QString& title, const QString& caption, const QStringList& lines,
            const QString& agree = QString())
{
    TMessageBox box(parent);
    box.ManualFree = true;
    box.ProcType = procType;
    box.WindowTitle = title;
    box.MainCaption = caption;
    box.MainCaptionColor = QColor(255, 0, 0);
    box.SetMessageCaption(lines);
    if (!agree.isEmpty())
        box.AgreeCaption = agree;
    box.SetPrepare(true);
    return box.exec();
}

// The data name, period and folder of a grid row, as the command boxes list
// them; `folderHeading` names the folder.
QStringList rowSummary(const TDataSentakuModel& grid, int row, const QString& folderHeading)
{
    return {QStringLiteral("【データ名】"),
            QStringLiteral("　") + grid.textValue(row, dscol::Name),
            QString(),
            QStringLiteral("【会計期間】"),
            QStringLiteral("　") + grid.textValue(row, dscol::Kikan),
            QString(),
            folderHeading,
            QStringLiteral("　") + grid.textValue(row, dscol::Folder)};
}

// The refusals of a delete and of an unassignment because someone else has
// the data set, in the words of the other roads that refuse a data set in use.
QString deleteInUse()
{
    return QStringLiteral("このデータは他のオペレータが使用中のため削除は行えません。") + fnDataSetInUseReason();
}
QString unassignInUse()
{
    return QStringLiteral("このデータは他のオペレータが使用中のため共有データの割当解除は行えません。") + fnDataSetInUseReason();
}

// Someone else is attached to the data set of one of the folders.
bool anyDataSetInUse(const QStringList& folders)
{
    return std::any_of(folders.begin(), folders.end(), fnDataSetInUse);
}

// Reports an exception a command let through (no exception leaves a key handler).
void reportFailure(const char* where, const QString& text)
{
    try {
        throw;
    } catch (const EIBError& e) {
        pcSentakuErrFbAccess(e, QString::fromLatin1(where), text);
    } catch (const std::exception& e) {
        qCWarning(lcSentakuMaint) << where << e.what();
        pcMessageDlgError(text, e, mtError);
    } catch (...) {
        qCWarning(lcSentakuMaint) << where << "unknown error";
        fnMessageDlg(text, mtError, mbOK);
    }
}

} // namespace

void TDataSentakuBox::runMaintCommand(const QString& ACaption)
{
    // No exception may leave a key handler: each is reported and the dialog
    // goes on.
    try {
        if (ACaption == QStringLiteral("F3:新規作成"))
            DataNewCreate();
        else if (ACaption == QStringLiteral("F3:分散追加"))
            BunsanDataAdd();
        else if (ACaption == QStringLiteral("F4:割当解除"))
            KyoyuDataUnassign();
        else if (ACaption == QStringLiteral("F4:領域追加"))
            DataAreaAdd(1);
        else if (ACaption == QStringLiteral("F5:ﾃﾞｰﾀ削除"))
            DataDelete(true);
    } catch (...) {
        reportFailure("TDataSentakuBox", QStringLiteral("処理に失敗しました。"));
    }
    cxGrid1->setFocus();
    SetFuncKeys();
}

TInputDlgBox* TDataSentakuBox::InputDlgBox()
{
    if (!FInputDlgBox) {
        FInputDlgBox = std::make_unique<TInputDlgBox>(this);
        FInputDlgBox->ManualFree = true;
    }
    return FInputDlgBox.get();
}

TGassanDataCtl& TDataSentakuBox::GassanDataCtl()
{
    if (!FGassanDataCtl)
        FGassanDataCtl = std::make_unique<TGassanDataCtl>();
    return *FGassanDataCtl;
}

void TDataSentakuBox::SetRowLock(TDataListRec& AData, bool AOn)
{
    if (AppType == nvatSA)
        return;
    // The new-data module reads the row's lock as the operator's own number
    // while it runs: the lock stays that number.
    AData.DataLock = AOn ? ownLockValue() : 0;
    SaveDataListRecord(AData);
}

bool TDataSentakuBox::SetKyoyuTaken(TDataSentakuRec& AData)
{
    // The share's mark is taken under its lock first: when another machine
    // took the share in between, neither the catalogue row nor the working
    // copy is marked, so that machine's work is never taken over.
    TDataInfomation info;
    info.SetAppType(AppType);
    auto take = [this, &info](TDataListRec& r) {
        if (info.SetKyouyuState(r.DataPath, nvksExec) != 1)
            return false;
        r.KyoyuLock = 1;
        SaveDataListRecord(r);
        info.WriteIniFileKyoyuDataStatus(fnDataListLocalPath(r), nvksExec);
        return true;
    };
    if (!take(AData.Data))
        return false;
    if (isParentKind(AData.Data.GassanDataKbn))
        for (TDataListRec& c : AData.ChildData)
            take(c);
    return true;
}

int32_t TDataSentakuBox::KyoyuPutSilent(int32_t ARow)
{
    // The store belongs to the shared-copy commands; without them nothing is
    // stored and nothing pretends it was.
    const TDataSentakuCommands& cmd = DataSentakuCommands();
    if (!cmd.KyoyuDataPut)
        return 0;
    FocusRow(ARow);
    return cmd.KyoyuDataPut(*this, 1);
}

// ---------------------------------------------------------------------------
// New data
// ---------------------------------------------------------------------------

void TDataSentakuBox::DataNewCreate()
{
    const int32_t a = FocusedRow();
    int32_t x = -1, child = 0;
    TDataListRec* r = FindRowDataRec(a, x, child);
    if (!r)
        return;
    const QString d = GetRowDataPath(a);
    // The new-data module is a separate program part; without it nothing is
    // prepared, so no folder is left behind in the state "being created".
    if (fnRegisteredModuleIndex(kNewDataModule) < 0 || !ModuleRunProc) {
        qCInfo(lcSentakuMaint) << "the new-data module" << kNewDataModule << "is not installed";
        info(QStringLiteral("データの新規作成はこの環境では利用できません。"));
        return;
    }
    if (CheckDataStatus(d, false, true) != nvdsNone)
        return;
    // A folder that existed before (it may hold a backup file) is never
    // removed when the module is cancelled; only what was written here goes.
    const bool folderExisted = DM && DM->AccDirectoryExists(d, AppType);
    const bool iniExisted = QFileInfo::exists(fnDataInfoIniFileName(d));
    if (!DM || (!folderExisted && !DM->AccMakeDirectory(d, AppType))) {
        info(QStringLiteral("データフォルダの作成に失敗しました。\r%1").arg(d));
        return;
    }
    FDataInfomationRec.Status = nvdsInit;
    FDataInfomationRec.OpCode = SystemDef.OPCODE;
    FDataInfomationRec.OpName = SystemDef.OPNAME;
    FDataInfomation.WriteIniFile(d, QStringLiteral("DATASTS"), FDataInfomationRec);

    const int32_t rec = r->Rec;
    const bool shared = r->NetDrive == 1;
    const uint8_t kyoyu = GetKyoyuState(1, x);
    int32_t result = 0;
    bool locked = false;
    try {
        SetRowLock(*r, true);
        locked = true;
        const QString lines = QStringLiteral("DataPath=%1\rDataListRec=%2\rPHandle=%3")
                                  .arg(d)
                                  .arg(rec)
                                  .arg(static_cast<qint64>(winId()));
        result = ModuleRunProc(kNewDataModule, 1, lines);
        qCInfo(lcSentakuMaint) << "new-data module returned" << result << "for" << d;
        if (result == 1) {
            TDataSentakuRec& e = FDataList[static_cast<size_t>(x)];
            e.Data.Rec = rec;
            FDataSentakuList.GetDataListRecord(nvrkRec, e.Data, true);
            FDataSentakuList.GetDataListChildRecord(e, true);
            if (e.Data.NetDrive == 1) {
                for (TDataListRec& c : e.ChildData) {
                    c.NetDrive = 1;
                    c.DataPath.replace(e.Data.LocalPath, e.Data.DataPath, Qt::CaseInsensitive);
                    SaveDataListRecord(c);
                }
            }
            WriteDataStatus(d, nvdsNone);
        } else if (result == 2 && !shared) {
            if (!folderExisted)
                DM->AccDeleteDirectory(d, AppType, false);
            else if (AppType == nvatSA && !iniExisted)
                QFile::remove(fnDataInfoIniFileName(d));
            else
                WriteDataStatus(d, nvdsNone);
        }
    } catch (...) {
        reportFailure("TDataSentakuBox.DataNewCreate", QStringLiteral("データの新規作成に失敗しました。"));
    }
    if (locked) {
        try {
            if (TDataListRec* again = GetRowDataRec(a))
                SetRowLock(*again, false);
        } catch (...) {
            reportFailure("TDataSentakuBox.DataNewCreate", QStringLiteral("データリストの更新に失敗しました。"));
        }
    }
    if (kyoyu == 2 && x < static_cast<int32_t>(FDataList.size())) {
        try {
            if (result != 1 || KyoyuPutSilent(a) > 0)
                SetKyoyuTaken(FDataList[static_cast<size_t>(x)]);
        } catch (...) {
            reportFailure("TDataSentakuBox.DataNewCreate", QStringLiteral("共有データの保管に失敗しました。"));
        }
    }
    DataListRefresh(a);
}

// ---------------------------------------------------------------------------
// Areas
// ---------------------------------------------------------------------------

bool TDataSentakuBox::DataAreaAdd(int32_t)
{
    if (static_cast<int32_t>(FDataList.size()) >= kMaxAreas) {
        info(QStringLiteral("これ以上の領域追加は行えません。(最大%1件)").arg(kMaxAreas));
        return true;
    }
    TInputDlgBox& in = *InputDlgBox();
    in.ProcType = 0;
    in.WindowTitle = QStringLiteral("データの領域追加");
    in.MainCaption = QStringLiteral("新しく作成するフォルダ名を入力して下さい。");
    in.MainCaptionColor = palette().color(QPalette::WindowText);
    in.InputText = QStringLiteral("%1").arg(FDataSentakuList.GetRecMax(1), 4, 10, QLatin1Char('0'));
    in.InputMaxLength = 8;
    in.InputImeMode = imClose;
    in.SetInputType(40);
    in.InputHint = QStringLiteral("新しく作成するフォルダ名を入力します。");
    in.SetPrepare(true);
    if (in.exec() != mrOk)
        return true;
    const QString name = fnTrimSpace(in.InputText);
    if (name.isEmpty())
        return true;
    const QString folder = fnDataPathJoin(FDataPlacePath, name);
    if (FDataSentakuList.IsExistDataPath(folder)) {
        info(QStringLiteral("\"%1\"は既にデータリスト上に作成されています。").arg(folder));
        return true;
    }
    if (DM && DM->AccDirectoryExists(folder, AppType)) {
        info(QStringLiteral("\"%1\"に会計データが作成されています。").arg(folder));
        return true;
    }
    TDataSentakuRec e;
    DataInfoToListRec(e.Data, 1);
    e.Data.DataListName.clear();
    e.Data.Display_DataListName.clear();
    e.Data.DataPath = folder;
    e.Data.LocalPath = folder;
    if (!FDataSentakuList.InsertDataListRecord(e.Data, true))
        return true;
    FDataList.push_back(e);
    const int top = std::max(cxGrid1->rowAt(0), 0);
    DataListRelocate(top + 1, e.Data);
    cxGrid1->setFocus();
    return true;
}

bool TDataSentakuBox::KyoyuDataUnassign()
{
    const int32_t a = FocusedRow();
    TDataListRec* r = GetRowDataRec(a);
    if (!r)
        return true;
    const QString share = r->DataPath;
    const int32_t wasTaken = r->KyoyuLock;
    const QStringList lines = rowSummary(*cxGridView1, a, QStringLiteral("【共有データフォルダ】"));
    if (listBox(this, 0, QStringLiteral("共有データの割当解除"),
                QStringLiteral("選択した共有データの割り当てを解除します。\rよろしいですか？"), lines)
        != mrOk)
        return true;
    const QString local = GetRowDataPath(a);
    // The local working copy is never removed under a program that has it
    // open (asked after the agreement, right before the folder goes).
    if (anyDataSetInUse({local})) {
        info(unassignInUse());
        return true;
    }
    // The local working copy goes first: while it cannot be removed the row
    // stays assigned to the share, so no folder with data is left unlisted.
    // A working copy that was never made (the fetch stopped) is already gone.
    const QFileInfo localInfo(local);
    bool removed = !localInfo.exists() && !localInfo.isSymLink();
    if (DM && !removed) {
        TProgressOptions o;
        o.Caption = QStringLiteral("共有データの割当解除");
        o.Text = QStringLiteral("データフォルダの削除中、しばらくお待ちください…");
        removed = fnRunWithProgress(this, o, [&local] { return DM->AccDeleteDirectory(local, nvatSA, false); });
    }
    if (!removed) {
        info(QStringLiteral("データフォルダの削除に失敗したため、共有データの割当解除を中止します。\r%1").arg(local));
        return false;
    }
    r->DataPath = local;
    r->LocalPath = local;
    r->NetDrive = 0;
    r->KyoyuLock = 0;
    if (wasTaken == 1)
        FDataInfomation.SetKyouyuState(share, nvksNone);
    // The row is written as a local row at once; the refresh then empties it.
    try {
        SaveDataListRecord(*r);
    } catch (...) {
        reportFailure("TDataSentakuBox.KyoyuDataUnassign", QStringLiteral("データリストの更新に失敗しました。"));
    }
    DataListRefresh(a);
    return true;
}

// ---------------------------------------------------------------------------
// Delete
// ---------------------------------------------------------------------------

bool TDataSentakuBox::DataDelete(bool AErrMsg)
{
    const int32_t a = FocusedRow();
    int32_t x = -1, child = 0;
    TDataListRec* r = FindRowDataRec(a, x, child);
    if (!r)
        return true;
    const QString d = GetRowDataPath(a);
    const bool damaged = r->Data_Status == nvdbHason;
    // The folder goes with every data set in it: a consolidated data set's
    // distributed children live below it.
    QStringList heldFolders{d};
    if (isParentKind(r->GassanDataKbn))
        for (const TDataListRec& c : FDataList[static_cast<size_t>(x)].ChildData)
            heldFolders << (c.NetDrive == 1 ? fnDataListLocalPath(c) : fnDataPathExcludeDelim(c.DataPath));
    // A data set left shut down with no live hold is offered back first.
    for (const QString& f : heldFolders)
        if (DM && !DM->fnOfferShutDataSetBack(SystemDef.SERVERNAME, f))
            return true;
    // A data set someone else is on is never deleted under them: said before
    // anything else opens it (the validation would take it for damaged).
    if (anyDataSetInUse(heldFolders)) {
        info(deleteInUse());
        return true;
    }
    if (damaged) {
        if (DM)
            DM->fnAccDatDisConnected(d, false);
    } else if (DM) {
        const int32_t valid = DM->ValidateFbDataBase(SystemDef.SERVERNAME, d, 0, 0);
        // A data set an administrator shut down is not damaged: the validation
        // said so, nothing is marked and nothing deleted.
        if (valid == ValidateShutDown)
            return true;
        // A validation that could not run because someone came on the data
        // set in the meantime says nothing of its pages.
        if (valid == TDM::ValidateNotChecked && anyDataSetInUse({d})) {
            info(deleteInUse());
            return true;
        }
        // Nor does one that could not run for another cause (a lost server,
        // a refused login): the data set is not marked damaged for it, and
        // nothing is deleted.
        if (valid == TDM::ValidateNotChecked) {
            info(QStringLiteral("データの状態を確認できなかったため、データの削除を中止しました。"));
            return true;
        }
        if (valid != 1) {
            r->Data_Status = nvdbHason;
            DataListRefresh(a);
            SetFuncKeys();
            return true;
        }
    }
    TDataSentakuRec& entry = FDataList[static_cast<size_t>(x)];
    if (!damaged && isParentKind(r->GassanDataKbn)) {
        for (const TDataListRec& c : entry.ChildData) {
            if (c.Data_Status != nvdbHason)
                continue;
            info(QStringLiteral("合算・分散データに破損したデータが存在するため、データの削除を中止します。\r"
                                "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。\r"
                                "ご不明な点がございましたら、お問い合わせ先をご確認の上ご連絡下さい。"));
            if (FCopy) {
                FCopy = false;
                WriteDataStatus(FCopyDataPath, nvdsNone);
                FCopyDataPath.clear();
            }
            SetFuncKeys();
            return true;
        }
    }
    // The refusals below hold for a damaged row as well: its rights, its use
    // by others and the data set in use here are checked all the same.
    if (r->NetDrive == 1 && r->GassanDataKbn <= 2) {
        info(QStringLiteral("共有データの削除は行えません。\r"
                            "[F4:割当解除]後に「共有データの選択」ウィンドウを表示して削除を行って下さい。"));
        return true;
    }
    if (DM && DM->IsCloudShare(false) && r->CloudShare == nvcsUse) {
        info(QStringLiteral("クラウドシェアデータのため削除処理は行えません。"));
        return true;
    }
    if (d.compare(fnDataPathExcludeDelim(SystemDef.IBPATHDAT), Qt::CaseInsensitive) == 0) {
        info(FProcType == dsptNendoKosinCall ? QStringLiteral("このデータは現在選択中のデータのため削除は行えません。")
                                              : QStringLiteral("このデータは前回起動データのため削除は行えません。"));
        return true;
    }
    const TNvDataStatus s = CheckDataStatus(d, !damaged, true);
    if (AppType != nvatSA && s == nvdsExec) {
        info(QStringLiteral("このデータは他のオペレータが使用中のため削除は行えません。"));
        return true;
    }
    const bool stateOk = s == nvdsNone || (damaged && (s == nvdsHason || s == nvdsError));
    if (!stateOk)
        return true;
    bool allowed = false;
    try {
        allowed = FDataInfomation.IsDataSiyouKengen(d);
    } catch (...) {
        reportFailure("TDataSentakuBox.DataDelete", QStringLiteral("データ使用権限の問い合わせに失敗しました。"));
    }
    if (!allowed)
        return true;

    const QStringList lines = rowSummary(*cxGridView1, a, QStringLiteral("【データフォルダ】"));
    if (listBox(this, 2, QStringLiteral("データの削除"), QStringLiteral("選択したデータを削除します。"), lines,
                QStringLiteral("データの削除に同意します"))
        != mrOk)
        return true;

    // Asked again right before the folder goes: someone may have come on the
    // data set while the agreement box was open.
    if (anyDataSetInUse(heldFolders)) {
        info(deleteInUse());
        return true;
    }
    const TDataListRec row = *r;
    const bool childRow = row.GassanDataKbn == 10;
    const bool parentEntry = isParentKind(entry.Data.GassanDataKbn);
    const int top = std::max(cxGrid1->rowAt(0), 0);
    bool folderGone = false;
    QString failure;
    try {
        if (!DM)
            throw ENotConnectedError(QStringLiteral("TDataSentakuBox.DataDelete"), QStringLiteral("no data module"));
        TProgressOptions o;
        o.Caption = QStringLiteral("データの削除");
        o.Text = QStringLiteral("データの削除中、しばらくお待ちください…");
        failure = fnRunWithProgress(this, o, [&]() -> QString {
            if (AppType != nvatSA && !damaged && !DM->AccDatDropDatabase(SystemDef.SERVERNAME, d))
                return QStringLiteral("データベースの削除に失敗しました。");
            if (!DM->AccDeleteDirectory(d, AppType, false))
                return QStringLiteral("データフォルダの削除に失敗しました。");
            return QString();
        });
        folderGone = failure.isEmpty();
    } catch (const std::exception& e) {
        // One message tells the failure and what is kept (below).
        failure = QStringLiteral("データの削除に失敗しました。\r") + fnUserErrorText(e);
    } catch (...) {
        qCWarning(lcSentakuMaint) << "DataDelete: unknown error";
        failure = QStringLiteral("データの削除に失敗しました。");
    }
    if (!folderGone) {
        // The catalogue row stays: what is left of the data set remains reachable.
        qCWarning(lcSentakuMaint).noquote() << "not deleted:" << d << failure;
        fnMessageDlg(failure + QStringLiteral("\rデータリストの行は残します。\r") + d, mtError, mbOK);
        DataListRefresh(a);
        SetFuncKeys();
        return false;
    }
    r->Data_Status = nvdbOK;
    if (AppType == nvatSA && childRow && parentEntry) {
        try {
            TGassanDataCtl& g = GassanDataCtl();
            g.SetParentAccDataPath(entry.Data.LocalPath.isEmpty() ? fnDataListLocalPath(entry.Data)
                                                                  : entry.Data.LocalPath);
            g.SetParentDataRec(entry.Data.Rec);
            g.SetPrepare(true);
            g.SetGassanDataKbn(entry.Data.GassanDataKbn, std::max(entry.ChildDataCnt - 1, 0));
        } catch (...) {
            reportFailure("TDataSentakuBox.DataDelete", QStringLiteral("合算データの設定の更新に失敗しました。"));
        }
    }
    const bool deleted = FDataSentakuList.DeleteDataListRecord(row, true);
    if (deleted && isParentKind(row.GassanDataKbn)) {
        // The children lived below the deleted folder; their rows went with
        // the entry's catalogue row.
        entry.ChildData.clear();
        entry.ChildDataCnt = 0;
    }
    DataListRefresh(a);
    if (deleted || !AErrMsg) {
        if (AppType != nvatSA || childRow) {
            TDataListRec behind;
            if (const TDataListRec* now = GetRowDataRec(a))
                behind = *now;
            DataListRelocate(top, behind);
            cxGrid1->setFocus();
        }
    }
    if (!deleted && AErrMsg)
        info(QStringLiteral("データの削除に失敗しました。"));
    return deleted;
}

// ---------------------------------------------------------------------------
// Distributed data
// ---------------------------------------------------------------------------

void TDataSentakuBox::BunsanDataAdd()
{
    const int32_t a = FocusedRow();
    int32_t x = -1, child = 0;
    if (!FindRowDataRec(a, x, child))
        return;
    TDataSentakuRec& e = FDataList[static_cast<size_t>(x)];
    if (!isParentKind(e.Data.GassanDataKbn))
        return;
    if (e.ChildDataCnt >= kMaxChildren) {
        info(QStringLiteral("これ以上の分散データの追加は行えません。(最大%1件)").arg(kMaxChildren));
        return;
    }
    if (fnMessageDlg(QStringLiteral("分散入力用のデータを追加します。\rよろしいですか？"), mtConfirmation, mbYesNo) != mrYes)
        return;
    const QString parent = GetRowDataPath(GetParentRow(a));
    bool added = false;
    try {
        if (!DM)
            throw ENotConnectedError(QStringLiteral("TDataSentakuBox.BunsanDataAdd"), QStringLiteral("no data module"));
        TGassanDataCtl& g = GassanDataCtl();
        TProgressOptions o;
        o.Caption = QStringLiteral("分散データの追加");
        o.Text = QStringLiteral("分散データの作成中…");
        o.AviFile = QDir(SystemDef.EXEPATH).filePath(QStringLiteral("progress.avi"));
        const int32_t count = e.ChildDataCnt;
        const uint8_t kind = e.Data.GassanDataKbn;
        const int32_t rec = e.Data.Rec;
        added = fnRunWithProgress(this, o, [&g, &parent, rec, kind, count] {
            g.SetParentAccDataPath(parent);
            g.SetParentDataRec(rec);
            g.SetPrepare(true);
            if (!g.AddChildData(QString()))
                return false;
            g.SetGassanDataKbn(kind, count + 1);
            return true;
        });
    } catch (...) {
        reportFailure("TDataSentakuBox.BunsanDataAdd", QStringLiteral("分散データの追加に失敗しました。"));
    }
    if (DM)
        DM->fnAccDatDisConnected(parent, false);
    if (!added) {
        info(QStringLiteral("分散データの追加に失敗しました。"));
    } else {
        FDataSentakuList.GetDataListChildRecord(e, true);
        TDataSentakuListCtl::SetChildData_DisplayDataListName(e);
    }
    DataListRefresh(a);
    if (GetParentRow(a) >= 0 && GetOutputIndex(GetParentRow(a)) >= 0) {
        FSelRow = GetParentRow(a);
        DataListDisplay(GetOutputIndex(FSelRow));
    }
    raise();
    activateWindow();
}
