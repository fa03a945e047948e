// The decision-diagram strategy on the tie model (clock x; A with x <= 3; A->G1 x >= 2, A->G2
// x >= 3, A->Bad x >= 3 uncontrollable): the same entries as the federation strategy under
// random recording, the delay and edge windows, the refused action intervals, and the text
// of solved games, also after the package has learnt more clocks than the model has.
#include "games/cdd_strategy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "games/fed_strategy.h"
#include "games/tests/solver_fixture.h"
#include "model/concrete_state.h"
#include "model/edge.h"
#include "model/location.h"
#include "model/process.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "storage/discrete_storage.h"
#include "storage/state_hash.h"

namespace cdd_strategy_test {
namespace {

using games_testing::Game;

constexpr uint32_t TIME = 1;  // #t(0), #time, x
constexpr uint32_t X = 2;
constexpr uint32_t DIM = 3;

bool same(const dbm::fed_t& a, const dbm::fed_t& b)
{
    return a.exactRelation(b) == dbm::relation_equal;
}

// x within [low, high] (high < 0: unbounded; strictHigh: x < high), #time == x.
dbm::fed_t xIn(int32_t low, int32_t high, bool strictHigh = false)
{
    dbm::fed_t fed(DIM);
    fed.setInit();
    fed.constrain(0, X, dbm::boundLE(-low));
    if (high >= 0) fed.constrain(X, 0, strictHigh ? dbm::boundLS(high) : dbm::boundLE(high));
    fed.constrain(TIME, X, dbm::boundLE(0));
    fed.constrain(X, TIME, dbm::boundLE(0));
    return fed;
}

// The tie model's graph with one stored discrete state per location of P, and transitions of
// its edges.
struct Tie
{
    Game game{"false", "P.G1", 0};
    Process& process = *game.model.system->layout().processes[0];
    std::vector<SymbolicState*> states;  // one per location, in location order
    std::vector<uint64_t> locations;
    std::vector<uint64_t> integers;
    std::vector<uint32_t> hashes;
    std::vector<Edge*> edges;  // to G1, G2, Bad
    std::vector<std::unique_ptr<Edge*[]>> arrays;

    Tie()
    {
        storage::DiscreteStorage& store = *game.graph->discreteStorage;
        for (const auto& location : process.locations) {
            SymbolicState* s = game.model.system->createInitialState();
            s->setLocation(0, location);
            states.push_back(s);
            locations.push_back(store.storeLocations(*s, storage::locationHash(*s), false).handle.bits());
            integers.push_back(store.storeIntegers(*s, storage::integerHash(*s), false).handle.bits());
            hashes.push_back(zarn::discreteHash(*s));
        }
        for (const char* target : {"G1", "G2", "Bad"}) {
            for (const auto& edge : process.edges) {
                if (edge->target->name == target) edges.push_back(edge.get());
            }
        }
    }
    ~Tie()
    {
        for (size_t i = 0; i < states.size(); ++i) {
            states[i]->release();
            game.graph->discreteStorage->releaseLocations(locations[i]);
            game.graph->discreteStorage->releaseIntegers(integers[i]);
        }
    }

    std::shared_ptr<zarn::Strategy> make(StrategyStore store, bool permissive, StrategyGeneration mode)
    {
        return zarn::makeStrategy(store, permissive, game.graph, game.model.system.get(), mode, false,
                                  game.objective(false));
    }
    Transition transition(Edge* edge)
    {
        arrays.push_back(std::unique_ptr<Edge*[]>(new Edge* [2] { edge, nullptr }));
        return Transition(arrays.back().get());
    }
    uint64_t key(Edge* edge) { return zarn::actionKey(transition(edge)); }
    void add(zarn::Strategy& strategy, size_t state, uint64_t key, const dbm::fed_t& zones, bool winningKind = true)
    {
        strategy.addEntry(locations[state], integers[state], hashes[state], zones, key,
                          winningKind ? zarn::StrategyPart::WINNING : zarn::StrategyPart::COUNTER);
    }
    // The concrete state in A with #time = x = value.
    std::unique_ptr<ConcreteState> at(double value)
    {
        auto concrete = ConcreteState::createInitial(*game.model.system);
        concrete->getClockValues().first[TIME] = value;
        concrete->getClockValues().first[X] = value;
        return concrete;
    }
};

// A random zone over #time and x with small constants, sometimes strict, sometimes with a
// diagonal.
dbm::fed_t randomZone(std::mt19937& random)
{
    std::uniform_int_distribution<int32_t> value(0, 6);
    dbm::fed_t fed(DIM);
    fed.setInit();
    for (uint32_t clock : {TIME, X}) {
        const int32_t low = value(random);
        fed.constrain(0, clock, value(random) < 2 ? dbm::boundLS(-low) : dbm::boundLE(-low));
        if (value(random) < 5) fed.constrain(clock, 0, dbm::boundLE(low + value(random)));
    }
    if (value(random) < 3) fed.constrain(TIME, X, dbm::boundLE(value(random) - 3));
    return fed;
}

// Whether both strategies hold the same sets in every record, kind and key of the active table.
void expectSameEntries(Tie& tie, zarn::FedStrategy& fed, zarn::CDDStrategy& cdd, const std::vector<uint64_t>& keys,
                       const std::string& when)
{
    for (size_t s = 0; s < tie.states.size(); ++s) {
        const zarn::StrategyRecord* f = fed.findRecord(*tie.states[s]);
        const zarn::CDDStrategy::Record* c = cdd.findRecord(*tie.states[s]);
        ASSERT_EQ(f == nullptr, c == nullptr) << when << " state " << s;
        if (f == nullptr) continue;
        for (bool winningKind : {true, false}) {
            const dbm::fed_map_t& fedMap = winningKind ? f->winningMap : f->counterMap;
            const zarn::CDDTableHandle& cddMap = winningKind ? c->winningMap : c->counterMap;
            EXPECT_EQ(fedMap.isTagged(), cddMap.isTagged()) << when << " state " << s;
            EXPECT_TRUE(same(fedMap.getAll(), zarn::cddToFederation(cddMap.getAll(), DIM))) << when << " state " << s;
            for (uint64_t key : keys) {
                const dbm::fed_t* expected = fedMap.find(key);
                EXPECT_TRUE(same(expected != nullptr ? *expected : dbm::fed_t(DIM),
                                 zarn::cddToFederation(cddMap.get(key), DIM)))
                    << when << " state " << s << " kind " << winningKind << " key " << key;
            }
        }
    }
}

TEST(CDDStrategyTest, RecordsTheSameSetsAsTheFederationForm)
{
    std::mt19937 random(2085);
    for (StrategyGeneration mode : {StrategyGeneration::SOME, StrategyGeneration::WINNING_OF_ALL_STATES}) {
        Tie tie;
        const bool permissive = mode != StrategyGeneration::SOME;
        auto fedStrategy = tie.make(StrategyStore::FEDERATIONS, permissive, mode);
        auto cddStrategy = tie.make(StrategyStore::DECISION_DIAGRAMS, permissive, mode);
        auto& fed = static_cast<zarn::FedStrategy&>(*fedStrategy);
        auto& cdd = static_cast<zarn::CDDStrategy&>(*cddStrategy);
        const std::vector<uint64_t> keys = {zarn::Strategy::WAIT, tie.key(tie.edges[0]), tie.key(tie.edges[1]),
                                            tie.key(tie.edges[2])};
        for (int call = 0; call < 200; ++call) {
            if (call == 100) {
                expectSameEntries(tie, fed, cdd, keys, "first result");
                fed.swapResults();
                cdd.swapResults();
            }
            const size_t state = random() % tie.states.size();
            const uint64_t key = keys[random() % keys.size()];
            const dbm::fed_t zones = randomZone(random);
            const bool winningKind = random() % 3 != 0;
            tie.add(fed, state, key, zones, winningKind);
            tie.add(cdd, state, key, zones, winningKind);
        }
        expectSameEntries(tie, fed, cdd, keys, "second result");
        EXPECT_EQ(fed.size(), cdd.size());

        for (int round = 0; round < 100; ++round) {
            SymbolicState& state = *tie.states[random() % tie.states.size()];
            const Transition transition = tie.transition(tie.edges[random() % tie.edges.size()]);
            const dbm::fed_t zone = randomZone(random);
            state.zone = zone;
            const bool fedAnswer = fed.restrictTransition(state, transition);
            const dbm::fed_t fedZone = state.zone;
            state.zone = zone;
            EXPECT_EQ(fedAnswer, cdd.restrictTransition(state, transition)) << round;
            EXPECT_TRUE(same(fedZone, state.zone)) << round;
            state.zone = zone;
            fed.delay(state);
            const dbm::fed_t fedDelayed = state.zone;
            state.zone = zone;
            cdd.delay(state);
            EXPECT_TRUE(same(fedDelayed, state.zone)) << round;
        }

        // The first result, kept in the saved table, is unchanged too.
        fed.swapResults();
        cdd.swapResults();
        expectSameEntries(tie, fed, cdd, keys, "first result again");

        // Dropping entries leaves the same maps absent.
        fed.release(zarn::StrategyPart::WINNING);
        cdd.release(zarn::StrategyPart::WINNING);
        expectSameEntries(tie, fed, cdd, keys, "after release");
        fed.clear();
        cdd.clear();
        expectSameEntries(tie, fed, cdd, keys, "after clear");
    }
}

// Waiting goes on over the winning region (every entry's zones), as in the federation form
// and in the concrete play of both: read from the wait entry alone, x = 1 with moves over
// [0, 5] and [3, 8] did not wait at all, where the runs wait up to x = 8.
TEST(CDDStrategyTest, DelayWaitsOverTheWinningRegionAsTheFederationFormDoes)
{
    Tie tie;
    auto fed = tie.make(StrategyStore::FEDERATIONS, true, StrategyGeneration::WINNING_OF_RESULT);
    auto cdd = tie.make(StrategyStore::DECISION_DIAGRAMS, true, StrategyGeneration::WINNING_OF_RESULT);
    SymbolicState& a = *tie.states[0];
    const auto delayed = [&](zarn::Strategy& strategy, SymbolicState& state, const dbm::fed_t& from) {
        state.zone = from;
        strategy.delay(state);
        return state.zone;
    };
    const auto expectDelays = [&](SymbolicState& state, const dbm::fed_t& from, const dbm::fed_t& expected,
                                  const char* what) {
        EXPECT_TRUE(same(expected, delayed(*fed, state, from))) << what;
        EXPECT_TRUE(same(expected, delayed(*cdd, state, from))) << what;
    };
    for (zarn::Strategy* strategy : {fed.get(), cdd.get()}) {
        tie.add(*strategy, 0, tie.key(tie.edges[0]), xIn(0, 5));
        tie.add(*strategy, 0, tie.key(tie.edges[1]), xIn(3, 8));
    }
    expectDelays(a, xIn(1, 1), xIn(1, 8), "no wait entry");
    expectDelays(a, xIn(9, 9), xIn(9, 9), "outside the region");
    for (zarn::Strategy* strategy : {fed.get(), cdd.get()}) {
        tie.add(*strategy, 0, zarn::Strategy::WAIT, xIn(0, 10, true));
    }
    expectDelays(a, xIn(1, 1), xIn(1, 10, true), "a wait entry beyond the moves");
    for (zarn::Strategy* strategy : {fed.get(), cdd.get()}) {
        tie.add(*strategy, 0, tie.key(tie.edges[2]), xIn(10, 10));
    }
    expectDelays(a, xIn(9, 9), xIn(9, 10), "the move at x = 10");
    expectDelays(a, xIn(11, 12), xIn(11, 12), "outside the region");
    // Another discrete state has no record: time passes.
    expectDelays(*tie.states[1], xIn(1, 1), xIn(1, -1), "no record");
}

TEST(CDDStrategyTest, WindowsOfConcreteStatesAndRefusedActionIntervals)
{
    Tie tie;
    auto strategy = tie.make(StrategyStore::DECISION_DIAGRAMS, true, StrategyGeneration::WINNING_OF_RESULT);
    strategy->winning = true;
    tie.add(*strategy, 0, tie.key(tie.edges[0]), xIn(0, 5));
    tie.add(*strategy, 0, tie.key(tie.edges[1]), xIn(3, 8));
    tie.add(*strategy, 0, tie.key(tie.edges[2]), xIn(2, 2), false);
    auto one = tie.at(1);

    double lower = -1;
    double upper = -1;
    // Waiting keeps the valuation inside the winning region, whatever its entries: from
    // x = 1 up to 8, though no entry waits.
    EXPECT_TRUE(strategy->delayInterval(*one, nullptr, lower, upper));
    EXPECT_DOUBLE_EQ(0, lower);
    EXPECT_DOUBLE_EQ(7, upper);
    EXPECT_TRUE(strategy->delayInterval(*one, tie.edges[1], lower, upper));
    EXPECT_DOUBLE_EQ(2, lower);
    EXPECT_DOUBLE_EQ(7, upper);
    // Not an entry of the winning map; beyond the region no window and no ReachedLosing.
    EXPECT_FALSE(strategy->delayInterval(*one, tie.edges[2], lower, upper));
    EXPECT_FALSE(strategy->delayInterval(*tie.at(11), tie.edges[1], lower, upper));

    tie.add(*strategy, 0, zarn::Strategy::WAIT, xIn(0, 10));
    // The wait entry widens the region to x <= 10: waiting from x = 1 lasts up to it, and does
    // not start only where the wait entry alone holds (8 < x).
    EXPECT_TRUE(strategy->delayInterval(*one, nullptr, lower, upper));
    EXPECT_DOUBLE_EQ(0, lower);
    EXPECT_DOUBLE_EQ(9, upper);

    // A strategy that does not win answers from the counter entries.
    strategy->winning = false;
    EXPECT_TRUE(strategy->delayInterval(*one, tie.edges[2], lower, upper));
    EXPECT_DOUBLE_EQ(1, lower);
    EXPECT_DOUBLE_EQ(1, upper);
    EXPECT_FALSE(strategy->delayInterval(*one, tie.edges[1], lower, upper));

    try {
        strategy->actionInterval(*one, tie.transition(tie.edges[0]));
        ADD_FAILURE() << "no logic_error";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ("CDDStrategies does not yet support concrete simulator", e.what());
    }
}

const char WAIT_MODEL[] = R"(<nta><declaration>clock x;</declaration>
<template><name>P</name>
<location id="a"><name>A</name></location>
<location id="g"><name>G</name></location>
<init ref="a"/>
<transition><source ref="a"/><target ref="g"/><label kind="guard">x &gt;= 2</label></transition>
</template><system>system P;</system></nta>)";

std::string printed(zarn::Strategy& strategy)
{
    std::ostringstream out;
    strategy.write(out);
    return out.str();
}

// The lines of a text, sorted, with the federation form's tab after "While you are in" read
// as the blank of the diagram form.
std::vector<std::string> sortedLines(std::string text)
{
    for (size_t at = text.find("While you are in\t"); at != std::string::npos; at = text.find("While you are in\t")) {
        text[at + 16] = ' ';
    }
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST(CDDStrategyTest, TextsOfSolvedGamesMatchTheFederationForm)
{
    struct Case
    {
        const char* model;  // null: the tie model
        const char* avoid;
        const char* goal;
        bool safety;
    };
    const Case cases[] = {
        {WAIT_MODEL, "false", "P.G", false},
        {nullptr, "false", "P.G1", false},
        {nullptr, "P.Bad", "P.G2", false},
        {nullptr, "P.Bad", "false", true},
    };
    for (const Case& c : cases) {
        std::string texts[2];
        for (StrategyStore store : {StrategyStore::FEDERATIONS, StrategyStore::DECISION_DIAGRAMS}) {
            Game game = c.model != nullptr ? Game(c.avoid, c.goal, 0, c.model, false) : Game(c.avoid, c.goal, 0);
            auto strategy = zarn::makeStrategy(store, true, game.graph, game.model.system.get(),
                                               StrategyGeneration::WINNING_OF_RESULT, false, game.objective(c.safety));
            auto filter = game.solver(c.safety, true, false, strategy.get());
            strategy->winning = game.solve(*filter);
            texts[option_code(store)] = printed(*strategy);
            if (store == StrategyStore::DECISION_DIAGRAMS) {
                // A model with more clocks before: the package knows more clocks than this one.
                zarn::ensureCddPackage(static_cast<uint32_t>(game.model.system->layout().clocks.size()) + 4);
                EXPECT_EQ(texts[1], printed(*strategy));
            }
        }
        EXPECT_EQ(std::string::npos, texts[1].find("While you are in\t"));
        EXPECT_EQ(sortedLines(texts[0]), sortedLines(texts[1])) << texts[0] << "\n----\n" << texts[1];
    }
}

// S sends on b from L0, and R receives it from R0: the output is one transition with R and
// another without it.
const char SENDER_AND_RECEIVER[] = R"(<nta><declaration>clock x; broadcast chan b;</declaration>
<template><name>S</name><location id="l0"><name>L0</name></location><location id="l1"><name>L1</name></location>
<init ref="l0"/><transition><source ref="l0"/><target ref="l1"/><label kind="synchronisation">b!</label></transition></template>
<template><name>R</name><location id="r0"><name>R0</name></location><location id="r1"><name>R1</name></location>
<init ref="r0"/><transition><source ref="r0"/><target ref="r1"/><label kind="synchronisation">b?</label></transition></template>
<system>system S, R;</system></nta>)";

// An edge that sits in several transitions (a sender with the receivers that join it here,
// alone there) is played where any of them is allowed, in both forms: S's output alone for x
// in [0, 2], with R's input for x in [4, 8].
TEST(CDDStrategyTest, AnEdgeInSeveralTransitionsIsPlayedWhereAnyIsAllowed)
{
    for (const StrategyStore store : {StrategyStore::FEDERATIONS, StrategyStore::DECISION_DIAGRAMS}) {
        Game game("false", "S.L1", 0, SENDER_AND_RECEIVER, false);
        const System& system = *game.model.system;
        SymbolicState* initial = game.model.system->createInitialState();
        storage::DiscreteStorage& discrete = *game.graph->discreteStorage;
        const uint64_t locations =
            discrete.storeLocations(*initial, storage::locationHash(*initial), false).handle.bits();
        const uint64_t integers = discrete.storeIntegers(*initial, storage::integerHash(*initial), false).handle.bits();
        const uint32_t hash = zarn::discreteHash(*initial);
        Edge* send = system.layout().processes[0]->edges[0].get();
        Edge* receive = system.layout().processes[1]->edges[0].get();
        Edge* alone[] = {send, nullptr};
        Edge* joined[] = {send, receive, nullptr};
        {
            const auto strategy = zarn::makeStrategy(store, false, game.graph, game.model.system.get(),
                                                     StrategyGeneration::SOME, false, game.objective(false));
            strategy->winning = true;
            const auto add = [&](uint64_t key, const dbm::fed_t& zones) {
                strategy->addEntry(locations, integers, hash, zones, key, zarn::StrategyPart::WINNING);
            };
            add(zarn::actionKey(Transition(alone)), xIn(0, 2));
            add(zarn::actionKey(Transition(joined)), xIn(4, 8));
            add(zarn::Strategy::WAIT, xIn(0, 10));
            const struct
            {
                double x;
                double lower;
                double upper;
            } cases[] = {{1, 0, 1}, {3, 1, 5}, {5, 0, 3}};
            for (const auto& c : cases) {
                const std::string where =
                    "store " + std::to_string(static_cast<int>(store)) + ", x = " + std::to_string(c.x);
                auto state = ConcreteState::createInitial(system);
                state->getClockValues().first[TIME] = c.x;
                state->getClockValues().first[X] = c.x;
                double lower = -1;
                double upper = -1;
                EXPECT_TRUE(strategy->delayInterval(*state, send, lower, upper)) << where;
                EXPECT_DOUBLE_EQ(c.lower, lower) << where;
                EXPECT_DOUBLE_EQ(c.upper, upper) << where;
            }
        }
        initial->release();
        discrete.releaseLocations(locations);
        discrete.releaseIntegers(integers);
    }
}

}  // namespace
}  // namespace cdd_strategy_test
