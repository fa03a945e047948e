// zarn::FedStrategy, the game strategy with its zone sets kept as federations: the records of
// games/record_strategy.h hold a winning and a counter map from action key to federation
// (dbm::fed_map_t). Zone-based exploration follows it through delay and restrictTransition;
// the concrete simulators ask it for delay windows.
//
// Two tables: the active one, which every operation reads, and the saved one, which only
// addEntry consults (in swapped mode, zones already won in the saved result are not recorded
// again); once a cooperative strategy has joined them, operations read the union instead.
// Permissive maps (every winning action kept) reduce only the wait entry.
#pragma once

#include <cstdint>
#include <memory>

#include "games/record_strategy.h"
#include "model/exceptions.h"
#include "zones/fed_map.h"

namespace zarn {

// Asked for an edge's window in a winning strategy at a valuation outside its winning
// region.
class ReachedLosing : public Bug
{
public:
    using Bug::Bug;
};

using StrategyRecord = StrategyRecordOf<dbm::fed_map_t>;

class FedStrategy : public RecordStrategy<dbm::fed_map_t>
{
public:
    FedStrategy(std::shared_ptr<ZarnStateSet> graph, std::shared_ptr<System> system, bool allWinningActions,
                StrategyGeneration generateMode, bool buchi, GameObjective objective);

    // The state's zone becomes the delays the strategy allows (restrictDelay over the
    // union of the state's winning entries); a state without winning entries delays freely.
    void delay(SymbolicState& state) override;
    // Whether the move (edge, null for waiting) is allowed by delaying, and the delay window.
    // ReachedLosing when asked for an edge of a winning strategy outside its winning region.
    bool delayInterval(const ConcreteState& state, const Edge* edge, double& lower, double& upper) override;
    pipeline::ActionWindow actionInterval(const ConcreteState& state, const Transition& transition) override;

    void addEntry(uint64_t handle1, uint64_t handle2, uint32_t hash, const dbm::fed_t& zones, uint64_t key,
                  StrategyPart part) override;
    // The union of the state's winning entries (kept per record); empty without a record.
    dbm::fed_t winningUnion(const DiscreteState& state) const;
};

}  // namespace zarn
