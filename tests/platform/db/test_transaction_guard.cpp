// The transaction guard's policies on a real embedded database: owning or
// joining, how the work ends, and what happens to a caller's transaction.

#include "DbTestUtil.h"
#include "platform/db/IBError.h"

#include <stdexcept>

using platform::OwnTransaction;
using platform::TransactionEnd;

namespace {

enum class Ending { Commit, Rollback, ScopeEnd, Exception, Finish, CommitIncludingCallersWork };

const char* name(Ending e)
{
    switch (e) {
    case Ending::Commit: return "Commit";
    case Ending::Rollback: return "Rollback";
    case Ending::ScopeEnd: return "ScopeEnd";
    case Ending::Exception: return "Exception";
    case Ending::Finish: return "Finish";
    case Ending::CommitIncludingCallersWork: return "CommitIncludingCallersWork";
    }
    return "?";
}

struct Case {
    bool callerActive;      // join (the caller's transaction is active) or own
    TransactionEnd policy;
    Ending ending;
    bool guardRowKept;      // owned: the guard's row is committed afterwards
    bool callerCommitted;   // joined: the caller's work was made permanent
};

} // namespace

class TransactionGuard : public EmbeddedDb {
protected:
    void SetUp() override
    {
        EmbeddedDb::SetUp();
        exec({"CREATE TABLE T (A INTEGER)",
              "CREATE EXCEPTION E_COMMIT 'commit refused'",
              "CREATE TRIGGER T_COMMIT ON TRANSACTION COMMIT AS BEGIN "
              "IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'FAIL') = '1') THEN EXCEPTION E_COMMIT; END"});
    }

    // Rows committed, as another transaction sees them.
    int committed()
    {
        TIBTransaction r(&db);
        r.Params = {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("read")};
        r.StartTransaction();
        TIBSQL q(&db, &r);
        q.SQL.SetText(QStringLiteral("SELECT COUNT(*) FROM T"));
        q.ExecQuery();
        return q.Fields(0).AsInteger();
    }

    // Rows as the test's transaction sees them (its own uncommitted work included).
    int seenByTr()
    {
        TIBSQL q(&db, &tr);
        q.SQL.SetText(QStringLiteral("SELECT COUNT(*) FROM T"));
        q.ExecQuery();
        return q.Fields(0).AsInteger();
    }

    void insert(int value)
    {
        TIBSQL q(&db, &tr);
        q.SQL.SetText(QStringLiteral("INSERT INTO T VALUES (:A)"));
        q.ParamByName(QStringLiteral("A")).SetAsInteger(value);
        q.ExecQuery();
    }

    void refuseCommits()
    {
        TIBSQL q(&db, &tr);
        q.SQL.SetText(QStringLiteral("SELECT RDB$SET_CONTEXT('USER_TRANSACTION', 'FAIL', '1') FROM RDB$DATABASE"));
        q.ExecQuery();
    }
};

TEST_F(TransactionGuard, OwnsOrJoinsAndEndsOnlyWhatItStarted)
{
    using E = Ending;
    const TransactionEnd R = TransactionEnd::Rollback, C = TransactionEnd::Commit;
    const Case cases[] = {
        // Owned: the guard starts the transaction and ends it by its policy.
        {false, R, E::Commit, true, false},
        {false, R, E::Rollback, false, false},
        {false, R, E::ScopeEnd, false, false},
        {false, R, E::Exception, false, false},
        {false, R, E::Finish, false, false},
        {false, R, E::CommitIncludingCallersWork, true, false},
        {false, C, E::Commit, true, false},
        {false, C, E::Rollback, false, false},
        {false, C, E::ScopeEnd, true, false},
        {false, C, E::Exception, true, false},
        {false, C, E::Finish, true, false},
        {false, C, E::CommitIncludingCallersWork, true, false},
        // Joined: the caller's transaction stays active with its work intact,
        // whatever the policy; only the explicitly named commit makes it permanent.
        {true, R, E::Commit, false, false},
        {true, R, E::Rollback, false, false},
        {true, R, E::ScopeEnd, false, false},
        {true, R, E::Exception, false, false},
        {true, R, E::Finish, false, false},
        {true, R, E::CommitIncludingCallersWork, false, true},
        {true, C, E::Commit, false, false},
        {true, C, E::Rollback, false, false},
        {true, C, E::ScopeEnd, false, false},
        {true, C, E::Exception, false, false},
        {true, C, E::Finish, false, false},
        {true, C, E::CommitIncludingCallersWork, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.callerActive ? "join " : "own ")
                                        << (c.policy == C ? "commit-policy " : "rollback-policy ") << name(c.ending));
        exec({"DELETE FROM T"});
        if (c.callerActive) {
            tr.StartTransaction();
            insert(1);   // the caller's own work
        }
        try {
            OwnTransaction own(tr, c.policy);
            EXPECT_EQ(own.Started(), !c.callerActive);
            EXPECT_TRUE(tr.Active());
            insert(2);
            switch (c.ending) {
            case E::Commit: own.Commit(); break;
            case E::Rollback: own.Rollback(); break;
            case E::ScopeEnd: break;
            case E::Exception: throw std::runtime_error("work failed");
            case E::Finish:
                own.Finish();
                EXPECT_FALSE(own.Started());
                EXPECT_EQ(tr.Active(), c.callerActive);
                break;
            case E::CommitIncludingCallersWork: own.CommitIncludingCallersWork(); break;
            }
        } catch (const std::runtime_error&) {
        }
        if (!c.callerActive) {
            EXPECT_FALSE(tr.Active());
            EXPECT_EQ(committed(), c.guardRowKept ? 1 : 0);
            continue;
        }
        ASSERT_TRUE(tr.Active());
        EXPECT_EQ(seenByTr(), 2);   // the caller's row and the guard's, none undone
        EXPECT_EQ(committed(), c.callerCommitted ? 2 : 0);
        tr.Rollback();
        EXPECT_EQ(committed(), c.callerCommitted ? 2 : 0);
    }
}

TEST_F(TransactionGuard, AFailedCommitNeverLeavesTheTransactionOpen)
{
    // An explicit commit that fails throws; the guard then rolls back.
    try {
        OwnTransaction own(tr);
        insert(1);
        refuseCommits();
        EXPECT_THROW(own.Commit(), EIBError);
        EXPECT_TRUE(own.Started());
    } catch (...) {
        ADD_FAILURE() << "the guard let an exception out";
    }
    EXPECT_FALSE(tr.Active());
    EXPECT_EQ(committed(), 0);

    // Reading work whose closing commit fails: nothing escapes, and the
    // transaction is rolled back so the next guard owns a fresh one.
    {
        OwnTransaction own(tr, TransactionEnd::Commit);
        insert(1);
        refuseCommits();
        EXPECT_NO_THROW(own.Finish());
        EXPECT_FALSE(tr.Active());
    }
    {
        OwnTransaction own(tr, TransactionEnd::Commit);
        insert(1);
        refuseCommits();
    }   // the destructor's commit fails the same way
    EXPECT_FALSE(tr.Active());
    EXPECT_EQ(committed(), 0);
    {
        OwnTransaction own(tr, TransactionEnd::Commit);
        EXPECT_TRUE(own.Started());
        insert(3);
    }
    EXPECT_EQ(committed(), 1);
}

TEST_F(TransactionGuard, AReadOnlyStartRefusesWritesAndPutsTheParametersBack)
{
    const QStringList params = tr.Params;
    {
        OwnTransaction own(tr, TransactionEnd::Commit, platform::TransactionAccess::ReadOnly);
        EXPECT_TRUE(tr.Params.contains(QStringLiteral("read")));
        EXPECT_THROW(insert(1), EIBError);   // read-only transaction
    }
    EXPECT_FALSE(tr.Active());
    EXPECT_EQ(tr.Params, params);
    {   // Ended by an explicit commit, rollback or failed start alike.
        OwnTransaction own(tr, TransactionEnd::Rollback, platform::TransactionAccess::ReadOnly);
        own.Commit();
        EXPECT_EQ(tr.Params, params);
    }
    // A caller's transaction is joined as it is: its work stays writable.
    tr.StartTransaction();
    {
        OwnTransaction own(tr, TransactionEnd::Commit, platform::TransactionAccess::ReadOnly);
        EXPECT_FALSE(own.Started());
        EXPECT_NO_THROW(insert(2));
    }
    EXPECT_EQ(tr.Params, params);
    EXPECT_EQ(seenByTr(), 1);
    tr.Commit();
    EXPECT_EQ(committed(), 1);
}
