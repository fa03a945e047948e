// Statistical runs that honour every invariant: an edge whose firing the target's invariant
// refuses at some delays catches no draw there, so that time alone opens the process's other
// edges; a clock a rounding past a lower bound it rose to meets it; a clock drawn ever closer
// to a strict bound stays below it and may act there. The oracles are closed forms and the
// symbolic checker's verdicts on the same models; each estimate runs until its 95% interval is
// 0.03 wide on either side, and every check allows four standard deviations.
#include "smc/tests/query_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using smc_testing::QueryRun;

constexpr double WINDOW_TOLERANCE = 0.06;

using InvariantWindowRuns = smc_testing::EstimateTest;

// P leaves L0 at rate 1 by an edge into Goal from x >= 2, beside an edge that the invariant of
// its target refuses: a reset into x >= 1 (never), x >= 1 into x <= 1 (at the instant x = 1),
// an output whose receiver's target refuses it, or a branch point whose one branch is
// refused and whose other is Goal's. The draw lands from x = 2 on: Pr[<=10](<> P.Goal) is
// 1 - e^-8 (a refused edge that caught the draw left P waiting: 0.136). The branch point
// without guard is taken at rate 1, its refused branch's weight going to the other:
// Pr[<=1](<> P.Goal) = 1 - e^-1 (drawing the refused branch and waiting again: 1 - e^-0.5).
TEST_F(InvariantWindowRuns, ARefusedEdgeLeavesTheDrawToTheEdgesTimeOpens)
{
    const std::string toGoal = "L0 -> Goal { guard x >= 2; }";
    const struct
    {
        const char* name;
        std::string text;
        const char* query;
        double expected;
        bool badReachable = false;
    } cases[] = {
        {"ResetIntoALowerBound",
         "clock x; process P() { state L0 { ; 1 }, Bad { x >= 1; 1 }, Goal { ; 1 }; init L0;"
         "  trans L0 -> Bad { assign x = 0; }, " +
             toGoal + "; } system P;",
         "Pr[<=10](<> P.Goal)", 1 - std::exp(-8.0)},
        {"IntoAnUpperBound",
         "clock x; process P() { state L0 { ; 1 }, Bad { x <= 1 }, Goal { ; 1 }; init L0;"
         "  trans L0 -> Bad { guard x >= 1; }, Bad -> L0 { }, " +
             toGoal + "; } system P;",
         "Pr[<=10](<> P.Goal)", 1 - std::exp(-8.0), true},
        {"AReceiverRefuses",
         "clock x, z; broadcast chan c;"
         "process P() { state L0 { ; 1 }, Bad { ; 1 }, Goal { ; 1 }; init L0;"
         "  trans L0 -> Bad { sync c!; }, " +
             toGoal +
             "; }"
             "process Q() { state Q0, Q1 { z >= 1 }; init Q0; trans Q0 -> Q1 { sync c?; assign z = 0; }; }"
             "system P, Q;",
         "Pr[<=10](<> P.Goal)", 1 - std::exp(-8.0)},
        {"ABranchRefused",
         R"(<nta><declaration>clock x;</declaration><template><name>P</name>
<location id="l0"><name>L0</name><label kind="exponentialrate">1</label></location>
<location id="bad"><name>Bad</name><label kind="invariant">x &gt;= 1</label><label kind="exponentialrate">1</label></location>
<location id="goal"><name>Goal</name><label kind="exponentialrate">1</label></location>
<branchpoint id="b"/><init ref="l0"/>
<transition><source ref="l0"/><target ref="b"/></transition>
<transition><source ref="b"/><target ref="bad"/><label kind="assignment">x = 0</label><label kind="probability">1</label></transition>
<transition><source ref="b"/><target ref="goal"/><label kind="probability">1</label></transition>
</template><system>system P;</system></nta>)",
         "Pr[<=1](<> P.Goal)", 1 - std::exp(-1.0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reachable(c.text, "P.Bad"), c.badReachable);
        EXPECT_NEAR(estimate(c.text, c.query), c.expected, WINDOW_TOLERANCE);
    }
}

// O reaches B (urgent) at g = 2 and resets g there; P leaves W (g <= 2) into E (x >= 2) from
// x = 2 on. At time 2 both are due: either moves first with probability 1/2, and O first
// gives O.B with P still in W.
// Q waits for x = 1, resetting x there, then loops under x <= 1 until x reaches 1 by ever
// shorter delays, which leave y (not reset) a rounding past 2 in some runs; its invariant
// y >= 2 holds there, and Q leaves at rate 1 once y >= 3: Pr[<=4](<> Q.Goal) = 1 - e^-1 (a
// clock a rounding past its lower bound read as blocked stopped runs with a time-lock).
TEST_F(InvariantWindowRuns, ALowerBoundMetAtItsBoundHolds)
{
    const std::string loop = "clock x, y; int[0,40] i;"
                             "process Q() { state A { x <= 1 }, L { x <= 1 }, M { y >= 2; 1 }, Goal { ; 1 }; init A;"
                             "  trans A -> L { guard x >= 1; assign x = 0; }, L -> L { guard i < 40; assign i++; },"
                             "  L -> M { guard i == 40; }, M -> Goal { guard y >= 3; }; }"
                             "system Q;";
    EXPECT_NEAR(estimate(loop, "Pr[<=4](<> Q.Goal)"), 1 - std::exp(-1.0), WINDOW_TOLERANCE);

    const std::string model =
        "clock g, x;"
        "process O() { state A { g <= 2 }, B; urgent B; init A; trans A -> B { guard g >= 2; }, B -> A { assign g = "
        "0; }; }"
        "process P() { state W { g <= 2 }, E { x >= 2; 1 }; init W; trans W -> E { }; }"
        "system O, P;";
    QueryRun<> deadlock(model.c_str(), "A[] not deadlock", options);
    EXPECT_EQ(deadlock.check().status, Verdict::SATISFIED);
    EXPECT_NEAR(estimate(model, "Pr[<=5](<> O.B && P.W)"), 0.5, WINDOW_TOLERANCE);
    EXPECT_EQ(estimate(model, "Pr[<=10](<> P.E)"), 1.0);
}

// P takes a loop 40 times under x < 5 and leaves to L1 at i == 40: ever shorter draws take x
// towards the bound, where it stays below it and may still act (a clock past the kept end of
// the bound stopped 68 of 100 runs with "Reached state with invalid invariant").
TEST_F(InvariantWindowRuns, AClockDrawnTowardsAStrictBoundStaysBelowIt)
{
    for (const int bound : {1, 5, 52}) {
        for (const bool strict : {true, false}) {
            const std::string invariant = std::string(strict ? "x < " : "x <= ") + std::to_string(bound);
            SCOPED_TRACE(invariant);
            const std::string model = std::string("clock x; int[0,40] i;") + "process P() { state L0 { " + invariant +
                                      " }, L1 { ; 1 }; init L0; trans L0 -> L0 { guard i < 40; assign i++; },"
                                      " L0 -> L1 { guard i == 40; }; } system P;";
            EXPECT_TRUE(reachable(model, "P.L1"));
            EXPECT_EQ(estimate(model, "Pr[<=100](<> P.L1)"), 1.0);
            if (strict) {
                const std::string past = "Pr[<=100](<> P.L0 && x >= " + std::to_string(bound) + ")";
                EXPECT_EQ(estimate(model, past.c_str()), 0.0);
            }
        }
    }
}

}  // namespace
