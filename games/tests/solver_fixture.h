// What the solver's tests watch besides the game itself: the calls it makes on a strategy
// and the verdicts it tells downstream. The game setup is games/tests/game_setup.h.
#pragma once

#include <string>
#include <vector>

#include "games/fed_strategy.h"
#include "games/tests/game_setup.h"
#include "games/tests/game_stage_testing.h"

namespace games_testing {

// A federation strategy that also logs what the solver does with it: "release k", and
// "win" or "counter" for each run of entries of one kind.
class CallStrategy : public zarn::FedStrategy
{
public:
    explicit CallStrategy(Game& game, bool safety = false)
        : zarn::FedStrategy(game.graph, game.model.system, false, StrategyGeneration::SOME, false,
                            game.objective(safety))
    {
    }
    std::vector<std::string> calls;
    void addEntry(uint64_t handle1, uint64_t handle2, uint32_t hash, const dbm::fed_t& zones, uint64_t key,
                  zarn::StrategyPart part) override
    {
        const char* kind = part == zarn::StrategyPart::WINNING ? "win" : "counter";
        if (!zones.isEmpty() && (calls.empty() || calls.back() != kind)) calls.push_back(kind);
        zarn::FedStrategy::addEntry(handle1, handle2, hash, zones, key, part);
    }
    void release(zarn::StrategyPart kept) override
    {
        calls.push_back("release " + std::to_string(static_cast<int>(kept)));
        zarn::FedStrategy::release(kept);
    }
};

// Counts the verdicts told downstream.
class VerdictSink : public pipeline::Sink<int>
{
public:
    int told = 0;
    bool put(int*) override
    {
        ++told;
        return true;
    }
};

}  // namespace games_testing
