// The vectorised inclusion tests (relation, subset, intersection test and the relation with
// an encoded full copy) against the scalar reference on random cases at both vector widths:
// matrices of every dimension up to 40, so that every tail length occurs, differing in a few
// entries anywhere, values at the 32-bit limits included.
#include <gtest/gtest.h>

#include <tuple>

#include "zones/dbm.h"
#include "zones/internal/compare.h"
#include "zones/mindbm.h"
#include "zones/mindbm_compare.h"
#include "zones/tests/dbm_testing.h"
#include "zones/tests/lane_width.h"
#include "zones/tests/mindbm_testing.h"
#include "zones/tests/reference_kernel.h"

namespace {

using namespace dbm;
using namespace dbm::testing;

raw_bound_t anyBound(RandomZones& random)
{
    static const raw_bound_t special[] = {INT32_MIN, INT32_MIN + 1, -1, 0, 1, 0x7ffffffd, kInfinity, 0x7fffffff};
    return random.chance(0.5) ? special[random.uniform(0, 7)] : random.uniform(INT32_MIN, INT32_MAX);
}

// b: a copy of a with up to three off-diagonal entries moved up or down, often near the end.
Dbm perturbed(RandomZones& random, const Dbm& a)
{
    Dbm b = a;
    const int32_t cells = static_cast<int32_t>(a.n * a.n);
    const int changes = random.uniform(0, 3);
    for (int c = 0; c < changes; ++c) {
        const int32_t k =
            random.chance(0.3) ? cells - 1 - random.uniform(0, std::min(cells - 1, 9)) : random.uniform(0, cells - 1);
        if (k % static_cast<int32_t>(a.n + 1) == 0) {
            continue;  // diagonal entries stay <= 0
        }
        raw_bound_t& e = b.b[static_cast<size_t>(k)];
        e = random.chance(0.2) || e == INT32_MAX || e == INT32_MIN ? anyBound(random)
                                                                   : e + (random.chance(0.5) ? 1 : -1);
    }
    return b;
}

class Compare : public ::testing::TestWithParam<std::tuple<uint32_t, bool>>
{};

TEST_P(Compare, MatchesScalarReference)
{
    const auto [n, wide] = GetParam();
    if (wide && !processorHasAvx2()) {
        GTEST_SKIP() << "no AVX2";
    }
    const LaneWidth lanes(wide);
    RandomZones random(500 + n);
    for (int round = 0; round < 300; ++round) {
        const int32_t maxConst = random.chance(0.2) ? 0x3ffffff0 : 20;
        const Dbm a = random.closedZone(n, maxConst, static_cast<int>(2 * n));
        const Dbm b = perturbed(random, a);
        ASSERT_EQ(dbm_relation(a.data(), b.data(), n), reference::relation(a.data(), b.data(), n)) << text(b);
        ASSERT_EQ(dbm_relation(b.data(), a.data(), n), reference::relation(b.data(), a.data(), n)) << text(b);
        ASSERT_EQ(dbm_is_subset(a.data(), b.data(), n), reference::isSubset(a.data(), b.data(), n)) << text(b);
        ASSERT_EQ(dbm_is_subset(b.data(), a.data(), n), reference::isSubset(b.data(), a.data(), n)) << text(b);

        // The intersection test takes closed, non-empty zones: a random one, the hull of a
        // with a random one (which includes a), or a tightened copy of a (which a includes).
        Dbm c = a;
        const int kind = random.uniform(0, 2);
        if (kind == 0) {
            c = random.closedZone(n, maxConst, static_cast<int>(2 * n));
        } else if (kind == 1) {
            const Dbm other = random.closedZone(n, maxConst, static_cast<int>(2 * n));
            dbm_convex_union(c.data(), other.data(), n);
        } else if (n > 1) {
            const clock_constraint_t t = random.constraint(n, maxConst);
            if (t.value < c(t.i, t.j) && !contradicts(t.value, c(t.j, t.i))) {
                c(t.i, t.j) = t.value;
                reference::closeAll(c.data(), n);
            }
        }
        ASSERT_EQ(dbm_have_intersection(a.data(), c.data(), n), reference::haveIntersection(a.data(), c.data(), n))
            << text(a) << "\n"
            << text(c);
        ASSERT_EQ(dbm_have_intersection(c.data(), a.data(), n), reference::haveIntersection(c.data(), a.data(), n))
            << text(c) << "\n"
            << text(a);

        // The relation with an encoded full copy compares in runs between diagonal entries.
        if (n > 2) {
            const Encoded full = encodeWith("full", 0, [&, n = n](void* context, allocator_function_t allocate) {
                return dbm_min_write(c.data(), n, false, false, 0, context, allocate);
            });
            ASSERT_EQ(dbm_min_relation(b.data(), n, full.data(), nullptr),
                      reference::relation(b.data(), c.data(), n) & relation_subset)
                << text(b) << "\n"
                << text(c);
            std::vector<raw_bound_t> buffer(size_t{n} * n, 0);
            ASSERT_EQ(dbm_min_relation(b.data(), n, full.data(), buffer.data()),
                      reference::relation(b.data(), c.data(), n))
                << text(b) << "\n"
                << text(c);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Dimensions, Compare, ::testing::Combine(::testing::Range(1u, 41u), ::testing::Bool()),
                         [](const auto& info) {
                             return std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "Eight" : "Four");
                         });

TEST(CompareEntries, StopsAtTheFirstEntryThatDecides)
{
    // Entries past the deciding ones are never read: the runs end in unreadable memory
    // for the sanitizer only when the exit fails.
    std::vector<raw_bound_t> a(64, 5);
    std::vector<raw_bound_t> b(64, 5);
    a[2] = 6;
    b[3] = 6;
    EXPECT_EQ(internal::compareEntries(a.data(), b.data(), 64, relation_equal), relation_different);
    EXPECT_EQ(internal::compareEntries(a.data(), b.data(), 64, relation_subset), relation_different);
    EXPECT_EQ(internal::compareEntries(b.data(), a.data(), 4, relation_equal), relation_different);
    b[3] = 5;
    EXPECT_EQ(internal::compareEntries(a.data(), b.data(), 64, relation_equal), relation_superset);
    EXPECT_EQ(internal::compareEntries(b.data(), a.data(), 64, relation_equal), relation_subset);
    EXPECT_EQ(internal::compareEntries(a.data(), a.data(), 64, relation_equal), relation_equal);
    EXPECT_EQ(internal::compareEntries(a.data(), b.data(), 0, relation_equal), relation_equal);
}

}  // namespace
