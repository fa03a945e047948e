// ZarnBuchiFilter: the refinement loop over the goal nodes.
//
// A solve that leaves every reached goal node winning is a fixpoint: from the initial state
// the controller forces a goal state from which it can force one again. The set of winning
// goal nodes tells it early, after the first solve and after every refining solve; a
// refinement step that finds nothing to cut tells it for sure (the set can miss a node that
// took its results over from nodes it absorbed), and the verdict is then the initial
// node's.
#include "games/buchi_filter.h"

#include "games/keys.h"
#include "games/state_set.h"
#include "games/strategy.h"
#include "games/waiting_list.h"

namespace zarn {

ZarnBuchiFilter::ZarnBuchiFilter(pipeline::FilterConfiguration& configuration, ZarnStateSet* graph)
    : ZarnFilter(configuration, Objective::REACH, graph, true)
{
}

std::unique_ptr<ZarnBuchiFilter> ZarnBuchiFilter::create(pipeline::FilterConfiguration& configuration,
                                                         ZarnStateSet* graph)
{
    return std::make_unique<ZarnBuchiFilter>(configuration, graph);
}

void ZarnBuchiFilter::init()
{
    ZarnFilter::init();
    pipeline::send(*this, key::ZARNGOALCOUNTER, &goalNodes);
    pipeline::send(*this, key::ZARNWINCOUNTER, &winningGoalNodes);
}

void ZarnBuchiFilter::finish()
{
    ZarnFilter::finish();
    pipeline::send(*graph, key::ZARNGOALCOUNTER, nullptr);
    pipeline::send(*graph, key::ZARNWINCOUNTER, nullptr);
}

bool ZarnBuchiFilter::initialWinning()
{
    return graph->initialNode != nullptr && graph->winning(graph->initialNode).hasZero();
}

bool ZarnBuchiFilter::succeed()
{
    if (next != nullptr) next->put(nullptr);
    return true;
}

bool ZarnBuchiFilter::fail()
{
    if (strategy != nullptr) {
        drainBackward(*waitingList);
        strategy->release(StrategyPart::COUNTER);
        strategy->generate(StrategyPart::COUNTER, false);
    }
    return false;
}

bool ZarnBuchiFilter::put(SymbolicState* initial)
{
    if (!ZarnFilter::put(initial)) return false;
    if (goalNodes == winningGoalNodes) return succeed();
    while (graph->buchiStep(propagateLose, *waitingList, winExpression.get())) {
        if (strategy != nullptr) strategy->clear();
        run(!forceExploreAll);
        if (stopped) return false;
        if (!initialWinning()) return fail();
        if (goalNodes == winningGoalNodes) return succeed();
    }
    // A step without change found every goal node winning on its goal states: a fixpoint.
    if (stopped || !initialWinning()) return fail();
    return succeed();
}

}  // namespace zarn
