/*
 * Builds a new database by running a folder of SQL scripts against it. CreateDatabaseFromScripts
 * reads and splits every script first, creates an empty database with forced writes off, runs the
 * statements one by one, and attaches once more to turn forced writes on. A local database grows
 * under a temporary name and is renamed to its target at the end, while a server's is built under
 * its own name. Line numbers travel with each statement from the splitter to the error handler, so
 * that an engine error can name the script line it came from.
 */
#include "platform/db/DbCreate.h"

#include "platform/core/CrashPoint.h"
#include "platform/db/ConnectTimeout.h"
#include "platform/db/FbApi.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBError.h"
#include "platform/db/IBSQL.h"
#include "platform/db/ServerSilence.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

const QString kWhere = QStringLiteral("DbCreate");

// Decides whether a q before a quote is the tail of a longer word: in seq'...' it is, and the
// quote then opens an ordinary literal.
bool isIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// The closing delimiter of a q'<x>...<x>' literal.
QChar closingOf(QChar open)
{
    switch (open.unicode()) {
    case '(': return QLatin1Char(')');
    case '[': return QLatin1Char(']');
    case '{': return QLatin1Char('}');
    case '<': return QLatin1Char('>');
    // Other delimiters close with themselves, as in q'!it's!'.
    default: return open;
    }
}

// True when the text holds nothing but blanks and comments.
bool isBlank(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const QChar c = text[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('-') && i + 1 < n && text[i + 1] == QLatin1Char('-')) {
            while (i < n && text[i] != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && text[i + 1] == QLatin1Char('*')) {
            // An unclosed comment counts as content, so a tail that holds one is not dropped
            // silently.
            const qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
            if (end < 0)
                return false;
            i = end + 2;
        } else {
            return false;
        }
    }
    return true;
}

// Removes leading blank and comment lines so that error texts show the
// statement itself; comments inside the statement stay.
QString stripLeading(const QString& text, int& line)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const QChar c = text[i];
        if (c.isSpace()) {
            if (c == QLatin1Char('\n'))
                ++line;
            ++i;
        } else if (c == QLatin1Char('-') && i + 1 < n && text[i + 1] == QLatin1Char('-')) {
            while (i < n && text[i] != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && text[i + 1] == QLatin1Char('*')) {
            const qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
            if (end < 0)
                break;
            // A block comment is jumped over in one step, so its newlines have to be counted here
            // or later line numbers would come out too low.
            line += static_cast<int>(text.mid(i, end - i).count(QLatin1Char('\n')));
            i = end + 2;
        } else {
            break;
        }
    }
    return text.mid(i).trimmed();
}

// The pattern is anchored at the start, so it relies on stripLeading having removed comments and
// blanks. A match makes the caller commit right after the statement; data statements such as
// INSERT do not match and stay in the open transaction.
bool isDdl(const QString& statement)
{
    static const QRegularExpression re(
        QStringLiteral("^(CREATE|ALTER|DROP|RECREATE|DECLARE|COMMENT|GRANT|REVOKE|SET\\s+GENERATOR)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return re.match(statement).hasMatch();
}

// Has to match the whole statement, without its terminator. The caller then commits through its
// own transaction object instead of sending the text to the engine, so that object keeps knowing
// whether it is active.
bool isCommit(const QString& statement)
{
    static const QRegularExpression re(QStringLiteral("^COMMIT(\\s+WORK)?$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(statement).hasMatch();
}

// Moves `from` to `to` unless `to` exists (never replaces a file).
bool renameNoReplace(const QString& from, const QString& to)
{
    const QByteArray f = QFile::encodeName(from);
    const QByteArray t = QFile::encodeName(to);
#ifdef RENAME_NOREPLACE
    // Checks and renames in one step, so a file that appears at `to` at the last moment is still
    // not replaced.
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // Only a file system without the flag (EINVAL) or a kernel without the call (ENOSYS) leads on
    // to the fallback. Other errors, an existing target among them, are final, and errno is kept
    // for the caller's message.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif
    // A hard link also fails when the target exists, which keeps the same promise. Both names must
    // lie on one file system.
    if (::link(f.constData(), t.constData()) != 0)
        return false;
    ::unlink(f.constData());
    return true;
}

// Creates the empty database, or attaches to it, with forced writes set as
// given, and detaches again. The scripts run with forced writes off (they
// commit after every definition); the finished database gets them back on.
void rawAttach(const QString& name, const DbCreateOptions& o, bool create, bool forcedWrites)
{
    const QString where = QStringLiteral("DbCreate.attach");
    fb::Xpb dpb(Firebird::IXpbBuilder::DPB);
    dpb.string(isc_dpb_user_name, o.userName.toUtf8());
    if (!o.password.isEmpty())
        dpb.string(isc_dpb_password, o.password.toUtf8());
    dpb.string(isc_dpb_lc_ctype, QByteArrayLiteral("UTF8"));
    // Dialect, character set and page size are fixed when the file is made, so they are passed
    // only then. A page size of 0 or less leaves the choice to the engine.
    if (create) {
        dpb.integer(isc_dpb_sql_dialect, 3);
        dpb.string(isc_dpb_set_db_charset, QByteArrayLiteral("UTF8"));
        if (o.pageSize > 0)
            dpb.integer(isc_dpb_page_size, o.pageSize);
    }
    dpb.integer(isc_dpb_force_write, forcedWrites ? 1 : 0);
    const bool remote = TIBDatabase::IsRemoteName(name);
    QString attachTo = name;
    if (remote) {
        // A server that takes the connection and never answers holds the
        // caller only this long, as every attachment.
        dpb.integer(isc_dpb_connect_timeout, ConnectTimeoutSeconds);
        // The name handed back is the one attached to; errors still carry the caller's own name.
        attachTo = EnsureServerTakesConnections(name, ConnectTimeoutSeconds, where);
    }
    const QByteArray file = attachTo.toUtf8();
    fb::Status st;
    QElapsedTimer clock;
    clock.start();
    Firebird::IAttachment* att = create
        ? fb::provider()->createDatabase(&st, file.constData(), dpb.length(), dpb.buffer())
        : fb::provider()->attachDatabase(&st, file.constData(), dpb.length(), dpb.buffer());
    fb::notifyAttached();
    try {
        st.check(where, name);
    } catch (const EIBError& e) {
        // An attempt that used up the whole limit is reported as a server that gave no answer. The
        // 250 ms allow for a timeout that fires slightly early: with a limit of 10 s, failures
        // from 9750 ms on count.
        if (remote && clock.elapsed() >= ConnectTimeoutSeconds * 1000LL - 250)
            throw fnNoAnswerError(e, ConnectTimeoutSeconds);
        throw;
    }
    // Taken over only after the check, when the attachment is known to exist. A successful detach
    // releases the interface itself, so the reference must then forget it or it would be released
    // twice; after a failed detach the reference still releases it.
    fb::Ref<Firebird::IAttachment> ref(att);
    LimitServerSilence(attachTo);
    att->detach(&st);
    if (!st.failed())
        ref.forget();
    st.check(where, name);
}

// The source line of each line of an expanded script, from the line map the
// SQL expander writes beside it ("<script>.linemap"); empty when the script
// is its own source line for line.
std::vector<int> readLineMap(const QString& script)
{
    // Entry n (from 1) is the source line of script line n. Pieces that are not numbers are
    // skipped, which covers the empty one after the last newline; each line of the map therefore
    // has to hold a number to keep the positions right.
    std::vector<int> lines;
    QFile f(script + QStringLiteral(".linemap"));
    if (!f.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray& l : f.readAll().split('\n')) {
        bool ok = false;
        const int n = l.trimmed().toInt(&ok);
        if (ok)
            lines.push_back(n);
    }
    return lines;
}

int sourceLine(const std::vector<int>& map, int line)
{
    return line >= 1 && static_cast<std::size_t>(line) <= map.size() ? map[static_cast<std::size_t>(line - 1)] : line;
}

} // namespace

// These names are the subfolders looked up under the script root, so a change here needs the
// folders on disk changed as well.
QString DbKindFolder(DbKind kind)
{
    switch (kind) {
    case DbKind::System: return QStringLiteral("system");
    case DbKind::DataSet: return QStringLiteral("dataset");
    case DbKind::FileMan: return QStringLiteral("fileman");
    }
    return {};
}

// Walks the text once and cuts at the current terminator. Comments, q-literals and quoted text are
// tested before the terminator and skipped whole, so a semicolon inside them does not end a
// statement. Statements come back without terminator and with their line in the expanded script;
// `sourceLines` is used only for error texts. Raises EIBClientError on text that does not parse.
std::vector<SqlStatement> SplitSqlScript(const QString& text, const std::vector<int>& sourceLines)
{
    static const QRegularExpression setTerm(QStringLiteral("^SET\\s+TERM\\s+(\\S+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    // Commands that only the interactive tool understands. SET TERM is missing from the list
    // because it is handled before this test.
    static const QRegularExpression toolCommand(
        QStringLiteral("^(SET\\s+(SQL\\s+DIALECT|AUTODDL|NAMES|BAIL|ECHO|LIST|HEADING|COUNT|PLAN|PLANONLY|STATS|"
                       "TIME|WARNINGS|WNG|BLOBDISPLAY|BLOB|ROWCOUNT|SQLDA_DISPLAY)|INPUT|CONNECT|SHOW|QUIT|EXIT|OUTPUT)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    std::vector<SqlStatement> out;
    QString term = QStringLiteral(";");
    const qsizetype n = text.size();
    qsizetype start = 0;
    int line = 1;
    int startLine = 1;
    qsizetype i = 0;

    // Always throws; the code after each call relies on that, for example on `end` not being
    // negative.
    auto fail = [&](const QString& what, int at) -> void {
        throw EIBClientError(QStringLiteral("SQL script line %1: %2").arg(sourceLine(sourceLines, at)).arg(what), kWhere);
    };

    while (i < n) {
        const QChar c = text[i];
        if (c == QLatin1Char('\n')) {
            ++line;
            ++i;
        } else if (c == QLatin1Char('-') && i + 1 < n && text[i + 1] == QLatin1Char('-')) {
            while (i < n && text[i] != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && text[i + 1] == QLatin1Char('*')) {
            const int at = line;
            const qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
            if (end < 0)
                fail(QStringLiteral("comment not closed"), at);
            line += static_cast<int>(text.mid(i, end - i).count(QLatin1Char('\n')));
            i = end + 2;
        } else if ((c == QLatin1Char('q') || c == QLatin1Char('Q')) && i + 2 < n
                   && text[i + 1] == QLatin1Char('\'') && (i == 0 || !isIdentChar(text[i - 1]))) {
            const int at = line;
            // For q'[it's]' the closing text is ]' and the search starts after the opening
            // bracket, so the lone quote inside does not end the literal.
            const QString close = QString(closingOf(text[i + 2])) + QLatin1Char('\'');
            const qsizetype end = text.indexOf(close, i + 3);
            if (end < 0)
                fail(QStringLiteral("string literal not closed"), at);
            line += static_cast<int>(text.mid(i, end - i).count(QLatin1Char('\n')));
            i = end + 2;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // '' and "" inside a literal stand for the quote itself.
            const int at = line;
            // Newlines are counted as the scan goes, so `at` keeps the opening line for the error.
            // In 'it''s' the doubled quote is stepped over as a pair and only the last one ends
            // the loop.
            qsizetype j = i + 1;
            for (;;) {
                if (j >= n)
                    fail(c == QLatin1Char('\'') ? QStringLiteral("string literal not closed")
                                                : QStringLiteral("quoted name not closed"),
                         at);
                if (text[j] == QLatin1Char('\n'))
                    ++line;
                if (text[j] == c) {
                    if (j + 1 < n && text[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            i = j + 1;
        } else if (QStringView(text).mid(i, term.size()) == term) {
            // The slice begins right after the previous terminator, often on the line of the
            // statement before; stripLeading moves the number on to the statement's own line.
            int stmtLine = startLine;
            const QString stmt = stripLeading(text.mid(start, i - start), stmtLine);
            i += term.size();
            start = i;
            startLine = line;
            // Nothing but blanks or comments stood before the terminator.
            if (stmt.isEmpty())
                continue;
            const auto m = setTerm.match(stmt);
            if (m.hasMatch()) {
                // Takes effect from the next character on. "SET TERM ^ ;" ends at the semicolon
                // and makes ^ the terminator, so a procedure body may contain semicolons; "SET
                // TERM ; ^" ends at ^ and switches back.
                term = m.captured(1);
                continue;
            }
            if (toolCommand.match(stmt).hasMatch())
                fail(QStringLiteral("\"%1\" is a command of the interactive tool, not SQL").arg(stmt), stmtLine);
            out.push_back({stmt, stmtLine});
        } else {
            ++i;
        }
    }
    const QString rest = text.mid(start);
    // Blanks and comments may follow the last terminator. Anything else is an error rather than a
    // statement run anyway, since a cut-off script would look just like it.
    if (!isBlank(rest)) {
        int at = startLine;
        stripLeading(rest, at);
        fail(QStringLiteral("statement without terminator \"%1\"").arg(term), at);
    }
    return out;
}

// The order of this list is the order in which the scripts run. Names are compared by their UTF-8
// bytes, so it does not depend on the locale, and "10_a.sql" comes before "9_a.sql": numbers in
// names need leading zeros. The ".linemap" files do not match the filter.
QStringList SqlScriptFiles(const QString& folder)
{
    QDir dir(folder);
    QStringList names = dir.entryList({QStringLiteral("*.sql")}, QDir::Files | QDir::Readable, QDir::NoSort);
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    QStringList out;
    for (const QString& name : names)
        out.append(dir.filePath(name));
    return out;
}

// The first existing folder wins: the environment variable, then the two places relative to the
// program, then the folder compiled in. A variable that names no folder is passed over without an
// error. Empty when none is found.
QString DefaultSqlRoot()
{
    const QString env = qEnvironmentVariable("NV_SQL_DIR");
    if (!env.isEmpty() && QFileInfo(env).isDir())
        return env;
    // The program's folder can only be asked for once the application object exists.
    if (QCoreApplication::instance()) {
        const QString app = QCoreApplication::applicationDirPath();
        for (const QString& candidate : {app + QStringLiteral("/../share/rendowizard/sql"), app + QStringLiteral("/sql")}) {
            if (QFileInfo(candidate).isDir())
                return QDir::cleanPath(candidate);
        }
    }
#ifdef NV_BUILD_SQL_DIR
    if (QFileInfo(QStringLiteral(NV_BUILD_SQL_DIR)).isDir())
        return QStringLiteral(NV_BUILD_SQL_DIR);
#endif
    return {};
}

// Either leaves a complete database under the target name or raises an error after trying to
// remove what it had built. Scripts, target name and, for a local file, its folder are checked
// before the engine is asked for anything.
void CreateDatabaseFromScripts(const DbCreateOptions& options)
{
    const QString root = options.sqlRoot.isEmpty() ? DefaultSqlRoot() : options.sqlRoot;
    if (root.isEmpty())
        throw EIBClientError(QStringLiteral("The folder of the SQL scripts was not found"), kWhere);
    const QString folder = QDir(root).filePath(DbKindFolder(options.kind));
    const QStringList files = SqlScriptFiles(folder);
    if (files.isEmpty())
        throw EIBClientError(QStringLiteral("No SQL scripts in %1").arg(folder), kWhere);

    // Read and split every script first: a script that does not parse stops
    // the creation before any file exists.
    struct Script {
        QString file;
        std::vector<SqlStatement> statements;
        std::vector<int> sourceLines;
    };
    std::vector<Script> scripts;
    for (const QString& file : files) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            throw EIBClientError(QStringLiteral("Cannot read %1: %2").arg(file, f.errorString()), kWhere);
        QString text = QString::fromUtf8(f.readAll());
        // A byte order mark is not a blank, so left in place it would become part of the first
        // statement and the anchored patterns would miss it.
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        try {
            std::vector<int> map = readLineMap(file);
            std::vector<SqlStatement> statements = SplitSqlScript(text, map);
            scripts.push_back({file, std::move(statements), std::move(map)});
        } catch (const EIBError& e) {
            // The splitter knows only line numbers, so the file name is added here.
            throw EIBClientError(QFileInfo(file).fileName() + QStringLiteral(": ") + e.Message(), kWhere);
        }
    }

    const QString target = options.databaseName;
    if (target.trimmed().isEmpty())
        throw EIBClientError(QStringLiteral("Database name is missing"), kWhere);
    const bool remote = TIBDatabase::IsRemoteName(target);
    QString buildName = target;
    if (!remote) {
        // An early, clear refusal only; the rename at the end is what guarantees that no existing
        // file is replaced.
        if (QFileInfo::exists(target))
            throw EIBClientError(QStringLiteral("The database file %1 already exists").arg(target), kWhere);
        if (!QFileInfo(QFileInfo(target).absolutePath()).isDir())
            throw EIBClientError(QStringLiteral("The folder of %1 does not exist").arg(target), kWhere);
        // Built under a temporary name beside the target and moved into place
        // when complete, so the target name never shows a half-built database.
        static std::atomic<int> counter{0};
        // Process id and counter keep parallel runs and repeated calls apart: process 812 building
        // a.fdb for the first time uses "a.fdb.creating-812-1". Lying in the target's folder, the
        // file can be renamed without copying.
        buildName = QStringLiteral("%1.creating-%2-%3").arg(target).arg(::getpid()).arg(++counter);
    }

    TIBDatabase db;
    db.DatabaseName = buildName;
    db.Params << QStringLiteral("user_name=") + options.userName << QStringLiteral("lc_ctype=UTF8");
    if (!options.password.isEmpty())
        db.Params << QStringLiteral("password=") + options.password;
    TIBTransaction tr(&db);
    tr.Params << QStringLiteral("concurrency") << QStringLiteral("nowait") << QStringLiteral("write");

    // Set only after the engine has made the database. While it is false, discard neither opens
    // nor drops nor deletes anything, so a server's database that was already there under this
    // name survives a refused creation.
    bool created = false;
    // Swallows its own errors so that the one that led here reaches the caller. The rollback comes
    // first, because the transaction must end before the database can be dropped.
    auto discard = [&]() {
        try {
            if (tr.Active())
                tr.Rollback();
        } catch (...) {
        }
        bool dropped = false;
        try {
            // The failure may have come while `db` was closed, as in the last rawAttach; dropping
            // needs an attachment, so it is opened again.
            if (!db.Connected() && created)
                db.Open();
            if (db.Connected()) {
                db.DropDatabase();
                dropped = true;
            }
        } catch (...) {
        }
        if (!dropped) {
            try {
                db.Close();
            } catch (...) {
            }
            // Only ever the temporary name this call created.
            if (!remote && created)
                QFile::remove(buildName);
        }
    };

    // Both point at what is being run, for the error text. They stay null while the database is
    // created and are cleared after the final commit, so that errors outside the scripts name no
    // script line.
    const Script* current = nullptr;
    const SqlStatement* stmt = nullptr;
    try {
        rawAttach(buildName, options, true, false);
        created = true;
        platform::crashPoint("dbcreate.building");
        db.Open();
        TIBSQL sql(&db, &tr);
        // Otherwise the colons before variables in procedure and trigger bodies would be taken for
        // parameters.
        sql.ParamCheck = false;
        for (const Script& script : scripts) {
            current = &script;
            for (const SqlStatement& s : script.statements) {
                stmt = &s;
                if (isCommit(s.text)) {
                    if (tr.Active())
                        tr.Commit();
                    continue;
                }
                // Each commit ends the transaction, so the next statement starts a new one. Data
                // statements gather in it until a definition, a COMMIT or the end of all scripts
                // commits them.
                if (!tr.Active())
                    tr.StartTransaction();
                sql.SQL.SetText(s.text);
                sql.ExecQuery();
                sql.Close();
                // Definitions are committed at once, as the interactive tool
                // does, so that the statements after them can use them.
                if (isDdl(s.text))
                    tr.Commit();
            }
        }
        // Data statements at the end of the last script may still be uncommitted.
        if (tr.Active())
            tr.Commit();
        current = nullptr;
        stmt = nullptr;
        sql.Unprepare();
        db.Close();
        // Still inside the try: if forced writes cannot be turned on, the database is discarded
        // rather than delivered without them.
        rawAttach(buildName, options, false, true);
    } catch (const EIBError& e) {
        discard();
        QString at;
        if (current)
            at = QFileInfo(current->file).fileName();
        if (stmt) {
            // The server counts the lines of the statement; the place named
            // is the line of the source script that the failing line came from.
            static const QRegularExpression inStatement(QStringLiteral("\\bline:? (\\d+), col(umn)?:? \\d+"));
            const auto m = inStatement.match(e.Message());
            const int line = stmt->line + (m.hasMatch() ? m.captured(1).toInt() - 1 : 0);
            at += QStringLiteral(":%1").arg(sourceLine(current->sourceLines, line));
        }
        // Raised anew with the place in front; the codes, the SQL text and the origin are carried
        // over, so callers can still test them.
        throw EIBError(at.isEmpty() ? e.Message() : at + QStringLiteral(": ") + e.Message(), e.SQLCode(),
                       e.IBErrorCode(), e.Where(), e.SQL(), e.GDSCodes());
    } catch (...) {
        discard();
        throw;
    }

    if (!remote && !renameNoReplace(buildName, target)) {
        // Saved at once, since removing the file may change errno. The build file is removed here
        // because discard covers only the steps inside the try.
        const int err = errno;
        QFile::remove(buildName);
        throw EIBClientError(QStringLiteral("Cannot move the new database to %1: %2")
                                 .arg(target, QString::fromLocal8Bit(std::strerror(err))),
                             kWhere);
    }
}

} // namespace platform
