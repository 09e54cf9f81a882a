#pragma once
// Why a database server or a database on it could not be reached, and the
// box text that says so. The engine's own text never reaches the user; it
// goes to the log every time a diagnosis is made.

#include <QString>
#include <QStringList>

#include <cstdint>

class EIBError;

enum class TFbConnectFault {
    HostNotFound,        // the server's computer name does not resolve
    ServerNotAnswering,  // nothing answers at the server's port
    PortClosed,          // the server's computer refused the connection: nothing listens at the port
    ServerSilent,        // no answer at all within the wait (computer off, address wrong, a firewall)
    LoginRefused,        // the server refused the database user or password
    FileHeldByServer,    // opened directly while a server on this machine holds it
    FileNotFound,        // the database file is missing or cannot be opened
    EngineFolderRefused, // this computer's engine may not use the folder of its lock files
    Other,
};

// The fault an error of an attachment (or a services call) stands for.
TFbConnectFault fnConnectFault(const EIBError& error);

// The lines of the box for `fault` when reaching `server` (as the settings
// name it, "host" or "host/port") failed. `AProcType` 1 is the installer's
// check of a stand-alone installation (its first reason names the program).
QStringList fnConnectFaultLines(TFbConnectFault fault, const QString& server, int32_t AProcType = 0);

// The lines for an error of an attachment; the error is logged with `what`.
QStringList fnConnectErrorLines(const EIBError& error, const QString& server, const QString& what,
                                int32_t AProcType = 0);
