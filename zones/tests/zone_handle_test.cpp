// The zone handle: empty forms, relations, copy on write and copy on change, becoming
// empty, and intersections that share an operand's block.
#include "zones/zone.h"

#include <gtest/gtest.h>

#include <functional>

#include "zones/tests/zone_testing.h"

namespace {

using namespace dbm;
using namespace dbm::testing;

// The empty zone has no block at all, only a dimension in the handle, so a copy counts as the same
// zone even though neither handle has a block to compare. It meets nothing, not even the
// unconstrained zone of its dimension.
TEST(ZoneHandle, EmptyFormKeepsItsDimensionAndHoldsNothing)
{
    zone_t e(4);
    EXPECT_TRUE(e.isEmpty());
    EXPECT_EQ(e.getDimension(), 4u);
    EXPECT_EQ(e.getData(), nullptr);
    zone_t copy = e;
    EXPECT_TRUE(copy.sameAs(e));
    EXPECT_FALSE(e.hasZero());
    EXPECT_FALSE(e.intersects(zoneOf(4, {})));
}

TEST(ZoneHandle, MovingLeavesTheEmptyFormOfTheSameDimension)
{
    zone_t a = zoneOf(3, {});
    // Kept to show that the move hands over this very block: the count stays 1, where a copy would
    // have raised it to 2.
    zone_data_t* block = a.getData();
    zone_t b = std::move(a);
    EXPECT_EQ(b.getData(), block);
    EXPECT_EQ(refCountOf(b), 1u);
    EXPECT_TRUE(a.isEmpty());  // NOLINT(bugprone-use-after-move): the moved-from form is specified
    EXPECT_EQ(a.getDimension(), 3u);
}

TEST(ZoneHandle, Relation)
{
    const zone_t small = zoneOf(2, {{1, 0, le(3)}});
    const zone_t big = zoneOf(2, {{1, 0, le(5)}});
    // x_1 >= 4. Together with big, which is [0, 5], the two share [4, 5] but neither contains the
    // other, hence relation_different.
    const zone_t other = zoneOf(2, {{0, 1, le(-4)}});
    const zone_t shared = small;
    struct Case
    {
        const char* what;
        zone_t z;
        zone_t w;
        relation_t expected;
    };
    // An empty form lies inside a non-empty zone of its dimension and equals another empty form of
    // that dimension. Once the dimensions differ the answer is relation_different, even when both
    // sides are empty.
    const std::vector<Case> cases = {
        {"same block", small, shared, relation_equal},
        {"equal bounds, two blocks", small, zoneOf(2, {{1, 0, le(3)}}), relation_equal},
        {"subset", small, big, relation_subset},
        {"superset", big, small, relation_superset},
        {"overlapping", big, other, relation_different},
        {"empty and non-empty", zone_t(2), small, relation_subset},
        {"non-empty and empty", small, zone_t(2), relation_superset},
        {"two empty forms", zone_t(2), zone_t(2), relation_equal},
        {"dimensions differ", small, zoneOf(3, {}), relation_different},
        {"empty forms of different dimensions", zone_t(2), zone_t(3), relation_different},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.z.relation(c.w), c.expected) << c.what;
    }
}

TEST(ZoneHandle, ConstrainWithoutTighterBoundCopiesNothing)
{
    zone_t a = zoneOf(2, {{1, 0, le(5)}});
    zone_t b = a;
    // The result says whether the zone is non-empty, not whether it changed: 7 is looser than 5,
    // and 5 is the bound already there. Both calls must return before any copy is made, so the
    // count stays at 2.
    EXPECT_TRUE(b.constrain(1, 0, le(7)));
    EXPECT_TRUE(b.constrain(1, 0, le(5)));
    EXPECT_TRUE(b.sameAs(a));
    EXPECT_EQ(refCountOf(a), 2u);
}

TEST(ZoneHandle, ConstrainCopiesASharedBlockOnWrite)
{
    zone_t a = zoneOf(3, {{1, 0, le(5)}});
    zone_t b = a;
    const Dbm before = boundsOf(a);
    // x_2 - x_1 < -1 is new, and closing the matrix carries it further: with x_1 <= 5 it gives x_2
    // < 4. Writing any of this into the shared block would change a as well, so b needs its own
    // copy first.
    EXPECT_TRUE(b.constrain(2, 1, lt(-1)));
    EXPECT_FALSE(b.sameAs(a));
    EXPECT_EQ(refCountOf(a), 1u);
    EXPECT_EQ(refCountOf(b), 1u);
    EXPECT_EQ(boundsOf(a), before);
    EXPECT_EQ(boundsOf(b), closedFrom(3, {{1, 0, le(5)}, {2, 1, lt(-1)}}));
}

TEST(ZoneHandle, ConstrainingASharedBlockToEmptinessLeavesTheOtherHolders)
{
    zone_t a = zoneOf(2, {{1, 0, le(5)}});
    a.intern();
    zone_t b = a;
    zone_t c = a;
    const Dbm before = boundsOf(a);
    // The zone has x_1 <= 5, and 5 + (-6) = -1 is below zero, so nothing is left. Only b gives up
    // its reference, taking the count from 3 to 2; the block stays interned and unchanged for a
    // and c.
    EXPECT_FALSE(b.constrain(0, 1, le(-6)));  // x_1 >= 6
    EXPECT_TRUE(b.isEmpty());
    EXPECT_EQ(b.getDimension(), 2u);
    EXPECT_EQ(refCountOf(a), 2u);
    EXPECT_EQ(boundsOf(a), before);
    EXPECT_TRUE(a.getData()->isInterned());
    EXPECT_TRUE(c.sameAs(a));
}

TEST(ZoneHandle, ConstrainingAPrivateBlockToEmptinessRecyclesIt)
{
    zone_t a = zoneOf(2, {{1, 0, le(5)}});
    zone_data_t* block = a.getData();
    EXPECT_FALSE(a.constrain(0, 1, le(-6)));
    EXPECT_TRUE(a.isEmpty());
    // The sole holder became empty, so its block went back to the pool, which puts a released
    // block at the head of the list for its dimension. The old pointer is only compared here,
    // never read through.
    EXPECT_EQ(dbm_pool_get().freeListHead(2), block);
}

TEST(ZoneHandle, ConstrainToValue)
{
    zone_t z = zoneOf(2, {{1, 0, le(5)}});
    EXPECT_TRUE(z.constrainToValue(1, 3));
    EXPECT_EQ(boundsOf(z), closedFrom(2, {{1, 0, le(3)}, {0, 1, le(-3)}}));

    zone_t w = zoneOf(2, {{1, 0, le(5)}, {0, 1, le(-4)}});
    zone_t shared = w;
    // w is [4, 5], so the value 3 lies below its lower bound and the result is empty. The other
    // holder must still see [4, 5].
    EXPECT_FALSE(w.constrainToValue(1, 3));
    EXPECT_TRUE(w.isEmpty());
    EXPECT_EQ(boundsOf(shared), closedFrom(2, {{1, 0, le(5)}, {0, 1, le(-4)}}));

    // Already the point: nothing is copied.
    zone_t p = zoneOf(3, {{1, 0, le(2)}, {0, 1, le(-2)}, {2, 0, le(9)}});
    zone_t q = p;
    EXPECT_TRUE(q.constrainToValue(1, 2));
    EXPECT_TRUE(q.sameAs(p));
}

TEST(ZoneHandle, ConstrainNOnASharedBlock)
{
    const zone_t base = zoneOf(3, {{1, 0, le(10)}, {2, 0, le(10)}});
    struct Case
    {
        const char* what;
        std::vector<clock_constraint_t> constraints;
        bool copies;
        bool nonEmpty;
    };
    // The copies column tells whether z must leave base's block while staying non-empty. In the
    // fourth case x_1 >= 11 contradicts the stored x_1 <= 10 directly, as 10 - 11 < 0. In the last
    // one no entry clashes with its opposite: only the path x_1 <= x_2 - 2 <= 1 against x_1 >= 6
    // shows the contradiction, a cycle of -2 + 3 - 6 = -5, so closure has to find it.
    const std::vector<Case> cases = {
        {"nothing tighter", {{1, 0, le(12)}, {0, 2, le(0)}}, false, true},
        {"one tightening", {{1, 0, le(12)}, {2, 1, le(-3)}}, true, true},
        {"two hit one entry", {{1, 0, le(6)}, {1, 0, le(4)}, {2, 0, le(8)}}, true, true},
        {"contradiction found before copying", {{1, 0, le(4)}, {0, 1, le(-11)}}, false, false},
        {"contradiction only after closure", {{1, 2, le(-2)}, {2, 0, le(3)}, {0, 1, le(-6)}}, true, false},
    };
    for (const Case& c : cases) {
        zone_t z = base;
        const bool result = z.constrainN(c.constraints.data(), c.constraints.size());
        EXPECT_EQ(result, c.nonEmpty) << c.what;
        EXPECT_EQ(z.isEmpty(), !c.nonEmpty) << c.what;
        // Two holders remain only when z is non-empty and nothing was tightened. A copied z has
        // its own block and an empty z has none; either way base is the sole holder again.
        EXPECT_EQ(refCountOf(base), c.nonEmpty && !c.copies ? 2u : 1u) << c.what;
        Dbm expected = boundsOf(base);
        // The raw kernel, run on a plain matrix with the same constraints, is the reference for
        // both the result and the bounds. Its matrix is compared only when the zone is non-empty.
        const bool kernel = dbm_constrain_n(expected.data(), 3, c.constraints.data(), c.constraints.size());
        EXPECT_EQ(kernel, c.nonEmpty) << c.what;
        if (kernel && !z.isEmpty()) {
            EXPECT_EQ(boundsOf(z), expected) << c.what;
        }
        EXPECT_EQ(boundsOf(base), closedFrom(3, {{1, 0, le(10)}, {2, 0, le(10)}})) << c.what;
    }
}

TEST(ZoneHandle, IntersectSharesTheIncludedOperandsBlock)
{
    zone_t z = zoneOf(2, {{1, 0, le(10)}});
    // This second holder matters: a private block would be narrowed in place and z would keep its
    // own block. As z is shared and w = [2, 3] lies inside [0, 10], z drops its block and takes a
    // reference to w's, which saves a copy.
    const zone_t holder = z;  // z's block is shared
    const zone_t w = zoneOf(2, {{1, 0, le(3)}, {0, 1, le(-2)}});
    EXPECT_TRUE(z.intersect(w));
    EXPECT_TRUE(z.sameAs(w));
    EXPECT_EQ(refCountOf(w), 2u);
    EXPECT_EQ(refCountOf(holder), 1u);
}

TEST(ZoneHandle, IntersectCases)
{
    const zone_t wide = zoneOf(2, {{1, 0, le(10)}});
    {
        zone_t z = wide;  // shared and already inside: unchanged
        EXPECT_TRUE(z.intersect(zoneOf(2, {{1, 0, le(20)}})));
        EXPECT_TRUE(z.sameAs(wide));
    }
    {
        zone_t z = wide;  // shared, disjoint: empty without a copy
        // x_1 >= 11 against x_1 <= 10 is found to be disjoint while the block is still shared. z
        // just lets go of it, so wide is left with one holder.
        EXPECT_FALSE(z.intersect(zoneOf(2, {{0, 1, le(-11)}})));
        EXPECT_TRUE(z.isEmpty());
        EXPECT_EQ(refCountOf(wide), 1u);
    }
    {
        zone_t z = wide;  // shared, overlapping: a private copy
        // Each operand supplies one bound, 10 from z and 4 from the other, so the result [4, 10]
        // equals neither and cannot reuse either block.
        EXPECT_TRUE(z.intersect(zoneOf(2, {{0, 1, le(-4)}, {1, 0, le(12)}})));
        EXPECT_EQ(boundsOf(z), closedFrom(2, {{1, 0, le(10)}, {0, 1, le(-4)}}));
        EXPECT_EQ(boundsOf(wide), closedFrom(2, {{1, 0, le(10)}}));
    }
    {
        zone_t z = zoneOf(2, {{1, 0, le(10)}});  // private: in place, even when equal to w
        zone_data_t* block = z.getData();
        const zone_t w = zoneOf(2, {{1, 0, le(3)}});
        EXPECT_TRUE(z.intersect(w));
        EXPECT_EQ(z.getData(), block);
        EXPECT_EQ(boundsOf(z), boundsOf(w));
    }
    {
        zone_t z = wide;  // with the empty form
        EXPECT_FALSE(z.intersect(zone_t(2)));
        EXPECT_TRUE(z.isEmpty());
        // z is already empty here, and intersecting with a non-empty zone must not bring it back.
        EXPECT_FALSE(z.intersect(wide));
        EXPECT_TRUE(z.isEmpty());
    }
}

// The result of tryIntersectRaw is a request, not an emptiness test. True means that the zone was
// left as it was and the caller should put the operand's zone in its place; false means that the
// handle already holds the intersection. A caller that ignores true keeps a zone that is too
// large.
TEST(ZoneHandle, TryIntersectRawAsksForSubstitution)
{
    const zone_t wide = zoneOf(2, {{1, 0, le(10)}});
    const Dbm narrow = closedFrom(2, {{1, 0, le(3)}});
    zone_t z = wide;
    EXPECT_TRUE(z.tryIntersectRaw(narrow.data(), 2));
    EXPECT_TRUE(z.sameAs(wide)) << "left unchanged for the caller";

    zone_t p = zoneOf(2, {{1, 0, le(10)}});
    EXPECT_FALSE(p.tryIntersectRaw(narrow.data(), 2)) << "a private block is intersected in place";
    EXPECT_EQ(boundsOf(p), narrow);

    zone_t q = wide;
    // intersectRaw has only a matrix and no handle whose block it could share, so it makes a
    // private copy itself. Its result is true for a non-empty zone, unlike that of
    // tryIntersectRaw.
    EXPECT_TRUE(q.intersectRaw(narrow.data()));
    EXPECT_FALSE(q.sameAs(wide));
    EXPECT_EQ(boundsOf(q), narrow);
}

TEST(ZoneHandle, SetZeroAndSetInit)
{
    zone_pool& pool = dbm_pool_get();
    // The pool holds one reference itself and others may exist, so the test compares against the
    // count found here rather than a fixed number.
    const uint32_t unitCount = pool.unit.getData()->refCount;
    zone_t one(1);
    one.setZero();
    EXPECT_TRUE(one.sameAs(pool.unit));
    EXPECT_EQ(pool.unit.getData()->refCount, unitCount + 1);
    one = zone_t(1);
    EXPECT_EQ(pool.unit.getData()->refCount, unitCount);

    zone_t z(3);
    z.setZero();
    ASSERT_FALSE(z.isEmpty());
    EXPECT_EQ(boundsOf(z), closedFrom(3, {{1, 0, le(0)}, {2, 0, le(0)}}));
    EXPECT_TRUE(z.hasZero());
    zone_t shared = z;
    shared.setZero();
    EXPECT_TRUE(shared.sameAs(z)) << "already zero: no copy";
    shared.setInit();
    EXPECT_FALSE(shared.sameAs(z));
    EXPECT_TRUE(dbm_is_init(shared.getRaws(), 3));
    EXPECT_EQ(boundsOf(z), closedFrom(3, {{1, 0, le(0)}, {2, 0, le(0)}}));
    zone_t again = shared;
    again.setInit();
    EXPECT_TRUE(again.sameAs(shared)) << "already unconstrained: no copy";
}

TEST(ZoneHandle, ConvexUnion)
{
    const zone_t a = zoneOf(2, {{1, 0, le(3)}});
    const zone_t b = zoneOf(2, {{1, 0, le(7)}, {0, 1, le(-5)}});
    zone_t e(2);
    e.convexUnion(a);
    EXPECT_TRUE(e.sameAs(a)) << "the empty zone takes the other's block";
    zone_t z = a;
    z.convexUnion(zoneOf(2, {{1, 0, le(2)}}));
    EXPECT_TRUE(z.sameAs(a)) << "nothing exceeds the zone: no copy";
    // The union is the smallest zone around both: [0, 3] and [5, 7] give [0, 7], including the gap
    // between them. The block is still a's at this point, so z must copy before it loosens the
    // bound.
    z.convexUnion(b);
    EXPECT_EQ(boundsOf(z), closedFrom(2, {{1, 0, le(7)}}));
    EXPECT_EQ(boundsOf(a), closedFrom(2, {{1, 0, le(3)}}));
    z.convexUnion(zone_t(2));
    EXPECT_EQ(boundsOf(z), closedFrom(2, {{1, 0, le(7)}}));
}

// The result is the constraint itself, unless the zone lies wholly outside it; then it is the
// negation, which the zone satisfies. Negating swaps the clocks and turns the raw bound v into 1 -
// v: x_1 >= 5 is -9 on (0, 1) and becomes 10 on (1, 0), that is x_1 < 5. The empty zone gets the
// negation too, so x_1 < 7 turns into x_1 >= 7.
TEST(ZoneHandle, SideOfConstraint)
{
    const zone_t z = zoneOf(2, {{1, 0, le(3)}});
    const clock_constraint_t atLeast5{0, 1, -9};                              // x_1 >= 5
    EXPECT_EQ(z.sideOfConstraint(atLeast5), (clock_constraint_t{1, 0, 10}));  // x_1 < 5
    const clock_constraint_t atLeast2{0, 1, le(-2)};
    EXPECT_EQ(z.sideOfConstraint(atLeast2), atLeast2) << "the zone meets it";
    const clock_constraint_t below7{1, 0, lt(7)};
    EXPECT_EQ(z.sideOfConstraint(below7), below7) << "not tighter";
    EXPECT_EQ(zone_t(2).sideOfConstraint(below7), (clock_constraint_t{0, 1, le(-7)}));
}

TEST(ZoneHandle, OperationsThatChangeNothingDoNotCopy)
{
    // Each operation is a no-op on its zone; on a shared block it must not copy.
    struct Case
    {
        const char* what;
        std::vector<clock_constraint_t> zone;
        std::function<void(zone_t&)> op;
    };
    // In the last case x_1 - x_2 < 0 is strict only because it follows from x_1 < 1 and x_2 >= 1.
    // Making it non-strict would be undone by closure, so the operation must recognise that there
    // is nothing to weaken. The other cases already have the bounds that the operation would
    // write.
    const std::vector<Case> cases = {
        {"delay of an unbounded zone", {{0, 1, le(-2)}}, [](zone_t& z) { z.delay(); }},
        {"past of a zone down to 0", {{1, 0, le(4)}}, [](zone_t& z) { z.past(); }},
        {"release of a free clock", {{1, 0, le(4)}}, [](zone_t& z) { z.releaseClock(2); }},
        {"assign of the value it has", {{2, 0, le(3)}, {0, 2, le(-3)}}, [](zone_t& z) { z.assignValue(2, 3); }},
        {"assign of an equal clock", {{1, 2, le(0)}, {2, 1, le(0)}}, [](zone_t& z) { z.assignClock(1, 2); }},
        {"swap of equal clocks", {{1, 2, le(0)}, {2, 1, le(0)}, {1, 0, le(5)}}, [](zone_t& z) { z.swapClocks(1, 2); }},
        {"weaken without strict bounds", {{1, 0, le(4)}}, [](zone_t& z) { z.weakenLower(1); }},
        {"weaken an explained strict bound", {{1, 0, lt(1)}, {0, 2, le(-1)}}, [](zone_t& z) { z.weakenLower(2); }},
    };
    for (const Case& c : cases) {
        const zone_t original = zoneOf(3, c.zone);
        zone_t z = original;
        c.op(z);
        EXPECT_TRUE(z.sameAs(original)) << c.what;
        Dbm kernel = boundsOf(original);
        EXPECT_EQ(boundsOf(z), kernel) << c.what;
    }
}

TEST(ZoneHandle, IntersectClockAxis)
{
    // x_1 in [1, 4], x_2 in [0, 3], x_1 - x_2 <= 2: with x_2 = 0, x_1 in [1, 2].
    zone_t z = zoneOf(3, {{0, 1, le(-1)}, {1, 0, le(4)}, {2, 0, le(3)}, {1, 2, le(2)}});
    const zone_t original = z;
    EXPECT_TRUE(z.intersectClockAxis(1));
    EXPECT_EQ(boundsOf(z), closedFrom(3, {{0, 1, le(-1)}, {1, 0, le(2)}, {2, 0, le(0)}}));
    EXPECT_EQ(boundsOf(original), closedFrom(3, {{0, 1, le(-1)}, {1, 0, le(4)}, {2, 0, le(3)}, {1, 2, le(2)}}));
    // x_2 >= 1 leaves nothing on the axis of x_1.
    zone_t off = zoneOf(3, {{0, 2, le(-1)}});
    EXPECT_FALSE(off.intersectClockAxis(1));
    EXPECT_TRUE(off.isEmpty());
    EXPECT_FALSE(zone_t(3).intersectClockAxis(1));
}

TEST(ZoneHandle, IntersectClockAxisAgainstTheGrid)
{
    RandomZones random(7);
    const Grid grid{3, 2, 7};
    for (int round = 0; round < 200; ++round) {
        const Dbm d = random.closedZone(3, 6, 4);
        const uint32_t k = 1 + static_cast<uint32_t>(round % 2);
        zone_t z = zoneOf(d);
        const bool nonEmpty = z.intersectClockAxis(k);
        EXPECT_EQ(nonEmpty, !z.isEmpty());
        // The definition checked point by point: a point is on the axis of k when every other
        // clock is 0, and it must also belong to the zone d from before the operation.
        auto expected = [&](const Point& p) {
            for (uint32_t c = 1; c < 3; ++c) {
                if (c != k && p[c] != 0) {
                    return false;
                }
            }
            return contains(d, p, grid.scale);
        };
        // The empty zone has no matrix, so emptiness is tested before the bounds are read.
        auto actual = [&](const Point& p) { return !z.isEmpty() && contains(boundsOf(z), p, grid.scale); };
        const auto diff = firstDisagreement(grid, actual, expected);
        EXPECT_FALSE(diff) << text(d) << " axis " << k << ": " << diff.value_or("");
        if (!z.isEmpty()) {
            // Agreement on the grid does not show this: a matrix with bounds that are not tight
            // describes the same points, yet later operations rely on closed input.
            EXPECT_TRUE(isClosed(boundsOf(z))) << text(d);
        }
    }
}

TEST(ZoneHandle, MutableRawsGivesAPrivateCopy)
{
    zone_t a = zoneOf(2, {{1, 0, le(5)}});
    a.intern();
    zone_t b = a;
    // The caller may write anything through this pointer. The copy therefore starts out not
    // interned and without a cached minimal graph (graphCount -1), since a write would make both
    // wrong.
    raw_bound_t* raws = b.mutableRaws();
    EXPECT_NE(raws, a.getRaws());
    EXPECT_EQ(refCountOf(b), 1u);
    EXPECT_FALSE(b.getData()->isInterned());
    EXPECT_EQ(b.getData()->graphCount, -1);
    // Entry (i, j) is at i * n + j, so index 2 in dimension 2 is (1, 0), the upper bound of x_1.
    raws[2] = le(2);
    EXPECT_EQ(a(1, 0), le(5));
    EXPECT_EQ(b(1, 0), le(2));
}

}  // namespace
