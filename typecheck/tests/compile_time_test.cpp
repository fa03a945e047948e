// The compile-time recorder and the tests and checks built on it.
#include <gtest/gtest.h>

#include "typecheck/compile_time_computable_values.h"
#include "typecheck/messages.h"
#include "typecheck/tests/checker_fixture.h"

namespace typecheck_test {
namespace {

// Exercises which symbols the checker records as compile-time computable and the questions
// answered from that record: whether an expression is computable, whether a reference is fixed,
// and whether a bound is an integer known in advance. Tests declare their symbols first and then
// call checker(), because the record is filled when the checker is made. Most questions are silent
// and return a bool; the last test covers the two checks that also report errors.
class CompileTime : public CheckerFixture
{};

TEST_F(CompileTime, ConstantsAreComputableVariablesAndDrawsAreNot)
{
    symbol_t n = constant("N", 5);
    symbol_t i = intVar("i");
    symbol_t x = clockVar("x");
    symbol_t cd = declare("cd", prefixed(CONSTANT, prim(DOUBLE)), dbl(0.5));
    // A struct counts as computable when its fields do: here both are const, while in the next
    // declaration b is a plain int and spoils the whole.
    symbol_t cs = declare("cs", record({{"a", constInt()}, {"b", constInt()}}));
    symbol_t mixed = declare("mixed", record({{"a", constInt()}, {"b", intType()}}));
    template_t* p = doc.addTemplate("P", frame_t::createFrame(), fresh(), true, "", "");
    symbol_t local = doc.addVariable(*p, constInt(), "L", num(1), fresh())->uid;
    // The checker must be made after the declarations above; a constant declared later would miss
    // the recording.
    TypeChecker& tc = checker();
    struct row_t
    {
        const char* text;
        expression_t e;
        bool computable;
    };
    std::vector<row_t> rows = {
        {"N", id(n), true},
        {"N * 2 + 1", bin(PLUS, bin(MULT, id(n), num(2)), num(1)), true},
        {"template-local const L", id(local), true},
        {"global const double", id(cd), true},
        {"struct of constants", id(cs), true},
        {"struct with a variable field", id(mixed), false},
        {"literal", num(7), true},
        {"empty expression", expression_t(), true},
        {"int variable", id(i), false},
        {"N + i", bin(PLUS, id(n), id(i)), false},
        {"clock", id(x), false},
        {"random(10)", un(RANDOM, num(10)), false},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.text);
        // The expressions go in unchecked, so operators made by bin() and un() still have no type.
        // The answer cannot depend on a prior checkExpression.
        EXPECT_EQ(tc.isComputableAtCompileTime(row.e), row.computable);
    }
}

TEST_F(CompileTime, ParametersAreRecordedWhenConstantValuesButNeverReferencesOrDoubles)
{
    frame_t parameters = frame_t::createFrame();
    // The trailing underscore keeps the fixture's id() method from being hidden by the local.
    symbol_t id_ = parameters.addSymbol("id", constInt(), fresh());
    symbol_t ranged = parameters.addSymbol("r", prefixed(CONSTANT, range(0, 3)), fresh());
    // A const double parameter is left out, although a global const double is computable in the
    // test above.
    symbol_t d = parameters.addSymbol("d", prefixed(CONSTANT, prim(DOUBLE)), fresh());
    // Const around a reference does not help: the parameter still stands for a variable passed in.
    symbol_t cref = parameters.addSymbol("cref", prefixed(CONSTANT, prefixed(REF, intType())), fresh());
    symbol_t ref = parameters.addSymbol("ref", prefixed(REF, intType()), fresh());
    symbol_t plain = parameters.addSymbol("v", intType(), fresh());
    // The parameters reach the recorder through the template's frame, so the template must be
    // added before checker() is called.
    doc.addTemplate("P", parameters, fresh(), true, "", "");
    const CompileTimeComputableValues& recorded = checker().computable;
    EXPECT_TRUE(recorded.contains(id_));
    EXPECT_TRUE(recorded.contains(ranged));
    EXPECT_FALSE(recorded.contains(d));
    EXPECT_FALSE(recorded.contains(cref));
    EXPECT_FALSE(recorded.contains(ref));
    EXPECT_FALSE(recorded.contains(plain));
}

TEST_F(CompileTime, CallsAreComputableWhenEverythingTheFunctionReadsIs)
{
    symbol_t n = constant("N", 5);
    symbol_t v = intVar("v");
    function_t* pure = declareFunction("f", function(intType(), {intType()}));
    // The set of symbols the function reads is filled by hand, as these functions have no body.
    pure->depends.insert(n);
    function_t* impure = declareFunction("g", function(intType(), {intType()}));
    impure->depends.insert(v);
    TypeChecker& tc = checker();
    EXPECT_TRUE(tc.isComputableAtCompileTime(call(pure->uid, {id(n)})));
    // f reads only the constant N, so its argument v is what fails here; in the next line the
    // argument is constant and g's own reading of v fails.
    EXPECT_FALSE(tc.isComputableAtCompileTime(call(pure->uid, {id(v)})));
    EXPECT_FALSE(tc.isComputableAtCompileTime(call(impure->uid, {id(n)})));
}

TEST_F(CompileTime, AddedSymbolsBecomeComputable)
{
    symbol_t i = intVar("i");
    TypeChecker& tc = checker();
    EXPECT_FALSE(tc.isComputableAtCompileTime(id(i)));
    tc.computable.add(i);
    // Adding a symbol twice is allowed and leaves it recorded.
    tc.computable.add(i);
    EXPECT_TRUE(tc.computable.contains(i));
    // The same checker now answers differently for i, so the record is consulted at each question
    // and a later add takes effect at once.
    EXPECT_TRUE(tc.isComputableAtCompileTime(bin(PLUS, id(i), num(1))));
}

TEST_F(CompileTime, FixedReferences)
{
    symbol_t a = declare("a", arrayOf(intType(), 3));
    symbol_t b = declare("b", arrayOf(intType(), 3));
    symbol_t n = constant("N", 1);
    symbol_t i = intVar("i");
    symbol_t c = boolVar("c");
    symbol_t s = declare("s", record({{"f", arrayOf(intType(), 3)}}));
    TypeChecker& tc = checker();
    // The type is passed by hand: field 0 of s is an array of three ints, which the indexing below
    // goes through.
    expression_t member = expression_t::createDot(id(s), 0, fresh(), arrayOf(intType(), 3));
    EXPECT_TRUE(tc.isFixedReference(id(i)));
    // Indexing is fixed if the index is computable: N is constant, so a[N] names one element,
    // while a[i] further down may name a different one each time.
    EXPECT_TRUE(tc.isFixedReference(bin(ARRAY, id(a), id(n))));
    EXPECT_TRUE(tc.isFixedReference(bin(ARRAY, member, num(2))));
    EXPECT_FALSE(tc.isFixedReference(bin(ARRAY, member, id(i))));
    EXPECT_FALSE(tc.isFixedReference(bin(ARRAY, id(a), id(i))));
    // An assignment or pre-increment stands for the variable it changes, so it is a fixed
    // reference; a post-increment yields the old value and is not.
    EXPECT_TRUE(tc.isFixedReference(bin(ASSIGN, id(i), num(1))));
    EXPECT_TRUE(tc.isFixedReference(un(PRE_INCREMENT, id(i))));
    EXPECT_FALSE(tc.isFixedReference(un(POST_INCREMENT, id(i))));
    EXPECT_TRUE(tc.isFixedReference(bin(COMMA, id(c), id(i))));
    // Which array is meant depends on c, a variable, so the reference is not fixed though both
    // branches are.
    EXPECT_FALSE(tc.isFixedReference(tern(INLINE_IF, id(c), id(a), id(b))));
    EXPECT_FALSE(tc.isFixedReference(num(3)));
}

TEST_F(CompileTime, ReportingChecksStopAtTheFirstFailure)
{
    symbol_t n = constant("N", 10);
    symbol_t v = intVar("v");
    TypeChecker& tc = checker();
    // v is used through two separate nodes, so the positions show which of the two checks made
    // which report.
    expression_t named = id(n);
    expression_t variable = id(v);
    expression_t real = dbl(1.5);
    expression_t variable2 = id(v);
    // N is computable and an integer, but this check wants a literal and refuses a name;
    // checkComputableInteger accepts N below.
    EXPECT_FALSE(tc.checkComputableIntLiteral(named));
    EXPECT_TRUE(tc.checkComputableIntLiteral(num(10)));
    // A variable is no literal either, yet the compile-time message is the one reported, so
    // computability is tested before the literal form.
    EXPECT_FALSE(tc.checkComputableIntLiteral(variable));
    EXPECT_TRUE(tc.checkComputableInteger(id(n)));
    // A boolean constant is accepted where an integer is asked for.
    EXPECT_TRUE(tc.checkComputableInteger(boolean(true)));
    EXPECT_FALSE(tc.checkComputableInteger(real));
    EXPECT_FALSE(tc.checkComputableInteger(variable2));
    EXPECT_EQ(errors(), (std::vector<report_t>{
                            at(msg::Integer_expected, named), at(msg::Must_be_computable_at_compile_time, variable),
                            at(msg::Integer_expected, real), at(msg::Must_be_computable_at_compile_time, variable2)}));
}

}  // namespace
}  // namespace typecheck_test
