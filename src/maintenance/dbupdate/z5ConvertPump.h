#pragma once
// The pump: writes an old data set as the migration's input. For every table
// of the old database (but its layout version ACCVERSION, which the migration
// writes itself) one "<TABLE>.sql" file (CP932) holds one INSERT per row,
// each on one line ending with ");"; "convert_info.txt" gives the data kind,
// the statement count and the children. A backup file of an older layout is
// first restored by this Firebird's own services into a scratch database.
//
// Text values never carry what the loader reads as markup: a carriage return
// and line feed are written as %CL%, %CR%, %LF%; a value holding ");" or one
// of those three words literally is written as a concatenation of two
// literals split inside it ('a)' || ';b'), so no line holds ");" before its
// end and the loader's escapes leave the value as it was.

#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>

class TIBDatabase;

// The SQL literal of a text value, split and escaped as above.
QString fnPumpTextLiteral(const QString& text);

struct TConvertPumpResult {
    int64_t Statements = 0;
    QMap<QString, int64_t> Rows;  // rows written per table
    int32_t DataType = -1;
    int32_t CodeType = -1;
    int32_t GassanDataKbn = 0;  // the consolidation kind setting of the data set
};

// Writes the table files of an open data set into folder (created when
// missing) and returns what was written.
TConvertPumpResult fnPumpTables(TIBDatabase& db, const QString& folder);

struct TConvertPumpChild {
    QString Name;        // sub-folder name
    QString Database;    // the child's data set (file or backup)
};

// Pumps a data set (a database file, or a backup file ending in ".fbk"/".fbK"
// that is restored first) and its children into folder and writes
// convert_info.txt. Returns the parent's result.
TConvertPumpResult fnPumpDataSet(const QString& source, const QString& folder, int32_t opCode, int32_t appType,
                                 const QList<TConvertPumpChild>& children = {});
