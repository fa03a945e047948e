// Making pages present in batches. In a virtual machine a fault on the first touch of a page
// costs several microseconds; a page made present by one call for many costs a tenth of
// that. The big tables of a search (base/large_array.h) and the node pools
// (storage/pdalloc.h) use it for memory they are about to write.
#pragma once

#include <cstddef>

namespace base {

// Large arrays (base/large_array.h) from this size to below the huge-page size get a
// mapping of their own with every page present from the start: a table that grows by
// doubling is written all over at once. Smaller ones come from the heap.
inline constexpr size_t populateBytes = size_t{1} << 14;

// Makes the pages that hold [memory, memory + bytes) present and writable, leaving their
// contents as they are. Only advice: a system without it leaves the pages to their faults.
void populate(void* memory, size_t bytes) noexcept;

}  // namespace base
