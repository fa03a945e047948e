// Safe timed predecessors: the cases the timed-game solver meets (bad zones before, after,
// around and across the good zones), with and without an invariant, and the special
// operands.
#include <gtest/gtest.h>

#include "zones/tests/fed_grid_testing.h"

namespace fed_pred_test {
namespace {

using namespace dbm;
using namespace dbm::testing;

// Checks the states from which a good zone can be reached by letting time pass without touching a
// bad zone on the way. With one clock the answers are worked out by hand and compared as text,
// members in order; with two clocks the result is compared with a brute-force search on a grid.
// The computation has a form for a single bad zone and one for a bad federation, each with an
// optional invariant, and several tests run the same problem through both. The good zones are the
// object itself, which is overwritten by the result.
const NamedClocks clocks({"t(0)", "x", "y", "z"});

Constraints point(int32_t c)
{
    return {leq(1, 0, c), leq(0, 1, -c)};
}
// The lower bound is written as 0 - x <= -lo, hence the sign: interval(3, 4) becomes -x <= -3 and
// x <= 4.
Constraints interval(int32_t lo, int32_t hi)
{
    return {leq(0, 1, -lo), leq(1, 0, hi)};
}

struct PredCase
{
    const char* what;
    std::vector<Constraints> good;
    // May be empty, and then the result is the plain past of the good zones.
    std::vector<Constraints> bad;
    const char* expected;
};

void PrintTo(const PredCase& c, std::ostream* out)
{
    *out << c.what;
}

class SafePredecessorOneClock : public ::testing::TestWithParam<PredCase>
{};

TEST_P(SafePredecessorOneClock, Gives)
{
    const PredCase& c = GetParam();
    fed_t g = fedOf(2, c.good);
    // The goals are replaced in place by their safe predecessors, so g holds the answer from here
    // on.
    g.safePredecessor(fedOf(2, c.bad));
    EXPECT_EQ(g.toString(clocks), c.expected);
    EXPECT_EQ(brokenInvariant(g), "");
}

// With goal 5 and bad zone [3,4], a state at 2 has to pass 3 and is lost, and 4 is bad itself, so
// 4<x<=5 remains. A bad zone from 6 on lies after the goal and blocks nothing. With goals 1 and 5,
// states up to 1 reach the first goal before time gets to 3, which gives the second part of the
// answer.
INSTANTIATE_TEST_SUITE_P(
    Cases, SafePredecessorOneClock,
    ::testing::Values(
        PredCase{"bad zone before the goal", {point(5)}, {interval(3, 4)}, "(4<x && x<=5)"},
        PredCase{"bad zone after the goal", {point(5)}, {{leq(0, 1, -6)}}, "(x<=5)"},
        PredCase{"no bad zone", {interval(2, 3)}, {}, "(x<=3)"},
        PredCase{"two bad zones", {point(5)}, {interval(1, 2), interval(3, 4)}, "(4<x && x<=5)"},
        PredCase{"two bad zones, the later one first", {point(5)}, {interval(3, 4), interval(1, 2)}, "(4<x && x<=5)"},
        PredCase{"bad zone overlapping the goal", {interval(4, 6)}, {interval(3, 5)}, "(5<x && x<=6)"},
        PredCase{"goal inside the bad zone", {point(4)}, {interval(3, 5)}, "false"},
        PredCase{"bad zones that miss the past of the goal", {point(2)}, {interval(3, 4), {leq(0, 1, -7)}}, "(x<=2)"},
        PredCase{"two goals, one of them behind a bad zone",
                 {point(1), point(5)},
                 {interval(3, 4)},
                 "(x<=1) || (4<x && x<=5)"}));

TEST(SafePredecessorZone, MatchesTheFederationForm)
{
    // The goals 5 and [7,9] yield (4,5] and (4,9]. The first lies inside the second, so a single
    // member is expected.
    const std::vector<Constraints> good{point(5), interval(7, 9)};
    fed_t viaZone = fedOf(2, good);
    viaZone.safePredecessorZone(zoneOf(2, interval(3, 4)));
    fed_t viaFed = fedOf(2, good);
    viaFed.safePredecessor(fedOf(2, {interval(3, 4)}));
    EXPECT_EQ(viaZone.toString(clocks), "(4<x && x<=9)");
    EXPECT_EQ(viaFed.toString(clocks), viaZone.toString(clocks));
}

TEST(SafePredecessor, EmptyBadIsPast)
{
    // With no bad zone nothing can block a delay, so the result has to match past(), down to the
    // order of the printed members.
    const std::vector<Constraints> members{{leq(0, 1, -2), leq(1, 0, 3), leq(2, 0, 1)}, {leq(0, 2, -4)}};
    fed_t g = fedOf(3, members);
    fed_t expected = fedOf(3, members);
    g.safePredecessor(fed_t(3));
    expected.past();
    EXPECT_EQ(g.toString(clocks), expected.toString(clocks));

    fed_t h = fedOf(2, {interval(2, 3)});
    h.safePredecessorZone(zone_t(2));
    EXPECT_EQ(h.toString(clocks), "(x<=3)");
}

TEST(SafePredecessor, EmptyBadWithInvariant)
{
    fed_t g = fedOf(2, {interval(4, 6)});
    // The goal [4,6] is cut to [4,5]; its past reaches down to 0 and is cut again at 1, which
    // gives [1,5].
    const Dbm invariant = closedFrom(2, {leq(0, 1, -1), leq(1, 0, 5)});
    g.safePredecessor(fed_t(2), invariant.data());
    EXPECT_EQ(g.toString(clocks), "(1<=x && x<=5)");
}

TEST(SafePredecessor, InvariantNotClosedUnderThePast)
{
    // Bad [4, 5] and an invariant from x >= 1: the past of each part is cut at 1; a goal
    // that reaches beyond the invariant is cut there too.
    struct Case
    {
        int32_t goalEnd;
        Constraints invariant;
        const char* expected;
    };
    // From [1,4) time reaches the goal at 3, ahead of the bad zone at 4; from (5,6] the state is
    // already in the goal and past the bad zone. In the second case the goal runs to 7 but the
    // invariant ends at 6, so both cases share one answer.
    for (const Case& c : {Case{6, {leq(0, 1, -1)}, "(5<x && x<=6) || (1<=x && x<4)"},
                          Case{7, {leq(0, 1, -1), leq(1, 0, 6)}, "(5<x && x<=6) || (1<=x && x<4)"}}) {
        const fed_t good = fedOf(2, {interval(3, c.goalEnd)});
        const Dbm invariant = closedFrom(2, c.invariant);

        // Each variant works on its own copy because the call overwrites its object, and good has
        // to serve all three.
        fed_t viaZone = good;
        viaZone.safePredecessorZone(zoneOf(2, interval(4, 5)), invariant.data());
        EXPECT_EQ(viaZone.toString(clocks), c.expected);

        fed_t viaOneBad = good;
        viaOneBad.safePredecessor(fedOf(2, {interval(4, 5)}), invariant.data());
        EXPECT_EQ(viaOneBad.toString(clocks), c.expected);

        // A second bad zone beyond the goal takes the path for several bad zones.
        fed_t viaTwoBad = good;
        // 8 lies above both goal ends, 6 and 7, so the extra member blocks nothing and the
        // expected text stays the same.
        viaTwoBad.safePredecessor(fedOf(2, {interval(4, 5), {leq(0, 1, -8)}}), invariant.data());
        EXPECT_EQ(viaTwoBad.toString(clocks), c.expected);
    }
}

TEST(SafePredecessor, SpecialOperands)
{
    fed_t g = fedOf(2, {point(5)});
    // The bad federation shares its body with the goal. The goal is then bad throughout and the
    // result empty, while the other handle must keep its member.
    fed_t same = g;
    g.safePredecessor(same);
    EXPECT_TRUE(g.isEmpty());
    EXPECT_EQ(same.size(), 1u);

    fed_t none(2);
    none.safePredecessor(fedOf(2, {interval(1, 2), interval(3, 4)}));
    EXPECT_TRUE(none.isEmpty());
    none.safePredecessorZone(zoneOf(2, interval(1, 2)));
    EXPECT_TRUE(none.isEmpty());
}

TEST(SafePredecessor, WithInvariantAgreesWithBruteForce)
{
    // Goal x = 5 with y <= 2 inside the invariant y <= 2; the bad zone 3 <= x <= 4, y >= 1
    // blocks the paths on which y is at least 1 while x passes [3,4].
    const Constraints goal{leq(1, 0, 5), leq(0, 1, -5), leq(2, 0, 2)};
    // Starting at (3,0), time passes (4,1), which is bad, before the goal point (5,2). Starting at
    // (4,0) it reaches (5,1) with y still below 1 at x = 4, so that state is safe.
    const Constraints badZone{leq(0, 1, -3), leq(1, 0, 4), leq(0, 2, -1)};
    const Dbm invariant = closedFrom(3, {leq(2, 0, 2)});
    fed_t g = fedOf(3, {goal});
    g.safePredecessor(fedOf(3, {badZone, {leq(0, 1, -9)}}), invariant.data());
    EXPECT_EQ(brokenInvariant(g), "");

    const Grid grid{3, 2, 7};
    const std::vector<Dbm> good{closedFrom(3, goal)};
    const std::vector<Dbm> bad{closedFrom(3, badZone), closedFrom(3, {leq(0, 1, -9)})};
    const std::vector<Dbm> result = membersOf(g);
    const auto diff = firstDisagreement(
        grid, [&](const Point& p) { return inAny(result, p, grid.scale); },
        [&](const Point& p) {
            // Testing the invariant at the start point is enough: it is the bound y<=2, which the
            // goal also has, and y only grows with time, so a delay that ends in the goal was
            // inside the invariant all along.
            return contains(invariant, p, grid.scale) && safeByBruteForce(good, bad, p, grid.scale, 6);
        });
    EXPECT_FALSE(diff) << *diff;
    // Two empty sets would agree as well, so this makes sure the comparison was about something.
    EXPECT_FALSE(g.isEmpty());
}

}  // namespace
}  // namespace fed_pred_test
