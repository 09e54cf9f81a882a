#pragma once
// The rights and group a data set's file keeps when another file takes its
// place. Users of one computer share a data folder (with everyone, or through
// the office's group): whoever replaces a data set's file (a rebuild, a
// restore, a paste ...) leaves it open to everyone who could use the old one,
// whatever that user's umask and own group.

#include <QFile>
#include <QSaveFile>
#include <QString>

#include <sys/types.h>

namespace platform {

struct FileAccess {
    bool known = false;  // false: the file is not there (or no regular file)
    mode_t mode = 0;     // the permission bits (0777)
    gid_t group = 0;
};

// The rights and group of the regular file `path` (followed through links).
FileAccess AccessOf(const QString& path);

// Gives `file` the group (where its owner may: a user of that group, or root)
// and then the rights of `access`; nothing when `access` is not known. False
// when the rights could not be given. A file system that keeps no rights (FAT
// and the like refuse every change of mode) is no failure: what could not be
// given is logged and the file is used as the file system shows it.
bool GiveAccess(const QString& file, const FileAccess& access);
// The same for a file open as `fd` (one that has no name yet).
bool GiveAccess(int fd, const FileAccess& access);

// Gives a file this program has just made, where no file stood before, its
// rights (a copy too: QFile::copy hands on the rights of its source): those
// of `belongsTo` (the data set's database it lies beside) when that file is
// there, so that every user who may open the data set may read
// and write it too; else the rights it was made with, less every right of
// others. What the program writes holds a taxpayer's data, whatever umask
// its process has (a host program may start this library with its own).
bool GiveNewAccess(const QString& file, const QString& belongsTo = QString());
// The same for a file open as `fd`.
bool GiveNewAccess(int fd, const QString& belongsTo = QString());

// Gives `replacement` the rights and group of `replaced`, the file it is
// about to replace; when there is none, those of a new file (GiveNewAccess
// with `belongsTo`).
bool KeepAccessOf(const QString& replaced, const QString& replacement, const QString& belongsTo = QString());

// The one way the program opens a file for writing that it may make: opens
// `file` with `mode` (write access added); when no file stood there and it
// makes one, that file takes the rights of a new file (GiveNewAccess with
// `belongsTo`) before a byte is written, whatever the umask; a file that stood
// keeps its rights. False (nothing left behind) when it cannot be opened, or
// when a file it made cannot be given its rights on a file system that keeps
// them.
bool OpenForWriting(QFile& file, QIODevice::OpenMode mode = QIODevice::WriteOnly,
                    const QString& belongsTo = QString());
// The same for a file written whole (the replaced file's rights are QSaveFile's
// own care; a new one takes those of a new file).
bool OpenForWriting(QSaveFile& file, const QString& belongsTo = QString());

// The login name of the user who owns `path` (else that user's number);
// empty when `path` cannot be looked at.
QString OwnerOf(const QString& path);

// True when this user may not read the file `path` for its rights: the file
// is there and reading it is refused, or a folder on its way may not be
// looked into (the file then cannot even be seen).
bool ReadRefused(const QString& path);

// Renames `from` over `to` in one step, `from` having first taken the rights
// and group of the file `to` names (KeepAccessOf, with `belongsTo` for a new
// one).
bool PlaceOver(const QString& from, const QString& to, const QString& belongsTo = QString());

} // namespace platform
