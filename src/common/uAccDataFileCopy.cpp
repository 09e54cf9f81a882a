/*
 * Copies one file of a data set by the road its kind needs. Links and anything that is not a
 * regular file are refused, an ordinary file goes through copyPath, and a database goes through
 * CopyDatabaseFile with the login from SystemDef. Refusals and caught errors all end in the lambda
 * failed, which logs the reason, passes it on and returns false.
 */
#include "common/uAccDataFileCopy.h"

#include "common/uAccRecord.h"
#include "platform/core/FileAccess.h"
#include "platform/db/DbFileCopy.h"
#include "platform/os/FileOps.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcDataFileCopy, "nv.common.datafilecopy")

bool fnCopyDataSetFile(const QString& source, const QString& target, QString* error, bool* held)
{
    // Cleared before any check, so the caller reads false unless the engine's error says
    // otherwise.
    if (held)
        *held = false;
    const auto failed = [&](const QString& text) {
        qCWarning(lcDataFileCopy).noquote() << text;
        if (error)
            *error = text;
        return false;
    };
    // A link is no data set's file: what it leads to may lie anywhere.
    if (QFileInfo(source).isSymLink())
        return failed(QStringLiteral("%1 is a link").arg(source));
    // isFile follows links, so the link test has to come first.
    if (!QFileInfo(source).isFile())
        return failed(QStringLiteral("%1 is no file").arg(source));
    if (!platform::IsDatabaseFile(source)) {
        // A file replaced keeps its rights, a new one has those of a new file.
        QString why;
        if (!platform::fileops::copyPath(source, target, true, &why))
            return failed(QStringLiteral("cannot copy %1 to %2: %3").arg(source, target, why));
        return true;
    }
    platform::DatabaseCopyOptions o;
    o.source = source;
    o.target = target;
    o.params << QStringLiteral("user_name=") + (SystemDef.IBUSER.isEmpty() ? QStringLiteral("SYSDBA") : SystemDef.IBUSER)
             << QStringLiteral("lc_ctype=UTF8");
    if (!SystemDef.PASWORD.isEmpty())
        o.params << QStringLiteral("password=") + SystemDef.PASWORD;
    try {
        platform::CopyDatabaseFile(o);
        return true;
    } catch (const EIBError& e) {
        // Set before failed returns; an ordinary copy that fails leaves it false.
        if (held)
            *held = platform::IsDatabaseHeldError(e);
        return failed(QStringLiteral("the database %1 could not be copied: %2").arg(source, e.Message()));
    } catch (const std::exception& e) {
        return failed(QStringLiteral("the database %1 could not be copied: %2").arg(source, QString::fromLocal8Bit(e.what())));
    }
}

bool fnIsDatabaseDeltaFile(const QString& path)
{
    if (!path.endsWith(QStringLiteral(".delta"), Qt::CaseInsensitive))
        return false;
    // Cuts the 6 characters of the suffix: "a.fdb.delta" gives "a.fdb", which must exist and be a
    // database for the answer to be true.
    const QString main = path.left(path.size() - 6);
    return QFileInfo(main).isFile() && platform::IsDatabaseFile(main);
}
