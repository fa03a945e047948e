// The model checker compiles a model without hybrid clocks once. What it compiles must be what
// two compilations made (the first at clock limit 0 counting the clocks, the second at that
// count), which still serve as the oracle: the same variables under the same names and
// indices, the same clock numbers, hybrid clocks numbered down from the last, and the
// model's random generator and the seed counter where two compilations leave them, so that
// seeded runs draw the same numbers.
#include "base/random_generator.h"
#include "checker/model_checker.h"
#include "compiler/compiler.h"
#include "model/system.h"
#include "model/variable.h"
#include "modeldoc/document.h"
#include "typecheck/model_loading.h"
#include "vm/program.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A model checker whose compiled program the test may draw from.
class CheckerWithProgram : public checker::ModelChecker
{
public:
    using checker::ModelChecker::ModelChecker;
    Program& program() { return *compiler->program; }
};

// What a compiled system shows of its layout and its generator.
struct CompiledLayout
{
    std::vector<std::string> variables;
    std::vector<std::pair<std::string, int32_t>> clocks;
    std::vector<std::pair<std::string, int32_t>> hybridClocks;
    size_t edges = 0;
    uint64_t intSlots = 0;
    uint64_t clockLimit = 0;
    std::vector<double> draws;
    uint32_t seedCounterAfter = 0;

    bool operator==(const CompiledLayout&) const = default;
};

CompiledLayout compiledLayout(const System& system, Program& program, uint32_t seedCounterAfter)
{
    CompiledLayout layout;
    for (size_t i = 0; i < system.layout().variables.size(); ++i) {
        layout.variables.push_back(system.layout().variables[i]->getName());
    }
    for (const ClockVariable* clock : system.layout().clocks) {
        layout.clocks.emplace_back(clock->getName(), clock->number);
    }
    for (const ClockVariable* clock : system.layout().hybridClocks) {
        layout.hybridClocks.emplace_back(clock->getName(), clock->number);
    }
    for (const auto& process : system.layout().processes) {
        layout.edges += process->edges.size() + process->pendingEdges.size();
    }
    layout.intSlots = system.layout().intSlots;
    layout.clockLimit = system.layout().clockLimit;
    layout.seedCounterAfter = seedCounterAfter;
    for (int i = 0; i < 4; ++i) {
        layout.draws.push_back(program.random.uniform01());
    }
    return layout;
}

struct CompilationCase
{
    const char* name;
    const char* model;
    bool hybrid;
};

// Clock arrays indexed by parameters, functions with reference parameters, structs, select,
// broadcasts with guarded receivers, committed and urgent locations; and hybrid clocks
// declared before and among ordinary ones, globally and in a template.
const CompilationCase compilationCases[] = {
    {"whole language without hybrid clocks",
     "const int N = 3;\n"
     "typedef int[0,N-1] id_t;\n"
     "typedef struct { int[0,5] a; bool b; } rec_t;\n"
     "clock x[N]; clock g;\n"
     "rec_t r[2];\n"
     "int[0,7] q[N];\n"
     "broadcast chan go;\n"
     "void bump(int[0,5] &v) { v = (v + 1) % 6; }\n"
     "process P(const id_t i) {\n"
     "  state a, b { x[i] <= 4 }, c; commit c;\n"
     "  init a;\n"
     "  trans a -> b { select k : id_t; guard x[k] >= 1 && q[k] < 7; sync go!; assign q[k]++, bump(r[0].a), "
     "x[i] = 0; },\n"
     "        b -> c { guard r[1].b == false; sync go?; assign r[1].b = true; },\n"
     "        c -> a { assign x[i] = 0; };\n"
     "}\n"
     "process Q() { state s, u; urgent u; init s;\n"
     "  trans s -> u { guard g > 2; sync go?; }, u -> s { assign g = 0; };\n"
     "}\n"
     "system P, Q;",
     false},
    {"hybrid clocks before and among ordinary ones",
     "hybrid clock h; clock x; hybrid clock k[2]; int n;\n"
     "process P(const int[0,1] i) {\n"
     "  hybrid clock e; clock y;\n"
     "  state a { y <= 3 }, b; init a;\n"
     "  trans a -> b { guard y >= 1; assign n = (n + 1) % 5, y = 0, e = 0; }, b -> a { assign y = 0; };\n"
     "}\n"
     "system P;",
     true},
};

class ModelCompilation : public ::testing::TestWithParam<CompilationCase>
{};

TEST_P(ModelCompilation, OneCompilationMakesWhatTwoMade)
{
    const CompilationCase& c = GetParam();
    constexpr uint32_t seed = 7001;

    QORL::Document twiceDocument;
    const bool read = QORL::loadModelText(c.model, twiceDocument, true);
    ASSERT_TRUE(read && twiceDocument.errors.empty())
        << (twiceDocument.errors.empty() ? "" : twiceDocument.errors.front().message);
    base::RandomGenerator::setSeedCounter(seed);
    Compiler twice(twiceDocument);
    const auto clocks = [&] {
        const std::shared_ptr<System> first = twice.compile(0);
        return static_cast<int32_t>(first->layout().clocks.size() + first->layout().hybridClocks.size());
    }();
    const std::shared_ptr<System> second = twice.compile(clocks);
    const CompiledLayout expected = compiledLayout(*second, *twice.program, base::RandomGenerator::getSeedCounter());
    second->destruct();

    QORL::Document document;
    ASSERT_TRUE(QORL::loadModelText(c.model, document, true));
    base::RandomGenerator::setSeedCounter(seed);
    CheckerWithProgram checker(document, Options());
    checker.load();
    ASSERT_TRUE(document.errors.empty()) << document.errors.front().message;
    const CompiledLayout loaded =
        compiledLayout(*checker.getSystem(), checker.program(), base::RandomGenerator::getSeedCounter());

    EXPECT_EQ(loaded.variables, expected.variables);
    EXPECT_EQ(loaded.clocks, expected.clocks);
    EXPECT_EQ(loaded.hybridClocks, expected.hybridClocks);
    EXPECT_EQ(loaded.edges, expected.edges);
    EXPECT_EQ(loaded.intSlots, expected.intSlots);
    EXPECT_EQ(loaded.clockLimit, expected.clockLimit);
    EXPECT_EQ(loaded.draws, expected.draws) << "seeded runs draw other numbers";
    EXPECT_EQ(loaded.seedCounterAfter, expected.seedCounterAfter) << "later generators take other seeds";
    EXPECT_EQ(!loaded.hybridClocks.empty(), c.hybrid);
    if (c.hybrid) {
        // Hybrid clocks take the last numbers, the first declared the very last.
        const auto total = static_cast<int32_t>(loaded.clocks.size() + loaded.hybridClocks.size());
        for (size_t i = 0; i < loaded.hybridClocks.size(); ++i) {
            EXPECT_EQ(loaded.hybridClocks[i].second, total - 1 - static_cast<int32_t>(i))
                << loaded.hybridClocks[i].first;
        }
    }
    EXPECT_EQ(checker.compilations(), 1);
}

INSTANTIATE_TEST_SUITE_P(Models, ModelCompilation, ::testing::ValuesIn(compilationCases),
                         [](const ::testing::TestParamInfo<CompilationCase>& info) {
                             return info.param.hybrid ? "Hybrid" : "Plain";
                         });

}  // namespace
