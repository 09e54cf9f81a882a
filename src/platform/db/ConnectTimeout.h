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
// minutes), address after address of the server's name: its connect timeout
// counts only from there. Before an attachment to the server of the remote
// `name` ("host/port:path", "host/service:path", "host:path",
// "[v6 address]/port:path", "inet://host[:port]/path" and its "inet4://" and
// "inet6://" forms), or before a program that will attach to it is started,
// the name is resolved and connections of our own to the server's port are
// tried for `seconds` at most in all: the first address alone, then each next
// one beside those still waiting a quarter of a second later (at once when
// one refuses). A server none of whose addresses takes one in time raises
// fnNoAnswerError (raised at `where`).
//
// Returned is the name to attach to: the address that took the connection in
// place of the host (the port as the name gave it, a number), so the client
// neither resolves the name again nor waits on a silent address first; the
// name itself when every address refused (the attachment says so in its own
// words), when the name cannot be resolved (the client cannot either, and
// says so without waiting on a server) or when it is local.
[[nodiscard]] QString EnsureServerTakesConnections(const QString& name, int seconds, const QString& where);

// The server port of a remote name in any of the forms above (a service name
// looked up; the engine's default port when the name gives none); 0 for a
// local name or a service name that is not known.
int ServerPortOf(const QString& name);

} // namespace platform
