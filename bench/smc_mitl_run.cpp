// A scripted MITL run: (φ U[0;1000] ψ) ∧ (φ U[0;1000] ψ') with φ true and ψ, ψ' false,
// progressed through 10^5 steps (each a delay of 0.004 and a transition) by the MITL run
// controller: steps per second, heap allocations per step (the shifted untils and the
// atoms' verdicts are new nodes) and the terminal count of the formula, which must stay 4.
#include "allocation_counting.h"

#include "model/basic_expressions.h"
#include "smc/mitl_run_controller.h"
#include "smc/tests/run_testing.h"
#include "smoke_run.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace smc_mitl_run {
namespace {

using smc_testing::RunFixture;

constexpr int64_t STEPS = 100000;

void BM_MitlRunStep(benchmark::State& state)
{
    RunFixture f;
    const auto atom = [](int32_t value) {
        return std::make_shared<MitlAtom>(std::make_shared<Constant>(value), QORL::expression_t());
    };
    const auto until = [&](int32_t psi) { return std::make_shared<MitlUntil>(atom(1), atom(psi), 0, 1000); };
    MitlRunController controller(f.h.system, std::make_shared<MitlConj>(until(0), until(0)), true);
    controller.observer = std::make_shared<smc_testing::CountingJob>();
    Edge* const noEdges[1] = {nullptr};
    const Transition transition(noEdges);
    TermCalculator terms;
    controller.reset(f.state);

    int32_t fewest = 4;
    int32_t most = 4;
    bool undecided = true;
    const uint64_t before = allocationCount();
    int64_t steps = 0;
    for (auto _ : state) {
        const DelayDecision decision = controller.beforeDelay(f.state, &f.rates, 0.004);
        undecided = controller.afterDelay(f.state, 0, decision.delay) && undecided;
        undecided = controller.onTransition(f.state, transition) && undecided;
        const int32_t now = terms.terms(*controller.formula);
        fewest = std::min(fewest, now);
        most = std::max(most, now);
        ++steps;
    }
    state.counters["allocs_per_step"] = static_cast<double>(allocationCount() - before) / static_cast<double>(steps);
    state.counters["terms_min"] = fewest;
    state.counters["terms_max"] = most;
    state.counters["largest_terms"] = controller.largestTerms;
    state.counters["undecided"] = undecided ? 1 : 0;
    state.SetItemsProcessed(steps);
}
BENCHMARK(BM_MitlRunStep)->Iterations(bench::workSize(STEPS, int64_t{1000}));

}  // namespace
}  // namespace smc_mitl_run
