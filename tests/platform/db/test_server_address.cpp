// A server named as the settings name it ("host" or "host/port") and the one
// name a client attaches to on it.

#include "platform/db/FbServerAddress.h"
#include "platform/db/IBServices.h"

#include <gtest/gtest.h>

namespace {

TEST(FbServerAddress, HostAndPortAsTheClientWritesThem)
{
    const struct {
        const char* text;
        const char* host;
        int port;
        const char* attach;
    } cases[] = {
        {"db01", "db01", 3051, "db01/3051:/srv/x.fdb"},
        {"db01/3052", "db01", 3052, "db01/3052:/srv/x.fdb"},
        {" localhost/40123 ", "localhost", 40123, "localhost/40123:/srv/x.fdb"},
        {"127.0.0.1/3050", "127.0.0.1", 3050, "127.0.0.1/3050:/srv/x.fdb"},
        {"[::1]/3052", "[::1]", 3052, "[::1]/3052:/srv/x.fdb"},
        // Not a port: the whole text is the host (the server says it does
        // not know it), never a silently different server.
        {"db01/", "db01/", 3051, "db01//3051:/srv/x.fdb"},
        {"db01/70000", "db01/70000", 3051, "db01/70000/3051:/srv/x.fdb"},
        {"db01/0", "db01/0", 3051, "db01/0/3051:/srv/x.fdb"},
        {"db01/３０５２", "db01/３０５２", 3051, "db01/３０５２/3051:/srv/x.fdb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto a = platform::FbServerAddress::parse(QString::fromUtf8(c.text), 3051);
        EXPECT_EQ(a.host, QString::fromUtf8(c.host));
        EXPECT_EQ(a.port, c.port);
        EXPECT_EQ(a.attachName(QStringLiteral("/srv/x.fdb")), QString::fromUtf8(c.attach));
    }
    EXPECT_EQ(platform::FbServerAddress::parse(QStringLiteral("[::1]/3052"), 3051).socketHost(), QStringLiteral("::1"));
    // The services manager is reached through the same name.
    platform::ServiceConnection conn;
    const auto a = platform::FbServerAddress::parse(QStringLiteral("db01/3052"), 3051);
    conn.host = a.host;
    conn.port = a.port;
    EXPECT_EQ(conn.serviceName(), QStringLiteral("db01/3052:service_mgr"));
}

// The services that hold the database a connection names, reached as that
// connection's user: on its server, or in the embedded engine for a file.
TEST(FbServerAddress, TheServicesOfAConnectionsDatabase)
{
    const struct {
        const char* name;
        const char* service;
        const char* database;
    } cases[] = {
        {"/srv/data/x.fdb", "service_mgr", "/srv/data/x.fdb"},
        {"db01:/srv/data/x.fdb", "db01:service_mgr", "/srv/data/x.fdb"},
        {"127.0.0.1/3052:/srv/data/x.fdb", "127.0.0.1/3052:service_mgr", "/srv/data/x.fdb"},
        {"[::1]/3052:/srv/data/x.fdb", "[::1]/3052:service_mgr", "/srv/data/x.fdb"},
        {"db01/3052:/srv/data/a:b.fdb", "db01/3052:service_mgr", "/srv/data/a:b.fdb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString database;
        const platform::ServiceConnection conn = platform::ServiceConnectionOf(
            QString::fromUtf8(c.name),
            {QStringLiteral("user_name=KEIRI"), QStringLiteral("password=p=w"), QStringLiteral("lc_ctype=UTF8")},
            database);
        EXPECT_EQ(conn.serviceName(), QString::fromUtf8(c.service));
        EXPECT_EQ(database, QString::fromUtf8(c.database));
        EXPECT_EQ(conn.user, QStringLiteral("KEIRI"));
        EXPECT_EQ(conn.password, QStringLiteral("p=w"));
    }
}

} // namespace
