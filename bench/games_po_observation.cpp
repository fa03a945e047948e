// The partial-observability exploration's per-successor work on a hand-built system of one
// process, one integer variable and three clocks x, y, z (x - y and y - z bounded so that
// waiting crosses the observations at different instants).
//
// Measured: `PostDelayFilter` put of a delayed zone under 8 clock observations (2 to 16 on
// x, y and z) with all parts taken: ns and heap allocations per put, parts per put;
// `POStatePWList::add` of a state equal to one of 10^4 entries with an action it already
// holds (the answer is null): ns and heap allocations per call.
#include "allocation_counting.h"
#include "games/keys.h"
#include "games/po_observation_filters.h"
#include "games/po_pw_list.h"
#include "games/po_state_storage.h"
#include "games_one_process_system.h"
#include "model/location.h"
#include "model/process.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "model/tests/clock_testing.h"
#include "pipeline/abstract_job.h"
#include "pipeline/keys.h"
#include "query/query.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace games_po_observation {
namespace {

constexpr int32_t entryCount = 10000;
constexpr int32_t actionCount = 4;

std::shared_ptr<System> makeSystem()
{
    std::shared_ptr<System> system = makeOneProcessSystem({"#t(0)", "#time", "x", "y", "z"}, 1, entryCount);
    system->compilerLayout().actionCount = actionCount;
    return system;
}

class ObservationJob : public AbstractJob
{
public:
    ObservationJob() : AbstractJob(Query{})
    {
        for (int32_t k = 0; k < 8; ++k) {
            const int32_t clock = 2 + k % 3;
            compiled.emplace_back(QORL::expression_t(),
                                  model_testing::clockExpr({model_testing::term(0, clock, -2 * (k + 1), false)}));
        }
    }
    void resetLoadProbe() override {}
    void progress() override {}
    void fail(const std::string&) override {}
};

// x = y + 1 = z + 3 at the start, then delayed.
SymbolicState* delayedState(System& system, int32_t value)
{
    SymbolicState* s = SymbolicState::allocate(system);
    s->setLocation(0, system.layout().processes[0]->locations[0]);
    s->intValues[0] = value;
    dbm::fed_t zone(5);
    zone.setInit();
    zone.constrainToValue(2, 3);
    zone.constrainToValue(3, 2);
    zone.constrainToValue(4, 0);
    zone.delay();
    s->zone = zone;
    return s;
}

void BM_PostDelayEightObservations(benchmark::State& state)
{
    std::shared_ptr<System> system = makeSystem();
    ObservationJob job;
    zarn::PostDelayFilter filter;
    pipeline::send(filter, pipeline::key::JOB, &job);
    SymbolicState* out = SymbolicState::allocate(*system);
    SymbolicState* prepared = delayedState(*system, 0);
    uint64_t allocations = 0;
    uint64_t parts = 0;
    for (auto _ : state) {
        // A pooled state sharing the prepared zone: no allocation once the pool is warm.
        pipeline::Successor s;
        s.state = prepared->cloneDiscrete();
        s.state->zone = prepared->zone;
        const uint64_t before = allocationCount();
        filter.put(&s);
        while (filter.take(*out)) {
            ++parts;
        }
        allocations += allocationCount() - before;
    }
    filter.finish();
    out->release();
    prepared->release();
    const auto n = static_cast<double>(state.iterations());
    state.counters["ns_per_put"] =
        benchmark::Counter(n * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocations_per_put"] = static_cast<double>(allocations) / n;
    state.counters["parts_per_put"] = static_cast<double>(parts) / n;
    system->clearStatePool();
}
BENCHMARK(BM_PostDelayEightObservations);

void BM_PWListAddKnown(benchmark::State& state)
{
    std::shared_ptr<System> system = makeSystem();
    auto storage = std::make_shared<zarn::POZarnStateStorage>();
    pipeline::send(*storage, pipeline::key::SYSTEM, system.get());
    auto list = std::make_shared<zarn::POStatePWList>();
    pipeline::send(*list, zarn::key::POZARNSTATESTORAGE, storage.get());
    pipeline::send(*list, pipeline::key::SYSTEM, system.get());
    list->init();
    for (int32_t i = 0; i < entryCount; ++i) {
        zarn::POSuccessor item{delayedState(*system, i), {0, 1}};
        list->add(&item);
    }
    SymbolicState* prepared = delayedState(*system, 0);
    uint64_t allocations = 0;
    int32_t i = 0;
    for (auto _ : state) {
        SymbolicState* s = prepared->cloneDiscrete();
        s->zone = prepared->zone;
        s->intValues[0] = i;
        zarn::POSuccessor item{s, {1}};
        i = (i + 7919) % entryCount;
        const uint64_t before = allocationCount();
        benchmark::DoNotOptimize(list->add(&item));
        allocations += allocationCount() - before;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["ns_per_add"] =
        benchmark::Counter(n * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocations_per_add"] = static_cast<double>(allocations) / n;
    prepared->release();
    list.reset();
    storage.reset();
    system->clearStatePool();
}
BENCHMARK(BM_PWListAddKnown);

}  // namespace
}  // namespace games_po_observation
