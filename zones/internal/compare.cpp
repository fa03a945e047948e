// The entry-wise comparison at the vector width chosen at start-up.
#include "zones/internal/compare.h"

namespace dbm::internal {

namespace {

[[gnu::target("avx2")]] relation_t compareEntriesWide(const raw_bound_t* a, const raw_bound_t* b, size_t count,
                                                      relation_t relation)
{
    return compareLanes<8>(a, b, count, relation);
}

// The first entry from `from` on where a is above b (Above) or below it; there is one.
template <bool Above>
[[gnu::always_inline]] inline uint32_t firstEntry(const raw_bound_t* a, const raw_bound_t* b, size_t from)
{
    size_t k = from;
    while (Above ? a[k] <= b[k] : a[k] >= b[k]) {
        ++k;
    }
    return static_cast<uint32_t>(k);
}

// locateEntries as compareLanes compares: the vectors only tell in which block (or in the
// entries after the last block) each kind of entry first occurs, and only when both occur
// is the first of each looked for, entry by entry from there.
template <uint32_t Lanes>
[[gnu::always_inline]] inline relation_t locateLanes(const raw_bound_t* a, const raw_bound_t* b, size_t count,
                                                     uint32_t* above, uint32_t* below)
{
    size_t aboveFrom = count;
    size_t belowFrom = count;
    if (count < Lanes) {
        if constexpr (Lanes > 4) {
            return locateLanes<Lanes / 2>(a, b, count, above, below);
        } else {
            for (size_t k = 0; k < count; ++k) {
                if (aboveFrom == count && a[k] > b[k]) {
                    aboveFrom = k;
                }
                if (belowFrom == count && a[k] < b[k]) {
                    belowFrom = k;
                }
            }
        }
    } else {
        using V = typename Vector<Lanes>::type;
        V up{};
        V down{};
        // Entries before `from` are known to hold no entry of a kind not yet found.
        auto found = [&](size_t from) {
            if (aboveFrom == count && anyLane<Lanes>(up)) {
                aboveFrom = from;
            }
            if (belowFrom == count && anyLane<Lanes>(down)) {
                belowFrom = from;
            }
            return aboveFrom < count && belowFrom < count;
        };
        constexpr size_t kBlock = 4 * Lanes;
        size_t k = 0;
        bool both = false;
        for (; k + kBlock <= count && !both; k += kBlock) {
            for (size_t v = 0; v < kBlock; v += Lanes) {
                compareVector(up, down, a + k + v, b + k + v);
            }
            both = found(k);
        }
        if (!both && k < count) {
            const size_t from = k;
            for (; k + Lanes <= count; k += Lanes) {
                compareVector(up, down, a + k, b + k);
            }
            if (k < count) {
                compareVector(up, down, a + count - Lanes, b + count - Lanes);
            }
            found(from);
        }
    }
    if (aboveFrom < count && belowFrom < count) {
        *above = firstEntry<true>(a, b, aboveFrom);
        *below = firstEntry<false>(a, b, belowFrom);
        return relation_different;
    }
    return survivingBits(relation_equal, aboveFrom < count, belowFrom < count);
}

[[gnu::target("avx2")]] relation_t locateEntriesWide(const raw_bound_t* a, const raw_bound_t* b, size_t count,
                                                     uint32_t* above, uint32_t* below)
{
    return locateLanes<8>(a, b, count, above, below);
}

}  // namespace

relation_t locateEntries(const raw_bound_t* a, const raw_bound_t* b, size_t count, uint32_t* above, uint32_t* below)
{
    return wideRelaxation ? locateEntriesWide(a, b, count, above, below) : locateLanes<4>(a, b, count, above, below);
}

relation_t compareEntries(const raw_bound_t* a, const raw_bound_t* b, size_t count, relation_t relation)
{
    return wideRelaxation ? compareEntriesWide(a, b, count, relation) : compareLanes<4>(a, b, count, relation);
}

}  // namespace dbm::internal
