#pragma once
// Copying a database file of this computer so that the copy is whole.
//
// A byte copy of a database file is torn when a writer changes pages while the
// copy reads them. The copy here is taken under the engine's own backup lock
// ("ALTER DATABASE BEGIN BACKUP"): from that moment until "END BACKUP" the
// engine writes every changed page into a delta file beside the database and
// leaves the main file as it was, so the bytes read are one state of the
// database whoever attaches meanwhile. The copy's header still says "backup
// lock"; it is put back to the normal state (what "nbackup -F" does). The copy
// keeps its attachment until the lock has ended, so the lock never outlives it
// unless the program itself dies; a lock such a stop left behind is ended
// (its delta merged) before the next copy, when nobody else is attached. A
// file the engine cannot open at all (damaged, shut down) has no writer either
// and is copied as it is; the copy of a shut one is brought online under its
// own name, so that no copy is ever left shut down.

#include "platform/db/IBError.h"

#include <QString>
#include <QStringList>

namespace platform {

// True when the file begins with a database header page this engine writes
// (on-disk structure 12).
bool IsDatabaseFile(const QString& path);

struct DatabaseCopyOptions {
    QString source;       // a database file of this computer (opened through the embedded engine)
    QString target;       // the copy; replaced when it exists, removed again when the copy fails
    QStringList params;   // attachment lines ("user_name=", "password=")
    int attachWaitMs = 3000;  // how long to wait for another program to let the source go
};

// Throws EIBError (the engine refused: IsDatabaseHeldError tells when another
// program had the source open all the time) or std::runtime_error (a file
// could not be read or written). Nothing is left at the target on failure.
void CopyDatabaseFile(const DatabaseCopyOptions& options);

// True when an error of CopyDatabaseFile means the source was held by another
// program (another engine of this computer, or another copy in its lock).
bool IsDatabaseHeldError(const EIBError& error);

// Puts a copy taken under the backup lock back into the normal state; throws
// std::runtime_error when the file is no database of this engine.
void ClearCopiedBackupState(const QString& file);

} // namespace platform
