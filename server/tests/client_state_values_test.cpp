// The values a client's state gives the model's variables, in both state forms: every value
// inside its variable's declared range is taken as sent (written back, the state holds it),
// every value just outside is refused with a text that names the variable, the value and the
// range, and a list of another length is refused. The oracle is the table of ranges read off
// the model's declarations by hand.
#include "server/tests/concrete_json_testing.h"

#include "model/concrete_state.h"
#include "model/edge.h"
#include "model/transition.h"
#include "server/protocol_errors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace client_state_values_test {
namespace {

using namespace symbolic_testing;

// The whole language's kinds of integer variables: bounded integers, a typedef'd range,
// booleans alone and in an array, arrays of one and two dimensions, an array of records and a
// record, a plain integer, meta variables (no part of either form), and the variables of two
// instances of a template with a parameter, which its functions reach by reference. Clocks
// in an array, a select, a broadcast with a guarded receiver and a committed location give
// the model its edges.
const std::string language_model = nta(
    "typedef int[-2,3] small_t;\n"
    "const int N = 3;\n"
    "int[0,3] n = 1;\n"
    "bool b = true;\n"
    "meta int[0,9] m = 4;\n"
    "small_t cells[N] = {0, 1, 2};\n"
    "bool flags[4] = {true, false, true, false};\n"
    "int[1,9] grid[2][2] = {{1, 2}, {3, 4}};\n"
    "typedef struct { int[0,5] lo; bool on; int[-10,-5] neg; } rec_t;\n"
    "rec_t recs[2] = {{1, true, -7}, {2, false, -6}};\n"
    "meta bool seen_any;\n"
    "int plain = -4;\n"
    "clock t[2];\n"
    "broadcast chan go;\n"
    "void bump(int[0,2] &amp;v) { v = (v + 1) % 3; }\n",
    std::string(xml_template("P", location("a", "t[id] &lt;= 5") + location("c", "", "committed") + location("d"), "a",
                             transition("a", "c",
                                        {{"select", "i : int[0,1]"},
                                         {"guard", "t[i] &gt;= 1 &amp;&amp; cells[i] &lt; 3"},
                                         {"synchronisation", "go!"},
                                         {"assignment", "cells[i]++, bump(local), seen_any = true"}}) +
                                 transition("a", "d", {{"guard", "local == 2"}, {"synchronisation", "go?"}}) +
                                 transition("c", "a", {{"assignment", "t[id] = 0"}}),
                             "int[0,2] local = 1; bool seen;"))
        .insert(std::string("<template><name>P</name>").size(), "<parameter>const int[0,1] id</parameter>"),
    "Q0 = P(0); Q1 = P(1);\nsystem Q0, Q1;");

struct declared
{
    const char* name;
    int32_t min;
    int32_t max;
};

// "vars" in the order of the declarations, each with the range it was declared with.
const declared language_vars[] = {
    {"n", 0, 3},          {"b", 0, 1},          {"cells[0]", -2, 3},      {"cells[1]", -2, 3},
    {"cells[2]", -2, 3},  {"flags[0]", 0, 1},   {"flags[1]", 0, 1},       {"flags[2]", 0, 1},
    {"flags[3]", 0, 1},   {"grid[0][0]", 1, 9}, {"grid[0][1]", 1, 9},     {"grid[1][0]", 1, 9},
    {"grid[1][1]", 1, 9}, {"recs[0].lo", 0, 5}, {"recs[0].on", 0, 1},     {"recs[0].neg", -10, -5},
    {"recs[1].lo", 0, 5}, {"recs[1].on", 0, 1}, {"recs[1].neg", -10, -5}, {"plain", -32768, 32767},
    {"Q0.local", 0, 2},   {"Q0.seen", 0, 1},    {"Q1.local", 0, 2},       {"Q1.seen", 0, 1},
};

const int32_t initial_vars[] = {1, 1, 0, 1, 2, 1, 0, 1, 0, 1, 2, 3, 4, 1, 1, -7, 2, 0, -6, -4, 1, 0, 1, 0};

std::string list_of(const std::vector<int32_t>& values)
{
    std::string text = "[";
    for (size_t k = 0; k < values.size(); ++k) {
        text += (k == 0 ? "" : ",") + std::to_string(values[k]);
    }
    return text + "]";
}

std::string out_of_range(const declared& variable, int64_t value)
{
    return "$State_inconsistent_with_current_system: \"vars\" gives " + std::string(variable.name) + " the value " +
           std::to_string(value) + ", outside its range [" + std::to_string(variable.min) + "," +
           std::to_string(variable.max) + "]";
}

// A state form of the model: the state object with the given "vars", read and written back.
using round_trip = std::function<std::string(const std::vector<int32_t>& vars)>;

// Every variable at each end of its range reads back as sent; one past either end is refused
// with the text that names it.
void every_value_is_taken_or_refused(const round_trip& read_back)
{
    const std::vector<int32_t> initial(std::begin(initial_vars), std::end(initial_vars));
    ASSERT_EQ(std::size(language_vars), initial.size());
    EXPECT_NE(std::string::npos, read_back(initial).find("\"vars\":" + list_of(initial)));
    for (size_t k = 0; k < initial.size(); ++k) {
        const declared& variable = language_vars[k];
        SCOPED_TRACE(variable.name);
        for (const int32_t value : {variable.min, variable.max}) {
            std::vector<int32_t> vars = initial;
            vars[k] = value;
            EXPECT_NE(std::string::npos, read_back(vars).find("\"vars\":" + list_of(vars))) << value;
        }
        for (const int64_t value : {int64_t{variable.min} - 1, int64_t{variable.max} + 1}) {
            std::vector<int32_t> vars = initial;
            vars[k] = static_cast<int32_t>(value);
            try {
                read_back(vars);
                ADD_FAILURE() << value << " taken";
            } catch (const protocol::ProtocolError& e) {
                EXPECT_EQ(out_of_range(variable, value), e.what());
            }
        }
    }
}

TEST(ClientStateValues, ASymbolicStateHoldsEveryValueInItsRangeAndNoOther)
{
    loaded_model model(language_model);
    every_value_is_taken_or_refused([&model](const std::vector<int32_t>& vars) {
        return written(*model.read(R"({"locs":[0,0],"dbm":[],"vars":)" + list_of(vars) + "}"));
    });
}

// The concrete form's state at its initial locations and clock values.
std::string concrete_state(const std::string& vars, const std::string& clocks = "[0,0,0,0]")
{
    return R"({"locs":[0,0],"vars":)" + vars + R"(,"fpvars":[],"clocks":)" + clocks +
           R"(,"lim":{"max":5,"strict":false}})";
}

TEST(ClientStateValues, AConcreteStateHoldsEveryValueInItsRangeAndNoOther)
{
    loaded_model model(language_model);
    every_value_is_taken_or_refused([&model](const std::vector<int32_t>& vars) {
        return concrete_json_testing::written(*concrete_json_testing::read(model, concrete_state(list_of(vars))));
    });
}

TEST(ClientStateValues, AListOfAnotherLengthIsNoStateOfTheModel)
{
    loaded_model model(language_model);
    const std::vector<int32_t> initial(std::begin(initial_vars), std::end(initial_vars));
    std::vector<int32_t> shorter = initial;
    shorter.pop_back();
    std::vector<int32_t> longer = initial;
    longer.push_back(0);
    const struct
    {
        std::vector<int32_t> vars;
        const char* count;
    } cases[] = {{{}, "0 values"}, {{1}, "1 value"}, {shorter, "23 values"}, {longer, "25 values"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        try {
            model.read(R"({"locs":[0,0],"dbm":[],"vars":)" + list_of(c.vars) + "}");
            ADD_FAILURE() << "symbolic state taken";
        } catch (const protocol::ProtocolError& e) {
            EXPECT_EQ("$State_inconsistent_with_current_system: \"vars\" holds " + std::string(c.count) +
                          " where 24 are due, one for each integer and boolean variable",
                      e.what());
        }
        // The concrete form's count is checked first, and ends the server as documented.
        EXPECT_THROW(concrete_json_testing::read(model, concrete_state(list_of(c.vars))), FatalError);
    }
}

// Clocks are read against the reference clock, which is always 0; the others may hold any
// value (a negative rate takes a clock below 0, and the server writes it so).
TEST(ClientStateValues, AConcreteStateHoldsTheReferenceClockAtZero)
{
    loaded_model model(language_model);
    const std::string initial = list_of(std::vector<int32_t>(std::begin(initial_vars), std::end(initial_vars)));
    const struct
    {
        const char* clocks;
        const char* refusal;  // null: taken
    } cases[] = {
        {"[0,0,0,0]", nullptr},
        {"[-0.0,2.5,0,1]", nullptr},
        {"[0,0,-3,Infinity]", nullptr},
        {"[1,0,0,0]", "the value 1, it is always 0"},
        {"[-0.5,0,0,0]", "the value -0.5, it is always 0"},
        {"[Infinity,0,0,0]", "the value Infinity, it is always 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clocks);
        try {
            concrete_json_testing::read(model, concrete_state(initial, c.clocks));
            EXPECT_EQ(nullptr, c.refusal);
        } catch (const protocol::ProtocolError& e) {
            ASSERT_NE(nullptr, c.refusal);
            EXPECT_EQ("$State_inconsistent_with_current_system: \"clocks\" gives the reference clock #t(0) " +
                          std::string(c.refusal),
                      e.what());
        }
    }
}

// P spawns T(2) once x reaches 1; an instance of T holds its parameter a in [0,7] and k in
// [0,20], after the global variables declared.
std::string spawning_model(const std::string& declared)
{
    return nta("dynamic T(int[0,7] a); clock x; " + declared,
               xml_template("P", location("a", "x &lt;= 2") + location("b"), "a",
                            transition("a", "b", {{"guard", "x &gt;= 1"}, {"assignment", "spawn T(2)"}})) +
                   std::string(xml_template("T", location("s"), "s", "", "int[0,20] k = 10;"))
                       .insert(std::string("<template><name>T</name>").size(), "<parameter>int[0,7] a</parameter>"),
               "system P;");
}

// The variables of a process created at run time travel after the static ones; a value
// outside the range of the instance's variable is refused as a static one is.
TEST(ClientStateValues, AnInstanceCreatedAtRunTimeHoldsOnlyValuesInItsRanges)
{
    loaded_model model(spawning_model("int n = 1;"));
    System& system = model.system();
    std::unique_ptr<ConcreteState> state = model.session.initial_concrete_state();
    const std::shared_ptr<Edge>& spawning = system.layout().processes[0]->outgoing[0].at(0);
    state->setLocation(0, spawning->target);
    concrete_json_testing::apply_updates_of(system, *state, *spawning);
    ASSERT_EQ(1u, system.dynamicParts().processes.size());
    ASSERT_EQ(2u, system.dynamicParts().intVariables.size());

    const std::string text = concrete_json_testing::written(*state);
    const std::string vars = R"("vars":[1,2,10])";
    ASSERT_NE(std::string::npos, text.find(vars)) << text;
    const struct
    {
        std::string vars;
        std::string refusal;  // empty: taken
    } cases[] = {
        {R"("vars":[1,7,20])", ""},
        {R"("vars":[1,0,0])", ""},
        {R"("vars":[1,8,10])", "the value 8, outside its range [0,7]"},
        {R"("vars":[1,2,-1])", "the value -1, outside its range [0,20]"},
        {R"("vars":[1,2,21])", "the value 21, outside its range [0,20]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vars);
        std::string sent = text;
        sent.replace(sent.find(vars), vars.size(), c.vars);
        try {
            EXPECT_EQ(sent, concrete_json_testing::written(*concrete_json_testing::read(model, sent)));
            EXPECT_EQ("", c.refusal);
        } catch (const protocol::ProtocolError& e) {
            EXPECT_NE("", c.refusal);
            const std::string message = e.what();
            EXPECT_EQ(0u, message.find("$State_inconsistent_with_current_system: \"vars\" gives ")) << message;
            EXPECT_NE(std::string::npos, message.find(c.refusal)) << message;
        }
    }
}

// A query over instances created at run time adds helper variables after the model's own,
// which the symbolic form lists from then on: a state written before them is still taken
// (the helpers keep their values), and one written after them too; fewer values than the
// model's own, or more than all of them, are not.
TEST(ClientStateValues, ASymbolicStateMayLeaveOutTheHelpersOfQueries)
{
    loaded_model model(spawning_model("int[0,3] n = 1; bool b;"));
    const std::string before = written(*model.initial());
    ASSERT_NE(std::string::npos, before.find(R"("vars":[1,0])")) << before;
    model.session.check_query("Pr[<=3](<> exists(t : T) (t.k == 10))");
    const std::string after = written(*model.initial());
    const std::size_t helpers = model.system().layout().intVariables.size() - 2;
    ASSERT_LT(0u, helpers) << after;

    EXPECT_EQ(after, written(*model.read(before)));
    EXPECT_EQ(after, written(*model.read(after)));
    std::string too_many = "[1,0";
    for (std::size_t k = 0; k <= helpers; ++k) too_many += ",0";
    too_many += "]";
    for (const std::string& vars : {std::string("[1]"), too_many}) {
        std::string text = before;
        text.replace(text.find("[1,0]"), 5, vars);
        try {
            model.read(text);
            ADD_FAILURE() << vars << " taken";
        } catch (const protocol::ProtocolError& e) {
            EXPECT_NE(std::string::npos, std::string(e.what()).find("helpers of queries, may be left out")) << e.what();
        }
    }
}

}  // namespace
}  // namespace client_state_values_test
