// Under a strategy a controllable output is the environment's only while an uncontrollable
// edge of another process can receive it, so the sender's event time reads the receivers:
// it is drawn again once what they offer changes, and kept while it does not. An output left
// to the strategy still stops time where it is urgent and enabled.
#include "base/random_generator.h"
#include "concrete/errors.h"
#include "concrete/tests/compiled_generator.h"
#include "concrete/tests/trace_generator_access.h"
#include "pipeline/tests/inert_strategy.h"

#include "model/concrete_eval_context.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace concrete_testing;
using Access = concrete_testing::TraceGeneratorAccess;

namespace {

// S sends a! by its own edge, which a strategy decides; R receives it at x >= 1 while it
// listens, and comes and goes; T resets the clocks or does nothing. S's location reads
// nothing of its own process: only the receivers decide its time.
const char* const COMING_AND_GOING =
    "clock x, y;\n"
    "broadcast chan a;\n"
    "process Sender() { state idle { ; 1 }; init idle; trans idle -> idle { sync a!; }; }\n"
    "process Receiver() { state listen { ; 1 }, away { ; 1 }; init listen;\n"
    "  trans listen -u-> listen { guard x >= 1; sync a?; }, listen -u-> away { },\n"
    "        away -u-> listen { }; }\n"
    "process Other() { state o { ; 1 }; init o;\n"
    "  trans o -u-> o { }, o -u-> o { assign x = 0; }, o -u-> o { assign y = 0; }; }\n"
    "S = Sender(); R = Receiver(); T = Other();\n"
    "system S, R, T;";

constexpr size_t SENDER_SLOT = 0;

TEST(EdgeOwnership, ASendersTimeIsDrawnAgainOnlyWhenItsReceiversChange)
{
    struct Case
    {
        const char* name;
        bool strategy;
        // R is away when S draws.
        bool away;
        // Time let pass after the draw, before the transition.
        double delay;
        // The transition: the process, its location and the edge's index there.
        const char* process;
        const char* from;
        size_t index;
        bool drawnAgain;
    };
    const Case cases[] = {
        {"the receiver leaves", true, false, 0.5, "R", "listen", 1, true},
        {"the receiver comes back", true, true, 0.5, "R", "away", 0, true},
        {"a transition that touches no receiver", true, false, 0.5, "T", "o", 0, false},
        {"a reset of a clock no receiver reads", true, false, 0.5, "T", "o", 2, false},
        {"a reset of the receiver's clock moves its window", true, false, 0.5, "T", "o", 1, true},
        {"without a strategy the output is the sender's whoever receives", false, false, 0.5, "R", "listen", 1, false},
    };
    for (const Case& c : cases) {
        CompiledGenerator model(COMING_AND_GOING);
        base::RandomGenerator::setSeedCounter(7);
        TraceGenerator g(*model.system, &model.options);
        if (c.strategy) {
            g.attachStrategy(std::make_shared<pipeline_testing::InertStrategy>());
        }
        const base::EngineLife::Run begun = g.beginRun();
        ConcreteState& state = *model.state;
        ConcreteEvalContext ctx(&state);
        if (c.away) {
            g.fireTransition(state, ctx, {model.edge("R", "listen", 1), nullptr});
        }
        g.nextEvent(state);
        const double drawn = Access::events(g)[SENDER_SLOT].time;
        // Under a strategy: over R's window while it listens, never while it is away.
        if (c.away) {
            EXPECT_TRUE(std::isinf(drawn)) << c.name;
        } else if (c.strategy) {
            EXPECT_GE(drawn, 1.0) << c.name;
        }
        g.delay(state, c.delay);
        g.fireTransition(state, ctx, {model.edge(c.process, c.from, c.index), nullptr});
        EXPECT_EQ(Access::events(g)[SENDER_SLOT].valid, !c.drawnAgain) << c.name;
        if (!c.drawnAgain) {
            EXPECT_EQ(Access::events(g)[SENDER_SLOT].time, drawn - c.delay) << c.name;
            continue;
        }
        g.nextEvent(state);
        const double again = Access::events(g)[SENDER_SLOT].time;
        const bool listens = std::string(c.from) != "listen" || c.index != 1;
        if (listens) {
            // From now on x = 0.5 (or 0 after the reset): the window opens 0.5 (1) from now.
            EXPECT_GE(again, std::string(c.process) == "T" ? 1.0 : 0.5) << c.name;
            EXPECT_TRUE(Access::events(g)[SENDER_SLOT].ready) << c.name;
        } else {
            // Nobody receives: the output is the strategy's, and S has nothing of its own.
            EXPECT_TRUE(std::isinf(again)) << c.name;
            EXPECT_FALSE(Access::events(g)[SENDER_SLOT].ready) << c.name;
        }
    }
}

// P's output on the urgent channel u is enabled at once and left to the strategy; Q moves by
// itself from x >= 1, or sends on u itself at once. No time may pass while the output is
// enabled: the strategy takes it now, another process moves now, or the run is time-locked.
TEST(EdgeOwnership, AnUrgentOutputLeftToTheStrategyStillStopsTime)
{
    struct Case
    {
        const char* name;
        const char* edgeOfQ;
        bool strategyMoves;
        // The slot that acts now; -1 for a time-lock.
        int64_t acting;
    };
    const Case cases[] = {
        {"the strategy proposes nothing and no one else can move now", "guard x >= 1;", false, -1},
        {"the strategy takes the output now", "guard x >= 1;", true, 0},
        {"another process moves now", "sync u!;", false, 1},
    };
    for (const Case& c : cases) {
        CompiledGenerator model(
            std::string("clock x;\n"
                        "urgent broadcast chan u;\n"
                        "process P() { state a { ; 1 }, b { ; 1 }; init a; trans a -> b { sync u!; }; }\n"
                        "process Q() { state q { ; 1 }; init q; trans q -u-> q { ") +
            c.edgeOfQ + " }; }\nsystem P, Q;");
        base::RandomGenerator::setSeedCounter(11);
        TraceGenerator g(*model.system, &model.options);
        g.attachStrategy(std::make_shared<pipeline_testing::InertStrategy>());
        const base::EngineLife::Run begun = g.beginRun();
        ConcreteState& state = *model.state;
        g.setPendingMove(c.strategyMoves ? StrategyMove{0.0, model.edge("P", "a", 0)} : StrategyMove{});
        if (c.acting < 0) {
            EXPECT_THROW(g.nextEvent(state), TimeLockError) << c.name;
            continue;
        }
        const auto [delayOnly, delay] = g.nextEvent(state);
        EXPECT_FALSE(delayOnly) << c.name;
        EXPECT_EQ(0.0, delay) << c.name;
        EXPECT_EQ(c.acting, g.actingProcess()) << c.name;
        EXPECT_EQ(c.strategyMoves, g.strategyWon()) << c.name;
    }
}

}  // namespace
