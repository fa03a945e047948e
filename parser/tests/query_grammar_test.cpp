// The query grammar: symbolic, statistical, game, learning, strategy and scenario properties,
// one per line.
#include <string>

#include <gtest/gtest.h>

#include "parser/source_position.h"
#include "parser/tests/parse_helpers.h"

namespace QORL::testing {
namespace query_grammar_test {
namespace {

// Each case pairs a query text with the log it must produce. Events arrive in postfix order,
// operands before their operator: "p --> q" logs exprId(p), exprId(q), exprBinary(LEADS_TO), and
// then property closes the line.
void expectQueries(const std::vector<LogCase>& cases)
{
    expectLogs(cases, [](const char* text) { return parseQuery(text); });
}

// The path quantifier comes last before property because it encloses the whole expression; nested
// ones are logged from the inside out. The word "and" and the sign "&&" must give identical
// events, and "location" after a dot gives exprLocation instead of a member access by name.
TEST(QueryGrammar, SymbolicProperties)
{
    expectQueries({
        {"A[] p", "exprId(p) exprUnary(AG) property"},
        {"A<> p", "exprId(p) exprUnary(AF) property"},
        {"E<> p", "exprId(p) exprUnary(EF) property"},
        {"E[] p", "exprId(p) exprUnary(EG) property"},
        {"A[]x", "exprId(x) exprUnary(AG) property"},
        {"p --> q", "exprId(p) exprId(q) exprBinary(LEADS_TO) property"},
        {"A[p U q]", "exprId(p) exprId(q) exprBinary(A_UNTIL) property"},
        {"A[p W q]", "exprId(p) exprId(q) exprBinary(A_WEAK_UNTIL) property"},
        {"A[] (p and A<> q)", "exprId(p) exprId(q) exprUnary(AF) exprBinary(AND) exprUnary(AG) property"},
        {"A[] (p && A<> q)", "exprId(p) exprId(q) exprUnary(AF) exprBinary(AND) exprUnary(AG) property"},
        // The Büchi form; the builders refuse it outside control: (nested path quantifiers).
        {"A[] A<> q", "exprId(q) exprUnary(AF) exprUnary(AG) property"},
        {"A[] not deadlock", "exprDeadlock exprUnary(NOT) exprUnary(AG) property"},
        {"E<> P.location", "exprId(P) exprLocation exprUnary(EF) property"},
    });
}

// A property event marks the end of each non-empty line. Blank lines, leading or between
// properties, add no event, so a text of line breaks alone leaves the log as empty as the empty
// text does.
TEST(QueryGrammar, OnePropertyPerLine)
{
    expectQueries({
        {"E<> a\n\nA<> b\n", "exprId(a) exprUnary(EF) property exprId(b) exprUnary(AF) property"},
        // A property continues on the next line only after a backslash.
        {"E<> a &&\\\n b", "exprId(a) exprId(b) exprBinary(AND) exprUnary(EF) property"},
        {"\n\n", ""},
        {"", ""},
    });
    // Without the backslash the line break reaches the grammar as a token while "&&" still waits
    // for its right operand, so the parse must fail.
    Parsed split = parseQuery("E<> a &&\n b");
    EXPECT_EQ(split.result, -1);
}

// The condition in braces is optional, and exprTrue takes its place when it is left out, so
// exprBinary(SUP) or exprBinary(INF) finds two operands in either form. The number in
// exprNary(LIST,n) is the length of the expression list. A trailing "under S" is logged before
// that list is closed.
TEST(QueryGrammar, SupremumAndInfimum)
{
    expectQueries({
        {"sup{c}: e1, e2", "exprId(c) exprId(e1) exprId(e2) exprNary(LIST,2) exprBinary(SUP) property"},
        {"sup: e", "exprTrue exprId(e) exprNary(LIST,1) exprBinary(SUP) property"},
        {"inf{c}: e", "exprId(c) exprId(e) exprNary(LIST,1) exprBinary(INF) property"},
        {"inf: a, b under S", "exprTrue exprId(a) exprId(b) subjection(S) exprNary(LIST,2) exprBinary(INF) property"},
    });
}

TEST(QueryGrammar, ProbabilityQueries)
{
    expectQueries({
        {"Pr[<=10](<> p) >= 0.9", "exprNar(1) exprNar(10) exprNar(-1) exprId(p) "
                                  "exprProbaQualitative(DIAMOND,GE,0.9) property"},
        {"Pr[<=10]([] p) <= 0.1", "exprNar(1) exprNar(10) exprNar(-1) exprId(p) "
                                  "exprProbaQualitative(BOX,LE,0.1) property"},
        {"Pr[#<=5; 100]([] p)", "exprNar(0) exprNar(5) exprNar(100) exprId(p) exprTrue exprProbaQuantitative(BOX) "
                                "property"},
        {"Pr[x<=20](a U b)", "exprId(x) exprNar(20) exprNar(-1) exprId(a) exprId(b) exprProbaUntil property"},
        {"Pr[<=10](<> a) >= Pr[<=20]([] b)",
         "exprNar(1) exprNar(10) exprNar(-1) exprId(a) exprNar(1) exprNar(20) exprNar(-1) exprId(b) "
         "exprProbaCompare(DIAMOND,BOX) property"},
        {"Pr[<=10](<> a) under S >= Pr[<=20](<> b) under R",
         "exprNar(1) exprNar(10) exprNar(-1) exprId(a) subjection(S) exprNar(1) exprNar(20) exprNar(-1) exprId(b) "
         "subjection(R) exprProbaCompare(DIAMOND,DIAMOND) property"},
        {"E[<=10; 100](max: x)", "exprNar(1) exprNar(10) exprNar(100) exprId(x) exprProbaExpected(max) property"},
        {"Pr (a U[0,10] b)", "exprId(a) exprId(b) exprMitlUntil(0,10) exprMitlFormula property"},
        {"Pr ((<>[0,5] a) R[1,2] b)", "exprId(a) exprMitlEventually(0,5) exprId(b) exprMitlRelease(1,2) "
                                      "exprMitlFormula property"},
    });
}

TEST(QueryGrammar, CallsAreLocatedAtTheSymbolsTheyBelongTo)
{
    RecordingBuilder builder;
    builder.logRanges = true;
    // Positions carry on from one parsed text to the next, so the numbers expected below hold only
    // after a reset; otherwise they would depend on which tests ran earlier.
    resetSourcePositions();
    // Positions: "P" is 1, "#" is 4, ";" is 8, "100" 10 to 12, ")" is 19. The run count stands at
    // its number.
    ASSERT_EQ(parseQueryText("Pr[#<=5; 100]([] p)", &builder, ""), 0);
    // Ranges are half open: "100" fills 10 to 12 and is logged as 10-13. The first exprNar covers
    // "#<=". exprTrue has no text of its own and stands at the closing parenthesis, while the last
    // two events span the whole query.
    EXPECT_EQ(builder.log(), "exprNar(0)@4-7 exprNar(5)@7-8 exprNar(100)@10-13 exprId(p)@18-19 exprTrue@19-20 "
                             "exprProbaQuantitative(BOX)@1-20 property@1-20");
}

// The scanner turns "1" into T_NAT, and the grammar takes only T_FLOATING as a threshold, so the
// number needs a fraction or an exponent. The message names both tokens, which ties this test to
// their spelling in the grammar.
TEST(QueryGrammar, ProbabilityMustBeAFloatingLiteral)
{
    Parsed parsed = parseQuery("Pr[<=10](<> p) >= 1");
    EXPECT_EQ(parsed.result, -1);
    EXPECT_EQ(parsed.errors(), "$syntax_error: $unexpected T_NAT, $expecting T_FLOATING");
}

// The arguments of exprSimulate are the number of observed expressions, whether a condition
// follows, and the number written between the colons, 0 if there is none. In the last case
// exprNar(0) appears twice: first for "#", then for the literal in "x > 0".
TEST(QueryGrammar, Simulations)
{
    expectQueries({
        {"simulate[<=100]{x, y}", "exprNar(1) exprNar(100) exprNar(-1) exprId(x) exprId(y) exprSimulate(2,false,0) "
                                  "property"},
        {"simulate[<=100]{x} : 5 : p", "exprNar(1) exprNar(100) exprNar(-1) exprId(x) exprId(p) "
                                       "exprSimulate(1,true,5) property"},
        {"simulate[#<=5; 3]{x} : x > 0", "exprNar(0) exprNar(5) exprNar(3) exprId(x) exprId(x) exprNar(0) "
                                         "exprBinary(GT) exprSimulate(1,true,0) property"},
    });
}

// The inner property is logged first and the control event then wraps it. The arguments of
// "control_t*" decide the arity: none gives a unary event, one a binary, two a ternary.
// strategyDeclaration follows property, since the name applies to a finished property. String
// arguments keep their quotes, and loadStrategy without its two lists logs exprTrue for each of
// them.
TEST(QueryGrammar, GamesAndStrategies)
{
    expectQueries({
        {"control: A<> goal", "exprId(goal) exprUnary(AF) exprUnary(CONTROL) property"},
        {"control: A[] A<> goal", "exprId(goal) exprUnary(AF) exprUnary(AG) exprUnary(CONTROL) property"},
        {"E<> control: A[] safe", "exprId(safe) exprUnary(AG) exprUnary(CONTROL_EF) property"},
        {"{a, b} control: A[] p",
         "exprId(a) exprId(b) exprNary(LIST,2) exprId(p) exprUnary(AG) exprBinary(CONTROL_PARTIAL) property"},
        {"control_t*: A<> p", "exprId(p) exprUnary(AF) exprUnary(CONTROL_TIME_OPT_0) property"},
        {"control_t*(a): A<> p", "exprId(a) exprId(p) exprUnary(AF) exprBinary(CONTROL_TIME_OPT_1) property"},
        {"control_t*(a, b): A<> p",
         "exprId(a) exprId(b) exprId(p) exprUnary(AF) exprTernary(CONTROL_TIME_OPT,false) property"},
        {"strategy S = control: A<> goal",
         "exprId(goal) exprUnary(AF) exprUnary(CONTROL) property strategyDeclaration(S)"},
        {"A<> p under S", "exprId(p) exprUnary(AF) subjection(S) property"},
        {"saveStrategy(\"f.json\", S)", "exprString(\"f.json\") subjection(S) exprSaveStrategy property"},
        {"strategy L = loadStrategy{a}->{b}(\"f\")",
         "exprId(a) exprNary(LIST,1) exprId(b) exprNary(LIST,1) exprString(\"f\") exprLoadStrategy property "
         "strategyDeclaration(L)"},
        {"loadStrategy(\"f\")", "exprTrue exprTrue exprString(\"f\") exprLoadStrategy property"},
    });
}

// The number inside exprMinMaxExp tells the forms apart: 1 with an expression in parentheses, 0
// without one, 2 for minPr and maxPr, which share MIN_EXP and MAX_EXP with the others. Leaving out
// both brace lists gives two exprTrue events, whereas an empty "{}" gives a list of length 0.
// "under" is logged before "imitate".
TEST(QueryGrammar, LearningQueries)
{
    expectQueries({
        {"minE(c) [<=10] : <> goal", "exprId(c) exprNar(1) exprNar(10) exprTrue exprTrue exprId(goal) "
                                     "exprMinMaxExp(MIN_EXP,1,DIAMOND) property"},
        {"maxE[<=10] {x} -> {} : [] p", "exprNar(1) exprNar(10) exprId(x) exprNary(LIST,1) exprNary(LIST,0) exprId(p) "
                                        "exprMinMaxExp(MAX_EXP,0,BOX) property"},
        {"minPr[#<=3] : <> p under S imitate I", "exprNar(0) exprNar(3) exprTrue exprTrue exprId(p) subjection(S) "
                                                 "imitation(I) exprMinMaxExp(MIN_EXP,2,DIAMOND) property"},
        {"maxPr[<=1] : <> p", "exprNar(1) exprNar(1) exprTrue exprTrue exprId(p) exprMinMaxExp(MAX_EXP,2,DIAMOND) "
                              "property"},
    });
}

// The name is passed twice, first to scenario and then to exprScenario, before property closes the
// line.
TEST(QueryGrammar, Scenarios)
{
    expectQueries({
        {"sat: Chart", "scenario(Chart) exprScenario(Chart) property"},
    });
}

TEST(QueryGrammar, PmaxIsAnIdentifier)
{
    Parsed parsed = parseQuery("E<> Pmax");
    EXPECT_EQ(parsed.errors(), "");
    EXPECT_EQ(parsed.log(), "exprId(Pmax) exprUnary(EF) property");
}

// The expectation is reported as soon as the comment is read, hence before the events of the
// property behind it. Only block comments are searched; the same word in a line comment leaves no
// event.
TEST(QueryGrammar, ExpectationComments)
{
    Parsed parsed = parseQuery("/* EXPECT:false */ A[] p // EXPECT:ignored\n");
    EXPECT_EQ(parsed.log(), "expectationComment(false) exprId(p) exprUnary(AG) property");
}

// Words that open a query elsewhere must still work as plain names where an expression is
// expected, so that a model may use them for its variables. The second case does the same for the
// single letters E and U, one as a name and one after the dot.
TEST(QueryGrammar, QueryWordsNameIdentifiersInsideProperties)
{
    expectQueries({
        {"E<> sup + inf > simulation",
         "exprId(sup) exprId(inf) exprBinary(PLUS) exprId(simulation) exprBinary(GT) exprUnary(EF) property"},
        {"A<> E.U", "exprId(E) exprDot(U) exprUnary(AF) property"},
    });
}

}  // namespace
}  // namespace query_grammar_test
}  // namespace QORL::testing
