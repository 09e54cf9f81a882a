#pragma once
// The one way this system replaces a whole file: the bytes go to a temporary
// file beside the target, unbuffered, so a full disk or any other write error
// shows up at the write itself; the file is synced and renamed over the
// target only when every byte is on disk. On any failure the target is left
// exactly as it was and the temporary file is removed.
//
// (A buffered QSaveFile can report a successful commit although the flush of
// its buffer failed, leaving a truncated file in place of the old one.)

#include <QByteArray>
#include <QString>

namespace platform {

// Who may read the file written.
enum class SaveAccess {
    OwnerAndGroup,  // the rights and group of the file replaced; a new file
                    // those of the file it belongs to, else none for others
    OwnerOnly,      // 0600: a file holding a password
};

// True when the file now holds exactly `bytes`. On failure *error (when
// given) holds the reason, in the system's own words for the log. A new file
// beside a data set takes the sharing of `belongsTo`, that data set's
// database (see GiveNewAccess).
bool SaveFileWhole(const QString& fileName, const QByteArray& bytes, QString* error = nullptr,
                   SaveAccess access = SaveAccess::OwnerAndGroup, const QString& belongsTo = QString());

} // namespace platform
