#pragma once
// Holding a database for a run that replaces its file (a rebuild, a structure
// update), so that nothing another program or client commits meanwhile is
// lost under the file put in place.
//
// Asking "is anyone attached" before the file is replaced is not enough for a
// run of seconds: a program that attaches, commits and leaves meanwhile is
// never seen. The hold shuts the database down in full through the engine's
// services (stand-alone the embedded engine, through a server the server), and
// only when nobody is attached: from then on no attachment at all is possible,
// from any program or client, until the hold brings it online again, whatever
// happened (a file put in place by the run is online already). The run works
// on a byte copy of the shut file (nobody writes it), brought online under its
// own name.
//
// Beside a file of this computer the hold keeps a lock file "<file>.nvhold"
// (flock'ed while the hold lives): a run killed while holding leaves the
// database shut and the lock file unheld, and ReleaseAbandonedHold brings it
// online at the next look (the state check, the next open, the next run).
//
// A server's database has no file a client could lock. There the hold is
// marked on an attachment of another database of the same server (the
// "witness", always online: the office's definition database) by a session
// context variable named after the held file, which the monitoring tables
// show to every client of the same user for as long as the holding program's
// attachment lives. A run killed while holding loses that attachment with its
// connection, so a database found shut down with nobody marking it is brought
// online at the next look. The mark is set before the shutdown and dropped
// after the database is online again, so a shut database without a mark has
// no live hold.

#include "platform/db/IBError.h"

#include <QString>
#include <QStringList>

#include <memory>

class TIBDatabase;

namespace platform {

class DatabaseHold {
public:
    enum class Outcome {
        Held,        // nobody can attach until Release()
        InUse,       // someone is attached, or another run holds it: nothing changed
        Unreadable,  // the engine cannot read the file as a database (nobody writes it either): no hold
    };

    DatabaseHold() = default;
    ~DatabaseHold();
    DatabaseHold(const DatabaseHold&) = delete;
    DatabaseHold& operator=(const DatabaseHold&) = delete;

    // `databaseName`: a file of this computer or a server's "host/port:path";
    // `params`: the attachment lines ("user_name=", "password="); `witness`:
    // for a server's database, another database of that server the hold is
    // marked on (without one a killed run's hold is never ended there). Other
    // refusals of the engine raise EIBError.
    Outcome Take(const QString& databaseName, const QStringList& params, const QString& witness = QString());
    // Brings the database online and ends the hold (also done by the
    // destructor); a failure is logged, the lock file then stays for the next look.
    void Release();
    bool Held() const { return m_held; }

    // The lock file of a file of this computer.
    static QString LockFileOf(const QString& databaseName);

private:
    QString m_name;
    QStringList m_params;
    std::unique_ptr<TIBDatabase> m_mark;  // the witness's attachment that marks a server's hold
    int m_lockFd = -1;
    bool m_held = false;
};

// Brings a copy of a held database (its header says shut down) online under
// its own name. Raises EIBError.
void BringCopyOnline(const QString& databaseName, const QStringList& params);

// A database a killed run left shut down is brought online: one of this
// computer whose lock file nobody holds, or a server's one (`witness` as for
// DatabaseHold::Take) found shut down with no live mark. True when it was.
bool ReleaseAbandonedHold(const QString& databaseName, const QStringList& params, const QString& witness = QString());

// True when an error of an attachment says the database is shut down (a run
// holds it, or one was killed while it held it).
bool IsDatabaseShutdownError(const EIBError& error);

} // namespace platform
