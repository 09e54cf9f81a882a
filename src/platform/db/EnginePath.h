#pragma once
// The longest database or backup file name the engine takes. The engine keeps
// such a name in items of at most 255 bytes: a backup of a database named
// longer writes a cut name into its header, and that backup can never be
// restored (the backup itself reports no error). A name over the limit is
// refused before anything is handed to the engine, in words that name the
// folder whose path is too long.

#include "platform/db/IBError.h"

#include <QString>

namespace platform {

constexpr int EngineNameMaxBytes = 255;

class EEnginePathTooLong : public EIBClientError {
public:
    using EIBClientError::EIBClientError;
};

// The file path within a connection string ("host/port:path", "host:path" or
// a local path).
QString EnginePathOf(const QString& name);

// Raises EEnginePathTooLong when the file path of `name` (a connection string
// or a path) is longer than the engine keeps; with `whole`, when the whole
// string is (the backup tool keeps the connection string it is handed).
void CheckEngineName(const QString& name, const QString& where, bool whole = false);

} // namespace platform
