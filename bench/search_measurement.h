// One complete reachability search per benchmark iteration, over the search fixture of
// checker/tests/, with the counters the search benchmarks report: stored states; explored and
// stored states per second; heap allocations per explored state (pools growing included; one
// warm-up search fills the state pool); bytes per stored state as the growth of the resident
// set during the search, and as the node pool's blocks alone; the process's peak resident set.
// The goal must not be met (the search explores everything).
#pragma once

#include "allocation_counting.h"
#include "process_status.h"

#include "checker/tests/search_fixture.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace bench_search {

using bench_status::statusKiB;

inline void measureSearch(benchmark::State& st, const std::shared_ptr<System>& system,
                          const std::shared_ptr<Expression>& goal, const checker_testing::SearchOptions& options)
{
    using checker_testing::Search;
    {
        Search warmUp(system, goal, options);
        warmUp.run();
    }

    uint64_t explored = 0;
    uint64_t stored = 0;
    uint64_t allocations = 0;
    double rssBytes = 0;
    double poolBytes = 0;
    for (auto _ : st) {
        st.PauseTiming();
        auto search = std::make_unique<Search>(system, goal, options);
        const double rssBefore = statusKiB("VmRSS");
        const uint64_t allocationsBefore = allocationCount();
        st.ResumeTiming();
        const bool found = search->run();
        st.PauseTiming();
        if (found) st.SkipWithError("the goal was reached");
        allocations += allocationCount() - allocationsBefore;
        explored += search->job->steps;
        stored = search->stored();
        rssBytes = (statusKiB("VmRSS") - rssBefore) * 1024.0;
        poolBytes = static_cast<double>(search->css->getNodePool()->blocks.size()) * double(pdalloc::blockSize);
        search.reset();
        st.ResumeTiming();
    }
    const double iterations = static_cast<double>(st.iterations());
    st.counters["stored_states"] = static_cast<double>(stored);
    st.counters["explored_per_s"] = benchmark::Counter(static_cast<double>(explored), benchmark::Counter::kIsRate);
    st.counters["stored_per_s"] =
        benchmark::Counter(static_cast<double>(stored) * iterations, benchmark::Counter::kIsRate);
    st.counters["allocs_per_explored"] = static_cast<double>(allocations) / static_cast<double>(explored);
    st.counters["rss_bytes_per_stored"] = rssBytes / static_cast<double>(stored);
    st.counters["node_pool_bytes_per_stored"] = poolBytes / static_cast<double>(stored);
    st.counters["peak_rss_MiB"] = statusKiB("VmHWM") / 1024.0;
}

}  // namespace bench_search
