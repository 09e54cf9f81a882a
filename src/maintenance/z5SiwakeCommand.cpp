#include "maintenance/z5SiwakeCommand.h"

#include "common/uAccDbError.h"
#include "common/uAccMessage.h"
#include "maintenance/z5SiwakeIO.h"
#include "maintenance/z5SiwakeMessages.h"
#include "platform/db/IBError.h"
#include "ui/xBackgroundWork.h"

#include <exception>

namespace {

// The rejected lines, one per row with its line number, at most a screenful.
QString rejectedText(const TSiwakeTextIO& io)
{
    QStringList rows;
    const auto& lines = io.RejectedLines();
    const int shown = std::min<int>(static_cast<int>(lines.size()), 20);
    for (int i = 0; i < shown; ++i)
        rows << QStringLiteral("%1行目 %2-%3:%4")
                    .arg(lines[static_cast<size_t>(i)].LineNo)
                    .arg(lines[static_cast<size_t>(i)].Kind)
                    .arg(lines[static_cast<size_t>(i)].Number)
                    .arg(lines[static_cast<size_t>(i)].Reason);
    if (static_cast<int>(lines.size()) > shown)
        rows << QStringLiteral("…（ほか%1行）").arg(static_cast<int>(lines.size()) - shown);
    return rows.join(QLatin1Char('\r'));
}

// For the time of a command the engine's progress lines go to the progress
// window and its cancel button stops the engine, besides whatever the caller
// set on the object itself.
class TWindowHooks {
public:
    explicit TWindowHooks(TSiwakeTextIO& io) : FIo(io), FProgress(io.ProgressProc()), FCancel(io.CancelProc())
    {
        io.SetProgressProc([previous = FProgress](const QString& text) {
            fnSetProgressText(text);
            if (previous)
                previous(text);
        });
        io.SetCancelProc([previous = FCancel] { return fnProgressCancelled() || (previous && previous()); });
    }
    ~TWindowHooks()
    {
        FIo.SetProgressProc(FProgress);
        FIo.SetCancelProc(FCancel);
    }
    TWindowHooks(const TWindowHooks&) = delete;
    TWindowHooks& operator=(const TWindowHooks&) = delete;

private:
    TSiwakeTextIO& FIo;
    TSiwakeProgressProc FProgress;
    TSiwakeCancelProc FCancel;
};

TProgressOptions windowOf(const QString& caption)
{
    TProgressOptions options;
    options.Caption = caption;
    options.CancelButton = true;
    return options;
}

} // namespace

bool fnSiwakeInputCommand(QWidget* parent, TSiwakeTextIO& io, const QString& path, const QString& separator)
{
    bool read = false;
    TWindowHooks hooks(io);
    try {
        read = fnRunWithProgress(parent, windowOf(SiwakeMsg::ImportCaption), [&] { return io.fnSiwakeInput(path, separator); });
    } catch (const std::exception& e) {
        if (fnReportConnectionLoss(e, QStringLiteral("fnSiwakeInputCommand"), SiwakeMsg::ImportNothingWritten))
            return false;
        // A database error before the writer took a line (the check of the
        // file's earlier imports, the transaction's start): the engine's words
        // beside "nothing entered", not a refusal of the file's lines.
        if (const auto* ib = dynamic_cast<const EIBError*>(&e); ib && io.FileError().isEmpty()) {
            pcErrFbAccess(*ib, QStringLiteral("fnSiwakeInputCommand"), SiwakeMsg::ImportNothingWritten);
            return false;
        }
        // Database errors were reported by the writer; the rest is shown here.
        fnMessageDlg(io.FileError().isEmpty() ? SiwakeMsg::ImportRolledBack : io.FileError() + QLatin1Char('\r') +
                                                                                  SiwakeMsg::ImportNothingWritten,
                     mtError, {mbOK});
        return false;
    }
    if (!read) {
        if (!io.FileError().isEmpty())
            fnMessageDlg(io.FileError(), mtWarning, {mbOK});
        else if (io.Locked() && io.WriteLock)
            fnMessageDlg(SiwakeMsg::ImportLocked, mtWarning, {mbOK});
        else if (!io.ShougouOK())
            fnMessageDlg(SiwakeMsg::ImportOtherDataSet, mtWarning, {mbOK});
        return false;
    }
    if (io.ErrCount() > 0) {
        fnMessageDlg(io.FileError() + QStringLiteral("\r\r") + rejectedText(io), mtWarning, {mbOK});
        return false;
    }
    // The entries are in; what the user still has to know.
    if (!io.FileError().isEmpty())
        fnMessageDlg(io.FileError(), mtWarning, {mbOK});
    if (io.SkipCount() > 0)
        fnMessageDlg(SiwakeMsg::OtherBranchSkipped.arg(io.SkipCount()), mtInformation, {mbOK});
    return true;
}

bool fnSiwakeOutputCommand(QWidget* parent, TSiwakeTextIO& io, const QString& path, const QString& separator,
                           const QStringList& sql)
{
    TWindowHooks hooks(io);
    try {
        const bool written = fnRunWithProgress(parent, windowOf(SiwakeMsg::ExportCaption),
                                               [&] { return io.fnSiwakeOutput(path, separator, sql); });
        if (!written && io.WasCancelled())
            fnMessageDlg(io.FileError(), mtInformation, {mbOK});
        return written;
    } catch (const std::exception& e) {
        if (fnReportConnectionLoss(e, QStringLiteral("fnSiwakeOutputCommand"), SiwakeMsg::ExportFailed))
            return false;
        fnMessageDlg(io.FileError().isEmpty() ? SiwakeMsg::ExportFailed
                                              : SiwakeMsg::ExportFailed + QLatin1Char('\r') + io.FileError(),
                     mtError, {mbOK});
        return false;
    }
}
