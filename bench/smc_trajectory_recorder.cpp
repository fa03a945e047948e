// The trajectory recorder and the point simplification of trajectories.
// - BM_TrajectoryRecorderTransitions: 100 series over the integer variables v[0..99], 10^5
//   transitions each writing one variable (v[k] for the k-th, k cycling, with a new value
//   and 0.001 time units later). The write logs are made beforehand; the timed loop is what
//   a run loop spends in the recorder: replacing its write log and onTransition. Reports
//   series evaluated per transition (only the written variable's series: 1), ns and heap
//   allocations per transition (the trajectories grow as points are kept).
// - BM_TrajectoryAddPoint: 10^6 points of a noisy line (slope 1, uniform noise of +-0.05,
//   abscissa steps of 0.001) offered as a recorder offers them at a resolution of 0.25:
//   ns per point and the points kept.
#include "allocation_counting.h"

#include "model/edge.h"
#include "model/transition.h"
#include "model/variable.h"
#include "pipeline/trajectory.h"
#include "smc/tests/observed_testing.h"
#include "smc/trajectory_recorder.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace smc_trajectory_recorder {
namespace {

constexpr int64_t TRANSITIONS = 100000;
constexpr int VARIABLES = 100;
constexpr int64_t POINTS = 1000000;

void BM_TrajectoryRecorderTransitions(benchmark::State& st)
{
    smc_testing::ObservedModel m("int v[100]; clock x;\n"
                                 "process P() { state A { x <= 1 }; init A; trans A -> A { guard x >= 1; }; }\n"
                                 "system P;");
    auto job = std::make_shared<SimulationJob>();
    job->runCount = 1;
    std::vector<std::shared_ptr<smc_testing::CountingExpression>> counters;
    std::vector<uint32_t> cells;
    for (int k = 0; k < VARIABLES; ++k) {
        const std::string name = "v[" + std::to_string(k) + "]";
        counters.push_back(m.counted(name));
        job->series.emplace_back(name, counters.back());
        cells.push_back(static_cast<uint32_t>(static_cast<const StateVariable&>(m.variable(name)).slot));
    }
    std::ostringstream sampling;
    std::ostringstream tail;
    TrajectoryRecorder<TimeBound> recorder(*m.system, job, sampling, tail, nullptr, 1000.0 / 4000, 0.0,
                                           TimeBound{1, 1000});
    ConcreteState& state = m.restart();
    std::vector<std::shared_ptr<ConcreteDWLogCtx>> logs;
    for (int k = 0; k < VARIABLES; ++k) {
        logs.push_back(std::make_shared<ConcreteDWLogCtx>(&state));
        logs.back()->setInt(cells[static_cast<size_t>(k)], 1);
        state.intValues[cells[static_cast<size_t>(k)]] = 0;
    }
    Edge* edges[] = {m.edge("P", "A"), nullptr};
    const Transition transition(edges);
    recorder.begin(state);
    double& time = state.getClockValues().first[1];

    int before = 0;
    for (const auto& counter : counters) {
        before += counter->evaluations;
    }
    const uint64_t allocations = allocationCount();
    int64_t transitions = 0;
    for (auto _ : st) {
        const auto k = static_cast<size_t>(transitions % VARIABLES);
        state.intValues[cells[k]] = static_cast<int32_t>(transitions);
        time += 0.001;
        recorder.writeLog = logs[k];
        benchmark::DoNotOptimize(recorder.onTransition(state, transition));
        ++transitions;
    }
    int evaluations = -before;
    for (const auto& counter : counters) {
        evaluations += counter->evaluations;
    }
    st.counters["evaluations_per_transition"] = static_cast<double>(evaluations) / static_cast<double>(transitions);
    st.counters["allocs_per_transition"] =
        static_cast<double>(allocationCount() - allocations) / static_cast<double>(transitions);
    st.SetItemsProcessed(transitions);
}
BENCHMARK(BM_TrajectoryRecorderTransitions)->Iterations(TRANSITIONS);

void BM_TrajectoryAddPoint(benchmark::State& st)
{
    std::mt19937 random(17);
    std::uniform_real_distribution<double> noise(-0.05, 0.05);
    std::vector<std::pair<double, double>> offers;
    offers.reserve(POINTS);
    for (int64_t i = 0; i < POINTS; ++i) {
        const double x = static_cast<double>(i) * 0.001;
        offers.emplace_back(x, x + noise(random));
    }
    size_t kept = 0;
    for (auto _ : st) {
        Trajectory t;
        PendingPoint pending;
        for (const auto& [x, y] : offers) {
            const bool stored = t.addPoint(pending, "noisy", QORL::position_t(), x, y, 0.25);
            pending = {stored, x, y};
        }
        kept = t.points.size();
        benchmark::DoNotOptimize(t.points.data());
    }
    st.counters["points_kept"] = static_cast<double>(kept);
    st.SetItemsProcessed(st.iterations() * POINTS);
}
BENCHMARK(BM_TrajectoryAddPoint)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace smc_trajectory_recorder
