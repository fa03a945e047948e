// The interpreter's speed: a two-variable guard and a queue's guard with a computed index
// evaluated through ProgramExpression, as the engines evaluate guards for every explored
// state, in the interpreter (/0) and read as formulas (/1), the queue's two updates in the
// interpreter (/0) and as straight code (/1), and a counting loop of 10^6
// iterations run by Program::execute, once on the stack alone and once through a state
// variable. Each reports instructions per second (items) and heap allocations per
// evaluation (expected 0).
#include "allocation_counting.h"

#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "model/discrete_state.h"
#include "model/evaluation_context.h"
#include "model/system.h"
#include "model/variable.h"
#include "vm/program.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <memory>
#include <string>

namespace {

constexpr int32_t kIterations = 1000000;

struct Machine
{
    std::shared_ptr<System> system = std::make_shared<System>();
    Variable* a;
    Variable* b;
    Variable* i;
    std::shared_ptr<Program> program;
    std::unique_ptr<DiscreteState> state;

    Machine()
    {
        a = system->makeStateVariable("a", 0, 10, 0, false).get();
        b = system->makeStateVariable("b", 0, 10, 0, false).get();
        i = system->makeStateVariable("i", 0, kIterations, 0, false).get();
        program = std::make_shared<Program>(system);
        state = std::make_unique<DiscreteState>(*system);
    }

    void emit(Opcode opcode) { program->emit0(QORL::position_t(), opcode); }
    void emit(Opcode opcode, int32_t argument) { program->emit1(QORL::position_t(), opcode, argument); }
    void emit(Opcode opcode, int32_t x, int32_t y) { program->emit2(QORL::position_t(), opcode, x, y); }
    int32_t here() const { return static_cast<int32_t>(program->code.size()); }
};

void report(benchmark::State& state, uint64_t allocationsBefore, int64_t instructionsPerRun)
{
    const auto runs = static_cast<double>(state.iterations());
    state.counters["allocs_per_eval"] = static_cast<double>(allocationCount() - allocationsBefore) / runs;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * instructionsPerRun);
}

// Runs the program from address 0 on a fresh stack context per iteration.
void measureRuns(benchmark::State& state, Machine& m, int64_t instructionsPerRun)
{
    const uint64_t before = allocationCount();
    for (auto _ : state) {
        EvaluationContext context(m.state.get(), nullptr);
        benchmark::DoNotOptimize(m.program->execute(context, 0));
    }
    report(state, before, instructionsPerRun);
}

// A context the block formulas do not serve: its evaluations run the interpreter.
class InterpreterContext : public EvaluationContext
{
public:
    using EvaluationContext::EvaluationContext;
};

// Evaluates guard on the plain context, where its block is read as a formula (argument 1),
// or on a context that runs the interpreter (argument 0).
void evaluateGuards(benchmark::State& state, Machine& m, Expression& guard, int64_t instructions)
{
    const bool formula = state.range(0) != 0;
    const uint64_t before = allocationCount();
    for (auto _ : state) {
        if (formula) {
            EvaluationContext context(m.state.get(), nullptr);
            benchmark::DoNotOptimize(guard.evaluate(context));
        } else {
            InterpreterContext context(m.state.get(), nullptr);
            benchmark::DoNotOptimize(guard.evaluate(context));
        }
    }
    report(state, before, instructions);
}

// a < 5 && b == 3: eight instructions.
void BM_GuardExpression(benchmark::State& state)
{
    Machine m;
    m.emit(Opcode::lid, m.a->index);
    m.emit(Opcode::push, 5);
    m.emit(Opcode::lt);
    m.emit(Opcode::lid, m.b->index);
    m.emit(Opcode::push, 3);
    m.emit(Opcode::eq);
    m.emit(Opcode::and_);
    m.emit(Opcode::halt);
    const std::shared_ptr<Expression> guard = m.program->makeExpression(0, {{m.a->index, m.b->index}}, {});
    EvaluationContext setup(m.state.get(), nullptr);
    m.a->setValue(setup, 2);
    m.b->setValue(setup, 3);
    // The first evaluation reads the block as a formula, once.
    benchmark::DoNotOptimize(guard->evaluate(setup));
    evaluateGuards(state, m, *guard, 8);
}
BENCHMARK(BM_GuardExpression)->Arg(0)->Arg(1);

// The train gate's queue of four places: head, length and buffer[0..3] (in [0, 5]), all 0.
struct Queue
{
    Machine& m;
    Variable* head;
    Variable* length;
    Variable* buffer;

    explicit Queue(Machine& machine)
        : m(machine),
          head(m.system->makeStateVariable("head", 0, 3, 0, false).get()),
          length(m.system->makeStateVariable("length", 0, 4, 0, false).get()),
          buffer(m.system->makeStateVariable("buffer[0]", 0, 5, 0, false).get())
    {
        for (int k = 1; k < 4; ++k) {
            m.system->makeStateVariable("buffer[" + std::to_string(k) + "]", 0, 5, 0, false);
        }
        m.state = std::make_unique<DiscreteState>(*m.system);
    }

    // The address of the place after the queue's last, buffer[(head + length) % 4]: seven
    // instructions.
    void emitTail() const
    {
        m.emit(Opcode::push, buffer->index);
        m.emit(Opcode::lid, head->index);
        m.emit(Opcode::lid, length->index);
        m.emit(Opcode::plus);
        m.emit(Opcode::push, 4);
        m.emit(Opcode::mod);
        m.program->emit3(QORL::position_t(), Opcode::array, 4, 1, 0);
    }
};

// A queue's guard, buffer[(head + length) % 4] == 0 (the shape of the train gate's guards):
// eleven instructions with an index computed from the state.
void BM_IndexedGuardExpression(benchmark::State& state)
{
    Machine m;
    const Queue queue(m);
    Variable* head = queue.head;
    Variable* length = queue.length;
    Variable* buffer = queue.buffer;
    queue.emitTail();
    m.emit(Opcode::load);
    m.emit(Opcode::push, 0);
    m.emit(Opcode::eq);
    m.emit(Opcode::halt);
    const std::shared_ptr<Expression> guard = m.program->makeExpression(0, {{head->index, buffer->index + 3}}, {});
    EvaluationContext setup(m.state.get(), nullptr);
    head->setValue(setup, 3);
    length->setValue(setup, 2);
    benchmark::DoNotOptimize(guard->evaluate(setup));
    evaluateGuards(state, m, *guard, 11);
}
BENCHMARK(BM_IndexedGuardExpression)->Arg(0)->Arg(1);

// The queue's updates of the train gate, buffer[(head + length) % 4] = 1, length = length + 1
// and head = (head + 1) % 4, length = length - 1, applied in turn so that the queue stays
// within its ranges: thirty instructions a pair, in the interpreter (/0) and as straight code
// (/1).
void BM_QueueUpdateExpression(benchmark::State& state)
{
    Machine m;
    const Queue queue(m);
    Variable* head = queue.head;
    Variable* length = queue.length;
    // variable = variable + step (the opcode plus or minus), the statement that ends each update.
    const auto stepAndHalt = [&m](Variable* variable, Opcode step) {
        m.emit(Opcode::pop);
        m.emit(Opcode::push, variable->index);
        m.emit(Opcode::lid, variable->index);
        m.emit(Opcode::push, 1);
        m.emit(step);
        m.emit(Opcode::store);
        m.emit(Opcode::halt);
    };
    queue.emitTail();
    m.emit(Opcode::push, 1);
    m.emit(Opcode::store);
    stepAndHalt(length, Opcode::plus);
    const int32_t dequeueEntry = m.here();
    m.emit(Opcode::push, head->index);
    m.emit(Opcode::lid, head->index);
    m.emit(Opcode::push, 1);
    m.emit(Opcode::plus);
    m.emit(Opcode::push, 4);
    m.emit(Opcode::mod);
    m.emit(Opcode::store);
    stepAndHalt(length, Opcode::minus);
    const std::shared_ptr<Expression> enqueue = m.program->makeExpression(0, {}, {});
    const std::shared_ptr<Expression> dequeue = m.program->makeExpression(dequeueEntry, {}, {});
    const bool straight = state.range(0) != 0;
    const uint64_t before = allocationCount();
    for (auto _ : state) {
        if (straight) {
            EvaluationContext context(m.state.get(), nullptr);
            benchmark::DoNotOptimize(enqueue->evaluate(context));
            benchmark::DoNotOptimize(dequeue->evaluate(context));
        } else {
            InterpreterContext context(m.state.get(), nullptr);
            benchmark::DoNotOptimize(enqueue->evaluate(context));
            benchmark::DoNotOptimize(dequeue->evaluate(context));
        }
    }
    report(state, before, 30);
    // The queue is empty again after every pair: each update was applied whole.
    EvaluationContext check(m.state.get(), nullptr);
    if (length->getValue(check) != 0) {
        state.SkipWithError("the queue's updates failed");
    }
}
BENCHMARK(BM_QueueUpdateExpression)->Arg(0)->Arg(1);

// A double-valued rate, 0.5 + exp(r * 2.0), on a concrete state as simulations evaluate
// rates at every step: six instructions, the double result through doubleRet.
void BM_RateExpression(benchmark::State& state)
{
    Machine m;
    Variable* r = m.system->makeFPVariable("r", false, 0.25).get();
    m.program = std::make_shared<Program>(m.system);
    const std::shared_ptr<ConcreteState> concrete = ConcreteState::createInitial(*m.system);
    const auto pushDouble = [&m](double value) {
        const auto bits = std::bit_cast<uint64_t>(value);
        m.emit(Opcode::doublePush, static_cast<int32_t>(static_cast<uint32_t>(bits)),
               static_cast<int32_t>(static_cast<uint32_t>(bits >> 32)));
    };
    pushDouble(0.5);
    m.emit(Opcode::push, r->index);
    m.emit(Opcode::doubleLoad);
    pushDouble(2.0);
    m.emit(Opcode::doubleMul);
    m.emit(Opcode::doubleExp);
    m.emit(Opcode::doublePlus);
    m.emit(Opcode::doubleRet);
    m.emit(Opcode::halt);

    const uint64_t before = allocationCount();
    for (auto _ : state) {
        ConcreteEvalContext context(concrete.get());
        benchmark::DoNotOptimize(m.program->execute(context, 0));
        benchmark::DoNotOptimize(context.doubleResult);
    }
    report(state, before, 9);
}
BENCHMARK(BM_RateExpression);

// n = 10^6; while (n != 0) n = n - 1: five instructions per iteration on the int stack.
void BM_StackLoop(benchmark::State& state)
{
    Machine m;
    m.emit(Opcode::push, kIterations);
    const int32_t loop = m.program->label();
    m.emit(Opcode::copy);
    const int32_t exit = m.here();
    m.emit(Opcode::jmpz, 0);
    m.emit(Opcode::push, 1);
    m.emit(Opcode::minus);
    m.emit(Opcode::jmp, loop);
    m.program->setWord(static_cast<uint32_t>(exit + 1), m.program->label());
    m.emit(Opcode::halt);

    measureRuns(state, m, 2 + int64_t{5} * kIterations);
}
BENCHMARK(BM_StackLoop)->Unit(benchmark::kMillisecond);

// for (i = 0; i < 10^6; i++): nine instructions per iteration, three of them variable
// accesses through the range-checked state variable i.
void BM_VariableLoop(benchmark::State& state)
{
    Machine m;
    m.emit(Opcode::storeIPop, m.i->index, 0);
    const int32_t loop = m.program->label();
    m.emit(Opcode::lid, m.i->index);
    m.emit(Opcode::push, kIterations);
    m.emit(Opcode::lt);
    const int32_t exit = m.here();
    m.emit(Opcode::jmpz, 0);
    m.emit(Opcode::push, m.i->index);
    m.emit(Opcode::push, 1);
    m.emit(Opcode::increment);
    m.emit(Opcode::pop);
    m.emit(Opcode::jmp, loop);
    m.program->setWord(static_cast<uint32_t>(exit + 1), m.program->label());
    m.emit(Opcode::halt);

    measureRuns(state, m, 1 + int64_t{9} * kIterations + 4);
}
BENCHMARK(BM_VariableLoop)->Unit(benchmark::kMillisecond);

}  // namespace
