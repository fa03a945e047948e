// The game solver on the train-gate model played as a game: the trains' approach and leave
// synchronisations and their time-guarded moves (x >= 10 onto the bridge, x >= 7 from the
// start) belong to the environment, everything else (the gate) to the controller, which must
// keep two trains from crossing together: control: A[] forall (i : id_t) forall (j : id_t)
// Train(i).Cross && Train(j).Cross imply i == j, for N = 4..6 trains. The game is won, and
// the solver stops once the initial node is decided.
//
// Counters: game nodes stored, nodes per second, bytes per node (the growth of the resident
// set during the solve) and the process's peak resident set.
//
// The model with every edge the controller's as a time-optimal game: the least time in which
// train 0 can be brought onto the bridge (control_t*: A<> Train(0).Cross), N = 4..5: nodes,
// nodes per second and the optimal time. And the upper-bound stage of time-optimal games alone, on one state of
// tests/models/games/optimal.xml: ns and heap allocations per successor cut.
#include "allocation_counting.h"
#include "games/optimal_filter.h"
#include "games/tests/game_setup.h"
#include "games/upper_bound_filter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "base/proc_value.h"

namespace {

// A figure of /proc/self/status in KiB ("VmRSS:", "VmHWM:").
double statusKiB(const char* key)
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return 0;
    const double value = static_cast<double>(base::readProcValue(status, key));
    std::fclose(status);
    return value;
}

// train_gate.xml with N trains and, unless all are the controller's, the environment's edges
// marked uncontrollable.
std::string trainGateGame(int trains, bool environment = true)
{
    std::ifstream file(TOLMAR_SOURCE_DIR "/tests/models/train_gate.xml");
    std::stringstream read;
    read << file.rdbuf();
    std::string xml = read.str();
    const std::string constant = "const int N = 4;";
    xml.replace(xml.find(constant), constant.size(), "const int N = " + std::to_string(trains) + ";");
    const std::string open = "<transition>";
    if (!environment) return xml;
    for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
        const std::string body = xml.substr(at, xml.find("</transition>", at) - at);
        const bool theirs = body.find("appr[id]!") != std::string::npos ||
                            body.find("leave[id]!") != std::string::npos ||
                            body.find("x &gt;= 10") != std::string::npos || body.find("x &gt;= 7") != std::string::npos;
        if (theirs) xml.replace(at, open.size(), "<transition controllable=\"false\">");
    }
    return xml;
}

void BM_TrainGateSafetyGame(benchmark::State& st)
{
    const std::string xml = trainGateGame(static_cast<int>(st.range(0)));
    const std::string crossing = "Train(i).Cross && Train(j).Cross && i != j";
    int64_t nodes = 0;
    double rssBytes = 0;
    for (auto _ : st) {
        st.PauseTiming();
        games_testing::Game game("exists (i : id_t) exists (j : id_t) " + crossing, "false", 1, xml, false);
        auto solver = game.solver(true);
        SymbolicState* initial = game.model.system->createInitialState();
        const double rssBefore = statusKiB("VmRSS:");
        st.ResumeTiming();
        const bool won = solver->put(initial);
        st.PauseTiming();
        initial->release();
        solver->finish();
        if (!won) st.SkipWithError("the controller should win");
        nodes = game.graph->nodeCount;
        rssBytes = (statusKiB("VmRSS:") - rssBefore) * 1024.0;
        solver.reset();
        st.ResumeTiming();
    }
    st.counters["nodes"] = static_cast<double>(nodes);
    st.counters["nodes_per_s"] = benchmark::Counter(static_cast<double>(nodes) * static_cast<double>(st.iterations()),
                                                    benchmark::Counter::kIsRate);
    st.counters["rss_bytes_per_node"] = rssBytes / static_cast<double>(nodes);
    st.counters["peak_rss_MiB"] = statusKiB("VmHWM:") / 1024.0;
}
BENCHMARK(BM_TrainGateSafetyGame)->DenseRange(4, 6)->Unit(benchmark::kMillisecond)->Iterations(1);

// Keeps the optimal time the solver reports.
class TimeSink : public pipeline::Sink<int>
{
public:
    int time = -1;
    bool put(int* value) override
    {
        if (value != nullptr) time = *value;
        return true;
    }
};

void BM_TrainGateTimeOptimalGame(benchmark::State& st)
{
    const std::string xml = trainGateGame(static_cast<int>(st.range(0)), false);
    int64_t nodes = 0;
    int time = -1;
    bool allWon = true;
    for (auto _ : st) {
        st.PauseTiming();
        games_testing::Game game("false", "Train(0).Cross", 0, xml, false);
        game.job->addCompiled(game.model.formula("268435455"));
        game.job->addCompiled(game.model.formula("0"));
        zarn::ZarnOptimalFilter solver(game.configuration, game.graph.get());
        game.configure(solver, false);
        TimeSink sink;
        solver.connect(&sink);
        SymbolicState* initial = game.model.system->createInitialState();
        st.ResumeTiming();
        const bool won = solver.put(initial);
        st.PauseTiming();
        initial->release();
        solver.finish();
        allWon = allWon && won;
        nodes = game.graph->nodeCount;
        time = sink.time;
        st.ResumeTiming();
    }
    if (!allWon) st.SkipWithError("the controller should win");
    st.counters["nodes"] = static_cast<double>(nodes);
    st.counters["nodes_per_s"] = benchmark::Counter(static_cast<double>(nodes) * static_cast<double>(st.iterations()),
                                                    benchmark::Counter::kIsRate);
    st.counters["optimal_time"] = time;
}
BENCHMARK(BM_TrainGateTimeOptimalGame)->DenseRange(4, 5)->Unit(benchmark::kMillisecond)->Iterations(1);

// Gives every successor's state back to the pool.
class ReleasingSink : public pipeline::Sink<pipeline::Successor>
{
public:
    bool put(pipeline::Successor* successor) override
    {
        successor->state->release();
        return true;
    }
};

void BM_UpperBoundCut(benchmark::State& st)
{
    games_testing::Game game("false", "P.Goal", 0, TOLMAR_SOURCE_DIR "/tests/models/games/optimal.xml");
    System& system = *game.model.system;
    zarn::ZarnUpperBoundFilter stage;
    pipeline::send(stage, pipeline::key::SYSTEM, &system);
    stage.costExpression = game.model.formula("2");
    stage.bound = 100;
    ReleasingSink sink;
    stage.connect(&sink);
    // The time clock free, then delayed: each put cuts it.
    SymbolicState* source = system.createInitialState();
    source->zone.releaseClock(static_cast<uint32_t>(system.layout().timeClock));
    source->zone.delay();
    const auto cut = [&] {
        SymbolicState* state = source->cloneDiscrete();
        state->zone = source->zone;
        pipeline::Successor successor{state, Transition{pipeline::emptyTransition()}, nullptr};
        benchmark::DoNotOptimize(stage.put(&successor));
    };
    cut();  // the pool and the zone allocator warm
    const uint64_t before = allocationCount();
    for (auto _ : st) cut();
    st.counters["allocations_per_cut"] =
        static_cast<double>(allocationCount() - before) / static_cast<double>(st.iterations());
    source->release();
}
BENCHMARK(BM_UpperBoundCut);

}  // namespace
