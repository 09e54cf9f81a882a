#pragma once
// The Windows special folders as this system finds them on Linux, and the
// names of the user and the computer.
//
//   common application data  QStandardPaths::GenericDataLocation (~/.local/share)
//   user application data    QStandardPaths::GenericConfigLocation (~/.config)
//   Documents                QStandardPaths::DocumentsLocation
//   Desktop                  QStandardPaths::DesktopLocation
//   temporary folder         QDir::tempPath()
//   program folder           the folder of the running executable
//   program files            the parent of the program folder (the install prefix)
//   system folder            "/usr/lib" (fixed; its "drive root" is "/")
//
// Every answer is an absolute path without trailing "/" (except "/" itself); an
// empty string when the platform has no answer.

#include <QString>

namespace platform::folders {

QString commonAppData();
QString userAppData();
QString documents();
QString desktop();
QString temp();
QString program();
QString programFiles();
QString system();
// The root of the file system that holds the system folder ("/").
QString systemRoot();

// The logon name of the user (from the password database, else $USER).
QString userName();
// The host name of this computer.
QString computerName();
// The major version of the running kernel (e.g. 6 for 6.1.0); 0 when unknown.
int osMajorVersion();

} // namespace platform::folders
