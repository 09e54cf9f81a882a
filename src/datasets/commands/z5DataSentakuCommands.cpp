#include "datasets/commands/z5DataSentakuCommands.h"
#include "datasets/uAccBackupRestore.h"

#include "common/uAccFunction2.h"
#include "common/uAccMessage.h"
#include "database/DataModule.h"
#include "database/ValidateResult.h"
#include "datasets/commands/z5DataCommands.h"
#include "datasets/commands/z5DataConvert.h"
#include "datasets/commands/z5DataSyosaiInfo.h"
#include "datasets/commands/z5DataTakeOut.h"
#include "datasets/commands/z5FileOperationDlg.h"
#include "datasets/core/DataMarks.h"
#include "datasets/core/DataPath.h"
#include "datasets/places/z5DataPlaceMan.h"
#include "datasets/selection/z5DataSentaku.h"
#include "datasets/selection/z5DataSentakuModel.h"
#include "ui/xBackgroundWork.h"

#include <QDir>
#include <QLoggingCategory>
#include <QTableView>

Q_LOGGING_CATEGORY(lcSentakuCmd, "nv.datasets.selection.commands")

namespace {

// Each dialog has an engine of its own, made at its first command and freed
// with it: the engine writes into that dialog's catalogue and holds its
// pending copy. A second dialog opened from a command of the first (the
// take-out's list of this computer) works through its own engine and leaves
// the first one's as it was, catalogue and pending copy.
class TDataCommandHolder : public QObject {
public:
    explicit TDataCommandHolder(TDataSentakuBox& box) : QObject(&box)
    {
        setObjectName(QStringLiteral("DataCommandEngine"));
        cmd.Catalogue = &box.FDataSentakuList;
    }
    TDataCommandCtl cmd;
};

TDataCommandCtl& engine(TDataSentakuBox& box)
{
    for (QObject* child : box.children())
        if (auto* h = dynamic_cast<TDataCommandHolder*>(child))
            return h->cmd;
    return (new TDataCommandHolder(box))->cmd;
}

const QString FolderHintBackup = QStringLiteral(
    "ﾃﾞｰﾀを保存する場所を選択します。変更する場合は［参照］を押してください。|ﾃﾞｰﾀを保存する場所を選択します。\r\n"
    "前回保存又は復元を行った場所を初期値として表示しています。それ以前の場所もリストから選択できます。その他の場所を指定する場合は［参照］を押してください。\r\n"
    "［OK］を押すと処理を実行します。");
const QString FolderHintRestore = QStringLiteral(
    "ﾃﾞｰﾀが保存されている場所を選択します。変更する場合は［参照］を押してください。|ﾃﾞｰﾀが保存されている場所を選択します。\r\n"
    "前回保存又は復元を行った場所を初期値として表示しています。それ以前の場所もリストから選択できます。その他の場所を指定する場合は［参照］を押してください。\r\n"
    "［OK］を押すと処理を実行します。");

void prepareBox(TFileOperationBox& b, int procType, const QString& title, const QString& caption, const QString& hint)
{
    b.ManualFree = true;
    b.ProcType = procType;
    b.IniRead = true;
    b.IniWrite = true;
    b.IniFolder = SystemDef.INI;
    b.IniFile = QStringLiteral("history.ini");
    b.IniSection = QStringLiteral("DataBackFolder");
    b.WindowTitle = title;
    b.MainCaption = caption;
    b.MainCaptionColor = QColor(255, 0, 0);
    b.FileCaption = QStringLiteral("保存先の場所:");
    b.DefaultFolder = SystemDef.USER;
    b.FolderHint = hint;
    b.SetPrepare(true);
}

void refresh(TDataSentakuBox& box, int row, const TDataListRec& data)
{
    box.DataListRelocate(row, data);
}

// Brings the cloud copy of a row up to date before it is saved or copied:
// false when that failed (the row is then refreshed).
bool cloudPreamble(TDataSentakuBox& box, int row, const TDataCmdTarget& t)
{
    if (!(DM && DM->IsCloudShare(false)) || t.Entry.Data.CloudShare != nvcsUse)
        return true;
    if (AppType != nvatSA) {
        int32_t e = -1;
        try {
            e = box.CheckDataExists(t.Folder);
        } catch (const std::exception& ex) {
            qCWarning(lcSentakuCmd) << "the data set could not be checked:" << ex.what();
        }
        if (e != 1) {
            box.DataListRefresh(row);
            return false;
        }
    }
    const TDataCloudHooks& cloud = DataCloudHooks();
    if (!cloud.Jyusin) {
        fnMessageDlg(QStringLiteral("クラウドシェアの受信は利用できないため、処理を中止します。"), mtInformation, mbOK);
        return false;
    }
    QWidget* client = box.cxGrid1;
    client->setEnabled(false);
    box.pnlBottom->setEnabled(false);
    box.SetFuncKeys();
    const bool server = AppType != nvatSA;
    if (server)
        fnSetDataLock(box.FDataSentakuList, t.Entry.Data, true, TDataLockRoad::CloudReceive);
    int32_t r = 1;
    try {
        r = cloud.Jyusin(t.Folder, 0, 2);
        if (AppKind == 0 && r == 0 && cloud.Kousin)
            cloud.Kousin(t.Folder);
    } catch (const std::exception& ex) {
        qCWarning(lcSentakuCmd) << "the cloud copy could not be received:" << ex.what();
        r = 1;
    }
    if (server)
        fnSetDataLock(box.FDataSentakuList, t.Entry.Data, false, TDataLockRoad::CloudReceive);
    client->setEnabled(true);
    box.pnlBottom->setEnabled(true);
    box.SetFuncKeys();
    if (r >= 1 && r <= 9) {
        box.DataListRefresh(row);
        return false;
    }
    return true;
}

void backup(TDataSentakuBox& box, const QString& given, int32_t* result)
{
    TDataCmdTarget t;
    int row = -1;
    if (!fnFocusedTarget(box, t, row))
        return;
    // A shared row still on the share is made current first.
    if (AppType == nvatSA && t.Entry.Data.NetDrive == 1 && t.Entry.Data.KyoyuLock == 0) {
        if (!fnKyoyuDataSync(box))
            return;
        if (!fnFocusedTarget(box, t, row))
            return;
    }
    if (!cloudPreamble(box, row, t))
        return;
    auto ask = [&box](QString& folder) {
        TFileOperationBox b(&box);
        prepareBox(b, 3, QStringLiteral("データの保存"), QStringLiteral("選択中のデータを保存します。"), FolderHintBackup);
        if (b.exec() != mrOk)
            return false;
        folder = fnExcludeDelim(b.ResultFilePath());
        return true;
    };
    const int32_t r = given.isEmpty() ? engine(box).DataBackup(t, QString(), ask) : engine(box).DataBackup(t, given);
    if (result)
        *result = r;
    refresh(box, row, t.Entry.Data);
}

void focusAgain(TDataSentakuBox& box, int32_t row, int col);

// Marks the focused entry (with its children) taken by this PC again (refused
// when another PC took the share meanwhile).
void retake(TDataSentakuBox& box)
{
    const int32_t a = box.FocusedRow();
    int32_t x = -1, c = -1;
    if (!box.FindRowDataRec(box.GetParentRow(a), x, c) || x < 0 || x >= static_cast<int32_t>(box.FDataList.size()))
        return;
    box.SetKyoyuTaken(box.FDataList[static_cast<size_t>(x)]);
    box.DataListRefresh(a);
    focusAgain(box, a, dscol::Code);
}

void restore(TDataSentakuBox& box, const QString& given, int32_t* result)
{
    TDataCmdTarget t;
    int row = -1;
    if (!fnFocusedTarget(box, t, row))
        return;
    // The backup's place is asked once the target passed the restore's
    // refusals (the engine calls this then).
    const QString targetFolder = t.Folder;
    auto ask = [&box, targetFolder](QString& folder, bool& onServer) {
        for (;;) {
            TFileOperationBoxEx1 b(&box);
            b.SetBtnCaption1(QStringLiteral("保存先の場所を選択して復元する"));
            b.SetBtnCaption2(QStringLiteral("プログラムの既定の保存先の場所より復元する"));
            prepareBox(b, 2, QStringLiteral("データの復元"),
                       QStringLiteral("指定された保存先の場所にバックアップファイルがある場合は、商号、会計期間および仕訳数をチェックし、条件が満たされれば復元されます。"),
                       FolderHintRestore);
            // The backup is only read from its place.
            b.ReadOnlyPlace = true;
            b.SetCheckedBtn(1);
            if (b.exec() != mrOk)
                return false;
            if (b.CheckedBtn() == 2) {
                folder = targetFolder;
                onServer = AppType != nvatSA;
                return true;
            }
            folder = fnExcludeDelim(b.ResultFilePath());
            if (QDir::cleanPath(folder) == QDir::cleanPath(fnExcludeDelim(SystemDef.APPTEMP))) {
                fnMessageDlg(QStringLiteral("このフォルダは選択出来ません。他の場所を選んで下さい。"), mtInformation, mbOK);
                continue;
            }
            return true;
        }
    };
    const int32_t r = given.isEmpty() ? engine(box).DataRestore(t, QString(), false, false, 0, ask)
                                      : engine(box).DataRestore(t, given);
    if (result)
        *result = r;
    if (r == 1 && row >= 0) {
        int32_t entry = -1, child = -1;
        const TDataListRec* rec = box.FindRowDataRec(row, entry, child);
        if (rec && entry >= 0 && entry < static_cast<int32_t>(box.FDataList.size()) &&
            rec == &box.FDataList[static_cast<size_t>(entry)].Data)
            box.FDataList[static_cast<size_t>(entry)] = t.Entry;
    }
    refresh(box, row, t.Entry.Data);
    // A shared data set this PC has taken goes back to the share at once, and
    // stays taken.
    if (r == 1 && AppType == nvatSA && t.Entry.Data.NetDrive == 1 && t.Entry.Data.KyoyuLock == 1 &&
        fnKyoyuDataPut(box, 1) > 0)
        retake(box);
}

// The entry index of a grid row (-1 when the row shows no entry).
int32_t entryOf(TDataSentakuBox& box, int32_t row)
{
    int32_t e = -1, c = -1;
    if (!box.FindRowDataRec(row, e, c) || e < 0 || e >= static_cast<int32_t>(box.FDataList.size()))
        return -1;
    return e;
}

// The focused row, the row of its entry (a child's parent) and the entry's
// index; false when no entry is focused.
bool focusedEntry(TDataSentakuBox& box, int32_t& row, int32_t& entryRow, int32_t& entry)
{
    row = box.FocusedRow();
    if (row < 0)
        return false;
    entryRow = box.GetParentRow(row);
    entry = entryOf(box, entryRow);
    return entry >= 0;
}

void focusAgain(TDataSentakuBox& box, int32_t row, int col)
{
    if (row >= 0 && row < box.cxGridView1->rowCount())
        box.FocusRow(row, col);
    pcForceForeground(&box);
    box.cxGrid1->setFocus();
}

// "共有取得" on an empty local row: the row becomes a shared row of the area
// chosen in the shared-data list, and its copy is fetched.
void kyoyuDataDownEmptyRow(TDataSentakuBox& box, int32_t a, int32_t p, const QString& d)
{
    auto& chooser = KyoyuAreaChooser();
    if (!chooser) {
        fnMessageDlg(QStringLiteral("共有データの選択画面は利用できません。"), mtInformation, mbOK);
        return;
    }
    TKyoyuAreaChoice choice;
    const bool chosen = chooser(box, choice);
    if (chosen && p < static_cast<int32_t>(box.FDataList.size())) {
        SystemDef.ZenkaiDrive = choice.Drive;
        if (DM && !DM->fnPutSysdef())
            qCWarning(lcSentakuCmd) << "the operator's settings could not be written";
        TDataSentakuRec entry = box.FDataList[static_cast<size_t>(p)];
        entry.Data.NetDrive = 1;
        entry.Data.DataPath = choice.DataPath;
        entry.Data.LocalPath = d;
        entry.Data.DataListName = choice.DataName;
        entry.Data.Display_DataListName = choice.DataName;
        TDataSentakuListCtl& catalogue = box.FDataSentakuList;
        const int32_t r = fnRunWithProgress(&box, fnDataProgress(QStringLiteral("共有データ受信中"), QStringLiteral("共有データから受信中…")),
                                            [&] { return catalogue.DataDownLoad(entry, 0); });
        if (r == 0) {
            TDataInfomation info;
            info.SetAppType(AppType);
            info.WriteIniFileKyoyuDataStatus(choice.DataPath, nvksNone);
        }
        // The catalogue holds what the fetch wrote; the row shows it again.
        TDataSentakuRec read;
        if (catalogue.GetLocalPathToDataListRec(d, read))
            box.FDataList[static_cast<size_t>(p)] = read;
        else
            box.FDataList[static_cast<size_t>(p)] = entry;
        box.FSelRow = a;
        box.FSelOutIndex = box.GetOutputIndex(a);
        if (box.FSelOutIndex >= 0)
            box.DataListDisplay(box.FSelOutIndex);
    }
    // Showing again keeps the row the user worked on, not the data set last used.
    box.FZenkaiDataLocateFlg = false;
    box.show();
    focusAgain(box, a, dscol::No);
}

void kyoyuDataDown(TDataSentakuBox& box)
{
    const int32_t a = box.FocusedRow();
    int32_t p = -1, c = -1;
    const TDataListRec* r = box.FindRowDataRec(a, p, c);
    if (!r || p < 0)
        return;
    box.FSelRow = a;
    const QString d = box.GetRowDataPath(a);
    if (r->NetDrive == 1) {
        fnKyoyuDataGet(box, SystemDef.KyoyuDataAutoCopy == 1 ? 1 : 0);
    } else if (!box.cxGridView1->textValue(a, dscol::Name).isEmpty()) {
        fnMessageDlg(QStringLiteral("選択したフォルダには既にデータが登録されています。"), mtInformation, mbOK);
    } else {
        kyoyuDataDownEmptyRow(box, a, p, d);
    }
    box.raise();
}

void kyoyuDataUp(TDataSentakuBox& box)
{
    const int32_t a = box.FocusedRow();
    const TDataListRec* r = box.GetRowDataRec(a);
    if (!r)
        return;
    if (AppType == nvatSA && box.ProcType() == dsptNendoKosinCall &&
        fnDataPathExcludeDelim(r->DataPath) == fnDataPathExcludeDelim(SystemDef.IBPATHDAT_Kyoyu)) {
        fnMessageDlg(QStringLiteral("このデータは自分で使用中の為、共有保管は行えません。"), mtInformation, mbOK);
        return;
    }
    fnKyoyuDataPut(box, SystemDef.KyoyuDataAutoCopy == 1 ? 1 : 0);
    box.raise();
}

// 1 sound, ValidateShutDown shut down by an administrator (no damage;
// the check said so), anything else damaged or not checked.
int32_t validateFolder(const QString& folder, int32_t kyosei)
{
    return DM ? DM->ValidateFbDataBase(SystemDef.SERVERNAME, folder, 0, kyosei) : 1;
}

// validateFolder, asked again when someone else kept it from running.
int32_t validateFolderAsked(const QString& folder, int32_t kyosei)
{
    return fnValidateAskedAgain(folder, [&] { return validateFolder(folder, kyosei); });
}

void sayPutInUse(int32_t silent)
{
    if (silent != 1)
        fnMessageDlg(QStringLiteral("このデータは他のオペレータが使用中のため共有保管は行えません。\r"
                                    "他のユーザーまたは他のプログラムがこのデータを開いています。"
                                    "データを閉じてから、もう一度行って下さい。"),
                     mtInformation, mbOK);
}

} // namespace

std::function<bool(TDataSentakuBox&, TKyoyuAreaChoice&)>& KyoyuAreaChooser()
{
    static std::function<bool(TDataSentakuBox&, TKyoyuAreaChoice&)> chooser;
    return chooser;
}

TDataCloudHooks& DataCloudHooks()
{
    static TDataCloudHooks hooks;
    return hooks;
}

int32_t fnKyoyuDataGet(TDataSentakuBox& box, int32_t ASilent)
{
    if (ASilent != 1 &&
        fnMessageDlg(QStringLiteral("共有データの取得を行います。よろしいですか？"), mtConfirmation, mbYesNo) != mrYes)
        return 0;
    int32_t a = -1, e = -1, x = -1;
    if (!focusedEntry(box, a, e, x))
        return 0;
    const QString d = box.GetRowDataPath(e);
    TDataSentakuRec entry = box.FDataList[static_cast<size_t>(x)];
    if (entry.Data.LocalPath.isEmpty())
        entry.Data.LocalPath = d;
    TDataSentakuListCtl& catalogue = box.FDataSentakuList;
    const int32_t c = fnRunWithProgress(&box, fnDataProgress(QStringLiteral("共有データ受信中"), QStringLiteral("共有データから受信中…")),
                                        [&] { return catalogue.DataDownLoad(entry, ASilent); });
    box.FDataList[static_cast<size_t>(x)] = entry;
    if (c == 1) {
        box.DataListRefresh(a);
    } else if (QFileInfo(fnDataPathToLocal(d)).isDir()) {
        TDataInfomation info;
        info.SetAppType(AppType);
        info.WriteIniFileKyoyuDataStatus(d, nvksNone);
    }
    focusAgain(box, a, dscol::No);
    return c;
}

int32_t fnKyoyuDataPut(TDataSentakuBox& box, int32_t ASilent)
{
    int32_t a = -1, e = -1, x = -1;
    if (!focusedEntry(box, a, e, x))
        return 0;
    TDataListRec* r = box.GetRowDataRec(a);
    const QString d = box.GetRowDataPath(a);
    const int32_t valid = r ? validateFolderAsked(d, ASilent) : 0;
    if (valid == ValidateInUse) {
        // Nothing changed: the row is not read again while the other
        // program holds the data set.
        sayPutInUse(ASilent);
        box.SetFuncKeys();
        return 0;
    }
    if (fnStoppedUnchecked(valid, QStringLiteral("共有データの保管"), ASilent == 1)) {
        box.SetFuncKeys();
        return 0;
    }
    if (valid != 1) {
        if (r && valid != ValidateShutDown)
            r->Data_Status = nvdbHason;
        box.DataListRefresh(a);
        box.SetFuncKeys();
        return 0;
    }
    TDataSentakuRec& entry = box.FDataList[static_cast<size_t>(x)];
    if (fnIsParentKind(entry.Data.GassanDataKbn)) {
        // A consolidated data set goes back only with every member sound.
        bool damaged = entry.Data.Data_Status == nvdbHason;
        if (!damaged) {
            const int32_t own = validateFolderAsked(fnDataListLocalPath(entry.Data), 1);
            if (own == ValidateInUse) {
                sayPutInUse(ASilent);
                box.SetFuncKeys();
                return 0;
            }
            if (fnStoppedUnchecked(own, QStringLiteral("共有データの保管"), ASilent == 1)) {
                box.SetFuncKeys();
                return 0;
            }
            if (own != 1) {
                entry.Data.Data_Status = nvdbHason;
                damaged = true;
            }
        }
        for (TDataListRec& child : entry.ChildData) {
            if (damaged)
                break;
            const int32_t childValid =
                child.Data_Status == nvdbHason ? 0 : validateFolderAsked(fnDataListLocalPath(child), 1);
            if (childValid == ValidateShutDown || childValid == ValidateInUse) {
                // A member shut down by an administrator, or one another
                // program is on, stops the put; it is no damage.
                if (childValid == ValidateInUse)
                    sayPutInUse(ASilent);
                else
                    box.DataListRefresh(a);
                box.SetFuncKeys();
                return 0;
            }
            if (fnStoppedUnchecked(childValid, QStringLiteral("共有データの保管"), ASilent == 1)) {
                box.SetFuncKeys();
                return 0;
            }
            if (childValid != 1) {
                child.Data_Status = nvdbHason;
                damaged = true;
            }
        }
        if (damaged) {
            box.DataListRefresh(a);
            if (ASilent != 1)
                fnMessageDlg(QStringLiteral("合算・分散データに破損したデータが存在するため、共有データの保管を中止します。\r"
                                            "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。\r"
                                            "ご不明な点がございましたら、お問い合わせ先をご確認の上ご連絡下さい。"),
                             mtInformation, mbOK);
            box.SetFuncKeys();
            return 0;
        }
    }
    if (ASilent != 1 &&
        fnMessageDlg(QStringLiteral("共有データの保管を行います。よろしいですか？"), mtConfirmation, mbYesNo) != mrYes)
        return 0;
    TDataSentakuRec work = entry;
    if (work.Data.LocalPath.isEmpty())
        work.Data.LocalPath = fnDataListLocalPath(work.Data);
    TDataSentakuListCtl& catalogue = box.FDataSentakuList;
    const int32_t s = fnRunWithProgress(&box, fnDataProgress(QStringLiteral("共有データ送信中"), QStringLiteral("共有データへ送信中…")),
                                        [&] { return catalogue.DataUpLoad(work, ASilent); });
    box.FDataList[static_cast<size_t>(x)] = work;
    box.FSelRow = e;
    box.FSelOutIndex = box.GetOutputIndex(e);
    if (box.FSelOutIndex >= 0)
        box.DataListDisplay(box.FSelOutIndex);
    focusAgain(box, a, dscol::No);
    return s;
}

bool fnKyoyuDataSync(TDataSentakuBox& box)
{
    if (AppType != nvatSA)
        return true;
    const TDataListRec* r = box.GetRowDataRec(box.FocusedRow());
    if (!r || r->NetDrive != 1 || r->KyoyuLock != 0)
        return true;
    if (fnKyoyuDataGet(box, 1) < 1)
        return false;
    return fnKyoyuDataPut(box, 1) >= 1;
}

bool fnFocusedTarget(TDataSentakuBox& ABox, TDataCmdTarget& ATarget, int& ARow)
{
    ARow = ABox.FocusedRow();
    if (ARow < 0)
        return false;
    int32_t entry = -1, child = -1;
    TDataListRec* rec = ABox.FindRowDataRec(ARow, entry, child);
    if (!rec)
        return false;
    // An entry row brings its children along; a child row is taken alone.
    if (entry >= 0 && entry < static_cast<int32_t>(ABox.FDataList.size()) &&
        rec == &ABox.FDataList[static_cast<size_t>(entry)].Data)
        ATarget.Entry = ABox.FDataList[static_cast<size_t>(entry)];
    else
        ATarget.Entry.Data = *rec;
    ATarget.Folder = fnDataPathToLocal(ABox.GetRowDataPath(ARow));
    return !ATarget.Folder.isEmpty();
}

void pcInstallDataSentakuCommands(TConvertOldDataSetProc AConvertOldDataSet)
{
    TDataSentakuCommands& c = DataSentakuCommands();
    c.Backup = [](TDataSentakuBox& box) { backup(box, QString(), nullptr); };
    c.Restore = [](TDataSentakuBox& box) { restore(box, QString(), nullptr); };
    c.OnlySABackup = [](TDataSentakuBox& box, const QString& path) {
        int32_t r = 0;
        backup(box, path, &r);
        return r;
    };
    c.OnlySARestore = [](TDataSentakuBox& box, const QString& path) {
        int32_t r = 0;
        restore(box, path, &r);
        return r;
    };
    c.Copy = [](TDataSentakuBox& box) {
        TDataCmdTarget t;
        int row = -1;
        TDataCommandCtl& cmd = engine(box);
        if (!fnFocusedTarget(box, t, row) || !cloudPreamble(box, row, t) || !cmd.DataCopy(t)) {
            box.FCopy = false;
            return;
        }
        box.FCopy = true;
        box.FCopyDataPath = cmd.CopyDataPath();
        box.FCopyData = cmd.FCopyData;
    };
    c.Paste = [](TDataSentakuBox& box) {
        TDataCommandCtl& cmd = engine(box);
        TDataCmdTarget t;
        int row = -1;
        // A copy the dialog no longer knows (ended, or another source) is not pasted.
        if (!cmd.Copying() || QDir::cleanPath(cmd.CopyDataPath()) != QDir::cleanPath(fnDataPathToLocal(box.FCopyDataPath)) ||
            !fnFocusedTarget(box, t, row)) {
            cmd.EndCopy();
            return;
        }
        cmd.DataPaste(t);
        refresh(box, row, t.Entry.Data);
    };
    c.DataInfo = [](TDataSentakuBox& box) {
        if (!box.cxGrid1->isEnabled()) {
            fnMessageDlg(QStringLiteral("データリストが応答状態ではないので処理は行えません。"), mtInformation, mbOK);
            return;
        }
        TDataCmdTarget t;
        int row = -1;
        if (!fnFocusedTarget(box, t, row))
            return;
        // A database user who may not read the data set is told so, and who
        // owns it, in place of the details the reads below would fail to get.
        if (!fnDataSetReadable(t.Folder, kDetailsWhat))
            return;
        // A data set whose database fails the check is marked damaged before
        // its details open (they still open).
        if ((!t.Entry.Data.Kishu.isNull() || !t.Entry.Data.Kimatu.isNull()) && t.Entry.Data.Data_Status != nvdbHason && DM
            && DM->ValidateFbDataBase(SystemDef.SERVERNAME, t.Folder, 0, 0) == 0) {
            t.Entry.Data.Data_Status = nvdbHason;
            if (TDataListRec* r = box.GetRowDataRec(row))
                r->Data_Status = nvdbHason;
            box.DataListRefresh(row);
            box.SetFuncKeys();
        }
        TDataListRec data = t.Entry.Data;
        TDataSyosaiInfoBox d(&box);
        d.ManualFree = true;
        d.ProcType = 0;
        // A shared data set still on the share is only looked at: its local
        // folder is no current copy, so nothing is written there.
        const bool onShare = box.GetKyoyuState(0, row) == 1;
        d.FormEnabled = !onShare;
        d.DataListRec = &data;
        d.Catalogue = &box.FDataSentakuList;
        d.DataPath = t.Folder;
        d.Data_UpdateLock = data.UpdateLock;
        d.Data_ReadOnly = data.ReadOnly;
        d.ListName = data.DataListName;
        d.SetPrepar(true);
        if (d.exec() == mrOk) {
            // A paste stopped half-way is undone before the data set is read
            // and usable again.
            bool recovered = true;
            if (d.StatusClear && AppType == nvatSA && fnDataMarkHolder(t.Folder) == TDataMarkHolder::Alive
                && !fnDataMarkHeldHere(t.Folder)) {
                // Another program still works on the data set: its files are
                // not taken from under it.
                recovered = false;
                fnMessageDlg(QStringLiteral("このデータは他のプログラムで処理中のため、データの状態は回復できません。"),
                             mtInformation, mbOK);
            } else if (d.StatusClear && AppType == nvatSA && !fnRemoveDataMarkLeftovers(fnDataPathToLocal(t.Folder))) {
                recovered = false;
                fnMessageDlg(QStringLiteral("前回中断した貼り付けを元に戻せませんでした。\rデータの状態は回復していません。"),
                             mtWarning, mbOK);
            } else if (d.StatusClear && AppType != nvatSA && !fnSettleStoppedServerRoad(t.Folder)) {
                // Through a server the state recovery is the way out of the
                // lock a stopped road (a restore, a paste ...) left, and its
                // work files beside the data set go with it; a run that still
                // marks the data set (another operator's, or one that cannot
                // be told) keeps its files and its lock.
                recovered = false;
                fnMessageDlg(QStringLiteral("このデータは他のオペレータが処理中のため、データの状態は回復できません。"),
                             mtInformation, mbOK);
            }
            TDataInfomation info;
            info.SetAppType(AppType);
            TDataInfomationRec rec;
            // The catalogue takes the new name and marks only once the data
            // set itself holds them; a failed update (reported by it) leaves
            // the catalogue row as it was.
            bool updated = false;
            // The recovered folder may hold another company's data set (a
            // stopped paste or restore of another client's): the name the
            // dialog showed is then the replaced client's, taken only when
            // the operator typed another.
            bool replaced = false;
            if (!onShare && info.GetDataInfoRec(t.Folder, rec) == 1) {
                replaced = d.StatusClear && recovered && AppType == nvatSA && fnIsAnotherCompany(data.Shougou, rec.Shougou);
                if (!replaced || d.ListName != data.DataListName)
                    rec.DataListName = d.ListName;
                rec.UpdateLock = d.Data_UpdateLock;
                rec.ReadOnly = d.Data_ReadOnly;
                updated = info.UpdateDataInfomation(SystemDef.SERVERNAME, t.Folder, rec);
            }
            if (updated) {
                // A recovered state follows an operation that stopped before
                // the catalogue heard of its end: the row takes what the data
                // set in the folder now holds. Another company's data set is
                // described by itself alone, as a finished paste or restore
                // describes it: the information file and the row keep nothing
                // of the client it replaced (a client code typed only into the
                // catalogue); the same client's keeps it.
                if (replaced) {
                    try {
                        info.WriteIniFileReplaced(t.Folder, rec);
                    } catch (const std::exception& e) {
                        qCWarning(lcSentakuCmd) << "the information file could not be written:" << e.what();
                    }
                }
                if (d.StatusClear && recovered)
                    box.FDataSentakuList.DataInfoRecToDataListRec(rec, data, replaced);
                if (!replaced) {
                    data.DataListName = rec.DataListName;
                    data.Display_DataListName = rec.DataListName;
                }
                data.UpdateLock = d.Data_UpdateLock;
                data.ReadOnly = d.Data_ReadOnly;
                box.SaveDataListRecord(data);
            } else {
                qCWarning(lcSentakuCmd).noquote() << "the details of" << t.Folder << "were not written: the catalogue keeps its row";
                data = t.Entry.Data;
            }
            // A folder a road stopped before its data set was placed (a paste
            // or a creation on an empty row) has no data set whose
            // description would take the lock off with the row: the row's
            // road lock is taken off by itself.
            if (d.StatusClear && recovered && !updated && AppType != nvatSA && fnIsRoadDataLock(t.Entry.Data.DataLock)) {
                fnSetDataLock(box.FDataSentakuList, t.Entry.Data, false, fnDataLockRoad(t.Entry.Data.DataLock));
                data.DataLock = 0;
            }
            if (d.StatusClear && recovered)
                box.WriteDataStatus(t.Folder, nvdsNone);
        }
        // A rebuilt data set is a new database: the damage the catalogue knew
        // of went with the old one (the next look checks the new one again).
        // Kept, the mark would refuse the rebuilt data set for good.
        if (d.SaikotikuZumi && data.Data_Status == nvdbHason) {
            data.Data_Status = nvdbOK;
            if (TDataListRec* r = box.GetRowDataRec(row))
                r->Data_Status = nvdbOK;
            box.SaveDataListRecord(data);
        }
        refresh(box, row, data);
    };
    c.DataConvert = [AConvertOldDataSet](TDataSentakuBox& box) {
        TDataCmdTarget t;
        int row = -1;
        if (!fnFocusedTarget(box, t, row))
            return;
        TDataConvertCmd conv;
        conv.ConvertOldDataSet = AConvertOldDataSet;
        conv.Catalogue = &box.FDataSentakuList;
        conv.Commands = &engine(box);
        conv.WindowHandle = static_cast<quint64>(box.winId());
        conv.Parent = &box;
        const int32_t r = conv.Execute(t);
        // The list is read again: the row and the children the conversion left.
        refresh(box, row, t.Entry.Data);
        // A shared data set this PC has taken goes back to the share at once,
        // and stays taken.
        if (r == 1 && AppType == nvatSA && t.Entry.Data.NetDrive == 1 && t.Entry.Data.KyoyuLock == 1
            && fnKyoyuDataPut(box, 1) > 0)
            retake(box);
    };
    c.Mochidashi = [](TDataSentakuBox& box) {
        TDataCmdTarget t;
        int row = -1;
        if (!fnFocusedTarget(box, t, row))
            return;
        TDataTakeOutCmd take;
        take.Commands = &engine(box);
        take.Catalogue = &box.FDataSentakuList;
        take.DataMochidashi(t);
        refresh(box, row, t.Entry.Data);
    };
    c.KyoyuDataDown = [](TDataSentakuBox& box) { kyoyuDataDown(box); };
    c.KyoyuDataUp = [](TDataSentakuBox& box) { kyoyuDataUp(box); };
    c.KyoyuDataPut = [](TDataSentakuBox& box, int32_t silent) { return fnKyoyuDataPut(box, silent); };
    c.DataPlaceSettings = [](TDataSentakuBox& box) {
        TDataPlaceBox d(&box);
        d.ManualFree = true;
        d.SetPrepare(true);
        d.exec();
        box.DataListLoad();
        box.FilterDataList();
        box.DataListDisplay(-1);
    };
}
