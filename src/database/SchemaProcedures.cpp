#include "database/SchemaProcedures.h"
#include "database/SchemaIndexes.h"

#include "platform/db/DbCreate.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <algorithm>
#include <exception>

Q_DECLARE_LOGGING_CATEGORY(lcDataModule)

namespace {

struct Routine {
    QString name;
    QString statement;
};

// The CREATE OR ALTER PROCEDURE / FUNCTION statements of the scripts, in
// order; a script that cannot be read or split gives none (and is logged).
std::vector<Routine> scriptRoutines(const QString& sqlRoot, const QStringList& scripts, bool& functions)
{
    static const QRegularExpression head(QStringLiteral("^CREATE\\s+OR\\s+ALTER\\s+(PROCEDURE|FUNCTION)\\s+(\\w+)"),
                                         QRegularExpression::CaseInsensitiveOption);
    std::vector<Routine> out;
    const QDir folder(QDir(sqlRoot).filePath(platform::DbKindFolder(platform::DbKind::DataSet)));
    for (const QString& name : scripts) {
        QFile f(folder.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) {
            qCWarning(lcDataModule).noquote() << "the procedures of" << f.fileName() << "could not be read:" << f.errorString();
            continue;
        }
        try {
            for (const platform::SqlStatement& st : platform::SplitSqlScript(QString::fromUtf8(f.readAll()))) {
                const QRegularExpressionMatch m = head.match(st.text);
                if (!m.hasMatch())
                    continue;
                functions = functions || m.captured(1).compare(QLatin1String("FUNCTION"), Qt::CaseInsensitive) == 0;
                out.push_back({m.captured(1).toUpper() + QLatin1Char(' ') + m.captured(2).toUpper(), st.text});
            }
        } catch (const std::exception& e) {
            qCWarning(lcDataModule).noquote() << "the procedures of" << f.fileName() << "could not be read:" << e.what();
        }
    }
    return out;
}

// Whether `statement` ends in the stored body `source`: the engine keeps the
// text from the first word after the header's AS to the end.
bool endsInStoredSource(const QString& statement, const QString& source)
{
    static const QRegularExpression endsInAs(QStringLiteral("(^|[\\s)])AS$"), QRegularExpression::CaseInsensitiveOption);
    if (source.isEmpty() || !statement.endsWith(source))
        return false;
    return endsInAs.match(statement.left(statement.size() - source.size()).trimmed()).hasMatch();
}

} // namespace

const QStringList& fnSchemaProcedureScripts()
{
    static const QStringList files{QStringLiteral("041_balance_procedures.sql"),
                                   QStringLiteral("042_balance_procedures_layouts.sql"),
                                   QStringLiteral("043_monthly_procedures.sql")};
    return files;
}

int fnRenewSchemaProcedures(TIBDatabase& db, const QString& sqlRoot)
{
    const QString root = sqlRoot.isEmpty() ? platform::DefaultSqlRoot() : sqlRoot;
    if (root.isEmpty())
        return 0;
    bool functions = false;
    std::vector<Routine> routines = scriptRoutines(root, fnSchemaProcedureScripts(), functions);
    if (routines.empty())
        return 0;
    // A medical data set is made with the medical scripts after these: they
    // give some of the same procedures bodies of their own.
    const std::vector<Routine> medical = scriptRoutines(
        root, {QStringLiteral("medical/010_trial_balance_procedures.sql"), QStringLiteral("medical/020_monthly_procedures.sql")},
        functions);
    QHash<QString, QString> stored;
    try {
        TIBTransaction tr(&db);
        platform::OwnTransaction own(tr, platform::TransactionEnd::Commit, platform::TransactionAccess::ReadOnly);
        TIBSQL q(&db, &tr);
        QString sql = QStringLiteral("SELECT 'PROCEDURE ' || TRIM(RDB$PROCEDURE_NAME), RDB$PROCEDURE_SOURCE FROM RDB$PROCEDURES\n"
                                     "WHERE RDB$PACKAGE_NAME IS NULL AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0");
        if (functions)
            sql += QStringLiteral("\nUNION ALL SELECT 'FUNCTION ' || TRIM(RDB$FUNCTION_NAME), RDB$FUNCTION_SOURCE FROM RDB$FUNCTIONS\n"
                                  "WHERE RDB$PACKAGE_NAME IS NULL AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0");
        q.SQL.SetText(sql);
        for (q.ExecQuery(); !q.Eof(); q.Next())
            stored.insert(q.Fields(0).AsString(), q.Fields(1).AsString());
        q.Close();
        own.Commit();
    } catch (const std::exception& e) {
        qCWarning(lcDataModule) << "the procedures of the data set could not be read:" << e.what();
        return 0;
    }
    // The data set is medical when it holds a procedure only the medical
    // scripts make; its procedures are then those the medical scripts leave.
    bool isMedical = false;
    for (const Routine& m : medical) {
        const bool standard = std::any_of(routines.begin(), routines.end(), [&m](const Routine& r) { return r.name == m.name; });
        if (!standard && stored.contains(m.name))
            isMedical = true;
    }
    if (isMedical) {
        for (const Routine& m : medical) {
            const auto it = std::find_if(routines.begin(), routines.end(), [&m](const Routine& r) { return r.name == m.name; });
            if (it != routines.end())
                it->statement = m.statement;
            else
                routines.push_back(m);
        }
    }
    int renewed = 0;
    for (const Routine& r : routines) {
        if (endsInStoredSource(r.statement, stored.value(r.name)))
            continue;
        try {
            fnExecSchemaStatementNoWait(db, r.statement);
            ++renewed;
            qCInfo(lcDataModule).noquote() << r.name << "had the text of an earlier program and has this program's";
        } catch (const std::exception& e) {
            qCWarning(lcDataModule).noquote() << r.name << "keeps its earlier text until the next open:" << e.what();
        }
    }
    return renewed;
}
