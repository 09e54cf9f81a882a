#pragma once
// How long a client waits for a database server that stopped answering.
//
// A network that goes away without a word (a pulled cable, a dead switch, a
// computer leaving its wireless network) leaves every connection to the
// server open: the system resends a request for about a quarter of an hour
// before it gives up, and never asks after a connection that waits for an
// answer. Each connection to a server therefore carries limits of its own
// (set on its socket right after the attachment): a request the server has not
// taken, or an idle connection whose keepalive probes go unanswered, ends the
// connection after ServerSilenceSeconds(). The thread waiting on it then gets
// the engine's lost-connection error (EIBError::ConnectionLost), as when the
// server itself went away, and the program ends as that error says.

#include <QString>

namespace platform {

// Seconds a server may leave a connection without any answer: 90, or the
// environment's NV_SERVER_SILENCE_SECONDS (tests shorten it).
int ServerSilenceSeconds();

// Puts the limits on this process's connections to the server of `name`
// (a remote name as ConnectTimeout.h reads it: "host/port:path", "host:path"
// at the engine's default port 3050, "host/port:service_mgr" ...): the connection the attachment to it just made
// and any other to the same port. Local names are left alone.
void LimitServerSilence(const QString& name);

// Ends at once each connection to a server whose requests or keepalive probes
// go unanswered right now (the server has not acknowledged what was sent):
// called when a connection was lost, so that the steps that report the loss
// and the program's end do not wait on the same silence once more.
// Connections whose server answers are left alone.
void EndSilentServerConnections();

// Ends at once every connection of this process to a database server, silent
// or not: called once the program has told the user that the connection was
// lost and it ends, so that no step on the way out waits on a server again.
void EndServerConnections();

} // namespace platform
