#pragma once
// A database server as the settings name it, and the one place where the
// name a client attaches to on a server is built.
//
// The settings hold the server's computer name, optionally with its port
// written the way the Firebird client writes it: "host/port" ("db01/3052",
// "127.0.0.1/3052", "[::1]/3052"). Without a port the caller's default port is
// used. Everything a client attaches to on that server is then
// "host/port:<path>" (a database file or "service_mgr").

#include <QString>

#include <optional>

namespace platform {

struct FbServerAddress {
    QString host;  // as written, without the port ("[::1]" keeps its brackets)
    int port = 0;  // 0: the client's default port

    // "host/port" gives that host and port (1..65535); any other text is the
    // host alone, at `defaultPort`.
    static FbServerAddress parse(const QString& server, int defaultPort);
    // The server of a name a client attaches to ("host/port:path",
    // "host:path" at `defaultPort`, "[v6 address]/port:path"); nothing for a
    // local path.
    static std::optional<FbServerAddress> ofAttachName(const QString& name, int defaultPort);
    // The host as a socket takes it (brackets of an IPv6 address removed).
    QString socketHost() const;
    // "host/port:path", or "host:path" when the port is 0.
    QString attachName(const QString& path) const;
    // "host/port" as the settings write it (the host alone when the port is 0).
    QString text() const;
};

} // namespace platform
