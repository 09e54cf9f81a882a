#pragma once
// Dialogs started by a module name.
//
// A dialog unit registers its class under a module name (RegisterModuleClass,
// called from the program's start-up, never from a static initialiser); the
// host looks the name up, creates the dialog, hands it option lines through
// IProcShow and shows it. Names are compared without regard to letter case,
// the first registration of a name wins, and a class registered twice keeps
// its first name.

#include <QString>
#include <QStringList>

#include <functional>
#include <typeindex>
#include <vector>

class QObject;
class QWidget;

// How a dialog started by name is shown.
enum TIShowType { istShow, istShowModal };

// What every dialog started by name implements.
class IProcShow {
public:
    virtual ~IProcShow() = default;
    // Shows the dialog; the modal result after a modal show, 1 after a
    // modeless show, -1 when the dialog refused to show (it then closes itself).
    virtual int ShowDisplay(TIShowType showType) = 0;
    // The option lines ("Name=Value") handed over before the show; the dialog
    // copies what it needs.
    virtual void SetOptions(const QStringList& value) = 0;
};

// Creates an instance of a registered class with the given owner.
using TModuleFactory = std::function<QObject*(QWidget* owner)>;

struct TRegisteredModule {
    std::type_index Class;
    QString Name;
    TModuleFactory Create;
};

// The registry in registration order (class and name at the same position).
const std::vector<TRegisteredModule>& RegisteredModules();

// Adds the class under the name unless the class is registered already.
// Returns false when nothing was added.
bool RegisterModuleClass(std::type_index cls, const QString& name, TModuleFactory create);

template <typename T>
bool RegisterModuleClass(const QString& name)
{
    return RegisterModuleClass(typeid(T), name, [](QWidget* owner) -> QObject* { return new T(owner); });
}

// Position of the first registration of the name (letter case ignored); -1 when none.
int fnRegisteredModuleIndex(const QString& name);

// A new instance of the class registered under the name (owned by owner, or
// by the caller when owner is nullptr); nullptr when the name is unknown.
QObject* CreateRegisteredModule(const QString& name, QWidget* owner = nullptr);

// The module launcher the host installs as ModuleRunProc: formStyle 0 shows
// modelessly, 1 modally; params are the caller's option lines, one per line,
// to which "FormStyle=0" or "FormStyle=2" is added. Returns the show result,
// or -1 when the name is empty, unknown, the wait cursor is already shown, or
// the object does not implement IProcShow (then an error is shown). A dialog
// shown modally is freed after it returns.
int RunRegisteredModule(const QString& moduleName, int formStyle, const QString& params);

// Empties the registry (tests only).
void pcClearRegisteredModules();
