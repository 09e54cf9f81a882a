#pragma once
// The export run (the wizard form's RunExport) and the creation of the
// income-tax export object.
//
// The income-tax export class (the one that writes the DATA node) registers
// its creator with pcSetSyotokuzeiExportFactory at the program's start-up.
// Without a registered creator the wizard still starts and walks its pages,
// but the export object's data node raises an export error naming the income
// kind that has no reader, so the run fails with a message and never reports
// a file as written.

#include "wizard/ComDataExp.h"

#include <cstdint>
#include <functional>
#include <memory>

using TSyotokuzeiExportFactory = std::function<std::unique_ptr<TComDataExport>(
    const QString& exePath, const QString& expFilePath, int32_t functionId)>;

// Installs (or, with an empty function, removes) the income-tax export creator.
void pcSetSyotokuzeiExportFactory(TSyotokuzeiExportFactory factory);

// The export object of this program: the registered income-tax class, or the
// object without a data reader described above.
std::unique_ptr<TComDataExport> fnCreateSyotokuzeiDataExport(const QString& exePath, const QString& expFilePath,
                                                             int32_t functionId);

// The code and texts of the error raised when no reader exists for the kind.
constexpr int32_t kNoReaderErrorCode = 512;
QString fnNoReaderMessage(int32_t syotokuSyurui);

// Results of the run.
constexpr int kExportWritten = 1;
constexpr int kExportStoppedInfo = 3;
constexpr int kExportFailed = 4;
// The connection to the database server was lost during the export: nothing
// was shown, the caller gives the lost-connection message alone.
constexpr int kExportConnectionLost = 5;

// Writes the file: header nodes, the data node, then the save to
// exp.ExpFilePath (temporary file beside it, renamed over it). An
// EDataExportError stops the animation (stopAnimation, may be empty), is shown
// with its message and context (codes 6 and 16 as information, answering 3;
// any other code as an error, answering 4) and no file is written; when the
// database connection was lost during the run (platform::LastConnectionLoss)
// nothing is shown and the answer is kExportConnectionLost. Any other
// exception (a file that cannot be written) passes to the caller. When the
// file goes straight into the user's Documents folder myDoc and a new account
// has none yet, that one folder is made just before the save.
int fnRunExport(TComDataExport& exp, const std::function<void()>& stopAnimation, const QString& myDoc = QString());
