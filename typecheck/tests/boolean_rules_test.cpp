// Classification of comparisons into clock-constraint classes, and of the boolean operators.
#include <gtest/gtest.h>

#include "typecheck/messages.h"
#include "typecheck/tests/checker_fixture.h"

namespace typecheck_test {
namespace {

// Pins down which class a comparison gets, from plain BOOL through INVARIANT, INVARIANT_WR and
// GUARD to CONSTRAINT, and how the boolean operators combine these classes. Every test is one
// table of text, tree and expected kind given to expectTypes, with UNKNOWN for trees that get no
// type. The comparison tables come first because the operator table uses such comparisons as its
// operands, so a wrong comparison class can show up there as well.
class BooleanRules : public CheckerFixture
{
protected:
    void SetUp() override
    {
        x = clockVar("x");
        y = clockVar("y");
        z = clockVar("z");
        w = clockVar("w");
        i = intVar("i");
        n = boolVar("n");
        d = doubleVar("d");
        // s and t are declared apart but have the same field, while u differs in the field name
        // alone. Equality accepts the first pair and refuses s with u, so the fields count and not
        // the declaration.
        s = declare("s", record({{"f", intType()}}));
        t = declare("t", record({{"f", intType()}}));
        u = declare("u", record({{"g", intType()}}));
        p = boolVar("p");
        q = boolVar("q");
    }
    expression_t diff(const symbol_t& a, const symbol_t& b) { return bin(MINUS, id(a), id(b)); }
    // The node carries type FORMULA from the moment it is built, which gives the && and || rows a
    // formula operand.
    expression_t formula(kind_t kind, expression_t operand)
    {
        return expression_t::createUnary(kind, std::move(operand), fresh(),
                                         type_t::createPrimitive(FORMULA, position_t::unknown()));
    }

    symbol_t x, y, z, w, i, n, d, s, t, u, p, q;
};

TEST_F(BooleanRules, OrderingComparisons)
{
    // Against an integer the direction does not matter: x > 3 is INVARIANT just like x <= 5.
    // Against a double it does: x <= 1.5 is INVARIANT, x >= 1.5 only GUARD, and x - y >= 1.5 falls
    // to BOOL. A bool bound gives GUARD even for <=, so it is not treated as an integer here.
    expectTypes({
        {"x <= 5", bin(LE, id(x), num(5)), INVARIANT},
        {"5 >= x", bin(GE, num(5), id(x)), INVARIANT},
        {"x - y < 3", bin(LT, diff(x, y), num(3)), INVARIANT},
        {"3 > x - y", bin(GT, num(3), diff(x, y)), INVARIANT},
        {"x < y", bin(LT, id(x), id(y)), INVARIANT},
        {"x >= y", bin(GE, id(x), id(y)), INVARIANT},
        {"x > 3", bin(GT, id(x), num(3)), INVARIANT},
        {"3 < x", bin(LT, num(3), id(x)), INVARIANT},
        {"x <= 1.5", bin(LE, id(x), dbl(1.5)), INVARIANT},
        {"x - y < 1.5", bin(LT, diff(x, y), dbl(1.5)), INVARIANT},
        {"x >= 1.5", bin(GE, id(x), dbl(1.5)), GUARD},
        {"x - y >= 1.5", bin(GE, diff(x, y), dbl(1.5)), BOOL},
        {"x <= n (bool)", bin(LE, id(x), id(n)), GUARD},
        {"x < d", bin(LT, id(x), id(d)), INVARIANT},
        {"x > d", bin(GT, id(x), id(d)), GUARD},
        {"x < y - z", bin(LT, id(x), diff(y, z)), GUARD},
        {"(x - y) < (z - w)", bin(LT, diff(x, y), diff(z, w)), BOOL},
        {"d < 0.5", bin(LT, id(d), dbl(0.5)), BOOL},
        {"i < 5", bin(LT, id(i), num(5)), BOOL},
        {"i > n", bin(GT, id(i), id(n)), BOOL},
        {"s < 1", bin(LT, id(s), num(1)), UNKNOWN},
        {"x' < 2", bin(LT, un(RATE, id(x)), num(2)), UNKNOWN},
    });
}

TEST_F(BooleanRules, EqualityComparisons)
{
    // Inequality is narrower than equality. x == y and x == 1.5 are GUARD, but with != they drop
    // to BOOL, and only a clock or difference against an integer gives CONSTRAINT. A rate may be
    // compared with ==, from either side, but not with !=.
    expectTypes({
        {"x == 5", bin(EQ, id(x), num(5)), GUARD},
        {"x == y", bin(EQ, id(x), id(y)), GUARD},
        {"(x - y) == 2", bin(EQ, diff(x, y), num(2)), GUARD},
        {"x == 1.5", bin(EQ, id(x), dbl(1.5)), GUARD},
        {"i == 2", bin(EQ, id(i), num(2)), BOOL},
        {"n == i", bin(EQ, id(n), id(i)), BOOL},
        {"s == t (equivalent records)", bin(EQ, id(s), id(t)), BOOL},
        {"s == u (other field name)", bin(EQ, id(s), id(u)), UNKNOWN},
        {"x' == 0", bin(EQ, un(RATE, id(x)), num(0)), INVARIANT_WR},
        {"0 == x'", bin(EQ, num(0), un(RATE, id(x))), INVARIANT_WR},
        {"d == 1", bin(EQ, id(d), num(1)), BOOL},
        {"x != 5", bin(NEQ, id(x), num(5)), CONSTRAINT},
        {"5 != x", bin(NEQ, num(5), id(x)), CONSTRAINT},
        {"(x - y) != 2", bin(NEQ, diff(x, y), num(2)), CONSTRAINT},
        {"x != y", bin(NEQ, id(x), id(y)), BOOL},
        {"x != 1.5", bin(NEQ, id(x), dbl(1.5)), BOOL},
        {"x != n (bool)", bin(NEQ, id(x), id(n)), BOOL},
        {"i != 2", bin(NEQ, id(i), num(2)), BOOL},
        {"s != u", bin(NEQ, id(s), id(u)), UNKNOWN},
        {"x' != 0", bin(NEQ, un(RATE, id(x)), num(0)), UNKNOWN},
    });
}

TEST_F(BooleanRules, BooleanOperatorsKeepTheWeakestClass)
{
    expression_t rate = bin(EQ, un(RATE, id(x)), num(0));
    // With && the weaker side wins: x < 5 (INVARIANT) and y == 3 (GUARD) give GUARD, but a rate
    // condition with a guard has no common class. With || a class survives only beside a plain
    // boolean: i == 1 || x < 5 stays INVARIANT, two invariants become CONSTRAINT, and an invariant
    // with a rate condition gets no type. Formulas may be joined by && but not by ||, and xor
    // takes no clock condition.
    expectTypes({
        {"!(x < 5)", un(NOT, bin(LT, id(x), num(5))), CONSTRAINT},
        {"!(i == 2)", un(NOT, bin(EQ, id(i), num(2))), BOOL},
        {"!d", un(NOT, id(d)), UNKNOWN},
        {"!(x' == 0)", un(NOT, bin(EQ, un(RATE, id(x)), num(0))), UNKNOWN},
        {"p && i", bin(AND, id(p), id(i)), BOOL},
        {"x < 5 && y <= 3", bin(AND, bin(LT, id(x), num(5)), bin(LE, id(y), num(3))), INVARIANT},
        {"x < 5 && x' == 0", bin(AND, bin(LT, id(x), num(5)), rate), INVARIANT_WR},
        {"x < 5 && y == 3", bin(AND, bin(LT, id(x), num(5)), bin(EQ, id(y), num(3))), GUARD},
        {"x != 5 && p", bin(AND, bin(NEQ, id(x), num(5)), id(p)), CONSTRAINT},
        {"x' == 0 && y == 3", bin(AND, bin(EQ, un(RATE, id(x)), num(0)), bin(EQ, id(y), num(3))), UNKNOWN},
        {"A[] p && E<> q", bin(AND, formula(AG, id(p)), formula(EF, id(q))), FORMULA},
        {"A[] p && x < 3", bin(AND, formula(AG, id(p)), bin(LT, id(x), num(3))), FORMULA},
        {"d && p", bin(AND, id(d), id(p)), UNKNOWN},
        {"p || q", bin(OR, id(p), id(q)), BOOL},
        {"i == 1 || x < 5", bin(OR, bin(EQ, id(i), num(1)), bin(LT, id(x), num(5))), INVARIANT},
        {"i > 0 || x' == 1", bin(OR, bin(GT, id(i), num(0)), bin(EQ, un(RATE, id(x)), num(1))), INVARIANT_WR},
        {"x == 1 || p", bin(OR, bin(EQ, id(x), num(1)), id(p)), GUARD},
        {"x < 5 || y < 3", bin(OR, bin(LT, id(x), num(5)), bin(LT, id(y), num(3))), CONSTRAINT},
        {"x < 5 || x' == 1", bin(OR, bin(LT, id(x), num(5)), bin(EQ, un(RATE, id(x)), num(1))), UNKNOWN},
        {"A[] p || E<> q", bin(OR, formula(AG, id(p)), formula(EF, id(q))), UNKNOWN},
        {"p xor i", bin(XOR, id(p), id(i)), BOOL},
        {"p xor x < 1", bin(XOR, id(p), bin(LT, id(x), num(1))), UNKNOWN},
    });
}

}  // namespace
}  // namespace typecheck_test
