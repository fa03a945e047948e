// Throughput of the scanner and the parser on generated declaration texts of growing size.
//
// The builder answers every event without doing anything, so the figures are those of the
// scanner, the LALR tables and the event calls alone; the time should grow linearly with the
// text (the complexity fit reports it).
#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/null_builder.h"
#include "parser/parser.h"
#include "parser/source_position.h"

namespace {

using bench::NullBuilder;

// n declarations of a few shapes, one per line, with a comment now and then.
std::string declarations(std::int64_t n)
{
    std::string text;
    for (std::int64_t i = 0; i < n; ++i) {
        const std::string id = std::to_string(i);
        switch (i % 4) {
        case 0: text += "int v" + id + " = " + id + " + w * 3 - (u << 2);\n"; break;
        case 1: text += "const int[0," + id + "] r" + id + " = x > 0 ? 1 : -1;\n"; break;
        case 2: text += "bool b" + id + "[4] = {true, !c, d && e, 1 == 2}; // flags\n"; break;
        default: text += "/* block " + id + " */ int a" + id + ", b" + id + "[2][3];\n"; break;
        }
    }
    return text;
}

void BM_ParseDeclarations(benchmark::State& state)
{
    const std::string text = declarations(state.range(0));
    NullBuilder builder;
    for (auto _ : state) {
        QORL::resetSourcePositions();
        const int result = QORL::parseModelFragment(text.c_str(), &builder, true, QORL::FragmentKind::Declarations, "");
        benchmark::DoNotOptimize(result);
    }
    if (builder.errors != 0) state.SkipWithError("the generated text has syntax errors");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseDeclarations)->RangeMultiplier(8)->Range(512, 262144)->Complexity(benchmark::oN);

}  // namespace
