#pragma once
// File operations that refuse dangerous targets.
//
// A path is dangerous when, after resolving "..", symbolic links and the parts
// that do not exist yet, it is "/", a folder directly below "/" itself (such as
// /home, /tmp or /var), one of the operating system's trees /usr /etc /bin
// /sbin /boot /proc /sys /dev /lib* or anything below them, the user's home
// folder itself or the program's folder itself. Places where people keep data
// (below /home, /var, /opt, /srv, /mnt, /tmp ...) are not. A relative path is
// judged against an explicit base; without one it is dangerous. Delete refuses
// a dangerous target, copy a dangerous destination, move a dangerous source or
// destination. Folders are handled recursively; symbolic links inside a folder
// are removed or copied as links, never followed. A copy carries a link only
// when it leads to a place inside the copy (a relative link that stays within
// what is copied); any other link is left out and named. A link standing in
// the destination where the copy puts a file or a folder gives way to it
// (with overwrite), nothing is written where it leads. A file the copy
// replaces keeps its rights and group; a new one has the rights of a new file
// of the program (no rights for others, whatever the umask), before its first
// byte. A move keeps what it moves as it was, links and rights, as a rename
// does.

#include <QString>
#include <QStringList>

namespace platform::fileops {

bool isDangerousPath(const QString& path, const QString& base = QString());
// The absolute path with symbolic links resolved for the part that exists; a
// relative path is taken from `base` (empty when there is no absolute base).
QString canonicalize(const QString& path, const QString& base = QString());

// Each returns false and sets *error (when given) on refusal or failure.
bool removePath(const QString& path, QString* error = nullptr);
// *skipped (when given) gets the links the copy left out, by their paths in
// the source.
bool copyPath(const QString& source, const QString& destination, bool overwrite, QString* error = nullptr,
              QStringList* skipped = nullptr);
bool movePath(const QString& source, const QString& destination, bool overwrite, QString* error = nullptr);

// Names read from a file, a folder or a peer. A plain entry name is one part of
// a path: not empty, not "." or "..", without "/", "\\" or NUL.
bool isPlainEntryName(const QString& name);
// The path of `relative` (one name, or names joined by "/") below `folder`, or
// an empty string (and *error set) when it would reach outside the folder: an
// absolute name, a part that is not a plain entry name, or a symbolic link on
// the way or at its end that leads out of the folder. What does not exist yet
// is allowed; the caller creates or removes only what this returns.
QString pathInside(const QString& folder, const QString& relative, QString* error = nullptr);

} // namespace platform::fileops
