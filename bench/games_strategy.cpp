// Following a federation strategy zone by zone, as the delay and successor filters do: one
// process (clock x, an integer i, A with x <= 10, A -> G on x >= 2), a strategy of 10^4
// records (one per value of i) each with two edge entries and a wait entry. restrictTransition
// cuts x in [4,6] to an edge's entry; delay lets x = 3 wait within the winning region. The
// states visited go round all records.
//
// Counters: heap allocations per call (federation bodies and nodes come from pools).
#include "allocation_counting.h"

#include "games/fed_strategy.h"
#include "games/tests/game_setup.h"
#include "model/edge.h"
#include "model/process.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "storage/discrete_storage.h"
#include "storage/state_hash.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int RECORDS = 10000;

const char MODEL[] = R"(<nta><declaration>clock x; int[0,10000] i;</declaration>
<template><name>P</name>
<location id="a"><name>A</name><label kind="invariant">x &lt;= 10</label></location>
<location id="g"><name>G</name></location>
<init ref="a"/>
<transition><source ref="a"/><target ref="g"/><label kind="guard">x &gt;= 2</label></transition>
<transition><source ref="a"/><target ref="g"/><label kind="guard">x &gt;= 3</label></transition>
</template><system>system P;</system></nta>)";

struct Followed
{
    games_testing::Game game{"false", "P.G", 0, MODEL, false};
    std::shared_ptr<zarn::Strategy> strategy =
        zarn::makeStrategy(0, false, game.graph, game.model.system.get(), 0, false);
    std::vector<SymbolicState*> states;
    Transition second{nullptr};
    dbm::fed_t middle;  // x in [4,6], #time == x
    dbm::fed_t three;   // x = #time = 3

    Followed()
    {
        const Process& process = *game.model.system->processes[0];
        Edge* firstEdge[] = {process.edges[0].get(), nullptr};
        Edge* secondEdge[] = {process.edges[1].get(), nullptr};
        second = Transition::intern(Transition(secondEdge));
        const uint64_t first = zarn::actionKey(Transition(firstEdge));
        storage::DiscreteStorage& store = *game.graph->discreteStorage;
        for (int k = 0; k < RECORDS; ++k) {
            SymbolicState* s = game.model.system->createInitialState();
            s->intValues[0] = k;
            const uint64_t locations = store.storeLocations(*s, storage::locationHash(*s), false).first;
            const uint64_t integers = store.storeIntegers(*s, storage::integerHash(*s), false).first;
            const uint32_t hash = zarn::discreteHash(*s);
            strategy->addEntry(locations, integers, hash, within(0, 5), first, true);
            strategy->addEntry(locations, integers, hash, within(3, 8), zarn::actionKey(second), true);
            strategy->addEntry(locations, integers, hash, within(0, 10), zarn::Strategy::WAIT, true);
            states.push_back(s);
        }
        middle = within(4, 6);
        three = within(3, 3);
    }
    ~Followed()
    {
        for (SymbolicState* s : states) s->release();
    }

    static dbm::fed_t within(int32_t low, int32_t high)
    {
        dbm::fed_t fed(3);
        fed.setInit();
        fed.constrain(0, 2, dbm::boundLE(-low));
        fed.constrain(2, 0, dbm::boundLE(high));
        fed.constrain(1, 2, dbm::boundLE(0));
        fed.constrain(2, 1, dbm::boundLE(0));
        return fed;
    }
};

template <bool restrict>
void BM_FollowFedStrategy(benchmark::State& st)
{
    Followed followed;
    size_t next = 0;
    uint64_t allocations = 0;
    for (auto _ : st) {
        SymbolicState& s = *followed.states[next];
        next = next + 1 == followed.states.size() ? 0 : next + 1;
        const uint64_t before = allocationCount();
        if (restrict) {
            s.zone = followed.middle;
            benchmark::DoNotOptimize(followed.strategy->restrictTransition(s, followed.second));
        } else {
            s.zone = followed.three;
            followed.strategy->delay(s);
        }
        allocations += allocationCount() - before;
    }
    st.counters["allocs_per_call"] = static_cast<double>(allocations) / static_cast<double>(st.iterations());
}
BENCHMARK_TEMPLATE(BM_FollowFedStrategy, true)->Name("BM_FedStrategyRestrictTransition");
BENCHMARK_TEMPLATE(BM_FollowFedStrategy, false)->Name("BM_FedStrategyDelay");

}  // namespace
