#pragma once
// The rights and group a data set's file keeps when another file takes its
// place. Users of one computer share a data folder (with everyone, or through
// the office's group): whoever replaces a data set's file (a rebuild, a
// restore, a paste ...) leaves it open to everyone who could use the old one,
// whatever that user's umask and own group.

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
// when the rights could not be given.
bool GiveAccess(const QString& file, const FileAccess& access);
// The same for a file open as `fd` (one that has no name yet).
bool GiveAccess(int fd, const FileAccess& access);

// Gives `replacement` the rights and group of `replaced`, the file it is
// about to replace; true (and nothing done) when there is none.
bool KeepAccessOf(const QString& replaced, const QString& replacement);

// Renames `from` over `to` in one step, `from` having first taken the rights
// and group of the file `to` names (when there is one).
bool PlaceOver(const QString& from, const QString& to);

} // namespace platform
