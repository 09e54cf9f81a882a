#pragma once
// Named parameters (":NAME") in SQL text turned into positional ones ("?").
// String literals ('...', q'{...}'), quoted identifiers ("..."), "--" line
// comments and "/* */" comments are left untouched. An unquoted name is
// case-insensitive (kept upper-cased); :"Name" keeps its case. A name may occur
// several times and then binds every position it occupies. A bare "?" stays a
// positional parameter without a name.

#include <QString>
#include <QStringList>

namespace platform {

struct ParsedSql {
    QString sql;          // the text with every parameter as "?"
    QStringList names;    // one entry per "?" in order; empty for a bare "?"
};

ParsedSql parseNamedParams(const QString& sql);

} // namespace platform
