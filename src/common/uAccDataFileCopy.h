#pragma once
// The one copy of a data set's file on this computer. Every road that copies
// a data set's files (paste, shared copies, the details dialog's copies, the
// guarded file operations) copies each file through here: a database file is
// copied under the engine's backup lock, so that a program writing in it
// meanwhile never tears the copy (platform/db/DbFileCopy.h); any other file
// byte for byte.

#include <QString>

// Copies `source` to `target` (replaced when it exists). False on failure,
// with nothing left at the target; *error gets the reason for the log and
// *held is set when another program kept the database open the whole wait.
bool fnCopyDataSetFile(const QString& source, const QString& target, QString* error = nullptr, bool* held = nullptr);

// True for the engine's delta file of a database beside it (it exists only
// while the database is in the backup lock, and is never a data set's file).
bool fnIsDatabaseDeltaFile(const QString& path);
