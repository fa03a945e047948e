// Type equivalence, assignment compatibility, writability and argument compatibility.
#include <gtest/gtest.h>

#include "typecheck/messages.h"
#include "typecheck/tests/checker_fixture.h"
#include "typecheck/type_relations.h"

namespace typecheck_test {
namespace {

// Checks the relations between two types that decide comparing, assigning, writing and passing
// arguments. The tests go from the strictest to the loosest: equivalence wants the same type apart
// from some prefixes, assignment allows conversions, and argument passing depends on whether the
// parameter is a reference. Most relations are static functions asked directly with types or
// trees. Only checkArgument works on a checker object and leaves a report in the document. A row's
// text is just the trace label, so it must be kept in step with the types beside it.
class TypeRelations : public CheckerFixture
{};

TEST_F(TypeRelations, Equivalence)
{
    // Serves only as a bound in the range rows, where the expressions are compared as written; no
    // value for it is needed.
    symbol_t n = intVar("N");
    type_t s = scalarSet("S", 3);
    type_t t = scalarSet("T", 3);
    type_t chan = prim(CHANNEL);
    type_t urgent = prefixed(URGENT, prim(CHANNEL));
    // Carries both prefixes, to show which one decides when a channel is compared.
    type_t urgentBroadcast = prefixed(BROADCAST, prefixed(URGENT, prim(CHANNEL)));
    type_t broadcast = prefixed(BROADCAST, prim(CHANNEL));
    struct row_t
    {
        const char* text;
        type_t a;
        type_t b;
        bool equivalent;
    };
    // Ranges are equivalent when their bounds are the same expressions, so two separately built
    // int[0,N] match while int[0,N] and int[0,5] do not. Const makes no difference. Between
    // channels urgent outweighs broadcast: urgent broadcast matches urgent. Records need the same
    // field names in the same order, and arrays need the same element type and the same index
    // type, so int[S] differs from int[3] although both have three elements.
    std::vector<row_t> rows = {
        {"int / const int", intType(), constInt(), true},
        {"int / int", intType(), intType(), true},
        {"int / int[0,5]", intType(), range(0, 5), false},
        {"int[0,N] / int[0,N] (two declarations)", type_t::createRange(prim(INT), num(0), id(n), fresh()),
         type_t::createRange(prim(INT), num(0), id(n), fresh()), true},
        {"int[0,N] / int[0,5]", type_t::createRange(prim(INT), num(0), id(n), fresh()), range(0, 5), false},
        {"bool / int", prim(BOOL), intType(), false},
        {"bool / const bool", prim(BOOL), prefixed(CONSTANT, prim(BOOL)), true},
        {"clock / hybrid clock", prim(CLOCK), prefixed(HYBRID, prim(CLOCK)), true},
        {"double / double", prim(DOUBLE), prim(DOUBLE), true},
        {"double / clock", prim(DOUBLE), prim(CLOCK), false},
        {"const string / const string", prefixed(CONSTANT, prim(STRING)), prefixed(CONSTANT, prim(STRING)), true},
        {"string / int", prim(STRING), intType(), false},
        {"chan / int", chan, intType(), false},
        {"chan / chan", chan, prim(CHANNEL), true},
        {"urgent chan / chan", urgent, chan, false},
        {"urgent broadcast chan / urgent chan", urgentBroadcast, urgent, true},
        {"broadcast chan / chan", broadcast, chan, false},
        {"struct {int a; bool b} twice", record({{"a", intType()}, {"b", prim(BOOL)}}),
         record({{"a", intType()}, {"b", prim(BOOL)}}), true},
        {"struct fields renamed", record({{"a", intType()}, {"b", prim(BOOL)}}),
         record({{"x", intType()}, {"y", prim(BOOL)}}), false},
        {"struct fields reordered", record({{"a", intType()}, {"b", prim(BOOL)}}),
         record({{"b", prim(BOOL)}, {"a", intType()}}), false},
        {"struct field count", record({{"a", intType()}}), record({{"a", intType()}, {"b", prim(BOOL)}}), false},
        {"int[3] / int[3]", arrayOf(intType(), 3), arrayOf(intType(), 3), true},
        {"int[3] / int[4]", arrayOf(intType(), 3), arrayOf(intType(), 4), false},
        {"int[3] / bool[3]", arrayOf(intType(), 3), arrayOf(prim(BOOL), 3), false},
        {"int[3][2] / int[3][2]", arrayOf(arrayOf(intType(), 2), 3), arrayOf(arrayOf(intType(), 2), 3), true},
        {"int[S] / int[S]", arrayOver(intType(), s), arrayOver(intType(), s), true},
        {"int[S] / int[T]", arrayOver(intType(), s), arrayOver(intType(), t), false},
        {"int[S] / int[3]", arrayOver(intType(), s), arrayOf(intType(), 3), false},
        {"S / S", s, s, true},
        {"S / const S", s, prefixed(CONSTANT, s), true},
        {"S / T", s, t, false},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(TypeChecker::areTypesEquivalent(row.a, row.b), row.equivalent);
        // The relation must be symmetric, so each row is also asked with its sides exchanged.
        EXPECT_EQ(TypeChecker::areTypesEquivalent(row.b, row.a), row.equivalent);
    }
}

TEST_F(TypeRelations, SameScalarTypeNeedsTheSameNamesAndDeclaration)
{
    // The outer layer of s is its name, and get(0) is the set beneath it. The alias puts the name
    // U around that same set, so the two differ in nothing but the name.
    type_t s = scalarSet("S", 3);
    // Another typedef of the very same set is a different name, hence a different type.
    type_t alias = s.get(0).createLabel("U", fresh());
    // Both const and & are looked through, even when they are nested.
    EXPECT_TRUE(isSameScalarType(s, prefixed(REF, prefixed(CONSTANT, s))));
    EXPECT_TRUE(isSameScalarType(prefixed(META, s), s));
    EXPECT_FALSE(isSameScalarType(s, alias));
    EXPECT_FALSE(isSameScalarType(s, scalarSet("S", 3)));  // same name and size, other declaration
    // Ranges compare their bounds and then their bases, which must be the same scalar set.
    type_t base = prim(SCALAR);
    // Builds a range from 0 to upper over the given base, with new bound literals on each call.
    // That two such ranges still match shows that bounds are compared by content.
    auto over = [&](const type_t& b, int upper) { return type_t::createRange(b, num(0), num(upper), fresh()); };
    EXPECT_TRUE(isSameScalarType(over(base, 2), over(base, 2)));
    EXPECT_FALSE(isSameScalarType(over(base, 2), over(base, 3)));
    // Both bases are scalars with equal bounds, but they were created separately, and that makes
    // them different sets.
    EXPECT_FALSE(isSameScalarType(over(base, 2), over(prim(SCALAR), 2)));
    // The range 0 to 2 also has three values, but its base is int and not a scalar set.
    EXPECT_FALSE(isSameScalarType(s, range(0, 2)));
    EXPECT_FALSE(isSameScalarType(prefixed(URGENT, s), s));  // only const, meta and & are ignored
}

TEST_F(TypeRelations, Assignability)
{
    struct row_t
    {
        const char* text;
        type_t target;
        type_t value;
        bool assignment;
        bool initialiser;
    };
    // Conversions go one way: a double takes an int and a clock takes a double, but an int takes
    // neither a double nor a clock. Assigning an int to int[0,5] is allowed because the types do
    // not settle whether the value fits. Only "double <- clock" tells the two modes apart: it is a
    // legal assignment but not a legal initialiser.
    std::vector<row_t> rows = {
        {"int <- int[0,5]", intType(), range(0, 5), true, true},
        {"int[0,5] <- int", range(0, 5), intType(), true, true},
        {"bool <- int", prim(BOOL), intType(), true, true},
        {"int <- bool", intType(), prim(BOOL), true, true},
        {"int <- double", intType(), prim(DOUBLE), false, false},
        {"double <- int", prim(DOUBLE), intType(), true, true},
        {"double <- clock", prim(DOUBLE), prim(CLOCK), true, false},
        {"clock <- clock", prim(CLOCK), prim(CLOCK), true, true},
        {"clock <- double", prim(CLOCK), prim(DOUBLE), true, true},
        {"clock <- int", prim(CLOCK), intType(), true, true},
        {"int <- clock", intType(), prim(CLOCK), false, false},
        {"struct <- same struct", record({{"a", intType()}}), record({{"a", intType()}}), true, true},
        {"struct <- other struct", record({{"a", intType()}}), record({{"b", intType()}}), false, false},
        {"chan <- chan", prim(CHANNEL), prim(CHANNEL), true, true},
        {"double <- string", prim(DOUBLE), prefixed(CONSTANT, prim(STRING)), false, false},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.text);
        // The last argument selects the mode: false asks about an assignment, true about an
        // initialiser.
        EXPECT_EQ(TypeChecker::canAssign(row.target, row.value, false), row.assignment);
        EXPECT_EQ(TypeChecker::canAssign(row.target, row.value, true), row.initialiser);
    }
}

TEST_F(TypeRelations, EqualityAndBranchCompatibility)
{
    // A bool and an int range are comparable since both are integral.
    EXPECT_TRUE(TypeChecker::areEqualityComparable(prim(BOOL), range(0, 3)));
    EXPECT_TRUE(TypeChecker::areEqualityComparable(prim(PROCESSVAR), prim(PROCESSVAR)));
    EXPECT_TRUE(TypeChecker::areEqualityComparable(prim(CLOCK), prim(CLOCK)));
    // Comparison is narrower than assignment: a double accepts an int as its new value, yet the
    // two are not comparable by this relation.
    EXPECT_FALSE(TypeChecker::areEqualityComparable(prim(DOUBLE), intType()));
    EXPECT_TRUE(TypeChecker::areBranchesCompatible(prim(BOOL), intType()));
    EXPECT_TRUE(TypeChecker::areBranchesCompatible(prim(DOUBLE), prim(DOUBLE)));
    // The branches of a conditional follow the same line: bool and int go together, double and int
    // do not.
    EXPECT_FALSE(TypeChecker::areBranchesCompatible(prim(DOUBLE), intType()));
}

TEST_F(TypeRelations, Writability)
{
    symbol_t a = declare("a", arrayOf(intType(), 3));
    symbol_t ca = declare("ca", prefixed(CONSTANT, arrayOf(intType(), 3)));
    // Has the same type as a, so that a conditional can choose between two whole arrays.
    symbol_t b = declare("b", arrayOf(intType(), 3));
    symbol_t i = intVar("i");
    symbol_t j = intVar("j");
    symbol_t d = doubleVar("d");
    symbol_t c = boolVar("c");
    symbol_t n = constant("N", 2);
    symbol_t s = declare("s", record({{"f", intType()}}));
    // A process type is made from a frame of its variables, so the frame needs its x before the
    // type is created. The process symbol goes straight into the global frame.
    frame_t processFrame = frame_t::createFrame();
    processFrame.addSymbol("x", intType(), fresh());
    symbol_t p = doc.globals.frame.addSymbol("p", type_t::createProcess(processFrame, fresh()), fresh());
    struct row_t
    {
        const char* text;
        expression_t e;
        bool writable;
    };
    // An element is as writable as its array, so ca[i] is refused. A record field can be written,
    // a process variable cannot, though both are dot expressions of type int. A conditional needs
    // two writable branches of the same type: d fails on the type and N on being constant. An
    // assignment and ++i stand for the variable itself, i++ only for its old value. A comma
    // expression is judged by its right operand, so "(j, i)" passes and "(i, 1)" does not.
    std::vector<row_t> rows = {
        {"i", id(i), true},
        {"N", id(n), false},
        {"a[i]", bin(ARRAY, id(a), id(i)), true},
        {"ca[i]", bin(ARRAY, id(ca), id(i)), false},
        {"s.f", expression_t::createDot(id(s), 0, fresh(), intType()), true},
        {"p.x", expression_t::createDot(id(p), 0, fresh(), intType()), false},
        {"c ? a : b", tern(INLINE_IF, id(c), id(a), id(b)), true},
        {"c ? i : j", tern(INLINE_IF, id(c), id(i), id(j)), true},
        {"c ? i : d (types differ)", tern(INLINE_IF, id(c), id(i), id(d)), false},
        {"c ? i : N", tern(INLINE_IF, id(c), id(i), id(n)), false},
        {"i = 1", bin(ASSIGN, id(i), num(1)), true},
        {"i += 1", bin(ASSIGN_PLUS, id(i), num(1)), true},
        {"++i", un(PRE_INCREMENT, id(i)), true},
        {"i++", un(POST_INCREMENT, id(i)), false},
        {"(j, i)", bin(COMMA, id(j), id(i)), true},
        {"(i, 1)", bin(COMMA, id(i), num(1)), false},
        {"5", num(5), false},
        {"i + 1", bin(PLUS, id(i), num(1)), false},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(TypeChecker::isWritable(row.e), row.writable);
    }
}

TEST_F(TypeRelations, ArgumentCompatibility)
{
    symbol_t i = intVar("i");
    symbol_t d = doubleVar("d");
    type_t s = scalarSet("S", 3);
    type_t t = scalarSet("T", 3);
    symbol_t sv = declare("sv", s);
    symbol_t tv = declare("tv", t);
    symbol_t plain = declare("plain", prim(CHANNEL));
    symbol_t bcast = declare("bcast", prefixed(BROADCAST, prim(CHANNEL)));
    symbol_t urgent = declare("urgent", prefixed(URGENT, prim(CHANNEL)));
    type_t intRef = prefixed(REF, intType());
    // The const comes outside the reference, and it is what lets a parameter of this type accept
    // the literal 5.
    type_t constIntRef = prefixed(CONSTANT, prefixed(REF, intType()));
    type_t plainParam = prefixed(REF, prim(CHANNEL));
    type_t broadcastParam = prefixed(REF, prefixed(BROADCAST, prim(CHANNEL)));
    type_t urgentParam = prefixed(REF, prefixed(URGENT, prim(CHANNEL)));
    struct row_t
    {
        const char* text;
        type_t parameter;
        expression_t argument;
        bool compatible;
    };
    // A plain reference needs an argument that can be written and has a matching type, so both 5
    // and d are refused for int&, while a double passed by value accepts an int. Channels are
    // ordered plain, broadcast, urgent, and an argument may not rank above its parameter: a
    // broadcast channel fits an urgent parameter, but an urgent channel does not fit a broadcast
    // one.
    std::vector<row_t> rows = {
        {"5 for int&", intRef, num(5), false},
        {"5 for const int&", constIntRef, num(5), true},
        {"i for int&", intRef, id(i), true},
        {"d for int&", intRef, id(d), false},
        {"d for int", intType(), id(d), false},
        {"i for double", prim(DOUBLE), id(i), true},
        {"i + 1 for int", intType(), bin(PLUS, id(i), num(1)), true},
        {"sv for S&", prefixed(REF, s), id(sv), true},
        {"tv for S&", prefixed(REF, s), id(tv), false},
        {"plain chan for chan&", plainParam, id(plain), true},
        {"broadcast chan for chan&", plainParam, id(bcast), false},
        {"urgent chan for chan&", plainParam, id(urgent), false},
        {"plain chan for broadcast chan&", broadcastParam, id(plain), true},
        {"broadcast chan for broadcast chan&", broadcastParam, id(bcast), true},
        {"urgent chan for broadcast chan&", broadcastParam, id(urgent), false},
        {"broadcast chan for urgent chan&", urgentParam, id(bcast), true},
        {"urgent chan for urgent chan&", urgentParam, id(urgent), true},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.text);
        // The comparison needs the type of the argument, and a compound such as i + 1 has none
        // until it has been checked.
        ASSERT_TRUE(check(row.argument));
        EXPECT_EQ(TypeChecker::isArgumentCompatible(row.parameter, row.argument), row.compatible);
    }
}

TEST_F(TypeRelations, CheckArgumentReportsAtTheArgument)
{
    // Kept in a variable because the expected report must name the very node that was passed.
    expression_t five = num(5);
    EXPECT_FALSE(checker().checkArgument(prefixed(REF, intType()), five));
    EXPECT_TRUE(checker().checkArgument(intType(), num(6)));
    // Compared once after both calls, so this also proves that the accepted argument 6 left no
    // report.
    EXPECT_EQ(errors(), std::vector<report_t>{at(msg::Incompatible_argument, five)});
}

}  // namespace
}  // namespace typecheck_test
