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
// are removed or copied as links, never followed.

#include <QString>

namespace platform::fileops {

bool isDangerousPath(const QString& path, const QString& base = QString());
// The absolute path with symbolic links resolved for the part that exists; a
// relative path is taken from `base` (empty when there is no absolute base).
QString canonicalize(const QString& path, const QString& base = QString());

// Each returns false and sets *error (when given) on refusal or failure.
bool removePath(const QString& path, QString* error = nullptr);
bool copyPath(const QString& source, const QString& destination, bool overwrite, QString* error = nullptr);
bool movePath(const QString& source, const QString& destination, bool overwrite, QString* error = nullptr);

} // namespace platform::fileops
