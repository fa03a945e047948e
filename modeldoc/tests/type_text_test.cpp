// Type texts: the structural text and the declaration text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modeldoc/tests/tree_builders.h"
#include "modeldoc/type.h"

using namespace modeldoc_test;

namespace {

// Checks the two texts of a type, the structural one from toString and the declaration one from
// toDeclarationString, against literal strings. Small helpers build ranges and array sizes, and
// the fixture declares two names whose identifier expressions serve as symbolic bounds. Most tests
// put rows of a type and its two expected texts through one comparing loop; the checks on nested
// arrays and on sizes given as types compare the declaration text alone.
type_t range(type_t base, expression_t lower, expression_t upper)
{
    return type_t::createRange(base, lower, upper, position_t());
}

/// The index type the parser makes for an array size expression: int[0, size - 1].
type_t sizeRange(expression_t size)
{
    // The subtraction stays an expression: size 10 gives the upper bound "10 - 1", not 9. The
    // structural text shows it so, while the declaration text gets back to the plain 10.
    return range(prim(INT), num(0), bin(MINUS, size, num(1)));
}

// Rows are brace lists filled in member order, and both texts are strings: swapping them in a row
// still compiles and only shows up as a failed comparison.
struct case_t
{
    type_t type;
    std::string structural;
    std::string declaration;
};

class TypeText : public ::testing::Test
{
protected:
    // Must stay ahead of n and c: members are initialised in the order of declaration, and both of
    // them declare their names in this scope.
    scope_t s;
    expression_t n = id(s.declare("N"));
    expression_t c = id(s.declare("c"));

    static void expectTexts(const std::vector<case_t>& cases)
    {
        for (const case_t& cs : cases) {
            // EXPECT rather than ASSERT, so one wrong row does not hide the results of the rows
            // after it.
            EXPECT_EQ(cs.type.toString(), cs.structural);
            EXPECT_EQ(cs.type.toDeclarationString(), cs.declaration);
        }
    }
};

}  // namespace

TEST_F(TypeText, BasicShapes)
{
    // These exact bounds disappear from the declaration text, giving "const int"; the row with
    // -32768 and 100 shows that one matching bound is not enough and both are then printed.
    type_t plainInt = range(prim(INT), num(-32768), num(32767));
    scope_t params;
    // The single symbol becomes the child "p:(int)" of the process and process set rows.
    params.declare("p");
    // The two texts fall back to "type(number)" independently of each other: LOCATION has a word
    // in the structural text but prints as type(159) in the declaration text. The numbers are part
    // of the expected result.
    expectTexts({
        {type_t(), "unknown", "unknown"},
        {prim(INT), "(int)", "int"},
        {prim(INT).createPrefix(CONSTANT), "(const (int))", "const int"},
        {range(prim(INT), num(0), num(5)).createPrefix(CONSTANT), "(const (range (int) \"0\" \"5\"))",
         "const int[0,5]"},
        {plainInt.createPrefix(CONSTANT), "(const (range (int) \"-32768\" \"32767\"))", "const int"},
        {range(prim(INT), num(-32768), num(100)), "(range (int) \"-32768\" \"100\")", "int[-32768,100]"},
        {range(prim(INT), num(0), n), "(range (int) \"0\" \"N\")", "int[0,N]"},
        {type_t::createRecord({prim(INT), prim(INT)}, {"x", "y"}), "(struct x:(int) y:(int))", "struct x:int y:int"},
        {type_t::createFunction(prim(VOID_TYPE), {prim(INT)}, {"a"}), "(function (void) a:(int))",
         "function void a:int"},
        {prim(CLOCK).createPrefix(HYBRID), "(type(182) (clock))", "type(182) clock"},
        {prim(CHANNEL).createPrefix(BROADCAST), "(broadcast (channel))", "broadcast chan"},
        {prim(LOCATION), "(location)", "type(159)"},
        {prim(LOCATION_EXPR), "(location)", "type(160)"},
        {type_t::createProcess(params.frame), "(process p:(int))", "process p:int"},
        {prim(INVARIANT_WR), "(type(164))", "type(164)"},
        {type_t::createProcessSet(type_t::createInstance(params.frame)), "(type(185) p:(int))", "type(185) p:int"},
        {prim(FRACTION), "(fraction)", "type(17)"},
        {prim(LSC_INSTANCE), "(LSC instance)", "type(190)"},
        {prim(PROCESSVAR), "(PROCESSVAR)", "type(208)"},
        {prim(INSTANCE_LINE), "(instance line)", "type(171)"},
        {prim(TYPEDEF), "(def)", "typedef"},
        {prim(LIST), "(type(143))", "type(143)"},
        {prim(EXTERNAL_FUNCTION), "(external_function)", "external_function"},
        {prim(DOUBLE).createPrefix(REF), "(ref (double))", "ref double"},
        {prim(BOOL).createPrefix(META), "(type(187) (bool))", "type(187) bool"},
    });
}

TEST_F(TypeText, BoundCarriers)
{
    type_t r = range(prim(INT), num(0), bin(PLUS, n, num(1)));
    EXPECT_EQ(r.get(2).toString(), "\"N + 1\"");
    // A carrier prints nothing here, unlike the null type, whose declaration text is "unknown".
    EXPECT_EQ(r.get(2).toDeclarationString(), "");
}

TEST_F(TypeText, NamesAndTypedefs)
{
    type_t bounded = range(prim(INT), num(0), num(3));
    // The typedef and the label hold the same name and child, but only the typedef spells out the
    // definition; the label prints as its name alone.
    type_t def = type_t::createTypeDef("T", bounded);
    type_t named = bounded.createLabel("T");
    expectTexts({
        {def, "(def T:(range (int) \"0\" \"3\"))", "typedef int[0,3] T"},
        {named, "(label T:(range (int) \"0\" \"3\"))", "T"},
        {named.createPrefix(CONSTANT), "(const (label T:(range (int) \"0\" \"3\")))", "const T"},
    });
}

TEST_F(TypeText, Arrays)
{
    expectTexts({
        {type_t::createArray(prim(BOOL), sizeRange(num(10))), "(array (bool) (range (int) \"0\" \"10 - 1\"))",
         "bool[10]"},
        {type_t::createArray(prim(INT), sizeRange(n)), "(array (int) (range (int) \"0\" \"N - 1\"))", "int[N]"},
        {type_t::createArray(prim(INT), sizeRange(n)).createPrefix(CONSTANT),
         "(const (array (int) (range (int) \"0\" \"N - 1\")))", "const int[N]"},
    });
    // An array of 2 arrays of 3 integers, as the parser builds "int x[2][3]".
    type_t inner = type_t::createArray(prim(INT), sizeRange(num(3)));
    // The size of the outer array comes first although that array is built last: int[3] wrapped in
    // size 2 reads int[2][3].
    EXPECT_EQ(type_t::createArray(inner, sizeRange(num(2))).toDeclarationString(), "int[2][3]");
    // The element may itself be a named array type.
    EXPECT_EQ(type_t::createArray(inner.createLabel("Row"), sizeRange(num(2))).toDeclarationString(), "Row[2]");
}

// A size given as a bounded type has an upper bound that is not "N - 1": it prints as the
// bound plus one instead of reading a sub-expression the bound does not have.
TEST_F(TypeText, ArraySizedByAType)
{
    struct size_case_t
    {
        type_t size;
        std::string text;
    };
    // A literal bound is added up (4 gives 5), a symbolic one gets "+ 1", and the conditional
    // needs parentheses to keep the addition outside it. The last row still finds "N - 1" beneath
    // a label and over a scalar base, so it prints N.
    const std::vector<size_case_t> cases = {
        {range(prim(INT), num(0), num(4)), "int[5]"},
        {range(prim(INT), num(0), n), "int[N + 1]"},
        {range(prim(INT), num(0), bin(MULT, n, num(2))), "int[N * 2 + 1]"},
        {range(prim(INT), num(0), tern(INLINE_IF, c, num(3), num(4))), "int[(c ? 3 : 4) + 1]"},
        {range(prim(INT), num(0), num(4)).createLabel("T"), "int[5]"},
        {range(prim(SCALAR), num(0), bin(MINUS, n, num(1))).createLabel("S"), "int[N]"},
    };
    for (const size_case_t& sc : cases)
        EXPECT_EQ(type_t::createArray(prim(INT), sc.size).toDeclarationString(), sc.text);
}
