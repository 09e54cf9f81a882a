#pragma once
// The balance procedures a data set keeps, brought to the bodies of this
// program's scripts.
//
// Procedures are written into a data set when it is made, and nothing else
// writes them: a data set made by an earlier program keeps that program's
// bodies, and the balance engines that call them give that program's
// figures. Opening a data set (TDM::fnAccDatConnected) puts this program's
// body in place of every one that differs; tables and rows are never touched.

#include <QStringList>

class TIBDatabase;

// The scripts of <sqlRoot>/dataset whose procedures and functions are brought
// up to date (the balance procedures the trial-balance and monthly engines
// call), in the order they are applied.
const QStringList& fnSchemaProcedureScripts();

// Runs every CREATE OR ALTER PROCEDURE / FUNCTION statement of those scripts
// whose stored body (RDB$PROCEDURE_SOURCE, RDB$FUNCTION_SOURCE) is not the
// script's, each in a transaction of its own that does not wait: one another
// user's work holds ("object in use") is left for the next open. An empty
// `sqlRoot` is platform::DefaultSqlRoot(); without the scripts nothing is
// done. Never raises (a failure is logged); returns how many were replaced.
int fnRenewSchemaProcedures(TIBDatabase& db, const QString& sqlRoot = QString());
