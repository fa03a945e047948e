// An external library call as compiled models make it: push the function's id, ecall,
// halt, with an int(int, double) function whose arguments lie in an int and a double
// variable and whose result goes to an int variable. Reports the time per call and heap
// allocations per call (expected 0: the slots are allocated when the function is prepared).
#include "allocation_counting.h"

#include "model/discrete_state.h"
#include "model/evaluation_context.h"
#include "model/exceptions.h"
#include "model/system.h"
#include "model/variable.h"
#include "modeldoc/type.h"
#include "vm/ffi_function.h"
#include "vm/program.h"
#include "vm/program_compiler.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

extern "C" [[gnu::noinline]] int tolmar_bench_external(int a, double b)
{
    return a + static_cast<int>(b);
}

namespace {

// The function has no array parameters, so nothing is evaluated at compile time.
class NoCompiler : public ProgramCompiler
{
public:
    int32_t evaluate(const QORL::expression_t&) override { throw Bug("not used"); }
    double evaluateDouble(const QORL::expression_t&) override { throw Bug("not used"); }
    void spawn(int32_t, const std::vector<int32_t>&, EvaluationContext&, QORL::position_t) override
    {
        throw Bug("not used");
    }
};

void BM_ExternalCall(benchmark::State& state)
{
    auto system = std::make_shared<System>();
    Variable* a = system->makeStateVariable("a", -100, 100, 0, false).get();
    Variable* b = system->makeFPVariable("b", false, 0.0).get();
    Variable* result = system->makeStateVariable("result", -1000, 1000, 0, false).get();
    const std::shared_ptr<Variable> returnVariable = system->makeSystemMetaVariable("return", true, 0, 1000, 0, false);

    using QORL::type_t;
    const type_t intType = type_t::createPrimitive(QORL::INT);
    const type_t type =
        type_t::createExternalFunction(intType, {intType, type_t::createPrimitive(QORL::DOUBLE)}, {"a", "b"});
    NoCompiler compiler;
    auto program = std::make_shared<Program>(system);
    auto function = std::make_unique<FFIFunction>(type, reinterpret_cast<void*>(&tolmar_bench_external), compiler);
    function->parameters[0].variable = a;
    function->parameters[1].variable = b;
    function->returnVariable = returnVariable;
    const int32_t id = program->addExternalFunction(std::move(function));
    const int32_t idVariable = system->makeConstantVariable(id, false)->index;

    program->emit1(QORL::position_t(), Opcode::push, idVariable);
    program->emit0(QORL::position_t(), Opcode::ecall);
    program->emit0(QORL::position_t(), Opcode::halt);

    DiscreteState discrete(*system);
    EvaluationContext setup(&discrete, nullptr);
    a->setValue(setup, 3);
    b->setDoubleValue(setup, nullptr, 4.5);
    returnVariable->setValue(setup, result->index);

    const uint64_t before = allocationCount();
    for (auto _ : state) {
        EvaluationContext context(&discrete, nullptr);
        benchmark::DoNotOptimize(program->execute(context, 0));
    }
    state.counters["allocs_per_call"] =
        static_cast<double>(allocationCount() - before) / static_cast<double>(state.iterations());
    EvaluationContext check(&discrete, nullptr);
    if (result->getValue(check) != 7) {
        state.SkipWithError("wrong result");
    }
}
BENCHMARK(BM_ExternalCall);

}  // namespace
