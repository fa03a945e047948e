// Types of arithmetic and bitwise operators, unary minus, rates, fractions and the built-in
// functions, and the messages of the functions.
#include <gtest/gtest.h>

#include "typecheck/messages.h"
#include "typecheck/tests/checker_fixture.h"

namespace typecheck_test {
namespace {

// Builds small operator trees over a fixed set of declared variables, has them checked, and
// compares the resulting kind or the reports with what is expected. SetUp declares one symbol for
// each class of operand, and the tests wrap these in new identifier nodes with id(). Four tests
// are tables handed to expectTypes, where UNKNOWN marks a combination that gets no result type.
// The last two compare whole report lists, so an extra report fails them just as a missing one
// does.
class ArithmeticRules : public CheckerFixture
{
protected:
    void SetUp() override
    {
        x = clockVar("x");
        y = clockVar("y");
        // The bounded type lets the tables show that the bounds do not reach a result: i + j is
        // expected as plain INT.
        i = declare("i", range(0, 5));
        j = boolVar("j");
        d = doubleVar("d");
        c = costVar("c");
        // A record is no number, so this is the operand used to make a rule refuse.
        s = declare("s", record({{"f", intType()}}));
        l = declare("l", prim(LOCATION));
    }
    // Each call builds a new node, so a type stored in one row's difference cannot show up in
    // another row.
    expression_t diff() { return bin(MINUS, id(x), id(y)); }

    symbol_t x, y, i, j, d, c, s, l;
};

TEST_F(ArithmeticRules, PlusAndMinus)
{
    // A clock stays a CLOCK only when an integer is added or subtracted on its right, or added on
    // its left: x - 5 is CLOCK but 5 - x is DOUBLE. A bool or a location counts as an integer
    // beside i, yet beside x it gives DOUBLE. Differences are less strict about order, as 1 - (x -
    // y) is still DIFF.
    expectTypes({
        {"i + j (int[0,5] and bool)", bin(PLUS, id(i), id(j)), INT},
        {"i + l (location)", bin(PLUS, id(i), id(l)), INT},
        {"x + 1", bin(PLUS, id(x), num(1)), CLOCK},
        {"1 + x", bin(PLUS, num(1), id(x)), CLOCK},
        {"x + i", bin(PLUS, id(x), id(i)), CLOCK},
        {"x + true", bin(PLUS, id(x), boolean(true)), DOUBLE},
        {"x + l", bin(PLUS, id(x), id(l)), DOUBLE},
        {"x + y", bin(PLUS, id(x), id(y)), DOUBLE},
        {"x + 1.5", bin(PLUS, id(x), dbl(1.5)), DOUBLE},
        {"(x - y) + 1", bin(PLUS, diff(), num(1)), DIFF},
        {"1 + (x - y)", bin(PLUS, num(1), diff()), DIFF},
        {"(x - y) + x", bin(PLUS, diff(), id(x)), DOUBLE},
        {"d + 1", bin(PLUS, id(d), num(1)), DOUBLE},
        {"s + 1", bin(PLUS, id(s), num(1)), UNKNOWN},
        {"c + 1 (cost)", bin(PLUS, id(c), num(1)), UNKNOWN},
        {"x - y", diff(), DIFF},
        {"x - 5", bin(MINUS, id(x), num(5)), CLOCK},
        {"5 - x", bin(MINUS, num(5), id(x)), DOUBLE},
        {"x - 1.5", bin(MINUS, id(x), dbl(1.5)), DOUBLE},
        {"x - true", bin(MINUS, id(x), boolean(true)), DOUBLE},
        {"(x - y) - 1", bin(MINUS, diff(), num(1)), DIFF},
        {"1 - (x - y)", bin(MINUS, num(1), diff()), DIFF},
        {"i - j", bin(MINUS, id(i), id(j)), INT},
        {"d - s", bin(MINUS, id(d), id(s)), UNKNOWN},
    });
}

TEST_F(ArithmeticRules, OtherBinaryOperators)
{
    // One double is enough to turn <? into DOUBLE, whereas %, the shifts and the fraction have no
    // double form and get no type: i >> d and i : d both end as UNKNOWN.
    expectTypes({
        {"i * j", bin(MULT, id(i), id(j)), INT},
        {"x * 2", bin(MULT, id(x), num(2)), DOUBLE},
        {"d / i", bin(DIV, id(d), id(i)), DOUBLE},
        {"i ** 2", bin(POWER, id(i), num(2)), INT},
        {"i <? d", bin(MIN, id(i), id(d)), DOUBLE},
        {"i >? j", bin(MAX, id(i), id(j)), INT},
        {"s * 2", bin(MULT, id(s), num(2)), UNKNOWN},
        {"i % 2", bin(MOD, id(i), num(2)), INT},
        {"d % 2", bin(MOD, id(d), num(2)), UNKNOWN},
        {"x % 2", bin(MOD, id(x), num(2)), UNKNOWN},
        {"i & j", bin(BIT_AND, id(i), id(j)), INT},
        {"i | 1", bin(BIT_OR, id(i), num(1)), INT},
        {"i ^ 1", bin(BIT_XOR, id(i), num(1)), INT},
        {"i << 1", bin(BIT_LSHIFT, id(i), num(1)), INT},
        {"i >> d", bin(BIT_RSHIFT, id(i), id(d)), UNKNOWN},
        {"i : 2", bin(FRACTION, id(i), num(2)), FRACTION},
        {"i : d", bin(FRACTION, id(i), id(d)), UNKNOWN},
    });
}

TEST_F(ArithmeticRules, UnaryMinusAndRate)
{
    // Negation loses the clock classes, so even -(x - y) is DOUBLE and not DIFF. A rate exists for
    // clocks and costs, but not for integers or doubles.
    expectTypes({
        {"-i", un(UNARY_MINUS, id(i)), INT},
        {"-j", un(UNARY_MINUS, id(j)), INT},
        {"-x", un(UNARY_MINUS, id(x)), DOUBLE},
        {"-(x - y)", un(UNARY_MINUS, diff()), DOUBLE},
        {"-d", un(UNARY_MINUS, id(d)), DOUBLE},
        {"-s", un(UNARY_MINUS, id(s)), UNKNOWN},
        {"x'", un(RATE, id(x)), RATE},
        {"c'", un(RATE, id(c)), RATE},
        {"i'", un(RATE, id(i)), UNKNOWN},
        {"d'", un(RATE, id(d)), UNKNOWN},
    });
}

TEST_F(ArithmeticRules, BuiltinFunctionTypes)
{
    // The function decides the result, not its argument: fabs(1) is DOUBLE although 1 is an
    // integer, and isnan(x) is BOOL.
    expectTypes({
        {"sqrt(x)", un(SQRT, id(x)), DOUBLE},
        {"fabs(1)", un(FABS, num(1)), DOUBLE},
        {"random(10)", un(RANDOM, num(10)), DOUBLE},
        {"random_poisson(d)", un(RANDOM_POISSON, id(d)), DOUBLE},
        {"pow(2, d)", bin(POW, num(2), id(d)), DOUBLE},
        {"fma(1, 2, x)", tern(FMA, num(1), num(2), id(x)), DOUBLE},
        {"random_tri(0, 1, 2)", tern(RANDOM_TRI, num(0), num(1), num(2)), DOUBLE},
        {"fint(d)", un(FINT, id(d)), INT},
        {"ilogb(d)", un(ILOGB, id(d)), INT},
        {"ldexp(1.5, i)", bin(LDEXP, dbl(1.5), id(i)), DOUBLE},
        {"abs(i)", un(ABS, id(i)), INT},
        {"fpclassify(j)", un(FPCLASSIFY, id(j)), INT},
        {"isnan(x)", un(ISNAN, id(x)), BOOL},
        {"signbit(d)", un(SIGNBIT, id(d)), BOOL},
        {"isunordered(d)", un(ISUNORDERED, id(d)), BOOL},
    });
}

TEST_F(ArithmeticRules, BuiltinFunctionsBlameTheLastBadArgument)
{
    // The blamed member is the very node used inside e, so the expected report can be placed
    // exactly where the checker must put it.
    struct row_t
    {
        const char* text;
        expression_t e;
        expression_t blamed;
        const char* message;
    };
    // Separate nodes for the same record keep the places apart. In fma(1, s, s) both records are
    // bad, and only a report at s2, the last one, matches.
    expression_t s1 = id(s), s2 = id(s), s3 = id(s), s4 = id(s), real = dbl(2.0), half = dbl(1.5), cl = id(x);
    expression_t b = id(s);
    std::vector<row_t> rows = {
        {"pow(2, s)", bin(POW, num(2), s1), s1, msg::Number_expected},
        {"fma(1, s, s)", tern(FMA, num(1), id(s), s2), s2, msg::Number_expected},
        {"fma(s, 1, 2)", tern(FMA, s3, num(1), num(2)), s3, msg::Number_expected},
        {"ldexp(1.5, 2.0)", bin(LDEXP, dbl(1.5), real), real, msg::Integer_expected},
        {"ldexp(s, 2)", bin(LDEXP, s4, num(2)), s4, msg::Number_expected},
        {"abs(1.5)", un(ABS, half), half, msg::Integer_expected},
        {"abs(x)", un(ABS, cl), cl, msg::Integer_expected},
        {"sin(s)", un(SIN, b), b, msg::Number_expected},
    };
    for (row_t& row : rows) {
        SCOPED_TRACE(row.text);
        // The rows share one document, so reports of the previous row would otherwise join this
        // comparison.
        doc.errors.clear();
        EXPECT_FALSE(check(row.e));
        EXPECT_EQ(errors(), std::vector<report_t>{at(row.message, row.blamed)});  // and no "$Type_error"
        EXPECT_TRUE(row.e.getType().empty());
    }
}

TEST_F(ArithmeticRules, EveryBuiltinFunctionTestsItsArgumentsFromTheLast)
{
    // With a record for every argument, exactly the last tested one is blamed: op0 for the
    // one-argument functions, otherwise the last operand.
    for (int k = ABS; k <= RANDOM_WEIBULL; ++k) {
        // The loop relies on the built-in functions being consecutive enumerators from ABS to
        // RANDOM_WEIBULL; a kind placed between them is tested too.
        kind_t kind = static_cast<kind_t>(k);
        SCOPED_TRACE(builtinFunctionName(kind));
        doc.errors.clear();
        std::vector<expression_t> arguments;
        for (int n = 0; n < fixedOperandCount(kind); ++n) arguments.push_back(id(s));
        // Any count other than one or two falls to tern, which reads arguments[2], so this holds
        // only while functions in the range take one to three operands.
        expression_t e = arguments.size() == 1   ? un(kind, arguments[0])
                         : arguments.size() == 2 ? bin(kind, arguments[0], arguments[1])
                                                 : tern(kind, arguments[0], arguments[1], arguments[2]);
        EXPECT_FALSE(check(e));
        // These are the kinds whose last argument must be integral. LDEXP belongs here because its
        // second argument is the integer, while its first may be any number.
        bool integral = kind == ABS || kind == FPCLASSIFY || kind == LDEXP;
        EXPECT_EQ(errors(),
                  std::vector<report_t>{at(integral ? msg::Integer_expected : msg::Number_expected, arguments.back())});
    }
}

}  // namespace
}  // namespace typecheck_test
