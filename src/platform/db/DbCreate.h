#pragma once
// Creating the system's databases from the SQL scripts of sql/.
//
// Each kind of database has a folder of scripts (sql/system, sql/dataset,
// sql/fileman) applied in file-name order. A script is a series of statements
// ended by the current terminator (";" unless "SET TERM" changed it), as
// isql reads them; comments and string literals may hold terminators.
//
// Creation is all-or-nothing: when any statement fails, the half-built
// database is dropped and no file is left at the target path; an existing
// file at the target path is never touched.

#include <QString>
#include <QStringList>
#include <vector>

namespace platform {

enum class DbKind { System, DataSet, FileMan };

// "system", "dataset" or "fileman": the kind's script folder under sql/.
QString DbKindFolder(DbKind kind);

// One statement of a script, with the line it starts on (1-based).
struct SqlStatement {
    QString text;
    int line = 0;
};

// Splits script text into statements. "SET TERM x y" lines change the
// terminator and are not returned; "COMMIT" statements are returned as they
// are. Text after the last terminator that is not blank or a comment raises
// EIBClientError (a statement without its terminator). `sourceLines`, when
// given, holds the source line of each line of an expanded script: an error
// names the source line (the statements keep the lines of `text`).
std::vector<SqlStatement> SplitSqlScript(const QString& text, const std::vector<int>& sourceLines = {});

// The *.sql files of a folder in name order (byte order of the names).
QStringList SqlScriptFiles(const QString& folder);

// Where the sql/ folder is looked for when no folder is given: the
// environment variable NV_SQL_DIR, then "<program folder>/../share/rendowizard/sql",
// then "<program folder>/sql", then the build's own expanded scripts (a
// program run from its build tree). Empty when none exists.
QString DefaultSqlRoot();

struct DbCreateOptions {
    QString databaseName;     // local path, or "host/port:path" on a server
    DbKind kind = DbKind::DataSet;
    QString sqlRoot;          // folder holding system/, dataset/, fileman/; empty: DefaultSqlRoot()
    QString userName = QStringLiteral("SYSDBA");
    QString password;         // needed on a server only
    int pageSize = 8192;
};

// Creates the database and applies every script of its kind. Raises EIBError
// (the server's error, its text prefixed with the script file and line) or
// EIBClientError (missing scripts, a target that already exists, a script
// that does not parse); nothing is left behind then.
void CreateDatabaseFromScripts(const DbCreateOptions& options);

} // namespace platform
