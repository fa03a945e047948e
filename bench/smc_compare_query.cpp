// Comparison queries answered end to end: ModelChecker::modelCheck of
// "Pr[<=10](<> P.B) >= Pr[<=10](<> Q.B)" on V (P leaves A uniformly within [0, 20], Q within
// [0, 5]). The model is loaded once; each iteration is one query: compilation and pairs of runs
// until every comparison point is decided, with 200 points (the parametric comparison, the
// default) or one. Reports pairs of runs per second and pairs per query.
#include "bench/query_job.h"
#include "checker/model_checker.h"
#include "modeldoc/document.h"
#include "smc/engines.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr const char* MODEL_V =
    "<nta><template><name>T</name><parameter>const int L</parameter><declaration>clock x;</declaration>"
    "<location id='a'><name>A</name><label kind='invariant'>x &lt;= L</label></location>"
    "<location id='b'><name>B</name></location><init ref='a'/>"
    "<transition><source ref='a'/><target ref='b'/></transition></template>"
    "<system>P = T(20); Q = T(5); system P, Q;</system></nta>";
constexpr const char* COMPARISON = "Pr[<=10](<> P.B) >= Pr[<=10](<> Q.B)";

// state.range(0): 1 for the parametric comparison (200 points), 0 for one point.
void BM_CompareQueryV(benchmark::State& st)
{
    smc::registerEngines();
    QORL::Document doc;
    if (!bench_models::loadsCleanly(doc, MODEL_V)) {
        st.SkipWithError("V does not load");
        return;
    }
    Options options;
    options.parametricComp = st.range(0) != 0;
    checker::ModelChecker checker(doc, options);
    checker.load();
    uint64_t pairs = 0;
    uint64_t queries = 0;
    for (auto _ : st) {
        auto job = bench_models::parsedJob(doc, COMPARISON);
        if (job == nullptr) {
            st.SkipWithError("the comparison does not parse");
            return;
        }
        checker.modelCheck(job);
        // The message starts "(<runs> runs) ".
        const std::string message = checker.getMessage();
        if (job->status != Verdict::NOT_SATISFIED || message.rfind('(', 0) != 0) {
            st.SkipWithError("the comparison was not decided");
            return;
        }
        pairs += std::strtoull(message.c_str() + 1, nullptr, 10) / 2;
        ++queries;
    }
    st.counters["pairs"] = benchmark::Counter(static_cast<double>(pairs), benchmark::Counter::kIsRate);
    st.counters["pairs_per_query"] = static_cast<double>(pairs) / static_cast<double>(queries);
}
BENCHMARK(BM_CompareQueryV)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
