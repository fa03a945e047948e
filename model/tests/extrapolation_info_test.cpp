// Extrapolation bounds: raising bounds, bounds and constraints from clock constraints and
// value queries, merging with exclusions and transferring to copied clocks.
#include "clock_testing.h"

#include "model/clock_value_expressions.h"
#include "model/extrapolation_info.h"

#include <gtest/gtest.h>

namespace {

using Bounds = std::map<uint32_t, int32_t>;
using Constraints = std::set<dbm::clock_constraint_t>;
using model_testing::clockExpr;
using model_testing::constant;
using model_testing::term;

TEST(ExtrapolationInfoTest, UpdatesRaiseOnlyAboveCurrentBound)
{
    ExtrapolationInfo info;
    EXPECT_EQ(info.lower, (Bounds{{0, 0}}));
    EXPECT_EQ(info.upper, (Bounds{{0, 0}}));
    EXPECT_TRUE(info.differences.empty());

    // A clock without an entry counts as having the bound -1073741823. An equal value does not
    // raise it and adds no entry; one more does. The result tells whether the bound was raised.
    EXPECT_FALSE(info.updateUpper(3, -1073741823));
    EXPECT_EQ(info.upper.count(3), 0u);
    EXPECT_TRUE(info.updateUpper(3, -1073741822));
    EXPECT_TRUE(info.updateUpper(3, 5));
    EXPECT_FALSE(info.updateUpper(3, 3));
    EXPECT_EQ(info.upper.at(3), 5);
    EXPECT_EQ(info.lower.count(3), 0u);
    // The lower and upper bounds are kept apart: raising one leaves the other as it was.
    EXPECT_TRUE(info.updateLower(3, 1));
    EXPECT_EQ(info.upper.at(3), 5);
}

TEST(ExtrapolationInfoTest, ClockConstraintsGiveBoundsAndDifferences)
{
    struct Case
    {
        const char* name;
        ClockConstraint constraint;
        Bounds lower;
        Bounds upper;
        Constraints differences;
    };
    // The third number of a difference is an encoded bound: twice the value, plus 1 when it is not
    // strict. So <= 3 gives 7, < 0 gives 0 and <= 0 gives 1. The strict case also stores the
    // opposite difference {2, 1, 1}, that is x2 - x1 <= 0. Constraints against clock 0 give no
    // difference, and x2 > 0 only a lower bound.
    const Case cases[] = {
        {"x1 - x2 <= 3", term(1, 2, 3, false), {{0, 0}, {1, 3}}, {{0, 0}, {1, 3}}, {{1, 2, 7}}},
        {"x1 - x2 < 0",
         term(1, 2, 0, true),
         {{0, 0}, {1, 0}, {2, 0}},
         {{0, 0}, {1, 0}, {2, 0}},
         {{1, 2, 0}, {2, 1, 1}}},
        {"x0 - x2 <= 0", term(0, 2, 0, false), {{0, 0}}, {{0, 0}}, {}},
        {"x0 - x2 < 0", term(0, 2, 0, true), {{0, 0}, {2, 0}}, {{0, 0}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExtrapolationInfo info;
        // Clock 0 is the reference: the compiler gives it empty clock sets.
        ClockConstraint constraint = c.constraint;
        if (constraint.leftClocks == ExpressionAnalyser::indexrange_t{{0, 0}}) {
            constraint.leftClocks.clear();
        }
        clockExpr({constraint})->accept(info);
        EXPECT_EQ(info.lower, c.lower);
        EXPECT_EQ(info.upper, c.upper);
        EXPECT_EQ(info.differences, c.differences);
    }

    // x1 <= 5 bounds the clock from above, so only the upper side gets the 5. The set of clock 0
    // on the right is emptied by hand, as the loop does on the left.
    ExtrapolationInfo upperOnly;
    ClockConstraint x1le5 = term(1, 0, 5, false);
    x1le5.rightClocks.clear();
    clockExpr({x1le5})->accept(upperOnly);
    EXPECT_EQ(upperOnly.lower, (Bounds{{0, 0}}));
    EXPECT_EQ(upperOnly.upper, (Bounds{{0, 0}, {1, 5}}));
}

TEST(ExtrapolationInfoTest, ValueQueryKeepsExistingBounds)
{
    ExtrapolationInfo info;
    info.updateUpper(2, 7);
    // The query covers clocks 2 and 3 and gives 1073741823 to those without a bound. Clock 2 keeps
    // its upper 7 but has no lower one yet, so that side is filled.
    ClockSupExpr sup(constant(0), {{2, 3}});
    sup.accept(info);
    EXPECT_EQ(info.upper, (Bounds{{0, 0}, {2, 7}, {3, 1073741823}}));
    EXPECT_EQ(info.lower, (Bounds{{0, 0}, {2, 1073741823}, {3, 1073741823}}));
}

TEST(ExtrapolationInfoTest, MergeReportsChangesAndHonoursExclusions)
{
    ExtrapolationInfo info;
    info.updateUpper(1, 4);
    ExtrapolationInfo smaller;
    smaller.updateUpper(1, 2);
    EXPECT_FALSE(info.merge(smaller));
    smaller.differences.insert({1, 2, 5});
    EXPECT_TRUE(info.merge(smaller));
    // The same merge a second time reports no change, so a caller can repeat merges until nothing
    // moves.
    EXPECT_FALSE(info.merge(smaller));

    ExtrapolationInfo other;
    other.updateUpper(4, 100);
    other.updateLower(4, 100);
    other.updateUpper(1, 9);
    other.differences.insert({4, 1, 3});
    // The exclusion covers clock 4 and holds for bounds only. Its 100 is left out on both sides,
    // while the difference {4, 1, 3} still comes in and clock 1 rises from 4 to 9.
    EXPECT_TRUE(info.merge(other, {{4, 4}}));
    EXPECT_EQ(info.upper, (Bounds{{0, 0}, {1, 9}}));
    EXPECT_EQ(info.lower, (Bounds{{0, 0}}));
    EXPECT_EQ(info.differences, (Constraints{{1, 2, 5}, {4, 1, 3}}));
}

TEST(ExtrapolationInfoTest, TransferCarriesCopiedClocks)
{
    ExtrapolationInfo source;
    source.updateUpper(5, 9);
    source.updateLower(6, 4);
    source.differences = {{5, 1, 7}, {1, 5, 3}, {6, 1, 2}};
    // Clock 5 is copied to clocks 2 and 3, so both get its upper 9, and each difference with 5
    // appears once for each copy: {5, 1, 7} becomes {2, 1, 7} and {3, 1, 7}. Clock 1 keeps its
    // number. Clock 6 is not copied, so its bound and its difference are dropped.
    const ExtrapolationInfo copied(source, {{5, 5}}, {{2, 3}});
    EXPECT_EQ(copied.upper, (Bounds{{0, 0}, {2, 9}, {3, 9}}));
    EXPECT_EQ(copied.lower, (Bounds{{0, 0}}));
    EXPECT_EQ(copied.differences, (Constraints{{1, 2, 3}, {1, 3, 3}, {2, 1, 7}, {3, 1, 7}}));

    ExtrapolationInfo both;
    both.differences = {{5, 6, 1}};
    // Here both ends of the difference are copied. Each source clock goes to each target, not 5 to
    // 2 and 6 to 3, so both orders of the pair arise; a clock paired with itself is left out.
    const ExtrapolationInfo pair(both, {{5, 6}}, {{2, 3}});
    EXPECT_EQ(pair.differences, (Constraints{{2, 3, 1}, {3, 2, 1}}));
}

}  // namespace
