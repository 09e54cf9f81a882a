/*
 * Reads the catalog for inactive indexes, keeps those named in the fixed schema list, then
 * reactivates them one at a time. The read-only transaction is committed before the first ALTER
 * INDEX, so the name list is complete by then and each change stands or fails alone. The statement
 * runner also serves the procedure renewal, which needs its exceptions to reach the caller so that
 * it can tell a lock conflict from other errors.
 */
#include "database/SchemaIndexes.h"

#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"

#include <QLoggingCategory>

#include <exception>

Q_DECLARE_LOGGING_CATEGORY(lcDataModule)

void fnExecSchemaStatementNoWait(TIBDatabase& db, const QString& sql)
{
    TIBTransaction tr(&db);
    tr.Params = QStringList{QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
    platform::OwnTransaction own(tr);
    TIBSQL q(&db, &tr);
    // Procedure bodies pass through here and hold colon-prefixed variables, which parameter
    // parsing would take for statement parameters.
    q.ParamCheck = false;
    q.SQL.SetText(sql);
    q.ExecQuery();
    q.Close();
    own.Commit();
}

const QStringList& fnSchemaIndexNames()
{
    // The lookup is case-sensitive and exact, so an index added to the scripts but not here would
    // stay off once switched off.
    static const QStringList names{
        // 001_tables.sql
        QStringLiteral("IDX_KAMOKUMST_A01"), QStringLiteral("IDX_SIWAKE_A02"), QStringLiteral("IDX_SIWAKE_A03"),
        QStringLiteral("IDX_SIWAKE_A04"), QStringLiteral("IDX_OPINF_A01"),
        // 040_balance_tables.sql
        QStringLiteral("IDX_KAKOZAN_A03"), QStringLiteral("IDX_KAKOZAN_A04"), QStringLiteral("IDX_KAMOKUMST_A02"),
        // 060_fixed_assets.sql
        QStringLiteral("IDX_KS_SISAN_A01"),
        // 090_journal.sql
        QStringLiteral("IDX_SIWAKE_D02"), QStringLiteral("IDX_SIWAKE_D03"), QStringLiteral("IDX_SIWAKE2_D01"),
        QStringLiteral("IDX_SIWAKE_TORIKOMI_A01"), QStringLiteral("IDX_WK_SIWAKE_CHUSHUTU_A01"),
        // 110_indexes.sql
        QStringLiteral("IDX_KAKOZAN_A01"), QStringLiteral("IDX_KAKOZAN_A02"), QStringLiteral("IDX_KAMOKU_MS_A01"),
        QStringLiteral("IDX_KAMOKU_MS_A02"), QStringLiteral("IDX_KAMOKU_SZ_A01"), QStringLiteral("IDX_KAMOKU_SZ_A02"),
        QStringLiteral("IDX_KAKOSIWAKE1_A01"), QStringLiteral("IDX_KAKOSIWAKE1_D01"), QStringLiteral("IDX_KAKOSIWAKE2_A01"),
        QStringLiteral("IDX_KAKOSIWAKE2_D01"), QStringLiteral("IDX_SIWAKE_A01"), QStringLiteral("IDX_SIWAKE_D01"),
        QStringLiteral("IDX_SIWAKE2_A01"),
    };
    return names;
}

int fnRestoreSchemaIndexes(TIBDatabase& db)
{
    QStringList off;
    try {
        TIBTransaction tr(&db);
        platform::OwnTransaction own(tr, platform::TransactionEnd::Commit, platform::TransactionAccess::ReadOnly);
        TIBSQL q(&db, &tr);
        // TRIM removes catalog name padding that would defeat the exact comparison below; a null
        // system flag counts as a user index.
        q.SQL.SetText(QStringLiteral("SELECT TRIM(RDB$INDEX_NAME) FROM RDB$INDICES\n"
                                     "WHERE RDB$INDEX_INACTIVE = 1 AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0"));
        for (q.ExecQuery(); !q.Eof(); q.Next()) {
            const QString name = q.Fields(0).AsString();
            if (fnSchemaIndexNames().contains(name))
                off << name;
        }
        q.Close();
        own.Commit();
    } catch (const std::exception& e) {
        qCWarning(lcDataModule) << "the switched-off indexes of the data set could not be read:" << e.what();
        // Names gathered before the failure are dropped too, so nothing is altered after a partial
        // read.
        return 0;
    }
    int on = 0;
    for (const QString& name : off) {
        // Catching inside the loop lets the rest proceed: with three indexes off and the second
        // locked, the result is 2.
        try {
            fnExecSchemaStatementNoWait(db, QStringLiteral("ALTER INDEX \"%1\" ACTIVE").arg(name));
            ++on;
            qCInfo(lcDataModule).noquote() << "index" << name << "was switched off (a cut-off run) and is switched on again";
        } catch (const std::exception& e) {
            qCWarning(lcDataModule).noquote() << "index" << name << "stays switched off until the next open:" << e.what();
        }
    }
    return on;
}
