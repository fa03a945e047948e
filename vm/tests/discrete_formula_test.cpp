// The discrete formulas the query stage tests instead of running the interpreter, against the
// interpreter itself: state formulas over a model with template parameters, integer, bounded
// and boolean variables, arrays, records, process locations chosen by index and nested
// quantifiers, on random states and on a grid of Fischer's states. Formulas with clocks,
// calls, meta variables or arrays indexed by variables get no formula, and the query stage
// answers them (faults included) as the interpreter does.
#include "checker/tests/compiled_model.h"
#include "checker/tests/random_states.h"
#include "model/symbolic_eval_context.h"
#include "model/symbolic_state.h"
#include "model/variable.h"
#include "pipeline/copy_filters.h"
#include "pipeline/keys.h"
#include "tests/support/paths.h"
#include "vm/discrete_formula.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using checker_testing::CompiledModel;
using checker_testing::randomiseState;
using pipeline::Successor;

// Three processes of P by id, two of Q with different constants, and shared variables of
// every integer kind.
const char* const richModel = R"(<nta>
<declaration>const int N = 3;
typedef int[0,N-1] id_t;
int[-3,5] v;
int a[4];
bool flags[5];
meta int m;
struct { int x; bool y; } rec;
int f(int z) { return z + 1; }</declaration>
<template><name>P</name><parameter>const id_t pid</parameter>
<declaration>clock x; int[0,3] local;</declaration>
<location id="a"><name>A</name></location>
<location id="b"><name>B</name></location>
<location id="c"><name>C</name></location>
<init ref="a"/>
<transition><source ref="a"/><target ref="b"/><label kind="guard">local &lt; 3</label><label kind="assignment">local++, x = 0</label></transition>
<transition><source ref="b"/><target ref="c"/></transition>
<transition><source ref="c"/><target ref="a"/></transition>
</template>
<template><name>Q</name><parameter>const int k</parameter>
<location id="s"><name>S</name></location>
<location id="t"><name>T</name></location>
<init ref="s"/>
<transition><source ref="s"/><target ref="t"/><label kind="assignment">v = k - 3</label></transition>
</template>
<system>Q1 = Q(2);
Q2 = Q(5);
system P, Q1, Q2;</system>
</nta>)";

struct Case
{
    const char* formula;
    bool compiled;  // inside the fragment
};

const Case richCases[] = {
    {"true", true},
    {"false", true},
    {"P(1).B", true},
    {"v", true},
    {"forall (i : id_t) forall (j : id_t) P(i).B && P(j).B imply i == j", true},
    {"forall (i : id_t) forall (j : id_t) P(i).C && P(j).C imply i == j", true},
    {"forall (i : id_t) forall (j : id_t) i != j imply !(P(i).B && P(j).B)", true},
    {"exists (i : id_t) exists (j : id_t) i != j && P(i).C && P(j).C", true},
    {"forall (i : id_t) forall (j : id_t) (P(i).B || P(i).C) && (P(j).B || P(j).C) imply i == j", true},
    {"forall (i : id_t) forall (j : id_t) P(i).B && Q1.T && P(j).B imply i == j", true},
    {"forall (i : id_t) !P(i).C", true},
    {"exists (i : id_t) P(i).C && P(i).local == i", true},
    {"forall (i : id_t) a[i] >= v || P(i).A", true},
    {"forall (i : id_t) (flags[i] ? a[i] : -a[i]) <= v + i", true},
    {"exists (i : id_t) forall (j : id_t) i == j || a[i] > a[j]", true},
    {"exists (i : int[0,2]) forall (j : int[1,3]) a[j - 1] != i * 2 - 1", true},
    {"(sum (i : id_t) P(i).B) <= 1", true},
    {"P(0).B + P(1).B + P(2).B >= 2", true},
    {"Q1.S imply (v * 2 - a[0] != 3 && !flags[4])", true},
    {"Q2.T xor v > 1", true},
    {"rec.x < rec.y + 2 && rec.y == flags[2]", true},
    {"(v < 0 ? -v : v) > 1 || a[3] == 0", true},
    {"(P(0).B ? 1 : 0) + (Q1.T && v > 0 ? 2 : 0) != 2", true},
    {"v <= 2 && 3 < a[1] || !(a[2] == -1) && 0 <= P(2).local", true},
    {"(a[0] & 3) == (a[1] | 1) || (a[2] ^ a[3]) > 2", true},
    {"Q1.S == Q2.S && (P(0).A != P(1).A)", true},
    // A long chain is read in a loop; a long sum would be evaluated by deep recursion.
    {"forall (i : int[0,2099]) v != i - 5 || a[0] == i", true},
    {"(sum (i : int[0,2099]) v) > 0", false},
    // Outside the fragment: a clock, a call, a meta variable, an array indexed by a variable.
    {"P(0).B && P(0).x > 1", false},
    {"f(v) > 2", false},
    {"m > 0 || P(0).A", false},
    {"a[v + 1] > 0", false},
    {"a[3] % 2 == 0", false},
    {"exists (i : id_t) f(i) > 2", false},
    {"forall (i : id_t) a[v] != i", false},
    {"flags[v + 1] || rec.y", false},
    {"(v > 0 ? a[v] : a[0]) > 1", false},
};

// An inline if whose condition reads a clock has no one value over a zone: such formulas
// are refused before any engine, compiled formula or interpreter, could answer them.
TEST(DiscreteFormula, AnInlineIfOnAClockIsRefusedBeforeItCouldBeCompiled)
{
    CompiledModel model(richModel, false);
    for (const char* text : {"(P(0).x > 1 ? 1 : 0) > 0", "exists (i : id_t) (P(i).x <= 2 ? v : 0) == 1",
                             "P(1).B && (P(1).x - P(2).x < 1 ? 1 : 0) == 0"}) {
        EXPECT_THROW(model.formula(text), std::runtime_error) << text;
        model.doc.errors.clear();
    }
}

// The interpreter's answer on a copy of state (a clock constraint restricts the zone), or
// the text of its fault.
std::string interpreted(Expression& e, SymbolicState& state)
{
    SymbolicState* copy = state.clone();
    SymbolicEvalContext context(copy);
    std::string answer;
    try {
        answer = e.evaluate(context) != 0 ? "true" : "false";
    } catch (const std::exception& fault) {
        answer = fault.what();
    }
    copy->release();
    return answer;
}

// The query stage's answer on a copy of state (the stage takes the state over), or its fault.
std::string filtered(pipeline::QueryFilter& query, SymbolicState& state)
{
    struct Sink : pipeline::Sink<Successor>
    {
        bool reached = false;
        bool put(Successor* x) override
        {
            reached = true;
            x->state->release();
            return true;
        }
    } sink;
    query.connect(&sink);
    Successor x{state.clone(), Transition(pipeline::emptyTransition()), nullptr};
    try {
        query.put(&x);
    } catch (const std::exception& fault) {
        return fault.what();
    }
    return sink.reached ? "true" : "false";
}

TEST(DiscreteFormula, AgreesWithTheInterpreterOnRandomStates)
{
    CompiledModel model(richModel, false);
    std::mt19937 random(139);
    SymbolicState* state = model.system->createInitialState();
    state->zone.delay();  // x > 1 is possible
    for (const Case& c : richCases) {
        SCOPED_TRACE(c.formula);
        const std::shared_ptr<Expression> positive = model.formula(c.formula);
        for (const std::shared_ptr<Expression>& e : {positive, negation(positive)}) {
            const std::unique_ptr<vm::DiscreteFormula> formula = vm::DiscreteFormula::compile(*e);
            ASSERT_EQ(formula != nullptr, c.compiled);
            pipeline::QueryFilter query;
            pipeline::send(query, pipeline::key::EXPRESSION, e);
            int held = 0;
            for (int n = 0; n < 400; ++n) {
                randomiseState(*state, *model.system, random, -4, 6);
                const std::string expected = interpreted(*e, *state);
                if (formula != nullptr) {
                    ASSERT_EQ(formula->holds(*state) ? "true" : "false", expected) << "state " << n;
                }
                ASSERT_EQ(filtered(query, *state), expected) << "state " << n;
                held += expected == "true" ? 1 : 0;
            }
            // Both answers occur, except for the constants.
            if (c.compiled && std::string(c.formula) != "true" && std::string(c.formula) != "false") {
                EXPECT_GT(held, 0);
                EXPECT_LT(held, 400);
            }
        }
    }
    state->release();
}

// The states of Fischer's protocol with six processes: every vector of locations, with the
// lock free, held by the first, a middle and the last process, for the mutual exclusion
// query and its relatives.
TEST(DiscreteFormula, AgreesWithTheInterpreterOnEveryFischerState)
{
    CompiledModel model(tolmar_test::sourcePath("tests/models/fischer.xml"), true);
    const System& system = *model.system;
    const char* const formulas[] = {
        "forall (i : id_t) forall (j : id_t) P(i).cs && P(j).cs imply i == j",
        "exists (i : id_t) P(i).cs && id != i",
        "forall (i : id_t) P(i).wait imply id > 0",
        "forall (i : id_t) forall (j : id_t) forall (k : id_t) P(i).req && P(j).req && P(k).req imply i == j || j == k || i == k",
    };
    SymbolicState* state = model.system->createInitialState();
    const size_t processes = system.layout().processes.size();
    ASSERT_EQ(processes, 6U);
    for (const char* text : formulas) {
        SCOPED_TRACE(text);
        const std::shared_ptr<Expression> positive = model.formula(text);
        for (const std::shared_ptr<Expression>& e : {positive, negation(positive)}) {
            const std::unique_ptr<vm::DiscreteFormula> formula = vm::DiscreteFormula::compile(*e);
            ASSERT_NE(formula, nullptr);
            // 4^6 location vectors times four values of the lock.
            size_t combinations = 1;
            for (size_t p = 0; p < processes; ++p) combinations *= system.layout().processes[p]->locations.size();
            for (size_t code = 0; code < combinations; ++code) {
                size_t rest = code;
                for (size_t p = 0; p < processes; ++p) {
                    const std::vector<Location*>& locations = system.layout().processes[p]->locations;
                    state->locations[p] = locations[rest % locations.size()];
                    rest /= locations.size();
                }
                for (const int32_t lock : {0, 1, 3, 6}) {
                    for (Variable* variable : system.layout().variables) {
                        const Variable& v = *variable;
                        if (typeid(v) == typeid(StateVariable)) {
                            state->intValues[static_cast<const StateVariable&>(v).slot] = lock;
                        }
                    }
                    SymbolicEvalContext context(state);  // no clocks: the zone stays
                    ASSERT_EQ(formula->holds(*state), e->evaluate(context) != 0)
                        << "locations " << code << ", id " << lock;
                }
            }
        }
    }
    state->release();
}

}  // namespace
