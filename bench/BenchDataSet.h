#pragma once
// The data set of the balance benchmarks: opened, linked as the open data
// set for the engines, and read straight from its tables for the floors.

#include "platform/core/Currency.h"
#include "common/uAccDbLink.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"

#include <QStringList>
#include <functional>

namespace bench {

inline void openDataSet(TIBDatabase& db, const QString& file)
{
    db.DatabaseName = file;
    db.Params = {QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=UTF8")};
    db.Open();
}

// Runs f with the data set linked as the open one.
inline void withDataSet(TIBDatabase& db, const std::function<void()>& f)
{
    TIBTransaction dat(&db), ss(&db);
    dat.Params = {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
    ss.Params = {QStringLiteral("concurrency"), QStringLiteral("nowait")};
    TAccDbLink link;
    link.IBDatabaseDAT = &db;
    link.IBTransactionDAT = &dat;
    link.IBTransactionDATSS = &ss;
    TAccDbLinkScope scope(link);
    f();
}

// Runs the statements in one snapshot; each row goes to perRow, or else every
// amount column of it is added to the sum returned (so nothing is skipped).
inline Currency readTotals(TIBDatabase& db, const QStringList& statements,
                           const std::function<void(TIBSQL&)>& perRow = {})
{
    TIBTransaction tr(&db);
    tr.Params = {QStringLiteral("concurrency"), QStringLiteral("nowait")};
    tr.StartTransaction();
    TIBSQL q(&db, &tr);
    Currency total;
    for (const QString& text : statements) {
        q.SQL.SetText(text);
        for (q.ExecQuery(); !q.Eof(); q.Next()) {
            if (perRow) {
                perRow(q);
                continue;
            }
            for (int i = 0; i < q.FieldCount(); ++i)
                if (q.Fields(i).SQLScale() < 0)
                    total += q.Fields(i).AsCurrency();
        }
        q.Close();
    }
    tr.Commit();
    return total;
}

} // namespace bench
