// Following a federation strategy zone by zone, as the delay and successor filters do: one
// process (clock x, an integer i, A with x <= 10, A -> G on x >= 2), a strategy of 10^4
// records (one per value of i) each with two edge entries and a wait entry. restrictTransition
// cuts x in [4,6] to an edge's entry; delay lets x = 3 wait within the winning region. The
// states visited go round all records.
//
// Counters: heap allocations per call (federation bodies and nodes come from pools).
//
// The two storage forms side by side (BM_StrategyAddEntry, BM_StrategyRestrictTransition,
// store 0 federations, 1 decision diagrams): 10^3 records over 3 and 6 clocks, each with two
// edge entries and a wait entry of box zones that vary by record. addEntry builds the whole
// strategy (ns per addEntry); restrictTransition cuts a box to an edge's entry, going round
// all records.
//
// BM_StrategyNextMove: the concrete play's nextMove on a state of four processes (each in A
// under x <= 10 with one controllable edge to G), a federation strategy with the four edges
// on overlapping windows and waiting: ns and heap allocations per call.
#include "allocation_counting.h"

#include "games/cdd_strategy.h"
#include "games/fed_strategy.h"
#include "games/tests/game_setup.h"
#include "model/concrete_state.h"
#include "model/edge.h"
#include "model/process.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "storage/discrete_storage.h"
#include "storage/state_hash.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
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
        zarn::makeStrategy(StrategyStore::FEDERATIONS, false, game.graph, game.model.system.get(),
                           StrategyGeneration::SOME, false, game.objective(false));
    std::vector<SymbolicState*> states;
    Transition second{nullptr};
    dbm::fed_t middle;  // x in [4,6], #time == x
    dbm::fed_t three;   // x = #time = 3

    Followed()
    {
        const Process& process = *game.model.system->layout().processes[0];
        Edge* firstEdge[] = {process.edges[0].get(), nullptr};
        Edge* secondEdge[] = {process.edges[1].get(), nullptr};
        second = Transition::intern(Transition(secondEdge));
        const uint64_t first = zarn::actionKey(Transition(firstEdge));
        storage::DiscreteStorage& store = *game.graph->discreteStorage;
        for (int k = 0; k < RECORDS; ++k) {
            SymbolicState* s = game.model.system->createInitialState();
            s->intValues[0] = k;
            const uint64_t locations = store.storeLocations(*s, storage::locationHash(*s), false).handle.bits();
            const uint64_t integers = store.storeIntegers(*s, storage::integerHash(*s), false).handle.bits();
            const uint32_t hash = zarn::discreteHash(*s);
            strategy->addEntry(locations, integers, hash, within(0, 5), first, zarn::StrategyPart::WINNING);
            strategy->addEntry(locations, integers, hash, within(3, 8), zarn::actionKey(second),
                               zarn::StrategyPart::WINNING);
            strategy->addEntry(locations, integers, hash, within(0, 10), zarn::Strategy::WAIT,
                               zarn::StrategyPart::WINNING);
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

constexpr int FORM_RECORDS = 1000;

// Clocks x1 .. xk; A -> G twice, on x1 >= 2 and x1 >= 3.
std::string clocksModel(int clocks)
{
    std::ostringstream text;
    text << "<nta><declaration>";
    for (int c = 1; c <= clocks; ++c) text << "clock x" << c << ";";
    text << "int[0," << FORM_RECORDS << "] i;</declaration><template><name>P</name>"
         << "<location id=\"a\"><name>A</name></location><location id=\"g\"><name>G</name></location>"
         << "<init ref=\"a\"/>"
         << "<transition><source ref=\"a\"/><target ref=\"g\"/><label kind=\"guard\">x1 &gt;= 2</label></transition>"
         << "<transition><source ref=\"a\"/><target ref=\"g\"/><label kind=\"guard\">x1 &gt;= 3</label></transition>"
         << "</template><system>system P;</system></nta>";
    return text.str();
}

// Records of both forms over a model with the given clocks.
struct Forms
{
    games_testing::Game game;
    std::vector<SymbolicState*> states;
    std::vector<uint64_t> locations;
    std::vector<uint64_t> integers;
    std::vector<uint32_t> hashes;
    uint64_t keys[3] = {zarn::Strategy::WAIT, 0, 0};
    Transition second{nullptr};
    uint32_t dim;

    explicit Forms(int clocks)
        : game("false", "P.G", 0, clocksModel(clocks), false),
          dim(static_cast<uint32_t>(game.model.system->layout().clocks.size()))
    {
        const Process& process = *game.model.system->layout().processes[0];
        Edge* firstEdge[] = {process.edges[0].get(), nullptr};
        Edge* secondEdge[] = {process.edges[1].get(), nullptr};
        second = Transition::intern(Transition(secondEdge));
        keys[1] = zarn::actionKey(Transition(firstEdge));
        keys[2] = zarn::actionKey(second);
        storage::DiscreteStorage& store = *game.graph->discreteStorage;
        for (int k = 0; k < FORM_RECORDS; ++k) {
            SymbolicState* s = game.model.system->createInitialState();
            s->intValues[0] = k;
            locations.push_back(store.storeLocations(*s, storage::locationHash(*s), false).handle.bits());
            integers.push_back(store.storeIntegers(*s, storage::integerHash(*s), false).handle.bits());
            hashes.push_back(zarn::discreteHash(*s));
            states.push_back(s);
        }
    }
    ~Forms()
    {
        for (size_t k = 0; k < states.size(); ++k) {
            states[k]->release();
            game.graph->discreteStorage->releaseLocations(locations[k]);
            game.graph->discreteStorage->releaseIntegers(integers[k]);
        }
    }

    // Every clock c in [low + c + shift, high + c + shift] (high < 0: unbounded).
    dbm::fed_t box(int32_t low, int32_t high, int32_t shift) const
    {
        dbm::fed_t fed(dim);
        fed.setInit();
        for (uint32_t c = 1; c < dim; ++c) {
            const int32_t offset = static_cast<int32_t>(c) + shift;
            fed.constrain(0, c, dbm::boundLE(-(low + offset)));
            if (high >= 0) fed.constrain(c, 0, dbm::boundLE(high + offset));
        }
        return fed;
    }
    // Two edge entries and a wait entry of two boxes per record.
    void fill(zarn::Strategy& strategy) const
    {
        for (size_t k = 0; k < states.size(); ++k) {
            const auto shift = static_cast<int32_t>(k % 7);
            dbm::fed_t wait = box(0, 10, shift);
            wait.addFed(box(12, 20, shift));
            const dbm::fed_t entries[3] = {wait, box(0, 5, shift), box(3, 8, shift)};
            for (int e : {1, 2, 0}) {
                strategy.addEntry(locations[k], integers[k], hashes[k], entries[e], keys[e],
                                  zarn::StrategyPart::WINNING);
            }
        }
    }
    std::shared_ptr<zarn::Strategy> make(StrategyStore store) const
    {
        return zarn::makeStrategy(store, false, game.graph, game.model.system.get(), StrategyGeneration::SOME, false,
                                  game.objective(false));
    }
};

void BM_StrategyAddEntry(benchmark::State& st)
{
    Forms forms(static_cast<int>(st.range(1)));
    const auto store = static_cast<StrategyStore>(st.range(0));
    for (auto _ : st) {
        st.PauseTiming();
        std::shared_ptr<zarn::Strategy> strategy = forms.make(store);
        st.ResumeTiming();
        forms.fill(*strategy);
        st.PauseTiming();
        strategy.reset();
        st.ResumeTiming();
    }
    st.SetItemsProcessed(st.iterations() * 3 * FORM_RECORDS);
}
BENCHMARK(BM_StrategyAddEntry)
    ->ArgsProduct({{0, 1}, {3, 6}})
    ->ArgNames({"store", "clocks"})
    ->Unit(benchmark::kMillisecond);

void BM_StrategyRestrictTransition(benchmark::State& st)
{
    Forms forms(static_cast<int>(st.range(1)));
    std::shared_ptr<zarn::Strategy> strategy = forms.make(static_cast<StrategyStore>(st.range(0)));
    forms.fill(*strategy);
    std::vector<dbm::fed_t> middles;
    for (int32_t shift = 0; shift < 7; ++shift) middles.push_back(forms.box(4, 6, shift));
    size_t next = 0;
    uint64_t allocations = 0;
    for (auto _ : st) {
        SymbolicState& s = *forms.states[next];
        const dbm::fed_t& middle = middles[next % 7];
        next = next + 1 == forms.states.size() ? 0 : next + 1;
        const uint64_t before = allocationCount();
        s.zone = middle;
        benchmark::DoNotOptimize(strategy->restrictTransition(s, forms.second));
        allocations += allocationCount() - before;
    }
    st.counters["allocs_per_call"] = static_cast<double>(allocations) / static_cast<double>(st.iterations());
}
BENCHMARK(BM_StrategyRestrictTransition)->ArgsProduct({{0, 1}, {3, 6}})->ArgNames({"store", "clocks"});

// Four processes T(k) with A -> G; the edge of process k within x in [k, k + 2].
const char FOUR[] = R"(<nta><declaration>clock x;</declaration>
<template><name>T</name>
<location id="a"><name>A</name><label kind="invariant">x &lt;= 10</label></location>
<location id="g"><name>G</name></location>
<init ref="a"/>
<transition><source ref="a"/><target ref="g"/></transition>
</template><system>P1 = T(); P2 = T(); P3 = T(); P4 = T(); system P1, P2, P3, P4;</system></nta>)";

void BM_StrategyNextMove(benchmark::State& st)
{
    games_testing::Game game("false", "P1.G", 0, FOUR, false);
    std::shared_ptr<zarn::Strategy> strategy =
        zarn::makeStrategy(StrategyStore::FEDERATIONS, true, game.graph, game.model.system.get(),
                           StrategyGeneration::WINNING_OF_RESULT, false, game.objective(false));  // win: P1.G
    strategy->winning = true;
    SymbolicState* initial = game.model.system->createInitialState();
    storage::DiscreteStorage& store = *game.graph->discreteStorage;
    const uint64_t locations = store.storeLocations(*initial, storage::locationHash(*initial), false).handle.bits();
    const uint64_t integers = store.storeIntegers(*initial, storage::integerHash(*initial), false).handle.bits();
    const uint32_t hash = zarn::discreteHash(*initial);
    for (int k = 0; k < 4; ++k) {
        Edge* edge[] = {game.model.system->layout().processes[static_cast<size_t>(k)]->edges[0].get(), nullptr};
        strategy->addEntry(locations, integers, hash, Followed::within(k, k + 2), zarn::actionKey(Transition(edge)),
                           zarn::StrategyPart::WINNING);
    }
    strategy->addEntry(locations, integers, hash, Followed::within(0, 10), zarn::Strategy::WAIT,
                       zarn::StrategyPart::WINNING);
    auto state = ConcreteState::createInitial(*game.model.system);
    state->getClockValues().first[1] = 0.5;
    state->getClockValues().first[2] = 0.5;
    uint64_t allocations = 0;
    for (auto _ : st) {
        const uint64_t before = allocationCount();
        benchmark::DoNotOptimize(strategy->nextMove(*state, 1e9));
        allocations += allocationCount() - before;
    }
    st.counters["allocs_per_call"] = static_cast<double>(allocations) / static_cast<double>(st.iterations());
    initial->release();
    store.releaseLocations(locations);
    store.releaseIntegers(integers);
}
BENCHMARK(BM_StrategyNextMove);

}  // namespace
