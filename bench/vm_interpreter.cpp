// The interpreter's speed: a two-variable guard evaluated through ProgramExpression, as
// the engines evaluate guards for every explored state, and a counting loop of 10^6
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

    const uint64_t before = allocationCount();
    for (auto _ : state) {
        EvaluationContext context(m.state.get(), nullptr);
        benchmark::DoNotOptimize(guard->evaluate(context));
    }
    report(state, before, 8);
}
BENCHMARK(BM_GuardExpression);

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
