#pragma once
// The one road of a whole database's backup and restore: the data module's
// methods (with their boxes, the data set's connection and the placing of a
// restored file) and the catalogue's backup worker (with its own staging,
// information block and crash-safe placing) both run their engine work here.
//
// A backup writes `file` through the services manager or the engine's gbak
// tool; a restore writes `target` (only ever a scratch file: it is replaced)
// and checks it whole before the caller may put it anywhere: the report
// reached its closing line, no line reports an error, and a full validation
// finds nothing. Failures raise EUserMessageError with the user's words (the
// engine's own report goes to the log) or the engine's EIBError.

#include "platform/db/IBServices.h"

#include <QString>

#include <functional>

struct TFdbRoad {
    // The engine that does the work: the embedded one (no host) or a server.
    platform::ServiceConnection Connection;
    // The engine's command-line tool instead of the services manager.
    bool UseGBak = false;
    // Every report line of the services manager (may be empty).
    std::function<void(const QString&)> Progress;
};

// Backs `database` (a path as the engine sees it) up into `file`.
void fnFdbBackupFile(const TFdbRoad& road, const QString& database, const QString& file);

// Restores `file` into `target`, indexes built or left inactive, then checks
// the restored file whole.
void fnFdbRestoreFile(const TFdbRoad& road, const QString& file, const QString& target, bool restoreIndex);
