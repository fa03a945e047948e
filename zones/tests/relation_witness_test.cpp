// The relation with a witness against the kernel's relation and the scalar reference: one
// witness carried through long runs of pairs as a store carries it, over families of closed
// zones that are equal, included, including, incomparable, points, unconstrained and of
// dimension 1, at both vector widths; and the location of the deciding entries on raw runs
// of every length with values at the 32-bit limits.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "zones/dbm.h"
#include "zones/internal/compare.h"
#include "zones/tests/dbm_testing.h"
#include "zones/tests/lane_width.h"
#include "zones/tests/reference_kernel.h"

namespace {

using namespace dbm;
using namespace dbm::testing;

// A family of closed zones around a random one: copies, tightened and widened ones, the
// point where every clock is 0, the unconstrained zone and unrelated random zones.
std::vector<Dbm> family(RandomZones& random, uint32_t n, int32_t maxConst)
{
    std::vector<Dbm> zones;
    const Dbm base = random.closedZone(n, maxConst, static_cast<int>(2 * n));
    zones.push_back(base);
    zones.push_back(base);
    for (int k = 0; k < 6; ++k) {
        Dbm tighter = base;
        if (n > 1) {
            const clock_constraint_t c = random.constraint(n, maxConst);
            if (c.value < tighter(c.i, c.j) && !contradicts(c.value, tighter(c.j, c.i))) {
                tighter(c.i, c.j) = c.value;
                reference::closeAll(tighter.data(), n);
            }
        }
        zones.push_back(tighter);
        Dbm wider = base;
        dbm_convex_union(wider.data(), random.closedZone(n, maxConst, static_cast<int>(n)).data(), n);
        zones.push_back(wider);
        zones.push_back(random.closedZone(n, maxConst, static_cast<int>(2 * n)));
    }
    Dbm zero(n);
    dbm_init(zero.data(), n);
    for (uint32_t i = 1; i < n; ++i) {
        zero(i, 0) = kLeZero;
    }
    reference::closeAll(zero.data(), n);
    zones.push_back(zero);
    zones.push_back(Dbm(n));
    return zones;
}

class RelationWitness : public ::testing::TestWithParam<std::tuple<uint32_t, bool>>
{};

TEST_P(RelationWitness, AnswersTheKernelsRelationAndKeepsAWitnessOfDifference)
{
    const auto [n, wide] = GetParam();
    if (wide && !processorHasAvx2()) {
        GTEST_SKIP() << "no AVX2";
    }
    const LaneWidth lanes(wide);
    RandomZones random(900 + n);
    relation_witness_t witness;
    int different = 0;
    for (int round = 0; round < 12; ++round) {
        const std::vector<Dbm> zones = family(random, n, random.chance(0.2) ? 0x3ffffff0 : 12);
        if (random.chance(0.3)) {
            // Any witness is valid, out of the matrix too.
            witness = {static_cast<uint32_t>(random.uniform(0, 3 * static_cast<int32_t>(n * n))),
                       static_cast<uint32_t>(random.uniform(0, 3 * static_cast<int32_t>(n * n)))};
        }
        for (const Dbm& a : zones) {
            for (const Dbm& b : zones) {
                const relation_t expected = reference::relation(a.data(), b.data(), n);
                ASSERT_EQ(dbm_relation(a.data(), b.data(), n), expected) << text(a) << "\n" << text(b);
                ASSERT_EQ(dbm_relation_witnessed(a.data(), b.data(), n, witness), expected) << text(a) << "\n"
                                                                                            << text(b);
                if (expected == relation_different) {
                    ++different;
                    ASSERT_LT(witness.above, n * n);
                    ASSERT_LT(witness.below, n * n);
                    EXPECT_GT(a.b[witness.above], b.b[witness.above]);
                    EXPECT_LT(a.b[witness.below], b.b[witness.below]);
                }
            }
        }
    }
    if (n > 2) {
        EXPECT_GT(different, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Dimensions, RelationWitness, ::testing::Combine(::testing::Range(1u, 21u), ::testing::Bool()),
                         [](const auto& info) {
                             return std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "Eight" : "Four");
                         });

// Runs of every length up to 80 that differ in a few random places: the relation is
// compareEntries', and the entries located for a difference are the first of their kinds.
TEST(LocateEntries, FindsTheFirstEntryAboveAndBelow)
{
    static const raw_bound_t special[] = {INT32_MIN, INT32_MIN + 1, -1, 0, 1, 0x7ffffffd, kInfinity, 0x7fffffff};
    RandomZones random(77);
    for (const bool wide : {false, true}) {
        if (wide && !processorHasAvx2()) {
            continue;
        }
        const LaneWidth lanes(wide);
        for (size_t count = 0; count <= 80; ++count) {
            for (int round = 0; round < 60; ++round) {
                std::vector<raw_bound_t> a(count);
                for (raw_bound_t& v : a) {
                    v = random.chance(0.3) ? special[random.uniform(0, 7)] : random.uniform(-50, 50);
                }
                std::vector<raw_bound_t> b = a;
                const int changes = count == 0 ? 0 : random.uniform(0, 3);
                for (int c = 0; c < changes; ++c) {
                    raw_bound_t& v = b[static_cast<size_t>(random.uniform(0, static_cast<int32_t>(count) - 1))];
                    v = random.chance(0.5) || v == INT32_MAX || v == INT32_MIN ? special[random.uniform(0, 7)]
                                                                               : v + (random.chance(0.5) ? 1 : -1);
                }
                uint32_t above = 12345;
                uint32_t below = 54321;
                const relation_t r = internal::locateEntries(a.data(), b.data(), count, &above, &below);
                ASSERT_EQ(r, internal::compareEntries(a.data(), b.data(), count, relation_equal)) << count;
                if (r != relation_different) {
                    EXPECT_EQ(above, 12345u);
                    EXPECT_EQ(below, 54321u);
                    continue;
                }
                size_t firstAbove = 0;
                while (a[firstAbove] <= b[firstAbove]) {
                    ++firstAbove;
                }
                size_t firstBelow = 0;
                while (a[firstBelow] >= b[firstBelow]) {
                    ++firstBelow;
                }
                EXPECT_EQ(above, firstAbove) << count;
                EXPECT_EQ(below, firstBelow) << count;
            }
        }
    }
}

}  // namespace
