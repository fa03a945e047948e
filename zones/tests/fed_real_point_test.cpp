// Federations against real-valued clock valuations: membership, a representative valuation,
// the delay to enter and the window of delays during which a valuation stays inside.
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "base/float_step.h"
#include "zones/fed.h"
#include "zones/real_point.h"
#include "zones/tests/fed_grid_testing.h"

namespace fed_real_point_test {
namespace {

using namespace dbm;
using namespace dbm::testing;

constexpr double kInf = std::numeric_limits<double>::infinity();

Constraints interval(int32_t lo, int32_t hi)
{
    return {leq(0, 1, -lo), leq(1, 0, hi)};
}

TEST(FedRealPoint, MembershipAndValuation)
{
    const fed_t f = fedOf(2, {interval(1, 2), interval(4, 5)});
    const double in[] = {0, 4.5};
    const double out[] = {0, 3};
    EXPECT_TRUE(f.containsRealPoint(in, 2));
    EXPECT_FALSE(f.containsRealPoint(out, 2));
    EXPECT_FALSE(fed_t(2).containsRealPoint(in, 2));

    double p[2] = {0, -1};
    f.getValuation(p, 2);
    EXPECT_TRUE(fedOf(2, {interval(1, 2)}).containsRealPoint(p, 2)) << "a point of the first member";
    try {
        fed_t(2).getValuation(p, 2);
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "No clock valuation for empty federations");
    }
}

TEST(FedDelayToEnter, SmallestDelayOverMembers)
{
    const fed_t f = fedOf(2, {{lss(0, 1, -4)}, interval(3, 10)});
    const double v[] = {0, 0};
    double delay = -1;
    double bound = -1;
    bool strict = true;
    EXPECT_TRUE(f.delayToEnter(v, 2, &delay, &bound, &strict));
    EXPECT_EQ(delay, 3);
    EXPECT_EQ(bound, 3);
    EXPECT_FALSE(strict);

    const fed_t g = fedOf(2, {{lss(0, 1, -4)}, interval(6, 10)});
    EXPECT_TRUE(g.delayToEnter(v, 2, &delay, &bound, &strict));
    EXPECT_EQ(delay, base::stepUp(4, 2e-6));
    EXPECT_EQ(bound, 4);
    EXPECT_TRUE(strict);

    const double inside[] = {0, 8};
    EXPECT_TRUE(g.delayToEnter(inside, 2, &delay));
    EXPECT_EQ(delay, 0);

    const fed_t past = fedOf(2, {interval(0, 2)});
    const double late[] = {0, 3};
    EXPECT_FALSE(past.delayToEnter(late, 2, &delay, &bound, &strict));
    EXPECT_EQ(delay, kInf);
    EXPECT_EQ(bound, kInf);
    EXPECT_TRUE(strict);
}

TEST(FedDelayToEnter, DimensionOne)
{
    fed_t f(1);
    f.setInit();
    const double v[] = {0};
    double delay = -1;
    double bound = -1;
    bool strict = true;
    EXPECT_TRUE(f.delayToEnter(v, 1, &delay, &bound, &strict));
    EXPECT_EQ(delay, 0);
    EXPECT_EQ(bound, 0);
    EXPECT_FALSE(strict);
    EXPECT_FALSE(fed_t(1).delayToEnter(v, 1, &delay, &bound, &strict));
    EXPECT_EQ(delay, kInf);
    EXPECT_TRUE(strict);
}

struct Window
{
    bool enters;
    double entry, end, bound, exitBound;
    bool strict, exitStrict;
};

Window windowOf(const fed_t& f, const double* v, uint32_t n, const uint32_t* stopped = nullptr)
{
    Window w{};
    w.enters = f.delayWindow(v, n, &w.entry, &w.end, &w.bound, &w.strict, &w.exitBound, &w.exitStrict, stopped);
    return w;
}

TEST(FedDelayWindow, OneMember)
{
    const double v[] = {0, 0};
    Window w = windowOf(fedOf(2, {interval(1, 3)}), v, 2);
    EXPECT_TRUE(w.enters);
    EXPECT_EQ(w.entry, 1);
    EXPECT_EQ(w.end, 3) << "a non-strict bound is not stepped";
    EXPECT_EQ(w.exitBound, 3);
    EXPECT_FALSE(w.exitStrict);

    w = windowOf(fedOf(2, {{leq(0, 1, -1), lss(1, 0, 3)}}), v, 2);
    EXPECT_EQ(w.end, 1 + base::stepDown(2, 2e-6));
    EXPECT_LT(w.end, 3);
    EXPECT_EQ(w.exitBound, 3);
    EXPECT_TRUE(w.exitStrict);

    // A strict entry: the exit starts just after the entry bound and moves to the end.
    w = windowOf(fedOf(2, {{lss(0, 1, -1), leq(1, 0, 3)}}), v, 2);
    EXPECT_EQ(w.entry, base::stepUp(1, 2e-6));
    EXPECT_TRUE(w.strict);
    EXPECT_DOUBLE_EQ(w.end, 3);
    EXPECT_EQ(w.exitBound, 3);
    EXPECT_FALSE(w.exitStrict);
}

TEST(FedDelayWindow, FollowsOverlappingMembers)
{
    const double v[] = {0, 0};
    Window w = windowOf(fedOf(2, {interval(1, 3), interval(2, 5)}), v, 2);
    EXPECT_EQ(w.entry, 1);
    EXPECT_EQ(w.end, 5);
    EXPECT_EQ(w.exitBound, 5);

    // Members listed against the direction of time, and a gap that ends the chain.
    w = windowOf(fedOf(2, {interval(9, 12), interval(4, 6), interval(2, 4), interval(1, 3)}), v, 2);
    EXPECT_EQ(w.entry, 1);
    EXPECT_EQ(w.end, 6);

    w = windowOf(fedOf(2, {interval(1, 3), {leq(0, 1, -2)}}), v, 2);
    EXPECT_EQ(w.end, kInf);
    EXPECT_EQ(w.exitBound, kInf);
    EXPECT_TRUE(w.exitStrict);
}

TEST(FedDelayWindow, NeverEntering)
{
    const double v[] = {0, 4};
    Window w = windowOf(fedOf(2, {interval(1, 3)}), v, 2);
    EXPECT_FALSE(w.enters);
    EXPECT_EQ(w.end, 0);
    EXPECT_EQ(w.exitBound, 0);
    EXPECT_FALSE(w.exitStrict);
}

TEST(FedDelayWindow, ExitPairAloneAndNoPairs)
{
    const fed_t f = fedOf(2, {interval(1, 3)});
    const double v[] = {0, 0};
    double entry = -1;
    double end = -1;
    double exitBound = -1;
    bool exitStrict = true;
    EXPECT_TRUE(f.delayWindow(v, 2, &entry, &end, nullptr, nullptr, &exitBound, &exitStrict));
    EXPECT_EQ(end, 3);
    EXPECT_EQ(exitBound, 1) << "exit updates need both pairs";
    EXPECT_FALSE(exitStrict);
    EXPECT_TRUE(f.delayWindow(v, 2, &entry, &end, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(end, 3);
}

TEST(FedDelayWindow, StrictExitCloseAheadShrinksTheStep)
{
    // x < 1 lies t ahead: the step of 2e-6 below it is retried, each a tenth of the one
    // before, so the window ends just before the bound and after 0.
    const fed_t f = fedOf(2, {{lss(1, 0, 1)}});
    const double t = 1e-7;
    const double v[] = {0, 1 - t};
    const Window w = windowOf(f, v, 2);
    EXPECT_TRUE(w.enters);
    EXPECT_EQ(w.entry, 0);
    EXPECT_GT(w.end, 0);
    EXPECT_EQ(w.end, base::stepDown(1 - v[1], 2e-8)) << "the third try";
}

// Where the window of a strict exit ends, the valuation is still inside the federation as its
// membership judges it, and clear of the bound by more than rounding could close: no step
// leaves it closer than 1e-8 (or the rounding at the bound's magnitude). A valuation already
// that close may stay no time (ever shorter windows used to lead a run onto the bound,
// outside its zone).
TEST(FedDelayWindow, AStrictExitEndsInsideTheFederation)
{
    for (const int32_t bound : {1, 1000, 1000000}) {
        const fed_t f = fedOf(2, {{lss(1, 0, bound)}});
        for (const double t : {3e-6, 1e-6, 3e-8, 1.5e-8, 1e-9, 1e-12, 1e-13, 5e-14, 2.5e-14, 1.5e-14}) {
            const double v[] = {0, bound - t};
            if (!f.containsRealPoint(v, 2)) continue;
            const Window w = windowOf(f, v, 2);
            ASSERT_TRUE(w.enters) << bound << " - " << t;
            EXPECT_EQ(w.entry, 0) << bound << " - " << t;
            EXPECT_GE(w.end, 0) << bound << " - " << t;
            const double at[] = {0, v[1] + w.end};
            EXPECT_TRUE(f.containsRealPoint(at, 2)) << bound << " - " << t << ": the window ends at " << w.end;
            EXPECT_TRUE(w.end == 0 || bound - at[1] >= 1e-8) << bound << " - " << t << ": the window ends at " << w.end;
        }
    }
}

TEST(FedDelayWindow, StoppedClocksDoNotReachTheirBounds)
{
    // y is stopped at 1 inside y <= 2: only x running up to 3, or x - y up to 1, ends the
    // window.
    const uint32_t yStopped[] = {1u << 2};
    const double v[] = {0, 0, 1};
    Window w = windowOf(fedOf(3, {{leq(1, 0, 3), leq(2, 0, 2)}}), v, 3, yStopped);
    EXPECT_TRUE(w.enters);
    EXPECT_EQ(w.entry, 0);
    EXPECT_EQ(w.end, 3);

    w = windowOf(fedOf(3, {{leq(1, 0, 3), leq(2, 0, 2), leq(1, 2, 1)}}), v, 3, yStopped);
    EXPECT_EQ(w.end, 2) << "x - y reaches 1 when x is 2";
    EXPECT_EQ(w.exitBound, 2);

    // Without the stopped set y runs too and reaches 2 first.
    w = windowOf(fedOf(3, {{leq(1, 0, 3), leq(2, 0, 2)}}), v, 3);
    EXPECT_EQ(w.end, 1);
}

// Random federations, points on the half-unit grid and random stopped clocks against a scan
// of delays. Constants are integers, so along the delay line membership changes only at
// multiples of 1/2; quarter steps visit every such instant and the inside of every stretch.
TEST(FedDelayWindow, AgreesWithAScanOfDelays)
{
    RandomZones random(77);
    constexpr int kQuarters = 4 * 20;
    for (int round = 0; round < 600; ++round) {
        const auto n = static_cast<uint32_t>(random.uniform(2, 4));
        const int members = random.uniform(1, 3);
        const fed_t f = fedOf(randomMembers(random, n, members, 6, static_cast<int>(2 * n)));
        std::vector<double> v(n, 0);
        uint32_t stopped[1] = {0};
        for (uint32_t c = 1; c < n; ++c) {
            v[c] = random.uniform(0, 12) / 2.0;
            if (random.chance(0.4)) {
                touchClock(stopped, c);
            }
        }
        std::vector<double> q(n);
        const auto insideAfter = [&](double t) {
            delayedPoint(q.data(), v.data(), n, t, stopped);
            return f.containsRealPoint(q.data(), n);
        };
        int first = 0;
        while (first <= kQuarters && !insideAfter(first / 4.0)) {
            ++first;
        }
        const std::string where = f.toString(NamedClocks({"t(0)", "x", "y", "z"})) + " stopped " +
                                  std::to_string(stopped[0]) + " at " + ::testing::PrintToString(v);

        const Window w = windowOf(f, v.data(), n, stopped);
        if (first > kQuarters) {
            EXPECT_FALSE(w.enters) << where;
            EXPECT_EQ(w.entry, kInf) << where;
            continue;
        }
        ASSERT_TRUE(w.enters) << where;
        EXPECT_LE(w.entry, first / 4.0 + 1e-5) << where;
        EXPECT_GT(w.entry, (first - 1) / 4.0) << where;
        EXPECT_TRUE(insideAfter(w.entry)) << where;

        // Inside for the whole window; a single member is left right after it ends.
        for (int k = first; k / 4.0 < std::min(w.end - 1e-5, 30.0); ++k) {
            ASSERT_TRUE(insideAfter(std::max(k / 4.0, w.entry))) << where << " delay " << k / 4.0;
        }
        if (members == 1 && w.end < kInf) {
            EXPECT_FALSE(insideAfter(w.end + 1e-3)) << where << " end " << w.end;
        }
        // And no longer than the scan: the window ends where the valuation first leaves the
        // union, at an instant it still holds (a stretch left out after it) or just before one
        // it does not (which a strict bound ends), whichever members it passes through.
        int out = first + 1;
        while (out <= kQuarters && insideAfter(out / 4.0)) {
            ++out;
        }
        if (out > kQuarters) continue;
        if (out % 2 == 1) {
            EXPECT_NEAR(w.end, (out - 1) / 4.0, 1e-9) << where;
        } else {
            EXPECT_LT(w.end, out / 4.0) << where;
            EXPECT_GE(w.end, out / 4.0 - 2e-6 - 1e-9) << where;
        }
    }
}

// Members that split a union at a bound touch there: the window goes on through the next
// one when no valuation lies between them, and stops where one does (x = 3 below).
TEST(FedDelayWindow, FollowsTouchingMembers)
{
    const double v[] = {0, 0.5};
    struct Case
    {
        Constraints first;
        Constraints second;
        double end;
    };
    const Case cases[] = {
        {{leq(0, 1, -1), lss(1, 0, 3)}, interval(3, 5), 4.5},
        {interval(1, 3), {lss(0, 1, -3), leq(1, 0, 5)}, 4.5},
        {{leq(0, 1, -1), lss(1, 0, 3)}, {lss(0, 1, -3), leq(1, 0, 5)}, 0.5 + base::stepDown(2, 2e-6)},
        // Three members, listed against the direction of time, the middle one a point.
        {interval(3, 3), {leq(0, 1, -1), lss(1, 0, 3)}, 2.5},
    };
    for (const Case& c : cases) {
        const Window w = windowOf(fedOf(2, {c.second, c.first}), v, 2);
        EXPECT_TRUE(w.enters);
        EXPECT_EQ(w.entry, 0.5);
        EXPECT_EQ(w.end, c.end);
    }
    const Window three =
        windowOf(fedOf(2, {{lss(0, 1, -3), leq(1, 0, 5)}, interval(3, 3), {leq(0, 1, -1), lss(1, 0, 3)}}), v, 2);
    EXPECT_EQ(three.end, 4.5);
}

}  // namespace
}  // namespace fed_real_point_test
