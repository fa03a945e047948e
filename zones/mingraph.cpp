// The minimal constraint graph: zero-cycle classes of clocks, the non-redundant bounds
// between class representatives, and one cycle through the members of each class.
#include "zones/mingraph.h"

#include <alloca.h>
#include <immintrin.h>

#include <algorithm>
#include <cassert>

#include "base/ints.h"
#include "zones/internal/closure_contract.h"
#include "zones/internal/relax.h"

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

using dbm::internal::loadLanes;
using dbm::internal::storeLanes;
using dbm::internal::Vector;

// explainedLanes (below) of the loaded entries k of row rk and d of row ri, into out (by
// reference: an AVX2 function calls it too, and an AVX vector returned by value would have
// no agreed calling convention between the two).
template <uint32_t Lanes, bool NegativeM, class V = typename Vector<Lanes>::type>
[[gnu::always_inline]] inline void explainedEntries(V& out, const V& k, const V& d, const V& mEven, const V& mOdd,
                                                    const V& limit)
{
    using U = typename Vector<Lanes>::unsigned_type;
    const V kEven = k & ~1;
    V s = (V)((U)mEven + (U)kEven) | (k & mOdd);
    if constexpr (NegativeM) {
        s ^= (s ^ INT32_MIN) & (kEven < limit);
        out = (k < dbm::kInfinity) & (s <= d);
    } else {
        out = (kEven < limit) & (s <= d);
    }
}

// The lanes (all bits set) of the Lanes columns from c whose bound rowI[c] is at or above
// the path through clock k, rowI[k] (+) rowK[c] with m = rowI[k] finite and rowK[c] finite,
// the sum exact and clamped as dbm::addFinite clamps it. The sums are those of relaxLanes
// (internal/relax.h), written again here: sharing a helper with it made the closures 2-5%
// slower. With m >= 0 the path is finite exactly when rowK[c] & ~1 is below
// infinity - (m & ~1); with m < 0 only a sum below INT32_MIN is possible, which explains
// every bound. Into out, by reference as explainedEntries.
template <uint32_t Lanes, bool NegativeM, class V = typename Vector<Lanes>::type>
[[gnu::always_inline]] inline void explainedLanes(V& out, const raw_bound_t* rowI, const raw_bound_t* rowK, uint32_t c,
                                                  const V& mEven, const V& mOdd, const V& limit)
{
    V k;
    V d;
    loadLanes(k, rowK + c);
    loadLanes(d, rowI + c);
    explainedEntries<Lanes, NegativeM>(out, k, d, mEven, mOdd, limit);
}

// The vector constants of explainedLanes for m, as relaxRowLanes makes them.
template <uint32_t Lanes, bool NegativeM, class V = typename Vector<Lanes>::type>
[[gnu::always_inline]] inline void pathConstants(raw_bound_t m, V& mEven, V& mOdd, V& limit)
{
    const int64_t start = NegativeM ? int64_t{INT32_MIN} : int64_t{dbm::kInfinity};
    mEven = V{} + (m & ~1);
    mOdd = V{} + (m & 1);
    limit = V{} + static_cast<int32_t>(start - (m & ~1));
}

// ORs the explained lanes of every column into explained[]; a last vector over the final
// entries marks some entries twice, which changes nothing. Column k itself is marked too
// (the caller restores it). Rows of at least Lanes entries.
template <uint32_t Lanes, bool NegativeM>
[[gnu::always_inline]] inline void explainRow(const raw_bound_t* rowI, const raw_bound_t* rowK, raw_bound_t m,
                                              uint32_t n, int32_t* explained)
{
    using V = typename Vector<Lanes>::type;
    V mEven;
    V mOdd;
    V limit;
    pathConstants<Lanes, NegativeM>(m, mEven, mOdd, limit);
    for (uint32_t c = 0;; c += Lanes) {
        const uint32_t at = std::min(c, n - Lanes);
        V mark;
        loadLanes(mark, explained + at);
        V lanes;
        explainedLanes<Lanes, NegativeM>(lanes, rowI, rowK, at, mEven, mOdd, limit);
        mark |= lanes;
        storeLanes(explained + at, mark);
        if (at + Lanes >= n) {
            break;
        }
    }
}

// Sets the bits of row ri for the representatives rj whose bound is finite and not
// explained (explained(rj) false); returns their number.
template <typename Explained>
[[gnu::always_inline]] inline size_t keepUnexplained(uint32_t n, uint32_t ri, const raw_bound_t* rowI,
                                                     const uint32_t* representatives, uint32_t classes,
                                                     Explained explained, uint32_t* graph)
{
    size_t count = 0;
    for (uint32_t b = 0; b < classes; ++b) {
        const uint32_t rj = representatives[b];
        if (rj != ri && isFinite(rowI[rj]) && !explained(rj)) {
            setBit(graph, n, ri, rj);
            ++count;
        }
    }
    return count;
}

// The bounds of row ri between representatives that no third representative explains: a
// bound (ri, rj) is redundant when some representative rk other than ri and rj has both
// (ri, rk) and (rk, rj) finite and (ri, rj) >= (ri, rk) (+) (rk, rj). Each rk is tried for
// all columns at once, a vector at a time; rows of 8 to 16 entries keep the marks in two
// 8-lane vectors (the second over the last 8 columns; with 4 lanes the marks in memory were
// as fast). Returns the number of bits set. The 8-lane form must run inside an AVX2
// function.
template <uint32_t Lanes>
[[gnu::always_inline]] inline size_t representativeEdges(const raw_bound_t* dbm, uint32_t n, uint32_t ri,
                                                         const uint32_t* representatives, uint32_t classes,
                                                         int32_t* explained, uint32_t* graph)
{
    if constexpr (Lanes > 4) {
        if (n < Lanes) {
            return representativeEdges<Lanes / 2>(dbm, n, ri, representatives, classes, explained, graph);
        }
    }
    const raw_bound_t* rowI = dbm + at(n, ri, 0);
    // Calls f(rk, m, rowK) for every representative rk other than ri whose bound m = (ri, rk)
    // is finite, rowK its row.
    auto forEachPivot = [&](auto&& f) {
        for (uint32_t c = 0; c < classes; ++c) {
            const uint32_t rk = representatives[c];
            const raw_bound_t m = rowI[rk];
            if (rk != ri && isFinite(m)) {
                f(rk, m, dbm + at(n, rk, 0));
            }
        }
    };
    if (n < Lanes) {
        // Fewer than four clocks: entry by entry.
        for (uint32_t c = 0; c < n; ++c) {
            explained[c] = 0;
        }
        forEachPivot([&](uint32_t rk, raw_bound_t m, const raw_bound_t* rowK) {
            for (uint32_t j = 0; j < n; ++j) {
                if (j != rk && isFinite(rowK[j]) && rowI[j] >= dbm::addFinite(m, rowK[j])) {
                    explained[j] = -1;
                }
            }
        });
    } else if (Lanes > 4 && n <= 2 * Lanes) {
        using V = typename Vector<Lanes>::type;
        const uint32_t second = n - Lanes;
        V columns0;
        for (uint32_t l = 0; l < Lanes; ++l) {
            columns0[l] = static_cast<int32_t>(l);
        }
        const V columns1 = columns0 + static_cast<int32_t>(second);
        V mark0{};
        V mark1{};
        forEachPivot([&](uint32_t rk, raw_bound_t m, const raw_bound_t* rowK) {
            V mEven;
            V mOdd;
            V limit;
            const V notK0 = columns0 != static_cast<int32_t>(rk);
            const V notK1 = columns1 != static_cast<int32_t>(rk);
            V lanes0;
            V lanes1;
            if (m < 0) {
                pathConstants<Lanes, true>(m, mEven, mOdd, limit);
                explainedLanes<Lanes, true>(lanes0, rowI, rowK, 0, mEven, mOdd, limit);
                explainedLanes<Lanes, true>(lanes1, rowI, rowK, second, mEven, mOdd, limit);
            } else {
                pathConstants<Lanes, false>(m, mEven, mOdd, limit);
                explainedLanes<Lanes, false>(lanes0, rowI, rowK, 0, mEven, mOdd, limit);
                explainedLanes<Lanes, false>(lanes1, rowI, rowK, second, mEven, mOdd, limit);
            }
            mark0 |= lanes0 & notK0;
            mark1 |= lanes1 & notK1;
        });
        // The overlapping columns hold the same marks in both.
        storeLanes(explained + second, mark1);
        storeLanes(explained, mark0);
    } else {
        base::fillInts(explained, explained + n, 0);
        forEachPivot([&](uint32_t rk, raw_bound_t m, const raw_bound_t* rowK) {
            // The path through rk explains no bound (ri, rk) itself.
            const int32_t kept = explained[rk];
            if (m < 0) {
                explainRow<Lanes, true>(rowI, rowK, m, n, explained);
            } else {
                explainRow<Lanes, false>(rowI, rowK, m, n, explained);
            }
            explained[rk] = kept;
        });
    }
    return keepUnexplained(
        n, ri, rowI, representatives, classes, [explained](uint32_t rj) { return explained[rj] != 0; }, graph);
}

// representativeEdges for rows of 5 to 8 entries, each row one 8-lane vector whose lanes
// past the row are neither read nor written, the marks in a register and then a bit set:
// the zones of a handful of clocks (a critical region of 4 to 6 processes, whose new zones
// all take a minimal graph) took two overlapping 4-lane vectors per pivot and the marks in
// memory below 8 entries, and two equal 8-lane vectors at 8.
[[gnu::target("avx2"), gnu::always_inline]] inline size_t shortRowEdges(const raw_bound_t* dbm, uint32_t n, uint32_t ri,
                                                                        const uint32_t* representatives,
                                                                        uint32_t classes, uint32_t* graph)
{
    using V = Vector<8>::type;
    const V columns = {0, 1, 2, 3, 4, 5, 6, 7};
    const __m256i inside = (__m256i)(columns < static_cast<int32_t>(n));
    const raw_bound_t* rowI = dbm + at(n, ri, 0);
    const V d = (V)_mm256_maskload_epi32(rowI, inside);
    V mark{};
    for (uint32_t c = 0; c < classes; ++c) {
        const uint32_t rk = representatives[c];
        const raw_bound_t m = rowI[rk];
        if (rk == ri || !isFinite(m)) {
            continue;
        }
        const V k = (V)_mm256_maskload_epi32(dbm + at(n, rk, 0), inside);
        V mEven;
        V mOdd;
        V limit;
        // The path through rk explains no bound (ri, rk) itself.
        const V notK = columns != static_cast<int32_t>(rk);
        V explained;
        if (m < 0) {
            pathConstants<8, true>(m, mEven, mOdd, limit);
            explainedEntries<8, true>(explained, k, d, mEven, mOdd, limit);
        } else {
            pathConstants<8, false>(m, mEven, mOdd, limit);
            explainedEntries<8, false>(explained, k, d, mEven, mOdd, limit);
        }
        mark |= explained & notK;
    }
    const uint32_t explained = static_cast<uint32_t>(_mm256_movemask_ps((__m256)mark));
    return keepUnexplained(
        n, ri, rowI, representatives, classes, [explained](uint32_t rj) { return (explained >> rj & 1) != 0; }, graph);
}

[[gnu::target("avx2")]] size_t representativeEdgesWide(const raw_bound_t* dbm, uint32_t n, uint32_t ri,
                                                       const uint32_t* representatives, uint32_t classes,
                                                       int32_t* explained, uint32_t* graph)
{
    if (n > 4 && n <= 8) {
        return shortRowEdges(dbm, n, ri, representatives, classes, graph);
    }
    return representativeEdges<8>(dbm, n, ri, representatives, classes, explained, graph);
}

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
    // The graph is that of a closed, non-empty DBM: the square check on every call, the full
    // one on a sample (the stores encode every zone they keep through here).
    TOLMAR_EXPENSIVE_ASSERT(dbm::internal::meetsClosureContract(dbm, n));
    TOLMAR_SAMPLED_CLOSURE_ASSERT(dbm, n, 64);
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
    auto* explained = static_cast<int32_t*>(alloca(sizeof(int32_t) * n));
    for (uint32_t a = 0; a < classes; ++a) {
        count += dbm::internal::wideRelaxation
                     ? representativeEdgesWide(dbm, n, representatives[a], representatives, classes, explained, graph)
                     : representativeEdges<4>(dbm, n, representatives[a], representatives, classes, explained, graph);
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
