/*
 * Splits a server setting or an attach name into host and port and joins them again with a path.
 * ofAttachName cuts off the path and leaves the rest to parse; attachName builds on text.
 */
#include "platform/db/FbServerAddress.h"

#include <algorithm>

namespace platform {

FbServerAddress FbServerAddress::parse(const QString& server, int defaultPort)
{
    FbServerAddress a;
    a.host = server.trimmed();
    a.port = defaultPort;
    const qsizetype slash = a.host.lastIndexOf(QLatin1Char('/'));
    if (slash > 0) {
        const QString tail = a.host.mid(slash + 1);
        bool ok = false;
        const int port = tail.toInt(&ok);
        bool digits = !tail.isEmpty();
        for (const QChar c : tail)
            digits = digits && c.isDigit() && c.unicode() < 0x80;
        // toInt alone would also take a sign, as in "+3052", hence the digit test. "db01/3052"
        // gives db01 and 3052, while "db01/70000" stays whole as the host at the default port.
        if (ok && digits && port >= 1 && port <= 65535) {
            a.port = port;
            a.host = a.host.left(slash);
        }
    }
    return a;
}

std::optional<FbServerAddress> FbServerAddress::ofAttachName(const QString& name, int defaultPort)
{
    // "[v6 address]/port:path" keeps its colons inside the brackets.
    const qsizetype from = name.startsWith(QLatin1Char('[')) ? std::max<qsizetype>(0, name.indexOf(QLatin1Char(']'))) : 0;
    // In "[::1]/3052:/a.fdb" the search starts at the bracket, index 4, and finds the colon at 10.
    const qsizetype colon = name.indexOf(QLatin1Char(':'), from);
    if (colon <= 0 || name.startsWith(QLatin1Char('/')))
        return std::nullopt;
    return parse(name.left(colon), defaultPort);
}

QString FbServerAddress::socketHost() const
{
    if (host.size() > 2 && host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        return host.mid(1, host.size() - 2);
    return host;
}

QString FbServerAddress::text() const
{
    return port > 0 ? QStringLiteral("%1/%2").arg(host).arg(port) : host;
}

QString FbServerAddress::attachName(const QString& path) const
{
    return text() + QLatin1Char(':') + path;
}

} // namespace platform
