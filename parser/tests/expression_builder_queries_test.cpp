// ExpressionBuilder's query nodes: probability estimates, comparisons and expectations,
// learning objectives, strategy files, scenario checks, simulations, MITL formulas and the
// observer query, each with its fixed operand layout.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modeldoc/template.h"
#include "parser/tests/expression_builder_fixture.h"

namespace QORL::testing {
namespace expression_builder_queries_test {
namespace {

// Runs query texts through the parser and compares the printed tree of the resulting property, so
// a changed operand order shows as a changed string. Table tests go through expectQueries, while
// tests that look at operand types, values or positions fetch the node with property(). A few
// tests call the builder's events directly, pushing operands in stack order before the event that
// joins them. The queries of one test share one document: expectQueries clears its errors before
// each query and property() does not, and the strings it collects stay from query to query.
struct Case
{
    const char* query;
    const char* tree;
    const char* errors;
};

class ExpressionBuilderQueries : public ExpressionBuilderTest
{
protected:
    void SetUp() override
    {
        // Conditions such as goal and safe are plain ints here, so the trees show them as bare
        // names without a comparison around them.
        for (const char* name : {"goal", "safe", "a", "b", "p", "cost", "i"}) declareInt(name);
        // A clock is needed for bounds of the form x<=5, where the clock itself becomes an
        // operand.
        declare("x", type_t::createPrimitive(CLOCK));
        declare("chart", type_t::createPrimitive(INT));
    }

    /// The single property of each query, or the stack's tree when no property was made.
    void expectQueries(const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            // The document outlives the loop, so an error of one row would otherwise appear in the
            // expected text of the next.
            document.errors.clear();
            // The status is 0 even for rows that expect an error text: a refused operation is
            // recorded in the document and does not fail the parse.
            EXPECT_EQ(parseQueries(c.query), 0) << c.query;
            // Indexing is done only when there is exactly one property. Any other count turns into
            // a text such as "0 properties", which fails the comparison below and shows the count.
            std::string built = builder->properties.size() == 1
                                    ? tree(builder->properties[0])
                                    : std::to_string(builder->properties.size()) + " properties";
            EXPECT_EQ(built, c.tree) << c.query;
            EXPECT_EQ(errorTexts(document), c.errors) << c.query;
        }
    }

    // Returns an empty expression when no property was made. The checks are EXPECT because ASSERT
    // can only be used in functions returning void. Errors are left in the document, so a test can
    // check them once after several calls.
    expression_t property(const std::string& query)
    {
        EXPECT_EQ(parseQueries(query), 0) << query;
        EXPECT_EQ(builder->properties.size(), 1u) << query;
        return builder->properties.empty() ? expression_t() : builder->properties[0];
    }
};

// The operands are run count, bound kind, bound, goal and the condition that must hold until then.
// The run count is -1 when none is written. The bound kind is 1 for "<=", 0 for "#<=" and the
// clock itself for "x<=".
TEST_F(ExpressionBuilderQueries, ProbabilityEstimates)
{
    expectQueries({
        {"Pr[<=100](<> goal)", "PROBA_ESTIMATE_DIAMOND(-1, 1, 100, goal, true)", ""},
        {"Pr[#<=10; 500]([] safe)", "PROBA_ESTIMATE_BOX(500, 0, 10, safe, true)", ""},
        {"Pr[x<=5](<> a)", "PROBA_ESTIMATE_DIAMOND(-1, x, 5, a, true)", ""},
        // b is the goal, as f of "<> f" is: a must hold on the way, as true does for "<>".
        {"Pr[<=10](a U b)", "PROBA_ESTIMATE_DIAMOND(-1, 1, 10, b, a)", ""},
    });
}

TEST_F(ExpressionBuilderQueries, EventuallyIsTrueUntil)
{
    // "<> f" and "true U f" must build the same node, or an engine reading the goal from operand
    // 3 reads one of the two forms backwards.
    for (const char* goal : {"goal", "a && b", "x > 3"}) {
        // The two trees are compared with each other and not with a literal, so the test keeps its
        // meaning if the layout changes. The goals include compound ones, which must move as a
        // whole.
        const std::string eventually = tree(property(std::string("Pr[<=20](<> ") + goal + ")"));
        const std::string until = tree(property(std::string("Pr[<=20](true U ") + goal + ")"));
        EXPECT_EQ(until, eventually) << goal;
    }
    EXPECT_EQ(errorTexts(document), "");
}

// Operand 4 is the threshold here, where the estimates keep the until condition. Only "at least"
// kinds appear in the trees: "<=" swaps box and diamond, negates the formula and takes the
// complement, so 0.25 becomes 0.75.
TEST_F(ExpressionBuilderQueries, ProbabilityThresholds)
{
    expectQueries({
        {"Pr[<=100](<> goal) >= 0.9", "PROBA_GE_DIAMOND(-1, 1, 100, goal, 0.9)", ""},
        {"Pr[<=100]([] safe) >= 0.25", "PROBA_GE_BOX(-1, 1, 100, safe, 0.25)", ""},
        // At most p of always f is at least 1 - p of eventually not f.
        {"Pr[<=100]([] safe) <= 0.25", "PROBA_GE_DIAMOND(-1, 1, 100, NOT(safe), 0.75)", ""},
        {"Pr[<=100](<> goal) <= 0.5", "PROBA_GE_BOX(-1, 1, 100, NOT(goal), 0.5)", ""},
    });
    // 0.1 has no exact binary form, unlike the 0.25 and 0.5 of the table, so the expected value is
    // the same double subtraction and no tolerance is needed.
    const expression_t threshold = property("Pr[<=100]([] safe) <= 0.1");
    EXPECT_EQ(threshold[4].getDoubleValue(), 1 - 0.1);
    EXPECT_EQ(threshold[4].getType().getKind(), DOUBLE);
    EXPECT_EQ(threshold.getSize(), 5u);
}

TEST_F(ExpressionBuilderQueries, ProbabilityComparisons)
{
    // Each side gives bound kind, bound, path kind and formula. The path kinds are stored as the
    // numbers of their enumerators, so the text is built from those and does not break when the
    // enumeration is reordered. The string must outlive the call below, since the case holds only
    // its c_str() pointer.
    const std::string compared =
        "PROBA_COMPARE(1, 10, " + std::to_string(DIAMOND) + ", a, 1, 20, " + std::to_string(BOX) + ", b)";
    expectQueries({
        {"Pr[<=10](<> a) >= Pr[<=20]([] b)", compared.c_str(), ""},
        // A refused operation takes nothing: the property event then finds the last formula.
        {"Pr[<=10; 100](<> a) >= Pr[<=20](<> b)", "b", "The number of runs is not supported in probability comparison"},
        {"Pr[<=10](<> a) >= Pr[<=20; 5](<> b)", "b", "The number of runs is not supported in probability comparison"},
    });
    // The refused comparison of the last row left its operands behind: run count, bound kind,
    // bound and formula for both sides make eight, and the property took the topmost, b.
    EXPECT_EQ(builder->exprStack().size(), 7u);
}

// Operand 3 is 1 for max and 0 for min. The word is matched exactly, so "Max" is refused just like
// "avg", and the property is then the bare expression i.
TEST_F(ExpressionBuilderQueries, Expectations)
{
    expectQueries({
        {"E[<=10; 200](max: i)", "PROBA_EXPECTED(200, 1, 10, 1, i)", ""},
        {"E[#<=10](min: i + 1)", "PROBA_EXPECTED(-1, 0, 10, 0, PLUS(i, 1))", ""},
        {"E[<=10](avg: i)", "i", "min or max expected"},
        {"E[<=10](Max: i)", "i", "min or max expected"},
    });
    // Run count, bound kind and bound of the last refused query remain; its fourth operand, i,
    // became the property.
    EXPECT_EQ(builder->exprStack().size(), 3u);
}

// Operand 3 is what gets optimised: the given expression, the constant 1 when maxE has none, and
// the goal once more for the Pr forms. Missing feature lists become true, while "{}" gives an
// empty LIST(), so the two stay distinct. A wrong path quantifier is reported, but the node is
// still built.
TEST_F(ExpressionBuilderQueries, LearningObjectives)
{
    expectQueries({
        {"minE(cost) [<=10] : <> goal", "MIN_EXP(1, 10, goal, cost, 0, true, true)", ""},
        {"maxE [<=10] : <> goal", "MAX_EXP(1, 10, goal, 1, 0, true, true)", ""},
        {"maxPr [<=10] {i} -> {a} : <> goal", "MAX_EXP(1, 10, goal, goal, 0, LIST(i), LIST(a))", ""},
        {"minPr [#<=5] {} -> {a, b} : <> goal", "MIN_EXP(0, 5, goal, goal, 0, LIST(), LIST(a, b))", ""},
        {"minE(cost) [<=10] : [] safe", "MIN_EXP(1, 10, safe, cost, 0, true, true)", "$Wrong_path_quantifier"},
    });
}

// The tree text alone does not show operand types. Operands 5 and 6 are LIST when written as
// lists, and the true placeholders are BOOL.
TEST_F(ExpressionBuilderQueries, FeatureListsAreTypedOnlyWhenBothAreLists)
{
    const expression_t withLists = property("maxPr [<=10] {i} -> {a} : <> goal");
    EXPECT_EQ(withLists[5].getType().getKind(), LIST);
    EXPECT_EQ(withLists[6].getType().getKind(), LIST);
    const expression_t without = property("minE(cost) [<=10] : <> goal");
    EXPECT_EQ(without[5].getType().getKind(), BOOL);
    EXPECT_EQ(without[6].getType().getKind(), BOOL);
}

// The nodes hold an index into the document's strings and not the file name. Both loads name
// s.json and so share index 0, and out.json gets index 1.
TEST_F(ExpressionBuilderQueries, StrategyFiles)
{
    expectQueries({
        {"loadStrategy {i} -> {a} (\"s.json\")", "LOAD_STRATEGY(0, LIST(i), LIST(a))", ""},
        {"loadStrategy (\"s.json\")", "LOAD_STRATEGY(0, true, true)", ""},
        {"saveStrategy(\"out.json\", S)", "SAVE_STRATEGY(1)", ""},
    });
    // Three queries leave two entries, so a repeated name must be found again and not appended;
    // the indexes in the trees above depend on this order.
    EXPECT_EQ(document.strings, (std::vector<std::string>{"s.json", "out.json"}));
    const expression_t load = property("loadStrategy {i} -> {a} (\"s.json\")");
    EXPECT_EQ(load[1].getType().getKind(), LIST);
}

// The name after "sat:" is looked up when the node is built. An unknown one gives an operand
// without a symbol and no error, so whoever reads the node must expect that.
TEST_F(ExpressionBuilderQueries, ScenarioChecks)
{
    const expression_t known = property("sat: chart");
    EXPECT_EQ(tree(known), "SCENARIO(chart)");
    EXPECT_TRUE(known[0].getPosition().isUnknown());
    const expression_t unknown = property("sat: nowhere");
    EXPECT_EQ(tree(unknown), "SCENARIO(<no symbol>)");
    EXPECT_EQ(errorTexts(document), "");
}

// The run count defaults to 1 here, not to -1 as in the estimates. The listed expressions start at
// operand 3 and vary in number, so the predicate and the count after it are found from the end;
// that count is 0 when not written.
TEST_F(ExpressionBuilderQueries, Simulations)
{
    expectQueries({
        {"simulate[<=10]{x}", "SIMULATE(1, 1, 10, x)", ""},
        {"simulate[<=10; 7]{x, i}", "SIMULATE(7, 1, 10, x, i)", ""},
        {"simulate[#<=5; 3]{x, i} : 2 : x > 0", "SIMULATE_PRED(3, 0, 5, x, i, GT(x, 0), 2)", ""},
        {"simulate[<=5]{i} : i > 1", "SIMULATE_PRED(1, 1, 5, i, GT(i, 1), 0)", ""},
        {"simulate[x<=5]{i}", "SIMULATE(1, x, 5, i)", ""},
    });
}

TEST_F(ExpressionBuilderQueries, AnExplicitRunCountThatIsNotAConstantStays)
{
    // The events are called directly because the stack order matters: bound kind, bound, run
    // count, then the expressions. The finished node moves the run count to the front.
    TestExpressionBuilder b(document);
    b.exprNar(1);
    b.exprNar(10);
    b.exprNar(-5);
    b.exprUnary(MINUS);  // -(-5): not a constant node
    b.exprId("i");
    b.exprSimulate(1, false, 0);
    EXPECT_EQ(tree(b.exprStack().get(0)), "SIMULATE(UNARY_MINUS(-5), 1, 10, i)");
    // A negative constant that is not an integer (a double) is not replaced either.
    b.exprNar(1);
    b.exprNar(10);
    b.exprDouble(-1.0);
    b.exprId("i");
    b.exprSimulate(1, false, 0);
    // An integer -1 would print the same way, so the tree alone cannot tell that the double was
    // kept; the kind check below does. get(0) is the top of the stack, with the first simulation
    // still beneath it.
    EXPECT_EQ(tree(b.exprStack().get(0)), "SIMULATE(-1, 1, 10, i)");
    EXPECT_EQ(b.exprStack().get(0)[0].getType().getKind(), DOUBLE);
}

// Plain expressions are wrapped in MITL_ATOM, but a nested formula is taken as it is. "<>" is an
// until whose left side is the constant 1, and "[]" is a release whose left side is the constant
// 0, so those two need no kinds of their own.
TEST_F(ExpressionBuilderQueries, MitlFormulas)
{
    expectQueries({
        {"Pr (a U[0,10] b)", "MITL_FORMULA(MITL_UNTIL(MITL_ATOM(a), 0, 10, MITL_ATOM(b)))", ""},
        {"Pr (a R[1,4] b)", "MITL_FORMULA(MITL_RELEASE(MITL_ATOM(a), 1, 4, MITL_ATOM(b)))", ""},
        {"Pr (<>[0,5] goal)", "MITL_FORMULA(MITL_UNTIL(MITL_ATOM(1), 0, 5, MITL_ATOM(goal)))", ""},
        {"Pr ([][2,7] safe)", "MITL_FORMULA(MITL_RELEASE(MITL_ATOM(0), 2, 7, MITL_ATOM(safe)))", ""},
        {"Pr (X p)", "MITL_FORMULA(MITL_NEXT(MITL_ATOM(p)))", ""},
        {"Pr (a U[0,5] (X b))", "MITL_FORMULA(MITL_UNTIL(MITL_ATOM(a), 0, 5, MITL_NEXT(MITL_ATOM(b))))", ""},
        {"Pr ((X a) U[0,5] b)", "MITL_FORMULA(MITL_UNTIL(MITL_NEXT(MITL_ATOM(a)), 0, 5, MITL_ATOM(b)))", ""},
        {"Pr x > 3", "MITL_FORMULA(MITL_ATOM(GT(x, 3)))", ""},
        {"Pr (X (X p))", "MITL_FORMULA(MITL_NEXT(MITL_NEXT(MITL_ATOM(p))))", ""},
    });
}

TEST_F(ExpressionBuilderQueries, MitlNodesAndTheirPositions)
{
    const expression_t formula = property("Pr (<>[0,5] goal)");
    const expression_t until = formula[0];
    // The operands are left side, lower bound, upper bound and right side.
    EXPECT_EQ(until.getSize(), 4u);
    EXPECT_FALSE(until.getPosition().isUnknown());
    EXPECT_TRUE(until[0].getPosition().isUnknown());      // the atom over true
    EXPECT_FALSE(until[0][0].getPosition().isUnknown());  // the constant itself
    EXPECT_EQ(until[1].getType().getKind(), INT);
    EXPECT_TRUE(until.getType().empty());
}

TEST_F(ExpressionBuilderQueries, MitlOperationsNothingCallsYet)
{
    TestExpressionBuilder b(document);
    b.exprId("a");
    b.exprMitlAtom();
    b.exprMitlAtom();  // a formula stays as it is
    EXPECT_EQ(tree(b.exprStack().get(0)), "MITL_ATOM(a)");
    b.exprId("b");
    // The joining event takes the two topmost entries unchanged: b had no exprMitlAtom call, so it
    // stays a bare name in the tree. Each join replaces two entries by one, which is why a single
    // entry is left at the end.
    b.exprMitlConj();
    EXPECT_EQ(tree(b.exprStack().get(0)), "MITL_CONJ(MITL_ATOM(a), b)");
    b.exprId("p");
    b.exprMitlDisj();
    EXPECT_EQ(tree(b.exprStack().get(0)), "MITL_DISJ(MITL_CONJ(MITL_ATOM(a), b), p)");
    EXPECT_EQ(b.exprStack().size(), 1u);
}

// Printer against parser: the source text of every query form the grammar builds parses back
// to the same tree; the kinds whose message text is the grammar's read back from it as well.
TEST_F(ExpressionBuilderQueries, QueryTextsReadBack)
{
    const std::vector<std::string> queries = {"E<> p",
                                              "A[] a > 1",
                                              "a --> b",
                                              "A[a U b]",
                                              "A[a W b]",
                                              "control: A<> goal",
                                              "E<> control: A[] safe",
                                              "{i, a} control: A[] safe",
                                              "control_t*(i, 3): A<> goal",
                                              "control_t*(i): A<> goal",
                                              "control_t*: A<> goal",
                                              "sup{a > 0}: i, cost",
                                              "sup: i",
                                              "inf{p}: i",
                                              "Pr[<=100](<> goal) >= 0.9",
                                              "Pr[<=100]([] safe) <= 0.1",
                                              "Pr[#<=10; 500]([] safe) >= 1.0e-7",
                                              "Pr[#<=10; 500]([] safe)",
                                              "Pr[x<=5](a U b)",
                                              "Pr[<=10](<> a) >= Pr[<=20]([] b)",
                                              "Pr[#<=10]([] a) >= Pr[x<=20](<> b)",
                                              "E[<=10; 200](max: i)",
                                              "E[#<=10](min: i + 1)",
                                              "simulate[<=10]{x}",
                                              "simulate[<=10; 7]{x, i}",
                                              "simulate[#<=5; 3]{x, i} : 2 : x > 0",
                                              "simulate[<=5]{i} : i > 1",
                                              "simulate[x<=5]{i}",
                                              "minE(cost) [<=10] : <> goal",
                                              "maxE [<=10] : <> goal",
                                              "maxE(i + 1) [x<=3] : <> a && b",
                                              "maxPr [<=10] {i} -> {a} : <> goal",
                                              "minPr [#<=5] {} -> {a, b} : <> goal",
                                              "loadStrategy {i} -> {a} (\"s.json\")",
                                              "loadStrategy (\"s.json\")",
                                              "sat: chart",
                                              "Pr (a U[0,10] b)",
                                              "Pr (a R[1,4] b)",
                                              "Pr (<>[0,5] goal)",
                                              "Pr ([][2,7] safe)",
                                              "Pr (X p)",
                                              "Pr ((X a) U[0,5] b)",
                                              "Pr (a U[0,5] (X b))",
                                              "Pr x > 3",
                                              "Pr ((<>[0,5] p) && ([][1,3] a))",
                                              "Pr ((a U[0,2] b) || p)"};
    for (const std::string& query : queries) {
        const expression_t original = property(query);
        ASSERT_FALSE(original.empty()) << query;
        // The string table is passed because strategy nodes hold only an index, from which no file
        // name could be printed.
        const std::string printed = original.toSourceString(&document.strings);
        // The text is parsed against the same document, so names resolve to the same symbols and
        // file names to the same indexes. Trees are compared because the text may differ from the
        // query: "<= 0.1" over a box is stored as a diamond with the complement.
        const expression_t reparsed = property(printed);
        EXPECT_TRUE(original.equal(reparsed))
            << query << " printed as " << printed << ": " << tree(original) << " against " << tree(reparsed);
        switch (original.getKind()) {
        case PROBA_COMPARE:
        case SIMULATE_PRED:
        case MIN_EXP:
        case MAX_EXP:
        case SCENARIO: EXPECT_EQ(original.toString(), printed) << query; break;
        default: break;
        }
    }
    // Neither expectQueries nor a clear comes in between, so this covers the original and the
    // reprinted form of every query.
    EXPECT_EQ(errorTexts(document), "");
}

TEST_F(ExpressionBuilderQueries, TheObserverQuery)
{
    frame_t fields = frame_t::createFrame();
    // The leading field puts lmin at index 1 and lmax at index 2, so a builder that assumed the
    // first two places would fail.
    fields.addSymbol("other", type_t::createPrimitive(INT), position_t());
    fields.addSymbol("lmin", type_t::createPrimitive(BOOL), position_t());
    fields.addSymbol("lmax", type_t::createPrimitive(BOOL), position_t());
    template_t* observer = document.addTemplate("Obs", fields, position_t(), true, "", "");
    // The process is called Observer and its template Obs, so the lookup below must go by the
    // process name.
    document.addProcess(*document.addInstance("Observer", *observer, frame_t::createFrame(), {}, position_t()),
                        position_t());
    document.observerName = "Observer";

    TestExpressionBuilder b(document);
    // No text is parsed here, so the position that the query should carry is set by hand.
    b.setSourceRange(3, 9);
    const expression_t query = buildObserverQuery(b);
    EXPECT_EQ(tree(query), "SCENARIO_BOUNDS(DOT#1(Observer), DOT#2(Observer))");
    EXPECT_EQ(query.getPosition(), position_t(3, 9));
    EXPECT_EQ(query[0].getType().getKind(), BOOL);
    EXPECT_FALSE(query[0][0] == query[1][0]);                         // two identifier nodes
    EXPECT_TRUE(query[0][0].getSymbol() == query[1][0].getSymbol());  // over one symbol
    EXPECT_EQ(b.exprStack().size(), 0u);

    // An observer name without a process throws; it is not recorded as a document error.
    document.observerName = "Nobody";
    EXPECT_THROW(buildObserverQuery(b), std::logic_error);
}

}  // namespace
}  // namespace expression_builder_queries_test
}  // namespace QORL::testing
