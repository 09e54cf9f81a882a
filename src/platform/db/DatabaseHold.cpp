#include "platform/db/DatabaseHold.h"

#include "platform/db/IBDatabase.h"
#include "platform/db/IBServices.h"
#include "platform/db/IBSQL.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcDatabaseHold, "nv.platform.db.hold")

namespace platform {

namespace {

constexpr int ShutdownFailed = 335544557;  // the shutdown found attachments (and waited for none)
constexpr int AlreadyOpened = 335545107;   // opened by another engine of this computer
constexpr int LockTimeout = 335544510;
constexpr int DatabaseShutdownCode = 335544528;
bool hasAny(const EIBError& e, std::initializer_list<int> codes)
{
    for (int c : codes)
        if (e.IBErrorCode() == c || e.HasGDSCode(c))
            return true;
    return false;
}

// The file is there but the engine reads no database in it.
bool unreadable(const EIBError& e) { return hasAny(e, {335544323, 335544335, 335544344, 335544379}); }

// The lock file, opened and flock'ed without waiting; -1 when another run
// holds it (`busy`) or it cannot be made.
int lockFile(const QString& path, bool& busy)
{
    busy = false;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        busy = errno == EWOULDBLOCK;
        ::close(fd);
        return -1;
    }
    return fd;
}

constexpr int BadShutdownMode = 335544835;  // asked to come online while online

// How long a hold waits for attachments of others to end (a program that
// comes for a moment of work).
constexpr int HoldWaitMs = 3000;
// How long bringing a database online waits for another program's engine to
// let go of the file: a program of this computer that tries to attach to the
// held database has its file for a moment, even when it is refused.
constexpr int OnlineWaitMs = 8000;

void online(const QString& databaseName, const QStringList& params)
{
    QString database;
    const ServiceConnection conn = ServiceConnectionOf(databaseName, params, database);
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        try {
            BringDatabaseOnline(conn, database);
            return;
        } catch (const EIBError& e) {
            // A file put in place by the run is online already.
            if (hasAny(e, {BadShutdownMode}))
                return;
            if (!hasAny(e, {AlreadyOpened, fbcode::LockConflict, LockTimeout}) || clock.elapsed() >= OnlineWaitMs)
                throw;
        }
        QThread::msleep(20);
    }
}

// online() with its outcome in the log (`done` on success); true when the
// database is online.
bool onlineLogged(const QString& databaseName, const QStringList& params, const char* done)
{
    try {
        online(databaseName, params);
        qCInfo(lcDatabaseHold).noquote() << databaseName << done;
        return true;
    } catch (const std::exception& e) {
        qCWarning(lcDatabaseHold).noquote() << databaseName << "could not be brought online:" << e.what();
        return false;
    }
}

constexpr const char* AbandonedReleased = "was left held by a run that no longer runs; it is online again";

// The mark of a hold of a server's database: a context variable's name holds
// 80 characters at most, so the file is named by the digest of its path on
// the server (the part after "host/port:"), which every client gives alike
// whatever name it gives the server.
QString markNameOf(const QString& databaseName)
{
    const int host = databaseName.startsWith(QLatin1Char('[')) ? databaseName.indexOf(QLatin1Char(']')) : 0;
    const int colon = databaseName.indexOf(QLatin1Char(':'), std::max(host, 0));
    const QString path = colon >= 0 ? databaseName.mid(colon + 1) : databaseName;
    return QStringLiteral("NV_HOLD_")
           + QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex());
}

std::unique_ptr<TIBDatabase> attach(const QString& databaseName, const QStringList& params)
{
    auto db = std::make_unique<TIBDatabase>();
    db->DatabaseName = databaseName;
    db->Params = params;
    db->Open();
    return db;
}

// Runs a one-row query on `db` and returns its first column.
int scalar(TIBDatabase& db, const QString& sql)
{
    TIBTransaction tr(&db);
    tr.StartTransaction();
    TIBSQL q(&db, &tr);
    q.SQL.Add(sql);
    q.ExecQuery();
    const int value = q.Fields(0).AsInteger();
    q.Close();
    tr.Commit();
    return value;
}

// True when an attachment of the witness marks a hold of `databaseName`.
bool markLive(const QString& databaseName, const QStringList& params, const QString& witness)
{
    const auto db = attach(witness, params);
    const bool live = scalar(*db, QStringLiteral("SELECT COUNT(*) FROM MON$CONTEXT_VARIABLES WHERE MON$VARIABLE_NAME = '%1'")
                                      .arg(markNameOf(databaseName)))
                      > 0;
    db->Close();
    return live;
}

} // namespace

QString DatabaseHold::LockFileOf(const QString& databaseName)
{
    if (databaseName.isEmpty() || TIBDatabase::IsRemoteName(databaseName))
        return QString();
    return databaseName + QStringLiteral(".nvhold");
}

DatabaseHold::~DatabaseHold() { Release(); }

DatabaseHold::Outcome DatabaseHold::Take(const QString& databaseName, const QStringList& params, const QString& witness)
{
    Release();
    const QString lock = LockFileOf(databaseName);
    if (lock.isEmpty() && !witness.isEmpty() && witness != databaseName) {
        // A hold a killed run left is ended first; then this run's mark is set
        // before the database is shut down, so it is never shut unmarked.
        ReleaseAbandonedHold(databaseName, params, witness);
        m_mark = attach(witness, params);
        try {
            scalar(*m_mark, QStringLiteral("SELECT CHAR_LENGTH(RDB$SET_CONTEXT('USER_SESSION', '%1', '1')) FROM RDB$DATABASE")
                                .arg(markNameOf(databaseName)));
        } catch (...) {
            m_mark.reset();
            throw;
        }
    }
    if (!lock.isEmpty()) {
        // A hold a killed run left is ended first; a live one is another run's.
        if (QFileInfo::exists(lock))
            ReleaseAbandonedHold(databaseName, params);
        bool busy = false;
        m_lockFd = lockFile(lock, busy);
        if (m_lockFd < 0) {
            if (busy)
                return Outcome::InUse;
            throw EIBError(QStringLiteral("the hold's lock file %1 cannot be made").arg(lock), 0, 0,
                           QStringLiteral("DatabaseHold"), {}, {});
        }
    }
    const auto dropLock = [this, &lock] {
        m_mark.reset();
        if (m_lockFd >= 0) {
            QFile::remove(lock);
            ::close(m_lockFd);
            m_lockFd = -1;
        }
    };
    QElapsedTimer clock;
    clock.start();
    try {
        QString database;
        const ServiceConnection conn = ServiceConnectionOf(databaseName, params, database);
        for (;;) {
            try {
                ShutdownDatabaseFull(conn, database);
                break;
            } catch (const EIBError& e) {
                if (!hasAny(e, {ShutdownFailed, AlreadyOpened, fbcode::LockConflict, LockTimeout}) || clock.elapsed() >= HoldWaitMs)
                    throw;
            }
            QThread::msleep(50);
        }
    } catch (const EIBError& e) {
        dropLock();
        // Shut down already: another run holds it.
        if (hasAny(e, {ShutdownFailed, AlreadyOpened, fbcode::LockConflict, LockTimeout, DatabaseShutdownCode, BadShutdownMode})) {
            qCInfo(lcDatabaseHold).noquote() << databaseName << "is in use; it is not held:" << e.Message();
            return Outcome::InUse;
        }
        if (unreadable(e)) {
            qCInfo(lcDatabaseHold).noquote() << databaseName << "is no readable database; it is not held:" << e.Message();
            return Outcome::Unreadable;
        }
        throw;
    } catch (...) {
        dropLock();
        throw;
    }
    m_name = databaseName;
    m_params = params;
    m_held = true;
    qCInfo(lcDatabaseHold).noquote() << databaseName << "is held";
    return Outcome::Held;
}

void DatabaseHold::Release()
{
    if (m_held) {
        m_held = false;
        const bool back = onlineLogged(m_name, m_params, "is online again");
        // A lock file whose database stayed shut is left for the next look.
        if (back && m_lockFd >= 0)
            QFile::remove(LockFileOf(m_name));
    }
    // The mark goes once the database is online; a database that stayed shut
    // is then ended by the next look as a killed run's.
    m_mark.reset();
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
        m_lockFd = -1;
    }
}

void BringCopyOnline(const QString& databaseName, const QStringList& params) { online(databaseName, params); }

namespace {

// A server's database: brought online only when it is seen shut down and then
// no attachment of the witness marks a hold of it. Seen shut first, so a run
// that marks and shuts it after the look cannot be among those ended: its
// shutdown of a database shut already fails.
bool releaseAbandonedOnServer(const QString& databaseName, const QStringList& params, const QString& witness)
{
    if (witness.isEmpty() || witness == databaseName)
        return false;
    try {
        attach(databaseName, params)->Close();
        return false;
    } catch (const EIBError& e) {
        if (!IsDatabaseShutdownError(e))
            return false;
    }
    try {
        if (markLive(databaseName, params, witness))
            return false;
    } catch (const std::exception& e) {
        qCWarning(lcDatabaseHold).noquote() << databaseName << "is shut down and its hold cannot be looked for:" << e.what();
        return false;
    }
    return onlineLogged(databaseName, params, AbandonedReleased);
}

} // namespace

bool ReleaseAbandonedHold(const QString& databaseName, const QStringList& params, const QString& witness)
{
    const QString lock = DatabaseHold::LockFileOf(databaseName);
    if (lock.isEmpty() && TIBDatabase::IsRemoteName(databaseName))
        return releaseAbandonedOnServer(databaseName, params, witness);
    if (lock.isEmpty() || !QFileInfo::exists(lock))
        return false;
    bool busy = false;
    const int fd = lockFile(lock, busy);
    if (fd < 0)
        return false;
    const bool back = !QFileInfo::exists(databaseName) || onlineLogged(databaseName, params, AbandonedReleased);
    if (back)
        QFile::remove(lock);
    ::close(fd);
    return back;
}

bool IsDatabaseShutdownError(const EIBError& error) { return hasAny(error, {DatabaseShutdownCode}); }

} // namespace platform
