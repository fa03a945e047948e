// The walk's checks of declarations: declared types, global initialisers, instantiation
// arguments, progress measures, gantt charts and the before/after-update expressions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "typecheck/messages.h"
#include "typecheck/tests/walk_fixture.h"

namespace QORL::walktest {
namespace {

using strings = std::vector<std::string>;

std::string modelWith(const std::string& globals, const std::string& system = "system P;")
{
    return globals + "\nprocess P() { state a; init a; }\n" + system + "\n";
}

struct declaration_row_t
{
    std::string globals;
    std::string system;  // the system line and what follows it
    expected_t expected;
};

TEST(WalkDeclarations, ReportsEachFaultAtItsExpression)
{
    const std::vector<declaration_row_t> rows = {
        // Range bounds: integers known at compile time.
        {"int n; int[0, n] x;", "system P;", {{"$Must_be_computable_at_compile_time @ n"}, {}}},
        {"int[0, true] x;", "system P;", {{"$Integer_expected @ true"}, {}}},
        {"const int N = 4; int[0, N] x;", "system P;", {}},
        // Global initialisers: computable at compile time, then matched against the type.
        {"int w; int v = w + 1;", "system P;", {{"$Must_be_computable_at_compile_time @ w + 1"}, {}}},
        {"const int w = 2; int v = w + 1;", "system P;", {}},
        {"int i; int v = i++;", "system P;", {{"$Must_be_computable_at_compile_time @ i++"}, {}}},
        {"struct { int a; int b; } s = {1, 2, 3};", "system P;", {{"$Too_many_elements_in_initialiser @ 3"}, {}}},
        {"dynamic D(); process D() { state a; init a; } int v = spawn D();",
         "system P;",
         {{"Dynamic constructions cannot be used as initialisers @ spawn D()"}, {}}},
        {"int v = exit();", "system P;", {{"Dynamic constructions cannot be used as initialisers @ exit()"}, {}}},
        // Instantiation arguments: a non-constant reference needs one fixed variable, anything
        // else a value known at compile time; none may have side effects.
        {"process Q(int &r) { state a; init a; } int a;",
         "Q1 = Q(a + 1); Q2 = Q(a); Q3 = Q(a++); system Q1, Q2, Q3;",
         {{"$Incompatible_argument @ a + 1", "$Argument_must_be_side-effect_free @ a++"}, {}}},
        {"process Q(const int &r) { state a; init a; } int a; const int k = 2;",
         "Q1 = Q(a); Q2 = Q(k); system Q1, Q2;",
         {{"$Incompatible_argument @ a"}, {}}},
        {"process Q(int v) { state a; init a; } int n; const int k = 1;",
         "Q1 = Q(n); Q2 = Q(k); system Q1, Q2;",
         {{"$Incompatible_argument @ n"}, {}}},
        {"process Q(bool v) { state a; init a; } chan c;",
         "Q1 = Q(c); system Q1;",
         {{"$Incompatible_argument @ c"}, {}}},
        // A partial instantiation passes its own free parameters on; a plain variable stays
        // unknown at compile time.
        {"process Q(const int id, int v) { state a; init a; }", "R(int[0,1] j) = Q(j, 2); system R;", {}},
        {"process Q(const int id, int v) { state a; init a; } typedef int[0,2] two;",
         "R(two j, int[0,1] k) = Q(j + k, k); system R;",
         {}},
        {"process Q(const int id, int v) { state a; init a; } int n;",
         "R(int[0,1] j) = Q(j, n); system R;",
         {{"$Incompatible_argument @ n"}, {}}},
        // Progress measures and gantt charts.
        {"clock x; int i; double d;",
         "system P; progress { x : i; d; }",
         {{"$Progress_guard_must_evaluate_to_a_boolean @ x", "$Progress_measure_must_evaluate_to_a_value @ d"}, {}}},
        {"int i; bool b;", "system P; progress { b : i; i; }", {}},
        {"double d; clock x;",
         "system P; gantt { G : d -> 1; H : true -> 1.5; K : x < 2 -> 3; }",
         {{"$Boolean_expected @ d", "$Integer_expected @ 1.5"}, {}}},
        // The updates run around every transition are checked when the checker is made.
        {"int i; before_update { i = 1.5 }", "system P;", {{"$Incompatible_types @ i = 1.5"}, {}}},
        {"double d; after_update { d % 2 }", "system P;", {{"$Type_error @ d % 2"}, {}}},
    };
    for (const declaration_row_t& row : rows) {
        SCOPED_TRACE(row.globals + " / " + row.system);
        WalkModel model = WalkModel::load(modelWith(row.globals, row.system));
        EXPECT_EQ(model.errors(), row.expected.errors);
        EXPECT_EQ(model.warnings(), row.expected.warnings);
        EXPECT_EQ(model.loaded(), row.expected.errors.empty());
    }
}

TEST(WalkDeclarations, StoresTheMatchedInitialiser)
{
    // Named fields are put in the declared order, so the compiler can read them by index.
    WalkModel model = WalkModel::load(modelWith("struct { int a; int b; } s = { b: 2, a: 1 };"));
    ASSERT_TRUE(model.loaded()) << ::testing::PrintToString(model.errors());
    auto* variable = static_cast<variable_t*>(model.global("s").getData());
    ASSERT_NE(variable, nullptr);
    ASSERT_EQ(variable->init.getKind(), LIST);
    ASSERT_EQ(variable->init.getSize(), 2u);
    EXPECT_EQ(variable->init[0].getValue(), 1);
    EXPECT_EQ(variable->init[1].getValue(), 2);
}

// The grammar refuses these declarations before they reach the checker, so the types are put
// on parsed symbols by hand.
struct type_row_t
{
    std::string name;
    type_t (*make)(const type_t& declared);
    strings errors;
};

TEST(WalkDeclarations, ChecksDeclaredTypesTheGrammarCannotWrite)
{
    const std::vector<type_row_t> rows = {
        {"const clock",
         [](const type_t& t) { return t.createPrefix(CONSTANT, t.getPosition()); },
         {msg::Prefix_const_not_allowed_for_clocks, msg::This_type_cannot_be_declared_const_or_meta}},
        {"meta clock",
         [](const type_t& t) { return t.createPrefix(META, t.getPosition()); },
         {msg::Prefix_meta_not_allowed_for_clocks, msg::This_type_cannot_be_declared_const_or_meta}},
        {"struct with a double field",
         [](const type_t& t) {
             return type_t::createRecord({type_t::createPrimitive(DOUBLE, t.getPosition())}, {"d"}, t.getPosition());
         },
         {msg::This_type_cannot_be_declared_inside_a_struct}},
        {"struct with a clock field",
         [](const type_t& t) { return type_t::createRecord({t}, {"c"}, t.getPosition()); },
         {msg::This_type_cannot_be_declared_const_or_meta}},
        {"array sized by a struct",
         [](const type_t& t) {
             type_t size = type_t::createRecord({type_t::createPrimitive(INT)}, {"a"});
             return type_t::createArray(t, size, t.getPosition());
         },
         {msg::Invalid_array_size}},
    };
    for (const type_row_t& row : rows) {
        SCOPED_TRACE(row.name);
        WalkModel model = WalkModel::parse(modelWith("clock x;"));
        ASSERT_TRUE(model.loaded());
        symbol_t x = model.global("x");
        x.setType(row.make(x.getType()));
        model.check();
        strings messages;
        for (const error_t& entry : model.doc->errors) messages.push_back(entry.message);
        EXPECT_EQ(messages, row.errors);
    }
}

TEST(WalkDeclarations, ReportsAtTheDeclaredTypesRange)
{
    WalkModel model = WalkModel::load(modelWith("int[0, 3] ok; clock f() { return 0; }"));
    EXPECT_EQ(model.errors(), strings{"$Invalid_return_type @ clock"});
}

}  // namespace
}  // namespace QORL::walktest

namespace QORL::walktest {
namespace {

// Free parameters of processes on the system line, from parsed text: the builders collect the
// symbols that size arrays (directly or through a constant's initialiser), and a partial
// instantiation is judged by its own free parameters.
TEST(WalkDeclarations, FreeProcessParametersFromText)
{
    const std::string bounded = msg::Free_process_parameters_must_be_a_bounded_integer_or_a_scalar;
    const std::string sizing = msg::
        Free_process_parameters_must_not_be_used_directly_or_indirectly_in_an_array_declaration_or_select_expression;
    struct row_t
    {
        std::string text;
        strings errors;
    };
    const std::vector<row_t> rows = {
        {"process P(int[0,3] id) { state a; init a; } system P;", {}},
        {"process P(int id) { state a; init a; } system P;", {bounded + " @ int"}},
        {"process P(int[-32768,32767] id) { state a; init a; } system P;", {bounded + " @ int[-32768,32767]"}},
        {"process P(bool b) { state a; init a; } system P;", {bounded + " @ bool"}},
        {"typedef scalar[3] S; process P(S s) { state a; init a; } system P;", {}},
        {"process P(const int[0,3] id) { int v[id + 1]; state a; init a; } system P;", {sizing + " @ const int[0,3]"}},
        {"process P(const int[0,3] id) { const int K = id + 1; int v[K]; state a; init a; } system P;",
         {sizing + " @ const int[0,3]"}},
        {"process P(const int[0,3] id, int k) { state a; init a; } Q(const int[0,1] j) = P(j, 2); system Q;", {}},
        {"process P(int[0,3] id) { state a; init a; } Q(int j) = P(1); system Q;", {bounded + " @ int"}},
        {"process P(int id) { state a; init a; } P1 = P(2); system P1;", {}},
        {"process P(double d) { state a; init a; } system P;", {bounded + " @ double"}},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.text);
        WalkModel model = WalkModel::load(row.text);
        EXPECT_EQ(model.errors(), row.errors);
    }
}

}  // namespace
}  // namespace QORL::walktest
