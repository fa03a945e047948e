// The walk's checks of functions and their statements, and the changed and depended-on
// symbol sets it records for the compiler.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "modeldoc/statement.h"
#include "typecheck/tests/walk_fixture.h"

namespace QORL::walktest {
namespace walk_functions_test {
namespace {

using strings = std::vector<std::string>;

const std::string globals = "clock x; int i; bool b; double d; chan c; typedef struct { int a; } S;";

std::string modelWith(const std::string& functions)
{
    return globals + "\n" + functions + "\nprocess P() { state a; init a; }\nsystem P;\n";
}

struct function_row_t
{
    std::string functions;
    expected_t expected;
};

TEST(WalkFunctions, ChecksReturnTypesAndStatements)
{
    const std::vector<function_row_t> rows = {
        // Return types.
        {"int[0,5] f() { return 1; }", {}},
        {"S f() { S s = {1}; return s; }", {}},
        {"clock f() { return x; }", {{"$Invalid_return_type @ clock"}, {}}},
        {"S f() { return true; }", {{"$Incompatible_argument @ true"}, {}}},
        // Loops and conditions.
        {"void f() { for (k : int[0,3]) { i = k; } }", {}},
        {"void f() { for (k : bool) { i = 1; } }", {{"$Scalar_set_or_integer_expected @ bool"}, {}}},
        {"void f() { for (k : double) { i = 1; } }", {{"$Scalar_set_or_integer_expected @ double"}, {}}},
        {"void f() { while (x) { i++; } }", {{"$Boolean_expected @ x"}, {}}},
        {"void f() { while (x < 3) { i++; } }", {}},
        {"void f() { do { i++; } while (d); }", {{"$Boolean_expected @ d"}, {}}},
        {"void f() { for (i = 0; d; i++) { } }", {{"$Boolean_expected @ d"}, {}}},
        {"void f() { for (i = 0; i < 3; c) { } }", {{"$Invalid_assignment_expression @ c"}, {}}},
        {"void f() { if (x) { i = 1; } else { i; } }",
         {{"$Boolean_expected @ x"}, {"$Expression_does_not_have_any_effect @ i"}}},
        // Expression statements and assertions.
        {"void f() { i; }", {{}, {"$Expression_does_not_have_any_effect @ i"}}},
        {"void f() { c; }", {{"$Invalid_assignment_expression @ c"}, {}}},
        {"void f() { assert(i++ > 0); }", {{"$Assertion_must_be_side-effect_free @ i++ > 0"}, {}}},
        {"void f() { assert(i > 0); }", {}},
        // Local variables may be initialised from anything in scope, without side effects.
        {"void f(int p) { int l = p; i = l; }", {}},
        {"void f() { int l = i++; i = l; }", {{"$Initialiser_must_be_side-effect_free @ i++"}, {}}},
        {"void f() { S s = {1, 2}; i = s.a; }", {{"$Too_many_elements_in_initialiser @ 2"}, {}}},
        {"void f() { if (i > 0) { int l = i++; i = l; } }", {{"$Initialiser_must_be_side-effect_free @ i++"}, {}}},
        // Dynamic processes are made on edges only.
        {"dynamic D(); process D() { state a; init a; } void f() { spawn D(); }",
         {{"Dynamic constructs are only allowed on edges! @ spawn D()"}, {}}},
        // Each dynamic construct of the body is reported, nested blocks included.
        {"dynamic D(); process D() { state a; init a; } void f() { spawn D(); if (i > 0) { spawn D(); } }",
         {{"Dynamic constructs are only allowed on edges! @ spawn D()",
           "Dynamic constructs are only allowed on edges! @ spawn D()"},
          {}}},
    };
    for (const function_row_t& row : rows) {
        SCOPED_TRACE(row.functions);
        WalkModel model = WalkModel::load(modelWith(row.functions));
        EXPECT_EQ(model.errors(), row.expected.errors);
        EXPECT_EQ(model.warnings(), row.expected.warnings);
    }
}

TEST(WalkFunctions, WantsABoundedIterationType)
{
    // In the text syntax int is a bounded range; a plain INT comes from elsewhere (for example
    // a document built by other means), so the loop variable's type is replaced here.
    WalkModel model = WalkModel::parse(modelWith("void f() { for (k : int[0,3]) { i = k; } }"));
    ASSERT_TRUE(model.loaded());
    BlockStatement& body = *model.function("f").body;
    ASSERT_EQ(body.statements.size(), 1u);
    auto* loop = dynamic_cast<IterationStatement*>(body.statements.front().get());
    ASSERT_NE(loop, nullptr);
    // The builder's constant wrapper stays; the written type becomes an unbounded INT.
    const position_t written = loop->symbol.getType().get(0).getPosition();
    loop->symbol.setType(type_t::createPrimitive(INT, written).createPrefix(CONSTANT, position_t::unknown()));
    model.check();
    EXPECT_EQ(model.errors(), strings{"$Range_expected @ int[0,3]"});
}

std::set<std::string> names(const std::set<symbol_t>& symbols)
{
    std::set<std::string> result;
    for (const symbol_t& symbol : symbols) result.insert(symbol.getName());
    return result;
}

TEST(WalkFunctions, RecordsWhatAFunctionWritesAndReads)
{
    WalkModel model = WalkModel::load("int g, h, k; int a[3];\n"
                                      "int f(int p, int &r) { int l = h; g = l + p; r = k; a[p] = 1; return l; }\n"
                                      "process P() { state s; init s; }\nsystem P;\n");
    ASSERT_TRUE(model.loaded()) << ::testing::PrintToString(model.errors());
    function_t& f = model.function("f");
    // Parameters and locals are the function's own; a reference parameter writes through to
    // the caller's variable, which the call site accounts for.
    EXPECT_EQ(names(f.changes), (std::set<std::string>{"g", "a"}));
    std::set<std::string> depends = names(f.depends);
    EXPECT_TRUE(depends.count("h") == 1 && depends.count("k") == 1) << ::testing::PrintToString(depends);
    for (const char* own : {"p", "r", "l"}) EXPECT_EQ(depends.count(own), 0u) << own;
}

}  // namespace
}  // namespace walk_functions_test
}  // namespace QORL::walktest
