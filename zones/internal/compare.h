// The entry-wise comparison behind dbm_relation, dbm_is_subset and the relation of a DBM
// with an encoded full copy: which relation bits survive comparing two runs of raw bounds.
// Four 32-bit lanes at a time, or eight where the processor has AVX2 (the width the
// closures use, chosen at start-up); runs shorter than four go entry by entry. The answer is
// the scalar one on every input, since it only depends on whether some entry is above and
// some entry is below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zones/constraint.h"
#include "zones/internal/relax.h"

namespace dbm::internal {

// The relation bits of `relation` that survive count entries: the subset bit goes when some
// a[k] > b[k], the superset bit when some a[k] < b[k]. Returns soon after no bit is left.
relation_t compareEntries(const raw_bound_t* a, const raw_bound_t* b, size_t count, relation_t relation);

// compareEntries(a, b, count, relation_equal), and where it found its answer: when that is
// relation_different, *above becomes the index of the first entry with a[k] > b[k] and *below
// of the first with a[k] < b[k]; otherwise both are left as they were.
relation_t locateEntries(const raw_bound_t* a, const raw_bound_t* b, size_t count, uint32_t* above, uint32_t* below);

// Whether some lane of a comparison mask is set. The lanes are read as 64-bit elements of
// the vector itself, which keeps the test in registers (a copy to memory would store and
// reload the accumulators at every test).
template <uint32_t Lanes, class V = typename Vector<Lanes>::type>
[[gnu::always_inline]] inline bool anyLane(const V& v)
{
    const auto words = reinterpret_cast<const typename Vector<Lanes>::word_type&>(v);
    uint64_t any = 0;
    for (size_t k = 0; k < sizeof(V) / sizeof(uint64_t); ++k) {
        any |= words[k];
    }
    return any != 0;
}

// The bits of relation that survive one verdict: some entry above, some entry below.
[[gnu::always_inline]] inline relation_t survivingBits(relation_t relation, bool above, bool below)
{
    if (above) {
        relation &= ~relation_subset;
    }
    if (below) {
        relation &= ~relation_superset;
    }
    return relation;
}

// Marks the lanes of Lanes entries from a and b where a is above and where it is below.
template <class V>
[[gnu::always_inline]] inline void compareVector(V& above, V& below, const raw_bound_t* a, const raw_bound_t* b)
{
    V va;
    V vb;
    loadLanes(va, a);
    loadLanes(vb, b);
    above |= va > vb;
    below |= va < vb;
}

// compareEntries with vectors of at most Lanes lanes; a run whose length is no multiple of
// the vector ends with one vector over its last entries (comparing an entry twice changes
// nothing). The 8-lane form must run inside an AVX2 function.
template <uint32_t Lanes>
[[gnu::always_inline]] inline relation_t compareLanes(const raw_bound_t* a, const raw_bound_t* b, size_t count,
                                                      relation_t relation)
{
    if (count < Lanes) {
        if constexpr (Lanes > 4) {
            return compareLanes<Lanes / 2>(a, b, count, relation);
        } else {
            bool above = false;
            bool below = false;
            for (size_t k = 0; k < count; ++k) {
                above = above || a[k] > b[k];
                below = below || a[k] < b[k];
            }
            return survivingBits(relation, above, below);
        }
    } else {
        using V = typename Vector<Lanes>::type;
        V above{};
        V below{};
        // Blocks of four vectors between the tests for an early answer keep the tests cheap.
        constexpr size_t kBlock = 4 * Lanes;
        size_t k = 0;
        for (; k + kBlock <= count; k += kBlock) {
            for (size_t v = 0; v < kBlock; v += Lanes) {
                compareVector(above, below, a + k + v, b + k + v);
            }
            const relation_t left = survivingBits(relation, anyLane<Lanes>(above), anyLane<Lanes>(below));
            if (left == relation_different) {
                return left;
            }
        }
        for (; k + Lanes <= count; k += Lanes) {
            compareVector(above, below, a + k, b + k);
        }
        if (k < count) {
            compareVector(above, below, a + count - Lanes, b + count - Lanes);
        }
        return survivingBits(relation, anyLane<Lanes>(above), anyLane<Lanes>(below));
    }
}

}  // namespace dbm::internal
