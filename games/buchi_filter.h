// ZarnBuchiFilter: the solver of Büchi objectives (control: A[] A<> q and A[] (p && A<> q)).
// It solves the reachability game with the goal states kept apart from the winning ones (the
// graph's extra federations), so that a goal node wins only where the controller can force
// the goal again; then it cuts every goal node down to its winning goal states and solves
// again, until the goal nodes that are reached are all winning.
//
// The forward filters collect the goal nodes and the backward filter the goal nodes whose
// goal states all win; the two sets belong to this filter and leave the graph at finish.
#pragma once

#include <memory>

#include "base/pointer_set.h"
#include "games/solver_filter.h"

namespace zarn {

class ZarnBuchiFilter : public ZarnFilter
{
public:
    ZarnBuchiFilter(pipeline::FilterConfiguration& configuration, ZarnStateSet* graph);

    static std::unique_ptr<ZarnBuchiFilter> create(pipeline::FilterConfiguration& configuration, ZarnStateSet* graph);

    // ZarnFilter's wiring (which turns on exploring every node), then the two node sets
    // handed to the graph and every element.
    void init() override;
    // The elements' finish, then the node sets withdrawn from the graph.
    void finish() override;
    // True when the controller can force the goal infinitely often; the sink hears of a
    // success only.
    bool put(SymbolicState* initial) override;

protected:
    base::PointerSet goalNodes;
    base::PointerSet winningGoalNodes;

private:
    bool initialWinning();
    bool succeed();
    bool fail();
};

}  // namespace zarn
