// Declaration building: array and structure types, type definitions, variables with their
// checks and initialisers, parameters, and the restricted symbols of templates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/tests/document_builder_helpers.h"
#include "parser/tests/expression_builder_fixture.h"

namespace QORL::testing {
namespace {

// One row of the table: a source text and the complete list of messages it must produce. An empty
// list means the text has to build without any error.
struct ErrorCase
{
    const char* text;
    // Compared as a whole list, so both the number of messages and their order count.
    Texts errors;
};

class DeclarationErrors : public ::testing::TestWithParam<ErrorCase>
{};

// Every row builds its own document, which lets the rows reuse names such as S, T and x without
// colliding.
TEST_P(DeclarationErrors, ReportsExactTexts)
{
    BuiltDocument built;
    built.fragment(GetParam().text);
    EXPECT_EQ(built.errors(), GetParam().errors) << GetParam().text;
}

// Order matters where a row has two messages: the const field is reported before the variable that
// lacks an initialiser, and a local chan has its initialiser rejected before its type. The same
// struct in a typedef gives just the field message, because no variable is declared. An array
// indexed by a scalar set refuses an initialiser even though its elements are integers, while int
// a[2] accepts one. An undeclared type name fails as a syntax error, not as an unknown identifier.
INSTANTIATE_TEST_SUITE_P(
    Table, DeclarationErrors,
    ::testing::Values(
        ErrorCase{"int x = ;", {"$syntax_error: $unexpected ';'"}},
        ErrorCase{"int x", {"$syntax_error: $unexpected end of file, $expecting ';' $or ','"}},
        ErrorCase{"int a[bool];", {"$Array_must_be_defined_over_an_integer_range_or_a_scalar_set"}},
        ErrorCase{"int a[int[0,3]]; int b[int]; typedef scalar[3] S; int c[S]; int d[3][S];", {}},
        ErrorCase{"string s;", {"$Strings_should_always_be_const"}},
        ErrorCase{"const string s = \"a\"; clock x = 0; double d = 1.5; bool b = true;", {}},
        ErrorCase{"const int c;", {"$Constants_must_have_an_initialiser"}},
        ErrorCase{"const int a[3];", {"$Constants_must_have_an_initialiser"}},
        ErrorCase{"typedef struct { int a; const int b; } S;", {"$Constant_fields_not_allowed_in_struct"}},
        ErrorCase{"struct { const int b; } s;",
                  {"$Constant_fields_not_allowed_in_struct", "$Constants_must_have_an_initialiser"}},
        ErrorCase{"typedef struct { double d; } S;", {"$Invalid_type_in_structure"}},
        ErrorCase{"typedef struct { clock c; chan h; } S;",
                  {"$Invalid_type_in_structure", "$Invalid_type_in_structure"}},
        ErrorCase{"typedef scalar[2] S; typedef struct { int a[3]; bool b; S s; struct { int x; } r; } T;", {}},
        ErrorCase{"chan c = 1;", {"$Cannot_have_initialiser"}},
        ErrorCase{"typedef scalar[3] S; S s = 0;", {"$Cannot_have_initialiser"}},
        ErrorCase{"typedef scalar[3] S; int a[S] = {1, 2, 3};", {"$Cannot_have_initialiser"}},
        ErrorCase{"struct { int a; double b; } s = {1, 2.0};",
                  {"$Invalid_type_in_structure", "$Cannot_have_initialiser"}},
        ErrorCase{"int a[2] = {1, 2}; struct { int a; bool b; } s = {1, true};", {}},
        ErrorCase{"typedef int T; typedef bool T;", {"$Duplicate_definition_of T"}},
        ErrorCase{"int x; typedef int x;", {"$Duplicate_definition_of x"}},
        ErrorCase{"typedef int T; void f() { typedef bool T; T b = true; }", {}},
        ErrorCase{"int x; int x;", {"$Duplicate_definition_of x"}},
        ErrorCase{"void f() { chan c; }", {"$Type_is_not_allowed_in_functions"}},
        ErrorCase{"void f() { clock x; double d; int i[2]; }", {}},
        ErrorCase{"void f() { chan c = 1; }", {"$Cannot_have_initialiser", "$Type_is_not_allowed_in_functions"}},
        ErrorCase{"typedef scalar[3] S; void f() { S s; }", {"$Type_is_not_allowed_in_functions"}},
        ErrorCase{"T x;", {"$syntax_error: $unexpected T_ID, $expecting T_ASSIGNMENT"}}));

// The first dimension written ends up as the outermost array: a[3][4] is an array over 0..2 whose
// elements are arrays over 0..3. A size n becomes the range 0 to n - 1.
TEST(DeclarationTypes, DimensionsApplyFromTheFirstOutwards)
{
    BuiltDocument built;
    built.fragment("int a[3][4]; const int N = 5; bool b[N];");
    ASSERT_TRUE(built.errors().empty());
    EXPECT_EQ(typeTree(built.global("a").getType()),
              "ARRAY(ARRAY(RANGE(INT, -32768, 32767), RANGE(INT, 0, 4 - 1)), RANGE(INT, 0, 3 - 1))");
    // The bound stays the expression N - 1. It is not folded to 4, so the type still refers to the
    // constant.
    EXPECT_EQ(typeTree(built.global("b").getType()), "ARRAY(BOOL, RANGE(INT, 0, N - 1))");
}

TEST(DeclarationTypes, TypeAndSizeDimensionsMixInOneDeclarator)
{
    // The counter passed to typeArrayOfType/typeArrayOfSize keeps index types of later
    // dimensions out of the way of earlier ones.
    BuiltDocument built;
    // The middle dimension is a type and the outer two are sizes. b follows in the same
    // declaration to show that it gets the base type without the dimensions of a.
    built.fragment("typedef int[0,1] T; int[0,3] a[2][T][4], b;");
    ASSERT_TRUE(built.errors().empty()) << built.errors().front();
    // T is used as the index type as it stands, with its label and its own range 0..1, while the
    // sizes 2 and 4 turn into ranges ending in 2 - 1 and 4 - 1.
    EXPECT_EQ(typeTree(built.global("a").getType()),
              "ARRAY(ARRAY(ARRAY(RANGE(INT, 0, 3), RANGE(INT, 0, 4 - 1)), LABEL<T>(RANGE(INT, 0, 1))), "
              "RANGE(INT, 0, 2 - 1))");
    EXPECT_EQ(typeTree(built.global("b").getType()), "RANGE(INT, 0, 3)");
    // Both declarators must have used up their fragments; one left behind could be taken as part
    // of the next declaration.
    EXPECT_TRUE(built.builder->typeFragments.empty());
}

TEST(DeclarationTypes, StructuresGatherTheirOwnFields)
{
    BuiltDocument built;
    built.fragment("struct { int a, b; struct { bool c; } inner; int d[2]; } s; const struct { int x; } k = {1};");
    ASSERT_TRUE(built.errors().empty()) << built.errors().front();
    // c belongs to inner alone, and a and b become separate fields although they share one written
    // type. Collecting the inner structure must not disturb the fields of s gathered before it.
    EXPECT_EQ(typeTree(built.global("s").getType()),
              "STRUCT(a:RANGE(INT, -32768, 32767), b:RANGE(INT, -32768, 32767), inner:STRUCT(c:BOOL), "
              "d:ARRAY(RANGE(INT, -32768, 32767), RANGE(INT, 0, 2 - 1)))");
    // A const before the structure wraps the structure as a whole; the field x carries no CONSTANT
    // of its own.
    EXPECT_EQ(typeTree(built.global("k").getType()), "CONSTANT(STRUCT(x:RANGE(INT, -32768, 32767)))");
    EXPECT_TRUE(built.builder->fieldTypes.empty());
}

// The local byte hides the global one without a duplicate error, since the two live in different
// scopes. The same name therefore gives a range for x and a boolean for y.
TEST(DeclarationTypes, TypedefsDeclareNamedTypesInTheInnermostScope)
{
    BuiltDocument built;
    built.fragment("typedef int[0,7] byte; byte x; void f() { typedef bool byte; byte y = true; }");
    ASSERT_TRUE(built.errors().empty()) << built.errors().front();
    // The symbol that names the type has the kind TYPEDEF, while variables declared with it have a
    // LABEL around the underlying type.
    EXPECT_EQ(built.global("byte").getType().getKind(), TYPEDEF);
    EXPECT_EQ(typeTree(built.global("x").getType()), "LABEL<byte>(RANGE(INT, 0, 7))");
    const function_t& f = built.function("f");
    // The typedef inside f is not counted as a variable, so y is the single entry.
    ASSERT_EQ(f.variables.size(), 1u);
    EXPECT_EQ(typeTree(f.variables.front().uid.getType()), "LABEL<byte>(BOOL)");
}

TEST(DeclarationTypes, DuplicateTypedefKeepsTheFirst)
{
    BuiltDocument built;
    built.fragment("typedef int T; typedef bool T; T x;");
    EXPECT_EQ(built.errors(), Texts{"$Duplicate_definition_of T"});
    // Had the second typedef replaced the first, x would be a BOOL here.
    EXPECT_EQ(typeTree(built.global("x").getType()), "LABEL<T>(RANGE(INT, -32768, 32767))");
}

// A failed check reports its message and the declaration still goes through, so later uses of the
// name can be resolved.
TEST(DeclarationTypes, CheckedItemsAreDeclaredAnyway)
{
    BuiltDocument built;
    built.fragment("int a[bool]; const int c; chan h = 1;");
    EXPECT_EQ(built.errors().size(), 3u);
    EXPECT_EQ(typeTree(built.global("a").getType()), "ARRAY(RANGE(INT, -32768, 32767), BOOL)");
    // const int keeps the bare INT, whereas a plain int gets the default range -32768 to 32767.
    EXPECT_EQ(typeTree(built.global("c").getType()), "CONSTANT(INT)");
    EXPECT_TRUE(built.variable("c").init.empty());
    // The rejected initialiser is stored with the channel all the same.
    EXPECT_EQ(built.variable("h").init.toString(), "1");
}

TEST(Initialisers, ListsAreRecordsOfTheirElements)
{
    BuiltDocument built;
    // The global y shares its name with the field, so y: 2 has to be read as a label and not as a
    // use of the variable.
    built.fragment("int y; struct { int x; int y; } s = { 1, y: 2 }; int a[2][2] = {{1, 2}, {3, 4}};");
    ASSERT_TRUE(built.errors().empty()) << built.errors().front();
    const expression_t list = built.variable("s").init;
    ASSERT_EQ(list.getKind(), LIST);
    ASSERT_EQ(list.getSize(), 2u);
    // The record has one entry per element, labelled only where the source names the field. The
    // entries have the types of the literals, not the declared ranges of the fields.
    EXPECT_EQ(typeTree(list.getType()), "STRUCT(INT, y:INT)");
    // Each element loses the label it carried while the list was built.
    EXPECT_EQ(typeTree(list[0].getType()), "INT");
    EXPECT_EQ(typeTree(list[1].getType()), "INT");

    const expression_t nested = built.variable("a").init;
    ASSERT_EQ(nested.getKind(), LIST);
    EXPECT_EQ(typeTree(nested.getType()), "STRUCT(STRUCT(INT, INT), STRUCT(INT, INT))");
    ASSERT_EQ(nested.getSize(), 2u);
    EXPECT_EQ(nested[1].getKind(), LIST);
    // Index 1 selects the list {3, 4} and index 0 its first element, hence 3.
    EXPECT_EQ(nested[1][0].getValue(), 3);
}

TEST(Parameters, ReferenceParametersAreWrapped)
{
    BuiltDocument built;
    built.fragment("void f(int &r, const int c, bool b[2]) { }");
    ASSERT_TRUE(built.errors().empty()) << built.errors().front();
    // The first child of a function type is the return type, followed by the labelled parameters.
    // typeTree prints FUNCTION and REF as "type" and a number, so the expected text is put
    // together from the enumerators and survives a renumbering.
    EXPECT_EQ(typeTree(built.global("f").getType()),
              "type" + std::to_string(static_cast<int>(FUNCTION)) + "(VOID, r:type" +
                  std::to_string(static_cast<int>(REF)) +
                  "(RANGE(INT, -32768, 32767)), c:CONSTANT(INT), b:ARRAY(BOOL, RANGE(INT, 0, 2 - 1)))");
    // The parameters must be cleared once f has taken them, or they would leak into the next
    // function.
    EXPECT_EQ(built.builder->params.getSize(), 0u);
}

// Restriction follows initialisers. The size of a reads M, whose initialiser N + K brings in N and
// the global K. The index range of b brings in L, and the condition in the size of c brings in x.
TEST(RestrictedSymbols, ArraySizesInTemplatesRestrictWhatTheyRead)
{
    BuiltDocument built;
    built.model(R"(const int K = 2;
process P(const int N, const int L, int x) {
  const int M = N + K;
  int a[M];
  int b[int[0, L]];
  int c[x + 1 > 0 ? 2 : 3];
  state s; init s;
}
system P;)");
    ASSERT_TRUE(built.errors().empty()) << built.errors().front();
    const template_t& p = built.templ("P");
    // A set compares the names alone, whatever the order in which the symbols were collected.
    std::set<std::string> names;
    for (const symbol_t& symbol : p.restricted) names.insert(symbol.getName());
    EXPECT_EQ(names, (std::set<std::string>{"M", "N", "K", "L", "x"}));
}

TEST(RestrictedSymbols, GlobalArraysRestrictNothing)
{
    BuiltDocument built;
    built.fragment("const int N = 3; int a[N];");
    for (const template_t& t : built.document.templates) EXPECT_TRUE(t.restricted.empty());
    EXPECT_TRUE(built.errors().empty());
}

}  // namespace
}  // namespace QORL::testing
