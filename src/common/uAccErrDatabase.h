#pragma once
// Which database a line of the database error log names.

#include <QString>

// While one exists on the calling thread, the database error logs name
// `database` as the database an error concerns, in place of the open data set:
// an operation on another database (a backup, a restore, a rebuild, the
// catalogue in the system database) is logged with the database it worked on.
// The innermost one counts.
class TErrDatabaseScope {
public:
    explicit TErrDatabaseScope(const QString& database);
    ~TErrDatabaseScope();
    TErrDatabaseScope(const TErrDatabaseScope&) = delete;
    TErrDatabaseScope& operator=(const TErrDatabaseScope&) = delete;
};
