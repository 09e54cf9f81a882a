/*
 * Redirects standard output and error into a pipe and feeds its lines to a callback on a reader
 * thread. Capture saves both descriptors, swaps in the pipe and starts the thread; release swaps
 * them back, which ends the pipe, and joins the thread. One mutex covers both, and gSaved >= 0
 * marks a capture in place. As release waits for the thread under that mutex, the sink must call
 * neither function.
 */
#include "platform/os/TerminalOutput.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

std::mutex gMutex;
// Never destroyed: the program ends with the reader still waiting on the pipe
// (a joinable thread destroyed at exit would end the program abnormally).
std::thread* gReader = nullptr;
int gSaved = -1;     // the former standard error
int gSavedOut = -1;  // the former standard output

void readLines(int fd, TerminalOutputSink sink)
{
    QByteArray pending;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        pending.append(buf, n);
        // One read may bring several lines or part of one; the rest waits in pending for the next
        // read.
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            if (!line.isEmpty())
                sink(line);
        }
    }
    if (!pending.isEmpty())
        sink(pending);
    ::close(fd);
}

} // namespace

int captureTerminalOutput(TerminalOutputSink sink)
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (gSaved >= 0 || !sink)
        return -1;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    // The copies get numbers from 3 up, so they never land on a standard descriptor that happens
    // to be closed.
    const int savedOut = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    const int savedErr = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (savedOut < 0 || savedErr < 0) {
        for (int fd : {savedOut, savedErr, fds[0], fds[1]})
            if (fd >= 0)
                ::close(fd);
        return -1;
    }
    // Text buffered so far belongs to the terminal and must leave before the descriptors change.
    std::fflush(stdout);
    std::fflush(stderr);
    if (::dup2(fds[1], STDOUT_FILENO) < 0 || ::dup2(fds[1], STDERR_FILENO) < 0) {
        ::dup2(savedOut, STDOUT_FILENO);
        ::dup2(savedErr, STDERR_FILENO);
        for (int fd : {savedOut, savedErr, fds[0], fds[1]})
            ::close(fd);
        return -1;
    }
    ::close(fds[1]);
    // Descriptors 1 and 2 now hold this process's write ends; restoring them later gives the
    // reader its end of file.
    gSaved = savedErr;
    gSavedOut = savedOut;
    gReader = new std::thread(readLines, fds[0], std::move(sink));
    return savedErr;
}

void releaseTerminalOutput()
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (gSaved < 0)
        return;
    // The pipe's last writers go: the reader drains it and ends.
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(gSavedOut, STDOUT_FILENO);
    ::dup2(gSaved, STDERR_FILENO);
    ::close(gSavedOut);
    ::close(gSaved);
    gSaved = gSavedOut = -1;
    if (gReader) {
        gReader->join();
        delete gReader;
        gReader = nullptr;
    }
}

} // namespace platform
