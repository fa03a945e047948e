// Printer against parser: declarations and functions printed with the model document's
// declaration texts parse back, through the builders, to the same declarations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/tests/document_builder_helpers.h"
#include "parser/tests/expression_builder_fixture.h"

namespace QORL::testing {
namespace {

/// The texts of a block's variables and functions, in declaration order, each re-parseable.
std::string declarationText(const declarations_t& block) {
    std::string text;
    for (const variable_t& variable : block.variables) text += variable.toString() + ";\n";
    for (const function_t& function : block.functions) text += function.toString() + "\n";
    return text;
}

/// Type definitions are not printed; both texts start with these.
const char* const TYPEDEFS = "typedef int[0,3] small;\n";

struct RoundTripCase {
    const char* name;
    const char* declarations;
};

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, PrintedDeclarationsParseBackToTheSame) {
    BuiltDocument original;
    original.fragment(std::string(TYPEDEFS) + GetParam().declarations);
    ASSERT_EQ(original.errors(), std::vector<std::string>{});
    const std::string printed = declarationText(original.document.globals);

    BuiltDocument reparsed;
    reparsed.fragment(std::string(TYPEDEFS) + printed);
    ASSERT_EQ(reparsed.errors(), std::vector<std::string>{}) << printed;

    const declarations_t& a = original.document.globals;
    const declarations_t& b = reparsed.document.globals;
    ASSERT_EQ(a.variables.size(), b.variables.size());
    for (auto x = a.variables.begin(), y = b.variables.begin(); x != a.variables.end(); ++x, ++y) {
        EXPECT_EQ(x->uid.getName(), y->uid.getName());
        EXPECT_EQ(typeTree(x->uid.getType()), typeTree(y->uid.getType())) << x->uid.getName();
        EXPECT_EQ(x->init.toString(), y->init.toString()) << x->uid.getName();
    }
    ASSERT_EQ(a.functions.size(), b.functions.size());
    for (auto f = a.functions.begin(), g = b.functions.begin(); f != a.functions.end(); ++f, ++g) {
        EXPECT_EQ(typeTree(f->uid.getType()), typeTree(g->uid.getType())) << f->uid.getName();
        EXPECT_EQ(f->variables.size(), g->variables.size()) << f->uid.getName();
        EXPECT_EQ(f->body->statements.size(), g->body->statements.size()) << f->uid.getName();
    }

    // The printer puts braces around single sub-statements, so the first reprint may differ from
    // the original text; from then on printing and parsing are each other's inverse.
    const std::string reprinted = declarationText(b);
    BuiltDocument again;
    again.fragment(std::string(TYPEDEFS) + reprinted);
    ASSERT_EQ(again.errors(), std::vector<std::string>{}) << reprinted;
    EXPECT_EQ(declarationText(again.document.globals), reprinted);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RoundTrip,
    ::testing::Values(
        RoundTripCase{"Variables",
                      "const int N = 4;\n"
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
                      "void f(int a, int b) { if (a) if (b) x = 1; else x = 2; if (a) { x = 3; } else { x = 4; } }\n"}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace QORL::testing
