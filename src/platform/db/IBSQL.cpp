/*
 * Runs one SQL statement through the Firebird client interface and converts values between the
 * caller's types and the client's message buffers. The text is parsed for named parameters,
 * prepared and described as columns; ExecQuery then writes the parameter values into the input
 * buffer and either opens a cursor or executes once. Field objects read through m_row by column
 * offset, so the same object returns new values after a fetch. Parameter values live outside the
 * buffers: they outlast Close and Unprepare and are written again at the next execution, until a
 * change of the SQL text drops them. Preparing and executing need a connected database and an
 * active transaction.
 */
#include "platform/db/IBSQL.h"

#include "platform/db/FbApi.h"

#include "platform/db/SqlParams.h"

#include <QDateTime>
#include <cmath>
#include <cstring>
#include <ibase.h>
#include <limits>

using namespace Firebird;
using platform::db::Column;
using platform::db::Value;
namespace fb = platform::fb;

namespace {

// Day number of 1899-12-30 in Firebird's date count (days since 1858-11-17).
constexpr int DelphiEpochIscDate = 15018;
constexpr qint64 IscTicksPerDay = 864000000;   // 1/10000 s

// Powers up to 10^18 fit in 64 bits, so n must not exceed 18. Zero or a negative n gives 1.
constexpr qint64 pow10(int n)
{
    qint64 r = 1;
    while (n-- > 0)
        r *= 10;
    return r;
}

// Copies the bytes instead of casting the pointer, so a value is read correctly whatever its
// alignment in the message buffer.
template <class T>
T load(const unsigned char* p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

template <class T>
void store(unsigned char* p, T v)
{
    std::memcpy(p, &v, sizeof(T));
}

// Rescales an integer by 10^(to - from) decimals, half away from zero when digits are cut.
bool rescale(qint64 value, int fromDecimals, int toDecimals, qint64& out)
{
    // Adding decimals can overflow, and this is the one case that returns false; cutting them
    // cannot fail.
    if (toDecimals >= fromDecimals) {
        const qint64 f = pow10(toDecimals - fromDecimals);
        if (__builtin_mul_overflow(value, f, &out))
            return false;
        return true;
    }
    const qint64 f = pow10(fromDecimals - toDecimals);
    qint64 q = value / f;
    const qint64 r = value % f;
    // The remainder has the sign of the value, so its magnitude is compared. From 4 to 2 decimals
    // f is 100: 12345 leaves 45 and gives 123, 12350 leaves 50 and gives 124, and -12350 gives
    // -124.
    if (2 * (r < 0 ? -r : r) >= f)
        q += value < 0 ? -1 : 1;
    out = q;
    return true;
}

QString scaledToString(qint64 v, int scale)
{
    if (scale >= 0)
        return QString::number(v);
    // Up to four decimals fit the Currency type, so such columns print in the same form as
    // amounts. If the value is too large to be raised to four decimals, the digit split below
    // takes over.
    if (scale >= -4) {
        qint64 raw;
        if (rescale(v, -scale, 4, raw))
            return Currency::fromRaw(raw).toString();
    }
    const quint64 f = static_cast<quint64>(pow10(-scale));
    // The sign is removed in unsigned arithmetic because the smallest 64-bit value has no positive
    // counterpart. With v = -1234500 and scale -6, f is 1000000, the fraction "234500" loses its
    // trailing zeros and the result is "-1.2345". Without the padding on the left, a fraction such
    // as 000005 would lose its place.
    const quint64 a = v < 0 ? 0 - static_cast<quint64>(v) : static_cast<quint64>(v);
    QString fs = QString::number(a % f).rightJustified(-scale, QLatin1Char('0'));
    while (fs.endsWith(QLatin1Char('0')))
        fs.chop(1);
    QString out = (v < 0 ? QStringLiteral("-") : QString()) + QString::number(a / f);
    if (!fs.isEmpty())
        out += QLatin1Char('.') + fs;
    return out;
}

TDateTime fromIsc(int date, qint64 time)
{
    // The day fraction is always counted away from zero in a TDateTime. Day 15017 at 432000000
    // ticks, which is noon, gives days = -1 and frac = 0.5, so the result is -1.5 and not -0.5.
    const double frac = static_cast<double>(time) / static_cast<double>(IscTicksPerDay);
    const int days = date - DelphiEpochIscDate;
    // Before 1899-12-30 the day count is negative while the time stays positive.
    return TDateTime(days >= 0 ? days + frac : days - frac);
}

void toIsc(TDateTime v, int& date, qint64& time)
{
    const double value = v.value();
    double days = std::trunc(value);
    double frac = std::fabs(value - days);
    // Rounding to whole milliseconds absorbs the binary error of the fraction, but it can reach a
    // full day. The value 2.999999999999 has days = 2 and rounds to 86400000 ms, which becomes day
    // 3 at time 0; without the carry the time would lie outside the range of a day.
    qint64 ms = std::llround(frac * 86400000.0);
    if (ms >= 86400000) {
        ms -= 86400000;
        days += value < 0 ? -1 : 1;
    }
    date = static_cast<int>(days) + DelphiEpochIscDate;
    time = ms * 10;
}

// Tries date with time, then date alone, then time alone; a format has to match the whole trimmed
// text. Empty text counts as the zero TDateTime, while nullopt means unreadable text, which the
// callers turn into a conversion error.
std::optional<TDateTime> parseDateTime(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return TDateTime();
    static const char* formats[] = {"yyyy/MM/dd hh:mm:ss", "yyyy-MM-dd hh:mm:ss", "yyyy/MM/dd hh:mm",
                                    "yyyy-MM-dd hh:mm", "yyyy-MM-ddThh:mm:ss"};
    for (const char* f : formats) {
        QDateTime dt = QDateTime::fromString(t, QLatin1String(f));
        if (dt.isValid())
            return TDateTime::fromQDateTime(dt);
    }
    for (const char* f : {"yyyy/MM/dd", "yyyy-MM-dd", "yyyy/M/d"}) {
        QDate d = QDate::fromString(t, QLatin1String(f));
        if (d.isValid())
            return TDateTime::fromQDate(d);
    }
    for (const char* f : {"hh:mm:ss", "hh:mm"}) {
        QTime tm = QTime::fromString(t, QLatin1String(f));
        if (tm.isValid())
            return TDateTime::encodeTime(tm.hour(), tm.minute(), tm.second());
    }
    return std::nullopt;
}

// A timestamp at exactly midnight is written as a date alone, and fractions of a second are
// dropped. The three forms produced here are among those parseDateTime accepts, so the text can be
// read back.
QString dateTimeText(TDateTime v, unsigned type)
{
    if (type == SQL_TYPE_TIME)
        return v.toQTime().toString(QStringLiteral("hh:mm:ss"));
    const QString date = v.toQDate().toString(QStringLiteral("yyyy/MM/dd"));
    if (type == SQL_TYPE_DATE || v.timePart().value() == 0.0)
        return date;
    return date + QLatin1Char(' ') + v.toQTime().toString(QStringLiteral("hh:mm:ss"));
}

// Character set 1 (OCTETS) holds bytes, not text.
constexpr unsigned CS_BINARY = 1;

} // namespace

// ---------------------------------------------------------------------------
// TIBXSQLVAR

const Column& TIBXSQLVAR::column() const
{
    // Fields describe themselves by the output column. A parameter used at several places in the
    // text reports the column of its first place, which exists only once Prepare has filled
    // m_inCols.
    if (m_mode == Mode::Field)
        return m_owner->m_outCols[static_cast<size_t>(m_index)];
    static const Column none;
    if (m_positions.empty())
        return none;
    return m_owner->m_inCols[static_cast<size_t>(m_positions.front())];
}

int TIBXSQLVAR::SQLType() const { return static_cast<int>(column().type); }
int TIBXSQLVAR::SQLScale() const { return column().scale; }

// Finds the field's bytes in the current row. A null pointer stands both for no current row and
// for an SQL NULL, so the accessors answer both with an empty or zero value. It reads m_outCols
// and is meant for fields; accessors deal with parameters before they call it.
const unsigned char* TIBXSQLVAR::data() const
{
    const unsigned char* row = m_owner->m_row;
    if (!row)
        return nullptr;
    const Column& c = m_owner->m_outCols[static_cast<size_t>(m_index)];
    if (load<short>(row + c.nullOffset) != 0)
        return nullptr;
    return row + c.offset;
}

// Never returns. Callers depend on this: several dereference an optional or use a parsed number
// right after the call.
void TIBXSQLVAR::conversionError(const char* target) const
{
    throw EIBClientError(QStringLiteral("Cannot convert the value of \"%1\" to %2").arg(m_name, QLatin1String(target)),
                         m_owner->where("FieldByName"), m_owner->SQL.Text());
}

bool TIBXSQLVAR::IsNull() const
{
    if (m_mode == Mode::Param)
        return m_value.kind == Value::Null;
    return data() == nullptr;
}

// Parameters are formatted from the stored value, fields from the bytes of the current row. For
// date and time columns it goes through AsDateTime, which in turn asks for text only on text
// columns, so the two do not call each other endlessly.
QString TIBXSQLVAR::AsString() const
{
    if (m_mode == Mode::Param) {
        switch (m_value.kind) {
        case Value::Null: return {};
        case Value::String: return m_value.text;
        case Value::Int: return QString::number(m_value.i);
        case Value::Money: return Currency::fromRaw(m_value.i).toString();
        case Value::Double: return QString::number(m_value.d, 'g', 15);
        case Value::Date: return dateTimeText(TDateTime(m_value.d), SQL_TIMESTAMP);
        case Value::Bool: return m_value.i ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        case Value::Bytes: return QString::fromUtf8(m_value.bytes);
        }
        return {};
    }
    const unsigned char* p = data();
    if (!p)
        return {};
    const Column& c = column();
    switch (c.type) {
    // A VARCHAR starts with its length in two bytes, followed by the content. Binary content is
    // read as Latin-1, which maps each byte to one character, where decoding as UTF-8 would
    // replace invalid sequences.
    case SQL_VARYING: {
        const unsigned short len = load<unsigned short>(p);
        if (c.charSet == CS_BINARY)
            return QString::fromLatin1(reinterpret_cast<const char*>(p + 2), len);
        return QString::fromUtf8(reinterpret_cast<const char*>(p + 2), len);
    }
    case SQL_TEXT: {
        unsigned len = c.length;
        if (c.charSet == CS_BINARY)
            return QString::fromLatin1(reinterpret_cast<const char*>(p), len);
        // A CHAR value arrives padded with blanks to the full column length, so trailing blanks
        // are cut and cannot be told from blanks that were stored. Binary columns returned above
        // keep their full length.
        while (len > 0 && p[len - 1] == ' ')
            --len;
        return QString::fromUtf8(reinterpret_cast<const char*>(p), len);
    }
    case SQL_SHORT: return scaledToString(load<short>(p), c.scale);
    case SQL_LONG: return scaledToString(load<ISC_LONG>(p), c.scale);
    case SQL_INT64: return scaledToString(load<ISC_INT64>(p), c.scale);
    case SQL_FLOAT: return QString::number(load<float>(p), 'g', 7);
    case SQL_DOUBLE: case SQL_D_FLOAT: return QString::number(load<double>(p), 'g', 15);
    case SQL_TYPE_DATE: case SQL_TYPE_TIME: case SQL_TIMESTAMP: return dateTimeText(AsDateTime(), c.type);
    case SQL_BOOLEAN: return *p ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    // The row holds just the blob's id. The content is fetched from the server again at each call,
    // so the transaction must still be active.
    case SQL_BLOB: {
        const QByteArray b = m_owner->readBlob(p);
        return c.subType == isc_blob_text ? QString::fromUtf8(b) : QString::fromLatin1(b);
    }
    default: conversionError("text");
    }
}

qint64 TIBXSQLVAR::AsInt64() const
{
    if (m_mode == Mode::Param) {
        switch (m_value.kind) {
        case Value::Null: return 0;
        case Value::Int: case Value::Bool: return m_value.i;
        // An amount is held as an integer with four decimals; the division cuts the fraction
        // towards zero, so 19.99 gives 19.
        case Value::Money: return m_value.i / Currency::Scale;
        case Value::Double: case Value::Date: return static_cast<qint64>(std::trunc(m_value.d));
        default: break;
        }
        bool ok = false;
        // Text must be a whole number: "12.5" is refused and not cut to 12, unlike a value of a
        // numeric kind.
        const qint64 v = AsString().trimmed().toLongLong(&ok);
        if (!ok)
            conversionError("an integer");
        return v;
    }
    const unsigned char* p = data();
    if (!p)
        return 0;
    const Column& c = column();
    qint64 v = 0;
    switch (c.type) {
    case SQL_SHORT: v = load<short>(p); break;
    case SQL_LONG: v = load<ISC_LONG>(p); break;
    case SQL_INT64: v = load<ISC_INT64>(p); break;
    case SQL_BOOLEAN: return *p ? 1 : 0;
    case SQL_FLOAT: case SQL_DOUBLE: case SQL_D_FLOAT: {
        const double d = AsDouble();
        // The bound lies just below 2^63, about 9.223e18, so the cast stays defined. Written as a
        // negation, the test also refuses NaN, for which every comparison is false.
        if (!(std::fabs(d) < 9.2e18))
            conversionError("an integer");
        return static_cast<qint64>(std::trunc(d));
    }
    case SQL_TYPE_DATE: case SQL_TIMESTAMP: return static_cast<qint64>(std::trunc(AsDateTime().value()));
    default: {
        bool ok = false;
        const qint64 r = AsString().trimmed().toLongLong(&ok);
        if (!ok)
            conversionError("an integer");
        return r;
    }
    }
    // With scale -2 a stored -12399 means -123.99 and gives -123. With a positive scale the stored
    // number is multiplied: 5 at scale 2 gives 500.
    if (c.scale < 0)
        v /= pow10(-c.scale);   // the fraction is cut towards zero
    else if (c.scale > 0 && __builtin_mul_overflow(v, pow10(c.scale), &v))
        conversionError("an integer");
    return v;
}

// Narrows AsInt64 with a range check, so a value outside 32 bits raises an error and does not wrap
// around.
int TIBXSQLVAR::AsInteger() const
{
    const qint64 v = AsInt64();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        conversionError("a 32-bit integer");
    return static_cast<int>(v);
}

Currency TIBXSQLVAR::AsCurrency() const
{
    if (m_mode == Mode::Param) {
        switch (m_value.kind) {
        case Value::Null: return {};
        case Value::Money: return Currency::fromRaw(m_value.i);
        case Value::Int: case Value::Bool: return Currency::fromInt(m_value.i);
        case Value::Double: return Currency::fromDouble(m_value.d);
        default: break;
        }
        // Text and the remaining kinds are parsed from their string form; text that is no amount
        // raises an error and does not become zero.
        const auto c = Currency::fromString(AsString().trimmed());
        if (!c)
            conversionError("an amount");
        return *c;
    }
    const unsigned char* p = data();
    if (!p)
        return {};
    const Column& c = column();
    qint64 v = 0;
    switch (c.type) {
    case SQL_SHORT: v = load<short>(p); break;
    case SQL_LONG: v = load<ISC_LONG>(p); break;
    case SQL_INT64: v = load<ISC_INT64>(p); break;
    case SQL_BOOLEAN: return Currency::fromInt(*p ? 1 : 0);
    case SQL_FLOAT: case SQL_DOUBLE: case SQL_D_FLOAT: return Currency::fromDouble(AsDouble());
    default: {
        const auto r = Currency::fromString(AsString().trimmed());
        if (!r)
            conversionError("an amount");
        return *r;
    }
    }
    qint64 raw;
    // Works on integers throughout, so no binary rounding occurs. With scale -2 a stored 1999
    // becomes raw 199900, which is 19.99; with scale -6 a stored 1234550 is cut to 12346, which is
    // 1.2346. A value too large for four decimals is an error.
    if (!rescale(v, -c.scale, 4, raw))
        conversionError("an amount");
    return Currency::fromRaw(raw);
}

double TIBXSQLVAR::AsDouble() const
{
    if (m_mode == Mode::Param) {
        switch (m_value.kind) {
        case Value::Null: return 0;
        case Value::Double: case Value::Date: return m_value.d;
        case Value::Int: case Value::Bool: return static_cast<double>(m_value.i);
        case Value::Money: return Currency::fromRaw(m_value.i).toDouble();
        default: break;
        }
        bool ok = false;
        const double d = AsString().trimmed().toDouble(&ok);
        if (!ok)
            conversionError("a number");
        return d;
    }
    const unsigned char* p = data();
    if (!p)
        return 0;
    const Column& c = column();
    // Integer columns carry their decimals in the scale: 1999 at scale -2 is multiplied by 0.01.
    // Floating-point columns hold the finished value and leave f aside.
    const double f = std::pow(10.0, c.scale);
    switch (c.type) {
    case SQL_SHORT: return load<short>(p) * f;
    case SQL_LONG: return load<ISC_LONG>(p) * f;
    case SQL_INT64: return static_cast<double>(load<ISC_INT64>(p)) * f;
    case SQL_FLOAT: return load<float>(p);
    case SQL_DOUBLE: case SQL_D_FLOAT: return load<double>(p);
    case SQL_BOOLEAN: return *p ? 1 : 0;
    case SQL_TYPE_DATE: case SQL_TYPE_TIME: case SQL_TIMESTAMP: return AsDateTime().value();
    default: {
        bool ok = false;
        const double d = AsString().trimmed().toDouble(&ok);
        if (!ok)
            conversionError("a number");
        return d;
    }
    }
}

// Date and time columns are split by type: a DATE gets time zero, and a TIME gives a pure day
// fraction with day zero. Text goes through parseDateTime, and a number is taken directly as days
// since 1899-12-30.
TDateTime TIBXSQLVAR::AsDateTime() const
{
    if (m_mode == Mode::Param) {
        switch (m_value.kind) {
        case Value::Null: return {};
        case Value::Date: case Value::Double: return TDateTime(m_value.d);
        case Value::String: {
            const auto d = parseDateTime(m_value.text);
            if (!d)
                conversionError("a date");
            return *d;
        }
        default: conversionError("a date");
        }
    }
    const unsigned char* p = data();
    if (!p)
        return {};
    const Column& c = column();
    switch (c.type) {
    case SQL_TYPE_DATE: return fromIsc(load<ISC_DATE>(p), 0);
    case SQL_TYPE_TIME: return TDateTime(static_cast<double>(load<ISC_TIME>(p)) / IscTicksPerDay);
    case SQL_TIMESTAMP: {
        const auto ts = load<ISC_TIMESTAMP>(p);
        return fromIsc(ts.timestamp_date, ts.timestamp_time);
    }
    case SQL_TEXT: case SQL_VARYING: {
        const auto d = parseDateTime(AsString());
        if (!d)
            conversionError("a date");
        return *d;
    }
    case SQL_DOUBLE: case SQL_FLOAT: return TDateTime(AsDouble());
    default: conversionError("a date");
    }
}

// Text counts as true when it is TRUE in any letter case or "1"; other text is false without an
// error. Numbers are true when they are not zero, and NULL is false.
bool TIBXSQLVAR::AsBoolean() const
{
    if (m_mode == Mode::Param) {
        if (m_value.kind == Value::Null)
            return false;
        if (m_value.kind == Value::String)
            return m_value.text.trimmed().compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0
                || m_value.text.trimmed() == QLatin1String("1");
        return AsDouble() != 0;
    }
    const unsigned char* p = data();
    if (!p)
        return false;
    switch (column().type) {
    case SQL_BOOLEAN: return *p != 0;
    case SQL_TEXT: case SQL_VARYING: {
        const QString t = AsString().trimmed();
        return t.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1");
    }
    default: return AsDouble() != 0;
    }
}

// Returns the bytes as they stand in the row. A CHAR column therefore keeps its padding blanks
// here, while AsString cuts them. Column types that are neither text nor blob give their text form
// in UTF-8.
QByteArray TIBXSQLVAR::AsBytes() const
{
    if (m_mode == Mode::Param)
        return m_value.kind == Value::Bytes ? m_value.bytes : AsString().toUtf8();
    const unsigned char* p = data();
    if (!p)
        return {};
    const Column& c = column();
    switch (c.type) {
    case SQL_BLOB: return m_owner->readBlob(p);
    case SQL_VARYING: return QByteArray(reinterpret_cast<const char*>(p + 2), load<unsigned short>(p));
    case SQL_TEXT: return QByteArray(reinterpret_cast<const char*>(p), static_cast<int>(c.length));
    default: return AsString().toUtf8();
    }
}

QVariant TIBXSQLVAR::AsVariant() const
{
    if (IsNull())
        return {};
    // A parameter is switched on 0, which matches none of the column types, so its value comes
    // back as text. This also avoids asking for its column before the statement is prepared.
    switch (m_mode == Mode::Param ? 0u : column().type) {
    case SQL_SHORT: case SQL_LONG: case SQL_INT64:
        // Whole numbers stay 64-bit integers. Scaled ones pass through Currency, so digits after
        // the fourth decimal are rounded before the variant is made.
        if (column().scale == 0)
            return QVariant::fromValue(AsInt64());
        return QVariant::fromValue(AsCurrency().toDouble());
    case SQL_FLOAT: case SQL_DOUBLE: case SQL_D_FLOAT: return AsDouble();
    case SQL_TYPE_DATE: case SQL_TYPE_TIME: case SQL_TIMESTAMP: return AsDateTime().toQDateTime();
    case SQL_BOOLEAN: return AsBoolean();
    case SQL_BLOB:
        if (column().subType != isc_blob_text)
            return AsBytes();
        return AsString();
    default: return AsString();
    }
}

// The setters all end here, so this one check keeps result fields read-only. The value is only
// stored; conversion to the column's type, and any error from it, comes when ExecQuery binds the
// parameters.
void TIBXSQLVAR::setValue(Value v)
{
    if (m_mode != Mode::Param)
        throw EIBClientError(QStringLiteral("\"%1\" is a field of the result and cannot be set").arg(m_name),
                             m_owner->where("ParamByName"), m_owner->SQL.Text());
    m_value = std::move(v);
}

void TIBXSQLVAR::SetAsString(const QString& v) { Value x; x.kind = Value::String; x.text = v; setValue(std::move(x)); }
void TIBXSQLVAR::SetAsInteger(int v) { SetAsInt64(v); }
void TIBXSQLVAR::SetAsInt64(qint64 v) { Value x; x.kind = Value::Int; x.i = v; setValue(std::move(x)); }
// Stores the raw integer, so the amount reaches a numeric column without passing through a double.
void TIBXSQLVAR::SetAsCurrency(Currency v) { Value x; x.kind = Value::Money; x.i = v.raw(); setValue(std::move(x)); }
void TIBXSQLVAR::SetAsDouble(double v) { Value x; x.kind = Value::Double; x.d = v; setValue(std::move(x)); }
void TIBXSQLVAR::SetAsDateTime(TDateTime v) { Value x; x.kind = Value::Date; x.d = v.value(); setValue(std::move(x)); }
void TIBXSQLVAR::SetAsBoolean(bool v) { Value x; x.kind = Value::Bool; x.i = v ? 1 : 0; setValue(std::move(x)); }
void TIBXSQLVAR::SetAsBytes(const QByteArray& v) { Value x; x.kind = Value::Bytes; x.bytes = v; setValue(std::move(x)); }
// Clearing the null state needs some value, so a null parameter becomes an empty string; a value
// already set is kept. On a result field both directions throw through setValue.
void TIBXSQLVAR::SetIsNull(bool isNull)
{
    if (isNull)
        setValue(Value());
    else if (m_value.kind == Value::Null)
        SetAsString(QString());
}

// ---------------------------------------------------------------------------
// TIBSQL

TIBSQL::TIBSQL(TIBDatabase* database, TIBTransaction* transaction)
    : SQL([this] { sqlChanged(); }), m_fetchStatus(std::make_unique<platform::fb::Status>())
{
    SetDatabase(database);
    // Without an explicit transaction the statement uses the database's default one, if there is a
    // database.
    SetTransaction(transaction ? transaction : (database ? database->DefaultTransaction : nullptr));
}

TIBSQL::~TIBSQL()
{
    // An exception leaving a destructor would end the program, so errors while releasing are
    // dropped. The calls after it take the statement out of the lists of its transaction and
    // database, which would otherwise keep a dangling pointer.
    try {
        Unprepare();
    } catch (...) {
    }
    SetTransaction(nullptr);
    SetDatabase(nullptr);
}

void TIBSQL::SetDatabase(TIBDatabase* database)
{
    if (database == m_database)
        return;
    // Releases the handle while the old database is still assigned, because a prepared statement
    // belongs to the connection it was made on. After that the statement moves from one database's
    // list to the other's.
    Unprepare();
    if (m_database)
        std::erase(m_database->m_statements, this);
    m_database = database;
    if (m_database)
        m_database->m_statements.push_back(this);
}

void TIBSQL::SetTransaction(TIBTransaction* transaction)
{
    if (transaction == m_transaction)
        return;
    // An open cursor belongs to the old transaction and is closed, while the prepared statement is
    // kept for use under the new one.
    Close();
    if (m_transaction)
        std::erase(m_transaction->m_statements, this);
    m_transaction = transaction;
    if (m_transaction)
        m_transaction->m_statements.push_back(this);
}

// Called by the SQL text object when its content changes. It frees the parameter objects, so
// references from an earlier ParamByName or Params die here and their values must be set again.
void TIBSQL::sqlChanged()
{
    Unprepare();
    m_parsed = false;
    m_params.clear();
}

// Builds two views of the text: m_paramNames has an entry per marker, m_params an entry per
// distinct name with the places it fills. For "A=:X OR B=:X OR C=:Y" the names are X, X, Y, and
// m_params holds X at places 0 and 1 and Y at place 2. It needs no connection and runs once until
// the text changes.
void TIBSQL::parseParams()
{
    if (m_parsed)
        return;
    const QString text = SQL.Text();
    if (ParamCheck) {
        platform::ParsedSql parsed = platform::parseNamedParams(text);
        m_parsedSql = parsed.sql;
        m_paramNames = parsed.names;
    } else {
        m_parsedSql = text;
        m_paramNames.clear();
    }
    m_params.clear();
    for (int pos = 0; pos < m_paramNames.size(); ++pos) {
        const QString& name = m_paramNames[pos];
        TIBXSQLVAR* target = nullptr;
        // Unnamed markers are not merged, since nothing says that two of them mean the same value.
        if (!name.isEmpty())
            for (auto& p : m_params)
                if (p->m_name == name)
                    target = p.get();
        if (!target) {
            m_params.emplace_back(new TIBXSQLVAR(this, TIBXSQLVAR::Mode::Param,
                                                 static_cast<int>(m_params.size()), name));
            target = m_params.back().get();
        }
        target->m_positions.push_back(pos);
    }
    m_nextParam = 0;
    m_parsed = true;
}

// Tests from the outside in, so each pointer is known to be set before it is used. Callers run it
// before they touch the attachment or the transaction handle.
void TIBSQL::checkReady(const char* method, bool needTransaction) const
{
    if (!m_database)
        throw EIBClientError(QStringLiteral("Database not assigned"), where(method), SQL.Text());
    if (!m_database->Connected())
        throw EIBClientError(QStringLiteral("Database not open"), where(method), SQL.Text());
    if (needTransaction) {
        if (!m_transaction)
            throw EIBClientError(QStringLiteral("Transaction not assigned"), where(method), SQL.Text());
        if (!m_transaction->Active())
            throw EIBClientError(QStringLiteral("Transaction is not active"), where(method), SQL.Text());
    }
}

static std::vector<Column> describe(IMessageMetadata* meta, const QString& where, const QString& sql)
{
    fb::Status st;
    std::vector<Column> cols;
    const unsigned n = meta->getCount(&st);
    st.check(where, sql);
    cols.resize(n);
    for (unsigned i = 0; i < n; ++i) {
        Column& c = cols[i];
        // The lowest bit of a type code only tells whether the column may be NULL. Without
        // clearing it, a nullable VARCHAR, 449, would not match SQL_VARYING, 448, in the switches
        // on the type.
        c.type = meta->getType(&st, i) & ~1u;
        c.subType = meta->getSubType(&st, i);
        c.scale = meta->getScale(&st, i);
        c.length = meta->getLength(&st, i);
        c.charSet = meta->getCharSet(&st, i);
        c.offset = meta->getOffset(&st, i);
        c.nullOffset = meta->getNullOffset(&st, i);
        const char* alias = meta->getAlias(&st, i);
        // A column without an alias is known by the name of its table field; if that is missing
        // too, the name is empty.
        if (!alias || !*alias)
            alias = meta->getField(&st, i);
        c.name = QString::fromUtf8(alias ? alias : "");
        st.check(where, sql);
    }
    return cols;
}

// Compiles the text on the server and builds the column lists, buffers and field objects. It does
// nothing when already prepared, so ExecQuery can call it before each run and a repeated statement
// is compiled once.
void TIBSQL::Prepare()
{
    if (Prepared())
        return;
    checkReady("Prepare", true);
    parseParams();
    const QString text = SQL.Text();
    const QByteArray utf8 = m_parsedSql.toUtf8();
    fb::Status st;
    IStatement* stmt = m_database->Attachment()->prepare(&st, m_transaction->Handle(), static_cast<unsigned>(utf8.size()),
                                                         utf8.constData(), static_cast<unsigned>(m_database->SQLDialect),
                                                         IStatement::PREPARE_PREFETCH_METADATA);
    st.check(where("Prepare"), text);
    // Ownership passes to m_statement before anything else can throw, so the handler below can
    // release it.
    m_statement.reset(stmt);
    try {
        m_stmtType = m_statement->getType(&st);
        st.check(where("Prepare"), text);
        m_inMeta.reset(m_statement->getInputMetadata(&st));
        st.check(where("Prepare"), text);
        m_outMeta.reset(m_statement->getOutputMetadata(&st));
        st.check(where("Prepare"), text);
        m_inCols = describe(m_inMeta.get(), where("Prepare"), text);
        m_outCols = describe(m_outMeta.get(), where("Prepare"), text);
        // Requires an empty name list because m_paramNames and m_params outlast Unprepare:
        // preparing the same text again finds them filled and must not add the objects twice.
        if (!ParamCheck && m_paramNames.isEmpty() && !m_inCols.empty()) {
            // Text sent as it is: its "?" markers become unnamed parameters.
            for (size_t i = 0; i < m_inCols.size(); ++i) {
                m_paramNames.append(QString());
                m_params.emplace_back(new TIBXSQLVAR(this, TIBXSQLVAR::Mode::Param, static_cast<int>(i), QString()));
                m_params.back()->m_positions.push_back(static_cast<int>(i));
            }
        }
        // bindParams uses marker places as indexes into m_inCols, so both counts have to agree
        // before any value is written.
        if (static_cast<int>(m_inCols.size()) != m_paramNames.size())
            throw EIBClientError(QStringLiteral("The statement has %1 parameters, the text names %2")
                                     .arg(m_inCols.size()).arg(m_paramNames.size()),
                                 where("Prepare"), text);
        // One message buffer per direction serves all executions and rows; both are sized from the
        // metadata and reused until the next Prepare.
        m_inBuf.assign(m_inMeta->getMessageLength(&st), 0);
        m_outBuf.assign(m_outMeta->getMessageLength(&st), 0);
        st.check(where("Prepare"), text);
        m_fields.clear();
        m_fieldIndex.clear();
        for (size_t i = 0; i < m_outCols.size(); ++i) {
            m_fields.emplace_back(new TIBXSQLVAR(this, TIBXSQLVAR::Mode::Field, static_cast<int>(i), m_outCols[i].name));
            m_fieldIndex.insert(m_outCols[i].name, static_cast<int>(i));
        }
        m_hintable.assign(m_outCols.size(), 0);
        // Starts past the end so that the first lookup ignores the hint. Later lookups move
        // m_nextField, but an entry not yet computed is still 0, so the hint applies just to
        // columns already confirmed. Asking FieldIndex itself keeps the result in step with its
        // search when two columns share a name.
        m_nextField = m_outCols.size();
        for (size_t i = 0; i < m_outCols.size(); ++i)
            m_hintable[i] = FieldIndex(m_outCols[i].name) == static_cast<int>(i);
        m_nextField = 0;
    } catch (...) {
        // Leaves the object unprepared and not half set up, so a later Prepare starts from the
        // beginning.
        releaseStatement();
        throw;
    }
}

// Drops the objects that depend on the statement before the statement itself. The field objects
// are destroyed, so references from FieldByName or Fields end here; parameters are left alone and
// keep their values.
void TIBSQL::releaseStatement()
{
    m_cursor.reset();
    m_fields.clear();
    m_fieldIndex.clear();
    m_hintable.clear();
    m_inMeta.reset();
    m_outMeta.reset();
    if (m_statement) {
        fb::Status st;
        m_statement->free(&st);
        // A successful free also releases the interface, so the pointer is forgotten to avoid a
        // second release. After a failure the reset below releases it.
        if (!st.failed())
            m_statement.forget();
        m_statement.reset();
    }
    m_row = nullptr;
    m_eof = m_bof = true;
}

void TIBSQL::Unprepare()
{
    // Close is virtual, so for a TIBQuery this also discards the rows it has read.
    Close();
    releaseStatement();
}

// Exact equality of two names, without the general comparison's dispatch.
static bool sameName(const QString& a, const QString& b)
{
    return a.size() == b.size()
        && (a.constData() == b.constData()
            || std::memcmp(a.constData(), b.constData(), static_cast<size_t>(a.size()) * sizeof(QChar)) == 0);
}

TIBXSQLVAR& TIBSQL::ParamByName(const QString& name)
{
    // Parsing is enough here, so parameters can be set before the database is open or the
    // statement prepared.
    parseParams();
    // Callers bind a statement's parameters by name for every row, mostly in
    // the order of the text: the parameter after the one found last is tried
    // first, so such a loop compares one name per lookup. Names are parsed in
    // upper case and merged, so no other parameter answers to the same name.
    const size_t n = m_params.size();
    auto matches = [&name](const QString& own) {
        return !own.isEmpty() && (sameName(own, name) || own.compare(name, Qt::CaseInsensitive) == 0);
    };
    auto found = [this, n](size_t i) -> TIBXSQLVAR& {
        // The hint wraps around: after the last of three parameters it returns to index 0, ready
        // for the next row's first lookup.
        m_nextParam = i + 1 < n ? i + 1 : 0;
        return *m_params[i];
    };
    if (m_nextParam < n && matches(m_params[m_nextParam]->m_name))
        return found(m_nextParam);
    for (size_t i = 0; i < n; ++i)
        if (matches(m_params[i]->m_name))
            return found(i);
    throw EIBClientError(QStringLiteral("Parameter \"%1\" not found").arg(name), where("ParamByName"), SQL.Text());
}

TIBXSQLVAR& TIBSQL::Params(int index)
{
    parseParams();
    if (index < 0 || index >= static_cast<int>(m_params.size()))
        throw EIBClientError(QStringLiteral("Parameter index %1 out of range").arg(index), where("Params"), SQL.Text());
    return *m_params[static_cast<size_t>(index)];
}

int TIBSQL::FieldIndex(const QString& name) const
{
    // Callers look fields up by name on every row, mostly in the same order:
    // the column after the one found last is tried first, so a loop that
    // reads its fields in a fixed order compares one name per lookup. A
    // column is tried so only when the search below would find it by its
    // name (of two columns of one name, the one that search returns).
    const size_t n = m_outCols.size();
    auto found = [this, n](size_t i) {
        m_nextField = i + 1 < n ? i + 1 : 0;
        return static_cast<int>(i);
    };
    if (m_nextField < m_hintable.size() && m_nextField < n && m_hintable[m_nextField]) {
        // The hint accepts exact names only; a match that differs in case must not win over an
        // exact match in another column.
        if (sameName(m_outCols[m_nextField].name, name))
            return found(m_nextField);
    }
    // For the usual handful of columns an exact comparison (sizes first) is
    // cheaper than hashing.
    if (n <= 16) {
        for (size_t i = 0; i < n; ++i)
            if (sameName(m_outCols[i].name, name))
                return found(i);
    } else {
        auto it = m_fieldIndex.constFind(name);
        if (it != m_fieldIndex.constEnd())
            return found(static_cast<size_t>(it.value()));
    }
    // Reached when no exact name exists. The first column that matches regardless of case is
    // taken, and -1 tells the caller that there is none.
    for (size_t i = 0; i < n; ++i)
        if (m_outCols[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return found(i);
    return -1;
}

// The returned object belongs to the column and not to a row, so a caller may hold the reference
// across Next until the statement is unprepared.
TIBXSQLVAR& TIBSQL::FieldByName(const QString& name)
{
    const int i = FieldIndex(name);
    if (i < 0)
        throw EIBClientError(QStringLiteral("Field \"%1\" not found").arg(name), where("FieldByName"), SQL.Text());
    return *m_fields[static_cast<size_t>(i)];
}

TIBXSQLVAR& TIBSQL::Fields(int index)
{
    if (index < 0 || index >= static_cast<int>(m_fields.size()))
        throw EIBClientError(QStringLiteral("Field index %1 out of range").arg(index), where("Fields"), SQL.Text());
    return *m_fields[static_cast<size_t>(index)];
}

// Converts one stored value to the type of one marker and writes it to the input buffer. A
// parameter used at several places comes here once per place, possibly with a different column
// type each time.
void TIBSQL::writeParam(const TIBXSQLVAR& p, const Column& c)
{
    unsigned char* buf = m_inBuf.data();
    const Value& v = p.m_value;
    auto fail = [&](const QString& why) {
        throw EIBClientError(QStringLiteral("Parameter \"%1\": %2").arg(p.m_name, why), where("ExecQuery"), SQL.Text());
    };
    if (v.kind == Value::Null) {
        store<short>(buf + c.nullOffset, -1);
        return;
    }
    // The buffer is reused, so the indicator must be reset: a NULL from the previous execution
    // would otherwise hide the new value.
    store<short>(buf + c.nullOffset, 0);
    unsigned char* d = buf + c.offset;
    switch (c.type) {
    case SQL_TEXT: case SQL_VARYING: {
        QByteArray bytes;
        if (v.kind == Value::Bytes)
            bytes = v.bytes;
        else if (v.kind == Value::Date)
            bytes = dateTimeText(TDateTime(v.d), SQL_TIMESTAMP).toUtf8();
        else
            bytes = p.AsString().toUtf8();
        // The limit counts bytes and not characters, so a two-byte UTF-8 letter uses two. Longer
        // values are refused and not cut, which also keeps the copy inside the column's space.
        if (static_cast<unsigned>(bytes.size()) > c.length)
            fail(QStringLiteral("the value is %1 bytes long, the column holds %2").arg(bytes.size()).arg(c.length));
        if (c.type == SQL_VARYING) {
            store<unsigned short>(d, static_cast<unsigned short>(bytes.size()));
            std::memcpy(d + 2, bytes.constData(), static_cast<size_t>(bytes.size()));
        } else {
            std::memcpy(d, bytes.constData(), static_cast<size_t>(bytes.size()));
            // A CHAR is filled up with blanks; this also overwrites what a longer value left there
            // in an earlier run.
            std::memset(d + bytes.size(), ' ', c.length - static_cast<unsigned>(bytes.size()));
        }
        return;
    }
    case SQL_SHORT: case SQL_LONG: case SQL_INT64: {
        qint64 scaled = 0;
        const int decimals = -c.scale;
        bool ok = true;
        switch (v.kind) {
        case Value::Int: case Value::Bool: ok = rescale(v.i, 0, decimals, scaled); break;
        // An amount has four decimals. For a column with two, 19.99 goes from raw 199900 to 1999.
        case Value::Money: ok = rescale(v.i, 4, decimals, scaled); break;
        case Value::Double: {
            const double x = v.d * std::pow(10.0, decimals);
            // Checked before rounding, because llround has no defined result for infinity, NaN or
            // values beyond 64 bits.
            ok = std::isfinite(x) && std::fabs(x) < 9.2e18;
            if (ok)
                scaled = std::llround(x);
            break;
        }
        case Value::String: case Value::Bytes: {
            const QString t = p.AsString().trimmed();
            // Up to four decimals the text goes through Currency and stays exact. A column with
            // more decimals needs digits that Currency cannot hold, so it goes through a double.
            if (decimals <= 4) {
                const auto cur = Currency::fromString(t);
                if (!cur)
                    fail(QStringLiteral("\"%1\" is not a number").arg(t));
                ok = rescale(cur->raw(), 4, decimals, scaled);
            } else {
                bool okd = false;
                const double x = t.toDouble(&okd) * std::pow(10.0, decimals);
                if (!okd)
                    fail(QStringLiteral("\"%1\" is not a number").arg(t));
                ok = std::fabs(x) < 9.2e18;
                scaled = std::llround(x);
            }
            break;
        }
        default: fail(QStringLiteral("a date cannot be stored in a numeric column"));
        }
        // The range is tested on the scaled number, before the narrowing cast. For example 400 in
        // a SMALLINT with two decimals becomes 40000, above 32767, and is reported as an overflow.
        if (ok && c.type == SQL_SHORT)
            ok = scaled >= std::numeric_limits<short>::min() && scaled <= std::numeric_limits<short>::max();
        if (ok && c.type == SQL_LONG)
            ok = scaled >= std::numeric_limits<ISC_LONG>::min() && scaled <= std::numeric_limits<ISC_LONG>::max();
        if (!ok)
            fail(QStringLiteral("numeric overflow"));
        if (c.type == SQL_SHORT)
            store<short>(d, static_cast<short>(scaled));
        else if (c.type == SQL_LONG)
            store<ISC_LONG>(d, static_cast<ISC_LONG>(scaled));
        else
            store<ISC_INT64>(d, scaled);
        return;
    }
    case SQL_FLOAT: store<float>(d, static_cast<float>(p.AsDouble())); return;
    case SQL_DOUBLE: case SQL_D_FLOAT: store<double>(d, p.AsDouble()); return;
    case SQL_TYPE_DATE: case SQL_TYPE_TIME: case SQL_TIMESTAMP: {
        if (v.kind != Value::Date && v.kind != Value::String && v.kind != Value::Double)
            fail(QStringLiteral("not a date"));
        int date;
        qint64 time;
        // Both parts are computed and the column type picks: a DATE drops the time, a TIME drops
        // the day.
        toIsc(p.AsDateTime(), date, time);
        if (c.type == SQL_TYPE_DATE)
            store<ISC_DATE>(d, date);
        else if (c.type == SQL_TYPE_TIME)
            store<ISC_TIME>(d, static_cast<ISC_TIME>(time));
        else
            store<ISC_TIMESTAMP>(d, ISC_TIMESTAMP{date, static_cast<ISC_TIME>(time)});
        return;
    }
    case SQL_BOOLEAN: *d = p.AsBoolean() ? 1 : 0; return;
    // This type carries no data; the null indicator set above is the whole message.
    case SQL_NULL: return;
    case SQL_BLOB: {
        const QByteArray bytes = v.kind == Value::Bytes ? v.bytes : p.AsString().toUtf8();
        fb::Status st;
        ISC_QUAD id{};
        // A blob is written as an object of its own within the transaction, and the row receives
        // its id. Empty content still creates a blob, of length zero, which differs from NULL.
        fb::Ref<IBlob> blob(m_database->Attachment()->createBlob(&st, m_transaction->Handle(), &id, 0, nullptr));
        st.check(where("ExecQuery"), SQL.Text());
        // A segment length has to fit in 16 bits, so the content is sent in pieces: 70000 bytes go
        // as 32768, 32768 and 4464.
        for (qsizetype off = 0; off < bytes.size(); off += 32768) {
            const qsizetype n = qMin<qsizetype>(32768, bytes.size() - off);
            blob->putSegment(&st, static_cast<unsigned>(n), bytes.constData() + off);
            st.check(where("ExecQuery"), SQL.Text());
        }
        blob->close(&st);
        st.check(where("ExecQuery"), SQL.Text());
        // The successful close has already released the interface, so the owner must let go of it.
        blob.forget();
        store<ISC_QUAD>(d, id);
        return;
    }
    default: fail(QStringLiteral("unsupported column type %1").arg(c.type));
    }
}

// Needs a finished Prepare, which fills m_inCols and sizes the buffer. It rewrites every marker,
// so no value of the previous execution is left in force.
void TIBSQL::bindParams()
{
    for (auto& p : m_params)
        for (int pos : p->m_positions)
            writeParam(*p, m_inCols[static_cast<size_t>(pos)]);
}

void TIBSQL::ExecQuery()
{
    checkReady("ExecQuery", true);
    // The earlier cursor must be closed before the statement can open another. The base method is
    // named so that no override runs in the middle of the execution.
    TIBSQL::Close();
    Prepare();
    bindParams();
    fb::Status st;
    m_rowsAffected = 0;
    m_fetched = 0;
    if (m_stmtType == isc_info_sql_stmt_select || m_stmtType == isc_info_sql_stmt_select_for_upd) {
        IResultSet* rs = m_statement->openCursor(&st, m_transaction->Handle(), m_inMeta.get(), m_inBuf.data(),
                                                 m_outMeta.get(), 0);
        st.check(where("ExecQuery"), SQL.Text());
        m_cursor.reset(rs);
        m_bof = true;
        // Next returns at once at EOF, so the flag is cleared before the first fetch. That fetch
        // happens here, so after ExecQuery a caller can test Eof and read the first row without
        // calling Next.
        m_eof = false;
        TIBSQL::Next();
        return;
    }
    ITransaction* tra = m_statement->execute(&st, m_transaction->Handle(), m_inMeta.get(), m_inBuf.data(),
                                             m_outMeta.get(), m_outBuf.data());
    st.check(where("ExecQuery"), SQL.Text());
    (void)tra;
    if (m_stmtType == isc_info_sql_stmt_insert || m_stmtType == isc_info_sql_stmt_update
        || m_stmtType == isc_info_sql_stmt_delete || m_stmtType == isc_info_sql_stmt_exec_procedure) {
        const ISC_UINT64 n = m_statement->getAffectedRecords(&st);
        // The statement has already run at this point; if the count cannot be read, it stays 0 and
        // the execution still succeeds.
        if (!st.failed())
            m_rowsAffected = static_cast<int>(n);
    }
    // EXECUTE PROCEDURE and RETURNING give one row of output values.
    if (!m_outCols.empty()) {
        // This row has no cursor behind it, so fetchRow would throw on it. TIBQuery::Open
        // therefore keeps it without calling Next.
        m_row = m_outBuf.data();
        m_eof = false;
        m_fetched = 1;
    } else {
        m_row = nullptr;
        m_eof = true;
    }
    m_bof = true;
}

// Reads the next row over the previous one in m_outBuf, so values needed later must be copied
// before the call. At the end m_row becomes null, and fields then read as NULL.
bool TIBSQL::fetchRow(const char* method)
{
    if (!m_cursor)
        throw EIBClientError(QStringLiteral("The statement is not open"), where(method), SQL.Text());
    const int r = m_cursor->fetchNext(&*m_fetchStatus, m_outBuf.data());
    if (m_fetchStatus->failed())
        m_fetchStatus->check(where(method), SQL.Text());
    if (r == IStatus::RESULT_OK) {
        m_row = m_outBuf.data();
        ++m_fetched;
        return true;
    }
    m_row = nullptr;
    return false;
}

void TIBSQL::Next()
{
    if (m_eof)
        return;
    // BOF holds while the first fetched row is current: the fetch made by ExecQuery finds
    // m_fetched at 0 and sets it, the next call clears it. An empty result ends with both BOF and
    // EOF true.
    const bool wasFirst = m_fetched == 0;
    if (!fetchRow("Next"))
        m_eof = true;
    m_bof = wasFirst;
}

// Ends the cursor but keeps the statement prepared, so it can run again without a new Prepare. A
// failed close is not reported, and calling it with no cursor just resets the flags.
void TIBSQL::Close()
{
    if (m_cursor) {
        fb::Status st;
        m_cursor->close(&st);
        // As with the statement, a successful close releases the interface, and the reset is left
        // to release it after a failure.
        if (!st.failed())
            m_cursor.forget();
        m_cursor.reset();
    }
    m_row = nullptr;
    m_eof = true;
    m_bof = true;
}

QByteArray TIBSQL::readBlob(const unsigned char* quad) const
{
    checkReady("ReadBlob", true);
    ISC_QUAD id = load<ISC_QUAD>(quad);
    fb::Status st;
    fb::Ref<IBlob> blob(m_database->Attachment()->openBlob(&st, m_transaction->Handle(), &id, 0, nullptr));
    st.check(where("ReadBlob"), SQL.Text());
    QByteArray out;
    char chunk[32768];
    for (;;) {
        unsigned got = 0;
        const int r = blob->getSegment(&st, sizeof(chunk), chunk, &got);
        st.check(where("ReadBlob"), SQL.Text());
        // A piece smaller than its segment is no end: the rest comes with the next call, and the
        // loop stops only when no data is left.
        if (r == IStatus::RESULT_NO_DATA)
            break;
        out.append(chunk, static_cast<qsizetype>(got));
    }
    blob->close(&st);
    if (!st.failed())
        blob.forget();
    return out;
}

namespace platform {

// Sets the parameters one after another; an unknown name throws and leaves those before it set.
// Values listed in the order of the text profit from the lookup hint in ParamByName.
void BindSqlValues(TIBSQL& sql, const SqlValues& values)
{
    for (const auto& [name, value] : values) {
        TIBXSQLVAR& p = sql.ParamByName(name);
        std::visit(
            [&p](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                // The types are compared exactly, so a bool does not slip into the int branch. A
                // new alternative in the variant needs a branch here, or its values would be
                // passed over without an error.
                if constexpr (std::is_same_v<T, std::monostate>)
                    p.SetIsNull(true);
                else if constexpr (std::is_same_v<T, int>)
                    p.SetAsInteger(v);
                else if constexpr (std::is_same_v<T, qint64>)
                    p.SetAsInt64(v);
                else if constexpr (std::is_same_v<T, QString>)
                    p.SetAsString(v);
                else if constexpr (std::is_same_v<T, const char*>)
                    p.SetAsString(QString::fromUtf8(v));
                else if constexpr (std::is_same_v<T, Currency>)
                    p.SetAsCurrency(v);
                else if constexpr (std::is_same_v<T, TDateTime>)
                    p.SetAsDateTime(v);
                else if constexpr (std::is_same_v<T, double>)
                    p.SetAsDouble(v);
                else if constexpr (std::is_same_v<T, QByteArray>)
                    p.SetAsBytes(v);
                else if constexpr (std::is_same_v<T, bool>)
                    p.SetAsBoolean(v);
            },
            value);
    }
}

} // namespace platform
