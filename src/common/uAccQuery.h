#pragma once
// Query factories and the key-value stores of the open data set.
//
// fnCreateQuery / fnCreateSQL hand out a statement bound to the system
// database ("ACCDEF", case-sensitive) or to the open data set (any other name;
// the snapshot transaction when asked), or nullptr when that is not possible.
//
// The stores work on the data set's database through IBTransactionDAT:
//   ACCREG              typed settings: group, key, type name, value as text
//   ACCREG_BLOB_BINARY  pictures and memo texts under a group and key
//   MSD_HOUKOKU         the corporation-profile items
// Each routine starts IBTransactionDAT only when it is not active and commits
// or rolls back only what it started; a caller's open transaction is left
// open. Errors (database errors as EIBError, a rejected type name as
// EAccRegTypeError) pass to the caller after that rollback.
//
// Type names and their text forms:
//   "文字" text, "論理" "TRUE"/"FALSE", "日付" "yyyy/mm/dd", "整数" decimal,
//   "金額" the amount's text, "実数" the number's text, "日時" "yyyy/mm/dd hh:nn:ss".
// Values are QVariant: QString, bool, TDateTime, int (read) / qint64 (written),
// Currency, double. MSD_HOUKOKU knows the first five type names only.

#include <QHash>
#include <QString>
#include <QVariant>

#include "common/uAccRegValue.h"

#include <memory>
#include <stdexcept>

class TIBQuery;
class TIBSQL;


// The names of the two databases the factories know.
inline const QString AccDefName = QStringLiteral("ACCDEF");
inline const QString AccDatName = QStringLiteral("ACCDAT");

std::unique_ptr<TIBQuery> fnCreateQuery(const QString& databaseName, bool snapshot = false);
std::unique_ptr<TIBSQL> fnCreateSQL(const QString& databaseName, bool snapshot = false);

// Reads a setting; a missing one is inserted with the default first (so a read
// writes). An empty stored text reads as " ". An unknown type name gives the
// text "Data Type Error".
QVariant GetAccRegValue(const QString& group, const QString& key, const QString& typeName,
                        const QString& defaultText);
// As GetAccRegValue, but a missing setting only reads as its default: nothing
// is written (opening a data set must leave it as it was).
QVariant ReadAccRegValue(const QString& group, const QString& key, const QString& typeName,
                         const QString& defaultText);
// The settings of one group read with one statement, for a reader of many of
// them (the opening of a data set): Value() reads as ReadAccRegValue would, a
// missing setting as its default; nothing is written.
class TAccRegGroup {
public:
    explicit TAccRegGroup(const QString& group);
    QVariant Value(const QString& key, const QString& typeName, const QString& defaultText) const;

private:
    QHash<QString, QString> m_texts;
};
// Writes a setting: an existing row keeps its stored type and gets the new text;
// a new row is inserted with the given type. Throws EAccRegTypeError for an
// unknown type name.
void PutAccRegValue(const QString& group, const QString& key, const QString& typeName, const QVariant& value);
void DeleteAccRegValue(const QString& group, const QString& key);

// Reads a binary value. A picture ("画像", "画Ｊ") is written to a new file in
// SystemDef.TEMP named "accreg-yyyymmddhhnnss-<unique>.bmp|.jpg", and the file
// name is returned; the file is left for the caller. A memo ("メモ") comes back
// as its text, each line ended by CR LF. Invalid QVariant when there is no row
// or the stored kind is another. The kind argument is not consulted.
QVariant GetAccRegBlob(const QString& group, const QString& key, const QString& kind);
// Stores a binary value: for a picture the value is the name of the file whose
// bytes are stored; for a memo the value's text, stored as lines in the ANSI
// code page (CP932) each ended by CR LF (characters CP932 lacks are lost).
// Throws EAccRegTypeError for another kind.
void PutAccRegBlob(const QString& group, const QString& key, const QString& kind, const QVariant& value);
// Deletes the (group, key) row; a non-empty condition (internal callers only)
// replaces the default WHERE clause, and :FGROUP / :FKEY in it are bound.
void DeleteAccRegBlob(const QString& group, const QString& key, const QString& condition);

// As GetAccRegValue on MSD_HOUKOKU.
QVariant GetHoukokuValue(const QString& group, const QString& key, const QString& typeName,
                         const QString& defaultText);
// The corporation profile says foundation or association, or a social or
// specified medical corporation.
bool fnIsZaidanSyakaiTokutei();
// The corporation profile says the corporation has a fund ("有").
bool fnIsKikinAri();

// True when the text upper-cased is "TRUE".
bool fnStrToBool(const QString& text);
bool fnStrToBool2(const QString& text);
QString fnBoolToStr(bool value);
