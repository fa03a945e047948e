// Update blocks run as straight code on the state instead of by the interpreter, against the
// interpreter itself: random updates of one to three assignments over a model with every
// integer kind (array elements at computed indices and by a remainder, records, a 2-D array,
// packed booleans, a meta variable, calls of functions with reference parameters, wrapping
// arithmetic) on random states must give the same value or the same fault and leave the same
// state behind, whether the update was read as straight code or not.
#include "checker/tests/compiled_model.h"
#include "checker/tests/random_states.h"
#include "model/edge.h"
#include "model/process.h"
#include "model/program_expression.h"
#include "model/symbolic_eval_context.h"
#include "model/symbolic_state.h"
#include "model/variable.h"
#include "vm/straight_update.h"
#include "vm/tests/random_blocks.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <typeinfo>
#include <utility>

namespace straight_update {

using checker_testing::CompiledModel;
using checker_testing::randomiseState;
using random_blocks::Generator;
using random_blocks::InterpreterContext;
using random_blocks::outcome;

// The shared declarations, and a queue kept as the train gate keeps it, and functions that
// write through a reference parameter or a queue.
const char* const updateDeclarations = R"(
int[0,5] len;
int[-2147483647 - 1,2147483647] wide;
void bump(int &amp;r) { r++; }
void enqueue(int e) { a[(v + len) % 5] = e; len = len + 1; }
void shift() { for (i : int[0,3]) a[i] = a[i + 1]; len--; })";

std::string escaped(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

// The model with one edge of template U whose update is the given text.
std::string modelWithUpdate(const std::string& update)
{
    return std::string("<nta>\n<declaration>") + random_blocks::declarations + updateDeclarations + "</declaration>\n" +
           random_blocks::processTemplate +
           "\n<template><name>U</name><location id=\"u\"><name>L</name></location><init ref=\"u\"/>"
           "<transition><source ref=\"u\"/><target ref=\"u\"/><label kind=\"assignment\">" +
           escaped(update) + "</label></transition></template>\n<system>system P, U;</system>\n</nta>";
}

// Random assignments over the model: to plain and bounded integers, elements at computed
// indices and at a remainder of a sum, record fields, a 2-D array, packed booleans, the meta
// variable, compound assignments and increments, and calls.
class UpdateGenerator
{
public:
    explicit UpdateGenerator(std::mt19937& random) : random(random), expressions(random) {}

    std::string update()
    {
        std::string text = assignment();
        for (int more = pick(3); more > 0; --more) {
            text += ", " + assignment();
        }
        // An update names no other process's variables or locations: the expressions' names
        // of those become global ones.
        const char* const renamed[][2] = {
            {"P(0).local", "len"},  {"P(1).local", "wide"}, {"P(2).local", "v"},
            {"P(0).B", "flags[0]"}, {"P(1).B", "flags[1]"}, {"P(2).B", "flags[2]"},
        };
        for (const auto& [from, to] : renamed) {
            for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
                text.replace(at, std::string(from).size(), to);
            }
        }
        return text;
    }

private:
    std::string assignment()
    {
        const auto e = [this] { return expressions.integer(pick(3)); };
        switch (pick(16)) {
        case 0: return "v = " + e();
        case 1: return "a[" + e() + "] = " + e();
        case 2: return "a[(v + len) % 5] = " + e();
        case 3: return "len = len " + std::string(pick(2) == 0 ? "+" : "-") + " 1";
        case 4: return "a[" + e() + "] " + (pick(2) == 0 ? "+= " : "-= ") + e();
        case 5: return std::string(pick(2) == 0 ? "v" : "a[" + e() + "]") + (pick(2) == 0 ? "++" : "--");
        case 6: return "recs[" + e() + "].x = " + e();
        case 7: return "grid[" + e() + "][" + e() + "] = " + e();
        case 8: return "flags[" + e() + "] = " + expressions.boolean(1);
        case 9: return "m = " + e();
        case 10: return "bump(a[" + e() + "])";
        case 11: return pick(2) == 0 ? "enqueue(" + e() + ")" : "shift()";
        case 12: return "wide = wide * " + e() + " + 2147483647";
        case 13: return "wide = " + e() + (pick(2) == 0 ? " / " : " % ") + e();
        case 14:
            return pick(2) == 0 ? "grid[" + e() + "] = grid[" + e() + "]" : "recs[" + e() + "] = recs[" + e() + "]";
        default: return "len = (len + " + e() + ") % 5";
        }
    }

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }

    std::mt19937& random;
    Generator expressions;
};

// The update of the one edge of U.
Expression& updateOf(const System& system)
{
    return *system.layout().processes.back()->edges.front()->assign;
}

// Whether the update's block is read as straight code.
bool readsStraight(const Expression& e)
{
    const auto* block = dynamic_cast<const ProgramExpression*>(&e);
    return block != nullptr && typeid(*block) == typeid(ProgramExpression) &&
           vm::StraightUpdate::read(*block->program, static_cast<uint32_t>(block->entry)) != nullptr;
}

// Compares the update on random states, the interpreter first and then the straight code,
// and again the other way round; counts the values and faults compared.
void compareOnRandomStates(CompiledModel& compiled, std::mt19937& random, int states, int& values, int& faults)
{
    const System& system = *compiled.system;
    Expression& update = updateOf(system);
    SymbolicState* state = compiled.system->createInitialState();
    for (int s = 0; s < states; ++s) {
        randomiseState(*state, system, random, -3, 6);
        const std::string expected = outcome<InterpreterContext>(update, *state, system);
        ASSERT_EQ(outcome<SymbolicEvalContext>(update, *state, system), expected) << "state " << s;
        ASSERT_EQ(outcome<InterpreterContext>(update, *state, system), expected) << "state " << s;
        const bool valued = expected[0] == '-' || (expected[0] >= '0' && expected[0] <= '9');
        (valued ? values : faults) += 1;
    }
    state->release();
}

TEST(StraightUpdate, AgreesWithTheInterpreterOnRandomUpdatesAndStates)
{
    std::mt19937 random(5077);
    UpdateGenerator generator(random);
    int straight = 0;
    int updates = 0;
    int values = 0;
    int faults = 0;
    for (int n = 0; n < 300; ++n) {
        const std::string text = generator.update();
        SCOPED_TRACE(text);
        std::unique_ptr<CompiledModel> compiled;
        try {
            compiled = std::make_unique<CompiledModel>(modelWithUpdate(text), false);
        } catch (const std::exception&) {
            continue;  // refused when compiled (a constant index out of its array)
        }
        ++updates;
        straight += readsStraight(updateOf(*compiled->system)) ? 1 : 0;
        compareOnRandomStates(*compiled, random, 20, values, faults);
    }
    // Many updates are read as straight code, and both values and faults were compared.
    EXPECT_GT(updates, 200);
    EXPECT_GT(straight, updates / 6);
    EXPECT_GT(values, 1000);
    EXPECT_GT(faults, 1000);
}

// The queue's updates and other straight ones are read, and agree with the interpreter where
// the queue is full or empty (a value out of range after earlier writes of the same update)
// and where an index, divisor or value fails; updates with calls, meta variables, branches
// or packed booleans stay with the interpreter.
TEST(StraightUpdate, ReadsTheQueuesUpdatesAndAgreesOnTheirFaults)
{
    const char* const straight[] = {
        "a[(v + len) % 5] = 1, len = len + 1",
        "v = (v + 1) % 5, len = len - 1",
        "a[(v + len - 1) % 5] = a[v], a[v] = 0, v = v + 1",
        "len = len + 1, a[(v + len) % 5] = len",
        "v = a[v], a[v] = v, v = -v",
        "recs[v].x = grid[1][len % 3], grid[v % 2][len % 3] += 2",
        "wide = wide * 65536 + 2147483647, wide = wide / (v - 1)",
        "a[v]++, a[v]--, len -= v",
        "v++, len--",
        "v = len * 2 - wide",
        "grid[v % 2] = grid[1], grid[0][len % 3] = v",
        "recs[v] = recs[len % 3]",
    };
    const char* const interpreted[] = {
        "enqueue(3)", "bump(a[v])", "m = v", "v = len > 2 ? 1 : 0", "flags[v] = true",
    };
    std::mt19937 random(1931);
    int values = 0;
    int faults = 0;
    using Texts = std::span<const char* const>;
    for (const auto& [texts, read] : {std::pair{Texts(straight), true}, std::pair{Texts(interpreted), false}}) {
        for (const char* text : texts) {
            SCOPED_TRACE(text);
            CompiledModel compiled(modelWithUpdate(text), false);
            EXPECT_EQ(readsStraight(updateOf(*compiled.system)), read);
            compareOnRandomStates(compiled, random, 200, values, faults);
        }
    }
    EXPECT_GT(values, 1000);
    EXPECT_GT(faults, 500);
}

}  // namespace straight_update
