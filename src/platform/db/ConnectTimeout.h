#pragma once
// How long an attachment to a database server waits for the server's answer.

#include "platform/db/IBError.h"

namespace platform {

namespace fbcode {
inline constexpr int NetConnectError = 335544722;  // failed to establish a connection
}

// The port the engine's client reaches a server named without one at.
inline constexpr int EngineDefaultPort = 3050;

// Seconds a client waits for a database server to answer an attachment
// (database or services) before it gives up; the client library's own default
// is three minutes. A "connect_timeout=" connection parameter overrides it.
inline constexpr int ConnectTimeoutSeconds = 8;

// The error of an attachment that got no answer from the server within its
// connect timeout: the library reports it as a refused connection; it becomes a
// failed connection (NetConnectError first, the library's codes after it).
EIBError fnNoAnswerError(const EIBError& error, int seconds);

// The engine's client waits for the server's computer to take its TCP
// connection as long as the system resends the first packet (about two
// minutes): its connect timeout counts only from there. Before an attachment
// to the server of the remote `name` (as ServerSilence.h names it), or before
// a program that will attach to it is started, one connection of our own to
// the server's port is tried for `seconds` at most. A server that does not
// take it in time raises fnNoAnswerError (raised at `where`); one that takes
// it, refuses it, or whose name cannot be resolved is left to the attachment,
// which reports it in its own words. Local names are left alone.
void EnsureServerTakesConnections(const QString& name, int seconds, const QString& where);

} // namespace platform
