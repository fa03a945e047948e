// What the solver's tests watch besides the game itself: the calls it makes on a strategy
// and the verdicts it tells downstream. The game setup is games/tests/game_setup.h.
#pragma once

#include <string>
#include <vector>

#include "games/tests/game_setup.h"
#include "games/tests/game_stage_testing.h"

namespace games_testing {

// Records what the solver asks of the strategy after the run, as "generate p f" and "keep p".
class CallStrategy : public games_testing::RecordingStrategy
{
public:
    std::vector<std::string> calls;
    void generate(int part, bool testing) override
    {
        calls.push_back("generate " + std::to_string(part) + (testing ? " t" : " f"));
    }
    void keepPart(int part) override { calls.push_back("keep " + std::to_string(part)); }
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
