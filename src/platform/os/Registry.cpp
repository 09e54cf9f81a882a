/*
 * Answers registry-style queries from an INI file. A root and a key path are first joined into one
 * section name, and the query is then a lookup of that section or a scan of all sections. Each
 * query builds its own IniFile from the current path, so nothing is kept here between calls.
 */
#include "platform/os/Registry.h"

#include "platform/ini/IniFile.h"

#include <QStringList>

#include <algorithm>

namespace platform::registry {

namespace {

QString sectionOf(const QString& root, const QString& keyPath)
{
    QStringList parts;
    // Empty parts drop out: root "HKCU" with "\A\\B\" gives "HKCU\A\B".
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

QStringList subKeys(const QString& root, const QString& keyPath)
{
    const IniFile ini(filePath());
    const QString parent = sectionOf(root, keyPath);
    QStringList names;
    for (const QString& section : ini.ReadSections()) {
        const QString path = sectionOf(section, QString());
        // A section must continue the parent with a "\": below "A\B", "A\BC" is passed over and
        // "A\B\C\D" yields "C", even if "A\B\C" has no section of its own.
        if (path.size() <= parent.size() + 1 || !path.startsWith(parent, Qt::CaseInsensitive)
            || path.at(parent.size()) != u'\\')
            continue;
        const QString name = path.mid(parent.size() + 1).section(u'\\', 0, 0);
        if (!names.contains(name, Qt::CaseInsensitive))
            names << name;
    }
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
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
        // The value goes through 32 bits, so "dword:ffffffff" becomes -1 and "dword:0000001f"
        // becomes 31. A larger or malformed number is returned as its text, prefix included.
        if (ok && n <= 0xFFFFFFFFull)
            return QVariant(static_cast<int>(static_cast<quint32>(n)));
    }
    return QVariant(v);
}

} // namespace platform::registry
