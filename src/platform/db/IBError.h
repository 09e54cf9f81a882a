#pragma once
// The error every database call of the access layer raises.
//
// A server error carries the server's own text (formatted by the client
// library), the SQLCODE and the first Firebird status code ("gds code"), plus
// where in the layer it was raised and the SQL text being run. Errors found by
// the layer itself (a field or parameter that does not exist, a value that does
// not fit its column) are EIBClientError: IBErrorCode and SQLCode are 0 there.

#include <QString>
#include <QVector>
#include <exception>
#include <string>

namespace platform {

// Status codes the callers test for.
namespace fbcode {
inline constexpr int NetworkError = 335544721;      // lost connection to the server
inline constexpr int BugCheck = 335544333;          // internal consistency check
inline constexpr int IoError = 335544344;           // file cannot be opened or read
inline constexpr int BadDpb = 335544325;            // bad parameters on attach or create
inline constexpr int UniqueKeyViolation = 335544665;
inline constexpr int LockConflict = 335544345;
inline constexpr int ConnectionShutdown = 335544856;
inline constexpr int NetReadError = 335544726;       // error reading data from the connection
inline constexpr int NetWriteError = 335544727;      // error writing data to the connection
inline constexpr int LostDbConnection = 335544741;   // connection lost to database
inline constexpr int DatabaseShutdown = 335544528;
inline constexpr int BadShutdownMode = 335544835;    // e.g. asked to come online while online
}

} // namespace platform

class EIBError : public std::exception {
public:
    EIBError(QString message, int sqlCode, int ibErrorCode, QString where = {}, QString sql = {},
             QVector<int> gdsCodes = {});

    const QString& Message() const { return m_message; }
    int SQLCode() const { return m_sqlCode; }
    int IBErrorCode() const { return m_ibErrorCode; }
    // Where the layer raised it ("TIBSQL.ExecQuery", "TIBDatabase.Open", ...).
    const QString& Where() const { return m_where; }
    // The SQL text being prepared or run, empty when none.
    const QString& SQL() const { return m_sql; }
    // Every gds code of the status vector, in order (IBErrorCode is the first).
    const QVector<int>& GDSCodes() const { return m_gdsCodes; }
    bool HasGDSCode(int code) const { return m_gdsCodes.contains(code); }
    // True when the connection is gone (network failure, the attachment or
    // the database shut down): nothing more can be read or written on it.
    bool ConnectionLost() const;
    // True when the network to the server failed (the server gone or silent),
    // as opposed to a database or attachment that was shut down.
    bool NetworkLost() const;

    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_message;
    int m_sqlCode = 0;
    int m_ibErrorCode = 0;
    QString m_where;
    QString m_sql;
    QVector<int> m_gdsCodes;
    std::string m_what;
};

class EIBClientError : public EIBError {
public:
    EIBClientError(QString message, QString where = {}, QString sql = {})
        : EIBError(std::move(message), 0, 0, std::move(where), std::move(sql)) {}
};
