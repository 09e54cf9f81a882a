#pragma once
// A fresh embedded database in a temporary folder for one test.

#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

class EmbeddedDb : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        db.DatabaseName = dir.filePath(QStringLiteral("test.fdb"));
        db.Params = {QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=x"), QStringLiteral("lc_ctype=UTF8")};
        db.CreateDatabase();
        tr.SetDefaultDatabase(&db);
        tr.Params = {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
        db.DefaultTransaction = &tr;
    }

    void TearDown() override
    {
        if (tr.Active())
            tr.Rollback();
        if (db.Connected())
            db.DropDatabase();
    }

    // Runs statements in a transaction of their own.
    void exec(std::initializer_list<const char*> statements)
    {
        TIBTransaction ddl(&db);
        ddl.StartTransaction();
        TIBSQL q(&db, &ddl);
        q.ParamCheck = false;   // PSQL bodies use :NAME for their own variables
        for (const char* s : statements) {
            q.SQL.SetText(QString::fromUtf8(s));
            q.ExecQuery();
            ddl.CommitRetaining();   // metadata changes take effect at commit
        }
        ddl.Commit();
    }

    QTemporaryDir dir;
    TIBDatabase db;
    TIBTransaction tr;
};
