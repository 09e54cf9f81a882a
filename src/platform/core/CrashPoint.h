#pragma once
// Named moments inside an operation that changes or moves a data set, where a
// test may have the process killed outright (SIGKILL), to check that what the
// operation leaves behind is whole or marked and that a re-run completes.
//
// A no-op unless the process was started with the environment the crash tests
// set (NV_CRASH_AT, NV_CRASH_POINT_HIT, NV_CRASH_AT_HIT, NV_CRASH_TRACE); the
// first call reads it once, every later call costs one load and one branch.

namespace platform {

// Marks the moment `name` ("unit.step"). When armed for it, the process dies
// here, without unwinding, flushing or running any handler.
void crashPoint(const char* name);

// Tests only: a function called at every point, on the thread that reaches
// it, before any kill (a test stops a database server at a chosen step this
// way). Null removes it.
using CrashPointHook = void (*)(const char* name);
void setCrashPointHook(CrashPointHook hook);

} // namespace platform
