#include "platform/db/DatabaseHold.h"

#include "platform/core/FileAccess.h"

#include "platform/db/IBDatabase.h"
#include "platform/db/IBServices.h"
#include "platform/db/IBSQL.h"

#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcDatabaseHold, "nv.platform.db.hold")

namespace platform {

namespace {

constexpr int ShutdownFailed = 335544557;  // the shutdown found attachments (and waited for none)
constexpr int AlreadyOpened = 335545107;   // opened by another engine of this computer
constexpr int LockTimeout = 335544510;
constexpr int DatabaseShutdownCode = 335544528;
constexpr int NoPrivilege = 335544352;  // the user lacks the right (to create a database, say)
constexpr const char* MarkMaking = "DatabaseHold.MakeMark";  // where a mark that cannot be made is raised
bool hasAny(const EIBError& e, std::initializer_list<int> codes)
{
    for (int c : codes)
        if (e.IBErrorCode() == c || e.HasGDSCode(c))
            return true;
    return false;
}

// The file is there but the engine reads no database in it.
bool unreadable(const EIBError& e) { return hasAny(e, {335544323, 335544335, 335544344, 335544379}); }

// Called between opening a lock file and locking it (tests of that edge).
std::mutex lockHookMutex;
std::function<void()>& lockHook()
{
    static std::function<void()> hook;
    return hook;
}
std::atomic<bool> lockHookSet{false};

void lockOpened()
{
    if (!lockHookSet.load())
        return;
    std::function<void()> hook;
    {
        const std::lock_guard<std::mutex> guard(lockHookMutex);
        hook = lockHook();
    }
    if (hook)
        hook();
}

// Whether `path` names the file open on `fd` (the same device and inode).
bool namesFile(int fd, const QByteArray& path)
{
    struct stat held {}, now {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.constData(), &now) == 0 && held.st_dev == now.st_dev
           && held.st_ino == now.st_ino;
}

// The rights of a lock file made for `databaseName`: whoever may use the
// database may test its hold and end a dead one, whichever user of a shared
// folder made the file. It is readable by everyone (flock works on a file
// open for reading; it holds no more than the names of a run's work files)
// and writable as the database is; the umask of its maker does not narrow it.
mode_t lockModeFor(const QString& databaseName)
{
    const FileAccess database = AccessOf(databaseName);
    return database.known ? (database.mode & 0666) | 0644 : 0644;
}

// The lock file flock'ed without waiting, opened for writing where it may be
// and for reading otherwise; made (with `mode`) when `make`, else only an
// existing one is locked. A holder removes its lock file before it lets go
// of it, so a file that is locked only once the path names another file (or
// none) is no hold's any more: the path is opened again. -1 when another run
// holds it (`busy`), or when it is not there or cannot be opened or made.
int lockFile(const QString& path, bool make, mode_t mode, bool& busy)
{
    busy = false;
    const QByteArray name = QFile::encodeName(path);
    for (int attempt = 0; attempt < 8; ++attempt) {
        int fd = -1;
        if (make) {
            fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
            if (fd >= 0)
                ::fchmod(fd, mode);
            else if (errno != EEXIST)
                return -1;
        }
        if (fd < 0) {
            fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0 && (errno == EACCES || errno == EPERM))
                fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0) {
                if (errno == ENOENT && make)
                    continue;
                return -1;
            }
        }
        lockOpened();
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            busy = errno == EWOULDBLOCK;
            ::close(fd);
            return -1;
        }
        if (namesFile(fd, name))
            return fd;
        ::close(fd);
        if (!make && ::access(name.constData(), F_OK) != 0)
            return -1;
    }
    // The path keeps changing under this look: other runs are at work.
    busy = true;
    return -1;
}

// Ends a lock file this process holds: removed while still locked (only
// when its path still names it), then closed, which lets go of the lock.
void dropLockFile(int fd, const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    if (namesFile(fd, name))
        ::unlink(name.constData());
    ::close(fd);
}

// The line of a lock file that notes the file a run puts in place (its
// creation stamp follows); every other line names a work file.
constexpr char PlacingLine[] = "#placing ";

// What a lock file (open on `fd`) holds, at most a megabyte.
QByteArray lockFileText(int fd)
{
    QByteArray text;
    char buf[4096];
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return text;
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || text.size() > 1 << 20)
            break;
        text.append(buf, static_cast<int>(n));
    }
    return text;
}

// The creation stamp of the file the run noted it puts in place (the last
// one noted); empty when none was.
QString notedPlacing(int fd)
{
    QString stamp;
    for (const QByteArray& line : lockFileText(fd).split('\n'))
        if (line.startsWith(PlacingLine))
            stamp = QString::fromUtf8(line.mid(static_cast<int>(sizeof PlacingLine) - 1)).trimmed();
    return stamp;
}

// Removes the work files a killed run noted in its lock file (open on `fd`):
// only plain files of the database's own folder named after the database,
// never the database, a link or anything elsewhere, whatever the file says.
void removeNotedWork(int fd, const QString& databaseName)
{
    const QByteArray text = lockFileText(fd);
    const QFileInfo db(databaseName);
    const QString folder = db.absolutePath();
    const QString stem = db.completeBaseName() + QLatin1Char('.');
    for (const QByteArray& line : text.split('\n')) {
        const QFileInfo fi(QFile::decodeName(line));
        if (line.isEmpty() || line.startsWith(PlacingLine) || fi.absolutePath() != folder || !fi.fileName().startsWith(stem)
            || fi.fileName() == db.fileName() || fi.fileName() == db.fileName() + QStringLiteral(".nvhold"))
            continue;
        struct stat st {};
        if (::lstat(QFile::encodeName(fi.absoluteFilePath()).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (::unlink(QFile::encodeName(fi.absoluteFilePath()).constData()) == 0)
            qCInfo(lcDatabaseHold).noquote() << "a work file of a run that no longer runs is removed:" << fi.absoluteFilePath();
        else
            qCWarning(lcDatabaseHold).noquote() << "a work file of a run that no longer runs cannot be removed:"
                                                << fi.absoluteFilePath() << ::strerror(errno);
    }
}

constexpr int BadShutdownMode = fbcode::BadShutdownMode;  // asked to come online while online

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
bool tableUnknown(const EIBError& e) { return hasAny(e, {TableUnknown}); }

// A note's table in a mark database made by a build without it, open to
// every database user as the mark's own row is; one another client made
// meanwhile is taken as it is.
void makeMarkTable(TIBDatabase& db, const QString& table, const QString& columns)
{
    try {
        execute(db, QStringLiteral("CREATE TABLE %1 (%2)").arg(table, columns));
        execute(db, QStringLiteral("GRANT ALL ON %1 TO PUBLIC").arg(table));
    } catch (const EIBError& e) {
        qCInfo(lcDatabaseHold).noquote() << db.DatabaseName << "has its table" << table << "already:" << e.Message();
    }
}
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

    // The hold's row, and the row of the runs that make work files beside
    // the database (RunMark): a run may hold the database as well.
    static constexpr int HoldRow = 1;
    static constexpr int RunRow = 2;

    explicit HoldMark(int row = HoldRow) : m_row(row) {}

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
                q.SQL.Add(QStringLiteral("SELECT ID FROM NVHOLD WHERE ID = %1 WITH LOCK").arg(m_row));
                q.ExecQuery();
                const bool row = !q.Eof();
                q.Close();
                if (row)
                    return Lock::Taken;
                m_tr.Rollback();
                // Made by a client that has not given it its row yet, or
                // never did (it was stopped), or by a build that knew only
                // the hold's row: the row is added.
                execute(m_db, QStringLiteral("INSERT INTO NVHOLD (ID) VALUES (%1)").arg(m_row));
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

    // Whether this attachment still holds the row: it is locked again in the
    // transaction that locked it, which fails once the server has dropped
    // the attachment.
    bool Kept()
    {
        if (!m_db.Connected() || !m_tr.Active())
            return false;
        try {
            TIBSQL q(&m_db, &m_tr);
            q.SQL.Add(QStringLiteral("SELECT ID FROM NVHOLD WHERE ID = %1 WITH LOCK").arg(m_row));
            q.ExecQuery();
            const bool row = !q.Eof();
            q.Close();
            return row;
        } catch (const EIBError& e) {
            qCWarning(lcDatabaseHold).noquote() << m_db.DatabaseName << "is no longer locked by this run:" << e.Message();
            return false;
        }
    }

    // Attaches the mark database of `databaseName` for a record of its own,
    // made when `make` and missing; false when it is not there and not made.
    // Raises EIBError.
    bool Attach(const QString& databaseName, const QStringList& params, bool make)
    {
        m_db.DatabaseName = NameOf(databaseName);
        m_db.Params = params;
        if (make) {
            openOrMake();
            return true;
        }
        try {
            m_db.Open();
            return true;
        } catch (const EIBError& e) {
            if (hasAny(e, {fbcode::IoError}))
                return false;
            throw;
        }
    }
    TIBDatabase& Database() { return m_db; }

    const QStringList& Params() const { return m_db.Params; }

    // The note of a placing (RunMark::NotePlacing): the one row of the table
    // NVPLACED, made by the first run that notes one; and the note of a run's
    // beginning (RunMark::NoteBegun), the one row of NVBEGUN. Each is
    // committed in a transaction of its own (the row lock's stays open).
    bool WritePlacing(const QString& stamp, int32_t note) { return WriteNote(PlacedTable, stamp, note); }
    // The placing noted, read in the row lock's transaction; false when none.
    bool ReadPlacing(QString& stamp, int32_t& note) { return ReadNote(PlacedTable, stamp, note) == Note::Found; }
    void ForgetPlacing() { ForgetNote(PlacedTable); }

    static constexpr const char* PlacedTable = "NVPLACED";
    static constexpr const char* BegunTable = "NVBEGUN";
    enum class Note { None, Found, Unread };

    bool WriteNote(const char* table, const QString& stamp, int32_t note)
    {
        const QString name = QString::fromLatin1(table);
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                TIBTransaction tr(&m_db);
                tr.StartTransaction();
                TIBSQL q(&m_db, &tr);
                q.SQL.Add(QStringLiteral("UPDATE OR INSERT INTO %1 (ID, STAMP, NOTE) VALUES (1, :STAMP, :NOTE) MATCHING (ID)").arg(name));
                q.ParamByName(QStringLiteral("STAMP")).SetAsString(stamp);
                q.ParamByName(QStringLiteral("NOTE")).SetAsInteger(note);
                q.ExecQuery();
                q.Close();
                tr.Commit();
                return true;
            } catch (const EIBError& e) {
                if (attempt == 0 && tableUnknown(e)) {
                    makeMarkTable(m_db, name, QStringLiteral("ID INTEGER NOT NULL PRIMARY KEY, STAMP VARCHAR(40) NOT NULL, NOTE INTEGER"));
                    continue;
                }
                qCWarning(lcDatabaseHold).noquote() << m_db.DatabaseName << ": the note" << name << "cannot be written:" << e.Message();
                return false;
            }
        }
        return false;
    }
    // A note, read in the row lock's transaction: Unread when it cannot be
    // told (a table no run made yet holds none).
    Note ReadNote(const char* table, QString& stamp, int32_t& note)
    {
        try {
            TIBSQL q(&m_db, &m_tr);
            q.SQL.Add(QStringLiteral("SELECT STAMP, NOTE FROM %1 WHERE ID = 1").arg(QString::fromLatin1(table)));
            q.ExecQuery();
            const bool found = !q.Eof();
            if (found) {
                stamp = q.FieldByName(QStringLiteral("STAMP")).AsString().trimmed();
                note = q.FieldByName(QStringLiteral("NOTE")).AsInteger();
            }
            q.Close();
            return found ? Note::Found : Note::None;
        } catch (const EIBError& e) {
            if (tableUnknown(e))
                return Note::None;
            qCWarning(lcDatabaseHold).noquote() << m_db.DatabaseName << ": the note" << table << "cannot be read:" << e.Message();
            return Note::Unread;
        }
    }
    // True when the note is gone (or there never was one).
    bool ForgetNote(const char* table)
    {
        try {
            execute(m_db, QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(table)));
            return true;
        } catch (const EIBError& e) {
            if (tableUnknown(e))
                return true;
            qCWarning(lcDatabaseHold).noquote() << m_db.DatabaseName << ": the note" << table << "cannot be removed:" << e.Message();
            return false;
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
        } catch (const EIBError& made) {
            try {
                m_db.Open();  // made by another client meanwhile
            } catch (const EIBError&) {
                // Not there after all: why it could not be made is the answer.
                throw EIBError(made.Message(), made.SQLCode(), made.IBErrorCode(), QString::fromLatin1(MarkMaking), made.SQL(),
                               made.GDSCodes());
            }
            return;
        }
        makeTable();
        execute(m_db, QStringLiteral("INSERT INTO NVHOLD (ID) VALUES (%1)").arg(m_row));
    }

    void makeTable()
    {
        execute(m_db, QStringLiteral("CREATE TABLE NVHOLD (ID INTEGER NOT NULL PRIMARY KEY)"));
        execute(m_db, QStringLiteral("GRANT ALL ON NVHOLD TO PUBLIC"));
    }

    int m_row = HoldRow;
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

DatabaseHold::Outcome DatabaseHold::Take(const QString& databaseName, const QStringList& params)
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
        m_lockFd = lockFile(lock, true, lockModeFor(databaseName), busy);
        if (m_lockFd < 0) {
            if (busy)
                return Outcome::InUse;
            throw EIBError(QStringLiteral("the hold's lock file %1 cannot be made").arg(lock), 0, 0,
                           QStringLiteral("DatabaseHold"), {}, {});
        }
        // A lock file a dead run left (one this user could not remove) names
        // that run's work files, which are not this run's.
        if (::ftruncate(m_lockFd, 0) != 0 && errno != EBADF && errno != EINVAL)
            qCWarning(lcDatabaseHold).noquote() << lock << "cannot be emptied:" << ::strerror(errno);
    }
    const auto dropLock = [this, &lock] {
        m_mark.reset();
        if (m_lockFd >= 0) {
            dropLockFile(m_lockFd, lock);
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
    bool back = true;
    // Only a hold that is still this run's is ended: one given up meanwhile
    // (the server dropped this computer's connection, the lock file was
    // removed) may be another run's now, which keeps the database shut.
    if (m_held && StillHeld()) {
        m_held = false;
        back = onlineLogged(m_name, m_params, "is online again");
    }
    // The mark goes once the database is online; a database that stayed shut
    // is then ended by the next look as a killed run's.
    m_mark.reset();
    if (m_lockFd >= 0) {
        // The lock file goes while still locked, so that a look that opened
        // it before never takes it for a dead run's (it finds its path gone
        // or naming a new hold's file); one whose database stayed shut is
        // left, unlocked, for the next look.
        if (back)
            dropLockFile(m_lockFd, LockFileOf(m_name));
        else
            ::close(m_lockFd);
        m_lockFd = -1;
    }
}

bool DatabaseHold::StillHeld()
{
    if (!m_held)
        return false;
    bool kept = !m_mark || m_mark->Kept();
    if (kept && m_lockFd >= 0)
        kept = namesFile(m_lockFd, QFile::encodeName(LockFileOf(m_name)));
    if (kept)
        return true;
    qCWarning(lcDatabaseHold).noquote() << m_name << "is no longer held by this run; it is left as it is";
    m_held = false;
    m_mark.reset();
    if (m_lockFd >= 0) {
        // Its path names another file or none: nothing of this run to remove.
        ::close(m_lockFd);
        m_lockFd = -1;
    }
    return false;
}

void DatabaseHold::NoteWorkFile(const QString& path)
{
    if (m_lockFd < 0 || path.isEmpty())
        return;
    const QByteArray line = QFile::encodeName(QFileInfo(path).absoluteFilePath()) + '\n';
    if (::lseek(m_lockFd, 0, SEEK_END) < 0 || ::write(m_lockFd, line.constData(), static_cast<size_t>(line.size())) != line.size())
        qCWarning(lcDatabaseHold).noquote() << "the work file" << path << "cannot be noted in the hold's lock file:" << ::strerror(errno);
}

bool DatabaseHold::NotePlacing(const QString& placing)
{
    if (!m_held || m_lockFd < 0)
        return false;
    QString stamp;
    try {
        stamp = CreationStampOf(placing, m_params);
    } catch (const std::exception& e) {
        qCWarning(lcDatabaseHold).noquote() << "the file" << placing << "put in place of" << m_name << "cannot be told:" << e.what();
        return false;
    }
    const QByteArray line = PlacingLine + stamp.toUtf8() + '\n';
    // On the disk before the file is placed: a run killed after the placing
    // leaves the note with it.
    if (stamp.isEmpty() || ::lseek(m_lockFd, 0, SEEK_END) < 0
        || ::write(m_lockFd, line.constData(), static_cast<size_t>(line.size())) != line.size() || ::fsync(m_lockFd) != 0) {
        qCWarning(lcDatabaseHold).noquote() << "the placing cannot be noted in the hold's lock file of" << m_name;
        return false;
    }
    return true;
}

QString CreationStampOf(const QString& databaseName, const QStringList& params)
{
    const auto db = attach(databaseName, params);
    TIBTransaction tr(db.get());
    tr.StartTransaction();
    TIBSQL q(db.get(), &tr);
    q.SQL.Add(QStringLiteral("SELECT CAST(MON$CREATION_DATE AS VARCHAR(40)) AS STAMP FROM MON$DATABASE"));
    q.ExecQuery();
    const QString stamp = q.Eof() ? QString() : q.FieldByName(QStringLiteral("STAMP")).AsString().trimmed();
    q.Close();
    tr.Commit();
    db->Close();
    return stamp;
}

void SetLockFileOpenedHook(std::function<void()> hook)
{
    const std::lock_guard<std::mutex> guard(lockHookMutex);
    lockHook() = std::move(hook);
    lockHookSet.store(static_cast<bool>(lockHook()));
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

bool ReleaseAbandonedHold(const QString& databaseName, const QStringList& params, const std::function<void()>& placed)
{
    const QString lock = DatabaseHold::LockFileOf(databaseName);
    if (lock.isEmpty() && TIBDatabase::IsRemoteName(databaseName))
        return releaseAbandonedOnServer(databaseName, params);
    if (lock.isEmpty() || !QFileInfo::exists(lock))
        return false;
    bool busy = false;
    const int fd = lockFile(lock, false, 0, busy);
    if (fd < 0)
        return false;
    const bool back = !QFileInfo::exists(databaseName) || onlineLogged(databaseName, params, AbandonedReleased);
    if (back && placed && QFileInfo::exists(databaseName)) {
        // The run was killed after it noted the file it puts in place: the
        // database in place tells whether it got there.
        if (const QString noted = notedPlacing(fd); !noted.isEmpty()) {
            try {
                if (CreationStampOf(databaseName, params) == noted) {
                    qCInfo(lcDatabaseHold).noquote() << databaseName << "is the file a killed run had put in place";
                    placed();
                }
            } catch (const std::exception& e) {
                qCWarning(lcDatabaseHold).noquote() << databaseName << "cannot be told from the file a killed run put in place:" << e.what();
            }
        }
    }
    if (back) {
        removeNotedWork(fd, databaseName);
        dropLockFile(fd, lock);
    } else {
        ::close(fd);
    }
    return back;
}

bool HoldLive(const QString& databaseName)
{
    const QString lock = DatabaseHold::LockFileOf(databaseName);
    // A server's look brings a database shut down with no live hold online
    // itself (ReleaseAbandonedHold): one it left shut is held, or its hold
    // cannot be told.
    if (lock.isEmpty())
        return true;
    const int fd = ::open(QFile::encodeName(lock).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno != ENOENT;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return !free;
}

bool IsShutDown(const QString& databaseName, const QStringList& params)
{
    try {
        attach(databaseName, params)->Close();
        return false;
    } catch (const EIBError& e) {
        return IsDatabaseShutdownError(e);
    }
}

bool BringShutDatabaseOnline(const QString& databaseName, const QStringList& params)
{
    const QString lock = DatabaseHold::LockFileOf(databaseName);
    if (lock.isEmpty())
        return ReleaseAbandonedHold(databaseName, params);
    // Under the lock file a hold takes first: no hold begins meanwhile, and
    // one that began since the look keeps it.
    bool busy = false;
    const int fd = lockFile(lock, true, lockModeFor(databaseName), busy);
    if (fd < 0) {
        if (busy)
            return false;
        throw EIBError(QStringLiteral("the hold's lock file %1 cannot be made").arg(lock), 0, 0,
                       QStringLiteral("DatabaseHold"), {}, {});
    }
    try {
        online(databaseName, params);
    } catch (...) {
        dropLockFile(fd, lock);
        throw;
    }
    qCInfo(lcDatabaseHold).noquote() << databaseName << "was shut down with no hold of this program; it is online again on the user's word";
    removeNotedWork(fd, databaseName);
    dropLockFile(fd, lock);
    return true;
}

RunMark::RunMark() = default;
RunMark::~RunMark() { Release(); }

RunMark::Outcome RunMark::Take(const QString& databaseName, const QStringList& params)
{
    Release();
    if (!TIBDatabase::IsRemoteName(databaseName))
        return Outcome::Unmarked;
    // A look holds the row only while it removes what it found: a moment.
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        auto mark = std::make_unique<HoldMark>(HoldMark::RunRow);
        try {
            if (mark->Take(databaseName, params) == HoldMark::Lock::Taken) {
                m_mark = std::move(mark);
                return Outcome::Marked;
            }
        } catch (const std::exception& e) {
            qCWarning(lcDatabaseHold).noquote() << "the run on" << databaseName << "cannot be marked:" << e.what();
            return Outcome::Unmarked;
        }
        if (clock.elapsed() >= HoldWaitMs)
            return Outcome::Busy;
        QThread::msleep(50);
    }
}

void RunMark::Release() { m_mark.reset(); }

bool RunMark::NotePlacing(const QString& placing, int32_t note)
{
    if (!m_mark)
        return false;
    QString stamp;
    try {
        stamp = CreationStampOf(placing, m_mark->Params());
    } catch (const std::exception& e) {
        qCWarning(lcDatabaseHold).noquote() << "the file" << placing << "a run puts in place cannot be told:" << e.what();
        return false;
    }
    return !stamp.isEmpty() && m_mark->WritePlacing(stamp, note);
}

void RunMark::ForgetPlacing()
{
    if (m_mark)
        m_mark->ForgetPlacing();
}

bool RunMark::NoteBegun(const QString& original, int32_t note)
{
    return m_mark && !original.isEmpty() && m_mark->WriteNote(HoldMark::BegunTable, original, note);
}

bool RunMark::ForgetBegun() { return !m_mark || m_mark->ForgetNote(HoldMark::BegunTable); }

bool SettleStoppedRuns(const QString& databaseName, const QStringList& params, const std::function<void()>& removeLeftovers,
                       const std::function<bool(int32_t note)>& placed)
{
    HoldMark mark(HoldMark::RunRow);
    try {
        if (mark.Take(databaseName, params) == HoldMark::Lock::Busy)
            return false;
    } catch (const std::exception& e) {
        qCWarning(lcDatabaseHold).noquote() << "the runs on" << databaseName << "cannot be tested:" << e.what();
        return false;
    }
    removeLeftovers();
    QString noted;
    int32_t note = 0;
    if (placed && mark.ReadPlacing(noted, note)) {
        // The run stopped after it noted the file it puts in place: the
        // database in place tells whether it got there. One that cannot be
        // attached now (a hold shut it) is looked at again next time.
        QString now;
        try {
            now = CreationStampOf(databaseName, params);
        } catch (const std::exception& e) {
            qCInfo(lcDatabaseHold).noquote() << databaseName << "cannot be told from the file a stopped run put in place:" << e.what();
            return true;
        }
        if (now != noted) {
            qCInfo(lcDatabaseHold).noquote() << "a stopped run on" << databaseName << "had not put its file in place";
            mark.ForgetPlacing();
        } else if (placed(note)) {
            qCInfo(lcDatabaseHold).noquote() << databaseName << "is the file a stopped run had put in place; what followed is done";
            mark.ForgetPlacing();
        }
    }
    return true;
}

bool SettleStoppedBeforePlacing(const QString& databaseName, const QStringList& params,
                                const std::function<bool(int32_t note)>& unplaced)
{
    HoldMark mark(HoldMark::RunRow);
    try {
        if (mark.Take(databaseName, params) == HoldMark::Lock::Busy)
            return false;
    } catch (const std::exception& e) {
        qCWarning(lcDatabaseHold).noquote() << "the runs on" << databaseName << "cannot be tested:" << e.what();
        return false;
    }
    QString began, placing;
    int32_t note = 0, placingNote = 0;
    // A placing noted is the placing's look to settle (the placing may be
    // under way on the server still): nothing here.
    if (mark.ReadNote(HoldMark::BegunTable, began, note) != HoldMark::Note::Found
        || mark.ReadNote(HoldMark::PlacedTable, placing, placingNote) != HoldMark::Note::None)
        return false;
    // Which file is in place: one a dead hold left shut is brought online
    // first, only while nobody holds it.
    QString now;
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            now = CreationStampOf(databaseName, params);
            break;
        } catch (const EIBError& e) {
            if (attempt > 0 || !IsDatabaseShutdownError(e) || !releaseAbandonedOnServer(databaseName, params)) {
                qCInfo(lcDatabaseHold).noquote() << databaseName << "cannot be told from the file a stopped run began with:"
                                                 << e.Message();
                return false;
            }
        } catch (const std::exception& e) {
            qCInfo(lcDatabaseHold).noquote() << databaseName << "cannot be told from the file a stopped run began with:" << e.what();
            return false;
        }
    }
    if (now.isEmpty())
        return false;
    if (now != began) {
        qCInfo(lcDatabaseHold).noquote() << databaseName << "was replaced since a stopped run began; its note goes";
        mark.ForgetNote(HoldMark::BegunTable);
        return false;
    }
    if (!unplaced(note))
        return false;
    qCInfo(lcDatabaseHold).noquote() << databaseName << "is the file a run stopped before its placing began with; what it left is undone";
    mark.ForgetNote(HoldMark::BegunTable);
    return true;
}

namespace {

constexpr int RecordRow = 1;

// Runs `sql` with `bind` on the mark's attachment in a transaction of its
// own, committed; `read` sees the statement's result before it closes.
void onMark(TIBDatabase& db, const QString& sql, const std::function<void(TIBSQL&)>& bind,
            const std::function<void(TIBSQL&)>& read = {})
{
    TIBTransaction tr(&db);
    tr.Params = {QStringLiteral("write"), QStringLiteral("nowait"), QStringLiteral("read_committed"), QStringLiteral("rec_version")};
    tr.StartTransaction();
    try {
        TIBSQL q(&db, &tr);
        q.SQL.Add(sql);
        if (bind)
            bind(q);
        q.ExecQuery();
        if (read)
            read(q);
        q.Close();
        tr.Commit();
    } catch (...) {
        if (tr.Active())
            tr.Rollback();
        throw;
    }
}

// The table of the record, in a mark database made by a build without it.
void makeRecordTable(TIBDatabase& db)
{
    makeMarkTable(db, QStringLiteral("NVUPDATE"),
                  QStringLiteral("ID INTEGER NOT NULL PRIMARY KEY,"
                                 " COMPUTER VARCHAR(255) CHARACTER SET UTF8, OSUSER VARCHAR(255) CHARACTER SET UTF8,"
                                 " DBUSER VARCHAR(255) CHARACTER SET UTF8, BEGAN VARCHAR(32), FROMVERSION VARCHAR(32),"
                                 " TOVERSION VARCHAR(32), COPYPATH VARCHAR(4000) CHARACTER SET UTF8, CREATED VARCHAR(64),"
                                 " ADDRESS VARCHAR(255), PROCESSID BIGINT"));
}

// The table of the records' descriptions, beside the record's own (a mark
// database of an earlier build has the record's table without it).
void makeDescriptionTable(TIBDatabase& db)
{
    makeMarkTable(db, QStringLiteral("NVUPDATECOPY"), QStringLiteral("ID INTEGER NOT NULL PRIMARY KEY, DESCRIPTION BLOB SUB_TYPE 0"));
}

void writeDescription(TIBDatabase& db, const QString& description)
{
    const auto write = [&] {
        onMark(db, QStringLiteral("UPDATE OR INSERT INTO NVUPDATECOPY (ID, DESCRIPTION) VALUES (:ID, :DESCRIPTION) MATCHING (ID)"),
               [&](TIBSQL& q) {
                   q.ParamByName(QStringLiteral("ID")).SetAsInteger(RecordRow);
                   q.ParamByName(QStringLiteral("DESCRIPTION")).SetAsBlob(description.toUtf8());
               });
    };
    try {
        write();
    } catch (const EIBError& e) {
        if (!tableUnknown(e))
            throw;
        makeDescriptionTable(db);
        write();
    }
}

// An address as the server shows it, without the port ("10.0.0.6/50123").
QString withoutPort(const QString& address)
{
    const qsizetype slash = address.lastIndexOf(u'/');
    return (slash < 0 ? address : address.left(slash)).trimmed();
}

} // namespace

bool ReadStepRunRecord(const QString& databaseName, const QStringList& params, StepRunRecord& record)
{
    HoldMark mark;
    if (!mark.Attach(databaseName, params, false))
        return false;
    bool found = false;
    try {
        onMark(mark.Database(),
               QStringLiteral("SELECT COMPUTER, OSUSER, DBUSER, BEGAN, FROMVERSION, TOVERSION, COPYPATH, CREATED, ADDRESS,"
                              " PROCESSID FROM NVUPDATE WHERE ID = :ID"),
               [](TIBSQL& q) { q.ParamByName(QStringLiteral("ID")).SetAsInteger(RecordRow); },
               [&](TIBSQL& q) {
                   if (q.Eof())
                       return;
                   found = true;
                   record = StepRunRecord{};
                   record.computer = q.Fields(0).AsString().trimmed();
                   record.osUser = q.Fields(1).AsString().trimmed();
                   record.dbUser = q.Fields(2).AsString().trimmed();
                   record.began = q.Fields(3).AsString().trimmed();
                   record.from = q.Fields(4).AsString().trimmed();
                   record.to = q.Fields(5).AsString().trimmed();
                   record.copy = q.Fields(6).AsString().trimmed();
                   record.created = q.Fields(7).AsString().trimmed();
                   record.address = q.Fields(8).AsString().trimmed();
                   record.processId = q.Fields(9).IsNull() ? 0 : q.Fields(9).AsInt64();
               });
    } catch (const EIBError& e) {
        if (tableUnknown(e))
            return false;
        throw;
    }
    if (!found)
        return false;
    try {
        onMark(mark.Database(), QStringLiteral("SELECT DESCRIPTION FROM NVUPDATECOPY WHERE ID = :ID"),
               [](TIBSQL& q) { q.ParamByName(QStringLiteral("ID")).SetAsInteger(RecordRow); },
               [&](TIBSQL& q) {
                   if (!q.Eof() && !q.Fields(0).IsNull())
                       record.description = QString::fromUtf8(q.Fields(0).AsBytes());
               });
    } catch (const EIBError& e) {
        // Written by an earlier build: the record without a description.
        if (!tableUnknown(e))
            throw;
    }
    return true;
}

void WriteStepRunRecord(const QString& databaseName, const QStringList& params, StepRunRecord& record)
{
    HoldMark mark;
    mark.Attach(databaseName, params, true);
    TIBDatabase& db = mark.Database();
    onMark(db, QStringLiteral("SELECT MON$REMOTE_ADDRESS, MON$REMOTE_PID FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION"),
           {}, [&](TIBSQL& q) {
               if (q.Eof())
                   return;
               record.address = withoutPort(q.Fields(0).AsString());
               record.processId = q.Fields(1).IsNull() ? 0 : q.Fields(1).AsInt64();
           });
    const auto write = [&] {
        onMark(db,
               QStringLiteral("UPDATE OR INSERT INTO NVUPDATE (ID, COMPUTER, OSUSER, DBUSER, BEGAN, FROMVERSION, TOVERSION,"
                              " COPYPATH, CREATED, ADDRESS, PROCESSID) VALUES (:ID, :COMPUTER, :OSUSER, :DBUSER, :BEGAN, :FROMVERSION,"
                              " :TOVERSION, :COPYPATH, :CREATED, :ADDRESS, :PROCESSID) MATCHING (ID)"),
               [&](TIBSQL& q) {
                   q.ParamByName(QStringLiteral("ID")).SetAsInteger(RecordRow);
                   q.ParamByName(QStringLiteral("COMPUTER")).SetAsString(record.computer.left(255));
                   q.ParamByName(QStringLiteral("OSUSER")).SetAsString(record.osUser.left(255));
                   q.ParamByName(QStringLiteral("DBUSER")).SetAsString(record.dbUser.left(255));
                   q.ParamByName(QStringLiteral("BEGAN")).SetAsString(record.began.left(32));
                   q.ParamByName(QStringLiteral("FROMVERSION")).SetAsString(record.from.left(32));
                   q.ParamByName(QStringLiteral("TOVERSION")).SetAsString(record.to.left(32));
                   q.ParamByName(QStringLiteral("COPYPATH")).SetAsString(record.copy.left(4000));
                   q.ParamByName(QStringLiteral("CREATED")).SetAsString(record.created.left(64));
                   q.ParamByName(QStringLiteral("ADDRESS")).SetAsString(record.address.left(255));
                   q.ParamByName(QStringLiteral("PROCESSID")).SetAsInt64(record.processId);
               });
    };
    // The description first: a record is never read with the description of
    // an earlier run.
    writeDescription(db, record.description);
    try {
        write();
    } catch (const EIBError& e) {
        if (!tableUnknown(e))
            throw;
        makeRecordTable(db);
        write();
    }
}

void WriteStepRunDescription(const QString& databaseName, const QStringList& params, const QString& description)
{
    HoldMark mark;
    mark.Attach(databaseName, params, true);
    writeDescription(mark.Database(), description);
}

void ClearStepRunRecord(const QString& databaseName, const QStringList& params)
{
    HoldMark mark;
    if (!mark.Attach(databaseName, params, false))
        return;
    try {
        onMark(mark.Database(), QStringLiteral("DELETE FROM NVUPDATE WHERE ID = :ID"),
               [](TIBSQL& q) { q.ParamByName(QStringLiteral("ID")).SetAsInteger(RecordRow); });
    } catch (const EIBError& e) {
        if (!tableUnknown(e))
            throw;
    }
    try {
        onMark(mark.Database(), QStringLiteral("DELETE FROM NVUPDATECOPY WHERE ID = :ID"),
               [](TIBSQL& q) { q.ParamByName(QStringLiteral("ID")).SetAsInteger(RecordRow); });
    } catch (const EIBError& e) {
        if (!tableUnknown(e))
            throw;
    }
}

bool OnlyRecordedRunAttached(const QString& databaseName, const QStringList& params, const StepRunRecord& record)
{
    if (record.address.isEmpty() || record.processId == 0)
        return false;
    int theRun = 0;
    int others = 0;
    try {
        const std::unique_ptr<TIBDatabase> db = attach(databaseName, params);
        {
            TIBTransaction tr(db.get());
            tr.Params = {QStringLiteral("read"), QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
            tr.StartTransaction();
            TIBSQL q(db.get(), &tr);
            q.SQL.Add(QStringLiteral("SELECT MON$REMOTE_ADDRESS, MON$REMOTE_PID FROM MON$ATTACHMENTS"
                                     " WHERE MON$SYSTEM_FLAG = 0 AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION"));
            for (q.ExecQuery(); !q.Eof(); q.Next()) {
                const bool runs = withoutPort(q.Fields(0).AsString()) == record.address && !q.Fields(1).IsNull()
                                  && q.Fields(1).AsInt64() == record.processId;
                ++(runs ? theRun : others);
            }
            q.Close();
            tr.Commit();
        }
        db->Close();
    } catch (const EIBError& e) {
        qCWarning(lcDatabaseHold).noquote() << "the attachments of" << databaseName << "cannot be read:" << e.Message();
        return false;
    }
    return theRun > 0 && others == 0;
}

bool IsDatabaseShutdownError(const EIBError& error) { return hasAny(error, {DatabaseShutdownCode}); }

bool IsMarkRightError(const EIBError& error)
{
    return error.Where() == QLatin1String(MarkMaking) && hasAny(error, {NoPrivilege});
}

} // namespace platform
