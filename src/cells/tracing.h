#pragma once

#include <cstdint>

// Where the time of the long operations (opening, recalculating, saving) goes, for the benchmarks.
// A program that wants to know installs a hook; without one, a finished stage costs a null check,
// and nothing about timing appears in the interfaces of the classes that do the work.
class Tracing
{
public:
    // Called once for each finished stage, with its name ("open.read", "save.close") and time.
    using Hook = void (*)(const char *stage, std::int64_t nanoseconds);

    static void set_hook(Hook hook);
    static void record(const char *stage, std::int64_t nanoseconds);
};
