#pragma once
// The last lost connection the access layer saw in this process.
//
// Layers above turn database errors into their own messages (a reader's
// "could not be read", an export's context), and the cause is gone by the time
// the failure reaches the screen. A step that must tell a lost server from its
// own failures clears the note when it starts and asks it when it fails: the
// user then gets the lost-connection message alone, not the layer's text.

#include "platform/db/IBError.h"

#include <optional>

namespace platform {

// Records `error` when it is a lost connection (EIBError::ConnectionLost).
void NoteConnectionLoss(const EIBError& error);
// The last lost connection recorded since the note was cleared.
std::optional<EIBError> LastConnectionLoss();
void ClearConnectionLoss();

} // namespace platform
