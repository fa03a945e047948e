// Statistical runs on models where the concrete values carry rounding that the symbolic
// checker does not know: a difference of two clocks left a rounding off its integer by the
// delays added to both, a clock snapped onto the strict bound of its invariant, a difference
// set 1e-9 below its bound where a clock kept off a strict bound, a non-strict difference of
// two large clocks a rounding past its bound, and a step-bounded run whose
// only move is an output that its receivers make break an invariant.
// The law: what the checker finds reachable a run reaches with the probability the model
// gives it, what the checker proves unreachable no run reaches, and no run ends in an error
// (a time-lock, a broken invariant) the model does not have. The oracles are the checker's
// verdicts on the same model and closed forms; each estimate runs until its 95% interval is
// 0.03 wide on either side, and every check allows four standard deviations.
#include "smc/tests/query_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using smc_testing::QueryRun;

constexpr double AGREEMENT_TOLERANCE = 0.06;

using CheckerAgreementRuns = smc_testing::EstimateTest;

// P sets y = 0 at x = 3, so x - y is 3 from then on; the delays Q adds (at rate 3) leave it a
// rounding above or below 3. From W, P leaves at rate 1 by the edges its guards on x - y
// allow (an edge into Bad never: its guard is false while x - y is 3). A guard read without
// the rounding was never offered (Goal missed in 15% to 33% of runs) or let P into Bad.
// Goal is reached before time 30 unless P's draw from W is past 27: 1 - e^-27.
TEST_F(CheckerAgreementRuns, AGuardOnAClockDifferenceIsReadAsTheCheckerReadsIt)
{
    struct Case
    {
        const char* name;
        const char* clocks;
        // x and y as the model names them.
        const char* x;
        const char* y;
        const char* toGoal;
        const char* toBad;  // empty: no edge into Bad
        const char* goal;
        // Pr[<=30](<> goal); 0 exactly when the checker proves the goal unreachable.
        double expected;
    };
    const double reached = 1 - std::exp(-27.0);
    // The clocks of an array, the difference's first clock indexed by a variable (k = 0).
    const Case cases[] = {
        {"LowerBound", "clock x, y;", "x", "y", "x - y >= 3", "", "P.Goal", reached},
        {"Equality", "clock x, y;", "x", "y", "x - y == 3", "", "P.Goal", reached},
        {"StrictUpperBoundBesideALowerOne", "clock x, y;", "x", "y", "x - y >= 3", "x - y < 3", "P.Bad", 0.0},
        {"StrictLowerBoundBesideAnUpperOne", "clock x, y;", "x", "y", "y - x <= -3", "x - y > 3", "P.Bad", 0.0},
        {"EqualityOnAnArrayIndexedByAVariable", "clock t[2];", "t[0]", "t[1]", "t[k] - t[1] == 3", "", "P.Goal",
         reached},
        {"StrictBoundOnAnArrayIndexedByAVariable", "clock t[2];", "t[0]", "t[1]", "t[k] - t[1] <= 3", "t[k] - t[1] < 3",
         "P.Bad", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string x = c.x;
        const std::string toBad = *c.toBad != 0 ? std::string(", W -> Bad { guard ") + c.toBad + "; }" : "";
        const std::string model = std::string(c.clocks) + " int k = 0;" + "process P() { state A { " + x +
                                  " <= 3 }, W { ; 1 }, Goal { ; 1 }, Bad { ; 1 };" + "  init A; trans A -> W { guard " +
                                  x + " >= 3; assign " + c.y + " = 0; }," + "  W -> Goal { guard " + c.toGoal + "; }" +
                                  toBad + "; }" +
                                  "process Q() { state L { ; 3 }; init L; trans L -> L { }; }"
                                  "system P, Q;";
        EXPECT_EQ(reachable(model, c.goal), c.expected > 0);
        const std::string query = std::string("Pr[<=30](<> ") + c.goal + ")";
        if (c.expected > 0) {
            EXPECT_NEAR(estimate(model, query.c_str()), c.expected, AGREEMENT_TOLERANCE);
        } else {
            EXPECT_EQ(estimate(model, query.c_str()), 0.0);
        }
    }
}

// As above, with a broadcast receiver guarded x - y < 3, which never holds once x - y is 3:
// it never joins a send, though rounding leaves x - y a little below 3 at times.
TEST_F(CheckerAgreementRuns, AReceiverGuardedByAStrictClockDifferenceDoesNotJoinOnARounding)
{
    const std::string model = "clock x, y; broadcast chan c;"
                              "process P() { state A { x <= 3 }, B { ; 1 }; init A;"
                              "  trans A -> B { guard x >= 3; assign y = 0; }, B -> B { sync c!; }; }"
                              "process R() { state I, Bad; init I; trans I -> Bad { guard x - y < 3; sync c?; }; }"
                              "system P, R;";
    EXPECT_FALSE(reachable(model, "R.Bad"));
    EXPECT_EQ(estimate(model, "Pr[<=30](<> R.Bad)"), 0.0);
}

// P loops under the strict bound x < 100 without resetting x: each draw lands between x and
// the bound, so x comes ever closer to 100, where a delay's snapping put it onto the bound
// and the run stopped with a broken invariant. The checker lets P loop as often as it likes
// before 100 (n reaches 40 in every run); the invariant reads a clock of an array through
// a variable in the second model.
TEST_F(CheckerAgreementRuns, ARunApproachingAStrictBoundStaysBelowIt)
{
    const std::string models[] = {
        "clock x; int n;"
        "process P() { state A { x < 100 }; init A; trans A -> A { guard x >= 90; assign n++; }; }"
        "system P;",
        "clock t[2]; int k = 1; int n;"
        "process P() { state A { t[k] < 100 }; init A; trans A -> A { guard t[1] >= 90; assign n++; }; }"
        "system P;",
    };
    for (const std::string& model : models) {
        SCOPED_TRACE(model);
        EXPECT_TRUE(reachable(model, "n >= 40"));
        EXPECT_EQ(estimate(model, "Pr[<=200](<> n >= 40)"), 1.0);
        EXPECT_EQ(estimate(model, "Pr[#<=60](<> n >= 40)"), 1.0);
    }
}

// As above, x - y is 3 from P's reset on, a rounding off it after Q's delays, and a location
// whose invariant is the strict x - y < 3 can never be entered: the checker proves C
// unreachable, whether P enters a location with that invariant itself or a broadcast
// receiver R would enter one with it (the send is then disabled). Read exactly, 3 - 4e-16
// let P or R in, the goal was reached in most runs, and a run that went on stopped with a
// broken invariant.
TEST_F(CheckerAgreementRuns, NoRunEntersAStrictDifferenceInvariantHeldOnItsBound)
{
    struct Case
    {
        const char* name;
        const char* clocks;
        const char* x;
        const char* y;
        // The invariant of P's C; the receiver's W (empty: no receiver).
        const char* invariantOfC;
        const char* invariantOfW;
    };
    const Case cases[] = {
        {"EnteredByTheProcess", "clock x, y;", "x", "y", "x - y < 3 && x <= 50", ""},
        {"EnteredOnAnArrayIndexedByAVariable", "clock t[2];", "t[0]", "t[1]", "t[k] - t[1] < 3 && t[0] <= 50", ""},
        {"EnteredByABroadcastReceiver", "clock x, y;", "x", "y", "", "x - y < 3 && x <= 50"},
        {"EnteredByAReceiverOnAnArray", "clock t[2];", "t[0]", "t[1]", "", "t[k] - t[1] < 3 && t[0] <= 50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string x = c.x;
        const bool receiver = *c.invariantOfW != 0;
        const std::string model = std::string(c.clocks) + " int k = 0; broadcast chan go;" +
                                  "process P() { state A { " + x + " <= 3 }, B { ; 1 }, C { " +
                                  (receiver ? "; 1" : c.invariantOfC) + " }; init A;" + "  trans A -> B { guard " + x +
                                  " >= 3; assign " + c.y + " = 0; }, B -> C { " + (receiver ? "sync go!; " : "") +
                                  "}; }" +
                                  (receiver ? std::string("process R() { state I, W { ") + c.invariantOfW +
                                                  " }; init I; trans I -> W { sync go?; }; }"
                                            : std::string()) +
                                  "process Q() { state L { ; 3 }; init L; trans L -> L { }; }"
                                  "system P, Q" +
                                  (receiver ? ", R;" : ";");
        EXPECT_FALSE(reachable(model, "P.C"));
        EXPECT_EQ(estimate(model, "Pr[<=30](<> P.C)"), 0.0);
        EXPECT_EQ(estimate(model, "Pr[#<=100](<> P.C)"), 0.0);
    }
}

// P loops under the strict bound x < 3 until n is 40: x ends 1e-9 before 3, where P resets y,
// so x - y lies 1e-9 below 3 for good. The checker has x - y < 3 there. Q moves at every whole
// time, where a delay's snapping put x and y onto whole numbers, x - y onto 3, and the event
// times read x - y as on 3 anyway: a run stopped with a broken invariant (or a time-lock) the
// model does not have. The difference is an invariant of P, of a broadcast receiver R, or
// reads clocks of an array through a variable. The checker finds every goal reachable, and
// every run reaches it before time 10; the checker proves x - y < 3 wherever the invariant
// holds it (no state breaks it: A[]), and no run sees it broken.
TEST_F(CheckerAgreementRuns, ADifferenceSetAtAStrictEndStaysBelowItsBound)
{
    struct Case
    {
        const char* name;
        const char* declarations;
        // P's invariant in B and the guard of B -> C; R's template or nothing.
        const char* invariantOfB;
        const char* toC;
        const char* receiver;
        const char* goal;
        // What the checker proves of every state (A[]), which every run keeps.
        const char* kept;
    };
    const Case cases[] = {
        {"StrictDifference", "clock x, y;", "x - y < 3 && x <= 6", "x >= 6", "", "P.C", "P.B imply x - y < 3"},
        {"StrictDifferenceTheOtherWayRound", "clock x, y;", "y - x > -3 && x <= 6", "x >= 6", "", "P.C",
         "P.B imply x - y < 3"},
        {"ArrayIndexedByAVariable", "clock t[2]; int k = 0;", "t[k] - t[1] < 3 && t[0] <= 6", "t[0] >= 6", "", "P.C",
         "P.B imply t[0] - t[1] < 3"},
        {"BroadcastReceiver", "clock x, y; broadcast chan go;", "x <= 6", "x >= 6",
         "process R() { state I, W { x - y < 3 && x <= 6 }, D { ; 1 }; init I;"
         "  trans I -> W { sync go?; }, W -> D { guard x >= 6; }; }",
         "R.D", "R.W imply x - y < 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool array = std::string(c.declarations).find("t[2]") != std::string::npos;
        const std::string x = array ? "t[0]" : "x";
        const std::string y = array ? "t[1]" : "y";
        const bool broadcast = *c.receiver != 0;
        const std::string model =
            std::string(c.declarations) + " clock z; int n;" + "process P() { state A { " + x + " < 3 }, B { " +
            c.invariantOfB +
            " }, C { ; 1 }; init A;"
            "  trans A -> A { guard " +
            x + " >= 2 && n < 40; assign n++; }, A -> B { guard n >= 40;" + (broadcast ? " sync go!;" : "") +
            " assign " + y + " = 0; }, B -> C { guard " + c.toC + "; }; }" + c.receiver +
            "process Q() { state L { z <= 1 }; init L; trans L -> L { guard z >= 1; assign z = 0; }; }"
            "system P, Q" +
            (broadcast ? ", R;" : ";");
        EXPECT_TRUE(reachable(model, c.goal));
        EXPECT_FALSE(reachable(model, std::string("!(") + c.kept + ")"));
        for (const char* bound : {"<=10", "#<=200"}) {
            const std::string reaching = std::string("Pr[") + bound + "](<> " + c.goal + ")";
            EXPECT_EQ(estimate(model, reaching.c_str()), 1.0) << reaching;
            const std::string keeping = std::string("Pr[") + bound + "]([] (" + c.kept + "))";
            EXPECT_EQ(estimate(model, keeping.c_str()), 1.0) << keeping;
        }
    }
}

// P loops under the strict bound x < 3 until n is 40 and resets y there, x being 1e-9 before
// 3: x - y lies below 3 for good, and no invariant bounds it. At x = 6 P (or a broadcast
// receiver R, on P's send) goes to C where x - y >= bound, to D where x - y < bound. Q moves at
// every whole time, where a delay's snapping put x and y onto whole numbers, and x - y onto 3:
// with bound 3, the checker proves C unreachable, yet every run reached it, and x - y < 3,
// which the checker proves of every state, did not hold in any run. With bound 2 C is the
// goal every run reaches. Without the guards on x - y (C taken at x = 6, no edge to D) only
// the query compares the difference, and a run broke x - y < 3 all the same.
TEST_F(CheckerAgreementRuns, ASnappingPutsNoComparedDifferenceOntoItsBound)
{
    struct Case
    {
        const char* name;
        const char* declarations;
        // The clocks P's x and y are, as the guards name them.
        const char* x;
        const char* y;
        int bound;
        bool receiver;
        // Whether guards compare x - y with bound.
        bool guarded = true;
    };
    const Case cases[] = {
        {"PlainClocks", "clock x, y;", "x", "y", 3, false},
        {"PlainClocksReachingTheGoal", "clock x, y;", "x", "y", 2, false},
        {"ArrayIndexedByAVariable", "clock t[2]; int i = 0;", "t[i]", "t[1]", 3, false},
        {"ArrayIndexedByAVariableReachingTheGoal", "clock t[2]; int i = 0;", "t[i]", "t[1]", 2, false},
        {"BroadcastReceiver", "clock x, y;", "x", "y", 3, true},
        {"BroadcastReceiverReachingTheGoal", "clock x, y;", "x", "y", 2, true},
        {"OnlyTheQueryComparesIt", "clock x, y;", "x", "y", 3, false, false},
        {"OnlyTheQueryComparesItOnAnArray", "clock t[2]; int i = 0;", "t[i]", "t[1]", 3, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string x = c.x;
        const std::string y = c.y;
        const std::string bound = std::to_string(c.bound);
        const std::string toC = x + " - " + y + " >= " + bound;
        const std::string toD = x + " - " + y + " < " + bound;
        const std::string atSix = x + " >= 6";
        const std::string owner = c.receiver ? "R" : "P";
        std::string model = std::string(c.declarations) + " clock z; int n; broadcast chan go;" +
                            "process P() { state A { " + x + " < 3 }, B { " + x + " <= 6 }, C, D, E; init A;" +
                            "  trans A -> A { guard " + x + " >= 2 && n < 40; assign n++; }," +
                            "  A -> B { guard n >= 40; assign " + y + " = 0; },";
        if (c.receiver) {
            model += "  B -> E { guard " + atSix + "; sync go!; }; }" +
                     "process R() { state I, C, D; init I; trans I -> C { guard " + toC +
                     "; sync go?; }, I -> D { guard " + toD + "; sync go?; }; }";
        } else if (c.guarded) {
            model +=
                "  B -> C { guard " + atSix + " && " + toC + "; }, B -> D { guard " + atSix + " && " + toD + "; }; }";
        } else {
            model += "  B -> C { guard " + atSix + "; }; }";
        }
        model += "process Q() { state L { z <= 1 }; init L; trans L -> L { guard z >= 1; assign z = 0; }; }";
        model += c.receiver ? "system P, Q, R;" : "system P, Q;";
        const std::string kept = x + " - " + y + " < 3";
        EXPECT_FALSE(reachable(model, "!(" + kept + ")"));
        const std::string goals[] = {owner + ".C", owner + ".D"};
        for (const std::string& goal : goals) {
            const bool expected = reachable(model, goal);
            EXPECT_EQ(expected, (goal == owner + ".C") == (c.bound < 3 || !c.guarded)) << goal;
            for (const char* runBound : {"<=10", "#<=200"}) {
                const std::string reaching = std::string("Pr[") + runBound + "](<> " + goal + ")";
                EXPECT_EQ(estimate(model, reaching.c_str()), expected ? 1.0 : 0.0) << reaching;
            }
        }
        const std::string keeping = "Pr[<=10]([] (" + kept + "))";
        EXPECT_EQ(estimate(model, keeping.c_str()), 1.0) << keeping;
    }
}

// P resets y at x = 3 and waits in B until a time uniform in [258, 260], while Q's delays
// move x and y one by one: near 256 each carries a rounding of its own, and x - y lies up to
// 1e-13 off 3, which the state reads as on it. The runs' entry check read C's invariant
// x - y <= 3 with an absolute 1e-14 and refused P's move where it was drawn; drawn again it
// came later (Pr[<=259] 0.32), and at 260 the run stopped with a time-lock the model does
// not have. The checker reaches C, and P's uniform time gives Pr[<=259] = 1/2.
TEST_F(CheckerAgreementRuns, ANonStrictDifferenceOfLargeClocksIsReadAsTheStateReadsIt)
{
    struct Case
    {
        const char* name;
        const char* clocks;
        const char* x;
        const char* y;
        // C's invariant.
        const char* invariantOfC;
    };
    const Case cases[] = {
        {"PlainClocks", "clock x, y;", "x", "y", "x - y <= 3"},
        {"ArrayIndexedByAVariable", "clock t[2]; int k = 0;", "t[0]", "t[1]", "t[k] - t[1] <= 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string x = c.x;
        const std::string model = std::string(c.clocks) + "process P() { state A { " + x + " <= 3 }, B { " + x +
                                  " <= 260 }, C { " + c.invariantOfC + " }; init A;" + "  trans A -> B { guard " + x +
                                  " >= 3; assign " + c.y + " = 0; }, B -> C { guard " + x + " >= 258; }; }" +
                                  "process Q() { state L { ; 1 }; init L; trans L -> L { }; }"
                                  "system P, Q;";
        EXPECT_TRUE(reachable(model, "P.C"));
        EXPECT_EQ(estimate(model, "Pr[<=260](<> P.C)"), 1.0);
        EXPECT_NEAR(estimate(model, "Pr[<=259](<> P.C)"), 0.5, AGREEMENT_TOLERANCE);
    }
}

// S can send on c only from time 2; R would receive it into Req, whose bound y <= 1 has
// passed, so the checker never lets S send (S.B unreachable), and time passes for ever. A
// step-bounded run drew S's refused move again and again without end. With R's guard
// x <= 5, the send is let in from time 5 on, when R no longer joins it.
TEST_F(CheckerAgreementRuns, AStepBoundedRunWhoseOutputIsRefusedForItsReceiversEnds)
{
    const auto model = [](const char* receiverGuard) {
        return std::string("clock x, y; broadcast chan c;"
                           "process S() { state W { x <= 2 }, A { ; 1 }, B { ; 1 }; init W;"
                           "  trans W -> A { guard x >= 2; }, A -> B { sync c!; }; }"
                           "process R() { state Idle, Req { y <= 1 }; init Idle;"
                           "  trans Idle -> Req { guard ") +
               receiverGuard +
               "; sync c?; }; }"
               "system S, R;";
    };
    const struct
    {
        const char* guard;
        bool reachable;
    } cases[] = {{"true", false}, {"x <= 5", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.guard);
        const std::string text = model(c.guard);
        EXPECT_EQ(reachable(text, "S.B"), c.reachable);
        // A run without end shows as a check still running after many steps: it is stopped
        // there, which the estimate reports as an error.
        QueryRun<> run(text.c_str(), "Pr[#<=5](<> S.B)", options);
        smc_testing::stopAt(run, 1000000);
        const auto answered = run.check();
        ASSERT_NE(answered.message.find(" runs) Pr("), std::string::npos) << answered.message;
        EXPECT_EQ(answered.accepted == answered.runs, c.reachable) << answered.message;
        EXPECT_EQ(answered.accepted == 0, !c.reachable) << answered.message;
    }
}

}  // namespace
