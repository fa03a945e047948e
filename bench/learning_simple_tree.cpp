// SimpleTree::value, the lookup behind every move of an imported strategy: a strategy file of
// 10^4 keys over two state variables, each with a table of three actions; lookups of keys
// drawn in advance (every one present): time and heap allocations per lookup.
#include "allocation_counting.h"

#include "learning/simple_tree.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int SIDE = 100;  // keys (i, j) for i, j below SIDE

std::string strategyFile()
{
    std::ostringstream text;
    text << "{\"version\":1.0,\"type\":\"state->regressor\",\"representation\":\"map\",\"actions\":{\n"
            "\t\t\"0\":\"P.A->P.B { 1, tau, 1 }\",\n\t\t\"1\":\"P.A->P.C { 1, tau, 1 }\",\n\t\t\"2\":\"WAIT\""
            "\n\t},\"statevars\":[\n\t\t\"i\",\n\t\t\"j\"\n\t],\"pointvars\":[\n\t],\"locationnames\":{\n\t},"
            "\"regressors\":{";
    for (int i = 0; i < SIDE; ++i) {
        for (int j = 0; j < SIDE; ++j) {
            text << (i + j == 0 ? "" : ",") << "\n\t\t\"(" << i << "," << j
                 << ")\":\n\t\t\t{\"type\":\"act->point->val\",\"representation\":\"simpletree\",\"minimize\":1,"
                    "\"regressor\":\n\t\t\t\t{\n\t\t\t\t\"0\" : "
                 << i << ",\n\t\t\t\t\"1\" : " << j << ",\n\t\t\t\t\"2\" : " << i + j << "\n\t\t\t\t}\n\t\t\t}";
        }
    }
    text << "\n\t}\n}";
    return text.str();
}

void BM_SimpleTreeValue(benchmark::State& bench)
{
    std::istringstream in(strategyFile());
    const learning::SimpleTree tree = learning::SimpleTree::parse(in, false, false, 0.0);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> coordinate(0, SIDE - 1);
    std::vector<double> keys;
    for (int k = 0; k < 4096; ++k) {
        keys.push_back(coordinate(random));
        keys.push_back(coordinate(random));
    }
    const uint64_t before = allocationCount();
    uint64_t k = 0;
    double sum = 0.0;
    for (auto _ : bench) {
        const double* key = &keys[2 * (k % 4096)];
        sum += tree.value(key, nullptr, static_cast<uint32_t>(k % 3));
        ++k;
    }
    benchmark::DoNotOptimize(sum);
    if (std::isnan(sum)) bench.SkipWithError("a key was not found");
    bench.counters["allocs_per_lookup"] =
        static_cast<double>(allocationCount() - before) / static_cast<double>(bench.iterations());
}
// The time per iteration is the time per lookup.
BENCHMARK(BM_SimpleTreeValue)->Unit(benchmark::kNanosecond);

}  // namespace
