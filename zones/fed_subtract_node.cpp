// Subtracting a DBM from one federation member: the member is cut along the facets of the
// subtracted DBM C, one facet per pass, into pairwise disjoint pieces outside C.
//
// Each pass picks the facet by a cost rule (an unbounded member side first, facets implied
// through a third clock last, otherwise the one that cuts deepest), splits off the piece
// beyond it and keeps the rest; the costs wrap in 32 bits as the rule is defined.
#include <algorithm>
#include <cassert>
#include <cstdint>

#include "zones/dbm.h"
#include "zones/fed.h"
#include "zones/internal/small_buffer.h"
#include "zones/zone_data.h"

namespace dbm {

namespace {

struct Facet
{
    uint32_t i;
    uint32_t j;
};

// Signed 32-bit arithmetic that wraps.
inline int32_t wrapAdd(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrapSub(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

constexpr int32_t kUnboundedCost = INT32_MIN + 2;  // 0x80000002
constexpr int32_t kImpliedCost = 0x7ffffffe;
constexpr int32_t kNoCost = INT32_MAX;

// The raw bound of the negation of b.
inline raw_bound_t negated(raw_bound_t b)
{
    return clampRaw(1 - int64_t{b});
}

// The cost of cutting Z along C's facet (i, j).
int32_t facetCost(const raw_bound_t* z, const raw_bound_t* c, uint32_t n, uint32_t i, uint32_t j)
{
    const raw_bound_t zij = z[size_t{i} * n + j];
    if (isInfinite(zij)) {
        return kUnboundedCost;
    }
    const int32_t u = c[size_t{i} * n + j] | 1;
    for (uint32_t k = 0; k < n; ++k) {
        if (k == i || k == j) {
            continue;
        }
        const raw_bound_t zik = z[size_t{i} * n + k];
        const raw_bound_t ckj = c[size_t{k} * n + j];
        if (isFinite(zik) && isFinite(ckj) && wrapSub(u, wrapAdd(zik | 1, ckj | 1)) >= 0) {
            return kImpliedCost;
        }
        const raw_bound_t cik = c[size_t{i} * n + k];
        const raw_bound_t zkj = z[size_t{k} * n + j];
        if (isFinite(cik) && isFinite(zkj) && wrapSub(u, wrapAdd(zkj | 1, cik | 1)) >= 0) {
            return kImpliedCost;
        }
    }
    return wrapSub(u, zij);
}

}  // namespace

uint64_t fed_t::subtractFromNode(fed_node_t* node, const raw_bound_t* c, uint32_t n, const uint32_t* graph,
                                 size_t graphCount, fed_node_t*& pieces)
{
    assert(graphCount >= 1 && !node->zone.isEmpty() && node->zone.getDimension() == n);
    pieces = nullptr;

    // The facets of C that cut Z, in increasing bit number.
    internal::small_buffer<Facet, 64> facets(graphCount);
    size_t count = 0;
    {
        const raw_bound_t* z = node->zone.getRaws();
        size_t seen = 0;
        for (size_t w = 0; seen < graphCount; ++w) {
            for (uint32_t bits = graph[w]; bits != 0 && seen < graphCount; bits &= bits - 1) {
                const size_t k = w * 32 + static_cast<size_t>(__builtin_ctz(bits));
                ++seen;
                if (c[k] < z[k]) {
                    facets[count++] = {static_cast<uint32_t>(k / n), static_cast<uint32_t>(k % n)};
                }
            }
        }
    }
    if (count == 0) {
        freeNode(node);
        return 0;
    }

    uint64_t made = 0;
    raw_bound_t* writable = nullptr;  // Z's bounds once they are private
    while (true) {
        const raw_bound_t* z = node->zone.getRaws();
        size_t chosen = 0;
        int32_t lowest = kNoCost;
        bool unboundedFound = false;
        size_t pos = 0;
        while (pos < count) {
            const auto [i, j] = facets[pos];
            const raw_bound_t cij = c[size_t{i} * n + j];
            if (int64_t{1} - cij >= z[size_t{j} * n + i]) {
                // The rest of Z lies outside C: it is the last piece.
                node->next = pieces;
                pieces = node;
                return made + 1;
            }
            if (cij >= z[size_t{i} * n + j]) {
                facets[pos] = facets[--count];
                if (count == 0) {
                    // The rest of Z lies inside C.
                    freeNode(node);
                    return made;
                }
                continue;
            }
            if (!unboundedFound) {
                const int32_t cost = facetCost(z, c, n, i, j);
                if (cost < lowest) {
                    lowest = cost;
                    chosen = pos;
                }
                unboundedFound = cost == kUnboundedCost;
            }
            ++pos;
        }

        const auto [i, j] = facets[chosen];
        facets[chosen] = facets[--count];
        const raw_bound_t cij = c[size_t{i} * n + j];
        if (writable == nullptr) {
            writable = node->zone.mutableRaws();
        }
        if (count == 0) {
            // The last facet: Z beyond it is the last piece.
            writable[size_t{j} * n + i] = negated(cij);
            dbm_close_pair(writable, n, j, i);
            node->next = pieces;
            pieces = node;
            return made + 1;
        }
        // Split: the piece beyond the facet, and Z keeps the side within it.
        zone_data_t* block = zone_data_t::make(n);
        raw_bound_t* piece = block->bounds();
        std::copy(writable, writable + size_t{n} * n, piece);
        piece[size_t{j} * n + i] = negated(cij);
        dbm_close_pair(piece, n, j, i);
        pieces = allocNode(pieces);
        pieces->zone = zone_t::adopt(block);
        ++made;
        writable[size_t{i} * n + j] = cij;
        dbm_close_pair(writable, n, i, j);
    }
}

}  // namespace dbm
