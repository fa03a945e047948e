// Variable access through an evaluation context built on the stack, as byte code and
// expressions reach state variables: reads, range-checked writes, bit variables and a
// small expression over them. Each benchmark reports the heap allocations it made per
// access (expected 0): contexts and variable accesses must not allocate.
#include "allocation_counting.h"

#include "model/basic_expressions.h"
#include "model/discrete_state.h"
#include "model/evaluation_context.h"
#include "model/system.h"
#include "model/variable.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kVariables = 64;

struct Model
{
    std::shared_ptr<System> system = std::make_shared<System>();
    std::vector<Variable*> ints;
    std::vector<Variable*> bits;

    Model()
    {
        for (int i = 0; i < kVariables; ++i) {
            ints.push_back(system->makeStateVariable("v" + std::to_string(i), 0, 1000, 0, false).get());
        }
        for (const auto& bit : system->makeBoolArray("b", 0, std::vector<bool>(kVariables, false))) {
            bits.push_back(bit.get());
        }
    }
};

void reportAllocations(benchmark::State& state, uint64_t before, int64_t accesses)
{
    state.counters["allocs_per_access"] =
        static_cast<double>(allocationCount() - before) / static_cast<double>(accesses);
    state.SetItemsProcessed(accesses);
}

// Runs access(context, variable) over every variable per iteration, on a fresh stack
// context each time.
template <typename Access>
void measure(benchmark::State& state, const std::vector<Variable*>& variables, DiscreteState& discrete, Access access)
{
    const uint64_t before = allocationCount();
    int64_t accesses = 0;
    for (auto _ : state) {
        EvaluationContext context(&discrete, nullptr);
        for (Variable* v : variables) {
            access(context, *v);
        }
        benchmark::ClobberMemory();
        accesses += static_cast<int64_t>(variables.size());
    }
    reportAllocations(state, before, accesses);
}

void BM_StateVariableRead(benchmark::State& state)
{
    Model model;
    DiscreteState discrete(*model.system);
    measure(state, model.ints, discrete,
            [](EvaluationContext& context, Variable& v) { benchmark::DoNotOptimize(v.getValue(context)); });
}
BENCHMARK(BM_StateVariableRead);

// Half of the writes are refused by the range check.
void BM_StateVariableCheckedWrite(benchmark::State& state)
{
    Model model;
    DiscreteState discrete(*model.system);
    int32_t value = 0;
    measure(state, model.ints, discrete, [&value](EvaluationContext& context, Variable& v) {
        benchmark::DoNotOptimize(v.setValue(context, value));
        value = (value + 997) % 2000;
    });
}
BENCHMARK(BM_StateVariableCheckedWrite);

void BM_StateBitVariableWrite(benchmark::State& state)
{
    Model model;
    DiscreteState discrete(*model.system);
    int32_t value = 0;
    measure(state, model.bits, discrete, [&value](EvaluationContext& context, Variable& v) {
        v.setValue(context, value);
        value ^= 1;
    });
}
BENCHMARK(BM_StateBitVariableWrite);

// A product of two variables, evaluated through the expression interface.
void BM_ProductOfVariables(benchmark::State& state)
{
    Model model;
    DiscreteState discrete(*model.system);
    Product product(model.system->sharedVariableAt(model.ints[0]->index),
                    model.system->sharedVariableAt(model.ints[1]->index));
    const uint64_t before = allocationCount();
    int64_t accesses = 0;
    for (auto _ : state) {
        EvaluationContext context(&discrete, nullptr);
        benchmark::DoNotOptimize(product.evaluate(context));
        accesses += 2;
    }
    reportAllocations(state, before, accesses);
}
BENCHMARK(BM_ProductOfVariables);

}  // namespace
