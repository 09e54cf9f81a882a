#pragma once
// The indexes the data-set schema creates, and putting back those a cut-off
// run left switched off.
//
// The journal import switches the indexes of the journal tables off while it
// has the engine sweep a data set after a killed run, and on again after it.
// A run killed in between leaves them off: every query that would use them
// then reads whole tables, several times slower, until something switches
// them on. Opening a data set does (TDM::fnAccDatConnected): only the
// indexes the schema defines, never one the user switched off on purpose.

#include <QStringList>

class TIBDatabase;

// Runs one definition statement on `db` in a transaction of its own that
// does not wait for another user's work, and commits it. Raises the
// engine's error (a lock conflict when another user holds the object).
void fnExecSchemaStatementNoWait(TIBDatabase& db, const QString& sql);

// The names of the indexes the data-set schema (sql/dataset) creates.
const QStringList& fnSchemaIndexNames();

// Switches every index of fnSchemaIndexNames that is switched off in the
// open data set `db` on again (which builds it from the rows), each in a
// transaction of its own that does not wait: an index another user's work
// holds is left for the next open. Never raises (a failure is logged);
// returns how many were switched on.
int fnRestoreSchemaIndexes(TIBDatabase& db);
