// Copy on write when the memory runs out: a handle that shares a zone, a federation or a
// federation map and must copy it before it writes keeps its share when the copy finds no
// memory, so that both holders read what they held and each gives its share back once (a
// share given up before the copy was made was given up twice).
//
// The allocations are made to fail with the budget of tests/support/memory_budget.h, at
// every point of each operation in turn; the pools are drained first, so that a copy has to
// ask the system.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "tests/support/memory_budget.h"
#include "zones/fed.h"
#include "zones/fed_map.h"
#include "zones/fed_pool.h"
#include "zones/tests/fed_grid_testing.h"
#include "zones/tests/zone_testing.h"
#include "zones/zone_pool.h"

namespace {

using namespace dbm;
using namespace dbm::testing;

constexpr std::size_t any_bytes = std::numeric_limits<std::size_t>::max();
constexpr std::uint64_t any_count = std::numeric_limits<std::uint64_t>::max();

// Two clocks: lo <= x <= hi, y free.
zone_t box(int32_t lo, int32_t hi)
{
    return zoneOf(3, {leq(0, 1, -lo), leq(1, 0, hi)});
}

// What the pools hold back, taken so that the next take asks the system; given back at the end.
class drained_pools
{
public:
    drained_pools()
    {
        for (chunk_pool* pool : {&dbm_fed_node_pool_get(), &dbm_fed_data_pool_get()}) {
            while (pool->freeList != nullptr) taken.push_back({pool, pool->take()});
        }
        while (dbm_pool_get().freeListHead(3) != nullptr) blocks.push_back(box(0, 1));
    }
    drained_pools(const drained_pools&) = delete;
    drained_pools& operator=(const drained_pools&) = delete;
    ~drained_pools()
    {
        for (const auto& [pool, element] : taken) pool->give(element);
    }

private:
    std::vector<std::pair<chunk_pool*, void*>> taken;
    std::vector<zone_t> blocks;
};

// The members of a federation as text, in order.
std::string text_of(const fed_t& f)
{
    std::string text;
    for (const zone_t& z : f) {
        const Dbm bounds = boundsOf(z);
        for (const raw_bound_t b : bounds.b) text += std::to_string(b) + " ";
        text += "| ";
    }
    return text;
}

// Runs write on a second holder of what first holds, with the allocations stopping after k,
// for k = 0, 1, ... until write needs no more. Wherever write fails, first still reads as
// before once the second holder is gone, and the pools hold what they held before it.
template <typename Holder>
void fails_cleanly_at_every_point(const std::function<Holder()>& make,
                                  const std::function<std::string(const Holder&)>& read,
                                  const std::function<void(Holder&)>& write)
{
    bool written = false;
    for (std::uint64_t k = 0; !written; ++k) {
        SCOPED_TRACE("allocations stopped after " + std::to_string(k));
        const drained_pools drained;
        const Holder first = make();
        const std::string before = read(first);
        const std::size_t nodes = dbm_fed_node_pool_get().elementsInUse();
        const std::size_t bodies = dbm_fed_data_pool_get().elementsInUse();
        {
            Holder second = first;
            memory_budget::limit(any_bytes, k);
            try {
                write(second);
                written = true;
            } catch (const std::bad_alloc&) {
                // What second reads now is whatever the write left: a valid value, no more.
            }
            memory_budget::limit(any_bytes, any_count);
        }
        // The second holder is gone: what first holds is still there, nothing else is.
        EXPECT_EQ(before, read(first));
        EXPECT_EQ(nodes, dbm_fed_node_pool_get().elementsInUse());
        EXPECT_EQ(bodies, dbm_fed_data_pool_get().elementsInUse());
        ASSERT_LT(k, 10000u) << "the write never succeeds";
    }
}

TEST(CopyOnWriteWithoutMemory, ASharedZoneKeepsItsShare)
{
    fails_cleanly_at_every_point<zone_t>([] { return box(1, 5); }, [](const zone_t& z) { return text_of(fed_t(z)); },
                                         [](zone_t& z) { z.constrain(1, 0, boundLE(3)); });
}

TEST(CopyOnWriteWithoutMemory, ASharedFederationKeepsItsShare)
{
    const auto make = [] {
        fed_t f(box(1, 2));
        f.addZone(box(4, 6));
        return f;
    };
    const auto read = [](const fed_t& f) { return text_of(f); };
    const std::vector<std::function<void(fed_t&)>> writes{
        [](fed_t& f) { f.delay(); },
        [](fed_t& f) { f.addZone(box(8, 9)); },
        [](fed_t& f) { f.setZone(box(0, 7)); },
        [](fed_t& f) { f = fed_t(box(3, 3)); },
    };
    for (const auto& write : writes) fails_cleanly_at_every_point<fed_t>(make, read, write);
}

TEST(CopyOnWriteWithoutMemory, ASharedFederationMapKeepsItsRecord)
{
    const auto make = [] {
        fed_map_t map(3);
        for (uint64_t key = 1; key <= 3; ++key) {
            fed_t f(box(static_cast<int32_t>(2 * key), static_cast<int32_t>(2 * key + 1)));
            map.add(key, f);
        }
        return map;
    };
    const auto read = [](const fed_map_t& map) {
        std::string text;
        for (uint64_t key = 1; key <= 4; ++key) {
            const fed_t* f = map.find(key);
            text += f == nullptr ? "none; " : text_of(*f) + "; ";
        }
        return text;
    };
    fails_cleanly_at_every_point<fed_map_t>(make, read, [](fed_map_t& map) {
        fed_t f(box(20, 21));
        map.add(4, f);
    });
}

}  // namespace
