#include "platform/db/DatabaseHold.h"

#include "platform/db/IBDatabase.h"
#include "platform/db/IBServices.h"
#include "platform/db/IBSQL.h"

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

std::unique_ptr<TIBDatabase> attach(const QString& databaseName, const QStringList& params)
{
    auto db = std::make_unique<TIBDatabase>();
    db->DatabaseName = databaseName;
    db->Params = params;
    db->Open();
    return db;
}

// Runs `sql` on `db` in a transaction of its own, committed.
void execute(TIBDatabase& db, const QString& sql)
{
    TIBTransaction tr(&db);
    tr.StartTransaction();
    TIBSQL q(&db, &tr);
    q.SQL.Add(sql);
    q.ExecQuery();
    q.Close();
    tr.Commit();
}

// The row lock of another transaction, told without waiting.
bool lockedByOther(const EIBError& e) { return hasAny(e, {fbcode::LockConflict, 335544336, 335544451, 335544878}); }
constexpr int TableUnknown = 335544580;
// How long a mark database that another client is making has to get its row.
constexpr int MarkMakeWaitMs = 5000;

} // namespace

// The mark of a hold of a server's database: the one row of the database
// "<file>.nvmark" beside the held file, locked by a transaction of this
// attachment that stays open (no wait, read committed, so a lock whose
// holder's attachment is gone is no lock). The server finds the same file for
// every spelling of its path; the row is open to every database user.
class HoldMark {
public:
    enum class Lock { Taken, Busy };

    static QString NameOf(const QString& databaseName) { return databaseName + QStringLiteral(".nvmark"); }

    // Locks the mark of `databaseName`, making its database when missing.
    // Raises EIBError when the mark can be neither made nor tested.
    Lock Take(const QString& databaseName, const QStringList& params)
    {
        const QString name = NameOf(databaseName);
        m_db.DatabaseName = name;
        m_db.Params = params;
        m_tr.Params = {QStringLiteral("write"), QStringLiteral("nowait"), QStringLiteral("read_committed"),
                       QStringLiteral("rec_version")};
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            try {
                if (!m_db.Connected())
                    openOrMake();
                m_tr.StartTransaction();
                TIBSQL q(&m_db, &m_tr);
                q.SQL.Add(QStringLiteral("SELECT ID FROM NVHOLD WHERE ID = 1 WITH LOCK"));
                q.ExecQuery();
                const bool row = !q.Eof();
                q.Close();
                if (row)
                    return Lock::Taken;
                m_tr.Rollback();
                // Made by a client that has not given it its row yet, or
                // never did (it was stopped): the row is added.
                execute(m_db, QStringLiteral("INSERT INTO NVHOLD (ID) VALUES (1)"));
            } catch (const EIBError& e) {
                if (m_tr.Active())
                    m_tr.Rollback();
                if (lockedByOther(e))
                    return Lock::Busy;
                if (e.IBErrorCode() == TableUnknown || e.HasGDSCode(TableUnknown)) {
                    try {
                        makeTable();
                    } catch (const EIBError&) {
                        if (clock.elapsed() >= MarkMakeWaitMs)
                            throw;
                    }
                } else if (clock.elapsed() >= MarkMakeWaitMs || !m_db.Connected()) {
                    throw;
                }
            }
            if (clock.elapsed() >= MarkMakeWaitMs)
                throw EIBError(QStringLiteral("the hold's mark %1 cannot be locked").arg(name), 0, 0,
                               QStringLiteral("DatabaseHold"), {}, {});
            QThread::msleep(50);
        }
    }

    ~HoldMark()
    {
        try {
            if (m_tr.Active())
                m_tr.Rollback();
            if (m_db.Connected())
                m_db.Close();
        } catch (const std::exception& e) {
            qCWarning(lcDatabaseHold).noquote() << m_db.DatabaseName << "could not be let go:" << e.what();
        }
    }

private:
    // Attaches the mark database; one not there yet is made (by one client
    // alone: another one's create fails and attaches to it instead).
    void openOrMake()
    {
        try {
            m_db.Open();
            return;
        } catch (const EIBError& e) {
            if (!hasAny(e, {fbcode::IoError}))
                throw;
        }
        try {
            m_db.CreateDatabase(4096);
        } catch (const EIBError&) {
            m_db.Open();  // made by another client meanwhile
            return;
        }
        makeTable();
        execute(m_db, QStringLiteral("INSERT INTO NVHOLD (ID) VALUES (1)"));
    }

    void makeTable()
    {
        execute(m_db, QStringLiteral("CREATE TABLE NVHOLD (ID INTEGER NOT NULL PRIMARY KEY)"));
        execute(m_db, QStringLiteral("GRANT ALL ON NVHOLD TO PUBLIC"));
    }

    TIBDatabase m_db;
    TIBTransaction m_tr{&m_db};
};

namespace {

// Takes the mark of `databaseName` for a look or a run: nullptr when another
// holds it. Raises EIBError when it cannot be tested.
std::unique_ptr<HoldMark> lockMark(const QString& databaseName, const QStringList& params)
{
    auto mark = std::make_unique<HoldMark>();
    if (mark->Take(databaseName, params) == HoldMark::Lock::Busy)
        return nullptr;
    return mark;
}

// Under a held mark: a database found shut down was left so by a run that no
// longer runs, and is brought online.
void bringOnlineWhenShut(const QString& databaseName, const QStringList& params)
{
    try {
        attach(databaseName, params)->Close();
    } catch (const EIBError& e) {
        if (IsDatabaseShutdownError(e))
            onlineLogged(databaseName, params, AbandonedReleased);
    }
}

} // namespace

QString DatabaseHold::LockFileOf(const QString& databaseName)
{
    if (databaseName.isEmpty() || TIBDatabase::IsRemoteName(databaseName))
        return QString();
    return databaseName + QStringLiteral(".nvhold");
}

DatabaseHold::DatabaseHold() = default;
DatabaseHold::~DatabaseHold() { Release(); }

DatabaseHold::Outcome DatabaseHold::Take(const QString& databaseName, const QStringList& params, const QString&)
{
    Release();
    const QString lock = LockFileOf(databaseName);
    if (lock.isEmpty() && TIBDatabase::IsRemoteName(databaseName)) {
        // The mark is taken before the database is shut down, so it is never
        // shut unmarked; under it, a database found shut has no live hold (a
        // killed run's, ended first).
        m_mark = lockMark(databaseName, params);
        if (!m_mark) {
            qCInfo(lcDatabaseHold).noquote() << databaseName << "is held by another run; it is not held";
            return Outcome::InUse;
        }
        bringOnlineWhenShut(databaseName, params);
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

// A server's database seen shut down is brought online only while this look
// holds its mark itself: nobody else does (a live run would), and no run can
// begin a hold until the database is online.
bool releaseAbandonedOnServer(const QString& databaseName, const QStringList& params)
{
    try {
        attach(databaseName, params)->Close();
        return false;
    } catch (const EIBError& e) {
        if (!IsDatabaseShutdownError(e))
            return false;
    }
    std::unique_ptr<HoldMark> mark;
    try {
        mark = lockMark(databaseName, params);
    } catch (const std::exception& e) {
        qCWarning(lcDatabaseHold).noquote() << databaseName << "is shut down and its hold cannot be tested:" << e.what();
        return false;
    }
    if (!mark)
        return false;
    qCInfo(lcDatabaseHold).noquote() << databaseName << "is shut down and nobody holds its mark; it is brought online";
    return onlineLogged(databaseName, params, AbandonedReleased);
}

} // namespace

bool ReleaseAbandonedHold(const QString& databaseName, const QStringList& params, const QString&)
{
    const QString lock = DatabaseHold::LockFileOf(databaseName);
    if (lock.isEmpty() && TIBDatabase::IsRemoteName(databaseName))
        return releaseAbandonedOnServer(databaseName, params);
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
