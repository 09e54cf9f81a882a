#pragma once
// Qt's own texts (file dialogs, context menus of edits, standard buttons) in
// Japanese, like the rest of the interface: loads qtbase's Japanese catalogue
// from Qt's translations folder into the running application, whatever the
// locale of the session.

#include <QString>

// True when the catalogue was found and installed; without it Qt's texts stay
// English and the reason is logged. Call once, after the QApplication exists.
bool fnLoadQtJapanese();
// The file the catalogue is read from.
QString fnQtJapaneseCatalogue();
