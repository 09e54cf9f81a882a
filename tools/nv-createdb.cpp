// nv-createdb: creates one of the system's databases from the SQL scripts.
//
//   nv-createdb --kind system|dataset|fileman [--sql DIR] [--user NAME]
//               [--password TEXT] [--page-size N] DATABASE
//
// DATABASE is a local file (embedded engine) or "host/port:path" on a server.
// The scripts come from --sql, else NV_SQL_DIR, else the source tree's sql/.
// Without FIREBIRD in the environment the build's Firebird root is used, so
// the system database's file routines (nvudr module) can be declared.
// Exit code 0 on success, 1 on failure (the database is not left behind), 2
// on bad arguments.

#include "platform/db/DbCreate.h"
#include "platform/db/IBError.h"
#include "platform/os/NamedLock.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

namespace {

void fail(const QString& text)
{
    std::fprintf(stderr, "nv-createdb: %s\n", text.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char** argv)
{
    // Before the client library starts: it reads its root once.
    if (!std::getenv("FIREBIRD") && QFileInfo(QStringLiteral(NV_DEFAULT_FIREBIRD_ROOT "/plugins.conf")).exists())
        setenv("FIREBIRD", NV_DEFAULT_FIREBIRD_ROOT, 1);
    platform::UseOwnEngineLockFolder();

    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Creates a database of the system from its SQL scripts."));
    parser.addHelpOption();
    const QCommandLineOption kind(QStringLiteral("kind"), QStringLiteral("system, dataset or fileman"), QStringLiteral("kind"));
    const QCommandLineOption sql(QStringLiteral("sql"), QStringLiteral("folder holding system/, dataset/, fileman/"),
                                 QStringLiteral("dir"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("database user (default SYSDBA)"),
                                  QStringLiteral("name"), QStringLiteral("SYSDBA"));
    const QCommandLineOption password(QStringLiteral("password"), QStringLiteral("password (server only)"),
                                      QStringLiteral("text"));
    const QCommandLineOption pageSize(QStringLiteral("page-size"), QStringLiteral("page size (default 8192)"),
                                      QStringLiteral("bytes"), QStringLiteral("8192"));
    parser.addOptions({kind, sql, user, password, pageSize});
    parser.addPositionalArgument(QStringLiteral("database"), QStringLiteral("the database to create"));
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    if (args.size() != 1) {
        fail(QStringLiteral("give exactly one database to create"));
        return 2;
    }
    platform::DbCreateOptions o;
    const QString k = parser.value(kind).toLower();
    if (k == QLatin1String("system"))
        o.kind = platform::DbKind::System;
    else if (k == QLatin1String("dataset"))
        o.kind = platform::DbKind::DataSet;
    else if (k == QLatin1String("fileman"))
        o.kind = platform::DbKind::FileMan;
    else {
        fail(QStringLiteral("--kind must be system, dataset or fileman"));
        return 2;
    }
    bool ok = false;
    o.pageSize = parser.value(pageSize).toInt(&ok);
    if (!ok || o.pageSize <= 0) {
        fail(QStringLiteral("--page-size must be a positive number"));
        return 2;
    }
    o.databaseName = args.first();
    o.userName = parser.value(user);
    o.password = parser.value(password);
    o.sqlRoot = parser.value(sql);
    if (o.sqlRoot.isEmpty())
        o.sqlRoot = platform::DefaultSqlRoot();
    if (o.sqlRoot.isEmpty())
        o.sqlRoot = QStringLiteral(NV_DEFAULT_SQL_DIR);

    try {
        platform::CreateDatabaseFromScripts(o);
    } catch (const EIBError& e) {
        fail(e.Message());
        return 1;
    } catch (const std::exception& e) {
        fail(QString::fromLocal8Bit(e.what()));
        return 1;
    }
    return 0;
}
