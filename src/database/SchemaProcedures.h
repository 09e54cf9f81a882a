#pragma once
// The balance procedures a data set keeps, brought to the bodies of this
// program's scripts, and the stamp that says which revision wrote them.
//
// Procedures are written into a data set when it is made, and the open
// (TDM::fnAccDatConnected) renews them: a data set made by an earlier program
// keeps that program's bodies, and the balance engines that call them give
// that program's figures. The data set's comment (RDB$DATABASE's description)
// carries the stamp "procedures revision=R routines=T": R the revision of the
// program that wrote the bodies last, T the highest record version of the
// data set's routines just after (so a change by a program that writes no
// stamp, or a restore, shows as a different T). The open reads it with the
// data version in one statement (fnReadSchemaMark) and
//   - leaves a data set whose revision is newer than this program's alone
//     while its T is current (or it names none: a later program's new data
//     set); a later stamp whose T is no longer current was left by bodies a
//     program without a stamp (an earlier one) put back, and counts as none;
//   - does nothing more when the revision is this program's and T is current;
//   - otherwise puts this program's body in place of every one that differs
//     and, when every one could be put, writes its own stamp.
// Tables and rows are never touched. A renewal that cannot run keeps the
// stamp as it was, so the next open tries again.

#include <QString>
#include <QStringList>

class TIBDatabase;

// The revision of the balance procedures of this program's scripts (the
// scripts of fnSchemaProcedureScripts and their medical counterparts). Raised
// with every change of a body, together with the stamp the scripts give a new
// data set (sql/dataset/044_procedures_stamp.sql).
inline constexpr int kSchemaProceduresRevision = 2;

// The scripts of <sqlRoot>/dataset whose procedures and functions are brought
// up to date (the balance procedures the trial-balance and monthly engines
// call), in the order they are applied.
const QStringList& fnSchemaProcedureScripts();

// What the open reads of a data set before it writes anything: its data
// version (the greatest ACCVERSION row) and the procedures' stamp.
struct TSchemaMark {
    bool read = false;          // false: the statement failed (logged)
    bool versionKnown = false;  // the data set has a version row
    int major = 0, minor = 0, rev = 0;
    int revision = 0;             // the stamp's revision; 0 without a stamp
    qint64 stampedRoutines = -1;  // T of the stamp; -1 when it names none
    qint64 routines = 0;          // the routines' highest record version now
    QString versionText() const;  // "major.minor.rev"
};
// One statement, in a read-only transaction of its own. Never raises.
TSchemaMark fnReadSchemaMark(TIBDatabase& db);

// The stamp text for a revision and the routines' record version.
QString fnSchemaStampText(int revision, qint64 routines);

enum class TProceduresState {
    Current,   // the stamp is this program's and nothing changed since
    Newer,     // a later program wrote them: left alone
    Renewed,   // brought to this program's bodies (or found equal) and stamped
    NoRight,   // the database user may not alter them
    ReadOnly,  // the database is read-only
    InUse,     // another attachment holds them
    Failed,    // any other failure (logged)
    Damaged,   // the database file is damaged: told by the damage check, not here
};

struct TProceduresOutcome {
    TProceduresState state = TProceduresState::Current;
    int renewed = 0;    // bodies replaced by this open
    QString user;       // the database user (NoRight)
    QString owner;      // the owner of a procedure that was refused (NoRight)
    // The data set keeps bodies of an earlier program.
    bool older() const
    {
        return state == TProceduresState::NoRight || state == TProceduresState::ReadOnly
               || state == TProceduresState::InUse || state == TProceduresState::Failed;
    }
};

// Brings the data set's procedures up to this program's as the stamp in
// `mark` says (see the top of this file). Every CREATE OR ALTER PROCEDURE /
// FUNCTION statement whose stored body (RDB$PROCEDURE_SOURCE,
// RDB$FUNCTION_SOURCE) is not the script's runs in a transaction of its own
// that does not wait. An empty `sqlRoot` is platform::DefaultSqlRoot();
// without the scripts nothing is done. Never raises (failures are logged and
// told by the outcome).
TProceduresOutcome fnRenewSchemaProcedures(TIBDatabase& db, const TSchemaMark& mark, const QString& sqlRoot = QString());

// The words the user reads when the data set in `folder` keeps an earlier
// program's bodies (outcome.older()): which data set, what that means for the
// figures and who must open the data set, or when, to have them renewed.
// Empty otherwise.
QString fnOlderProceduresText(const TProceduresOutcome& outcome, const QString& folder);

// The data version of the data set the data module's open
// (TDM::fnAccDatConnected) last refused as a later program's, which it has
// said in words; empty when its last open refused none.
QString fnRefusedDataVersion();
// Forgets that refusal: a step that clears it first learns from
// fnRefusedDataVersion whether an open of its own refused the data set.
void pcForgetRefusedDataVersion();
