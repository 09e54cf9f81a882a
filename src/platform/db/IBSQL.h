#pragma once
// Statements: TIBSQL runs one SQL statement with named parameters and reads
// its result row by row (a cursor); TIBQuery (IBQuery.h) buffers the rows.
//
// Type mapping (reading a field / binding a parameter):
//   SMALLINT, INTEGER, BIGINT        AsInteger, AsInt64
//   NUMERIC, DECIMAL                 AsCurrency (exact, never through double)
//   FLOAT, DOUBLE PRECISION          AsDouble
//   DATE, TIME, TIMESTAMP            AsDateTime (TDateTime)
//   CHAR, VARCHAR, BLOB SUB_TYPE TEXT AsString (UTF-8 on the wire); a CHAR
//                                    value comes back without its trailing
//                                    blanks (the padding is byte-based in UTF8)
//   BLOB (binary), OCTETS            AsBytes
//   BOOLEAN                          AsBoolean
// A NULL reads as 0, the empty text, the null date or False; IsNull tells.
// A value that does not fit its column (too long a text, an integer out of
// range, a text that is no number) raises EIBClientError instead of being cut.

#include "platform/db/IBDatabase.h"

#include "platform/core/Currency.h"
#include "platform/core/TDateTime.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

namespace platform::db {

// The description of one column of a message (input or output).
struct Column {
    unsigned type = 0;       // SQL_xxx without the nullable bit
    int subType = 0;
    int scale = 0;
    unsigned length = 0;
    unsigned charSet = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
    QString name;            // alias of an output column, or parameter name
};

// A value held for a parameter until the statement runs.
struct Value {
    enum Kind { Null, String, Int, Money, Double, Date, Bool, Bytes };
    Kind kind = Null;
    QString text;
    qint64 i = 0;
    double d = 0;
    QByteArray bytes;
};

} // namespace platform::db

class TIBSQL;

// One field of a result row or one named parameter.
class TIBXSQLVAR {
public:
    const QString& Name() const { return m_name; }
    int Index() const { return m_index; }

    bool IsNull() const;
    QString AsString() const;
    int AsInteger() const;
    qint64 AsInt64() const;
    Currency AsCurrency() const;
    double AsDouble() const;
    TDateTime AsDateTime() const;
    bool AsBoolean() const;
    QByteArray AsBytes() const;
    QVariant AsVariant() const;

    void SetAsString(const QString& v);
    void SetAsInteger(int v);
    void SetAsInt64(qint64 v);
    void SetAsCurrency(Currency v);
    void SetAsDouble(double v);
    void SetAsDateTime(TDateTime v);
    void SetAsDate(TDateTime v) { SetAsDateTime(v.datePart()); }
    void SetAsBoolean(bool v);
    void SetAsBytes(const QByteArray& v);
    void SetAsBlob(const QByteArray& v) { SetAsBytes(v); }
    void SetIsNull(bool isNull);
    void Clear() { SetIsNull(true); }

    // SQL_xxx type of the column (without the nullable bit); 0 for a
    // parameter of a statement not prepared yet.
    int SQLType() const;
    int SQLScale() const;

private:
    friend class TIBSQL;
    enum class Mode { Field, Param };
    TIBXSQLVAR(TIBSQL* owner, Mode mode, int index, QString name)
        : m_owner(owner), m_mode(mode), m_index(index), m_name(std::move(name)) {}
    const platform::db::Column& column() const;
    const unsigned char* data() const;   // field data in the current row, null when NULL
    void setValue(platform::db::Value v);
    [[noreturn]] void conversionError(const char* target) const;

    TIBSQL* m_owner;
    Mode m_mode;
    int m_index;
    QString m_name;
    platform::db::Value m_value;           // parameters only
    std::vector<int> m_positions;          // parameters only: positions in the message
};

// SQL text given line by line; any change unprepares the statement.
class TIBStrings {
public:
    explicit TIBStrings(std::function<void()> changed) : m_changed(std::move(changed)) {}
    void Add(const QString& line) { m_lines.append(line); m_changed(); }
    void Clear() { m_lines.clear(); m_changed(); }
    QString Text() const { return m_lines.join(QLatin1Char('\n')); }
    void SetText(const QString& text) { m_lines = text.split(QLatin1Char('\n')); m_changed(); }
    int Count() const { return static_cast<int>(m_lines.size()); }
    const QStringList& Lines() const { return m_lines; }

private:
    QStringList m_lines;
    std::function<void()> m_changed;
};

class TIBSQL {
public:
    explicit TIBSQL(TIBDatabase* database = nullptr, TIBTransaction* transaction = nullptr);
    virtual ~TIBSQL();
    TIBSQL(const TIBSQL&) = delete;
    TIBSQL& operator=(const TIBSQL&) = delete;

    TIBDatabase* Database() const { return m_database; }
    void SetDatabase(TIBDatabase* database);
    TIBTransaction* Transaction() const { return m_transaction; }
    void SetTransaction(TIBTransaction* transaction);

    TIBStrings SQL;
    // With ParamCheck off the text goes to the server as it is (PSQL blocks).
    bool ParamCheck = true;

    void Prepare();
    bool Prepared() const { return static_cast<bool>(m_statement); }
    void Unprepare();

    TIBXSQLVAR& ParamByName(const QString& name);
    TIBXSQLVAR& Params(int index);
    int ParamCount() { parseParams(); return static_cast<int>(m_params.size()); }

    // Runs the statement; a SELECT opens its cursor and fetches the first row.
    virtual void ExecQuery();
    virtual bool Eof() const { return m_eof; }
    virtual bool Bof() const { return m_bof; }
    // Fetches the next row; at the end Eof becomes true.
    virtual void Next();
    virtual void Close();
    bool Open() const { return static_cast<bool>(m_cursor); }

    TIBXSQLVAR& FieldByName(const QString& name);
    TIBXSQLVAR& Fields(int index);
    int FieldCount() const { return static_cast<int>(m_fields.size()); }
    int FieldIndex(const QString& name) const;   // -1 when absent
    // Rows inserted, updated or deleted by the last statement.
    int RowsAffected() const { return m_rowsAffected; }
    // Rows fetched so far through the cursor.
    int RecordCount() const { return m_fetched; }

    // isc_info_sql_stmt_xxx of the prepared statement.
    unsigned StatementType() const { return m_stmtType; }

protected:
    virtual QString className() const { return QStringLiteral("TIBSQL"); }
    QString where(const char* method) const { return className() + QLatin1Char('.') + QLatin1String(method); }
    void checkReady(const char* method, bool needTransaction) const;
    bool fetchRow(const char* method);   // false at the end
    virtual void sqlChanged();
    void setRow(const unsigned char* row) { m_row = row; }
    const std::vector<unsigned char>& outBuffer() const { return m_outBuf; }
    unsigned outLength() const { return static_cast<unsigned>(m_outBuf.size()); }

    bool m_eof = true;
    bool m_bof = true;
    int m_fetched = 0;

private:
    friend class TIBXSQLVAR;
    friend class TIBDatabase;
    friend class TIBTransaction;
    void parseParams();
    void bindParams();
    void writeParam(const TIBXSQLVAR& p, const platform::db::Column& c);
    QByteArray readBlob(const unsigned char* quad) const;
    void releaseStatement();

    TIBDatabase* m_database = nullptr;
    TIBTransaction* m_transaction = nullptr;
    QString m_parsedSql;
    QStringList m_paramNames;     // per position
    bool m_parsed = false;
    std::vector<std::unique_ptr<TIBXSQLVAR>> m_params;
    size_t m_nextParam = 0;            // where ParamByName looks first
    std::vector<std::unique_ptr<TIBXSQLVAR>> m_fields;
    QHash<QString, int> m_fieldIndex;
    std::vector<char> m_hintable;      // per column: FieldIndex may look there first
    mutable size_t m_nextField = 0;    // where FieldIndex looks first
    std::vector<platform::db::Column> m_inCols;
    std::vector<platform::db::Column> m_outCols;
    std::vector<unsigned char> m_inBuf;
    std::vector<unsigned char> m_outBuf;
    const unsigned char* m_row = nullptr;   // current row, null when none
    platform::fb::Ref<Firebird::IStatement> m_statement;
    platform::fb::Ref<Firebird::IMessageMetadata> m_inMeta;
    platform::fb::Ref<Firebird::IMessageMetadata> m_outMeta;
    platform::fb::Ref<Firebird::IResultSet> m_cursor;
    unsigned m_stmtType = 0;
    int m_rowsAffected = 0;
    std::unique_ptr<platform::fb::Status> m_fetchStatus;   // reused for every fetch of a loop
};

namespace platform {

// A value to bind by parameter name; std::monostate binds NULL, a const char*
// is UTF-8 text.
using SqlValue = std::variant<std::monostate, int, qint64, QString, const char*, Currency, TDateTime, double,
                              QByteArray, bool>;
using SqlValues = std::vector<std::pair<QString, SqlValue>>;

// Binds each value to the parameter of its name (ParamByName).
void BindSqlValues(TIBSQL& sql, const SqlValues& values);

} // namespace platform
