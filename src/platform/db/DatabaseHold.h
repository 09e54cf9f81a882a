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
// online at the next look (the state check, the next open, the next run),
// with the work files the run noted in the lock file. The lock file is
// readable by every user (writable as the database is), so that any user of
// a shared folder tests a hold and ends a dead one; it is removed before it
// is let go, and a lock is trusted only while its path still names the
// locked file.
//
// A server's database has no file a client could lock. There the hold is
// marked beside the held file, in a small database of the same server
// ("<file>.nvmark", made by the first run or look that needs it, its one
// row open to every database user): the holding program's attachment locks
// that row for the whole hold, before the shutdown and until the database is
// online again. Any client, whatever database user it logs on as and however
// it spells the path, reaches the same file and so the same row, and tests
// it without waiting; the server drops the lock with the holder's
// connection (at once for a program that ends or is killed; for a computer
// cut off from the network when the server's keepalive gives it up, a few
// minutes on a server set up as the README says). A look that finds the
// database shut brings it online only while it holds that row itself, so a
// hold cannot begin meanwhile; one that cannot test the row leaves the
// database as it is.

#include "platform/db/IBError.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

class HoldMark;

class DatabaseHold {
public:
    enum class Outcome {
        Held,        // nobody can attach until Release()
        InUse,       // someone is attached, or another run holds it: nothing changed
        Unreadable,  // the engine cannot read the file as a database (nobody writes it either): no hold
    };

    DatabaseHold();
    ~DatabaseHold();
    DatabaseHold(const DatabaseHold&) = delete;
    DatabaseHold& operator=(const DatabaseHold&) = delete;

    // `databaseName`: a file of this computer or a server's "host/port:path";
    // `params`: the attachment lines ("user_name=", "password="). Other
    // refusals of the engine, and a mark that cannot be made or tested,
    // raise EIBError.
    Outcome Take(const QString& databaseName, const QStringList& params);
    // Brings the database online and ends the hold (also done by the
    // destructor); a failure is logged, the lock file then stays for the next look.
    // A hold found lost (StillHeld) is let go with the database left as it is.
    void Release();
    bool Held() const { return m_held; }
    // Asked right before the run puts its file in place: whether the hold
    // taken still stands. A server's mark is tested on the holder's own
    // attachment (gone when the server dropped the connection, say after the
    // computer was cut off from the network: a look may then have brought the
    // database online and others written in it); the lock file of this
    // computer must still be the one locked. A hold found lost is given up
    // without bringing the database online (whoever has it now keeps it), and
    // the run must leave the database as it is.
    bool StillHeld();
    // Notes a file the run makes beside the held database of this computer
    // (named after it: a safety copy, a scratch file), before it is made: a
    // killed run's noted files go when the next look ends its hold.
    void NoteWorkFile(const QString& path);
    // Notes in the lock file of a held database of this computer, right
    // before the run puts `placing` (a complete database, online) in its
    // place, which file that is (its creation stamp): a look that ends the
    // hold of a run killed after that tells from the database found in place
    // whether the run had put its file there (ReleaseAbandonedHold). False
    // when it is not noted (a server's database, no hold, the stamp not read).
    bool NotePlacing(const QString& placing);

    // The lock file of a file of this computer.
    static QString LockFileOf(const QString& databaseName);

private:
    QString m_name;
    QStringList m_params;
    std::unique_ptr<HoldMark> m_mark;  // the locked row that marks a server's hold
    int m_lockFd = -1;
    bool m_held = false;
};

// A run that makes work files beside a server's database while it runs (a
// restore's or a copy's scratch database) marks itself for its whole length:
// a row of the hold's mark database of its own (a run may hold the database
// as well), locked by the run's attachment and dropped with it, so that a
// client's run stopped by a lost connection is told from a live one.
// SettleStoppedRuns removes work files only under that row. A file of this
// computer is not marked here: its folder's own mark tells the same.
class RunMark {
public:
    enum class Outcome {
        Marked,    // until Release() (also done by the destructor)
        Busy,      // another run marks the database: it works there now
        Unmarked,  // a file of this computer, or the mark cannot be made or tested (logged)
    };

    RunMark();
    ~RunMark();
    RunMark(const RunMark&) = delete;
    RunMark& operator=(const RunMark&) = delete;

    Outcome Take(const QString& databaseName, const QStringList& params);
    void Release();
    // Notes on the server, committed, right before the run puts `placing` (a
    // complete database of the server, online) in place of the marked
    // database, which file that is (its creation stamp) with the run's
    // `note` (what the run leaves to undo, say the lock of a catalogue row):
    // a look that finds the run stopped tells from the database in place
    // whether it had put its file there (SettleStoppedRuns). ForgetPlacing,
    // once the run has finished what follows the placing itself. False when
    // it is not noted (not marked, the stamp not read, the server lost).
    bool NotePlacing(const QString& placing, int32_t note);
    void ForgetPlacing();
    // Notes on the server, committed, which file the marked database is as
    // the run begins (`original`, its creation stamp read before the run
    // held it) with the run's `note`, before the run takes what the note
    // names (say the lock of a catalogue row): a look that finds the run
    // stopped with no placing noted tells from the database in place that
    // nothing replaced it (SettleStoppedBeforePlacing). ForgetBegun before
    // the run notes its placing (false when the note may still be there:
    // nothing may be placed then), and once the run has undone its note
    // itself. False when it is not noted (not marked, the server lost).
    bool NoteBegun(const QString& original, int32_t note);
    bool ForgetBegun();

private:
    std::unique_ptr<HoldMark> m_mark;
};

// A run that changes a server's database in steps it cannot take back itself
// (a structure update) records, before its first step, that it began: in the
// hold's mark database beside the file, where every client reaches it, one
// row for the database, with the description of the pre-update copy it keeps
// on the server beside the database. The record stays until the run leaves
// the database in a known state again (all steps done, or its copy put
// back), so that a run on any computer judges that copy as the run's own
// computer would.
struct StepRunRecord {
    QString computer;   // the computer of the run, as the program names it
    QString osUser;     // its user of the operating system and ...
    QString dbUser;     // ... of the database server
    QString began;      // when its steps began ("yyyy/MM/dd HH:mm:ss", its computer's clock)
    QString from, to;   // the versions the run goes from and to
    QString copy;       // its pre-update copy, a path on its computer
    QString created;    // the moment the database file was made, as the run saw it
    // What its pre-update copy kept on the server is a copy of, and what the
    // run did since ("key=value" lines, rewritten at every commit of its
    // steps); empty for a run of an earlier build, which kept none there.
    QString description;
    // Where the run's attachments come from, as the server sees them (filled
    // by WriteStepRunRecord): its address without the port, and its process.
    QString address;
    qint64 processId = 0;
};

// The record of `databaseName` (a server's "host/port:path"): false when
// there is none. Raises EIBError when the mark database cannot be read.
bool ReadStepRunRecord(const QString& databaseName, const QStringList& params, StepRunRecord& record);
// Writes the record (the mark database and its table made when missing),
// with this program's address and process as the server sees them.
// Raises EIBError.
void WriteStepRunRecord(const QString& databaseName, const QStringList& params, StepRunRecord& record);
// Rewrites the description of the record alone (the record itself stays as
// written). Raises EIBError.
void WriteStepRunDescription(const QString& databaseName, const QStringList& params, const QString& description);
// Removes the record; none there is no error. Raises EIBError.
void ClearStepRunRecord(const QString& databaseName, const QStringList& params);
// Whether the attachments of others to `databaseName` (this program's
// checking attachment aside) are all the recorded run's, and there is one
// at least: the server still holds that run's connections. False also when
// they cannot be read (a user who sees only his own attachments).
bool OnlyRecordedRunAttached(const QString& databaseName, const QStringList& params, const StepRunRecord& record);

// Runs `removeLeftovers` (a stopped run's work files beside a server's
// database) only while no run marks the database: the look marks it itself
// meanwhile. False when a run marks it, or the mark cannot be tested (logged).
// A placing a stopped run noted (RunMark::NotePlacing) is looked at then as
// well: when the database in place is the file the run put there, `placed`
// is run with the run's note, and the note goes once it returns true; the
// note of a placing that never happened goes at once. One whose database
// cannot be attached now (shut down by a hold) is kept for the next look.
bool SettleStoppedRuns(const QString& databaseName, const QStringList& params, const std::function<void()>& removeLeftovers,
                       const std::function<bool(int32_t note)>& placed = {});

// A run stopped before it noted a placing (RunMark::NoteBegun, and no
// RunMark::NotePlacing since): only while no run marks the database and no
// placing is noted, and when the database in place is still the file the run
// began with (a database a dead hold left shut is brought online first, as
// ReleaseAbandonedHold does), `unplaced` runs with the run's note, and the
// note goes once it returns true; the note of a file replaced since goes at
// once. True when `unplaced` was run and returned true.
bool SettleStoppedBeforePlacing(const QString& databaseName, const QStringList& params,
                                const std::function<bool(int32_t note)>& unplaced);

// Brings a copy of a held database (its header says shut down) online under
// its own name. Raises EIBError.
void BringCopyOnline(const QString& databaseName, const QStringList& params);

// A database a killed run left shut down is brought online: one of this
// computer whose lock file nobody holds, or a server's one found shut down
// whose mark nobody holds. True when it was; false also when the mark
// cannot be tested (the reason is logged). On this computer, when the
// killed run had put its file in place (DatabaseHold::NotePlacing, and the
// database is that file), `placed` runs before the lock file goes.
bool ReleaseAbandonedHold(const QString& databaseName, const QStringList& params, const std::function<void()>& placed = {});

// The creation stamp of a database (the engine's own, new for every file a
// restore makes, kept by a byte copy): which file a database is. Raises
// EIBError when it cannot be attached.
QString CreationStampOf(const QString& databaseName, const QStringList& params);

// Whether a live hold of this program may keep a shut database shut: on this
// computer its lock file is held (or cannot be tested); a server's database
// found shut is taken for held (its look brings one with no live hold online
// itself).
bool HoldLive(const QString& databaseName);

// Whether the engine refuses an attachment to the database as shut down
// (other refusals: false).
bool IsShutDown(const QString& databaseName, const QStringList& params);

// Brings a shut database no live hold keeps online on the user's word (shut
// by hand, a copy of a shut file): on this computer under the lock file a
// hold takes, so that no hold begins meanwhile; a server's only where
// ReleaseAbandonedHold proves no live hold. False when a hold is live;
// raises EIBError when the engine refuses.
bool BringShutDatabaseOnline(const QString& databaseName, const QStringList& params);

// Tests of the lock file's edges: `hook` runs between opening a lock file
// and locking it, in every hold and look; an empty one ends it.
void SetLockFileOpenedHook(std::function<void()> hook);

// True when an error of an attachment says the database is shut down (a run
// holds it, or one was killed while it held it).
bool IsDatabaseShutdownError(const EIBError& error);

// True when a server's hold failed because its mark (not made yet) cannot be
// made: the database user lacks the right to create databases.
bool IsMarkRightError(const EIBError& error);

} // namespace platform
