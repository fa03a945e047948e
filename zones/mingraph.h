// The minimal constraint graph of a closed, non-empty DBM: the bounds that do not follow
// from the others through a third clock, from which closure gives back the whole DBM.
//
// The graph is a bit matrix of (n * n + 31) / 32 words: the bound (i, j) is bit i * n + j,
// in word k / 32 at bit k mod 32 from the least significant bit. The bounds themselves are
// those of the DBM; the graph only selects them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zones/bound.h"

namespace dbm {

// Words of the bit matrix of a DBM of dimension n.
constexpr size_t graphWords(uint32_t n)
{
    return (size_t{n} * n + 31) / 32;
}

inline bool graphHas(const uint32_t* graph, uint32_t n, uint32_t i, uint32_t j)
{
    const size_t k = size_t{i} * n + j;
    return (graph[k >> 5] >> (k & 31)) & 1u;
}

}  // namespace dbm

// Writes the graph of dbm into the bit matrix and returns its number of constraints.
size_t dbm_minimal_graph(const dbm::raw_bound_t* dbm, uint32_t n, uint32_t* graph);
// The general case of dbm_minimal_graph, for n > 2; clears the whole matrix first.
size_t dbm_minimal_graph_core(const dbm::raw_bound_t* dbm, uint32_t n, uint32_t* graph);
// Removes from a graph the lower bounds x_i >= 0 that non-negative clocks imply, and
// returns the new count (the count unchanged for n < 2).
size_t dbm_minimal_graph_trim(const dbm::raw_bound_t* dbm, uint32_t n, uint32_t* graph, size_t count);
