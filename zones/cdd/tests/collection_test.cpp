// Collections in the middle of work: diagrams held in handles stay intact, and cached
// conjunctions never outlive the nodes they name.
#include <gtest/gtest.h>

#include <vector>

#include "zones/cdd/cdd.h"
#include "zones/cdd/tests/cdd_testing.h"

using namespace cdd_testing;

namespace {

size_t deadNodes()
{
    size_t dead = 0;
    cdd_pool_stats s{};
    for (uint32_t k = 2; k <= 64; ++k) {
        if (cdd_pool_statistics(k, &s)) {
            dead += s.dead;
        }
    }
    return dead;
}

}  // namespace

TEST(CddCollection, HeldDiagramsSurviveCollectionsAndReuse)
{
    useClocks(3);
    dbm::testing::RandomZones random(43);
    const Grid grid{3, 2, 5};
    struct Held
    {
        std::vector<Dbm> zones;
        cdd_handle diagram;
    };
    std::vector<Held> held;
    size_t collected = 0;
    for (int round = 0; round < 60; ++round) {
        Held h;
        h.zones = randomUnion(random, 3, 1 + round % 3, 4);
        h.diagram = diagramOf(h.zones, 3);
        held.push_back(h);
        // Work that leaves garbage behind: conjunctions taken and dropped, and results
        // that are never referenced at all.
        for (size_t k = 0; k + 1 < held.size(); k += 3) {
            (void)(held[k].diagram & !h.diagram).reduced();
            (void)cdd_and(held[k].diagram.value(), h.diagram.value());
        }
        if (round % 7 == 0) {
            collected += deadNodes();
            cdd_gc();
            EXPECT_EQ(deadNodes(), 0u);
        }
        if (held.size() > 8) {
            held.erase(held.begin() + random.uniform(0, 7));
        }
        // Every held diagram still denotes its union, and the conjunction of two of them
        // (possibly from the cache) is right.
        for (const Held& x : held) {
            ASSERT_EQ(canonicalViolation(x.diagram.value()), "");
        }
        const Held& a = held[static_cast<size_t>(random.uniform(0, static_cast<int32_t>(held.size()) - 1))];
        const Held& b = held.back();
        const cdd_handle both = a.diagram & b.diagram;
        const auto diff = dbm::testing::firstDisagreement(
            grid, [&](const Point& p) { return member(both.value(), p, grid.scale); },
            [&](const Point& p) { return memberOfAny(a.zones, p, grid.scale) && memberOfAny(b.zones, p, grid.scale); });
        ASSERT_FALSE(diff) << *diff << " in round " << round;
        const auto own = dbm::testing::firstDisagreement(
            grid, [&](const Point& p) { return member(a.diagram.value(), p, grid.scale); },
            [&](const Point& p) { return memberOfAny(a.zones, p, grid.scale); });
        ASSERT_FALSE(own) << *own << " in round " << round;
    }
    EXPECT_GT(collected, 0u) << "the collections had nothing to do";
    held.clear();
    cdd_gc();
    cdd_pool_stats s{};
    for (uint32_t k = 2; k <= 64; ++k) {
        if (cdd_pool_statistics(k, &s)) {
            EXPECT_EQ(s.dead, 0u) << "pool " << k;
            EXPECT_EQ(s.free + s.live, s.capacity) << "pool " << k;
        }
    }
}
