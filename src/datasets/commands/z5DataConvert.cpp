#include "datasets/commands/z5DataConvert.h"

#include "common/uAccFunction2.h"
#include "common/uAccMessage.h"
#include "common/z5AppInfo.h"
#include "database/DataModule.h"
#include "datasets/core/DataPath.h"
#include "datasets/uAccBackupRestore.h"
#include "platform/os/Process.h"
#include "ui/xBackgroundWork.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QVariant>

Q_LOGGING_CATEGORY(lcConvert, "nv.datasets.convert")

namespace {

// The row's folder as the installation reaches it: on this computer, or on
// the database server through the data module's file routines.
bool folderExists(const QString& folder)
{
    if (AppType == nvatSA || !DM)
        return QFileInfo(folder).isDir();
    return DM->AccDirectoryExists(folder, AppType);
}

bool makeFolder(const QString& folder)
{
    if (AppType == nvatSA || !DM)
        return fnForceDir(folder);
    return DM->AccMakeDirectory(folder, AppType);
}

bool dataSetExists(const QString& folder)
{
    const QString file = fnDataPathJoin(folder, DataFileName);
    if (AppType == nvatSA || !DM)
        return QFileInfo::exists(file);
    return DM->AccFileExists(file, AppType);
}

void removeFolder(const QString& folder)
{
    const bool removed = AppType == nvatSA || !DM ? QDir(folder).removeRecursively()
                                                  : DM->AccDeleteDirectory(folder, AppType, false);
    if (!removed)
        qCWarning(lcConvert).noquote() << "the folder of the unfinished conversion was not removed:" << folder;
}

} // namespace

int32_t ConvertFb15OpCode = 0;
int32_t ConvertFb15AppType = -1;

QString fnConverterProgram()
{
    return QDir(SystemDef.ROOT).filePath(QStringLiteral("bin_convert/ViZeveZevu.exe"));
}

QStringList fnConverterArgs(bool AFinalize, const TConvertFb30Rec& ARec, quint64 AHandle)
{
    QStringList args{QStringLiteral("-dummy")};
    if (AFinalize) {
        args << QStringLiteral("-finalize") << QStringLiteral("-handle") << QString::number(AHandle)
             << QStringLiteral("-apptype") << QString::number(ARec.AppType);
    } else {
        args << QStringLiteral("-kaikeidb") << QStringLiteral("-handle") << QString::number(AHandle)
             << QStringLiteral("-no") << QString::number(ARec.SelDataNo) << QStringLiteral("-path") << ARec.SelDataPath
             << QStringLiteral("-apptype") << QString::number(ARec.AppType) << QStringLiteral("-fb15_path")
             << ARec.Fb15Folder;
    }
    if (ConvertFb15OpCode != 0)
        args << QStringLiteral("-fb15_opcode") << QString::number(ConvertFb15OpCode);
    if (ConvertFb15AppType != -1)
        args << QStringLiteral("-fb15_apptype") << QString::number(ConvertFb15AppType);
    return args;
}

TConverterRun fnRunConverter(const QString& AProgram, const QStringList& AArgs)
{
    TConverterRun run;
    QProcess p;
    platform::prepareChildProcess(p);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.setInputChannelMode(QProcess::ForwardedInputChannel);
    p.start(AProgram, AArgs);
    if (!p.waitForStarted(-1)) {
        run.Error = p.errorString();
        return run;
    }
    run.Started = true;
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit) {
        run.Error = p.errorString();
        run.ExitCode = -1;
        return run;
    }
    run.ExitCode = p.exitCode();
    return run;
}

int32_t TDataConvertCmd::Execute(TDataCmdTarget& ARow)
{
    const QString program = fnConverterProgram();
    if (!QFileInfo(program).isFile()) {
        fnMessageDlg(QStringLiteral("「データ移行」に必要なファイルが見つかりません。"), mtInformation, mbOK);
        return 0;
    }
    QVariant version;
    fnGetRegValue(QStringLiteral("HKEY_LOCAL_MACHINE"), AppInfo.ComRegKey + QStringLiteral("\\") + AppInfo.RegKey + QStringLiteral("160"),
                  QStringLiteral("Version"), version);
    if (version.toString() == QStringLiteral("0")) {
        fnMessageDlg(QStringLiteral("このコンピューターには２４版がインストールされていませんので「データ移行」が開けません。"),
                     mtInformation, mbOK);
        return 0;
    }
    const QString folder = fnExcludeDelim(ARow.Folder);
    if (folder.isEmpty())
        return 0;
    if (Commands && Commands->CheckDataStatus(folder, false, true) != nvdsNone)
        return 0;

    const bool madeFolder = !folderExists(folder);
    // An empty row's folder may hold the user's files (a backup saved
    // there): a failed run takes away only what it made.
    const bool hadInfoFile = QFileInfo::exists(fnDataInfoIniFileName(folder));
    if (!makeFolder(folder)) {
        fnMessageDlg(QStringLiteral("データ移行の実行に失敗しました。"), mtInformation, mbOK);
        return 0;
    }
    TDataInfomation info;
    info.SetAppType(AppType);
    try {
        info.WriteIniFileDataStatus(folder, nvdsInit);
    } catch (const std::exception& e) {
        qCWarning(lcConvert) << "the state could not be written:" << e.what();
    }
    FBusy = true;
    TDataListRec& row = ARow.Entry.Data;
    if (AppType != nvatSA && Catalogue) {
        // The migration's own lock: a run stopped before it could take it off
        // leaves it told as a migration's, with its way out.
        row.DataLock = fnRoadDataLock(TDataLockRoad::Convert, SystemDef.OPCODE2);
        Catalogue->UpdateDataListRecord(row, 0, true);
    }
    TConvertFb30Rec rec;
    rec.SelDataNo = row.Rec;
    rec.SelDataPath = folder;
    rec.AppType = static_cast<int32_t>(AppType);
    rec.Fb15Folder = QDir(SystemDef.USER).filePath(QStringLiteral("convert_fb15"));
    rec.Fb15InfoFile = QDir(rec.Fb15Folder).filePath(QStringLiteral("convert_info.txt"));

    bool done = false;
    // The first run: a failure here cleans up as well, so the row never stays
    // "being created".
    const TConverterRun first = fnRunConverter(program, fnConverterArgs(false, rec, WindowHandle));
    if (!first.Started) {
        fnMessageDlg(QStringLiteral("データ移行の実行に失敗しました。\r") + first.Error, mtInformation, mbOK);
    } else if (first.ExitCode == 9) {
        fnMessageDlg(QStringLiteral("データ移行が失敗しました。"), mtInformation, mbOK);
    } else if (first.ExitCode == 1) {
        // The import runs off the interface thread under its own window, which
        // shows the import's lines as they come.
        // An import that fails with an error ends as one that refuses: the
        // run's state and lock are taken off below.
        bool imported = false;
        try {
            imported = ConvertOldDataSet
                       && fnRunWithProgress(Parent, fnDataProgress(QStringLiteral("データ移行"), QStringLiteral("準備中…")),
                                            [this, &rec] {
                                                return ConvertOldDataSet(rec, [](const QString& text) {
                                                    fnSetProgressText(text);
                                                });
                                            });
        } catch (const std::exception& e) {
            qCWarning(lcConvert) << "the import failed:" << e.what();
        }
        if (!imported) {
            fnMessageDlg(QStringLiteral("データ移行が失敗しました。"), mtInformation, mbOK);
        } else {
            const TConverterRun second = fnRunConverter(program, fnConverterArgs(true, rec, WindowHandle));
            if (!second.Started)
                fnMessageDlg(QStringLiteral("データ移行（データリスト更新）の実行に失敗しました。\r") + second.Error, mtInformation, mbOK);
            else if (second.ExitCode != 1)
                fnMessageDlg(QStringLiteral("データ移行（データリスト更新）が失敗しました。"), mtInformation, mbOK);
            else
                done = true;
        }
    }
    FBusy = false;
    if (done) {
        fnMessageDlg(QStringLiteral("データ移行をおこないました。"), mtInformation, mbOK);
        // The new data set describes itself in its folder's information file
        // (company, year, period, kind), which held only the run's state: the
        // list reads its row from there.
        try {
            TDataInfomationRec described;
            if (AppType == nvatSA && info.GetDataInfoRec(folder, described) == 1)
                info.WriteIniFileReplaced(folder, described);
        } catch (const std::exception& e) {
            qCWarning(lcConvert) << "the data set could not be described:" << e.what();
        }
        TDataInfomationRec read;
        if (Catalogue) {
            Catalogue->GetDataListRecord(nvrkRec, row, true);
            if (info.ReadIniFile(folder, read) == 1)
                Catalogue->DataInfoRecToDataListRec(read, row);
            Catalogue->UpdateDataListRecord(row, 0, true);
            // The children the conversion made: their names from their own
            // information files; those of a shared data set live below its
            // share folder.
            Catalogue->GetDataListChildRecord(ARow.Entry, true);
            for (TDataListRec& child : ARow.Entry.ChildData) {
                TDataInfomationRec childInfo;
                if (info.ReadIniFile(fnDataPathToLocal(child.DataPath), childInfo) == 1 && !childInfo.DataListName.isEmpty())
                    child.DataListName = childInfo.DataListName;
                if (row.NetDrive == 1) {
                    child.NetDrive = 1;
                    const QString local = fnExcludeDelim(row.LocalPath.isEmpty() ? fnDataListLocalPath(row) : row.LocalPath);
                    QString rest = child.DataPath.mid(local.size());
                    if (child.DataPath.startsWith(local, Qt::CaseInsensitive)
                        && (rest.isEmpty() || rest.front() == QLatin1Char('/') || rest.front() == QLatin1Char('\\'))) {
                        while (rest.startsWith(QLatin1Char('/')) || rest.startsWith(QLatin1Char('\\')))
                            rest.remove(0, 1);
                        child.DataPath = rest.isEmpty() ? row.DataPath : fnDataPathJoin(row.DataPath, rest);
                    }
                }
                Catalogue->UpdateDataListRecord(child, 0, true);
            }
            TDataSentakuListCtl::SetChildData_DisplayDataListName(ARow.Entry);
        }
    }
    try {
        if (done || !madeFolder || row.NetDrive == 1)
            info.WriteIniFileDataStatus(folder, nvdsNone);
    } catch (const std::exception& e) {
        qCWarning(lcConvert) << "the state could not be written:" << e.what();
    }
    if (!done && row.NetDrive != 1) {
        // Nothing usable was made: the folder goes when this run made it;
        // a folder that was there keeps what it held.
        if (madeFolder)
            removeFolder(folder);
        else if (AppType == nvatSA && !hadInfoFile && !dataSetExists(folder))
            QFile::remove(fnDataInfoIniFileName(folder));
    }
    if (AppType != nvatSA && Catalogue) {
        row.DataLock = 0;
        Catalogue->UpdateDataListRecord(row, 0, true);
    }
    return done ? 1 : 0;
}
