#include "platform/os/Process.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>
#include <pthread.h>

namespace platform {

ProcessResult runProcess(const ProcessOptions& options)
{
    ProcessResult r;
    QProcess p;
    // A program started from here gets the default signal mask: a parent
    // that takes its end signals on a thread of its own blocks them elsewhere.
    p.setChildProcessModifier([] {
        sigset_t none;
        sigemptyset(&none);
        ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
    });
    if (!options.workingDirectory.isEmpty())
        p.setWorkingDirectory(options.workingDirectory);
    if (!options.environment.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& entry : options.environment) {
            const qsizetype eq = entry.indexOf(QLatin1Char('='));
            if (eq > 0)
                env.insert(entry.left(eq), entry.mid(eq + 1));
        }
        p.setProcessEnvironment(env);
    }
    p.start(options.program, options.arguments);
    if (!p.waitForStarted(options.timeoutMs < 0 ? -1 : qMax(options.timeoutMs, 1000))) {
        r.errorText = p.errorString();
        return r;
    }
    r.started = true;
    p.closeWriteChannel();
    if (!p.waitForFinished(options.timeoutMs < 0 ? -1 : options.timeoutMs)) {
        r.timedOut = true;
        r.errorText = QStringLiteral("%1 did not finish within %2 ms").arg(options.program).arg(options.timeoutMs);
        p.kill();
        p.waitForFinished(5000);
    } else if (p.exitStatus() == QProcess::CrashExit) {
        r.crashed = true;
        r.errorText = p.errorString();
    } else {
        r.exitCode = p.exitCode();
    }
    r.standardOutput = p.readAllStandardOutput();
    r.standardError = p.readAllStandardError();
    return r;
}

} // namespace platform
