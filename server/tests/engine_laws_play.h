// Playing a won game's strategy in both strategy stores, the heart of law 6 (engine_laws.h):
// what a game is, what the plays checked, and the play itself (engine_laws_play.cpp), which
// engine_laws_strategies_test.cpp and engine_laws_games_test.cpp share with the learning law.
#pragma once

#include "server/tests/engine_laws.h"

#include <string>
#include <vector>

namespace engine_laws {

// What the strategy laws checked, printed at the end of each test.
struct StrategyCoverage
{
    // refused: stops at an invariant that the environment's transition broke; judged: stops
    // found again by playing the runs again and judged against the strategy.
    unsigned games = 0, won = 0, explored = 0, estimated = 0, simulated = 0, stopped = 0, refused = 0, judged = 0;
    // Learnings under S, those that stopped at an error, those that ran out of time and those
    // whose learned strategies all missed a goal their training runs reached.
    unsigned learned = 0, learningStopped = 0, learningOutOfTime = 0, learningMissedGoal = 0;
    // Runs and simulations under S that ran out of time.
    unsigned playsOutOfTime = 0;
};
extern StrategyCoverage strategyCoverage;

// A game to solve and play: the network in its form, the states to avoid and, where a
// strategy must also get somewhere, the goal with the time to reach it and the least
// probability of reaching it.
struct Game
{
    std::string xml;
    std::string bad;
    std::string goal;
    int goalBound = 0;
    double goalAtLeast = 0;
    // A run may stop at a time-lock only where the model has no way out either: the strategy
    // cannot win by stopping time.
    bool lockOnlyAtDeadlock = false;
    // The goal of learning under the strategy: this, else the goal, else bad (then no
    // learning run may reach it; unreached, it leaves nothing learned, and the learner only
    // chooses greedily).
    std::string learnGoal{};
    // The objective S wins, when not A[] !(bad).
    std::string control{};
    // The symbolic exploration under the strategy is asked too: "E<> bad under S" is F.
    bool explored = false;
};

// Learning under a won game's strategy kept short: a few small batches and evaluations.
inline const std::string LEARNING_OPTIONS =
    " --good-runs 10 --total-runs 20 --eval-runs 10 --max-iterations 2 --reset-no-better 1 --max-reset-learning 1";

// A learning whose training runs reached the goal but whose learned strategies all missed it.
inline const std::string LEARNING_MISSED_GOAL = "Learning found no strategy that reaches the goal";

// Both stores play the game alike: neither breaks law 6, and the decision diagrams' runs stop
// as Zeno behaviour nowhere the federations' play clean.
std::vector<Violation> playInBothStores(unsigned seed, const Game& game, const RandomNetwork& names);

// The network as a game: each edge the opponent's with even odds, drawn from the seed apart
// from the network's own draws.
RandomNetwork asGame(unsigned seed, RandomNetwork network);

// The locations other than the initial ones that the symbolic checker reaches.
std::vector<std::string> reachedLocations(const RandomNetwork& network, Session& symbolic);

// What the strategy laws checked, printed at the end of each test.
void printStrategyCoverage();

}  // namespace engine_laws
