// The cases a user meets first with quantifiers and queries, from text to checked tree: the
// node the builder makes, the type the checker gives it, and every message on the way.
#include <gtest/gtest.h>

#include "typecheck/messages.h"
#include "typecheck/tests/query_fixture.h"

namespace typecheck_test {
namespace {

class QueryAcceptance : public QueryFixture
{
protected:
    void SetUp() override
    {
        declare("a", arrayOf(intType(), 4));
        declare("x", arrayOf(prim(CLOCK), 3));
        boolVar("goal");
        boolVar("safe");
        boolVar("p");
        boolVar("b1");
        boolVar("b2");
        intVar("i");
        clockVar("y");
        declare("s", record({{"f", intType()}}));
    }
};

struct acceptance_t
{
    std::string text;
    bool isQuery;                      ///< a query line, else a model expression
    kind_t node;                       ///< the kind of the built root
    kind_t type;                       ///< the kind of its checked type; UNKNOWN when the check fails
    std::vector<std::string> built;    ///< the builder's messages
    std::vector<std::string> checked;  ///< the checker's messages
};

TEST_F(QueryAcceptance, FromTextToCheckedTree)
{
    const std::vector<acceptance_t> cases = {
        {"forall (i : int[0,3]) a[i] > 0", false, FORALL, BOOL, {}, {}},
        {"exists (i : int[0,2]) x[i] < 5", false, EXISTS, CONSTRAINT, {}, {}},
        {"forall (b : bool) b", false, FORALL, BOOL, {"$Quantifier_must_range_over_integer_or_scalar_set"}, {}},
        // A member access that fails leaves the object as the expression.
        {"s.z", false, IDENTIFIER, STRUCT, {"$has_no_member_named z"}, {}},
        {"i.y", false, IDENTIFIER, RANGE, {"i $is_not_a_structure"}, {}},
        {"Pr[<=100](<> goal) >= 0.9", true, PROBA_GE_DIAMOND, FORMULA, {}, {}},
        {"Pr[<=100]([] safe) <= 0.1", true, PROBA_GE_DIAMOND, FORMULA, {}, {}},
        {"Pr[#<=10; 500]([] safe)", true, PROBA_ESTIMATE_BOX, FORMULA, {}, {}},
        {"simulate[<=10]{y}", true, SIMULATE, FORMULA, {}, {}},
        {"simulate[#<=5; 3]{y, i} : 2 : y > 0", true, SIMULATE_PRED, FORMULA, {}, {}},
        {"Pr (b1 U[0,10] b2)", true, MITL_FORMULA, FORMULA, {}, {}},
        {"Pr[<=10; 100](<> p) >= 0.5", true, PROBA_GE_DIAMOND, UNKNOWN, {}, {msg::Explicit_number_of_runs}},
        {"simulate[<=10]{i++}", true, SIMULATE, UNKNOWN, {}, {msg::Property_must_be_side_effect_free}},
    };
    for (const acceptance_t& c : cases) {
        SCOPED_TRACE(c.text);
        doc.errors.clear();
        expression_t e;
        if (c.isQuery) {
            std::vector<expression_t> properties = parseQueries(c.text, false);
            ASSERT_EQ(properties.size(), 1u);
            e = properties.front();
        } else {
            e = parseExpression(c.text);
        }
        ASSERT_FALSE(e.empty());
        EXPECT_EQ(e.getKind(), c.node);
        EXPECT_EQ(messages(), c.built);
        doc.errors.clear();

        EXPECT_EQ(check(e), c.type != UNKNOWN);
        EXPECT_EQ(messages(), c.checked);
        if (c.type != UNKNOWN) {
            EXPECT_EQ(typeKind(e), c.type);
        }
    }
}

TEST_F(QueryAcceptance, AnExplicitRunCountIsReportedAtItsNumber)
{
    // One run is as explicit as many (the check is "more than none").
    for (const std::string text : {"Pr[<=10; 100](<> p) >= 0.5", "Pr[<=10; 1]([] p) >= 0.5"}) {
        SCOPED_TRACE(text);
        doc.errors.clear();
        std::vector<expression_t> properties = parseQueries(text, false);
        ASSERT_EQ(properties.size(), 1u);
        const expression_t e = properties.front();
        EXPECT_FALSE(check(e));
        ASSERT_EQ(messages(), std::vector<std::string>{msg::Explicit_number_of_runs});
        const position_t at = doc.errors.front().position;
        const std::size_t count = text.find("; ") + 2;
        EXPECT_EQ(at.start - e.getPosition().start, count);
        EXPECT_EQ(at.end - at.start, text.find(']') - count);
    }
}

TEST_F(QueryAcceptance, AQuantifiersVariableIsAConstantKnownOnceChecked)
{
    expression_t e = expression("forall (i : int[0,3]) a[i] > 0");
    symbol_t variable = e[0].getSymbol();
    EXPECT_TRUE(variable.getType().isConstant());
    EXPECT_TRUE(check(e));
    EXPECT_TRUE(checker().computable.contains(variable));
}

TEST_F(QueryAcceptance, AnIntegerProbabilityIsASyntaxError)
{
    parseQueries("Pr[<=10](<> p) >= 1", false);
    EXPECT_EQ(messages(), std::vector<std::string>{"$syntax_error: $unexpected T_NAT, $expecting T_FLOATING"});
}

}  // namespace
}  // namespace typecheck_test
