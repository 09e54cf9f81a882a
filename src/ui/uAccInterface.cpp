#include "ui/uAccInterface.h"

#include "common/uAccMessage.h"

#include <QApplication>
#include <QCursor>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

Q_LOGGING_CATEGORY(lcAccInterface, "nv.ui.interface")

namespace {

std::vector<TRegisteredModule>& registry()
{
    static std::vector<TRegisteredModule> list;
    return list;
}

// Shows the wait cursor for the lifetime of the object and puts the default back.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

bool waitCursorShown()
{
    const QCursor* c = QApplication::overrideCursor();
    return c && c->shape() == Qt::WaitCursor;
}

} // namespace

const std::vector<TRegisteredModule>& RegisteredModules()
{
    return registry();
}

bool RegisterModuleClass(std::type_index cls, const QString& name, TModuleFactory create)
{
    for (const TRegisteredModule& m : registry()) {
        if (m.Class == cls)
            return false;
    }
    registry().push_back(TRegisteredModule{cls, name, std::move(create)});
    return true;
}

int fnRegisteredModuleIndex(const QString& name)
{
    const auto& list = registry();
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

QObject* CreateRegisteredModule(const QString& name, QWidget* owner)
{
    const int i = fnRegisteredModuleIndex(name);
    if (i < 0)
        return nullptr;
    return registry()[static_cast<size_t>(i)].Create(owner);
}

int RunRegisteredModule(const QString& moduleName, int formStyle, const QString& params)
{
    if (moduleName.isEmpty() || waitCursorShown())
        return -1;
    int result = -1;
    std::unique_ptr<QObject> owned;
    QPointer<QObject> obj;
    {
        WaitCursor wait;
        obj = CreateRegisteredModule(moduleName, nullptr);
        owned.reset(obj.data());
        auto* proc = dynamic_cast<IProcShow*>(obj.data());
        // A name nobody registered has no interface either: the same words.
        if (!proc) {
            qCWarning(lcAccInterface).noquote() << "no dialog to start for the module name" << moduleName;
            fnMessageDlg(QStringLiteral("処理を起動するためのインターフェースが実装されていません。\r"
                                        "ライブラリのロードに失敗した可能性があります。"),
                         mtError, mbOK);
            return -1;
        }
        QString text = params;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        QStringList lines = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
        lines.append(QStringLiteral("FormStyle=%1").arg(formStyle == 1 ? 2 : 0));
        proc->SetOptions(lines);
        // A modeless dialog lives on after this call and frees itself when it closes.
        if (formStyle != 1)
            owned.release();
        result = proc->ShowDisplay(formStyle == 1 ? istShowModal : istShow);
    }
    // A modal dialog may already have scheduled its own deletion; the guard
    // notices that and the unique_ptr frees whatever is still alive.
    if (!obj)
        (void)owned.release();
    return result;
}

void pcClearRegisteredModules()
{
    registry().clear();
}
