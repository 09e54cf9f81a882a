#include "datasets/core/DataMarks.h"

#include "common/uAccDbLink.h"
#include "common/uAccFunction2.h"
#include "common/uAccRecord.h"
#include "datasets/core/DataPath.h"
#include "datasets/core/z5ComDataSentaku.h"
#include "platform/core/FileAccess.h"
#include "platform/db/DatabaseHold.h"
#include "platform/db/FbServerAddress.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"
#include "platform/ini/IniFile.h"
#include "platform/os/FileOps.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcMarks, "nv.datasets.marks")

const QString DataMarkLockName = QStringLiteral(".nvbusy.lock");
const QString PasteEntryPrefix = QStringLiteral(".nvpaste-");
const QString PasteAsidePrefix = QStringLiteral(".nvpaste-old-");
const QString PasteDonePrefix = QStringLiteral(".nvpaste-done-");
const QString PasteNewNamesFile = QStringLiteral(".nvpaste-new");

namespace {

const QString SecDataSts = QStringLiteral("DATASTS");
const QString WorkKey = QStringLiteral("WORK");
const QDir::Filters EveryEntry = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;

// The marks this process holds: folder -> the locked file's descriptor.
std::mutex heldMutex;
QHash<QString, int>& heldMarks()
{
    static QHash<QString, int> held;
    return held;
}

QString markKey(const QString& folder)
{
    return QDir::cleanPath(QFileInfo(fnDataPathToLocal(folder)).absoluteFilePath());
}

QString lockFileOf(const QString& key) { return QDir(key).filePath(DataMarkLockName); }

// Whether the folder holds a mark's lock file (a dangling link counts): one
// lstat, the only look a folder without a mark of this program costs.
bool lockFileLeft(const QString& key)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(lockFileOf(key)).constData(), &st) == 0;
}

// Whether this process holds the mark of the folder: a lock whose file was
// removed with its folder (and the folder made again) holds nothing, and is
// dropped. The caller holds heldMutex.
bool heldFresh(const QString& key)
{
    const auto it = heldMarks().find(key);
    if (it == heldMarks().end())
        return false;
    struct stat held {}, now {};
    if (::fstat(it.value(), &held) == 0 && ::stat(QFile::encodeName(lockFileOf(key)).constData(), &now) == 0
        && held.st_dev == now.st_dev && held.st_ino == now.st_ino)
        return true;
    ::close(it.value());
    heldMarks().erase(it);
    return false;
}

bool removeEntry(const QString& path)
{
    const QFileInfo fi(path);
    if (!fi.exists() && !fi.isSymLink())
        return true;
    return fi.isDir() && !fi.isSymLink() ? QDir(path).removeRecursively() : QFile::remove(path);
}

bool renameEntry(const QString& from, const QString& to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// A names file a paste writes holds one line for each entry it brings into
// the folder; anything larger, or what is not a plain file (a link, a FIFO,
// a device), was not written by a paste and is not read.
constexpr qint64 NamesFileLimit = 1024 * 1024;

QStringList readNames(const QString& file)
{
    const QFileInfo fi(file);
    if (!fi.isFile() || fi.isSymLink() || fi.size() > NamesFileLimit) {
        if (fi.exists() || fi.isSymLink())
            qCWarning(lcMarks).noquote() << "refused: not a names file a paste writes:" << file;
        return {};
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.read(NamesFileLimit)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The path of an entry a leftover of the folder names, or an empty string
// when the name is not one entry of the folder itself (a separator, "..",
// an absolute path, a link leading out): such a name is refused and logged,
// and nothing is done with it.
QString entryInside(const QString& folder, const QString& name, const char* what)
{
    QString why;
    const QString path = platform::fileops::isPlainEntryName(name) ? platform::fileops::pathInside(folder, name, &why)
                                                                   : QString();
    if (path.isEmpty())
        qCWarning(lcMarks).noquote() << "refused:" << what << "names what is not an entry of" << folder << ":" << name
                                     << why;
    return path;
}

// A folder of the folder's own (a paste's aside folder): a real folder, never
// a link to one.
bool isOwnFolder(const QString& path)
{
    const QFileInfo fi(path);
    return fi.isDir() && !fi.isSymLink();
}

// Work files a road keeps outside the data folder are noted in the program's
// own work folder, one notes file for each data folder: what a data folder
// holds never names a file outside it for removal.
QString outsideNotesFile(const QString& key)
{
    const QString temp = fnExcludeDelim(SystemDef.APPTEMP);
    if (temp.isEmpty() || key.isEmpty())
        return {};
    return QDir(temp).filePath(QStringLiteral(".nvwork/")
                               + QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex()));
}

// A stopped road's work file: only a plain file is removed, never a folder or
// what a link points to.
void removeWorkFile(const QString& path)
{
    const QFileInfo fi(path);
    if (!fi.isFile() || fi.isSymLink())
        return;
    qCInfo(lcMarks).noquote() << "a stopped road's work file is removed:" << path;
    QString why;
    if (!platform::fileops::removePath(path, &why))
        qCWarning(lcMarks).noquote() << "the work file could not be removed:" << why;
}

// The work files noted for the folder's mark: those the information file
// names inside the folder, and those this program noted outside it.
void removeNotedWork(const QString& folder)
{
    {
        const platform::IniReader ini(fnDataInfoIniFileName(folder));
        if (ini.Found())
            for (QString name : ini.ReadString(SecDataSts, WorkKey, QString()).split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
                // Earlier builds noted a work file by its full path: one that
                // lies directly in this folder is still its own entry.
                const QFileInfo noted(fnDataPathToLocal(name));
                if (!platform::fileops::isPlainEntryName(name) && noted.isAbsolute()
                    && platform::fileops::canonicalize(noted.absolutePath()) == platform::fileops::canonicalize(folder))
                    name = noted.fileName();
                if (const QString path = entryInside(folder, name, "the information file's work list"); !path.isEmpty())
                    removeWorkFile(path);
            }
    }
    const QString notes = outsideNotesFile(folder);
    if (notes.isEmpty())
        return;
    for (const QString& file : readNames(notes))
        removeWorkFile(file);
    QFile::remove(notes);
}

// The catalogue row of the folder names the data set the folder holds now
// (a paste or restore that was stopped after its files were placed).
void rewriteCatalogueRow(const QString& folder)
{
    const TAccDbLink& link = AccDbLink();
    if (!link.IBDatabaseDEF || !link.IBDatabaseDEF->Connected() || !QFileInfo::exists(QDir(folder).filePath(DataFileName)))
        return;
    // Reading the data set takes the data connection: a data set open there
    // (the one being worked on) is never closed for this; the list update
    // rewrites the row later.
    if (link.IBDatabaseDAT && link.IBDatabaseDAT->Connected()) {
        qCInfo(lcMarks).noquote() << "a data set is open: the catalogue row of" << folder << "is left to the list update";
        return;
    }
    try {
        TDataInfomation info;
        info.SetAppType(nvatSA);
        TDataInfomationRec rec;
        if (info.GetDataInfoRec(folder, rec) != 1)
            return;
        TDataSentakuListCtl catalogue;
        catalogue.FAppType = nvatSA;
        TDataListRec row;
        row.DataPath = folder;
        catalogue.GetDataListRecord(nvrkPath, row, false);
        if (row.Rec <= 0 || markKey(row.LocalPath.isEmpty() ? row.DataPath : row.LocalPath) != folder)
            return;
        // The same client's data set back in its folder (its own backup, the
        // old data set of a paste undone) keeps what the catalogue holds and
        // the data set leaves empty (a client code typed only into the
        // catalogue). Another company's data set is described by itself
        // alone, as a finished paste or restore describes it: nothing of the
        // client it replaced stays in the information file or the row. The
        // held list name is taken only when the held information file
        // describes that company (a paste's staged file carries the copy's
        // list name), never the replaced client's.
        const bool replaced = fnIsAnotherCompany(row.Shougou, rec.Shougou);
        TDataInfomationRec held;
        info.ReadIniFile(folder, held);
        if (!held.DataListName.isEmpty() && (!replaced || held.Shougou.trimmed() == rec.Shougou.trimmed()))
            rec.DataListName = held.DataListName;
        if (replaced)
            info.WriteIniFileReplaced(folder, rec);
        catalogue.DataInfoRecToDataListRec(rec, row, replaced);
        row.Data_Status = nvdbOK;
        if (catalogue.UpdateDataListRecord(row, 0, false))
            qCInfo(lcMarks).noquote() << "the catalogue row" << row.Rec << "names the data set in" << folder << "again";
    } catch (const std::exception& e) {
        qCWarning(lcMarks) << "the catalogue row of" << folder << "could not be rewritten:" << e.what();
    }
}

} // namespace

QStringList fnDataMarkScratchFiles(const QString& AFolder)
{
    const QString folder = fnExcludeDelim(AFolder);
    const QString data = fnDataPathJoin(folder, DataFileName);
    return {data + QStringLiteral(".restoring"), data + QStringLiteral(".fbk.restoring"),
            data + QStringLiteral(".mynumber.restoring"), fnDataPathJoin(folder, QStringLiteral(".nvpaste-file"))};
}

QStringList fnRebuildWorkFiles(const QString& AFolder)
{
    const QString folder = fnExcludeDelim(AFolder);
    const auto named = [&folder](const QString& file, const QString& ext) {
        const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
        return fnDataPathJoin(folder, (dot < 0 ? file : file.left(dot)) + ext);
    };
    return {named(DataFileName, QStringLiteral(".fd_")), named(DataBackupFileName, QStringLiteral(".fb_"))};
}

namespace {

// Every file a stopped road may leave beside a server's data set.
QStringList serverLeftovers(const QString& folder)
{
    return fnDataMarkScratchFiles(folder) + fnRebuildWorkFiles(folder);
}

QStringList markParams()
{
    const QString user = SystemDef.IBUSER.isEmpty() ? QStringLiteral("SYSDBA") : SystemDef.IBUSER;
    return {QStringLiteral("user_name=") + user, QStringLiteral("password=") + SystemDef.PASWORD};
}

// Takes a stopped rebuild's lock (`lock`, see fnRoadDataLock) off the
// catalogue rows of the folder: only that lock, so a lock any other road or
// a take-out wrote since stays. True when no row holds it any more.
bool unlockStoppedRebuildRow(const QString& folder, int32_t lock)
{
    if (!fnIsRebuildDataLock(lock))
        return true;
    const TAccDbLink& link = AccDbLink();
    if (!link.IBDatabaseDEF || !link.IBTransactionDEF || !link.IBDatabaseDEF->Connected())
        return false;
    try {
        platform::OwnTransaction own(*link.IBTransactionDEF);
        int rows = 0;
        // The folder's row is in the main catalogue or a data place's, as
        // the state check reads it.
        for (const QString& table : {QStringLiteral("DATALIST"), QStringLiteral("DATALIST_EX")}) {
            TIBSQL q(link.IBDatabaseDEF, link.IBTransactionDEF);
            q.SQL.Add(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET DATALOCK=0"));
            q.SQL.Add(QStringLiteral("WHERE UPPER(PASNAME)=:PASNAME AND GROUPID=:GROUPID AND DATALOCK=:DATALOCK"));
            q.ParamByName(QStringLiteral("PASNAME")).SetAsString(folder.toUpper());
            q.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(SystemDef.GROUPID);
            q.ParamByName(QStringLiteral("DATALOCK")).SetAsInteger(lock);
            q.ExecQuery();
            rows += q.RowsAffected();
        }
        own.Commit();
        qCInfo(lcMarks).noquote() << "the lock of a stopped rebuild was taken off" << rows << "row(s) of" << folder;
        return true;
    } catch (const std::exception& e) {
        qCWarning(lcMarks).noquote() << "the lock of a stopped rebuild on" << folder << "could not be taken off:" << e.what();
        return false;
    }
}

// The look at a server's data set no run marks: the files a stopped road
// left beside it go, and a rebuild stopped after it had put its rebuilt
// file in place, or before it noted any placing with the data set it began
// with still in place (nothing of it replaced), has its row's lock taken off
// (`unlocked`), as the rebuild would have done.
bool settleOne(const QString& folder, bool* unlocked = nullptr)
{
    const QString data = fnDataPathJoin(folder, DataFileName);
    const QString name = platform::FbServerAddress::parse(SystemDef.SERVERNAME, FbPort).attachName(data);
    const auto unlock = [&folder, unlocked](int32_t lock) {
        const bool done = unlockStoppedRebuildRow(folder, lock);
        if (done && unlocked)
            *unlocked = true;
        return done;
    };
    if (platform::SettleStoppedRuns(name, markParams(), [&folder] { fnRemoveServerScratchFiles(folder); }, unlock)) {
        qCInfo(lcMarks).noquote() << "the files a stopped road left beside" << data << "were looked at";
        platform::SettleStoppedBeforePlacing(name, markParams(), unlock);
        return true;
    }
    qCInfo(lcMarks).noquote() << "a run still works beside" << data << "or cannot be told";
    return false;
}

} // namespace

void fnRemoveServerScratchFiles(const QString& AFolder)
{
    if (!DataInfoHooks.AccFileExists || !DataInfoHooks.AccDeleteFile)
        return;
    for (const QString& f : serverLeftovers(AFolder))
        if (DataInfoHooks.AccFileExists(f, AppType) && !DataInfoHooks.AccDeleteFile(f, AppType))
            qCWarning(lcMarks).noquote() << "a stopped road's work file could not be removed:" << f;
}

void fnSettleStoppedServerRoads(const QStringList& AFolders)
{
    if (AppType == nvatSA || !DataInfoHooks.AccFileExists || !DataInfoHooks.AccDeleteFile)
        return;
    for (const QString& f : AFolders) {
        const QString folder = fnExcludeDelim(f);
        if (folder.trimmed().isEmpty())
            continue;
        bool left = false;
        for (const QString& file : serverLeftovers(folder))
            left = left || DataInfoHooks.AccFileExists(file, AppType);
        if (left)
            settleOne(folder);
    }
}

bool fnSettleStoppedRebuild(const QString& AFolder)
{
    if (AppType == nvatSA || fnExcludeDelim(AFolder).trimmed().isEmpty() || !DataInfoHooks.AccFileExists || !DataInfoHooks.AccDeleteFile)
        return false;
    bool unlocked = false;
    settleOne(fnExcludeDelim(AFolder), &unlocked);
    return unlocked;
}

bool fnSettleStoppedServerRoad(const QString& AFolder)
{
    if (AppType == nvatSA || !DataInfoHooks.AccFileExists || !DataInfoHooks.AccDeleteFile)
        return true;
    const QString folder = fnExcludeDelim(AFolder);
    if (folder.trimmed().isEmpty())
        return true;
    // A folder with neither a data set nor a road's file has nothing a run
    // could be working on (a paste stopped before it placed anything).
    bool there = DataInfoHooks.AccFileExists(fnDataPathJoin(folder, DataFileName), AppType);
    for (const QString& file : serverLeftovers(folder))
        there = there || DataInfoHooks.AccFileExists(file, AppType);
    return !there || settleOne(folder);
}

bool fnIsAnotherCompany(const QString& ANamed, const QString& AHeld)
{
    const QString named = ANamed.trimmed();
    const QString held = AHeld.trimmed();
    return !named.isEmpty() && !held.isEmpty() && named != held;
}

bool fnDataSetInUse(const QString& AFolder)
{
    if (!DataInfoHooks.AccDatInConnection)
        return false;
    const QString file = fnDataPathJoin(fnExcludeDelim(AFolder), DataFileName);
    const bool exists = AppType == nvatSA || !DataInfoHooks.AccFileExists ? QFileInfo::exists(fnDataPathToLocal(file))
                                                                           : DataInfoHooks.AccFileExists(file, AppType);
    return exists && DataInfoHooks.AccDatInConnection(1, SystemDef.SERVERNAME, AFolder, false);
}

QString fnDataSetInUseReason()
{
    return QStringLiteral("\r他のユーザーまたは他のプログラムがこのデータを開いています。"
                          "データを閉じてから、もう一度行って下さい。");
}

bool fnIsWorkingStatus(TNvDataStatus AStatus)
{
    switch (AStatus) {
    case nvdsExec:
    case nvdsBack:
    case nvdsRest:
    case nvdsCopy:
    case nvdsPaste:
    case nvdsDelete:
    case nvdsInit:
        return true;
    default:
        return false;
    }
}

bool fnHoldDataMark(const QString& AFolder)
{
    const QString key = markKey(AFolder);
    if (key.isEmpty() || !QFileInfo(key).isDir())
        return false;
    std::lock_guard<std::mutex> guard(heldMutex);
    if (heldFresh(key))
        return true;
    const QByteArray path = QFile::encodeName(lockFileOf(key));
    // The lock file lives only while a mark stands (its holder removes it);
    // a file removed between opening and locking it is opened again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            qCWarning(lcMarks).noquote() << "the mark's lock cannot be opened:" << lockFileOf(key) << ::strerror(errno);
            return false;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            qCWarning(lcMarks).noquote() << "the mark's lock is held by another process:" << lockFileOf(key);
            ::close(fd);
            return false;
        }
        // A lock file this user made takes the data set's sharing: another
        // user of the folder takes it over when this one is left behind.
        if (struct stat st {}; ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid())
            platform::GiveNewAccess(fd, QDir(key).filePath(DataFileName));
        heldMarks().insert(key, fd);
        if (heldFresh(key))
            return true;
    }
    return false;
}

void fnReleaseDataMark(const QString& AFolder, bool AKeepLockFile)
{
    const QString key = markKey(AFolder);
    std::lock_guard<std::mutex> guard(heldMutex);
    if (!heldFresh(key))
        return;
    const int fd = heldMarks().take(key);
    // Removed while still locked, then closed (closing drops the flock): the
    // folder keeps no trace of a mark that was given back. A mark whose idle
    // state could not be written keeps its file, unlocked, so the next look
    // knows the mark as one of ours left behind.
    if (!AKeepLockFile)
        ::unlink(QFile::encodeName(lockFileOf(key)).constData());
    ::close(fd);
}

bool fnDataMarkHeldHere(const QString& AFolder)
{
    std::lock_guard<std::mutex> guard(heldMutex);
    return heldFresh(markKey(AFolder));
}

TDataMarkHolder fnDataMarkHolder(const QString& AFolder)
{
    const QString key = markKey(AFolder);
    {
        std::lock_guard<std::mutex> guard(heldMutex);
        if (heldFresh(key))
            return TDataMarkHolder::Alive;
    }
    const QByteArray path = QFile::encodeName(lockFileOf(key));
    int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno != ENOENT)
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno == ENOENT ? TDataMarkHolder::Gone : TDataMarkHolder::Unknown;
    TDataMarkHolder out = TDataMarkHolder::Unknown;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        ::flock(fd, LOCK_UN);
        out = TDataMarkHolder::Gone;
    } else if (errno == EWOULDBLOCK) {
        out = TDataMarkHolder::Alive;
    }
    ::close(fd);
    return out;
}

void fnNoteDataMarkWork(const QString& AFolder, const QString& AFile)
{
    if (AppType != nvatSA || AFolder.trimmed().isEmpty() || AFile.isEmpty())
        return;
    const QString key = markKey(AFolder);
    const QFileInfo file(fnDataPathToLocal(AFile));
    // A file directly in the data folder is noted there by its name; any
    // other in the program's own work folder.
    if (QDir::cleanPath(file.absolutePath()) == key) {
        try {
            platform::IniFile ini = fnDataInfoIniFile(AFolder);
            QStringList files = ini.ReadString(SecDataSts, WorkKey, QString()).split(QLatin1Char('|'), Qt::SkipEmptyParts);
            if (!files.contains(file.fileName()))
                files << file.fileName();
            ini.WriteString(SecDataSts, WorkKey, files.join(QLatin1Char('|')));
            ini.UpdateFile();
        } catch (const std::exception& e) {
            qCWarning(lcMarks) << "the work file could not be noted:" << e.what();
        }
        return;
    }
    const QString notes = outsideNotesFile(key);
    QStringList files = readNames(notes);
    if (notes.isEmpty() || files.contains(file.absoluteFilePath()))
        return;
    files << file.absoluteFilePath();
    QDir().mkpath(QFileInfo(notes).path());
    QFile f(notes);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write((files.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()) < 0
        || !f.flush())
        qCWarning(lcMarks).noquote() << "the work file could not be noted:" << notes << f.errorString();
}

void fnForgetDataMarkWork(const QString& AFolder)
{
    if (const QString notes = outsideNotesFile(markKey(AFolder)); !notes.isEmpty())
        QFile::remove(notes);
}

bool fnRollBackPaste(const QString& ATarget, const QString& AAside)
{
    const QDir target(ATarget);
    // The aside folder is the paste's own, inside the target: a link there
    // (to anywhere) is no paste's and is never undone through.
    if (!isOwnFolder(AAside) || QDir::cleanPath(QFileInfo(AAside).absolutePath()) != QDir::cleanPath(target.absolutePath())) {
        qCWarning(lcMarks).noquote() << "refused: not a paste's own folder in" << ATarget << ":" << AAside;
        return false;
    }
    bool whole = true;
    // The entries the paste brought new go: one entry of the target each.
    for (const QString& name : readNames(QDir(AAside).filePath(PasteNewNamesFile))) {
        if (name.startsWith(PasteEntryPrefix) || name == DataMarkLockName)
            continue;
        if (const QString path = entryInside(ATarget, name, "a paste's names file"); !path.isEmpty())
            whole = removeEntry(path) && whole;
    }
    const QDir old(AAside);
    for (const QFileInfo& fi : old.entryInfoList(EveryEntry)) {
        if (fi.fileName() == PasteNewNamesFile)
            continue;
        const QString to = target.filePath(fi.fileName());
        // An entry of the old name in the target is a new one placed before
        // the paste stopped.
        if (!removeEntry(to) || !renameEntry(fi.absoluteFilePath(), to)) {
            qCWarning(lcMarks).noquote() << "the old entry could not be put back:" << to;
            whole = false;
        }
    }
    if (whole)
        QDir(AAside).removeRecursively();
    return whole;
}

bool fnRecoverPasteLeftovers(const QString& ATarget)
{
    const QDir target(ATarget);
    if (!target.exists())
        return true;
    bool whole = true;
    const QStringList left = target.entryList({PasteEntryPrefix + QLatin1Char('*')}, EveryEntry);
    // A paste stopped half-way goes back first; staging copies and finished
    // pastes' old entries are only removed.
    // A link of such a name is no paste's: the link itself goes, never what
    // it points to.
    QStringList others;
    for (const QString& name : left) {
        if (!name.startsWith(PasteAsidePrefix)) {
            others << name;
        } else if (isOwnFolder(target.filePath(name))) {
            qCInfo(lcMarks).noquote() << "an unfinished paste into" << ATarget << "is undone";
            whole = fnRollBackPaste(ATarget, target.filePath(name)) && whole;
        } else {
            qCWarning(lcMarks).noquote() << "refused: not a paste's own folder, removed as it is:" << target.filePath(name);
            others << name;
        }
    }
    for (const QString& name : others)
        removeEntry(target.filePath(name));
    return whole;
}

bool fnRemoveDataMarkLeftovers(const QString& AFolder)
{
    const QString folder = markKey(AFolder);
    if (!QFileInfo(folder).isDir())
        return true;
    const bool pasteUndone = fnRecoverPasteLeftovers(folder);
    for (const QString& f : fnDataMarkScratchFiles(folder))
        removeEntry(f);
    removeNotedWork(folder);
    return pasteUndone;
}

namespace {

// A data set's file replaced by a copy renamed over it (the rebuild through
// the work folder) leaves "<file>.nvcopy" when stopped before the rename, and
// a held data set its lock file "<file>.nvhold" when stopped while holding; an
// older build renamed the file aside first ("<file>.nvold"). Put right here:
// the data set left held comes online, a file renamed aside comes back when
// nothing took its place, and the rest goes. A run that still holds the data
// set is left alone.
void settleReplaceLeftovers(const QString& folder)
{
    const QString data = QDir(folder).filePath(DataFileName);
    const QString aside = data + QStringLiteral(".nvold");
    const QString part = data + QStringLiteral(".nvcopy");
    const QString lock = platform::DatabaseHold::LockFileOf(data);
    if (!QFileInfo::exists(lock) && !QFileInfo::exists(aside) && !QFileInfo::exists(part))
        return;
    // A rebuild killed after it had put its rebuilt file in place leaves
    // the data set rebuilt: the damage its information file may still name
    // goes, as the rebuild would have written (a working mark another road
    // wrote since is that road's).
    const auto placed = [&folder] {
        try {
            if (platform::IniReader(fnDataInfoIniFileName(folder)).ReadString(SecDataSts, QStringLiteral("STATUS"), QString())
                == QString::number(nvdsHason)) {
                TDataInfomation info;
                info.SetAppType(nvatSA);
                info.WriteIniFileDataStatus(folder, nvdsNone);
                qCInfo(lcMarks).noquote() << "the data set a killed rebuild had put in place is no longer marked damaged:" << folder;
            }
        } catch (const std::exception& e) {
            qCWarning(lcMarks) << "the state of the rebuilt data set could not be written:" << e.what();
        }
    };
    platform::ReleaseAbandonedHold(data, markParams(), placed);
    if (QFileInfo::exists(lock))
        return;
    if (QFileInfo::exists(aside)) {
        if (!QFileInfo::exists(data)) {
            qCInfo(lcMarks).noquote() << "a data set renamed aside by a stopped replacement comes back:" << data;
            if (std::rename(QFile::encodeName(aside).constData(), QFile::encodeName(data).constData()) != 0)
                qCWarning(lcMarks).noquote() << "the data set could not be put back:" << aside;
        } else {
            removeEntry(aside);
        }
    }
    if (QFileInfo::exists(part))
        removeEntry(part);
}

} // namespace

TDataMarkRecovery fnRecoverStaleDataMark(const QString& AFolder)
{
    if (AppType != nvatSA || AFolder.trimmed().isEmpty() || fnIsNetworkPath(AFolder))
        return TDataMarkRecovery::NotNeeded;
    const QString folder = markKey(AFolder);
    settleReplaceLeftovers(folder);
    // A lock file is there only while a mark stands or after its holder died
    // (a road stopped while its information file was moved aside, say).
    // Only a mark this program set and left (its lock file unheld) is put
    // right here; a mark without one was set by another program (the
    // accounting application, an older build) and stays, its refusal naming
    // the way out. This look comes first: it is all that a folder without
    // such a lock file costs the list.
    if (!lockFileLeft(folder) || !QFileInfo(folder).isDir())
        return TDataMarkRecovery::NotNeeded;
    std::optional<platform::IniReader> ini(std::in_place, fnDataInfoIniFileName(folder));
    const auto was = static_cast<TNvDataStatus>(
        ini->Found() ? ini->ReadString(SecDataSts, QStringLiteral("STATUS"), QStringLiteral("1")).toInt() : nvdsNone);
    if (fnDataMarkHolder(folder) != TDataMarkHolder::Gone)
        return TDataMarkRecovery::Running;
    // A data set in use is also judged by the engine: anyone attached to it
    // keeps it in use.
    if (was == nvdsExec && DataInfoHooks.AccDatInConnection && QFileInfo::exists(QDir(folder).filePath(DataFileName))
        && DataInfoHooks.AccDatInConnection(1, SystemDef.SERVERNAME, folder, false))
        return TDataMarkRecovery::Running;
    // The recovery holds the mark itself, so that no second one runs with it.
    if (!fnHoldDataMark(folder))
        return TDataMarkRecovery::Running;
    qCInfo(lcMarks).noquote() << "the mark" << DataStatusName(was) << "of" << folder
                              << "was left by a program that no longer runs; it is put right";
    if (!fnRemoveDataMarkLeftovers(folder)) {
        fnReleaseDataMark(folder);
        return TDataMarkRecovery::Failed;
    }
    ini.reset();
    try {
        TDataInfomation info;
        info.SetAppType(nvatSA);
        // A folder without an information file gets none here: the next
        // reading makes it from the data set.
        if (QFileInfo::exists(fnDataInfoIniFileName(folder)))
            info.WriteIniFileDataStatus(folder, nvdsNone);  // releases the mark
        else
            fnReleaseDataMark(folder);
    } catch (const std::exception& e) {
        qCWarning(lcMarks) << "the idle state could not be written:" << e.what();
        fnReleaseDataMark(folder);
        return TDataMarkRecovery::Failed;
    }
    // A paste or restore may have placed its data set before it stopped.
    if (was == nvdsPaste || was == nvdsRest || !fnIsWorkingStatus(was))
        rewriteCatalogueRow(folder);
    return TDataMarkRecovery::Recovered;
}

bool fnRecoverStaleDataMarks(const QStringList& AFolders)
{
    if (AppType != nvatSA)
        return false;
    bool changed = false;
    for (const QString& f : AFolders) {
        if (f.trimmed().isEmpty())
            continue;
        const QString folder = markKey(f);
        // Only a folder with a mark's lock file can need putting right.
        if (fnIsNetworkPath(f) || !lockFileLeft(folder))
            continue;
        const platform::IniReader ini(fnDataInfoIniFileName(folder));
        const auto was = static_cast<TNvDataStatus>(
            ini.Found() ? ini.ReadString(SecDataSts, QStringLiteral("STATUS"), QStringLiteral("1")).toInt() : nvdsNone);
        if (fnRecoverStaleDataMark(f) == TDataMarkRecovery::Recovered
            && (was == nvdsPaste || was == nvdsRest || !fnIsWorkingStatus(was)))
            changed = true;
    }
    return changed;
}

namespace {

// The road of a road's catalogue lock, in the words of its command.
QString roadLockName(int32_t ARoadLock)
{
    switch (fnDataLockRoad(ARoadLock)) {
    case TDataLockRoad::Rebuild:
        return QStringLiteral("再構築");
    case TDataLockRoad::Restore:
        return QStringLiteral("復元");
    case TDataLockRoad::Paste:
        return QStringLiteral("貼り付け");
    case TDataLockRoad::CloudReceive:
        return QStringLiteral("クラウドシェアの受信");
    case TDataLockRoad::Create:
        return QStringLiteral("新規作成");
    case TDataLockRoad::Convert:
        return QStringLiteral("データ移行");
    }
    // A road of a later build: what it is cannot be named here.
    return QStringLiteral("データの処理");
}

} // namespace

QString fnRoadLockWayOut(int32_t ARoadLock)
{
    // The next rebuild of the data set takes a rebuild's lock off (a stopped
    // one's hold ends at its look). Any other road's lock is taken off by the
    // details' state recovery, which also removes the work files the road
    // left beside the data set.
    if (fnIsRebuildDataLock(ARoadLock))
        return QStringLiteral("［情報］を押して［F7:再構築］でもう一度再構築を行うと、データの状態が回復します。");
    return QStringLiteral("処理したオペレータが［情報］を押して［データの状態を回復する］にチェックを付けて［OK］を押すと、"
                          "データの状態が回復します。");
}

QString fnRoadLockText(int32_t ARoadLock)
{
    const QString road = roadLockName(ARoadLock);
    // Through a server a rebuild holds the data set for as long as the server
    // keeps its client's connection: a client that went away is given up by
    // the server within minutes, and the hold with it. The lock of its row
    // goes then by itself when the rebuild had put its rebuilt file in place
    // or had not begun to (the next look does the rest); one stopped while
    // it placed keeps its way out.
    if (AppType != nvatSA && fnIsRebuildDataLock(ARoadLock))
        return QStringLiteral("%1中のデータです。%1が終わってから、もう一度行って下さい。\r"
                              "再構築中のコンピュータが停止したり、ネットワークから切り離されたりした場合は、"
                              "数分でサーバーがそのコンピュータとの接続を解除します。"
                              "その後このデータを表示したときに、ロックは自動的に解除されます"
                              "（再構築したデータを反映する途中で終了した場合を除きます）。\r"
                              "ロックが解除されない場合は、")
                   .arg(road)
               + fnRoadLockWayOut(ARoadLock);
    return QStringLiteral("%1中のデータです。%1が終わってから、もう一度行って下さい。\r").arg(road)
           + QStringLiteral("%1が途中で終了した場合は、").arg(road) + fnRoadLockWayOut(ARoadLock);
}

QString fnDataMarkHint(const QString& AFolder, TNvDataStatus AStatus, int32_t ARoadLock)
{
    // A road that locks its row for its run (a rebuild, a restore, a paste
    // ...) has taken nothing out: its lock is named with its own way out.
    if (AStatus == nvdsLock && fnIsRoadDataLock(ARoadLock))
        return fnRoadLockText(ARoadLock);
    if (AStatus == nvdsLock)
        return QStringLiteral("持ち出し中のデータです。持ち出したコンピュータで持ち帰って下さい。"
                              "持ち出しが途中で終了した場合は、そのコンピュータでもう一度持ち出しを行うとロックを解除できます。");
    if (!fnIsWorkingStatus(AStatus) || (AStatus != nvdsExec && fnDataMarkHolder(AFolder) == TDataMarkHolder::Alive))
        return QString();
    return QStringLiteral("前回、異常終了した場合は情報ボタンを押してデータの状態を回復して下さい。");
}
