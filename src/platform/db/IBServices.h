#pragma once
// The server's services manager: backup, restore, validation, server
// properties and attached databases. A connection without a host runs the
// services in this process's embedded engine (local files); with a host they
// go to that server over TCP ("host/port:service_mgr"). The output lines of a
// service are handed to a callback; nothing here shows anything to the user.
// Errors raise EIBError. No service reads this process's standard input (an
// embedded service first points it at /dev/null): a backup that ends early
// fails the restore instead of waiting for an answer on a terminal or pipe.

#include "platform/db/IBError.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// A restore that ended before the end of its backup file (a backup cut
// short or damaged at its end). The engine's restore service reports no
// error for it: the restored database would hold part of the data.
class EIBIncompleteBackup : public EIBClientError {
public:
    using EIBClientError::EIBClientError;
};

namespace platform {

struct ServiceConnection {
    QString host;            // empty: embedded engine
    int port = 0;            // 0: the client's default port
    QString user = QStringLiteral("SYSDBA");
    QString password;

    QString serviceName() const;
};

using ServiceOutput = std::function<void(const QString& line)>;

struct BackupOptions {
    QString database;        // as the server sees it
    QString backupFile;      // as the server sees it
    bool ignoreLimbo = false;
    bool noGarbageCollection = false;
    bool nonTransportable = false;
    bool verbose = false;
};

struct RestoreOptions {
    QString backupFile;
    QString database;
    bool replace = false;          // overwrite an existing database
    bool createNew = true;
    bool deactivateIndexes = false;
    int pageBuffers = 0;           // 0: the server's default
    int pageSize = 0;              // 0: the page size of the backup
    bool verbose = false;
};

struct ValidationOptions {
    QString database;
    bool full = false;             // check record and page structures in full
    bool ignoreChecksum = false;
};

struct ServerProperties {
    QString version;               // "LI-V3.0.x Firebird 3.0"
    QString baseLocation;          // the server's installation root
    QString lockLocation;
    QString messageLocation;
};

struct AttachedDatabases {
    int attachments = 0;
    int databases = 0;
    QStringList names;             // database files as the server sees them
};

void BackupDatabase(const ServiceConnection& conn, const BackupOptions& options, const ServiceOutput& output = {});
// Raises EIBIncompleteBackup when the restore did not reach the end of the
// backup (it always runs verbose to see that; the lines reach the output
// whatever options.verbose says).
void RestoreDatabase(const ServiceConnection& conn, const RestoreOptions& options, const ServiceOutput& output = {});
// Runs the validation (repair service with validate_db); every line the
// service reports goes to the output. Returns the lines as well.
QStringList ValidateDatabase(const ServiceConnection& conn, const ValidationOptions& options,
                             const ServiceOutput& output = {});
// Runs the sweep (repair service with sweep_db): the record versions no
// transaction can see any more are removed, those of transactions that ended
// without undoing their writes included, and the engine's oldest transaction
// that did not commit moves up past them.
void SweepDatabase(const ServiceConnection& conn, const QString& database);
// Shuts the database down in full (nobody, this process included, can attach
// until it is brought online) when nobody is attached to it; raises EIBError
// when someone is (nobody is put out) or the engine refuses.
void ShutdownDatabaseFull(const ServiceConnection& conn, const QString& database);
// Brings a shut-down database back online (nothing happens to one online).
void BringDatabaseOnline(const ServiceConnection& conn, const QString& database);
// Raises EEnginePathTooLong, in words that say what to shorten and by how
// much, when the server's maintenance services (validation, sweep, shutdown,
// bringing online) cannot run for the length of the path of its security
// database; each of those calls asks this itself before it starts. A road
// that runs one of them after other steps (a restore validates what it
// restored) asks first, before anything starts.
void CheckMaintenanceServices(const ServiceConnection& conn, const QString& where);
// The services of the server (or of the embedded engine) that holds the
// database a connection names ("host/port:path", "host:path" or a local
// path), with the connection's user and password from its parameter lines;
// `database` receives the name the services give the database.
ServiceConnection ServiceConnectionOf(const QString& databaseName, const QStringList& params, QString& database);
ServerProperties GetServerProperties(const ServiceConnection& conn);
AttachedDatabases GetAttachedDatabases(const ServiceConnection& conn);

// Watches a server while a program started from here (the engine's backup
// tool) works against it, since none of this process's limits reach that
// program's own connection: a services connection of the watch's own asks the
// server a short question every few seconds on a thread of its own. That
// connection carries the limits of every connection of this process
// (ServerSilence.h): a server that leaves it unanswered beyond the silence
// limit, or drops it, is lost, and the program working against it is stopped
// by whoever asks Lost(). The connection is made when the watch is made (raises
// EIBError when the server cannot be reached); a connection without a host
// (the embedded engine) is not watched.
class ServerWatch {
public:
    explicit ServerWatch(const ServiceConnection& conn);
    ~ServerWatch();
    ServerWatch(const ServerWatch&) = delete;
    ServerWatch& operator=(const ServerWatch&) = delete;

    bool Lost() const;
    // The error that ended the watch's connection (once Lost()).
    std::optional<EIBError> Loss() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace platform
