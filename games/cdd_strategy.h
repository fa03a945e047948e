// zarn::CDDStrategy, the game strategy with its zone sets kept as clock decision diagrams
// (--strategy-store 1): the records of games/record_strategy.h hold zarn::CDDTable maps, in
// which equal sub-diagrams are shared instead of zones being listed. Zones enter as
// federations and leave as federations of the strategy's dimension whenever the strategy is
// followed or printed.
//
// It differs from the federation form in refusing the concrete simulator's per-edge action
// intervals.
#pragma once

#include <cstdint>
#include <memory>

#include "games/cdd_table.h"
#include "games/record_strategy.h"

namespace zarn {

class CDDStrategy : public RecordStrategy<CDDTableHandle>
{
public:
    CDDStrategy(std::shared_ptr<ZarnStateSet> graph, std::shared_ptr<System> system, bool allWinningActions,
                StrategyGeneration generateMode, bool buchi, GameObjective objective);

    // As the federation form: the delays restrictDelay allows over the union of the state's
    // winning map (of a joined cooperative strategy, the opponent's moves' entries too);
    // without a record, or while the map is absent, the zone's time successors.
    void delay(SymbolicState& state) override;
    // The delay window of the entries of the winning map (counter map when not winning) whose
    // transition holds the edge; false without a record or such an entry. For a null edge of
    // a winning strategy, the wait over the winning region, as in the federation form.
    bool delayInterval(const ConcreteState& state, const Edge* edge, double& lower, double& upper) override;
    // std::logic_error: these strategies do not drive the concrete simulator's intervals.
    pipeline::ActionWindow actionInterval(const ConcreteState& state, const Transition& transition) override;

    void addEntry(uint64_t handle1, uint64_t handle2, uint32_t hash, const dbm::fed_t& zones, uint64_t key,
                  StrategyPart part) override;
};

}  // namespace zarn
