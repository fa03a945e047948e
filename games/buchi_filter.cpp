// ZarnBuchiFilter: the refinement loop over the goal nodes.
//
// A solve that leaves every reached goal node winning is a fixpoint: from the initial state
// the controller forces a goal state from which it can force one again. The test is made
// after the first solve and after every refining solve, so a game that needs refinement
// succeeds as soon as its goal nodes settle; a refinement step that finds nothing to cut
// ends the loop without that test and fails, as does a step that leaves no work.
#include "games/buchi_filter.h"

#include "games/keys.h"
#include "games/state_set.h"
#include "games/strategy.h"
#include "games/waiting_list.h"

namespace zarn {

ZarnBuchiFilter::ZarnBuchiFilter(pipeline::FilterConfiguration& configuration, ZarnStateSet* graph)
    : ZarnFilter(configuration, false, graph, true)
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
    setProperty(key::ZARNGOALCOUNTER, &goalNodes);
    setProperty(key::ZARNWINCOUNTER, &winningGoalNodes);
}

void ZarnBuchiFilter::finish()
{
    ZarnFilter::finish();
    graph->setProperty(key::ZARNGOALCOUNTER, nullptr);
    graph->setProperty(key::ZARNWINCOUNTER, nullptr);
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
        strategy->release(1);
        strategy->generate(1, false);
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
    // After a step without change only forward keys of stored nodes can be left (the step
    // purged the rest): an empty list means the goal can no longer be forced again.
    if (stopped || !initialWinning() || waitingList->size() == 0) return fail();
    return succeed();
}

}  // namespace zarn
