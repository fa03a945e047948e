// The compact encoding in which the state stores keep zones: a short sequence of 32-bit
// words whose first word, the header, says how the rest is laid out.
//
// Header: bits 0-15 the dimension n; bit 16 values are 16-bit raw bounds (two per word,
// first in the low half, 32766 meaning infinity) instead of 32-bit ones; bit 17 minimal
// values located by a list of index pairs instead of a bit matrix; bit 18 the values are
// the trimmed minimal graph instead of a full copy; bits 19-20 the index width of a pair
// list (4, 8 or 16 bits per index); bit 21 the constraint count is word 1, else it is
// bits 22-31. Bits 16-18 form the format: 0/1 full copy, 4/5 bit matrix, 6/7 pair list,
// 2 and 3 invalid. n | 0x60000 alone is the unconstrained zone of dimension n.
//
// Writers allocate once through a caller's callback, with room for a caller-defined number
// of words in front of the header, and return the start of that allocation. Inputs to the
// readers are trusted; an invalid format ends the process (exit status 2) with one line on
// standard error, the zone library's only fatal error.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zones/bound.h"

namespace dbm {

// Hands out count writable 32-bit words; allocator is the caller's context
// (base::DataAllocator::allocateWords has this type).
using allocator_function_t = uint32_t* (*)(size_t count, void* allocator);

}  // namespace dbm

// Encodes the closed, non-empty dbm: a full copy, or with useGraph the smallest layout of
// its trimmed minimal graph; 16-bit values when try16 is set and every bound fits. n <= 2
// always takes the small forms. Returns the allocation; the header is at reserved words in.
uint32_t* dbm_min_write(const dbm::raw_bound_t* dbm, uint32_t n, bool useGraph, bool try16, size_t reserved,
                        void* context, dbm::allocator_function_t allocate);

// As dbm_min_write with useGraph, for the minimal graph (bit matrix, count) that the caller
// computed. Trims graph in place, so callers pass a copy of a cached matrix.
uint32_t* dbm_min_write_graph(const dbm::raw_bound_t* dbm, uint32_t n, uint32_t* graph, size_t count, bool try16,
                              size_t reserved, void* context, dbm::allocator_function_t allocate);

// Encoding of a DBM of dimension n <= 2: the single word n for n <= 1; for n = 2 the
// unconstrained word, else the 16-bit full copy when both bounds fit, else the 32-bit one.
uint32_t* dbm_min_write_small(const dbm::raw_bound_t* dbm, uint32_t n, void* context,
                              dbm::allocator_function_t allocate, size_t reserved);

// Writes the trimmed graph (count > 0) of dbm (n > 2) in the smallest layout: full copy,
// bit matrix or pair list, ties going to that order. use16 asks for 16-bit values, which
// every bound of dbm must fit.
uint32_t* dbm_min_write_minimal(const dbm::raw_bound_t* dbm, uint32_t n, const uint32_t* graph, size_t count,
                                bool use16, void* context, dbm::allocator_function_t allocate, size_t reserved);

// The dimension in the header.
inline uint32_t dbm_min_dimension(const uint32_t* encoding)
{
    return encoding[0] & 0xffff;
}

// Number of words of the encoding, header included (the reserved words in front excluded).
size_t dbm_min_size(const uint32_t* encoding);

// Decodes into dbm (room for n * n bounds) and returns n. The result is closed.
uint32_t dbm_min_read(dbm::raw_bound_t* dbm, const uint32_t* encoding);

// dbm := the convex hull of dbm and the encoded zone, both of dimension n; scratch has room
// for n * n bounds. Nothing for n <= 1.
void dbm_min_read_union(dbm::raw_bound_t* dbm, uint32_t n, const uint32_t* encoding, dbm::raw_bound_t* scratch);
