// The random blocks that hold code read outside the interpreter against the interpreter: a
// model's global declarations with every integer kind (bounded and plain integers, arrays,
// packed booleans, constant arrays, records, a 2-D array, a meta variable, functions with
// value and reference parameters, locals, branches and a loop), a template of three
// processes with a local, a generator of random expressions over them, and a context whose
// evaluations run the interpreter. Shared by the tests of block formulas and of straight
// updates.
#pragma once

#include "model/symbolic_eval_context.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "model/variable.h"

#include <exception>
#include <random>
#include <string>
#include <typeinfo>

namespace random_blocks {

// The global declarations, as XML text.
inline const char* const declarations = R"(const int N = 3;
typedef int[0,N-1] id_t;
int[-3,5] v;
int a[5];
bool flags[4];
const int k[4] = {3, 1, 0, 2};
struct { int x; bool y; } recs[3];
int grid[2][3];
meta int m;
int f(int z) { return z + 1; }
int g(const int &amp;r) { return r * 2; }
int h(int i) { return a[i]; }
int rx(id_t i) { return recs[i].x - grid[1][i]; }
bool same(int i, int j) { return a[i] == a[j]; }
int twice(int i) { int t = a[i] * 2; return t - f(i); }
int[0,3] clamp(int z) { return z; }
int pick(int i) { if (i &gt; 0) return a[0]; return a[1]; }
int total() { int s = 0; for (i : int[0,4]) s += a[i]; return s; }
int meta_read() { return m + 1; })";

// The template P of the processes P(0), P(1), P(2), each with a local int[0,3] `local` and
// the locations A and B; the system lists it as `P`.
inline const char* const processTemplate = R"(<template><name>P</name><parameter>const id_t pid</parameter>
<declaration>int[0,3] local;</declaration>
<location id="a"><name>A</name></location>
<location id="b"><name>B</name></location>
<init ref="a"/>
<transition><source ref="a"/><target ref="b"/></transition>
</template>)";

// Random expressions of the model's language, integer- or boolean-valued.
class Generator
{
public:
    explicit Generator(std::mt19937& random) : random(random) {}

    std::string integer(int depth)
    {
        const int choice = pick(depth <= 0 ? 4 : 22);
        switch (choice) {
        case 0: return std::to_string(pick(10) - 3);
        case 1: return "v";
        case 2: return "P(" + std::to_string(pick(3)) + ").local";
        case 3: return "a[" + std::to_string(pick(5)) + "]";
        case 4: return "a[" + integer(depth - 1) + "]";
        case 5: return "k[" + integer(depth - 1) + "]";
        case 6: return "recs[" + integer(depth - 1) + "].x";
        case 7: return "(recs[" + integer(depth - 1) + "].y ? 1 : 0)";
        case 8: return "grid[" + integer(depth - 1) + "][" + integer(depth - 1) + "]";
        case 9: return "f(" + integer(depth - 1) + ")";
        case 10: return "g(" + (pick(2) == 0 ? std::string("v") : "a[" + integer(depth - 1) + "]") + ")";
        case 11: return "h(" + integer(depth - 1) + ")";
        case 12: return "rx(" + integer(depth - 1) + ")";
        case 13: return "twice(" + integer(depth - 1) + ")";
        case 14: return "clamp(" + integer(depth - 1) + ")";
        case 15: {
            const char* const calls[] = {"pick(", "total(", "meta_read("};
            const int which = pick(3);
            return std::string(calls[which]) + (which == 0 ? integer(depth - 1) : "") + ")";
        }
        case 16: return "(" + integer(depth - 1) + " + " + integer(depth - 1) + ")";
        case 17: return "(" + integer(depth - 1) + " - " + integer(depth - 1) + ")";
        case 18: return "(" + integer(depth - 1) + " * " + integer(depth - 1) + ")";
        case 19: return "(" + integer(depth - 1) + (pick(2) == 0 ? " / " : " % ") + integer(depth - 1) + ")";
        case 20: return "(" + boolean(depth - 1) + " ? " + integer(depth - 1) + " : " + integer(depth - 1) + ")";
        default: return "-" + integer(depth - 1);
        }
    }

    std::string boolean(int depth)
    {
        const char* const comparisons[] = {" < ", " <= ", " == ", " != ", " > ", " >= "};
        switch (pick(depth <= 0 ? 2 : 8)) {
        case 0: return "flags[" + std::to_string(pick(4)) + "]";
        case 1: return "P(" + std::to_string(pick(3)) + ").B";
        case 2: return "flags[" + integer(depth - 1) + "]";
        case 3: return "(" + boolean(depth - 1) + " && " + boolean(depth - 1) + ")";
        case 4: return "(" + boolean(depth - 1) + " || " + boolean(depth - 1) + ")";
        case 5: return "!" + boolean(depth - 1);
        case 6: return "same(" + integer(depth - 1) + ", " + integer(depth - 1) + ")";
        default: return "(" + integer(depth - 1) + comparisons[pick(6)] + integer(depth - 1) + ")";
        }
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }

    std::mt19937& random;
};

// A context that the blocks' shortcuts (formulas, straight updates) do not serve: its
// evaluations run the interpreter.
class InterpreterContext : public SymbolicEvalContext
{
public:
    using SymbolicEvalContext::SymbolicEvalContext;
};

// The value of e on a copy of state, or the text of its fault, followed by the integers and
// meta values of the state and the functions' frame variables afterwards.
template <typename Context>
std::string outcome(Expression& e, SymbolicState& state, const System& system)
{
    SymbolicState* copy = state.clone();
    Context context(copy);
    std::string answer;
    try {
        answer = std::to_string(e.evaluate(context));
    } catch (const std::exception& fault) {
        answer = fault.what();
    }
    answer += " | ints";
    for (const int32_t value : copy->intValues) {
        answer += " " + std::to_string(value);
    }
    answer += " | metas";
    for (const int32_t value : copy->metaValues) {
        answer += " " + std::to_string(value);
    }
    copy->release();
    answer += " | frames";
    for (Variable* variable : system.layout().variables) {
        const Variable& v = *variable;
        if (typeid(v) == typeid(SystemMetaVariable)) {
            answer += " " + std::to_string(static_cast<const SystemMetaVariable&>(v).value);
        }
    }
    return answer;
}

}  // namespace random_blocks
