/*
 * Turns a manual's file name into a path under the help folder, as far as AppKind allows it, and
 * opens that path with the opener set by fnSetHtmlHelpOpener or, without one, outside the
 * application.
 */
#include "ui/z5HtmlHelp.h"

#include "common/uAccRecord.h"
#include "platform/os/Process.h"

#include <QDir>
#include <QUrl>

namespace {

THtmlHelpOpener& opener()
{
    static THtmlHelpOpener o;
    return o;
}

} // namespace

QString fnHtmlHelpPath(const QString& fileName)
{
    if (fileName.isEmpty())
        return QString();
    const QDir help(SystemDef.HELP);
    if (fileName == QLatin1String("olm.html"))
        return AppKind <= 3 ? help.filePath(fileName) : QString();
    // Only the accounting product's manual is installed with this system; the
    // family's other products keep their own manuals.
    if (AppKind <= 2)
        return help.filePath(QStringLiteral("olm.files/") + fileName);
    return QString();
}

int fnShowHtmlHelpFile(const QString& fileName)
{
    const QString path = fnHtmlHelpPath(fileName);
    // An empty path means no manual for this name and AppKind; the result is 0 either way.
    if (path.isEmpty())
        return 0;
    if (opener())
        opener()(path);
    else
        platform::openExternally(QUrl::fromLocalFile(path));
    return 0;
}

THtmlHelpOpener fnSetHtmlHelpOpener(THtmlHelpOpener o)
{
    // Returned so that the caller can put it back later.
    THtmlHelpOpener previous = std::move(opener());
    opener() = std::move(o);
    return previous;
}
