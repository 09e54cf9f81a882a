#pragma once
// Database connection and transaction components, shaped like the ones the
// data module and the engines use.
//
// A database name of the form "host/port:path" or "host:path" attaches to a
// server over TCP; a plain path opens the file through the embedded engine.
// Params are "name=value" lines: "user_name=", "password=", "lc_ctype=".
// Text always travels as UTF-8: an lc_ctype other than UTF8 is refused.

#include "FbApi.h"

#include <QString>
#include <QStringList>
#include <vector>

class TIBTransaction;
class TIBSQL;

class TIBDatabase {
public:
    TIBDatabase() = default;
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

// "Own transaction": starts the transaction only when it is not active and
// ends only what it started. Unless Commit() is called, a transaction this
// guard started is rolled back when the guard goes out of scope; a caller's
// open transaction is never touched.
class OwnTransaction {
public:
    explicit OwnTransaction(TIBTransaction& transaction);
    ~OwnTransaction();
    OwnTransaction(const OwnTransaction&) = delete;
    OwnTransaction& operator=(const OwnTransaction&) = delete;

    bool Started() const { return m_started; }
    // Commits when this guard started the transaction; otherwise leaves the
    // caller's transaction open.
    void Commit();
    // Rolls back when this guard started the transaction.
    void Rollback();

private:
    TIBTransaction& m_transaction;
    bool m_started = false;
};

} // namespace platform
