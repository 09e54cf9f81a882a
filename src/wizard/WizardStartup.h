#pragma once
// Start-up settings of the wizard: the library's file and folder names from
// the application-information file (ApplyAppInfo) and the environment and
// local connection settings of SystemDef (InitSystemSettings). Both run once,
// before the data module exists and before the login.
//
// Folders (native "/" paths):
//   APPDATA  common application data / HomeDirName; INI, LOG, APPTEMP below it
//   USER     Documents / HomeDirName
//   EXEPATH  the program's folder; ROOT its parent; FORM, HELP, SQL below ROOT
//   APPINI   APPDATA / AppBaseName + ".ini" (the local connection settings)
// The local connection file's SYSDIR is taken as written: a local folder keeps
// its "/", a folder on a Windows database server its "\". The password keeps
// its case (database passwords are case-sensitive); no password is built in.

#include <QFont>
#include <QString>

#include <functional>
#include <stdexcept>

// A start-up failure; the message is the one shown before the program ends.
class EInitSystemSettings : public std::runtime_error {
public:
    explicit EInitSystemSettings(const QString& message)
        : std::runtime_error(message.toStdString()), FMessage(message) {}
    const QString& Message() const { return FMessage; }

private:
    QString FMessage;
};

// The wizard's name in its messages ("... を終了します。"). SystemDef.AppName
// takes it at the main form's first show; the start-up, which runs before,
// names the program with it all the same.
extern const QString WizardAppName;

// Writes the default local connection file (the connection-settings dialog,
// created without being shown, writing its initial settings). Installed by the
// program once that dialog is available; unassigned, no file can be written.
using TDefaultLocalIniWriter = std::function<bool()>;
extern TDefaultLocalIniWriter DefaultLocalIniWriter;

// The screen metrics the start-up records (menu bar, caption and sizing frame
// heights), from the widget style of the running application.
struct TStartupMetrics {
    int MenuBarHeight = 0;
    int TittleHeight = 0;
    int FlameHeight = 0;
};
TStartupMetrics fnStartupMetrics();

// Copies AppInfo into the writable defaults (pcApplyAppInfo) and turns the
// local folder names among them (HomeDirName, CorvikDirName) into the native
// "/" form.
void ApplyAppInfo();

// True when the default local connection file was written.
bool CreateDefaultLocalIni();

// Fills the environment fields of SystemDef, creates the folders INI, LOG,
// APPTEMP and USER, and reads section LOCAL of the local connection file
// (writing the default file first when it is missing or that section is
// blank). A client/server installation without a host name is offered the
// default settings once more; then the start-up fails. Throws
// EInitSystemSettings with the message to show.
void InitSystemSettings(const QFont& formFont);
