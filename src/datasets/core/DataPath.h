#pragma once
// Folder names of the catalogue as the office's machines wrote them.
//
// The catalogue and the information files keep a data set's folder in the
// form another machine of the office stored it: a drive letter ("S:\sv0001"),
// a share ("\\nas\fenmor\sv0001") or a local path of this machine. That form
// is kept unchanged in the database; only the file operations go through
// fnDataPathToLocal, which maps drive letters and shares to the folders they
// are mounted on here.
//
// The map is the office's file "drivemap.ini" (UTF-16LE or UTF-8 with a BOM,
// or CP932) in the folder of the system database (SystemDef.IBPATHDEF):
//
//   [NETDRIVE]              drive letters and shares on another machine
//   S=/mnt/fenmor-share
//   \\nas\fenmor=/mnt/nas-fenmor
//   [LOCALDRIVE]            drive letters of this machine's own disks
//   C=/srv/fenmor-c
//
// Drive letters and share names compare without regard to letter case. A path
// counts as a network folder when it is a share path, when its drive letter is
// listed under NETDRIVE, or when the folder it maps to lies on a network file
// system (NFS, SMB/CIFS). Tests and tools may install a map of their own.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>

struct TDataPathMap {
    std::map<QString, QString> NetDrive;    // upper-cased "S" or "\\NAS\FENMOR" -> local folder
    std::map<QString, QString> LocalDrive;  // upper-cased "C" -> local folder
};

// The map from the office file (empty when the file does not exist).
TDataPathMap fnLoadDataPathMap(const QString& iniFile);
// The office's map file for a system-database folder.
QString fnDataPathMapFile(const QString& systemFolder);

// The map in use: the one installed, else the office file of
// SystemDef.IBPATHDEF (read again when that folder changes).
const TDataPathMap& DataPathMap();
// Reads the office file again at the next use (after it was changed).
void pcReloadDataPathMap();
// Installs a map for the lifetime of the object (tests, tools).
class TDataPathMapScope {
public:
    explicit TDataPathMapScope(const TDataPathMap& map);
    ~TDataPathMapScope();
    TDataPathMapScope(const TDataPathMapScope&) = delete;
    TDataPathMapScope& operator=(const TDataPathMapScope&) = delete;
};

// The local folder of a stored path. A path of this machine is returned
// unchanged; a drive or share path is mapped, its backslashes becoming "/";
// a drive or share the map does not know is returned unchanged (the file
// operations on it then fail cleanly).
QString fnDataPathToLocal(const QString& stored);
// True for a folder on another machine (see above).
bool fnIsNetworkPath(const QString& stored);
// The stored form a listing shows: a drive or share path (or one holding a
// backslash) with every "/" read as "\"; a path of this machine unchanged.
QString fnDataPathStoredForm(const QString& stored);
// Joins a name to a stored path in that path's own form ("\" after a drive or
// share path or a path holding backslashes, else "/").
QString fnDataPathJoin(const QString& stored, const QString& name);
// The stored path without its last component ("S:\sv0003\002" -> "S:\sv0003").
QString fnDataPathParent(const QString& stored);
// The last component of a stored path, either separator.
QString fnDataPathLastName(const QString& stored);
// Without trailing separators (a root stays).
QString fnDataPathExcludeDelim(const QString& stored);

// The sub-folder names of a folder (stored or local form), sorted by their
// upper-cased names and then exactly, so numbering by position does not depend
// on the file system's listing order. Hidden names (".x") are left out.
QStringList fnSortedSubFolders(const QString& folder);
// Removes the sub-folder `name` of a folder (stored or local form) with all it
// holds: only a folder of that folder itself, never one reached through a
// link (a link there is refused and logged, and stays). False when refused or
// not removed.
bool fnRemoveSubFolder(const QString& folder, const QString& name);
// The files of a data set in a folder: every file whose name is the base name
// of DataFileName with any extension, in any letter case ("fmacc2.*").
QStringList fnDataSetFiles(const QString& folder);
// True when the data database file (DataFileName) is in the folder, in any letter case.
bool fnFolderHoldsDataSet(const QString& folder);

// The data folder and child folder names of a local data folder ("0003" and
// "001" of <office>/data/0003/001): the two components below the office's
// data folder, the folder of the system database (SystemDef.IBPATHDEF), read
// without regard to letter case, blanks or the separator; whatever lies above
// that folder (a home such as /data/alice) does not count. A path outside it
// is read below its last folder named "DATA" or "CB_DATA". Empty when absent.
void fnDataFolderNames(const QString& localPath, QString& dirName, QString& childDirName);
// The catalogue slot of a stand-alone data folder: the data folder name read
// as a number (0 when it is none); the child folder's number in *childNo.
int32_t fnDataFolderSlot(const QString& localPath, int32_t* childNo = nullptr);
