// Queries answered end to end: ModelChecker::modelCheck on Fischer's protocol (N = 6..10, k = 10,
// compiled from fischer_model.h) for A[] mutual exclusion and (N = 6..9) A[] not deadlock with
// the default options (compact zones, breadth first, automatic extrapolation: lower/upper for
// mutual exclusion, location based for the deadlock query); and mutual exclusion under each
// state representation (0 plain zones, 1 compact zones, 2 bit-state hashing, 3 convex hulls)
// and with the progress measure "id" (sweep-line list, compact zones). The properties hold, so
// each run explores the whole state space (bit-state hashing: as much as its bits let it).
// The whole search on two more families, with the default options and a safety property that
// holds: CSMA/CD (csma_cd_model.h) for N = 9..11, with the idle bus free of senders, and the
// train gate of tests/models/train_gate.xml for N = 5..8 trains, at most one on the bridge;
// and the critical region of bench/models/critical_region.xml for N = 4..6 processes, no
// process finding another's name on the region. The train gate also without state-space
// reduction.
// The first argument of each family is small, for the brief run under the sanitizers.
// The model is loaded once per checker, outside the timing; the timing covers the query's
// preparation, compilation, search and verdict.
//
// Liveness: the leads-to query P(1).req --> P(1).wait (it holds: the reachability search
// explores everything and hands every req state to the nested searches, which share one passed
// list; explored states count the nested searches' taken transitions too) and A<> P(1).x > 20
// (it fails: the depth-first search runs to the first cycle that keeps x <= 20) on N = 6..8,
// each with its job status as a counter.
//
// The whole searches of the four families check the number of states they store (storedAt).
// Counters: states stored at the end (0 for the bit-state and sweep-line lists, which keep no
// stored count); explored and stored states per second; bytes per stored and per explored
// state as the growth of the resident set during the query (from a resident set without the
// allocator's free memory); the process's peak resident set. The wall time of one query is the
// benchmark's time.
#include "csma_cd_model.h"
#include "fischer_model.h"
#include "process_status.h"
#include "query_job.h"

#include "checker/model_checker.h"
#include "checker/tests/search_fixture.h"
#include "modeldoc/document.h"
#include "smoke_run.h"
#include "typecheck/model_loading.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

using bench_models::loadsCleanly;
using bench_models::parsedJob;
using bench_status::statusKiB;
using checker::ModelChecker;
using checker_testing::TestJob;

constexpr const char* MUTUAL_EXCLUSION = "A[] forall (i : id_t) forall (j : id_t) P(i).cs && P(j).cs imply i == j";
constexpr const char* NO_DEADLOCK = "A[] not deadlock";
constexpr const char* EVENTUALLY = "A<> P(1).x > 20";

// The states a whole search of a family stores under the default options, by size: every run
// checks its count, so that no speed-up buys its time by exploring less. The small sizes are
// held against the brute-force explorer in server/tests/benchmark_families_test.cpp.
struct Stored
{
    int64_t size;
    uint64_t states;
};
uint64_t storedAt(std::initializer_list<Stored> table, int64_t size)
{
    for (const Stored& entry : table) {
        if (entry.size == size) return entry.states;
    }
    return 0;
}

// With anyVerdict the job's status becomes a counter instead of having to be "satisfied". A
// non-zero expectedStored fails a run that stores another number of states.
void modelCheck(benchmark::State& st, const std::string& xml, const char* query, const Options& options,
                bool anyVerdict = false, uint64_t expectedStored = 0)
{
    QORL::Document doc;
    if (!loadsCleanly(doc, xml.c_str())) {
        st.SkipWithError("the model does not load");
        return;
    }
    uint64_t explored = 0;
    uint64_t stored = 0;
    Verdict status = Verdict::WAITING;
    double rssBytes = 0;
    std::string failure;
    for (auto _ : st) {
        st.PauseTiming();
        auto checker = std::make_unique<ModelChecker>(doc, options);
        checker->load();
        std::shared_ptr<TestJob> job = parsedJob(doc, query);
        if (job == nullptr) {
            st.SkipWithError("the query does not parse");
            return;
        }
        const double rssBefore = bench_status::trimmedResidentKiB();
        st.ResumeTiming();
        checker->modelCheck(job);
        st.PauseTiming();
        status = job->status;
        if (!anyVerdict && status != Verdict::SATISFIED && status != Verdict::MAYBE_SATISFIED) {
            failure = "the property does not hold";
        }
        explored += job->steps;
        stored = checker->getRoot()->getPassedWaitingList()->storedCount();
        if (expectedStored != 0 && stored != expectedStored) {
            failure = "stored " + std::to_string(stored) + " states, not " + std::to_string(expectedStored);
        }
        rssBytes = (statusKiB("VmRSS") - rssBefore) * 1024.0;
        checker.reset();
        st.ResumeTiming();
    }
    // Reported after the loop: the timing may not be resumed once an error is recorded.
    if (!failure.empty()) st.SkipWithError(failure.c_str());
    const double iterations = static_cast<double>(st.iterations());
    if (anyVerdict) st.counters["status"] = static_cast<double>(status);
    st.counters["stored_states"] = static_cast<double>(stored);
    st.counters["explored_per_s"] = benchmark::Counter(static_cast<double>(explored), benchmark::Counter::kIsRate);
    st.counters["stored_per_s"] =
        benchmark::Counter(static_cast<double>(stored) * iterations, benchmark::Counter::kIsRate);
    if (stored != 0) st.counters["rss_bytes_per_stored"] = rssBytes / static_cast<double>(stored);
    st.counters["rss_bytes_per_explored"] = rssBytes * iterations / static_cast<double>(explored);
    st.counters["peak_rss_MiB"] = statusKiB("VmHWM") / 1024.0;
}

void modelCheckFischer(benchmark::State& st, const char* query, const Options& options, bool progress = false,
                       bool anyVerdict = false, uint64_t expectedStored = 0)
{
    std::string xml = bench_models::fischerModelXml(static_cast<int>(st.range(0)));
    if (progress) xml.replace(xml.find("system P;"), 9, "system P;\nprogress { id; }");
    modelCheck(st, xml, query, options, anyVerdict, expectedStored);
}

void BM_ModelCheckMutualExclusion(benchmark::State& st)
{
    modelCheckFischer(st, MUTUAL_EXCLUSION, Options(), false, false,
                      storedAt({{6, 2378}, {7, 7737}, {8, 25080}, {9, 81035}, {10, 260998}}, st.range(0)));
}
void BM_ModelCheckNoDeadlock(benchmark::State& st)
{
    modelCheckFischer(st, NO_DEADLOCK, Options());
}
BENCHMARK(BM_ModelCheckMutualExclusion)->DenseRange(6, 10)->Unit(benchmark::kMillisecond)->Iterations(1);
// Without lower/upper bounds the zones of one discrete part rarely include each other: the
// search is dominated by inclusion tests along long chains (N = 7 takes over a minute).
BENCHMARK(BM_ModelCheckNoDeadlock)->DenseRange(bench::workSize(6, 3), 9)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ModelCheckCsmaCd(benchmark::State& st)
{
    modelCheck(st, bench_models::csmaCdModelXml(static_cast<int>(st.range(0))), bench_models::CSMA_CD_IDLE_BUS,
               Options(), false, storedAt({{4, 124}, {9, 14327}, {10, 34294}, {11, 80885}}, st.range(0)));
}
BENCHMARK(BM_ModelCheckCsmaCd)->Arg(4)->DenseRange(9, 11)->Unit(benchmark::kMillisecond)->Iterations(1);

// A model file of the tree with its process count (declared "const int N = 4;") replaced;
// empty (a model that does not load) when the file is missing or no longer declares its
// count as expected.
std::string resizedModelXml(const char* path, int count)
{
    std::ifstream file(std::string(TOLMAR_SOURCE_DIR "/") + path);
    std::stringstream read;
    read << file.rdbuf();
    std::string xml = read.str();
    const std::string fixtureCount = "const int N = 4;";
    const size_t at = xml.find(fixtureCount);
    if (at == std::string::npos) return {};
    return xml.replace(at, fixtureCount.size(), "const int N = " + std::to_string(count) + ";");
}
void BM_ModelCheckTrainGate(benchmark::State& st)
{
    modelCheck(st, resizedModelXml("tests/models/train_gate.xml", static_cast<int>(st.range(0))),
               "A[] forall (i : id_t) forall (j : id_t) Train(i).Cross && Train(j).Cross imply i == j", Options(),
               false, storedAt({{4, 233}, {5, 1181}, {6, 7105}, {7, 49757}, {8, 398081}}, st.range(0)));
}
BENCHMARK(BM_ModelCheckTrainGate)->DenseRange(4, 8)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same searches without state-space reduction: every state is kept, also those the gate
// passes through in its committed location, which the default reduction drops once expanded.
void BM_ModelCheckTrainGateUnreduced(benchmark::State& st)
{
    Options options;
    options.statespaceConsumption = StatespaceConsumption::NONE;
    modelCheck(st, resizedModelXml("tests/models/train_gate.xml", static_cast<int>(st.range(0))),
               "A[] forall (i : id_t) forall (j : id_t) Train(i).Cross && Train(j).Cross imply i == j", options, false,
               storedAt({{4, 413}, {5, 2141}, {6, 12955}, {7, 90833}, {8, 726857}}, st.range(0)));
}
BENCHMARK(BM_ModelCheckTrainGateUnreduced)->DenseRange(4, 8)->Unit(benchmark::kMillisecond)->Iterations(1);

// Many zones per discrete part: every new zone is related to long chains of stored ones.
void BM_ModelCheckCriticalRegion(benchmark::State& st)
{
    modelCheck(st, resizedModelXml("bench/models/critical_region.xml", static_cast<int>(st.range(0))),
               "A[] forall (i : id_t) !P(i).Error", Options(), false,
               storedAt({{3, 97}, {4, 521}, {5, 3261}, {6, 23485}}, st.range(0)));
}
BENCHMARK(BM_ModelCheckCriticalRegion)->Arg(3)->DenseRange(4, 6)->Unit(benchmark::kMillisecond)->Iterations(1);

template <int32_t representation>
void BM_ModelCheckRepresentation(benchmark::State& st)
{
    Options options;
    options.stateRepresentation = static_cast<StateRepresentation>(representation);
    modelCheckFischer(st, MUTUAL_EXCLUSION, options);
}
BENCHMARK_TEMPLATE(BM_ModelCheckRepresentation, 0)->DenseRange(6, 9)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_TEMPLATE(BM_ModelCheckRepresentation, 1)->DenseRange(6, 9)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_TEMPLATE(BM_ModelCheckRepresentation, 2)->DenseRange(6, 9)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_TEMPLATE(BM_ModelCheckRepresentation, 3)->DenseRange(6, 9)->Unit(benchmark::kMillisecond)->Iterations(1);

// Whatever the verdict; for leads-to the stored states are the outer search's. The progress
// stage counts the explored states.
Options ticking()
{
    Options options;
    options.silenceProgress = false;
    return options;
}
void BM_ModelCheckLeadsTo(benchmark::State& st)
{
    modelCheckFischer(st, "P(1).req --> P(1).wait", ticking(), false, true);
}
void BM_ModelCheckEventually(benchmark::State& st)
{
    modelCheckFischer(st, EVENTUALLY, ticking(), false, true);
}
BENCHMARK(BM_ModelCheckLeadsTo)->DenseRange(bench::workSize(6, 3), 8)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ModelCheckEventually)->DenseRange(6, 8)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ModelCheckSweepLine(benchmark::State& st)
{
    modelCheckFischer(st, MUTUAL_EXCLUSION, Options(), true);
}
BENCHMARK(BM_ModelCheckSweepLine)->DenseRange(6, 9)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
