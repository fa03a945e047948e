// The one way tests reach inside the game checker: what it keeps between queries (the game
// graph, the strategies, the verdict and optimal time), the switches the tests turn off to
// compare with the solver alone, and the checker's options, bounds and running root.
#pragma once

#include "games/zarn_model_checker.h"

namespace games_testing {

struct ZarnModelCheckerAccess
{
    using Checker = zarn::ZarnModelChecker;

    static auto& gameGraph(Checker& c) { return c.gameGraph; }
    static auto& lastStrategy(Checker& c) { return c.lastStrategy; }
    static auto& lastWon(Checker& c) { return c.lastWon; }
    static auto& optimalTime(Checker& c) { return c.optimalTime; }
    static auto& poStrategy(Checker& c) { return c.poStrategy; }
    static auto& safetyGame(Checker& c) { return c.safetyGame; }
    static auto& settleByReachability(Checker& c) { return c.settleByReachability; }
    static auto& openCovers(Checker& c) { return c.openCovers; }
    static auto& options(Checker& c) { return c.options; }
    static auto& extrapolationInfo(Checker& c) { return c.extrapolationInfo; }
    static auto& runningRoot(Checker& c) { return c.runningRoot; }
};

}  // namespace games_testing
