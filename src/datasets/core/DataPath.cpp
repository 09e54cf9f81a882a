/*
 * Turns the data folder paths an office stores, in drive, share or plain Linux form, into paths
 * this computer can open, and answers questions about the folders behind them. A drive map read
 * from an ini file, or one installed for a while by a scope object, supplies the mounts; one mutex
 * guards the choice and the cache. The path helpers work on the stored text alone, while the
 * folder helpers first translate it through the map and then look at the disk. The last functions
 * read folder names and slot numbers out of a path's components.
 */
#include "datasets/core/DataPath.h"

#include "common/uAccFunction.h"
#include "common/uAccRecord.h"
#include "platform/ini/IniFile.h"
#include "platform/os/FileOps.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <mutex>
#include <optional>

#include <sys/vfs.h>

Q_LOGGING_CATEGORY(lcDataPath, "nv.datasets.path")

namespace {

const QString MapFileName = QStringLiteral("drivemap.ini");

// Guards the four variables below. It is not recursive, so nothing run while it is held may call
// DataPathMap.
std::mutex g_mapMutex;
std::optional<TDataPathMap> g_installed;
QString g_loadedFor;
TDataPathMap g_loaded;
bool g_loadedOnce = false;

bool isDrivePath(const QString& p)
{
    return p.size() >= 2 && p[1] == QLatin1Char(':') && p[0].isLetter();
}

bool isSharePath(const QString& p)
{
    return p.startsWith(QStringLiteral("\\\\")) || p.startsWith(QStringLiteral("//"));
}

// Brings map keys to the form the lookups build: "t:\" becomes "T", and "//srv/data/" becomes
// "\\SRV\DATA".
QString normaliseKey(QString key)
{
    key = key.trimmed().toUpper();
    key.replace(QLatin1Char('/'), QLatin1Char('\\'));
    while (key.size() > 2 && key.endsWith(QLatin1Char('\\')))
        key.chop(1);
    if (key.size() == 2 && key[1] == QLatin1Char(':'))
        key.chop(1);
    return key;
}

// The share part "\\HOST\SHARE" of a share path and the rest after it.
bool splitShare(const QString& p, QString& share, QString& rest)
{
    QString s = p;
    s.replace(QLatin1Char('/'), QLatin1Char('\\'));
    const qsizetype host = s.indexOf(QLatin1Char('\\'), 2);
    if (host < 0)
        return false;
    // For "\\srv\data\12\1" this is the separator after "data", giving the share "\\SRV\DATA" and
    // the rest "12\1". With no further separator the whole path is the share and the rest stays
    // empty.
    const qsizetype end = s.indexOf(QLatin1Char('\\'), host + 1);
    share = (end < 0 ? s : s.left(end)).toUpper();
    rest = end < 0 ? QString() : s.mid(end + 1);
    return true;
}

// Leaves one separator at the seam: "/mnt/t/" and "\12\1" give "/mnt/t/12/1". An empty rest gives
// the mount itself.
QString joinLocal(const QString& mount, QString rest)
{
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (rest.startsWith(QLatin1Char('/')))
        rest.remove(0, 1);
    QString m = mount;
    while (m.size() > 1 && m.endsWith(QLatin1Char('/')))
        m.chop(1);
    return rest.isEmpty() ? m : m + QLatin1Char('/') + rest;
}

// A folder that does not exist yet is judged by its nearest existing parent. When not even the top
// component exists, or statfs fails, the answer is false.
bool onNetworkFileSystem(const QString& local)
{
    // Walk up to the first part of the path that exists.
    QString p = local;
    while (!p.isEmpty() && !QFileInfo::exists(p)) {
        const qsizetype i = p.lastIndexOf(QLatin1Char('/'));
        if (i <= 0)
            return false;
        p = p.left(i);
    }
    if (p.isEmpty())
        return false;
    struct statfs st {};
    if (statfs(QFile::encodeName(p).constData(), &st) != 0)
        return false;
    // Two of the constants use the top bit of 32, so the comparison is made unsigned.
    const auto type = static_cast<unsigned long>(st.f_type);
    constexpr unsigned long Nfs = 0x6969UL, Smb = 0x517BUL, Cifs = 0xFF534D42UL, Smb2 = 0xFE534D42UL;
    return type == Nfs || type == Smb || type == Cifs || type == Smb2;
}

} // namespace

// A missing file gives an empty map, and a key without a value is skipped. Of two keys that
// normalise alike, such as "T" and "t:", the one read last wins.
TDataPathMap fnLoadDataPathMap(const QString& iniFile)
{
    TDataPathMap map;
    if (iniFile.isEmpty() || !QFileInfo::exists(iniFile))
        return map;
    const platform::IniFile ini(iniFile);
    for (const char* section : {"NETDRIVE", "LOCALDRIVE"}) {
        const QString s = QString::fromLatin1(section);
        auto& target = s == QStringLiteral("NETDRIVE") ? map.NetDrive : map.LocalDrive;
        for (const QString& key : ini.ReadSection(s)) {
            const QString value = ini.ReadString(s, key, QString()).trimmed();
            if (!value.isEmpty())
                target[normaliseKey(key)] = value;
        }
    }
    return map;
}

// Joins the folder as it stands instead of mapping it: DataPathMap calls this with the mutex held,
// and fnDataPathToLocal would ask for the same mutex again.
QString fnDataPathMapFile(const QString& systemFolder)
{
    if (systemFolder.trimmed().isEmpty())
        return QString();
    return joinLocal(QDir::fromNativeSeparators(systemFolder), MapFileName);
}

const TDataPathMap& DataPathMap()
{
    std::lock_guard<std::mutex> lock(g_mapMutex);
    if (g_installed)
        return *g_installed;
    // The map is read once and then kept until the system folder changes or a reload is asked for,
    // so an edited file is not noticed by itself.
    if (!g_loadedOnce || g_loadedFor != SystemDef.IBPATHDEF) {
        g_loaded = fnLoadDataPathMap(fnDataPathMapFile(SystemDef.IBPATHDEF));
        g_loadedFor = SystemDef.IBPATHDEF;
        g_loadedOnce = true;
    }
    return g_loaded;
}

// Only marks the cache as old; the file is read at the next DataPathMap call that finds no
// installed map.
void pcReloadDataPathMap()
{
    std::lock_guard<std::mutex> lock(g_mapMutex);
    g_loadedOnce = false;
}

TDataPathMapScope::TDataPathMapScope(const TDataPathMap& map)
{
    std::lock_guard<std::mutex> lock(g_mapMutex);
    g_installed = map;
}

// Leaves no map installed, so lookups go back to the one loaded from the file.
TDataPathMapScope::~TDataPathMapScope()
{
    std::lock_guard<std::mutex> lock(g_mapMutex);
    g_installed.reset();
}

// A path that no mapping covers comes back exactly as given, untrimmed, so a plain Linux path
// passes through unchanged.
QString fnDataPathToLocal(const QString& stored)
{
    const QString p = stored.trimmed();
    if (p.isEmpty())
        return stored;
    const TDataPathMap& map = DataPathMap();
    if (isSharePath(p)) {
        QString share, rest;
        if (!splitShare(p, share, rest))
            return stored;
        // The lookup uses host and share only; a map key that names a deeper folder is not found
        // here.
        const auto it = map.NetDrive.find(share);
        return it == map.NetDrive.end() ? stored : joinLocal(it->second, rest);
    }
    if (isDrivePath(p)) {
        const QString drive = p.left(1).toUpper();
        // The network mapping goes first and wins when a letter stands in both sections. With T
        // mapped to "/mnt/t", "t:\12\1" becomes "/mnt/t/12/1".
        for (const auto* m : {&map.NetDrive, &map.LocalDrive}) {
            const auto it = m->find(drive);
            if (it != m->end())
                return joinLocal(it->second, p.mid(2));
        }
        return stored;
    }
    return stored;
}

// Shares and letters of the network section count as network without a look at the disk. A local
// letter is judged by the file system behind its mount, and an unmapped letter gives false.
bool fnIsNetworkPath(const QString& stored)
{
    const QString p = stored.trimmed();
    if (p.isEmpty())
        return false;
    if (isSharePath(p))
        return true;
    if (isDrivePath(p)) {
        const TDataPathMap& map = DataPathMap();
        const QString drive = p.left(1).toUpper();
        if (map.NetDrive.count(drive) > 0)
            return true;
        const auto it = map.LocalDrive.find(drive);
        return it != map.LocalDrive.end() && onNetworkFileSystem(joinLocal(it->second, p.mid(2)));
    }
    return onNetworkFileSystem(p);
}

QString fnDataPathStoredForm(const QString& stored)
{
    if (!(isDrivePath(stored) || isSharePath(stored) || stored.contains(QLatin1Char('\\'))))
        return stored;
    QString s = stored;
    s.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return s;
}

// The separator follows the form of the stored path, so the result can be stored again: "T:\12"
// takes a backslash, "/srv/12" a slash. A root that kept its own separator gets no second one.
QString fnDataPathJoin(const QString& stored, const QString& name)
{
    const bool windows = isDrivePath(stored) || isSharePath(stored) || stored.contains(QLatin1Char('\\'));
    const QChar sep = windows ? QLatin1Char('\\') : QLatin1Char('/');
    const QString base = fnDataPathExcludeDelim(stored);
    if (base.endsWith(QLatin1Char('\\')) || base.endsWith(QLatin1Char('/')))
        return base + name;
    return base + sep + name;
}

QString fnDataPathExcludeDelim(const QString& stored)
{
    QString p = stored;
    while (p.size() > 1 && (p.endsWith(QLatin1Char('\\')) || p.endsWith(QLatin1Char('/')))) {
        // "T:\" keeps its separator, since a bare "T:" means the current folder of that drive on
        // Windows.
        if (p.size() == 3 && isDrivePath(p))
            break;
        p.chop(1);
    }
    return p;
}

// The parent of "T:\12" is "T:", which fnDataPathToLocal still maps to the mount. "/data" or a
// single name has no parent and gives an empty string.
QString fnDataPathParent(const QString& stored)
{
    const QString p = fnDataPathExcludeDelim(stored);
    const qsizetype i = std::max(p.lastIndexOf(QLatin1Char('\\')), p.lastIndexOf(QLatin1Char('/')));
    return i <= 0 ? QString() : p.left(i);
}

QString fnDataPathLastName(const QString& stored)
{
    const QString p = fnDataPathExcludeDelim(stored);
    const qsizetype i = std::max(p.lastIndexOf(QLatin1Char('\\')), p.lastIndexOf(QLatin1Char('/')));
    return i < 0 ? p : p.mid(i + 1);
}

QStringList fnSortedSubFolders(const QString& folder)
{
    const QString local = fnDataPathToLocal(folder);
    // QDir takes an empty path as the current folder, whose entries would otherwise be listed.
    if (local.trimmed().isEmpty())
        return {};
    QStringList names = QDir(local).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        // Names that differ only in case can stand side by side on Linux; the second comparison
        // gives them a fixed order. The order is that of text, so "10" comes before "2".
        const int c = a.toUpper().compare(b.toUpper());
        return c != 0 ? c < 0 : a < b;
    });
    return names;
}

bool fnRemoveSubFolder(const QString& folder, const QString& name)
{
    const QString local = fnDataPathToLocal(folder);
    QString why;
    const QString path = platform::fileops::isPlainEntryName(name) ? platform::fileops::pathInside(local, name, &why)
                                                                   : QString();
    // isDir follows links, so a link to a folder has to be refused separately. A refused name
    // leaves the path empty and ends here too.
    const QFileInfo fi(path);
    if (path.isEmpty() || fi.isSymLink() || !fi.isDir()) {
        qCWarning(lcDataPath).noquote() << "refused: not a sub-folder of" << local << "itself:" << name << why;
        return false;
    }
    if (!platform::fileops::removePath(path, &why)) {
        qCWarning(lcDataPath).noquote() << "the sub-folder was not removed:" << why;
        return false;
    }
    return true;
}

QStringList fnDataSetFiles(const QString& folder)
{
    const QString local = fnDataPathToLocal(folder);
    const QString base = QFileInfo(DataFileName).completeBaseName();
    QStringList out;
    if (local.trimmed().isEmpty())
        return out;
    const QStringList files = QDir(local).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& f : files) {
        const qsizetype dot = f.lastIndexOf(QLatin1Char('.'));
        // Only the last extension is cut off, so for a base "x" the file "X.fd_" belongs to the
        // set and "x.old.fd_" does not.
        if (dot > 0 && f.left(dot).compare(base, Qt::CaseInsensitive) == 0)
            out << f;
    }
    return out;
}

bool fnFolderHoldsDataSet(const QString& folder)
{
    const QString local = fnDataPathToLocal(folder);
    if (local.trimmed().isEmpty())
        return false;
    // The folder is listed instead of asking for the one name, because Linux file names are
    // case-sensitive and the file may be written in either case.
    const QStringList files = QDir(local).entryList(QDir::Files, QDir::Name);
    return std::any_of(files.begin(), files.end(),
                       [](const QString& f) { return f.compare(DataFileName, Qt::CaseInsensitive) == 0; });
}

namespace {

// The components of a path without blanks, split at either separator.
QStringList pathComponents(const QString& path)
{
    QString p = fnDelSpace(path);
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// The index of the first component below the office's data folder, -1 when
// the path does not lie below it (or the folder is not set).
qsizetype belowOfficeFolder(const QStringList& parts)
{
    // The office folder is taken unmapped: if it is stored as "T:\DATA", a path under the mount
    // does not match it.
    const QStringList office = pathComponents(SystemDef.IBPATHDEF);
    if (office.isEmpty() || parts.size() <= office.size())
        return -1;
    for (qsizetype i = 0; i < office.size(); ++i)
        if (parts[i].compare(office[i], Qt::CaseInsensitive) != 0)
            return -1;
    return office.size();
}

} // namespace

// With the office folder "/srv/office", the path "/srv/office/12/3" gives "12" and "3". Both names
// stay empty when no starting point is found.
void fnDataFolderNames(const QString& localPath, QString& dirName, QString& childDirName)
{
    dirName.clear();
    childDirName.clear();
    const QStringList parts = pathComponents(localPath);
    qsizetype below = belowOfficeFolder(parts);
    if (below < 0) {
        // Searched from the end, so the deepest such folder counts: "/data/old/CB_DATA/7" gives
        // "7" and no child name.
        for (qsizetype i = parts.size() - 1; i >= 0; --i) {
            if (parts[i].compare(QStringLiteral("DATA"), Qt::CaseInsensitive) == 0
                || parts[i].compare(QStringLiteral("CB_DATA"), Qt::CaseInsensitive) == 0) {
                below = i + 1;
                break;
            }
        }
    }
    if (below < 0)
        return;
    // The index may lie past the last component; value() then returns an empty string.
    dirName = parts.value(below);
    childDirName = parts.value(below + 1);
}

// A name that is missing, not wholly a number or too large for an int gives 0, so "12a" is 0. The
// child number may be left out by passing null.
int32_t fnDataFolderSlot(const QString& localPath, int32_t* childNo)
{
    QString dir;
    QString child;
    fnDataFolderNames(localPath, dir, child);
    const auto number = [](const QString& name) {
        bool ok = false;
        const int32_t n = name.toInt(&ok);
        return ok ? n : 0;
    };
    if (childNo)
        *childNo = number(child);
    return number(dir);
}
