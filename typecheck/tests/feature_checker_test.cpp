// The feature checker: which analysis methods a checked model supports.
#include "typecheck/feature_checker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "typecheck/tests/walk_fixture.h"

namespace QORL::walktest {
namespace {

struct feature_row_t
{
    std::string globals;
    std::string body;  // of template P
    bool symbolic;
    bool stochastic;
    /// The message of the model's one type error; the feature checker runs after those too.
    std::string typeError = "";
};

const std::string clocks = "clock x; hybrid clock h; double d; int i; const int r = 2; broadcast chan go;";

TEST(FeatureChecker, ClearsTheMethodsAModelRulesOut)
{
    const std::vector<feature_row_t> rows = {
        {clocks, "state a { x <= 5 }; init a; trans a -> a { sync go!; };", true, true},
        // Global channels: only a non-broadcast one rules stochastic simulation out.
        {"chan c;", "state a; init a;", true, false},
        {"broadcast chan c;", "state a; init a;", true, true},
        {"urgent chan c;", "state a; init a;", true, false},
        // Arrays too: the statistical engine refuses a model with an array of binary channels.
        {"chan cs[2];", "state a; init a;", true, false},
        {"urgent chan cs[2][3];", "state a; init a;", true, false},
        {"broadcast chan cs[2];", "state a; init a;", true, true},
        // Clock rates other than 0 and 1.
        {clocks, "state a { x' == 2 }; init a;", false, true},
        {clocks, "state a { 2 == x' }; init a;", false, true},
        {clocks, "state a { x' == 0 }; init a;", true, true},
        {clocks, "state a { x' == 1 }; init a;", true, true},
        {clocks, "state a { x' == r }; init a;", true, true},
        {clocks, "state a { h' == 2 }; init a;", true, true},
        {"hybrid clock hs[2];", "state a { hs[1]' == 2 }; init a;", true, true},
        {"clock xs[2];", "state a { xs[1]' == 2 }; init a;", false, true},
        {clocks, "state a { x <= 5 && x' == 3 }; init a;", false, true},
        {clocks, "state a { x' == 2.5 }; init a;", false, true},
        {clocks, "state a { x' == 1.0 }; init a;", true, true},
        {clocks, "state a { x' == -1 }; init a;", false, true},
        // Floating-point updates of anything but clocks.
        {clocks, "state a; init a; trans a -> a { assign d = 1.5; };", false, true},
        {clocks, "state a; init a; trans a -> a { assign x = 1.5; };", true, true},
        {clocks, "state a; init a; trans a -> a { assign d += 1.5; };", true, true,
         "$Increment_operator_can_only_be_used_for_integers_and_cost_variables"},
        {clocks, "state a; init a; trans a -> a { assign i = 1, d = 1.5; };", false, true},
        {clocks, "state a; init a; trans a -> a { assign i = 1; };", true, true},
        // Floating point in upper bounds and equalities of guards.
        {clocks, "state a; init a; trans a -> a { guard d < 2.5; };", false, true},
        {clocks, "state a; init a; trans a -> a { guard d == 2.5; };", false, true},
        {clocks, "state a; init a; trans a -> a { guard d <= 2.5; };", false, true},
        {clocks, "state a; init a; trans a -> a { guard d > 2.5; };", true, true},
        {clocks, "state a; init a; trans a -> a { guard d >= 2.5; };", true, true},
        {clocks, "state a; init a; trans a -> a { guard d != 2.5; };", true, true},
        {clocks, "state a; init a; trans a -> a { guard d < 2.5 && x > 1; };", true, true},
        // Dynamic templates.
        {"dynamic D(); process D() { state b; init b; }", "state a; init a;", false, true},
    };
    for (const feature_row_t& row : rows) {
        SCOPED_TRACE(row.globals + " / " + row.body);
        WalkModel model = WalkModel::load(withTemplate(row.globals, row.body));
        std::vector<std::string> typeErrors;
        for (const error_t& entry : model.doc->errors) typeErrors.push_back(entry.message);
        ASSERT_EQ(typeErrors, row.typeError.empty() ? std::vector<std::string>{} : std::vector{row.typeError});
        FeatureChecker features(*model.doc);
        EXPECT_EQ(features.symbolic, row.symbolic);
        EXPECT_EQ(features.stochastic, row.stochastic);
        EXPECT_TRUE(features.concrete);
        // The checker reports nothing.
        EXPECT_EQ(model.doc->errors.size(), typeErrors.size());
        EXPECT_TRUE(model.doc->warnings.empty());
    }
}

TEST(FeatureChecker, IgnoresCostRates)
{
    // The type checker has moved the cost rate out of the invariant before.
    WalkModel model = WalkModel::parse(withTemplate("clock x, c;", "state a { x <= 5 && c' == 3 }; init a;"));
    ASSERT_TRUE(model.loaded());
    model.retypeGlobal("c", type_t::createPrimitive(COST));
    model.check();
    ASSERT_TRUE(model.doc->errors.empty()) << ::testing::PrintToString(model.errors());
    EXPECT_TRUE(FeatureChecker(*model.doc).symbolic);
}

}  // namespace
}  // namespace QORL::walktest
