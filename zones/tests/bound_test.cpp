// The raw bound encoding: values, order, sums near the 32-bit limits, contradiction.
#include "zones/bound.h"

#include <gtest/gtest.h>

#include "zones/constraint.h"

namespace {

using namespace dbm;

// A raw bound is twice its constant, plus 1 when non-strict: <= 5 is 2 * 5 + 1 = 11 and < 5 is 10,
// so plain integer comparison orders bounds by tightness.
TEST(Bound, EncodingTable)
{
    EXPECT_EQ(boundLE(0), 1);
    EXPECT_EQ(boundLS(0), 0);
    EXPECT_EQ(boundLE(5), 11);
    EXPECT_EQ(boundLS(5), 10);
    EXPECT_EQ(boundLE(-3), -5);
    EXPECT_EQ(boundLS(-3), -6);
    EXPECT_EQ(kInfinity, 0x7ffffffe);
    EXPECT_EQ(constantOf(kInfinity), kConstantInfinity);
    // Raw -5 must round down to -3; a division that truncates toward zero would give -2.
    EXPECT_EQ(constantOf(boundLE(-3)), -3);
    EXPECT_EQ(constantOf(boundLS(-3)), -3);
    EXPECT_TRUE(isStrict(boundLS(7)));
    EXPECT_FALSE(isStrict(boundLE(7)));
    // Tightness order: < c just below <= c just below < c + 1.
    EXPECT_LT(boundLS(4), boundLE(4));
    EXPECT_LT(boundLE(4), boundLS(5));
    EXPECT_TRUE(isInfinite(kInfinity));
    EXPECT_TRUE(isInfinite(0x7fffffff));
    // The largest finite raw value, <= 0x3ffffffe.
    EXPECT_TRUE(isFinite(0x7ffffffd));
}

TEST(Bound, ConstantsOutsideTheEncodingAreClamped)
{
    EXPECT_EQ(boundLE(int64_t{1} << 31), kInfinity);
    EXPECT_EQ(boundLE(-(int64_t{1} << 31)), INT32_MIN);
    // Twice 0x3fffffff is 0x7ffffffe, already the raw value of infinity.
    EXPECT_EQ(boundLS(0x3fffffff), kInfinity);
}

TEST(Bound, SumIsStrictUnlessBothAreNonStrict)
{
    struct Case
    {
        raw_bound_t a, b, sum;
    };
    // Raw values add, less 1 if either is odd: <= 2 and <= 3 give 5 + 7 - 1 = 11, < 2 and <= 3
    // give 4 + 7 - 1 = 10.
    const Case cases[] = {
        {boundLE(2), boundLE(3), boundLE(5)},
        {boundLS(2), boundLE(3), boundLS(5)},
        {boundLE(2), boundLS(3), boundLS(5)},
        {boundLS(2), boundLS(-3), boundLS(-1)},
        {kInfinity, boundLE(3), kInfinity},
        {boundLE(-1), kInfinity, kInfinity},
        // Sums that leave 32 bits saturate instead of wrapping.
        {0x7ffffffd, 0x7ffffffd, kInfinity},
        {0x40000001, 0x40000001, kInfinity},
        {INT32_MIN, INT32_MIN, INT32_MIN},
        {INT32_MIN + 1, -3, INT32_MIN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(addBounds(c.a, c.b), c.sum) << c.a << " + " << c.b;
    }
}

TEST(Bound, ContradictionIsTheOppositeBoundBelowTheComplement)
{
    // x_1 <= 5 against x_1 >= 6 (entry (0, 1) <= -6), x_1 < 5 against x_1 >= 5.
    EXPECT_TRUE(contradicts(boundLE(-6), boundLE(5)));
    EXPECT_TRUE(contradicts(boundLE(-5), boundLS(5)));
    // The point x_1 = 5 meets both bounds: the raw sum is -9 + 11 = 2, where the contradiction
    // above has -9 + 10 = 1.
    EXPECT_FALSE(contradicts(boundLE(-5), boundLE(5)));
    EXPECT_FALSE(contradicts(boundLE(-5), kInfinity));
    // Extreme operands are compared without overflow.
    EXPECT_TRUE(contradicts(INT32_MIN, INT32_MAX));
    EXPECT_TRUE(contradicts(INT32_MAX, INT32_MIN));
}

TEST(Bound, ConstraintsOrderByIThenJThenValue)
{
    const clock_constraint_t a{1, 2, 5};
    // The larger j places b after a despite its smaller value; in c, i = 2 likewise outweighs
    // -100.
    const clock_constraint_t b{1, 3, -7};
    const clock_constraint_t c{2, 0, -100};
    const clock_constraint_t d{1, 2, 7};
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_LT(a, d);
    EXPECT_EQ(a, (clock_constraint_t{1, 2, 5}));
    // Indices compare unsigned.
    EXPECT_LT((clock_constraint_t{1, 0, 0}), (clock_constraint_t{0x80000000u, 0, 0}));
}

}  // namespace
