#pragma once
// The journal import and export as commands of a window: the engine runs off
// the UI thread while the progress window is shown, and the outcome the user
// must know (a refused file, rejected lines, a failure) is shown afterwards.

#include <QString>
#include <QStringList>

class QWidget;
class TSiwakeTextIO;

// Imports the file; True when its entries are in the data set. A refusal,
// rejected lines or an error are shown in a message (nothing was written).
bool fnSiwakeInputCommand(QWidget* parent, TSiwakeTextIO& io, const QString& path, const QString& separator);
// Exports the rows of the query; True when the file was written.
bool fnSiwakeOutputCommand(QWidget* parent, TSiwakeTextIO& io, const QString& path, const QString& separator,
                           const QStringList& sql);
