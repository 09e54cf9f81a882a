#pragma once
// Database connection and transaction components, shaped like the ones the
// data module and the engines use.
//
// A database name of the form "host/port:path" or "host:path" attaches to a
// server over TCP; a plain path opens the file through the embedded engine.
// Params are "name=value" lines: "user_name=", "password=", "lc_ctype=".
// Text always travels as UTF-8: an lc_ctype other than UTF8 is refused.

#include "platform/db/FbRef.h"
#include "platform/db/IBError.h"

#include <QByteArray>

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

class TIBTransaction;
class TIBSQL;

class TIBDatabase {
public:
    TIBDatabase();
    ~TIBDatabase();
    TIBDatabase(const TIBDatabase&) = delete;
    TIBDatabase& operator=(const TIBDatabase&) = delete;

    QString DatabaseName;
    QStringList Params;
    int SQLDialect = 3;
    TIBTransaction* DefaultTransaction = nullptr;

    bool Connected() const { return static_cast<bool>(m_attachment); }
    void SetConnected(bool value) { value ? Open() : Close(); }
    void Open();
    // Closes every statement on the connection, rolls back its open
    // transactions (nothing is committed implicitly) and detaches.
    void Close();
    // True when the connection is open and the server still answers.
    bool TestConnected();

    // Creates the database file DatabaseName with the connection's Params and
    // leaves it connected. The default character set of new columns is UTF8.
    void CreateDatabase(int pageSize = 0, const QString& defaultCharSet = QStringLiteral("UTF8"));
    // Drops the connected database (the file is deleted).
    void DropDatabase();

    // True when DatabaseName names a server ("host:path" or "host/port:path").
    static bool IsRemoteName(const QString& name);

    // The transaction numbers the engine keeps for the open database: the
    // oldest transaction that did not commit (a transaction that was rolled
    // back without undoing its writes, or whose program was killed, stays
    // the oldest until a sweep has removed what it wrote), the oldest still
    // active, and the next one to start.
    struct TransactionMarks {
        int64_t OldestInteresting = 0;
        int64_t OldestActive = 0;
        int64_t Next = 0;
    };
    TransactionMarks GetTransactionMarks();

    Firebird::IAttachment* Attachment() const { return m_attachment.get(); }

private:
    friend class TIBTransaction;
    friend class TIBSQL;
    void attach(bool create, int pageSize, const QString& charSet);
    void closeDependents();

    platform::fb::Ref<Firebird::IAttachment> m_attachment;
    std::vector<TIBTransaction*> m_transactions;
    std::vector<TIBSQL*> m_statements;
};

class TIBTransaction {
public:
    explicit TIBTransaction(TIBDatabase* database = nullptr);
    ~TIBTransaction();
    TIBTransaction(const TIBTransaction&) = delete;
    TIBTransaction& operator=(const TIBTransaction&) = delete;

    TIBDatabase* DefaultDatabase() const { return m_database; }
    void SetDefaultDatabase(TIBDatabase* database);

    // Transaction parameter lines: "read_committed", "rec_version",
    // "no_rec_version", "nowait", "wait", "concurrency", "consistency",
    // "read", "write", "read_consistency"... (an optional "isc_tpb_" prefix is accepted).
    QStringList Params;

    bool Active() const { return static_cast<bool>(m_transaction); }
    bool InTransaction() const { return Active(); }
    void StartTransaction();
    void Commit();
    void Rollback();
    void CommitRetaining();
    void RollbackRetaining();

    Firebird::ITransaction* Handle() const { return m_transaction.get(); }

    // The TPB the Params lines describe (exposed for tests).
    static QByteArray BuildTPB(const QStringList& params);

private:
    friend class TIBDatabase;
    friend class TIBSQL;
    void end(bool commit, const char* where);
    void closeCursors();
    void detachFromDatabase();

    TIBDatabase* m_database = nullptr;
    platform::fb::Ref<Firebird::ITransaction> m_transaction;
    std::vector<TIBSQL*> m_statements;
};

namespace platform {

// What a guard does with a transaction it started when the work ends without
// an explicit Commit() or Rollback(): by leaving the scope (a return or an
// exception) or by Finish().
enum class TransactionEnd {
    // Writing work: only an explicit Commit() keeps what was done.
    Rollback,
    // Reading work: the transaction ends with a commit, also after a failure
    // (a settings reader may have added a missing row that is to be kept).
    Commit,
};

// How a guard starts a transaction it owns: with the transaction's own
// parameters, or made read-only ("read" in place of "write"; the parameters
// are put back when the transaction ends). A read-only transaction costs the
// engine no write of its transaction state, where a read-write start and
// commit each rewrite the database header. A joined transaction is used as it is.
enum class TransactionAccess { AsConfigured, ReadOnly };

// The transaction guard. It owns the transaction when it is not active (it
// starts it and ends it by its policy) and joins it when a caller already has
// it active: then Commit(), Rollback(), Finish() and the end of the scope leave
// the caller's transaction and its work exactly as they were. A guard never
// ends a transaction it did not start. The only way it touches a caller's
// transaction is the explicitly named CommitIncludingCallersWork().
class OwnTransaction {
public:
    explicit OwnTransaction(TIBTransaction& transaction, TransactionEnd atEnd = TransactionEnd::Rollback,
                            TransactionAccess access = TransactionAccess::AsConfigured);
    ~OwnTransaction();
    OwnTransaction(const OwnTransaction&) = delete;
    OwnTransaction& operator=(const OwnTransaction&) = delete;

    // True while this guard owns a transaction it started and has not ended.
    bool Started() const { return m_started; }
    TransactionEnd AtEnd() const { return m_atEnd; }

    // Commits when this guard started the transaction; otherwise leaves the
    // caller's transaction open. A failed commit throws and leaves the
    // transaction to the guard, which rolls it back at the end of the scope.
    void Commit();
    // Rolls back when this guard started the transaction.
    void Rollback();
    // Ends a transaction this guard started by its policy now (before a
    // message is shown, say). Never throws: a failed end is logged, and a
    // transaction whose commit failed is rolled back so that nothing stays
    // open for the next guard to mistake for a caller's.
    void Finish() noexcept;
    // Makes the work so far permanent in a transaction this guard started and
    // keeps it active and owned (a commit with retaining); a joined caller's
    // transaction is left alone.
    void Checkpoint();
    // Makes the work permanent also when the transaction is the caller's:
    // commits a transaction this guard started, and commits a caller's with
    // retaining (everything the caller did in it becomes permanent and it
    // stays active). Only for operations that must save at once whatever the
    // caller's transaction holds.
    void CommitIncludingCallersWork();

private:
    void ended();

    TIBTransaction& m_transaction;
    TransactionEnd m_atEnd;
    bool m_started = false;
    std::optional<QStringList> m_savedParams;  // put back when an owned read-only transaction ends
};

// Told around each commit (Commit, CommitRetaining) of a writable transaction
// of this process: before it, with the transaction still open (the watch may
// read through it, and sees what the commit is about to make permanent), and
// after it succeeded. A work that must know the database as each of its
// commits leaves it (a structure update that may be cut off) sets one for
// its duration. A watch is not told about the commits it makes itself.
class CommitWatch {
public:
    virtual ~CommitWatch() = default;
    virtual void BeforeCommit(TIBTransaction& transaction) = 0;
    virtual void AfterCommit(TIBTransaction& transaction) = 0;
};
// One watch for the process (nullptr: none). It may be called on any thread.
void SetCommitWatch(CommitWatch* watch);

} // namespace platform
