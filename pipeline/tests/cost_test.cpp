// The time lower bound cost over federations and over symbolic states.
#include "pipeline/cost.h"

#include "model/tests/clock_testing.h"
#include "zones/fed.h"

#include <gtest/gtest.h>

namespace cost_test {
namespace {

// raw encodings: (c << 1) | 1 for <= c, c << 1 for < c
constexpr int32_t le(int32_t c)
{
    // The low bit marks a bound that includes its limit: le(-7) is -13, while lt(-7) would be -14.
    return (c << 1) | 1;
}
constexpr int32_t lt(int32_t c)
{
    return c * 2;
}

TEST(TimeLowerBound, IsTheLeastLowerBoundOverTheZones)
{
    dbm::fed_t empty(3);
    // No zone means no bound to take a minimum of, so the result is the infinite cost.
    EXPECT_EQ(pipeline::timeLowerBound(empty, 1), pipeline::INFINITE_COST);

    dbm::fed_t fed(3);
    fed.setInit();
    EXPECT_EQ(pipeline::timeLowerBound(fed, 1), 0);
    ASSERT_TRUE(fed.constrain(0, 1, le(-7)));  // x1 >= 7
    ASSERT_TRUE(fed.constrain(0, 2, le(-4)));  // x2 >= 4
    EXPECT_EQ(pipeline::timeLowerBound(fed, 1), 7);

    dbm::fed_t other(3);
    other.setInit();
    ASSERT_TRUE(other.constrain(0, 1, lt(-5)));  // x1 > 5
    ASSERT_TRUE(other.constrain(2, 0, le(1)));   // x2 <= 1
    // Strictness is dropped: x1 > 5 costs 5, the limit that is approached but not reached.
    EXPECT_EQ(pipeline::timeLowerBound(other, 1), 5);

    fed.addFed(other);
    // One zone has x2 >= 4 and the other x2 <= 1, so neither can absorb the other. The minimum is
    // then min(7, 5) = 5 for x1 and min(4, 0) = 0 for x2.
    ASSERT_EQ(fed.size(), 2u);
    EXPECT_EQ(pipeline::timeLowerBound(fed, 1), 5);
    EXPECT_EQ(pipeline::timeLowerBound(fed, 2), 0);
}

TEST(TimeLowerBound, OfAStateReadsTheClockItsSystemMeasuresTimeWith)
{
    using model_testing::fedOf;
    using model_testing::StateHandle;
    model_testing::SymbolicFixture f;
    const uint32_t time = static_cast<uint32_t>(f.system().layout().timeClock);
    const uint32_t x = model_testing::SymbolicFixture::X;

    // #time >= 3, x > 6
    StateHandle s(f.state(fedOf(4, {model_testing::le(0, time, -3), model_testing::lt(0, x, -6)})));
    const pipeline::CostFunction cost = pipeline::timeLowerBound;
    EXPECT_EQ(cost(*s), 3);
    // Pointing the layout at x changes the answer for the same state from 3 to 6, so the clock
    // index is read at each call.
    f.system().compilerLayout().timeClock = static_cast<int32_t>(x);
    EXPECT_EQ(cost(*s), 6);

    StateHandle empty(f.state(dbm::fed_t(4)));
    EXPECT_EQ(cost(*empty), pipeline::INFINITE_COST);
}

}  // namespace
}  // namespace cost_test
