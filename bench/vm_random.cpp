// Draws of the random-number instructions on a concrete state, as stochastic simulation
// draws delays and initial values: blocks of 64 uniform and of 64 normal draws, each
// added to a running sum. Each reports the time per draw (time_per_draw) and heap
// allocations per block (expected 0).
#include "allocation_counting.h"

#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "model/system.h"
#include "vm/program.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <initializer_list>
#include <memory>

namespace {

constexpr int kDraws = 64;

struct RandomMachine
{
    std::shared_ptr<System> system = std::make_shared<System>();
    std::shared_ptr<Program> program = std::make_shared<Program>(system);
    std::unique_ptr<ConcreteState> concrete = ConcreteState::createInitial(*system);

    void emit(Opcode opcode) { program->emit0(QORL::position_t(), opcode); }
    void pushDouble(double value)
    {
        const auto bits = std::bit_cast<uint64_t>(value);
        program->emit2(QORL::position_t(), Opcode::doublePush, static_cast<int32_t>(static_cast<uint32_t>(bits)),
                       static_cast<int32_t>(static_cast<uint32_t>(bits >> 32)));
    }

    // sum := 0; kDraws times: sum := sum + draw(operands); the sum is the double result.
    void emitBlock(Opcode draw, std::initializer_list<double> operands)
    {
        pushDouble(0);
        for (int i = 0; i < kDraws; ++i) {
            for (const double operand : operands) {
                pushDouble(operand);
            }
            emit(draw);
            emit(Opcode::doublePlus);
        }
        emit(Opcode::doubleRet);
        emit(Opcode::halt);
    }

    void measure(benchmark::State& state)
    {
        const uint64_t before = allocationCount();
        for (auto _ : state) {
            ConcreteEvalContext context(concrete.get());
            benchmark::DoNotOptimize(program->execute(context, 0));
            benchmark::DoNotOptimize(context.doubleResult);
        }
        const auto blocks = static_cast<double>(state.iterations());
        state.counters["allocs_per_block"] = static_cast<double>(allocationCount() - before) / blocks;
        // Seconds per draw, shown with its unit prefix (ns).
        state.counters["time_per_draw"] =
            benchmark::Counter(blocks * kDraws, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kDraws);
    }
};

// doubleRandom(1): the symbolic check, the argument checks and one uniform draw.
void BM_UniformDraws(benchmark::State& state)
{
    RandomMachine m;
    m.emitBlock(Opcode::doubleRandom, {1.0});
    m.measure(state);
}
BENCHMARK(BM_UniformDraws);

// doubleRandomNormal(10, 2): one ziggurat draw.
void BM_NormalDraws(benchmark::State& state)
{
    RandomMachine m;
    m.emitBlock(Opcode::doubleRandomNormal, {10.0, 2.0});
    m.measure(state);
}
BENCHMARK(BM_NormalDraws);

}  // namespace
