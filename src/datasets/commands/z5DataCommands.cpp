#include "datasets/commands/z5DataCommands.h"
#include "common/uAccEndRequest.h"

#include "common/uAccDataFileCopy.h"
#include "common/uAccDbError.h"
#include "common/uAccFunction.h"
#include "common/uAccFunction2.h"
#include "common/uAccFunction2Text.h"
#include "common/uAccMessage.h"
#include "common/uAccQuery.h"
#include "database/ConnectDiagnosis.h"
#include "database/DataModule.h"
#include "database/DataSetOwner.h"
#include "database/ValidateResult.h"
#include "datasets/commands/z5DataSyosaiInfo.h"
#include "datasets/commands/z5DataTakeOut.h"
#include "datasets/core/DataMarks.h"
#include "datasets/core/DataPath.h"
#include "datasets/selection/z5DataSentaku.h"
#include "datasets/uAccBackupRestore.h"
#include "platform/core/CrashPoint.h"
#include "platform/core/FileAccess.h"
#include "platform/db/IBDatabase.h"
#include "platform/ini/IniFile.h"
#include "ui/z5MessageDlg2.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QUuid>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

Q_LOGGING_CATEGORY(lcDataCmd, "nv.datasets.commands")

namespace {

const QString ProcRestore = QStringLiteral("復元");
const QString ProcPaste = QStringLiteral("貼り付け");

QString dataFile(const QString& folder) { return fnDataPathJoin(fnExcludeDelim(folder), DataFileName); }

// A stored "yyyy/mm/dd" as the user reads dates: in the era calendar while
// era display is on.
QString dateText(const QString& text)
{
    const QDate d = QDate::fromString(text.trimmed(), QStringLiteral("yyyy/MM/dd"));
    return d.isValid() ? fnDateToStr(QStringLiteral("yyyy/mm/dd"), 2, TDateTime::encodeDate(d.year(), d.month(), d.day())) : text;
}

// The data set's file and folders as the installation reaches them: here, or
// on the database server.
bool dataSetExists(const QString& folder)
{
    if (AppType == nvatSA || !DataInfoHooks.AccFileExists)
        return QFileInfo::exists(fnDataPathToLocal(dataFile(folder)));
    return DataInfoHooks.AccFileExists(dataFile(folder), AppType);
}

bool folderExists(const QString& folder)
{
    if (AppType == nvatSA || !DM)
        return QFileInfo(fnDataPathToLocal(folder)).isDir();
    return DM->AccDirectoryExists(folder, AppType);
}

bool makeFolder(const QString& folder)
{
    if (AppType == nvatSA || !DM)
        return QDir().mkpath(fnDataPathToLocal(folder));
    return DM->AccMakeDirectory(folder, AppType);
}

// Someone else is connected to the data set in the folder (the check the
// restore's worker makes before it places its file).
bool dataSetInUse(const QString& folder) { return fnDataSetInUse(folder); }

// Someone is connected to the data set in the folder or to one of its
// distributed children: its files must not be replaced under them.
bool targetInUse(const QString& folder, const QStringList& children)
{
    QStringList folders{folder};
    for (const QString& name : children)
        folders << fnDataPathJoin(folder, name);
    for (const QString& f : folders)
        if (dataSetInUse(f))
            return true;
    return false;
}

// The one box of a road refused because someone else has the data set: it
// comes before anything else touches the data set (no connection error of the
// engine, no comparison, nothing copied).
void sayInUse(const QString& refusal)
{
    fnMessageDlg(refusal + fnDataSetInUseReason(), mtInformation, mbOK);
}


const QString SourceInUse = QStringLiteral("コピー元のデータは他のオペレータが使用中のため貼り付けは行えません。");

const QString RestoreInUse = QStringLiteral("このデータは他のオペレータが使用中のため復元処理は行えません。");
const QString PasteInUse = QStringLiteral("このデータは他のオペレータが使用中のため貼り付けは行えません。");

bool samePath(const QString& a, const QString& b)
{
    return QDir::cleanPath(fnExcludeDelim(a)) == QDir::cleanPath(fnExcludeDelim(b));
}

// The files the work folder holds for one restore, removed before and after
// (the copy may hold personal numbers).
void clearWorkFolder(const QString& work)
{
    for (const QString& name : {DataBackupFileName, DataFileName, DataIniFileName})
        QFile::remove(fnDataPathJoin(work, name));
}

void warnWorker(const TBackupRestoreThread& w)
{
    // A run stopped because the program ends (its lost connection was told)
    // adds no failure of its own.
    if (fnProgramEnding())
        return;
    fnMessageDlg(w.ErrInfomation().ErrMessage1 + QStringLiteral("\r") + w.ErrInfomation().ErrMessage2, mtWarning, mbYes);
}

bool copyTree(const QString& src, const QString& dst, QString* error, bool skipPasteLeftovers = false,
              bool* held = nullptr)
{
    if (!QDir().mkpath(dst)) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(dst);
        return false;
    }
    const QDir s(src);
    for (const QFileInfo& fi : s.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        const QString to = QDir(dst).filePath(fi.fileName());
        if (fi.isSymLink())
            continue;  // links are not data; they are never followed out of the folder
        if (skipPasteLeftovers && fi.fileName().startsWith(QStringLiteral(".nvpaste-")))
            continue;
        // The working mark's lock belongs to the folder, never to its content,
        // and a database's delta file only to the live database.
        if (fi.fileName() == DataMarkLockName || fnIsDatabaseDeltaFile(fi.absoluteFilePath()))
            continue;
        if (fi.isDir()) {
            if (!copyTree(fi.absoluteFilePath(), to, error, false, held))
                return false;
        } else if (!fnCopyDataSetFile(fi.absoluteFilePath(), to, error, held)) {
            return false;
        }
    }
    return true;
}

// Takes the cloud-share line off a data set a road has just replaced. The
// road goes on when its mirror in the information file cannot be written:
// returned is why, in the user's words (empty: written).
QString clearCloudLine(const QString& folder)
{
    try {
        TCloudShareIO().ClearCloudShareLine(SystemDef.SERVERNAME, folder);
    } catch (const std::exception& e) {
        qCWarning(lcDataCmd) << "the cloud line of" << folder << "could not be written:" << e.what();
        return fnUserErrorText(e);
    }
    return QString();
}

// When this user may not read the save `backup` for its rights (a save is its
// maker's alone, whoever shares the folder): the words that say so and the
// way out; empty otherwise.
QString unreadableSave(const QString& backup)
{
    if (!platform::ReadRefused(backup))
        return QString();
    // The save's maker, else the owner of the folder that hides it.
    QString owner = platform::OwnerOf(backup);
    if (owner.isEmpty())
        owner = platform::OwnerOf(QFileInfo(backup).absolutePath());
    const QString who = owner.isEmpty() ? QStringLiteral("保存したユーザー") : QStringLiteral("ユーザー「%1」").arg(owner);
    return QStringLiteral("バックアップファイル(%1)は%2のファイルのため、このユーザーには読み取る権限がなく、"
                          "復元できません（保存したファイルは、保存したユーザーだけが読み取れます）。\r"
                          "%2でログインして復元するか、%2にこのファイルの読み取りを許可してもらってから、"
                          "もう一度復元して下さい。")
        .arg(QFileInfo(backup).fileName(), who);
}

} // namespace

bool fnStoppedUnchecked(int32_t AValid, const QString& AWhat, bool ASilent)
{
    if (AValid != TDM::ValidateNotChecked)
        return false;
    if (!ASilent && !fnProgramEnding())
        fnMessageDlg(QStringLiteral("データの状態を確認できなかったため、%1を中止しました。").arg(AWhat), mtInformation, mbOK);
    return true;
}

int32_t fnValidateAskedAgain(const QString& AFolder, const std::function<int32_t()>& ACheck)
{
    int32_t valid = ACheck();
    if (valid != TDM::ValidateNotChecked)
        return valid;
    if (dataSetInUse(AFolder))
        return ValidateInUse;
    valid = ACheck();
    return valid == TDM::ValidateNotChecked && dataSetInUse(AFolder) ? ValidateInUse : valid;
}

TDataSetOpening fnDataSetOpening(const QString& AFolder, const QString& AInUse, const QString& AWhat)
{
    if (!dataSetExists(AFolder))
        return TDataSetOpening::Opens;
    TIBDatabase db;
    db.DatabaseName = TDM::fnDatabaseName(AppType, SystemDef.SERVERNAME, fnExcludeDelim(AFolder), DataFileName);
    db.Params = TDM::fnConnectParams();
    try {
        db.Open();
        db.Close();
        return TDataSetOpening::Opens;
    } catch (const EIBError& e) {
        if (fnIsDamagedDatabaseError(e)) {
            qCInfo(lcDataCmd).noquote() << AFolder << "is damaged:" << e.Message();
            return TDataSetOpening::Damaged;
        }
        if (fnProgramEnding())
            return TDataSetOpening::Refused;
        // Held by another program: in use. Anything else (a lost server
        // among them, which ends the program as its words say) goes through
        // the program's handler of database errors.
        if (fnConnectFault(e) == TFbConnectFault::FileHeldByServer || e.HasGDSCode(platform::fbcode::DatabaseShutdown))
            sayInUse(AInUse);
        else
            pcErrFbAccess(e, QStringLiteral("fnDataSetOpening"), QStringLiteral("データを開くことができないため、%1を中止しました。").arg(AWhat), true);
    } catch (const std::exception& e) {
        qCWarning(lcDataCmd) << "the data set in" << AFolder << "could not be opened:" << e.what();
        fnMessageDlg(QStringLiteral("データを開くことができないため、%1を中止しました。\r").arg(AWhat) + fnUserErrorText(e), mtInformation,
                     mbOK);
    }
    return TDataSetOpening::Refused;
}

// The row lock of a client/server row during a transfer, the road's own
// (the details dialog's rule: the table in use, with group and place).
void fnSetDataLockRow(const TDataSentakuListCtl* catalogue, const TDataListRec& row, bool lock, TDataLockRoad road)
{
    if (catalogue)
        fnSetDataLock(*catalogue, row, lock, road);
}

// --- Rules -----------------------------------------------------------------------

bool fnGassanPatternRefused(uint8_t ASourceKind, uint8_t ATargetKind)
{
    return ((ASourceKind == 0 || ASourceKind == 10) && fnIsParentKind(ATargetKind)) ||
           (ASourceKind == 1 && ATargetKind == 2) || (ASourceKind == 2 && ATargetKind == 1);
}

QStringList fnGassanPatternLines()
{
    return {QStringLiteral("以下のパターンの復元（貼付）は禁止されています。"),
            QStringLiteral(" ①通常データ       を 合算データ（合算本支店データ） へ"),
            QStringLiteral(" ②分散データ       を 合算データ（合算本支店データ） へ"),
            QStringLiteral(" ③合算データ       を 合算本支店データ へ"),
            QStringLiteral(" ④合算本支店データ を 合算データ へ")};
}

QStringList fnCompareDataInfoLines(const QString& AProcName, const TDataInfomationRec& ASource,
                                   const TDataInfomationRec& ATarget, bool AChildNote)
{
    QStringList out;
    const QString moto = QStringLiteral("　【%1元】：%2");
    const QString saki = QStringLiteral("　【%1先】：%2");
    if (ASource.Shougou != ATarget.Shougou) {
        out << QStringLiteral("会社名に違いがありました。") << moto.arg(AProcName, ASource.Shougou)
            << saki.arg(AProcName, ATarget.Shougou);
        if (AChildNote)
            out << QStringLiteral("　注）") + AProcName + QStringLiteral("を続行した場合は配下の分散データは削除されます。")
                << QString();
    }
    if (ASource.Kishu != ATarget.Kishu)
        out << QStringLiteral("期首に違いがありました。") << moto.arg(AProcName, dateText(ASource.Kishu))
            << saki.arg(AProcName, dateText(ATarget.Kishu));
    if (ASource.Kimatu != ATarget.Kimatu)
        out << QStringLiteral("期末に違いがありました。") << moto.arg(AProcName, dateText(ASource.Kimatu))
            << saki.arg(AProcName, dateText(ATarget.Kimatu));
    if (ASource.TotalSiwake < ATarget.TotalSiwake)
        out << QStringLiteral("仕訳件数(修正・削除仕訳含む)が減っています。")
            << QStringLiteral("　【%1元】：%2 件").arg(AProcName, fnFormatComma(ASource.TotalSiwake))
            << QStringLiteral("　【%1先】：%2 件").arg(AProcName, fnFormatComma(ATarget.TotalSiwake));
    return out;
}

std::optional<TGassanWrite> fnPasteGassanKbn(TNvAppType AAppType, uint8_t ASourceKind, uint8_t ARowKind,
                                             int32_t AChildCnt)
{
    if (AAppType != nvatSA)
        return TGassanWrite{0, 0};
    if (ASourceKind == 0)
        return ARowKind == 10 ? std::optional<TGassanWrite>(TGassanWrite{10, 0}) : std::nullopt;
    if (fnIsParentKind(ASourceKind)) {
        if (fnIsParentKind(ARowKind))
            return TGassanWrite{ARowKind, AChildCnt};
        if (ARowKind == 10)
            return TGassanWrite{10, 0};
        return std::nullopt;
    }
    if (ASourceKind == 10)
        return ARowKind == 10 ? std::nullopt : std::optional<TGassanWrite>(TGassanWrite{0, 0});
    return std::nullopt;
}

QString fnCopyDataName(const QString& AName)
{
    return fnTrimSpace(fnLeftStr(AName + QStringLiteral("～コピー"), 40, false));
}

namespace {

const QString& PastePrefix = PasteEntryPrefix;
const QString& AsidePrefix = PasteAsidePrefix;
const QString& DonePrefix = PasteDonePrefix;
const QString& NewNamesFile = PasteNewNamesFile;
const QDir::Filters EveryEntry = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;

// rename(2): within one folder tree it is atomic, and it never copies.
bool renameEntry(const QString& from, const QString& to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool rollBackPaste(const QDir& target, const QString& aside) { return fnRollBackPaste(target.path(), aside); }

} // namespace

bool fnCopyFolderContent(const QString& ASource, const QString& ATarget, QString* AError,
                         const std::function<bool(const QString& stage)>& AStaged, bool* AHeld)
{
    if (AHeld)
        *AHeld = false;
    auto fail = [AError](const QString& text) {
        if (AError)
            *AError = text;
        return false;
    };
    if (!fnRecoverPasteLeftovers(ATarget))
        return fail(QStringLiteral("an earlier paste into %1 could not be undone").arg(ATarget));
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QDir target(ATarget);
    const QString stage = target.filePath(PastePrefix + id);
    // The staging folder lies inside the target, so it is left out when the
    // target lies inside the source; leftovers of a paste into the source are
    // never carried along.
    if (!copyTree(ASource, stage, AError, true, AHeld) || (AStaged && !AStaged(stage))) {
        QDir(stage).removeRecursively();
        if (AError && AError->isEmpty())
            *AError = QStringLiteral("cannot prepare the staged copy in %1").arg(stage);
        return false;
    }
    platform::crashPoint("paste.staged");
    const QDir staged(stage);
    const QStringList names = staged.entryList(EveryEntry);
    QStringList brandNew;
    for (const QString& name : names) {
        const QFileInfo old(target.filePath(name));
        if (!old.exists() && !old.isSymLink())
            brandNew << name;
    }
    // A file the paste brings new into the folder takes the sharing of the
    // data set there (of the database it replaces), else none for others.
    for (const QString& name : brandNew) {
        const QFileInfo made(staged.filePath(name));
        if (made.isFile() && !made.isSymLink())
            platform::GiveNewAccess(made.filePath(), target.filePath(DataFileName));
    }
    // The old entries move aside one by one; the list of new names is written
    // first, so that a paste stopped at any moment can be undone.
    const QString aside = target.filePath(AsidePrefix + id);
    bool ready = QDir().mkpath(aside);
    if (ready) {
        QFile list(QDir(aside).filePath(NewNamesFile));
        ready = list.open(QIODevice::WriteOnly) && list.write((brandNew.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()) > 0 &&
                list.flush();
    }
    QString error;
    if (!ready)
        error = QStringLiteral("cannot prepare %1").arg(aside);
    for (int i = 0; error.isEmpty() && i < names.size(); ++i) {
        if (brandNew.contains(names[i]))
            continue;
        platform::KeepAccessOf(target.filePath(names[i]), staged.filePath(names[i]));
        if (!renameEntry(target.filePath(names[i]), QDir(aside).filePath(names[i])))
            error = QStringLiteral("cannot move %1 aside").arg(target.filePath(names[i]));
        platform::crashPoint("paste.moved-aside");
    }
    for (int i = 0; error.isEmpty() && i < names.size(); ++i) {
        if (!renameEntry(staged.filePath(names[i]), target.filePath(names[i])))
            error = QStringLiteral("cannot move %1 into place").arg(target.filePath(names[i]));
        platform::crashPoint("paste.placed");
    }
    if (!error.isEmpty()) {
        if (!rollBackPaste(target, aside))
            error += QStringLiteral("; the old entries wait in %1").arg(aside);
        QDir(stage).removeRecursively();
        return fail(error);
    }
    // Every new entry is in place: this rename is the moment the paste counts.
    const QString done = target.filePath(DonePrefix + id);
    if (!renameEntry(aside, done)) {
        // Cannot happen while the entries above could be moved; undo rather
        // than leave a paste that a later look would take back.
        rollBackPaste(target, aside);
        QDir(stage).removeRecursively();
        return fail(QStringLiteral("cannot finish the paste into %1").arg(ATarget));
    }
    platform::crashPoint("paste.committed");
    QDir(done).removeRecursively();
    QDir(stage).removeRecursively();
    return true;
}

QString fnServerWorkFolder(const QString& ADataFolder)
{
    QString temp = fnExcludeDelim(SystemDef.SERVER_TEMP);
    if (temp.isEmpty() && ADataFolder.size() >= 2 && ADataFolder[1] == QLatin1Char(':') && ADataFolder[0].isLetter())
        temp = ADataFolder.left(2) + ServerTempDirName;
    if (temp.isEmpty())
        return QString();
    return fnDataPathJoin(temp, QString::number(SystemDef.OPCODE));
}

bool fnRefreshDesktopFolder(const QString& AFolder)
{
    const QString desktop = fnGetSpecialDir(QStringLiteral("desktop"));
    if (AFolder.isEmpty() || !samePath(AFolder, desktop) || !QFileInfo(desktop).isDir())
        return false;
    // A directory's times are renewed with utimensat (no file handle needed).
    const QByteArray path = QFile::encodeName(desktop);
    return ::utimensat(AT_FDCWD, path.constData(), nullptr, 0) == 0;
}

// --- Commands ----------------------------------------------------------------------

TDataCommandCtl::TDataCommandCtl() { FDataInfomation.SetAppType(AppType); }

int TDataCommandCtl::showBox(TMessage2InfoRec& rec)
{
    FMessageList.clear();
    for (const TMessage2CaptionRec& c : rec.Caption)
        if (!c.Text.isNull())
            FMessageList << c.Text;
    qCInfo(lcDataCmd).noquote() << rec.Title << FMessageList.join(QLatin1Char('|'));
    return Hooks.MessageBox ? Hooks.MessageBox(rec) : ShowMessageBox2(rec);
}

int32_t TDataCommandCtl::validate(const QString& folder)
{
    if (Hooks.Validate)
        return Hooks.Validate(folder) ? 1 : 0;
    return DM ? DM->ValidateFbDataBase(SystemDef.SERVERNAME, folder, 0, 0) : 1;
}

int32_t TDataCommandCtl::validateAsked(const QString& folder)
{
    return fnValidateAskedAgain(folder, [&] { return validate(folder); });
}

bool TDataCommandCtl::kengen(const QString& folder)
{
    if (Hooks.Kengen)
        return Hooks.Kengen(folder);
    return FDataInfomation.IsDataSiyouKengen(folder);
}

bool TDataCommandCtl::readDataSet(const QString& folder, TDataInfomationRec& rec, bool local)
{
    FDataInfomation.SetAppType(AppType);
    try {
        return (local ? FDataInfomation.GetLocalDataInfoRec(folder, rec) : FDataInfomation.GetDataInfoRec(folder, rec)) == 1;
    } catch (const std::exception& e) {
        qCWarning(lcDataCmd) << "reading the data set failed:" << e.what();
        return false;
    }
}

QString TDataCommandCtl::describeReplaced(const QString& folder, const TDataInfomationRec& rec)
{
    FDataInfomation.SetAppType(AppType);
    try {
        FDataInfomation.WriteIniFileReplaced(folder, rec);
    } catch (const std::exception& e) {
        qCWarning(lcDataCmd) << "the information file could not be written:" << e.what();
        return fnUserErrorText(e);
    }
    return QString();
}

QString TDataCommandCtl::writeStatus(const QString& folder, TNvDataStatus status)
{
    FDataInfomation.SetAppType(AppType);
    try {
        FDataInfomation.WriteIniFileDataStatus(folder, status);
    } catch (const std::exception& e) {
        qCWarning(lcDataCmd) << "the state of" << folder << "could not be written:" << e.what();
        return fnUserErrorText(e);
    }
    return QString();
}

TNvDataStatus TDataCommandCtl::CheckDataStatus(const QString& AFolder, bool AReportMissing, bool AExplain, bool AUnopenable)
{
    FDataInfomation.SetAppType(AppType);
    // A road stopped half-way (a paste that moved the old data set aside) is
    // put right before the data file is looked for.
    if (AppType == nvatSA)
        fnRecoverStaleDataMark(AFolder);
    if (AppType == nvatSA && !QFileInfo::exists(dataFile(AFolder))) {
        if (!AReportMissing)
            return nvdsNone;
        fnMessageDlg(QStringLiteral("このフォルダには財務データがありません。"), mtInformation, mbOK);
        return nvdsError;
    }
    TDataInfomationRec rec;
    if (AUnopenable && AppType != nvatSA) {
        FDataInfomation.ReadCatalogueState(AFolder, rec);
    } else if (AUnopenable && !QFileInfo::exists(fnDataInfoIniFileName(AFolder))) {
        // Without its information file the state would be read by opening
        // the data set, which the engine cannot for its damage (and says so
        // as a failed connection): nothing marks it as in use or at work.
        FDataInfomation.InitRecord(rec);
    } else {
        FDataInfomation.ReadIniFile(AFolder, rec);
    }
    // A bring-back restores over the row its own take-out locked, and only
    // while that lock is the one the row holds (a road's lock is no take-out's).
    if (FTakeOutLock != 0 && rec.Status == nvdsLock && rec.RoadLock == 0
        && rec.OpCode % (std::max(SystemDef.GROUPID, 1) * 10000) == FTakeOutLock)
        return nvdsNone;
    const TNvDataStatus s = rec.Status;
    const bool usable = s == nvdsNone || (AppType != nvatSA && s == nvdsExec);
    if (s == nvdsError || s == nvdsHason || usable || !AExplain)
        return s;
    TMessage2InfoRec box;
    InitMessageBox2Rec(2, box);
    box.DlgButtons = mbOK;
    box.Title = QStringLiteral("選択データの状態");
    QString caption = QStringLiteral("このデータは%1のため処理が行えません。").arg(DataStatusName(s));
    // A working mark whose road does not run here is named with its way out.
    const QString hint = fnDataMarkHint(AFolder, s, rec.RoadLock);
    if (!hint.isEmpty())
        caption += QStringLiteral("\r") + hint;
    const int32_t group = std::max(SystemDef.GROUPID, 1) * 10000;
    const QStringList lines{caption, QString(), QStringLiteral("【データフォルダ】"), QStringLiteral("　") + AFolder, QString(),
                            QStringLiteral("【オペレータ】"), QStringLiteral("　") + QString::number(rec.OpCode % group),
                            QString(), QStringLiteral("【オペレータ名】"), QStringLiteral("　") + rec.OpName};
    for (int i = 0; i < lines.size(); ++i)
        box.Caption[static_cast<size_t>(i)].Text = lines[i];
    box.Caption[0].Color = 255;
    showBox(box);
    return s;
}

bool TDataCommandCtl::CheckGassanPattern(const QString& AProcName, const TDataInfomationRec& ASource,
                                         const QString& ATargetFolder, uint8_t ATargetKind)
{
    if (ATargetFolder.trimmed().isEmpty()) {
        fnMessageDlg(QStringLiteral("%1先のデータパスが不正です。").arg(AProcName), mtInformation, mbOK);
        return false;
    }
    if (!folderExists(ATargetFolder)) {
        makeFolder(ATargetFolder);
        return true;
    }
    if (!dataSetExists(ATargetFolder))
        return true;
    TDataInfomationRec target;
    if (!readDataSet(ATargetFolder, target)) {
        // The target's summary cannot be read: nothing to compare against.
        FDataInfomation.ReadIniFile(ATargetFolder, target);
    }
    const uint8_t targetKind = ATargetKind ? ATargetKind : target.GassanDataKbn;
    if (fnGassanPatternRefused(ASource.GassanDataKbn, targetKind)) {
        TMessage2InfoRec box;
        InitMessageBox2Rec(0, box);
        box.Title = QStringLiteral("警告");
        box.Caption[0] = {QStringLiteral("%1先の合算データ区分が妥当ではありません。\rデータリストの空行を選んで処理を行って下さい。")
                              .arg(AProcName),
                          255, {}};
        const QStringList lines = fnGassanPatternLines();
        for (int i = 0; i < lines.size(); ++i)
            box.Caption[static_cast<size_t>(i + 1)].Text = lines[i];
        showBox(box);
        return false;
    }
    if (!CompareDataInfo(AProcName, ASource, target, targetKind))
        return false;
    if (AProcName == ProcRestore) {
        FRestoreSource.Shougou = ASource.Shougou;
        FRestoreSource.Kishu = fnStrToDateAcc(ASource.Kishu);
        FRestoreSource.Kimatu = fnStrToDateAcc(ASource.Kimatu);
        FRestoreSource.VerText = ASource.VerText;
        FRestoreSource.GassanDataKbn = ASource.GassanDataKbn;
    }
    return true;
}

bool TDataCommandCtl::CompareDataInfo(const QString& AProcName, const TDataInfomationRec& ASource,
                                      const TDataInfomationRec& ATarget, uint8_t ATargetKind)
{
    // Only a data set that tells none of the three is refused; one without a
    // company name (or a period) shows that as its difference.
    auto incomplete = [](const TDataInfomationRec& r) {
        return r.Shougou.isEmpty() && r.Kishu.isEmpty() && r.Kimatu.isEmpty();
    };
    if (incomplete(ASource)) {
        fnMessageDlg(QStringLiteral("%1処理元のデータ情報が不正です。").arg(AProcName), mtInformation, mbOK);
        return false;
    }
    if (incomplete(ATarget)) {
        fnMessageDlg(QStringLiteral("%1処理先のデータ情報が不正です。").arg(AProcName), mtInformation, mbOK);
        return false;
    }
    const bool note = AppType == nvatSA && AProcName == ProcRestore && fnIsParentKind(ATargetKind);
    const QStringList lines = fnCompareDataInfoLines(AProcName, ASource, ATarget, note);
    if (lines.isEmpty())
        return true;
    TMessage2InfoRec box;
    InitMessageBox2Rec(3, box);
    box.Title = QStringLiteral("データ照合チェックの結果");
    box.Caption[0] = {QStringLiteral("以下の項目に違いが検出されました。"), 255, {}};
    for (int i = 0; i < lines.size() && i + 1 < static_cast<int>(box.Caption.size()); ++i)
        box.Caption[static_cast<size_t>(i + 1)].Text = lines[i];
    box.Agree = 1;
    box.AgreeCaption = QStringLiteral("データ%1処理の続行に同意します。").arg(AProcName);
    return showBox(box) == mrOk;
}

void TDataCommandCtl::SetPasteGassanKbn(const TDataCmdTarget& ARow, uint8_t ASourceKind)
{
    const std::optional<TGassanWrite> w =
        fnPasteGassanKbn(AppType, ASourceKind, ARow.Entry.Data.GassanDataKbn, ARow.Entry.ChildDataCnt);
    if (!w || !DM)
        return;
    if (!DM->fnAccDatConnected(SystemDef.SERVERNAME, ARow.Folder, false))
        return;
    try {
        PutAccRegValue(QStringLiteral("基本設定"), QStringLiteral("合算データ区分"), QStringLiteral("整数"), w->Kind);
        PutAccRegValue(QStringLiteral("基本設定"), QStringLiteral("合算データ数"), QStringLiteral("整数"),
                       w->Kind == 0 || w->Kind == 10 ? 0 : w->Count);
    } catch (const std::exception& e) {
        qCWarning(lcDataCmd) << "the consolidation kind could not be written:" << e.what();
    }
    DM->fnAccDatDisConnected(ARow.Folder, true, true);
}

void TDataCommandCtl::ClearChildData(TDataSentakuRec& AEntry)
{
    if (Catalogue)
        Catalogue->DeleteDataListChildRecord(AEntry.Data, true);
    const QString local = fnDataPathToLocal(AEntry.Data.LocalPath.isEmpty() ? AEntry.Data.DataPath : AEntry.Data.LocalPath);
    for (const QString& name : fnSortedSubFolders(local))
        if (name.size() == 3 && name.toInt() > 0)
            fnRemoveSubFolder(local, name);
    AEntry.ChildDataCnt = 0;
    AEntry.ChildData.clear();
}

// --- Save ----------------------------------------------------------------------------

int32_t TDataCommandCtl::DataBackup(const TDataCmdTarget& ARow, const QString& ABackupFolder,
                                    const std::function<bool(QString& folder)>& AAskFolder)
{
    const QString folder = fnExcludeDelim(ARow.Folder);
    if (folder.isEmpty())
        return 0;
    // A row whose folder holds no data set has nothing to save or check:
    // that is what the operator is told.
    if (!dataSetExists(folder)) {
        if (!fnProgramEnding())
            fnMessageDlg(fnNoDataSetText(), mtInformation, mbOK);
        return 0;
    }
    // On this computer the save reads the file through an engine of its own,
    // which cannot open a file another program holds: that is said first,
    // before anything else tries to open it.
    const QString inUse = QStringLiteral("このデータは他のオペレータが使用中のため保存は行えません。");
    if (AppType == nvatSA && dataSetInUse(folder)) {
        sayInUse(inUse);
        return 0;
    }
    const int32_t valid = validateAsked(folder);
    if (valid == ValidateShutDown)
        return 0;
    if (valid == ValidateInUse) {
        // Through a server a data set in use is saved after the operator
        // agrees (below); on this computer it is not saved.
        if (AppType == nvatSA) {
            sayInUse(inUse);
            return 0;
        }
    } else if (fnStoppedUnchecked(valid, QStringLiteral("データの保存"))) {
        return 0;
    } else if (valid != 1) {
        TDataListRec row = ARow.Entry.Data;
        row.Data_Status = nvdbHason;
        if (Catalogue)
            Catalogue->UpdateDataListRecord(row, 0, true);
        return 0;
    }
    const TNvDataStatus s = CheckDataStatus(folder, true, true);
    if (s == nvdsExec && AppType != nvatSA) {
        if (fnMessageDlg(QStringLiteral("このデータは他のオペレータが使用中です。保存しますか？"), mtConfirmation, mbOKCancel) != mrOk)
            return 0;
    } else if (s != nvdsNone) {
        return 0;
    }
    if (!kengen(folder))
        return 0;
    QString backupFolder = fnExcludeDelim(ABackupFolder);
    if (backupFolder.isEmpty() && AAskFolder) {
        for (;;) {
            QString chosen;
            if (!AAskFolder(chosen))
                return 0;
            backupFolder = fnExcludeDelim(chosen);
            if (!backupFolder.isEmpty() && !samePath(backupFolder, SystemDef.APPTEMP))
                break;
            fnMessageDlg(QStringLiteral("このフォルダは選択出来ません。他の場所を選んで下さい。"), mtInformation, mbOK);
        }
        if (!fnForceDir(backupFolder)) {
            fnMessageDlg(QStringLiteral("バックアップフォルダの作成に失敗しました。"), mtInformation, mbOK);
            return 0;
        }
        if (QFile::exists(fnDataPathJoin(backupFolder, DataBackupFileName)) &&
            fnMessageDlg(QStringLiteral("この場所には、同じ名前のバックアップファイルが既に存在します。\r上書きしますか？"),
                         mtConfirmation, mbOKCancel) != mrOk)
            return 0;
    }
    if (backupFolder.isEmpty() || samePath(backupFolder, SystemDef.APPTEMP)) {
        fnMessageDlg(QStringLiteral("このフォルダは選択出来ません。他の場所を選んで下さい。"), mtInformation, mbOK);
        return 0;
    }
    if (!fnForceDir(backupFolder)) {
        fnMessageDlg(QStringLiteral("バックアップフォルダの作成に失敗しました。"), mtInformation, mbOK);
        return 0;
    }
    // An older backup of the same name stays until the new one is complete:
    // the worker writes beside it and renames over it only at the end.
    TDataInfomationRec info;
    readDataSet(folder, info);
    writeStatus(folder, nvdsBack);
    // The save's work files beside the backup go with a stopped save's mark.
    fnNoteDataMarkWork(folder, fnDataPathJoin(backupFolder, DataBackupFileName) + QStringLiteral(".part"));
    fnNoteDataMarkWork(folder, fnDataPathJoin(backupFolder, DataBackupFileName) + QStringLiteral(".mynumber.restoring"));
    int32_t result = -1;
    try {
        TBackupRestoreThread w;
        w.ProcType = 0;
        w.ToolType = AppType == nvatSA ? nvttIBComp : nvttGBak;
        w.ServerName = SystemDef.SERVERNAME;
        w.DataBaseName = dataFile(folder);
        w.FileName = fnDataPathJoin(backupFolder, DataBackupFileName);
        w.RestoreIndex = true;
        w.ZaimuInfClear();
        w.AddZaimuInf = true;
        w.Inf_Shougou = info.Shougou;
        w.Inf_Kishu = info.Kishu;
        w.Inf_Kimatu = info.Kimatu;
        w.Inf_SiwakeCnt = info.Siwake;
        w.Inf_TotalSiwakeCnt = info.TotalSiwake;
        w.Inf_DataVersion = QStringLiteral("%1.%2.%3").arg(info.VerMajor).arg(info.VerMinor).arg(info.VerRevision);
        w.Inf_GassanKbn = info.GassanDataKbn;
        w.Inf_UseMyNumberKbn = info.UseMyNumberKbn;
        w.MyNumberKakunin = true;
        w.MyNumberLogAdd = true;
        w.SenderName = QStringLiteral("データ選択");
        w.Progress = fnDataProgress(QStringLiteral("保存中"), QStringLiteral("保存中、しばらくお待ちください…"));
        w.Execute();
        if (w.Result())
            result = 1;
        else
            warnWorker(w);
    } catch (const std::exception& e) {
        fnMessageDlg(QStringLiteral("データの保存に失敗しました。\r") + fnUserErrorText(e), mtWarning, mbYes);
    }
    if (samePath(backupFolder, fnGetSpecialDir(QStringLiteral("desktop")))) {
        fnWaitMs(1000);
        fnRefreshDesktopFolder(backupFolder);
    }
    writeStatus(folder, nvdsNone);
    return result;
}

// --- Restore ---------------------------------------------------------------------------

void TDataCommandCtl::markDamaged(TDataListRec& row)
{
    row.Data_Status = nvdbHason;
    if (Catalogue)
        Catalogue->UpdateDataListRecord(row, 0, true);
}

bool TDataCommandCtl::restoreTargetAllowed(TDataListRec& row, const QString& target, bool& damaged, bool& unopenable)
{
    // A data set left shut down with no live hold is offered back first.
    if (DM && !DM->fnOfferShutDataSetBack(SystemDef.SERVERNAME, target))
        return false;
    // A data set someone else is on is never replaced: said before any other
    // check opens it or compares it with the backup.
    if (dataSetInUse(target)) {
        sayInUse(RestoreInUse);
        return false;
    }
    // A data set the engine cannot open for its damage is restored as damaged
    // data; one it cannot open for another reason is not restored.
    switch (fnDataSetOpening(target, RestoreInUse, QStringLiteral("データの復元"))) {
    case TDataSetOpening::Refused:
        return false;
    case TDataSetOpening::Damaged:
        unopenable = true;
        if (!damaged || row.Data_Status != nvdbHason)
            markDamaged(row);
        damaged = true;
        break;
    case TDataSetOpening::Opens:
        break;
    }
    const bool held = !row.Kishu.isNull() || !row.Kimatu.isNull() || dataSetExists(target);
    if (damaged) {
        if (DM)
            DM->fnAccDatDisConnected(target, false);
    } else if (const int32_t valid = held && dataSetExists(target) ? validateAsked(target) : 1; valid == ValidateShutDown) {
        return false;  // shut down by an administrator, said by the check: no damage
    } else if (valid == ValidateInUse) {
        sayInUse(RestoreInUse);  // someone came on it after the question above
        return false;
    } else if (fnStoppedUnchecked(valid, QStringLiteral("データの復元"))) {
        return false;
    } else if (valid != 1) {
        markDamaged(row);
        damaged = true;
    }
    if (!damaged) {
        if (row.CloudShare == nvcsUse) {
            fnMessageDlg(QStringLiteral("クラウドシェアデータのため復元処理は行えません。"), mtInformation, mbOK);
            return false;
        }
        const TNvDataStatus s = CheckDataStatus(target, false, true);
        if (s == nvdsExec && AppType != nvatSA)
            fnMessageDlg(RestoreInUse, mtInformation, mbOK);
        if (s != nvdsNone || !kengen(target))
            return false;
    } else if (!unopenable && !kengen(target)) {
        // A damaged data set is still one the operator must be allowed to
        // use, as far as its database tells (one the engine cannot open
        // keeps its rights in it, out of reach).
        return false;
    }
    // The restore may take a consolidated data set's children away: none of
    // them may be in use (the worker itself looks only at the one it replaces).
    if (AppType == nvatSA && fnIsParentKind(row.GassanDataKbn) && targetInUse(target, fnSortedSubFolders(target))) {
        sayInUse(RestoreInUse);
        return false;
    }
    return true;
}

bool TDataCommandCtl::restoreSourceFound(const QString& ASourceFolder, const QString& target, bool onServer,
                                         bool unopenable, QString& backup)
{
    const QString source = fnExcludeDelim(ASourceFolder);
    if (source.isEmpty() || (!onServer && samePath(source, SystemDef.APPTEMP))) {
        fnMessageDlg(QStringLiteral("このフォルダは選択出来ません。他の場所を選んで下さい。"), mtInformation, mbOK);
        return false;
    }
    {
        const TNvDataStatus s = CheckDataStatus(target, false, true, unopenable);
        if (s != nvdsNone && s != nvdsHason)
            return false;
    }
    backup = fnDataPathJoin(source, DataBackupFileName);
    const bool backupThere = onServer ? (DM && DM->AccFileExists(backup, AppType)) : QFileInfo::exists(backup);
    if (!backupThere) {
        const QString refused = onServer ? QString() : unreadableSave(backup);
        fnMessageDlg(!refused.isEmpty() ? refused
                                        : QStringLiteral("この場所には、バックアップファイル(%1)がありませんでした。").arg(DataBackupFileName),
                     mtInformation, mbOK);
        return false;
    }
    return true;
}

bool TDataCommandCtl::restoreWorkReady(const TRestorePlace& place, const QString& backup)
{
    if (place.OnServer) {
        if (place.ServerWork.isEmpty() || !(folderExists(place.ServerWork) || makeFolder(place.ServerWork))) {
            fnMessageDlg(QStringLiteral("ワーク領域にファイルをコピー出来なかったため、復元処理は失敗しました。"), mtInformation, mbOK);
            return false;
        }
    } else if (!QFile::copy(backup, place.WorkCopy)) {
        const QString refused = unreadableSave(backup);
        fnMessageDlg(!refused.isEmpty() ? refused : QStringLiteral("ワーク領域にファイルをコピー出来なかったため、復元処理は失敗しました。"),
                     mtInformation, mbOK);
        return false;
    } else {
        platform::GiveNewAccess(place.WorkCopy);
    }
    return true;
}

bool TDataCommandCtl::restoreChecked(const TRestorePlace& place, const TBackupRestoreThread& probe, bool hasInfo,
                                     bool damaged, bool targetHeld, const TDataListRec& row)
{
    bool checked = false;
    TDataInfomationRec sourceInfo;
    if (!damaged) {
        if (!targetHeld) {
            checked = true;
        } else if (hasInfo && !fnDataSetHasOtherUsers(place.Target)) {
            sourceInfo.Shougou = probe.Inf_Shougou;
            sourceInfo.Kishu = probe.Inf_Kishu;
            sourceInfo.Kimatu = probe.Inf_Kimatu;
            sourceInfo.Siwake = probe.Inf_SiwakeCnt;
            sourceInfo.TotalSiwake = probe.Inf_TotalSiwakeCnt;
            sourceInfo.VerText = probe.Inf_DataVersion;
            sourceInfo.GassanDataKbn = static_cast<uint8_t>(probe.Inf_GassanKbn);
            sourceInfo.UseMyNumberKbn = probe.Inf_UseMyNumberKbn;
            checked = CheckGassanPattern(ProcRestore, sourceInfo, place.Target, row.GassanDataKbn);
        } else {
            checked = probeRestoreChecked(place, sourceInfo, row);
        }
    } else {
        // Whom a damaged data set still names as its users (its tables'
        // owners and rights, where the engine reads them) are kept as for a
        // sound one: the backup is read first.
        checked = !fnDataSetHasOtherUsers(place.Target) || probeRestoreChecked(place, sourceInfo, row, false);
        checked = checked
                  && fnMessageDlg(QStringLiteral("このデータは破損データのため、データ間の照合チェックは行わずに復元を行います。\rよろしいですか？"),
                                  mtConfirmation, mbOKCancel) == mrOk;
    }
    return checked;
}

bool TDataCommandCtl::probeRestoreChecked(const TRestorePlace& place, TDataInfomationRec& sourceInfo,
                                          const TDataListRec& row, bool compare)
{
    bool checked = false;
    // Without the information block the backup is restored once into
    // the work folder to read what it holds.
    const QString probeFolder = place.OnServer ? place.ServerWork : place.Work;
    TBackupRestoreThread w;
    w.ProcType = 1;
    w.ToolType = place.OnServer || AppType == nvatSA ? nvttIBComp : nvttGBak;
    w.ServerName = place.OnServer ? SystemDef.SERVERNAME : QString();  // no host: the work folder of this computer
    w.DataBaseName = fnDataPathJoin(probeFolder, DataFileName);
    w.FileName = place.WorkCopy;
    w.RestoreIndex = false;
    w.SenderName = QStringLiteral("データ選択");
    w.Progress = fnDataProgress(QStringLiteral("復元中"), QStringLiteral("照合チェック中、しばらくお待ちください…"));
    w.Execute();
    // The restored backup's tables, their owners and rights, are those the
    // restore would give the data set's users.
    TDataSetReach copy;
    if (w.Result() && fnReadDataSetReach(probeFolder, copy, !place.OnServer)
        && !fnDataSetOwnerKept(place.Target, FRestoreWhat, copy)) {
        checked = false;
    } else if (w.Result()) {
        // (A backup read on this computer was restored into its work folder
        // here, where only this computer's engine reaches it.)
        readDataSet(probeFolder, sourceInfo, !place.OnServer);
        checked = !compare || CheckGassanPattern(ProcRestore, sourceInfo, place.Target, row.GassanDataKbn);
    } else {
        warnWorker(w);
    }
    if (place.OnServer) {
        if (DM)
            DM->AccDeleteFile(fnDataPathJoin(place.ServerWork, DataFileName), AppType, false);
    } else {
        QFile::remove(fnDataPathJoin(place.Work, DataFileName));
        QFile::remove(fnDataPathJoin(place.Work, DataIniFileName));
    }
    return checked;
}

bool TDataCommandCtl::restoreRun(const TRestorePlace& place, const TBackupRestoreThread& probe, bool hasInfo)
{
    if (fnProgramEnding())
        return false;
    makeFolder(place.Target);
    writeStatus(place.Target, nvdsRest);
    // The backup's copy in the work folder may hold personal numbers: a
    // stopped restore's copy goes with its mark.
    if (!place.OnServer)
        fnNoteDataMarkWork(place.Target, place.WorkCopy);
    TBackupRestoreThread w;
    w.ProcType = 1;
    w.ToolType = AppType == nvatSA || place.OnServer ? nvttIBComp : nvttGBak;
    w.ServerName = SystemDef.SERVERNAME;
    w.DataBaseName = dataFile(place.Target);
    w.FileName = place.WorkCopy;
    w.RestoreIndex = true;
    w.MyNumberKakunin = true;
    w.MyNumberLogAdd = true;
    w.SenderName = QStringLiteral("データ選択");
    if (hasInfo) {
        w.Inf_Shougou = probe.Inf_Shougou;
        w.Inf_Kishu = probe.Inf_Kishu;
        w.Inf_Kimatu = probe.Inf_Kimatu;
        w.Inf_SiwakeCnt = probe.Inf_SiwakeCnt;
        w.Inf_TotalSiwakeCnt = probe.Inf_TotalSiwakeCnt;
        w.Inf_DataVersion = probe.Inf_DataVersion;
        w.Inf_GassanKbn = probe.Inf_GassanKbn;
        w.Inf_UseMyNumberKbn = probe.Inf_UseMyNumberKbn;
    }
    w.Progress = fnDataProgress(QStringLiteral("復元中"), QStringLiteral("復元中、しばらくお待ちください…"));
    w.Execute();
    if (!w.Result()) {
        warnWorker(w);
        return false;
    }
    return true;
}

QString TDataCommandCtl::restoreFinish(TDataCmdTarget& ARow, const QString& target, bool targetHeld, bool damaged)
{
    TDataListRec& row = ARow.Entry.Data;
    // The distributed children go only now that the restore
    // really replaced the data set.
    if (AppType == nvatSA && fnIsParentKind(row.GassanDataKbn) && row.Shougou != FRestoreSource.Shougou)
        ClearChildData(ARow.Entry);
    TDataInfomationRec restored;
    readDataSet(target, restored);
    if (!targetHeld || damaged) {
        FRestoreSource.Shougou = restored.Shougou;
        FRestoreSource.Kishu = fnStrToDateAcc(restored.Kishu);
        FRestoreSource.Kimatu = fnStrToDateAcc(restored.Kimatu);
        FRestoreSource.VerText = restored.VerText;
        FRestoreSource.GassanDataKbn = restored.GassanDataKbn;
    }
    SetPasteGassanKbn(ARow, FRestoreSource.GassanDataKbn);
    QString unwritten = clearCloudLine(target);
    if (readDataSet(target, restored)) {
        FDataInfomation.UpdateDataInfomation(SystemDef.SERVERNAME, target, restored);
        // A bring-back returns the row's own data set: what the catalogue
        // holds and the data set leaves empty (a client code typed only into
        // the catalogue) stays. Any other restore put another data set into
        // the folder: the information file and the row describe it alone,
        // nothing of the client it replaced.
        const bool sameDataSet = FTakeOutLock != 0;
        if (const QString why = sameDataSet ? QString() : describeReplaced(target, restored); unwritten.isEmpty())
            unwritten = why;
        if (Catalogue)
            Catalogue->DataInfoRecToDataListRec(restored, row, !sameDataSet);
        if (row.RowNo == 0)
            row.GassanDataKbn = restored.GassanDataKbn;
        row.Data_Status = nvdbOK;
        if (Catalogue)
            Catalogue->UpdateDataListRecord(row, 0, true);
    }
    return unwritten;
}

int32_t TDataCommandCtl::DataRestore(TDataCmdTarget& ARow, const QString& ASourceFolder, bool ADamaged,
                                     bool ASourceOnServer, int32_t ATakeOutLock,
                                     const std::function<bool(QString& folder, bool& onServer)>& AAskSource,
                                     const QString& AWhat)
{
    const QString target = fnExcludeDelim(ARow.Folder);
    if (target.isEmpty())
        return 0;
    TDataListRec& row = ARow.Entry.Data;
    // Only the operator's own take-out lock is passed.
    const int32_t takeOutLock = AppType != nvatSA && ATakeOutLock == SystemDef.OPCODE2 ? ATakeOutLock : 0;
    FTakeOutLock = takeOutLock;
    FRestoreWhat = AWhat.isEmpty() ? QStringLiteral("データの復元") : AWhat;
    const auto passLockEnd = qScopeGuard([this] {
        FTakeOutLock = 0;
        FRestoreWhat.clear();
    });
    // A database user who may not read the data set is told so, and who
    // owns it, before anything else reads it.
    if (!fnDataSetReadable(target, FRestoreWhat))
        return 0;
    bool damaged = ADamaged || row.Data_Status == nvdbHason;
    bool unopenable = false;
    if (!restoreTargetAllowed(row, target, damaged, unopenable))
        return 0;
    // A user of the data set who may not create databases cannot restore it
    // himself, and nobody else may for him: said before anything is asked.
    // Whom the backup leaves out is asked once it is read, before the
    // comparison.
    if (!fnDataSetCreatorKept(target, FRestoreWhat))
        return 0;
    // The backup's place is asked only for a target the restore may replace.
    QString sourceFolder = ASourceFolder;
    bool sourceOnServer = ASourceOnServer;
    if (sourceFolder.isEmpty() && AAskSource && !AAskSource(sourceFolder, sourceOnServer))
        return 0;
    const bool onServer = sourceOnServer && AppType != nvatSA;
    QString backup;
    if (!restoreSourceFound(sourceFolder, target, onServer, unopenable, backup))
        return 0;
    platform::crashPoint("restore.checked");

    const QString work = fnExcludeDelim(SystemDef.APPTEMP);
    int32_t result = -1;
    clearWorkFolder(work);
    QDir().mkpath(work);
    const bool serverLock = AppType != nvatSA;
    // A row its take-out locked stays under that lock until the restore stands.
    if (serverLock && takeOutLock == 0)
        fnSetDataLockRow(Catalogue, row, true, TDataLockRoad::Restore);
    // The file restored from: a copy in the work folder, or the backup in the
    // data folder on the database server (read there, never brought here).
    const QString workCopy = onServer ? backup : fnDataPathJoin(work, DataBackupFileName);
    const QString serverWork = onServer ? fnServerWorkFolder(target) : QString();
    const TRestorePlace place{target, work, workCopy, serverWork, onServer};
    // Why the information file could not be written once the restored data
    // set stood (empty: written).
    QString unwritten;
    try {
        // The lock's lost connection was told and the program ends: the
        // restore starts nothing more.
        if (fnProgramEnding() || !restoreWorkReady(place, backup))
            throw 0;
        TBackupRestoreThread probe;
        const bool hasInfo = !onServer && probe.GetZaimuInfFromBackupFile(workCopy, true) == 1;
        const bool targetHeld = dataSetExists(target);
        // A take-out's restore on this computer tells its exchange folder
        // where its data set goes before it starts.
        if (AppType == nvatSA)
            fnNoteTakeOutTarget(fnExcludeDelim(sourceFolder), target);
        FRestoreSource = TDataListRec{};
        if (restoreChecked(place, probe, hasInfo, damaged, targetHeld, row) && restoreRun(place, probe, hasInfo)) {
            result = 1;
            unwritten = restoreFinish(ARow, target, targetHeld, damaged);
        }
    } catch (int) {
    } catch (const std::exception& e) {
        if (result == 1) {
            unwritten = fnUserErrorText(e);
        } else {
            fnMessageDlg(QStringLiteral("データの復元に失敗しました。\r") + fnUserErrorText(e), mtWarning, mbYes);
            result = -1;
        }
    }
    clearWorkFolder(work);
    // After the program has said it ends nothing more is asked of the server:
    // the work folder there and the row's lock are the road's own, which the
    // next look at the list settles.
    const bool serverGone = AppType != nvatSA && fnProgramEnding();
    if (onServer && !serverGone && !serverWork.isEmpty() && DM && folderExists(serverWork))
        DM->AccDeleteDirectory(serverWork, AppType, false);
    if (serverLock && (takeOutLock == 0 || result == 1)) {
        fnSetDataLockRow(Catalogue, row, false, TDataLockRoad::Restore);
        row.DataLock = 0;
    }
    if (!serverGone && folderExists(target)) {
        const QString stateUnwritten = writeStatus(target, nvdsNone);
        if (unwritten.isEmpty())
            unwritten = stateUnwritten;
    }
    // Once the restored data set stands, what could not follow is said as
    // such: the restore itself is done.
    if (result == 1 && !unwritten.isEmpty())
        fnMessageDlg(QStringLiteral("データの復元は完了しましたが、データの情報を書き込めませんでした。\r") + unwritten, mtWarning, mbYes);
    return result;
}

// --- Copy and paste ----------------------------------------------------------------------

bool TDataCommandCtl::DataCopy(const TDataCmdTarget& ASource)
{
    EndCopy();
    const QString folder = fnExcludeDelim(ASource.Folder);
    if (folder.isEmpty())
        return false;
    // A stand-alone paste copies the folder's files byte for byte: a data set
    // another program has open (and may be writing) is not copied that way.
    // (Through a server the copy is a backup of the engine, whole as of one
    // moment.)
    const QString inUse = QStringLiteral("このデータは他のオペレータが使用中のためコピーは行えません。");
    if (AppType == nvatSA && dataSetInUse(folder)) {
        sayInUse(inUse);
        return false;
    }
    const int32_t valid = validateAsked(folder);
    if (valid == ValidateShutDown)
        return false;
    if (valid == ValidateInUse) {
        // Through a server a data set in use is copied after the operator
        // agrees (below); on this computer it is not copied.
        if (AppType == nvatSA) {
            sayInUse(inUse);
            return false;
        }
    } else if (fnStoppedUnchecked(valid, QStringLiteral("データのコピー"))) {
        return false;
    } else if (valid != 1) {
        TDataListRec row = ASource.Entry.Data;
        row.Data_Status = nvdbHason;
        if (Catalogue)
            Catalogue->UpdateDataListRecord(row, 0, true);
        return false;
    }
    if (fnIsParentKind(ASource.Entry.Data.GassanDataKbn)) {
        for (const TDataListRec& c : ASource.Entry.ChildData) {
            if (c.Data_Status == nvdbHason) {
                fnMessageDlg(QStringLiteral("合算・分散データに破損したデータが存在するため、データのコピーを中止します。\r"
                                            "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。\r"
                                            "ご不明な点がございましたら、お問い合わせ先をご確認の上ご連絡下さい。"),
                             mtInformation, mbOK);
                return false;
            }
        }
    }
    const TNvDataStatus s = CheckDataStatus(folder, true, true);
    if (s != nvdsNone && !(AppType != nvatSA && s == nvdsExec))
        return false;
    if (!kengen(folder))
        return false;
    if (s == nvdsExec &&
        fnMessageDlg(QStringLiteral("このデータは他のオペレータが使用中です。コピーしますか？"), mtConfirmation, mbOKCancel) != mrOk)
        return false;
    FCopy = true;
    FCopyDataPath = folder;
    FCopyRec = ASource.Entry.Data.Rec;
    FCopySource = ASource.Entry;
    FCopyData = ASource.Entry.Data;
    FCopyData.DataListName = fnCopyDataName(ASource.Entry.Data.DataListName);
    FCopyData.Display_DataListName = FCopyData.DataListName;
    writeStatus(folder, nvdsCopy);
    return true;
}

void TDataCommandCtl::EndCopy()
{
    if (FCopy && !FCopyDataPath.isEmpty() && QFileInfo(FCopyDataPath).isDir())
        writeStatus(FCopyDataPath, nvdsNone);
    FCopy = false;
    FCopyDataPath.clear();
    FCopyRec = 0;
    FCopySource = TDataSentakuRec{};
}

int32_t TDataCommandCtl::DataPaste(TDataCmdTarget& ATarget)
{
    if (!FCopy)
        return 0;
    const QString source = FCopyDataPath;
    const QString target = fnExcludeDelim(ATarget.Folder);
    TDataListRec& row = ATarget.Entry.Data;
    struct EndGuard {
        TDataCommandCtl* self;
        ~EndGuard() { self->EndCopy(); }
    } endGuard{this};
    if (target.isEmpty() || samePath(source, target))
        return 0;
    if (row.CloudShare == nvcsUse) {
        fnMessageDlg(QStringLiteral("クラウドシェアデータのため貼り付け処理は行えません。"), mtInformation, mbOK);
        return 0;
    }
    if (FCopyData.GassanDataKbn == 10 && FCopyRec == row.Rec) {
        fnMessageDlg(QStringLiteral("同ブロックの分散入力データからの貼り付けは行えません。"), mtInformation, mbOK);
        return 0;
    }
    // A database user who may not read the target is told so, and who owns
    // it, before anything else reads it.
    if (!fnDataSetReadable(target, QStringLiteral("データの貼り付け")))
        return 0;
    // Nobody else may be on the target (its data set is replaced) nor, on
    // this computer, on the source (its files are copied byte for byte).
    // Asked first, and again just before the copy.
    const QStringList oldChildren = fnIsParentKind(row.GassanDataKbn) ? fnSortedSubFolders(target) : QStringList();
    const auto refusedInUse = [&] {
        if (targetInUse(target, AppType == nvatSA ? oldChildren : QStringList())) {
            sayInUse(PasteInUse);
            return true;
        }
        if (AppType == nvatSA && dataSetInUse(source)) {
            sayInUse(SourceInUse);
            return true;
        }
        return false;
    };
    if (refusedInUse())
        return 0;
    // A target the engine cannot open for its damage takes the paste as
    // damaged data; one it cannot open for another reason does not.
    const TDataSetOpening opening = fnDataSetOpening(target, PasteInUse, QStringLiteral("データの貼り付け"));
    if (opening == TDataSetOpening::Refused)
        return 0;
    const bool unopenable = opening == TDataSetOpening::Damaged;
    if (unopenable && row.Data_Status != nvdbHason)
        markDamaged(row);
    const TNvDataStatus s = CheckDataStatus(target, false, true, unopenable);
    if (s == nvdsExec && AppType != nvatSA)
        fnMessageDlg(PasteInUse, mtInformation, mbOK);
    if (s != nvdsNone && s != nvdsHason)
        return 0;
    // Damaged as its information file or its catalogue row says (through a
    // server only the row can), or as the engine finds it.
    const bool damaged = s == nvdsHason || row.Data_Status == nvdbHason;
    if (damaged) {
        if (DM)
            DM->fnAccDatDisConnected(target, false);
    } else if (!kengen(target)) {
        return 0;
    }
    // Through a server the paste remakes the target from the copy's backup
    // as this database user's (its tables the copy's); stand-alone the files
    // are copied whole and keep the copy's owner. Either way the target's
    // owner must keep reading and writing it: said before the comparison.
    if (!fnDataSetOwnerKept(target, QStringLiteral("データの貼り付け"), source, AppType == nvatSA))
        return 0;
    TDataInfomationRec sourceInfo;
    FDataInfomation.InitRecord(sourceInfo);
    FDataInfomation.ReadIniFile(source, sourceInfo);
    if (!damaged) {
        if (!CheckGassanPattern(ProcPaste, sourceInfo, target, row.GassanDataKbn))
            return 0;
    } else if (fnMessageDlg(QStringLiteral("このデータは破損データのため、データ間の照合チェックは行わずに貼り付けを行います。\rよろしいですか？"),
                            mtConfirmation, mbOKCancel) != mrOk) {
        return 0;
    }
    if (row.GassanDataKbn != 10 && (target + QLatin1Char('/')).startsWith(source + QLatin1Char('/'))) {
        fnMessageDlg(QStringLiteral("貼付先にコピー元のパスが含まれています。処理を中断します。"), mtError, mbOK);
        return 0;
    }
    if (AppType == nvatSA && refusedInUse())
        return 0;
    const bool hadIni = QFileInfo::exists(fnDataInfoIniFileName(target));
    writeStatus(target, nvdsPaste);
    QString error;
    bool copied = false;
    bool sourceHeld = false;
    if (AppType != nvatSA) {
        // On a database server the worker copies the database there: a backup
        // into the server's temporary folder, restored into a scratch file that
        // replaces the target only when complete.
        fnSetDataLockRow(Catalogue, row, true, TDataLockRoad::Paste);
        try {
            const QString serverTemp = fnExcludeDelim(SystemDef.SERVER_TEMP);
            if (!serverTemp.isEmpty() && !folderExists(serverTemp))
                makeFolder(serverTemp);
            QFile::remove(fnDataPathJoin(fnExcludeDelim(SystemDef.APPTEMP), DataBackupFileName));
            TBackupRestoreThread w;
            w.ProcType = 2;
            w.ToolType = nvttIBComp;
            w.ServerName = SystemDef.SERVERNAME;
            w.DataBaseName = dataFile(source);
            w.RecvDataBaseName = dataFile(target);
            w.FileName = fnDataPathJoin(serverTemp, QFileInfo(DataBackupFileName).completeBaseName() + QLatin1Char('.') +
                                                        QString::number(SystemDef.OPCODE));
            w.RestoreIndex = true;
            w.SenderName = QStringLiteral("データ選択");
            w.Progress = fnDataProgress(QStringLiteral("コピー中"), QStringLiteral("データをコピー中…"));
            w.Execute();
            copied = w.Result();
            if (!copied)
                error = w.ErrInfomation().ErrMessage1;
            // The transfer file may hold personal numbers: it goes after use.
            if (!(DM && DM->AccDeleteFile(w.FileName, AppType, false)))
                QFile::remove(w.FileName);
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        fnSetDataLockRow(Catalogue, row, false, TDataLockRoad::Paste);
    } else {
        // The files are copied off the interface thread under the progress window.
        const bool childOnly = row.GassanDataKbn == 10;
        // The staged copy carries the paste's mark and the copy's list name
        // in its information file: once its files stand in the target, the
        // target's mark and description are the paste's, whatever stops it
        // after that (a stopped paste is then finished at the next look).
        const QString listName = FCopyData.DataListName;
        const auto markStaged = [listName](const QString& stage) {
            try {
                platform::IniFile ini(fnDataInfoIniFileName(stage), platform::TextEncoding::Utf16LE);
                const QString sts = QStringLiteral("DATASTS");
                ini.WriteString(sts, QStringLiteral("STATUS"), QString::number(nvdsPaste));
                ini.WriteString(sts, QStringLiteral("OPCODE"), QString::number(SystemDef.OPCODE));
                ini.WriteString(sts, QStringLiteral("OPERATOR"), SystemDef.OPNAME);
                ini.DeleteKey(sts, QStringLiteral("WORK"));
                ini.WriteString(QStringLiteral("DATAINFO"), QStringLiteral("DATALISTNAME"), listName);
                ini.UpdateFile();
                return true;
            } catch (const std::exception& e) {
                qCWarning(lcDataCmd) << "the staged copy's information file could not be written:" << e.what();
                return false;
            }
        };
        copied = fnRunWithProgress(nullptr, fnDataProgress(QStringLiteral("コピー中"), QStringLiteral("データのコピー中…")),
                                   [&source, &target, &error, &sourceHeld, childOnly, &markStaged] {
            // A copy whose database went away since it was chosen would leave
            // the target's database beside the source's other files.
            if (!QFileInfo::exists(dataFile(source))) {
                error = QStringLiteral("the copied data set %1 is gone").arg(dataFile(source));
                return false;
            }
            if (!childOnly)
                return fnCopyFolderContent(source, target, &error, markStaged, &sourceHeld);
            // A distributed child receives only the database file.
            const QString stageDir = QDir(target).filePath(QStringLiteral(".nvpaste-file"));
            QDir(stageDir).removeRecursively();
            bool done = QDir().mkpath(stageDir) &&
                        fnCopyDataSetFile(dataFile(source), QDir(stageDir).filePath(DataFileName), &error, &sourceHeld);
            // rename(2) replaces the child's database in one step: there is
            // no moment without one.
            if (done) {
                platform::crashPoint("paste.child-staged");
                done = platform::PlaceOver(QDir(stageDir).filePath(DataFileName), dataFile(target));
            }
            QDir(stageDir).removeRecursively();
            return done;
        });
    }
    if (!copied) {
        qCWarning(lcDataCmd).noquote() << "paste failed:" << error;
        if (hadIni) {
            writeStatus(target, s == nvdsHason ? nvdsHason : nvdsNone);
        } else {
            QFile::remove(fnDataInfoIniFileName(target));
            fnReleaseDataMark(target);
        }
        // The source's database is copied only while the engine keeps it
        // unchanged; a program that held it the whole wait refuses the paste.
        if (sourceHeld)
            sayInUse(SourceInUse);
        else
            fnMessageDlg(QStringLiteral("データのコピーに失敗しました。\r貼り付け先のデータは変更していません。"), mtWarning, mbYes);
        return 0;
    }
    // Why the information file could not be written once the copy stood
    // (empty: written).
    QString unwritten = writeStatus(target, nvdsNone);
    if (fnIsParentKind(row.GassanDataKbn)) {
        // The old children go after the copy arrived; folders the copy
        // brought along are the new ones and stay.
        if (Catalogue)
            Catalogue->DeleteDataListChildRecord(row, true);
        const QStringList brought = fnSortedSubFolders(source);
        for (const QString& name : oldChildren)
            if (name.size() == 3 && name.toInt() > 0 && !brought.contains(name))
                fnRemoveSubFolder(target, name);
        ATarget.Entry.ChildDataCnt = 0;
        ATarget.Entry.ChildData.clear();
    }
    // The count written is that of the children the copy brings (below), not
    // of the old ones just let go.
    TDataCmdTarget written = ATarget;
    if (fnIsParentKind(row.GassanDataKbn) && fnIsParentKind(FCopySource.Data.GassanDataKbn))
        written.Entry.ChildDataCnt = static_cast<int32_t>(FCopySource.ChildData.size());
    SetPasteGassanKbn(written, FCopyData.GassanDataKbn);
    if (const QString why = clearCloudLine(target); unwritten.isEmpty())
        unwritten = why;
    TDataInfomationRec pasted;
    if (readDataSet(target, pasted)) {
        pasted.DataListName = FCopyData.DataListName;
        pasted.UpdateLock = FCopyData.UpdateLock;
        pasted.ReadOnly = FCopyData.ReadOnly;
        FDataInfomation.UpdateDataInfomation(SystemDef.SERVERNAME, target, pasted);
        if (const QString why = describeReplaced(target, pasted); unwritten.isEmpty())
            unwritten = why;
        const int32_t rec = row.Rec;
        const QString path = row.DataPath;
        if (Catalogue)
            Catalogue->DataInfoRecToDataListRec(pasted, row, true);
        row.Rec = rec;
        row.DataPath = path;
        if (row.RowNo == 0)
            row.GassanDataKbn = pasted.GassanDataKbn;
        row.DataListName = FCopyData.DataListName;
        row.Display_DataListName = FCopyData.DataListName;
        row.Data_Status = nvdbOK;
        if (Catalogue)
            Catalogue->UpdateDataListRecord(row, 0, true);
        copyChildData(ATarget, FCopySource);
    } else {
        row.Data_Status = nvdbHason;
    }
    // The copy stands: what could not follow is said as such.
    if (!unwritten.isEmpty())
        fnMessageDlg(QStringLiteral("データの貼り付けは完了しましたが、データの情報を書き込めませんでした。\r") + unwritten, mtWarning, mbYes);
    return 1;
}

void TDataCommandCtl::copyChildData(TDataCmdTarget& ATarget, const TDataSentakuRec& ASource)
{
    TDataSentakuRec& t = ATarget.Entry;
    if (t.Data.GassanDataKbn == 10)
        return;
    t.ChildDataCnt = 0;
    t.ChildData.clear();
    if (!fnIsParentKind(t.Data.GassanDataKbn) || !fnIsParentKind(ASource.Data.GassanDataKbn))
        return;
    for (TDataListRec c : ASource.ChildData) {
        c.Rec = t.Data.Rec;
        c.DataPath.replace(fnExcludeDelim(ASource.Data.DataPath), fnExcludeDelim(t.Data.DataPath), Qt::CaseInsensitive);
        c.LocalPath.clear();
        if (Catalogue)
            Catalogue->UpdateDataListChildRecord(c, 0, true);
        t.ChildData.push_back(c);
    }
    t.ChildDataCnt = static_cast<int32_t>(t.ChildData.size());
}
