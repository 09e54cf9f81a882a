#include "masters/z5GassanCommand.h"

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
    return fnRunWithProgress(parent, caption, [&operation] { return operation(); });
}
