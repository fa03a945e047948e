// The symmetry filter over a hand-made scalarset table: the order of values by locations,
// cells, pointing variables and clocks; renaming twins to one representative; one successor
// per zone.
#include "network_testing.h"

#include "compiler/scalarset_info.h"
#include "model/symbolic_eval_context.h"
#include "model/tests/clock_testing.h"
#include "model/variable.h"
#include "pipeline/keys.h"
#include "pipeline/symmetry_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using namespace pipeline_testing;
using pipeline::Successor;
using pipeline::SymmetryFilter;

constexpr uint32_t X0 = 2;
constexpr uint32_t X1 = 3;
constexpr uint32_t Y0 = 5;
constexpr uint32_t Y1 = 6;
constexpr uint32_t DIM = 8;

// Three processes P0..P2 (locations L0..L2) of a scalarset of size 3: value v owns process
// Pv, the cell a[v] and the clocks xv, yv; `owner` holds a value.
struct SymmetryFixture : ::testing::Test
{
    Network n{3, 3, {"x0", "x1", "x2", "y0", "y1", "y2"}};
    Variable* owner = n.system->makeStateVariable("owner", 0, 2, 0, false).get();
    std::vector<Variable*> a = {n.system->makeStateVariable("a[0]", 0, 9, 0, false).get(),
                                n.system->makeStateVariable("a[1]", 0, 9, 0, false).get(),
                                n.system->makeStateVariable("a[2]", 0, 9, 0, false).get()};
    ScalarsetInfo info;
    SymmetryFilter filter;
    RecordingSink sink;

    SymmetryFixture()
    {
        n.analyse();
        ScalarsetInfo::Scalarset& s = info.scalarsets.emplace_back();
        s.size = 3;
        s.dataVariables = {owner};
        for (int32_t v = 0; v < 3; ++v) {
            ScalarsetInfo::Element& e = s.elements.emplace_back();
            e.value = v;
            e.processes = {v};
            e.variables = {a[static_cast<size_t>(v)]};
            e.clocks = {static_cast<int32_t>(X0) + v, static_cast<int32_t>(Y0) + v};
        }
        configure();
    }

    ~SymmetryFixture() override
    {
        for (const auto& seen : sink.seen) {
            if (seen.state != nullptr) seen.state->release();
        }
    }

    void configure()
    {
        pipeline::send(filter, pipeline::key::SCALARSET_INFO, &info);
        pipeline::send(filter, pipeline::key::SYSTEM, n.system.get());
        filter.init();
        filter.connect(&sink);
    }

    // Processes in the locations, owner and the cells set, the zone given.
    SymbolicState* state(std::vector<size_t> locations, int32_t ownerValue, std::vector<int32_t> cells,
                         const dbm::fed_t& zone)
    {
        SymbolicState* s = n.state(locations);
        SymbolicEvalContext context(s);
        owner->setValue(context, ownerValue);
        for (size_t v = 0; v < 3; ++v) a[v]->setValue(context, cells[v]);
        s->zone = zone;
        return s;
    }

    std::vector<size_t> locationsOf(const SymbolicState& s) const
    {
        std::vector<size_t> out;
        for (uint32_t p = 0; p < 3; ++p) out.push_back(static_cast<size_t>(s.getLocation(p)->number));
        return out;
    }

    std::vector<int32_t> cellsOf(SymbolicState& s) const
    {
        SymbolicEvalContext context(&s);
        std::vector<int32_t> out;
        for (Variable* cell : a) out.push_back(cell->getValue(context));
        return out;
    }

    int32_t ownerOf(SymbolicState& s) const
    {
        SymbolicEvalContext context(&s);
        return owner->getValue(context);
    }

    static bool sameSet(const dbm::fed_t& x, const dbm::fed_t& y) { return x.exactRelation(y) == dbm::relation_equal; }
};

TEST_F(SymmetryFixture, ValuesAreOrderedByTheirProcessesLocations)
{
    // P0 in L2 with x0 == 5, P1 in L0 with x1 == 0, P2 in L1 with x2 == 1; owner names P0.
    const dbm::fed_t zone = fedOf(DIM, {le(X0, 0, 5), le(0, X0, -5), le(X1, 0, 0), le(4, 0, 1), le(0, 4, -1)});
    SymbolicState* s = state({2, 0, 1}, 0, {7, 8, 9}, zone);
    filter.canonicalise(*s);
    EXPECT_EQ(locationsOf(*s), (std::vector<size_t>{0, 1, 2}));
    // Everything of old value 0 now belongs to value 2, of 1 to 0, of 2 to 1.
    EXPECT_EQ(cellsOf(*s), (std::vector<int32_t>{8, 9, 7}));
    EXPECT_EQ(ownerOf(*s), 2) << "owner names the value its process took";
    const dbm::fed_t renamed = fedOf(DIM, {le(4, 0, 5), le(0, 4, -5), le(X0, 0, 0), le(X1, 0, 1), le(0, X1, -1)});
    EXPECT_TRUE(sameSet(s->zone, renamed));
    s->release();
}

TEST_F(SymmetryFixture, TiesInLocationsAreBrokenByPointersCellsThenClocks)
{
    // P2 sits further on and stays value 2; values 0 and 1 tie on their locations.
    struct Case
    {
        const char* name;
        int32_t owner;
        std::vector<int32_t> cells;
        dbm::fed_t zone;
        // After canonicalisation.
        int32_t ownerAfter;
        std::vector<int32_t> cellsAfter;
        dbm::fed_t zoneAfter;
    };
    const dbm::fed_t all = fedOf(DIM, {});
    const Case cases[] = {
        {"a variable pointing at 1 puts 1 first", 1, {4, 3, 0}, all, 0, {3, 4, 0}, all},
        {"the smaller cell comes first", 2, {7, 3, 0}, all, 2, {3, 7, 0}, all},
        {"the clock known to be smaller comes first",
         2,
         {3, 3, 0},
         fedOf(DIM, {lt(X1, X0, 0)}),
         2,
         {3, 3, 0},
         fedOf(DIM, {lt(X0, X1, 0)})},
        {"incomparable clocks leave the order to the next clock",
         2,
         {3, 3, 0},
         fedOf(DIM, {le(X0, 0, 10), le(X1, 0, 20), lt(Y1, Y0, 0)}),
         2,
         {3, 3, 0},
         fedOf(DIM, {le(X1, 0, 10), le(X0, 0, 20), lt(Y0, Y1, 0)})},
        {"equal values stay",
         2,
         {3, 3, 0},
         fedOf(DIM, {le(X0, 0, 10), le(X1, 0, 20)}),
         2,
         {3, 3, 0},
         fedOf(DIM, {le(X0, 0, 10), le(X1, 0, 20)})},
    };
    for (const Case& k : cases) {
        SymbolicState* s = state({1, 1, 2}, k.owner, k.cells, k.zone);
        filter.canonicalise(*s);
        EXPECT_EQ(locationsOf(*s), (std::vector<size_t>{1, 1, 2})) << k.name;
        EXPECT_EQ(ownerOf(*s), k.ownerAfter) << k.name;
        EXPECT_EQ(cellsOf(*s), k.cellsAfter) << k.name;
        EXPECT_TRUE(sameSet(s->zone, k.zoneAfter)) << k.name;
        s->release();
    }
}

TEST_F(SymmetryFixture, RenamedTwinsMeetInOneRepresentative)
{
    // Discrete twins over the zero zone (all clocks equal, so the clocks never decide): the
    // signature of a value is its location, whether owner names it and its cell, and values
    // with equal signatures are interchangeable.
    std::mt19937 random(54);
    dbm::fed_t zero(DIM);
    zero.setZero();
    for (int round = 0; round < 200; ++round) {
        std::vector<size_t> locations(3);
        std::vector<int32_t> cells(3);
        for (size_t v = 0; v < 3; ++v) {
            locations[v] = random() % 3;
            cells[v] = static_cast<int32_t>(random() % 3);
        }
        const auto pointed = static_cast<int32_t>(random() % 3);
        std::vector<size_t> renaming = {0, 1, 2};
        std::shuffle(renaming.begin(), renaming.end(), random);
        std::vector<size_t> twinLocations(3);
        std::vector<int32_t> twinCells(3);
        for (size_t v = 0; v < 3; ++v) {
            twinLocations[renaming[v]] = locations[v];
            twinCells[renaming[v]] = cells[v];
        }
        SymbolicState* s = state(locations, pointed, cells, zero);
        SymbolicState* twin =
            state(twinLocations, static_cast<int32_t>(renaming[static_cast<size_t>(pointed)]), twinCells, zero);
        filter.canonicalise(*s);
        filter.canonicalise(*twin);
        EXPECT_TRUE(s->discreteEquals(*twin)) << "round " << round;
        // The representative is ordered by location.
        const std::vector<size_t> sorted = locationsOf(*s);
        EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end())) << "round " << round;
        s->release();
        twin->release();
    }
}

TEST_F(SymmetryFixture, AScalarsetOfSizeOneChangesNothing)
{
    info.scalarsets.front().size = 1;
    info.scalarsets.front().elements.resize(1);
    configure();
    const dbm::fed_t zone = fedOf(DIM, {lt(X1, X0, 0)});
    SymbolicState* s = state({2, 0, 1}, 1, {5, 4, 3}, zone);
    filter.canonicalise(*s);
    EXPECT_EQ(locationsOf(*s), (std::vector<size_t>{2, 0, 1}));
    EXPECT_EQ(cellsOf(*s), (std::vector<int32_t>{5, 4, 3}));
    EXPECT_EQ(ownerOf(*s), 1);
    EXPECT_TRUE(sameSet(s->zone, zone));
    s->release();
}

TEST_F(SymmetryFixture, EveryZoneOfAFederationLeavesOnceCanonicalisedOnItsOwn)
{
    // Three disjoint zones; in the middle one x1 < x0, which canonicalisation swaps.
    const dbm::fed_t first = fedOf(DIM, {lt(X0, X1, 0), le(X1, 0, 3)});
    const dbm::fed_t second = fedOf(DIM, {lt(X1, X0, 0), le(X0, 0, 5), le(0, X0, -4)});
    const dbm::fed_t third = fedOf(DIM, {le(X0, X1, 0), le(X1, X0, 0), le(X0, 0, 9), le(0, X0, -7)});
    dbm::fed_t all = first;
    all.addFed(second);
    all.addFed(third);
    ASSERT_EQ(all.size(), 3u);
    SymbolicState* s = state({0, 0, 1}, 2, {1, 1, 1}, all);
    Edge* const* transition = pipeline::emptyTransition();
    Successor x{s, Transition(transition), nullptr};
    sink.answer = false;
    EXPECT_FALSE(filter.put(&x));
    ASSERT_EQ(sink.seen.size(), 3u);
    std::vector<dbm::fed_t> expected = {first, fedOf(DIM, {lt(X0, X1, 0), le(X1, 0, 5), le(0, X1, -4)}), third};
    for (const auto& seen : sink.seen) {
        ASSERT_EQ(seen.state->zone.size(), 1u);
        EXPECT_EQ(seen.condition, nullptr);
        EXPECT_EQ(locationsOf(*seen.state), (std::vector<size_t>{0, 0, 1}));
        const auto match = std::find_if(expected.begin(), expected.end(),
                                        [&](const dbm::fed_t& zone) { return sameSet(zone, seen.state->zone); });
        ASSERT_NE(match, expected.end()) << seen.state->zone.size();
        expected.erase(match);
    }
    EXPECT_EQ(sink.seen.back().state, s) << "the successor itself keeps one zone";

    // One answer true is enough. The sink's records release every state at the end.
    sink.seen.pop_back();
    s->zone = all;
    sink.answer = true;
    EXPECT_TRUE(filter.put(&x));
    EXPECT_EQ(sink.seen.size(), 5u);
}

}  // namespace
