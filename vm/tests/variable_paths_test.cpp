// The interpreter reads and writes a function's own-valued variables (parameters, locals) and
// plain state integers itself instead of through the variables' calls, and on a plain
// context the state's integers without the context's calls. Random straight-line code with
// loops, arrays indexed by expressions, references (an address held in a local), increments,
// copies of cells and writes out of range runs on two systems that differ only there: in
// the second every such variable is of a derived class that behaves the same but takes the
// calls, on a context of a derived class that the interpreter must ask. Both must end alike:
// the same value or the same error at the same instruction, and the same state and locals
// afterwards, the mark of interned integers dropped alike. Only the first takes the fused
// shapes (sequences run as one step, vm/internal/fused_shapes.h), which count the
// instructions they stand for: a run that reaches halt has counted as many on both.
#include "program_testing.h"

#include "model/exceptions.h"
#include "model/system.h"
#include "model/variable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using vm_testing::ProgramBench;

// Same behaviour, another class (kind Other): the interpreter takes the variables' calls for them.
using CalledStateVariable = vm_testing::Derived<StateVariable>;
using CalledMetaVariable = vm_testing::Derived<SystemMetaVariable>;

// Same behaviour, another class: the interpreter takes the context's calls for the state.
class CalledContext final : public EvaluationContext
{
public:
    using EvaluationContext::EvaluationContext;
};

constexpr int cells = 4;

// The variable indices of the layout; both systems number them alike.
struct Layout
{
    std::vector<int32_t> stateScalars;  // [0, 10] and [-5, 5]
    std::vector<int32_t> localScalars;  // own-valued [0, 10] and [-100, 100]
    int32_t contextMeta = 0;            // a meta variable that is not own-valued, [0, 10]
    int32_t stateArray = 0;             // cells state integers [0, 5]
    int32_t localArray = 0;             // cells own-valued [-3, 3]
    int32_t reference = 0;              // own-valued, holds the address of a state scalar
    int32_t counter = 0;                // own-valued loop counter [0, 10]
};

struct Bench
{
    Layout layout;
    // The stand-ins the system's table points at (the system still owns what they replace,
    // which its other lists point at).
    std::vector<std::shared_ptr<Variable>> standIns;
    ProgramBench b;

    explicit Bench(bool called) : b([this, called](System& s) { build(s, called); })
    {
        if (called) {
            b.context = std::make_unique<CalledContext>(b.state.get(), nullptr);
        }
        // A mark that any write drops.
        b.state->internedIntegers.epoch = 1;
    }

    void build(System& s, bool called)
    {
        const auto state = [&](const std::string& name, int32_t min, int32_t max) {
            const int32_t index = s.makeStateVariable(name, min, max, min < 0 ? 0 : min, false)->index;
            if (called) {
                const auto& old = static_cast<const StateVariable&>(*s.layout().variables[static_cast<size_t>(index)]);
                vm_testing::standIn(
                    s, index, std::make_shared<CalledStateVariable>(old.name, old.min, old.max, old.initial, old.slot),
                    standIns);
            }
            return index;
        };
        const auto local = [&](const std::string& name, int32_t min, int32_t max) {
            const int32_t index = s.makeSystemMetaVariable(name, true, min, max, 0, false)->index;
            if (called) {
                const auto& old =
                    static_cast<const SystemMetaVariable&>(*s.layout().variables[static_cast<size_t>(index)]);
                auto fresh = std::make_shared<CalledMetaVariable>(name, true, old.min, old.max, old.initial);
                fresh->value = old.value;
                vm_testing::standIn(s, index, std::move(fresh), standIns);
            }
            return index;
        };
        layout.stateScalars = {state("sa", 0, 10), state("sb", -5, 5)};
        layout.localScalars = {local("la", 0, 10), local("lb", -100, 100)};
        layout.contextMeta = s.makeSystemMetaVariable("cm", false, 0, 10, 0, false)->index;
        layout.stateArray = state("s[0]", 0, 5);
        for (int i = 1; i < cells; ++i) {
            state("s[" + std::to_string(i) + "]", 0, 5);
        }
        layout.localArray = local("l[0]", -3, 3);
        for (int i = 1; i < cells; ++i) {
            local("l[" + std::to_string(i) + "]", -3, 3);
        }
        layout.reference = local("r", -1000, 1000);
        layout.counter = local("k", 0, 10);
    }

    // Every variable of the layout, in index order.
    std::vector<int32_t> all() const
    {
        std::vector<int32_t> indices = layout.stateScalars;
        indices.insert(indices.end(), layout.localScalars.begin(), layout.localScalars.end());
        indices.push_back(layout.contextMeta);
        for (int i = 0; i < cells; ++i) {
            indices.push_back(layout.stateArray + i);
            indices.push_back(layout.localArray + i);
        }
        indices.push_back(layout.reference);
        indices.push_back(layout.counter);
        return indices;
    }
};

// Emits the same random code on both benches.
class Writer
{
public:
    Writer(Bench& fast, Bench& called, std::mt19937& random) : fast(fast), called(called), random(random) {}

    void emit(Opcode opcode, std::initializer_list<int32_t> arguments = {})
    {
        fast.b.emit(opcode, arguments);
        called.b.emit(opcode, arguments);
    }
    uint32_t label() const { return static_cast<uint32_t>(fast.b.program->label()); }
    void patch(uint32_t at, int32_t target)
    {
        fast.b.program->setWord(at + 1, target);
        called.b.program->setWord(at + 1, target);
    }

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }

    int32_t scalar()
    {
        const Layout& l = fast.layout;
        switch (pick(3)) {
        case 0: return l.stateScalars[static_cast<size_t>(pick(2))];
        case 1: return l.localScalars[static_cast<size_t>(pick(2))];
        default: return l.contextMeta;
        }
    }

    // Leaves the address of an array cell on the stack: the array's base (of the state
    // array alone when stateOnly) and an index expression that may leave the range.
    void cellAddress(int depth, bool stateOnly = false)
    {
        const Layout& l = fast.layout;
        emit(Opcode::push, {stateOnly || pick(2) == 0 ? l.stateArray : l.localArray});
        if (pick(3) == 0) {
            // a[v + c]
            emit(Opcode::lid, {scalar()});
            emit(Opcode::push, {pick(5) - 2});
            emit(Opcode::plus);
        } else {
            expression(depth + 1);
        }
        emit(Opcode::array, {cells, 1, 0});
    }

    // Pushes one int value.
    void expression(int depth = 0)
    {
        const int kinds = depth >= 3 ? 3 : 7;
        switch (pick(kinds)) {
        case 0: emit(Opcode::push, {pick(9) - 2}); break;
        case 1: emit(Opcode::lid, {scalar()}); break;
        case 2:
            emit(Opcode::push, {scalar()});
            emit(Opcode::load);
            break;
        case 3:
            cellAddress(depth);
            emit(Opcode::load);
            break;
        case 4:
            // Through a reference: the address kept in a local.
            emit(Opcode::lid, {fast.layout.reference});
            emit(Opcode::load);
            break;
        case 5: {
            // s++ or s-- (the old value), or s = s + c (the new one): the variable stepped, or
            // out of its range. Now and then the old value is another variable's, and so is
            // the value stepped.
            const int32_t stepped = scalar();
            if (pick(2) == 0) {
                const int32_t old = pick(4) == 0 ? scalar() : stepped;
                const int32_t delta = pick(2) == 0 ? 1 : -1;
                const int32_t from = pick(4) == 0 ? scalar() : stepped;
                emit(Opcode::lid, {old});
                step(stepped, delta, from);
            } else {
                emit(Opcode::push, {stepped});
                emit(Opcode::lid, {stepped});
                emit(Opcode::push, {pick(5) - 2});
                emit(Opcode::plus);
                emit(Opcode::store);
                emit(Opcode::load);
            }
            break;
        }
        default:
            expression(depth + 1);
            expression(depth + 1);
            emit(pick(2) == 0 ? Opcode::plus : Opcode::minus);
            break;
        }
    }

    // A statement that leaves the stack as it found it.
    void statement(int depth = 0)
    {
        const Layout& l = fast.layout;
        const int choice = pick(depth > 0 ? 8 : 10);
        switch (choice) {
        case 0:
        case 1:
        case 5:
        case 6:
            // v = e, a[i] = e, v += e or a[i] += e (a[i]++ on a cell): the address, the value,
            // the write.
            if (choice == 0 || choice == 5) {
                emit(Opcode::push, {scalar()});
            } else {
                cellAddress(0);
            }
            expression();
            emit(choice < 5 ? Opcode::store : Opcode::increment);
            emit(Opcode::pop);
            break;
        case 2:
            if (pick(2) == 0) {
                emit(Opcode::storeIPop, {scalar(), pick(14) - 2});
            } else {
                // v = v + c, or v = w + c, which may leave v's range.
                const int32_t v = scalar();
                const int32_t delta = pick(7) - 3;
                step(v, delta, pick(3) == 0 ? scalar() : v);
            }
            break;
        case 3:
            emit(Opcode::storeI, {scalar(), pick(14) - 2});
            emit(Opcode::pop);
            break;
        case 4:
            // r = &s, then *r = value.
            emit(Opcode::storeIPop, {l.reference, l.stateScalars[static_cast<size_t>(pick(2))]});
            emit(Opcode::lid, {l.reference});
            expression();
            emit(Opcode::store);
            emit(Opcode::pop);
            break;
        case 7: {
            // One variable or a pair of cells copied onto another, as whole-value assignment
            // does: the target address, then the source address. A pair starts in the state
            // array; its second cell may be the first local cell after it, never the reference.
            const int32_t n = 1 + pick(2);
            const bool shift = n == 1 && pick(3) == 0;
            if (shift) {
                queueShift();
            } else {
                for (int side = 0; side < 2; ++side) {
                    if (n == 1 && pick(2) == 0) {
                        emit(Opcode::push, {scalar()});
                    } else {
                        cellAddress(0, n == 2);
                    }
                }
            }
            if (!shift) {
                emit(Opcode::assignN, {n});
            }
            if (shift && pick(2) == 0) {
                // The target's address that assignN leaves, used: a[v] += 1.
                emit(Opcode::push, {1});
                emit(Opcode::increment);
            }
            emit(Opcode::pop);
            break;
        }
        case 8: {
            // while (k > 0) { k = k - 1; body }
            emit(Opcode::storeIPop, {l.counter, pick(4)});
            const uint32_t top = label();
            emit(Opcode::push, {0});
            emit(Opcode::lid, {l.counter});
            emit(Opcode::lt);
            const uint32_t exit = label();
            emit(Opcode::jmpz, {0});
            emit(Opcode::push, {l.counter});
            emit(Opcode::lid, {l.counter});
            emit(Opcode::push, {-1});
            emit(Opcode::plus);
            emit(Opcode::store);
            emit(Opcode::pop);
            statement(depth + 1);
            emit(Opcode::jmp, {static_cast<int32_t>(top)});
            patch(exit, static_cast<int32_t>(label()));
            break;
        }
        default: {
            // for (k = start; k < or <= or == bound; k = k + 1) body, the bound a constant or
            // a local that the body may change; k leaving its range ends the run.
            emit(Opcode::storeIPop, {l.counter, pick(3)});
            const uint32_t top = label();
            emit(Opcode::lid, {l.counter});
            if (pick(2) == 0) {
                emit(Opcode::push, {pick(5)});
            } else {
                emit(Opcode::lid, {l.localScalars[0]});
            }
            const Opcode relations[] = {Opcode::lt, Opcode::le, Opcode::eq};
            emit(relations[pick(3)]);
            const uint32_t exit = label();
            emit(Opcode::jmpz, {0});
            statement(depth + 1);
            // k = k + 1, or k++ as a statement.
            const bool postfix = pick(2) == 0;
            if (postfix) {
                emit(Opcode::lid, {l.counter});
            }
            step(l.counter, 1);
            if (postfix) {
                emit(Opcode::pop);
            }
            emit(Opcode::jmp, {static_cast<int32_t>(top)});
            patch(exit, static_cast<int32_t>(label()));
            break;
        }
        }
    }

    // a[v] = b[w + c], as a queue's shift writes it, leaving the address of a[v]; a negative
    // local cell copied into the state array leaves its range.
    void queueShift()
    {
        const Layout& l = fast.layout;
        emit(Opcode::storeIPop, {l.localArray + pick(cells), -pick(4)});
        emit(Opcode::push, {pick(2) == 0 ? l.stateArray : l.localArray});
        emit(Opcode::lid, {scalar()});
        emit(Opcode::array, {cells, 1, 0});
        emit(Opcode::push, {pick(2) == 0 ? l.stateArray : l.localArray});
        emit(Opcode::lid, {scalar()});
        emit(Opcode::push, {pick(3) - 1});
        emit(Opcode::plus);
        emit(Opcode::array, {cells, 1, 0});
        emit(Opcode::assignN, {1});
    }

private:
    // v = v + delta, the value dropped: the stack as it was.
    void step(int32_t v, int32_t delta) { step(v, delta, v); }
    // v = from + delta, the value dropped.
    void step(int32_t v, int32_t delta, int32_t from)
    {
        emit(Opcode::push, {v});
        emit(Opcode::lid, {from});
        emit(Opcode::push, {delta});
        emit(Opcode::plus);
        emit(Opcode::store);
        emit(Opcode::pop);
    }

    Bench& fast;
    Bench& called;
    std::mt19937& random;
};

struct Outcome
{
    std::string result;
    // The instructions counted by a run that reached halt.
    uint32_t instructions = 0;
    std::vector<int32_t> values;
    std::vector<int32_t> ints;
    std::vector<int32_t> metas;
    uint64_t internedEpoch = 0;
};

Outcome run(Bench& bench)
{
    Outcome outcome;
    try {
        outcome.result = "value " + std::to_string(bench.b.run());
        outcome.instructions = bench.b.program->countedInstructions();
    } catch (const CannotEvaluateExpression& error) {
        outcome.result = std::string("error at ") + std::to_string(error.getPosition().start) + ": " + error.what();
    }
    const System& system = *bench.b.h.system;
    for (const int32_t index : bench.all()) {
        outcome.values.push_back(system.variableAt(index)->getValue(*bench.b.context));
    }
    outcome.ints = bench.b.state->intValues;
    outcome.metas = bench.b.state->metaValues;
    outcome.internedEpoch = bench.b.state->internedIntegers.epoch;
    return outcome;
}

// Runs random programs on both benches and holds their outcomes equal; answers how many
// ended in an error. With queueShifts, a third of the statements are a queue's shift as a
// statement (the longest fused shape, its pop included).
int compareRandomPrograms(uint32_t seed, bool queueShifts)
{
    std::mt19937 random(seed);
    int failures = 0;
    for (int program = 0; program < 400; ++program) {
        Bench fast(false);
        Bench called(true);
        EXPECT_EQ(fast.all(), called.all());
        Writer writer(fast, called, random);
        // The reference starts at a state scalar.
        writer.emit(Opcode::storeIPop, {fast.layout.reference, fast.layout.stateScalars[0]});
        const int statements = 1 + writer.pick(10);
        for (int i = 0; i < statements; ++i) {
            if (queueShifts && writer.pick(3) == 0) {
                writer.queueShift();
                writer.emit(Opcode::pop);
            } else {
                writer.statement();
            }
        }
        writer.expression();
        writer.emit(Opcode::halt);
        const Outcome a = run(fast);
        const Outcome b = run(called);
        failures += a.result.rfind("error", 0) == 0 ? 1 : 0;
        EXPECT_EQ(a.result, b.result) << "program " << program;
        EXPECT_EQ(a.instructions, b.instructions) << "program " << program;
        EXPECT_EQ(a.values, b.values) << "program " << program;
        EXPECT_EQ(a.ints, b.ints) << "program " << program;
        EXPECT_EQ(a.metas, b.metas) << "program " << program;
        EXPECT_EQ(a.internedEpoch, b.internedEpoch) << "program " << program;
        if (::testing::Test::HasFailure()) {
            break;
        }
    }
    return failures;
}

TEST(VariablePathsTest, DirectReadsAndWritesAgreeWithTheVariablesCalls)
{
    const int failures = compareRandomPrograms(150, false);
    // Both endings are met: the random code reaches the range and index errors.
    EXPECT_GT(failures, 40);
    EXPECT_LT(failures, 360);
}

TEST(VariablePathsTest, QueueShiftsAgreeWithTheVariablesCalls)
{
    // Most shifts fail (an index from any scalar, a negative local cell copied into the state
    // array), but enough runs halt for their counts to be compared.
    const int failures = compareRandomPrograms(151, true);
    EXPECT_GT(failures, 40);
    EXPECT_LT(failures, 380);
}

}  // namespace
