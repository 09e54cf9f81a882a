#include "z5DataSentakuCommands.h"

#include "DataModule.h"
#include "DataPath.h"
#include "uAccFunction2.h"
#include "uAccMessage.h"
#include "z5DataCommands.h"
#include "z5DataConvert.h"
#include "z5DataPlaceMan.h"
#include "z5DataSentaku.h"
#include "z5DataSyosaiInfo.h"
#include "z5DataTakeOut.h"
#include "z5FileOperationDlg.h"

#include <QDir>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSentakuCmd, "nv.datasets.selection.commands")

namespace {

// The pending copy lives as long as the program: one engine serves every
// opening of the dialog.
TDataCommandCtl& engine(TDataSentakuBox& box)
{
    static TDataCommandCtl cmd;
    cmd.Catalogue = &box.FDataSentakuList;
    return cmd;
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

void backup(TDataSentakuBox& box, const QString& given, int32_t* result)
{
    TDataCmdTarget t;
    int row = -1;
    if (!fnFocusedTarget(box, t, row))
        return;
    QString folder = given;
    if (folder.isEmpty()) {
        for (;;) {
            TFileOperationBox b(&box);
            prepareBox(b, 3, QStringLiteral("データの保存"), QStringLiteral("選択中のデータを保存します。"), FolderHintBackup);
            if (b.exec() != mrOk)
                return;
            folder = fnExcludeDelim(b.ResultFilePath());
            if (QDir::cleanPath(folder) == QDir::cleanPath(fnExcludeDelim(SystemDef.APPTEMP))) {
                fnMessageDlg(QStringLiteral("このフォルダは選択出来ません。他の場所を選んで下さい。"), mtInformation, mbOK);
                continue;
            }
            break;
        }
        if (QFile::exists(fnDataPathJoin(folder, DataBackupFileName)) &&
            fnMessageDlg(QStringLiteral("この場所には、同じ名前のバックアップファイルが既に存在します。\r上書きしますか？"),
                         mtConfirmation, mbOKCancel) != mrOk)
            return;
    }
    const int32_t r = engine(box).DataBackup(t, folder);
    if (result)
        *result = r;
    refresh(box, row, t.Entry.Data);
}

void restore(TDataSentakuBox& box, const QString& given, int32_t* result)
{
    TDataCmdTarget t;
    int row = -1;
    if (!fnFocusedTarget(box, t, row))
        return;
    QString folder = given;
    if (folder.isEmpty()) {
        for (;;) {
            TFileOperationBoxEx1 b(&box);
            b.SetBtnCaption1(QStringLiteral("保存先の場所を選択して復元する"));
            b.SetBtnCaption2(QStringLiteral("プログラムの既定の保存先の場所より復元する"));
            prepareBox(b, 2, QStringLiteral("データの復元"),
                       QStringLiteral("指定された保存先の場所にバックアップファイルがある場合は、商号、会計期間および仕訳数をチェックし、条件が満たされれば復元されます。"),
                       FolderHintRestore);
            b.SetCheckedBtn(1);
            if (b.exec() != mrOk)
                return;
            if (b.CheckedBtn() == 2) {
                folder = t.Folder;
                break;
            }
            folder = fnExcludeDelim(b.ResultFilePath());
            if (QDir::cleanPath(folder) == QDir::cleanPath(fnExcludeDelim(SystemDef.APPTEMP))) {
                fnMessageDlg(QStringLiteral("このフォルダは選択出来ません。他の場所を選んで下さい。"), mtInformation, mbOK);
                continue;
            }
            break;
        }
    }
    const int32_t r = engine(box).DataRestore(t, folder);
    if (result)
        *result = r;
    if (r == 1 && row >= 0) {
        int32_t entry = -1, child = -1;
        if (box.FindRowDataRec(row, entry, child) && entry >= 0 && entry < static_cast<int32_t>(box.FDataList.size()))
            box.FDataList[static_cast<size_t>(entry)] = t.Entry;
    }
    refresh(box, row, t.Entry.Data);
}

} // namespace

bool fnFocusedTarget(TDataSentakuBox& ABox, TDataCmdTarget& ATarget, int& ARow)
{
    ARow = ABox.FocusedRow();
    if (ARow < 0)
        return false;
    int32_t entry = -1, child = -1;
    TDataListRec* rec = ABox.FindRowDataRec(ARow, entry, child);
    if (!rec)
        return false;
    if (child < 0 && entry >= 0 && entry < static_cast<int32_t>(ABox.FDataList.size()))
        ATarget.Entry = ABox.FDataList[static_cast<size_t>(entry)];
    else
        ATarget.Entry.Data = *rec;
    ATarget.Folder = fnDataPathToLocal(ABox.GetRowDataPath(ARow));
    return !ATarget.Folder.isEmpty();
}

void pcInstallDataSentakuCommands(std::function<bool(const TConvertFb30Rec&)> AConvertOldDataSet)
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
        if (!fnFocusedTarget(box, t, row) || !cmd.DataCopy(t)) {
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
        TDataCmdTarget t;
        int row = -1;
        if (!fnFocusedTarget(box, t, row))
            return;
        TDataListRec data = t.Entry.Data;
        TDataSyosaiInfoBox d(&box);
        d.ManualFree = true;
        d.ProcType = 0;
        d.DataListRec = &data;
        d.Catalogue = &box.FDataSentakuList;
        d.DataPath = t.Folder;
        d.Data_UpdateLock = data.UpdateLock;
        d.Data_ReadOnly = data.ReadOnly;
        d.ListName = data.DataListName;
        d.SetPrepar(true);
        if (d.exec() == mrOk) {
            TDataInfomation info;
            info.SetAppType(AppType);
            TDataInfomationRec rec;
            if (info.GetDataInfoRec(t.Folder, rec) == 1) {
                rec.DataListName = d.ListName;
                rec.UpdateLock = d.Data_UpdateLock;
                rec.ReadOnly = d.Data_ReadOnly;
                info.UpdateDataInfomation(SystemDef.SERVERNAME, t.Folder, rec);
            }
            data.DataListName = d.ListName;
            data.Display_DataListName = d.ListName;
            data.UpdateLock = d.Data_UpdateLock;
            data.ReadOnly = d.Data_ReadOnly;
            box.SaveDataListRecord(data);
            if (d.StatusClear)
                box.WriteDataStatus(t.Folder, nvdsNone);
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
        conv.Execute(t);
        refresh(box, row, t.Entry.Data);
    };
    c.Mochidashi = [](TDataSentakuBox& box) {
        TDataCmdTarget t;
        int row = -1;
        if (!fnFocusedTarget(box, t, row))
            return;
        TDataTakeOutCmd take;
        take.Commands = &engine(box);
        take.Catalogue = &box.FDataSentakuList;
        take.RunLocalSelection = [](const QString& options) -> int32_t {
            return ModuleRunProc ? ModuleRunProc(QStringLiteral("NvDataSenkaku"), 0, options) : 0;
        };
        take.DataMochidashi(t);
        refresh(box, row, t.Entry.Data);
    };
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
