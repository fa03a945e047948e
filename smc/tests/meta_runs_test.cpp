// A model's meta variables belong to the concrete state: every run starts from their
// initial values, and a state handed to the simulator's commands carries its own, which
// listing its transitions does not touch. Before, the one value in the variable object ran
// on from run to run (r = 6, 7, 8, ... where every run gives 6) and from request to request.
#include "concrete/tests/compiled_generator.h"
#include "model/concrete_eval_context.h"
#include "model/variable.h"
#include "smc/bounded_run_controller.h"
#include "smc/bounded_runs.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using concrete_testing::CompiledGenerator;

namespace {

// A to B once: m++ and w doubled, their new values copied into r and q.
const char* const model = "meta int m = 5; meta double w = 0.5; int r; double q; clock x;\n"
                          "process P() { state A { x <= 1 }, B; init A;\n"
                          "  trans A -> B { assign m++, r = m, w = w * 2, q = w; }; }\n"
                          "system P;";

int32_t intNamed(CompiledGenerator& c, ConcreteState& state, const std::string& name)
{
    ConcreteEvalContext ctx(&state);
    return c.system->getVariable(name)->getValue(ctx);
}

double doubleNamed(CompiledGenerator& c, ConcreteState& state, const std::string& name)
{
    ConcreteEvalContext ctx(&state);
    return c.system->getVariable(name)->getDoubleValue(ctx, nullptr);
}

TEST(MetaRuns, EveryRunStartsFromTheInitialValues)
{
    CompiledGenerator c(model);
    EXPECT_EQ(intNamed(c, *c.state, "m"), 5);
    EXPECT_EQ(doubleNamed(c, *c.state, "w"), 0.5);
    for (int run = 0; run < 3; ++run) {
        BoundedRunController<StepBound> controller(*c.system, nullptr, StepBound{5});
        ASSERT_TRUE(smc::simulate(*c.generator, *c.state, controller));
        ConcreteState end(*c.generator->latestRunState());
        ASSERT_EQ(end.getLocation(0)->name, "B");
        EXPECT_EQ(intNamed(c, end, "r"), 6) << "run " << run;
        EXPECT_EQ(doubleNamed(c, end, "q"), 1.0) << "run " << run;
    }
    // The initial state kept its own values.
    EXPECT_EQ(intNamed(c, *c.state, "m"), 5);
    EXPECT_EQ(doubleNamed(c, *c.state, "w"), 0.5);
}

TEST(MetaRuns, EachStateCarriesItsOwnValuesThroughTheSimulatorsSteps)
{
    CompiledGenerator c(model);
    Edge* edges[] = {c.edge("P", "A"), nullptr};
    for (int request = 0; request < 2; ++request) {
        ConcreteState state(*c.state);
        // Listing the transitions runs their updates on copies only.
        c.generator->enumerateTransitions(*c.system, state, std::numeric_limits<double>::infinity());
        c.generator->enumerateTransitions(*c.system, state, std::numeric_limits<double>::infinity());
        EXPECT_EQ(intNamed(c, state, "m"), 5);
        c.generator->delayAndFire(state, Transition(edges), 0.5);
        EXPECT_EQ(intNamed(c, state, "r"), 6) << "request " << request;
        EXPECT_EQ(intNamed(c, state, "m"), 6) << "request " << request;
        EXPECT_EQ(doubleNamed(c, state, "q"), 1.0) << "request " << request;
    }
}

}  // namespace
