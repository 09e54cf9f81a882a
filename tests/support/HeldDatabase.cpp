/*
 * Runs the holder as a child process and steers it through its pipes: the constructor returns once
 * the child has printed "held", and closing the child's standard input asks it to finish. What it
 * printed after that is read when it has ended.
 */
#include "HeldDatabase.h"

#include <stdexcept>

namespace nvtest {

HeldDatabase::HeldDatabase(const QString& database, const QString& user, const QString& password, Mode mode)
{
    QStringList args;
    if (mode == Mode::Write)
        args << QStringLiteral("--write");
    else if (mode == Mode::Visit)
        args << QStringLiteral("--visit");
    args << database;
    if (!user.isEmpty())
        args << user << password;
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(QStringLiteral(NV_DB_HOLDER), args);
    if (!m_process.waitForStarted(10000))
        throw std::runtime_error("the database holder did not start");
    // The 30 seconds apply to each wait, not to the whole start; a partial line just waits again.
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(30000)) {
            const QByteArray err = m_process.readAllStandardError();
            m_process.kill();
            m_process.waitForFinished(10000);
            throw std::runtime_error("the database holder did not attach: " + err.toStdString());
        }
    }
    if (m_process.readLine().trimmed() != "held")
        throw std::runtime_error("the database holder said something else");
}

HeldDatabase::~HeldDatabase()
{
    release();
}

void HeldDatabase::release()
{
    // Makes a second call harmless, as when the destructor follows an explicit release().
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(30000)) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    // "committed 12" gives 12: the prefix with its space is 10 bytes long. The last such line
    // wins.
    for (const QByteArray& line : m_process.readAllStandardOutput().split('\n'))
        if (line.startsWith("committed "))
            m_committed = line.mid(10).trimmed().toInt();
}

} // namespace nvtest
