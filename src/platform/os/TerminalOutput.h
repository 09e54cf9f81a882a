#pragma once
// The database engine linked into this program prints some of its tools' text
// straight to the process's standard output and standard error (a restore of a
// backup cut short: "ERROR: Backup incomplete", "Exiting before completion
// due to errors"). The users read Japanese messages only; such text belongs
// in the log. captureTerminalOutput points file descriptors 1 and 2 at a pipe
// whose lines a thread of its own hands to the sink, one line at a time
// (without its line end), on that thread.

#include <QByteArray>

#include <functional>

namespace platform {

using TerminalOutputSink = std::function<void(const QByteArray& line)>;

// Returns a descriptor of the former standard error (for what must still reach
// the terminal), or -1 when nothing was set up (both are then left as they
// were). A second call while a capture is in place does nothing and returns -1.
int captureTerminalOutput(TerminalOutputSink sink);

// Puts the former standard output and error back; the lines still in the pipe
// reach the sink before this returns.
void releaseTerminalOutput();

} // namespace platform
