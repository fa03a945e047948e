// Counts heap allocations in a benchmark executable: allocation_counting.cpp replaces the global
// operator new and delete with malloc and free plus counters. Link it into the executable
// (tolmar_bench_allocations); benchmarks report allocationCount() differences per operation.
#pragma once

#include <cstdint>

// Number of calls of the global operator new so far.
uint64_t allocationCount();
// Heap bytes taken through operator new and not yet given back, as malloc reserved them
// (its rounding included, its per-block header not).
uint64_t liveBytes();
