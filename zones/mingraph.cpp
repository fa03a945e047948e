// The minimal constraint graph: zero-cycle classes of clocks, the non-redundant bounds
// between class representatives, and one cycle through the members of each class.
#include "zones/mingraph.h"

#include <alloca.h>

#include <cassert>

#include "base/ints.h"

using dbm::at;
using dbm::constantOf;
using dbm::isFinite;
using dbm::raw_bound_t;

namespace {

inline void setBit(uint32_t* graph, uint32_t n, uint32_t i, uint32_t j)
{
    const size_t k = at(n, i, j);
    graph[k >> 5] |= 1u << (k & 31);
}

constexpr uint32_t kEndOfClass = ~0u;

}  // namespace

size_t dbm_minimal_graph(const raw_bound_t* dbm, uint32_t n, uint32_t* graph)
{
    if (n > 2) {
        return dbm_minimal_graph_core(dbm, n, graph);
    }
    if (n == 2) {
        // The lower bound (0, 1) always belongs; the upper bound (1, 0) when finite.
        if (isFinite(dbm[2])) {
            graph[0] = 6;
            return 2;
        }
        graph[0] = 2;
        return 1;
    }
    if (n == 1) {
        graph[0] = 0;
    }
    return 0;
}

size_t dbm_minimal_graph_core(const raw_bound_t* dbm, uint32_t n, uint32_t* graph)
{
    assert(n > 2 && n <= dbm::kMaxDimension);
    base::fillInts(graph, graph + dbm::graphWords(n), 0u);

    // Working storage on the stack: class representatives (from the front) and the member
    // chain, next[i] = next clock of i's class, kEndOfClass at the end, 0 while unassigned.
    auto* representatives = static_cast<uint32_t*>(alloca(2 * sizeof(uint32_t) * n));
    uint32_t* next = representatives + n;
    base::fillInts(representatives, representatives + 2 * size_t{n}, 0u);

    // Clocks whose difference is fixed (a zero cycle) form one class.
    uint32_t classes = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (next[i] != 0) {
            continue;
        }
        representatives[classes++] = i;
        uint32_t last = i;
        for (uint32_t j = i + 1; j < n; ++j) {
            const raw_bound_t ij = dbm[at(n, i, j)];
            const raw_bound_t ji = dbm[at(n, j, i)];
            if (isFinite(ij) && isFinite(ji) && constantOf(ij) + constantOf(ji) == 0) {
                next[last] = j;
                last = j;
            }
        }
        next[last] = kEndOfClass;
    }

    size_t count = 0;
    // Bounds between representatives that no third representative explains.
    for (uint32_t a = 0; a < classes; ++a) {
        const uint32_t ri = representatives[a];
        const raw_bound_t* rowI = dbm + at(n, ri, 0);
        for (uint32_t b = 0; b < classes; ++b) {
            const uint32_t rj = representatives[b];
            const raw_bound_t bound = rowI[rj];
            if (rj == ri || !isFinite(bound)) {
                continue;
            }
            bool redundant = false;
            for (uint32_t c = 0; c < classes && !redundant; ++c) {
                const uint32_t rk = representatives[c];
                if (rk == ri || rk == rj) {
                    continue;
                }
                const raw_bound_t first = rowI[rk];
                const raw_bound_t second = dbm[at(n, rk, rj)];
                redundant = isFinite(first) && isFinite(second) && bound >= dbm::addFinite(first, second);
            }
            if (!redundant) {
                setBit(graph, n, ri, rj);
                ++count;
            }
        }
    }

    // One cycle through the members of each class fixes every difference inside it.
    for (uint32_t a = 0; a < classes; ++a) {
        const uint32_t first = representatives[a];
        uint32_t member = first;
        while (next[member] != kEndOfClass) {
            setBit(graph, n, member, next[member]);
            ++count;
            member = next[member];
        }
        if (member != first) {
            setBit(graph, n, member, first);
            ++count;
        }
    }
    return count;
}

size_t dbm_minimal_graph_trim(const raw_bound_t* dbm, uint32_t n, uint32_t* graph, size_t count)
{
    for (uint32_t i = 1; i < n; ++i) {
        // A bound <= 0 or weaker says no more than x_i >= 0.
        if (dbm[i] > 0 && dbm::graphHas(graph, n, 0, i)) {
            graph[i >> 5] &= ~(1u << (i & 31));
            --count;
        }
    }
    return count;
}
