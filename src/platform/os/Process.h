#pragma once
// Start a program and wait for it (the database tools, for example).

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace platform {

struct ProcessOptions {
    QString program;
    QStringList arguments;
    QString workingDirectory;   // empty: the current folder
    int timeoutMs = 30000;      // < 0: wait without limit
    // "NAME=value" entries added to (or replacing in) the inherited environment;
    // the way to hand a program secrets that must not show on its command line.
    QStringList environment = {};
};

struct ProcessResult {
    bool started = false;       // false: the program could not be started
    bool timedOut = false;      // the program was killed after the timeout
    bool crashed = false;       // ended by a signal
    int exitCode = -1;          // valid when started, not timed out and not crashed
    QByteArray standardOutput;
    QByteArray standardError;
    QString errorText;          // why it failed to start or finish

    bool succeeded() const { return started && !timedOut && !crashed && exitCode == 0; }
};

// Runs the program and waits for it; a program still running after the timeout
// is killed. Never throws.
ProcessResult runProcess(const ProcessOptions& options);

} // namespace platform
