#pragma once
// The program's entry rules: the command line a parent program passes and the
// single-instance rules that keep the wizard from running beside the
// accounting application, its tools or another copy of itself.

#include "platform/os/NamedLock.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

// The command line. Started alone there is no argument. A parent program
// passes exactly one argument "window,message,function,path": the X11 window
// id of its window, the message number and the function number (whole
// numbers, not negative; the window id not 0) and the path of the
// intermediate file, which is everything after the third comma (so a path may
// hold commas) and must not be empty. Anything else is an invalid command line.
struct TWizardCommandLine {
    bool Valid = true;
    uint32_t PHandle = 0;     // 0 when started alone
    int32_t MessageID = 0;
    int32_t FunctionID = 0;
    QString ExpFilePath;
};

// args: the arguments without the program name.
TWizardCommandLine fnParseWizardCommandLine(const QStringList& args);

// The message shown for an invalid command line.
QString fnInvalidArgumentsMessage();

// The single-instance rules. The named locks "PELMORA000" (the accounting
// application), "PELMORA2_TOOLS" (its tools) and "SORVEL_RENDO" (this wizard)
// are tested in this order; the first one held refuses the start with its
// message. Otherwise the wizard takes "SORVEL_RENDO" and holds it as long as
// this object lives (the kernel drops it when the process ends in any way, so
// a dead process never blocks a new start).
class TWizardInstance {
public:
    TWizardInstance() = default;
    TWizardInstance(const TWizardInstance&) = delete;
    TWizardInstance& operator=(const TWizardInstance&) = delete;

    // Empty when the wizard may run (it then holds its lock); otherwise the
    // message of the refusal.
    QString Acquire();
    bool Holds() const { return FOwn && FOwn->isLocked(); }

private:
    std::unique_ptr<platform::NamedLock> FOwn;
};

// True when another holder has the named lock now, or it cannot be tested
// (the lock is not taken).
bool fnNamedLockHeld(const QString& name);
// The refusal when a start-up lock file cannot be opened.
QString fnLockFailedMessage();
