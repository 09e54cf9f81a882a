#pragma once
// Start a program and wait for it (the database tools, for example).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class QProcess;
class QUrl;

namespace platform {

// What every program started from here gets before it runs: the default
// signal mask (a parent may block its end signals on other threads) and no
// descriptor of this process but its standard input, output and error. The
// database engine opens its files without close-on-exec; a child that kept
// them would hold the data set open as long as it lives. `more` runs after
// that in the child (limits, say); it must be async-signal-safe, as the whole
// modifier is. Every QProcess of the program is prepared through here.
void prepareChildProcess(QProcess& process, std::function<void()> more = {});

// In the child between fork and exec: every descriptor from 3 on is marked
// close-on-exec (the ones a started program is handed are 0 to 2). Async-
// signal-safe.
void closeInheritedDescriptors();

// Starts the program without waiting for it (it outlives this one), prepared
// as above. False when it could not be started.
bool startDetachedProcess(const QString& program, const QStringList& arguments);

// Opens a web address or a local file with the desktop's program for it
// ("xdg-open"), started as above. False when the opener could not be started.
bool openExternally(const QUrl& url);
// Puts another opener in place of "xdg-open" (a host program with its own
// browser, the tests); an empty one restores "xdg-open". Returns the one
// installed before.
using UrlOpener = std::function<bool(const QUrl&)>;
UrlOpener setUrlOpener(UrlOpener opener);

struct ProcessOptions {
    QString program;
    QStringList arguments;
    QString workingDirectory;   // empty: the current folder
    int timeoutMs = 30000;      // < 0: wait without limit
    // "NAME=value" entries added to (or replacing in) the inherited environment;
    // the way to hand a program secrets that must not show on its command line.
    QStringList environment = {};
    // Asked a few times a second while the program runs: false kills it at
    // once (the work it does is no longer wanted, or the peer it works
    // against went silent). Empty: the program runs until it ends or times out.
    std::function<bool()> keepGoing = {};
};

struct ProcessResult {
    bool started = false;       // false: the program could not be started
    bool timedOut = false;      // the program was killed after the timeout
    bool stopped = false;       // the program was killed because keepGoing said so
    bool crashed = false;       // ended by a signal
    int exitCode = -1;          // valid when started, not timed out and not crashed
    QByteArray standardOutput;
    QByteArray standardError;
    QString errorText;          // why it failed to start or finish

    bool succeeded() const { return started && !timedOut && !stopped && !crashed && exitCode == 0; }
};

// Runs the program and waits for it; a program still running after the timeout,
// or once keepGoing answers false, is killed. Never throws.
ProcessResult runProcess(const ProcessOptions& options);

} // namespace platform
