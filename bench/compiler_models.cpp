// Whole-model compilation: Compiler::compile of generated models of 100 and 1,000 processes
// (a process set over one template of 20 locations and 40 edges with clock guards,
// invariants, synchronisations and updates). Reports the time per model in milliseconds and
// the time per compiled edge ("per_edge", the inverse rate): compilation should be linear in
// the model's size, so per_edge stays flat from 100 to 1,000 processes.
// BM_CompileIntArray compiles one global integer array of 10,000 and 100,000 cells and
// reports the heap the compiled System keeps per cell ("bytes_per_cell", as malloc reserved
// it) and the allocations per cell: the cells' names are shared, so neither grows with the
// length of the array's name.
#include "allocation_counting.h"
#include "compiler/compiler.h"
#include "model/system.h"
#include "smoke_run.h"
#include "typecheck/model_loading.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

constexpr int kLocations = 20;
constexpr int kEdgesPerLocation = 2;

std::string generatedModel(int processes)
{
    const std::string last = std::to_string(processes - 1);
    std::string text = "clock g; int[0,1000] n; chan c[4]; broadcast chan b;\n"
                       "process P(const int[0," +
                       last + "] id) {\n  clock x; int[0,10] k; state ";
    for (int l = 0; l < kLocations; ++l) {
        text += (l == 0 ? "" : ", ") + std::string("l") + std::to_string(l);
        if (l % 3 == 0) {
            text += " { x <= " + std::to_string(5 + l) + " }";
        }
    }
    text += ";\n  init l0;\n  trans ";
    for (int l = 0; l < kLocations; ++l) {
        const std::string from = "l" + std::to_string(l);
        const std::string next = "l" + std::to_string((l + 1) % kLocations);
        const std::string skip = "l" + std::to_string((l + 2) % kLocations);
        text += (l == 0 ? "" : ",\n        ") + from + " -> " + next + " { guard x >= " + std::to_string(l % 4) +
                " && n < 1000; sync c[" + std::to_string(l % 4) + "]!; assign x = 0, n = n + 1; },\n        " + from +
                " -> " + skip + " { guard k < 10 && g > id % 5; sync c[" + std::to_string((l + 1) % 4) +
                "]?; assign k = k + 1; }";
    }
    text += ";\n}\nsystem P;";
    return text;
}

void BM_CompileGeneratedModel(benchmark::State& state)
{
    const auto processes = static_cast<int>(state.range(0));
    QORL::Document doc;
    if (!QORL::loadModelText(generatedModel(processes).c_str(), doc, true)) {
        throw std::runtime_error("generated model does not load: " + doc.errors.front().message);
    }
    for (auto _ : state) {
        Compiler compiler(doc);
        benchmark::DoNotOptimize(compiler.compile(0));
    }
    const double edges = static_cast<double>(processes) * kLocations * kEdgesPerLocation;
    state.counters["per_edge"] = benchmark::Counter(static_cast<double>(state.iterations()) * edges,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// Several iterations of the large model too: the first one pays for fresh pages.
void BM_CompileIntArray(benchmark::State& state)
{
    const auto cells = static_cast<double>(state.range(0));
    const std::string text = "int a_rather_long_array_name[" + std::to_string(state.range(0)) +
                             "];\nprocess P() { state a; init a; }\nsystem P;";
    QORL::Document doc;
    if (!QORL::loadModelText(text.c_str(), doc, true)) {
        throw std::runtime_error("array model does not load: " + doc.errors.front().message);
    }
    double bytes = 0;
    double allocations = 0;
    for (auto _ : state) {
        Compiler compiler(doc);
        const uint64_t bytesBefore = liveBytes();
        const uint64_t allocationsBefore = allocationCount();
        std::shared_ptr<System> system = compiler.compile(0);
        bytes = static_cast<double>(liveBytes() - bytesBefore);
        allocations = static_cast<double>(allocationCount() - allocationsBefore);
        benchmark::DoNotOptimize(system);
    }
    state.counters["bytes_per_cell"] = bytes / cells;
    state.counters["allocations_per_cell"] = allocations / cells;
}

BENCHMARK(BM_CompileGeneratedModel)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(bench::workSize(3.0, 0.001));
BENCHMARK(BM_CompileIntArray)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
