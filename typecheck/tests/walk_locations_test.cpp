// The walk's checks of locations: invariants (type, side effects, the split into invariant
// and cost rate, the strict and clock-rate flags), exponential rates and the deprecated
// __RESET__ name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "typecheck/tests/walk_fixture.h"

namespace QORL::walktest {
namespace {

using strings = std::vector<std::string>;

const std::string globals = "clock x, y; int i; bool b; double d;";

struct location_row_t
{
    std::string body;
    expected_t expected;
    bool strictInvariant;
    bool clockRates;
};

TEST(WalkLocations, ChecksInvariantsAndRates)
{
    const std::vector<location_row_t> rows = {
        {"state a { x <= 5 }; init a;", {}, false, false},
        {"state a { x < 5 }; init a;", {{}, {"$Strict_invariant @ x < 5"}}, true, false},
        // Every bound of a conjunction counts, wherever it stands.
        {"state a { x <= 5 && y < 2 }; init a;", {{}, {"$Strict_invariant @ x <= 5 && y < 2"}}, true, false},
        {"state a { x < 5 && y <= 2 && i > 0 }; init a;",
         {{}, {"$Strict_invariant @ x < 5 && y <= 2 && i > 0"}},
         true,
         false},
        {"state a { x <= 5 && y <= 2 }; init a;", {}, false, false},
        {"state a { x' == 2 }; init a;", {}, false, true},
        {"state a { x <= 5 && i++ > 0 }; init a;",
         {{"$Invariant_must_be_side-effect_free @ x <= 5 && i++ > 0"}, {}},
         false,
         false},
        {"state a { d }; init a;",
         {{"$Expression_of_type (double) $cannot_be_used_as_an_invariant @ d"}, {}},
         false,
         false},
        {"state a { x != 3 }; init a;",
         {{"$Expression_of_type (constraint) $cannot_be_used_as_an_invariant @ x != 3"}, {}},
         false,
         false},
        // A rejected invariant is reported once, by the expression checker.
        {"state a { d % 2 }; init a;", {{"$Type_error @ d % 2"}, {}}, false, false},
        // Exponential rates: integral, a fraction or a double.
        {"state a { ; 2 : 3 }; init a;", {}, false, false},
        {"state a { ; d }; init a;", {}, false, false},
        {"state a { ; i }; init a;", {}, false, false},
        {"state a { ; x }; init a;", {{"$Number_expected @ x"}, {}}, false, false},
    };
    for (const location_row_t& row : rows) {
        SCOPED_TRACE(row.body);
        WalkModel model = WalkModel::load(withTemplate(globals, row.body));
        EXPECT_EQ(model.errors(), row.expected.errors);
        EXPECT_EQ(model.warnings(), row.expected.warnings);
        EXPECT_EQ(model.doc->hasStrictInvariants(), row.strictInvariant);
        EXPECT_EQ(model.doc->hasClockRates(), row.clockRates);
    }
}

TEST(WalkLocations, RewritesTheInvariant)
{
    WalkModel model = WalkModel::load(withTemplate(globals, "state a { x <= 5 && x' == 2 }, b; init a;"));
    ASSERT_TRUE(model.loaded());
    EXPECT_EQ(model.location("a").invariant.toString(), "1 && x <= 5 && x' == 2");
    EXPECT_TRUE(model.location("a").costRate.empty());
    // A location without invariant keeps none.
    EXPECT_TRUE(model.location("b").invariant.empty());
}

// The text syntax has no cost type: the clock c is made a cost variable after parsing.
WalkModel withCost(const std::string& invariant)
{
    WalkModel model = WalkModel::parse(withTemplate("clock x, c;", "state a { " + invariant + " }; init a;"));
    EXPECT_TRUE(model.loaded()) << ::testing::PrintToString(model.errors());
    model.retypeGlobal("c", type_t::createPrimitive(COST));
    model.check();
    return model;
}

TEST(WalkLocations, MovesTheCostRateOutOfTheInvariant)
{
    WalkModel model = withCost("x <= 5 && c' == 2");
    EXPECT_EQ(model.errors(), strings{});
    EXPECT_EQ(model.warnings(), strings{});
    EXPECT_EQ(model.location("a").invariant.toString(), "1 && x <= 5");
    EXPECT_EQ(model.location("a").costRate.toString(), "2");
    // A cost rate is no clock rate.
    EXPECT_FALSE(model.doc->hasClockRates());
}

TEST(WalkLocations, AllowsOneCostRate)
{
    WalkModel model = withCost("x < 5 && c' == 2 && c' == 3");
    // The error stands at the invariant as written, the warning at the one rewritten (its last
    // conjunct).
    EXPECT_EQ(model.errors(), strings{"$Only_one_cost_rate_is_allowed @ x < 5 && c' == 2 && c' == 3"});
    EXPECT_EQ(model.warnings(), strings{"$Strict_invariant @ x < 5"});
    // Without any clock bound the rewritten invariant is the literal 1 alone.
    WalkModel onlyRates = withCost("c' == 2 && c' == 3");
    EXPECT_EQ(onlyRates.errors(), strings{"$Only_one_cost_rate_is_allowed @ c' == 2 && c' == 3"});
}

TEST(WalkLocations, WarnsAboutTheResetAnnotation)
{
    WalkModel model = WalkModel::load(withTemplate(globals, "state __RESET__; init __RESET__;"));
    EXPECT_TRUE(model.loaded());
    EXPECT_EQ(model.warnings(),
              strings{"Deprecated __RESET__ annotation: use \"{ integers } -> { floats }\" in learning query. @ "
                      "__RESET__"});
    ASSERT_EQ(model.doc->warnings.size(), 1u);
    EXPECT_EQ(model.doc->warnings.front().context, "(typechecking)");
}

}  // namespace
}  // namespace QORL::walktest
