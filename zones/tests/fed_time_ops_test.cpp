// Federation clock and time operations and queries on fixed cases: member order after copy
// on write, removal of emptied members, the clock-axis maximum and the queries across
// members.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "zones/fed.h"
#include "zones/tests/fed_grid_testing.h"

namespace fed_time_ops_test {
namespace {

using namespace dbm;
using namespace dbm::testing;

// Operations run on small hand-built federations, and the results are compared as text, which
// fixes the order of members too. A handle copied beforehand shares the body, so the operation
// first copies it, and that copy lists the members in reverse; this is why results derived from a
// copy of start print its second member first. Bounds follow the pattern (i, j, bound) on clock i
// minus clock j, with index 0 as the zero reference.
const NamedClocks clocks({"t(0)", "x", "y"});

TEST(FedConstrain, NoMemberMeetsTheConstraint)
{
    fed_t f = fedOf(3, {{leq(1, 0, 2)}, {leq(2, 0, 1)}});
    // The first call must return true for the second to run: x>=3 removes the member x<=2 but
    // leaves y<=1. Then y>=2 removes that one too and gives false.
    EXPECT_FALSE(f.constrain(0, 1, le(-3)) && f.constrain(0, 2, le(-2)));
    EXPECT_TRUE(f.isEmpty());
    EXPECT_EQ(f.getDimension(), 3u);
}

TEST(FedConstrain, SomeMembersStayReversedWhenTheBodyWasShared)
{
    fed_t f = fedOf(2, {closedInterval(0, 1), closedInterval(2, 4), closedInterval(5, 7), closedInterval(3, 9)});
    const fed_t before = f;
    // x>=3 empties [0,1] and cuts [2,4] to [3,4]. [5,7] stays although [3,9] contains it, so
    // constraining does not reduce by inclusion.
    EXPECT_TRUE(f.constrain(0, 1, le(-3)));
    EXPECT_EQ(f.toString(clocks), "(3<=x && x<=9) || (5<=x && x<=7) || (3<=x && x<=4)");
    EXPECT_EQ(before.size(), 4u);

    fed_t g = fedOf(2, {closedInterval(0, 1), closedInterval(2, 4), closedInterval(5, 7)});
    EXPECT_TRUE(g.constrain({1, 0, lt(5)}));
    EXPECT_EQ(g.toString(clocks), "(x<=1) || (2<=x && x<=4)") << "a private body keeps its order";
}

TEST(FedConstrain, ValueAndSeveralConstraints)
{
    fed_t f = fedOf(3, {{leq(1, 0, 3)}, {leq(0, 1, -5)}, {leq(2, 0, 1)}});
    EXPECT_TRUE(f.constrainToValue(1, 4));
    EXPECT_EQ(f.toString(clocks), "(x==4 && y<=1)");

    fed_t g = fedOf(3, {{leq(1, 0, 3)}, {leq(0, 1, -5)}});
    const clock_constraint_t both[] = {{2, 0, le(2)}, {0, 2, le(-2)}};
    EXPECT_TRUE(g.constrainN(both, 2));
    EXPECT_EQ(g.toString(clocks), "(y==2 && x<=3) || (5<=x && y==2)");
    // x<y together with y==2 gives x<2, which the member with x>=5 cannot meet, so it goes.
    const clock_constraint_t one[] = {{1, 2, lt(0)}};
    EXPECT_TRUE(g.constrainN(one, 1));
    EXPECT_EQ(g.toString(clocks), "(y==2 && x<2)");
    EXPECT_TRUE(g.constrainN(one, 0));
    // y>=2 already holds, so the first call returns true; y<2 then empties the federation.
    EXPECT_FALSE(g.constrainN(both + 1, 1) && g.constrain(2, 0, lt(2)));
    EXPECT_TRUE(g.isEmpty());
}

TEST(FedMaxOnClockAxis, MembersOffTheAxisGo)
{
    fed_t f = fedOf(3, {{leq(0, 2, -1)}, {leq(0, 2, -2), leq(1, 0, 4)}});
    // Neither member allows y==0, so both go. The returned 0 could also be a real maximum, and
    // only the emptiness of f tells the two apart.
    EXPECT_EQ(f.maxOnClockAxis(1), 0);
    EXPECT_TRUE(f.isEmpty());
    EXPECT_EQ(f.getDimension(), 3u);

    fed_t g = fedOf(3, {{leq(1, 0, 4), leq(2, 0, 3)}, {leq(0, 1, -2), leq(1, 0, 7)}, {leq(0, 2, -1)}});
    EXPECT_EQ(g.maxOnClockAxis(1), 7);
    EXPECT_EQ(g.toString(clocks), "(x<=4 && y==0) || (2<=x && x<=7 && y==0)");
    // The only limit on x is the diagonal x-y<=3, which becomes x<=3 once y is 0.
    fed_t h = fedOf(3, {{leq(1, 2, 3)}});
    EXPECT_EQ(h.maxOnClockAxis(1), 3);
    fed_t unbounded = fedOf(3, {{leq(2, 0, 3)}});
    EXPECT_EQ(unbounded.maxOnClockAxis(1), 0x3fffffff);
}

TEST(FedTimeOps, MemberWiseAndCopyOnWrite)
{
    const fed_t start = fedOf(3, {{leq(0, 1, -1), leq(1, 0, 2), leq(2, 0, 3)}, {leq(0, 2, -4), leq(2, 0, 5)}});
    fed_t f = start;
    // Delay drops upper bounds but keeps differences: from 1<=x<=2 and y<=3 follow x-y<=2 and
    // y-x<=3-1=2.
    f.delay();
    EXPECT_EQ(f.toString(clocks), "(4<=y && y-x<=5) || (1<=x && x-y<=2 && y-x<=2)");
    EXPECT_EQ(start.toString(clocks), "(1<=x && x<=2 && y<=3) || (4<=y && y<=5)");
    fed_t g = start;
    g.releaseClock(1);
    g.assignValue(2, 6);
    // Both members become the same zone, and the duplicates are not merged.
    EXPECT_EQ(g.toString(clocks), "(y==6) || (y==6)");
    fed_t h = start;
    h.swapClocks(1, 2);
    EXPECT_EQ(h.toString(clocks), "(4<=x && x<=5) || (1<=y && x<=3 && y<=2)");
    fed_t k = start;
    k.assignClock(1, 2);
    EXPECT_EQ(k.toString(clocks), "(4<=x && x<=5 && x==y) || (x<=3 && x==y)");
    fed_t same = start;
    same.assignClock(2, 2);
    EXPECT_TRUE(same.sameAs(start)) << "assigning a clock to itself copies nothing";
    fed_t p = start;
    // The difference y-x<=2 survives going back in time: x=0, y=3 would have to come from x=1,
    // y=4, which lies outside y<=3.
    p.past();
    EXPECT_EQ(p.toString(clocks), "(y<=5) || (x<=2 && y<=3 && y-x<=2)");
}

TEST(FedTimeOps, StoppedClocks)
{
    const fed_t start = fedOf(3, {{leq(0, 1, -1), leq(1, 0, 2), leq(2, 0, 3)}});
    // Bit i of the mask stands for clock i, so bit 2 stops y. Only x then moves, and y keeps its
    // bound of 3.
    const uint32_t yStopped[] = {1u << 2};
    fed_t f = start;
    f.delayStopped(yStopped);
    EXPECT_EQ(f.toString(clocks), "(1<=x && y<=3)");
    fed_t g = start;
    g.delayStopped(nullptr);
    fed_t d = start;
    d.delay();
    EXPECT_EQ(g.toString(clocks), d.toString(clocks));
    fed_t p = start;
    p.pastStopped(yStopped);
    EXPECT_EQ(p.toString(clocks), "(x<=2 && y<=3)");
}

TEST(FedTimeOps, ExtrapolationCopiesSharedBlocksAndUninternsPrivateOnes)
{
    fed_t f = fedOf(2, {closedInterval(7, 9)});
    f.intern();
    // This second handle shares the zone's block, so the extrapolation must copy before writing.
    // With maximum 5, the upper bound 9 is dropped and the lower bound 7 weakens to 5<x.
    const zone_t held = *f.begin();
    const int32_t max[] = {0, 5};
    f.extrapolateDiagMax(max);
    EXPECT_EQ(f.toString(clocks), "(5<x)");
    EXPECT_EQ(held.toString(clocks), "(7<=x && x<=9)");

    fed_t g = fedOf(2, {closedInterval(7, 9)});
    g.intern();
    // The upper bound 9 exceeds the lower constant 8 and is dropped; the lower bound 7 exceeds the
    // upper constant 6 and becomes 6<x.
    const int32_t lower[] = {0, 8};
    const int32_t upper[] = {0, 6};
    g.extrapolateDiagLU(lower, upper);
    EXPECT_EQ(g.toString(clocks), "(6<x)");
    EXPECT_FALSE(g.begin()->getData()->isInterned());
}

TEST(FedQueries, AcrossMembers)
{
    const fed_t f = fedOf(3, {{leq(0, 1, -1), leq(1, 0, 2)}, {leq(2, 0, 3), leq(1, 0, 9)}});
    EXPECT_TRUE(f.hasZero());
    EXPECT_FALSE(fedOf(3, {{leq(0, 1, -1)}}).hasZero());
    EXPECT_FALSE(f.isUnbounded()) << "each member bounds some clock";
    // One member without upper bounds on its clocks is enough; the second has only a lower bound
    // and a difference.
    EXPECT_TRUE(fedOf(3, {{leq(1, 0, 1)}, {leq(0, 1, -2), leq(1, 2, 1)}}).isUnbounded());
    EXPECT_FALSE(fed_t(3).isUnbounded());
    EXPECT_EQ(f.maxUpperRaw(1), le(9));
    EXPECT_EQ(f.maxUpperRaw(2), kInfinity);
    // Lower bounds are stored negated, as 0-x, so the maximum is the weakest one: le(0) from the
    // second member beats le(-1).
    EXPECT_EQ(f.maxLowerRaw(1), le(0));
    EXPECT_EQ(fedOf(3, {{leq(0, 1, -1)}, {lss(0, 1, -4)}}).maxLowerRaw(1), le(-1));
    // Without members there is nothing to take a maximum of, and INT32_MIN is the result.
    EXPECT_EQ(fed_t(3).maxUpperRaw(1), INT32_MIN);
    EXPECT_EQ(fed_t(3).maxLowerRaw(1), INT32_MIN);
}

TEST(FedQueries, Satisfies)
{
    const fed_t f = fedOf(2, {closedInterval(0, 2), closedInterval(5, 6)});
    EXPECT_TRUE(f.satisfies(1, 0, le(1)));
    // One member that reaches the bound is enough: [5,6] touches x>=6 at 6, while the strict x>6
    // finds no point.
    EXPECT_TRUE(f.satisfies(0, 1, le(-6)));
    EXPECT_FALSE(f.satisfies(0, 1, lt(-6)));
    EXPECT_FALSE(f.satisfies(1, 0, lt(0)));
    EXPECT_TRUE(f.satisfies(1, 0, le(0)));
    EXPECT_FALSE(fed_t(2).satisfies(1, 0, kInfinity));
    EXPECT_TRUE(f.satisfies(0, 1, INT32_MIN) == false) << "no overflow in the negation";
}

}  // namespace
}  // namespace fed_time_ops_test
