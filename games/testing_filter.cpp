// ZarnTestingFilter: the game alone, then the cooperative game on the whole graph.
#include "games/testing_filter.h"

#include "games/keys.h"
#include "games/solver_filter.h"
#include "games/state_set.h"
#include "games/strategy.h"
#include "games/waiting_list.h"
#include "pipeline/keys.h"

namespace zarn {

ZarnTestingFilter::ZarnTestingFilter(ZarnStateSet* stateSet, std::unique_ptr<ZarnFilter> wrapped)
    : graph(stateSet->shared_from_this()), inner(add(std::move(wrapped)))
{
}

std::unique_ptr<ZarnTestingFilter> ZarnTestingFilter::create(ZarnStateSet* graph, std::unique_ptr<ZarnFilter> inner)
{
    return std::make_unique<ZarnTestingFilter>(graph, std::move(inner));
}

void ZarnTestingFilter::setProperty(const char* key, const void* value)
{
    pipeline::receive(key::STORESTRATEGY, key, value, strategy);
    if (key == pipeline::key::STOP) {
        stopped = true;
    } else if (const auto* given = pipeline::received(key::ZARNFORCE_EXPLORE_ALL, key, value)) {
        forceExploreAll = *given;
    }
    CompoundFilter::setProperty(key, value);
}

bool ZarnTestingFilter::report()
{
    if (next != nullptr) next->put(nullptr);
    return true;
}

bool ZarnTestingFilter::put(SymbolicState* initial)
{
    inner->testing = true;
    if (inner->put(initial)) return stopped ? false : report();

    // The controller cannot win alone: the rest of the graph is explored for the
    // cooperative game.
    inner->run(false);
    if (stopped) return false;

    const bool safety = inner->objective == Objective::AVOID;
    if (!safety) {
        // Without goal states met nobody can win; without states to avoid and without a
        // strategy to fill, meeting the goal is the answer.
        if (!graph->goalMet) return false;
        if (!graph->avoidMet && strategy == nullptr) return report();
        if (strategy != nullptr) strategy->swapResults();
    } else if (strategy != nullptr) {
        strategy->generate(StrategyPart::WINNING, false);
        strategy->swapResults();
    }

    graph->recomputeTargets(*inner->waitingList, inner->propagateWin, *inner->winExpression, inner->propagateLose,
                            *inner->loseExpression);
    const bool cooperate = true;
    pipeline::send(*this, key::ZARNCOOPERATE, &cooperate);
    inner->drainBackward(*inner->waitingList);
    if (stopped) return false;

    // No initial node: the initial state broke an invariant, and nothing can be won.
    GameNode* root = graph->initialNode;
    if (root == nullptr) return false;
    if (safety && graph->losing(root).hasZero()) return false;
    if (!safety && !graph->winning(root).hasZero()) {
        if (strategy != nullptr) strategy->generate(StrategyPart::COUNTER, true);
        return false;
    }
    report();
    if (strategy != nullptr && safety) strategy->generate(StrategyPart::WINNING, true);
    return true;
}

}  // namespace zarn
