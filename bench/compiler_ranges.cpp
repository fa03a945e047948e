// The range sets and read sets of the model compiler: addRange building a set of 10,000
// ranges in shuffled order and uniteRanges of two interleaved sets of 10,000 ranges each
// ("per_range", the inverse rate), and collectReads of a 1,000-operand sum of array elements
// ("per_node": one operand, its index and its operator).
#include "compiler/compiler.h"
#include "typecheck/model_loading.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kRanges = 10000;
constexpr int kOperands = 1000;

void perUnit(benchmark::State& state, const char* name, double units)
{
    state.counters[name] = benchmark::Counter(static_cast<double>(state.iterations()) * units,
                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Ranges of width 2 with gaps of 2, so that none merge: [4k, 4k + 1].
std::vector<IndexRange> separateRanges(int count, int32_t offset)
{
    std::vector<IndexRange> ranges;
    for (int k = 0; k < count; ++k) {
        ranges.push_back({4 * k + offset, 4 * k + offset + 1});
    }
    return ranges;
}

void BM_AddRange(benchmark::State& state)
{
    std::vector<IndexRange> ranges = separateRanges(kRanges, 0);
    std::shuffle(ranges.begin(), ranges.end(), std::mt19937(3));
    for (auto _ : state) {
        IndexRanges set;
        for (const IndexRange& r : ranges) {
            addRange(set, r);
        }
        benchmark::DoNotOptimize(set.ranges.data());
    }
    perUnit(state, "per_range", kRanges);
}
BENCHMARK(BM_AddRange);

void BM_UniteRanges(benchmark::State& state)
{
    IndexRanges a;
    IndexRanges b;
    for (const IndexRange& r : separateRanges(kRanges, 0)) {
        a.ranges.push_back(r);
    }
    // Each range of b touches one of a and merges with it.
    for (const IndexRange& r : separateRanges(kRanges, 2)) {
        b.ranges.push_back(r);
    }
    for (auto _ : state) {
        IndexRanges target = a;
        uniteRanges(target, b);
        benchmark::DoNotOptimize(target.ranges.data());
    }
    perUnit(state, "per_range", 2.0 * kRanges);
}
BENCHMARK(BM_UniteRanges);

void BM_CollectReads(benchmark::State& state)
{
    QORL::Document doc;
    if (!QORL::loadModelText("int a[1000]; process P() { state s; init s; } system P;", doc, true)) {
        throw std::runtime_error("model does not load");
    }
    Compiler compiler(doc);
    compiler.compile(0);
    std::string text = "a[0]";
    for (int i = 1; i < kOperands; ++i) {
        text += " + a[" + std::to_string((i * 7) % 1000) + "]";
    }
    const QORL::expression_t sum = QORL::loadExpressionText(text.c_str(), doc, true);
    if (sum.empty() || !doc.errors.empty()) {
        throw std::runtime_error("expression does not load");
    }
    for (auto _ : state) {
        ExpressionAnalyser::indexrange_t reads;
        compiler.analyser->collectReads(sum, reads);
        benchmark::DoNotOptimize(reads.ranges.data());
    }
    perUnit(state, "per_node", kOperands);
}
BENCHMARK(BM_CollectReads);

}  // namespace
