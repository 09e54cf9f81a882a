#pragma once
// Small helpers shared by the master lists and the consolidation controller.

#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <exception>

namespace masters {

// The value enclosed in double quotes (a filter-combo item value).
inline QString Quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Double quotes inside a name become single quotes in filter-combo items.
inline QString NoDoubleQuotes(QString text)
{
    return text.replace(QLatin1Char('"'), QLatin1Char('\''));
}

// A code that may be put into an object name (generator, column alias):
// letters A-Z, a-z and digits only, not empty.
bool IsPlainCode(const QString& code);
// Raises std::invalid_argument naming `what` when the code is not plain.
void RequirePlainCode(const QString& code, const char* what);

// Runs the lines as one statement on `sql` with the named parameters bound;
// a SELECT is left open on its first row.
void RunSql(TIBSQL& sql, const QStringList& lines, const platform::SqlValues& params = {});

// Reports a failed reading or edit the way every list does: a database error
// through the database error handler (reconnection requested), anything else
// through the detail message box.
void ReportListError(const std::exception& e, const QString& tag, const QString& message);

// Extra-field texts of a master table by code (the code column, the XSTR
// column): every row found gets its text; a row missing from the master
// leaves only that row without one.
QHash<QString, QString> ReadExFields(TIBSQL& sql, const QStringList& lines, const QString& codeColumn,
                                     const platform::SqlValues& params = {});

} // namespace masters
