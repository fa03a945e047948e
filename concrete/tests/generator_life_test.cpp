// The checked life of the trace generator: the steps of a run between beginRun and the end of
// its handle, the client's enumeration and checked step outside any run, and each misuse
// stopped by an assertion.
#include "concrete/errors.h"
#include "concrete/tests/compiled_generator.h"
#include "model/concrete_eval_context.h"
#include "model/transition.h"
#include "pipeline/tests/inert_strategy.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using concrete_testing::CompiledGenerator;

namespace {

// P leaves a for b between x = 1 and x = 3.
const char* const LEAVES_A_FOR_B = "clock x;\n"
                                   "process P() { state a { x <= 3 }, b; init a; trans a -> b { guard x >= 1; }; }\n"
                                   "system P;";

TEST(GeneratorLife, ARunLastsAsLongAsItsHandle)
{
    CompiledGenerator c(LEAVES_A_FOR_B);
    TraceGenerator& g = *c.generator;
    EXPECT_FALSE(g.running());
    EXPECT_EQ(nullptr, g.latestRunState());
    {
        const base::EngineLife::Run run = g.beginRun();
        EXPECT_TRUE(g.running());
        // The run steps its own copy of the start.
        ConcreteState& state = g.startFrom(*c.state);
        EXPECT_EQ(&state, g.latestRunState());
        g.computeCurrentRates(state);
        g.setPendingMove(g.strategyMove(state, 0));
        const auto [delayOnly, d] = g.nextEvent(state);
        ASSERT_FALSE(delayOnly);
        EXPECT_GE(d, 1.0);
        EXPECT_LE(d, 3.0);
        g.delay(state, d);
        ConcreteEvalContext ctx(&state);
        g.fireTransition(state, ctx, g.matchReceivers(state, g.chooseEdge(state)));
        EXPECT_EQ("b", state.getLocation(0)->name);
        EXPECT_EQ("a", c.state->getLocation(0)->name);
    }
    EXPECT_FALSE(g.running());
    // The run's end stays to be read, and the client may ask for offers again.
    EXPECT_EQ("b", g.latestRunState()->getLocation(0)->name);
    EXPECT_EQ(1u, c.enumerate().transitions.size());

    // An error that passes through a run ends it: the start is past its invariant's end.
    c.setClock("x", 4);
    try {
        const base::EngineLife::Run run = g.beginRun();
        g.nextEvent(g.startFrom(*c.state));
        FAIL() << "a state past its invariant stepped on";
    } catch (const ViolatedInvariantError&) {
    }
    EXPECT_FALSE(g.running());
}

TEST(GeneratorLife, AMisuseIsStoppedByAnAssertion)
{
#ifdef NDEBUG
    GTEST_SKIP() << "the life is asserted in debug builds only";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CompiledGenerator c(LEAVES_A_FOR_B);
    TraceGenerator& g = *c.generator;
    // A step with no run begun.
    const std::function<void()> steps[] = {
        [&] { g.nextEvent(*c.state); },
        [&] { g.pickProcess(*c.state, false); },
        [&] { g.chooseEdge(*c.state); },
        [&] { g.matchReceivers(*c.state, c.edge("P", "a")); },
        [&] {
            ConcreteEvalContext ctx(c.state.get());
            g.fireTransition(*c.state, ctx, {nullptr});
        },
        [&] { g.startFrom(*c.state); },
    };
    for (const auto& step : steps) {
        EXPECT_DEATH(step(), "used while no run is begun");
    }
    EXPECT_DEATH(
        {
            const base::EngineLife::Run run = g.beginRun();
            const base::EngineLife::Run again = g.beginRun();
        },
        "a run is begun while another is running");
    // The enumeration and the client's step use the run's scratch; the strategy stays as the
    // run began with it.
    Edge* edges[] = {c.edge("P", "a"), nullptr};
    const std::function<void()> outside[] = {
        [&] { c.enumerate(); },
        [&] { g.enabledEdges(*c.state, 1); },
        [&] { g.delayAndFire(*c.state, Transition(edges), 1); },
        [&] { g.attachStrategy(std::make_shared<pipeline_testing::InertStrategy>()); },
    };
    for (const auto& call : outside) {
        EXPECT_DEATH(
            {
                const base::EngineLife::Run run = g.beginRun();
                call();
            },
            "changed while a run is going on");
    }
#endif
}

}  // namespace
