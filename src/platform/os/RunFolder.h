#pragma once
// A work folder of one run of this process: "<prefix>-<pid>-XXXXXX" below a
// base folder, mode 0700 (only its user may enter it), removed with the
// returned object. Folders of the same prefix left by runs of this user whose
// process is gone (killed) are removed first: nobody else would.

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace platform {

// Null when the folder cannot be made; `error` then says why.
std::unique_ptr<QTemporaryDir> makeRunFolder(const QString& base, const QString& prefix, QString* error = nullptr);

} // namespace platform
