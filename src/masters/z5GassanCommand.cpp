#include "masters/z5GassanCommand.h"

#include "common/uAccDbError.h"
#include "ui/xBackgroundWork.h"

bool fnGassanCommand(QWidget* parent, TGassanDataCtl& ctl, const QString& caption, const std::function<bool()>& operation)
{
    struct Restore {
        TGassanDataCtl& ctl;
        std::function<void(const QString&)> old;
        ~Restore() { ctl.ProgressText = old; }
    } restore{ctl, ctl.ProgressText};
    const auto previous = ctl.ProgressText;
    ctl.ProgressText = [previous](const QString& text) {
        fnSetProgressText(text);
        if (previous)
            previous(text);
    };
    try {
        return fnRunWithProgress(parent, caption, [&operation] { return operation(); });
    } catch (const std::exception& e) {
        // The server lost on the way is told in the program's own words (the
        // application then ends, as they say); what the parent holds says how
        // far the run came (a run cut after its clear keeps its mark until a
        // run from the clear completes).
        if (fnReportConnectionLoss(e, QStringLiteral("fnGassanCommand"), caption))
            return false;
        throw;
    }
}
