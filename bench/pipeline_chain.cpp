// The cost of moving one item through the pipeline: a put through a chain of 12 pass-through
// stages (one virtual call per stage, as each successor crosses about ten), and the trace
// store filter's put and take-back on a memory trace store. "allocs_per_item" counts the
// heap allocations per item (global operator new of this executable); it must stay 0 for
// the chain and for the rejected path of the trace store filter. BM_LoadFischer checks the
// generated Fischer models that later benchmarks of the engine run.
#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "allocation_counting.h"

#include "bench/fischer_model.h"
#include "modeldoc/document.h"
#include "pipeline/keys.h"
#include "pipeline/stage.h"
#include "pipeline/trace_store.h"
#include "pipeline/trace_store_filter.h"
#include "typecheck/model_loading.h"

namespace pipeline_chain {
namespace {

struct State
{
    int32_t traceIndex = -1;
};
struct Transition
{
    pipeline::StepData edges = nullptr;
};
struct Successor
{
    State* state;
    Transition transition;
};

class PassThrough : public pipeline::AbstractFilter<Successor, Successor>
{
public:
    bool put(Successor* item) override { return next->put(item); }
};

class Terminal : public pipeline::Sink<Successor>
{
public:
    bool accept = true;
    int64_t count = 0;
    bool put(Successor*) override
    {
        ++count;
        return accept;
    }
};

void BM_PassThroughChain(benchmark::State& st)
{
    constexpr int stages = 12;
    std::vector<std::unique_ptr<PassThrough>> chain;
    for (int i = 0; i < stages; ++i) chain.push_back(std::make_unique<PassThrough>());
    Terminal end;
    for (int i = 0; i + 1 < stages; ++i) chain[i]->connect(chain[i + 1].get());
    chain.back()->connect(&end);
    pipeline::Sink<Successor>* head = chain.front().get();

    State s;
    Successor item{&s, {}};
    const std::int64_t before = static_cast<std::int64_t>(allocationCount());
    for (auto _ : st) {
        benchmark::DoNotOptimize(head->put(&item));
    }
    st.counters["allocs_per_item"] = static_cast<double>(static_cast<std::int64_t>(allocationCount()) - before) /
                                     static_cast<double>(st.iterations());
    st.counters["ns_per_stage"] = benchmark::Counter(static_cast<double>(st.iterations()) * stages,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_PassThroughChain);

// range(0): 1 when the sink accepts (the store grows, up to 2^16 steps), 0 when it rejects
// (put, then pop).
void BM_TraceStoreFilter(benchmark::State& st)
{
    pipeline::MemoryTraceStore store;
    const int32_t root = store.put(nullptr, -1);
    pipeline::TraceStoreFilter<Successor> filter;
    Terminal end;
    end.accept = st.range(0) == 1;
    filter.connect(&end);
    pipeline::send(filter, pipeline::key::TRACESTORE, &store);
    static Edge* edges[2] = {nullptr, nullptr};

    State s;
    Successor item{&s, {edges}};
    const std::int64_t before = static_cast<std::int64_t>(allocationCount());
    for (auto _ : st) {
        s.traceIndex = root;
        benchmark::DoNotOptimize(filter.put(&item));
        if (store.size() == (1 << 16)) {
            // Keeps the accepting run within a bounded store (cache-resident, no page faults).
            st.PauseTiming();
            while (store.size() > 1) store.pop();
            st.ResumeTiming();
        }
    }
    st.counters["allocs_per_item"] = static_cast<double>(static_cast<std::int64_t>(allocationCount()) - before) /
                                     static_cast<double>(st.iterations());
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_TraceStoreFilter)->Arg(0)->Arg(1);

void BM_LoadFischer(benchmark::State& st)
{
    const std::string xml = bench_models::fischerModelXml(static_cast<int>(st.range(0)));
    bool failed = false;
    for (auto _ : st) {
        QORL::Document doc;
        failed = failed || QORL::loadXmlModelBuffer(xml.c_str(), doc, true, {}) != 0 || doc.hasErrors();
        benchmark::DoNotOptimize(doc);
    }
    if (failed) st.SkipWithError("the generated Fischer model has errors");
}
BENCHMARK(BM_LoadFischer)->DenseRange(6, 9);

}  // namespace
}  // namespace pipeline_chain
