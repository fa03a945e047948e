// Statistical runs where a transition's firing would leave an upper bound broken (the edge
// keeps a clock above its target's bound, or writes what another process's bound reads),
// and where a broadcast receiver's guard is met only within the state's rounding. The
// symbolic checker counts such a transition or receiver as not enabled; so must the runs,
// and a receiver whose guard holds must join.
// The oracles are closed forms and the symbolic checker's verdicts on the same model; each
// estimate runs until its 95% interval is 0.03 wide on either side, and every check allows
// four standard deviations.
#include "smc/tests/query_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

constexpr double ENTRY_TOLERANCE = 0.06;

using BoundedEntryRuns = smc_testing::EstimateTest;

// P leaves A at rate 1 to B, whose invariant x <= 1 the edge does not make true, or to C.
// The edge to B is enabled only while x <= 1: Pr[<=10](<> P.B) = (1 - e^-1) / 2.
TEST_F(BoundedEntryRuns, AnEdgeKeepingItsClockAboveTheTargetsBoundIsNotTaken)
{
    const std::string model = "clock x;"
                              "process P() { state A { ; 1 }, B { x <= 1 }, C { ; 1 }; init A;"
                              "  trans A -> B { }, A -> C { }, B -> C { }; }"
                              "system P;";
    EXPECT_NEAR(estimate(model, "Pr[<=10](<> P.B)"), (1 - std::exp(-1.0)) / 2, ENTRY_TOLERANCE);
    EXPECT_NEAR(estimate(model, "Pr[<=10](<> P.C)"), 1.0, ENTRY_TOLERANCE);
}

// Edges into B whose firing the bound decides by what they set or keep: a value set above
// the bound or onto a strict one never enters, and a clock kept from a looser source bound
// enters only while it is within. Oracle: the symbolic checker's verdict and a closed form.
TEST_F(BoundedEntryRuns, WhatAnEdgeSetsOrKeepsDecidesItsEntry)
{
    struct Case
    {
        const char* name;
        const char* a;  // A's invariant and rate
        const char* b;  // B's invariant
        const char* update;
        double expected;  // Pr[<=10](<> P.B)
    };
    // C takes over from x = 2: from A under x <= 3 the time is uniform in [0, 3], B is
    // entered when it is at most 1, and a draw in (1, 2) is drawn again in what is left.
    const Case cases[] = {
        {"SetAboveTheBound", "x <= 3", "x <= 1", "x = 2", 0.0},
        {"SetOntoAStrictBound", "x <= 3", "x < 1", "x = 1", 0.0},
        {"KeptFromALooserBound", "x <= 3", "x <= 1", "", 1.0 / 3},
        {"SetWithinTheBound", "x <= 3", "x <= 1", "x = 1", 2.0 / 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string update = *c.update != 0 ? std::string("assign ") + c.update + ";" : "";
        const std::string model = std::string("clock x; process P() { state A { ") + c.a + " }, B { " + c.b +
                                  " }, C { ; 1 }; init A; trans A -> B { guard x <= 2; " + update +
                                  " }, A -> C { guard x >= 2; }, B -> C { }; } system P;";
        EXPECT_EQ(reachable(model, "P.B"), c.expected > 0);
        EXPECT_NEAR(estimate(model, "Pr[<=10](<> P.B)"), c.expected, ENTRY_TOLERANCE);
    }
}

// S sends at rate 1 with k set to a select value j; the receiver (a template with a
// parameter, its guard reading a clock of an array) enters Req, whose invariant y[k] <= 1
// reads the clock the value selects. Z resets y[0] at time 1. Before time 1 both values
// are enabled, each drawn with probability 1/2; until time 2 only 0 (y[0] = t - 1); later
// none: Pr[<=10](<> S.B) = 1 - e^-2, and k == 1 only before time 1.
TEST_F(BoundedEntryRuns, ABroadcastWhoseReceiverWouldBreakItsTargetsBoundIsNotSent)
{
    const std::string model = "clock y[2]; int k = -1; broadcast chan c;"
                              "process S() { state A { ; 1 }, B { ; 1 }; init A;"
                              "  trans A -> B { select j : int[0,1]; sync c!; assign k = j; }; }"
                              "process R(const int id) { state Idle { ; 1 }, Req { y[k] <= 1 }, Done { ; 1 };"
                              "  init Idle; trans Idle -> Req { guard y[id] >= 0; sync c?; }, Req -> Done { }; }"
                              "process Z() { state Z0 { y[0] <= 1 }, Z1 { ; 1 }; init Z0;"
                              "  trans Z0 -> Z1 { guard y[0] >= 1; assign y[0] = 0; }; }"
                              "R1 = R(1);"
                              "system S, R1, Z;";
    EXPECT_NEAR(estimate(model, "Pr[<=10](<> S.B)"), 1 - std::exp(-2.0), ENTRY_TOLERANCE);
    EXPECT_NEAR(estimate(model, "Pr[<=10](<> S.B && k == 1)"), (1 - std::exp(-1.0)) / 2, ENTRY_TOLERANCE);
}

// P's urgent output into B sets y above B's bound. The checker counts the output as enabled
// for urgency, so time never passes while P is in A and Q never reaches Goal at x >= 1; a
// run that refused the output and let time pass would. Refused, it still stops time: nothing
// can move, a time-lock, as the checker finds a deadlock there.
TEST_F(BoundedEntryRuns, AnUrgentOutputIntoABrokenBoundStillStopsTime)
{
    const std::string model =
        "clock x, y; urgent broadcast chan c;"
        "process P() { state A, B { y <= 1 }; init A; trans A -> B { sync c!; assign y = 2; }; }"
        "process Q() { state L { ; 1 }, Goal { ; 1 }; init L; trans L -> Goal { guard x >= 1; }; }"
        "system P, Q;";
    EXPECT_FALSE(reachable(model, "Q.Goal"));
    try {
        const auto answered = check(model.c_str(), "Pr[<=5](<> Q.Goal)");
        ADD_FAILURE() << "the runs let time pass: " << answered.message;
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Time-lock error", 0), 0u) << e.what();
    }
}

// P lowers Q's bound N from 3 to 1 through a reference parameter; Q resets x whenever it
// reaches N. The write is enabled only while x <= 1, in [0, 1] and [3, 4] before time 4: P,
// drawn at rate 1 and drawn again where refused, takes it at the first point of a Poisson
// process of rate 1 that falls there.
TEST_F(BoundedEntryRuns, AWriteThatWouldBreakAnotherProcesssBoundIsNotMade)
{
    const std::string model =
        "clock x; int N = 3; void lower(int &n) { n = 1; }"
        "process Q() { state L { x <= N }; init L; trans L -> L { guard x >= N; assign x = 0; }; }"
        "process P() { state A { ; 1 }, Done { ; 1 }; init A; trans A -> Done { assign lower(N); }; }"
        "system Q, P;";
    EXPECT_TRUE(reachable(model, "P.Done"));
    EXPECT_FALSE(reachable(model, "P.Done && x > 1"));
    EXPECT_NEAR(estimate(model, "Pr[<=3](<> P.Done)"), 1 - std::exp(-1.0), ENTRY_TOLERANCE);
    EXPECT_NEAR(estimate(model, "Pr[<=4](<> P.Done)"), 1 - std::exp(-2.0), ENTRY_TOLERANCE);
    EXPECT_EQ(estimate(model, "Pr[<=6](<> P.Done && x > 1)"), 0.0);
}

// S sends on c at ever later times below x = 100 (its guard x < 100 keeps a strict margin)
// and leaves at 100. A receiver guarded x >= b joins where the guard holds: b = 99 in nearly
// every run, b = 100 never, though near 100 the state's rounding (a relative 1e-9, 1e-7
// here) would let it.
TEST_F(BoundedEntryRuns, AReceiverJoinsOnlyWhereItsClockGuardHoldsAsTheEventTimesJudgeIt)
{
    const std::string model = "clock x; broadcast chan c;"
                              "process S() { state A { x <= 100 }, D { ; 1 }; init A;"
                              "  trans A -> A { guard x < 100; sync c!; }, A -> D { guard x >= 100; }; }"
                              "process R(const int b) { state Idle { ; 1 }, Bad { ; 1 }; init Idle;"
                              "  trans Idle -> Bad { guard x >= b; sync c?; }; }"
                              "Early = R(99); Late = R(100);"
                              "system S, Early, Late;";
    EXPECT_TRUE(reachable(model, "Early.Bad"));
    EXPECT_FALSE(reachable(model, "Late.Bad"));
    EXPECT_NEAR(estimate(model, "Pr[<=200](<> Early.Bad)"), 1.0, ENTRY_TOLERANCE);
    EXPECT_EQ(estimate(model, "Pr[<=200](<> Late.Bad)"), 0.0);
}

// P resets y at x = 3 and then sends at rate 1; R, guarded x - y <= 3, hears every send:
// x - y stays 3, though the equal delays added to both leave it a rounding above 3 at times.
TEST_F(BoundedEntryRuns, AReceiverGuardedByAClockDifferenceHearsWhatTheDifferenceAllows)
{
    const std::string model =
        "clock x, y; broadcast chan c; int sent = 0; int heard = 0;"
        "process P() { state A { x <= 3 }, B { ; 1 }; init A;"
        "  trans A -> B { guard x >= 3; assign y = 0; },"
        "  B -> B { guard sent < 20; sync c!; assign sent++; }; }"
        "process R() { state I; init I; trans I -> I { guard x - y <= 3; sync c?; assign heard++; }; }"
        "system P, R;";
    EXPECT_FALSE(reachable(model, "heard < sent && sent == 20"));
    EXPECT_EQ(estimate(model, "Pr[<=100](<> heard < sent && sent == 20)"), 0.0);
}

}  // namespace
