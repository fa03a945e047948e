// The base evaluation context: discrete slots served from the state, clock operations
// forwarded to the clock part, and the refusal of clock operations without one.
#include "context_testing.h"
#include "system_fixture.h"

#include "model/discrete_state.h"
#include "model/exceptions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using model_testing::buildHandBuiltSystem;
using model_testing::RecordingClocks;

TEST(EvaluationContextTest, ServesTheDiscreteVectorsDirectly)
{
    auto h = buildHandBuiltSystem();
    DiscreteState state(*h.system);
    EvaluationContext writer(&state, nullptr);
    // The result starts as NaN, which equals nothing, itself included, so it has to be tested with
    // isnan.
    EXPECT_TRUE(std::isnan(writer.doubleResult));
    EXPECT_EQ(writer.getSystem(), h.system.get());

    writer.setInt(0, 7);
    writer.setMeta(0, -3);
    writer.setDouble(0, nullptr, 2.5);
    EXPECT_EQ(state.intValues[0], 7);
    EXPECT_EQ(state.metaValues[0], -3);
    EXPECT_EQ(state.doubleValues[0], 2.5);

    // A second context on the same state reads what the first one wrote: the values live in the
    // state and the context holds none of its own.
    EvaluationContext reader(&state, nullptr);
    EXPECT_EQ(reader.getInt(0), 7);
    EXPECT_EQ(reader.getMeta(0), -3);
    EXPECT_EQ(reader.getDouble(0, nullptr), 2.5);
    // The base context has a discrete state only, so both of these are null.
    EXPECT_EQ(reader.getSymbolicState(), nullptr);
    EXPECT_EQ(reader.getConcreteState(), nullptr);
}

TEST(EvaluationContextTest, InactiveProcessSlotHasNoLocation)
{
    auto h = buildHandBuiltSystem();
    DiscreteState state(*h.system);
    state.setLocation(0, h.a);
    EvaluationContext context(&state, nullptr);
    EXPECT_EQ(context.getLocation(0), h.a);
    EXPECT_EQ(context.getLocation(1), nullptr);
}

TEST(EvaluationContextTest, ForwardsClockOperations)
{
    auto h = buildHandBuiltSystem();
    DiscreteState state(*h.system);
    RecordingClocks clocks;
    EvaluationContext context(&state, &clocks);
    const dbm::clock_constraint_t constraints[2] = {{1, 0, 7}, {0, 1, 1}};

    // The expected results differ from call to call, which shows that the clock part's answer is
    // handed back and not a fixed one.
    EXPECT_TRUE(context.tighten(constraints, 2));
    EXPECT_FALSE(context.tightenDouble(1, 0, true, nullptr, 2.0));
    EXPECT_TRUE(context.satisfies(1, 0, 5));
    EXPECT_FALSE(context.satisfiesDouble(1, 0, false, 2.0));
    context.assignValue(2, 4);
    context.assignClock(3, 2);
    context.assignValueDouble(1, nullptr, 0.5);
    EXPECT_EQ(context.getClockValue(3, nullptr), 4.0);
    // The list must match in full and in order, so each operation reaches the clock part exactly
    // once. "tighten 2" also shows that both constraints went over in a single call.
    EXPECT_EQ(clocks.calls,
              (std::vector<std::string>{"tighten 2", "tightenDouble", "satisfies", "satisfiesDouble", "assignValue",
                                        "assignClock", "assignValueDouble", "getClockValue"}));
}

TEST(EvaluationContextTest, ClockOperationWithoutClockPartRaisesBug)
{
    // A context may be built with neither a state nor clocks; the fault comes only when a clock
    // operation is asked for.
    EvaluationContext context(nullptr, nullptr);
    EXPECT_THROW(context.getClockValue(1, nullptr), Bug);
    EXPECT_THROW(context.assignValue(1, 0), Bug);
    // The global context has no clock part either, so an expression that touches clocks can't be
    // evaluated with it.
    EXPECT_THROW(globalEvaluationContext.satisfies(1, 0, 1), Bug);
}

}  // namespace
