#include "cells/tracing.h"

namespace {
// One thread does all the work; the hook is set before it starts.
Tracing::Hook installed_hook = nullptr;
} // namespace

void Tracing::set_hook(Hook hook)
{
    installed_hook = hook;
}

void Tracing::record(const char *stage, std::int64_t nanoseconds)
{
    if (installed_hook)
        installed_hook(stage, nanoseconds);
}
