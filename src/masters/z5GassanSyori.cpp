/*
 * Keeps the child data sets of a consolidation parent: subfolders of the parent's folder, each
 * with a database copied from the parent and emptied of its figures, and a catalogue row. Setting
 * Prepare reads two lists, the children expected by the parent's settings and the children found;
 * the aligning method adds or deletes until they match. The add and delete methods hand the
 * current child to their helpers through FChildAccDataPath and FChildSCODE and clear both at the
 * end. Parent and children are opened in turn on the data module's one data connection, so each
 * step closes what it opened before the next connects.
 */
#include "masters/z5GassanSyori.h"

#include "common/uAccDbError.h"
#include "common/uAccError.h"
#include "common/uAccMessage.h"
#include "common/uAccQuery.h"
#include "database/DataModule.h"
#include "datasets/core/DataMarks.h"
#include "datasets/core/DataPath.h"
#include "maintenance/z5SiwakeIO.h"
#include "masters/MasterListCommon.h"
#include "platform/core/FileAccess.h"
#include "platform/db/IBError.h"
#include "platform/core/CrashPoint.h"
#include "platform/db/IBServices.h"
#include "platform/db/FbServerAddress.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>

using masters::RunSql;

namespace {

// The register keys of a data set's consolidation kind and child count. storedGassanKind reads the
// kind under the same keys that AccDataSyokika and SetGassanDataKbn write, so a change here would
// make existing children unrecognisable.
const QString RegGroup = QStringLiteral("基本設定");
const QString RegKbn = QStringLiteral("合算データ区分");
const QString RegCount = QStringLiteral("合算データ数");
const QString RegInteger = QStringLiteral("整数");

// Turns a missing data module into an exception instead of a null dereference. The constructor
// calls it in its initialisers, so a controller cannot be created before the data module exists.
TDM& dm()
{
    if (!DM)
        throw std::logic_error("the consolidation controller needs the data module");
    return *DM;
}

// The integer a folder name reads as (0 when it is none).
int folderNumber(const QString& name)
{
    bool ok = false;
    // Leading zeros are accepted: "012" gives 12, while "12a" and "000" both give 0. A sign is
    // accepted too, so "-3" gives -3; isChildFolderName rules that out by asking for 1 or more.
    const int n = name.toInt(&ok);
    return ok ? n : 0;
}

// Gives bare folder names in no particular order, hidden and system ones included; callers that
// depend on the order sort the result themselves. A path that does not exist gives an empty list.
QStringList subFolders(const QString& path)
{
    return QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
}

// Makes a refused connection an exception, so that callers have one failure path and never run
// statements against a data set that did not open.
void connectDataSet(const QString& folder, bool iniWrite)
{
    if (!dm().fnAccDatConnected(SystemDef.SERVERNAME, folder, iniWrite))
        throw ENotConnectedError(QStringLiteral("connectDataSet"), QStringLiteral("the data set could not be opened: ") + folder);
}

// The folder inside a child's folder the child is made in: restored and reset
// there, its database reaches the child's own file name by one rename, so a
// file under that name is never a copy half made.
const QString ChildWorkFolder = QStringLiteral(".nvchild-work");

// The last part of a folder path written with either separator.
QString lastName(QString path)
{
    // With the separators unified, "C:\data\001\" gives "001". A text without a separator comes
    // back whole, because lastIndexOf then returns -1 and the cut starts at 0.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The consolidation kind the data set in `folder` stores (0 when it stores
// none); -1 when it cannot be read (another program holds the file, or the
// file is no database).
int storedGassanKind(const QString& folder)
{
    try {
        // A connection of its own, so that looking into a child folder leaves the data module's
        // connection on the data set it is on.
        TIBDatabase db;
        db.SQLDialect = 3;
        db.DatabaseName = TDM::fnDatabaseName(AppType, SystemDef.SERVERNAME, folder, DataFileName);
        db.Params = TDM::fnConnectParams();
        db.Open();
        int kind = 0;
        {
            TIBTransaction tr(&db);
            platform::OwnTransaction own(tr);
            TIBSQL q(&db, &tr);
            RunSql(q, {QStringLiteral("SELECT ATEXT FROM ACCREG"), QStringLiteral("WHERE AGROUP=:AGROUP AND ACODE=:ACODE")},
                   {{QStringLiteral("AGROUP"), RegGroup}, {QStringLiteral("ACODE"), RegKbn}});
            // A register text that is no number also reads as 0, the same as no entry at all.
            if (!q.Eof())
                kind = q.FieldByName(QStringLiteral("ATEXT")).AsString().trimmed().toInt();
            q.Close();
            own.Commit();
        }
        db.Close();
        return kind;
    } catch (const std::exception&) {
        return -1;
    }
}

// Refuses the removal of child folders someone else is on (another operator,
// another program), before anything of them goes; true when nobody is on any
// of them.
bool childrenFree(const QString& parentPath, const QStringList& names)
{
    // The check goes through the whole list instead of stopping at the first hit, so that one
    // message names each child in use. With 001 and 003 held, the join gives "[001]、[003]", the
    // outer brackets coming from the message text.
    QStringList held;
    for (const QString& name : names)
        if (fnDataSetInUse(parentPath + QLatin1Char('/') + name))
            held << name;
    if (held.isEmpty())
        return true;
    fnMessageDlg(QStringLiteral("合算の分散データ[%1]は他のオペレータが使用中のため削除は行えません。"
                                "\r他のユーザーまたは他のプログラムがこの分散データを開いています。"
                                "データを閉じてから、もう一度行って下さい。")
                     .arg(held.join(QStringLiteral("]、["))),
                 mtInformation, mbOK);
    return false;
}

} // namespace

// Sets up three groups of statements: one on the catalogue's database, three on the data module's
// data set, and three on a separate connection. The second group shares one transaction, so
// FIBSQL2 can walk a result while FIBSQL1 changes rows in the same unit of work.
TGassanDataCtl::TGassanDataCtl()
    : FIBSQL_DEF1(std::make_unique<TIBSQL>(&dm().IBDatabaseDEF, &dm().IBTransactionDEF)),
      FIBSQL1(std::make_unique<TIBSQL>(&dm().IBDatabaseDAT, &dm().IBTransactionDAT)),
      FIBSQL2(std::make_unique<TIBSQL>(&dm().IBDatabaseDAT, &dm().IBTransactionDAT)),
      FIBSQL3(std::make_unique<TIBSQL>(&dm().IBDatabaseDAT, &dm().IBTransactionDAT)),
      FBunsanIBDatabase(std::make_unique<TIBDatabase>()),
      FBunsanIBTransaction(std::make_unique<TIBTransaction>(FBunsanIBDatabase.get())),
      FBunsanIBSQL1(std::make_unique<TIBSQL>(FBunsanIBDatabase.get(), FBunsanIBTransaction.get())),
      FBunsanIBSQL2(std::make_unique<TIBSQL>(FBunsanIBDatabase.get(), FBunsanIBTransaction.get())),
      FBunsanIBSQL3(std::make_unique<TIBSQL>(FBunsanIBDatabase.get(), FBunsanIBTransaction.get()))
{
    FBunsanIBDatabase->SQLDialect = 3;
    // Reads see the latest committed version of a row and do not stop at another's uncommitted
    // change; a write that meets a lock fails at once instead of waiting.
    FBunsanIBTransaction->Params = QStringList{QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
    FDataList.FAppType = AppType;
    FSyoriInfo.ID = QStringLiteral("DataGassan");
}

TGassanDataCtl::~TGassanDataCtl()
{
    // An exception that leaves a destructor ends the program, so a failed disconnect is swallowed
    // here.
    try {
        disconnectChild();
    } catch (...) {
        // Nothing left to tell anybody about at destruction.
    }
}

// Moves the three data set statements together; the catalogue statement stays where it is. The
// methods take their transaction from FIBSQL1, so GetGassanData and AccDataSyokika follow the one
// given here.
void TGassanDataCtl::SetTransaction(TIBTransaction* AIBTransaction)
{
    FIBSQL1->SetTransaction(AIBTransaction);
    FIBSQL2->SetTransaction(AIBTransaction);
    FIBSQL3->SetTransaction(AIBTransaction);
}

void TGassanDataCtl::SetParentAccDataPath(const QString& value)
{
    QString v = value;
    // Children are found by comparing whole path texts, and childPath adds its own separator; a
    // trailing one kept here would put a double separator into each child path. A path of one
    // character, such as "/", is left as it is.
    while (v.size() > 1 && (v.endsWith(QLatin1Char('/')) || v.endsWith(QLatin1Char('\\'))))
        v.chop(1);
    if (value != FParentAccDataPath) {
        FParentAccDataPath = v;
        // The lists still describe the former parent, so they no longer count as prepared; they
        // are not emptied until the next reading.
        FPrepare = false;
    }
}

void TGassanDataCtl::SetParentDataRec(int32_t value)
{
    if (value != FParentDataRec) {
        FParentDataRec = value;
        FPrepare = false;
    }
}

// Setting true reads the lists anew even when they were already prepared, which is how a caller
// refreshes them. Setting false only drops the flag, and settleUnfinishedChildren then does
// nothing.
void TGassanDataCtl::SetPrepare(bool value)
{
    FPrepare = value;
    if (FPrepare)
        GetGassanData();
}

void TGassanDataCtl::progress(const QString& text) const
{
    // The sink is optional, and calling an empty std::function would throw. Under fnGassanCommand
    // the sink runs on the worker's thread, not on the UI thread.
    if (ProgressText)
        ProgressText(text);
}

// Expected and found children both get their paths here. GetChildDataIndex and the alignment
// compare these texts exactly, so a path built in another way would make an existing child look
// missing.
QString TGassanDataCtl::childPath(const QString& name) const
{
    return FParentAccDataPath + QLatin1Char('/') + name;
}

// Fills the found children from the catalogue alone, without looking at the folders. The branch
// code stays empty, and the path taken is LocalPath, not the stored DataPath.
void TGassanDataCtl::readChildrenFromCatalogue(int32_t kind)
{
    TDataSentakuRec sel;
    sel.Data.Rec = FParentDataRec;
    sel.Data.Group = SystemDef.GROUPID;
    sel.Data.GassanDataKbn = static_cast<uint8_t>(kind);
    FDataList.GetDataListChildRecord(sel, false);
    FGassanChildData.clear();
    for (const TDataListRec& c : sel.ChildData)
        FGassanChildData.push_back({c.Rec, c.RowNo, QString(), c.LocalPath});
}

// Decides by name alone whether a subfolder may be a child. "012" qualifies as a number and "000"
// does not; "00" qualifies for the nvztTolvane type; a name such as "A01" qualifies only under
// branch management and when a branch with that code is expected.
bool TGassanDataCtl::isChildFolderName(const QString& name) const
{
    if ((name == QLatin1String("00") && AccInf.ZaimuDataType == nvztTolvane) || folderNumber(name) >= 1)
        return true;
    if (FGassanData.SitenKanri == 0)
        return false;
    return std::any_of(FGassanChildMaster.begin(), FGassanChildMaster.end(),
                       [&](const TGassanChildDataRec& m) { return QFileInfo(m.DataPath).fileName() == name; });
}

// Reads the rows afresh at each call and leaves FGassanChildData alone, so the callers can hold
// catalogue and folders against each other. It needs FGassanData.RecNo, which GetGassanData sets.
TDataListArray TGassanDataCtl::catalogueChildren()
{
    TDataSentakuRec sel;
    sel.Data.Rec = FGassanData.RecNo;
    sel.Data.Group = SystemDef.GROUPID;
    sel.Data.GassanDataKbn = GassanKbnParent;
    FDataList.GetDataListChildRecord(sel, false);
    return sel.ChildData;
}

// Builds the list of found children from the folders on disk, with the catalogue as the second
// witness. A folder with a catalogue row is accepted even without a database in it; one without a
// row must hold a database whose kind fits.
void TGassanDataCtl::readExistingChildren()
{
    const bool siten = FGassanData.SitenKanri != 0;
    const TDataListArray rows = catalogueChildren();
    QStringList registered;
    // Both paths are entered because a shared data set's stored path can differ from the local
    // one; only the last part, the folder name, is compared.
    for (const TDataListRec& c : rows)
        registered << lastName(c.LocalPath) << lastName(c.DataPath);
    QStringList names = subFolders(FParentAccDataPath);
    // The provisional row numbers below follow the position in the list, so sorting gives the same
    // numbers at each reading.
    names.sort();
    for (const QString& name : names) {
        if (!isChildFolderName(name))
            continue;
        // Without its catalogue row a folder is a child only when its data
        // set carries the child's kind (or cannot be read: someone holds it).
        if (!registered.contains(name)) {
            const QString folder = childPath(name);
            if (!QFileInfo::exists(folder + QLatin1Char('/') + DataFileName))
                continue;
            const int kind = storedGassanKind(folder);
            if (kind >= 0 && kind != GassanKbnChild)
                continue;
        }
        // The folder as it really is named: a child is never addressed
        // through a rewritten name.
        const int32_t rowNo = static_cast<int32_t>(FGassanChildData.size()) + 1;
        FGassanChildData.push_back({FGassanData.RecNo, rowNo, siten ? name : QString(), childPath(name)});
    }
    // The catalogue's row number replaces the provisional one. A child found third starts with 3,
    // and if its catalogue row says 5 it ends with 5, so later updates and deletions address the
    // right row. A child without a matching row keeps the provisional number.
    for (TGassanChildDataRec& e : FGassanChildData) {
        for (const TDataListRec& c : rows) {
            if (c.DataPath == e.DataPath || c.LocalPath == e.DataPath) {
                e.RowNo = c.RowNo;
                break;
            }
        }
    }
}

// Reads the parent's catalogue row, then its settings, then its expected and its found children.
// The order matters: isChildFolderName uses the expected list, so the folders can be examined only
// after that list is complete.
void TGassanDataCtl::GetGassanData()
{
    if (FParentAccDataPath.isEmpty() || AppType != nvatSA)
        return;
    FDataList.FAppType = AppType;
    FDataList.LocalPathToDataListRecNo(FParentAccDataPath, FParentDataRec);
    TDataListRec row;
    FDataList.InitDataListRecord(row, FParentAccDataPath);
    row.Rec = FParentDataRec;
    FDataList.GetDataListRecord(nvrkRec, row, true);
    FKyoyuKbn = row.NetDrive;
    // The stored path of a shared parent is kept because initChildRow builds the children's
    // catalogue paths from it, not from the local path.
    FKyoyuParentAccDataPath = FKyoyuKbn == 1 ? row.DataPath : QString();

    FGassanData = TGassanDataRec{FParentDataRec, 0, FParentAccDataPath, 0, 0};
    FGassanChildData.clear();
    FGassanChildMaster.clear();

    // Remembered so that only a connection opened here is closed again, on the normal way out as
    // well as after an exception; a caller that was already connected stays connected.
    const bool wasConnected = dm().IBDatabaseDAT.Connected();
    connectDataSet(FParentAccDataPath, false);
    try {
        dm().fnGetAccInfo();
        // A data set that is not yet a parent has no expected children, so the catalogue rows are
        // the only source and the expected list stays empty.
        if (!IsGassanParentKbn(AccInf.GassanDataKbn)) {
            readChildrenFromCatalogue(GassanKbnParent);
        } else {
            FGassanData.SitenKanri = AccInf.SITEN_KANRI;
            FGassanData.SitenCount = AccInf.GassanChildCnt;
            if (AccInf.SITEN_KANRI == 0) {
                // Expected children are named as AddChildData names them: 001 upward.
                for (int32_t i = 0; i < FGassanData.SitenCount; ++i)
                    FGassanChildMaster.push_back({FParentDataRec, i + 1, QString(),
                                                  childPath(QStringLiteral("%1").arg(i + 1, 3, 10, QLatin1Char('0')))});
            } else {
                platform::OwnTransaction own(*FIBSQL1->Transaction());
                try {
                    RunSql(*FIBSQL1, {QStringLiteral("SELECT SCODE FROM SISETUMST"), QStringLiteral("WHERE SCODE<>''"),
                                      QStringLiteral("ORDER BY SCODE")});
                    for (; !FIBSQL1->Eof(); FIBSQL1->Next()) {
                        const QString code = FIBSQL1->FieldByName(QStringLiteral("SCODE")).AsString();
                        FGassanChildMaster.push_back(
                            {FParentDataRec, static_cast<int32_t>(FGassanChildMaster.size()) + 1, code, childPath(code)});
                    }
                    FIBSQL1->Close();
                    // Under branch management the number of branches read replaces the child count
                    // stored in the settings. The assignment comes after the loop, so a failed
                    // reading keeps the stored count.
                    FGassanData.SitenCount = static_cast<int32_t>(FGassanChildMaster.size());
                    own.Commit();
                } catch (const std::exception&) {
                    // The lists read so far stay.
                    FIBSQL1->Close();
                }
            }
            if (QFileInfo(FParentAccDataPath).isDir())
                readExistingChildren();
        }
    } catch (...) {
        if (!wasConnected)
            dm().fnAccDatDisConnected(FParentAccDataPath, true, false, false);
        throw;
    }
    if (!wasConnected)
        dm().fnAccDatDisConnected(FParentAccDataPath, true, false, false);
}

// Counts from the highest numbered subfolder, whether or not it is a child. With 001 and 003
// present, AInc 1 gives "004", so the gap at 002 is not filled, and AInc 0 gives "003", the last
// one, as DeleteChildData needs it. With 999 present, AInc 1 raises the message; a parent folder
// that does not exist gives an empty name.
QString TGassanDataCtl::GetChildFolderName(const QString& AParentPath, int32_t AInc)
{
    if (!QFileInfo(AParentPath).isDir())
        return QString();
    int highest = 0;
    for (const QString& name : subFolders(AParentPath))
        highest = std::max(highest, folderNumber(name));
    const int n = highest + AInc;
    if (n > 999)
        throw EUserMessageError(QStringLiteral("TGassanDataCtl.GetChildFolderName"), QStringLiteral("作成できるフォルダ名は[999]までです。"));
    return QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
}

int TGassanDataCtl::GetChildDataIndex(const QString& APath) const
{
    for (size_t i = 0; i < FGassanChildData.size(); ++i)
        if (FGassanChildData[i].DataPath == APath)
            return static_cast<int>(i);
    return -1;
}

// The highest row number in the list plus AInc: rows 1 to 3 give 4 for AInc 1 and 3 for AInc 0. An
// empty list counts from -1, so AInc 1 then gives 0.
int32_t TGassanDataCtl::GetNextRowNo(int32_t AInc) const
{
    int32_t highest = -1;
    for (const TGassanChildDataRec& e : FGassanChildData)
        highest = std::max(highest, e.RowNo);
    return highest + AInc;
}

// Copies by a backup and a restore through the database service instead of copying the file, which
// gives a consistent copy even while the parent is open. The backup file lies in the target folder
// and is removed on success and on failure.
void TGassanDataCtl::copyParentDatabase(const QString& childFolder)
{
    const QString source = FParentAccDataPath + QLatin1Char('/') + DataFileName;
    const QString target = childFolder + QLatin1Char('/') + DataFileName;
    const QString backup = childFolder + QStringLiteral("/.child-copy.fbk");
    platform::ServiceConnection conn;
    // The stand-alone installation names no server and keeps the connection's default host and
    // port; the others take both from the configured server name.
    if (AppType != nvatSA) {
        const auto server = platform::FbServerAddress::parse(SystemDef.SERVERNAME, FbPort);
        conn.host = server.host;
        conn.port = server.port;
    }
    conn.user = SystemDef.IBUSER;
    conn.password = SystemDef.PASWORD;
    QFile::remove(backup);
    try {
        platform::BackupOptions b;
        b.database = source;
        b.backupFile = backup;
        platform::BackupDatabase(conn, b);
        platform::RestoreOptions r;
        r.backupFile = backup;
        r.database = target;
        // The restore must create the database; it refuses when a file of that name already
        // exists, so nothing is overwritten.
        r.replace = false;
        platform::RestoreDatabase(conn, r);
    } catch (...) {
        QFile::remove(backup);
        throw;
    }
    QFile::remove(backup);
}

// Starts the catalogue record of one child. For a local parent the path is FChildAccDataPath,
// which must therefore be set before the call; for a shared one it is the stored parent path
// joined with the name. The lock is asked for when a child is registered, not when its row is
// deleted.
void TGassanDataCtl::initChildRow(TDataListRec& row, const QString& name, bool setLock) const
{
    if (FKyoyuKbn == 0) {
        FDataList.InitDataListRecord(row, FChildAccDataPath);
    } else {
        // The share's stored form: its own separator, as every writer of its rows.
        FDataList.InitDataListRecord(row, fnDataPathJoin(FKyoyuParentAccDataPath, name));
        row.NetDrive = FKyoyuKbn;
        if (setLock)
            row.KyoyuLock = 1;
    }
}

// Goes through the child folders that have no catalogue row and ends each one's state. A folder
// with a finished child database is registered, one with a bare parent copy or no database is
// cleared away, and one in use or holding something else is left alone. Returns the names
// registered, so that AddChildData does not make the same child twice.
QStringList TGassanDataCtl::settleUnfinishedChildren()
{
    QStringList registeredNow;
    // The catalogue is the stand-alone installation's.
    if (AppType != nvatSA || !FPrepare || FParentAccDataPath.isEmpty() || !QFileInfo(FParentAccDataPath).isDir())
        return registeredNow;
    const TDataListArray rows = catalogueChildren();
    QStringList registered;
    int32_t highestRow = 0;
    for (const TDataListRec& c : rows) {
        registered << lastName(c.LocalPath) << lastName(c.DataPath);
        // The catalogue can hold rows whose folders are gone, so its highest number is taken into
        // account as well as the list's.
        highestRow = std::max(highestRow, c.RowNo);
    }
    QStringList names = subFolders(FParentAccDataPath);
    names.sort();
    for (const QString& name : names) {
        if (!isChildFolderName(name) || registered.contains(name) || !masters::IsPlainCode(name))
            continue;
        const QString folder = childPath(name);
        const QString work = folder + QLatin1Char('/') + ChildWorkFolder;
        // Nothing goes from under another program, nor from an add that
        // still runs elsewhere.
        if (fnDataSetInUse(folder) || fnDataSetInUse(work))
            continue;
        const QString file = folder + QLatin1Char('/') + DataFileName;
        if (QFileInfo::exists(file)) {
            const int kind = storedGassanKind(folder);
            if (kind == GassanKbnChild) {
                // Placed whole; only its catalogue row is missing.
                QDir(work).removeRecursively();
                // registerChild takes the path from this member and the data set's details from
                // FSelDataInfo, so both are filled before it is called.
                FChildAccDataPath = folder;
                FChildSCODE = FGassanData.SitenKanri != 0 ? name : QString();
                try {
                    connectDataSet(folder, true);
                    FDataInfomation.InitRecord(FSelDataInfo);
                    FDataInfomation.GetDataInfoRec(FSelDataInfo);
                    dm().fnAccDatDisConnected(folder, true, false, false);
                    // Takes the number after the highest of both sources: with 4 in the catalogue
                    // and 6 in the list the child gets 7, and the next one settled gets 8.
                    highestRow = std::max(highestRow, GetNextRowNo(0)) + 1;
                    registerChild(name, highestRow);
                    registeredNow << name;
                } catch (const std::exception&) {
                    // A child that cannot be registered keeps its folder and its database, and the
                    // next call tries again. The connection is closed so that the loop can go on
                    // to another folder.
                    if (dm().IBDatabaseDAT.Connected())
                        dm().fnAccDatDisConnected(folder, false, false, false);
                }
                FChildAccDataPath.clear();
                FChildSCODE.clear();
                continue;
            }
            // Another data set (or one that cannot be read) is not ours to
            // remove; the parent's own copy, never reset, is.
            if (!IsGassanParentKbn(kind))
                continue;
            if (!QFile::remove(file))
                continue;
        }
        QDir(work).removeRecursively();
        QFile::remove(folder + QLatin1Char('/') + DataIniFileName);
        // Whatever else the folder holds keeps it.
        QDir().rmdir(folder);
    }
    return registeredNow;
}

// Enters the child in FGassanChildData and writes its catalogue row. ARowNo 0 keeps the number of
// an existing entry or takes the next free one; another value is used as given. FChildAccDataPath
// and FSelDataInfo must already describe this child.
void TGassanDataCtl::registerChild(const QString& name, int32_t ARowNo)
{
    int idx = GetChildDataIndex(FChildAccDataPath);
    if (idx < 0) {
        FGassanChildData.push_back({});
        idx = static_cast<int>(FGassanChildData.size()) - 1;
        FGassanChildData[static_cast<size_t>(idx)].RowNo = ARowNo != 0 ? ARowNo : GetNextRowNo(1);
    } else if (ARowNo != 0) {
        FGassanChildData[static_cast<size_t>(idx)].RowNo = ARowNo;
    }
    // A child that already had an entry keeps its catalogue row number.
    TGassanChildDataRec& e = FGassanChildData[static_cast<size_t>(idx)];
    e.RecNo = FGassanData.RecNo;
    e.SCODE = FGassanData.SitenKanri != 0 ? name : QString();
    e.DataPath = FChildAccDataPath;

    initChildRow(FSelData, name, true);
    FSelData.Rec = e.RecNo;
    FSelData.RowNo = e.RowNo;
    FSelData.GassanDataKbn = GassanKbnChild;
    FDataList.DataInfoRecToDataListRec(FSelDataInfo, FSelData);
    FDataList.UpdateDataListChildRecord(FSelData, 0, true);
}

// Makes one child: settles what an earlier add left, chooses the name, restores a copy of the
// parent in a work folder, resets it there, moves it into place and registers it. With branch
// management AFolder is the branch code and must be given; without it an empty AFolder means the
// next number. False means that no child was added.
bool TGassanDataCtl::AddChildData(const QString& AFolder)
{
    const QStringList settled = settleUnfinishedChildren();
    QString name;
    if (FGassanData.SitenKanri != 0) {
        name = AFolder;
        FChildSCODE = name;
    } else {
        // The child a stopped add placed is the one asked for.
        if (AFolder.isEmpty() && !settled.isEmpty())
            return true;
        name = AFolder.isEmpty() ? GetChildFolderName(FParentAccDataPath, 1) : AFolder;
        FChildSCODE.clear();
    }
    if (name.isEmpty())
        return false;
    if (!masters::IsPlainCode(name)) {
        FChildSCODE.clear();
        return false;
    }
    // The settling above has just registered this very child, so the request is already met.
    if (settled.contains(name)) {
        FChildSCODE.clear();
        return true;
    }
    const QString child = childPath(name);
    const QString work = child + QLatin1Char('/') + ChildWorkFolder;
    FChildAccDataPath = child;
    // Asked before mkpath creates the folder, so that giveUp removes a folder made by this call
    // but keeps one that was there before, with its other contents.
    const bool folderExisted = QFileInfo(child).isDir();
    if (!QDir().mkpath(child))
        return false;
    auto giveUp = [&] {
        QDir(work).removeRecursively();
        // The information file is moved before the database. If the database's move then fails,
        // the information file lies in the child folder without a database and has to go.
        if (!QFileInfo::exists(child + QLatin1Char('/') + DataFileName))
            QFile::remove(child + QLatin1Char('/') + DataIniFileName);
        if (!folderExisted)
            QDir(child).removeRecursively();
        FChildAccDataPath.clear();
        FChildSCODE.clear();
        return false;
    };
    // A child database that exists holds entered figures: never written over.
    if (QFileInfo::exists(child + QLatin1Char('/') + DataFileName)) {
        FChildAccDataPath.clear();
        FChildSCODE.clear();
        return false;
    }
    // A work folder left by a stopped run would hold a database, and the restore does not replace
    // an existing one.
    QDir(work).removeRecursively();
    if (!QDir().mkpath(work))
        return giveUp();
    try {
        copyParentDatabase(work);
    } catch (const std::exception&) {
        return giveUp();
    }
    platform::crashPoint("gassan.child-restored");
    // AccDataSyokika works on the folder in this member, so it points at the work folder for the
    // reset and goes back to the child's folder before registerChild uses it.
    FChildAccDataPath = work;
    try {
        AccDataSyokika();
    } catch (const std::exception&) {
        // A failed reset can leave the data set connected; it is closed first, because giveUp
        // deletes the folder the open database lies in.
        if (dm().IBDatabaseDAT.Connected())
            dm().fnAccDatDisConnected(work, false, false, false);
        return giveUp();
    }
    FChildAccDataPath = child;
    platform::crashPoint("gassan.child-reset");
    // The information file first: the database under the child's own name
    // is what makes the folder a child.
    // The child's files are open to whoever may use the parent's.
    for (const QString& name : {DataIniFileName, DataFileName})
        platform::KeepAccessOf(FParentAccDataPath + QLatin1Char('/') + name, work + QLatin1Char('/') + name);
    // QFile::rename does not overwrite, so an information file left in the child's folder would
    // block the move.
    QFile::remove(child + QLatin1Char('/') + DataIniFileName);
    QFile::rename(work + QLatin1Char('/') + DataIniFileName, child + QLatin1Char('/') + DataIniFileName);
    if (!QFile::rename(work + QLatin1Char('/') + DataFileName, child + QLatin1Char('/') + DataFileName))
        return giveUp();
    platform::crashPoint("gassan.child-placed");
    QDir(work).removeRecursively();

    registerChild(name, 0);
    FChildAccDataPath.clear();
    FChildSCODE.clear();
    return true;
}

// Empties a full copy of the parent: balances, budgets, entries, counters and consolidation
// records go, while the accounts and other master data stay. The changes to the tables run in one
// transaction. On failure the error is reported and passed on with the data set still connected,
// so the caller has to close it.
void TGassanDataCtl::AccDataSyokika()
{
    if (FChildAccDataPath.isEmpty())
        return;
    const QString child = FChildAccDataPath;
    connectDataSet(child, true);
    dm().fnGetAccInfo();
    auto stage = [this](const char* text) {
        // Only a child with a branch code shows these stage texts; for numbered children the text
        // set by ChildDataSaisakusei stays in view.
        if (!FChildSCODE.isEmpty())
            progress(QString::fromUtf8(text).arg(FChildSCODE));
    };
    auto exec = [this](const QStringList& lines, const platform::SqlValues& params = {}) {
        RunSql(*FIBSQL1, lines, params);
        FIBSQL1->Close();
    };
    try {
        platform::OwnTransaction own(*FIBSQL1->Transaction());
        stage("分散データ[%1]の作成中です(監査情報クリア)…");
        exec({QStringLiteral("UPDATE ACCDEF1"), QStringLiteral("SET KANSA_FIXDATE=:KANSA_FIXDATE,KANSA_DATE=:KANSA_DATE,KANSA_LOCK=:KANSA_LOCK"),
              QStringLiteral("WHERE REC=1")},
             {{QStringLiteral("KANSA_FIXDATE"), std::monostate{}}, {QStringLiteral("KANSA_DATE"), std::monostate{}},
              {QStringLiteral("KANSA_LOCK"), 0}});

        stage("分散データ[%1]の作成中です(残高クリア)…");
        QStringList kakozan{QStringLiteral("UPDATE KAKOZAN SET KISHU=0,")};
        // Eight lines of two periods each cover the periods 1 to 16: n=1 writes the fields ending
        // in _1 and _2, n=15 those ending in _15 and _16. Each piece ends with a comma, so the
        // TRIGGER_SWITCH assignment after the loop has to close the list.
        for (int n = 1; n <= 16; n += 2) {
            QString line;
            for (int k = n; k <= n + 1; ++k)
                line += QStringLiteral("KOMIZAN_%1=0,NUKIZAN_%1=0,IKKATSU_%1=0,HAIBUN_%1=0,").arg(k);
            kakozan << line;
        }
        kakozan << QStringLiteral("TRIGGER_SWITCH=1");
        exec(kakozan);
        exec({QStringLiteral("UPDATE KAMOKU_SZ SET KAISIZAN=0,"),
              QStringLiteral("HAIBUN01=0,HAIBUN02=0,HAIBUN03=0,HAIBUN04=0,HAIBUN05=0,HAIBUN06=0,"),
              QStringLiteral("HAIBUN07=0,HAIBUN08=0,HAIBUN09=0,HAIBUN10=0,HAIBUN11=0,HAIBUN12=0,"),
              QStringLiteral("HAIBUN13=0,HAIBUN14=0,HAIBUN15=0,HAIBUN16=0,KAKOZAN=0,KISHU_KOMI=0,KISHU_NUKI=0")});
        // The second and third budget series and the entered actual figures
        // (read in place of the journal's) are the parent's figures too.
        exec({QStringLiteral("UPDATE KAMOKU_MS SET KAR_NUK=0,KAR_TAX=0,KAS_NUK=0,KAS_TAX=0,"),
              QStringLiteral("BYOSAN=0,BYOSOKU=0,RYOSAN=0,KAR_IKKATSU=0,KAS_IKKATSU=0,"),
              QStringLiteral("BYOSAN2=0,BYOSAN3=0,RW_JISSEKI_KBN=0,RW_JISSEKI=0")});
        exec({QStringLiteral("UPDATE KAMOKU_TAX SET KAR=0,KAS=0")});
        exec({QStringLiteral("UPDATE SISETUMST SET SIWAKECOUNT=0")});
        // Cost-unit opening balances too: a copy of a consolidated parent
        // would otherwise bring the children's sum into the next run.
        exec({QStringLiteral("UPDATE KOBETU_KAMOKU SET KAISIZAN=0")});

        stage("分散データ[%1]の作成中です(仕訳クリア)…");
        // The entries' link rows go with the entries.
        for (const char* table : {"SIWAKE", "SIWAKE2", "KAKOSIWAKE1", "KAKOSIWAKE2", "KS_SISAN"})
            exec({QStringLiteral("DELETE FROM %1").arg(QLatin1String(table))});
        // So do the records of the files imported into the parent.
        TSiwakeTextIO::ForgetImportsOfDeletedEntries(FIBSQL1->Transaction());
        // Numbering in the child starts again at 1. Generators lie outside transaction control, so
        // a rollback does not bring their values back; that does no harm here because AddChildData
        // discards the copy when the reset fails.
        exec({QStringLiteral("SET GENERATOR SIWAKE_REC_GEN TO 0")});
        // Covers SIWAKE00_GEN to SIWAKE99_GEN; the number is padded to two digits, so 7 gives
        // SIWAKE07_GEN.
        for (int n = 0; n <= 99; ++n)
            exec({QStringLiteral("SET GENERATOR SIWAKE%1_GEN TO 0").arg(n, 2, 10, QLatin1Char('0'))});
        exec({QStringLiteral("SET GENERATOR KSSISAN_GEN TO 0")});

        // A copy of a parent in the middle of a consolidation carries its mark
        // and the record of the children taken.
        exec({QStringLiteral("DELETE FROM ACCREG"), QStringLiteral("WHERE AGROUP=:AGROUP AND ACODE=:ACODE")},
             {{QStringLiteral("AGROUP"), RegGroup}, {QStringLiteral("ACODE"), UnfinishedMarkCode}});
        exec({QStringLiteral("DELETE FROM ACCREG"), QStringLiteral("WHERE AGROUP=:AGROUP")},
             {{QStringLiteral("AGROUP"), TakenChildGroup}});
        exec({QStringLiteral("DELETE FROM ACCREG_BLOB_BINARY"), QStringLiteral("WHERE FGROUP=:FGROUP")},
             {{QStringLiteral("FGROUP"), TakenEntriesGroup}});
        // From here the copy counts as a child and no longer as a parent. readExistingChildren and
        // settleUnfinishedChildren tell a finished child by this value when its catalogue row is
        // missing.
        PutAccRegValue(RegGroup, RegKbn, RegInteger, QVariant(qint64(GassanKbnChild)));
        PutAccRegValue(RegGroup, RegCount, RegInteger, QVariant(qint64(0)));
        // Every child its own identity, whatever the copied parent carried.
        fnGiveChildIdentity(*FIBSQL1->Database(), *FIBSQL1->Transaction(), true);

        if (AccInf.ZaimuDataType == nvztTolvane) {
            stage("分散データ[%1]の作成中です(施設調整)…");
            // Only the row with the blank code and the child's own branch remain in the branch
            // table.
            exec({QStringLiteral("DELETE FROM SISETUMST"), QStringLiteral("WHERE (SCODE NOT IN (:SCODE1, :SCODE2))")},
                 {{QStringLiteral("SCODE1"), QStringLiteral(" ")}, {QStringLiteral("SCODE2"), FChildSCODE}});
            if (FChildSCODE == QLatin1String("00")) {
                // Finds the accounts that have a single row over all codes and deletes that row if
                // it is the blank-code one. An account with rows for blank and 00 counts 2 and
                // stays; one with only a blank row counts 1 and goes. If the single row has
                // another code, the deletion matches nothing.
                RunSql(*FIBSQL2, {QStringLiteral("SELECT ' ' AS SCODE,KCODE,HCODE,BCODE FROM KAMOKU_SZ"),
                                  QStringLiteral("GROUP BY KCODE,HCODE,BCODE"), QStringLiteral("HAVING COUNT(SCODE)=1")});
                for (; !FIBSQL2->Eof(); FIBSQL2->Next())
                    exec({QStringLiteral("DELETE FROM KAMOKU_SZ"),
                          QStringLiteral("WHERE SCODE=:SCODE AND KCODE=:KCODE AND HCODE=:HCODE AND BCODE=:BCODE")},
                         {{QStringLiteral("SCODE"), FIBSQL2->FieldByName(QStringLiteral("SCODE")).AsString()},
                          {QStringLiteral("KCODE"), FIBSQL2->FieldByName(QStringLiteral("KCODE")).AsString()},
                          {QStringLiteral("HCODE"), FIBSQL2->FieldByName(QStringLiteral("HCODE")).AsString()},
                          {QStringLiteral("BCODE"), FIBSQL2->FieldByName(QStringLiteral("BCODE")).AsString()}});
                FIBSQL2->Close();
            }
        }
        own.Commit();
    } catch (const std::exception& e) {
        FIBSQL1->Close();
        FIBSQL2->Close();
        masters::ReportListError(e, QStringLiteral("TGassanDataCtl.AccDataSyokika"),
                                 QStringLiteral("分散入力用データの初期化に失敗しました。"));
        throw;
    }
    // Read while the child is still open, because registerChild copies these details into the
    // catalogue row after the data set has been closed.
    FDataInfomation.InitRecord(FSelDataInfo);
    FDataInfomation.GetDataInfoRec(FSelDataInfo);
    dm().fnAccDatDisConnected(child, true, false, false);
}

// Deletes a child's folder first and its catalogue row and list entry afterwards. Without branch
// management an empty AFolder means the highest numbered folder. The result speaks of the folder
// alone: true also when the child had no entry in the list.
bool TGassanDataCtl::DeleteChildData(const QString& AFolder)
{
    QString name;
    if (FGassanData.SitenKanri != 0) {
        name = AFolder;
        FChildSCODE = name;
    } else {
        name = AFolder.isEmpty() ? GetChildFolderName(FParentAccDataPath, 0) : AFolder;
        FChildSCODE.clear();
    }
    if (name.isEmpty() || !masters::IsPlainCode(name)) {
        FChildSCODE.clear();
        return false;
    }
    // A child someone is on keeps its folder and its catalogue row.
    if (!childrenFree(FParentAccDataPath, {name})) {
        FChildSCODE.clear();
        return false;
    }
    FChildAccDataPath = childPath(name);
    const bool deleted = QDir(FChildAccDataPath).removeRecursively() && !QFileInfo::exists(FChildAccDataPath);
    // A folder that could not be deleted keeps its catalogue row: its data
    // set stays reachable.
    const int idx = GetChildDataIndex(FChildAccDataPath);
    if (deleted && idx >= 0) {
        initChildRow(FSelData, name, false);
        FSelData.Rec = FGassanChildData[static_cast<size_t>(idx)].RecNo;
        FSelData.RowNo = FGassanChildData[static_cast<size_t>(idx)].RowNo;
        FSelData.GassanDataKbn = GassanKbnChild;
        FDataList.DeleteDataListChildRecord(FSelData, false);
        // The later entries move down by one, so a loop over the list must run backwards or stay
        // at its index after a successful deletion.
        FGassanChildData.erase(FGassanChildData.begin() + idx);
    }
    FChildAccDataPath.clear();
    FChildSCODE.clear();
    return deleted;
}

// Foretells which folders ChildDataSaisakusei will delete, so that they can be checked for users
// beforehand. It has to follow the same choice as DeleteChildData: with folders 001 to 005 and
// three children expected, it names 005 and 004.
QStringList TGassanDataCtl::childrenToDelete() const
{
    QStringList names;
    if (FGassanData.SitenKanri == 0) {
        // The highest numbered folders, one per child too many.
        const size_t d = FGassanChildData.size();
        const size_t m = FGassanChildMaster.size();
        if (d <= m || !QFileInfo(FParentAccDataPath).isDir())
            return names;
        std::vector<int> numbers;
        for (const QString& name : subFolders(FParentAccDataPath))
            numbers.push_back(folderNumber(name));
        std::sort(numbers.begin(), numbers.end(), std::greater<>());
        // Two folder names can read as the same number, such as "1" and "001"; counted twice, they
        // would use up a place meant for the next lower folder.
        numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
        for (size_t i = 0; i < d - m && i < numbers.size(); ++i)
            names << QStringLiteral("%1").arg(numbers[i], 3, 10, QLatin1Char('0'));
        return names;
    }
    for (const TGassanChildDataRec& e : FGassanChildData) {
        const bool expected = std::any_of(FGassanChildMaster.begin(), FGassanChildMaster.end(),
                                          [&](const TGassanChildDataRec& m) { return m.DataPath == e.DataPath; });
        if (!expected)
            names << QFileInfo(e.DataPath).fileName();
    }
    return names;
}

// Brings the found children into line with the expected ones, by number without branch management
// and by path with it. Missing children are made before surplus ones are deleted. A failure does
// not stop the run; the result is true only when each step succeeded.
bool TGassanDataCtl::ChildDataSaisakusei()
{
    bool ok = true;
    // What a stopped add left is cleared away or registered before anything
    // is counted as made or to be made.
    settleUnfinishedChildren();
    // Nobody may be on a child the alignment would delete: asked for all of
    // them before anything is made or removed, so a refused alignment leaves
    // the children as they were.
    if (!childrenFree(FParentAccDataPath, childrenToDelete()))
        return false;
    // The parent's branch management as Prepare read it (the data set's own
    // settings are gone once it is closed again).
    if (FGassanData.SitenKanri == 0) {
        progress(QStringLiteral("分散データの整合処理中です…"));
        // Both counts are fixed before the loops because adding and deleting change the list. At
        // most one loop runs: with 2 found and 4 expected two children are added, with 5 found and
        // 3 expected two are deleted.
        const size_t d = FGassanChildData.size();
        const size_t m = FGassanChildMaster.size();
        for (size_t i = d; i < m; ++i)
            ok = AddChildData(QString()) && ok;
        for (size_t i = m; i < d; ++i)
            ok = DeleteChildData(QString()) && ok;
        return ok;
    }
    for (const TGassanChildDataRec& m : TGassanChildDataArray(FGassanChildMaster)) {
        if (GetChildDataIndex(m.DataPath) >= 0)
            continue;
        progress(QStringLiteral("分散データ[%1]の作成中です…").arg(m.SCODE));
        ok = AddChildData(m.SCODE) && ok;
    }
    size_t i = 0;
    while (i < FGassanChildData.size()) {
        const TGassanChildDataRec e = FGassanChildData[i];
        const bool expected = std::any_of(FGassanChildMaster.begin(), FGassanChildMaster.end(),
                                          [&](const TGassanChildDataRec& m) { return m.DataPath == e.DataPath; });
        if (expected) {
            ++i;
            continue;
        }
        progress(QStringLiteral("分散データ[%1]の削除中です…").arg(e.SCODE));
        const bool deleted = DeleteChildData(QFileInfo(e.DataPath).fileName());
        ok = deleted && ok;
        // A successful deletion has removed the entry, so the next one already stands at i. Only
        // after a failure does the index move on; otherwise the loop would try the same child
        // forever.
        if (!deleted)
            ++i;
    }
    return ok;
}

// Deletes all children the catalogue knows for this parent and needs only the parent's path, not
// Prepare: it looks up the record number and sharing state itself. Child folders without a
// catalogue row are not touched.
bool TGassanDataCtl::ChildDataZenSakujyo()
{
    if (FParentAccDataPath.isEmpty())
        return false;
    TDataListRec row;
    FDataList.InitDataListRecord(row, FParentAccDataPath);
    FDataList.GetDataListRecord(nvrkPath, row, true);
    FParentDataRec = row.Rec;
    FKyoyuKbn = row.NetDrive;
    FKyoyuParentAccDataPath = FKyoyuKbn == 1 ? row.DataPath : QString();
    FGassanChildData.clear();
    FGassanChildMaster.clear();
    readChildrenFromCatalogue(GassanKbnParent);
    // All or nothing: every child is asked about before the first one goes.
    QStringList names;
    for (const TGassanChildDataRec& e : FGassanChildData)
        names << QFileInfo(e.DataPath).fileName();
    if (!childrenFree(FParentAccDataPath, names))
        return false;
    bool ok = true;
    // Runs from the end because DeleteChildData erases the entry it has dealt with; the indexes
    // still to come stay valid. A child that fails is passed over and makes the result false.
    for (int i = static_cast<int>(FGassanChildData.size()) - 1; i >= 0; --i)
        ok = DeleteChildData(QFileInfo(FGassanChildData[static_cast<size_t>(i)].DataPath).fileName()) && ok;
    return ok;
}

// Stores the kind and the number of children in the parent's own register. Unlike GetGassanData it
// closes the data connection at the end in any case, even if the caller had it open before.
void TGassanDataCtl::SetGassanDataKbn(uint8_t AKbn, int32_t ACount)
{
    if (FParentAccDataPath.isEmpty())
        return;
    connectDataSet(FParentAccDataPath, false);
    try {
        // A normal or child data set has no children, so the count given is ignored and 0 is
        // stored.
        const int32_t count = AKbn == GassanKbnNormal || AKbn == GassanKbnChild ? 0 : ACount;
        PutAccRegValue(RegGroup, RegKbn, RegInteger, QVariant(qint64(AKbn)));
        PutAccRegValue(RegGroup, RegCount, RegInteger, QVariant(qint64(count)));
    } catch (...) {
        dm().fnAccDatDisConnected(FParentAccDataPath, true, true, false);
        throw;
    }
    dm().fnAccDatDisConnected(FParentAccDataPath, true, true, false);
}

// Lists the catalogue's children of the parent at ALocalPath in path order, with their local paths
// derived from the caller's spelling of the parent's path. An empty path gives false. Outside the
// stand-alone installation the answer is true with an empty list.
bool TGassanDataCtl::GetChildDataList(const QString& ALocalPath, TDataListArray& AChildData)
{
    AChildData.clear();
    if (ALocalPath.trimmed().isEmpty())
        return false;
    if (AppType != nvatSA)
        return true;
    platform::OwnTransaction own(*FIBSQL_DEF1->Transaction());
    try {
        int32_t rec = 0;
        QString parentPath;
        RunSql(*FIBSQL_DEF1, {QStringLiteral("SELECT REC,PASNAME FROM DATALIST"),
                              QStringLiteral("WHERE (GROUPID=:GROUPID) AND (UPPER(PASNAME)=:PASNAME)")},
               {{QStringLiteral("GROUPID"), SystemDef.GROUPID}, {QStringLiteral("PASNAME"), ALocalPath.toUpper()}});
        // If several rows match, the last one read counts. Without a match rec stays 0 and
        // parentPath empty, and the local paths below then equal the stored ones.
        for (; !FIBSQL_DEF1->Eof(); FIBSQL_DEF1->Next()) {
            rec = FIBSQL_DEF1->FieldByName(QStringLiteral("REC")).AsInteger();
            parentPath = FIBSQL_DEF1->FieldByName(QStringLiteral("PASNAME")).AsString();
        }
        FIBSQL_DEF1->Close();
        RunSql(*FIBSQL_DEF1,
               {QStringLiteral("SELECT REC,ROWNO,ENTTEXT,SHOUGOU,PASNAME,NETDRIVE,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,DATALOCK,KYOYULOCK,"
                               "TANTOU,VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT,GASSAN FROM CHILD_DATALIST"),
                QStringLiteral("WHERE (REC=:REC AND GROUPID=:GROUPID)"), QStringLiteral("ORDER BY PASNAME")},
               {{QStringLiteral("REC"), rec}, {QStringLiteral("GROUPID"), SystemDef.GROUPID}});
        auto str = [this](const char* n) { return FIBSQL_DEF1->FieldByName(QLatin1String(n)).AsString(); };
        auto num = [this](const char* n) { return FIBSQL_DEF1->FieldByName(QLatin1String(n)).AsInteger(); };
        for (; !FIBSQL_DEF1->Eof(); FIBSQL_DEF1->Next()) {
            TDataListRec r;
            r.Rec = num("REC");
            r.RowNo = num("ROWNO");
            r.Group = SystemDef.GROUPID;
            r.DataListName = str("ENTTEXT");
            r.Display_DataListName = r.DataListName;
            r.Shougou = str("SHOUGOU");
            r.Nendo = num("NENDO");
            r.Kishu = FIBSQL_DEF1->FieldByName(QStringLiteral("KISHU")).AsDateTime();
            r.Kimatu = FIBSQL_DEF1->FieldByName(QStringLiteral("KIMATU")).AsDateTime();
            r.Kikan = QStringLiteral("%1 ～ %2").arg(r.Kishu.toQDate().toString(QStringLiteral("yyyy/MM/dd")),
                                                    r.Kimatu.toQDate().toString(QStringLiteral("yyyy/MM/dd")));
            r.NetDrive = num("NETDRIVE");
            r.DataPath = str("PASNAME");
            // The parent's stored path is replaced whatever its letter case.
            r.LocalPath = r.DataPath;
            // With the parent stored as D:\Data\A and asked for as d:\data\a, the child
            // D:\Data\A\001 gets the local path d:\data\a\001; DataPath keeps the stored spelling.
            if (!parentPath.isEmpty())
                r.LocalPath.replace(parentPath, ALocalPath, Qt::CaseInsensitive);
            r.Tanto = num("TANTOU");
            r.DataKbn = num("DATATYPE");
            r.CodeKbn = num("CODETYPE");
            r.DataLock = num("DATALOCK");
            r.KyoyuLock = num("KYOYULOCK");
            r.VerMajor = num("VER_MAJOR");
            r.VerMinor = num("VER_MINOR1");
            r.VerRevision = num("VER_MINOR2");
            r.VerText = str("VER_TEXT");
            r.GassanDataKbn = static_cast<uint8_t>(num("GASSAN"));
            AChildData.push_back(std::move(r));
        }
        FIBSQL_DEF1->Close();
        own.Commit();
        return true;
    } catch (const EIBError& e) {
        // The statement is closed and the transaction ended before the error is reported. The rows
        // read so far are dropped, so the caller never gets part of a list together with false.
        // Exceptions other than EIBError pass through to the caller.
        FIBSQL_DEF1->Close();
        own.Finish();
        pcErrFbAccess(e, QStringLiteral("TGassanDataCtl.GetLocalPathToData"), QString(), true);
        AChildData.clear();
        return false;
    }
}
