#include "datasets/commands/z5DataSyosaiInfo.h"

#include "common/uAccDataFileCopy.h"
#include "common/uAccDbError.h"
#include "common/uAccDbLink.h"
#include "common/uAccEndRequest.h"
#include "common/uAccFunction.h"
#include "common/uAccFunction2.h"
#include "common/uAccFunction2Text.h"
#include "common/uAccGassanMark.h"
#include "common/uAccMessage.h"
#include "common/z5AppInfo.h"
#include "database/DataModule.h"
#include "datasets/core/DataMarks.h"
#include "datasets/core/DataPath.h"
#include "datasets/uAccBackupRestore.h"
#include "platform/core/CrashPoint.h"
#include "platform/core/FileAccess.h"
#include "platform/db/DatabaseHold.h"
#include "platform/db/IBSQL.h"
#include "ui/xEdit.h"
#include "ui/xPlButton.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>

Q_LOGGING_CATEGORY(lcSyosai, "nv.datasets.details")

namespace {

// Follows the input method's composition in an edit.
class PreeditWatch : public QObject {
public:
    PreeditWatch(QObject* parent, std::function<void(bool)> changed) : QObject(parent), m_changed(std::move(changed)) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::InputMethod)
            m_changed(!static_cast<QInputMethodEvent*>(e)->preeditString().isEmpty());
        else if (e->type() == QEvent::FocusOut)
            m_changed(false);
        return false;
    }

private:
    std::function<void(bool)> m_changed;
};

const QString NotSet = QStringLiteral("設定なし");

QString withExt(const QString& file, const QString& ext)
{
    const QFileInfo fi(file);
    return QDir(fi.path()).filePath(fi.completeBaseName() + ext);
}

bool copyFile(const QString& from, const QString& to)
{
    if (AppType == nvatSA)
        return fnCopyDataSetFile(from, to);
    return DM && DM->AccCopyFile(from, to, AppType);
}

void deleteFile(const QString& file)
{
    if (AppType == nvatSA)
        QFile::remove(file);
    else if (DM)
        DM->AccDeleteFile(file, AppType, false);
}

// Puts a file in place of another only when its copy is complete: the copy
// is made beside the target and renamed over it in one step, so there is no
// moment without the one file or the other. `mayPlace` is asked right
// before the target is replaced; false leaves it as it was.
bool replaceByCopy(const QString& from, const QString& to, const std::function<bool()>& mayPlace)
{
    if (AppType != nvatSA)  // the server copies beside the target and renames
        return mayPlace() && DM && DM->AccCopyFile(from, to, AppType);
    const QString part = to + QStringLiteral(".nvcopy");
    QFile::remove(part);
    if (!QFile::copy(from, part) || !mayPlace()) {
        QFile::remove(part);
        return false;
    }
    platform::crashPoint("rebuild.before-place");
    if (!platform::PlaceOver(part, to)) {
        QFile::remove(part);
        return false;
    }
    platform::crashPoint("rebuild.placed");
    return true;
}

// The refusal of a rebuild because someone else is on the data set: through
// a server another user, stand-alone another program of this computer. When
// the rebuild had run already, the user also reads that the data set was
// left as it was.
QString rebuildInUseText(bool AAfterRebuild)
{
    const QString kept = AAfterRebuild ? QStringLiteral("\r再構築したデータは反映せず、データは再構築前の状態のままです。") : QString();
    if (AppType != nvatSA)
        return QStringLiteral("現在、他のユーザーがデータに接続中です。他のユーザーがデータに接続している間はデータの再構築は行えません。")
               + kept;
    return QStringLiteral("現在、他のプログラムがデータを使用中です。他のプログラムがデータを使用している間はデータの再構築は行えません。")
           + kept + QStringLiteral("\rデータを使用しているプログラムを終了してから、もう一度行って下さい。");
}

// The rebuild stopped before its file was put in place because its hold on
// the data set was lost meanwhile (through a server: the server dropped this
// computer's connection; stand-alone: the hold's lock file was removed), so
// that others may have written in the data set since. Through a server the
// row's lock the rebuild could not take off goes by itself at the next look
// once the server has given this computer up, when the rebuild noted on the
// server which data set it began with (`begunNoted`).
QString rebuildHoldLostText(bool begunNoted)
{
    const QString why = AppType != nvatSA ? QStringLiteral("データ再構築の処理中にサーバーとの接続が切断されたため、再構築を中止しました。")
                                          : QStringLiteral("データ再構築の処理中に他のプログラムがデータを使用できる状態になったため、再構築を中止しました。");
    const QString freed = AppType != nvatSA && begunNoted
                              ? QStringLiteral("\rネットワークの回復後、サーバーがこのコンピュータとの接続を解除すると（数分以内）、"
                                               "次にデータ選択画面でこのデータを表示したときに、データのロックは自動的に解除されます。")
                              : QString();
    return why + QStringLiteral("\r再構築したデータは反映せず、データは再構築前の状態のままです（失われたデータはありません）。") + freed
           + QStringLiteral("\rもう一度データの再構築を行って下さい。");
}

// The lock a road writes into its catalogue row, this operator's.
int32_t roadLockOfThisOperator(TDataLockRoad ARoad)
{
    return fnRoadDataLock(ARoad, SystemDef.OPCODE % (std::max(SystemDef.GROUPID, 1) * 10000));
}

// What follows the lost connection's words when the server was lost once
// the rebuild had sent its file to its place (`answered`: the server said it
// is there; else the answer was lost with the connection). What the rebuild
// does after the placing (its row's lock taken off, its copies removed) is
// done by the next look at the data set once the server has given this
// computer's connection up, when the placing was noted where that look
// finds it (`noted`); else the row's lock keeps its way out.
QString rebuildCutAfterPlacingText(bool answered, bool noted)
{
    const QString settled = noted ? QStringLiteral("ネットワークの回復後、サーバーがこのコンピュータとの接続を解除すると（数分以内）、"
                                                   "次にデータ選択画面でこのデータを表示したときに、データのロックは自動的に解除されます。")
                                  : QStringLiteral("データのロックが解除されていない場合は、データ選択画面で、")
                                        + fnRoadLockWayOut(roadLockOfThisOperator(TDataLockRoad::Rebuild));
    if (answered)
        return QStringLiteral("データの再構築は完了し、再構築したデータは反映されています。"
                              "\r再構築の後処理（データのロックの解除）の途中でサーバーとの接続が切断されました。\r")
               + settled + (noted ? QStringLiteral("もう一度データの再構築を行う必要はありません。") : QString());
    return QStringLiteral("再構築したデータを反映する途中でサーバーとの接続が切断されたため、反映されたかどうかを確認できませんでした。"
                          "\r反映されていない場合、データは再構築前の状態のままです（失われたデータはありません）。"
                          "\r反映されている場合は再構築は完了しています。")
           + (noted ? settled + QStringLiteral("\rロックが解除されない場合は、データ選択画面で、")
                              + fnRoadLockWayOut(roadLockOfThisOperator(TDataLockRoad::Rebuild))
                    : settled);
}

// The rebuild's failure with its cause. Through a server a rebuild makes new
// databases there (the rebuilt data set, and for the first hold of a data set
// the small one that marks it): a database user without the right to create
// databases, stopped at the mark, is told so and who can. The data set's own
// user whose tables are others' is sent to the administrator only: anyone
// else's rebuild would leave him out.
QString rebuildFailedText(const std::exception& error, const QString& folder)
{
    const QString failed = QStringLiteral("データ再構築の処理に失敗しました。\r");
    const auto* ib = dynamic_cast<const EIBError*>(&error);
    if (ib && AppType != nvatSA && platform::IsMarkRightError(*ib)) {
        if (const QString wayOut = fnOwnerWithoutCreateRightText(folder, QStringLiteral("データの再構築"), true); !wayOut.isEmpty())
            return failed + wayOut;
        return failed
               + QStringLiteral("データの再構築ではサーバーに新しいデータベースを作成しますが、"
                                "現在のデータベースユーザー（%1）にはデータベースを作成する権限がありません。"
                                "\rデータベースを作成する権限のあるユーザー（SYSDBAなど）で再構築を行うか、"
                                "システム管理者に権限の設定を依頼して下さい。")
                     .arg(SystemDef.IBUSER);
    }
    // Its tables refused to this user: the cause and the way out, not the engine's words alone.
    if (ib && ib->HasGDSCode(335544352 /* no permission */))
        if (const QString why = fnDataSetNoAccessText(folder, QStringLiteral("データの再構築")); !why.isEmpty())
            return failed + why;
    return failed + fnUserErrorText(error);
}

} // namespace

QString fnDataKindLabel(int32_t ADataKbn, int32_t ACodeKbn)
{
    struct Kind {
        int32_t d, c;
        const char* label;
    };
    static const Kind kinds[] = {{1, 1, "法人"},     {2, 1, "個人(一般)"},        {2, 2, "個人(不動産)"},
                                 {3, 1, "医療法人"}, {2, 3, "個人(クリニック)"}, {2, 4, "個人(農業)"}};
    for (const Kind& k : kinds)
        if (k.d == ADataKbn && k.c == ACodeKbn)
            return QString::fromUtf8(k.label);
    return NotSet;
}

bool fnSetDataLock(const TDataSentakuListCtl& ACatalogue, const TDataListRec& ARow, bool ALock, TDataLockRoad ARoad)
{
    if (AppType == nvatSA || ARow.DataLock > 0)
        return true;
    // Once the program has said it ends, the server is not asked again: a
    // lock left is the road's own, with its way out.
    if (fnProgramEnding())
        return false;
    const TAccDbLink& link = AccDbLink();
    if (!link.IBDatabaseDEF || !link.IBTransactionDEF)
        return true;
    TIBTransaction& tr = *link.IBTransactionDEF;
    const int32_t mine = roadLockOfThisOperator(ARoad);
    try {
        platform::OwnTransaction own(tr);
        TIBSQL q(link.IBDatabaseDEF, &tr);
        q.SQL.Add(QStringLiteral("UPDATE ") + ACatalogue.DataListTableName() + QStringLiteral(" SET DATALOCK=:DATALOCK"));
        q.SQL.Add(QStringLiteral("WHERE REC=:REC AND GROUPID=:GROUPID"));
        if (ACatalogue.DataPlaceRec() > 0)
            q.SQL.Add(QStringLiteral("AND DATAPLACEREC=:DATAPLACEREC"));
        q.ParamByName(QStringLiteral("DATALOCK")).SetAsInteger(ALock ? mine : 0);
        q.ParamByName(QStringLiteral("REC")).SetAsInteger(ARow.Rec);
        q.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(SystemDef.GROUPID);
        if (ACatalogue.DataPlaceRec() > 0)
            q.ParamByName(QStringLiteral("DATAPLACEREC")).SetAsInteger(ACatalogue.DataPlaceRec());
        q.ExecQuery();
        own.Commit();
        return true;
    } catch (const std::exception& e) {
        qCWarning(lcSyosai) << "the row lock could not be written:" << e.what();
        // A lost connection is said as every lost connection is (the program
        // then ends), not as someone else's doing.
        if (const auto* ib = dynamic_cast<const EIBError*>(&e); ib && ib->ConnectionLost()) {
            pcErrFbAccess(*ib, QStringLiteral("fnSetDataLock"), QString());
            return false;
        }
        // The lock left is the road's own: the box names its way out.
        fnMessageDlg(ALock ? QStringLiteral("データのロックを設定できませんでした。\r他のユーザーがこのデータに接続しないようにして下さい。")
                           : QStringLiteral("データのロックを解除できませんでした。\rデータ選択画面で、") + fnRoadLockWayOut(mine),
                     mtWarning, mbOK);
        return false;
    }
}

namespace {

bool dataSaikotikuWork(const TSaikotikuArgs& AArgs)
{
    const QString folder = fnExcludeDelim(AArgs.Folder);
    const QString work = fnExcludeDelim(SystemDef.APPTEMP);
    QDir().mkpath(work);
    for (const QString& name : {DataBackupFileName, DataFileName, DataIniFileName})
        QFile::remove(fnDataPathJoin(work, name));
    const QString database = fnDataPathJoin(folder, DataFileName);
    // A share's copy is rebuilt on a copy in the work folder and put back
    // after. Through a server every copy is made by the server's file routine,
    // which reaches only the server's folders, never this computer's work
    // folder: there the copy is made beside the data set, as the backup file
    // is.
    const QString safety = AArgs.ProcType == 1 && AppType == nvatSA ? fnDataPathJoin(work, DataFileName)
                                                                     : withExt(database, QStringLiteral(".fd_"));
    const QString backup = withExt(AppType == nvatSA ? fnDataPathJoin(work, DataBackupFileName)
                                                     : fnDataPathJoin(folder, DataBackupFileName),
                                   QStringLiteral(".fb_"));
    // The data set is held for the whole run: nobody can attach from the copy
    // until the rebuilt file is in place, so nothing anyone commits meanwhile
    // is lost under it. The rebuild works on a copy of the held file and puts
    // the rebuilt file in its place in one step.
    platform::DatabaseHold hold;
    const bool present = AppType == nvatSA ? QFileInfo::exists(database) : DM && DM->AccFileExists(database, AppType);
    // Through a server, which file the data set is as the rebuild begins (read
    // before the hold shuts it): noted with the row's lock, so that the next
    // look at a rebuild stopped before its placing finds the data set
    // untouched and takes that lock off. Unread, the lock keeps its way out.
    QString original;
    if (present && AppType != nvatSA && AArgs.Catalogue) {
        try {
            original = platform::CreationStampOf(TDM::fnDatabaseName(AppType, SystemDef.SERVERNAME, folder, DataFileName),
                                                 TDM::fnConnectParams());
        } catch (const std::exception& e) {
            qCInfo(lcSyosai) << "which file the data set is could not be read before the rebuild:" << e.what();
        }
    }
    if (present) {
        platform::DatabaseHold::Outcome held = platform::DatabaseHold::Outcome::InUse;
        try {
            platform::crashPoint("rebuild-hold.taking");
            held = hold.Take(TDM::fnDatabaseName(AppType, SystemDef.SERVERNAME, folder, DataFileName), TDM::fnConnectParams());
        } catch (const std::exception& e) {
            qCWarning(lcSyosai) << "the data set could not be held for the rebuild:" << e.what();
            // The server lost before the hold is told, and ends the program,
            // as when it is lost later in the run.
            const auto* ib = dynamic_cast<const EIBError*>(&e);
            if (ib && ib->ConnectionLost())
                pcErrFbAccess(*ib, QStringLiteral("TDataSyosaiInfo.Rebuild"), rebuildFailedText(e, folder));
            else
                fnMessageDlg(rebuildFailedText(e, folder), mtInformation, mbOK);
            return false;
        }
        // Someone is on it (or another rebuild holds it): nothing was touched.
        // A file the engine cannot read has nobody on it and is rebuilt unheld.
        if (held == platform::DatabaseHold::Outcome::InUse) {
            fnMessageDlg(rebuildInUseText(false), mtInformation, mbOK);
            return false;
        }
        // Why the engine cannot read it goes to the log with the data set's name.
        if (held == platform::DatabaseHold::Outcome::Unreadable && DM)
            DM->AccDatInConnection(1, SystemDef.SERVERNAME, folder, false);
    }
    // Through a server the rebuild marks its run for its whole length: its
    // copies beside the data set are made before the worker starts and
    // removed after it, and the next look at the list removes those a
    // rebuild stopped by a lost connection left only while no run marks the
    // data set.
    platform::RunMark runMark;
    bool runMarked = false;
    if (AppType != nvatSA) {
        const platform::RunMark::Outcome marked =
            runMark.Take(TDM::fnDatabaseName(AppType, SystemDef.SERVERNAME, folder, DataFileName), TDM::fnConnectParams());
        if (marked == platform::RunMark::Outcome::Busy) {
            fnMessageDlg(rebuildInUseText(false), mtInformation, mbOK);
            return false;
        }
        runMarked = marked == platform::RunMark::Outcome::Marked;
    }
    // The files the rebuild makes beside the data set go with its hold when
    // it is killed: the next look that ends the hold removes them.
    hold.NoteWorkFile(safety);
    hold.NoteWorkFile(TBackupRestoreThread::ScratchOf(AArgs.ProcType == 1 ? safety : database));
    hold.NoteWorkFile(database + QStringLiteral(".nvcopy"));
    // Noted before the row is locked: a rebuild stopped from then on until it
    // notes its placing leaves the data set it began with, and its lock goes
    // at the next look.
    bool begunNoted = runMarked && AArgs.Catalogue && runMark.NoteBegun(original, roadLockOfThisOperator(TDataLockRoad::Rebuild));
    if (AArgs.Catalogue)
        fnSetDataLock(*AArgs.Catalogue, AArgs.Row, true, TDataLockRoad::Rebuild);
    // Right before the rebuilt file replaces the data set's, the hold must
    // still stand: a hold lost meanwhile (this computer's connection dropped
    // by the server, the lock file removed) lets a look bring the data set
    // online and others write in it, which the rebuilt file would wipe out.
    const bool heldForRun = hold.Held();
    bool holdLost = false;
    // Right before the rebuilt file (`placing`, its attach name) is sent to
    // its place, which file it is is noted where the next look at the data
    // set finds it (through a server the run's mark, with the row's lock;
    // here the hold's lock file): a run stopped after the placing (killed,
    // or cut off from the server) leaves the data set rebuilt, and that look
    // does what the run had still to do instead of the user rebuilding it
    // again.
    bool placingStarted = false;
    bool placingNoted = false;
    const std::function<bool(const QString&)> mayPlace = [&](const QString& placing) {
        platform::crashPoint("rebuild.placing");
        if (heldForRun && !hold.StillHeld())
            holdLost = true;
        if (holdLost)
            return false;
        // The note of the beginning goes before the placing is noted: a
        // rebuild stopped while it places leaves its lock with its way out
        // (the server may place its file still). One that cannot go stops
        // the rebuild here, the data set as it was.
        if (begunNoted && !runMark.ForgetBegun()) {
            qCWarning(lcSyosai) << "the note of the rebuild's beginning could not be removed: nothing is placed";
            return false;
        }
        begunNoted = false;
        placingNoted = AppType == nvatSA
                           ? hold.NotePlacing(placing)
                           : runMarked && runMark.NotePlacing(placing, AArgs.Catalogue ? roadLockOfThisOperator(TDataLockRoad::Rebuild) : 0);
        placingStarted = true;
        return true;
    };
    // The server lost once the placing was sent: what is said is the
    // placing's (rebuildCutAfterPlacingText), nothing else.
    const auto cutAfterPlacing = [&placingStarted] { return placingStarted && AppType != nvatSA && DBErrorAbort; };
    // A run that fails after its hold was lost (through a server: the server
    // gave up this computer's connection, and another may hold the data set
    // now) says that instead: the data set is left as it is found.
    const auto failed = [&hold, heldForRun, &holdLost, &cutAfterPlacing](const QString& text, TMsgDlgType type) {
        if (cutAfterPlacing())
            return;
        if (!holdLost && heldForRun && !hold.StillHeld())
            holdLost = true;
        if (!holdLost)
            fnMessageDlg(text, type, mbOK);
    };
    bool result = false;
    bool keepWorkCopy = false;
    try {
        if (!copyFile(database, safety)) {
            failed(QStringLiteral("データ再構築の前処理（会計データのコピー）に失敗しました。"), mtInformation);
        } else {
            platform::crashPoint("rebuild.copied");
            TBackupRestoreThread w;
            // In place the copy is rebuilt into the data set's own file;
            // through the work folder the copy is rebuilt where it lies and
            // put in place after.
            w.ProcType = AArgs.ProcType == 1 ? 3 : 2;
            w.ToolType = nvttIBComp;
            w.ServerName = SystemDef.SERVERNAME;
            w.DataBaseName = safety;
            w.RecvDataBaseName = AArgs.ProcType == 1 ? safety : database;
            w.FromHeldCopy = hold.Held();
            w.RunMarked = runMarked;
            w.FileName = backup;
            w.RestoreIndex = true;
            if (AArgs.ProcType != 1)
                w.BeforePlace = mayPlace;
            w.SenderName = QStringLiteral("データ選択");
            // The rebuild's own window (shown by fnDataSaikotiku) keeps its line.
            w.Progress = fnDataProgress(QStringLiteral("再構築中"), QStringLiteral("再構築中、しばらくお待ちください…"));
            w.Execute();
            if (w.Result()) {
                result = true;
                if (AArgs.ProcType == 1) {
                    // The rebuilt copy goes back complete or not at all.
                    const QString rebuilt = TDM::fnDatabaseName(AppType, SystemDef.SERVERNAME, QFileInfo(safety).path(),
                                                                QFileInfo(safety).fileName());
                    result = replaceByCopy(safety, database, [&mayPlace, &rebuilt] { return mayPlace(rebuilt); });
                    if (!result && !holdLost && !cutAfterPlacing()) {
                        keepWorkCopy = true;
                        fnMessageDlg(QStringLiteral("データ再構築の処理に失敗しました。\r再構築したデータは %1 に残してあります。").arg(safety),
                                     mtInformation, mbOK);
                    }
                }
                if (result) {
                    // The rebuilt data set stands: a state that cannot be
                    // written now is said as such, never as a failed rebuild.
                    try {
                        TDataInfomation info;
                        info.SetAppType(AppType);
                        info.WriteIniFileDataStatus(folder, nvdsNone);
                    } catch (const std::exception& e) {
                        qCWarning(lcSyosai) << "the state of the rebuilt data set could not be written:" << e.what();
                        fnMessageDlg(QStringLiteral("データの再構築は完了しましたが、データの状態を書き込めませんでした。\r")
                                         + fnUserErrorText(e),
                                     mtWarning, mbOK);
                    }
                }
            } else if (holdLost) {
                // Said below.
            } else if (w.ErrInfomation().ErrNo == QStringLiteral("202")) {
                // Someone is on a data set the rebuild could not hold (a
                // damaged one): said in the rebuild's words.
                failed(rebuildInUseText(false), mtInformation);
            } else {
                // The worker replaces the database only after a complete rebuild,
                // so a failed rebuild left it as it was. Its reason is in the log;
                // the user reads the worker's own words, or the rebuild's.
                const TErrInfomation& err = w.ErrInfomation();
                QString text = err.ErrMessage1;
                if (!err.ErrMessage2.isEmpty())
                    text += (text.isEmpty() ? QString() : QStringLiteral("\r")) + err.ErrMessage2;
                if (err.ErrMessage1.isEmpty())
                    text = QStringLiteral("データ再構築の処理に失敗しました。")
                           + (w.FailureCause().isEmpty() ? QString() : QStringLiteral("\r") + w.FailureCause());
                failed(text, mtWarning);
            }
        }
    } catch (const std::exception& e) {
        qCWarning(lcSyosai) << "rebuild failed:" << e.what();
        failed(rebuildFailedText(e, folder), mtInformation);
        result = false;
    }
    if (!(AArgs.ProcType == 1 && keepWorkCopy))
        deleteFile(safety);
    deleteFile(backup);
    hold.Release();
    const bool unlocked = !AArgs.Catalogue || fnSetDataLock(*AArgs.Catalogue, AArgs.Row, false, TDataLockRoad::Rebuild);
    // Said once the run has tried to take its lock off: a lock it left goes
    // by itself when the beginning is noted.
    if (holdLost)
        fnMessageDlg(rebuildHoldLostText(begunNoted && !unlocked), mtWarning, mbOK);
    // The server lost at any step after the placing was sent: said once
    // every step has been tried.
    if (cutAfterPlacing())
        fnMessageDlg(rebuildCutAfterPlacingText(result, placingNoted), mtWarning, mbOK);
    // The run has done what follows its placing itself; a row left locked
    // keeps the note for the next look.
    else if (placingNoted && unlocked && AppType != nvatSA)
        runMark.ForgetPlacing();
    // A row the run unlocked itself needs its note no more; a row left
    // locked keeps it for the next look.
    if (begunNoted && unlocked && !cutAfterPlacing())
        runMark.ForgetBegun();
    return result;
}

} // namespace

bool fnDataSaikotiku(const TSaikotikuArgs& AArgs)
{
    // The copies and the rebuild run off the interface thread under the
    // progress window; questions and messages of the work come to the
    // interface thread.
    return fnRunWithProgress(AArgs.Parent,
                             fnDataProgress(QStringLiteral("再構築中"), QStringLiteral("再構築中、しばらくお待ちください…")),
                             [&AArgs] { return dataSaikotikuWork(AArgs); });
}

// --- Dialog ----------------------------------------------------------------------

TDataSyosaiInfoBox::TDataSyosaiInfoBox(QWidget* parent) : TBSDI(parent, bsDialog)
{
    setObjectName(QStringLiteral("DataSyosaiInfoBox"));
    setWindowTitle(QStringLiteral("データの詳細情報"));
    MenuMin = false;
    MultiShow = false;
    FormSize = false;
    Zoom = false;
    auto* top = new QVBoxLayout(this);
    auto value = [this](const QString& name) {
        auto* l = new QLabel(NotSet, this);
        l->setObjectName(name);
        return l;
    };
    auto* kanri = new QGroupBox(QStringLiteral("管理情報"), this);
    auto* kg = new QGridLayout(kanri);
    m_txtDataPath = new QPlainTextEdit(kanri);
    m_txtDataPath->setObjectName(QStringLiteral("txtDataPath"));
    m_txtDataPath->setReadOnly(true);
    m_txtDataPath->setMaximumHeight(48);
    m_lblStatus = value(QStringLiteral("lblStatus"));
    m_cboxStatusClear = new QCheckBox(QStringLiteral("データの状態を回復する"), kanri);
    m_cboxUpdateLock = new QCheckBox(QStringLiteral("禁止する"), kanri);
    m_cboxReadOnly = new QCheckBox(QStringLiteral("禁止する"), kanri);
    m_lblSeigen = new QLabel(QStringLiteral("現在、オペレータ毎のデータ選択は制限されていません。"), kanri);
    kg->addWidget(new QLabel(QStringLiteral("データフォルダ:")), 0, 0);
    kg->addWidget(m_txtDataPath, 0, 1);
    kg->addWidget(new QLabel(QStringLiteral("データの状態:")), 1, 0);
    kg->addWidget(m_lblStatus, 1, 1);
    kg->addWidget(m_cboxStatusClear, 2, 1);
    kg->addWidget(new QLabel(QStringLiteral("データの更新:")), 3, 0);
    kg->addWidget(m_cboxUpdateLock, 3, 1);
    kg->addWidget(new QLabel(QStringLiteral("仕訳の入力:")), 4, 0);
    kg->addWidget(m_cboxReadOnly, 4, 1);
    kg->addWidget(m_lblSeigen, 5, 0, 1, 2);
    top->addWidget(kanri);
    auto* kihon = new QGroupBox(QStringLiteral("基本情報"), this);
    auto* bg = new QGridLayout(kihon);
    m_lblCode = value(QStringLiteral("lblCode"));
    m_lblDataKbn = value(QStringLiteral("lblDataKbn"));
    m_lblName = value(QStringLiteral("lblName"));
    m_lblKana = value(QStringLiteral("lblKana"));
    m_txtListName = new TxEdit(kihon);
    m_txtListName->setObjectName(QStringLiteral("txtListName"));
    m_txtListName->setMaxLength(40);
    m_lblNendo = value(QStringLiteral("lblNendo"));
    m_lblKikan = value(QStringLiteral("lblKikan"));
    m_lblTanto = value(QStringLiteral("lblTanto"));
    m_lblBumon = value(QStringLiteral("lblBumonKanri"));
    m_lblSiten = value(QStringLiteral("lblSitenKanri"));
    m_lblSiwake = value(QStringLiteral("lblSiwakeKensu"));
    const std::pair<const char*, QWidget*> rows[] = {
        {"コード:", m_lblCode},         {"データ区分:", m_lblDataKbn},  {"会社名:", m_lblName},
        {"フリガナ:", m_lblKana},        {"データリスト名:", m_txtListName}, {"会計年度:", m_lblNendo},
        {"会計期間:", m_lblKikan},       {"担当者コード:", m_lblTanto},  {"部門管理:", m_lblBumon},
        {"本支店管理:", m_lblSiten},     {"仕訳件数:", m_lblSiwake}};
    int r = 0;
    for (const auto& [caption, w] : rows) {
        bg->addWidget(new QLabel(QString::fromUtf8(caption), kihon), r, 0);
        bg->addWidget(w, r++, 1);
    }
    top->addWidget(kihon);
    auto* keys = new QHBoxLayout;
    for (int i = 0; i < 7; ++i) {
        m_btnF[i] = new TxPlButton(this);
        m_btnF[i]->setObjectName(QStringLiteral("F%1").arg(i + 1));
        m_btnF[i]->CaptionA().setCaption(QStringLiteral("F%1:").arg(i + 1));
        m_btnF[i]->setMinimumSize(64, 26);
        keys->addWidget(m_btnF[i]);
    }
    top->addLayout(keys);
    auto* bottom = new QHBoxLayout;
    m_hint = new QPlainTextEdit(this);
    m_hint->setObjectName(QStringLiteral("HintArea"));
    m_hint->setReadOnly(true);
    m_hint->setMaximumHeight(60);
    bottom->addWidget(m_hint, 1);
    m_btnOK = new TxPlButton(this);
    m_btnOK->setObjectName(QStringLiteral("btnOK"));
    m_btnOK->CaptionA().setCaption(QStringLiteral("OK"));
    m_btnCancel = new TxPlButton(this);
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    m_btnCancel->CaptionA().setCaption(QStringLiteral("キャンセル"));
    bottom->addWidget(m_btnOK);
    bottom->addWidget(m_btnCancel);
    top->addLayout(bottom);
    HintObject = m_hint;
    Child_OKButton = m_btnOK;
    connect(m_btnOK, &TxPlButton::clicked, this, [this] { btnOKClick(); });
    connect(m_btnCancel, &TxPlButton::clicked, this, [this] { done(mrCancel); });
    connect(m_btnF[6], &TxPlButton::clicked, this, [this] { F7Click(); });
    m_txtListName->installEventFilter(new PreeditWatch(this, [this](bool on) {
        if (on != m_composing) {
            m_composing = on;
            SetFuncKeys();
        }
    }));
    InitFlg = true;
}

TDataSyosaiInfoBox::~TDataSyosaiInfoBox() = default;

void TDataSyosaiInfoBox::SetPrepar(bool value)
{
    FPrepare = value;
    FFormEnabledGiven = FormEnabled;
    SetDisplay();
    FirstTimeFlg = false;
}

QString TDataSyosaiInfoBox::FuncCaption(int n) const
{
    return n >= 1 && n <= 7 ? m_btnF[n - 1]->CaptionA().Caption() : QString();
}

void TDataSyosaiInfoBox::SetDisplay()
{
    FDataInfomation.SetAppType(AppType);
    FDataInfomation.InitRecord(FDataInfomationRec);
    FDataInfomation.ReadIniFile(DataPath, FDataInfomationRec);
    const TDataListRec row = DataListRec ? *DataListRec : TDataListRec{};
    // Shown again after a rebuild: the state the data set has now decides.
    FormEnabled = FFormEnabledGiven;
    // A data set the catalogue knows as damaged is shown as damaged even when
    // its information file was not marked; once rebuilt here it is a new
    // database, which the catalogue's mark does not describe.
    if (row.Data_Status == nvdbHason && !FRebuilt && FDataInfomationRec.Status == nvdsNone)
        FDataInfomationRec.Status = nvdsHason;
    const TDataInfomationRec& d = FDataInfomationRec;
    if (d.Status == nvdsError || d.Status == nvdsLock || row.Shougou.isEmpty())
        FormEnabled = false;
    StatusClear = false;
    SaikotikuZumi = false;
    FSaikotikuFlg = !row.Shougou.isEmpty() &&
                    ((ProcType == 0 && ((row.KyoyuLock == 0 && row.NetDrive == 0) || (row.KyoyuLock == 1 && row.NetDrive == 1))) ||
                     (ProcType == 1 && d.KyoyuStatus == nvksNone));
    m_lblStatus->setText(DataStatusName(d.Status));
    m_lblStatus->setToolTip(QString());
    m_lblStatus->setStyleSheet(QString());
    // A consolidated parent whose last run did not finish is named as such,
    // as a damaged one is: its figures are incomplete.
    if (d.Status == nvdsNone || d.Status == nvdsExec) {
        QString facility;
        const QString file = DataPath.isEmpty() ? QString() : QDir(DataPath).filePath(DataFileName);
        try {
            if (!file.isEmpty() && (AppType != nvatSA || QFileInfo::exists(file))
                && fnGassanUnfinishedAt(TDM::fnDatabaseName(AppType, SystemDef.SERVERNAME, DataPath, DataFileName),
                                        TDM::fnConnectParams(), &facility)) {
                m_lblStatus->setText(GassanUnfinishedCode);
                m_lblStatus->setToolTip(GassanUnfinishedCode + u'|' + fnGassanUnfinishedText(facility));
                m_lblStatus->setStyleSheet(QStringLiteral("color: red"));
            }
        } catch (const std::exception& e) {
            qCWarning(lcSyosai) << "the consolidation mark of" << DataPath << "could not be read:" << e.what();
        }
    }
    QString shown = DataPath;
    if (!SystemDef.APPDATA.isEmpty())
        shown.replace(SystemDef.APPDATA.toUpper(), QStringLiteral("[%1のデータ]").arg(AppInfo.AppTitle));
    m_txtDataPath->setPlainText(shown);

    const bool okState = d.Status == nvdsNone || (AppType != nvatSA && d.Status == nvdsExec);
    const int32_t group = std::max(SystemDef.GROUPID, 1) * 10000;
    const bool unrestricted = SeigenNasi ? SeigenNasi() : (DM && DM->IsDataAccessSeigenNasi());
    FStatusClearShow = !okState && (unrestricted || d.OpCode % group == SystemDef.OPCODE % group);
    if (FStatusClearShow)
        FormEnabled = false;
    m_cboxStatusClear->setVisible(FStatusClearShow);
    m_cboxStatusClear->setChecked(false);
    m_cboxStatusClear->setStyleSheet(QStringLiteral("color: red"));
    m_cboxUpdateLock->setChecked(Data_UpdateLock == 1);
    m_cboxReadOnly->setChecked(Data_ReadOnly == 1);
    m_lblSeigen->setVisible(SystemDef.DataSeigenNasi == 1);

    const bool locked = d.Status == nvdsLock;
    m_lblCode->setText(d.Code.isEmpty() ? NotSet : d.Code);
    m_lblDataKbn->setText(fnDataKindLabel(d.DataKbn, d.CodeKbn));
    const bool knownKind = fnDataKindLabel(d.DataKbn, d.CodeKbn) != NotSet;
    m_lblName->setText(d.Shougou.isEmpty() ? NotSet : d.Shougou);
    m_lblKana->setText(locked ? QStringLiteral("-") : d.Kana.isEmpty() ? NotSet : d.Kana);
    m_txtListName->setText(ListName.isEmpty() ? d.Shougou : ListName);
    m_lblNendo->setText(d.Nendo > 0 ? QStringLiteral("%1期").arg(d.Nendo) : NotSet);
    const TDateTime kishu = fnStrToDateAcc(d.Kishu);
    const TDateTime kimatu = fnStrToDateAcc(d.Kimatu);
    m_lblKikan->setText(!kishu.isNull() && !kimatu.isNull() ? fnGetKikanText(kishu, kimatu) : NotSet);
    m_lblTanto->setText(d.Tanto != 0 ? QString::number(d.Tanto) : NotSet);
    QString bumon = NotSet;
    if (d.BumonKanri == 1)
        bumon = QStringLiteral("損益のみに%1部門設定").arg(d.BumonCnt);
    else if (d.BumonKanri == 2)
        bumon = QStringLiteral("全科目に%1部門設定").arg(d.BumonCnt);
    m_lblBumon->setText(locked ? QStringLiteral("-") : bumon);
    m_lblSiten->setText(locked ? QStringLiteral("-") : d.SitenKanri == 1 ? QStringLiteral("%1支店設定").arg(d.SitenCnt) : NotSet);
    m_lblSiwake->setText(locked ? QStringLiteral("-件") : QStringLiteral("%1件").arg(d.Siwake));

    m_cboxUpdateLock->setEnabled(true);
    m_cboxReadOnly->setEnabled(fnIsVersionSameOrNewer(
        QStringLiteral("%1.%2.%3").arg(d.VerMajor).arg(d.VerMinor).arg(d.VerRevision), QStringLiteral("12.0.0")));
    m_txtListName->setReadOnly(false);
    m_txtListName->setEnabled(knownKind);
    m_txtListName->setFrame(true);
    m_txtListName->setFocusPolicy(Qt::StrongFocus);
    if (!FormEnabled) {
        m_cboxUpdateLock->setEnabled(false);
        m_cboxReadOnly->setEnabled(false);
        m_txtListName->setReadOnly(true);
        m_txtListName->setFrame(false);
        m_txtListName->setFocusPolicy(Qt::NoFocus);
    }
    m_btnOK->setVisible((FormEnabled || FStatusClearShow) && d.Status != nvdsError && d.Status != nvdsHason);
    if (d.Status == nvdsHason)
        m_cboxStatusClear->setVisible(false);
    SetHintTexts();
    m_txtListName->setToolTip(
        FormEnabled ? QStringLiteral("ﾃﾞｰﾀ選択画面におけるﾃﾞｰﾀの表示名を変更できます。|「データ選択」画面におけるﾃﾞｰﾀの表示名を変更できます。\r\n決算書、試算表、元帳などの社名の印字は「基本設定」の「名称・期間」ﾀﾌﾞで変更します。")
                    : QStringLiteral("ﾃﾞｰﾀ選択画面におけるﾃﾞｰﾀの表示名です。|「データ選択」画面におけるﾃﾞｰﾀの表示名です。\r\n決算書、試算表、元帳などの社名の印字は「基本設定」の「名称・期間」ﾀﾌﾞで変更します。"));
    SetFuncKeys();
}

void TDataSyosaiInfoBox::SetHintTexts()
{
    const QString title = AppInfo.AppTitle;
    m_txtDataPath->setToolTip(m_txtDataPath->toPlainText() + QStringLiteral("|データの場所です。\r\n\r\n[%1のデータ]は、\"").arg(title)
                              + SystemDef.APPDATA + QStringLiteral("\"です。"));
    m_cboxStatusClear->setToolTip(QStringLiteral(
        "データ状態を回復します。|「データ処理中にアプリケーションが異常終了した」等でデータが「使用中」になってしまった場合に、この項目にチェックを入れて［OK］を押すと次回よりデータの選択が可能となります。"));
    m_cboxUpdateLock->setToolTip(QStringLiteral(
        "データ更新の許可／禁止を設定します。|この項目にチェックを入れると、「データ選択」画面から古いバージョンのデータ（更新が必要なデータ）の選択を不可にします。\r\n※選択不可データはグレー表示されます。"));
    m_cboxReadOnly->setToolTip(QStringLiteral(
        "仕訳入力の許可／禁止を設定します。|この項目にチェックを入れると、仕訳の入力、訂正及び削除処理を禁止にします。"));
    m_btnOK->setToolTip(QStringLiteral("内容を登録して画面を閉じます。|内容を登録して画面を閉じます。"));
    m_btnCancel->setToolTip(QStringLiteral("画面を閉じます。|画面を閉じます。"));
}

void TDataSyosaiInfoBox::SetFuncKeys()
{
    for (int i = 0; i < 7; ++i)
        m_btnF[i]->CaptionA().setCaption(QStringLiteral("F%1:").arg(i + 1));
    // While the input method composes a name, F7 does not start a rebuild.
    if (FSaikotikuFlg && !m_composing)
        m_btnF[6]->CaptionA().setCaption(QStringLiteral("F7:再構築"));
    // A key with only its name does nothing and is shown disabled.
    for (int i = 0; i < 7; ++i)
        m_btnF[i]->setEnabled(m_btnF[i]->CaptionA().Caption() != QStringLiteral("F%1:").arg(i + 1));
}

void TDataSyosaiInfoBox::btnOKClick()
{
    if (m_txtListName->isEnabled() && !m_txtListName->isReadOnly() && fnTrimSpace(m_txtListName->text()).isEmpty()) {
        if (fnMessageDlg(QStringLiteral("データリスト名が入力されていません。会社名を設定しますか？"), mtConfirmation, mbOKCancel) == mrOk)
            m_txtListName->setText(FDataInfomationRec.Shougou);
        return;
    }
    ListName = m_txtListName->text();
    StatusClear = FStatusClearShow && m_cboxStatusClear->isChecked();
    Data_UpdateLock = m_cboxUpdateLock->isChecked() ? 1 : 0;
    Data_ReadOnly = m_cboxReadOnly->isChecked() ? 1 : 0;
    done(mrOk);
}

void TDataSyosaiInfoBox::F7Click()
{
    if (m_btnF[6]->CaptionA().Caption() != QStringLiteral("F7:再構築"))
        return;
    // A data set left shut down with no live hold is offered back first.
    if (DM && !DM->fnOfferShutDataSetBack(SystemDef.SERVERNAME, DataPath))
        return;
    // Someone else on the data set is said before any question: through a
    // server another user, stand-alone another program of this computer
    // (its engine keeps the file to itself, and the rebuild could not start).
    if (DM && DM->AccDatInConnection(1, SystemDef.SERVERNAME, DataPath, false)) {
        fnMessageDlg(rebuildInUseText(false), mtInformation, mbOK);
        return;
    }
    // A rebuild by another database user would leave the owner without the
    // data set, and the owner without the right to create databases could
    // not rebuild it: said before the question, with the way out.
    // A user who may not read every table could not save it to remake it.
    if (!fnDataSetReadable(DataPath, QStringLiteral("データの再構築")) || !fnDataSetOwnerKept(DataPath, QStringLiteral("データの再構築")))
        return;
    QString question = QStringLiteral("データの再構築を行いますか？\r注意１）データサイズによりデータ再構築に時間がかかる場合があります。再構築中にコンピュータの電源は切らないで下さい。");
    if (FDataInfomationRec.Status == nvdsHason)
        question += QStringLiteral("\r注意２）破損データの場合はデータ再構築が適正に行われない場合があります。");
    if (fnMessageDlg(question, mtConfirmation, mbOKCancel) != mrOk)
        return;
    TSaikotikuArgs args;
    args.ProcType = ProcType;
    args.Folder = DataPath;
    args.Row = DataListRec ? *DataListRec : TDataListRec{};
    args.Catalogue = Catalogue;
    args.Parent = this;
    if (fnDataSaikotiku(args)) {
        // After a lost connection the rebuild has said what was done.
        if (!DBErrorAbort)
            fnMessageDlg(QStringLiteral("データの再構築は適正に行われました。"), mtInformation, mbOK);
        FRebuilt = true;
        SetDisplay();
        SaikotikuZumi = true;
    }
}

void TDataSyosaiInfoBox::FormKeyUp(int& key, Qt::KeyboardModifiers shift)
{
    if (key >= 112 && key <= 118) {
        if (key == 118)
            F7Click();
        key = 0;
    } else if (key == 119) {
        key = 0;
    }
    TBSDI::FormKeyUp(key, shift);
}
