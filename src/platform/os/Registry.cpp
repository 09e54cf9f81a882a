#include "Registry.h"

#include "IniFile.h"

#include <QStringList>

namespace platform::registry {

namespace {

QString sectionOf(const QString& root, const QString& keyPath)
{
    QStringList parts;
    for (const QString& s : {root, keyPath})
        for (const QString& p : s.split(u'\\', Qt::SkipEmptyParts))
            if (!p.trimmed().isEmpty())
                parts << p.trimmed();
    return parts.join(u'\\');
}

} // namespace

QString filePath()
{
    const QString env = qEnvironmentVariable("RENDO_REGISTRY_INI");
    return env.isEmpty() ? QStringLiteral("/etc/rendo-wizard/registry.ini") : env;
}

bool keyExists(const QString& root, const QString& keyPath)
{
    const IniFile ini(filePath());
    return ini.SectionExists(sectionOf(root, keyPath));
}

QVariant readValue(const QString& root, const QString& keyPath, const QString& name)
{
    const IniFile ini(filePath());
    const QString section = sectionOf(root, keyPath);
    if (!ini.ValueExists(section, name))
        return {};
    const QString v = ini.ReadString(section, name, QString());
    if (v.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
        bool ok = false;
        const qulonglong n = v.mid(6).trimmed().toULongLong(&ok, 16);
        if (ok && n <= 0xFFFFFFFFull)
            return QVariant(static_cast<int>(static_cast<quint32>(n)));
    }
    return QVariant(v);
}

} // namespace platform::registry
