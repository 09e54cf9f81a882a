/*
 * Builds the errors of the database layer, tells lost connections from other failures by their
 * status codes, and remembers the latest loss for the whole process. The remembered error is a
 * copy behind one mutex, which the noting, reading and clearing calls all take.
 */
#include "platform/db/IBError.h"
#include "platform/db/ConnectTimeout.h"
#include "platform/db/ConnectionLoss.h"

#include <mutex>

EIBError::EIBError(QString message, int sqlCode, int ibErrorCode, QString where, QString sql,
                   QVector<int> gdsCodes)
    : m_message(std::move(message)), m_sqlCode(sqlCode), m_ibErrorCode(ibErrorCode),
      m_where(std::move(where)), m_sql(std::move(sql)), m_gdsCodes(std::move(gdsCodes))
{
    // An error given only its main code still gets a list of one, so HasGDSCode() finds it; with
    // code 0 the list stays empty.
    if (m_gdsCodes.isEmpty() && m_ibErrorCode != 0)
        m_gdsCodes.append(m_ibErrorCode);
    QString text = m_message;
    if (!m_where.isEmpty())
        text = m_where + QStringLiteral(": ") + text;
    m_what = text.toStdString();
}

bool EIBError::ConnectionLost() const
{
    using namespace platform::fbcode;
    for (int code : {NetworkError, ConnectionShutdown, NetReadError, NetWriteError, LostDbConnection, DatabaseShutdown})
        if (HasGDSCode(code))
            return true;
    return false;
}

bool EIBError::NetworkLost() const
{
    using namespace platform::fbcode;
    // A shutdown does not count here, while a failed connect does, though ConnectionLost() does
    // not list it.
    for (int code : {NetworkError, NetReadError, NetWriteError, LostDbConnection, NetConnectError})
        if (HasGDSCode(code))
            return true;
    return false;
}

namespace platform {

EIBError fnNoAnswerError(const EIBError& error, int seconds)
{
    // Put first and also used as the main code, so NetworkLost() is true whatever codes the
    // original error had; those follow it.
    QVector<int> codes{fbcode::NetConnectError};
    codes += error.GDSCodes();
    return EIBError(QStringLiteral("the server did not answer within %1 seconds (%2)").arg(seconds).arg(error.Message()),
                    error.SQLCode(), fbcode::NetConnectError, error.Where(), error.SQL(), codes);
}

namespace {

std::mutex& lossMutex()
{
    static std::mutex m;
    return m;
}

std::optional<EIBError>& lastLoss()
{
    static std::optional<EIBError> e;
    return e;
}

} // namespace

void NoteConnectionLoss(const EIBError& error)
{
    if (!error.ConnectionLost())
        return;
    const std::lock_guard<std::mutex> lock(lossMutex());
    lastLoss() = error;
}

std::optional<EIBError> LastConnectionLoss()
{
    const std::lock_guard<std::mutex> lock(lossMutex());
    // The copy is made while the lock is still held.
    return lastLoss();
}

void ClearConnectionLoss()
{
    const std::lock_guard<std::mutex> lock(lossMutex());
    lastLoss().reset();
}

} // namespace platform
