/*
 * Counts the points a process reaches and kills it at the configured one. The settings are read
 * from the environment on first use and then stay fixed, while the hook and the hit counters are
 * atomics shared by all threads. A call runs the hook, then, if armed, counts the hit, decides,
 * writes the trace line and only then dies, so the trace also holds the fatal point.
 */
#include "platform/core/CrashPoint.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

struct CrashConfig {
    bool armed = false;
    std::string at;      // kill at this named point ...
    long pointHit = 1;   // ... the n-th time it is reached
    long atHit = 0;      // or at the n-th point of any name (0: none)
    std::string trace;   // file that receives every point reached, one a line
};

// The whole value must be a number: for "3x" strtol stops at the x and the fallback is returned.
long envLong(const char* name, long fallback)
{
    const char* v = std::getenv(name);
    if (!v || !*v)
        return fallback;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    return (end && *end == '\0') ? n : fallback;
}

const CrashConfig& config()
{
    static const CrashConfig c = [] {
        CrashConfig r;
        if (const char* v = std::getenv("NV_CRASH_AT"))
            r.at = v;
        if (const char* v = std::getenv("NV_CRASH_TRACE"))
            r.trace = v;
        r.pointHit = envLong("NV_CRASH_POINT_HIT", 1);
        r.atHit = envLong("NV_CRASH_AT_HIT", 0);
        // A trace file alone arms the points too: they are recorded and none kills.
        r.armed = !r.at.empty() || r.atHit > 0 || !r.trace.empty();
        return r;
    }();
    return c;
}

std::atomic<CrashPointHook> g_hook{nullptr};
std::atomic<long> g_hits{0};
std::atomic<long> g_namedHits{0};

void appendTrace(const std::string& file, const std::string& line)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const char* p = line.data();
    size_t left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        p += n;
        left -= static_cast<size_t>(n);
    }
    ::close(fd);
}

} // namespace

void setCrashPointHook(CrashPointHook hook)
{
    g_hook.store(hook);
}

void crashPoint(const char* name)
{
    if (const CrashPointHook hook = g_hook.load())
        hook(name);
    const CrashConfig& c = config();
    if (!c.armed)
        return;
    const long hit = ++g_hits;
    bool die = c.atHit > 0 && hit == c.atHit;
    // The order of these tests matters: the named counter rises only when the name matches. With
    // pointHit 2, the first match gives 1 and passes, the second gives 2 and dies.
    if (!c.at.empty() && c.at == name && ++g_namedHits == c.pointHit)
        die = true;
    if (!c.trace.empty())
        appendTrace(c.trace, std::string(die ? "killed " : "point ") + name + "\n");
    if (die) {
        ::kill(::getpid(), SIGKILL);
        // SIGKILL cannot be caught; should the call fail, end without any cleanup.
        std::_Exit(137);
    }
}

} // namespace platform
