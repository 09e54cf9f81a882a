#pragma once
// Small helpers shared by the benchmarks: timing by the best of several runs,
// the peak resident memory of the process, and the closing "ratio R (bar B)"
// line whose result is the exit code.
//
// Times are the CPU time of the whole process (every thread, the embedded
// engine's included), not the wall clock: on a quiet machine the two agree
// for this work, which waits on no device (the database pages are cached
// after the warm-up), while on a machine shared with other jobs the CPU time
// stays the same where the wall clock swings with the load.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <vector>

namespace bench {

// Keeps the compiler from dropping the computation of v.
template <class T>
inline void keep(const T& v)
{
    asm volatile("" : : "r,m"(v) : "memory");
}

// CPU seconds used by the process so far.
inline double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// CPU seconds of the fastest of `runs` calls of f.
inline double bestOf(int runs, const std::function<void()>& f)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const double t0 = cpuSeconds();
        f();
        best = std::min(best, cpuSeconds() - t0);
    }
    return best;
}

// CPU seconds of the fastest call of each function, the functions called in
// turn `runs` times (f0, f1, ..., f0, f1, ...): a change in the machine's load
// during the measurement then reaches every figure of a ratio alike, where
// timing one function's runs after the other's would let it favour one side.
inline std::vector<double> bestOfInTurn(int runs, const std::vector<std::function<void()>>& fs)
{
    std::vector<double> best(fs.size(), 1e300);
    for (int i = 0; i < runs; ++i)
        for (size_t k = 0; k < fs.size(); ++k) {
            const double t0 = cpuSeconds();
            fs[k]();
            best[k] = std::min(best[k], cpuSeconds() - t0);
        }
    return best;
}

// Peak resident set of this process in MiB (VmHWM), -1 when unknown.
inline double peakMemoryMiB()
{
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    double kib = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            kib = std::atof(line + 6);
    std::fclose(f);
    return kib < 0 ? -1 : kib / 1024.0;
}

// Prints "ratio R (bar B)"; the exit code: 0 within the bar, 1 above it.
inline int ratioLine(double time, double floor, double bar)
{
    const double ratio = floor > 0 ? time / floor : 1e9;
    std::printf("ratio %.2f (bar %.1f)\n", ratio, bar);
    std::fflush(stdout);
    return ratio <= bar ? 0 : 1;
}

// One figure of a benchmark that holds several, each to a bar of its own.
struct Figure {
    const char* name;   // printed beside the ratio, e.g. "640 sub-accounts"
    double time;
    double floor;
    double bar;
};

// Prints "ratio R (<name>, bar B)" for every figure, then as the last line
// "ratio R (bar B)" of the figure nearest its bar (or furthest above it);
// the exit code: 0 when every figure is within its bar, 1 otherwise.
inline int ratioLines(const std::vector<Figure>& figures)
{
    int rc = 0;
    const Figure* worst = nullptr;
    double worstShare = -1;
    for (const Figure& f : figures) {
        const double ratio = f.floor > 0 ? f.time / f.floor : 1e9;
        std::printf("ratio %.2f (%s, bar %.1f)\n", ratio, f.name, f.bar);
        if (ratio > f.bar)
            rc = 1;
        if (ratio / f.bar > worstShare) {
            worstShare = ratio / f.bar;
            worst = &f;
        }
    }
    if (!worst)
        return 1;
    return ratioLine(worst->time, worst->floor, worst->bar) | rc;
}

} // namespace bench
