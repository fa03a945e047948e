// The check of whole query formulas (TypeChecker::checkProperty) on queries parsed with the
// tests' query builder against a loaded model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/parser.h"
#include "typecheck/tests/query_fixture.h"
#include "typecheck/tests/walk_fixture.h"
#include "typecheck/type_checker.h"

namespace QORL::walktest {
namespace {

using strings = std::vector<std::string>;

const std::string model = withTemplate("clock x; int i; bool p, q; double d;", "state a; init a;");

/// The one property of a query text, parsed with the tests' query builder (unchecked).
expression_t parseQuery(WalkModel& loaded, const std::string& query)
{
    typecheck_test::TestQueryBuilder builder(*loaded.doc);
    EXPECT_EQ(parseQueryText(query.c_str(), &builder, ""), 0);
    loaded.registerSource(query);
    EXPECT_EQ(loaded.errors(), strings{}) << "the query does not parse";
    EXPECT_EQ(builder.properties.size(), 1u);
    return builder.properties.size() == 1 ? builder.properties.front() : expression_t();
}

/// Loads the model, parses the one query of the text and checks it; the entries of the query.
WalkModel checkQuery(const std::string& query)
{
    WalkModel loaded = WalkModel::load(model);
    EXPECT_TRUE(loaded.loaded()) << ::testing::PrintToString(loaded.errors());
    expression_t property = parseQuery(loaded, query);
    if (!property.empty()) {
        TypeChecker checker(*loaded.doc, false);
        checker.checkProperty(property);
    }
    return loaded;
}

struct query_row_t
{
    std::string query;
    strings errors;
};

TEST(WalkQueries, ChecksWholeFormulas)
{
    const std::vector<query_row_t> rows = {
        {"A[] p", {}},
        {"E<> x > 2 && p", {}},
        {"p --> q", {}},
        {"E<> i++ > 0", {"$Property_must_be_side-effect_free @ E<> i++ > 0"}},
        // The statistical, optimisation and simulation forms have operand rules of their own.
        {"Pr[<=10](<> p)", {}},
        {"sup: i", {}},
        {"simulate[<=10]{i, d}", {}},
        {"E[<=10; 100](max: d)", {}},
    };
    for (const query_row_t& row : rows) {
        SCOPED_TRACE(row.query);
        WalkModel checked = checkQuery(row.query);
        EXPECT_EQ(checked.errors(), row.errors);
        EXPECT_EQ(checked.warnings(), strings{});
    }
}

// The query grammar does not nest path quantifiers; the outer one is put around a parsed
// formula by hand.
TEST(WalkQueries, ForbidsNestedPathQuantifiers)
{
    WalkModel loaded = WalkModel::load(model);
    ASSERT_TRUE(loaded.loaded());
    const position_t at = position_t::unknown();
    expression_t eventually = parseQuery(loaded, "E<> p");
    expression_t always = parseQuery(loaded, "A[] q");
    expression_t objective = parseQuery(loaded, "A[] q");
    expression_t p = loaded.expression("p");
    ASSERT_FALSE(eventually.empty() || always.empty() || objective.empty() || p.empty());
    TypeChecker checker(*loaded.doc, false);
    // A[] (E<> p)
    checker.checkProperty(expression_t::createUnary(AG, eventually, at, type_t()));
    // p --> A[] q
    checker.checkProperty(expression_t::createBinary(LEADS_TO, p, always, at, type_t()));
    // A control objective takes its path formula as its operand.
    checker.checkProperty(expression_t::createUnary(CONTROL, objective, at, type_t()));
    EXPECT_EQ(loaded.errors(), (strings{"$Nesting_of_path_quantifiers_is_not_allowed @ E<> p",
                                        "$Nesting_of_path_quantifiers_is_not_allowed @ A[] q"}));
}

// A side effect is reported and the formula is still judged: the nesting test follows.
TEST(WalkQueries, GoesOnAfterASideEffect)
{
    WalkModel loaded = WalkModel::load(model);
    ASSERT_TRUE(loaded.loaded());
    expression_t eventually = parseQuery(loaded, "E<> i++ > 0");
    ASSERT_FALSE(eventually.empty());
    TypeChecker checker(*loaded.doc, false);
    // A[] (E<> i++ > 0)
    checker.checkProperty(expression_t::createUnary(AG, eventually, position_t::unknown(), type_t()));
    EXPECT_EQ(loaded.errors(), (strings{"$Property_must_be_side-effect_free @ ?",
                                        "$Nesting_of_path_quantifiers_is_not_allowed @ E<> i++ > 0"}));
}

// Formulas the query grammar does not build in these shapes are made by hand.
TEST(WalkQueries, ChecksHandBuiltFormulas)
{
    WalkModel loaded = WalkModel::load(model);
    ASSERT_TRUE(loaded.loaded());
    const position_t at = position_t::unknown();
    expression_t p = expression_t::createIdentifier(loaded.global("p"), at);
    expression_t d = expression_t::createIdentifier(loaded.global("d"), at);
    TypeChecker checker(*loaded.doc, false);

    // A double is no formula.
    checker.checkProperty(d);
    // The file name of a strategy must be a string; nothing else is then checked.
    checker.checkProperty(
        expression_t::createBinary(SAVE_STRATEGY, expression_t::createConstant(1, at), p, at, type_t()));
    // An MITL quantifier belongs inside an MITL formula only.
    expression_t mitl = expression_t::createNary(
        MITL_EXISTS, {p, expression_t::createConstant(0, at), expression_t::createConstant(5, at)}, at,
        type_t::createPrimitive(BOOL));
    checker.checkProperty(expression_t::createUnary(EF, mitl, at, type_t()));

    strings messages;
    for (const error_t& entry : loaded.doc->errors) messages.push_back(entry.message);
    EXPECT_EQ(messages, (strings{"$Property_must_be_a_valid_formula", "$loadStrategy_and_saveStrategy_expect_a_string",
                                 "MITL inside forall or exists in non-MITL property"}));
}

}  // namespace
}  // namespace QORL::walktest
