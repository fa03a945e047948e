// Assignments, increments, subscripts, calls, inline ifs and commas: their types and the
// message each fault gives, at the place it names.
#include <gtest/gtest.h>

#include "typecheck/messages.h"
#include "typecheck/tests/checker_fixture.h"

namespace typecheck_test {
namespace {

// Checks how expressions that write, index, call or choose are typed, and which node each report
// names. Most cases go through two helpers: expectFault wants a failed check with an exact report
// list, expectType a passed check with no reports. Some faults are reported although the check
// still passes; those fit neither helper and are spelled out with clear, check and compare.
// Operands that will be blamed are kept in local variables, since the expected report needs the
// same node.
class AssignmentRules : public CheckerFixture
{
protected:
    void SetUp() override
    {
        i = intVar("i");
        j = intVar("j");
        b = boolVar("b");
        d = doubleVar("d");
        x = clockVar("x");
        c = costVar("c");
        // A constant has a fitting type but cannot be written, which separates the writability
        // message from the type messages.
        n = constant("N", 3);
        // Both sets have size 3, so when tv is refused as an index of an array over S, the set
        // itself is the reason and not its size. They must be made before sv, tv and the array
        // that use them.
        scalarS = scalarSet("S", 3);
        scalarT = scalarSet("T", 3);
        sv = declare("sv", scalarS);
        tv = declare("tv", scalarT);
        a = declare("a", arrayOf(intType(), 3));
        ca = declare("ca", prefixed(CONSTANT, arrayOf(intType(), 3)));
        as = declare("as", arrayOver(prim(DOUBLE), scalarS));
        s = declare("s", record({{"f", intType()}}));
    }
    /// The expression fails with exactly these reports.
    void expectFault(const expression_t& e, const std::vector<report_t>& expected)
    {
        // Reports pile up in the document, so clearing here lets one test make many calls without
        // seeing earlier reports.
        doc.errors.clear();
        EXPECT_FALSE(check(e));
        EXPECT_EQ(errors(), expected);
    }
    /// The expression passes without reports and has a type of the kind.
    void expectType(const expression_t& e, kind_t kind)
    {
        doc.errors.clear();
        EXPECT_TRUE(check(e));
        // Only the kind is compared; bounds, prefixes and identity of the type need their own
        // expectation. Warnings are not looked at either.
        EXPECT_EQ(typeKind(e), kind);
        EXPECT_TRUE(errors().empty());
    }

    symbol_t i, j, b, d, x, c, n, sv, tv, a, ca, as, s;
    type_t scalarS, scalarT;
};

TEST_F(AssignmentRules, PlainAssignment)
{
    // A type mismatch is placed at the whole assignment, while a left side that cannot be written
    // is placed at that operand.
    expression_t intFromDouble = bin(ASSIGN, id(i), dbl(1.5));
    expectFault(intFromDouble, {at(msg::Incompatible_types, intFromDouble)});
    expression_t one = num(1);
    expectFault(bin(ASSIGN, one, id(i)), {at(msg::Left_hand_side_value_expected, one)});
    expression_t constant = id(n);
    expectFault(bin(ASSIGN, constant, num(2)), {at(msg::Left_hand_side_value_expected, constant)});
    // Compatibility is tested first: 5 = d is blamed on the types, not on the 5.
    expression_t both = bin(ASSIGN, num(5), id(d));
    expectFault(both, {at(msg::Incompatible_types, both)});

    expression_t toDouble = bin(ASSIGN, id(d), num(1));
    expectType(toDouble, DOUBLE);
    EXPECT_EQ(toDouble.getType(), id(d).getType());  // the left side's own type
    expectType(bin(ASSIGN, id(x), num(0)), CLOCK);
    expectType(bin(ASSIGN, id(d), id(x)), DOUBLE);
    // An integer may be assigned to a bool, and the result follows the left side, hence BOOL and
    // not the kind of i.
    expectType(bin(ASSIGN, id(b), id(i)), BOOL);
    expectType(bin(ASSIGN, bin(ARRAY, id(a), num(0)), id(i)), RANGE);
}

TEST_F(AssignmentRules, PlusAssignReportsAndStillTypes)
{
    expression_t onDouble = bin(ASSIGN_PLUS, id(d), num(1));
    doc.errors.clear();
    // The check returns true although it reports, so neither expectFault nor expectType can be
    // used for this case.
    EXPECT_TRUE(check(onDouble));
    EXPECT_EQ(errors(), std::vector<report_t>{
                            at(msg::Increment_operator_can_only_be_used_for_integers_and_cost_variables, onDouble)});
    EXPECT_EQ(typeKind(onDouble), DOUBLE);

    expression_t constant = id(n);
    expression_t onConstant = bin(ASSIGN_PLUS, constant, num(1));
    doc.errors.clear();
    EXPECT_TRUE(check(onConstant));
    EXPECT_EQ(errors(), std::vector<report_t>{at(msg::Left_hand_side_value_expected, constant)});

    // Writability is only asked when the types fit.
    expression_t both = bin(ASSIGN_PLUS, id(n), dbl(1.0));
    doc.errors.clear();
    EXPECT_TRUE(check(both));
    EXPECT_EQ(errors(), std::vector<report_t>{
                            at(msg::Increment_operator_can_only_be_used_for_integers_and_cost_variables, both)});

    // The enclosing expression goes on being checked.
    expression_t inner = bin(ASSIGN_PLUS, id(d), num(1));
    // The failed += still has type DOUBLE, so the sum around it is examined and, with a record on
    // its right, gives a second report. Had the inner node failed the check, only the first report
    // would appear.
    expression_t outer = bin(PLUS, inner, id(s));
    doc.errors.clear();
    EXPECT_FALSE(check(outer));
    EXPECT_EQ(errors(), (std::vector<report_t>{
                            at(msg::Increment_operator_can_only_be_used_for_integers_and_cost_variables, inner),
                            at(msg::Type_error, outer)}));

    // A cost variable may be increased with += and keeps its COST kind; *= on the same variable is
    // refused in the next test.
    expectType(bin(ASSIGN_PLUS, id(c), num(3)), COST);
    expectType(bin(ASSIGN_PLUS, id(i), id(b)), RANGE);
}

TEST_F(AssignmentRules, CompoundAssignmentsNeedIntegralOperands)
{
    expression_t onDouble = bin(ASSIGN_MINUS, id(d), num(1));
    expectFault(onDouble, {at(msg::Non_integer_types_must_use_regular_assignment_operator, onDouble)});
    expression_t onCost = bin(ASSIGN_MULT, id(c), num(2));
    expectFault(onCost, {at(msg::Non_integer_types_must_use_regular_assignment_operator, onCost)});
    expression_t constant = id(n);
    expectFault(bin(ASSIGN_OR, constant, num(1)), {at(msg::Left_hand_side_value_expected, constant)});
    // This walks the enumerators from ASSIGN_MINUS to ASSIGN_RSHIFT and so depends on the compound
    // assignments being consecutive. Two bools count as integral here, and the result keeps the
    // left side's BOOL.
    for (int k = ASSIGN_MINUS; k <= ASSIGN_RSHIFT; ++k) {
        SCOPED_TRACE(k);
        expectType(bin(static_cast<kind_t>(k), id(b), boolean(true)), BOOL);
    }
}

TEST_F(AssignmentRules, IncrementsAndDecrements)
{
    for (kind_t kind : {POST_INCREMENT, PRE_INCREMENT, POST_DECREMENT, PRE_DECREMENT}) {
        SCOPED_TRACE(kind);
        // The result is plain INT although the variable itself has kind RANGE.
        expectType(un(kind, id(i)), INT);
        // Stricter than the compound assignments: a bool is refused here. The type fault is placed
        // at the increment, the writability fault at its operand.
        expression_t onBool = un(kind, id(b));
        expectFault(onBool, {at(msg::Integer_expected, onBool)});
        expression_t five = num(5);
        expectFault(un(kind, five), {at(msg::Left_hand_side_value_expected, five)});
        expression_t onDouble = un(kind, id(d));
        expectFault(onDouble, {at(msg::Integer_expected, onDouble)});
    }
    // A pre-increment can itself be written, so it nests; the result of a post-increment cannot,
    // and the inner node is blamed.
    expectType(un(PRE_INCREMENT, un(PRE_INCREMENT, id(i))), INT);
    expression_t post = un(POST_INCREMENT, id(i));
    expectFault(un(PRE_INCREMENT, post), {at(msg::Left_hand_side_value_expected, post)});
}

TEST_F(AssignmentRules, Subscripts)
{
    expectType(bin(ARRAY, id(a), id(i)), RANGE);
    expectType(bin(ARRAY, id(a), id(b)), RANGE);
    expectType(bin(ARRAY, id(as), id(sv)), DOUBLE);

    // ASSERT ends the test on failure, as the type read next would be of no use without a passed
    // check.
    expression_t element = bin(ARRAY, id(ca), num(0));
    ASSERT_TRUE(check(element));
    EXPECT_TRUE(element.getType().isConstant());  // an element of a constant array

    expression_t real = dbl(1.5);
    expression_t byDouble = bin(ARRAY, id(a), real);
    doc.errors.clear();
    // An integer array indexed by a double is reported at the index, yet the subscript passes and
    // still gets the element type.
    EXPECT_TRUE(check(byDouble));
    EXPECT_EQ(errors(), std::vector<report_t>{at(msg::Incompatible_type, real)});
    EXPECT_TRUE(byDouble.getType().is(INT));

    // For an array over a scalar set, a scalar of another set makes the check fail, whereas the
    // integer below is only reported and the subscript passes.
    expression_t other = id(tv);
    expectFault(bin(ARRAY, id(as), other), {at(msg::Incompatible_type, other)});
    expression_t number = num(1);
    expression_t byInteger = bin(ARRAY, id(as), number);
    doc.errors.clear();
    EXPECT_TRUE(check(byInteger));
    EXPECT_EQ(errors(), std::vector<report_t>{at(msg::Incompatible_type, number)});

    expression_t notArray = id(i);
    expectFault(bin(ARRAY, notArray, num(0)), {at(msg::Array_expected, notArray)});
}

TEST_F(AssignmentRules, CallsCheckEveryArgument)
{
    // Both parameters are references to integers, so literals do not fit. Two reports in argument
    // order show that the second argument is compared even after the first was refused.
    function_t* f = declareFunction("f", function(prim(BOOL), {prefixed(REF, intType()), prefixed(REF, intType())}));
    expression_t first = num(1);
    expression_t second = dbl(2.0);
    expectFault(call(f->uid, {first, second}),
                {at(msg::Incompatible_argument, first), at(msg::Incompatible_argument, second)});
    expression_t fine = call(f->uid, {id(i), id(j)});
    expectType(fine, BOOL);

    // A call built with fewer arguments than parameters compares only the pairs that exist.
    expression_t shorter = call(f->uid, {id(i)});
    expectType(shorter, BOOL);
    expression_t badShort = num(1);
    expectFault(call(f->uid, {badShort}), {at(msg::Incompatible_argument, badShort)});

    // With no parameters there is nothing to compare, and the call takes the function's VOID_TYPE
    // result.
    function_t* g = declareFunction("g", function(prim(VOID_TYPE), {}));
    expectType(call(g->uid, {}), VOID_TYPE);
    // More arguments than parameters: the extra ones are not compared.
    expectType(call(g->uid, {id(s)}), VOID_TYPE);
}

TEST_F(AssignmentRules, InlineIf)
{
    // The kind of the result is that of the first branch: i with 2 gives RANGE, b with i gives
    // BOOL.
    expectType(tern(INLINE_IF, id(b), id(i), num(2)), RANGE);
    expectType(tern(INLINE_IF, id(i), id(b), id(i)), BOOL);
    expectType(tern(INLINE_IF, id(b), id(d), dbl(0.5)), DOUBLE);
    expectType(tern(INLINE_IF, bin(LT, id(i), num(5)), num(1), num(2)), INT);
    // A condition that is not an integer: a double, or one that reads a clock, whose truth
    // differs between the valuations of one zone (an invariant, a guard, a constraint).
    const std::vector<expression_t> refused = {
        id(d),
        bin(LT, id(x), num(5)),
        bin(GE, id(x), id(i)),
        bin(EQ, id(x), num(2)),
        bin(NEQ, id(x), num(5)),
        bin(AND, id(b), bin(LE, id(x), num(3))),
        un(NOT, bin(LT, id(x), num(5))),
    };
    for (const expression_t& condition : refused) {
        SCOPED_TRACE(condition.toString());
        expression_t inlineIf = tern(INLINE_IF, condition, num(1), num(2));
        // The report is placed at the whole inline if, not at the condition that caused it.
        expectFault(inlineIf, {at(msg::First_argument_of_inline_if_must_be_an_integer, inlineIf)});
    }
    // Integer and double branches do not mix, though two doubles passed above.
    expression_t mixed = tern(INLINE_IF, id(b), id(i), id(d));
    expectFault(mixed, {at(msg::Incompatible_arguments_to_inline_if, mixed)});
}

TEST_F(AssignmentRules, Comma)
{
    expression_t lonely = id(i);
    expression_t comma = bin(COMMA, lonely, num(5));
    expectType(comma, INT);
    EXPECT_EQ(warnings(), std::vector<report_t>{at(msg::Expression_does_not_have_any_effect, lonely)});

    // The helpers clear errors only, so the first comma's warning is dropped by hand. Nothing
    // clears warnings after this, so the last expectation covers all later commas too.
    doc.warnings.clear();
    expectType(bin(COMMA, bin(ASSIGN, id(i), num(1)), num(5)), INT);
    EXPECT_TRUE(warnings().empty());

    function_t* g = declareFunction("g", function(prim(VOID_TYPE), {}));
    expectType(bin(COMMA, bin(ASSIGN, id(i), num(1)), call(g->uid, {})), VOID_TYPE);

    // A clock comparison is refused on either side of the comma, and the report names that side.
    expression_t guard = bin(LT, id(x), num(5));
    expectFault(bin(COMMA, guard, num(1)), {at(msg::Incompatible_type_for_comma_expression, guard)});
    expression_t guard2 = bin(LT, id(x), num(5));
    expectFault(bin(COMMA, num(1), guard2), {at(msg::Incompatible_type_for_comma_expression, guard2)});
    EXPECT_TRUE(warnings().empty());  // no warning once the comma failed
}

}  // namespace
}  // namespace typecheck_test
