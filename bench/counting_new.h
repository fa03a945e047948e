// A replacement of the global operator new that counts heap allocations, for benchmarks
// that show a hot path allocates nothing. Link counting_new.cpp into the benchmark.
#pragma once

#include <cstdint>

namespace bench_support {

// Allocations through operator new since the program started.
uint64_t heapAllocations();

}  // namespace bench_support
