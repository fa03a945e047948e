// Tests of the random generator: seeding from the counter, reproducibility against
// the Boost.Random distributions on the same engine, ranges, and the parameters that
// must neither hang nor crash.
#include "base/random_generator.h"

#include <boost/math/distributions/arcsine.hpp>
#include <boost/random/beta_distribution.hpp>
#include <boost/random/exponential_distribution.hpp>
#include <boost/random/gamma_distribution.hpp>
#include <boost/random/mersenne_twister.hpp>
#include <boost/random/normal_distribution.hpp>
#include <boost/random/poisson_distribution.hpp>
#include <boost/random/triangle_distribution.hpp>
#include <boost/random/uniform_int_distribution.hpp>
#include <boost/random/uniform_real_distribution.hpp>
#include <boost/random/weibull_distribution.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>

namespace {

using base::RandomGenerator;

constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// The seed counter is process-wide: every test that creates generators sets it first.
class RandomGeneratorTest : public ::testing::Test
{
protected:
    // Runs before each test, so the seeds a test gets don't depend on which tests ran earlier in
    // the process.
    void SetUp() override { RandomGenerator::setSeedCounter(1000); }

    // A generator whose engine was seeded with seed.
    static RandomGenerator seeded(uint32_t seed)
    {
        // The constructor takes a seed from the counter and moves it on by one; reseed then
        // replaces that engine state but leaves the counter alone. Tests that check the counter
        // set it themselves and build their generators directly.
        RandomGenerator g;
        g.reseed(seed);
        return g;
    }
};

TEST_F(RandomGeneratorTest, GeneratorsTakeSuccessiveSeedsFromTheCounter)
{
    // first takes 41 and second takes 42, which leaves 43 for the next generator.
    RandomGenerator::setSeedCounter(41);
    RandomGenerator first;
    RandomGenerator second;
    EXPECT_EQ(RandomGenerator::getSeedCounter(), 43u);

    boost::random::mt19937 e41(41);
    boost::random::mt19937 e42(42);
    for (int i = 0; i < 5; ++i) {
        // One draw uses one 32-bit word and scales it by 2^-32 into [0, 1); the word 0x80000000
        // gives 0.5. A double holds each such product exactly, so the test can compare with
        // equality.
        EXPECT_EQ(first.uniform01(), e41() * 0x1p-32);
        EXPECT_EQ(second.uniform01(), e42() * 0x1p-32);
    }
}

TEST_F(RandomGeneratorTest, CounterWrapsAtTwoToThe32)
{
    // The generator takes the largest 32-bit seed, and the unsigned increment after it wraps to 0.
    RandomGenerator::setSeedCounter(0xffffffffu);
    RandomGenerator g;
    EXPECT_EQ(RandomGenerator::getSeedCounter(), 0u);
}

TEST_F(RandomGeneratorTest, ReseedRestartsTheSequenceAndLeavesTheCounter)
{
    RandomGenerator simulator;
    // A number is drawn first, so that reseed has a state already moved on to replace.
    simulator.uniform01();
    const uint32_t counter = RandomGenerator::getSeedCounter();
    simulator.reseed(7);
    EXPECT_EQ(RandomGenerator::getSeedCounter(), counter);
    // next gets seed 7 by way of the counter, simulator got it by reseed: both ways must give the
    // same sequence. Constructing next moves the counter to 8.
    RandomGenerator::setSeedCounter(7);
    RandomGenerator next;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(simulator.uniformUpTo(1000000), next.uniformUpTo(1000000));
    }
    EXPECT_EQ(RandomGenerator::getSeedCounter(), 8u);
}

TEST_F(RandomGeneratorTest, CopyDrawsTheSameNumbersIndependently)
{
    RandomGenerator a = seeded(3);
    // Copying after a draw shows that the copy takes the position in the sequence and not just the
    // seed.
    a.uniform01();
    RandomGenerator b(a);
    EXPECT_EQ(a.uniform01(), b.uniform01());
    a.uniform01();  // b does not move along
    // c is brought to where b should stand, two draws in. Had b followed a's extra draw, b would
    // now give the fourth number and not the third.
    RandomGenerator c = seeded(3);
    c.uniform01();
    c.uniform01();
    EXPECT_EQ(b.uniform01(), c.uniform01());
    // Assignment also carries the position: a has drawn three numbers, so both go on with the
    // fourth.
    c = a;
    EXPECT_EQ(c.uniform01(), a.uniform01());
}

// The engine's stream is Boost's mt19937 word for word, over many twists of its state (624
// words each) and from seeds whose state is mostly zeros or ones; a copy or a reseed taken
// just before and just after a twist goes on alike.
TEST_F(RandomGeneratorTest, EngineStreamIsTheMersenneTwistersOverManyTwists)
{
    for (uint32_t seed : {0u, 1u, 5489u, 0x7fffffffu, 0xffffffffu}) {
        RandomGenerator g = seeded(seed);
        boost::random::mt19937 engine(seed);
        // 3123 words: five full blocks of 624 and three words of a sixth.
        for (int i = 0; i < 624 * 5 + 3; ++i) {
            ASSERT_EQ(g.uniform01(), engine() * 0x1p-32) << "seed " << seed << " word " << i;
        }
    }
    // Points around the block ends: 623 leaves one word of the first block, 624 uses it up, 625 is
    // one word into the second, and 1248 uses up two blocks.
    for (int taken : {623, 624, 625, 1248}) {
        RandomGenerator g = seeded(42);
        boost::random::mt19937 engine(42);
        for (int i = 0; i < taken; ++i) {
            g.uniform01();
            engine();
        }
        RandomGenerator copy(g);
        // 700 words are more than a block, so both generators cross at least one more twist
        // wherever they started.
        for (int i = 0; i < 700; ++i) {
            const double expected = engine() * 0x1p-32;
            // The copy draws first. If it shared state with g, the original would be a word ahead
            // in the next check.
            ASSERT_EQ(copy.uniform01(), expected) << "copy after " << taken << ", word " << i;
            ASSERT_EQ(g.uniform01(), expected) << "original after " << taken << ", word " << i;
        }
        // Reseeding has to reset the position as well as the state words, or the first draw would
        // come from the middle of the new block.
        g.reseed(42);
        boost::random::mt19937 again(42);
        ASSERT_EQ(g.uniform01(), again() * 0x1p-32) << "reseeded after " << taken;
    }
}

// Every draw with valid parameters reproduces the Boost distribution on an engine
// seeded alike, number for number.
struct BoostCase
{
    // Becomes part of the test's name through the lambda at the end of the instantiation, so
    // GoogleTest needs it unique, non-empty and made of letters and digits only.
    const char* name;
    // Both functions take their source by reference, so its state carries over from one draw to
    // the next.
    std::function<double(RandomGenerator&)> draw;
    std::function<double(boost::random::mt19937&)> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BoostCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const BoostCase& c, std::ostream* os)
{
    *os << c.name;
}

// The first base brings SetUp and seeded, the second GetParam.
class ReproducesBoost : public RandomGeneratorTest, public ::testing::WithParamInterface<BoostCase>
{};

TEST_P(ReproducesBoost, NumberForNumber)
{
    const BoostCase& c = GetParam();
    for (uint32_t seed : {1u, 5489u, 0xdeadbeefu}) {
        RandomGenerator g = seeded(seed);
        boost::random::mt19937 engine(seed);
        for (int i = 0; i < 200; ++i) {
            const double expected = c.expected(engine);
            // Exact equality also checks how many words a draw uses: if the generator took one
            // more or one fewer than Boost, the two engines would be out of step and later draws
            // would differ.
            ASSERT_EQ(c.draw(g), expected) << c.name << " seed " << seed << " draw " << i;
        }
    }
}

namespace br = boost::random;

// Each call to an expected function builds a new distribution object, so nothing is kept between
// draws except the engine's state. Where Boost changes its algorithm with the parameters there is
// a case for each branch: gamma with shape below, at and above one, and poisson with a mean on
// either side of 10. A new draw method needs its own case here, with the same parameters in both
// lambdas.
INSTANTIATE_TEST_SUITE_P(
    Distributions, ReproducesBoost,
    ::testing::Values(BoostCase{"uniform01", [](RandomGenerator& g) { return g.uniform01(); },
                                [](br::mt19937& e) { return br::uniform_real_distribution<double>(0, 1)(e); }},
                      BoostCase{"uniformBelow", [](RandomGenerator& g) { return g.uniformBelow(7.5); },
                                [](br::mt19937& e) { return br::uniform_real_distribution<double>(0, 7.5)(e); }},
                      BoostCase{"uniformReal", [](RandomGenerator& g) { return g.uniformReal(-2, 3); },
                                [](br::mt19937& e) { return br::uniform_real_distribution<double>(-2, 3)(e); }},
                      BoostCase{"uniformInt", [](RandomGenerator& g) { return g.uniformInt(-5, 1000); },
                                [](br::mt19937& e) { return br::uniform_int_distribution<int32_t>(-5, 1000)(e); }},
                      BoostCase{"uniformIntFull", [](RandomGenerator& g) { return g.uniformInt(INT32_MIN, INT32_MAX); },
                                [](br::mt19937& e) {
                                    // The bounds span all 2^32 values, so the width, 2^32 - 1,
                                    // does not fit a signed 32-bit integer.
                                    return br::uniform_int_distribution<int32_t>(INT32_MIN, INT32_MAX)(e);
                                }},
                      BoostCase{"uniformUnsigned", [](RandomGenerator& g) { return g.uniformUnsigned(3, 9); },
                                [](br::mt19937& e) { return br::uniform_int_distribution<uint32_t>(3, 9)(e); }},
                      BoostCase{"uniformUpTo", [](RandomGenerator& g) { return g.uniformUpTo(6); },
                                [](br::mt19937& e) { return br::uniform_int_distribution<uint32_t>(0, 6)(e); }},
                      BoostCase{"exponential", [](RandomGenerator& g) { return g.exponential(2.5); },
                                [](br::mt19937& e) { return br::exponential_distribution<double>(2.5)(e); }},
                      BoostCase{"normal", [](RandomGenerator& g) { return g.normal(10, 3); },
                                [](br::mt19937& e) { return br::normal_distribution<double>(10, 3)(e); }},
                      BoostCase{"gammaBelowOne", [](RandomGenerator& g) { return g.gamma(0.5, 2); },
                                [](br::mt19937& e) { return br::gamma_distribution<double>(0.5, 2)(e); }},
                      BoostCase{"gammaOne", [](RandomGenerator& g) { return g.gamma(1, 3); },
                                [](br::mt19937& e) { return br::gamma_distribution<double>(1, 3)(e); }},
                      BoostCase{"gammaAboveOne", [](RandomGenerator& g) { return g.gamma(4.5, 0.25); },
                                [](br::mt19937& e) { return br::gamma_distribution<double>(4.5, 0.25)(e); }},
                      BoostCase{"beta", [](RandomGenerator& g) { return g.beta(2, 0.5); },
                                [](br::mt19937& e) { return br::beta_distribution<double>(2, 0.5)(e); }},
                      BoostCase{"weibull", [](RandomGenerator& g) { return g.weibull(1.5, 2); },
                                [](br::mt19937& e) { return br::weibull_distribution<double>(1.5, 2)(e); }},
                      BoostCase{"triangular", [](RandomGenerator& g) { return g.triangular(1, 2, 5); },
                                [](br::mt19937& e) { return br::triangle_distribution<double>(1, 2, 5)(e); }},
                      BoostCase{"poissonSmall", [](RandomGenerator& g) { return g.poisson(3.5); },
                                [](br::mt19937& e) { return double(br::poisson_distribution<int, double>(3.5)(e)); }},
                      BoostCase{"poissonLarge", [](RandomGenerator& g) { return g.poisson(250); },
                                [](br::mt19937& e) { return double(br::poisson_distribution<int, double>(250)(e)); }},
                      BoostCase{"arcsine", [](RandomGenerator& g) { return g.arcsine(-1, 3); },
                                [](br::mt19937& e) {
                                    // The expected value comes from inversion: one word becomes u
                                    // in [0, 1), and the quantile maps it into the range. For (-1,
                                    // 3), u = 0 gives -1 and u = 0.5 gives the middle, 1.
                                    const double u = e() * 0x1p-32;
                                    return boost::math::quantile(boost::math::arcsine_distribution<double>(-1, 3), u);
                                }}),
    [](const ::testing::TestParamInfo<BoostCase>& info) { return std::string(info.param.name); });

TEST_F(RandomGeneratorTest, DegenerateIntegerRangesConsumeNothing)
{
    // b draws nothing until the last line. If a call on a used up even one word, the final numbers
    // would differ.
    RandomGenerator a = seeded(11);
    RandomGenerator b = seeded(11);
    EXPECT_EQ(a.uniformInt(-4, -4), -4);
    EXPECT_EQ(a.uniformUpTo(0), 0u);
    EXPECT_EQ(a.uniformUnsigned(9, 9), 9u);
    EXPECT_EQ(a.uniform01(), b.uniform01());
}

TEST_F(RandomGeneratorTest, ReversedIntegerRangesAreDrawnInTheOrderedRange)
{
    RandomGenerator a = seeded(12);
    RandomGenerator b = seeded(12);
    for (int i = 0; i < 50; ++i) {
        // Both ends belong to the range, so 10, -3 and -3, 10 name the same fourteen integers. The
        // draws are equal value for value, whereas reversed real ranges are mirrored.
        EXPECT_EQ(a.uniformInt(10, -3), b.uniformInt(-3, 10));
        EXPECT_EQ(a.uniformUnsigned(8, 2), b.uniformUnsigned(2, 8));
    }
}

TEST_F(RandomGeneratorTest, IntegerDrawsCoverTheirClosedRange)
{
    RandomGenerator g = seeded(13);
    bool seen[7] = {};
    // The chance that a given one of the seven values is missed is (6/7)^500, about 10^-33, and
    // the fixed seed makes each run the same.
    for (int i = 0; i < 500; ++i) {
        const int32_t v = g.uniformInt(-3, 3);
        // These two must be ASSERTs: a value outside the range would index past the ends of seen.
        ASSERT_GE(v, -3);
        ASSERT_LE(v, 3);
        seen[v + 3] = true;
    }
    for (bool s : seen) {
        EXPECT_TRUE(s);
    }
}

TEST_F(RandomGeneratorTest, RangeWiderThanTheLargestDoubleStaysFinite)
{
    RandomGenerator g = seeded(14);
    for (int i = 0; i < 1000; ++i) {
        // The width, 3e308, is beyond the largest double, about 1.8e308, so computing max - min
        // directly would give infinity.
        const double v = g.uniformReal(-1.5e308, 1.5e308);
        ASSERT_TRUE(std::isfinite(v));
        ASSERT_GE(v, -1.5e308);
        ASSERT_LT(v, 1.5e308);
    }
}

TEST_F(RandomGeneratorTest, SinglePointRangeReturnsItsPointWithoutDrawing)
{
    RandomGenerator a = seeded(15);
    RandomGenerator b = seeded(15);
    // The half-open range [2.5, 2.5) is empty, and a loop that redraws until the result is below
    // the upper bound would never end. The point has to be returned before drawing, which the last
    // line confirms by comparing with the untouched b.
    EXPECT_EQ(a.uniformReal(2.5, 2.5), 2.5);
    EXPECT_EQ(a.uniformBelow(0.0), 0.0);
    // 0.0 and -0.0 compare equal, so the sign of the returned zero is left open.
    EXPECT_EQ(a.uniformBelow(-0.0), 0.0);
    EXPECT_EQ(a.uniform01(), b.uniform01());
}

// A reversed range is the mirror image of the ordered one: same draws, negated.
TEST_F(RandomGeneratorTest, ReversedRealRangesAreDrawnMirrored)
{
    RandomGenerator a = seeded(16);
    RandomGenerator b = seeded(16);
    for (int i = 0; i < 200; ++i) {
        // [0, 4) mirrored is (-4, 0]: zero stays possible and the bound itself stays excluded.
        const double below = a.uniformBelow(-4);
        EXPECT_EQ(below, -b.uniformBelow(4));
        EXPECT_GT(below, -4);
        EXPECT_LE(below, 0);

        // The bounds are negated, not swapped: [-5, -1) drawn and negated is (1, 5]. In either
        // direction the first argument can be returned and the second cannot.
        const double real = a.uniformReal(5, 1);
        EXPECT_EQ(real, -b.uniformReal(-5, -1));
        EXPECT_GT(real, 1);
        EXPECT_LE(real, 5);
    }
}

TEST_F(RandomGeneratorTest, NaNAndInfiniteBoundsAreRefusedNotLoopedOn)
{
    RandomGenerator g = seeded(17);
    EXPECT_THROW(g.uniformBelow(nan), std::domain_error);
    EXPECT_THROW(g.uniformBelow(inf), std::domain_error);
    // Checked apart from +inf because negative bounds are drawn mirrored; the refusal has to cover
    // both signs.
    EXPECT_THROW(g.uniformBelow(-inf), std::domain_error);
    EXPECT_THROW(g.uniformReal(nan, 1), std::domain_error);
    EXPECT_THROW(g.uniformReal(0, nan), std::domain_error);
    EXPECT_THROW(g.uniformReal(0, inf), std::domain_error);
    EXPECT_THROW(g.uniformReal(-inf, 0), std::domain_error);
    // Pins the text of the message. That the call throws at all is checked by the first line of
    // expectations above.
    try {
        g.uniformBelow(nan);
    } catch (const std::domain_error& e) {
        EXPECT_STREQ(e.what(), "Argument should not be NaN");
    }
}

TEST_F(RandomGeneratorTest, ExponentialWithRateZeroIsInfinite)
{
    RandomGenerator g = seeded(18);
    // Rate zero is not refused, unlike the parameters in the next test: the mean, 1 / rate, has no
    // bound, and the draw comes out as infinity.
    EXPECT_EQ(g.exponential(0), inf);
}

TEST_F(RandomGeneratorTest, ParametersThatCouldHangAreRefused)
{
    RandomGenerator g = seeded(19);
    // The shape must be strictly positive, so zero is refused along with negative values and NaN.
    EXPECT_THROW(g.gamma(0, 1), std::domain_error);
    EXPECT_THROW(g.gamma(-1e300, 1), std::domain_error);
    EXPECT_THROW(g.gamma(nan, 1), std::domain_error);
    EXPECT_THROW(g.beta(-1, 1), std::domain_error);
    EXPECT_THROW(g.beta(1, 0), std::domain_error);
    // The arguments are lower end, mode and upper end; here the mode 1 lies below the lower end 3.
    EXPECT_THROW(g.triangular(3, 1, 2), std::domain_error);
    EXPECT_THROW(g.triangular(0, nan, 2), std::domain_error);
    EXPECT_THROW(g.poisson(-1), std::domain_error);
    EXPECT_THROW(g.poisson(nan), std::domain_error);
    EXPECT_THROW(g.poisson(inf), std::domain_error);
    // A mean of zero is valid, and the only possible count is 0.
    EXPECT_EQ(g.poisson(0), 0.0);
    try {
        g.gamma(-2, 1);
    } catch (const std::domain_error& e) {
        EXPECT_STREQ(e.what(), "Shape argument is -2, but must be > 0");
    }
    // With all three points equal the triangle has no width to divide by; the point itself is the
    // result.
    EXPECT_EQ(g.triangular(2, 2, 2), 2.0);
}

TEST_F(RandomGeneratorTest, ValuesOutsideBoostsAssertionsStillDraw)
{
    RandomGenerator g = seeded(20);
    // Without spread each draw is the mean itself.
    EXPECT_EQ(g.normal(4, 0), 4.0);
    RandomGenerator a = seeded(21);
    RandomGenerator b = seeded(21);
    // A negative deviation changes the sign of the offset from the mean. Seeded alike, a and b get
    // the same standard normal z, so one gives -2z and the other 2z.
    EXPECT_EQ(a.normal(0, -2), -b.normal(0, 2));
    // The scale only multiplies the result, so a negative one turns the sign; the shape, 2, still
    // has to be positive.
    EXPECT_LT(a.gamma(2, -1), 0.0);
}

TEST_F(RandomGeneratorTest, ArcsineChecksItsParameters)
{
    RandomGenerator g = seeded(22);
    struct Case
    {
        double xMin;
        double xMax;
        const char* text;
    };
    // Reversed and equal bounds give the same message, so a single point is an error here although
    // uniformReal returns it. The infinite and NaN rows expect the message about finiteness, not
    // the one about order.
    const Case cases[] = {
        {2, 1, "x_max argument is 1, but must be > x_min"},
        {-inf, 1, "x_min argument is -inf, but must be finite !"},
        {nan, 1, "x_min argument is nan, but must be finite !"},
        {0, inf, "x_max argument is inf, but must be finite !"},
        {1, 1, "x_max argument is 1, but must be > x_min"},
    };
    for (const Case& c : cases) {
        try {
            g.arcsine(c.xMin, c.xMax);
            // Reached only when arcsine returns. ADD_FAILURE records the failure without throwing
            // a domain_error, so the handler below does not swallow it.
            ADD_FAILURE() << "no error for " << c.xMin << ", " << c.xMax;
        } catch (const std::domain_error& e) {
            // Looks for a part of the message, since what() may hold more text around it.
            EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
        }
    }
    // The same generator must go on drawing after the refused calls. Both bounds are allowed as
    // results: a word of 0 gives the lower one, -1.
    for (int i = 0; i < 100; ++i) {
        const double v = g.arcsine(-1, 3);
        EXPECT_GE(v, -1);
        EXPECT_LE(v, 3);
    }
}

}  // namespace
