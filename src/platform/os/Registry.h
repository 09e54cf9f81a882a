#pragma once
// Read-only stand-in for the Windows registry.
//
// The values live in an INI file: $RENDO_REGISTRY_INI when set, else
// /etc/rendo-wizard/registry.ini. A section is a full key path with its root,
// e.g. [HKEY_LOCAL_MACHINE\SOFTWARE\NORVAN\FENMORZAIMU]; names compare
// case-insensitively and a doubled or trailing "\" is ignored. A value written
// "dword:0000001f" (hexadecimal, as in .reg files) is an integer; any other
// value is text. Nothing ever writes the file.

#include <QString>
#include <QStringList>
#include <QVariant>

namespace platform::registry {

// The stand-in file in use.
QString filePath();

// The value `name` under `root` + `keyPath`: an int for a dword value, a QString
// otherwise; an invalid QVariant when the key or the value does not exist (or
// the file is missing).
QVariant readValue(const QString& root, const QString& keyPath, const QString& name);
bool keyExists(const QString& root, const QString& keyPath);
// The names of the direct sub-keys of `root` + `keyPath`, sorted without regard
// to letter case as the registry lists them; empty when the key has none.
QStringList subKeys(const QString& root, const QString& keyPath);

} // namespace platform::registry
