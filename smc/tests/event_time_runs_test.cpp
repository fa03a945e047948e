// Statistical runs whose event times a step makes stale, against closed forms: a clock that
// another process stops and starts again, a variable written through a function's reference
// parameter, and urgent edges listed in either order. A time drawn before such a step must be
// drawn again after it; one kept would answer another probability, or break an invariant.
// Each estimate runs until its 95% interval is 0.03 wide on either side (a standard deviation
// of about 0.015; all or no runs accepted end it after 122 runs), and every check allows
// four standard deviations: far from the answers the stale times gave.
#include "smc/tests/query_run.h"

#include "pipeline/simulation_job.h"
#include "tests/support/scratch_directory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

namespace {

using smc_testing::QueryRun;

constexpr double TOLERANCE = 0.06;

using EventTimeRuns = smc_testing::EstimateTest;

// g stops while B is in S0 (left after Exp(1)). Until then A's invariant g <= 2 bounds
// nothing and A leaves L0 at rate 1/2; once g runs, A leaves uniformly within the 2 - g = 2
// time units left. With T_B the time B leaves:
//   P(A leaves first, before 2) = integral_0^2 0.5 e^-1.5t dt = (1 - e^-3) / 3 = 0.31674
//   P(B first at t < 2, then 2U <= 2 - t) = integral_0^2 e^-1.5t (1 - t/2) dt
//     = (1 - e^-3) / 1.5 - (1 - 4 e^-3) / 4.5 = 0.45551
// so Pr[<=2](<> A.L1) = 0.77225. A time A kept from the stopped clock answers 0.631.
const std::string stopwatch = "clock g;"
                              "process A() { state L0 { g <= 2; 1 : 2 }, L1 { ; 1 }; init L0; trans L0 -> L1 { }; }"
                              "process B() { state S0 { g' == 0; 1 }, S1 { ; 1 }; init S0; trans S0 -> S1 { }; }"
                              "system A, B;";

TEST_F(EventTimeRuns, AStoppedClockThatRunsAgainDrawsTheTimesOfItsReadersAgain)
{
    const double exact = (1 - std::exp(-3.0)) / 3 + (1 - std::exp(-3.0)) / 1.5 - (1 - 4 * std::exp(-3.0)) / 4.5;
    EXPECT_NEAR(estimate(stopwatch, "Pr[<=2](<> A.L1)"), exact, TOLERANCE);
    // A.L0 with g > 2 breaks the invariant: no run is there.
    EXPECT_EQ(estimate(stopwatch, "Pr[<=6](<> A.L0 && g > 2.5)"), 0.0);
}

// g runs at twice the rate once B is in S1: A, drawn uniformly under g <= 4 at rate 1, must
// draw again, and then leaves by time 4 in every run (a time kept breaks the invariant).
TEST_F(EventTimeRuns, AFasterClockDrawsTheTimesOfItsReadersAgain)
{
    const std::string model = "clock g;"
                              "process A() { state L0 { g <= 4 }, L1 { ; 1 }; init L0; trans L0 -> L1 { }; }"
                              "process B() { state S0 { ; 1 }, S1 { g' == 2; 5 }; init S0;"
                              "  trans S0 -> S1 { }, S1 -> S1 { }; }"
                              "system A, B;";
    EXPECT_EQ(estimate(model, "Pr[<=4](<> A.L1)"), 1.0);
}

// Q sets v at x = 1 through setv's reference parameter; P waits for x > v at rate 1.
std::string referenceModel(int before, int after)
{
    return "clock x; int v = " + std::to_string(before) + "; void setv(int &r) { r = " + std::to_string(after) +
           "; }"
           "process P() { state L0 { ; 1 }, L1 { ; 1 }; init L0; trans L0 -> L1 { guard x > v; }; }"
           "process Q() { state L0 { x <= 1 }, L1 { ; 1 }; init L0; trans L0 -> L1 { guard x >= 1; assign setv(v); }; }"
           "system P, Q;";
}

TEST_F(EventTimeRuns, AWriteThroughAReferenceParameterDrawsTheTimesOfItsReadersAgain)
{
    // v: 3 -> 0 at time 1. P drew its time from x > 3; from time 1 it may leave at once, at
    // rate 1: Pr[<=2](<> P.L1) = 1 - e^-1 (a time kept from before answers 0).
    EXPECT_NEAR(estimate(referenceModel(3, 0), "Pr[<=2](<> P.L1)"), 1 - std::exp(-1.0), TOLERANCE);
    // v: 0 -> 3 at time 1. P leaves before 1 (probability 1 - e^-1) or after 3 + Exp(1): by 20
    // almost surely; a time kept in (1, 3] finds the guard false and time locked.
    EXPECT_NEAR(estimate(referenceModel(0, 3), "Pr[<=20](<> P.L1)"), 1.0, TOLERANCE);
    // Without the time the guard reads before 3 and after: P leaves by 3 only before time 1.
    EXPECT_NEAR(estimate(referenceModel(0, 3), "Pr[<=3](<> P.L1)"), 1 - std::exp(-1.0), TOLERANCE);
}

// Two urgent broadcast edges enabled from x >= 1 and x >= 3: time stops at the earliest
// enabling, 1, whatever the order the edges are listed in, and only the edge to A is enabled
// there.
TEST_F(EventTimeRuns, TheEarliestUrgentEnablingStopsTimeInEitherOrder)
{
    const std::string toA = "L0 -> A { guard x >= 1; sync u!; }";
    const std::string toB = "L0 -> B { guard x >= 3; sync u!; }";
    for (const std::string& edges : {toA + ", " + toB, toB + ", " + toA}) {
        const std::string model = "clock x; urgent broadcast chan u;"
                                  "process P() { state L0 { ; 1 }, A { ; 1 }, B { ; 1 }; init L0; trans " +
                                  edges + "; } system P;";
        EXPECT_EQ(estimate(model, "Pr[<=1](<> P.A)"), 1.0) << edges;
        EXPECT_EQ(estimate(model, "Pr[<=4](<> P.B)"), 0.0) << edges;
    }
}

// A location series steps at the abscissa where its edge was taken: each change of value is
// vertical, also when the run's next delay ends within the resolution after it. P0 leaves L0
// at x = 4 resetting y, P1's loop and the b? edges (nobody sends) add steps nearby.
TEST_F(EventTimeRuns, LocationSeriesStepWhereTheirEdgeIsTaken)
{
    const char* model = "clock x, y; broadcast chan b;"
                        "process P0() { state L0 { y <= 4 }, L1 { ; 1 }; init L0;"
                        "  trans L0 -> L1 { guard x >= 4 && x <= 4; assign y = 0; }, L0 -> L1 { sync b?; }; }"
                        "process P1() { state L0 { ; 1 }, L1 { y <= 3 }; init L0;"
                        "  trans L0 -> L0 { guard y <= 2; }, L0 -> L1 { sync b?; }, L1 -> L0 { guard y >= 3;"
                        "  assign x = 0; }; }"
                        "system P0, P1;";
    // The simulation may write its logs into the working directory.
    const std::filesystem::path previous = std::filesystem::current_path();
    const tolmar_test::ScratchDirectory scratch;
    std::filesystem::current_path(scratch.path());
    QueryRun<> run(model, "simulate [<=6; 300] {P0.L0, P0.L1, P1.L0, P1.L1}", options);
    const auto answered = run.check();
    std::filesystem::current_path(previous);
    ASSERT_EQ(answered.message, "");
    const SimulationJob& simulation = *run.job->simulation;
    for (const ObservedSeries& series : simulation.series) {
        for (const Trajectory& trajectory : series.runs) {
            const auto& p = trajectory.points;
            for (size_t k = 1; k < p.size(); ++k) {
                if (p[k].second != p[k - 1].second) {
                    ASSERT_EQ(p[k].first, p[k - 1].first) << series.name << " steps on a slope at " << p[k].first;
                }
            }
        }
    }
}

}  // namespace
