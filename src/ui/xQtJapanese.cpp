/*
 * Finds Qt's Japanese base catalogue and installs it as a translator for the running application.
 */
#include "ui/xQtJapanese.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QTranslator>

Q_LOGGING_CATEGORY(lcQtJapanese, "nv.ui.translations")

QString fnQtJapaneseCatalogue()
{
    return QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath)).filePath(QStringLiteral("qtbase_ja.qm"));
}

bool fnLoadQtJapanese()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    // The application is the parent because installTranslator takes no ownership and the
    // translator must outlive this call; one that fails to load is deleted at once.
    auto* translator = new QTranslator(app);
    if (!translator->load(fnQtJapaneseCatalogue())) {
        qCWarning(lcQtJapanese) << "Qt's Japanese catalogue could not be read:" << fnQtJapaneseCatalogue();
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}
