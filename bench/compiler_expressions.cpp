// The model compiler's expression emission and compile-time evaluation on long expressions:
// compileExpression of a 10,000-term sum (a left-leaning chain of additions) and evaluate of
// "sum (i : int[0,9999]) i" (10,000 unrolled bodies). Each reports the time per term
// ("per_term", the inverse rate). The emitted code is cut off after every iteration, so the
// Program does not grow.
#include "compiler/compiler.h"
#include "model/system.h"
#include "typecheck/model_loading.h"
#include "vm/program.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

constexpr int kTerms = 10000;

struct Fixture
{
    QORL::Document doc;
    std::unique_ptr<Compiler> compiler;

    Fixture()
    {
        if (!QORL::loadModelText("process P() { state a; init a; } system P;", doc, true)) {
            throw std::runtime_error("model does not load");
        }
        compiler = std::make_unique<Compiler>(doc);
        compiler->compile(0);
    }

    QORL::expression_t parse(const std::string& text)
    {
        QORL::expression_t e = QORL::loadExpressionText(text.c_str(), doc, true);
        if (e.empty() || !doc.errors.empty()) {
            throw std::runtime_error("expression does not load");
        }
        return e;
    }
};

void perTerm(benchmark::State& state)
{
    state.counters["per_term"] = benchmark::Counter(static_cast<double>(state.iterations()) * kTerms,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CompileLongSum(benchmark::State& state)
{
    Fixture f;
    std::string text = "1";
    for (int i = 1; i < kTerms; ++i) {
        text += " + " + std::to_string(i % 7);
    }
    const QORL::expression_t sum = f.parse(text);
    Program& program = *f.compiler->program;
    for (auto _ : state) {
        const int32_t mark = program.mark();
        benchmark::DoNotOptimize(f.compiler->compileExpression(sum));
        program.rollback(static_cast<uint32_t>(mark));
    }
    perTerm(state);
}
BENCHMARK(BM_CompileLongSum);

void BM_EvaluateUnrolledSum(benchmark::State& state)
{
    Fixture f;
    const QORL::expression_t sum = f.parse("sum (i : int[0," + std::to_string(kTerms - 1) + "]) i");
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.compiler->evaluate(sum));
    }
    perTerm(state);
}
BENCHMARK(BM_EvaluateUnrolledSum);

}  // namespace
