// Printer against parser: declarations and functions printed with the model document's
// declaration texts parse back, through the builders, to the same declarations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/tests/document_builder_helpers.h"
#include "parser/tests/expression_builder_fixture.h"

namespace QORL::testing {
namespace {

/// The texts of a document's global variables and functions, in declaration order, each
/// re-parseable.
std::string declarationText(const Document& document)
{
    // Variables are printed before functions, whatever their order in the source. A variable whose
    // size or initialiser calls a function would come back ahead of that function, so the global
    // variables in the table below call none.
    std::string text;
    // The semicolon is added here to finish the declaration; a function ends with its own body and
    // gets just a line break. Both need the string table, where the document keeps the texts of
    // its string constants.
    for (const variable_t& variable : document.globals.variables) text += variable.toString(&document.strings) + ";\n";
    for (const function_t& function : document.globals.functions) text += function.toString(&document.strings) + "\n";
    return text;
}

/// Global type definitions are not printed; both texts start with these.
const char* const TYPEDEFS = "typedef int[0,3] small;\ntypedef struct { int x; bool ok; } pair;\n";

/// The symbols of a scope with their types, in order.
std::string scopeShape(const frame_t& scope)
{
    // An empty scope gives "[]"; otherwise there is a name:type entry with a blank after it for
    // each symbol. Names, types and order all count, and a failed comparison shows both lists.
    std::string text = "[";
    for (const symbol_t& symbol : scope) text += symbol.getName() + ":" + typeTree(symbol.getType()) + " ";
    return text + "]";
}

struct RoundTripCase
{
    // Ends up as the suffix of the test's name, which GoogleTest requires to be unique within the
    // suite and made of letters, digits and underscores.
    const char* name;
    // Parsed directly after TYPEDEFS, so the text can use small and pair without declaring them.
    const char* declarations;
};

class RoundTrip : public ::testing::TestWithParam<RoundTripCase>
{};

TEST_P(RoundTrip, PrintedDeclarationsParseBackToTheSame)
{
    // Three generations are built: original from the table text, reparsed from the print of
    // original, and again from the print of reparsed. The first two are compared as documents, the
    // last two as text.
    BuiltDocument original;
    original.fragment(std::string(TYPEDEFS) + GetParam().declarations);
    // Comparing with an empty list makes a failure show the messages. The test stops here, since a
    // rejected text gives nothing worth printing back.
    ASSERT_EQ(original.errors(), std::vector<std::string>{});
    const std::string printed = declarationText(original.document);

    BuiltDocument reparsed;
    // The print lacks the type definitions, so without this prefix a line such as small s = 1
    // would name an unknown type.
    reparsed.fragment(std::string(TYPEDEFS) + printed);
    ASSERT_EQ(reparsed.errors(), std::vector<std::string>{}) << printed;

    const declarations_t& a = original.document.globals;
    const declarations_t& b = reparsed.document.globals;
    // The sizes must match before the loop starts: it advances both iterators but tests the first
    // alone against its end, so a shorter second list would be read past its end.
    ASSERT_EQ(a.variables.size(), b.variables.size());
    for (auto x = a.variables.begin(), y = b.variables.begin(); x != a.variables.end(); ++x, ++y) {
        EXPECT_EQ(x->uid.getName(), y->uid.getName());
        EXPECT_EQ(typeTree(x->uid.getType()), typeTree(y->uid.getType())) << x->uid.getName();
        // Runs for variables declared without an initialiser as well, such as clock c, so tree has
        // to accept whatever init they hold.
        EXPECT_EQ(tree(x->init), tree(y->init)) << x->uid.getName();
    }
    ASSERT_EQ(a.functions.size(), b.functions.size());
    for (auto f = a.functions.begin(), g = b.functions.begin(); f != a.functions.end(); ++f, ++g) {
        EXPECT_EQ(typeTree(f->uid.getType()), typeTree(g->uid.getType())) << f->uid.getName();
        EXPECT_EQ(f->variables.size(), g->variables.size()) << f->uid.getName();
        // Counts the statements directly in the body. Braces that the printer adds around a
        // sub-statement stay inside their if or loop and do not change this number: f in
        // NestedConditionals has two statements before and after.
        ASSERT_EQ(f->body->statements.size(), g->body->statements.size()) << f->uid.getName();
        // Every local comes back in the scope that declared it, with its type and initialiser.
        for (auto x = f->variables.begin(), y = g->variables.begin(); x != f->variables.end(); ++x, ++y) {
            EXPECT_EQ(x->uid.getName(), y->uid.getName()) << f->uid.getName();
            EXPECT_EQ(typeTree(x->uid.getType()), typeTree(y->uid.getType())) << x->uid.getName();
            EXPECT_EQ(tree(x->init), tree(y->init)) << x->uid.getName();
            // Tells apart locals that share a name and type. ScopedLocals declares int u in two
            // sibling blocks, but the second block declares v as well, so its scope has another
            // shape and a u that moved to the wrong block is noticed.
            EXPECT_EQ(scopeShape(x->uid.getFrame()), scopeShape(y->uid.getFrame())) << x->uid.getName();
        }
        // Covers the outermost block as a whole, also for a function whose list of variables is
        // empty and for which the loop above does nothing.
        EXPECT_EQ(scopeShape(f->body->frame), scopeShape(g->body->frame)) << f->uid.getName();
    }

    // The printer puts braces around single sub-statements, so the first reprint may differ from
    // the original text; from then on printing and parsing are each other's inverse.
    const std::string reprinted = declarationText(reparsed.document);
    BuiltDocument again;
    again.fragment(std::string(TYPEDEFS) + reprinted);
    ASSERT_EQ(again.errors(), std::vector<std::string>{}) << reprinted;
    // Compared with reprinted and not with printed, because the added braces are settled from the
    // second print on.
    EXPECT_EQ(declarationText(again.document), reprinted);
    // String constants name the same texts (the tables are built in the same order).
    EXPECT_EQ(original.document.strings, reparsed.document.strings);
}

// NestedConditionals has an else after two ifs, which belongs to the inner one; the print must
// keep that binding. Doubles holds values that need many digits or an exponent, so a print with a
// few fixed decimals would change them. In Strings the C++ literal escapes the backslashes once
// more, so the model text still has two in each place; one constant contains a real line break,
// and "hello, world" occurs in both f and g.
INSTANTIATE_TEST_SUITE_P(
    Table, RoundTrip,
    ::testing::Values(
        RoundTripCase{"Variables", "const int N = 4;\n"
                                   "int[0,5] x = 2;\n"
                                   "bool flags[N];\n"
                                   "int grid[2][3];\n"
                                   "clock c;\n"
                                   "double d = 1.5;\n"
                                   "meta int m;\n"
                                   "broadcast chan go;\n"
                                   "urgent chan u[2];\n"
                                   "const int K = N * 2 + 1;\n"
                                   "small s = 1;\n"
                                   "small table[N];\n"
                                   "const bool yes = true;\n"},
        RoundTripCase{"Functions",
                      "int x;\n"
                      "int f(int a, int &r) { int t = a; r = t + 1; if (a > 0) return a; else return -a; }\n"
                      "void g() { int i; for (i = 0; i < 3; i++) x = i; while (x > 0) x--; }\n"
                      "void h(const int k) { do { x++; } while (x < k); assert(x >= 0); }\n"
                      "bool p(small v) { return v == 2 || f(v, x) > 1; }\n"},
        RoundTripCase{"NestedConditionals",
                      "int x;\n"
                      "void f(int a, int b) { if (a) if (b) x = 1; else x = 2; if (a) { x = 3; } else { x = 4; } }\n"},
        RoundTripCase{"InitialiserLists",
                      "int a[2] = {1, 2};\n"
                      "int m[2][3] = {{1, 2, 3}, {4, 5, 6}};\n"
                      "pair p = {x: 1, ok: true};\n"
                      "pair q = {2, false};\n"
                      "pair ps[2] = {{x: 1, ok: true}, {2, false}};\n"
                      "const int c[3] = {1, 2, 3};\n"
                      "int f() { int t[2] = {3, 4}; pair u = {x: t[0], ok: false}; return t[1] + u.x; }\n"},
        RoundTripCase{"Qualifiers", "urgent broadcast chan ub;\n"
                                    "urgent broadcast chan ubs[2];\n"
                                    "broadcast chan b;\n"
                                    "urgent chan u;\n"
                                    "struct { int a; bool b[2]; } r;\n"
                                    "const struct { int a; } cr = {1};\n"
                                    "scalar[3] s;\n"
                                    "int idx[small];\n"},
        RoundTripCase{"ScopedLocals", "int x;\n"
                                      "int f(int a) {\n"
                                      "  int t = a;\n"
                                      "  { int u = t; u++; x = u; }\n"
                                      "  { int u = 2; typedef int[0,u] local; local v = 1; x += v; }\n"
                                      "  for (i : small) { int w = i; x += w; }\n"
                                      "  for (j : int[0,2]) x += j;\n"
                                      "  for (k : small) for (k2 : small) { int z = k * k2; x = z; }\n"
                                      "  while (t > 0) { int d = 1; t -= d; }\n"
                                      "  if (a) { int e = 1; x = e; } else { int e = 2; x = e; }\n"
                                      "  return t;\n"
                                      "}\n"
                                      "void g() { typedef int[0,5] five; five y = 2; for (i : five) y = i; }\n"},
        RoundTripCase{"InPlaceIndexTypes", "const int N = 3;\n"
                                           "int sa[scalar[2]];\n"
                                           "int b[int[2,5]];\n"
                                           "int d[int[1,N]];\n"
                                           "int e[int];\n"
                                           "int z[int[0,2]];\n"
                                           "bool w[N][int[1,2]][small];\n"
                                           "int f(int p[int[1,3]]) { int l[int[4,5]]; return p[1] + l[4]; }\n"},
        RoundTripCase{"QuantifiersInFunctions",
                      "int x;\n"
                      "int a[small];\n"
                      "bool f() { return forall (i : int[0,2]) x > i; }\n"
                      "bool g() { return exists (j : small) a[j] == x; }\n"
                      "int h() { int t = sum (k : int[0,3]) a[k] * 2; return t + (sum (m : small) m); }\n"},
        RoundTripCase{"Doubles", "double tiny = 1.0e-7;\n"
                                 "const double pi = 3.141592653589793;\n"
                                 "double big = 1e20;\n"
                                 "double two = 2.0;\n"
                                 "double third = 0.3333333333333333;\n"
                                 "double scale[2] = {1.5e-300, 0.1};\n"
                                 "double f(double v) { double w = v * 2.5e-9; return w + 0.1; }\n"},
        RoundTripCase{"Strings", "int use(const string s, int n) { return n; }\n"
                                 "int f() { return use(\"hello, world\", 1) + use(\"C:\\\\models\\\\a.xml\", 2); }\n"
                                 "void g() { use(\"two\nlines\", 3); use(\"hello, world\", 4); }\n"}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace QORL::testing
