#include "database/SchemaProcedures.h"
#include "common/uAccDbError.h"
#include "database/SchemaIndexes.h"

#include "platform/db/DbCreate.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBError.h"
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

QString TSchemaMark::versionText() const
{
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(rev);
}

QString fnSchemaStampText(int revision, qint64 routines)
{
    return QStringLiteral("procedures revision=%1 routines=%2").arg(revision).arg(routines);
}

namespace {

// The highest record version of the data set's own routines: every change of
// one (a body, its parameters) gives its row a new one.
const char* const RoutinesMarkSql =
    "(SELECT MAX(X) FROM (SELECT MAX(P.RDB$RECORD_VERSION) AS X FROM RDB$PROCEDURES P WHERE COALESCE(P.RDB$SYSTEM_FLAG, 0) = 0"
    " UNION ALL SELECT MAX(F.RDB$RECORD_VERSION) FROM RDB$FUNCTIONS F WHERE COALESCE(F.RDB$SYSTEM_FLAG, 0) = 0))";

void parseStamp(const QString& text, TSchemaMark& mark)
{
    static const QRegularExpression revision(QStringLiteral("\\bprocedures revision=(\\d{1,9})\\b"));
    static const QRegularExpression routines(QStringLiteral("\\broutines=(\\d{1,18})\\b"));
    const QRegularExpressionMatch r = revision.match(text);
    if (!r.hasMatch())
        return;
    mark.revision = r.captured(1).toInt();
    const QRegularExpressionMatch t = routines.match(text, r.capturedEnd());
    if (t.hasMatch())
        mark.stampedRoutines = t.captured(1).toLongLong();
}

// The engine's codes of a refused definition statement.
constexpr int NoPermission = 335544352;      // no permission for ... access
constexpr int ReadOnlyDatabase = 335544765;  // attempted update on read-only database
constexpr int ObjectInUse = 335544453;       // object ... is in use
constexpr int Deadlock = 335544336;

TProceduresState stateOf(const EIBError& e)
{
    if (e.HasGDSCode(NoPermission))
        return TProceduresState::NoRight;
    if (e.HasGDSCode(ReadOnlyDatabase))
        return TProceduresState::ReadOnly;
    if (e.HasGDSCode(ObjectInUse) || e.HasGDSCode(platform::fbcode::LockConflict) || e.HasGDSCode(Deadlock))
        return TProceduresState::InUse;
    return TProceduresState::Failed;
}

// Writes this program's stamp with the routines as they stand now. A stamp
// that cannot be written is logged: the next open compares the bodies again.
void writeStamp(TIBDatabase& db)
{
    try {
        qint64 routines = 0;
        {
            TIBTransaction tr(&db);
            platform::OwnTransaction own(tr, platform::TransactionEnd::Commit, platform::TransactionAccess::ReadOnly);
            TIBSQL q(&db, &tr);
            q.SQL.SetText(QStringLiteral("SELECT %1 FROM RDB$DATABASE").arg(QLatin1String(RoutinesMarkSql)));
            q.ExecQuery();
            routines = q.Fields(0).AsInt64();
            q.Close();
            own.Commit();
        }
        fnExecSchemaStatementNoWait(
            db, QStringLiteral("COMMENT ON DATABASE IS '%1'").arg(fnSchemaStampText(kSchemaProceduresRevision, routines)));
    } catch (const std::exception& e) {
        qCWarning(lcDataModule) << "the procedures' stamp could not be written:" << e.what();
    }
}

} // namespace

TSchemaMark fnReadSchemaMark(TIBDatabase& db)
{
    TSchemaMark mark;
    try {
        TIBTransaction tr(&db);
        platform::OwnTransaction own(tr, platform::TransactionEnd::Commit, platform::TransactionAccess::ReadOnly);
        TIBSQL q(&db, &tr);
        q.SQL.SetText(QStringLiteral(
                          "SELECT V.MAJOR, V.MINOR1, V.MINOR2, CAST(SUBSTRING(D.RDB$DESCRIPTION FROM 1 FOR 200) AS VARCHAR(200)), %1\n"
                          "FROM RDB$DATABASE D LEFT JOIN (SELECT FIRST 1 MAJOR, MINOR1, MINOR2 FROM ACCVERSION\n"
                          "  ORDER BY MAJOR DESC, MINOR1 DESC, MINOR2 DESC) V ON 1 = 1")
                          .arg(QLatin1String(RoutinesMarkSql)));
        q.ExecQuery();
        if (!q.Eof()) {
            mark.versionKnown = !q.Fields(0).IsNull();
            mark.major = q.Fields(0).AsInteger();
            mark.minor = q.Fields(1).AsInteger();
            mark.rev = q.Fields(2).AsInteger();
            parseStamp(q.Fields(3).AsString(), mark);
            mark.routines = q.Fields(4).AsInt64();
            mark.read = true;
        }
        q.Close();
        own.Commit();
    } catch (const std::exception& e) {
        qCWarning(lcDataModule) << "the data set's version and procedures' stamp could not be read:" << e.what();
        mark = TSchemaMark{};
    }
    return mark;
}

TProceduresOutcome fnRenewSchemaProcedures(TIBDatabase& db, const TSchemaMark& mark, const QString& sqlRoot)
{
    TProceduresOutcome out;
    if (!mark.read)
        return out;
    // A stamp vouches for the bodies only while its T is the routines' record
    // version: a later program's stamp under bodies a program without a stamp
    // has put back since is no stamp. Those bodies are an earlier program's
    // (a program that writes no stamp is earlier than this one), so this
    // program's bodies go in like under any data set without a stamp.
    if (mark.revision > kSchemaProceduresRevision) {
        if (mark.stampedRoutines < 0 || mark.stampedRoutines == mark.routines) {
            out.state = TProceduresState::Newer;
            return out;
        }
        qCInfo(lcDataModule).noquote() << "the procedures' stamp of a later program" << mark.revision << "no longer matches its routines ("
                                       << mark.stampedRoutines << "then," << mark.routines << "now): they are renewed";
    }
    if (mark.revision == kSchemaProceduresRevision && mark.stampedRoutines == mark.routines)
        return out;
    const QString root = sqlRoot.isEmpty() ? platform::DefaultSqlRoot() : sqlRoot;
    if (root.isEmpty())
        return out;
    bool functions = false;
    std::vector<Routine> routines = scriptRoutines(root, fnSchemaProcedureScripts(), functions);
    if (routines.empty())
        return out;
    // A medical data set is made with the medical scripts after these: they
    // give some of the same procedures bodies of their own.
    const std::vector<Routine> medical = scriptRoutines(
        root, {QStringLiteral("medical/010_trial_balance_procedures.sql"), QStringLiteral("medical/020_monthly_procedures.sql")},
        functions);
    QHash<QString, QString> stored, owners;
    try {
        TIBTransaction tr(&db);
        platform::OwnTransaction own(tr, platform::TransactionEnd::Commit, platform::TransactionAccess::ReadOnly);
        TIBSQL q(&db, &tr);
        QString sql = QStringLiteral("SELECT 'PROCEDURE ' || TRIM(RDB$PROCEDURE_NAME), RDB$PROCEDURE_SOURCE, TRIM(RDB$OWNER_NAME)\n"
                                     "FROM RDB$PROCEDURES WHERE RDB$PACKAGE_NAME IS NULL AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0");
        if (functions)
            sql += QStringLiteral("\nUNION ALL SELECT 'FUNCTION ' || TRIM(RDB$FUNCTION_NAME), RDB$FUNCTION_SOURCE, TRIM(RDB$OWNER_NAME)\n"
                                  "FROM RDB$FUNCTIONS WHERE RDB$PACKAGE_NAME IS NULL AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0");
        q.SQL.SetText(sql);
        for (q.ExecQuery(); !q.Eof(); q.Next()) {
            stored.insert(q.Fields(0).AsString(), q.Fields(1).AsString());
            owners.insert(q.Fields(0).AsString(), q.Fields(2).AsString());
        }
        q.Close();
        q.SQL.SetText(QStringLiteral("SELECT TRIM(CURRENT_USER) FROM RDB$DATABASE"));
        q.ExecQuery();
        out.user = q.Fields(0).AsString();
        q.Close();
        own.Commit();
    } catch (const std::exception& e) {
        qCWarning(lcDataModule) << "the procedures of the data set could not be read:" << e.what();
        // A damaged file says nothing of the bodies it keeps.
        const auto* ib = dynamic_cast<const EIBError*>(&e);
        out.state = ib && fnIsDamagedDatabaseError(*ib) ? TProceduresState::Damaged : TProceduresState::Failed;
        return out;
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
    out.state = TProceduresState::Renewed;
    // A routine the data set does not hold at all (an earlier layout without
    // the columns it reads) gives no figure of an earlier program when it
    // cannot be made: that is logged, and the stamp waits for it.
    bool complete = true;
    for (const Routine& r : routines) {
        if (endsInStoredSource(r.statement, stored.value(r.name)))
            continue;
        const bool held = stored.contains(r.name);
        try {
            fnExecSchemaStatementNoWait(db, r.statement);
            ++out.renewed;
            qCInfo(lcDataModule).noquote() << r.name << "had the text of an earlier program and has this program's";
        } catch (const EIBError& e) {
            complete = false;
            qCWarning(lcDataModule).noquote() << r.name << (held ? "keeps its earlier text until the next open:" : "could not be made:")
                                              << e.Message();
            if (fnIsDamagedDatabaseError(e)) {
                out.state = TProceduresState::Damaged;
                return out;
            }
            if (held && !out.older()) {
                out.state = stateOf(e);
                out.owner = owners.value(r.name);
            }
        } catch (const std::exception& e) {
            complete = false;
            qCWarning(lcDataModule).noquote() << r.name << (held ? "keeps its earlier text until the next open:" : "could not be made:")
                                              << e.what();
            if (held && !out.older())
                out.state = TProceduresState::Failed;
        }
    }
    if (complete)
        writeStamp(db);
    return out;
}

QString fnOlderProceduresText(const TProceduresOutcome& outcome, const QString& folder)
{
    const QString lead = QStringLiteral("このデータの残高集計の手続きは、お使いのプログラムより古いプログラムのもののままです。"
                                        "\r試算表や月次の残高などの数字は、古いプログラムの計算によるものになります。");
    QString reason;
    switch (outcome.state) {
    case TProceduresState::NoRight:
        reason = QStringLiteral("\r現在のデータベースユーザー（%1）には手続きを更新する権限がありません。"
                                "\r権限のあるユーザー（%2など）でこのデータを開くと更新されます。"
                                "権限の設定はシステム管理者に依頼して下さい。")
                     .arg(outcome.user, outcome.owner.isEmpty() ? QStringLiteral("SYSDBA") : outcome.owner);
        break;
    case TProceduresState::ReadOnly:
        reason = QStringLiteral("\rこのデータのデータベースは読み取り専用のため、手続きを更新できません。"
                                "\r読み取り専用を解除してからこのデータを開くと更新されます。");
        break;
    case TProceduresState::InUse:
        reason = QStringLiteral("\r他のコンピュータまたはプログラムがこのデータを開いて手続きを使用中のため、更新できません。"
                                "\r使用中のコンピュータやプログラムがこのデータを閉じた後、次にこのデータを開いたときに更新されます。");
        break;
    case TProceduresState::Failed:
        reason = QStringLiteral("\r手続きの更新中にエラーが発生しました。"
                                "\r次にこのデータを開いたときに、もう一度更新を行います。");
        break;
    default:
        return QString();
    }
    // The data set is named: a refresh of the data list opens every data set
    // of the list in turn.
    return lead + reason + QStringLiteral("\r【データフォルダ】\r　") + folder;
}
