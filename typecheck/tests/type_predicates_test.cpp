// The type checker's vocabulary: classes of expression types, strict clock bounds, MITL
// quantifiers, value, returnable and default-range types.
#include <gtest/gtest.h>

#include "typecheck/tests/checker_fixture.h"
#include "typecheck/type_predicates.h"

namespace typecheck_test {
namespace {

// Pins down the small yes-or-no questions the type checker asks about expressions and types.
// Predicates on expression classes read the type stored in a node, so compound expressions must
// pass check() first; the MITL search and the literal test look at the tree and are asked without
// it. Predicates on types need no expression and are tested on types put together by hand. Empty
// expressions and empty types are valid input throughout and get the answer false.
class TypePredicates : public CheckerFixture
{};

TEST_F(TypePredicates, StrictClockBoundsAreFoundOnlyForLtAndGtBetweenClockAndIntegral)
{
    symbol_t x = clockVar("x");
    symbol_t y = clockVar("y");
    symbol_t b = boolVar("b");
    struct row_t
    {
        const char* text;
        expression_t e;
        bool lower;
        bool upper;
    };
    // A lower bound is strict when the clock must exceed the value, whichever side it is written
    // on, so "5 < x" and "x > 5" agree. A bool counts as an integral bound, but a double does not,
    // and neither a clock difference nor a second clock makes a bound. The search goes through
    // both && and ||: in the conjunction x > 3 sets the lower flag while y <= 2, not being strict,
    // sets nothing.
    std::vector<row_t> rows = {
        {"5 < x", bin(LT, num(5), id(x)), true, false},
        {"x > 5", bin(GT, id(x), num(5)), true, false},
        {"x < 5", bin(LT, id(x), num(5)), false, true},
        {"5 > x", bin(GT, num(5), id(x)), false, true},
        {"x <= 5", bin(LE, id(x), num(5)), false, false},
        {"x >= 5", bin(GE, id(x), num(5)), false, false},
        {"x == 5", bin(EQ, id(x), num(5)), false, false},
        {"x - y < 5", bin(LT, bin(MINUS, id(x), id(y)), num(5)), false, false},
        {"x < y", bin(LT, id(x), id(y)), false, false},
        {"x < b (bool bound)", bin(LT, id(x), id(b)), false, true},
        {"x < 1.5", bin(LT, id(x), dbl(1.5)), false, false},
        {"b && (x > 3 && y <= 2)", bin(AND, id(b), bin(AND, bin(GT, id(x), num(3)), bin(LE, id(y), num(2)))), true,
         false},
        {"x < 5 || 5 < y", bin(OR, bin(LT, id(x), num(5)), bin(LT, num(5), id(y))), true, true},
    };
    for (row_t& row : rows) {
        SCOPED_TRACE(row.text);
        // The bound search depends on the types of the operands, so a row that does not type-check
        // would make the two answers below meaningless.
        ASSERT_TRUE(check(row.e));
        EXPECT_EQ(containsStrictLowerBound(row.e), row.lower);
        EXPECT_EQ(containsStrictUpperBound(row.e), row.upper);
    }
}

TEST_F(TypePredicates, ExpressionClasses)
{
    symbol_t x = clockVar("x");
    symbol_t y = clockVar("y");
    expression_t diff = bin(MINUS, id(x), id(y));
    // Gives the difference its type; without it the questions below would be asked of an untyped
    // node.
    ASSERT_TRUE(check(diff));
    EXPECT_TRUE(hasRealValuedType(diff));
    EXPECT_TRUE(hasNumericType(diff));
    // Numeric is the wider class: it takes in clocks and their differences, while number holds
    // neither of them but does hold a plain double.
    EXPECT_FALSE(hasNumberType(diff));
    EXPECT_FALSE(hasNumberType(id(x)));
    EXPECT_TRUE(hasNumericType(id(x)));
    expression_t flag = boolean(true);
    // A bool is integral without being an int, and it also serves as a formula and as an
    // invariant.
    EXPECT_TRUE(hasIntegralType(flag));
    EXPECT_FALSE(hasIntType(flag));
    EXPECT_TRUE(hasFormulaType(flag));
    EXPECT_TRUE(hasInvariantWRType(flag));
    EXPECT_TRUE(hasNumberType(dbl(1.0)));
    EXPECT_FALSE(hasIntegralType(dbl(1.0)));
    // Untyped and empty expressions belong to no class.
    expression_t untyped = bin(PLUS, num(1), num(2));
    EXPECT_FALSE(hasNumericType(untyped));
    EXPECT_FALSE(hasFormulaType(expression_t()));
    // The question is about the node and not its value: the constant N equals 3 but is an
    // identifier, and true is a literal of another type.
    EXPECT_TRUE(isIntLiteral(num(3)));
    EXPECT_FALSE(isIntLiteral(dbl(3.0)));
    EXPECT_FALSE(isIntLiteral(flag));
    EXPECT_FALSE(isIntLiteral(id(constant("N", 3))));
    EXPECT_FALSE(isIntLiteral(expression_t()));
}

TEST_F(TypePredicates, MitlQuantifierAnywhereInTheTree)
{
    symbol_t p = boolVar("p");
    expression_t atom = un(MITL_ATOM, id(p));
    // The quantifier takes three operands here, with the body last.
    expression_t exists = tern(MITL_EXISTS, id(p), num(0), atom);
    EXPECT_TRUE(containsMitlQuantifier(exists));
    // The quantifier lies two levels below the root, in the second operand each time, so a search
    // that stopped at the root or followed only first operands would miss it.
    EXPECT_TRUE(containsMitlQuantifier(bin(MITL_CONJ, atom, bin(MITL_DISJ, atom, exists))));
    EXPECT_FALSE(containsMitlQuantifier(bin(MITL_CONJ, atom, atom)));
    EXPECT_TRUE(containsMitlQuantifier(tern(MITL_FORALL, id(p), num(0), atom)));
}

TEST_F(TypePredicates, ValueAndReturnableTypes)
{
    type_t s = scalarSet("S", 3);
    struct row_t
    {
        const char* text;
        type_t type;
        bool value;
        bool returnable;
    };
    // Each returnable row is also a value, but not the reverse: const and & prefixes, clocks,
    // strings, cost and arrays keep a type from being returned. A record is judged by its fields,
    // so one clock makes it unreturnable and one channel makes it no value either. The empty
    // record has no field that could fail and passes both.
    std::vector<row_t> rows = {
        {"int[0,5]", range(0, 5), true, true},
        {"int", intType(), true, true},
        {"scalar set", s, true, true},
        {"struct { int a; bool b; }", record({{"a", intType()}, {"b", prim(BOOL)}}), true, true},
        {"struct {}", record({}), true, true},
        {"double", prim(DOUBLE), true, true},
        {"const int", constInt(), true, false},
        {"int&", prefixed(REF, intType()), true, false},
        {"struct { int a; clock c; }", record({{"a", intType()}, {"c", prim(CLOCK)}}), true, false},
        {"void", prim(VOID_TYPE), false, false},
        {"clock", prim(CLOCK), true, false},
        {"const string", prefixed(CONSTANT, prim(STRING)), true, false},
        {"int[3]", arrayOf(intType(), 3), true, false},
        {"array of struct { double d; }", arrayOf(record({{"d", prim(DOUBLE)}}), 2), true, false},
        {"chan", prim(CHANNEL), false, false},
        {"urgent chan", prefixed(URGENT, prim(CHANNEL)), false, false},
        {"array of chan", arrayOf(prim(CHANNEL), 2), false, false},
        {"struct { chan c; }", record({{"c", prim(CHANNEL)}}), false, false},
        {"cost", prim(COST), true, false},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(isValueType(row.type), row.value);
        EXPECT_EQ(isReturnableType(row.type), row.returnable);
    }
    EXPECT_FALSE(isValueType(type_t()));
    EXPECT_FALSE(isReturnableType(type_t()));
}

TEST_F(TypePredicates, DefaultIntRangeIsTheLiteralRangeOfAPlainInt)
{
    // A prefix such as meta does not hide the range beneath it, as the next line shows.
    EXPECT_TRUE(hasDefaultIntRange(intType()));  // also int[-32768,32767] written out
    EXPECT_TRUE(hasDefaultIntRange(prefixed(META, intType())));
    EXPECT_FALSE(hasDefaultIntRange(range(0, 10)));
    // One less at the upper end is enough to make the range an explicit one.
    EXPECT_FALSE(hasDefaultIntRange(range(-32768, 32766)));
    EXPECT_FALSE(hasDefaultIntRange(scalarSet("S", 3)));
    // Bounds that only evaluate to the defaults are not literals.
    symbol_t low = constant("LOW", -32768);
    // LOW has exactly the default value, but the bound is an identifier, and the predicate does
    // not evaluate it.
    EXPECT_FALSE(hasDefaultIntRange(type_t::createRange(prim(INT), id(low), num(32767), fresh())));
    // Written out in a model, the lower bound is a minus applied to the literal 32768.
    EXPECT_TRUE(hasDefaultIntRange(type_t::createRange(prim(INT), un(UNARY_MINUS, num(32768)), num(32767), fresh())));
    // The minus form is accepted for 32768 alone; here the lower bound would be -32767.
    EXPECT_FALSE(hasDefaultIntRange(type_t::createRange(prim(INT), un(UNARY_MINUS, num(32767)), num(32767), fresh())));
    // Under the minus there must be a literal as well, so a named constant is refused there just
    // as it is without the minus.
    EXPECT_FALSE(hasDefaultIntRange(type_t::createRange(prim(INT), un(UNARY_MINUS, id(low)), num(32767), fresh())));
}

}  // namespace
}  // namespace typecheck_test
