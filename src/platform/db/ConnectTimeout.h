#pragma once
// How long an attachment to a database server waits for the server's answer.

#include "platform/db/IBError.h"

namespace platform {

namespace fbcode {
inline constexpr int NetConnectError = 335544722;  // failed to establish a connection
}

// Seconds a client waits for a database server to answer an attachment
// (database or services) before it gives up; the client library's own default
// is three minutes. A "connect_timeout=" connection parameter overrides it.
inline constexpr int ConnectTimeoutSeconds = 8;

// The error of an attachment that got no answer from the server within its
// connect timeout: the library reports it as a refused connection; it becomes a
// failed connection (NetConnectError first, the library's codes after it).
EIBError fnNoAnswerError(const EIBError& error, int seconds);

} // namespace platform
