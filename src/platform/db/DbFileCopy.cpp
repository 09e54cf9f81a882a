#include "platform/db/DbFileCopy.h"

#include "platform/core/FileAccess.h"
#include "platform/db/DatabaseHold.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QThread>

#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcDbFileCopy, "nv.platform.db.filecopy")

namespace platform {

namespace {

// The header page of on-disk structure 12: the page type at byte 0, the page
// size at 16, the structure's version at 18 and the flags at 42 (the backup
// state in bits 10 and 11: 0 normal, 1 locked, 2 merging).
constexpr int HeaderBytes = 44;
constexpr unsigned char HeaderPageType = 1;
constexpr int PageSizeAt = 16;
constexpr int OdsVersionAt = 18;
constexpr int FlagsAt = 42;
constexpr quint16 OdsFirebird12 = 0x800C;
constexpr quint16 BackupMask = 0x0C00;
constexpr quint16 BackupLocked = 0x0400;

constexpr int AlreadyOpened = 335545107;  // opened by another engine of this computer
constexpr int WrongBackupState = 335544832;  // in, or not in, the backup lock

quint16 readU16(const unsigned char* p) { return static_cast<quint16>(p[0] | (p[1] << 8)); }

bool isHeader(const unsigned char* h)
{
    const quint16 pageSize = readU16(h + PageSizeAt);
    return h[0] == HeaderPageType && readU16(h + OdsVersionAt) == OdsFirebird12 && pageSize >= 1024 &&
           pageSize <= 32768 && (pageSize & (pageSize - 1)) == 0;
}

[[noreturn]] void fail(const QString& text) { throw std::runtime_error(text.toLocal8Bit().toStdString()); }

// Waits for another program that has the file open to let it go.
void attachWaiting(TIBDatabase& db, int waitMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        try {
            db.Open();
            return;
        } catch (const EIBError& e) {
            if (!IsDatabaseHeldError(e) || clock.elapsed() >= waitMs)
                throw;
        }
        QThread::msleep(50);
    }
}

int scalar(TIBDatabase& db, const QString& sql)
{
    TIBTransaction tr(&db);
    tr.Params = {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait"),
                 QStringLiteral("read")};
    OwnTransaction own(tr, TransactionEnd::Commit);
    TIBSQL q(&db, &tr);
    q.SQL.SetText(sql);
    q.ExecQuery();
    const int value = q.Eof() ? 0 : q.Fields(0).AsInteger();
    q.Close();
    own.Commit();
    return value;
}

void execute(TIBDatabase& db, const QString& sql)
{
    TIBTransaction tr(&db);
    tr.Params = {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
    OwnTransaction own(tr);
    TIBSQL q(&db, &tr);
    q.SQL.SetText(sql);
    q.ExecQuery();
    own.Commit();
}

void copyBytes(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1: %2").arg(source, in.errorString()));
    QFile out(target);
    const bool made = !out.exists();
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(QStringLiteral("cannot create %1: %2").arg(target, out.errorString()));
    // A copy made new holds a taxpayer's data: nobody else's, whatever the
    // umask (one put in place of a file takes that file's rights after).
    if (made)
        GiveNewAccess(static_cast<int>(out.handle()));
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0)
            fail(QStringLiteral("cannot read %1: %2").arg(source, in.errorString()));
        if (n == 0)
            break;
        if (out.write(buffer.constData(), n) != n)
            fail(QStringLiteral("cannot write %1: %2").arg(target, out.errorString()));
    }
    if (!out.flush() || ::fsync(out.handle()) != 0)
        fail(QStringLiteral("cannot write %1: %2").arg(target, out.errorString()));
}

} // namespace

bool IsDatabaseFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    unsigned char h[HeaderBytes];
    return f.read(reinterpret_cast<char*>(h), HeaderBytes) == HeaderBytes && isHeader(h);
}

bool IsDatabaseHeldError(const EIBError& e)
{
    return e.HasGDSCode(AlreadyOpened) || e.HasGDSCode(fbcode::LockConflict) || e.HasGDSCode(WrongBackupState);
}

void ClearCopiedBackupState(const QString& file)
{
    const QByteArray name = QFile::encodeName(file);
    const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        fail(QStringLiteral("cannot open %1: %2").arg(file, QString::fromLocal8Bit(std::strerror(errno))));
    unsigned char h[HeaderBytes];
    const bool read = ::pread(fd, h, HeaderBytes, 0) == HeaderBytes;
    if (!read || !isHeader(h)) {
        ::close(fd);
        fail(QStringLiteral("%1 is no database of this engine").arg(file));
    }
    const quint16 flags = readU16(h + FlagsAt);
    bool ok = true;
    if ((flags & BackupMask) != 0) {
        const quint16 normal = static_cast<quint16>(flags & ~BackupMask);
        const unsigned char bytes[2] = {static_cast<unsigned char>(normal & 0xFF), static_cast<unsigned char>(normal >> 8)};
        ok = ::pwrite(fd, bytes, 2, FlagsAt) == 2 && ::fsync(fd) == 0;
    }
    ::close(fd);
    if (!ok)
        fail(QStringLiteral("cannot write the header of %1").arg(file));
}

void CopyDatabaseFile(const DatabaseCopyOptions& o)
{
    const auto removeTarget = [&o] { QFile::remove(o.target); };
    TIBDatabase db;
    db.DatabaseName = o.source;
    db.Params = o.params;
    try {
        attachWaiting(db, o.attachWaitMs);
    } catch (const EIBError& e) {
        if (IsDatabaseHeldError(e))
            throw;
        // A file the engine cannot open (a damaged database, one shut down)
        // cannot be opened by any writer either: its bytes are copied as
        // they are, for a rebuild or a safety copy to work on. A shut one's
        // copy would be shut as well, with no run that ever brings it back:
        // it is brought online under its own name (the source stays as it
        // is), or not left at all.
        qCInfo(lcDbFileCopy).noquote() << o.source << "is copied as it is; the engine cannot open it:" << e.Message();
        try {
            copyBytes(o.source, o.target);
            if (IsDatabaseShutdownError(e))
                BringCopyOnline(o.target, o.params);
        } catch (...) {
            removeTarget();
            throw;
        }
        return;
    }
    const QString others = QStringLiteral(
        "SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 0 AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION");
    // A lock left by a copy that never ended (the program stopped in it) is
    // ended first; a lock while others are attached may be a copy at work.
    if (scalar(db, QStringLiteral("SELECT MON$BACKUP_STATE FROM MON$DATABASE")) != 0) {
        if (scalar(db, others) > 0)
            throw EIBError(QStringLiteral("%1 is in the backup lock of another attachment").arg(o.source), 0,
                           WrongBackupState, QStringLiteral("CopyDatabaseFile"), {}, {WrongBackupState});
        qCInfo(lcDbFileCopy).noquote() << "ending a backup lock left on" << o.source;
        execute(db, QStringLiteral("ALTER DATABASE END BACKUP"));
    }
    execute(db, QStringLiteral("ALTER DATABASE BEGIN BACKUP"));
    try {
        copyBytes(o.source, o.target);
        ClearCopiedBackupState(o.target);
    } catch (...) {
        removeTarget();
        try {
            execute(db, QStringLiteral("ALTER DATABASE END BACKUP"));
        } catch (const std::exception& e) {
            qCWarning(lcDbFileCopy).noquote() << "the backup lock of" << o.source << "could not be ended:" << e.what();
        }
        throw;
    }
    try {
        execute(db, QStringLiteral("ALTER DATABASE END BACKUP"));
    } catch (const std::exception& e) {
        // The copy is whole; the lock is ended before the next copy.
        qCWarning(lcDbFileCopy).noquote() << "the backup lock of" << o.source << "could not be ended:" << e.what();
    }
    db.Close();
}

} // namespace platform
