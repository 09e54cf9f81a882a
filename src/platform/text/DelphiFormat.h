#pragma once
// Text formatting with the rules of the Delphi run-time library that the stored
// texts, messages and SQL of the application were written for.

#include "platform/core/TDateTime.h"

#include <QString>
#include <QStringView>
#include <QVariantList>
#include <functional>
#include <stdexcept>

namespace platform {

// A bad format or an argument that does not fit its specifier.
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "%" [index ":"] ["-"] [width] ["." precision] type, with "*" for an index, width or
// precision taken from the arguments, and "%%" for a percent sign.
//   d  integer; the precision is the minimum number of digits ("%.2d" of 5 is "05")
//   u  integer read as unsigned (32 bits for int, 64 for qint64)
//   x  integer in upper-case hexadecimal; the precision is the minimum number of digits
//   s  text (QString or QChar); the precision is the maximum number of characters
//   f  fixed point, precision decimals (default 2)
//   e  scientific "d.ddd...E+ddd", precision significant digits (default 15)
//   g  the shorter of fixed and scientific, precision significant digits (default 15)
//   n  like f with thousands separators
//   m  like n, without a currency symbol; default 0 decimals (yen)
//   p  a pointer in hexadecimal
// Integers are int, uint, qint64, quint64 (and the shorter integer types); floating
// point arguments are double, float or Currency (QVariant::fromValue), Currency values
// being formatted exactly. Width pads with spaces on the left, or on the right after "-".
// Decimal rounding is half away from zero on 15 significant digits.
// Throws FormatError for an unknown specifier, a missing argument or an argument of
// the wrong kind.
QString Format(QStringView fmt, const QVariantList& args);

// Delphi FormatDateTime with the application's settings: date separator "/", time
// separator ":", short date "yyyy/mm/dd", long date "yyyy年mm月dd日", short time
// "hh:nn", long time "hh:nn:ss", Japanese month and day names and "午前"/"午後" for ampm.
// Specifiers (letters in either case): y yy yyyy, m mm mmm mmmm ("m" right after an
// hour means minutes), d dd ddd dddd ddddd dddddd, h hh (12-hour when an am/pm specifier
// follows), n nn, s ss, z zzz, t tt, c, am/pm a/p ampm, g gg (era initial, era name),
// e ee (year of the era), '...' and "..." literals. The null date formats as 1899-12-30.
// Era specifiers need an era resolver and throw FormatError without one, or when the
// resolver knows no era for the date.
QString FormatDateTime(QStringView fmt, TDateTime dt);

struct EraInfo {
    QString name;   // "令和"
    QString sign;   // "R"
    int year = 0;   // year within the era
};
using EraResolver = std::function<bool(TDateTime date, EraInfo& out)>;
// Installs the era lookup used by the g and e specifiers; an empty function removes it.
void setEraResolver(EraResolver r);

} // namespace platform
