// The expression grammar: operands, operators in post-order, precedence and grouping, calls,
// quantifiers, dynamic-process expressions and the bracketed MITL operators.
#include <string>

#include <gtest/gtest.h>

#include "parser/source_position.h"
#include "parser/tests/parse_helpers.h"

namespace QORL::testing {
namespace expression_grammar_test {
namespace {

// Pins down the builder events that expressions are read into. Each text goes through a parser
// helper into a fresh RecordingBuilder, and the recorded log is compared whole, so a missing,
// extra or reordered event fails the case. The logs read like a postfix program: operands first,
// then the event that combines them. The set of type names decides how a quantifier's range is
// read, and T is in it unless a test passes another set. Query words need parseQuery, and source
// ranges need parseLocated.
void expectExpressions(const std::vector<LogCase>& cases, const std::set<std::string>& typeNames = {"T"})
{
    expectLogs(cases, [&](const char* text) { return parseFragment(text, FragmentKind::Expression, true, typeNames); });
}

// A negative literal reaches the builder as one number: -2147483648 is a single exprNar, not a
// minus applied to 2147483648, which would not fit a 32-bit int. The member name "location" has an
// event of its own without an argument, while other members go through exprDot with their name.
TEST(ExpressionGrammar, Operands)
{
    expectExpressions({
        {"true", "exprTrue"},
        {"false", "exprFalse"},
        {"42", "exprNar(42)"},
        {"-2147483648", "exprNar(-2147483648)"},
        {"1.5", "exprDouble(1.5)"},
        {"\"text\"", "exprString(\"text\")"},
        {"x", "exprId(x)"},
        {"a.location", "exprId(a) exprLocation"},
        {"a.b", "exprId(a) exprDot(b)"},
        // One-letter query words and query keywords used as names.
        {"A + U + W + R + E", "exprId(A) exprId(U) exprBinary(PLUS) exprId(W) exprBinary(PLUS) exprId(R) "
                              "exprBinary(PLUS) exprId(E) exprBinary(PLUS)"},
        {"sup + inf + simulation", "exprId(sup) exprId(inf) exprBinary(PLUS) exprId(simulation) exprBinary(PLUS)"},
    });
}

// Operators of one level group to the left. In "a - b / c % d" with 10, 9, 2 and 3, 9 / 2 gives 4,
// 4 % 3 gives 1 and the result is 9. A prefix operator is also logged after its operand, so --b
// gives exprId(b) first. The rate mark applies to the whole member access: in a.b' the exprDot
// comes before the RATE.
TEST(ExpressionGrammar, OperatorsComeAfterTheirOperands)
{
    expectExpressions({
        {"a + b * c", "exprId(a) exprId(b) exprId(c) exprBinary(MULT) exprBinary(PLUS)"},
        {"a - b / c % d", "exprId(a) exprId(b) exprId(c) exprBinary(DIV) exprId(d) exprBinary(MOD) exprBinary(MINUS)"},
        {"a < b <= c", "exprId(a) exprId(b) exprBinary(LT) exprId(c) exprBinary(LE)"},
        {"a > b >= c != d", "exprId(a) exprId(b) exprBinary(GT) exprId(c) exprBinary(GE) exprId(d) exprBinary(NEQ)"},
        {"a <? b >? c", "exprId(a) exprId(b) exprBinary(MIN) exprId(c) exprBinary(MAX)"},
        {"a ? b : c", "exprId(a) exprId(b) exprId(c) exprInlineIf"},
        {"x' == 1", "exprId(x) exprUnary(RATE) exprNar(1) exprBinary(EQ)"},
        {"a.b'", "exprId(a) exprDot(b) exprUnary(RATE)"},
        {"a++ + --b", "exprId(a) exprPostIncrement exprId(b) exprPreDecrement exprBinary(PLUS)"},
        {"+a - -b", "exprId(a) exprUnary(PLUS) exprId(b) exprUnary(MINUS) exprBinary(MINUS)"},
    });
}

// Where two readings are possible, the event order shows which one holds. "not a == b" negates a
// alone: with a = 2 and b = 1 it compares 0 with 1 and is false, while negating the comparison
// would give true. As in C, == binds tighter than &, so "a & b == c" with three sixes is 6 & 1,
// which is 0.
TEST(ExpressionGrammar, PrecedenceAndGrouping)
{
    // There is no event for imply: "a imply b" is logged as NOT a, then OR with b. It groups to
    // the left, so for a = false, b = true, c = false the chain is not (not a or b) or c, which is
    // false; grouping to the right would give true. Power groups to the left as well, making 2 **
    // 3 ** 2 equal to 64 and not 512, and a leading minus belongs to the base, so -2 ** 2 is 4.
    expectExpressions({
        {"not a == b", "exprId(a) exprUnary(NOT) exprId(b) exprBinary(EQ)"},
        {"!a && b", "exprId(a) exprUnary(NOT) exprId(b) exprBinary(AND)"},
        {"a imply b imply c",
         "exprId(a) exprUnary(NOT) exprId(b) exprBinary(OR) exprUnary(NOT) exprId(c) exprBinary(OR)"},
        {"a || b && c", "exprId(a) exprId(b) exprId(c) exprBinary(AND) exprBinary(OR)"},
        {"a or b and c", "exprId(a) exprId(b) exprId(c) exprBinary(AND) exprBinary(OR)"},
        {"a xor b or c", "exprId(a) exprId(b) exprBinary(XOR) exprId(c) exprBinary(OR)"},
        {"a imply b or c", "exprId(a) exprUnary(NOT) exprId(b) exprBinary(OR) exprId(c) exprBinary(OR)"},
        {"a == b < c", "exprId(a) exprId(b) exprId(c) exprBinary(LT) exprBinary(EQ)"},
        {"a & b == c", "exprId(a) exprId(b) exprId(c) exprBinary(EQ) exprBinary(BIT_AND)"},
        {"a | b ^ c & d",
         "exprId(a) exprId(b) exprId(c) exprId(d) exprBinary(BIT_AND) exprBinary(BIT_XOR) exprBinary(BIT_OR)"},
        {"a <? b << c", "exprId(a) exprId(b) exprId(c) exprBinary(BIT_LSHIFT) exprBinary(MIN)"},
        {"a >> b + c", "exprId(a) exprId(b) exprId(c) exprBinary(PLUS) exprBinary(BIT_RSHIFT)"},
        {"a < b < c", "exprId(a) exprId(b) exprBinary(LT) exprId(c) exprBinary(LT)"},
        {"a ** b ** c", "exprId(a) exprId(b) exprBinary(POWER) exprId(c) exprBinary(POWER)"},
        {"-a ** b", "exprId(a) exprUnary(MINUS) exprId(b) exprBinary(POWER)"},
        {"-a[i]", "exprId(a) exprId(i) exprArray exprUnary(MINUS)"},
        {"++a[i]", "exprId(a) exprPreIncrement exprId(i) exprArray"},
        {"++a++", "exprId(a) exprPostIncrement exprPreIncrement"},
        {"-a++", "exprId(a) exprPostIncrement exprUnary(MINUS)"},
        {"(a + b) * c", "exprId(a) exprId(b) exprBinary(PLUS) exprId(c) exprBinary(MULT)"},
    });
}

// Grouping to the right shows as the inner event being logged first. In "a += b -= c" with 10, 5
// and 2, ASSIGN_MINUS makes b 3 and ASSIGN_PLUS then makes a 13. Assignment and the conditional
// nest in each other on the right: "a = b ? c : d" assigns the chosen value, while "a ? b : c = d"
// assigns only in the last branch.
TEST(ExpressionGrammar, AssignmentsAndConditionalsGroupToTheRight)
{
    // Both spellings, = and :=, end in the same ASSIGN event, so a builder cannot tell them apart.
    expectExpressions({
        {"a = b = c", "exprId(a) exprId(b) exprId(c) exprAssignment(ASSIGN) exprAssignment(ASSIGN)"},
        {"a ? b : c ? d : e", "exprId(a) exprId(b) exprId(c) exprId(d) exprId(e) exprInlineIf exprInlineIf"},
        {"a = b ? c : d", "exprId(a) exprId(b) exprId(c) exprId(d) exprInlineIf exprAssignment(ASSIGN)"},
        {"a ? b : c = d", "exprId(a) exprId(b) exprId(c) exprId(d) exprAssignment(ASSIGN) exprInlineIf"},
        {"a := 1", "exprId(a) exprNar(1) exprAssignment(ASSIGN)"},
        {"a += b -= c", "exprId(a) exprId(b) exprId(c) exprAssignment(ASSIGN_MINUS) exprAssignment(ASSIGN_PLUS)"},
        {"a *= 1", "exprId(a) exprNar(1) exprAssignment(ASSIGN_MULT)"},
        {"a /= 1", "exprId(a) exprNar(1) exprAssignment(ASSIGN_DIV)"},
        {"a %= 1", "exprId(a) exprNar(1) exprAssignment(ASSIGN_MOD)"},
        {"a &= 1", "exprId(a) exprNar(1) exprAssignment(ASSIGN_AND)"},
        {"a |= 1", "exprId(a) exprNar(1) exprAssignment(ASSIGN_OR)"},
        {"a ^= 1", "exprId(a) exprNar(1) exprAssignment(ASSIGN_XOR)"},
        {"a <<= 1", "exprId(a) exprNar(1) exprAssignment(ASSIGN_LSHIFT)"},
        {"a >>= 1", "exprId(a) exprNar(1) exprAssignment(ASSIGN_RSHIFT)"},
        {"a = b + c", "exprId(a) exprId(b) exprId(c) exprBinary(PLUS) exprAssignment(ASSIGN)"},
    });
}

// An ordinary call brackets its arguments between exprCallBegin and exprCallEnd, and the end event
// carries their number, 0 for f(). A builtin makes neither of these: its arguments are followed by
// one event whose digit matches the argument count. The word nexttoward is no keyword, so it is
// read as an ordinary identifier being called.
TEST(ExpressionGrammar, CallsAndBuiltinFunctions)
{
    expectExpressions({
        {"f()", "exprId(f) exprCallBegin exprCallEnd(0)"},
        {"f(1, 2)", "exprId(f) exprCallBegin exprNar(1) exprNar(2) exprCallEnd(2)"},
        {"a.f(x)[1]", "exprId(a) exprDot(f) exprCallBegin exprId(x) exprCallEnd(1) exprNar(1) exprArray"},
        {"isunordered(x)", "exprId(x) exprBuiltinFunction1(isunordered)"},
        {"abs(x) + random_poisson(y)",
         "exprId(x) exprBuiltinFunction1(abs) exprId(y) exprBuiltinFunction1(random_poisson) exprBinary(PLUS)"},
        {"nextafter(x, y)", "exprId(x) exprId(y) exprBuiltinFunction2(nextafter)"},
        {"random_weibull(x, y)", "exprId(x) exprId(y) exprBuiltinFunction2(random_weibull)"},
        {"fma(a, b, c)", "exprId(a) exprId(b) exprId(c) exprBuiltinFunction3(fma)"},
        {"random_tri(a, b, c)", "exprId(a) exprId(b) exprId(c) exprBuiltinFunction3(random_tri)"},
        {"nexttoward(x, y)", "exprId(nexttoward) exprCallBegin exprId(x) exprId(y) exprCallEnd(2)"},
    });
}

// Ranges are counted from 1 and their end is exclusive. In "ff(x)" the name fills columns 1 and 2,
// giving 1-3; the begin event takes in the parenthesis at column 3, giving 1-4; the end event
// covers the whole call, giving 1-6.
TEST(ExpressionGrammar, CallsAnnounceThemselvesAtTheCalleeAndParenthesis)
{
    Parsed parsed = parseLocated("ff(x)", FragmentKind::Expression);
    EXPECT_EQ(parsed.log(), "exprId(ff)@1-3 exprCallBegin@1-4 exprId(x)@4-5 exprCallEnd(1)@1-6");
}

// T is in the set of type names here, so the range is announced by type events, and the bounds of
// int[0,3] come as two numbers before typeBoundedInt. The begin event must follow the range and
// precede the body, since the body may use the variable. The body runs as far as it can: in the
// second case || c falls inside the forall although && stands before it, and in the third even an
// assignment does.
TEST(ExpressionGrammar, QuantifiersOverATypeTakeTheLongestBody)
{
    // Parentheses around a body leave no event, so "(x)" logs the same as a bare x.
    expectExpressions({
        {"sum (i : int[0,3]) a + b",
         "exprNar(0) exprNar(3) typeBoundedInt(0) exprSumBegin(i) exprId(a) exprId(b) exprBinary(PLUS) exprSumEnd(i)"},
        {"a && forall (i : T) b || c",
         "exprId(a) typeName(0,T) exprForAllBegin(i) exprId(b) exprId(c) exprBinary(OR) exprForAllEnd(i) "
         "exprBinary(AND)"},
        {"exists (i : T) x = i ? 1 : 2",
         "typeName(0,T) exprExistsBegin(i) exprId(x) exprId(i) exprNar(1) exprNar(2) exprInlineIf "
         "exprAssignment(ASSIGN) exprExistsEnd(i)"},
        {"forall (i : T) (x)", "typeName(0,T) exprForAllBegin(i) exprId(x) exprForAllEnd(i)"},
    });
}

// The first text also stands in the test above; only the empty set of type names turns
// typeName(0,T) into exprId(T) and selects the Dynamic events, which carry the variable and the
// template name. The short body of sum changes results: for two processes with x equal to 3 and 4,
// "sum (p : P) p.x + 1" is 7 + 1 = 8, where a longest body would give 4 + 5 = 9.
TEST(ExpressionGrammar, QuantifiersOverATemplate)
{
    // Without a type name after the colon the quantifier ranges over a template's processes.
    expectExpressions(
        {
            {"forall (i : T) (x)", "exprId(T) exprForAllDynamicBegin(i,T) exprId(x) exprForAllDynamicEnd(i)"},
            {"exists (p : P) (p.x > 0)",
             "exprId(P) exprExistsAllDynamicBegin(p,P) exprId(p) exprDot(x) exprNar(0) exprBinary(GT) "
             "exprExistsAllDynamicEnd(p)"},
            // sum over a template binds like a prefix operator: its body is one operand with its
            // postfix operators (members, subscripts, calls, rates, increments), and binary operators
            // apply to the sum.
            {"sum (p : P) a + b", "exprId(P) exprSumDynamicBegin(p,P) exprId(a) exprSumDynamicEnd(p) exprId(b) "
                                  "exprBinary(PLUS)"},
            {"sum (p : P) p.x", "exprId(P) exprSumDynamicBegin(p,P) exprId(p) exprDot(x) exprSumDynamicEnd(p)"},
            {"sum (p : P) p.x + 1", "exprId(P) exprSumDynamicBegin(p,P) exprId(p) exprDot(x) exprSumDynamicEnd(p) "
                                    "exprNar(1) exprBinary(PLUS)"},
            {"sum (p : P) p.a[1] * 2", "exprId(P) exprSumDynamicBegin(p,P) exprId(p) exprDot(a) exprNar(1) exprArray "
                                       "exprSumDynamicEnd(p) exprNar(2) exprBinary(MULT)"},
            {"sum (p : P) f(p)'", "exprId(P) exprSumDynamicBegin(p,P) exprId(f) exprCallBegin exprId(p) exprCallEnd(1) "
                                  "exprUnary(RATE) exprSumDynamicEnd(p)"},
            {"sum (p : P) a++", "exprId(P) exprSumDynamicBegin(p,P) exprId(a) exprPostIncrement exprSumDynamicEnd(p)"},
            {"sum (p : P) (a + b)", "exprId(P) exprSumDynamicBegin(p,P) exprId(a) exprId(b) exprBinary(PLUS) "
                                    "exprSumDynamicEnd(p)"},
        },
        {});
}

// The spawn event carries the argument count like the end of a call, but no exprCallBegin precedes
// the arguments.
TEST(ExpressionGrammar, DynamicProcesses)
{
    expectExpressions({
        {"spawn P(1, x)", "exprId(P) exprNar(1) exprId(x) exprSpawn(2)"},
        {"spawn P()", "exprId(P) exprSpawn(0)"},
        {"exit()", "exprExit"},
    });
    // numOf and foreach are keywords of the query language only.
    Parsed count = parseQuery("E<> numOf(P) > 2");
    // The path operator E<> is logged as a unary EF after its whole operand, here the comparison,
    // and the property event closes the query.
    EXPECT_EQ(count.log(), "exprId(P) exprNumOf exprNar(2) exprBinary(GT) exprUnary(EF) property");
    Parsed parsed = parseQuery("E<> foreach (p : P) p.x");
    // The result is checked separately because parseQuery only returns what it read; unlike
    // expectExpressions it asserts nothing itself.
    EXPECT_EQ(parsed.result, 0);
    EXPECT_EQ(parsed.log(), "exprId(P) exprForeachDynamicBegin(p,P) exprId(p) exprDot(x) exprForeachDynamicEnd(p) "
                            "exprUnary(EF) property");
    // foreach takes the longest body: the update is made in every process.
    Parsed update = parseQuery("E<> foreach (p : P) p.x = p.x + 1 > 0 ? 1 : 2");
    EXPECT_EQ(update.result, 0);
    // The assigned value is (p.x + 1 > 0) ? 1 : 2, so the sum is made first, then the comparison,
    // then the choice: a p.x of 0 becomes 1, and a p.x of -1 becomes 2. Assignment and choice both
    // come before exprForeachDynamicEnd, which keeps p in scope for the whole update.
    EXPECT_EQ(update.log(), "exprId(P) exprForeachDynamicBegin(p,P) exprId(p) exprDot(x) exprId(p) exprDot(x) "
                            "exprNar(1) exprBinary(PLUS) exprNar(0) exprBinary(GT) exprNar(1) exprNar(2) exprInlineIf "
                            "exprAssignment(ASSIGN) exprForeachDynamicEnd(p) exprUnary(EF) property");
}

// The interval bounds travel as arguments of the operator's event and not as exprNar events, so
// the log holds only the operands before it. U and R are operators here because an interval
// follows them; in the Operands test the same letters are plain names.
TEST(ExpressionGrammar, BracketedMitlOperators)
{
    expectExpressions({
        {"(a U[0,10] b)", "exprId(a) exprId(b) exprMitlUntil(0,10)"},
        {"(a R[1,2] b)", "exprId(a) exprId(b) exprMitlRelease(1,2)"},
        {"(<>[0,5] p)", "exprId(p) exprMitlEventually(0,5)"},
        {"([][2,3] p)", "exprId(p) exprMitlAlways(2,3)"},
    });
    // X is a keyword in the query syntax only, so this operator is read through parseQuery.
    Parsed next = parseQuery("Pr (X p)");
    EXPECT_EQ(next.log(), "exprId(p) exprMitlNext exprMitlFormula property");
}

// Each element after the first is followed by an exprComma, so three elements make two. The comma
// binds weaker than assignment: b = 1 is finished before it is joined to a.
TEST(ExpressionGrammar, ExpressionLists)
{
    Parsed parsed = parseFragment("a, b = 1, c", FragmentKind::ExpressionList);
    EXPECT_EQ(parsed.result, 0);
    EXPECT_EQ(parsed.log(), "exprId(a) exprId(b) exprNar(1) exprAssignment(ASSIGN) exprComma exprId(c) exprComma");
}

// In "a imply b" the word fills columns 3 to 7, so the empty range after it is 8-8. In "forall (i
// : P) (x)" the template name stands at column 13, and both it and the begin event are logged at
// 1-14; the opening parenthesis of the body is column 16, hence the end at 1-17. P counts as a
// template because parseLocated is given no type names.
TEST(ExpressionGrammar, OperatorsAreLocatedAtTheSymbolsTheyBelongTo)
{
    // "imply" negates its left operand at that operand and makes the disjunction at the empty
    // range after the word; a quantifier over a template ends at the parenthesis of its body.
    expectLogs(
        {
            {"a imply b", "exprId(a)@1-2 exprUnary(NOT)@1-2 exprId(b)@9-10 exprBinary(OR)@8-8"},
            {"forall (i : P) (x)", "exprId(P)@1-14 exprForAllDynamicBegin(i,P)@1-14 exprId(x)@17-18 "
                                   "exprForAllDynamicEnd(i)@1-17"},
            {"(<>[0,5] p)", "exprId(p)@10-11 exprMitlEventually(0,5)@1-6"},
        },
        [](const char* text) { return parseLocated(text, FragmentKind::Expression); });
}

}  // namespace
}  // namespace expression_grammar_test
}  // namespace QORL::testing
