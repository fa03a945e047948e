// Conjunction, complement, union and difference against set operations on grid points.
#include <gtest/gtest.h>

#include <vector>

#include "zones/cdd/cdd.h"
#include "zones/cdd/tests/cdd_testing.h"

using namespace cdd_testing;
using dbm::testing::le;

namespace {

// The set operation that a diagram operation must compute, on membership of one point.
struct SetCase
{
    const char* name;
    cdd_handle (*diagram)(const cdd_handle&, const cdd_handle&);
    // Takes its arguments in the order of diagram: membership of the point in a first, then in b.
    bool (*oracle)(bool, bool);
};

// Each row pairs a diagram operator with its truth table for one point. The lambdas capture
// nothing, so they convert to the plain function pointers of SetCase. The last row feeds a
// complement into a conjunction, so a chained result is checked as well as single operations.
const SetCase setCases[] = {
    {"and", [](const cdd_handle& a, const cdd_handle& b) { return a & b; }, [](bool a, bool b) { return a && b; }},
    {"or", [](const cdd_handle& a, const cdd_handle& b) { return a | b; }, [](bool a, bool b) { return a || b; }},
    {"minus", [](const cdd_handle& a, const cdd_handle& b) { return a - b; }, [](bool a, bool b) { return a && !b; }},
    {"not a", [](const cdd_handle& a, const cdd_handle&) { return !a; }, [](bool a, bool) { return !a; }},
    {"b and not a", [](const cdd_handle& a, const cdd_handle& b) { return b & !a; },
     [](bool a, bool b) { return b && !a; }},
};

}  // namespace

TEST(CddApply, OperationsAgreeWithSetOperationsOnGridPoints)
{
    dbm::testing::RandomZones random(3);
    for (uint32_t n = 2; n <= 4; ++n) {
        useClocks(n);
        const Grid grid{n, 2, 5};
        for (int round = 0; round < 25; ++round) {
            // The two moduli step through the nine pairs of sizes from 1 to 3: round 0 gives (1,
            // 1), round 1 gives (2, 1), round 3 gives (1, 2).
            const std::vector<Dbm> as = randomUnion(random, n, 1 + round % 3, 4);
            const std::vector<Dbm> bs = randomUnion(random, n, 1 + (round / 3) % 3, 4);
            const cdd_handle a = diagramOf(as, n);
            const cdd_handle b = diagramOf(bs, n);
            for (const SetCase& c : setCases) {
                const cdd_handle r = c.diagram(a, b);
                // Null has to be ruled out first, because the checks below read the nodes of r.
                ASSERT_FALSE(r.isNull()) << c.name;
                ASSERT_EQ(canonicalViolation(r.value()), "") << c.name;
                const auto diff = dbm::testing::firstDisagreement(
                    grid, [&](const Point& p) { return member(r.value(), p, grid.scale); },
                    [&](const Point& p) {
                        return c.oracle(memberOfAny(as, p, grid.scale), memberOfAny(bs, p, grid.scale));
                    });
                ASSERT_FALSE(diff) << c.name << " " << *diff << " (n " << n << ", round " << round << ")";
            }
            // The operands are ordered before the cache is asked: both orders give one value.
            EXPECT_EQ((a & b).value(), (b & a).value());
        }
    }
}

TEST(CddApply, DiagramWithItsComplement)
{
    useClocks(3);
    dbm::testing::RandomZones random(5);
    const cdd_handle a = diagramOf(randomUnion(random, 3, 3, 4), 3);
    // With a constant diagram the identities below would hold trivially, so the random union must
    // have at least one node.
    ASSERT_FALSE(a.isFalse() || a.isTrue());
    EXPECT_TRUE((a & !a).isFalse());
    EXPECT_TRUE((a | !a).isTrue());
    EXPECT_TRUE((a - a).isFalse());
    // Comparing values instead of point sets demands that the operation hands back the very same
    // node and mark, not just an equal set.
    EXPECT_EQ((a & a).value(), a.value());
    EXPECT_EQ((a & cdd_handle::makeTrue()).value(), a.value());
    EXPECT_TRUE((a & cdd_handle::makeFalse()).isFalse());
    EXPECT_EQ((cdd_handle::makeFalse() | a).value(), a.value());
}

TEST(CddApply, ResultsNeedingMoreThan64IntervalsAreRefused)
{
    // 32 disjoint intervals of x_1 need 65 entries at one node.
    useClocks(2);
    cdd_handle u = cdd_handle::makeFalse();
    // Zone k is the interval [2k, 2k+1]. Neighbours leave an open gap, as between 1 and 2, so they
    // cannot merge. Each interval adds itself and the gap below it, and one last entry runs to
    // infinity: 2 * 31 + 1 = 63 entries.
    for (int k = 0; k < 31; ++k) {
        const Dbm zone = dbm::testing::closedFrom(2, {{1, 0, le(2 * k + 1)}, {0, 1, le(-2 * k)}});
        u = u | cdd_handle::fromDbm(zone.data(), 2);
        ASSERT_FALSE(u.isNull());
    }
    EXPECT_EQ(cdd_node_entry_count(u.value()), 63u);
    // The interval [62, 63] is the 32nd and would raise the count from 63 to 65.
    const Dbm last = dbm::testing::closedFrom(2, {{1, 0, le(63)}, {0, 1, le(-62)}});
    testing::internal::CaptureStderr();
    const cdd_handle failed = u | cdd_handle::fromDbm(last.data(), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "CDD Error: -21\n");
    EXPECT_TRUE(failed.isNull());
    // A failure stays a failure through every further operation.
    EXPECT_TRUE((failed & u).isNull());
    EXPECT_TRUE((!failed).isNull());
    EXPECT_TRUE(failed.reduced().isNull());
    // The operands are untouched.
    EXPECT_EQ(cdd_node_entry_count(u.value()), 63u);
}

TEST(CddApply, UnknownOperationCodesAreRefused)
{
    useClocks(2);
    testing::internal::CaptureStderr();
    // The operands are valid here, so the refusal comes from the code 3 alone.
    EXPECT_EQ(cdd_apply(cdd_true, cdd_true, 3), cdd_null);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "CDD Error: -7\n");
    // Here the code is valid and the null operand alone makes the result null.
    EXPECT_EQ(cdd_apply(cdd_null, cdd_true, cdd_op_and), cdd_null);
}
