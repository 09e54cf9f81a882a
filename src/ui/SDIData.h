#pragma once
// The database services of the dialog base form, as functions a data module
// method can call as well:
//   FORMRSIZE (system database)  the last size and place of a form per operator
//   OPINF / OPINF_DELETE         the operation history of the open data set
//   ACCREG, SISETREG, ACCDEF2    typed settings and definition items
// Each routine follows the own-transaction rule: it starts the transaction it
// is given only when that is not active and ends only what it started.
//
// Typed values: one converter for both setting tables. "論理" reads True when
// the text upper-cased is "TRUE"; "実数" is known as in the shared settings
// store. Reading with an unknown type name gives the text "Data Type Error";
// writing with one writes NULL.

#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "common/uAccRegValue.h"

class TIBTransaction;

// The text of a stored value read as its type.
QVariant fnRegTextToValue(const QString& typeName, const QString& text);
// The text stored for a value of the type; false (and NULL stored) for an unknown type.
// Throws EAccRegTypeError for a value that does not fit its type.
bool fnRegValueToText(const QString& typeName, const QVariant& value, QString& text);

// FORMRSIZE. `tr` is a transaction on the system database.
bool fnReadFormRSize(TIBTransaction& tr, int opcode, const QString& formName, QRect& rect);
bool fnFormRSizeExists(TIBTransaction& tr, int opcode, const QString& formName);
// Stores the row (inserted, or replaced when it exists: one row per operator and form).
void pcStoreFormRSize(TIBTransaction& tr, int opcode, const QString& formName, const QRect& rect, int defHeight,
                      int defWidth);
// Writes the place and size of an existing row; false when there is none.
bool fnUpdateFormRSize(TIBTransaction& tr, int opcode, const QString& formName, const QRect& rect);

// The history step of a dialog: mode 0 at show (closes an older row as
// "エラー終了" and inserts a new one), 1 at close ("正常終了").
void pcPutProcRireki(TIBTransaction& tr, int opcode, const QString& jobName, const QString& pcName, int mode);

// ACCREG with the form's rules (an empty stored text stays empty).
// Loads the keys and texts of a group (in the order the rows come).
void pcLoadAccRegGroup(TIBTransaction& tr, const QString& group, QStringList& keys, QStringList& texts);
// The text of a key; a missing key is inserted with the default and type.
QString fnReadAccRegText(TIBTransaction& tr, const QString& group, const QString& key, const QString& typeName,
                         const QString& defaultText);
// Writes the value of an existing key; nothing for a missing one.
void pcWriteAccRegValue(TIBTransaction& tr, const QString& group, const QString& key, const QString& typeName,
                        const QVariant& value);

// SISETREG: the same per facility code.
QString fnReadSisetuText(TIBTransaction& tr, const QString& scode, const QString& group, const QString& key,
                         const QString& typeName, const QString& defaultText);
void pcWriteSisetuValue(TIBTransaction& tr, const QString& scode, const QString& group, const QString& key,
                        const QString& typeName, const QVariant& value);

// ACCDEF2: KCODE of a KNAME / KNAME of a KCODE, empty when none.
QString fnReadAccDef2(TIBTransaction& tr, bool codeOfName, const QString& par);
