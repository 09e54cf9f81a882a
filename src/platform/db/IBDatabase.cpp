/*
 * Attaches to a Firebird database, runs transactions on it and guards them by scope. A database
 * keeps plain, non-owning lists of its transactions and statements, and a transaction keeps a list
 * of its own statements; loops run over copies because unlinking an object edits the list. Opening
 * stores the attachment last, and a transaction can start only once it is there. Closing goes the
 * other way: statements, transactions, attachment. Commits of writable transactions are reported
 * to one process-wide watch, and the guard at the end either owns a transaction it started or
 * joins one already active.
 */
#include "platform/db/IBDatabase.h"
#include "platform/db/ConnectTimeout.h"
#include "platform/db/EnginePath.h"

#include "platform/db/FbApi.h"

#include "platform/db/IBError.h"
#include "platform/db/IBSQL.h"
#include "platform/db/ServerSilence.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <ibase.h>

#include <atomic>

using namespace Firebird;
namespace fb = platform::fb;

// ---------------------------------------------------------------------------
// TIBDatabase

// Out of line: the holders of the Firebird interfaces are destroyed here.
TIBDatabase::TIBDatabase() = default;

TIBDatabase::~TIBDatabase()
{
    // An exception must not leave a destructor, so a failed close is dropped here; a caller that
    // wants the error calls Close() itself first.
    try {
        Close();
    } catch (...) {
    }
    for (TIBSQL* s : std::vector<TIBSQL*>(m_statements))
        s->SetDatabase(nullptr);
    // SetDefaultDatabase(nullptr) erases the transaction from m_transactions, which would
    // invalidate an iterator over the list itself. Afterwards no transaction points to this
    // object.
    for (TIBTransaction* t : std::vector<TIBTransaction*>(m_transactions))
        t->SetDefaultDatabase(nullptr);
}

bool TIBDatabase::IsRemoteName(const QString& name)
{
    // "host:path" or "host/port:path"; a local path starts with "/" or has no
    // colon before its first separator.
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('.')))
        return false;
    // Only the first colon counts: "srv:/data/a.fdb" has it at 3 and is remote, "a.fdb" gives -1
    // and ":a" gives 0, and both of these are local.
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    return colon > 0;
}

// Common path of Open() and CreateDatabase(). Bad names and parameters throw before the engine is
// called, and m_attachment is set only after the status check, so a failed attempt leaves the
// object disconnected.
void TIBDatabase::attach(bool create, int pageSize, const QString& charSet)
{
    if (Connected())
        return;
    const QString where = create ? QStringLiteral("TIBDatabase.CreateDatabase") : QStringLiteral("TIBDatabase.Open");
    if (DatabaseName.trimmed().isEmpty())
        throw EIBClientError(QStringLiteral("Database name is missing"), where);
    platform::CheckEngineName(DatabaseName, where);

    fb::Xpb dpb(IXpbBuilder::DPB);
    int timeout = platform::ConnectTimeoutSeconds;
    for (const QString& line : Params) {
        // The split is at the first "=", so a value may contain more of them: "password=a=b" gives
        // "a=b". A line without "=" is a key with an empty value. Only the key is trimmed here;
        // spaces in a password are kept.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString key = (eq < 0 ? line : line.left(eq)).trimmed().toLower();
        const QString value = eq < 0 ? QString() : line.mid(eq + 1);
        if (key.isEmpty())
            continue;
        if (key == QLatin1String("user_name"))
            dpb.string(isc_dpb_user_name, value.toUtf8());
        else if (key == QLatin1String("password"))
            dpb.string(isc_dpb_password, value.toUtf8());
        else if (key == QLatin1String("sql_role_name"))
            dpb.string(isc_dpb_sql_role_name, value.toUtf8());
        else if (key == QLatin1String("connect_timeout")) {
            // Text that is not a number, zero and negative values are refused, for a local
            // database too, although the timeout is used only for a remote one.
            bool ok = false;
            timeout = value.trimmed().toInt(&ok);
            if (!ok || timeout <= 0)
                throw EIBClientError(QStringLiteral("Bad connect timeout \"%1\"").arg(value), where);
        }
        else if (key == QLatin1String("lc_ctype")) {
            // The value is only checked, not passed on; the character set is written once after
            // the loop, also when no lc_ctype line is present.
            const QString cs = value.trimmed().toUpper();
            if (cs != QLatin1String("UTF8") && cs != QLatin1String("UTF-8"))
                throw EIBClientError(QStringLiteral("Connection character set %1 is not supported; use UTF8").arg(value),
                                     where);
        } else
            throw EIBClientError(QStringLiteral("Unknown connection parameter \"%1\"").arg(line), where);
    }
    dpb.string(isc_dpb_lc_ctype, QByteArrayLiteral("UTF8"));
    dpb.integer(isc_dpb_sql_dialect, SQLDialect);
    // The name is handed over as UTF-8 bytes below, and this tag tells the engine to read it that
    // way.
    dpb.tag(isc_dpb_utf8_filename);
    if (create) {
        // A page size of 0 or an empty character set adds no entry, which leaves the choice to the
        // engine.
        if (pageSize > 0)
            dpb.integer(isc_dpb_page_size, pageSize);
        if (!charSet.isEmpty())
            dpb.string(isc_dpb_set_db_charset, charSet.toUtf8());
    }
    const bool remote = IsRemoteName(DatabaseName);
    if (!remote) {
        // A local file is opened by this process's embedded engine, whatever
        // the installation's default provider list says.
        dpb.string(isc_dpb_config, QByteArrayLiteral("Providers=Engine12"));
    } else {
        // A server that takes the connection and never answers holds the
        // caller only this long.
        dpb.integer(isc_dpb_connect_timeout, timeout);
    }

    // For a server the name returned here, not DatabaseName, is the one attached to and later
    // given to LimitServerSilence(). This step runs before the clock starts, so its time does not
    // count as waiting for the attach.
    const QString attachTo = remote ? platform::EnsureServerTakesConnections(DatabaseName, timeout, where) : DatabaseName;
    const QByteArray name = attachTo.toUtf8();
    fb::Status st;
    QElapsedTimer clock;
    clock.start();
    IAttachment* att = create ? fb::provider()->createDatabase(&st, name.constData(), dpb.length(), dpb.buffer())
                              : fb::provider()->attachDatabase(&st, name.constData(), dpb.length(), dpb.buffer());
    try {
        // This runs before the status is looked at, so it is also reached when the attach failed
        // and there is nothing to detach.
        fb::notifyAttached();
    } catch (...) {
        // An observer that refuses the attachment (a test's injected fault)
        // must not leave it open behind the error.
        if (att) {
            fb::Status ds;
            att->detach(&ds);
            // A successful detach releases the interface itself; releasing it again would free it
            // twice. Only after a failed detach is the reference still ours to give back.
            if (ds.failed())
                att->release();
        }
        throw;
    }
    try {
        st.check(where, QStringLiteral("%1").arg(DatabaseName));
    } catch (const EIBError& e) {
        // A remote attach that fails after nearly the whole timeout is reported as a server that
        // did not answer. With a timeout of 10 seconds the limit is 10000 - 250 = 9750 ms; a
        // refusal after 40 ms keeps its own error.
        if (remote && clock.elapsed() >= timeout * 1000LL - 250)
            throw platform::fnNoAnswerError(e, timeout);
        throw;
    }
    m_attachment.reset(att);
    if (remote)
        platform::LimitServerSilence(attachTo);
}

void TIBDatabase::Open()
{
    attach(false, 0, {});
}

void TIBDatabase::CreateDatabase(int pageSize, const QString& defaultCharSet)
{
    // Open() returns quietly on an open connection, but here that would look like success although
    // no database was created.
    if (Connected())
        throw EIBClientError(QStringLiteral("Database is already open"), QStringLiteral("TIBDatabase.CreateDatabase"));
    attach(true, pageSize, defaultCharSet);
}

// Must run while the attachment still exists. Each statement and transaction is handled in its own
// try block, so one failure does not keep the others from being closed, and no error reaches the
// caller.
void TIBDatabase::closeDependents()
{
    for (TIBSQL* s : std::vector<TIBSQL*>(m_statements)) {
        try {
            s->Unprepare();
        } catch (...) {
        }
    }
    for (TIBTransaction* t : std::vector<TIBTransaction*>(m_transactions)) {
        if (t->Active()) {
            try {
                t->Rollback();
            } catch (...) {
            }
            // Rollback() can throw before it drops its handle, for instance while closing cursors.
            // The reset makes Active() false in that case too, so no handle outlives the
            // attachment.
            t->m_transaction.reset();
        }
    }
}

void TIBDatabase::Close()
{
    if (!Connected())
        return;
    closeDependents();
    fb::Status st;
    m_attachment->detach(&st);
    // After a successful detach the interface has released itself, so the pointer is only
    // forgotten; after a failure it is released by the reset below. Either way Connected() is
    // false before an error is thrown.
    if (!st.failed()) {
        m_attachment.forget();
        return;
    }
    m_attachment.reset();
    try {
        st.check(QStringLiteral("TIBDatabase.Close"));
    } catch (const EIBError& e) {
        // A connection that is already gone is closed as far as we are concerned.
        if (!fb::isBrokenConnection(e))
            throw;
    }
}

TIBDatabase::TransactionMarks TIBDatabase::GetTransactionMarks()
{
    const QString where = QStringLiteral("TIBDatabase.GetTransactionMarks");
    if (!Connected())
        throw EIBClientError(QStringLiteral("Database not open"), where);
    const unsigned char items[] = {isc_info_oldest_transaction, isc_info_oldest_active, isc_info_next_transaction,
                                   isc_info_end};
    unsigned char buf[128] = {};
    fb::Status st;
    m_attachment->getInfo(&st, sizeof(items), items, sizeof(buf), buf);
    st.check(where, DatabaseName);
    TransactionMarks marks;
    // Each answer: its item, a length of two bytes and the number, least significant byte first.
    for (size_t i = 0; i + 3 <= sizeof(buf) && buf[i] != isc_info_end;) {
        const unsigned char item = buf[i];
        // With the length bytes 4, 0 and the data 0x39, 0x05, 0, 0 the length is 4, the value is
        // 57 + 5 * 256 = 1337, and the next answer starts 7 bytes further on.
        const size_t len = static_cast<size_t>(buf[i + 1]) | (static_cast<size_t>(buf[i + 2]) << 8);
        // An answer that claims to reach past the buffer ends the reading; marks not found by then
        // stay 0.
        if (i + 3 + len > sizeof(buf))
            break;
        int64_t value = 0;
        // No more than 8 bytes fit the 64-bit value, but the step to the next answer still uses
        // the full length.
        for (size_t k = 0; k < len && k < 8; ++k)
            value |= static_cast<int64_t>(buf[i + 3 + k]) << (8 * k);
        if (item == isc_info_oldest_transaction)
            marks.OldestInteresting = value;
        else if (item == isc_info_oldest_active)
            marks.OldestActive = value;
        else if (item == isc_info_next_transaction)
            marks.Next = value;
        i += 3 + len;
    }
    return marks;
}

// Not a pure query: when the ping fails, the dependents are closed and the attachment is dropped,
// so that a later Open() attaches anew instead of returning at once.
bool TIBDatabase::TestConnected()
{
    if (!Connected())
        return false;
    fb::Status st;
    m_attachment->ping(&st);
    if (!st.failed())
        return true;
    closeDependents();
    m_attachment.reset();
    return false;
}

void TIBDatabase::DropDatabase()
{
    if (!Connected())
        throw EIBClientError(QStringLiteral("Database not open"), QStringLiteral("TIBDatabase.DropDatabase"));
    closeDependents();
    fb::Status st;
    m_attachment->dropDatabase(&st);
    // If the drop failed, this throws with the attachment still held: the object stays connected,
    // but its statements and transactions have already been closed.
    st.check(QStringLiteral("TIBDatabase.DropDatabase"), DatabaseName);
    m_attachment.forget();
}

// ---------------------------------------------------------------------------
// TIBTransaction

TIBTransaction::TIBTransaction(TIBDatabase* database)
{
    SetDefaultDatabase(database);
}

TIBTransaction::~TIBTransaction()
{
    // Work that was not committed is rolled back. The reset below covers a rollback that threw
    // early, and the database's list entry goes last, so the list does not keep a pointer to a
    // destroyed object.
    if (Active()) {
        try {
            Rollback();
        } catch (...) {
        }
    }
    m_transaction.reset();
    for (TIBSQL* s : std::vector<TIBSQL*>(m_statements))
        s->SetTransaction(nullptr);
    detachFromDatabase();
}

void TIBTransaction::detachFromDatabase()
{
    if (m_database)
        std::erase(m_database->m_transactions, this);
    m_database = nullptr;
}

void TIBTransaction::SetDefaultDatabase(TIBDatabase* database)
{
    // Returning here also keeps the transaction from being listed twice for the same database.
    if (database == m_database)
        return;
    // The open handle belongs to the old database's attachment, so the link may change only
    // between transactions.
    if (Active())
        throw EIBClientError(QStringLiteral("Cannot change the database of an active transaction"),
                             QStringLiteral("TIBTransaction.DefaultDatabase"));
    detachFromDatabase();
    m_database = database;
    if (m_database)
        m_database->m_transactions.push_back(this);
}

// Writes the tags in the order of the lines. Blank lines are skipped and a name outside the table
// throws: " isc_tpb_NoWait " becomes "nowait" and matches, while "no wait" is refused.
QByteArray TIBTransaction::BuildTPB(const QStringList& params)
{
    struct Tag {
        const char* name;
        unsigned char tag;
    };
    static const Tag tags[] = {
        {"consistency", isc_tpb_consistency}, {"concurrency", isc_tpb_concurrency},
        {"shared", isc_tpb_shared}, {"protected", isc_tpb_protected}, {"exclusive", isc_tpb_exclusive},
        {"wait", isc_tpb_wait}, {"nowait", isc_tpb_nowait}, {"read", isc_tpb_read}, {"write", isc_tpb_write},
        {"ignore_limbo", isc_tpb_ignore_limbo}, {"read_committed", isc_tpb_read_committed},
        {"autocommit", isc_tpb_autocommit}, {"rec_version", isc_tpb_rec_version},
        {"no_rec_version", isc_tpb_no_rec_version}, {"restart_requests", isc_tpb_restart_requests},
        {"no_auto_undo", isc_tpb_no_auto_undo},
    };
    fb::Xpb tpb(IXpbBuilder::TPB);
    for (const QString& raw : params) {
        QString line = raw.trimmed().toLower();
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1String("isc_tpb_")))
            line = line.mid(8);
        // The only parameter with a value, as in "lock_timeout=5", so it is handled before the
        // table of plain names.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && line.left(eq).trimmed() == QLatin1String("lock_timeout")) {
            bool ok = false;
            const int seconds = line.mid(eq + 1).trimmed().toInt(&ok);
            if (!ok)
                throw EIBClientError(QStringLiteral("Invalid transaction parameter \"%1\"").arg(raw),
                                     QStringLiteral("TIBTransaction.StartTransaction"));
            tpb.integer(isc_tpb_lock_timeout, seconds);
            continue;
        }
        bool known = false;
        for (const Tag& t : tags) {
            if (line == QLatin1String(t.name)) {
                tpb.tag(t.tag);
                known = true;
                break;
            }
        }
        if (!known)
            throw EIBClientError(QStringLiteral("Invalid transaction parameter \"%1\"").arg(raw),
                                 QStringLiteral("TIBTransaction.StartTransaction"));
    }
    // The byte array takes its own copy, since the builder's buffer goes away with tpb.
    return QByteArray(reinterpret_cast<const char*>(tpb.buffer()), static_cast<qsizetype>(tpb.length()));
}

void TIBTransaction::StartTransaction()
{
    const QString where = QStringLiteral("TIBTransaction.StartTransaction");
    if (Active())
        throw EIBClientError(QStringLiteral("Transaction is already active"), where);
    if (!m_database)
        throw EIBClientError(QStringLiteral("Database not assigned"), where);
    if (!m_database->Connected())
        throw EIBClientError(QStringLiteral("Database not open"), where);
    // Params are read only at this point; changing them during a transaction affects the next
    // start, not the running one.
    const QByteArray tpb = BuildTPB(Params);
    fb::Status st;
    ITransaction* tra = m_database->Attachment()->startTransaction(
        &st, static_cast<unsigned>(tpb.size()), reinterpret_cast<const unsigned char*>(tpb.constData()));
    st.check(where);
    m_transaction.reset(tra);
}

// Called by end() only. The retaining calls keep the transaction going and leave its statements
// alone.
void TIBTransaction::closeCursors()
{
    for (TIBSQL* s : std::vector<TIBSQL*>(m_statements))
        s->Close();
}

namespace {

Q_LOGGING_CATEGORY(lcCommitWatch, "nv.platform.db.commitwatch")

std::atomic<platform::CommitWatch*> gCommitWatch{nullptr};
// Set while a watch is told on this thread: its own commits are not told.
thread_local bool tellingWatch = false;

// Compares whole lines, so "read_committed" does not make a transaction read-only. Without a
// "read" line it counts as writable.
bool writable(const QStringList& params)
{
    for (const QString& p : params) {
        const QString line = p.trimmed().toLower();
        if (line == QLatin1String("read") || line == QLatin1String("isc_tpb_read"))
            return false;
    }
    return true;
}

// The watch to tell about a commit of `tr` (nullptr: none).
platform::CommitWatch* watchFor(const TIBTransaction& tr)
{
    // Loaded once, so that the null test and the returned pointer agree even if another thread
    // sets a different watch in between.
    platform::CommitWatch* watch = gCommitWatch.load();
    return watch && !tellingWatch && writable(tr.Params) ? watch : nullptr;
}

// An exception from the watch is logged and goes no further, so it can neither stop a commit nor
// make a finished one look failed. Both handlers lead to the last line, which clears the flag
// again.
template <typename Call>
void tell(Call call)
{
    tellingWatch = true;
    try {
        call();
    } catch (const std::exception& e) {
        qCWarning(lcCommitWatch) << "a commit watch failed:" << e.what();
    } catch (...) {
        qCWarning(lcCommitWatch) << "a commit watch failed";
    }
    tellingWatch = false;
}

} // namespace

void platform::SetCommitWatch(CommitWatch* watch)
{
    // Only the pointer is stored, so the caller keeps the watch alive. A commit already under way
    // uses the pointer it has loaded and may still call AfterCommit() after the watch was
    // replaced.
    gCommitWatch.store(watch);
}

void TIBTransaction::end(bool commit, const char* method)
{
    const QString where = QStringLiteral("TIBTransaction.") + QLatin1String(method);
    if (!Active())
        throw EIBClientError(QStringLiteral("Transaction is not active"), where);
    closeCursors();
    // Chosen once for both calls, so the watch told before the commit is the same one told after
    // it.
    platform::CommitWatch* watch = commit ? watchFor(*this) : nullptr;
    if (watch)
        tell([&] { watch->BeforeCommit(*this); });
    fb::Status st;
    if (commit)
        m_transaction->commit(&st);
    else
        m_transaction->rollback(&st);
    // On success the engine has released the interface, so the handle is forgotten, not released.
    // AfterCommit() therefore sees a transaction that is no longer active.
    if (!st.failed()) {
        m_transaction.forget();
        if (watch)
            tell([&] { watch->AfterCommit(*this); });
        return;
    }
    // A failed commit leaves the transaction open so the caller can roll it
    // back; a failed rollback (the connection is gone) ends it anyway.
    if (!commit)
        m_transaction.reset();
    st.check(where);
}

void TIBTransaction::Commit()
{
    end(true, "Commit");
}

void TIBTransaction::Rollback()
{
    end(false, "Rollback");
}

void TIBTransaction::CommitRetaining()
{
    const QString where = QStringLiteral("TIBTransaction.CommitRetaining");
    if (!Active())
        throw EIBClientError(QStringLiteral("Transaction is not active"), where);
    platform::CommitWatch* watch = watchFor(*this);
    if (watch)
        tell([&] { watch->BeforeCommit(*this); });
    fb::Status st;
    m_transaction->commitRetaining(&st);
    // A failure throws before the watch hears of success. The handle is left as it is in both
    // cases, so Active() stays true.
    st.check(where);
    if (watch)
        tell([&] { watch->AfterCommit(*this); });
}

// No watch is told, because nothing becomes permanent.
void TIBTransaction::RollbackRetaining()
{
    const QString where = QStringLiteral("TIBTransaction.RollbackRetaining");
    if (!Active())
        throw EIBClientError(QStringLiteral("Transaction is not active"), where);
    fb::Status st;
    m_transaction->rollbackRetaining(&st);
    st.check(where);
}

// ---------------------------------------------------------------------------
// OwnTransaction

namespace platform {

namespace {
Q_LOGGING_CATEGORY(lcTransaction, "nv.platform.db.transaction")
}

OwnTransaction::OwnTransaction(TIBTransaction& transaction, TransactionEnd atEnd, TransactionAccess access)
    : m_transaction(transaction), m_atEnd(atEnd)
{
    // Joining: m_started stays false, and that alone makes the guard's later calls leave the
    // transaction to the caller. The requested access is ignored.
    if (m_transaction.Active())
        return;
    if (access == TransactionAccess::ReadOnly) {
        // Params "write", "nowait" become "nowait", "read" for this transaction, and the saved
        // list is put back by ended().
        m_savedParams = m_transaction.Params;
        QStringList readOnly = m_transaction.Params;
        readOnly.removeAll(QStringLiteral("write"));
        if (!readOnly.contains(QStringLiteral("read")))
            readOnly << QStringLiteral("read");
        m_transaction.Params = readOnly;
    }
    try {
        m_transaction.StartTransaction();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the parameters
        // must be put back here.
        ended();
        throw;
    }
    m_started = true;
}

// Does nothing unless parameters were saved. Clearing the saved copy keeps a second call from
// overwriting later changes to Params.
void OwnTransaction::ended()
{
    if (m_savedParams) {
        m_transaction.Params = *m_savedParams;
        m_savedParams.reset();
    }
}

OwnTransaction::~OwnTransaction()
{
    Finish();
}

void OwnTransaction::Finish() noexcept
{
    if (!m_started)
        return;
    // Cleared first, so the destructor does nothing after an explicit Finish().
    m_started = false;
    // Puts the parameters back on every way out of the function, including the early returns
    // below.
    struct Ended {
        OwnTransaction& guard;
        ~Ended() { guard.ended(); }
    } ended{*this};
    // The transaction may have been ended directly, past the guard; then only the parameters are
    // left to restore.
    if (!m_transaction.Active())
        return;
    // A successful commit returns from here; a failed one is logged and falls through to the
    // rollback.
    if (m_atEnd == TransactionEnd::Commit) {
        try {
            m_transaction.Commit();
            return;
        } catch (const EIBError& e) {
            qCWarning(lcTransaction) << "commit at the end of reading work failed, rolled back:" << e.Message();
        } catch (const std::exception& e) {
            qCWarning(lcTransaction) << "commit at the end of reading work failed, rolled back:" << e.what();
        }
    }
    try {
        if (m_transaction.Active())
            m_transaction.Rollback();
    } catch (const EIBError& e) {
        // A failed rollback ends the transaction anyway (the connection is gone).
        qCWarning(lcTransaction) << "rollback at the end of the work failed:" << e.Message();
    } catch (const std::exception& e) {
        qCWarning(lcTransaction) << "rollback at the end of the work failed:" << e.what();
    }
}

void OwnTransaction::Commit()
{
    if (m_started && m_transaction.Active()) {
        // The flag is cleared only after the commit succeeded. Cleared earlier, a commit that
        // throws would leave an open transaction that the destructor no longer ends.
        m_transaction.Commit();
        m_started = false;
        ended();
    }
}

void OwnTransaction::Rollback()
{
    if (m_started && m_transaction.Active()) {
        // The reverse order of Commit(): a failed rollback is not to be tried again, and the local
        // object restores the parameters even when the call below throws.
        m_started = false;
        struct Ended {
            OwnTransaction& guard;
            ~Ended() { guard.ended(); }
        } ended{*this};
        m_transaction.Rollback();
    }
}

void OwnTransaction::Checkpoint()
{
    // m_started and the read-only parameters stay as they are, so a later rollback undoes only
    // what came after this point.
    if (m_started && m_transaction.Active())
        m_transaction.CommitRetaining();
}

void OwnTransaction::CommitIncludingCallersWork()
{
    // Commit() gives up ownership, so a second call takes the path below and does nothing if the
    // transaction is no longer active.
    if (m_started) {
        Commit();
        return;
    }
    if (m_transaction.Active())
        m_transaction.CommitRetaining();
}

} // namespace platform
