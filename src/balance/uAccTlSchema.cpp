/*
 * Runs each statement of the medical scripts in the order the file list and the splitter give
 * them, one transaction per statement. A failure therefore leaves the earlier statements
 * committed, and the database holds part of the variant.
 */
#include "balance/uAccTlSchema.h"

#include "platform/db/DbCreate.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBError.h"
#include "platform/db/IBSQL.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

void pcApplyMedicalSchemaVariant(TIBDatabase& db, const QString& sqlRoot)
{
    const QString folder = QDir(sqlRoot).filePath(QStringLiteral("dataset/medical"));
    const QStringList files = platform::SqlScriptFiles(folder);
    if (files.isEmpty())
        throw EIBClientError(QStringLiteral("No SQL scripts in %1").arg(folder), QStringLiteral("TlSchema"));
    TIBTransaction tr(&db);
    TIBSQL sql(&db, &tr);
    // Procedure bodies contain names with a colon; parameter parsing would take them for
    // parameters to bind.
    sql.ParamCheck = false;
    for (const QString& file : files) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            throw EIBClientError(QStringLiteral("Cannot read %1").arg(file), QStringLiteral("TlSchema"));
        for (const platform::SqlStatement& st : platform::SplitSqlScript(QString::fromUtf8(f.readAll()))) {
            try {
                platform::OwnTransaction own(tr);
                sql.SQL.SetText(st.text);
                sql.ExecQuery();
                sql.Close();
                own.Commit();
            } catch (const EIBError& e) {
                // Rethrown with file and line in front of the message, keeping the codes, so
                // callers can still test them.
                throw EIBError(QStringLiteral("%1:%2: %3").arg(QFileInfo(file).fileName()).arg(st.line).arg(e.Message()),
                               e.SQLCode(), e.IBErrorCode(), e.Where(), e.SQL(), e.GDSCodes());
            }
        }
    }
    sql.Unprepare();
}
