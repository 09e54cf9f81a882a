/*
 * Answers where things lie on this system and who runs the program, by asking Qt, the kernel or
 * the password database. The standard locations and the temporary folder pass through one clean-up
 * step, and the program files folder is derived from the program folder. The code keeps no state
 * of its own.
 */
#include "platform/os/Folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

namespace platform::folders {

namespace {

QString clean(const QString& path)
{
    if (path.isEmpty())
        return {};
    return QDir::cleanPath(path);
}

QString standard(QStandardPaths::StandardLocation loc)
{
    return clean(QStandardPaths::writableLocation(loc));
}

} // namespace

QString commonAppData() { return standard(QStandardPaths::GenericDataLocation); }
QString userAppData() { return standard(QStandardPaths::GenericConfigLocation); }
QString documents() { return standard(QStandardPaths::DocumentsLocation); }
QString desktop() { return standard(QStandardPaths::DesktopLocation); }
QString temp() { return clean(QDir::tempPath()); }

QString program()
{
    QString dir;
    if (QCoreApplication::instance())
        dir = QCoreApplication::applicationDirPath();
    // Without a QCoreApplication object Qt cannot name the folder, so the kernel's link to the
    // running executable is followed.
    if (dir.isEmpty()) {
        const QFileInfo exe(QStringLiteral("/proc/self/exe"));
        dir = QFileInfo(exe.symLinkTarget()).absolutePath();
    }
    return clean(dir);
}

QString programFiles()
{
    const QString p = program();
    // The root has no parent to give; otherwise one level is cut, so "/opt/x/bin" gives "/opt/x".
    if (p.isEmpty() || p == QLatin1String("/"))
        return p;
    return clean(QFileInfo(p).absolutePath());
}

QString system() { return QStringLiteral("/usr/lib"); }
QString systemRoot() { return QStringLiteral("/"); }

QString userName()
{
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name && *pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

QString computerName()
{
    return QSysInfo::machineHostName();
}

int osMajorVersion()
{
    const QString v = QSysInfo::kernelVersion();
    bool ok = false;
    // A release such as "6.1.0-13" gives 6; a first part that is not a number gives 0.
    const int major = v.section(u'.', 0, 0).toInt(&ok);
    return ok ? major : 0;
}

} // namespace platform::folders
