// The symbolic simulator under a zone strategy against the region oracle of the game tests
// (games/tests/region_game.h): for every won safety game ("control: A[] !bad") of small random
// games, with lower-bound invariants, clock copies and urgent and committed locations on some,
// and in both strategy stores, each successor that the simulator offers under the strategy
// (setZoneStrategy, then getSuccessors), followed for a few steps along everything offered,
// lies inside the oracle's winning region: no source it offers a move from and no state it
// offers as a destination meets a region from which the opponent forces the bad location.
// What the checker under the strategy proves unreachable, the simulator under it must not
// offer either.
//
// TOLMAR_GAME_SEEDS sets how many games are drawn and TOLMAR_GAME_FIRST_SEED the first seed.
#include "games/tests/region_game.h"
#include "games/tests/region_zone.h"
#include "model/location.h"
#include "model/process.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "model/transition.h"
#include "server/symbolic_successor.h"
#include "server/tests/law_session.h"

#include <gtest/gtest.h>

#include <deque>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace {

using games_testing::RegionGame;
using games_testing::regionZone;
using law_session::numberFrom;
using law_session::Session;
using Objective = RegionGame::Objective;

// How far the walk follows the offered successors, and how many states it looks at at most.
constexpr int STEPS = 4;
constexpr size_t MOST_STATES = 300;

struct Walk
{
    const RegionGame& game;
    // The reachable regions, each won or not by the controller alone.
    std::vector<RegionGame::Region> regions;
    uint32_t dimension = 0;
    std::string where;
    size_t offered = 0;

    // The regions of the state's discrete part that the opponent wins and its zone meets.
    std::vector<std::string> losingMet(const SymbolicState& state) const
    {
        std::vector<std::string> met;
        for (const RegionGame::Region& r : regions) {
            if (r.won || !sameDiscrete(r, state)) continue;
            if (state.zone.intersects(regionZone(r, game.clocks, dimension))) met.push_back(name(r));
        }
        return met;
    }

    bool sameDiscrete(const RegionGame::Region& r, const SymbolicState& state) const
    {
        const System& system = *state.system;
        for (size_t p = 0; p < game.locations.size(); ++p) {
            const Process& process = *system.layout().processes[p];
            if (state.locations[static_cast<size_t>(process.number)] !=
                process.locations[static_cast<size_t>(r.at[p])]) {
                return false;
            }
        }
        return game.values == 0 || state.intValues[0] == r.v;
    }

    static std::string name(const RegionGame::Region& r)
    {
        std::string text = "(";
        for (const int l : r.at) text += std::to_string(l) + " ";
        return text + "v " + std::to_string(r.v) + ", x " + std::to_string(r.point[0]) + "/" +
               std::to_string(RegionGame::UNIT) + ", y " + std::to_string(r.point[1]) + "/" +
               std::to_string(RegionGame::UNIT) + ")";
    }
};

// Follows the successors the simulator offers under the session's zone strategy from the
// initial state, STEPS deep, checking every source and destination against the oracle.
void walkOffers(Session& model, Walk& walk)
{
    engine_session& session = model.session;
    std::deque<std::pair<pooled_state, int>> waiting;
    waiting.emplace_back(session.initial_symbolic_state(), 0);
    size_t seen = 0;
    while (!waiting.empty() && seen < MOST_STATES) {
        auto [state, depth] = std::move(waiting.front());
        waiting.pop_front();
        ++seen;
        const successor_list list = session.successors(*state, session.zone_strategy());
        for (const auto& entry : list) {
            if (entry.destination == nullptr) continue;
            ++walk.offered;
            for (const std::string& region : walk.losingMet(*entry.source)) {
                ADD_FAILURE() << "a move is offered from the opponent's region " << region << "\n" << walk.where;
            }
            const std::vector<std::string> lost = walk.losingMet(*entry.destination);
            for (const std::string& region : lost) {
                ADD_FAILURE() << "a move is offered into the opponent's region " << region << "\n" << walk.where;
            }
            if (lost.empty() && depth + 1 < STEPS) {
                waiting.emplace_back(pooled_state(entry.destination->clone()), depth + 1);
            }
        }
    }
}

// One game: when the controller wins its safety objective, the walk in each store.
// games and offered count the won games and the moves checked.
void checkOffers(const RegionGame& g, const std::string& name, size_t& games, size_t& offered)
{
    if (!g.wins(Objective::SAFETY)) return;
    ++games;
    for (const int store : {0, 1}) {
        Session model(g.xml(), "--strategy-store " + std::to_string(store));
        const std::string where =
            g.formula(Objective::SAFETY) + ", store " + std::to_string(store) + ", " + name + "\n" + g.xml();
        ASSERT_TRUE(model.loaded()) << model.errors << where;
        ASSERT_EQ(model.check("strategy S = control: " + g.formula(Objective::SAFETY)).letter, 'T') << where;
        model.session.set_zone_strategy("S");
        Walk walk{g, g.reachableRegions(Objective::SAFETY, false),
                  static_cast<uint32_t>(model.system().layout().clocks.size()), where};
        walkOffers(model, walk);
        offered += walk.offered;
    }
}

// One clock: A -> Good the controller's, A -> Bad the opponent's from x >= 1. The strategy
// moves to Good before x = 1; time let pass freely on the state offered A -> Bad.
RegionGame raceToGood()
{
    using Edge = RegionGame::Edge;
    RegionGame g;
    g.locations = {3};
    g.invariant = {{{}, {}, {}}};
    g.edges = {Edge{.process = 0, .source = 0, .target = 1},
               Edge{.process = 0, .source = 0, .target = 2, .guard = {.clock = 0, .lower = 1}, .controllable = false}};
    g.goalProcess = 0;
    g.goalLocation = 2;
    g.avoidProcess = 0;
    g.avoidLocation = 1;
    return g;
}

TEST(ZoneStrategyLaws, TheSimulatorUnderAWonSafetyStrategyOffersOnlyMovesInsideItsWinningRegion)
{
    size_t games = 0;
    size_t offered = 0;
    checkOffers(raceToGood(), "race to Good", games, offered);
    EXPECT_GT(offered, 0u);
    const unsigned first = numberFrom("TOLMAR_GAME_FIRST_SEED", 1);
    const unsigned count = numberFrom("TOLMAR_GAME_SEEDS", 12);
    for (unsigned seed = first; seed < first + count; ++seed) {
        RegionGame::Features features;
        features.urgency = seed % 2 == 0;
        features.lowerBounds = seed % 3 != 0;
        features.copies = seed % 3 != 0;
        std::mt19937 random(seed);
        checkOffers(RegionGame::random(random, 2, 3, features), "seed " + std::to_string(seed), games, offered);
    }
    std::cout << games << " won safety games walked, " << offered << " offered moves checked\n";
}

}  // namespace
