#pragma once
// File operations that refuse dangerous targets.
//
// A path is dangerous when, after resolving "..", symbolic links and the parts
// that do not exist yet, it is "/", a folder directly below "/" (such as /home
// or /tmp), one of the system trees /usr /etc /bin /sbin /boot /proc /sys /dev
// /run /lib* /var /opt /srv /snap or anything below them, or the user's home
// folder itself. Delete refuses a dangerous target, copy a dangerous destination,
// move a dangerous source or destination. Folders are handled recursively;
// symbolic links inside a folder are removed or copied as links, never followed.

#include <QString>

namespace platform::fileops {

bool isDangerousPath(const QString& path);
// The absolute path with symbolic links resolved for the part that exists.
QString canonicalize(const QString& path);

// Each returns false and sets *error (when given) on refusal or failure.
bool removePath(const QString& path, QString* error = nullptr);
bool copyPath(const QString& source, const QString& destination, bool overwrite, QString* error = nullptr);
bool movePath(const QString& source, const QString& destination, bool overwrite, QString* error = nullptr);

} // namespace platform::fileops
