// The expressions about dynamically created processes: spawn, exit, numOf and the sum over the
// running instances of a dynamic template; the dynamic forall and exists keep their builder's
// type.
#include <gtest/gtest.h>

#include "typecheck/messages.h"
#include "typecheck/tests/query_fixture.h"

namespace typecheck_test {
namespace {

// Checks the typing rules for spawn, exit, numOf and quantifiers over running instances, using
// expressions written as text. SetUp declares the names those texts use: a defined dynamic
// template D with two int parameters and a few locals, a dynamic template U without a body, an
// ordinary template T, a struct s and an int g. Tests then expect either a resulting type or one
// report at a known node. The exit rule also depends on the checker's currentTemplate, which its
// test sets by hand.
class DynamicProcessRules : public QueryFixture
{
protected:
    void SetUp() override
    {
        declare("s", record({{"f", intType()}}));
        intVar("g");
        // dynamic D(int a, int b), defined, declaring count, c, w and r.
        frame_t parameters = frame_t::createFrame();
        parameters.addSymbol("a", intType(), fresh(), nullptr);
        parameters.addSymbol("b", intType(), fresh(), nullptr);
        dynamicD = doc.addDynamicTemplate("D", parameters, fresh());
        // Set by hand, since no body is parsed here. U is left without it, and spawning U is
        // reported as only declared.
        dynamicD->isDefined = true;
        // The range matters: a sum over count must keep the bounds 0 to 5, not just become some
        // int.
        doc.addVariable(*dynamicD, range(0, 5), "count", expression_t(), fresh());
        doc.addVariable(*dynamicD, prim(CLOCK), "c", expression_t(), fresh());
        doc.addVariable(*dynamicD, prim(DOUBLE), "w", expression_t(), fresh());
        doc.addVariable(*dynamicD, record({{"f", intType()}}), "r", expression_t(), fresh());
        // dynamic U(), declared and never given a body.
        doc.addDynamicTemplate("U", frame_t::createFrame(), fresh());
        // An ordinary template T(int a).
        frame_t plain = frame_t::createFrame();
        plain.addSymbol("a", intType(), fresh(), nullptr);
        plainT = doc.addTemplate("T", plain, fresh(), true, "", "");
    }

    /// Checks the text and expects exactly one report of the message at the node.
    void expectNodeFault(const std::string& text, const char* message)
    {
        SCOPED_TRACE(text);
        expression_t e = expression(text);
        EXPECT_FALSE(check(e));
        EXPECT_EQ(errors(), std::vector<report_t>{at(message, e)});
        // Lets several calls follow each other in one test, each comparing its own report alone.
        doc.errors.clear();
    }

    template_t* dynamicD = nullptr;
    template_t* plainT = nullptr;
};

TEST_F(DynamicProcessRules, SpawnOfADefinedDynamicTemplateWithItsArgumentsIsAnInt)
{
    // Arguments need not be constants: g is an ordinary variable.
    expression_t e = expression("spawn D(1, g + 1)");
    EXPECT_TRUE(check(e));
    EXPECT_EQ(typeKind(e), INT);
    EXPECT_EQ(errors(), std::vector<report_t>{});
}

TEST_F(DynamicProcessRules, SpawnFaultsStandAtTheNodeAndStopTheRule)
{
    expectNodeFault("spawn T(1)", msg::Spawn_of_non_dynamic_template);
    // g is an int variable and no template at all, and gets the same message as the ordinary
    // template T.
    expectNodeFault("spawn g()", msg::Spawn_of_non_dynamic_template);
    expectNodeFault("spawn D(1)", msg::Wrong_number_of_arguments);
    expectNodeFault("spawn D(1, 2, 3)", msg::Wrong_number_of_arguments);
    expectNodeFault("spawn U()", msg::Template_only_declared);
    // The count is judged before the body's absence.
    expectNodeFault("spawn U(1)", msg::Wrong_number_of_arguments);
}

TEST_F(DynamicProcessRules, SpawnStopsAtTheFirstIncompatibleArgument)
{
    // Both arguments are structs where ints are wanted, but only the first is reported. It sits at
    // e[1], as the arguments follow the template's operand.
    expression_t e = expression("spawn D(s, s)");
    EXPECT_FALSE(check(e));
    EXPECT_EQ(errors(), std::vector<report_t>{at(msg::Incompatible_argument, e[1])});
}

TEST_F(DynamicProcessRules, SpawnOfAnUnknownNameIsNotADynamicTemplate)
{
    // Parsing an unknown name already reports an error and still yields a tree, so that report is
    // dropped before the checker's own is compared.
    expression_t e = parseExpression("spawn Nowhere(1)");
    doc.errors.clear();  // the builder's "$Unknown_identifier"
    ASSERT_FALSE(e.empty());
    EXPECT_FALSE(check(e));
    EXPECT_EQ(errors(), std::vector<report_t>{at(msg::Spawn_of_non_dynamic_template, e)});
}

TEST_F(DynamicProcessRules, NumOfNeedsADynamicTemplateDeclaredOrDefined)
{
    // numOf is a word of the query language: E<> numOf(N) >= 0 holds it as NUMOF at [0][0].
    struct row_t
    {
        const char* name;
        bool dynamic;
    };
    // U has no body and still passes: being declared dynamic is enough for numOf, unlike for
    // spawn.
    for (const row_t& row : std::vector<row_t>{{"D", true}, {"U", true}, {"T", false}, {"g", false}}) {
        SCOPED_TRACE(row.name);
        expression_t e = query(std::string("E<> numOf(") + row.name + ") >= 0");
        ASSERT_FALSE(e.empty());
        expression_t numOf = e[0][0];
        ASSERT_EQ(numOf.getKind(), NUMOF);
        // A bad numOf fails the whole query, yet the comparison around it adds no second report.
        EXPECT_EQ(check(e), row.dynamic);
        if (row.dynamic) {
            EXPECT_EQ(typeKind(numOf), INT);
            EXPECT_EQ(errors(), std::vector<report_t>{});
        } else {
            EXPECT_EQ(errors(), std::vector<report_t>{at(msg::Not_a_dynamic_template, numOf)});
        }
        doc.errors.clear();
    }
}

TEST_F(DynamicProcessRules, ExitOnlyInsideADynamicTemplate)
{
    expectNodeFault("exit()", msg::Exit_outside_dynamic_template);  // no template at all
    // An ordinary template is refused just as having no template is; the checker keeps the setting
    // until it is changed below.
    checker().currentTemplate = plainT;
    expectNodeFault("exit()", msg::Exit_outside_dynamic_template);
    checker().currentTemplate = dynamicD;
    expression_t e = expression("exit()");
    EXPECT_TRUE(check(e));
    EXPECT_EQ(typeKind(e), INT);
    EXPECT_EQ(errors(), std::vector<report_t>{});
}

TEST_F(DynamicProcessRules, ADynamicSumKeepsAValueTypeAndSumsConstraintsSpecially)
{
    struct row_t
    {
        const char* text;
        kind_t expected;
    };
    for (const row_t& row : std::vector<row_t>{
             {"sum (p : D) (p.count)", INT},
             {"sum (p : D) (p.count > 0)", BOOL},
             {"sum (p : D) (p.w)", DOUBLE},
             {"sum (p : D) (p.c)", CLOCK},
             {"sum (p : D) (p.c <= 5)", DYNAMIC_CONSTRAINT_SUM},
             {"sum (p : D) (p.c == 5)", DYNAMIC_CONSTRAINT_SUM},
         }) {
        SCOPED_TRACE(row.text);
        expression_t e = expression(row.text);
        ASSERT_EQ(e.getKind(), SUM_DYNAMIC);
        EXPECT_TRUE(check(e));
        EXPECT_EQ(errors(), std::vector<report_t>{});
        // The constraint sum is compared unstripped. Other types are stripped first: p.count has a
        // range type, and only strip() brings it down to the INT in the row.
        EXPECT_EQ(e.getType().getKind() == DYNAMIC_CONSTRAINT_SUM ? DYNAMIC_CONSTRAINT_SUM
                                                                  : e.getType().strip().getKind(),
                  row.expected);
    }
    // The body's own type: a bounded integer stays bounded.
    expression_t ranged = expression("sum (p : D) (p.count)");
    EXPECT_TRUE(check(ranged));
    // Operand 2 is the body, and the sum takes over its type whole, range included.
    EXPECT_EQ(ranged.getType(), ranged[2].getType());
    EXPECT_TRUE(ranged.getType().is(RANGE));
}

TEST_F(DynamicProcessRules, ADynamicSumOverAnythingElseIsRefusedAtTheNode)
{
    // A clock compared with != is refused, while <= and == are accepted above; the second case has
    // a struct as its body.
    expectNodeFault("sum (p : D) (p.c != 5)", msg::Dynamic_sum_operand);
    expectNodeFault("sum (p : D) (p.r)", msg::Dynamic_sum_operand);
}

TEST_F(DynamicProcessRules, DynamicForallAndExistsKeepTheirBuildersType)
{
    for (const char* text : {"forall (p : D) (p.count > 0)", "exists (p : D) (p.c > 1)"}) {
        SCOPED_TRACE(text);
        expression_t e = expression(text);
        // Taken before the check, so that the comparison afterwards shows the check left the type
        // alone.
        type_t built = e.getType();
        EXPECT_TRUE(check(e));
        EXPECT_EQ(e.getType(), built);
        EXPECT_EQ(typeKind(e), BOOL);
    }
    // Their bodies are checked all the same.
    expression_t faulty = expression("forall (p : D) (p.count + s > 0)");
    EXPECT_FALSE(check(faulty));
    // The fault is the sum p.count + s, the left side of the comparison in the body. Neither the
    // comparison nor the forall reports again.
    EXPECT_EQ(errors(), std::vector<report_t>{at(msg::Type_error, faulty[2][0])});
}

}  // namespace
}  // namespace typecheck_test
