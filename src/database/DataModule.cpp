#include "database/DataModule.h"
#include "database/ConnectDiagnosis.h"
#include "platform/core/CrashPoint.h"
#include "platform/db/DatabaseHold.h"
#include "database/InUseMarks.h"
#include "database/SchemaIndexes.h"
#include "database/SchemaProcedures.h"
#include "platform/db/ConnectTimeout.h"

#include "balance/core/uAccBalance.h"
#include "common/uAccDateCmp.h"
#include "common/uAccDbError.h"
#include "common/uAccDbLink.h"
#include "common/uAccErrDatabase.h"
#include "common/uAccFunction.h"
#include "common/uAccFunction2Text.h"
#include "common/uAccMessage.h"
#include "common/uAccQuery.h"
#include "common/uAccSikinguriCmp.h"
#include "datasets/core/DataMarks.h"
#include "datasets/core/uAccClasses.h"
#include "datasets/core/z5ComDataSentaku.h"
#include "datasets/core/z5DbVersionCheck.h"
#include "platform/db/IBError.h"
#include "platform/db/FbServerAddress.h"
#include "platform/ini/IniFile.h"

#include <QFileInfo>
#include <QSet>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcDataModule, "nv.database")

TDM* DM = nullptr;

namespace {

std::mutex gMarksMutex;
QStringList gMarks;
// The data version the last open refused; the data sets told to keep an
// earlier program's procedures (by database name), told once each.
QString gRefusedDataVersion;
QSet<QString> gOlderProceduresTold;

void rememberMark(const QString& folder)
{
    const std::lock_guard<std::mutex> lock(gMarksMutex);
    if (!gMarks.contains(folder))
        gMarks << folder;
}

void forgetMark(const QString& folder)
{
    const std::lock_guard<std::mutex> lock(gMarksMutex);
    gMarks.removeAll(folder);
}

// Takes this process's in-use mark off a folder's information file; a mark
// another operator has put there since is left alone.
void releaseMark(const QString& folder)
{
    try {
        TDataInfomation info;
        const QString section = QStringLiteral("DATASTS");
        const QString status = info.ReadIniValue(folder, section, QStringLiteral("STATUS"));
        const QString op = info.ReadIniValue(folder, section, QStringLiteral("OPCODE"));
        if (status == QString::number(nvdsExec) && op == QString::number(SystemDef.OPCODE))
            info.WriteIniFileDataStatus(folder, nvdsNone);
        forgetMark(folder);
    } catch (const std::exception& e) {
        qCWarning(lcDataModule).noquote() << "the in-use mark of" << folder << "could not be taken off:" << e.what();
    }
}

const QString FileManFileName = QStringLiteral("fmfileman.fdb");
const QString DataSetMessage = QStringLiteral(
    "ユーザーデータベースの接続処理に失敗しました。\rDBファイルが削除、破損 または 使用中の可能性がありますので接続パスを確認して下さい。");

} // namespace

// A data set held by a run that replaces its file (a rebuild, a structure
// update) cannot be opened until the run ends. Through a server the run may
// be on a computer that went away: its hold ends when the server gives up its
// connection (a few minutes on a server set up as the README says).
QString TDM::fnHeldDataSetText()
{
    if (AppType == nvatSA)
        return QStringLiteral("現在、他のプログラムがこのデータの再構築などの処理を行っています。\r処理が終わってから、もう一度行って下さい。");
    return QStringLiteral("現在、他のユーザーがこのデータの再構築などの処理を行っています。\r処理が終わってから、もう一度行って下さい。\r"
                          "処理中のコンピュータが停止したり、ネットワークから切り離されたりした場合も、数分で自動的に解除されます。"
                          "しばらく待ってから、もう一度行って下さい。\r"
                          "長く解除されない場合は、システム管理者に連絡して下さい。");
}

namespace {

// A data set shut down that no live hold keeps: shut by hand, a copy of a
// shut file, or a run stopped in a way that left no hold behind.
const QString ShutBackQuestion = QStringLiteral(
    "このデータは停止（シャットダウン）された状態のままになっています。\r"
    "処理が途中で終了したか、手作業で停止された可能性があります。"
    "このプログラムによるデータの再構築などの処理は、現在行われていません。\r"
    "他のツールでデータを処理している場合は［いいえ］を押して、その処理が終わるまでお待ち下さい。\r"
    "データの停止を解除して、通常どおり使用できる状態に戻しますか？");

enum class ShutBack {
    Online,    // online again (or it was not shut after all)
    Held,      // a live hold keeps it: said by the caller's own words
    LeftShut,  // the user kept it shut, or it could not be brought back (said)
};

// Asks whether a data set found shut down with no live hold is brought back
// to normal use, and brings it online on Yes.
ShutBack offerShutBack(const QString& name, const QString& folder)
{
    platform::crashPoint("look.shut-found");
    if (platform::HoldLive(name))
        return ShutBack::Held;
    // A hold that ended since the data set was found shut brought it online
    // before it let go of its lock file: there is nothing to ask.
    if (!platform::IsShutDown(name, TDM::fnConnectParams()))
        return ShutBack::Online;
    qCInfo(lcDataModule).noquote() << folder << "is shut down with no live hold; the user is asked to bring it back";
    if (fnMessageDlg(ShutBackQuestion, mtConfirmation, mbYesNo) != mrYes) {
        qCInfo(lcDataModule).noquote() << folder << "is left shut down";
        return ShutBack::LeftShut;
    }
    try {
        // A hold begun since the look keeps it.
        return platform::BringShutDatabaseOnline(name, TDM::fnConnectParams()) ? ShutBack::Online : ShutBack::Held;
    } catch (const std::exception& e) {
        qCWarning(lcDataModule).noquote() << folder << "could not be brought back:" << e.what();
        fnMessageDlg(QStringLiteral("データの停止を解除できませんでした。\r") + fnUserErrorText(e), mtWarning, mbOK);
        return ShutBack::LeftShut;
    }
}

const QString InUseMarkMessage = QStringLiteral(
    "データに接続しましたが、使用中であることをデータフォルダの情報ファイルに記録できませんでした。\r"
    "他の方がこのデータを選択しても使用中と表示されませんので、ご注意下さい。");

// The data set's information file holds one value per line: a line break in a
// name (a company name may hold one) becomes a blank there. The catalogue and
// the data set itself keep the name as it is.
TDataInfomationRec forInfoIni(TDataInfomationRec rec)
{
    for (QString* text : {&rec.DataListName, &rec.Shougou, &rec.Kana, &rec.Code, &rec.OpName, &rec.KyoyuOpName, &rec.VerText})
        *text = platform::IniOneLine(*text);
    return rec;
}

QString withoutTrailingDelim(QString path)
{
    while (path.size() > 1 && (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))))
        path.chop(1);
    return path;
}

// A folder written with backslashes (a Windows server's path) keeps them.
QChar separatorOf(const QString& folder)
{
    return (folder.contains(QLatin1Char('\\')) && !folder.contains(QLatin1Char('/'))) ? QLatin1Char('\\')
                                                                                      : QLatin1Char('/');
}

QString joinPath(const QString& folder, const QString& file)
{
    return withoutTrailingDelim(folder) + separatorOf(folder) + file;
}

QStringList transactionParams(bool readCommitted)
{
    return readCommitted ? QStringList{QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")}
                         : QStringList{QStringLiteral("concurrency"), QStringLiteral("nowait")};
}

} // namespace

// ---------------------------------------------------------------------------
// Life cycle
// ---------------------------------------------------------------------------

TDM::TDM()
{
    IBDatabaseDEF.DefaultTransaction = &IBTransactionDEF;
    IBDatabaseDAT.DefaultTransaction = &IBTransactionDAT;
    IBDatabaseZEN.DefaultTransaction = &IBTransactionZEN;
    IBFileMan.DefaultTransaction = &IBTransFileMan;

    struct TrSetup {
        TIBTransaction& tr;
        TIBDatabase& db;
        QStringList params;
    };
    const QStringList stable{QStringLiteral("write"), QStringLiteral("consistency")};
    for (TrSetup s : {TrSetup{IBTransactionDEF, IBDatabaseDEF, transactionParams(true)},
                      TrSetup{IBTransactionDAT, IBDatabaseDAT, transactionParams(true)},
                      TrSetup{IBTransactionDATSS, IBDatabaseDAT, transactionParams(false)},
                      TrSetup{IBTransactionDATStable, IBDatabaseDAT, stable},
                      TrSetup{IBTransactionZEN, IBDatabaseZEN, transactionParams(true)},
                      TrSetup{IBTransactionZENStable, IBDatabaseZEN, stable},
                      TrSetup{IBTransactionDAT_Thread, IBDatabaseDAT, transactionParams(true)},
                      TrSetup{IBTransFileMan, IBFileMan, transactionParams(true)}}) {
        s.tr.SetDefaultDatabase(&s.db);
        s.tr.Params = s.params;
    }

    auto bind = [](TIBSQL& q, TIBDatabase& db, TIBTransaction& tr) {
        q.SetDatabase(&db);
        q.SetTransaction(&tr);
    };
    bind(IBQSysDefGet, IBDatabaseDEF, IBTransactionDEF);
    bind(IBQSysDefPut, IBDatabaseDEF, IBTransactionDEF);
    bind(IBQACC1, IBDatabaseDAT, IBTransactionDAT);
    bind(QueryDef, IBDatabaseDEF, IBTransactionDEF);
    bind(IBQACC2, IBDatabaseDAT, IBTransactionDAT);
    bind(IBSQL1, IBDatabaseZEN, IBTransactionZEN);
    IBSQL1.ParamCheck = false;
    bind(IBSQLDEF, IBDatabaseDEF, IBTransactionDEF);
    bind(IBQACC3, IBDatabaseDAT, IBTransactionDAT);
    bind(IBQueryFileMan, IBFileMan, IBTransFileMan);
    bind(IBSQLFileMan, IBFileMan, IBTransFileMan);
    bind(IBStoredProcPUTEVENT, IBDatabaseDEF, IBTransactionDEF);
    IBStoredProcPUTEVENT.SetStoredProcName(QStringLiteral("SP_SETEVENT"));

    TAccDbLink link;
    link.IBDatabaseDEF = &IBDatabaseDEF;
    link.IBTransactionDEF = &IBTransactionDEF;
    link.IBDatabaseDAT = &IBDatabaseDAT;
    link.IBTransactionDAT = &IBTransactionDAT;
    link.IBTransactionDATSS = &IBTransactionDATSS;
    SetAccDbLink(link);

    TaxMstLoadProc = [this](TTaxKbnList& list) { return fnGetTaxMst(list); };
    DataInfoHooks.YukouSiwakeCount = [this](const QString& s) { return GetYukouSiwakeCount(s); };
    DataInfoHooks.SiwakeCount = [this](const QString& s) { return GetSiwakeCount(s); };
    DataInfoHooks.IsCloudShare = [this](bool startControl) { return IsCloudShare(startControl); };
    DataInfoHooks.Connect = [this](const QString& host, const QString& folder, bool iniWrite) {
        return fnAccDatConnected(host, folder, iniWrite);
    };
    DataInfoHooks.Disconnect = [this](const QString& folder, bool iniWrite) { fnAccDatDisConnected(folder, iniWrite); };
    DataInfoHooks.AccFileExists = [this](const QString& file, TNvAppType appType) { return AccFileExists(file, appType); };
    DataInfoHooks.AccDeleteFile = [this](const QString& file, TNvAppType appType) { return AccDeleteFile(file, appType, false); };
    DataInfoHooks.AccDatInConnection = [this](uint8_t kind, const QString& host, const QString& folder, bool keepOwn) {
        return AccDatInConnection(kind, host, folder, keepOwn);
    };
    DM = this;
}

TDM::~TDM()
{
    if (DM == this)
        DM = nullptr;
    TaxMstLoadProc = nullptr;
    DataInfoHooks.YukouSiwakeCount = nullptr;
    DataInfoHooks.SiwakeCount = nullptr;
    DataInfoHooks.IsCloudShare = nullptr;
    DataInfoHooks.Connect = nullptr;
    DataInfoHooks.Disconnect = nullptr;
    DataInfoHooks.AccFileExists = nullptr;
    DataInfoHooks.AccDeleteFile = nullptr;
    DataInfoHooks.AccDatInConnection = nullptr;
    pcTaxKbnListClear();
    ClearAccDbLink();
    for (TIBDatabase* db : {&IBDatabaseZEN, &IBDatabaseDAT, &IBFileMan, &IBDatabaseDEF}) {
        try {
            if (db->Connected()) {
                endOpenWork(*db, "closing the data module");
                db->Close();
            }
        } catch (const EIBError& e) {
            qCWarning(lcDataModule) << "closing a connection failed:" << e.Message();
        }
    }
}

// ---------------------------------------------------------------------------
// Connections
// ---------------------------------------------------------------------------

QString TDM::fnDatabaseName(TNvAppType appType, const QString& host, const QString& folder,
                            const QString& fileName, bool forceRemote)
{
    const bool remote = appType != nvatSA && (forceRemote || fnThroughServer(appType, host));
    if (remote)
        return platform::FbServerAddress::parse(host, FbPort).attachName(joinPath(folder, fileName));
    return withoutTrailingDelim(folder) + QLatin1Char('/') + fileName;
}

QStringList TDM::fnConnectParams()
{
    // A server that takes the connection and never answers holds the caller
    // a few seconds, not the client library's three minutes.
    return {QStringLiteral("user_name=") + SystemDef.IBUSER, QStringLiteral("password=") + SystemDef.PASWORD,
            QStringLiteral("lc_ctype=") + FbCharSet,
            QStringLiteral("connect_timeout=%1").arg(platform::ConnectTimeoutSeconds)};
}

bool TDM::connect(TIBDatabase& db, const QString& name)
{
    db.DatabaseName = name;
    db.SQLDialect = 3;
    db.Params = fnConnectParams();
    db.Open();
    return db.Connected();
}

void TDM::endOpenWork(TIBDatabase& db, const char* what)
{
    for (TIBTransaction* tr : {&IBTransactionDEF, &IBTransactionDAT, &IBTransactionDATSS, &IBTransactionDATStable,
                               &IBTransactionZEN, &IBTransactionZENStable, &IBTransactionDAT_Thread, &IBTransFileMan}) {
        if (tr->DefaultDatabase() != &db || !tr->Active())
            continue;
        qCWarning(lcDataModule).noquote() << "open work on" << db.DatabaseName << "rolled back:" << what;
        tr->Rollback();
    }
}

bool TDM::fnAccDefConnected(const QString& AHostName, bool AExceptOn)
{
    if (IBDatabaseDEF.Connected())
        return true;
    const QString host = AHostName.isEmpty() ? SystemDef.SERVERNAME : AHostName;
    if (AppType != nvatSA && host.isEmpty())
        return false;
    const QString message = QStringLiteral("システムデータベースの接続処理に失敗しました。");
    try {
        return connect(IBDatabaseDEF, fnDatabaseName(AppType, host, SystemDef.IBPATHDEF, DataDefFileName));
    } catch (const EIBError& e) {
        if (!AExceptOn)
            throw;
        pcErrFbAccess(e, QStringLiteral("TDM.fnAccDefConnected"), message, true);
    } catch (const std::exception& e) {
        if (!AExceptOn)
            throw;
        pcMessageDlgError(message, e);
    }
    return false;
}

bool TDM::fnAccFileManConnected(const QString& AHostName)
{
    const QString host = AHostName.isEmpty() ? SystemDef.SERVERNAME : AHostName;
    const QString file = fnThroughServer(AppType, host) ? joinPath(SystemDef.IBPATHDEF, FileManFileName)
                                                 : fnDatabaseName(nvatSA, host, SystemDef.IBPATHDEF, FileManFileName);
    try {
        if (!AccFileExists(file, AppType))
            return false;
        if (IBFileMan.Connected())
            return true;
        return connect(IBFileMan, fnDatabaseName(AppType, host, SystemDef.IBPATHDEF, FileManFileName));
    } catch (const std::exception&) {
        return false;
    }
}

QString fnRefusedDataVersion()
{
    return gRefusedDataVersion;
}

void pcForgetRefusedDataVersion()
{
    gRefusedDataVersion.clear();
}

bool TDM::fnAccDatConnected(const QString& AHostName, const QString& AIBPathDat, bool AIniWrite)
{
    const QString host = AHostName.isEmpty() ? SystemDef.SERVERNAME : AHostName;
    const QString folder = AIBPathDat.isEmpty() ? SystemDef.IBPATHDAT : AIBPathDat;
    gRefusedDataVersion.clear();
    if (!dataFileExists(host, folder))
        return false;
    const QString name = fnDatabaseName(AppType, host, folder, DataFileName);
    try {
        if (IBDatabaseDAT.Connected()) {
            endOpenWork(IBDatabaseDAT, "another data set is being opened");
            IBDatabaseDAT.Close();
        }
        pcAccInfClear();
        pcTaxKbnListClear();
        try {
            if (!connect(IBDatabaseDAT, name))
                return false;
        } catch (const EIBError& e) {
            // A hold a stopped run left is ended and the data set opened; a
            // live one (a rebuild or structure update at work) is said in
            // words; one shut down with no live hold is offered back.
            if (!platform::IsDatabaseShutdownError(e))
                throw;
            if (!platform::ReleaseAbandonedHold(name, fnConnectParams())) {
                const ShutBack back = offerShutBack(name, folder);
                if (back == ShutBack::Held)
                    throw;
                if (back == ShutBack::LeftShut)
                    return false;
            }
            if (!connect(IBDatabaseDAT, name))
                return false;
        }
    } catch (const EIBError& e) {
        if (platform::IsDatabaseShutdownError(e)) {
            qCInfo(lcDataModule).noquote() << folder << "is held by a run:" << e.Message();
            fnMessageDlg(fnHeldDataSetText(), mtInformation, mbOK);
            return false;
        }
        pcErrFbAccess(e, QStringLiteral("TDM.fnAccDatConnected"), DataSetMessage, true);
        if (e.IBErrorCode() != platform::fbcode::IoError)
            ValidateFbDataBase(host, folder, 1, 0);
        return false;
    } catch (const std::exception& e) {
        pcMessageDlgError(DataSetMessage, e);
        return false;
    }
    // The data version and the procedures' stamp, read once before anything
    // is written: a data set of a later data version than this program knows
    // is not opened, and procedures a later program wrote are left alone.
    const TSchemaMark mark = fnReadSchemaMark(IBDatabaseDAT);
    if (mark.read && mark.versionKnown) {
        TDbVersionCheck check;
        check.DbUpdateInit(TDbVersionCheck::kDataSetDb, mark.versionText());
        if (check.DataConnectFlg() == 0) {
            qCWarning(lcDataModule).noquote() << folder << "has the data version" << mark.versionText()
                                              << "of a later program: not opened";
            gRefusedDataVersion = mark.versionText();
            endOpenWork(IBDatabaseDAT, "the data set is of a later program");
            IBDatabaseDAT.Close();
            fnMessageDlg(fnNewerDataVersionText(check), mtWarning, mbOK);
            return false;
        }
    }
    fnRestoreSchemaIndexes(IBDatabaseDAT);
    {
        // Figures from an earlier program's bodies are said in words before
        // any is shown, once a data set for as long as it stays so.
        const TProceduresOutcome procedures = fnRenewSchemaProcedures(IBDatabaseDAT, mark);
        // A damaged file is not told here (it is not older()): the damage
        // check of the step that opened the data set tells it.
        if (!procedures.older())
            gOlderProceduresTold.remove(name);
        else if (!gOlderProceduresTold.contains(name)) {
            gOlderProceduresTold.insert(name);
            fnMessageDlg(fnOlderProceduresText(procedures, folder), mtWarning, mbOK);
        }
    }
    if (AIniWrite) {
        // The data set is open: a mark that cannot be written does not undo
        // that, and the user is told what it means.
        try {
            TDataInfomation info;
            TDataInfomationRec rec;
            info.InitRecord(rec);
            info.GetDataInfoRec(rec);
            rec.Status = nvdsExec;
            rec.OpCode = SystemDef.OPCODE;
            rec.OpName = SystemDef.OPNAME;
            if (AppType == nvatSA) {
                // Remembered first: a file half written is unmarked too.
                rememberMark(folder);
                info.WriteIniFile(folder, QString(), forInfoIni(rec));
            }
        } catch (const EIBError& e) {
            pcErrFbAccess(e, QStringLiteral("TDM.fnAccDatConnected"), InUseMarkMessage, true);
        } catch (const std::exception& e) {
            pcMessageDlgError(InUseMarkMessage, e, mtWarning);
        }
    }
    // What a road stopped on the way left beside the data set on a server (a
    // receive whose connection was lost once it had placed the restored copy
    // leaves that copy) goes with the next open, while no run marks it: no
    // row of the catalogue was locked for such a road, so the list's look
    // does not reach it.
    fnSettleStoppedServerRoads({folder});
    return true;
}

bool TDM::fnAccDatDisConnected(const QString& AIBPathDat, bool AIniWrite, bool ADataListUpdate,
                               bool AReplace_AccDef1_ListName)
{
    const QString folder = AIBPathDat.isEmpty() ? SystemDef.IBPATHDAT : AIBPathDat;
    if (AppKind == 1)
        ADataListUpdate = false;
    if ((AIniWrite || ADataListUpdate) && IBDatabaseDAT.Connected()) {
        try {
            TDataInfomation info;
            TDataInfomationRec rec;
            info.InitRecord(rec);
            info.GetDataInfoRec(rec);
            rec.Status = nvdsNone;
            if (AIniWrite && AppType == nvatSA) {
                info.WriteIniFile(folder, QString(), forInfoIni(rec));
                forgetMark(folder);
            }
            if (ADataListUpdate) {
                TDataSentakuListCtl list;
                list.FAppType = AppType;
                list.SetDataPlaceRec(SystemDef.DataPlaceRec);
                TDataListRec row;
                list.InitDataListRecord(row, folder);
                list.GetDataListRecord(nvrkPath, row, true);
                row.Group = SystemDef.GROUPID;
                pcTakeDataSetDescription(rec, row);
                row.Nendo = rec.Nendo;
                row.Kishu = fnStrToDateAcc(rec.Kishu);
                row.Kimatu = fnStrToDateAcc(rec.Kimatu);
                row.DataKbn = rec.DataKbn;
                row.CodeKbn = rec.CodeKbn;
                row.Tanto = rec.Tanto;
                row.GassanDataKbn = rec.GassanDataKbn;
                row.CloudShare = rec.CloudShare;
                if (AReplace_AccDef1_ListName && !rec.DataListName.trimmed().isEmpty())
                    row.DataListName = rec.DataListName;
                list.UpdateDataListRecord(row, 0, true);
            }
        } catch (const EIBError& e) {
            pcErrFbAccess(e, QStringLiteral("TDM.fnAccDatDisConnected"), QString(), true);
        } catch (const std::exception& e) {
            pcMessageDlgError(DataSetMessage, e);
        }
    }
    try {
        if (IBDatabaseDAT.Connected()) {
            endOpenWork(IBDatabaseDAT, "the data set is being closed");
            IBDatabaseDAT.Close();
        }
    } catch (const EIBError& e) {
        qCWarning(lcDataModule) << "closing the data set failed:" << e.Message();
    }
    IBDatabaseDAT.Params.clear();
    pcAccInfClear();
    pcTaxKbnListClear();
    // A mark the summary above could not replace (the connection was gone, the
    // write failed) is taken off on its own.
    if (AIniWrite && AppType == nvatSA && fnInUseMarks().contains(folder))
        releaseMark(folder);
    return true;
}

QStringList fnInUseMarks()
{
    const std::lock_guard<std::mutex> lock(gMarksMutex);
    return gMarks;
}

void pcReleaseInUseMarks()
{
    for (const QString& folder : fnInUseMarks())
        releaseMark(folder);
}

bool TDM::fnAccDatZenkiConnected(const QString& AHostName, const QString& AIBPathDat)
{
    if (AIBPathDat.isEmpty())
        return false;
    const QString host = AHostName.isEmpty() ? SystemDef.SERVERNAME : AHostName;
    if (!dataFileExists(host, AIBPathDat))
        return false;
    // An error here concerns the prior year's data set, not the open one.
    const TErrDatabaseScope logged(fnDatabaseName(AppType, host, AIBPathDat, DataFileName));
    try {
        if (IBDatabaseZEN.Connected()) {
            endOpenWork(IBDatabaseZEN, "another prior-year data set is being opened");
            IBDatabaseZEN.Close();
        }
        return connect(IBDatabaseZEN, fnDatabaseName(AppType, host, AIBPathDat, DataFileName));
    } catch (const EIBError& e) {
        pcErrFbAccess(e, QStringLiteral("TDM.fnAccDatZenkiConnected"), DataSetMessage, true);
        if (e.IBErrorCode() != platform::fbcode::IoError)
            ValidateFbDataBase(host, AIBPathDat, 1, 0);
    } catch (const std::exception& e) {
        pcMessageDlgError(DataSetMessage, e);
    }
    return false;
}

bool TDM::fnAccDatZenkiDisConnected(const QString&)
{
    try {
        if (IBDatabaseZEN.Connected()) {
            endOpenWork(IBDatabaseZEN, "the prior-year data set is being closed");
            IBDatabaseZEN.Close();
        }
    } catch (const EIBError& e) {
        qCWarning(lcDataModule) << "closing the prior-year data set failed:" << e.Message();
    }
    IBDatabaseZEN.Params.clear();
    return true;
}

bool TDM::AccDatInConnection(uint8_t ADBKind, const QString& AHostName, const QString& ADataPath,
                             bool AKeepOwnConnection)
{
    const QString host = AHostName.isEmpty() ? SystemDef.SERVERNAME : AHostName;
    if (ADataPath.trimmed().isEmpty())
        return false;
    const QString name = fnDatabaseName(AppType, host, ADataPath, ADBKind == 0 ? DataDefFileName : DataFileName);
    TIBDatabase& own = ADBKind == 0 ? IBDatabaseDEF : IBDatabaseDAT;
    const bool ownIsThatFile = own.Connected() && own.DatabaseName.compare(name, Qt::CaseInsensitive) == 0;
    auto othersOn = [](TIBDatabase& db) {
        // Attachments of users other than the asking connection; the
        // server's own (garbage collector, cache writer) do not count.
        TIBTransaction tr(&db);
        tr.Params = transactionParams(true);
        platform::OwnTransaction own(tr);
        TIBSQL q(&db, &tr);
        q.SQL.Add(QStringLiteral("SELECT COUNT(*) AS CNT FROM MON$ATTACHMENTS"));
        q.SQL.Add(QStringLiteral("WHERE (MON$SYSTEM_FLAG = 0) AND (MON$ATTACHMENT_ID <> CURRENT_CONNECTION)"));
        q.ExecQuery();
        const int n = q.Eof() ? 0 : q.FieldByName(QStringLiteral("CNT")).AsInteger();
        q.Close();
        own.Commit();
        return n;
    };
    const QString message = QStringLiteral("データベースの使用情報の取得に失敗しました。");
    // An error here concerns the database asked about, not the open data set.
    const TErrDatabaseScope logged(name);
    try {
        if (ownIsThatFile)
            return AKeepOwnConnection || othersOn(own) > 0;
        TIBDatabase probe;
        try {
            connect(probe, name);
        } catch (const EIBError& e) {
            // Another program of this machine has the file open through an
            // engine of its own (the stand-alone installation): it is in use.
            if (fnConnectFault(e) == TFbConnectFault::FileHeldByServer) {
                qCInfo(lcDataModule).noquote() << name << "is held by another process:" << e.Message();
                return true;
            }
            // Held by a run (a rebuild, a structure update): in use, unless
            // the run that held it no longer runs.
            if (platform::IsDatabaseShutdownError(e)) {
                if (!platform::ReleaseAbandonedHold(name, fnConnectParams())) {
                    qCInfo(lcDataModule).noquote() << name << "is held by a run:" << e.Message();
                    return true;
                }
                connect(probe, name);
                const bool others = othersOn(probe) > 0;
                probe.Close();
                return others;
            }
            // A file the engine cannot read as a database (a damaged one) has
            // nobody on it to ask about: the reason goes to the log only.
            if (!fnIsUnreadableDatabaseError(e))
                throw;
            pcErrFbAccess(e, QStringLiteral("TDM.AccDatInConnection"), QString(), false);
            return false;
        }
        const bool others = othersOn(probe) > 0;
        probe.Close();
        return others;
    } catch (const EIBError& e) {
        pcErrFbAccess(e, QStringLiteral("TDM.AccDatInConnection"), message, true);
    } catch (const std::exception& e) {
        pcMessageDlgError(message, e);
    }
    return false;
}

bool TDM::dataFileExists(const QString& host, const QString& folder)
{
    // Through the server the server looks for the file in its own folders;
    // else this computer's file is looked at.
    if (fnThroughServer(AppType, host))
        return AccFileExists(joinPath(folder, DataFileName), AppType);
    return AccFileExists(fnDatabaseName(nvatSA, host, folder, DataFileName), nvatSA);
}

bool TDM::fnOfferShutDataSetBack(const QString& AHostName, const QString& AIBPathDat)
{
    const QString host = AHostName.isEmpty() ? SystemDef.SERVERNAME : AHostName;
    const QString folder = AIBPathDat.isEmpty() ? SystemDef.IBPATHDAT : AIBPathDat;
    const QString name = fnDatabaseName(AppType, host, folder, DataFileName);
    const TErrDatabaseScope logged(name);
    try {
        if (!dataFileExists(host, folder))
            return true;
        if (IBDatabaseDAT.Connected() && IBDatabaseDAT.DatabaseName.compare(name, Qt::CaseInsensitive) == 0)
            return true;
        TIBDatabase probe;
        try {
            connect(probe, name);
            probe.Close();
            return true;
        } catch (const EIBError& e) {
            if (!platform::IsDatabaseShutdownError(e))
                return true;
        }
        if (platform::ReleaseAbandonedHold(name, fnConnectParams()))
            return true;
    } catch (const std::exception& e) {
        // The caller's own look says what keeps it.
        qCWarning(lcDataModule).noquote() << folder << "could not be looked at for a shutdown:" << e.what();
        return true;
    }
    return offerShutBack(name, folder) != ShutBack::LeftShut;
}

bool TDM::AccDatDropDatabase(const QString& AHostName, const QString& AIBPathDat)
{
    if (AIBPathDat.isEmpty())
        return false;
    const QString host = AHostName.isEmpty() ? SystemDef.SERVERNAME : AHostName;
    const QString message = QStringLiteral("ユーザーデータベースの削除処理に失敗しました。\r接続パスを確認して下さい。");
    const TErrDatabaseScope logged(fnDatabaseName(AppType, host, AIBPathDat, DataFileName));
    try {
        TIBDatabase db;
        connect(db, fnDatabaseName(AppType, host, AIBPathDat, DataFileName, true));
        db.DropDatabase();
        return true;
    } catch (const EIBError& e) {
        pcErrFbAccess(e, QStringLiteral("TDM.AccDatDropDatabase"), message, true);
    } catch (const std::exception& e) {
        pcMessageDlgError(message, e);
    }
    return false;
}

int32_t TDM::ValidateFbDataBase(const QString& AHostName, const QString& ADataName, int32_t ASilent,
                                int32_t AKyoseiCheck)
{
    if (AKyoseiCheck != 1 && SystemDef.DataHasonCheck != 1)
        return 1;
    if (!DataBaseValidateProc)
        return 1;
    QVariant result;
    DataBaseValidateProc(AHostName, ADataName, ASilent, result);
    return result.toInt();
}

bool TDM::GetConectionTcp(const QString& AUncPath, QString& ARemoteHostName, QString& ARemotePath) const
{
    ARemoteHostName.clear();
    ARemotePath.clear();
    if (!AUncPath.startsWith(QStringLiteral("\\\\")))
        return false;
    const QStringList items = QString(AUncPath).remove(QStringLiteral("\\\\")).split(QLatin1Char('\\'));
    ARemoteHostName = items.value(0).trimmed();
    const QString share = items.value(1).trimmed();
    ARemotePath = QString(AUncPath).replace(QStringLiteral("\\\\%1\\%2").arg(ARemoteHostName, share), ServerShareDataFolder);
    return true;
}

void TDM::SETEVENT(int32_t EVENTNO, int32_t OPCODE, const QString& TXT)
{
    try {
        platform::OwnTransaction own(IBTransactionDEF);
        IBStoredProcPUTEVENT.ParamByName(QStringLiteral("EVENTNO")).SetAsInteger(EVENTNO);
        IBStoredProcPUTEVENT.ParamByName(QStringLiteral("OPCODE")).SetAsInteger(OPCODE);
        IBStoredProcPUTEVENT.ParamByName(QStringLiteral("TXT")).SetAsString(TXT);
        IBStoredProcPUTEVENT.ExecProc();
        own.Commit();
    } catch (const std::exception& e) {
        // An event that cannot be recorded never stops the operation.
        qCWarning(lcDataModule) << "an event could not be recorded:" << e.what();
    }
}

void TDM::cxEditRepo_Curr_Kingaku11PropertiesValidate(QVariant& DisplayValue, QString& ErrorText, bool& Error)
{
    if (DisplayValue.toString() == QStringLiteral("-")) {
        ErrorText.clear();
        Error = false;
    }
}

void TDM::cxEditRepo_Curr_WariaiP1_PlusPropertiesValidate(QVariant& DisplayValue, QString& ErrorText, bool& Error)
{
    const QString text = DisplayValue.isNull() ? QString() : DisplayValue.toString().trimmed();
    QString value;
    if (!text.isEmpty()) {
        const std::optional<Currency> n = Currency::fromString(text);
        if (!n || *n < Currency())
            value = QStringLiteral("0");
        else if (*n > Currency::fromInt(100))
            value = QStringLiteral("100");
    }
    if (!value.isEmpty()) {
        DisplayValue = value;
        ErrorText.clear();
        Error = false;
    }
}

void TDM::cxEditRepo_Text_Hizuke6PropertiesValidate(QVariant& DisplayValue, QString& ErrorText, bool& Error)
{
    const QString typed = DisplayValue.isNull() ? QString() : DisplayValue.toString();
    if (typed.isEmpty())
        return;
    QString joined;
    for (const QString& piece : typed.split(QLatin1Char('/')))
        joined += (QStringLiteral("00") + piece.trimmed()).right(2) + QLatin1Char('/');
    const QString fitted = joined.left(typed.size()).leftJustified(typed.size(), QLatin1Char(' '));
    if (fitted != typed) {
        DisplayValue = fitted;
        ErrorText.clear();
        Error = false;
    }
}

// ---------------------------------------------------------------------------
// Services the opening of a data set relies on
// ---------------------------------------------------------------------------

void TDM::SetSystemCode(const QString& AName, QString& AKCODE, QString& AUSERCODE)
{
    AKCODE.clear();
    AUSERCODE.clear();
    platform::OwnTransaction own(IBTransactionDAT);
    try {
        TIBQuery q(&IBDatabaseDAT, &IBTransactionDAT);
        q.SQL.Add(QStringLiteral("SELECT A.KCODE,K.USERCODE FROM ACCDEF2 A"));
        q.SQL.Add(QStringLiteral("INNER JOIN KAMOKUMST K ON (A.KCODE=K.KCODE)"));
        q.SQL.Add(QStringLiteral("WHERE A.KNAME=:NAME"));
        q.ParamByName(QStringLiteral("NAME")).SetAsString(AName);
        q.Open();
        if (!q.Eof()) {
            AKCODE = q.FieldByName(QStringLiteral("KCODE")).AsString();
            AUSERCODE = q.FieldByName(QStringLiteral("USERCODE")).AsString();
        }
        q.Close();
        own.Commit();
    } catch (const EIBError& e) {
        pcErrFbAccess(e, QStringLiteral("TDM.SetSystemCode"), QString(), true);
        own.Rollback();
        throw;
    }
}

QString TDM::KCodeToUserKcode(const QString& AKCode)
{
    if (AKCode.trimmed().isEmpty())
        return QString();
    platform::OwnTransaction own(IBTransactionDAT, platform::TransactionEnd::Commit);
    TIBQuery q(&IBDatabaseDAT, &IBTransactionDAT);
    q.SQL.Add(QStringLiteral("SELECT USERCODE FROM KAMOKUMST"));
    q.SQL.Add(QStringLiteral("WHERE KCODE=:KCODE"));
    q.ParamByName(QStringLiteral("KCODE")).SetAsString(AKCode);
    q.Open();
    const QString result = q.Eof() ? QString() : q.FieldByName(QStringLiteral("USERCODE")).AsString();
    q.Close();
    return result;
}

int32_t TDM::fnGetJigyoukubun(const QString& pSCODE)
{
    platform::OwnTransaction own(IBTransactionDAT, platform::TransactionEnd::Commit);
    try {
        TIBQuery q(&IBDatabaseDAT, &IBTransactionDAT);
        q.SQL.Add(QStringLiteral("SELECT TL_JIGYOU FROM SISETUMST"));
        q.SQL.Add(QStringLiteral("WHERE (SCODE=:SCODE)"));
        q.ParamByName(QStringLiteral("SCODE")).SetAsString(pSCODE);
        q.Open();
        const int32_t result = q.Eof() ? -1 : q.FieldByName(QStringLiteral("TL_JIGYOU")).AsInteger();
        q.Close();
        return result;
    } catch (const EIBError& e) {
        pcErrFbAccess(e, QStringLiteral("TDM.fnGetJigyoukubun"), QStringLiteral("事業区分の取得に失敗しました。"), true);
    }
    return -1;
}

int32_t TDM::GetYukouSiwakeCount(const QString& ASCODE)
{
    // A transaction that cannot start (the connection lost) is reported
    // here too; a caller's transaction is reported by the caller.
    std::optional<platform::OwnTransaction> own;
    try {
        own.emplace(IBTransactionDAT, platform::TransactionEnd::Commit);
        TIBQuery q(&IBDatabaseDAT, &IBTransactionDAT);
        const bool branch = !ASCODE.trimmed().isEmpty();
        if (AppKind < 3) {
            if (branch) {
                q.SQL.Add(QStringLiteral("SELECT SIWAKECOUNT AS SWKCNT FROM SISETUMST"));
                q.SQL.Add(QStringLiteral("WHERE (SCODE=:SCODE)"));
                q.ParamByName(QStringLiteral("SCODE")).SetAsString(ASCODE);
            } else {
                q.SQL.Add(QStringLiteral("SELECT SUM(SIWAKECOUNT) AS SWKCNT FROM SISETUMST"));
            }
            q.Open();
            return q.Eof() ? 0 : q.Fields(0).AsInteger();
        }
        if (AppKind == 3) {
            auto count = [&](bool cashToCash) {
                q.Close();
                q.SQL.Clear();
                q.SQL.Add(QStringLiteral("SELECT COUNT(REC) AS SWKCNT FROM SIWAKE"));
                q.SQL.Add(cashToCash ? QStringLiteral("WHERE (DELFLG=0) AND ((KCODE=:KCODE) AND ((R_KCODE=:R_KCODE)))")
                                     : QStringLiteral("WHERE (DELFLG=0) AND (KCODE=:KCODE)"));
                if (branch)
                    q.SQL.Add(QStringLiteral("AND (SCODE=:SCODE)"));
                q.ParamByName(QStringLiteral("KCODE")).SetAsString(AccInf.GENKIN);
                if (cashToCash)
                    q.ParamByName(QStringLiteral("R_KCODE")).SetAsString(AccInf.GENKIN);
                if (branch)
                    q.ParamByName(QStringLiteral("SCODE")).SetAsString(ASCODE.trimmed());
                q.Open();
                return q.Eof() ? 0 : q.Fields(0).AsInteger();
            };
            const int32_t c1 = count(false);
            const int32_t c2 = count(true);
            return c1 - c2 / 2;
        }
        return -1;
    } catch (const EIBError& e) {
        if (!own || own->Started())
            pcErrFbAccess(e, QStringLiteral("TDM.GetYukouSiwakeCount"), QString(), true);
        throw;
    }
}

int32_t TDM::GetUpDelSiwakeCount(const QString& ASCODE)
{
    // A transaction that cannot start (the connection lost) is reported
    // here too; a caller's transaction is reported by the caller.
    std::optional<platform::OwnTransaction> own;
    try {
        own.emplace(IBTransactionDAT, platform::TransactionEnd::Commit);
        TIBQuery q(&IBDatabaseDAT, &IBTransactionDAT);
        q.SQL.Add(QStringLiteral("SELECT COUNT(REC) AS SWKCNT FROM SIWAKE"));
        q.SQL.Add(QStringLiteral("WHERE (DELFLG IN (1,2) AND TAISHAKU=1)"));
        if (!ASCODE.trimmed().isEmpty()) {
            q.SQL.Add(QStringLiteral("AND (SCODE=:SCODE)"));
            q.ParamByName(QStringLiteral("SCODE")).SetAsString(ASCODE);
        }
        q.Open();
        return q.Eof() ? 0 : q.Fields(0).AsInteger();
    } catch (const EIBError& e) {
        if (!own || own->Started())
            pcErrFbAccess(e, QStringLiteral("TDM.GetUpDelSiwakeCount"), QString(), true);
        throw;
    }
}

int32_t TDM::GetSiwakeCount(const QString& ASCODE)
{
    return GetYukouSiwakeCount(ASCODE) + GetUpDelSiwakeCount(ASCODE);
}

bool TDM::IsCloudShare(bool ACorvik_StartControl) const
{
    if (OemKind != 0 || AppType == nvatSBC || (AppKind != 0 && AppKind != 2))
        return false;
    return !(ACorvik_StartControl && AppKind == 2);
}
