// The amount of work of a benchmark that fixes it (iterations, a model's size, a minimal time):
// the full one when measured, a small one in a smoke run (scripts/bench-smoke sets
// TOLMAR_BENCH_SMOKE), which only shows that the benchmark still builds and runs.
#pragma once

#include <cstdlib>

namespace bench {

inline bool smokeRun()
{
    static const bool smoke = std::getenv("TOLMAR_BENCH_SMOKE") != nullptr;
    return smoke;
}

// full when measured, smoke in a smoke run.
template <typename T>
T workSize(T full, T smoke)
{
    return smokeRun() ? smoke : full;
}

}  // namespace bench
