// The walk's checks of edges (select, guard, synchronisation, update, probability), the
// model-wide flags they set, the rule against mixing I/O and CSP synchronisation, and the
// checks of chart messages, conditions and updates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modeldoc/chart.h"
#include "typecheck/tests/walk_fixture.h"

namespace QORL::walktest {
namespace walk_edges_test {
namespace {

using strings = std::vector<std::string>;

// Declarations placed before the template body in most tests here, so a row can name a symbol of
// the type it needs. uc is urgent, bc is broadcast and ub is both, which lets the rows tell the
// two properties apart.
const std::string globals =
    "clock x, y; int i; bool b; double d; chan c; chan cs[2]; urgent chan uc; urgent broadcast chan ub; "
    "broadcast chan bc;";

struct edge_row_t
{
    std::string body;
    // Errors first, then warnings, each entry written as message @ source text; {} expects
    // neither.
    expected_t expected;
};

TEST(WalkEdges, ChecksEachLabel)
{
    // Neighbouring rows differ in one detail to show where a rule stops. With uc!, the guard x < 2
    // gives two warnings, one at the synchronisation and one at the strict bound, while i > 2
    // gives none because it involves no clock. With bc? into a branchpoint, the warning goes away
    // once guard b is added. A lone 1 as update passes silently, yet the 2 in i++, 2 is reported.
    const std::vector<edge_row_t> rows = {
        {"state a; init a; trans a -> a { select k : int[0,1]; guard x > k; sync cs[k]!; assign i = k; };", {}},
        // Select types are declared types.
        {"state a; init a; trans a -> a { select k : int[0,i]; };", {{"$Must_be_computable_at_compile_time @ i"}, {}}},
        // Guards.
        {"state a; init a; trans a -> a { guard d; };",
         {{"$Expression_of_type (double) $cannot_be_used_as_a_guard @ d"}, {}}},
        {"state a; init a; trans a -> a { guard i++ > 0; };", {{"$Guard_must_be_side-effect_free @ i++ > 0"}, {}}},
        // Synchronisations.
        {"state a; init a; trans a -> a { sync i!; };", {{"$Channel_expected @ i"}, {}}},
        {"state a; init a; trans a -> a { sync cs!; };", {{"$Channel_expected @ cs"}, {}}},
        {"state a; init a; trans a -> a { sync cs[i++]!; };",
         {{"$Synchronisation_must_be_side-effect_free @ cs[i++]!"}, {}}},
        {"state a; init a; trans a -> a { guard x >= 2; sync ub?; };",
         {{}, {"$Clock_guards_are_not_allowed_on_urgent_edges @ ub?"}}},
        {"state a; init a; trans a -> a { guard x < 2; sync uc!; };",
         {{},
          {"$Clock_guards_are_not_allowed_on_urgent_edges @ uc!",
           "$Strict_bounds_on_urgent_edges_may_not_make_sense @ x < 2"}}},
        {"state a; init a; trans a -> a { guard i > 2; sync uc!; };", {}},
        {"state a; branchpoint p; init a; trans a -> p { sync bc?; }, p -> a { probability 1; };",
         {{}, {"SMC requires input edges to be deterministic @ bc?"}}},
        {"state a; branchpoint p; init a; trans a -> p { guard b; sync bc?; }, p -> a { probability 1; };", {}},
        {"state a; init a; trans a -> a { sync bc?; };", {}},
        // Updates: a value type or void, with an effect.
        {"state a; init a; trans a -> a { assign i; };", {{}, {"$Expression_does_not_have_any_effect @ i"}}},
        {"state a; init a; trans a -> a { assign c; };", {{"$Invalid_assignment_expression @ c"}, {}}},
        {"state a; init a; trans a -> a { assign 1; };", {}},
        {"state a; init a; trans a -> a { assign i++, 2; };", {{}, {"$Expression_does_not_have_any_effect @ 2"}}},
        // Probability weights: numeric and free of side effects.
        {"state a; branchpoint p; init a; trans a -> p { }, p -> a { probability b; };",
         {{"$Expression_of_type (bool) $cannot_be_used_as_a_probability @ b"}, {}}},
        {"state a; branchpoint p; init a; trans a -> p { }, p -> a { probability i++; };",
         {{"$Probability_must_be_side-effect_free @ i++"}, {}}},
        {"state a; branchpoint p; init a; trans a -> p { }, p -> a { probability d * 2; };", {}},
        // A branchpoint needs a transition out of it: a run that enters it could go nowhere.
        {"state a; branchpoint p; init a; trans a -> p { };", {{"No transition leaves this branchpoint @ p"}, {}}},
        {"state a; branchpoint p, q; init a; trans a -> p { }, p -> a { };",
         {{"No transition leaves this branchpoint @ q"}, {}}},
    };
    for (const edge_row_t& row : rows) {
        SCOPED_TRACE(row.body);
        // A fresh model per row keeps entries of one row out of the next. The lists are compared
        // whole, so an extra, missing or reordered entry fails the row.
        WalkModel model = WalkModel::load(withTemplate(globals, row.body));
        EXPECT_EQ(model.errors(), row.expected.errors);
        EXPECT_EQ(model.warnings(), row.expected.warnings);
    }
}

struct flag_row_t
{
    std::string body;
    // Expected for a strict lower bound on a clock when the edge is written ->; the same guard on
    // a -u-> edge leaves it false. The clock may stand on either side: 3 < x counts as x > 3, and
    // 3 > x as the upper bound x < 3.
    bool strictGuardOnControllable;
    bool urgentClockGuard;
    // Expected when a clock guard meets a receive on bc. The integer guard i >= 2 does not set it,
    // and neither does ub?, although ub is broadcast too: that row sets urgentClockGuard instead.
    bool guardedBroadcastReceiver;
};

TEST(WalkEdges, RecordsModelFlags)
{
    const std::vector<flag_row_t> rows = {
        {"state a; init a; trans a -> a { guard x > 3; };", true, false, false},
        {"state a; init a; trans a -> a { guard 3 < x; };", true, false, false},
        {"state a; init a; trans a -u-> a { guard x > 3; };", false, false, false},
        {"state a; init a; trans a -> a { guard x >= 3; };", false, false, false},
        // An upper bound, strict or not, is no strict lower bound.
        {"state a; init a; trans a -> a { guard x < 3; };", false, false, false},
        {"state a; init a; trans a -> a { guard 3 > x; };", false, false, false},
        {"state a; init a; trans a -> a { guard x >= 2; sync ub?; };", false, true, false},
        {"state a; init a; trans a -> a { guard x >= 2; sync bc?; };", false, false, true},
        {"state a; init a; trans a -> a { guard i >= 2; sync bc?; };", false, false, false},
        {"state a; init a; trans a -> a { guard x >= 2; sync uc?; };", false, true, false},
    };
    for (const flag_row_t& row : rows) {
        SCOPED_TRACE(row.body);
        WalkModel model = WalkModel::load(withTemplate(globals, row.body));
        // Just the flags are compared here. The row with ub? also yields a warning, which
        // ChecksEachLabel covers with the same body.
        EXPECT_EQ(model.doc->hasStrictGuardOnControllableEdges(), row.strictGuardOnControllable);
        EXPECT_EQ(model.doc->hasUrgentClockGuards(), row.urgentClockGuard);
        EXPECT_EQ(model.doc->hasGuardedBroadcastReceivers(), row.guardedBroadcastReceiver);
    }
}

struct sync_row_t
{
    // The arrow of the first edge comes from the test, so the text starts at that edge's brace and
    // later edges spell out their own.
    std::string syncs;  // edges a -> a, one per synchronisation
    strings errors;
};

TEST(WalkEdges, ForbidsMixingInputOutputAndCspSynchronisation)
{
    // A bare c is the CSP form, c? and c! the input/output form. In the third row c is reported
    // for mixing, and the last c! is reported as well although it matches the first two edges, so
    // a check that compared each edge with the first alone would not pass.
    const std::vector<sync_row_t> rows = {
        {"{ sync c?; }, a -> a { sync c!; }", {}},
        {"{ sync c; }, a -> a { sync c; }", {}},
        {"{ sync c?; }, a -> a { sync c!; }, a -> a { sync c; }, a -> a { sync c!; }",
         {"$CSP_and_IO_synchronisations_cannot_be_mixed @ c", "$CSP_and_IO_synchronisations_cannot_be_mixed @ c!"}},
        {"{ sync c; }, a -> a { sync c?; }", {"$CSP_and_IO_synchronisations_cannot_be_mixed @ c?"}},
        // A synchronisation on something that is not a channel still counts.
        {"{ sync i; }, a -> a { sync c!; }",
         {"$Channel_expected @ i", "$CSP_and_IO_synchronisations_cannot_be_mixed @ c!"}},
    };
    for (const sync_row_t& row : rows) {
        SCOPED_TRACE(row.syncs);
        WalkModel model = WalkModel::load(withTemplate(globals, "state a; init a; trans a -> a " + row.syncs + ";"));
        EXPECT_EQ(model.errors(), row.errors);
    }
}

TEST(WalkEdges, MakingOrEndingAProcessIsAnEffect)
{
    // T is started with spawn and is absent from the system line. An exit() or spawn, alone or
    // after an assignment, must draw no warning. In the third edge of P the spawn has an effect
    // but the trailing i does not.
    const std::string model =
        "int i;\n"
        "dynamic T(int v);\n"
        "process T(int v) { state a; init a; trans a -> a { assign exit(); }, a -> a { assign i = v, exit(); }; }\n"
        "process P() { state a; init a; trans a -> a { assign spawn T(1); }, a -> a { assign i = 1, spawn T(2); },\n"
        "  a -> a { assign spawn T(3), i; }; }\n"
        "system P;\n";
    WalkModel loaded = WalkModel::load(model);
    EXPECT_EQ(loaded.errors(), strings{});
    // Only the value computed for nothing is left to warn about.
    EXPECT_EQ(loaded.warnings(), strings{"$Expression_does_not_have_any_effect @ i"});
}

TEST(WalkEdges, WarnsAboutRefinementOnlyWhenAsked)
{
    // Sending is expected on -u-> edges and receiving on -> edges. The first two edges break this,
    // one each way, and the last two keep it, so four edges give two warnings.
    const std::string body =
        "state a; init a; trans a -> a { sync c!; }, a -u-> a { sync c?; }, a -u-> a { sync c!; }, a -> a { sync c?; };";
    WalkModel quiet = WalkModel::parse(withTemplate(globals, body));
    quiet.check(false);
    EXPECT_EQ(quiet.warnings(), strings{});

    // A second parse gives the checker a document without entries from the earlier run.
    WalkModel asked = WalkModel::parse(withTemplate(globals, body));
    asked.check(true);
    EXPECT_EQ(asked.warnings(), (strings{"$Outputs_should_be_uncontrollable_for_refinement_checking @ c!",
                                         "$Inputs_should_be_controllable_for_refinement_checking @ c?"}));

    // A bare c has no direction, so it gets its own warning even when no other edge mixes with it.
    WalkModel csp = WalkModel::parse(withTemplate(globals, "state a; init a; trans a -> a { sync c; };"));
    csp.check(true);
    EXPECT_EQ(csp.warnings(), strings{"$CSP_synchronisations_are_incompatible_with_refinement_checking @ c"});
}

// Charts come from XML documents; their items are added to a parsed template by hand here.
struct chart_row_t
{
    std::string name;
    std::string label;
    int item;  // 0 message (the label is the channel of a sending synchronisation), 1 condition, 2 update
    expected_t expected;
};

TEST(WalkEdges, ChecksChartItems)
{
    const std::vector<chart_row_t> rows = {
        {"message", "c", 0, {}},
        {"message on a non-channel", "i", 0, {{"$Channel_expected @ i"}, {}}},
        {"message with side effect", "cs[i++]", 0, {{"$Message_must_be_side-effect_free @ ?"}, {}}},
        {"condition", "x > 2 && b", 1, {}},
        {"condition of a wrong type",
         "d",
         1,
         {{"$Expression_of_type (double) $cannot_be_used_as_a_condition @ d"}, {}}},
        {"condition with side effect", "i++ > 2", 1, {{"$Condition_must_be_side-effect_free @ i++ > 2"}, {}}},
        {"update", "i = 2", 2, {}},
        {"update without effect", "i", 2, {{}, {"$Expression_does_not_have_any_effect @ i"}}},
    };
    for (const chart_row_t& row : rows) {
        SCOPED_TRACE(row.name);
        // parse is used instead of load because the item must be in the template before the
        // checker walks it.
        WalkModel model = WalkModel::parse(withTemplate(globals, "state a; init a;"));
        ASSERT_TRUE(model.loaded());
        expression_t label = model.expression(row.label);
        ASSERT_FALSE(label.empty());
        // Taken by reference so that the item lands in the document's own template and not in a
        // copy.
        template_t& chart = model.templ();
        if (row.item == 0) {
            message_t& message = chart.messages.emplace_back();
            // The synchronisation is given no source position, so an error reported on the whole
            // of it renders as ?, as the row with cs[i++] expects. The error for i is reported on
            // the inner label, which keeps its position.
            message.label = expression_t::createSync(label, 1, position_t::unknown());
        } else if (row.item == 1) {
            chart.conditions.emplace_back().label = label;
        } else {
            chart.updates.emplace_back().label = label;
        }
        model.check();
        EXPECT_EQ(model.errors(), row.expected.errors);
        EXPECT_EQ(model.warnings(), row.expected.warnings);
    }
}

}  // namespace
}  // namespace walk_edges_test
}  // namespace QORL::walktest
