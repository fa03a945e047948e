// Heap allocation counting for the model benchmarks: bench_model replaces the global
// operator new (model_allocations.cpp) so that each benchmark can report how many heap
// allocations its measured calls made.
#pragma once

#include <cstdint>

namespace model_bench {

// Number of calls of the global operator new so far.
uint64_t heapAllocations();

}  // namespace model_bench
