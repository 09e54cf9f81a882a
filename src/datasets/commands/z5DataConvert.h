#pragma once
// Conversion of a data set of the older product generation into an empty row:
// the office's converter program runs once to export the old data, the import
// brings it into the row's folder, and the converter runs again to finish its
// own list. The converter is an outside program (not part of this system); it
// is found in "bin_convert" of the program root and answers by exit code:
// 1 done, 9 failed with a message, anything else ends quietly.

#include "common/uAccRecord.h"
#include "datasets/commands/z5DataCommands.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class QWidget;

struct TConvertFb30Rec {
    int32_t SelDataNo = 0;
    QString SelDataPath;
    int32_t AppType = 0;
    QString Fb15Folder;
    QString Fb15InfoFile;
};

// The old-format operator code and installation type the import read from
// "convert_info.txt" (0 and -1 until an import read them); passed on to every
// later converter run.
extern int32_t ConvertFb15OpCode;
extern int32_t ConvertFb15AppType;

// The converter program's path.
QString fnConverterProgram();
// The arguments of the first run (export) and of the finishing run.
QStringList fnConverterArgs(bool AFinalize, const TConvertFb30Rec& ARec, quint64 AHandle);

struct TConverterRun {
    bool Started = false;
    int ExitCode = -1;
    QString Error;  // the system's text when it did not start
};
// Runs the converter and waits for it without a time limit.
TConverterRun fnRunConverter(const QString& AProgram, const QStringList& AArgs);

// Receives the progress lines of the import ("データベースの作成中…" ...).
using TConvertTextSink = std::function<void(const QString& text)>;
// The import of the exported old data into the row's folder (the data-set
// maintenance's migration); true when done.
using TConvertOldDataSetProc = std::function<bool(const TConvertFb30Rec&, const TConvertTextSink&)>;

class TDataConvertCmd {
public:
    TConvertOldDataSetProc ConvertOldDataSet;
    TDataSentakuListCtl* Catalogue = nullptr;
    TDataCommandCtl* Commands = nullptr;  // for the state check
    quint64 WindowHandle = 0;
    // The window the progress window of the import opens over.
    QWidget* Parent = nullptr;

    // Runs the conversion into the row: 1 converted, 0 not (reported). After
    // a conversion the row and its children hold what the catalogue and the
    // information files say.
    int32_t Execute(TDataCmdTarget& ARow);
    // True while a conversion runs (the dialog ignores input then).
    bool Busy() const { return FBusy; }

private:
    bool FBusy = false;
};
