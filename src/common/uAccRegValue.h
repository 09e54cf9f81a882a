#pragma once
// The one conversion between the typed values of the key-value settings
// tables (SYSREG, SISETREG, ACCREG and the data set's registry) and the text
// they are stored as. The type names are the tables' own: "文字" text, "論理"
// boolean, "日付" date, "整数" integer, "金額" money, "実数" real, "日時"
// date and time. Which names a table knows and how it reads a boolean differ
// between the tables; everything else is one rule:
// - writing never stores what cannot be read back: a value that does not fit
//   its type (an integer outside 32 bits, a text that is no number, no date)
//   raises EAccRegTypeError and nothing is written;
// - reading a bad text gives 0, False or the zero date, except for an
//   amount: a "金額" text that is no amount or too large raises EDataFormError,
//   since a figure read as 0 would be silently wrong (a blank text is 0).

#include <QString>
#include <QVariant>

#include <optional>
#include <stdexcept>

// Raised when a value is to be written under a type name (or blob kind) the
// store does not know, or does not fit its type: nothing is written.
class EAccRegTypeError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// How a table reads its boolean texts.
enum class TRegBoolRule {
    ExactTrue,    // only "TRUE"
    TrueAnyCase,  // "TRUE" in any case
    NotFalse,     // anything but "FALSE" in any case
};

struct TRegTypes {
    bool Real = true;      // the table knows "実数"
    bool DateTime = true;  // the table knows "日時"
};

bool fnRegKnownType(const QString& typeName, TRegTypes types);

// The stored text of `value`; no value for a type name the table does not
// know. Throws EAccRegTypeError for a value that does not fit its type.
std::optional<QString> fnRegValueText(const QString& typeName, const QVariant& value, TRegTypes types);

// The typed value of a stored text; the text "Data Type Error" for a type
// name the table does not know.
QVariant fnRegTextValue(const QString& typeName, const QString& text, TRegTypes types, TRegBoolRule rule);
