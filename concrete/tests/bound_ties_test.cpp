// Runs at the ends of invariants: a process that cannot move where its invariant ends does not
// win a race tied there from one that can, and a guard met within rounding moves no clock, so
// clocks that a model keeps equal stay equal in runs.
#include "base/random_generator.h"
#include "concrete/errors.h"
#include "concrete/tests/compiled_generator.h"
#include "concrete/tests/trace_generator_access.h"

#include "model/concrete_eval_context.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>

using namespace concrete_testing;
using Access = concrete_testing::TraceGeneratorAccess;

namespace {

// One step of a run as the run loops take it.
void takeStep(TraceGenerator& g, ConcreteState& state)
{
    const auto [delayOnly, d] = g.nextEvent(state);
    if (d != 0) {
        g.delay(state, d);
    }
    if (!delayOnly) {
        Edge* edge = g.chooseEdge(state);
        ConcreteEvalContext ctx(&state);
        g.fireTransition(state, ctx, g.matchReceivers(state, edge));
    }
}

// A generator over the model's initial state taking seed.
std::unique_ptr<TraceGenerator> seededGenerator(CompiledGenerator& c, uint32_t seed)
{
    base::RandomGenerator::setSeedCounter(seed);
    return std::make_unique<TraceGenerator>(*c.system, &c.options);
}

// Gate waits in Shut until t = 3; its edges open only past that end (a strict bound, a later
// constant, a window that closed before). Beat loops on t = 3 by resetting t. Every run goes
// on for ever: Beat can always move where Gate's invariant ends.
TEST(BoundTies, AProcessThatCannotMoveAtItsEndDoesNotWinTheTieThere)
{
    const std::string beat =
        "process Beat() { state b { t <= 3 }; init b; trans b -> b { guard t >= 3; assign t = 0; }; }\n";
    const char* const gates[] = {
        "trans shut -> open { guard t > 3; };",
        "trans shut -> open { guard t >= 4; };",
        "trans shut -> open { guard t == 4; }, shut -> open { guard t > 3; };",
        // Open only while t <= 1: a draw past it is due at the end; beside a window past the
        // end too.
        "trans shut -> open { guard t <= 1; };",
        "trans shut -> open { guard t <= 1; }, shut -> open { guard t >= 4; };",
    };
    for (const char* gate : gates) {
        // Two gates, so that the tie has three processes.
        const std::string model = "clock t;\n"
                                  "process Gate() { state shut { t <= 3 }, open; init shut; " +
                                  std::string(gate) + " }\nG1 = Gate(); G2 = Gate();\n" + beat + "system G1, G2, Beat;";
        CompiledGenerator c(model);
        for (uint32_t seed = 1; seed <= 20; ++seed) {
            auto g = seededGenerator(c, seed);
            const base::EngineLife::Run begun = g->beginRun();
            ConcreteState state(*c.state);
            for (int k = 0; k < 30; ++k) {
                ASSERT_NO_THROW(takeStep(*g, state)) << gate << " seed " << seed << " step " << k;
            }
            // Beat moved at every end of t: at least 28 times.
            EXPECT_GE(state.getClockValues().first[1], 3 * 28) << gate << " seed " << seed;
        }
    }
}

// Alone, such a process stops time at its end and nobody can move: the time-lock names it.
TEST(BoundTies, AloneAtItsEndAProcessThatCannotMoveIsATimeLockInIt)
{
    CompiledGenerator c("clock t; process Gate() { state shut { t <= 3 }, open; init shut; "
                        "trans shut -> open { guard t > 3; }; }\n"
                        "process Idle() { state i { t <= 3 }; init i; trans i -> i { guard t >= 4; }; }\n"
                        "system Gate, Idle;");
    for (uint32_t seed = 1; seed <= 10; ++seed) {
        auto g = seededGenerator(c, seed);
        const base::EngineLife::Run begun = g->beginRun();
        ConcreteState state(*c.state);
        try {
            takeStep(*g, state);
            FAIL() << "no time-lock";
        } catch (const TimeLockError& e) {
            const std::string text = e.what();
            EXPECT_TRUE(text.rfind("Time-lock error:\nin Gate.shut\n", 0) == 0 ||
                        text.rfind("Time-lock error:\nin Idle.i\n", 0) == 0)
                << text;
        }
        EXPECT_EQ(state.getClockValues().first[c.clockIndex("t")], 3.0);
    }
}

// Ends drawn from different clock values, counted down by delays that the clocks did not
// all move by, tie no more; read again from the state they do. Gate's edge opens past 2 (it is
// late), Beat's loop is always enabled.
TEST(BoundTies, EndsThatRoundingPutApartAreReadAgainFromTheState)
{
    CompiledGenerator c("clock t; process Gate() { state shut { t <= 2 }, open; init shut; "
                        "trans shut -> open { guard t >= 3; }; }\n"
                        "process Beat() { state b { t <= 2 }; init b; trans b -> b {}; }\n"
                        "system Gate, Beat;");
    struct Case
    {
        const char* name;
        double t;
        ProcessEvent gate;
        ProcessEvent beat;
    };
    const double below = std::nextafter(2.0, 0.0);
    const Case cases[] = {
        // Gate's end, drawn when t was smaller, reached 0 while t stayed an ulp below 2.
        {"a late end counted down to 0",
         below,
         {.valid = true, .ready = true, .late = true, .atEnd = true, .time = 0.0},
         {.valid = true, .ready = true, .time = 1e-16}},
        // Both due at the end of t <= 2, an ulp apart.
        {"ends an ulp apart",
         1.7,
         {.valid = true, .ready = true, .late = true, .atEnd = true, .time = std::nextafter(2 - 1.7, 0.0)},
         {.valid = true, .ready = true, .atEnd = true, .time = 2 - 1.7}},
    };
    for (const Case& k : cases) {
        c.setClock("t", k.t);
        auto g = seededGenerator(c, 1);
        const base::EngineLife::Run begun = g->beginRun();
        ConcreteState state(*c.state);
        Access::events(*g) = {k.gate, k.beat};
        const auto [delayOnly, d] = g->nextEvent(state);
        EXPECT_FALSE(delayOnly) << k.name;
        EXPECT_EQ(Access::chosenProcess(*g), 1) << k.name;
        EXPECT_EQ(Access::events(*g)[0].time, 2 - k.t) << k.name;
    }
}

// y and z hold the same value just below 1, which the guards z >= 1 meet within rounding;
// asking them (to choose an edge, to find a receiver, to find a committed location's move)
// must leave z where y is.
TEST(BoundTies, AGuardMetWithinRoundingMovesNoClock)
{
    struct Case
    {
        const char* name;
        const char* model;
        bool committed;
    };
    const Case cases[] = {
        {"the acting process's edges",
         "clock y, z; process P() { state a, b; init a; trans a -> b { guard z >= 1; }, a -> b {}; }\n"
         "system P;",
         false},
        {"a receiver's guard",
         "clock y, z; broadcast chan c;\n"
         "process P() { state a, b; init a; trans a -> b { sync c!; }; }\n"
         "process Q() { state a, b; init a; trans a -> b { guard z >= 1; sync c?; }; }\n"
         "system P, Q;",
         false},
        {"a committed location's edges",
         "clock y, z; process P() { state a, b; commit a; init a; trans a -> b { guard z == 1; }; }\n"
         "system P;",
         true},
    };
    for (const Case& k : cases) {
        CompiledGenerator c(k.model);
        const double near = 1 - 3e-10;
        c.setClock("y", near);
        c.setClock("z", near);
        auto g = seededGenerator(c, 1);
        const base::EngineLife::Run begun = g->beginRun();
        ConcreteState state(*c.state);
        if (k.committed) {
            EXPECT_EQ(g->nextEvent(state), std::make_pair(false, 0.0)) << k.name;
            EXPECT_EQ(Access::chosenProcess(*g), 0) << k.name;
        } else {
            Access::chosenProcess(*g) = 0;
            Edge* edge = g->chooseEdge(state);
            g->matchReceivers(state, edge);
        }
        const double* values = state.getClockValues().first;
        EXPECT_EQ(values[c.clockIndex("z")], near) << k.name;
        EXPECT_EQ(values[c.clockIndex("y")], near) << k.name;
    }
}

// z approaches its bound 1 in ever shorter draws (Q leaves and enters its location at once
// through an urgent broadcast) until time stops there; y was never reset either, so every run
// stops, Zeno, with y and z equal.
TEST(BoundTies, ClocksThatAModelKeepsEqualStayEqualUpToAZenoStop)
{
    CompiledGenerator c("clock y, z; urgent broadcast chan go;\n"
                        "process Q() { state a, b { z <= 1 }; init a; "
                        "trans a -> b { sync go!; }, b -> a { guard z == 1; }, b -> a {}; }\n"
                        "system Q;");
    const size_t y = c.clockIndex("y");
    const size_t z = c.clockIndex("z");
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        auto g = seededGenerator(c, seed);
        const base::EngineLife::Run begun = g->beginRun();
        ConcreteState state(*c.state);
        for (int k = 0; k < 3000; ++k) {
            takeStep(*g, state);
            const double* values = state.getClockValues().first;
            ASSERT_EQ(values[y], values[z]) << "seed " << seed << " step " << k;
        }
    }
}

}  // namespace

// A clock reset and carried to another's end lies a rounding above 0 there (y = 3e-16 where x
// reaches 3); an upper bound y <= 0 is met, by the event times and the edge choice alike, so
// P2, due there, takes its edge and no run stops with a time-lock.
TEST(BoundTies, AClockARoundingAboveZeroMeetsAnUpperBoundAtZero)
{
    CompiledGenerator c("clock x, y;\n"
                        "process P0() { state l0 { x <= 3 }, l1 { x <= 3 }; init l0; "
                        "trans l0 -> l1 { guard y <= 2; assign x = 0; }, l1 -> l1 { guard x >= 0; assign y = 0; }, "
                        "l1 -> l0 { guard x >= 4; assign x = 0; }, l1 -> l1 {}; }\n"
                        "process P1() { state l0 { x <= 3 }; init l0; "
                        "trans l0 -> l0 { guard y >= 2; assign x = 0, y = 0; }, "
                        "l0 -> l0 { guard x <= 1; assign x = 0, y = 0; }; }\n"
                        "process P2() { state l0 { x <= 3 }; init l0; "
                        "trans l0 -> l0 { guard y <= 0; assign x = 0, y = 0; }; }\n"
                        "system P0, P1, P2;");
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        auto g = seededGenerator(c, seed);
        const base::EngineLife::Run begun = g->beginRun();
        ConcreteState state(*c.state);
        for (int k = 0; k < 200; ++k) {
            ASSERT_NO_THROW(takeStep(*g, state)) << "seed " << seed << " step " << k;
        }
    }
}
